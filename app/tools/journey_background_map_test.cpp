// The journey's step through the national background map: the view menu's
// "背景地図" submenu puts the pale map of the national mapping service under
// the chart, fetched from a tile server on loopback (the settings point the
// service's address there), and "なし" takes it away again. At zoom 16 the
// service's road and river centre lines are drawn over the chart.

#include <algorithm>
#include <functional>
#include <mutex>

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QMenu>

#include "app/tools/testing/journey.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_waline.h"
#include "platform/core/testing/loopback_http_server.h"

namespace {

using namespace journey;
using http_testing::HttpReply;
using http_testing::HttpResponse;
using http_testing::LoopbackHttpServer;

// A tile's colour tells its map and its place on the grid.
QRgb TileColour(const QByteArray& map, int x, int y)
{
    return qRgb(40 + (x % 4) * 50, 60 + (y % 4) * 50, map == "pale" ? 230 : 20);
}

// "/xyz/<map>/<z>/<x>/<y>.png". `zoom`: the closest zoom asked for, the
// view's: a pane that an earlier step left open and that shows the whole
// chart asks for coarser tiles, and perhaps last.
HttpReply ServeTile(const QByteArray& request, int* zoom)
{
    const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
    const QList<QByteArray> p = path.split('/');
    if (p.size() != 6 || p[1] != "xyz" || !p[5].endsWith(".png")) return HttpResponse(404, "none");
    *zoom = std::max(*zoom, p[3].toInt());
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(TileColour(p[2], p[4].toInt(), p[5].chopped(4).toInt()));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    tile.save(&b, "PNG");
    return HttpResponse(200, png);
}

QAction* BackgroundMapItem(CMainFrame* frame, const QString& text)
{
    for (QAction* top : frame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QStringLiteral("背景地図(&G)"))
                for (QAction* b : a->menu()->actions())
                    if (b->text() == text) return b;
    }
    return nullptr;
}

// Opens the view menu and its "背景地図" submenu and chooses the item with
// the keys, as a sailor would.
bool ChooseBackgroundMap(CMainFrame* frame, const QString& text)
{
    QAction* item = BackgroundMapItem(frame, text);
    if (!item) return false;
    QMenu* sub = qobject_cast<QMenu*>(item->parent());
    QMenu* view = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(sub->menuAction())) view = top->menu();
    if (!view) return false;
    view->popup(frame->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    // The items take their states as the menus open.
    view->setActiveAction(sub->menuAction());
    QTest::keyClick(view, Qt::Key_Right);
    if (!sub->isVisible()) sub->popup(view->mapToGlobal(view->actionGeometry(sub->menuAction()).topRight()));
    QApplication::processEvents();
    if (!item->isEnabled()) return false;
    sub->setActiveAction(item);
    QTest::keyClick(sub, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}

// Navy caption pixels in the view's bottom rows.
int CaptionPixels(const QImage& picture)
{
    int n = 0;
    for (int y = picture.height() - 30; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x) {
            const QRgb p = picture.pixel(x, y);
            n += qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) > 90 && qBlue(p) < 170;
        }
    return n;
}

// The background map's tiles from the loopback service at `port`, kept in
// the cache folder `cache`.
void UseTileService(int port, const QString& cache)
{
    ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"),
                           QStringLiteral("http://127.0.0.1:%1/xyz/").arg(port));
    ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), cache);
    qputenv("no_proxy", "127.0.0.1");
}

}  // namespace

