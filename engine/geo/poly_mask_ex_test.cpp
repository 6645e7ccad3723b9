#include "engine/geo/poly_mask_ex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the walk instead of acting on it.
class TrapezoidLog : public PolyMaskExBase {
public:
    struct Entry {
        int32_t y0, y1;
        double xl0, xr0, xl1, xr1;
    };
    std::vector<Entry> entries;
    int32_t stopAfter = -1;

    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override
    {
        if (y0 < y1) entries.push_back({y0, y1, xl0, xr0, xl1, xr1});
        return stopAfter >= 0 && static_cast<int32_t>(entries.size()) >= stopAfter ? -1 : 0;
    }
};

const POINT kLShape[] = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}};

TEST(PolyMaskExBase, WalksTrapezoidsBetweenVertexRowsAndStopsOnRequest)
{
    TrapezoidLog log;
    log.ScanTrapezoids(kLShape, nullptr, 6);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].y0, 0);
    EXPECT_EQ(log.entries[0].y1, 50);
    EXPECT_EQ(log.entries[0].xl0, 0);
    EXPECT_EQ(log.entries[0].xr1, 100);
    EXPECT_EQ(log.entries[1].y0, 50);
    EXPECT_EQ(log.entries[1].y1, 100);
    EXPECT_EQ(log.entries[1].xr0, 50);

    TrapezoidLog once;
    once.stopAfter = 1;
    once.ScanTrapezoids(kLShape, nullptr, 6);
    EXPECT_EQ(once.entries.size(), 1u);

    TrapezoidLog none;
    none.ScanTrapezoids(kLShape, nullptr, 2);
    EXPECT_TRUE(none.entries.empty());
}

TEST(PolyMaskToPnt, RowBudgetFromPrecisionLevel)
{
    PolyMaskToPnt m;
    EXPECT_EQ(m.RowBudget(), 256);
    const std::pair<int32_t, int32_t> cases[] = {{-3, 1100}, {0, 1100}, {5, 600}, {10, 100}, {12, 100}};
    for (const auto& [level, budget] : cases) {
        m.SetPrecisionLevel(level);
        EXPECT_EQ(m.RowBudget(), budget) << "level " << level;
    }
}

TEST(PolyMaskToPnt, ConvexShortcutForCodesZeroAndTen)
{
    const _FPOINT quad[] = {{0, 0}, {8, 0}, {8, 2}, {0, 6}, {0, 0}};
    for (int32_t code : {0, 10}) {
        PolyMaskToPnt m;
        _FPOINT out(0, 0, 42);
        ASSERT_EQ(m.FindInteriorPoint(quad, 5, code, out, 0, 0), 1);
        EXPECT_DOUBLE_EQ(out.x, 4);
        EXPECT_DOUBLE_EQ(out.y, 2);
        EXPECT_EQ(out.z, 42);
    }
    // Any other code samples the rows and marks the result with z = 1.
    PolyMaskToPnt m;
    _FPOINT out(0, 0, 42);
    ASSERT_EQ(m.FindInteriorPoint(quad, 5, 5, out, 0, 0), 1);
    EXPECT_EQ(out.z, 1);
}

TEST(PolyMaskToPnt, QuickModeEndsAfterTheFirstGoodTrapezoid)
{
    PolyMaskToPnt m;
    _FPOINT out;
    ASSERT_EQ(m.InteriorPointOnGrid(kLShape, 6, 10, out), 1);
    EXPECT_EQ(m.Candidates().size(), 1u);
    EXPECT_DOUBLE_EQ(out.x, 50);
    EXPECT_DOUBLE_EQ(out.y, 25);
    EXPECT_EQ(out.z, 1);
}

