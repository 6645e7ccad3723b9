#pragma once
// Smoothing of polylines in plane coordinates: a cubic Hermite spline with
// chord-ratio tangents (SmoothLine), a C2 cubic Bezier spline
// (BezierSmooth) and a uniform cubic B-spline (BSplineResample). A line whose
// first and last points are equal in x and y is smoothed as a closed ring.

#include <cstdint>
#include <vector>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

// Working state of SmoothLine: sixteen arrays of n doubles in one block.
class SplineCurve {
public:
    // Copies the points, dropping each one equal to its predecessor in x,
    // y and z; false when fewer than four knots remain (or no memory).
    bool Init(const _FPOINT* points, int32_t count, bool planar = true);
    // Tangents at the knots from the chord-ratio system, solved by exactly
    // ten Jacobi sweeps.
    void Solve();
    // Appends, per segment, its start knot and `steps` samples up to its end.
    void Emit(int32_t steps, ZuArray<_FPOINT>& out) const;

    int32_t KnotCount() const { return n_; }

    // Ten Jacobi sweeps on the tridiagonal system a x[i-1] + b x[i] +
    // c x[i+1] = r, from x = r / b.
    static void SolveTridiagonal(const double* a, const double* b, const double* c, const double* r,
                                 double* x, double* scratch, int32_t n);

private:
    double* Array(int32_t k) { return block_.data() + static_cast<size_t>(k) * n_; }
    const double* Array(int32_t k) const { return block_.data() + static_cast<size_t>(k) * n_; }

    std::vector<double> block_;
    int32_t n_ = 0;
    bool planar_ = true;
};

// One segment's data: chord, start tangent, end tangent, steps.
struct SplineSegment {
    double dx = 0, dy = 0, dz = 0;
    double Dx = 0, Dy = 0, Dz = 0;
    double Ex = 0, Ey = 0, Ez = 0;
    int32_t steps = 0;
};

// Cubic spline through the vertices, `steps` samples a segment (<= 0: 4),
// then generalised when tolerance > 0. 1 when the output has points; 0
// (and a plain copy of the input) for fewer than four distinct vertices.
int32_t SmoothLine(const _FPOINT* points, int32_t count, ZuArray<_FPOINT>& out, double tolerance,
                   int32_t steps);
int32_t SmoothLineArray(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double tolerance, int32_t steps);
// Cubic spline through the control points, `steps` samples a span (not
// positive: 4), a ring when the first and last points are equal; the
// control points themselves when no spline can be set up. With tolerance
// > 0 and flag bit 0 then SimplifyBySector. 1 when the output has more than
// one point.
int32_t InterpolatingSpline(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double tolerance,
                            int32_t steps, int32_t flags);
// InterpolatingSpline with its steps above 3, else 20.
int32_t SmoothPolyline(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double tolerance, int32_t steps,
                       int32_t flags);

// Cubic Bezier spline through the points, `steps` samples a segment; the
// control points come from one linear system of 2n unknowns per
// coordinate. 0 for fewer than four points, steps below 1 or a singular
// system. Appends to out.
int32_t BezierSmooth(const std::vector<_FPOINT>& points, int32_t steps, std::vector<_FPOINT>& out);
// Control points A (after each point) and B (before the next).
bool BezierControlPoints(const std::vector<_FPOINT>& points, std::vector<_FPOINT>& a,
                         std::vector<_FPOINT>& b);

// Uniform cubic B-spline of the points sampled every `step` in t from -1 to
// n, the end points repeated. 1 when the output has more than one point.
int32_t BSplineResample(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double step);
_FPOINT BSplinePoint(double t, const ZuArray<_FPOINT>& in);
double BSplineWeight(double x);
