#include "engine/geo/quad_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// --- points ---------------------------------------------------------------

// Points on a coarse lattice, so that many repeat exactly; the tree must
// give every repeat the index of its first occurrence, like a map does.
TEST(FPointQuadTreeTest, AddPointDeduplicatesLikeAMap)
{
    for (double offset : {0.0, 1e9}) {  // also far from the origin
        SCOPED_TRACE(offset);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> lattice(0, 400);
        FPOINTQuadTree tree;
        ASSERT_EQ(tree.InitEmpty(FRect(offset, offset, offset + 4000, offset + 2000), 250000, 8), 1);
        std::map<std::pair<double, double>, int32_t> first;
        for (int i = 0; i < 250000; ++i) {
            const _FPOINT p(offset + lattice(rng) * 10.0, offset + lattice(rng) * 5.0, i);
            const auto [it, added] = first.emplace(std::make_pair(p.x, p.y), tree.GetCount());
            ASSERT_EQ(tree.AddPoint(p), it->second);
        }
        EXPECT_EQ(tree.GetCount(), static_cast<int32_t>(first.size()));
        for (const auto& [xy, index] : first) {
            EXPECT_EQ(tree.FindPoint(_FPOINT(xy.first, xy.second)), index);
            EXPECT_EQ(tree.GetPoint(index)->x, xy.first);
        }
        EXPECT_EQ(tree.FindPoint(_FPOINT(offset + 5, offset + 2.5)), -1);
    }
}

// Built over an outside array with the node limit 1 (more nodes than the
// first chunk of the node pool holds), every point is found, and for
// repeats the first index answers.
TEST(FPointQuadTreeTest, BuildIndexesAnExternalArray)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-180, 180);
    std::vector<_FPOINT> pts(150000);
    for (auto& p : pts) p = _FPOINT(coord(rng), coord(rng) / 2);
    for (size_t i = 0; i < 1000; ++i) pts[pts.size() - 1 - i] = pts[i * 7];  // repeats
    FPOINTQuadTree tree;
    ASSERT_EQ(tree.Build(static_cast<int32_t>(pts.size()), pts.data(), 1), 1);
    // Items for count + 10; nodes for twice that over the limit 1, plus 10,
    // which this data outgrows: the pool adds chunks of half that size.
    EXPECT_EQ(tree.GetItemCapacity(), 150010);
    EXPECT_GT(tree.GetNodeCapacity(), 300030);
    EXPECT_EQ((tree.GetNodeCapacity() - 300030) % 150015, 0);
    std::map<std::pair<double, double>, int32_t> first;
    for (size_t i = 0; i < pts.size(); ++i)
        first.emplace(std::make_pair(pts[i].x, pts[i].y), static_cast<int32_t>(i));
    for (size_t i = 0; i < pts.size(); i += 13)
        ASSERT_EQ(tree.FindPoint(pts[i]), (first[{pts[i].x, pts[i].y}])) << i;
    // The array is full: a new point is refused, a stored one answers.
    EXPECT_EQ(tree.AddPoint(_FPOINT(0.123456, 0.5)), -1);
    EXPECT_EQ(tree.AddPoint(pts[42]), (first[{pts[42].x, pts[42].y}]));
    EXPECT_EQ(tree.GetPoints(0), pts.data());
    EXPECT_EQ(tree.GetPoints(1), pts.data());
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.FindPoint(pts[0]), -1);
}

int Depth(const QuadNode* n)
{
    if (!n->child[0]) return 0;
    int d = 0;
    for (const QuadNode* c : n->child) d = std::max(d, Depth(c));
    return d + 1;
}

