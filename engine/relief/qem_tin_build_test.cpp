// Building a network from a layer: the triangles of points in general
// position against scipy.spatial.Delaunay (testdata/make_fixtures.py), the
// cocircular square, the failures and the cancel (which answer 0 with the
// network emptied), the triangle layer's arcs and polygons, and the two
// contour stages on small fixtures whose results are known by hand. The
// core against the growth by sweeps it stands for, table for table, and its
// two predicates against integer arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "engine/layer/qem_layer.h"
#include "engine/relief/qem_tin.h"
#include "engine/relief/qem_tin_delaunay.h"
#include "engine/relief/testing/tin_fixtures.h"
#include "util/core/zu_progress.h"

namespace {

using Triple = std::array<std::pair<double, double>, 3>;

// A layer of point elements, or of arcs (each a list of points).
std::unique_ptr<QemLayer> PointLayer(const std::vector<_FPOINT>& points)
{
    // Element numbers start at 1, so point i of the list lands in slot i + 1 and the reserve asks
    // for one slot more than there are points. The tests rely on this order when they pair a
    // network's points with their input.
    auto layer = std::make_unique<QemLayer>();
    MakePlaneFrame(*layer);
    layer->ReservePnts(static_cast<int32_t>(points.size()) + 1);
    for (size_t i = 0; i < points.size(); ++i) {
        LayerPnt* p = layer->GetPnt(static_cast<int32_t>(i) + 1, 1);
        p->Status = 1;
        p->P = points[i];
    }
    layer->SetUsedCount(kElmPnt, static_cast<int32_t>(points.size()));
    return layer;
}

// n points strewn over 1000 x `height` by two primes, no two alike.
std::vector<_FPOINT> StrewnPoints(int n, int height)
{
    // The products are taken in int, so n has to stay below about 20,500, where i * 104729 would
    // pass 2^31. With height 613, point 1 is (7919 % 1000 + 0.001, 104729 % 613) = (919.001, 519).
    // The residues of x repeat after 1000 points; the added i * 0.001 has grown by 1 by then and
    // keeps the two points apart.
    std::vector<_FPOINT> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({double((i * 7919) % 1000) + i * 0.001, double((i * 104729) % height), 0});
    return pts;
}

std::unique_ptr<QemLayer> ArcLayer(const std::vector<std::vector<_FPOINT>>& arcs)
{
    auto layer = std::make_unique<QemLayer>();
    MakePlaneFrame(*layer);
    layer->ReserveArcs(static_cast<int32_t>(arcs.size()) + 1);
    for (size_t i = 0; i < arcs.size(); ++i) {
        LayerArc* arc = layer->GetArc(static_cast<int32_t>(i) + 1, 1);
        arc->Status = 1;
        layer->SetArcPoints(*arc, arcs[i].data(), static_cast<int32_t>(arcs[i].size()));
        // The used count grows with each arc, before UpdateArcExtent runs, so the arc is already
        // counted when its extent is worked out.
        layer->SetUsedCount(kElmArc, static_cast<int32_t>(i) + 1);
        layer->UpdateArcExtent(arc);
    }
    return layer;
}

// The live triangles by their corners' positions, each sorted.
std::set<Triple> Corners(const QemTin& tin)
{
    // Sorting the corners and keeping a set drops triangle numbers, starting corner and winding,
    // so two networks compare equal when they cover the same triples of positions. Positions are
    // compared as exact doubles, which holds only while a build passes coordinates through
    // unchanged.
    std::set<Triple> out;
    for (int32_t i = 1; i <= tin.TriangleCount; ++i) {
        const TinTriangle& t = tin.Triangles[static_cast<size_t>(i)];
        // An Id of 0 or less marks a dead entry, whose corners must not be read as a triangle.
        if (t.Id <= 0) continue;
        Triple c;
        for (int k = 0; k < 3; ++k) c[k] = {tin.Points[t.V[k]].x, tin.Points[t.V[k]].y};
        std::sort(c.begin(), c.end());
        out.insert(c);
    }
    return out;
}

// No two triangles' edges cross.
bool NoCrossingEdges(const QemTin& tin)
{
    // Each triangle adds its three sides, so an inner edge is listed twice, once from either side.
    // The minmax test below treats both directions as one edge and skips the pair. Unlike Corners,
    // this reads every entry, so the table must hold no dead triangles. The work grows with the
    // square of the edge count, which suits fixtures of some hundred points.
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (int32_t i = 1; i <= tin.TriangleCount; ++i) {
        const TinTriangle& t = tin.Triangles[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) edges.push_back({t.V[k], t.V[(k + 1) % 3]});
    }
    for (const auto& e : edges)
        for (const auto& f : edges)
            if (std::minmax(e.first, e.second) != std::minmax(f.first, f.second) &&
                tin.SegmentRelation(tin.Points[e.first], tin.Points[e.second], tin.Points[f.first],
                                    tin.Points[f.second], nullptr) == -1)
                return false;
    return true;
}

// The build's steps with the growing core in place of the direct one.
int BuildBySweeps(QemTin& tin, QemLayer* layer)
{
    // The order matters: points are loaded before the grid that sorts them into cells, and the
    // triangles are reserved from the point count. A step that fails ends the function with 0 and
    // leaves the network as it stands. The layer is held by plain pointer.
    tin.ReleaseArrays(7);
    tin.SourceLayer = layer;
    tin.SourceMode = 1;
    // The network takes the layer's record, so it works in the same frame as the layer, plane or
    // degrees.
    tin.SetRecord(layer->Rec());
    // A triangulation of n points has at most 2n - 5 triangles, so 3n leaves room. The count is
    // widened to 64 bits before the multiplication, which keeps 3n from overflowing.
    if (!tin.LoadSourcePoints() || !tin.BuildGrid() || !tin.ReserveTriangles(3 * int64_t{tin.PointCount}))
        return 0;
    if (!tin.TriangulateBySweeps() || !tin.RelinkNeighbours() || !tin.CompactTriangles()) return 0;
    if (!tin.OrientTriangles() || tin.TriangleCount == 0) return 0;
    tin.ReleaseArrays(4);
    return 1;
}

// Tables are compared entry by entry, so numbering, the corner each triangle starts from and the
// order of neighbours must all agree, a much stricter test than Corners. Doubles are compared
// exactly. The two ASSERTs on the counts keep the loops inside both tables; being in a helper,
// they leave only this function and the calling test goes on.
void ExpectSameTables(const QemTin& a, const QemTin& b, const char* what)
{
    ASSERT_EQ(a.PointCount, b.PointCount) << what;
    for (int32_t i = 1; i <= a.PointCount; ++i) {
        EXPECT_EQ(a.Points[i].x, b.Points[i].x) << what << " point " << i;
        EXPECT_EQ(a.Points[i].y, b.Points[i].y) << what << " point " << i;
    }
    ASSERT_EQ(a.TriangleCount, b.TriangleCount) << what;
    for (int32_t i = 1; i <= a.TriangleCount; ++i) {
        const TinTriangle& s = a.Triangles[i];
        const TinTriangle& t = b.Triangles[i];
        EXPECT_EQ(s.Id, t.Id) << what << " triangle " << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.V[k], t.V[k]) << what << " triangle " << i;
            EXPECT_EQ(s.N[k], t.N[k]) << what << " triangle " << i;
        }
        EXPECT_EQ(s.Centroid.x, t.Centroid.x) << what << " triangle " << i;
        EXPECT_EQ(s.Normal.z, t.Normal.z) << what << " triangle " << i;
    }
    EXPECT_EQ(a.NextTriangleId, b.NextTriangleId) << what;
}

