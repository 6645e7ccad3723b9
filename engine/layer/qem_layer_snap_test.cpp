// Snapping and arc part picking: vertex against segment, one hit per node,
// the exclusion context and edit vertex, the kinds of Snap and its nearest
// points against GEOS.

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// Checks arc part picking and Snap on small layers built by hand, and Snap's nearest points
// against stored results. Parts reduces a hit list to the part numbers found on one arc, so the
// exclusion tests can ask for each index whether it was left out. Hand-built cases number arcs and
// nodes in the order they are added, and the expected references rely on that order.
std::set<std::pair<int, int>> Parts(const ZuArray<_ITEMIDEx>& hits, int32_t arc, int kind)
{
    std::set<std::pair<int, int>> out;
    for (int i = 0; i < hits.GetSize(); ++i)
        if (hits[i].item == arc && hits[i].partKind == kind) out.insert({hits[i].part, kind});
    return out;
}

TEST(ArcParts, VertexOrSegmentByTheDistanceRule)
{
    // r = 3: the vertex wins while it is no farther than twice the segment.
    const double t = 3 / std::sqrt(2.0);
    struct Case {
        double vertexAt;
        int answer;
    } cases[] = {{1.0, 1}, {2.0, 2}};
    // The segment of the second arc is at 0.6, so the limit for the vertex is 1.2: at 1.0 it wins
    // and at 2.0 it loses. The second arc's own ends at x = -5 and 5 are outside the aperture and
    // cannot interfere.
    for (const Case& c : cases) {
        QemLayer layer;
        AddArc(layer, AddNode(layer, c.vertexAt, 0), AddNode(layer, c.vertexAt + 5, 0),
               {{c.vertexAt, 0}, {c.vertexAt + 5, 0}});
        AddArc(layer, AddNode(layer, -5, 0.6), AddNode(layer, 5, 0.6), {{-5, 0.6}, {5, 0.6}});
        ZuArray<_ITEMIDEx> hits;
        EXPECT_EQ(layer.FindArcPartsEx({0, 0}, 0x3, {t, t, 0}, hits, 0, 0, 0, 0, 0, 0), c.answer)
            << c.vertexAt;
        ASSERT_GT(hits.GetSize(), 0);
        EXPECT_EQ(hits[0].item, c.answer == 1 ? 1 : 2);
        EXPECT_NEAR(hits[0].distance, c.answer == 1 ? c.vertexAt : 0.6, 1e-12);
        // By distance only, the segment is nearer in both cases.
        EXPECT_EQ(layer.FindArcPartsEx({0, 0}, 0x8003, {t, t, 0}, hits, 0, 0, 0, 0, 0, 0), 2);
        // Nothing in the aperture.
        EXPECT_EQ(layer.FindArcPartsEx({50, 50}, 0x3, {t, t, 0}, hits, 0, 0, 0, 0, 0, 0), 0);
        // The list still held hits from the call before, so this also shows that a search without
        // result empties it.
        EXPECT_EQ(hits.GetSize(), 0);
    }
}

