/*
 * Exercises the frame record's two text forms: the XML element it writes and reads, and the point
 * strings it shows and parses. The helpers form a loop: a frame is built, written to memory,
 * judged by the external xmllint program, then parsed into a second frame whose fields are
 * compared. Since the expected strings are exact, a change in element order, indentation, decimals
 * or column width fails here. The recurring trap is axis order: plane corners and points are
 * written y first, degree and paper points x first.
 */
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

namespace {

// EXPECT is used because gtest's ASSERT macros need a void function; after a failed write the
// partial text still comes back for the caller to compare.
QString WriteXml(const CoordInfo& f)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ZuXmlWriter w;
    w.SetFile(&buffer);
    w.SetEncoding(ZuXmlWriter::kUtf8);
    w.SetIndentChar(u' ');
    EXPECT_EQ(f.WriteXml(w, 0), 1);
    return QString::fromUtf8(buffer.data());
}

// Reads the first element of a document into a frame.
int ReadXml(CoordInfo& f, const QString& text)
{
    ZuXmlParser parser;
    parser.ParseText(text);
    for (int i = 0; i < parser.GetRoot()->GetChildCount(); ++i) {
        const ZuXmlNode* n = parser.GetRoot()->GetChild(i);
        // Nodes that are not elements are stepped over. The -1 below means no element was found,
        // which stays distinct from the 0 the frame's reader gives for an element it refuses.
        if (n->GetObjectType() == ZUXML_ELEMENT) return f.ReadXml(static_cast<const ZuXmlElement*>(n));
    }
    return -1;
}

// xmllint's verdict (empty when well-formed).
QString XmlLint(const QString& element)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write");
    // The writer's text has no XML declaration, so one is put in front of it. The file must be
    // closed before xmllint starts, so that the buffered bytes are on disk.
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + element.toUtf8());
    file.close();
    QProcess lint;
    KivTesting::StartJudge(lint, QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // Both failure texts are non-empty, so a missing or hung tool fails the callers' comparison
    // with "" instead of passing unnoticed.
    if (!lint.waitForFinished(30000)) return QStringLiteral("xmllint did not run");
    return QString::fromLocal8Bit(lint.readAllStandardError());
}

// Builds a plane frame from two opposite corners only, 0 and 2; a kei or zone of 0 means none.
CoordInfo PlaneFrame(int kei, int utm)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 1;
    r.JGD = 1;
    r.RectKei = kei;
    r.UtmZone = utm;
    r.RectQP[0] = {1000, 2000};
    r.RectQP[2] = {3000, 5000};
    f.SetRecord(r);
    return f;
}

}  // namespace

TEST(CoordInfoXml, DefaultFrameWritesPaperChildren)
{
    const QString text = WriteXml(CoordInfo());
    const QString expected = QStringLiteral(
                                 "<CoordInfo>\r\n"
                                 " <CoordType Type=\"3\" JGD=\"0\"/>\r\n"
                                 " <PaperSize>800,600</PaperSize>\r\n"
                                 " <PaperResolution>250</PaperResolution>\r\n"
                                 " <PaperScaleDenomi>2500</PaperScaleDenomi>\r\n"
                                 " <PaperOrigin>0,0</PaperOrigin>\r\n"
                                 " <CoordZ Offset=\"0\" Factor=\"%1\"/>\r\n"
                                 "</CoordInfo>\r\n")
                                 .arg(ZuXml::FormatDouble(0.001));
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    EXPECT_EQ(XmlLint(text).toStdString(), "");
}