// Contour rings, each vertex's angle nudged so that no four are cocircular.
std::vector<_FPOINT> Rings(int count, double wobble)
{
    // The fixed seed gives the same nudges on each run. Neighbouring vertices are 2 pi / 60, about
    // 0.105, apart, so a nudge of at most 0.01 never changes their order round the ring.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> nudge(-0.01, 0.01);
    std::vector<_FPOINT> out;
    for (int r = 0; r < count; ++r)
        for (int k = 0; k < 60; ++k) {
            // Each ring is turned by 0.37 against the one inside it, about three and a half vertex
            // steps, so its vertices face the gaps of its neighbour rather than lining up with
            // them.
            const double a = 2 * M_PI * k / 60 + r * 0.37 + nudge(rng);
            // Radii start at 40 and grow by 25, heights fall by 5 outwards: with 12 rings, from 60
            // on the inner one to 5 on the outer. The wobble makes five bulges per ring, shifted
            // in phase from ring to ring.
            const double radius = (40.0 + 25.0 * r) * (1 + wobble * std::sin(5 * a + r));
            out.push_back({radius * std::cos(a), radius * std::sin(a), 5.0 * (count - r)});
        }
    return out;
}

// A progress that says "stop" from question number `after` onwards and counts the questions. With
// `after` out of reach it serves as a plain counter; with the default of 1 it stops at the first
// question.
class Cancelling : public ZuProgress {
public:
    int SetPos(int, int) override { return ++asked >= after ? 1 : 0; }
    int asked = 0;
    int after = 1;
};

}  // namespace

