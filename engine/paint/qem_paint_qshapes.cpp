// Pass 8001: the user's quick sketches and the GPS track (the project's
// quick-shape container), then the project's drawing layers, then the
// further containers a caller hands in. Sizes are millimetres on paper that
// follow the view's scale unless the shape is fixed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/sym/arc_arrow.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_gdi.h"

// Moves the end along the segment by its share of the length, then truncates towards zero. From
// (10,10) towards (0,0) by 5 the length is 14.14, so each coordinate becomes 10 - 3.54 = 6.46,
// stored as 6. A distance of zero or less, or two coincident points, leaves the end as it was,
// which also avoids dividing by zero.
void ShortenSegmentEnd(POINT& end, const POINT& start, double distance)
{
    if (distance <= 0) return;
    const double dx = double(end.x - start.x), dy = double(end.y - start.y);
    const double length = std::hypot(dx, dy);
    if (length <= 0) return;
    end.x = int32_t(end.x - dx * distance / length);
    end.y = int32_t(end.y - dy * distance / length);
}

namespace {

// The display byte's kind bits.
constexpr int kKindLines = 0x40, kKindAreas = 0x20, kKindSymbols = 0x10, kKindTexts = 0x08;

// The kind bits count only when 0x80 is set. 0x88 shows texts alone, 0x80 shows nothing, and 0 or
// 1 shows every kind, which is why the extra containers can pass 0.
bool KindShown(int kindBits, int bit) { return !(kindBits & 0x80) || (kindBits & bit); }

// Clamping first keeps a value outside 0 to 1 from wrapping in the byte: 0.2 gives 51, 1.5 gives
// 255 and 0 gives 1.
uint8_t AlphaByte(float alpha)
{
    // 0 would read as opaque in the style records: the faintest visible
    // value stands for "transparent".
    const double a = std::clamp(double(alpha), 0.0, 1.0) * 255;
    return uint8_t(std::max(1, RoundToInt(a)));
}

// All four edges count as inside. The callers test the anchor point alone, so a symbol, text or
// pattern is drawn or dropped by its position, whatever its size.
bool Inside(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

}  // namespace

// Stores the bare pointers, so the caller keeps ownership and both objects must outlive the
// painting. Slots 0 and 1 are switched off by bits 2 and 4 of the skip flags; another slot number
// is ignored.
void QemPaint::SetQShapeSet(int which, QemQShape* set, RenderParams* patterns)
{
    if (which < 0 || which > 1) return;
    qshapeSets_[which] = set;
    qshapePatterns_[which] = patterns;
}

// Later calls paint over earlier ones, so the order here is the stacking order. Nothing is drawn
// in a partial redraw or without a current layer, whose scale the shape sizes depend on.
void QemPaint::DrawQuickShapes()
{
    if (!dispMode_ || redrawMode_ || !project_) return;
    QemLayer* current = project_->GetCurLayer();
    if (!current) return;
    const DispModeParams* params = dispMode_->GetParams();
    if (!params) return;
    if (!(qshapeSkip_ & 1)) {
        // The display byte is both the switch and the kind mask: 0 leaves the project's container
        // out, another value is handed on as the kind bits.
        if (const int q = params->QuickShape) {
            DrawQShapeSet(project_->GetQShape(), q, nullptr);
            DrawDrawingLayers(0);
        }
        if (params->DKShapeDisp) DrawDrawingLayers(params->DKShapeDisp);
    }
    if (!(qshapeSkip_ & 2) && qshapeSets_[0]) DrawQShapeSet(qshapeSets_[0], 0, qshapePatterns_[0]);
    if (!(qshapeSkip_ & 4) && qshapeSets_[1]) DrawQShapeSet(qshapeSets_[1], 0, qshapePatterns_[1]);
}

// Returns 1 once the whole container has been walked, even if every shape was hidden or filtered
// out, and 0 when there is nothing to walk or the painting was cancelled. The current layer stays
// bound and layerScale_ stays set afterwards.
int QemPaint::DrawQShapeSet(QemQShape* set, int kindBits, RenderParams* patterns)
{
    if (IsCancelled() || !set || set->GetCount() <= 0 || !project_) return 0;
    QemLayer* current = project_->GetCurLayer();
    if (!current) return 0;
    BindLayer(current);
    layerScale_ = current->GetScaleDenomi();
    // Paper sizes grow as the view zooms in: a layer scale of 50000 seen at 25000 gives 2, so a 2
    // mm pen is drawn 4 mm wide. Without a usable scale the sizes are kept as they are.
    const double follow = layerScale_ > 0 && scale_ > 0 ? layerScale_ / scale_ : 1.0;
    // The caller's patterns come first, then the container's own, then the project's style sheet
    // with the container's title. If none is found, the pattern shapes are skipped and the rest is
    // still drawn.
    if (!patterns) {
        patterns = set->GetRenderParams();
        if (!patterns) patterns = project_->FindRenderParamsByTitle(set->GetTitle());
    }
    // Shapes are numbered from 1. Cancelling is polled at every 256th shape, to keep the check
    // cheap.
    for (int n = 1; n <= set->GetCount(); ++n) {
        if ((n & 255) == 0 && IsCancelled()) return 0;
        QShapeElm* elm = set->GetShape(n);
        if (!elm || elm->Hide == 1) continue;
        const double k = elm->Fix ? 1.0 : follow;
        if (elm->IsPolyline()) {
            const auto& v = static_cast<const QShapeV&>(*elm);
            // Types 1 and 5 are open lines and obey the line bit; every other polyline type obeys
            // the area bit.
            const bool line = v.Type == 1 || v.Type == 5;
            if (line ? !KindShown(kindBits, kKindLines) : !KindShown(kindBits, kKindAreas)) continue;
            QShapeStyle style;
            style.k = k;
            style.pen.Style = 65792 + std::clamp(v.LineType, 0, 5);
            style.pen.Width = float(v.Width * k);
            style.pen.Color = COLORREF(v.Color) & 0xFFFFFF;
            style.pen.Alpha = AlphaByte(v.Alpha);
            // A negative fill type means no fill. The 8 put here is then not used, because
            // style.fill is false; the upper limit of 63 keeps the value within the byte.
            style.brush.Pattern = uint8_t(v.FillType < 0 ? 8 : std::min(v.FillType, 63));
            style.brush.Color = COLORREF(v.FillColor) & 0xFFFFFF;
            style.brush.Alpha = style.pen.Alpha;
            style.brush.SizeFix = 1;
            // Line type 5 and a width of zero both mean no outline.
            style.stroke = v.Width > 0 && v.LineType != 5;
            style.fill = v.FillType >= 0;
            const ZuArray<_FPOINT>& p = v.Points;
            if (line) {
                DrawQShapeLine(v, style);
            } else if (v.Type == 3) {
                // The first point is the centre and the second lies on the rim, so both must be
                // present. The radius is measured in pixels after mapping, which keeps the circle
                // round in a turned view.
                POINT c, rim;
                MapToDevice(p[0], c);
                MapToDevice(p[1], rim);
                const int r = int(std::hypot(double(rim.x - c.x), double(rim.y - c.y)) + 0.5);
                DrawStyledEllipse(c.x - r, c.y - r, c.x + r, c.y + r, style.fill ? &style.brush : nullptr,
                                  style.stroke ? &style.pen : nullptr);
            } else if (v.Type == 2 || v.Type == 4) {
                std::vector<POINT> ring;
                if (v.Type == 2) {
                    // Two opposite corners are mapped first and the other two built from them in
                    // pixels, so the sides stay parallel to the screen's edges.
                    POINT a, b;
                    MapToDevice(p[0], a);
                    MapToDevice(p[1], b);
                    ring = {a, POINT{b.x, a.y}, b, POINT{a.x, b.y}};
                } else {
                    ring.resize(size_t(p.GetSize()));
                    for (int i = 0; i < p.GetSize(); ++i) MapToDevice(p[i], ring[size_t(i)]);
                }
                // Repeating the first point gives the outline its last side: three corners become
                // a ring of four points.
                ring.push_back(ring.front());
                DrawQShapeRing(ring.data(), int(ring.size()), style);
            }
        } else if (elm->IsSymbol()) {
            if (KindShown(kindBits, kKindSymbols)) DrawQShapeSymbol(static_cast<const QShapeS&>(*elm), k);
        } else if (elm->IsText()) {
            if (KindShown(kindBits, kKindTexts)) DrawQShapeText(static_cast<const QShapeT&>(*elm), k);
        } else if (elm->IsPattern()) {
            if (KindShown(kindBits, kKindSymbols) && patterns)
                DrawQShapePattern(static_cast<const QShapePat&>(*elm), k, patterns);
        }
    }
    return 1;
}

void QemPaint::DrawQShapeLine(const QShapeV& v, const QShapeStyle& style)
{
    const ZuArray<_FPOINT>& p = v.Points;
    const int count = p.GetSize();
    if (count < 2) return;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    const double k = style.k;
    const bool arrows = v.Type == 5 && v.Arrow > 0;
    // Millimetres become pixels: a 6 mm head at 96 dpi is 22.7 px long, and the line is pulled
    // back by 0.6 of that, 13.6 px.
    const double w = v.Width * k / 25.4 * dpi, a = v.Arrow * k / 25.4 * dpi, back = 0.6 * a;
    const bool arrowFix = settings_.ArrowFix != 0;
    const bool startArrow = arrows && (v.ArrowFlag & 1);
    POINT endFrom, endTip, startFrom, startTip;
    MapToDevice(p[count - 2], endFrom);
    MapToDevice(p[count - 1], endTip);
    MapToDevice(p[1], startFrom);
    MapToDevice(p[0], startTip);
    // Under the heads the line stops short, so its square end does not
    // show past the point of the arrow.
    _FPOINT first = p[0], last = p[count - 1];
    if (arrows && arrowFix) {
        // The tip is passed by value, so the head is still drawn at the true end. The shortened
        // point goes back to map units because the path functions take map coordinates.
        auto pulled = [&](POINT end, const POINT& from, _FPOINT& out) {
            ShortenSegmentEnd(end, from, back);
            DeviceToMap(_FPOINT(end.x, end.y), out);
        };
        pulled(endTip, endFrom, last);
        if (startArrow) pulled(startTip, startFrom, first);
    }
    if (style.stroke) {
        GridPenState pen;
        InstallGridPen(style.pen, pen);
        ClearPath();
        ResetPathCursor();
        PathMoveTo(first);
        // Just the inner points are stepped through, since the two ends may have been moved. With
        // two points the loop does not run.
        for (int i = 1; i < count - 1; ++i) PathLineToStep(p[i]);
        PathLineTo(last);
        StrokePath();
        RemoveGridPen(pen);
    }
    if (!arrows || !dc_) return;
    ArcArrow arrow(2, style.pen.Color & 0xFFFFFF, RoundToInt(w));
    if (gdi_ && ZuGdi::UseForLines()) arrow.SetGdi(gdi_);
    // When the line is not shortened, the head is shifted by twice the line's width instead, 7.6
    // px for a 1 mm line at 96 dpi.
    const double shift = arrowFix ? 0 : -2 * w;
    arrow.Draw(dc_, a, endFrom.x, endFrom.y, endTip.x, endTip.y, 0, shift);
    // The start head points the other way, from the second point to the first. The end head needs
    // no flag, just type 5 and a head size above zero.
    if (startArrow) arrow.Draw(dc_, a, startFrom.x, startFrom.y, startTip.x, startTip.y, 0, shift);
}

// Fills and outlines a closed ring, either wholly through GDI+ or wholly through the device
// context. The fill goes first so that the outline lies on top of it.
void QemPaint::DrawQShapeRing(const POINT* ring, int count, const QShapeStyle& style)
{
    if (count < 3) return;
    // 0 and 255 both count as opaque; the values between take the blending path.
    const bool blended = style.brush.Alpha >= 1 && style.brush.Alpha <= 254;
    if (gdi_ && ZuGdi::UseForFills()) {
        if (style.fill) {
            if (Gdiplus::Brush* brush =
                    gdi_->CreateBrushFromStyle(style.brush, 0, ring, count, nullptr, resolutionRatio_)) {
                gdi_->FillPolygonWith(brush, ring, count);
                ZuGdi::DeleteBrush(brush);
            }
        }
        if (style.stroke) {
            if (Gdiplus::Pen* pen = gdi_->CreatePenFromStyle(style.pen, logPixels_, 1)) {
                gdi_->DrawLinesWith(pen, ring, count);
                ZuGdi::DeleteObject(pen);
            }
        }
        return;
    }
    if (!dc_) return;
    HBRUSH brush = style.fill ? CreateBrushFromPolBrush(&style.brush, 2, resolutionRatio_) : nullptr;
    HPEN pen = style.stroke ? CreatePenFromArcPen(style.pen, logPixels_) : nullptr;
    // In this mode the gaps of hatched brushes and dashed pens are left alone instead of being
    // filled with the background colour.
    const int oldBk = dc_->SetBkMode(TRANSPARENT);
    if (brush && blended) {
        // A translucent fill goes on through the blending path; the outline
        // follows with no brush.
        BlendFillPolygon(brush, ring, count, style.brush.Alpha);
        DeleteObject(brush);
        brush = nullptr;
    }
    // A stock object is selected when there is no pen or brush, since Polygon would otherwise use
    // whatever the device context still holds.
    if (pen)
        dc_->SelectObject(pen);
    else
        dc_->SelectStockObject(NULL_PEN);
    if (brush)
        dc_->SelectObject(brush);
    else
        dc_->SelectStockObject(NULL_BRUSH);
    if (pen || brush) dc_->Polygon(ring, count);
    // The pen and brush must leave the device context before they are deleted, because GDI objects
    // must not be deleted while selected.
    dc_->SelectStockObject(BLACK_PEN);
    dc_->SelectStockObject(NULL_BRUSH);
    dc_->SetBkMode(oldBk);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
}

// Draws types 11 to 15 around the point, as an outline alone when Open is set and as a fill alone
// otherwise. The size is rounded to pixels first and then halved and quartered as integers: 3 mm
// at 96 dpi gives 11, so h is 5 and q is 2.
void QemPaint::DrawQShapeSymbol(const QShapeS& s, double k)
{
    if (s.Type < 11 || s.Type > 15 || !Inside(mapClip_, s.Pos)) return;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    POINT d;
    MapToDevice(s.Pos, d);
    const int size = RoundToInt(dpi * s.Size / 25.4 * k);
    if (size <= 0) return;
    QShapeStyle style;
    style.pen.Style = 65792;
    style.pen.Color = COLORREF(s.Color) & 0xFFFFFF;
    style.pen.Width = float(0.3 * k);
    style.brush.Pattern = 0;
    style.brush.Color = COLORREF(s.Color) & 0xFFFFFF;
    style.brush.SizeFix = 1;
    style.stroke = s.Open != 0;
    style.fill = !style.stroke;
    const int h = size / 2, q = size / 4;
    if (s.Type == 12) {
        DrawStyledEllipse(d.x - h, d.y - h, d.x + h, d.y + h, style.fill ? &style.brush : nullptr,
                          style.stroke ? &style.pen : nullptr);
        return;
    }
    std::vector<POINT> ring;
    switch (s.Type) {
        case 11:
            ring = {{d.x - h, d.y - h}, {d.x + h, d.y - h}, {d.x + h, d.y + h}, {d.x - h, d.y + h}};
            break;
        case 13:
            ring = {{d.x - h, d.y}, {d.x, d.y - h}, {d.x + h, d.y}, {d.x, d.y + h}};
            break;
        case 14:
            ring = {{d.x - h, d.y + q}, {d.x, d.y - h}, {d.x + h, d.y + q}};
            break;
        // Given the type check at the top, just type 15 arrives here: the triangle with its point
        // down, as y grows downwards.
        default:
            ring = {{d.x - h, d.y - q}, {d.x, d.y + h}, {d.x + h, d.y - q}};
            break;
    }
    ring.push_back(ring.front());
    if (s.Type == 11 && style.fill && !(gdi_ && ZuGdi::UseForFills()) && dc_) {
        // The square's box is inclusive of both edges: size pixels across,
        // centred on the point.
        HBRUSH brush = CreateBrushFromPolBrush(&style.brush, 2, resolutionRatio_);
        // FillRect leaves out the right and bottom edges, hence the + 1: with the point at 30 and
        // h 5, the pixels 25 to 35 are filled.
        dc_->FillRect(RECT{d.x - h, d.y - h, d.x + h + 1, d.y + h + 1}, brush);
        DeleteObject(brush);
        return;
    }
    DrawQShapeRing(ring.data(), int(ring.size()), style);
}

// Decides whether a text is drawn and at what height in pixels. Beyond a limit the height is
// replaced by that limit if the matching fix setting is on; otherwise the text is refused. With a
// minimum of 12, a height of 1.9 becomes -12 or is not drawn. A maximum of 0 means no upper limit.
bool QemPaint::LimitTextHeight(double& height) const
{
    const int minFix = sysEnv_ ? sysEnv_->MinTextFix : 0;
    const int maxFix = sysEnv_ ? sysEnv_->MaxTextFix : 0;
    const double ah = std::abs(height);
    if (minFix && ah < minTextPixels_) {
        height = -minTextPixels_;
    } else if (maxFix && maxTextPixels_ > 0 && ah > maxTextPixels_) {
        height = -maxTextPixels_;
    } else if (ah <= 2 || ah < minTextPixels_ || (maxTextPixels_ > 0 && ah > maxTextPixels_)) {
        return false;
    }
    // The limit may itself be 2 pixels or less, so the height is checked again; an infinite or NaN
    // height is refused here as well.
    return std::isfinite(height) && std::abs(height) > 2;
}

void QemPaint::DrawQShapeText(const QShapeT& t, double k)
{
    if (!dc_ || t.Text.isEmpty() || !Inside(mapClip_, t.Pos)) return;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    // Negative, because a negative lfHeight asks GDI for the character height without the internal
    // leading. 5 mm at 96 dpi gives -18.9, which becomes -18 in the font.
    double height = -t.Height / 25.4 * dpi * k;
    if (settings_.LogPointAdj) height *= 4.0 / 3.0;
    if (!LimitTextHeight(height)) return;
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfHeight = int32_t(height);
    lf.lfWidth = 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // GDI counts font angles in tenths of a degree.
    lf.lfEscapement = lf.lfOrientation = rotText_ ? RoundToInt(RotationDeg() * 10) : 0;
    HFONT font = CreateFontIndirectW(lf);
    if (!font) return;
    HFONT oldFont = dc_->SelectObject(font);
    POINT d;
    MapToDevice(t.Pos, d);
    RECT r{0, 0, 0, 0};
    // This call just measures; the size is needed to align the text before it is drawn.
    dc_->DrawText(t.Text, &r, DT_CALCRECT | DT_NOPREFIX);
    const int width = r.right - r.left, tall = r.bottom - r.top;
    int x = d.x, y = d.y;
    // Without align bits the point is the top left corner. Bits 1 and 2 centre the text or end it
    // at the point, bits 4 and 8 do the same vertically, and the centring bit wins if both are
    // set.
    if (t.Align & 1)
        x -= width / 2;
    else if (t.Align & 2)
        x -= width;
    if (t.Align & 4)
        y -= tall / 2;
    else if (t.Align & 8)
        y -= tall;
    auto drawAt = [&](int dx, int dy, COLORREF colour) {
        RECT at{x + dx, y + dy, x + dx + width, y + dy + tall};
        dc_->SetTextColor(colour);
        dc_->DrawText(t.Text, &at, DT_NOPREFIX | DT_NOCLIP);
    };
    const COLORREF colour = COLORREF(t.Color) & 0xFFFFFF;
    const uint32_t bk = uint32_t(t.ColorBk);
    // A background box is painted just for a plain 24-bit colour; a value such as -1 gives none.
    // Shadow and halo also turn it off, since each of their passes would cover the one before with
    // its box.
    const int oldMode = dc_->SetBkMode(bk < 0x1000000 && !(t.BkMode & 3) ? OPAQUE : TRANSPARENT);
    const COLORREF oldBk = dc_->SetBkColor(bk & 0xFFFFFF);
    if (t.BkMode & 2) {
        const int n = int(std::abs(height) * 2.5 / 50 + 1.5);
        // Runs from the farthest copy to the nearest, so the darker ones end on top. A height of
        // 50 gives n = 4, with greys from 192 down to 96.
        for (int i = n; i >= 1; --i) {
            const int g = 64 + 128 * i / n;
            drawAt(i, i, RGB(g, g, g));
        }
    }
    if (t.BkMode & 1) {
        const int m = int(std::abs(height) / 50 + 1);
        // Each channel moves by 127 and wraps round, so the halo contrasts with the text: 0
        // becomes 127 and 200 becomes 71.
        const COLORREF halo = RGB((GetRValue(colour) + 127) % 256, (GetGValue(colour) + 127) % 256,
                                  (GetBValue(colour) + 127) % 256);
        for (int dy = -m; dy <= m; ++dy)
            for (int dx = -m; dx <= m; ++dx) drawAt(dx, dy, halo);
    }
    drawAt(0, 0, colour);
    dc_->SetBkColor(oldBk);
    dc_->SetBkMode(oldMode);
    dc_->SelectObject(oldFont);
    DeleteObject(font);
}

void QemPaint::DrawQShapePattern(const QShapePat& s, double k, RenderParams* patterns)
{
    if (!dc_ || !Inside(mapClip_, s.Pos)) return;
    const PntPat* found = patterns->GetPntPat(s.RenderID, true);
    if (!found) return;
    // Works on a copy, because the factor is changed below and the style sheet's pattern must keep
    // its own.
    PntPat pattern = *found;
    POINT d;
    MapToDevice(s.Pos, d);
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    ZuGdi* gdi = (pattern.GdiplusFlag & 1) ? nullptr : GetSymbolGdi();
    const double rotation = rotSymbol_ ? RotationDeg() * 3.141592653589793 / 180 : 0;
    // With a size the pattern is drawn that many millimetres across; else
    // at its own factor, following the scale unless fixed.
    double width = 0;
    if (s.Size > 0)
        width = s.Size * k;
    else if (pattern.Factor > 0)
        pattern.Factor = float(pattern.Factor * k);
    DrawPntPatAt(gdi, dc_, &pattern, d.x, d.y, width, rotation, nullptr, nullptr, int(dpi), 0, 0, 1);
}
