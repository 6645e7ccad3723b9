#pragma once
// Helpers of the arc label points (QemLayer::GetArcCP and its kin).

#include "util/core/zu_types.h"

// The foot of the perpendicular from the centre of `box` onto segment a-b
// (foot.z untouched) and its squared distance from the centre: 1, or 0 when
// a and b coincide in x and y or the foot lies outside the segment.
int ProjectPointOnSegment(const _FPOINT& a, const _FPOINT& b, const FRect& box, _FPOINT& foot,
                          double& distance2);

// The direction of (dx, dy): kind 1 in [0, 2 pi), kind 2 within [-pi, pi],
// any other kind folded into (-pi/2, pi/2] (a line without sense).
double LabelDirection(double dx, double dy, int kind);
// An angle in radians folded into the same ranges; one already inside its
// range comes back unchanged.
double FoldLabelAngle(double angle, int kind);
