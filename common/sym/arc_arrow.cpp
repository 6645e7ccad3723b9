#include "common/sym/arc_arrow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/geo/arc_points.h"
#include "engine/geo/spline_smooth.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"
#include "util/core/zu_types.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Coordinates beyond this cannot reach a device (and would overflow the
// integer conversions); such a glyph is not drawn.
constexpr double kCoordLimit = 1.0e8;

// Head half-angles: the wide head takes its sine and cosine as the
// two-decimal figures the glyphs have always been drawn with.
constexpr double kWideCos = 0.9396;
constexpr double kWideSin = 0.342;
constexpr double kNarrowCos = 0.9863939238321437;  // atan(1/6)
constexpr double kNarrowSin = 0.1643989873053573;

enum class Fill {
    Colour,  // solid in the arrow colour, no outline
    White,   // solid white under the outline pen
    None,    // outline only
};

POINT Rounded(double x, double y) { return POINT{RoundToInt(x), RoundToInt(y)}; }
POINT Truncated(double x, double y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; }

// Appends p unless it repeats the last point.
void AppendDistinct(std::vector<POINT>& pts, POINT p)
{
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
}

// The primitives of a glyph, drawn by one of the two back ends.
class GlyphSurface {
public:
    virtual ~GlyphSurface() = default;
    // Open polylines with the outline pen; counts give the points of each part.
    virtual void Lines(const std::vector<POINT>& pts, const std::vector<int>& counts) = 0;
    virtual void Polygon(const std::vector<POINT>& pts, Fill fill) = 0;
    // The circle of centre (cx, cy) and radius r.
    virtual void Circle(int cx, int cy, int r, Fill fill) = 0;
    // The dot: a filled disc of radius r at (tx, ty), opaque.
    virtual void Dot(double tx, double ty, double r) = 0;
};

// GDI: each primitive selects its own pen and brush and puts back what was
// selected before.
class GdiSurface final : public GlyphSurface {
public:
    GdiSurface(CDC* dc, COLORREF colour, int width) : dc_(dc), colour_(colour), width_(width) {}

    void Lines(const std::vector<POINT>& pts, const std::vector<int>& counts) override
    {
        std::vector<DWORD> parts(counts.begin(), counts.end());
        Selection s(dc_, Pen(), GetStockObject(NULL_BRUSH));
        dc_->PolyPolyline(pts.data(), parts.data(), int(parts.size()));
    }
    void Polygon(const std::vector<POINT>& pts, Fill fill) override
    {
        Selection s = Select(fill);
        dc_->Polygon(pts.data(), int(pts.size()));
    }
    void Circle(int cx, int cy, int r, Fill fill) override
    {
        Selection s = Select(fill);
        dc_->Ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
    }
    void Dot(double tx, double ty, double r) override
    {
        Selection s = Select(Fill::Colour);
        dc_->Ellipse(RoundToInt(tx - r), RoundToInt(ty - r), RoundToInt(tx + r + 1), RoundToInt(ty + r + 1));
    }

private:
    // Selects a pen and a brush (deleting the ones made here afterwards)
    // and reselects the previous ones when it goes.
    class Selection {
    public:
        Selection(CDC* dc, HGDIOBJ pen, HGDIOBJ brush) : dc_(dc), pen_(pen), brush_(brush)
        {
            oldPen_ = dc_->SelectObject(pen_);
            oldBrush_ = dc_->SelectObject(brush_);
        }
        Selection(Selection&& o) noexcept
            : dc_(o.dc_), pen_(o.pen_), brush_(o.brush_), oldPen_(o.oldPen_), oldBrush_(o.oldBrush_)
        {
            o.dc_ = nullptr;
        }
        Selection(const Selection&) = delete;
        Selection& operator=(const Selection&) = delete;
        Selection& operator=(Selection&&) = delete;
        ~Selection()
        {
            if (!dc_) return;
            dc_->SelectObject(oldPen_);
            dc_->SelectObject(oldBrush_);
            DeleteObject(pen_);  // stock objects are never freed
            DeleteObject(brush_);
        }

    private:
        CDC* dc_;
        HGDIOBJ pen_;
        HGDIOBJ brush_;
        HGDIOBJ oldPen_ = nullptr;
        HGDIOBJ oldBrush_ = nullptr;
    };

    HGDIOBJ Pen() const { return CreatePen(PS_SOLID, width_, colour_); }
    Selection Select(Fill fill) const
    {
        switch (fill) {
            case Fill::Colour:
                return Selection(dc_, GetStockObject(NULL_PEN), CreateSolidBrush(colour_));
            case Fill::White:
                return Selection(dc_, Pen(), CreateSolidBrush(RGB(255, 255, 255)));
            case Fill::None:
                break;
        }
        return Selection(dc_, Pen(), GetStockObject(NULL_BRUSH));
    }

