#pragma once
// Circles, arcs and ellipses as point lists in plane coordinates. Angles are
// radians counter-clockwise from +x; directions are taken in [0, 2*pi).
// A step count below 8 asks for one step per degree of sweep, kept within
// 16..1440.

#include <cstdint>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

// Centre and radius of the circle through three points; 0 when they are
// collinear (|g - h| < 1e-10 in the determinant form).
int32_t CircleFrom3Points(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, _FPOINT& centre,
                          double& radius);

// Points from start to end angle, both included, consecutive repeats left
// out; the number of points. Non-finite arguments give an empty list.
int32_t ArcPoints(const _FPOINT& centre, double radius, int32_t steps, double start, double end,
                  ZuArray<_FPOINT>& out);

// The arc from start through middle to end. direction: 0 decide (then set
// to 1 when the points had to be reversed, else -1), 1 reverse, -1 keep.
// Collinear points give the three points themselves (answer 3).
int32_t ArcThrough3Points(const _FPOINT& start, const _FPOINT& middle, const _FPOINT& end, int32_t steps,
                          ZuArray<_FPOINT>& out, int32_t& direction);

// Elliptic arc over parameter angles start..end; the semi-axes run from the
// centre to the major and the minor point, the rotation is the major
// point's direction. z of every point is the centre's.
int32_t EllipseArcPoints(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor, int32_t steps,
                         double start, double end, ZuArray<_FPOINT>& out);

// Parameter angle of a point of the ellipse, in [0, 2*pi).
double EllipseParamAngle(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor,
                         const _FPOINT& point);

// The whole ellipse starting and ending at the start point's parameter.
int32_t EllipsePoints(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor,
                      const _FPOINT& startPoint, bool reverse, int32_t steps, ZuArray<_FPOINT>& out);

// The elliptic arc from start through middle to end (note the argument
// order: start, end, middle); direction as for ArcThrough3Points.
int32_t EllipseArcThrough3Points(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor,
                                 const _FPOINT& start, const _FPOINT& end, const _FPOINT& middle,
                                 int32_t steps, ZuArray<_FPOINT>& out, int32_t& direction);
