// The measuring tools: the ruler rule, grid steps and segment crossings,
// snapping through the layers of a real view, the distance measuring tool
// with its read-out, and the range circle tool.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <cmath>

#include "app/tools/qem_track_circle.h"
#include "app/tools/qem_track_range_op.h"
#include "app/tools/qem_track_snap.h"
#include "app/tools/testing/track_fixture.h"
#include "engine/layer/layer_services.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_tip_window.h"

namespace {

TEST(SnapSteps, NiceStepsOfTheTables)
{
    const struct {
        double in, step125;
    } plain[] = {{0.03, 0.02}, {7, 5}, {9.5, 10}, {120, 100}, {-7, 5}, {0, 0}};
    for (const auto& c : plain) EXPECT_NEAR(NiceStep125(c.in), c.step125, 1e-12) << c.in;
    const struct {
        double in, step;
    } sexagesimal[] = {{0.3, 20.0 / 60}, {0.005, 20.0 / 3600}, {2.5, 2}, {0.75, 1}};
    for (const auto& c : sexagesimal) EXPECT_NEAR(NiceStepSexagesimal(c.in), c.step, 1e-12) << c.in;
}

TEST(SnapSteps, SegmentCrossings)
{
    // Crossing, touching at an end, parallel and apart.
    auto x = SegmentIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0});
    ASSERT_TRUE(x);
    EXPECT_DOUBLE_EQ(x->point.x, 5);
    EXPECT_DOUBLE_EQ(x->point.y, 5);
    EXPECT_DOUBLE_EQ(x->ta, 0.5);
    x = SegmentIntersection({0, 0}, {4, 0}, {4, -1}, {4, 3});
    ASSERT_TRUE(x);
    EXPECT_DOUBLE_EQ(x->ta, 1);
    EXPECT_DOUBLE_EQ(x->tb, 0.25);
    EXPECT_FALSE(SegmentIntersection({0, 0}, {4, 0}, {0, 1}, {4, 1}));
    EXPECT_FALSE(SegmentIntersection({0, 0}, {1, 1}, {3, 0}, {2, 1}));
}

TEST(RulerRule, StepsOfTheLengthsAndRoom)
{
    const struct {
        double value;
        int room;
        bool ticks;
        double step;
        int period;
    } cases[] = {
        {2500, 25, true, 100, 10},  // 2.5 nm on 600 pixels: every 0.1 nm, each nm long
        {2500, 12, true, 200, 5},   // on 300 pixels: every 0.2 nm
        {2500, 5, true, 500, 2},    // 2 h < room
        {2500, 3, true, 1000, 2},   // h < room
        {2500, 2, false, 0, 0},     // no room
        {3456, 50, true, 100, 10},  // a leg of 3,456 m
        {0.4, 50, false, 0, 0},     // shorter than one unit
    };
    for (const auto& c : cases) {
        double step = 0;
        int period = 0;
        EXPECT_EQ(RulerStep(c.value, c.room, step, period), c.ticks) << c.value << " " << c.room;
        if (!c.ticks) continue;
        EXPECT_DOUBLE_EQ(step, c.step) << c.value << " " << c.room;
        EXPECT_EQ(period, c.period) << c.value << " " << c.room;
    }
}

// The range ruler drawn on an image: ticks where the rule puts them, long
// ones every nautical mile.
TEST(RulerRule, RangeRulerTicksOnAnImage)
{
    QImage image(700, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 0));
        DrawRangeRuler(&p, 20, 30, 620, 30, 2500);
    }
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    int ticks = 0, longTicks = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (!dark(x, 30 - 5)) continue;
        ++ticks;
        if (dark(x, 30 - 11)) ++longTicks;
    }
    // 600 pixels for 2.5 nm: 24 ticks every 24 pixels from 0.1 nm, long at 1 and 2 nm.
    EXPECT_EQ(ticks, 25);
    EXPECT_EQ(longTicks, 2);
    EXPECT_TRUE(dark(20 + 240, 30 - 11));
    EXPECT_FALSE(dark(20 + 216, 30 - 11));
    EXPECT_TRUE(dark(20 + 216, 30 - 5));
    // Too short for even spacing, and below a thousandth of a mile.
    EXPECT_TRUE(DrawRangeRuler(nullptr, 0, 0, 20, 0, 2500).isEmpty());
    EXPECT_TRUE(DrawRangeRuler(nullptr, 0, 0, 600, 0, 0.5).isEmpty());
}

