#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/event_probe.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/testing/tile_server_reply.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_waline.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_profile.h"

using http_testing::HttpReply;
using http_testing::HttpResponse;

namespace {

struct VectorPaint : QemPaint {
    using QemPaint::DrawGeoJsonTiles;
};

// "/xyz/experimental_<kind>/<z>/<x>/<y>.geojson": one line across the
// middle of the tile, or 404 for the tiles `missing` names.
QByteArray CentreLine(const QByteArray& kind, int x, int y)
{
    FRect r;
    TileXYToLonLatRect(x, y, 16, &r);
    const double lat = (r.y0 + r.y1) / 2;
    const QByteArray props = kind == "rdcl"    ? R"({"rdCtg":"国道","type":"通常部"})"
                             : kind == "rvrcl" ? R"({"type":"河川中心線（通常部）"})"
                                               : R"({"snglDbl":"複線以上"})";
    return QStringLiteral(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":%1,)"
                          R"("geometry":{"type":"LineString","coordinates":[[%2,%3],[%4,%3]]}}]})")
        .arg(QString::fromUtf8(props))
        .arg(r.x0 + (r.x1 - r.x0) * 0.1, 0, 'f', 9)
        .arg(lat, 0, 'f', 9)
        .arg(r.x0 + (r.x1 - r.x0) * 0.9, 0, 'f', 9)
        .toUtf8();
}

class GeoJsonTilesTest : public paint_testing::TileServerTest {
protected:
    GeoJsonTilesTest() : TileServerTest(600, 400) {}
    void SetUp() override
    {
        TileServerTest::SetUp();
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"),
                               QStringLiteral("http://127.0.0.1:%1/xyz/").arg(server_->port()));
        layer_ = AddChartLayer(0);
        cj_ = dynamic_cast<QemCJBK*>(project_.GetCjbk());
        line_ = dynamic_cast<QemWaLine*>(project_.GetWaLine());
        ASSERT_NE(cj_, nullptr);
        ASSERT_NE(line_, nullptr);
        cj_->SetVectorBits(1 | 4);
    }
    void TearDown() override
    {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 50);
        TileServerTest::TearDown();
    }
    HttpReply Serve(const QByteArray& path) override
    {
        if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
        std::lock_guard<std::mutex> lock(mutex_);
        const QList<QByteArray> p = path.split('/');
        if (p.size() != 6 || p[1] != "xyz" || !p[2].startsWith("experimental_") || p[3] != "16" ||
            !p[5].endsWith(".geojson") || missing_.contains(path))
            return HttpResponse(404, "<html>none</html>");
        return HttpResponse(200, CentreLine(p[2].mid(13), p[4].toInt(), p[5].chopped(8).toInt()));
    }
    // A view `widthDegrees` across around (lon, lat); then the vector tiles.
    void Paint(VectorPaint& paint, double lon, double lat, double widthDegrees)
    {
        // The view's size is in metres, as the chart window gives it.
        const double w = widthDegrees * 111319.49 * std::cos(lat * M_PI / 180);
        ZuRotRect view;
        view.Set(lon, lat, w, w * height_ / width_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96,
                         w / width_ / 0.0254 * 96);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
        paint.DrawGeoJsonTiles(801, false);
    }
    int RequestsFor(const QByteArray& kind)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const QByteArray& r : requests_) n += r.contains("experimental_" + kind + "/");
        return n;
    }
    QemWvecSlot* Slot(const char16_t* title)
    {
        const int i = line_->FindSlot(QString::fromUtf16(title));
        return i >= 0 ? line_->GetSlot(i) : nullptr;
    }

    QSet<QByteArray> missing_;
    std::atomic<int> delayMs_{0};  // before each answer
    QemLayer* layer_ = nullptr;
    QemCJBK* cj_ = nullptr;
    QemWaLine* line_ = nullptr;
};

// Tiles of level 16 around (139.77, 35.68): about 0.012 degrees across
// 600 pixels is zoom 16, twice that is 15, half of it 17.
constexpr double kLon = 139.7705, kLat = 35.6805, kZ16 = 0.012;

