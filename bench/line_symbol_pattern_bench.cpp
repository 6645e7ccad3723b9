// Area patterns of line symbols over the sample chart's polygons: a 2 mm
// box placed on a grid and on a staggered grid inside every live polygon
// (four corners tested per lattice point), beside GEOS: each polygon
// prepared once and the same four corners of the same lattice points
// tested with its prepared contains. Placements (or lattice points) per
// second.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/sample_chart_bench.h"
#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "engine/geo/poly_mask.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace {

// Times the engine's pattern placement against prepared GEOS polygons over one shared fixture,
// built on first use. The fixture gathers the live polygons and defines one area symbol in two
// variants, and the timed loop binds each polygon's layer before asking the engine for its
// pattern. The GEOS side uses the bound engine just to convert millimetres, then works on lattices
// and geometries built before its timing starts. The step below feeds both sides, which keeps
// their lattices at the same pitch.
constexpr double kStepMm = 4;

struct Polygon {
    QemLayer* layer;
    int32_t index;
};

struct Fixture {
    std::vector<Polygon> polygons;
    CLineSymbol symbol;
    // Refers to the area runner that symbol hands out; nothing here deletes it.
    LineSymbolEngine* engine = nullptr;
};

// Each call adds a separate list under the same key 1. The variants differ in ATTR, so attr is
// what tells their references apart.
int32_t Define(CLineSymbol& symbol, int32_t attr, int32_t mode)
{
    auto list = std::make_unique<SYMLIST>();
    list->TYPE = kSymbolTypeArea, list->KEY = 1, list->ID = 1;
    SYMDEF def;
    def.ID = 1, def.ATTR = attr, def.MATMODE = mode;
    def.DXY = _FPOINT(kStepMm, kStepMm, 0);
    PART box;
    box.Code = kFigureBox;
    // The first two values are the box's 2 mm sides. BM_PatternGeosPrepared asks for a half size
    // of 1.0, so the two must change together.
    box.Values = {2, 2, -1, 0};
    def.Parts = {box};
    list->Symdefs.push_back(def);
    symbol.AddList(std::move(list));
    return MakeSymbolRef(kSymbolTypeArea, 1, attr);
}

// Runs its setup on the first call and keeps the fixture until the process ends. Attribute 1 gets
// mode 0 for the plain grid, attribute 2 gets mode 1 for the staggered one.
Fixture& Data()
{
    static Fixture* f = [] {
        auto* fixture = new Fixture;
        QemMgr* project = sample_bench::SampleDocument("line_symbol_pattern_bench").GetQemMgr();
        for (int l = 0; l < project->GetLayerCount(); ++l) {
            QemLayer* layer = project->GetLayerAt(l);
            if (!layer) continue;
            // Indices start at 1 and include the used count. Null and zero-status rows are dropped
            // here, which is why later code reads GetPol(index) without a test.
            for (int32_t i = 1; i <= layer->GetUsedCount(kElmPol); ++i)
                if (const LayerPol* p = layer->GetPol(i); p && p->Status)
                    fixture->polygons.push_back({layer, i});
        }
        fixture->engine = dynamic_cast<LineSymbolEngine*>(&fixture->symbol.GetAreaRunner());
        Define(fixture->symbol, 1, 0);
        Define(fixture->symbol, 2, 1);
        return fixture;
    }();
    return *f;
}

void Bind(Fixture& f, QemLayer* layer)
{
    SymbolBinding b;
    b.Layer = layer;
    b.Frame = layer;
    b.Shapes = f.symbol.GetShapeList();
    f.engine->Bind(b);
}

// Data is called before the loop to keep chart loading out of the timing. Binding stays inside it,
// because neighbours in the flat polygon list may belong to different layers.
void RunPattern(benchmark::State& state, int32_t attr)
{
    Fixture& f = Data();
    std::vector<_FPOINT> points;
    int64_t placed = 0;
    for (auto _ : state) {
        f.engine->BeginPaint();
        for (const Polygon& p : f.polygons) {
            Bind(f, p.layer);
            f.engine->PolygonPattern(f.symbol, MakeSymbolRef(kSymbolTypeArea, 1, attr), p.index, 0, points,
                                     nullptr);
            placed += int64_t(points.size());
        }
    }
    state.counters["placements/s"] = benchmark::Counter(double(placed), benchmark::Counter::kIsRate);
    state.counters["polygons"] = double(f.polygons.size());
}

void BM_PatternGrid(benchmark::State& state) { RunPattern(state, 1); }
void BM_PatternStaggered(benchmark::State& state) { RunPattern(state, 2); }

// The grid's lattice points of a polygon, as the engine lays them out from
// the polygon's inner point, and its rings.
struct Lattice {
    std::vector<_FPOINT> points;
    double ux = 0, uy = 0;  // the box's half size
    ZuArray<_FPOINT> rings;
    ZuArray<int32_t> ends;
};

