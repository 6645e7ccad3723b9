#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base_parser.h"
#include "engine/base/testing/run_tool.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "util/core/zu_xml_writer.h"

using namespace StyleFixtures;

namespace {

QString Saved(RenderParams& p, const QString& path)
{
    EXPECT_EQ(p.SaveAs(path, nullptr, nullptr), 1);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// The document of one RenderParams element written with writer options.
QString Written(RenderParams& p, std::initializer_list<const char*> options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    for (const char* o : options) writer.SetNameId(QString::fromLatin1(o), 1);
    writer.SetFile(static_cast<QIODevice*>(&buffer));
    p.WriteXml(&writer, 0, nullptr);
    writer.SetFile(static_cast<QIODevice*>(nullptr));
    return QString::fromUtf8(bytes);
}

int XmlLint(const QString& path)
{
    int code = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &code);
    return code;
}

}  // namespace

TEST(RenderParamsXml, RoundTripKeepsTablesListAndWindow)
{
    QTemporaryDir dir;
    RenderParams p;
    const ArcPen pens[] = {Pen(10, 20, 1, "b & <c>"), Pen(1, 5, 0, "a")};
    p.AddArcPens(pens, 2, true);
    const PolBrush brushes[] = {Brush(3, 4, "brush")};
    p.AddPolBrushes(brushes, 1, true);
    const PntPat pats[] = {Pattern(7, 8, 2, "pat"), Pattern(9, 9, 0, "arrow")};
    p.AddPntPats(pats, 1, true);
    p.AddArcArrows(pats + 1, 1, true);
    p.AddTextBoxes(pats, 2, true);
    p.SetPaletteList({StyleRef::MakeTextBox(1), StyleRef::MakePen(0), StyleRef::MakeBrush(0),
                      StyleRef::MakeArcArrow(0), StyleRef::MakePntPat(0)});
    std::vector<int32_t> widths(12);
    for (int i = 0; i < 12; ++i) widths[size_t(i)] = 20 + i;
    p.SetColumnWidths(widths);
    PaletteWindow w = PaletteWindow::Defaults();
    w.ModeTextBox = 0;
    w.Caption = 0;
    w.Dan = 3;
    w.Retsu = 5;
    w.StretchText = 0;
    w.HideNullBrush = 1;
    w.HideDefPat = 1;
    w.FontColor = 0x0000FF;
    w.Title = 0;
    w.FrameWidth = 0.75;
    w.PolFrameWidth = 0.05;
    w.X = 10;
    w.Height = 300;
    w.Zoom = 2;
    w.NoFrame = 1;
    p.SetPaletteWindow(w);
    p.SetTitle(QStringLiteral("凡例 & <タイトル>"));

    const QString path = dir.filePath(QStringLiteral("p.qmpex"));
    const QString text = Saved(p, path);
    EXPECT_EQ(XmlLint(path), 0) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("<Mode ArcPen=\"1\" PolBrush=\"1\" PntPat=\"1\" ArcArrow=\"1\" TextBox=\"0\"\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("      Caption=\"0\" Range=\"1\"\r\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("      HideDefPen=\"0\" HideDefBrush=\"0\" HideDefPat=\"1\" />")));
    EXPECT_TRUE(text.contains(QStringLiteral("TextBox(1), Pen(0), Brush(0), ArcArrow(0), PntPat(0)")));

    RenderParams q;
    ASSERT_NE(q.LoadXmlFile(path, 0, nullptr, nullptr), 0);
    EXPECT_FALSE(q.IsModified());
    EXPECT_EQ(q.GetTitle(), p.GetTitle());
    ASSERT_EQ(q.GetArcPenCount(), 2);
    EXPECT_EQ(q.GetArcPenAt(0)->CaptionText(), QStringLiteral("a"));
    EXPECT_EQ(q.GetArcPenAt(1)->CaptionText(), QStringLiteral("b & <c>"));
    EXPECT_EQ(q.GetArcPenAt(1)->Order, 0);  // the stroke order is a binary-only field
    EXPECT_EQ(q.GetPolBrushCount(), 1);
    EXPECT_EQ(q.GetPntPatCount(), 1);
    EXPECT_EQ(q.GetArcArrowCount(), 1);
    EXPECT_EQ(q.GetTextBoxCount(), 2);
    EXPECT_EQ(q.GetPaletteList(), p.GetPaletteList());
    std::vector<int32_t> back;
    q.GetColumnWidths(back);
    EXPECT_EQ(back, widths);
    PaletteWindow r;
    ASSERT_TRUE(q.GetPaletteWindow(r));
    EXPECT_EQ(r.ModeTextBox, 0);
    EXPECT_EQ(r.Caption, 0);
    EXPECT_EQ(r.Dan, 3);
    EXPECT_EQ(r.Retsu, 5);
    EXPECT_EQ(r.StretchText, 0);
    EXPECT_EQ(r.HideNullBrush, 1);
    EXPECT_EQ(r.HideDefPat, 1);
    EXPECT_EQ(r.FontColor, 0x0000FFu);
    EXPECT_EQ(r.Font.lfHeight, w.Font.lfHeight);
    EXPECT_EQ(r.Title, 0);
    EXPECT_EQ(r.FrameWidth, 0.75);
    EXPECT_EQ(r.PolFrameWidth, 0.05);
    EXPECT_EQ(r.X, 10);
    EXPECT_EQ(r.Height, 300);
    EXPECT_EQ(r.Zoom, 2);
    EXPECT_EQ(r.NoFrame, 1);
}

