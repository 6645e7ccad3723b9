// The layer object: identity, titles, databases, switches, modified state,
// access through its project, display records and the background image.

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_notify.h"
#include "engine/base/testing/xml_fragments.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/fake_layer_image.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// Drives a QemLayer through its calls and checks what they return and what they change in its
// databases, project and image. The installed services, the static members of FakeLayerImage and
// the notify hook outlive a single test, so the tests that change them set them up first. The two
// tests with an image maker end by installing empty services, and the hook's user puts the
// previous one back. Where a test follows the modified state through several steps, ClearModified
// between them makes the next IsModified answer for the latest step alone.
int g_kind2 = 0;
int CountKind2(int32_t kind, int32_t, int32_t, int32_t, int64_t, int64_t)
{
    // Counts both directions of a change, since setting and clearing the modified state each
    // arrive as kind 2. The counter is a global because a plain function used as a hook has no
    // object to keep it in.
    if (kind == 2) ++g_kind2;
    return 0;
}

class CountingLayer : public QemLayer {
public:
    // Stands in for the real load and only counts the call. It leaves the load state alone, so a
    // test has to move the state on itself with SetLoadState.
    int LoadDeferred(int, ZuProgress*) override
    {
        ++loads;
        return 1;
    }
    int loads = 0;
};

}  // namespace

TEST(LayerObject, NewLayerTitleIdAndDatabases)
{
    QemLayer layer;
    EXPECT_EQ(layer.GetTitle(), QStringLiteral("Layer%1").arg(layer.GetId()));
    EXPECT_EQ(QemLayer::FromId(layer.GetId()), &layer);
    EXPECT_TRUE(QemLayer::IsAlive(&layer));
    EXPECT_FALSE(QemLayer::IsAlive(nullptr));
    EXPECT_FALSE(layer.IsModified());
    // These five kinds have a database from the start, untitled and with the layer as parent.
    // Kinds such as 8 and 21 have none and answer null, so callers with an arbitrary kind must
    // check.
    for (int kind : {1, 2, 3, 4, 5}) {
        QemDb* db = layer.GetElmDb(kind);
        ASSERT_NE(db, nullptr) << kind;
        EXPECT_TRUE(db->GetTitle().isEmpty());
        EXPECT_EQ(db->GetParent(), &layer);
        EXPECT_EQ(db->GetElmType(), kind);
    }
    EXPECT_EQ(layer.GetElmDb(8), nullptr);
    EXPECT_EQ(layer.GetElmDb(21), nullptr);
    EXPECT_EQ(layer.PolCPosType, 1);
    EXPECT_EQ(layer.ServerPort, 1020);
    EXPECT_EQ(layer.GetUndoSwitch(), 1);
    EXPECT_EQ(layer.GetCompactOnLoad(), 1);
    QemLayer second;
    EXPECT_GT(second.GetId(), layer.GetId());
}

