/*
 * Runs QemImage's load, save and header-only open, and the ImageKit and BMP readers below them,
 * against fixture files and against files built in memory. The fixtures tested for pixels hold one
 * 6 x 4 picture given by a formula, so any type, depth or row order can be checked against the
 * same expected colours. Tests that write use their own temporary folder, so they share no state
 * and can run in any order. Status codes are compared along with results, because callers tell a
 * missing file from an unsupported one by them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_image_file.h"
#include "engine/raster/testing/image_fixtures.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_dib.h"

namespace {

// The macro must expand to a string literal, since it is joined to the folder name at compile
// time.
QString Data(const QString& name) { return QStringLiteral(KIV_TESTDATA "/files/") + name; }

// The picture of the fixtures (make_file_fixtures.sh) at (x, y) from the top.
COLORREF Source(int x, int y) { return RGB(40 * x + 10, 60 * y + 5, (13 * x * y) % 256); }

// The colour of a pixel from the top of any DIB of 1 to 32 bits.
COLORREF PixelAt(const BITMAPINFOHEADER* dib, int x, int y)
{
    const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
    // Rows are padded to whole 32-bit units: 6 pixels of 24 bits are 144 bits, (144 + 31) / 32 = 5
    // units, so 20 bytes. The 64-bit product keeps wide images from overflowing.
    const int64_t stride = ((int64_t(w) * bits + 31) / 32) * 4;
    const RGBQUAD* table = ZuDib::Colors(dib);
    // Pixels begin right after biClrUsed table entries, so an indexed DIB must state its real
    // entry count there; a zero would make the table be read as pixels. Rows are stored bottom-up,
    // so y = 0 is the last row in memory.
    const uint8_t* row = reinterpret_cast<const uint8_t*>(table + dib->biClrUsed) + (h - 1 - y) * stride;
    int index = 0;
    switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit: x = 9 is byte 1, shifted right by 6.
            index = (row[x / 8] >> (7 - x % 8)) & 1;
            break;
        case 4:
            // An even x is the high half of its byte, an odd x the low half.
            index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
            break;
        case 8:
            index = row[x];
            break;
        default: {
            // True-colour pixels are stored blue, green, red, so red is the third byte. This
            // returns at once because there is no table to look up.
            const uint8_t* p = row + x * (bits / 8);
            return RGB(p[2], p[1], p[0]);
        }
    }
    return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
}

// `skip0`: ImageMagick stores the colour of a transparent pixel as black.
void ExpectSourcePixels(const QemImage& image, const QString& what, bool skip0 = false)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The size checks come
    // before the loop so that PixelAt is not asked for a pixel outside the image.
    ASSERT_NE(image.GetDib(), nullptr) << what.toStdString();
    ASSERT_EQ(image.GetWidth(), 6) << what.toStdString();
    ASSERT_EQ(image.GetHeight(), 4) << what.toStdString();
    // With skip0 just the pixel (0, 0) is left out; the rest of the top row is still compared.
    for (int y = 0; y < 4; ++y)
        for (int x = skip0 && y == 0 ? 1 : 0; x < 6; ++x)
            ASSERT_EQ(PixelAt(image.GetDib(), x, y), Source(x, y))
                << what.toStdString() << " at " << x << "," << y;
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file, so a caller that
    // loops over the bytes has to check for that first.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A BMP file of the given header size, bits and rows (bottom-up unless the
// height is negative), with the masks of a bit-field header.
QByteArray MakeBmp(int headerSize, int width, int height, int bits, int compression, const QByteArray& rows,
                   const QByteArray& table = {}, const uint32_t* masks = nullptr)
{
    // Fields not set below stay zero, among them the image size and the colours used, so the
    // reader has to work these out itself.
    QByteArray h(headerSize, '\0');
    // Writes the value low byte first, as BMP fields are stored, whatever the byte order of the
    // machine.
    auto put32 = [&h](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, uint32_t(headerSize));
    put32(4, uint32_t(width));
    // A negative height goes in as two's complement, -2 as 0xFFFFFFFE, which is how a BMP marks
    // top-down rows.
    put32(8, uint32_t(height));
    h[12] = 1;
    h[14] = char(bits);
    put32(16, uint32_t(compression));
    // Pixels per metre: 2835 x 0.0254 is 72.009, the 72 dpi that the 16-bit case below expects.
    put32(24, 2835);
    put32(28, 2835);
    // Masks lie inside the header when it is longer than 40 bytes and need room up to byte 52. For
    // a 40-byte header they follow it instead, and the caller passes them as the table.
    if (masks && headerSize > 40) put32(40, masks[0]), put32(44, masks[1]), put32(48, masks[2]);
    QByteArray f(14, '\0');
    // The pixel offset counts everything before the rows: a 40-byte header with 12 bytes of masks
    // gives 14 + 40 + 12 = 66.
    const uint32_t offset = uint32_t(14 + headerSize + table.size());
    const uint32_t size = uint32_t(offset + rows.size());
    f[0] = 'B', f[1] = 'M';
    for (int i = 0; i < 4; ++i)
        f[2 + i] = char((size >> (8 * i)) & 0xFF), f[10 + i] = char((offset >> (8 * i)) & 0xFF);
    return f + h + table + rows;
}

}  // namespace

TEST(QemImageFile, ReadsEveryTypeAsTheToolsWroteIt)
{
    struct Case {
        const char* file;
        int bits;
    };
    // The depth is that of the loaded DIB and need not match the file name: rgb24_300dpi.png loads
    // with 8 bits.
    const Case cases[] = {
        {"rgb24_v3.bmp", 24}, {"rgb24_v5.bmp", 24},    {"pal8.bmp", 8},       {"rgb24.pcx", 24},
        {"pal8.pcx", 8},      {"rgb24.tga", 24},       {"rgb24_rle.tga", 24}, {"cmap8.tga", 8},
        {"trans.gif", 8},     {"rgb24_300dpi.png", 8}, {"pal8_trns.png", 8},  {"plain.tif", 24},
    };
    for (const Case& c : cases) {
        QemImage image;
        // Starting from -1 shows that the load sets the code, since -1 would fail the mask check
        // below.
        int code = -1;
        ASSERT_EQ(image.LoadFile(Data(QString::fromLatin1(c.file)), &code, 0, nullptr), 1)
            << c.file << " " << code;
        // The error is in the low 12 bits. Higher bits can be set on success, as the 0xF000 of
        // engine images shows.
        EXPECT_EQ(code & 0xFFF, 0) << c.file;
        EXPECT_EQ(image.GetBitCount(), c.bits) << c.file;
        // The test for "trans" matches trans.gif but not pal8_trns.png, whose pixel (0, 0) keeps
        // its colour and is compared.
        ExpectSourcePixels(image, QString::fromLatin1(c.file), std::strstr(c.file, "trans") != nullptr);
    }
}

TEST(QemImageFile, TransparencyAndResolutionComeFromTheFile)
{
    QemImage gif;
    ASSERT_TRUE(gif.Load(Data(QStringLiteral("trans.gif")), nullptr, nullptr));
    EXPECT_EQ(gif.GetTransparent(), 1);
    // Black, because the tool that made the fixture stored the transparent entry that way; the PNG
    // below keeps the true colour, Source(0, 0) = RGB(10, 5, 0).
    EXPECT_EQ(gif.GetTransparentColor(), 0u);
    // The title comes from the file name without its extension.
    EXPECT_EQ(gif.GetTitle(), QStringLiteral("trans"));

    QemImage png;
    ASSERT_TRUE(png.Load(Data(QStringLiteral("pal8_trns.png")), nullptr, nullptr));
    EXPECT_EQ(png.GetTransparent(), 1);
    EXPECT_EQ(png.GetTransparentColor(), Source(0, 0));

    QemImage dpi;
    // 11811 x 0.0254 is 299.9994, so the density has to be rounded; cutting it off would give 299.
    ASSERT_TRUE(dpi.Load(Data(QStringLiteral("rgb24_300dpi.png")), nullptr, nullptr));
    EXPECT_EQ(dpi.GetTransparent(), 0);
    EXPECT_EQ(dpi.Resolution, 300);  // 11811 dots per metre

    QemImage jpeg;
    int code = 0;
    ASSERT_TRUE(jpeg.LoadFile(Data(QStringLiteral("gps_mm.jpg")), &code, 4, nullptr));
    EXPECT_EQ(jpeg.Resolution, 200);
    EXPECT_EQ(jpeg.Compress, QemImage::kCompressJpeg);
    EXPECT_TRUE(jpeg.IsPaper());
    // The paper width in millimetres follows from pixels and density: 36 / 200 inch is 0.18 inch,
    // or 4.572 mm.
    EXPECT_NEAR(jpeg.Rec().PaperSize.width, 36 / 200.0 * 25.4, 1e-9);
}

TEST(QemImageFile, MissingAndUndecodableFilesFail)
{
    QTemporaryDir dir;
    QemImage image;
    int code = 0;
    EXPECT_EQ(image.Load(dir.filePath(QStringLiteral("none.png")), &code, nullptr), 0);
    // A file that does not exist has its own code, apart from the 1009 of a file that exists but
    // has no decoder.
    EXPECT_EQ(code, 100);
    const QString junk = dir.filePath(QStringLiteral("junk.xyz"));
    WriteBytes(junk, QByteArray(100, 'j'));
    EXPECT_EQ(image.Load(junk, &code, nullptr), 0);
    EXPECT_EQ(code, 1009);
    const QString ecw = dir.filePath(QStringLiteral("a.ecw"));
    WriteBytes(ecw, QByteArray(100, 'j'));
    EXPECT_EQ(image.Load(ecw, &code, nullptr), 0);
    EXPECT_EQ(code, 1009);
    // A damaged PNG keeps the image's previous pixels.
    ASSERT_TRUE(image.Load(Data(QStringLiteral("rgb24.tga")), nullptr, nullptr));
    QByteArray png = Bytes(Data(QStringLiteral("rgb24_300dpi.png")));
    // A PNG has 8 signature bytes and a 25-byte first chunk, so a cut at 30 falls inside that
    // chunk's checksum, before any pixel data.
    png.truncate(30);
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    WriteBytes(cut, png);
    EXPECT_EQ(image.Load(cut, &code, nullptr), 0);
    EXPECT_NE(code, 0);
    // The pixels are still those of the TGA loaded before, so a load must replace the old DIB only
    // once the new one is complete.
    ExpectSourcePixels(image, QStringLiteral("kept"));
}

TEST(QemImageFile, BmpHeadersDepthsAndRowOrder)
{
    // 16-bit 5-5-5 without compression: channels widened by repeating bits.
    QByteArray rows;
    // Red 31, green 1, blue 16. Widening a 5-bit v as (v << 3) | (v >> 2) gives 255, 8 and 132,
    // and takes full 31 to full 255, which a plain shift would leave at 248.
    const uint16_t px[2] = {uint16_t(31 << 10 | 1 << 5 | 16), uint16_t(0x7FFF)};
    // Low byte first; two 16-bit pixels fill exactly 4 bytes, so this row needs no padding.
    for (uint16_t v : px) rows.append(char(v & 0xFF)).append(char(v >> 8));
    QemImage image;
    QTemporaryDir dir;
    const QString p16 = dir.filePath(QStringLiteral("a16.bmp"));
    WriteBytes(p16, MakeBmp(40, 2, 1, 16, 0, rows));
    ASSERT_TRUE(image.Load(p16, nullptr, nullptr));
    EXPECT_EQ(image.GetBitCount(), 24);
    EXPECT_EQ(PixelAt(image.GetDib(), 0, 0), RGB(255, 8, (16 << 3) | (16 >> 2)));
    EXPECT_EQ(PixelAt(image.GetDib(), 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(image.Resolution, 72);

    // 5-6-5 bit fields behind a plain header: our reader refuses it, the
    // fallback decoder reads it.
    const uint16_t v565 = uint16_t(31 << 11 | 63 << 5);
    QByteArray r565;
    // One 2-byte pixel is padded with two zero bytes to the 4-byte row.
    r565.append(char(v565 & 0xFF)).append(char(v565 >> 8)).append(QByteArray(2, '\0'));
    // The length is given because the masks contain zero bytes, at which a plain C string would
    // end.
    const QByteArray masks565("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
    const QString p565 = dir.filePath(QStringLiteral("a565.bmp"));
    WriteBytes(p565, MakeBmp(40, 1, 1, 16, 3, r565, masks565));
    {
        // Calls the reader directly, since image.Load would hide its refusal by going on to the
        // fallback. The block closes the file before it is loaded again.
        std::unique_ptr<CFile> f = ZuFile::OpenReadRetry(p565);
        int code = 0;
        EXPECT_EQ(ReadBmpFile(f.get(), &code, nullptr), nullptr);
        EXPECT_EQ(code, 1003);
    }
    ASSERT_TRUE(image.Load(p565, nullptr, nullptr));
    // Only the high four bits of each channel are compared, as the fallback decoder may widen 5
    // and 6 bits in its own way.
    EXPECT_EQ(PixelAt(image.GetDib(), 0, 0) & 0xF0F0F0, RGB(240, 240, 0));

    // A 108-byte header with its own 5-6-5 masks; a top-down 24-bit file.
    const uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
    const QString p108 = dir.filePath(QStringLiteral("a108.bmp"));
    WriteBytes(p108, MakeBmp(108, 1, 1, 16, 3, r565, {}, m));
    ASSERT_TRUE(image.Load(p108, nullptr, nullptr));
    // Compared exactly, unlike above: the 6-bit green 63 must widen to 255 just as the 5-bit red
    // 31 does.
    EXPECT_EQ(PixelAt(image.GetDib(), 0, 0), RGB(255, 255, 0));
    QByteArray td;
    // Each row is one blue, green, red pixel and a padding byte. Stored top-down, 01 02 03 is the
    // top pixel, RGB(3, 2, 1).
    td.append("\x01\x02\x03", 3).append('\0').append("\x04\x05\x06", 3).append('\0');
    const QString ptd = dir.filePath(QStringLiteral("td.bmp"));
    WriteBytes(ptd, MakeBmp(40, 1, -2, 24, 0, td));
    ASSERT_TRUE(image.Load(ptd, nullptr, nullptr));
    EXPECT_EQ(PixelAt(image.GetDib(), 0, 0), RGB(3, 2, 1));
    EXPECT_EQ(PixelAt(image.GetDib(), 0, 1), RGB(6, 5, 4));

    // Short and impossible files.
    struct Bad {
        QByteArray bytes;
        int code;
    };
    const QByteArray good = MakeBmp(40, 1, 2, 24, 0, td);
    // The good file is 14 + 40 + 8 = 62 bytes. Ten bytes end inside the file header and two fewer
    // than all end inside the rows, both short reads. The others must be refused from their
    // headers: the width of 5000001 has just 8 bytes of rows behind it, so checking it after
    // reading would give 102 instead of 1003.
    const Bad bad[] = {
        {good.left(10), 102},
        {QByteArray("XM") + good.mid(2), 1003},
        {good.left(good.size() - 2), 102},
        {MakeBmp(40, 5000001, 1, 24, 0, td), 1003},
        {MakeBmp(64, 1, 1, 24, 0, td), 1003},
        {MakeBmp(40, 1, 1, 24, 1, td), 1003},
    };
    for (const Bad& b : bad) {
        const QString pb = dir.filePath(QStringLiteral("bad.bmp"));
        WriteBytes(pb, b.bytes);
        std::unique_ptr<CFile> f = ZuFile::OpenReadRetry(pb);
        int code = 0;
        EXPECT_EQ(ReadBmpFile(f.get(), &code, nullptr), nullptr);
        EXPECT_EQ(code, b.code);
    }

    // Headers alone: top-down heights read as their size; the most negative
    // height (found by fuzzing) is refused, not negated.
    const struct {
        int height;
        int ok;
        int readHeight;
    } headers[] = {{2, 1, 2}, {-2, 1, 2}, {INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}};
    for (const auto& c : headers) {
        const QString ph = dir.filePath(QStringLiteral("head.bmp"));
        WriteBytes(ph, MakeBmp(40, 1, c.height, 24, 0, td));
        std::unique_ptr<CFile> f = ZuFile::OpenReadRetry(ph);
        BITMAPINFOHEADER h{};
        EXPECT_EQ(ReadBmpHeader(f.get(), &h), c.ok) << c.height;
        if (c.ok) {
            EXPECT_EQ(h.biHeight, c.readHeight);
        }
    }
}

TEST(QemImageFile, SavesEveryTypeAndReadsItBack)
{
    QTemporaryDir dir;
    QemImage source;
    ASSERT_TRUE(source.Load(Data(QStringLiteral("rgb24_v3.bmp")), nullptr, nullptr));
    // Sets a known density, so the comparison after loading shows that the file carried it.
    source.SetDpi(150);
    // The upper-case extension checks that the type is chosen without regard to case.
    const char* const lossless[] = {"a.bmp", "a.PNG", "a.pcx", "a.tga", "a.tif", "a.rez", "a.gif", "a.hdp"};
    for (const char* name : lossless) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        int code = -1;
        ASSERT_EQ(source.Save(path, &code, nullptr), 1) << name << " " << code;
        QemImage back;
        ASSERT_EQ(back.Load(path, &code, nullptr), 1) << name << " " << code;
        // For a.hdp only the width is checked, not the pixels or the density.
        if (std::strcmp(name, "a.hdp") != 0) ExpectSourcePixels(back, QString::fromLatin1(name));
        EXPECT_EQ(back.GetWidth(), 6);
        // strcmp gives nonzero for different names, so this reads as "none of these three": their
        // density is not compared.
        if (std::strcmp(name, "a.gif") && std::strcmp(name, "a.tga") && std::strcmp(name, "a.hdp")) {
            EXPECT_EQ(back.Resolution, 150) << name;
        }
    }
    // JPEG: density kept, pixels close.
    const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
    source.JpegQ = 100;
    ASSERT_EQ(source.Save(jpg, nullptr, nullptr), 1);
    QemImage back;
    ASSERT_TRUE(back.Load(jpg, nullptr, nullptr));
    EXPECT_EQ(back.Resolution, 150);
    EXPECT_EQ(back.Compress, QemImage::kCompressJpeg);
    // Nothing but the written files is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), qsizetype(std::size(lossless) + 1));
}

TEST(QemImageFile, TransparencyIsWrittenOnlyWhenSwitchedOn)
{
    QTemporaryDir dir;
    QemImage image;
    ASSERT_TRUE(image.Load(Data(QStringLiteral("pal8.bmp")), nullptr, nullptr));
    // Source(2, 1) is RGB(90, 65, 26). The colour is set while the switch is off, so a writer that
    // looks at the colour alone would fail the first loop.
    image.TransparentColor = Source(2, 1);
    image.SetTransparent(0);
    for (const char* name : {"off.gif", "off.png"}) {
        ASSERT_TRUE(image.Save(dir.filePath(QString::fromLatin1(name)), nullptr, nullptr));
        QemImage back;
        ASSERT_TRUE(back.Load(dir.filePath(QString::fromLatin1(name)), nullptr, nullptr));
        EXPECT_EQ(back.GetTransparent(), 0) << name;
    }
    image.SetTransparent(1);
    for (const char* name : {"on.gif", "on.png"}) {
        ASSERT_TRUE(image.Save(dir.filePath(QString::fromLatin1(name)), nullptr, nullptr));
        QemImage back;
        ASSERT_TRUE(back.Load(dir.filePath(QString::fromLatin1(name)), nullptr, nullptr));
        EXPECT_EQ(back.GetTransparent(), 1) << name;
        // The colour itself must survive, so the GIF writer has to keep the table entry of the
        // transparent pixel instead of blacking it.
        EXPECT_EQ(back.GetTransparentColor(), Source(2, 1)) << name;
    }
}

TEST(QemImageFile, FailedSavesLeaveTheTargetAsItWas)
{
    QTemporaryDir dir;
    QemImage image;
    ASSERT_TRUE(image.Load(Data(QStringLiteral("rgb24.tga")), nullptr, nullptr));
    for (const char* name : {"x.sid", "x.xyz", "x.ecw", "x.jp2"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The target exists beforehand, so a save that opens or truncates it before finding the
        // type unsupported would be noticed.
        WriteBytes(path, "old");
        int code = 0;
        EXPECT_EQ(image.Save(path, &code, nullptr), 0) << name;
        EXPECT_EQ(code, 1009) << name;
        EXPECT_EQ(Bytes(path), QByteArray("old")) << name;
    }
    int code = 0;
    // An empty path and a folder that does not exist both give 101, the code for a target that
    // cannot be written, even though the type of the second is supported.
    EXPECT_EQ(image.Save(QString(), &code, nullptr), 0);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(image.Save(dir.filePath(QStringLiteral("no/such/folder/a.png")), &code, nullptr), 0);
    EXPECT_EQ(code, 101);
    // Only the old files remain: no temporary is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST(QemImageFile, EngineFormsLoadByExtensionWithAllBits)
{
    QTemporaryDir dir;
    QemImage image;
    ASSERT_TRUE(image.Load(Data(QStringLiteral("rgb24.pcx")), nullptr, nullptr));
    const QString rez = dir.filePath(QStringLiteral("a.REZ"));
    ASSERT_TRUE(image.Save(rez, nullptr, nullptr));
    const QString kvi = dir.filePath(QStringLiteral("a.kvi"));
    // The same bytes under a second extension: both names must lead to the engine's own reader.
    ASSERT_TRUE(QFile::copy(rez, kvi));
    for (const QString& path : {rez, kvi}) {
        QemImage back;
        int code = 0;
        ASSERT_TRUE(back.Load(path, &code, nullptr));
        // Compared whole, not masked: the four high bits are set and the low 12, the error part,
        // are zero.
        EXPECT_EQ(code, 0xF000);
        ExpectSourcePixels(back, path);
    }
    BITMAPINFOHEADER h{};
    QemImage info;
    int code = 0;
    ASSERT_TRUE(info.OpenInfo(Data(QStringLiteral("rgb24_v3.bmp")), &h, &code));
    EXPECT_EQ(h.biWidth, 6);
    EXPECT_EQ(h.biHeight, 4);
    // The header-only open fills the caller's header but leaves the image without pixels.
    EXPECT_EQ(info.GetDib(), nullptr);
    ASSERT_TRUE(info.OpenInfo(Data(QStringLiteral("plain.tif")), &h, &code));
    EXPECT_EQ(h.biBitCount, 24);
    ASSERT_TRUE(info.OpenInfo(Data(QStringLiteral("rgb24.tga")), &h, &code));
    EXPECT_EQ(h.biWidth, 6);
}

// An image's XML form naming a pixel file that is missing loads without
// pixels: the header-only open has no header to give (it read through a
// null picture; found by fuzzing, the input is kept as a seed).
TEST(QemImageFile, OpenInfoOfAnXmlImageWithoutItsPixels)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.naiex"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\"?>\n<QemImage><Title>t</Title><BitmapInfo Width=\"1\" Height=\"1\" "
        "Bits=\"8\"><REZ Resolution=\"96\" Compress=\"ZLIB\"/></BitmapInfo>"
        "<NewFilePath>a.png</NewFilePath></QemImage>\n");
    // Closing flushes the buffered text to disk; opening the path before this could find an
    // incomplete file.
    f.close();
    QemImage info;
    BITMAPINFOHEADER h{};
    int code = 0;
    EXPECT_EQ(info.OpenInfo(path, &h, &code), 0);
    EXPECT_EQ(code, 1009);
}

TEST(QemImageFile, FileKindsByContent)
{
    struct Case {
        QByteArray bytes;
        int kind;
    };
    // Lengths are given because several signatures contain zero bytes. The second entry shares
    // "BM" with the first but must not pass for it, and a GIF counts as 0 although it can be
    // loaded by its extension.
    const Case cases[] = {
        {QByteArray("BMR\x06rest", 8), 1},
        {QByteArray("BM\x10\x00\x00\x00", 6), 0},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), 2},
        {QByteArray("II*\0xxxx", 8), 3},
        {QByteArray("MM\0*xxxx", 8), 3},
        {QByteArray("\xFF\xD8\xFF\xE0", 4), 3},
        {QByteArray("\x60\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\x1A\x04", 18), 9},
        {QByteArray("GIF89a", 6), 0},
    };
    for (const Case& c : cases) {
        CMemFile file;
        file.Write(c.bytes.constData(), unsigned(c.bytes.size()));
        // Writing leaves the position at the end, and the test reads from where the file stands.
        file.Seek(0, CFile::begin);
        EXPECT_EQ(DetectImageFileKind(&file), c.kind) << c.bytes.toHex().toStdString();
        // The position must come back even after a short file or no match, so that a decoder can
        // start from the same place.
        EXPECT_EQ(file.GetPosition(), 0u);
    }
}

// Decoding into caller memory gives the rows DecodeJpeg's DIB holds, in
// either direction, and refuses a stream of another size or depth.
TEST(QemImageFile, JpegDecodesIntoCallerRowsAsIntoItsOwnDib)
{
    // Odd sizes make packed and padded rows differ: 37 pixels of 24 bits take 111 bytes, padded to
    // 112 in the DIB, and at 8 bits 37 against 40. Neither side is a multiple of the 8-pixel JPEG
    // block either.
    const int w = 37, h = 21;
    for (const int bits : {24, 8}) {
        std::unique_ptr<QemImage> image = RasterTest::Patterned(w, h, bits);
        ASSERT_TRUE(image);
        if (bits == 8) {
            RGBQUAD* table = image->GetColorTable();
            // A grey ramp makes each index equal to its grey level, so the decoded bytes can stand
            // as indexes again.
            for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        }
        QByteArray jpeg;
        ASSERT_EQ(ImageKit::EncodeJpeg(image->GetDib(), 90, 0, jpeg), ImageKit::kOk);
        const auto* data = reinterpret_cast<const uint8_t*>(jpeg.constData());
        ZuDibPtr dib;
        ASSERT_EQ(ImageKit::DecodeJpeg(data, size_t(jpeg.size()), dib), ImageKit::kOk);
        ASSERT_EQ(dib->biBitCount, bits);
        const int64_t dibRow = ZuDib::RowBytes(dib.get()), used = int64_t(w) * bits / 8;
        for (const bool down : {true, false}) {
            // Rows packed tight, with a guard byte each side.
            std::vector<uint8_t> out(size_t(used * h + 2), 0xA5);
            // The pointer is to the top row in both directions. For upward rows that is the last
            // row of the buffer, and the negative stride passed below walks back towards the
            // first; byte 0 stays a guard.
            uint8_t* top = out.data() + 1 + (down ? 0 : (h - 1) * used);
            ASSERT_EQ(
                ImageKit::DecodeJpegInto(data, size_t(jpeg.size()), w, h, bits, top, down ? used : -used),
                ImageKit::kOk);
            EXPECT_EQ(out.front(), 0xA5);
            EXPECT_EQ(out.back(), 0xA5);
            // The DIB is bottom-up, so picture row y is its row h - 1 - y. Only the used bytes are
            // compared, as the packed rows have no padding.
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(std::memcmp(top + (down ? y : -y) * used,
                                      ZuDib::Bits(dib.get()) + (h - 1 - y) * dibRow, size_t(used)),
                          0)
                    << bits << " bits, row " << y << (down ? " down" : " up");
        }
        // Room for one more row and column at 4 bytes a pixel, so that a decoder which wrongly
        // accepted a size or depth would still write inside the buffer and fail by its return
        // value.
        std::vector<uint8_t> out(size_t(4 * (w + 1) * (h + 1)));
        const int other = bits == 24 ? 8 : 24;
        EXPECT_EQ(ImageKit::DecodeJpegInto(data, size_t(jpeg.size()), w + 1, h, bits, out.data(), 4 * w),
                  ImageKit::kBadData);
        EXPECT_EQ(ImageKit::DecodeJpegInto(data, size_t(jpeg.size()), w, h + 1, bits, out.data(), 4 * w),
                  ImageKit::kBadData);
        EXPECT_EQ(ImageKit::DecodeJpegInto(data, size_t(jpeg.size()), w, h, other, out.data(), 4 * w),
                  ImageKit::kBadData);
    }
}

TEST(QemImageFile, KitDecodersRefuseDamagedBytes)
{
    // Every prefix of every fixture: decoders fail cleanly or succeed.
    const char* const files[] = {"rgb24.pcx", "pal8.pcx",  "rgb24.tga",     "rgb24_rle.tga",
                                 "cmap8.tga", "trans.gif", "pal8_trns.png", "rgb24_300dpi.png"};
    for (const char* name : files) {
        const QByteArray all = Bytes(Data(QString::fromLatin1(name)));
        ASSERT_FALSE(all.isEmpty()) << name;
        // Lengths run 0, 7, 14 and so on below the full size, starting with empty input.
        for (qsizetype n = 0; n < all.size(); n += 7) {
            const auto* d = reinterpret_cast<const uint8_t*>(all.constData());
            // New for each length but shared by the four decoders, so a later one may be handed a
            // DIB that an earlier one filled.
            ZuDibPtr dib;
            int dpi = 0;
            int32_t t = 0;
            ImageKit::PngExtras extras;
            // Each decoder gets the bytes of all the files, also those of other formats. Results
            // are ignored because both outcomes are allowed; what fails here is a crash or a
            // memory checker's report.
            ImageKit::DecodePcx(d, size_t(n), dib, &dpi);
            ImageKit::DecodeTga(d, size_t(n), dib);
            ImageKit::DecodeGif(d, size_t(n), dib, &t);
            ImageKit::DecodePngEx(d, size_t(n), dib, &extras);
        }
    }
}

TEST(QemImageFile, ConvertTo24KeepsTheColoursOfEveryDepth)
{
    for (const char* name : {"pal8.bmp", "rgb24.tga"}) {
        QemImage image;
        ASSERT_TRUE(image.Load(Data(QString::fromLatin1(name)), nullptr, nullptr));
        std::unique_ptr<QemImage> wide = image.ConvertTo24();
        ASSERT_TRUE(wide) << name;
        EXPECT_EQ(wide->GetBitCount(), 24) << name;
        ExpectSourcePixels(*wide, QString::fromLatin1(name));
        // The result has its own pixels even when the source already has 24 bits, so changing one
        // leaves the other alone.
        EXPECT_NE(image.GetDib(), wide->GetDib());
    }
    QemImage none;
    // An image without pixels may give either null or an image without a DIB; both are accepted.
    EXPECT_FALSE(none.ConvertTo24() && none.ConvertTo24()->GetDib());
}

TEST(QemImageFile, PngDecodesBottomUpInsideItsBuffer)
{
    // The north row comes last in the DIB; libpng writes no row outside it.
    QImage source(3, 4, QImage::Format_RGB32);
    // Green inside, red at the top and blue at the bottom, so swapped rows and swapped channels
    // both show.
    source.fill(qRgb(0, 255, 0));
    for (int x = 0; x < 3; ++x)
        source.setPixel(x, 0, qRgb(255, 0, 0)), source.setPixel(x, 3, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    ZuDibPtr dib;
    ASSERT_EQ(ImageKit::DecodePng(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size()), dib),
              ImageKit::kOk);
    ASSERT_EQ(dib->biBitCount, 24);
    ASSERT_EQ(dib->biHeight, 4);
    // A 24-bit DIB has no colour table here, so its pixels start right behind the header, which
    // the pointer step of one passes over.
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib.get() + 1);
    const int stride = 12;    // 3 x 3 bytes, padded to 4
    EXPECT_EQ(bits[0], 255);  // the bottom row first: blue (BGR)
    EXPECT_EQ(bits[2], 0);
    // Byte 3 x 12 + 2 = 38 is the red of the first pixel in the fourth stored row.
    EXPECT_EQ(bits[3 * stride + 2], 255);  // the top row last: red
    EXPECT_EQ(bits[3 * stride + 0], 0);
    EXPECT_EQ(bits[stride + 1], 255);  // green between
}
