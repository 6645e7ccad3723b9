// The project's triangulated network in three global passes: 32 its edges,
// 33 its flat triangles (three corners at one height), 34 the heights of its
// corners. Each pass draws in the network's own frame through a temporary
// layer and gives the painter back its earlier binding, transform and clip.
#include <cmath>
#include <memory>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/view_transform.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/qem_tin.h"
#include "engine/style/render_params.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/gfx/zu_gdi.h"

namespace {

// An absolute difference in the unit of the heights. Neighbouring corners are compared in turn, so
// the first and third may differ by almost twice this.
constexpr double kFlatTolerance = 1e-10;
// Draws the edges in pass 32 and the outlines of the flat triangles in pass 33.
constexpr int kEdgePen = 143;
constexpr int kFlatBrush = 203;

bool IsFlatTriangle(const QemTin& tin, const TinTriangle& t)
{
    const double a = tin.Points[t.V[0]].z, b = tin.Points[t.V[1]].z, c = tin.Points[t.V[2]].z;
    return std::fabs(a - b) < kFlatTolerance && std::fabs(b - c) < kFlatTolerance;
}

bool BoxOutside(const TinTriangle& t, const FRect& clip)
{
    // The strict comparisons keep a triangle that just touches the clip. Only boxes are compared,
    // so a kept triangle may still lie outside.
    return t.MaxX < clip.x0 || t.MinX > clip.x1 || t.MaxY < clip.y0 || t.MinY > clip.y1;
}

}  // namespace

