// GeoJSON into vector layers: 1000 small tiles (40 features each) and one
// FeatureCollection of about 50 MB read by GeoJsonReader into a layer with
// its attribute fields, beside GDAL's GeoJSON driver reading the same texts
// from memory feature by feature (OGR_L_GetNextFeature, every vertex and
// field taken out) in the same run. Counter: features/s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <QtCore/QByteArray>

#include "engine/layer/qem_layer.h"
#include "engine/overlay/geojson_reader.h"

#ifdef KIV_BENCH_OGR
#include <gdal.h>
#include <ogr_api.h>
#include <cpl_vsi.h>
#endif

namespace {

// A FeatureCollection of `count` features: lines of `points` vertices,
// polygons and points in turn, each with four properties.
QByteArray Collection(int count, int points, int seed)
{
    QByteArray out = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",\n";
        // The seed moves the whole collection and i moves each feature 1e-4 degrees east: seed 7
        // starts at 139.07, 35.07.
        const double x0 = 139 + (seed % 97) * 0.01 + i * 1e-4, y0 = 35 + (seed % 89) * 0.01;
        // Numbers stay unique across tiles as long as a collection has at most 100,000 features:
        // tile 3 has 300000 to 300039.
        out += "{\"type\":\"Feature\",\"properties\":{\"id\":" + QByteArray::number(seed * 100000 + i) +
               ",\"name\":\"road " + QByteArray::number(i % 1000) +
               "\",\"depth\":" + QByteArray::number(i * 0.25, 'f', 2) +
               ",\"lit\":" + (i % 2 ? "true" : "false") + "},\"geometry\":";
        QByteArray coords;
        // 0 is a line, 1 a polygon, 2 a point. A point takes a single vertex whatever `points`
        // says.
        const int kind = i % 3;
        const int n = kind == 2 ? 1 : points;
        for (int k = 0; k < n; ++k) {
            if (k) coords += ',';
            coords += '[' + QByteArray::number(x0 + k * 1e-5, 'f', 7) + ',' +
                      QByteArray::number(y0 + std::sin(k + i) * 1e-4, 'f', 7) + ']';
        }
        if (kind == 0) {
            out += "{\"type\":\"LineString\",\"coordinates\":[" + coords + "]}}";
        } else if (kind == 1) {
            // A GeoJSON ring must end on its first position, so vertex k = 0 is written again with
            // the same formula and digits. With 12 points the ring has 13 positions.
            out += "{\"type\":\"Polygon\",\"coordinates\":[[" + coords + ",[" +
                   QByteArray::number(x0, 'f', 7) + ',' +
                   QByteArray::number(y0 + std::sin(i) * 1e-4, 'f', 7) + "]]]}}";
        } else {
            out += "{\"type\":\"Point\",\"coordinates\":" + coords + "}}";
        }
    }
    out += "]}";
    return out;
}

const std::vector<QByteArray>& Tiles()
{
    // Built once, on the first call. Callers fetch it before their timed loop, so composing the
    // text is not measured.
    static const std::vector<QByteArray> tiles = [] {
        std::vector<QByteArray> t;
        for (int i = 0; i < 1000; ++i) t.push_back(Collection(40, 12, i));
        return t;
    }();
    return tiles;
}

constexpr int kLargeFeatures = 100000;

const QByteArray& Large()
{
    static const QByteArray text = Collection(kLargeFeatures, 24, 7);
    return text;
}

// Reads one text into a new layer and returns how many elements of kinds 1, 3 and 4 it holds, or 0
// if the reader refuses the text. The unique_ptr takes the detached layer, so freeing it is part
// of each timed read.
int64_t ReadOurs(const QByteArray& text)
{
    GeoJsonReader reader;
    if (!reader.ReadStream(text, QStringLiteral("tile.geojson"), nullptr)) return 0;
    std::unique_ptr<QemLayer> layer(reader.DetachLayer());
    return layer->GetUsedCount(1) + layer->GetUsedCount(3) + layer->GetUsedCount(4);
}

