/*
 * Checks that a layer's looks survive the trip into a `LayerDispMode` and back, whether straight
 * onto the layer or through a stored block, and that a `QemDispMode` pairs its entries with a
 * project's layers. `Dress` gives a layer looks worth copying and `LookOf` flattens them to one
 * text, so a single comparison shows whether anything was lost. The block tests write to memory
 * files and then edit the raw bytes to imitate short, older and damaged input. The project tests
 * go through `FakeDispModeProject`, which records title lookups and order rebuilds. Each test
 * builds its own layers and entries, so none relies on another having run.
 */
#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/style/layer_disp_mode.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/testing/fake_disp_mode_project.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// Appends a field and fetches it back as the last one, so the caller can set its keys in the same
// statement. The position in the database is therefore the order of the calls, which the tests on
// `Order` count on.
QemDbField* AddField(QemLayer& layer, int elmType, int32_t type, const char* name)
{
    QemDb* db = layer.GetElmDb(elmType);
    db->AddNamedField(type, QString::fromUtf8(name), 0, 16);
    return db->GetField(db->GetFieldCount() - 1);
}

// Everything the display mode copies from and to a layer, as one text.
QString LookOf(QemLayer& layer)
{
    // Samples three values of each display record and not the whole record. A test that changes
    // some other part of a record has to add it here, or the comparison will not notice.
    QString out;
    for (int slot = 0; slot < 5; ++slot) {
        // The getters take an element type, while the entry's arrays are indexed by slot, hence
        // the conversion.
        const int type = DbSlotToElmType(slot);
        out += *layer.GetRenderTitle(type) + u'|';
        for (int bk = 0; bk < 2; ++bk) {
            LayerDisp* d = layer.GetLayerDisp(type, bk);
            out += QString::number(d->LDShape[0]) + QString::number(d->LDAttrib[1]) +
                   QString::number(d->SizeFix);
        }
        QemDb* db = layer.GetElmDb(type);
        for (int32_t i = 0; i < db->GetFieldCount(); ++i) {
            const QemDbField* f = db->GetField(i);
            out += QStringLiteral(" %1:%2%3%4%5")
                       .arg(f->GetName())
                       .arg(f->DispKeyF)
                       .arg(f->DispKeyB)
                       .arg(f->RenderKey)
                       .arg(f->RenderSubKey);
        }
        out += u';';
    }
    out += QStringLiteral("%1 %2 %3 %4 vis%5 img%6,%7 sc%8,%9")
               .arg(layer.PolFillLevel)
               .arg(layer.NoTextAlign)
               .arg(layer.TextInScreen)
               .arg(layer.NoAttrInq)
               .arg(layer.IsVisible())
               .arg(layer.GetLayerImage().Disp)
               .arg(layer.GetLayerImage().ImagePath)
               .arg(layer.GetScaleCtrl().Ctrl)
               .arg(layer.GetScaleCtrl().MinDenomi);
    return out;
}

// A layer whose looks differ from a new one's everywhere the snapshot goes.
void Dress(QemLayer& layer)
{
    // The node and point kinds get no title or field here, so a snapshot also covers kinds whose
    // field lists are empty.
    layer.SetRenderTitle(kElmArc, QStringLiteral("ArcStyles"));
    layer.SetRenderTitle(kElmCell, QStringLiteral("CellStyles"));
    LayerDisp d = *layer.GetLayerDisp(kElmPol, 1);
    d.LDShape[0] = 7;
    d.LDAttrib[1] = 3;
    layer.SetLayerDisp(kElmPol, 1, d);
    layer.GetLayerImage().Disp = 1;
    layer.GetLayerImage().ImagePath = QStringLiteral("back.tif");
    layer.PolFillLevel = 4;
    layer.SetNoTextAlign(1);
    layer.SetTextInScreen(1);
    layer.NoAttrInq = 1;
    ScaleDispControl sc;
    sc.Ctrl = 1;
    sc.MinDenomi = 50000;
    layer.SetScaleCtrl(sc);
    // Name goes in before Depth, which puts them at positions 0 and 1 of the arc database. The
    // snapshot test reads entry 1 as Depth and disturbs the fields by these same indexes.
    AddField(layer, kElmArc, kFieldString, "Name")->DispKeyF = 1;
    QemDbField* depth = AddField(layer, kElmArc, kFieldReal, "Depth");
    depth->RenderKey = 2;
    depth->RenderSubKey = 5;
    AddField(layer, kElmCell, kFieldInteger, "Value")->DispKeyB = 9;
}

}  // namespace

TEST(LayerDispMode, SnapshotAppliedBackLeavesTheLayerAsItWas)
{
    QemLayer layer;
    Dress(layer);
    // The second pass starts from the layer as the first one restored it, so a look lost in pass
    // one would carry over. Both visibilities are needed because they are stored as different
    // codes: visible gives status 1, hidden gives 2.
    for (int visible : {1, 0}) {
        layer.SetVisible(visible);
        const QString before = LookOf(layer);
        LayerDispMode entry;
        ASSERT_EQ(entry.FromLayer(&layer), 1);
        EXPECT_EQ(entry.Status, visible ? 1 : 2);
        EXPECT_EQ(entry.LayerId, layer.GetId());
        // Slot 1 is the arc kind, with the two fields from `Dress`.
        ASSERT_EQ(entry.Fields[1].size(), 2u);
        EXPECT_EQ(entry.Fields[1][1].Order, 1);
        EXPECT_EQ(entry.Fields[1][1].Type, kFieldReal);

        // Disturb everything, then put the snapshot back.
        QemLayer& l = layer;
        l.SetRenderTitle(kElmAll, QString());
        l.SetLayerDisp(kElmPol, 1, LayerDisp());
        l.PolFillLevel = 0;
        l.SetNoTextAlign(0);
        l.GetLayerImage().Reset();
        l.SetScaleCtrl(ScaleDispControl());
        l.SetVisible(!visible);
        l.GetElmDb(kElmArc)->GetField(1)->RenderKey = 0;
        l.GetElmDb(kElmArc)->GetField(0)->DispKeyF = 0;
        // Guards the test itself: if the disturbance did not show in the text, the equality after
        // applying would prove nothing.
        ASSERT_NE(LookOf(layer), before);
        ASSERT_EQ(entry.ApplyToLayer(&layer), 1);
        // NoAttrInq is kept in the entry but never applied: it never changed.
        EXPECT_EQ(LookOf(layer), before);
    }
}

TEST(LayerDispMode, LayerWithoutIdIsNeitherReadNorWritten)
{
    QemLayer layer;
    Dress(layer);
    const int32_t id = layer.GetId();
    // The qualified call runs the base class's own `SetId`, whatever the layer class may override.
    // The old id is put back at the end, before the layer is destroyed.
    layer.QemBase::SetId(0);
    LayerDispMode entry;
    EXPECT_EQ(entry.FromLayer(&layer), 0);
    // An empty title shows that the refusal came before anything was copied into the entry.
    EXPECT_TRUE(entry.LayerTitle.isEmpty());
    EXPECT_EQ(entry.ApplyToLayer(&layer), 0);
    EXPECT_EQ(entry.ApplyToLayer(nullptr), 0);
    layer.QemBase::SetId(id);
}

TEST(LayerDispMode, StatusZeroLeavesVisibilityAlone)
{
    QemLayer layer;
    LayerDispMode entry;
    entry.FromLayer(&layer);
    entry.Status = 0;
    // Both starting states are tried, since an apply that forced one of them would still pass for
    // the other.
    for (int visible : {0, 1}) {
        layer.SetVisible(visible);
        entry.ApplyToLayer(&layer);
        EXPECT_EQ(layer.IsVisible(), visible != 0);
    }
}

TEST(LayerDispMode, FieldKeysFollowNameTypeAndPosition)
{
    // A field named by two entries with render keys: only the later keeps one.
    {
        QemLayer layer;
        AddField(layer, kElmPnt, kFieldString, "A")->RenderKey = 0;
        AddField(layer, kElmPnt, kFieldString, "B");
        AddField(layer, kElmPnt, kFieldString, "C")->RenderKey = 4;
        LayerDispMode entry;
        LayerDispField a, b, missing;
        a.Name = QStringLiteral("a");  // names compare without regard to case
        a.RenderKey = 1;
        b.Name = QStringLiteral("B");
        b.RenderKey = 2;
        b.DispKeyF = 6;
        missing.Name = QStringLiteral("Z");
        missing.RenderKey = 3;
        // Entries are applied in list order. The first sets render key 1 on A, Z matches no field,
        // and the last sets 2 on B and takes the key from the others. C loses its 4 as well,
        // although no entry names it.
        entry.Fields[3] = {a, missing, b};
        entry.ApplyToLayer(&layer);
        QemDb* db = layer.GetElmDb(kElmPnt);
        EXPECT_EQ(db->GetField(0)->RenderKey, 0);
        EXPECT_EQ(db->GetField(1)->RenderKey, 2);
        EXPECT_EQ(db->GetField(1)->DispKeyF, 6);
        EXPECT_EQ(db->GetField(2)->RenderKey, 0);
    }
    // Fields of one name: the type decides first, then the position. Two of
    // one type and neither at the position: the first of them. When the
    // position filter leaves none, the first field of the name stands,
    // whatever its type.
    struct Case {
        // With the integer field first, positions are 0 integer, 1 real, 2 real. Type real with
        // order 2 picks field 2, but type bool with order 2 falls back to field 0, so a position
        // does not count without the type. Real with order 0 also ends at field 0, the integer
        // one. Without the integer field, order 5 is past the end and gives field 0.
        bool integerFirst;  // an integer "Depth" before two real ones
        int32_t type, order;
        int expected;  // field index that receives the keys
    } cases[] = {{true, kFieldReal, 2, 2},  {true, kFieldReal, 1, 1}, {true, kFieldInteger, 0, 0},
                 {true, kFieldBool, 2, 0},  {true, kFieldReal, 0, 0}, {false, kFieldReal, 1, 1},
                 {false, kFieldReal, 0, 0}, {false, kFieldReal, 5, 0}};
    for (const Case& c : cases) {
        QemLayer layer;
        if (c.integerFirst) AddField(layer, kElmNode, kFieldInteger, "Depth");
        AddField(layer, kElmNode, kFieldReal, "Depth");
        AddField(layer, kElmNode, kFieldReal, "DEPTH");
        LayerDispMode entry;
        LayerDispField f;
        f.Name = QStringLiteral("Depth");
        f.Type = c.type;
        f.Order = c.order;
        f.DispKeyB = 1;
        entry.Fields[0] = {f};
        entry.ApplyToLayer(&layer);
        // Checks the other fields too, so keys written to more than one field of the same name
        // would fail.
        for (int i = 0; i < layer.GetElmDb(kElmNode)->GetFieldCount(); ++i)
            EXPECT_EQ(layer.GetElmDb(kElmNode)->GetField(i)->DispKeyB, i == c.expected ? 1 : 0)
                << "type " << c.type << " order " << c.order << " field " << i;
    }
}

TEST(LayerDispMode, BlockRoundTripAndEmptyFieldLists)
{
    QemLayer layer;
    Dress(layer);
    LayerDispMode entry;
    entry.FromLayer(&layer);
    // The replaced title brings in backslashes and characters outside ASCII, which a narrowing
    // text conversion would lose.
    entry.LayerTitle = QStringLiteral(u"\\海図\\Layer");

    ZuMemFile file;
    file.Write("pad", 3);  // offsets count from the block
    ASSERT_EQ(entry.WriteBlock(&file), 1);
    const uint64_t end = file.GetPosition();
    file.Seek(3, CFile::begin);
    LayerDispMode back;
    // The length passed is that of the block alone, without the 3 bytes of padding in front.
    ASSERT_EQ(back.ReadBlock(&file, int64_t(end - 3)), 1);
    EXPECT_EQ(back.LayerTitle, entry.LayerTitle);
    EXPECT_EQ(back.RenderTitles, entry.RenderTitles);
    EXPECT_EQ(back.NoAttrInq, 1);
    EXPECT_EQ(back.PolFillLevel, 4);
    EXPECT_EQ(back.ScaleCtrl.MinDenomi, 50000.0f);
    EXPECT_EQ(back.BkImage.ImagePath, QStringLiteral("back.tif"));
    for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(back.Disps[i].IsEqual(entry.Disps[i])) << i;
    for (size_t k = 0; k < 5; ++k) {
        ASSERT_EQ(back.Fields[k].size(), entry.Fields[k].size()) << k;
        for (size_t i = 0; i < back.Fields[k].size(); ++i) {
            EXPECT_EQ(back.Fields[k][i].Name, entry.Fields[k][i].Name);
            EXPECT_EQ(back.Fields[k][i].RenderSubKey, entry.Fields[k][i].RenderSubKey);
            EXPECT_EQ(back.Fields[k][i].Type, entry.Fields[k][i].Type);
        }
    }

    // No fields: the head's five field-list descriptors stay zero.
    LayerDispMode bare;
    ZuMemFile plain;
    bare.WriteBlock(&plain);
    std::vector<uint8_t> bytes(plain.GetLength());
    plain.SeekToBegin();
    plain.Read(bytes.data(), unsigned(bytes.size()));
    EXPECT_EQ(GetI32(bytes.data()), 672);
    EXPECT_EQ(GetI32(bytes.data() + 4), 7);
    // The five descriptors of 16 bytes take bytes 320 to 399; the loop also covers the 16 bytes
    // after them, up to 415.
    for (int i = 320; i < 416; ++i) ASSERT_EQ(bytes[size_t(i)], 0) << i;
    plain.SeekToBegin();
    // Leaves a stale field in the target, so the empty lists below show that reading replaces old
    // lists and does not append to them.
    back.Fields[1].push_back({});
    ASSERT_EQ(back.ReadBlock(&plain, int64_t(bytes.size())), 1);
    for (const auto& list : back.Fields) EXPECT_TRUE(list.empty());

    // Short or foreign heads.
    ZuMemFile tiny;
    tiny.Write(bytes.data(), 100);
    tiny.SeekToBegin();
    EXPECT_EQ(back.ReadBlock(&tiny, 100), 0);
    // Only the size word changes. A value other than 672 sends the block to the older reader, and
    // this test installs none, so the result is 0.
    PutI32(bytes.data(), 640);
    ZuMemFile older;
    older.Write(bytes.data(), unsigned(bytes.size()));
    older.SeekToBegin();
    EXPECT_EQ(back.ReadBlock(&older, int64_t(bytes.size())), 0);
}

TEST(LayerDispMode, DamagedFieldCountsStayInsideTheBlock)
{
    LayerDispMode entry;
    LayerDispField f;
    f.Name = QStringLiteral("x");
    entry.Fields[2] = {f, f};
    ZuMemFile file;
    entry.WriteBlock(&file);
    std::vector<uint8_t> bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), unsigned(bytes.size()));
    // The count sits 4 bytes into its descriptor: 320 + 16 x 2 + 4 = 356. The value is the largest
    // a signed 32-bit count can hold, yet the read still succeeds and yields the two entries that
    // were written.
    PutI32(bytes.data() + 320 + 16 * 2 + 4, 0x7FFFFFFF);  // count of kind 2
    ZuMemFile damaged;
    damaged.Write(bytes.data(), unsigned(bytes.size()));
    damaged.SeekToBegin();
    LayerDispMode back;
    ASSERT_EQ(back.ReadBlock(&damaged, int64_t(bytes.size())), 1);
    EXPECT_EQ(back.Fields[2].size(), 2u);
}

TEST(QemDispModeLayers, InitFromProjectTakesEveryPositionVisibleOrNot)
{
    FakeDispModeProject project;
    QemLayer* a = project.Add(QStringLiteral("\\Sea\\"), QStringLiteral("Depth"));
    QemLayer* b = project.Add(QStringLiteral("\\"), QStringLiteral("Coast"));
    b->SetVisible(0);
    QemDispMode mode;
    // With 1 as the second argument a hidden layer gets a blank entry, with no title and id 0, so
    // entry indexes still line up with layer positions. With 0, further down, the hidden layer is
    // recorded in full with status 2.
    mode.InitFromProject(&project, 1);
    ASSERT_EQ(mode.GetLayerDispModeCount(), 2);
    EXPECT_EQ(mode.GetLayerDispMode(0)->LayerTitle, QStringLiteral("\\Sea\\Depth"));
    EXPECT_EQ(mode.GetLayerDispMode(0)->LayerId, a->GetId());
    EXPECT_TRUE(mode.GetLayerDispMode(1)->LayerTitle.isEmpty());
    EXPECT_EQ(mode.GetLayerDispMode(1)->LayerId, 0);
    EXPECT_EQ(mode.GetLayerDispMode(2), nullptr);
    EXPECT_EQ(mode.GetLayerDispMode(-1), nullptr);

    mode.InitFromProject(&project, 0);
    EXPECT_EQ(mode.GetLayerDispMode(1)->LayerTitle, QStringLiteral("\\Coast"));
    EXPECT_EQ(mode.GetLayerDispMode(1)->Status, 2);
    // A null project empties the list, dropping the two entries taken before.
    mode.InitFromProject(nullptr, 0);
    EXPECT_EQ(mode.GetLayerDispModeCount(), 0);
}

TEST(QemDispModeLayers, ApplyToProjectFindsLayersByPathTails)
{
    FakeDispModeProject project;
    QemLayer* depth = project.Add(QStringLiteral("\\Sea\\"), QStringLiteral("Depth"));
    QemDispMode mode;
    LayerDispMode entry;
    entry.FromLayer(depth);
    entry.RenderTitles[1] = QStringLiteral("Night");
    // The title has a leading folder that the project lacks. Applying looks up the full title
    // first, then drops one leading piece at a time until a layer is found, here at the fourth
    // try.
    entry.LayerTitle = QStringLiteral("\\Old\\Sea\\Depth");
    mode.AddLayerDispMode(entry);
    mode.ApplyToProject(&project, 1);
    EXPECT_EQ(*depth->GetRenderTitle(kElmArc), QStringLiteral("Night"));
    EXPECT_EQ(project.findCalls,
              (QStringList{"\\Old\\Sea\\Depth", "Old\\Sea\\Depth", "Sea\\Depth", "Depth"}));
    // Layers in sub-folders keep their order.
    EXPECT_EQ(project.rebuilds, 0);
    // The order is rebuilt when the second argument is 1 and the project has no sub-folders; the
    // three calls show that either condition alone is not enough.
    project.subFolders = 0;
    mode.ApplyToProject(&project, 0);
    EXPECT_EQ(project.rebuilds, 0);
    mode.ApplyToProject(&project, 1);
    EXPECT_EQ(project.rebuilds, 1);
}

TEST(QemDispModeLayers, FindLayerDispModeByTitleThenTails)
{
    QemDispMode mode;
    LayerDispMode e;
    e.LayerTitle = QStringLiteral("\\X\\B");
    mode.AddLayerDispMode(e);
    // Reusing `e` works because the list keeps its own copy: entry 0 must still answer to its old
    // title.
    e.LayerTitle = QStringLiteral("C");
    mode.AddLayerDispMode(e);
    // The stored titles are cut down to tails, not the path asked for: B finds \X\B, but \C does
    // not find C, and \A\B finds nothing though both end in B. Case counts here, unlike in field
    // names, so x\b fails. An empty path matches no entry.
    struct Case {
        const char* path;
        int expected;  // entry index, -1 none
    } cases[] = {{"\\X\\B", 0}, {"\\A\\B", -1}, {"B", 0},    {"X\\B", 0},
                 {"C", 1},      {"", -1},       {"\\C", -1}, {"x\\b", -1}};
    for (const Case& c : cases) {
        LayerDispMode* found = mode.FindLayerDispMode(QString::fromUtf8(c.path));
        EXPECT_EQ(found, c.expected < 0 ? nullptr : mode.GetLayerDispMode(c.expected)) << c.path;
    }
}
