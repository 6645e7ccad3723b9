#include "engine/geo/poly_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geo/testing/mask_picture.h"

namespace {

std::vector<std::string> Picture(const std::vector<uint8_t>& bits, int32_t width, int32_t height)
{
    return MaskPicture(bits, width, height, PolyMask::MaskStride(width));
}

TEST(PolyMaskRaster, SquareMaskExactBytes)
{
    const POINT sq[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    ASSERT_EQ(PolyMask::MaskStride(16), 2);
    std::vector<uint8_t> bits(16 * 2, 0);
    PolyMask m;
    ASSERT_EQ(m.RasterizeMask(sq, nullptr, 4, 16, 16, bits.data(), nullptr, nullptr), 1);
    for (int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(bits[static_cast<size_t>(2 * y)], y < 8 ? 0xFF : 0x00) << "row " << y;
        EXPECT_EQ(bits[static_cast<size_t>(2 * y + 1)], y < 8 ? 0x80 : 0x00) << "row " << y;
    }
}

TEST(PolyMaskRaster, StrideRoundsToWholeWords)
{
    EXPECT_EQ(PolyMask::MaskStride(1), 2);
    EXPECT_EQ(PolyMask::MaskStride(16), 2);
    EXPECT_EQ(PolyMask::MaskStride(17), 4);
    // A run ending on pixel 16 of a 17-wide buffer lands in byte 2.
    const POINT r[] = {{3, 0}, {20, 0}, {20, 1}, {3, 1}};
    std::vector<uint8_t> bits(4, 0);
    PolyMask m;
    ASSERT_EQ(m.RasterizeMask(r, nullptr, 4, 17, 1, bits.data(), nullptr, nullptr), 1);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x1F, 0xFF, 0x80, 0x00}));
}

TEST(PolyMaskRaster, RunsWithinOnePixelPaintNothing)
{
    // Crossings 0 and y/10 truncate to the same pixel on every row.
    const POINT sliver[] = {{0, 0}, {1, 10}, {0, 10}};
    std::vector<uint8_t> bits(2 * 12, 0);
    PolyMask m;
    _FPOINT out(3, 3, 3);
    EXPECT_EQ(m.RasterizeMask(sliver, nullptr, 3, 16, 12, bits.data(), &out, nullptr), 0);
    EXPECT_EQ(bits, std::vector<uint8_t>(24, 0));
    EXPECT_EQ(out.z, 3);
}

TEST(PolyMaskRaster, ClipIsCutToTheBuffer)
{
    const POINT big[] = {{-50, -50}, {100, -50}, {100, 100}, {-50, 100}};
    std::vector<uint8_t> bits(2 * 10 + 8, 0);  // guard bytes after the mask
    const RECT clip{-5, 2, 300, 300};
    PolyMask m;
    ASSERT_EQ(m.RasterizeMask(big, nullptr, 4, 12, 10, bits.data(), nullptr, &clip), 1);
    const auto pic = Picture(bits, 12, 10);
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(pic[static_cast<size_t>(y)], y < 2 ? "............" : "############");
    for (size_t i = 20; i < bits.size(); ++i)
        EXPECT_EQ(bits[i], 0) << "byte " << i << " outside the mask was written";

    // A clip wholly outside the buffer paints nothing.
    const RECT away{20, 20, 30, 30};
    std::vector<uint8_t> none(20, 0);
    EXPECT_EQ(m.RasterizeMask(big, nullptr, 4, 12, 10, none.data(), nullptr, &away), 0);
}

TEST(PolyMaskRaster, ClipColumnsAndRows)
{
    const POINT r[] = {{0, 0}, {16, 0}, {16, 6}, {0, 6}};
    std::vector<uint8_t> bits(2 * 6, 0);
    const RECT clip{3, 1, 9, 4};
    PolyMask m;
    ASSERT_EQ(m.RasterizeMask(r, nullptr, 4, 16, 6, bits.data(), nullptr, &clip), 1);
    const std::vector<std::string> expected = {"................", "...#######......", "...#######......",
                                               "...#######......", "...#######......", "................"};
    EXPECT_EQ(Picture(bits, 16, 6), expected);
}

TEST(PolyMaskRaster, HoleStaysClearAndLabelComesFromPaintedRuns)
{
    // Outer 0..12, hole 4..8, flagged as a second ring.
    const POINT pts[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}, {0, 0}, {4, 4}, {8, 4}, {8, 8}, {4, 8}};
    const uint8_t flags[] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> bits(2 * 13, 0);
    PolyMask m;
    _FPOINT out(-1, -1, 9);
    ASSERT_EQ(m.RasterizeMask(pts, flags, 9, 16, 13, bits.data(), &out, nullptr), 1);
    // Runs are pixels trunc(xa)..trunc(xb): the outer run 0..12 has 13
    // pixels; the runs beside the hole are 0..4 and 8..12.
    const std::vector<std::string> expected = {
        "#############...", "#############...", "#############...", "#############...", "#####...#####...",
        "#####...#####...", "#####...#####...", "#####...#####...", "#############...", "#############...",
        "#############...", "#############...", "................"};
    EXPECT_EQ(Picture(bits, 16, 13), expected);
    // 16 spans (rows 0-3 one run, 4-7 two, 8-11 one); the middle one,
    // span 8, is the left run of row 6, and 16 spans leave no neighbour
    // inside the search window.
    EXPECT_DOUBLE_EQ(out.x, 2);
    EXPECT_DOUBLE_EQ(out.y, 6);
    EXPECT_EQ(out.z, 0);
}

TEST(PolyMaskTrapezoids, SquareWithHoleGivesRingsAroundIt)
{
    const POINT pts[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}, {0, 0}, {4, 4}, {8, 4}, {8, 8}, {4, 8}};
    const uint8_t flags[] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    const RECT view{-100, -100, 100, 100};
    PolyRingList rings;
    PolyMask m;
    ASSERT_EQ(m.SplitIntoTrapezoids(pts, flags, 9, view, view, rings), 4);
    ASSERT_EQ(rings.pointCount, 20);
    const std::vector<std::vector<POINT>> expected = {
        {{0, 0}, {12, 0}, {12, 4}, {0, 4}, {0, 0}},
        {{0, 4}, {4, 4}, {4, 8}, {0, 8}, {0, 4}},
        {{8, 4}, {12, 4}, {12, 8}, {8, 8}, {8, 4}},
        {{0, 8}, {12, 8}, {12, 12}, {0, 12}, {0, 8}},
    };
    for (size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(rings.ringSizes[r], 5);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(rings.points[r * 5 + i], expected[r][i]) << "ring " << r << " point " << i;
        }
    }
}

TEST(PolyMaskTrapezoids, CutAtTheViewEdges)
{
    // Triangle apex (10, 0), base y = 20 from x 0 to 20. View top 3: the
    // edges are advanced to y = 3 (x 8.5 and 11.5) and rounded half away
    // from zero.
    const POINT tri[] = {{10, 0}, {20, 20}, {0, 20}};
    const RECT view{-100, 3, 100, 100};
    PolyRingList rings;
    PolyMask m;
    ASSERT_EQ(m.SplitIntoTrapezoids(tri, nullptr, 3, view, view, rings), 1);
    const std::vector<POINT> want = {{9, 3}, {12, 3}, {20, 20}, {0, 20}, {9, 3}};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rings.points[i], want[i]) << i;

    // Cut at view.bottom: x interpolated and truncated (2.5 -> 2).
    const POINT skew[] = {{0, 0}, {10, 0}, {10, 2}, {5, 2}};
    const RECT v2{-100, -100, 100, 1};
    PolyRingList r2;
    ASSERT_EQ(m.SplitIntoTrapezoids(skew, nullptr, 4, v2, v2, r2), 1);
    const std::vector<POINT> want2 = {{0, 0}, {10, 0}, {10, 1}, {2, 1}, {0, 0}};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(r2.points[i], want2[i]) << i;
}

TEST(PolyMaskTrapezoids, HorizontalEdgeAndLimitAndAppending)
{
    // A staircase: its horizontal step edge makes no zero-height ring.
    const POINT stair[] = {{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 10}, {0, 10}};
    const RECT view{-100, -100, 100, 100};
    const RECT limit{2, -100, 15, 100};
    PolyRingList rings;
    PolyMask m;
    ASSERT_EQ(m.SplitIntoTrapezoids(stair, nullptr, 6, view, limit, rings), 2);
    EXPECT_EQ(rings.points[0], (POINT{2, 0}));
    EXPECT_EQ(rings.points[1], (POINT{10, 0}));
    EXPECT_EQ(rings.points[2], (POINT{10, 5}));
    EXPECT_EQ(rings.points[5], (POINT{2, 5}));
    EXPECT_EQ(rings.points[6], (POINT{15, 5}));
    // The list is appended to, not restarted.
    ASSERT_EQ(m.SplitIntoTrapezoids(stair, nullptr, 6, view, limit, rings), 4);
    EXPECT_EQ(rings.pointCount, 20);
    // Below the view: nothing.
    const RECT below{-100, 50, 100, 60};
    PolyRingList none;
    EXPECT_EQ(m.SplitIntoTrapezoids(stair, nullptr, 6, below, below, none), 0);
}

TEST(PolyMaskTrapezoids, ManyVerticesUseTheCallbackSort)
{
    // Over 1000 vertices: a comb whose teeth tile the area; the rings'
    // areas must add up to the polygon's.
    std::vector<POINT> comb;
    const int teeth = 300;
    comb.push_back({0, 0});
    for (int i = 0; i < teeth; ++i) {
        comb.push_back({4 * i + 2, 0});
        comb.push_back({4 * i + 2, 100 - (i % 7)});
        comb.push_back({4 * i + 4, 100 - (i % 7)});
        comb.push_back({4 * i + 4, 0});
    }
    comb.push_back({4 * teeth, 200});
    comb.push_back({0, 200});
    const RECT view{-10, -10, 5000, 5000};
    PolyRingList rings;
    PolyMask m;
    const int32_t n =
        m.SplitIntoTrapezoids(comb.data(), nullptr, static_cast<int32_t>(comb.size()), view, view, rings);
    ASSERT_GT(n, teeth);
    double area = 0;
    for (int32_t r = 0; r < n; ++r) {
        const POINT* p = rings.points.data() + 5 * r;
        area += ((p[1].x - p[0].x) + (p[2].x - p[3].x)) * double(p[3].y - p[0].y) / 2;
    }
    double expected = 4.0 * teeth * 200;
    for (int i = 0; i < teeth; ++i) expected -= 2.0 * (100 - (i % 7));
    EXPECT_DOUBLE_EQ(area, expected);
}

}  // namespace
