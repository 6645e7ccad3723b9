/*
 * Draws pie and bar charts into a device context, anti-aliased through the ZuGdi passed to Draw
 * or, when that pointer is null, with plain GDI calls. The base class keeps parallel arrays of
 * colours, raw values and converted values; SetValue applies mode, offset and scale as it stores,
 * so these have to be set first. Draw measures the chart, places it by its anchor and paints the
 * parts one over another between SaveDC and RestoreDC, which makes the painting order matter.
 */
#include "util/gfx/zu_chart.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/core/zu_geom_decimal.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int Round(double v) { return int(ZuGeom::RoundToInt(v)); }

// A chart colour's channels.
struct Colour {
    int r = 0, g = 0, b = 0, a = 255;
    static Colour Of(int32_t c)
    {
        // Red sits in the low byte, as in a COLORREF, and the top byte is the alpha: 0x80FF0000
        // gives b 255 and a 128. An alpha of 0 stays 0 in Argb, while Ref drops it.
        const auto u = uint32_t(c);
        return Colour{int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24)};
    }
    // Each channel times f, truncated (and capped at a byte).
    Colour Times(double f) const
    {
        auto ch = [f](int v) { return std::clamp(int(v * f), 0, 255); };
        return Colour{ch(r), ch(g), ch(b), a};
    }
    // Has no cap, so num must not exceed den: a channel above 255 would spill into its neighbour
    // when Argb or Ref shifts it. Capped is for brightening, where 255 * 11 / 10 = 280 becomes
    // 255.
    Colour Ratio(int num, int den) const { return Colour{r * num / den, g * num / den, b * num / den, a}; }
    Colour Capped(int num, int den) const
    {
        return Colour{std::min(255, r * num / den), std::min(255, g * num / den),
                      std::min(255, b * num / den), a};
    }
    Colour Opaque() const { return Colour{r, g, b, 255}; }
    Gdiplus::ARGB Argb() const
    {
        return Gdiplus::ARGB(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    }
    COLORREF Ref() const { return COLORREF(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16); }
};

void Line(CDC* dc, int xa, int ya, int xb, int yb)
{
    dc->MoveTo(xa, ya);
    dc->LineTo(xb, yb);
}

