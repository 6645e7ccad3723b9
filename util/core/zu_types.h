#pragma once
// The point, rectangle and rotated-rectangle value types that every part of
// the system passes around, with their small helpers. Plain structures,
// copied by value; nothing here allocates.

#include <cstdint>

#include "platform/core/value_types.h"

// Rounds half away from zero: 2.5 -> 3, -2.5 -> -3. Values beyond int32
// (and NaN) give INT32_MIN.
int32_t RoundToInt(double x);

// 3-D point of doubles; z is 0 for plane points. Geographic x = longitude,
// y = latitude, in degrees.
struct _FPOINT {
    double x = 0;
    double y = 0;
    double z = 0;

    _FPOINT() = default;
    constexpr _FPOINT(double ax, double ay, double az = 0) : x(ax), y(ay), z(az) {}

    // x and y only, exact; a NaN never compares equal.
    bool FPointEqual(const _FPOINT& o) const { return x == o.x && y == o.y; }
};
static_assert(sizeof(_FPOINT) == 24);

// 3-D point of int32.
struct _LPOINT {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    _LPOINT() = default;
    constexpr _LPOINT(int32_t ax, int32_t ay, int32_t az = 0) : x(ax), y(ay), z(az) {}

    bool LPointEqual2D(const _LPOINT& o) const { return x == o.x && y == o.y; }
    bool LPointNotEqual2D(const _LPOINT& o) const { return !LPointEqual2D(o); }
    // Each coordinate rounded half away from zero.
    _LPOINT& SetLPointRounded(double ax, double ay, double az);
    _LPOINT& SetRounded(const _FPOINT& p) { return SetLPointRounded(p.x, p.y, p.z); }
};
static_assert(sizeof(_LPOINT) == 12);

_FPOINT MakeFPoint(double x, double y);
_FPOINT MakeFPoint3(double x, double y, double z);
_LPOINT MakeLPoint(int32_t x, int32_t y);
_LPOINT MakeLPoint3(int32_t x, int32_t y, int32_t z);
bool FPointEqual2D(const _FPOINT& a, const _FPOINT& b);
_LPOINT& LPointFromFPoint(_LPOINT& out, const _FPOINT& in);

// True when |dx| <= t and |dy| <= t (both inclusive); z is not read.
bool PointsNear(const _FPOINT& a, const _FPOINT& b, double t);
// As PointsNear, and |dz| strictly below t.
bool PointsNear3D(const _FPOINT& a, const _FPOINT& b, double t);
// Euclidean distance of two integer points.
double PointDistance(const POINT& a, const POINT& b);

// Rectangle of doubles: minimum corner, maximum corner. Nothing enforces
// minimum <= maximum; a reversed rectangle gives negative sizes.
struct FRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    FRect() = default;
    constexpr FRect(double ax0, double ay0, double ax1, double ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}

    FRect& Set(const _FPOINT& minCorner, const _FPOINT& maxCorner);
    FRect& SetBounds(double ax0, double ay0, double ax1, double ay1);
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    double CenterX() const { return (x0 + x1) / 2; }
    double CenterY() const { return (y0 + y1) / 2; }
    _FPOINT CenterPoint() const { return _FPOINT(CenterX(), CenterY(), 0); }
    // Width and height times the factor; the centre stays.
    FRect& ScaleAboutCenter(double factor);
    static FRect FromRect(const RECT& r) { return FRect(r.left, r.top, r.right, r.bottom); }
    friend bool operator==(const FRect&, const FRect&) = default;
};
static_assert(sizeof(FRect) == 32);

// Each value rounded half away from zero.
RECT& FRectToRect(const FRect& r, RECT& out);

// (min x, min y), (min x, max y), (max x, max y), (max x, min y); only x and
// y of the outputs are written.
void RectToCorners(const FRect& r, _FPOINT out[4]);

// Rotated rectangle: centre, width along its own x, height along its own y,
// angle in radians (positive turns clockwise in a y-up frame).
struct ZuRotRect {
    double cx = 0;
    double cy = 0;
    double width = 0;
    double height = 0;
    double angle = 0;

    // Centre and size, unturned.
    void Set(double centreX, double centreY, double w, double h)
    {
        cx = centreX, cy = centreY, width = w, height = h, angle = 0;
    }
    void GetCorners(_FPOINT out[4]) const;
    void GetBounds(FRect& out) const;
    static void FromCorners(const _FPOINT corners[4], ZuRotRect& out);
    static ZuRotRect FromFRect(const FRect& r);
};
static_assert(sizeof(ZuRotRect) == 40);

// ARGB from a COLORREF and an alpha byte (0 taken as opaque); the colour's
// own top byte is ignored.
uint32_t ColorWithAlpha(COLORREF colour, BYTE alpha);
// ARGB of an engine colour: alpha 255 below 2^24, else the top byte.
uint32_t ColorRefToArgb(uint32_t colour);
// Bytes of one DIB row, rounded up to a multiple of 4.
int32_t WidthBytes(int32_t bits);
