// Area selection: points, arcs and polygons against areas with holes judged
// by GEOS (testdata/make_area_selection.py: intersects for touch,
// contains_properly for whole), the boundary cases, and blocks of arcs.

#include <fstream>
#include <set>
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

// Keeps the points in the order given, because ring ends are positions in this array.
FPointArray Points(const std::vector<_FPOINT>& v)
{
    FPointArray a;
    for (const _FPOINT& p : v) a.Add(p);
    return a;
}

// Runs one search and returns the item numbers as a set, so comparisons don't depend on the order
// of hits. A set also folds repeated hits into one, so an item reported twice isn't noticed here.
// The type and layer of each hit are checked on the way.
std::set<int32_t> Found(QemLayer& layer, const FPointArray& area, const ZuArray<int, int>& ends, int type,
                        int flags)
{
    ItemIdArray out;
    layer.FindInAreaEx(area, ends, type, out, flags, 0);
    std::set<int32_t> s;
    for (int i = 0; i < out.GetSize(); ++i) {
        EXPECT_EQ(out[i].type, type);
        EXPECT_EQ(out[i].layer, layer.GetId());
        s.insert(out[i].item);
    }
    return s;
}

// The ring must not be empty and must repeat its first point at the end: one node at that point
// serves as both ends of a single arc, and that arc alone bounds the polygon.
int32_t AddRingPol(QemLayer& layer, const std::vector<_FPOINT>& ring)
{
    const int32_t n = AddNode(layer, ring.front().x, ring.front().y);
    return AddPol(layer, {AddArc(layer, n, n, ring)});
}

