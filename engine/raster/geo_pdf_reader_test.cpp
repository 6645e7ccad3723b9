// Geospatial PDF pages opened as rasters, judged by GDAL: gdal_translate
// writes the PDFs (ISO 32000 encoding, in degrees, a Japanese plane zone
// and a UTM zone), gdalinfo gives where their corners lie, qpdf rewrites
// them plain and with object streams; Ghostscript renders the pages.
#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/raster/geo_pdf_reader.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "platform/core/testing/judges.h"
#include "platform/core/testing/test_files.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

const QString kSection = QStringLiteral("PDFImport");

QByteArray RunJudge(const QString& program, const QStringList& args)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    if (!p.waitForFinished(60000)) return {};
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

using KivTesting::ReadAll;
using KivTesting::WriteAll;

// Corners as gdalinfo -json gives them: the page's corners in the file's
// own system ("cornerCoordinates") and in degrees ("wgs84Extent"), each in
// our order: lower left, upper left, upper right, lower right.
struct GdalCorners {
    _FPOINT own[4];
    _FPOINT degrees[4];
};

GdalCorners CornersOf(const QString& pdf)
{
    GdalCorners out;
    const QJsonObject info =
        QJsonDocument::fromJson(RunJudge(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), pdf}))
            .object();
    const QJsonObject c = info[u"cornerCoordinates"].toObject();
    const char* const names[4] = {"lowerLeft", "upperLeft", "upperRight", "lowerRight"};
    for (int i = 0; i < 4; ++i) {
        const QJsonArray p = c[QLatin1String(names[i])].toArray();
        out.own[i] = _FPOINT(p[0].toDouble(), p[1].toDouble(), 0);
    }
    // The extent's ring: upper left, lower left, lower right, upper right.
    const QJsonArray ring = info[u"wgs84Extent"][u"coordinates"].toArray()[0].toArray();
    const int from[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        const QJsonArray p = ring[from[i]].toArray();
        out.degrees[i] = _FPOINT(p[0].toDouble(), p[1].toDouble(), 0);
    }
    return out;
}

// A 64 x 48 picture, its left half red and its right half blue, as a
// geospatial PDF in the system, with its upper left and lower right corners.
QString MakePdf(const QTemporaryDir& dir, const QString& name, const QString& srs, const QStringList& ullr)
{
    const QString png = dir.filePath(name + QStringLiteral(".png")),
                  pdf = dir.filePath(name + QStringLiteral(".pdf"));
    QImage picture(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, x < 32 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
    EXPECT_TRUE(picture.save(png));
    QStringList args = {QStringLiteral("-q"),
                        QStringLiteral("-of"),
                        QStringLiteral("PDF"),
                        QStringLiteral("-co"),
                        QStringLiteral("GEO_ENCODING=ISO32000"),
                        QStringLiteral("-mo"),
                        QStringLiteral("TITLE=Kanto sheet"),
                        QStringLiteral("-a_srs"),
                        srs,
                        QStringLiteral("-a_ullr")};
    args << ullr << png << pdf;
    RunJudge(QStringLiteral("gdal_translate"), args);
    return pdf;
}

// The measure dictionaries of a GDAL page, as plain text.
QByteArray MeasureText(const QByteArray& pdf)
{
    const qsizetype from = pdf.indexOf("<< /BBox");
    const qsizetype to = pdf.indexOf("endobj", pdf.indexOf("/WKT"));
    return pdf.mid(from, to - from);
}

// That text as a deflated stream behind the dictionary given.
QByteArray Deflated(const QByteArray& text, const QByteArray& dictionaryHead)
{
    const QByteArray z = qCompress(text, 9).mid(4);  // the zlib stream without Qt's length
    return "%PDF-1.4\n1 0 obj\n<<" + dictionaryHead + QByteArray::number(z.size()) + ">>\nstream\r\n" + z +
           "\r\nendstream\nendobj\n%%EOF\n";
}

void ExpectCorners(const _FPOINT got[4], const _FPOINT want[4], double tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << what << " corner " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << what << " corner " << i;
    }
}

}  // namespace

