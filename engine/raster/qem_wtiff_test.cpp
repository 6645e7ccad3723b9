// TIFF and GeoTIFF through libtiff. The fixtures under testdata/tiff were
// made by testdata/make_tiff_fixtures.sh with GDAL 3.6 and tiffcp; their
// pixels as GDAL decodes them sit beside them (NAME.pix). Files we write
// are read back by tiffdump, listgeo and gdalinfo when those are installed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <tiffio.h>

#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/raster/testing/image_fixtures.h"
#include "engine/raster/testing/tiff_checks.h"
#include "platform/gfx/tiff_file.h"
#include "util/core/zu_progress.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/judges.h"

namespace {

using RasterTest::FileBytes;
using RasterTest::Patterned;
using RasterTest::PixelAt;
using RasterTest::PlaneFrame;
using RasterTest::RunTool;

QString Data(const QString& name) { return QStringLiteral(KIV_TESTDATA "/tiff/") + name; }

// The bytes of pixel (x, y) from the top, as the DIB holds them.
const uint8_t* PixelBytes(const QemImage& image, int x, int y)
{
    // A DIB stores its bottom row first, so row y from the top lies height - 1 - y rows into the
    // buffer: in a 50-row image, y = 0 is stored row 49. The 64-bit cast comes before the product
    // so that large images don't overflow an int.
    const uint8_t* row = image.GetBits() + int64_t(image.GetHeight() - 1 - y) * image.GetRowBytes();
    // The product is taken before the division, so depths under 8 give the byte that holds the
    // pixel: x = 5 is byte 15 at 24 bits, but byte 2 at 4 bits, where the caller must still pick
    // the nibble.
    return row + int64_t(x) * image.GetBitCount() / 8;
}

// ---- whole-image reads against GDAL's decoding ----

struct ReadCase {
    // One fixture with its reference pixels. depth is the bit count expected of the DIB, while
    // bands and sampleBytes describe the .pix file. The two may differ: grey_alpha.tif has two
    // bands in the reference but becomes a 32-bit DIB, and bits2.tif has a byte for each reference
    // pixel but becomes a 4-bit DIB. tolerance is the largest difference allowed between two
    // bytes.
    const char* file;
    const char* pix;
    int depth;
    int bands;
    int sampleBytes;
    int tolerance;
};

TEST(QemWTiff, ReadsEveryLayoutAsGdalDecodesIt)
{
    // The separate-plane file is held to the same reference as the tiled one, so both layouts must
    // give identical pixels. Only the JPEG case has a tolerance, because JPEG decoders may round
    // differently.
    const ReadCase cases[] = {
        {"rgb_tiled_lzw.tif", "rgb_tiled_lzw.pix", 24, 3, 1, 0},
        {"rgb_separate.tif", "rgb_tiled_lzw.pix", 24, 3, 1, 0},
        {"grey_strip_deflate.tif", "grey_strip_deflate.pix", 8, 1, 1, 0},
        {"palette_packbits.tif", "palette_packbits.pix", 8, 1, 1, 0},
        {"rgb_jpeg_ycbcr.tif", "rgb_jpeg_ycbcr.pix", 24, 3, 1, 2},
        {"rgba_strip.tif", "rgba_strip.pix", 32, 4, 1, 0},
        {"grey_alpha.tif", "grey_alpha.pix", 32, 2, 1, 0},
        {"grey16_bigtiff.tif", "grey16_bigtiff.pix", 16, 1, 2, 0},
        {"rgb16.tif", "rgb16.pix", 48, 3, 2, 0},
        {"bits2.tif", "bits2.pix", 4, 1, 1, 0},
        {"bits1_g4.tif", "bits1_g4.pix", 1, 1, 1, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.file);
        QemImage image;
        // Cleared for each file so that the text printed on failure can't come from an earlier
        // case.
        ClearTiffErrorText();
        ASSERT_EQ(1, QemWTiff::LoadImage(Data(QString::fromLatin1(c.file)), &image, nullptr, 0, nullptr))
            << GetTiffErrorText().toStdString();
        ASSERT_EQ(c.depth, image.GetBitCount());
        const QByteArray pix = FileBytes(Data(QString::fromLatin1(c.pix)));
        const int w = image.GetWidth(), h = image.GetHeight();
        // This must stay fatal: the loops below index the reference by the image's own width and
        // height and would run past its end if the sizes disagreed.
        ASSERT_EQ(pix.size(), qsizetype(w) * h * c.bands * c.sampleBytes);
        const auto* ref = reinterpret_cast<const uint8_t*>(pix.constData());
        int bad = 0;
        // The scan stops after about five mismatches, so that a wrong layout doesn't report every
        // pixel. The count is tested between pixels, so the last one may add a few more.
        for (int y = 0; y < h && bad < 5; ++y)
            for (int x = 0; x < w && bad < 5; ++x) {
                // The reference is interleaved, top row first and without row padding, unlike the
                // DIB. For rgb16 a pixel takes 3 * 2 = 6 bytes, so pixel (2, 0) starts at byte 12.
                const uint8_t* g = ref + (size_t(y) * w + x) * c.bands * c.sampleBytes;
                if (c.depth <= 8) {
                    // Up to 8 bits the stored value itself is compared, not the colour it stands
                    // for; the colour tables have their own test.
                    const int v = static_cast<int>(PixelAt(image, x, y));
                    if (v != g[0]) ++bad, ADD_FAILURE() << x << "," << y << ": " << v << " vs " << int(g[0]);
                    continue;
                }
                const uint8_t* d = PixelBytes(image, x, y);
                if (c.bands == 2) {  // grey and alpha: BGRA of the grey
                    if (d[0] != g[0] || d[1] != g[0] || d[2] != g[0] || d[3] != g[1])
                        ++bad, ADD_FAILURE() << x << "," << y;
                    continue;
                }
                for (int b = 0; b < c.bands; ++b) {
                    // DIB order: the first and third samples change places.
                    const int db = c.bands < 3 ? b : b == 0 ? 2 : b == 2 ? 0 : b;
                    for (int k = 0; k < c.sampleBytes; ++k) {
                        // Samples are compared byte by byte. In rgb16 band 0 is db 2, so its two
                        // bytes are 4 and 5 of the DIB pixel. The tolerance therefore only makes
                        // sense as a sample difference where sampleBytes is 1.
                        const int got = d[db * c.sampleBytes + k], want = g[b * c.sampleBytes + k];
                        if (std::abs(got - want) > c.tolerance)
                            ++bad, ADD_FAILURE()
                                       << x << "," << y << " band " << b << ": " << got << " vs " << want;
                    }
                }
            }
    }
}

TEST(QemWTiff, ColourTablesFollowThePhotometric)
{
    QemImage palette;
    ASSERT_EQ(
        1, QemWTiff::LoadImage(Data(QStringLiteral("palette_packbits.tif")), &palette, nullptr, 0, nullptr));
    const RGBQUAD* t = palette.GetColorTable();
    // The fixture's palette follows a formula with a different rule for each channel, so swapped
    // channels show up. Entry 77 must be red 77, green 539 % 256 = 27 and blue 178.
    for (int i : {0, 1, 77, 255}) {
        EXPECT_EQ(i, t[i].rgbRed);
        EXPECT_EQ((i * 7) % 256, t[i].rgbGreen);
        EXPECT_EQ(255 - i, t[i].rgbBlue);
    }
    QemImage two;
    ASSERT_EQ(1, QemWTiff::LoadImage(Data(QStringLiteral("bits2.tif")), &two, nullptr, 0, nullptr));
    // Two-bit greys are spread over the full range in steps of 255 / 3 = 85. The image itself is a
    // 4-bit DIB, of whose table only the first four entries are checked.
    const int greys[4] = {0, 85, 170, 255};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(greys[i], two.GetColorTable()[i].rgbGreen);
    QemImage one;
    ASSERT_EQ(1, QemWTiff::LoadImage(Data(QStringLiteral("bits1_g4.tif")), &one, nullptr, 0, nullptr));
    EXPECT_EQ(0, one.GetColorTable()[0].rgbRed);
    EXPECT_EQ(255, one.GetColorTable()[1].rgbRed);
    EXPECT_EQ(5, one.GetTiffCompress());
}

TEST(QemWTiff, CieLabComesOutAsSrgb)
{
    // The fixture holds five pixels in one row. The Lab values have to be converted to RGB, which
    // rounds, so the check allows 8 per channel rather than asking for equality.
    QemImage image;
    ASSERT_EQ(1, QemWTiff::LoadImage(Data(QStringLiteral("cielab.tif")), &image, nullptr, 0, nullptr));
    ASSERT_EQ(24, image.GetBitCount());
    // White, black, red, green and blue as BGR.
    const uint8_t want[5][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    for (int x = 0; x < 5; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(want[x][k], PixelBytes(image, x, 0)[k], 8) << x << " " << k;
}

TEST(QemWTiff, OpenGivesHeaderLevelsAndFrame)
{
    QemWTiff tiff;
    // Open returns the number of levels, 1 for a file without overviews and 3 for the pyramids
    // further down, and 0 on failure. A test for success must therefore not assume 1.
    ASSERT_EQ(1, tiff.Open(Data(QStringLiteral("rgb_tiled_lzw.tif"))));
    EXPECT_EQ(70, tiff.GetHeader().biWidth);
    EXPECT_EQ(50, tiff.GetHeader().biHeight);
    EXPECT_EQ(24, tiff.GetHeader().biBitCount);
    EXPECT_EQ(1, tiff.GetCompression());
    EXPECT_EQ(72, tiff.GetDpi());
    EXPECT_EQ(32u, tiff.GetLevels()[0].tileWidth);
    EXPECT_EQ(QStringLiteral("rgb_tiled_lzw"), tiff.GetTitle());
    EXPECT_EQ(CoordInfo::kPlane, tiff.GetCoordType());
    EXPECT_EQ(9, tiff.Rec().RectKei);
    EXPECT_EQ(2, tiff.Rec().JGD);
    // Corners as gdalinfo gives them.
    EXPECT_DOUBLE_EQ(-20000, tiff.Rec().RectQP[0].x);
    EXPECT_DOUBLE_EQ(-40100, tiff.Rec().RectQP[0].y);
    EXPECT_DOUBLE_EQ(-19860, tiff.Rec().RectQP[2].x);
    EXPECT_DOUBLE_EQ(-40000, tiff.Rec().RectQP[2].y);

    QemWTiff big;
    ASSERT_EQ(1, big.Open(Data(QStringLiteral("grey16_bigtiff.tif"))));
    EXPECT_EQ(1, big.IsBigTiff());
    // EPSG numbers the Japanese plane zones on the old Tokyo datum from 30161, so code 30169 is
    // zone 9. JGD 0 stands for that datum.
    EXPECT_EQ(30169 - 30160, big.Rec().RectKei);
    EXPECT_EQ(0, big.Rec().JGD);

    QemImage image;
    ASSERT_EQ(
        1, QemWTiff::LoadImage(Data(QStringLiteral("grey_strip_deflate.tif")), &image, nullptr, 0, nullptr));
    EXPECT_EQ(CoordInfo::kDegree, image.GetCoordType());
    // In degrees the corners keep the same order: corner 2 gives the east edge and corner 0 the
    // south edge.
    EXPECT_NEAR(139.37, image.Rec().DegQP[2].x, 1e-9);
    EXPECT_NEAR(35.77, image.Rec().DegQP[0].y, 1e-9);
    EXPECT_EQ(0, image.GetBigTiff());

    // An empty path, a missing file and a file of another format all give 0, and the same object
    // can be asked again after each.
    QemWTiff none;
    EXPECT_EQ(0, none.Open(QString()));
    EXPECT_EQ(0, none.Open(Data(QStringLiteral("missing.tif"))));
    EXPECT_EQ(0, none.Open(Data(QStringLiteral("plain.png"))));
}

// ---- regions of a pyramid ----

// How a region of the source read at w x h is specified to sample it: each
// output row j from the first source row y that rounds to it, in order.
std::vector<std::pair<int, int>> RegionRows(RECT r, int h)
{
    // Each entry is an output row paired with its source row. Four source rows read into h = 2
    // give j = 0, 1, 1, 2: the first two are kept, the third repeats row 1 and the fourth falls
    // outside, so the pairs are (0, top) and (1, top + 1). While h is no larger than the source
    // height, every output row gets a pair.
    std::vector<std::pair<int, int>> rows;
    // Starts at -1 so that output row 0 isn't mistaken for a repeat.
    int last = -1;
    for (int y = r.top; y < r.bottom; ++y) {
        const int j = static_cast<int>(h * double(y - r.top) / (r.bottom - r.top) + 0.5);
        if (j < 0 || j >= h || j == last) continue;
        last = j;
        rows.emplace_back(j, y);
    }
    return rows;
}

// The source column of output column x: columns by scale.
int RegionColumn(RECT r, int w, int x)
{
    // Columns are truncated, where rows are rounded, so the two maps are not interchangeable.
    // Three output columns over source columns 10 to 20 take 10, 13 and 16. The order of the
    // arithmetic matters too: near a whole number another order can round to the neighbouring
    // column.
    return static_cast<int>(double(x) / w * (r.right - r.left) + r.left);
}

// The region read the way the reader is specified, from GDAL's pixels of
// the level.
std::vector<uint8_t> ExpectedRegion(const QByteArray& level, int lw, RECT r, int w, int h)
{
    // Starts out white, the value a region keeps wherever no source row is written.
    std::vector<uint8_t> out(size_t(w) * h * 3, 0xFF);
    for (const auto& [j, y] : RegionRows(r, h)) {
        for (int x = 0; x < w; ++x) {
            const int sx = RegionColumn(r, w, x);
            for (int k = 0; k < 3; ++k)
                out[(size_t(j) * w + x) * 3 + k] = uint8_t(level[(y * lw + sx) * 3 + k]);
        }
    }
    return out;
}

// The rectangle of a level above 0 that a level-0 rectangle covers, and
// the output size of a read at the scale.
RECT LevelRect(const QemWTiff& tiff, int level, const RECT& rect, double scale, int* w, int* h)
{
    // The rectangle must already be clipped to the image, as ReadRegion leaves it. Left and top
    // round down, while right and bottom round to nearest and stop at the level's edge. With level
    // 0 256 wide and this level 64, columns 40 to 50 become 10 to 13. At scale 0.3 the width is 10
    // * 0.3 + 0.5, cut to 3. The output is capped at the covered source size, so scales above 1
    // never enlarge.
    const auto& top = tiff.GetLevels()[0];
    const auto& lv = tiff.GetLevels()[size_t(level)];
    const int lw = static_cast<int>(lv.width), lh = static_cast<int>(lv.height);
    RECT r = rect;
    if (level > 0) {
        r.left = static_cast<LONG>(double(lw) * rect.left / top.width);
        r.top = static_cast<LONG>(double(lh) * rect.top / top.height);
        r.right = std::min<LONG>(static_cast<LONG>(double(lw) * rect.right / top.width + 0.5), lw);
        r.bottom = std::min<LONG>(static_cast<LONG>(double(lh) * rect.bottom / top.height + 0.5), lh);
    }
    *w = std::min<int>(static_cast<int>((rect.right - rect.left) * scale + 0.5), r.right - r.left);
    *h = std::min<int>(static_cast<int>((rect.bottom - rect.top) * scale + 0.5), r.bottom - r.top);
    return r;
}

TEST(QemWTiff, RegionsComeFromTheLevelTheScaleFits)
{
    // Indexed by the level of each case below, so the order of these three files matters.
    const QByteArray levels[3] = {FileBytes(Data(QStringLiteral("rgb_pyramid.pix"))),
                                  FileBytes(Data(QStringLiteral("rgb_pyramid.1.pix"))),
                                  FileBytes(Data(QStringLiteral("rgb_pyramid.2.pix")))};
    struct Case {
        double scale;
        int level;
        RECT rect;
    };
    // The cases sit around the choice of level. Above 0.5 the full image is used even though it
    // has to be thinned out, at 0.5 the first overview takes over, and 0.01 is smaller than any
    // level, so the last one serves. The last rectangle sticks out on three sides and asks for
    // enlargement.
    const Case cases[] = {
        {1.0, 0, {10, 20, 110, 90}},   {0.6, 0, {0, 0, 256, 192}},   {0.5, 1, {0, 0, 256, 192}},
        {0.25, 1, {32, 16, 160, 144}}, {0.1, 2, {0, 0, 256, 192}},   {0.01, 2, {0, 0, 256, 192}},
        {0.3, 1, {40, 40, 50, 200}},   {1.2, 0, {-10, -5, 300, 30}},
    };
    // Tiled throughout, and strips over tiled overviews.
    for (const char* name : {"rgb_pyramid.tif", "rgb_pyramid_strip.tif"}) {
        // One open file serves all cases, so the reads jump back and forth between levels, and
        // none may depend on where the one before left off.
        QemWTiff tiff;
        ASSERT_EQ(3, tiff.Open(Data(QString::fromLatin1(name))));
        ASSERT_EQ(64u, tiff.GetLevels()[1].width);
        ASSERT_EQ(16u, tiff.GetLevels()[2].width);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " at " << c.scale);
            // ReadRegion clips the rectangle it is given, so it works on a copy. LevelRect has to
            // come after it, because the expected size follows from the clipped rectangle: {-10,
            // -5, 300, 30} becomes {0, 0, 256, 30} and gives 256 x 30 pixels even at scale 1.2.
            RECT rect = c.rect;
            ZuDibPtr dib = tiff.ReadRegion(rect, c.scale);
            ASSERT_TRUE(dib);
            int w = 0, h = 0;
            const RECT r = LevelRect(tiff, c.level, rect, c.scale, &w, &h);
            // The size is read before the DIB is moved into the image below, after which the
            // pointer is empty.
            ASSERT_EQ(w, dib->biWidth);
            ASSERT_EQ(h, dib->biHeight);
            const int lw = static_cast<int>(tiff.GetLevels()[size_t(c.level)].width);
            const std::vector<uint8_t> want = ExpectedRegion(levels[c.level], lw, r, w, h);
            QemImage out;
            out.AttachDib(std::move(dib));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* d = PixelBytes(out, x, y);
                    const uint8_t* g = &want[(size_t(y) * w + x) * 3];
                    // The reference is RGB and the DIB is BGR, so the first and third bytes are
                    // compared crosswise.
                    ASSERT_TRUE(d[0] == g[2] && d[1] == g[1] && d[2] == g[0]) << x << "," << y;
                }
        }
    }
    QemWTiff tiff;
    ASSERT_EQ(3, tiff.Open(Data(QStringLiteral("rgb_pyramid.tif"))));
    // The rectangle is clipped to the image in place; outside it is empty.
    RECT clipped{-10, -5, 300, 30};
    EXPECT_TRUE(tiff.ReadRegion(clipped, 1.0));
    EXPECT_EQ(0, clipped.left);
    EXPECT_EQ(256, clipped.right);
    RECT outside{300, 0, 400, 10};
    EXPECT_FALSE(tiff.ReadRegion(outside, 1.0));
    // Region reads leave the page that whole reads take.
    RECT small{0, 0, 256, 192};
    ASSERT_TRUE(tiff.ReadRegion(small, 0.1));
    QemImage page;
    // Page 0 means the current page. The region at 0.1 came from the smallest level, so a width of
    // 256 shows that the reader went back to the page it was on.
    ASSERT_EQ(1, tiff.ReadImage(&page, 0, nullptr, nullptr));
    EXPECT_EQ(256, page.GetWidth());
    // Pages count from 1, so this selects the first overview, 64 pixels wide. The region at 1.0
    // then reads the full image, and page 0 must still give the overview.
    ASSERT_EQ(1, tiff.ReadImage(&page, 2, nullptr, nullptr));
    ASSERT_TRUE(tiff.ReadRegion(small, 1.0));
    ASSERT_EQ(1, tiff.ReadImage(&page, 0, nullptr, nullptr));
    EXPECT_EQ(64, page.GetWidth());
    QemWTiff closed;
    RECT any{0, 0, 10, 10};
    EXPECT_FALSE(closed.ReadRegion(any, 1.0));
}

