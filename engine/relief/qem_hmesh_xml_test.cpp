// The <QemHMesh> element: its text line by line, well-formed for xmllint
// (which also counts its rows), read back, and the reader's edge cases.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/relief/qem_hmesh.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Writes at level 1 into memory. With noData set, the name NoData is registered in the writer, the
// switch WriteXml looks up to leave the rows out. The flush has to come before the buffer is read,
// so that text the writer still holds is in it.
QString WriteText(const QemHMesh& mesh, bool noData = false)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ZuXmlWriter w;
    w.SetFile(&buffer);
    w.SetEncoding(ZuXmlWriter::kUtf8);
    if (noData) w.SetNameId(QStringLiteral("NoData"), 1);
    EXPECT_EQ(mesh.WriteXml(&w, 1), 1);
    w.Flush();
    return QString::fromUtf8(buffer.data());
}

// Reads the first element of the text into a fresh mesh.
int ReadText(const QString& text, QemHMesh& mesh)
{
    ZuXmlParser parser;
    parser.ParseText(text);
    for (int i = 0; i < parser.GetRoot()->GetChildCount(); ++i) {
        const ZuXmlNode* n = parser.GetRoot()->GetChild(i);
        if (n->GetObjectType() == ZUXML_ELEMENT)
            return mesh.ReadXml(static_cast<const ZuXmlElement*>(n), nullptr);
    }
    // No element found: -1 keeps this apart from ReadXml's own 0 and 1.
    return -1;
}

// The title needs escaping and holds a non-ASCII character, and the four sides of Rect differ, so
// a swapped x and y shows up. CalcMinMax has to run after Heights is set.
void MakePlane(QemHMesh& m, int32_t width, int32_t height, std::vector<int32_t> raw)
{
    m.Width = width;
    m.Height = height;
    m.Heights = std::move(raw);
    m.CoordType = 1;
    m.KEI = 9;
    m.JGD = 2;
    m.HeightFactor = 0.001;
    m.UPP = 5;
    m.Rect = FRect(-1500.5, 2000, -1000, 2250);
    m.Title = QStringLiteral("A&B <湾>");
    m.CalcMinMax();
}

TEST(HMeshXml, WritesTheElementLineByLine)
{
    QemHMesh m;
    std::vector<int32_t> raw(23 * 3, HeightNoData);
    // Row 2 runs from -50 to 170 in steps of 10; with row 1 all no data but for one water cell,
    // Min and Max come from this row alone.
    for (int c = 0; c < 23; ++c) raw[static_cast<size_t>(2 * 23 + c)] = c * 10 - 50;
    raw[23] = HeightWater;  // row 1 holds one water cell and is written whole
    MakePlane(m, 23, 3, raw);
    const QString text = WriteText(m);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The indent is measured from the output: in1 is that of level 1, in what one further level
    // adds. The test thus fixes the nesting but not the width of a step.
    const QString in1 = lines[0].left(lines[0].indexOf(u'<'));
    const QString in = lines[1].left(lines[1].indexOf(u'<')).mid(in1.size());
    ASSERT_FALSE(in.isEmpty());
    const auto at = [&](int depth, const QString& s) { return in1 + in.repeated(depth) + s; };
    // Ten values go on a line, so 23 columns take lines of 10, 10 and 3, and each full line ends
    // in a comma and a space. Numbers are right-aligned, here to five characters, the width of
    // -9999.
    const QStringList expected = {
        at(0, QStringLiteral("<QemHMesh>")),
        at(1, QStringLiteral("<Title>A&amp;B &lt;湾&gt;</Title>")),
        at(1, QStringLiteral(
                  "<MeshCoord Rect=\"2000,-1500.5,2250,-1000\"  CoordType=\"1\" KEI=\"9\" JGD=\"2\" />")),
        at(1, QStringLiteral(
                  "<DataInfo Width=\"23\" Height=\"3\" HeightFactor=\"1.00000000000000e-03\" UPP=\"5\" />")),
        at(1, QStringLiteral("<HeightData Min=\"-50\" Max=\"170\">")),
        at(2, QStringLiteral("<LD N=\"1\">")),
        at(3, QStringLiteral("-9999, -9998, -9998, -9998, -9998, -9998, -9998, -9998, -9998, -9998, ")),
        at(3, QStringLiteral("-9998, -9998, -9998, -9998, -9998, -9998, -9998, -9998, -9998, -9998, ")),
        at(3, QStringLiteral("-9998, -9998, -9998")),
        at(2, QStringLiteral("</LD>")),
        at(2, QStringLiteral("<LD N=\"2\">")),
        at(3, QStringLiteral("  -50,   -40,   -30,   -20,   -10,     0,    10,    20,    30,    40, ")),
        at(3, QStringLiteral("   50,    60,    70,    80,    90,   100,   110,   120,   130,   140, ")),
        at(3, QStringLiteral("  150,   160,   170")),
        at(2, QStringLiteral("</LD>")),
        at(1, QStringLiteral("</HeightData>")),
        at(0, QStringLiteral("</QemHMesh>")),
        QString(),  // the closing tag's own line end: an empty line follows
        QString(),
    };
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // Row 0 (no data only) is left out; the mesh's own heights are untouched.
    EXPECT_EQ(m.Heights, raw);

    QemHMesh back;
    ASSERT_EQ(ReadText(text, back), 1);
    // Row 0 is not in the text; it comes back from the no-data fill in ReadXml.
    EXPECT_EQ(back.Heights, raw);
    EXPECT_EQ(back.Title, m.Title);
    EXPECT_EQ(back.Rect.x0, -1500.5);
    EXPECT_EQ(back.Rect.y1, 2250);
    EXPECT_EQ(back.KEI, 9);
    EXPECT_EQ(back.JGD, 2);
    EXPECT_EQ(back.HeightFactor, 0.001);
    EXPECT_EQ(back.Min, -50);
    EXPECT_EQ(back.Max, 170);
}

