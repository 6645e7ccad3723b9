// The layer's binary form, against files from an independent encoder
// (testdata/make_layer_file.py) and through round trips; damaged files;
// the header-only read; loading and saving by path; duplicates.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/base/qem_file_header.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/fake_layer_image.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_unzip.h"

using namespace layer_testing;

namespace {

// Reads a whole test file. A file that does not open is reported with EXPECT, because ASSERT
// cannot be used in a function that returns a value; the caller then goes on with an empty array.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A memory file holding the bytes, positioned at `at`.
std::unique_ptr<ZuMemFile> MemoryFile(const QByteArray& bytes, uint64_t at = 0)
{
    auto file = std::make_unique<ZuMemFile>();
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    return file;
}

// Writes the layer from position 0 of a fresh memory file and returns the bytes, so stored offsets
// can be used as indices into them directly. Writing also clears the layer's modified flag, which
// the round trip test relies on.
QByteArray Written(QemLayer& layer, int flags = -1)
{
    ZuMemFile file;
    EXPECT_EQ(layer.WriteBinary(&file, nullptr, nullptr, flags), 1);
    QByteArray bytes(static_cast<qsizetype>(file.GetLength()), 0);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
}

// Copies the four bytes out, since a value at an odd offset must not be read through an int32_t
// pointer. The index is not checked: the caller keeps at + 4 within the array.
int32_t I32(const QByteArray& b, qsizetype at)
{
    int32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// Decodes one 24-byte block descriptor. As the damage cases below use it, the count is at byte 0,
// the length at byte 8 and the offset at byte 16, with offsets counted from the layer's start and
// not from the file's.
QemSectionDesc Desc(const QByteArray& b, qsizetype at)
{
    return QemSectionDesc::Load(reinterpret_cast<const uint8_t*>(b.constData()) + at);
}

// Where the layer's own header starts: behind the common header's record
// and its 8-byte sum.
qsizetype HeaderAt(const QByteArray& b, qsizetype base = 0) { return base + I32(b, base + 16) + 8; }

// Turns a counted list into a vector, so that gtest compares length and content together and
// prints both when they differ. A count of 0 gives an empty vector.
std::vector<int32_t> List(const int32_t* list, int32_t count)
{
    return std::vector<int32_t>(list, list + count);
}

// Offsets in the fixture, as make_layer_file.py lays it out.
constexpr qsizetype kPad = 16;

}  // namespace

// Compares the reader with a file that this writer did not make, so an error shared by reader and
// writer cannot hide. Every expected number is fixed by the fixture.
TEST(LayerFile, ReadsTheIndependentFixtureAsStored)
{
    const QByteArray bytes = Fixture("layer_v7.nav");
    // The layer begins 16 bytes into the file. A reader that took stored offsets from the start of
    // the file instead of from its starting position would fail here.
    auto file = MemoryFile(bytes, kPad);
    QemLayer layer;
    // Turning compaction off keeps dead elements at their stored indices, which the counts below
    // include. The next test reads the same bytes with compaction on.
    layer.SetCompactOnLoad(0);
    const int32_t id = layer.GetId();
    // Starts at -1, so the 0 expected below shows that a successful read writes the code too.
    int code = -1;
    ASSERT_EQ(layer.ReadBinary(file.get(), &code, nullptr, -1), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(layer.GetId(), id) << "the stored id is not taken";
    EXPECT_EQ(layer.GetSortKey(), 5);
    EXPECT_EQ(layer.GetTitle(), QStringLiteral("海図レイヤ"));
    EXPECT_EQ(layer.PolType, 2);
    EXPECT_EQ(layer.PolCPosType, 3);
    EXPECT_EQ(layer.SpareSwitch, 1);
    EXPECT_EQ(layer.PolFillLevel, 7);
    EXPECT_EQ(layer.NoTextAlign, 1);
    EXPECT_EQ(layer.TextInScreen, 0);
    EXPECT_EQ(layer.NoAttrInq, 1);
    EXPECT_EQ(layer.GetNoQDisp(0), 0);
    EXPECT_EQ(layer.GetNoQDisp(1), 1);
    EXPECT_FALSE(layer.IsModified());

    // Nodes: node 3 is dead and claims no list.
    EXPECT_EQ(layer.GetUsedCount(kElmNode), 3);
    EXPECT_EQ(List(layer.GetNode(1)->A, layer.GetNode(1)->Count), (std::vector<int32_t>{1}));
    // Arc 1 is listed at both nodes, as 1 at node 1 and as -1 here: the sign tells its two ends
    // apart and has to survive the read.
    EXPECT_EQ(List(layer.GetNode(2)->A, layer.GetNode(2)->Count), (std::vector<int32_t>{-1}));
    // The second argument 1 also returns dead elements. Without it a dead one gives null, as
    // GetPnt(1) shows further down.
    EXPECT_EQ(layer.GetNode(3, 1)->Count, 0);
    // Arcs: the dead arc keeps its place without points.
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 2);
    const LayerArc* arc = layer.GetArc(1);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->TM, 1700000000);
    EXPECT_EQ(arc->RA, 1);
    ASSERT_EQ(arc->Count, 3);
    EXPECT_EQ(arc->AP[1].x, 5);
    EXPECT_EQ(arc->AP[1].z, 2);
    EXPECT_EQ(arc->Extent.y1, 5);
    EXPECT_EQ(layer.GetArc(2, 1)->Count, 0);
    EXPECT_FALSE(layer.GetArc(2, 1)->AP);
    // Polygons: the root's child list and the boundary.
    EXPECT_EQ(List(layer.GetPol(0, 1)->PCH, layer.GetPol(0, 1)->ChildCount), (std::vector<int32_t>{1}));
    ASSERT_TRUE(layer.GetPol(1));
    EXPECT_EQ(layer.GetPol(1)->Flag, 0x10u);
    EXPECT_EQ(List(layer.GetPol(1)->PBA, layer.GetPol(1)->BoundaryCount), (std::vector<int32_t>{1}));
    // Points, control points, unions.
    EXPECT_EQ(layer.GetUsedCount(kElmPnt), 2);
    EXPECT_FALSE(layer.GetPnt(1));
    EXPECT_EQ(layer.GetPnt(2)->P.z, 5);
    EXPECT_EQ(layer.GetPnt(2)->Flag, 1u);
    const LayerNrmPnt* cp = layer.GetNrmPnt(1);
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->kind, 1);
    EXPECT_EQ(cp->R.z, 6);
    EXPECT_EQ(cp->W, 0.5);
    const LayerUnion* u = layer.GetUnion(kElmPnt, 1);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Pilot, 1);
    // The union names point 2 because nothing was renumbered. With compaction the same entry
    // becomes 1.
    EXPECT_EQ(List(u->Members, u->Count), (std::vector<int32_t>{2}));
    // Titles, scale range, extension record, cells.
    EXPECT_EQ(*layer.GetRenderTitle(kElmArc), QStringLiteral("道路"));
    EXPECT_TRUE(layer.GetRenderTitle(kElmNode)->isEmpty());
    EXPECT_EQ(layer.GetScaleCtrl().MinDenomi, 1000);
    EXPECT_EQ(layer.GetScaleCtrl().MaxDenomi, 50000);
    ASSERT_TRUE(layer.GetArcExt(1));
    EXPECT_EQ(layer.GetArcExt(1)->GetCount(), 2);
    EXPECT_EQ(layer.GetGridColumns(), 4);
    EXPECT_EQ(layer.GetGridRows(), 3);
    // All three stored cells are still here, the repeated and the deleted one included. Only
    // compaction takes them out.
    EXPECT_EQ(layer.GetUsedCount(kElmCell), 3);
    EXPECT_FALSE(layer.HasLinkValues());
}