TEST_F(JourneyTest, ThePaleBackgroundMapLiesUnderTheChartAndGoesAgain)
{
    ASSERT_EQ(app_->GetNaviMode(), 0);
    std::mutex m;
    int zoom = -1, requests = 0;
    LoopbackHttpServer server([&](const QByteArray& request) {
        std::lock_guard<std::mutex> lock(m);
        ++requests;
        return ServeTile(request, &zoom);
    });
    // The service's address and the tile cache: loopback and a folder of
    // this run.
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    UseTileService(server.port(), cache.path());

    // The chart's north-west corner (138.9 E, 35.75 N) with the land
    // beyond it that the sample does not chart; the caption's corner lies
    // there too.
    ASSERT_EQ(View().ZoomToRect(FRect(138.3, 35.45, 139.1, 36.05), 0), 1);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    const _FPOINT outside[] = {{138.5, 35.9}, {138.42, 35.6}, {138.7, 36.0}, {138.8, 35.52}};
    const _FPOINT charted(139.0, 35.55);
    const QRgb chartBefore = PixelAt(before, charted);
    EXPECT_TRUE(Near(chartBefore, Rgb(SampleChartNames::kLandColour)) ||
                Near(chartBefore, Rgb(SampleChartNames::kSeaColour)));
    EXPECT_EQ(CaptionPixels(before), 0);

    ASSERT_TRUE(ChooseBackgroundMap(frame_, QStringLiteral("淡色地図")));
    SpinUntil([&] { return requests > 0; }, 8000);
    // Until the tiles are drawn where the chart leaves room, with their caption.
    WaitUntil([&] {
        const QImage now = Picture();
        for (const _FPOINT& p : outside) {
            const double tx = TileXFromLon(p.x, zoom), ty = TileYFromLat(p.y, zoom);
            const double fx = tx - std::floor(tx), fy = ty - std::floor(ty);
            if (fx < 0.05 || fx > 0.95 || fy < 0.05 || fy > 0.95) continue;
            if (PixelAt(now, p) != TileColour("pale", int(tx), int(ty))) return false;
        }
        return CaptionPixels(now) > 20;
    });
    const QImage pale = Picture();
    ASSERT_GT(requests, 0) << "no tile was asked for";
    ASSERT_GE(zoom, 5);
    EXPECT_TRUE(BackgroundMapItem(frame_, QStringLiteral("淡色地図"))->isChecked());
    // Where the sample has no chart, each tile lies where the Web Mercator
    // grid puts it; the chart is drawn over the tiles.
    int judged = 0;
    for (const _FPOINT& p : outside) {
        const double tx = TileXFromLon(p.x, zoom), ty = TileYFromLat(p.y, zoom);
        const double fx = tx - std::floor(tx), fy = ty - std::floor(ty);
        if (fx < 0.05 || fx > 0.95 || fy < 0.05 || fy > 0.95) continue;
        ++judged;
        EXPECT_EQ(PixelAt(pale, p), TileColour("pale", int(tx), int(ty))) << p.x << " " << p.y;
        EXPECT_NE(PixelAt(before, p), PixelAt(pale, p));
    }
    EXPECT_GE(judged, 2);
    EXPECT_EQ(PixelAt(pale, charted), chartBefore);
    // The caption names the tiles.
    EXPECT_GT(CaptionPixels(pale), 20);
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("KivApp"), QStringLiteral("BkMap"), -1), 2);

    // "なし": the picture is the chart's alone again, and nothing is asked.
    ASSERT_TRUE(ChooseBackgroundMap(frame_, QStringLiteral("なし")));
    WaitUntil([&] {
        const QImage now = Picture();
        for (const _FPOINT& p : outside)
            if (PixelAt(now, p) != PixelAt(before, p)) return false;
        return CaptionPixels(now) == 0;
    });
    const int asked = requests;
    const QImage none = Picture();
    EXPECT_TRUE(BackgroundMapItem(frame_, QStringLiteral("なし"))->isChecked());
    for (const _FPOINT& p : outside) EXPECT_EQ(PixelAt(none, p), PixelAt(before, p)) << p.x;
    EXPECT_EQ(CaptionPixels(none), 0);
    Run(300);
    EXPECT_EQ(requests, asked);
    ASSERT_TRUE(frame_->SendCommand(42101));
    WaitForPaint();
}

