// The geospatial PDF writer, judged by other programs: qpdf for the
// structure, poppler (pdfinfo, pdfimages, pdftoppm) for the page, filters
// and pixels, GDAL's PDF driver for where the page lies, xmllint for the
// metadata packet.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/raster/geo_pdf_reader.h"
#include "engine/raster/geo_pdf_writer.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// Runs one judge and returns what it printed, with stderr merged in so that its warnings reach the
// checks too. A tool that does not start or takes longer than 60 seconds gives a null string and
// leaves *exitCode alone, which is why callers set it to -1 first.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    KivTesting::StartJudge(p, program, args);
    if (!p.waitForFinished(60000)) return QString();
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAll());
}

// A file that cannot be opened reads as empty, so a test looking for text in it fails at its own
// check.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 24-bit image whose pixel (x, y) from the top is (x, y, x ^ y) mod 256.
ZuDibPtr Pattern(int w, int h, int bits = 24)
{
    // A 1-bit image gets a table of two colours, filled in at the end. The 24-bit one has none.
    ZuDibPtr dib = ZuDib::Alloc(w, h, bits, bits == 1 ? 2 : 0);
    uint8_t* base = ZuDib::Bits(dib.get());
    const int32_t stride = ZuDib::RowBytes(dib.get());
    for (int y = 0; y < h; ++y) {
        // DIB rows run bottom-up, so row y from the top is stored at h - 1 - y: with h = 400, the
        // top row is the 400th in memory.
        uint8_t* row = base + int64_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            if (bits == 1) {
                // The leftmost pixel is the high bit. For x = 9, y = 0 the sum 1 + 0 is odd, so
                // bit 0x80 >> 1 = 0x40 of byte 1 is set. Bits are set here and never cleared, so
                // the other squares rely on zeroed pixels.
                if ((x / 8 + y / 8) % 2) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                // DIB samples lie as blue, green, red. The casts to uint8_t do the mod 256.
                row[3 * x] = uint8_t(x ^ y);
                row[3 * x + 1] = uint8_t(y);
                row[3 * x + 2] = uint8_t(x);
            }
        }
    }
    if (bits == 1) {
        RGBQUAD* t = ZuDib::Colors(dib.get());
        t[0] = {0, 0, 0, 0};        // black
        t[1] = {255, 255, 255, 0};  // white
    }
    return dib;
}

// Corner 0 is the lower left and corner 2 the upper right, x being longitude. The record goes
// through SetRecord of a second CoordInfo and is read back, so the tests work with the frame as
// that call leaves it, not with the two corners typed in here.
CoordInfoRecord DegreeFrame()
{
    CoordInfo f;
    f.Rec().Type = CoordInfo::kDegree;
    f.Rec().JGD = 1;
    f.Rec().DegQP[0] = {139.5, 35.25};
    f.Rec().DegQP[2] = {139.75, 35.5};
    CoordInfo placed;
    placed.SetRecord(f.Rec());
    return placed.Rec();
}

// A frame of plane zone 9, 6000 m wide and 4000 m high: 20 m a pixel for a 300 x 200 image. The
// jgd argument picks the datum, and the tests below expect Tokyo for 0, JGD2000 for 1 and JGD2011
// for 2.
CoordInfoRecord PlaneFrame(int jgd)
{
    CoordInfo f;
    f.Rec().Type = CoordInfo::kPlane;
    f.Rec().JGD = uint8_t(jgd);
    f.Rec().RectKei = 9;
    f.Rec().RectQP[0] = {-30000, -60000};
    f.Rec().RectQP[2] = {-24000, -56000};
    CoordInfo placed;
    placed.SetRecord(f.Rec());
    return placed.Rec();
}

