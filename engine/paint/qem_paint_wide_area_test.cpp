// The wide-area walks over a fake slot set: what is culled before any load,
// how entries are counted, which painters each code calls, and that a
// master layer's settings leave the drawn layers as they were.
#include <memory>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/wvec_slots.h"
#include "engine/style/qem_disp_mode.h"

namespace {

using paint_testing::PaintTest;

// One painter call, with the layer's values copied at that moment. The master test needs the copy,
// because the walk gives the layer its own values back before the test can look.
struct Call {
    QString layer;
    int code;
    int background;
    // Compared by address to tell which element of states_ an entry was given; null for arcs,
    // nodes and points, whose painters take no state.
    PaintLayerState* state;
    int noTextAlign;
    double scale;
};

// Replaces the four element painters with recorders, so the real walk runs and picks the codes but
// nothing is drawn by them.
class RecordingPaint : public QemPaint {
public:
    using QemPaint::DrawWvecSlots;
    std::vector<Call> calls;
    int DrawArcs(const uint8_t*, int background, int code) override
    {
        return Note(code, background, nullptr);
    }
    int DrawNodes(const uint8_t*, int background, int code) override
    {
        return Note(code, background, nullptr);
    }
    int DrawPoints(const uint8_t*, int background, int code) override
    {
        return Note(code, background, nullptr);
    }
    int DrawPolygons(const uint8_t*, int background, int code, PaintLayerState* state) override
    {
        return Note(code, background, state);
    }
    std::vector<int> Codes() const
    {
        std::vector<int> out;
        for (const Call& c : calls) out.push_back(c.code);
        return out;
    }

private:
    int Note(int code, int background, PaintLayerState* state)
    {
        // The current layer is read during the call, not afterwards. With no layer the record gets
        // an empty title, -1 and 0, so the call is still listed.
        QemLayer* l = GetPaintLayer();
        calls.push_back({l ? l->GetTitle() : QString(), code, background, state, l ? l->NoTextAlign : -1,
                         l ? l->GetScaleDenomi() : 0});
        return 1;
    }
};

struct FakeEntry {
    WvecEntryInfo info;
    std::unique_ptr<QemLayer> layer;
    bool visibleAtScale = true;
    bool hasRecord = true;
};

class FakeSlot : public WvecSlotView {
public:
    QString title;
    int slave = 0;
    ScaleDispControl scaleCtrl;
    bool visible = true;
    std::vector<FakeEntry> entries;
    // Written before the layer is returned, so a load shows up here even when no painter call
    // follows it.
    std::vector<int> loads;  // entry indexes whose layer was asked for

    QString GetTitle() const override { return title; }
    int GetLayerSlave() const override { return slave; }
    ScaleDispControl GetScaleCtrl() const override { return scaleCtrl; }
    int GetNoTextAlign() const override { return 0; }
    int GetTextInScreen() const override { return 0; }
    bool IsVisible() const override { return visible; }
    int GetLayerCount() const override { return int(entries.size()); }
    const WvecEntryInfo* GetLayerInfo(int i) const override
    {
        // A null answer plays the entry without a record. The index is not checked, so it must lie
        // within GetLayerCount.
        return entries[size_t(i)].hasRecord ? &entries[size_t(i)].info : nullptr;
    }
    bool IsEntryVisible(int i, double) const override { return entries[size_t(i)].visibleAtScale; }
    // This and the next two answers say that no entry is of the Wnav kind, which leaves GetLayer
    // as the one way to a layer here.
    bool IsEntryWnav(int) const override { return false; }
    int FindWnavItems(int, const FRect&, std::vector<int>&) override { return 0; }
    QemLayer* GetWnavItemLayer(int, int) override { return nullptr; }
    QemLayer* GetLayer(int i, const FRect&) override
    {
        loads.push_back(i);
        return entries[size_t(i)].layer.get();
    }