TEST_F(JourneyTest, TheBackgroundMapOfflineIsToldOnceAndTriedAgainLater)
{
    // A tile server that answers every tile with an error, then one that
    // refuses: the sailor reads which map and why in the status bar, the
    // program keeps answering, and a view change within the back-off asks
    // nothing.
    std::mutex m;
    int requests = 0;
    LoopbackHttpServer server([&](const QByteArray&) {
        std::lock_guard<std::mutex> lock(m);
        ++requests;
        return HttpReply(HttpResponse(500, "<html>down</html>"));
    });
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    UseTileService(server.port(), cache.path());
    auto* tiles = dynamic_cast<QemCJBK*>(Doc().GetQemMgr()->GetCjbk());
    ASSERT_NE(tiles, nullptr);
    tiles->NoteFetchSuccess();
    tiles->SetFirstBackOffMsForTests(4000);
    ASSERT_EQ(View().ZoomToRect(FRect(138.3, 35.45, 139.1, 36.05), 0), 1);
    Run(300);

    ASSERT_TRUE(ChooseBackgroundMap(frame_, QStringLiteral("淡色地図")));
    SpinUntil([&] { return StatusPane(0).contains(QStringLiteral("背景地図")); }, 8000);
    const QString told = StatusPane(0);
    EXPECT_TRUE(told.contains(QStringLiteral("淡色地図"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("500"))) << told.toStdString();
    EXPECT_TRUE(BackgroundMapItem(frame_, QStringLiteral("淡色地図"))->isChecked());
    EXPECT_TRUE(tiles->IsBackingOff());
    // Within the back-off a view change asks nothing, and answers at once.
    const int asked = requests;
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(View().ZoomToRect(FRect(138.4, 35.5, 139.0, 35.95), 0), 1);
    Run(300);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(requests, asked);
    // Once told: another message in the pane is not written over at paints.
    frame_->SetStatusText(1, QStringLiteral("x"));
    ASSERT_EQ(View().ZoomToRect(FRect(138.3, 35.45, 139.1, 36.05), 0), 1);
    Run(300);
    EXPECT_EQ(StatusPane(0), QStringLiteral("x"));

    // After the back-off the next view change tries again: no server now.
    int closedPort = 0;
    {
        LoopbackHttpServer closed([](const QByteArray&) { return HttpReply(HttpResponse(200, "x")); });
        closedPort = closed.port();
    }
    ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"),
                           QStringLiteral("http://127.0.0.1:%1/xyz/").arg(closedPort));
    SpinUntil([&] { return !tiles->IsBackingOff(); }, 6000);
    ASSERT_FALSE(tiles->IsBackingOff());
    ASSERT_EQ(View().ZoomToRect(FRect(138.4, 35.5, 139.0, 35.95), 0), 1);
    SpinUntil([&] { return StatusPane(0).contains(QStringLiteral("背景地図")); }, 8000);
    EXPECT_TRUE(StatusPane(0).contains(QStringLiteral("接続できません"))) << StatusPane(0).toStdString();

    ASSERT_TRUE(ChooseBackgroundMap(frame_, QStringLiteral("なし")));
    tiles->SetFirstBackOffMsForTests(0);
    tiles->NoteFetchSuccess();
    frame_->SetStatusText(1, QString());
    ASSERT_TRUE(frame_->SendCommand(42101));
    Run(200);
}

namespace {

QByteArray SolidPng(QRgb colour)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return png;
}

QByteArray OverlayKml(const char* name, const char* href, double w, double e)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">"
               "<Document><GroundOverlay><name>%1</name><Icon><href>%2</href></Icon><LatLonBox>"
               "<north>35.95</north><south>35.85</south><east>%3</east><west>%4</west></LatLonBox>"
               "</GroundOverlay></Document></kml>")
        .arg(QString::fromUtf8(name), QLatin1String(href))
        .arg(e, 0, 'f', 2)
        .arg(w, 0, 'f', 2)
        .toUtf8();
}

constexpr QRgb kServiceColour = qRgb(200, 0, 200), kLinkColour = qRgb(250, 140, 0);

}  // namespace

