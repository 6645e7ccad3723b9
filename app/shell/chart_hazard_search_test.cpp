// The chart search of the hazard checks: outlines against the sense area,
// and a degree layer's points and arcs found inside a fan.

#include "app/shell/chart_hazard_search.h"

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/layer/qem_layer.h"

namespace {

const std::vector<_FPOINT> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

TEST(ChartHazardSearch, OutlinesMeetTheAreaByAVertexInsideOrACrossingEdge)
{
    struct Case {
        const char* label;
        std::vector<_FPOINT> outline;
        bool closed;
        bool meets;
    };
    const Case cases[] = {
        {"vertex inside", {{5, 5}, {20, 20}}, false, true},
        {"line across", {{-5, 5}, {15, 5}}, false, true},
        {"line beside", {{-5, 11}, {15, 11}}, false, false},
        {"ring around the area", {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}}, true, true},
        {"ring apart", {{20, 20}, {30, 20}, {30, 30}, {20, 20}}, true, false},
        {"open line round the area", {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, false, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(OutlineMeetsArea(c.outline, c.closed, kSquare), c.meets) << c.label;
}

TEST(ChartHazardSearch, PointsAndArcsOfADegreeLayerInsideTheAreaAreFound)
{
    QemLayer layer;
    CoordInfoRecord r = layer.Rec();
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    layer.SetRecord(r);
    const _FPOINT inside(139.705, 35.3005), outside(139.69, 35.3);
    layer.AddPnt(1, &inside, -999);
    layer.AddPnt(1, &outside, -999);
    const _FPOINT crossing[] = {{139.705, 35.29}, {139.705, 35.31}};
    const _FPOINT away[] = {{139.60, 35.20}, {139.61, 35.21}};
    ASSERT_GT(layer.AddArc(crossing, 2, -999), 0);
    ASSERT_GT(layer.AddArc(away, 2, -999), 0);
    const std::vector<_FPOINT> area = {
        {139.7, 35.3}, {139.71, 35.305}, {139.712, 35.3}, {139.71, 35.295}, {139.7, 35.3}};
    ChartHazardSearch search;
    std::vector<std::vector<_FPOINT>> lines;
    std::vector<_FPOINT> points;
    EXPECT_EQ(search.Obstacles(layer, area, lines, points), 2);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].x, inside.x);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].front().y, 35.29);
    // A layer without a class field has no depth class.
    std::vector<int> codes{7};
    search.PolygonCodes(layer, area, codes);
    EXPECT_TRUE(codes.empty());
}

}  // namespace
