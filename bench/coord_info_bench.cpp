// Data-to-degree conversions per second through a coordinate frame: a plane
// rectangular frame (system IX, JGD2011) converting one point at a time
// (CoordInfo::DataToDeg) and a batch (TransformPoints to a degree frame),
// beside PROJ on the same points: the EPSG:6677 -> EPSG:6668 operation a
// user would create with proj_create_crs_to_crs, point by point and in one
// proj_trans_generic call, and the bare inverse tmerc. PROJ is reached
// through dlopen so that no kiv library links it. The ground lengths of
// degree frames (MetresToDataLength) are timed as well: painters may ask for
// them per symbol.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/proj_bench.h"
#include "engine/base/coord_info.h"

namespace {

// A 64 x 64 grid over 60 x 60 km about the origin of system IX.
std::vector<_FPOINT> PlaneGrid()
{
    std::vector<_FPOINT> pts;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) pts.emplace_back(-30000 + i * 60000.0 / 63, -30000 + j * 60000.0 / 63);
    return pts;
}

CoordInfo PlaneFrame()
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 1;
    r.JGD = 2;
    r.RectKei = 9;
    r.RectQP[0] = {-30000, -30000};
    r.RectQP[2] = {30000, 30000};
    f.SetRecord(r);
    return f;
}

// EPSG:6677 to EPSG:6668 with x east, y north on both sides.
PJ* PlaneToDegrees(const ProjLibrary& p)
{
    if (!p.ctx) return nullptr;
    PJ* op = p.crsToCrs(p.ctx, "EPSG:6677", "EPSG:6668", nullptr);
    if (!op) return nullptr;
    PJ* norm = p.normalize(p.ctx, op);
    p.destroy(op);
    return norm;
}

void BM_CoordInfo_DataToDeg(benchmark::State& state)
{
    CoordInfo f = PlaneFrame();
    const auto grid = PlaneGrid();
    for (auto _ : state) {
        for (const _FPOINT& p : grid) {
            _FPOINT out;
            benchmark::DoNotOptimize(f.DataToDeg(p, out));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

void BM_CoordInfo_TransformPoints(benchmark::State& state)
{
    CoordInfo src = PlaneFrame();
    CoordInfo dst;
    dst.SetJgd(2);
    dst.SetCoordType(2);
    const auto grid = PlaneGrid();
    std::vector<_FPOINT> out(grid.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TransformPoints(src, grid.data(), dst, out.data(), static_cast<int>(grid.size())));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

// The plane grid through the operation one point a call, as a caller
// converting point by point would; the operation destroyed after.
void TransEach(benchmark::State& state, const ProjLibrary& p, PJ* op, PJ_DIRECTION dir)
{
    const auto grid = PlaneGrid();
    for (auto _ : state) {
        for (const _FPOINT& g : grid) {
            PJ_COORD c{};
            c.v[0] = g.x;
            c.v[1] = g.y;
            benchmark::DoNotOptimize(p.trans(op, dir, c));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
    p.destroy(op);
}

void BM_Proj_CrsToCrs_PerPoint(benchmark::State& state)
{
    const ProjLibrary& p = TheProj();
    PJ* op = PlaneToDegrees(p);
    if (!op) {
        state.SkipWithError("PROJ or its EPSG database not available");
        return;
    }
    TransEach(state, p, op, PJ_FWD);
}

void BM_Proj_CrsToCrs_Batch(benchmark::State& state)
{
    const ProjLibrary& p = TheProj();
    PJ* op = PlaneToDegrees(p);
    if (!op) {
        state.SkipWithError("PROJ or its EPSG database not available");
        return;
    }
    const auto grid = PlaneGrid();
    std::vector<double> x(grid.size()), y(grid.size());
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < grid.size(); ++i) {
            x[i] = grid[i].x;
            y[i] = grid[i].y;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(p.transGeneric(op, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(),
                                                sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
    p.destroy(op);
}

void BM_Proj_InverseTmerc(benchmark::State& state)
{
    const ProjLibrary& p = TheProj();
    PJ* pj = p.Make("+proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80");
    if (!pj) {
        state.SkipWithError("PROJ not available");
        return;
    }
    TransEach(state, p, pj, PJ_INV);
}

// Ground metres to degrees at a point, in the UTM projection (0) or by
// ellipsoidal distances (1).
void BM_CoordInfo_MetresToDataLength(benchmark::State& state)
{
    CoordInfo f;
    f.SetJgd(1);
    f.SetCoordType(2);
    SetDistanceEllipsoid(static_cast<int>(state.range(0)));
    const _FPOINT at(139.7, 35.6);
    double x = 0, y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.MetresToDataLength(250.0, &x, &y, &at));
        benchmark::DoNotOptimize(x);
    }
    SetDistanceEllipsoid(0);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CoordInfo_DataToDeg);
BENCHMARK(BM_CoordInfo_TransformPoints);
BENCHMARK(BM_Proj_CrsToCrs_PerPoint);
BENCHMARK(BM_Proj_CrsToCrs_Batch);
BENCHMARK(BM_Proj_InverseTmerc);
BENCHMARK(BM_CoordInfo_MetresToDataLength)->Arg(0)->Arg(1);
