/*
 * These tests write DIBs with GeoTiffKitSaveDib and check the files in two ways: by raw tag values
 * and offsets taken from the first directory, and by reading them back. A read goes through
 * QemWTiff, through the kit's own reader, or through QemImage with the LibTIFF setting at 0. Other
 * cases cover failed exports, refused input and reader status codes. Each test keeps its output in
 * its own temporary directory, while the LibTIFF setting is shared, so the test that changes it
 * sets it again at its end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <tiffio.h>

#include "engine/base/zu_geotiff.h"
#include "engine/raster/geotiff_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/raster/testing/image_fixtures.h"
#include "engine/raster/testing/tiff_checks.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/judges.h"

using RasterTest::FileBytes;
using RasterTest::FirstDirectory;
using RasterTest::Patterned;
using RasterTest::PixelAt;
using RasterTest::PlaneFrame;
using RasterTest::RunTool;
using RasterTest::U32;

namespace {

// Kept only for the effect of its initialiser, which runs ahead of the tests at namespace scope;
// nothing reads the variable.
[[maybe_unused]] auto* const kProfile = profile_testing::UseOwnProfile();

}  // namespace

// The width of 301 makes DIB rows and TIFF rows differ in length: at 24 bits a row holds 903 bytes
// of samples but takes 904 in the DIB. Padding that slipped into a strip would shift the pixels
// compared below.
TEST(GeoTiffKit, EveryDepthAndCodingReadsBackThroughLibtiff)
{
    QTemporaryDir dir;
    struct Case {
        int bits, index;
        bool blackFirst;
        int code;  // the Compression written
    };
    // Indexes 3 and 4 both give code 2 at 1 bit, and index 3 at 24 bits falls back to code 1, so
    // the expected code can't be derived from the index alone.
    const Case cases[] = {
        {1, 0, false, 1},     {1, 2, false, 32773},  {1, 3, false, 2},  {1, 4, false, 2},
        {1, 5, false, 4},     {1, 5, true, 4},       {1, 0, true, 1},   {4, 1, false, 5},
        {4, 2, false, 32773}, {8, 0, false, 1},      {8, 1, false, 5},  {8, 2, false, 32773},
        {24, 1, false, 5},    {24, 2, false, 32773}, {24, 3, false, 1}, {32, 0, false, 1},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: 1 bit, index 5, black first
        // gives 100 + 50 + 1 = 151.
        SCOPED_TRACE(c.bits * 100 + c.index * 10 + c.blackFirst);
        // Tall enough for several strips of 16384 bytes.
        auto image = Patterned(301, c.bits == 1 ? 700 : 90, c.bits);
        ASSERT_TRUE(image);
        // Both palette orders are tried because sample 0 may stand for white or black; a swapped
        // polarity would come back as inverted colours.
        if (c.bits == 1) {
            image->GetColorTable()[c.blackFirst ? 1 : 0] = RGBQUAD{255, 255, 255, 0};
            image->GetColorTable()[c.blackFirst ? 0 : 1] = RGBQUAD{0, 0, 0, 0};
        }
        const QString path = dir.filePath(QStringLiteral("k.tif"));
        ASSERT_EQ(
            GeoTiffKitSaveDib(path, image->GetDib(), nullptr, c.index, 150, nullptr, 0, QStringLiteral("t")),
            0);
        const auto d = FirstDirectory(FileBytes(path));
        // Compression is a 16-bit value, which lies in the low half of the 4-byte value field of a
        // little-endian file, hence the mask.
        EXPECT_EQ(d.at(259).value & 0xFFFF, uint32_t(c.code));
        QemImage back;
        ASSERT_EQ(QemWTiff::LoadImage(path, &back, nullptr, 0, nullptr), 1)
            << GetTiffErrorText().toStdString();
        EXPECT_EQ(back.GetDpi(), 150);
        ASSERT_EQ(back.GetWidth(), image->GetWidth());
        ASSERT_EQ(back.GetHeight(), image->GetHeight());
        for (int y = 0; y < image->GetHeight(); y += 7)
            for (int x = 0; x < image->GetWidth(); ++x) {
                const uint32_t a = PixelAt(*image, x, y), b = PixelAt(back, x, y);
                // Up to 8 bits the palette colours are compared, not the indexes, so a reader may
                // number its colours differently and still pass.
                if (c.bits <= 8) {
                    const RGBQUAD& ca = image->GetColorTable()[a];
                    const RGBQUAD& cb = back.GetColorTable()[b];
                    // Three bytes cover blue, green and red; the reserved fourth byte of RGBQUAD
                    // is left out.
                    ASSERT_EQ(0, std::memcmp(&ca, &cb, 3)) << x << "," << y;
                } else {
                    // The mask drops the top byte of a 32-bit pixel, so only its colour has to
                    // survive.
                    ASSERT_EQ(a & 0xFFFFFF, b & 0xFFFFFF) << x << "," << y;
                }
            }
    }
}

// The export replaces its target only once the new file is whole: stopped
// half way by its progress, or by a file call that fails at any step, it
// leaves the old file as it was and no temporary behind.
TEST(GeoTiffKit, AFailedExportLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.tif"));
    const QByteArray old = "the old export";
    // An ASSERT inside the lambda leaves only the lambda, not the test.
    const auto put = [&] { ASSERT_TRUE(KivTesting::PutContent(path, old)); };
    put();
    auto image = Patterned(301, 300, 24);  // several strips
    ASSERT_TRUE(image);
    // The answer 1 to the opening call with row -1 is the mask, so only odd rows are reported. Of
    // 300 rows the first to be refused is 151, with part of the image already handled.
    const GeoTiffKit::ProgressCallback stopHalfWay = [](int row, int total, void*) {
        return row < 0 ? 1 : row > total / 2 ? 1 : 0;
    };
    EXPECT_EQ(GeoTiffKitSaveDib(path, image->GetDib(), stopHalfWay, 0, 150, nullptr, 0, QStringLiteral("t")),
              GeoTiffKit::kWriteFailed);
    EXPECT_EQ(KivTesting::Content(path), old);
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());

    // The first function is the save under test, the second judges the outcome of round k: a
    // failure must leave the old content, a success must leave a TIFF.
    const int failed = KivTesting::FailAtEveryStep(
        [&] {
            return GeoTiffKitSaveDib(path, image->GetDib(), nullptr, 0, 150, nullptr, 0, QStringLiteral("t"));
        },
        [&](int k, int status) {
            EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << k;
            if (status != GeoTiffKit::kOk) {
                EXPECT_EQ(KivTesting::Content(path), old) << k;
                return;
            }
            EXPECT_EQ(FileBytes(path).left(4), QByteArray("II*\0", 4)) << k;
            // A successful round has replaced the target, so the old content is put back for the
            // next round to compare with.
            put();
        });
    EXPECT_GE(failed, 3);  // create, sync, rename
}

TEST(GeoTiffKit, WritesTheFixedLayout)
{
    QTemporaryDir dir;
    auto image = Patterned(64, 64, 1);
    image->GetColorTable()[0] = RGBQUAD{255, 255, 255, 0};
    image->GetColorTable()[1] = RGBQUAD{0, 0, 0, 0};
    const QString path = dir.filePath(QStringLiteral("a.tif"));
    ASSERT_EQ(GeoTiffKitSaveDib(path, image->GetDib(), nullptr, 0, 40000, nullptr, 0, QStringLiteral("ab")),
              0);
    const QByteArray b = FileBytes(path);
    EXPECT_EQ(b.left(8), QByteArray("II*\0\x08\0\0\0", 8));
    auto d = FirstDirectory(b);
    int previous = 0;
    for (const auto& [tag, f] : d) EXPECT_GT(tag, previous), previous = tag;
    EXPECT_EQ(d.at(262).value, 0u);  // white first: WhiteIsZero
    EXPECT_EQ(d.count(320), 0u);     // and no colour map
    EXPECT_EQ(d.count(266), 1u);     // one strip: FillOrder in DocumentName's place
    // A resolution takes 8 bytes and can't fit the 4-byte value field, so the tag holds its file
    // offset: 8 for the directory area plus 390, or 398.
    EXPECT_EQ(d.at(282).value, 8u + 390);
    EXPECT_EQ(U32(b, 8 + 390), 300u);  // 40000 dpi is written as 300
    EXPECT_EQ(d.at(285).count, 5u);    // a 2-character title: count 5
    EXPECT_EQ(b.mid(8 + 494, 3), QByteArray("ab\0", 3));
    EXPECT_EQ(d.count(305), 0u);  // no frame: no Software
    // 8 + 622 + 256 + 8 puts the strip at byte 894.
    EXPECT_EQ(d.at(273).value, 8u + 622 + 256 + 8);
    // Strips begin behind the extra area; the image fits one.
    EXPECT_EQ(d.at(279).value, 8u * 64);

    // Group 4 of the same image: still WhiteIsZero. A 24-bit image with
    // index 3 is written uncompressed; an empty title writes no PageName.
    ASSERT_EQ(GeoTiffKitSaveDib(path, image->GetDib(), nullptr, 5, 300, nullptr, 0, QString()), 0);
    d = FirstDirectory(FileBytes(path));
    EXPECT_EQ(d.at(259).value & 0xFFFF, 4u);
    EXPECT_EQ(d.at(262).value, 0u);
    EXPECT_EQ(d.count(285), 0u);
    auto rgb = Patterned(40, 30, 24);
    ASSERT_EQ(GeoTiffKitSaveDib(path, rgb->GetDib(), nullptr, 3, 300, nullptr, 0, QString()), 0);
    d = FirstDirectory(FileBytes(path));
    EXPECT_EQ(d.at(259).value & 0xFFFF, 1u);
    EXPECT_EQ(d.at(258).count, 3u);
    // Three 16-bit depths take 6 bytes, too many for the value field, so the tag points to their
    // fixed place at byte 414.
    EXPECT_EQ(d.at(258).value, 8u + 406);
    EXPECT_EQ(d.at(269).count, 16u);
    EXPECT_EQ(b.size() > 0, true);
    // libtiff's own dump reads it without complaint.
    const QString tiffdump = KivTesting::FindJudge(QStringLiteral("tiffdump"));
    // The dump is checked only where the tool is found; elsewhere this part is passed over without
    // failing.
    if (!tiffdump.isEmpty()) {
        int exitCode = -1;
        const QString text = RunTool(tiffdump, {path}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(text.contains(QStringLiteral("DocumentName (269) ASCII (2) 16<QEM-Atlas")));
    }

    // Unsupported pairs and areas.
    auto grey16 = Patterned(10, 10, 8);
    EXPECT_EQ(GeoTiffKitSaveDib(path, image->GetDib(), nullptr, 1, 300, nullptr, 0, QString()),
              -9);  // 1-bit LZW
    EXPECT_EQ(GeoTiffKitSaveDib(path, rgb->GetDib(), nullptr, 9, 300, nullptr, 0, QString()), -9);
    // Only the header is copied, with no table or pixels behind it, so the compression has to be
    // refused before either is read.
    BITMAPINFOHEADER rle = *grey16->GetDib();
    rle.biCompression = 1;
    EXPECT_EQ(GeoTiffKitSaveDib(path, &rle, nullptr, 0, 300, nullptr, 0, QString()), -12);
}

// The same image is saved with four frames and checked at three levels: raw tags, the keys from
// GeoTiffKitInfo, and the frame of a loaded image.
TEST(GeoTiffKit, GeoKeysOfTheFrame)
{
    QTemporaryDir dir;
    auto image = Patterned(256, 256, 8);
    // A grey ramp: no colour map, BlackIsZero.
    for (int i = 0; i < 256; ++i) image->GetColorTable()[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    struct Case {
        int zone, utm, datum, userDefined, projected;
    };
    // The EPSG codes of the plane zones are consecutive in each datum: JGD2000 begins at 2443 for
    // zone 1, so zone 9 is 2443 + 8 = 2451. 32767 is GeoTIFF's code for user-defined.
    const Case cases[] = {
        {9, 0, 1, 0, 2451},   // JGD2000 plane zone 9
        {9, 0, 2, 0, 6677},   // JGD2011 plane zone 9
        {9, 0, 1, 1, 32767},  // user-defined Transverse Mercator
        {9, 0, 0, 0, 30169},  // Tokyo datum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projected);
        PlaneFrame(*image, c.zone, c.datum);
        const QString path = dir.filePath(QStringLiteral("g.tif"));
        ASSERT_EQ(GeoTiffKitSaveDib(path, image->GetDib(), nullptr, 1, 300, image.get(), c.userDefined,
                                    QStringLiteral("海図")),
                  0);
        const QByteArray b = FileBytes(path);
        const auto d = FirstDirectory(b);
        EXPECT_EQ(d.at(262).value, 1u);
        EXPECT_EQ(d.count(320), 0u);
        // Predictor 1 means that LZW codes the samples as they are, without differencing.
        EXPECT_EQ(d.at(317).value, 1u);
        ASSERT_EQ(d.count(305), 1u);
        EXPECT_TRUE(b.mid(int(d.at(305).value), 4) == "QEM(");
        // ModelPixelScale and ModelTiepoint together carry the position, so both have to be
        // present.
        ASSERT_EQ(d.count(33550), 1u);
        ASSERT_EQ(d.count(33922), 1u);
        ZuGeoTiffKeys keys;
        int dpi = 0, flags = 0;
        BITMAPINFOHEADER h{};
        ASSERT_EQ(GeoTiffKitInfo(path, &h, &dpi, &keys, &flags), 0);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(dpi, 300);
        EXPECT_EQ(keys.modelType, 1);
        EXPECT_EQ(keys.projectedCsType, c.projected);
        EXPECT_EQ(keys.pageCitation, QStringLiteral("海図"));
        if (c.userDefined) {
            EXPECT_EQ(keys.projection, 32767);
            EXPECT_DOUBLE_EQ(keys.scaleAtNatOrigin, 0.9999);
        }
        QemImage back;
        ASSERT_EQ(QemWTiff::LoadImage(path, &back, nullptr, 0, nullptr), 1);
        // Zone 9 has to come back even from the user-defined case, whose projected code of 32767
        // doesn't name a zone.
        EXPECT_EQ(back.Rec().RectKei, 9);
        EXPECT_DOUBLE_EQ(back.Rec().RectQP[0].y, -40100);
    }
}

// Each kind of refusal has its own status: a missing file gives -4, a file without a TIFF header
// -6, JPEG strips -998.
TEST(GeoTiffKit, ReaderStatusesAndPages)
{
    QTemporaryDir dir;
    ZuDibPtr dib;
    int compression = 0, dpi = 0, count = 0;
    ZuGeoTiffKeys keys;
    EXPECT_EQ(
        GeoTiffKitReader(dir.filePath(QStringLiteral("none.tif")), dib, nullptr, &compression, &dpi, &keys),
        -4);
    const QString junk = dir.filePath(QStringLiteral("junk.tif"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a tiff at all");
    }
    EXPECT_EQ(GeoTiffKitReader(junk, dib, nullptr, &compression, &dpi, &keys), -6);
    EXPECT_EQ(GeoTiffKitReader(QStringLiteral(KIV_TESTDATA "/tiff/rgb_jpeg_ycbcr.tif"), dib, nullptr,
                               &compression, &dpi, &keys),
              -998);
    ASSERT_EQ(GeoTiffKitReader(QStringLiteral(KIV_TESTDATA "/tiff/palette_packbits.tif"), dib, nullptr,
                               &compression, &dpi, &keys),
              0);
    EXPECT_EQ(compression, GeoTiffKit::kPackBits);
    ASSERT_TRUE(dib);
    EXPECT_EQ(GeoTiffKitPageCount(QStringLiteral(KIV_TESTDATA "/tiff/rgb_pyramid.tif"), &count), 0);
    // Each directory of the pyramid counts as a page.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GeoTiffKitPageCount(junk, &count), -6);
}

TEST(GeoTiffKit, ImagesGoThroughTheKitWhenLibtiffIsOff)
{
    QTemporaryDir dir;
    // The setting outlives this test, so the last line sets it to 1 for whatever runs next.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("LibTIFF"), 0);
    auto image = Patterned(50, 40, 8);
    PlaneFrame(*image, 9, 1);
    image->SetDpi(200);
    image->SetTiffCompress(2);
    image->SetTitle(QStringLiteral("kit"));
    const QString path = dir.filePath(QStringLiteral("k.tif"));
    ASSERT_EQ(image->Save(path, nullptr, nullptr), 1);
    // The text at this fixed place belongs to the kit's layout, which shows that Save took the
    // kit's writer.
    EXPECT_EQ(FileBytes(path).mid(8 + 414, 9), QByteArray("QEM-Atlas"));
    QemImage back;
    int code = 0;
    ASSERT_EQ(back.Load(path, &code, nullptr), 1);
    EXPECT_EQ(code & 0x1000, 0x1000);
    EXPECT_EQ(back.GetTitle(), QStringLiteral("kit"));
    // Index 2 is PackBits, the value set before saving, so the class has to survive the round
    // trip.
    EXPECT_EQ(back.TiffCompress, 2);
    EXPECT_EQ(back.Resolution, 200);
    EXPECT_EQ(back.Rec().RectKei, 9);
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(PixelAt(*image, x, y), PixelAt(back, x, y));
    BITMAPINFOHEADER h{};
    QemImage info;
    // OpenInfo has to deliver size and frame as Load does; it gets a fresh image so that nothing
    // is left over from the load above.
    ASSERT_EQ(info.OpenInfo(path, &h, &code), 1);
    EXPECT_EQ(h.biWidth, 50);
    EXPECT_EQ(info.Rec().RectKei, 9);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("LibTIFF"), 1);
}