// Returns 1 when the pass was cancelled and 0 otherwise, also when there was nothing to draw.
int QemPaint::DrawTin()
{
    if (IsCancelled()) return 1;
    QemTin* tin = project_ ? dynamic_cast<QemTin*>(project_->GetTin()) : nullptr;
    if (!tin || tin->Disp == 0 || !tin->CornersValid()) return 0;
    const int code = GetCurrentCode();
    // Each pass has its own bit in Disp; a pass code outside the three gives 0 and ends in the
    // return below.
    const int bit = code == 32 ? 1 : code == 33 ? 2 : code == 34 ? 4 : 0;
    if (!(tin->Disp & bit)) return 0;
    ZuRotRect rect;
    // Written as a negated comparison so that a NaN size is refused too.
    if (!tin->GetRotRect(rect) || !(rect.width > 0) || !(rect.height > 0)) return 0;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0;
    const FRect virtualSource(0, 0, 1000, 1000);
    FRect win;
    double zoom = 0;
    if (!CalcRectPlacement(&rect, 0, rect.angle, &virtualSource, &win, &zoom,
                           tin->GetProjectionFlag() == 0 && mercatorView ? 1 : 0))
        return 0;
    if (!dc_) return 0;

    // The corner heights take the text record of the layer bound before.
    QemLayer* previous = paintLayer_;
    // Must be looked up before BindLayer replaces the bound layer. The other two passes do without
    // a text record and without an earlier layer.
    const LayerDisp* textRecord = code == 34 && previous ? GetLayerDisp(previous, 5, 0) : nullptr;
    if (code == 34 && !textRecord) return 0;

    // The binding to give back: layer, transform, clip and steps.
    ViewTransform savedTransform;
    // A full copy, because binding the temporary layer changes the transform itself and not just a
    // pointer to it.
    savedTransform.CopyFrom(*transform_);
    const int savedMercator = transform_->GetUseWebMercator();
    const FRect savedClip = mapClip_, savedWide = mapClipWide_;
    _FPOINT savedCorners[5];
    std::copy(viewCorners_, viewCorners_ + 5, savedCorners);
    const double savedStep = pixelStep_, savedStepX = pixelStepX_, savedStepY = pixelStepY_;
    // Lives until the function returns, by which time paintLayer_ points to the earlier layer
    // again. No return may be added between the binding and the restore at the end; a cancel
    // therefore only breaks the loops.
    auto frameLayer = std::make_unique<QemLayer>();
    static_cast<CoordInfo&>(*frameLayer).SetRecord(tin->Rec());
    BindLayer(frameLayer.get());

    int cancelled = 0;
    // Asks for a cancel only now and then, as n passes 1, 4097, 8193 with a mask of 4095. Once
    // seen, the cancel holds for the rest of the pass.
    const auto stop = [&](int32_t n, int mask) {
        if ((n & mask) == 1 && IsCancelled()) cancelled = 1;
        return cancelled != 0;
    };
    const auto device = [&](const TinTriangle& t, POINT out[3]) {
        for (int k = 0; k < 3; ++k) MapToDevice(tin->Points[t.V[k]], out[k]);
    };

    if (code == 32) {
        if (PaletteArcPen(kEdgePen)) {
            HPEN pen = SelectPen(kEdgePen);
            const int oldMode = dc_->SetBkMode(TRANSPARENT);
            // The edges go through the device context with the GDI pen.
            const int savedGdiPlus = useGdiPlus_;
            useGdiPlus_ = 0;
            ClearPath();
            // Triangles and points are numbered from 1, up to and including the count.
            for (int32_t n = 1; n <= tin->TriangleCount; ++n) {
                if (stop(n, 4095)) break;
                const TinTriangle& t = tin->Triangles[n];
                if (t.Id <= 0 || BoxOutside(t, mapClip_)) continue;
                // A shared edge is drawn once, by the triangle with the smaller id.
                for (int k = 0; k < 3; ++k) {
                    // N[k] is the neighbour across the edge from corner k to the next. Of
                    // triangles 5 and 9, 5 draws the common edge and 9 leaves it; a value below 1
                    // means an outer edge, which its only triangle draws.
                    if (!(t.Id < t.N[k] || t.N[k] < 1)) continue;
                    PathMoveTo(tin->Points[t.V[k]]);
                    // The remainder closes the triangle: 0 to 1, 1 to 2, 2 to 0.
                    PathLineTo(tin->Points[t.V[(k + 1) % 3]]);
                }
            }
            // All edges are stroked as one path, so after a cancel those gathered so far still
            // appear.
            StrokePath();
            useGdiPlus_ = savedGdiPlus;
            dc_->SetBkMode(oldMode);
            // A stock pen takes the place of the created one, which cannot be deleted while
            // selected.
            dc_->SelectStockObject(BLACK_PEN);
            if (pen) DeleteObject(pen);
        }
    } else if (code == 33) {
        if (const PolBrush* brush = GetPolBrush(kFlatBrush)) {
            const bool hasPen = PaletteArcPen(kEdgePen) != nullptr;
            POINT pts[3];
            // Each live flat triangle in view, its device corners in pts.
            const auto eachFlat = [&](const auto& draw) {
                for (int32_t n = 1; n <= tin->TriangleCount; ++n) {
                    if (stop(n, 4095)) break;
                    const TinTriangle& t = tin->Triangles[n];
                    if (t.Id <= 0 || BoxOutside(t, mapClip_) || !IsFlatTriangle(*tin, t)) continue;
                    device(t, pts);
                    draw();
                }
            };
            // Bit 1 of the flag sends the brush through plain GDI; bit 2 keeps GDI+ but turns
            // smoothing off for the fills.
            if (gdi_ && ZuGdi::UseForFills() && !(brush->GdiplusFlag & 1)) {
                Gdiplus::Brush* fill = gdi_->CreateBrushFromStyle(*brush, 0, nullptr, 0, nullptr,
                                                                  settings_.HatchMag ? resolutionRatio_ : 0);
                const int smoothing = gdi_->GetSmoothingMode();
                if (brush->GdiplusFlag & 2) gdi_->SetSmoothingMode(Gdiplus::SmoothingModeNone);
                if (fill) eachFlat([&] { gdi_->FillPolygonWith(fill, pts, 3); });
                if (brush->GdiplusFlag & 2) gdi_->SetSmoothingMode(smoothing);
                ZuGdi::DeleteBrush(fill);
                // The outlines follow in a second run over the triangles, so that no later fill
                // covers a neighbour's outline. The hollow brush keeps this run from filling
                // again.
                if (hasPen && !cancelled) {
                    HPEN pen = SelectPen(kEdgePen);
                    dc_->SelectStockObject(HOLLOW_BRUSH);
                    const int oldMode = dc_->SetBkMode(TRANSPARENT);
                    eachFlat([&] { dc_->Polygon(pts, 3); });
                    dc_->SetBkMode(oldMode);
                    dc_->SelectStockObject(BLACK_PEN);
                    if (pen) DeleteObject(pen);
                }
            } else {
                // Here a single Polygon call both fills and outlines; without an edge pen the null
                // pen suppresses the outline.
                HBRUSH fill = SelectBrush(kFlatBrush, 0);
                HPEN pen = nullptr;
                if (hasPen)
                    pen = SelectPen(kEdgePen);
                else
                    dc_->SelectStockObject(NULL_PEN);
                eachFlat([&] { dc_->Polygon(pts, 3); });
                dc_->SelectStockObject(BLACK_PEN);
                dc_->SelectStockObject(NULL_BRUSH);
                if (pen) DeleteObject(pen);
                if (fill) DeleteObject(fill);
            }
        }
    } else {
        LOGFONTW lf = textRecord->Font;
        const int dpi = logPixels_ > 0 ? logPixels_ : 96;
        // The record's font size counts at 96 dpi: a height of -16 becomes -24 at 144 dpi.
        lf.lfHeight = lf.lfHeight * dpi / 96;
        lf.lfWidth = lf.lfWidth * dpi / 96;
        HFONT font = CreateFontIndirectW(lf);
        if (font) dc_->SelectObject(font);
        const COLORREF oldColour = dc_->SetTextColor(COLORREF(textRecord->FontColor) & 0xFFFFFF);
        const UINT oldAlign = dc_->SetTextAlign(TA_LEFT | TA_BASELINE);
        const int oldMode = dc_->SetBkMode(TRANSPARENT);
        for (int32_t n = 1; n <= tin->PointCount; ++n) {
            // Text is slower to draw than an edge is to gather, and the cancel is asked for more
            // often here: at 1, 257, 513.
            if (stop(n, 255)) break;
            const _FPOINT& p = tin->Points[n];
            // The corner itself decides: a height whose point lies just outside the clip is left
            // out even if its text would reach in.
            if (p.x < mapClip_.x0 || p.x > mapClip_.x1 || p.y < mapClip_.y0 || p.y > mapClip_.y1) continue;
            POINT at;
            MapToDevice(p, at);
            dc_->TextOut(at.x, at.y, QString::fromLatin1(TextFormat8("%.2f", p.z)));
        }
        dc_->SetBkMode(oldMode);
        dc_->SetTextAlign(oldAlign);
        dc_->SetTextColor(oldColour);
        // Frees the created font from the device context so that it can be deleted.
        dc_->SelectStockObject(SYSTEM_FONT);
        if (font) DeleteObject(font);
    }

    // The earlier binding comes back as it was, not only its pointer.
    paintLayer_ = previous;
    transform_->CopyFrom(savedTransform);
    // Set after the copy so that the saved flag has the last word.
    transform_->SetUseWebMercator(savedMercator);
    mapClip_ = savedClip;
    mapClipWide_ = savedWide;
    std::copy(savedCorners, savedCorners + 5, viewCorners_);
    pixelStep_ = savedStep, pixelStepX_ = savedStepX, pixelStepY_ = savedStepY;
    return cancelled;
}