    CDC* dc_;
    COLORREF colour_;
    int width_;
};

// GDI+ through the painter's drawing object: pens and brushes in the arrow
// colour with its alpha, made and deleted per primitive.
class SmoothSurface final : public GlyphSurface {
public:
    SmoothSurface(ZuGdi* gdi, COLORREF colour, int alpha, int width)
        : gdi_(gdi), colour_(colour), alpha_(alpha), width_(width)
    {
    }

    void Lines(const std::vector<POINT>& pts, const std::vector<int>& counts) override
    {
        Gdiplus::Pen* pen = MakePen();
        Gdiplus::Pen* old = gdi_->SetPen(pen);
        gdi_->DrawPolyLines(pts.data(), counts.data(), int(counts.size()));
        gdi_->SetPen(old);
        ZuGdi::DeleteObject(pen);
    }
    void Polygon(const std::vector<POINT>& pts, Fill fill) override
    {
        if (fill != Fill::None)
            Fill_(fill,
                  [&](const Gdiplus::Brush* b) { gdi_->FillPolygonWith(b, pts.data(), int(pts.size())); });
        if (fill == Fill::Colour) return;
        std::vector<POINT> ring = pts;
        if (!ring.empty() && !(ring.front() == ring.back())) ring.push_back(ring.front());
        Gdiplus::Pen* pen = MakePen();
        gdi_->DrawLinesWith(pen, ring.data(), int(ring.size()));
        ZuGdi::DeleteObject(pen);
    }
    void Circle(int cx, int cy, int r, Fill fill) override
    {
        const Gdiplus::Rect box{cx - r, cy - r, 2 * r, 2 * r};
        if (fill != Fill::None) Fill_(fill, [&](const Gdiplus::Brush* b) { gdi_->FillEllipseWith(b, box); });
        if (fill == Fill::Colour) return;
        Gdiplus::Pen* pen = MakePen();
        gdi_->DrawEllipseWith(pen, box);
        ZuGdi::DeleteObject(pen);
    }
    void Dot(double tx, double ty, double r) override
    {
        // The dot stays opaque whatever the arrow's alpha.
        Gdiplus::Brush* brush = gdi_->CreateSolidBrush(ColorWithAlpha(colour_, 255));
        const int d = RoundToInt(2 * r);
        gdi_->FillEllipseWith(brush, Gdiplus::Rect{RoundToInt(tx - r), RoundToInt(ty - r), d, d});
        ZuGdi::DeleteBrush(brush);
    }

private:
    Gdiplus::Pen* MakePen() const
    {
        return gdi_->CreatePen(ColorWithAlpha(colour_, BYTE(alpha_)), float(width_), 0);
    }
    template <typename F>
    void Fill_(Fill fill, F&& draw)
    {
        const COLORREF c = fill == Fill::White ? RGB(255, 255, 255) : colour_;
        Gdiplus::Brush* brush = gdi_->CreateSolidBrush(ColorWithAlpha(c, BYTE(alpha_)));
        draw(brush);
        ZuGdi::DeleteBrush(brush);
    }

    ZuGdi* gdi_;
    COLORREF colour_;
    int alpha_;
    int width_;
};

// The tip and the barbs of a head.
struct Head {
    POINT pa;
    POINT pb;
    double hx = 0;  // half of HB - HA, across the line
    double hy = 0;
    double h = 0;  // its length
};

// The geometry of one glyph: the (moved) segment and its derived vectors.
class Glyph {
public:
    Glyph(double size, double x1, double y1, double x2, double y2, int width)
        : s_(size), tx_(x2), ty_(y2), dx_(x2 - x1), dy_(y2 - y1), width_(width)
    {
        idx_ = std::trunc(dx_);
        idy_ = std::trunc(dy_);
        len_ = std::hypot(dx_, dy_);
        if (len_ > 0) ux_ = dx_ / len_, uy_ = dy_ / len_;
        tip_ = Truncated(tx_, ty_);
        wide_ = MakeHead(kWideCos, kWideSin);
        narrow_ = MakeHead(kNarrowCos, kNarrowSin);
    }

