#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/cj_tiles.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/event_probe.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/testing/png_bytes.h"
#include "engine/paint/web_fetch.h"
#include "engine/paint/testing/tile_server_reply.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/core/http_download.h"
#include "platform/core/win_path.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_profile.h"

using http_testing::HttpReply;
using http_testing::HttpResponse;
using http_testing::LoopbackHttpServer;

namespace {

// ---- the mesh grid, names and captions ----

TEST(MeshGridTest, RowHeightsCodesAndSides)
{
    // 300 / cos 35 deg = 366.2: truncated, and rounded for the rounded sets.
    EXPECT_EQ(MeshRowHeight(16800, 7.5), 366);
    EXPECT_EQ(MeshRowHeight(0, 7.5), 300);
    EXPECT_EQ(MeshRowHeight(1050, 120, true), 366);
    // 300 / cos 36.5 = 373.3 both ways; 300 / cos 40 = 391.6 rounds up.
    EXPECT_EQ(MeshRowHeight(1200, 120, false), 391);
    EXPECT_EQ(MeshRowHeight(1200, 120, true), 392);
    EXPECT_EQ(MeshTileCode(68400, 7.5), 51300000);
    EXPECT_EQ(MeshTileCode(16800, 7.5), 12600000);
    EXPECT_EQ(MeshTileCode(66660, 7.5), 49995000);
    EXPECT_DOUBLE_EQ(MeshTileSide(0), 3);
    EXPECT_DOUBLE_EQ(MeshTileSide(1), 7.5);
    EXPECT_DOUBLE_EQ(MeshTileSide(3), 22.5);
}

TEST(MeshGridTest, TileFilesAndCacheNamesAgainstSha1sum)
{
    const MeshTileFiles f = MakeMeshTileFiles(
        QStringLiteral("/cache/CJ3/"), QStringLiteral("http://h/data/"), 1, 68400, 16800,
        QStringLiteral("7.5fgd"), QStringLiteral("new"), QStringLiteral("img"), QStringLiteral(".png"));
    EXPECT_EQ(f.path, QStringLiteral("/cache/CJ3/7.5fgd/new/51300000/51300000-12600000-img.png"));
    EXPECT_EQ(f.url, QStringLiteral("http://h/data/7.5fgd/new/51300000/51300000-12600000-img.png"));
    // printf %s "$path" | iconv -t UTF-16LE | sha1sum
    EXPECT_EQ(f.cacheName, QStringLiteral("/cache/CJ3/1/43cc4da1323eea56e09a73a8a64138b485f1db90"));
    EXPECT_EQ(TileCacheHash(QStringLiteral("/c/CJ3/地図/1/1-2-x.png")),
              QStringLiteral("3f3bab69a40c223a0be30bbe00305ac863d1b17c"));
    // No sub-folder: none in the path either.
    const MeshTileFiles g =
        MakeMeshTileFiles(QStringLiteral("/b/"), QStringLiteral("u/"), 2, 1, 2, QStringLiteral("15ort"),
                          QString(), QStringLiteral("ort"), QStringLiteral(".jpg"));
    EXPECT_EQ(g.path, QStringLiteral("/b/15ort/1500/1500-3000-ort.jpg"));
    EXPECT_NE(g.cacheName,
              MakeMeshTileFiles(QStringLiteral("/b/"), QStringLiteral("u/"), 2, 1, 3, QStringLiteral("15ort"),
                                QString(), QStringLiteral("ort"), QStringLiteral(".jpg"))
                  .cacheName);
}

TEST(MeshGridTest, CaptionForms)
{
    const QString t = QStringLiteral("標準地図");
    struct Case {
        int level;
        bool mesh;
        int kind;
        const char* text;  // null: no caption
    } cases[] = {
        {1, true, 1, "地理院タイル 標準地図 (7.5秒タイル）"},
        {0, true, 1, "地理院タイル 標準地図 (3秒タイル）"},
        {2, true, 1, "地理院タイル 標準地図 (15秒タイル）"},
        {3, true, 1, "地理院タイル 標準地図 (22.5秒タイル）"},
        {8, true, 1, "地理院タイル 標準地図 (1分タイル）"},
        {16, true, 1, "地理院タイル 標準地図 (2分タイル）"},
        {16, false, 20, "地理院タイル 標準地図 (Zoomレベル 16）"},
        {0, false, 20, nullptr},
        {12, false, 30, "地理院タイル 標準地図"},
    };
    for (const Case& c : cases) {
        const QString got = CjTileCaption(t, c.level, c.mesh, c.kind);
        EXPECT_EQ(got, c.text ? QString::fromUtf8(c.text) : QString()) << c.level << " " << c.kind;
    }
    EXPECT_TRUE(CjTileCaption(QString(), 0, false, 30).isEmpty());
}

TEST(MeshGridTest, CachePathElementsKeepToTheCacheRoot)
{
    for (const char* bad : {"..", ".", "", "a/b", "..\\x", "c:", "std/../..", "x y", "地図"})
        EXPECT_TRUE(SafePathElement(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char* good : {"std", "pale", "seamlessphoto", "gazo1", "a.b_c-d"})
        EXPECT_EQ(SafePathElement(QLatin1String(good)), QLatin1String(good));
    EXPECT_EQ(XyzMapFolder(QStringLiteral("std-1")), QStringLiteral("std"));
    EXPECT_EQ(XyzMapFolder(QStringLiteral("std-x")), QStringLiteral("std-x"));
    EXPECT_EQ(XyzMapFolder(QStringLiteral("std-0")), QStringLiteral("std-0"));
    EXPECT_EQ(XyzMapFolder(QStringLiteral("ort")), QStringLiteral("ort"));
    EXPECT_EQ(SafeTileExtension(QStringLiteral(".PNG")), QStringLiteral(".png"));
    EXPECT_EQ(SafeTileExtension(QStringLiteral(".jpg")), QStringLiteral(".jpg"));
    for (const char* bad : {"png", ".png/../../x", ".exe", "", ".geojson/"})
        EXPECT_TRUE(SafeTileExtension(QLatin1String(bad)).isEmpty()) << bad;
}

TEST(MeshGridTest, DataSetTextsOnDisk)
{
    struct Case {
        int code, m;
        bool found;
        const char *folder, *name, *sub, *ext;
        bool rounded;
    } cases[] = {
        {1, 1, true, "7.5fgd", "img", "new", ".png", false},
        {1, 2, true, "15nti", "img", "new", ".png", false},
        {1, 8, true, "60nti", "img", "new", ".png", false},
        {1, 16, true, "120bafd", "img", "new", ".png", true},
        {1, 512, true, "3840bafd", "img", "new", ".png", true},
        {1, 1024, true, "7680", "img", "new", ".png", false},
        {1, 8192, false, "", "", "", "", false},
        {2, 4, true, "30ort", "ort", "", ".jpg", false},
        {2, 8, false, "", "", "", "", false},
        {3, 2, true, "15toh", "ort", "0311", ".jpg", false},
        {4, 1, true, "7.5toh", "ort", "0601", ".jpg", false},
        {9, 1, true, "", "", "", "", false},
    };
    for (const Case& c : cases) {
        QString folder, name, sub, ext;
        bool rounded = true;
        EXPECT_EQ(MeshDataSetTexts(c.code, c.m, folder, name, sub, ext, &rounded), c.found) << c.code << c.m;
        EXPECT_EQ(folder, QLatin1String(c.folder)) << c.code << " " << c.m;
        EXPECT_EQ(name, QLatin1String(c.name));
        EXPECT_EQ(sub, QLatin1String(c.sub));
        EXPECT_EQ(ext, QLatin1String(c.ext));
        EXPECT_EQ(rounded, c.rounded) << c.code << " " << c.m;
    }
}

// ---- the web fetch ----

QByteArray Contents(CMemFile& f)
{
    QByteArray out(qsizetype(f.GetLength()), '\0');
    f.Seek(0, CFile::begin);
    f.Read(out.data(), unsigned(out.size()));
    return out;
}

TEST(HttpGetToFileTest, StatusesBodiesAndFailures)
{
    QByteArray big(3 << 20, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7 + i / 1000) & 0xFF);
    std::mutex m;
    QByteArray lastRequest;
    LoopbackHttpServer server([&](const QByteArray& request) -> HttpReply {
        {
            std::lock_guard<std::mutex> lock(m);
            lastRequest = request;
        }
        if (request.startsWith("GET /big")) return HttpResponse(200, big);
        if (request.startsWith("GET /empty")) return HttpResponse(200, QByteArray());
        if (request.startsWith("GET /missing")) return HttpResponse(404, "<html>not here</html>");
        if (request.startsWith("GET /busy")) return HttpResponse(503, "<html>busy</html>");
        if (request.startsWith("GET /moved")) return HttpResponse(302, QByteArray(), "Location: /big\r\n");
        if (request.startsWith("GET /loop")) return HttpResponse(302, QByteArray(), "Location: /loop\r\n");
        if (request.startsWith("GET /ftp"))
            return HttpResponse(302, QByteArray(), "Location: ftp://127.0.0.1/x\r\n");
        if (request.startsWith("GET /cut")) {
            HttpReply r(HttpResponse(200, QByteArray(5000, 'x')));
            r.cutAfter = r.bytes.size() - 2000;
            return r;
        }
        if (request.startsWith("GET /stall")) {
            HttpReply r(HttpResponse(200, QByteArray(5000, 'x')));
            r.cutAfter = r.bytes.size() - 2000;
            r.stallMs = 60000;
            return r;
        }
        return HttpResponse(200, "ok");
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    {
        // The body lands whole, in order, after what the target held.
        CMemFile f;
        f.Write("AB", 2);
        int32_t n = -5;
        EXPECT_EQ(HttpGetToFile(base + QStringLiteral("/big"), &f, &n), 200);
        EXPECT_EQ(n, big.size());
        EXPECT_EQ(Contents(f), "AB" + big);
    }
    {
        // The explicit port and the query reach the server as given.
        CMemFile f;
        EXPECT_EQ(HttpGetToFile(base + QStringLiteral("/q?x=1&y=%E6"), &f), 200);
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(lastRequest.startsWith("GET /q?x=1&y=%E6 HTTP/1.1\r\n"))
            << lastRequest.left(60).constData();
        EXPECT_TRUE(lastRequest.contains("Host: 127.0.0.1:" + QByteArray::number(server.port())));
    }
    {
        CMemFile f;
        EXPECT_EQ(HttpGetToFile(base + QStringLiteral("/moved"), &f), 200);
        EXPECT_EQ(f.GetLength(), uint64_t(big.size()));
    }
    struct Case {
        const char* path;
        int status;
    } cases[] = {
        // A failed transfer says why, as the download jobs do.
        {"/empty", 200},
        {"/missing", 404},
        {"/busy", 503},
        {"/loop", kDownloadAborted},
        {"/ftp", -1},
        {"/cut", kDownloadAborted},
        {"/stall", kDownloadTimeout},
    };
    // The stalled body is cut within a second instead of the fetch's own
    // five: the same cut, sooner.
    SetDefaultStallTimeoutMs(900);
    for (const Case& c : cases) {
        CMemFile f;
        int32_t n = -5;
        EXPECT_EQ(HttpGetToFile(base + QLatin1String(c.path), &f, &n), c.status) << c.path;
        // Error pages and broken bodies never reach the target.
        EXPECT_EQ(f.GetLength(), 0u) << c.path;
        EXPECT_EQ(n, 0) << c.path;
    }
    SetDefaultStallTimeoutMs(0);
    for (const char* bad : {"ftp://127.0.0.1/x", "not a url", "", "file:///etc/passwd", "http://"}) {
        CMemFile f;
        int32_t n = -5;
        EXPECT_EQ(HttpGetToFile(QString::fromLatin1(bad), &f, &n), 0) << bad;
        EXPECT_EQ(n, 0);
        EXPECT_EQ(f.GetLength(), 0u);
    }
}

TEST(HttpGetToFileTest, UnreachableServerFails)
{
    int port = 0;
    {
        LoopbackHttpServer closed([](const QByteArray&) { return HttpReply(HttpResponse(200, "x")); });
        port = closed.port();
    }
    CMemFile f;
    EXPECT_EQ(HttpGetToFile(QStringLiteral("http://127.0.0.1:%1/t").arg(port), &f), kDownloadCannotConnect);
    EXPECT_EQ(f.GetLength(), 0u);
}

// ---- the painters ----

// The pass steps under test, called one by one.
struct TilePaint : QemPaint {
    using QemPaint::DrawCjbkDataSets;
    using QemPaint::DrawCjMapSets;
    using QemPaint::DrawCjTiles;
    using QemPaint::DrawCjTileTitle;
    using QemPaint::DrawCjXyzTiles;
    using QemPaint::GetCjTilesDrawn;
};

// A mesh tile whose colour tells its grid cell.
QRgb CellColour(int64_t column, int64_t row) { return qRgb(int(column % 50) * 5, int(row % 50) * 5, 200); }

QByteArray Png(const QImage& image) { return paint_testing::PngBytes(image); }

// The tile image of a mesh-tile address ".../<U>/<U>-<V>-<N><E>" at the
// side in seconds, or empty.
QByteArray MeshTilePng(const QByteArray& path, double side)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QList<QByteArray> parts = path.mid(slash + 1).split('-');
    if (parts.size() < 3) return {};
    const int64_t u = parts[0].toLongLong(), v = parts[1].toLongLong();
    const int64_t c = std::llround(u / 50 / (side * 2)), r = std::llround(v / 50 / (side * 2));
    QImage tile(300, MeshRowHeight(r, side), QImage::Format_RGB32);
    tile.fill(CellColour(c, r));
    return Png(tile);
}

class CjTilesTest : public paint_testing::TileServerTest {
protected:
    CjTilesTest() : TileServerTest(600, 400) {}
    void SetUp() override
    {
        TileServerTest::SetUp();
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("MeshDataUrl"),
                               QStringLiteral("http://127.0.0.1:%1/data/").arg(server_->port()));
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase4"),
                               QStringLiteral("http://127.0.0.1:%1/all/").arg(server_->port()));
        // The colour variants of the "latest" tiles come from a second server.
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase42"),
                               QStringLiteral("http://127.0.0.1:%1/all2/").arg(server_->port()));
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"),
                               QStringLiteral("http://127.0.0.1:%1/xyz/").arg(server_->port()));
        layer_ = AddChartLayer(2);
        project_.GetDispMode()->GetParams()->BkMapType = 1;
        cj_ = dynamic_cast<QemCJBK*>(project_.GetCjbk());
        ASSERT_NE(cj_, nullptr);
        cj_->SetMapKind(1, 0, 0, 0);
    }
    HttpReply Serve(const QByteArray& path) override
    {
        if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_ != 200) return HttpResponse(status_, "<html>error page</html>");
        if (path.startsWith("/xyz/")) return ServeXyz(path);
        if (path.contains("/latest/")) {
            // ".../<7 digits of x><7 digits of y>.png"
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(CellColour(name.left(7).toInt(), name.mid(7, 7).toInt()));
            return HttpResponse(200, Png(tile));
        }
        if (path.contains("/7.5fgd/") && failLevel1_) return HttpResponse(404, "<html>none</html>");
        const double side = path.contains("/7.5fgd/") ? 7.5 : path.contains("/15nti/") ? 15 : 0;
        if (side == 0) return HttpResponse(404, "");
        const QByteArray png = MeshTilePng(path, side);
        return png.isEmpty() ? HttpReply(HttpResponse(404, "")) : HttpReply(HttpResponse(200, png));
    }
    // "/xyz/<map>/<z>/<x>/<y>.png": a 256-pixel tile of its cell's colour.
    HttpReply ServeXyz(const QByteArray& path)
    {
        const QList<QByteArray> p = path.split('/');
        if (path.startsWith("/xyz/over/")) {
            // White see-through with a red square in the middle; one tile
            // is missing.
            if (p.size() != 6 || (p[4] == "14541" && p[5] == "6475.png")) return HttpResponse(404, "none");
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(Qt::white);
            for (int y = 112; y < 144; ++y)
                for (int x = 112; x < 144; ++x) tile.setPixel(x, y, qRgb(255, 0, 0));
            return HttpResponse(200, Png(tile));
        }
        if (p.size() != 6 || xyzMissing_) return HttpResponse(404, "<html>no tile</html>");
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(CellColour(p[4].toInt(), p[5].left(p[5].indexOf('.')).toInt()));
        if (!p[5].endsWith(".jpg")) return HttpResponse(200, Png(tile));
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        tile.save(&b, "JPEG");
        return HttpResponse(200, jpeg);
    }
    // A view of about two 7.5-second tiles across, around (lon, lat).
    void Paint(QemPaint& paint, double lon, double lat, int dpi = 96, double widthSeconds = 15)
    {
        const double metresPerDegree = 111319.49 * std::cos(lat * M_PI / 180);
        const double w = widthSeconds / 3600 * metresPerDegree;
        ZuRotRect view;
        view.Set(lon, lat, w, w * height_ / width_);
        const FRect device(0, 0, width_, height_);
        const double scale = w / width_ / 0.0254 * dpi;
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, dpi, scale);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
    }
    // The tiles of a view of 190 seconds around (139.5, 35.25) on a white
    // image, with nothing cached nor asked before.
    void PaintFromEmptyCaches(TilePaint& paint)
    {
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        requests_.clear();
        image_.fill(Qt::white);
        Paint(paint, 139.5, 35.25, 96, 190);
        paint.DrawCjTiles();
    }
    // Every pixel whose centre lies well inside a 7.5-second cell has that
    // cell's colour; the number of pixels judged.
    int JudgeCells(QemPaint& paint, double side)
    {
        int judged = 0, wrong = 0;
        for (int y = 2; y < height_; y += 7)
            for (int x = 2; x < width_; x += 7) {
                _FPOINT m;
                paint.DeviceToMap(_FPOINT(x + 0.5, y + 0.5), m);
                const double cx = m.x * 3600 / side, cy = m.y * 3600 / side;
                const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
                // One pixel from an edge either colour may show.
                const double px = 3600 / side * paint.GetPixelStepX(),
                             py = 3600 / side * paint.GetPixelStepY();
                if (fx < px || fx > 1 - px || fy < py || fy > 1 - py) continue;
                const QRgb want = CellColour(int64_t(std::floor(cx)), int64_t(std::floor(cy)));
                ++judged;
                if (image_.pixel(x, y) != want) {
                    if (++wrong < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << image_.pixel(x, y)
                                      << " want " << want;
                }
            }
        EXPECT_EQ(wrong, 0);
        return judged;
    }
    int CacheFiles() const
    {
        int n = 0;
        QDirIterator it(cache_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) it.next(), ++n;
        return n;
    }

    int status_ = 200;
    std::atomic<int> delayMs_{0};  // before each answer
    bool failLevel1_ = false;
    bool xyzMissing_ = false;
    QemLayer* layer_ = nullptr;
    QemCJBK* cj_ = nullptr;
};

