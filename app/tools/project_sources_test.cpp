// The project's wide-area areaSlots as snapping, the point inquiry and the
// marina list reach them through the sources the program installs.
#include "app/tools/project_sources.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTableWidget>

#include "app/tools/database_list_dlg.h"
#include "app/tools/mark_tool_site.h"
#include "app/tools/qem_track_range_op.h"
#include "app/tools/testing/fake_flag_site.h"
#include "app/tools/testing/track_fixture.h"
#include "engine/base/qem_class_registry.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_waline.h"
#include "engine/web/web_services.h"

namespace {

constexpr int kPnt = 4;

// Runs each test on the project of TrackTest with the sources installed over it, and keeps the
// project's slot manager in line_ for building slots by hand.
class SlotSourcesTest : public TrackTest {
protected:
    void SetUp() override
    {
        // The project makes its slot manager by class name.
        if (!QemClassRegistry::IsRegistered(QStringLiteral("QemWaLine"))) InstallEngineWebServices();
        TrackTest::SetUp();
        InstallProjectToolSources();
        line_ = dynamic_cast<QemWaLine*>(project_->GetWaLine());
        ASSERT_NE(line_, nullptr);
    }
    void TearDown() override
    {
        // Comes before the base teardown, so the shared inquiry object drops its manager and held
        // layers while the fixture's project is still there.
        RemoveProjectToolSources();
        TrackTest::TearDown();
    }
    // The number AddSlot answers is one above the index GetSlot takes.
    QemWvecSlot* AddSlot(const QString& title) { return line_->GetSlot(line_->AddSlot(title) - 1); }
    // A layer in the chart's frame held by the slot's cache under its path.
    std::shared_ptr<QemLayer> Entry(const QString& path)
    {
        auto layer = std::make_shared<QemLayer>();
        // With the chart's own record, coordinates put into this layer mean the same places as the
        // chart's.
        layer->SetRecord(project_->GetCurLayer()->Rec());
        layer->SetPathName(path);
        return layer;
    }
    int Put(QemWvecSlot* slot, const std::shared_ptr<QemLayer>& layer) { return slot->AddLayer(layer, 1); }
    template <typename T>
    T* Start()
    {
        // StartTool takes over the tool, so the raw pointer is for calling it only and must not be
        // deleted by the test.
        auto tool = std::make_unique<T>();
        T* raw = tool.get();
        EXPECT_EQ(ZuTrack::StartTool(std::move(tool), {}, 0), QemTrack::kStartResult);
        return raw;
    }

