// Frame texts and frame layouts: the blocks against the fixtures built from
// the offset tables, partial and damaged sections, the XML form through
// xmllint, and the two older fixed records.
#include "engine/print/print_frame.h"

#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "engine/print/testing/print_fixtures.h"

using namespace PrintTesting;

namespace {

// The face field is read up to its NUL, so bytes left behind the name play no part in the
// comparisons.
QString Face(const LOGFONTW& f) { return QString::fromUtf16(f.lfFaceName); }

// Reads one section descriptor from a block's header. `at` is not checked against the size of b,
// so callers pass offsets inside a whole header: 260, 276 (the texts) and 292 (the pens), 16 bytes
// apart.
QemSectionDesc16 DescAt(const QByteArray& b, int at)
{
    return QemSectionDesc16::Load(reinterpret_cast<const uint8_t*>(b.constData()) + at);
}

}  // namespace

TEST(PrintFrameText, ReadsTheFixtureAndWritesItsBytes)
{
    const QByteArray fixture = Fixture("frame_text.bin");
    PrintFrameText t;
    ASSERT_EQ(ReadBlockFrom(t, fixture), 1);
    EXPECT_EQ(t.Disp, 1);
    EXPECT_EQ(t.Color, 0x0000FFu);
    EXPECT_EQ(t.Size.Size, 40);
    EXPECT_EQ(t.Size.FontFlag, 1);
    EXPECT_DOUBLE_EQ(t.Size.FontHeight, 3.5);
    EXPECT_DOUBLE_EQ(t.Size.FontPitch, 0.5);
    EXPECT_EQ(t.Font.lfHeight, -16);
    EXPECT_EQ(t.Font.lfWeight, 700);
    EXPECT_EQ(Face(t.Font), u"ＭＳ ゴシック");
    EXPECT_EQ(t.Text, u"縮尺 %SCALE%");
    // Writing back compares the whole block, which also covers header bytes that have no check of
    // their own above.
    EXPECT_EQ(BlockBytes(t), fixture);

    // Only the low byte of Disp is stored.
    t.Disp = 256;
    PrintFrameText back;
    ASSERT_EQ(ReadBlockFrom(back, BlockBytes(t)), 1);
    // 256 is 0x100, whose low byte is 0, so the value comes back as 0.
    EXPECT_EQ(back.Disp, 0);
    // A header that is short or of another size is refused, values kept.
    back.Text = QStringLiteral("kept");
    // 219 bytes are one short of the 220-byte header.
    EXPECT_EQ(ReadBlockFrom(back, fixture.left(219)), 0);
    QByteArray other = fixture;
    // The block starts with its own size as a 32-bit number; 221 in place of 220 makes it another
    // size although all its bytes are still there.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(other.data()), 221);
    EXPECT_EQ(ReadBlockFrom(back, other), 0);
    EXPECT_EQ(back.Text, u"kept");
}

TEST(PrintFrameInfo, ReadsTheFixtureAndItsCountOfTexts)
{
    const QByteArray fixture = Fixture("frame_info.bin");
    PrintFrameInfo info;
    // The fixture holds five texts, so this sixth entry is a marker: a reader that cleared or
    // filled entries beyond the count would lose it.
    info.Texts[5].Text = QStringLiteral("sixth");
    ASSERT_EQ(ReadBlockFrom(info, fixture), 1);
    EXPECT_EQ(info.Title, u"港湾図");
    EXPECT_EQ(info.InFlag, 1);
    EXPECT_EQ(info.OutFlag, 0);
    EXPECT_EQ(info.CoordFlag, 1);
    EXPECT_DOUBLE_EQ(info.InSpace.x0, 1);
    EXPECT_DOUBLE_EQ(info.InSpace.y1, 4);
    EXPECT_DOUBLE_EQ(info.OutSpace.x1, 7);
    EXPECT_DOUBLE_EQ(info.CoordSpace, 2.5);
    EXPECT_EQ(Face(info.CoordFont), u"ＭＳ 明朝");
    EXPECT_EQ(info.Mantissa, 3);
    EXPECT_EQ(info.CoordColor, 0x123456u);
    EXPECT_EQ(info.Km, 1);
    EXPECT_EQ(info.F3, 1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(info.Texts[k].Text, QStringLiteral("text%1").arg(k + 1));
        // The heights run 3, 4, 5, 6, 7, so a text put in the wrong entry shows up here as well as
        // in its string.
        EXPECT_DOUBLE_EQ(info.Texts[k].Size.FontHeight, 3.0 + k);
        EXPECT_EQ(Face(info.Texts[k].Font), u"@ＭＳ 明朝");
    }
    EXPECT_EQ(info.Texts[5].Text, u"sixth");  // beyond the count: kept
    EXPECT_FLOAT_EQ(info.InPen.Width, 0.0f);  // the fixture's pens are zero records

    // A count of 20 reads at most 12; pens are read only for a count of 2.
    QByteArray more = fixture;
    // A descriptor keeps its count 4 bytes in. At 276 that is the count of texts, at 292 the count
    // of pens.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(more.data()) + 276 + 4, 20);
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(more.data()) + 292 + 4, 3);
    PrintFrameInfo again;
    ASSERT_EQ(ReadBlockFrom(again, more), 1);
    EXPECT_EQ(again.Texts[4].Text, u"text5");
    // With a count of 3 the pen section is passed over, and both pens keep the widths a new
    // PrintFrameInfo gives them, 0.25 and 0.5. Had the zero records been read, both would be 0 as
    // above.
    EXPECT_FLOAT_EQ(again.InPen.Width, 0.25f);
    EXPECT_FLOAT_EQ(again.OutPen.Width, 0.5f);
}

