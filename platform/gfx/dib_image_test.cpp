// Packed-DIB layout checked against Qt's BMP codec, an independent reader
// and writer of the same layout behind a 14-byte file header.
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "platform/gfx/dib_image.h"

namespace {

// Puts the 14 bytes in front that a BMP file has and a packed DIB lacks: the signature, the file
// size at offset 2 and the pixel offset at 10. Without a colour table that offset is 54. The bytes
// between stay zero.
QByteArray WithFileHeader(const QByteArray& dib)
{
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.constData(), sizeof h);
    const int colors = DibColorCount(h);
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const uint32_t size = 14 + static_cast<uint32_t>(dib.size());
    const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(colors);
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    return file + dib;
}

QByteArray StripFileHeader(const QByteArray& bmp) { return bmp.mid(14); }

// Each channel steps by its own amount, so swapped channels, rows or columns show up as wrong
// colours: (1, 0) is 37, 0, 11 and (0, 1) is 0, 59, 11. Alpha is 255 throughout.
QImage TestPattern(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 37 % 256, y * 59 % 256, (x + y) * 11 % 256));
    return img;
}

}  // namespace

TEST(DibImage, PackedDibReadsBackThroughQtsBmpReader)
{
    // Widths 5 and 7 make rows that need padding at 24 bits.
    for (int bits : {24, 32}) {
        // At 24 bits the rows take 15, 21 and 24 bytes, stored in 16, 24 and 24, so width 8 covers
        // the case without padding.
        for (int w : {5, 7, 8}) {
            const QImage src = TestPattern(w, 3);
            const QByteArray dib = ImageToPackedDib(src, bits);
            const QImage viaQt = QImage::fromData(WithFileHeader(dib), "BMP");
            ASSERT_FALSE(viaQt.isNull()) << bits << " bits, width " << w;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(viaQt.pixel(x, y) & 0xFFFFFF, src.pixel(x, y) & 0xFFFFFF) << x << "," << y;
            // The second check reads the block with our own reader. Both sides go to RGB32, which
            // leaves alpha out of the comparison.
            const QImage back = PackedDibToImage(dib.constData(), dib.size());
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), src.convertToFormat(QImage::Format_RGB32));
        }
    }
}

TEST(DibImage, ReadsWhatQtsBmpWriterWrites)
{
    // Qt writes 1-bit, 8-bit palette and 24-bit BMPs, bottom-up and padded.
    QImage rgb = TestPattern(13, 4).convertToFormat(QImage::Format_RGB32);
    // Eleven pixels run into a second byte, so the bit order is tested across a byte boundary. The
    // two colours are neither black nor white, which proves that the table is read.
    QImage mono(11, 3, QImage::Format_Mono);
    mono.setColorTable({qRgb(10, 20, 30), qRgb(200, 210, 220)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) mono.setPixel(x, y, (x + y) % 3 == 0);
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);

    // The pixels are compared as colours, not as indexes, because our reader returns ARGB32
    // whatever depth was stored.
    for (const QImage& img : {rgb, mono, indexed}) {
        QByteArray bmp;
        QBuffer buf(&bmp);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "BMP"));
        const QByteArray dib = StripFileHeader(bmp);
        const QImage ours = PackedDibToImage(dib.constData(), dib.size());
        ASSERT_FALSE(ours.isNull()) << img.format();
        ASSERT_EQ(ours.size(), img.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                EXPECT_EQ(ours.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF)
                    << img.format() << " " << x << "," << y;
    }
}

TEST(DibImage, FourBitAnd555AndTopDown)
{
    // 3 x 2, 4 bits: the leftmost pixel in the high nibble; rows padded to 4 bytes.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[16];
        uint8_t px[8];
    } d4{};
    d4.h.biWidth = 3;
    d4.h.biHeight = 2;
    d4.h.biBitCount = 4;
    d4.h.biClrUsed = 16;
    // A blue ramp lets the index be read back from the colour: entry 15 has a blue of 240, and
    // entry 2 has 32.
    for (int i = 0; i < 16; ++i) d4.c[i] = RGBQUAD{static_cast<BYTE>(i * 16), 0, 0, 0};
    d4.px[0] = 0x12;
    d4.px[1] = 0x30;  // bottom row: 1 2 3
    d4.px[4] = 0xF0;
    d4.px[5] = 0x50;  // top row: 15 0 5
    QImage img = PackedDibToImage(&d4, sizeof d4);
    ASSERT_FALSE(img.isNull());
    // Image row 0 must come from the second stored row, at px[4], because a positive height stores
    // the bottom row first.
    EXPECT_EQ(qBlue(img.pixel(0, 0)), 15 * 16);
    EXPECT_EQ(qBlue(img.pixel(2, 0)), 5 * 16);
    EXPECT_EQ(qBlue(img.pixel(1, 1)), 2 * 16);

    // 16 bits 5-5-5, top-down (negative height): pure red then pure blue.
    struct {
        BITMAPINFOHEADER h;
        uint16_t px[2];
    } d16{};
    d16.h.biWidth = 2;
    // With a height of -1 the reader must take the row count as 1. Two 16-bit pixels fill the
    // 4-byte row exactly.
    d16.h.biHeight = -1;
    d16.h.biBitCount = 16;
    d16.px[0] = 0x7C00;
    d16.px[1] = 0x001F;
    img = PackedDibToImage(&d16, sizeof d16);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(DibImage, RejectsDamagedHeadersAndShortBlocks)
{
    struct {
        BITMAPINFOHEADER h;
        uint8_t px[16];
    } d{};
    d.h.biWidth = 4;
    d.h.biHeight = 4;
    d.h.biBitCount = 24;  // needs 4 rows × 12 bytes
    // The header is acceptable here, so the size check must refuse it: 40 + 48 bytes are needed
    // and the struct has 56.
    EXPECT_TRUE(PackedDibToImage(&d, sizeof d).isNull());
    d.h.biBitCount = 7;
    // A size of -1 switches the length check off, so this refusal and the RLE one can only come
    // from the header check.
    EXPECT_TRUE(PackedDibToImage(&d, -1).isNull());
    d.h.biBitCount = 8;
    d.h.biCompression = 1;  // RLE is not a packed layout we draw
    EXPECT_TRUE(PackedDibToImage(&d, -1).isNull());
    EXPECT_TRUE(PackedDibToImage(nullptr).isNull());
    // Twenty bytes cannot hold the header, so the block is refused before the header is copied.
    EXPECT_TRUE(PackedDibToImage(&d, 20).isNull());
}
