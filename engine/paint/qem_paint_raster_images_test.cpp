// The raster image painters: pixel-block pieces against ImageMagick's
// point resize, background and layer images placed where GDAL puts the
// GeoTIFF's corners, the town-map request against a loopback server, and
// the grid cell labels with their density rule.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <cmath>
#include <random>
#include <utility>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_services.h"
#include "engine/paint/dib_crop_enlarge.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/web_map_request.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wide_image.h"
#include "engine/web/qem_wimage.h"
#include "engine/web/web_services.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/core/testing/judges.h"

using namespace paint_testing;
using namespace http_testing;

namespace {

// A packed DIB of w x h pixels (rows bottom-up) from a pixel function of
// (column, row from the top).
template <class Fn>
ZuDibPtr MakeDib(int w, int h, int bits, int colours, Fn pixel)
{
    ZuDibPtr dib = ZuDib::Alloc(w, h, bits, colours);
    uint8_t* rows = ZuDib::Bits(dib.get());
    const int stride = ZuDib::RowBytes(dib.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = pixel(x, y);
            uint8_t* p = rows + (h - 1 - y) * stride;
            if (bits == 24) {
                p[3 * x] = uint8_t(v), p[3 * x + 1] = uint8_t(v >> 8), p[3 * x + 2] = uint8_t(v >> 16);
            } else if (bits == 8) {
                p[x] = uint8_t(v);
            } else if (bits == 4) {
                p[x / 2] |= uint8_t((x & 1) ? v : v << 4);
            } else if (bits == 1) {
                if (v) p[x / 8] |= uint8_t(0x80 >> (x & 7));
            }
        }
    return dib;
}

bool WriteBmp(const QString& path, const BITMAPINFOHEADER* dib)
{
    const int64_t total = ZuDib::TotalBytes(dib);
    QByteArray file(14, '\0');
    file[0] = 'B', file[1] = 'M';
    const uint32_t size = uint32_t(14 + total), offset = uint32_t(14 + 40 + 4 * dib->biClrUsed);
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.append(reinterpret_cast<const char*>(dib), qsizetype(total));
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// The pixels of a binary PPM, top row first, as 0xRRGGBB.
std::vector<uint32_t> ReadPpm(const QString& path, int& w, int& h)
{
    QFile f(path);
    std::vector<uint32_t> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray all = f.readAll();
    QList<QByteArray> head;
    qsizetype at = 0;
    while (head.size() < 4 && at < all.size()) {
        while (at < all.size() && std::isspace(uchar(all[at]))) ++at;
        const qsizetype start = at;
        while (at < all.size() && !std::isspace(uchar(all[at]))) ++at;
        head << all.mid(start, at - start);
    }
    ++at;
    if (head.size() < 4 || head[0] != "P6") return out;
    w = head[1].toInt(), h = head[2].toInt();
    for (qsizetype i = 0; i < qsizetype(w) * h && at + 2 < all.size() + 1; ++i, at += 3)
        out.push_back(uint32_t(uchar(all[at])) << 16 | uint32_t(uchar(all[at + 1])) << 8 |
                      uchar(all[at + 2]));
    return out;
}

// The piece's pixel (column, row from the top) as 0xRRGGBB.
uint32_t PieceRgb(const BITMAPINFOHEADER* dib, int x, int y)
{
    const uint8_t* row = ZuDib::Bits(dib) + (dib->biHeight - 1 - y) * ZuDib::RowBytes(dib);
    if (dib->biBitCount == 24)
        return uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    const RGBQUAD& c = ZuDib::Colors(dib)[row[x]];
    return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
}

uint8_t StoredByte(const BITMAPINFOHEADER* dib, int storedRow, int byte)
{
    return ZuDib::Bits(dib)[storedRow * ZuDib::RowBytes(dib) + byte];
}

}  // namespace

TEST(DibCropEnlargeTest, WholeImagesMatchPointResize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(7);
    for (int bits : {24, 8}) {
        // No white pixel, so the edge extension leaves the blocks as they are.
        ZuDibPtr dib = MakeDib(7, 5, bits, bits == 8 ? 256 : 0,
                               [&](int, int) { return bits == 8 ? random() % 200 : random() % 0xF0F0F0; });
        if (bits == 8)
            for (int i = 0; i < 256; ++i)
                ZuDib::Colors(dib.get())[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        const QString in = dir.filePath(QStringLiteral("in%1.bmp").arg(bits));
        const QString out = dir.filePath(QStringLiteral("out%1.ppm").arg(bits));
        ASSERT_TRUE(WriteBmp(in, dib.get()));
        int exit = -1;
        QemTesting::RunTool(QStringLiteral("convert"),
                            {in, QStringLiteral("-filter"), QStringLiteral("point"),
                             QStringLiteral("-resize"), QStringLiteral("300%"), out},
                            &exit);
        ASSERT_EQ(exit, 0) << "convert";
        int w = 0, h = 0;
        const std::vector<uint32_t> expected = ReadPpm(out, w, h);
        ASSERT_EQ(w, 21);
        ASSERT_EQ(h, 15);
        ZuDibPtr piece = DibCropEnlarge(0, 0, 7, 5, 3, dib.get());
        ASSERT_TRUE(piece);
        ASSERT_EQ(piece->biWidth, 21);
        ASSERT_EQ(piece->biHeight, 15);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += PieceRgb(piece.get(), x, y) != expected[size_t(y * w + x)];
        EXPECT_EQ(wrong, 0) << bits << " bits";
    }
}

TEST(DibCropEnlargeTest, OutsidePixelsPalettesAndLimits)
{
    // 8 bits, window starting one pixel left of the image: the leading
    // columns stay 255 and the first real pixel spreads one column left.
    ZuDibPtr grey = MakeDib(4, 2, 8, 256, [](int x, int) { return uint32_t(10 + x); });
    ZuDibPtr piece = DibCropEnlarge(-1, 0, 3, 2, 2, grey.get());
    ASSERT_TRUE(piece);
    const uint8_t row0[6] = {255, 10, 10, 10, 11, 11};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(StoredByte(piece.get(), 0, j), row0[j]) << j;

    // 1 bit: the outside index is the lighter entry of a two-entry palette.
    for (int whiteFirst : {1, 0}) {
        ZuDibPtr mono = MakeDib(2, 1, 1, 2, [](int, int) { return 1u; });
        RGBQUAD* c = ZuDib::Colors(mono.get());
        c[0] = whiteFirst ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
        c[1] = whiteFirst ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{255, 255, 255, 0};
        ZuDibPtr p = DibCropEnlarge(-1, 0, 2, 1, 2, mono.get());
        ASSERT_TRUE(p);
        // Columns 0-1 outside, 2-3 from source column 0 (index 1).
        EXPECT_EQ(StoredByte(p.get(), 0, 0), whiteFirst ? 0x30 : 0xF0);
    }

    // 4 bits: outside is 15; an odd width leaves the last low nibble 0.
    ZuDibPtr nib = MakeDib(3, 1, 4, 16, [](int x, int) { return uint32_t(3 + x); });
    ZuDibPtr p4 = DibCropEnlarge(-1, 0, 3, 1, 1, nib.get());
    ASSERT_TRUE(p4);
    EXPECT_EQ(StoredByte(p4.get(), 0, 0), 0xF3);
    EXPECT_EQ(StoredByte(p4.get(), 0, 1), 0x40);

    // A palette DIB whose header says 0 colours has 2^bits entries: the
    // rows are found behind all of them, and the piece names them.
    ZuDibPtr full = MakeDib(3, 2, 8, 256, [](int x, int y) { return uint32_t(x + 3 * y + 1); });
    full->biClrUsed = 0;
    ZuDibPtr p0 = DibCropEnlarge(0, 0, 3, 2, 1, full.get());
    ASSERT_TRUE(p0);
    EXPECT_EQ(p0->biClrUsed, 256u);
    EXPECT_EQ(StoredByte(p0.get(), 1, 0), 1);  // the top row, stored last
    EXPECT_EQ(StoredByte(p0.get(), 0, 2), 6);

    // A white 24-bit row stays as it is; factor 1 is a plain crop.
    ZuDibPtr white = MakeDib(3, 1, 24, 0, [](int, int) { return 0xFFFFFFu; });
    ZuDibPtr pw = DibCropEnlarge(0, 0, 3, 1, 1, white.get());
    ASSERT_TRUE(pw);
    for (int j = 0; j < 9; ++j) EXPECT_EQ(StoredByte(pw.get(), 0, j), 255);

    // Refusals: top-down rows, an empty or outside window, the size limit.
    ZuDibPtr down = MakeDib(2, 2, 24, 0, [](int, int) { return 0u; });
    down->biHeight = -2;
    EXPECT_FALSE(DibCropEnlarge(0, 0, 2, 2, 2, down.get()));
    EXPECT_FALSE(DibCropEnlarge(0, 0, 2, 2, 2, nullptr));
    EXPECT_FALSE(DibCropEnlarge(0, 0, 0, 2, 2, grey.get()));
    EXPECT_FALSE(DibCropEnlarge(4, 0, 2, 2, 2, grey.get()));
    EXPECT_FALSE(DibCropEnlarge(0, 0, 4, 2, 20000, grey.get()));  // 80000 x 40000 bytes
    EXPECT_TRUE(DibCropEnlarge(0, 0, 4, 2, 256, grey.get()));
    // Rows it cannot address as stored (compressed or bit-field rows, more
    // planes, a depth no DIB has) are refused, never read as plain rows.
    for (const auto& [field, value] : {std::pair{&BITMAPINFOHEADER::biCompression, BI_RLE8},
                                       std::pair{&BITMAPINFOHEADER::biCompression, BI_BITFIELDS}}) {
        ZuDibPtr odd = MakeDib(4, 2, 8, 256, [](int, int) { return 1u; });
        odd.get()->*field = value;
        EXPECT_FALSE(DibCropEnlarge(0, 0, 2, 2, 2, odd.get())) << value;
    }
    ZuDibPtr planes = MakeDib(4, 2, 24, 0, [](int, int) { return 1u; });
    planes->biPlanes = 256;
    EXPECT_FALSE(DibCropEnlarge(0, 0, 2, 2, 2, planes.get()));
    ZuDibPtr depth = MakeDib(4, 2, 8, 256, [](int, int) { return 1u; });
    depth->biBitCount = 2;
    EXPECT_FALSE(DibCropEnlarge(0, 0, 2, 2, 2, depth.get()));
}

// The window in whole pixels, from any window a view gives: far out over
// a small image, beyond it, or not a number.
TEST(DibCropEnlargeTest, WholePixelWindowsOfAnyView)
{
    struct Case {
        FRect window;
        int w, h;
        int left, top, right, bottom;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {FRect(0.5, 0.5, 2.5, 1.5), 4, 3, 0, 0, 3, 2},
        {FRect(-1e12, -1e12, 1e12, 1e12), 4, 3, 0, 0, 3, 2},
        {FRect(1e12, 1e12, 2e12, 2e12), 4, 3, 4, 3, 3, 2},  // right of and below it: empty
        {FRect(nan, nan, nan, nan), 4, 3, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        const PixelWindow p = WholePixelWindow(c.window, c.w, c.h);
        EXPECT_EQ(p.left, c.left) << c.window.x0;
        EXPECT_EQ(p.top, c.top) << c.window.y0;
        EXPECT_EQ(p.right, c.right) << c.window.x1;
        EXPECT_EQ(p.bottom, c.bottom) << c.window.y1;
    }
}

TEST(WebMapRequestTest, SizesAndEncodedValues)
{
    int w = 0, h = 0;
    FitWebMapSize(1600, 900, 1024, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
    FitWebMapSize(800, 600, 1024, w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    WebMapRequest r;
    r.key1 = QStringLiteral("a&X=1");
    r.key2 = QStringLiteral("鍵 2");
    r.x = 139.5 * 3600, r.y = 35.25 * 3600, r.width = 800, r.height = 600, r.groundWidth = 1234.4;
    r.jgd = 1, r.cmp = QStringLiteral("1");
    EXPECT_EQ(
        WebMapRequestPath(r),
        QStringLiteral("/MK1=a%26X%3D1&K2=%E9%8D%B5%202&D=PC&X=502200.00000000&Y=126900.00000000&W=800&H=600"
                       "&SCL=1234&CS=1&ROT=0.000&CMP=1"));
}

namespace {

// The shell's layer image, made here over the raster image class.
class TestLayerImage : public QemLayerImage {
public:
    static std::unique_ptr<QemLayerImage> Make() { return std::make_unique<TestLayerImage>(); }
    QemBase* GetImageBase() override { return &image_; }
    bool HasDib() const override { return image_.GetDib() != nullptr; }
    int LoadImage(const QString& path, int* code, ZuProgress* progress) override
    {
        return image_.Load(path, code, progress);
    }
    int SaveImage(const QString&, int*, ZuProgress*) override { return 0; }
    void SetFrameRecord(const CoordInfoRecord& record) override { image_.SetRecord(record); }

private:
    QemImage image_;
};

class RasterPaint : public QemPaint {
public:
    using QemPaint::DrawCellGrid;
    using QemPaint::DrawImageLayer;
    using QemPaint::DrawWaiImages;
    using QemPaint::settings_;
};

class RasterPaintTest : public PaintTest {
protected:
    explicit RasterPaintTest(int width = 240, int height = 180) : PaintTest(width, height) {}
    static void SetUpTestSuite()
    {
        InstallEngineRasterServices();
        InstallEngineWebServices();
        QemLayerServices services = GetLayerServices();
        services.imageMaker = &TestLayerImage::Make;
        InstallEngineLayerServices(services);
    }
    void SetUp() override
    {
        PaintTest::SetUp();
        ASSERT_TRUE(tmp_.isValid());
    }
    // A degree layer made current and the view centred on (lon, lat),
    // widthMetres across.
    QemLayer* DegreeLayer(double lon, double lat, double widthMetres)
    {
        QemLayer* layer = AddCurrentLayer(QStringLiteral("chart"));
        layer->SetCoordType(2);
        layer->SetJgd(1);
        layer->SetRotRect(ZuRotRect{lon, lat, 1, 1, 0});
        view_.Set(lon, lat, widthMetres, widthMetres * height_ / width_);
        return layer;
    }
    void Bind(QemPaint& paint)
    {
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view_, &device, &device, 0, 96, 25000);
        paint.SetupCurLayerTransform();
    }
    // A 40 x 30 GeoTIFF of one colour (a red body, a blue top row) over the
    // given corners, made by gdal_translate.
    QString MakeGeoTiff(double west, double north, double east, double south)
    {
        ZuDibPtr dib = MakeDib(40, 30, 24, 0, [](int, int y) { return y == 0 ? 0xFF0000u : 0x0000FFu; });
        const QString bmp = tmp_.filePath(QStringLiteral("in.bmp")),
                      tif = tmp_.filePath(QStringLiteral("g.tif"));
        EXPECT_TRUE(WriteBmp(bmp, dib.get()));
        EXPECT_TRUE(QemTesting::MakeDegreeGeoTiff(bmp, tif, west, north, east, south)) << "gdal_translate";
        return tif;
    }
    // gdaltransform of pixel corners of the file into its coordinates.
    std::vector<_FPOINT> GdalCorners(const QString& tif)
    {
        QProcess p;
        KivTesting::StartJudge(p, QStringLiteral("gdaltransform"), {tif});
        p.waitForStarted();
        p.write("0 0\n40 30\n");
        p.closeWriteChannel();
        p.waitForFinished(30000);
        std::vector<_FPOINT> out;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 2) out.emplace_back(f[0].toDouble(), f[1].toDouble());
        }
        return out;
    }
    // The box of the image's pixels (red or blue) on the picture.
    QRect ImageBox() const
    {
        QRect box;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x) {
                const QRgb c = image_.pixel(x, y);
                if ((qRed(c) > 200 && qGreen(c) < 60) || (qBlue(c) > 200 && qGreen(c) < 60))
                    box = box.united(QRect(x, y, 1, 1));
            }
        return box;
    }
    void ExpectBoxAt(const QemPaint& paint, const std::vector<_FPOINT>& corners)
    {
        ASSERT_EQ(corners.size(), 2u);
        _FPOINT tl, br;
        ASSERT_TRUE(paint.MapToDeviceF(corners[0], tl));
        ASSERT_TRUE(paint.MapToDeviceF(corners[1], br));
        const QRect box = ImageBox();
        ASSERT_FALSE(box.isEmpty()) << "nothing drawn";
        EXPECT_NEAR(box.left(), tl.x, 1.0);
        EXPECT_NEAR(box.top(), tl.y, 1.0);
        EXPECT_NEAR(box.right() + 1, br.x, 1.0);
        EXPECT_NEAR(box.bottom() + 1, br.y, 1.0);
        // The blue row is the image's top.
        EXPECT_EQ(qBlue(image_.pixel(box.center().x(), box.top())), 0);
        EXPECT_GT(qBlue(image_.pixel(box.center().x(), box.bottom())), 200);
    }

    ZuRotRect view_;
    QTemporaryDir tmp_;
};

}  // namespace

TEST_F(RasterPaintTest, BackgroundImageCornersAreGdals)
{
    DegreeLayer(139.70, 35.30, 30000);
    const QString tif = MakeGeoTiff(139.62, 35.36, 139.76, 35.25);
    QemImage probe;
    ASSERT_TRUE(probe.Load(tif, nullptr, nullptr));
    CoordInfoRecord frame;
    probe.GetRecord(frame);
    auto* wai = dynamic_cast<QemWai*>(project_.GetWai());
    ASSERT_NE(wai, nullptr);
    ASSERT_GT(wai->GetLayer(0)->AddImage(tif, frame, *probe.GetDib(), 0), 0);

    RasterPaint paint;
    Bind(paint);
    EXPECT_EQ(paint.DrawWaiImages(0), 0);
    ExpectBoxAt(paint, GdalCorners(tif));

    // A top layer waits for pass 22.
    image_.fill(Qt::white);
    wai->GetLayer(0)->TopLevel = 1;
    paint.DrawWaiImages(0);
    EXPECT_TRUE(ImageBox().isEmpty());
    paint.DrawWaiImages(1);
    EXPECT_FALSE(ImageBox().isEmpty());
}

TEST_F(RasterPaintTest, LayerImageCornersAndLevels)
{
    const QString tif = MakeGeoTiff(139.64, 35.34, 139.74, 35.27);
    QemLayer* layer = DegreeLayer(139.70, 35.30, 20000);
    QemImage probe;
    ASSERT_TRUE(probe.Load(tif, nullptr, nullptr));
    CoordInfoRecord frame;
    probe.GetRecord(frame);
    layer->SetRecord(frame);
    LayerBkImage& settings = layer->GetLayerImage();
    settings.ImagePath = tif;
    settings.Disp = 1;
    settings.Level = 1;
    const uint8_t group[3] = {0, 1, 0};

    RasterPaint paint;
    Bind(paint);
    paint.DrawImageLayer(group, 0, 511);
    EXPECT_TRUE(ImageBox().isEmpty()) << "a level-1 image is not drawn in pass 511";
    paint.DrawImageLayer(group, 0, 512);
    ExpectBoxAt(paint, GdalCorners(tif));

    // Only one access key: still the layer's own image.
    image_.fill(Qt::white);
    layer->SetKeyPair(QStringLiteral("@MappleK1"), QStringLiteral("k"));
    paint.DrawImageLayer(group, 0, 512);
    EXPECT_FALSE(ImageBox().isEmpty());
}

TEST_F(RasterPaintTest, TownMapImageRequestAndFailures)
{
    QemLayer* layer = DegreeLayer(139.5, 35.25, 20000);
    layer->GetLayerImage().Disp = 1;
    layer->SetKeyPair(QStringLiteral("@MappleK1"), QStringLiteral("key one"));
    layer->SetKeyPair(QStringLiteral("@MappleK2"), QStringLiteral("k2"));
    layer->SetKeyPair(QStringLiteral("@MappleCMP"), QStringLiteral("1"));
    QImage green(240, 180, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    std::mutex m;
    QByteArray asked;
    int status = 200;
    bool stall = false;
    LoopbackHttpServer server([&](const QByteArray& request) -> HttpReply {
        std::lock_guard<std::mutex> lock(m);
        asked = request.left(request.indexOf("\r\n"));
        if (stall) {
            HttpReply r(QByteArray("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n"));
            r.stallMs = 60000;
            return r;
        }
        return HttpResponse(status, status == 200 ? png : QByteArray("<html>no</html>"));
    });
    // A loaded test machine may take more than the view's second.
    QemPaint::SetViewNetworkWaitMs(60000);
    ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("MappleImageUrl"),
                           QStringLiteral("http://127.0.0.1:%1/map/").arg(server.port()));
    const uint8_t group[3] = {0, 1, 0};
    RasterPaint paint;
    Bind(paint);
    paint.DrawImageLayer(group, 0, 511);
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(
            asked.startsWith("GET /map/MK1=key%20one&K2=k2&D=PC&X=502200.00000000&Y=126900.00000000"
                             "&W=240&H=180&SCL="))
            << asked.constData();
        EXPECT_TRUE(asked.endsWith("&CS=1&ROT=0.000&CMP=1 HTTP/1.1")) << asked.constData();
    }
    EXPECT_EQ(image_.pixel(120, 90), qRgb(0, 200, 0));
    EXPECT_EQ(image_.pixel(2, 2), qRgb(0, 200, 0));