// The fixture is read line by line: "s" opens a set, "p" adds a point to it, "t" names a triangle
// by three point numbers counted from 1. An "s" must come before the first "p" or "t", as both
// write to the last set, and a "t" must follow the points it names.
TEST(TinBuildTest, TrianglesOfPointsInGeneralPositionAreScipysDelaunay)
{
    std::ifstream in(KIV_TESTDATA "/delaunay_scipy.txt");
    ASSERT_TRUE(in);
    std::vector<std::vector<_FPOINT>> sets;
    std::vector<std::set<Triple>> expected;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "s") {
            sets.emplace_back();
            expected.emplace_back();
        } else if (kind == "p") {
            _FPOINT p;
            s >> p.x >> p.y >> p.z;
            sets.back().push_back(p);
        } else if (kind == "t") {
            int a, b, c;
            s >> a >> b >> c;
            const auto& pts = sets.back();
            // The numbers are turned into positions at once, so the comparison does not depend on
            // how the build numbers its points.
            Triple t = {
                {{pts[a - 1].x, pts[a - 1].y}, {pts[b - 1].x, pts[b - 1].y}, {pts[c - 1].x, pts[c - 1].y}}};
            std::sort(t.begin(), t.end());
            expected.back().insert(t);
        }
    }
    // Guards against a cut or empty fixture, with which the loop below would pass without testing
    // anything.
    ASSERT_EQ(sets.size(), 2u);
    for (size_t i = 0; i < sets.size(); ++i) {
        // Source modes 1 and 2 must both give the same network from a layer of points.
        for (int mode : {1, 2}) {
            auto layer = PointLayer(sets[i]);
            QemTin tin;
            ASSERT_EQ(tin.BuildFromLayer(layer.get(), mode, 0, 0, nullptr), 1) << sets[i].size();
            EXPECT_EQ(tin.PointCount, static_cast<int32_t>(sets[i].size()));
            EXPECT_EQ(Corners(tin), expected[i]) << sets[i].size() << " points, mode " << mode;
            // Re-entered through the triangle layer: ids are positions and
            // neighbours are positions or -1.
            for (int32_t t = 1; t <= tin.TriangleCount; ++t) {
                EXPECT_EQ(tin.Triangles[t].Id, t);
                for (int32_t n : tin.Triangles[t].N)
                    EXPECT_TRUE(n == -1 || (n >= 1 && n <= tin.TriangleCount));
            }
            EXPECT_TRUE(tin.Edges.empty());
        }
    }
}

// All four corners lie on one circle, so either diagonal is a valid answer and the test does not
// ask which was taken. Four points with all four on the hull give 2 * 4 - 2 - 4 = 2 triangles;
// taking both diagonals would show up as a crossing.
TEST(TinBuildTest, TheCocircularSquareGivesTwoTrianglesWithoutCrossing)
{
    auto layer = PointLayer({{0, 0, 1}, {100, 0, 2}, {100, 100, 3}, {0, 100, 4}});
    QemTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 3, 0, nullptr), 1);
    EXPECT_EQ(tin.TriangleCount, 2);
    EXPECT_TRUE(NoCrossingEdges(tin));
}

TEST(TinBuildTest, FailuresAnswerZeroWithTheNetworkEmptied)
{
    // The points of the last case would make a good triangle, so the 0 there can come only from
    // the mode. The degenerate cases have too few positions, or none off a common line.
    struct Case {
        const char* what;
        std::vector<_FPOINT> points;
        std::vector<std::vector<_FPOINT>> arcs;
        int mode;
    } cases[] = {
        {"two points", {{0, 0, 0}, {10, 0, 0}}, {}, 1},
        {"three collinear points", {{0, 0, 0}, {10, 10, 0}, {20, 20, 0}}, {}, 1},
        {"one position three times", {{5, 5, 3}, {5, 5, 1}, {5, 5, 2}}, {}, 1},
        {"arcs of one vertex", {}, {{{0, 0, 0}}, {{10, 0, 0}}, {{0, 10, 0}}}, 0},
        {"unknown mode", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {}, 7},
    };
    for (const Case& c : cases) {
        auto layer = c.arcs.empty() ? PointLayer(c.points) : ArcLayer(c.arcs);
        QemTin tin;
        // The network starts with a point in it, so a count of 0 afterwards shows that the failed
        // build cleared it and not merely that it added nothing.
        tin.AddPoint(1, 1, 1);
        EXPECT_EQ(tin.BuildFromLayer(layer.get(), c.mode, 0, 0, nullptr), 0) << c.what;
        EXPECT_EQ(tin.PointCount, 0) << c.what;
        EXPECT_EQ(tin.TriangleCount, 0) << c.what;
    }
    QemTin tin;
    EXPECT_EQ(tin.BuildFromLayer(nullptr, 0, 0, 0, nullptr), 0);
}

TEST(TinBuildTest, OfPointsOnOnePositionTheLowestStays)
{
    // Points 1, 2 and 5 share (5, 5) with heights 3, 1 and 2. The lowest stands between the
    // others, so keeping simply the first or the last one met would fail.
    auto layer = PointLayer({{5, 5, 3}, {5, 5, 1}, {100, 0, 0}, {0, 100, 0}, {5, 5, 2}});
    QemTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0, nullptr), 1);
    ASSERT_EQ(tin.PointCount, 3);
    const int32_t at = tin.FindPoint({5, 5, 1});
    ASSERT_GT(at, 0);
    EXPECT_EQ(tin.Points[at].z, 1);
    EXPECT_EQ(tin.TriangleCount, 1);
}