TEST(QemWTiff, RegionsOfLowDepthsPickBitsAndNibbles)
{
    for (const char* name : {"bits1_g4.tif", "bits2.tif", "grey16_bigtiff.tif"}) {
        SCOPED_TRACE(name);
        QemImage full;
        ASSERT_EQ(1, QemWTiff::LoadImage(Data(QString::fromLatin1(name)), &full, nullptr, 0, nullptr));
        QemWTiff tiff;
        ASSERT_EQ(1, tiff.Open(Data(QString::fromLatin1(name))));
        // Starting at column 3 puts the region off a byte boundary in the 1-bit file and in the
        // middle of a byte at 4 bits, so pixels have to be shifted and not just copied. At scale
        // 1.0 both maps are the identity, which makes the comparison a plain offset of (3, 2).
        RECT rect{3, 2, full.GetWidth(), full.GetHeight()};
        ZuDibPtr dib = tiff.ReadRegion(rect, 1.0);
        ASSERT_TRUE(dib);
        QemImage part;
        part.ReplaceDib(std::move(dib));
        ASSERT_EQ(full.GetBitCount(), part.GetBitCount());
        for (int y = 0; y < part.GetHeight(); ++y)
            for (int x = 0; x < part.GetWidth(); ++x)
                ASSERT_EQ(PixelAt(full, x + 3, y + 2), PixelAt(part, x, y));
    }
}

