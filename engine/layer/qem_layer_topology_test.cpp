// The topology check, nodes relinked by position and arcs joined at nodes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

using namespace layer_testing;

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

class Topology : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoordInfoRecord r = layer.Rec();
        r.Type = 1;
        r.Tolerance = 1e-6;
        r.ToleranceFixed = 1;
        layer.SetRecord(r);
    }
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    int32_t Arc(std::vector<_FPOINT> pts)
    {
        return layer.AddArc(pts.data(), static_cast<int32_t>(pts.size()), 0);
    }
    QemLayer layer;
};

}  // namespace

TEST(NodeHash, KeysAndTableSizes)
{
    EXPECT_EQ(NodeHashTableSize(0), 4096);
    EXPECT_EQ(NodeHashTableSize(50000), 8192);
    EXPECT_EQ(NodeHashTableSize(700000), 65536);
    EXPECT_EQ(NodeHashTableSize(100000000), 65536);
    EXPECT_DOUBLE_EQ(SnapToGrid(1.26, 0.1), 1.3);
    EXPECT_DOUBLE_EQ(SnapToGrid(-1.25, 0.5), -1.5) << "half away from zero";
    EXPECT_DOUBLE_EQ(SnapToGrid(7, 0), 7);
    // Points within the tolerance share a key; the degree key is finer.
    EXPECT_EQ(NodeHashKey({10.0000001, 5}, 4095, 1e-3), NodeHashKey({10, 5}, 4095, 1e-3));
    EXPECT_EQ(NodeHashKey({10, 5}, 4095, 1e-3), (1000u + 500u) & 4095u);
    EXPECT_EQ(NodeHashKeyDeg({1, 2}, 65535, 1e-3), (36000u + 72000u) & 65535u);
    // Far-off or broken values still give a key within the mask.
    EXPECT_LE(NodeHashKey({1e300, -1e300}, 4095, 1e-9), 4095u);
    EXPECT_LE(NodeHashKey({NAN, 0}, 4095, 1e-9), 4095u);
}

TEST_F(Topology, ASoundLayerPassesUntouched)
{
    BuildTwoSquares(layer);
    layer.ClearModified();
    CheckTopologyStats st;
    EXPECT_EQ(layer.CheckTopology(0x3, &st, nullptr), 0);
    EXPECT_EQ(st.nodeErrors + st.arcEndErrors + st.arcsRemoved + st.verticesRemoved + st.polsRemoved, 0);
    EXPECT_FALSE(layer.IsModified());
    EXPECT_EQ(layer.CountLivePols(), 2);
}

TEST_F(Topology, AMovedNodeRebuildsLinksKeepingTheOtherNodesAttributes)
{
    QemDb* db = layer.GetElmDb(kElmNode);
    db->AddNamedField(kFieldString, QStringLiteral("name"), 0, 20);
    const int32_t name = db->FindField(QStringLiteral("name"));
    const int32_t a = Arc({{0, 0}, {5, 0}});
    const int32_t b = Arc({{5, 0}, {5, 5}});
    ASSERT_EQ(layer.MergeNodes(layer.GetArc(a)->N2, layer.GetArc(b)->N1, 0, 0), 0);
    const int32_t start = layer.GetArc(a)->N1, middle = layer.GetArc(a)->N2, end = layer.GetArc(b)->N2;
    db->SetValueText(name, start, QStringLiteral("start"));
    db->SetValueText(name, middle, QStringLiteral("middle"));
    db->SetValueText(name, end, QStringLiteral("end"));
    // The end node drifts off its arc's end.
    layer.GetNode(end)->P = _FPOINT(5, 5.5, 0);
    layer.ClearModified();

    CheckTopologyStats st;
    EXPECT_EQ(layer.CheckTopology(0x3, &st, nullptr), 1);
    EXPECT_EQ(st.nodeErrors, 1);
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(layer.GetArc(a)->N1, start) << "nodes still at an arc end keep their records";
    EXPECT_EQ(layer.GetArc(a)->N2, middle);
    EXPECT_EQ(layer.GetArc(b)->N1, middle);
    EXPECT_EQ(db->GetValueText(name, middle, 0), QStringLiteral("middle"));
    EXPECT_EQ(db->GetValueText(name, start, 0), QStringLiteral("start"));
    const int32_t fresh = layer.GetArc(b)->N2;
    EXPECT_NE(fresh, end);
    EXPECT_EQ(layer.GetNode(end), nullptr) << "the stray node had no arc left";
    EXPECT_TRUE(layer.GetNode(fresh)->P.FPointEqual(layer.GetArc(b)->AP[1]));
    EXPECT_TRUE(db->GetValueText(name, fresh, 0).isEmpty()) << "a new node starts from record 0";
}

