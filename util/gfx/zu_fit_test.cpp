// Fit and solver tests. Figures marked "numpy" were produced by numpy 1.24
// (linalg.lstsq on the design matrices scaled by the square root of the
// weights, linalg.solve, linalg.inv); the data are eight control points
// from image pixels to plane metres with noise of about 0.3 m.

#include <gtest/gtest.h>

#include <cmath>

#include "util/core/zu_str_number.h"
#include "util/gfx/zu_fit.h"

namespace {

// Checks the fits, the four-point transforms and the linear solvers in two ways: against stored
// reference figures for the eight noisy pairs below, and against small systems whose answer can be
// worked out by hand. Src, Dst and Arr build new arrays on every call, so no state passes from one
// test to the next. Several failure cases first put a marker such as 42 or 9 into the output,
// which then shows whether a refused call left it alone.
const _FPOINT kSrc[] = {{625.1, 897.2}, {775.7, 225.2}, {300.2, 873.6}, {5.3, 821.2},
                        {797.1, 467.9}, {303.0, 278.4}, {254.9, 445.1}, {504.5, 553.5}};
// Src puts these into z. They add up to 15.08, the weightSum that the weighted affine case
// expects.
const double kWeight[] = {2.99, 2.48, 2.06, 2.97, 1.04, 0.9, 2.03, 0.61};
const _FPOINT kDst[] = {{-35991.537, 12658.333}, {-35826.667, 12345.513}, {-36157.479, 12611.12},
                        {-36304.459, 12552.828}, {-35846.629, 12466.709}, {-36078.314, 12319.504},
                        {-36125.325, 12396.403}, {-36009.79, 12476.676}};

struct FitOracle {
    const char* name;
    int flags;
    // HelmertMatchesNumpy reads p[0] to p[3] as a, b, c, f in each of its cases, so a case without
    // rotation stores 0 at p[1].
    double p[6];  // affine a..f; Helmert a, b, c, f; no-rotation a, c, f
    // The two differ only in the divisor. Eight pairs give 16 equations, so sigma = rms * sqrt(8 /
    // (16 - unknowns)); the unweighted affine case has 0.33102 * sqrt(8 / 10) = 0.29608. New
    // figures must keep this ratio, with weights as well.
    double rms, sigma;
};

// Without weights z is 0, so a fit that used z although kFitWeighted is off would see nothing but
// zero weights and miss the expected figures.
FPointArray Src(bool weighted)
{
    FPointArray a;
    for (int i = 0; i < 8; ++i) a.Add(_FPOINT(kSrc[i].x, kSrc[i].y, weighted ? kWeight[i] : 0));
    return a;
}

FPointArray Dst()
{
    FPointArray a;
    for (const auto& p : kDst) a.Add(p);
    return a;
}

// A third number in a point is its z, which the weighted fits take as the weight.
FPointArray Arr(std::initializer_list<_FPOINT> pts)
{
    FPointArray a;
    for (const auto& p : pts) a.Add(p);
    return a;
}

// Relative to the size of the value, absolute near 0.
void ExpectClose(double want, double got, double rel, const char* what)
{
    // With rel 1e-9 a shift of -36200 may be off by about 3.6e-5, while a coefficient of 0.13 may
    // be off by 1e-9.
    EXPECT_NEAR(want, got, rel * std::max(1.0, std::fabs(want))) << what;
}

TEST(ZuFit, AffineMatchesNumpy)
{
    const FitOracle cases[] = {
        {"unweighted",
         0,
         {0.5196671544207255, -0.1299243061993849, -36200.06268274017, 0.10982818377157023,
          0.49008888211668733, 12149.953271650358},
         0.3310237037534486,
         0.2960766015025853},
        {"weighted",
         ZuGeom::kFitWeighted,
         {0.5199880426496485, -0.12955417046649131, -36200.49159955342, 0.10986222163377499,
          0.49000747992849014, 12149.99519180639},
         0.35482474694593075,
         0.31736490170810483},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuFitResult fit;
        FPointArray res;
        // ASSERT ends the test on a failed fit, so that the checks below do not read a result or
        // residuals that were not produced.
        ASSERT_EQ(1, ZuGeom::FitAffine(Src(c.flags != 0), Dst(), fit, &res, c.flags));
        EXPECT_EQ(2, fit.type);
        const double got[6] = {fit.a, fit.b, fit.c, fit.d, fit.e, fit.f};
        for (int i = 0; i < 6; ++i) ExpectClose(c.p[i], got[i], 1e-9, "parameter");
        ExpectClose(c.rms, fit.rms, 1e-7, "rms");
        ExpectClose(c.sigma, fit.sigma, 1e-7, "sigma");
        EXPECT_EQ(8, fit.n);
        // With weights this is the sum of the z values, without them the number of pairs; n above
        // stays 8 in both cases.
        EXPECT_NEAR(c.flags ? 15.08 : 8.0, fit.weightSum, 1e-12);
        ASSERT_EQ(8, res.GetSize());
    }
    ZuFitResult fit;
    FPointArray res;
    ZuGeom::FitAffine(Src(false), Dst(), fit, &res, 0);
    // The residual is the fitted point minus the target. For the first pair the fit gives x =
    // -35991.7868 and the target is -35991.537, hence -0.2498; the opposite order would flip both
    // signs.
    EXPECT_NEAR(-0.24983203387091635, res[0].x, 1e-6);  // numpy
    EXPECT_NEAR(-0.018385638941254, res[0].y, 1e-6);
}

TEST(ZuFit, HelmertMatchesNumpy)
{
    const FitOracle cases[] = {
        {"unweighted",
         0,
         {0.509085225277366, -0.12460899305006023, -36198.37717620713, 12132.532193346226},
         6.0159686223600985,
         4.912017811125502},
        {"weighted",
         ZuGeom::kFitWeighted,
         {0.5098913335840017, -0.12517046990251401, -36198.986873201255, 12131.074196970378},
         6.099307784220332,
         4.980063951841765},
        {"no rotation",
         ZuGeom::kFitNoRotation,
         {0.5090852252787389, 0, -36269.43701203738, 12188.073536719476},
         45.167725583266964,
         35.43247909748958},
        {"no rotation, weighted",
         ZuGeom::kFitNoRotation | ZuGeom::kFitWeighted,
         {0.5098913335922403, 0, -36277.492895481235, 12183.813579195874},
         45.977023191689376,
         36.0673443740511},
    };
    // Without rotation a stays the same to about eleven digits, because b drops out of the
    // equation for a once the points are centred. The shifts do change, and rms grows from about 6
    // to 45.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuFitResult fit;
        // Bit 1 is kFitWeighted, so z is filled in exactly for the cases that use it, whatever
        // other flags are set.
        ASSERT_EQ(1, ZuGeom::FitHelmert(Src(c.flags & 1), Dst(), fit, nullptr, c.flags));
        EXPECT_EQ(1, fit.type);
        ExpectClose(c.p[0], fit.a, 1e-9, "a");
        ExpectClose(c.p[1], fit.b, 1e-9, "b");
        ExpectClose(c.p[2], fit.c, 1e-9, "c");
        ExpectClose(c.p[3], fit.f, 1e-9, "f");
        // Compared exactly, not within a tolerance: d and e are expected to be taken from b and a,
        // not solved for separately.
        EXPECT_EQ(-fit.b, fit.d);
        EXPECT_EQ(fit.a, fit.e);
        ExpectClose(c.rms, fit.rms, 1e-7, "rms");
        ExpectClose(c.sigma, fit.sigma, 1e-7, "sigma");
    }
}

// A uniform weight must not change a fit, and exact data must fit exactly
// whatever the weights.
TEST(ZuFit, WeightsKeepExactDataExact)
{
    FPointArray src = Arr({{0, 0, 2}, {10, 0, 2}, {0, 10, 2}, {7, 3, 2}});
    FPointArray dst;
    // This map shears and scales unevenly, so only the six-parameter fit can reproduce it.
    for (const auto& p : src) dst.Add(_FPOINT(2 * p.x + p.y + 100, -p.x + 3 * p.y + 50));
    ZuFitResult fit;
    ASSERT_EQ(1, ZuGeom::FitAffine(src, dst, fit, nullptr, ZuGeom::kFitWeighted));
    EXPECT_NEAR(2, fit.a, 1e-9);
    EXPECT_NEAR(1, fit.b, 1e-9);
    EXPECT_NEAR(100, fit.c, 1e-9);
    EXPECT_NEAR(-1, fit.d, 1e-9);
    EXPECT_NEAR(3, fit.e, 1e-9);
    EXPECT_NEAR(50, fit.f, 1e-9);
    // Four pairs of weight 2 give 8, not the pair count 4.
    EXPECT_DOUBLE_EQ(8, fit.weightSum);

    // Similarity: scale 2, rotation 30 degrees, shift; unequal weights.
    const double ca = 2 * std::cos(M_PI / 6), sb = 2 * std::sin(M_PI / 6);
    FPointArray hs = Arr({{0, 0, 1}, {10, 0, 5}, {0, 10, 0.5}, {4, 4, 3}});
    FPointArray hd;
    // Uses the sign convention of FitHelmert, with +b in X and -b in Y. Here a = 2 * cos 30 =
    // 1.732 and b = 2 * sin 30 = 1.
    for (const auto& p : hs) hd.Add(_FPOINT(ca * p.x + sb * p.y + 7, -sb * p.x + ca * p.y - 3));
    for (int flags : {int(ZuGeom::kFitWeighted), ZuGeom::kFitWeighted | ZuGeom::kFitNoRotation}) {
        ASSERT_EQ(1, ZuGeom::FitHelmert(hs, hd, fit, nullptr, flags));
        if (flags == ZuGeom::kFitWeighted) {
            EXPECT_NEAR(ca, fit.a, 1e-12);
            EXPECT_NEAR(sb, fit.b, 1e-12);
            EXPECT_NEAR(7, fit.c, 1e-9);
            EXPECT_NEAR(-3, fit.f, 1e-9);
            EXPECT_NEAR(0, fit.rms, 1e-9);
        } else {
            // The data are rotated, so a fit without rotation cannot be exact. The one thing
            // certain is that b is 0, and it must be exactly 0.
            EXPECT_EQ(0, fit.b);
        }
    }
    // Rotation only of data that is a pure rotation and shift.
    FPointArray rd;
    // Halving both coefficients leaves cos 30 and sin 30, a rotation of scale 1, which is the only
    // kind of data that kFitNoScale can match exactly.
    for (const auto& p : hs)
        rd.Add(_FPOINT(ca / 2 * p.x + sb / 2 * p.y + 7, -sb / 2 * p.x + ca / 2 * p.y - 3));
    // The 1 is kFitWeighted, so the weights in hs count here too.
    ASSERT_EQ(1, ZuGeom::FitHelmert(hs, rd, fit, nullptr, ZuGeom::kFitNoScale | 1));
    EXPECT_NEAR(ca / 2, fit.a, 1e-12);
    EXPECT_NEAR(sb / 2, fit.b, 1e-12);
    EXPECT_NEAR(7, fit.c, 1e-9);
    EXPECT_NEAR(-3, fit.f, 1e-9);
}

