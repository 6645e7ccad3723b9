// Topology building: faces against GEOS's polygonize
// (testdata/make_topology.py), inheritance of attributes, errors that
// abandon a build, and the directed mode.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// Returns the areas of the live polygons that are not holes, smallest first. The sort lets a test
// compare them with an expected list without knowing how the build numbers its polygons.
std::vector<double> FaceAreas(QemLayer& layer)
{
    std::vector<double> areas;
    for (int32_t p = 1; p <= layer.GetUsedCount(kElmPol); ++p) {
        const LayerPol* q = layer.GetPol(p);
        // Null stands for an index with no live polygon. Holes are skipped so that the result has
        // one entry for each face.
        if (!q || (q->Flag & kElmHolePol)) continue;
        double a = 0;
        EXPECT_TRUE(layer.GetPolArea(p, a, 1, 0));
        areas.push_back(a);
    }
    std::sort(areas.begin(), areas.end());
    return areas;
}

TEST(BuildTopology, FacesAgreeWithGeosPolygonize)
{
    std::ifstream in(KIV_TESTDATA "/topology.txt");
    ASSERT_TRUE(in.good());
    std::string line, name;
    int cases = 0;
    // Each case gets a fresh layer, so no arcs or polygons carry over; the loop ends when
    // ReadLinesCase finds no further case.
    for (;;) {
        QemLayer layer;
        if (!ReadLinesCase(in, name, layer)) break;
        std::getline(in, line);
        // The face count follows a six-character label, and the next line holds that many areas.
        const int faces = std::stoi(line.substr(6));
        std::getline(in, line);
        std::istringstream s(line);
        std::vector<double> expected(static_cast<size_t>(faces));
        for (double& a : expected) s >> a;

        // Noding comes before the build: crossing lines must be split at shared nodes first, or
        // the faces between them could not be traced.
        ASSERT_TRUE(layer.RebuildNodeLinks(0, nullptr));
        int32_t changes = 0;
        ASSERT_EQ(layer.NodeArcs(0x3, 0, nullptr, nullptr, &changes, nullptr), 1) << name;
        int32_t stats[8] = {};
        ASSERT_EQ(layer.BuildTopology(0, 1, 1, stats, 0x1, nullptr), 1) << name;
        const std::vector<double> got = FaceAreas(layer);
        // A fatal check, because the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), expected.size()) << name;
        // The tolerance grows with the area: 1e-6 for an area of 0, about 1e-4 for an area of 100.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-6 * (1 + expected[i])) << name;
        // Label points inside their own polygon.
        for (int32_t p = 1; p <= layer.GetUsedCount(kElmPol); ++p) {
            const LayerPol* q = layer.GetPol(p);
            if (q && !(q->Flag & kElmHolePol) && q->CP.z > 0 && std::fabs(q->CP.z) > 0) {
                EXPECT_EQ(layer.FindPolAt(q->CP, 0, 0), p) << name << " polygon " << p;
            }
        }
        EXPECT_EQ(layer.GetPolType(), 0);
        EXPECT_TRUE(LayerInvariantsHold(layer)) << name;
        if (name == "island") {
            // The island is the child of the polygon around it.
            int32_t island = 0, around = 0;
            // Polygon numbers are not fixed, so the one with children is taken as the surrounding
            // one. If both or neither had children, one index would stay 0 and the next assertion
            // would fail.
            for (int32_t p = 1; p <= 2; ++p) (layer.GetPol(p)->ChildCount ? around : island) = p;
            ASSERT_TRUE(island && around);
            EXPECT_EQ(layer.GetPol(island)->PAR, around);
        }
        ++cases;
    }
    // Without this count, a file cut short or without cases would pass with nothing compared.
    EXPECT_EQ(cases, 8);
}

TEST(BuildTopology, NewPolygonsInheritTheOldOnesAttributes)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    QemDb* db = layer.GetElmDb(kElmPol);
    db->AddNamedField(kFieldInteger, QStringLiteral("class"), 0, 8);
    db->SetRecordCount(2);
    db->SetValueInt(0, 1, 11);  // the left half
    db->SetValueInt(0, 2, 22);
    // A fixed label point stays where the user put it.
    layer.GetPol(2)->CP = _FPOINT(15, 2, 2);
    int32_t stats[8] = {};
    ASSERT_EQ(layer.BuildTopology(0, 1, 1, stats, 0x1 | 0x80000000u, nullptr), 1);
    EXPECT_EQ(stats[0], 2);
    // The new polygons may come in either order, so each is matched to its old one through TM
    // rather than by its own number.
    for (int32_t p = 1; p <= 2; ++p) {
        const LayerPol* q = layer.GetPol(p);
        ASSERT_TRUE(q);
        // TM keeps the old polygon's index with 0x80000000.
        EXPECT_EQ(layer.GetElmDb(kElmPol)->GetValueInt(0, p), q->TM == 1 ? 11 : 22);
        if (q->TM == 2) {
            EXPECT_EQ(q->CP.x, 15);
            EXPECT_EQ(q->CP.z, 2);
        }
    }
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST(BuildTopology, ErrorsAbandonTheBuildUnlessAsked)
{
    QemLayer layer;
    AddLine(layer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    AddLine(layer, {{50, 50}, {60, 50}});  // an isolated line: a spike
    const int32_t old = AddPol(layer, {1});
    int32_t stats[8] = {};
    // With the second argument 0 the spike makes the build return 0: no polygon is reported in
    // stats[0], errors are counted in stats[4], and the old polygon must still be there.
    EXPECT_EQ(layer.BuildTopology(0, 0, 1, stats, 0x1 | 0x8000000, nullptr), 0);
    EXPECT_EQ(stats[0], 0);
    EXPECT_GT(stats[4], 0);
    EXPECT_TRUE(layer.GetPol(old));
    // The same layer and options with the second argument 1 build the one closed ring in spite of
    // the spike.
    EXPECT_EQ(layer.BuildTopology(0, 1, 1, stats, 0x1 | 0x8000000, nullptr), 1);
    EXPECT_EQ(stats[0], 1);
    // Nothing to build: 0, and the polygons stay.
    QemLayer lines;
    AddLine(lines, {{0, 0}, {10, 0}});
    EXPECT_EQ(lines.BuildTopology(0, 1, 1, stats, 0, nullptr), 0);
}

TEST(BuildTopology, DirectedRingsAndHoles)
{
    QemLayer layer;
    AddLine(layer, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});     // clockwise
    AddLine(layer, {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}});  // anticlockwise
    int32_t stats[8] = {};
    ASSERT_EQ(layer.BuildTopology(0, 1, 1, stats, 0x1000000 | 0x8000000, nullptr), 1);
    // Only the totals are checked, one polygon and one hole; which ring became which is not
    // tested.
    int holes = 0, polygons = 0;
    for (int32_t p = 1; p <= layer.GetUsedCount(kElmPol); ++p)
        if (const LayerPol* q = layer.GetPol(p)) ((q->Flag & kElmHolePol) ? holes : polygons)++;
    EXPECT_EQ(polygons, 1);
    EXPECT_EQ(holes, 1);
}

}  // namespace
