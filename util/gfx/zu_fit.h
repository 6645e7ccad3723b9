#pragma once
// Least-squares fits between control-point arrays (similarity and affine),
// exact eight-parameter transforms through four point pairs (bilinear and
// projective), and the dense solvers behind them. Everything runs on the
// caller's thread and keeps no state.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "util/gfx/zu_geom.h"

// Result of a fit: X = a*x + b*y + c, Y = d*x + e*y + f.
struct ZuFitResult {
    int32_t type = 0;  // 0 none, 1 similarity (Helmert), 2 affine
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    double rms = 0;    // sqrt(sum of squared residuals / n)
    double sigma = 0;  // sqrt(sum / (2n - unknowns)); 0 with too few pairs
    int32_t n = 0;
    double weightSum = 0;  // n when no weights were used

    void Clear() { *this = ZuFitResult(); }
    // Writes the transformed x, y for type 1 or 2 and returns 1; else 0.
    int Transform(const _FPOINT& p, double out[2]) const;
    // Parameter, count and residual lines, each ending in CR LF. Kind 1 (a
    // plane target frame) swaps the parameters into its x-north order; kind 2
    // (degrees) writes sigma as d:mm:ss. Empty for types other than 1 and 2.
    QString Report(int kind) const;
};

struct ZuAffine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    void FromFit(const ZuFitResult& fit);
    // x and y transformed, z copied.
    void Apply(const _FPOINT& in, _FPOINT& out) const;
};

namespace ZuGeom {

// Flags of the two fits.
enum : int {
    kFitWeighted = 1,   // weight each pair by the source point's z
    kFitNoScale = 2,    // Helmert: rotation and shift only
    kFitNoRotation = 4  // Helmert: scale and shift only (without kFitNoScale)
};

// Similarity fit X = a*u + b*v + c, Y = -b*u + a*v + f. 0 for unequal
// arrays, fewer than 2 pairs (result untouched) or a singular system (result
// filled with what the elimination gave); else 1.
int FitHelmert(const FPointArray& src, const FPointArray& dst, ZuFitResult& out, FPointArray* residuals,
               int flags);
int FitHelmert(const FPointVector& src, const FPointVector& dst, ZuFitResult& out, FPointArray* residuals,
               int flags);
// Six-parameter fit. 0 for unequal arrays or fewer than 3 pairs (result
// untouched); 0 when a solve failed (result filled all the same); else 1.
int FitAffine(const FPointArray& src, const FPointArray& dst, ZuFitResult& out, FPointArray* residuals,
              int flags);
int FitAffine(const FPointVector& src, const FPointVector& dst, ZuFitResult& out, FPointArray* residuals,
              int flags);

// X = c0*xy + c1*x + c2*y + c3, Y = c4*xy + c5*x + c6*y + c7 through four
// pairs; 0 and out untouched when singular.
int FitBilinear(const _FPOINT src[4], const _FPOINT dst[4], double out[8]);
// X = (a*x + b*y + c) / (g*x + h*y + 1), Y = (d*x + e*y + f) / (same), out
// = a..h; written whatever the solver answers, which is returned.
int FitProjectiveQuad(const _FPOINT src[4], const _FPOINT dst[4], double out[8]);

// Gauss-Jordan elimination with partial pivoting on an n x (n + 1)
// row-major augmented matrix; the last column receives the solution. 0 when a
// pivot column is all zero (at once) or a pivot fell below 1e-12 (after
// finishing).
int SolveLinear(double* augmented, int n);
int SolveLinear(std::vector<double>& augmented, int n);

// Crout decomposition with partial pivoting on implicitly scaled rows, in
// place. 0 when a row is all zero.
int LuDecompose(double** rows, int n, int* permutation, double* parity);
// Forward and back substitution; b is the right-hand side in, solution out.
void LuSolve(double* const* rows, int n, const int* permutation, double* b);
// Replaces the matrix by the transpose of its inverse; 0 (matrix unchanged)
// when the decomposition fails.
int InverseTranspose(double** rows, int n);

// Floating remainder of x / n, sign of x.
double FModInt(double x, int32_t n);

}  // namespace ZuGeom