TEST_F(JourneyTest, TheTileLayersKmlLinksLieOverThePaleMapAndGoWithIt)
{
    // The project's tile layer is given an image service answering its
    // bounding-box query and a KML document with a ground overlay, both on
    // the loopback tile server, in the land the sample does not chart.
    std::mutex m;
    int zoom = -1, overlays = 0;
    QByteArray bboxQuery;
    LoopbackHttpServer server([&](const QByteArray& request) -> HttpReply {
        std::lock_guard<std::mutex> lock(m);
        const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
        if (path.startsWith("/k/wms?")) {
            bboxQuery = path;
            return HttpResponse(200, OverlayKml("サービス", "img/service.png", 138.45, 138.55));
        }
        if (path == "/k/ground.kml")
            return HttpResponse(200, OverlayKml("地上の図", "img/link.png", 138.60, 138.70));
        if (path.startsWith("/k/img/")) {
            ++overlays;
            return HttpResponse(200, SolidPng(path.endsWith("service.png") ? kServiceColour : kLinkColour));
        }
        return ServeTile(request, &zoom);
    });
    const QString oldBase =
        ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), QString());
    const QString oldCache =
        ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), QString());
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    UseTileService(server.port(), cache.path());
    auto* tiles = dynamic_cast<QemCJBK*>(Doc().GetQemMgr()->GetCjbk());
    ASSERT_NE(tiles, nullptr);
    const std::vector<KmlLinkItem> oldLinks = tiles->KmlLinks();
    // Whatever way the step ends, the program is left as it was found.
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        sayYes_ = false;
        tiles->KmlLinks() = oldLinks;
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), oldBase);
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), oldCache);
        if (!BackgroundMapItem(frame_, QStringLiteral("なし"))->isChecked())
            ChooseBackgroundMap(frame_, QStringLiteral("なし"));
        frame_->SendCommand(42101);
        Run(200);
    }};
    KmlLinkItem service;
    service.enabled = 1;
    service.kind = 1;
    service.name = QStringLiteral("サービス");
    service.address = base + QStringLiteral("k/wms");
    KmlLinkItem link = service;
    link.kind = 2;
    link.name = QStringLiteral("リンク");
    link.address = base + QStringLiteral("k/ground.kml");
    tiles->KmlLinks() = {service, link};

    ASSERT_EQ(View().ZoomToRect(FRect(138.3, 35.45, 139.1, 36.05), 0), 1);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    const _FPOINT inService(138.5, 35.9), inLink(138.65, 35.9), charted(139.0, 35.55);
    EXPECT_NE(PixelAt(before, inService), kServiceColour);

    // The addresses come from the project: the sailor is asked once before
    // the server is contacted, and says yes.
    sayYes_ = true;
    const qsizetype boxesBefore = boxes_.size();
    ASSERT_TRUE(ChooseBackgroundMap(frame_, QStringLiteral("淡色地図")));
    SpinUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return overlays >= 2;
        },
        8000);
    // Until the fetched overlay is painted (or long enough to tell it is not).
    SpinUntil([&] { return PixelAt(Picture(), inService) == kServiceColour; }, 8000);
    ASSERT_TRUE(WaitForPaint());
    const QImage shown = Picture();
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(overlays, 2) << "the overlay images were not fetched once each";
        EXPECT_TRUE(bboxQuery.startsWith("/k/wms?BBOX=")) << bboxQuery.constData();
    }
    sayYes_ = false;
    ASSERT_EQ(boxes_.size(), boxesBefore + 1);
    EXPECT_TRUE(boxes_.back().contains(QStringLiteral("このサーバーに接続しますか")))
        << boxes_.back().toStdString();
    // Each overlay where its box puts it, over the pale tiles and under
    // the chart.
    EXPECT_EQ(PixelAt(shown, inService), kServiceColour);
    EXPECT_EQ(PixelAt(shown, inLink), kLinkColour);
    EXPECT_NE(PixelAt(shown, _FPOINT(138.575, 35.9)), kServiceColour);
    EXPECT_EQ(PixelAt(shown, charted), PixelAt(before, charted));
    // The caption names the map and the links.
    EXPECT_EQ(tiles->GetCurrentTitle(), QStringLiteral("地上の図  サービス"));
    const int withLinks = CaptionPixels(shown);

    // Without links the caption is the map's alone, and shorter.
    tiles->KmlLinks().clear();
    ASSERT_EQ(View().ZoomToRect(FRect(138.3, 35.45, 139.1, 36.05), 0), 1);
    SpinUntil([&] { return PixelAt(Picture(), inService) != kServiceColour; }, 8000);
    ASSERT_TRUE(WaitForPaint());
    const QImage paleOnly = Picture();
    EXPECT_NE(PixelAt(paleOnly, inService), kServiceColour);
    EXPECT_GT(withLinks, CaptionPixels(paleOnly));
    tiles->KmlLinks() = {service, link};

    // "なし" takes the links away with the tiles, and nothing is asked.
    ASSERT_TRUE(ChooseBackgroundMap(frame_, QStringLiteral("なし")));
    Run(500);
    const QImage none = Picture();
    EXPECT_EQ(PixelAt(none, inService), PixelAt(before, inService));
    EXPECT_EQ(PixelAt(none, inLink), PixelAt(before, inLink));
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(overlays, 2);
    }
}

