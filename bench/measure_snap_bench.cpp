// Snapping as the measuring tool does it on Shift (nodes and the nearest
// point on arcs of the current and every visible layer, 0xB009) over the
// sample chart at a harbour scale around 観音埼 (pointer places 3 pixels
// off the visible coast lines' vertices), beside GEOS: an STRtree of
// the same visible arcs as line strings and its nearest query with the
// nearest points on the line found, per snap.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <QtWidgets/QApplication>
#include <memory>
#include <vector>

#include "app/tools/qem_track.h"
#include "bench/bench_track_host.h"
#include "bench/sample_chart_bench.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/ui/zu_track.h"

namespace {

using Host = BenchTrackHost;

// The tool base with nothing of its own: Snap as every tool has it.
class Probe : public QemTrack {
public:
    Probe() : QemTrack(0) {}
};

struct Fixture {
    sample_bench::Document& doc;
    Host host;
    std::unique_ptr<CKiv2View> view;
    std::vector<_FPOINT> queries;
    _FPOINT tolerance;
};

Fixture& Data()
{
    static Fixture* f = [] {
        auto* fixture = new Fixture{sample_bench::SampleDocument("measure_snap_bench"), {}, nullptr, {}, {}};
        fixture->host.doc = &fixture->doc;
        SetTrackHost(&fixture->host);
        fixture->view = sample_bench::MakeView(fixture->doc, 1280, 900);
        fixture->host.view = fixture->view.get();
        fixture->view->CenterOn(_FPOINT(139.7450, 35.2560), 0);
        fixture->view->SetScale(25000, 0, 0);
        QApplication::processEvents();
        // Pointer places a few pixels off the coast lines in the window,
        // where a sailor measuring from the shore clicks.
        QemMgr* project = fixture->doc.GetQemMgr();
        FRect bounds;
        fixture->view->GetViewBounds(bounds);
        const double off = fixture->view->PixelsToWorld(3, 1);
        for (int l = 0; l < project->GetLayerCount(); ++l) {
            QemLayer* layer = project->GetLayerAt(l);
            if (!layer || !layer->IsVisible()) continue;
            for (int32_t a = 1; a <= layer->GetArcCountEx(); ++a) {
                const LayerArc* arc = layer->GetArc(a);
                if (!arc) continue;
                for (int32_t k = 0; k < arc->Count; k += 7) {
                    const _FPOINT& v = arc->AP[k];
                    if (v.x > bounds.x0 && v.x < bounds.x1 && v.y > bounds.y0 && v.y < bounds.y1)
                        fixture->queries.emplace_back(v.x + off, v.y - off);
                }
            }
        }
        if (fixture->queries.empty()) fixture->queries.emplace_back(139.7450, 35.2560);
        return fixture;
    }();
    return *f;
}

void BM_SnapMeasuringFlags(benchmark::State& state)
{
    Fixture& f = Data();
    auto tool = std::make_unique<Probe>();
    Probe* probe = tool.get();
    ZuTrack::StartTool(std::move(tool), {}, 0);
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        _FPOINT p = f.queries[i++ % f.queries.size()];
        found += probe->Snap(f.view.get(), p, 0xB009, 0, nullptr);
        benchmark::DoNotOptimize(p);
    }
    state.counters["found_share"] = benchmark::Counter(double(found) / double(state.iterations()));
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
}

void BM_SnapGeosStrtree(benchmark::State& state)
{
    Fixture& f = Data();
    QemMgr* project = f.doc.GetQemMgr();
    FRect bounds;
    f.view->GetViewBounds(bounds);
    GEOSContextHandle_t c = GEOS_init_r();
    GEOSSTRtree* tree = GEOSSTRtree_create_r(c, 10);
    std::vector<GEOSGeometry*> lines;
    for (int l = 0; l < project->GetLayerCount(); ++l) {
        QemLayer* layer = project->GetLayerAt(l);
        if (!layer || (!layer->IsVisible() && layer != project->GetCurLayer())) continue;
        for (int32_t a = 1; a <= layer->GetArcCountEx(); ++a) {
            const LayerArc* arc = layer->GetArc(a);
            if (!arc || arc->Count < 2) continue;
            if (arc->Extent.x1 < bounds.x0 || arc->Extent.x0 > bounds.x1 || arc->Extent.y1 < bounds.y0 ||
                arc->Extent.y0 > bounds.y1)
                continue;
            GEOSCoordSequence* s = GEOSCoordSeq_create_r(c, unsigned(arc->Count), 2);
            for (int32_t k = 0; k < arc->Count; ++k)
                GEOSCoordSeq_setXY_r(c, s, unsigned(k), arc->AP[k].x, arc->AP[k].y);
            GEOSGeometry* g = GEOSGeom_createLineString_r(c, s);
            lines.push_back(g);
            GEOSSTRtree_insert_r(c, tree, g, g);
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        const _FPOINT& q = f.queries[i++ % f.queries.size()];
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(c, q.x, q.y);
        const GEOSGeometry* nearest = GEOSSTRtree_nearest_r(c, tree, point);
        if (nearest) {
            GEOSCoordSequence* pair = GEOSNearestPoints_r(c, nearest, point);
            double x = 0, y = 0;
            if (pair) {
                GEOSCoordSeq_getXY_r(c, pair, 0, &x, &y);
                GEOSCoordSeq_destroy_r(c, pair);
            }
            benchmark::DoNotOptimize(x);
        }
        GEOSGeom_destroy_r(c, point);
    }
    state.counters["arcs"] = double(lines.size());
    state.counters["places"] = double(f.queries.size());
    GEOSSTRtree_destroy_r(c, tree);
    for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(c, g);
    GEOS_finish_r(c);
}

}  // namespace

BENCHMARK(BM_SnapMeasuringFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapGeosStrtree)->Unit(benchmark::kMicrosecond);
