/*
 * Checks the image file format by writing images to memory, looking at raw bytes at fixed offsets
 * and reading them back. Most tests go through the same helpers: one writes and returns the bytes,
 * one finds the image header in them, one reads them again and folds result and code into a single
 * number. Damage and sub-images are made by patching those bytes, since the writer produces
 * neither. Fixture files cover the older versions and guard against a writer and reader that
 * merely agree with each other. The HD Photo test also asks an external decoder where one is
 * installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/raster/rez_image_header.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/testing/image_fixtures.h"
#include "util/core/zu_file.h"
#include "platform/core/testing/judges.h"

using namespace QemBytes;
using RasterTest::Patterned;
using RasterTest::PixelAt;

namespace {

// The code starts at -1, so the check for 0 shows that WriteBinary really set it. The buffer is
// copied because it belongs to the memory file, which ends with this function.
std::vector<uint8_t> Written(QemImage& image)
{
    ZuMemFile file;
    int code = -1;
    EXPECT_EQ(image.WriteBinary(&file, &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Where the 1692-byte image header starts: behind the common header.
size_t HeaderAt(std::vector<uint8_t>& bytes)
{
    // Reads the common header and takes the position behind it, so the tests need not assume its
    // length.
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    QemFileHeader common;
    EXPECT_EQ(common.Read(&file), 1);
    EXPECT_EQ(common.type, 4);
    EXPECT_EQ(common.version, 0x700);
    return static_cast<size_t>(file.GetPosition());
}

// Folds the result and the code into one number: 0 for success, the code for a failure that names
// one, and -1 for a failure without a code. The last case matters, because an image without pixels
// and a missing sub-image are reported that way.
int ReadBack(std::vector<uint8_t>& bytes, QemImage& image, int index = 0)
{
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    int code = -1;
    const int result = image.ReadBinaryAt(&file, index, &code, nullptr);
    return result ? 0 : (code ? code : -1);
}

// A missing file gives an empty vector and a failed expectation. ASSERT_TRUE cannot be used here,
// since it returns from the function without a value.
std::vector<uint8_t> Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Gives the fields distinct values where it can, so that two swapped ones would show, and then
// looks for each at its byte offset. The offsets are written out as numbers on purpose: they are
// the file form and must not follow a change in the code.
TEST(QemImageBinary, HeaderFieldsSitAtTheirOffsets)
{
    auto image = Patterned(4, 4, 24);
    ASSERT_TRUE(image);
    image->TransparentColor = 0x00112233;
    image->SetTransparent(1);
    image->Resolution = 150;
    image->TiffCompress = 2;
    image->JpegMode = 3;
    image->JpegQ = 55;
    image->SetFlagByte(0x5A);
    image->SetCmyk(1);
    image->SetBigTiff(1);
    image->SetRotation(1.25);
    image->SetWaveletRatio(44);
    std::vector<uint8_t> bytes = Written(*image);
    const uint8_t* h = bytes.data() + HeaderAt(bytes);
    EXPECT_EQ(GetI32(h), 1692);
    EXPECT_EQ(GetI32(h + 4), 40);
    EXPECT_EQ(GetI32(h + 8), 4);
    EXPECT_EQ(GetU16(h + 18), 24);
    EXPECT_EQ(GetI64(h + 44), 88);  // S = 40 + 12 x 4
    EXPECT_EQ(GetI64(h + 52), 0);   // 88 bytes are stored raw
    EXPECT_EQ(GetU32(h + 60), 0x00112233u);
    EXPECT_EQ(GetI32(h + 64), 1);
    EXPECT_EQ(GetI32(h + 68), 150);
    EXPECT_EQ(GetI32(h + 72), 2);
    EXPECT_EQ(GetI32(h + 80), 3);
    EXPECT_EQ(GetI32(h + 84), 55);
    EXPECT_EQ(h[88], 0x5A);
    EXPECT_EQ(h[89], 1);
    EXPECT_EQ(h[90], 1);
    EXPECT_EQ(h[91], 0);
    EXPECT_EQ(h[92], image->Rec().Type);
    double rotation;
    std::memcpy(&rotation, h + 784, 8);
    EXPECT_EQ(rotation, 1.25);
    // The frame record starts at byte 92, and the rotation follows at 784 as an 8-byte double. It
    // is copied out with memcpy because the buffer promises no alignment for a double.
    EXPECT_EQ(GetI32(h + 792), 44);
    // Section 1: four records of 76 bytes; section 31: code 2, S bytes.
    const uint8_t* d1 = h + 924 + 24 * 1;
    EXPECT_EQ(GetI32(d1), 4);
    EXPECT_EQ(GetI64(d1 + 8), 4 * 76);
    const uint8_t* d31 = h + 924 + 24 * 31;
    EXPECT_EQ(GetI32(d31), 2);
    EXPECT_EQ(GetI64(d31 + 8), 88);
    // The offset at +16 counts from the object's start, which here is the start of the buffer, so
    // it can be used as an index. The raw block is the whole DIB, bitmap header included.
    EXPECT_EQ(std::memcmp(bytes.data() + GetI64(d31 + 16), image->GetDib(), 88), 0);
    // Section 10: ImageRecord160 with its doubles.
    const uint8_t* d10 = h + 924 + 24 * 10;
    EXPECT_EQ(GetI32(d10), 1);
    double v;
    std::memcpy(&v, bytes.data() + GetI64(d10 + 16) + 72, 8);
    EXPECT_EQ(v, 210.0);
}

TEST(QemImageBinary, StorageCodeFollowsDepthAndSetting)
{
    // The sizes are picked around the 1024-byte limit. 64 x 64 at one bit is 40 + 8 + 512 = 560
    // bytes and goes raw; 200 x 200 needs 28-byte rows and 5648 bytes, so it is coded. 10 x 10 at
    // 8 bits has just 120 bytes of pixels, but its colour table brings it to 1184 and so to zlib.
    struct Case {
        const char* what;
        int w, h, bits, compress;
        bool grey;
        int code;
    } cases[] = {
        {"1 bit, Compress 0", 200, 200, 1, 0, false, 5},
        {"small 1 bit, Compress 0", 64, 64, 1, 0, false, 2},
        {"24 bits, Compress 0", 40, 40, 24, 0, false, 6},
        {"24 bits, Compress 1", 40, 40, 24, 1, false, 1},
        {"8-bit grey, Compress 1", 40, 40, 8, 1, true, 1},
        {"8-bit colour, Compress 1", 40, 40, 8, 1, false, 6},
        {"10 x 10 8-bit, Compress 0", 10, 10, 8, 0, false, 6},
        {"4 x 4 24-bit, Compress 0", 4, 4, 24, 0, false, 2},
        {"Compress 2", 40, 40, 24, 2, false, 2},
        {"Compress 9, 1 bit", 64, 64, 1, 9, false, 5},
        {"Compress 9, 24 bits", 40, 40, 24, 9, false, 6},
        {"Compress 7, HD Photo", 40, 40, 24, 7, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = Patterned(c.w, c.h, c.bits);
        ASSERT_TRUE(image);
        // Makes all 256 entries grey, which is what lets an 8-bit image go to JPEG. Without this
        // the pattern's own coloured palette sends it to zlib, as the next case expects.
        if (c.grey)
            for (int i = 0; i < 256; ++i)
                image->GetColorTable()[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        image->Compress = c.compress;
        std::vector<uint8_t> bytes = Written(*image);
        const uint8_t* h = bytes.data() + HeaderAt(bytes);
        EXPECT_EQ(GetI32(h + 924 + 24 * 31), c.code);
        QemImage back;
        ASSERT_EQ(ReadBack(bytes, back), 0);
        // The reader sets Compress to the code found in the file, not to the setting the image was
        // written with: 0 may come back as 2, 5 or 6.
        EXPECT_EQ(back.Compress, c.code);
        ASSERT_EQ(back.GetBitCount(), c.bits);
        // For the lossy codes one pixel is sampled, and of it just the lowest byte, within 12
        // steps.
        if (c.code == 1 || c.code == 7) {
            // JPEG and HD Photo at quality 92 are lossy: close, not equal.
            EXPECT_NEAR(static_cast<int>(PixelAt(back, 20, 20) & 0xFF),
                        static_cast<int>(PixelAt(*image, 20, 20) & 0xFF), 12);
        } else {
            ASSERT_EQ(back.GetDibSize(), image->GetDibSize());
            EXPECT_EQ(std::memcmp(back.GetBits(), image->GetBits(),
                                  static_cast<size_t>(image->GetRowBytes() * c.h)),
                      0);
        }
    }
}

TEST(QemImageBinary, GroupFourAndZlibBlocksCarryTheirStoredSize)
{
    for (int bits : {1, 24}) {
        QemImage image;
        ASSERT_EQ(image.CreateDib(300, 200, bits, 0, nullptr, 0, -1), 1);
        // One changed byte in an otherwise even image, so both coders shrink it far below a tenth.
        // Byte 7 of the sixth row from the bottom covers pixels 56 to 63 at one bit, of which 0x0F
        // sets the last four; at 24 bits it is the green of pixel 2. Both lie in picture row 194.
        image.GetBits()[5 * image.GetRowBytes() + 7] = 0x0F;
        std::vector<uint8_t> bytes = Written(image);
        const uint8_t* h = bytes.data() + HeaderAt(bytes);
        EXPECT_EQ(GetI32(h + 924 + 24 * 31), bits == 1 ? 5 : 6);
        const int64_t stored = GetI64(h + 52);
        EXPECT_GT(stored, 0);
        EXPECT_LT(stored, image.GetDibSize() / 10);
        // The stored size appears twice, in the header field at 52 and as the length of section
        // 31. The two agree only for a coded block; a raw one has 0 in the header.
        EXPECT_EQ(GetI64(h + 924 + 24 * 31 + 8), stored);
        QemImage back;
        ASSERT_EQ(ReadBack(bytes, back), 0);
        // Group 4 codes the pixels, not the padding of the rows.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(PixelAt(back, x, y), PixelAt(image, x, y)) << bits;
    }
}

TEST(QemImageBinary, PixelsThatDoNotShrinkAreStoredRawUnderTheirCode)
{
    QemImage image;
    ASSERT_EQ(image.Create(64, 64, 24, 0, nullptr, 0), 1);
    // Noise does not deflate, which forces the fallback to raw storage. The fixed seed gives the
    // same bytes on every run.
    std::mt19937 random(7);
    for (int64_t i = 0; i < image.GetRowBytes() * 64; ++i)
        image.GetBits()[i] = static_cast<uint8_t>(random());
    std::vector<uint8_t> bytes = Written(image);
    const uint8_t* h = bytes.data() + HeaderAt(bytes);
    // Code 6 with a stored size of 0 is the mark of a raw block under the zlib code. The section
    // length is then the full DIB, 40 + 192 x 64 = 12328 bytes.
    EXPECT_EQ(GetI32(h + 924 + 24 * 31), 6);
    EXPECT_EQ(GetI64(h + 52), 0);
    EXPECT_EQ(GetI64(h + 924 + 24 * 31 + 8), image.GetDibSize());
    QemImage back;
    ASSERT_EQ(ReadBack(bytes, back), 0);
    EXPECT_EQ(std::memcmp(back.GetDib(), image.GetDib(), static_cast<size_t>(image.GetDibSize())), 0);
}

// One image with a value in most of its sections, so a section written at a wrong offset or over
// another one shows up in the part it damages.
TEST(QemImageBinary, EverythingTheImageCarriesReadsBack)
{
    auto image = Patterned(33, 9, 1);
    ASSERT_TRUE(image);
    image->SetTitle(QStringLiteral("海図 1"));
    image->SetMemo(QStringLiteral("メモ"));
    image->SetKeyPair(QStringLiteral("Author"), QStringLiteral("me"));
    image->SetCoordType(CoordInfo::kPlane);
    const _FPOINT q[4] = {{0, 0}, {0, 90}, {330, 90}, {330, 0}};
    image->SetQuad(q);
    image->Recalc();
    QemImageControlPoint p;
    p.kind = 2;
    p.P = _FPOINT(1.25, 2.5, 0);
    p.R = _FPOINT(-3.5, 4e6, 1);
    p.W = 0.5;
    // The image already has four points, so these become numbers 4 to 6 and the count 7. p.status
    // is not set here; the point read back is expected to have 1.
    for (int i = 0; i < 3; ++i) image->AddControlPoint(p);
    image->Record160()[5] = 0x77;
    // The plane has to have exactly the size the reader works out: 3 words of 2 bytes for 33
    // pixels, times 9 rows, is 54 bytes. As 37 is odd, i x 37 gives 54 different values, so a
    // shifted or shortened plane cannot compare equal.
    std::vector<uint8_t> mask(static_cast<size_t>(((33 + 15) / 16) * 2 * 9));
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 37);
    image->SetMaskPlane(mask);
    auto second = Patterned(3, 2, 8);
    // The image gets a duplicate, so `second` keeps its own DIB for the comparison after reading.
    image->SetSecondDib(DibDuplicate(second->GetDib()));
    std::vector<uint8_t> bytes = Written(*image);

    QemImage back;
    ASSERT_EQ(ReadBack(bytes, back), 0);
    EXPECT_EQ(back.GetTitle(), QStringLiteral("海図 1"));
    EXPECT_EQ(back.GetMemo(), QStringLiteral("メモ"));
    EXPECT_EQ(back.GetKeyPair(QStringLiteral("Author")), QStringLiteral("me"));
    EXPECT_EQ(back.Rec().RectQP[2].x, 330);
    ASSERT_EQ(back.GetItemCount(), 7);
    const QemImageControlPoint* r = back.GetControlPoint(6);
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->P.x, 1.25);
    EXPECT_EQ(r->R.y, 4e6);
    EXPECT_EQ(r->W, 0.5);
    EXPECT_EQ(back.GetRecord160(), image->GetRecord160());
    EXPECT_EQ(back.GetMaskPlane(), mask);
    ASSERT_NE(back.GetSecondDib(), nullptr);
    EXPECT_EQ(std::memcmp(back.GetSecondDib(), second->GetDib(), static_cast<size_t>(second->GetDibSize())),
              0);
    EXPECT_EQ(back.Compress, 2);  // 410 bytes: stored raw
    EXPECT_EQ(std::memcmp(back.GetDib(), image->GetDib(), static_cast<size_t>(image->GetDibSize())), 0);
    // Title, memo and points were all set during the read, yet the image must not ask to be saved.
    EXPECT_FALSE(back.IsModified());

    // The header-only read takes the header and title, not the pixels.
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    QemImage head;
    BITMAPINFOHEADER h;
    ASSERT_EQ(head.ReadRezHeader(&file, &h), 1);
    EXPECT_EQ(h.biWidth, 33);
    EXPECT_EQ(head.GetTitle(), QStringLiteral("海図 1"));
    EXPECT_EQ(head.GetDib(), nullptr);
    // The bitmap header has to be available although no DIB was loaded.
    EXPECT_EQ(head.GetBitmapInfoHeader(h), 1);
}

// An image may carry only settings. The read then returns 0 and leaves the code at 0, but title
// and resolution must have arrived; a caller that drops the image on a 0 would lose them.
TEST(QemImageBinary, AnImageWithoutPixelsKeepsItsSettings)
{
    QemImage image;
    image.SetTitle(QStringLiteral("info"));
    image.Resolution = 400;
    std::vector<uint8_t> bytes = Written(image);
    const uint8_t* h = bytes.data() + HeaderAt(bytes);
    EXPECT_EQ(GetI32(h + 924 + 24 * 31), -1);
    QemImage back;
    EXPECT_EQ(ReadBack(bytes, back), -1);  // 0 without a code
    EXPECT_EQ(back.GetTitle(), QStringLiteral("info"));
    EXPECT_EQ(back.Resolution, 400);
}

// WriteBinary makes no sub-image table, so the test builds one: the outer image, then a, then b,
// then 48 bytes of table. The two inner images can be appended as they are because their offsets
// count from their own start.
TEST(QemImageBinary, SubImagesAreReadByIndex)
{
    auto outer = Patterned(2, 2, 24);
    auto a = Patterned(3, 3, 24);
    auto b = Patterned(5, 4, 8);
    std::vector<uint8_t> bytes = Written(*outer);
    const size_t headerAt = HeaderAt(bytes);
    const int64_t aAt = static_cast<int64_t>(bytes.size());
    std::vector<uint8_t> more = Written(*a);
    bytes.insert(bytes.end(), more.begin(), more.end());
    const int64_t bAt = static_cast<int64_t>(bytes.size());
    more = Written(*b);
    bytes.insert(bytes.end(), more.begin(), more.end());
    const int64_t tableAt = static_cast<int64_t>(bytes.size());
    bytes.resize(bytes.size() + 48);
    // Each entry is 24 bytes with the position at +16; the other fields stay 0, since the reader
    // does not use them.
    PutI64(bytes.data() + tableAt + 16, aAt);
    PutI64(bytes.data() + tableAt + 24 + 16, bAt);
    // Taken only after the last resize, which may move the buffer. Descriptor 4 then gets the
    // count at +0, the length at +8 and the table's position at +16.
    uint8_t* d4 = bytes.data() + headerAt + 924 + 24 * 4;
    PutI32(d4, 2);
    PutI64(d4 + 8, 48);
    PutI64(d4 + 16, tableAt);

    {
        ZuMemFile file(bytes.data(), bytes.size(), 0, false);
        EXPECT_EQ(RezSubImageCount(&file), 2);
        // The count must leave the file where it was, so that an image can be read from it next.
        EXPECT_EQ(file.GetPosition(), 0u);
    }
    QemImage img;
    // Index 3 is the second entry, b, and 2 the first, a. Index 4 lies past the table and gives no
    // code, while 1 means the outer image itself. The same object is read into each time, so a
    // later read has to replace the earlier pixels.
    ASSERT_EQ(ReadBack(bytes, img, 3), 0);
    EXPECT_EQ(img.GetWidth(), 5);
    EXPECT_EQ(img.GetBitCount(), 8);
    ASSERT_EQ(ReadBack(bytes, img, 2), 0);
    EXPECT_EQ(img.GetWidth(), 3);
    EXPECT_EQ(ReadBack(bytes, img, 4), -1);
    ASSERT_EQ(ReadBack(bytes, img, 1), 0);
    EXPECT_EQ(img.GetWidth(), 2);
}

TEST(QemImageBinary, ForeignAndDamagedFilesGiveCodesNotCrashes)
{
    // A layer's header: the current form refuses it, the older ones too.
    {
        ZuMemFile file;
        QemFileHeader layer(kQemFileLayer);
        layer.Write(&file);
        std::vector<uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
        // The padding is longer than the 1692-byte image header, so the refusal comes from the
        // object's type and not from a file that is too short.
        bytes.resize(bytes.size() + 2000);
        QemImage image;
        EXPECT_EQ(ReadBack(bytes, image), kQemIoBadVersion);
    }
    auto image = Patterned(40, 30, 24);
    std::vector<uint8_t> good = Written(*image);
    const size_t headerAt = HeaderAt(good);
    // Each case damages one field of a file that is otherwise good, so the expected code can be
    // traced to that field. The offsets are those of the bitmap width (+8), the height (+12), the
    // stored size (+52) and the section descriptors.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int code;
    } cases[] = {
        {"header size", [&](auto& b) { PutI32(b.data() + headerAt, 1000); }, kQemIoBadVersion},
        {"huge width", [&](auto& b) { PutI32(b.data() + headerAt + 8, 0x7FFFFFF0); }, kQemIoDamaged},
        {"negative height", [&](auto& b) { PutI32(b.data() + headerAt + 12, -5); }, kQemIoDamaged},
        {"stored size beyond the file", [&](auto& b) { PutI64(b.data() + headerAt + 52, 1 << 30); },
         kQemIoDamaged},
        {"pixels offset beyond the file",
         [&](auto& b) { PutI64(b.data() + headerAt + 924 + 24 * 31 + 16, 1 << 30); }, kQemIoDamaged},
        {"control points beyond the file", [&](auto& b) { PutI32(b.data() + headerAt + 924 + 24, 1 << 28); },
         0},
        {"deflated bytes damaged", [&](auto& b) { b[b.size() - 20] ^= 0xFF; }, kQemIoDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        QemImage back;
        EXPECT_EQ(ReadBack(bytes, back), c.code);
    }
    // Every cut of the file reads without a crash.
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        QemImage back;
        EXPECT_NE(ReadBack(bytes, back), 0) << n;
    }
}

TEST(QemImageBinary, CompressNamesAndCodes)
{
    struct Case {
        int code;
        const char* name;
    } cases[] = {{0, "LZ77"}, {1, "JPEG"}, {2, "NONE"}, {5, "CCITTG4"}, {6, "ZLIB"}, {9, "ZPPK"}};
    // The lower-case form goes into the lookup, so the test also covers that case is ignored.
    for (const Case& c : cases) {
        EXPECT_EQ(RezCompressName(c.code), QLatin1String(c.name));
        EXPECT_EQ(RezCompressCode(QString::fromLatin1(c.name).toLower()), c.code);
    }
    // 7 is a valid storage code, but it has no name in this table.
    EXPECT_EQ(RezCompressName(7), QString());
    EXPECT_EQ(RezCompressCode(QString()), 0);
    EXPECT_EQ(RezCompressCode(QStringLiteral("PNG")), 0);
}

// ---- fixtures built independently by testdata/make_image_fixtures.py ----

void ExpectFixturePixels(const QemImage& image)
{
    // An ASSERT here leaves only this helper and the calling test runs on. The size checks come
    // first, so pixels outside a smaller image are not asked for.
    ASSERT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.GetHeight(), 3);
    ASSERT_EQ(image.GetBitCount(), 24);
    // Red is 7 throughout, green grows by 20 a row and blue by 10 a column, so the pixel at (3, 2)
    // is 0x07281E. A flipped image, swapped channels or a wrong row length each change some pixel.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(image, x, y), (7u << 16) | (20u * y << 8) | (10u * x)) << x << "," << y;
}

// The other round-trip tests would pass if writer and reader shared the same mistake. This file
// comes from a separate writer, so it ties the reader to the form itself.
TEST(QemImageBinary, ReadsAFileWrittenByAnIndependentWriter)
{
    std::vector<uint8_t> bytes = Fixture("image_v700.rez");
    QemImage image;
    ASSERT_EQ(ReadBack(bytes, image), 0);
    ExpectFixturePixels(image);
    EXPECT_EQ(image.GetVersion(), 0x700);
    EXPECT_EQ(image.GetTitle(), QStringLiteral("海図"));
    EXPECT_EQ(image.GetTransparentColor(), 0x0000FFu);
    EXPECT_EQ(image.Resolution, 200);
    EXPECT_EQ(image.JpegQ, 85);
    EXPECT_EQ(image.GetFlagByte(), 0x44);
    EXPECT_EQ(image.GetBigTiff(), 1);
    EXPECT_EQ(image.GetRotation(), 0.25);
    EXPECT_EQ(image.GetWaveletRatio(), 21);
    EXPECT_EQ(image.Compress, 6);
    EXPECT_EQ(image.Resolution, 200);
    ASSERT_EQ(image.GetItemCount(), 4);
    EXPECT_EQ(image.GetControlPoint(3)->status, 1);
    EXPECT_EQ(image.GetControlPoint(3)->P.x, 5.5);
    EXPECT_EQ(image.GetControlPoint(3)->R.x, 139.75);
    EXPECT_EQ(image.GetRecord160()[0], 0x42);

    // Written again by us, the header and sections hold the same values.
    std::vector<uint8_t> again = Written(image);
    const uint8_t* h = again.data() + HeaderAt(again);
    const uint8_t* f = bytes.data() + HeaderAt(bytes);
    // Compares the header in pieces. Bytes 44 to 59 are left out: they hold the two sizes, and the
    // stored one depends on how well the deflater packs.
    EXPECT_EQ(std::memcmp(h, f, 44), 0);  // size and bitmap header
    EXPECT_EQ(std::memcmp(h + 60, f + 60, 32), 0);
    EXPECT_EQ(h[92], f[92]);                          // frame type (the rest is recomputed)
    EXPECT_EQ(std::memcmp(h + 784, f + 784, 12), 0);  // rotation and wavelet ratio
}

// Both files hold the same image and differ in how their pixel block is marked, so a single set of
// expectations serves for the two.
TEST(QemImageLegacy, Version600)
{
    for (const char* name : {"image_v600.rez", "image_v600_k1.rez"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = Fixture(name);
        QemImage image;
        ASSERT_EQ(ReadBack(bytes, image), 0);
        ExpectFixturePixels(image);
        // The older versions are plain decimals, unlike 0x700, which is why the reader can tell
        // them apart by a simple comparison.
        EXPECT_EQ(image.GetVersion(), 600);
        EXPECT_EQ(image.GetTitle(), QStringLiteral("古い画像"));
        EXPECT_EQ(image.GetTransparentColor(), 0x00FF00u);
        EXPECT_EQ(image.GetTransparent(), 1);
        EXPECT_EQ(image.Resolution, 96);
        EXPECT_EQ(image.JpegMode, 2);
        EXPECT_EQ(image.JpegQ, 80);
        EXPECT_EQ(image.GetFlagByte(), 0x33);
        EXPECT_EQ(image.GetRotation(), 0.5);
        EXPECT_EQ(image.GetWaveletRatio(), 33);
        EXPECT_EQ(image.GetRecord160()[0], 0x42);
        ASSERT_EQ(image.GetItemCount(), 4);
        const QemImageControlPoint* p = image.GetControlPoint(0);
        EXPECT_EQ(p->status, 1);
        EXPECT_EQ(p->kind, 2);
        EXPECT_EQ(p->P.x, 1);
        EXPECT_EQ(p->P.y, 2);
        EXPECT_EQ(p->R.x, 100.5);
        EXPECT_EQ(p->R.y, 200.25);
        EXPECT_EQ(p->W, 1.0);
        // Kind 6 keeps 6; kind 1 is 6 while CompressZlib is on (its default).
        EXPECT_EQ(image.Compress, 6);
        EXPECT_FALSE(image.IsModified());
    }
}

// Two older generations with different headers. The values differ between the fixtures, so a file
// that ended up in the wrong reader would not pass.
TEST(QemImageLegacy, Version500And400)
{
    std::vector<uint8_t> v5 = Fixture("image_v500.rez");
    QemImage image;
    ASSERT_EQ(ReadBack(v5, image), 0);
    ExpectFixturePixels(image);
    EXPECT_EQ(image.GetVersion(), 500);
    EXPECT_EQ(image.GetTitle(), QStringLiteral("old500"));
    EXPECT_EQ(image.Resolution, 150);
    EXPECT_EQ(image.JpegQ, 77);
    EXPECT_EQ(image.JpegMode, 0);
    EXPECT_EQ(image.Compress, 0);
    EXPECT_EQ(image.GetFlagByte(), 0x11);
    EXPECT_EQ(image.GetCoordType(), CoordInfo::kPaper);

    std::vector<uint8_t> v4 = Fixture("image_v400.rez");
    QemImage old;
    ASSERT_EQ(ReadBack(v4, old), 0);
    ExpectFixturePixels(old);
    EXPECT_EQ(old.GetVersion(), 400);
    EXPECT_EQ(old.GetTitle(), QStringLiteral("v4"));
    EXPECT_EQ(old.Resolution, 300);
    EXPECT_EQ(old.TiffCompress, 0);  // 5 is not kept for 24 bits
    EXPECT_EQ(old.GetFlagByte(), 0x22);
    ASSERT_EQ(old.GetItemCount(), 4);
    EXPECT_EQ(old.GetControlPoint(0)->P.x, 3.5);
    EXPECT_EQ(old.GetControlPoint(0)->R.y, 20.0);

    // A version-500 id record whose generation byte is 4 goes to the
    // version-400 reader; the header-only reader takes it too.
    ZuMemFile file(v4.data(), v4.size(), 0, false);
    BITMAPINFOHEADER h;
    QemImage head;
    ASSERT_EQ(head.ReadRezHeader(&file, &h), 1);
    EXPECT_EQ(h.biWidth, 4);
    EXPECT_EQ(head.GetVersion(), 400);

    // Sub-image index 2 of a version-500 file with none gives 0.
    QemImage sub;
    // A missing sub-image gives 0 without a code in the older reader too, just as in the current
    // one.
    EXPECT_EQ(ReadBack(v5, sub, 2), -1);
    ZuMemFile v5file(v5.data(), v5.size(), 0, false);
    EXPECT_EQ(RezSubImageCount(&v5file), 0);
}

TEST(QemImageLegacy, SubImagesOfVersions600And500)
{
    // The file with a copy of itself appended as its one sub-image, found
    // through a table whose entries give the copy's position (600: 16-byte
    // entries, the position at +8; 500: 4-byte positions).
    const struct {
        const char* name;
        int version;
        size_t sectionsAt;  // the header's section table in the file
        size_t entryBytes, countAt, tableAt;
    } cases[] = {
        {"image_v600.rez", 600, 0, 16, 4, 8},
        {"image_v500.rez", 500, 496 + 504, 4, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Fixture(c.name);
        ASSERT_FALSE(bytes.empty());
        size_t sections = c.sectionsAt;
        if (c.version == 600) {
            // The header begins with its own size, 1416 or 0x0588, stored low byte first, so these
            // four bytes mark where it starts. The section table lies 776 bytes further on.
            const uint8_t size[4] = {0x88, 0x05, 0, 0};  // the 1416-byte header's own size
            const auto at = std::search(bytes.begin() + 96, bytes.end(), size, size + 4);
            ASSERT_NE(at, bytes.end());
            sections = size_t(at - bytes.begin()) + 776;
        }
        // A separate copy is needed: inserting a vector's own range into itself is not allowed, as
        // growing it invalidates the iterators.
        const std::vector<uint8_t> copy = bytes;
        const int64_t copyAt = int64_t(bytes.size());
        bytes.insert(bytes.end(), copy.begin(), copy.end());
        const int64_t tableAt = int64_t(bytes.size());
        bytes.resize(bytes.size() + c.entryBytes);
        // Section 4 again holds the sub-images. Descriptors take 16 bytes in version 600 and 8 in
        // version 500, so it lies 64 or 32 bytes into the table. The pointer is taken after the
        // last resize.
        uint8_t* entry4 = bytes.data() + sections + (c.version == 600 ? 16 : 8) * 4;
        PutI32(entry4 + c.countAt, 1);
        if (c.version == 600) {
            PutI64(bytes.data() + tableAt + 8, copyAt);
            PutI64(entry4 + c.tableAt, tableAt);
        } else {
            PutI32(bytes.data() + tableAt, int32_t(copyAt));
            PutI32(entry4 + c.tableAt, int32_t(tableAt));
        }
        {
            ZuMemFile file(bytes.data(), bytes.size(), 0, false);
            EXPECT_EQ(RezSubImageCount(&file), 1);
            EXPECT_EQ(file.GetPosition(), 0u);
        }
        QemImage sub;
        // The copy is found through the table and read from its own start, so its offsets must not
        // be taken from the start of the file.
        ASSERT_EQ(ReadBack(bytes, sub, 2), 0);
        ExpectFixturePixels(sub);
        EXPECT_EQ(sub.GetVersion(), c.version);
        EXPECT_EQ(ReadBack(bytes, sub, 3), -1);
        // An entry pointing past the end is damage.
        if (c.version == 600)
            PutI64(bytes.data() + tableAt + 8, int64_t(bytes.size()) + 10);
        else
            PutI32(bytes.data() + tableAt, int32_t(bytes.size()) + 10);
        // Unlike the index past the table above, an entry that points nowhere has to name damage.
        EXPECT_EQ(ReadBack(bytes, sub, 2), kQemIoDamaged);
    }
}

// The code stays at 0 here as well, and the resolution shows that the header was still taken.
TEST(QemImageLegacy, Version400WithoutPixelsReadsNothingAndSaysNothing)
{
    std::vector<uint8_t> bytes = Fixture("image_v400_empty.rez");
    QemImage image;
    EXPECT_EQ(ReadBack(bytes, image), -1);
    EXPECT_EQ(image.GetDib(), nullptr);
    EXPECT_EQ(image.Resolution, 300);
}

TEST(QemImageLegacy, OlderBlocksWhoseSizesDisagreeAreRefused)
{
    // Version 600, kind 6, a header DIB size larger than its bitmap header
    // makes: refused instead of read into the smaller buffer.
    std::vector<uint8_t> bytes = Fixture("image_v600.rez");
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    // The older common header has its own type; reading it leaves the file at the image header,
    // whose DIB size field lies at +44.
    QemFileHeader6 common;
    ASSERT_EQ(common.Read(&file), 1);
    const size_t headerAt = static_cast<size_t>(file.GetPosition());
    PutI32(bytes.data() + headerAt + 44, GetI32(bytes.data() + headerAt + 44) + 1000);
    QemImage image;
    EXPECT_EQ(ReadBack(bytes, image), kQemIoDamaged);
    // A count of 16 million control points (1 GB) in a small file:
    // the points are skipped without that memory being asked for first.
    {
        std::vector<uint8_t> many = Fixture("image_v600.rez");
        // Skips one 16-byte descriptor to reach section 1 and writes its count at +4. headerAt
        // still holds, because this is the same fixture loaded again.
        PutI32(many.data() + headerAt + RezImageHeader1416::kSectionsAt + 16 + 4, 1 << 24);  // points
        // Gives the highest resident memory of the process so far, in bytes; the system states it
        // in KiB. The result is -1 where there is no such file, for instance outside Linux.
        const auto peakResident = []() -> int64_t {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly)) return -1;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toLongLong() * 1024;
            return -1;
        };
        // Writing 5 to this file makes Linux reset the peak. Without that, an earlier test with a
        // higher peak could hide the growth, so the memory check below runs only when the reset
        // worked.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const int64_t before = peakResident();
        QemImage back;
        EXPECT_EQ(ReadBack(many, back), 0);
        ExpectFixturePixels(back);
        // 100.5 is what the untouched fixture holds for this point, so any other value shows that
        // the points were skipped.
        EXPECT_NE(back.GetControlPoint(0)->R.x, 100.5) << "the stored point is not read";
        if (reset && before > 0) {
            // The limit of 256 MiB leaves room for ordinary use but is far below the 1 GB that the
            // false count would need.
            EXPECT_LT(peakResident() - before, int64_t{256} << 20);
        }
    }
    // Every cut of every fixture reads without a crash.
    for (const char* name : {"image_v600.rez", "image_v500.rez", "image_v400.rez"}) {
        const std::vector<uint8_t> whole = Fixture(name);
        for (size_t n = 0; n < whole.size(); n += 5) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            QemImage back;
            // A cut behind the pixel block loses only what follows it.
            if (ReadBack(cut, back) == 0) ExpectFixturePixels(back);
        }
    }
}

}  // namespace

// ---- HD Photo pixel blocks, judged by jxrlib's own decoder tool ----

TEST(QemImageBinary, HdPhotoBlocksRoundTripAndDecodeInJxrDecApp)
{
    // An odd width gives 111 bytes of pixels in a 112-byte row, so a coder that mixes up the two
    // lengths would shear the picture.
    auto image = Patterned(37, 21, 24);
    image->Compress = QemImage::kCompressHdPhoto;
    image->JpegQ = 100;  // lossless
    std::vector<uint8_t> bytes = Written(*image);
    const size_t h = HeaderAt(bytes);
    const uint8_t* d31 = bytes.data() + h + 924 + 31 * 24;
    ASSERT_EQ(GetI32(d31), QemImage::kCompressHdPhoto);
    const int64_t stored = GetI64(bytes.data() + h + 52);
    const int64_t at = GetI64(d31 + 16);
    ASSERT_GT(stored, 0);
    QemImage back;
    ASSERT_EQ(ReadBack(bytes, back), 0);
    EXPECT_EQ(back.Compress, QemImage::kCompressHdPhoto);
    ASSERT_EQ(back.GetBitCount(), 24);
    // Compares pixel by pixel, which leaves the padding byte at the end of each row out of it.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(PixelAt(back, x, y), PixelAt(*image, x, y)) << x << "," << y;

    // Lossy at the default quality: close, and smaller than lossless.
    image->JpegQ = 60;
    std::vector<uint8_t> lossy = Written(*image);
    EXPECT_LT(GetI64(lossy.data() + HeaderAt(lossy) + 52), stored);
    QemImage near;
    ASSERT_EQ(ReadBack(lossy, near), 0);
    int worst = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            for (int k = 0; k < 24; k += 8)
                worst = std::max(worst, std::abs(int((PixelAt(near, x, y) >> k) & 255) -
                                                 int((PixelAt(*image, x, y) >> k) & 255)));
    EXPECT_LT(worst, 40);

    // A block cut short reads as no pixels.
    std::vector<uint8_t> cut = bytes;
    // The bytes are still in the file; only the stored size is lowered, so the decoder is handed
    // the first 40 bytes of the stream.
    PutI64(cut.data() + h + 52, 40);
    QemImage none;
    EXPECT_NE(ReadBack(cut, none), 0);
    EXPECT_EQ(none.GetDib(), nullptr);

    // The codec wrapper's 3 x 2 photo as the block, whole and with the one
    // byte on which jxrlib crashes: the damaged one reads as no pixels.
    {
        QFile photo(QStringLiteral(KIV_TESTDATA "/wic/photo.hdp"));
        ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
        const QByteArray good = photo.readAll();
        // Makes sure that the block ends the file, because the loop below swaps it by cutting at
        // its start and appending another stream.
        ASSERT_EQ(uint64_t(at + stored), bytes.size());
        for (bool damaged : {false, true}) {
            QByteArray stream = good;
            if (damaged) stream[392] = 0;
            std::vector<uint8_t> swapped(bytes.begin(), bytes.begin() + at);
            swapped.insert(swapped.end(), stream.begin(), stream.end());
            // Only the header's stored size is changed. The reader goes by that field for this
            // kind of block, so the section length may stay as it was.
            PutI64(swapped.data() + h + 52, stream.size());
            QemImage photoBack;
            const int failed = ReadBack(swapped, photoBack);
            EXPECT_EQ(failed != 0, damaged);
            EXPECT_EQ(photoBack.GetDib() == nullptr, damaged);
            if (!damaged) {
                ASSERT_NE(photoBack.GetDib(), nullptr);
                // The image header still says 37, so this shows that the size comes from the
                // decoded photo.
                EXPECT_EQ(photoBack.GetDib()->biWidth, 3);
            }
        }
    }

    const QString tool = KivTesting::FindJudge(QStringLiteral("JxrDecApp"));
    // The tool is optional. What has been checked up to here still counts, and only the comparison
    // with the outside decoder is left out.
    if (tool.isEmpty()) GTEST_SKIP() << "JxrDecApp not installed";
    QTemporaryDir dir;
    const QString jxr = dir.path() + QStringLiteral("/block.jxr"),
                  bmp = dir.path() + QStringLiteral("/out.bmp");
    QFile f(jxr);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The block is written out as it is, with nothing added: the stored bytes have to be a
    // complete JPEG XR file on their own.
    f.write(reinterpret_cast<const char*>(bytes.data() + at), stored);
    f.close();
    QProcess p;
    KivTesting::StartJudge(
        p, tool,
        {QStringLiteral("-i"), jxr, QStringLiteral("-o"), bmp, QStringLiteral("-c"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage decoded(bmp);
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.width(), 37);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(decoded.pixel(x, y) & 0xFFFFFF, PixelAt(*image, x, y)) << x << "," << y;
}
