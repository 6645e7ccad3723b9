#pragma once
// Small operations on point arrays shared by the geometry code and the
// renderer.

#include <vector>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

// Number of points; the corners get the smallest and largest x, y and z.
// An empty array leaves the corners untouched. A NaN coordinate replaces
// the corner's (comparisons with NaN fail).
int GetPointArrayBounds(const ZuArray<_FPOINT>& pts, _FPOINT& minCorner, _FPOINT& maxCorner);

// Moves the first point to the end; returns the last element (the former
// first point). An empty array is left alone and gives a zero point.
_FPOINT RotatePointsLeft(ZuArray<_FPOINT>& pts);

// 1/2 * sum(x[i+1]*y[i] - x[i]*y[i+1]) with wrap-around: positive for a
// clockwise ring with y growing upwards; 0 below three points.
double PolygonAreaSigned(const _FPOINT* pts, int count);

// Sizes the array to the vector and copies every point; returns the size.
int CopyPointVector(const std::vector<_FPOINT>& v, ZuArray<_FPOINT>& out);