TEST(GeoPdfGeoref, CornersAndZonesAsGdalPlacesThePages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* srs;
        QStringList ullr;
        int kind, zone;
        double centralMeridian;
    } cases[] = {
        {"degrees", "EPSG:4326", {"139.5", "35.75", "139.75", "35.5"}, GeoPdfGeorefScan::kGeographic, 0, 0},
        {"zone9",
         "EPSG:2451",
         {"-10000", "20000", "-5000", "16000"},
         GeoPdfGeorefScan::kTransverseMercator,
         9,
         139.833333333333},
        {"utm54",
         "EPSG:32654",
         {"380000", "3950000", "390000", "3940000"},
         GeoPdfGeorefScan::kTransverseMercator,
         0,
         141},
    };
    for (const Case& c : cases) {
        const QString pdf = MakePdf(dir, QString::fromLatin1(c.name), QString::fromLatin1(c.srs), c.ullr);
        const GdalCorners want = CornersOf(pdf);
        GeoPdfGeorefScan scan;
        ASSERT_EQ(GeoPdf::ReadGeoref(pdf, true, scan), c.kind) << c.name;
        EXPECT_EQ(scan.zone, c.zone) << c.name;
        ExpectCorners(scan.corners, c.kind == 1 ? want.own : want.degrees, c.kind == 1 ? 1e-9 : 1e-7, c.name);
        ASSERT_EQ(scan.pointCount, 4) << c.name;
        if (c.kind == GeoPdfGeorefScan::kTransverseMercator) {
            ASSERT_EQ(scan.paramCount, 1);
            EXPECT_NEAR(scan.params[0], c.centralMeridian, 1e-9);
        }
        _FPOINT corners[4];
        int zone = -1;
        ASSERT_TRUE(GeoPdfGeoref(pdf, corners, &zone));
        ExpectCorners(corners, c.kind == 1 ? want.own : want.degrees, c.kind == 1 ? 1e-9 : 1e-7, c.name);
        EXPECT_EQ(zone, c.zone);

        // qpdf's plain rewrite still shows the measure; with the objects
        // packed into deflated object streams ("/Filter /FlateDecode" with
        // blanks) it is not looked for.
        const QString plain = dir.filePath(QStringLiteral("plain.pdf")),
                      packed = dir.filePath(QStringLiteral("packed.pdf"));
        RunJudge(QStringLiteral("qpdf"),
                 {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
        RunJudge(QStringLiteral("qpdf"), {QStringLiteral("--compress-streams=y"),
                                          QStringLiteral("--object-streams=generate"), pdf, packed});
        ASSERT_EQ(GeoPdf::ReadGeoref(plain, false, scan), GeoPdfGeorefScan::kGeographic) << c.name;
        ExpectCorners(scan.corners, c.kind == 1 ? want.own : want.degrees, c.kind == 1 ? 1e-9 : 1e-7,
                      "plain");
        EXPECT_EQ(GeoPdf::ReadGeoref(packed, false, scan), 0) << c.name;
    }
}

TEST(GeoPdfGeoref, DeflatedStreamsAndHandMadeMeasures)
{
    QTemporaryDir dir;
    const QString pdf = MakePdf(
        dir, QStringLiteral("degrees"), QStringLiteral("EPSG:4326"),
        {QStringLiteral("139.5"), QStringLiteral("35.75"), QStringLiteral("139.75"), QStringLiteral("35.5")});
    const QByteArray text = MeasureText(ReadAll(pdf));
    ASSERT_TRUE(text.contains("/GPTS"));
    const GdalCorners want = CornersOf(pdf);
    GeoPdfGeorefScan scan;
    // Only inside a deflated stream written without blanks: found after inflating.
    ASSERT_EQ(GeoPdf::ScanWithStreams(Deflated(text, "/Filter/FlateDecode/Length "), false, scan), 1);
    ExpectCorners(scan.corners, want.degrees, 1e-9, "deflated");
    EXPECT_EQ(GeoPdf::ScanWithStreams(Deflated(text, "/Filter /FlateDecode /Length "), false, scan), 0);
    // A stream whose length runs past the file, and one over 100000 bytes, give nothing.
    QByteArray lying = Deflated(text, "/Filter/FlateDecode/Length ");
    lying.replace("/Length ", "/Length 9");
    EXPECT_EQ(GeoPdf::ScanWithStreams(lying, false, scan), 0);
    QByteArray large = text;
    uint32_t seed = 12345;
    for (int i = 0; i < 120000; ++i) large.append(char((seed = seed * 1103515245u + 12345u) >> 24));
    EXPECT_EQ(GeoPdf::ScanWithStreams(Deflated(large, "/Filter/FlateDecode/Length "), false, scan), 0);

    // Five GPTS points: the corners are their bounding box.
    const QByteArray five =
        "<< /BBox [ 0 0 612 792 ] /Type /Viewport >> /GPTS [ 35 139 36 139 36 140 35 140 35.5 141 ] "
        "/LPTS [ 0 1 0 0 1 0 1 1 ] (GEOGCS[\"GCS_JGD_2000\"])";
    ASSERT_EQ(GeoPdf::ScanBytes(five, false, scan), 1);
    const _FPOINT box[4] = {{139, 35}, {139, 36}, {141, 36}, {141, 35}};
    ExpectCorners(scan.corners, box, 0, "five points");
    EXPECT_EQ(scan.pointCount, 0);
    // One point is no georeference; no coordinate system neither.
    EXPECT_EQ(GeoPdf::ScanBytes("/GPTS [ 35 139 ] (GEOGCS[])", false, scan), 0);
    EXPECT_EQ(GeoPdf::ScanBytes("/GPTS [ 35 139 36 140 ] /LPTS [0 0 1 1]", false, scan), 0);

    // A conic page: its parallels and meridian, and the zone texts.
    const QByteArray conic =
        "/GPTS [ 35 139 36 139 36 140 35 140 ] /LPTS [ 0 1 0 0 1 0 1 1 ] (PROJCS[\"x\",GEOGCS[\"g\"],"
        "PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"Standard_Parallel_1\",33.0],"
        "PARAMETER[\"Standard_Parallel_2\",45.5],PARAMETER[\"Central_Meridian\",-139.5]])";
    ASSERT_EQ(GeoPdf::ScanBytes(conic, true, scan), GeoPdfGeorefScan::kLambert);
    EXPECT_EQ(scan.params[0], 33.0);
    EXPECT_EQ(scan.params[1], 45.5);
    EXPECT_EQ(scan.params[2], -139.5);
    ASSERT_EQ(GeoPdf::ScanBytes(conic, false, scan), GeoPdfGeorefScan::kGeographic);
    QByteArray japan = five;
    japan.replace("GCS_JGD_2000", "JGD2000 / Japan Zone 12");
    EXPECT_EQ((GeoPdf::ScanBytes(japan, false, scan), scan.zone), 12);
    japan.replace("Japan Zone 12", "Japan Zone 20");
    EXPECT_EQ((GeoPdf::ScanBytes(japan, false, scan), scan.zone), 0);
}

TEST(GeoPdfGeoref, FilesAtTheSizeLimitAreNotScanned)
{
    QTemporaryDir dir;
    const QString pdf = MakePdf(
        dir, QStringLiteral("degrees"), QStringLiteral("EPSG:4326"),
        {QStringLiteral("139.5"), QStringLiteral("35.75"), QStringLiteral("139.75"), QStringLiteral("35.5")});
    QByteArray bytes = ReadAll(pdf);
    bytes += QByteArray(1048576 - bytes.size(), '\n');
    const QString big = dir.filePath(QStringLiteral("big.pdf"));
    WriteAll(big, bytes);
    GeoPdfGeorefScan scan;
    ZuProfile::WriteInt(kSection, QStringLiteral("PdfConvMaxMB"), 1);
    EXPECT_EQ(GeoPdf::ReadGeoref(big, false, scan), 0);
    ZuProfile::WriteInt(kSection, QStringLiteral("PdfConvMaxMB"), 2);
    EXPECT_EQ(GeoPdf::ReadGeoref(big, false, scan), 1);
    ZuProfile::WriteString(kSection, QStringLiteral("PdfConvMaxMB"), QString());
    EXPECT_EQ(GeoPdf::ReadGeoref(dir.filePath(QStringLiteral("missing.pdf")), false, scan), 0);
}

TEST(GeoPdfReader, PagesRenderedWithTheirFrames)
{
    ASSERT_FALSE(KivTesting::FindJudge(QStringLiteral("gs")).isEmpty());
    InstallEngineRasterServices();
    QTemporaryDir dir;
    const QString degrees = MakePdf(
        dir, QStringLiteral("degrees"), QStringLiteral("EPSG:4326"),
        {QStringLiteral("139.5"), QStringLiteral("35.75"), QStringLiteral("139.75"), QStringLiteral("35.5")});
    // GDAL's page is the picture at 72 dpi: rendered at 72 it comes back pixel for pixel.
    std::unique_ptr<QemImage> image = GeoPdfReader(degrees, 72, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 64);
    EXPECT_EQ(image->GetHeight(), 48);
    EXPECT_EQ(image->GetDpi(), 72);
    EXPECT_TRUE(image->GetPathName().isEmpty());
    EXPECT_TRUE(image->IsDegree());
    _FPOINT quad[4];
    ASSERT_TRUE(image->GetQuad(quad));
    ExpectCorners(quad, CornersOf(degrees).own, 1e-9, "degrees");
    const uint8_t* row = image->GetBits();
    EXPECT_GT(row[2], 150);           // red on the left (BGR)
    EXPECT_GT(row[3 * 60 + 0], 150);  // blue on the right
    EXPECT_EQ(image->GetItemCount(), 4);

    // The plane zone of the page's system.
    const QString zone9 = MakePdf(dir, QStringLiteral("zone9"), QStringLiteral("EPSG:2451"),
                                  {QStringLiteral("-10000"), QStringLiteral("20000"), QStringLiteral("-5000"),
                                   QStringLiteral("16000")});
    image = GeoPdfReader(zone9, 72, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetCoordType(), CoordInfo::kPlane);
    EXPECT_EQ(image->Rec().RectKei, 9);
    ASSERT_TRUE(image->GetQuad(quad));
    ExpectCorners(quad, CornersOf(zone9).own, 1e-3, "zone 9");

    // A UTM page: degrees unless PdfConvUtm asks for UTM.
    const QString utm = MakePdf(dir, QStringLiteral("utm54"), QStringLiteral("EPSG:32654"),
                                {QStringLiteral("380000"), QStringLiteral("3950000"),
                                 QStringLiteral("390000"), QStringLiteral("3940000")});
    image = GeoPdfReader(utm, 72, 0);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsDegree());
    ZuProfile::WriteInt(kSection, QStringLiteral("PdfConvUtm"), 1);
    image = GeoPdfReader(utm, 72, 0);
    ZuProfile::WriteInt(kSection, QStringLiteral("PdfConvUtm"), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetCoordType(), CoordInfo::kPlane);
    EXPECT_EQ(image->Rec().UtmZone, 54);
    ASSERT_TRUE(image->GetQuad(quad));
    ExpectCorners(quad, CornersOf(utm).own, 1e-2, "UTM 54");

    // Opened by extension: the frame, and the document's title.
    QemImage opened;
    int code = 0;
    ASSERT_EQ(opened.LoadFile(degrees, &code, 0, nullptr), 1) << code;
    EXPECT_TRUE(opened.IsDegree());
    EXPECT_EQ(opened.GetTitle(), QStringLiteral("Kanto sheet"));
}

