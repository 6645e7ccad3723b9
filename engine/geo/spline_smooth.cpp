/*
 * Turns a sparse polyline into a denser smooth one by three independent methods. SplineCurve runs
 * through the points: Init stores the knots, Solve finds the tangents and Emit samples the
 * segments, in that order, with SmoothLine driving them and optionally thinning the result. The
 * Bezier path also passes through the points, but gets its control points from a banded linear
 * system. The B-spline path only approximates the points between its ends, and needs no system at
 * all. For closed lines, the first two methods add a wrapped neighbour at each end and cut the
 * extra segments off after sampling.
 */
#include "engine/geo/spline_smooth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "engine/geo/line_generalise.h"

namespace {

// Arrays of the spline block.
enum : int32_t {
    // Each name stands for one run of knot-count doubles in the single block that Init allocates,
    // so a new array must be listed before kArrayCount.
    kX,
    kY,
    kZ,  // knots
    kDx,
    kDy,
    kDz,  // chords
    kTx,
    kTy,
    kTz,  // tangents at the knots (D)
    kEx,
    kEy,
    kEz,     // end tangents of the segments (E)
    kRatio,  // chord-length ratios
    kA,
    kB,
    kC,  // the three diagonals
    kRhs,
    kScratch,  // right side and the previous Jacobi sweep
    kArrayCount
};

constexpr int32_t kJacobiSweeps = 10;
// More B-spline samples than this is a caller's error, not a curve.
constexpr double kMaxSamples = 1e8;

// Closed lines are recognised by this exact x, y comparison, so ends that differ only in z still
// count as closed.
bool Same2D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

bool Same3D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// [P(n-2), P0 .. P(n-1), P1]: a closed ring with one segment of run-in and
// one of run-out, so its joint is as smooth as any other knot.
std::vector<_FPOINT> ExtendClosed(const _FPOINT* p, int32_t n)
{
    // Needs n of at least 2 and a last point that repeats the first; that is why the neighbour
    // before P0 is p[n - 2]. The ring A B C A becomes C A B C A B.
    std::vector<_FPOINT> ext;
    ext.reserve(static_cast<size_t>(n) + 2);
    ext.push_back(p[n - 2]);
    ext.insert(ext.end(), p, p + n);
    ext.push_back(p[1]);
    return ext;
}

void CopyToArray(const _FPOINT* p, size_t n, ZuArray<_FPOINT>& out)
{
    out.SetSize(static_cast<int>(n));
    std::copy(p, p + n, out.GetData());
}

int32_t BezierOpen(const std::vector<_FPOINT>& p, int32_t steps, std::vector<_FPOINT>& out)
{
    std::vector<_FPOINT> a;
    std::vector<_FPOINT> b;
    if (!BezierControlPoints(p, a, b)) return 0;
    const size_t n = p.size();
    // Appends to out. Each segment is sampled from t = 0 up to but not including t = 1, since that
    // point opens the next segment, and the last point is added at the end. Four points with 5
    // steps give 3 * 5 + 1 = 16 samples.
    out.reserve(out.size() + (n - 1) * static_cast<size_t>(steps) + 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        for (int32_t s = 0; s < steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            const double u = 1 - t;
            // Cubic Bernstein weights, which sum to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
            const double w0 = u * u * u;
            const double w1 = 3 * t * u * u;
            const double w2 = 3 * t * t * u;
            const double w3 = t * t * t;
            out.push_back(_FPOINT(w0 * p[k].x + w1 * a[k].x + w2 * b[k].x + w3 * p[k + 1].x,
                                  w0 * p[k].y + w1 * a[k].y + w2 * b[k].y + w3 * p[k + 1].y,
                                  w0 * p[k].z + w1 * a[k].z + w2 * b[k].z + w3 * p[k + 1].z));
        }
    }
    out.push_back(p[n - 1]);
    return 1;
}

}  // namespace

// --- SplineCurve -------------------------------------------------------------

