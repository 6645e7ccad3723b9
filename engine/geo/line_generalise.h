#pragma once
// Line generalisation in plane coordinates: strip fitting, direction-sector
// simplification and Douglas-Peucker. Each writes into a caller's buffer of
// at least `count` points, which may be the input buffer itself, and
// returns the number of points written.

#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

// Replaces runs of vertices that fit in a strip of width 2 * tolerance by
// straight pieces. 0 when fewer than two vertices remain, -1 when memory
// runs out.
int32_t GeneraliseByStrip(const _FPOINT* points, int32_t count, double tolerance, _FPOINT* out);

// Drops vertices whose direction from the last kept vertex stays within the
// cone of half-width `tolerance` narrowed by every point so far. 0 for
// fewer than two points, -1 when memory runs out. z of each output point is
// taken from the input point at the proportional position.
int32_t SimplifyBySector(const _FPOINT* points, int32_t count, double tolerance, _FPOINT* out);

// Douglas-Peucker with the distance tolerance (compared squared).
int32_t DouglasPeucker(const _FPOINT* points, int32_t count, double tolerance, _FPOINT* out);

// --- The pieces, exposed for their own tests -------------------------------

// Direction sector of (dx, dy) seen from the origin with a disc of radius
// tolerance around it: code 0 (tolerance below 1e-13, low = high = the
// direction), -1 (the origin lies in the disc: the whole circle), 1. When
// high <= low the sector wraps through 0.
int32_t DirectionSector(double dx, double dy, double tolerance, double& low, double& high);

// Foot of the perpendicular from p on the line through `on` with the given
// direction; z is p's.
_FPOINT ProjectOntoLine(const _FPOINT& p, const _FPOINT& on, double dirX, double dirY);

// Sign (1, -1, 0) of the cross product (b - a) x (p - a).
int32_t StripOrientation(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);

// Adds p to a counter-clockwise convex hull; true when the hull changed
// shape (a third vertex, or a vertex cut off). A point collinear with a
// two-point hull only stretches it and counts as no change.
bool StripHullAdd(std::vector<_FPOINT>& hull, const _FPOINT& p);

double SquaredDistance2D(const _FPOINT& a, const _FPOINT& b);
// To the nearer end when the foot falls outside the segment; to a when the
// segment has zero length.
double SquaredDistanceToSegment(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b);

// Appends the Douglas-Peucker result of the k points to out (nothing for
// fewer than two).
void DouglasPeuckerStep(const _FPOINT* points, int32_t k, double squaredTolerance, std::vector<_FPOINT>& out);