TEST(CoordInfoXml, PlaneFrameRoundTrip)
{
    const QString text = WriteXml(PlaneFrame(9, 0));
    // Each corner is written y first: {1000, 2000} and {3000, 5000} become 2000,1000,5000,3000.
    EXPECT_TRUE(text.contains(QStringLiteral("<RectQP>2000,1000,5000,3000</RectQP>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<RectKei>9</RectKei>")));
    EXPECT_EQ(XmlLint(text).toStdString(), "");

    CoordInfo back;
    ASSERT_EQ(ReadXml(back, text), 1);
    EXPECT_EQ(back.GetCoordType(), 1);
    EXPECT_EQ(back.Rec().JGD, 1);
    EXPECT_EQ(back.Rec().RectKei, 9);
    EXPECT_EQ(back.Rec().RectQP[0].x, 1000);
    EXPECT_EQ(back.Rec().RectQP[0].y, 2000);
    EXPECT_EQ(back.Rec().RectQP[2].x, 3000);
    EXPECT_EQ(back.Rec().RectQP[2].y, 5000);
    EXPECT_EQ(back.Rec().RectQP[1].y, 5000);  // derived by Recalc

    const QString utm = WriteXml(PlaneFrame(0, 54));
    EXPECT_TRUE(utm.contains(QStringLiteral("<UtmZone>54</UtmZone>")));
    const QString none = WriteXml(PlaneFrame(0, 0));
    EXPECT_FALSE(none.contains(QStringLiteral("RectKei")));
    EXPECT_FALSE(none.contains(QStringLiteral("UtmZone")));
}

TEST(CoordInfoXml, DegreeFrameKeepsCornersToTheSecondsWritten)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 2;
    // The units match the corners: 139.52 - 139.12 gives 0.4 degrees across and 36.29 - 35.99
    // gives 0.3 upwards.
    r.DegQP[0] = {139.123456789, 35.987654321};
    r.DegQP[2] = {139.523456789, 36.287654321};
    r.HorizontalUnit = 0.4;
    r.VerticalUnit = 0.3;
    r.HorizontalPixel = 4000;
    r.VerticalPixel = 3000;
    r.DegScaleDenomi = 50000;
    f.SetRecord(r);
    const QString text = WriteXml(f);
    EXPECT_TRUE(text.contains(QStringLiteral("  VerticalPixel=")));
    EXPECT_EQ(XmlLint(text).toStdString(), "");

    CoordInfo back;
    ASSERT_EQ(ReadXml(back, text), 1);
    ASSERT_TRUE(back.IsDegree());
    // Half a unit in the fifth decimal of an arc-second, in degrees: 0.000005 / 3600, about
    // 1.4e-9.
    const double secondsTol = 0.5e-5 / 3600;
    for (int i : {0, 2}) {
        EXPECT_NEAR(back.Rec().DegQP[i].x, r.DegQP[i].x, secondsTol);
        EXPECT_NEAR(back.Rec().DegQP[i].y, r.DegQP[i].y, secondsTol);
    }
    EXPECT_NEAR(back.Rec().HorizontalUnit, 0.4, secondsTol);
    EXPECT_NEAR(back.Rec().VerticalUnit, 0.3, secondsTol);
    EXPECT_EQ(back.Rec().HorizontalPixel, 4000);
    EXPECT_EQ(back.Rec().DegScaleDenomi, 50000);
}

