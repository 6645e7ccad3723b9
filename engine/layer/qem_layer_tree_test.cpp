// The polygon tree rebuilt from geometry and the label points of polygons.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_progress.h"
#include "platform/core/testing/judges.h"

using namespace layer_testing;

namespace {

// A closed arc round the rectangle, clockwise with y up.
int32_t Box(QemLayer& layer, double x0, double y0, double x1, double y1)
{
    // The arc starts and ends at one node, and its first point is repeated as the last. The points
    // the tree build probes follow from this order: for {2, 2, 3, 3} the midpoint of the first
    // segment is (2, 2.5) and the middle vertex, index 5 / 2 = 2, is (3, 3).
    const int32_t n = AddNode(layer, x0, y0);
    return AddArc(layer, n, n, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
}

std::vector<int32_t> Children(QemLayer& layer, int32_t pol)
{
    // The 1 is passed because callers ask for the root, id 0, as well. The answer is a copy, so a
    // list taken before a rebuild can be compared with the one after it. A missing record and an
    // empty list both give an empty vector.
    const LayerPol* p = layer.GetPol(pol, 1);
    return p && p->PCH ? std::vector<int32_t>(p->PCH, p->PCH + p->ChildCount) : std::vector<int32_t>{};
}

// Answers stop at the first report of the given kind.
class StopAt : public ZuProgress {
public:
    explicit StopAt(bool onFraction) : onFraction_(onFraction) {}
    // A nonzero answer cancels. With onFraction false the rebuild stops in its label pass, which
    // reports through SetPos; with true that pass runs to its end and the stop comes among the
    // insertions, which report through SetFraction.
    int SetPos(int, int) override { return onFraction_ ? 0 : 1; }
    int SetFraction(double) override { return onFraction_ ? 1 : 0; }

private:
    bool onFraction_;
};

class Tree : public ::testing::Test {
protected:
    // Runs on the member layer after each test of the fixture, so a test that edits records by
    // hand must leave them consistent. Layers a test creates locally are not covered.
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    // Polygons of closed arcs, all at the top, in the given order.
    std::vector<int32_t> Boxes(std::initializer_list<FRect> boxes)
    {
        std::vector<int32_t> out;
        for (const FRect& r : boxes) out.push_back(AddPol(layer, {Box(layer, r.x0, r.y0, r.x1, r.y1)}));
        return out;
    }
    QemLayer layer;
};

}  // namespace

TEST_F(Tree, NestingFollowsGeometryWhateverTheInsertionOrder)
{
    // Smallest first (adoption), largest first (descent), and mixed.
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {2, 1, 0, 3}, {1, 3, 2, 0}};
    // Shape 0 lies in 1 and 1 in 2, while 3 stands alone; the areas are 1, 9, 25 and 1.
    const FRect shapes[] = {{2, 2, 3, 3}, {1, 1, 4, 4}, {0, 0, 5, 5}, {10, 0, 11, 1}};
    for (const auto& order : orders) {
        QemLayer l;
        int32_t id[4];
        for (int k : order) {
            const FRect& r = shapes[k];
            // id is indexed by shape, not by insertion turn, so the expectations below read the
            // same for each order.
            id[k] = AddPol(l, {Box(l, r.x0, r.y0, r.x1, r.y1)});
        }
        std::vector<_FPOINT> labels;
        ASSERT_EQ(l.RebuildPolTree(&labels, nullptr), 1);
        const std::vector<int32_t> top = Children(l, 0);
        // The order at the top depends on the insertion order: {1, 3, 2, 0} leaves shape 3 before
        // shape 2, as shape 2 is appended later. So membership is checked, not the sequence.
        EXPECT_EQ(top.size(), 2u);
        EXPECT_NE(std::find(top.begin(), top.end(), id[2]), top.end());
        EXPECT_NE(std::find(top.begin(), top.end(), id[3]), top.end());
        EXPECT_EQ(Children(l, id[2]), std::vector<int32_t>{id[1]});
        EXPECT_EQ(Children(l, id[1]), std::vector<int32_t>{id[0]});
        EXPECT_TRUE(Children(l, id[0]).empty());
        EXPECT_EQ(l.GetPol(id[0])->PAR, id[1]);
        EXPECT_EQ(l.GetPol(id[1])->PAR, id[2]);
        EXPECT_EQ(l.GetPol(id[3])->PAR, 0);
        // Labels are indexed by polygon id: four polygons plus the unused entry 0.
        ASSERT_EQ(labels.size(), 5u);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(l.PolContains(labels[static_cast<size_t>(id[k])], id[k], 0), 1);
        // CP keeps its meaning: the areas used while building are gone.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(l.GetPol(id[k])->CP.z, 0);
        // (2.5, 2.5) lies in three nested boxes and the innermost has to answer. (1.5, 2.5) is
        // left of shape 0, which starts at x = 2, so shape 1 answers.
        EXPECT_EQ(l.FindPolAt({2.5, 2.5}, 0, 0), id[0]);
        EXPECT_EQ(l.FindPolAt({1.5, 2.5}, 0, 0), id[1]);
        EXPECT_TRUE(LayerInvariantsHold(l));
    }
}