Gdiplus::Rect GdiRect(const RECT& r)
{
    return Gdiplus::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The pen of one slice or bar: anti-aliased, GDI, or none.
class ChartPen {
public:
    ChartPen(CDC* dc, ZuGdi* gdi) : dc_(dc), gdi_(gdi) {}
    ~ChartPen() { Reset(); }
    ChartPen(const ChartPen&) = delete;
    ChartPen& operator=(const ChartPen&) = delete;

    // The outline pen, or for PS_NULL a 1-pixel pen of `edge` when
    // drawing anti-aliased (none with GDI).
    void Make(const LOGPEN& outline, const Colour& edge)
    {
        Reset();
        if (outline.lopnStyle != UINT(PS_NULL)) {
            if (gdi_)
                smooth_ = gdi_->CreatePen(Colour::Of(int32_t(outline.lopnColor)).Opaque().Argb(),
                                          float(outline.lopnWidth.x), int(outline.lopnStyle));
            else
                pen_ = CreatePenIndirect(outline);
        } else if (gdi_) {
            smooth_ = gdi_->CreatePen(edge.Argb(), 1.0f, PS_SOLID);
        }
        if (pen_) dc_->SelectObject(pen_);
        // Without this, Polygon, Pie and Ellipse would outline the shape with whatever pen the
        // context holds. It also covers a failed CreatePenIndirect.
        if (!pen_ && !gdi_) dc_->SelectStockObject(NULL_PEN);
    }
    // A 1-pixel anti-aliased pen of c in place of the present one.
    void Replace(const Colour& c)
    {
        if (!smooth_) return;
        ZuGdi::DeleteObject(smooth_);
        smooth_ = gdi_->CreatePen(c.Argb(), 1.0f, PS_SOLID);
    }
    bool Exists() const { return smooth_ || pen_; }
    Gdiplus::Pen* Smooth() const { return smooth_; }
    void Reset()
    {
        if (smooth_) ZuGdi::DeleteObject(smooth_);
        smooth_ = nullptr;
        if (pen_) {
            // A GDI pen must not be deleted while it is selected, so a stock pen takes its place
            // first.
            dc_->SelectStockObject(BLACK_PEN);
            DeleteObject(pen_);
        }
        pen_ = nullptr;
    }

private:
    CDC* dc_;
    ZuGdi* gdi_;
    Gdiplus::Pen* smooth_ = nullptr;
    HPEN pen_ = nullptr;
};

// A GDI brush selected for a while, deleted afterwards.
class SolidFill {
public:
    SolidFill(CDC* dc, COLORREF c) : dc_(dc), brush_(CreateSolidBrush(c))
    {
        old_ = dc_->SelectObject(brush_);
    }
    ~SolidFill()
    {
        // The former brush goes back before the deletion, since a selected brush must not be
        // deleted. Nested fills have to end in reverse order for this to hold.
        dc_->SelectObject(old_);
        DeleteObject(brush_);
    }
    SolidFill(const SolidFill&) = delete;
    SolidFill& operator=(const SolidFill&) = delete;

private:
    CDC* dc_;
    HBRUSH brush_;
    HBRUSH old_;
};

// Linear gradient with a three-colour preset blend at 0, 0.5 and 1.
Gdiplus::LinearGradientBrush* Blend3(ZuGdi* gdi, const Gdiplus::Rect& r, const Colour& a, const Colour& b,
                                     const Colour& c, const Colour& from, const Colour& to, float angle,
                                     int gamma)
{
    // The end colours create the brush, then the preset blend sets a at the start, b in the middle
    // and c at the end. The caller owns the result and must expect null.
    Gdiplus::LinearGradientBrush* brush =
        gdi->CreateGradientBrush(r.X, r.Y, r.Width, r.Height, from.Argb(), to.Argb(), angle, 0, gamma);
    if (!brush) return nullptr;
    const Gdiplus::ARGB colours[3] = {a.Argb(), b.Argb(), c.Argb()};
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    gdi->SetPresetBlend(brush, colours, positions, 3);
    return brush;
}

// Dark to light over the rectangle at the angle, not angle-scalable, no
// gamma correction.
Gdiplus::LinearGradientBrush* MakeChartGradient(ZuGdi* gdi, const Colour& c, const Gdiplus::Rect& r,
                                                float angle, double lightFactor, double darkFactor)
{
    const Colour dark = c.Times(darkFactor);
    const Colour light = c.Times(lightFactor);
    return gdi->CreateGradientBrush(r.X, r.Y, r.Width, r.Height, dark.Argb(), light.Argb(), angle, 0, 0);
}

Gdiplus::Rect Bounds(const POINT* pts, int n)
{
    int l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (int i = 1; i < n; ++i) {
        l = std::min(l, int(pts[i].x)), r = std::max(r, int(pts[i].x));
        t = std::min(t, int(pts[i].y)), b = std::max(b, int(pts[i].y));
    }
    return Gdiplus::Rect{l, t, r - l, b - t};
}

Gdiplus::Rect Union(const Gdiplus::Rect& a, const Gdiplus::Rect& b)
{
    const int l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
    const int r = std::max(a.X + a.Width, b.X + b.Width), bt = std::max(a.Y + a.Height, b.Y + b.Height);
    return Gdiplus::Rect{l, t, r - l, bt - t};
}

}  // namespace

// ---------------------------------------------------------------- base

ZuBaseChart::ZuBaseChart()
{
    pen_.lopnStyle = PS_NULL;
    pen_.lopnWidth = POINT{0, 0};
    pen_.lopnColor = 0;
}

void ZuBaseChart::SetCount(int n)
{
    // The arrays are resized together because the index checks elsewhere test count_ alone.
    // Entries below the new count keep their contents, and added ones start at 0.
    count_ = std::max(0, n);
    colours_.resize(size_t(count_), 0);
    values_.resize(size_t(count_), 0.0);
    raw_.resize(size_t(count_), 0.0);
}

void ZuBaseChart::SetTransform(int mode, double offset)
{
    // Affects later SetValue calls; values already stored are not converted again. The offset is
    // read by the default mode alone.
    mode_ = mode;
    offset_ = offset;
}

void ZuBaseChart::SetValue(int index, double v)
{
    if (index < 0 || index >= count_) return;
    // The raw value is kept because pie slices share out raw values, while bar lengths and the pie
    // radius come from converted ones. In square-root mode with a scale of 2.5, 16 stays raw 16
    // and becomes the value 10.
    raw_[size_t(index)] = v;
    double t;
    switch (mode_) {
        case kReciprocal:
            t = v == 0 ? 0 : 1 / v;
            break;
        // Negative values give 0, as the logarithms do.
        case kSquareRoot:
            t = v > 0 ? std::sqrt(v) : 0;
            break;
        case kLn:
            t = v > 0 ? std::log(v) : 0;
            break;
        case kLog10:
            t = v > 0 ? std::log10(v) : 0;
            break;
        default:
            t = v + offset_;
            break;
    }
    // A scale of 0 or less leaves the value as it is; GetRadius reads a negative scale as a fixed
    // pie radius.
    if (scale_ > 0) t *= scale_;
    values_[size_t(index)] = t;
}

