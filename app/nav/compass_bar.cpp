/*
 * Copies a vector symbol out of a project's system palette and paints it, turned to the current
 * heading, over whatever the target context already shows. Draw writes the heading and the centre
 * into the object's own copy of the symbol, then composes in an off-screen bitmap that starts as a
 * copy of the target, so the map has to be painted first.
 */
#include "app/nav/compass_bar.h"

#include <cstring>
#include <memory>

#include "app/shell/kiv2_view.h"
#include "engine/base/qem_style_xml.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace nav {

namespace {

// Offsets in a vector symbol's head: its frame (four doubles) and its
// rotation (a float, degrees).
constexpr int kFrameAt = 8;
constexpr int kRotationAt = 40;
constexpr int kHeadSize = 56;

}  // namespace

CompassBar::~CompassBar() { PntPatFree(symbol_); }

void CompassBar::AttachView(CKiv2View* view)
{
    view_ = view;
    // A null view clears the pointer but keeps the rose, since LoadSymbol returns early on a null
    // project.
    LoadSymbol(view ? view->GetQemMgr() : nullptr);
}

void CompassBar::LoadSymbol(QemMgr* project)
{
    if (!project) return;
    RenderParams* palette = project->GetSystemPalette();
    const PntPat* found = palette ? palette->GetPntPat(kSymbolId, true) : nullptr;
    if (!found) return;
    PntPatFree(symbol_);
    symbol_ = PntPat();
    PntPatCopy(symbol_, *found);
}

double CompassBar::FitSize(double dx, double dy, double w, double h, int dpi)
{
    // The wider shape, relative to the box, decides the side. A 20 x 10 frame in 149 x 149 pixels
    // at 96 dpi gives 2 >= 1, so the width limits: 39.42 mm / 20 * 0.95 = 1.873 mm a symbol unit.
    if (dx / dy / (w / h) >= 1) return w * 25.4 / dpi / dx * kFill;
    return h * 25.4 / dpi / dy * kFill;
}

void CompassBar::Draw(CDC* dc, const RECT& rect, int dpi)
{
    if (!dc || PntPatGetKind(symbol_) != 2 || symbol_.PatternData.Size() < kHeadSize) return;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || dpi <= 0 || !(symbol_.Factor > 0)) return;

    QByteArray bytes = symbol_.PatternData.Bytes();
    const float rotation = float(heading_);
    // The heading replaces the stored rotation rather than adding to it, so repeated draws do not
    // accumulate.
    std::memcpy(bytes.data() + kRotationAt, &rotation, sizeof rotation);
    symbol_.PatternData.Set(bytes);
    double frame[4];
    std::memcpy(frame, bytes.constData() + kFrameAt, sizeof frame);
    const double dx = frame[2] - frame[0], dy = frame[3] - frame[1];
    // A symbol without extent cannot be fitted.
    if (!(dx > 0) || !(dy > 0)) return;
    const double size = FitSize(dx, dy, w, h, dpi);
    // The reference point becomes the frame's middle, (5, 5) for (0, 0)-(10, 10), so the rose sits
    // centred at w / 2, h / 2.
    symbol_.Spot = {(frame[0] + frame[2]) / 2, (frame[1] + frame[3]) / 2};

    // The map under the square, with the rose drawn over it.
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    if (!bitmap) return;
    HBITMAP old = memory.SelectObject(bitmap);
    memory.PatBlt(0, 0, w, h, WHITENESS);
    memory.BitBlt(0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);

    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    const bool smooth = manager && manager->IsEnabled();
    const double scale = size / symbol_.Factor;
    if (smooth) {
        std::unique_ptr<ZuGdi> gdi(manager->CreateGraphics(&memory));
        // The manager is shared, so its line mode is put back after this one drawing.
        const int savedLineDraw = manager->LineDraw;
        manager->LineDraw = 1;
        PointSymbolRenderer(gdi.get(), &memory, &symbol_, w / 2, h / 2, scale, dpi, 0, 1.0, -1, 0.0);
        manager->LineDraw = savedLineDraw;
    } else {
        PointSymbolRenderer(nullptr, &memory, &symbol_, w / 2, h / 2, scale, dpi, 0, 1.0, -1, 0.0);
    }

    bool laidOver = false;
    if (smooth) {
        std::unique_ptr<ZuGdi> target(manager->CreateGraphics(dc));
        if (target) {
            // GDI+ needs a bitmap that is not selected into a device context; it is selected again
            // below for the plain copy.
            memory.SelectObject(old);
            Gdiplus::Bitmap* picture = target->CreateBitmap(bitmap, nullptr);
            if (picture) {
                laidOver = target->DrawBitmap(picture, Gdiplus::Rect{rect.left, rect.top, w, h}, 0, 0, w, h,
                                              kOpacity, 0xFF000000u | kTransparent) != 0;
                delete picture;
            }
            old = memory.SelectObject(bitmap);
        }
    }
    // Also reached when the blended drawing was wanted but one of its steps failed.
    if (!laidOver) dc->BitBlt(rect.left, rect.top, w, h, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
    DeleteObject(bitmap);
}

}  // namespace nav
