/*
 * Builds display modes in memory, writes them to the binary form and reads them back, checking
 * defaults, byte layout, part selection, damage handling and the hand-over to an older-form
 * reader. Fill gives a mode with content in each part, Bytes and Read carry it through memory
 * files, and TableAt finds the offsets at which the damage cases patch the result. Comparisons of
 * written files start at the section table, because the common header carries the time. The
 * older-form reader and the notify hook are shared by the whole process, so the tests that depend
 * on them set them first and put them back where they install their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bookmark.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/style_services.h"
#include "engine/style/testing/python_dump.h"
#include "engine/style/testing/fake_disp_mode_project.h"
#include "util/core/zu_file.h"
#include "util/core/zu_sys.h"

using namespace QemBytes;

namespace {

// Writing is not free of side effects on the mode: a successful write clears its modified flag, as
// the round trip checks. EXPECT is used because a fatal assertion cannot stand in a function that
// returns a value.
QByteArray Bytes(QemDispMode& mode, int flags = QemDispMode::kAll)
{
    ZuMemFile file;
    EXPECT_EQ(mode.WriteBinaryEx(&file, flags), 1);
    // The array takes its own copy, since the buffer belongs to a file that ends with this
    // function.
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

int Read(QemDispMode& mode, const QByteArray& bytes, int* code, int flags = QemDispMode::kAll)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())), uint64_t(bytes.size()),
                   0, false);
    return mode.ReadBinaryEx(&file, code, flags);
}

// Goes through the layout table, so comparing two results compares all 520 bytes of the record,
// reserved ones included, and not just the fields a test names.
QByteArray RecordBytes(const DispModeParams& p)
{
    uint8_t b[DispModeParams::kSize];
    QemWrite(kDispModeParamsLayout, p, b);
    return QByteArray(reinterpret_cast<const char*>(b), DispModeParams::kSize);
}

// Where the section table starts: after the common header and its sum.
qsizetype TableAt(const QByteArray& bytes)
{
    // Offset 16 holds the length of the header and 8 more bytes hold the sum. In the dump test the
    // table stands at 272, so the stored length is 264. The bytes must reach at least to offset
    // 20, as nothing is checked here.
    return GetU32(reinterpret_cast<const uint8_t*>(bytes.constData()) + 16) + 8;
}

// The same form behind another common header.
QByteArray Reheaded(const QByteArray& bytes, int32_t type, int32_t version)
{
    ZuMemFile file;
    QemFileHeader header(type);
    header.version = version;
    EXPECT_EQ(header.Write(&file), 1);
    // Only the part before the table is replaced. Offsets stored in the table count from the start
    // of the file, so they stay right only while the new header is as long as the old one.
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength())) +
           bytes.mid(TableAt(bytes));
}

uint8_t* At(QByteArray& b, qsizetype offset) { return reinterpret_cast<uint8_t*>(b.data()) + offset; }

// A display mode with something in every part.
void Fill(QemDispMode& mode, QemLayer& layer)
{
    mode.SetTitle(QStringLiteral(u"夜間 & <night>"));
    DispModeParams* p = mode.GetParams();
    // Fill changes values away from their defaults, so a field that is dropped or read from the
    // wrong place cannot pass unseen.
    p->Grid = 1;
    p->ChukiAlign = 1;
    p->BackProject = 5;
    p->ScaleBar2 = 3;
    p->GridSpace = _FPOINT(1000, 250.5, 7);
    p->Foreground.ArcAttrib = 1;
    p->Background.PolAttrib = 1;
    p->DrawLayerMode = 1;
    p->CornerOverlay = 0x13;
    p->Grid2.On = 1;
    p->Grid2.Space.x = 3;
    p->Reserved336[10] = 0xAB;  // kept byte for byte
    // Skip is the first number and ID the last: the middle entry is draw code 511, skipped. The
    // tests look for that entry in particular because it is the one with both values set.
    mode.GetDrawOrder() = {{0, 0, 41}, {1, 0, 511}, {0, 0, 9999}};
    // The layer has to be prepared before FromLayer runs, which takes over the render title and
    // the field. They come back as RenderTitles[1] and Fields[1][0].
    layer.SetRenderTitle(kElmArc, QStringLiteral("Pens"));
    layer.GetElmDb(kElmArc)->AddNamedField(0, QStringLiteral("Name"), 0, 16);
    layer.GetElmDb(kElmArc)->GetField(0)->RenderKey = 1;
    LayerDispMode entry;
    entry.FromLayer(&layer);
    // Set after FromLayer, so this title stands whatever the layer supplied.
    entry.LayerTitle = QStringLiteral("\\Sea\\Depth");
    mode.AddLayerDispMode(entry);
    // An entry with nothing in it checks the empty case. It also makes the list two long, so
    // losing one damaged entry can be told from losing the list.
    mode.AddLayerDispMode(LayerDispMode());
}

}  // namespace

TEST(QemDispMode, NewModeHasTheDefaults)
{
    QemDispMode mode;
    // The default title follows the system language, so the test has to ask for it as well.
    EXPECT_EQ(mode.GetTitle(), ZuSys::IsJapanese() ? QStringLiteral(u"標準") : QStringLiteral("Standard"));
    EXPECT_FALSE(mode.IsModified());
    EXPECT_NE(mode.GetId(), 0);
    EXPECT_EQ(mode.GetRuntimeClass(), QStringLiteral("QemDispMode"));
    EXPECT_EQ(mode.GetLayerDispModeCount(), 0);
    EXPECT_TRUE(mode.GetDrawOrder().empty());

    // Every byte of the record, against the table of a new display mode.
    QByteArray expected(DispModeParams::kSize, '\0');
    // The record opens with its own size, 520, followed by the version number 5.
    PutI32(At(expected, 0), 520);
    PutI32(At(expected, 4), 5);
    for (int at : {20, 21, 22, 24, 25, 27, 30, 33, 39, 270}) expected[at] = 1;
    // Arc lines, terminal and junction nodes, points, fills, frames, images
    // and scale control for the current layer; no nodes or fills for others.
    for (int at : {0, 4, 5, 8, 12, 16, 17, 18}) expected[96 + at] = 1;
    // The two element tables are 84 bytes each, from 96 and from 180. Flag 8, for example, lies at
    // 96 + 8 = 104 for the current layer and at 180 + 8 = 188 for the others.
    for (int at : {0, 8, 16, 17, 18}) expected[180 + at] = 1;
    // Hex text keeps a mismatch readable in the test output.
    EXPECT_EQ(RecordBytes(*mode.GetParams()).toHex(), expected.toHex());
}

TEST(QemDispMode, GridRecords)
{
    QemDispMode mode;
    GridParams g;
    ASSERT_EQ(mode.GetGridParams(0, &g), 1);
    uint8_t b[64];
    QemWrite(kGridParamsLayout, g, b);
    // In a new mode the first grid has only bytes 2 and 3 set.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[i], (i == 2 || i == 3) ? 1 : 0) << i;

    // Every byte set: the first grid keeps all but the gaps 6, 7 and 12-15.
    uint8_t full[64];
    // The values run from 0x40 to 0x7F. None is zero and no two are alike, so a byte that is lost
    // or lands in another place shows.
    for (int i = 0; i < 64; ++i) full[i] = uint8_t(0x40 + i);
    GridParams in;
    QemRead(kGridParamsLayout, full, in);
    ASSERT_EQ(mode.SetGridParams(0, &in), 1);
    GridParams out;
    mode.GetGridParams(0, &out);
    QemWrite(kGridParamsLayout, out, b);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b[i], (i == 6 || i == 7 || (i >= 12 && i < 16)) ? 0 : full[i]) << i;
    const DispModeParams& p = *mode.GetParams();
    // The first grid has no record of its own; its parts are spread over fields of the parameters.
    // Byte 4 (0x44) becomes GridType and byte 10 (0x4A) the third grid option. Bytes without such
    // a field come back as 0.
    EXPECT_EQ(p.GridType, full[4]);
    EXPECT_EQ(p.GridOptions[2], full[10]);
    // The second grid is one whole record.
    mode.SetGridParams(1, &in);
    mode.GetGridParams(1, &out);
    QemWrite(kGridParamsLayout, out, b);
    EXPECT_EQ(std::memcmp(b, full, 64), 0);
    // Reserved6 starts at byte 6 of the grid record, so its second element is byte 7, 0x47. Here
    // the gaps survive, unlike in the first grid.
    EXPECT_EQ(mode.GetParams()->Grid2.Reserved6[1], full[7]);
}

TEST(QemDispModeBinary, RoundTripOfEveryPart)
{
    QemLayer layer;
    QemDispMode mode;
    Fill(mode, layer);
    // Set on purpose, so the check after the write shows that writing cleared it.
    mode.SetModified(true);
    const QByteArray bytes = Bytes(mode);
    EXPECT_FALSE(mode.IsModified());

    QemDispMode back;
    int code = -1;
    ASSERT_EQ(Read(back, bytes, &code), 1);
    EXPECT_FALSE(back.IsModified());
    EXPECT_EQ(back.GetTitle(), mode.GetTitle());
    EXPECT_EQ(RecordBytes(*back.GetParams()), RecordBytes(*mode.GetParams()));
    ASSERT_EQ(back.GetDrawOrder().size(), 3u);
    EXPECT_EQ(back.GetDrawOrder()[1].ID, 511);
    EXPECT_EQ(back.GetDrawOrder()[1].Skip, 1);
    ASSERT_EQ(back.GetLayerDispModeCount(), 2);
    const LayerDispMode& e = *back.GetLayerDispMode(0);
    EXPECT_EQ(e.LayerTitle, QStringLiteral("\\Sea\\Depth"));
    EXPECT_EQ(e.RenderTitles[1], QStringLiteral("Pens"));
    ASSERT_EQ(e.Fields[1].size(), 1u);
    EXPECT_EQ(e.Fields[1][0].RenderKey, 1);
    // Written again, the same bytes (the common header carries the time).
    const QByteArray again = Bytes(back);
    EXPECT_EQ(again.mid(TableAt(again)), bytes.mid(TableAt(bytes)));
}

// The layout as an independent reader sees it: dispmode_dump.py decodes
// the file from the offset tables alone.
TEST(QemDispModeBinary, LayoutAgainstAnIndependentDecoder)
{
    QemLayer layer;
    QemDispMode mode;
    Fill(mode, layer);
    QString text;
    // A fatal failure inside the helper would end only the helper; this wrapper ends the test too,
    // before an empty text is searched.
    ASSERT_NO_FATAL_FAILURE(DumpWithPython(QStringLiteral(KIV_TESTDATA "/dispmode_dump.py"), Bytes(mode),
                                           QStringLiteral("mode.bin"), &text));
    // The run named bytes16-39 shows offsets 16 to 39 of the record. Its 19th and 20th bytes, 05
    // and 03, lie at 34 and 35 and are the BackProject and ScaleBar2 values from Fill. The line
    // for the display records gives ten of 184 bytes, 1840 in all.
    const QStringList expected = {
        QStringLiteral("type 13 0x700 table 272"),
        QStringLiteral(u"title 夜間 & <night>"),
        QStringLiteral("params 520 520 520 5 bytes16-39=010000000101010101010001000001000001050300000001 "
                       "space=1000,250.5,7 fg=01000001010100000100000001000000010101 "
                       "bg=01000000000000000100000000000001010101 tail=0113000000000100 "
                       "grid2=0100000000000000"),
        QStringLiteral("layers"),
        QStringLiteral("entry 672 7 %1 1 0 0 0 0 0 0.0 0.0 title=\\Sea\\Depth render=|Pens|||")
            .arg(layer.GetId()),
        QStringLiteral("disps 5 1840 184 184 184 184 184 184 184 184 184 184"),
        QStringLiteral("field 1 48 0 0 0 0 1 0 name=Name"),
        QStringLiteral("entry 672 7 0 0 0 0 0 0 0 0.0 0.0 title= render=||||"),
        QStringLiteral("order 12 3 0:0:41 1:0:511 0:0:9999"),
        QStringLiteral("unused True"),
    };
    // Each line is looked for on its own anywhere in the text, so the order of lines is not
    // checked. A miss prints the whole dump.
    for (const QString& line : expected)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
}

TEST(QemDispModeBinary, SelectedPartsOnly)
{
    QemLayer layer;
    QemDispMode mode;
    Fill(mode, layer);
    // Draw order only: descriptor 2 all zeros, and a reader gets no layers.
    const QByteArray bytes = Bytes(mode, QemDispMode::kDrawOrder);
    const qsizetype table = TableAt(bytes);
    // A descriptor takes 16 bytes, and this one covers 48 to 63 from the start of the table.
    for (int i = 48; i < 64; ++i) EXPECT_EQ(bytes[table + i], 0) << i;
    QemDispMode back;
    // The target starts with an entry, so an empty list afterwards shows that reading cleared it.
    back.AddLayerDispMode(LayerDispMode());
    int code = 0;
    ASSERT_EQ(Read(back, bytes, &code), 1);
    EXPECT_EQ(back.GetLayerDispModeCount(), 0);
    EXPECT_EQ(back.GetDrawOrder().size(), 3u);

    // A reader that leaves the draw order out.
    ASSERT_EQ(Read(back, Bytes(mode), &code, QemDispMode::kLayerList), 1);
    // The previous read left three draw-order entries here. A part the caller does not ask for is
    // emptied, not kept from before.
    EXPECT_TRUE(back.GetDrawOrder().empty());
    EXPECT_EQ(back.GetLayerDispModeCount(), 2);
}

TEST(QemDispModeBinary, DamagedFormsAndErrors)
{
    // The current reader's own codes: no older form behind it.
    QemDispMode::SetOlderFormReader(nullptr);
    QemLayer layer;
    QemDispMode mode;
    Fill(mode, layer);
    const QByteArray good = Bytes(mode);
    const qsizetype table = TableAt(good);
    QemDispMode fresh;
    // The expected record when the stored one has the wrong size: the reader leaves the defaults
    // in place and goes on with the other parts.
    const QByteArray freshRecord = RecordBytes(*fresh.GetParams());

    // The result and the code are checked for each case; an empty check function means that there
    // is nothing more to look at.
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        int result, code;
        std::function<void(QemDispMode&)> check;
    };
    // Offsets count from the table: its own size stands at 0, the parameter descriptor at 32, the
    // layer list at 48 and the draw order at 64. The patches reach a size at +0, a count at +4 and
    // a 64-bit file offset at +8. Damage to the header or the table fails the read, while damage
    // to one part costs that part and the read still returns 1.
    const Case cases[] = {
        {"record not 520 bytes", [&](QByteArray& b) { PutI32(At(b, table + 32), 519); }, 1, 0,
         [&](QemDispMode& m) { EXPECT_EQ(RecordBytes(*m.GetParams()), freshRecord); }},
        {"table size", [&](QByteArray& b) { PutI32(At(b, table), 271); }, 0, kQemIoDamaged, {}},
        {"short table", [&](QByteArray& b) { b.truncate(table + 100); }, 0, kQemIoReadError, {}},
        {"another file type",
         [&](QByteArray& b) { b = Reheaded(b, kQemFileRenderParams, 0x700); },
         0,
         kQemIoReadError,
         {}},
        {"no header", [&](QByteArray& b) { b.truncate(50); }, 0, kQemIoReadError, {}},
        {"draw-order count past the file", [&](QByteArray& b) { PutI32(At(b, table + 64 + 4), 0x40000000); },
         1, 0,
         [&](QemDispMode& m) {
             EXPECT_TRUE(m.GetDrawOrder().empty());
             // The bad count belongs to the draw order, so both layer entries must still arrive.
             EXPECT_EQ(m.GetLayerDispModeCount(), 2);
         }},
        {"layer count past the file", [&](QByteArray& b) { PutI32(At(b, table + 48 + 4), 0x7FFFFFFF); }, 1, 0,
         [&](QemDispMode& m) {
             EXPECT_EQ(m.GetLayerDispModeCount(), 0);
             EXPECT_EQ(m.GetDrawOrder().size(), 3u);
         }},
        {"one entry's block outside",
         [&](QByteArray& b) {
             // The layer descriptor leads to a second table, and the offset of the first entry is
             // 8 bytes into it. It is moved to 2^30, far past the end, so one of the two entries
             // is dropped and the other kept.
             const qsizetype sub = GetI64(At(b, table + 48 + 8));
             PutI64(At(b, sub + 8), 1 << 30);
         },
         1, 0, [&](QemDispMode& m) { EXPECT_EQ(m.GetLayerDispModeCount(), 1); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so no patch carries over to the next.
        QByteArray bytes = good;
        c.damage(bytes);
        QemDispMode back;
        int code = 0;
        EXPECT_EQ(Read(back, bytes, &code), c.result) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        if (c.check) c.check(back);
    }
}

TEST(QemDispModeBinary, OlderFormsGoToTheirReader)
{
    QemLayer layer;
    QemDispMode mode;
    Fill(mode, layer);
    // 0x6FF is one below the current 0x700, the nearest version that must still count as older.
    const QByteArray older = Reheaded(Bytes(mode), kQemFileDispModes, 0x6FF);
    // Static, so the lambda can write to it without a capture; a capturing lambda would not
    // convert to a plain function pointer.
    static int form = 0;
    QemDispMode::SetOlderFormReader([](QemDispMode*, CFile*, int f, int*) {
        form = f;
        return 1;
    });
    QemDispMode back;
    int code = -1;
    EXPECT_EQ(Read(back, older, &code), 1);
    EXPECT_EQ(code, 0);
    // A readable common header with an older version is handed over as form 5. The 40 zero bytes
    // below, which hold no such header, are handed over as form 6.
    EXPECT_EQ(form, 5);
    EXPECT_EQ(Read(back, QByteArray(40, '\0'), &code), 1);
    EXPECT_EQ(form, 6);
    // With no reader installed, the same older file is a plain read error.
    QemDispMode::SetOlderFormReader(nullptr);
    EXPECT_EQ(Read(back, older, &code), 0);
    EXPECT_EQ(code, kQemIoReadError);
}

// A project copies a display mode through its draw-order-only form: the
// target takes title, parameters and draw order, and loses its layer list.
TEST(QemDispModeBinary, CopyThroughDrawOrderFormEmptiesTheLayerList)
{
    QemLayer layer;
    QemDispMode source;
    Fill(source, layer);
    QemDispMode target;
    target.AddLayerDispMode(LayerDispMode());
    int code = 0;
    ASSERT_EQ(Read(target, Bytes(source, QemDispMode::kDrawOrder), &code), 1);
    EXPECT_EQ(target.GetLayerDispModeCount(), 0);
    EXPECT_EQ(target.GetTitle(), source.GetTitle());
    EXPECT_EQ(target.GetDrawOrder().size(), 3u);
    EXPECT_EQ(RecordBytes(*target.GetParams()), RecordBytes(*source.GetParams()));
}

TEST(QemDispMode, BookmarkCarriesARealDisplayMode)
{
    InstallEngineStyleServices({});
    QemLayer layer;
    auto mode = std::make_unique<QemDispMode>();
    Fill(*mode, layer);
    // Taken before the mode is moved into the bookmark, after which the local pointer is empty.
    const QByteArray own = Bytes(*mode);
    QemBookMarkList root;
    auto mark = std::make_unique<QemBookMark>();
    mark->title = QStringLiteral("harbour");
    mark->dispMode.object = std::move(mode);
    root.bookmarks.push_back(std::move(mark));
    ZuMemFile file;
    QemSectionDesc desc;
    ASSERT_EQ(root.WriteBinary(&file, desc, 0), 1);
    const QByteArray bytes(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));

    QemBookMarkList back;
    ZuMemFile in(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())), uint64_t(bytes.size()), 0,
                 false);
    // Reading uses the section descriptor from the write above, so the write must come first.
    ASSERT_EQ(back.ReadBinary(&in, desc, 0), 1);
    ASSERT_EQ(back.bookmarks.size(), 1u);
    // The bookmark holds its display mode through a more general pointer; the cast gives null if
    // any other type was created.
    auto* read = dynamic_cast<QemDispMode*>(back.bookmarks[0]->dispMode.object.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetLayerDispModeCount(), 2);
    // The object writes its own bytes back (apart from the header's time),
    // and the tree comes out as long as it went in.
    const QByteArray readOwn = Bytes(*read);
    EXPECT_EQ(readOwn.mid(TableAt(readOwn)), own.mid(TableAt(own)));
    ZuMemFile again;
    QemSectionDesc desc2;
    back.WriteBinary(&again, desc2, 0);
    // Lengths are compared instead of bytes because the header inside the embedded mode carries
    // the time.
    EXPECT_EQ(again.GetLength(), file.GetLength());
}

TEST(QemDispMode, ModifiedChangesAreReported)
{
    // Static for the hook's sake, which is a lambda without captures. It outlives one run of the
    // test, so it is cleared before use.
    static std::vector<std::array<int32_t, 4>> reports;
    reports.clear();
    QemNotifyHook previous =
        SetQemNotifyHook([](int32_t kind, int32_t id, int32_t project, int32_t level, int64_t, int64_t) {
            reports.push_back({kind, id, project, level});
            return 0;
        });
    QemDispMode mode;
    EXPECT_TRUE(reports.empty());
    mode.SetModified(true);
    mode.SetModified(true);
    mode.SetModified(false);
    // Three calls give two reports: setting the flag to the value it already has is no change.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::array<int32_t, 4>{13, mode.GetId(), 0, 1}));
    mode.SetSuppressModified(1);
    mode.SetModified(true);
    // While suppression is on, a change to modified adds no third report.
    EXPECT_EQ(reports.size(), 2u);
    // The hook is shared by the process, and the installed one writes to this test's list, so the
    // earlier hook goes back.
    SetQemNotifyHook(previous);
}
