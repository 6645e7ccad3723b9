/*
 * Draws the decoration of a text box (underline, rectangle, circle, capsule, hexagon or a symbol
 * pattern) from its four device corners, or builds a region of that shape instead. The setters
 * store the look; Draw then puts a pen and brush into the ZuGdi object or, without one, the CDC,
 * and calls one shape method, which relies on them being selected. Corners run round the box: c0
 * to c1 is one long side, c3 to c2 the opposite one that carries the underline. In region mode
 * nothing is painted, and the result stays in region_ until it is taken, replaced or released.
 */
#include "engine/paint/box_decoration_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/base/qem_style_xml.h"
#include "engine/geo/arc_points.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"
#include "util/gfx/zu_offset.h"

namespace {

// Two coordinates within this limit sum to at most 2^29 in size, which fits an int, so the
// midpoints computed by the shape methods cannot overflow.
constexpr int64_t kFarCorner = int64_t(1) << 28;

double Length(int dx, int dy) { return std::hypot(double(dx), double(dy)); }

// The unit vector of c0 -> c1 and the height |c3 - c0|.
void BoxFrame(const POINT c[4], double& ux, double& uy, double& h)
{
    // A box of no width has no direction; (1, 0) stands in and the division by 0 is avoided.
    const double w = Length(c[1].x - c[0].x, c[1].y - c[0].y);
    ux = w > 0 ? (c[1].x - c[0].x) / w : 1;
    uy = w > 0 ? (c[1].y - c[0].y) / w : 0;
    h = Length(c[3].x - c[0].x, c[3].y - c[0].y);
}

}  // namespace

// 0 means no decoration, 1 to 5 are the single forms and 6 to 10 their double forms. Other values,
// negative ones included, are looked up as pattern IDs.
bool IsBoxShapeKind(int kind) { return kind >= 0 && kind <= 10; }

