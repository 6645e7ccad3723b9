// TopoJSON arcs: delta decoding through the transform, and a topology
// without a transform read as absolute positions (not collapsed to 0, 0).
#include "engine/overlay/topo_arcs.h"

#include <gtest/gtest.h>

namespace {

std::map<int, std::vector<_FPOINT>> Decode(const char* json, bool* ok = nullptr)
{
    OrderedJson root;
    EXPECT_TRUE(ParseJson(json, root, nullptr));
    std::map<int, std::vector<_FPOINT>> arcs;
    const bool read = DecodeTopoArcs(root["arcs"], TopoTransform::FromRoot(root), arcs);
    if (ok) *ok = read;
    return arcs;
}

}  // namespace

TEST(TopoArcs, QuantisedArcsAreDeltaDecoded)
{
    const auto arcs = Decode(R"({"type": "Topology",
        "transform": {"scale": [0.001, 0.002], "translate": [139, 35]},
        "arcs": [[[1000, 500], [10, -20]], "no arc", [], [[5], [1, 1, 7], [2, 2]]]})");
    ASSERT_EQ(arcs.size(), 3u);
    const std::vector<_FPOINT>& a = arcs.at(0);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0].x, 140, 1e-12);
    EXPECT_NEAR(a[0].y, 36, 1e-12);
    EXPECT_NEAR(a[1].x, 140.01, 1e-12);
    EXPECT_NEAR(a[1].y, 35.96, 1e-12);
    EXPECT_TRUE(arcs.at(2).empty());  // an empty arc keeps its index
    // A position of one element is skipped; the deltas run over the rest.
    const std::vector<_FPOINT>& d = arcs.at(3);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].x, 139.001, 1e-12);
    EXPECT_EQ(d[0].z, 7);
    EXPECT_NEAR(d[1].x, 139.003, 1e-12);
    EXPECT_NEAR(d[1].y, 35.006, 1e-12);
}

TEST(TopoArcs, WithoutTransformPositionsAreAbsolute)
{
    const auto arcs =
        Decode(R"({"type": "Topology", "arcs": [[[139.5, 35.2], [139.6, 35.3], [139.7, 35.1]]]})");
    const std::vector<_FPOINT>& a = arcs.at(0);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_DOUBLE_EQ(a[1].x, 139.6);
    EXPECT_DOUBLE_EQ(a[2].y, 35.1);
    bool ok = true;
    Decode(R"({"arcs": [[[1, "x"]]]})", &ok);
    EXPECT_FALSE(ok);
}
