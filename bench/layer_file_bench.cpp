// The vector layer's binary form: writing and reading a layer of 100k arcs
// and 2M vertices (with and without the compaction after the read), beside
// GDAL's OGR reading the same lines and fields from a Shapefile in the same
// run.
// Counters: MB/s of the layer file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include "bench/layer_bench_data.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"

#ifdef KIV_BENCH_OGR
#include <gdal/ogrsf_frmts.h>
#endif

namespace {

using namespace layer_bench;

// Serialises the shared layer once into a byte array that the read benchmark parses and the write
// benchmark uses for its size. Each timed pass works on a new memory file, and each read also
// fills a new layer, so setting these up and freeing them is part of the time. When OGR is
// enabled, ShapePath writes the same geometry and attributes to disk on first use, and the OGR
// benchmark opens, reads and closes that file in every pass.
const QByteArray& LayerBytes()
{
    static const QByteArray bytes = [] {
        std::unique_ptr<QemLayer> layer = MakeLayer();
        ZuMemFile file;
        layer->WriteBinary(&file, nullptr, nullptr, -1);
        QByteArray out(static_cast<qsizetype>(file.GetLength()), 0);
        file.SeekToBegin();
        file.Read(out.data(), static_cast<unsigned>(out.size()));
        return out;
    }();
    return bytes;
}

void BM_LayerWrite(benchmark::State& state)
{
    std::unique_ptr<QemLayer> layer = MakeLayer();
    for (auto _ : state) {
        ZuMemFile file;
        benchmark::DoNotOptimize(layer->WriteBinary(&file, nullptr, nullptr, -1));
    }
    // The rate multiplies the value by the iterations and divides by the elapsed time: 40 MB
    // written 10 times in 2 s shows as 200. The first LayerBytes call may build its own layer, but
    // it comes after the loop, when the timer has stopped.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(LayerBytes().size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayerWrite)->Unit(benchmark::kMillisecond);

void BM_LayerRead(benchmark::State& state)
{
    const QByteArray& bytes = LayerBytes();
    for (auto _ : state) {
        // The cast only satisfies the constructor's pointer type. All iterations share these
        // bytes, so nothing may write through the file, or later reads would parse altered data.
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                       static_cast<uint64_t>(bytes.size()), 0, false);
        QemLayer layer;
        layer.SetCompactOnLoad(static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(layer.ReadBinary(&file, nullptr, nullptr, -1));
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayerRead)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);

#ifdef KIV_BENCH_OGR
// The same lines as a Shapefile, written once by OGR, then read feature by
// feature with every vertex taken out.
const QString& ShapePath()
{
    // Declared before the path because the lambda below uses it. Being static, it keeps the
    // directory until exit, when its destructor removes the files.
    static QTemporaryDir dir;
    static const QString path = [] {
        GDALAllRegister();
        const QString p = dir.filePath(QStringLiteral("lines.shp"));
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        GDALDataset* ds = driver->Create(p.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayer* layer = ds->CreateLayer("lines", nullptr, wkbLineString, nullptr);
        const std::pair<const char*, OGRFieldType> fields[] = {{"id", OFTInteger},
                                                               {"kind", OFTInteger},
                                                               {"half", OFTReal},
                                                               {"third", OFTReal},
                                                               {"name", OFTString}};
        for (const auto& [name, type] : fields) {
            OGRFieldDefn field(name, type);
            if (layer->CreateField(&field) != OGRERR_NONE) break;
        }
        for (int32_t a = 1; a <= kArcs; ++a) {
            OGRLineString line;
            for (int32_t i = 0; i < kPointsPerArc; ++i) line.addPoint(i * 5.0, a * 10.0 + std::sin(i) * 2);
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(0, a);
            feature.SetField(1, a % 17);
            feature.SetField(2, a * 0.5);
            feature.SetField(3, a / 3.0);
            feature.SetField(4, QStringLiteral("road %1").arg(a % 1000).toUtf8().constData());
            feature.SetGeometry(&line);
            if (layer->CreateFeature(&feature) != OGRERR_NONE) break;
        }
        // Closing flushes what the driver still buffers, so the path is handed out only after
        // this.
        GDALClose(ds);
        return p;
    }();
    return path;
}

void BM_OgrShapefileRead(benchmark::State& state)
{
    const QString& path = ShapePath();
    for (auto _ : state) {
        GDALDataset* ds = static_cast<GDALDataset*>(GDALOpenEx(
            path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        OGRLayer* layer = ds->GetLayer(0);
        double sum = 0;
        for (auto& feature : layer) {
            const auto* line = feature->GetGeometryRef()->toLineString();
            for (int i = 0; i < line->getNumPoints(); ++i) sum += line->getX(i);
            // Each attribute goes into the sum, so fetching it is timed and can't be dropped;
            // strlen makes the text be read through as well.
            sum += feature->GetFieldAsInteger(0) + feature->GetFieldAsInteger(1) +
                   feature->GetFieldAsDouble(2) + feature->GetFieldAsDouble(3) +
                   static_cast<double>(std::strlen(feature->GetFieldAsString(4)));
        }
        benchmark::DoNotOptimize(sum);
        GDALClose(ds);
    }
}
BENCHMARK(BM_OgrShapefileRead)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
