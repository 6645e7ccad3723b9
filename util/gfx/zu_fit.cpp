/*
 * Fits plane transforms to matched point pairs by least squares and supplies the dense linear
 * algebra for it. The public Helmert and affine fits check the point counts and pass on to one
 * worker each, which sums up normal equations, solves them with SolveLinear and stores the
 * coefficients in a ZuFitResult. The residuals are then computed through that result's own
 * Transform, so its type and coefficients have to be set first. The two four-point fits solve
 * eight equations with the same solver and return bare coefficients. LuDecompose and LuSolve form
 * a separate pair, joined by the permutation array, on which InverseTranspose is built.
 */
#include "util/gfx/zu_fit.h"

#include <cmath>
#include <utility>

#include "util/core/zu_str_keyline.h"
#include "util/core/zu_str_number.h"

namespace {

// An absolute limit, not one relative to the matrix: a smaller pivot makes SolveLinear return 0
// even though it carries on to the end.
constexpr double kTinyPivot = 1e-12;

// Squared residual sum of a fit over the unweighted source points; fills the
// residual array (fitted minus target) when one is given.
double Residuals(const ZuFitResult& fit, const _FPOINT* src, const _FPOINT* dst, int n,
                 FPointArray* residuals)
{
    if (residuals) residuals->SetSize(n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // Transform leaves t unset unless the fit has type 1 or 2, so the workers fill in the
        // result before they call this.
        double t[2];
        fit.Transform(_FPOINT(src[i].x, src[i].y), t);
        const double dx = t[0] - dst[i].x;
        const double dy = t[1] - dst[i].y;
        if (residuals) {
            (*residuals)[i].x = dx;
            (*residuals)[i].y = dy;
        }
        sum += dx * dx + dy * dy;
    }
    return sum;
}

// Weighted least squares: every sum carries the weight once, so a uniform
// weight leaves the fit as it is and exact data stays exact.
int Helmert(const _FPOINT* src, const _FPOINT* dst, int n, ZuFitResult& out, FPointArray* residuals,
            int flags)
{
    const bool weighted = (flags & ZuGeom::kFitWeighted) != 0;
    const bool centred = (flags & (ZuGeom::kFitNoScale | ZuGeom::kFitNoRotation)) != 0;
    // The z of a source point is its weight when kFitWeighted is set; otherwise each pair counts
    // as 1.
    auto weight = [&](int i) { return weighted ? src[i].z : 1.0; };

    // Centring decouples the scale and rotation terms from the shift, so
    // forcing one of them afterwards leaves the others optimal.
    double mx = 0, my = 0;
    // Without centring, mx and my stay 0 and the sums below use the raw coordinates.
    if (centred) {
        double w = 0;
        for (int i = 0; i < n; ++i) {
            w += weight(i);
            mx += weight(i) * src[i].x;
            my += weight(i) * src[i].y;
        }
        if (w != 0) {
            mx /= w;
            my /= w;
        }
    }

    double W = 0, Su = 0, Sv = 0, Suv2 = 0, SX = 0, SY = 0;
    double SuX = 0, SuY = 0, SvX = 0, SvY = 0;
    for (int i = 0; i < n; ++i) {
        const double w = weight(i);
        const double u = src[i].x - mx;
        const double v = src[i].y - my;
        const double X = dst[i].x;
        const double Y = dst[i].y;
        W += w;
        Su += w * u;
        Sv += w * v;
        Suv2 += w * (u * u + v * v);
        SX += w * X;
        SY += w * Y;
        SuX += w * u * X;
        SuY += w * u * Y;
        SvX += w * v * X;
        SvY += w * v * Y;
    }
    // Normal equations of X = a·u + b·v + c and Y = -b·u + a·v + f, with the unknowns in the order
    // a, b, c, f. Each row has four coefficients and its right side, so the solution ends up at
    // indices 4, 9, 14 and 19.
    double m[4 * 5] = {
        Suv2, 0, Su, Sv, SuX + SvY, 0, Suv2, Sv, -Su, SvX - SuY, Su, Sv, W, 0, SX, Sv, -Su, 0, W, SY,
    };
    const int solved = ZuGeom::SolveLinear(m, 4);

    // These are read even when solving failed, so out is overwritten either way and its
    // coefficients count only if the return value is 1.
    double a = m[4], b = m[9], c = m[14], f = m[19];
    // The scale of the transform is sqrt(a² + b²), and dividing by it keeps the angle: a = 3, b =
    // 4 becomes 0.6 and 0.8.
    if (flags & ZuGeom::kFitNoScale) {
        const double s = std::sqrt(a * a + b * b);
        if (s != 0) {
            a /= s;
            b /= s;
        }
    } else if (flags & ZuGeom::kFitNoRotation) {
        // With centred data a does not depend on b, so it is still the least-squares value once b
        // is dropped.
        b = 0;
    }
    // The shift was solved for centred coordinates and is carried back to raw ones here. This has
    // to follow the forcing above, because it uses the final a and b.
    if (centred) {
        c -= a * mx + b * my;
        f -= -b * mx + a * my;
    }

    out.Clear();
    out.type = 1;
    out.a = a;
    out.b = b;
    out.c = c;
    // Storing -b and a as the second row lets Transform use one formula for both types.
    out.d = -b;
    out.e = a;
    out.f = f;
    out.n = n;
    out.weightSum = W;
    const double sum = Residuals(out, src, dst, n, residuals);
    out.rms = std::sqrt(sum / n);
    // Each point gives two equations, from which the number of free parameters is taken: three
    // points and four parameters leave 6 - 4 = 2. Up to two points sigma is reported as 0.
    const int k = centred ? 3 : 4;
    out.sigma = n > 2 ? std::sqrt(sum / (2 * n - k)) : 0;
    return solved;
}

// X and Y have no unknown in common, so the six-parameter fit splits into two systems of three
// unknowns with the same matrix and different right sides.
int Affine(const _FPOINT* src, const _FPOINT* dst, int n, ZuFitResult& out, FPointArray* residuals, int flags)
{
    const bool weighted = (flags & ZuGeom::kFitWeighted) != 0;
    double Sxx = 0, Sxy = 0, Syy = 0, Sx = 0, Sy = 0, W = 0;
    double SxX = 0, SyX = 0, SX = 0, SxY = 0, SyY = 0, SY = 0;
    for (int i = 0; i < n; ++i) {
        const double w = weighted ? src[i].z : 1.0;
        const double x = src[i].x, y = src[i].y;
        const double X = dst[i].x, Y = dst[i].y;
        Sxx += w * x * x;
        Sxy += w * x * y;
        Syy += w * y * y;
        Sx += w * x;
        Sy += w * y;
        W += w;
        SxX += w * x * X;
        SyX += w * y * X;
        SX += w * X;
        SxY += w * x * Y;
        SyY += w * y * Y;
        SY += w * Y;
    }
    // The matrix is written out twice because SolveLinear destroys its input. Rows are four wide,
    // which puts the solutions at indices 3, 7 and 11.
    double mx[3 * 4] = {Sxx, Sxy, Sx, SxX, Sxy, Syy, Sy, SyX, Sx, Sy, W, SX};
    double my[3 * 4] = {Sxx, Sxy, Sx, SxY, Sxy, Syy, Sy, SyY, Sx, Sy, W, SY};
    const int okX = ZuGeom::SolveLinear(mx, 3);
    const int okY = ZuGeom::SolveLinear(my, 3);

    out.Clear();
    out.type = 2;
    out.a = mx[3];
    out.b = mx[7];
    out.c = mx[11];
    out.d = my[3];
    out.e = my[7];
    out.f = my[11];
    out.n = n;
    out.weightSum = W;
    const double sum = Residuals(out, src, dst, n, residuals);
    out.rms = std::sqrt(sum / n);
    // Six parameters are used up by three points, so sigma starts at four: 8 - 6 = 2.
    out.sigma = n > 3 ? std::sqrt(sum / (2 * n - 6)) : 0;
    return okX && okY;
}

}  // namespace