    QemWaLine* line_ = nullptr;
};

// Checks that a slot's layer is snapped to and that each switch alone is enough to stop it. The
// node lies 20 to the right of the pointer, so a hit moves p.x from 1000 to 1020.
TEST_F(SlotSourcesTest, SnapReachesTheSlotsLayersUnderTheirSwitches)
{
    CKiv2View& view = ShownView();
    QemWvecSlot* slot = AddSlot(QStringLiteral("等深線"));
    auto layer = Entry(QStringLiteral("/charts/depth.nav"));
    const _FPOINT node[] = {{1020, 1000}, {1020, 1400}};
    ASSERT_GT(layer->AddArc(node, 2, 0), 0);
    ASSERT_GE(Put(slot, layer), 0);
    auto* tool = Start<QemTrackRangeOp>();

    struct Case {
        const char* name;
        std::function<void()> set;
        bool snaps;
    } cases[] = {
        {"a node of a slot's layer", [] {}, true},
        {"the slot kept out of picking", [&] { slot->SetAttrInqFlags(1); }, false},
        {"the slot hidden", [&] { slot->SetVisible(0); }, false},
        {"the entry switched off", [&] { slot->GetLayerInfo(0)->Status = 0; }, false},
        {"the display mode without areaSlots", [&] { project_->GetDispMode()->GetParams()->WaLine = 0; },
         false},
    };
    for (const Case& c : cases) {
        // All switches go back on before each case, so a miss can come only from the one that
        // c.set turns off.
        slot->SetAttrInqFlags(0);
        slot->SetVisible(1);
        slot->GetLayerInfo(0)->Status = 1;
        project_->GetDispMode()->GetParams()->WaLine = 1;
        c.set();
        _FPOINT p(1000, 1000);
        EXPECT_EQ(tool->Snap(&view, p, 0x10001, 0, nullptr), c.snaps ? 1 : 0) << c.name;
        if (c.snaps) {
            EXPECT_DOUBLE_EQ(p.x, 1020) << c.name;
        }
    }
    // A slot following a project layer of its title: that layer decides.
    project_->GetDispMode()->GetParams()->WaLine = 1;
    slot->SetLayerSlave(1);
    auto* master = new QemLayer;
    // Copies just the coordinate part of the current layer, giving the new layer the same frame
    // without its elements.
    static_cast<CoordInfo&>(*master) = *static_cast<CoordInfo*>(project_->GetCurLayer());
    master->SetTitle(QStringLiteral("等深線"));
    project_->AttachLayer(master);
    // With the slot itself hidden, the snap below can succeed only through the visible master.
    slot->SetVisible(0);
    master->SetVisible(1);
    _FPOINT p(1000, 1000);
    EXPECT_EQ(tool->Snap(&view, p, 0x10001, 0, nullptr), 1);
    master->SetVisible(0);
    // The hit before this moved p onto the node, so it is put back to the starting place.
    p = _FPOINT(1000, 1000);
    EXPECT_EQ(tool->Snap(&view, p, 0x10001, 0, nullptr), 0);
}

// Checks the path for indexed files, where one entry holds many layers and PickWideArea reads the
// items that meet the aperture.
TEST_F(SlotSourcesTest, SnapReadsTheItemsOfAnIndexedSlotFile)
{
    CKiv2View& view = ShownView();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.wnav"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KIV_RESOURCE_FOLDER "/../../engine/web/testdata/items.wnav"), path));
    QemWvecSlot* slot = AddSlot(QStringLiteral("海岸線"));
    _QemLayerInfoSt entry;
    entry.Status = 1;
    // The record names its path and title by the ids of texts stored in the slot, so these must be
    // added before PutLayerInfo.
    entry.PathId = slot->AddText(path);
    entry.TitleId = slot->AddText(QStringLiteral("海岸線"));
    ASSERT_EQ(slot->PutLayerInfo(entry), 0);
    // A vertex of the first item's layer, as the file holds it.
    std::vector<int> items;
    // A box of a billion units each way is meant to meet the items wherever the file places them.
    ASSERT_GT(slot->FindWnavItems(0, FRect(-1e9, -1e9, 1e9, 1e9), items), 0);
    std::shared_ptr<QemLayer> item = slot->GetWnavItemLayer(0, items[0]);
    ASSERT_TRUE(item);
    const LayerArc* arc = nullptr;
    // Arcs are numbered from 1. The first with at least two points supplies the vertex to aim at.
    for (int32_t a = 1; !arc && a <= item->GetArcCountEx(); ++a)
        if (const LayerArc* candidate = item->GetArc(a); candidate && candidate->Count >= 2) arc = candidate;
    ASSERT_NE(arc, nullptr);
    const _FPOINT vertex = arc->AP[0];
    auto* tool = Start<QemTrackRangeOp>();
    // The tiny offset lets the checks below tell a point moved onto the vertex from one left where
    // it was.
    _FPOINT p(vertex.x + 1e-6, vertex.y + 1e-6);
    ASSERT_EQ(tool->Snap(&view, p, 0x10001, 0, nullptr), 1);
    EXPECT_DOUBLE_EQ(p.x, vertex.x);
    EXPECT_DOUBLE_EQ(p.y, vertex.y);
}

// Checks the two ways slot arcs enter a snap: as candidates that must beat the chart's own, and as
// partners for crossings with the chart's arcs.
TEST_F(SlotSourcesTest, ASlotCandidateMustBeNearerAndItsArcsCrossTheChartsArcs)
{
    CKiv2View& view = ShownView();
    QemLayer* chart = project_->GetCurLayer();
    const _FPOINT own[] = {{990, 600}, {990, 1400}};
    ASSERT_GT(chart->AddArc(own, 2, 0), 0);
    QemWvecSlot* slot = AddSlot(QStringLiteral("航路"));
    auto layer = Entry(QStringLiteral("/charts/lane.nav"));
    const _FPOINT far[] = {{1025, 600}, {1025, 1400}};
    const _FPOINT across[] = {{600, 1030}, {1400, 1030}};
    ASSERT_GT(layer->AddArc(far, 2, 0), 0);
    ASSERT_GT(layer->AddArc(across, 2, 0), 0);
    ASSERT_GE(Put(slot, layer), 0);
    auto* tool = Start<QemTrackRangeOp>();
    // The chart's arc is nearer than the slot's: both stay as they were.
    _FPOINT p(1000, 1000);
    // The chart's arc is 10 away at (990, 1000) and the slot's is 25 away at (1025, 1000), so the
    // slot's candidate fails the distance test in PickWideArea.
    ASSERT_EQ(tool->Snap(&view, p, 0x11008, 0, nullptr), 1);
    EXPECT_NEAR(p.x, 990, 1e-9);
    EXPECT_NEAR(p.y, 1000, 1e-9);
    // Crossings only: the chart's arc with the slot's cross arc.
    p = _FPOINT(1000, 1020);
    // Bit 0x20 asks for the arcs. The crossing at (990, 1030) is about 14 from the pointer; the
    // slot's own two arcs meet at (1025, 1030), about 27 away, and must not win.
    ASSERT_EQ(tool->Snap(&view, p, 0x11021, 0, nullptr), 1);
    EXPECT_NEAR(p.x, 990, 1e-9);
    EXPECT_NEAR(p.y, 1030, 1e-9);
}

// Checks what the inquiry is told of a slot and an entry, then how long a layer handed out stays
// alive.
TEST_F(SlotSourcesTest, TheInquirysViewOfASlotAndItsHeldLayers)
{
    ShownView();
    QemWvecSlot* slot = AddSlot(QStringLiteral("施設・境界線等"));
    auto layer = Entry(QStringLiteral("/charts/facilities.nav"));
    const _FPOINT at(500, 500);
    ASSERT_GT(layer->AddPnt(1, &at, 0), 0);
    ASSERT_EQ(Put(slot, layer), 0);
    // Slot only reports this flag and GetLayer does not look at it: leaving the slot out is up to
    // the caller.
    slot->SetAttrInqFlags(1);
    WideAreaSlots* areaSlots = GetWideAreaSlots(project_.get());
    ASSERT_NE(areaSlots, nullptr);
    const int s = areaSlots->FindSlot(QStringLiteral("施設・境界線等"));
    ASSERT_EQ(s, line_->GetSlotCount() - 1);
    const WideAreaSlotInfo info = areaSlots->Slot(s, 25000);
    EXPECT_EQ(info.entryCount, 1);
    EXPECT_TRUE(info.noAttrInq);
    EXPECT_FALSE(info.hidden);
    const WideAreaEntryInfo entry = areaSlots->Entry(s, 0, 25000);
    EXPECT_EQ(entry.table, QStringLiteral("/charts/facilities.nav"));
    EXPECT_NE(entry.status, 0);
    // The entry's extent comes from its frame, not its single point at (500, 500), so its right
    // edge is the chart's 2000.
    EXPECT_NEAR(entry.frameExtent.x1, 2000, 1e-6);
    // The layer handed out outlives its eviction until the event ends.
    QemLayer* raw = areaSlots->GetLayer(s, 0);
    ASSERT_EQ(raw, layer.get());
    // Dropping the test's reference and then the cache's leaves the pin in held_ to keep raw
    // valid.
    layer.reset();
    line_->ClearCache();
    EXPECT_EQ(raw->GetPntCountEx(), 1);
    // Runs the zero-delay timer that empties held_. From here on raw must not be used.
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<WaLineInquirySlots*>(areaSlots)->GetHeldCount(), 0u);
    // Evicted and not on disk: none.
    EXPECT_EQ(areaSlots->GetLayer(s, 0), nullptr);
}