TEST(AreaSelection, AgreesWithGeosOnAreasWithHoles)
{
    std::ifstream in(KIV_TESTDATA "/area_selection.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int areas = 0;
    std::getline(in, line);
    // The loop reads one line ahead. The inner loop stops on the next "area" line and leaves it in
    // `line`, so it must not be read again here. At the end of the file the stream is no longer
    // good and the loop ends.
    while (in.good() && line.rfind("area", 0) == 0) {
        // The head line holds the word "area", the number of rings and then the number of points
        // in each ring.
        std::istringstream head(line.substr(4));
        int rings = 0;
        head >> rings;
        ZuArray<int, int> ends;
        int total = 0;
        for (int k = 0; k < rings; ++k) {
            int n = 0;
            head >> n;
            total += n;
            // Ends are running totals, each one past the last point of its ring: two rings of five
            // points give 5 and 10.
            ends.Add(total);
        }
        std::getline(in, line);
        std::istringstream pts(line);
        FPointArray area;
        for (int i = 0; i < total; ++i) {
            _FPOINT p;
            pts >> p.x >> p.y;
            area.Add(p);
        }
        // A new layer for each area, so that items of the area before can't turn up among the
        // hits.
        QemLayer layer;
        struct Expect {
            int kind;
            int32_t index;
            bool touch, whole;
        };
        std::vector<Expect> expects;
        // The order of the two conditions matters: a line must have been read before its start is
        // looked at.
        while (std::getline(in, line) && line.rfind("area", 0) != 0) {
            std::istringstream e(line);
            int kind = 0, touch = 0, whole = 0, n = 0;
            e >> kind >> touch >> whole >> n;
            std::vector<_FPOINT> v(static_cast<size_t>(n));
            // The count read just before sizes the vector, and that many pairs are taken from the
            // same line.
            for (auto& p : v) e >> p.x >> p.y;
            int32_t index = 0;
            if (kind == kElmPnt)
                index = AddPnt(layer, v[0].x, v[0].y);
            else if (kind == kElmArc)
                index = AddArc(layer, AddNode(layer, v.front().x, v.front().y),
                               AddNode(layer, v.back().x, v.back().y), v);
            else
                index = AddRingPol(layer, v);
            // The index given back by the layer is kept, since searches report items by it and not
            // by their place in the file.
            expects.push_back({kind, index, touch != 0, whole != 0});
        }
        // Searching kind by kind matches how Found works: it takes one type and expects that type
        // in each hit.
        for (const int kind : {kElmPnt, kElmArc, kElmPol}) {
            const std::set<int32_t> touch = Found(layer, area, ends, kind, 0x1);
            const std::set<int32_t> whole = Found(layer, area, ends, kind, 0);
            for (const Expect& x : expects) {
                if (x.kind != kind) continue;
                // Comparing membership with the expected flag catches both a missing item and one
                // selected wrongly.
                EXPECT_EQ(touch.count(x.index) == 1, x.touch)
                    << "area " << areas << " kind " << kind << " #" << x.index;
                EXPECT_EQ(whole.count(x.index) == 1, x.whole)
                    << "area " << areas << " kind " << kind << " #" << x.index;
            }
        }
        ++areas;
    }
    // Without this count, a data file that ended early or began with another word would pass with
    // nothing compared.
    EXPECT_EQ(areas, 3);
}

TEST(AreaSelection, BoundaryHolesAndSegments)
{
    QemLayer layer;
    // Lies on the side x = 10 of the outer ring, so whether it is found depends on the flags.
    const int32_t onEdge = AddNode(layer, 10, 5);
    AddNode(layer, 5, 5);  // in the hole: never selected
    const int32_t inside = AddNode(layer, 1, 1);
    const std::vector<_FPOINT> outer = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const std::vector<_FPOINT> hole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
    // Both rings lie one after the other in one array, and only the ends 5 and 10 tell them apart.
    // The hole runs in the opposite direction to the outer ring.
    std::vector<_FPOINT> both = outer;
    both.insert(both.end(), hole.begin(), hole.end());
    const FPointArray area = Points(both);
    ZuArray<int, int> ends;
    ends.Add(5);
    ends.Add(10);
    // With no flags a node on the edge doesn't count as inside. Flags 0x1 and 0x20 each let it in,
    // and none of the three searches finds the node in the hole.
    EXPECT_EQ(Found(layer, area, ends, kElmNode, 0), (std::set<int32_t>{inside}));
    EXPECT_EQ(Found(layer, area, ends, kElmNode, 0x1), (std::set<int32_t>{onEdge, inside}));
    EXPECT_EQ(Found(layer, area, ends, kElmNode, 0x20), (std::set<int32_t>{onEdge, inside}));

    // Arcs: across the boundary; last vertex alone outside; wholly inside;
    // lying on the boundary (allowed with 0x20).
    QemLayer arcs;
    const int32_t across = AddArc(arcs, 0, 0, {{5, 1}, {15, 1}});
    // Three of the four vertices are inside and only (12, 1) is not, so a containment check that
    // skipped the last vertex would wrongly accept this arc.
    const int32_t lastOut = AddArc(arcs, 0, 0, {{1, 1}, {2, 2}, {3, 1}, {12, 1}});
    const int32_t within = AddArc(arcs, 0, 0, {{1, 1}, {2, 3}, {3, 1}});
    const int32_t alongEdge = AddArc(arcs, 0, 0, {{10, 2}, {10, 8}});
    const FPointArray square = Points(outer);
    // Left empty on purpose: the points of `square` then count as a single ring.
    const ZuArray<int, int> one;
    EXPECT_EQ(Found(arcs, square, one, kElmArc, 0x1),
              (std::set<int32_t>{across, lastOut, within, alongEdge}));
    // The arc along the edge has no part outside the square, yet it isn't contained under flags 0,
    // just as the node on the edge was not.
    EXPECT_EQ(Found(arcs, square, one, kElmArc, 0), (std::set<int32_t>{within}));
    EXPECT_EQ(Found(arcs, square, one, kElmArc, 0x20), (std::set<int32_t>{within, alongEdge}));
    // Flag 0x4: only flagged arcs.
    arcs.SetElmFlags(kElmArc, within, 0, kElmSelected);
    // 0x5 is 0x4 together with 0x1. All four arcs touch the square, so the single hit comes from
    // the selection flag.
    EXPECT_EQ(Found(arcs, square, one, kElmArc, 0x5), (std::set<int32_t>{within}));

    // A polygon around a small area: selected when touching counts.
    QemLayer pols;
    // The ring surrounds the square without crossing it and has no vertex inside it. Looking only
    // for vertices or crossings in the area would miss it, so the area must also be tested against
    // the polygon's interior.
    const int32_t big = AddRingPol(pols, {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}, {-50, -50}});
    EXPECT_EQ(Found(pols, square, one, kElmPol, 0x1), (std::set<int32_t>{big}));
    EXPECT_TRUE(Found(pols, square, one, kElmPol, 0).empty());
}

