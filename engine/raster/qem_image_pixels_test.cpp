/*
 * Checks the pixel operations of QemImage: turns, crops, block copies, the warp, grey and colour
 * conversions, readout and drawing. Turns and crops of 24-bit images are judged by the netpbm
 * tools, which get the same picture as a PPM through a pipe; those tests are skipped where the
 * tools are absent. The others compare single pixels or whole buffers with values worked out by
 * hand. Small images from CreateDib, with one byte or index changed, set up the edge cases.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>

#include "engine/raster/qem_image.h"
#include "engine/raster/testing/image_fixtures.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_progress.h"
#include "platform/core/testing/judges.h"

using RasterTest::Patterned;
using RasterTest::PixelAt;

namespace {

// A binary PPM of a 24-bit image (top row first, red green blue).
QByteArray ToPpm(const QemImage& image)
{
    // Every row is written without padding, and the maximum value 255 means one byte per channel.
    QByteArray out = QByteArray("P6\n") + QByteArray::number(image.GetWidth()) + ' ' +
                     QByteArray::number(image.GetHeight()) + "\n255\n";
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint32_t v = PixelAt(image, x, y);
            // PixelAt gives a 24-bit pixel as red, green, blue from the high byte down, which is
            // the order PPM wants.
            out.append(static_cast<char>(v >> 16))
                .append(static_cast<char>(v >> 8))
                .append(static_cast<char>(v));
        }
    return out;
}

// Runs a netpbm tool on a PPM; the PPM it writes (empty on failure).
QByteArray RunNetpbm(const QString& tool, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    KivTesting::StartJudge(p, tool, args);
    if (!p.waitForStarted(5000)) return {};
    p.write(input);
    // The tool reads until its input ends, so without closing the channel it would wait and the
    // call would run into the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// pamflip stands for the whole netpbm set; the pamcut test relies on it as well.
bool HaveNetpbm() { return !KivTesting::FindJudge(QStringLiteral("pamflip")).isEmpty(); }

TEST(QemImagePixels, RotateMatchesPamflip)
{
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (pamflip) is not installed";
    // Unequal odd sides expose swapped dimensions, and 7 pixels of 3 bytes are 21 bytes in a
    // 24-byte row, so the padding is exercised too.
    auto image = Patterned(7, 5, 24);
    ASSERT_TRUE(image);
    // The position in this list is the kind passed to Rotate, so the order must follow its
    // numbering.
    const char* flips[] = {"-cw", "-ccw", "-r180", "-tb", "-lr"};
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(flips[kind]);
        std::unique_ptr<QemImage> turned = image->Rotate(kind);
        ASSERT_TRUE(turned);
        const QByteArray judged =
            RunNetpbm(QStringLiteral("pamflip"), {QString::fromLatin1(flips[kind])}, ToPpm(*image));
        ASSERT_FALSE(judged.isEmpty());
        EXPECT_EQ(ToPpm(*turned), judged);
    }
}

TEST(QemImagePixels, CropMatchesPamcut)
{
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (pamcut) is not installed";
    auto image = Patterned(9, 8, 24);
    ASSERT_TRUE(image);
    // Both corners are included: columns 2 to 6 and rows 1 to 5, hence the width and height of 5
    // asked of pamcut.
    std::unique_ptr<QemImage> cut = image->Crop(2, 1, 6, 5);
    ASSERT_TRUE(cut);
    const QByteArray judged = RunNetpbm(QStringLiteral("pamcut"),
                                        {QStringLiteral("-left=2"), QStringLiteral("-top=1"),
                                         QStringLiteral("-width=5"), QStringLiteral("-height=5")},
                                        ToPpm(*image));
    ASSERT_FALSE(judged.isEmpty());
    EXPECT_EQ(ToPpm(*cut), judged);
    // Equal x0 and x1 are refused, although inclusive corners would describe one column.
    EXPECT_EQ(image->Crop(3, 1, 3, 5), nullptr);
}

TEST(QemImagePixels, TurnsAndFlipsOfEveryDepth)
{
    // The depths take different routes: 1 and 4 bits go index by index, while from 8 bits up the
    // flips move whole rows.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        // 10 pixels of 1 bit end in the middle of the second byte, so wrong bit positions at the
        // row's end would show.
        auto image = Patterned(10, 3, bits);
        ASSERT_TRUE(image);
        const int W = 10, H = 3;
        std::unique_ptr<QemImage> cw = image->Rotate(0);
        ASSERT_TRUE(cw);
        ASSERT_EQ(cw->GetWidth(), H);
        ASSERT_EQ(cw->GetHeight(), W);
        std::unique_ptr<QemImage> ccw = image->Rotate(1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The clockwise turn sends (x, y) to (H - 1 - y, x); the counterclockwise one
                // below sends it to (y, W - 1 - x).
                EXPECT_EQ(PixelAt(*cw, H - 1 - y, x), PixelAt(*image, x, y));
                EXPECT_EQ(PixelAt(*ccw, y, W - 1 - x), PixelAt(*image, x, y));
            }
        for (int kind : {2, 3, 4}) {
            // Half turn and flips undo themselves, so applying one twice must give the source
            // back.
            std::unique_ptr<QemImage> twice = image->Rotate(kind)->Rotate(kind);
            ASSERT_TRUE(twice);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) ASSERT_EQ(PixelAt(*twice, x, y), PixelAt(*image, x, y)) << kind;
        }
    }
    auto image = Patterned(4, 4, 8);
    // 5 is the first kind past the valid range.
    EXPECT_EQ(image->Rotate(5), nullptr);
}

// Stops at its first report.
class StopAtOnce : public ZuProgress {
public:
    unsigned GetUpdateMask(unsigned) override { return 1; }
    // A result other than 0 asks the running operation to stop.
    int SetPos(int, int) override { return 1; }
};

TEST(QemImagePixels, RotateTurnsAFrameAndCanBeStopped)
{
    auto image = Patterned(10, 3, 1);
    // A paper frame has its own width and height, which makes the turn of the frame visible.
    image->SetCoordType(CoordInfo::kPaper);
    const double w = image->Rec().PaperSize.width, h = image->Rec().PaperSize.height;
    std::unique_ptr<QemImage> cw = image->Rotate(0);
    EXPECT_EQ(cw->Rec().PaperSize.width, h);
    EXPECT_EQ(cw->Rec().PaperSize.height, w);
    // The clockwise turn puts the source's top-left pixel at the top right.
    EXPECT_EQ(PixelAt(*cw, 2, 0), PixelAt(*image, 0, 0));
    StopAtOnce stop;
    // Starts at a value of its own, so that kCancelled must have been written by Rotate.
    int code = -1;
    EXPECT_EQ(image->Rotate(2, &code, &stop), nullptr);
    EXPECT_EQ(code, QemImage::kCancelled);
}

TEST(QemImagePixels, BlockCopiesClipAndKey)
{
    auto src = Patterned(6, 6, 24);
    QemImage dst;
    // A black canvas, so pixels the copy leaves alone read as 0.
    ASSERT_EQ(dst.CreateDib(5, 5, 24, 0, nullptr, 1, 0x000000), 1);
    // At a negative position only the part inside lands.
    ASSERT_EQ(dst.CopyBlockFromImage(-2, -1, 6, 6, src.get(), 0, 0, 0, 0), 1);
    // Shifted by (-2, -1), target (0, 0) receives source (2, 1). Target column 4 would need source
    // column 6, which a source 6 wide does not have.
    EXPECT_EQ(PixelAt(dst, 0, 0), PixelAt(*src, 2, 1));
    EXPECT_EQ(PixelAt(dst, 3, 4), PixelAt(*src, 5, 5));
    EXPECT_EQ(PixelAt(dst, 4, 4), 0u);  // beyond the source's last column
    EXPECT_TRUE(dst.IsModified());

    // Keyed copy: magenta is skipped; the same key with a top byte copies all.
    QemImage magenta;
    ASSERT_EQ(magenta.CreateDib(3, 1, 24, 0, nullptr, 1, 0xFF00FF), 1);
    // Byte 3 is the blue of pixel 1, so that pixel changes from 0xFF00FF to 0xFF0001 and the key
    // no longer matches it.
    magenta.GetBits()[3] = 1;  // pixel 1 is no longer magenta
    QemImage canvas;
    ASSERT_EQ(canvas.CreateDib(3, 1, 24, 0, nullptr, 1, 0x00FF00), 1);
    ASSERT_EQ(canvas.CopyBlockKeyed(0, 0, 3, 1, &magenta, 0, 0, 0x00FF00FF), 1);
    EXPECT_EQ(PixelAt(canvas, 0, 0), 0x00FF00u);
    EXPECT_EQ(PixelAt(canvas, 1, 0), 0xFF0001u);
    EXPECT_EQ(PixelAt(canvas, 2, 0), 0x00FF00u);
    // A value above 0xFFFFFF switches the key off, so magenta now lands as well.
    ASSERT_EQ(canvas.CopyBlockKeyed(0, 0, 3, 1, &magenta, 0, 0, 0x01FF00FF), 1);
    EXPECT_EQ(PixelAt(canvas, 0, 0), 0xFF00FFu);

    // 32-bit pixels of alpha 0 stay out of a 24-bit image unless flags bit 0.
    QemImage clear;
    ASSERT_EQ(clear.CreateDib(1, 1, 32, 0, nullptr, 1, 0x00123456), 1);
    QemImage target;
    ASSERT_EQ(target.CreateDib(1, 1, 24, 0, nullptr, 1, 0), 1);
    target.CopyBlockFromImage(0, 0, 1, 1, &clear, 0, 0, 0, 0);
    EXPECT_EQ(PixelAt(target, 0, 0), 0u);
    target.CopyBlockFromImage(0, 0, 1, 1, &clear, 0, 0, 0, 1);
    // The fill 0x00123456 is a COLORREF with red 0x56 in its low byte, while PixelAt puts red
    // highest, hence 0x563412.
    EXPECT_EQ(PixelAt(target, 0, 0), 0x563412u);

    // Formats that do not fit are refused.
    auto one = Patterned(4, 4, 1);
    EXPECT_EQ(target.CopyBlockFromImage(0, 0, 1, 1, one.get(), 0, 0, 0, 0), 0);
    // Compatibility has a direction: a 1-bit destination takes only 1-bit sources, while a 24-bit
    // one takes several depths.
    EXPECT_EQ(IsDibCopyCompatible(one->GetDib(), target.GetDib()), 0);
    EXPECT_EQ(IsDibCopyCompatible(target.GetDib(), src->GetDib()), 1);
}

TEST(QemImagePixels, WarpOfTheImageCornersGivesTheImageAndOutsideGivesBackground)
{
    auto image = Patterned(8, 6, 24);
    // The corners are outer pixel edges, not centres: column j samples at (j + 0.5) / 8 * 8 = j +
    // 0.5, whose floor is j, so the warp reproduces the image exactly.
    const _FPOINT corners[4] = {{0, 0}, {8, 0}, {8, 6}, {0, 6}};
    std::unique_ptr<QemImage> same = image->WarpQuad(8, 6, corners, nullptr);
    ASSERT_TRUE(same);
    // The whole buffers can be compared because 8 pixels of 3 bytes fill 24 bytes without padding.
    EXPECT_EQ(std::memcmp(same->GetBits(), image->GetBits(), static_cast<size_t>(image->GetRowBytes() * 6)),
              0);
    EXPECT_EQ(same->GetItemCount(), 4);

    const _FPOINT outside[4] = {{100, 100}, {108, 100}, {108, 106}, {100, 106}};
    // Left, top, right, bottom: the width is 8 + 1 + 3 = 12 and the height 6 + 2 + 4 = 12.
    const int margins[4] = {1, 2, 3, 4};
    std::unique_ptr<QemImage> empty = image->WarpQuad(8, 6, outside, margins);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetWidth(), 12);
    EXPECT_EQ(empty->GetHeight(), 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(PixelAt(*empty, x, y), 0xFFFFFFu);
    EXPECT_EQ(image->WarpQuad(0, 6, corners, nullptr), nullptr);
}

TEST(QemImagePixels, GreyValuesFollowTheOneRule)
{
    struct Case {
        // A COLORREF, so 0x0000FF is red and 0xFF0000 is blue. In each case the 4-bit grey is the
        // 8-bit grey divided by 16, rounded down: 150 gives 9.
        int32_t fill;
        uint32_t grey8, grey4;
    } cases[] = {{0x0000FF, 76, 4}, {0x00FF00, 150, 9}, {0xFF0000, 28, 1}, {0xFFFFFF, 255, 15}, {0, 0, 0}};
    for (const Case& c : cases) {
        for (int bits : {24, 32}) {
            QemImage image;
            ASSERT_EQ(image.CreateDib(3, 2, bits, 0, nullptr, 1, c.fill), 1);
            std::unique_ptr<QemImage> g8 = image.ToGray8();
            std::unique_ptr<QemImage> g4 = image.ToGray4();
            ASSERT_TRUE(g8 && g4);
            EXPECT_EQ(g8->GetBitCount(), 8);
            EXPECT_EQ(g8->GetColorsUsed(), 256);
            EXPECT_EQ(PixelAt(*g8, 2, 1), c.grey8) << std::hex << c.fill;
            EXPECT_EQ(PixelAt(*g4, 2, 1), c.grey4) << std::hex << c.fill;
            EXPECT_EQ(g4->GetColorTable()[15], (RGBQUAD{255, 255, 255, 0}));
        }
    }
    // Indices past the table turn white; too shallow sources give nothing.
    QemImage indexed;
    // RGBQUAD lists blue, green, red, so the first entry is pure red, whose grey is 76.
    RGBQUAD two[2] = {{0, 0, 255, 0}, {0, 0, 0, 0}};
    ASSERT_EQ(indexed.CreateDib(2, 1, 8, 2, two, 3, 0x0000FF), 1);
    // Sets the table to exactly two entries, which puts index 200 past its end.
    indexed.GetDib()->biClrUsed = 2;
    indexed.GetBits()[0] = 0;
    indexed.GetBits()[1] = 200;
    std::unique_ptr<QemImage> g8 = indexed.ToGray8();
    ASSERT_TRUE(g8);
    EXPECT_EQ(PixelAt(*g8, 0, 0), 76u);
    EXPECT_EQ(PixelAt(*g8, 1, 0), 255u);
    EXPECT_EQ(indexed.ToGray4()->GetBitCount(), 4);
    auto four = Patterned(3, 3, 4);
    // A 4-bit source is too shallow for 8-bit grey but is accepted for 4-bit grey.
    EXPECT_EQ(four->ToGray8(), nullptr);
    EXPECT_NE(four->ToGray4(), nullptr);
}

TEST(QemImagePixels, IndexedToTrueColourAndBack)
{
    // 9 pixels need a second byte, so the conversion has to cross a byte boundary.
    QemImage mono;
    const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    ASSERT_EQ(mono.CreateDib(9, 2, 1, 2, bw, 1, 0), 1);
    // The first stored row is the bottom one, which is why the white pixel is looked for at y = 1.
    mono.GetBits()[0] = 0x80;  // first pixel of the bottom row white
    std::unique_ptr<QemImage> rgb = mono.ToRgb24From1();
    ASSERT_TRUE(rgb);
    EXPECT_EQ(PixelAt(*rgb, 0, 1), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(*rgb, 1, 1), 0u);
    // Each of these converters takes one source depth; 1-bit pixels given to the 8-bit one yield
    // null.
    EXPECT_EQ(mono.ToRgb24From8(), nullptr);
    auto eight = Patterned(5, 4, 8);
    std::unique_ptr<QemImage> from8 = eight->ToTrueColor(255);
    // For an indexed image PixelAt returns the index, so the expected colour has to be fetched
    // from the table.
    const RGBQUAD c = eight->GetColorTable()[PixelAt(*eight, 3, 2)];
    EXPECT_EQ(PixelAt(*from8, 3, 2), (uint32_t{c.rgbRed} << 16) | (uint32_t{c.rgbGreen} << 8) | c.rgbBlue);
    auto four = Patterned(5, 4, 4);
    const RGBQUAD c4 = four->GetColorTable()[PixelAt(*four, 4, 3)];
    EXPECT_EQ(PixelAt(*four->ToRgb24From4(), 4, 3),
              (uint32_t{c4.rgbRed} << 16) | (uint32_t{c4.rgbGreen} << 8) | c4.rgbBlue);

    // The 1-bit normal form: the lighter colour first, the picture the same.
    std::unique_ptr<QemImage> before = mono.ToRgb24From1();
    mono.NormalizeMonochrome();
    EXPECT_EQ(mono.GetColorTable()[0], (RGBQUAD{255, 255, 255, 0}));
    // With the table entries swapped, the indices must be inverted to keep the picture: 0x80
    // becomes 0x7F, a 0 for the white pixel and ones for the black.
    EXPECT_EQ(mono.GetBits()[0], 0x7F);
    std::unique_ptr<QemImage> after = mono.ToRgb24From1();
    EXPECT_EQ(
        std::memcmp(before->GetBits(), after->GetBits(), static_cast<size_t>(before->GetRowBytes() * 2)), 0);
    mono.NormalizeMonochrome();  // already normal: nothing changes
    EXPECT_EQ(mono.GetBits()[0], 0x7F);
}

TEST(QemImagePixels, AlphaKeyAndBlendOverWhite)
{
    QemImage image;
    ASSERT_EQ(image.CreateDib(2, 1, 24, 0, nullptr, 1, 0x0000FF), 1);
    image.GetBits()[3] = 9;  // second pixel blue 9
    // Pixels of the key colour, red, get alpha 0 and the others the given alpha of 128.
    std::unique_ptr<QemImage> keyed = image.ToAlpha32(0x0000FF, 128);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(PixelAt(*keyed, 0, 0) >> 24, 0u);
    EXPECT_EQ(PixelAt(*keyed, 1, 0) >> 24, 128u);
    std::unique_ptr<QemImage> blended = keyed->BlendTo24();
    ASSERT_TRUE(blended);
    EXPECT_EQ(PixelAt(*blended, 0, 0), 0xFFFFFFu);  // alpha 0: all white
    // Red 255 at alpha 128 over white stays 255; blue 9: (9 x 128 + 255 x 127) / 255.
    EXPECT_EQ(PixelAt(*blended, 1, 0) & 0xFF, static_cast<uint32_t>((9 * 128 + 255 * 127) / 255));
    // A 24-bit image has no alpha to blend by, so the result is null.
    EXPECT_EQ(image.BlendTo24(), nullptr);
}

TEST(QemImagePixels, PixelReadoutByDepthAndFlags)
{
    QemImage image;
    ASSERT_EQ(image.CreateDib(3, 2, 24, 0, nullptr, 1, 0x030201), 1);
    std::vector<int32_t> values{42};
    // The left edge 2 lies past the right edge 1; the call fails and leaves the caller's vector
    // untouched.
    EXPECT_EQ(image.GetPixels(2, 0, 1, 1, values, 0), 0);
    EXPECT_EQ(values, std::vector<int32_t>{42});
    // Both corners are included: columns 1 to 2 and rows 0 to 1 make 4 values.
    ASSERT_EQ(image.GetPixels(1, 0, 2, 1, values, 0), 1);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 0x010203);  // b0 + 256 b1 + 65536 b2 with bytes 03 02 01
    ASSERT_EQ(image.GetAllPixels(values, 2), 1);
    EXPECT_EQ(values.size(), 6u);
    // Flag 2 gives a COLORREF: bytes 03 02 01 are blue, green, red, so red 01 ends up lowest.
    EXPECT_EQ(values[5], 0x030201);

    // Stored as blue 0x10, green 0x20, red 0x30; three different values tell the two colour orders
    // below apart.
    RGBQUAD table[2] = {{0x10, 0x20, 0x30, 0}, {0, 0, 0, 0}};
    QemImage indexed;
    ASSERT_EQ(indexed.CreateDib(2, 1, 8, 2, table, 3, 0x302010), 1);
    indexed.GetDib()->biClrUsed = 2;
    indexed.GetBits()[1] = 7;
    ASSERT_EQ(indexed.GetAllPixels(values, 1), 1);
    EXPECT_EQ(values[0], 0x302010);  // R << 16 | G << 8 | B
    EXPECT_EQ(values[1], 7);         // past the table: the index
    ASSERT_EQ(indexed.GetAllPixels(values, 3), 1);
    EXPECT_EQ(values[0], 0x102030);  // COLORREF
    ASSERT_EQ(indexed.GetAllPixels(values, 0), 1);
    // Without flags an indexed image returns the bare index, here 0.
    EXPECT_EQ(values[0], 0);
}

}  // namespace

namespace {

TEST(QemImagePixels, DrawToDcCopiesOrKeysOutTheColour)
{
    auto image = Patterned(6, 4, 24);
    QImage target(6, 4, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        std::unique_ptr<CDC> dc = CDC::FromImage(&target);
        ASSERT_TRUE(dc);
        // 0x1000000 is the first value above every colour, so the image is drawn without a key.
        EXPECT_EQ(image->DrawToDC(dc.get(), 0, 0, 6, 4, 0x1000000), 1);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.pixel(x, y) & 0xFFFFFF, PixelAt(*image, x, y)) << x << "," << y;

    // The colour of pixel (0, 0) is left out: the target keeps its own there.
    const uint32_t first = PixelAt(*image, 0, 0);
    // Swaps red and blue, since PixelAt has red highest while a COLORREF has it lowest.
    const COLORREF key = ((first & 0xFF) << 16) | (first & 0xFF00) | ((first >> 16) & 0xFF);
    target.fill(Qt::black);
    {
        std::unique_ptr<CDC> dc = CDC::FromImage(&target);
        image->DrawToDC(dc.get(), 0, 0, 6, 4, key);
    }
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0u);
    // A neighbour of another colour is still drawn, which shows that the key removed one colour
    // and not the whole picture.
    EXPECT_EQ(target.pixel(1, 0) & 0xFFFFFF, PixelAt(*image, 1, 0));
    QemImage empty;
    EXPECT_EQ(empty.DrawToDC(nullptr, 0, 0, 1, 1, 0), 0);
}

}  // namespace