bool SplineCurve::Init(const _FPOINT* points, int32_t count, bool planar)
{
    planar_ = planar;
    // The count stays 0 on every failure, which makes a later Solve return at once and Emit
    // produce nothing.
    n_ = 0;
    if (!points || count <= 0) return false;
    std::vector<_FPOINT> knots;
    try {
        knots.reserve(static_cast<size_t>(count));
        knots.push_back(points[0]);
        for (int32_t i = 1; i < count; ++i) {
            // Only consecutive repeats are dropped, compared in x, y and z even for a planar
            // curve. At least four knots must remain.
            if (!Same3D(points[i], knots.back())) knots.push_back(points[i]);
        }
        if (knots.size() < 4) return false;
        n_ = static_cast<int32_t>(knots.size());
        block_.assign(static_cast<size_t>(kArrayCount) * knots.size(), 0.0);
    } catch (const std::bad_alloc&) {
        n_ = 0;
        return false;
    }
    double* x = Array(kX);
    double* y = Array(kY);
    double* z = Array(kZ);
    for (int32_t i = 0; i < n_; ++i) {
        x[i] = knots[static_cast<size_t>(i)].x;
        y[i] = knots[static_cast<size_t>(i)].y;
        z[i] = knots[static_cast<size_t>(i)].z;
    }
    return true;
}

void SplineCurve::SolveTridiagonal(const double* a, const double* b, const double* c, const double* r,
                                   double* x, double* scratch, int32_t n)
{
    // Jacobi iteration started from r / b. Each sweep reads only the previous one, kept in
    // scratch, so scratch and r must not overlap x. The number of sweeps is fixed, a[0] and c[n -
    // 1] are never read, and no b may be 0.
    for (int32_t i = 0; i < n; ++i) x[i] = r[i] / b[i];
    for (int32_t sweep = 0; sweep < kJacobiSweeps; ++sweep) {
        std::copy(x, x + n, scratch);
        for (int32_t i = 0; i < n; ++i) {
            double s = r[i];
            if (i > 0) s -= a[i] * scratch[i - 1];
            if (i + 1 < n) s -= c[i] * scratch[i + 1];
            x[i] = s / b[i];
        }
    }
}

// Finds the tangent D at each knot so that direction and curvature run on smoothly from one
// segment to the next. Each segment has its own parameter from 0 to 1, so chord-length ratios
// convert derivatives between neighbours. The matrix depends only on those ratios and is shared by
// x, y and z; only the right side changes.
void SplineCurve::Solve()
{
    const int32_t n = n_;
    if (n < 4) return;
    const double* knot[3] = {Array(kX), Array(kY), Array(kZ)};
    double* chord[3] = {Array(kDx), Array(kDy), Array(kDz)};
    double* tangent[3] = {Array(kTx), Array(kTy), Array(kTz)};
    double* end[3] = {Array(kEx), Array(kEy), Array(kEz)};
    double* r = Array(kRatio);
    double* a = Array(kA);
    double* b = Array(kB);
    double* c = Array(kC);
    double* rhs = Array(kRhs);
    double* scratch = Array(kScratch);

    std::vector<double> len(static_cast<size_t>(n - 1));
    for (int32_t i = 0; i + 1 < n; ++i) {
        for (int32_t k = 0; k < 3; ++k) chord[k][i] = knot[k][i + 1] - knot[k][i];
        // With zero z chords the lengths are measured in x and y, the z tangents come out as 0,
        // and each segment keeps the z of its first knot.
        if (planar_) chord[2][i] = 0;
        len[static_cast<size_t>(i)] =
            std::sqrt(chord[0][i] * chord[0][i] + chord[1][i] * chord[1][i] + chord[2][i] * chord[2][i]);
    }
    for (int32_t i = 0; i + 2 < n; ++i) {
        // Knots that differ only in z have no planar chord; treat the ratio
        // as even rather than divide by zero.
        const double next = len[static_cast<size_t>(i + 1)];
        r[i] = next > 0 ? len[static_cast<size_t>(i)] / next : 1;
    }
    // The last segment has no successor, so its end tangent is taken unscaled from the last knot.
    r[n - 2] = 1;
    r[n - 1] = 1;

    // The first and last rows set the second derivative to 0 at the two ends of the curve.
    a[0] = 0;
    b[0] = 2;
    c[0] = r[0];
    for (int32_t i = 1; i + 1 < n; ++i) {
        // Row i equates the second derivatives on both sides of knot i, where q is the previous
        // chord length over the next. With equal chords the row is 1, 4, 1 and its right side is 3
        // * (d[i] + d[i - 1]).
        const double q = r[i - 1];
        a[i] = 1;
        b[i] = 2 * q * (1 + q);
        c[i] = q * q * r[i];
    }
    a[n - 1] = 1;
    b[n - 1] = 2 * r[n - 2];
    c[n - 1] = 0;

    for (int32_t k = 0; k < 3; ++k) {
        const double* d = chord[k];
        rhs[0] = 3 * d[0];
        for (int32_t i = 1; i + 1 < n; ++i) {
            const double q = r[i - 1];
            rhs[i] = 3 * (q * q * d[i] + d[i - 1]);
        }
        rhs[n - 1] = 3 * d[n - 2];
        SolveTridiagonal(a, b, c, rhs, tangent[k], scratch, n);
        // E is the tangent at the next knot, rescaled from that segment's parameter to this one's.
        for (int32_t i = 0; i + 1 < n; ++i) end[k][i] = r[i] * tangent[k][i + 1];
    }
}