TEST(CoordInfoXml, ReaderNamesAndForms)
{
    CoordInfo f;
    // The root name is case-sensitive: the lower-case one is refused and its Type 1 must not reach
    // the frame, which stays paper.
    EXPECT_EQ(ReadXml(f, QStringLiteral("<coordinfo><CoordType Type=\"1\"/></coordinfo>")), 0);
    EXPECT_TRUE(f.IsPaper());

    // Attribute names do match in lower case, an unknown child is ignored, and PaperOrigin 5,7 is
    // read as y 5, x 7.
    ASSERT_EQ(ReadXml(f, QStringLiteral("<CoordInfo><CoordType type=\"3\" jgd=\"2\"/>"
                                        "<PaperOrigin>5,7</PaperOrigin><PaperSize>100</PaperSize>"
                                        "<Unknown>1</Unknown></CoordInfo>")),
              1);
    EXPECT_EQ(f.Rec().JGD, 2);
    EXPECT_EQ(f.Rec().PaperOrigin.x, 7);
    EXPECT_EQ(f.Rec().PaperOrigin.y, 5);
    EXPECT_EQ(f.Rec().PaperSize.width, 100);
    EXPECT_EQ(f.Rec().PaperSize.height, 600);  // missing part kept

    _FPOINT corners[4];
    // Three numbers of four give 0, yet those already read are stored. Blanks and commas both
    // separate.
    EXPECT_EQ(ParseRectQP(QStringLiteral("1 2, 3"), corners), 0);
    EXPECT_EQ(corners[0].y, 1);
    EXPECT_EQ(corners[0].x, 2);
    EXPECT_EQ(corners[2].y, 3);
    EXPECT_EQ(ParseDegPair(QStringLiteral("E139:00:00 N35:30:00"), corners), 0);
    // Degree pairs put longitude first, and W and S negate: W1:30:00 is -(1 + 30/60) = -1.5.
    ASSERT_EQ(ParseDegPair(QStringLiteral("E139:00:00 N35:30:00,W1:30:00 S2:15:00"), corners), 1);
    EXPECT_EQ(corners[0].x, 139);
    EXPECT_EQ(corners[0].y, 35.5);
    EXPECT_EQ(corners[2].x, -1.5);
    EXPECT_EQ(corners[2].y, -2.25);
}

TEST(CoordInfoText, PointTexts)
{
    CoordInfo plane = PlaneFrame(9, 0);
    QString a, b;
    // Plane text puts y before x, each in ten columns with three decimals.
    ASSERT_EQ(plane.FormatPoint({12345.678, -9876.5, 0}, a), 1);
    EXPECT_EQ(a.toStdString(), " -9876.500  12345.678 (m)");
    ASSERT_EQ(plane.FormatPointXY({12345.678, -9876.5, 0}, a, b), 1);
    EXPECT_EQ(a.toStdString(), " -9876.500");
    EXPECT_EQ(b.toStdString(), " 12345.678");
    _FPOINT p;
    ASSERT_EQ(plane.ParsePointXY(a, b, p), 1);
    EXPECT_EQ(p.x, 12345.678);
    EXPECT_EQ(p.y, -9876.5);
    // Paper points keep x first, in seven columns with two decimals, even on a plane frame.
    ASSERT_EQ(plane.FormatPaperPoint({1.5, -20.25, 0}, a), 1);
    EXPECT_EQ(a.toStdString(), "   1.50  -20.25 (mm)");

    CoordInfo paper;
    ASSERT_EQ(paper.FormatPointXY({1, 2, 0}, a, b), 1);
    EXPECT_EQ(a.toStdString(), "     1.000");
    ASSERT_EQ(paper.ParsePointXY(QStringLiteral("3"), QStringLiteral("4"), p), 1);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);

    CoordInfo degree;
    degree.SetCoordType(2);
    // The letter carries the sign, so -0.5 survives as W0:30:00.00 although its degree part is 0.
    ASSERT_EQ(degree.FormatPointXY({-0.5, 10.25, 0}, a, b), 1);
    EXPECT_EQ(a.toStdString(), "W0:30:00.00");
    EXPECT_EQ(b.toStdString(), "N10:15:00.00");
    ASSERT_EQ(degree.ParsePointXY(a, b, p), 1);
    EXPECT_EQ(p.x, -0.5);
    EXPECT_EQ(p.y, 10.25);
    ASSERT_EQ(degree.FormatPoint({139.5, 35.25, 0}, a), 1);
    EXPECT_TRUE(a.startsWith(u'E')) << a.toStdString();

    CoordInfo local;
    local.SetCoordType(4);
    // Type 4 has no point text, so both formatters answer 0.
    EXPECT_EQ(local.FormatPoint({1, 2, 0}, a), 0);
    EXPECT_EQ(local.FormatPaperPoint({1, 2, 0}, a), 0);
}
