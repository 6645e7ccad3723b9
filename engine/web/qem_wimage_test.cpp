#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "engine/base/net_connect_params.h"
#include "engine/base/testing/net_piece_server.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wimage.h"
#include "engine/web/testing/wai_fixture.h"
#include "util/core/zu_file.h"
#include "util/gfx/zu_dib.h"

using namespace waitest;

namespace {

// The pixels the fixture script gives each level (make_wnai_fixtures.py).
struct Rgb {
    int r, g, b;
};
Rgb RgbPixel(int level, int x, int y)
{
    return {std::min(255, 2 * x + 20 * level), std::min(255, 3 * y), 128 + 30 * level};
}
int Index8(int level, int x, int y) { return (x / 5 + y / 7 + level) % 16; }
int Ramp4(int, int x, int y) { return (x + 2 * y) % 16; }
int Mono(int, int x, int y) { return ((x / 3) + (y / 2)) % 3 == 0 ? 1 : 0; }

// Pixel (x, y) of a packed DIB, y from the top: an index, or 0xRRGGBB.
int PixelAt(const BITMAPINFOHEADER* dib, int x, int y)
{
    const uint8_t* row = ZuDib::Bits(dib) + int64_t(dib->biHeight - 1 - y) * ZuDib::RowBytes(dib);
    switch (dib->biBitCount) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        case 8:
            return row[x];
        default:
            return row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
    }
}

QByteArray Bytes(const char* name) { return ReadFixture(name); }

class WImageTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes, const char* name = "t.wnai")
    {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    static void Put32(QByteArray& b, int at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(WImageTest, OpensTheHeaderTitleAndFrame)
{
    QemWImage image;
    EXPECT_FALSE(image.IsOpen());
    RECT r{0, 0, 9, 9};
    EXPECT_EQ(image.GetDib(r, 1.0, 0, 0), nullptr);
    EXPECT_EQ(image.Open(QString()), 0);
    EXPECT_EQ(image.Open(dir_.filePath(QStringLiteral("missing.wnai"))), 0);
    ASSERT_EQ(image.Open(Data("rgb_zlib.wnai")), 1);
    EXPECT_TRUE(image.IsOpen());
    EXPECT_TRUE(image.HasTileFile());
    EXPECT_EQ(image.GetWidth(), 100);
    EXPECT_EQ(image.GetHeight(), 70);
    EXPECT_EQ(image.GetBitCount(), 24);
    EXPECT_EQ(image.GetColorsUsed(), 0);
    EXPECT_EQ(image.GetLevelCount(), 3);
    EXPECT_EQ(image.GetImageFlag(), 1);
    EXPECT_EQ(image.GetCmyk(), 1);
    EXPECT_EQ(image.GetTitle(), QStringLiteral("港の図"));
    EXPECT_EQ(image.GetPathName(), Data("rgb_zlib.wnai"));
    CoordInfoRecord frame;
    image.GetRecord(frame);
    EXPECT_EQ(frame.Type, 2);
    EXPECT_EQ(frame.JGD, 1);
    EXPECT_DOUBLE_EQ(frame.DegQP[0].x, 139.0);
    EXPECT_DOUBLE_EQ(frame.DegQP[2].y, 35.5);
    CoordInfo info;
    info.SetRecord(frame);
    ZuRotRect box;
    ASSERT_TRUE(info.GetRotRect(box));
    EXPECT_NEAR(box.cx, 139.25, 1e-9);
    EXPECT_NEAR(box.width, 0.5, 1e-9);
    // Closing the file keeps the image open with what it has cached.
    EXPECT_EQ(image.CloseTileFile(), 1);
    EXPECT_TRUE(image.IsOpen());
    EXPECT_FALSE(image.HasTileFile());
}

// Every level of every fixture against the script's pixels: zlib, stored,
// JPEG both ways up, PNG (8-bit and 4-bit ramp), Group 4 with padded rows.
TEST_F(WImageTest, EveryCodecGivesTheProducersPixels)
{
    struct Case {
        const char* file;
        int level;
        int bits;
        std::function<int(int, int)> expected;  // -1: the tile reads as filled
        int tolerance;                          // per channel (JPEG)
    };
    auto rgb = [](int level) {
        return [level](int x, int y) {
            const Rgb p = RgbPixel(level, x, y);
            return p.r << 16 | p.g << 8 | p.b;
        };
    };
    // rgb_zlib's level-0 tiles 6 (empty), 7 (longer than a raw tile), 8 (no
    // zlib stream), 9 (one byte too many), 10 (one byte short) read white;
    // tile 5 is stored raw.
    auto zlib0 = [rgb](int x, int y) {
        const int tile = (y / 32) * 4 + x / 32;
        return tile >= 6 && tile <= 10 ? -1 : rgb(0)(x, y);
    };
    auto jpeg7 = [rgb](int x, int y) { return (y / 32) * 4 + x / 32 == 3 ? -1 : rgb(0)(x, y); };
    auto png0 = [](int x, int y) { return (y / 32) * 3 + x / 32 == 4 ? -2 : Index8(0, x, y); };
    const Case cases[] = {
        {"rgb_zlib.wnai", 0, 24, zlib0, 0},
        {"rgb_zlib.wnai", 1, 24, rgb(1), 0},
        {"rgb_zlib.wnai", 2, 24, rgb(2), 0},
        {"rgb_jpeg7.wnai", 0, 24, jpeg7, 8},
        {"rgb_jpeg7.wnai", 1, 24, rgb(1), 8},
        {"rgb_jpeg1.wnai", 0, 24, rgb(0), 8},
        {"pal_png.wnai", 0, 8, png0, 0},
        {"pal_png.wnai", 1, 4, [](int x, int y) { return Ramp4(1, x, y); }, 0},
        {"mono_g4.wnai", 0, 1, [](int x, int y) { return Mono(0, x, y); }, 0},
        {"mono_g4.wnai", 1, 4, [](int x, int y) { return Ramp4(1, x, y); }, 0},
    };
    for (const Case& c : cases) {
        QemWImage image;
        ASSERT_EQ(image.Open(Data(c.file)), 1) << c.file;
        RECT rect{0, 0, image.GetWidth() - 1, image.GetHeight() - 1};
        const BITMAPINFOHEADER* dib = image.GetDib(rect, 1.0, QemWImage::kExplicitLevel | c.level, 0xFF);
        ASSERT_NE(dib, nullptr) << c.file << " level " << c.level;
        const int w = (image.GetWidth() - 1) / (1 << c.level) + 1;
        const int h = (image.GetHeight() - 1) / (1 << c.level) + 1;
        EXPECT_EQ(dib->biWidth, w);
        EXPECT_EQ(dib->biHeight, h);
        EXPECT_EQ(dib->biBitCount, c.bits);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int want = c.expected(x, y);
                const int got = PixelAt(dib, x, y);
                bool ok;
                if (want == -1)
                    ok = got == 0xFFFFFF;
                else if (want == -2)
                    ok = got == 3;  // the file's fill byte
                else if (c.bits == 24)
                    ok = std::abs((got >> 16) - (want >> 16)) <= c.tolerance &&
                         std::abs(((got >> 8) & 255) - ((want >> 8) & 255)) <= c.tolerance &&
                         std::abs((got & 255) - (want & 255)) <= c.tolerance;
                else
                    ok = got == want;
                if (!ok && ++wrong < 4)
                    ADD_FAILURE() << c.file << " level " << c.level << " (" << x << "," << y << ") "
                                  << std::hex << got << " != " << want;
            }
        EXPECT_EQ(wrong, 0) << c.file << " level " << c.level;
    }
}

TEST_F(WImageTest, ColourTablesOfPaletteAndRampLevels)
{
    QemWImage image;
    ASSERT_EQ(image.Open(Data("pal_png.wnai")), 1);
    RECT rect{0, 0, 79, 47};
    const BITMAPINFOHEADER* dib = image.GetDib(rect, 1.0, 0, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->biClrUsed, 16u);
    EXPECT_EQ(ZuDib::Colors(dib)[5].rgbRed, 85);
    EXPECT_EQ(ZuDib::Colors(dib)[5].rgbBlue, 85);
    // The 4-bit ramp from red: 16 entries running to white, the last white.
    dib = image.GetDib(rect, 0.5, 0, 0x000000FF);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->biBitCount, 4);
    ASSERT_EQ(dib->biClrUsed, 16u);
    const RGBQUAD* t = ZuDib::Colors(dib);
    EXPECT_EQ(t[0].rgbRed, 255);
    EXPECT_EQ(t[0].rgbGreen, 0);
    EXPECT_EQ(t[0].rgbBlue, 0);
    EXPECT_EQ(t[1].rgbGreen, 17);
    EXPECT_EQ(t[1].rgbBlue, 17);
    EXPECT_EQ(t[14].rgbGreen, 238);
    EXPECT_EQ(t[15].rgbRed, 255);
    EXPECT_EQ(t[15].rgbGreen, 255);
    EXPECT_EQ(t[15].rgbBlue, 255);
}