// A three-level pyramid (150 x 97, 38 x 25, 10 x 7) of one sample layout,
// tiled 32 x 16 or in strips of 7 rows; bytes vary with level and place.
struct PyramidLayout {
    // The name only labels failures. The other fields go straight into the TIFF tags of every
    // level.
    const char* name;
    uint16_t spp, bps, photometric, planar, compression;
};

bool WritePyramid(const QString& path, const PyramidLayout& p, bool tiled)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t) return false;
    const uint32_t sizes[3][2] = {{150, 97}, {38, 25}, {10, 7}};
    // With separate planes each sample has its own strips or tiles, so bits counts a single
    // sample; otherwise it counts the whole pixel. Eight-bit RGB gives 8 bits in three planes, or
    // 24 in one.
    const int planes = p.planar == PLANARCONFIG_SEPARATE ? p.spp : 1;
    const uint32_t bits = uint32_t(p.bps) * (planes > 1 ? 1 : p.spp);
    for (int level = 0; level < 3; ++level) {
        const uint32_t w = sizes[level][0], h = sizes[level][1];
        // Marks the smaller images as reduced versions of the first one, which is how TIFF tells
        // overviews from further pages.
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, level ? FILETYPE_REDUCEDIMAGE : 0);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, p.planar);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        // Two and four samples mean grey or RGB plus one more, which has to be declared as alpha
        // because the photometric covers only one or three samples.
        if (p.spp == 2 || p.spp == 4) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        std::vector<uint16_t> map(size_t(1) << p.bps);
        if (p.photometric == PHOTOMETRIC_PALETTE) {
            // The factor keeps a 4-bit palette within 16 bits: entry 15 is 61485. The same map
            // serves all three channels, so the palette is grey.
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 4099);
            TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        // Rows are rounded up to whole bytes: 150 pixels of 5 bits are 750 bits, which take 94
        // bytes.
        const uint32_t rowBytes = (w * bits + 7) / 8;
        auto byteAt = [&](int plane, uint32_t y, uint32_t i) {
            // The pattern fills bytes, not pixels, so one formula suits every sample size. As i
            // counts from the start of the whole image row, the tiled and stripped files hold the
            // same picture. The level and plane terms make a read from the wrong level or plane
            // show up.
            return static_cast<uint8_t>((i * 37 + y * 11 + level * 101 + plane * 53) ^ (i * y >> 3));
        };
        std::vector<uint8_t> buf;
        if (tiled) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 32);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
            // Thirty-two pixels always fill whole bytes, 4 * bits of them, even at 5 bits per
            // pixel (20 bytes).
            const uint32_t tileRow = (32 * bits + 7) / 8;
            buf.assign(size_t(tileRow) * 16, 0);
            for (int plane = 0; plane < planes; ++plane)
                for (uint32_t ty = 0; ty < h; ty += 16)
                    for (uint32_t tx = 0; tx < w; tx += 32) {
                        // Tiles at the right and bottom edges are only partly covered by the
                        // image, yet are written at full size. Without the refill their spare
                        // bytes would be left over from the tile before.
                        std::fill(buf.begin(), buf.end(), uint8_t{0});
                        // This divides without remainder because tx is a multiple of 32, so each
                        // tile starts on a byte boundary of the image row.
                        const uint32_t at = tx * bits / 8;
                        for (uint32_t r = 0; r < 16 && ty + r < h; ++r)
                            for (uint32_t i = 0; i < tileRow && at + i < rowBytes; ++i)
                                buf[size_t(r) * tileRow + i] = byteAt(plane, ty + r, at + i);
                        // libtiff finds the tile from the pixel coordinates of its corner. The
                        // plane number only matters when the planes are stored separately.
                        if (TIFFWriteTile(t, buf.data(), tx, ty, 0, uint16_t(plane)) < 0) return false;
                    }
        } else {
            // Seven rows don't divide the height evenly: 97 rows make 13 full strips and a last
            // one of 6, so the short strip is tested as well.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
            buf.resize(rowBytes);
            // All rows of one plane go out before the next plane starts, because each plane has
            // its own run of strips.
            for (int plane = 0; plane < planes; ++plane)
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t i = 0; i < rowBytes; ++i) buf[i] = byteAt(plane, y, i);
                    if (TIFFWriteScanline(t, buf.data(), y, uint16_t(plane)) < 0) return false;
                }
        }
        // Finishes this level and starts an empty directory, which is why every tag is set again
        // for each level.
        if (!TIFFWriteDirectory(t)) return false;
    }
    TIFFClose(t);
    return true;
}