TEST_F(GeoJsonTilesTest, CentreLinesOfTheViewLoadIntoTheirSlotsOnceDirectAndPooled)
{
    for (const int threads : {1, 50}) {
        SCOPED_TRACE(threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), threads);
        // The tile under the view's centre is missing on the river server.
        double tx, ty;
        LonLatToTileXY(kLon, kLat, 16, &tx, &ty);
        const int x0 = int(tx), y0 = int(ty);
        const QByteArray gone =
            QStringLiteral("/xyz/experimental_rvrcl/16/%1/%2.geojson").arg(x0).arg(y0).toUtf8();
        missing_ = {gone};
        const int slotsBefore = line_->GetSlotCount();

        VectorPaint paint;
        Paint(paint, kLon, kLat, kZ16);
        // The view spans a few tiles, each asked once per kind.
        const int tiles = RequestsFor("rdcl");
        EXPECT_GE(tiles, 4);
        EXPECT_LE(tiles, 9);
        EXPECT_EQ(RequestsFor("rvrcl"), tiles);
        EXPECT_EQ(RequestsFor("railcl"), 0);  // its bit is off
        // The first slots held nothing: they take the titles, none is added.
        EXPECT_EQ(line_->GetSlotCount(), slotsBefore);
        QemWvecSlot* roads = Slot(u"道路中心線");
        QemWvecSlot* rivers = Slot(u"河川中心線");
        ASSERT_TRUE(roads && rivers);
        EXPECT_EQ(Slot(u"鉄道中心線"), nullptr);
        EXPECT_EQ(roads->GetLayerSlave(), 1);
        EXPECT_EQ(roads->GetLayerCount(), tiles);
        EXPECT_EQ(rivers->GetLayerCount(), tiles - 1);
        EXPECT_GE(line_->GetCacheCapacity(), 256);
        // Each entry is named by its tile key and holds the tile's line.
        const QString key = QStringLiteral("rdcl.geojson_16_%1_%2").arg(x0).arg(y0);
        const int e = roads->FindLayerInfoByTitle(key, nullptr);
        ASSERT_GE(e, 0);
        const QString file =
            cache_.path() +
            QStringLiteral("/CJ4/rdcl.geojson/16/%1/rdcl.geojson_16_%1_%2.geojson").arg(x0).arg(y0);
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        std::shared_ptr<QemLayer> tile = roads->GetLayer(e, FRect());
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->GetTitle(), key);
        ASSERT_TRUE(tile->GetArc(1));
        EXPECT_FALSE(tile->GetArc(2));
        EXPECT_TRUE(cj_->IsVectorTileNotFound(QStringLiteral("http://127.0.0.1:%1").arg(server_->port()) +
                                              QString::fromUtf8(gone)));

        // The next paint asks nothing: the tiles are registered, the
        // missing one is remembered.
        const std::vector<QByteArray> first = Requests();
        const size_t asked = first.size();
        VectorPaint again;
        Paint(again, kLon, kLat, kZ16);
        EXPECT_EQ(Requests().size(), asked);
        EXPECT_EQ(roads->GetLayerCount(), tiles);

        // An evicted tile layer is read again from its file.
        line_->ClearCache();
        EXPECT_TRUE(roads->GetLayer(e, FRect()));

        roads->ClearLayerInfos();
        rivers->ClearLayerInfos();
        cj_->VectorNotFound().clear();
        QDir(cache_.path()).removeRecursively();
        QDir().mkpath(cache_.path());
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }
}

TEST_F(GeoJsonTilesTest, NothingBelowZoom16NorForAViewOfTooManyTilesNorWithTheBitsOff)
{
    const int slotsBefore = line_->GetSlotCount();
    {
        VectorPaint paint;
        Paint(paint, kLon, kLat, kZ16 * 2);  // zoom 15
    }
    {
        cj_->SetVectorBits(0);
        VectorPaint paint;
        Paint(paint, kLon, kLat, kZ16);
        cj_->SetVectorBits(1);
    }
    EXPECT_EQ(Requests().size(), 0u);
    EXPECT_EQ(Slot(u"道路中心線"), nullptr);
    EXPECT_EQ(line_->GetSlotCount(), slotsBefore);

    // At 17 the tiles are those of level 16.
    VectorPaint closer;
    Paint(closer, kLon, kLat, kZ16 / 2);
    ASSERT_GT(Requests().size(), 0u);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QByteArray& r : requests_)
        EXPECT_TRUE(r.startsWith("/xyz/experimental_rdcl/16/")) << r.constData();
}