    // An entry with polygons and arcs over the view (or far from it).
    FakeEntry& Add(const QString& name, bool nearView = true)
    {
        // The reference points into the vector, and the next Add may move the entries. Use it at
        // once, or go through entries[i] later; the layer itself is on the heap and keeps its
        // address.
        FakeEntry& e = entries.emplace_back();
        e.info.Status = 1;
        e.info.polygons = 3;
        e.info.arcs = 2;
        e.info.disp[kLayerDispArc].LDShape[0] = 1;
        e.info.frame.Type = CoordInfo::kPlane;
        // The view is 200 x 100 map units around (0, 0). A near frame spans -50..50 by -20..20 and
        // lies inside it; a far one starts at x = 999950, well outside.
        const double o = nearView ? 0 : 1e6;
        RectToCorners(FRect(o - 50, o - 20, o + 50, o + 20), e.info.frame.RectQP);
        e.layer = std::make_unique<QemLayer>();
        e.layer->SetTitle(name);
        e.layer->PolFillLevel = 0;
        return e;
    }
};

class FakeSlots : public WvecSlotSource {
public:
    // Held by pointer so that a FakeSlot reference from Add stays good when further slots are
    // added, as the culling test relies on with A and B.
    std::vector<std::unique_ptr<FakeSlot>> slots_;
    int GetDrawOrder(std::vector<int>& out, int) const override
    {
        out.clear();
        for (size_t i = 0; i < slots_.size(); ++i) out.push_back(int(i));
        return int(out.size());
    }
    WvecSlotView* GetSlot(int index) override
    {
        // An index outside the set gives null instead of reading past the end.
        return index >= 0 && size_t(index) < slots_.size() ? slots_[size_t(index)].get() : nullptr;
    }
    FakeSlot& Add(const QString& title)
    {
        slots_.push_back(std::make_unique<FakeSlot>());
        slots_.back()->title = title;
        return *slots_.back();
    }
};

class WideAreaTest : public PaintTest {
protected:
    // A reference to the project's live flags: a change made between two runs takes effect in the
    // next one.
    DispModeElmFlags& Background() { return project_.GetDispMode()->GetParams()->Background; }
    // Calls one walk directly instead of the whole Draw, so the transform, the slot set and the
    // current code are put in place here first.
    void Run(RecordingPaint& paint, int code, bool byLayer = false)
    {
        BeginPaint(paint, 0, 0);
        paint.SetupCurLayerTransform();
        paint.SetWvecSlots(&slots_);
        paint.SetCurrentCode(code);
        if (byLayer)
            paint.DrawWvecSlotsByLayer(states_);
        else
            paint.DrawWvecSlots(code, false, states_);
    }