// Reads the fixture with the default setting, under which dead elements are dropped, the rest move
// down and the references to them are rewritten.
TEST(LayerFile, TheFixtureIsCompactedAfterItsRead)
{
    const QByteArray bytes = Fixture("layer_v7.nav");
    auto file = MemoryFile(bytes, kPad);
    QemLayer layer;
    ASSERT_EQ(layer.ReadBinary(file.get(), nullptr, nullptr, -1), 1);
    EXPECT_FALSE(layer.IsModified()) << "the reader clears what the compaction marked";
    EXPECT_EQ(layer.GetUsedCount(kElmNode), 2);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 1);
    // Dead point 1 goes and point 2 takes its number, so the two stored points become one.
    EXPECT_EQ(layer.GetUsedCount(kElmPnt), 1);
    EXPECT_EQ(layer.GetPnt(1)->P.x, 3);
    // The member was stored as 2 and must follow its point to 1. Left alone, it would name a point
    // beyond the used count.
    EXPECT_EQ(layer.GetUnion(kElmPnt, 1)->Members[0], 1);
    EXPECT_EQ(layer.GetUsedCount(kElmCell), 1) << "a repeated and a deleted cell purged";
    // Arc 1 keeps its number, since the dropped arc came after it, and its extension record stays
    // attached.
    EXPECT_TRUE(layer.GetArcExt(1));
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

