/*
 * Draws KML links into a small image and checks the pixels, the requests a local HTTP server
 * received, the files left in the cache and the titles given to the layer. Two plain tests cover
 * the address helpers; the others share a fixture that serves test documents and generated images
 * under /k/. A test adds links to the layer, paints through Draw, or through Begin followed by the
 * tile painter's own step, and then inspects the results. Begin must run before a coordinate is
 * mapped to the image, since it sets the view. A second paint in one test needs the image cleared
 * first, or old pixels would satisfy the check.
 */
#include <cmath>
#include <mutex>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/overlay/qem_screen_overlay.h"
#include "engine/paint/cj_tiles.h"
#include "engine/paint/kml_link_paths.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/event_probe.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/testing/tile_server_reply.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_profile.h"

using http_testing::HttpReply;
using http_testing::HttpResponse;

namespace {

TEST(KmlLinkPathsTest, DotDotStepsAgainstUrljoin)
{
    // python3 -c "from urllib.parse import urljoin; print(urljoin(base, ref))"
    const struct {
        const char *document, *href, *urljoin;
    } cases[] = {
        {"http://h/a/b/c.kml", "../d.kml", "http://h/a/d.kml"},
        {"http://h/a/b/c.kml", "../../d.kml", "http://h/d.kml"},
        {"http://h/a/b/c.kml", "x/../y.kml", "http://h/a/b/y.kml"},
        {"http://h/a/b/c.kml", "../a/../d.kml", "http://h/a/d.kml"},
        // Above the root stays at the root, on the same host.
        {"http://h/a/b/", "../../../d.kml", "http://h/d.kml"},
        {"http://h/a/c.kml", "https://o/x.kml", "https://o/x.kml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KmlLinkAbsoluteHref(QLatin1String(c.document), QLatin1String(c.href)),
                  QLatin1String(c.urljoin))
            << c.document << " " << c.href;
    // The plain helper knows nothing of hosts, so it also serves relative and local paths: "c/.."
    // cancels out here.
    EXPECT_EQ(UrlResolveDotDot(QStringLiteral("a/b/c/../d.kml")), QStringLiteral("a/b/d.kml"));
    EXPECT_EQ(UrlResolveDotDot(QStringLiteral("/x/a/../../b")), QStringLiteral("/b"));
    // Known differences from RFC 3986, kept: a leading "/.." stays, and so
    // do "." steps.
    EXPECT_EQ(UrlResolveDotDot(QStringLiteral("/../a")), QStringLiteral("/../a"));
    // Only ".." steps are resolved, so an address with "./" counts as different from the same
    // address without it, both for the cache name and for the set of documents already read.
    EXPECT_EQ(KmlLinkAbsoluteHref(QStringLiteral("http://h/a/c.kml"), QStringLiteral("./d.kml")),
              QStringLiteral("http://h/a/./d.kml"));
}

// The exact text of the query matters, because a service reads the edges in the order west, south,
// east, north.
TEST(KmlLinkPathsTest, BboxQueryAndWhatIsFetched)
{
    const FRect v(139.49, 35.24, 139.51, 35.26);
    EXPECT_EQ(KmlBboxQueryUrl(QStringLiteral("http://h/wms"), v),
              QStringLiteral("http://h/wms?BBOX=139.490000000,35.240000000,139.510000000,35.260000000"));
    // An address that already has a query is extended with "&"; a second "?" would spoil its last
    // parameter.
    EXPECT_EQ(
        KmlBboxQueryUrl(QStringLiteral("http://h/wms?layer=a"), v),
        QStringLiteral("http://h/wms?layer=a&BBOX=139.490000000,35.240000000,139.510000000,35.260000000"));
    for (const char* web : {"http://h/x.kml", "HTTPS://h/x.KMZ", "Http://h/"})
        EXPECT_TRUE(IsKmlLinkWebAddress(QLatin1String(web))) << web;
    // The whole prefix up to "://" must match, so "httpdocs/x.kml" stays a relative path. Other
    // schemes such as ftp are refused by the fetch as well.
    for (const char* local : {"/home/u/http/x.kml", "httpdocs/x.kml", "file:///x.kml", "ftp://h/x.kml", ""})
        EXPECT_FALSE(IsKmlLinkWebAddress(QLatin1String(local))) << local;
}

// RGB32 has no alpha channel, so the overlay is drawn opaque unless the link's own opacity says
// otherwise.
QByteArray Png(QRgb colour, int side = 16)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// A file that cannot be opened gives an empty array, which Serve turns into a 404; a missing
// fixture therefore looks like a missing document.
QByteArray Fixture(const QString& name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/kml_links/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes members of the painter callable from the tests without changing how it paints.
struct LinkPaint : QemPaint {
    using QemPaint::CjViewBox;
    using QemPaint::DrawCjbk;
    using QemPaint::GetCjTilesDrawn;
};

// qRgb sets alpha to 255, and the pixel comparisons below include that alpha.
constexpr QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0);

// Server, project, image and cache folder come from the base fixture; this class adds the
// documents, the links and the view that the link tests share.
class KmlLinksTest : public paint_testing::TileServerTest {
protected:
    KmlLinksTest() : TileServerTest(400, 300) {}
    void SetUp() override
    {
        // The base must be set up first: the address below needs the port of the running server.
        TileServerTest::SetUp();
        base_ = QStringLiteral("http://127.0.0.1:%1/k/").arg(server_->port());
        layer_ = AddChartLayer(2);
        // A null layer ends SetUp with a fatal failure, and the test body is then not run, so the
        // tests use cj_ unchecked.
        cj_ = dynamic_cast<QemCJBK*>(project_.GetCjbk());
        ASSERT_NE(cj_, nullptr);
    }
    HttpReply Serve(const QByteArray& path) override
    {
        // Matched by prefix because the query carries the view's edges; the image paths below are
        // compared whole.
        if (path.startsWith("/k/wms")) return HttpResponse(200, Fixture(QStringLiteral("bbox.kml")));
        if (path == "/k/img/red.png") return HttpResponse(200, Png(kRed));
        if (path == "/k/img/blue.png") return HttpResponse(200, Png(kBlue));
        if (path == "/k/img/green.png") return HttpResponse(200, Png(kGreen));
        if (path == "/k/img/halves.png") {
            // Red above, blue below.
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(kBlue);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) image.setPixel(x, y, kRed);
            QByteArray png;
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            image.save(&b, "PNG");
            return HttpResponse(200, png);
        }
        // The extension is in upper case on purpose: the painter has to recognise a JPEG address
        // whatever its case.
        if (path == "/k/img/photo.JPG") {
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(kGreen);
            QByteArray jpeg;
            QBuffer b(&jpeg);
            b.open(QIODevice::WriteOnly);
            image.save(&b, "JPEG");
            return HttpResponse(200, jpeg);
        }
        // Dropping the three characters of "/k/" leaves the fixture's name, so "/k/sub/child.kml"
        // reads "sub/child.kml".
        const QByteArray body =
            path.startsWith("/k/") ? Fixture(QString::fromUtf8(path.mid(3))) : QByteArray();
        return body.isEmpty() ? HttpReply(HttpResponse(404, "none")) : HttpReply(HttpResponse(200, body));
    }
    // Compares the full path with its query, so a bounding-box request is not counted by its bare
    // "/k/wms".
    int RequestsFor(const QByteArray& path)
    {
        int n = 0;
        for (const QByteArray& r : Requests()) n += r == path ? 1 : 0;
        return n;
    }
    // The painter walks the list from its end, so the link added last is drawn first. Region and
    // opacity keep their defaults until a test changes them through back().
    void AddLink(int kind, const QString& address, const QString& name, int enabled = 1)
    {
        KmlLinkItem k;
        k.enabled = enabled;
        k.kind = kind;
        k.name = name;
        k.address = address;
        cj_->KmlLinks().push_back(k);
    }
    // A view of about 0.04 degrees around (139.5, 35.25) under the degree
    // frame the tile painters draw in; the links drawn over it.
    int Draw(LinkPaint& paint)
    {
        // A result of 1 means that at least one link drew something, not how many did; 0 means
        // none did, and -1 that the view has no degree box.
        Begin(paint);
        if (!paint.CjViewBox(2, box_)) return -1;
        return paint.DrawKmlLinks(*cj_, box_, 0);
    }
    void Begin(LinkPaint& paint)
    {
        // Metres for 0.04 degrees of longitude at this latitude: 0.04 * 111319.49 * 0.8166 is
        // about 3636. On 400 pixels that is 9.09 m each, and the last argument of BeginPaint
        // becomes about 34360, the scale's denominator at 96 dpi.
        const double w = 0.04 * 111319.49 * std::cos(35.25 * M_PI / 180);
        ZuRotRect view;
        view.Set(139.5, 35.25, w, w * height_ / width_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96,
                         w / width_ / 0.0254 * 96);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
    }
    // The red box (35.245-35.255 N, 139.49-139.51 E) in the image: its
    // inside has the colour, a pixel beyond each edge has not. The edges
    // are those the frame puts them at (lon/lat on this degree frame, as
    // `echo 139.49 35.245 | cs2cs +proj=longlat +to +proj=longlat` leaves
    // them), within a pixel.
    void ExpectBox(LinkPaint& paint, QRgb colour)
    {
        _FPOINT a, b;
        paint.MapToDeviceF(_FPOINT(139.49, 35.245), a);
        paint.MapToDeviceF(_FPOINT(139.51, 35.255), b);
        // Taking the smaller and the larger value makes the check independent of the direction in
        // which the device's y axis runs.
        const int x0 = int(std::lround(std::min(a.x, b.x))), x1 = int(std::lround(std::max(a.x, b.x)));
        const int y0 = int(std::lround(std::min(a.y, b.y))), y1 = int(std::lround(std::max(a.y, b.y)));
        // Keeps each sampled pixel inside the image. A failure here leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(x0 > 2 && x1 < width_ - 2 && y0 > 2 && y1 < height_ - 2);
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        EXPECT_EQ(image_.pixel(cx, cy), colour);
        EXPECT_EQ(image_.pixel(x0 + 1, cy), colour);
        // The two pixels around each edge are left unchecked to allow for rounding: with x1 = 300,
        // pixel 298 must have the colour and 301 must not, while 299 and 300 may be either.
        EXPECT_EQ(image_.pixel(x1 - 2, cy), colour);
        EXPECT_EQ(image_.pixel(cx, y0 + 1), colour);
        EXPECT_EQ(image_.pixel(cx, y1 - 2), colour);
        EXPECT_NE(image_.pixel(x0 - 2, cy), colour);
        EXPECT_NE(image_.pixel(x1 + 1, cy), colour);
        EXPECT_NE(image_.pixel(cx, y0 - 2), colour);
        EXPECT_NE(image_.pixel(cx, y1 + 1), colour);
    }
    // A folder that was never created counts as zero files.
    int CacheFiles(const char* leaf) const
    {
        return int(QDir(cache_.path() + QStringLiteral("/CJ4/") + QLatin1String(leaf))
                       .entryList(QDir::Files)
                       .size());
    }

    QString base_;
    QemLayer* layer_ = nullptr;
    QemCJBK* cj_ = nullptr;
    // Filled by Draw only; a test that calls Begin itself leaves it unset.
    FRect box_;
};

TEST_F(KmlLinksTest, BboxServiceOverlayIsPlacedCachedAndFetchedOnce)
{
    AddLink(1, base_ + QStringLiteral("wms?layer=a"), QStringLiteral("サービス"));
    {
        LinkPaint paint;
        EXPECT_EQ(Draw(paint), 1);
        ExpectBox(paint, kBlue);
    }
    // The query joined on with "&", the view's edges with nine decimals.
    const std::vector<QByteArray> first = Requests();
    // Must stop the test on failure, since the next lines index both entries.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].startsWith("/k/wms?layer=a&BBOX=139.4")) << first[0].constData();
    EXPECT_EQ(first[0].count(','), 3);
    EXPECT_EQ(first[1], "/k/img/blue.png");
    // The service branch never sets an overlay title, so the caption falls back to the link's
    // name.
    EXPECT_EQ(cj_->GetCurrentTitle(), QStringLiteral("サービス"));
    // Under the SHA-1 of the image's address, in the service folder.
    const QString cached =
        cache_.path() + QStringLiteral("/CJ4/kml/") + TileCacheHash(base_ + QStringLiteral("img/blue.png"));
    EXPECT_TRUE(QFile::exists(cached));
    EXPECT_EQ(CacheFiles("kml"), 1);

    // From the caches: the document again, the image not.
    TileMemCache::Get().Clear();
    // Without this the blue of the first paint would pass the second check even if nothing were
    // drawn.
    image_.fill(Qt::white);
    LinkPaint again;
    EXPECT_EQ(Draw(again), 1);
    ExpectBox(again, kBlue);
    EXPECT_EQ(RequestsFor("/k/img/blue.png"), 1);
}

TEST_F(KmlLinksTest, NetworkLinksThatDrawStandForTheirDocument)
{
    // Once a followed link has drawn, the walk returns before it reaches the document's own
    // overlays, which is why the green image is not even requested.
    AddLink(2, base_ + QStringLiteral("top.kml"), QStringLiteral("上"));
    LinkPaint paint;
    EXPECT_EQ(Draw(paint), 1);
    ExpectBox(paint, kRed);
    // Its own green overlay is not drawn, nor fetched.
    EXPECT_EQ(RequestsFor("/k/img/green.png"), 0);
    EXPECT_EQ(RequestsFor("/k/ground.kml"), 1);
    // The drawn overlay's name is the link's title.
    EXPECT_EQ(cj_->GetLastKmlTitle(), QStringLiteral("赤い枠"));
    EXPECT_EQ(cj_->GetCurrentTitle(), QStringLiteral("赤い枠"));
    EXPECT_EQ(CacheFiles("kml2"), 1);
}

TEST_F(KmlLinksTest, SubImagesUpperCaseJpegAndOpacity)
{
    AddLink(2, base_ + QStringLiteral("forms.kml"), QStringLiteral("forms"));
    {
        LinkPaint paint;
        EXPECT_EQ(Draw(paint), 1);
        // The lower half of the image, counted from its bottom edge.
        ExpectBox(paint, kBlue);
        _FPOINT photo;
        paint.MapToDeviceF(_FPOINT(139.5, 35.258), photo);
        // JPEG loses some accuracy, so the green is tested by ranges rather than for equality.
        const QRgb p = image_.pixel(int(photo.x), int(photo.y));
        EXPECT_TRUE(qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60) << std::hex << p;
        // Overlays are drawn from the last in the list to the first, each replacing the title, so
        // the one drawn last gives the name.
        EXPECT_EQ(cj_->GetLastKmlTitle(), QStringLiteral("下半分"));
    }
    // Half opaque: blue over white.
    cj_->KmlLinks().back().opacity = 128;
    image_.fill(Qt::white);
    LinkPaint half;
    EXPECT_EQ(Draw(half), 1);
    _FPOINT c;
    half.MapToDeviceF(_FPOINT(139.5, 35.25), c);
    const QRgb p = image_.pixel(int(c.x), int(c.y));
    // Opacity 128 of 255 leaves 127/255 of the white: red and green become 255 - 128 = 127, while
    // blue is 255 in both colours and stays there.
    EXPECT_NEAR(qRed(p), 127, 3);
    EXPECT_NEAR(qGreen(p), 127, 3);
    EXPECT_EQ(qBlue(p), 255);
}

TEST_F(KmlLinksTest, LinksOutsideTheViewOrTooSmallAreNotFollowed)
{
    AddLink(2, base_ + QStringLiteral("lod.kml"), QStringLiteral("lod"));
    // Disabled, and a link whose region lies east of the view.
    AddLink(2, base_ + QStringLiteral("ground.kml"), QStringLiteral("off"), 0);
    AddLink(2, base_ + QStringLiteral("ground.kml"), QStringLiteral("east"));
    // Starts at 150 degrees, past the view's eastern edge near 139.52. The region is tested before
    // any fetch, so ground.kml must not show up among the requests.
    cj_->KmlLinks().back().region = FRect(150, 35, 151, 36);
    LinkPaint paint;
    EXPECT_EQ(Draw(paint), 0);
    EXPECT_EQ(Requests(), std::vector<QByteArray>{"/k/lod.kml"});
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 255, 255));
}