TEST(LayerObject, RetitlingRenamesTheAutomaticDatabaseTitles)
{
    QemLayer layer;
    const QString old = layer.GetTitle();
    // Four cases are set up before the retitling: a title built from the layer's old one, a title
    // marked as kept, a user's title without the mark, and a cell title. The point database stays
    // untitled and still gets "Roads-Point".
    layer.GetElmDb(kElmNode)->SetTitle(old + QStringLiteral("-Node"));
    layer.GetElmDb(kElmArc)->SetTitle(QStringLiteral("Kept"));
    layer.SetDbTitleKept(kElmArc, 1);
    layer.GetElmDb(kElmPol)->SetTitle(QStringLiteral("Mine"));
    layer.GetElmDb(kElmCell)->SetTitle(QStringLiteral("Cells"));
    // The setup may itself have marked the layer or its databases, so the marks are cleared to let
    // the checks below see SetTitle alone.
    layer.ClearModified();
    layer.SetTitle(QStringLiteral("Roads"));
    EXPECT_EQ(layer.GetTitle(), QStringLiteral("Roads"));
    EXPECT_EQ(layer.GetElmDb(kElmNode)->GetTitle(), QStringLiteral("Roads-Node"));
    EXPECT_EQ(layer.GetElmDb(kElmArc)->GetTitle(), QStringLiteral("Kept"));
    // Not marked keep-title: renamed although it was the user's.
    EXPECT_EQ(layer.GetElmDb(kElmPol)->GetTitle(), QStringLiteral("Roads-Polygon"));
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetTitle(), QStringLiteral("Roads-Point"));
    EXPECT_EQ(layer.GetElmDb(kElmCell)->GetTitle(), QStringLiteral("Cells"));
    // The layer is modified; the databases keep their own state.
    EXPECT_TRUE(layer.QemBase::IsModified());
    // The qualified call skips the override and reads the object's own flag. For the layer this
    // matters, because its own IsModified also answers true for a modified database.
    EXPECT_FALSE(layer.GetElmDb(kElmNode)->QemBase::IsModified());
    EXPECT_EQ(layer.IsDbTitleKept(kElmArc), 1);
    EXPECT_EQ(layer.IsDbTitleKept(8), 0);
}

TEST(LayerObject, IdsMoveInTheRegistry)
{
    auto layer = std::make_unique<QemLayer>();
    const int32_t old = layer->GetId();
    // Setting the id the layer already has must not drop it from the registry, which could happen
    // if the old entry were removed after the new one was written.
    layer->SetId(old);
    EXPECT_EQ(QemLayer::FromId(old), layer.get());
    layer->SetId(old + 5000);
    EXPECT_EQ(layer->GetId(), old + 5000);
    EXPECT_EQ(QemLayer::FromId(old + 5000), layer.get());
    // The old id no longer answers with this layer.
    EXPECT_EQ(QemLayer::FromId(old), nullptr);
    // The id is saved first because the layer is gone after the reset. Its destructor has to take
    // the entry out, or FromId would hand back a dangling pointer.
    const int32_t id = layer->GetId();
    layer.reset();
    EXPECT_EQ(QemLayer::FromId(id), nullptr);
}

TEST(LayerObject, CreatedByClassNameAfterStartUp)
{
    // Comes before the lookup by name. Empty services are enough, as creating a layer needs no
    // image maker.
    InstallEngineLayerServices({});
    std::unique_ptr<QemBase> object = QemClassRegistry::Create(QStringLiteral("QemLayer"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), QStringLiteral("QemLayer"));
    EXPECT_NE(dynamic_cast<QemLayer*>(object.get()), nullptr);
}

TEST(LayerObject, DatabasesReplacedAndExchanged)
{
    QemLayer layer;
    QemDb* old = layer.GetElmDb(kElmPnt);
    const int32_t oldId = old->GetId();
    auto* fresh = new QemDb;
    const int32_t freshId = fresh->GetId();
    // Mode 2 exchanges the ids: the new database takes over the id of the one it replaces, so that
    // id still belongs to the layer's point database. The replaced one lives on with the other id,
    // and the caller has to delete it.
    EXPECT_EQ(layer.SetElmDb(kElmPnt, fresh, 2), 1);
    EXPECT_EQ(fresh->GetId(), oldId);
    EXPECT_EQ(old->GetId(), freshId);
    EXPECT_EQ(fresh->GetParent(), &layer);
    EXPECT_EQ(fresh->GetElmType(), kElmPnt);
    delete old;
    auto* third = new QemDb;
    EXPECT_EQ(layer.SetElmDb(kElmPnt, third, 1), 1);
    EXPECT_EQ(layer.GetElmDb(kElmPnt), third);
    // A kind the layer keeps no database for is refused with 0.
    EXPECT_EQ(layer.SetElmDb(kElmNrmPnt, third, 0), 0);
}