// Returns 0 and leaves out untouched when the result holds no fit of type 1 or 2.
int ZuFitResult::Transform(const _FPOINT& p, double out[2]) const
{
    if (type != 1 && type != 2) return 0;
    out[0] = a * p.x + b * p.y + c;
    out[1] = d * p.x + e * p.y + f;
    return 1;
}

// Builds the text line by line from key and value. Kind 1 exchanges the roles of the axes, kind 2
// changes only how sigma is written, and a result without a fit gives an empty string.
QString ZuFitResult::Report(int kind) const
{
    QString text;
    if (type == 1) {
        if (kind == 1) {
            ZuStr::ReplaceAllDouble(QStringLiteral("a="), b, text);
            ZuStr::ReplaceAllDouble(QStringLiteral("b="), a, text);
            ZuStr::ReplaceAllDouble(QStringLiteral("x0="), f, text);
            ZuStr::ReplaceAllDouble(QStringLiteral("y0="), c, text);
        } else {
            ZuStr::ReplaceAllDouble(QStringLiteral("a="), a, text);
            ZuStr::ReplaceAllDouble(QStringLiteral("b="), b, text);
            ZuStr::ReplaceAllDouble(QStringLiteral("x0="), c, text);
            ZuStr::ReplaceAllDouble(QStringLiteral("y0="), f, text);
        }
    } else if (type == 2) {
        // For kind 1 the two rows of the affine matrix change places, so the keys a to c show d to
        // f.
        const double v[6] = {a, b, c, d, e, f};
        const double swapped[6] = {d, e, f, a, b, c};
        const double* p = kind == 1 ? swapped : v;
        const char16_t* keys[6] = {u"a=", u"b=", u"c=", u"d=", u"e=", u"f="};
        for (int i = 0; i < 6; ++i) ZuStr::ReplaceAllDouble(QString::fromUtf16(keys[i]), p[i], text);
    } else {
        return text;
    }
    ZuStr::ReplaceAllInt(QStringLiteral("n="), n, text);
    // An unweighted fit has a weight sum of exactly n, so this entry appears only where weights
    // made a difference.
    if (weightSum != n) ZuStr::ReplaceAllDouble(QStringLiteral("nWeight="), weightSum, text);
    ZuStr::ReplaceAll(QStringLiteral("sqrt(残差平方和/n)="), ZuStr::FormatDouble(rms, 3), text);
    text += QStringLiteral("\r\n'残差標準偏差\r\n");
    ZuStr::ReplaceAll(QStringLiteral("s="),
                      kind == 2 ? ZuStr::FormatDmsString(sigma, 3) : ZuStr::FormatDouble(sigma, 3), text);
    text += QStringLiteral("\r\n");
    return text;
}

