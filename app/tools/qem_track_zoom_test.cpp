/*
 * Runs the zoom and pan tool on a shown view and checks the view's position, the painted pixels
 * and the number of chart renderings. StartZoom hands the tool to ZuTrack; the tests then send it
 * presses, moves and releases, directly or as Qt events, and read the result through PosOf and
 * World. doc_.setups serves as the count of renderings, so equal values before and after a step
 * mean that the cached picture was used. World points depend on the current view, so their place
 * before or after a step matters.
 */
#include "app/tools/qem_track_zoom.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <cmath>

#include "app/shell/system_env_mgr.h"
#include "app/tools/testing/track_fixture.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

// The point of client pixel (x, y) as the view writes it into arguments
// (plane frames: northing, then easting).
CStringArray PointArgs(CKiv2View& view, int x, int y)
{
    _FPOINT w;
    view.ClientToWorld(POINT{x, y}, w);
    // Eight decimals keep the loss from writing and parsing far below the 1e-6 that the tests
    // allow.
    return {QString::number(w.y, 'f', 8), QString::number(w.x, 'f', 8)};
}

// The pointer stays usable while the tool runs, though StartTool has taken ownership. Tests whose
// arguments complete the action ignore it and ask ZuTrack::GetActive instead.
QemTrackZoom* StartZoom(int mode, const CStringArray& args = {})
{
    auto tool = std::make_unique<QemTrackZoom>();
    QemTrackZoom* raw = tool.get();
    EXPECT_EQ(ZuTrack::StartTool(std::move(tool), args, mode), QemTrack::kStartResult);
    return raw;
}

ViewPos PosOf(CKiv2View& view)
{
    ViewPos pos;
    view.GetViewPos(pos);
    return pos;
}

// Goes into the profile that kOwnProfile sets up for the tests.
void SetZoomStep(double step)
{
    ZuProfile::WriteDouble(SystemEnvMgr::Section(), QStringLiteral("ZoomStep"), step);
}

}  // namespace

using QemTrackZoomTest = TrackTest;

// The value 1 is the edge: it would not zoom at all, and smaller ones would reverse the direction,
// so all of them give 2. The comparison is exact because a valid setting is passed through
// unchanged.
TEST_F(QemTrackZoomTest, ZoomFactorCountsOneOrLessAsTwo)
{
    ShownView();
    const struct {
        double setting, factor;
    } cases[] = {{2, 2}, {3, 3}, {1.5, 1.5}, {1, 2}, {0.5, 2}, {-4, 2}};
    for (const auto& c : cases) {
        SetZoomStep(c.setting);
        EXPECT_EQ(QemTrackZoom::ZoomFactor(), c.factor) << c.setting;
    }
}

TEST_F(QemTrackZoomTest, ZoomInClickOrRectangle)
{
    struct Case {
        const char* what;
        double step;
        QPoint press, release;
        double widthFactor;  // new world width / old
    };
    // The limit is 4 pixels in either direction, so the second case is a click although its points
    // are 50 pixels apart in y.
    const Case cases[] = {
        {"a click zooms by the step about the point", 2, {60, 40}, {60, 40}, 0.5},
        {"3 pixels apart in x is still a click", 3, {60, 40}, {63, 90}, 1.0 / 3},
        {"3 pixels apart in y is still a click", 2, {60, 40}, {160, 43}, 0.5},
        {"a step of 1 zooms by 2", 1, {60, 40}, {60, 40}, 0.5},
    };
    // Each case needs an unzoomed view, so the fixture is rebuilt by hand before the step is
    // written and the view is shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        SetZoomStep(c.step);
        CKiv2View& view = ShownView();
        const ViewPos before = PosOf(view);
        // Both points are taken before the tool runs; after the zoom the same pixels would give
        // other world points.
        const _FPOINT a = World(view, c.press.x(), c.press.y()),
                      b = World(view, c.release.x(), c.release.y());
        QemTrackZoom* tool = StartZoom(QemTrackZoom::kZoomIn);
        EXPECT_TRUE(tool->IsOneShot());
        tool->DispatchLButtonDown(&view, QemTrack::kLButton, a);
        EXPECT_EQ(tool->GetState(), 1);
        EXPECT_TRUE(tool->IsBusy());
        tool->DispatchLButtonUp(&view, 0, b);
        const ViewPos after = PosOf(view);
        EXPECT_NEAR(after.width / before.width, c.widthFactor, 1e-6);
        // The new centre is the midpoint of press and release, not the press alone: for the second
        // case that is pixel (61.5, 65).
        EXPECT_NEAR(after.cx, (a.x + b.x) / 2, 1e-6);
        EXPECT_NEAR(after.cy, (a.y + b.y) / 2, 1e-6);
        EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    }
}