bool LPointEqual2D(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// One record shared by all painters. DrawPattern sets style, colour and width before each use, so
// its contents mean nothing between calls.
ArcPen& BoxDecorationPainter::OverridePen()
{
    static ArcPen pen;
    return pen;
}

PolBrush& BoxDecorationPainter::OverrideBrush()
{
    static PolBrush brush;
    return brush;
}

// region_ is left alone here: a region still held stays owned until TakeRegion, SetRegion or
// ReleaseGdiObject deals with it.
void BoxDecorationPainter::Reset()
{
    kind_ = 0;
    pen_ = ArcPen();
    fillColor_ = 0;
    alpha_ = 0;
    params_ = nullptr;
    record_ = TextBoxValue();
    gdi_ = nullptr;
    regionMode_ = 0;
    gap_ = 1.5;
    scale_ = 1.0;
    dpi_ = 96;
}

void BoxDecorationPainter::SetParams(const TextBoxValue* record, RenderParams* params)
{
    // A record of the wrong size is turned away before params_ changes, so the earlier settings
    // stay complete.
    if (!record || record->Size() != TextBoxValue::kSize) return;
    params_ = params;
    ApplyParams(*record);
}

void BoxDecorationPainter::ApplyParams(const TextBoxValue& record)
{
    if (record.Size() != TextBoxValue::kSize) return;
    // The whole record is kept because DrawPattern later reads its pen style and its square
    // setting, which SetShape does not store in that form.
    record_ = record;
    SetShape(record.Kind(), record.PenStyle(), record.PenWidth(), record.PenColor(), record.FillColor(),
             record.FillAlpha(), record.Gap());
}

void BoxDecorationPainter::SetShape(int kind, uint32_t penStyle, float penWidth, uint32_t penColor,
                                    int32_t fillColor, uint8_t fillAlpha, float gap)
{
    kind_ = kind;
    pen_ = ArcPen();
    // A style with anything in its top byte becomes PS_NULL, so the plain shapes get no outline.
    // The original value survives only in record_.
    pen_.Style = (penStyle & 0xFF000000u) ? PS_NULL : int32_t(penStyle);
    pen_.Width = penWidth;
    pen_.Color = penColor;
    fillColor_ = fillColor;
    gap_ = gap;
    alpha_ = fillAlpha;
}

// Ownership passes to the caller, who has to delete the region. A second call returns null.
HRGN BoxDecorationPainter::TakeRegion()
{
    HRGN r = region_;
    region_ = nullptr;
    return r;
}

void BoxDecorationPainter::ReleaseGdiObject()
{
    if (region_) DeleteObject(region_);
    region_ = nullptr;
}

// Takes ownership of the region and deletes the one held before, so it must not be given the
// handle already in region_.
void BoxDecorationPainter::SetRegion(HRGN region)
{
    ReleaseGdiObject();
    region_ = region;
}

void BoxDecorationPainter::Draw(CDC* dc, const POINT corners[4], int resolution)
{
    if (kind_ == 0 || !corners) return;
    // Corners of text measured far off the device (a damaged size or
    // offset) frame nothing that can be seen, and their sums would overflow.
    for (int i = 0; i < 4; ++i)
        if (std::abs(int64_t(corners[i].x)) > kFarCorner || std::abs(int64_t(corners[i].y)) > kFarCorner)
            return;
    if (!IsBoxShapeKind(kind_)) {
        DrawPattern(dc, corners, resolution);
        return;
    }
    // 0 asks the device for its resolution, or takes 96 without one; a negative value also ends as
    // 96.
    if (resolution == 0) resolution = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 96;
    if (resolution <= 0) resolution = 96;
    dpi_ = resolution;

    // The width is scaled on a copy, so repeated calls do not scale pen_ again and again.
    ArcPen pen = pen_;
    pen.Width = float(pen.Width * scale_);
    Gdiplus::Pen* gdiPen = nullptr;
    Gdiplus::Brush* gdiBrush = nullptr;
    HPEN gdiHPen = nullptr;
    HBRUSH hBrush = nullptr;
    HPEN previousPen = nullptr;
    HBRUSH previousBrush = nullptr;
    // Only the top bit switches the fill off here, whereas DrawPattern looks at the whole top
    // byte.
    const bool noFill = (fillColor_ & 0x80000000) != 0;
    if (!regionMode_) {
        if (gdi_) {
            gdiPen = gdi_->CreatePenFromStyle(pen, resolution, 1);
            if (!noFill) gdiBrush = gdi_->CreateSolidBrush(ColorWithAlpha(COLORREF(fillColor_), alpha_));
            gdi_->SetPen(gdiPen);
            gdi_->SetBrush(gdiBrush);
        } else if (dc) {
            gdiHPen = CreatePenFromArcPen(pen, resolution);
            // Polygon and Ellipse fill with whatever brush is selected, so an unfilled shape needs
            // the stock null brush. The alpha value has no effect on this GDI path.
            hBrush = noFill ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))
                            : CreateSolidBrush(COLORREF(fillColor_) & 0xFFFFFF);
            previousBrush = dc->SelectObject(hBrush);
            previousPen = dc->SelectObject(gdiHPen);
        }
    }
    drawing_ = true;
    const int isDouble = kind_ >= 6 ? 1 : 0;
    // Kinds 6 to 10 fold onto 1 to 5: kind 8 runs case 3 with isDouble set, a double circle.
    switch (kind_ > 5 ? kind_ - 5 : kind_) {
        case 1:
            DrawUnderline(dc, corners, isDouble);
            break;
        case 2:
            DrawRect(dc, corners, isDouble);
            break;
        case 3:
            DrawCircle(dc, corners, isDouble);
            break;
        case 4:
            DrawCapsule(dc, corners, isDouble);
            break;
        case 5:
            DrawHexagon(dc, corners, isDouble);
            break;
        default:
            break;
    }
    drawing_ = false;
    if (gdi_ && !regionMode_) {
        // The object lets go of the pen and brush before they are deleted, so it is not left
        // pointing at freed ones.
        gdi_->SetPen(nullptr);
        gdi_->SetBrush(nullptr);
        if (gdiPen) ZuGdi::DeleteObject(gdiPen);
        if (gdiBrush) ZuGdi::DeleteBrush(gdiBrush);
    } else if (dc && !regionMode_) {
        // GDI does not delete a pen or brush that is still selected, so the previous ones go back
        // first. The stock null brush is not ours to delete.
        dc->SelectObject(previousBrush);
        dc->SelectObject(previousPen);
        if (gdiHPen) DeleteObject(gdiHPen);
        if (hBrush && !noFill) DeleteObject(hBrush);
    }
}

