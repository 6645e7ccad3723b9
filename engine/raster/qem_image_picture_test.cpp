/*
 * Checks QemImage::DecodeSideImage against fixture files in three ways: success by kind or by
 * content, the transparent index of a palette PNG, and refusal. The helpers read a fixture into
 * memory and then read pixels straight from the decoded DIB, so the checks do not lean on
 * QemImage's own pixel readers. A pixel is compared with the formula the fixtures were drawn from.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "engine/raster/qem_image.h"

namespace {

QString Data(const char* name) { return QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name); }

QByteArray Bytes(const char* name)
{
    QFile f(Data(name));
    // A fixture that cannot be opened gives an empty array, for which DecodeSideImage returns 0,
    // so a missing file fails the test that needed it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The picture of the file fixtures (make_file_fixtures.sh) at (x, y) from the top.
COLORREF Source(int x, int y) { return RGB(40 * x + 10, 60 * y + 5, (13 * x * y) % 256); }

COLORREF Pixel(const QemImage& image, int x, int y)
{
    const BITMAPINFOHEADER* dib = image.GetDib();
    // Rows are padded to whole 32-bit words: 6 pixels of 24 bits are 144 bits, five words, 20
    // bytes.
    const int64_t stride = ((int64_t(dib->biWidth) * dib->biBitCount + 31) / 32) * 4;
    const RGBQUAD* table = ZuDib::Colors(dib);
    // The pixels begin right after biClrUsed table entries, and the bottom row is stored first, so
    // row y from the top lies at biHeight - 1 - y.
    const uint8_t* row =
        reinterpret_cast<const uint8_t*>(table + dib->biClrUsed) + (dib->biHeight - 1 - y) * stride;
    if (dib->biBitCount == 8) return RGB(table[row[x]].rgbRed, table[row[x]].rgbGreen, table[row[x]].rgbBlue);
    const uint8_t* p = row + x * (dib->biBitCount / 8);
    return RGB(p[2], p[1], p[0]);
}

}  // namespace

TEST(QemImagePicture, FetchedBytesDecodeByTheirKindOrTheirContent)
{
    // Sizes as ImageMagick's identify gives them.
    struct Case {
        const char* file;
        const char* kind;
        // Without a path an empty kind tries PNG and JPEG only; the TIFF and BMP cases need the
        // path to be decoded.
        bool withPath;  // the bytes also lie in the file (the content route)
        int width, height;
    } cases[] = {
        {"files/rgb24_300dpi.png", ".png", false, 6, 4},
        {"files/gps_mm.jpg", ".jpg", false, 36, 24},
        {"files/rgb24_300dpi.png", "", false, 6, 4},
        {"files/gps_mm.jpg", "", false, 36, 24},
        {"files/plain.tif", "", true, 6, 4},
        {"files/rgb24_v3.bmp", "", true, 6, 4},
    };
    for (const Case& c : cases) {
        QemImage image;
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int32_t transparent = -1;
        ASSERT_EQ(image.DecodeSideImage(Bytes(c.file), QLatin1String(c.kind),
                                        c.withPath ? Data(c.file) : QString(), &transparent),
                  1)
            << c.file << " " << c.kind;
        ASSERT_EQ(image.GetWidth(), c.width) << c.file;
        ASSERT_EQ(image.GetHeight(), c.height) << c.file;
        EXPECT_EQ(transparent, 0) << c.file;
        // JPEG is lossy: its pixels are not compared.
        if (c.width == 6) {
            // Source(3, 2) is RGB(130, 125, 78), three different values, so swapped channels would
            // show.
            EXPECT_EQ(Pixel(image, 3, 2), Source(3, 2)) << c.file;
        }
    }
    // The engine's own image file hands its pixels over.
    QemImage rez;
    ASSERT_EQ(rez.DecodeSideImage(Bytes("image_v700.rez"), QStringLiteral(".rez"), {}, nullptr), 1);
    EXPECT_EQ(rez.GetWidth(), 4);
    EXPECT_EQ(rez.GetHeight(), 3);
}

TEST(QemImagePicture, APalettePngReportsItsTransparentIndex)
{
    // ImageMagick made the pixel (0, 0) transparent: its index, with bit 31.
    QemImage image;
    int32_t transparent = 0;
    ASSERT_EQ(image.DecodeSideImage(Bytes("files/pal8_trns.png"), QStringLiteral(".png"), {}, &transparent),
              1);
    ASSERT_EQ(image.GetBitCount(), 8);
    ASSERT_NE(uint32_t(transparent) & 0x80000000u, 0u);
    // The low 24 bits hold the index, once the mark in bit 31 is masked off.
    const uint32_t index = uint32_t(transparent) & 0xFFFFFF;
    ASSERT_LT(index, uint32_t(image.GetColorsUsed()));
    // The top row is stored last, so it begins height - 1 padded rows after the colour table.
    const uint8_t* row0 =
        reinterpret_cast<const uint8_t*>(ZuDib::Colors(image.GetDib()) + image.GetColorsUsed()) +
        (image.GetHeight() - 1) * ((int64_t(image.GetWidth()) * 8 + 31) / 32) * 4;
    EXPECT_EQ(row0[0], index);
}

TEST(QemImagePicture, WhatNoReaderTakesLeavesTheImageAsItWas)
{
    QemImage image;
    // The image must hold a picture first, or the failed calls below would have nothing to
    // disturb.
    ASSERT_EQ(image.DecodeSideImage(Bytes("files/rgb24_v3.bmp"), {}, Data("files/rgb24_v3.bmp"), nullptr), 1);
    const BITMAPINFOHEADER* before = image.GetDib();
    EXPECT_EQ(image.DecodeSideImage("<html>login</html>", {}, {}, nullptr), 0);
    // A named kind is binding: TIFF bytes called .png are tried as PNG alone, without a fall back
    // to their content.
    EXPECT_EQ(image.DecodeSideImage(Bytes("files/plain.tif"), QStringLiteral(".png"), {}, nullptr), 0);
    EXPECT_EQ(image.DecodeSideImage({}, QStringLiteral(".jpg"), {}, nullptr), 0);
    // The same pointer shows that a failed decode did not even replace the DIB with an equal one.
    EXPECT_EQ(image.GetDib(), before);

    image.SetTransparentColor(0xFF123456);
    EXPECT_EQ(image.GetTransparent(), 1);
    EXPECT_EQ(image.GetTransparentColor(), 0x123456u);
}