// Checks that snapping finds a drawn line in a one-bit image, and only once the image counts as
// read. At 10 m a pixel, the middle of column 102 is 102.5 x 10 = 1025 m.
TEST_F(SlotSourcesTest, SnapFindsALineOfABilevelImageLayerEntry)
{
    CKiv2View& view = ShownView();
    // A 200 x 200 pixel scan over the chart's 2000 m square with a line
    // along pixel column 102 (x = 1025 m).
    QemImage scan;
    // Index 0 is white and index 1 black, so clearing the bits makes blank paper and each bit set
    // is ink.
    const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ASSERT_TRUE(scan.Create(200, 200, 1, 2, table, 0));
    std::fill(scan.GetBits(), scan.GetBits() + scan.GetRowBytes() * 200, uint8_t(0));
    // Draws a line three pixels wide, leaving 20 rows free at both ends. The leftmost pixel of a
    // byte is its top bit: column 101 is byte 12, mask 0x80 >> 5 = 0x04.
    for (int y = 20; y < 180; ++y)
        for (int x = 101; x <= 103; ++x)
            scan.GetBits()[y * scan.GetRowBytes() + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.bmp"));
    int code = 0;
    ASSERT_TRUE(scan.Save(path, &code, nullptr)) << code;
    auto* wai = dynamic_cast<QemWai*>(project_->GetWai());
    ASSERT_NE(wai, nullptr);
    QemWaiLayer* layer = wai->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 200;
    header.biHeight = 200;
    header.biBitCount = 1;
    ASSERT_EQ(layer->AddImage(path, project_->GetCurLayer()->Rec(), header, 0), 1);
    auto* tool = Start<QemTrackRangeOp>();
    // An entry not read yet is left alone; once drawn it is searched.
    _FPOINT p(1000, 1000);
    EXPECT_EQ(tool->Snap(&view, p, 0x400000, 0, nullptr), 0);
    // Sets by hand the bit that SnapToImages requires, in place of drawing the view.
    layer->GetImage(0)->State |= 1;
    EXPECT_EQ(tool->Snap(&view, p, 0x400000, 0, nullptr), 1);
    // Six metres is a little over half a pixel, so a hit on either outer column's centre, 10 m
    // off, would fail.
    EXPECT_NEAR(p.x, 1025, 6);
    EXPECT_NEAR(p.y, 1000, 6);
    // This point is inside the image but 275 m from the line, which shows that lying within the
    // frame is not enough.
    p = _FPOINT(1300, 1000);
    EXPECT_EQ(tool->Snap(&view, p, 0x400000, 0, nullptr), 0);
}

// Checks the list from the slot's records through to the flag and the view's centre.
TEST_F(SlotSourcesTest, TheMarinaListReadsTheFacilitiesSlot)
{
    CKiv2View& view = ShownView();
    FlagSite site;
    QemWvecSlot* slot = AddSlot(QStringLiteral("施設・境界線等"));
    auto layer = Entry(QStringLiteral("/charts/facilities.nav"));
    QemDb* db = layer->GetElmDb(kPnt);
    db->AddNamedField(1, QStringLiteral("分類"), 0, 16);
    db->AddNamedField(0, QStringLiteral("名称"), 0, 64);
    // Categories 530 and 550 belong in the list and 600 does not, so three points must give two
    // rows.
    const struct {
        int category;
        const char16_t* name;
        _FPOINT at;
    } points[] = {
        {530, u"浦賀マリーナ", {700, 900}}, {600, u"灯標", {800, 900}}, {550, u"海の駅", {900, 1200}}};
    for (const auto& p : points) {
        const int32_t n = layer->AddPnt(1, &p.at, 0);
        // Column 0 is the category and column 1 the name; n is the number AddPnt gave the point,
        // which ties the record to it.
        db->SetValueText(0, n, QString::number(p.category));
        db->SetValueText(1, n, QString::fromUtf16(p.name));
    }
    ASSERT_EQ(Put(slot, layer), 0);
    auto* dialog = new CDatabaseListDlg({[this] { return project_.get(); }, [&view] { return &view; }},
                                        QStringLiteral("施設・境界線等"));
    ASSERT_EQ(dialog->List()->rowCount(), 2);
    EXPECT_EQ(dialog->List()->item(1, 1)->text(), QStringLiteral("海の駅"));
    // Selecting the second row must put one flag on that point and centre the view there.
    dialog->List()->selectRow(1);
    ASSERT_EQ(site.flags.size(), 1u);
    EXPECT_DOUBLE_EQ(site.flags[0].x, 900);
    ViewPos pos;
    ASSERT_TRUE(view.GetViewPos(pos));
    EXPECT_NEAR(pos.cx, 900, 1e-6);
    EXPECT_NEAR(pos.cy, 1200, 1e-6);
    delete dialog;
}

}  // namespace
