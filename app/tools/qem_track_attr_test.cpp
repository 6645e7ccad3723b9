/*
 * Drives the point inquiry tool with simulated clicks on a small chart and checks the rows of its
 * window, the status text, the flag marks and the message boxes. Each test builds its layers or
 * targets, starts the tool through the fixture, clicks, then compares. InquirySite stands in for
 * the document and records what the tool asks of it, while FakeSlots serves wide-area layers owned
 * by the test. Both are reached through global hooks, so they must be unhooked before the objects
 * behind them are used again.
 */
#include "app/tools/qem_track_attr.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <functional>
#include <map>
#include <memory>

#include "app/nav/ais_target_table.h"
#include "app/nav/testing/fake_nav_host.h"
#include "app/nav/tide_dlg.h"
#include "app/shell/kiv_message_box.h"
#include "app/tools/inquiry_sources.h"
#include "app/tools/mark_tool_site.h"
#include "app/tools/qem_track_attr2.h"
#include "app/tools/testing/track_fixture.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"

namespace {

constexpr int kArc = 1, kPol = 3, kPnt = 4;

// The document's side: flag marks and boxes recorded.
class InquirySite : public MarkToolSite {
public:
    // Registers itself as the global site. As a member of the fixture it outlives the test body
    // and TearDown, so a tool ended there still finds a site.
    InquirySite() { SetMarkToolSite(this); }
    ~InquirySite() override { SetMarkToolSite(nullptr); }
    InquirySite(const InquirySite&) = delete;
    InquirySite& operator=(const InquirySite&) = delete;
    // flags keeps the history of marks and is not emptied by ClearFlagMarks; shown tells whether a
    // mark stands now. A test can therefore read where the last mark was after it has been
    // removed.
    void SetFlagMark(const _FPOINT& point, int) override
    {
        flags.push_back(point);
        shown = true;
    }
    void ClearFlagMarks() override { shown = false; }
    void RefreshView() override {}
    int RunTideDialog(CTideTableDlg& dialog) override
    {
        tides << dialog.stationName;
        return IDOK;
    }
    int MessageBox(const QString& text, unsigned) override
    {
        boxes << text;
        return IDOK;
    }
    void ActivateMainWindow() override {}
    QString TideDataFolder() override { return QString(); }

