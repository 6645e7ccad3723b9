// Thinning and moving a whole layer, each beside what a user would
// otherwise run (GEOS's C API, 3.11, for the thinning):
// - Douglas-Peucker over 1,000,000 vertices (1,000 traced-looking random
//   walks of 1,000 points): QemLayer::SimplifyArcs method 4 (planning every
//   arc, then replacing the points with undo and extents) against
//   GEOSSimplify of the same lines, tolerance 0.5; items are vertices;
//   the first run compares the vertex counts;
// - an affine move of the same layer: QemLayer::TransformAffine (fit,
//   every node, arc point and label, extents and stamps) against a plain
//   loop of ZuAffine::Apply over one coordinate array; items are vertices.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "engine/layer/qem_layer.h"
#include "util/gfx/zu_fit.h"

namespace {

constexpr int kLines = 1000;
constexpr int kPoints = 1000;
constexpr double kTolerance = 0.5;

const std::vector<std::vector<_FPOINT>>& Lines()
{
    static const std::vector<std::vector<_FPOINT>> lines = [] {
        std::mt19937 rng(99);
        std::normal_distribution<double> step(0, 0.3);
        std::vector<std::vector<_FPOINT>> out(kLines);
        for (int l = 0; l < kLines; ++l) {
            double x = l * 10.0, y = 0;
            for (int i = 0; i < kPoints; ++i) {
                out[l].emplace_back(x, y);
                x += 0.2 + step(rng) * 0.2;
                y += step(rng);
            }
        }
        return out;
    }();
    return lines;
}

std::unique_ptr<QemLayer> MakeLayer()
{
    auto layer = std::make_unique<QemLayer>();
    layer->SetUndoSwitch(0);
    for (const auto& line : Lines()) layer->AddArc(line.data(), static_cast<int32_t>(line.size()), 0);
    return layer;
}

int64_t LiveVertices(QemLayer& layer)
{
    int64_t n = 0;
    for (int32_t a = 1; a <= layer.GetUsedCount(kElmArc); ++a)
        if (const LayerArc* arc = layer.GetArc(a)) n += arc->Count;
    return n;
}

struct Geos {
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    Geos()
    {
        for (const auto& line : Lines()) {
            GEOSCoordSequence* s = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(line.size()), 2);
            for (size_t i = 0; i < line.size(); ++i)
                GEOSCoordSeq_setXY_r(ctx, s, static_cast<unsigned>(i), line[i].x, line[i].y);
            lines.push_back(GEOSGeom_createLineString_r(ctx, s));
        }
    }
    ~Geos()
    {
        for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(ctx, g);
        GEOS_finish_r(ctx);
    }
};
Geos& G()
{
    static Geos g;
    return g;
}

int64_t GeosSimplifiedVertices()
{
    int64_t n = 0;
    for (GEOSGeometry* line : G().lines) {
        GEOSGeometry* s = GEOSSimplify_r(G().ctx, line, kTolerance);
        n += GEOSGetNumCoordinates_r(G().ctx, s);
        GEOSGeom_destroy_r(G().ctx, s);
    }
    return n;
}

void BM_SimplifyArcsDouglasPeucker(benchmark::State& state)
{
    bool compared = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QemLayer> layer = MakeLayer();
        state.ResumeTiming();
        benchmark::DoNotOptimize(layer->SimplifyArcs(4, kTolerance, 0, 0, 0, nullptr));
        state.PauseTiming();
        if (!compared) {
            const int64_t ours = LiveVertices(*layer), theirs = GeosSimplifiedVertices();
            if (ours != theirs)
                std::fprintf(stderr, "simplified vertices differ: %lld against GEOS %lld\n",
                             static_cast<long long>(ours), static_cast<long long>(theirs));
            compared = true;
        }
        layer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kPoints);
}
BENCHMARK(BM_SimplifyArcsDouglasPeucker)->Unit(benchmark::kMillisecond);

void BM_GeosSimplify(benchmark::State& state)
{
    G();
    for (auto _ : state) benchmark::DoNotOptimize(GeosSimplifiedVertices());
    state.SetItemsProcessed(state.iterations() * kLines * kPoints);
}
BENCHMARK(BM_GeosSimplify)->Unit(benchmark::kMillisecond);

std::vector<_BPOS> AffinePairs()
{
    // A slight turn and stretch with a shift, as a georeference would give.
    std::vector<_BPOS> pairs;
    const double src[4][2] = {{0, 0}, {10000, 0}, {10000, 200}, {0, 200}};
    for (const auto& s : src) {
        _BPOS p;
        p.status = 1;
        p.P = _FPOINT(s[0], s[1], 0);
        p.R = _FPOINT(1.0001 * s[0] - 0.0002 * s[1] + 5, 0.0002 * s[0] + 0.9999 * s[1] - 3, 0);
        p.W = 1;
        pairs.push_back(p);
    }
    return pairs;
}

void BM_TransformAffineLayer(benchmark::State& state)
{
    std::unique_ptr<QemLayer> layer = MakeLayer();
    const std::vector<_BPOS> pairs = AffinePairs();
    CoordInfoRecord frame;
    layer->GetRecord(frame);
    for (auto _ : state) benchmark::DoNotOptimize(layer->TransformAffine(pairs, frame, 0, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * kLines * kPoints);
}
BENCHMARK(BM_TransformAffineLayer)->Unit(benchmark::kMillisecond);

void BM_PlainAffineLoop(benchmark::State& state)
{
    std::vector<_FPOINT> all;
    for (const auto& line : Lines()) all.insert(all.end(), line.begin(), line.end());
    ZuAffine affine;
    affine.a = 1.0001;
    affine.b = -0.0002;
    affine.c = 5;
    affine.d = 0.0002;
    affine.e = 0.9999;
    affine.f = -3;
    for (auto _ : state) {
        for (_FPOINT& p : all) {
            _FPOINT out;
            affine.Apply(p, out);
            p = out;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kPoints);
}
BENCHMARK(BM_PlainAffineLoop)->Unit(benchmark::kMillisecond);

}  // namespace