void ZuBaseChart::SetColor(int index, int32_t colour)
{
    // Unlike SetValue, which ignores a bad index, an index outside the range such as -1 colours
    // the whole chart.
    if (index < 0 || index >= count_)
        std::fill(colours_.begin(), colours_.end(), colour);
    else
        colours_[size_t(index)] = colour;
}

double ZuBaseChart::GetValueTotal() const
{
    double sum = 0;
    for (double v : values_) sum += v;
    return sum;
}

double ZuBaseChart::GetRawValue(int index) const
{
    return index >= 0 && index < count_ ? raw_[size_t(index)] : 0;
}

int ZuBaseChart::GetSize(int* width, int* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}

int ZuBaseChart::Draw(CDC*, ZuGdi*, int, int, int) { return 0; }

void ZuBaseChart::Place(int width, int height, int x, int y, int anchor, int& left, int& top)
{
    // The centre flag wins over right or bottom. For a width of 100 and x = 200, left becomes 150
    // centred, 100 right-aligned and 200 otherwise.
    left = (anchor & kCentreX) ? x - width / 2 : (anchor & kRight) ? x - width : x;
    top = (anchor & kCentreY) ? y - height / 2 : (anchor & kBottom) ? y - height : y;
}

// ---------------------------------------------------------------- pie

void ZuPieChart::SetSolid(double depth, double tilt, double sideShade)
{
    depth_ = float(depth);
    // Taken modulo 90 degrees, since at 90 the cosine in CalcSize would squash the face to
    // nothing.
    tilt_ = float(ZuGeom::FMod(tilt, 90.0));
    sideShade_ = float(sideShade);
}

double ZuPieChart::GetRawTotal() const
{
    double sum = 0;
    for (double v : raw_) sum += v;
    return sum;
}

double ZuPieChart::GetRadius() const
{
    // A fixed size or a negative scale makes the radius independent of the data. Otherwise it is
    // the sum of the converted values, so stored values of 10 and 20 give a radius of 30.
    if (fixedSize_ || scale_ < 0) return std::fabs(scale_);
    return GetValueTotal();
}

ZuPieChart::Sizes ZuPieChart::CalcSize() const
{
    Sizes s;
    // With radius 50, tilt 60, depth 20 and pen width 1, the face is 100 by 50, the wall adds 20 *
    // sin 60 = 17.3, and the outer size is 102 by 69.
    const double d = 2 * GetRadius();
    const double tilt = tilt_ * kPi / 180;
    if (tilt_ == 0) {
        s.innerW = s.innerH = int(d);
    } else {
        s.innerW = int(d);
        s.innerH = int(d * std::cos(tilt));
        s.extra = depth_ * std::sin(tilt);
    }
    const int pen = int(pen_.lopnWidth.x);
    s.outerW = s.innerW + 2 * pen;
    s.outerH = int(s.innerH + s.extra) + 2 * pen;
    return s;
}

int ZuPieChart::GetSize(int* width, int* height)
{
    const Sizes s = CalcSize();
    if (width) *width = s.outerW;
    if (height) *height = s.outerH;
    return 1;
}

