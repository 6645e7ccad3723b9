// A small dot at the stored centre point of every polygon, so polygons
// can be seen and picked where their fill is off.
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_color.h"
#include "util/gfx/zu_gdi.h"

void QemPaint::DrawPolygonCentrePoints(int other)
{
    QemLayer* layer = paintLayer_;
    if (!layer) return;
    const int32_t count = layer->GetPolCountEx();
    if (count < 1) return;
    // A redraw needs at least one polygon with this flag, but the loop does not test it: once one
    // is found, all eligible points are drawn.
    if (redrawMode_ && !layer->AnyPolWithFlag(0x20000000)) return;
    const LayerDisp* disp = GetLayerDisp(layer, 3, other);
    if (!disp || !disp->LDShape[3] || IsCancelled()) return;
    displayFilter_ = nullptr;
    const double arrow = sysEnv_ ? sysEnv_->ArrowMetric : 2.5;
    // Half the metric, from millimetres to rounded pixels: 2.5 at 96 dpi gives 4.72, so a radius
    // of 5.
    const int r = int(arrow / 2 / 25.4 * logPixels_ + 0.5);
    const ArcPen* pen = PaletteArcPen(other ? 115 : 112);
    const PolBrush* erase = GetPolBrush(200);
    const COLORREF normalColour = pen ? pen->Color & 0xFFFFFF : 0;
    const COLORREF eraseColour = erase ? erase->Color & 0xFFFFFF : 0xFFFFFF;
    // Decided once; creation, drawing and clean-up all branch on it, so the brushes are released
    // by the interface that made them.
    const bool plus = gdi_ && !(pen && (pen->GdiplusFlag & 1)) && ZuGdi::UseForLines();

    Gdiplus::Brush* plusBrushes[2] = {nullptr, nullptr};
    HBRUSH brushes[2] = {nullptr, nullptr};
    if (plus) {
        plusBrushes[0] = gdi_->CreateSolidBrush(ColorRefToArgb(normalColour, 255));
        plusBrushes[1] = gdi_->CreateSolidBrush(ColorRefToArgb(eraseColour, 255));
        gdi_->SetBrush(plusBrushes[0]);
    } else if (dc_) {
        brushes[0] = CreateSolidBrush(normalColour);
        brushes[1] = CreateSolidBrush(eraseColour);
        dc_->SelectStockObject(NULL_PEN);
        dc_->SelectObject(brushes[0]);
    }
    // Index of the brush now selected, 0 from the set-up above; it must follow each switch, as
    // brushes are changed only when it differs.
    int current = 0;
    for (int32_t i = 1; i <= count; ++i) {
        // Polled at 1, 257, 513 and so on; break keeps the clean-up below in reach.
        if ((i & 255) == 1 && IsCancelled()) break;
        const LayerPol* p = layer->GetPol(i);
        if (!p || p->Status != 1 || (p->Flag & 0xA) || p->CP.z == 0) continue;
        const _FPOINT& cp = p->CP;
        if (cp.x < mapClip_.x0 || cp.x > mapClip_.x1 || cp.y < mapClip_.y0 || cp.y > mapClip_.y1) continue;
        // Polygons with this bit get their dot in the colour of brush 200, white if there is none.
        const int want = (p->Flag & 0x10000000) ? 1 : 0;
        if (want != current) {
            current = want;
            if (plus)
                gdi_->SetBrush(plusBrushes[current]);
            else if (dc_)
                dc_->SelectObject(brushes[current]);
        }
        // GDI+ takes a width and height, plain GDI the far corner, so the two calls below differ
        // in form.
        POINT d;
        MapToDevice(cp, d);
        if (plus)
            gdi_->FillEllipse(Gdiplus::Rect{d.x - r, d.y - r, 2 * r, 2 * r});
        else if (dc_)
            dc_->Ellipse(d.x - r, d.y - r, d.x + r + 1, d.y + r + 1);
    }
    if (plus) {
        gdi_->SetBrush(nullptr);
        ZuGdi::DeleteBrush(plusBrushes[0]);
        ZuGdi::DeleteBrush(plusBrushes[1]);
    } else if (dc_) {
        // A GDI brush cannot be deleted while selected, so a stock one takes its place first.
        dc_->SelectStockObject(NULL_BRUSH);
        DeleteObject(brushes[0]);
        DeleteObject(brushes[1]);
    }
}