// The point count decides between a single cell and a real grid, with the change between 100 and
// 101. The build's first two steps are called on their own here, since the grid is what is tested.
TEST(TinBuildTest, GridOfOneCellUpToAHundredPoints)
{
    for (int n : {100, 101}) {
        std::vector<_FPOINT> pts;
        // Ten points to a row, rows 41 apart, each row shifted by 0.3. Point 101 opens an eleventh
        // row at y = 410, while x ends near 336, which makes y the longer side.
        for (int i = 0; i < n; ++i)
            pts.push_back({double(i % 10) * 37 + (i / 10) * 0.3, double(i / 10) * 41, 0});
        auto layer = PointLayer(pts);
        QemTin tin;
        tin.SourceLayer = layer.get();
        tin.SourceMode = 1;
        ASSERT_TRUE(tin.LoadSourcePoints());
        ASSERT_TRUE(tin.BuildGrid());
        // 101 points: 11 + 2 = 13 cells on the longer side (y here).
        EXPECT_EQ(tin.GetCell(0, 0) != nullptr, true);
        // The equality with n == 100 tests both sizes in one line: row 1 must be missing for 100
        // points and present for 101. A cell outside the grid answers a null pointer.
        EXPECT_EQ(tin.GetCell(0, 1) == nullptr, n == 100) << n;
        EXPECT_EQ(tin.GetCell(0, 12) != nullptr, n == 101) << n;
        EXPECT_EQ(tin.GetCell(0, 13), nullptr);
    }
}

TEST(TinBuildTest, EveryPointListedInItsCellAndTheStripRangeHoldsEveryPointOfTheStrip)
{
    auto layer = PointLayer(StrewnPoints(300, 613));
    QemTin tin;
    tin.SourceLayer = layer.get();
    tin.SourceMode = 1;
    ASSERT_TRUE(tin.LoadSourcePoints());
    ASSERT_TRUE(tin.BuildGrid());
    for (int32_t i = 1; i <= tin.PointCount; ++i) {
        int c = -1, r = -1;
        ASSERT_TRUE(tin.CellOfPoint(i, c, r)) << i;
        const std::vector<int32_t>* cell = tin.GetCell(c, r);
        ASSERT_NE(cell, nullptr);
        // The binary search also requires each cell's list to be in ascending order of point
        // number; a list holding the point out of order could fail here.
        EXPECT_TRUE(std::binary_search(cell->begin(), cell->end(), i)) << i;
    }
    // Segments in every direction: the cells of the range hold all points a
    // scan of the whole network finds inside the strip.
    for (auto [a, b] : {std::pair{1, 2}, {5, 40}, {40, 5}, {100, 7}, {250, 251}, {13, 290}}) {
        // The strip is state kept in the network: StripCellRange and InSearchStrip take no segment
        // and work on the strip set last. It has to be set anew for each pair before either is
        // called.
        tin.SetSearchStrip(a, b);
        int i0, j0, i1, j1;
        tin.StripCellRange(i0, j0, i1, j1);
        EXPECT_LE(i0, i1);
        EXPECT_LE(j0, j1);
        std::vector<int32_t> scan;
        // The plain scan is the reference. It leaves out the segment's own ends, as the candidates
        // must, and runs upwards, so only the found list needs sorting before the two are
        // compared.
        for (int32_t k = 1; k <= tin.PointCount; ++k)
            if (k != a && k != b && tin.InSearchStrip(tin.Points[k])) scan.push_back(k);
        std::vector<QemTin::Candidate> found;
        tin.StripCandidates(a, b, found, 0);
        std::vector<int32_t> got;
        for (const QemTin::Candidate& x : found) got.push_back(x.point);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, scan) << a << "-" << b;
    }
}

TEST(TinBuildTest, ACancelStopsTheBuildAndEmptiesIt)
{
    auto layer = PointLayer(StrewnPoints(400, 997));
    {
        // Rows of points leave every seed strip crowded: the build still
        // grows the whole network from one nearest pair.
        QemTin plain;
        ASSERT_EQ(plain.BuildFromLayer(layer.get(), 1, 0, 0, nullptr), 1);
        // n points with h of them on the hull give 2n - 2 - h triangles, here 798 - h. More than
        // 600 therefore means that the network covers the points and did not stop at a fragment.
        EXPECT_GT(plain.TriangleCount, 600);
        EXPECT_TRUE(NoCrossingEdges(plain));
    }
    Cancelling never;
    // This run never cancels; it counts how many questions a whole build asks, which gives the
    // number of the last one for the loop below.
    never.after = 1 << 30;
    QemTin whole;
    EXPECT_EQ(whole.BuildFromLayer(layer.get(), 1, 0, 0, &never), 1);
    EXPECT_GT(whole.TriangleCount, 600);
    // With fewer than two questions the first and the last would be the same, and the loop would
    // test one moment twice.
    ASSERT_GE(never.asked, 2);
    // The first question comes in the seed pass, the last in the sweeps or
    // the rebuild: a "yes" to either stops the build.
    for (int after : {1, never.asked}) {
        Cancelling progress;
        progress.after = after;
        QemTin tin;
        EXPECT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0, &progress), 0) << after;
        // Equality shows two things: the build reached that question again, so it asks the same
        // number each run, and it asked nothing more once told to stop.
        EXPECT_EQ(progress.asked, after);
        EXPECT_EQ(tin.TriangleCount, 0);
        EXPECT_EQ(tin.PointCount, 0);
    }
}