class MeasureToolTest : public TrackTest {
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        ZuProfile::WriteInt(QemTrackRangeOp::kSection, QStringLiteral("Tick"), 0);
        ZuProfile::WriteInt(QemTrackRangeOp::kSection, QStringLiteral("Rubber"), 3);
    }
    template <typename T>
    T* Start(int param = 0)
    {
        auto tool = std::make_unique<T>();
        T* raw = tool.get();
        EXPECT_EQ(ZuTrack::StartTool(std::move(tool), {}, param), QemTrack::kStartResult);
        return raw;
    }
    static void Down(CKiv2View& view, QemTrack* tool, int x, int y, unsigned keys = 0)
    {
        tool->DispatchLButtonDown(&view, QemTrack::kLButton | keys, World(view, x, y));
    }
    static void Move(CKiv2View& view, QemTrack* tool, int x, int y)
    {
        tool->DispatchMouseMove(&view, 0, World(view, x, y));
    }
    QString LastStatus() { return host_.statuses.empty() ? QString() : host_.statuses.back().text; }
};

TEST_F(MeasureToolTest, ShiftClickSnapsToNodesAndArcs)
{
    CKiv2View& view = ShownView();
    QemLayer* chart = project_->GetCurLayer();
    // A second visible layer with an arc along y = 1000 and one with a
    // node at the same distance as the chart's: the current layer is
    // visited first and keeps the tie.
    const _FPOINT line[] = {{200, 1000}, {1800, 1000}};
    ASSERT_GT(chart->AddArc(line, 2, 0), 0);
    auto* other = new QemLayer;
    static_cast<CoordInfo&>(*other) = *static_cast<CoordInfo*>(chart);
    other->SetTitle(QStringLiteral("other"));
    project_->AttachLayer(other);
    other->SetVisible(1);
    const _FPOINT across[] = {{1000, 600}, {1000, 1400}};
    ASSERT_GT(other->AddArc(across, 2, 0), 0);

    auto* tool = Start<QemTrackRangeOp>();
    // Near the chart's node at (200, 1000): the node, not the pointer.
    const _FPOINT nearNode = World(view, 18, 73);
    tool->DispatchLButtonDown(&view, QemTrack::kLButton | QemTrack::kShift, nearNode);
    ASSERT_EQ(tool->points.size(), 1u);
    EXPECT_NEAR(tool->points[0].x, 200, 1e-6);
    EXPECT_NEAR(tool->points[0].y, 1000, 1e-6);
    // Near the other layer's arc, off the chart's: the nearest point on it.
    const _FPOINT nearArc(1030, 1200);
    tool->DispatchLButtonDown(&view, QemTrack::kLButton | QemTrack::kShift, nearArc);
    ASSERT_EQ(tool->points.size(), 2u);
    EXPECT_NEAR(tool->points[1].x, 1000, 1e-6);
    EXPECT_NEAR(tool->points[1].y, 1200, 1e-6);
    // Open water: beep, the message, no point.
    const int beeps = host_.beeps;
    tool->DispatchLButtonDown(&view, QemTrack::kLButton | QemTrack::kShift, _FPOINT(1500, 1400));
    EXPECT_EQ(tool->points.size(), 2u);
    EXPECT_EQ(host_.beeps, beeps + 2);
    EXPECT_EQ(LastStatus(), QStringLiteral("スナップできません"));
    // Without Shift the click is taken as it is.
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(1500, 1400));
    ASSERT_EQ(tool->points.size(), 3u);
    EXPECT_DOUBLE_EQ(tool->points[2].x, 1500);
}

