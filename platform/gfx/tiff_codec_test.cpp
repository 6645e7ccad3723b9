// Reading TIFF files: a header's claimed size is bounded before anything is
// allocated for it.
#include "platform/core/testing/test_files.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/tiff_codec.h"

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A little-endian TIFF of one uncompressed 8-bit grey strip whose header
// claims width x height pixels while the strip holds only `data` bytes.
QByteArray GreyTiff(uint32_t width, uint32_t height, int data)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    const Entry entries[] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
        {259, 3, 1, 1},     {262, 3, 1, 1},      {273, 4, 1, dataAt},
        {277, 3, 1, 1},     {278, 4, 1, height}, {279, 4, 1, uint32_t(data)},
    };
    QByteArray b("II*\0\x08\0\0\0", 8);
    const auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.append(char(v >> (8 * i)));
    };
    put(9, 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        put(e.value, 4);
    }
    put(0, 4);
    b.append(QByteArray(data, char(0x80)));
    return b;
}

class TiffCodec : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        return KivTesting::WriteFile(dir_.filePath(name), bytes);
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(TiffCodec, ClaimedSizeIsBoundedBeforeDecoding)
{
    // 391 bytes that claim 4100 x 65027 pixels (a gigabyte decoded) are
    // refused; the same layout with a sane size still reads.
    const QByteArray huge = GreyTiff(4100, 65027, 269);
    ASSERT_EQ(huge.size(), 391);
    QImage img;
    int format = 0;
    EXPECT_FALSE(ReadTiffImage(Write(QStringLiteral("huge.tif"), huge), img, format));
    EXPECT_TRUE(img.isNull());

    ASSERT_TRUE(ReadTiffImage(Write(QStringLiteral("small.tif"), GreyTiff(16, 16, 256)), img, format));
    EXPECT_EQ(img.size(), QSize(16, 16));
    EXPECT_EQ(img.pixel(15, 15), qRgb(0x80, 0x80, 0x80));
}

TEST_F(TiffCodec, PicturesFollowTheDecodeBudget)
{
    // The pixel budget (here 262,144 pixels) decides, for a file that really
    // holds its pixels; past the time budget the decode stops.
    struct Case {
        int width, height;
        DecodeLimits budget;
        bool reads;
    } const cases[] = {
        {512, 512, {262144, 60000}, true},
        {513, 512, {262144, 60000}, false},
        {4000, 1, {262144, 60000}, true},
        {2000, 2000, {int64_t{1} << 30, 1}, false},
    };
    for (const Case& c : cases) {
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(qRgb(10, 20, 30));
        const QString path = dir_.filePath(QStringLiteral("p.tif"));
        ASSERT_TRUE(WriteTiffImage(path, picture, false));
        DecodeBudget::Scoped budget(c.budget);
        QImage img;
        int format = 0;
        EXPECT_EQ(ReadTiffImage(path, img, format), c.reads) << c.width << " x " << c.height;
        if (c.reads) {
            EXPECT_EQ(img.pixel(c.width - 1, c.height - 1), qRgb(10, 20, 30));
        }
    }
}
