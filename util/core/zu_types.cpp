/*
 * Does the arithmetic behind the point, rectangle, rotated-rectangle and colour types. Conversions
 * from double to int32 go through RoundToInt, so points and rectangles share one rounding and one
 * out-of-range result. RectToCorners, GetCorners and FromCorners agree on one corner order: 0 to 1
 * and 3 to 2 run along the height, 0 to 3 and 1 to 2 along the width. No state is kept between
 * calls.
 */
#include "util/core/zu_types.h"

#include <algorithm>
#include <climits>
#include <cmath>

int32_t RoundToInt(double x)
{
    // The cast below drops the fraction, so half is added away from zero first: 2.5 becomes 3.0,
    // and -2.5 becomes -3.0. A NaN fails both comparisons of the range test and so takes the
    // INT32_MIN return.
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    // Out of range (and NaN) give the processor's "integer indefinite"
    // value, as the conversion instruction does, instead of undefined
    // behaviour.
    if (!(r > -2147483649.0 && r < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

_LPOINT& _LPOINT::SetLPointRounded(double ax, double ay, double az)
{
    x = RoundToInt(ax);
    y = RoundToInt(ay);
    z = RoundToInt(az);
    return *this;
}

_FPOINT MakeFPoint(double x, double y) { return _FPOINT(x, y, 0); }
_FPOINT MakeFPoint3(double x, double y, double z) { return _FPOINT(x, y, z); }
_LPOINT MakeLPoint(int32_t x, int32_t y) { return _LPOINT(x, y, 0); }
_LPOINT MakeLPoint3(int32_t x, int32_t y, int32_t z) { return _LPOINT(x, y, z); }

bool FPointEqual2D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

_LPOINT& LPointFromFPoint(_LPOINT& out, const _FPOINT& in) { return out.SetLPointRounded(in.x, in.y, in.z); }

bool PointsNear(const _FPOINT& a, const _FPOINT& b, double t)
{
    return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

bool PointsNear3D(const _FPOINT& a, const _FPOINT& b, double t)
{
    return PointsNear(a, b, t) && std::fabs(a.z - b.z) < t;
}

double PointDistance(const POINT& a, const POINT& b)
{
    // Widened before subtracting, since the difference of two far-apart integers may not fit their
    // own type.
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

FRect& FRect::Set(const _FPOINT& minCorner, const _FPOINT& maxCorner)
{
    x0 = minCorner.x;
    y0 = minCorner.y;
    x1 = maxCorner.x;
    y1 = maxCorner.y;
    return *this;
}

FRect& FRect::SetBounds(double ax0, double ay0, double ax1, double ay1)
{
    x0 = ax0;
    y0 = ay0;
    x1 = ax1;
    y1 = ay1;
    return *this;
}

FRect& FRect::ScaleAboutCenter(double factor)
{
    const double w = Width() * factor;
    const double h = Height() * factor;
    // The centre is read before the assignment replaces x0, and the new x1 is built from the new
    // x0. For 0..10 and factor 2, w is 20, x0 becomes 5 - 10 = -5 and x1 becomes 15.
    x0 = CenterX() - w / 2;
    y0 = CenterY() - h / 2;
    x1 = x0 + w;
    y1 = y0 + h;
    return *this;
}

RECT& FRectToRect(const FRect& r, RECT& out)
{
    // Edges are rounded one by one, so the integer width can differ from the rounded width:
    // 0.4..1.6 gives 0..2, though Width() is 1.2.
    out = RECT{RoundToInt(r.x0), RoundToInt(r.y0), RoundToInt(r.x1), RoundToInt(r.y1)};
    return out;
}

void RectToCorners(const FRect& r, _FPOINT out[4])
{
    out[0].x = r.x0;
    out[0].y = r.y0;
    out[1].x = r.x0;
    out[1].y = r.y1;
    out[2].x = r.x1;
    out[2].y = r.y1;
    out[3].x = r.x1;
    out[3].y = r.y0;
}

void ZuRotRect::GetCorners(_FPOINT out[4]) const
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double hw = width / 2;
    const double hh = height / 2;
    const double dx[4] = {-hw, -hw, hw, hw};
    const double dy[4] = {-hh, hh, hh, -hh};
    for (int k = 0; k < 4; ++k) {
        // Offsets from the centre are turned, then shifted. With centre 0,0, width 4, height 2 and
        // angle pi/2, corner 0 goes from (-2, -1) to (-1, 2). z is left as it was.
        out[k].x = cx + dx[k] * c + dy[k] * s;
        out[k].y = cy - dx[k] * s + dy[k] * c;
    }
}

void ZuRotRect::GetBounds(FRect& out) const
{
    if (angle == 0) {
        out.SetBounds(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2);
        return;
    }
    _FPOINT p[4];
    GetCorners(p);
    // Seeded from corner 0 so that the box never includes a point that is not a corner, such as
    // the origin.
    out.SetBounds(p[0].x, p[0].y, p[0].x, p[0].y);
    for (int k = 1; k < 4; ++k) {
        out.x0 = std::min(out.x0, p[k].x);
        out.y0 = std::min(out.y0, p[k].y);
        out.x1 = std::max(out.x1, p[k].x);
        out.y1 = std::max(out.y1, p[k].y);
    }
}

namespace {

double SideLength(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double SideAngle(const _FPOINT& a, const _FPOINT& b) { return std::atan2(b.y - a.y, b.x - a.x); }

double FoldAngle(double g)
{
    // Snapped before the wrap, or a rounding error like -1e-12 would turn into almost 2 pi.
    if (std::fabs(g) < 1e-10) return 0;
    if (g < 0) g += 2 * M_PI;
    return g;
}

}  // namespace

void ZuRotRect::FromCorners(const _FPOINT p[4], ZuRotRect& out)
{
    out.cx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4;
    out.cy = (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
    out.width = (SideLength(p[0], p[3]) + SideLength(p[1], p[2])) / 2;
    out.height = (SideLength(p[0], p[1]) + SideLength(p[3], p[2])) / 2;
    const double g = FoldAngle((SideAngle(p[0], p[3]) + SideAngle(p[1], p[2])) / 2);
    const double i = FoldAngle((SideAngle(p[0], p[1]) + SideAngle(p[3], p[2])) / 2 - M_PI / 2);
    // Estimates on either side of the wrap must not be averaged: 0.1 and 6.2 would give 3.15,
    // nearly the opposite direction. The smaller, 0.1, is taken then.
    if (std::fabs(g - i) < M_PI / 2)
        out.angle = (g + i) / 2;
    else
        out.angle = std::fabs(i) > std::fabs(g) ? g : i;
}

ZuRotRect ZuRotRect::FromFRect(const FRect& r)
{
    ZuRotRect o;
    o.cx = (r.x0 + r.x1) / 2;
    o.cy = (r.y0 + r.y1) / 2;
    o.width = r.x1 - r.x0;
    o.height = r.y1 - r.y0;
    o.angle = 0;
    return o;
}

uint32_t ColorWithAlpha(COLORREF colour, BYTE alpha)
{
    const uint32_t a = alpha == 0 ? 255u : alpha;
    // COLORREF keeps red in the low byte and ARGB keeps blue there, so the two swap: 0x000000FF
    // with alpha 0x80 gives 0x80FF0000.
    return (a << 24) | (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) |
           uint32_t(GetBValue(colour));
}

uint32_t ColorRefToArgb(uint32_t colour)
{
    const uint32_t a = colour < (1u << 24) ? 255u : (colour >> 24);
    // Green stays in place while red and blue trade ends: 0x80112233 gives 0x80332211, and
    // 0x00112233 gives 0xFF332211.
    return (a << 24) | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// 33 bits give (33 + 31) >> 5 = 2 words, so 8 bytes; 0 bits give 0. The 64-bit sum keeps the + 31
// from overflowing near the int32 maximum.
int32_t WidthBytes(int32_t bits) { return static_cast<int32_t>(((int64_t(bits) + 31) >> 5) * 4); }