// gdalinfo's corner line, e.g. "Upper Left  (  139.5000000,  35.5000000)".
bool Corner(const QString& info, const QString& name, double& x, double& y)
{
    // The name goes into the pattern unescaped, so it must be plain words. The first number is x
    // (longitude or easting), the second y. Without a match x and y keep their old values, so
    // callers assert the result before they use them.
    const QRegularExpression re(name + QStringLiteral(R"(\s*\(\s*([-0-9.]+),\s*([-0-9.]+)\))"));
    const QRegularExpressionMatch m = re.match(info);
    if (!m.hasMatch()) return false;
    x = m.captured(1).toDouble();
    y = m.captured(2).toDouble();
    return true;
}

// Each test gets a fresh folder and the same two profile settings. A test that changes a setting
// halfway has to put it back itself, because its later blocks run without another SetUp.
class GeoPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The writer takes its form from the profile: Geospatial 1 gives the measure form and 0
        // the LGIDict, while Version 16 stands for PDF 1.6 and 17 for 1.7.
        ZuProfile::WriteInt(QStringLiteral("PDFExport"), QStringLiteral("Geospatial"), 1);
        ZuProfile::WriteInt(QStringLiteral("PDFExport"), QStringLiteral("Version"), 16);
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

// Follows one page through every judge. 600 x 400 pixels at 200 dpi are 3 x 2 inches, hence the
// 216 x 144 points that pdfinfo and the content stream must both show.
TEST_F(GeoPdfTest, ADegreePageIsWhereGdalPutsItWithItsPixelsAndObjects)
{
    ZuDibPtr dib = Pattern(600, 400);
    const CoordInfoRecord frame = DegreeFrame();
    GeoPdfWriter writer;
    writer.SetTitle(QStringLiteral("浦賀水道"));
    // The null second argument lets the writer find the pixels through the header. The zeros mean
    // no transparent colour and no JPEG quality, so the samples are deflated, and the empty list
    // means no control points.
    writer.AddImage(dib.get(), nullptr, 200, &frame, QStringLiteral("浦賀水道"), 0, 0, {});
    const QString pdf = Path("map.pdf");
    ASSERT_EQ(writer.WriteFile(pdf), 1);
    // The writer works in a file named with a "-" before the extension and must not leave it
    // behind after a success.
    EXPECT_FALSE(QFile::exists(Path("map-.pdf")));

    int code = -1;
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    EXPECT_EQ(code, 0);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size: +216 x 144 pts"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +浦賀水道"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("PDF version: +1.6"))));
    EXPECT_TRUE(RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                    .contains(QRegularExpression(QStringLiteral(R"(600\s+400\s+rgb\s+3\s+8\s+image)"))));

    // Objects in the order the page needs them, and its content stream.
    const QByteArray bytes = Read(pdf);
    // The second line is a comment with bytes above 127, by which other programs know the file is
    // binary and keep from converting its line ends.
    EXPECT_TRUE(bytes.startsWith("%PDF-1.6\r\n%\xFE\xEF\r\n"));
    // Each text may stand anywhere in the file; it is the object numbers that fix the order. The
    // Length of 37 is the byte count of the content stream listed after it. The xref counts 11
    // because ten objects are joined by the free entry 0. The title is hex UTF-16BE behind the
    // mark FEFF.
    for (const char* expected :
         {"1 0 obj\r\n<< /Type /Catalog", "2 0 obj\n<< /Type /Pages", "3 0 obj\r\n<< /Type /Page\r\n",
          "4 0 obj\r\n<< /ProcSet [ /PDF /ImageC ]", "5 0 obj\r\n<< /Type /XObject",
          "7 0 obj\r\n<< /Length 37 >>", "q\n216.00 0 0 144.00 0 0 cm\n/Im0 Do\nQ\n",
          "8 0 obj\r\n<<\r\n/Type /Measure",
          "9 0 obj\r\n<<\r\n/Type /GEOGCS\r\n/WKT (GEOGCS[\"GCS_JGD_2000\"",
          "10 0 obj\n<<\r\n/Title <FEFF6d668cc0", "xref\r\n0 11\r\n", " /Size 11\r\n"})
        EXPECT_TRUE(bytes.contains(expected)) << expected;

    // GDAL places the page on the frame.
    const QString gdal = RunTool(QStringLiteral("gdalinfo"), {pdf});
    // The upper left takes its x from corner 0 and its y from corner 2, the lower right the other
    // way round. One pixel is 0.25 / 600, about 0.0004 degrees, so 1e-6 leaves no room for a shift
    // of even a small part of a pixel.
    double x = 0, y = 0;
    ASSERT_TRUE(Corner(gdal, QStringLiteral("Upper Left"), x, y)) << gdal.toStdString();
    EXPECT_NEAR(x, 139.5, 1e-6);
    EXPECT_NEAR(y, 35.5, 1e-6);
    ASSERT_TRUE(Corner(gdal, QStringLiteral("Lower Right"), x, y));
    EXPECT_NEAR(x, 139.75, 1e-6);
    EXPECT_NEAR(y, 35.25, 1e-6);

    // Deflate is exact: the image as poppler takes it out of the file.
    RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, Path("image")});
    const QImage image(Path("image-000.png"));
    // Stops here if the tool wrote no file, before pixels are asked of a null image.
    ASSERT_EQ(image.size(), QSize(600, 400));
    // Mismatches are counted, so a broken image gives one failure with a number instead of up to
    // 240000 of them.
    int wrong = 0;
    for (int py = 0; py < 400; ++py)
        for (int px = 0; px < 600; ++px)
            wrong += image.pixel(px, py) != qRgb(px % 256, py % 256, (px ^ py) % 256);
    EXPECT_EQ(wrong, 0);
    // And the page shows it upright: red grows to the right, green downwards.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, Path("page")});
    // At 200 dpi, the image's own resolution, one page pixel is one image pixel. The point (200,
    // 300) tells the flips apart: upright it has green 300 % 256 = 44, upside down it would show
    // row 99, and mirrored it would have red 399 % 256 = 143.
    const QImage page(Path("page.png"));
    ASSERT_EQ(page.size(), QSize(600, 400));
    EXPECT_NEAR(qRed(page.pixel(200, 300)), 200, 2);
    EXPECT_NEAR(qGreen(page.pixel(200, 300)), 300 % 256, 2);
}

