// The WMTS client composing one 1920 x 1080 view of 256 x 256 tiles from a
// loopback server, one run each: cold (empty caches), warm disk cache (new
// client, files kept) and warm memory (the same client again); beside GDAL's
// WMTS driver reading the same view from the same server's capabilities
// (GDALDatasetRasterIO of the window into a 1920 x 1080 buffer, its own
// cache off). Counters: ms per view and requests per view.

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "engine/raster/qem_image.h"
#include "engine/web/qem_wmts_client.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file_base.h"

namespace {

// Half the side of the square world; Define places each level's top-left corner at (-g, g), the
// corner the capabilities text writes out in digits.
constexpr double g = QemWMTSclient::kHalfWorld;
// Scale denominator of level 0. Each level divides it by 2^z, so level 12 gets 559082264.03 /
// 4096, about 136494.69.
constexpr double kZ0 = 559082264.0287178;
constexpr int kZoom = 12, kW = 1920, kH = 1080;
// The view's top-left corner, in tiles of level kZoom (Tokyo Bay).
constexpr int kCol0 = 3636, kRow0 = 1612;

// Encodes the one PNG that serves for every tile. The painter is ended before the image is saved,
// so no drawing is still open on it.
QByteArray TilePng()
{
    QImage img(256, 256, QImage::Format_RGB888);
    img.fill(QColor(170, 200, 230));
    QPainter p(&img);
    for (int i = 0; i < 30; ++i) p.drawLine(i * 9, 0, 255 - i * 7, 255);
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Loopback tile service for both clients. The handler captures this and reads tile and caps, so
// those members are declared before http: they exist before the server starts and outlive it.
struct Server {
    Server()
        : tile(TilePng()), http([this](const QByteArray& request) {
              if (request.startsWith("GET /caps.xml"))
                  return http_testing::HttpReply(http_testing::HttpResponse(200, caps));
              // Any path but the capabilities gets the same picture, so a wrong row or column
              // would not show up as a failed request.
              return http_testing::HttpReply(http_testing::HttpResponse(200, tile));
          })
    {
        QByteArray matrices;
        for (int z = 0; z <= kZoom; ++z)
            matrices += "<TileMatrix><ows:Identifier>" + QByteArray::number(z) +
                        "</ows:Identifier><ScaleDenominator>" + QByteArray::number(kZ0 / (1 << z), 'f', 10) +
                        "</ScaleDenominator><TopLeftCorner>-20037508.3427892 20037508.3427892</TopLeftCorner>"
                        "<TileWidth>256</TileWidth><TileHeight>256</TileHeight><MatrixWidth>" +
                        QByteArray::number(1 << z) + "</MatrixWidth><MatrixHeight>" +
                        QByteArray::number(1 << z) + "</MatrixHeight></TileMatrix>";
        // Built in the constructor body, not the initialiser list, because the template holds the
        // port, which is known only once http is constructed.
        caps =
            "<?xml version=\"1.0\"?><Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
            "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents><Layer>"
            "<ows:Identifier>std</ows:Identifier><Style isDefault=\"true\"><ows:Identifier>default"
            "</ows:Identifier></Style><Format>image/png</Format><TileMatrixSetLink><TileMatrixSet>g"
            "</TileMatrixSet></TileMatrixSetLink><ResourceURL format=\"image/png\" resourceType=\"tile\" "
            "template=\"" +
            Template().toUtf8() +
            "\"/></Layer><TileMatrixSet><ows:Identifier>g</ows:Identifier>"
            "<ows:SupportedCRS>urn:ogc:def:crs:EPSG::3857</ows:SupportedCRS>" +
            matrices + "</TileMatrixSet></Contents></Capabilities>";
    }
    QString Template() const
    {
        // Only %1 is replaced here; the names in braces stay for the client to fill in. Row comes
        // before column in the path.
        return QStringLiteral("http://127.0.0.1:%1/t/{TileMatrix}/{TileRow}/{TileCol}.png").arg(http.port());
    }
    QByteArray tile, caps;
    http_testing::LoopbackHttpServer http;
};

// Gives the client by hand the same layer, tile set and levels that the capabilities describe to
// GDAL, so the two must be changed together. SetupFrame comes last, after layers and tileSets are
// filled.
void Define(QemWMTSclient& c, const Server& s)
{
    WMTSLayer layer;
    layer.id = QStringLiteral("std");
    layer.imageFormats = {QStringLiteral("image/png")};
    layer.templ = s.Template();
    c.layers = {layer};
    WMTSTileSet set;
    set.sid = QStringLiteral("g");
    set.crs = QStringLiteral("urn:ogc:def:crs:EPSG::3857");
    for (int z = 0; z <= kZoom; ++z) {
        WMTSTileMatrix m;
        m.sid = QString::number(z);
        m.nx = m.ny = 1 << z;
        m.topLeftCorner = _FPOINT(-g, g, 0);
        m.ScaleDenominator = kZ0 / (1 << z);
        set.matrices.push_back(m);
    }
    c.tileSets = {set};
    c.SetupFrame();
}

// One view as a painter composes it in the batch form.
int ComposeView(QemWMTSclient& c, QImage& view)
{
    // Returns how many tiles came with a bitmap; Run compares that with kTiles. Tiles at hand are
    // drawn in the first loop, the rest as their downloads finish.
    QPainter p(&view);
    int drawn = 0;
    auto draw = [&](QemImage* image, int col, int row) {
        // A tile without an image is neither drawn nor counted, which leaves the total short and
        // makes Run report the view as incomplete.
        if (!image) return;
        const BITMAPINFOHEADER* h = image->GetDib();
        if (h) ++drawn;
        // Plain grey stands in for the tile's pixels, so no pixel copying is timed. Tile (3637,
        // 1613) lands at (256, 256); the fifth row starts at 1024 and is clipped at 1080.
        p.fillRect((col - kCol0) * 256, (row - kRow0) * 256, 256, 256, Qt::gray);
        c.ReleaseTile(image);
    };
    c.StartDownloads(16);
    for (int row = kRow0; row < kRow0 + (kH + 255) / 256; ++row)
        for (int col = kCol0; col < kCol0 + (kW + 255) / 256; ++col) {
            QemImage* image = nullptr;
            if (c.FetchTiles(col, row, kZoom, &image) == QemWMTSclient::kFetchImage) draw(image, col, row);
        }
    while (c.PendingCount() > 0) {
        DownloadJob job;
        int count = 0;
        if (c.TakeFinishedDownload(job, &count)) {
            // The position is taken from the job itself, column then row, so the order in which
            // downloads finish does not matter.
            draw(c.FinishDownload(job), job.values[0], job.values[1]);
        } else if (count == 0) {
            // Nothing finished and a count of zero ends the wait; otherwise the loop could spin
            // for ever while PendingCount stays above zero.
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    c.FlushDownloads();
    return drawn;
}

// Rounded up to whole tiles: 2175 / 256 = 8 columns and 1335 / 256 = 5 rows, 40 tiles.
constexpr int kTiles = ((kW + 255) / 256) * ((kH + 255) / 256);

// Mode 0 is cold, 1 warm disk, 2 warm memory. The environment is set before the client is made,
// and each run has its own temporary cache folder, so no run finds another's tiles.
void Run(benchmark::State& state, int mode)
{
    qputenv("no_proxy", "127.0.0.1,localhost");
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    Server server;
    QImage view(kW, kH, QImage::Format_RGB32);
    auto client = std::make_unique<QemWMTSclient>();
    Define(*client, server);
    // The warm-up view is composed outside the timed loop; mode 0 skips it through the
    // short-circuit.
    if (mode > 0 && ComposeView(*client, view) != kTiles) state.SkipWithError("warm-up view incomplete");
    if (mode == 1) {  // disk only: a new client
        client = std::make_unique<QemWMTSclient>();
        Define(*client, server);
    }
    // Taken after the warm-up, so its requests stay out of the counter.
    const int before = server.http.requests.load();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int drawn = ComposeView(*client, view);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (drawn != kTiles) state.SkipWithError("view incomplete");
    }
    state.counters["requests/view"] = server.http.requests.load() - before;
}

void Wmts_Kiv_Cold(benchmark::State& state) { Run(state, 0); }
void Wmts_Kiv_WarmDisk(benchmark::State& state) { Run(state, 1); }
void Wmts_Kiv_WarmMemory(benchmark::State& state) { Run(state, 2); }

void Wmts_Gdal_Cold(benchmark::State& state)
{
    qputenv("no_proxy", "127.0.0.1,localhost");
    Server server;
    GDALAllRegister();
    CPLSetConfigOption("GDAL_ENABLE_WMS_CACHE", "NO");
    CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "0");
    const QByteArray name = "WMTS:http://127.0.0.1:" + QByteArray::number(server.http.port()) + "/caps.xml";
    std::vector<uint8_t> buffer(size_t(kW) * kH * 4);
    int before = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        GDALDatasetH ds = GDALOpen(name.constData(), GA_ReadOnly);
        if (!ds) {
            state.SkipWithError("GDAL could not open the service");
            return;
        }
        // Opening the service is inside the measured time, but its requests are left out of the
        // counter, which covers the read alone.
        before = server.http.requests.load();
        const int bands = GDALGetRasterCount(ds);
        // The window is in pixels of the level 12 grid, starting at 3636 * 256 = 930816 across and
        // 1612 * 256 = 412672 down. A null band list means the first bands in order, and zero
        // spacings pack them one band after another.
        const CPLErr e = GDALDatasetRasterIO(ds, GF_Read, kCol0 * 256, kRow0 * 256, kW, kH, buffer.data(), kW,
                                             kH, GDT_Byte, bands, nullptr, 0, 0, 0);
        GDALClose(ds);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (e != CE_None) state.SkipWithError("GDAL read failed");
    }
    state.counters["requests/view"] = server.http.requests.load() - before;
}

}  // namespace

// A single iteration keeps the cold case cold, since a second would find the tiles of the first,
// and lets the request difference stand as a per-view figure without dividing.
BENCHMARK(Wmts_Kiv_Cold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Wmts_Kiv_WarmDisk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Wmts_Kiv_WarmMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Wmts_Gdal_Cold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
