/*
 * Drives the WMTS and WMS clients against a loopback HTTP server in the same process and checks
 * what they request, keep and report. The server's handler notes what arrives, so a test can tell
 * a tile answered from memory or from a cache file by the request count staying put. Tests on the
 * fixture get a temporary cache folder, set before a client is made, so file counts start at zero.
 * The remaining tests call static text and URL functions and need neither server nor folder.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/raster/qem_image.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/testing/google_maps_wmts.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file_base.h"

namespace {

// Encodes a one-colour 256 by 256 picture in memory, the same size as the tile matrices Define
// sets up, so a decoded tile has the width the layer declares.
QByteArray TileBytes(const char* format)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(0x3366cc);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray Answer(int status, const QByteArray& body)
{
    // Content-Length is counted from the body, so it also holds for the short error texts. The
    // type header says image/png whatever the body is, JPEG and XML included.
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + body;
}

// A Web Mercator client of three GoogleMapsCompatible levels on `base`.
void Define(QemWMTSclient& c, const QString& base, const QString& layerId = QStringLiteral("std"))
{
    // The format left from an earlier fetch is dropped, so what a test reads in CurImgType
    // afterwards comes from its own fetch. A failed ASSERT in this helper ends the helper, not the
    // calling test.
    c.CurImgType.clear();
    ASSERT_EQ(wmts_testing::DefineGoogleMaps(c, base, layerId, 2), 1);
}

// A tile server that records what it was asked.
struct Server {
    explicit Server(int status = 200, const char* format = "PNG")
        : body(TileBytes(format)), http([this, status](const QByteArray& request) {
              std::lock_guard<std::mutex> lock(mutex);
              // Keeps the request line alone, such as "GET /wmts?... HTTP/1.1", which is the form
              // the tests compare with.
              requests << QString::fromLatin1(request.left(request.indexOf("\r\n")));
              return http_testing::HttpReply(Answer(status, status == 200 ? body : QByteArray("none")));
          })
    {
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/wmts").arg(http.port()); }
    // Returns a copy made under the lock, because the handler may append while the test is
    // reading.
    QStringList Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    QByteArray body;
    std::mutex mutex;
    QStringList requests;
    // Declared last on purpose: members are built in this order and destroyed in reverse, so the
    // body, mutex and list exist before the handler can run and outlive the server.
    http_testing::LoopbackHttpServer http;
};

class WmtsTiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // A null result means the variable was unset, an empty one that it was set to nothing.
        // TearDown relies on the difference to restore the exact state.
        old_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", dir_.path().toUtf8());
        // Keeps a proxy configured on the machine from taking the loopback requests.
        qputenv("no_proxy", "127.0.0.1,localhost");
    }
    void TearDown() override
    {
        if (old_.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", old_);
    }
    static int CacheFiles()
    {
        return int(QDir(QemWMTSclient::GetCacheFolder()).entryList(QDir::Files).size());
    }
    QTemporaryDir dir_;
    QByteArray old_;
};

}  // namespace

TEST(QemWMTSclientUrls, TemplatesFillTheFirstTokenOfEachKind)
{
    struct Case {
        const char* templ;
        int ok;
        const char* url;
    } cases[] = {
        {"http://h/{TileMatrix}/{TileRow}/{TileCol}.png", 1, "http://h/z%2F1/7/9.png"},
        {"http://h/{TileMatrix}/{TileMatrix}/{TileRow}/{TileCol}", 1, "http://h/z%2F1/{TileMatrix}/7/9"},
        {"http://h/{TileMatrix}/{TileRow}", 0, "kept"},
        {"http://h/{tilematrix}/{TileRow}/{TileCol}", 0, "kept"},
    };
    for (const Case& c : cases) {
        // A marker value: when a template is refused with 0, the output must still hold it. In the
        // accepted cases the slash of "z/1" becomes %2F, so it cannot split the path, and a
        // repeated token stays as written.
        QString out = QStringLiteral("kept");
        EXPECT_EQ(QemWMTSclient::BuildTileUrl(QString::fromLatin1(c.templ), QStringLiteral("z/1"),
                                              QStringLiteral("7"), QStringLiteral("9"), out),
                  c.ok)
            << c.templ;
        EXPECT_EQ(out, QString::fromLatin1(c.url)) << c.templ;
    }
}

TEST_F(WmtsTiles, ATileIsDownloadedOnceThenAnsweredFromTheListAndTheCacheFile)
{
    Server server;
    QemWMTSclient c;
    // An "&" in a project file's layer id must not add a parameter.
    Define(c, server.Base() + QStringLiteral("?key=1"), QStringLiteral("a&b"));
    // The arguments are column, row, level: 1, 2, 2 becomes TileCol=1, TileRow=2 and TileMatrix=2
    // in the request below.
    QemImage* tile = c.FetchTile(1, 2, 2);
    ASSERT_NE(tile, nullptr) << c.lastError.toStdString();
    EXPECT_EQ(c.CurImgType, QStringLiteral("image/png"));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(
        server.Requests()[0],
        QStringLiteral("GET /wmts?key=1&VERSION=1.0.0&REQUEST=GetTile&SERVICE=WMTS&Layer=a%26b&Style=default"
                       "&Format=image%2Fpng&TileMatrixSet=GoogleMapsCompatible&TileMatrix=2&TileRow=2"
                       "&TileCol=1 HTTP/1.1"));
    // The tile of column 1, row 2 of level 2 spans 90..0 W and 0..-66.5 S.
    EXPECT_EQ(tile->GetDib()->biWidth, 256);
    // The same pointer, not just an equal picture: the client hands out the entry its list holds.
    EXPECT_EQ(c.FetchTile(1, 2, 2), tile);  // from the list
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(CacheFiles(), 1);

    QemWMTSclient again;  // a new run: the cache file, no request
    Define(again, server.Base() + QStringLiteral("?key=1"), QStringLiteral("a&b"));
    ASSERT_NE(again.FetchTile(1, 2, 2), nullptr);
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(WmtsTiles, RequestsThatCannotBeMadeAskNothing)
{
    Server server;
    QemWMTSclient c;
    Define(c, server.Base());
    // Three refusals before any request: a negative column, level 3 where the last is 2, and a
    // layer offering GIF alone.
    EXPECT_EQ(c.FetchTile(-1, 0, 1), nullptr);
    EXPECT_EQ(c.FetchTile(0, 0, 3), nullptr);
    c.layers[0].imageFormats = {QStringLiteral("image/gif")};
    EXPECT_EQ(c.FetchTile(0, 0, 1), nullptr);
    EXPECT_TRUE(server.Requests().isEmpty());
    // A GIF type before the JPEG one: JPEG is chosen and named ".jpg".
    c.layers[0].imageFormats = {QStringLiteral("image/gif"), QStringLiteral("image/jpeg")};
    (void)c.FetchTile(0, 0, 1);
    // The fetched tile itself is ignored, as this server sends PNG bytes whatever is asked; what
    // counts is the chosen type and the request.
    EXPECT_EQ(c.CurImgType, QStringLiteral("image/jpeg"));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests()[0].contains(QLatin1String("Format=image%2Fjpeg")));
}

TEST_F(WmtsTiles, AFailedDownloadSaysWhyAndLeavesNoFile)
{
    Server server(404);
    QemWMTSclient c;
    Define(c, server.Base());
    EXPECT_EQ(c.FetchTile(0, 0, 0), nullptr);
    EXPECT_EQ(c.lastError, QStringLiteral("HTTP 404"));
    EXPECT_EQ(CacheFiles(), 0);

    QemWMTSclient unreachable;
    Define(unreachable, QStringLiteral("http://127.0.0.1:1/wmts"));
    EXPECT_EQ(unreachable.FetchTile(0, 0, 0), nullptr);
    // Here no HTTP status exists to report, so the test asks just for some text.
    EXPECT_FALSE(unreachable.lastError.isEmpty());
    EXPECT_EQ(CacheFiles(), 0);
}

TEST_F(WmtsTiles, ABodyThatIsNoImageIsDeleted)
{
    // The status is 200, so the download itself succeeds and the refusal has to come from reading
    // the body as an image.
    http_testing::LoopbackHttpServer http(
        [](const QByteArray&) { return http_testing::HttpReply(Answer(200, "<ServiceException/>")); });
    QemWMTSclient c;
    Define(c, QStringLiteral("http://127.0.0.1:%1/").arg(http.port()));
    EXPECT_EQ(c.FetchTile(0, 0, 0), nullptr);
    EXPECT_EQ(CacheFiles(), 0);
}

TEST_F(WmtsTiles, TheMemoryListKeepsCacheMbAndDropsTheOldestFirst)
{
    Server server;
    QemWMTSclient c;
    Define(c, server.Base());
    c.CacheMB = 0;  // every miss empties the list first
    QemImage* a = c.FetchTile(0, 0, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(c.TileCount(), 1);
    ASSERT_NE(c.FetchTile(1, 0, 1), nullptr);
    EXPECT_EQ(c.TileCount(), 1);

    // The limit applies at each miss, before the new tile is added: the
    // list settles at what fits plus one, and a hit moves its entry last.
    c.CacheMB = 1;
    // The pointer a is compared with null but not read, since its tile left the list when the next
    // one was fetched. The size comes from the tile still listed.
    const uint64_t size = uint64_t(a == nullptr ? 0 : c.FetchTile(1, 0, 1)->GetDibSize());
    ASSERT_GT(size, 0u);
    // If a tile took 196608 bytes, 1048576 / 196608 gives 5. A miss trims the list to 5, then adds
    // its own, so the count settles at 6.
    const int fits = int((uint64_t(1) << 20) / size);
    QemImage* kept = c.FetchTile(0, 0, 2);
    // Walks the other 15 tiles of the 4 by 4 level 2, column i % 4 and row i / 4; i = 0 is the
    // kept tile.
    for (int i = 1; i < 16; ++i) {
        ASSERT_NE(c.FetchTile(i % 4, i / 4, 2), nullptr);
        EXPECT_EQ(c.FetchTile(0, 0, 2), kept);  // hit every time: never dropped
    }
    EXPECT_EQ(c.TileCount(), fits + 1);
    // A released list tile stays; a foreign image is deleted.
    QemImage* listed = c.FetchTile(0, 0, 2);
    c.ReleaseTile(listed);
    EXPECT_EQ(c.FetchTile(0, 0, 2), listed);
    // Ownership passes to ReleaseTile here, whereas the listed tile above stays with the client.
    c.ReleaseTile(new QemImage);
}

TEST_F(WmtsTiles, BatchFetchesQueueDownloadsAndFinishThem)
{
    Server server;
    QemWMTSclient c;
    Define(c, server.Base());
    c.StartDownloads(4);
    int queued = 0;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            QemImage* image = nullptr;
            const int r = c.FetchTiles(col, row, 2, &image);
            EXPECT_EQ(r, QemWMTSclient::kFetchQueued);
            queued += r == QemWMTSclient::kFetchQueued;
        }
    int finished = 0;
    // A deadline, so a stuck download fails the counts below instead of hanging the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (c.PendingCount() > 0 && std::chrono::steady_clock::now() < until) {
        DownloadJob job;
        int count = 0;
        // On false, the count tells waiting from done: zero ends the loop, anything else means
        // trying again shortly.
        if (c.TakeFinishedDownload(job, &count)) {
            QemImage* image = c.FinishDownload(job);
            EXPECT_NE(image, nullptr);
            finished += image != nullptr;
            // Right for both kinds of image, as ReleaseTile leaves listed ones alone.
            c.ReleaseTile(image);
        } else if (count == 0) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    c.FlushDownloads();
    EXPECT_EQ(finished, queued);
    EXPECT_EQ(server.Requests().size(), 16);
    QemImage* image = nullptr;
    // A finished tile is now answered at once as kFetchImage, and the request count stays at 16.
    EXPECT_EQ(c.FetchTiles(3, 3, 2, &image), QemWMTSclient::kFetchImage);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(server.Requests().size(), 16);
}

TEST_F(WmtsTiles, WmsMapsAreFramedCachedForTheClientAndTellTheServersText)
{
    const QByteArray exception =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServiceExceptionReport><ServiceException "
        "code=\"LayerNotDefined\">"
        "レイヤーがありません</ServiceException></ServiceExceptionReport>";
    // Atomic because the handler may count on another thread than the one testing.
    std::atomic<int> requests{0};
    http_testing::LoopbackHttpServer http([&](const QByteArray& request) {
        ++requests;
        // The layer name picks the answer: "missing" gets an error text under status 200, "gone" a
        // plain 404, others a picture.
        if (request.contains("LAYERS=missing")) return http_testing::HttpReply(Answer(200, exception));
        if (request.contains("LAYERS=gone")) return http_testing::HttpReply(Answer(404, "no"));
        return http_testing::HttpReply(Answer(200, TileBytes("PNG")));
    });
    // Lives outside the block so the folder can still be looked at after the client is destroyed.
    QString folder;
    {
        QemWMSclient c;
        c.BaseUrl = QStringLiteral("http://127.0.0.1:%1/wms").arg(http.port());
        c.LayerNames = {QStringLiteral("base")};
        const FRect rect(139.5, 35.0, 140.0, 35.5);
        std::unique_ptr<QemImage> map = c.GetMap(rect, 256, 256);
        ASSERT_NE(map, nullptr) << c.lastError.toStdString();
        // Corner 0 is the south-west one and corner 2 the opposite north-east, x being longitude
        // and y latitude.
        EXPECT_DOUBLE_EQ(map->Rec().DegQP[0].x, 139.5);
        EXPECT_DOUBLE_EQ(map->Rec().DegQP[0].y, 35.0);
        EXPECT_DOUBLE_EQ(map->Rec().DegQP[2].x, 140.0);
        EXPECT_DOUBLE_EQ(map->Rec().DegQP[2].y, 35.5);
        ASSERT_EQ(c.cacheFiles.size(), 1);
        ASSERT_TRUE(QFile::exists(c.cacheFiles[0]));
        ASSERT_NE(c.GetMap(rect, 256, 256), nullptr);  // the same request: the file
        EXPECT_EQ(requests.load(), 1);

        c.LayerNames = {QStringLiteral("missing")};
        EXPECT_EQ(c.GetMap(rect, 256, 256), nullptr);
        EXPECT_TRUE(c.lastError.contains(QStringLiteral("レイヤーがありません")))
            << c.lastError.toStdString();
        c.LayerNames = {QStringLiteral("gone")};
        EXPECT_EQ(c.GetMap(rect, 256, 256), nullptr);
        EXPECT_EQ(c.lastError, QStringLiteral("HTTP 404"));
        // Still one: neither failed map added a file.
        EXPECT_EQ(c.cacheFiles.size(), 1);
        folder = QemWMSclient::GetCacheFolder();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
        c.BaseUrl.clear();
        EXPECT_EQ(c.GetMap(rect, 256, 256), nullptr);
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());  // gone with the client
}

TEST(QemWMTSclientUrls, TheValidateReplyGivesItsKey)
{
    // Spaces around the colon are accepted; a key without a value and a reply without the key both
    // give an empty string.
    struct Case {
        const char* reply;
        const char* key;
    } cases[] = {
        {R"({"status":"ok","authorizeKey":"k3Y-42"})", "k3Y-42"},
        {R"({ "authorizeKey" : "abc" , "x":1})", "abc"},
        {R"({"authorizeKey":})", ""},
        {R"({"status":"denied"})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QemWMTSclient::ParseAuthorizeKey(c.reply), QString::fromLatin1(c.key)) << c.reply;
}

TEST(QemWMSclientText, AServiceExceptionIsReadByItsDeclaration)
{
    // "地図" in CP932 under a Shift_JIS declaration.
    const QByteArray sjis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><e>\x92\x6e\x90\x7d</e>";
    EXPECT_TRUE(QemWMSclient::ServiceExceptionText(sjis).contains(QStringLiteral("地図")));
    // Long text is cut: 20000 characters come back as 4095.
    EXPECT_EQ(QemWMSclient::ServiceExceptionText(QByteArray(20000, 'a')).size(), 4095);
    EXPECT_TRUE(QemWMSclient::ServiceExceptionText(QByteArray()).isEmpty());
}