TEST(LayerObject, SwitchesMarkModifiedOnlyOnChange)
{
    QemLayer layer;
    // These calls write the values a new layer already has, so none of them may mark it modified.
    layer.SetNoTextAlign(0);
    layer.SetTextInScreen(0);
    layer.SetSortKey(0);
    ScaleDispControl same{};
    layer.SetScaleCtrl(same);
    EXPECT_FALSE(layer.IsModified());
    ScaleDispControl range{};
    range.Ctrl = 1;
    // The limit is a scale denominator, and larger scales pass: with 50000, a view at 1:25000 is
    // in range and one at 1:100000 is not.
    range.MinDenomi = 50000;
    layer.SetScaleCtrl(range);
    EXPECT_TRUE(layer.IsModified());
    layer.ClearModified();
    layer.SetScaleCtrl(range);
    EXPECT_FALSE(layer.IsModified());
    EXPECT_TRUE(layer.IsInScaleRange(25000));
    EXPECT_FALSE(layer.IsInScaleRange(100000));
    layer.SetTextInScreen(1);
    EXPECT_EQ(layer.GetTextInScreen(), 1);
    EXPECT_TRUE(layer.IsModified());
    // Written straight to the field. GetNoQDisp picks the value by its BK argument, so 1 reads
    // this 3 while 0 still reads its own 0.
    layer.NoQDispBk = 3;
    EXPECT_EQ(layer.GetNoQDisp(1), 3);
    EXPECT_EQ(layer.GetNoQDisp(0), 0);
}

TEST(LayerObject, ModifiedNotifiesOnceAndHonoursSuppression)
{
    QemLayer layer;
    // The previous hook is kept and put back further down. The checks in between are EXPECTs,
    // which carry on after a failure, so the restoring line is still reached.
    const QemNotifyHook previous = SetQemNotifyHook(&CountKind2);
    g_kind2 = 0;
    layer.SetModified(true);
    layer.SetModified(true);
    // The second SetModified(true) changes nothing and sends nothing. Clearing is a change again
    // and brings the count to 2.
    EXPECT_EQ(g_kind2, 1);
    layer.ClearModified();
    EXPECT_EQ(g_kind2, 2);
    layer.SetSuppressModified(1);
    layer.SetModified(true);
    EXPECT_FALSE(layer.IsModified());
    // A change made under suppression is dropped, not postponed: lifting it neither marks the
    // layer nor sends a notification, and the count stays at 2.
    layer.SetSuppressModified(0);
    EXPECT_FALSE(layer.IsModified());
    EXPECT_EQ(g_kind2, 2);
    SetQemNotifyHook(previous);
    // A modified database makes the layer modified.
    layer.GetElmDb(kElmArc)->SetModified(true);
    EXPECT_TRUE(layer.IsModified());
    const int64_t withDbs = layer.GetLastChangeTime(1);
    EXPECT_GE(withDbs, layer.GetLastChangeTime(0));
    // Has to reach the databases as well, since the arc database's flag alone would keep the layer
    // modified.
    layer.ClearModified();
    EXPECT_FALSE(layer.IsModified());
}

TEST(LayerObject, ShowingAHeaderOnlyLayerLoadsIt)
{
    CountingLayer layer;
    // State 1 is the header-only state. Hiding such a layer loads nothing, and the load comes with
    // the change from hidden to shown. In state 2 the same change loads nothing more.
    layer.SetLoadState(1);
    layer.SetVisible(0);
    EXPECT_EQ(layer.loads, 0);
    layer.SetVisible(0);
    layer.SetVisible(1);
    EXPECT_EQ(layer.loads, 1);
    layer.SetLoadState(2);
    layer.SetVisible(0);
    layer.SetVisible(1);
    EXPECT_EQ(layer.loads, 1);
}

