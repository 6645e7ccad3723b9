// Matrices are checked against QTransform, which uses the same row-vector
// convention (x' = m11*x + m21*y + dx) and products that apply the left
// factor first.

#include "util/gfx/zu_matrix.h"

#include <gtest/gtest.h>

#include <QtGui/QTransform>
#include <cmath>

namespace {

// The elements go over in the same order, without transposing, because both classes keep the
// translation in the third row.
QTransform ToQt(const ZuMatrix& z)
{
    const auto& m = z.m;
    return QTransform(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}

void ExpectSame(const ZuMatrix& z, const QTransform& q, double tol)
{
    const double want[3][3] = {
        {q.m11(), q.m12(), q.m13()}, {q.m21(), q.m22(), q.m23()}, {q.m31(), q.m32(), q.m33()}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(z.m[i][j], want[i][j], tol) << i << j;
}

TEST(ZuMatrix, InvertAgainstQTransform)
{
    // Three of the four matrices have a third column other than (0, 0, 1), so Invert is tested
    // beyond the affine ones the setters build.
    const double cases[][9] = {
        {2, 1, 0.5, -1, 3, 0.25, 4, -2, 1},
        {0, 0, 1, 0, 2, 0, 3, 0, 0},  // needs row and column exchanges
        {1e-3, 2e3, 0, -5, 7, 0, 100, -200, 1},
        {0.5, 0.25, 0.125, 1, -1, 2, 3, 5, 8},
    };
    for (const auto& c : cases) {
        ZuMatrix z;
        for (int k = 0; k < 9; ++k) z.m[k / 3][k % 3] = c[k];
        bool invertible = false;
        const QTransform inv = ToQt(z).inverted(&invertible);
        // QTransform hands back the identity for a singular matrix, which would make the
        // comparison below meaningless.
        ASSERT_TRUE(invertible);
        ASSERT_EQ(z.Invert(), 1);
        ExpectSame(z, inv, 1e-9);
    }
    ZuMatrix id;
    ASSERT_EQ(id.Invert(), 1);
    // Pivots of 1 cause no rounding, so the identity must come back exactly.
    ExpectSame(id, QTransform(), 0);
    ZuMatrix zero;
    for (auto& row : zero.m)
        for (double& v : row) v = 0;
    EXPECT_EQ(zero.Invert(), 0);
    ZuMatrix tiny;
    // Full pivoting takes the two ones first; 1e-101 is left for last and falls under the 1e-100
    // limit.
    tiny.SetScale(1e-101, 1);
    EXPECT_EQ(tiny.Invert(), 0);
}

TEST(ZuMatrix, BuildersProductsAndAssign)
{
    ZuMatrix t, s, r, f;
    t.SetTranslate(3, -4);
    s.SetScale(2, 5);
    r.SetRotate(0.3);
    f.SetFlipY(10);
    const QTransform qt = QTransform::fromTranslate(3, -4);
    const QTransform qs = QTransform::fromScale(2, 5);
    QTransform qr;
    qr.rotateRadians(0.3);  // counter-clockwise in a y-up plane, as ours
    // These factors do not commute, so the check pins the order of application as well as the four
    // builders.
    ExpectSame(t.Multiply(s).Multiply(r).Multiply(f), qt * qs * qr * QTransform(1, 0, 0, -1, 0, 10), 1e-12);
    const POINT p = s.Multiply(t).TransformToPoint(1, 1);  // (2 + 3, 5 - 4)
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 1);
    ZuMatrix a = r;
    a.Assign(a);
    ExpectSame(a, ToQt(r), 0);
}

TEST(ZuViewTransform, MappingWithFlip)
{
    ZuViewTransform v;
    // The scale is 4 both ways. World (0, 0) goes to (-100 * 4 + 400, -50 * 4 + 200) = (0, 0), and
    // the flip then turns y into 400 - 0 = 400.
    v.SetMapping(ZuRotRect{100, 50, 200, 100, 0}, FRect(0, 0, 800, 400), 1);
    const double cases[][4] = {{0, 0, 0, 400}, {200, 100, 800, 0}, {100, 50, 400, 200}};
    for (const auto& c : cases) {
        _FPOINT d, w;
        v.ToDevice(_FPOINT(c[0], c[1], 7), d);
        EXPECT_NEAR(d.x, c[2], 1e-9);
        EXPECT_NEAR(d.y, c[3], 1e-9);
        EXPECT_EQ(d.z, 7);
        v.ToWorld(d, w);
        EXPECT_NEAR(w.x, c[0], 1e-9);
        EXPECT_NEAR(w.y, c[1], 1e-9);
    }
    EXPECT_EQ(v.IsRotatedOrMirrored(1e-12), 1);  // flipped: m11 < 0
    v.SetMapping(ZuRotRect{100, 50, 200, 100, 0}, FRect(0, 0, 800, 400), 0);
    EXPECT_EQ(v.forward.m[0][1], 0);
    EXPECT_EQ(v.forward.m[1][0], 0);
    EXPECT_EQ(v.IsRotatedOrMirrored(1e-12), 0);
    // With y0 greater than y1, sy = -400 / 100 = -4: a mirror without the flip.
    v.SetMapping(ZuRotRect{100, 50, 200, 100, 0}, FRect(0, 400, 800, 0), 0);
    EXPECT_EQ(v.IsRotatedOrMirrored(1e-12), 1);
    // (2.5, -2.5) on the device rounds half away from zero.
    v.SetMapping(ZuRotRect{0, 0, 2, 2, 0}, FRect(-1, -1, 1, 1), 0);
    // View and device are both 2 by 2 and centred on the origin, so the mapping is the identity
    // and only the rounding is tested.
    const POINT p = v.ToDevicePoint(2.5, -2.5);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -3);
}

TEST(ZuViewTransform, RotatedQuarterTurn)
{
    ZuViewTransform v;
    // The scale is 100 / 2 = 50. World (1, 0) turns to (0, 1), lands on (50, 100) and flips to
    // (50, 0).
    v.SetRotated(ZuRotRect{0, 0, 2, 2, 0}, FRect(0, 0, 100, 100), M_PI / 2, 1);
    EXPECT_EQ(v.rotated, 1);
    _FPOINT d;
    v.ToDevice(_FPOINT(1, 0), d);
    EXPECT_NEAR(d.x, 50, 1e-9);
    EXPECT_NEAR(d.y, 0, 1e-9);
    v.ToDevice(_FPOINT(0, 1), d);
    EXPECT_NEAR(d.x, 0, 1e-9);
    EXPECT_NEAR(d.y, 50, 1e-9);
    EXPECT_EQ(v.IsRotatedOrMirrored(1e-12), 1);
}

TEST(ZuViewTransform, RotatedScaledAgainstQTransformChain)
{
    const ZuRotRect view{139.7, 35.6, 0.2, 0.1, 0};
    const FRect dev(10, 20, 810, 620);
    const double a = 0.7, kx = 0.81, ky = 1.0;
    ZuViewTransform v;
    v.SetRotatedScaled(view, dev, a, kx, ky, 1);
    // The 640 in the flip below is the sum of the device rectangle's y0 = 20 and y1 = 620.
    const double sx = 800 / 0.2, sy = 600 / 0.1;
    QTransform rot;
    rot.rotateRadians(a);
    const QTransform chain = QTransform::fromTranslate(-139.7, -35.6) * QTransform::fromScale(kx, ky) * rot *
                             QTransform::fromScale(sx / kx, sy / ky) * QTransform::fromTranslate(410, 320) *
                             QTransform(1, 0, 0, -1, 0, 640);
    // The forward translations run to several hundred thousand, so their rounding error needs a
    // wider tolerance than the inverse does.
    ExpectSame(v.forward, chain, 1e-6);
    ExpectSame(v.inverse, chain.inverted(), 1e-12);
    ExpectSame(v.rotScale, QTransform::fromScale(kx, ky), 0);
    // The view centre lands on the device centre whatever the rotation.
    _FPOINT d;
    v.ToDevice(_FPOINT(139.7, 35.6), d);
    EXPECT_NEAR(d.x, 410, 1e-6);
    EXPECT_NEAR(d.y, 320, 1e-6);

    // Angle exactly 0: the plain mapping, kx and ky ignored.
    v.SetRotatedScaled(view, dev, 0, kx, ky, 1);
    EXPECT_EQ(v.rotated, 0);
    // At angle 0 the call falls back to SetMapping, so rotScale holds 4000 and 6000 instead of kx
    // and ky.
    ExpectSame(v.rotScale, QTransform::fromScale(sx, sy), 1e-9);
    v.SetRotated(view, dev, 0, 1);
    EXPECT_EQ(v.rotated, 0);
    EXPECT_EQ(v.angle, 0);
}

}  // namespace
