// The national mapping service's road centre-line tiles into layers: 1000
// level-16 tile files of 40 roads each (10 vertices and the service's
// attributes) read by CjvecLoadLayer (GeoJsonReader, then the "@Render"
// codes and the Japanese field names), beside GDAL's GeoJSON driver
// opening the same files (GDALOpenEx) and taking every feature's vertices
// and fields out, in the same run. Counters: tiles/s and features/s.

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/layer/qem_layer.h"
#include "engine/web/cjvec_layer.h"

namespace {

constexpr int kTiles = 1000, kRoads = 40, kVertices = 10;

// The tile files, written once into a folder of the temporary location.
const std::vector<QString>& TileFiles()
{
    static const std::vector<QString> files = [] {
        const QString folder = QDir::tempPath() + QStringLiteral("/kiv_bench_vector_tiles");
        QDir().mkpath(folder);
        static const char* const categories[] = {"国道", "都道府県道", "市区町村道等", "高速自動車国道等"};
        static const char* const types[] = {"通常部", "橋・高架", "トンネル"};
        std::vector<QString> out;
        for (int t = 0; t < kTiles; ++t) {
            const int x = 58180 + t % 40, y = 25780 + t / 40;
            const QString path = folder + QStringLiteral("/rdcl.geojson_16_%1_%2.geojson").arg(x).arg(y);
            out.push_back(path);
            if (QFile::exists(path)) continue;
            const double lon0 = x / 65536.0 * 360 - 180, step = 360 / 65536.0;
            QByteArray text = "{\"type\":\"FeatureCollection\",\"features\":[";
            for (int r = 0; r < kRoads; ++r) {
                if (r) text += ",\n";
                text += "{\"type\":\"Feature\",\"properties\":{\"class\":\"RdCL\",\"rID\":\"" +
                        QByteArray::number(t * 100 + r) +
                        "\",\"lfSpanFr\":\"2016-10-01\",\"tmpFlg\":0,\"orgGILvl\":\"2500\",\"ftCode\":2701,"
                        "\"admCode\":\"13101\",\"devDate\":\"2016-10-01\",\"type\":\"" +
                        QByteArray(types[r % 3]) + "\",\"rdCtg\":\"" + QByteArray(categories[r % 4]) +
                        "\",\"state\":\"通常部\",\"lvOrder\":0,\"name\":\"\",\"comName\":0,\"admOfcRd\":"
                        "\"市区町村\","
                        "\"rnkWidth\":\"3m-5.5m未満\",\"Width\":0,\"sectID\":\"\",\"tollSect\":\"\","
                        "\"medSect\":\"\",\"motorway\":\"\",\"repLtdLvl\":25000,\"rtCode\":\"\"},"
                        "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
                for (int k = 0; k < kVertices; ++k) {
                    if (k) text += ',';
                    text += '[' + QByteArray::number(lon0 + step * k / kVertices, 'f', 7) + ',' +
                            QByteArray::number(35.6 + (y - 25780) * 0.003 + step * r / kRoads, 'f', 7) + ']';
                }
                text += "]}}";
            }
            text += "]}";
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write(text);
        }
        return out;
    }();
    return files;
}

void BM_CjvecLoadLayerRoadTiles(benchmark::State& state)
{
    const auto& files = TileFiles();
    int64_t arcs = 0;
    for (auto _ : state)
        for (const QString& path : files)
            if (std::unique_ptr<QemLayer> layer = CjvecLoadLayer(path, nullptr, 0, nullptr, nullptr))
                arcs += layer->GetArcCountEx();
    state.counters["tiles/s"] = benchmark::Counter(kTiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["features/s"] =
        benchmark::Counter(double(kTiles) * kRoads, benchmark::Counter::kIsIterationInvariantRate);
    benchmark::DoNotOptimize(arcs);
}
BENCHMARK(BM_CjvecLoadLayerRoadTiles)->Unit(benchmark::kMillisecond);

void BM_OgrGeoJsonRoadTiles(benchmark::State& state)
{
    const auto& files = TileFiles();
    static bool registered = (GDALAllRegister(), true);
    (void)registered;
    const char* drivers[] = {"GeoJSON", nullptr};
    int64_t features = 0;
    double sum = 0;
    for (auto _ : state)
        for (const QString& path : files) {
            const QByteArray name = QFile::encodeName(path);
            GDALDatasetH ds =
                GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
            if (!ds) continue;
            OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
            OGRFeatureH f;
            while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
                ++features;
                OGRGeometryH g = OGR_F_GetGeometryRef(f);
                for (int i = 0; g && i < OGR_G_GetPointCount(g); ++i)
                    sum += OGR_G_GetX(g, i) + OGR_G_GetY(g, i);
                for (int k = 0; k < OGR_F_GetFieldCount(f); ++k) sum += OGR_F_GetFieldAsDouble(f, k);
                OGR_F_Destroy(f);
            }
            GDALClose(ds);
        }
    state.counters["tiles/s"] = benchmark::Counter(kTiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["features/s"] =
        benchmark::Counter(double(kTiles) * kRoads, benchmark::Counter::kIsIterationInvariantRate);
    benchmark::DoNotOptimize(features);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_OgrGeoJsonRoadTiles)->Unit(benchmark::kMillisecond);

}  // namespace