TEST(PolyMaskToPnt, CodeZeroDropsRowsNarrowerThanHalfTheMean)
{
    // Two 1000-wide blocks joined by a 332-wide neck. The neck's rows by
    // the middle outscore every block row, but they are narrower than half
    // the mean row width, so code 0 leaves them out; code 11 (no placement,
    // no filter) keeps them.
    const POINT dumbbell[] = {{0, 0},      {1000, 0}, {1000, 100}, {666, 100}, {666, 300}, {1000, 300},
                              {1000, 400}, {0, 400},  {0, 300},    {334, 300}, {334, 100}, {0, 100}};
    PolyMaskToPnt m;
    _FPOINT out;
    ASSERT_EQ(m.InteriorPointOnGrid(dumbbell, 12, 0, out), 1);
    EXPECT_TRUE(out.y < 100 || out.y >= 300) << out.y;
    ASSERT_EQ(m.InteriorPointOnGrid(dumbbell, 12, 11, out), 1);
    EXPECT_TRUE(out.y >= 100 && out.y < 300) << out.y;
    EXPECT_DOUBLE_EQ(out.x, 500);
}

TEST(PolyMaskToPnt, PlacementColumnsAndTheHighBit)
{
    const POINT rect[] = {{0, 0}, {80, 0}, {80, 100}, {0, 100}};
    struct Case {
        int32_t code;
        double x;
        double ylo;
        double yhi;
    };
    const Case cases[] = {
        {5, 40, 40, 60}, {3, 50, 60, 80}, {1, 30, 60, 80}, {9, 50, 20, 40}, {0x8005, 40, 40, 60}};
    for (const Case& c : cases) {
        PolyMaskToPnt m;
        _FPOINT out;
        ASSERT_EQ(m.InteriorPointOnGrid(rect, 4, c.code, out), 1) << c.code;
        EXPECT_DOUBLE_EQ(out.x, c.x) << "code " << c.code;
        EXPECT_GE(out.y, c.ylo) << "code " << c.code;
        EXPECT_LE(out.y, c.yhi) << "code " << c.code;
        EXPECT_EQ(m.Placement(), c.code & 0x7FFF);
    }
}