    // A refusal draws nothing.
    image_.fill(Qt::white);
    status = 404;
    paint.DrawImageLayer(group, 0, 511);
    EXPECT_EQ(image_.pixel(120, 90), qRgb(255, 255, 255));

    // A server that never answers holds the view's paint its second at most
    // (the image is drawn by a later paint, when it comes).
    QemPaint::SetViewNetworkWaitMs(0);
    stall = true;
    {
        RasterPaint stalled;
        Bind(stalled);
        stalled.DrawImageLayer(group, 0, 511);
        EXPECT_EQ(stalled.NetworkWaitLeft(), 0);
    }
    EXPECT_EQ(image_.pixel(120, 90), qRgb(255, 255, 255));
}

TEST_F(RasterPaintTest, CellLabelsFollowTheDensityRule)
{
    // 4 x 4 cells over 200 x 160 map units; the view shows them all.
    QemLayer* layer = AddCurrentLayer(QStringLiteral("cells"));
    layer->SetRotRect(ZuRotRect{0, 0, 200, 160, 0});
    layer->SetGrid(4, 4);
    for (int c = 0; c < 4; ++c) {
        LayerCell cell{c, c};
        ASSERT_GT(layer->AddCell(&cell), 0);
    }
    LayerDisp* disp = layer->GetLayerDisp(5, 0);
    ASSERT_NE(disp, nullptr);
    disp->LDAttrib[7] = 1;  // the column and row
    disp->LDShape[0] = 1;   // a dot
    disp->FontColor = 0;
    disp->Font.lfHeight = -12;
    const uint8_t group[3] = {1, 0, 0};
    RasterPaint paint;
    BindCentred(paint);
    paint.DrawCellGrid(group, 0, 523);
    auto inkNear = [&](double x, double y) {
        int ink = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -12; dx <= 12; ++dx)
                ink += image_.valid(int(x) + dx, int(y) + dy) &&
                       qGray(image_.pixel(int(x) + dx, int(y) + dy)) < 160;
        return ink;
    };
    // Cell (1, 1) has its centre at map (-25, -20): device (95, 110).
    EXPECT_GT(inkNear(95, 110), 5);
    EXPECT_EQ(inkNear(145, 110), 0) << "cell (2, 1) does not exist";

    // 40 columns across 1400 pixels are the most that may be labelled.
    image_.fill(Qt::white);
    layer->SetGrid(240 / 35 + 1, 4);
    paint.DrawCellGrid(group, 0, 523);
    EXPECT_EQ(inkNear(95, 110), 0) << "too dense";
}