TEST_F(WImageTest, TheScaleChoosesTheLevel)
{
    QemWImage image;
    ASSERT_EQ(image.Open(Data("levels8.wnai")), 1);
    ASSERT_EQ(image.GetLevelCount(), 8);
    const struct {
        double scale;
        int flags;
        int level;
    } cases[] = {
        {0.6, 0, 0},    {0.5, 0, 1},     {0.2, 0, 2},    {0.001, 0, 7},    {0.1, 0, 3},
        {0.1, 0x20, 2}, {0.01, 0x14, 4}, {5.0, 0x14, 4}, {1e-30, 0x20, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(image.ChooseLevel(c.scale, c.flags), c.level) << c.scale;
    // The DIB of level 2 of an 8-bit image starts at level row y0 >> 2.
    RECT rect{8, 13, 63, 39};
    const BITMAPINFOHEADER* dib = image.GetDib(rect, 0.2, 0, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biBitCount, 8);
    EXPECT_EQ(dib->biClrUsed, 12u);
    EXPECT_EQ(dib->biWidth, (63 >> 2) - (8 >> 2) + 1);
    EXPECT_EQ(dib->biHeight, (39 >> 2) - (13 >> 2) + 1);
    for (int y = 0; y < dib->biHeight; ++y)
        for (int x = 0; x < dib->biWidth; ++x)
            ASSERT_EQ(PixelAt(dib, x, y), Index8(2, x + 2, y + 3)) << x << "," << y;
    // An explicit level beyond the last gives nothing.
    EXPECT_EQ(image.GetDib(rect, 1.0, 0x10 | 9, 0), nullptr);
}

TEST_F(WImageTest, RectanglesAreClippedInPlace)
{
    QemWImage image;
    ASSERT_EQ(image.Open(Data("rgb_zlib.wnai")), 1);
    const struct {
        RECT in;
        bool dib;
        RECT out;
    } cases[] = {
        {{-20, 5, 30, 9}, true, {0, 5, 30, 9}},    {{10, -3, 500, 900}, true, {10, 0, 99, 69}},
        {{10, 5, 10, 9}, false, {10, 5, 10, 9}},   {{100, 5, 120, 9}, false, {100, 5, 120, 9}},
        {{20, 5, 10, 9}, false, {20, 5, 10, 9}},   {{-20, 5, -5, 9}, false, {-20, 5, -5, 9}},
        {{0, 70, 99, 80}, false, {0, 70, 99, 80}}, {{0, 69, 99, 80}, true, {0, 69, 99, 69}},
    };
    for (const auto& c : cases) {
        RECT r = c.in;
        EXPECT_EQ(image.GetDib(r, 1.0, 0, 0) != nullptr, c.dib) << c.in.left << "," << c.in.top;
        if (c.dib) {
            EXPECT_EQ(r.left, c.out.left);
            EXPECT_EQ(r.top, c.out.top);
            EXPECT_EQ(r.right, c.out.right);
            EXPECT_EQ(r.bottom, c.out.bottom);
        }
    }
    // Unclipped: divided toward zero, reaching outside, pre-filled with the
    // brightest colour; the caller owns the DIB.
    QemWImage pal;
    ASSERT_EQ(pal.Open(Data("pal_png.wnai")), 1);
    RECT r{-10, -4, 89, 47};
    BITMAPINFOHEADER* dib = pal.GetDib(r, 1.0, QemWImage::kUnclipped | QemWImage::kCallerOwns, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(r.left, -10);
    EXPECT_EQ(dib->biWidth, 100);
    EXPECT_EQ(dib->biHeight, 52);
    EXPECT_EQ(PixelAt(dib, 0, 0), 15);   // outside: the brightest entry
    EXPECT_EQ(PixelAt(dib, 50, 2), 15);  // above the top edge
    EXPECT_EQ(PixelAt(dib, 10 + 7, 4 + 9), Index8(0, 7, 9));
    std::free(dib);
}

// A budget of ten tiles: the first ten of twelve are kept; the next new
// tile evicts four of the earlier ones (eleven counted against a mark of
// eight); tiles of the running request are never evicted.
TEST_F(WImageTest, TheCacheKeepsItsBudgetInBatches)
{
    QemWImage image;
    ASSERT_EQ(image.Open(Data("cache_8bit.wnai")), 1);
    const uint64_t tile = image.RawTileBytes(0);
    ASSERT_EQ(tile, 16u);
    image.SetCacheLimit(10 * tile);
    RECT a{0, 0, 15, 11};  // tiles 0-3, 8-11, 16-19
    ASSERT_NE(image.GetDib(a, 1.0, 0, 0), nullptr);
    EXPECT_EQ(image.GetCacheBytes(), 10 * tile);
    const int order[] = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image.IsTileCached(order[i], 0), i < 10) << order[i];
    EXPECT_EQ(image.GetTileReads(), 12u);

    RECT one{16, 0, 19, 3};  // tile 4
    ASSERT_NE(image.GetDib(one, 1.0, 0, 0), nullptr);
    EXPECT_EQ(image.GetCacheBytes(), 7 * tile);
    EXPECT_TRUE(image.IsTileCached(4, 0));
    int kept = 0;
    for (int n : order) kept += image.IsTileCached(n, 0);
    EXPECT_EQ(kept, 6);

    // Twelve other tiles push out every earlier one.
    RECT b{16, 0, 31, 11};
    ASSERT_NE(image.GetDib(b, 1.0, 0, 0), nullptr);
    EXPECT_LE(image.GetCacheBytes(), 10 * tile);
    for (int n : order) EXPECT_FALSE(image.IsTileCached(n, 0)) << n;
    const uint64_t hits = image.GetCacheHits();
    EXPECT_EQ(hits, 1u);  // tile 4 again
    ASSERT_NE(image.GetDib(b, 1.0, 0, 0), nullptr);
    EXPECT_GE(image.GetCacheHits(), hits + 8);
}

TEST_F(WImageTest, WithoutBudgetOnlyAPrefetchCaches)
{
    QemWImage image;
    ASSERT_EQ(image.Open(Data("cache_8bit.wnai")), 1);
    image.SetCacheLimit(0);
    RECT all{0, 0, 31, 11};
    ASSERT_NE(image.GetDib(all, 1.0, 0, 0), nullptr);
    EXPECT_EQ(image.GetCacheBytes(), 0u);
    RECT wide{-5, -5, 100, 100};
    image.Prefetch(wide, 1.0, 0);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.bottom, 11);
    EXPECT_EQ(image.GetCacheBytes(), 24 * 16u);
    // The next read keeps what it used and trims the rest.
    RECT a{0, 0, 15, 11};
    const uint64_t reads = image.GetTileReads();
    ASSERT_NE(image.GetDib(a, 1.0, 0, 0), nullptr);
    EXPECT_EQ(image.GetTileReads(), reads);
    EXPECT_EQ(image.GetCacheBytes(), 12 * 16u);
    EXPECT_TRUE(image.IsTileCached(0, 0));
    EXPECT_FALSE(image.IsTileCached(4, 0));
}

TEST_F(WImageTest, UnsoundHeadersDoNotOpen)
{
    const struct {
        const char* file;
        int at;
        int32_t value;
        bool byte;
    } cases[] = {
        {"rgb_zlib.wnai", 0, 3323, false},  {"rgb_zlib.wnai", 4, 0x024B19BE, false},
        {"rgb_zlib.wnai", 16, 0, false},    {"rgb_zlib.wnai", 20, -5, false},
        {"rgb_zlib.wnai", 24, 7, false},    {"rgb_zlib.wnai", 40, 0, false},
        {"rgb_zlib.wnai", 44, 4097, false}, {"rgb_zlib.wnai", 48, 0, false},
        {"rgb_zlib.wnai", 48, 17, false},   {"mono_g4.wnai", 28, 3, false},
        {"pal_png.wnai", 28, 257, false},   {"pal_png.wnai", 28, -1, false},
    };
    for (const auto& c : cases) {
        QByteArray bytes = Bytes(c.file);
        Put32(bytes, c.at, c.value);
        QemWImage image;
        EXPECT_EQ(image.Open(Write(bytes)), 0) << c.file << " @" << c.at << " = " << c.value;
        EXPECT_FALSE(image.IsOpen());
    }
    QemWImage cut;
    EXPECT_EQ(cut.Open(Write(Bytes("rgb_zlib.wnai").left(3323))), 0);
}

// An index that does not match the header's grid opens without the levels
// it cannot vouch for.
TEST_F(WImageTest, AMismatchedIndexLeavesItsLevelsUnreadable)
{
    const QByteArray good = Bytes("rgb_zlib.wnai");
    int32_t indexSize = 0, indexLevels = 0;
    int64_t indexAt = 0;
    std::memcpy(&indexSize, good.constData() + 2828, 4);
    std::memcpy(&indexLevels, good.constData() + 2832, 4);
    std::memcpy(&indexAt, good.constData() + 2836, 8);
    ASSERT_EQ(indexLevels, 3);
    const int level1At = int(indexAt) + 4 + 12 * 16;
    const struct {
        int at;
        int32_t value;
        int readable;  // levels that still read
    } cases[] = {
        {2832, 2, 0},                  // the index lists another number of levels
        {2828, indexSize - 16, 0},     // its size is not the sum of its levels
        {level1At, 5, 1},              // level 1 lists the wrong number of tiles
        {int(indexAt), 100000001, 0},  // a level-0 count beyond any grid
        {2836, int32_t(good.size()), 0},
    };
    for (const auto& c : cases) {
        QByteArray bytes = good;
        Put32(bytes, c.at, c.value);
        QemWImage image;
        ASSERT_EQ(image.Open(Write(bytes)), 1) << c.at;
        for (int level = 0; level < 3; ++level) {
            RECT r{0, 0, 99, 69};
            EXPECT_EQ(image.GetDib(r, 1.0, 0x10 | level, 0) != nullptr, level < c.readable)
                << c.at << " " << level;
        }
    }
}

// The file may change after it was opened: tiles now beyond its end read
// as filled, and no read goes past what the file holds.
TEST_F(WImageTest, AFileCutAfterOpeningGivesFilledTiles)
{
    const QString path = Write(Bytes("rgb_zlib.wnai"));
    QemWImage image;
    ASSERT_EQ(image.Open(path), 1);
    ASSERT_TRUE(QFile::resize(path, 4000));
    RECT r{0, 0, 99, 69};
    const BITMAPINFOHEADER* dib = image.GetDib(r, 1.0, 0, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(PixelAt(dib, 99, 69), 0xFFFFFF);
    EXPECT_EQ(image.GetCacheBytes(), 0u);
}

TEST_F(WImageTest, PieceNamesKeepTheServersForm)
{
    EXPECT_EQ(QemWImage::NetPieceName(QStringLiteral("D:\\m\\a.wnai"), 0, 3324),
              QStringLiteral("D:\\m\\a$0$CFC.wnai"));
    EXPECT_EQ(QemWImage::NetPieceName(QStringLiteral("D:\\m\\a.wnai"), 0x1234ABCD5678LL, 0xFF),
              QStringLiteral("D:\\m\\a$1234ABCD5678$FF.wnai"));
}

namespace {

using net_testing::Asked;
using net_testing::Pieces;
using net_testing::ServePiece;

}  // namespace

TEST_F(WImageTest, ANetworkServedImageIsReadPieceByPiece)
{
    NetSourceServices services;
    services.readFile = &ServePiece;
    SetNetSourceServices(services);
    Pieces()[QStringLiteral("D:\\m\\a.wnai")] = Bytes("rgb_zlib.wnai");
    Asked().clear();
    {
        QemMgr project(1);
        project.GetNetConnectParams(1)->serviceAddress = QStringLiteral("https://maps.example.jp/data/");
        ASSERT_TRUE(project.HasNetSource());
        QemWImage image;
        image.SetProject(&project);
        ASSERT_EQ(image.Open(QStringLiteral("D:\\m\\a.wnai")), 1);
        EXPECT_FALSE(image.HasTileFile());
        ASSERT_EQ(Asked().size(), 2u);
        EXPECT_EQ(Asked()[0], QStringLiteral("D:\\m\\a$0$CFC.wnai"));
        RECT r{40, 10, 50, 20};  // level-0 tile 1 only
        const BITMAPINFOHEADER* dib = image.GetDib(r, 1.0, 0, 0);
        ASSERT_NE(dib, nullptr);
        const Rgb p = RgbPixel(0, 45, 15);
        EXPECT_EQ(PixelAt(dib, 5, 5), p.r << 16 | p.g << 8 | p.b);
        EXPECT_EQ(Asked().size(), 3u);
        ASSERT_NE(image.GetDib(r, 1.0, 0, 0), nullptr);
        EXPECT_EQ(Asked().size(), 3u);  // from the cache

        // A source that lacks the image opens nothing.
        QemWImage other;
        other.SetProject(&project);
        EXPECT_EQ(other.Open(QStringLiteral("D:\\m\\b.wnai")), 0);
    }
    SetNetSourceServices({});
    Pieces().clear();
}

// The engine's start-up makes ".wnai" files open for the raster description
// reader and for the background layers' region reads.
TEST_F(WImageTest, TheInstalledServicesOpenWideImages)
{
    QemImage info;
    BITMAPINFOHEADER header{};
    int code = 0;
    ASSERT_EQ(info.OpenInfo(Data("pal_png.wnai"), &header, &code), 1) << code;
    EXPECT_EQ(header.biWidth, 80);
    EXPECT_EQ(header.biHeight, 48);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biClrUsed, 16u);

    QemWai wai;
    QemWideImage* wide = wai.OpenWideImage(Data("rgb_zlib.wnai"));
    ASSERT_NE(wide, nullptr);
    // The region readers' rectangles take their far edges exclusive, and
    // come back as the level-0 pixels the DIB covers.
    const struct {
        RECT in;
        double reduction;
        bool dib;
        RECT out;
        int width;
    } cases[] = {
        {{0, 0, 100, 70}, 4.0, true, {0, 0, 100, 70}, 25},
        {{5, 6, 50, 40}, 2.0, true, {4, 6, 50, 40}, 23},
        {{-7, 3, 9, 5}, 1.0, true, {0, 3, 9, 5}, 9},
        {{10, 10, 10, 20}, 1.0, false, {}, 0},
        {{100, 0, 120, 5}, 1.0, false, {}, 0},
    };
    for (const auto& c : cases) {
        RECT r = c.in;
        const BITMAPINFOHEADER* dib = wide->ReadRegion(r, c.reduction, 0, 0);
        ASSERT_EQ(dib != nullptr, c.dib) << c.in.left << "," << c.in.top;
        if (!dib) continue;
        EXPECT_EQ(dib->biWidth, c.width);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
    // The painter's prefetch through the same interface fills the cache.
    QemWai other;
    QemWideImage* fresh = other.OpenWideImage(Data("rgb_zlib.wnai"));
    ASSERT_NE(fresh, nullptr);
    RECT ahead{-5, 0, 100, 40};
    fresh->Prefetch(ahead, 1.0);
    EXPECT_EQ(ahead.left, 0);
    EXPECT_EQ(ahead.right, 100);
    auto* image = dynamic_cast<QemWImage*>(fresh);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsTileCached(0, 0));
    EXPECT_TRUE(image->IsTileCached(4, 0));
    EXPECT_FALSE(image->IsTileCached(8, 0));
    EXPECT_EQ(wai.OpenWideImage(Data("rgb_zlib.wnai")), wide);
}

// Reads of one image from two threads do not mix their seeks, and a prefetch
// beside a read leaves the cache consistent.
TEST_F(WImageTest, PrefetchBesideReadsKeepsTheCacheSound)
{
    QemWImage image;
    ASSERT_EQ(image.Open(Data("rgb_zlib.wnai")), 1);
    image.SetCacheLimit(4 * image.RawTileBytes(0));
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            RECT r{0, 0, 99, 69};
            image.Prefetch(r, 1.0, 0);
        }
    });
    for (int i = 0; i < 20; ++i) {
        RECT r{0, 0, 99, 31};
        const BITMAPINFOHEADER* dib = image.GetDib(r, 1.0, QemWImage::kCallerOwns, 0);
        ASSERT_NE(dib, nullptr);
        const Rgb p = RgbPixel(0, 70, 20);
        EXPECT_EQ(PixelAt(dib, 70, 20), p.r << 16 | p.g << 8 | p.b);
        std::free(const_cast<BITMAPINFOHEADER*>(dib));
    }
    other.join();
}