TEST_F(Topology, RelinkingPutsArcEndsExactlyOnTheirNodes)
{
    const int32_t a = Arc({{0, 0}, {5, 0}});
    const int32_t b = Arc({{5.0000001, 0}, {9, 0}});
    // Two nodes within the tolerance: the relink keeps one for both ends.
    ASSERT_TRUE(layer.RebuildNodeLinks(0x10, nullptr));
    EXPECT_EQ(layer.GetArc(a)->N2, layer.GetArc(b)->N1);
    EXPECT_EQ(layer.GetArc(b)->AP[0].x, layer.GetArc(a)->AP[1].x);
    EXPECT_EQ(layer.CountLiveNodes(), 3);
}

TEST_F(Topology, CheckMaxArcPosDeletesOnlyWhenAsked)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CheckMaxArcPos"), 3);
    std::vector<_FPOINT> four = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    const int32_t longArc = Arc(four);
    const int32_t shortArc = Arc({{0, 5}, {1, 5}, {2, 5}});
    CheckTopologyStats st;
    EXPECT_EQ(layer.CheckTopology(0x3, &st, nullptr), 0) << "a reader's check deletes nothing for a setting";
    EXPECT_NE(layer.GetArc(longArc), nullptr);
    EXPECT_EQ(layer.CheckTopology(0x103, &st, nullptr), 1);
    EXPECT_EQ(st.arcsRemoved, 1);
    EXPECT_EQ(layer.GetArc(longArc), nullptr);
    EXPECT_NE(layer.GetArc(shortArc), nullptr);
    EXPECT_EQ(layer.CountLiveNodes(), 2);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CheckMaxArcPos"), 0);
}

TEST_F(Topology, RepeatedVerticesAndOpenBoundariesAreRepairedAndMarkModified)
{
    // Runs of equal points collapse to one.
    const int32_t a = Arc({{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}});
    layer.ClearModified();
    CheckTopologyStats st;
    EXPECT_EQ(layer.CheckTopology(0x1, &st, nullptr), 0);
    EXPECT_EQ(st.verticesRemoved, 3);
    EXPECT_EQ(layer.GetArc(a)->Count, 3);
    EXPECT_TRUE(layer.IsModified()) << "a repair is a change to save";

    // A polygon whose boundary does not close dies; its child moves up.
    const int32_t s = Arc({{0, 10}, {0, 14}, {4, 14}, {4, 10}, {0, 10}});
    const int32_t inner = Arc({{1, 11}, {1, 12}, {2, 12}, {2, 11}, {1, 11}});
    const int32_t open = Arc({{10, 10}, {10, 14}, {14, 14}});
    const int32_t good = AddPol(layer, {s});
    const int32_t child = AddPol(layer, {inner}, good);
    const int32_t bad = AddPol(layer, {open});
    const int32_t badChild = AddPol(layer, {Arc({{11, 12}, {11, 13}, {12, 13}, {11, 12}})}, bad);
    layer.ClearModified();
    EXPECT_EQ(layer.CheckTopology(0x2, &st, nullptr), 0);
    EXPECT_EQ(st.polsRemoved, 1);
    EXPECT_EQ(layer.GetPol(bad), nullptr);
    EXPECT_EQ(layer.GetPol(badChild)->PAR, 0);
    EXPECT_EQ(layer.GetPol(child)->PAR, good);
    EXPECT_TRUE(layer.IsModified());
}