void SplineCurve::Emit(int32_t steps, ZuArray<_FPOINT>& out) const
{
    const double* x = Array(kX);
    const double* y = Array(kY);
    const double* z = Array(kZ);
    for (int32_t i = 0; i + 1 < n_; ++i) {
        SplineSegment seg;
        seg.dx = Array(kDx)[i];
        seg.dy = Array(kDy)[i];
        seg.dz = Array(kDz)[i];
        seg.Dx = Array(kTx)[i];
        seg.Dy = Array(kTy)[i];
        seg.Dz = Array(kTz)[i];
        seg.Ex = Array(kEx)[i];
        seg.Ey = Array(kEy)[i];
        seg.Ez = Array(kEz)[i];
        seg.steps = steps;
        // Each segment yields its start knot plus samples up to and including t = 1, which is
        // steps + 1 points, so inner joints occur twice. SmoothLine relies on this count when it
        // trims a ring.
        out.Add(_FPOINT(x[i], y[i], z[i]));
        for (int32_t s = 1; s <= seg.steps; ++s) {
            const double t = static_cast<double>(s) / seg.steps;
            // Hermite weights for the chord, the start tangent and the end tangent. At t = 0.5
            // they are 0.5, 0.125 and -0.125; at t = 1 only the chord counts, which lands on the
            // next knot.
            const double h1 = t * t * (3 - 2 * t);
            const double h2 = t * (t - 1) * (t - 1);
            const double h3 = t * t * (t - 1);
            out.Add(_FPOINT(x[i] + seg.dx * h1 + seg.Dx * h2 + seg.Ex * h3,
                            y[i] + seg.dy * h1 + seg.Dy * h2 + seg.Ey * h3,
                            z[i] + seg.dz * h1 + seg.Dz * h2 + seg.Ez * h3));
        }
    }
}

// --- SmoothLine ---------------------------------------------------------------