// Checks the coordinate system text by itself first, for each datum and for both kinds of plane
// frame, then lets GDAL read a whole page that carries it.
TEST_F(GeoPdfTest, FramesGetTheirOwnDatumsAndPlaneAndUtmTexts)
{
    CoordInfoRecord plane = PlaneFrame(2);
    const QByteArray wkt = GeoPdfWriter::FrameWkt(plane);
    EXPECT_TRUE(
        wkt.startsWith("PROJCS[\"JGD2011_Japan_Zone_9\",GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\""))
        << wkt.toStdString();
    // Zone 9 has its origin at 36 degrees north and 139 degrees 50 minutes east, and 50 / 60 gives
    // the .8333333333333.
    EXPECT_TRUE(wkt.contains("PARAMETER[\"Central_Meridian\",139.8333333333333],")) << wkt.toStdString();
    EXPECT_TRUE(wkt.contains("PARAMETER[\"Latitude_Of_Origin\",36],"));
    EXPECT_TRUE(
        GeoPdfWriter::FrameWkt(PlaneFrame(0)).startsWith("PROJCS[\"Japan_Zone_9\",GEOGCS[\"GCS_Tokyo\""));

    CoordInfo utm;
    utm.Rec().Type = CoordInfo::kPlane;  // no plane zone: UTM
    utm.Rec().RectKei = 0;
    utm.Rec().JGD = 1;
    utm.Rec().UtmZone = 54;
    // The negative northings put the frame south of the equator, which must turn the zone name
    // into 54S. The central meridian follows from the zone number: 54 * 6 - 183 = 141.
    utm.Rec().RectQP[0] = {300000, -1000000};
    utm.Rec().RectQP[2] = {310000, -990000};
    CoordInfo south;
    south.SetRecord(utm.Rec());
    const QByteArray utmWkt = GeoPdfWriter::FrameWkt(south.Rec());
    EXPECT_TRUE(utmWkt.startsWith("PROJCS[\"JGD_2000_UTM_Zone_54S\",GEOGCS[\"GCS_JGD_2000\""))
        << utmWkt.toStdString();
    EXPECT_TRUE(utmWkt.contains("PARAMETER[\"Central_Meridian\",141.0]"));

    // A plane page lies where GDAL reads it, in the zone's metres.
    ZuDibPtr dib = Pattern(300, 200);
    GeoPdfWriter writer;
    writer.AddImage(dib.get(), nullptr, 100, &plane, QString(), 0, 0, {});
    const QString pdf = Path("plane.pdf");
    ASSERT_EQ(writer.WriteFile(pdf), 1);
    const QString gdal = RunTool(QStringLiteral("gdalinfo"), {pdf});
    // GDAL may report the name from the file or the name it knows the same system by, so either
    // will do.
    EXPECT_TRUE(gdal.contains(QStringLiteral("JGD2011_Japan_Zone_9")) ||
                gdal.contains(QStringLiteral("JGD2011 / Japan Plane Rectangular CS IX")))
        << gdal.toStdString();
    double x = 0, y = 0;
    ASSERT_TRUE(Corner(gdal, QStringLiteral("Lower Left"), x, y)) << gdal.toStdString();
    // A centimetre, against pixels of 20 m. The corners come straight from the frame here, with no
    // detour through latitude and longitude.
    EXPECT_NEAR(x, plane.RectQP[0].x, 0.01);
    EXPECT_NEAR(y, plane.RectQP[0].y, 0.01);
    ASSERT_TRUE(Corner(gdal, QStringLiteral("Upper Right"), x, y));
    EXPECT_NEAR(x, plane.RectQP[2].x, 0.01);
    EXPECT_NEAR(y, plane.RectQP[2].y, 0.01);
}