TEST(FPointQuadTreeTest, NodeLimitSplitAndDegenerateCells)
{
    // The limit: 8 is taken, 50 and anything above 10 leave 50.
    struct {
        int32_t argument, limit;
    } limits[] = {{8, 8}, {50, 50}, {10, 10}, {11, 50}, {1, 1}};
    for (const auto& l : limits) {
        FPOINTQuadTree tree;
        ASSERT_EQ(tree.InitEmpty(FRect(0, 0, 100, 100), 1000, l.argument), 1);
        EXPECT_EQ(tree.GetItemLimit(), l.limit);
        EXPECT_EQ(tree.GetItemCapacity(), 100000);  // the least reservation
        EXPECT_EQ(tree.GetNodeCapacity(), 100000);
        for (int i = 0; i < l.limit; ++i) ASSERT_EQ(tree.AddPoint(_FPOINT(i * 1.5, 100 - i * 1.7)), i);
        EXPECT_EQ(tree.GetRoot()->child[0], nullptr) << l.argument;
        EXPECT_EQ(tree.GetRoot()->count, l.limit);
        tree.AddPoint(_FPOINT(99, 1));  // one more than the limit splits
        ASSERT_NE(tree.GetRoot()->child[0], nullptr) << l.argument;
        EXPECT_EQ(tree.GetRoot()->count, 0);
    }
    FPOINTQuadTree none;
    EXPECT_EQ(none.InitEmpty(FRect(0, 0, 1, 1), 10, 0), 0);
    EXPECT_EQ(none.InitEmpty(FRect(0, 0, 1, 1), 0, 5), 0);

    // All points equal: a cell of size zero never splits.
    std::vector<_FPOINT> same(5000, _FPOINT(135.5, 35.25));
    FPOINTQuadTree flat;
    ASSERT_EQ(flat.Build(static_cast<int32_t>(same.size()), same.data(), 8), 1);
    EXPECT_EQ(flat.GetRoot()->child[0], nullptr);
    EXPECT_EQ(flat.GetRoot()->count, 5000);
    EXPECT_EQ(flat.FindPoint(_FPOINT(135.5, 35.25)), 0);

    // Points on one vertical line: the cell has no width and never splits.
    std::vector<_FPOINT> line;
    for (int i = 0; i < 300; ++i) line.emplace_back(7, i);
    FPOINTQuadTree thin;
    ASSERT_EQ(thin.Build(300, line.data(), 50), 1);
    EXPECT_EQ(thin.GetRoot()->child[0], nullptr);
    for (int i = 0; i < 300; i += 37) EXPECT_EQ(thin.FindPoint(line[i]), i);

    // Pairs 1e-9 apart split their cells down to the floor and stay apart.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> far(0, 1e6);
    FPOINTQuadTree pairs;
    ASSERT_EQ(pairs.InitEmpty(FRect(0, 0, 1e6, 1e6), 2000, 1), 1);
    std::vector<_FPOINT> placed;
    for (int i = 0; i < 1000; ++i) {
        const _FPOINT p(far(rng), far(rng));
        placed.push_back(p);
        placed.emplace_back(p.x + 1e-9, p.y);
        ASSERT_EQ(pairs.AddPoint(placed[placed.size() - 2]), 2 * i);
        ASSERT_EQ(pairs.AddPoint(placed.back()), 2 * i + 1);
    }
    for (size_t i = 0; i < placed.size(); ++i) ASSERT_EQ(pairs.FindPoint(placed[i]), static_cast<int32_t>(i));

    // Points closer than the 0.001 cell floor stop the splitting there.
    std::vector<_FPOINT> dense;
    for (int i = 0; i < 2000; ++i) dense.emplace_back(i * 1e-6, (i % 7) * 1e-6);
    dense.emplace_back(1000, 1000);
    FPOINTQuadTree deep;
    ASSERT_EQ(deep.Build(static_cast<int32_t>(dense.size()), dense.data(), 50), 1);
    EXPECT_LE(Depth(deep.GetRoot()), 22);
    for (int i = 0; i < 2000; i += 111) EXPECT_EQ(deep.FindPoint(dense[i]), i);
}