namespace {

struct PieIndex {
    int index;
    double key;
};

// One piece of a slice's side wall: from A at angle a0 over the sweep to B.
struct WallPiece {
    // The points lie on the rim of the top face. Angles are in degrees clockwise from 3 o'clock,
    // as GDI+ counts them, so 0 to 180 is the near half.
    POINT a, b;
    double a0, sweep;
};

POINT Down(POINT p, int t) { return POINT{p.x, p.y + t}; }

void DrawPieWall(ZuGdi* gdi, const WallPiece& w, const RECT& top, const RECT& bottom, int t,
                 const Colour& side, Gdiplus::Pen* pen)
{
    // The outline runs down from a, along the bottom rim to b, up again and back along the top
    // rim. The last arc needs the negative sweep: a positive one would go on past b instead of
    // returning to a.
    Gdiplus::GraphicsPath* path = gdi->CreatePath(Gdiplus::FillModeWinding);
    if (!path) return;
    const POINT down[2] = {w.a, Down(w.a, t)};
    gdi->AddPathLines(path, down, 2);
    gdi->AddPathArc(path, GdiRect(bottom), float(w.a0), float(w.sweep));
    const POINT up[2] = {Down(w.b, t), w.b};
    gdi->AddPathLines(path, up, 2);
    gdi->AddPathArc(path, GdiRect(top), float(w.a0 + w.sweep), float(-w.sweep));
    gdi->ClosePathFigure(path);
    // The gradient spans the whole pie and not this piece, so neighbouring walls share one light:
    // darkest at the left and right ends, where a channel of 200 falls to 120, and full side
    // colour in the middle.
    const Colour dark = side.Ratio(3, 5);
    const Gdiplus::Rect area{int(top.left), int(top.top), int(top.right - top.left),
                             int(bottom.bottom - top.top)};
    Gdiplus::LinearGradientBrush* brush = Blend3(gdi, area, dark, side, dark, dark, dark, 0.0f, 1);
    if (brush) gdi->FillPath(brush, path);
    if (pen) gdi->DrawPath(pen, path);
    ZuGdi::DeleteBrush(brush);
    ZuGdi::DeletePath(path);
}

// The box a GDI ellipse or pie of r covers: paths keep the right and
// bottom edges that those shapes leave out, so walls traced on r itself
// would leave a seam of one pixel under the face.
RECT Drawn(const RECT& r) { return RECT{r.left, r.top, r.right - 1, r.bottom - 1}; }

void DrawPieWallGdi(CDC* dc, const WallPiece& w, const RECT& topBox, const RECT& bottomBox, int t,
                    const Colour& side, bool pen)
{
    const RECT top = Drawn(topBox), bottom = Drawn(bottomBox);
    dc->BeginPath();
    dc->MoveTo(w.a.x, w.a.y);
    dc->LineTo(w.a.x, w.a.y + t);
    // ArcTo takes points instead of angles and follows the direction set in the context, hence
    // clockwise along the bottom rim and counterclockwise on the way back.
    dc->SetArcDirection(AD_CLOCKWISE);
    dc->ArcTo(bottom.left, bottom.top, bottom.right, bottom.bottom, w.a.x, w.a.y + t, w.b.x, w.b.y + t);
    dc->SetArcDirection(AD_COUNTERCLOCKWISE);
    // ArcTo first draws a line from the current position to the start of its arc, which supplies
    // the upright edge at b.
    dc->ArcTo(top.left, top.top, top.right, top.bottom, w.b.x, w.b.y, w.a.x, w.a.y);
    dc->LineTo(w.a.x, w.a.y);
    dc->EndPath();
    SolidFill fill(dc, side.Ref());
    if (pen)
        dc->StrokeAndFillPath();
    else
        dc->FillPath();
}

}  // namespace