TEST_F(Topology, TheReadOnlyTestFindsWhatTheCheckWouldChange)
{
    // Two squares beside a square with a square inside, then one damage.
    const struct {
        const char* what;
        bool sound;
        std::function<void(QemLayer&)> damage;
    } cases[] = {
        {"none", true, [](QemLayer&) {}},
        {"a repeated vertex", false, [](QemLayer& l) { l.GetArc(2)->AP[2] = l.GetArc(2)->AP[1]; }},
        {"a node off its arc ends", false, [](QemLayer& l) { l.GetNode(1)->P.x += 1; }},
        {"an arc end on the wrong node", false, [](QemLayer& l) { l.GetArc(1)->N2 = l.GetArc(1)->N1; }},
        {"a node listing an arc that ends elsewhere", false,
         [](QemLayer& l) {
             LayerNode& node = *l.GetNode(1);
             std::vector<int32_t> list(node.A, node.A + node.Count);
             for (int32_t a = 1; a <= l.GetUsedCount(kElmArc); ++a)
                 if (l.GetArc(a)->N1 != 1) list.push_back(a);
             l.SetNodeArcs(node, list.data(), static_cast<int32_t>(list.size()));
         }},
        {"an arc of one point", false, [](QemLayer& l) { l.GetArc(2)->Count = 1; }},
        {"an open boundary", false, [](QemLayer& l) { l.GetPol(1)->BoundaryCount = 1; }},
        {"a child without its parent", false, [](QemLayer& l) { l.GetPol(4)->PAR = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QemLayer l;
        l.SetRecord(layer.Rec());
        BuildTwoSquares(l);
        const int32_t outer = AddNode(l, 30, 0), inner = AddNode(l, 31, 1);
        const int32_t p = AddPol(l, {AddArc(l, outer, outer, {{30, 0}, {30, 5}, {35, 5}, {35, 0}, {30, 0}})});
        ASSERT_EQ(AddPol(l, {AddArc(l, inner, inner, {{31, 1}, {31, 2}, {32, 2}, {32, 1}, {31, 1}})}, p), 4);
        ASSERT_TRUE(l.IsTopologySound(0x3));
        c.damage(l);
        EXPECT_EQ(l.IsTopologySound(0x3), c.sound);
        // What the check leaves is sound (run again after rebuilt nodes).
        if (l.CheckTopology(0x3, nullptr, nullptr)) l.CheckTopology(0x3, nullptr, nullptr);
        EXPECT_TRUE(l.IsTopologySound(0x3));
    }
    // A setting's vertex limit counts only when asked for.
    Arc({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CheckMaxArcPos"), 3);
    EXPECT_TRUE(layer.IsTopologySound(0x3));
    EXPECT_FALSE(layer.IsTopologySound(0x103));
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CheckMaxArcPos"), 0);
}

TEST_F(Topology, JoinArcsAtNodesJoinsQualifyingNodes)
{
    // A chain of three arcs (two degree-two nodes) and a closed ring.
    const int32_t a = Arc({{0, 0}, {1, 0}});
    const int32_t b = Arc({{1, 0}, {2, 0}});
    const int32_t c = Arc({{2, 0}, {3, 0}});
    const int32_t ring = Arc({{10, 0}, {10, 1}, {11, 1}, {10, 0}});
    ASSERT_TRUE(layer.RebuildNodeLinks(0x10, nullptr));
    const int32_t nodeAB = layer.GetArc(a)->N2;
    // Only nodes inside the area: the first one.
    const std::vector<_FPOINT> area = {{0.5, -1}, {0.5, 1}, {1.5, 1}, {1.5, -1}, {0.5, -1}};
    EXPECT_EQ(layer.JoinArcsAtNodes(0, 0, &area, 2, 0, nullptr, nullptr), 1);
    EXPECT_EQ(layer.GetNode(nodeAB), nullptr);
    // Flagged arcs only: c is not flagged.
    layer.SetElmFlags(kElmArc, a, 0, kElmSelected);
    EXPECT_EQ(layer.JoinArcsAtNodes(1, 0, nullptr, 2, 0, nullptr, nullptr), 0);
    layer.SetElmFlags(kElmArc, c, 0, kElmSelected);
    EXPECT_EQ(layer.JoinArcsAtNodes(1, 0, nullptr, 2, 0, nullptr, nullptr), 1);
    EXPECT_EQ(layer.GetArc(a)->Count, 4);
    EXPECT_EQ(layer.GetArc(b), nullptr);
    EXPECT_NE(layer.GetArc(ring), nullptr) << "a closed arc's node is never dissolved";
    EXPECT_EQ(layer.JoinArcsAtNodes(0, 0, nullptr, 2, 0, nullptr, nullptr), 0);
}

namespace {

// Relinking as plainly written: every live node in node order, then each
// arc end in turn joins the first node of its bucket within the tolerance,
// or a new node that later ends may join. The ends each arc should get.
std::vector<std::pair<int32_t, int32_t>> PlainRelink(QemLayer& layer, bool in3d)
{
    struct Node {
        int32_t id;
        _FPOINT p;
    };
    const uint32_t mask = uint32_t(NodeHashTableSize(layer.GetUsedCount(kElmArc)) - 1);
    const double step = layer.GetTolerance();
    const auto key = [&](const _FPOINT& p) {
        return layer.IsDegree() ? NodeHashKeyDeg(p, mask, step) : NodeHashKey(p, mask, step);
    };
    std::vector<Node> nodes;
    for (int32_t i = 1; i <= layer.GetUsedCount(kElmNode); ++i)
        if (const LayerNode* n = layer.GetNode(i)) nodes.push_back({i, n->P});
    int32_t next = layer.GetUsedCount(kElmNode) + 1;
    std::vector<std::pair<int32_t, int32_t>> ends(size_t(layer.GetUsedCount(kElmArc)) + 1);
    for (int32_t a = 1; a <= layer.GetUsedCount(kElmArc); ++a) {
        const LayerArc* arc = layer.GetArc(a);
        if (!arc) continue;
        for (const int32_t id : {a, -a}) {
            const _FPOINT end = id > 0 ? arc->AP[0] : arc->AP[arc->Count - 1];
            int32_t found = 0;
            for (const Node& n : nodes) {
                const bool same = in3d ? layer.IsSamePoint3D(n.p, end) : layer.IsSamePoint(n.p, end);
                if (key(n.p) == key(end) && same) {
                    found = n.id;
                    break;
                }
            }
            if (!found) nodes.push_back({found = next++, end});
            (id > 0 ? ends[size_t(a)].first : ends[size_t(a)].second) = found;
        }
    }
    return ends;
}

}  // namespace

TEST(NodeRelink, JoinsTheNodesThePlainBucketWalkJoins)
{
    // Ends scattered around a lattice a few tolerances apart, at offsets on
    // both sides of the tolerance and along the buckets' diagonals, so that
    // ends meet several nodes within reach and first-come order decides.
    struct Case {
        int type;
        double tolerance, spacing, origin;
        bool in3d;
    } const cases[] = {
        {1, 1e-6, 3e-6, 1000, false},   // plane, the usual tolerance
        {1, 0.5, 1.2, -40, false},      // wide enough that one bucket key spans several cells
        {2, 1e-7, 2.5e-7, 139, false},  // degrees, the finer key
        {1, 1e-3, 2e-3, 5e4, false},   {1, 0, 1e-3, 10, false},  // no tolerance: the buckets alone
        {1, 1e-12, 1e-3, 1e9, false},                            // coordinates too far out for the cells
        {1, 1e-6, 3e-6, 0, true},  // in 3-D, heights apart by up to two tolerances
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE(c);
        QemLayer layer;
        CoordInfoRecord r = layer.Rec();
        r.Type = k.type;
        r.Tolerance = k.tolerance;
        r.ToleranceFixed = 1;
        layer.SetRecord(r);
        const bool in3d = k.in3d;
        const double offsets[] = {0, 0.3, -0.6, 0.99, -1.0, 1.01, 1.5, -2.2};
        uint32_t seed = 7;
        const auto pick = [&](size_t n) {
            seed = seed * 1664525u + 1013904223u;
            return size_t(seed >> 8) % n;
        };
        const auto near = [&](int i, int j) {
            const double t = k.tolerance > 0 ? k.tolerance : k.spacing / 4;
            _FPOINT p(k.origin + i * k.spacing + offsets[pick(8)] * t,
                      k.origin + j * k.spacing + offsets[pick(8)] * t, 0);
            if (in3d) p.z = offsets[pick(8)] * t;
            return p;
        };
        for (int n = 0; n < 400; ++n) {
            const int i = int(pick(6)), j = int(pick(6));
            const _FPOINT pts[2] = {near(i, j), near(i + int(pick(3)) - 1, j - int(pick(3)) + 1)};
            ASSERT_GT(layer.AddArc(pts, 2, 0), 0);
        }
        // Nodes moved off their ends, as a check finds them after a load.
        for (int32_t i = 1; i <= layer.GetUsedCount(kElmNode); i += 3)
            if (LayerNode* n = layer.GetNode(i)) n->P = near(int(pick(6)), int(pick(6)));
        const auto expected = PlainRelink(layer, in3d);
        ASSERT_TRUE(layer.RebuildNodeLinks(0x10 | (in3d ? 0x1 : 0), nullptr));
        std::map<int32_t, std::vector<int32_t>> lists;  // each node's ends in linking order
        for (int32_t a = 1; a <= layer.GetUsedCount(kElmArc); ++a) {
            EXPECT_EQ(layer.GetArc(a)->N1, expected[size_t(a)].first) << a;
            EXPECT_EQ(layer.GetArc(a)->N2, expected[size_t(a)].second) << a;
            lists[expected[size_t(a)].first].push_back(a);
            lists[expected[size_t(a)].second].push_back(-a);
        }
        for (const auto& [n, ends] : lists) {
            const LayerNode* node = layer.GetNode(n);
            ASSERT_TRUE(node) << n;
            EXPECT_EQ(std::vector<int32_t>(node->A, node->A + node->Count), ends) << n;
        }
        EXPECT_TRUE(LayerInvariantsHold(layer));
    }
}