TEST(PrintFrameInfo, AFrameTextThatFailsStopsTheTexts)
{
    QByteArray damaged = Fixture("frame_info.bin");
    const QemSectionDesc16 texts = DescAt(damaged, 276);
    // The third text's header: its own size field spoilt.
    const int64_t third = texts.offset + 2 * (220 + 4 + 2 * 5);
    // Each stored text takes 220 + 4 + 10 = 234 bytes, the 10 being the five 16-bit characters of
    // "textN", so the third starts 468 bytes into the section. Finding 220 there confirms the
    // place before it is spoilt; with a wrong offset the damage would land elsewhere.
    ASSERT_EQ(QemBytes::GetI32(reinterpret_cast<const uint8_t*>(damaged.constData()) + third), 220);
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(damaged.data()) + third, 7);
    PrintFrameInfo info;
    for (auto& t : info.Texts) t.Text = QStringLiteral("old");
    // The block as a whole still counts as read: a text that fails ends the run of texts without
    // failing the block.
    ASSERT_EQ(ReadBlockFrom(info, damaged), 1);
    EXPECT_EQ(info.Texts[1].Text, u"text2");
    EXPECT_EQ(info.Texts[2].Text, u"old");
    // The fifth text is intact in the bytes, yet it keeps its old value because nothing behind the
    // failed one is read.
    EXPECT_EQ(info.Texts[4].Text, u"old");
}

TEST(PrintFrameInfo, BlockLayoutAndRoundTrip)
{
    PrintFrameInfo empty;
    const QByteArray plain = BlockBytes(empty);
    // Header, twelve text headers, the two pens; no string sections.
    EXPECT_EQ(DescAt(plain, 260).length, 0);
    // 388 header bytes, then 12 * 220 = 2640 bytes of text headers, so the pens begin at 3028. The
    // twelve headers are written even when no text is set.
    EXPECT_EQ(DescAt(plain, 276).offset, 388);
    EXPECT_EQ(DescAt(plain, 276).count, 12);
    EXPECT_EQ(DescAt(plain, 276).length, 12 * 220);
    EXPECT_EQ(DescAt(plain, 292).offset, 388 + 12 * 220);
    EXPECT_EQ(DescAt(plain, 292).count, 2);
    EXPECT_EQ(plain.size(), 388 + 12 * 220 + DescAt(plain, 292).length);
    PrintFrameInfo blank;
    // This marker must vanish: an empty title in the block replaces the old one, whereas texts
    // beyond the stored count keep their values.
    blank.Title = QStringLiteral("x");
    ASSERT_EQ(ReadBlockFrom(blank, plain), 1);
    EXPECT_TRUE(blank.Title.isEmpty());
    EXPECT_TRUE(blank.Texts[11].Text.isEmpty());

    PrintFrameInfo info;
    info.Title = QStringLiteral("図枠");
    // The last of the twelve entries, so its string comes back only if the reader steps correctly
    // over eleven texts that have none.
    info.Texts[11].Text = QStringLiteral("%DATE%");
    info.Texts[11].Disp = 1;
    info.InPen.Color = 0x0000FF;
    info.InPen.Width = 0.35f;
    info.InPen.DashCount = 2;
    info.InPen.DashStyle[0] = 2.0f;
    info.InPen.DashStyle[1] = 1.0f;
    info.OutPen.Width = 1.0f;
    info.Km = 1;
    PrintFrameInfo back;
    ASSERT_EQ(ReadBlockFrom(back, BlockBytes(info)), 1);
    EXPECT_EQ(back.Title, info.Title);
    EXPECT_EQ(back.Texts[11].Text, u"%DATE%");
    EXPECT_EQ(back.InPen.Color, 0x0000FFu);
    EXPECT_FLOAT_EQ(back.InPen.Width, 0.35f);
    EXPECT_EQ(back.InPen.DashCount, 2);
    EXPECT_FLOAT_EQ(back.InPen.DashStyle[1], 1.0f);
    EXPECT_FLOAT_EQ(back.OutPen.Width, 1.0f);
    // Comparing a second writing with the first covers the fields that are not checked one by one.
    EXPECT_EQ(BlockBytes(back), BlockBytes(info));
}