TEST_F(KmlLinksTest, SelfAndParentLinksEndAndKmzIsReadInMemory)
{
    // The set of visited addresses starts anew for each link of the list, so it is the walk within
    // one link that has to stop here.
    AddLink(2, base_ + QStringLiteral("self.kml"), QStringLiteral("self"));
    AddLink(2, base_ + QStringLiteral("sub/child.kml"), QStringLiteral("child"));
    AddLink(2, base_ + QStringLiteral("doc.kmz"), QStringLiteral("kmz"));
    LinkPaint paint;
    EXPECT_EQ(Draw(paint), 1);
    // Each document read once: the archive's own overlay drawn from its
    // image entry, after its first (image) entry was passed over.
    EXPECT_EQ(RequestsFor("/k/self.kml"), 1);
    EXPECT_EQ(RequestsFor("/k/sub/child.kml"), 1);
    EXPECT_EQ(RequestsFor("/k/parent.kml"), 1);
    // Two documents named by links, the parent reached from one of them, and the archive: 4
    // requests, none for an image.
    EXPECT_EQ(Requests().size(), 4u);
    ExpectBox(paint, kRed);
    // Captions of several links would be joined by two spaces; a single name shows that only the
    // archive drew.
    EXPECT_EQ(cj_->GetCurrentTitle(), QStringLiteral("圧縮"));
    // Nothing of the archive is left in the temporary folder under its
    // entries' names.
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/files/red.png")));
}

