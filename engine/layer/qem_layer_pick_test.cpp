// Point picking: apertures, the segment test, polygon containment and the
// tree descent, excluded holes, the display mode's switches, the scale
// filter and the limit of a collecting pick.

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// HitTest takes its flags as an int, in which this single top bit is the most negative value.
constexpr int kExcludedToo = INT32_MIN;  // flag 0x80000000

// The display side as a test sets it.
struct Host final : QemLayerPickHost {
    int aperture = 0;
    bool current = true;
    // Takes effect only in tests that give the layer a project, since the tests pass no mode of
    // their own.
    bool hasMode = true;
    LayerPickSwitches switches;
    // Only has to be non-null so that the scale filter goes on; no method of this host
    // dereferences it.
    RenderParams* params = reinterpret_cast<RenderParams*>(0x10);
    // The one style key reported as not shown. The default of -1 matches none of the keys the
    // tests store.
    int32_t hiddenKey = -1;
    int styleCalls = 0;

    int GetApertureMode(QemBase*) const override { return aperture; }
    bool IsCurLayer(QemBase*, int32_t) const override { return current; }
    bool GetPickSwitches(QemBase*, QemDispMode*, bool background, LayerPickSwitches& out) const override
    {
        // A background layer gets default switches, so the tests can tell the two halves apart by
        // whether anything is picked.
        out = background ? LayerPickSwitches{} : switches;
        return hasMode;
    }
    RenderParams* FindRenderParams(QemBase*, const QString&) const override { return params; }
    bool IsStyleShownAt(RenderParams*, int, int32_t key, double) const override
    {
        // The interface method is const but the count must change; the fixture's host is not a
        // const object, so the cast is well defined.
        ++const_cast<Host*>(this)->styleCalls;
        return key != hiddenKey;
    }
};

// Installs the host for each test and takes it out again afterwards, so the services do not keep a
// pointer to a host that is gone. Each test must leave the layer consistent, because TearDown
// checks its invariants.
class Pick : public ::testing::Test {
protected:
    void SetUp() override
    {
        QemLayerServices services;
        services.pick = &host;
        InstallEngineLayerServices(services);
    }
    void TearDown() override
    {
        EXPECT_TRUE(LayerInvariantsHold(layer));
        InstallEngineLayerServices({});
    }
    ElmHitList List(double tol)
    {
        ElmHitList list;
        list.SetTolerance(tol, tol);
        return list;
    }
    // Gives 0 for an empty list, which cannot be mistaken for an element because ids start at 1.
    int32_t First(const ElmHitList& list)
    {
        _ITEMID id;
        return list.GetHit(0, &id, nullptr, nullptr, nullptr) ? id.item : 0;
    }

    Host host;
    QemLayer layer;
};

}  // namespace

TEST_F(Pick, NodesInTheRectangularAndEllipticAperture)
{
    const int32_t n = AddNode(layer, 1, 1);
    ElmHitList list = List(1);
    // No project is set yet, so neither the display mode nor the ellipse applies and the closed
    // box alone decides.
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0), kElmNode, &list, 0, 0, nullptr), 1) << "the corner of R is in R";
    EXPECT_EQ(First(list), n);
    ProjectScope scope;
    layer.SetProject(&scope.project);
    host.aperture = 1;
    // With a project the display mode counts as well; without this switch and the display byte
    // below, a result of 0 would say nothing about the ellipse.
    host.switches.tNode = true;
    layer.GetLayerDisp(kElmNode, 0)->LDShape[1] = 1;
    ElmHitList elliptic = List(1);
    // The node lies at offset (1,1), which scales to 1 + 1 = 2; from (0.5,0.5) in the next check
    // it is 0.25 + 0.25 = 0.5.
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0), kElmNode, &elliptic, 0, 0, nullptr), 0);
    EXPECT_EQ(layer.HitTest(_FPOINT(0.5, 0.5), kElmNode, &elliptic, 0, 0, nullptr), 1);
}