TEST(TinBuildTest, TriangleLayerOfTwoTrianglesSharingAnEdge)
{
    QemTin tin;
    MakePlaneFrame(tin);
    tin.SetTitle(QStringLiteral("QEMTIN-2"));
    // Points 1 to 4 are a square cut along 1-3, and point 5 belongs to no triangle. The two
    // triangles name each other as neighbours, with -1 where there is none.
    FillPoints(tin, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {50, 50, 5}});
    AppendTriangle(tin, 1, {1, 2, 3}, {-1, 2, -1});
    AppendTriangle(tin, 2, {1, 3, 4}, {1, -1, -1});
    // Both writers of the triangle layer go through the same checks; way 0 is the one by edges,
    // whose extra promises on side polygons and node numbers are tested only for it.
    for (int way = 0; way < 2; ++way) {
        std::unique_ptr<QemLayer> layer =
            way == 0 ? tin.ToTriangleLayerByEdges(nullptr) : tin.ToTriangleLayer(nullptr);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetTitle(), QStringLiteral("TinLayer[QEMTIN-2]"));
        // Two triangles have six sides, and the shared one is stored once: 6 - 1 = 5 arcs.
        EXPECT_EQ(layer->CountLiveArcs(), 5) << way;
        EXPECT_EQ(layer->CountLivePols(), 2) << way;
        // The shared edge 1-3 runs forwards in one polygon, backwards in the other.
        int shared = 0;
        for (int32_t a = 1; a <= layer->GetUsedCount(kElmArc); ++a) {
            const LayerArc* arc = layer->GetArc(a);
            const auto at = [](const _FPOINT& p, double x, double y) { return p.x == x && p.y == y; };
            // The shared arc is found by the positions of its ends, in either direction, because
            // neither its number nor its direction is fixed.
            const bool isShared = (at(arc->AP[0], 0, 0) && at(arc->AP[1], 10, 10)) ||
                                  (at(arc->AP[1], 0, 0) && at(arc->AP[0], 10, 10));
            if (!isShared) continue;
            ++shared;
            int forwards = 0, backwards = 0;
            for (int32_t p = 1; p <= 2; ++p)
                for (int k = 0; k < 3; ++k) {
                    // A polygon lists its arcs by signed number: a for an arc run from start to
                    // end, -a for one run backwards. Two polygons wound the same way must use a
                    // common arc once with each sign.
                    forwards += layer->GetPol(p)->PBA[k] == a;
                    backwards += layer->GetPol(p)->PBA[k] == -a;
                }
            EXPECT_EQ(forwards, 1);
            EXPECT_EQ(backwards, 1);
            if (way == 0) {
                // An arc inside the network has a polygon on both sides, and not the same one
                // twice.
                EXPECT_NE(arc->RA, 0);
                EXPECT_NE(arc->LA, 0);
                EXPECT_NE(arc->RA, arc->LA);
            }
        }
        EXPECT_EQ(shared, 1) << way;
        if (way == 0) {
            // A point of no triangle keeps a dead node: numbers stay the points'.
            EXPECT_EQ(layer->GetNode(5), nullptr);
            ASSERT_NE(layer->GetNode(4), nullptr);
            EXPECT_EQ(layer->GetNode(4)->P.y, 10);
        }
        // And back: the same two triangles.
        QemTin back;
        // The round trip compares positions only, so the rebuilt network may number its points and
        // triangles differently.
        ASSERT_EQ(back.RebuildFromTriangleLayer(layer.get(), nullptr, nullptr), 1);
        EXPECT_EQ(Corners(back), Corners(tin));
    }
    QemTin empty;
    EXPECT_EQ(empty.ToTriangleLayer(nullptr), nullptr);
}