TEST_F(Tree, AChildSharingArcsWithItsParentIsFoundThroughItsOtherArcs)
{
    // The parent's bottom edge and the child's share arc x from (3,0) to
    // (1,0); the child lists x first, whose midpoint lies on the parent's
    // boundary and so cannot tell.
    for (bool childFirst : {true, false}) {
        QemLayer l;
        const int32_t a = AddNode(l, 1, 0), b = AddNode(l, 3, 0);
        // Together with x this closes a 4 by 4 square of area 16; x and inner close a 2 by 2
        // square of area 4.
        const int32_t outer = AddArc(l, a, b, {{1, 0}, {0, 0}, {0, 4}, {4, 4}, {4, 0}, {3, 0}});
        const int32_t x = AddArc(l, b, a, {{3, 0}, {1, 0}});
        const int32_t inner = AddArc(l, a, b, {{1, 0}, {1, 2}, {3, 2}, {3, 0}});
        int32_t parent, child;
        // The order decides which test has to find the nesting. With the child first, the parent
        // adopts it: the midpoint (2, 0) of x fails, then (1, 1) on inner succeeds. With the
        // parent first, the child descends: the middle vertex (1, 0) of x fails, then (3, 2) on
        // inner succeeds.
        if (childFirst) {
            child = AddPol(l, {x, inner});
            parent = AddPol(l, {outer, x});
        } else {
            parent = AddPol(l, {outer, x});
            child = AddPol(l, {x, inner});
        }
        ASSERT_EQ(l.RebuildPolTree(nullptr), 1);
        EXPECT_EQ(Children(l, 0), std::vector<int32_t>{parent});
        EXPECT_EQ(Children(l, parent), std::vector<int32_t>{child});
        EXPECT_EQ(l.GetPol(child)->PAR, parent);
    }
}