int32_t SmoothLine(const _FPOINT* points, int32_t count, ZuArray<_FPOINT>& out, double tolerance,
                   int32_t steps)
{
    if (steps <= 0) steps = 4;
    if (!points || count <= 0) {
        out.RemoveAll();
        return 0;
    }
    try {
        // The output may be the array the points live in.
        const std::vector<_FPOINT> input(points, points + count);
        out.RemoveAll();
        const bool closed = count >= 2 && Same2D(input.front(), input.back());
        const std::vector<_FPOINT> knots = closed ? ExtendClosed(input.data(), count) : input;

        SplineCurve curve;
        if (!curve.Init(knots.data(), static_cast<int32_t>(knots.size()))) {
            // With too few knots the result is 0, yet out holds the input points unchanged.
            CopyToArray(input.data(), input.size(), out);
            return 0;
        }
        curve.Solve();
        if (closed) {
            ZuArray<_FPOINT> all;
            curve.Emit(steps, all);
            const size_t per = static_cast<size_t>(steps) + 1;
            // KnotCount() - 1 segments were emitted, and the run-in and run-out go. A ring of 5
            // points has 7 knots and 6 segments; with 4 steps each takes 5 points, so 20 points
            // are kept, starting at index 5.
            const size_t keep = static_cast<size_t>(curve.KnotCount() - 3) * per;
            CopyToArray(all.GetData() + per, keep, out);
        } else {
            curve.Emit(steps, out);
        }

        if (tolerance > 0 && out.GetSize() > 0) {
            // Thinning takes two passes: a strip pass at 0.3 of the tolerance into scratch, then a
            // sector pass back into out. If the second leaves fewer than two points, or two that
            // coincide as a ring's ends can, the strip result is used instead.
            std::vector<_FPOINT> scratch(static_cast<size_t>(out.GetSize()));
            const int32_t k =
                GeneraliseByStrip(out.GetData(), out.GetSize(), 0.3 * tolerance, scratch.data());
            if (k > 2) {
                const int32_t m = SimplifyBySector(scratch.data(), k, tolerance, out.GetData());
                if (m < 2 || (m == 2 && Same2D(out[0], out[1])))
                    CopyToArray(scratch.data(), static_cast<size_t>(k), out);
                else
                    out.SetSize(m);
            }
        }
        // A ring must close exactly, whatever rounding the samples took.
        if (closed && out.GetSize() > 0) out[out.GetSize() - 1] = out[0];
    } catch (const std::bad_alloc&) {
        // Unlike the case of too few knots, running out of memory leaves out empty.
        out.RemoveAll();
        return 0;
    }
    return out.GetSize() > 0 ? 1 : 0;
}

int32_t SmoothLineArray(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double tolerance, int32_t steps)
{
    return SmoothLine(in.GetData(), in.GetSize(), out, tolerance, steps);
}

int32_t InterpolatingSpline(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double tolerance,
                            int32_t steps, int32_t flags)
{
    // The copy is needed because clearing out would otherwise empty the input as well.
    if (&in == &out) {
        const ZuArray<_FPOINT> copy(in);
        return InterpolatingSpline(copy, out, tolerance, steps, flags);
    }
    out.RemoveAll();
    // Tolerance 0 keeps SmoothLine from thinning; that happens below, and only when bit 0 of flags
    // is set. If smoothing fails the raw points are used, so three points with flags 0 come back
    // as they are with result 1.
    if (!SmoothLineArray(in, out, 0, steps > 0 ? steps : 4)) out.Copy(in);
    if (tolerance > 0 && (flags & 1)) {
        const int32_t m = SimplifyBySector(out.GetData(), out.GetSize(), tolerance, out.GetData());
        if (m < 2 || (m == 2 && Same2D(out[0], out[1]))) return 0;
        out.SetSize(m);
    }
    return out.GetSize() > 1 ? 1 : 0;
}

int32_t SmoothPolyline(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double tolerance, int32_t steps,
                       int32_t flags)
{
    // A step count of 3 or less is replaced by 20, while 4 and above are used as given.
    return InterpolatingSpline(in, out, tolerance, steps > 3 ? steps : 20, flags);
}

// --- Bezier ------------------------------------------------------------------

namespace {

// The control-point system has at most four non-zeros a row, in columns
// row - 2 .. row + 1; with partial pivoting the fill reaches row + 3. Row r
// is kept as the six columns r - 2 .. r + 3.
class BandSystem {
public:
    explicit BandSystem(size_t n) : rows_(n), rhs_(n) {}

    // Valid only for c from r - 2 to r + 3, with no check. Adding 2 before subtracting r keeps the
    // unsigned index from wrapping: row 5, column 3 is slot 0 and column 8 is slot 5. Entries that
    // are never set are 0.
    double& At(size_t r, size_t c) { return rows_[r][c + 2 - r]; }
    std::array<double, 3>& Rhs(size_t r) { return rhs_[r]; }