// The first half cancels a running drag, the second completes the same one. The points can be used
// again because the cancelled drag did not move the view.
TEST_F(QemTrackZoomTest, ADraggedRectangleIsFittedAndEscCancels)
{
    CKiv2View& view = ShownView();
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kZoomIn);
    const _FPOINT a = World(view, 40, 30), b = World(view, 80, 60);
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, a);
    tool->DispatchMouseMove(&view, QemTrack::kLButton, b);
    EXPECT_EQ(tool->GetPrompt(), QemTrack::LoadToolString(54210));
    // Esc in the middle of the drag leaves the view alone.
    const ViewPos before = PosOf(view);
    tool->OnEscape();
    EXPECT_EQ(PosOf(view).width, before.width);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);

    tool = StartZoom(QemTrackZoom::kZoomIn);
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, a);
    tool->DispatchLButtonUp(&view, 0, b);
    // The view must contain the rectangle but may show more, since its own proportions need not
    // match; hence bounds and not equal values.
    FRect shown;
    view.GetViewBounds(shown);
    EXPECT_LE(shown.x0, std::min(a.x, b.x) + 1e-6);
    EXPECT_GE(shown.x1, std::max(a.x, b.x) - 1e-6);
    // Below a third shows that the rectangle was fitted: a click with a step of 2 would give a
    // half.
    EXPECT_LT(PosOf(view).width, before.width / 3);
}

// A single point in the arguments starts the drag without a press. The 40 moves end at (99, 89),
// so the frame then runs from (40, 30) to that point.
TEST_F(QemTrackZoomTest, TheDragFrameIsABandOverTheCachedChart)
{
    CKiv2View& view = ShownView();
    // A pixel inside the later frame but away from its band, taken as the reference before
    // anything is drawn.
    const QRgb white = Screen(view).pixel(70, 50);
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kZoomIn, PointArgs(view, 40, 30));
    // Started by a Ctrl + left click: dragging at once, captured.
    EXPECT_EQ(tool->GetState(), 1);
    EXPECT_TRUE(tool->IsBusy());
    EXPECT_EQ(host_.LastStatus().text, QemTrack::LoadToolString(54210));
    // The count must stay the same over all the moves, as the frame is drawn over the stored
    // picture.
    const int renders = doc_.setups;
    for (int i = 0; i < 40; ++i) {
        QTest::mouseMove(&view, QPoint(60 + i, 50 + i));
        Settle();
    }
    EXPECT_EQ(doc_.setups, renders);
    const QImage shown = Screen(view);
    // Half the band's pixels are inverted, inside the rectangle only.
    int inverted = 0;
    // The sample has 50 columns across the top edge at y 30, with 4 rows above it. Those rows add
    // nothing if the band lies inside, so half of 50 times the band's width is expected.
    for (int x = 45; x < 95; ++x)
        for (int y = 26; y < 36; ++y) inverted += shown.pixel(x, y) != white;
    EXPECT_NEAR(inverted, 50 * QemTrack::kFrameBand / 2, 6);
    EXPECT_EQ(shown.pixel(70, 50), white);
    EXPECT_EQ(shown.pixel(70, 25), white);
    // The release applies and ends the tool.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(99, 89));
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