TEST(PrintFrameInfo, XmlFormReadsBackAndIgnoresWhatItShould)
{
    PrintFrameInfo info;
    // The markup characters here and the quotes in the first text have to be escaped, or the
    // output would no longer be well-formed XML.
    info.Title = QStringLiteral("図枠 <A> & B");
    info.InFlag = 0;
    info.InSpace = FRect{1, 2, 3, 4};
    info.InPen.Width = 0.75f;
    info.InPen.Color = 0x00FF00;
    info.CoordColor = 0x0000FF;
    info.Mantissa = 1;
    info.Texts[0].Disp = 1;
    info.Texts[0].Text = QStringLiteral("%TITLE% \"1\"");
    info.Texts[0].Size.FontHeight = 4.5;
    const QString text = XmlText([&info](ZuXmlWriter& w) { info.WriteXml(&w, 0); });
    EXPECT_EQ(XmlLint(text), 0);
    // Eleven of the twelve texts were left untouched and are written all the same.
    EXPECT_EQ(XPath(text, QStringLiteral("count(//FrameText)")), u"12");
    EXPECT_EQ(XPath(text, QStringLiteral("count(//FrameIn/ArcPen)")), u"1");
    EXPECT_EQ(XPath(text, QStringLiteral("count(//Coord/Font)")), u"1");
    EXPECT_EQ(XPath(text, QStringLiteral("string(//FrameIn/@Space)")), u"1,2,3,4");

    PrintFrameInfo back;
    QByteArray bytes = text.toUtf8();
    ZuXmlParser parser;
    ASSERT_EQ(back.ReadXml(nullptr, Parse(parser, bytes)), 1);
    EXPECT_EQ(back.Title, info.Title);
    EXPECT_EQ(back.InFlag, 0);
    EXPECT_DOUBLE_EQ(back.InSpace.y1, 4);
    EXPECT_FLOAT_EQ(back.InPen.Width, 0.75f);
    // The mask keeps the top byte of the colour out of the comparison.
    EXPECT_EQ(back.InPen.Color & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(back.CoordColor, 0x0000FFu);
    EXPECT_EQ(back.Mantissa, 1);
    EXPECT_EQ(back.Texts[0].Text, info.Texts[0].Text);
    EXPECT_DOUBLE_EQ(back.Texts[0].Size.FontHeight, 4.5);

    // Index 0 and 13 change nothing; Index 12 without Disp changes its text only.
    QByteArray partial = QByteArrayLiteral(
        "<PrintFrameInfo><FrameText Index=\"0\" Text=\"a\"/><FrameText Index=\"13\" Text=\"b\"/>"
        "<FrameText Index=\"12\" Text=\"c\"/></PrintFrameInfo>");
    // Index counts from 1, so 12 means Texts[11], while 0 and 13 lie just outside the range. Disp
    // is set beforehand so that a reader which reset attributes missing from the element would
    // fail the last check.
    back.Texts[11].Disp = 1;
    ZuXmlParser p2;
    ASSERT_EQ(back.ReadXml(nullptr, Parse(p2, partial)), 1);
    EXPECT_EQ(back.Texts[0].Text, info.Texts[0].Text);
    EXPECT_EQ(back.Texts[11].Text, u"c");
    EXPECT_EQ(back.Texts[11].Disp, 1);
}

TEST(PrintFrameFile, OlderRecordsLoadAndOthersLeaveTheFrame)
{
    struct Case {
        const char* file;
        float innerWidth;  // the older pens' widths
    };
    // Both fixtures hold the same values in records of different size, so one set of checks serves
    // both; the trace names the file in a failure message.
    for (const Case& c : {Case{"frame_5176.bin", 0.3f}, Case{"frame_5128.bin", 0.3f}}) {
        SCOPED_TRACE(c.file);
        PrintFrame frame;
        ASSERT_EQ(frame.LoadBytes(Fixture(c.file)), 1);
        const PrintFrameInfo& i = frame.Info();
        EXPECT_EQ(i.Title, u"旧図枠");
        EXPECT_EQ(i.InFlag, 1);
        EXPECT_EQ(i.CoordFlag, 0);
        EXPECT_FLOAT_EQ(i.InPen.Width, c.innerWidth);
        EXPECT_EQ(i.InPen.Color, 0x0000FFu);
        EXPECT_EQ(i.InPen.CaptionText(), u"内枠");
        EXPECT_EQ(i.InPen.Range1, 20);
        EXPECT_EQ(i.InPen.Alpha, 200);
        EXPECT_FLOAT_EQ(i.InPen.DashStyle[1], 0.5f);
        EXPECT_FLOAT_EQ(i.InPen.ScaleDispControl.MinDenomi, 50000.0f);
        EXPECT_FLOAT_EQ(i.OutPen.Width, 0.7f);
        EXPECT_DOUBLE_EQ(i.InSpace.x0, 11);
        EXPECT_DOUBLE_EQ(i.OutSpace.y1, 24);
        EXPECT_DOUBLE_EQ(i.CoordSpace, 4.5);
        EXPECT_EQ(Face(i.CoordFont), u"ＭＳ ゴシック");
        EXPECT_EQ(i.CoordFont.lfWeight, 700);
        EXPECT_EQ(i.Mantissa, 1);
        EXPECT_EQ(i.CoordColor, 0x00AA00u);
        EXPECT_EQ(i.Km, 1);
        EXPECT_EQ(i.F3, 1);
        EXPECT_EQ(i.Texts[2].Text, u"テキスト3");
        EXPECT_EQ(i.Texts[2].Disp, 1);
        EXPECT_EQ(i.Texts[3].Disp, 0);
        EXPECT_EQ(i.Texts[0].Size.Size, 40);
        EXPECT_EQ(i.Texts[7].Size.Size, 0);  // older size 0: not in use
        EXPECT_EQ(i.Texts[1].Size.FontFlag, 1);
        EXPECT_DOUBLE_EQ(i.Texts[1].Size.FontHeight, 4.0);
    }
    // The 184-byte pens carry their symbol settings; the symbol bit goes.
    PrintFrame wide;
    ASSERT_EQ(wide.LoadBytes(Fixture("frame_5176.bin")), 1);
    EXPECT_FLOAT_EQ(wide.Info().InPen.Factor, 1.25f);
    EXPECT_EQ(wide.Info().InPen.VpatPen, 0x210);
    EXPECT_EQ(wide.Info().InPen.Gamma, 3);
    EXPECT_EQ(wide.Info().InPen.Color2, 0x00FF00u);

    PrintFrame frame;
    frame.Info().Title = QStringLiteral("unchanged");
    QByteArray hundred = Fixture("frame_5176.bin");
    // Only the size number at the front changes and the file keeps its full length, so a fitting
    // length alone must not be enough to load it.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(hundred.data()), 100);
    EXPECT_EQ(frame.LoadBytes(hundred), 0);
    // One byte short of the record, with its size number intact.
    EXPECT_EQ(frame.LoadBytes(Fixture("frame_5128.bin").left(5127)), 0);
    EXPECT_EQ(frame.Info().Title, u"unchanged");
    // The block form is tried first: a frame file written here loads back.
    PrintFrameInfo written;
    written.Title = QStringLiteral("新");
    // The frame that refused both loads above is used again: a refusal must not stop a later load
    // from working.
    EXPECT_EQ(frame.LoadBytes(BlockBytes(written)), 1);
    EXPECT_EQ(frame.Info().Title, u"新");
}