int ZuPieChart::Draw(CDC* dc, ZuGdi* gdi, int x, int y, int anchor)
{
    if (!dc || count_ <= 0) return 0;
    // The slices divide by the raw total: without a positive one there is
    // no pie to draw.
    const double total = GetRawTotal();
    if (!(total > 0) || !std::isfinite(total)) return 0;
    const Sizes s = CalcSize();
    if (s.innerW <= 0 || s.innerH <= 0) return 0;
    int left = 0, topY = 0;
    Place(s.outerW, s.outerH, x, y, anchor, left, topY);
    // Centre of the inclusive pixel span: left 10 and width 100 cover 10 to 109, which gives 59.
    const int cx = (left + (left + s.outerW - 1)) / 2;
    const RECT top{cx - s.innerW / 2, topY, cx + s.innerW / 2, topY + s.innerH - 1};
    const double tiltRad = tilt_ * kPi / 180;
    const int t = Round(depth_ * std::sin(tiltRad));
    const RECT bottom{top.left, top.top + t, top.right, top.bottom + t};

    // Boundary points and their screen angles on the squashed ellipse.
    const int n = count_;
    std::vector<POINT> pt(size_t(n) + 1);
    std::vector<double> ang(size_t(n) + 1);
    double theta = startAngle_ * kPi / 180;
    for (int i = 0; i < n; ++i) {
        // theta runs clockwise from 12 o'clock, hence the sine for x. On a tilted pie the angle on
        // screen differs from it: in a face of 100 by 50, a theta of 45 shows as about 63 degrees,
        // and the arcs need the latter.
        const double dx = s.innerW * std::sin(theta), dy = s.innerH * std::cos(theta);
        pt[size_t(i)] = POINT{Round(cx + dx / 2), Round(topY + s.innerH / 2 - dy / 2)};
        double a = std::atan2(dx, dy) * 180 / kPi;
        // Keeps the angles from falling as the boundaries go round, so that the difference of two
        // neighbours is a sweep. Three equal slices of a flat pie started at 270 get 270, 390 and
        // 510, and the closing boundary becomes 630.
        if (a < 0) a += 360;
        if (i > 0 && a < ang[size_t(i) - 1]) a += 360;
        ang[size_t(i)] = a;
        theta += raw_[size_t(i)] / total * 2 * kPi;
    }
    pt[size_t(n)] = pt[0];
    ang[size_t(n)] = ang[0] < ang[size_t(n) - 1] ? ang[0] + 360 : ang[0];

    // Far slices first: the one over 12 o'clock, then by the middle angle.
    std::vector<PieIndex> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The sine equals minus the cosine of the slice's middle angle, so the key grows from -1
        // at the back to 1 at the front. A slice from 90 to 270 has the middle 180 and the key 1,
        // and is painted over its neighbours.
        const double a0 = ang[size_t(i)], a1 = ang[size_t(i) + 1];
        const double key = (a0 <= 360 && 360 <= a1) ? -1 : std::sin((a0 + a1 - 180) / 360 * kPi);
        order[size_t(i)] = PieIndex{i, key};
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const PieIndex& a, const PieIndex& b) { return a.key < b.key; });

    const int saved = dc->SaveDC();
    ChartPen pen(dc, gdi);
    // The outermost points of the rim, where a wall passes between the near and the far half and
    // is split.
    const POINT L{top.left, topY + s.innerH / 2}, R{top.right, topY + s.innerH / 2};
    for (const PieIndex& o : order) {
        const int i = o.index;
        if (!(raw_[size_t(i)] > 0)) continue;
        // Moves the zero of the angles from 12 o'clock to 3 o'clock, where GDI+ and the wall
        // pieces expect it.
        double st = ang[size_t(i)] - 90, en = ang[size_t(i) + 1] - 90;
        double w = ang[size_t(i) + 1] - ang[size_t(i)];
        if (w <= 0) w += 360;
        if (st < 0) st += 360, en += 360;
        // Through this widening a slice that starts exactly at 180 counts as crossing it; the
        // extra piece has a sweep of 0.00001 and is dropped by the 0.0001 limit further down.
        st -= 0.00001;
        en += 0.00001;
        const Colour c = Colour::Of(colours_[size_t(i)]);
        pen.Make(pen_, c.Times(t < 1 ? 1.0 : sideShade_ * 9 / 10).Opaque());
        const POINT A = pt[size_t(i)], B = pt[size_t(i) + 1];

        if (t > 0) {
            const Colour side = c.Times(sideShade_);
            WallPiece pieces[3];
            int count = 0;
            // Start in the near half: cut at L and, if the slice reaches past 360, at R too. A
            // slice from 120 to 240 becomes A to L and L to B, 60 degrees each.
            if (st < 180 && st + w > 180) {
                if (st + w <= 360) {
                    pieces[count++] = WallPiece{A, L, st, 180 - st};
                    pieces[count++] = WallPiece{L, B, 180, en - 180};
                } else {
                    pieces[count++] = WallPiece{A, L, st, 180 - st};
                    pieces[count++] = WallPiece{L, R, 180, 180};
                    pieces[count++] = WallPiece{R, B, 360, en - 360};
                }
            } else if (st < 360 && st + w > 360) {
                // Start in the far half: R is met first, at 360, and L at 540. A slice from 300 to
                // 420 becomes A to R and R to B.
                if (st + w <= 540) {
                    pieces[count++] = WallPiece{A, R, st, 360 - st};
                    pieces[count++] = WallPiece{R, B, 360, en - 360};
                } else {
                    pieces[count++] = WallPiece{A, R, st, 360 - st};
                    pieces[count++] = WallPiece{R, L, 360, 180};
                    pieces[count++] = WallPiece{L, B, 540, en - 540};
                }
            } else {
                pieces[count++] = WallPiece{A, B, st, en - st};
            }
            for (int k = 0; k < count; ++k) {
                // A piece of no sweep would be a whole ellipse to ArcTo.
                if (!(pieces[k].sweep > 0.0001)) continue;
                if (gdi)
                    DrawPieWall(gdi, pieces[k], top, bottom, t, side, pen.Smooth());
                else
                    DrawPieWallGdi(dc, pieces[k], top, bottom, t, side, pen.Exists());
            }
        }

        if (gdi) {
            const Colour dark = c.Ratio(9, 10), light = c.Capped(11, 10);
            Gdiplus::LinearGradientBrush* brush =
                Blend3(gdi, GdiRect(top), dark, c, light, dark, c, 90.0f, 0);
            if (brush) gdi->FillPieWith(brush, GdiRect(top), float(st), float(w));
            ZuGdi::DeleteBrush(brush);
            if (pen.Exists()) {
                // The top face is edged in its own colour.
                pen.Replace(c);
                gdi->DrawPieWith(pen.Smooth(), GdiRect(top), float(st), float(w));
            }
        } else {
            SolidFill fill(dc, c.Ref());
            // A context starts out with counterclockwise arcs, which would make Pie fill the rest
            // of the ellipse instead of the slice.
            dc->SetArcDirection(AD_CLOCKWISE);
            dc->Pie(top.left, top.top, top.right, top.bottom, A.x, A.y, B.x, B.y);
        }
    }
    // Must precede RestoreDC: Reset selects a stock pen, which would replace the caller's restored
    // pen if it ran in the destructor.
    pen.Reset();
    dc->RestoreDC(saved);
    return 1;
}