namespace {

// "/xyz/experimental_<kind>/16/<x>/<y>.geojson": one line across the tile
// at a fifth of its height from the top (roads) or the bottom (rivers).
HttpReply ServeCentreLine(const QByteArray& request)
{
    const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
    const QList<QByteArray> p = path.split('/');
    if (p.size() != 6 || p[1] != "xyz" || (p[2] != "experimental_rdcl" && p[2] != "experimental_rvrcl") ||
        p[3] != "16" || !p[5].endsWith(".geojson"))
        return HttpResponse(404, "none");
    FRect r;
    TileXYToLonLatRect(p[4].toInt(), p[5].chopped(8).toInt(), 16, &r);
    const bool road = p[2] == "experimental_rdcl";
    const double lat = road ? r.y1 - (r.y1 - r.y0) / 5 : r.y0 + (r.y1 - r.y0) / 5;
    const QString props = road ? QStringLiteral(R"({"rdCtg":"国道","type":"通常部"})")
                               : QStringLiteral(R"({"type":"河川中心線（通常部）"})");
    return HttpResponse(200, QStringLiteral(R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                                            R"("properties":%1,"geometry":{"type":"LineString",)"
                                            R"("coordinates":[[%2,%3],[%4,%3]]}}]})")
                                 .arg(props)
                                 .arg(r.x0, 0, 'f', 9)
                                 .arg(lat, 0, 'f', 9)
                                 .arg(r.x1, 0, 'f', 9)
                                 .toUtf8());
}

// What the step changes, put back however it ends.
struct CentreLineScope {
    QemCJBK* tiles;
    QemWaLine* line;
    QString urlBase = ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), QString());
    QString cacheFolder =
        ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), QString());
    uint8_t bits = tiles->GetVectorBits();
    int capacity = line->GetCacheCapacity();
    std::vector<QString> titles;
    bool modified = line->IsModified();

    CentreLineScope(QemCJBK* t, QemWaLine* l) : tiles(t), line(l)
    {
        for (int i = 0; i < line->GetSlotCount(); ++i) titles.push_back(line->GetSlot(i)->GetTitle());
    }
    ~CentreLineScope()
    {
        tiles->SetVectorBits(bits);
        tiles->VectorQueue().Flush(500);
        tiles->VectorPending().clear();
        tiles->VectorNotFound().clear();
        tiles->NoteFetchSuccess();
        // The slots the tiles took are emptied and named as they were.
        for (int i = 0; i < line->GetSlotCount(); ++i) {
            QemWvecSlot* slot = line->GetSlot(i);
            if (size_t(i) >= titles.size()) {
                slot->ClearLayerInfos();
                continue;
            }
            if (slot->GetTitle() == titles[size_t(i)]) continue;
            slot->ClearLayerInfos();
            slot->SetTitle(&titles[size_t(i)]);
        }
        line->ClearCache();
        line->SetCacheCapacity(capacity);
        if (!modified) line->ClearModified();
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), urlBase);
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), cacheFolder);
    }
};

}  // namespace