TEST(GeoPdfReader, MissingOrSlowGhostscriptGivesNone)
{
    QTemporaryDir dir;
    const QString pdf = MakePdf(
        dir, QStringLiteral("degrees"), QStringLiteral("EPSG:4326"),
        {QStringLiteral("139.5"), QStringLiteral("35.75"), QStringLiteral("139.75"), QStringLiteral("35.5")});
    // A PdfConv that names no file is the only candidate, gs on the PATH or not.
    ZuProfile::WriteString(kSection, QStringLiteral("PdfConv"), dir.filePath(QStringLiteral("no-gs")));
    QString program;
    EXPECT_FALSE(GhostscriptLocator(program));
    EXPECT_FALSE(GeoPdfReader(pdf, 72, 0));
    ZuProfile::WriteString(kSection, QStringLiteral("PdfConv"), QString());
    ASSERT_TRUE(GhostscriptLocator(program));

    // Out of time: gs is killed and nothing is loaded.
    const QString bmp = dir.filePath(QStringLiteral("page.bmp"));
    EXPECT_EQ(GeoPdf::Render(program, pdf, bmp, 72, 1), GeoPdf::RenderResult::kTimedOut);
    EXPECT_EQ(GeoPdf::Render(program, pdf, bmp, 72, 60000), GeoPdf::RenderResult::kOk);
    // A damaged file fails in gs, and the reader gives none.
    const QString broken = dir.filePath(QStringLiteral("broken.pdf"));
    WriteAll(broken, "%PDF-1.4\nnot a page\n");
    EXPECT_FALSE(GeoPdfReader(broken, 72, 0));
    QemImage opened;
    int code = 0;
    InstallEngineRasterServices();
    EXPECT_EQ(opened.LoadFile(broken, &code, 0, nullptr), 0);
    EXPECT_EQ(code, 1009);
}

