// The window print settings: the 804-byte block against the fixture built
// from its offset table, the printer kind kept consistent, and the XML form.
#include "engine/print/win_print_info.h"

#include <gtest/gtest.h>

#include "engine/base/qem_sections.h"
#include "engine/print/testing/print_fixtures.h"

using namespace PrintTesting;

namespace {

QemSectionDesc16 DescAt(const QByteArray& b, int at)
{
    return QemSectionDesc16::Load(reinterpret_cast<const uint8_t*>(b.constData()) + at);
}

QString WinXml(const WinPrintInfo& w)
{
    return XmlText([&w](ZuXmlWriter& x) { w.WriteXml(&x, 0); });
}

int ReadXmlText(WinPrintInfo& w, QByteArray bytes)
{
    ZuXmlParser parser;
    ZuXmlElement* root = Parse(parser, bytes);
    return root ? w.ReadXml(nullptr, root) : -1;
}

}  // namespace

TEST(WinPrintInfoBlock, ReadsTheFixtureAndWritesTheSameFields)
{
    const QByteArray fixture = Fixture("win_print.bin");
    WinPrintInfo w;
    ASSERT_EQ(ReadBlockFrom(w, fixture), 1);
    EXPECT_DOUBLE_EQ(w.ScaleDenomi, 25000);
    EXPECT_DOUBLE_EQ(w.SizeX, 420);
    EXPECT_DOUBLE_EQ(w.SizeY, 297);
    EXPECT_EQ(w.ImageOut, 1);
    EXPECT_EQ(w.ImageMode, 2);
    EXPECT_EQ(w.CenterMode, 3);
    EXPECT_EQ(w.BitmapPrinter, 1);
    EXPECT_DOUBLE_EQ(w.PrintViewRect.cx, 100);
    EXPECT_DOUBLE_EQ(w.PrintViewRect.angle, 0.5);
    EXPECT_EQ(w.MenuCenterMode, 7);
    EXPECT_EQ(w.NextMenu, 8);
    EXPECT_DOUBLE_EQ(w.LocalRect.angle, -0.25);
    EXPECT_EQ(w.PrinterSizeX, 4961);
    EXPECT_EQ(w.PrinterReso, 300);
    EXPECT_DOUBLE_EQ(w.DataPrintSizeY, 7.5);
    EXPECT_EQ(w.FrameMode, 5);
    EXPECT_EQ(w.TempDbRec, 42);
    EXPECT_EQ(w.FooterTitle, 1);
    EXPECT_EQ(w.FooterTime, 0);
    EXPECT_EQ(w.FooterComment, 1);
    EXPECT_DOUBLE_EQ(w.pt, 10.5);
    EXPECT_EQ(w.OverPrint, 3);
    EXPECT_FLOAT_EQ(w.ArcOverPrintLen, 0.25f);
    EXPECT_EQ(w.FtScaleBar, 1);
    EXPECT_FLOAT_EQ(w.PolOverPrintLen, 0.5f);
    EXPECT_FLOAT_EQ(w.TextOverPrintLen, 0.75f);
    EXPECT_FLOAT_EQ(w.SymOverPrintLen, 1.0f);
    EXPECT_FLOAT_EQ(w.BkPicOverPrintLen, 1.25f);
    EXPECT_EQ(w.WorldFile, 1);
    EXPECT_EQ(w.StrictClip, 1);
    EXPECT_EQ(w.FtCompassBar, 1);
    EXPECT_EQ(w.PathName, u"@Clipboard@");
    EXPECT_EQ(w.FileName, u"frame.qpf");
    EXPECT_EQ(w.TempMgrFileName, u"tmpl.qem");
    EXPECT_EQ(w.TempDbFileName, u"tmpl.qdb");
    EXPECT_EQ(w.sz, u"注記");
    EXPECT_EQ(w.Printer.FormName, u"A4 & more");
    EXPECT_DOUBLE_EQ(w.Printer.dx, 1.5);
    EXPECT_EQ(w.Printer.Type, 2);  // the bitmap printer is chosen

    // Every field lands where the table puts it: the header written again
    // equals the fixture's outside its descriptors.
    const QByteArray again = BlockBytes(w);
    EXPECT_EQ(again.left(228), fixture.left(228));
    EXPECT_EQ(again.mid(484, 320), fixture.mid(484, 320));
}

