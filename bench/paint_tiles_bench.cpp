// The national tiles under the chart, one 1920 x 1080 view each run:
// - XYZ tiles at zoom 14 (about 50 tiles of 256 pixels) through
//   QemPaint::DrawCjTiles: cold (every tile from the loopback server),
//   warm disk (the cache folder, the memory cache emptied) and warm memory;
//   beside GDAL's TMS driver, `gdal_translate -outsize 1920 1080` of a
//   <GDAL_WMS> file naming the same server, cold and with its disk cache;
// - mesh tiles (120-second cells of 300 pixels) through the same painter,
//   cold, warm disk and warm memory (GDAL has no driver for the mesh grid).
// Counters: ms per redraw (wall time, the peer being a process of its own)
// and tiles per second.

#include <benchmark/benchmark.h>

#include <mutex>
#include <set>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "bench/gui_bench.h"
#include "bench/web_bench.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

using http_testing::HttpResponse;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kLon = 139.5, kLat = 35.25;
// 0.15 degrees across 1920 pixels: zoom 14 and 120-second mesh cells.
constexpr double kSpan = 0.15;

struct TilePaint : QemPaint {
    using QemPaint::DrawCjTiles;
};

// A map-like tile of the size, a few colours and lines, so that decoding
// costs what a real tile costs.
QByteArray MapTilePng(int width, int height, int seed)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(242, 239, 233));
    for (int i = 0; i < 40; ++i) {
        const int k = (seed * 131 + i * 37) % 256;
        for (int y = (k * 11) % (height - 20); y < (k * 11) % (height - 20) + 8 + k % 12; ++y)
            for (int x = (k * 3) % (width - 40); x < (k * 3) % (width - 40) + 10 + k % 20; ++x)
                img.setPixel(x, y, qRgb(220, 200 + k % 40, 190));
    }
    return Png(img);
}

// The loopback tile server of the whole run: XYZ tiles under /xyz/, mesh
// tiles under /data/, each answered with one of a few prepared tiles.
struct TileServer : RequestCount {
    TileServer()
        : server([this](const QByteArray& request) {
              const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
              std::lock_guard<std::mutex> lock(mutex);
              ++requests;
              const int k = int(qHash(path) % 8);
              if (path.startsWith("/xyz/")) return http_testing::HttpReply(HttpResponse(200, xyz[k]));
              if (path.startsWith("/data/")) return http_testing::HttpReply(HttpResponse(200, mesh[k]));
              return http_testing::HttpReply(HttpResponse(404, "none"));
          })
    {
        for (int i = 0; i < 8; ++i) {
            xyz.push_back(MapTilePng(256, 256, i));
            mesh.push_back(MapTilePng(300, 366, i));
        }
    }
    std::vector<QByteArray> xyz, mesh;
    http_testing::LoopbackHttpServer server;
};

TileServer& Server() { return BenchExitOwned<TileServer>(); }

// A project whose current layer is a degree frame, a settings file and a
// tile cache of the run's own, the service's addresses on loopback.
struct Scene : DegreeScene {
    Scene()
    {
        UseBenchSettings(dir);
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(Server().server.port());
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"),
                               base + QStringLiteral("xyz/"));
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("MeshDataUrl"),
                               base + QStringLiteral("data/"));
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), Cache());
        InstallEngineWebServices();
        project = std::make_unique<QemMgr>(1);
        current = AddDegreeChart(*project);
        cj = dynamic_cast<QemCJBK*>(project->GetCjbk());
        MakeImage(kWidth, kHeight);
    }
    ~Scene() { ZuProfile::SetFileName(); }
    QString Cache() const { return dir.path() + QStringLiteral("/cache"); }
    // Tile kind 20 (XYZ, the standard map) or 1 (mesh tiles).
    void Choose(int kind)
    {
        project->GetDispMode()->GetParams()->BkMapType = uint8_t(kind);
        cj->SetMapKind(kind == 1 ? 1 : 10, 0, 0, 0);
    }
    void Redraw()
    {
        image.fill(Qt::white);
        TilePaint paint;
        BeginDegreeView(paint, dc.get(), project.get(), current, kLon, kLat, kSpan, kWidth, kHeight);
        paint.DrawCjTiles();
    }
    QemCJBK* cj = nullptr;
};

Scene& TheScene() { return OwnedGuiBenchScene<Scene>("paint_tiles_bench"); }

enum Warmth { kCold, kWarmDisk, kWarmMemory };