void BoxDecorationPainter::DrawPattern(CDC* dc, const POINT c[4], int resolution)
{
    // Patterns come from params_, so a painter without it draws nothing for a pattern kind.
    if (!params_ || record_.Size() != TextBoxValue::kSize) return;
    PntPat* pattern = params_->GetTextBox(kind_, true);
    if (!pattern || (PntPatGetKind(*pattern) & 3) != 2) return;
    if (resolution == 0) resolution = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 96;
    if (resolution <= 0) resolution = 96;
    const ArcPen* penOverride = nullptr;
    const PolBrush* brushOverride = nullptr;
    // Both styles are tested: SetShape has already turned a set top byte into PS_NULL in pen_, and
    // only the record still shows it. With such a style no override is passed and the pattern is
    // drawn with its own pens.
    if ((uint32_t(pen_.Style) & 0xFF000000u) == 0 && (record_.PenStyle() & 0xFF000000u) == 0) {
        ArcPen& o = OverridePen();
        o.Style = pen_.Style;
        o.Color = pen_.Color;
        o.Width = float(pen_.Width * scale_);
        penOverride = &o;
    }
    if ((uint32_t(fillColor_) & 0xFF000000u) == 0) {
        PolBrush& o = OverrideBrush();
        o.Color = COLORREF(fillColor_);
        o.Alpha = alpha_;
        brushOverride = &o;
    }
    const int cx = (c[0].x + c[2].x) / 2, cy = (c[0].y + c[2].y) / 2;
    // Pixels to millimetres: 192 pixels at 96 per inch are 192 * 25.4 / 96 = 50.8 mm.
    double width = Length(c[1].x - c[0].x, c[1].y - c[0].y) * 25.4 / resolution;
    double height = Length(c[3].x - c[0].x, c[3].y - c[0].y) * 25.4 / resolution;
    // A square pattern takes the longer side for both, so it still spans the text.
    if (record_.Square()) width = height = std::max(width, height);
    const double penFactor = gap_ * scale_;
    const double angle = -ZuGeom::Angle2Pi(double(c[1].x - c[0].x), double(c[1].y - c[0].y));
    if (regionMode_) {
        const _FPOINT centre(cx, cy);
        SetRegion(CreateVSymbolRegion(pattern, &centre, width, angle, resolution, height, 0));
        return;
    }
    // Bit 0 of the flag withholds the ZuGdi object, which leaves only dc to draw on.
    ZuGdi* gdi = (pattern->GdiplusFlag & 1) ? nullptr : gdi_;
    DrawPntPatAt(gdi, dc, pattern, cx, cy, width, angle, penOverride, brushOverride, resolution, height, 0,
                 penFactor);
}

void BoxDecorationPainter::DrawPolygonShape(CDC* dc, const POINT* points, int count, bool fill)
{
    if (count < 2) return;
    if (gdi_) {
        if (fill && gdi_->GetBrush()) gdi_->FillPolygon(points, count);
        if (gdi_->GetPen()) {
            // DrawLines does not join the last point to the first, so the first is repeated. The
            // fill comes before it and does not cover the outline.
            std::vector<POINT> ring(points, points + count);
            ring.push_back(points[0]);
            gdi_->DrawLines(ring.data(), int(ring.size()));
        }
    } else if (dc) {
        if (fill) {
            dc->Polygon(points, count);
        } else {
            // The second outline of a double form is not filled.
            HBRUSH previous = dc->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
            dc->Polygon(points, count);
            dc->SelectObject(previous);
        }
    }
}

