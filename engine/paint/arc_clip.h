#pragma once
// The visible pieces of a polyline: its segments cut against the view (an
// axis-parallel rectangle, or the four-corner ring of a rotated view) and
// collected in one point list, pieces separated by a break marker.

#include <vector>

#include "util/core/zu_types.h"

// The break marker between pieces; points of a piece have z = 1.
inline bool IsPieceBreak(const _FPOINT& p) { return p.z == 0 && p.x == 0 && p.y == 0; }

// The cursor of a piece list: the last point appended (-1e30 before any).
struct ClipRun {
    double x = -1e30;
    double y = -1e30;

    // The part of A-C inside r appended; 1 when something was appended.
    int AddSegmentInRect(const _FPOINT& a, const _FPOINT& c, const FRect& r, std::vector<_FPOINT>& list);
    // The part of A-C inside a closed ring of five points (four corners, the
    // first repeated); 1 when something was appended.
    int AddSegmentInRing(const _FPOINT& a, const _FPOINT& c, const _FPOINT* ring, std::vector<_FPOINT>& list);

private:
    void Append(const _FPOINT& s, const _FPOINT& e, std::vector<_FPOINT>& list);
    void Break(std::vector<_FPOINT>& list);
    void Add(const _FPOINT& p, std::vector<_FPOINT>& list);
};

// 0 no common point; 1 the segments touch at an end of AB or overlap from
// an end; -1 they cross inside AB or overlap inside it. The point (for 1 at
// an end and -1) and the parameters s on AB and t on PQ when asked for.
int SegmentIntersect(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, const _FPOINT& q, _FPOINT* point,
                     double* s, double* t);
// 0 when |v| < tolerance, 1 when |v - 1| < tolerance, else v unchanged.
void SnapUnitParam(double& v, double tolerance);