// Start does all the work here, without a press: a step of 2 doubles the width about the given
// point.
TEST_F(QemTrackZoomTest, ZoomOutWithAPointAppliesAtOnce)
{
    CKiv2View& view = ShownView();
    SetZoomStep(2);
    const ViewPos before = PosOf(view);
    const _FPOINT at = World(view, 30, 30);
    StartZoom(QemTrackZoom::kZoomOut, PointArgs(view, 30, 30));
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    const ViewPos after = PosOf(view);
    EXPECT_NEAR(after.width, before.width * 2, 1e-6);
    EXPECT_NEAR(after.cx, at.x, 1e-6);
    EXPECT_NEAR(after.cy, at.y, 1e-6);
}

TEST_F(QemTrackZoomTest, CentringRepeatsUntilEscOrOnlyOnceWithOne)
{
    CKiv2View& view = ShownView();
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kCentre);
    EXPECT_EQ(host_.LastStatus().text, QemTrack::LoadToolString(53992));
    for (const QPoint& click : {QPoint(20, 20), QPoint(150, 100)}) {
        // Worked out anew for each click, because the click before it has moved the view.
        const _FPOINT at = World(view, click.x(), click.y());
        tool->DispatchLButtonDown(&view, QemTrack::kLButton, at);
        EXPECT_NEAR(PosOf(view).cx, at.x, 1e-6);
        EXPECT_NEAR(PosOf(view).cy, at.y, 1e-6);
        // Still the same tool: centring does not finish by itself without the word "One".
        EXPECT_EQ(ZuTrack::GetActive(), tool);
    }
    tool->DispatchRButtonUp(&view, 0, World(view, 5, 5));
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);

    tool = StartZoom(QemTrackZoom::kCentre, {QStringLiteral("One")});
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, World(view, 20, 20));
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(QemTrackZoomTest, LivePanKeepsTheGrabbedPointUnderThePointer)
{
    CKiv2View& view = ShownView();
    DispModeParams* params = project_->GetDispMode()->GetParams();
    // Set to 0 first, so that both the change to 1 and the return to 0 can be seen.
    params->IndirectDraw = 0;
    const _FPOINT grabbed = World(view, 50, 50);
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kLivePan, PointArgs(view, 50, 50));
    EXPECT_EQ(params->IndirectDraw, 1);
    EXPECT_TRUE(tool->IsOneShot());
    EXPECT_EQ(tool->GetState(), 1);
    const int renders = doc_.setups;
    tool->DispatchMouseMove(&view, QemTrack::kLButton, World(view, 80, 70));
    EXPECT_GT(doc_.setups, renders);  // the live pan paints the chart
    // Read again after the move: pixel (80, 70) now has to show the point that was grabbed at (50,
    // 50).
    const _FPOINT under = World(view, 80, 70);
    EXPECT_NEAR(under.x, grabbed.x, 1e-6);
    EXPECT_NEAR(under.y, grabbed.y, 1e-6);
    // A move without a button stops the pan.
    tool->DispatchMouseMove(&view, 0, World(view, 120, 90));
    EXPECT_EQ(tool->GetState(), 0);
    const ViewPos stopped = PosOf(view);
    tool->DispatchMouseMove(&view, 0, World(view, 10, 10));
    // With state_ at 0 the pointer no longer drags the view, however far it goes.
    EXPECT_EQ(PosOf(view).cx, stopped.cx);
    // The release applies the last offset and ends; the switch comes back.
    tool->DispatchLButtonUp(&view, 0, World(view, 80, 70));
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(params->IndirectDraw, 0);

    // Esc restores it as well.
    StartZoom(QemTrackZoom::kLivePan, PointArgs(view, 50, 50));
    // The switch was 0 again before this start, so the value is saved a second time and has to
    // come back through the key event as well.
    EXPECT_EQ(params->IndirectDraw, 1);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(params->IndirectDraw, 0);
}