// ---------------------------------------------------------------- bars

double ZuBarChart::GetValue(int index) const
{
    return index >= 0 && index < count_ ? values_[size_t(index)] : 0;
}

void ZuBarChart::CalcSize(int& width, int& height, int& negative) const
{
    // Three separate upright boxes of width 10, gap 5 and depth 4 with values 50, -10 and 20 need
    // 3 * 10 + 2 * 5 + 4 = 44 across and 4 + 50 + 10 = 64 along, of which negative = 10 lies below
    // the base line. A cylinder's depth adds to the length alone.
    int w = Round(barWidth_);
    const int D = Round(depth_), g = Round(gap_), n = count_;
    int across = n > 0 ? w * n + g * (n - 1) : 0;
    if (!cylinder_) w += D, across += D;
    // Both extremes start at 0, so the base line stays inside the range even if the values share
    // one sign.
    int sum = 0, most = 0, least = 0;
    for (double value : values_) {
        const int v = Round(value);
        if (v >= 1) sum += v;
        most = std::max(most, v);
        least = std::min(least, v);
    }
    if (!includeNegative_) least = 0;
    negative = -least;
    int along;
    if (stacked_) {
        along = D + sum;
        across = w;
    } else {
        along = D + most - least;
    }
    width = horizontal_ ? along : across;
    height = horizontal_ ? across : along;
}