TEST(TinBuildTest, ArcSegmentsBecomeEdgesWhereAFlipAllows)
{
    // A long thin quadrilateral: the build joins the near corners (0,0)-(...)
    // and a contour segment from the left corner to the right one crosses
    // that edge; one flip makes it an edge.
    const std::vector<std::vector<_FPOINT>> arcs = {
        {{0, 0, 10}, {100, 0, 10}},
        {{50, -8, 20}},
        {{50, 8, 20}},
    };
    // The circle through (0, 0), (50, -8) and (50, 8) has its centre near (25.6, 0) and reaches
    // only to x = 51.3. The point (100, 0) lies outside it, so an unconstrained build takes the
    // short diagonal, which the first pair of checks confirms.
    auto layer = ArcLayer(arcs);
    QemTin plain;
    ASSERT_EQ(plain.BuildFromLayer(layer.get(), 0, 0, 0, nullptr), 1);
    const auto hasEdge = [](const QemTin& tin, double x0, double y0, double x1, double y1) {
        for (const Triple& t : Corners(tin))
            for (int k = 0; k < 3; ++k) {
                // The pairs 0-1, 1-2 and 2-0 cover all three sides even though Corners has sorted
                // the triple, and both directions are tried.
                const auto& p = t[k];
                const auto& q = t[(k + 1) % 3];
                if ((p == std::make_pair(x0, y0) && q == std::make_pair(x1, y1)) ||
                    (q == std::make_pair(x0, y0) && p == std::make_pair(x1, y1)))
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasEdge(plain, 50, -8, 50, 8));
    EXPECT_FALSE(hasEdge(plain, 0, 0, 100, 0));
    QemTin constrained;
    ASSERT_EQ(constrained.BuildFromLayer(layer.get(), 0, 2, 0, nullptr), 1);
    EXPECT_TRUE(hasEdge(constrained, 0, 0, 100, 0));
    EXPECT_FALSE(hasEdge(constrained, 50, -8, 50, 8));
    // A flip swaps the diagonal of two triangles and adds none, so the count stays at 2.
    EXPECT_EQ(constrained.TriangleCount, 2);
    // In source mode 1 the option does nothing.
    auto points = PointLayer({{0, 0, 10}, {100, 0, 10}, {50, -8, 20}, {50, 8, 20}});
    QemTin mode1;
    ASSERT_EQ(mode1.BuildFromLayer(points.get(), 1, 2, 0, nullptr), 1);
    EXPECT_TRUE(hasEdge(mode1, 50, -8, 50, 8));
}

TEST(TinBuildTest, FlatTrianglesBetweenContoursGetPointsInBetween)
{
    // Contour 10 along three corners of a wide triangle, contour 30 a ring
    // far outside: the flat triangle's new point lies between the heights.
    QemTin tin;
    MakePlaneFrame(tin);
    const std::vector<std::vector<_FPOINT>> arcs = {
        {{0, 0, 10}, {400, 0, 10}, {200, 300, 10}, {0, 0, 10}},
        {{-400, -400, 30}, {800, -400, 30}, {800, 800, 30}, {-400, 800, 30}, {-400, -400, 30}},
    };
    auto layer = ArcLayer(arcs);
    // ContourHeight is called without a build: it needs the source layer for the contours and a
    // triangle for the place. Only the centroid is filled in, at the mean of (0, 0), (400, 0) and
    // (200, 300), which is (200, 100).
    tin.SourceLayer = layer.get();
    TinTriangle flat;
    flat.Centroid = _FPOINT(200, 100, 10);
    _FPOINT at;
    ASSERT_EQ(tin.ContourHeight(flat, at), 1);
    EXPECT_EQ(at.x, 200);
    EXPECT_EQ(at.y, 100);
    // Inside the closed 10 contour with the 30 contour outside it: odd
    // crossings, the height continues beyond 10, away from 30.
    EXPECT_LT(at.z, 10);

    QemTin built;
    ASSERT_EQ(built.BuildFromLayer(layer.get(), 0, 1, -1, nullptr), 1);
    QemTin without;
    ASSERT_EQ(without.BuildFromLayer(layer.get(), 0, 0, 0, nullptr), 1);
    // The same layer built without the option gives the base count, so any surplus comes from the
    // points set into flat triangles.
    EXPECT_GT(built.PointCount, without.PointCount);
    // A positive limit bounds the change.
    QemTin limited;
    ASSERT_EQ(limited.BuildFromLayer(layer.get(), 0, 1, 0.5, nullptr), 1);
    for (int32_t i = 1; i <= limited.PointCount; ++i) {
        const double z = limited.Points[i].z;
        // Source points keep exactly 10 or 30. An added point may differ from 10 by at most the
        // limit, so it lies between 9.5 and 10.5; the 1e-9 allows for rounding.
        EXPECT_TRUE(z == 10 || z == 30 || std::fabs(z - 10) <= 0.5 + 1e-9) << z;
    }
    // One height only: no estimate.
    auto flatOnly = ArcLayer({arcs[0]});
    // Replacing the source layer is enough to change the answer, since the heights are looked up
    // in whichever layer the network points to at the call.
    tin.SourceLayer = flatOnly.get();
    EXPECT_EQ(tin.ContourHeight(flat, at), 0);
}

TEST(TinBuildTest, CrossingArcsStopFlippingOnePairForever)
{
    // Each arc's pass flips the pair back across the other arc: the passes
    // end when a network repeats.
    auto layer = ArcLayer({{{0, 0, 10}, {100, 0, 10}}, {{50, -8, 20}, {50, 8, 20}}});
    QemTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), 0, 2, 0, nullptr), 1);
    EXPECT_EQ(tin.TriangleCount, 2);
    EXPECT_TRUE(NoCrossingEdges(tin));
}