TEST_F(CjTilesTest, MeshTilesFromTheServerThenTheCachesDirectAndPooled)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), threads);
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        QDir().mkpath(cache_.path());
        requests_.clear();
        image_.fill(Qt::white);
        {
            TilePaint paint;
            Paint(paint, 139.5021, 35.0013);
            paint.DrawCjTiles();
            EXPECT_EQ(cj_->GetCurrentLevel(), 1);
            EXPECT_EQ(paint.GetCjTilesDrawn(), 1);
            EXPECT_GT(JudgeCells(paint, 7.5), 1000);
        }
        EXPECT_FALSE(requests_.empty());
        // Rows from 35 deg north: the row's tile was asked for by its codes.
        bool rowAsked = false;
        for (const QByteArray& r : requests_) rowAsked |= r.contains("-12600000-img.png");
        EXPECT_TRUE(rowAsked);
        const int files = CacheFiles();
        EXPECT_EQ(files, int(requests_.size()));

        // The memory cache, then the cache files: no request either time.
        status_ = 503;
        for (const bool clearMemory : {false, true}) {
            if (clearMemory) TileMemCache::Get().Clear();
            requests_.clear();
            image_.fill(Qt::white);
            TilePaint paint;
            Paint(paint, 139.5021, 35.0013);
            paint.DrawCjTiles();
            EXPECT_TRUE(requests_.empty());
            EXPECT_GT(JudgeCells(paint, 7.5), 1000);
        }
        status_ = 200;
    }
}