void BoxDecorationPainter::DrawCircleShape(CDC* dc, int cx, int cy, int r)
{
    if (gdi_) {
        // The Rect holds a width and height of 2r, while Ellipse below takes two opposite corners.
        const Gdiplus::Rect rect{cx - r, cy - r, 2 * r, 2 * r};
        if (gdi_->GetBrush()) gdi_->FillEllipse(rect);
        if (gdi_->GetPen()) gdi_->DrawEllipse(rect);
    } else if (dc) {
        dc->Ellipse(cx - r, cy - r, cx + r, cy + r);
    }
}

void BoxDecorationPainter::DrawUnderline(CDC* dc, const POINT c[4], int isDouble)
{
    // A line encloses no area, so an underline leaves region_ as it was.
    if (regionMode_) return;
    if (gdi_) {
        if (gdi_->GetPen()) gdi_->DrawLine(c[3].x, c[3].y, c[2].x, c[2].y);
    } else if (dc) {
        dc->MoveTo(c[3].x, c[3].y);
        dc->LineTo(c[2].x, c[2].y);
    }
    if (!isDouble) return;
    const POINT line[2] = {c[3], c[2]};
    PointArray out;
    // The sign is the opposite of the one used for outlines. The cast drops the fraction, so a gap
    // below one pixel becomes 0 and the second line is left out.
    const double d = int(-DeviceGap());
    if (d == 0 || OffsetPolylineInt(line, 2, d, d, out, 0) < 2) return;
    if (gdi_) {
        if (gdi_->GetPen()) gdi_->DrawLines(&out[0], out.GetSize());
    } else if (dc) {
        dc->Polyline(&out[0], out.GetSize());
    }
}

void BoxDecorationPainter::DrawRect(CDC* dc, const POINT c[4], int isDouble)
{
    DrawOutlinePolygon(dc, c, 4, isDouble);
}

void BoxDecorationPainter::DrawCircle(CDC* dc, const POINT c[4], int isDouble)
{
    const int cx = (c[0].x + c[2].x) / 2, cy = (c[0].y + c[2].y) / 2;
    // Half the diagonal reaches the corners, and the extra pixel makes up for the fraction that is
    // cut off: a 30 by 40 box has a diagonal of 50 and gets r = 26.
    const int r = int(Length(c[0].x - c[2].x, c[0].y - c[2].y) / 2 + 1);
    if (isDouble) {
        const int outer = int(r + DeviceGap() + 0.5);
        if (regionMode_) {
            SetRegion(CreateEllipticRgn(cx - outer, cy - outer, cx + outer, cy + outer));
            return;
        }
        // The outer circle goes first because both are filled; drawn second it would paint over
        // the inner one.
        DrawCircleShape(dc, cx, cy, outer);
    }
    if (regionMode_) {
        SetRegion(CreateEllipticRgn(cx - r, cy - r, cx + r, cy + r));
        return;
    }
    DrawCircleShape(dc, cx, cy, r);
}

