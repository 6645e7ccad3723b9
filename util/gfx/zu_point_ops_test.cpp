/*
 * Checks the point helpers on arrays small enough to work out by hand, empty and one-point input
 * included, and then how an array's capacity grows.
 */
#include "util/gfx/zu_point_ops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ZuPointOps, BoundsRotateAreaCopy)
{
    ZuArray<_FPOINT> a;
    a.Add(_FPOINT(1, 5, 0));
    a.Add(_FPOINT(3, -2, 7));
    _FPOINT mn(9, 9, 9), mx(9, 9, 9);
    EXPECT_EQ(GetPointArrayBounds(a, mn, mx), 2);
    EXPECT_EQ(mn.x, 1);
    EXPECT_EQ(mn.y, -2);
    EXPECT_EQ(mn.z, 0);
    EXPECT_EQ(mx.x, 3);
    EXPECT_EQ(mx.y, 5);
    EXPECT_EQ(mx.z, 7);
    // The NaN comes last on purpose: a number after it would take its place again, since the
    // comparison fails either way.
    a.Add(_FPOINT(NAN, 0, 0));
    GetPointArrayBounds(a, mn, mx);
    EXPECT_TRUE(std::isnan(mn.x));
    ZuArray<_FPOINT> empty;
    mn = _FPOINT(9, 9, 9);
    EXPECT_EQ(GetPointArrayBounds(empty, mn, mx), 0);
    EXPECT_EQ(mn.x, 9);

    ZuArray<_FPOINT> r;
    for (int i = 0; i < 3; ++i) r.Add(_FPOINT(i, 0));  // A, B, C
    const _FPOINT last = RotatePointsLeft(r);
    EXPECT_EQ(r[0].x, 1);
    EXPECT_EQ(r[1].x, 2);
    EXPECT_EQ(r[2].x, 0);
    EXPECT_EQ(last.x, 0);
    ZuArray<_FPOINT> one;
    one.Add(_FPOINT(4, 4));
    EXPECT_EQ(RotatePointsLeft(one).x, 4);
    EXPECT_EQ(RotatePointsLeft(empty).x, 0);  // caller error, harmless

    // Clockwise with y upwards: the terms are 0, 1, 1 and 0, half their sum is 1, and the reversed
    // ring gives -1.
    const _FPOINT sq[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const _FPOINT rev[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_EQ(PolygonAreaSigned(sq, 4), 1);
    EXPECT_EQ(PolygonAreaSigned(rev, 4), -1);
    EXPECT_EQ(PolygonAreaSigned(sq, 2), 0);

    ZuArray<_FPOINT> c;
    // A point already in the array shows that the copy replaces the contents instead of appending.
    c.Add(_FPOINT(8, 8));
    EXPECT_EQ(CopyPointVector({{1, 2, 3}, {4, 5, 6}}, c), 2);
    EXPECT_EQ(c[1].z, 6);

    // The integer-point array shares the library's growth rule.
    ZuArray<_LPOINT> l;
    l.SetSize(1);
    EXPECT_EQ(l.GetCapacity(), 1);
    l.SetSize(2);
    EXPECT_EQ(l.GetCapacity(), 10);
}

}  // namespace
