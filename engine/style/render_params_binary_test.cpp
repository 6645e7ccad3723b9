/*
 * Checks that drawing parameters survive being written to the binary form and read back, and that
 * damaged, foreign or older input is refused or taken only in part. Most tests fill a set, turn it
 * into a byte array through a memory file, change or cut those bytes, and read them into a fresh
 * set. One test hands the bytes to a Python decoder instead, so that writer and reader cannot
 * agree on a wrong layout unnoticed. The last tests serve the same bytes through a resource loader
 * that is shared by the whole process and must be removed after each of them.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entry_io.h"
#include "engine/style/style_services.h"
#include "engine/style/testing/python_dump.h"
#include "engine/style/testing/style_fixtures.h"
#include "util/core/zu_file.h"
#include "util/core/zu_zlib_block.h"

using namespace StyleFixtures;
using namespace QemBytes;

namespace {

// Returns a deep copy, because the memory file and its buffer are gone when the function ends. A
// failed write is only recorded, so the caller goes on with whatever was written.
QByteArray Bytes(RenderParams& p, int flags = RenderParams::kSelectAll)
{
    ZuMemFile file;
    EXPECT_EQ(p.WriteBinaryEx(&file, nullptr, flags), 1);
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

// Takes the bytes by value: the non-const data() call detaches the copy, so the caller's array
// stays unchanged even though the file works directly on this buffer. The copy also outlives the
// file, which ends first.
int Read(RenderParams& p, QByteArray bytes, int* code = nullptr, int flags = RenderParams::kSelectAll)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    return p.ReadBinaryEx(&file, code, flags);
}

// A set with something in every table and every setting.
void Fill(RenderParams& p)
{
    // Deliberately out of order. The sorted insert puts 1..5 first and then the two pens on 10..20
    // by their order value, giving pen-a, the stacked pen and pen-b; later tests rely on these
    // indexes.
    ArcPen pens[] = {Pen(10, 20, 1, "pen-b"), Pen(1, 5, 0, "pen-a"), Pen(10, 20, 0, "pen-stacked")};
    pens[0].BitmapPattern.Set(Dib());
    pens[0].Style = 0x10000 | 0x200;
    pens[0].Pattern = 1;
    pens[1].Symbol.Set(Symbol());
    // The size field is kept apart from the blob, so each fixture that sets data sets the matching
    // size as well.
    pens[1].SymbolSize = static_cast<int32_t>(Symbol().size());
    pens[1].VpatPen = 0x10000000 | 0x100;
    pens[1].DashCount = 2;
    pens[1].DashStyle[0] = 1.5f;
    pens[1].DashStyle[1] = 0.5f;
    pens[2].Extension[0] = 0x5A;
    pens[2].SpareValue = 2.5f;
    // Longer than the record's 63 characters: kept by the extension.
    pens[2].SetCaption(QString(100, QChar(u'線')));
    p.AddArcPens(pens, 3, true);
    PolBrush brushes[] = {Brush(1, 1, "solid"), Brush(2, 2, "bitmap"), Brush(3, 3, "symbol")};
    brushes[1].Pattern = 1;
    brushes[1].PatternData.Set(Dib());
    brushes[1].PatternSize = static_cast<int32_t>(Dib().size());
    brushes[2].Pattern = 9;
    brushes[2].PatternData.Set(Symbol());
    brushes[2].PatternSize = static_cast<int32_t>(Symbol().size());
    brushes[2].ScaleDispControl = {1, 1000.0f, 50000.0f};
    p.AddPolBrushes(brushes, 3, true);
    PntPat pats[] = {Pattern(7, 8, 0, "dib"), Pattern(9, 9, 0, "symbol")};
    pats[0].PatternData.Set(Dib());
    pats[0].PatternSize = static_cast<int32_t>(Dib().size());
    pats[0].tpMode = 1;
    pats[1].PatternData.Set(Symbol());
    pats[1].PatternSize = static_cast<int32_t>(Symbol().size());
    p.AddPntPats(pats, 2, true);
    // The arrow reuses the symbol pattern and the text box the DIB pattern, so the tables that
    // share the pattern record see both kinds of data.
    p.AddArcArrows(pats + 1, 1, true);
    p.AddTextBoxes(pats, 1, true);
    // Has to follow all the additions, so that the list names 3 + 3 + 2 + 1 + 1 = 10 entries, the
    // number the Python dump is expected to report.
    p.ResetPaletteList();
    p.SetColumnWidths({30, 40, 50});
    PaletteWindow w = PaletteWindow::Defaults();
    w.Dan = 3;
    w.Retsu = 5;
    w.HideDefPat = 1;
    w.FrameWidth = 0.5;
    w.X = 100;
    // A reserved byte gets a value too, so that a writer or reader dropping the unnamed part of
    // the window block shows up in the byte comparison.
    w.Reserved[10] = 9;
    p.SetPaletteWindow(w);
    p.SetTitle(QStringLiteral("海図スタイル"));
    p.SetKeyPair(QStringLiteral("Owner"), QStringLiteral("KIV"));
    p.Rec().Type = 2;
    p.Recalc();
}

}  // namespace

TEST(RenderParamsBinary, RoundTripKeepsEveryTableAndSetting)
{
    RenderParams p;
    Fill(p);
    const QByteArray bytes = Bytes(p);
    // Fill leaves the set modified, so this shows that a successful write clears the flag.
    EXPECT_FALSE(p.IsModified());

    RenderParams q;
    int code = 0;
    ASSERT_EQ(Read(q, bytes, &code), 1);
    EXPECT_FALSE(q.IsModified());
    EXPECT_EQ(q.GetTitle(), QStringLiteral("海図スタイル"));
    EXPECT_EQ(q.GetKeyPair(QStringLiteral("Owner")), QStringLiteral("KIV"));
    EXPECT_EQ(q.Rec().Type, 2);
    ASSERT_EQ(q.GetArcPenCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const ArcPen& a = *p.GetArcPenAt(i);
        const ArcPen& b = *q.GetArcPenAt(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(a.CaptionText(), b.CaptionText());
        EXPECT_EQ(a.Range0, b.Range0);
        EXPECT_EQ(a.Order, b.Order);
        EXPECT_EQ(a.Style, b.Style);
        EXPECT_EQ(a.BitmapPattern.Bytes(), b.BitmapPattern.Bytes());
        EXPECT_EQ(a.Symbol.Bytes(), b.Symbol.Bytes());
        EXPECT_EQ(a.SymbolSize, b.SymbolSize);
        EXPECT_EQ(a.VpatPen, b.VpatPen);
        EXPECT_EQ(a.DashCount, b.DashCount);
        EXPECT_EQ(a.SpareValue, b.SpareValue);
        EXPECT_EQ(0, std::memcmp(a.Extension, b.Extension, sizeof a.Extension));
        EXPECT_TRUE(ArcPenEquals(a, b));
    }
    // Index 1 is the stacked pen after sorting. All 100 characters come back although the fixed
    // record has room for 63.
    EXPECT_EQ(q.GetArcPenAt(1)->CaptionText().size(), 100);
    ASSERT_EQ(q.GetPolBrushCount(), 3);
    EXPECT_EQ(q.GetPolBrushAt(1)->PatternData.Bytes(), Dib());
    EXPECT_EQ(PolBrushGetKind(*q.GetPolBrushAt(1)), 1);
    EXPECT_EQ(q.GetPolBrushAt(2)->PatternData.Bytes(), Symbol());
    EXPECT_EQ(q.GetPolBrushAt(2)->ScaleDispControl.MaxDenomi, 50000.0f);
    ASSERT_EQ(q.GetPntPatCount(), 2);
    EXPECT_EQ(PntPatGetKind(*q.GetPntPatAt(0)), 1);
    EXPECT_EQ(PntPatGetKind(*q.GetPntPatAt(1)), 2);
    EXPECT_EQ(q.GetPntPatAt(0)->Spot.y, -0.25);
    EXPECT_EQ(q.GetArcArrowCount(), 1);
    EXPECT_EQ(q.GetTextBoxCount(), 1);
    EXPECT_EQ(q.GetPaletteList(), p.GetPaletteList());
    std::vector<int32_t> widths;
    q.GetColumnWidths(widths);
    EXPECT_EQ(widths, (std::vector<int32_t>{30, 40, 50}));
    PaletteWindow a, b;
    p.GetPaletteWindow(a);
    ASSERT_TRUE(q.GetPaletteWindow(b));
    // The windows are compared in their serialized form, which covers the reserved bytes and
    // avoids differences in struct padding.
    uint8_t ab[PaletteWindow::kSize], bb[PaletteWindow::kSize];
    PaletteWindowToBytes(a, ab);
    PaletteWindowToBytes(b, bb);
    EXPECT_EQ(0, std::memcmp(ab, bb, PaletteWindow::kSize));
    // Fill never touches the two spare values, so these are the defaults 0 and -1 after a trip
    // through the file.
    EXPECT_EQ(q.GetSpareA(), 0);
    EXPECT_EQ(q.GetSpareB(), -1);
    // And the same bytes once more (the header carries the time of writing).
    const qsizetype head = GetU32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 16) + 8;
    // The header's length is the number stored at offset 16 plus 8; a stored 100 would put the
    // first byte after the header at 108. Both arrays are cut there, so a different time of
    // writing does not matter.
    const QByteArray again = Bytes(q).mid(head), first = bytes.mid(head);
    qsizetype at = 0;
    while (at < std::min(again.size(), first.size()) && again[at] == first[at]) ++at;
    // On a failure this prints the offset of the first differing byte, which leads to the section
    // at fault, instead of dumping two whole arrays.
    EXPECT_EQ(at, first.size()) << again.size();
}

// The layout as an independent reader sees it: tools/qmp_dump.py decodes the
// file from the offset tables alone.
TEST(RenderParamsBinary, LayoutAgainstAnIndependentDecoder)
{
    RenderParams p;
    Fill(p);
    QString text;
    // A fatal assertion inside the helper only leaves the helper. The wrapper stops the test here
    // as well, before an empty text produces a row of misleading failures.
    ASSERT_NO_FATAL_FAILURE(DumpWithPython(QStringLiteral(KIV_TESTDATA "/qmp_dump.py"), Bytes(p),
                                           QStringLiteral("p.qmp"), &text));
    // The pens are listed in sorted order with their derived order values, and the sizes come from
    // the fixtures, so a changed fixture does not break the test.
    const QStringList expected = {
        QStringLiteral("block 1040 7 1"),
        QStringLiteral("title 海図スタイル"),
        QStringLiteral("table 1 3"),
        QStringLiteral("pen 1 5 order=0 dib=0 symbol=%1 caption=pen-a").arg(Symbol().size()),
        QStringLiteral("pen 10 20 order=0 dib=0 symbol=0 caption=%1").arg(QString(100, QChar(u'線'))),
        QStringLiteral("pen 10 20 order=1 dib=%1 symbol=0 caption=pen-b").arg(Dib().size()),
        QStringLiteral("table 2 3"),
        QStringLiteral("brush 2 2 pattern=%1 caption=bitmap").arg(Dib().size()),
        QStringLiteral("table 3 2"),
        QStringLiteral("table 4 1"),
        QStringLiteral("table 5 1"),
        QStringLiteral("frame 692"),
        QStringLiteral("palette refs=10 widths=3 window=552 dan=3 retsu=5"),
        QStringLiteral("spare 64 -1 0"),
    };
    // The lines are searched for one by one, so neither their order nor additional output matters.
    // The line break at the end keeps "table 1 3" from matching "table 1 30".
    for (const QString& line : expected)
        EXPECT_TRUE(text.contains(line + u'\n')) << line.toStdString() << "\n" << text.toStdString();
}

TEST(RenderParamsBinary, EmptyTablesHaveNoSections)
{
    RenderParams p;
    const QByteArray bytes = Bytes(p);
    QemFileHeader header;
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())), uint64_t(bytes.size()),
                   0, false);
    ASSERT_EQ(header.Read(&file), 1);
    // Reading the header leaves the file at the main block, so the position doubles as the block's
    // offset in the byte array.
    const auto* block = reinterpret_cast<const uint8_t*>(bytes.constData()) + file.GetPosition();
    for (int d = 1; d <= 5; ++d) {
        // Descriptors take 24 bytes each from offset 16 of the block: table 1 is at 40 and table 5
        // at 136.
        const QemSectionDesc desc = QemSectionDesc::Load(block + 16 + 24 * d);
        EXPECT_TRUE(desc.IsAbsent()) << d;
    }
    RenderParams q;
    ASSERT_EQ(Read(q, bytes), 1);
    EXPECT_EQ(q.GetArcPenCount() + q.GetPolBrushCount() + q.GetPntPatCount(), 0);
    EXPECT_EQ(q.GetPaletteCount(), 0);
}

TEST(RenderParamsBinary, ExtendedBrushLosesItsPatternButKeepsItsCaption)
{
    RenderParams p;
    PolBrush brush = Brush(1, 1, "extended brush with a long name");
    // With this field set the brush counts as extended, and its own pattern must not come back.
    // Both the blob and the size have to be empty, or the size would announce data that is not
    // there.
    brush.ExBrush = 3;
    brush.Pattern = 1;
    brush.PatternData.Set(Dib());
    brush.PatternSize = static_cast<int32_t>(Dib().size());
    p.AddPolBrushes(&brush, 1, true);
    RenderParams q;
    ASSERT_EQ(Read(q, Bytes(p)), 1);
    ASSERT_EQ(q.GetPolBrushCount(), 1);
    EXPECT_FALSE(q.GetPolBrushAt(0)->PatternData.IsSet());
    EXPECT_EQ(q.GetPolBrushAt(0)->PatternSize, 0);
    EXPECT_EQ(q.GetPolBrushAt(0)->CaptionText(), QStringLiteral("extended brush with a long name"));
}

TEST(RenderParamsBinary, PaletteListOfTheWrongLengthIsRebuilt)
{
    RenderParams p;
    const ArcPen pens[] = {Pen(2, 2, 0, "b"), Pen(1, 1, 0, "a")};
    p.AddArcPens(pens, 2, true);
    // One reference for two entries makes the list invalid. Sorting has put "a" at index 0 and "b"
    // at index 1, so the rebuilt list is pen 0, pen 1.
    p.SetPaletteList({StyleRef::MakePen(1)});
    RenderParams q;
    ASSERT_EQ(Read(q, Bytes(p)), 1);
    EXPECT_EQ(q.GetPaletteList(), (std::vector<int32_t>{StyleRef::MakePen(0), StyleRef::MakePen(1)}));
    // Without the palette block the list stays empty.
    RenderParams r;
    ASSERT_EQ(Read(r, Bytes(p, RenderParams::kSelectArcPens)), 1);
    EXPECT_EQ(r.GetArcPenCount(), 2);
    EXPECT_EQ(r.GetPaletteCount(), 0);
}

TEST(RenderParamsBinary, HeaderAndBlockFaults)
{
    RenderParams p;
    Fill(p);
    const QByteArray good = Bytes(p);
    QemFileHeader header;
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(good.constData())), uint64_t(good.size()), 0,
                   false);
    ASSERT_EQ(header.Read(&file), 1);
    // The cases below patch the block relative to this offset: its size is the first int32 and its
    // version the second.
    const qsizetype blockAt = static_cast<qsizetype>(file.GetPosition());

    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    };
    // Both start as shared copies of the good file; the first non-const data() call detaches each,
    // so a patch stays in its own case.
    QByteArray wrongSize = good, wrongVersion = good;
    PutI32(reinterpret_cast<uint8_t*>(wrongSize.data()) + blockAt, 1000);
    PutI32(reinterpret_cast<uint8_t*>(wrongVersion.data()) + blockAt + 4, 6);
    // The block is really 1040 bytes of version 7. The cases offer 100 of those bytes, a stated
    // size of 1000, a stated version of 6, and 64 bytes without any header.
    const Case cases[] = {
        {"short block", good.left(blockAt + 100), RenderParams::kMainBlockShort},
        {"block size", wrongSize, RenderParams::kMainBlockWrong},
        {"block version", wrongVersion, RenderParams::kMainBlockWrong},
        {"no header", QByteArray(64, 'x'), kQemIoBadVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderParams q;
        int code = 0;
        EXPECT_EQ(Read(q, c.bytes, &code), 0);
        EXPECT_EQ(code, c.code);
    }
    // Another object's file goes to the older-form reader from its start.
    static int calls = 0;
    RenderParams::SetOlderFormReader([](RenderParams*, CFile* f, int* code) {
        // The counter is static because the hook takes a plain function, and a lambda with
        // captures would not convert to one.
        ++calls;
        // The failed header check has already moved the file, so the position must be put back
        // before the older reader is called.
        EXPECT_EQ(f->GetPosition(), 0u);
        *code = 0;
        return 1;
    });
    RenderParams q;
    int code = 0;
    EXPECT_EQ(Read(q, QByteArray(64, 'x'), &code), 1);
    EXPECT_EQ(calls, 1);
    // The hook belongs to the class and not to the object, so it is cleared here; otherwise later
    // tests would run into this fake reader.
    RenderParams::SetOlderFormReader(nullptr);
}

TEST(RenderParamsBinary, DamagedFilesNeverCrashAndKeepWhatReads)
{
    RenderParams p;
    Fill(p);
    const QByteArray good = Bytes(p);
    // Every cut of the file, and the file with each byte in turn set to 0xFF.
    for (qsizetype n = 0; n < good.size(); n += 7) {
        RenderParams q;
        // The result is ignored on purpose: a cut file may fail or give a partial set, and both
        // are acceptable. Steps of 7 keep the number of reads down.
        Read(q, good.left(n));
    }
    for (qsizetype i = 0; i < good.size(); i += 3) {
        QByteArray bad = good;
        // Writing through the index detaches the copy, so damage never adds up from one round to
        // the next. As 3 and 4 have no common factor, the step reaches every position within an
        // int32: offsets 0, 3, 6 and 9 fall on bytes 0, 3, 2 and 1.
        bad[i] = static_cast<char>(0xFF);
        RenderParams q;
        Read(q, bad);
        // Whatever was taken holds only whole vector symbols.
        for (const ArcPenEntry& e : q.ArcPens())
            EXPECT_TRUE(!e.Pen.Symbol.HasData() || VPatIsValid(e.Pen.Symbol.Data(), e.Pen.Symbol.Size()));
        // The symbol check applies to kind 2 only, since the data of the other kinds is not in the
        // symbol format.
        for (const PntPatEntry& e : q.PntPats())
            EXPECT_TRUE(PntPatGetKind(e.Pattern) != 2 ||
                        VPatIsValid(e.Pattern.PatternData.Data(), e.Pattern.PatternData.Size()));
    }
}

TEST(RenderParamsBinary, PenBitmapRules)
{
    // A palette DIB that states no table is read with 2^bits colours; a
    // top-down DIB is not taken, and the pen with it is left out.
    for (int32_t height : {2, -2}) {
        QByteArray dib = Dib(height, 0);
        ArcPen pen = Pen(1, 1);
        pen.BitmapPattern.Set(dib);
        // For height 2 the entry is record, extension and DIB; for -2 the DIB is missing, so the
        // expected length differs by exactly its size.
        QByteArray entry = WriteArcPenEntry(pen, true);
        // The writer leaves out what the reader could not read back.
        EXPECT_EQ(entry.size(), ArcPenFile::kSize + StyleFileExt::kSize + (height > 0 ? dib.size() : 0))
            << height;
        // Built as an older writer would have: the DIB follows the record.
        ArcPenFile record;
        ArcPenToFile(pen, record);
        QByteArray raw(reinterpret_cast<const char*>(record.bytes), ArcPenFile::kSize);
        raw += dib;
        ArcPen back;
        const bool read =
            ReadArcPenEntry(reinterpret_cast<const uint8_t*>(raw.constData()), raw.size(), false, back);
        EXPECT_EQ(read, height > 0) << height;
        if (read) {
            // Offset 32 of a BITMAPINFOHEADER is the number of colours used. It was 0 in the
            // source and must now state 2, the full table of a 1-bit DIB.
            EXPECT_EQ(GetU32(back.BitmapPattern.Data() + 32), 2u);
        }
    }
}

TEST(RenderParamsBinary, DupLeavesTheSourceAsItWas)
{
    RenderParams p;
    Fill(p);
    ASSERT_TRUE(p.IsModified());
    // Flag and serial are both noted before the copy: writing a set clears its modified flag, so
    // duplicating must not leave such a trace on the source.
    const uint64_t serial = p.GetChangeSerial64();
    auto copy = RenderParams::Dup(&p);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.GetChangeSerial64(), serial);
    EXPECT_NE(copy->GetId(), p.GetId());
    EXPECT_EQ(copy->GetTitle(), p.GetTitle());
    // The copy carries the title text but still counts as untitled, and it has an ID of its own.
    EXPECT_TRUE(copy->IsUntitled());
    EXPECT_EQ(copy->GetArcPenCount(), 3);
    EXPECT_EQ(copy->GetPaletteList(), p.GetPaletteList());
    EXPECT_EQ(RenderParams::Dup(nullptr), nullptr);
}

namespace {

struct ResourceFixture : ::testing::Test {
    // Static, so that the loader can reach them without capturing the fixture. It reads them when
    // it is called, not when it is installed, and they keep their contents between tests, so each
    // test sets both.
    static QByteArray plain;
    static QByteArray compressed;
    // The services are shared by the process; installing an empty set keeps this loader from
    // answering in later tests.
    void TearDown() override { InstallEngineStyleServices({}); }
    static void Install()
    {
        QemStyleServices s;
        s.resourceLoader = [](const QString& name, const QString& type) -> std::unique_ptr<ZuMemFile> {
            if (name != QStringLiteral("SystemPalette")) return nullptr;
            // What the resource list hands out: "-CPZ" inflated.
            QByteArray bytes;
            if (type == QStringLiteral("RenderParams-CPZ") && !compressed.isEmpty())
                bytes = ZuZlib::Inflate(compressed.constData(), compressed.size());
            else if (type == QStringLiteral("RenderParams"))
                bytes = plain;
            if (bytes.isEmpty()) return nullptr;
            auto file = std::make_unique<ZuMemFile>();
            file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
            // Writing leaves the position at the end, and the set is read from the current
            // position.
            file->SeekToBegin();
            return file;
        };
        InstallEngineStyleServices(s);
    }
};
QByteArray ResourceFixture::plain;
QByteArray ResourceFixture::compressed;

}  // namespace

TEST_F(ResourceFixture, SystemPaletteFromTheResourcePlainOrCompressed)
{
    RenderParams source;
    Fill(source);
    const QByteArray bytes = Bytes(source);
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        // Only one of the two arrays is filled in each round, so the set can have come only
        // through the path being tested.
        plain = packed ? QByteArray() : bytes;
        compressed = packed ? ZuZlib::Deflate(bytes.constData(), bytes.size()) : QByteArray();
        Install();
        auto palette = RenderParams::LoadSystemPalette();
        ASSERT_NE(palette, nullptr);
        // Only pens, brushes and point patterns.
        EXPECT_EQ(palette->GetArcPenCount(), 3);
        EXPECT_EQ(palette->GetPolBrushCount(), 3);
        EXPECT_EQ(palette->GetPntPatCount(), 2);
        EXPECT_EQ(palette->GetArcArrowCount(), 0);
        EXPECT_EQ(palette->GetTextBoxCount(), 0);
    }
    // No resource: an empty set; a damaged one: none.
    plain.clear();
    compressed.clear();
    Install();
    auto empty = RenderParams::LoadSystemPalette();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetArcPenCount(), 0);
    // A resource that exists but stops after 200 bytes, less than the main block needs, gives
    // null, which callers can tell from the empty set they get when there is none.
    plain = bytes.left(200);
    Install();
    EXPECT_EQ(RenderParams::LoadSystemPalette(), nullptr);
}

TEST_F(ResourceFixture, MergeTopsUpAndKeepsTheProjectsOwnPens)
{
    RenderParams system;
    // The three pens cover three cases: 1 is free in the project, 5 is taken by stacked pens, and
    // 7..9 only partly overlaps the project's pen 8.
    const ArcPen sysPens[] = {Pen(1, 1, 0, "sys-1"), Pen(5, 5, 0, "sys-5"), Pen(7, 9, 0, "sys-7")};
    system.AddArcPens(sysPens, 3, true);
    const PolBrush sysBrushes[] = {Brush(1, 1, "sys-b1"), Brush(2, 2, "sys-b2")};
    system.AddPolBrushes(sysBrushes, 2, true);
    const PntPat sysPats[] = {Pattern(3, 3, 0, "sys-p3")};
    system.AddPntPats(sysPats, 1, true);
    plain = Bytes(system);
    compressed.clear();
    Install();

    RenderParams project;
    // Own stacked pens on ID 5 (the system's pen 5 must not replace them)
    // and one on 8, inside the system's 7..9.
    const ArcPen own[] = {Pen(5, 5, 0, "own-5a"), Pen(5, 5, 1, "own-5b"), Pen(8, 8, 0, "own-8")};
    project.AddArcPens(own, 3, true);
    const PolBrush ownBrush[] = {Brush(2, 2, "own-b2")};
    project.AddPolBrushes(ownBrush, 1, true);
    project.ResetPaletteList();
    // Cleared so that the check after the merge can show that topping up from the system palette
    // does not count as an edit.
    project.ClearModified();

    RenderParams::MergeSystemPalette(&project, 1);
    EXPECT_FALSE(project.IsModified());
    std::vector<QString> pens;
    for (const ArcPenEntry& e : project.ArcPens()) pens.push_back(e.Pen.CaptionText());
    // sys-1 and sys-7 are added and sys-5 is left out. The result is ordered by the start of the
    // range, so own-8 follows sys-7, whose range contains it.
    EXPECT_EQ(pens, (std::vector<QString>{"sys-1", "own-5a", "own-5b", "sys-7", "own-8"}));
    EXPECT_EQ(project.GetPolBrushCount(), 2);
    EXPECT_EQ(project.GetPolBrush(2, true)->CaptionText(), QStringLiteral("own-b2"));
    EXPECT_EQ(project.GetPntPat(3, true)->CaptionText(), QStringLiteral("sys-p3"));
    // The palette list still names every entry once.
    EXPECT_EQ(project.GetPaletteCount(), 5 + 2 + 1);
    std::vector<QString> listed;
    for (int i = 0; i < project.GetPaletteCount(); ++i) {
        const PaletteEntry e = project.GetPaletteEntry(i);
        ASSERT_TRUE(e);
        if (e.pen) listed.push_back(e.pen->Pen.CaptionText());
    }
    // The palette need not follow the order of the table, so both sides are sorted. A pen listed
    // twice or not at all still makes them differ.
    std::sort(listed.begin(), listed.end());
    std::sort(pens.begin(), pens.end());
    EXPECT_EQ(listed, pens);
    // Merging again adds nothing.
    RenderParams::MergeSystemPalette(&project, 1);
    EXPECT_EQ(project.GetArcPenCount(), 5);
}