TEST(QemWTiff, RegionsSampleTheWholeLevelOfEveryLayout)
{
    // The region read against the level read whole (which the tests above
    // hold to GDAL) through the row and column maps: first source row of
    // each output row, columns by scale.
    const PyramidLayout layouts[] = {
        {"rgb8", 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW},
        {"rgba8", 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE},
        {"grey_alpha", 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE},
        {"grey8", 1, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS},
        {"grey16", 1, 16, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_LZW},
        {"rgb16", 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE},
        {"bits1", 1, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS},
        {"bits2", 1, 2, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE},
        {"palette4", 1, 4, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE},
        {"bits5", 1, 5, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE},
        {"rgb_planes", 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_NONE},
    };
    const double scales[] = {1.0, 0.6, 0.5, 0.25, 0.1, 0.0625, 0.01};
    // The whole image, an inner part, a single pixel and a rectangle that sticks out at the left
    // and bottom. The single pixel gives one output pixel down to scale 0.5 and none from 0.25,
    // where 0.25 + 0.5 is cut to 0.
    const RECT rects[] = {{0, 0, 150, 97}, {5, 3, 77, 61}, {33, 17, 34, 18}, {-4, 40, 149, 200}};
    QTemporaryDir dir;
    for (const PyramidLayout& p : layouts)
        for (const bool tiled : {true, false}) {
            SCOPED_TRACE(testing::Message() << p.name << (tiled ? " tiled" : " strips"));
            const QString path = dir.path() + QStringLiteral("/pyramid.tif");
            ASSERT_TRUE(WritePyramid(path, p, tiled));
            QemWTiff tiff;
            ASSERT_EQ(3, tiff.Open(path));
            // Each level is read whole once, by its page number counted from 1, and serves as the
            // reference for all scales and rectangles.
            QemImage whole[3];
            for (int level = 0; level < 3; ++level)
                ASSERT_EQ(1, tiff.ReadImage(&whole[level], level + 1, nullptr, nullptr));
            for (const double scale : scales)
                for (const RECT& asked : rects) {
                    SCOPED_TRACE(testing::Message()
                                 << "scale " << scale << " from " << asked.left << "," << asked.top);
                    RECT rect = asked;
                    ZuDibPtr dib = tiff.ReadRegion(rect, scale);
                    // Repeats the level rule: up to 0.5, the first level whose width relative to
                    // the full 150 is at most 1.5 times the scale. At 0.25 the limit is 0.375, so
                    // 38 / 150 = 0.253 fits and level 1 is used; at 0.0625 it is 0.094, which only
                    // 10 / 150 = 0.067 meets. If none fits, as at 0.01, the loop runs out at level
                    // 2.
                    int level = 0;
                    if (scale <= 0.5)
                        for (level = 0; level < 2; ++level)
                            if (double(tiff.GetLevels()[size_t(level)].width) / 150 <= scale * 1.5) break;
                    int w = 0, h = 0;
                    const RECT r = LevelRect(tiff, level, rect, scale, &w, &h);
                    const QemImage& src = whole[level];
                    if (w < 1 || h < 1) {  // less than a pixel at the scale
                        EXPECT_FALSE(dib);
                        continue;
                    }
                    ASSERT_TRUE(dib);
                    ASSERT_EQ(w, dib->biWidth);
                    ASSERT_EQ(h, dib->biHeight);
                    QemImage out;
                    out.ReplaceDib(std::move(dib));
                    ASSERT_EQ(src.GetBitCount(), out.GetBitCount());
                    // Comes to 0 for depths below 8 bits, which then go through PixelAt because
                    // their pixels don't start on byte boundaries.
                    const int bytes = src.GetBitCount() / 8;
                    for (const auto& [j, y] : RegionRows(r, h)) {
                        for (int x = 0; x < w; ++x) {
                            const int sx = RegionColumn(r, w, x);
                            if (bytes == 0)
                                ASSERT_EQ(PixelAt(src, sx, y), PixelAt(out, x, j)) << x << "," << j;
                            else
                                ASSERT_EQ(0, std::memcmp(PixelBytes(src, sx, y), PixelBytes(out, x, j),
                                                         size_t(bytes)))
                                    << x << "," << j;
                        }
                        // Past the last pixel the row stays white.
                        if (bytes == 0) continue;
                        // DIB rows are padded to a multiple of 4 bytes. At 24 bits a row of 150
                        // pixels has 450 bytes of data and is stored in 452, so the last two must
                        // be 0xFF.
                        const uint8_t* pad = PixelBytes(out, w - 1, j) + bytes;
                        for (int64_t k = 0; k < out.GetRowBytes() - int64_t(w) * bytes; ++k)
                            ASSERT_EQ(0xFF, pad[k]) << "padding of row " << j;
                    }
                }
        }
}