int ZuBarChart::GetSize(int* width, int* height)
{
    int w = 0, h = 0, negative = 0;
    CalcSize(w, h, negative);
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

namespace {

struct BarLook {
    // outline refers to the chart's own pen record, so a BarLook must not outlive the Draw call
    // that builds it.
    CDC* dc;
    ZuGdi* gdi;
    const LOGPEN& outline;
    double shade;
};

void FillFace(const BarLook& look, const POINT* pts, Gdiplus::Brush* brush, const ChartPen& pen)
{
    // Expects five points with the first repeated at the end, which is what closes the outline
    // drawn as lines. The GDI branch ignores brush and pen and uses what the context has selected,
    // so the caller needs a SolidFill in place.
    if (look.gdi) {
        if (brush) look.gdi->FillPolygonWith(brush, pts, 5);
        if (pen.Exists()) look.gdi->DrawLinesWith(pen.Smooth(), pts, 5);
    } else {
        look.dc->Polygon(pts, 5);
    }
}

// The front face and, with depth, the top and side faces of a box.
void DrawBoxFaces(const BarLook& look, const POINT* front, const POINT* topFace, const POINT* sideFace,
                  const Colour& c)
{
    // A null topFace means a flat box; otherwise sideFace must be given as well.
    const bool faces = topFace != nullptr;
    ChartPen pen(look.dc, look.gdi);
    pen.Make(look.outline, c.Times(faces ? look.shade : 1.0));
    if (faces) {
        const Colour shaded = c.Times(look.shade);
        if (look.gdi) {
            // One gradient over the union of both faces lets the shading run on from the top to
            // the side.
            Gdiplus::LinearGradientBrush* brush = MakeChartGradient(
                look.gdi, shaded, Union(Bounds(topFace, 5), Bounds(sideFace, 5)), 135.0f, 1.3, 0.8);
            FillFace(look, topFace, brush, pen);
            FillFace(look, sideFace, brush, pen);
            ZuGdi::DeleteBrush(brush);
        } else {
            SolidFill fill(look.dc, shaded.Ref());
            FillFace(look, topFace, nullptr, pen);
            FillFace(look, sideFace, nullptr, pen);
        }
    }
    if (look.gdi) {
        Gdiplus::LinearGradientBrush* brush =
            MakeChartGradient(look.gdi, c, Bounds(front, 5), 135.0f, 1.2, 0.9);
        FillFace(look, front, brush, pen);
        ZuGdi::DeleteBrush(brush);
    } else {
        SolidFill fill(look.dc, c.Ref());
        FillFace(look, front, nullptr, pen);
    }
}

void DrawVertBox(const BarLook& look, int x, int y, int W, int h, int D, const Colour& c)
{
    // (x, y) is the lower left corner of the front on the base line, and a negative h makes the
    // box hang below it. With y = 100, h = 30 and D = 4 the front spans 70 to 100 and the top face
    // rises to 66.
    const POINT front[5] = {{x, y}, {x, y - h}, {x + W, y - h}, {x + W, y}, {x, y}};
    if (D < 1) return DrawBoxFaces(look, front, nullptr, nullptr, c);
    // A hanging bar has its upper edge on the base line, so the top face belongs there and not at
    // y - h.
    const int yt = h < 1 ? y : y - h;
    const POINT topFace[5] = {{x, yt}, {x + D, yt - D}, {x + W + D, yt - D}, {x + W, yt}, {x, yt}};
    const POINT sideFace[5] = {
        {x + W, y}, {x + W, y - h}, {x + W + D, y - h - D}, {x + W + D, y - D}, {x + W, y}};
    DrawBoxFaces(look, front, topFace, sideFace, c);
}

void DrawHorzBox(const BarLook& look, int x, int y, int W, int h, int D, const Colour& c)
{
    const int xe = x + h;
    // y comes in as the upper edge of the whole box, so the front moves down to leave room for the
    // top face.
    if (D >= 1) y += D;
    const POINT front[5] = {{x, y}, {xe, y}, {xe, y + W}, {x, y + W}, {x, y}};
    if (D < 1) return DrawBoxFaces(look, front, nullptr, nullptr, c);
    const POINT topFace[5] = {{x, y}, {x + D, y - D}, {xe + D, y - D}, {xe, y}, {x, y}};
    // A bar running left ends on the right at the base line, which is where its side face shows.
    const int xs = h < 1 ? x : xe;
    const POINT sideFace[5] = {{xs, y}, {xs + D, y - D}, {xs + D, y - D + W}, {xs, y + W}, {xs, y}};
    DrawBoxFaces(look, front, topFace, sideFace, c);
}

// The wall between two ellipses (the far one is the cap), then the cap.
void DrawCylinderFaces(const BarLook& look, const RECT& cap, const RECT& base, bool lying, const Colour& c)
{
    ChartPen pen(look.dc, look.gdi);
    pen.Make(look.outline, c.Times(look.shade));
    const Colour shaded = c.Times(look.shade);
    if (look.gdi) {
        ZuGdi* gdi = look.gdi;
        Gdiplus::GraphicsPath* path = gdi->CreatePath(Gdiplus::FillModeWinding);
        if (path) {
            // The two half ellipses run in opposite directions, and the joining lines between them
            // form the sides. Lying, the wall lies between the left halves of cap and base;
            // upright, between their lower halves.
            if (lying) {
                gdi->AddPathArc(path, GdiRect(cap), 90.0f, 180.0f);
                gdi->AddPathArc(path, GdiRect(base), 270.0f, -180.0f);
            } else {
                gdi->AddPathArc(path, GdiRect(cap), 0.0f, 180.0f);
                gdi->AddPathArc(path, GdiRect(base), 180.0f, -180.0f);
            }
            gdi->ClosePathFigure(path);
            const Gdiplus::Rect area{int(base.left), int(cap.top), int(base.right - base.left),
                                     int(base.bottom - cap.top)};
            Gdiplus::LinearGradientBrush* brush =
                Blend3(gdi, area, shaded, c, shaded, shaded, shaded, lying ? 90.0f : 0.0f, 1);
            if (brush) gdi->FillPath(brush, path);
            if (pen.Exists()) gdi->DrawPath(pen.Smooth(), path);
            ZuGdi::DeleteBrush(brush);
            ZuGdi::DeletePath(path);
        }
        Gdiplus::LinearGradientBrush* capBrush = MakeChartGradient(gdi, c, GdiRect(cap), 135.0f, 1.2, 0.9);
        if (capBrush) gdi->FillEllipseWith(capBrush, GdiRect(cap));
        if (pen.Exists()) gdi->DrawEllipseWith(pen.Smooth(), GdiRect(cap));
        ZuGdi::DeleteBrush(capBrush);
        return;
    }
    // The wall as the rectangle between the two diameters and the whole
    // base, filled without a pen: traced as one path, the arc under the cap
    // would make a figure of its own that the fill rule cancels out.
    CDC* dc = look.dc;
    // Middles of both ellipses, between which the straight part of the wall runs.
    const int cy = (cap.top + cap.bottom) / 2, by = (base.top + base.bottom) / 2;
    const int cx = (cap.left + cap.right) / 2, bx = (base.left + base.right) / 2;
    {
        SolidFill fill(dc, shaded.Ref());
        // With a pen selected, the rectangle and the ellipse would be stroked along their seam
        // inside the wall. The pen is put back afterwards for the outline.
        const HGDIOBJ before = dc->SelectStockObject(NULL_PEN);
        // A lying cap can stand left or right of its base, so the two middles are put in order.
        if (lying)
            dc->Rectangle(std::min(bx, cx), cap.top, std::max(bx, cx) + 1, cap.bottom);
        else
            dc->Rectangle(cap.left, cy, cap.right, by + 1);
        dc->Ellipse(base.left, base.top, base.right, base.bottom);
        dc->SelectObject(before);
    }
    if (pen.Exists()) {
        // Just the visible silhouette is stroked: two straight sides and the half of the base
        // turned away from the cap. Clockwise from the bottom point gives the left half, and from
        // the right point the lower half.
        dc->SetArcDirection(AD_CLOCKWISE);
        if (lying) {
            Line(dc, bx, cap.top, cx, cap.top);
            Line(dc, bx, cap.bottom - 1, cx, cap.bottom - 1);
            dc->Arc(base.left, base.top, base.right, base.bottom, bx, base.bottom, bx, base.top);
        } else {
            Line(dc, cap.left, cy, base.left, by);
            Line(dc, cap.right - 1, cy, base.right - 1, by);
            dc->Arc(base.left, base.top, base.right, base.bottom, base.right, by, base.left, by);
        }
    }
    SolidFill fill(dc, c.Ref());
    dc->Ellipse(cap.left, cap.top, cap.right, cap.bottom);
}

void DrawVertCylinder(const BarLook& look, int x, int y, int W, int h, int D, const Colour& c)
{
    // y is the lowest point of the base. With y = 100, D = 10 and h = 30 the base spans 90 to 100
    // and the cap 60 to 70, 40 in total as CalcSize counts. Without a positive h the cap lies on
    // the base.
    const int k = D / 2;
    const RECT base{x, y - 2 * k, x + W, y};
    const int yc = y - k - (h > 0 ? h : 0);
    const RECT cap{x, yc - k, x + W, yc + k};
    DrawCylinderFaces(look, cap, base, false, c);
}

void DrawHorzCylinder(const BarLook& look, int x, int y, int W, int h, int D, const Colour& c)
{
    const int sl = h > 0 ? x : x - h, el = h > 0 ? x + h : x;
    const RECT base{sl, y, sl + D, y + W};
    const RECT cap{el, y, el + D, y + W};
    DrawCylinderFaces(look, cap, base, true, c);
}

}  // namespace

int ZuBarChart::Draw(CDC* dc, ZuGdi* gdi, int x, int y, int anchor)
{
    if (!dc || count_ <= 0) return 0;
    int width = 0, height = 0, negative = 0;
    CalcSize(width, height, negative);
    int left = 0, top = 0;
    Place(width, height, x, y, anchor, left, top);
    const int W = Round(barWidth_), D = Round(depth_), g = Round(gap_);
    const int saved = dc->SaveDC();
    const BarLook look{dc, gdi, pen_, sideShade_};
    // The meaning of by differs between the shapes: the upright ones take it as the bottom of the
    // bar, the lying ones as the top.
    auto bar = [&](int bx, int by, int i) {
        const int h = Round(values_[size_t(i)]);
        const Colour c = Colour::Of(colours_[size_t(i)]);
        if (cylinder_)
            (horizontal_ ? DrawHorzCylinder : DrawVertCylinder)(look, bx, by, W, h, D, c);
        else
            (horizontal_ ? DrawHorzBox : DrawVertBox)(look, bx, by, W, h, D, c);
    };
    if (!stacked_) {
        if (horizontal_) {
            // The step leaves out the depth, so where the gap is smaller than the depth, a box
            // covers part of the one before it.
            for (int i = 0, by = top; i < count_; ++i, by += W + g) bar(left + negative, by, i);
        } else {
            // The base line sits above the room for negative bars: with top 0, height 64 and
            // negative 10 it is at 54, and a box of 50 with depth 4 just reaches 0.
            for (int i = 0, bx = left; i < count_; ++i, bx += W + g) bar(bx, top + height - negative, i);
        }
    } else if (horizontal_) {
        int bx = left;
        for (int i = 0; i < count_; ++i) {
            // A stack shows positive values alone. Each further segment starts where the front of
            // the last one ended and paints over its end face, so the order of the values is also
            // the painting order.
            if (!(values_[size_t(i)] > 0)) continue;
            bar(bx, top, i);
            bx = int(bx + values_[size_t(i)]);
        }
    } else {
        int by = top + height - negative;
        for (int i = 0; i < count_; ++i) {
            if (!(values_[size_t(i)] > 0)) continue;
            bar(left, by, i);
            by = int(by - values_[size_t(i)]);
        }
    }
    dc->RestoreDC(saved);
    return 1;
}