namespace {

// A wide-area image of 1000 x 800 pixels: regions come back one colour at
// the reduction asked for, and what was asked is noted.
struct FakeWide : QemWideImage {
    static inline std::vector<RECT> reads, prefetches;
    static inline std::vector<double> reductions;
    static std::unique_ptr<QemWideImage> Make() { return std::make_unique<FakeWide>(); }
    int Open(const QString& path) override { return path.endsWith(QLatin1String(".wnai")) ? 1 : 0; }
    QString GetPathName() const override { return {}; }
    void SetProject(QemBase*) override {}
    void SetMemoryBudget(uint64_t) override {}
    const BITMAPINFOHEADER* ReadRegion(RECT& rect, double reduction, int, COLORREF) override
    {
        reads.push_back(rect);
        reductions.push_back(reduction);
        const int w = std::max(1, int((rect.right - rect.left) / reduction));
        const int h = std::max(1, int((rect.bottom - rect.top) / reduction));
        dib_ = MakeDib(w, h, 24, 0, [](int, int) { return 0x00A000u; });
        return dib_.get();
    }
    void Prefetch(RECT& rect, double reduction) override
    {
        prefetches.push_back(rect);
        reductions.push_back(reduction);
    }
    ZuDibPtr dib_;
};

}  // namespace