// ---- damaged files ----

TEST(QemWTiff, DamagedDataFailsWholeReadsAndWhitensRegions)
{
    QByteArray bytes = FileBytes(Data(QStringLiteral("rgb_tiled_lzw.tif")));
    // Every tile's offset points past the end of the file.
    QemWTiff probe;
    // Shows that the undamaged bytes open from memory, so the failures below come from the damage
    // alone.
    ASSERT_EQ(1, probe.OpenMemory(bytes, QStringLiteral("probe.tif")));
    QByteArray broken = bytes;
    {
        auto file = TiffFile::OpenMemory(bytes);
        ASSERT_TRUE(file);
        uint64_t* offsets = nullptr;
        // The array belongs to the libtiff handle and lives only as long as the file is open, so
        // it is used inside this block.
        ASSERT_TRUE(TIFFGetField(file->Handle(), TIFFTAG_TILEOFFSETS, &offsets));
        // Garble the second tile's data.
        const uint64_t at = offsets[1];
        // Only the copy is changed; the intact bytes are needed again for the cut files at the
        // end. The tile is 32 pixels wide, so tile 1 covers columns 32 to 63 of the top rows.
        for (int i = 0; i < 40; ++i) broken[qsizetype(at) + i] = char(0xFF);
    }
    QemWTiff whole;
    // Opening still succeeds, because the directory is intact and the damage lies in the pixel
    // data. It is the whole read that has to fail and leave an error text.
    ASSERT_EQ(1, whole.OpenMemory(broken, QStringLiteral("broken.tif")));
    QemImage image;
    ClearTiffErrorText();
    EXPECT_EQ(0, whole.ReadImage(&image, 0, nullptr, nullptr));
    EXPECT_FALSE(GetTiffErrorText().isEmpty());

    // A region of damaged bytes reads, with a message that says what was lost.
    auto readRegion = [](const QByteArray& damaged, RECT rect, QemImage* out) {
        // The fatal checks return only from this lambda, not from the test, so the callers wrap it
        // in ASSERT_NO_FATAL_FAILURE before they look at the pixels.
        QemWTiff tiff;
        ASSERT_EQ(1, tiff.OpenMemory(damaged, QStringLiteral("damaged.tif")));
        ZuDibPtr dib = tiff.ReadRegion(rect, 1.0);
        ASSERT_TRUE(dib);
        EXPECT_FALSE(tiff.GetMessages().isEmpty());
        out->ReplaceDib(std::move(dib));
    };
    QemImage part;
    ASSERT_NO_FATAL_FAILURE(readRegion(broken, RECT{0, 0, 70, 16}, &part));
    EXPECT_EQ(0xFFFFFFu, PixelAt(part, 40, 5));  // in the second tile: white
    EXPECT_NE(0xFFFFFFu, PixelAt(part, 5, 5));

    // A strip that cannot be decoded leaves its rows white.
    QByteArray strips = FileBytes(Data(QStringLiteral("grey_strip_deflate.tif")));
    {
        auto file = TiffFile::OpenMemory(strips);
        ASSERT_TRUE(file);
        uint64_t* offsets = nullptr;
        ASSERT_TRUE(TIFFGetField(file->Handle(), TIFFTAG_STRIPOFFSETS, &offsets));
        // Overwriting the start of a deflate stream spoils its header, so none of the strip can be
        // decoded.
        for (int i = 0; i < 8; ++i) strips[qsizetype(offsets[1]) + i] = char(0xFF);
    }
    QemImage grey;
    ASSERT_NO_FATAL_FAILURE(readRegion(strips, RECT{0, 0, 37, 23}, &grey));
    // With five rows to a strip, strip 1 holds rows 5 to 9. Its first and last rows must be white,
    // while rows 4 and 10, in the strips on either side, must keep their data.
    for (int y : {5, 9}) EXPECT_EQ(0xFFu, PixelAt(grey, 3, y)) << y;  // the second strip of five rows
    EXPECT_NE(0xFFu, PixelAt(grey, 3, 4));
    EXPECT_NE(0xFFu, PixelAt(grey, 3, 10));

    // Cut files and garbage never crash; what cannot be read says so.
    for (qsizetype n : {qsizetype(0), qsizetype(8), qsizetype(200), bytes.size() / 2}) {
        QemWTiff cut;
        if (!cut.OpenMemory(bytes.left(n), QStringLiteral("cut.tif"))) continue;
        QemImage img;
        EXPECT_EQ(0, cut.ReadImage(&img, 0, nullptr, nullptr)) << n;
    }
}

