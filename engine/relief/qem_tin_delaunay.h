#pragma once
// The Delaunay triangulation of a network's points, by insertion in a
// Hilbert-curve order with a walk from the last triangle made, ghost
// triangles beyond the hull and exact orientation and circle predicates.
// Of cocircular points any one valid triangulation comes out; collinear
// corners never make a triangle.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "util/core/zu_types.h"

namespace tin_delaunay {

// Exact signs: > 0 when C lies left of A-B; > 0 when D lies inside the
// circle through A, B, C (counter-clockwise).
int Orient(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
int InCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);

// The triangles of points[1..count] (distinct positions), each as three
// point numbers counter-clockwise, appended to `out`. `tick` hears the
// number of points placed so far and answers false to stop. False when
// stopped, memory runs out or a coordinate is not finite; no triangle when
// all points lie on one line.
bool Triangulate(const _FPOINT* points, int32_t count, std::vector<std::array<int32_t, 3>>& out,
                 const std::function<bool(int32_t)>& tick);

}  // namespace tin_delaunay