TEST(LayerObject, AccessPassesThroughTheProject)
{
    ProjectScope scope;
    QemLayer layer;
    layer.SetProject(&scope.project);
    EXPECT_EQ(layer.GetElmDb(kElmArc)->GetProjectId(), scope.project.GetId());
    scope.project.SetAccessLevels({0, 5, 5, 5});
    // Both sets of levels have to be met. Level 3 reaches the layer's 2 but not the project's 5
    // and is refused; level 5 passes both. With option bit 0 set only the layer's 2 counts, so 3
    // is enough.
    layer.SetAccessLevels({0, 2, 2, 2});
    EXPECT_FALSE(layer.HasAccessLevel1(3));
    EXPECT_TRUE(layer.HasAccessLevel1(5));
    EXPECT_FALSE(layer.SetEditable(3, 0));
    // Access option bit 0: the project is not asked.
    layer.SetAccessOptions(1);
    EXPECT_TRUE(layer.HasAccessLevel1(3));
    EXPECT_TRUE(layer.SetShowable(3, 0));
    EXPECT_FALSE(layer.IsShowable(3));
    // Showing a layer marks its project modified.
    scope.project.ClearModified();
    layer.SetVisible(0);
    EXPECT_TRUE(scope.project.IsModified());
    // Detaches the layer while both objects are alive. Locals go in reverse order, so the layer is
    // then destroyed before the project.
    layer.SetProject(nullptr);
}

TEST(LayerObject, DisplayRecordDefaults)
{
    QemLayer layer;
    // Shape switches on, by kind and BK.
    const struct {
        int kind;
        // Bit k stands for LDShape[k]. For arcs, 0x07 means entries 0, 1 and 2 are on for BK 0,
        // and 0x05 means entries 0 and 2 for BK 1.
        uint8_t bk0, bk1;
    } cases[] = {{kElmNode, 0x03, 0x00},
                 {kElmArc, 0x07, 0x05},
                 {kElmPol, 0x01, 0x01},
                 {kElmPnt, 0x03, 0x03},
                 {kElmCell, 0x01, 0x01}};
    for (const auto& c : cases) {
        for (int bk = 0; bk < 2; ++bk) {
            const LayerDisp* d = layer.GetLayerDisp(c.kind, bk);
            ASSERT_NE(d, nullptr);
            uint8_t bits = 0;
            for (int k = 0; k < 8; ++k) bits |= static_cast<uint8_t>(d->LDShape[static_cast<size_t>(k)] << k);
            EXPECT_EQ(bits, bk ? c.bk1 : c.bk0) << c.kind << " " << bk;
            EXPECT_EQ(d->SizeFix, 1);
            EXPECT_EQ(d->LDAttrib[6], 1);
        }
    }
    EXPECT_EQ(layer.GetLayerDisp(8, 0), nullptr);
    LayerDisp copy = *layer.GetLayerDisp(kElmArc, 1);
    // An equal record is not stored: the result is 0 and the layer stays unmodified. One differing
    // field, as with NoMark below, gives 1 and marks it.
    EXPECT_EQ(layer.SetLayerDisp(kElmArc, 1, copy), 0);
    EXPECT_FALSE(layer.IsModified());
    copy.NoMark = 1;
    EXPECT_EQ(layer.SetLayerDisp(kElmArc, 1, copy), 1);
    EXPECT_TRUE(layer.IsModified());
    // A BK of 7 reads the record just written under 1, so an index past 1 does not run off the
    // pair.
    EXPECT_EQ(layer.GetLayerDisp(kElmArc, 7)->NoMark, 1);
    EXPECT_EQ(layer.SetLayerDisp(kElmNrmPnt, 0, copy), 0);
}

TEST(LayerObject, RenderTitles)
{
    QemLayer layer;
    // Kind 0 sets the title for all five kinds at once, while a real kind changes just its own.
    layer.SetRenderTitle(0, QStringLiteral("Chart"));
    for (int kind : {1, 2, 3, 4, 5}) EXPECT_EQ(*layer.GetRenderTitle(kind), QStringLiteral("Chart"));
    layer.SetRenderTitle(kElmArc, QStringLiteral("Roads"));
    EXPECT_EQ(*layer.GetRenderTitle(kElmArc), QStringLiteral("Roads"));
    EXPECT_EQ(layer.GetRenderTitle(8), nullptr);
    EXPECT_TRUE(layer.IsModified());
}