TEST(ZuFit, HelmertEdgeCases)
{
    ZuFitResult fit;
    FPointArray res;
    FPointArray two = Arr({{1, 2}, {5, -3}});
    ASSERT_EQ(1, ZuGeom::FitHelmert(two, two, fit, &res, 0));
    EXPECT_NEAR(1, fit.a, 1e-12);
    EXPECT_NEAR(0, fit.b, 1e-12);
    EXPECT_NEAR(0, fit.c, 1e-12);
    EXPECT_NEAR(0, fit.f, 1e-12);
    EXPECT_NEAR(0, fit.rms, 1e-12);
    // Two pairs give four equations for four unknowns. The divisor 2n - 4 is 0, and sigma is set
    // to 0 instead of dividing by it.
    EXPECT_EQ(0, fit.sigma);
    EXPECT_EQ(2, fit.n);
    ASSERT_EQ(2, res.GetSize());
    EXPECT_NEAR(0, res[1].x, 1e-12);

    // Scale forced to 1 on a pure scaling by 2.
    FPointArray src = Arr({{0, 0}, {10, 0}, {0, 10}});
    FPointArray dst = Arr({{0, 0}, {20, 0}, {0, 20}});
    ASSERT_EQ(1, ZuGeom::FitHelmert(src, dst, fit, nullptr, ZuGeom::kFitNoScale));
    EXPECT_NEAR(1, fit.a, 1e-12);
    EXPECT_NEAR(0, fit.b, 1e-12);
    // The centre of the sources lands on the centre of the targets.
    double t[2];
    // With scale 1 and no rotation only the shift is left: 20/3 - 10/3 = 10/3 on both axes. The
    // source centre 10/3 therefore goes to 20/3, although the single points do not match.
    ASSERT_EQ(1, fit.Transform(_FPOINT(10.0 / 3, 10.0 / 3), t));
    EXPECT_NEAR(20.0 / 3, t[0], 1e-12);
    EXPECT_NEAR(20.0 / 3, t[1], 1e-12);

    // Failures: too few pairs and unequal sizes leave the result alone.
    fit.Clear();
    // A marker. Clear has just set type back to 0, so the checks below show that neither refused
    // call wrote a or type.
    fit.a = 42;
    EXPECT_EQ(0, ZuGeom::FitHelmert(Arr({{1, 1}}), Arr({{1, 1}}), fit, nullptr, 0));
    EXPECT_EQ(0, ZuGeom::FitHelmert(two, src, fit, nullptr, 0));
    EXPECT_EQ(42, fit.a);
    EXPECT_EQ(0, fit.type);
    // All sources on one point: no similarity can be found.
    EXPECT_EQ(0, ZuGeom::FitHelmert(Arr({{3, 3}, {3, 3}}), two, fit, nullptr, 0));
}

