// Arc cleaning and noding: degenerate and duplicate arcs, the kinds of arc
// crossings, noded line work against GEOS's unary_union
// (testdata/make_noding.py), vertex snapping and duplicate points.

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_progress.h"

using namespace layer_testing;

namespace {

// Builds small line and point layers, runs the cleaning and noding operations on them and compares
// returned counts, flags and surviving elements. Some operations run both marking and removing,
// which shows that marking leaves the geometry alone. Elements are numbered from 1 in the order
// they are added, so an expected survivor can be named by its number. Expected results for the
// noded line work come from a text file, and a progress object that stops at once shows what a
// cancelled run answers.
TEST(CleanArcs, OutAndBackArcsAndSelfOverlaps)
{
    for (int markOnly : {0, 1}) {
        QemLayer layer;
        // Retraces its only segment, so removal drops the whole arc, while marking leaves it in
        // place with a flag.
        const int32_t outAndBack = AddLine(layer, {{0, 0}, {5, 0}, {0, 0}});
        const int32_t kept = AddLine(layer, {{0, 10}, {5, 10}, {5, 15}});
        const int32_t folded =
            AddLine(layer, {{0, 20}, {10, 20}, {4, 20}, {4, 25}});  // vertex 2 inside segment 0
        const int32_t count = layer.CleanArcs(0, markOnly, nullptr);
        if (markOnly) {
            EXPECT_EQ(count, 2);
            EXPECT_TRUE(layer.HasFlag(kElmArc, outAndBack, kElmTopology));
            EXPECT_TRUE(layer.HasFlag(kElmArc, folded, kElmTopology));
            EXPECT_FALSE(layer.HasFlag(kElmArc, kept, kElmTopology));
            EXPECT_TRUE(layer.GetArc(outAndBack));
        } else {
            // The folded arc adds to the count only when marking, so this run gives 1 where the
            // marking run gives 2.
            EXPECT_EQ(count, 1);
            EXPECT_FALSE(layer.GetArc(outAndBack));
            EXPECT_TRUE(layer.GetArc(kept));
        }
        EXPECT_TRUE(LayerInvariantsHold(layer));
    }
    // Inside means on the line and strictly between the ends: (4, 0) counts, while the end (10, 0)
    // and the point (4, 1), one unit off the line, do not. The upright segment covers the case
    // where x does not vary.
    EXPECT_TRUE(PointInsideSegment({0, 0}, {10, 0}, {4, 0}));
    EXPECT_FALSE(PointInsideSegment({0, 0}, {10, 0}, {10, 0}));
    EXPECT_FALSE(PointInsideSegment({0, 0}, {10, 0}, {4, 1}));
    EXPECT_TRUE(PointInsideSegment({0, 0}, {0, 10}, {0, 3}));
}

TEST(RemoveDuplicateArcs, ReversedCopiesCountOnceAndTheFlaggedOneStays)
{
    // Of the copies a, b and c, option 0 keeps a, the first, and option 2 keeps c because it is
    // flagged. Either way two go and two stay.
    for (int options : {0, 2}) {
        QemLayer layer;
        const int32_t a = AddLine(layer, {{0, 0}, {5, 1}, {10, 0}});
        const int32_t b = AddLine(layer, {{10, 0}, {5, 1}, {0, 0}});
        const int32_t c = AddLine(layer, {{0, 0}, {5, 1}, {10, 0}});
        // Shares both ends with the copies and differs only in its middle vertex, so a comparison
        // of end points alone would remove it.
        const int32_t other = AddLine(layer, {{0, 0}, {5, 2}, {10, 0}});
        layer.SetElmFlags(kElmArc, c, 0, kElmSelected);
        EXPECT_EQ(layer.RemoveDuplicateArcs(options, 0, nullptr), 2) << options;
        EXPECT_EQ(layer.CountLiveArcs(), 2);
        EXPECT_TRUE(layer.GetArc(other));
        EXPECT_TRUE(layer.GetArc(options ? c : a)) << options;
        EXPECT_FALSE(layer.GetArc(b));
        EXPECT_TRUE(LayerInvariantsHold(layer));
    }
    QemLayer marked;
    const int32_t a = AddLine(marked, {{0, 0}, {10, 0}});
    const int32_t b = AddLine(marked, {{10, 0}, {0, 0}});
    // Marking counts the one surplus copy but flags both arcs of the pair.
    EXPECT_EQ(marked.RemoveDuplicateArcs(0, 1, nullptr), 1);
    EXPECT_TRUE(marked.HasFlag(kElmArc, a, kElmTopology) && marked.HasFlag(kElmArc, b, kElmTopology));
    EXPECT_EQ(marked.CountLiveArcs(), 2);
}

TEST(IntersectArcs, KindsOfMeetingPointsListed)
{
    struct Case {
        const char* label;
        std::vector<_FPOINT> a, b;
        int options;
        // The expected return value. It need not equal the number of points: the identical arcs
        // give 1 pair and 2 points.
        int pairs;
        std::vector<_FPOINT> points;  // z: the kind
    } cases[] = {
        {"crossing", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 0x6, 1, {{5, 5, 2}}},
        {"apart", {{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, 0x7, 0, {}},
        // Met from two of the four segment pairs (the other two are collinear
        // neighbours, or meet at the first point of a's and the last of b's),
        // each touching end to end.
        {"shared interior vertex",
         {{0, 0}, {5, 5}, {10, 0}},
         {{0, 10}, {5, 5}, {10, 10}},
         0x6,
         2,
         {{5, 5, 4}, {5, 5, 4}}},
        {"shared end node", {{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}, 0x7, 0, {}},
        {"collinear overlap", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 0x5, 1, {{5, 0, 1}}},
        {"overlap needs bit 1", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 0x6, 0, {}},
        {"identical reversed", {{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, 0x5, 1, {{0, 0, -1}, {10, 0, -1}}},
        {"end on the other's inside", {{5, 10}, {5, 0}}, {{0, 0}, {10, 0}}, 0x6, 1, {{5, 0, 2}}},
    };
    for (const Case& c : cases) {
        QemLayer layer;
        const int32_t a = AddLine(layer, c.a), b = AddLine(layer, c.b);
        FPointArray out;
        // Bit 0x10 keeps the arcs unflagged, which the check after the loop relies on; the same
        // crossing without that bit flags both arcs further down.
        EXPECT_EQ(layer.IntersectArcs(a, b, c.options | 0x10, nullptr, &out), c.pairs) << c.label;
        // Must stop the test on a mismatch, because the loop indexes the expected points by the
        // size of the result.
        ASSERT_EQ(out.GetSize(), int(c.points.size())) << c.label;
        for (int i = 0; i < out.GetSize(); ++i) {
            EXPECT_NEAR(out[i].x, c.points[i].x, 1e-12) << c.label;
            EXPECT_NEAR(out[i].y, c.points[i].y, 1e-12) << c.label;
            EXPECT_EQ(out[i].z, c.points[i].z) << c.label;
        }
        EXPECT_FALSE(layer.HasFlag(kElmArc, a, kElmTopology)) << c.label;
    }
    QemLayer layer;
    const int32_t a = AddLine(layer, {{0, 0}, {10, 10}}), b = AddLine(layer, {{0, 10}, {10, 0}});
    FPointArray out;
    EXPECT_EQ(layer.IntersectArcs(a, b, 0x6, nullptr, &out), 1);
    EXPECT_TRUE(layer.HasFlag(kElmArc, a, kElmTopology) && layer.HasFlag(kElmArc, b, kElmTopology));
    // A clip ring leaves out a crossing outside it; dead arcs give 0.
    FPointArray ring;
    // The ring is the square from 6 to 9 in x and y, so the crossing at (5, 5) falls outside it.
    for (const _FPOINT& p : {_FPOINT(6, 6), _FPOINT(6, 9), _FPOINT(9, 9), _FPOINT(9, 6)}) ring.Add(p);
    out.RemoveAll();
    EXPECT_EQ(layer.IntersectArcs(a, b, 0x16, &ring, &out), 0);
    EXPECT_EQ(layer.IntersectArcs(a, 99, 0x16, nullptr, &out), 0);
}

// Nodes of any degree but two, and the total length, against GEOS.
TEST(NodeArcs, NodedLineWorkAgreesWithGeos)
{
    std::ifstream in(KIV_TESTDATA "/noding.txt");
    ASSERT_TRUE(in.good());
    std::string line, name;
    int cases = 0;
    for (;;) {
        QemLayer layer;
        if (!ReadLinesCase(in, name, layer)) break;
        // Line ends at one point share their node, as in a traced network.
        ASSERT_TRUE(layer.RebuildNodeLinks(0, nullptr));
        // Keys are coordinates in whole millionths, so 2.5 becomes 2500000 and tiny floating-point
        // differences do not upset the map comparison.
        std::map<std::pair<long long, long long>, int> expected;
        std::getline(in, line);
        // The count after the six-character label says how many node lines follow; reading more or
        // fewer would put the length line and the next case out of step.
        const int nodes = std::stoi(line.substr(6));
        for (int k = 0; k < nodes; ++k) {
            std::getline(in, line);
            std::istringstream s(line);
            double x, y;
            int d;
            s >> x >> y >> d;
            expected[{std::llround(x * 1e6), std::llround(y * 1e6)}] = d;
        }
        std::getline(in, line);
        const double length = std::stod(line.substr(7));

        // Starts at -1 so that the later check for a value above 0 cannot pass on a variable the
        // call never wrote.
        int32_t changes = -1;
        FPointArray points;
        ASSERT_EQ(layer.NodeArcs(0x3, 0, nullptr, &points, &changes, nullptr), 1) << name;
        EXPECT_TRUE(LayerInvariantsHold(layer)) << name;
        std::map<std::pair<long long, long long>, int> got;
        double total = 0;
        for (int32_t i = 1; i <= layer.GetUsedCount(kElmNode); ++i) {
            const LayerNode* n = layer.GetNode(i);
            // A number within the used range may have no live node, hence the null test.
            if (n && n->Count != 2) got[{std::llround(n->P.x * 1e6), std::llround(n->P.y * 1e6)}] = n->Count;
        }
        for (int32_t i = 1; i <= layer.GetUsedCount(kElmArc); ++i)
            if (layer.GetArc(i)) total += layer.ArcLengthPlane(i);
        // Comparing whole maps catches extra nodes as well as missing ones and wrong degrees.
        EXPECT_EQ(got, expected) << name;
        // A stretch covered by two arcs must count once, so an overlap left in both shows up as
        // extra length.
        EXPECT_NEAR(total, length, 1e-6) << name;
        if (name == "crossing") {
            EXPECT_EQ(layer.CountLiveArcs(), 4);
            EXPECT_GT(changes, 0);
        }
        // Two pieces of one arc left meeting at a new node are one arc again.
        ++cases;
    }
    // Catches an input file that ends early, which would otherwise pass with fewer cases.
    EXPECT_EQ(cases, 12);
}

TEST(NodeArcs, ListingAndMarkingLeaveTheGeometry)
{
    QemLayer layer;
    const int32_t a = AddLine(layer, {{0, 0}, {10, 10}});
    AddLine(layer, {{0, 10}, {10, 0}});
    AddLine(layer, {{0, 5}, {10, 5}});
    FPointArray points;
    int32_t count = 0;
    // With 0x6 the crossings are reported and flagged but nothing is split: three arcs stay, where
    // splitting at (5, 5) would make six pieces.
    EXPECT_EQ(layer.NodeArcs(0x6, 0, nullptr, &points, &count, nullptr), 1);
    EXPECT_EQ(layer.CountLiveArcs(), 3);
    EXPECT_EQ(points.GetSize(), 1);  // the three crossings at (5, 5) as one point
    // Three arcs form three pairs, and each pair crosses once.
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(layer.HasFlag(kElmArc, a, kElmTopology));
    // Without noding asked, only duplicates are counted.
    EXPECT_EQ(layer.NodeArcs(0x0, 0, nullptr, nullptr, &count, nullptr), 1);
    // The variable held 3 from the call before, so 0 also shows that the call writes its result.
    EXPECT_EQ(count, 0);
}

TEST(SnapArcVertices, AVertexNearAnotherArcJoinsIt)
{
    QemLayer layer;
    CoordInfoRecord r = layer.Rec();
    r.Tolerance = 0.01;
    r.ToleranceFixed = 1;
    // The record was copied into r, so the changed tolerance reaches the layer only through this
    // call.
    layer.SetRecord(r);
    AddLine(layer, {{0, 0}, {10, 0}});
    // The lower end is 0.012 from the horizontal line: beyond the tolerance of 0.01, but within
    // 1.5 times it, 0.015.
    AddLine(layer, {{5, 5}, {5, 0.012}});
    EXPECT_EQ(layer.SnapArcVertices(0, 1.5, nullptr), 1);
    // The horizontal line is split where the other joins it, giving two halves plus the upright
    // arc, with three outer ends and one shared node.
    EXPECT_EQ(layer.CountLiveArcs(), 3);
    EXPECT_EQ(layer.CountLiveNodes(), 4);
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST(RemoveDuplicatePnts, LaterCopiesGoAndTheFirstsAreListed)
{
    for (int markOnly : {0, 1}) {
        QemLayer layer;
        AddPnt(layer, 1, 1);
        AddPnt(layer, 2, 2);
        AddPnt(layer, 1, 1);
        AddPnt(layer, 1, 1);
        AddPnt(layer, 3, 1);
        std::vector<int32_t> firsts;
        // Points 1, 3 and 4 coincide, so two are surplus. Point 5 shares only its y with them and
        // must not match.
        EXPECT_EQ(layer.RemoveDuplicatePnts(0, markOnly, &firsts), 2);
        EXPECT_EQ(firsts, std::vector<int32_t>{1});
        EXPECT_EQ(layer.CountLivePnts(), markOnly ? 5 : 3);
        if (markOnly) {
            EXPECT_TRUE(layer.HasFlag(kElmPnt, 3, kElmSelected));
        }
    }
}

// A report that stops the work at its first call.
struct Stop final : ZuProgress {
    int calls = 0;
    unsigned GetUpdateMask(unsigned) override { return 1; }
    // The answer is 1 at the first call and grows from there, so it is nonzero, which asks the
    // caller to stop.
    int SetPos(int, int) override { return ++calls; }
};

TEST(NodeArcs, ACancelAnswersTheComplementOrZero)
{
    QemLayer layer;
    // A completed clean would remove this arc, so three live arcs after the cancelled calls show
    // that nothing was changed.
    AddLine(layer, {{0, 0}, {5, 0}, {0, 0}});
    AddLine(layer, {{0, 0}, {10, 10}});
    AddLine(layer, {{0, 10}, {10, 0}});
    Stop stop;
    EXPECT_EQ(layer.CleanArcs(0, 0, &stop), ~0);
    int32_t count = 0;
    EXPECT_EQ(layer.NodeArcs(0x3, 0, nullptr, nullptr, &count, &stop), 0);
    // ~0 is -1, so the expected count is 1 - (-1) = 2.
    EXPECT_EQ(count, 1 - ~0);
    EXPECT_EQ(layer.CountLiveArcs(), 3);
    EXPECT_EQ(layer.MergeNearNodes(1, 100, 0, 0, nullptr, &stop), 0);
}

}  // namespace