TEST(LayerObject, RecalcAllGivesChildrenTheirParent)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    const int32_t n = AddNode(layer, 2, 2);
    // The ring starts and ends at the same node, so one arc closes the island's boundary by
    // itself.
    const int32_t ring = AddArc(layer, n, n, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
    const int32_t island = AddPol(layer, {ring}, 1);
    // Breaks only the child's side of the link. The flag 0x20000000 makes RecalcAll leave parents
    // as they are, so PAR stays 0; without it PAR returns to 1.
    layer.GetPol(island)->PAR = 0;
    EXPECT_FALSE(LayerInvariantsHold(layer));
    layer.RecalcAll(0x20000000);
    EXPECT_EQ(layer.GetPol(island)->PAR, 0);
    layer.RecalcAll(0);
    EXPECT_EQ(layer.GetPol(island)->PAR, 1);
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST(LayerObject, BackgroundImageIsSearchedLoadedAndKept)
{
    FakeLayerImage::Reset();
    QemLayerServices services;
    services.imageMaker = &FakeLayerImage::Make;
    InstallEngineLayerServices(services);
    QemLayer layer;
    layer.GetLayerImage().ImagePath = QStringLiteral("chart.png");
    // Nothing loads: null, and the next call tries again.
    FakeLayerImage::loadable = false;
    EXPECT_EQ(layer.GetBkImage(0), nullptr);
    // The file does not exist, yet its path is still handed to the image, unchanged. The failed
    // attempt is recorded too, which is why the later success makes two loads.
    EXPECT_EQ(FakeLayerImage::loadedPaths, QStringList({QStringLiteral("chart.png")}));
    FakeLayerImage::loadable = true;
    QemLayerImage* image = layer.GetBkImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FakeLayerImage::loadedPaths.size(), 2);
    EXPECT_FALSE(image->GetImageBase()->IsModified());
    // With pixels it is handed back with the layer's frame, unloaded.
    CoordInfoRecord frame;
    layer.GetRecord(frame);
    frame.Type = CoordInfo::kPlane;
    layer.SetRecord(frame);
    // Marks the image so the next GetBkImage can be seen to keep the flag. A reload would have
    // cleared it, as the first load left the image unmodified.
    image->GetImageBase()->SetModified(true);
    EXPECT_EQ(layer.GetBkImage(0), image);
    EXPECT_EQ(FakeLayerImage::loadedPaths.size(), 2);
    // The cast holds because the installed maker, FakeLayerImage::Make, created this image.
    EXPECT_EQ(static_cast<FakeLayerImage*>(image)->frame.Type, CoordInfo::kPlane);
    EXPECT_TRUE(image->GetImageBase()->IsModified());
    layer.ClearModified();
    EXPECT_FALSE(image->GetImageBase()->IsModified());
    InstallEngineLayerServices({});
}