TEST(FPointQuadTreeTest, DividingLinesTolerancesAndRootCell)
{
    FPOINTQuadTree tree;
    // Bounds 0..100 give the root cell -1..101, centre 50.
    ASSERT_EQ(tree.InitEmpty(FRect(0, 0, 100, 100), 100, 1), 1);
    EXPECT_EQ(tree.GetRoot()->cell, FRect(-1, -1, 101, 101));
    tree.AddPoint(_FPOINT(10, 10));
    tree.AddPoint(_FPOINT(90, 90));  // splits the root
    const QuadNode* root = tree.GetRoot();
    ASSERT_NE(root->child[0], nullptr);
    struct {
        _FPOINT p;
        int child;
    } cases[] = {
        {{50, 50}, 0},                  // the centre: the first child holding it
        {{60, 50}, 1},                  // on the horizontal line, east half
        {{50, 20}, 2},                  // on the vertical line, south half
        {{50 + 5e-11, 50 - 5e-11}, 0},  // within 1e-10 of child 0
        {{70, 20}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree.FindNodeAtPoint(c.p, nullptr), root->child[c.child]) << c.p.x << " " << c.p.y;

    // Within 1e-10 in x and in y: one index; farther apart: two.
    const int32_t a = tree.AddPoint(_FPOINT(20, 30));
    EXPECT_EQ(tree.AddPoint(_FPOINT(20 + 0.9e-10, 30 - 0.9e-10)), a);
    EXPECT_NE(tree.AddPoint(_FPOINT(20 + 3e-10, 30)), a);
    // Outside the root cell, and past its 1e-10 allowance.
    EXPECT_EQ(tree.AddPoint(_FPOINT(101.5, 50)), -1);
    EXPECT_EQ(tree.AddPoint(_FPOINT(50, -1 - 1e-9)), -1);
    EXPECT_GE(tree.AddPoint(_FPOINT(101, -1)), 0);
    // Non-finite points are never placed.
    EXPECT_EQ(tree.AddPoint(_FPOINT(NAN, 3)), -1);
    EXPECT_EQ(tree.AddPoint(_FPOINT(INFINITY, 3)), -1);
    // Full.
    FPOINTQuadTree small;
    ASSERT_EQ(small.InitEmpty(FRect(0, 0, 1, 1), 2, 50), 1);
    EXPECT_EQ(small.AddPoint(_FPOINT(0, 0)), 0);
    EXPECT_EQ(small.AddPoint(_FPOINT(1, 1)), 1);
    EXPECT_EQ(small.AddPoint(_FPOINT(0.5, 0.5)), -1);
    EXPECT_EQ(small.AddPoint(_FPOINT(1, 1)), 1);
    // A second root is refused.
    EXPECT_EQ(small.CreateRoot(0, 0, 1, 1, 10, 5), 0);
}

// Every node's box holds its cell and its children's boxes; only leaves
// hold items.
void CheckBoxes(const QuadNode* n)
{
    EXPECT_LE(n->box.x0, n->cell.x0);
    EXPECT_GE(n->box.x1, n->cell.x1);
    if (!n->child[0]) return;
    EXPECT_EQ(n->count, 0);
    for (const QuadNode* c : n->child) {
        EXPECT_EQ(c->parent, n);
        EXPECT_LE(n->box.x0, c->box.x0);
        EXPECT_LE(n->box.y0, c->box.y0);
        EXPECT_GE(n->box.x1, c->box.x1);
        EXPECT_GE(n->box.y1, c->box.y1);
        CheckBoxes(c);
    }
}

// --- segments -----------------------------------------------------------------

// A jittered lattice of cols x rows points cut into two triangles per cell.
struct Mesh {
    std::vector<_FPOINT> points;                    // 0-based
    std::vector<std::array<int32_t, 3>> triangles;  // 0-based point indices
};

Mesh MakeMesh(int cols, int rows, double step, unsigned seed, double x0 = 0, double y0 = 0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3 * step, 0.3 * step);
    Mesh m;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            m.points.emplace_back(x0 + i * step + jitter(rng), y0 + j * step + jitter(rng), i + j);
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            const int32_t a = j * cols + i, b = a + 1, c = a + cols, d = c + 1;
            m.triangles.push_back({a, b, d});
            m.triangles.push_back({a, d, c});
        }
    return m;
}

