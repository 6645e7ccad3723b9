/*
 * Pins down the arithmetic that users of the geometry types and of ZuArray depend on. The ZuTypes
 * tests go from rounding through points and rectangles to rotated rectangles and colours, and the
 * integer conversions among them expect the same half-away-from-zero rule as the first test. The
 * ZuArray tests check the capacity after several kinds of resize, then the operations that shift
 * elements. The tests share no state, so their order does not matter.
 */
#include "util/core/zu_types.h"

#include <gtest/gtest.h>

#include <cmath>

#include "util/core/zu_array.h"
#include "util/gfx/zu_geom.h"

namespace {

TEST(ZuTypes, RoundToIntHalfAwayFromZero)
{
    // 2147483647.4 and -2147483648.4 still round to a limit, while 3e9 and NaN have no int32_t
    // result and are expected as INT32_MIN. A caller cannot tell that result from a true
    // INT32_MIN.
    const struct {
        double in;
        int32_t want;
    } cases[] = {{0.5, 1},
                 {-0.5, -1},
                 {2.5, 3},
                 {-2.5, -3},
                 {2.4999, 2},
                 {-0.49, 0},
                 {2147483647.4, INT32_MAX},
                 {-2147483648.4, INT32_MIN},
                 {3e9, INT32_MIN},
                 {NAN, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.in), c.want) << c.in;
    EXPECT_EQ(ZuGeom::RoundToInt(4999999999.5), 5000000000LL);
    EXPECT_EQ(ZuGeom::RoundToInt(-2.5), -3);
    EXPECT_EQ(ZuGeom::RoundToInt(1e19), INT64_MIN);
}

TEST(ZuTypes, PointsAndConversions)
{
    EXPECT_TRUE(FPointEqual2D(_FPOINT(1, 2, 3), _FPOINT(1, 2, 9)));
    // The member comparison ignores z as well, although its name has no 2D in it.
    EXPECT_TRUE(_FPOINT(1, 2, 3).FPointEqual(_FPOINT(1, 2, 0)));
    EXPECT_FALSE(FPointEqual2D(_FPOINT(NAN, 2), _FPOINT(NAN, 2)));
    EXPECT_TRUE(_LPOINT(1, 2, 3).LPointEqual2D(_LPOINT(1, 2, 4)));
    EXPECT_TRUE(_LPOINT(1, 2).LPointNotEqual2D(_LPOINT(1, 3)));
    _LPOINT l;
    LPointFromFPoint(l, _FPOINT(1.5, -1.5, 0.49));
    EXPECT_EQ(l.x, 2);
    EXPECT_EQ(l.y, -2);
    EXPECT_EQ(l.z, 0);
    l.SetRounded(_FPOINT(2.5, -2.5, 0.49));
    EXPECT_EQ(l.x, 3);
    EXPECT_EQ(l.y, -3);
    const _FPOINT f = ZuGeom::ToPoint3(_LPOINT(-4, 5, 6));
    EXPECT_EQ(f.x, -4);
    EXPECT_EQ(f.z, 6);
    // The offset (0.5, -0.5) is about 0.71 long, so the tolerance applies per axis, limit
    // included. PointsNear3D in turn refuses a z offset equal to its tolerance.
    EXPECT_TRUE(PointsNear(_FPOINT(0, 0), _FPOINT(0.5, -0.5), 0.5));
    EXPECT_FALSE(PointsNear3D(_FPOINT(0, 0, 0), _FPOINT(0, 0, 0.5), 0.5));
    EXPECT_DOUBLE_EQ(PointDistance(POINT{0, 0}, POINT{3, 4}), 5.0);
}

TEST(ZuTypes, RectanglesAndRotatedRectangles)
{
    FRect r(5, 0, 1, 2);
    // The corners stay as given, unsorted, so the width is signed: 1 - 5 = -4.
    EXPECT_EQ(r.Width(), -4);
    FRect s(0, 0, 4, 2);
    // The centre is (2, 1); the half sizes 2 and 1 double to 4 and 2, which gives x from -2 to 6
    // and y from -1 to 3.
    EXPECT_EQ(s.ScaleAboutCenter(2), FRect(-2, -1, 6, 3));
    EXPECT_EQ(FRect::FromRect(RECT{1, 2, 3, 4}), FRect(1, 2, 3, 4));
    RECT ir;
    FRectToRect(FRect(0.5, -0.5, 2.4, -2.5), ir);
    EXPECT_EQ(ir, (RECT{1, -1, 2, -3}));
    _FPOINT c[4];
    RectToCorners(FRect(0, 1, 2, 3), c);
    EXPECT_EQ(c[1].x, 0);
    EXPECT_EQ(c[1].y, 3);
    EXPECT_EQ(c[3].x, 2);
    EXPECT_EQ(c[3].y, 1);

    ZuRotRect rr{0, 0, 4, 2, 0};
    rr.GetCorners(c);
    const double want[4][2] = {{-2, -1}, {-2, 1}, {2, 1}, {2, -1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].x, want[k][0]);
        EXPECT_EQ(c[k].y, want[k][1]);
    }
    FRect b;
    rr.GetBounds(b);
    EXPECT_EQ(b, FRect(-2, -1, 2, 1));