TEST_F(CjTilesTest, ErrorPagesNeverEnterTheCacheAndAFailedFirstLevelMovesOn)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), threads);
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        // The error's back-off is over before the next paint here.
        cj_->SetFirstBackOffMsForTests(20);
        status_ = 503;
        image_.fill(Qt::white);
        {
            TilePaint paint;
            Paint(paint, 139.5021, 35.0013);
            paint.DrawCjTiles();
            EXPECT_EQ(paint.GetCjTilesDrawn(), 0);
        }
        EXPECT_EQ(CacheFiles(), 0);
        EXPECT_EQ(image_.pixel(300, 200), qRgb(255, 255, 255));

        // Level 1 has no tiles here: the view is drawn with level 2's.
        QThread::msleep(40);
        status_ = 200;
        failLevel1_ = true;
        TilePaint paint;
        Paint(paint, 139.5021, 35.0013);
        paint.DrawCjTiles();
        EXPECT_EQ(cj_->GetCurrentLevel(), 2);
        EXPECT_GT(JudgeCells(paint, 15), 1000);
        failLevel1_ = false;
    }
}

TEST_F(CjTilesTest, LocalTileTreeIsReadAndNothingDownloaded)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    cj_->SetLocalFolder(local.path(), 1);
    // Every tile of the view but one lies in the tree.
    const double side = 7.5;
    int written = 0;
    for (int64_t c = int64_t(139.49 * 3600 / side); c < int64_t(139.515 * 3600 / side); ++c)
        for (int64_t r = int64_t(34.99 * 3600 / side); r < int64_t(35.01 * 3600 / side); ++r) {
            const MeshTileFiles f = MakeMeshTileFiles(local.path() + QStringLiteral("/CJ3/"), QString(), 1, c,
                                                      r, QStringLiteral("7.5fgd"), QStringLiteral("new"),
                                                      QStringLiteral("img"), QStringLiteral(".png"));
            if (c == 66960 && r == 16800) continue;
            QDir().mkpath(f.path.left(f.path.lastIndexOf(u'/')));
            QImage tile(300, MeshRowHeight(r, side), QImage::Format_RGB32);
            tile.fill(CellColour(c, r));
            ASSERT_TRUE(tile.save(f.path, "PNG"));
            ++written;
        }
    ASSERT_GT(written, 4);
    TilePaint paint;
    Paint(paint, 139.5021, 35.0013);
    paint.DrawCjTiles();
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(CacheFiles(), 0);
    // The missing tile stays white; the rest are judged by their colours.
    _FPOINT d;
    paint.MapToDeviceF(_FPOINT((66960 + 0.5) * side / 3600, (16800 + 0.5) * side / 3600), d);
    ASSERT_TRUE(d.x > 0 && d.x < width_ && d.y > 0 && d.y < height_) << d.x << " " << d.y;
    EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), qRgb(255, 255, 255));
    // Judged on a view that misses the hole.
    image_.fill(Qt::white);
    TilePaint again;
    Paint(again, 139.5021 + 7.5 / 3600, 35.0013);
    again.DrawCjTiles();
    EXPECT_GT(JudgeCells(again, side), 1000);
}