TEST_F(MeasureToolTest, SnapTiesGoToTheFirstVisited)
{
    CKiv2View& view = ShownView();
    QemLayer* chart = project_->GetCurLayer();
    const _FPOINT a[] = {{950, 1000}, {950, 1400}};
    ASSERT_GT(chart->AddArc(a, 2, 0), 0);
    auto* other = new QemLayer;
    static_cast<CoordInfo&>(*other) = *static_cast<CoordInfo*>(chart);
    project_->AttachLayer(other);
    other->SetVisible(1);
    const _FPOINT b[] = {{1050, 1000}, {1050, 600}};
    ASSERT_GT(other->AddArc(b, 2, 0), 0);
    auto* tool = Start<QemTrackRangeOp>();
    _FPOINT p(1000, 1000);
    ASSERT_EQ(tool->Snap(&view, p, 0xB009, 0, nullptr), 1);
    EXPECT_DOUBLE_EQ(p.x, 950);
    // Only the first visible other layer (0x4000): the same tie, now without the current layer.
    p = _FPOINT(1000, 1000);
    ASSERT_EQ(tool->Snap(&view, p, 0x4001, 0, nullptr), 1);
    EXPECT_DOUBLE_EQ(p.x, 1050);
    // No element kinds: nothing, silently.
    p = _FPOINT(1000, 1000);
    const int beeps = host_.beeps;
    EXPECT_EQ(tool->Snap(&view, p, 0xB000, 0, nullptr), 0);
    EXPECT_EQ(host_.beeps, beeps);
    // A hidden other layer is not searched.
    other->SetVisible(0);
    p = _FPOINT(1000, 1000);
    ASSERT_EQ(tool->Snap(&view, p, 0x8001, 0, nullptr), 0);
}

TEST_F(MeasureToolTest, CrossingsOfArcsInTwoLayers)
{
    CKiv2View& view = ShownView();
    QemLayer* chart = project_->GetCurLayer();
    const _FPOINT a[] = {{600, 600}, {1400, 1400}};
    ASSERT_GT(chart->AddArc(a, 2, 0), 0);
    auto* other = new QemLayer;
    static_cast<CoordInfo&>(*other) = *static_cast<CoordInfo*>(chart);
    project_->AttachLayer(other);
    other->SetVisible(1);
    const _FPOINT b[] = {{600, 1400}, {1400, 600}};
    ASSERT_GT(other->AddArc(b, 2, 0), 0);
    auto* tool = Start<QemTrackRangeOp>();
    // Crossings only (0x20 with the layer bits and a kind that finds nothing here).
    _FPOINT p(1030, 1000);
    ASSERT_EQ(tool->Snap(&view, p, 0x1021, 0, nullptr), 1);
    EXPECT_NEAR(p.x, 1000, 1e-9);
    EXPECT_NEAR(p.y, 1000, 1e-9);
}

TEST_F(MeasureToolTest, BackgroundProjectsAreSearchedWhenTheDisplayModeSaysSo)
{
    CKiv2View& view = ShownView();
    QemLayer* chart = project_->GetCurLayer();
    auto* bk = new QemMgr(0);
    auto* layer = new QemLayer;
    static_cast<CoordInfo&>(*layer) = *static_cast<CoordInfo*>(chart);
    bk->AttachLayer(layer);
    bk->SetCurLayer(layer->GetId(), 0);
    bk->SetVisible(1);
    const _FPOINT line[] = {{1020, 600}, {1020, 1400}};
    ASSERT_GT(layer->AddArc(line, 2, 0), 0);
    ASSERT_EQ(project_->AddBkProject(bk), 1);
    auto* tool = Start<QemTrackRangeOp>();
    DispModeParams* params = project_->GetDispMode()->GetParams();
    const struct {
        int options, flags;
        bool visible, snaps;
    } cases[] = {
        {1, 0x21008, true, true},    // searched
        {0, 0x21008, true, false},   // the display mode's bit 0 off
        {1, 0x01008, true, false},   // the snap without background projects
        {1, 0x21008, false, false},  // a hidden background project
        {3, 0x21008, true, true},    // with its own display mode
    };
    for (const auto& c : cases) {
        params->BackProject = uint8_t(c.options);
        bk->SetVisible(c.visible ? 1 : 0);
        _FPOINT p(1000, 1000);
        EXPECT_EQ(tool->Snap(&view, p, c.flags, 0, nullptr), c.snaps ? 1 : 0) << c.options << " " << c.flags;
        if (c.snaps) {
            EXPECT_NEAR(p.x, 1020, 1e-9);
        }
    }
    // The project's own candidates come first.
    const _FPOINT own[] = {{1025, 600}, {1025, 1400}};
    ASSERT_GT(chart->AddArc(own, 2, 0), 0);
    params->BackProject = 1;
    bk->SetVisible(1);
    _FPOINT p(1000, 1000);
    ASSERT_EQ(tool->Snap(&view, p, 0x21008, 0, nullptr), 1);
    EXPECT_NEAR(p.x, 1025, 1e-9);
}

