// Drawing parameters of the older forms against files written by an
// independent encoder (testdata/make_old_render_params.py), read through the
// current reader's hand-over; each written again in the current form reads
// back the same.

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/style/render_params.h"
#include "engine/style/render_params_older.h"
#include "engine/style/testing/script_folder.h"
#include "util/core/zu_file.h"

namespace {

// Each test reads one generated file into a fresh RenderParams, checks the converted fields, then
// passes the object to ExpectSameAfterRewrite, which writes it in the current form and compares
// what comes back. The files are made once for the whole suite and shared through files_. The
// older readers are reached through a hook on RenderParams, so they have to be installed before
// any read. Two further tests need no expected file contents: one calls converters directly, the
// other feeds junk and cut-off files to the reader.
class OlderRenderParams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { files_.Write(QStringLiteral(KIV_TESTDATA "/make_old_render_params.py")); }
    static void TearDownTestSuite() { files_.Drop(); }
    // Repeated for every test because TearDown clears the hook again; without it the older files
    // would find no reader behind the current one.
    void SetUp() override { InstallRenderParamsOlderForms(); }
    void TearDown() override { RenderParams::SetOlderFormReader(nullptr); }

    static int Read(RenderParams& p, const char* name, int* code) { return files_.ReadBinary(p, name, code); }
    // Written in the current form and read again (whose reader sorts).
    static void ExpectSameAfterRewrite(RenderParams& p)
    {
        // The current form's reader returns sorted tables, so p is sorted first; otherwise the
        // index-by-index comparison below would fail for version 6, which keeps stored order. This
        // changes the caller's object.
        p.SortTables();
        ZuMemFile file;
        ASSERT_EQ(p.WriteBinary(&file, nullptr, nullptr), 1);
        // Writing leaves the position at the end, and the read has to start at the first byte.
        file.SeekToBegin();
        RenderParams back;
        int code = -1;
        ASSERT_EQ(back.ReadBinary(&file, &code, nullptr), 1) << code;
        // The rewritten copy is always 700, whatever older version p came from, so this is
        // compared with a constant and not with p.
        EXPECT_EQ(back.GetFormatVersion(), 700);
        EXPECT_EQ(back.GetTitle(), p.GetTitle());
        ASSERT_EQ(back.GetArcPenCount(), p.GetArcPenCount());
        for (int i = 0; i < p.GetArcPenCount(); ++i) {
            EXPECT_EQ(back.GetArcPenAt(i)->Range0, p.GetArcPenAt(i)->Range0);
            // Whole byte blocks are compared, so a converted symbol must survive the rewrite
            // unchanged, head included.
            EXPECT_EQ(back.GetArcPenAt(i)->Symbol.Bytes(), p.GetArcPenAt(i)->Symbol.Bytes());
            EXPECT_EQ(back.GetArcPenAt(i)->BitmapPattern.Bytes(), p.GetArcPenAt(i)->BitmapPattern.Bytes());
        }
        ASSERT_EQ(back.GetPolBrushCount(), p.GetPolBrushCount());
        ASSERT_EQ(back.GetPntPatCount(), p.GetPntPatCount());
        EXPECT_EQ(back.GetPaletteList(), p.GetPaletteList());
    }
    static StyleFixtures::ScriptFolder files_;
};
StyleFixtures::ScriptFolder OlderRenderParams::files_;

// The pen segment of a packed symbol: flags, points and the pen's colour.
void ExpectOneSegmentSymbol(const StyleBlob& symbol, int32_t range0, COLORREF colour)
{
    // The fixed offsets below hold only for a head of 56 bytes, hence the assertion; on failure it
    // leaves this helper, not the calling test.
    ASSERT_EQ(symbol.HeadSize(), 56);
    const uint8_t* s = symbol.Data();
    EXPECT_EQ(QemBytes::GetI32(s + 44), 1);
    // The head stores the byte count of the segments without itself: 220 - 56 = 164 here.
    EXPECT_EQ(QemBytes::GetI32(s + 48), symbol.Size() - 56);
    EXPECT_EQ(QemBytes::GetI32(s + 56), 1);
    EXPECT_EQ(QemBytes::GetI32(s + 60), 2);
    // Head 56, fixed part of the segment 116, then two points of 24 bytes each, 220 in all. A
    // version 6 segment with the same points takes 240 + 48 = 288 bytes, so an unconverted one
    // would show here.
    EXPECT_EQ(symbol.Size(), 56 + 116 + 48);
    CompactPen pen;
    std::memcpy(pen.bytes, s + 64, CompactPen::kSize);
    ArcPen back;
    // The packed pen is expanded so that its range and colour can be compared by field instead of
    // by offset.
    ArcPenFromCompact(pen, back);
    EXPECT_EQ(back.Range0, range0);
    EXPECT_EQ(back.Color, colour);
}

}  // namespace