TEST(TinBuildTest, DegreeFramesWidenTheGridByTenMetresNotTenDegrees)
{
    // Soundings over a harbour 0.02 degrees across.
    std::vector<_FPOINT> pts;
    for (int i = 0; i < 150; ++i)
        pts.push_back({139.70 + 0.02 * ((i * 37) % 150) / 150.0 + i * 1e-7,
                       35.30 + 0.02 * ((i * 91) % 149) / 149.0, 0});
    auto layer = PointLayer(pts);
    // This replaces the plane frame PointLayer has set, and must come before the build, which
    // takes its frame from the layer.
    MakeDegreeFrame(*layer);
    QemTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0, nullptr), 1);
    EXPECT_TRUE(NoCrossingEdges(tin));
    EXPECT_GT(tin.TriangleCount, 250);
    tin.SourceLayer = layer.get();
    ASSERT_TRUE(tin.LoadSourcePoints());
    FRect extent;
    ASSERT_TRUE(tin.GetPointExtent(extent));
    // The points themselves span about 0.01987 degrees in x, from i = 0 to i = 77, so a result
    // above 0.02 shows that the extent was widened. Ten metres are roughly 0.0001 degrees here,
    // which stays below 0.0205; ten degrees would pass it by far.
    EXPECT_LT(extent.x1 - extent.x0, 0.0205);
    EXPECT_GT(extent.x1 - extent.x0, 0.02);
}

// The two cores can be compared table for table only where the triangulation is unique, so the
// sets avoid empty circles with four points on them. Both networks are built from one layer, so
// the exact random values do not matter to the comparison.
TEST(TinDelaunayTest, TheCoreGivesTheNetworkTheSweepsGrow)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<_FPOINT> random;
    for (int i = 0; i < 700; ++i) random.push_back({u(rng), u(rng), u(rng)});
    std::vector<_FPOINT> strewn;
    for (int i = 0; i < 400; ++i)
        strewn.push_back({double((i * 7919) % 1000) + i * 0.001, double((i * 104729) % 997), 0});
    // A square's sides carry points: collinear along the hull.
    std::vector<_FPOINT> framed = {{0, 0, 0}, {500, 0, 0}, {500, 500, 0}, {0, 500, 0}};
    for (int k = 1; k < 10; ++k) {
        framed.push_back({k * 50.0, 0, 1});
        framed.push_back({500, k * 50.0, 1});
        // The 3 shifts the top row against the bottom one. Without it (50, 0), (100, 0), (100,
        // 500) and (50, 500) would be a rectangle with its corners on one circle; at 53 and 103
        // the top points break it.
        framed.push_back({k * 50.0 + 3, 500, 1});
    }
    // The inner points fall between 20 and 470 both ways, clear of the sides, so the hull remains
    // the square with its collinear points.
    for (int i = 0; i < 60; ++i) framed.push_back({20 + u(rng) * 0.45, 20 + u(rng) * 0.45, 2});
    std::vector<_FPOINT> harbour;
    for (int i = 0; i < 150; ++i)
        harbour.push_back({139.70 + 0.02 * ((i * 37) % 150) / 150.0 + i * 1e-7,
                           35.30 + 0.02 * ((i * 91) % 149) / 149.0, 0});
    struct Case {
        const char* what;
        std::vector<_FPOINT> points;
        bool degrees;
    } cases[] = {
        {"random", random, false},         {"strewn rows", strewn, false},        {"framed", framed, false},
        {"rings", Rings(12, 0.08), false}, {"harbour in degrees", harbour, true},
    };
    for (const Case& c : cases) {
        auto layer = PointLayer(c.points);
        if (c.degrees) MakeDegreeFrame(*layer);
        QemTin fast, grown;
        ASSERT_EQ(fast.BuildFromLayer(layer.get(), 1, 0, 0, nullptr), 1) << c.what;
        ASSERT_EQ(BuildBySweeps(grown, layer.get()), 1) << c.what;
        ExpectSameTables(fast, grown, c.what);
        EXPECT_TRUE(fast.Edges.empty()) << c.what;
    }
}