TEST_F(MeasureToolTest, ReadOutRowsAnglesAndCopy)
{
    CKiv2View& view = ShownView();
    auto* tool = Start<QemTrackRangeOp>();
    CMeasureMsgDlg* readout = tool->GetReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->windowTitle(), QStringLiteral("距離計測"));
    // A small window beside the chart.
    EXPECT_LT(readout->width(), 480) << readout->width() << "x" << readout->height();
    EXPECT_LT(readout->height(), 200) << readout->width() << "x" << readout->height();
    EXPECT_EQ(tool->GetPrompt(), QStringLiteral("図上計測  最初の点を指定  右（終了）"));
    auto at = [&](double x, double y, bool click) {
        if (click) tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(x, y));
        tool->DispatchMouseMove(&view, 0, _FPOINT(x, y));
    };
    at(500, 1000, true);
    EXPECT_EQ(tool->GetPrompt(), QStringLiteral("図上計測  次の点を指定  右（確定）\u3000 ESC（１つ前へ）"));
    at(1500, 1000, false);  // 1,000 m east
    // Nautical miles as the route's legs, then metres, the chart's unit.
    EXPECT_EQ(readout->RowValue(0), QStringLiteral("0.540 NM   1,000 m"));
    EXPECT_EQ(readout->RowValue(1), QString());
    // The leg's bearing from the frame's north.
    EXPECT_EQ(readout->RowValue(2), QStringLiteral("90.00\u00B0"));
    at(1500, 1000, true);
    at(1500, 1500, false);  // a right-angle turn to the north, 500 m
    EXPECT_EQ(readout->RowValue(0), QStringLiteral("0.270 NM   500 m"));
    EXPECT_EQ(readout->RowValue(1), QStringLiteral("0.810 NM   1,500 m"));
    EXPECT_EQ(readout->RowValue(2), QStringLiteral("0.00\u00B0   (直前から 270.00\u00B0)"));
    at(1900, 1000, false);  // straight on
    EXPECT_EQ(readout->RowValue(2), QStringLiteral("90.00\u00B0   (直前から 180.00\u00B0)"));
    at(500, 1000, false);  // back onto the first point
    EXPECT_EQ(readout->RowValue(2), QStringLiteral("270.00\u00B0   (直前から 0.00\u00B0)"));
    EXPECT_EQ(readout->CopyText(),
              readout->RowValue(0) + "\t" + readout->RowValue(1) + "\t" + readout->RowValue(2) + "\r\n");
    // A right click ends the measurement and keeps the values.
    tool->DispatchRButtonUp(&view, QemTrack::kRButton, World(view, 50, 75));
    EXPECT_EQ(tool->GetState(), 0);
    EXPECT_TRUE(tool->points.empty());
    EXPECT_EQ(readout->RowValue(2), QStringLiteral("270.00\u00B0   (直前から 0.00\u00B0)"));
    EXPECT_EQ(ZuTrack::GetActive(), tool);
    // Idle: the next right click ends the tool and its window.
    tool->DispatchRButtonUp(&view, QemTrack::kRButton, World(view, 50, 75));
    ZuTrack::FlushDeleted();
    QApplication::processEvents();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(MeasureToolTest, EscapeTakesBackPointsAndMovesThePointer)
{
    CKiv2View& view = ShownView();
    auto* tool = Start<QemTrackRangeOp>();
    Down(view, tool, 40, 40);
    Down(view, tool, 120, 60);
    Move(view, tool, 160, 100);
    tool->OnEscape();
    ASSERT_EQ(tool->points.size(), 1u);
    EXPECT_EQ(tool->GetState(), 1);
    ASSERT_FALSE(host_.cursorMoves.empty());
    EXPECT_EQ(host_.cursorMoves.back(), view.mapToGlobal(QPoint(120, 60)));
    EXPECT_NEAR(tool->GetRubberPoint().x, World(view, 120, 60).x, 1e-6);
    tool->OnEscape();
    EXPECT_EQ(tool->GetState(), 0);
    EXPECT_EQ(tool->GetPrompt(), QStringLiteral("図上計測  最初の点を指定  右（終了）"));
    EXPECT_EQ(ZuTrack::GetActive(), tool);
    tool->OnEscape();
    EXPECT_NE(ZuTrack::GetActive(), tool);
}