// The resource modules' blank tile, and no other image.
QByteArray GreyTile(const QString& name, const QString& type)
{
    if (name != QLatin1String("BLANKTILE") || type != QLatin1String("IMAGEPNG")) return {};
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(qRgb(77, 77, 77));
    return Png(tile);
}

TEST_F(CjTilesTest, XyzTilesPlacedAsProjPlacesThem)
{
    project_.GetDispMode()->GetParams()->BkMapType = 20;
    cj_->SetMapKind(10, 0, 0, 0);
    // echo lon lat | cs2cs +proj=longlat +datum=WGS84 +to +proj=webmerc
    // +datum=WGS84, divided into zoom-14 tiles.
    const struct {
        double lon, lat;
        int x, y;
    } points[] = {{139.5, 35.25, 14540, 6475},
                  {139.512, 35.245, 14541, 6476},
                  {139.49, 35.262, 14540, 6475},
                  {139.507, 35.258, 14541, 6475},
                  {139.493, 35.241, 14540, 6476}};
    struct Case {
        int threads, gp;
    } cases[] = {{1, 0}, {4, 0}, {1, 1}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " " << c.gp);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), c.threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJBKGP"), c.gp);
        PaintSettings::Forget();
        TilePaint paint;
        PaintFromEmptyCaches(paint);
        EXPECT_EQ(cj_->GetCurrentLevel(), 14);
        EXPECT_EQ(paint.GetCjTilesDrawn(), 1);
        EXPECT_FALSE(requests_.empty());
        for (const auto& p : points) {
            _FPOINT d;
            paint.MapToDeviceF(_FPOINT(p.lon, p.lat), d);
            ASSERT_TRUE(d.x >= 0 && d.x < width_ && d.y >= 0 && d.y < height_);
            EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), CellColour(p.x, p.y)) << p.lon << " " << p.lat;
        }
        // Cached under map, zoom, column and row.
        EXPECT_TRUE(QFile::exists(cache_.path() + QStringLiteral("/CJ4/std/14/14540/6475.png")));
    }

    // The tile grid switch outlines each tile in black: the edge between
    // columns 14540 and 14541 lies at 14541 / 2^14 of the turn.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJBKGP"), 0);
    ZuProfile::WriteInt(QStringLiteral("CJTILE"), QStringLiteral("GRID"), 1);
    PaintSettings::Forget();
    image_.fill(Qt::white);
    TilePaint paint;
    Paint(paint, 139.5, 35.25, 96, 190);
    paint.DrawCjTiles();
    _FPOINT edge, inside;
    paint.MapToDeviceF(_FPOINT(14541.0 / 16384 * 360 - 180, 35.25), edge);
    paint.MapToDeviceF(_FPOINT(139.5, 35.25), inside);
    int darkest = 255;
    for (int dx = -1; dx <= 1; ++dx)
        darkest = std::min(darkest, qGray(image_.pixel(int(edge.x) + dx, int(edge.y))));
    EXPECT_LT(darkest, 40);
    EXPECT_EQ(image_.pixel(int(inside.x), int(inside.y)), CellColour(14540, 6475));
    ZuProfile::WriteInt(QStringLiteral("CJTILE"), QStringLiteral("GRID"), 0);
}

