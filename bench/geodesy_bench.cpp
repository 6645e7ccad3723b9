// Forward and inverse Transverse Mercator (UTM zone 53 on GRS80) and plane
// rectangular (zone 9) conversions per second, beside PROJ's C API on the
// same points. PROJ is reached through dlopen so that no kiv library links
// it; its exact tmerc (the default) and the +approx series are both timed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/proj_bench.h"
#include "engine/geo/plane_rect.h"
#include "engine/geo/transverse_mercator.h"

namespace {

// Factor from degrees to radians; the grids are in degrees, while TransverseMercator and the PROJ
// definitions here work in radians.
constexpr double kDeg = std::numbers::pi / 180;

// A 64 x 64 grid over 3 x 3 degrees about the meridian and 36 N, the size of
// a chart window's vertices.
std::vector<_FPOINT> LonLatGrid(double lon0, double lat0)
{
    // Dividing by 63, not 64, puts points on both borders: about 135 E, i = 0 gives 133.5 and i =
    // 63 gives 136.5.
    std::vector<_FPOINT> pts;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) pts.emplace_back(lon0 - 1.5 + i * 3.0 / 63, lat0 - 1.5 + j * 3.0 / 63);
    return pts;
}

// Shared body of the PROJ benchmarks. The inputs are prepared before the timed loop, and each
// iteration converts the whole grid, so items are points. plane selects the grid and has to agree
// with the central meridian in definition.
void RunProj(benchmark::State& state, const char* definition, PJ_DIRECTION dir, bool plane)
{
    const ProjLibrary& p = TheProj();
    PJ* pj = p.Make(definition);
    if (!pj) {
        state.SkipWithError("PROJ not available");
        return;
    }
    // 139 degrees 50 minutes is the meridian of the zone 9 definitions, 135 that of UTM zone 53.
    const auto grid = plane ? LonLatGrid(139 + 50 / 60.0, 36) : LonLatGrid(135, 36);
    std::vector<PJ_COORD> in;
    for (const auto& g : grid) {
        PJ_COORD c{};
        c.v[0] = g.x * kDeg;
        c.v[1] = g.y * kDeg;
        // Inverse runs need projected input, so the same object first projects the point forward;
        // only the way back is timed.
        if (dir == PJ_INV) c = p.trans(pj, PJ_FWD, c);
        in.push_back(c);
    }
    for (auto _ : state) {
        for (const PJ_COORD& c : in) benchmark::DoNotOptimize(p.trans(pj, dir, c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    // The early return above needs no such call, since no object was made there.
    p.destroy(pj);
}

// Zone 53 implies the meridian 135 E, the scale 0.9996 and the false easting 500000 that the
// TransverseMercator benchmarks set explicitly.
constexpr const char* kUtm53 = "+proj=utm +zone=53 +ellps=GRS80";
constexpr const char* kUtm53Approx = "+proj=utm +zone=53 +ellps=GRS80 +approx";
constexpr const char* kZone9 =
    "+proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80";
constexpr const char* kZone9Approx =
    "+proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 "
    "+approx";

void BM_Tm_Forward(benchmark::State& state)
{
    TransverseMercator tm;
    // GRS80's semi-major axis and flattening come first; the angles are in radians.
    tm.SetParameters(6378137, 1 / 298.257222101, 0, 135 * kDeg, 500000, 0, 0.9996);
    const auto grid = LonLatGrid(135, 36);
    for (auto _ : state) {
        for (const auto& g : grid) {
            double e, n;
            // Latitude goes first here, although the grid keeps longitude in x. The two outputs
            // are also passed to DoNotOptimize, so that computing them cannot be dropped as
            // unused.
            benchmark::DoNotOptimize(tm.GeodeticToTm(g.y * kDeg, g.x * kDeg, e, n));
            benchmark::DoNotOptimize(e);
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

void BM_Tm_Inverse(benchmark::State& state)
{
    TransverseMercator tm;
    tm.SetParameters(6378137, 1 / 298.257222101, 0, 135 * kDeg, 500000, 0, 0.9996);
    std::vector<_FPOINT> en;
    for (const auto& g : LonLatGrid(135, 36)) {
        double e = 0, n = 0;
        // The inverse is fed with this class's own forward results, computed outside the timed
        // loop.
        tm.GeodeticToTm(g.y * kDeg, g.x * kDeg, e, n);
        en.emplace_back(e, n);
    }
    for (auto _ : state) {
        for (const auto& p : en) {
            double lat, lon;
            benchmark::DoNotOptimize(tm.TmToGeodetic(p.x, p.y, lat, lon));
            benchmark::DoNotOptimize(lat);
            benchmark::DoNotOptimize(lon);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(en.size()));
}

void BM_PlaneRect_Forward(benchmark::State& state)
{
    const PlaneRectSystem* sys = PlaneRectSystemTable::Get(9, 1);
    const auto grid = LonLatGrid(139 + 50 / 60.0, 36);
    for (auto _ : state) {
        for (const auto& g : grid) {
            _FPOINT out;
            // Unlike GeodeticToTm, this call gets the grid point in degrees, unscaled.
            sys->FromLonLat(g, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

void BM_PlaneRect_Inverse(benchmark::State& state)
{
    const PlaneRectSystem* sys = PlaneRectSystemTable::Get(9, 1);
    std::vector<_FPOINT> xy;
    for (const auto& g : LonLatGrid(139 + 50 / 60.0, 36)) {
        _FPOINT p;
        // Projected input for the timed inverse, made by the same system.
        sys->FromLonLat(g, p);
        xy.push_back(p);
    }
    for (auto _ : state) {
        for (const auto& p : xy) {
            _FPOINT out;
            sys->ToLonLat(p, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xy.size()));
}

// The last argument must match the definition: false for UTM, true for zone 9. A wrong pairing
// would centre the grid almost 5 degrees away from the projection's meridian and time a different
// case.
void BM_Proj_Tm_Forward(benchmark::State& s) { RunProj(s, kUtm53, PJ_FWD, false); }
void BM_Proj_Tm_Inverse(benchmark::State& s) { RunProj(s, kUtm53, PJ_INV, false); }
void BM_ProjApprox_Tm_Forward(benchmark::State& s) { RunProj(s, kUtm53Approx, PJ_FWD, false); }
void BM_ProjApprox_Tm_Inverse(benchmark::State& s) { RunProj(s, kUtm53Approx, PJ_INV, false); }
void BM_Proj_PlaneRect_Forward(benchmark::State& s) { RunProj(s, kZone9, PJ_FWD, true); }
void BM_Proj_PlaneRect_Inverse(benchmark::State& s) { RunProj(s, kZone9, PJ_INV, true); }
void BM_ProjApprox_PlaneRect_Forward(benchmark::State& s) { RunProj(s, kZone9Approx, PJ_FWD, true); }
void BM_ProjApprox_PlaneRect_Inverse(benchmark::State& s) { RunProj(s, kZone9Approx, PJ_INV, true); }

}  // namespace

// Benchmarks run in the order of registration, so each conversion is reported directly above its
// two PROJ counterparts.
BENCHMARK(BM_Tm_Forward);
BENCHMARK(BM_Proj_Tm_Forward);
BENCHMARK(BM_ProjApprox_Tm_Forward);
BENCHMARK(BM_Tm_Inverse);
BENCHMARK(BM_Proj_Tm_Inverse);
BENCHMARK(BM_ProjApprox_Tm_Inverse);
BENCHMARK(BM_PlaneRect_Forward);
BENCHMARK(BM_Proj_PlaneRect_Forward);
BENCHMARK(BM_ProjApprox_PlaneRect_Forward);
BENCHMARK(BM_PlaneRect_Inverse);
BENCHMARK(BM_Proj_PlaneRect_Inverse);
BENCHMARK(BM_ProjApprox_PlaneRect_Inverse);
