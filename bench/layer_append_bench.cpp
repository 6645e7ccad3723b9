// Appending a layer of 100,000 arcs (10 points each, on a grid of shared
// nodes, one integer attribute per arc) to an empty layer: QemLayer::
// AppendLayer with arcs, nodes and their attributes by name, against a
// plain copy of the same records (element heads, point arrays, node arc
// lists and the attribute rows into vectors), the floor any copy pays.
// Items are arcs (arcs per second). With KIV_BENCH_APPEND_SAVE set to a
// path (".nav" binary, ".navex" XML) the first appended layer is saved
// there, so that two builds' results can be compared byte for byte (under
// a frozen clock: the records carry their change times). Compare the two
// rows in separate processes (one --benchmark_filter each): in the heap
// that the append's one large list block leaves behind, the plain copy's
// many small allocations fault in fresh pages (twenty times the page
// faults of a process of its own), which would flatter the append.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"

namespace {

constexpr int kArcs = 100000;

QemLayer& Source()
{
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        l->ReserveArcs(kArcs + 10);
        // Rows of 10-point arcs end to end, 500 arcs a row.
        for (int i = 0; i < kArcs; ++i) {
            const double x = (i % 500) * 9.0, y = (i / 500) * 5.0;
            _FPOINT points[10];
            for (int k = 0; k < 10; ++k) points[k] = _FPOINT(x + k, y + (k % 2) * 0.5, 0);
            l->AddArc(points, 10, -1000);
        }
        l->RebuildNodeLinks(0, nullptr);
        QemDb* db = l->GetElmDb(kElmArc);
        db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
        db->SetRecordCount(l->GetUsedCount(kElmArc));
        for (int32_t a = 1; a <= l->GetUsedCount(kElmArc); ++a) db->SetValueInt(0, a, a % 97);
        return l;
    }();
    return *layer;
}

void BM_AppendLayer_Ours(benchmark::State& state)
{
    QemLayer& source = Source();
    const char* savePath = std::getenv("KIV_BENCH_APPEND_SAVE");
    for (auto _ : state) {
        QemLayer layer;
        layer.GetElmDb(kElmArc)->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
        benchmark::DoNotOptimize(layer.AppendLayer(&source, 0x1 | 0x10 | 0x20, nullptr));
        benchmark::DoNotOptimize(layer.GetUsedCount(kElmArc));
        if (savePath && *savePath) {
            state.PauseTiming();
            int code = 0;
            if (!layer.Save(QString::fromLocal8Bit(savePath), nullptr, 0, &code, nullptr))
                state.SkipWithError("saving the appended layer failed");
            savePath = nullptr;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kArcs);
}

void BM_AppendLayer_PlainCopy(benchmark::State& state)
{
    QemLayer& source = Source();
    QemDb* db = source.GetElmDb(kElmArc);
    for (auto _ : state) {
        std::vector<LayerArc> arcs;
        std::vector<std::vector<_FPOINT>> points;
        std::vector<LayerNode> nodes;
        std::vector<std::vector<int32_t>> lists;
        std::vector<int32_t> codes;
        const int32_t na = source.GetUsedCount(kElmArc), nn = source.GetUsedCount(kElmNode);
        arcs.reserve(size_t(na));
        points.reserve(size_t(na));
        codes.reserve(size_t(na));
        for (int32_t a = 1; a <= na; ++a) {
            const LayerArc* arc = source.GetArc(a);
            if (!arc) continue;
            arcs.push_back(*arc);
            points.emplace_back(arc->AP, arc->AP + arc->Count);
            codes.push_back(db->GetValueInt(0, a));
        }
        nodes.reserve(size_t(nn));
        lists.reserve(size_t(nn));
        for (int32_t n = 1; n <= nn; ++n) {
            const LayerNode* node = source.GetNode(n);
            if (!node) continue;
            nodes.push_back(*node);
            lists.emplace_back(node->A, node->A + node->Count);
        }
        benchmark::DoNotOptimize(arcs.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(lists.data());
        benchmark::DoNotOptimize(codes.data());
    }
    state.SetItemsProcessed(state.iterations() * kArcs);
}

}  // namespace

BENCHMARK(BM_AppendLayer_Ours)->Name("AppendLayer/arcs_100k/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLayer_PlainCopy)->Name("AppendLayer/arcs_100k/PlainCopy")->Unit(benchmark::kMillisecond);