    // Gaussian elimination with partial pivoting; false when a pivot is 0
    // or the solution is not finite. The solution replaces the right side.
    bool Solve()
    {
        const size_t n = rows_.size();
        for (size_t i = 0; i < n; ++i) {
            // Column i reaches no further down than row i + 2, and a row swapped up from there
            // reaches column i + 3. These two limits keep every access inside the six stored
            // columns and the work linear in n.
            const size_t last = std::min(i + 2, n - 1);
            size_t p = i;
            for (size_t r = i + 1; r <= last; ++r) {
                if (std::fabs(At(r, i)) > std::fabs(At(p, i))) p = r;
            }
            if (At(p, i) == 0) return false;
            const size_t right = std::min(i + 3, n - 1);
            if (p != i) {
                for (size_t c = i; c <= right; ++c) std::swap(At(i, c), At(p, c));
                std::swap(rhs_[i], rhs_[p]);
            }
            for (size_t r = i + 1; r <= last; ++r) {
                const double f = At(r, i) / At(i, i);
                if (f == 0) continue;
                At(r, i) = 0;
                for (size_t c = i + 1; c <= right; ++c) At(r, c) -= f * At(i, c);
                for (size_t k = 0; k < 3; ++k) rhs_[r][k] -= f * rhs_[i][k];
            }
        }
        // Back substitution from the last row up. The matrix has been overwritten by now, so a
        // system can be solved only once.
        for (size_t i = n; i-- > 0;) {
            const size_t right = std::min(i + 3, n - 1);
            for (size_t k = 0; k < 3; ++k) {
                double s = rhs_[i][k];
                for (size_t c = i + 1; c <= right; ++c) s -= At(i, c) * rhs_[c][k];
                rhs_[i][k] = s / At(i, i);
                if (!std::isfinite(rhs_[i][k])) return false;
            }
        }
        return true;
    }

private:
    std::vector<std::array<double, 6>> rows_;
    std::vector<std::array<double, 3>> rhs_;
};

}  // namespace

