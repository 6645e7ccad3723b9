#pragma once
// The ring the drawing layers draw a circle with: n points round the centre
// and a copy of the first that closes it.

#include <cstdint>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

// flags bit 0: a plane circle (radius in the centre's units, angles from
// +x counter-clockwise); else a ground circle round a longitude/latitude
// centre, radius in metres, the points at bearings i x 360 / n degrees
// (EllipsoidDestination on GRS80). Points already in the list keep their z.
// n below 1 gives an empty list.
void MakeCircleRing(const _FPOINT& centre, double radius, ZuArray<_FPOINT>& points, int32_t n, int32_t flags);