TEST(LayerObject, BackgroundImageBesideTheLayerFile)
{
    FakeLayerImage::Reset();
    QemLayerServices services;
    services.imageMaker = &FakeLayerImage::Make;
    InstallEngineLayerServices(services);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty file is enough: the search needs it to exist, and the fake image does not depend on
    // its content.
    QFile png(dir.filePath(QStringLiteral("chart.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.close();
    QemLayer layer;
    layer.SetPathName(dir.filePath(QStringLiteral("roads.nav")));
    layer.GetLayerImage().ImagePath = QStringLiteral("chart.png");
    ASSERT_NE(layer.GetBkImage(0), nullptr);
    // Found beside the layer, and the path kept as found.
    EXPECT_TRUE(FakeLayerImage::loadedPaths.last().endsWith(QStringLiteral("chart.png")));
    // Together with the line above, this shows that the bare name was completed with a folder
    // before loading.
    EXPECT_NE(FakeLayerImage::loadedPaths.last(), QStringLiteral("chart.png"));
    EXPECT_EQ(layer.GetLayerImage().ImagePath, FakeLayerImage::loadedPaths.last());

    // A path that leads out of the layer's folder is not followed.
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    QemLayer stray;
    stray.SetPathName(dir.filePath(QStringLiteral("roads.nav")));
    stray.GetLayerImage().ImagePath = outside.fileName();
    // Taken before the call, so an unchanged count proves the path was turned down before any load
    // was tried, not that a load failed.
    const qsizetype loads = FakeLayerImage::loadedPaths.size();
    EXPECT_EQ(stray.GetBkImage(0), nullptr);
    EXPECT_EQ(FakeLayerImage::loadedPaths.size(), loads);

    // Flag 2: the path as it stands.
    QemLayer plain;
    plain.SetPathName(dir.filePath(QStringLiteral("roads.nav")));
    plain.GetLayerImage().ImagePath = QStringLiteral("chart.png");
    // The same file still lies beside the layer, but with flag 2 the bare name reaches the image
    // without a search.
    ASSERT_NE(plain.GetBkImage(2), nullptr);
    EXPECT_EQ(FakeLayerImage::loadedPaths.last(), QStringLiteral("chart.png"));
    InstallEngineLayerServices({});
}

TEST(LayerObject, WithoutAnImageServiceThereIsNoImage)
{
    // Clears whatever an earlier test installed, so the result does not depend on the order of the
    // tests.
    InstallEngineLayerServices({});
    QemLayer layer;
    layer.GetLayerImage().ImagePath = QStringLiteral("chart.png");
    EXPECT_EQ(layer.GetBkImage(0), nullptr);
}

TEST(LayerObject, DisplayRecordsThroughTheEngineXmlForm)
{
    QemLayer layer;
    LayerDisp arc = *layer.GetLayerDisp(kElmArc, 1);
    arc.LDShape = {1, 1, 1, 1, 0, 0, 0, 1};
    arc.NoGdiplus = 1;
    arc.FontColor = 0x00123456;
    arc.Font.lfHeight = -15;
    layer.SetLayerDisp(kElmArc, 1, arc);
    LayerDisp cell = *layer.GetLayerDisp(kElmCell, 0);
    // Set so that its absence after reading can be noticed: the new layer's own 0 must survive
    // there.
    cell.NoMark = 1;
    layer.SetLayerDisp(kElmCell, 0, cell);

    // Ten records: five kinds with two BK values each.
    std::array<LayerDispFields, 10> fields;
    layer.GetLayerDispFields(fields);
    const QString xml = QemTesting::Write([&](ZuXmlWriter& w) {
        // The wrapper gives the document a single root, whose children are the records read back
        // one by one below.
        w.Printf(0, u"<LayerDisps>");
        WriteLayerDispsXml(&w, 1, fields.data());
        w.Printf(0, u"</LayerDisps>");
    });
    QemTesting::Doc doc(xml);
    ASSERT_TRUE(doc.ok);
    QemLayer back;
    std::array<LayerDispFields, 10> read;
    // Filled from the new layer before reading, so a record that the XML lacks keeps that layer's
    // values when the whole array is stored back.
    back.GetLayerDispFields(read);
    const ZuXmlElement* list = doc.Element();
    for (int i = 0; i < list->GetChildCount(); ++i)
        doc.parser.ReadLayerDisp(static_cast<const ZuXmlElement*>(list->GetChild(i)), read.data());
    back.SetLayerDispFields(read);
    const LayerDisp* got = back.GetLayerDisp(kElmArc, 1);
    EXPECT_EQ(got->LDShape, arc.LDShape);
    EXPECT_EQ(got->NoGdiplus, 1);
    EXPECT_EQ(got->FontColor, 0x00123456u);
    EXPECT_EQ(got->Font.lfHeight, -15);
    // The cell pair has no XML form: the new layer's record stays.
    EXPECT_EQ(back.GetLayerDisp(kElmCell, 0)->NoMark, 0);
    EXPECT_TRUE(back.GetLayerDisp(kElmNode, 0)->IsEqual(*layer.GetLayerDisp(kElmNode, 0)));
}
