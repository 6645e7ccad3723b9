// The Group 4 coder against libtiff's: our streams decoded by libtiff (and
// by its fax2tiff tool), libtiff's streams decoded by us, and round trips.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <random>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "platform/gfx/decode_budget.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_g4_coder.h"
#include "platform/core/testing/judges.h"

namespace {

// Rows in our layout: 1 = white, stride padded to 32 bits.
struct Page {
    int width, height;
    int64_t stride;
    std::vector<uint8_t> bits;

    Page(int w, int h) : width(w), height(h), stride(ZuG4Coder::RowStride(w)), bits(stride * h, 0) {}
    uint8_t* Row(int y) { return bits.data() + y * stride; }
    const uint8_t* Row(int y) const { return bits.data() + y * stride; }
    void Set(int x, int y, bool white)
    {
        uint8_t& b = Row(y)[x >> 3];
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        b = white ? (b | m) : (b & ~m);
    }
    bool White(int x, int y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    // Equal over the pixels of every row (padding bits not compared).
    bool SamePixels(const Page& o) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (White(x, y) != o.White(x, y)) return false;
        return true;
    }
};

// A page like a chart plane: white, with black blocks, lines and noise.
Page MakePage(int w, int h, unsigned seed)
{
    Page p(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool white = true;
            if ((x / 37 + y / 23) % 5 == 0) white = false;  // blocks
            if (y % 17 == 3 && x > w / 3) white = false;    // long lines
            if ((x + 2 * y) % 53 == 0) white = false;       // diagonals
            if (rng() % 97 == 0) white = !white;            // noise
            p.Set(x, y, white);
        }
    return p;
}

QByteArray Encode(const Page& p, int* status = nullptr)
{
    CMemFile f;
    const int64_t n = ZuG4Coder::EncodeRows(p.bits.data(), p.width, p.height, &f, nullptr, status);
    QByteArray out(static_cast<qsizetype>(f.GetLength()), '\0');
    f.SeekToBegin();
    f.Read(out.data(), static_cast<unsigned>(out.size()));
    EXPECT_EQ(n, out.size());
    return out;
}

Page Decode(const QByteArray& stream, int w, int h, int* status = nullptr, int64_t* result = nullptr)
{
    Page p(w, h);
    std::memset(p.bits.data(), 0xA5, p.bits.size());  // padding must stay untouched
    CMemFile f(reinterpret_cast<uint8_t*>(const_cast<char*>(stream.constData())),
               static_cast<uint64_t>(stream.size()));
    const int64_t r = ZuG4Coder::DecodeFileToRows(&f, p.bits.data(), w, h, nullptr, status);
    if (result) *result = r;
    return p;
}

// libtiff numbers white as 0 whatever the photometric tag says; our rows
// number it 1.
std::vector<uint8_t> ToTiffRows(const Page& p)
{
    const int rb = (p.width + 7) / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(rb) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int i = 0; i < rb; ++i) rows[y * rb + i] = static_cast<uint8_t>(~p.Row(y)[i]);
    return rows;
}

Page FromTiffRows(const std::vector<uint8_t>& rows, int w, int h)
{
    Page p(w, h);
    const int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, !((rows[y * rb + (x >> 3)] >> (7 - (x & 7))) & 1));
    return p;
}

TIFF* OpenG4(const QString& path, const char* mode, int w, int h)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), mode);
    if (t && mode[0] == 'w') {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    }
    return t;
}

// Our stream as the one strip of a TIFF, decoded by libtiff.
Page LibtiffDecode(const QByteArray& stream, int w, int h, const QString& dir)
{
    const QString path = dir + "/ours.tif";
    TIFF* t = OpenG4(path, "w", w, h);
    TIFFWriteRawStrip(t, 0, const_cast<char*>(stream.constData()), stream.size());
    TIFFClose(t);
    t = TIFFOpen(path.toLocal8Bit().constData(), "r");
    std::vector<uint8_t> rows(static_cast<size_t>((w + 7) / 8) * h);
    const tmsize_t n = TIFFReadEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(t);
    EXPECT_EQ(n, static_cast<tmsize_t>(rows.size()));
    return FromTiffRows(rows, w, h);
}

// libtiff's G4 stream of a page.
QByteArray LibtiffEncode(const Page& p, const QString& dir)
{
    const QString path = dir + "/theirs.tif";
    TIFF* t = OpenG4(path, "w", p.width, p.height);
    std::vector<uint8_t> rows = ToTiffRows(p);
    TIFFWriteEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(t);
    t = TIFFOpen(path.toLocal8Bit().constData(), "r");
    uint64_t* sizes = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    QByteArray raw(static_cast<qsizetype>(sizes[0]), '\0');
    TIFFReadRawStrip(t, 0, raw.data(), raw.size());
    TIFFClose(t);
    return raw;
}