// With control points the page is tied down by the points themselves. They are given in the zone's
// metres and must appear in the file as degrees.
TEST_F(GeoPdfTest, ControlPointsOfAPlaneFrameGoOutAsLatitudeAndLongitude)
{
    const CoordInfoRecord plane = PlaneFrame(1);
    CoordInfo frame;
    frame.SetRecord(plane);
    std::vector<_BPOS> points;
    // Pixel positions with y counted from the top, in the order of the frame's corners: lower
    // left, upper left, upper right, lower right. Row 200 is thus the bottom edge of the 200-row
    // image, and index i matches RectQP[i].
    const double px[4][2] = {{0, 200}, {0, 0}, {300, 0}, {300, 200}};
    for (int i = 0; i < 4; ++i) {
        _BPOS p;
        p.status = 1;
        p.P = _FPOINT(px[i][0], px[i][1], 0);
        p.R = plane.RectQP[i];
        points.push_back(p);
    }
    // A fifth point as its constructor leaves it, in contrast to the four above that get status 1.
    _BPOS unused;
    points.push_back(unused);
    ZuDibPtr dib = Pattern(300, 200);
    GeoPdfWriter writer;
    writer.AddImage(dib.get(), nullptr, 100, &plane, QString(), 0, 0, points);
    const QString pdf = Path("gcp.pdf");
    ASSERT_EQ(writer.WriteFile(pdf), 1);
    _FPOINT ll;
    // The expected degrees come from the frame's own conversion, where x is the longitude and y
    // the latitude.
    ASSERT_TRUE(frame.DataToDeg(plane.RectQP[0], ll));
    const QByteArray bytes = Read(pdf);
    // GPTS lists the latitude before the longitude, so ll.y comes first.
    EXPECT_TRUE(bytes.contains(QByteArray("/GPTS [ ") + QByteArray::number(ll.y, 'f', 12) + ' ' +
                               QByteArray::number(ll.x, 'f', 12) + ' '))
        << bytes.mid(bytes.indexOf("/GPTS"), 120).toStdString();
    // LPTS holds pixel positions divided by the image size, with y still counted from the top: (0,
    // 200) becomes 0 1, (0, 0) stays 0 0, and (300, 0) begins with 1.
    EXPECT_TRUE(bytes.contains("/LPTS [ 0.0000000000 1.0000000000 0.0000000000 0.0000000000 1.0000000000"));
    // GDAL agrees on the lower-left corner.
    double x = 0, y = 0;
    ASSERT_TRUE(Corner(RunTool(QStringLiteral("gdalinfo"), {pdf}), QStringLiteral("Lower Left"), x, y));
    // Looser than for the plain plane page, since these corners have gone to degrees in the file
    // and back to metres in GDAL.
    EXPECT_NEAR(x, plane.RectQP[0].x, 0.05);
    EXPECT_NEAR(y, plane.RectQP[0].y, 0.05);
}