TEST_F(MeasureToolTest, ClosingTheReadOutEndsTheTool)
{
    CKiv2View& view = ShownView();
    auto* tool = Start<QemTrackRangeOp>();
    ASSERT_NE(tool->GetReadout(), nullptr);
    tool->GetReadout()->move(300, 200);
    const QPoint corner = tool->GetReadout()->frameGeometry().topLeft();
    tool->GetReadout()->close();
    QApplication::processEvents();
    EXPECT_NE(ZuTrack::GetActive(), tool);
    EXPECT_EQ(ZuProfile::GetInt(CMeasureMsgDlg::kSection, QStringLiteral("XPos"), -1), corner.x());
    EXPECT_EQ(ZuProfile::GetInt(CMeasureMsgDlg::kSection, QStringLiteral("YPos"), -1), corner.y());
    // The next measurement opens it there again.
    auto* again = Start<QemTrackRangeOp>();
    ASSERT_NE(again->GetReadout(), nullptr);
    EXPECT_EQ(again->GetReadout()->frameGeometry().topLeft(), corner);
    (void)view;
}

// Measured in degrees: ellipsoidal metres as GeodSolve -i gives them on
// GRS80 (観音埼 to 浦賀水道 12,782.1781 m; on to 相模湾 36,879.1937 m).
TEST_F(MeasureToolTest, DegreeFramesMeasureOnTheEllipsoid)
{
    AddDegreeLayer(139.0, 34.8, 140.4, 35.6);
    const ViewPos pos = MakePos(139.7, 35.2, 1.4, 0.8);
    CKiv2View& view = MakeView(400, 300, &pos);
    host_.doc = &doc_;
    host_.views = {&view};
    Show(view);
    auto* tool = Start<QemTrackRangeOp>();
    tool->points = {_FPOINT(139.7450, 35.2560), _FPOINT(139.80, 35.15)};
    const auto m = tool->Measure(_FPOINT(139.40, 35.10));
    EXPECT_NEAR(m.leg, 36879.1937, 1e-3);
    EXPECT_NEAR(m.total, 12782.1781 + 36879.1937, 2e-3);
    ASSERT_TRUE(m.hasAngle);
    EXPECT_GT(m.angle, 0);
    EXPECT_LT(m.angle, 6.2832);
}

