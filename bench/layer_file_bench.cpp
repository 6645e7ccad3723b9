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

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"

#ifdef KIV_BENCH_OGR
#include <gdal/ogrsf_frmts.h>
#endif

namespace {

constexpr int32_t kArcs = 100000;
constexpr int32_t kPointsPerArc = 20;

// Arcs of 20 vertices along slightly bent lines, each between two nodes of
// its own, with a five-field arc table: two integers, two reals, a text.
std::unique_ptr<QemLayer> MakeLayer()
{
    auto layer = std::make_unique<QemLayer>();
    layer->ReserveArcs(kArcs);
    layer->ReserveNodes(2 * kArcs);
    std::vector<_FPOINT> points(kPointsPerArc);
    for (int32_t a = 1; a <= kArcs; ++a) {
        const double y0 = a * 10.0;
        for (int32_t i = 0; i < kPointsPerArc; ++i)
            points[static_cast<size_t>(i)] = {i * 5.0, y0 + std::sin(i) * 2};
        for (int end = 0; end < 2; ++end) {
            const int32_t n = 2 * a - 1 + end;
            LayerNode* node = layer->GetNode(n, 1);
            node->Status = 1;
            node->P = end ? points.back() : points.front();
            const int32_t entry = end ? -a : a;
            layer->SetNodeArcs(*node, &entry, 1);
        }
        LayerArc* arc = layer->GetArc(a, 1);
        arc->Status = 1;
        arc->N1 = 2 * a - 1;
        arc->N2 = 2 * a;
        layer->SetArcPoints(*arc, points.data(), kPointsPerArc);
        layer->UpdateArcExtent(arc);
    }
    layer->SetUsedCount(kElmArc, kArcs);
    layer->SetUsedCount(kElmNode, 2 * kArcs);
    QemDb* db = layer->GetElmDb(kElmArc);
    for (int32_t type : {kFieldInteger, kFieldInteger, kFieldReal, kFieldReal, kFieldString})
        db->AddField(type, 0, 0);
    db->SetRecordCount(kArcs);
    for (int32_t a = 1; a <= kArcs; ++a) {
        db->SetValueInt(0, a, a);
        db->SetValueInt(1, a, a % 17);
        db->SetValueDouble(2, a, a * 0.5);
        db->SetValueDouble(3, a, a / 3.0);
        db->SetValueText(4, a, QStringLiteral("road %1").arg(a % 1000));
    }
    return layer;
}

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
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(LayerBytes().size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayerWrite)->Unit(benchmark::kMillisecond);

void BM_LayerRead(benchmark::State& state)
{
    const QByteArray& bytes = LayerBytes();
    for (auto _ : state) {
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