void Kiv(benchmark::State& state, int kind, Warmth warmth)
{
    Scene& scene = TheScene();
    scene.Choose(kind);
    // One redraw that fills both caches.
    TileMemCache::Get().Clear();
    QDir(scene.Cache()).removeRecursively();
    scene.Redraw();
    const int tiles = Server().Take();
    if (tiles == 0) {
        state.SkipWithError("no tile was fetched");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (warmth != kWarmMemory) TileMemCache::Get().Clear();
        if (warmth == kCold) QDir(scene.Cache()).removeRecursively();
        Server().Take();
        state.ResumeTiming();
        scene.Redraw();
        state.PauseTiming();
        const int fetched = Server().Take();
        if ((warmth == kCold) != (fetched > 0)) state.SkipWithError("the caches did not answer as asked");
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    state.counters["tiles/s"] =
        benchmark::Counter(double(tiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same view for GDAL: the longitude/latitude box in EPSG:3857 and a
// TMS service file of zoom 14 on the same server.
void Gdal(benchmark::State& state, Warmth warmth)
{
    TheScene();
    const QString gdal = GdalTranslate(state);
    if (gdal.isEmpty()) return;
    QTemporaryDir dir;
    const QString cache = dir.path() + QStringLiteral("/gdalcache");
    const QString xml = dir.path() + QStringLiteral("/tms.xml");
    {
        QFile f(xml);
        f.open(QIODevice::WriteOnly);
        f.write(
            QStringLiteral("<GDAL_WMS><Service name=\"TMS\"><ServerUrl>http://127.0.0.1:%1/xyz/std/${z}/${x}/"
                           "${y}.png</ServerUrl></Service><DataWindow><UpperLeftX>-20037508.34</UpperLeftX>"
                           "<UpperLeftY>20037508.34</UpperLeftY><LowerRightX>20037508.34</LowerRightX>"
                           "<LowerRightY>-20037508.34</LowerRightY><TileLevel>14</TileLevel>"
                           "<TileCountX>1</TileCountX><TileCountY>1</TileCountY><YOrigin>top</YOrigin>"
                           "</DataWindow><Projection>EPSG:3857</Projection><BlockSizeX>256</BlockSizeX>"
                           "<BlockSizeY>256</BlockSizeY><BandsCount>3</BandsCount>%2</GDAL_WMS>")
                .arg(Server().server.port())
                .arg(warmth == kWarmDisk ? QStringLiteral("<Cache><Path>%1</Path></Cache>").arg(cache)
                                         : QString())
                .toUtf8());
    }
    // The box of the painter's view, in Web Mercator metres.
    const double half = kSpan / 2, halfLat = half * kHeight / kWidth / std::cos(kLat * M_PI / 180);
    auto mx = [](double lon) { return lon * 20037508.342789244 / 180; };
    auto my = [](double lat) { return std::log(std::tan((90 + lat) * M_PI / 360)) * 6378137.0; };
    const QStringList args = {QStringLiteral("-q"),
                              QStringLiteral("-projwin"),
                              QString::number(mx(kLon - half), 'f', 3),
                              QString::number(my(kLat + halfLat), 'f', 3),
                              QString::number(mx(kLon + half), 'f', 3),
                              QString::number(my(kLat - halfLat), 'f', 3),
                              QStringLiteral("-outsize"),
                              QString::number(kWidth),
                              QString::number(kHeight),
                              xml,
                              dir.path() + QStringLiteral("/out.tif")};
    auto run = [&] {
        QProcess p;
        p.start(gdal, args);
        p.waitForFinished(600000);
        return p.exitCode() == 0;
    };
    Server().Take();
    if (!run()) {
        state.SkipWithError("gdal_translate failed");
        return;
    }
    const int tiles = Server().Take();
    for (auto _ : state) {
        state.PauseTiming();
        Server().Take();
        state.ResumeTiming();
        if (!run()) state.SkipWithError("gdal_translate failed");
        state.PauseTiming();
        const int fetched = Server().Take();
        if ((warmth == kCold) != (fetched > 0)) state.SkipWithError("GDAL's cache did not answer as asked");
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    state.counters["tiles/s"] =
        benchmark::Counter(double(tiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Xyz_Kiv_Cold(benchmark::State& s) { Kiv(s, 20, kCold); }
void Xyz_Kiv_WarmDisk(benchmark::State& s) { Kiv(s, 20, kWarmDisk); }
void Xyz_Kiv_WarmMemory(benchmark::State& s) { Kiv(s, 20, kWarmMemory); }
void Xyz_GdalTms_Cold(benchmark::State& s) { Gdal(s, kCold); }
void Xyz_GdalTms_WarmDisk(benchmark::State& s) { Gdal(s, kWarmDisk); }
void Mesh_Kiv_Cold(benchmark::State& s) { Kiv(s, 1, kCold); }
void Mesh_Kiv_WarmDisk(benchmark::State& s) { Kiv(s, 1, kWarmDisk); }
void Mesh_Kiv_WarmMemory(benchmark::State& s) { Kiv(s, 1, kWarmMemory); }

BENCHMARK(Xyz_Kiv_Cold)->Apply(FiveViews);
BENCHMARK(Xyz_GdalTms_Cold)->Apply(FiveViews);
BENCHMARK(Xyz_Kiv_WarmDisk)->Apply(FiveViews);
BENCHMARK(Xyz_GdalTms_WarmDisk)->Apply(FiveViews);
BENCHMARK(Xyz_Kiv_WarmMemory)->Apply(FiveViews);
BENCHMARK(Mesh_Kiv_Cold)->Apply(FiveViews);
BENCHMARK(Mesh_Kiv_WarmDisk)->Apply(FiveViews);
BENCHMARK(Mesh_Kiv_WarmMemory)->Apply(FiveViews);

}  // namespace