TEST(ZuFit, AffineFailures)
{
    ZuFitResult fit;
    fit.a = 42;
    // Two pairs give four equations for six unknowns, so the call is refused before it writes
    // anything.
    EXPECT_EQ(0, ZuGeom::FitAffine(Arr({{0, 0}, {1, 0}}), Arr({{0, 0}, {1, 0}}), fit, nullptr, 0));
    EXPECT_EQ(42, fit.a);
    // Collinear sources: fails but the result is filled.
    FPointArray src = Arr({{0, 0}, {1, 1}, {2, 2}});
    FPointArray dst = Arr({{0, 0}, {1, 0}, {2, 5}});
    EXPECT_EQ(0, ZuGeom::FitAffine(src, dst, fit, nullptr, 0));
    // A failed solve still sets type and n, so a caller must go by the return value and not by
    // type.
    EXPECT_EQ(2, fit.type);
    EXPECT_EQ(3, fit.n);
    // The vector overload takes the same path.
    FPointVector vs(src.begin(), src.end()), vd(dst.begin(), dst.end());
    EXPECT_EQ(0, ZuGeom::FitAffine(vs, vd, fit, nullptr, 0));
    // Moves the third source off the line y = x. The three points now form a triangle, and three
    // pairs settle the six unknowns.
    vs[2] = _FPOINT(0, 2);
    EXPECT_EQ(1, ZuGeom::FitAffine(vs, vd, fit, nullptr, 0));
}

TEST(ZuFit, TransformAndAffine)
{
    ZuFitResult fit;
    double t[2] = {-1, -1};
    // Type 0 means there is no fit, so both outputs keep their old value.
    EXPECT_EQ(0, fit.Transform(_FPOINT(1, 1), t));
    EXPECT_EQ(-1, t[0]);
    fit.type = 2;
    fit.a = 1;
    fit.b = 2;
    fit.c = 3;
    fit.d = 4;
    fit.e = 5;
    fit.f = 6;
    ZuAffine aff;
    aff.FromFit(fit);
    _FPOINT out;
    aff.Apply(_FPOINT(1, 10, 7), out);
    // 1*1 + 2*10 + 3 = 24 and 4*1 + 5*10 + 6 = 60. The six coefficients all differ, so mixing up
    // two of them would change a result.
    EXPECT_EQ(24, out.x);
    EXPECT_EQ(60, out.y);
    EXPECT_EQ(7, out.z);
}