// Gives many kinds of setting a value of its own, writes the layer, reads it into a second one and
// compares. A value that were still at its default would prove nothing, so a new stored setting
// should be set here as well.
TEST(LayerFile, RoundTripKeepsElementsAndSettings)
{
    QemLayer layer;
    layer.SetTitle(QStringLiteral("Roads"));
    BuildTwoSquares(layer);
    AddPnt(layer, 7, 8);
    AddUnion(layer, kElmArc, {1, 2}, 2);
    layer.GetArc(2)->CP = {15, 5, 1};
    layer.GetPol(1)->Flag = 0x9;
    // Room is reserved first and the used count raised after it. The record is then fetched with
    // the second argument 1, so that it is found whatever its status is at that moment.
    ASSERT_TRUE(layer.ReserveNrmPnts(1));
    ASSERT_TRUE(layer.SetUsedCount(kElmNrmPnt, 1));
    layer.GetNrmPnt(1, 1)->status = 1;
    layer.GetNrmPnt(1, 1)->spare[3] = 9;
    ZuArray<_FPOINT> fit;
    // Five points (i, i * i), so the last one, index 4, is (4, 16); its y is what the read-back
    // checks.
    for (int i = 0; i < 5; ++i) fit.Add({double(i), double(i * i)});
    ASSERT_TRUE(layer.GetArcExts().Set(2, fit, 1, layer.GetArc(2)->TM));
    layer.SetGrid(5, 5);
    const LayerCell cell{2, 3};
    layer.AddCell(&cell);
    layer.SetRenderTitle(kElmPol, QStringLiteral("Areas"));
    ScaleDispControl scale{};
    scale.Ctrl = 1;
    scale.MaxDenomi = 25000;
    layer.SetScaleCtrl(scale);
    // A copy is changed and handed back through the setter, so the new value goes in by the
    // layer's own call.
    LayerDisp disp = *layer.GetLayerDisp(kElmPnt, 1);
    disp.NoMark = 1;
    layer.SetLayerDisp(kElmPnt, 1, disp);
    layer.GetLayerImage().Color = 0x123456;
    layer.SetMemo(QStringLiteral("memo"));
    layer.SetKeyPair(QStringLiteral("k"), QStringLiteral("v"));
    layer.PolType = 1;
    layer.NoQDisp = 1;
    layer.SetSortKey(4);
    layer.SecondFrame.Type = 2;
    layer.SecondFrame.Tolerance = 0.25;
    QemDb* arcs = layer.GetElmDb(kElmArc);
    ASSERT_TRUE(arcs->AddField(kFieldInteger, 0, 0));
    ASSERT_TRUE(arcs->SetRecordCount(3));
    // Records 1 to 3 get 41, 42 and 43. The check after the read looks at record 2 and expects 42.
    for (int32_t r = 1; r <= 3; ++r) arcs->SetValueInt(0, r, 40 + r);
    layer.SetDbTitleKept(kElmArc, 1);
    // Needed for the check after the write: only a layer that was modified can show that writing
    // cleared the flag.
    ASSERT_TRUE(layer.IsModified());

    const QByteArray bytes = Written(layer);
    EXPECT_FALSE(layer.IsModified());
    QemLayer back;
    auto file = MemoryFile(bytes);
    int code = -1;
    ASSERT_EQ(back.ReadBinary(file.get(), &code, nullptr), 1) << code;
    EXPECT_EQ(back.GetTitle(), QStringLiteral("Roads"));
    EXPECT_EQ(back.GetUsedCount(kElmArc), 3);
    EXPECT_EQ(back.GetUsedCount(kElmPol), 2);
    EXPECT_EQ(back.GetArc(2)->CP.x, 15);
    EXPECT_EQ(back.GetArc(2)->RA, layer.GetArc(2)->RA);
    EXPECT_EQ(back.GetPol(1)->Flag, 0x9u);
    // Both the signs and the order of the boundary entries count, as together they describe the
    // way round the polygon.
    EXPECT_EQ(List(back.GetPol(2)->PBA, back.GetPol(2)->BoundaryCount), (std::vector<int32_t>{-2, -1}));
    // Record 0 of the polygons is the root and not a polygon to be counted, so it is fetched with
    // the second argument 1. Its children are the two squares.
    EXPECT_EQ(List(back.GetPol(0, 1)->PCH, back.GetPol(0, 1)->ChildCount), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(List(back.GetNode(1)->A, back.GetNode(1)->Count),
              List(layer.GetNode(1)->A, layer.GetNode(1)->Count));
    for (int32_t a = 1; a <= 3; ++a) {
        // An ASSERT, because the inner loop indexes both point arrays by the source's count and
        // must not run past a shorter one.
        ASSERT_EQ(back.GetArc(a)->Count, layer.GetArc(a)->Count);
        for (int32_t i = 0; i < layer.GetArc(a)->Count; ++i) {
            EXPECT_EQ(back.GetArc(a)->AP[i].x, layer.GetArc(a)->AP[i].x);
            EXPECT_EQ(back.GetArc(a)->AP[i].y, layer.GetArc(a)->AP[i].y);
        }
    }
    EXPECT_EQ(back.GetPnt(1)->P.y, 8);
    EXPECT_EQ(back.GetUnion(kElmArc, 1)->Pilot, 2);
    EXPECT_EQ(back.GetNrmPnt(1)->spare[3], 9);
    ASSERT_TRUE(back.GetArcExt(2));
    EXPECT_EQ(back.GetArcExt(2)->GetPoint(4)->y, 16);
    EXPECT_EQ(back.FindCell(2, 3), 1);
    EXPECT_EQ(*back.GetRenderTitle(kElmPol), QStringLiteral("Areas"));
    EXPECT_EQ(back.GetScaleCtrl().MaxDenomi, 25000);
    EXPECT_EQ(back.GetLayerDisp(kElmPnt, 1)->NoMark, 1);
    EXPECT_EQ(back.GetLayerImage().Color, 0x123456u);
    EXPECT_EQ(back.GetMemo(), QStringLiteral("memo"));
    EXPECT_EQ(back.GetKeyPair(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(back.PolType, 1);
    EXPECT_EQ(back.GetNoQDisp(0), 1);
    EXPECT_EQ(back.GetSortKey(), 4);
    EXPECT_EQ(back.SecondFrame.Tolerance, 0.25);
    QemDb* backArcs = back.GetElmDb(kElmArc);
    ASSERT_EQ(backArcs->GetCount(0), 3);
    EXPECT_EQ(backArcs->GetValueInt(0, 2), 42) << "attribute records travel with their elements";
    EXPECT_EQ(back.IsDbTitleKept(kElmArc), 1);
    EXPECT_FALSE(back.IsModified());
    EXPECT_TRUE(LayerInvariantsHold(back));
}

// Pins the written layout by byte offsets, which a round trip cannot do: a reader and a writer
// changed in the same way would still agree with each other. A change of the format has to be made
// here too.
TEST(LayerFile, WriterFollowsTheBlockTables)
{
    QemLayer empty;
    const QByteArray e = Written(empty);
    // The common header holds its own record length at byte 16, and an 8-byte sum follows the
    // record. The layer's header starts behind both, and its block descriptors begin 32 bytes into
    // it.
    const qsizetype h = HeaderAt(e);
    EXPECT_EQ(I32(e, h), 3104);
    EXPECT_EQ(I32(e, h + 4), empty.GetId());
    // Descriptor slot n is at h + 32 + 24 * n, so this is slot 1, the main block. Its first word
    // repeats the length that the descriptor gives, which is checked next.
    const QemSectionDesc main = Desc(e, h + 32 + 24);
    EXPECT_EQ(main.count, 1);
    EXPECT_EQ(main.length, 1176);
    EXPECT_EQ(I32(e, main.offset), 1176);
    EXPECT_EQ(static_cast<uint8_t>(e[static_cast<qsizetype>(main.offset) + 698]), 1);
    EXPECT_EQ(I32(e, main.offset + 720), 0) << "an empty list area";
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_TRUE(Desc(e, main.offset + 728 + 24 * slot).IsAbsent()) << slot;
    // Slot, count and byte length expected for the blocks that even an empty layer writes. The
    // count is not always the number of equal records: slot 3 has a count of 5 for 10 * 184 = 1840
    // bytes.
    const struct {
        int slot, count;
        int64_t length;
    } blocks[] = {{2, 5, 468}, {3, 5, 10 * 184}, {4, 1, 176}, {5, 5, 464}, {8, 1, 12}};
    for (const auto& b : blocks) {
        const QemSectionDesc d = Desc(e, h + 32 + 24 * b.slot);
        EXPECT_EQ(d.count, b.count) << b.slot;
        EXPECT_EQ(d.length, b.length) << b.slot;
    }
    EXPECT_GT(Desc(e, h + 32 + 24 * 17).count, 0) << "the access block";
    // Blocks with nothing to store must be absent, not present with a length of zero.
    for (int slot : {6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19})
        EXPECT_TRUE(Desc(e, h + 32 + 24 * slot).IsAbsent()) << slot;

    // Element tables hold record 0: three arcs take 4 x 88 bytes.
    QemLayer three;
    BuildTwoSquares(three);
    const QByteArray t = Written(three);
    // 56 is 32 + 24, slot 1 again. The element table descriptors start 728 bytes into the main
    // block, so the arcs, in slot 1 of those, are at 728 + 24.
    const qsizetype mainAt = Desc(t, HeaderAt(t) + 56).offset;
    const QemSectionDesc arcs = Desc(t, mainAt + 728 + 24);
    // The count leaves record 0 out while the length includes it: 3 arcs, but (3 + 1) * 88 = 352
    // bytes.
    EXPECT_EQ(arcs.count, 3);
    EXPECT_EQ(arcs.length, 352);
    // The list area: 2 nodes x 3 arc ends, 2 + 4 + 4 points, 2 + 2
    // boundary entries and the root's two children.
    int64_t listSize;
    std::memcpy(&listSize, t.constData() + mainAt + 720, 8);
    // In bytes this is 24 + 240 + 16 + 8 = 288: list entries take 4 bytes each and points 24.
    EXPECT_EQ(listSize, 6 * 4 + 10 * 24 + 4 * 4 + 2 * 4);
}

// Breaks one value at a time in an otherwise good file and expects the read to fail with a given
// code. The offsets are taken from the file's own descriptors, so they follow the fixture if its
// blocks move.
TEST(LayerFile, DamagedFilesAreRefused)
{
    const QByteArray good = Fixture("layer_v7.nav");
    const qsizetype h = HeaderAt(good, kPad);
    const QemSectionDesc mainDesc = Desc(good, h + 32 + 24);
    // Stored offsets count from the layer's start, so the padding is added to get an index into
    // the array.
    const qsizetype main = kPad + mainDesc.offset;
    // The arc table begins with record 0. The case that damages the points adds 88 to step over it
    // and so changes the count of arc 1.
    const qsizetype arcTable = kPad + Desc(good, main + 728 + 24).offset;
    const qsizetype cellBlock = kPad + Desc(good, h + 32 + 24 * 15).offset;
    // Overwrites raw bytes without mending sums. The two widths matter: counts are 32-bit words,
    // while lengths, offsets and the list area's size are 64-bit.
    auto put32 = [](QByteArray& b, qsizetype at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto put64 = [](QByteArray& b, qsizetype at, int64_t v) { std::memcpy(b.data() + at, &v, 8); };
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
        int code;
    } cases[] = {
        {"header size word", [&](QByteArray& b) { put32(b, h, 3103); }, 1003},
        {"main block size", [&](QByteArray& b) { put32(b, main, 1175); }, 1003},
        {"main block missing", [&](QByteArray& b) { put64(b, h + 32 + 24 + 8, 0); }, 1003},
        {"arc count against its bytes", [&](QByteArray& b) { put32(b, main + 728 + 24, 1000000); }, 1003},
        {"negative node count", [&](QByteArray& b) { put32(b, main + 728, -1); }, 1003},
        {"table beyond the file", [&](QByteArray& b) { put64(b, main + 728 + 24 + 16, 1 << 30); }, 1003},
        {"points past the list area", [&](QByteArray& b) { put32(b, arcTable + 88 + 28, 1000); }, 1003},
        {"list area beyond the file", [&](QByteArray& b) { put64(b, main + 720, 1 << 20); }, 102},
        {"list area of 4 GiB", [&](QByteArray& b) { put64(b, main + 720, int64_t{1} << 32); }, 102},
        {"cells beyond the file", [&](QByteArray& b) { put32(b, cellBlock + 12, 0x7FFFFFFF); }, 1003},
        {"cut inside the header", [&](QByteArray& b) { b.truncate(h + 100); }, 102},
        {"common header of a database", [&](QByteArray& b) { put32(b, kPad + 4, 3); }, 1002},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the good bytes and a new layer, so no damage adds
        // up and no earlier read leaves anything behind.
        QByteArray bytes = good;
        c.damage(bytes);
        auto file = MemoryFile(bytes, kPad);
        QemLayer layer;
        // Starts at 0, which none of the cases expects, so a refusal that forgot to set the code
        // would be noticed.
        int code = 0;
        EXPECT_EQ(layer.ReadBinary(file.get(), &code, nullptr), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        // A refused read puts the file back where it started, so a caller can try the same
        // position with something else.
        EXPECT_EQ(file->GetPosition(), static_cast<uint64_t>(kPad)) << c.what << ": put back";
    }
}

// A layer with an older version number is passed to the reader installed in the services, and that
// reader's result becomes the result of ReadBinary.
TEST(LayerFile, OlderVersionsGoToTheOlderReader)
{
    QByteArray bytes = Fixture("layer_v7.nav");
    // A static variable can be used in the lambda without a capture. It shows that the older
    // reader ran exactly once.
    static int calls = 0;
    QemLayerServices services;
    services.olderReader = [](QemLayer& layer, CFile* file, int* code, ZuProgress*, int flags) {
        ++calls;
        EXPECT_EQ(flags, -1);
        EXPECT_EQ(file->GetPosition(), static_cast<uint64_t>(kPad)) << "handed over at the layer's start";
        // A value that the fixture does not hold, its own sort key being 5. Finding 66 afterwards
        // shows that the older reader's work was not overwritten.
        layer.SetSortKey(66);
        if (code) *code = 0;
        return 1;
    };
    // The services are shared by the whole program, so this test takes them back at its end, or
    // later tests would run with this reader.
    InstallEngineLayerServices(services);
    // Version 0x6FF: the common header's version, its sum mended.
    std::memcpy(bytes.data() + kPad + 8, "\xFF\x06\x00\x00", 4);
    const qsizetype total = I32(bytes, kPad + 16);
    int64_t sum = 0;
    // The sum covers the version word just changed, so it is computed again over the whole record.
    // Each byte counts only with the bits in 0xE7: the new 0xFF adds 231 and not 255, the 0x06
    // adds 6.
    for (qsizetype i = 0; i < total; ++i) sum += static_cast<uint8_t>(bytes[kPad + i]) & 0xE7;
    std::memcpy(bytes.data() + kPad + total, &sum, 8);
    auto file = MemoryFile(bytes, kPad);
    QemLayer layer;
    int code = -1;
    EXPECT_EQ(layer.ReadBinary(file.get(), &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(layer.GetSortKey(), 66);
    InstallEngineLayerServices({});
}

// ReadInfo reads with flags 0, which is how a project can list a layer without holding its
// elements. The stored counts are then available through separate calls while the used counts stay
// at 0.
TEST(LayerFile, HeaderOnlyReadFillsCountsAndSettingsButNoElements)
{
    const QByteArray bytes = Fixture("layer_v7.nav");
    auto file = MemoryFile(bytes, kPad);
    QemLayer layer;
    ASSERT_EQ(layer.ReadInfo(file.get(), nullptr), 1);
    EXPECT_EQ(layer.GetKeyPairInt(QStringLiteral("@ReadInfo"), 0), 1);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 0);
    // The count as stored, dead elements included: 2 arcs and 3 nodes, though a compacted read
    // would keep 1 and 2.
    EXPECT_EQ(layer.GetArcCountEx(), 2);
    EXPECT_EQ(layer.GetNodeCountEx(), 3);
    EXPECT_EQ(layer.GetHeaderCount(kElmPntUnion), 1);
    EXPECT_EQ(layer.GetTitle(), QStringLiteral("海図レイヤ"));
    EXPECT_EQ(layer.GetScaleCtrl().MaxDenomi, 50000);
    EXPECT_EQ(layer.GetArcExts().GetCount(), 0) << "extension records go with the elements";
    EXPECT_EQ(layer.GetGridColumns(), 4) << "cells are read whatever the flags";

    // A failed header-only read still marks the layer.
    QemLayer broken;
    // Ten zero bytes are too short to hold a header. ReadInfo sets its mark after the read without
    // looking at the result, so the mark says that a header read was tried, not that it worked.
    auto nothing = MemoryFile(QByteArray(10, 0));
    EXPECT_EQ(broken.ReadInfo(nothing.get(), nullptr), 0);
    EXPECT_EQ(broken.GetKeyPairInt(QStringLiteral("@ReadInfo"), 0), 1);
}

TEST(LayerFile, ReadInfoFileTakesTheFirstEntryOfAZippedLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("chart.nav"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The padding is cut off because ReadInfoFile reads a file from its start, where the layer
        // must then begin.
        f.write(Fixture("layer_v7.nav").mid(kPad));
    }
    QemLayer a;
    // Bit 0 of the flags asks for the path to be kept as the layer's path name. The zipped layer
    // below is read with 0 and ends up without one.
    EXPECT_EQ(a.ReadInfoFile(plain, 1, nullptr), 1);
    EXPECT_EQ(a.GetPathName(), plain);
    EXPECT_EQ(a.GetArcCountEx(), 2);
    QemLayer b;
    EXPECT_EQ(b.ReadInfoFile(QStringLiteral(KIV_TESTDATA "/layer_first.navzz"), 0, nullptr), 1);
    EXPECT_TRUE(b.GetPathName().isEmpty());
    EXPECT_EQ(b.GetTitle(), QStringLiteral("海図レイヤ"));
    QemLayer c;
    // Only the first entry is tried. The read fails instead of searching the archive for a layer
    // further on.
    EXPECT_EQ(c.ReadInfoFile(QStringLiteral(KIV_TESTDATA "/layer_second.navzz"), 1, nullptr), 0)
        << "the first entry is a note";
    QemLayer d;
    // A file that cannot be loaded ends the call before the path name is set, so it stays empty
    // even though bit 0 was given.
    EXPECT_EQ(d.ReadInfoFile(dir.filePath(QStringLiteral("none.nav")), 1, nullptr), 0);
    EXPECT_TRUE(d.GetPathName().isEmpty());
    QemLayer e;
    // The address is turned down by its scheme before anything is opened, so this check needs no
    // network.
    EXPECT_EQ(e.ReadInfoFile(QStringLiteral("http://example.invalid/chart.nav"), 1, nullptr), 0);
    // Inflated in memory: a temporary folder that cannot be made is no matter.
    {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The parent of this folder is an ordinary file, so the folder cannot be created. The read
    // succeeds only because the archive entry is unpacked in memory.
    ZuPath::SetTempFolder(dir.filePath(QStringLiteral("blocker/tmp")));
    QemLayer f;
    EXPECT_EQ(f.ReadInfoFile(QStringLiteral(KIV_TESTDATA "/layer_first.navzz"), 0, nullptr), 1);
    // The temporary folder is a setting of the whole program and is put back at once for the tests
    // that follow.
    ZuPath::SetTempFolder(QString());
    EXPECT_EQ(f.GetArcCountEx(), 2);
}

// Takes the path through Save and Load for each extension. The extension alone picks the XML or
// the binary form, and the same layer is saved each time, so no form may alter what the next one
// writes.
TEST(LayerFile, LoadAndSaveByPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QemLayer layer;
    BuildTwoSquares(layer);
    layer.SetTitle(QStringLiteral("Roads"));
    // The binary forms, and the XML form through ".navex" whatever the
    // letter case.
    for (const char* name : {"roads.nav", "roads.navzz", "roads.navex", "ROADS.NAVEX"}) {
        const QString path = dir.filePath(QLatin1String(name));
        int code = 0;
        ASSERT_EQ(layer.Save(path, nullptr, 0, &code, nullptr), 1) << name << " " << code;
        QemLayer back;
        // For the upper-case name both calls must settle on the same file, since roads.navex
        // already exists by then and the XML save folds the letter case onto an existing file.
        ASSERT_EQ(back.Load(path, &code, nullptr), 1) << name << " " << code;
        EXPECT_EQ(back.GetTitle(), QStringLiteral("Roads"));
        EXPECT_EQ(back.GetUsedCount(kElmArc), 3);
        // Only the XML branch is checked, because there QemLayer::Load clears the flag itself. The
        // binary forms go through QemBase::Load.
        if (path.endsWith(QLatin1String(".navex"), Qt::CaseInsensitive)) {
            EXPECT_FALSE(back.IsModified()) << name;
        }
        EXPECT_TRUE(LayerInvariantsHold(back));
    }
}

// An embedded image must either travel with the layer or stop the save. The test writes one with
// an image class installed, then reads it back with and without that class.
TEST(LayerFile, EmbeddedImageIsKeptOrTheSaveRefused)
{
    // The fake image keeps state shared between tests, so it is cleared before use.
    FakeLayerImage::Reset();
    QemLayerServices services;
    services.imageMaker = &FakeLayerImage::Make;
    InstallEngineLayerServices(services);
    QemLayer layer;
    layer.GetLayerImage().Embedded = 1;
    layer.GetLayerImage().ImagePath = QStringLiteral("chart.png");
    ASSERT_TRUE(layer.GetBkImage(2));
    const QByteArray bytes = Written(layer);
    const qsizetype image = Desc(bytes, HeaderAt(bytes) + 32 + 24 * 4).offset;
    // The image block, slot 4 of the header, has descriptors of its own that start 16 bytes in.
    // The second of them, at 16 + 24, is the embedded image.
    const QemSectionDesc embedded = Desc(bytes, image + 16 + 24);
    EXPECT_EQ(embedded.count, 1);
    EXPECT_EQ(embedded.length, 1) << "byte count 1 marks the embedded image";
    {
        QemLayer back;
        auto file = MemoryFile(bytes);
        ASSERT_EQ(back.ReadBinary(file.get(), nullptr, nullptr), 1);
        EXPECT_TRUE(back.PeekBkImage());
    }
    // Without an image class the image cannot be read, so the layer is not
    // written over with a copy that lacks it.
    InstallEngineLayerServices({});
    QemLayer back;
    auto file = MemoryFile(bytes);
    // Reading still succeeds without an image class. The layer only remembers that the image was
    // not read, and it is the later write that refuses.
    ASSERT_EQ(back.ReadBinary(file.get(), nullptr, nullptr), 1);
    ZuMemFile out;
    int code = 0;
    // Writing now would produce a file without the image, so nothing is accepted and the code is
    // 103. The XML branch of Save refuses on the same condition.
    EXPECT_EQ(back.WriteBinary(&out, &code, nullptr, -1), 0);
    EXPECT_EQ(code, 103);
}

// A layer that names a server is written as a server block instead of its contents, and reading it
// back fails as long as that server has not been allowed, which this test never does.
TEST(LayerFile, ServerBlocksAreRefusedForServersNotAllowed)
{
    QemLayer layer;
    layer.ServerHost = QStringLiteral("layers.example");
    layer.ServerLayer = QStringLiteral("roads");
    layer.ClearModified();
    const QByteArray bytes = Written(layer);
    layer.ServerHost.clear();  // never read from the server: nothing to release
    EXPECT_TRUE(Desc(bytes, HeaderAt(bytes) + 32 + 24).IsAbsent()) << "nothing else is written";
    // Slot 18 is the server block, and it stands in for the main block just found absent.
    EXPECT_EQ(Desc(bytes, HeaderAt(bytes) + 32 + 24 * 18).length, 176);
    QemLayer back;
    auto file = MemoryFile(bytes);
    int code = 0;
    EXPECT_EQ(back.ReadBinary(file.get(), &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoCannotRead);
}

// A progress object can stop both directions, and the code 9 tells a cancelled run from a damaged
// or unreadable file.
TEST(LayerFile, CancelledWritesAndReads)
{
    struct Stop : ZuProgress {
        // A result other than 0 asks for a stop. Returning 1 each time cancels at the first
        // report, so the test does not depend on how many reports there are.
        int SetPos(int, int) override { return 1; }
    } stop;
    QemLayer layer;
    BuildTwoSquares(layer);
    ZuMemFile out;
    int code = 0;
    EXPECT_EQ(layer.WriteBinary(&out, &code, &stop, -1), 0);
    EXPECT_EQ(code, 9);
    // The same layer is written in full after the cancelled attempt, which also shows that the
    // attempt left it usable.
    const QByteArray bytes = Written(layer);
    QemLayer back;
    auto file = MemoryFile(bytes);
    EXPECT_EQ(back.ReadBinary(file.get(), &code, &stop, -1), 0);
    EXPECT_EQ(code, 9);
}

// ---- Duplicates ----

namespace {

struct Tree : QemLayerProject {
    int GetLayerCount(QemBase*) const override { return static_cast<int>(layers.size()); }
    QemLayer* GetLayerAt(QemBase*, int i) const override { return layers[static_cast<size_t>(i)]; }
    QString FormatCoordPair(QemBase*, const _FPOINT&, int, int, int, int) const override { return {}; }
    QString FormatHeight(QemBase*, double, int) const override { return {}; }
    QString FormatArea(QemBase*, double, int) const override { return {}; }
    QString FormatLength(QemBase*, double, int) const override { return {}; }
    int GetCoordDecimals(QemBase*) const override { return 2; }
    std::vector<QemLayer*> layers;
};

}  // namespace

// Mode 1 copies everything by writing the layer to a file and reading it back. The copy then gets
// a path that no layer of the project has.
TEST(LayerDup, FullCopyTakesATildePathNoProjectLayerHas)
{
    ProjectScope scope;
    Tree tree;
    QemLayerServices services;
    services.projects = &tree;
    InstallEngineLayerServices(services);
    QemLayer layer;
    layer.SetTitle(QStringLiteral("Roads"));
    layer.SetPathName(QStringLiteral("/maps/roads.nav"));
    // Dup compares paths only when the layer has a project and a project tree is installed.
    // Without either, the first tilde name would be taken unchecked.
    layer.SetProject(&scope.project);
    BuildTwoSquares(layer);
    layer.SetLinkWord(5);
    QemLayer other;
    // Paths are compared without regard to letter case, so this one blocks /maps/roads~.nav. Dup
    // adds another tilde and looks again, which gives roads~~.nav.
    other.SetPathName(QStringLiteral("/MAPS/roads~.nav"));
    tree.layers = {&layer, &other};

    std::unique_ptr<QemLayer> copy = layer.Dup(1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetId(), layer.GetId());
    EXPECT_EQ(copy->GetTitle(), QStringLiteral("Roads (Dup)"));
    EXPECT_EQ(copy->GetPathName(), QStringLiteral("/maps/roads~~.nav"));
    EXPECT_EQ(copy->GetLinkWord(), 0) << "a duplicate never carries the link word";
    EXPECT_EQ(copy->GetUsedCount(kElmArc), 3);
    // The copy belongs to no project until a caller puts it into one.
    EXPECT_FALSE(copy->GetProjectObject());
    // With the other layer gone from the tree, the first tilde name is free and is used.
    tree.layers = {&layer};
    EXPECT_EQ(layer.Dup(1 | 0x8000)->GetPathName(), QStringLiteral("/maps/roads~.nav"));
    // 0x8000 leaves the title alone; without it " (Dup)" is added, as checked above.
    EXPECT_EQ(layer.Dup(1 | 0x8000)->GetTitle(), QStringLiteral("Roads"));
    InstallEngineLayerServices({});

    QemLayer untitled;
    // A layer without a path gives a copy without one: no name is made up from the tilde alone.
    EXPECT_TRUE(untitled.Dup(1)->GetPathName().isEmpty());
}

// In mode 0 Dup sets the source's own element counts to 0 while it writes and puts them back
// afterwards. This test checks that counts, records and modified flags all return.
TEST(LayerDup, EmptyCopyLeavesTheSourceWhole)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    QemDb* db = layer.GetElmDb(kElmArc);
    // Five records against three arcs: putting the record count back from the number of arcs would
    // give 3 and lose two records.
    ASSERT_TRUE(db->SetRecordCount(5));  // more records than arcs
    LayerDisp disp = *layer.GetLayerDisp(kElmArc, 0);
    disp.NoMark = 1;
    layer.SetLayerDisp(kElmArc, 0, disp);
    layer.ClearModified();
    // Set after ClearModified, so that exactly this flag was raised on purpose. Dup must put back
    // the flag of each database, not just that of the layer.
    layer.GetElmDb(kElmNode)->SetModified(true);
    const bool modified = layer.IsModified();

    std::unique_ptr<QemLayer> copy = layer.Dup(0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetUsedCount(kElmArc), 0);
    // An empty copy lacks only elements and records; settings such as the display data still come
    // along.
    EXPECT_EQ(copy->GetLayerDisp(kElmArc, 0)->NoMark, 1);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 3);
    EXPECT_EQ(db->GetCount(0), 5) << "each database keeps its own record count";
    EXPECT_EQ(layer.IsModified(), modified);
    EXPECT_TRUE(layer.GetElmDb(kElmNode)->IsModified());
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

// Checks the option bits one by one against a layer that has a dead arc and a background colour of
// its own.
TEST(LayerDup, OptionsOfTheCopy)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    layer.SetArcPoints(*layer.GetArc(1), nullptr, 0);
    // Arc 1 is made dead in place, its points dropped and its status cleared, so the used count
    // stays at 3 and the table has a gap for the copy to keep or close.
    layer.GetArc(1, 1)->Status = 0;
    layer.GetLayerImage().Color = 0x445566;
    // 0x1000 keeps deleted elements at their indices.
    std::unique_ptr<QemLayer> kept = layer.Dup(1 | 0x1000);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetUsedCount(kElmArc), 3);
    // Index 1 is still taken, but the arc there is dead and is not returned.
    EXPECT_FALSE(kept->GetArc(1));
    EXPECT_EQ(kept->GetLayerImage().Color, 0x445566u);
    std::unique_ptr<QemLayer> packed = layer.Dup(1 | 0x2000);
    ASSERT_TRUE(packed);
    // Without 0x1000 the copy is compacted as it is read, which closes the gap: 3 arcs become 2.
    EXPECT_EQ(packed->GetUsedCount(kElmArc), 2);
    EXPECT_EQ(packed->GetLayerImage().Color, 0x808080u) << "no background image settings";
    // For 0x2000 Dup resets the source's image settings during the write, so this checks that they
    // were put back.
    EXPECT_EQ(layer.GetLayerImage().Color, 0x445566u);
    // Mode 2 extracts the flagged elements, with 0x100 building their faces.
    EXPECT_TRUE(layer.Dup(2));
    // No element is flagged here, so both calls return an empty layer; the point is that neither
    // returns null, even with faces to build from nothing.
    EXPECT_TRUE(layer.Dup(2 | 0x100));
}

// The databases need care of their own in an empty copy: setting the source's record count to 0
// and back would zero its values, so the records are written and then dropped from the copy.
TEST(LayerFile, AnEmptyCopyKeepsTheFieldsAndLeavesTheSourcesValues)
{
    QemLayer layer;
    QemDb* db = layer.GetElmDb(kElmPnt);
    db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
    const _FPOINT p(1, 2);
    // The returned index is also the number of the point's record, which is why it is used to
    // store and to read the 42.
    const int32_t i = layer.AddPnt(1, &p, -999);
    db->SetValueInt(0, i, 42);
    std::unique_ptr<QemLayer> empty = layer.Dup(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->CountLivePnts(), 0);
    EXPECT_EQ(empty->GetElmDb(kElmPnt)->GetFieldCount(), 1);
    EXPECT_EQ(empty->GetElmDb(kElmPnt)->GetCount(0), 0);
    EXPECT_EQ(db->GetValueInt(0, i), 42);
    EXPECT_EQ(layer.CountLivePnts(), 1);
}

// Writing a layer also saves a changed background image, but only to a path in the layer's own
// folder. An image from elsewhere is embedded in the layer and its file is left untouched.
TEST(LayerFile, AModifiedImageIsSavedOnlyInsideTheLayersFolder)
{
    FakeLayerImage::Reset();
    QemLayerServices services;
    services.imageMaker = &FakeLayerImage::Make;
    InstallEngineLayerServices(services);
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    for (const QString& target :
         {dir.filePath(QStringLiteral("chart.png")), elsewhere.filePath(QStringLiteral("x.png"))}) {
        // The list is shared by all fake images, so the first round's path must go before the
        // second is checked.
        FakeLayerImage::savedPaths.clear();
        QemLayer layer;
        // The layer's path decides which folder counts as its own; the first target lies in it and
        // the second does not.
        layer.SetPathName(dir.filePath(QStringLiteral("roads.nav")));
        layer.GetLayerImage().ImagePath = target;
        QemLayerImage* image = layer.GetBkImage(2);
        ASSERT_TRUE(image);
        // Only an image marked as changed has something to save, so without this line the first
        // round would record no path.
        image->GetImageBase()->SetModified(true);
        const QByteArray bytes = Written(layer);
        const bool inside = target.startsWith(dir.path());
        // The whole list is compared, so a second save inside the folder fails the test just as a
        // single one outside it does.
        EXPECT_EQ(FakeLayerImage::savedPaths, inside ? QStringList{target} : QStringList{})
            << target.toStdString();
        const qsizetype block = Desc(bytes, HeaderAt(bytes) + 32 + 24 * 4).offset;
        EXPECT_EQ(Desc(bytes, block + 16 + 24).length, inside ? 0 : 1) << "kept inside the layer instead";
    }
    InstallEngineLayerServices({});
}

// Feeds 3000 damaged files to the reader, 1500 from each input. A read may fail or succeed, but it
// must not crash, and what it accepts must hold up when its polygons are walked.
TEST(LayerFile, RandomlyDamagedFilesNeverCrash)
{
    QemLayer source;
    BuildTwoSquares(source);
    AddUnion(source, kElmArc, {1, 3});
    source.SetGrid(3, 3);
    const LayerCell cell{1, 1};
    source.AddCell(&cell);
    // One input comes from the independent encoder and one from this writer. The padding is cut
    // off so that both start at position 0.
    const QByteArray inputs[] = {Fixture("layer_v7.nav").mid(kPad), Written(source)};
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    uint32_t state = 12345;
    auto next = [&state]() {
        // Unsigned arithmetic wraps at 32 bits by definition, which this generator needs. The
        // lowest 8 bits are dropped because in such a generator they repeat after short cycles.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const QByteArray& good : inputs)
        for (int round = 0; round < 1500; ++round) {
            QByteArray bytes = good;
            // Between 1 and 8 bytes are overwritten. A position may come up twice, and a new byte
            // may equal the old one, so some rounds change less.
            const int flips = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < flips; ++i) {
                // Mostly the layer's own blocks, behind the common header.
                const qsizetype at = static_cast<qsizetype>(next() % static_cast<uint32_t>(bytes.size()));
                bytes[at] = static_cast<char>(next() & 0xFF);
            }
            if (round % 7 == 0)
                bytes.truncate(static_cast<qsizetype>(next() % static_cast<uint32_t>(bytes.size())));
            auto file = MemoryFile(bytes);
            QemLayer layer;
            // Odd rounds compact after reading and even rounds do not, so damaged references meet
            // both the renumbering and the plain tables.
            layer.SetCompactOnLoad(round & 1);
            int code = 0;
            if (!layer.ReadBinary(file.get(), &code, nullptr, -1)) {
                // Only these codes may come with a refusal. 0 is among them, so a failed read is
                // recognised by its result and not by its code.
                EXPECT_TRUE(code == 0 || code == 102 || code == 1002 || code == 1003) << code;
                continue;
            }
            // What was read is walked the way painting and measuring do.
            for (int32_t p = 0; p <= layer.GetUsedCount(kElmPol) + 1; ++p) {
                // The index runs from 0, the root, to one beyond the used count, so these calls
                // also meet a number with no polygon behind it.
                ZuArray<_FPOINT> points;
                layer.GetPolPointsEx(p, points, nullptr, 1, p & 1);
                std::vector<_FPOINT> rings;
                layer.GetPolRings(p, rings, 1, 0, nullptr);
                std::vector<std::vector<_FPOINT>> holes;
                layer.GetHoleRingsVec(p, holes, 0);
                double area;
                // The result is not looked at, since damaged data has no right area. The calls
                // only have to return, whether or not they find a polygon.
                layer.GetPolArea(p, area, 1, 0);
            }
        }
}