TEST(AreaSelection, TooFewPointsLeaveTheOutputAlone)
{
    QemLayer layer;
    AddPnt(layer, 0.5, 0.5);
    ItemIdArray out;
    _ITEMID kept;
    // An entry that no search here could produce, to show that what the array already holds
    // survives.
    kept.Init(7, kElmPnt, 9);
    out.Add(kept);
    // Two points enclose nothing: the answer is 0 and the array keeps its one entry.
    EXPECT_EQ(layer.FindInPolygon(std::vector<_FPOINT>{{0, 0}, {1, 1}}, kElmPnt, out, 1, 0), 0);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].item, 9);
    // A search appends after what the array held and answers its count.
    EXPECT_EQ(layer.FindInPolygon(std::vector<_FPOINT>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, kElmPnt, out, 1, 0),
              2);
    // The answer 2 is the size of the array, one kept entry and one new, not the number of hits.
    // The ring of this search doesn't repeat its first point and is still taken as closed.
    EXPECT_EQ(out[1].item, 1);
}

TEST(AreaSelection, ArcsInBlocks)
{
    QemLayer layer;
    // The record is read, changed and set back as a whole, so its other values stay as they were.
    CoordInfoRecord r = layer.Rec();
    r.Type = CoordInfo::kPaper;
    layer.SetRecord(r);
    FRect e;
    ASSERT_TRUE(layer.GetExtent(e));
    const double w = e.x1 - e.x0, h = e.y1 - e.y0;
    // Starts one full width left of the extent and ends an eighth inside it, at an eighth of the
    // height. With four blocks a side it therefore passes through column -1 and ends in column 0,
    // both in row 0.
    const int32_t left = AddArc(layer, 0, 0, {{e.x0 - w, e.y0 + h / 8}, {e.x0 + w / 8, e.y0 + h / 8}});
    const int32_t centre =
        AddArc(layer, 0, 0, {{e.x0 + w * 0.4, e.y0 + h * 0.4}, {e.x0 + w * 0.6, e.y0 + h * 0.6}});
    std::vector<int32_t> out;
    // Block numbers may lie outside the extent: column -1 is the block just left of it.
    EXPECT_EQ(layer.GetArcsInBlock(-1, 0, 4, out, 0), 1);
    EXPECT_EQ(out, (std::vector<int32_t>{left}));
    // The centre arc runs from 0.4 to 0.6 of each side, and block 1 of 4 covers 0.25 to 0.5, so a
    // part inside is enough. The output now holds this arc alone: unlike the area searches, the
    // call replaces what the vector held.
    EXPECT_EQ(layer.GetArcsInBlock(1, 1, 4, out, 0), 1);
    EXPECT_EQ(out, (std::vector<int32_t>{centre}));
    // With one block a side, block (0, 0) is the whole extent, so both arcs are found.
    EXPECT_EQ(layer.GetArcsInBlock(0, 0, 1, out, 0), 2);
    EXPECT_EQ(layer.GetArcsInBlock(4, 4, 4, out, 0), 0);
}

// The display side as the selection sees it.
struct Host final : QemLayerPickHost {
    bool hasMode = true;
    LayerPickSwitches switches;
    // -1 matches none of the keys used here, so no style is hidden until a key is set.
    int32_t hiddenKey = -1;
    int GetApertureMode(QemBase*) const override { return 0; }
    bool IsCurLayer(QemBase*, int32_t) const override { return true; }
    bool GetPickSwitches(QemBase*, QemDispMode*, bool, LayerPickSwitches& out) const override
    {
        out = switches;
        return hasMode;
    }
    RenderParams* FindRenderParams(QemBase*, const QString&) const override
    {
        // Only a non-null marker. It points to no object and must not be dereferenced;
        // IsStyleShownAt below ignores it.
        return reinterpret_cast<RenderParams*>(0x10);
    }
    bool IsStyleShownAt(RenderParams*, int, int32_t key, double) const override { return key != hiddenKey; }
};