void BoxDecorationPainter::DrawCapsule(CDC* dc, const POINT c[4], int isDouble)
{
    double ux, uy, h;
    BoxFrame(c, ux, uy, h);
    if (isDouble) {
        // Only the end edges grow, yet the outline moves out all round, as the end arcs bulge by
        // half the edge length: with an edge of 40 and g = 3 the edge becomes 46 and the bulge
        // goes from 20 to 23.
        const int g = int(DeviceGap());
        // Each end edge lengthened by g at both ends along its own direction.
        const auto lengthen = [g](const POINT& a, const POINT& b, POINT& outA, POINT& outB) {
            const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
            const double len = Length(b.x - a.x, b.y - a.y);
            const double half = (len / 2) + g;
            // An end edge of no length has no direction, so (0, 1) is used and the points still
            // move apart by g each.
            const double ex = len > 0 ? (b.x - a.x) / len : 0, ey = len > 0 ? (b.y - a.y) / len : 1;
            outA = POINT{int(mx - ex * half), int(my - ey * half)};
            outB = POINT{int(mx + ex * half), int(my + ey * half)};
        };
        POINT o[4];
        lengthen(c[1], c[2], o[1], o[2]);
        lengthen(c[0], c[3], o[0], o[3]);
        const int saved = regionMode_;
        DrawCapsule(dc, o, 0);
        // The call above has set the region from the outer outline. Going on would replace it with
        // the smaller inner one.
        if (saved) return;
    }
    std::vector<POINT> pts;
    const auto keep = [&pts](const _FPOINT& p) {
        const POINT q{RoundToInt(p.x), RoundToInt(p.y)};
        // Points within 2 pixels of the last one kept are dropped, which thins the arcs and
        // removes the doubled point where a straight side meets an arc.
        if (!pts.empty() && Length(q.x - pts.back().x, q.y - pts.back().y) <= 2) return;
        pts.push_back(q);
    };
    keep(_FPOINT(c[0].x, c[0].y));
    ZuArray<_FPOINT> arc;
    int32_t direction = -1;
    // The middle of the end edge pushed out by h / 2, which makes the arc a half circle: c1 (100,
    // 0) and c2 (100, 40) with ux = 1 and h = 40 give (120, 20).
    const _FPOINT mid1((c[1].x + c[2].x + ux * h) / 2, (c[1].y + c[2].y + uy * h) / 2);
    ArcThrough3Points(_FPOINT(c[1].x, c[1].y), mid1, _FPOINT(c[2].x, c[2].y), 0, arc, direction);
    for (int i = 0; i < arc.GetSize(); ++i) keep(arc[i]);
    // The array and the direction are both passed by reference, so they start afresh for the other
    // end. This arc runs from c3 to c0 and so continues the same way round.
    arc.SetSize(0);
    direction = -1;
    const _FPOINT mid2((c[0].x + c[3].x - ux * h) / 2, (c[0].y + c[3].y - uy * h) / 2);
    ArcThrough3Points(_FPOINT(c[3].x, c[3].y), mid2, _FPOINT(c[0].x, c[0].y), 0, arc, direction);
    for (int i = 0; i < arc.GetSize(); ++i) keep(arc[i]);
    DrawOutlinePolygon(dc, pts.data(), int(pts.size()), 0);
}

void BoxDecorationPainter::DrawHexagon(CDC* dc, const POINT c[4], int isDouble)
{
    double ux, uy, h;
    BoxFrame(c, ux, uy, h);
    // The points go round the box from one tip to the other and back. Each tip lies h / 2 beyond
    // its end edge: c0 (0, 0) and c3 (0, 40) put the first at (-20, 20).
    const POINT pts[6] = {
        POINT{int((c[0].x + c[3].x - ux * h) / 2), int((c[0].y + c[3].y - uy * h) / 2)}, c[0], c[1],
        POINT{int((c[1].x + c[2].x + ux * h) / 2), int((c[1].y + c[2].y + uy * h) / 2)}, c[2], c[3],
    };
    DrawOutlinePolygon(dc, pts, 6, isDouble);
}

void BoxDecorationPainter::DrawOutlinePolygon(CDC* dc, const POINT* points, int count, int isDouble)
{
    if (count < 2) return;
    if (isDouble) {
        std::vector<POINT> ring(points, points + count);
        // The ring is closed before it is offset, so that the edge from the last point back to the
        // first is moved out as well.
        if (!LPointEqual2D(ring.front(), ring.back())) ring.push_back(ring.front());
        PointArray out;
        const double d = int(DeviceGap());
        // A gap cut down to 0, or an offset that yields no line, leaves just the original outline;
        // in region mode that outline then supplies the region.
        if (d != 0 && OffsetPolylineInt(ring.data(), int(ring.size()), d, d, out, 0) >= 2) {
            if (regionMode_) {
                SetRegion(CreatePolygonRgn(&out[0], out.GetSize(), WINDING));
                return;
            }
            DrawPolygonShape(dc, &out[0], out.GetSize(), true);
        }
    }
    if (regionMode_) {
        SetRegion(CreatePolygonRgn(points, count, WINDING));
        return;
    }
    // In the double form the outer polygon has already laid the fill, so this one adds only its
    // line.
    DrawPolygonShape(dc, points, count, !isDouble);
}