// Finds control points A_k and B_k for which first and second derivatives agree at the inner
// points. Returns false for fewer than two points, a failed solve or lack of memory.
bool BezierControlPoints(const std::vector<_FPOINT>& points, std::vector<_FPOINT>& a, std::vector<_FPOINT>& b)
{
    const size_t n = points.size();
    if (n < 2) return false;
    // Unknown A_k is column 2k, B_k column 2k + 1; one elimination serves
    // x, y and z. The system is banded, so it is solved in O(n) rather than
    // by dense elimination, which is O(n^3) in time and O(n^2) in memory.
    const size_t unknowns = 2 * n;
    try {
        BandSystem m(unknowns);
        auto rhs = [&](size_t row, double f, const _FPOINT& p) { m.Rhs(row) = {f * p.x, f * p.y, f * p.z}; };
        // The row order keeps the matrix within its band: one end row, two rows for each k from 1
        // to n - 1, and one end row make 2n rows, matching the 2n unknowns.
        size_t row = 0;
        m.At(row, 0) = -2;
        m.At(row, 1) = 1;
        rhs(row, -1, points[0]);
        ++row;
        for (size_t k = 1; k < n; ++k) {
            // B_{k-1} + A_k = 2 P_k puts P_k midway between its two control points, which makes
            // the first derivative continuous.
            m.At(row, 2 * k - 1) = 1;  // B_{k-1}
            m.At(row, 2 * k) = 1;      // A_k
            rhs(row, 2, points[k]);
            ++row;
            // This row equates the second derivatives on both sides of P_k; P_k itself cancels
            // out, so the right side is 0.
            m.At(row, 2 * k - 2) = 1;   // A_{k-1}
            m.At(row, 2 * k - 1) = -2;  // B_{k-1}
            m.At(row, 2 * k) = 2;       // A_k
            m.At(row, 2 * k + 1) = -1;  // B_k
            m.Rhs(row) = {0, 0, 0};
            ++row;
        }
        m.At(row, 2 * n - 2) = 1;
        m.At(row, 2 * n - 1) = -2;
        rhs(row, -1, points[n - 1]);
        if (!m.Solve()) return false;
        a.assign(n, _FPOINT());
        b.assign(n, _FPOINT());
        // The last pair, A_{n-1} and B_{n-1}, belongs to no sampled segment: BezierOpen stops at
        // pair n - 2.
        for (size_t k = 0; k < n; ++k) {
            const auto& va = m.Rhs(2 * k);
            const auto& vb = m.Rhs(2 * k + 1);
            a[k] = _FPOINT(va[0], va[1], va[2]);
            b[k] = _FPOINT(vb[0], vb[1], vb[2]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t BezierSmooth(const std::vector<_FPOINT>& points, int32_t steps, std::vector<_FPOINT>& out)
{
    const size_t n = points.size();
    // Samples are appended, so what out already holds stays in front of them.
    if (n < 4 || steps < 1) return 0;
    try {
        if (Same2D(points.front(), points.back())) {
            std::vector<_FPOINT> ring;
            if (BezierOpen(ExtendClosed(points.data(), static_cast<int32_t>(n)), steps, ring)) {
                // One segment is cut from each end of the extended ring. With 5 points and 10
                // steps, 61 samples shrink to 41, running from the first point round to its
                // repeat. If the ring cannot be solved, the points are treated as an open line.
                const size_t b = static_cast<size_t>(steps);
                out.insert(out.end(), ring.begin() + static_cast<std::ptrdiff_t>(b),
                           ring.end() - static_cast<std::ptrdiff_t>(b));
                return 1;
            }
        }
        return BezierOpen(points, steps, out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// --- B-spline ----------------------------------------------------------------

double BSplineWeight(double x)
{
    const double ax = std::fabs(x);
    if (ax < 1) return (3 * ax * ax * ax - 6 * ax * ax + 4) / 6;
    if (ax < 2) {
        const double u = 2 - ax;
        return u * u * u / 6;
    }
    return 0;
}

_FPOINT BSplinePoint(double t, const ZuArray<_FPOINT>& in)
{
    const int32_t n = in.GetSize();
    _FPOINT p(0, 0, 0);
    if (n <= 0 || !std::isfinite(t)) return p;
    // Only knots within two of t carry weight; the rest add exact zeros.
    const double lo = std::max(-2.0, std::floor(t) - 2);
    const double hi = std::min(static_cast<double>(n) + 1, std::floor(t) + 2);
    for (double di = lo; di <= hi; ++di) {
        const double w = BSplineWeight(t - di);
        if (w == 0) continue;
        // Indices beyond either end reuse the end point. At t = -1 all the weight falls on in[0],
        // and at t = n on the last point, so the curve starts and ends there although it need not
        // touch the points between.
        const int32_t i = std::clamp(static_cast<int32_t>(di), 0, n - 1);
        p.x += w * in[i].x;
        p.y += w * in[i].y;
        p.z += w * in[i].z;
    }
    return p;
}

int32_t BSplineResample(const ZuArray<_FPOINT>& in, ZuArray<_FPOINT>& out, double step)
{
    if (&in == &out) {
        const ZuArray<_FPOINT> copy(in);
        return BSplineResample(copy, out, step);
    }
    out.RemoveAll();
    const int32_t n = in.GetSize();
    // Writing the test as !(step > 0) also rejects NaN, and the sample limit bounds the loop
    // before it starts.
    if (n <= 0 || !(step > 0) || !std::isfinite(step) || (static_cast<double>(n) + 1) / step > kMaxSamples)
        return 0;
    for (int64_t k = 0;; ++k) {
        // t is computed from k rather than summed, so rounding does not build up. Five points with
        // step 0.5 give 13 values, from -1 to 5.
        const double t = -1 + static_cast<double>(k) * step;
        if (t > n) break;
        const _FPOINT p = BSplinePoint(t, in);
        if (out.GetSize() > 0 && Same3D(p, out[0])) continue;
        out.Add(p);
    }
    return out.GetSize() > 1 ? 1 : 0;
}