void BM_GeoJsonReaderTiles(benchmark::State& state)
{
    const auto& tiles = Tiles();
    int64_t features = 0;
    for (auto _ : state)
        for (const QByteArray& t : tiles) features += ReadOurs(t);
    // 40 is the feature count Tiles() passes to Collection; change both together. The rate is
    // worked out from it, 40,000 features a pass, and not from `features`, which only keeps the
    // reads from being optimised away.
    state.counters["features/s"] = benchmark::Counter(static_cast<double>(tiles.size()) * 40,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    benchmark::DoNotOptimize(features);
}
BENCHMARK(BM_GeoJsonReaderTiles)->Unit(benchmark::kMillisecond);

void BM_GeoJsonReaderLarge(benchmark::State& state)
{
    const QByteArray& text = Large();
    for (auto _ : state) benchmark::DoNotOptimize(ReadOurs(text));
    state.counters["features/s"] =
        benchmark::Counter(kLargeFeatures, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_GeoJsonReaderLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KIV_BENCH_OGR
// Every feature's vertices and fields, as a reader that builds a layer
// must take them.
int64_t ReadOgr(const QByteArray& text)
{
    // A static initialiser runs once per process, so drivers are registered on the first read
    // only.
    static bool registered = (GDALAllRegister(), true);
    (void)registered;
    const char* name = "/vsimem/bench.geojson";
    // FALSE leaves the buffer with the caller: GDAL reads it in place and does not free it, so
    // text must stay alive until the unlink. The const_cast is there because the call takes a
    // non-const pointer.
    VSILFILE* mem = VSIFileFromMemBuffer(name, reinterpret_cast<GByte*>(const_cast<char*>(text.constData())),
                                         static_cast<vsi_l_offset>(text.size()), FALSE);
    // Closes the handle only; the in-memory file remains under its name for GDALOpenEx.
    VSIFCloseL(mem);
    // Restricts the open to this driver; the list ends with a null.
    const char* drivers[] = {"GeoJSON", nullptr};
    GDALDatasetH ds = GDALOpenEx(name, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    int64_t features = 0;
    double sum = 0;
    if (ds) {
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGRFeatureH f;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            ++features;
            OGRGeometryH g = OGR_F_GetGeometryRef(f);
            // A polygon holds rings and no points of its own, so step down to the first ring.
            // Lines and points have no parts and are read directly.
            if (g && OGR_G_GetGeometryCount(g) > 0) g = OGR_G_GetGeometryRef(g, 0);
            for (int i = 0; g && i < OGR_G_GetPointCount(g); ++i) sum += OGR_G_GetX(g, i) + OGR_G_GetY(g, i);
            // Each field is converted to a number, text ones too, so that every value is really
            // fetched.
            for (int k = 0; k < OGR_F_GetFieldCount(f); ++k) sum += OGR_F_GetFieldAsDouble(f, k);
            // The caller owns each feature, while the geometry belongs to the feature, so its
            // vertices must be read before this.
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
    }
    // Each call uses the same name, so it has to be free again for the next text.
    VSIUnlink(name);
    benchmark::DoNotOptimize(sum);
    return features;
}

void BM_OgrGeoJsonTiles(benchmark::State& state)
{
    const auto& tiles = Tiles();
    int64_t features = 0;
    for (auto _ : state)
        for (const QByteArray& t : tiles) features += ReadOgr(t);
    state.counters["features/s"] = benchmark::Counter(static_cast<double>(tiles.size()) * 40,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    benchmark::DoNotOptimize(features);
}
BENCHMARK(BM_OgrGeoJsonTiles)->Unit(benchmark::kMillisecond);

void BM_OgrGeoJsonLarge(benchmark::State& state)
{
    const QByteArray& text = Large();
    // Same text as BM_GeoJsonReaderLarge, so the two rates compare directly.
    for (auto _ : state) benchmark::DoNotOptimize(ReadOgr(text));
    state.counters["features/s"] =
        benchmark::Counter(kLargeFeatures, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OgrGeoJsonLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace
