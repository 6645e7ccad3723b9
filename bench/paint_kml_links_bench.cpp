// The tile layer's KML links over a 1920 x 1080 view, one redraw each run,
// three links from a loopback server: a bounding-box image service, a KML
// with a ground overlay and a KML whose network link names another with a
// ground overlay (each overlay a 1024-pixel PNG), through
// QemPaint::DrawKmlLinks:
// - cold: the overlay images fetched and decoded (both caches emptied);
// - warm: the images from the memory cache (the documents are read again,
//   as every redraw reads them).
// Beside GDAL: `ogr2ogr -f GeoJSON` of the same KML documents (its KML or
// LIBKML reader, no drawing) and `gdal_translate -outsize 1920 1080` of the
// same overlay image, each a process of its own per redraw.
// Counter: ms per redraw (wall time).

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "bench/gui_bench.h"
#include "bench/web_bench.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

using http_testing::HttpResponse;

// Times a full redraw of three KML links against GDAL's command-line tools working on the same
// bytes. LinkServer answers from a table of pages held in memory. Scene builds a project whose
// link addresses carry that server's port, so asking for the scene also starts the server. Kiv
// calls Scene::Redraw once untimed, to check that something is drawn and to fill the caches, and
// then times it with or without emptying them. Gdal writes the server's pages to files first, so
// that its loop times nothing but child processes.
constexpr int kWidth = 1920, kHeight = 1080;
// The centre is tied to the boxes in LinkServer: 35.25 is the middle of their latitudes 35.20 to
// 35.30, and 139.5 the middle of their longitudes 139.40 to 139.60. Move one and the other has to
// follow, or the overlays leave the view and Redraw no longer returns 1.
constexpr double kLon = 139.5, kLat = 35.25, kSpan = 0.15;

// Brings the base class's CjViewBox into a public section, so that Scene::Redraw can call it on a
// painter from outside.
struct LinkPaint : QemPaint {
    using QemPaint::CjViewBox;
};

// The picture is a pale ground with one dark pixel in every 64, shifted by 7 from row to row into
// slanted lines. With seed 1, row 0 starts at x = 13 and row 1 at x = 20. The seed also changes
// the green value (80, 120, 160), so the three overlays differ in content.
QByteArray OverlayPng(int seed)
{
    QImage img(1024, 1024, QImage::Format_RGB32);
    img.fill(QColor(200, 220, 240));
    for (int y = 0; y < 1024; ++y)
        for (int x = (y * 7 + seed * 13) % 64; x < 1024; x += 64)
            img.setPixel(x, y, qRgb(40, 80 + seed * 40, 160));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The edges are taken in the order north, south, east, west. Name and href go into the XML
// unescaped, so they must not hold characters such as & or <.
QByteArray Overlay(const char* name, const char* href, double n, double s, double e, double w)
{
    // Both strings are put in by a single arg call, so a percent sign in one of them cannot be
    // mistaken for a later place marker. The numbers follow one by one with four decimals, 35.30
    // becoming 35.3000.
    return QStringLiteral(
               "<GroundOverlay><name>%1</name><Icon><href>%2</href></Icon><LatLonBox><north>%3</north>"
               "<south>%4</south><east>%5</east><west>%6</west></LatLonBox></GroundOverlay>")
        .arg(QLatin1String(name), QLatin1String(href))
        .arg(n, 0, 'f', 4)
        .arg(s, 0, 'f', 4)
        .arg(e, 0, 'f', 4)
        .arg(w, 0, 'f', 4)
        .toUtf8();
}

QByteArray Kml(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml "
           "xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" +
           body + "</Document></kml>";
}

// The documents and images of the run, by path.
struct LinkServer : RequestCount {
    LinkServer()
        : server([this](const QByteArray& request) {
              // Skips the four characters of "GET " and reads up to the next space, so "GET
              // /k/wms?x=1 HTTP/1.1" gives "/k/wms?x=1". The next line cuts the query off, and the
              // image service therefore returns the same page whatever box is asked for.
              QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
              if (path.contains('?')) path = path.left(path.indexOf('?'));
              std::lock_guard<std::mutex> lock(mutex);
              // Counted before the lookup, so a request answered with 404 counts as well.
              ++requests;
              const auto it = pages.find(path);
              if (it == pages.end()) return http_testing::HttpReply(HttpResponse(404, "none"));
              return http_testing::HttpReply(HttpResponse(200, it->second));
          })
    {
        // The hrefs are relative. Resolved against /k/ they must match the keys below: img/a.png
        // becomes /k/img/a.png, and inner.kml becomes /k/inner.kml, which in turn names img/c.png.
        pages["/k/wms"] = Kml(Overlay("bbox", "img/a.png", 35.30, 35.20, 139.45, 139.40));
        pages["/k/ground.kml"] = Kml(Overlay("ground", "img/b.png", 35.30, 35.20, 139.52, 139.47));
        pages["/k/net.kml"] = Kml("<NetworkLink><Link><href>inner.kml</href></Link></NetworkLink>");
        pages["/k/inner.kml"] = Kml(Overlay("inner", "img/c.png", 35.30, 35.20, 139.60, 139.55));
        pages["/k/img/a.png"] = OverlayPng(0);
        pages["/k/img/b.png"] = OverlayPng(1);
        pages["/k/img/c.png"] = OverlayPng(2);
    }
    // Declared before the server, so the table exists before the handler can run and is destroyed
    // only after the server is gone.
    std::map<QByteArray, QByteArray> pages;
    http_testing::LoopbackHttpServer server;
};

LinkServer& Server() { return BenchExitOwned<LinkServer>(); }

struct Scene : DegreeScene {
    Scene()
    {
        UseBenchSettings(dir);
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), Cache());
        InstallEngineWebServices();
        project = std::make_unique<QemMgr>(1);
        current = AddDegreeChart(*project);
        cj = dynamic_cast<QemCJBK*>(project->GetCjbk());
        // The port is known only once the server is running; calling Server() here sees to that
        // before any address is built.
        const QString base = QStringLiteral("http://127.0.0.1:%1/k/").arg(Server().server.port());
        const struct {
            int kind;
            const char* path;
        } links[] = {{1, "wms"}, {2, "ground.kml"}, {2, "net.kml"}};
        for (const auto& l : links) {
            KmlLinkItem k;
            k.enabled = 1;
            k.kind = l.kind;
            k.name = QLatin1String(l.path);
            k.address = base + QLatin1String(l.path);
            cj->KmlLinks().push_back(k);
        }
        MakeImage(kWidth, kHeight);
    }
    // Turns the settings away from the scene's folder while that folder still exists, since the
    // base class's members are destroyed after this body.
    ~Scene() { ZuProfile::SetFileName(); }
    QString Cache() const { return dir.path() + QStringLiteral("/cache"); }
    // Returns what DrawKmlLinks returns, or 0 when no view box can be had; the callers accept
    // nothing but 1. The painter is new each time, so only the caches outside it carry over
    // between redraws.
    int Redraw()
    {
        image.fill(Qt::white);
        LinkPaint paint;
        BeginDegreeView(paint, dc.get(), project.get(), current, kLon, kLat, kSpan, kWidth, kHeight);
        FRect box;
        if (!paint.CjViewBox(2, box)) return 0;
        return paint.DrawKmlLinks(*cj, box, 0);
    }
    QemCJBK* cj = nullptr;
};