TEST_F(JourneyTest, RoadAndRiverCentreLinesAtZoom16)
{
    // The project's tile layer shows the road and river centre lines of
    // the national mapping service (a choice the project file keeps): at
    // zoom 16 and closer their tiles come from the service, here a server
    // on loopback, and lie over the chart where their coordinates put
    // them; at 15 nothing is asked.
    ASSERT_EQ(app_->GetNaviMode(), 0);
    QemMgr* project = Doc().GetQemMgr();
    auto* tiles = dynamic_cast<QemCJBK*>(project->GetCjbk());
    auto* line = dynamic_cast<QemWaLine*>(project->GetWaLine());
    ASSERT_TRUE(tiles && line);
    std::mutex m;
    std::vector<QByteArray> asked;
    LoopbackHttpServer server([&](const QByteArray& request) {
        std::lock_guard<std::mutex> lock(m);
        asked.push_back(request.left(request.indexOf('\r')));
        return ServeCentreLine(request);
    });
    auto requests = [&] {
        std::lock_guard<std::mutex> lock(m);
        return asked.size();
    };
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    CentreLineScope scope(tiles, line);
    UseTileService(server.port(), cache.path());
    tiles->NoteFetchSuccess();

    // The view over the Uraga channel: at zoom 16 a degree is 2^16 / 360
    // tiles of 256 pixels, so 0.02 degrees span some 930 pixels.
    const _FPOINT centre = kUragaChannel;
    auto zoomTo = [&](double span) {
        return View().ZoomToRect(
            FRect(centre.x - span / 2, centre.y - span / 3, centre.x + span / 2, centre.y + span / 3), 0);
    };
    ASSERT_EQ(zoomTo(0.02), 1);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    tiles->SetVectorBits(1 | 4);

    // Zoom 15 first: nothing asked, nothing drawn.
    ASSERT_EQ(zoomTo(0.05), 1);
    Run(300);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(line->FindSlot(QStringLiteral("道路中心線")), -1);

    ASSERT_EQ(zoomTo(0.02), 1);
    // Tiles that come after a paint are drawn by the next one.
    double tx, ty;
    LonLatToTileXY(centre.x, centre.y, 16, &tx, &ty);
    FRect cell;
    TileXYToLonLatRect(int(tx), int(ty), 16, &cell);
    const double roadLat = cell.y1 - (cell.y1 - cell.y0) / 5, riverLat = cell.y0 + (cell.y1 - cell.y0) / 5;
    const double midLat = (cell.y0 + cell.y1) / 2;
    auto drawn = [&](const QImage& picture, double lat) {
        int changed = 0;
        for (int i = 1; i < 10; ++i) {
            const _FPOINT p(cell.x0 + (cell.x1 - cell.x0) * i / 10, lat);
            changed += PixelAt(picture, p) != PixelAt(before, p);
        }
        return changed;
    };
    QImage after;
    SpinUntil(
        [&] {
            View().Redraw(0);
            Run(100);
            after = Picture();
            return drawn(after, roadLat) >= 7 && drawn(after, riverLat) >= 7;
        },
        20000);
    ASSERT_GT(requests(), 0u);
    EXPECT_GE(drawn(after, roadLat), 7) << "the road's line is not where its tile puts it";
    EXPECT_GE(drawn(after, riverLat), 7) << "the river's line is not where its tile puts it";
    // Between the two lines the chart is as it was.
    EXPECT_LE(drawn(after, midLat), 1);
    {
        std::lock_guard<std::mutex> lock(m);
        for (const QByteArray& r : asked) {
            EXPECT_TRUE(r.contains("/xyz/experimental_rdcl/16/") || r.contains("/xyz/experimental_rvrcl/16/"))
                << r.constData();
        }
    }
    EXPECT_EQ(line->GetSlotCount(), int(scope.titles.size()));  // empty slots took the titles
    const int road = line->FindSlot(QStringLiteral("道路中心線"));
    ASSERT_GE(road, 0);
    EXPECT_GE(line->GetSlot(road)->FindLayerInfoByTitle(
                  QStringLiteral("rdcl.geojson_16_%1_%2").arg(int(tx)).arg(int(ty)), nullptr),
              0);

    // Painting again asks for nothing: each tile came once.
    const size_t once = requests();
    View().Redraw(0);
    Run(500);
    EXPECT_EQ(requests(), once);

    tiles->SetVectorBits(0);
    ASSERT_TRUE(frame_->SendCommand(42101));
    Run(200);
}