// The type is not looked at, so the caller has to know that the fit succeeded.
void ZuAffine::FromFit(const ZuFitResult& fit)
{
    a = fit.a;
    b = fit.b;
    c = fit.c;
    d = fit.d;
    e = fit.e;
    f = fit.f;
}

// Both coordinates are computed before out is written, so in and out may be the same point. The z
// value passes through unchanged.
void ZuAffine::Apply(const _FPOINT& in, _FPOINT& out) const
{
    const double x = a * in.x + b * in.y + c;
    const double y = d * in.x + e * in.y + f;
    out = _FPOINT(x, y, in.z);
}

namespace ZuGeom {

// Four unknowns need two points at two equations each. Lists of different length or too few points
// return 0 with out untouched.
int FitHelmert(const FPointArray& src, const FPointArray& dst, ZuFitResult& out, FPointArray* residuals,
               int flags)
{
    if (src.GetSize() != dst.GetSize() || src.GetSize() < 2) return 0;
    return Helmert(src.GetData(), dst.GetData(), src.GetSize(), out, residuals, flags);
}

int FitHelmert(const FPointVector& src, const FPointVector& dst, ZuFitResult& out, FPointArray* residuals,
               int flags)
{
    if (src.size() != dst.size() || src.size() < 2) return 0;
    return Helmert(src.data(), dst.data(), static_cast<int>(src.size()), out, residuals, flags);
}

// Six unknowns need three points, and they must not lie on one line, or the normal matrix becomes
// singular.
int FitAffine(const FPointArray& src, const FPointArray& dst, ZuFitResult& out, FPointArray* residuals,
              int flags)
{
    if (src.GetSize() != dst.GetSize() || src.GetSize() < 3) return 0;
    return Affine(src.GetData(), dst.GetData(), src.GetSize(), out, residuals, flags);
}

int FitAffine(const FPointVector& src, const FPointVector& dst, ZuFitResult& out, FPointArray* residuals,
              int flags)
{
    if (src.size() != dst.size() || src.size() < 3) return 0;
    return Affine(src.data(), dst.data(), static_cast<int>(src.size()), out, residuals, flags);
}

// Finds X = out[0]·xy + out[1]·x + out[2]·y + out[3], and Y likewise from out[4] to out[7], so
// that the four pairs match exactly. Points 0,0, 1,0, 0,1 and 1,1 give out[3] = X of the first
// point. When solving fails, out keeps its old content.
int FitBilinear(const _FPOINT src[4], const _FPOINT dst[4], double out[8])
{
    double m[8 * 9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = src[i].x, y = src[i].y;
        // Each point fills two neighbouring rows, the even one for X and the odd one for Y.
        double* r0 = m + (2 * i) * 9;
        double* r1 = r0 + 9;
        r0[0] = x * y;
        r0[1] = x;
        r0[2] = y;
        r0[3] = 1;
        r0[8] = dst[i].x;
        r1[4] = x * y;
        r1[5] = x;
        r1[6] = y;
        r1[7] = 1;
        r1[8] = dst[i].y;
    }
    if (!SolveLinear(m, 8)) return 0;
    for (int i = 0; i < 8; ++i) out[i] = m[i * 9 + 8];
    return 1;
}

// Finds X = (out[0]·x + out[1]·y + out[2]) / (out[6]·x + out[7]·y + 1) and Y with out[3] to out[5]
// over the same denominator. Multiplying by the denominator makes the equations linear, which is
// where the products -X·x and -X·y come from.
int FitProjectiveQuad(const _FPOINT src[4], const _FPOINT dst[4], double out[8])
{
    double m[8 * 9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = src[i].x, y = src[i].y, X = dst[i].x, Y = dst[i].y;
        double* r0 = m + i * 9;
        double* r1 = m + (i + 4) * 9;
        r0[0] = x;
        r0[1] = y;
        r0[2] = 1;
        r0[6] = -X * x;
        r0[7] = -X * y;
        r0[8] = X;
        r1[3] = x;
        r1[4] = y;
        r1[5] = 1;
        r1[6] = -Y * x;
        r1[7] = -Y * y;
        r1[8] = Y;
    }
    const int solved = SolveLinear(m, 8);
    // out is written whether or not the system was solved, so the return value decides if it can
    // be used.
    for (int i = 0; i < 8; ++i) out[i] = m[i * 9 + 8];
    return solved;
}

// Gauss-Jordan elimination with row pivoting, in place, on n rows of n + 1 values whose last
// column is the right side. Unknown i is then at m[i * (n + 1) + n]. For 0 2 4 / 3 0 6 the rows
// are swapped and the last column ends as 2 and 2. A zero pivot stops halfway and leaves m partly
// reduced.
int SolveLinear(double* m, int n)
{
    if (!m || n <= 0) return 0;
    const int w = n + 1;
    int result = 1;
    for (int i = 0; i < n; ++i) {
        int best = i;
        double largest = std::fabs(m[i * w + i]);
        for (int j = i + 1; j < n; ++j) {
            const double v = std::fabs(m[j * w + i]);
            if (v > largest) {
                largest = v;
                best = j;
            }
        }
        // Written as a negation so that a NaN pivot is refused along with zero.
        if (!(largest > 0)) return 0;
        if (best != i) {
            for (int k = 0; k < w; ++k) std::swap(m[i * w + k], m[best * w + k]);
        }
        const double pivot = m[i * w + i];
        if (pivot == 0) return 0;
        if (largest < kTinyPivot || std::fabs(pivot) < kTinyPivot) result = 0;
        // Columns left of i are already zero in this row. The pivot was copied first because the
        // first division overwrites it.
        for (int k = i; k < w; ++k) m[i * w + k] /= pivot;
        // Clearing the column above the pivot as well as below makes a back substitution
        // unnecessary.
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            const double factor = m[j * w + i];
            if (factor == 0) continue;
            for (int k = i; k < w; ++k) m[j * w + k] -= factor * m[i * w + k];
        }
    }
    return result;
}