    FakeSlots slots_;
    // Shared by all runs of a test and sized by the walk, not by the fixture.
    std::vector<PaintLayerState> states_;
};

TEST_F(WideAreaTest, EntriesAreCulledBeforeLoadingAndStillCounted)
{
    Background().PolFill = 1;
    Background().ScaleCtrl = 1;
    FakeSlot& a = slots_.Add(QStringLiteral("A"));
    // Each of the first five entries differs from a drawable one in a single property, so a
    // dropped check would show as an extra load or call.
    a.Add(QStringLiteral("status 0")).info.Status = 0;
    a.Add(QStringLiteral("no polygons")).info.polygons = 0;
    a.Add(QStringLiteral("far"), false);
    a.Add(QStringLiteral("scale")).visibleAtScale = false;
    a.Add(QStringLiteral("no record")).hasRecord = false;
    a.Add(QStringLiteral("drawn A"));
    FakeSlot& b = slots_.Add(QStringLiteral("B"));
    b.Add(QStringLiteral("drawn B"));

    RecordingPaint paint;
    Run(paint, 899);
    ASSERT_EQ(paint.calls.size(), 2u);
    // Entries are visited from the last; every visit counts.
    EXPECT_EQ(paint.calls[0].layer, QStringLiteral("drawn A"));
    EXPECT_EQ(paint.calls[1].layer, QStringLiteral("drawn B"));
    // Slot A has six entries: index 5 is visited first and takes state 0, the culled 4 to 0 take
    // states 1 to 5, and B's single entry gets state 6. Skipping culled entries in the count would
    // shift B's state.
    ASSERT_GE(states_.size(), 7u);
    EXPECT_EQ(paint.calls[0].state, &states_[0]);
    EXPECT_EQ(paint.calls[1].state, &states_[6]);
    for (const Call& c : paint.calls) {
        EXPECT_EQ(c.code, 301);
        EXPECT_EQ(c.background, 1);
    }
    // Only the entries that passed every test were loaded.
    EXPECT_EQ(a.loads, std::vector<int>{5});
    EXPECT_EQ(b.loads, std::vector<int>{0});

    // The fill code draws nothing without the block's PolFill.
    Background().PolFill = 0;
    // A fresh recorder starts with no calls, while the slots and states carry over from the first
    // run.
    RecordingPaint again;
    Run(again, 899);
    EXPECT_TRUE(again.calls.empty());
}

TEST_F(WideAreaTest, EachCodeCallsItsPainters)
{
    Background().ArcLine = 1;
    Background().ArcAttrib = 1;
    slots_.Add(QStringLiteral("A")).Add(QStringLiteral("L"));
    RecordingPaint labels;
    Run(labels, 801);
    // The label list in draw order: arcs, nodes, points, polygons are asked.
    EXPECT_EQ(labels.Codes(), (std::vector<int>{121, 221, 421, 321}));
    RecordingPaint geometry;
    Run(geometry, 821);
    std::vector<int> codes = geometry.Codes();
    // Sorted because the order of the geometry calls is not fixed by this test. The full
    // comparison still fails on a missing, extra or repeated code.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{101, 111, 201, 211, 401, 411}));
    // An entry whose arcs are switched off draws no geometry.
    slots_.slots_[0]->entries[0].info.disp[kLayerDispArc].LDShape[0] = 0;
    RecordingPaint none;
    Run(none, 821);
    EXPECT_TRUE(none.calls.empty());
    RecordingPaint other;
    Run(other, 850);
    EXPECT_TRUE(other.calls.empty());
}

TEST_F(WideAreaTest, MasterSettingsLeaveTheLayerAsItWas)
{
    Background().PolFill = 1;
    // The master is an ordinary project layer with the same title as the slot, whose slave flag is
    // set below.
    QemLayer* master = paint_testing::AddLayer(project_, QStringLiteral("Coast"), true);
    master->NoTextAlign = 1;
    master->SetScaleDenomi(50000);
    master->SetKeyPairInt(QStringLiteral("広域ベクタ縮尺対象"), 1);
    FakeSlot& slot = slots_.Add(QStringLiteral("Coast"));
    slot.slave = 1;
    QemLayer* layer = slot.Add(QStringLiteral("tile")).layer.get();
    // Read before the run, so the check does not depend on what a new layer's default scale is.
    const double own = layer->GetScaleDenomi();
    // Setting up the layer may have marked it modified. Clearing the mark makes the later check
    // speak for the run alone.
    layer->ClearModified();

    RecordingPaint paint;
    Run(paint, 899);
    ASSERT_EQ(paint.calls.size(), 1u);
    EXPECT_EQ(paint.calls[0].noTextAlign, 1);  // drawn with the master's values
    EXPECT_EQ(paint.calls[0].scale, 50000);
    // The painter still reports the master's scale after the walk, although the layer has its own
    // back.
    EXPECT_EQ(paint.GetLayerScaleDenomi(), 50000);
    EXPECT_EQ(layer->NoTextAlign, 0);  // and given back
    EXPECT_EQ(layer->GetScaleDenomi(), own);
    EXPECT_FALSE(layer->IsModified());

    // A hidden master hides its slot.
    master->SetVisible(0);
    // The slot's own visible flag is still true, so the empty result comes from the master.
    RecordingPaint hidden;
    Run(hidden, 899);
    EXPECT_TRUE(hidden.calls.empty());
}

TEST_F(WideAreaTest, ByLayerDrawsEveryLayerCodeAtCode821Only)
{
    Background().PolFill = 1;
    FakeSlot& slot = slots_.Add(QStringLiteral("A"));
    slot.Add(QStringLiteral("L"));
    slot.entries[0].layer->PolFillLevel = 1;
    RecordingPaint paint;
    Run(paint, 821, true);
    std::vector<int> codes = paint.Codes();
    // Tests presence only: neither the order nor the number of calls is fixed here.
    for (int want : {101, 111, 121, 201, 211, 221, 321, 401, 411, 421})
        EXPECT_NE(std::find(codes.begin(), codes.end(), want), codes.end()) << want;
    // Fills only at the level the layer asks for, and only with live polygons.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 302), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 301), 0);
    // Code 801 does draw labels in the walk by code; the walk by layer must stay silent there.
    RecordingPaint other;
    Run(other, 801, true);
    EXPECT_TRUE(other.calls.empty());
}

// The slot sets the maker hands out, by project.
FakeSlots* g_mainSlots = nullptr;
FakeSlots* g_bkSlots = nullptr;
QemMgr* g_mainProject = nullptr;

// Installed as a plain function address, which can carry no state, so the sets are found through
// the globals. Any project other than the main one gets the background set.
std::shared_ptr<WvecSlotSource> MakeFakeSlots(QemMgr* project)
{
    FakeSlots* set = project == g_mainProject ? g_mainSlots : g_bkSlots;
    // The deleter does nothing because the sets belong to the test; a normal one would delete
    // objects that were never made with new.
    return std::shared_ptr<WvecSlotSource>(set, [](WvecSlotSource*) {});
}

TEST_F(WideAreaTest, BackgroundProjectsDrawTheirOwnSlots)
{
    Background().PolFill = 1;
    FakeSlots bkSlots;
    slots_.Add(QStringLiteral("main")).Add(QStringLiteral("main entry"));
    bkSlots.Add(QStringLiteral("bk")).Add(QStringLiteral("bk entry"));
    g_mainSlots = &slots_;
    g_bkSlots = &bkSlots;
    g_mainProject = &project_;
    QemPaint::SetWvecSlotsMaker(&MakeFakeSlots);
    auto* bk = new QemMgr(1);
    paint_testing::AddLayer(*bk, QStringLiteral("bk layer"), true);
    project_.AddBkProject(bk);
    paint_testing::AddLayer(project_, QStringLiteral("main layer"), true);

    // Before each code, after all codes, and at code 51: each set's fill
    // once, the background project's before or after the project's.
    for (int mode : {1, 4, 9}) {
        project_.GetDispMode()->GetParams()->BackProject = uint8_t(mode);
        RecordingPaint paint;
        BeginPaint(paint, 0, 0);
        // The whole draw runs here, and the slots come from the maker instead of SetWvecSlots.
        paint.Draw();
        std::vector<std::string> fills;
        // Other codes are left out of the comparison. A set filled twice would make the list
        // longer than two and fail.
        for (const Call& c : paint.calls)
            if (c.code == 301) fills.push_back(c.layer.toStdString());
        const std::vector<std::string> before{"bk entry", "main entry"};
        const std::vector<std::string> after{"main entry", "bk entry"};
        if (mode == 4) {
            EXPECT_EQ(fills, after);
        } else if (mode == 1) {
            EXPECT_EQ(fills, before);
        } else {
            // For mode 9 either order passes, but each set must still be filled exactly once.
            EXPECT_TRUE(fills == before || fills == after) << fills.size();
        }
    }
    // The maker outlives this test, while the globals point at its local objects, so it is
    // withdrawn before they go.
    QemPaint::SetWvecSlotsMaker(nullptr);
}

TEST(WideArea, FrameRecordExtent)
{
    CoordInfoRecord r;
    // Filled with known values to show that a record of type 0 leaves the output untouched.
    FRect out(1, 2, 3, 4);
    r.Type = 0;
    EXPECT_EQ(GetFrameRecordExtent(r, out), 0);
    EXPECT_EQ(out, FRect(1, 2, 3, 4));
    // A turned plane quadrilateral: lower left, upper left, upper right, lower right.
    r.Type = CoordInfo::kPlane;
    r.RectQP[0] = _FPOINT(0, 1);
    r.RectQP[1] = _FPOINT(-1, 10);
    r.RectQP[2] = _FPOINT(9, 11);
    r.RectQP[3] = _FPOINT(10, 0);
    ASSERT_EQ(GetFrameRecordExtent(r, out), 1);
    // The smallest and largest coordinates of the corners: left -1 from corner 1, bottom 0 and
    // right 10 from corner 3, top 11 from corner 2.
    EXPECT_EQ(out, FRect(-1, 0, 10, 11));
    r.Type = CoordInfo::kDegree;
    // RectQP still holds the plane corners, so the result also shows that a degree record is read
    // from DegQP.
    RectToCorners(FRect(139, 35, 140, 36), r.DegQP);
    ASSERT_EQ(GetFrameRecordExtent(r, out), 1);
    EXPECT_EQ(out, FRect(139, 35, 140, 36));
    // Paper: 800 x 600 mm at 1:2500 from (100, 200).
    r.Type = CoordInfo::kPaper;
    r.PaperOrigin = _FPOINT(100, 200);
    r.PaperSize = {800, 600};
    r.PaperScaleDenomi = 2500;
    ASSERT_EQ(GetFrameRecordExtent(r, out), 1);
    // 800 mm x 2500 is 2000 m and 600 mm x 2500 is 1500 m; added to the origin (100, 200) they
    // give 2100 and 1700.
    EXPECT_EQ(out, FRect(100, 200, 2100, 1700));
}

}  // namespace