TEST_F(RasterPaintTest, WideImagesAreReadInPiecesAndPrefetched)
{
    const QemWideImageMaker installed = GetWideImageMaker();
    SetWideImageMaker(&FakeWide::Make);
    FakeWide::reads.clear(), FakeWide::prefetches.clear(), FakeWide::reductions.clear();
    DegreeLayer(139.70, 35.30, 30000);
    CoordInfo frame;
    frame.SetCoordType(2);
    frame.SetJgd(1);
    frame.SetRotRect(ZuRotRect{139.70, 35.30, 0.2, 0.16, 0});
    CoordInfoRecord record;
    frame.GetRecord(record);
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = 1000, header.biHeight = 800, header.biPlanes = 1,
    header.biBitCount = 24;
    auto* wai = dynamic_cast<QemWai*>(project_.GetWai());
    ASSERT_NE(wai, nullptr);
    ASSERT_GT(wai->GetLayer(0)->AddImage(tmp_.filePath(QStringLiteral("big.wnai")), record, header, 0), 0);

    RasterPaint paint;
    Bind(paint);
    paint.PrefetchVisibleImages();
    ASSERT_EQ(FakeWide::prefetches.size(), 1u);
    EXPECT_GT(FakeWide::reductions[0], 2.0) << "a reduced view prefetches a coarser level";
    EXPECT_TRUE(FakeWide::reads.empty()) << "the prefetch draws nothing";

    // Drawn: one piece at the view's reduction, in green where the frame is.
    FakeWide::reductions.clear();
    EXPECT_EQ(paint.DrawWaiImages(0), 0);
    ASSERT_FALSE(FakeWide::reads.empty());
    EXPECT_DOUBLE_EQ(FakeWide::reductions[0], FakeWide::reductions.back());
    _FPOINT centre;
    ASSERT_TRUE(paint.MapToDeviceF(_FPOINT(139.70, 35.30), centre));
    EXPECT_EQ(image_.pixel(int(centre.x), int(centre.y)), qRgb(0, 0xA0, 0));

    SetWideImageMaker(installed);
}

