#pragma once
// Measuring, walking and turning along the lines of a symbol run. All
// coordinates are symbol space (map units, or plane metres for degree
// layers); angles are radians.

#include <cmath>
#include <cstdint>

#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "util/core/zu_types.h"

// A position on a line; Segment is the vertex that starts the segment
// holding it (the last vertex's index when it stands there).
using LinePosition = LineCursor;

double PointDistance2D(const _FPOINT& a, const _FPOINT& b);
inline double PointDistanceXY(double x0, double y0, double x1, double y1)
{
    if (x0 == x1 && y0 == y1) return 0;
    return std::hypot(x1 - x0, y1 - y0);
}
double PolylineLength(const ShapeLine& line);
double PointListLength(int32_t n, const _FPOINT* points);
// The direction from b to a in [0, 2 pi).
double DirectionAngle(const _FPOINT& a, const _FPOINT& b);
double DirectionAngleXY(double ax, double ay, double bx, double by);
// 0 within 1e-9, 1 when a is longer, -1 when shorter.
inline int CompareLength(double a, double b)
{
    if (std::fabs(a - b) < 1e-9) return 0;
    return a > b ? 1 : -1;
}
// d along the way from `from` towards `to` (z 0).
_FPOINT PointTowards(const _FPOINT& from, const _FPOINT& to, double d);
// A stroke of length L along the angle that begins pos behind the anchor,
// scaled per axis.
void StrokeEnds(const _FPOINT& anchor, double angle, double length, double pos, double sx, double sy,
                _FPOINT& first, _FPOINT& second);
// A local point (x along the angle, y to its left) turned, scaled per axis
// and moved to the anchor.
_FPOINT PlacePoint(double x, double y, const _FPOINT& anchor, double angle, double sx, double sy);
_FPOINT RotateAbout(const _FPOINT& point, const _FPOINT& centre, double angle);

// Moves the position by d along the line (backwards when negative). The
// position, the vertices passed and the point reached go to `passed` while
// it has room (capacity), their number to *passedCount. 1 when the whole
// distance was walked; 0 when the line ended first (the position then on
// that end) or has no vertex. A distance of exactly -1 steps onto the next
// vertex instead (the spacing part's marker).
int WalkLine(const ShapeLine& line, LinePosition& position, double d, _FPOINT* passed = nullptr,
             int32_t capacity = 0, int32_t* passedCount = nullptr);
// As WalkLine, but every distance is a length (-1 walks one unit back).
int WalkLength(const ShapeLine& line, LinePosition& position, double d, _FPOINT* passed = nullptr,
               int32_t capacity = 0, int32_t* passedCount = nullptr);
// The point d along the points from the start (fromEnd false; index: the
// first vertex after it) or from the end (index: the last vertex before
// it); -1 without points.
int32_t PointAtDistance(_FPOINT& out, const _FPOINT* points, int32_t n, double d, bool fromEnd);

// The line's direction at the position; on an inner vertex the mean of the
// two segments' directions along the shorter arc.
double LineDirectionAt(const ShapeLine& line, const LinePosition& position);
// The same, and the distance to the end of the position's segment.
double LineDirectionAhead(const ShapeLine& line, const LinePosition& position, double* toVertex);
// The bisector of the corner at the position's vertex, away from its
// inside (on a straight line the right side); at the ends of an open line
// square to the end segment, on the right.
double VertexBisector(const ShapeLine& line, const LinePosition& position);

// The whole record with its own copy of the points and bounds at scale 1.
void CopyPolyline(ShapeLine& destination, const ShapeLine& source);
// The parallel of the source at d to the right of travel (to the left for
// DIR 3); empty when none can be made, or when d is more than
// kMaxOffsetSteps half mean segments. The destination's other fields stay.
constexpr double kMaxOffsetSteps = 10000;
void OffsetLine(ShapeLine& destination, const ShapeLine& source, double d, int32_t dir);