    // A positive angle turns clockwise (y up); FromCorners reports the
    // counter-clockwise direction of p0 -> p3, so t comes back as 2pi - t.
    ZuRotRect turned{10, 20, 6, 2, 0.5};
    turned.GetCorners(c);
    // The edge from c[0] to c[3] is the width, 6 long, so a clockwise turn by 0.5 lowers its far
    // end by 6 sin 0.5.
    EXPECT_NEAR(c[3].y - c[0].y, -6 * std::sin(0.5), 1e-12);
    ZuRotRect back;
    ZuRotRect::FromCorners(c, back);
    EXPECT_NEAR(back.cx, 10, 1e-12);
    EXPECT_NEAR(back.cy, 20, 1e-12);
    EXPECT_NEAR(back.width, 6, 1e-12);
    EXPECT_NEAR(back.height, 2, 1e-12);
    EXPECT_NEAR(back.angle, 2 * M_PI - 0.5, 1e-12);
    turned.GetBounds(b);
    // Half the bounding width is the sum of the x reach of both half sides, here about 3.11.
    const double hw = 3 * std::cos(0.5) + 1 * std::sin(0.5);
    EXPECT_NEAR(b.x1 - 10, hw, 1e-12);
    EXPECT_NEAR(b.x0 - 10, -hw, 1e-12);
}

TEST(ZuTypes, ColoursAndStrides)
{
    // Alpha 0 comes out as opaque 0xFF; any other value, such as 1 below, is used as it is and
    // replaces the top byte of the colour.
    EXPECT_EQ(ColorWithAlpha(RGB(255, 0, 0), 0), 0xFFFF0000u);
    EXPECT_EQ(ColorWithAlpha(RGB(255, 0, 0), 128), 0x80FF0000u);
    EXPECT_EQ(ColorWithAlpha(0x7F123456u, 1), 0x01563412u);
    EXPECT_EQ(ColorRefToArgb(RGB(1, 2, 3)), 0xFF010203u);
    EXPECT_EQ(ColorRefToArgb(0x40030201u), 0x40010203u);
    // Bits are rounded up to whole 32-bit words: 33 bits need two words, so 8 bytes.
    const int32_t bits[][2] = {{1, 4}, {24, 4}, {33, 8}, {0, 0}, {32, 4}, {800 * 24, 2400}};
    for (const auto& b : bits) EXPECT_EQ(WidthBytes(b[0]), b[1]) << b[0];
}

TEST(ZuArray, GrowthRule)
{
    ZuArray<_FPOINT> a;
    a.Add(_FPOINT(1, 1));
    EXPECT_EQ(a.GetCapacity(), 1);
    a.Add(_FPOINT(2, 2));
    EXPECT_EQ(a.GetCapacity(), 10);  // 2 + max(1, 4) + 4
    for (int i = 2; i < 10; ++i) a.Add(_FPOINT(i, i));
    EXPECT_EQ(a.GetCapacity(), 10);
    a.Add(_FPOINT(10, 10));
    EXPECT_EQ(a.GetCapacity(), 25);  // 11 + 10 + 4
    EXPECT_EQ(a[10].x, 10);
    // Shrinking keeps the capacity; growing again zero-fills.
    a[5].z = 7;
    a.SetSize(3);
    EXPECT_EQ(a.GetCapacity(), 25);
    a.SetSize(6);
    EXPECT_EQ(a[5].z, 0);
    // A grow-by gives max(capacity + g, new size).
    ZuArray<double, double> d;
    d.SetSize(2, 8);
    // max(0 + 8, 2) = 8, then max(8 + 8, 9) = 16, then max(16 + 8, 40) = 40; size 0 gives the
    // buffer up.
    EXPECT_EQ(d.GetCapacity(), 8);
    d.SetSize(9);
    EXPECT_EQ(d.GetCapacity(), 16);
    d.SetSize(40);
    EXPECT_EQ(d.GetCapacity(), 40);
    d.SetSize(0);
    EXPECT_EQ(d.GetCapacity(), 0);
    EXPECT_EQ(d.GetData(), nullptr);
    // Caller errors leave the array as it was.
    EXPECT_FALSE(d.SetSize(-1));
    EXPECT_FALSE(d.SetAtGrow(-1, 1.0));
    EXPECT_EQ(d.GetSize(), 0);
}

TEST(ZuArray, FrameworkOperations)
{
    ZuArray<_FPOINT> a;
    for (int i = 0; i < 5; ++i) a.Add(_FPOINT(i, 0));
    // Adding an element of the array itself while it grows.
    a.SetSize(a.GetCapacity());
    // Five adds left a capacity of 10 and SetSize filled it, so this Add must grow while its
    // argument is an element of the old contents.
    a.Add(a[0]);
    EXPECT_EQ(a[a.GetUpperBound()].x, 0);
    ZuArray<_FPOINT> b;
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), a.GetSize());
    EXPECT_EQ(b.GetCapacity(), b.GetSize());  // framework rule: first buffer exact
    b.InsertAt(1, _FPOINT(9, 9), 2);
    EXPECT_EQ(b[1].x, 9);
    // Two elements went in at index 1, so the former element 1 now sits at 3.
    EXPECT_EQ(b[3].x, 1);
    EXPECT_TRUE(b.RemoveAt(1, 2));
    EXPECT_EQ(b[1].x, 1);
    EXPECT_FALSE(b.RemoveAt(0, b.GetSize() + 1));
    ZuArray<_FPOINT> five;
    for (int i = 0; i < 5; ++i) five.Add(_FPOINT(i, 0));
    five.RotateLeft();
    EXPECT_EQ(five[4].x, 0);
    // Four more rotations make five in all, which restores 0 to 4 before Reverse.
    five.RotateLeft();
    five.RotateLeft();
    five.RotateLeft();
    five.RotateLeft();
    five.Reverse();
    EXPECT_EQ(five[0].x, 4);
    EXPECT_EQ(five[2].x, 2);
    EXPECT_EQ(five[4].x, 0);
}

}  // namespace
