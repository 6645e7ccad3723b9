// The layer's XML form: what the writer prints, round trips, and what the
// reader does with IDs and times it should not trust.

#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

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
    KivTesting::StartJudge(p, program, args);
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

// Names are read without regard to case: only a letter's case may differ.
TEST(LayerXml, NamesMatchWithoutRegardToCase)
{
    struct Case {
        const char* element;
        uint32_t flag;  // the arc's flag as read
    };
    const Case cases[] = {
        {"<Arc ID=\"1\" Flag=\"2A\"><AP>0,0,0, 1,1,0</AP></Arc>", 0x2A},
        {"<arc id=\"1\" flag=\"2A\"><ap>0,0,0, 1,1,0</ap></arc>", 0x2A},
        {"<ARC Id=\"1\" FLAG=\"2A\"><Ap>0,0,0, 1,1,0</Ap></ARC>", 0x2A},
        {"<Arc ID=\"1\" Fla\xEF\xBD\x87=\"2A\"><AP>0,0,0, 1,1,0</AP></Arc>", 0},  // a full-width g
    };
    for (const Case& c : cases) {
        QemLayer layer;
        SetFrame(layer);
        Load(layer, QByteArray("<QemLayer><Nodes/><Arcs>") + c.element + "</Arcs></QemLayer>");
        ASSERT_EQ(layer.GetUsedCount(kElmArc), 1) << c.element;
        EXPECT_EQ(layer.GetArc(1)->Flag, c.flag) << c.element;
        EXPECT_EQ(layer.GetArc(1)->Count, 2) << c.element;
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

// Reading the attribute tables after the elements is no edit: the times
// the file gives stay, and the layer reads back unmodified.
TEST(LayerXml, AttributeValuesKeepTheElementsTimes)
{
    QemLayer layer;
    SetFrame(layer);
    BuildTwoSquares(layer);
    QemDb* db = layer.GetElmDb(kElmArc);
    ASSERT_NE(db, nullptr);
    db->AddField(kFieldInteger, 0, 0);
    db->AddField(kFieldString, 0, 0);
    db->SetRecordCount(layer.GetUsedCount(kElmArc));
    const int32_t t = 1700000000;
    for (int32_t a = 1; a <= layer.GetUsedCount(kElmArc); ++a) {
        db->SetValueInt(0, a, a * 10);
        db->SetValueText(1, a, QStringLiteral("arc %1").arg(a));
        layer.GetArc(a)->TM = t + a;
    }
    QemLayer back;
    ASSERT_EQ(Load(back, Written(layer)), 1);
    QemDb* read = back.GetElmDb(kElmArc);
    ASSERT_NE(read, nullptr);
    for (int32_t a = 1; a <= layer.GetUsedCount(kElmArc); ++a) {
        EXPECT_EQ(read->GetValueInt(0, a), a * 10);
        EXPECT_EQ(read->GetValueText(1, a, 0), QStringLiteral("arc %1").arg(a));
        EXPECT_EQ(back.GetArc(a)->TM, t + a) << a;
    }
    EXPECT_FALSE(back.IsModified());
    EXPECT_FALSE(read->IsModified());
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

namespace {

// Element lists long enough to wrap (arcs of 10, 11 and 23 points, a
// boundary of 13 arcs, a union of 25 members), positions that are not whole
// cells (a point's negative fraction rounds to "-0"), a dead arc, an arc
// with a centre point, control points; times
// 0, repeated and changing. The polygon is a ring of 13 arcs round 13 nodes,
// so that the reader's topology check keeps it as it is.
void BuildLongLists(QemLayer& layer)
{
    SetFrame(layer);
    layer.SetTitle(QStringLiteral("lists"));
    constexpr int kRing = 13;
    std::vector<_FPOINT> corners;
    for (int k = 0; k < kRing; ++k) {
        const double t = -2 * M_PI * k / kRing;  // clockwise: the inside on the right
        corners.push_back({1000.0005 + 100 * std::cos(t), -250.25 + 100 * std::sin(t)});
        AddNode(layer, corners.back().x, corners.back().y);
    }
    for (int k = 0; k < kRing; ++k) {
        const _FPOINT& p = corners[static_cast<size_t>(k)];
        const _FPOINT& q = corners[static_cast<size_t>((k + 1) % kRing)];
        const int n = k == 0 ? 23 : k == 1 ? 10 : k == 2 ? 11 : 2 + k % 3;
        std::vector<_FPOINT> points;
        for (int i = 0; i < n; ++i) {
            const double f = double(i) / (n - 1);
            points.push_back({p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, i * 0.5});
        }
        AddArc(layer, k + 1, (k + 1) % kRing + 1, points);
    }
    const int32_t dead = AddArc(layer, 0, 0, {{5, 5}, {6, 6}});
    // Killed as the layer kills an arc: its points go with it.
    layer.SetArcPoints(*layer.GetArc(dead), nullptr, 0);
    layer.GetArc(dead)->Status = 0;
    const int32_t a = AddNode(layer, -3.5, 7);
    const int32_t b = AddNode(layer, -1.25, 7.5);
    const int32_t withCentre = AddArc(layer, a, b, {{-3.5, 7}, {-2, 8}, {-1.25, 7.5}});
    layer.GetArc(withCentre)->CP = _FPOINT(-2.5, 7.25, 1);
    AddPol(layer, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});

    AddPnt(layer, 3.25, -4.5);
    AddPnt(layer, -0.0004, 0.0006);
    AddPnt(layer, 1e6, -1e6);
    ASSERT_TRUE(layer.ReserveNrmPnts(2));
    ASSERT_TRUE(layer.SetUsedCount(kElmNrmPnt, 2));
    for (int32_t i = 1; i <= 2; ++i) {
        LayerNrmPnt* c = layer.GetNrmPnt(i, 1);
        c->status = 1;
        c->kind = static_cast<uint8_t>(i + 1);
        c->P = _FPOINT(i * 1.5, -i * 2.5, 0);
        c->R = _FPOINT(0.05 * i, 123.456 * i, 1e13 * i);
        c->W = i / 3.0;
    }
    AddUnion(layer, kElmArc, {3, 1}, 2);
    AddUnion(layer, kElmPnt, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, 1);

    const int32_t times[] = {0, 1700000000, 1700000000, 1700003599, 86400 * 365};
    int k = 0;
    auto stamp = [&](uint32_t& flag, int32_t& tm) {
        flag = k % 2 ? 0xFFFFFFFFu : 0x1234ABCDu * static_cast<uint32_t>(k);
        tm = times[k++ % 5];
    };
    for (int32_t i = 1; i <= layer.GetUsedCount(kElmNode); ++i)
        stamp(layer.GetNode(i)->Flag, layer.GetNode(i)->TM);
    for (int32_t i = 1; i <= layer.GetUsedCount(kElmArc); ++i)
        stamp(layer.GetArc(i, 1)->Flag, layer.GetArc(i, 1)->TM);
    stamp(layer.GetPol(1)->Flag, layer.GetPol(1)->TM);
    for (int32_t i = 1; i <= layer.GetUsedCount(kElmPnt); ++i)
        stamp(layer.GetPnt(i)->Flag, layer.GetPnt(i)->TM);
    stamp(layer.GetUnion(kElmPnt, 1)->Flag, layer.GetUnion(kElmPnt, 1)->TM);
    for (int32_t i = 1; i <= 2; ++i) {
        int32_t tm = 0;
        stamp(layer.GetNrmPnt(i)->flag, tm);
        layer.GetNrmPnt(i)->tm = static_cast<uint32_t>(tm);
    }
}

// Whether the text is a golden file's; a text that differs (or has no
// golden file yet) is left in the temporary folder under the golden's name.
::testing::AssertionResult SameAsGolden(const QByteArray& text, const char* name)
{
    QFile golden(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    if (golden.open(QIODevice::ReadOnly) && golden.readAll() == text) return ::testing::AssertionSuccess();
    const QString actual = QDir::temp().filePath(QLatin1String(name) + QStringLiteral(".actual"));
    QFile out(actual);
    if (out.open(QIODevice::WriteOnly)) out.write(text);
    return ::testing::AssertionFailure() << name << " differs: written text in " << actual.toStdString();
}

struct TokyoTime {
    TokyoTime()
    {
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }
    ~TokyoTime()
    {
        qunsetenv("TZ");
        tzset();
    }
};

}  // namespace

// The element lists' text, and what the reader makes of it written again,
// against files this writer and reader produced before the lists were
// written as blocks of ASCII lines and read from the document's bytes.
TEST(LayerXml, LongListsWriteAndReadAsBefore)
{
    TokyoTime tokyo;
    QemLayer layer;
    BuildLongLists(layer);
    const QByteArray text = Written(layer);
    EXPECT_TRUE(SameAsGolden(text, "layer_lists.navex"));

    QemLayer back;
    ASSERT_EQ(Load(back, text), 1);
    EXPECT_TRUE(SameAsGolden(Written(back), "layer_lists_read.navex"));
    EXPECT_TRUE(LayerInvariantsHold(back));
}

// A layer read again from another text is settled again (extents, record
// counts, check), as a fresh layer reading that text is.
TEST(LayerXml, ASecondReadIntoTheSameLayerIsSettledAsAFreshOne)
{
    QemLayer first;
    SetFrame(first);
    BuildTwoSquares(first);
    QemLayer other;
    SetFrame(other);
    BuildTwoSquares(other);
    AddPnt(other, 3.25, 4.5);
    AddPnt(other, 7.5, 1.25);
    const QByteArray otherText = Written(other);

    QemLayer fresh;
    ASSERT_EQ(Load(fresh, otherText), 1);
    QemLayer reused;
    ASSERT_EQ(Load(reused, Written(first)), 1);
    ASSERT_EQ(Load(reused, otherText), 1);
    EXPECT_EQ(reused.GetUsedCount(kElmPnt), 2);
    EXPECT_FALSE(reused.IsModified());
    EXPECT_EQ(Written(reused), Written(fresh));
}