TEST_F(CjTilesTest, LatestPathTilesPlacedAsProjPlacesThem)
{
    project_.GetDispMode()->GetParams()->BkMapType = 10;
    cj_->SetMapKind(10, 0, 0, 0);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), threads);
        TilePaint paint;
        PaintFromEmptyCaches(paint);
        EXPECT_EQ(cj_->GetCurrentLevel(), 14);
        EXPECT_EQ(paint.GetCjTilesDrawn(), 1);
        ASSERT_FALSE(requests_.empty());
        bool asked = false;
        for (const QByteArray& r : requests_)
            asked |= r == "/all/BAFD200K/latest/14/00/00/10/46/54/47/00145400006475.png";
        EXPECT_TRUE(asked);
        // cs2cs figures, as for the XYZ tiles.
        const struct {
            double lon, lat;
            int x, y;
        } points[] = {
            {139.5, 35.25, 14540, 6475}, {139.512, 35.245, 14541, 6476}, {139.493, 35.241, 14540, 6476}};
        for (const auto& p : points) {
            _FPOINT d;
            paint.MapToDeviceF(_FPOINT(p.lon, p.lat), d);
            EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), CellColour(p.x, p.y)) << p.lon << " " << p.lat;
        }
        // Cached under the level's folder by the hash of data set and name.
        const QString level = cache_.path() + QStringLiteral("/CJ4/14/");
        EXPECT_TRUE(
            QFile::exists(level + TileCacheHash(level + QStringLiteral("BAFD200K/00145400006475.png"))));
    }
}

TEST_F(CjTilesTest, MapSetsLayOverlaysOverTheirBaseAndChangeNoStoredSet)
{
    XyzCatalogue& catalogue = XyzCatalogue::Get();
    catalogue.Clear();
    const QString xyz = QStringLiteral("http://127.0.0.1:%1/xyz/").arg(server_->port());
    catalogue.Add(QStringLiteral("base-1"), QStringLiteral("下地"), 0, 19, QString(),
                  xyz + QStringLiteral("base/"), QStringLiteral("png"), 0, 0);
    catalogue.Add(QStringLiteral("over-1"), QStringLiteral("上図"), 0, 19, QString(),
                  xyz + QStringLiteral("over/"), QStringLiteral("png"), 0, 0);
    project_.GetDispMode()->GetParams()->BkMapType = 30;
    std::vector<CjbkLayerSet>& sets = cj_->LayerSets();
    sets.resize(2);
    sets[0].name = QStringLiteral("stored");
    sets[1].name = QStringLiteral("chosen");
    // Map kind 31 draws set 1; a redirect to an empty list ends it.
    sets[1].levels[14] = {QStringLiteral("base-1"), QStringLiteral("over-1"), QStringLiteral("@up")};
    cj_->SetMapKind(31, 0, 0, 0);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 1);
    TilePaint paint;
    Paint(paint, 139.5, 35.25, 96, 190);
    paint.DrawCjTiles();
    EXPECT_EQ(paint.GetCjTilesDrawn(), 1);
    EXPECT_EQ(cj_->GetCurrentTitle(), QStringLiteral("上図 (Zoomレベル 14）"));
    EXPECT_EQ(cj_->LayerSets()[0].name, QStringLiteral("stored"));
    EXPECT_TRUE(cj_->LayerSets()[0].levels[14].isEmpty());
    // The base shows through the overlay's white, and where it has no tile.
    for (const auto& p : {std::array<double, 4>{139.5, 35.25, 14540, 6475},
                          std::array<double, 4>{139.507, 35.258, 14541, 6475}}) {
        _FPOINT d;
        paint.MapToDeviceF(_FPOINT(p[0], p[1]), d);
        EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), CellColour(int(p[2]), int(p[3]))) << p[0];
    }
    // The overlay's own colour lands at its tile's middle.
    FRect r;
    TileXYToLonLatRect(14540, 6476, 14, &r);
    _FPOINT d;
    paint.MapToDeviceF(_FPOINT((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2), d);
    EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), qRgb(255, 0, 0));
    catalogue.Clear();
    catalogue.Build();
}