TEST_F(Tree, AdoptedChildrenFollowADescent)
{
    // The root lists a small polygon c (inside p) before a large one k
    // (around p): inserting p adopts c, then descends into k. c must end in
    // p's list only.
    const auto ids = Boxes({{0, 0, 10, 10}, {2, 2, 3, 3}, {1, 1, 5, 5}});
    const int32_t k = ids[0], c = ids[1], p = ids[2];
    LayerPol* root = layer.GetPol(0, 1);
    // A level is walked from the end of its list, so c must stand last to be met before k. With k
    // last the walk would end at k and never reach c.
    const int32_t list[] = {k, c};
    ASSERT_TRUE(layer.SetPolChildren(*root, list, 2));
    // A direct insertion needs what a rebuild prepares itself: a label for each id and the area in
    // CP.z. Here the areas are 100 for k, 1 for c and 16 for p in absolute value; the sign does
    // not matter to the insertion.
    std::vector<_FPOINT> labels(4);
    for (int32_t i : ids) {
        const FRect& e = layer.GetPol(i)->Extent;
        labels[static_cast<size_t>(i)] = _FPOINT((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2, 0);
        layer.RingArea(layer.GetPol(i)->PBA, 1, layer.GetPol(i)->CP.z, 0);
    }
    int32_t capacity = 0;
    ASSERT_EQ(layer.InsertIntoPolTree(p, 0, labels, capacity, nullptr), 1);
    EXPECT_EQ(Children(layer, 0), std::vector<int32_t>{k});
    EXPECT_EQ(Children(layer, k), std::vector<int32_t>{p});
    EXPECT_EQ(Children(layer, p), std::vector<int32_t>{c});
    EXPECT_EQ(layer.GetPol(c)->PAR, p);
    EXPECT_EQ(layer.GetPol(p)->PAR, k);
    // The insertion reads CP.z but does not reset it, so the areas are cleared by hand.
    for (int32_t i : ids) layer.GetPol(i)->CP.z = 0;

    // Refused: the polygon itself as parent, a dead parent, ids out of range.
    EXPECT_EQ(layer.InsertIntoPolTree(p, p, labels, capacity, nullptr), 0);
    // No polygon has id 99. A refusal returns before a list is touched, so the tree checked above
    // stays as it is.
    EXPECT_EQ(layer.InsertIntoPolTree(99, 0, labels, capacity, nullptr), 0);
    EXPECT_EQ(layer.InsertIntoPolTree(p, -1, labels, capacity, nullptr), 0);
}

TEST_F(Tree, ACycleInAChildListDoesNotLoop)
{
    // k lists its own parent j: the descent stops instead of going round.
    const auto ids = Boxes({{0, 0, 10, 10}, {0.5, 0.5, 9.5, 9.5}, {1, 1, 5, 5}});
    const int32_t j = ids[0], k = ids[1], p = ids[2];
    // The lists run root to j, j to k and k back to j.
    const int32_t top[] = {j}, inJ[] = {k}, inK[] = {j};
    ASSERT_TRUE(layer.SetPolChildren(*layer.GetPol(0, 1), top, 1));
    ASSERT_TRUE(layer.SetPolChildren(*layer.GetPol(j), inJ, 1));
    ASSERT_TRUE(layer.SetPolChildren(*layer.GetPol(k), inK, 1));
    std::vector<_FPOINT> labels(4);
    for (int32_t i : ids) {
        const FRect& e = layer.GetPol(i)->Extent;
        labels[static_cast<size_t>(i)] = _FPOINT((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2, 0);
        layer.GetPol(i)->CP.z = (layer.GetPol(i)->Extent.x1 - layer.GetPol(i)->Extent.x0) *
                                (layer.GetPol(i)->Extent.y1 - layer.GetPol(i)->Extent.y0);
    }
    labels[static_cast<size_t>(p)] = {2, 2};
    int32_t capacity = 0;
    // With area 16, p descends into j (100) and then k (81). There j is met again and would hold p
    // too, but it is already on the path, so the descent ends and p joins k.
    EXPECT_EQ(layer.InsertIntoPolTree(p, 0, labels, capacity, nullptr), 1);
    EXPECT_EQ(layer.GetPol(p)->PAR, k);
    // A rebuild mends the tree.
    for (int32_t i : ids) layer.GetPol(i)->CP.z = 0;
    // The rebuild sets the old lists aside and works from geometry, so the entry that closed the
    // cycle is not carried over.
    ASSERT_EQ(layer.RebuildPolTree(nullptr), 1);
    EXPECT_EQ(Children(layer, 0), std::vector<int32_t>{j});
    EXPECT_EQ(Children(layer, j), std::vector<int32_t>{k});
    EXPECT_EQ(Children(layer, k), std::vector<int32_t>{p});
}

TEST_F(Tree, ACancelledRebuildKeepsTheOldTreeAndEveryPolygon)
{
    const auto ids = Boxes({{0, 0, 4, 4}, {1, 1, 2, 2}});
    // A polygon whose boundary names a dead arc has no outline.
    const int32_t dead = Box(layer, 20, 20, 21, 21);
    // The polygon is added while its arc is still live, and the arc is killed afterwards.
    const int32_t broken = AddPol(layer, {dead});
    layer.SetArcPoints(*layer.GetArc(dead), nullptr, 0);
    layer.GetArc(dead)->Status = 0;
    // The arc begins and ends at the same node, which lists it as +id for the start and -id for
    // the end. Both entries have to go, or the node would still name a dead arc.
    layer.UnlinkArcFromNode(layer.GetArc(dead, 1)->N1, dead);
    layer.UnlinkArcFromNode(layer.GetArc(dead, 1)->N2, -dead);
    const std::vector<int32_t> before = Children(layer, 0);
    // The first stop comes before any record is changed. The second comes when the old lists are
    // set aside and the broken polygon already has status 0, so the rebuild must put back both the
    // lists and the status.
    for (bool onFraction : {false, true}) {
        StopAt stop(onFraction);
        EXPECT_EQ(layer.RebuildPolTree(&stop), 0);
        EXPECT_EQ(Children(layer, 0), before);
        EXPECT_TRUE(Children(layer, ids[0]).empty());
        EXPECT_NE(layer.GetPol(broken), nullptr) << "nothing dies in a cancelled rebuild";
    }
    // Cleared so that the flag checked below comes from this rebuild, which sets it because a
    // polygon died.
    layer.ClearModified();
    ASSERT_EQ(layer.RebuildPolTree(nullptr), 1);
    EXPECT_EQ(layer.GetPol(broken), nullptr);
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(Children(layer, 0), std::vector<int32_t>{ids[0]});
    EXPECT_EQ(Children(layer, ids[0]), std::vector<int32_t>{ids[1]});
}

TEST_F(Tree, AFlatLayerOrdersOnlyTheRootByArea)
{
    const auto ids = Boxes({{0, 0, 3, 3}, {10, 0, 11, 1}, {20, 0, 22, 2}});
    // A nested child keeps its place; only top-level polygons are listed.
    const int32_t inner = AddPol(layer, {Box(layer, 1, 1, 2, 2)}, ids[0]);
    // With this type the rebuild does no nesting test. It sorts the polygons without a parent by
    // area, here 9, 1 and 4, smallest first; inner has a parent and is passed over.
    layer.PolType = 1;
    ASSERT_EQ(layer.RebuildPolTree(nullptr), 1);
    EXPECT_EQ(Children(layer, 0), (std::vector<int32_t>{ids[1], ids[2], ids[0]}));
    EXPECT_EQ(Children(layer, ids[0]), std::vector<int32_t>{inner});
}

TEST_F(Tree, LabelPointModes)
{
    // An L shape whose centroid lies outside it, and a square whose first
    // two points coincide.
    const int32_t n = AddNode(layer, 0, 0);
    const int32_t l = AddArc(layer, n, n, {{0, 0}, {0, 10}, {1, 10}, {1, 1}, {10, 1}, {10, 0}, {0, 0}});
    const int32_t m = AddNode(layer, 20, 0);
    // The repeated first point makes a segment of no length, which mode 999 has to skip.
    const int32_t sq = AddArc(layer, m, m, {{20, 0}, {20, 0}, {20, 2}, {22, 2}, {22, 0}, {20, 0}});
    const int32_t lPol = AddPol(layer, {l});
    const int32_t sqPol = AddPol(layer, {sq});
    _FPOINT p;

    // From (20, 0) to (20, 2) the midpoint is (20, 1), and a thousandth of the length 2 to the
    // right gives x = 20.002.
    ASSERT_EQ(layer.ComputePolLabelPoint(sqPol, p, 999, 0), 1);
    EXPECT_NEAR(p.x, 20 + 0.002, 1e-12) << "right of the first distinct segment, going up";
    EXPECT_NEAR(p.y, 1, 1e-12);

    ASSERT_EQ(layer.ComputePolLabelPoint(sqPol, p, 10, 0), 1);
    EXPECT_NEAR(p.x, 21, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    ASSERT_EQ(layer.ComputePolLabelPoint(sqPol, p, 0, 0), 1);
    EXPECT_NEAR(p.x, 21, 1e-12) << "a convex polygon takes its centroid";
    EXPECT_EQ(p.z, 1);

    // The L's centroid (about 2.9, 2.9) is outside: every mode but 10 finds
    // a point inside.
    ASSERT_EQ(layer.ComputePolLabelPoint(lPol, p, 10, 0), 1);
    EXPECT_EQ(layer.PolContains(p, lPol, 0), 0);
    // Mode 0 tries the centroid first and drops it, as no lookup there finds the L. The other
    // modes go straight to the search.
    for (int mode : {0, 1, 5, 9}) {
        ASSERT_EQ(layer.ComputePolLabelPoint(lPol, p, mode, 2), 1) << mode;
        EXPECT_EQ(layer.PolContains(p, lPol, 0), 1) << mode;
    }

    EXPECT_EQ(layer.ComputePolLabelPoint(0, p, 0, 0), 0);
    EXPECT_EQ(layer.ComputePolLabelPoint(99, p, 0, 0), 0);
}

TEST_F(Tree, AllLabelPointsSkipHolesAndMarkBrokenOutlines)
{
    const auto ids = Boxes({{0, 0, 10, 10}, {2, 2, 8, 8}, {20, 0, 21, 1}});
    layer.GetPol(ids[1])->Flag |= kElmHolePol;
    // The rebuild makes the hole a child of the outer box. It must run before the broken polygon
    // is added, since it would kill that one.
    ASSERT_EQ(layer.RebuildPolTree(nullptr), 1);
    const int32_t dead = Box(layer, 30, 0, 31, 1);
    const int32_t broken = AddPol(layer, {dead});
    layer.GetArc(dead)->Status = 0;
    std::vector<_FPOINT> out;
    ASSERT_EQ(layer.ComputeAllLabelPoints(out, 5, 0, nullptr), 1);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[static_cast<size_t>(ids[0])].z, 1);
    // The centre (5, 5) lies in the hole, so a label there would find the hole polygon instead.
    EXPECT_EQ(layer.FindPolAt(out[static_cast<size_t>(ids[0])], 0, 0x8000), ids[0]) << "not in the hole";
    EXPECT_EQ(out[static_cast<size_t>(ids[1])].z, 0) << "holes get none";
    EXPECT_EQ(out[static_cast<size_t>(ids[2])].z, 1);
    EXPECT_EQ(out[static_cast<size_t>(broken)].z, 0);
    EXPECT_TRUE(layer.GetPol(broken)->Flag & kElmTopology);
    // The arc kept its points and node entries, so restoring the status is enough to make the
    // layer consistent for TearDown.
    layer.GetArc(dead, 1)->Status = 1;
}

TEST(TreeByGeos, LabelPointsLieInsideTheirPolygonsOutsideTheHoles)
{
    // Star-shaped rings, each with a smaller ring inside kept as a hole
    // polygon; labels of every route are checked by GEOS.
    std::mt19937 rng(4107);
    QemLayer layer;
    std::string lines;
    int count = 0;
    std::vector<std::pair<int32_t, std::string>> wkts;
    auto ring = [&rng](double cx, double cy, double r, int n, double minFactor) {
        std::uniform_real_distribution<double> noise(-0.15, 0.15);
        std::vector<_FPOINT> pts;
        // A whole number from 2 to 6, so the wave meets itself after a full turn.
        const double k = 2 + (rng() % 5);
        for (int i = n; i > 0; --i) {  // clockwise with y up
            const double t = 2 * std::numbers::pi * i / n;
            // The factor lies between minFactor and 1 + 0.35 + 0.15 = 1.5. Outer vertices are thus
            // at least 300 * 0.6 = 180 from the centre and hole vertices at most 80 * 1.5 = 120,
            // which keeps the hole inside its ring.
            const double f = std::max(minFactor, 1 + 0.35 * std::sin(k * t) + noise(rng));
            pts.push_back(_FPOINT(cx + r * f * std::cos(t), cy + r * f * std::sin(t), 0));
        }
        pts.push_back(pts.front());
        return pts;
    };
    auto wkt = [](const std::vector<_FPOINT>& pts) {
        std::string s = "(";
        char xy[80];
        for (size_t i = 0; i < pts.size(); ++i) {
            // Seventeen significant digits bring each double back exactly, so the judge tests the
            // same coordinates.
            std::snprintf(xy, sizeof xy, "%s%.17g %.17g", i ? "," : "", pts[i].x, pts[i].y);
            s += xy;
        }
        return s + ")";
    };
    for (int k = 0; k < 20; ++k) {
        // Centres are 1000 apart in x and a ring reaches at most 450, so neighbours cannot
        // overlap.
        const double cx = 1000.0 * k, cy = 500.0 * (k % 3);
        const std::vector<_FPOINT> outer = ring(cx, cy, 300, 30 + k, 0.6);
        const std::vector<_FPOINT> hole = ring(cx, cy, 80, 12 + k, 0.5);
        const int32_t a = AddNode(layer, outer[0].x, outer[0].y);
        const int32_t oPol = AddPol(layer, {AddArc(layer, a, a, outer)});
        const int32_t b = AddNode(layer, hole[0].x, hole[0].y);
        const int32_t hPol = AddPol(layer, {AddArc(layer, b, b, hole)});
        layer.GetPol(hPol)->Flag |= kElmHolePol;
        wkts.emplace_back(oPol, "POLYGON(" + wkt(outer) + "," + wkt(hole) + ")");
    }
    std::vector<_FPOINT> treeLabels;
    ASSERT_EQ(layer.RebuildPolTree(&treeLabels, nullptr), 1);
    std::vector<_FPOINT> all;
    ASSERT_EQ(layer.ComputeAllLabelPoints(all, 0, 0, nullptr), 1);
    auto add = [&](const std::string& label, const std::string& poly, const _FPOINT& p) {
        char xy[80];
        std::snprintf(xy, sizeof xy, "%.17g %.17g", p.x, p.y);
        lines += label + ";" + poly + ";" + xy + "\n";
        ++count;
    };
    for (const auto& [pol, poly] : wkts) {
        ASSERT_EQ(Children(layer, pol).size(), 1u) << "the hole nests in its ring";
        ASSERT_EQ(all[static_cast<size_t>(pol)].z, 1);
        add("all " + std::to_string(pol), poly, all[static_cast<size_t>(pol)]);
        // Each ring has a child, so mode 0 skips its centroid shortcut here and goes through the
        // search like the others.
        for (int mode : {0, 2, 5, 8}) {
            _FPOINT p;
            ASSERT_EQ(layer.ComputePolLabelPoint(pol, p, mode, 0), 1);
            add("mode " + std::to_string(mode) + " pol " + std::to_string(pol), poly, p);
        }
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("probes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.c_str(), static_cast<qint64>(lines.size()));
    f.close();
    QProcess python;
    KivTesting::StartJudge(python, "/usr/bin/python3",
                           {KIV_TESTDATA "/../../geo/testdata/check_inside.py", f.fileName()});
    ASSERT_TRUE(python.waitForFinished(120000)) << "python3 with shapely is needed (scripts/install-deps.sh)";
    const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The count is 20 * (1 + 4) = 100, so a judge that read too few lines fails the test as well.
    EXPECT_EQ(out, QString("checked %1 failed 0").arg(count)) << out.toStdString();
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST_F(Tree, RebuildGivesTheTreeOfInsertingEachPolygonAgainstAllOthers)
{
    // Nests of boxes and loose boxes in a random order: the rebuild, which
    // meets only nearby polygons, answers as inserting each polygon in turn
    // with every polygon a candidate, root order and child lists included.
    std::mt19937 random(7);
    std::vector<FRect> boxes;
    for (int g = 0; g < 40; ++g) {
        const double x = (g % 8) * 20.0, y = (g / 8) * 20.0;
        // Up to four concentric boxes, each one unit further in. The innermost possible spans x +
        // 3 to x + 9 and still holds both islands.
        const int depth = static_cast<int>(random() % 4);
        for (int d = 0; d <= depth; ++d) boxes.push_back({x + d, y + d, x + 12 - d, y + 12 - d});
        if (random() % 2) boxes.push_back({x + 14, y + 14, x + 16, y + 16});
        // Two islands in the innermost box: a box that comes after them
        // adopts both.
        boxes.push_back({x + 5, y + 5, x + 5.5, y + 5.5});
        boxes.push_back({x + 6, y + 6, x + 6.5, y + 6.5});
    }
    std::shuffle(boxes.begin(), boxes.end(), random);
    for (const FRect& r : boxes) AddPol(layer, {Box(layer, r.x0, r.y0, r.x1, r.y1)});
    const int32_t count = layer.GetUsedCount(kElmPol);

    std::vector<_FPOINT> labels;
    ASSERT_EQ(layer.RebuildPolTree(&labels, nullptr), 1);
    std::vector<std::vector<int32_t>> lists;
    for (int32_t p = 0; p <= count; ++p) lists.push_back(Children(layer, p));

    QemLayer plain;
    for (const FRect& r : boxes) AddPol(plain, {Box(plain, r.x0, r.y0, r.x1, r.y1)});
    for (int32_t p = 0; p <= count; ++p) {
        LayerPol& pol = *plain.GetPol(p, 1);
        // Both layers give a box the same id. The root is emptied too, so the insertions start
        // from no tree at all.
        plain.SetPolChildren(pol, nullptr, 0);
        double area = 0;
        if (p > 0 && plain.RingArea(pol.PBA, pol.BoundaryCount, area, 0)) pol.CP.z = area;
    }
    // Carries the allocated length of the root's list from call to call. Starting at 0, the first
    // insertion makes room for 0 + 2 * 0 + 256 = 256 ids.
    int32_t rootCapacity = 0;
    for (int32_t p = 1; p <= count; ++p)
        ASSERT_EQ(plain.InsertIntoPolTree(p, 0, labels, rootCapacity, nullptr), 1);
    for (int32_t p = 0; p <= count; ++p) EXPECT_EQ(Children(plain, p), lists[static_cast<size_t>(p)]) << p;
    // The outermost box of each of the 40 groups stays at the top, and loose boxes add to them.
    // The islands are nested, so the root cannot list every box.
    EXPECT_GT(lists[0].size(), 40u);
    EXPECT_LT(lists[0].size(), boxes.size());
    for (int32_t p = 1; p <= count; ++p) plain.GetPol(p)->CP.z = 0;
}