TEST(ArcParts, OneEndVertexHitPerNodeUnlessAsked)
{
    QemLayer layer;
    // The three arcs share this node, two by their first vertex and one by its last, so both ends
    // of an arc are covered by the matching.
    const int32_t centre = AddNode(layer, 0, 0);
    AddArc(layer, centre, AddNode(layer, 10, 0), {{0, 0}, {10, 0}});
    AddArc(layer, AddNode(layer, 0, 10), centre, {{0, 10}, {0, 0}});
    AddArc(layer, centre, AddNode(layer, -10, -10), {{0, 0}, {-10, -10}});
    ZuArray<_ITEMIDEx> hits;
    // All three end vertices are equally far, about 0.141, so the nearest-only rule keeps them
    // all. It is the pass per node that brings them down to one.
    EXPECT_EQ(layer.FindArcPartsEx({0.1, 0.1}, 0x1, {1, 1, 0}, hits, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(hits.GetSize(), 1);
    EXPECT_EQ(layer.FindArcPartsEx({0.1, 0.1}, 0x4001, {1, 1, 0}, hits, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(hits.GetSize(), 3);
    // FindArcParts hands over the same hits as references, the first's point.
    ItemIdArray ids;
    _FPOINT at;
    double d = 0;
    EXPECT_EQ(layer.FindArcParts({0.1, 0.1}, 0x4001, {1, 1, 0}, ids, 0, 0, 0, 0, 0, 0, &at, &d), 1);
    ASSERT_EQ(ids.GetSize(), 3);
    EXPECT_EQ(ids[0].type, kElmArc);
    EXPECT_DOUBLE_EQ(at.x, 0);
    EXPECT_NEAR(d, std::hypot(0.1, 0.1), 1e-12);
}

TEST(ArcParts, ExclusionContextLeavesOutTheEditedParts)
{
    QemLayer layer;
    std::vector<_FPOINT> points;
    for (int i = 0; i < 20; ++i) points.push_back({double(i), 0});
    const int32_t k = AddArc(layer, AddNode(layer, 0, 0), AddNode(layer, 19, 0), points);
    const int32_t other = AddArc(layer, AddNode(layer, 0, 1), AddNode(layer, 19, 1), {{0, 1}, {19, 1}});
    // Each hit is kept, also several at a node, for both vertices and segments. A part missing
    // from the result can then only have been excluded, as the aperture of 30 covers both arcs.
    const int all = 0x10000000 | 0x4000 | 0x3;
    ZuArray<_ITEMIDEx> hits;

    // Mode -1 takes out the whole arc whatever the vertex is, while the other arc keeps its two
    // vertices and one segment.
    layer.SetSnapContext(-1, k, 5, 0);
    layer.FindArcPartsEx({9, 0.5}, all, {30, 30, 0}, hits, 0, 1, 0, 0, 0, 0);
    EXPECT_TRUE(Parts(hits, k, 0).empty());
    EXPECT_TRUE(Parts(hits, k, 1).empty());
    EXPECT_EQ(Parts(hits, other, 0).size(), 2u);
    EXPECT_EQ(Parts(hits, other, 1).size(), 1u);

    layer.SetSnapContext(1, k, 5, 0);
    layer.FindArcPartsEx({9, 0.5}, all, {30, 30, 0}, hits, 0, 1, 0, 0, 0, 0);
    const auto vertices = Parts(hits, k, 0), segments = Parts(hits, k, 1);
    // Vertices 3 to 7 are within two of vertex 5. Vertex 2 goes as well, because the search also
    // asks about its successor 3, while vertex 8 stays.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(vertices.count({i, 0}), (i >= 2 && i <= 7) ? 0u : 1u) << i;
    // Segment 3 ends at vertex 4, next to the edited one, and is the lowest left out. Segment 6
    // starts at vertex 6 and is the highest.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(segments.count({i, 1}), (i >= 3 && i <= 6) ? 0u : 1u) << i;
    // Unused, the context changes nothing.
    layer.FindArcPartsEx({9, 0.5}, all, {30, 30, 0}, hits, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Parts(hits, k, 0).size(), 20u);

    // The edit vertex: itself and, for segments, its two segments.
    layer.SetEditVertex(k, 5);
    layer.FindArcPartsEx({9, 0.5}, all, {30, 30, 0}, hits, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(Parts(hits, k, 0).count({5, 0}), 0u);
    EXPECT_EQ(Parts(hits, k, 0).size(), 19u);
    // Segment numbers within one of the vertex number are left out, which for vertex 5 means 4, 5
    // and 6.
    EXPECT_EQ(
        Parts(hits, k, 1).count({4, 1}) + Parts(hits, k, 1).count({5, 1}) + Parts(hits, k, 1).count({6, 1}),
        0u);
}

TEST(ArcParts, EndNodeContextCoversTheArcsAtTheNode)
{
    // A line end being moved (context node 1): the vertices next to that node
    // on every arc there are left out, others stay.
    QemLayer layer;
    // Arc a starts at this node and arc b ends there, so the near parts have low indices on one
    // and high indices on the other.
    const int32_t n = AddNode(layer, 0, 0);
    const int32_t a = AddArc(layer, n, AddNode(layer, 10, 0), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {10, 0}});
    const int32_t b = AddArc(layer, AddNode(layer, 0, 10), n, {{0, 10}, {0, 3}, {0, 2}, {0, 1}, {0, 0}});
    layer.SetSnapContext(1, a, 0, n);
    EXPECT_TRUE(layer.IsNearSnapContext(a, 0, 1));
    EXPECT_TRUE(layer.IsNearSnapContext(b, 4, 1));
    // Vertex 3 is inside arc b, with no node of its own. It is near because it is among the last
    // two of 5 vertices and the arc ends at the context node.
    EXPECT_TRUE(layer.IsNearSnapContext(b, 3, 1));
    // The far end of arc b has another node, and no two-vertex arc leads there from the context
    // node.
    EXPECT_FALSE(layer.IsNearSnapContext(b, 0, 1));
    EXPECT_FALSE(layer.IsNearSnapContext(b, 7, 1));  // outside the arc
    // Mode 0 switches the context off even though its arc and node are still filled in.
    layer.SetSnapContext(0, a, 0, n);
    EXPECT_FALSE(layer.IsNearSnapContext(a, 0, 1));
}

TEST(Snap, KindsAndTheirReferences)
{
    QemLayer layer;
    const int32_t start = AddNode(layer, 0, 0);
    // The middle vertex has z = 5, so the checks below can show that the reported point has z 0.
    const int32_t a = AddArc(layer, start, AddNode(layer, 20, 0), {{0, 0}, {10, 0, 5}, {20, 0}});
    AddArc(layer, AddNode(layer, 15, -5), AddNode(layer, 15, 5), {{15, -5}, {15, 5}});
    AddPnt(layer, 3, 7);
    // In the two rows that mix kinds the half diagonal is about 2.83. At (0.8, 0.5) the node is
    // 0.943 away and the segment 0.5, and 0.943 <= 1.0 favours the node. At (1.5, 0.05) the node
    // is about 1.5 away and the segment 0.05, so the segment wins.
    struct Case {
        const char* label;
        int kinds;
        _FPOINT p;
        int kind;
        _FPOINT at;
        int type, item, part, constructed;
    } cases[] = {
        {"point", 0x40, {3.5, 7}, 0x40, {3, 7}, kElmPnt, 1, 0, 0},
        {"node", 0x1, {0.5, 0.5}, 0x1, {0, 0}, kElmNode, start, 0, 0},
        {"interior vertex, z dropped", 0x2, {10.5, 0.5}, 0x2, {10, 0}, kElmArc, a, 1, 0},
        {"end vertex is no interior vertex", 0x2, {0.5, 0.5}, 0, {}, 0, 0, 0, 0},
        {"nearest on a segment", 0x8, {4, 0.5}, 0x8, {4, 0}, kElmArc, a, 0, 0},
        {"midpoint", 0x4, {5.5, 0.5}, 0x4, {5, 0}, kElmArc, a, 0, 1},
        {"crossing", 0x10, {14.5, 0.5}, 0x10, {15, 0}, kElmArc, 0, 0, 0},
        {"point-like wins near", 0x1 | 0x8, {0.8, 0.5}, 0x1, {0, 0}, kElmNode, start, 0, 0},
        {"line-like wins when much nearer", 0x1 | 0x8, {1.5, 0.05}, 0x8, {1.5, 0}, kElmArc, a, 0, 0},
        {"only segments, none near", 0x8, {50, 50}, 0, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The start values differ from each expected result, so an output that Snap failed to
        // write would show.
        _FPOINT out(9, 9, 9);
        double d = -1;
        _ITEMID ref;
        EXPECT_EQ(layer.Snap(c.kinds, c.p, 2, 2, 0, &out, &d, &ref, 0), c.kind) << c.label;
        // Without a target the outputs are not written, and there is nothing to compare.
        if (!c.kind) continue;
        EXPECT_NEAR(out.x, c.at.x, 1e-12) << c.label;
        EXPECT_NEAR(out.y, c.at.y, 1e-12) << c.label;
        EXPECT_EQ(out.z, 0) << c.label;
        EXPECT_NEAR(d, std::hypot(c.p.x - c.at.x, c.p.y - c.at.y), 1e-12) << c.label;
        EXPECT_EQ(ref.type, c.type) << c.label;
        EXPECT_EQ(ref.item, c.item) << c.label;
        EXPECT_EQ(ref.part, c.part) << c.label;
        EXPECT_EQ(ref.constructed, c.constructed) << c.label;
        EXPECT_EQ(ref.layer, layer.GetId()) << c.label;
    }
}

TEST(Snap, FrameEdgeWithinTheAperture)
{
    QemLayer layer;
    CoordInfoRecord r = layer.Rec();
    r.Type = CoordInfo::kPaper;
    layer.SetRecord(r);
    _FPOINT quad[4];
    ASSERT_TRUE(layer.GetQuad(quad));
    // A quarter of the way along the first edge, clear of the corners. The point is on the edge
    // itself, so the expected distance is 0 up to rounding.
    const _FPOINT near(quad[0].x + 0.25 * (quad[1].x - quad[0].x),
                       quad[0].y + 0.25 * (quad[1].y - quad[0].y));
    _FPOINT out;
    double d = 0;
    _ITEMID ref;
    EXPECT_EQ(layer.Snap(0x80, near, 0.5, 0.5, 0, &out, &d, &ref, 0), 0x80);
    EXPECT_NEAR(d, 0, 1e-9);
    // An edge of the frame is no element of the layer, so the reference has type 0.
    EXPECT_EQ(ref.type, 0);
}

// Nearest points on arcs against GEOS's nearest_points, inside a circle.
TEST(Snap, NearestPointsOnArcsAgreeWithGeos)
{
    std::ifstream in(KIV_TESTDATA "/snap_nearest.txt");
    ASSERT_TRUE(in.good());
    QemLayer layer;
    std::string word;
    int lines = 0;
    in >> word >> lines;
    // Each line of the data gives its number of points and then their coordinates. The count must
    // be at least 1, since the end nodes are taken from the first and last point.
    for (int k = 0; k < lines; ++k) {
        int n = 0;
        in >> n;
        std::vector<_FPOINT> pts(static_cast<size_t>(n));
        for (auto& p : pts) in >> p.x >> p.y;
        AddArc(layer, AddNode(layer, pts.front().x, pts.front().y),
               AddNode(layer, pts.back().x, pts.back().y), pts);
    }
    double tol = 0;
    in >> word >> tol;
    int checked = 0;
    double qx, qy, nx, ny, d;
    int found;
    // Each row holds the query point, whether a target is expected, the nearest point and its
    // distance. The loop ends at the first row that cannot be read in full.
    while (in >> qx >> qy >> found >> nx >> ny >> d) {
        _FPOINT out;
        double got = -1;
        _ITEMID ref;
        // Equal half-widths with the elliptic switch on make the aperture a circle of radius tol,
        // so a hit is expected exactly when the distance is at most tol.
        const int kind = layer.Snap(0x8, {qx, qy}, tol, tol, 1, &out, &got, &ref, 0);
        // On the circle itself rounding decides between hit and miss, so rows within 1e-9 of the
        // limit are not compared.
        if (std::fabs(d - tol) < 1e-9) continue;
        ASSERT_EQ(kind, found ? 0x8 : 0) << qx << " " << qy;
        if (!found) continue;
        EXPECT_NEAR(got, d, 1e-9);
        EXPECT_NEAR(out.x, nx, 1e-9);
        EXPECT_NEAR(out.y, ny, 1e-9);
        ++checked;
    }
    // Guards against passing on too little data: without it, a file whose query rows could not be
    // read would leave the loop at once and check nothing.
    EXPECT_GT(checked, 10);
}

}  // namespace
