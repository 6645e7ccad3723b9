#pragma once
// Plane helpers of the polygon label fitting, device units.

#include <vector>

#include "util/core/zu_types.h"

// The parameters of the crossing of lines AB and CD: t along AB, u along
// CD. 0 when a segment is a point or the lines are parallel.
int LineIntersectParams(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, double& t,
                        double& u);
// Segment AB moved by `distance` along (dy, -dx) / length.
void OffsetSegment(const _FPOINT& a, const _FPOINT& b, double distance, _FPOINT& a2, _FPOINT& b2);
// Orders rings by decreasing absolute area.
bool LargerAbsArea(const std::vector<_FPOINT>& a, const std::vector<_FPOINT>& b);
