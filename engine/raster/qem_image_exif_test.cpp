/*
 * Checks the EXIF code through whole images as well as through ExifTagRecord directly. Fixture
 * files cover reading in both byte orders, from JPEG and from TIFF; a JPEG saved into a temporary
 * directory covers writing and is read back. The last test feeds randomly damaged bytes to the
 * parser. Comparing with exiftool is an extra step that runs only where the tool is found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_image_exif.h"
#include "util/core/zu_file_base.h"
#include "platform/core/testing/judges.h"

namespace {

QString Data(const QString& name) { return QStringLiteral(KIV_TESTDATA "/files/") + name; }

// Gives an empty array when the file cannot be opened, so a test has to check for that before it
// relies on the content.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Colour of a pixel from the top of a 24-bit DIB.
void Rgb(const QemImage& image, int x, int y, int out[3])
{
    // The rows of the DIB lie bottom-up: in a picture 36 high, y = 1 from the top is row 34 in
    // memory. Pixels are stored blue, green, red, hence the swapped indexes below.
    const uint8_t* p = image.GetBits() + (image.GetHeight() - 1 - y) * image.GetRowBytes() + 3 * x;
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
}

}  // namespace

TEST(QemImageExif, JpegTagsBecomeKeyPairsAndTheOrientationIsUndone)
{
    // exiftool wrote: orientation 6, N 35.5, E 139.75, 12.5 m below sea
    // level, 01:02:03, datum TOKYO, direction 90, the capture time and a
    // Japanese copyright (make_file_fixtures.sh).
    QemImage image;
    int code = 0;
    // The third argument is 0 here and 4 further down, where the same file keeps its stored size
    // and gets no key pairs.
    ASSERT_TRUE(image.LoadFile(Data(QStringLiteral("gps_o6.jpg")), &code, 0, nullptr));
    EXPECT_EQ(image.GetWidth(), 24);
    EXPECT_EQ(image.GetHeight(), 36);
    // Turned a quarter clockwise: the stored bottom-left corner is now at
    // the top left. Stored (0, 3) is red 10, green 185 in the source.
    int c[3];
    // One pixel in from the corner, with a tolerance of 12, since JPEG coding does not keep exact
    // colours.
    Rgb(image, 1, 1, c);
    EXPECT_NEAR(c[0], 10, 12);
    EXPECT_NEAR(c[1], 185, 12);
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("MeasureDateTime")), QStringLiteral("2024:05:06 07:08:09"));
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("GPS-POS")), QStringLiteral("E139:45:00.00 N35:30:00.00"));
    // The file holds 12.5 and a below-sea-level reference; the minus sign comes from the reader.
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("GPS-ALTITUDE")), QStringLiteral("-12.5"));
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("GPS-MAPDATUM")), QStringLiteral("TOKYO"));
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("GPS-UTC")), QStringLiteral("01:02:03"));
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("GPS-IMAGEDIRECTION")), QStringLiteral("90"));
    EXPECT_EQ(image.GetKeyPair(QStringLiteral("CopyRight")), QStringLiteral("著作権 テスト"));

    QemImage plain;
    ASSERT_TRUE(plain.LoadFile(Data(QStringLiteral("gps_o6.jpg")), &code, 4, nullptr));
    // 36 is the stored width; the turned picture above is 24 wide.
    EXPECT_EQ(plain.GetWidth(), 36);
    EXPECT_TRUE(plain.GetKeyPairs().empty());
}

TEST(QemImageExif, ReadersOfBothByteOrdersAndOfTiffFiles)
{
    ExifTagRecord mm;
    // Asserted, as the fields below mean nothing if the read failed.
    ASSERT_EQ(mm.ReadJpegExifFile(Data(QStringLiteral("gps_mm.jpg"))), 1);
    EXPECT_EQ(mm.motorola, 1);
    EXPECT_DOUBLE_EQ(mm.latitude, -35.5);
    EXPECT_DOUBLE_EQ(mm.longitude, -139.75);
    // 3 is kDateTime and kGps together.
    EXPECT_EQ(mm.flags & 3, 3);
    EXPECT_EQ(QString::fromUtf16(mm.dateTime), QStringLiteral("2024:05:06 07:08:09"));
    ExifTagBlock out;
    EXPECT_EQ(mm.CopyOut(&out), 1);
    EXPECT_DOUBLE_EQ(out.latitude, -35.5);

    // Latitude without longitude: no position, no GPS key pairs.
    ExifTagRecord half;
    EXPECT_EQ(half.GdipImageTags(Data(QStringLiteral("lat_only.jpg"))), 0);
    EXPECT_EQ(half.flags & ExifTagBlock::kGps, 0);
    QemImage image;
    ASSERT_TRUE(image.Load(Data(QStringLiteral("lat_only.jpg")), nullptr, nullptr));
    EXPECT_TRUE(image.GetKeyPair(QStringLiteral("GPS-POS")).isEmpty());
    // 2 because the last argument asks to keep a record without a position; with 0 there the
    // result would be 0.
    EXPECT_EQ(ReadImageExif(Data(QStringLiteral("lat_only.jpg")), &out, 1), 2);

    // A TIFF keeps its header at the start of the file.
    QemImage tiff;
    // Takes the branch of FindTiffBlock that returns the whole file, where no JPEG markers are
    // walked.
    ASSERT_TRUE(tiff.Load(Data(QStringLiteral("plain.tif")), nullptr, nullptr));
    EXPECT_EQ(tiff.GetKeyPair(QStringLiteral("GPS-POS")), QStringLiteral("E139:45:00.00 N35:30:00.00"));
    EXPECT_EQ(tiff.GetKeyPair(QStringLiteral("MeasureDateTime")), QStringLiteral("2024:05:06 07:08:09"));
}

TEST(QemImageExif, SavedJpegsCarryTheKeysWithoutCodingThePictureAgain)
{
    QTemporaryDir dir;
    QemImage image;
    ASSERT_TRUE(image.Load(Data(QStringLiteral("rgb24_v3.bmp")), nullptr, nullptr));
    const QString bare = dir.filePath(QStringLiteral("bare.jpg"));
    // Saved before any key pair is set, so this file is the reference without an EXIF segment.
    ASSERT_TRUE(image.Save(bare, nullptr, nullptr));
    // West and south are chosen so that both signs have to survive the way through reference
    // letters and back.
    image.SetKeyPair(QStringLiteral("GPS-POS"), QStringLiteral("W139:45:00 S35:30:00"));
    image.SetKeyPair(QStringLiteral("GPS-ALTITUDE"), QStringLiteral("-3.25"));
    image.SetKeyPair(QStringLiteral("GPS-IMAGEDIRECTION"), QStringLiteral("0"));
    // Given without leading zeros; the writer only needs three parts.
    image.SetKeyPair(QStringLiteral("GPS-UTC"), QStringLiteral("1:2:3"));
    image.SetKeyPair(QStringLiteral("GPS-MAPDATUM"), QStringLiteral("TOKYO"));
    image.SetKeyPair(QStringLiteral("MeasureDateTime"), QStringLiteral("2024:01:02 03:04:05"));
    image.SetKeyPair(QStringLiteral("CopyRight"), QStringLiteral("©海上保安庁"));
    const QString tagged = dir.filePath(QStringLiteral("tagged.jpg"));
    ASSERT_TRUE(image.Save(tagged, nullptr, nullptr));

    // The coded picture is the same bytes: only a segment was added.
    const QByteArray a = Bytes(bare), b = Bytes(tagged);
    // FF DA is the start of scan. From there on both files must agree to the last byte, while the
    // headers before it may differ by the new segment.
    const qsizetype sos = a.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    EXPECT_TRUE(b.endsWith(a.mid(sos)));
    // Latitude 35.5 as 35/1, 30/1, 0/100 (little-endian rationals).
    EXPECT_TRUE(b.contains(QByteArray("\x23\0\0\0\x01\0\0\0\x1E\0\0\0\x01\0\0\0\0\0\0\0\x64\0\0\0", 24)));
    // The terminator is part of the stored text and is looked for too.
    EXPECT_TRUE(b.contains(QByteArray("TOKYO\0", 6)));

    ExifTagRecord r;
    EXPECT_EQ(r.GdipImageTags(tagged), 1);
    EXPECT_DOUBLE_EQ(r.latitude, -35.5);
    EXPECT_DOUBLE_EQ(r.longitude, -139.75);
    // Written as 3250/1000 with reference 1; 3.25 is exact in binary, so the values can be
    // compared without a tolerance.
    EXPECT_DOUBLE_EQ(r.altitude, -3.25);
    EXPECT_EQ(r.flags & ExifTagBlock::kDirection, 0);  // a direction of 0 is not written
    EXPECT_EQ(r.gpsHour, 1);
    EXPECT_EQ(r.gpsSecond, 3);
    EXPECT_EQ(r.copyright, QStringLiteral("©海上保安庁"));
    EXPECT_EQ(QString::fromUtf16(r.datum), QStringLiteral("TOKYO"));
    // exiftool, where it is installed, reads them alike.
    const QString exiftool = KivTesting::FindJudge(QStringLiteral("exiftool"));
    if (!exiftool.isEmpty()) {
        QProcess p;
        // -n asks for plain signed numbers and -s3 for values without tag names, so the output is
        // one line per tag in the order asked for.
        KivTesting::StartJudge(p, exiftool,
                               {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-GPSLatitude"),
                                QStringLiteral("-GPSAltitude"), QStringLiteral("-GPSMapDatum"),
                                QStringLiteral("-Copyright"), tagged});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
                  QStringLiteral("-35.5\n-3.25\nTOKYO\n©海上保安庁\n"));
    }
    QemImage back;
    // Loading the whole image proves that the spliced file is still a readable JPEG, beyond its
    // tags being found.
    ASSERT_TRUE(back.Load(tagged, nullptr, nullptr));
    EXPECT_EQ(back.GetKeyPair(QStringLiteral("MeasureDateTime")), QStringLiteral("2024:01:02 03:04:05"));
}

TEST(QemImageExif, DamagedBlocksNeverCrashTheReader)
{
    const QByteArray original = Bytes(Data(QStringLiteral("gps_o6.jpg")));
    ASSERT_FALSE(original.isEmpty());
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = original.left(400);
        // Four bytes at positions 20 to 399 are replaced. The start stays intact, so the JPEG
        // signature is still accepted and the damage reaches the code behind it. The fixture must
        // have at least 400 bytes for these indexes to be valid.
        for (int k = 0; k < 4; ++k) bytes[int(random() % 380) + 20] = char(random());
        CMemFile file;
        file.Write(bytes.constData(), unsigned(bytes.size()));
        ExifTagRecord r;
        // The result is not checked, since damaged data may still parse; the round passes when the
        // call returns.
        r.ParseJpegExif(&file);
    }
    // A file of length 0 gives no TIFF block, which the parser reports as 0.
    CMemFile empty;
    ExifTagRecord r;
    EXPECT_EQ(r.ParseJpegExif(&empty), 0);
}