void BM_PatternGeosPrepared(benchmark::State& state)
{
    Fixture& f = Data();
    std::vector<Lattice> lattices;
    for (const Polygon& p : f.polygons) {
        Lattice l;
        if (!p.layer->GetPolPointsEx(p.index, l.rings, &l.ends, 1, 0)) continue;
        PolyMask mask;
        _FPOINT inner;
        // A polygon without rings or an inner point is left out, so this side may cover fewer
        // polygons than RunPattern visits.
        if (!mask.FindLabelPoint(l.rings.GetData(), l.rings.GetSize(), inner)) continue;
        Bind(f, p.layer);
        const std::pair<double, double> unit = f.engine->AxisUnits(1.0);
        l.ux = unit.first, l.uy = unit.second;
        const double s = f.engine->ToUnits(kStepMm);
        const FRect& box = p.layer->GetPol(p.index)->Extent;
        // Estimates the lattice size before building it: a 40 by 20 box at step 4 gives 10 * 5 =
        // 50 points. Writing the test as !(s > 0) also rejects a NaN step.
        if (!(s > 0) || (box.x1 - box.x0) / s * (box.y1 - box.y0) / s > LineSymbolEngine::kMaxPatternLattice)
            continue;
        // Steps back from the inner point in whole steps to at or just before the box edge, so the
        // inner point stays on the lattice. With inner.x 10, box.x0 1 and s 4, ceil(2.25) is 3 and
        // x0 is -2, giving -2, 2, 6, 10.
        const double x0 = inner.x - std::ceil((inner.x - box.x0) / s) * s;
        const double y0 = inner.y - std::ceil((inner.y - box.y0) / s) * s;
        for (double x = x0; x <= box.x1; x += s)
            for (double y = y0; y <= box.y1; y += s) l.points.emplace_back(x, y, 0);
        lattices.push_back(std::move(l));
    }
    GEOSContextHandle_t c = GEOS_init_r();
    std::vector<GEOSGeometry*> shapes;
    std::vector<const GEOSPreparedGeometry*> prepared;
    for (const Lattice& l : lattices) {
        std::vector<GEOSGeometry*> rings;
        for (int k = 0; k < l.ends.GetSize(); ++k) {
            // From the third ring on, one point between rings is skipped. Ends of 5, 9, 14 give
            // points 0-4, 5-8 and 10-13, and point 9 belongs to no ring.
            const int32_t start = k == 0 ? 0 : (k == 1 ? l.ends[0] : l.ends[k - 1] + 1);
            const int32_t n = l.ends[k] - start;
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(c, unsigned(n), 2);
            for (int32_t i = 0; i < n; ++i)
                GEOSCoordSeq_setXY_r(c, seq, unsigned(i), l.rings[start + i].x, l.rings[start + i].y);
            rings.push_back(GEOSGeom_createLinearRing_r(c, seq));
        }
        // The polygon takes ownership of its rings, as each ring took its sequence, so only the
        // polygon is destroyed later. The first ring is the shell and the rest are holes.
        GEOSGeometry* g = rings.empty() ? nullptr
                                        : GEOSGeom_createPolygon_r(c, rings[0], rings.data() + 1,
                                                                   unsigned(rings.size() - 1));
        // Null entries are pushed too, because shapes and prepared must keep the same indices as
        // lattices.
        shapes.push_back(g);
        prepared.push_back(g ? GEOSPrepare_r(c, g) : nullptr);
    }
    int64_t tested = 0, inside = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < lattices.size(); ++i) {
            if (!prepared[i]) continue;
            for (const _FPOINT& q : lattices[i].points) {
                bool all = true;
                // Bit 0 of k picks the x side and bit 1 the y side, so k = 2 is left in x and up
                // in y. The first corner outside ends the test.
                for (int k = 0; k < 4 && all; ++k) {
                    const Lattice& l = lattices[i];
                    GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(c, q.x + (k & 1 ? l.ux : -l.ux),
                                                                    q.y + (k & 2 ? l.uy : -l.uy));
                    // GEOS returns 2 on an exception, so comparing with 1 counts a failed test as
                    // outside.
                    all = GEOSPreparedContains_r(c, prepared[i], pt) == 1;
                    GEOSGeom_destroy_r(c, pt);
                }
                inside += all;
                ++tested;
            }
        }
    }
    state.counters["lattice points/s"] = benchmark::Counter(double(tested), benchmark::Counter::kIsRate);
    state.counters["inside"] = double(inside) / std::max<double>(1, double(state.iterations()));
    // A prepared geometry refers to its source polygon, so it goes first, then the polygons, then
    // the context.
    for (const GEOSPreparedGeometry* p : prepared)
        if (p) GEOSPreparedGeom_destroy_r(c, p);
    for (GEOSGeometry* g : shapes)
        if (g) GEOSGeom_destroy_r(c, g);
    GEOS_finish_r(c);
}

}  // namespace

BENCHMARK(BM_PatternGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternStaggered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternGeosPrepared)->Unit(benchmark::kMillisecond);
