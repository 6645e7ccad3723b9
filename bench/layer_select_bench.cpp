// Area selection and noding of the vector layer, each beside GEOS (its C
// API, 3.11):
// - the elements in or touching a sense-area fan (a 60-degree sector of
//   radius 20 drawn as 14 points) over a layer of 100,000 points and one
//   of 100,000 arcs of 2 to 5 vertices in a 1000 x 1000 square:
//   QemLayer::FindInPolygon against an STRtree of the same geometries
//   queried with the fan's envelope and tested with the prepared fan;
//   items are queries (microseconds per query in the time column);
// - noding 20,000 random segments of up to 20 units: QemLayer::NodeArcs
//   (mode 3: crossings and overlaps, then its duplicate removal and node
//   clean-up) against GEOSNode of the segments as one multi-line string;
//   items are segments (segments per second).
// Both sides select the same elements; the first run of each compares the
// counts.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"

namespace {

// Both layers hold this many elements. The timed loops cycle through the 1,000 fans, so a run of
// more than 1,000 iterations meets the same fans again.
constexpr int kElements = 100000;
constexpr int kFans = 1000;
constexpr int kSegments = 20000;

// One GEOS context serves the whole process: G() creates it on first use and its destructor
// finishes it at exit. The indices of GeosLayer hang on raw static pointers, so no destructor of
// theirs touches the context after that.
struct Geos {
    GEOSContextHandle_t ctx = GEOS_init_r();
    ~Geos() { GEOS_finish_r(ctx); }
};
Geos& G()
{
    static Geos g;
    return g;
}

// The fixed seed gives both sides, and every run, the same fans; the list is built once, on the
// first call.
const std::vector<std::vector<_FPOINT>>& Fans()
{
    static const std::vector<std::vector<_FPOINT>> fans = [] {
        std::mt19937 rng(85);
        // Centres stay 20 units, one radius, off each edge, so no fan reaches outside the 1000 x
        // 1000 square.
        std::uniform_real_distribution<double> at(20, 980), heading(0, 360);
        std::vector<std::vector<_FPOINT>> out;
        for (int f = 0; f < kFans; ++f) {
            const double cx = at(rng), cy = at(rng), h = heading(rng);
            std::vector<_FPOINT> fan{{cx, cy}};
            // Thirteen points 5 degrees apart span the sector: for h = 90 they run from 60 (k = 0)
            // through 90 (k = 6) to 120 (k = 12). Sine goes with x and cosine with y, so headings
            // turn clockwise from the positive y axis.
            for (int k = 0; k <= 12; ++k) {
                const double a = (h - 30 + 60.0 * k / 12) * M_PI / 180;
                fan.push_back({cx + 20 * std::sin(a), cy + 20 * std::cos(a)});
            }
            // The centre is repeated because GEOS accepts a linear ring only when its last point
            // equals its first.
            fan.push_back({cx, cy});
            out.push_back(fan);
        }
        return out;
    }();
    return fans;
}

const std::vector<std::vector<_FPOINT>>& Lines()
{
    static const std::vector<std::vector<_FPOINT>> lines = [] {
        std::mt19937 rng(135);
        std::uniform_real_distribution<double> at(0, 1000), step(-3, 3);
        std::uniform_int_distribution<int> count(2, 5);
        std::vector<std::vector<_FPOINT>> out(kElements);
        for (auto& l : out) {
            l.push_back({at(rng), at(rng)});
            // The vertex count is drawn once, in the loop's initializer, and includes the start
            // point: n = 2 adds a single vertex. Each vertex lies at most 3 units per axis from
            // the one before, so a line of 5 can end up to 12 units outside the square.
            for (int n = count(rng); static_cast<int>(l.size()) < n;)
                l.push_back({l.back().x + step(rng), l.back().y + step(rng)});
        }
        return out;
    }();
    return lines;
}

const std::vector<_FPOINT>& PointSet()
{
    static const std::vector<_FPOINT> points = [] {
        std::mt19937 rng(134);
        std::uniform_real_distribution<double> at(0, 1000);
        std::vector<_FPOINT> out(kElements);
        for (auto& p : out) p = {at(rng), at(rng)};
        return out;
    }();
    return points;
}

// Builds the layer of a kind on first request and keeps it for the life of the process. Arcs have
// slot 1; any other kind falls to slot 0, the points.
QemLayer& SelectLayer(int kind)
{
    static QemLayer* layers[2] = {};
    QemLayer*& l = layers[kind == kElmArc ? 1 : 0];
    if (!l) {
        l = new QemLayer;
        if (kind == kElmArc) {
            for (const auto& line : Lines()) l->AddArc(line.data(), int32_t(line.size()), -1000);
        } else {
            for (const _FPOINT& p : PointSet()) l->AddPnt(1, &p, -1000);
        }
    }
    return *l;
}

GEOSGeometry* Line(const std::vector<_FPOINT>& pts)
{
    GEOSContextHandle_t c = G().ctx;
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(c, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i)
        GEOSCoordSeq_setXY_r(c, s, static_cast<unsigned>(i), pts[i].x, pts[i].y);
    // The line string takes over the coordinate sequence, so only the returned geometry is left
    // for the caller to destroy.
    return GEOSGeom_createLineString_r(c, s);
}

// The tree stores bare pointers to the geometries, so those in geoms must live as long as the tree
// is queried.
struct GeosIndex {
    std::vector<GEOSGeometry*> geoms;
    GEOSSTRtree* tree = nullptr;
};

GeosIndex& GeosLayer(int kind)
{
    static GeosIndex* indices[2] = {};
    GeosIndex*& x = indices[kind == kElmArc ? 1 : 0];
    if (!x) {
        GEOSContextHandle_t c = G().ctx;
        x = new GeosIndex;
        x->tree = GEOSSTRtree_create_r(c, 10);
        if (kind == kElmArc) {
            for (const auto& line : Lines()) x->geoms.push_back(Line(line));
        } else {
            for (const _FPOINT& p : PointSet()) x->geoms.push_back(GEOSGeom_createPointFromXY_r(c, p.x, p.y));
        }
        // Each geometry is inserted as its own item, which lets the query callback test it without
        // a lookup. GEOS packs the tree at the first query and takes no inserts after that, so all
        // must go in here.
        for (GEOSGeometry* g : x->geoms) GEOSSTRtree_insert_r(c, x->tree, g, g);
    }
    return *x;
}

GEOSGeometry* Polygon(const std::vector<_FPOINT>& ring)
{
    GEOSContextHandle_t c = G().ctx;
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(c, static_cast<unsigned>(ring.size()), 2);
    for (size_t i = 0; i < ring.size(); ++i)
        GEOSCoordSeq_setXY_r(c, s, static_cast<unsigned>(i), ring[i].x, ring[i].y);
    return GEOSGeom_createPolygon_r(c, GEOSGeom_createLinearRing_r(c, s), nullptr, 0);
}

struct Hits {
    const GEOSPreparedGeometry* fan;
    int64_t count = 0;
};

// Selects in two stages: the tree yields the geometries whose boxes meet the fan's envelope, then
// the prepared fan tests each exactly. Preparing the fan is part of the timed cost.
int64_t GeosSelect(int kind, const std::vector<_FPOINT>& fanPoints)
{
    GEOSContextHandle_t c = G().ctx;
    GeosIndex& index = GeosLayer(kind);
    GEOSGeometry* fan = Polygon(fanPoints);
    GEOSGeometry* envelope = GEOSEnvelope_r(c, fan);
    Hits hits{GEOSPrepare_r(c, fan)};
    GEOSSTRtree_query_r(
        c, index.tree, envelope,
        [](void* item, void* data) {
            auto* h = static_cast<Hits*>(data);
            // GEOS answers 0 for false, 1 for true and 2 for an exception, so comparing with 1
            // keeps a failed test out of the count.
            if (GEOSPreparedIntersects_r(G().ctx, h->fan, static_cast<GEOSGeometry*>(item)) == 1) ++h->count;
        },
        &hits);
    // The prepared geometry refers to the fan, so it has to go first.
    GEOSPreparedGeom_destroy_r(c, hits.fan);
    GEOSGeom_destroy_r(c, envelope);
    GEOSGeom_destroy_r(c, fan);
    return hits.count;
}

int64_t OurSelect(int kind, const std::vector<_FPOINT>& fan)
{
    static ItemIdArray out;
    // The list is shared by all calls and emptied so that each query starts without the hits of
    // the last.
    out.RemoveAll();
    return SelectLayer(kind).FindInPolygon(fan, kind, out, 1, 0);
}

// Both sides agree on every fan before either is timed.
void CheckAgreement(int kind)
{
    static bool checked[2] = {};
    bool& done = checked[kind == kElmArc ? 1 : 0];
    if (done) return;
    done = true;
    // Totals over all fans are compared, not element ids. This pass also builds the layer, the
    // geometries and the tree, which keeps that work out of the timed loops.
    int64_t ours = 0, theirs = 0;
    for (const auto& fan : Fans()) {
        ours += OurSelect(kind, fan);
        theirs += GeosSelect(kind, fan);
    }
    if (ours != theirs) {
        std::fprintf(stderr, "selection of kind %d differs: %lld against GEOS %lld\n", kind,
                     static_cast<long long>(ours), static_cast<long long>(theirs));
        std::abort();
    }
}

// Both parameters are compile-time constants, so choosing the side adds no branch to the
// measurement.
template <int kind, bool geos>
void BM_FanSelection(benchmark::State& state)
{
    CheckAgreement(kind);
    const auto& fans = Fans();
    size_t f = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto& fan = fans[f++ % fans.size()];
        found += geos ? GeosSelect(kind, fan) : OurSelect(kind, fan);
    }
    // Using the sum keeps the compiler from dropping the selections as dead code.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}

const std::vector<std::vector<_FPOINT>>& Segments()
{
    static const std::vector<std::vector<_FPOINT>> segments = [] {
        std::mt19937 rng(145);
        // The second end lies at most 10 units away on each axis, so a segment is no longer than
        // about 14.1 units.
        std::uniform_real_distribution<double> at(0, 1000), step(-10, 10);
        std::vector<std::vector<_FPOINT>> out(kSegments);
        for (auto& s : out) {
            const _FPOINT a(at(rng), at(rng));
            s = {a, {a.x + step(rng), a.y + step(rng)}};
        }
        return out;
    }();
    return segments;
}

void BM_NodeArcs_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Noding changes the layer, so each iteration needs a fresh one; building and deleting it
        // happen with the clock stopped.
        auto* layer = new QemLayer;
        for (const auto& s : Segments()) layer->AddArc(s.data(), 2, -1000);
        state.ResumeTiming();
        int32_t changes = 0;
        layer->NodeArcs(0x3, 0, nullptr, nullptr, &changes, nullptr);
        state.PauseTiming();
        state.counters["arcs"] = layer->CountLiveArcs();
        delete layer;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_NodeArcs_GeosNode(benchmark::State& state)
{
    GEOSContextHandle_t c = G().ctx;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GEOSGeometry*> lines;
        for (const auto& s : Segments()) lines.push_back(Line(s));
        // The collection takes over the line geometries but not the array holding them: destroying
        // it frees every line, and the vector frees only its own storage.
        GEOSGeometry* all = GEOSGeom_createCollection_r(c, GEOS_MULTILINESTRING, lines.data(),
                                                        static_cast<unsigned>(lines.size()));
        state.ResumeTiming();
        GEOSGeometry* noded = GEOSNode_r(c, all);
        state.PauseTiming();
        // The number of noded lines, shown to be read beside the live arc count of the other
        // benchmark; nothing here compares the two.
        state.counters["arcs"] = GEOSGetNumGeometries_r(c, noded);
        GEOSGeom_destroy_r(c, noded);
        GEOSGeom_destroy_r(c, all);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_FanSelection, kElmPnt, false)
    ->Name("FanSelection/points/Ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FanSelection, kElmPnt, true)
    ->Name("FanSelection/points/GeosStrTree")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FanSelection, kElmArc, false)
    ->Name("FanSelection/arcs/Ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FanSelection, kElmArc, true)
    ->Name("FanSelection/arcs/GeosStrTree")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeArcs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeArcs_GeosNode)->Unit(benchmark::kMillisecond);