TEST(QemWTiff, MutatedFilesNeverCrash)
{
    // Bytes flipped at random (seeded) in files of several layouts: every
    // read ends, with or without pixels, and never touches memory it does
    // not own (the sanitizers watch).
    std::mt19937 random(20261217);
    for (const char* name : {"rgb_tiled_lzw.tif", "palette_packbits.tif", "bits2.tif", "grey_alpha.tif",
                             "rgb_separate.tif", "grey16_bigtiff.tif", "rgb_jpeg_ycbcr.tif"}) {
        const QByteArray original = FileBytes(Data(QString::fromLatin1(name)));
        ASSERT_FALSE(original.isEmpty()) << name;
        for (int round = 0; round < 60; ++round) {
            QByteArray bytes = original;
            const int flips = 1 + int(random() % 6);
            for (int i = 0; i < flips; ++i)
                bytes[qsizetype(random() % uint32_t(bytes.size()))] = char(random() & 0xFF);
            QemWTiff tiff;
            if (!tiff.OpenMemory(bytes, QStringLiteral("m.tif"))) continue;
            QemImage image;
            // The result is ignored on purpose: a changed byte may leave a readable image or ruin
            // it.
            tiff.ReadImage(&image, 0, nullptr, nullptr);
            // Reaches well past the fixtures' edges, so the clipping works with whatever size the
            // damaged header claims. Odd rounds read at full scale, even ones take the path that
            // skips rows and columns.
            RECT rect{1, 1, 5000, 5000};
            tiff.ReadRegion(rect, round % 2 ? 1.0 : 0.25);
        }
    }
}

TEST(QemWTiff, ReadsCancelThroughTheProgress)
{
    // Asks to stop at every call by returning non-zero from SetPos. The read must then report
    // failure with 0 instead of handing back a partly filled image as a success.
    struct Cancel : ZuProgress {
        unsigned GetUpdateMask(unsigned) override { return 1; }
        int SetPos(int, int) override { return 1; }
    } cancel;
    QemWTiff tiff;
    ASSERT_EQ(1, tiff.Open(Data(QStringLiteral("rgb_tiled_lzw.tif"))));
    QemImage image;
    EXPECT_EQ(0, tiff.ReadImage(&image, 0, nullptr, &cancel));
}

// ---- writing ----

class WTiffWrite : public ::testing::Test {
protected:
    // Google Test builds a new fixture object for each test, so each gets its own empty folder,
    // which Qt removes along with the object.
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }

    // Returns what WriteImage returned, but a failed Create gives 0 and a failed Close turns a 1
    // into 0, as the file isn't finished before Close. The image isn't const because writing a
    // 1-bit image may swap its colours in place.
    int Write(QemImage& image, const QString& path, int flags = 0)
    {
        QemWTiff tiff;
        if (!tiff.Create(path, flags)) return 0;
        const int r = tiff.WriteImage(&image, 0, 0, 0);
        if (r == 1 && !tiff.Close()) return 0;
        return r;
    }
};

