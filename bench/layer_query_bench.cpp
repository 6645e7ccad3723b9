// Queries of the vector layer, each beside what a user would otherwise
// pick:
// - the polygon at a point over 10,000 square polygons (a 100 x 100 grid,
//   each a closed arc), 100,000 points per run: the layer's own walk over
//   the top-level polygons, the layer's cover quadtree, and a
//   Boost.Geometry R-tree of the polygons' boxes with `within`;
// - picking the nearest arc at 1,000 points among 100,000 arcs: the
//   layer's HitTest (through its box tree of the arcs' extents) against a
//   Boost.Geometry R-tree of the arcs' boxes and a segment distance over
//   the candidates; and one pick after an edit, which builds the layer's
//   tree again, against building the Boost R-tree;
// - the drawing form of 10,000 polygons with a hole each: GetPolRings
//   against copying the same rings out of prepared vectors;
// - rebuilding the tree of 10,000 polygons nested four deep.
// Items are points, picks or polygons.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::d2::point_xy<double>;
using BBox = bg::model::box<BPoint>;
using BPolygon = bg::model::polygon<BPoint>;  // clockwise, closed: our rings as they are
using BEntry = std::pair<BBox, int32_t>;

// Each query runs over a layer that is built on first use and then kept, and query points come
// from generators with fixed seeds, so paired benchmarks face the same input on every run. Search
// trees and copied rings are prepared ahead of the timed loop, except where building is itself the
// subject. The lookups add up hits or points and pass the total to DoNotOptimize, which keeps the
// compiler from dropping the work; the totals of paired benchmarks are not compared with each
// other.
constexpr int kSide = 100;
constexpr int kPoints = 100000;

QemLayer& GridLayer()
{
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const double x = c, y = r;
                // Runs clockwise from the lower left corner and repeats the first point at the
                // end, the form BPolygon takes without conversion. Row 2, column 3 covers x 3 to 4
                // and y 2 to 3. Neighbours touch, but each has an arc of its own.
                const _FPOINT ring[] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}, {x, y}};
                const int32_t arc = l->AddArc(ring, 5, -1000);
                l->AddPol(&arc, 1, -1000, 0);
            }
        return l;
    }();
    return *layer;
}

const std::vector<_FPOINT>& Points()
{
    static const std::vector<_FPOINT> points = [] {
        std::mt19937 random(7);
        // Stays 0.001 inside the outer border, so no point misses the grid and a search never ends
        // early for lack of a polygon.
        std::uniform_real_distribution<double> at(0.001, kSide - 0.001);
        std::vector<_FPOINT> out;
        for (int i = 0; i < kPoints; ++i) out.emplace_back(at(random), at(random));
        return out;
    }();
    return points;
}

