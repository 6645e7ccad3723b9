#pragma once
// The geometric tests behind the overlap control of line symbols: whether
// the shapes of a part just placed meet those placed before it or the line
// itself. Coordinates are working units; widths stay millimetres in the
// shapes and meet coordinates only through m, one millimetre in working
// units.
//
// Only proper crossings count: strokes that lie side by side or on one
// another never overlap, a fill's vertex counts as outside it, and a point
// within 0.01 of the excluded point (the position on the line) does not
// count.

#include <cstdint>

#include "common/sym/symbol_shapes.h"
#include "util/core/zu_types.h"

FRect SegmentBounds(const _FPOINT& p, const _FPOINT& q);
// The centres' box grown by m times the width on every side.
FRect CircleCentresBounds(const ShapeCircle& circle, double m);
// The out codes of a's two corners against b share a bit.
bool RectsDisjoint(const FRect& a, const FRect& b);
// The out code of x against the box after rounding both to whole grains
// (grain: the working units rounded to one, 1 in metric frames); 0 on a box
// that has become a line when x lies on it.
int PointOutCodeRounded(const _FPOINT& x, const FRect& box, double grain = 1);
// The crossing of the lines through p1-p2 and p3-p4; false when parallel.
bool LineIntersection(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                      _FPOINT& out);
// False when p lies within 0.01 of the excluded point in x and in y.
bool NotExcludedPoint(const _FPOINT& p, const _FPOINT* excluded);
int SegmentsCross(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                  const _FPOINT* excluded, double grain = 1);
// As SegmentsCross with the first segment lengthened by a at both ends and
// the second by b (working units), ends at the excluded point kept.
int SegmentsCrossExtended(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                          const _FPOINT* excluded, double a, double b, double grain = 1);
// The distance from the point to the segment's line, or with clamp to the
// segment itself (the nearer end when the foot lies outside it, the second
// on a tie); the foot when asked.
double PointSegmentDistance(const _FPOINT& point, const _FPOINT& a, const _FPOINT& b, bool clamp,
                            _FPOINT* foot = nullptr);
// Odd crossings of the upward ray: inside; a vertex counts as outside.
int PointInFill(const _FPOINT& point, const _FPOINT* vertices, int32_t count);
// Edges that the ray from the origin along the direction crosses; a ray
// through a vertex is moved 0.1 to its right for that edge and the rest.
int RayCrossingCount(const _FPOINT& origin, const _FPOINT& direction, const _FPOINT* vertices, int32_t count);

// The pair tests, 1 for an overlap; m is one millimetre in working units,
// grain that of PointOutCodeRounded.
int PolylinesOverlap(const ShapeLine& a, const ShapeLine& b, const _FPOINT* excluded, double m,
                     double grain = 1);
int PolylineTouchesCircles(const ShapeLine& line, const ShapeCircle& circles, double m);
int CirclesTouchPolyline(const ShapeCircle& circles, const ShapeLine& line, double m);
int PolylineOverlapsFill(const ShapeLine& line, const ShapePolygon& fill, const _FPOINT* excluded, double m,
                         double grain = 1);
int FillOverlapsPolyline(const ShapePolygon& fill, const ShapeLine& line, const _FPOINT* excluded, double m,
                         double grain = 1);
int CirclesOverlap(const ShapeCircle& a, const ShapeCircle& b, double m);
int CirclesInFill(const ShapeCircle& circles, const ShapePolygon& fill);
int FillContainsCircles(const ShapePolygon& fill, const ShapeCircle& circles);
int FillsOverlap(const ShapePolygon& a, const ShapePolygon& b, const _FPOINT* excluded, double grain = 1);