TEST(WinPrintInfoBlock, DefaultsRoundTripWithTheirSections)
{
    WinPrintInfo w;
    const QByteArray bytes = BlockBytes(w);
    for (int at : {228, 244, 260, 276, 324}) EXPECT_EQ(DescAt(bytes, at).length, 0) << at;
    EXPECT_EQ(DescAt(bytes, 292).count, 1);
    EXPECT_GT(DescAt(bytes, 292).length, 0);
    EXPECT_EQ(DescAt(bytes, 308).count, 1);
    WinPrintInfo back;
    back.SizeX = 1;
    back.PathName = QStringLiteral("x");
    ASSERT_EQ(ReadBlockFrom(back, bytes), 1);
    EXPECT_EQ(BlockBytes(back).left(804), bytes.left(804));
    EXPECT_TRUE(back.PathName.isEmpty());
    EXPECT_DOUBLE_EQ(back.SizeX, 800);
    EXPECT_DOUBLE_EQ(back.pt, 9.0);
    EXPECT_EQ(back.CenterMode, 1);
    EXPECT_EQ(ReadBlockFrom(back, bytes.left(803)), 0);
}

TEST(WinPrintInfoBlock, PrinterKindFollowsTheBitmapPrinterAndTheBlocks)
{
    struct Case {
        int printerType;
        int bitmapPrinter;
        bool blocks;
        int wantType;
        int wantBitmap;
    };
    for (const Case& c : {Case{2, 0, false, 2, 1}, Case{1, 1, false, 2, 1}, Case{0, 0, true, 1, 0},
                          Case{0, 0, false, 0, 0}}) {
        WinPrintInfo w;
        w.Printer.Type = c.printerType;
        w.BitmapPrinter = c.bitmapPrinter;
        if (c.blocks) {
            w.Printer.SetDevMode(Fixture("devmode_w.bin"));
            w.Printer.SetDevNames(Fixture("devnames_w.bin"));
        }
        WinPrintInfo back;
        ASSERT_EQ(ReadBlockFrom(back, BlockBytes(w)), 1);
        EXPECT_EQ(back.Printer.Type, c.wantType) << c.printerType << c.bitmapPrinter;
        EXPECT_EQ(back.BitmapPrinter, c.wantBitmap);
        WinPrintInfo copy;
        copy.CopyFrom(w);
        EXPECT_EQ(copy.Printer.Type, c.wantType);
    }
}

TEST(WinPrintInfoXml, WritesWellFormedAndReadsBack)
{
    WinPrintInfo w;
    w.PathName = QStringLiteral("@Clipboard@");
    w.ArcOverPrintLen = 1.234f;
    w.sz = QStringLiteral("<注> & \"x\"");
    w.FrameMode = 2;
    w.Frame.Title = QStringLiteral("枠");
    w.PrintViewRect = ZuRotRect{1.5, 2.5, 300, 200, 0.125};
    w.Printer.Type = 2;
    w.Printer.BitmapPrinterDPI = 200;
    const QString text = WinXml(w);
    EXPECT_EQ(XmlLint(text), 0);
    EXPECT_EQ(XPath(text, QStringLiteral("string(//FrameInfo/@ArcOverPrintLen)")), u"1.23");
    EXPECT_EQ(XPath(text, QStringLiteral("count(//FrameInfo/PrintFrameInfo)")), u"1");
    WinPrintInfo back;
    ASSERT_EQ(ReadXmlText(back, text.toUtf8()), 1);
    EXPECT_EQ(back.PathName, u"@Clipboard@");
    EXPECT_FLOAT_EQ(back.ArcOverPrintLen, 1.23f);
    EXPECT_EQ(back.sz, w.sz);
    EXPECT_EQ(back.FrameMode, 2);
    EXPECT_EQ(back.Frame.Title, u"枠");
    EXPECT_DOUBLE_EQ(back.PrintViewRect.angle, 0.125);
    EXPECT_EQ(back.Printer.BitmapPrinterDPI, 200);
    EXPECT_EQ(back.BitmapPrinter, 0);  // the XML reader does not sync the printer kind

    // TextOverPrint sets bit 0; a later OverPrint replaces the word.
    WinPrintInfo a, b;
    ASSERT_EQ(ReadXmlText(a, "<WinPrintInfo><FrameInfo TextOverPrint=\"1\" OverPrint=\"4\"/></WinPrintInfo>"),
              1);
    EXPECT_EQ(a.OverPrint, 4);
    ASSERT_EQ(ReadXmlText(b, "<WinPrintInfo><FrameInfo OverPrint=\"4\" TextOverPrint=\"1\"/></WinPrintInfo>"),
              1);
    EXPECT_EQ(b.OverPrint, 5);
    // A frame layout directly under the element is read as well.
    WinPrintInfo c;
    ASSERT_EQ(
        ReadXmlText(c, "<WinPrintInfo><PrintFrameInfo><Title>直</Title></PrintFrameInfo></WinPrintInfo>"), 1);
    EXPECT_EQ(c.Frame.Title, u"直");
}
