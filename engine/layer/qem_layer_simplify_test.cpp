// Arc simplification: the six methods against their refusals and edge
// cases, Douglas-Peucker against shapely, smoothing and cancelling.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_progress.h"

using namespace layer_testing;

namespace {

int32_t AddLine(QemLayer& layer, const std::vector<_FPOINT>& points)
{
    const int32_t a = AddNode(layer, points.front().x, points.front().y);
    const int32_t b = AddNode(layer, points.back().x, points.back().y);
    return AddArc(layer, a, b, points);
}

std::vector<_FPOINT> Wave()
{
    std::vector<_FPOINT> points;
    for (int i = 0; i < 40; ++i) points.emplace_back(i, 3 * std::sin(i * 0.7) + 0.1 * i);
    return points;
}

TEST(SimplifyArcs, DouglasPeuckerKeepsTheVerticesShapelyKeeps)
{
    QemLayer layer;
    const int32_t arc = AddLine(layer, Wave());
    ASSERT_TRUE(layer.SimplifyArcs(4, 0.5, 0, 0, 0, nullptr));
    // LineString(points).simplify(0.5, preserve_topology=False).coords
    const int kept[] = {0, 2, 3, 6, 7, 11, 12, 15, 16, 20, 21, 24, 25, 29, 30, 33, 34, 37, 38, 39};
    const LayerArc* a = layer.GetArc(arc);
    ASSERT_EQ(a->Count, int32_t(std::size(kept)));
    for (int i = 0; i < a->Count; ++i) EXPECT_EQ(a->AP[i].x, kept[i]) << i;
    EXPECT_TRUE(layer.IsModified());
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST(SimplifyArc, MethodsTheirRefusalsAndEdgeCases)
{
    // A 2-point arc: refused by every method but 5.
    for (int method = 0; method <= 4; ++method) {
        QemLayer layer;
        const int32_t arc = AddLine(layer, {{0, 0}, {0.1, 0}});
        EXPECT_FALSE(layer.SimplifyArc(arc, method, 1.0, 0, 0)) << method;
        EXPECT_EQ(layer.GetArc(arc)->Count, 2) << method;
    }

    // Method 3 with a tolerance beyond the whole arc leaves its two ends;
    // method 5 removes it and merges its nodes, so the arcs on either side
    // meet.
    const std::vector<_FPOINT> shortLine = {{10, 0}, {10.3, 0.1}, {10.6, 0}, {10.9, 0.1}};
    {
        QemLayer layer;
        const int32_t arc = AddLine(layer, shortLine);
        EXPECT_TRUE(layer.SimplifyArc(arc, 3, 5.0, 0, 0));
        const LayerArc* a = layer.GetArc(arc);
        ASSERT_EQ(a->Count, 2);
        EXPECT_EQ(a->AP[0].x, 10);
        EXPECT_EQ(a->AP[1].x, 10.9);
    }
    {
        QemLayer layer;
        const int32_t west = AddNode(layer, 0, 0), a = AddNode(layer, 10, 0), b = AddNode(layer, 10.9, 0.1),
                      east = AddNode(layer, 20, 0);
        AddArc(layer, west, a, {{0, 0}, {10, 0}});
        const int32_t arc = AddArc(layer, a, b, shortLine);
        AddArc(layer, b, east, {{10.9, 0.1}, {20, 0}});
        EXPECT_TRUE(layer.SimplifyArc(arc, 5, 5.0, 0, 0));
        EXPECT_EQ(layer.GetArc(arc), nullptr);
        EXPECT_EQ(layer.CountLiveNodes(), 3);
        EXPECT_TRUE(LayerInvariantsHold(layer));
    }

    // A line that turns back sharply on a short segment keeps that vertex
    // with the angle limit of 90 degrees, and loses it without.
    const std::vector<_FPOINT> hairpin = {{0, 0}, {5, 0}, {4.7, 0.2}, {0, 0.5}};
    for (double angle : {0.0, M_PI / 2}) {
        QemLayer layer;
        const int32_t arc = AddLine(layer, hairpin);
        layer.SimplifyArc(arc, 3, 0.5, angle, 0);
        EXPECT_EQ(layer.GetArc(arc)->Count, angle > 0 ? 4 : 3) << angle;
    }

    // Method 1 puts back the exact former ends.
    {
        QemLayer layer;
        std::vector<_FPOINT> line = Wave();
        const int32_t arc = AddLine(layer, line);
        ASSERT_TRUE(layer.SimplifyArc(arc, 1, 2.0, 0, 0));
        const LayerArc* a = layer.GetArc(arc);
        EXPECT_LT(a->Count, 40);
        EXPECT_EQ(a->AP[0].y, line.front().y);
        EXPECT_EQ(a->AP[a->Count - 1].y, line.back().y);
        EXPECT_TRUE(LayerInvariantsHold(layer));
    }

    // Nothing to thin and no smoothing: no change, no modified mark.
    {
        QemLayer layer;
        AddLine(layer, {{0, 0}, {5, 5}, {10, 0}});
        layer.ClearModified();
        EXPECT_FALSE(layer.SimplifyArcs(4, 0.1, 0, 0, 0, nullptr));
        EXPECT_FALSE(layer.IsModified());
    }
}

TEST(SimplifyArcs, SmoothingOneKeepsTheFormerPointsAndFlaggedOnlyIsHonoured)
{
    QemLayer layer;
    const std::vector<_FPOINT> zigzag = {{0, 0}, {2, 3}, {4, 0}, {6, 3}, {8, 0}, {10, 3}};
    const int32_t flagged = AddLine(layer, zigzag);
    const int32_t other = AddLine(layer, zigzag);
    layer.SetElmFlags(kElmArc, flagged, 0, 1);
    ASSERT_TRUE(layer.SimplifyArcs(4, 0.01, 0, 1, 1, nullptr));
    EXPECT_GT(layer.GetArc(flagged)->Count, 6);
    EXPECT_EQ(layer.GetArc(other)->Count, 6);
    const SplineFit* former = layer.GetArcExt(flagged);
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(former->Type, 1);
    ASSERT_EQ(former->GetCount(), 6);
    EXPECT_EQ(former->GetPoint(3)->x, 6);
    EXPECT_EQ(layer.GetArcExt(other), nullptr);
}

// Reports every odd arc and stops at the third.
struct StopAtThird : ZuProgress {
    unsigned GetUpdateMask(unsigned) override { return 1; }
    int SetPos(int pos, int) override { return pos >= 3; }
};

TEST(SimplifyArcs, ACancelledRunChangesNothing)
{
    QemLayer layer;
    for (int i = 0; i < 3; ++i) AddLine(layer, Wave());
    layer.ClearModified();
    StopAtThird cancel;
    EXPECT_FALSE(layer.SimplifyArcs(4, 0.5, 0, 0, 0, &cancel));
    for (int32_t arc = 1; arc <= 3; ++arc) EXPECT_EQ(layer.GetArc(arc)->Count, 40) << arc;
    EXPECT_FALSE(layer.IsModified());
}

}  // namespace