TEST(ZuFit, Report)
{
    ZuFitResult fit;
    EXPECT_TRUE(fit.Report(0).isEmpty());
    fit.type = 1;
    fit.a = 0.5;
    fit.b = -0.25;
    fit.c = 100;
    fit.d = 0.25;
    fit.e = 0.5;
    fit.f = 200;
    fit.n = 4;
    // Equal to n, so the report has no nWeight line; the 6.5 set further down makes it appear.
    fit.weightSum = 4;
    fit.rms = 0.12345;
    fit.sigma = 0.5;
    const QString tail =
        QStringLiteral("n=4\r\nsqrt(残差平方和/n)=0.123\r\n\r\n'残差標準偏差\r\ns=0.5\r\n\r\n");
    EXPECT_EQ(QStringLiteral("a=0.5\r\nb=-0.25\r\nx0=100\r\ny0=200\r\n") + tail, fit.Report(0));
    // Kind 1 trades a with b and x0 with y0 for a similarity, while the tail stays the same.
    EXPECT_EQ(QStringLiteral("a=-0.25\r\nb=0.5\r\nx0=200\r\ny0=100\r\n") + tail, fit.Report(1));

    fit.type = 2;
    fit.weightSum = 6.5;
    const QString r2 = fit.Report(2);
    EXPECT_TRUE(r2.startsWith(
        QStringLiteral("a=0.5\r\nb=-0.25\r\nc=100\r\nd=0.25\r\ne=0.5\r\nf=200\r\nn=4\r\nnWeight=6.5\r\n")))
        << r2.toStdString();
    // The expected angle comes from the library's own formatter, so this checks which value and
    // how many decimals are used, not the formatting itself.
    EXPECT_TRUE(
        r2.endsWith(QStringLiteral("s=") + ZuStr::FormatDmsString(0.5, 3) + QStringLiteral("\r\n\r\n")));
    // For an affine fit kind 1 prints the Y row first: the values of d, e, f and then those of a,
    // b, c.
    EXPECT_TRUE(fit.Report(1).startsWith(
        QStringLiteral("a=0.25\r\nb=0.5\r\nc=200\r\nd=0.5\r\ne=-0.25\r\nf=100\r\n")));
}

TEST(ZuLinear, SolveLinear)
{
    // Each row holds two coefficients and the right side: 2x + y = 3 and x + 3y = 5, so x = 0.8
    // and y = 1.4. The answers replace the last column, at indexes 2 and 5.
    double m2[] = {2, 1, 3, 1, 3, 5};
    EXPECT_EQ(1, ZuGeom::SolveLinear(m2, 2));
    EXPECT_NEAR(0.8, m2[2], 1e-15);
    EXPECT_NEAR(1.4, m2[5], 1e-15);

    // numpy linalg.solve
    std::vector<double> m5 = {3.8,   0.1,   3.47, 1.4,   2.42,  -0.98, -4.09, 0.41, 0.08, 3.71,
                              -1.39, -4.03, 0.98, -4.41, -1.12, -1.77, -3.5,  4.68, 3.16, -1.21,
                              4.79,  0.9,   1.05, -2.85, 1.38,  1.76,  -3.49, -0.6, -2.6, 1.72};
    const double want[] = {0.5941649973395358, -1.2105423158477864, -1.4769397382055616, 0.037235791637861615,
                           0.8082967045350565};
    EXPECT_EQ(1, ZuGeom::SolveLinear(m5, 5));
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(want[i], m5[i * 6 + 5], 1e-13);

    double zeroColumn[] = {0, 1, 1, 0, 2, 2};
    EXPECT_EQ(0, ZuGeom::SolveLinear(zeroColumn, 2));
    // Eliminating the first column leaves a second pivot of about 1e-14. It is not zero but lies
    // below the 1e-12 limit, so the answer is 0.
    double nearlySingular[] = {1, 1, 2, 1, 1 + 1e-14, 2};
    EXPECT_EQ(0, ZuGeom::SolveLinear(nearlySingular, 2));
    // Two unknowns need 2 * 3 = 6 values. The vector overload can see its size and refuses five.
    std::vector<double> tooShort(5);
    EXPECT_EQ(0, ZuGeom::SolveLinear(tooShort, 2));
}