TEST_F(RasterPaintTest, AWideAreaImageFileIsPaintedFromItsTiles)
{
    // The tiled image reader's own fixture: 100 x 70 true-colour pixels
    // over 139.0-139.5 E, 35.0-35.5 N, pixel (x, y) of its first tile
    // (2x, 3y, 128).
    const QString path = QStringLiteral(KIV_TESTDATA "/../../web/testdata/rgb_zlib.wnai");
    QemWImage probe;
    ASSERT_EQ(probe.Open(path), 1);
    CoordInfoRecord record;
    probe.GetRecord(record);
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = probe.GetWidth(), header.biHeight = probe.GetHeight();
    header.biPlanes = 1, header.biBitCount = 24;
    const _FPOINT pixel(139.0 + 10.5 / 100 * 0.5, 35.5 - 10.5 / 70 * 0.5);
    DegreeLayer(pixel.x, pixel.y, 20000);
    auto* wai = dynamic_cast<QemWai*>(project_.GetWai());
    ASSERT_NE(wai, nullptr);
    ASSERT_GT(wai->GetLayer(0)->AddImage(path, record, header, 0), 0);

    RasterPaint paint;
    Bind(paint);
    paint.PrefetchVisibleImages();
    EXPECT_EQ(paint.DrawWaiImages(0), 0);
    _FPOINT at;
    ASSERT_TRUE(paint.MapToDeviceF(pixel, at));
    const QRgb c = image_.pixel(int(at.x), int(at.y));
    EXPECT_NEAR(qRed(c), 20, 3);
    EXPECT_NEAR(qGreen(c), 30, 3);
    EXPECT_NEAR(qBlue(c), 128, 3);
}