int SolveLinear(std::vector<double>& m, int n)
{
    // The size is checked in size_t, so n * (n + 1) can't overflow an int first.
    if (n <= 0 || m.size() < static_cast<size_t>(n) * (n + 1)) return 0;
    return SolveLinear(m.data(), n);
}

// Replaces a by its two triangular factors, column by column; the lower one has an implied
// diagonal of ones. perm[j] names the row swapped with row j at step j, and parity, which may be
// null, gets 1 or -1 for an even or odd number of swaps.
int LuDecompose(double** a, int n, int* perm, double* parity)
{
    if (!a || n <= 0) return 0;
    // Each row is judged relative to its largest element, so a row multiplied by 1000 gains no
    // advantage as pivot. A row of zeros returns 0 before a is changed.
    std::vector<double> scale(n);
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
        if (big == 0) return 0;
        scale[i] = 1.0 / big;
    }
    double d = 1;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double v = scale[i] * std::fabs(sum);
            if (v >= big) {
                big = v;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < n; ++k) std::swap(a[imax][k], a[j][k]);
            d = -d;
            // One direction is enough, since row j is finished and its scale is not read again.
            scale[imax] = scale[j];
        }
        perm[j] = imax;
        // A pivot of exactly zero is replaced by a tiny one to keep the divisions finite, and the
        // function still returns 1.
        if (a[j][j] == 0) a[j][j] = 1e-20;
        if (j != n - 1) {
            const double inv = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i) a[i][j] *= inv;
        }
    }
    if (parity) *parity = d;
    return 1;
}