const int kWidths[] = {1, 7, 8, 31, 32, 33, 100, 1728, 2561, 5000};

}  // namespace

TEST(ZuG4Coder, LibtiffDecodesOurStreams)
{
    QTemporaryDir dir;
    for (int w : kWidths) {
        const Page page = MakePage(w, 40, static_cast<unsigned>(w));
        int status = 9;
        const QByteArray s = Encode(page, &status);
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(LibtiffDecode(s, w, 40, dir.path()).SamePixels(page)) << "width " << w;
    }
}

TEST(ZuG4Coder, WeDecodeLibtiffStreams)
{
    QTemporaryDir dir;
    for (int w : kWidths) {
        const Page page = MakePage(w, 40, static_cast<unsigned>(w) + 1);
        const QByteArray theirs = LibtiffEncode(page, dir.path());
        int status = 9;
        int64_t result = 0;
        const Page back = Decode(theirs, w, 40, &status, &result);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(result, page.stride * 40);
        EXPECT_TRUE(back.SamePixels(page)) << "width " << w;
        // Bits after the width are 0; whole padding bytes are not written.
        const int used = (w + 7) / 8;
        if (w % 8) {
            EXPECT_EQ(back.Row(5)[used - 1] & (0xFF >> (w % 8)), 0) << w;
        }
        if (used < back.stride) {
            EXPECT_EQ(back.Row(5)[used], 0xA5) << w;
        }
        // Our coder makes the same stream as libtiff's.
        EXPECT_EQ(Encode(page), theirs) << "width " << w;
    }
}

// Runs of exactly 64, 2560 and 2561 need the make-up codes 64, 2560 and
// 2560 + terminating 1; long runs several 2560s.
TEST(ZuG4Coder, MakeUpCodeRuns)
{
    QTemporaryDir dir;
    const int w = 8000;
    Page p(w, 6);
    std::memset(p.bits.data(), 0xFF, p.bits.size());
    const int runs[] = {64, 2560, 2561, 5121, 1792, 1728};
    for (int y = 0; y < 6; ++y) {
        // A black run of the length on row y, after a white one of the same length.
        for (int x = runs[y]; x < std::min(w, 2 * runs[y]); ++x) p.Set(x, y, false);
    }
    const QByteArray s = Encode(p);
    EXPECT_TRUE(LibtiffDecode(s, w, 6, dir.path()).SamePixels(p));
    EXPECT_TRUE(Decode(s, w, 6).SamePixels(p));
    EXPECT_EQ(s, LibtiffEncode(p, dir.path()));
}

TEST(ZuG4Coder, AllWhiteIsOneBitPerRow)
{
    Page p(100, 16);
    std::memset(p.bits.data(), 0xFF, p.bits.size());
    // 16 V0 codes, then the end-of-block code 000000000001 000000000001.
    EXPECT_EQ(Encode(p), QByteArray::fromHex("ffff001001"));
    Page one(5, 3);
    std::memset(one.bits.data(), 0xFF, one.bits.size());
    // 3 bits of V0, 24 of end of block, zeros to the byte boundary.
    EXPECT_EQ(Encode(one), QByteArray::fromHex("e0020020"));
}

TEST(ZuG4Coder, BlackFirstPixelStartsWithAnEmptyWhiteRun)
{
    Page p(16, 1);
    std::memset(p.bits.data(), 0xFF, p.bits.size());
    for (int x = 0; x < 10; ++x) p.Set(x, 0, false);
    // Horizontal 001, white 0 = 00110101, black 10 = 0000100, then V0 for
    // the end at 16 (b1 = 16 on the all-white line above) ... checked whole
    // by libtiff, and by the first bits here.
    const QByteArray s = Encode(p);
    ASSERT_GE(s.size(), 2);
    EXPECT_EQ(static_cast<uint8_t>(s[0]), 0x26);      // 001 00110
    EXPECT_EQ(static_cast<uint8_t>(s[1]) >> 5, 0x5);  // 101 (rest of the white 0 code)
    QTemporaryDir dir;
    EXPECT_TRUE(LibtiffDecode(s, 16, 1, dir.path()).SamePixels(p));
}