// The tile layer's words as the painters read them: the XYZ kind word
// (selector: family in the low byte, bit 28 the overlay pass) with its
// band word, the "latest" selection and variant words, and the fade
// percentage (option word 4) that hides the XYZ tiles at 100.
TEST_F(CjTilesTest, LayerWordsChooseTheMapsAsked)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 1);
    struct Case {
        int tileKind;
        int32_t selector, band, selection, variant, fade;
        std::vector<const char*> first;  // what the requests start with, in order
    } cases[] = {
        {20, 0, 0, 0, 0, 0, {"/xyz/std/14/"}},
        {20, 20, 0x66666, 0, 0, 0, {"/xyz/pale/14/"}},
        {20, 20, 0x88888, 0, 0, 0, {"/xyz/ort/14/"}},
        {20, 1, 0, 0, 0, 0, {"/xyz/pale/14/"}},
        // Family 3 of the 2012 editions, then family 1 laid over it.
        {20, 0x10000003, 0, 0, 0, 0, {"/xyz/greenshade2012/14/", "/xyz/transparent2012/14/"}},
        // Without bit 28 no overlay pass, and plain family 3 has nothing
        // of its own at zoom 14.
        {20, 3, 0, 0, 0, 0, {"/xyz/std/14/"}},
        {20, 0, 0, 0, 0, 100, {}},
        {20, 0, 0, 0, 0, 99, {"/xyz/std/14/"}},
        // The variant is the second selection word, the first the map
        // choice per band.
        {10, 0, 0, 0, 2, 0, {"/all2/BAFD200K2/latest/14/"}},
        // A variant above 3 is laid over by the coloured map (variant 2)
        // at zooms 9-14.
        {10, 0, 0, 0, 4, 0, {"/all2/SUMMER/latest/14/", "/all2/BAFD200K2/latest/14/"}},
        {10, 0, 0, 2, 0, 0, {"/all/BAFD200K/latest/14/"}},
        // The fade percentage does not stop the "latest" tiles.
        {10, 0, 0, 0, 0, 100, {"/all/BAFD200K/latest/14/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tileKind << " " << std::hex << c.selector << " " << c.band << " "
                                        << c.selection << " " << c.variant << " " << std::dec << c.fade);
        project_.GetDispMode()->GetParams()->BkMapType = uint8_t(c.tileKind);
        cj_->SetMapKind(10, 0, c.selection, c.variant);
        cj_->SetXyzSelector(c.selector);
        cj_->SetXyzBand(c.band);
        cj_->SetOption(4, c.fade);
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        requests_.clear();
        TilePaint paint;
        Paint(paint, 139.5, 35.25, 96, 190);
        paint.DrawCjTiles();
        EXPECT_EQ(paint.GetCjTilesDrawn(), c.first.empty() ? 0 : 1);
        std::vector<QByteArray> asked;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            asked = requests_;
        }
        if (c.first.empty()) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_FALSE(asked.empty());
        // Every request names one of the maps, each map's after the one
        // before it.
        size_t at = 0;
        for (const QByteArray& r : asked) {
            while (at < c.first.size() && !r.startsWith(c.first[at])) ++at;
            EXPECT_LT(at, c.first.size()) << r.constData();
            if (at >= c.first.size()) break;
        }
        EXPECT_TRUE(asked.front().startsWith(c.first.front())) << asked.front().constData();
        EXPECT_TRUE(asked.back().startsWith(c.first.back())) << asked.back().constData();
    }
    cj_->SetOption(4, 0);
}

TEST_F(CjTilesTest, XyzMissingTilesGiveTheBlankTileAndErrorsNothing)
{
    project_.GetDispMode()->GetParams()->BkMapType = 20;
    cj_->SetMapKind(10, 0, 0, 0);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 1);
    xyzMissing_ = true;
    for (const bool withBlank : {false, true}) {
        SetTileResourceLookup(withBlank ? &GreyTile : nullptr);
        TileMemCache::Get().Clear();
        image_.fill(Qt::white);
        TilePaint paint;
        Paint(paint, 139.5, 35.25, 96, 190);
        paint.DrawCjTiles();
        EXPECT_EQ(image_.pixel(300, 200), withBlank ? qRgb(77, 77, 77) : qRgb(255, 255, 255));
    }
    SetTileResourceLookup(nullptr);
    xyzMissing_ = false;
    status_ = 503;
    QDir(cache_.path()).removeRecursively();
    image_.fill(Qt::white);
    TilePaint paint;
    Paint(paint, 139.5, 35.25, 96, 190);
    paint.DrawCjTiles();
    EXPECT_EQ(image_.pixel(300, 200), qRgb(255, 255, 255));
    EXPECT_EQ(CacheFiles(), 0);
}