// The position must follow each move at once, while the number of renderings depends on the time
// since the last frame. The test steps through each case: first frame, moves too early, the
// delayed frame, a move after a full interval and a release with a frame still waiting.
TEST_F(QemTrackZoomTest, LivePanPaintsOneFrameARefreshAndTheViewFollowsEveryMove)
{
    CKiv2View& view = ShownView();
    const int interval = QemTrackZoom::FrameIntervalMs(&view);
    // These bounds are the intervals of the fastest and slowest accepted rates: 240 Hz gives 4 and
    // 24 Hz gives 41.
    ASSERT_GE(interval, 4);
    ASSERT_LE(interval, 41);
    const _FPOINT grabbed = World(view, 50, 50);
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kLivePan, PointArgs(view, 50, 50));
    // The target is computed in the view as it is before the move, and the check reads the same
    // pixel after it.
    auto moveTo = [&](int x, int y) {
        tool->DispatchMouseMove(&view, QemTrack::kLButton, World(view, x, y));
        const _FPOINT under = World(view, x, y);
        EXPECT_NEAR(under.x, grabbed.x, 1e-6) << x;
        EXPECT_NEAR(under.y, grabbed.y, 1e-6) << x;
    };
    int renders = doc_.setups;
    moveTo(52, 50);
    EXPECT_GT(doc_.setups, renders) << "the first move paints at once";
    // Moves within one refresh move the view and wait for the next frame.
    renders = doc_.setups;
    // The host's clock is not advanced here, so no time has passed since the first frame and all
    // four moves have to wait.
    for (int x = 54; x <= 60; x += 2) moveTo(x, 50);
    EXPECT_EQ(doc_.setups, renders);
    // Two clocks are involved: the tool reads its ticks from the host, which the test advances,
    // while the QTimer runs in real time and needs the event loop.
    host_.now += interval;
    QTest::qWait(3 * interval);
    EXPECT_GT(doc_.setups, renders) << "the frame comes at the refresh";
    // A deep copy, because the full paint that follows writes a new frame to compare with.
    const QImage frame = view.GetFrameImage().copy();
    view.Redraw(1);
    EXPECT_EQ(frame, view.GetFrameImage()) << "showing the view of the last move";
    // A move a refresh after the last frame paints at once again.
    host_.now += interval;
    // Exactly one interval has passed, which is no longer less than the interval, so the move
    // paints without the timer.
    renders = doc_.setups;
    moveTo(62, 52);
    EXPECT_GT(doc_.setups, renders);
    // A frame still waiting at the release is shown then, never after it.
    moveTo(64, 52);
    renders = doc_.setups;
    tool->DispatchLButtonUp(&view, 0, World(view, 64, 52));
    EXPECT_GT(doc_.setups, renders);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    Settle();
    // Counted after the release's own paints have settled. Waiting three intervals then shows that
    // no timer was left running.
    renders = doc_.setups;
    QTest::qWait(3 * interval);
    EXPECT_EQ(doc_.setups, renders);
}

