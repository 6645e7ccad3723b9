// The small passes that draw what is not a layer element: the layer's
// frame, the document's flag marks, numbered overlay points, the overlay
// polyline, polygon, ellipse and areas, and the corner overlay.
#include <algorithm>

#include "engine/base/coord_info.h"
#include "engine/base/qem_style_xml.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

using ZuGeom::PointOutCode;
using ZuGeom::RectOutside;

namespace {

// COLORREF holds red in the low byte, so 0xDCFFFF is red 255, green 255, blue 220, and 0x400000
// below is a dark blue of 64.
constexpr COLORREF kCalloutFill = 0xDCFFFF;  // light yellow
constexpr COLORREF kNumberRed = 0x0000FF;
constexpr COLORREF kNumberBlue = 0x400000;

// The stock GUI font at `height` pixels (negative: character height), heavy.
HFONT CreateCalloutFont(int height)
{
    // The stock font supplies the face and character set. Width 0 lets GDI pick a width that suits
    // the new height. The caller must delete the font returned.
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfHeight = height;
    lf.lfWidth = 0;
    lf.lfWeight = 900;
    return CreateFontIndirectW(lf);
}

// Leaves `box` untouched and returns false for an empty list, so callers must test the result
// before they use the box.
bool MapBox(const std::vector<_FPOINT>& points, FRect& box)
{
    if (points.empty()) return false;
    box = FRect(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const _FPOINT& p : points) {
        box.x0 = std::min(box.x0, p.x), box.x1 = std::max(box.x1, p.x);
        box.y0 = std::min(box.y0, p.y), box.y1 = std::max(box.y1, p.y);
    }
    return true;
}

// Callouts drawn in a look of their own (a font of `points` size, the light
// fill, a thin pen) whatever the previous pass selected; the device
// context's state is given back afterwards.
template <typename Draw>
void WithCalloutLook(CDC* dc, int dpi, int points, Draw draw)
{
    // A negative height asks for character height: 12 points at 96 dpi give 96 * -12 / 72 = -16,
    // and 9 points give -12.
    HFONT font = CreateCalloutFont(int(dpi * -points / 72.0));
    HBRUSH brush = CreateSolidBrush(kCalloutFill);
    HPEN pen = CreatePen(PS_SOLID, RoundToInt(dpi * 0.15 / 25.4), 0);
    dc->SelectObject(font);
    dc->SelectObject(brush);
    dc->SelectObject(pen);
    // DrawCalloutLabel passes the top left corner of its text to TextOut, which is right under
    // this alignment alone.
    const UINT align = dc->SetTextAlign(TA_LEFT | TA_TOP);
    const int bk = dc->SetBkMode(TRANSPARENT);
    const COLORREF text = dc->GetTextColor();
    draw();
    dc->SetTextColor(text);
    dc->SetBkMode(bk);
    dc->SetTextAlign(align);
    // GDI does not delete an object that is still selected, so stock ones take the places of the
    // font, brush and pen first. They are not the objects selected before the call; a later pass
    // has to select its own.
    dc->SelectStockObject(NULL_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(SYSTEM_FONT);
    DeleteObject(font);
    DeleteObject(brush);
    DeleteObject(pen);
}

}  // namespace

// Box, leader, point square and text use whatever font, brush, pen and alignment the context has,
// so callers select them first, as WithCalloutLook does. The box is centred over x and stands
// above y.
void DrawCalloutLabel(CDC* dc, int x, int y, const QString& text, int dpi)
{
    if (!dc) return;
    const SIZE extent = dc->GetTextExtent(text);
    const int cx = extent.cx, cy = extent.cy;
    // A gap of 3 mm and a unit of 1 mm, 11 and 4 pixels at 96 dpi. With y = 80 the box's bottom
    // coordinate is then 71, and the leader runs from there to the point.
    const int g = RoundToInt(dpi * 3 / 25.4), u = RoundToInt(dpi / 25.4);
    const int left = x - (cx + u) / 2, top = y - g - 2 - cy;
    dc->RoundRect(left - 2, top - 2, left + cx + u + 4, top + cy + 4, 3 * u, 3 * u);
    dc->MoveTo(x, top + cy + 4);
    dc->LineTo(x, y + 1);
    // Rectangle leaves out its right and bottom edges, so this is a 3 by 3 square with (x, y) in
    // the middle.
    dc->Rectangle(x - 1, y - 1, x + 2, y + 2);
    dc->TextOut(left + u / 2, top, text);
}

void QemPaint::DrawLayerFrame(const uint8_t* group, int background)
{
    if (IsCancelled() || !group || !*group || !paintLayer_ || !sysPalette_) return;
    const ArcPen* found = sysPalette_->GetArcPen(background ? 141 : 142, true);
    if (!found) return;
    const ArcPen pen = *found;
    _FPOINT q[4];
    if (!paintLayer_->GetQuad(q)) return;
    ClearPath();
    ResetPathCursor();
    PathMoveTo(q[0]);
    // i = 4 wraps to q[0] and closes the frame.
    for (int i = 1; i <= 4; ++i) PathLineTo(q[i % 4]);
    const int savedGdiPlus = useGdiPlus_;
    // Bit 0 of GdiplusFlag keeps a pen on the GDI branch even when lines are drawn with GDI+.
    if (gdi_ && ZuGdi::UseForLines() && !(pen.GdiplusFlag & 1)) {
        Gdiplus::Pen* made = gdi_->CreatePenFromStyle(pen, logPixels_, ZuGdi::UseForLines());
        gdi_->SetPen(made);
        useGdiPlus_ = 1;
        StrokePath();
        useGdiPlus_ = savedGdiPlus;
        // Detached first, so that gdi_ is not left with a pointer to the deleted pen.
        gdi_->SetPen(nullptr);
        ZuGdi::DeleteObject(made);
    } else if (dc_) {
        HPEN made = CreatePenFromArcPen(pen, logPixels_);
        dc_->SelectObject(made);
        const int bk = dc_->SetBkMode(TRANSPARENT);
        useGdiPlus_ = 0;
        StrokePath();
        useGdiPlus_ = savedGdiPlus;
        dc_->SetBkMode(bk);
        dc_->SelectStockObject(BLACK_PEN);
        DeleteObject(made);
    }
    ClearPath();
}

void QemPaint::DrawMarkers()
{
    if (IsCancelled() || flagMarks_.empty() || !dc_) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    bool numbered = false;
    // This sweep draws the symbols and notes whether a numbered mark exists. The callouts follow
    // in a second sweep, above the symbols, and their GDI objects are not created without need.
    for (const _FLAGMARK& mark : flagMarks_) {
        if (mark.number != 0) {
            numbered = true;
            continue;
        }
        if (PointOutCode(mark.point, mapClip_) != 0 || !sysPalette_) continue;
        const PntPat* found = sysPalette_->GetPntPat(mark.kind == 1 ? 302 : 301, true);
        if (!found) continue;
        const PntPat pattern = *found;
        const int kind = PntPatGetKind(pattern);
        if (kind != 1 && kind != 2) continue;
        _FPOINT d;
        MapToDeviceF(mark.point, d);
        // Kind 1 grows with the resolution, to twice the size at 192 dpi; kind 2 is drawn at scale
        // 1.
        PointSymbolRenderer(GetSymbolGdi(), dc_, &pattern, RoundToInt(d.x), RoundToInt(d.y),
                            kind == 1 ? dpi / 96.0 : 1.0, dpi, 0, 1.0, -1, 0);
    }
    if (!numbered) return;
    WithCalloutLook(dc_, dpi, 12, [&] {
        for (const _FLAGMARK& mark : flagMarks_) {
            if (mark.number == 0 || PointOutCode(mark.point, mapClip_) != 0) continue;
            _FPOINT d;
            MapToDeviceF(mark.point, d);
            dc_->SetTextColor(mark.kind ? kNumberRed : kNumberBlue);
            DrawCalloutLabel(dc_, RoundToInt(d.x), RoundToInt(d.y), QString::asprintf("%02d", mark.number),
                             dpi);
        }
    });
}

void QemPaint::DrawNumberedPoints()
{
    if (IsCancelled() || !overlayPoints_ || !dc_ || !overlayPoints_->HasLivePnts()) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    WithCalloutLook(dc_, dpi, 9, [&] {
        dc_->SetTextColor(kNumberBlue);
        const int32_t count = overlayPoints_->GetPntCountEx();
        // The label is the point's own index, so a skipped point leaves a gap in the numbers: 1,
        // 3.
        for (int32_t i = 1; i <= count; ++i) {
            const LayerPnt* p = overlayPoints_->GetPnt(i);
            if (!p || p->Status != 1 || PointOutCode(p->P, mapClip_) != 0) continue;
            POINT d;
            MapToDevice(p->P, d);
            DrawCalloutLabel(dc_, d.x, d.y, QString::number(i), dpi);
        }
    });
}

void QemPaint::DrawOverlayPolyline()
{
    if (overlayPolyline_.size() < 2 || !dc_) return;
    ClearPath();
    ResetPathCursor();
    HPEN pen = SelectPen(103);
    const int savedGdiPlus = useGdiPlus_;
    useGdiPlus_ = 0;
    for (size_t i = 0; i + 1 < overlayPolyline_.size(); ++i) {
        PathMoveTo(overlayPolyline_[i]);
        PathLineTo(overlayPolyline_[i + 1]);
    }
    StrokePath();
    ClearPath();
    useGdiPlus_ = savedGdiPlus;
    dc_->SelectStockObject(BLACK_PEN);
    if (pen) DeleteObject(pen);
}

void QemPaint::DrawOverlayPolygon()
{
    if (!sysPalette_) return;
    const PolBrush* brush = GetPolBrush(201);
    if (overlayPolygonMode_ == 1) {
        QemLayer* current = project_ ? project_->GetCurLayer() : nullptr;
        FRect box;
        if (!current || !MapBox(overlayPolygon_, box) || !polygonFill_) return;
        // A side beyond which both corners lie survives the AND, and the box is then wholly past
        // that side. A box that reaches out on two opposite sides gives 0 and is drawn.
        if (PointOutCode(_FPOINT(box.x0, box.y0), mapClip_) & PointOutCode(_FPOINT(box.x1, box.y1), mapClip_))
            return;
        // The current layer is bound for this polygon alone; the former layer, if there was one,
        // is bound again at the end.
        QemLayer* former = paintLayer_;
        BindLayer(current);
        // The fill state is shared with other polygons, so it is put back below and they do not
        // inherit this brush or the suppressed label point.
        const PolygonFillState saved = *polygonFill_;
        polygonFill_->fillEnabled = 1;
        polygonFill_->wantLabelPoint = 0;
        polygonFill_->brush = brush;
        BeginPolygon();
        for (const _FPOINT& p : overlayPolygon_) AddPolygonVertex(p, 0);
        if (dc_) dc_->SelectStockObject(NULL_PEN);
        FillPolygon();
        if (dc_) dc_->SelectStockObject(BLACK_PEN);
        *polygonFill_ = saved;
        if (former) BindLayer(former);
    } else if (overlayPolygonMode_ == 2) {
        const _FPOINT& p1 = overlayEllipse_[0];
        const _FPOINT& p2 = overlayEllipse_[1];
        if (PointOutCode(p1, mapClip_) & PointOutCode(p2, mapClip_)) return;
        POINT a, b;
        MapToDevice(p1, a);
        MapToDevice(p2, b);
        DrawStyledEllipse(a.x, a.y, b.x, b.y, brush, nullptr);
    }
}

void QemPaint::DrawOverlayAreas()
{
    if (overlayAreas_.empty() || !paintLayer_ || !polygonFill_ || !sysPalette_) return;
    BindLayer(paintLayer_);
    const PolygonFillState saved = *polygonFill_;
    if (dc_) dc_->SelectStockObject(NULL_PEN);
    for (const std::vector<_FPOINT>& area : overlayAreas_) {
        FRect box;
        // An empty or unseen area is passed over on its own; the rest are still filled.
        if (!MapBox(area, box) || RectOutside(box, mapClip_)) continue;
        polygonFill_->fillEnabled = 1;
        polygonFill_->wantLabelPoint = 0;
        polygonFill_->brush = GetPolBrush(201);
        BeginPolygon();
        for (const _FPOINT& p : area) AddPolygonVertex(p, 0);
        FillPolygon();
    }
    if (dc_) dc_->SelectStockObject(BLACK_PEN);
    *polygonFill_ = saved;
}

void QemPaint::DrawCornerOverlay(int)
{
    if (IsCancelled() || !cornerOverlay_ || !dispMode_ || redrawMode_) return;
    // Bit 0x10 is the switch and the low four bits are the position: 0x1A draws at position 10,
    // 0x0A draws nothing.
    const uint8_t code = dispMode_->GetParams()->CornerOverlay;
    if (!(code & 0x10)) return;
    cornerOverlay_->Draw(dc_, device_, logPixels_, code & 0x0F, scale_);
}