TEST(AreaSelection, DisplaySwitchesAndTheScaleFilter)
{
    // The services keep a plain pointer to this host, so it is declared outside the inner block
    // and outlives the layer that asks it.
    Host host;
    QemLayerServices services;
    services.pick = &host;
    InstallEngineLayerServices(services);
    {
        ProjectScope scope;
        QemLayer layer;
        layer.SetProject(&scope.project);
        const int32_t a = AddPnt(layer, 1, 1), b = AddPnt(layer, 2, 2);
        const FPointArray square = Points({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
        const ZuArray<int, int> one;
        // The mode draws no points: nothing with 0x2, unless 0x8 undoes it.
        EXPECT_TRUE(Found(layer, square, one, kElmPnt, 0x2).empty());
        // 0xA is 0x2 and 0x8 together.
        EXPECT_EQ(Found(layer, square, one, kElmPnt, 0xA).size(), 2u);
        host.switches.pnt = true;
        // The host's switch and the layer's own display setting are turned on together before the
        // points are expected.
        layer.GetLayerDisp(kElmPnt, 0)->LDShape[0] = 1;
        EXPECT_EQ(Found(layer, square, one, kElmPnt, 0x2).size(), 2u);
        // Scale filter: the style of key 7 is hidden at the scale.
        QemDb* db = layer.GetElmDb(kElmPnt);
        db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
        db->GetField(0)->RenderKey = 1;
        // Record numbers equal point indexes here, so two records cover `a` and `b`.
        db->SetRecordCount(2);
        db->SetValueInt(0, a, 5);
        db->SetValueInt(0, b, 7);
        layer.SetRenderTitle(kElmPnt, QStringLiteral("Marks"));
        host.hiddenKey = 7;
        ItemIdArray out;
        // Flag 0x10 turns the scale filter on. Point `b` has key 7, which the host hides, and `a`
        // with key 5 is left.
        EXPECT_EQ(layer.FindInAreaEx(square, one, kElmPnt, out, 0x10, 25000), 1);
        EXPECT_EQ(out[0].item, a);
        out.RemoveAll();
        // The same scale without 0x10 filters nothing. The array was emptied first because a
        // search appends.
        EXPECT_EQ(layer.FindInAreaEx(square, one, kElmPnt, out, 0, 25000), 2);
        // The layer lets go of the project while both still exist.
        layer.SetProject(nullptr);
    }
    // Empty services replace the local host before it goes out of scope, so later tests don't
    // reach a dead object.
    InstallEngineLayerServices({});
}

// A layer of many points is searched through a tree of their positions,
// which follows additions, moves and deletions.
TEST(AreaSelection, ManyPointsThroughTheirTree)
{
    QemLayer layer;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) AddPnt(layer, i + 0.5, j + 0.5);
    const std::vector<_FPOINT> fan = {{10, 10}, {20, 12}, {18, 20}, {10, 10}};
    // The reference result: each point is tested directly, with no tree. Indexes start at 1, a
    // null point is skipped, and a result of 0 or more counts as inside.
    auto expected = [&] {
        std::set<int32_t> s;
        for (int32_t i = 1; i <= layer.GetUsedCount(kElmPnt); ++i)
            if (const LayerPnt* p = layer.GetPnt(i); p && ZuGeom::PointInPolygonV(p->P, fan) >= 0)
                s.insert(i);
        return s;
    };
    auto found = [&] {
        ItemIdArray out;
        layer.FindInPolygon(fan, kElmPnt, out, 1, 0);
        std::set<int32_t> s;
        for (int i = 0; i < out.GetSize(); ++i) s.insert(out[i].item);
        return s;
    };
    EXPECT_EQ(found(), expected());
    // Without this, two empty sets would agree and prove nothing.
    EXPECT_FALSE(found().empty());
    const int32_t added = AddPnt(layer, 15, 14);
    EXPECT_EQ(found().count(added), 1u);
    // The position is written straight into the element, so SetModified is the only call that
    // tells the layer about the move.
    layer.GetPnt(added)->P = _FPOINT(30, 30);
    layer.SetModified(true);
    EXPECT_EQ(found().count(added), 0u);
    const int32_t inside = *found().begin();
    layer.DeletePnt(inside);
    EXPECT_EQ(found(), expected());
    EXPECT_EQ(found().count(inside), 0u);
}

}  // namespace
