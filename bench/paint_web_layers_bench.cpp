// The project's web layers under the chart, one 1920 x 1080 view each run:
// one WMS layer (EPSG:4326, pieces of at most 900 pixels) and one WMTS
// layer (GoogleMapsCompatible) through QemPaint::DrawWmsLayers, the tiles
// one by one and through the layer's pool of 8, cold (every image and tile
// from the loopback server) and warm (the clients' caches); beside GDAL's
// WMS and WMTS drivers, `gdal_translate -outsize 1920 1080` of the same
// box from the same server, cold and with GDAL's disk cache.
// Counters: ms per redraw (wall time, the peer being processes of its own)
// and requests per redraw.

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>

#include "bench/gui_bench.h"
#include "bench/web_bench.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/testing/google_maps_wmts.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

using http_testing::HttpResponse;

constexpr int kWidth = 1920, kHeight = 1080;
// The view's centre and width in degrees. One pixel is 0.15 / 1920 = 0.000078 degrees; a level 14
// tile pixel is 360 / (256 * 16384) = 0.000086 and a level 15 one half of that, so level 14 is the
// nearest.
constexpr double kLon = 139.5, kLat = 35.25;
// 0.15 degrees across 1920 pixels: GoogleMapsCompatible level 14.
constexpr double kSpan = 0.15;
constexpr double kHalfWorld = QemWMTSclient::kHalfWorld;
using wmts_testing::kGoogleZ0;

// The using-declaration stands in a struct, where access is public by default, so Redraw can call
// the web layers' step by itself without a whole paint.
struct WebPaint : QemPaint {
    using QemPaint::DrawWmsLayers;
};

// A map-like picture, a few colours and blocks, so that decoding costs
// what a real answer costs.
QImage MapPicture(int width, int height, int seed)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(242, 239, 233));
    // The number of blocks grows with the area: 40 for a 256 x 256 tile, and 480 for a 900 x 900
    // answer (810000 / 65536 = 12, times 40). The inner max keeps 40 for pictures smaller than a
    // tile.
    for (int i = 0; i < 40 * std::max(1, width * height / 65536); ++i) {
        // Everything below follows from the seed and i, with no random source, so a given size and
        // seed give the same pixels in every run.
        const int k = (seed * 131 + i * 37) % 256;
        // The max keeps the divisor of % at 1 or more when the picture is no larger than 20 rows
        // or 40 columns; the loops' min then clips the block to such a picture.
        const int y0 = (k * 11 + i * 7) % std::max(1, height - 20),
                  x0 = (k * 3 + i * 13) % std::max(1, width - 40);
        for (int y = y0; y < std::min(height, y0 + 8 + k % 12); ++y)
            for (int x = x0; x < std::min(width, x0 + 10 + k % 20); ++x)
                img.setPixel(x, y, qRgb(220, 200 + k % 40, 190));
    }
    return img;
}

// GoogleMapsCompatible levels 0-18 as a WMTS capabilities document, for
// GDAL.
QByteArray Capabilities(int port)
{
    QString m;
    // Each level halves the scale denominator and doubles the matrix: level 0 is one tile, level
    // 14 is 16384 x 16384. GDAL works out tile numbers from these values, so both shifts must keep
    // using the same z.
    for (int z = 0; z <= 18; ++z)
        m += QStringLiteral(
                 "<TileMatrix><ows:Identifier>%1</ows:Identifier><ScaleDenominator>%2</ScaleDenominator>"
                 "<TopLeftCorner>-20037508.3427892 20037508.3427892</TopLeftCorner><TileWidth>256"
                 "</TileWidth><TileHeight>256</TileHeight><MatrixWidth>%3</MatrixWidth><MatrixHeight>%3"
                 "</MatrixHeight></TileMatrix>")
                 .arg(z)
                 .arg(kGoogleZ0 / (1 << z), 0, 'f', 10)
                 .arg(1 << z);
    // The GetTile address carries the running server's port, so the document can only be built
    // once the server listens, and GDAL's tile requests come back to the same counter. The levels
    // replace %2 last, after the port.
    return QStringLiteral(
               "<?xml version=\"1.0\"?><Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
               "xmlns:ows=\"http://www.opengis.net/ows/1.1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "version=\"1.0.0\"><ows:OperationsMetadata><ows:Operation name=\"GetTile\"><ows:DCP><ows:HTTP>"
               "<ows:Get xlink:href=\"http://127.0.0.1:%1/wmts?\"><ows:Constraint name=\"GetEncoding\">"
               "<ows:AllowedValues><ows:Value>KVP</ows:Value></ows:AllowedValues></ows:Constraint></ows:Get>"
               "</ows:HTTP></ows:DCP></ows:Operation></ows:OperationsMetadata><Contents><Layer>"
               "<ows:Identifier>tiles</ows:Identifier><ows:WGS84BoundingBox><ows:LowerCorner>-180 -85"
               "</ows:LowerCorner><ows:UpperCorner>180 85</ows:UpperCorner></ows:WGS84BoundingBox><Style "
               "isDefault=\"true\"><ows:Identifier>default</ows:Identifier></Style><Format>image/png</Format>"
               "<TileMatrixSetLink><TileMatrixSet>GoogleMapsCompatible</TileMatrixSet></TileMatrixSetLink>"
               "</Layer><TileMatrixSet><ows:Identifier>GoogleMapsCompatible</"
               "ows:Identifier><ows:SupportedCRS>"
               "urn:ogc:def:crs:EPSG::3857</ows:SupportedCRS>%2</TileMatrixSet></Contents></Capabilities>")
        .arg(port)
        .arg(m)
        .toUtf8();
}