TEST_F(OlderRenderParams, VersionSix)
{
    RenderParams p;
    int code = -1;
    ASSERT_EQ(Read(p, "rp6.qmp", &code), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetFormatVersion(), 600);
    EXPECT_EQ(p.GetTitle(), QStringLiteral("旧パレット6"));
    ASSERT_EQ(p.GetArcPenCount(), 2);
    // Stored order: this form's tables are not sorted.
    const ArcPen& line = *p.GetArcPenAt(0);
    EXPECT_EQ(line.CaptionText(), QStringLiteral("実線"));
    EXPECT_EQ(line.Range1, 19);
    EXPECT_EQ(line.Width, 0.5f);
    EXPECT_EQ(line.Factor, 2.0f);
    EXPECT_EQ(line.Order, 0) << "bytes 248-259 are not taken";
    EXPECT_EQ(line.ArcPenFlags, 0);
    ExpectOneSegmentSymbol(line.Symbol, 5, 0x00FF00);
    // The size field has to follow the repacked symbol, 220 bytes, and not the length the symbol
    // had in the old file.
    EXPECT_EQ(line.SymbolSize, line.Symbol.Size());
    EXPECT_EQ(p.GetArcPenAt(1)->BitmapPattern.Size(), 56);
    ASSERT_EQ(p.GetPolBrushCount(), 1);
    EXPECT_EQ(p.GetPolBrushAt(0)->Color, 0x123456u);
    EXPECT_EQ(p.GetPolBrushAt(0)->Spare1, 0);
    ASSERT_EQ(p.GetPntPatCount(), 1);
    const PntPat& pat = *p.GetPntPatAt(0);
    EXPECT_EQ(pat.PatternData.HeadSize(), 40);
    EXPECT_EQ(pat.Factor, 1.0f) << "a bitmap pattern draws at its own size";
    EXPECT_EQ(pat.Factor2, 0.0f);
    EXPECT_EQ(pat.Order, 0);
    EXPECT_EQ(p.Rec().RectResolution[0], 10);
    EXPECT_EQ(p.GetPaletteList(), (std::vector<int32_t>{0x1000000, 0x1000001, 0x2000000, 0x4000000}));
    std::vector<int32_t> widths;
    ASSERT_TRUE(p.GetColumnWidths(widths));
    EXPECT_EQ(widths, (std::vector<int32_t>{30, 40}));
    PaletteWindow window;
    ASSERT_TRUE(p.GetPaletteWindow(window));
    EXPECT_EQ(window.Dan, 3);
    // Checked before the rewrite below, while p has been through nothing but the read: loading an
    // older form must not count as an edit.
    EXPECT_FALSE(p.IsModified());
    // Kept last because it sorts p's tables, after which stored order is gone and line and pat may
    // no longer refer to the entries checked above.
    ExpectSameAfterRewrite(p);
}

TEST_F(OlderRenderParams, VersionFive)
{
    RenderParams p;
    int code = -1;
    ASSERT_EQ(Read(p, "rp5.qmp", &code), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.GetFormatVersion(), 500);
    EXPECT_EQ(p.GetTitle(), QStringLiteral("旧パレット5"));
    ASSERT_EQ(p.GetArcPenCount(), 2);
    // Sorted by range once read.
    EXPECT_EQ(p.GetArcPenAt(0)->Range0, 1);
    const ArcPen& red = *p.GetArcPenAt(1);
    EXPECT_EQ(red.CaptionText(), QStringLiteral("赤線"));
    EXPECT_EQ(red.Color, 0xFFu);
    EXPECT_EQ(red.Width, 0.7f);
    // The factor is carried in the pen's 24 bytes of extras and not in its 160-byte record, so
    // this shows that both parts were joined.
    EXPECT_EQ(red.Factor, 1.5f);
    EXPECT_EQ(red.VpatPen, 0x200);
    EXPECT_EQ(red.FixSize, 1);
    EXPECT_EQ(red.Color2, 0xABCDEFu);
    ExpectOneSegmentSymbol(red.Symbol, 3, 0x0000FF);
    // A pen stored without a symbol stays empty and does not pick up the one belonging to its
    // neighbour.
    EXPECT_FALSE(p.GetArcPenAt(0)->Symbol.HasData());
    ASSERT_EQ(p.GetPolBrushCount(), 1);
    EXPECT_EQ(p.GetPolBrushAt(0)->CaptionText(), QStringLiteral("青"));
    EXPECT_EQ(p.GetPolBrushAt(0)->PatternData.HeadSize(), 40);
    // The size counts the 40-byte head together with the 16 bytes that follow it.
    EXPECT_EQ(p.GetPolBrushAt(0)->PatternSize, 56);
    ASSERT_EQ(p.GetPntPatCount(), 1);
    const PntPat& pat = *p.GetPntPatAt(0);
    EXPECT_EQ(pat.Spot.x, 0.5);
    EXPECT_EQ(pat.Spot.y, 0.25);
    EXPECT_EQ(pat.Factor, 2.0f);
    EXPECT_EQ(pat.ExPat, 3);
    EXPECT_EQ(pat.Alpha, 200);
    EXPECT_EQ(p.Rec().RectResolution[0], 10);
    EXPECT_EQ(p.GetPaletteList(), (std::vector<int32_t>{0x1000000, 0x1000001, 0x2000000, 0x4000000}));
    PaletteWindow window;
    ASSERT_TRUE(p.GetPaletteWindow(window));
    EXPECT_EQ(window.Dan, 2);
    // The full-width name checks the conversion from code page 932 to UTF-16; the name must also
    // end in a null, since fromUtf16 is given no length.
    EXPECT_EQ(QString::fromUtf16(window.Font.lfFaceName), QStringLiteral("ＭＳ ゴシック"));
    ExpectSameAfterRewrite(p);
}