TEST_F(Pick, ArcsBySegmentAndTheDisplayModeSwitches)
{
    ProjectScope scope;
    layer.SetProject(&scope.project);
    const int32_t a = AddArc(layer, 0, 0, {{-10, 0}, {10, 0}});
    ElmHitList list = List(1);
    // The mode draws no arcs: nothing, and the list is untouched.
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &list, 0, 0, nullptr), 0);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &list, 0x8, 0, nullptr), 1)
        << "flag 8 ignores the mode";
    double d = 0;
    _FPOINT at;
    _ITEMID id;
    ASSERT_TRUE(list.GetHit(0, &id, &d, &at, nullptr));
    EXPECT_EQ(id.item, a);
    EXPECT_EQ(id.type, kElmArc);
    EXPECT_EQ(id.layer, layer.GetId());
    // The nearest spot on the arc is (0,0), half a unit below the picked point.
    EXPECT_DOUBLE_EQ(d, 0.5);
    EXPECT_EQ(at.x, 0);
    host.switches.arcLine = true;
    // Index 3 is the last shape byte looked at for arcs, so this also pins down the end of that
    // range.
    layer.GetLayerDisp(kElmArc, 0)->LDShape[3] = 1;
    ElmHitList again = List(1);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &again, 0, 0, nullptr), 1);
    // The background half for a layer that is not the current one.
    host.current = false;
    ElmHitList back = List(1);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &back, 0, 0, nullptr), 0);
    // Flag 2 skips marked elements, flag 4 takes only flagged ones.
    host.current = true;
    // A hidden arc fails under 0x2 because it is marked, and under 0x4 because it is not selected.
    // Both calls leave the list empty, which is why it can serve for the third.
    layer.GetArc(a)->Flag = kElmHidden;
    ElmHitList marked = List(1);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &marked, 0x2, 0, nullptr), 0);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &marked, 0x4, 0, nullptr), 0);
    layer.GetArc(a)->Flag = kElmSelected;
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0.5), kElmArc, &marked, 0x4, 0, nullptr), 1);
}

TEST_F(Pick, ScaleFilterFollowsTheStyles)
{
    ProjectScope scope;
    layer.SetProject(&scope.project);
    // Without a mode the display switches cannot drop the points, so a missing hit can come only
    // from the scale filter.
    host.hasMode = false;
    QemDb* db = layer.GetElmDb(kElmPnt);
    db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
    db->AddNamedField(kFieldReal, QStringLiteral("size"), 0, 8);
    db->GetField(0)->RenderKey = 1;
    db->GetField(1)->RenderKey = 1;
    // Both fields are render keys, and the integer one is preferred to the real one. Type 9 has no
    // database, hence -1.
    EXPECT_EQ(layer.FindRenderKeyFields(kElmPnt), 0);
    EXPECT_EQ(layer.FindRenderKeyFields(9), -1);
    const int32_t shown = AddPnt(layer, 0, 0);
    const int32_t hidden = AddPnt(layer, 0.1, 0);
    db->SetRecordCount(2);
    // Values are stored under the element's id, the index by which HitTest reads the key.
    db->SetValueInt(0, shown, 5);
    db->SetValueInt(0, hidden, 7);
    // The styles are looked up by this title.
    layer.SetRenderTitle(kElmPnt, QStringLiteral("Marks"));
    host.hiddenKey = 7;
    ElmHitList list = List(1);
    // Both points lie within the tolerance and the pick collects, so a count of 1 means that the
    // point with key 7 was filtered out rather than beaten by a nearer one.
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0), kElmPnt, &list, 0x10 | 0x10000000, 25000, nullptr), 1);
    EXPECT_EQ(First(list), shown);
    ElmHitList all = List(1);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0), kElmPnt, &all, 0x10000000, 25000, nullptr), 2) << "filter off";
    ElmHitList unscaled = List(1);
    EXPECT_EQ(layer.HitTest(_FPOINT(0, 0), kElmPnt, &unscaled, 0x10 | 0x10000000, 0, nullptr), 2)
        << "no scale";
}