// Needs a and perm as LuDecompose left them and overwrites b with the solution. The factors are
// only read, so one decomposition serves many right sides.
void LuSolve(double* const* a, int n, const int* perm, double* b)
{
    // Index of the first nonzero value in b; leading zeros contribute nothing and are skipped,
    // which pays off for unit vectors.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int ip = perm[i];
        double sum = b[ip];
        // The row swaps are replayed on b in the order in which they were made.
        b[ip] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
        } else if (sum != 0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

int InverseTranspose(double** rows, int n)
{
    if (!rows || n <= 0) return 0;
    // Decompose a copy so that a failure leaves the caller's matrix alone.
    ZuArray<double> lu;
    lu.SetSize(n * n);
    // LuDecompose expects row pointers, so these point into the flat block.
    std::vector<double*> lrows(n);
    for (int i = 0; i < n; ++i) {
        lrows[i] = lu.GetData() + i * n;
        for (int j = 0; j < n; ++j) lrows[i][j] = rows[i][j];
    }
    ZuArray<int> perm;
    perm.SetSize(n);
    double parity = 1;
    if (!LuDecompose(lrows.data(), n, perm.GetData(), &parity)) return 0;
    ZuArray<double> cols;
    cols.SetSize(n * n);
    for (int i = 0; i < n; ++i) {
        double* col = cols.GetData() + i * n;
        // Solving for unit vector i yields column i of the inverse; this needs the other elements
        // of col to be zero.
        col[i] = 1;
        LuSolve(lrows.data(), n, perm.GetData(), col);
    }
    // Column m of the inverse becomes row m: the transpose of the inverse.
    for (int m = 0; m < n; ++m)
        for (int l = 0; l < n; ++l) rows[m][l] = cols[m * n + l];
    return 1;
}

// The result takes the sign of x, so -5 with n = 3 gives -2, and n = 0 gives NaN.
double FModInt(double x, int32_t n) { return std::fmod(x, static_cast<double>(n)); }

}  // namespace ZuGeom