Scene& TheScene() { return OwnedGuiBenchScene<Scene>("paint_kml_links_bench"); }

void Kiv(benchmark::State& state, bool cold)
{
    Scene& scene = TheScene();
    TileMemCache::Get().Clear();
    QDir(scene.Cache()).removeRecursively();
    // This untimed redraw follows the emptying of both caches. It proves that the links draw at
    // all, and for the warm run it loads the images that the timed redraws then reuse.
    if (scene.Redraw() != 1) {
        state.SkipWithError("the links drew nothing");
        return;
    }
    // The count of the untimed redraw is taken and dropped, so that the "requests" counter covers
    // the timed loop alone.
    Server().Take();
    for (auto _ : state) {
        // The timer is paused in the warm run too, which gives both runs the same timer overhead.
        state.PauseTiming();
        if (cold) {
            TileMemCache::Get().Clear();
            QDir(scene.Cache()).removeRecursively();
        }
        state.ResumeTiming();
        if (scene.Redraw() != 1) state.SkipWithError("the links drew nothing");
    }
    state.counters["requests"] = double(Server().Take()) / double(std::max<int64_t>(1, state.iterations()));
}

// One process of a GDAL tool per redraw, over the same documents and image
// written to files.
void Gdal(benchmark::State& state, bool image)
{
    // Called for its set-up alone; the scene draws nothing in this benchmark.
    TheScene();
    const QString tool =
        QStandardPaths::findExecutable(image ? QStringLiteral("gdal_translate") : QStringLiteral("ogr2ogr"));
    if (tool.isEmpty()) {
        state.SkipWithError("GDAL's tools are not installed");
        return;
    }
    QTemporaryDir dir;
    // The file object is destroyed when the lambda returns, which flushes and closes the file, so
    // the tool finds it complete under the returned path.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    std::vector<QStringList> runs;
    if (image) {
        const QString png = write(QStringLiteral("b.png"), Server().pages["/k/img/b.png"]);
        runs.push_back({QStringLiteral("-q"), QStringLiteral("-outsize"), QString::number(kWidth),
                        QString::number(kHeight), png, dir.filePath(QStringLiteral("out.tif"))});
    } else {
        // Four documents make four processes per measured redraw. The network link's target has an
        // entry of its own, so it is read whether or not the tool follows links.
        for (const char* page : {"/k/wms", "/k/ground.kml", "/k/net.kml", "/k/inner.kml"}) {
            // mid(3) drops the leading "/k/": "/k/wms" becomes wms.kml and "/k/ground.kml" becomes
            // ground.kml.kml.
            const QString kml =
                write(QString::fromLatin1(page).mid(3).replace(u'/', u'_') + QStringLiteral(".kml"),
                      Server().pages[page]);
            runs.push_back(
                {QStringLiteral("-f"), QStringLiteral("GeoJSON"), QStringLiteral("/vsistdout/"), kml});
        }
    }
    auto run = [&] {
        for (const QStringList& args : runs) {
            QProcess p;
            p.start(tool, args);
            // waitForFinished also returns false when the tool could not be started or is still
            // running after 60 seconds. The exit code means something only after it has returned
            // true, hence the order of the two tests.
            if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
        }
        return true;
    };
    for (auto _ : state)
        if (!run()) state.SkipWithError("the GDAL tool failed");
}

void KmlLinks_Kiv_Cold(benchmark::State& s) { Kiv(s, true); }
void KmlLinks_Kiv_Warm(benchmark::State& s) { Kiv(s, false); }
void KmlLinks_Ogr2ogr_Documents(benchmark::State& s) { Gdal(s, false); }
void KmlLinks_GdalTranslate_Overlay(benchmark::State& s) { Gdal(s, true); }

// Wall time is used because much of the work happens outside the benchmark's thread, in the server
// or in child processes, where that thread's CPU time would not show it.
BENCHMARK(KmlLinks_Kiv_Cold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(KmlLinks_Kiv_Warm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(KmlLinks_Ogr2ogr_Documents)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(KmlLinks_GdalTranslate_Overlay)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