namespace {

// A wide-area image of 2000 x 1600 pixels in four quadrant colours, read
// at whatever reduction is asked.
struct QuadrantWide : QemWideImage {
    static constexpr int kW = 2000, kH = 1600;
    static inline int reads = 0;
    static std::unique_ptr<QemWideImage> Make() { return std::make_unique<QuadrantWide>(); }
    int Open(const QString& path) override { return path.endsWith(QLatin1String(".wnai")) ? 1 : 0; }
    QString GetPathName() const override { return {}; }
    void SetProject(QemBase*) override {}
    void SetMemoryBudget(uint64_t) override {}
    const BITMAPINFOHEADER* ReadRegion(RECT& rect, double reduction, int, COLORREF) override
    {
        ++reads;
        const int w = std::max(1, int((rect.right - rect.left) / reduction));
        const int h = std::max(1, int((rect.bottom - rect.top) / reduction));
        const RECT r = rect;
        dib_ = MakeDib(w, h, 24, 0, [&](int x, int y) {
            const bool east = r.left + (x + 0.5) * (r.right - r.left) / w >= kW / 2;
            const bool south = r.top + (y + 0.5) * (r.bottom - r.top) / h >= kH / 2;
            return east ? (south ? 0x0000FFu : 0xFF0000u) : (south ? 0xFFFF00u : 0x00C000u);
        });
        return dib_.get();
    }
    ZuDibPtr dib_;
};

class LargeRasterPaintTest : public RasterPaintTest {
protected:
    LargeRasterPaintTest() : RasterPaintTest(1100, 700) {}
};

}  // namespace