TEST_F(GeoPdfTest, FiltersMasksColourTablesAndDeepSamples)
{
    const CoordInfoRecord frame = DegreeFrame();
    // One row per coder. The quality picks JPEG when it is not 0; with 0, a 24-bit image is
    // deflated and a 1-bit image goes out as Group 4. The transparency is the flag kTransparent
    // with the colour in the bits below it.
    struct Case {
        const char* label;
        int bits;
        uint32_t transparency;
        int quality;
        const char* dictionary;
        const char* listed;  // pdfimages -list's colour and encoding columns
    } cases[] = {
        {"flate, masked", 24, GeoPdfWriter::kTransparent | 0xC0C0C0, 0, "/Mask [ 192 192 192 192 192 192 ]",
         "rgb     3   8  image"},
        {"jpeg", 24, 0, 80, "/Filter [ /DCTDecode ]", "jpeg"},
        {"group 4", 1, GeoPdfWriter::kTransparent | 0xFFFFFF, 0,
         "/ColorSpace [ /Indexed /DeviceRGB 1 <000000 FFFFFF> ]\r\n/Mask [ 1 1 ]", "ccitt"},
    };
    // The rows share one file name, so the second and third also replace a PDF that is already
    // there. In /Mask a pair gives the lowest and highest masked value of a component: 0xC0 is
    // 192, three times over. For the 1-bit image the pair names a table index, and white is entry
    // 1.
    for (const Case& c : cases) {
        ZuDibPtr dib = Pattern(64, 48, c.bits);
        GeoPdfWriter writer;
        writer.AddImage(dib.get(), nullptr, 96, &frame, QString(), c.transparency, c.quality, {});
        const QString pdf = Path("filter.pdf");
        ASSERT_EQ(writer.WriteFile(pdf), 1) << c.label;
        EXPECT_TRUE(Read(pdf).contains(c.dictionary)) << c.label;
        int code = -1;
        RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
        EXPECT_EQ(code, 0) << c.label;
        EXPECT_TRUE(RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                        .contains(QString::fromLatin1(c.listed)))
            << c.label;
        if (c.bits == 1) {
            // Group 4 is exact: the checkerboard of 8-pixel squares.
            RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, Path("g4")});
            const QImage image(Path("g4-000.png"));
            ASSERT_EQ(image.size(), QSize(64, 48));
            int wrong = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    wrong += (qGray(image.pixel(x, y)) > 128) != bool((x / 8 + y / 8) % 2);
            EXPECT_EQ(wrong, 0);
        }
    }

    // A 1-bit image without a colour table is grey.
    {
        // The address of the pixels is taken while the header still counts its two colours. Once
        // biClrUsed is 0 the header no longer tells of the table that lies before them, hence the
        // explicit pointer to AddImage.
        ZuDibPtr dib = Pattern(64, 48, 1);
        const uint8_t* bits = ZuDib::Bits(dib.get());
        dib->biClrUsed = 0;
        GeoPdfWriter writer;
        writer.AddImage(dib.get(), bits, 96, nullptr, QString(), 0, 0, {});
        ASSERT_EQ(writer.WriteFile(Path("grey.pdf")), 1);
        EXPECT_TRUE(Read(Path("grey.pdf")).contains("/ColorSpace /DeviceGray"));
    }

    // 16-bit samples are shown reduced to 8 bits, not as a black page.
    {
        const int32_t rowBytes = 32 * 6;
        // Built by hand: a 40-byte header with 16 rows of 192 bytes directly behind it. 192 is a
        // multiple of 4, so the rows need no padding, and calloc leaves the other header fields at
        // 0.
        ZuDibPtr deep(static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + size_t(rowBytes) * 16)));
        ASSERT_TRUE(deep);
        deep->biSize = 40;
        deep->biWidth = 32;
        deep->biHeight = 16;
        deep->biPlanes = 1;
        deep->biBitCount = 48;
        auto* samples = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(deep.get()) + 40);
        // Counted in 16-bit samples, not bytes: 96 a row.
        const int32_t stride = rowBytes / 2;
        // The samples are 40000, 50000 and 60000, whose high bytes are 156, 195 and 234. Any fair
        // reduction to 8 bits therefore lies well above the 100 asked for below.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                for (int k = 0; k < 3; ++k) samples[y * stride + 3 * x + k] = uint16_t(40000 + k * 10000);
        GeoPdfWriter writer;
        writer.AddImage(deep.get(), nullptr, 72, nullptr, QString(), 0, 0, {});
        ASSERT_EQ(writer.WriteFile(Path("deep.pdf")), 1);
        // At 72 dpi on both sides the page comes out as 32 x 16 pixels, so (16, 8) lies in its
        // middle.
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), Path("deep.pdf"), Path("deep")});
        const QImage page(Path("deep.png"));
        ASSERT_FALSE(page.isNull());
        EXPECT_GT(qGray(page.pixel(16, 8)), 100);
    }
}