// A tile server that takes the requests and never answers, and one that
// answers after the view's network wait, on each path of the tile layer
// (the mesh tiles, the XYZ tiles, each fetched one by one or by the pool):
// the view's paint returns with what the caches hold, handling events while it waits
// (one posted once a request is in is answered during the paint), the
// spent wait is no trouble of the server, and the slow answer comes in the
// background and is drawn by the next paint.
TEST_F(CjTilesTest, AStalledOrSlowServerHoldsNoPaint)
{
    std::atomic<int> arrivals{0};
    BackgroundFetch::SetArrivalHook([&arrivals] { ++arrivals; });
    const struct {
        const char* what;
        int kind, threads;
    } cases[] = {
        {"mesh", 1, 1},
        {"mesh, pooled", 1, 4},
        {"xyz", 20, 1},
        {"xyz, pooled", 20, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project_.GetDispMode()->GetParams()->BkMapType = c.kind;
        cj_->SetMapKind(c.kind == 1 ? 1 : 10, 0, 0, 0);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), c.threads);
        PaintSettings::Forget();
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        cj_->NoteFetchSuccess();
        // Half the view's second (the test's own setting), which the
        // paint spends whole: the same race against the server, sooner.
        QemPaint::SetViewNetworkWaitMs(500);
        // Longer than the view's wait, so that the paint ends first.
        SetDefaultStallTimeoutMs(900);
        stall_ = true;
        ClearRequests();
        image_.fill(Qt::white);
        {
            TilePaint paint;
            paint.SetPeekHook(&paint_testing::EventProbe::PeekEvents, nullptr);
            paint_testing::EventProbe probe([this] { return server_->requests.load() > 0; });
            Paint(paint, 139.5021, 35.0013);
            QElapsedTimer painting;
            painting.start();
            paint.DrawCjTiles();
            RecordProperty(std::string("paint_ms ") + c.what, std::to_string(painting.elapsed()));
            EXPECT_TRUE(probe.Finish()) << "no event was handled while the paint waited";
            RecordProperty(std::string("event_answer_ms ") + c.what, std::to_string(probe.AnswerMs()));
            EXPECT_EQ(paint.NetworkWaitLeft(), 0);
            EXPECT_EQ(paint.GetCjTilesDrawn(), 0);
        }
        EXPECT_FALSE(Requests().empty());
        EXPECT_FALSE(cj_->IsBackingOff()) << "a spent wait was taken for trouble of the server";
        int notice = 0;
        EXPECT_FALSE(cj_->TakeFetchNotice(notice));
        // The stalled fetches end by their cut, on their own threads; a
        // later paint tells the time-out.
        QElapsedTimer t;
        t.start();
        bool told = false;
        while (!told && !t.hasExpired(20000)) {
            QThread::msleep(100);
            TilePaint paint;
            Paint(paint, 139.5021, 35.0013);
            paint.DrawCjTiles();
            told = cj_->TakeFetchNotice(notice);
        }
        EXPECT_TRUE(told);
        EXPECT_EQ(notice, kDownloadTimeout);
        stall_ = false;

        // A server that answers each tile after the view's wait.
        SetDefaultStallTimeoutMs(0);
        cj_->NoteFetchSuccess();
        delayMs_ = 1000;
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        arrivals = 0;
        {
            TilePaint paint;
            Paint(paint, 139.5021, 35.0013);
            paint.DrawCjTiles();
            EXPECT_EQ(paint.GetCjTilesDrawn(), 0);
        }
        t.start();
        while (arrivals.load() == 0 && !t.hasExpired(20000)) QThread::msleep(10);
        EXPECT_GT(arrivals.load(), 0) << "the slow tiles never came";
        delayMs_ = 0;
        // The paints their arrivals bring draw them.
        bool drawn = false;
        t.start();
        while (!drawn && !t.hasExpired(20000)) {
            TilePaint paint;
            Paint(paint, 139.5021, 35.0013);
            paint.DrawCjTiles();
            drawn = paint.GetCjTilesDrawn() == 1;
            if (!drawn) QThread::msleep(50);
        }
        EXPECT_TRUE(drawn);
        EXPECT_FALSE(cj_->IsBackingOff());
        QemPaint::SetViewNetworkWaitMs(60000);
    }
}

// No network, a refusing server, a time-out, an HTTP error: the trouble
// is noted once with its reason, nothing is fetched until the back-off has
// passed (tiles in the cache are still drawn), and the next paint after it
// fetches again.
TEST_F(CjTilesTest, FailedFetchesAreToldOnceBackOffAndAreRetriedLater)
{
    project_.GetDispMode()->GetParams()->BkMapType = 20;
    cj_->SetMapKind(10, 0, 0, 0);
    int closedPort = 0;
    {
        LoopbackHttpServer closed([](const QByteArray&) { return HttpReply(HttpResponse(200, "x")); });
        closedPort = closed.port();
    }
    const QString served = QStringLiteral("http://127.0.0.1:%1/xyz/").arg(server_->port());
    const QString refused = QStringLiteral("http://127.0.0.1:%1/xyz/").arg(closedPort);
    const struct {
        const char* what;
        int threads;
        bool refuse, stall;
        int status;
        int notice;
    } cases[] = {
        {"refused", 1, true, false, 200, kDownloadCannotConnect},
        {"refused, pooled", 4, true, false, 200, kDownloadCannotConnect},
        {"HTTP 500", 1, false, false, 500, 500},
        {"HTTP 500, pooled", 4, false, false, 500, 500},
        {"time-out", 1, false, true, 200, kDownloadTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), c.threads);
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), served);
        PaintSettings::Forget();
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        cj_->NoteFetchSuccess();
        cj_->SetFirstBackOffMsForTests(400);
        // One view whose tiles reach the cache while the server serves.
        status_ = 200, stall_ = false;
        {
            TilePaint paint;
            Paint(paint, 139.5, 35.25, 96, 190);
            paint.DrawCjTiles();
            ASSERT_EQ(paint.GetCjTilesDrawn(), 1);
        }
        // Then the trouble, in another view. A stalled fetch is cut within a
        // second instead of the fetch's own wait: the same cut, sooner.
        status_ = c.status, stall_ = c.stall;
        if (c.refuse) ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), refused);
        PaintSettings::Forget();
        SetDefaultStallTimeoutMs(c.stall ? 900 : 0);
        {
            TilePaint paint;
            Paint(paint, 139.9, 35.6, 96, 190);
            paint.DrawCjTiles();
            EXPECT_EQ(paint.GetCjTilesDrawn(), 0);
        }
        SetDefaultStallTimeoutMs(0);
        int status = 0;
        ASSERT_TRUE(cj_->TakeFetchNotice(status));
        EXPECT_EQ(status, c.notice);
        EXPECT_FALSE(FetchFailureText(status).isEmpty());
        EXPECT_FALSE(cj_->TakeFetchNotice(status));  // told once
        EXPECT_TRUE(cj_->IsBackingOff());
        // Within the back-off nothing is asked of the server; the cached
        // view is still drawn.
        requests_.clear();
        image_.fill(Qt::white);
        for (const _FPOINT at : {_FPOINT(139.9, 35.6), _FPOINT(139.5, 35.25)}) {
            TilePaint paint;
            Paint(paint, at.x, at.y, 96, 190);
            paint.DrawCjTiles();
        }
        EXPECT_TRUE(requests_.empty());
        EXPECT_EQ(image_.pixel(300, 200), CellColour(14540, 6475));
        EXPECT_FALSE(cj_->TakeFetchNotice(status));
        // After it, the next view change fetches again; served tiles end
        // the trouble.
        QThread::msleep(450);
        EXPECT_FALSE(cj_->IsBackingOff());
        status_ = 200, stall_ = false;
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), served);
        PaintSettings::Forget();
        {
            TilePaint paint;
            Paint(paint, 139.9, 35.6, 96, 190);
            paint.DrawCjTiles();
            EXPECT_EQ(paint.GetCjTilesDrawn(), 1);
        }
        EXPECT_FALSE(requests_.empty());
        EXPECT_FALSE(cj_->TakeFetchNotice(status));
        EXPECT_FALSE(cj_->IsBackingOff());
    }
    ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("UrlBase43"), served);
}