TEST(ZuG4Coder, TruncatedAndDamagedStreams)
{
    const Page page = MakePage(300, 60, 7);
    const QByteArray s = Encode(page);
    // Cut after about a third: the first rows decode, the last ones are black.
    const QByteArray cut = s.left(s.size() / 3);
    int status = 0;
    const Page back = Decode(cut, 300, 60, &status);
    EXPECT_EQ(status, 1);
    int good = 0;
    while (good < 60) {
        bool same = true;
        for (int x = 0; x < 300 && same; ++x) same = back.White(x, good) == page.White(x, good);
        if (!same) break;
        ++good;
    }
    EXPECT_GT(good, 5);
    for (int y = good + 1; y < 60; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_FALSE(back.White(x, y)) << x << "," << y;

    // Garbage decodes to some image without writing outside the rows
    // (the sanitizers watch the buffer).
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        QByteArray junk(200 + static_cast<int>(rng() % 400), '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        const int w = 1 + static_cast<int>(rng() % 200);
        const Page g = Decode(junk, w, 30, &status);
        EXPECT_EQ(status, 1);
        const int used = (w + 7) / 8;
        for (int y = 0; y < 30; ++y)
            for (int i = used; i < g.stride; ++i) ASSERT_EQ(g.Row(y)[i], 0xA5);
    }
}

namespace {

class StopAt : public ZuProgress {
public:
    explicit StopAt(int row) : row_(row) {}
    int SetPos(int pos, int) override { return pos >= row_ ? 1 : 0; }

private:
    int row_;
};

}  // namespace

TEST(ZuG4Coder, ProgressStops)
{
    const Page page = MakePage(50, 200, 11);
    // The base mask for 200 rows is 63: reports at rows 1, 65, 129, 193.
    StopAt stop(100);
    CMemFile f;
    int status = 9;
    EXPECT_EQ(ZuG4Coder::EncodeRows(page.bits.data(), 50, 200, &f, &stop, &status), 0);
    EXPECT_EQ(status, 0);
    // The stream is still ended properly: 129 rows decode as the page's.
    QByteArray partial(static_cast<qsizetype>(f.GetLength()), '\0');
    f.SeekToBegin();
    f.Read(partial.data(), static_cast<unsigned>(partial.size()));
    const Page back = Decode(partial, 50, 200);
    for (int y = 0; y < 129; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(back.White(x, y), page.White(x, y)) << y;

    const QByteArray s = Encode(page);
    CMemFile in(reinterpret_cast<uint8_t*>(const_cast<char*>(s.constData())),
                static_cast<uint64_t>(s.size()));
    Page out(50, 200);
    EXPECT_EQ(ZuG4Coder::DecodeFileToRows(&in, out.bits.data(), 50, 200, &stop, &status), 0);
    EXPECT_EQ(status, 0);
}

TEST(ZuG4Coder, DibFilesAndRowOrder)
{
    // A packed 1-bit DIB with a two-colour table.
    const int w = 77, h = 9;
    ZuDibPtr dib = ZuDib::Alloc(w, h, 1, 2);
    ZuDib::Colors(dib.get())[1] = RGBQUAD{255, 255, 255, 0};
    const Page page = MakePage(w, h, 5);
    std::memcpy(ZuDib::Bits(dib.get()), page.bits.data(), page.bits.size());

    CMemFile f;
    int status = 0;
    const int64_t n = ZuG4Coder::EncodeDibToFileProgress(dib.get(), &f, nullptr, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(n, static_cast<int64_t>(f.GetLength()));
    f.SeekToBegin();
    ZuDibPtr back;
    EXPECT_EQ(ZuG4Coder::DecodeFileToDib(&f, back, nullptr, &status), ZuDib::TotalBytes(dib.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back.get(), dib.get(), static_cast<size_t>(ZuDib::TotalBytes(dib.get()))), 0);

    // Last row first, decoded in memory order: the rows come back reversed.
    CMemFile g;
    ASSERT_GT(ZuG4Coder::EncodeDibToFile(dib.get(), &g, ZuG4Coder::kLastRowFirst, &status), 0);
    g.SeekToBegin();
    Page rev(w, h);
    ASSERT_EQ(ZuG4Coder::DecodeFileToRows(&g, rev.bits.data(), w, h, nullptr, &status), rev.stride * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(rev.White(x, y), page.White(x, h - 1 - y));

    // Refused: not 1 bit, nothing written.
    ZuDibPtr d8 = ZuDib::Alloc(4, 4, 8, 2);
    CMemFile e;
    EXPECT_EQ(ZuG4Coder::EncodeDibToFile(d8.get(), &e, 0, &status), 0);
    EXPECT_EQ(e.GetLength(), 0u);
    EXPECT_EQ(ZuG4Coder::EncodeRows(nullptr, 4, 4, &e, nullptr, &status), 0);
}

TEST(ZuG4Coder, BadHeaders)
{
    struct Case {
        const char* name;
        int size;
        DWORD biSize;
        int w, h, bpp;
        DWORD clr;
        int status;
    };
    const Case cases[] = {
        {"short", 20, 40, 8, 8, 1, 2, -1},
        {"size field", 40, 39, 8, 8, 1, 2, -2},
        {"depth", 40, 40, 8, 8, 8, 2, -2},
        {"huge", 40, 40, 0x7FFFFFFF, 0x7FFFFFFF, 1, 2, -2},          // no allocation from file sizes
        {"past the decode budget", 40, 40, 20000, 20000, 1, 2, -3},  // 400 megapixels
        {"negative", 40, 40, 8, -8, 1, 2, -2},
        {"table", 40, 40, 8, 8, 1, 300, -2},
        {"no table", 40, 40, 8, 8, 1, 0, 1},
        {"missing table", 44, 40, 8, 8, 1, 2, -1},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h;
        h.biSize = c.biSize;
        h.biWidth = c.w;
        h.biHeight = c.h;
        h.biBitCount = static_cast<WORD>(c.bpp);
        h.biClrUsed = c.clr;
        QByteArray bytes = StoredForm::Write(h);
        bytes.append(QByteArray::fromHex("00000000ffffff00"));  // up to two entries
        bytes = bytes.left(c.size);
        CMemFile f(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()));
        ZuDibPtr out;
        int status = 9;
        const int64_t r = ZuG4Coder::DecodeFileToDib(&f, out, nullptr, &status);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(r > 0, c.status == 1) << c.name;
        EXPECT_EQ(out != nullptr, c.status == 1) << c.name;
    }
}

// libtiff's fax2tiff tool takes our raw stream (-4: Group 4, -X: width).
TEST(ZuG4Coder, Fax2TiffReadsOurRawStream)
{
    const QString tool = KivTesting::FindJudge("fax2tiff");
    if (tool.isEmpty()) GTEST_SKIP() << "fax2tiff (libtiff-tools) is not installed";
    QTemporaryDir dir;
    const int w = 1728, h = 50;
    const Page page = MakePage(w, h, 21);
    QFile raw(dir.path() + "/page.g4");
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(Encode(page));
    raw.close();
    const QString out = dir.path() + "/page.tif";
    QProcess p;
    KivTesting::StartJudge(p, tool, {"-4", "-X", QString::number(w), "-M", "-o", out, raw.fileName()});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    TIFF* t = TIFFOpen(out.toLocal8Bit().constData(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t rows = 0, width = 0;
    uint16_t photometric = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    // fax2tiff counts the row in which it meets the end-of-block code.
    EXPECT_TRUE(rows == static_cast<uint32_t>(h) || rows == static_cast<uint32_t>(h) + 1) << rows;
    EXPECT_EQ(width, static_cast<uint32_t>(w));
    std::vector<uint8_t> data(static_cast<size_t>(w / 8) * h);
    for (int y = 0; y < h; ++y) TIFFReadScanline(t, data.data() + y * (w / 8), static_cast<uint32_t>(y));
    TIFFClose(t);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_TRUE(FromTiffRows(data, w, h).SamePixels(page));
}

// A few bytes claiming a plane of 128 MB: once the stream has nothing more
// to give, the fresh block's remaining rows are left as they are (black),
// so the decode takes neither the time nor the memory of filling them.
TEST(ZuG4Coder, ShortStreamOfAHugePlaneTouchesLittleMemory)
{
    const auto residentBytes = []() -> int64_t {
        QFile f(QStringLiteral("/proc/self/statm"));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
    };
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = 65536;
    h.biHeight = 16384;
    h.biBitCount = 1;
    h.biClrUsed = 2;
    QByteArray bytes = StoredForm::Write(h);
    bytes.append(QByteArray::fromHex("00000000ffffff00"));
    bytes.append(QByteArray::fromHex("80"));  // one white row (V0), then nothing
    CMemFile f(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()));
    // A gigapixel plane is past the default decode budget; here it is let in.
    DecodeBudget::Scoped budget({int64_t{1} << 31, 60000});
    const int64_t before = residentBytes();
    ZuDibPtr out;
    int status = 0;
    const int64_t size = ZuG4Coder::DecodeFileToDib(&f, out, nullptr, &status);
    const int64_t after = residentBytes();
    ASSERT_EQ(status, 1);
    EXPECT_EQ(size, 40 + 8 + int64_t{8192} * 16384);
    ASSERT_GE(before, 0);
    EXPECT_LT(after - before, int64_t{32} << 20) << "rows past the stream's end were written";
    const auto* rows = reinterpret_cast<const uint8_t*>(out.get()) + 48;
    EXPECT_EQ(rows[0], 0xFF) << "the coded row is white";
    EXPECT_EQ(rows[int64_t{8192} * 16383 + 100], 0) << "the rest stay black";
}