    std::vector<_FPOINT> flags;
    bool shown = false;
    QStringList boxes, tides;
};

// Wide-area slots over layers the test makes.
class FakeSlots : public WideAreaSlots {
public:
    // entries and layers run in parallel: the same entry index picks from both, so they need equal
    // length. The layers are borrowed from the test, which must keep them alive while clicks are
    // made.
    struct Held {
        WideAreaSlotInfo info;
        std::vector<WideAreaEntryInfo> entries;
        std::vector<QemLayer*> layers;
    };
    int SlotCount() override { return int(areaSlots.size()); }
    WideAreaSlotInfo Slot(int s, double) override { return areaSlots[size_t(s)].info; }
    WideAreaEntryInfo Entry(int s, int e, double) override { return areaSlots[size_t(s)].entries[size_t(e)]; }
    QemLayer* GetLayer(int s, int e) override
    {
        // Counted by entry index alone, without the slot, which is enough for a test with a single
        // slot.
        ++loads[e];
        return areaSlots[size_t(s)].layers[size_t(e)];
    }
    std::vector<Held> areaSlots;
    std::map<int, int> loads;
};

int32_t Field(QemLayer& layer, int kind, const QString& name)
{
    QemDb* db = layer.GetElmDb(kind);
    db->AddNamedField(0, name, 0, 64);
    // The new field is appended, so its index is the last one.
    return db->GetFieldCount() - 1;
}

int32_t AddPoint(QemLayer& layer, double x, double y, const QString& name)
{
    const _FPOINT at(x, y);
    const int32_t p = layer.AddPnt(1, &at, 0);
    QemDb* db = layer.GetElmDb(kPnt);
    int32_t f = db->FindField(QStringLiteral("名称"));
    // The field is made for the first point and found again for later ones, so a layer gets just
    // one name column.
    if (f < 0) f = Field(layer, kPnt, QStringLiteral("名称"));
    db->SetValueText(f, p, name);
    return p;
}

// Makes one polygon from one arc. The caller closes the ring by repeating its first point, and
// rebuilds the arc and polygon links once all rings are in.
int32_t AddRing(QemLayer& layer, const std::vector<_FPOINT>& ring, const QString& name)
{
    const int32_t arc = layer.AddArc(ring.data(), int32_t(ring.size()), 0);
    const int32_t pol = layer.AddPol(&arc, 1, 0, 0);
    QemDb* db = layer.GetElmDb(kPol);
    int32_t f = db->FindField(QStringLiteral("名称"));
    if (f < 0) f = Field(layer, kPol, QStringLiteral("名称"));
    db->SetValueText(f, pol, name);
    return pol;
}

class PointInquiryTest : public TrackTest {
protected:
    void TearDown() override
    {
        // A test's accessor may capture slots that were local to its body and are already
        // destroyed here, so it is dropped before the base teardown runs.
        SetWideAreaAccess(nullptr);
        TrackTest::TearDown();
        QemTrackAttr::CloseInquiryDialogs();
    }
    // A plane layer of the project over the chart, attached (not current).
    QemLayer* AddLayer(const QString& title)
    {
        auto* layer = new QemLayer;
        layer->SetTitle(title);
        // Sharing the chart's record puts the new layer in the same coordinates, so tests can use
        // one set of numbers for both.
        layer->SetRecord(project_->GetCurLayer()->Rec());
        project_->AttachLayer(layer);
        layer->SetVisible(1);
        return layer;
    }
    QemTrackAttr* Start()
    {
        // A 1 mm aperture: about 40 metres on this chart.
        Env().ApertureSize = 1;
        // StartTool takes ownership; the raw pointer returned is borrowed and ends with the tool.
        // The aperture is set beforehand so that it already holds for the first click.
        auto tool = std::make_unique<QemTrackAttr>();
        QemTrackAttr* raw = tool.get();
        EXPECT_EQ(ZuTrack::StartTool(std::move(tool), {}, 0), QemTrack::kStartResult);
        return raw;
    }
    void Click(CKiv2View& view, QemTrack* tool, double x, double y)
    {
        tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(x, y));
    }
    // The list as "name=value" lines, headers as "[title]", separators "-".
    static QStringList Rows(CAttrInqDlg* dialog)
    {
        QStringList out;
        CAttrListCtrl* list = dialog->List();
        for (int r = 0; r < list->rowCount(); ++r) {
            const QString a = list->item(r, 0)->text(), b = list->item(r, 1)->text();
            // The kind of row is told by its empty cells: both empty is a separator, an empty
            // value alone is a header. A field with a name but no value would therefore read as a
            // header too.
            out << (a.isEmpty() && b.isEmpty() ? QStringLiteral("-")
                    : b.isEmpty()              ? u'[' + a + u']'
                                               : a + u'=' + b);
        }
        return out;
    }
    // Guards the empty case, since back() on an empty container is undefined.
    QString LastStatus() { return host_.statuses.empty() ? QString() : host_.statuses.back().text; }

    InquirySite site_;
};