// Each small square of a lattice has its corners on one circle, so the two cores may cut it along
// different diagonals. The tables are therefore not compared, only what holds for either choice:
// the count and the empty circles.
TEST(TinDelaunayTest, OnALatticeEveryCircleIsEmptyAndTheCountIsTheSweeps)
{
    for (int side : {2, 3, 7, 15}) {
        std::vector<_FPOINT> lattice;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) lattice.push_back({i * 10.0, j * 10.0, double(i + j)});
        auto layer = PointLayer(lattice);
        QemTin fast, grown;
        ASSERT_EQ(fast.BuildFromLayer(layer.get(), 1, 0, 0, nullptr), 1) << side;
        ASSERT_EQ(BuildBySweeps(grown, layer.get()), 1) << side;
        // A lattice of side s has (s - 1) squared squares of two triangles each: side 15 gives 2 *
        // 14 * 14 = 392.
        EXPECT_EQ(fast.TriangleCount, 2 * (side - 1) * (side - 1)) << side;
        EXPECT_EQ(fast.TriangleCount, grown.TriangleCount) << side;
        for (int32_t t = 1; t <= fast.TriangleCount; ++t) {
            const TinTriangle& tri = fast.Triangles[t];
            _FPOINT a = fast.Points[tri.V[0]], b = fast.Points[tri.V[1]], c = fast.Points[tri.V[2]];
            const int turn = tin_delaunay::Orient(a, b, c);
            // A flat triangle would make every product below 0 and so pass the circle test without
            // being tested.
            ASSERT_NE(turn, 0);
            for (int32_t k = 1; k <= fast.PointCount; ++k)
                EXPECT_LE(turn * tin_delaunay::InCircle(a, b, c, fast.Points[k]), 0)
                    << side << " " << t << " " << k;
        }
    }
}

TEST(TinDelaunayTest, PredicatesAgreeWithIntegerArithmetic)
{
    // Coordinates of many bits far from the origin, and cocircular and
    // collinear sets, where the floating-point determinant cannot decide.
    std::mt19937_64 rng(9);
    const auto sign = [](__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    for (int round = 0; round < 20000; ++round) {
        const int64_t base = int64_t{1} << 26;
        // Every third round draws offsets from 0 to 3 only, which makes coinciding, collinear and
        // cocircular points frequent; the others spread over 2^20. All coordinates stay far below
        // 2^53, so the conversion to double is exact.
        const int spread = round % 3 == 0 ? 4 : 1 << 20;
        int64_t v[8];
        for (int64_t& x : v) x = base + static_cast<int64_t>(rng() % spread);
        // c = a + b - d, so the segments ab and cd halve each other. Leaving the base aside, a (0,
        // 0), b (3, 1) and d (3, 0) give c (0, 1): a rectangle, for which the determinant is 0.
        if (round % 5 == 0) v[4] = v[0] + v[2] - v[6], v[5] = v[1] + v[3] - v[7];  // parallelogram
        // d becomes a mirrored in b. This runs second, so in rounds divisible by 35 it replaces
        // the d from which c was made: a, b and d are then collinear, and the parallelogram is
        // given up.
        if (round % 7 == 0) v[6] = 2 * v[2] - v[0], v[7] = 2 * v[3] - v[1];        // collinear
        const _FPOINT a{static_cast<double>(v[0]), static_cast<double>(v[1])};
        const _FPOINT b{static_cast<double>(v[2]), static_cast<double>(v[3])};
        const _FPOINT c{static_cast<double>(v[4]), static_cast<double>(v[5])};
        const _FPOINT d{static_cast<double>(v[6]), static_cast<double>(v[7])};
        // The cast on the first factor makes the whole product 128 bits wide. The circle
        // determinant below multiplies four differences of up to about 2^20, giving some 2^80,
        // which 64 bits could not hold.
        const __int128 o = __int128(v[0] - v[4]) * (v[3] - v[5]) - __int128(v[1] - v[5]) * (v[2] - v[4]);
        EXPECT_EQ(tin_delaunay::Orient(a, b, c), sign(o));
        const __int128 adx = v[0] - v[6], ady = v[1] - v[7], bdx = v[2] - v[6], bdy = v[3] - v[7];
        const __int128 cdx = v[4] - v[6], cdy = v[5] - v[7];
        const __int128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                             (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                             (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
        EXPECT_EQ(tin_delaunay::InCircle(a, b, c, d), sign(det)) << round;
    }
    // A rectangle's corners scaled off the integers: on the circle exactly.
    const double s = 0.1;
    // 3 * s and 7 * s are rounded, but each is the same double at both corners that use it, so the
    // four points form an exact rectangle and the only right answer is 0.
    EXPECT_EQ(tin_delaunay::InCircle({0, 0}, {3 * s, 0}, {3 * s, 7 * s}, {0, 7 * s}), 0);
    // Each point has equal x and y, so all three lie on the diagonal exactly, whatever the
    // rounding of the decimals.
    EXPECT_EQ(tin_delaunay::Orient({0.1, 0.1}, {0.2, 0.2}, {0.30000000000000004, 0.30000000000000004}), 0);
}