TEST_F(GeoJsonTilesTest, ABrokenTileFileIsFetchedAgainAndALocalFolderIsOnlyRead)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 1);
    cj_->SetVectorBits(1);
    double tx, ty;
    LonLatToTileXY(kLon, kLat, 16, &tx, &ty);
    const int x = int(tx), y = int(ty);
    const QString folder = cache_.path() + QStringLiteral("/CJ4/rdcl.geojson/16/%1").arg(x);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/rdcl.geojson_16_%1_%2.geojson").arg(x).arg(y);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"type\":\"Feature");
    }
    VectorPaint paint;
    Paint(paint, kLon, kLat, kZ16 / 4);
    EXPECT_EQ(RequestsFor("rdcl"), 1);
    QemWvecSlot* roads = Slot(u"道路中心線");
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->GetLayerCount(), 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), CentreLine("rdcl", x, y));
    f.close();
    roads->ClearLayerInfos();

    // The tile layer's own folder: its "CJ4/" tree is read, nothing asked.
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString there = local.path() + QStringLiteral("/CJ4/rdcl.geojson/16/%1").arg(x);
    ASSERT_TRUE(QDir().mkpath(there));
    ASSERT_TRUE(QFile::copy(file, there + QStringLiteral("/rdcl.geojson_16_%1_%2.geojson").arg(x).arg(y)));
    cj_->SetLocalFolder(local.path(), 1);
    const std::vector<QByteArray> first = Requests();
    const size_t asked = first.size();
    VectorPaint offline;
    Paint(offline, kLon, kLat, kZ16);
    EXPECT_EQ(Requests().size(), asked);
    EXPECT_EQ(roads->GetLayerCount(), 1);
    EXPECT_GE(roads->FindLayerInfoByTitle(QStringLiteral("rdcl.geojson_16_%1_%2").arg(x).arg(y), nullptr), 0);
    cj_->SetLocalFolder(QString(), 0);
}

// A server that accepts and then says nothing holds one paint for a short
// while only; the next paints neither wait for those tiles again nor ask
// for them twice.
TEST_F(GeoJsonTilesTest, AStalledServerHoldsOnePaintBrieflyAndNoLaterOne)
{
    stall_ = true;
    QemPaint::SetViewNetworkWaitMs(0);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 50);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    {
        // The view's paint waits its second, handling events meanwhile.
        VectorPaint paint;
        paint.SetPeekHook(&paint_testing::EventProbe::PeekEvents, nullptr);
        paint_testing::EventProbe probe([this] { return server_->requests.load() > 0; });
        Paint(paint, kLon, kLat, kZ16);
        EXPECT_TRUE(probe.Finish()) << "no event was handled while the paint waited";
        RecordProperty("event_answer_ms", std::to_string(probe.AnswerMs()));
        EXPECT_EQ(paint.NetworkWaitLeft(), 0);
    }
    RecordProperty(
        "paint_ms",
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(5000));
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Requests().size() < 2 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<QByteArray> first = Requests();
    const size_t asked = first.size();
    ASSERT_GE(asked, 1u);
    const auto t1 = Clock::now();
    for (int i = 0; i < 3; ++i) {
        VectorPaint paint;
        Paint(paint, kLon, kLat, kZ16);
    }
    EXPECT_LT(Clock::now() - t1, std::chrono::milliseconds(1500));
    // None asked twice (those that found no free fetch are asked later).
    const std::vector<QByteArray> all = Requests();
    EXPECT_EQ(std::set<QByteArray>(all.begin(), all.end()).size(), all.size());
    // Each kind keeps its own slot while none of its tiles has come.
    ASSERT_TRUE(Slot(u"道路中心線"));
    ASSERT_TRUE(Slot(u"河川中心線"));
    EXPECT_NE(Slot(u"道路中心線"), Slot(u"河川中心線"));
    EXPECT_EQ(Slot(u"道路中心線")->GetLayerCount(), 0);
    cj_->VectorQueue().Flush(500);
}

// Tiles that come after the view's second are fetched in the background:
// their arrival is told (the application repaints then) and the next paint
// reads them from their files without asking again.
TEST_F(GeoJsonTilesTest, ASlowAnswerIsReadByTheNextPaint)
{
    QemPaint::SetViewNetworkWaitMs(0);
    std::atomic<int> arrivals{0};
    BackgroundFetch::SetArrivalHook([&arrivals] { ++arrivals; });
    delayMs_ = 1500;
    {
        VectorPaint paint;
        Paint(paint, kLon, kLat, kZ16);
    }
    ASSERT_TRUE(Slot(u"道路中心線"));
    EXPECT_EQ(Slot(u"道路中心線")->GetLayerCount(), 0);
    const std::vector<QByteArray> first = Requests();
    const size_t asked = first.size();
    for (int i = 0; i < 2000 && arrivals < int(asked); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(arrivals.load(), int(asked));
    delayMs_ = 0;
    ClearRequests();
    {
        VectorPaint paint;
        Paint(paint, kLon, kLat, kZ16);
    }
    EXPECT_GT(Slot(u"道路中心線")->GetLayerCount(), 0);
    // What came is not asked again (what found no free fetch is asked now).
    for (const QByteArray& r : Requests())
        EXPECT_EQ(std::count(first.begin(), first.end(), r), 0) << r.constData();
    BackgroundFetch::SetArrivalHook(nullptr);
}

}  // namespace