TEST_F(OlderRenderParams, OldestForm)
{
    RenderParams p;
    int code = -1;
    ASSERT_EQ(Read(p, "rp4.qmp", &code), 1) << code;
    EXPECT_EQ(p.GetFormatVersion(), 400);
    EXPECT_EQ(p.GetTitle(), QStringLiteral("最古パレット"));
    ASSERT_EQ(p.GetArcPenCount(), 1);
    EXPECT_EQ(p.GetArcPenAt(0)->Range0, 30);
    ASSERT_EQ(p.GetPolBrushCount(), 1);
    EXPECT_EQ(p.GetPolBrushAt(0)->Factor, 1.0f);
    EXPECT_EQ(p.GetPolBrushAt(0)->PatternData.HeadSize(), 40);
    // The pattern with neither data nor an external pattern is dropped.
    ASSERT_EQ(p.GetPntPatCount(), 1);
    EXPECT_EQ(p.GetPntPatAt(0)->Range0, 71);
    EXPECT_EQ(p.GetPntPatAt(0)->Alpha, 0) << "the oldest record has no alpha";
    EXPECT_EQ(p.GetPaletteList(), (std::vector<int32_t>{0x1000000, 0x2000000, 0x4000000}));
    PaletteWindow window;
    ASSERT_TRUE(p.GetPaletteWindow(window));
    EXPECT_EQ(window.Dan, 4);
    EXPECT_EQ(window.Retsu, 5);
    EXPECT_EQ(window.ModeArcPen, 0);
    EXPECT_EQ(QString::fromUtf16(window.Font.lfFaceName), QStringLiteral("Gothic"));
    ExpectSameAfterRewrite(p);
}

TEST_F(OlderRenderParams, ConvertersOnTheirOwn)
{
    // Kind 8 sits in the sign bit, so this catches a signed shift, which would smear ones into the
    // upper bits. The kind moves from bits 28-31 to 24-27 while the index 5 stays in place.
    EXPECT_EQ(StyleRefFromOld(int32_t(0x80000005u)), 0x8000005);
    EXPECT_EQ(StyleRefFromOld(0x20000010), 0x2000010);
    // A version-6 segment with a single point drops the whole symbol.
    QByteArray bad(56 + 240 + 24, '\0');
    auto* b = reinterpret_cast<uint8_t*>(bad.data());
    QemBytes::PutI32(b, 56);
    QemBytes::PutI32(b + 44, 1);
    QemBytes::PutI32(b + 56, 1);
    QemBytes::PutI32(b + 60, 1);
    EXPECT_TRUE(ConvertSymbolV6(b, bad.size()).isEmpty());
    // Two is a valid count, but it needs 56 + 240 + 48 = 344 bytes and the buffer still has 320,
    // so now the length check has to refuse it.
    QemBytes::PutI32(b + 60, 2);
    EXPECT_TRUE(ConvertSymbolV6(b, bad.size()).isEmpty()) << "two points do not fit";
}

TEST_F(OlderRenderParams, NoKnownFormAndTruncatedFiles)
{
    RenderParams p;
    ZuMemFile junk;
    // Long enough to hold a header, yet matching no form, so the current reader and the older ones
    // behind it all have to decline before 1002 is reported.
    const QByteArray bytes(700, 'x');
    junk.Write(bytes.constData(), unsigned(bytes.size()));
    junk.SeekToBegin();
    int code = -1;
    EXPECT_EQ(p.ReadBinary(&junk, &code, nullptr), 0);
    EXPECT_EQ(code, 1002);
    for (const char* name : {"rp6.qmp", "rp5.qmp", "rp4.qmp"}) {
        QFile f(files_.FilePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        // Starting at 16 and stepping by 97 puts the cuts at varying places inside headers,
        // records and data; the full length is never used.
        for (qsizetype cut = 16; cut < whole.size(); cut += 97) {
            ZuMemFile file;
            file.Write(whole.constData(), unsigned(cut));
            file.SeekToBegin();
            RenderParams q;
            // The result is deliberately not compared, since it may differ with the cut; the point
            // is that the read returns without crashing.
            q.ReadBinary(&file, &code, nullptr);
        }
    }
}
