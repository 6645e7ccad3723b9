// Topology building of the vector layer beside GEOS's polygonizer (its C
// API, 3.11), on line work that is already noded:
// - a street grid of 1,000,000 arcs (707 x 707 blocks, one 2-point arc per
//   block side);
// - a coastline-like layer of 100,000 arcs: a wavy closed shore of 90,000
//   segments around 1,000 square islands of 10 segments each.
// QemLayer::BuildTopology (label points off, no micro test) against
// GEOSPolygonize of the same segments; items are arcs (arcs per second).
// The first run of each compares the number of faces. peak_MB: how far
// the process's peak resident size rose above its resident size before the
// case (the peak is reset first), the case's working memory beside its input.

#include <benchmark/benchmark.h>

#include <geos_c.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/layer/qem_layer.h"

namespace {

using Lines = std::vector<std::vector<_FPOINT>>;

const Lines& Streets()
{
    static const Lines lines = [] {
        constexpr int kSide = 707;
        Lines out;
        out.reserve(2 * kSide * (kSide + 1));
        for (int r = 0; r <= kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                out.push_back({{double(c), double(r)}, {double(c + 1), double(r)}});
                out.push_back({{double(r), double(c)}, {double(r), double(c + 1)}});
            }
        return out;
    }();
    return lines;
}

const Lines& Coast()
{
    static const Lines lines = [] {
        Lines out;
        constexpr int kShore = 90000;
        std::vector<_FPOINT> ring;
        for (int i = 0; i < kShore; ++i) {
            const double a = 2 * M_PI * i / kShore;
            const double r = 10000 + 300 * std::sin(37 * a) + 120 * std::sin(211 * a);
            ring.push_back({r * std::cos(a), r * std::sin(a)});
        }
        for (int i = 0; i < kShore; ++i) out.push_back({ring[i], ring[(i + 1) % kShore]});
        for (int k = 0; k < 1000; ++k) {
            const double x = -5000 + (k % 40) * 250.0, y = -5000 + (k / 40) * 400.0;
            const _FPOINT c[] = {{x, y},
                                 {x + 50, y},
                                 {x + 100, y},
                                 {x + 100, y + 50},
                                 {x + 100, y + 100},
                                 {x + 50, y + 100},
                                 {x, y + 100},
                                 {x, y + 66},
                                 {x, y + 33},
                                 {x, y + 10}};
            for (int i = 0; i < 10; ++i) out.push_back({c[i], c[(i + 1) % 10]});
        }
        return out;
    }();
    return lines;
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
double StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atof(line.c_str() + n + 1);
    return 0;
}

// Resets the peak to the current resident size; answers that size in kB.
double ResetPeak()
{
    // Memory freed by earlier cases goes back first, so this case's use
    // shows in the peak.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS");
}

void SetPeak(benchmark::State& state, double baseKb)
{
    state.counters["peak_MB"] = (StatusKb("VmHWM") - baseKb) / 1024;
}

QemLayer* MakeLayer(const Lines& lines)
{
    auto* layer = new QemLayer;
    layer->ReserveArcs(static_cast<int32_t>(lines.size()));
    for (const auto& l : lines) layer->AddArc(l.data(), int32_t(l.size()), -1000);
    layer->RebuildNodeLinks(0, nullptr);
    return layer;
}

int32_t OurFaces(QemLayer& layer)
{
    int32_t stats[8] = {};
    layer.BuildTopology(0, 1, 1, stats, 0x8000000, nullptr);
    return stats[0];
}

int GeosFaces(const Lines& lines)
{
    GEOSContextHandle_t c = GEOS_init_r();
    std::vector<GEOSGeometry*> geoms;
    geoms.reserve(lines.size());
    for (const auto& l : lines) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(c, static_cast<unsigned>(l.size()), 2);
        for (size_t i = 0; i < l.size(); ++i)
            GEOSCoordSeq_setXY_r(c, s, static_cast<unsigned>(i), l[i].x, l[i].y);
        geoms.push_back(GEOSGeom_createLineString_r(c, s));
    }
    GEOSGeometry* faces = GEOSPolygonize_r(c, geoms.data(), static_cast<unsigned>(geoms.size()));
    const int n = faces ? GEOSGetNumGeometries_r(c, faces) : 0;
    if (faces) GEOSGeom_destroy_r(c, faces);
    for (GEOSGeometry* g : geoms) GEOSGeom_destroy_r(c, g);
    GEOS_finish_r(c);
    return n;
}

template <const Lines& (*data)()>
void BM_BuildTopology_Ours(benchmark::State& state)
{
    static QemLayer* layer = MakeLayer(data());
    int32_t faces = 0;
    const double base = ResetPeak();
    for (auto _ : state) faces = OurFaces(*layer);
    SetPeak(state, base);
    state.counters["faces"] = faces;
    state.SetItemsProcessed(state.iterations() * int64_t(data().size()));
}

template <const Lines& (*data)()>
void BM_BuildTopology_GeosPolygonize(benchmark::State& state)
{
    int faces = 0;
    // The geometries are made inside the run: GEOSPolygonize takes them as
    // they come, as BuildTopology takes the layer's arcs.
    data();
    const double base = ResetPeak();
    for (auto _ : state) faces = GeosFaces(data());
    SetPeak(state, base);
    state.counters["faces"] = faces;
    state.SetItemsProcessed(state.iterations() * int64_t(data().size()));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_BuildTopology_Ours, Streets)
    ->Name("BuildTopology/streets_1M/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_TEMPLATE(BM_BuildTopology_GeosPolygonize, Streets)
    ->Name("BuildTopology/streets_1M/GeosPolygonize")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_TEMPLATE(BM_BuildTopology_Ours, Coast)
    ->Name("BuildTopology/coast_100k/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_BuildTopology_GeosPolygonize, Coast)
    ->Name("BuildTopology/coast_100k/GeosPolygonize")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