TEST(ZuLinear, LuAndInverseTranspose)
{
    double r0[] = {1, 2}, r1[] = {3, 4};
    double* rows[] = {r0, r1};
    ASSERT_EQ(1, ZuGeom::InverseTranspose(rows, 2));
    // The inverse is {-2, 1}, {1.5, -0.5}; its transpose swaps the 1 and the 1.5. The result lands
    // in r0 and r1 through the row pointers.
    EXPECT_NEAR(-2, r0[0], 1e-14);
    EXPECT_NEAR(1.5, r0[1], 1e-14);
    EXPECT_NEAR(1, r1[0], 1e-14);
    EXPECT_NEAR(-0.5, r1[1], 1e-14);

    // numpy linalg.inv(M).T
    double m[4][4] = {{-2.0, 3.74, 1.62, -3.68},
                      {3.45, 4.45, 4.04, 0.7},
                      {-3.55, -3.08, 4.28, 0.52},
                      {-3.19, 3.84, 1.42, 0.7}};
    const double want[4][4] = {
        {-0.013826905532029537, 0.01935162957808626, 0.030536701790092942, -0.23111457538422492},
        {0.10349457525194568, 0.039334324739941876, 0.11022980238004434, 0.032253669532381284},
        {-0.04512555926230214, -0.0864669450025916, 0.13449562975315535, -0.0041446564089610465},
        {-0.1426627488826194, 0.1266325441867797, -0.04960503792875687, 0.18439430749435015}};
    double* m4[] = {m[0], m[1], m[2], m[3]};
    ASSERT_EQ(1, ZuGeom::InverseTranspose(m4, 4));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(want[i][j], m[i][j], 1e-14) << i << "," << j;

    // A zero row fails and leaves the matrix alone.
    double z0[] = {1, 2}, z1[] = {0, 0};
    double* zr[] = {z0, z1};
    EXPECT_EQ(0, ZuGeom::InverseTranspose(zr, 2));
    EXPECT_EQ(2, z0[1]);

    // Decompose once, solve two right-hand sides; the parity follows the swaps.
    double a0[] = {0, 2}, a1[] = {3, 1};
    double* ar[] = {a0, a1};
    int perm[2];
    double parity = 0;
    ASSERT_EQ(1, ZuGeom::LuDecompose(ar, 2, perm, &parity));
    EXPECT_EQ(-1, parity);
    // Given in the original row order; LuSolve applies perm itself. 2y = 4 gives y = 2, and 3x + y
    // = 5 gives x = 1.
    double b[] = {4, 5};
    ZuGeom::LuSolve(ar, 2, perm, b);
    EXPECT_NEAR(1, b[0], 1e-15);
    EXPECT_NEAR(2, b[1], 1e-15);
    // ar now holds the factors, so it is used again with the same perm and not decomposed a second
    // time.
    double b2[] = {0, 3};
    ZuGeom::LuSolve(ar, 2, perm, b2);
    EXPECT_NEAR(1, b2[0], 1e-15);
    EXPECT_NEAR(0, b2[1], 1e-15);
}

// Four pairs through a known transform must give back its coefficients.
TEST(ZuLinear, FourPointTransforms)
{
    const _FPOINT src[4] = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};
    const double H[8] = {1.2, 0.1, 5, -0.2, 0.9, 7, 0.001, -0.0005};
    _FPOINT dst[4];
    for (int i = 0; i < 4; ++i) {
        // At the corner (100, 80) the divisor is 0.1 - 0.04 + 1 = 1.06. It must not be 0 at any of
        // the four corners.
        const double x = src[i].x, y = src[i].y, w = H[6] * x + H[7] * y + 1;
        dst[i] = _FPOINT((H[0] * x + H[1] * y + H[2]) / w, (H[3] * x + H[4] * y + H[5]) / w);
    }
    double out[8];
    ASSERT_EQ(1, ZuGeom::FitProjectiveQuad(src, dst, out));
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(H[i], out[i], 1e-12 * std::max(1.0, std::fabs(H[i]))) << i;

    const double B[8] = {0.0003, 1.1, -0.2, 10, -0.0001, 0.3, 0.95, -4};
    for (int i = 0; i < 4; ++i) {
        const double x = src[i].x, y = src[i].y;
        dst[i] =
            _FPOINT(B[0] * x * y + B[1] * x + B[2] * y + B[3], B[4] * x * y + B[5] * x + B[6] * y + B[7]);
    }
    ASSERT_EQ(1, ZuGeom::FitBilinear(src, dst, out));
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(B[i], out[i], 1e-12) << i;

    // Three collinear sources: the bilinear fit keeps the output, the
    // projective one writes it anyway and answers 0.
    const _FPOINT line[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    double keep[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(0, ZuGeom::FitBilinear(line, dst, keep));
    EXPECT_EQ(9, keep[0]);
    // Comes last because this call overwrites keep.
    EXPECT_EQ(0, ZuGeom::FitProjectiveQuad(line, dst, keep));
}

TEST(ZuLinear, FModInt)
{
    EXPECT_DOUBLE_EQ(1.5, ZuGeom::FModInt(7.5, 3));
    // The remainder keeps the sign of x: -7.5 = -2 * 3 - 1.5. A floored remainder would be 1.5.
    EXPECT_DOUBLE_EQ(-1.5, ZuGeom::FModInt(-7.5, 3));
}

}  // namespace