TEST_F(GeoPdfTest, RightsMetadataVersionsLgiDictAndFailures)
{
    ZuDibPtr dib = Pattern(60, 40);
    const CoordInfoRecord frame = PlaneFrame(1);
    {
        ZuProfile::WriteInt(QStringLiteral("PDFExport"), QStringLiteral("Version"), 17);
        GeoPdfWriter writer;
        // Holds letters outside ASCII as well as the signs that XML must escape.
        writer.SetRights(QStringLiteral("© 海上保安庁 & <Kiv>"));
        writer.SetAuthor(QStringLiteral("Kiv"));
        writer.AddImage(dib.get(), nullptr, 72, &frame, QString(), 0, 0, {});
        ASSERT_EQ(writer.WriteFile(Path("rights.pdf")), 1);
        const QByteArray bytes = Read(Path("rights.pdf"));
        EXPECT_TRUE(bytes.startsWith("%PDF-1.7\r\n"));
        // The metadata packet takes number 2, so the pages move to 3 and the information
        // dictionary from 10 to 11.
        EXPECT_TRUE(bytes.contains("/Metadata 2 0 R\r\n/Pages 3 0 R"));
        EXPECT_TRUE(bytes.contains("11 0 obj\n<<\r\n/Author <FEFF004b00690076>"));
        EXPECT_FALSE(bytes.contains("/Creator"));
        // The packet is well-formed XML with the text as it was.
        const int from = bytes.indexOf("<?xpacket begin"), to = bytes.indexOf("<?xpacket end=\"w\"?>");
        ASSERT_GT(to, from);
        QFile packet(Path("packet.xml"));
        ASSERT_TRUE(packet.open(QIODevice::WriteOnly));
        // The 19 bytes are the length of the end mark itself, which belongs to the packet.
        packet.write(bytes.mid(from, to - from + 19));
        packet.close();
        int code = -1;
        // Asking by local name spares declaring the packet's namespaces to xmllint.
        const QString rights = RunTool(
            QStringLiteral("xmllint"),
            {QStringLiteral("--xpath"), QStringLiteral("string(//*[local-name()='li'])"), Path("packet.xml")},
            &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(rights.trimmed(), QStringLiteral("© 海上保安庁 & <Kiv>"));
        // Put back for the blocks below, which run under the same SetUp.
        ZuProfile::WriteInt(QStringLiteral("PDFExport"), QStringLiteral("Version"), 16);
    }
    {
        // The older form: an LGIDict on the frame's datum.
        ZuProfile::WriteInt(QStringLiteral("PDFExport"), QStringLiteral("Geospatial"), 0);
        GeoPdfWriter writer;
        writer.AddImage(dib.get(), nullptr, 72, &frame, QString(), 0, 0, {});
        ASSERT_EQ(writer.WriteFile(Path("lgi.pdf")), 1);
        const QByteArray bytes = Read(Path("lgi.pdf"));
        EXPECT_TRUE(bytes.contains("/LGIDict 8 0 R"));
        EXPECT_TRUE(bytes.contains(" /ProjectionType (TC)\r\n /Datum (WGE)\r\n"));
        EXPECT_TRUE(bytes.contains(" /OriginLatitude (36.000000000)\r\n /CentralMeridian (139.833333333)"));
        EXPECT_FALSE(bytes.contains("/Measure"));
        // Nine objects and the free entry: one LGIDict stands where the measure form has two
        // objects, 8 and 9.
        EXPECT_TRUE(bytes.contains("xref\r\n0 10\r\n"));
        // The import reads the measure form only: this page comes back
        // without a georeference, never a wrong one (the README says so).
        GeoPdfGeorefScan scan;
        EXPECT_EQ(GeoPdf::ReadGeoref(Path("lgi.pdf"), true, scan), GeoPdfGeorefScan::kNone);
        ZuProfile::WriteInt(QStringLiteral("PDFExport"), QStringLiteral("Geospatial"), 1);
    }
    {
        // A paper page: five objects, nothing geospatial.
        GeoPdfWriter writer;
        writer.AddImage(dib.get(), nullptr, 72, nullptr, QString(), 0, 0, {});
        ASSERT_EQ(writer.WriteFile(Path("paper.pdf")), 1);
        const QByteArray bytes = Read(Path("paper.pdf"));
        EXPECT_FALSE(bytes.contains("/VP"));
        // Neither of the two geospatial objects is written, so eight are left, plus the free entry
        // 0.
        EXPECT_TRUE(bytes.contains("xref\r\n0 9\r\n"));
    }
    // Nothing to write, nowhere to write: 0, and a file already there stays.
    GeoPdfWriter empty;
    EXPECT_EQ(empty.WriteFile(Path("none.pdf")), 0);
    GeoPdfWriter writer;
    writer.AddImage(dib.get(), nullptr, 72, nullptr, QString(), 0, 0, {});
    EXPECT_EQ(writer.WriteFile(QString()), 0);
    // The writer does not create missing folders.
    EXPECT_EQ(writer.WriteFile(Path("missing/folder/map.pdf")), 0);
    QFile old(Path("old.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The temporary file beside it cannot be made (a folder of its name).
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("old-.pdf")));
    // The folder made above has the very name the writer wants for its temporary, so the write
    // fails before the target is touched.
    EXPECT_EQ(writer.WriteFile(Path("old.pdf")), 0);
    EXPECT_EQ(Read(Path("old.pdf")), QByteArray("old"));
}

// Goes through the image's own Save instead of calling the writer, to see that the resolution and
// title reach the page. The 120 x 80 pixels at 96 dpi give 90 x 60 points.
TEST_F(GeoPdfTest, AnImageSavesAsPdfThroughItsOwnSave)
{
    InstallEngineRasterServices();
    QemImage image;
    image.AttachDib(Pattern(120, 80));
    image.SetRecord(DegreeFrame());
    image.Resolution = 96;
    const QString title = QStringLiteral("観音崎");
    image.SetTitle(&title);
    // Set on purpose, so that the check after Save shows that a successful save clears it.
    image.SetModified(true);
    int code = 0;
    ASSERT_EQ(image.Save(Path("image.pdf"), &code, nullptr), 1) << code;
    EXPECT_FALSE(image.IsModified());
    const QString info = RunTool(QStringLiteral("pdfinfo"), {Path("image.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size: +90 x 60 pts"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("観音崎")));
}

}  // namespace
