// The layer's XML form: what the writer prints, round trips, and what the
// reader does with IDs and times it should not trust.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

using namespace layer_testing;

namespace {

// A plane frame with 1000 grid cells per metre.
void SetFrame(QemLayer& layer)
{
    CoordInfoRecord r = layer.Rec();
    r.Type = 1;
    r.RectKei = 9;
    r.RectResolution[0] = 1000;
    r.Tolerance = 1e-4;
    r.ToleranceFixed = 1;
    layer.SetRecord(r);
}

QByteArray Written(QemLayer& layer, bool noData = false)
{
    ZuMemFile file;
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    if (noData) writer.SetNameId(QStringLiteral("NoData"), 1);
    writer.SetFile(static_cast<CFile*>(&file));
    EXPECT_EQ(layer.WriteXml(&writer, 0, nullptr), 1);
    writer.SetFile(static_cast<CFile*>(nullptr));
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

int Load(QemLayer& layer, const QByteArray& text)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(text.constData())), uint64_t(text.size()), 0,
                   false);
    return layer.LoadXml(&file, text.size(), nullptr, nullptr);
}

QString Tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return QStringLiteral("(did not run)");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(p.readAllStandardError());
}

}  // namespace

TEST(LayerXml, RoundTripKeepsElementsOnTheGrid)
{
    QemLayer layer;
    SetFrame(layer);
    layer.SetTitle(QStringLiteral("Harbour <A & B> ]]>"));
    BuildTwoSquares(layer);
    layer.GetArc(1)->AP[0].x += 0.00049;  // below half a grid cell: rounds back
    layer.GetArc(1)->TM = 0;
    const int32_t pnt = AddPnt(layer, 3.25, 4.5);
    layer.GetPnt(pnt)->Flag = 0x1234ABCD;
    AddUnion(layer, kElmArc, {3, 1}, 2);
    layer.PolType = 1;
    layer.GetLayerImage().UseColorTP = 1;
    layer.GetLayerImage().ColorTP = 0x00302010;
    const QByteArray text = Written(layer);
    EXPECT_TRUE(text.startsWith("<QemLayer>\r\n"));
    EXPECT_TRUE(text.endsWith("</QemLayer>\r\n\r\n")) << "an empty line ends the element";
    EXPECT_TRUE(text.contains("<Pol ID=\"0\">")) << text.constData();
    EXPECT_TRUE(text.contains("Flag=\"1234ABCD\""));
    EXPECT_TRUE(text.contains("<ColorTP>16,32,48</ColorTP>"));
    EXPECT_TRUE(text.contains("<UnionMember Type=\"ARC\">"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layer.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    EXPECT_EQ(Tool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), QString());
    // Polygon 0 first, then polygons 1 and 2; three arcs, the point.
    EXPECT_EQ(Tool(QStringLiteral("xmllint"),
                   {QStringLiteral("--xpath"), QStringLiteral("string(//Pols/Pol[1]/@ID)"), path}),
              QStringLiteral("0"));
    EXPECT_EQ(Tool(QStringLiteral("xmllint"),
                   {QStringLiteral("--xpath"), QStringLiteral("count(//Arcs/Arc)"), path}),
              QStringLiteral("3"));
    EXPECT_EQ(Tool(QStringLiteral("xmllint"),
                   {QStringLiteral("--xpath"), QStringLiteral("count(//Pols/Pol)"), path}),
              QStringLiteral("3"));

    QemLayer back;
    ASSERT_EQ(Load(back, text), 1);
    EXPECT_EQ(back.GetTitle(), layer.GetTitle());
    EXPECT_EQ(back.GetUsedCount(kElmArc), 3);
    EXPECT_EQ(back.GetUsedCount(kElmPol), 2);
    EXPECT_EQ(back.GetPol(0, 1)->Status, 0) << "the root never becomes an element";
    EXPECT_EQ(back.GetPol(0, 1)->ChildCount, 2);
    EXPECT_EQ(back.GetArc(1)->AP[0].x, 10);
    EXPECT_EQ(back.GetArc(1)->TM, 0) << "a time of 0 stays 0";
    EXPECT_EQ(back.GetPnt(pnt)->P.x, 3.25);
    EXPECT_EQ(back.GetPnt(pnt)->Flag, 0x1234ABCDu);
    EXPECT_EQ(back.GetUnion(kElmArc, 1)->Pilot, 2);
    EXPECT_EQ(back.PolType, 1);
    EXPECT_EQ(back.GetLayerImage().ColorTP, 0x00302010u);
    EXPECT_FALSE(back.IsModified());
    EXPECT_TRUE(LayerInvariantsHold(back));
    // Read back, the layer writes itself alike (the databases now hold a
    // record per element, which the built layer's did not).
    const QByteArray second = Written(back);
    QemLayer third;
    ASSERT_EQ(Load(third, second), 1);
    EXPECT_EQ(Written(third), second);

    const QByteArray empty = Written(layer, true);
    EXPECT_TRUE(empty.contains("<Nodes>\r\n </Nodes>")) << empty.constData();
    EXPECT_FALSE(empty.contains("<Arc "));
}

TEST(LayerXml, UntrustedIdsAreSkippedBeforeAnythingGrows)
{
    struct Case {
        const char* element;
        int kind;
        int32_t count;
    };
    const Case cases[] = {
        {"<Node ID=\"5\" P=\"0,0,0\" A=\"\"/>", kElmNode, 5},  // nodes 1 to 4 dead
        {"<Node ID=\"0\" P=\"0,0,0\"/>", kElmNode, 0},
        {"<Node ID=\"-3\" P=\"0,0,0\"/>", kElmNode, 0},
        {"<Pnt ID=\"2000000000\" P=\"0,0,0\"/>", kElmPnt, 0},
        {"<Pnt ID=\"5000000\" P=\"0,0,0\"/>", kElmPnt, 0},  // far beyond what was read
        {"<Arc ID=\"-1\"><AP>0,0,0, 1,1,0</AP></Arc>", kElmArc, 0},
        {"<Pol ID=\"-1\"/>", kElmPol, 0},
        {"<Pnt P=\"0,0,0\"/><Pnt P=\"1,1,0\"/>", kElmPnt, 2},  // no ID: appended
    };
    for (const Case& c : cases) {
        QemLayer layer;
        SetFrame(layer);
        const QByteArray doc = QByteArray("<QemLayer><Nodes/>") + c.element + "</QemLayer>";
        Load(layer, doc);
        EXPECT_EQ(layer.GetUsedCount(c.kind), c.count) << c.element;
        EXPECT_LT(layer.GetCapacity(c.kind), 100000) << c.element;
    }
}

TEST(LayerXml, TimesAreLocalTextsThatReadBackExactly)
{
    const int64_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
    QemLayer layer;
    SetFrame(layer);
    const int32_t p = AddPnt(layer, 1, 1);
    layer.GetPnt(p)->TM = static_cast<int32_t>(t);
    for (const char* zone : {"Asia/Tokyo", "America/New_York"}) {
        qputenv("TZ", zone);
        tzset();
        const QByteArray text = Written(layer);
        const QString expected = Tool(
            QStringLiteral("date"),
            {QStringLiteral("-d"), QStringLiteral("@%1").arg(t), QStringLiteral("+%Y/%_m/%_d %_H:%M:%S")});
        EXPECT_TRUE(text.contains(("TM=\"" + expected + "\"").toUtf8()))
            << zone << " " << expected.toStdString();
        QemLayer back;
        ASSERT_EQ(Load(back, text), 1);
        EXPECT_EQ(back.GetPnt(p)->TM, t) << zone;
    }
    qunsetenv("TZ");
    tzset();
}

// The whole text of a small layer, against a file checked by hand against
// the form (number formats, attribute order, CR LF, one-blank indentation
// and the empty line after the element); times in Tokyo's zone.
TEST(LayerXml, WritesTheGoldenText)
{
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    QemLayer layer;
    SetFrame(layer);
    layer.SetTitle(QStringLiteral("港 & <golden>"));
    BuildTwoSquares(layer);
    AddPnt(layer, 3.25, -4.5);
    AddUnion(layer, kElmArc, {3, 1}, 2);
    layer.SetElmTimeAllKinds(1700000000);
    const QByteArray text = Written(layer);
    qunsetenv("TZ");
    tzset();

    QFile golden(QStringLiteral(KIV_TESTDATA "/layer_golden.navex"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray expected = golden.readAll();
    if (text != expected) {
        QFile out(QDir::temp().filePath(QStringLiteral("layer_golden.actual")));
        if (out.open(QIODevice::WriteOnly)) out.write(text);
    }
    EXPECT_EQ(text, expected) << "written text in "
                              << QDir::temp().filePath(QStringLiteral("layer_golden.actual")).toStdString();
}
