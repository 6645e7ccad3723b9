// Polygons from closed arcs: which arcs make polygons, their orientation
// and holes, the order by area, attributes and label points.

#include <vector>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// Makes square rings as closed arcs, turns them into polygons and checks the resulting boundaries,
// order, attributes, links and label points. Square chooses the direction of the ring and Ring
// adds it as an arc, so clockwise and anticlockwise input can be compared. Other tests cover a
// layer without closed arcs, the restriction to flagged arcs, and attributes carried over from
// replaced polygons.
std::vector<_FPOINT> Square(double x, double y, double s, bool clockwise)
{
    // The first corner is repeated at the end, which closes the ring and lets the reversed list
    // start at the same corner.
    std::vector<_FPOINT> r = {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
    if (!clockwise) std::reverse(r.begin(), r.end());
    return r;
}

int32_t Ring(QemLayer& layer, const std::vector<_FPOINT>& pts)
{
    return layer.AddArc(pts.data(), static_cast<int32_t>(pts.size()), -999);
}

TEST(PolygonsFromClosedArcs, OnePerClosedArcSmallestFirst)
{
    // The first value asks for label points, the second for hole flags, so each run also checks
    // that the other effect is absent.
    for (const uint32_t options : {1u, 0x40000000u}) {
        QemLayer layer;
        QemDb* db = layer.GetElmDb(kElmArc);
        db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
        const int32_t big = Ring(layer, Square(0, 0, 10, true));
        // Its ends differ, so it must yield no polygon: four arcs give three.
        const int32_t open = layer.AddArc(std::vector<_FPOINT>{{20, 0}, {30, 0}, {30, 5}}.data(), 3, -999);
        const int32_t small = Ring(layer, Square(2, 2, 2, false));
        const int32_t middle = Ring(layer, Square(40, 0, 5, true));
        // Records must exist for the arcs before their values are set.
        db->SetRecordCount(layer.GetUsedCount(kElmArc));
        for (int32_t a : {big, open, small, middle}) db->SetValueInt(0, a, 100 + a);
        // Old polygons are replaced.
        layer.AddPol(&open, 1, -999, 0);

        int32_t stats[8] = {};
        ASSERT_EQ(layer.PolygonsFromClosedArcs(0, options, stats, nullptr), 3);
        EXPECT_EQ(layer.GetPolType(), 1);
        // A hole polygon is not counted as a polygon of its own.
        EXPECT_EQ(layer.CountLivePols(), options == 1u ? 3 : 2);
        const LayerPol* root = layer.GetPol(0, 1);
        ASSERT_EQ(root->ChildCount, 3);
        std::vector<int32_t> byArea;
        for (int32_t k = 0; k < 3; ++k) byArea.push_back(std::abs(layer.GetPol(root->PCH[k])->PBA[0]));
        // The areas are 4, 25 and 100, so the order differs from that of adding: big, small,
        // middle.
        EXPECT_EQ(byArea, (std::vector<int32_t>{small, middle, big}));
        for (int32_t p = 1; p <= 3; ++p) {
            const LayerPol* q = layer.GetPol(p);
            ASSERT_EQ(q->BoundaryCount, 1);
            const int32_t arc = std::abs(q->PBA[0]);
            // Every ring is walked clockwise: the anticlockwise arc backwards.
            EXPECT_EQ(q->PBA[0] < 0, arc == small);
            EXPECT_EQ((q->Flag & kElmHolePol) != 0, arc == small && options == 0x40000000u);
            // The polygon's attributes are its arc's.
            EXPECT_EQ(layer.GetElmDb(kElmPol)->GetValueInt(0, p), 100 + arc);
            // Label points inside with mode 1, none without.
            EXPECT_EQ(q->CP.z > 0, options == 1u) << p;
            if (options == 1u) {
                EXPECT_EQ(layer.FindPolAt(q->CP, 0, 0), p);
            }
            const LayerArc* a = layer.GetArc(arc);
            // A boundary entered forwards has the polygon on the arc's right, one entered
            // backwards on its left.
            EXPECT_EQ(q->PBA[0] > 0 ? a->RA : a->LA, p);
        }
        // None of the squares was found too thin for its extent.
        EXPECT_EQ(stats[6], 0);
        EXPECT_TRUE(LayerInvariantsHold(layer));
    }
}

TEST(PolygonsFromClosedArcs, NoClosedArcKeepsTheOldPolygons)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    // Finding no ring returns before the old polygons are freed, so both squares survive.
    EXPECT_EQ(layer.PolygonsFromClosedArcs(0, nullptr), 0);
    EXPECT_EQ(layer.CountLivePols(), 2);
    // Only flagged arcs, when asked.
    QemLayer flagged;
    const int32_t a = Ring(flagged, Square(0, 0, 1, true));
    Ring(flagged, Square(5, 5, 1, true));
    flagged.SetElmFlags(kElmArc, a, 0, kElmSelected);
    // Two rings are closed but only the first is flagged, hence 1.
    EXPECT_EQ(flagged.PolygonsFromClosedArcs(1, nullptr), 1);
}

TEST(PolygonsFromClosedArcs, AttributesOfTheOldPolygonsAndFixedLabels)
{
    QemLayer layer;
    QemDb* db = layer.GetElmDb(kElmPol);
    db->AddNamedField(kFieldInteger, QStringLiteral("class"), 0, 8);
    // A ring that bounded old polygon 1, and one that bounded none.
    const int32_t bounded = Ring(layer, Square(0, 0, 3, true));
    Ring(layer, Square(50, 50, 3, true));
    // Links the first ring to old polygon 1, which is how its record is found again later.
    layer.AddPol(&bounded, 1, -999, 0);
    db->SetRecordCount(1);
    db->SetValueInt(0, 1, 11);
    // Asks for the old polygons' attributes, label points with z set to 2, and no time stamps.
    ASSERT_EQ(layer.PolygonsFromClosedArcs(0, 0x4000 | 0x2 | 0x80000000u, nullptr, nullptr), 2);
    // Fetched again, since the earlier pointer was taken before the polygons were replaced.
    QemDb* now = layer.GetElmDb(kElmPol);
    EXPECT_EQ(now->GetValueInt(0, 1), 11);
    // The second ring bounded no old polygon, so its record is cleared and reads 0.
    EXPECT_EQ(now->GetValueInt(0, 2), 0);
    EXPECT_EQ(layer.GetPol(2)->TM, 2);  // the source arc
    EXPECT_EQ(layer.GetPol(1)->CP.z, 2);
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

}  // namespace