    void DrawKind(int kind, GlyphSurface& out) const
    {
        switch (kind) {
            case 1:
            case 2:
            case 3:
            case 4:
                DrawHead(kind, out);
                return;
            case 5:
                DrawBar(out);
                return;
            case 6:
                out.Dot(tx_, ty_, 0.6 * wide_.h);
                return;
            case 7:
                DrawHalfDisc(out);
                return;
            case 31:
                DrawArc(out, -0.5 * s_, 1.5 * kPi);
                return;
            case 32:
                DrawArc(out, 0.5 * s_, 0.5 * kPi);
                return;
            case 33:
                out.Polygon(Triangle(narrow_), Fill::White);
                return;
            case 34:
                DrawSquare(out, Fill::White);
                return;
            case 35:
                out.Circle(tip_.x, tip_.y, RoundToInt(s_ / 2), Fill::White);
                return;
            case 36:
                out.Circle(tip_.x, tip_.y, RoundToInt(s_ / 2), Fill::None);
                return;
            case 37:
                DrawSquare(out, Fill::Colour);
                return;
            case 38:
                out.Polygon(Triangle(narrow_), Fill::Colour);
                return;
            case 39:
                out.Circle(tip_.x, tip_.y, RoundToInt(s_ / 2), Fill::Colour);
                return;
            case 40:
                DrawSCurve(out);
                return;
            case 41:
                out.Lines({tip_, narrow_.pa, tip_, narrow_.pb}, {2, 2});
                return;
            case 42:
                DrawSlash(out);
                return;
            case 43:
                out.Polygon(Triangle(narrow_), Fill::None);
                return;
            default:
                break;
        }
        if (kind >= 11 && kind <= 14) {
            DrawHead(kind - 10, out);
            DrawBar(out);
        } else if (kind >= 21 && kind <= 24) {
            DrawHead(kind - 20, out);
            out.Dot(tx_, ty_, 0.6 * wide_.h);
        } else if (kind >= 25 && kind <= 28) {
            DrawHead(kind - 24, out);
            DrawHalfDisc(out);
        }
    }

private:
    // HA and HB: D turned by +a and -a, scaled to the size over the
    // truncated direction (the +1 keeps a zero-length segment finite).
    Head MakeHead(double c, double sn) const
    {
        const double scale = s_ / std::sqrt(idx_ * idx_ + idy_ * idy_ + 1);
        const double hax = (idx_ * c - idy_ * sn) * scale, hay = (idx_ * sn + idy_ * c) * scale;
        const double hbx = (idx_ * c + idy_ * sn) * scale, hby = (-idx_ * sn + idy_ * c) * scale;
        Head h;
        h.pa = Rounded(tx_ - hax, ty_ - hay);
        h.pb = Rounded(tx_ - hbx, ty_ - hby);
        h.hx = (hbx - hax) / 2;
        h.hy = (hby - hay) / 2;
        h.h = std::hypot(h.hx, h.hy);
        return h;
    }
    std::vector<POINT> Triangle(const Head& h) const { return {tip_, h.pa, h.pb, tip_}; }

    void DrawHead(int which, GlyphSurface& out) const
    {
        const POINT m{(wide_.pa.x + wide_.pb.x) / 2, (wide_.pa.y + wide_.pb.y) / 2};
        switch (which) {
            case 1:
                out.Lines({tip_, wide_.pa, tip_, wide_.pb}, {2, 2});
                break;
            case 2:
                out.Polygon(Triangle(wide_), Fill::Colour);
                break;
            case 3:
                out.Polygon({tip_, wide_.pa, m, tip_}, Fill::Colour);
                break;
            case 4:
                out.Polygon({tip_, m, wide_.pb, tip_}, Fill::Colour);
                break;
            default:
                break;
        }
    }

    // Across the line through the tip, as wide as the head and at least two
    // pixels thick along it.
    void DrawBar(GlyphSurface& out) const
    {
        const double t = std::max(width_, 2);
        const double f = t / std::sqrt(idx_ * idx_ + idy_ * idy_ + 1);
        const double vx = idx_ * f / 2, vy = idy_ * f / 2;
        const double hx = wide_.hx, hy = wide_.hy;
        out.Polygon({Rounded(tx_ - hx - vx, ty_ - hy - vy), Rounded(tx_ + hx - vx, ty_ + hy - vy),
                     Rounded(tx_ + hx + vx, ty_ + hy + vy), Rounded(tx_ - hx + vx, ty_ - hy + vy)},
                    Fill::Colour);
    }

    // Rounded points of the half circle of radius s/2 at the centre, from
    // phi + start over half a turn.
    std::vector<POINT> HalfCircle(double cx, double cy, double start) const
    {
        const double phi = ZuGeom::Angle2Pi(dx_, dy_);
        ZuArray<_FPOINT> arc;
        ArcPoints(MakeFPoint(cx, cy), s_ / 2, 180, phi + start, phi + start + kPi, arc);
        std::vector<POINT> pts;
        for (const _FPOINT& p : arc) AppendDistinct(pts, Rounded(p.x, p.y));
        return pts;
    }

    void DrawHalfDisc(GlyphSurface& out) const
    {
        const std::vector<POINT> pts = HalfCircle(tx_, ty_, 1.5 * kPi);
        if (pts.size() >= 3) out.Polygon(pts, Fill::Colour);
    }