TEST(PolyMaskToPnt, FindInteriorPointMapsBackAndRefusesDegenerateBoxes)
{
    // A C shape in degrees; the point must be in the C, not its mouth.
    const _FPOINT c[] = {{139.0, 35.0}, {139.3, 35.0}, {139.3, 35.1}, {139.1, 35.1},
                         {139.1, 35.2}, {139.3, 35.2}, {139.3, 35.3}, {139.0, 35.3}};
    PolyMaskToPnt m;
    _FPOINT out;
    ASSERT_EQ(m.FindInteriorPoint(c, 8, 0, out, 0, 0), 1);
    EXPECT_TRUE(out.x >= 139.0 && out.x <= 139.3 && out.y >= 35.0 && out.y <= 35.3);
    EXPECT_FALSE(out.x > 139.1 && out.y > 35.1 && out.y < 35.2);

    const double nan = std::nan("");
    const _FPOINT flat[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    const _FPOINT bad[] = {{0, 0}, {1, 0}, {nan, 1}, {0, 1}};
    EXPECT_EQ(m.FindInteriorPoint(flat, 4, 5, out, 0, 0), 0);
    EXPECT_EQ(m.FindInteriorPoint(bad, 4, 0, out, 0, 0), 0);
    EXPECT_EQ(m.FindInteriorPoint(bad, 4, 5, out, 0, 0), 0);
    // A minimum scale that would carry the grid past int32 is refused.
    EXPECT_EQ(m.FindInteriorPoint(c, 8, 5, out, 1e12, 0), 0);
    EXPECT_EQ(m.FindInteriorPoint(c, 2, 5, out, 0, 0), 0);
}

std::vector<std::string> Picture(const std::vector<uint8_t>& bits, int32_t width, int32_t height,
                                 int32_t stride)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string r;
        for (int32_t x = 0; x < width; ++x)
            r += (bits[static_cast<size_t>(y * stride + x / 8)] & (0x80 >> (x % 8))) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

TEST(PolyMaskBuf, RasterizesTrapezoidsWithOutwardRounding)
{
    const POINT rect[] = {{2, 0}, {9, 0}, {9, 4}, {2, 4}};
    std::vector<uint8_t> bits(3 * 6, 0);
    PolyMaskBuf m;
    ASSERT_EQ(m.Rasterize(rect, nullptr, 4, 16, 6, 3, bits.data(), nullptr, nullptr), 1);
    const std::vector<std::string> want = {"..########......", "..########......", "..########......",
                                           "..########......", "................", "................"};
    EXPECT_EQ(Picture(bits, 16, 6, 3), want);
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(bits[static_cast<size_t>(3 * y + 2)], 0);

    // Wholly left of the buffer: nothing painted, result 0.
    const POINT left[] = {{-20, 0}, {-5, 0}, {-5, 4}, {-20, 4}};
    std::vector<uint8_t> none(3 * 6, 0);
    EXPECT_EQ(m.Rasterize(left, nullptr, 4, 16, 6, 3, none.data(), nullptr, nullptr), 0);
    _FPOINT out(0, 0, 9);
    EXPECT_EQ(m.Rasterize(left, nullptr, 4, 16, 6, 3, none.data(), &out, nullptr), 0);
    EXPECT_EQ(none, std::vector<uint8_t>(18, 0));
    // A stride too small for the width is refused rather than overrun.
    EXPECT_EQ(m.Rasterize(rect, nullptr, 4, 16, 6, 1, bits.data(), nullptr, nullptr), 0);
}

TEST(PolyMaskBuf, InteriorPointFromPaintedTrapezoidsHonoursTheClip)
{
    // A 40 x 40 square with a 20 x 20 hole; clip to the left half.
    const POINT pts[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {10, 10}, {30, 10}, {30, 30}, {10, 30}};
    const uint8_t flags[] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> bits(6 * 40, 0);
    const RECT clip{0, 0, 20, 40};
    PolyMaskBuf m;
    _FPOINT out;
    ASSERT_EQ(m.Rasterize(pts, flags, 9, 48, 40, 6, bits.data(), &out, &clip), 1);
    EXPECT_EQ(out.z, 1);
    EXPECT_TRUE(m.Clipped());
    EXPECT_LE(out.x, 20);
    EXPECT_FALSE(out.x > 10 && out.x < 30 && out.y > 10 && out.y < 30) << out.x << "," << out.y;
    // Painting is not clipped: the right side of the frame is set too.
    EXPECT_TRUE(bits[static_cast<size_t>(6 * 20 + 4)] & 0x80);   // pixel 32, row 20
    EXPECT_FALSE(bits[static_cast<size_t>(6 * 20 + 2)] & 0x80);  // pixel 16, in the hole
}

TEST(ClipRingToRect, SidesInOrderWithRepeatsDropped)
{
    std::vector<_FPOINT> out;
    // A square crossing the left and top sides.
    const std::vector<_FPOINT> sq = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}};
    ASSERT_EQ(ClipRingToRect(sq, 0, 0, 10, 10, out), 5);
    const std::vector<std::pair<double, double>> want = {{5, 0}, {5, 5}, {0, 5}, {0, 0}, {5, 0}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(out[i].x, want[i].first) << i;
        EXPECT_DOUBLE_EQ(out[i].y, want[i].second) << i;
    }
    // Wholly outside, or a single repeated point: nothing left.
    EXPECT_EQ(ClipRingToRect({{20, 20}, {30, 20}, {30, 30}, {20, 20}}, 0, 0, 10, 10, out), 0);
    EXPECT_EQ(ClipRingToRect({{1, 1}, {1, 1}, {1, 1}}, 0, 0, 10, 10, out), 0);
    // Crossing on a vertical side interpolates y.
    ASSERT_EQ(ClipRingToRect({{5, 0}, {15, 10}, {5, 10}, {5, 0}}, 0, 0, 10, 10, out), 5);
    EXPECT_DOUBLE_EQ(out[1].x, 10);
    EXPECT_DOUBLE_EQ(out[1].y, 5);
}

TEST(DropRepeatedPoints, RemovesRunsComparingXAndYOnly)
{
    std::vector<_FPOINT> p = {{1, 1, 0}, {1, 1, 5}, {2, 2}, {2, 2}, {2, 2}, {1, 1}};
    EXPECT_EQ(DropRepeatedPoints(p), 3);
    EXPECT_EQ(p[0].z, 0);
    EXPECT_EQ(p[1].x, 2);
    EXPECT_EQ(p[2].x, 1);
    std::vector<_FPOINT> empty;
    EXPECT_EQ(DropRepeatedPoints(empty), 0);
}

}  // namespace