TEST_F(MeasureToolTest, RangeCircleInOneDragOrTwoClicks)
{
    struct Site : RangeCircleSite {
        std::vector<BearingLine>* Circles() override { return &circles; }
        void RefreshView() override { ++refreshes; }
        bool ShipFix(_FPOINT& out) override
        {
            out = ship;
            return hasShip;
        }
        std::vector<BearingLine> circles;
        int refreshes = 0;
        bool hasShip = false;
        _FPOINT ship;
    } site;
    SetRangeCircleSite(&site);
    CKiv2View& view = ShownView();

    // Two clicks: a short release leaves the tool waiting. The prompt says
    // which point comes next and that Shift snaps it.
    auto* tool = Start<QemTrackCircle>();
    ASSERT_FALSE(host_.statuses.empty());
    EXPECT_EQ(host_.statuses.back().text, QemTrackCircle::kCentrePrompt);
    EXPECT_TRUE(QemTrackCircle::kCentrePrompt.contains(QStringLiteral("Shift")));
    Down(view, tool, 100, 75);
    tool->DispatchLButtonUp(&view, 0, World(view, 100, 75));
    EXPECT_EQ(tool->GetState(), 1);
    EXPECT_EQ(host_.statuses.back().text, QemTrackCircle::kEdgePrompt);
    EXPECT_TRUE(site.circles.empty());
    Move(view, tool, 160, 75);
    ASSERT_NE(tool->GetLabel(), nullptr);
    EXPECT_TRUE(tool->GetLabel()->IsShown());
    Down(view, tool, 160, 75);
    ASSERT_EQ(site.circles.size(), 1u);
    EXPECT_DOUBLE_EQ(site.circles[0].x1, World(view, 100, 75).x);
    EXPECT_DOUBLE_EQ(site.circles[0].x2, World(view, 160, 75).x);
    EXPECT_EQ(site.refreshes, 1);
    ZuTrack::FlushDeleted();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);

    // One drag: the release after the drag time sets the radius.
    tool = Start<QemTrackCircle>();
    Down(view, tool, 50, 50);
    host_.now += 2000;
    tool->DispatchLButtonUp(&view, 0, World(view, 80, 90));
    ASSERT_EQ(site.circles.size(), 2u);
    EXPECT_DOUBLE_EQ(site.circles[1].y2, World(view, 80, 90).y);

    // At the ship: the first click sets the radius.
    site.hasShip = true;
    site.ship = World(view, 30, 30);
    tool = Start<QemTrackCircle>(1);
    EXPECT_EQ(tool->GetState(), 1);
    EXPECT_EQ(host_.statuses.back().text, QemTrackCircle::kEdgePrompt);
    Down(view, tool, 60, 30);
    ASSERT_EQ(site.circles.size(), 3u);
    EXPECT_DOUBLE_EQ(site.circles[2].x1, site.ship.x);

    // A right click ends the tool without a circle.
    tool = Start<QemTrackCircle>();
    Down(view, tool, 50, 50);
    tool->DispatchRButtonUp(&view, QemTrack::kRButton, World(view, 60, 60));
    EXPECT_EQ(site.circles.size(), 3u);
    SetRangeCircleSite(nullptr);
}

