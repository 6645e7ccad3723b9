#pragma once
// ZuGeom: free functions of plane geometry on the shared value types.
// Conventions: tolerances are absolute (1e-10 for point-on-edge tests, 1e-13
// for clipping and segment-against-ring tests). Signed areas are
// 1/2 * sum(x[i+1]*y[i] - x[i]*y[i+1]): positive for clockwise rings in a
// y-up frame. Point-in-polygon answers 1 inside, -1 outside, 0 on the
// boundary. Angles are radians unless a name says degrees. A math call that
// fails (NaN or infinity) gives 0, never an error value.

#include <cstdint>
#include <vector>

#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

using FPointArray = ZuArray<_FPOINT>;
using LPointArray = ZuArray<_LPOINT>;
using FPointVector = std::vector<_FPOINT>;

namespace ZuGeom {

// --- Safe math: a failing call yields 0 -----------------------------------
double SafeResult(double v);  // v when finite, else 0
double Sqrt(double v);
double Atan(double v);
double Acos(double v);
double Pow(double a, double b);
double Fmod(double a, double b);

// --- Rounding --------------------------------------------------------------
// Half away from zero to 64 bits; NaN and out-of-range give INT64_MIN.
int64_t RoundToInt(double x);
_FPOINT ToPoint3(const _LPOINT& p);

// --- Tolerance tests -------------------------------------------------------
bool NearlyEqual(double a, double b);                // |a-b| < 1e-10
bool WithinTolStrict(double a, double b, double t);  // |a-b| < t
bool WithinTol(double a, double b, double t);        // |a-b| <= t

// --- Out codes: 1 x<min x, 2 x>max x, 4 y<min y, 8 y>max y (strict) -------
int OutCode(double x, double y, const FRect& r);
int PointOutCode(const _FPOINT& p, const FRect& r);
int OutCodeLD(int32_t x, int32_t y, const FRect& r);
int OutCodeLL(int32_t x, int32_t y, const RECT& r);
int SegmentOutside(const _FPOINT& p, const _FPOINT& q, const FRect& r);
int RectOutside(const FRect& r, const FRect& s);
int RectOutsideExpanded(const FRect& r, const FRect& s, double margin);

// --- Points and segments ---------------------------------------------------
_FPOINT NearestOnSegment(const _FPOINT& a, const _FPOINT& b, const FRect& r, _FPOINT* nearest = nullptr);
_FPOINT& ProjectOnLine(_FPOINT& out, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
_FPOINT& ShiftByFoot(_FPOINT& out, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, const _FPOINT& q);
// 0 apart, 1 touching at an end, -1 crossing or overlapping.
int SegmentIntersection(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                        _FPOINT* meet = nullptr);
double CosAngle(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4);
inline double CosBetween(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d)
{
    return CosAngle(a, b, c, d);
}
bool PointsBounds(const FPointArray& pts, FRect& out);
bool PointsBounds(const FPointVector& pts, FRect& out);

// --- Angles ----------------------------------------------------------------
double Atan2(double dx, double dy);
double Angle2Pi(double dx, double dy);
double AnglePositive(double dx, double dy);
double LineAngleHalfPi(double dx, double dy);
double LineAnglePi(double dx, double dy);
double AngleDistance(double a, double b);
// The same fold, as the label painters name it (text kept upright).
inline double UprightDegrees(double a) { return FoldLatitudeDegrees(a); }

// --- Clipping of rings to rectangles --------------------------------------
int ClipPolygon(const _FPOINT* pts, int count, const FRect& r, FPointArray& out);
int ClipPolygonL(const _LPOINT* pts, int count, const FRect& r, LPointArray& out);
int ClipPolygonToRect(const _FPOINT* pts, int count, const FRect& r, FPointArray& out);
int ClipPolygonToRectL(const _LPOINT* pts, int count, const FRect& r, LPointArray& out);
int ClipPolygonToRings(const _FPOINT* pts, int count, const FRect& r, std::vector<FPointVector>& out);
int SegmentOnRectBorder(const _FPOINT& p, const _FPOINT& q, const FRect& r, double t);
// The visible parts of an outline as separate rings, as the polygon label
// placement names it.
inline int ClipPolylineToRect(const _FPOINT* pts, int count, const FRect& r, std::vector<FPointVector>& out)
{
    return ClipPolygonToRings(pts, count, r, out);
}

struct Segment {
    _FPOINT from;
    _FPOINT to;
};
using SegmentVector = std::vector<Segment>;

// --- Point in polygon, relations, areas, hulls ----------------------------
int RayCrossings(const _FPOINT& p, double dx, double dy, const FPointArray& pts);
int RayCrossingsBuf(const _FPOINT& p, double dx, double dy, const _FPOINT* pts, int count);
int PointInPolygon(const _FPOINT& p, const FPointArray& pts);
int PointInPolygonV(const _FPOINT& p, const FPointVector& pts);
int PointInPolygonBuf(const _FPOINT& p, const _FPOINT* pts, int count);
int SegmentMeetsRing(const _FPOINT& a, const _FPOINT& b, const FPointArray& ring);
bool GetPart(const FPointArray& pts, const ZuArray<int, int>& ends, int k, FPointArray& out);
bool PolygonRelation(const FPointArray& f, const FPointArray& g, const ZuArray<int, int>& ends, int mode,
                     int edge);
bool PolygonRelationSimple(const FPointArray& f, const FPointArray& g, int mode, int edge);
// Names the layer code uses for the same operations.
inline int PointInRing(const _FPOINT& p, const _FPOINT* ring, int count)
{
    return PointInPolygonBuf(p, ring, count);
}
inline bool GetRing(const FPointArray& pts, const ZuArray<int, int>& ends, int k, FPointArray& out)
{
    return GetPart(pts, ends, k, out);
}
inline int SegmentCrossesRing(const _FPOINT& a, const _FPOINT& b, const FPointArray& ring)
{
    return SegmentMeetsRing(a, b, ring);
}
// touch != 0: the line meets the area; else it lies inside, touching the
// boundary allowed when `boundary` is set.
inline bool LineInArea(const FPointArray& line, const FPointArray& area, const ZuArray<int, int>& ends,
                       int touch, int boundary)
{
    return PolygonRelation(line, area, ends, touch, boundary);
}
inline bool LineInsideArea(const FPointArray& line, const FPointArray& ring, int boundary)
{
    return PolygonRelationSimple(line, ring, 0, boundary);
}
double PolygonArea(const FPointArray& pts);
double PolygonAreaV(const FPointVector& pts);
double PolygonAreaOf(const FPointVector& pts);
double TriangleArea(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r);
bool PolygonCentroid(const FPointVector& pts, _FPOINT* out = nullptr);
bool IsConvex(const FPointArray& pts);
bool IsConvexPoints(const _FPOINT* pts, int count);
int ConvexHull(const FPointArray& in, FPointArray& out, int sort);
int CompareAngleAroundCentre(const _FPOINT& a, const _FPOINT& b);
int DropRepeatedPoints(FPointArray& pts);
int DropRepeatedPointsL(LPointArray& pts);
void ArrayToVector(const FPointArray& pts, FPointVector& out);

}  // namespace ZuGeom

// Ray-parity test on a standard vector, the rule of ZuGeom::RayCrossings.
int RayCrossingsV(const _FPOINT& p, double dx, double dy, const FPointVector& pts);
// Signed area of a whole ring (0 below three points).
double PolygonSignedArea(const FPointArray& pts);
double PolygonSignedArea(const FPointVector& pts);
// Signed area of a buffer of points, closing term included.
double PointBufferArea(const _FPOINT* pts, int count);
