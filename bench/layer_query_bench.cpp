// Finding the polygon at a point over a layer of 10,000 square polygons
// (a 100 x 100 grid, each a closed arc), 100,000 points per run: the
// layer's own walk over the top-level polygons against the same lookup
// through the layer's cover quadtree. Items are points.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/layer/qem_layer.h"

namespace {

constexpr int kSide = 100;
constexpr int kPoints = 100000;

QemLayer& GridLayer()
{
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const double x = c, y = r;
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

}  // namespace