// The network's edges go in three per triangle, in both directions; each
// edge is stored once, and the segments at every vertex are exactly the
// edges that meet there (six at an inner vertex of this lattice).
TEST(LineQuadTreeTest, TinEdgesAgainstBruteForce)
{
    const Mesh m = MakeMesh(120, 90, 10, 5);
    std::vector<_FPOINT> pts = m.points;
    LINEQuadTree tree;
    const int32_t s = static_cast<int32_t>(3 * m.triangles.size());
    ASSERT_EQ(tree.Build(static_cast<int32_t>(pts.size()), pts.data(), s, nullptr, 50), 1);
    std::map<std::pair<int32_t, int32_t>, int32_t> edges;
    for (const auto& t : m.triangles)
        for (int k = 0; k < 3; ++k) {
            const int32_t u = t[k], v = t[(k + 1) % 3];
            const int32_t index = tree.AddSegment(pts[u], pts[v]);
            ASSERT_GE(index, 0);
            const auto [it, added] = edges.emplace(std::minmax(u, v), index);
            ASSERT_EQ(index, it->second);
            EXPECT_EQ(tree.AddSegment(pts[v], pts[u]), index);
        }
    EXPECT_EQ(tree.GetSegmentCount(), static_cast<int32_t>(edges.size()));
    CheckBoxes(tree.GetRoot());

    std::vector<std::set<int32_t>> incident(pts.size());
    for (const auto& [uv, index] : edges) {
        incident[uv.first].insert(index);
        incident[uv.second].insert(index);
    }
    int six = 0;
    for (size_t p = 0; p < pts.size(); ++p) {
        QuadNode list{};
        const int32_t n = tree.CollectSegmentsAt(nullptr, ItemKey{pts[p].x, pts[p].y, 0, 0}, list, 1e-10);
        std::set<int32_t> got;
        for (QuadItem* i = list.first; i; i = TreeBase::NextResult(i)) got.insert(i->index);
        ASSERT_EQ(n, static_cast<int32_t>(got.size())) << "a segment listed twice at " << p;
        ASSERT_EQ(got, incident[p]) << p;
        six += n == 6;
    }
    EXPECT_GT(six, 10000);

    _FPOINT a, b;
    ItemKey key;
    ASSERT_EQ(tree.GetSegment(0, &a, &b, &key), 1);
    EXPECT_DOUBLE_EQ(key.x, (a.x + b.x) / 2);
    EXPECT_DOUBLE_EQ(key.extent, std::hypot(b.x - a.x, b.y - a.y) / 2);
    EXPECT_EQ(tree.GetSegment(-1, &a, nullptr, nullptr), 0);
    EXPECT_EQ(tree.GetSegment(tree.GetSegmentCount(), &a, nullptr, nullptr), 0);
    EXPECT_EQ(tree.GetSegmentAt(tree.GetSegmentCount()), nullptr);
}

// Random segments, queried with tolerances and radii of several sizes: the
// hit sets equal a scan over all segments.
TEST(LineQuadTreeTest, CollectAgainstBruteForce)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::uniform_int_distribution<int> pick(0, 1999);
    std::vector<_FPOINT> pts(2000);
    for (auto& p : pts) p = _FPOINT(coord(rng), coord(rng));
    LINEQuadTree tree;
    ASSERT_EQ(tree.Build(2000, pts.data(), 6000, nullptr, 8), 1);
    for (int i = 0; i < 6000; ++i) {
        const int u = pick(rng), v = pick(rng);
        if (u != v) {
            ASSERT_GE(tree.AddSegment(pts[u], pts[v]), 0);
        }
    }
    CheckBoxes(tree.GetRoot());
    struct {
        double radius, tolerance;
    } queries[] = {{0, 1e-10}, {0, 3}, {5, 5}, {40, 40}, {2, 0.5}};
    for (const auto& q : queries) {
        for (int k = 0; k < 300; ++k) {
            const _FPOINT at = k % 2 ? pts[pick(rng)] : _FPOINT(coord(rng), coord(rng));
            QuadNode list{};
            tree.CollectSegmentsAt(nullptr, ItemKey{at.x, at.y, 0, q.radius}, list, q.tolerance);
            std::multiset<int32_t> got;
            for (QuadItem* i = list.first; i; i = TreeBase::NextResult(i)) got.insert(i->index);
            std::multiset<int32_t> want;
            for (int32_t s = 0; s < tree.GetSegmentCount(); ++s) {
                _FPOINT a, b;
                tree.GetSegment(s, &a, &b, nullptr);
                auto near = [&](const _FPOINT& e) {
                    return std::fabs(e.x - at.x) <= q.tolerance && std::fabs(e.y - at.y) <= q.tolerance;
                };
                if (near(a) || near(b)) want.insert(s);
            }
            ASSERT_EQ(got, want) << q.radius << " " << q.tolerance << " at " << at.x << "," << at.y;
        }
    }
}

