// The route check of a 50-leg route over the sample chart's depth areas
// and aids to navigation, side by side with GEOS's prepared-geometry
// intersects over the same elements (libgeos_c, loaded at run time). Each
// iteration is one whole check: the corridor made and every layer searched.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/nav/route_check.h"
#include "bench/geos_loader.h"
#include "bench/sample_chart_bench.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"

namespace {

// Fifty legs zig-zagging down the bay and across the channel to Sagami Bay.
std::vector<_FPOINT> FiftyLegs()
{
    std::vector<_FPOINT> points;
    // Counting to 50 inclusive gives 51 points, so 50 legs, with t running from 0 to 1. Even
    // points lie 0.03 degrees west of the middle line and odd ones as far east: point 0 is
    // (139.92, 35.55), point 1 (139.971, 35.541), point 50 (139.47, 35.10).
    for (int i = 0; i <= 50; ++i) {
        const double t = i / 50.0;
        points.emplace_back(139.95 - 0.45 * t + (i % 2 ? 0.03 : -0.03), 35.55 - 0.45 * t);
    }
    return points;
}

// A tenth of a nautical mile (1852 m) halved: 92.6 m to either side of the route. Both benchmarks
// use it, so their corridors are the same.
constexpr double kHalfWidth = 0.1 * 1852 / 2;

// The chart, the route and the search object are made before the loop and stay out of the time.
// The search object lives across iterations, so whatever it keeps from one check is there for the
// next. The counters show the last check, not a sum.
void BM_RouteCheck_Kiv(benchmark::State& state)
{
    QemMgr& project = *sample_bench::SampleDocument("route_check_bench").project;
    const std::vector<_FPOINT> route = FiftyLegs();
    ChartCourseSearch search;
    int found = 0, shallow = 0;
    for (auto _ : state) {
        const std::vector<_FPOINT> corridor = RouteCorridor(route, kHalfWidth);
        const RouteCheckResult r = RunRouteCheck(project, corridor, 1, search);
        found = r.Total();
        shallow = r.shallow;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.counters["shallow"] = shallow;
}
BENCHMARK(BM_RouteCheck_Kiv)->Unit(benchmark::kMillisecond);

// Entry points of the GEOS C API, held as function pointers so that nothing links against the
// library. Contexts, geometries and sequences are all plain void pointers here, so the compiler
// can't catch one passed in place of another.
struct Geos {
    using Handle = void*;
    using Geom = void*;
    Handle (*init)() = nullptr;
    void* (*seqCreate)(Handle, unsigned, unsigned) = nullptr;
    int (*seqSetXY)(Handle, void*, unsigned, double, double) = nullptr;
    Geom (*ring)(Handle, void*) = nullptr;
    Geom (*line)(Handle, void*) = nullptr;
    Geom (*point)(Handle, double, double) = nullptr;
    Geom (*polygon)(Handle, Geom, Geom*, unsigned) = nullptr;
    const void* (*prepare)(Handle, Geom) = nullptr;
    // Returns 1 for true, 0 for false and 2 when GEOS raised an exception, so callers compare with
    // 1 and don't test for nonzero. isValid answers the same way.
    char (*preparedIntersects)(Handle, const void*, Geom) = nullptr;
    char (*isValid)(Handle, Geom) = nullptr;
    void (*preparedDestroy)(Handle, const void*) = nullptr;
    void (*destroy)(Handle, Geom) = nullptr;
    Handle handle = nullptr;

    static const Geos* Get()
    {
        // The && chain stops at the first symbol that doesn't resolve and makes the result false,
        // so a library lacking one function is not taken as usable.
        return LoadGeos<Geos>([](Geos& g, auto sym) {
            return sym(g.init, "GEOS_init_r") && sym(g.seqCreate, "GEOSCoordSeq_create_r") &&
                   sym(g.seqSetXY, "GEOSCoordSeq_setXY_r") && sym(g.ring, "GEOSGeom_createLinearRing_r") &&
                   sym(g.line, "GEOSGeom_createLineString_r") &&
                   sym(g.point, "GEOSGeom_createPointFromXY_r") &&
                   sym(g.polygon, "GEOSGeom_createPolygon_r") && sym(g.prepare, "GEOSPrepare_r") &&
                   sym(g.preparedIntersects, "GEOSPreparedIntersects_r") &&
                   sym(g.preparedDestroy, "GEOSPreparedGeom_destroy_r") &&
                   sym(g.destroy, "GEOSGeom_destroy_r") && sym(g.isValid, "GEOSisValid_r");
        });
    }
    // With close set, the first point is repeated at the end unless the last already equals it,
    // because GEOS refuses an open ring. Four distinct corners give n = 5, and index 4 wraps
    // through 4 % 4 to corner 0. Closing needs at least one point, since front() and back() are
    // read.
    void* Sequence(const std::vector<_FPOINT>& pts, bool close) const
    {
        const size_t n =
            pts.size() + (close && !(pts.front().x == pts.back().x && pts.front().y == pts.back().y));
        void* seq = seqCreate(handle, unsigned(n), 2);
        for (size_t i = 0; i < n; ++i)
            seqSetXY(handle, seq, unsigned(i), pts[i % pts.size()].x, pts[i % pts.size()].y);
        return seq;
    }
    Geom Polygon(const std::vector<_FPOINT>& pts) const
    {
        // The ring takes over the sequence and the polygon takes over the ring, so destroying the
        // polygon frees all three.
        return polygon(handle, ring(handle, Sequence(pts, true)), nullptr, 0);
    }
};

void BM_RouteCheck_GeosPrepared(benchmark::State& state)
{
    const Geos* geos = Geos::Get();
    // Tested before the sample chart is asked for, so a machine without GEOS skips at once.
    if (!geos) {
        state.SkipWithError("libgeos_c.so.1 not found");
        return;
    }
    QemMgr& project = *sample_bench::SampleDocument("route_check_bench").project;
    // The same elements, made into GEOS geometries once (the chart's own
    // records are there before any check too).
    struct Element {
        Geos::Geom geom;
        int kind;  // 1 shallow class taken, 2 aid
    };
    std::vector<Element> elements;
    if (QemLayer* depth = project.FindLayerByTitle(QStringLiteral("海岸線等深線等"))) {
        QemDb* db = depth->GetElmDb(kElmPol);
        // Without a table or the field this is -1, and the areas below then count as class 0. A
        // field of 0 or more also proves db is not null.
        const int32_t field = db ? db->FindField(QStringLiteral("分類")) : -1;
        std::vector<_FPOINT> ring;
        // Element numbers start at 1, so the count itself is the last valid number.
        for (int32_t i = 1; i <= depth->GetPolCountEx(); ++i) {
            ring.clear();  // the layer appends the outline
            if (!depth->IsLiveElm(kElmPol, i, 1) || !depth->GetPolOutlineVec(i, ring, 0) || ring.size() < 3)
                continue;
            // The same class argument, 1, as RunRouteCheck gets above. Filtering during setup
            // leaves the timed loop only the areas that can count as shallow.
            if (!ShallowClassTaken(field >= 0 ? db->GetValueInt(field, i) : 0, 1)) continue;
            elements.push_back({geos->Polygon(ring), 1});
        }
    }
    if (QemLayer* aids = project.FindLayerByTitle(QStringLiteral("航路標識点"))) {
        for (int32_t i = 1; i <= aids->GetPntCountEx(); ++i)
            if (aids->IsLiveElm(kElmPnt, i, 1))
                if (const LayerPnt* p = aids->GetPnt(i))
                    elements.push_back({geos->point(geos->handle, p->P.x, p->P.y), 2});
        std::vector<_FPOINT> vertices;
        for (int32_t i = 1; i <= aids->GetArcCountEx(); ++i) {
            vertices.clear();
            // A line string needs two points, so shorter arcs are left out.
            if (aids->IsLiveElm(kElmArc, i, 1) && aids->AppendArcPointsVec(i, vertices) &&
                vertices.size() >= 2)
                elements.push_back({geos->line(geos->handle, geos->Sequence(vertices, false)), 2});
        }
    }
    const std::vector<_FPOINT> route = FiftyLegs();
    int found = 0, shallow = 0, valid = 0;
    for (auto _ : state) {
        // Corridor, polygon, validity test and preparation are all made anew in each iteration, so
        // their cost is part of the measured check.
        const std::vector<_FPOINT> corridor = RouteCorridor(route, kHalfWidth);
        Geos::Geom area = geos->Polygon(corridor);
        valid = geos->isValid(geos->handle, area);
        const void* prepared = geos->prepare(geos->handle, area);
        // Reset so that the counters tell the hits of one check, however many iterations run.
        found = shallow = 0;
        for (const Element& e : elements) {
            const bool hit = geos->preparedIntersects(geos->handle, prepared, e.geom) == 1;
            found += hit;
            // A shallow area that is hit adds to both counts, an aid to found only.
            shallow += hit && e.kind == 1;
        }
        // The prepared geometry refers to the area it was made from, so it has to go first.
        geos->preparedDestroy(geos->handle, prepared);
        geos->destroy(geos->handle, area);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.counters["shallow"] = shallow;
    state.counters["elements"] = double(elements.size());
    // 1 when GEOS held the last corridor to be a valid polygon; any other value puts the found
    // count in doubt.
    state.counters["valid"] = valid;
}
BENCHMARK(BM_RouteCheck_GeosPrepared)->Unit(benchmark::kMillisecond);

}  // namespace