TEST_F(Pick, PolygonsOnBoundariesAndInExcludedHoles)
{
    BuildTwoSquares(layer);
    // An island inside the left square, marked as an excluded hole.
    const int32_t n = AddNode(layer, 2, 2);
    const int32_t ring = AddArc(layer, n, n, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
    // The last argument makes polygon 1 the parent, so the descent meets the hole only by way of
    // the left square.
    const int32_t hole = AddPol(layer, {ring}, 1);
    layer.GetPol(hole)->Flag = kElmHolePol;
    struct Case {
        _FPOINT p;
        int flags;
        int32_t want;
    };
    // The squares meet at x = 10. The point (0,5) lies on the outer side and is found only with
    // flag 0x1; (3,3) lies in the hole and is found only when holes are asked for, never as the
    // square around it.
    const Case cases[] = {
        {{5, 8}, 0, 1},
        {{15, 5}, 0, 2},
        {{25, 5}, 0, 0},
        {{0, 5}, 0, 0},
        {{0, 5}, 0x1, 1},
        {{3, 3}, 0, 0},
        {{3, 3}, kExcludedToo, hole},
        {{5, 8}, kExcludedToo, 1},
    };
    for (const Case& c : cases) {
        ElmHitList list = List(0.1);
        layer.HitTest(c.p, kElmPol, &list, c.flags, 0, nullptr);
        EXPECT_EQ(list.GetCount() ? First(list) : 0, c.want) << c.p.x << "," << c.p.y << " flags " << c.flags;
    }
    // The same point in three ways: the public search hides the hole as 0, the descent names it by
    // its negative id, and 0x8000 turns that into the plain id.
    EXPECT_EQ(layer.FindPolAt(_FPOINT(3, 3), 0, 0), 0);
    EXPECT_EQ(layer.FindDeepestPolAt(_FPOINT(3, 3), 1, 0), -hole);
    EXPECT_EQ(layer.FindPolAt(_FPOINT(3, 3), 0, 0x8000), hole);
    // On the shared side the boundary bit alone makes the difference between -1 and 0.
    EXPECT_EQ(layer.PolContains(_FPOINT(10, 5), 1, 0x1), -1);
    EXPECT_EQ(layer.PolContains(_FPOINT(10, 5), 1, 0), 0);
    // A masked descent that may not enter the hole stops at the square.
    std::vector<uint8_t> mask(static_cast<size_t>(layer.GetUsedCount(kElmPol) + 1), 1);
    mask[static_cast<size_t>(hole)] = 0;
    EXPECT_EQ(layer.FindDeepestPolAtMasked(_FPOINT(3, 3), 1, 0, mask.data()), 1);
}

TEST_F(Pick, WindingRuleAndBrokenTrees)
{
    BuildTwoSquares(layer);
    // Arc 3 taken backwards and then arc 1 forwards run once round the left square.
    const int32_t ids[] = {-3, 1};
    EXPECT_TRUE(layer.PolWindingContains(_FPOINT(5, 5), ids, 2));
    EXPECT_FALSE(layer.PolWindingContains(_FPOINT(15, 5), ids, 2));
    // No arc 99 exists. Both tests then refuse the ring as a whole instead of judging it by the
    // arc that is there.
    const int32_t broken[] = {-3, 99};
    EXPECT_FALSE(layer.PolWindingContains(_FPOINT(5, 5), broken, 2));
    EXPECT_EQ(layer.PolCrossingTest(_FPOINT(5, 5), broken, 2, 0), 0);
    // A child list that names an ancestor does not make the descent loop.
    LayerPol* left = layer.GetPol(1);
    // Polygon 1 becomes its own child, twice over. The descent enters it again until the stack
    // holds more frames than there are polygons, three for two polygons; the last frame then skips
    // its children and answers 1.
    const int32_t self[] = {1, 1};
    layer.SetPolChildren(*left, self, 2);
    EXPECT_EQ(layer.FindPolAt(_FPOINT(5, 5), 0, 0), 1);
    // Takes the loop out again, since TearDown checks the layer's invariants.
    layer.SetPolChildren(*left, nullptr, 0);
}

TEST_F(Pick, OverlappingTopLevelPolygonsAndTheCollectingLimit)
{
    BuildTwoSquares(layer);
    // Any type but 0 sends the pick through the loop over all top-level polygons instead of
    // stopping at the first.
    layer.PolType = 1;
    // A third polygon over both halves' shared side.
    const int32_t n = AddNode(layer, 5, 2);
    const int32_t ring = AddArc(layer, n, n, {{5, 2}, {5, 8}, {15, 8}, {15, 2}, {5, 2}});
    const int32_t wide = AddPol(layer, {ring});
    ElmHitList list = List(0.1);
    // The point lies in the left square and in the wide polygon, which covers x from 5 to 15. Both
    // are offered at distance 0, and a tie keeps both, in child-list order.
    EXPECT_EQ(layer.HitTest(_FPOINT(7, 5), kElmPol, &list, 0, 0, nullptr), 2);
    std::vector<int32_t> found;
    for (int i = 0; i < list.GetCount(); ++i) {
        _ITEMID id;
        double d = -1;
        list.GetHit(i, &id, &d, nullptr, nullptr);
        found.push_back(id.item);
        EXPECT_EQ(d, 0);
    }
    EXPECT_EQ(found, std::vector<int32_t>({1, wide}));

    QemLayer many;
    for (int i = 0; i < 10050; ++i) AddPnt(many, 0, 0);
    ElmHitList all = List(1);
    // The limit is checked after each addition: 10000 hits still let the pick go on, and the next
    // one stops it.
    EXPECT_EQ(many.HitTest(_FPOINT(0, 0), kElmPnt, &all, 0x10000000, 0, nullptr), 10001);
}

TEST_F(Pick, CoverTreeFindsTheDeepestPolygon)
{
    QemLayerCoverQuad empty;
    QemLayer none;
    // A tree built over a layer without polygons must answer 0 rather than fail.
    empty.Build(&none, 0);
    EXPECT_EQ(empty.FindPolAt(_FPOINT(1, 1), 0), 0);

    BuildTwoSquares(layer);
    const int32_t n = AddNode(layer, 2, 2);
    const int32_t ring = AddArc(layer, n, n, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
    const int32_t hole = AddPol(layer, {ring}, 1);
    layer.GetPol(hole)->Flag = kElmHolePol;
    // Extents are widened by the frame tolerance.
    CoordInfoRecord frame;
    // The record is read, changed and written back, so its other fields keep their values.
    layer.GetRecord(frame);
    frame.Tolerance = 0.01;
    frame.ToleranceFixed = 1;
    layer.SetCoordRecord(frame);
    auto tree = std::make_unique<QemLayerCoverQuad>();
    tree->Build(&layer, 0);
    EXPECT_TRUE(tree->IsType(kElmPol));
    EXPECT_TRUE(tree->IsValidFor(kElmPol));
    EXPECT_NE(tree->GetMarks(0), nullptr);
    EXPECT_EQ(tree->FindPolAt(_FPOINT(5, 8), 0), 1);
    EXPECT_EQ(tree->FindPolAt(_FPOINT(15, 5), 0), 2);
    EXPECT_EQ(tree->FindPolAt(_FPOINT(3, 3), 0), 0);
    // The cover tree treats holes as FindPolAt does: 0 by default, the hole's id with 0x8000.
    EXPECT_EQ(tree->FindPolAt(_FPOINT(3, 3), 0x8000), hole);
    EXPECT_EQ(tree->FindPolAt(_FPOINT(30, 3), 0), 0);
    // Built over flagged polygons: the hole comes in with its flagged parent.
    layer.GetPol(1)->Flag |= kElmSelected;
    QemLayerCoverQuad flagged;
    flagged.Build(&layer, 1);
    EXPECT_EQ(flagged.FindPolAt(_FPOINT(3, 3), 0x8000), hole);
    // Polygon 2 is not flagged, so a tree built over flagged polygons does not know it.
    EXPECT_EQ(flagged.FindPolAt(_FPOINT(15, 5), 0), 0);
    // A tree handed to the layer goes when the polygons change.
    layer.SetCoverTree(kElmPol, std::move(tree));
    EXPECT_TRUE(layer.HasCoverTree(kElmPol));
    layer.DeletePol(2);
    EXPECT_FALSE(layer.HasCoverTree(kElmPol));
}

namespace {

// The arcs with a segment whose nearest point to p lies in the square
// aperture, found by looking at every arc; the nearest of them to *best.
std::set<int32_t> ArcsNear(QemLayer& layer, const _FPOINT& p, double tol, int32_t* best)
{
    // The reference for the index test: the same projection as in HitTest, without stretching y,
    // and applied to each arc without a box test.
    std::set<int32_t> out;
    double bestDistance = 1e300;
    *best = 0;
    for (int32_t i = 1; i <= layer.GetUsedCount(kElmArc); ++i) {
        const LayerArc* a = layer.GetArc(i);
        if (!a) continue;
        for (int32_t s = 0; s + 1 < a->Count; ++s) {
            const _FPOINT& u = a->AP[s];
            const _FPOINT& v = a->AP[s + 1];
            const double dx = v.x - u.x, dy = v.y - u.y, len = dx * dx + dy * dy;
            const double t = std::clamp(len > 0 ? ((p.x - u.x) * dx + (p.y - u.y) * dy) / len : 0, 0.0, 1.0);
            const double nx = u.x + t * dx, ny = u.y + t * dy;
            if (std::abs(nx - p.x) > tol || std::abs(ny - p.y) > tol) continue;
            out.insert(i);
            const double d = std::hypot(nx - p.x, ny - p.y);
            // Strictly less, so among equally near arcs the lowest id stays, just as with
            // candidates offered in ascending order.
            if (d < bestDistance) bestDistance = d, *best = i;
        }
    }
    return out;
}

}  // namespace

TEST_F(Pick, ManyArcsArePickedThroughTheIndexAsByAScan)
{
    // A fixed seed makes the arcs and the points the same on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 200), step(-3, 3);
    // Well above the size from which FindArcsNear uses its index; with fewer arcs both sides of
    // the comparison would be scans.
    for (int i = 0; i < 3 * QemLayer::kArcIndexMin; ++i) {
        std::vector<_FPOINT> pts{_FPOINT(at(random), at(random))};
        for (int k = 0; k < 3; ++k)
            pts.emplace_back(pts.back().x + step(random), pts.back().y + step(random));
        ASSERT_GT(layer.AddArc(pts.data(), int32_t(pts.size()), -1000), 0);
    }
    // Compares the whole set of arcs and then the nearest one. No project is set, so the aperture
    // is the square that ArcsNear assumes and no display mode interferes.
    auto check = [&](const _FPOINT& p, const char* what) {
        int32_t best = 0;
        const std::set<int32_t> expected = ArcsNear(layer, p, 1.5, &best);
        ElmHitList all = List(1.5);
        layer.HitTest(p, kElmArc, &all, 0x10000000, 0, nullptr);
        // A set, because an arc is listed once for each of its segments within reach.
        std::set<int32_t> got;
        for (int k = 0; k < all.GetCount(); ++k) {
            _ITEMID id;
            all.GetHit(k, &id, nullptr, nullptr, nullptr);
            got.insert(id.item);
        }
        EXPECT_EQ(got, expected) << what << " at " << p.x << "," << p.y;
        ElmHitList nearest = List(1.5);
        layer.HitTest(p, kElmArc, &nearest, 0, 0, nullptr);
        // With nothing near, both sides are 0.
        EXPECT_EQ(First(nearest), best) << what << " at " << p.x << "," << p.y;
    };
    for (int k = 0; k < 300; ++k) check(_FPOINT(at(random), at(random)), "random");

    // Edits reach the index: a moved arc, a deleted one, a new one.
    const LayerArc* first = layer.GetArc(1);
    // Copied before the points are replaced, since the old place must still be known afterwards.
    const _FPOINT was = first->AP[0];
    const _FPOINT moved[] = {{500, 500}, {501, 501}};
    ASSERT_TRUE(layer.SetArcPoints(*layer.GetArc(1), moved, 2));
    // SetArcPoints alone is not relied on: this call reports the change, after which the index has
    // to be found out of date and rebuilt.
    layer.OnArcGeometryChanged(1, false);
    check(_FPOINT(500.5, 500.5), "moved arc");
    check(was, "where the moved arc was");
    // Brings the end nodes to the arc's new ends, so the layer is consistent when TearDown checks
    // it.
    layer.MoveNode(layer.GetArc(1)->N1, moved[0], 0);
    layer.MoveNode(layer.GetArc(1)->N2, moved[1], 0);
    // Taken by value while the arc still exists; the check then asks for the place where it was.
    const _FPOINT onSecond = layer.GetArc(2)->AP[0];
    ASSERT_TRUE(layer.DeleteArc(2));
    check(onSecond, "deleted arc");
    const _FPOINT added[] = {{-50, -50}, {-40, -50}};
    ASSERT_GT(layer.AddArc(added, 2, -1000), 0);
    // The new arc runs along y = -50, one unit from the point and so within the tolerance of 1.5.
    check(_FPOINT(-45, -49), "new arc");
}

namespace {

// The walk over the root's children in their order, as plainly written.
int32_t WalkPolAt(QemLayer& layer, const _FPOINT& p, int flags)
{
    // Polygon 0 is the root, fetched here for its child list.
    const LayerPol* root = layer.GetPol(0, 1);
    for (int32_t k = 0; root && root->PCH && k < root->ChildCount; ++k) {
        const int32_t r = layer.FindDeepestPolAt(p, root->PCH[k], flags);
        if (r > 0) return r;
    }
    return 0;
}

int32_t Square(QemLayer& layer, double x, double y, double side, int32_t parent)
{
    // A closed ring repeats its first point, so one arc of five points bounds the square.
    const _FPOINT ring[] = {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
    const int32_t arc = layer.AddArc(ring, 5, -1000);
    return layer.AddPol(&arc, 1, -1000, parent);
}

}  // namespace

TEST(PolAtIndex, TheBoxTreesFindWhatTheWalkFinds)
{
    // A 30 x 30 grid of unit squares sharing their sides, some with a
    // square or an excluded hole inside, and larger squares laid over the
    // grid after them, so that several top-level polygons hold a point
    // and their order decides.
    QemLayer layer;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c) {
            const int32_t pol = Square(layer, c, r, 1, 0);
            // In cell 0 and each 77th cell after it both the inner square and the hole are
            // present, and they overlap between x offsets 0.25 and 0.3. With 0x8000 the child
            // listed first wins there, so the order within a parent is tested too.
            if ((r * 30 + c) % 7 == 0) Square(layer, c + 0.25, r + 0.25, 0.5, pol);
            if ((r * 30 + c) % 11 == 0) {
                const int32_t hole = Square(layer, c + 0.1, r + 0.6, 0.2, pol);
                layer.GetPol(hole)->Flag = kElmHolePol;
            }
        }
    // Sides run from 1 to 5 and corners from -1 to 27, so some of these squares stick out beyond
    // the grid.
    for (int i = 0; i < 40; ++i)
        Square(layer, unit(random) * 28 - 1, unit(random) * 28 - 1, 1 + unit(random) * 4, 0);
    // With fewer top-level polygons FindPolAt would walk the list itself and the comparison would
    // prove nothing about the index.
    ASSERT_GE(layer.GetPol(0, 1)->ChildCount, QemLayer::kArcIndexMin);

    std::vector<_FPOINT> points;
    // Spreads from -1 to 31, one unit past the grid on each side, so that points in no polygon are
    // asked for as well.
    for (int i = 0; i < 3000; ++i) points.emplace_back(unit(random) * 32 - 1, unit(random) * 32 - 1);
    for (int i = 0; i <= 60; ++i) points.emplace_back(i * 0.5, 7);  // along shared sides and corners
    // The walk is the yardstick for both trees. The layer's own index is built on the second query
    // after a change, so nearly all of the points go through it; the cover tree is built afresh
    // for each call.
    const auto check = [&](const char* when) {
        QemLayerCoverQuad tree;
        tree.Build(&layer, 0);
        for (const int flags : {0, 0x1, 0x8000})
            for (const _FPOINT& p : points) {
                const int32_t want = WalkPolAt(layer, p, flags);
                EXPECT_EQ(layer.FindPolAt(p, 0, flags), want)
                    << when << " " << p.x << "," << p.y << " " << flags;
                EXPECT_EQ(tree.FindPolAt(p, flags), want) << when << " " << p.x << "," << p.y << " " << flags;
            }
    };
    check("built");
    // A square moved: the layer's tree sees its new extent.
    LayerPol* moved = layer.GetPol(45);
    ASSERT_TRUE(moved);
    // The boundary list holds a signed id, and GetArc is given the positive one.
    const int32_t arc = moved->PBA[0] < 0 ? -moved->PBA[0] : moved->PBA[0];
    const _FPOINT ring[] = {{10.5, 10.5}, {10.5, 13}, {13, 13}, {13, 10.5}, {10.5, 10.5}};
    ASSERT_TRUE(layer.SetArcPoints(*layer.GetArc(arc), ring, 5));
    layer.OnArcGeometryChanged(arc, true);
    // The extent must follow the ring before the next search: both the index and PolContains go by
    // it, and the old one would hide the square at its new place.
    layer.UpdatePolExtent(layer.GetPol(45));
    ASSERT_EQ(layer.GetPol(45)->Extent.x1, 13);
    // More points around the new place, from 10 to 14 each way, both inside the moved square and
    // just outside it.
    for (int i = 0; i < 200; ++i) points.emplace_back(10 + unit(random) * 4, 10 + unit(random) * 4);
    check("moved");
}