TEST_F(PointInquiryTest, PointsBeforeArcsAndTheLayerRules)
{
    CKiv2View& view = ShownView();
    QemLayer* chart = project_->GetCurLayer();
    AddPoint(*chart, 1000, 1000, QStringLiteral("灯台A"));
    QemLayer* roads = AddLayer(QStringLiteral("roads"));
    // The road runs exactly through the lighthouse, so both lie at distance 0 from the first click
    // and only the order of element types can decide. At x 1300 the lighthouse is 300 away, far
    // outside the aperture of about 40.
    const _FPOINT road[] = {{600, 1000}, {1400, 1000}};
    const int32_t arc = roads->AddArc(road, 2, 0);
    roads->GetElmDb(kArc)->SetValueText(Field(*roads, kArc, QStringLiteral("名称")), arc,
                                        QStringLiteral("道"));

    QemTrackAttr* tool = Start();
    CAttrInqDlg* dialog = tool->GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(LastStatus(), QemTrackAttr::kPrompt);
    // The arc passes under the point: the point is listed (first pass).
    Click(view, tool, 1000, 1000);
    EXPECT_EQ(Rows(dialog), QStringList({QStringLiteral("[chart]"), QStringLiteral("名称=灯台A")}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(tool->GetLastShown().type, kPnt);
    ASSERT_FALSE(site_.flags.empty());
    EXPECT_DOUBLE_EQ(site_.flags.back().x, 1000);
    // Away from the point only the arc is there.
    Click(view, tool, 1300, 1000);
    EXPECT_EQ(Rows(dialog), QStringList({QStringLiteral("[roads]"), QStringLiteral("名称=道")}));
    EXPECT_EQ(tool->GetLastShown().type, kArc);
    // A hidden layer that is not current is not asked; nothing else is
    // there, so the tool says so in red.
    roads->SetVisible(0);
    Click(view, tool, 1300, 1000);
    EXPECT_EQ(LastStatus(), QStringLiteral("検索要素が見つかりません"));
    // The miss also took down the mark left by the click before it.
    EXPECT_FALSE(site_.shown);
    // The current layer is asked hidden or not, and its switch to leave
    // it out of inquiries holds.
    project_->SetCurLayer(roads->GetId(), 0);
    Click(view, tool, 1300, 1000);
    EXPECT_EQ(Rows(dialog), QStringList({QStringLiteral("[roads]"), QStringLiteral("名称=道")}));
    roads->NoAttrInq = 1;
    // The text alone could be left over from the earlier miss, so the count must grow to prove
    // that this click reported again.
    const int before = int(host_.statuses.size());
    Click(view, tool, 1300, 1000);
    EXPECT_GT(int(host_.statuses.size()), before);
    EXPECT_EQ(LastStatus(), QStringLiteral("検索要素が見つかりません"));
}

TEST_F(PointInquiryTest, PolygonsHoldingTheClickAgreeWithShapely)
{
    CKiv2View& view = ShownView();
    QemLayer* areas = AddLayer(QStringLiteral("areas"));
    // The two squares overlap from 700 to 900 in both directions, so (800, 800) lies in both, 100
    // from the nearest edge. At y 650 the triangle spans only about x 1519 to 1581, which leaves
    // (1300, 650) outside everything.
    AddRing(*areas, {{400, 400}, {900, 400}, {900, 900}, {400, 900}, {400, 400}}, QStringLiteral("港域"));
    AddRing(*areas, {{700, 700}, {1200, 700}, {1200, 1200}, {700, 1200}, {700, 700}}, QStringLiteral("錨地"));
    AddRing(*areas, {{1300, 300}, {1800, 300}, {1550, 700}, {1300, 300}}, QStringLiteral("三角"));
    areas->RebuildArcPolLinks(false);
    QemTrackAttr* tool = Start();
    // Clicks away from every arc (farther than the aperture) and what
    // shapely's Polygon.contains says of them (/usr/bin/python3, shapely
    // 1.8.5); two near the triangle's slanted edge.
    const struct {
        double x, y;
        QStringList names;
    } cases[] = {
        {800, 800, {QStringLiteral("港域"), QStringLiteral("錨地")}},
        {500, 500, {QStringLiteral("港域")}},
        {1550, 400, {QStringLiteral("三角")}},
        {1000, 1000, {QStringLiteral("錨地")}},
        {1300, 650, {}},
    };
    for (const auto& c : cases) {
        Click(view, tool, c.x, c.y);
        QStringList names;
        for (const QString& row : Rows(tool->GetDialog()))
            if (row.startsWith(QStringLiteral("名称="))) names << row.mid(3);
        if (c.names.isEmpty()) {
            EXPECT_EQ(LastStatus(), QStringLiteral("検索要素が見つかりません")) << c.x << "," << c.y;
            continue;
        }
        // Both sides are sorted because the order in which polygons are listed is not part of this
        // check.
        names.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(names, expected) << c.x << "," << c.y;
        EXPECT_EQ(tool->GetLastShown().type, kPol);
        // For a polygon the mark stands at the click itself, not at a point of its outline.
        EXPECT_DOUBLE_EQ(site_.flags.back().x, c.x);
        // Two polygons: the first with the list cleared, one separator.
        EXPECT_EQ(Rows(tool->GetDialog()).count(QStringLiteral("-")), c.names.size() - 1);
    }
}

TEST_F(PointInquiryTest, TideStationOpensTheTideTable)
{
    CKiv2View& view = ShownView();
    // The layer's title is what makes its points tide stations to the tool; the point is added
    // like any other.
    QemLayer* stations = AddLayer(QemTrackAttr::kTideLayer);
    AddPoint(*stations, 700, 700, QStringLiteral("横須賀"));
    QemTrackAttr* tool = Start();
    Click(view, tool, 700, 700);
    EXPECT_FALSE(tool->GetDialog()->isVisible());
    // Without the year's tables the tide service says there is nothing.
    EXPECT_EQ(site_.boxes, QStringList({QemTrackAttr2::kNoInformation}));
}

TEST_F(PointInquiryTest, QuickShapeMemoOfTheNearestLine)
{
    CKiv2View& view = ShownView();
    QemQShape* shapes = project_->GetQShape();
    ASSERT_NE(shapes, nullptr);
    auto line = [&](double y, const QString& memo) {
        auto shape = std::make_unique<QShapeV>();
        shape->Type = 1;
        shape->Points.Add(_FPOINT(500, y));
        shape->Points.Add(_FPOINT(900, y));
        shape->MemoText = memo;
        shapes->AddShape(std::move(shape));
    };
    // The lines lie 10 and 4 from the click, both within the aperture. The farther one is added
    // first, so taking the first match would show the wrong memo.
    line(1010, QStringLiteral("遠い方"));
    line(1004, QStringLiteral("係留ブイ"));
    QemTrackAttr* tool = Start();
    Click(view, tool, 700, 1000);
    EXPECT_EQ(site_.boxes, QStringList({QStringLiteral("係留ブイ")}));
    ASSERT_FALSE(site_.flags.empty());
    // The mark was set on the line, not at the click, and is gone again once the box has been
    // answered.
    EXPECT_DOUBLE_EQ(site_.flags.back().y, 1004);
    EXPECT_FALSE(site_.shown);
    // Beyond the segment's end no nearest point lies in the aperture.
    site_.boxes.clear();
    // The lines end at x 900, so the click is 500 past them. Distance to the endless line would
    // still be 4 and would wrongly match.
    Click(view, tool, 1400, 1000);
    EXPECT_TRUE(site_.boxes.isEmpty());
}

TEST_F(PointInquiryTest, WideAreaHitsWithinTheSlackOfTheNearest)
{
    CKiv2View& view = ShownView();
    QemLayer near;
    near.SetRecord(project_->GetCurLayer()->Rec());
    near.SetTitle(QStringLiteral("施設"));
    // The points lie 0.00001, 0.00006 and 0.00012 from the click. Against the nearest, the second
    // is 0.00005 farther, within the slack of about 0.0000833, and is listed; the third is 0.00011
    // farther and is dropped.
    AddPoint(near, 1000.00001, 800, QStringLiteral("一番"));
    AddPoint(near, 1000.00006, 800, QStringLiteral("二番"));
    AddPoint(near, 1000.00012, 800, QStringLiteral("三番"));
    QemLayer away;
    away.SetRecord(project_->GetCurLayer()->Rec());
    AddPoint(away, 1500, 300, QStringLiteral("遠く"));
    FakeSlots area;
    FakeSlots::Held slot;
    slot.info.title = QStringLiteral("施設・境界線等");
    slot.info.entryCount = 3;
    WideAreaEntryInfo entry;
    entry.status = 1;
    entry.table = QStringLiteral("t");
    entry.frameExtent = FRect(0, 0, 2000, 2000);
    WideAreaEntryInfo unused = entry;
    unused.table = QStringLiteral("$skip");
    WideAreaEntryInfo elsewhere = entry;
    // This frame starts at x 1400 and ends at y 400, so it is 400 away from the click at (1000,
    // 800) in both directions.
    elsewhere.frameExtent = FRect(1400, 200, 1600, 400);
    slot.entries = {entry, unused, elsewhere};
    // The '$' entry points to the same layer as the first, so searching it by mistake would also
    // show in the rows.
    slot.layers = {&near, &near, &away};
    area.areaSlots = {slot};
    SetWideAreaAccess([&](QemMgr&) { return &area; });

    QemTrackAttr* tool = Start();
    Click(view, tool, 1000, 800);
    EXPECT_EQ(Rows(tool->GetDialog()),
              QStringList({QStringLiteral("[施設]"), QStringLiteral("名称=一番"), QStringLiteral("-"),
                           QStringLiteral("[施設]"), QStringLiteral("名称=二番")}));
    EXPECT_EQ(tool->GetLastShown().wideArea, 1);
    EXPECT_EQ(tool->GetLastShown().layer, 0);  // the entry index
    // The '$' entry and the entry whose frame misses the aperture were
    // never loaded.
    EXPECT_GT(area.loads[0], 0);
    // count() is used because operator[] would insert the missing key; 0 means that GetLayer was
    // not called for that entry.
    EXPECT_EQ(area.loads.count(1), 0u);
    EXPECT_EQ(area.loads.count(2), 0u);
    // A hidden slot is left out.
    area.areaSlots[0].info.hidden = true;
    Click(view, tool, 1000, 800);
    EXPECT_EQ(LastStatus(), QStringLiteral("検索要素が見つかりません"));
}

TEST_F(PointInquiryTest, ClosingTheWindowEndsTheToolAndEndClosesEveryWindow)
{
    CKiv2View& view = ShownView();
    QemTrackAttr* tool = Start();
    ASSERT_TRUE(tool->GetDialog()->isVisible());
    tool->GetDialog()->close();
    // Closing the window does not end the tool by itself here; the next mouse move notices it.
    // IsEnded is read before FlushDeleted, after which the pointer must not be used.
    tool->DispatchMouseMove(&view, 0, _FPOINT(500, 500));
    EXPECT_TRUE(tool->IsEnded());
    ZuTrack::FlushDeleted();
    // Ending the tool closes its window and any other inquiry window.
    QemTrackAttr* again = Start();
    // A window the tool did not open, found through FindAttrInqDialogs, which is why the count is
    // 2 before the escape and 0 after it.
    new CAttrInqDlg;
    QApplication::processEvents();
    EXPECT_EQ(FindAttrInqDialogs().size(), 2u);
    again->OnEscape();
    EXPECT_TRUE(FindAttrInqDialogs().empty());
}

// A click on an AIS target drawn over the chart lists the target, not the
// chart under it: the nearest within its symbol's reach, with its range
// and bearing from the ship.
TEST_F(PointInquiryTest, AClickOnAnAisTargetListsTheTarget)
{
    CKiv2View& view = ShownView();
    // Targets live in degrees: a view of the place, 0.01 a pixel.
    view.SetViewPos(MakePos(80, 60, 2, 1.5), 0);
    Settle();
    AddPoint(*project_->GetCurLayer(), 80, 60, QStringLiteral("灯台B"));
    AisTargetTable table;
    // Anchored: speed, course and heading 0.
    table.UpdatePosition(431000013, 60 * 600000, 80 * 600000, 0, 0, 0, 1);
    table.GetOrCreate(431000013).name = QStringLiteral("KIV MARU");
    table.UpdatePosition(431000014, 60 * 600000, int32_t(80.3 * 600000), 65, 900, 90, 0);
    SetAisTargetSource(AisSource::kMonitor, [&table] { return &table; });
    // A scope guard: the shared_ptr runs its deleter even for a null pointer, also when an ASSERT
    // leaves the test early. Declared after the table, it is destroyed first, so the source never
    // refers to a dead table.
    const std::shared_ptr<void> unset(nullptr,
                                      [](void*) { SetAisTargetSource(AisSource::kMonitor, nullptr); });
    FakeNavHost nav;
    nav.hasOwnShip = true;
    // Same longitude as the anchored target and 0.1 degree south of it, so the bearing is 000. The
    // range of 11141.144 m divided by 1852 gives 6.016, shown as 6.02.
    nav.ownShip = _FPOINT(80, 59.9);  // 6 nm south

    QemTrackAttr* tool = Start();
    CAttrInqDlg* dialog = tool->GetDialog();
    Click(view, tool, 80.05, 60);  // 5 pixels off the anchored one
    const QStringList rows = Rows(dialog);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0], QStringLiteral("[AIS KIV MARU]"));
    EXPECT_TRUE(rows.contains(QStringLiteral("MMSI=431000013"))) << rows.join(u' ').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("航行状態=錨泊中")));
    EXPECT_TRUE(rows.contains(QStringLiteral("対地速力=0.0 kt")));
    EXPECT_TRUE(rows.contains(QStringLiteral("船首方位=0°")));
    EXPECT_TRUE(rows.contains(QStringLiteral("方位=000°")));
    // PROJ's geod -I +ellps=WGS84: 11141.144 m.
    EXPECT_TRUE(rows.contains(QStringLiteral("距離=6.02 nm"))) << rows.join(u' ').toStdString();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_FALSE(site_.flags.empty());
    // The mark stands on the target at 80, not on the click at 80.05. The lighthouse at the same
    // place was not listed, as row 0 shows.
    EXPECT_DOUBLE_EQ(site_.flags.back().x, 80);
    // The other one, unnamed, under way.
    Click(view, tool, 80.3, 60.04);
    const QStringList other = Rows(dialog);
    EXPECT_EQ(other.value(0), QStringLiteral("[AIS MMSI 431000014]"));
    EXPECT_TRUE(other.contains(QStringLiteral("対地針路=90.0°"))) << other.join(u' ').toStdString();
}

TEST_F(PointInquiryTest, DialogModeAboveZeroKeepsTheWindowAway)
{
    ShownView();
    // Set before the start, since the tool decides on the window then. The dialog still exists, so
    // GetDialog can be used, but it is both hidden and disabled.
    Env().AttrInqMode = 1;
    QemTrackAttr* tool = Start();
    EXPECT_FALSE(tool->GetDialog()->isVisible());
    EXPECT_FALSE(tool->GetDialog()->isEnabled());
}

}  // namespace