// The loopback server of the whole run: GetMap answers of the size asked
// for (made once per size) and tiles, each one of a few prepared pictures.
struct WebServer : RequestCount {
    WebServer()
        : server([this](const QByteArray& request) {
              // Cuts the target out of the request line: in "GET /wmts?X=1 HTTP/1.1" the second
              // space is at 13, so 9 characters from position 4 give "/wmts?X=1". This relies on a
              // three-letter method such as GET.
              const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
              // Held until the reply is built, since pooled clients may ask at the same time: it
              // covers the counter and the insertion into maps. A picture still to be made is
              // therefore also encoded under the lock.
              std::lock_guard<std::mutex> lock(mutex);
              ++requests;
              // Parameter names are put in upper case, because clients may write them in either
              // case; the values keep theirs. The count above is taken first, so capabilities
              // requests and refused ones count as well.
              std::map<QString, QString> q;
              const qsizetype at = path.indexOf('?');
              if (at >= 0)
                  for (const auto& item :
                       QUrlQuery(QString::fromLatin1(path.mid(at + 1))).queryItems(QUrl::FullyDecoded))
                      q[item.first.toUpper()] = item.second;
              // "/wmts" does not begin with "/wms", so the order of the two tests does not matter.
              if (path.startsWith("/wms")) {
                  const int w = q[QStringLiteral("WIDTH")].toInt(), h = q[QStringLiteral("HEIGHT")].toInt();
                  // A missing or unreadable size becomes 0 and is refused here. The upper limit
                  // also keeps the height within the 16 bits that the key below leaves for it.
                  if (w < 1 || h < 1 || w > 4096 || h > 4096)
                      return http_testing::HttpReply(HttpResponse(400, "bad"));
                  // Width and height share one key: 900 x 900 is 900 * 65536 + 900 = 58983300. A
                  // size seen for the first time gets an empty array, which the next line takes as
                  // the sign to make the picture.
                  QByteArray& png = maps[(int64_t(w) << 16) | h];
                  if (png.isEmpty()) png = Png(MapPicture(w, h, w + h));
                  return http_testing::HttpReply(HttpResponse(200, png));
              }
              if (path.startsWith("/wmts")) {
                  if (q[QStringLiteral("REQUEST")] == QLatin1String("GetCapabilities"))
                      return http_testing::HttpReply(HttpResponse(200, Capabilities(server.port())));
                  // The hash covers the path with its query, so the same tile request gets the
                  // same picture each time, while neighbouring tiles usually differ.
                  return http_testing::HttpReply(HttpResponse(200, tiles[int(qHash(path) % 8)]));
              }
              return http_testing::HttpReply(HttpResponse(404, "none"));
          })
    {
        // The handler indexes tiles up to 7, so all eight must be there before a client learns the
        // port; clients get it only from the finished object.
        for (int i = 0; i < 8; ++i) tiles.push_back(Png(MapPicture(256, 256, i)));
    }
    std::vector<QByteArray> tiles;
    std::map<int64_t, QByteArray> maps;
    // Declared last, so that it is built after the containers its handler uses and destroyed
    // before them.
    http_testing::LoopbackHttpServer server;
};

WebServer& Server() { return BenchExitOwned<WebServer>(); }