TEST(LineQuadTreeTest, RefusalsAndGivenSegments)
{
    std::vector<_FPOINT> pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    LINEQuadTree tree;
    EXPECT_EQ(tree.Build(0, pts.data(), 4, nullptr, 50), 0);
    EXPECT_EQ(tree.Build(4, nullptr, 4, nullptr, 50), 0);
    EXPECT_EQ(tree.Build(4, pts.data(), 0, nullptr, 50), 0);
    EXPECT_EQ(tree.GetSegment(0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tree.Build(4, pts.data(), 1, nullptr, 50), 1);  // room for 10
    EXPECT_EQ(tree.AddSegment(pts[0], _FPOINT(5, 5)), -1);    // not a point of the tree
    EXPECT_EQ(tree.FindSegment(pts[0], pts[1]), -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tree.AddSegment(pts[i], pts[(i + 1) % 4]), i);
    EXPECT_EQ(tree.AddSegment(pts[0], pts[2]), 4);
    EXPECT_EQ(tree.AddSegment(pts[3], pts[1]), 5);
    EXPECT_EQ(tree.FindSegment(pts[2], pts[0]), 4);
    // Endpoint matching within 1e-10 at each end.
    EXPECT_EQ(tree.FindSegment(_FPOINT(5e-11, 0), _FPOINT(10, -5e-11)), 0);
    // Degenerate: a segment from a point to itself is one more segment.
    EXPECT_EQ(tree.AddSegment(pts[1], pts[1]), 6);
    EXPECT_EQ(tree.AddSegment(pts[1], pts[1]), 6);
    EXPECT_EQ(tree.AddSegment(pts[2], pts[2]), 7);
    EXPECT_EQ(tree.AddSegment(pts[3], pts[3]), 8);
    EXPECT_EQ(tree.AddSegment(pts[0], pts[0]), 9);  // count 10 of capacity 11
    EXPECT_EQ(tree.AddSegment(_FPOINT(10, 0), _FPOINT(10, 0)), 6);
    QuadNode list{};
    EXPECT_EQ(tree.FindAtPoint(pts[1], list, 1e-10), 4);  // 0, 1, 5 and 6

    // Given segments are indexed as they stand (keys computed).
    std::vector<LineSegmentRec> given = {{0, 2, {}}, {1, 3, {}}, {0, 1, {}}};
    LINEQuadTree fixed;
    ASSERT_EQ(fixed.Build(4, pts.data(), 3, given.data(), 50), 1);
    EXPECT_EQ(fixed.GetSegmentCount(), 3);
    EXPECT_EQ(given[0].key.x, 5);
    EXPECT_EQ(fixed.FindSegment(pts[2], pts[0]), 0);
    EXPECT_EQ(fixed.FindSegment(pts[1], pts[0]), 2);
    _FPOINT a, b;
    ASSERT_EQ(fixed.GetSegment(1, &a, &b, nullptr), 1);
    EXPECT_EQ(b.y, 10);
    EXPECT_EQ(fixed.AddSegment(pts[0], pts[3]), -1);  // full
    QuadNode at0{};
    EXPECT_EQ(fixed.FindAtPoint(pts[0], at0, 1e-10), 2);
}

// --- triangles ------------------------------------------------------------------

// The network's 128-byte triangle record, as the tree reads it.
struct TinTriangleRecord {
    int32_t id;
    int32_t reserved;
    int32_t v[3];
    int32_t n[3];
    double centroid[3];
    double normal[3];
    double minX, minY, maxX, maxY, minZ, maxZ;
};
static_assert(sizeof(TinTriangleRecord) == 128);

struct Network {
    std::vector<_FPOINT> points;             // element 0 unused
    std::vector<TinTriangleRecord> records;  // element 0 unused
    QuadTriangleTable Table() const
    {
        return {records.data(), static_cast<int32_t>(sizeof(TinTriangleRecord)),
                static_cast<int32_t>(offsetof(TinTriangleRecord, v)),
                static_cast<int32_t>(offsetof(TinTriangleRecord, minX)),
                static_cast<int32_t>(offsetof(TinTriangleRecord, id))};
    }
    int32_t PointCount() const { return static_cast<int32_t>(points.size()) - 1; }
    int32_t TriangleCount() const { return static_cast<int32_t>(records.size()) - 1; }
};

Network MakeNetwork(const Mesh& m)
{
    Network net;
    net.points.emplace_back();
    net.points.insert(net.points.end(), m.points.begin(), m.points.end());
    net.records.emplace_back();
    for (const auto& t : m.triangles) {
        TinTriangleRecord r{};
        r.id = static_cast<int32_t>(net.records.size());
        for (int k = 0; k < 3; ++k) r.v[k] = t[k] + 1;
        const _FPOINT& a = m.points[t[0]];
        const _FPOINT& b = m.points[t[1]];
        const _FPOINT& c = m.points[t[2]];
        r.minX = std::min({a.x, b.x, c.x});
        r.minY = std::min({a.y, b.y, c.y});
        r.maxX = std::max({a.x, b.x, c.x});
        r.maxY = std::max({a.y, b.y, c.y});
        net.records.push_back(r);
    }
    return net;
}

bool Holds(const Network& net, int32_t t, const _FPOINT& p)
{
    const TinTriangleRecord& r = net.records[t];
    if (r.id <= 0) return false;
    if (p.x < r.minX - 1e-10 || p.x > r.maxX + 1e-10 || p.y < r.minY - 1e-10 || p.y > r.maxY + 1e-10)
        return false;
    return TinPointInTriangle(p, net.points[r.v[0]], net.points[r.v[1]], net.points[r.v[2]], -1) == 1;
}

// Random positions, vertices and edge midpoints: the tree answers a
// triangle holding the point whenever a scan finds one, and -1 (or -2
// outside the root's box) when none does. Dead triangles are not indexed.
TEST(TriangleQuadTreeTest, FindTriangleAgainstBruteForce)
{
    for (double offset : {0.0, -5e7}) {
        SCOPED_TRACE(offset);
        Network net = MakeNetwork(MakeMesh(130, 110, 3, 9, offset, offset));
        for (size_t t = 5; t < net.records.size(); t += 97) net.records[t].id = 0;
        TRIANGLEQuadTree tree;
        ASSERT_EQ(tree.Build(net.PointCount(), net.points.data(), net.TriangleCount(), net.Table(), 8), 1);
        CheckBoxes(tree.GetRoot());
        std::mt19937 rng(21);
        std::uniform_real_distribution<double> coord(offset - 20, offset + 420);
        std::uniform_int_distribution<int32_t> pickTri(1, net.TriangleCount());
        for (int k = 0; k < 3000; ++k) {
            _FPOINT p;
            if (k % 3 == 0) {
                p = _FPOINT(coord(rng), coord(rng));
            } else {
                const TinTriangleRecord& r = net.records[pickTri(rng)];
                const _FPOINT& a = net.points[r.v[0]];
                const _FPOINT& b = net.points[r.v[1]];
                p = k % 3 == 1 ? a : _FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2);
            }
            std::set<int32_t> holding;
            for (int32_t t = 1; t <= net.TriangleCount(); ++t)
                if (Holds(net, t, p)) holding.insert(t);
            const int32_t found = tree.FindTriangle(p, nullptr);
            if (holding.empty())
                ASSERT_TRUE(found == -1 || found == -2) << found;  // -2: outside the root's box
            else
                ASSERT_TRUE(holding.count(found)) << "found " << found << " at " << p.x << "," << p.y;
        }
    }
}

