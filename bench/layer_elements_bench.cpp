// The layer's element arrays against what a user would otherwise pick, a
// std::vector of the same records: walking a 1M-arc layer's live arcs
// (GetArc, HasFlag) and growing a layer arc by arc. Items are arcs, so the
// reported time per item is ns per element.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/layer/qem_layer.h"

namespace {

// Fill writes the same records into a layer and into a plain vector, so each layer benchmark has a
// vector counterpart doing equal work. BigLayer and BigVector build their data on first use and
// keep it, which leaves only the reading inside the timed walks; the two growing benchmarks start
// from a new container in every iteration. Arcs are numbered from 1 on both sides, so the vector
// carries one extra record at index 0.
constexpr int32_t kArcs = 1000000;

// Every seventh arc deleted, every third selected.
void Fill(LayerArc& a, int32_t i)
{
    a.Status = i % 7 == 0 ? 0 : 1;
    a.Flag = i % 3 == 0 ? uint32_t{kElmSelected} : 0u;
    a.N1 = i;
    a.N2 = i + 1;
    a.Count = 2;
}

// The layer is never deleted: it lives until the process ends and no destructor runs at exit.
QemLayer& BigLayer()
{
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        l->ReserveArcs(kArcs);
        l->SetUsedCount(kElmArc, kArcs);
        for (int32_t i = 1; i <= kArcs; ++i) Fill(*l->GetArc(i, 1), i);
        return l;
    }();
    return *layer;
}

const std::vector<LayerArc>& BigVector()
{
    static const std::vector<LayerArc> arcs = [] {
        std::vector<LayerArc> v(static_cast<size_t>(kArcs) + 1);
        for (int32_t i = 1; i <= kArcs; ++i) Fill(v[static_cast<size_t>(i)], i);
        return v;
    }();
    return arcs;
}

void WalkLayer(benchmark::State& state)
{
    QemLayer& layer = BigLayer();
    for (auto _ : state) {
        int64_t sum = 0;
        const int32_t n = layer.GetUsedCount(kElmArc);
        for (int32_t i = 1; i <= n; ++i) {
            const LayerArc* a = layer.GetArc(i);
            // Null stands for a deleted arc, the counterpart of the Status test in WalkVector. Arc
            // 3 is live and selected and adds 4; arc 21 is selected too, but 21 % 7 is 0, so it
            // adds nothing.
            if (!a) continue;
            if (layer.HasFlag(kElmArc, i, kElmSelected)) sum += a->N2;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Deleted arcs count as items as well, so the time is per record visited, not per live arc.
    state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(WalkLayer)->Unit(benchmark::kMillisecond);

void WalkVector(benchmark::State& state)
{
    const std::vector<LayerArc>& arcs = BigVector();
    for (auto _ : state) {
        int64_t sum = 0;
        const auto n = static_cast<int32_t>(arcs.size()) - 1;
        for (int32_t i = 1; i <= n; ++i) {
            const LayerArc& a = arcs[static_cast<size_t>(i)];
            if (a.Status != 1) continue;
            if (a.Flag & kElmSelected) sum += a.N2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(WalkVector)->Unit(benchmark::kMillisecond);

void GrowLayer(benchmark::State& state)
{
    for (auto _ : state) {
        QemLayer layer;
        for (int32_t i = 1; i <= kArcs; ++i) {
            layer.ReserveArcs(1);
            layer.SetUsedCount(kElmArc, i);
            Fill(*layer.GetArc(i, 1), i);
        }
        benchmark::DoNotOptimize(layer.GetArc(kArcs, 1));
    }
    state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(GrowLayer)->Unit(benchmark::kMillisecond);

void GrowVector(benchmark::State& state)
{
    for (auto _ : state) {
        // The one record made here takes index 0, so arc i lands at index i. The vector is also
        // freed inside the loop, as the layer is in GrowLayer, and both times include that.
        std::vector<LayerArc> arcs(1);
        for (int32_t i = 1; i <= kArcs; ++i) {
            arcs.emplace_back();
            Fill(arcs.back(), i);
        }
        benchmark::DoNotOptimize(arcs.data());
    }
    state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(GrowVector)->Unit(benchmark::kMillisecond);

}  // namespace
