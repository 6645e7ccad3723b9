// The elevation project's image on the chart (pass 31) beside GDAL's DEM
// processing, which a user would otherwise run to get a shaded relief or a
// slope picture of the same heights.
//
// A 4000 x 4000 plane mesh of 10 m cells (sea-floor-like heights at
// centimetres). Ours: QemHMeshMgr::RenderWindow of a 1920 x 1080-cell
// window (the image pass 31 asks for in a 1920 x 1080 view at one cell a
// pixel), relief with the view's shading, then slope (whose renderer
// samples the whole mesh, as it always does). GDAL's: GDALDEMProcessing
// "hillshade" and "slope" of the same 1920 x 1080 heights (Float32, MEM
// datasets, Horn's kernel), into memory. ms per redraw.

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/relief/qem_hmesh_mgr.h"

namespace {

constexpr int kSide = 4000, kViewW = 1920, kViewH = 1080;
constexpr double kCell = 10;

int32_t HeightAt(int c, int r)
{
    return int32_t(-4000 + 2 * c - 3 * r + 2500 * std::sin(c / 70.0) * std::cos(r / 50.0));
}

struct Fixture {
    Fixture()
    {
        auto m = std::make_unique<QemHMesh>();
        m->Width = m->Height = kSide;
        m->CoordType = 1;
        m->HeightFactor = 0.01;
        m->Rect = FRect(0, 0, kSide * kCell, kSide * kCell);
        m->Heights.resize(size_t(kSide) * kSide);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) m->Heights[size_t(r) * kSide + c] = HeightAt(c, r);
        m->CalcMinMax();
        m->UPP = m->CalcUPP();
        project.AddMesh(m);
        project.UpdateFrame();

        GDALAllRegister();
        GDALDriverH mem = GDALGetDriverByName("MEM");
        source = GDALCreate(mem, "", kViewW, kViewH, 1, GDT_Float32, nullptr);
        std::vector<float> rows(size_t(kViewW) * kViewH);
        // GDAL's rows run north to south.
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x)
                rows[size_t(y) * kViewW + x] = HeightAt(x, kViewH - 1 - y) * 0.01f;
        if (GDALRasterIO(GDALGetRasterBand(source, 1), GF_Write, 0, 0, kViewW, kViewH, rows.data(), kViewW,
                         kViewH, GDT_Float32, 0, 0) != CE_None) {
            GDALClose(source);
            source = nullptr;
            return;
        }
        double transform[6] = {0, kCell, 0, kViewH * kCell, 0, -kCell};
        GDALSetGeoTransform(source, transform);
    }
    ~Fixture()
    {
        if (source) GDALClose(source);
    }
    QemHMeshMgr project;
    GDALDatasetH source = nullptr;
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

void Ours(benchmark::State& state, int mode)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        FRect window(0, 0, kViewW * kCell, kViewH * kCell);
        double scale = 0;
        ZuDibPtr dib = f.project.RenderWindow(window, scale, 0, 0, nullptr, mode);
        if (!dib) {
            state.SkipWithError("no image");
            return;
        }
        benchmark::DoNotOptimize(dib.get());
    }
}

void Gdal(benchmark::State& state, const char* processing)
{
    Fixture& f = TheFixture();
    if (!f.source) {
        state.SkipWithError("no GDAL dataset");
        return;
    }
    char* args[] = {const_cast<char*>("-of"), const_cast<char*>("MEM"), nullptr};
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(args, nullptr);
    for (auto _ : state) {
        int failed = 0;
        GDALDatasetH out = GDALDEMProcessing("", f.source, processing, nullptr, options, &failed);
        if (!out || failed) {
            state.SkipWithError("GDALDEMProcessing failed");
            break;
        }
        GDALClose(out);
    }
    GDALDEMProcessingOptionsFree(options);
}

void BM_ReliefPass31_Shaded(benchmark::State& state) { Ours(state, 0); }
void BM_ReliefPass31_Slope(benchmark::State& state) { Ours(state, 1); }
void BM_ReliefGdal_Hillshade(benchmark::State& state) { Gdal(state, "hillshade"); }
void BM_ReliefGdal_Slope(benchmark::State& state) { Gdal(state, "slope"); }
BENCHMARK(BM_ReliefPass31_Shaded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReliefGdal_Hillshade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReliefPass31_Slope)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReliefGdal_Slope)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