TEST_F(KmlLinksTest, LocalDocumentsAreReadInPlace)
{
    // An address without a web prefix is opened as a file, and its images come from the archive
    // itself.
    AddLink(2, QStringLiteral(KIV_TESTDATA "/kml_links/doc.kmz"), QStringLiteral("local"));
    LinkPaint paint;
    EXPECT_EQ(Draw(paint), 1);
    ExpectBox(paint, kRed);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(KmlLinksTest, AStalledServerCostsThePaintOneWait)
{
    stall_ = true;
    // With no time to wait, the fetches have to go on in the background after the paint has
    // returned.
    QemPaint::SetViewNetworkWaitMs(0);
    AddLink(2, base_ + QStringLiteral("a.kml"), QStringLiteral("a"));
    AddLink(1, base_ + QStringLiteral("wms"), QStringLiteral("b"));
    QElapsedTimer t;
    t.start();
    LinkPaint paint;
    paint.SetPeekHook(&paint_testing::EventProbe::PeekEvents, nullptr);
    paint_testing::EventProbe probe([this] { return server_->requests.load() > 0; });
    EXPECT_EQ(Draw(paint), 0);
    EXPECT_TRUE(probe.Finish()) << "no event was handled while the paint waited";
    RecordProperty("event_answer_ms", std::to_string(probe.AnswerMs()));
    RecordProperty("paint_ms", std::to_string(t.elapsed()));
    // Both links asked for in the background; the view's second spent.
    EXPECT_EQ(paint.NetworkWaitLeft(), 0);
    // Background requests may arrive after the paint is over, so allow them up to 500 * 10 ms = 5
    // seconds.
    for (int i = 0; i < 500 && Requests().size() < 2; ++i) QThread::msleep(10);
    // Two requests also show that a fetch still under way does not count as a failed one; a
    // failure would have kept the other link from being asked for.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(CacheFiles("kml"), 0);
    EXPECT_EQ(CacheFiles("kml2"), 0);
}

TEST_F(KmlLinksTest, ScreenOverlaysJoinThePaintAndTheCaptionNamesTheLink)
{
    QemScreenOverlay o;
    o.SetVisible(1);
    o.SetName(QStringLiteral("logo"));
    CMemFile file(4096);
    ASSERT_EQ(o.Write(&file), 1);
    QByteArray bytes(qsizetype(file.GetLength()), 0);
    // Writing left the position at the end, so it must go back to the start before the block is
    // read out.
    file.Seek(0, CFile::begin);
    file.Read(bytes.data(), unsigned(bytes.size()));
    AddLink(2, base_ + QStringLiteral("ground.kml"), QStringLiteral("地上"));
    cj_->KmlLinks().back().overlays.push_back(bytes);
    // This document is answered with 404, so its link draws nothing and is passed over before its
    // overlays are read.
    AddLink(2, base_ + QStringLiteral("missing.kml"), QStringLiteral("none"));
    cj_->KmlLinks().back().overlays.push_back(bytes);

    project_.GetDispMode()->GetParams()->BkMapType = 20;
    LinkPaint paint;
    Begin(paint);
    paint.DrawCjbk();
    EXPECT_EQ(paint.GetCjTilesDrawn(), 1);
    ExpectBox(paint, kRed);
    // Only the link that drew brings its overlay.
    ASSERT_EQ(paint.GetScreenOverlays().size(), 1u);
    // The paint owns the overlays it read from the links and lists them by plain pointer, so they
    // are looked at while it still exists.
    EXPECT_EQ(static_cast<QemScreenOverlay*>(paint.GetScreenOverlays()[0])->GetName(),
              QStringLiteral("logo"));
    EXPECT_EQ(cj_->GetCurrentTitle(), QStringLiteral("赤い枠"));

    // なし: the links go with the tiles.
    project_.GetDispMode()->GetParams()->BkMapType = 0;
    // Forget the first paint's requests, so that an empty list proves the second paint asked for
    // nothing.
    requests_.clear();
    image_.fill(Qt::white);
    LinkPaint none;
    Begin(none);
    none.DrawCjbk();
    EXPECT_EQ(none.GetCjTilesDrawn(), 0);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 255, 255));
}

}  // namespace
