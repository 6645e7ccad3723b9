/*
 * Checks the XML form of a QemDispMode in both directions: the exact bytes written, what comes
 * back after reading, and how tolerant the reader is. FillSwitches sets up a mode whose output is
 * kGolden, Written turns a mode into bytes and LoadDispModeXml reads bytes into a mode, so a round
 * trip is Written, load, Written again and a comparison. The draw-order test calls LoadXml
 * directly because it also needs the parser's log. The tests build their own modes and share
 * nothing but the constant golden text.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/testing/disp_mode_xml.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

namespace {

// EXPECT_EQ is needed here, since the ASSERT macros return without a value and do not compile in a
// function that returns a QByteArray. A failed write is reported and the text still goes back to
// the caller.
QByteArray Written(QemDispMode& mode)
{
    int result = 0;
    const QByteArray text = style_testing::DispModeXml(mode, &result);
    EXPECT_EQ(result, 1);
    return text;
}

using style_testing::LoadDispModeXml;

int XmlLint(const QString& path)
{
    // The code starts at -1 so that a run which leaves it untouched cannot pass for 0, the code
    // xmllint gives for well-formed input.
    int code = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &code);
    return code;
}

// The written element, line for line (the two blanks before NodeAttrib and
// ScaleCtrl and the empty last line belong to the form).
const char kGolden[] =
    "<QemDispMode>\r\n"
    " <Title>\xE5\xA4\x9C\xE9\x96\x93 &amp; &lt;night&gt;</Title>\r\n"
    " <Mode \r\n"
    "     Grid=\"1\" GridCross=\"0\" GridCoord=\"1\" WaLine=\"1\" Wai=\"1\" BkPicture=\"1\" "
    "ChukiAlign=\"1\"\r\n"
    "     BkColor=\"0\" IndirectDraw=\"0\" Union=\"1\" SemiCoordConv=\"1\" HideBpos=\"0\" InScreenText=\"0\" "
    "QuickShape=\"1\" BackProject=\"5\" ScaleBar2=\"3\"\r\n"
    "     GridAuto=\"1\" GridType=\"0\" GridSpace=\"1000,0.25\"\r\n"
    "     DrawLayerMode=\"1\">\r\n"
    "  <Foreground \r\n"
    "      ArcLine=\"1\" ArcVertex=\"0\" ArcArrow=\"0\" ArcAttrib=\"1\"\r\n"
    "      TNode=\"1\" JNode=\"1\"  NodeAttrib=\"0\"\r\n"
    "      PolFill=\"1\" PolAttrib=\"0\"\r\n"
    "      Pnt=\"1\" PntAttrib=\"0\"\r\n"
    "      Frame=\"1\" Image=\"1\"  ScaleCtrl=\"1\" />\r\n"
    "  <Background \r\n"
    "      ArcLine=\"1\" ArcVertex=\"0\" ArcArrow=\"0\" ArcAttrib=\"0\"\r\n"
    "      TNode=\"0\" JNode=\"0\"  NodeAttrib=\"0\"\r\n"
    "      PolFill=\"0\" PolAttrib=\"1\"\r\n"
    "      Pnt=\"1\" PntAttrib=\"0\"\r\n"
    "      Frame=\"1\" Image=\"1\"  ScaleCtrl=\"0\" />\r\n"
    " </Mode>\r\n"
    " <DrawOrder>\r\n"
    "  <DOE ID=\"41\" Skip=\"0\"/>\r\n"
    "  <DOE ID=\"511\" Skip=\"1\"/>\r\n"
    " </DrawOrder>\r\n"
    "</QemDispMode>\r\n"
    "\r\n";

// Sets the values that kGolden shows, so the two must change together. Switches not set here, such
// as IndirectDraw, stand in the golden text with the defaults of a new QemDispMode.
void FillSwitches(QemDispMode& mode)
{
    mode.SetTitle(QStringLiteral(u"夜間 & <night>"));
    DispModeParams* p = mode.GetParams();
    p->Grid = 1;
    p->ChukiAlign = 1;
    p->BackProject = 5;
    p->ScaleBar2 = 3;
    // The z of 7 is there to be lost: kGolden has just "1000,0.25", and the round trip expects z
    // to come back as 0.
    p->GridSpace = _FPOINT(1000, 0.25, 7);
    p->Foreground.ArcAttrib = 1;
    p->Background.PolAttrib = 1;
    p->Background.ScaleCtrl = 0;
    p->DrawLayerMode = 1;
    // The first number of an entry is its Skip and the last its ID. A Skip of 2 is written as 1,
    // so {2, 0, 511} becomes ID 511 with Skip 1 in kGolden.
    mode.GetDrawOrder() = {{0, 0, 41}, {2, 0, 511}};
}

}  // namespace

TEST(QemDispModeXml, WrittenElementIsExact)
{
    QemDispMode mode;
    FillSwitches(mode);
    EXPECT_EQ(Written(mode).toStdString(), std::string(kGolden));
}

// The view asks whether to paint through its cached image by this switch.
TEST(QemDispModeXml, IndirectDrawSwitchReadsFromTheForm)
{
    QemDispMode off;
    ASSERT_NE(LoadDispModeXml(off, QByteArray(kGolden)), 0);
    EXPECT_FALSE(off.IsIndirectDraw());
    QByteArray text(kGolden);
    // If kGolden spelled or spaced the attribute otherwise, replace would change nothing and the
    // checks on the second mode would fail.
    text.replace("IndirectDraw=\"0\"", "IndirectDraw=\"1\"");
    QemDispMode on;
    ASSERT_NE(LoadDispModeXml(on, text), 0);
    EXPECT_TRUE(on.IsIndirectDraw());
    EXPECT_EQ(on.GetParams()->IndirectDraw, 1);
}

TEST(QemDispModeXml, ReadsBackWhatItWrites)
{
    QemLayer layer;
    // The layer is filled before FromLayer runs, because entry takes its fields, render keys,
    // render titles and image level from it at that moment. Names with & and < exercise the
    // escaping, and the cell kind gets data that the XML is expected to drop.
    layer.GetElmDb(kElmPol)->AddNamedField(1, QStringLiteral("Kind & <type>"), 0, 16);
    layer.GetElmDb(kElmPol)->GetField(0)->RenderKey = 3;
    layer.GetElmDb(kElmCell)->AddNamedField(1, QStringLiteral("Cell"), 0, 16);
    layer.SetRenderTitle(kElmCell, QStringLiteral("CellPens"));
    layer.SetRenderTitle(kElmArc, QStringLiteral("基本線 & <arc>"));
    layer.SetRenderTitle(kElmNode, QStringLiteral("Nodes"));
    layer.SetRenderTitle(kElmPol, QStringLiteral("Sea"));
    layer.SetRenderTitle(kElmPnt, QStringLiteral("Lights"));
    layer.GetLayerImage().Level = 2;
    QemDispMode mode;
    FillSwitches(mode);
    LayerDispMode entry;
    entry.FromLayer(&layer);
    entry.LayerTitle = QStringLiteral("\\Sea\\Depth & <1>");
    entry.PolFillLevel = 3;
    entry.ScaleCtrl.Ctrl = 1;
    entry.ScaleCtrl.MaxDenomi = 25000;
    // Records are indexed as kind * 3 + BK, so this is record 7. Kind 2 is the point here, whereas
    // Fields[2] further down is the polygon: the two arrays do not share a numbering.
    LayerDisp d = entry.Disps[2 * 3 + 1];  // point kind, BK 1
    d.LDShape[2] = 9;
    entry.Disps[2 * 3 + 1] = d;
    mode.AddLayerDispMode(entry);
    const QByteArray text = Written(mode);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mode.xml"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    EXPECT_EQ(XmlLint(path), 0);

    QemDispMode back;
    // Set beforehand so that the later IsModified check proves that loading clears the flag, not
    // just that a new mode starts without it.
    back.SetModified(true);
    ASSERT_NE(LoadDispModeXml(back, text), 0);
    EXPECT_FALSE(back.IsModified());
    EXPECT_EQ(back.GetTitle(), mode.GetTitle());
    EXPECT_EQ(back.GetParams()->GridSpace.z, 0.0);  // z is not written
    EXPECT_EQ(back.GetParams()->Background.PolAttrib, 1);
    ASSERT_EQ(back.GetDrawOrder().size(), 2u);
    EXPECT_EQ(back.GetDrawOrder()[1].Skip, 1);
    ASSERT_EQ(back.GetLayerDispModeCount(), 1);
    const LayerDispMode& e = *back.GetLayerDispMode(0);
    EXPECT_EQ(e.LayerTitle, entry.LayerTitle);
    EXPECT_EQ(e.PolFillLevel, 3);
    EXPECT_EQ(e.BkImage.Level, 2);
    EXPECT_EQ(e.ScaleCtrl.MaxDenomi, 25000.0f);
    EXPECT_EQ(e.Disps[2 * 3 + 1].LDShape[2], 9);
    ASSERT_EQ(e.Fields[2].size(), 1u);
    EXPECT_EQ(e.Fields[2][0].Name, QStringLiteral("Kind & <type>"));
    EXPECT_EQ(e.Fields[2][0].RenderKey, 3);
    // The cell kind lives only in the binary form.
    EXPECT_TRUE(e.Fields[4].empty());
    EXPECT_TRUE(e.RenderTitles[4].isEmpty());
    // Writing the read mode again must give the same bytes, which covers the written values that
    // have no check of their own here.
    EXPECT_EQ(Written(back), text);
    // The render titles come back, and onto a layer the mode is applied to.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.RenderTitles[size_t(k)], entry.RenderTitles[size_t(k)]) << k;
    QemLayer target;
    ASSERT_EQ(e.ApplyToLayer(&target), 1);
    // The cell kind is left out of this loop because its title does not travel in the XML.
    for (int type : {kElmArc, kElmNode, kElmPol, kElmPnt})
        EXPECT_EQ(*target.GetRenderTitle(type), *layer.GetRenderTitle(type)) << type;

    // Reading more XML into a mode appends to its layer list.
    ASSERT_NE(LoadDispModeXml(back, text), 0);
    // One entry came from the first load and one from this load; equal titles are not merged. The
    // reference e points into back and is not used after the second load.
    EXPECT_EQ(back.GetLayerDispModeCount(), 2);
}

// Names match in any letter case, unknown attributes and elements are passed over, and a switch
// that the text does not mention keeps its default, as Foreground.ArcLine shows.
TEST(QemDispModeXml, LenientReading)
{
    const QByteArray text =
        "<QemDispMode><title>T</title>"
        "<mode grid=\"1\" GridSpace=\" 1.5\r\n2\t3 \" Unknown=\"4\" ScaleBar2=\"258\">"
        "<BACKGROUND ArcLine=\"0\" frame=\"0\"/></mode>"
        "<DrawOrder><DOE ID=\"9001\" Skip=\"2\"/><DOE/><Other ID=\"1\"/></DrawOrder>"
        "<Unknown/></QemDispMode>";
    QemDispMode mode;
    ASSERT_NE(LoadDispModeXml(mode, text), 0);
    EXPECT_EQ(mode.GetTitle(), QStringLiteral("T"));
    const DispModeParams& p = *mode.GetParams();
    EXPECT_EQ(p.Grid, 1);
    // 258 is 256 + 2, so the low byte leaves 2.
    EXPECT_EQ(p.ScaleBar2, 2);  // kept as a byte
    // Blanks, a line break and a tab part the numbers here instead of a comma, and a third number
    // is taken as z although the writer does not put one out.
    EXPECT_EQ(p.GridSpace.x, 1.5);
    EXPECT_EQ(p.GridSpace.y, 2.0);
    EXPECT_EQ(p.GridSpace.z, 3.0);
    EXPECT_EQ(p.Background.ArcLine, 0);
    EXPECT_EQ(p.Background.Frame, 0);
    EXPECT_EQ(p.Foreground.ArcLine, 1);
    // A DOE without attributes still makes an entry, with ID 0, while the Other element makes
    // none, hence the size of 2.
    ASSERT_EQ(mode.GetDrawOrder().size(), 2u);
    EXPECT_EQ(mode.GetDrawOrder()[0].ID, 9001);
    EXPECT_EQ(mode.GetDrawOrder()[0].Skip, 2);
    EXPECT_EQ(mode.GetDrawOrder()[1].ID, 0);
    const QString written = QString::fromUtf8(Written(mode));
    EXPECT_TRUE(written.contains(QStringLiteral("<DOE ID=\"9001\" Skip=\"1\"/>"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("GridSpace=\"1.5,2\""))) << written.toStdString();
}

// Numbers outside a draw-order field are never wrapped into it (70000 would
// be pass 4464, -1 pass 65535, a Skip of 256 no skip at all): an ID that is
// no draw code leaves its entry out, a Skip beyond a byte still skips, and
// the parser's log says so.
TEST(QemDispModeXml, DrawOrderNumbersOutOfRangeAreNeverWrapped)
{
    // log is a text expected somewhere in the parser's log; an empty one means that the log must
    // stay empty.
    struct Case {
        const char* doe;
        int count;  // entries kept, with the 41 after it
        int skip;   // of the entry when kept
        const char16_t* log;
    };
    // The cases lie on both sides of each limit: 65535 and 255 are kept without a message, while
    // 70000, 256 and the negative numbers each cause one. 99999999999 exceeds even 32 bits and
    // stands without quotes, which the reader must still accept; its expected message leaves out
    // the number.
    const Case cases[] = {
        {"<DOE ID=\"65535\" Skip=\"255\"/>", 2, 255, u""},
        {"<DOE ID=\"70000\" Skip=\"0\"/>", 1, 0,
         u"Draw order entry with ID '70000' left out: a draw code is 0 to 65535."},
        {"<DOE ID=\"-1\"/>", 1, 0, u"Draw order entry with ID '-1' left out: a draw code is 0 to 65535."},
        {"<DOE ID=99999999999 Skip=\"0\"/>", 1, 0, u"a draw code is 0 to 65535."},
        {"<DOE ID=\"511\" Skip=\"300\"/>", 2, 1,
         u"Draw order Skip '300' read as 1: a skip flag is 0 to 255."},
        {"<DOE ID=\"511\" Skip=\"256\"/>", 2, 1,
         u"Draw order Skip '256' read as 1: a skip flag is 0 to 255."},
        {"<DOE ID=\"511\" Skip=\"-1\"/>", 2, 1, u"Draw order Skip '-1' read as 1: a skip flag is 0 to 255."},
    };
    for (const Case& c : cases) {
        // The 41 follows each case, so finding it at the back shows that a left-out entry does not
        // end the reading of the list.
        const QByteArray text = QByteArray("<QemDispMode><DrawOrder>") + c.doe +
                                "<DOE ID=\"41\" Skip=\"0\"/></DrawOrder></QemDispMode>";
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(text.constData())), uint64_t(text.size()),
                       0, false);
        ZuMemFile log;
        QemDispMode mode;
        ASSERT_NE(mode.LoadXml(&file, text.size(), nullptr, &log), 0) << c.doe;
        const auto& order = mode.GetDrawOrder();
        // This has to be an ASSERT, since back() and order[0] below need a list that is not empty.
        ASSERT_EQ(int(order.size()), c.count) << c.doe;
        EXPECT_EQ(order.back().ID, 41) << c.doe;
        if (c.count == 2) {
            EXPECT_EQ(order[0].Skip, c.skip) << c.doe;
        }
        // The log holds UTF-16 units of two bytes each, so its byte length is halved to get the
        // character count.
        const QString logged = QString::fromUtf16(reinterpret_cast<const char16_t*>(log.GetBuffer()),
                                                  qsizetype(log.GetLength() / 2));
        if (*c.log) {
            EXPECT_TRUE(logged.startsWith(QStringLiteral("XMLParser: Error (109) at line 1"))) << c.doe;
            EXPECT_TRUE(logged.contains(QString::fromUtf16(c.log))) << logged.toStdString();
        } else {
            EXPECT_TRUE(logged.isEmpty()) << logged.toStdString();
        }
    }
}

// An entry without display records of its own (from an oldest file) writes
// none and reads back as such.
TEST(QemDispModeXml, EntryWithoutDisplayRecordsStaysWithout)
{
    QemDispMode mode;
    LayerDispMode entry;
    entry.LayerTitle = QStringLiteral("L4");
    entry.HasDisps = false;
    mode.AddLayerDispMode(entry);
    const QByteArray text = Written(mode);
    QemDispMode back;
    ASSERT_EQ(LoadDispModeXml(back, text), 1);
    ASSERT_EQ(back.GetLayerDispModeCount(), 1);
    EXPECT_FALSE(back.GetLayerDispMode(0)->HasDisps);
    // A written entry with records keeps them.
    QemDispMode full;
    // A default LayerDispMode has display records, so this half would catch a reader that clears
    // HasDisps for every entry.
    full.AddLayerDispMode(LayerDispMode());
    QemDispMode fullBack;
    ASSERT_EQ(LoadDispModeXml(fullBack, Written(full)), 1);
    ASSERT_EQ(fullBack.GetLayerDispModeCount(), 1);
    EXPECT_TRUE(fullBack.GetLayerDispMode(0)->HasDisps);
}
