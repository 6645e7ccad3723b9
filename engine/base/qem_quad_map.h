#pragma once

// A bilinear map of one quadrilateral onto another, for placing an image by
// its four control points, and the control points derived from points
// digitised on the oblique grid lines of a scanned map.

#include <cstdint>
#include <vector>

#include "engine/base/qem_control_point.h"
#include "util/core/zu_types.h"

// The bilinear parameters run from P0: u towards P3, v towards P1, so the
// corners P0, P1, P2, P3 are (0, 0), (0, 1), (1, 1), (1, 0); corner i of
// the source maps onto corner i of the target.
class QuadBilinearMap {
public:
    // A parameter without a real solution is set to this.
    static constexpr double kNoSolution = 1000;

    int32_t failures = 0;
    double au = 0, av = 0;
    double c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0, c8 = 0;
    _FPOINT P[4];  // source corners; z not used

    // Stores the corners, computes the coefficients, clears the failures.
    void SetCorners(const _FPOINT corners[4]);
    // The parameters of a point; false when u or v has no real solution
    // (each such parameter is 1000 and counts one failure).
    bool Inverse(double x, double y, double& u, double& v);
    // The target point with the source point's parameters, z copied. A
    // failed inverse counts one more failure, and the point is built from
    // the parameters as they stand.
    bool MapPoint(const _FPOINT& source, const _FPOINT target[4], _FPOINT& out);
    // Replaces the source corners by a rectangle inscribed in them, lined up
    // with their longest edge, and the target corners by that rectangle's
    // images. 1 on success; 0 (target unchanged) otherwise.
    int FitInscribedRect(const _FPOINT source[4], _FPOINT target[4]);
};

// One root of a t^2 + b t + c = 0, preferring one strictly inside (0, 1),
// else the one nearer that interval; false when the roots are not real.
bool SolveQuadratic(double a, double b, double c, double& t);

// Turns x and y of each point about the origin; z unchanged.
void RotatePoints(_FPOINT* points, int count, double angle);

// The axis-parallel box of the ring turned by the direction (dx, dy), shrunk
// in steps of a tenth until its corners lie strictly inside the ring (0.1 at
// the least), turned back. Corners in the order (xmin, ymin), (xmin, ymax),
// (xmax, ymax), (xmax, ymin) of the turned frame. 0 for an empty box.
int LargestInscribedRect(const _FPOINT* ring, int count, double dx, double dy, _FPOINT out[4]);

// The crossing of the segments P1-P2 and P3-P4 (x and y); 0 when they do
// not cross, are parallel or degenerate, or the second starts on the
// start or end of the first.
int SegmentCrossPoint(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                      _FPOINT& out);

// Full control points from a layer's normal points (index 1..count of the
// array; element 0 unused): live points of other kinds are copied as they
// are; pairs of kind-4 points with equal reference y and of kind-5 points
// with equal reference x form lines, and every crossing of a kind-4 line
// with a kind-5 line becomes a new full point. Line ends (two per line,
// kind-4 lines first) receive the data position with the normal point's
// index as z. Returns the number of points written.
int CollectGridControlPoints(const _BPOS* normalPoints, int32_t count, std::vector<_BPOS>& points,
                             std::vector<_FPOINT>* lineEnds);