TEST(TriangleQuadTreeTest, RefusalsAndStartNodes)
{
    Network net = MakeNetwork(MakeMesh(4, 4, 10, 1));
    TRIANGLEQuadTree empty;
    EXPECT_EQ(empty.FindTriangle(_FPOINT(5, 5), nullptr), -2);
    EXPECT_EQ(empty.Build(0, net.points.data(), net.TriangleCount(), net.Table(), 8), 0);
    EXPECT_EQ(empty.Build(net.PointCount(), net.points.data(), 0, net.Table(), 8), 0);

    net.records[3].v[1] = 99;  // a vertex outside the points: left out
    TRIANGLEQuadTree tree;
    ASSERT_EQ(tree.Build(net.PointCount(), net.points.data(), net.TriangleCount(), net.Table(), 1), 1);
    EXPECT_EQ(tree.GetTriangle(3, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tree.GetTriangle(0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tree.GetTriangle(net.TriangleCount() + 1, nullptr, nullptr, nullptr, nullptr), 0);
    _FPOINT a, b, c;
    ItemKey key;
    ASSERT_EQ(tree.GetTriangle(1, &a, &b, &c, &key), 1);
    const double x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
    EXPECT_DOUBLE_EQ(key.x, (x0 + std::max({a.x, b.x, c.x})) / 2);
    EXPECT_DOUBLE_EQ(key.extent, std::hypot(key.x - x0, key.y - y0));

    const _FPOINT inside((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
    EXPECT_EQ(tree.FindTriangle(inside, nullptr), 1);
    EXPECT_EQ(tree.FindTriangle(inside, tree.GetRoot()), 1);
    EXPECT_EQ(tree.FindTriangle(_FPOINT(1e6, 1e6), tree.GetRoot()), -3);
    EXPECT_EQ(tree.FindTriangle(_FPOINT(1e6, 1e6), nullptr), -2);
    // A leaf far from the point.
    const QuadNode* root = tree.GetRoot();
    ASSERT_NE(root->child[0], nullptr);
    EXPECT_EQ(tree.FindTriangle(_FPOINT(29, 29), root->child[2]), -3);
}

TEST(TinPointInTriangleTest, Cases)
{
    const _FPOINT a(0, 0), b(10, 0), c(0, 10);
    struct {
        _FPOINT p;
        double tol;
        int want;
    } cases[] = {
        {{2, 2}, -1, 1},      {{0, 0}, -1, 1},  // a corner
        {{5, 5}, -1, 1},                        // on the slanted edge
        {{5, 0}, -1, 1},                        // on the horizontal edge
        {{0, 7}, -1, 1},                        // on the vertical edge
        {{0, 10.5}, -1, 0},                     // beyond a vertical edge's end
        {{-1e-11, 4}, -1, 1},                   // within the tolerance of an axis edge
        {{-1e-9, 4}, -1, 0},  {{-1e-9, 4}, 1e-8, 1}, {{5.0001, 5}, -1, 0},
        {{11, -1}, -1, 0},    {{-3, 2}, -1, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(TinPointInTriangle(k.p, a, b, c, k.tol), k.want) << k.p.x << "," << k.p.y;
    // Order of the corners does not matter.
    EXPECT_EQ(TinPointInTriangle(_FPOINT(2, 2), a, c, b, -1), 1);
    // A tiny triangle is scaled up before the cross products.
    const _FPOINT ta(1e-6, 1e-6), tb(3e-6, 1e-6), tc(1e-6, 4e-6);
    EXPECT_EQ(TinPointInTriangle(_FPOINT(1.5e-6, 1.5e-6), ta, tb, tc, 1e-12), 1);
    EXPECT_EQ(TinPointInTriangle(_FPOINT(3e-6, 3e-6), ta, tb, tc, 1e-12), 0);
    // A degenerate triangle holds only points of its segment.
    EXPECT_EQ(TinPointInTriangle(_FPOINT(1, 1), _FPOINT(0, 0), _FPOINT(2, 2), _FPOINT(4, 4), -1), 1);
    EXPECT_EQ(TinPointInTriangle(_FPOINT(1, 1.5), _FPOINT(0, 0), _FPOINT(2, 2), _FPOINT(4, 4), -1), 0);
}

}  // namespace
