// The national mapping service's road centre-line tiles into layers: 1000
// level-16 tile files of 40 roads each (10 vertices and the service's
// attributes) read by CjvecLoadLayer (GeoJsonReader, then the "@Render"
// codes and the Japanese field names), beside GDAL's GeoJSON driver
// opening the same files (GDALOpenEx) and taking every feature's vertices
// and fields out, in the same run. Counters: tiles/s and features/s.
// Then the redraw of a 1920 x 1080 view of the loaded roads: the whole
// paint, whose slot painter draws the layers of the slot "道路中心線" that
// meet the view, beside QPainter drawing the same lines (OGR's features,
// their boxes tested against the view, projected each redraw). Two views:
// zoom 16 (about 60 of the tiles) and all 1000 tiles. Time is ms per
// redraw; "inked px" (pixels not white) shows both drew the same lines.

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/shell/wa_line_slots.h"
#include "bench/gui_bench.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/engine_startup.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/web/cjvec_layer.h"
#include "engine/web/qem_waline.h"
#include "engine/web/web_services.h"
#include "platform/gfx/device_context.h"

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

void RegisterOgr()
{
    static bool registered = (GDALAllRegister(), true);
    (void)registered;
}

GDALDatasetH OpenGeoJson(const QByteArray& name)
{
    const char* drivers[] = {"GeoJSON", nullptr};
    return GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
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
    RegisterOgr();
    int64_t features = 0;
    double sum = 0;
    for (auto _ : state)
        for (const QString& path : files) {
            const QByteArray name = QFile::encodeName(path);
            GDALDatasetH ds = OpenGeoJson(name);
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

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kTile = 360 / 65536.0;

// The view of a redraw: its centre and width in degrees, its height in
// degrees of latitude (the chart window sizes views in metres).
struct RoadView {
    double lon, lat, width;
    double Height() const { return width * std::cos(lat * M_PI / 180) * kHeight / kWidth; }
};

// Zoom 16 (7.5 tiles across 1920 pixels) in the middle of the tiles, or
// every tile.
RoadView ViewOf(int arg)
{
    const double west = 58180 * kTile - 180;
    if (arg == 16) return {west + 20.5 * kTile, 35.64, 7.5 * kTile};
    return {west + 20 * kTile, 35.64, 41 * kTile};
}

// The tiles loaded into the slot "道路中心線" of a project whose current
// layer is a degree frame around them; the slot cache holds every tile, as
// after the paints that loaded them. The painter projects the tiles'
// degrees into the chart's plane; the peer scales them linearly.
struct RoadScene {
    RoadScene()
    {
        StartGuiBench("kiv_bench");
        // The engine's services as the program installs them at start-up:
        // without them the roads were drawn with other pens, and the bench
        // read otherwise after a bench that had installed them.
        QemEngineStartup startup;
        startup.moreInstallers.push_back(&InstallEngineWebServices);
        InstallEngineServices(startup);
        project = std::make_unique<QemMgr>(1);
        auto* chart = new QemLayer;
        chart->SetTitle(QStringLiteral("Chart"));
        chart->SetVisible(1);
        project->AddLayer(chart);
        project->SetCurLayer(chart->GetId(), 0);
        project_testing::SetDegreeFrame(*chart, 139, 35, 140, 36);
        auto* line = dynamic_cast<QemWaLine*>(project->GetWaLine());
        line->SetCacheCapacity(2 * kTiles);
        QemWvecSlot* slot = line->GetSlot(line->AddSlot(QStringLiteral("道路中心線")) - 1);
        slot->SetLayerSlave(1);
        for (const QString& path : TileFiles())
            if (std::unique_ptr<QemLayer> layer = CjvecLoadLayer(path, nullptr, 0, nullptr, nullptr)) {
                const QString key = QFileInfo(path).completeBaseName();
                layer->SetTitle(&key);
                slot->AddLayer(std::shared_ptr<QemLayer>(std::move(layer)), 1);
            }
        AtBenchExit([this] { project.reset(); });
    }
    std::unique_ptr<QemMgr> project;
};

RoadScene& Roads()
{
    static RoadScene* scene = new RoadScene;
    return *scene;
}

int64_t InkedPixels(const QImage& image)
{
    int64_t n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) n += (row[x] & 0xFFFFFF) != 0xFFFFFF;
    }
    return n;
}

void BM_CjvecRoadTilesRedraw(benchmark::State& state)
{
    RoadScene& scene = Roads();
    const RoadView v = ViewOf(int(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    const double metres = v.width * 111319.49 * std::cos(v.lat * M_PI / 180);
    // The program's slot source, for these paints only: the other benches'
    // projects draw no slots.
    QemPaint::SetWvecSlotsMaker(&MakeWaLineSlots);
    for (auto _ : state) {
        image.fill(Qt::white);
        QemPaint paint;
        ZuRotRect view;
        view.Set(v.lon, v.lat, metres, metres * kHeight / kWidth);
        const FRect device(0, 0, kWidth, kHeight);
        paint.BeginPaint(nullptr, dc.get(), scene.project.get(), &view, &device, &device, 0, 96,
                         metres / kWidth / 0.0254 * 96);
        paint.Draw();
        benchmark::DoNotOptimize(image.constBits());
    }
    QemPaint::SetWvecSlotsMaker(nullptr);
    state.counters["inked px"] = double(InkedPixels(image));
}
BENCHMARK(BM_CjvecRoadTilesRedraw)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

// OGR's features of every tile, read once: each line's degrees and box.
struct OgrRoads {
    OgrRoads()
    {
        RegisterOgr();
        for (const QString& path : TileFiles()) {
            GDALDatasetH ds = OpenGeoJson(QFile::encodeName(path));
            if (!ds) continue;
            OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
            OGRFeatureH f;
            while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
                OGRGeometryH g = OGR_F_GetGeometryRef(f);
                if (g && OGR_G_GetPointCount(g) > 1) {
                    OGREnvelope box;
                    OGR_G_GetEnvelope(g, &box);
                    boxes.push_back(box);
                    QPolygonF& pts = lines.emplace_back();
                    for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
                        pts.push_back(QPointF(OGR_G_GetX(g, i), OGR_G_GetY(g, i)));
                }
                OGR_F_Destroy(f);
            }
            GDALClose(ds);
        }
    }
    std::vector<QPolygonF> lines;
    std::vector<OGREnvelope> boxes;
};

void BM_QPainterOgrRoadsRedraw(benchmark::State& state)
{
    StartGuiBench("kiv_bench");
    static const OgrRoads roads;
    const RoadView v = ViewOf(int(state.range(0)));
    const QRectF bounds(v.lon - v.width / 2, v.lat - v.Height() / 2, v.width, v.Height());
    const double sx = kWidth / v.width, sy = kHeight / v.Height();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPolygonF device;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 0));
        for (size_t i = 0; i < roads.lines.size(); ++i) {
            const OGREnvelope& b = roads.boxes[i];
            if (b.MaxX < bounds.left() || b.MinX > bounds.right() || b.MaxY < bounds.top() ||
                b.MinY > bounds.bottom())
                continue;
            device.resize(roads.lines[i].size());
            for (qsizetype k = 0; k < device.size(); ++k)
                device[k] = QPointF((roads.lines[i][k].x() - bounds.left()) * sx,
                                    (bounds.bottom() - roads.lines[i][k].y()) * sy);
            p.drawPolyline(device);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["inked px"] = double(InkedPixels(image));
}
BENCHMARK(BM_QPainterOgrRoadsRedraw)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