TEST(RenderParamsXml, EmptySetAndWriterOptions)
{
    RenderParams p;
    const QString empty = Written(p, {});
    for (const char* table :
         {"<ArcPens>", "<PolBrushes>", "<PntPats>", "<ArcArrows>", "<TextBoxes>", "<IDList>"})
        EXPECT_FALSE(empty.contains(QLatin1String(table))) << table;
    EXPECT_TRUE(empty.contains(QStringLiteral("<PaletteWindow>")));

    const ArcPen pens[] = {Pen(1, 1)};
    p.AddArcPens(pens, 1, true);
    const PntPat pats[] = {Pattern(2, 2)};
    p.AddArcArrows(pats, 1, true);
    p.AddTextBoxes(pats, 1, true);
    const QString sysPal = Written(p, {"SysPal"});
    EXPECT_TRUE(sysPal.contains(QStringLiteral("<ArcPens>")));
    for (const char* absent :
         {"<Title>", "<ArcArrows>", "<TextBoxes>", "<PaletteWindow>", "<ScaleDispControl"})
        EXPECT_FALSE(sysPal.contains(QLatin1String(absent))) << absent;
    EXPECT_EQ(sysPal.count(QStringLiteral("</RenderParams>")), 1);

    const QString noData = Written(p, {"NoData"});
    EXPECT_TRUE(noData.contains(QStringLiteral("<PaletteWindow>")));
    EXPECT_FALSE(noData.contains(QStringLiteral("<Mode")));
    EXPECT_FALSE(noData.contains(QStringLiteral("<Frame")));
    EXPECT_FALSE(Written(p, {}).contains(QStringLiteral("<CoordInfo")));
    EXPECT_TRUE(Written(p, {"Picture"}).contains(QStringLiteral("<CoordInfo")));
}

TEST(RenderParamsXml, PaletteListItemsAndModeNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.qmpex"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<RenderParams><PaletteWindow>\r\n"
        "<IDList>Brush(12), Pen[3] \"TextBox (7)\",Unknown(1), pen(2)</IDList>\r\n"
        "<ColumnWidth>  5,  6</ColumnWidth>\r\n"
        "<mode dan=\"4\" RETSU=\"2\" hidenullpen=\"257\" Other=\"9\"/>\r\n"
        "<Frame FrameWidth=\"0.5\" PolFrame=\"0\"/>\r\n"
        "</PaletteWindow></RenderParams>\r\n");
    f.close();
    RenderParams p;
    ASSERT_NE(p.LoadXmlFile(path, 0, nullptr, nullptr), 0);
    // The list is taken as read, not checked against the (empty) tables.
    EXPECT_EQ(p.GetPaletteList(), (std::vector<int32_t>{0x200000C, 0x1000003, 0x10000007}));
    std::vector<int32_t> widths;
    p.GetColumnWidths(widths);
    EXPECT_EQ(widths, (std::vector<int32_t>{5, 6}));
    PaletteWindow w;
    p.GetPaletteWindow(w);
    EXPECT_EQ(w.Dan, 4);
    EXPECT_EQ(w.Retsu, 2);
    EXPECT_EQ(w.HideNullPen, 1);
    EXPECT_EQ(w.FrameWidth, 0.5);
    EXPECT_EQ(w.PolFrame, 0);
    EXPECT_EQ(p.GetArcPenCount(), 0);
}

TEST(RenderParamsXml, SaveChoosesTheFormByExtension)
{
    QTemporaryDir dir;
    RenderParams p;
    const ArcPen pens[] = {Pen(1, 1)};
    p.AddArcPens(pens, 1, true);
    for (const char* name : {"p.htm", "p.HTML"}) {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_EQ(p.SaveAs(path, nullptr, nullptr), 0);
        EXPECT_FALSE(QFile::exists(path));
    }
    const QString binary = dir.filePath(QStringLiteral("p.qmp"));
    ASSERT_EQ(p.SaveAs(binary, nullptr, nullptr), 1);
    RenderParams q;
    ASSERT_EQ(q.Load(binary, nullptr, nullptr), 1);
    EXPECT_EQ(q.GetArcPenCount(), 1);
    const QString xml = dir.filePath(QStringLiteral("p.QMPEX"));
    ASSERT_EQ(p.SaveAs(xml, nullptr, nullptr), 1);
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<RenderParams>"));
}

TEST(RenderParamsXml, TablesReadOutOfOrderComeBackStablySorted)
{
    // Written unsorted, with ties: the reader sorts once after the tables,
    // and must land where a stable sort of the file's order lands.
    QTemporaryDir dir;
    RenderParams p;
    std::vector<ArcPen> pens;
    std::vector<PolBrush> brushes;
    for (int i = 0; i < 60; ++i) {
        const int range = (i * 37) % 11;  // repeats: equal ranges keep the file's order
        const QByteArray caption = QByteArray::number(i);
        pens.push_back(Pen(range, range + 3, 0, caption.constData()));
        brushes.push_back(Brush(10 - range, 12, caption.constData()));
    }
    p.AddArcPens(pens.data(), int(pens.size()), false);
    p.AddPolBrushes(brushes.data(), int(brushes.size()), false);
    const QString path = dir.filePath(QStringLiteral("unsorted.qmpex"));
    Saved(p, path);

    RenderParams q;
    ASSERT_NE(q.LoadXmlFile(path, 0, nullptr, nullptr), 0);
    p.SortTables();
    ASSERT_EQ(q.GetArcPenCount(), p.GetArcPenCount());
    ASSERT_EQ(q.GetPolBrushCount(), p.GetPolBrushCount());
    for (int i = 0; i < p.GetArcPenCount(); ++i) {
        EXPECT_EQ(q.GetArcPenAt(i)->CaptionText(), p.GetArcPenAt(i)->CaptionText()) << i;
        EXPECT_EQ(q.GetPolBrushAt(i)->CaptionText(), p.GetPolBrushAt(i)->CaptionText()) << i;
    }
    EXPECT_FALSE(q.IsModified());
}