TEST_F(CjTilesTest, NothingWithoutTileKindOrJgdFrame)
{
    project_.GetDispMode()->GetParams()->BkMapType = 0;
    {
        TilePaint paint;
        Paint(paint, 139.5021, 35.0013);
        paint.DrawCjTiles();
        EXPECT_EQ(paint.GetCjTilesDrawn(), 0);
    }
    project_.GetDispMode()->GetParams()->BkMapType = 1;
    CoordInfoRecord r = layer_->Rec();
    r.JGD = 0;
    layer_->SetRecord(r);
    {
        TilePaint paint;
        Paint(paint, 139.5021, 35.0013);
        paint.DrawCjTiles();
        EXPECT_EQ(paint.GetCjTilesDrawn(), 0);
    }
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(image_.pixel(300, 200), qRgb(255, 255, 255));
}

TEST_F(CjTilesTest, CaptionAtScreenResolutionsAndNotWhenSuppressed)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 1);
    // The selection's maps carry their titles.
    cj_->SetMapKind(1, 0x4430, 0, 0);
    struct Case {
        int dpi;
        int gp;
        bool print;
        int anchor;  // left edge of the halo box, or -1: no caption
    } cases[] = {{96, 0, false, 8}, {192, 0, false, 12}, {96, 2, false, -1}, {300, 0, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJBKGP"), c.gp);
        PaintSettings::Forget();
        image_.fill(qRgb(128, 128, 128));
        TilePaint paint;
        Paint(paint, 139.5021, 35.0013, c.dpi);
        if (c.print) paint.SetPrintMode(1);
        paint.DrawCjTiles();
        paint.DrawCjTileTitle();
        // Navy caption pixels, and where the caption starts.
        int navy = 0, left = width_, bottom = -1;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const QRgb p = image_.pixel(x, y);
                if (qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) > 90 && qBlue(p) < 170) {
                    ++navy;
                    left = std::min(left, x);
                    bottom = std::max(bottom, y);
                }
            }
        if (c.anchor < 0) {
            EXPECT_EQ(navy, 0);
            continue;
        }
        EXPECT_GT(navy, 20);
        // The text starts at the anchor and sits on the line above the
        // bottom margin.
        EXPECT_GE(left, c.anchor);
        EXPECT_LE(left, c.anchor + 4);
        EXPECT_LE(bottom, height_ - c.anchor + 4 - 1);
        EXPECT_GE(bottom, height_ - c.anchor + 4 - 8);
    }
}

TEST_F(CjTilesTest, MeshDataSetOnDiskComposedWithWhiteForMissingFiles)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    project_.GetDispMode()->GetParams()->BkMapType = 0;
    project_.SetKeyPairInt(QStringLiteral("CJBK"), 1);
    // Stored as a Windows project would: a mapped drive and backslashes.
    NativePath::SetDriveRoot(u'T', root.path());
    project_.SetKeyPair(QStringLiteral("CJBKRoot"), QStringLiteral("T:\\"));
    const double side = 7.5;
    for (int64_t c = int64_t(139.49 * 3600 / side); c < int64_t(139.515 * 3600 / side); ++c)
        for (int64_t r = int64_t(34.99 * 3600 / side); r < int64_t(35.01 * 3600 / side); ++r) {
            if (c == 66960 && r == 16800) continue;
            const QString lon = QString::number(MeshTileCode(c, side)),
                          lat = QString::number(MeshTileCode(r, side));
            const QString dir = root.path() + QStringLiteral("/7.5fgd/new/") + lon;
            QDir().mkpath(dir);
            QImage tile(300, MeshRowHeight(r, side), QImage::Format_RGB32);
            tile.fill(CellColour(c, r));
            ASSERT_TRUE(tile.save(dir + u'/' + lon + u'-' + lat + QStringLiteral("-img.png"), "PNG"));
        }
    for (const int budget : {16, 0}) {
        SCOPED_TRACE(budget);
        // A budget of 0 draws tile by tile.
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMaxDib"), budget);
        // The second time the root is a native folder without a final slash.
        if (budget == 0) project_.SetKeyPair(QStringLiteral("CJBKRoot"), root.path());
        TileMemCache::Get().Clear();
        image_.fill(qRgb(10, 10, 10));
        TilePaint paint;
        Paint(paint, 139.5021 + 7.5 / 3600, 35.0013);
        paint.DrawCjbkDataSets();
        EXPECT_GT(JudgeCells(paint, side), 1000);
        image_.fill(qRgb(10, 10, 10));
        TilePaint hole;
        Paint(hole, 139.5021, 35.0013);
        hole.DrawCjbkDataSets();
        _FPOINT d;
        hole.MapToDeviceF(_FPOINT((66960 + 0.5) * side / 3600, (16800 + 0.5) * side / 3600), d);
        // The composite's white shows through; alone, the screen is left.
        EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), budget ? qRgb(255, 255, 255) : qRgb(10, 10, 10));
    }
    EXPECT_TRUE(requests_.empty());
    NativePath::SetDriveRoot(u'T', QString());
}

}  // namespace