    // An open half circle whose centre lies `along` from the tip on the
    // segment's line; the forward one ends its sweep at the tip's far side.
    void DrawArc(GlyphSurface& out, double along, double start) const
    {
        if (!(len_ > 0)) return;
        const std::vector<POINT> pts = HalfCircle(tx_ + along * ux_, ty_ + along * uy_, start);
        if (pts.size() >= 2) out.Lines(pts, {int(pts.size())});
    }

    // n is u turned a quarter: (uy, -ux).
    void DrawSquare(GlyphSurface& out, Fill fill) const
    {
        if (!(len_ > 0)) return;
        const double nx = uy_ * s_ / 2, ny = -ux_ * s_ / 2;
        const double bx = ux_ * s_, by = uy_ * s_;
        out.Polygon({Truncated(tx_ + nx, ty_ + ny), Truncated(tx_ - nx, ty_ - ny),
                     Truncated(tx_ - nx - bx, ty_ - ny - by), Truncated(tx_ + nx - bx, ty_ + ny - by),
                     Truncated(tx_ + nx, ty_ + ny)},
                    fill);
    }

    void DrawSCurve(GlyphSurface& out) const
    {
        if (!(len_ > 0)) return;
        const double k = 0.7 * s_;
        const double nx = uy_, ny = -ux_;
        const double ax = k * (ux_ + nx), ay = k * (uy_ + ny);
        const double bx = k * (0.15 * ux_ + 0.85 * nx), by = k * (0.15 * uy_ + 0.85 * ny);
        const _FPOINT knots[5] = {MakeFPoint(tx_ + ax, ty_ + ay), MakeFPoint(tx_ + bx, ty_ + by),
                                  MakeFPoint(tx_, ty_), MakeFPoint(tx_ - bx, ty_ - by),
                                  MakeFPoint(tx_ - ax, ty_ - ay)};
        ZuArray<_FPOINT> smooth;
        SmoothLine(knots, 5, smooth, 0, 16);
        std::vector<POINT> pts;
        for (const _FPOINT& p : smooth) AppendDistinct(pts, Rounded(p.x, p.y));
        if (pts.size() >= 2) out.Lines(pts, {int(pts.size())});
    }

    void DrawSlash(GlyphSurface& out) const
    {
        if (!(len_ > 0)) return;
        const double k = 0.7 * s_;
        const double ax = k * (ux_ + uy_), ay = k * (uy_ - ux_);
        out.Lines({Truncated(tx_ + ax, ty_ + ay), Truncated(tx_ - ax, ty_ - ay)}, {2});
    }

    double s_;
    double tx_, ty_;
    double dx_, dy_;
    double idx_ = 0, idy_ = 0;
    double len_ = 0;
    double ux_ = 0, uy_ = 0;
    int width_;
    POINT tip_;
    Head wide_;
    Head narrow_;
};

bool Usable(double v) { return std::isfinite(v) && std::fabs(v) <= kCoordLimit; }

}  // namespace

ArcArrow::ArcArrow(int kind, uint32_t colour, double width)
    : kind_(kind % 100),
      alpha_(int(colour >> 24)),
      colour_(colour & 0xFFFFFF),
      width_(width),
      widthRounded_(std::isfinite(width) ? RoundToInt(width) : 0)
{
}

bool ArcArrow::IsValidKind(int kind)
{
    return (kind >= 0 && kind <= 7) || (kind >= 11 && kind <= 14) || (kind >= 21 && kind <= 28) ||
           (kind >= 31 && kind <= 43);
}

void ArcArrow::Draw(CDC* dc, double size, double x1, double y1, double x2, double y2, int /*mode*/,
                    double shift)
{
    if (!dc || !IsValidKind(kind_) || kind_ == 0) return;
    if (!Usable(size) || !Usable(x1) || !Usable(y1) || !Usable(x2) || !Usable(y2) || !Usable(shift)) return;
    if (shift != 0) {
        const double len = std::hypot(x2 - x1, y2 - y1);
        if (len > 0) {
            const double mx = std::trunc(shift * (x1 - x2) / len);
            const double my = std::trunc(shift * (y1 - y2) / len);
            x1 += mx, y1 += my, x2 += mx, y2 += my;
        }
    }
    // A pen wider than any device is no stroke a caller meant.
    const int width = std::clamp(widthRounded_, 0, 10000);
    const Glyph glyph(size, x1, y1, x2, y2, width);
    if (gdi_ && ZuGdi::UseForLines()) {
        SmoothSurface surface(gdi_, colour_, alpha_, width);
        glyph.DrawKind(kind_, surface);
    } else {
        GdiSurface surface(dc, colour_, width);
        glyph.DrawKind(kind_, surface);
    }
}