// A project whose current layer is a degree frame, with the two web
// layers; a settings file and caches of the run's own.
struct Scene : DegreeScene {
    Scene()
    {
        // The order matters: the run's own settings must be in place before the cache folder is
        // written, or that entry would go elsewhere.
        UseBenchSettings(dir);
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), Cache());
        InstallEngineWebServices();
        MakeImage(kWidth, kHeight);
        Rebuild();
    }
    // This body runs before the base's members are destroyed, so the settings file is let go while
    // dir still exists.
    ~Scene() { ZuProfile::SetFileName(); }
    QString Cache() const { return dir.path() + QStringLiteral("/cache"); }
    // A fresh project: clients whose memory holds no tile.
    void Rebuild()
    {
        // Replaces the old project together with its clients. The files in Cache() stay, so a
        // caller that wants a cold start must remove them as well.
        project = std::make_unique<QemMgr>(1);
        current = AddDegreeChart(*project);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(Server().server.port());
        // Both clients are handed to the project as raw pointers and nothing here deletes them.
        auto* wms = new QemWMSclient;
        wms->BaseUrl = base + QStringLiteral("/wms");
        wms->SRS = QStringLiteral("EPSG:4326");
        wms->LayerNames = {QStringLiteral("map")};
        project->AddWMSclient(wms);
        auto* wmts = new QemWMTSclient;
        wmts_testing::DefineGoogleMaps(*wmts, base + QStringLiteral("/wmts"), QStringLiteral("tiles"));
        project->AddWMTSclient(wmts);
    }
    void Redraw(int threads)
    {
        // Written before each paint, because the benchmarks share one scene and would otherwise
        // draw with the previous one's thread count. It falls within the timed part, as does the
        // white fill.
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WMTSMulti"), threads);
        image.fill(Qt::white);
        WebPaint paint;
        BeginDegreeView(paint, dc.get(), project.get(), current, kLon, kLat, kSpan, kWidth, kHeight);
        paint.DrawWmsLayers();
    }
};

Scene& TheScene() { return OwnedGuiBenchScene<Scene>("paint_web_layers_bench"); }

// Makes one untimed redraw from empty caches, which proves that the layers fetch and fills the
// caches for the warm case, then times redraws and checks the request count of each.
void Kiv(benchmark::State& state, int threads, bool warm)
{
    Scene& scene = TheScene();
    scene.Rebuild();
    QDir(scene.Cache()).removeRecursively();
    // Drops the requests counted so far, so that the next Take gives those of the redraw alone.
    Server().Take();
    scene.Redraw(threads);
    const int cold = Server().Take();
    // With no request the loop would only time a drawing without web images.
    if (cold == 0) {
        state.SkipWithError("nothing was fetched");
        return;
    }
    int asked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both steps are needed for a cold redraw: a new project empties the clients' memory, and
        // removing the folder empties the disk cache. Either one left in place could answer
        // instead of the server.
        if (!warm) {
            scene.Rebuild();
            QDir(scene.Cache()).removeRecursively();
        }
        Server().Take();
        state.ResumeTiming();
        scene.Redraw(threads);
        state.PauseTiming();
        asked = Server().Take();
        // A warm redraw must ask for nothing and a cold one for something: warm with 0 requests or
        // cold with 12 passes, warm with 3 or cold with 0 is an error.
        if (warm != (asked == 0)) state.SkipWithError("the caches did not answer as asked");
        state.ResumeTiming();
    }
    state.counters["requests"] = asked;
}