TEST(HMeshXml, XmllintFindsItWellFormedWithItsRows)
{
    QemHMesh m;
    // The middle row is all no data and the last starts with water, so two of the three rows are
    // written; that is the 2 expected below.
    MakePlane(m, 4, 3,
              {1, 2, 3, 4, HeightNoData, HeightNoData, HeightNoData, HeightNoData, HeightWater, 0, 0, 0});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mesh.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(WriteText(m).toUtf8());
    // Closed first, so that the text is on disk when xmllint opens the path.
    f.close();
    QProcess lint;
    ASSERT_TRUE(
        KivTesting::StartJudge(lint, QStringLiteral("xmllint"),
                               {QStringLiteral("--xpath"), QStringLiteral("string(count(//LD))"), path}));
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_EQ(lint.readAllStandardOutput().trimmed(), "2");
}

TEST(HMeshXml, DegreeFrameUsesLatLonTextAndReadsBack)
{
    QemHMesh m;
    MakePlane(m, 2, 1, {HeightNoData, HeightNoData});
    // MakePlane sets a plane frame; these lines replace it with degrees. 35.25 is then written as
    // 35:15:00 and 139.75 as 139:45:00, with PROJECTION in place of KEI.
    m.CoordType = 2;
    m.PROJECTION = 1;
    m.Rect = FRect(139.5, 35.25, 139.75, 35.5);
    const QString text = WriteText(m);
    EXPECT_TRUE(
        text.contains(QStringLiteral("<MeshCoord Rect=\"E139:30:00.00000 N35:15:00.00000,"
                                     "E139:45:00.00000 N35:30:00.00000\"  CoordType=\"2\" JGD=\"2\" "
                                     "PROJECTION=\"1\"/>")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<LD")));  // every cell without data
    QemHMesh back;
    ASSERT_EQ(ReadText(text, back), 1);
    // The corners pass through degrees, minutes and seconds, so they are compared within a
    // tolerance.
    EXPECT_NEAR(back.Rect.x0, 139.5, 1e-9);
    EXPECT_NEAR(back.Rect.y1, 35.5, 1e-9);
    EXPECT_EQ(back.PROJECTION, 1);
    // With no LD element to read, both cells come from the size in DataInfo and the no-data fill
    // alone.
    EXPECT_EQ(back.Heights, (std::vector<int32_t>{HeightNoData, HeightNoData}));
}

// An ordinary -9.998 m or -9.999 m at factor 0.001 is raw -9998 or -9999,
// the text codes of no data and water: written one raw unit away, it reads
// back as a height, and the mesh in memory keeps its value.
TEST(HMeshXml, OrdinaryHeightsAtTheReservedCodesStayHeights)
{
    QemHMesh m;
    MakePlane(m, 3, 1, {-9998, -9999, HeightWater});
    const QString text = WriteText(m);
    EXPECT_EQ(m.Heights, (std::vector<int32_t>{-9998, -9999, HeightWater}));
    QemHMesh back;
    ASSERT_EQ(ReadText(text, back), 1);
    // The first two are off by one raw unit, 1 mm at this factor; the real water cell is
    // unchanged.
    EXPECT_EQ(back.Heights, (std::vector<int32_t>{-9997, -10000, HeightWater}));
}

TEST(HMeshXml, NoDataNameLeavesTheHeightsOut)
{
    QemHMesh m;
    MakePlane(m, 2, 1, {5, HeightWater});
    const QString text = WriteText(m, true);
    EXPECT_TRUE(text.contains(QStringLiteral("<Title>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<DataInfo")));
    // The range still goes out, and it is 5 to 5 because the water cell does not count.
    EXPECT_TRUE(text.contains(QStringLiteral("<HeightData Min=\"5\" Max=\"5\">")));
    EXPECT_FALSE(text.contains(QStringLiteral("<LD")));
    EXPECT_EQ(m.Heights, (std::vector<int32_t>{5, HeightWater}));
}

TEST(HMeshXml, ReaderEdgeCases)
{
    const auto doc = [](const char* coord, const char* body) {
        return QStringLiteral("<QemHMesh><Title>t</Title>%1%2</QemHMesh>")
            .arg(QString::fromUtf8(coord), QString::fromUtf8(body));
    };
    const char* plane = "<MeshCoord Rect=\"0,0,10,20\" CoordType=\"1\" KEI=\"3\" JGD=\"1\"/>";
    const char* info = "<DataInfo Width=\"8\" Height=\"2\" HeightFactor=\"0.5\" UPP=\"2\"/>";
    // In the first case row 1 mixes commas, a blank, a tab and a line feed and has five values;
    // N=2 lies past the last row, one LD has no N, and the lower-case ld has nine values, of which
    // 13 is dropped. -1 times -1 is a positive product, so the reader has to test each side. 65536
    // squared is 2^32, which would wrap to 0 in 32 bits.
    struct Case {
        const char* what;
        QString text;
        int result;
        std::vector<int32_t> heights;
    } cases[] = {
        {"short row: missing cells are no data, extra rows and bad N skipped",
         doc(plane, (std::string(info) +
                     "<HeightData Min=\"1\" Max=\"5\"><LD N=\"1\">1,2 3\t4\n5</LD>"
                     "<LD N=\"2\">9</LD><LD>9</LD><ld n=\"0\">-9999, 6, 7, 8, 9, 10, 11, 12, 13</ld>"
                     "</HeightData>")
                        .c_str()),
         1,
         {HeightWater, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, HeightNoData, HeightNoData, HeightNoData}},
        {"heights before the size read nothing",
         doc(plane, (std::string("<HeightData><LD N=\"0\">1</LD></HeightData>") + info).c_str()),
         1,
         {}},
        {"three numbers in a plane rectangle fail",
         doc("<MeshCoord Rect=\"0,0,10\" CoordType=\"1\"/>", info),
         0,
         {}},
        {"a negative size reads no heights",
         doc(plane, "<DataInfo Width=\"-1\" Height=\"-1\"/><HeightData><LD N=\"0\">1</LD></HeightData>"),
         1,
         {}},
        {"a size beyond the cap reads no heights",
         doc(plane, "<DataInfo Width=\"65536\" Height=\"65536\"/><HeightData/>"),
         1,
         {}},
        {"another element", QStringLiteral("<qemhmesh/>"), 0, {}},
        {"a size given again after the heights",
         doc(plane, (std::string(info) + "<HeightData><LD N=\"0\">1</LD></HeightData>" +
                     "<DataInfo Width=\"9\" Height=\"2\"/>")
                        .c_str()),
         0,
         {}},
    };
    for (const Case& c : cases) {
        // A fresh mesh for each case, since ReadXml leaves fields alone that the text does not
        // give.
        QemHMesh m;
        EXPECT_EQ(ReadText(c.text, m), c.result) << c.what;
        EXPECT_EQ(m.Heights, c.heights) << c.what;
    }
    // A degree rectangle of one point keeps the rectangle it had.
    QemHMesh m;
    m.Rect = FRect(1, 2, 3, 4);
    // The text has no comma and so no second corner; ReadXml skips the parse and still returns 1.
    ASSERT_EQ(ReadText(doc("<MeshCoord Rect=\"E139:30:00 N35:00:00\" CoordType=\"2\"/>", ""), m), 1);
    EXPECT_EQ(m.Rect.x0, 1);
    EXPECT_EQ(m.Rect.y1, 4);
    QemHMesh p;
    // There is no HeightData here: a size without heights is accepted, as the check at the end of
    // ReadXml applies only when heights are held.
    ASSERT_EQ(ReadText(doc(plane, info), p), 1);
    EXPECT_EQ(p.Rect.y0, 0);
    EXPECT_EQ(p.Rect.x1, 20);  // min y, min x, max y, max x
    EXPECT_EQ(p.Rect.y1, 10);
    EXPECT_EQ(p.KEI, 3);
    EXPECT_EQ(p.Width, 8);
    EXPECT_EQ(p.UPP, 2);
}

}  // namespace
