// Blended fills: the ring (or rings) filled off-screen on white and laid on
// the target at an opacity, white left out.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// Doubles as the default paper colour and as the value a brush is compared with; pixels still in
// the paper colour are left out when the result is laid on the target.
constexpr COLORREF kWhite = 0xFFFFFF;
// The paper a brush of white itself is filled on, so its fill is not taken
// for the paper.
constexpr COLORREF kOffWhite = 0xFEFFFF;

}  // namespace

// Fills the rings into a 24-bit memory bitmap the size of their visible bounds, copies the pixels
// into a packed DIB and draws that on dc_. Exactly one brush kind is used: smoothBrush if set,
// otherwise gdiBrush. Returns 0 when nothing was drawn, which includes rings wholly outside the
// clip, and 1 once the DIB has been handed to ZuDib::Draw.
int QemPaint::BlendFill(const BlendFillSource& source, int opacity)
{
    if (!dc_ || !source.points || source.ringCount <= 0) return 0;
    // A negative ring count adds nothing to the total.
    int total = 0;
    for (int r = 0; r < source.ringCount; ++r) total += std::max(0, source.counts[r]);
    if (total < 2) return 0;

    // Work area: the rings' bounds, culled and clamped to the clip (the
    // device when printing).
    RECT area{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // The box starts inverted, so the first point sets all four sides; total is at least 2 here.
    for (int i = 0; i < total; ++i) {
        const POINT& p = source.points[i];
        area.left = std::min(area.left, p.x);
        area.top = std::min(area.top, p.y);
        area.right = std::max(area.right, p.x);
        area.bottom = std::max(area.bottom, p.y);
    }
    const FRect& c = printMode_ ? device_ : clip_;
    area.left = std::max<LONG>(area.left, LONG(c.x0));
    area.top = std::max<LONG>(area.top, LONG(c.y0));
    area.right = std::min<LONG>(area.right, LONG(c.x1));
    area.bottom = std::min<LONG>(area.bottom, LONG(c.y1));
    // Clamping a box that lies outside the clip inverts it, which is how a miss is recognised.
    if (area.left > area.right || area.top > area.bottom) return 0;
    // Both edges are inclusive: left 10 and right 19 give a width of 10.
    const int w = int(area.right - area.left + 1), h = int(area.bottom - area.top + 1);

    // The paper: white, unless the brush is white.
    COLORREF paper = kWhite;
    if (source.gdiBrush) {
        LOGBRUSH lb;
        if (GetObjectW(source.gdiBrush, sizeof lb, &lb) && lb.lbStyle == BS_SOLID &&
            (lb.lbColor & 0xFFFFFF) == kWhite)
            paper = kOffWhite;
    } else if (source.smoothBrush && source.smoothBrush->GetType() == Gdiplus::BrushTypeSolidColor) {
        const auto* solid = static_cast<const Gdiplus::SolidBrush*>(source.smoothBrush);
        // The mask drops the alpha byte, so a translucent white counts as white too.
        if ((solid->GetColor() & 0xFFFFFF) == 0xFFFFFF) paper = kOffWhite;
    }

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = 40;
    bmi.bmiHeader.biWidth = w;
    // A positive height makes the rows bottom-up. The packed copy reuses this header, so both
    // agree on the row order.
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(&bmi, DIB_RGB_COLORS, &bits);
    std::unique_ptr<CDC> mem = CDC::CompatibleWith(dc_);
    if (!section || !bits || !mem) {
        // The section may exist although the memory DC failed, so it is freed here.
        if (section) DeleteObject(section);
        return 0;
    }
    HBITMAP previousBitmap = mem->SelectObject(section);
    // Everything the fill does not touch must hold exactly the paper colour, or it would show on
    // the target.
    mem->FillSolidRect(RECT{0, 0, w, h}, paper);

    // Moves the points so that the area's corner becomes the bitmap's origin: with area.left 30, x
    // 42 becomes 12. Points beyond the clip fall outside the bitmap and are cut off there.
    std::vector<POINT> shifted(source.points, source.points + total);
    for (POINT& p : shifted) p = POINT{p.x - area.left, p.y - area.top};
    if (source.smoothBrush) {
        std::unique_ptr<ZuGdi> g(
            ZuGdiManager::GetInstance() ? ZuGdiManager::GetInstance()->CreateGraphics(mem.get()) : nullptr);
        const int mode = source.winding ? Gdiplus::FillModeWinding : Gdiplus::FillModeAlternate;
        if (g && source.ringCount == 1) {
            g->FillPolygonWithMode(source.smoothBrush, shifted.data(), total, mode);
        } else if (g) {
            // Several rings as one path of figures, so no seam joins them.
            Gdiplus::GraphicsPath* path = g->CreatePath(mode);
            int at = 0;
            for (int r = 0; r < source.ringCount; ++r) {
                const int n = std::max(0, source.counts[r]);
                if (n >= 2) {
                    g->AddPathLines(path, shifted.data() + at, n);
                    g->ClosePathFigure(path);
                }
                // Advances past skipped rings as well: counts 4, 1, 3 start at 0, 4 and 5.
                at += n;
            }
            g->FillPath(source.smoothBrush, path);
            ZuGdi::DeletePath(path);
        }
    } else {
        HBRUSH previousBrush = mem->SelectObject(source.gdiBrush);
        // GDI polygons are outlined with the current pen; the null pen leaves only the fill.
        HGDIOBJ previousPen = mem->SelectObject(GetStockObject(NULL_PEN));
        mem->SetPolyFillMode(source.winding ? WINDING : ALTERNATE);
        if (source.ringCount == 1)
            mem->Polygon(shifted.data(), total);
        else
            mem->PolyPolygon(shifted.data(), source.counts, source.ringCount);
        // Deselecting the caller's brush leaves its owner free to delete it.
        mem->SelectObject(previousPen);
        mem->SelectObject(previousBrush);
    }
    // A bitmap cannot be deleted while selected into a DC, so this must precede DeleteObject
    // below.
    mem->SelectObject(previousBitmap);

    // A packed DIB of the section's pixels.
    const int stride = ((w * 24 + 31) / 32) * 4;
    // At 24 bits there is no colour table, so the pixels directly follow the 40-byte header.
    std::vector<uint8_t> packed(40 + size_t(stride) * size_t(h));
    std::memcpy(packed.data(), &bmi.bmiHeader, 40);
    std::memcpy(packed.data() + 40, bits, size_t(stride) * size_t(h));
    DeleteObject(section);
    const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(packed.data());
    // Opacity 0 is passed on as 255. The source corner w - 1, h - 1 matches the inclusive target
    // corner, so the pixels map one to one.
    ZuDib::Draw(dc_, area.left, area.top, area.right, area.bottom, dib, 0, 0, w - 1, h - 1,
                opacity == 0 ? 255 : opacity, 0x80000000u | paper, 0, 0);
    return 1;
}

int QemPaint::BlendFillPolygonGdiPlus(const Gdiplus::Brush* brush, const POINT* points, int count,
                                      int winding, int opacity)
{
    if (!brush) return 0;
    BlendFillSource s;
    s.smoothBrush = brush;
    s.points = points;
    // Points at the parameter itself, which is enough because BlendFill is done with it before
    // returning.
    s.counts = &count;
    s.ringCount = 1;
    s.winding = winding;
    return BlendFill(s, opacity);
}

int QemPaint::BlendFillPolygon(HBRUSH brush, const POINT* points, int count, int opacity)
{
    if (!brush) return 0;
    BlendFillSource s;
    s.gdiBrush = brush;
    s.points = points;
    s.counts = &count;
    s.ringCount = 1;
    // The fill rule is the target's, as the direct fill would use it.
    s.winding = dc_ && dc_->GetPolyFillMode() == WINDING;
    return BlendFill(s, opacity);
}

int QemPaint::BlendFillPolyPolygon(HBRUSH brush, const POINT* points, const int* counts, int ringCount,
                                   int opacity)
{
    if (!brush || !counts) return 0;
    BlendFillSource s;
    s.gdiBrush = brush;
    s.points = points;
    s.counts = counts;
    s.ringCount = ringCount;
    // The mode is read from dc_ because the fill runs on a separate memory DC with a mode of its
    // own.
    s.winding = dc_ && dc_->GetPolyFillMode() == WINDING;
    return BlendFill(s, opacity);
}

int QemPaint::DrawFlagMarker(int x, int y, int)
{
    // The project's point pattern 301, as the light redraw marks flagged
    // polygons.
    if (!dc_ || !project_) return 0;
    RenderParams* params = project_->GetSystemPalette();
    // The fallback applies only if the project has no palette; a palette without pattern 301 ends
    // in a return of 0.
    if (!params) params = systemParams_;
    PntPat* found[4];
    // Up to four matches are fetched, but only the first is drawn.
    const int n = params ? params->FindPntPats(301, found, 4) : 0;
    if (n <= 0 || !found[0]) return 0;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    DrawPntPatAt(GetSymbolGdi(), dc_, found[0], x, y, 0, 0, nullptr, nullptr, int(dpi), 0, 0, 1);
    return 1;
}