// The same box for GDAL: the WMS in degrees, the WMTS in Web Mercator
// metres, each read by gdal_translate into 1920 x 1080 pixels.
void Gdal(benchmark::State& state, bool warm)
{
    // Called for its set-up alone; the scene itself is not drawn here.
    TheScene();
    const QString gdal = GdalTranslate(state);
    if (gdal.isEmpty()) return;
    // New for each call, so one benchmark's GDAL cache cannot serve another.
    QTemporaryDir dir;
    const int port = Server().server.port();
    const QString cache = dir.path() + QStringLiteral("/gdalcache");
    // Only the warm descriptions name a cache folder; the cold ones have no Cache element at all.
    const QString cacheXml = warm ? QStringLiteral("<Cache><Path>%1</Path></Cache>").arg(cache) : QString();
    const QString wmsXml = dir.path() + QStringLiteral("/wms.xml"),
                  wmtsXml = dir.path() + QStringLiteral("/wmts.xml");
    {
        // The braces close the file, and so flush it, before gdal_translate reads it. The size of
        // 4608000 columns over 360 degrees is 12800 per degree, so the view's 0.15 degrees are
        // exactly 1920 source columns.
        QFile f(wmsXml);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>"
                    "http://127.0.0.1:%1/wms?</ServerUrl><SRS>EPSG:4326</SRS><ImageFormat>image/png"
                    "</ImageFormat><Layers>map</Layers></Service><DataWindow><UpperLeftX>-180"
                    "</UpperLeftX><UpperLeftY>90</UpperLeftY><LowerRightX>180</LowerRightX><LowerRightY>"
                    "-90</LowerRightY><SizeX>4608000</SizeX><SizeY>2304000</SizeY></DataWindow>"
                    "<BlockSizeX>900</BlockSizeX><BlockSizeY>900</BlockSizeY><BandsCount>3"
                    "</BandsCount>%2</GDAL_WMS>")
                    .arg(port)
                    .arg(cacheXml)
                    .toUtf8());
    }
    {
        QFile f(wmtsXml);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "<GDAL_WMTS><GetCapabilitiesUrl>http://127.0.0.1:%1/wmts?SERVICE=WMTS&amp;"
                    "REQUEST=GetCapabilities</GetCapabilitiesUrl><Layer>tiles</Layer><TileMatrixSet>"
                    "GoogleMapsCompatible</TileMatrixSet><DataWindow><UpperLeftX>-20037508.3427892"
                    "</UpperLeftX><UpperLeftY>20037508.3427892</UpperLeftY><LowerRightX>20037508.3427892"
                    "</LowerRightX><LowerRightY>-20037508.3427892</LowerRightY></DataWindow><BandsCount>3"
                    "</BandsCount>%2</GDAL_WMTS>")
                    .arg(port)
                    .arg(cacheXml)
                    .toUtf8());
    }
    const double half = kSpan / 2, halfLat = half * kHeight / kWidth / std::cos(kLat * M_PI / 180);
    auto mx = [](double lon) { return lon * kHalfWorld / 180; };
    // Spherical Mercator with the radius 6378137: latitude 0 gives log(tan 45 degrees) = 0. It has
    // no finite value at the poles.
    auto my = [](double lat) { return std::log(std::tan((90 + lat) * M_PI / 360)) * 6378137.0; };
    // Fixed notation with six decimals; the default format keeps six significant digits and would
    // turn 15520720 metres into 1.55207e+07.
    auto number = [](double v) { return QString::number(v, 'f', 6); };
    // -projwin takes left, top, right, bottom, hence the larger latitude first.
    const QStringList wmsArgs = {QStringLiteral("-q"),
                                 QStringLiteral("-projwin"),
                                 number(kLon - half),
                                 number(kLat + halfLat),
                                 number(kLon + half),
                                 number(kLat - halfLat),
                                 QStringLiteral("-outsize"),
                                 QString::number(kWidth),
                                 QString::number(kHeight),
                                 wmsXml,
                                 dir.path() + QStringLiteral("/wms.tif")};
    // The same corners in metres, because -projwin is read in the dataset's own coordinate system.
    const QStringList wmtsArgs = {QStringLiteral("-q"),
                                  QStringLiteral("-projwin"),
                                  number(mx(kLon - half)),
                                  number(my(kLat + halfLat)),
                                  number(mx(kLon + half)),
                                  number(my(kLat - halfLat)),
                                  QStringLiteral("-outsize"),
                                  QString::number(kWidth),
                                  QString::number(kHeight),
                                  wmtsXml,
                                  dir.path() + QStringLiteral("/wmts.tif")};
    // Waits for the process, for ten minutes at most, so a timed run includes GDAL's start-up and
    // the writing of its TIFF.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(gdal, args);
        p.waitForFinished(600000);
        return p.exitCode() == 0;
    };
    Server().Take();
    // An untimed run of both layers, which fills the disk cache for the warm case and stops early
    // if GDAL cannot read a description.
    if (!run(wmsArgs) || !run(wmtsArgs)) {
        state.SkipWithError("gdal_translate failed");
        return;
    }
    int asked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm) QDir(cache).removeRecursively();
        Server().Take();
        state.ResumeTiming();
        // Two processes per iteration, one for each layer, set against a single Redraw that draws
        // both.
        if (!run(wmsArgs) || !run(wmtsArgs)) state.SkipWithError("gdal_translate failed");
        state.PauseTiming();
        asked = Server().Take();
        state.ResumeTiming();
    }
    // The count of the last iteration for both layers together. Unlike in Kiv, a warm run that
    // still asks the server is reported, not refused.
    state.counters["requests"] = asked;
}

void Web_Kiv_OneByOne_Cold(benchmark::State& s) { Kiv(s, 1, false); }
void Web_Kiv_Pooled_Cold(benchmark::State& s) { Kiv(s, 8, false); }
void Web_Gdal_Cold(benchmark::State& s) { Gdal(s, false); }
void Web_Kiv_OneByOne_Warm(benchmark::State& s) { Kiv(s, 1, true); }
void Web_Kiv_Pooled_Warm(benchmark::State& s) { Kiv(s, 8, true); }
void Web_Gdal_Warm(benchmark::State& s) { Gdal(s, true); }

// Kiv and Gdal each prepare their own caches before timing, so the benchmarks can run in any order
// or alone through a filter.
BENCHMARK(Web_Kiv_OneByOne_Cold)->Apply(FiveViews);
BENCHMARK(Web_Kiv_Pooled_Cold)->Apply(FiveViews);
BENCHMARK(Web_Gdal_Cold)->Apply(FiveViews);
BENCHMARK(Web_Kiv_OneByOne_Warm)->Apply(FiveViews);
BENCHMARK(Web_Kiv_Pooled_Warm)->Apply(FiveViews);
BENCHMARK(Web_Gdal_Warm)->Apply(FiveViews);

}  // namespace