TEST_F(MeasureToolTest, RangeCircleIsDrawnAndLabelled)
{
    CKiv2View& view = ShownView();
    // The pointer where the tool is driven, so that the paints
    // of the chart, which take the figure to it, agree with the moves.
    host_.cursor = view.mapToGlobal(QPoint(160, 75));
    const QImage before = Screen(view);
    auto* tool = Start<QemTrackCircle>();
    Down(view, tool, 100, 75);
    Move(view, tool, 160, 75);
    const QImage during = Screen(view);
    // The circle's left side, opposite the pointer, and the radius line.
    auto changed = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (before.pixel(x + dx, y + dy) != during.pixel(x + dx, y + dy)) return true;
        return false;
    };
    EXPECT_TRUE(changed(40, 75));
    EXPECT_TRUE(changed(100, 15));
    EXPECT_TRUE(changed(130, 75));
    EXPECT_FALSE(changed(100, 110));
    // 600 m east in a plane frame: metres, and a bearing near 90 degrees.
    const QString text = tool->GetLabel()->GetText();
    EXPECT_FALSE(text.isEmpty());
    // 60 pixels of about 10 metres: 604 m.
    EXPECT_TRUE(text.startsWith(QStringLiteral("0.33 nm\r\n604 m\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" deg")));
    const double bearing = text.section(QStringLiteral("\r\n"), 2).section(' ', 0, 0).toDouble();
    EXPECT_NEAR(bearing, 90, 1.5);
    ZuTrack::PopActive();
    EXPECT_FALSE(tool->GetLabel() && tool->GetLabel()->IsShown());
}

TEST_F(MeasureToolTest, RubberWidthsOfTheSettings)
{
    const struct {
        int stored;
        int width;
    } cases[] = {{1, 1}, {12, 7}, {-5, 1}, {0, 1}, {4, 4}};
    for (const auto& c : cases) {
        ZuProfile::WriteInt(QemTrackRangeOp::kSection, QStringLiteral("Rubber"), c.stored);
        QemTrackRangeOp measuring;
        QemTrackCircle circle;
        EXPECT_EQ(QemTrackRangeOp::RubberWidth(), c.width) << c.stored;
        EXPECT_EQ(QemTrackCircle::RubberWidth(), c.width) << c.stored;
    }
}

TEST(RangeCircleLabel, TextOfTheRadiusAndBearing)
{
    EXPECT_EQ(QemTrackCircle::LabelText(4630, 45.4), QStringLiteral("2.50 nm\r\n4,630 m\r\n45 deg"));
}

}  // namespace

// A layer's background image as the program makes them.
class ScanImage : public QemLayerImage {
public:
    QemBase* GetImageBase() override { return &image_; }
    bool HasDib() const override { return image_.GetDib() != nullptr; }
    int LoadImage(const QString& path, int* code, ZuProgress* progress) override
    {
        return image_.Load(path, code, progress);
    }
    int SaveImage(const QString&, int*, ZuProgress*) override { return 0; }
    void SetFrameRecord(const CoordInfoRecord& record) override { image_.SetRecord(record); }

private:
    QemImage image_;
};

TEST_F(MeasureToolTest, ShiftSnapFindsALineOfTheChartsBilevelImage)
{
    CKiv2View& view = ShownView();
    // A 200 x 200 pixel bilevel image over the chart's 2000 m square with
    // a line 3 pixels thick along x = 1020 m (pixel column 102).
    auto image = std::make_unique<QemImage>();
    const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ASSERT_TRUE(image->Create(200, 200, 1, 2, table, 0));
    static_cast<CoordInfo&>(*image) = *static_cast<CoordInfo*>(project_->GetCurLayer());
    uint8_t* bits = image->GetBits();
    std::fill(bits, bits + image->GetRowBytes() * 200, uint8_t(0));
    for (int y = 20; y < 180; ++y)
        for (int x = 101; x <= 103; ++x)
            bits[y * image->GetRowBytes() + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
    auto* tool = Start<QemTrackRangeOp>();
    // Through the chart layer's background image file: Shift-snap with the
    // current layer's image alone (no vector kinds).
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scan.bmp"));
        int code = 0;
        ASSERT_TRUE(image->Save(path, &code, nullptr)) << code;
        const QemLayerServices saved = GetLayerServices();
        QemLayerServices services = saved;
        services.imageMaker = []() -> std::unique_ptr<QemLayerImage> {
            return std::make_unique<ScanImage>();
        };
        InstallEngineLayerServices(services);
        project_->GetCurLayer()->GetLayerImage().ImagePath = path;
        _FPOINT q(1000, 1000);
        EXPECT_EQ(tool->Snap(&view, q, 0x100000, 0, nullptr), 1);
        EXPECT_NEAR(q.x, 1025, 6);
        q = _FPOINT(1000, 1000);
        EXPECT_EQ(tool->Snap(&view, q, 0x200000, 0, nullptr), 1);
        q = _FPOINT(1300, 1000);
        EXPECT_EQ(tool->Snap(&view, q, 0x300000, 0, nullptr), 0);
        project_->GetCurLayer()->GetLayerImage().ImagePath.clear();
        InstallEngineLayerServices(saved);
    }
    _FPOINT p(1000, 1000);
    ASSERT_EQ(tool->SnapToImage(image.get(), p, _FPOINT(40, 40), 0), 1);
    EXPECT_NEAR(p.x, 1025, 6);  // the centre of column 102, within a pixel
    EXPECT_NEAR(p.y, 1000, 6);
    // Out of reach, and an image of another depth.
    p = _FPOINT(1200, 1000);
    EXPECT_EQ(tool->SnapToImage(image.get(), p, _FPOINT(40, 40), 0), 0);
    QemImage colour;
    ASSERT_TRUE(colour.Create(10, 10, 24, 0, nullptr, 0));
    EXPECT_EQ(tool->SnapToImage(&colour, p, _FPOINT(40, 40), 0), 0);
}