void BM_FindPolAtWalk(benchmark::State& state)
{
    QemLayer& layer = GridLayer();
    const auto& points = Points();
    for (auto _ : state) {
        int64_t found = 0;
        for (const _FPOINT& p : points) found += layer.FindPolAt(p, 0, 0) > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FindPolAtWalk)->Unit(benchmark::kMillisecond);

void BM_FindPolAtCoverTree(benchmark::State& state)
{
    QemLayer& layer = GridLayer();
    QemLayerCoverQuad tree;
    // Built once before the loop: the figure is for lookups alone and leaves out the cost of the
    // tree.
    tree.Build(&layer, 0);
    const auto& points = Points();
    for (auto _ : state) {
        int64_t found = 0;
        for (const _FPOINT& p : points) found += tree.FindPolAt(p, 0) > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FindPolAtCoverTree)->Unit(benchmark::kMillisecond);

void BM_FindPolAtBoostRtree(benchmark::State& state)
{
    QemLayer& layer = GridLayer();
    // One more than the count, so polygon i sits at index i and the id stored with a box finds it
    // directly.
    std::vector<BPolygon> polygons(static_cast<size_t>(layer.GetUsedCount(3)) + 1);
    std::vector<BEntry> entries;
    for (int32_t i = 1; i <= layer.GetUsedCount(3); ++i) {
        std::vector<_FPOINT> ring;
        layer.GetPolOutlineVec(i, ring, 0);
        for (const _FPOINT& q : ring) bg::append(polygons[static_cast<size_t>(i)].outer(), BPoint(q.x, q.y));
        bg::model::box<BPoint> box;
        bg::envelope(polygons[static_cast<size_t>(i)], box);
        entries.emplace_back(box, i);
    }
    const bgi::rtree<BEntry, bgi::rstar<16>> tree(entries);
    const auto& points = Points();
    std::vector<BEntry> candidates;
    for (auto _ : state) {
        int64_t found = 0;
        for (const _FPOINT& p : points) {
            const BPoint q(p.x, p.y);
            candidates.clear();
            // The tree only compares boxes, borders included, so it can return more than one
            // candidate; the exact test follows. Clearing the vector keeps its capacity, which
            // saves an allocation per point.
            tree.query(bgi::intersects(q), std::back_inserter(candidates));
            // within leaves out the boundary, so a point exactly on a shared edge would be in
            // neither square. With random doubles that hardly ever happens.
            for (const BEntry& c : candidates)
                if (bg::within(q, polygons[static_cast<size_t>(c.second)])) {
                    ++found;
                    // Counts a point once at most, as the layer's own lookups do.
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FindPolAtBoostRtree)->Unit(benchmark::kMillisecond);

// 100,000 arcs of five vertices in a 1000 x 1000 square.
constexpr int kArcs = 100000;
constexpr int kPicks = 1000;
// Used both as the tolerance given to HitTest and as the largest distance the Boost variant
// accepts, so both sides search equally far.
constexpr double kAperture = 0.5;

QemLayer& ArcLayer()
{
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        std::mt19937 random(11);
        // Four steps of at most 2 keep an arc within 8 units of its first vertex in x and y. The
        // boxes stay small against the square, though arcs that start near its border may run
        // outside it.
        std::uniform_real_distribution<double> at(0, 1000), step(-2, 2);
        for (int i = 0; i < kArcs; ++i) {
            _FPOINT pts[5];
            pts[0] = _FPOINT(at(random), at(random), 0);
            for (int k = 1; k < 5; ++k)
                pts[k] = _FPOINT(pts[k - 1].x + step(random), pts[k - 1].y + step(random), 0);
            l->AddArc(pts, 5, -1000);
        }
        return l;
    }();
    return *layer;
}

const std::vector<_FPOINT>& PickPoints()
{
    static const std::vector<_FPOINT> points = [] {
        // Seeded differently from ArcLayer: the same seed and range would draw the first arc's
        // starting coordinates again as the first pick.
        std::mt19937 random(13);
        std::uniform_real_distribution<double> at(0, 1000);
        std::vector<_FPOINT> out;
        for (int i = 0; i < kPicks; ++i) out.emplace_back(at(random), at(random));
        return out;
    }();
    return points;
}

void BM_HitTestArcs(benchmark::State& state)
{
    QemLayer& layer = ArcLayer();
    const auto& points = PickPoints();
    for (auto _ : state) {
        int64_t found = 0;
        for (const _FPOINT& p : points) {
            // A new list for each pick, so no hit carries over from the previous point. The
            // tolerance has to be set before the test that uses it.
            ElmHitList hits;
            hits.SetTolerance(kAperture, kAperture);
            found += layer.HitTest(p, 1, &hits, 0, 0, nullptr) > 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kPicks);
}
BENCHMARK(BM_HitTestArcs)->Unit(benchmark::kMillisecond);

void BM_HitTestArcsBoostRtree(benchmark::State& state)
{
    QemLayer& layer = ArcLayer();
    std::vector<BEntry> entries;
    for (int32_t i = 1; i <= layer.GetUsedCount(1); ++i) {
        // Used without a null test because ArcLayer only adds arcs and deletes none.
        const FRect& e = layer.GetArc(i)->Extent;
        entries.emplace_back(BBox(BPoint(e.x0, e.y0), BPoint(e.x1, e.y1)), i);
    }
    const bgi::rtree<BEntry, bgi::rstar<16>> tree(entries);
    const auto& points = PickPoints();
    std::vector<BEntry> candidates;
    for (auto _ : state) {
        int64_t found = 0;
        for (const _FPOINT& p : points) {
            // Reaches kAperture to each side, so an arc within that distance can't be missed:
            // around (10, 20) it covers 9.5 to 10.5 and 19.5 to 20.5. Its corners are about 0.71
            // away, so a candidate may still be too far and the distance has to be measured.
            const BBox aperture(BPoint(p.x - kAperture, p.y - kAperture),
                                BPoint(p.x + kAperture, p.y + kAperture));
            candidates.clear();
            tree.query(bgi::intersects(aperture), std::back_inserter(candidates));
            // Starting at the aperture rejects anything farther without a separate test. The
            // comparison below accepts equality, so a segment exactly 0.5 away counts, and of two
            // equally near arcs the later candidate wins. Arc numbers start at 1, which leaves 0
            // for no hit.
            double best = kAperture;
            int32_t nearest = 0;
            for (const BEntry& c : candidates) {
                const LayerArc* a = layer.GetArc(c.second);
                // Stops one short of the last vertex, as each pass reads vertex k + 1: five
                // vertices give four segments.
                for (int32_t k = 0; k + 1 < a->Count; ++k) {
                    const bg::model::segment<BPoint> s(BPoint(a->AP[k].x, a->AP[k].y),
                                                       BPoint(a->AP[k + 1].x, a->AP[k + 1].y));
                    const double d = bg::distance(BPoint(p.x, p.y), s);
                    if (d <= best) {
                        best = d;
                        nearest = c.second;
                    }
                }
            }
            found += nearest > 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kPicks);
}
BENCHMARK(BM_HitTestArcsBoostRtree)->Unit(benchmark::kMillisecond);

void BM_HitTestArcsAfterEdit(benchmark::State& state)
{
    QemLayer& layer = ArcLayer();
    // The same point in every pass, so the cost of the pick itself stays even and differences come
    // from the work after the edit.
    const _FPOINT p = PickPoints().front();
    for (auto _ : state) {
        layer.SetModified(true);  // what every edit does
        ElmHitList hits;
        hits.SetTolerance(kAperture, kAperture);
        benchmark::DoNotOptimize(layer.HitTest(p, 1, &hits, 0, 0, nullptr));
    }
}
BENCHMARK(BM_HitTestArcsAfterEdit)->Unit(benchmark::kMillisecond);

// Collecting the entries and freeing the tree are timed along with the construction. This is the
// counterpart of BM_HitTestArcsAfterEdit, which does one pick on top of its rebuild.
void BM_BoostRtreeBuild(benchmark::State& state)
{
    QemLayer& layer = ArcLayer();
    for (auto _ : state) {
        std::vector<BEntry> entries;
        for (int32_t i = 1; i <= layer.GetUsedCount(1); ++i) {
            const FRect& e = layer.GetArc(i)->Extent;
            entries.emplace_back(BBox(BPoint(e.x0, e.y0), BPoint(e.x1, e.y1)), i);
        }
        // Given the whole range at once, Boost packs the tree in bulk, which is much faster than
        // inserting boxes one at a time.
        const bgi::rtree<BEntry, bgi::rstar<16>> tree(entries);
        benchmark::DoNotOptimize(tree.size());
    }
}
BENCHMARK(BM_BoostRtreeBuild)->Unit(benchmark::kMillisecond);

// 10,000 squares of 40 vertices, each with a hole polygon of 20 inside.
QemLayer& HoleLayer()
{
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        // Each side leaves its end corner to the next side, so no corner appears twice, and the
        // first point is added again to close the ring. That gives 4 x 10 + 1 = 41 points for a
        // square and 4 x 5 + 1 = 21 for a hole.
        auto ring = [](double x, double y, double side, int perSide) {
            std::vector<_FPOINT> pts;
            const double d = side / perSide;
            for (int k = 0; k < perSide; ++k) pts.emplace_back(x, y + k * d);
            for (int k = 0; k < perSide; ++k) pts.emplace_back(x + k * d, y + side);
            for (int k = 0; k < perSide; ++k) pts.emplace_back(x + side, y + side - k * d);
            for (int k = 0; k < perSide; ++k) pts.emplace_back(x + side - k * d, y);
            pts.push_back(pts.front());
            return pts;
        };
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                // The hole spans 0.3 to 0.7 of its square in both directions and so never touches
                // the outer ring.
                const std::vector<_FPOINT> outer = ring(c, r, 1, 10), inner = ring(c + 0.3, r + 0.3, 0.4, 5);
                const int32_t a = l->AddArc(outer.data(), static_cast<int32_t>(outer.size()), -1000);
                const int32_t pol = l->AddPol(&a, 1, -1000, 0);
                const int32_t h = l->AddArc(inner.data(), static_cast<int32_t>(inner.size()), -1000);
                // Added right after its parent, whose number it needs. This order gives squares
                // the odd numbers and holes the even ones, and the loops that step by two depend
                // on it.
                l->AddPol(&h, 1, -1000, pol);
            }
        return l;
    }();
    return *layer;
}

void BM_GetPolRingsWithHoles(benchmark::State& state)
{
    QemLayer& layer = HoleLayer();
    std::vector<_FPOINT> points;
    for (auto _ : state) {
        size_t total = 0;
        for (int32_t i = 1; i <= layer.GetUsedCount(3); i += 2) {
            points.clear();
            layer.GetPolRings(i, points, 1, 0, nullptr);
            total += points.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GetPolRingsWithHoles)->Unit(benchmark::kMillisecond);

void BM_CopyRingsFromVectors(benchmark::State& state)
{
    QemLayer& layer = HoleLayer();
    std::vector<std::vector<_FPOINT>> outers, holes;
    for (int32_t i = 1; i <= layer.GetUsedCount(3); i += 2) {
        outers.emplace_back();
        layer.GetPolOutlineVec(i, outers.back(), 0);
        holes.emplace_back();
        // The hole of square i is polygon i + 1, by the order in which HoleLayer adds them.
        layer.GetPolOutlineVec(i + 1, holes.back(), 0);
    }
    std::vector<_FPOINT> points;
    for (auto _ : state) {
        size_t total = 0;
        for (size_t k = 0; k < outers.size(); ++k) {
            points.clear();
            points.insert(points.end(), outers[k].begin(), outers[k].end());
            // Both rings are stored clockwise, so the hole is copied backwards to run against its
            // square. The square's first point then follows once more, leading the path back from
            // the hole: 41 + 21 + 1 = 63 points per polygon.
            points.insert(points.end(), holes[k].rbegin(), holes[k].rend());
            points.push_back(outers[k].front());
            total += points.size();
        }
        benchmark::DoNotOptimize(total);
    }
    // Counts the 10,000 squares; a hole is part of its square's item and not one of its own.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_CopyRingsFromVectors)->Unit(benchmark::kMillisecond);

// 2,500 groups of four nested squares (10,000 polygons), all listed at the
// top with the innermost first, so the rebuild adopts at every level.
void BM_RebuildPolTreeNested(benchmark::State& state)
{
    QemLayer layer;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            for (int k = 3; k >= 0; --k) {
                // k is the inset on every side: in the first group k = 3 gives the square from 3
                // to 6 and k = 0 the one from 0 to 9. Groups are 10 apart, so a gap of 1 keeps
                // them from touching and nesting stays within a group.
                const double x0 = 10.0 * c + k, y0 = 10.0 * r + k, x1 = 10.0 * c + 9 - k,
                             y1 = 10.0 * r + 9 - k;
                const _FPOINT ring[] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
                const int32_t arc = layer.AddArc(ring, 5, -1000);
                layer.AddPol(&arc, 1, -1000, 0);
            }
    for (auto _ : state) benchmark::DoNotOptimize(layer.RebuildPolTree(nullptr));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RebuildPolTreeNested)->Unit(benchmark::kMillisecond);

}  // namespace