TEST_F(WTiffWrite, EveryDepthReadsBackTheSame)
{
    struct Case {
        int bits;
        int code;
        bool big;
    };
    const Case cases[] = {{1, 1, false}, {1, 0, true},   {4, 2, false}, {8, 1, false},
                          {8, 0, true},  {24, 1, false}, {24, 2, true}, {32, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits * 100 + c.code);
        // An odd width gives every depth padded rows, and at 1 and 4 bits a last byte that is only
        // partly used. At 24 bits, 37 pixels are 111 bytes in a row of 112.
        auto image = Patterned(37, 21, c.bits);
        ASSERT_TRUE(image);
        if (c.bits == 1) {  // white first, so that nothing is swapped
            image->GetColorTable()[0] = RGBQUAD{255, 255, 255, 0};
            image->GetColorTable()[1] = RGBQUAD{0, 0, 0, 0};
        }
        image->SetTiffCompress(c.code);
        image->SetDpi(150);
        image->SetTitle(QStringLiteral("海図 %1").arg(c.bits));
        PlaneFrame(*image, 9, 2);
        const QString path = Path("out.tif");
        // Flag 4 asks for a BigTIFF, which is checked through GetBigTiff once the file is read
        // back.
        ASSERT_EQ(1, Write(*image, path, c.big ? 4 : 0));
        QemImage back;
        ASSERT_EQ(1, QemWTiff::LoadImage(path, &back, nullptr, 0, nullptr))
            << GetTiffErrorText().toStdString();
        ASSERT_EQ(c.bits, back.GetBitCount());
        EXPECT_EQ(c.big ? 1 : 0, back.GetBigTiff());
        EXPECT_EQ(150, back.GetDpi());
        EXPECT_EQ(image->GetTitle(), back.GetTitle());
        EXPECT_EQ(9, back.Rec().RectKei);
        EXPECT_EQ(2, back.Rec().JGD);
        EXPECT_DOUBLE_EQ(-40100, back.Rec().RectQP[0].y);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(PixelAt(*image, x, y), PixelAt(back, x, y)) << x << "," << y;
        if (c.bits <= 8) {
            // Three bytes cover blue, green and red; the fourth byte of an RGBQUAD is reserved and
            // may differ.
            for (int i = 0; i < (1 << c.bits); ++i)
                ASSERT_EQ(0, std::memcmp(&image->GetColorTable()[i], &back.GetColorTable()[i], 3)) << i;
        }
    }
}

TEST_F(WTiffWrite, OneBitImagesGoWhiteFirst)
{
    struct Case {
        RGBQUAD first, second;
        int photometric;
        bool swapped;
    };
    const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0}, red{0, 0, 255, 0};
    // Black and white in either order are written as photometric 0, where 0 means white. Any other
    // pair needs a palette, photometric 3. In both swapped cases white is the second colour and
    // has to move to the front.
    const Case cases[] = {{white, black, 0, false}, {black, white, 0, true}, {red, white, 3, true}};
    for (const Case& c : cases) {
        auto image = Patterned(16, 4, 1);
        image->GetColorTable()[0] = c.first;
        image->GetColorTable()[1] = c.second;
        const uint32_t before = PixelAt(*image, 1, 0);
        ASSERT_EQ(1, Write(*image, Path("one.tif")));
        // The swap is made in the caller's image and not in a copy: a pixel that was 0 is now 1.
        // Its colour stays the same because the table is turned round with it.
        EXPECT_EQ(c.swapped ? 1 - before : before, PixelAt(*image, 1, 0));
        auto file = TiffFile::Open(Path("one.tif"), "r");
        ASSERT_TRUE(file);
        // Starts at a value no case expects, so a missing tag fails the comparison.
        uint16_t photometric = 99;
        TIFFGetField(file->Handle(), TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(c.photometric, photometric);
        if (c.photometric == 3) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            ASSERT_TRUE(TIFFGetField(file->Handle(), TIFFTAG_COLORMAP, &r, &g, &b));
            // TIFF colour maps have 16 bits per channel, so 255 becomes 65535. White and red both
            // have full red, and the zero in green is what tells entry 1 from white.
            EXPECT_EQ(65535, r[0]);
            EXPECT_EQ(65535, r[1]);  // red second
            EXPECT_EQ(0, g[1]);
        }
    }
}

