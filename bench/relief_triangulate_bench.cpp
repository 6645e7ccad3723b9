// Building a network from contour lines (QemTin::BuildFromLayer, arc
// vertices) beside CGAL's Delaunay_triangulation_2 and Qhull's qdelaunay
// (qhull_r) on the same points: points per second for 1k and 10k vertices,
// and the two contour stages (flat-triangle filling, arc segments as
// constraint lines) on top, at 100k vertices as well for the plain build;
// the constraint passes scan every edge record for each contour segment,
// pass after pass, and at 10k vertices ran beyond a quarter of an hour, so
// they are shown at 1k only.

#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "engine/layer/qem_layer.h"
#include "engine/relief/qem_tin.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

// Concentric, wobbling contour rings of a hill every 5 m of height, about
// `vertices` vertices in all (60 per ring).
std::vector<std::vector<_FPOINT>> Contours(int vertices)
{
    std::vector<std::vector<_FPOINT>> rings;
    const int per = 60;
    const int count = std::max(1, vertices / per);
    for (int r = 0; r < count; ++r) {
        std::vector<_FPOINT> ring;
        const double radius = 40.0 + 25.0 * r;
        for (int k = 0; k <= per; ++k) {
            const double a = 2 * M_PI * (k % per) / per + r * 0.37;
            const double wobble = 1 + 0.08 * std::sin(5 * a + r);
            ring.emplace_back(radius * wobble * std::cos(a), radius * wobble * std::sin(a),
                              5.0 * (count - r));
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

std::unique_ptr<QemLayer> ContourLayer(const std::vector<std::vector<_FPOINT>>& rings)
{
    auto layer = std::make_unique<QemLayer>();
    layer->ReserveArcs(static_cast<int32_t>(rings.size()) + 1);
    for (size_t i = 0; i < rings.size(); ++i) {
        LayerArc* arc = layer->GetArc(static_cast<int32_t>(i) + 1, 1);
        arc->Status = 1;
        layer->SetArcPoints(*arc, rings[i].data(), static_cast<int32_t>(rings[i].size()));
        layer->SetUsedCount(kElmArc, static_cast<int32_t>(i) + 1);
        layer->UpdateArcExtent(arc);
    }
    return layer;
}

std::vector<_FPOINT> Flat(const std::vector<std::vector<_FPOINT>>& rings)
{
    std::vector<_FPOINT> out;
    for (const auto& ring : rings) out.insert(out.end(), ring.begin(), ring.end() - 1);
    return out;
}

void BM_BuildFromLayer(benchmark::State& state)
{
    const auto rings = Contours(static_cast<int>(state.range(0)));
    auto layer = ContourLayer(rings);
    const int options = static_cast<int>(state.range(1));
    for (auto _ : state) {
        QemTin tin;
        benchmark::DoNotOptimize(tin.BuildFromLayer(layer.get(), 0, options, options & 1 ? -1 : 0, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Flat(rings).size()));
}

void BM_CgalDelaunay(benchmark::State& state)
{
    const auto points = Flat(Contours(static_cast<int>(state.range(0))));
    std::vector<Kernel::Point_2> p;
    for (const _FPOINT& q : points) p.emplace_back(q.x, q.y);
    for (auto _ : state) {
        Delaunay dt(p.begin(), p.end());
        benchmark::DoNotOptimize(dt.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_QhullDelaunay(benchmark::State& state)
{
    const auto points = Flat(Contours(static_cast<int>(state.range(0))));
    std::vector<coordT> coords;
    for (const _FPOINT& q : points) coords.insert(coords.end(), {q.x, q.y});
    char options[] = "qhull d Qt Qbb Qc Qz";
    for (auto _ : state) {
        qhT qh_qh;
        qhT* qh = &qh_qh;
        QHULL_LIB_CHECK
        qh_zero(qh, nullptr);
        const int failed = qh_new_qhull(qh, 2, static_cast<int>(points.size()), coords.data(), False, options,
                                        nullptr, nullptr);
        benchmark::DoNotOptimize(failed);
        benchmark::DoNotOptimize(qh->num_facets);
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

}  // namespace

BENCHMARK(BM_BuildFromLayer)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalDelaunay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QhullDelaunay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
