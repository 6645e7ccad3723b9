/*
 * Paints web map layers and tile sources into an in-memory image and checks the pixels, the
 * requests and the cache files against geometry worked out on its own, partly by GDAL's tools. A
 * fixture runs a loopback server whose pictures encode position as colour, so a pixel tells which
 * map cell or tile was drawn there. The usual path is to add a layer to the project, set up a
 * view, draw, then read the recorded requests and the image. Requests, image, caches and the
 * current layer persist between paints of one test, so a test clears what its next check counts
 * on. The first tests need no server and check the request and coordinate helpers directly.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/layer/layer_elements.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/event_probe.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/testing/png_bytes.h"
#include "engine/paint/testing/tile_server_reply.h"
#include "engine/paint/web_layers.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/web/background_fetch.h"
#include "platform/core/http_download.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/testing/google_maps_wmts.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/judges.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

using http_testing::HttpReply;
using http_testing::HttpResponse;

namespace {

// ---- the geometry of requests ----

TEST(WebLayerGeometryTest, PiecesOfARequestAndItsPixelSize)
{
    // The rectangle is 2000 by 1000 map units, the figures that the span checks below multiply by.
    // With a limit of 900 pixels, a side is cut into the fewest pieces that fit, and the last
    // piece takes the remainder: 2000 pixels need three columns of 2000 / 3 = 666, the last being
    // 668, while 901 pixels become 450 and 451.
    const FRect r(100, 50, 2100, 1050);
    struct Case {
        int w, h;
        std::vector<int> widths, heights;  // of the columns and rows
    } cases[] = {
        {2000, 1000, {666, 666, 668}, {500, 500}},
        {900, 900, {900}, {900}},
        {901, 300, {450, 451}, {300}},
        {1800, 1801, {900, 900}, {600, 600, 601}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const std::vector<WmsPiece> pieces = WmsRequestPieces(r, c.w, c.h, 900);
        const size_t nx = c.widths.size(), ny = c.heights.size();
        ASSERT_EQ(pieces.size(), nx * ny);
        double y0 = r.y0;
        for (size_t j = 0; j < ny; ++j) {
            double x0 = r.x0;
            for (size_t i = 0; i < nx; ++i) {
                // Pieces are expected row by row: a whole row of nx columns comes before the next,
                // and rows advance from y0 towards y1.
                const WmsPiece& p = pieces[j * nx + i];
                EXPECT_EQ(p.width, c.widths[i]);
                EXPECT_EQ(p.height, c.heights[j]);
                // Neighbours share their edges; the map spans follow the pixels.
                EXPECT_DOUBLE_EQ(p.rect.x0, x0);
                EXPECT_DOUBLE_EQ(p.rect.y0, y0);
                EXPECT_NEAR(p.rect.x1 - p.rect.x0, 2000.0 * p.width / c.w, 1e-9);
                EXPECT_NEAR(p.rect.y1 - p.rect.y0, 1000.0 * p.height / c.h, 1e-9);
                x0 = p.rect.x1;
            }
            // The last column and row end exactly at the corner.
            EXPECT_EQ(pieces[j * nx + nx - 1].rect.x1, r.x1);
            y0 = pieces[j * nx].rect.y1;
        }
        EXPECT_EQ(pieces.back().rect.y1, r.y1);
    }

    // Aspect 1 follows the rectangle's shape.
    int w = 1000, h = 800;
    // A 10 by 20 rectangle in 1000 by 800 pixels is bound by its height, so the width becomes 800
    // * 10 / 20 = 400. The 40 by 10 one below is bound by its width and gets the height 1000 * 10
    // / 40 = 250. With aspect 0 the size passes through unchanged.
    WmsRequestSize(FRect(0, 0, 10, 20), 1, w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 800);
    w = 1000, h = 800;
    WmsRequestSize(FRect(0, 0, 40, 10), 1, w, h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 250);
    w = 1000, h = 800;
    WmsRequestSize(FRect(0, 0, 10, 20), 0, w, h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 800);

    FRect grown(10, 20, 30, 40);
    // The sign of the offset does not matter: -3 widens both the left and the right side by 3, so
    // x runs from 7 to 33, and 4 does the same for y, from 16 to 44.
    InflateRectByOffset(grown, _FPOINT(-3, 4));
    EXPECT_EQ(grown.x0, 7);
    EXPECT_EQ(grown.y0, 16);
    EXPECT_EQ(grown.x1, 33);
    EXPECT_EQ(grown.y1, 44);

    // Leading digits count and whatever follows them is dropped. Text without leading digits,
    // empty text included, gives index 0 and no error, so it names the first layer.
    EXPECT_EQ(WmtsSourceIndex(QStringLiteral("2")), 2);
    EXPECT_EQ(WmtsSourceIndex(QStringLiteral("12x")), 12);
    EXPECT_EQ(WmtsSourceIndex(QStringLiteral("abc")), 0);
    EXPECT_EQ(WmtsSourceIndex(QString()), 0);
}

TEST(WebLayerGeometryTest, TheViewIsCarriedIntoTheLayerFrameAsProjCarriesIt)
{
    // 139.7 E 35.65 N on JGD2011 through GDAL's osr (traditional axis
    // order): EPSG 6677 (zone IX), 6678 (zone X), 6690 (UTM 53), 6691 (UTM
    // 54), 6668 (degrees).
    struct Frame {
        const char* srs;
        double x, y;
    };
    // These five frames hold one and the same ground point, so any of them can serve as the
    // expected result of converting from another.
    const Frame ix{"EPSG:6677", -12073.516802, -38822.445170},
        x10{"EPSG:6678", -102627.027901, -482180.973240}, utm53{"EPSG:6690", 925617.752108, 3955317.242647},
        utm54{"EPSG:6691", 382315.297632, 3945907.682779}, deg{"EPSG:6668", 139.7, 35.65};
    struct Case {
        Frame from, to;
        bool converts;
    } cases[] = {
        {deg, deg, false}, {deg, ix, true},   {utm54, utm54, false}, {utm54, utm53, true}, {utm54, deg, true},
        {utm54, ix, true}, {ix, utm54, true}, {ix, ix, false},       {ix, x10, true},      {ix, deg, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.srs << " -> " << c.to.srs);
        CoordInfo current = WmsLayerFrame(QLatin1String(c.from.srs));
        CoordInfo layer = WmsLayerFrame(QLatin1String(c.to.srs));
        _FPOINT p[1] = {_FPOINT(c.from.x, c.from.y)};
        // The return value says whether the points were changed. Equal systems give false and
        // leave the point as it was, which is why the checks below fall back to the source
        // coordinates.
        ASSERT_EQ(ConvertToLayerFrame(current, layer, p, 1), c.converts);
        // 1e-7 degrees is about one centimetre on the ground, so both tolerances ask for the same
        // precision.
        const double tolerance = layer.IsDegree() ? 1e-7 : 0.01;
        EXPECT_NEAR(p[0].x, c.converts ? c.to.x : c.from.x, tolerance);
        EXPECT_NEAR(p[0].y, c.converts ? c.to.y : c.from.y, tolerance);
    }
    // Any other pairing: a paper frame, and a system no frame knows.
    CoordInfo paper;
    CoordInfo layer = WmsLayerFrame(QStringLiteral("EPSG:6668"));
    _FPOINT p[1] = {_FPOINT(5, 6)};
    EXPECT_FALSE(ConvertToLayerFrame(paper, layer, p, 1));
    // A system that no frame knows comes back as a paper frame and not as an error. Conversion
    // then returns false and the point keeps its values, so a caller has to look at the result
    // before treating the point as layer coordinates.
    CoordInfo unknown = WmsLayerFrame(QStringLiteral("EPSG:27700"));
    EXPECT_TRUE(unknown.IsPaper());
    EXPECT_FALSE(ConvertToLayerFrame(paper, unknown, p, 1));
    EXPECT_EQ(p[0].x, 5);
}

// ---- painting from a loopback server ----

struct WebPaint : QemPaint {
    using QemPaint::DrawWmsLayers;
    using QemPaint::DrawWmtsLayers;
};

// Shorthand for the encoder that the server answers and the palette tile go through.
QByteArray Png(const QImage& image) { return paint_testing::PngBytes(image); }

// The colour of a 50-metre cell of the WMS pictures, and of a tile.
QRgb MapCell(int64_t cx, int64_t cy)
{
    // The double remainder folds negative cells into 0 to 39: cell -1 gives 39 and so a component
    // of 234, where a plain % would give -1. The colours repeat every 40 cells, or 2000 metres, so
    // a picture displaced by exactly that much would look right. Blue stays at 90, which keeps
    // every cell apart from the white background and from the tile colours.
    return qRgb(int((cx % 40 + 40) % 40) * 6, int((cy % 40 + 40) % 40) * 6, 90);
}
// Column 14540 and row 6475 give 40 * 5 = 200 and 25 * 5 = 125. The pattern repeats every 50
// tiles, and the fixed blue of 200 means no tile is ever white. Unlike MapCell this does not fold
// negative numbers.
QRgb TileCell(int64_t col, int64_t row) { return qRgb(int(col % 50) * 5, int(row % 50) * 5, 200); }
constexpr double kCell = 50;

std::map<QString, QString> QueryOf(const QByteArray& path)
{
    // Keys are upper-cased so that lookups do not depend on the client's spelling, and a repeated
    // key keeps its last value. Values are fully decoded, so a BBOX with encoded commas can still
    // be split. A path without a query gives an empty map, on which at() throws.
    std::map<QString, QString> out;
    const qsizetype q = path.indexOf('?');
    if (q < 0) return out;
    for (const auto& item : QUrlQuery(QString::fromLatin1(path.mid(q + 1))).queryItems(QUrl::FullyDecoded))
        out[item.first.toUpper()] = item.second;
    return out;
}

// The matrix level named by the requests (-1 when they disagree).
int RequestedLevel(const std::vector<QByteArray>& requests)
{
    // -2 means that no request named a matrix level, as distinct from -1 for a disagreement.
    // Callers compare the result with a real level such as 10, so both markers fail their checks.
    int level = -2;
    for (const QByteArray& r : requests) {
        const auto q = QueryOf(r);
        // WMS and plain tile requests name no matrix and are passed over, so a mixed list can be
        // judged.
        if (!q.count(QStringLiteral("TILEMATRIX"))) continue;
        const int z = q.at(QStringLiteral("TILEMATRIX")).toInt();
        if (level != -2 && level != z) return -1;
        level = z;
        EXPECT_GE(q.at(QStringLiteral("TILEROW")).toInt(), 0);
        EXPECT_GE(q.at(QStringLiteral("TILECOL")).toInt(), 0);
    }
    return level;
}

// Fixture for the tests that paint. It answers the server's requests, adds layers that point at
// that server, and begins paints over known views. Both view helpers share layer_, whose frame is
// set by whichever runs first, so one test should keep to either plane or degree views.
class WebLayersTest : public paint_testing::TileServerTest {
protected:
    explicit WebLayersTest(int width = 600, int height = 400) : TileServerTest(width, height) {}
    void SetUp() override
    {
        // Requests to the loopback address must bypass a proxy configured in the environment, or
        // they would not reach the test's server. The base SetUp has to run before the port is
        // read from server_.
        qputenv("no_proxy", "127.0.0.1,localhost");
        TileServerTest::SetUp();
        base_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    }
    HttpReply Serve(const QByteArray& path) override
    {
        // The delay is read anew for each answer, so a test can slow the server down and speed it
        // up again while it runs.
        if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
        if (path.startsWith("/wms")) return ServeWms(path);
        // With palette_ set, every WMTS request gets the same tile whatever its column and row.
        // This test must stand before the general WMTS branch, which would otherwise answer first.
        if (path.startsWith("/wmts") && palette_) return HttpResponse(200, palette_tile_);
        if (path.startsWith("/wmts")) {
            const auto q = QueryOf(path);
            return Tile(q.at(QStringLiteral("TILECOL")).toInt(), q.at(QStringLiteral("TILEROW")).toInt());
        }
        // "/xyz/std/14/14540/6475.png" splits into six parts because the leading slash yields an
        // empty first one: p[2] is the source, p[3] the zoom, p[4] the column and p[5] the row
        // with its extension. The size check keeps the indexing within bounds; a path of another
        // shape gets a 404.
        const QList<QByteArray> p = path.split('/');
        if (path.startsWith("/xyz/") && p.size() == 6) {
            if (palette_) return HttpResponse(200, palette_tile_);
            if (p[2] == "red" || p[2] == "blue") {
                QImage tile(256, 256, QImage::Format_RGB32);
                tile.fill(p[2] == "red" ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
                return HttpResponse(200, Png(tile));
            }
            return Tile(p[4].toInt(), p[5].left(p[5].indexOf('.')).toInt());
        }
        return HttpResponse(404, "none");
    }
    static HttpReply Tile(int col, int row)
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(TileCell(col, row));
        return HttpResponse(200, Png(tile));
    }
    // A GetMap answer: every pixel the colour of the 50-metre cell its
    // centre lies in (1.1.1 boxes are x,y), or one colour of the layer.
    HttpReply ServeWms(const QByteArray& path)
    {
        const auto q = QueryOf(path);
        const QStringList box = q.at(QStringLiteral("BBOX")).split(u',');
        const int w = q.at(QStringLiteral("WIDTH")).toInt(), h = q.at(QStringLiteral("HEIGHT")).toInt();
        // Sizes are bounded before the image is allocated, so a wrong request shows up as a 400
        // and not as a huge picture.
        if (box.size() != 4 || w < 1 || h < 1 || w > 4000 || h > 4000) return HttpResponse(400, "bad");
        const double x0 = box[0].toDouble(), y0 = box[1].toDouble(), x1 = box[2].toDouble(),
                     y1 = box[3].toDouble();
        QImage image(w, h, QImage::Format_RGB32);
        const QString layers = q.at(QStringLiteral("LAYERS"));
        if (layers == QLatin1String("red") || layers == QLatin1String("blue")) {
            image.fill(layers == QLatin1String("red") ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
            return HttpResponse(200, Png(image));
        }
        for (int j = 0; j < h; ++j) {
            // Image rows run from north to south, so y counts down from y1, and the half pixel
            // takes the centre. For the box 0,500,600,900 at 600 by 400 the first pixel lies at
            // (0.5, 899.5), which is cell (0, 17) with the colour (0, 102, 90).
            const double y = y1 - (j + 0.5) * (y1 - y0) / h;
            // RGB32 stores 32 bits per pixel in the layout of QRgb, so a scan line can be written
            // as an array of them.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
            for (int i = 0; i < w; ++i) {
                const double x = x0 + (i + 0.5) * (x1 - x0) / w;
                // std::floor is needed for negative coordinates: -0.5 / 50 cast directly would
                // give cell 0, but the point lies in cell -1.
                line[i] = MapCell(int64_t(std::floor(x / kCell)), int64_t(std::floor(y / kCell)));
            }
        }
        return HttpResponse(200, Png(image));
    }
    // The default system is plane zone IX on JGD2000, the frame PaintPlane sets up, so the view's
    // metres go into the request unconverted. The returned pointer is the object given to the
    // project, which lets a test change the layer between paints.
    QemWMSclient* AddWms(const QString& layerName, const QString& srs = QStringLiteral("EPSG:2451"))
    {
        auto* c = new QemWMSclient;
        c->BaseUrl = base_ + QStringLiteral("/wms");
        c->SRS = srs;
        c->LayerNames = {layerName};
        project_.AddWMSclient(c);
        return c;
    }
    // A Web Mercator WMTS layer of the GoogleMapsCompatible levels, with
    // tiles of `tileSize` pixels down to level 18's ground resolution.
    QemWMTSclient* AddWmts(const QString& id = QStringLiteral("std"), int tileSize = 256)
    {
        auto* c = new QemWMTSclient;
        // Halving the tile size needs one more level for the same ground resolution: 256 pixels
        // end at level 18, 512 at 17, and one-pixel tiles at 18 + 8 = 26.
        const int last = 18 + int(std::lround(std::log2(256.0 / tileSize)));
        EXPECT_EQ(wmts_testing::DefineGoogleMaps(*c, base_ + QStringLiteral("/wmts"), id, last, tileSize), 1);
        project_.AddWMTSclient(c);
        return c;
    }
    // The web layers drawn over a view of 190 seconds around (139.5,
    // 35.25); the matrix level of the tiles asked.
    int DrawAround(WebPaint& paint, int dpi = 96)
    {
        // DrawWmsLayers fetches the project's WMTS layers as well, which is why the level can be
        // read from its requests. Requests add up until they are cleared, so leftovers of an
        // earlier paint at another level would turn the result into -1.
        PaintDegrees(paint, 139.5, 35.25, 190, dpi);
        paint.DrawWmsLayers();
        return RequestedLevel(Requests());
    }
    // A current plane frame (zone IX, JGD2000) at 1 metre to the pixel
    // around (cx, cy).
    void PaintPlane(QemPaint& paint, double cx, double cy)
    {
        // The layer is made once per test and reused by later paints, so a second paint does not
        // add another one to the project.
        if (!layer_) {
            layer_ = AddCurrentLayer(QStringLiteral("Chart"));
            project_testing::SetPlaneFrame(*layer_, 9, -50000, -50000, 50000, 50000);
        }
        ZuRotRect view;
        // The view takes as many metres as the device has pixels. Centred on (300, 700) in the 600
        // by 400 fixture it spans x 0 to 600 and y 500 to 900, the numbers the tests check boxes
        // against. The paint below runs at a scale of 1:25,000.
        view.Set(cx, cy, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
    }
    // A current degree frame (JGD2011) around (lon, lat), `seconds` wide.
    void PaintDegrees(QemPaint& paint, double lon, double lat, double seconds, int dpi = 96)
    {
        if (!layer_) {
            layer_ = AddCurrentLayer(QStringLiteral("Chart"));
            project_testing::SetDegreeFrame(*layer_, 139, 35, 140, 36);
            CoordInfoRecord r = layer_->Rec();
            r.JGD = 2;
            layer_->SetRecord(r);
        }
        // A degree of longitude shrinks with the cosine of the latitude. For 190 seconds at 35.25
        // N this gives 190 / 3600 * 111319.49 * 0.8166, about 4798 metres, or 8 metres to the
        // pixel at 600 pixels. The scale passed to BeginPaint follows from it: at 96 dpi roughly
        // 1:30,200.
        const double w = seconds / 3600 * 111319.49 * std::cos(lat * M_PI / 180);
        ZuRotRect view;
        view.Set(lon, lat, w, w * height_ / width_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, dpi,
                         w / width_ / 0.0254 * dpi);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
    }
    // Every sampled pixel well inside a 50-metre cell shows the cell of its
    // map point moved by `shift`; the number judged.
    int JudgeMapCells(QemPaint& paint, _FPOINT shift = _FPOINT(0, 0),
                      _FPOINT (*toLayer)(const _FPOINT&) = nullptr)
    {
        // Samples every 11th pixel in both directions, which is 55 by 37 = 2035 points in the 600
        // by 400 image. The count is returned because a loop that judged nothing would also find
        // nothing wrong; callers require a minimum.
        int judged = 0, wrong = 0;
        for (int y = 3; y < height_; y += 11)
            for (int x = 3; x < width_; x += 11) {
                _FPOINT m;
                paint.DeviceToMap(_FPOINT(x + 0.5, y + 0.5), m);
                // The map point is carried into the layer's system first and shifted afterwards,
                // so `shift` is in the layer's units.
                if (toLayer) m = toLayer(m);
                const double cx = (m.x + shift.x) / kCell, cy = (m.y + shift.y) / kCell;
                const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
                // Points within 5 percent of a cell edge, 2.5 metres, are skipped, since rounding
                // there may pick either neighbour.
                if (fx < 0.05 || fx > 0.95 || fy < 0.05 || fy > 0.95) continue;
                ++judged;
                const QRgb want = MapCell(int64_t(std::floor(cx)), int64_t(std::floor(cy)));
                // The counter rises for each wrong pixel but only the first four are reported, so
                // a displaced picture does not flood the log. The check after the loop still fails
                // on the full count.
                if (image_.pixel(x, y) != want && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << image_.pixel(x, y)
                                  << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
        return judged;
    }
    // Counts files at any depth, so a test can show that a paint wrote nothing by comparing the
    // number before and after.
    int CacheFilesUnder(const QString& folder) const
    {
        int n = 0;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) it.next(), ++n;
        return n;
    }

    // Has no trailing slash; paths are appended starting with one.
    QString base_;
    std::atomic<int> delayMs_{0};  // before each answer
    // While set, WMTS and XYZ requests are answered with palette_tile_, so that has to be filled
    // first.
    bool palette_ = false;
    QByteArray palette_tile_;
    QemLayer* layer_ = nullptr;
};

// Index 0 black, index 1 white and transparent: the left half black.
QByteArray HalfBlackPaletteTile()
{
    // The transparency lives in the palette entry and not in the pixels, so a reader that drops
    // the palette's alpha would draw the right half white.
    QImage tile(256, 256, QImage::Format_Indexed8);
    tile.setColorTable({qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 0)});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) tile.setPixel(x, y, x < 128 ? 0 : 1);
    return Png(tile);
}

// A device of 2000 by 1000 pixels exceeds the piece limit of 900 in both directions, so a single
// view already needs several requests.
class WmsPiecesTest : public WebLayersTest {
protected:
    WmsPiecesTest() : WebLayersTest(2000, 1000) {}
};

// The union of the requested boxes, and the largest piece.
FRect RequestedBox(const std::vector<QByteArray>& requests, int& maxSide)
{
    // Starts as an inverted box that the first real one replaces. If no request carries a BBOX it
    // stays inverted, which the callers' coordinate checks would catch. The values are taken as x
    // before y, so this suits requests made in that axis order.
    FRect u(1e300, 1e300, -1e300, -1e300);
    maxSide = 0;
    for (const QByteArray& r : requests) {
        const auto q = QueryOf(r);
        if (!q.count(QStringLiteral("BBOX"))) continue;
        const QStringList b = q.at(QStringLiteral("BBOX")).split(u',');
        u = FRect(std::min(u.x0, b[0].toDouble()), std::min(u.y0, b[1].toDouble()),
                  std::max(u.x1, b[2].toDouble()), std::max(u.y1, b[3].toDouble()));
        maxSide = std::max(
            {maxSide, q.at(QStringLiteral("WIDTH")).toInt(), q.at(QStringLiteral("HEIGHT")).toInt()});
    }
    return u;
}

TEST_F(WmsPiecesTest, ALargeViewIsFetchedInPiecesThatLandWhereTheirBoxesSay)
{
    AddWms(QStringLiteral("cells"));
    WebPaint paint;
    PaintPlane(paint, 1000, 2000);
    paint.DrawWmsLayers();
    const std::vector<QByteArray> requests = Requests();
    // Three columns by two rows. The view is centred on (1000, 2000) at one metre to the pixel, so
    // the union must be exactly x 0 to 2000 and y 1500 to 2500, with no gap or excess at the outer
    // edges.
    ASSERT_EQ(requests.size(), 6u);
    int maxSide = 0;
    const FRect u = RequestedBox(requests, maxSide);
    EXPECT_LE(maxSide, 900);
    EXPECT_NEAR(u.x0, 0, 1e-6);
    EXPECT_NEAR(u.x1, 2000, 1e-6);
    EXPECT_NEAR(u.y0, 1500, 1e-6);
    EXPECT_NEAR(u.y1, 2500, 1e-6);
    EXPECT_GT(JudgeMapCells(paint), 5000);

    // A larger piece size fetches the view whole, from the same server.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("MaxWMSpx"), 2000);
    // Comes after the write so that the second paint goes by the new piece size. The image is also
    // whitened below, because the cells left by the first paint would pass the second judgement by
    // themselves.
    PaintSettings::Forget();
    ClearRequests();
    image_.fill(Qt::white);
    WebPaint whole;
    PaintPlane(whole, 1000, 2000);
    whole.DrawWmsLayers();
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_GT(JudgeMapCells(whole), 5000);
}

// A WMS server that takes the requests and never answers holds no paint:
// the view's paint waits its second at the most, handling events all the
// while (one posted once a request is in is answered during the paint), and
// the pieces are asked for in the background, each once however often the
// view is painted meanwhile.
TEST_F(WmsPiecesTest, AServerThatNeverAnswersHoldsNoPaint)
{
    AddWms(QStringLiteral("cells"));
    QemPaint::SetViewNetworkWaitMs(0);
    stall_ = true;
    WebPaint paint;
    // The hook and the probe must be in place before drawing starts, since the event has to be
    // answered while DrawWmsLayers is still running.
    paint.SetPeekHook(&paint_testing::EventProbe::PeekEvents, nullptr);
    paint_testing::EventProbe probe([this] { return server_->requests.load() > 0; });
    PaintPlane(paint, 1000, 2000);
    paint.DrawWmsLayers();
    EXPECT_TRUE(probe.Finish()) << "no event was handled while the paint waited";
    RecordProperty("event_answer_ms", std::to_string(probe.AnswerMs()));
    // Nothing of the allowance is left: the paint gave up because its time ran out and not because
    // a fetch failed early.
    EXPECT_EQ(paint.NetworkWaitLeft(), 0);
    // Six pieces, all asked for at once (the last requests may reach the
    // server after the paint); a paint while they run asks again for none.
    for (int i = 0; i < 1000 && Requests().size() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Requests().size(), 6u);
    WebPaint again;
    PaintPlane(again, 1000, 2000);
    again.DrawWmsLayers();
    // Still six: the second paint recognises its pieces as already under way. Asking again would
    // show up here as up to twelve.
    EXPECT_EQ(Requests().size(), 6u);
    stall_ = false;
}

// An answer slower than the paint's second comes in the background: its
// arrival is told (the application repaints then), and the next paint
// draws it from the cache without asking again.
TEST_F(WebLayersTest, AnAnswerTooSlowForThePaintIsDrawnByTheNextOne)
{
    AddWms(QStringLiteral("cells"));
    QemPaint::SetViewNetworkWaitMs(0);
    delayMs_ = 1500;
    // Atomic because the hook may be called from a fetching thread while the test polls the value.
    std::atomic<int> arrivals{0};
    BackgroundFetch::SetArrivalHook([&arrivals] { ++arrivals; });
    WebPaint paint;
    PaintPlane(paint, 300, 700);
    paint.DrawWmsLayers();
    // White at the centre shows that the first paint ended with nothing drawn: the answer takes
    // 1500 ms, longer than the second the paint waits.
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 255, 255));
    EXPECT_EQ(Requests().size(), 1u);
    for (int i = 0; i < 3000 && arrivals == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The 600 by 400 view fits into one piece, so exactly one arrival is due. The loop above gives
    // it up to 30 seconds.
    ASSERT_EQ(arrivals.load(), 1);
    delayMs_ = 0;
    ClearRequests();
    WebPaint next;
    PaintPlane(next, 300, 700);
    next.DrawWmsLayers();
    EXPECT_TRUE(Requests().empty());
    EXPECT_GT(JudgeMapCells(next), 1000);
}

// Checks how an arc on the layer @WMSOFFSET displaces WMS pictures, and that drawing leaves the
// scale switch and the window origin as it found them.
TEST_F(WebLayersTest, AnOffsetArcMovesEveryImageAndThePaintStateIsAsItWas)
{
    AddWms(QStringLiteral("cells"));
    QemLayer* offsets = paint_testing::AddLayer(project_, QStringLiteral("@WMSOFFSET"), false);
    // The first arc spans 30 by 30 and never gets its flag. If it were picked by mistake the
    // picture would move by 30 metres, far from the expected 3 and 4.
    const _FPOINT unflagged[2] = {_FPOINT(0, 0), _FPOINT(30, 30)};
    // The offset is the vector from the first to the last point: (13 - 10, 24 - 20) = (3, 4).
    const _FPOINT arc[2] = {_FPOINT(10, 20), _FPOINT(13, 24)};
    offsets->AddArc(unflagged, 2, 0);
    const int32_t a = offsets->AddArc(arc, 2, 0);
    ASSERT_GT(a, 0);

    // Flag bit 0 clear on both: nothing moves.
    {
        WebPaint paint;
        PaintPlane(paint, 300, 700);
        paint.DrawWmsLayers();
        int maxSide = 0;
        const FRect u = RequestedBox(Requests(), maxSide);
        EXPECT_NEAR(u.x0, 0, 1e-6);
        EXPECT_NEAR(u.y1, 900, 1e-6);
        EXPECT_GT(JudgeMapCells(paint), 1000);
    }
    // Setting bit 0 on this arc alone makes it the one that counts; the unflagged arc before it is
    // passed over.
    offsets->GetArc(a)->Flag |= 1;
    ClearRequests();
    image_.fill(Qt::white);
    WebPaint paint;
    PaintPlane(paint, 300, 700);
    // Switched off so that the check after the drawing can tell: with the switch off, a scale
    // control whose limits exclude 1:25,000 still counts as visible.
    paint.SetScaleControlOn(0);
    paint.DrawWmsLayers();
    int maxSide = 0;
    const FRect u = RequestedBox(Requests(), maxSide);
    // The request covers the view grown by 3 and 4 on every side.
    EXPECT_NEAR(u.x0, -3, 1e-6);
    EXPECT_NEAR(u.x1, 603, 1e-6);
    EXPECT_NEAR(u.y0, 496, 1e-6);
    EXPECT_NEAR(u.y1, 904, 1e-6);
    // A map point shows what lies 3 and 4 metres further on.
    EXPECT_GT(JudgeMapCells(paint, _FPOINT(3, 4)), 1000);
    // Later passes see the view's own scale switch.
    EXPECT_EQ(paint.IsScaleVisible(ScaleControl{1, 1000, 500}), 1);

    // A page printed in bands keeps its own window origin.
    dc_->SetWindowOrg(5, 7);
    WebPaint banded;
    PaintPlane(banded, 300, 700);
    banded.DrawWmsLayers();
    EXPECT_EQ(dc_->GetWindowOrg().x, 5);
    EXPECT_EQ(dc_->GetWindowOrg().y, 7);
}

// Layers are painted from the last to the first, so red, added first, covers blue when both are
// shown. The request count matters as much as the colour: a hidden layer must not even be fetched.
TEST_F(WebLayersTest, LayersHiddenOrOutOfScaleAskNothingAndTheFirstEndsOnTop)
{
    QemWMSclient* red = AddWms(QStringLiteral("red"));
    QemWMSclient* blue = AddWms(QStringLiteral("blue"));
    struct Case {
        int redDisplay, blueDisplay;
        float blueMin, blueMax;
        size_t requests;
        QRgb centre;
    } cases[] = {
        {1, 1, 0, 0, 2, qRgb(255, 0, 0)},
        {0, 1, 0, 0, 1, qRgb(0, 0, 255)},
        {0, 0, 0, 0, 0, qRgb(255, 255, 255)},
        // 1:25,000 lies outside 1:50,000 - 1:100,000 and inside 1:10,000 - 1:50,000.
        {0, 1, 50000, 100000, 0, qRgb(255, 255, 255)},
        {0, 1, 10000, 50000, 1, qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.redDisplay << c.blueDisplay << " " << c.blueMin);
        red->display = c.redDisplay;
        blue->display = c.blueDisplay;
        // The scale limits apply while Ctrl is on, so the cases with a minimum of 0 run without
        // them.
        blue->Ctrl = c.blueMin > 0 ? 1 : 0;
        blue->MinDenomi = c.blueMin;
        blue->MaxDenomi = c.blueMax;
        // Every request reaches the server.
        QDir(QemWMSclient::GetCacheFolder()).removeRecursively();
        ClearRequests();
        image_.fill(Qt::white);
        WebPaint paint;
        PaintPlane(paint, 300, 700);
        paint.DrawWmsLayers();
        EXPECT_EQ(Requests().size(), c.requests);
        EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), c.centre);
    }
}

// Web Mercator metres by the closed formulas on the sphere.
_FPOINT SphereMercator(const _FPOINT& deg)
{
    // The latitude is divided by 360 and not 180 because the formula takes half the angle. At
    // 139.5 E, x comes to 15529068.97, the value GDAL gives for the same point in kPoints.
    return _FPOINT(6378137.0 * deg.x * M_PI / 180,
                   6378137.0 * std::log(std::tan(M_PI / 4 + deg.y * M_PI / 360)));
}

std::vector<double> BoxOf(const QByteArray& request)
{
    // The four numbers keep the order of the request, which is y before x for some systems in WMS
    // 1.3.0. A request without a BBOX yields a single 0, so callers check for a size of 4 before
    // indexing.
    std::vector<double> out;
    for (const QString& v : QueryOf(request)[QStringLiteral("BBOX")].split(u',')) out.push_back(v.toDouble());
    return out;
}

// A WMS layer in another system than the view's asks for the view's box
// in its own units, in the order of its axes: the request GDAL's WMS
// driver makes for the same box (the view's corners carried by
// gdaltransform) in the same order. A Web Mercator picture lands where its
// metres say.
TEST_F(WebLayersTest, AWmsRequestAsksForTheViewInTheLayersOwnSystemAsGdalDoes)
{
    // Version 1.1.1 sends x before y. Version 1.3.0 follows the axes of the system: Web Mercator
    // still starts with x, while EPSG:6677 and EPSG:6668 start with the north value.
    struct Case {
        const char* srs;
        const char* version;
        const char* gdalOrder;  // the register's axes (held against projinfo by the client's test)
        double tolerance;
    } cases[] = {
        {"EPSG:3857", "1.1.1", "xyXY", 0.01},
        {"EPSG:3857", "1.3.0", "xyXY", 0.01},
        {"EPSG:6677", "1.3.0", "yxYX", 0.01},
        {"EPSG:6668", "1.3.0", "yxYX", 1e-7},
    };
    QemWMSclient* layer = AddWms(QStringLiteral("cells"));
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srs << " " << c.version);
        layer->SRS = QLatin1String(c.srs);
        layer->Version = QLatin1String(c.version);
        // The first two cases cover the same box at the same size, so the cache is emptied to make
        // sure the second one really reaches the server.
        QDir(QemWMSclient::GetCacheFolder()).removeRecursively();
        ClearRequests();
        image_.fill(Qt::white);
        WebPaint paint;
        PaintDegrees(paint, 139.5, 35.25, 190);
        paint.DrawWmsLayers();
        const std::vector<QByteArray> ours = Requests();
        ASSERT_EQ(ours.size(), 1u);
        const auto query = QueryOf(ours[0]);
        const std::vector<double> box = BoxOf(ours[0]);
        ASSERT_EQ(box.size(), 4u);

        // The view's corners, as gdaltransform carries them from the
        // view's JGD2011 degrees (east, north order both ways).
        QProcess transform;
        ASSERT_TRUE(KivTesting::StartJudge(transform, QStringLiteral("gdaltransform"),
                                           {QStringLiteral("-s_srs"), QStringLiteral("EPSG:6668"),
                                            QStringLiteral("-t_srs"), QLatin1String(c.srs)}));
        // All four corners are carried over and not just two, because an upright rectangle in one
        // system is generally not upright in another. The smallest and largest values of the four
        // make the enclosing box.
        for (const _FPOINT d :
             {_FPOINT(0, 0), _FPOINT(width_, 0), _FPOINT(0, height_), _FPOINT(width_, height_)}) {
            _FPOINT m;
            paint.DeviceToMap(d, m);
            transform.write(QByteArray::number(m.x, 'f', 12) + ' ' + QByteArray::number(m.y, 'f', 12) + '\n');
        }
        // gdaltransform reads until its input ends; without closing the channel it would keep
        // waiting and the call below would run into its 30 seconds.
        transform.closeWriteChannel();
        ASSERT_TRUE(transform.waitForFinished(30000));
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        const QList<QByteArray> lines = transform.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 4);
        for (const QByteArray& line : lines) {
            const QList<QByteArray> v = line.simplified().split(' ');
            ASSERT_GE(v.size(), 2) << line.constData();
            x0 = std::min(x0, v[0].toDouble()), x1 = std::max(x1, v[0].toDouble());
            y0 = std::min(y0, v[1].toDouble()), y1 = std::max(y1, v[1].toDouble());
        }
        const bool v130 = QLatin1String(c.version) == QLatin1String("1.3.0");
        // The block size equals the whole size, so GDAL can fetch the window as one picture of the
        // same pixels. The first arg call fills %1 to %5, and each later one the lowest number
        // still open, so the order x0, y1, x1, y0 must match upper left and lower right.
        const QString xml =
            QStringLiteral(
                "<GDAL_WMS><Service name=\"WMS\"><Version>%1</Version><ServerUrl>%2/wms?</ServerUrl>"
                "<%3>%4</%3><ImageFormat>image/png</ImageFormat><Layers>cells</Layers><BBoxOrder>%5</"
                "BBoxOrder>"
                "</Service><DataWindow><UpperLeftX>%6</UpperLeftX><UpperLeftY>%7</UpperLeftY>"
                "<LowerRightX>%8</LowerRightX><LowerRightY>%9</LowerRightY><SizeX>%10</SizeX><SizeY>%11</"
                "SizeY>"
                "</DataWindow><BlockSizeX>%10</BlockSizeX><BlockSizeY>%11</BlockSizeY><BandsCount>3</"
                "BandsCount>"
                "</GDAL_WMS>")
                .arg(QLatin1String(c.version), base_, v130 ? QStringLiteral("CRS") : QStringLiteral("SRS"),
                     QLatin1String(c.srs), QLatin1String(c.gdalOrder))
                .arg(x0, 0, 'f', 9)
                .arg(y1, 0, 'f', 9)
                .arg(x1, 0, 'f', 9)
                .arg(y0, 0, 'f', 9)
                .arg(query.at(QStringLiteral("WIDTH")), query.at(QStringLiteral("HEIGHT")));
        const QString service = dir.filePath(QStringLiteral("wms.xml"));
        QFile f(service);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        // Closed before GDAL starts, so that the whole text is on disk when the other process
        // reads it.
        f.close();
        // From here on the list holds GDAL's requests alone; the layer's own one has been copied
        // into `ours`.
        ClearRequests();
        QProcess gdal;
        ASSERT_TRUE(
            KivTesting::StartJudge(gdal, QStringLiteral("gdal_translate"),
                                   {QStringLiteral("-q"), service, dir.filePath(QStringLiteral("out.tif"))}));
        ASSERT_TRUE(gdal.waitForFinished(60000));
        const std::vector<QByteArray> theirs = Requests();
        ASSERT_FALSE(theirs.empty()) << gdal.readAllStandardError().constData();
        const auto gdalQuery = QueryOf(theirs[0]);
        EXPECT_EQ(gdalQuery.at(v130 ? QStringLiteral("CRS") : QStringLiteral("SRS")), QLatin1String(c.srs));
        EXPECT_EQ(query.at(v130 ? QStringLiteral("CRS") : QStringLiteral("SRS")), QLatin1String(c.srs));
        const std::vector<double> gdalBox = BoxOf(theirs[0]);
        ASSERT_EQ(gdalBox.size(), 4u);
        // Compared position by position and not as sorted corners, so swapped axes fail even when
        // the area is right.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(box[size_t(i)], gdalBox[size_t(i)], c.tolerance)
                << "BBOX " << ours[0].constData() << " GDAL " << theirs[0].constData();

        // The server's 50-metre cells of Web Mercator land on the view's
        // points by their metres.
        if (QLatin1String(c.srs) == QLatin1String("EPSG:3857")) {
            // The server colours cells by the metres of the box it is asked for, so the view's
            // degrees are taken to Web Mercator before the cell is looked up.
            EXPECT_GT(JudgeMapCells(paint, {}, SphereMercator), 1000);
        }
    }
}

// Points near Tokyo with their Web Mercator metres (EPSG:3857 through
// GDAL's osr).
struct MercatorPoint {
    // Longitude and latitude in degrees, x and y in Web Mercator metres.
    double lon, lat, x, y;
};
// The first point is the centre of the view DrawAround paints; the others lie within 0.012 degrees
// of it, inside the view, to its east and west and to its north and south.
constexpr MercatorPoint kPoints[] = {
    {139.5, 35.25, 15529068.966, 4197907.259},    {139.512, 35.245, 15530404.800, 4197225.711},
    {139.49, 35.262, 15527955.771, 4199543.145},  {139.507, 35.258, 15529848.202, 4198997.823},
    {139.493, 35.241, 15528289.729, 4196680.503},
};

// Runs the same view with one fetch at a time and with a pool of four, since the order in which
// tiles arrive must not change where they land.
TEST_F(WebLayersTest, WmtsTilesLandWhereTheMatrixPutsThemOneByOneAndPooled)
{
    QemWMTSclient* previous = nullptr;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WMTSMulti"), threads);
        // A layer of its own, whose tiles no cache holds yet.
        if (previous) previous->display = 0;
        previous = AddWmts(QStringLiteral("std%1").arg(threads));
        ClearRequests();
        image_.fill(Qt::white);
        WebPaint paint;
        const int z = DrawAround(paint);
        ASSERT_GT(z, 10);
        // The width of a tile in metres: the world's width halves with each level. At level 14 it
        // is about 2446 metres, which puts the first point at column 14540.8 and row 6475.75, so
        // in tile (14540, 6475).
        const double span = 2 * QemWMTSclient::kHalfWorld / std::ldexp(1.0, z);
        for (const MercatorPoint& p : kPoints) {
            const double col = (p.x + QemWMTSclient::kHalfWorld) / span,
                         row = (QemWMTSclient::kHalfWorld - p.y) / span;
            _FPOINT d;
            paint.MapToDeviceF(_FPOINT(p.lon, p.lat), d);
            // Asserted and not merely expected, because the pixel read below needs coordinates
            // inside the image.
            ASSERT_TRUE(d.x >= 0 && d.x < width_ && d.y >= 0 && d.y < height_);
            EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), TileCell(int64_t(col), int64_t(row)))
                << p.lon << " " << p.lat << " z " << z;
        }
        // A tile edge lies within a pixel of where the matrix puts it.
        const double edgeCol = std::ceil((kPoints[0].x + QemWMTSclient::kHalfWorld) / span);
        const double edgeLon = edgeCol / std::ldexp(1.0, z) * 360 - 180;
        _FPOINT e;
        paint.MapToDeviceF(_FPOINT(edgeLon, 35.25), e);
        // The pixels one to the left and two to the right are read below, so an edge too near the
        // border is left unjudged.
        if (e.x > 2 && e.x < width_ - 2) {
            const int y = int(std::lround(e.y));
            const int row = int((QemWMTSclient::kHalfWorld - kPoints[0].y) / span);
            EXPECT_EQ(image_.pixel(int(e.x) - 1, y), TileCell(int64_t(edgeCol) - 1, row));
            EXPECT_EQ(image_.pixel(int(e.x) + 2, y), TileCell(int64_t(edgeCol), row));
        }
    }
    // Back to single fetches, so that the pooled setting does not carry over.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WMTSMulti"), 1);
}

// WMTS tiles from a server that takes the requests and never answers, then
// from one that answers after the view's network wait, fetched one by one
// and through the pool: the view's paint waits that long at most, handling
// events, and the slow tiles come in the background and are drawn by the
// next paint.
TEST_F(WebLayersTest, WmtsTilesOfAStalledOrSlowServerHoldNoPaint)
{
    std::atomic<int> arrivals{0};
    BackgroundFetch::SetArrivalHook([&arrivals] { ++arrivals; });
    QemWMTSclient* previous = nullptr;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WMTSMulti"), threads);
        if (previous) previous->display = 0;
        previous = AddWmts(QStringLiteral("slow%1").arg(threads));
        // Half the view's second (the test's own setting), which the
        // paint spends whole: the same race against the server, sooner.
        QemPaint::SetViewNetworkWaitMs(500);
        // Longer than the view's wait, so that the paint ends first.
        SetDefaultStallTimeoutMs(900);
        stall_ = true;
        ClearRequests();
        {
            WebPaint paint;
            // As in the WMS test, the probe posts its event once a request has reached the server,
            // so a handled event proves that the paint was serving events during the wait itself.
            paint.SetPeekHook(&paint_testing::EventProbe::PeekEvents, nullptr);
            paint_testing::EventProbe probe([this] { return server_->requests.load() > 0; });
            QElapsedTimer painting;
            painting.start();
            DrawAround(paint);
            // Times are recorded for the report and not judged, because they depend on the
            // machine.
            RecordProperty("paint_ms " + std::to_string(threads), std::to_string(painting.elapsed()));
            EXPECT_TRUE(probe.Finish()) << "no event was handled while the paint waited";
            RecordProperty("event_answer_ms " + std::to_string(threads), std::to_string(probe.AnswerMs()));
            EXPECT_EQ(paint.NetworkWaitLeft(), 0);
        }
        stall_ = false;
        // Another layer of the same server, now slow.
        previous->display = 0;
        previous = AddWmts(QStringLiteral("late%1").arg(threads));
        delayMs_ = 1000;
        arrivals = 0;
        image_.fill(Qt::white);
        {
            WebPaint paint;
            DrawAround(paint);
        }
        // Tiles that found every fetch slot held by the stalled ones are
        // asked for by a later paint.
        for (int i = 0; i < 100 && arrivals == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            WebPaint paint;
            DrawAround(paint);
        }
        EXPECT_GT(arrivals.load(), 0) << "the slow tiles never came";
        delayMs_ = 0;
        SetDefaultStallTimeoutMs(0);
        // The paints the arrivals bring draw them, from the cache.
        bool drawn = false;
        for (int i = 0; i < 200 && !drawn; ++i) {
            image_.fill(Qt::white);
            WebPaint paint;
            DrawAround(paint);
            // No tile colour is white, so any other colour at the centre means that a tile has
            // been drawn.
            drawn = image_.pixel(width_ / 2, height_ / 2) != qRgb(255, 255, 255);
            if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(drawn);
        QemPaint::SetViewNetworkWaitMs(60000);
    }
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WMTSMulti"), 1);
}

// Half of the tile is see-through by its palette alone, and the drawing must respect that without
// a transparent colour being set on the layer.
TEST_F(WebLayersTest, WmtsTilesWithTheirOwnTransparentColourShowWhatLiesBelow)
{
    QemWMTSclient* layer = AddWmts();
    // Makes sure the layer names no transparent colour, so that whatever shows through can come
    // from the tile's palette alone.
    ASSERT_EQ(layer->transparent, 0);
    palette_tile_ = HalfBlackPaletteTile();
    palette_ = true;
    // Green and not white, because the transparent entry is itself white: on a white ground,
    // drawing it and leaving it out would look the same.
    image_.fill(qRgb(0, 200, 0));
    WebPaint paint;
    const int z = DrawAround(paint);
    ASSERT_GT(z, 10);
    const double span = 2 * QemWMTSclient::kHalfWorld / std::ldexp(1.0, z);
    const double col = std::floor((kPoints[0].x + QemWMTSclient::kHalfWorld) / span);
    const double row = (QemWMTSclient::kHalfWorld - kPoints[0].y) / span;
    // A quarter and three quarters across the tile of the first point.
    for (const auto& [fraction, want] : {std::pair{0.25, qRgb(0, 0, 0)}, {0.75, qRgb(0, 200, 0)}}) {
        const double lon = (col + fraction) / std::ldexp(1.0, z) * 360 - 180;
        // The inverse of the Mercator formula: n is the projected height of the tile row's middle
        // on a unit sphere, and atan(sinh(n)) turns it back into a latitude.
        const double n = M_PI * (1 - 2 * (std::floor(row) + 0.5) / std::ldexp(1.0, z));
        _FPOINT d;
        paint.MapToDeviceF(_FPOINT(lon, std::atan(std::sinh(n)) * 180 / M_PI), d);
        ASSERT_TRUE(d.x >= 0 && d.x < width_ && d.y >= 0 && d.y < height_);
        EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), want) << fraction;
    }
}

// The level follows from the ground covered by a pixel and from the device's resolution. All three
// paints show the same ground on 600 pixels, so only the dpi can change the outcome.
TEST_F(WebLayersTest, PrintersChooseTheMatrixAsA300DpiDeviceWould)
{
    QemWMTSclient* previous = nullptr;
    auto level = [&](int dpi) {
        // A layer of its own each time, whose tiles no cache holds.
        if (previous) previous->display = 0;
        previous = AddWmts(QStringLiteral("at%1").arg(dpi));
        ClearRequests();
        WebPaint paint;
        return DrawAround(paint, dpi);
    };
    const int screen = level(96);
    ASSERT_GT(screen, 10);
    // At 300 dpi the device still counts with all its pixels. At 600 dpi it is treated as having
    // 300 / 600 of them, so a pixel covers twice the ground, which is one matrix level less.
    EXPECT_EQ(level(300), screen);
    // Half the pixels across: one level coarser.
    EXPECT_EQ(level(600), screen - 1);
}

// Zero requests is the expected result for too many tiles and for hidden layers alike: the view
// stays blank, and no partial set of tiles is fetched.
TEST_F(WebLayersTest, WmtsViewsOfTooManyTilesOrHiddenLayersAskNothing)
{
    // One-pixel tiles: the view would need 600 x 400 of them.
    QemWMTSclient* tiny = AddWmts(QStringLiteral("tiny"), 1);
    // 600 x 400 one-pixel tiles would make 240,000 requests for one view, so the layer is skipped
    // as a whole.
    WebPaint paint;
    PaintDegrees(paint, 139.5, 35.25, 190);
    paint.DrawWmsLayers();
    EXPECT_TRUE(Requests().empty());
    tiny->display = 0;
    QemWMTSclient* wmts = AddWmts();
    wmts->display = 0;
    WebPaint hidden;
    PaintDegrees(hidden, 139.5, 35.25, 190);
    hidden.DrawWmsLayers();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 255, 255));

    // A view straddling the antimeridian asks for no negative column.
    wmts->display = 1;
    WebPaint wrapped;
    // The view is about 0.053 degrees wide, so its western edge lies near -180.016, beyond the
    // first column. RequestedLevel checks each column for a negative value, and the bound of 10
    // also fails when nothing was asked at all.
    PaintDegrees(wrapped, -179.99, 35.25, 190);
    wrapped.DrawWmsLayers();
    EXPECT_GE(RequestedLevel(Requests()), 10);
}

// ---- the tile layer's tile sources ----

class TileSourcesTest : public WebLayersTest {
protected:
    // cj_ is borrowed from the project and not owned here. The cast gives null if the project's
    // object is of another type, and the assertion stops the test before it is used.
    void SetUp() override
    {
        WebLayersTest::SetUp();
        cj_ = dynamic_cast<QemCJBK*>(project_.GetCjbk());
        ASSERT_NE(cj_, nullptr);
    }
    // Returns the stored entry and not the local one, so a test can go on setting its fields. A
    // further push_back may invalidate the reference, so finish with it before adding another
    // source.
    CjbkWebSource& AddSource(const QString& source, const QString& ext)
    {
        CjbkWebSource s;
        s.key = source;
        s.parameter = ext;
        cj_->WebSources().push_back(s);
        return cj_->WebSources().back();
    }
    // The zoom levels of the XYZ requests.
    std::set<int> RequestedZooms()
    {
        // A set, so many tiles of one zoom count once. Comparing it with a single number shows
        // that a view never mixed levels, and an empty set that nothing was asked.
        std::set<int> out;
        for (const QByteArray& r : Requests())
            if (r.startsWith("/xyz/")) out.insert(r.split('/')[3].toInt());
        return out;
    }
    QemCJBK* cj_ = nullptr;
};

// The source is written with and without its closing slash, and both must lead to the same
// addresses and the same cache path.
TEST_F(TileSourcesTest, AWebSourceIsFetchedCachedAndPlacedAsProjPlacesIt)
{
    for (const char* source : {"/xyz/std/", "/xyz/std"}) {
        SCOPED_TRACE(source);
        cj_->WebSources().clear();
        AddSource(base_ + QLatin1String(source), QStringLiteral(".png"));
        // Both caches have to go, the files on disk and the tiles in memory. Either of them would
        // answer the second spelling without a request.
        QDir(cache_.path()).removeRecursively();
        TileMemCache::Get().Clear();
        ClearRequests();
        image_.fill(Qt::white);
        WebPaint paint;
        PaintDegrees(paint, 139.5, 35.25, 190);
        paint.DrawWmtsLayers();
        ASSERT_EQ(RequestedZooms(), std::set<int>{14});
        const std::vector<QByteArray> asked = Requests();
        // Exactly one request for the tile under the view's centre, so it was neither missed nor
        // fetched twice.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), QByteArray("/xyz/std/14/14540/6475.png")), 1);
        // The points' Web Mercator metres in zoom-14 tiles.
        for (const MercatorPoint& p : kPoints) {
            // 16384 is 2 to the 14th, the number of tiles across the world at the zoom just
            // checked.
            const double span = 2 * QemWMTSclient::kHalfWorld / 16384;
            _FPOINT d;
            paint.MapToDeviceF(_FPOINT(p.lon, p.lat), d);
            EXPECT_EQ(image_.pixel(int(d.x), int(d.y)),
                      TileCell(int64_t((p.x + QemWMTSclient::kHalfWorld) / span),
                               int64_t((QemWMTSclient::kHalfWorld - p.y) / span)));
        }
        EXPECT_TRUE(QFile::exists(cache_.path() + QStringLiteral("/CJ4/CJ4Y/std/14/14540/6475.png")));
    }
    // The next paint draws from the caches.
    ClearRequests();
    WebPaint again;
    PaintDegrees(again, 139.5, 35.25, 190);
    again.DrawWmtsLayers();
    EXPECT_TRUE(Requests().empty());
}

// As with the WMS layers, the list is painted from its end, so the first entry covers the ones
// after it.
TEST_F(TileSourcesTest, TheFirstSourceEndsOnTopAndInactiveOnesAskNothing)
{
    AddSource(base_ + QStringLiteral("/xyz/red/"), QStringLiteral(".png"));
    AddSource(base_ + QStringLiteral("/xyz/blue/"), QStringLiteral(".png"));
    WebPaint paint;
    PaintDegrees(paint, 139.5, 35.25, 190);
    paint.DrawWmtsLayers();
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 0, 0));
    // Changed through the list and not through references kept from AddSource, since adding the
    // second entry may have moved the first.
    cj_->WebSources()[0].visible = 0;
    cj_->WebSources()[1].visible = 0;
    ClearRequests();
    image_.fill(Qt::white);
    WebPaint hidden;
    PaintDegrees(hidden, 139.5, 35.25, 190);
    hidden.DrawWmtsLayers();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(image_.pixel(width_ / 2, height_ / 2), qRgb(255, 255, 255));
}

// A source given as a folder path is read straight from disk, in the same zoom/column/row layout
// as the server's addresses.
TEST_F(TileSourcesTest, ALocalTreeIsReadAndNothingDownloaded)
{
    QTemporaryDir tree;
    // The view spans about 2.4 tiles across and 1.6 down around tile position (14540.8, 6475.75),
    // so these four columns and four rows cover it fully. A missing tile therefore cannot be the
    // reason for a request.
    for (int x = 14539; x <= 14542; ++x)
        for (int y = 6474; y <= 6477; ++y) {
            QDir().mkpath(tree.path() + QStringLiteral("/photo/14/%1").arg(x));
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(TileCell(x, y));
            tile.save(tree.path() + QStringLiteral("/photo/14/%1/%2.png").arg(x).arg(y));
        }
    AddSource(tree.path() + QStringLiteral("/photo"), QStringLiteral(".png"));
    WebPaint paint;
    PaintDegrees(paint, 139.5, 35.25, 190);
    paint.DrawWmtsLayers();
    EXPECT_TRUE(Requests().empty());
    _FPOINT d;
    paint.MapToDeviceF(_FPOINT(kPoints[0].lon, kPoints[0].lat), d);
    EXPECT_EQ(image_.pixel(int(d.x), int(d.y)), TileCell(14540, 6475));
}

// Covers the rules that pick the fetched zoom from the view's own, or decide that the source is
// left out.
TEST_F(TileSourcesTest, ZoomBandsLimitsAndCaps)
{
    // A 600-pixel view of 632.8 / (0.75 x 2^z) degrees chooses zoom z.
    auto secondsFor = [](int z) { return 632.8125 / (0.75 * std::ldexp(1.0, z)) * 3600; };
    struct Case {
        const char* source;
        uint8_t minZoom, maxZoom, showMin, showMax;
        int alpha, alphaLevel;
        int viewZoom;
        // With limits 12 to 18 a view at zoom 10 is served by zoom 12, two levels finer, but a
        // view at 9 asks nothing. Above the upper limit the zoom is held there, so 18 with a limit
        // of 16 fetches 16, and with both limits at 0 a view at 21 fetches 20. A view outside the
        // band of showMin to showMax asks nothing.
        int drawn;  // -1: nothing asked
    } cases[] = {
        {"/xyz/aac-photo/", 0, 0, 0, 0, 0, 255, 21, 20}, {"/xyz/aac-photo/", 2, 16, 0, 0, 0, 255, 18, 16},
        {"/xyz/std/", 1, 18, 10, 14, 0, 255, 15, -1},    {"/xyz/std/", 1, 18, 10, 14, 0, 255, 12, 12},
        {"/xyz/std/", 12, 18, 0, 0, 0, 255, 10, 12},     {"/xyz/std/", 12, 18, 0, 0, 0, 255, 9, -1},
        {"/xyz/std/", 1, 18, 0, 0, 1, 0, 12, -1},        {"/xyz/std/", 1, 18, 0, 0, 0, 0, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.source << " " << int(c.minZoom) << "-" << int(c.maxZoom) << " band "
                     << int(c.showMin) << "-" << int(c.showMax) << " view " << c.viewZoom);
        cj_->WebSources().clear();
        CjbkWebSource& s = AddSource(base_ + QLatin1String(c.source), QStringLiteral(".png"));
        s.pair1[0] = c.minZoom, s.pair1[1] = c.maxZoom, s.pair2[0] = c.showMin, s.pair2[1] = c.showMax;
        // An opacity of 0 suppresses the source only while `option` is on. With `option` at 0 the
        // same opacity is ignored and the tiles are fetched.
        s.option = c.alpha, s.opacity = c.alphaLevel;
        TileMemCache::Get().Clear();
        QDir(cache_.path()).removeRecursively();
        ClearRequests();
        WebPaint paint;
        PaintDegrees(paint, 139.5, 35.25, secondsFor(c.viewZoom));
        paint.DrawWmtsLayers();
        if (c.drawn < 0)
            EXPECT_TRUE(Requests().empty());
        else
            EXPECT_EQ(RequestedZooms(), std::set<int>{c.drawn});
    }
}

// An entry with the key @WMTS draws one of the project's own WMTS layers, chosen by its parameter,
// and has no address itself.
TEST_F(TileSourcesTest, WmtsEntriesNameTheProjectsLayersByNumber)
{
    AddWmts(QStringLiteral("first"));
    AddWmts(QStringLiteral("second"));
    AddWmts(QStringLiteral("third"));
    // Numbers count from zero, so "2" is the third layer. "abc" has no digits and falls back to 0,
    // the first layer, while "7" lies past the end and draws nothing. Each layer is drawn at most
    // once in the loop, so the caches need no clearing.
    for (const auto& [text, id] : {std::pair{"2", "third"}, {"abc", "first"}, {"7", ""}}) {
        SCOPED_TRACE(text);
        cj_->WebSources().clear();
        AddSource(QStringLiteral("@WMTS"), QLatin1String(text));
        ClearRequests();
        WebPaint paint;
        PaintDegrees(paint, 139.5, 35.25, 190);
        paint.DrawWmtsLayers();
        std::set<QString> layers;
        for (const QByteArray& r : Requests()) layers.insert(QueryOf(r)[QStringLiteral("LAYER")]);
        EXPECT_EQ(layers, *id ? std::set<QString>{QLatin1String(id)} : std::set<QString>{});
    }
}

// Cache paths are built from the source's address and extension. Entries whose parts would step up
// a folder or carry an unexpected extension must be refused before any request is sent.
TEST_F(TileSourcesTest, ASourceNamedToLeaveTheCacheWritesNothingOutsideIt)
{
    const QString outside = QFileInfo(cache_.path()).dir().absolutePath();
    // Taken before the loop, so files the setup may have left in the cache do not count against
    // the paints.
    const int before = CacheFilesUnder(cache_.path());
    for (const auto& [source, ext] : {std::pair{"/xyz/../", ".png"},
                                      {"/xyz/std/..", ".png"},
                                      {"/xyz/std/", "/../../../x.png"},
                                      {"/xyz/std/", ".sh"}}) {
        SCOPED_TRACE(testing::Message() << source << " " << ext);
        cj_->WebSources().clear();
        AddSource(base_ + QLatin1String(source), QLatin1String(ext));
        ClearRequests();
        WebPaint paint;
        PaintDegrees(paint, 139.5, 35.25, 190);
        paint.DrawWmtsLayers();
        EXPECT_TRUE(Requests().empty());
    }
    // An unchanged total shows that no tile was stored under the cache folder either, not even
    // with an altered name.
    EXPECT_EQ(CacheFilesUnder(cache_.path()), before);
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/x.png")));
}

// The tile-source counterpart of the WMTS palette test, drawn through DrawWmtsLayers. Opaque black
// must survive, so black cannot be used as the see-through colour.
TEST_F(TileSourcesTest, APaletteTileKeepsItsBlackAndShowsThroughItsTransparentEntry)
{
    palette_tile_ = HalfBlackPaletteTile();
    // Checks the test's own input first: bytes 1 to 3 of a PNG spell its name, and the tRNS chunk
    // holds the palette's alpha. Without that chunk the tile would be fully opaque and the last
    // check could not hold.
    ASSERT_EQ(palette_tile_.mid(1, 3), QByteArray("PNG"));
    ASSERT_TRUE(palette_tile_.contains("tRNS"));
    palette_ = true;
    AddSource(base_ + QStringLiteral("/xyz/over/"), QStringLiteral(".png"));
    image_.fill(qRgb(0, 200, 0));
    WebPaint paint;
    PaintDegrees(paint, 139.5, 35.25, 190);
    paint.DrawWmtsLayers();
    // In tile (14540, 6475): its west quarter and its east quarter.
    FRect t;
    TileXYToLonLatRect(14540, 6475, 14, &t);
    _FPOINT west, east;
    // The rectangle is in degrees, so the quarter points are taken along the longitude, which is
    // linear across a tile. The middle latitude only has to fall somewhere inside the tile, as its
    // colours do not change from top to bottom.
    paint.MapToDeviceF(_FPOINT(t.x0 + (t.x1 - t.x0) * 0.25, (t.y0 + t.y1) / 2), west);
    paint.MapToDeviceF(_FPOINT(t.x0 + (t.x1 - t.x0) * 0.75, (t.y0 + t.y1) / 2), east);
    EXPECT_EQ(image_.pixel(int(west.x), int(west.y)), qRgb(0, 0, 0));
    EXPECT_EQ(image_.pixel(int(east.x), int(east.y)), qRgb(0, 200, 0));
}

}  // namespace