// A turned image read in several pieces (a small memory budget) lies
// where the same image read whole lies.
TEST_F(LargeRasterPaintTest, ATurnedImageReadInPiecesHoldsTogether)
{
    const QemWideImageMaker installed = GetWideImageMaker();
    SetWideImageMaker(&QuadrantWide::Make);
    DegreeLayer(139.70, 35.30, 25000);
    CoordInfo frame;
    frame.SetCoordType(2);
    frame.SetJgd(1);
    frame.SetRotRect(ZuRotRect{139.70, 35.30, 0.25, 0.2, 0.5});
    CoordInfoRecord record;
    frame.GetRecord(record);
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = QuadrantWide::kW, header.biHeight = QuadrantWide::kH;
    header.biPlanes = 1, header.biBitCount = 24;
    auto* wai = dynamic_cast<QemWai*>(project_.GetWai());
    ASSERT_NE(wai, nullptr);
    ASSERT_GT(wai->GetLayer(0)->AddImage(tmp_.filePath(QStringLiteral("turned.wnai")), record, header, 0), 0);

    auto paintWith = [&](int budgetMiB) {
        dc_.reset();
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_);
        QuadrantWide::reads = 0;
        {
            RasterPaint paint;
            paint.settings_.MaxImageSize = budgetMiB;
            Bind(paint);
            EXPECT_EQ(paint.DrawWaiImages(0), 0);
        }
        dc_.reset();
        return image_.copy();
    };
    const QImage whole = paintWith(1024);
    EXPECT_EQ(QuadrantWide::reads, 1);
    const QImage pieces = paintWith(4);  // 1100 x 700 x 8 bytes: four pieces
    EXPECT_EQ(QuadrantWide::reads, 4);
    int coloured = 0, differ = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            coloured += whole.pixel(x, y) != qRgb(255, 255, 255);
            differ += whole.pixel(x, y) != pieces.pixel(x, y);
        }
    EXPECT_GT(coloured, 100000);
    // Seams may differ by a pixel.
    EXPECT_LT(differ, coloured / 50);
    SetWideImageMaker(installed);
}
