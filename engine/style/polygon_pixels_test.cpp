#include "engine/style/polygon_pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/gfx/gdi_objects.h"

namespace {

// The polygon's pixels against its region's, over a plane a pixel wider
// than the polygon all round; the first differing pixel when they differ.
::testing::AssertionResult SamePixels(const std::vector<POINT>& polygon, int fillMode)
{
    int x0 = polygon[0].x, y0 = polygon[0].y, x1 = x0, y1 = y0;
    for (const POINT& p : polygon) {
        x0 = std::min<int>(x0, p.x), y0 = std::min<int>(y0, p.y);
        x1 = std::max<int>(x1, p.x), y1 = std::max<int>(y1, p.y);
    }
    const int left = x0 - 1, top = y0 - 1, width = x1 - x0 + 3, height = y1 - y0 + 3;
    std::vector<uint8_t> plane(size_t(width) * size_t(height), 0);
    PolygonPixels(polygon.data(), int(polygon.size()), fillMode, left, top, width, height, plane.data(),
                  size_t(width));
    HRGN region = CreatePolygonRgn(polygon.data(), int(polygon.size()), fillMode);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool ours = plane[size_t(y) * size_t(width) + size_t(x)] != 0;
            const bool theirs = region && PtInRegion(region, left + x, top + y);
            if (ours != theirs) {
                DeleteObject(region);
                return ::testing::AssertionFailure() << "pixel " << left + x << "," << top + y << ": ours "
                                                     << ours << ", the region's " << theirs;
            }
        }
    if (region) DeleteObject(region);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(PolygonPixels, MatchTheRegionsOfPolygons)
{
    // Edges through pixel centres (slopes of odd over odd), axis-aligned
    // rectangles, slivers, a bow tie and a star that winds twice.
    const std::vector<std::vector<POINT>> fixed = {
        {{0, 0}, {3, 1}, {1, 3}},
        {{10, 10}, {40, 40}, {10, 70}},
        {{5, 5}, {25, 5}, {25, 17}, {5, 17}, {5, 5}},
        {{5, 5}, {25, 5}, {25, 17}, {5, 17}},
        {{0, 0}, {40, 1}, {0, 2}},
        {{0, 0}, {30, 30}, {30, 0}, {0, 30}},
        {{20, 0}, {32, 36}, {1, 14}, {39, 14}, {8, 36}},
        {{-7, -3}, {15, 4}, {-2, 21}, {-9, 9}},
        {{3, 3}, {3, 3}, {9, 3}, {9, 9}},
    };
    for (const auto& polygon : fixed)
        for (int mode : {ALTERNATE, WINDING}) EXPECT_TRUE(SamePixels(polygon, mode)) << polygon.size();

    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-30, 30), small(-4, 4), count(3, 20);
    for (int n = 0; n < 600; ++n) {
        std::vector<POINT> polygon(size_t(count(random)));
        // Small steps give many edges of odd slopes; large ones long edges.
        const bool steps = n % 2 == 0;
        POINT at{coordinate(random), coordinate(random)};
        for (POINT& p : polygon) {
            p = steps ? POINT{at.x + small(random), at.y + small(random)}
                      : POINT{coordinate(random), coordinate(random)};
            at = p;
        }
        if (n % 3 == 0) polygon.push_back(polygon.front());
        for (int mode : {ALTERNATE, WINDING}) ASSERT_TRUE(SamePixels(polygon, mode)) << "case " << n;
    }
}
