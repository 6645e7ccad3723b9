#pragma once
// Sideways-shifted copies of polylines. The shift is split into steps of
// about half the mean segment length; each step thins the line, shifts its
// segments, repairs the corners, drops repeated points and cuts the small
// loops that appear on the inner side of bends. A segment with unit
// direction (ux, uy) moves by (a*uy, -b*ux): a = b = d is the parallel at
// distance d on the side (uy, -ux) points to.

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

enum ZuOffsetFlags : int {
    kOffsetFineThinning = 0x01,  // threshold d/5; short segments never skipped
    kOffsetNoLoopCut = 0x02,
    kOffsetExtendEnds = 0x04,     // open lines: lengthen the end segments by the offset
    kOffsetNoReversePass = 0x08,  // closed rings: no second, reversed loop cut
    kOffsetKeepRepeats = 0x10,
};

using PointArray = ZuArray<POINT>;

// Number of output points, or 0 on failure (a or b zero, a step leaving
// fewer than two points). The input is not changed.
int OffsetPolyline(const _FPOINT* pts, int count, double a, double b, ZuArray<_FPOINT>& out, int flags);
int OffsetPolylineInt(const POINT* pts, int count, double a, double b, PointArray& out, int flags);
int OffsetPolylineLPoint(const _LPOINT* pts, int count, double a, double b, ZuArray<_LPOINT>& out, int flags);
// One step; thins `pts` in place.
int OffsetPolylineStep(ZuArray<_FPOINT>& pts, double a, double b, ZuArray<_FPOINT>& out, int flags);

// (B - A) / |B - A| in x and y, or (0, 0) when A and B coincide.
_FPOINT UnitVector(const _FPOINT& a, const _FPOINT& b);
// Crossing of the lines P1-P2 and P3-P4 with its parameter s along P1-P2
// and t along the second segment (0 at P4, 1 at P3). False for shared
// ends or |denominator| < 1e-10.
bool LineCrossing(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                  _FPOINT& crossing, double* s = nullptr, double* t = nullptr);