TEST(GeoPdfGeoref, ConicPagesAreWarpedOntoDegrees)
{
    // A conic page whose measure gives four corners and their control points.
    GeoPdfGeorefScan scan;
    scan.kind = GeoPdfGeorefScan::kLambert;
    const _FPOINT corners[4] = {{139.02, 35.0}, {139.0, 36.0}, {140.0, 36.02}, {140.02, 35.01}};
    std::copy(corners, corners + 4, scan.corners);
    scan.pointCount = 4;
    const _FPOINT page[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) scan.points[i] = {page[i], corners[i]};
    scan.params[0] = 33, scan.params[1] = 45, scan.params[2] = 139.5;
    scan.paramCount = 3;
    auto image = std::make_unique<QemImage>();
    ASSERT_TRUE(image->Create(160, 120, 24, 0, nullptr, 1));
    const QemImage* page24 = image.get();
    GeoPdf::ApplyGeoref(scan, image, 0);
    ASSERT_TRUE(image);
    EXPECT_NE(image.get(), page24) << "the warped page replaces the page";
    EXPECT_TRUE(image->IsDegree());
    EXPECT_EQ(image->GetWidth(), 160);
    EXPECT_EQ(image->GetHeight(), 120);
    _FPOINT quad[4];
    ASSERT_TRUE(image->GetQuad(quad));
    const _FPOINT box[4] = {{139.0, 35.0}, {139.0, 36.02}, {140.02, 36.02}, {140.02, 35.0}};
    ExpectCorners(quad, box, 1e-9, "conic");
}