TEST_F(WTiffWrite, CompressionTagsAndRights)
{
    auto image = Patterned(40, 30, 24);
    image->SetTiffCompress(6);
    image->JpegQ = 90;
    const QString key = QStringLiteral("CopyRight"), value = QStringLiteral("© 海上保安庁");
    SetKeyPairValue(&key, &value, image->GetKeyPairs());
    ASSERT_EQ(1, Write(*image, Path("jpeg.tif")));
    {
        auto file = TiffFile::Open(Path("jpeg.tif"), "r");
        ASSERT_TRUE(file);
        uint16_t compression = 0;
        uint32_t rows = 0;
        TIFFGetField(file->Handle(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(file->Handle(), TIFFTAG_ROWSPERSTRIP, &rows);
        EXPECT_EQ(COMPRESSION_JPEG, compression);
        // JPEG codes blocks of 8 rows, and libtiff requires the rows per strip to be a multiple of
        // that.
        EXPECT_EQ(0u, rows % 8);
    }
    QemImage back;
    ASSERT_EQ(1, QemWTiff::LoadImage(Path("jpeg.tif"), &back, nullptr, 0, nullptr));
    EXPECT_EQ(0, back.GetTiffCompress());  // JPEG files read as code 0
    const QString rights = FindKeyPairValue(&key, back.GetKeyPairs());
    EXPECT_EQ(value, rights);
    // JPEG is lossy, so the pixel only has to come close to the original.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(PixelBytes(*image, 9, 7)[k], PixelBytes(back, 9, 7)[k], 8);

    image->SetTiffCompress(1);
    ASSERT_EQ(1, Write(*image, Path("lzw.tif")));
    const QString tiffdump = KivTesting::FindJudge(QStringLiteral("tiffdump"));
    // Skipping ends the test here, but everything above has already been checked without the tool.
    if (tiffdump.isEmpty()) GTEST_SKIP() << "tiffdump not installed";
    const QString dump = RunTool(tiffdump, {Path("lzw.tif")});
    EXPECT_TRUE(dump.contains(QStringLiteral("Predictor (317) SHORT (3) 1<2>"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("Compression (259) SHORT (3) 1<5>")));
    EXPECT_TRUE(dump.contains(QStringLiteral("33432")));
}

TEST_F(WTiffWrite, GeoreferenceReadsTheSameInGdalAndListgeo)
{
    struct Case {
        int zone, datum;
        const char* epsg;
    };
    // The same zone on three datums: 6677 is zone 9 on JGD2011, 2451 on JGD2000 and 30169 on the
    // Tokyo datum.
    const Case cases[] = {{9, 2, "6677"}, {9, 1, "2451"}, {9, 0, "30169"}};
    const QString gdalinfo = KivTesting::FindJudge(QStringLiteral("gdalinfo"));
    const QString listgeo = KivTesting::FindJudge(QStringLiteral("listgeo"));
    if (gdalinfo.isEmpty() || listgeo.isEmpty()) GTEST_SKIP() << "gdalinfo or listgeo not installed";
    for (const Case& c : cases) {
        auto image = Patterned(70, 50, 8);
        PlaneFrame(*image, c.zone, c.datum);
        ASSERT_EQ(1, Write(*image, Path("geo.tif")));
        const QString info = RunTool(gdalinfo, {Path("geo.tif")});
        EXPECT_TRUE(info.contains(QStringLiteral("ID[\"EPSG\",%1]]").arg(QLatin1String(c.epsg)))) << c.epsg;
        // With 70 x 50 pixels at 2 units each, the lower right corner lies 140 east and 100 south
        // of the upper left.
        EXPECT_TRUE(info.contains(QStringLiteral("Upper Left  (  -20000.000,  -40000.000)")))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Lower Right (  -19860.000,  -40100.000)")));
        const QString keys = RunTool(listgeo, {Path("geo.tif")});
        EXPECT_TRUE(keys.contains(
            QStringLiteral("ProjectedCSTypeGeoKey (Short,1): Code-%1").arg(QLatin1String(c.epsg))))
            << keys.toStdString();
    }
}

TEST_F(WTiffWrite, WithoutGeoreferenceAPaperFrameFromTheDpi)
{
    auto image = Patterned(300, 150, 8);
    image->SetDpi(300);
    ASSERT_EQ(1, Write(*image, Path("paper.tif")));
    QemImage back;
    ASSERT_EQ(1, QemWTiff::LoadImage(Path("paper.tif"), &back, nullptr, 0, nullptr));
    EXPECT_EQ(CoordInfo::kPaper, back.GetCoordType());
    // At 300 dpi, 300 pixels are one inch, or 25.4 mm, and 150 pixels are half of that.
    EXPECT_NEAR(25.4, back.Rec().PaperSize.width, 1e-9);
    EXPECT_NEAR(12.7, back.Rec().PaperSize.height, 1e-9);
    EXPECT_EQ(image->GetTitle(), back.GetTitle());  // from PageName

    // A resolution of 300.4 reads as 300 dpi; none as 72.
    {
        // Written directly through libtiff, because SetDpi in these tests takes whole numbers and
        // couldn't produce the fraction. No resolution unit is set, and TIFF's default is the
        // inch.
        auto file = TiffFile::Open(Path("res.tif"), "w");
        TIFF* t = file->Handle();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.4f);
        uint8_t row[2] = {1, 2};
        TIFFWriteScanline(t, row, 0, 0);
        // The file has to be closed before it is opened again below, as closing is what completes
        // it.
        file->Close();
    }
    QemWTiff res;
    ASSERT_EQ(1, res.Open(Path("res.tif")));
    EXPECT_EQ(300, res.GetDpi());
}

// The export takes the target's place only once whole: a write that fails
// (48-bit samples, which it has no form for) or a file call that fails at
// any step leaves the old file and no temporary.
TEST_F(WTiffWrite, AFailedExportLeavesTheOldFileWhole)
{
    const QString path = Path("old.tif");
    const QByteArray old = "the old export";
    const auto put = [&] { ASSERT_TRUE(KivTesting::PutContent(path, old)); };
    put();
    QemImage deep;
    ASSERT_TRUE(deep.Create(4, 4, 48, 0, nullptr, 0));
    {
        QemWTiff tiff;
        ASSERT_EQ(1, tiff.Create(path, 0));
        // An unsupported depth gives -1, unlike the 0 for a missing file or image. Close must then
        // refuse to complete the export, so the old content is still there afterwards.
        EXPECT_EQ(-1, tiff.WriteImage(&deep, 0, 0, 0));
        EXPECT_EQ(0, tiff.Close());
    }
    EXPECT_EQ(KivTesting::Content(path), old);

    auto image = Patterned(40, 30, 24);
    // The first function makes one full export attempt and the second checks the folder after it,
    // given the step number and whether the attempt succeeded.
    const int failed = KivTesting::FailAtEveryStep(
        [&] {
            QemWTiff tiff;
            const bool written = tiff.Create(path, 0) && tiff.WriteImage(image.get(), 0, 0, 0) == 1;
            // Close stands on the left so that it runs even when Create or WriteImage failed; the
            // other way round, && would skip it.
            return tiff.Close() && written;
        },
        [&](int k, bool ok) {
            EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << k;
            if (!ok) {
                EXPECT_EQ(KivTesting::Content(path), old) << k;
                return;
            }
            QemWTiff back;
            EXPECT_EQ(1, back.Open(path)) << k;
            // A successful export has replaced the old file, so it is put back for the next
            // attempt to be compared with.
            put();
        });
    // Guards against a run in which no failure took effect, where the checks for the old content
    // would never be reached.
    EXPECT_GE(failed, 3);  // create, sync, rename
}

TEST_F(WTiffWrite, RefusesWithoutFileOrImage)
{
    QemWTiff tiff;
    auto image = Patterned(4, 4, 8);
    // With no file created, both writing and closing report 0.
    EXPECT_EQ(0, tiff.WriteImage(image.get(), 0, 0, 0));
    EXPECT_EQ(0, tiff.Close());
    ASSERT_EQ(1, tiff.Create(Path("x.tif"), 0));
    EXPECT_EQ(0, tiff.WriteImage(nullptr, 0, 0, 0));
    // The refused null image above leaves the file open, so a second Create on the same object is
    // turned down.
    EXPECT_EQ(0, tiff.Create(Path("y.tif"), 0));  // one file per object
    EXPECT_EQ(0, QemWTiff().Create(dir.path() + QStringLiteral("/no/such/folder/z.tif"), 0));
}

}  // namespace