// While dragging, the stored picture is shifted and neither the view nor the chart is touched; the
// release then moves the view once.
TEST_F(QemTrackZoomTest, DragCopyShiftsThePictureAndPansOnceAtTheRelease)
{
    CKiv2View& view = ShownView();
    Settle();
    // A mark in the chart's picture, as the view shows it now.
    {
        // The mark has to be in the image before the tool starts, since the tool copies the
        // picture in its setup.
        QPainter marker(&const_cast<QImage&>(view.GetFrameImage()));
        marker.fillRect(100, 100, 4, 4, Qt::red);
    }
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kDragCopy);
    const _FPOINT from = World(view, 50, 50), to = World(view, 70, 70);
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, from);
    const int renders = doc_.setups;
    const int served = TrackViewFilter::FigurePaints();
    for (int i = 1; i <= 20; ++i) {
        QTest::mouseMove(&view, QPoint(50 + i, 50 + i), 0);
        Settle();
    }
    EXPECT_EQ(doc_.setups, renders);
    EXPECT_GT(TrackViewFilter::FigurePaints(), served);
    // The picture follows the pointer; the strips it uncovers are white.
    const QImage moved = Screen(view);
    // The mark covers pixels 100 to 103 and the shift is 20, so it now covers 120 to 123. The
    // pixels at 5 lie in the strips of 20 that the shift uncovers.
    EXPECT_EQ(moved.pixel(121, 121), qRgb(255, 0, 0));
    EXPECT_NE(moved.pixel(101, 101), qRgb(255, 0, 0));
    EXPECT_EQ(moved.pixel(5, 100), qRgb(255, 255, 255));
    EXPECT_EQ(moved.pixel(100, 5), qRgb(255, 255, 255));
    // Taken after the moves, just before the release, so the whole offset has to come from the
    // release.
    const ViewPos start = PosOf(view);
    tool->DispatchLButtonUp(&view, 0, to);
    const ViewPos end = PosOf(view);
    EXPECT_NEAR(end.cx, start.cx - (to.x - from.x), 1e-6);
    EXPECT_NEAR(end.cy, start.cy - (to.y - from.y), 1e-6);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(QemTrackZoomTest, PlacingAPreparedViewArea)
{
    CKiv2View& view = ShownView();
    // Set before the start, because the tool reads the size of the area once, while it is being
    // set up.
    view.SetZoomTarget(MakePos(0, 0, 500, 375));
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kPlace);
    EXPECT_EQ(tool->GetCursor()->shape(), Qt::ArrowCursor);
    const _FPOINT at = World(view, 70, 30);
    tool->DispatchMouseMove(&view, 0, at);
    // The frame is the placed area's outline about the pointer: 500 metres
    // are about 50 pixels.
    const int half = int(QemTrackZoom::WorldLengthToPixels(&view, 500, 1) / 2);
    EXPECT_NEAR(half, 25, 1);
    const QRegion frame = tool->ShownRegion(&view);
    // Half of about 50 pixels is 25, and with both corners included the frame is 51 wide.
    EXPECT_EQ(frame.boundingRect().width(), 2 * half + 1);
    // The left edge belongs to the region and the centre does not: the figure is an outline, not a
    // filled area.
    EXPECT_TRUE(frame.contains(QPoint(70 - half, 30)));
    EXPECT_FALSE(frame.contains(QPoint(70, 30)));
    tool->DispatchLButtonDown(&view, QemTrack::kLButton, at);
    EXPECT_NEAR(PosOf(view).cx, at.x, 1e-6);
    EXPECT_NEAR(PosOf(view).cy, at.y, 1e-6);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

// Two points are a whole rectangle, here 40 by 30 pixels, so the tool has ended when StartZoom
// returns.
TEST_F(QemTrackZoomTest, FourArgumentsApplyTheRectangleAtOnce)
{
    CKiv2View& view = ShownView();
    const double width = PosOf(view).width;
    CStringArray args = PointArgs(view, 40, 30);
    args += PointArgs(view, 80, 60);
    StartZoom(QemTrackZoom::kZoomIn, args);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_LT(PosOf(view).width, width / 3);
}

// Covers the three modes that act on a release. Without a press or a start point dragSet_ is
// false, so there is no point to measure from.
TEST_F(QemTrackZoomTest, AReleaseWithoutAPressChangesNothing)
{
    CKiv2View& view = ShownView();
    const ViewPos before = PosOf(view);
    for (int mode : {QemTrackZoom::kZoomIn, QemTrackZoom::kDragCopy, QemTrackZoom::kLivePan}) {
        SCOPED_TRACE(mode);
        QemTrackZoom* tool = StartZoom(mode);
        tool->DispatchLButtonUp(&view, 0, World(view, 150, 120));
        EXPECT_EQ(PosOf(view).cx, before.cx);
        EXPECT_EQ(PosOf(view).width, before.width);
        // The ignored release leaves the tool running, so it is ended before the next mode starts.
        tool->OnEscape();
    }
}

// After each click the mouse is free again but the tool stays active, ready for the next press.
TEST_F(QemTrackZoomTest, RepeatKeepsZoomingIn)
{
    CKiv2View& view = ShownView();
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kZoomIn, {QStringLiteral("repeat")});
    EXPECT_FALSE(tool->IsOneShot());
    const double width = PosOf(view).width;
    for (int i = 0; i < 2; ++i) {
        const _FPOINT at = World(view, 100, 75);
        tool->DispatchLButtonDown(&view, QemTrack::kLButton, at);
        tool->DispatchLButtonUp(&view, 0, at);
        EXPECT_FALSE(tool->IsBusy());
    }
    EXPECT_EQ(ZuTrack::GetActive(), tool);
    // Two zooms by 2 leave a quarter of the width; the tolerance is relative to the width.
    EXPECT_NEAR(PosOf(view).width, width / 4, width * 1e-6);
}
