/*
 * Drives a map tool through its life: start, pointer moves, capture, locks, prompts, arguments,
 * keys and end. Tests use CrossTool, whose figure is a cross-hair and which counts its draws and
 * escapes. Most first get a view from ShownView(), hand the tool to ZuTrack::StartTool and keep a
 * raw pointer, then send real Qt events or call the Dispatch methods directly. Results are read
 * from screen pixels, view counters and what the fixture's host_ recorded. Time moves by
 * host_.Advance, so timeouts need no real waiting, and the document has to be in place before a
 * tool is built.
 */
#include "app/tools/qem_track.h"

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <cmath>

#include "app/shell/system_env_mgr.h"
#include "app/tools/map_tools.h"
#include "app/tools/testing/track_fixture.h"
#include "platform/ui/testing/widget_environment.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

// Registered during static initialisation, so gtest sets it up before the first test runs. gtest
// owns the environment and deletes it, so the pointer is never freed here.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment("kiv_app_tools_test"));

// A tool whose figure is the cross-hair, which counts its calls.
class CrossTool : public QemTrack {
public:
    CrossTool() : QemTrack(2) {}
    void Draw(CKiv2View* view, const _FPOINT& point, int) override
    {
        // Counted before drawing, so a call shows in the count even when nothing reaches the
        // screen.
        ++draws;
        DrawCrossHair(view, point);
    }
    void OnEscape() override
    {
        // Counted before Finish(), which ends the tool; the key test reads the count after that.
        ++escapes;
        Finish();
    }
    int draws = 0;
    int escapes = 0;
};

// The value a white pixel takes when XORed with 0x80 in each channel: 0xFF ^ 0x80 = 0x7F. It
// proves a figure only where the chart underneath is white, so probe points must lie there.
bool IsGrey(QRgb c) { return qRed(c) == 0x7F && qGreen(c) == 0x7F && qBlue(c) == 0x7F; }

// A grey pixel within one pixel of (x, y).
bool GreyNear(const QImage& image, int x, int y)
{
    // The nine pixels absorb rounding between world and client coordinates. valid() comes first
    // because QImage::pixel may not be asked for a place outside the image, which the loop reaches
    // when x or y is 0.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(x + dx, y + dy) && IsGrey(image.pixel(x + dx, y + dy))) return true;
    return false;
}

// Starts a CrossTool without arguments and with mode 0. The raw pointer is taken before the move,
// since the unique_ptr is empty afterwards. EXPECT is used because gtest's ASSERT forms work only
// in functions returning void.
CrossTool* StartCross()
{
    auto tool = std::make_unique<CrossTool>();
    CrossTool* raw = tool.get();
    EXPECT_EQ(ZuTrack::StartTool(std::move(tool), {}, 0), QemTrack::kStartResult);
    return raw;
}

}  // namespace

using QemTrackTest = TrackTest;

TEST_F(QemTrackTest, PointerMovesMoveTheFigureWithoutRenderingTheChart)
{
    CKiv2View& view = ShownView();
    CrossTool* tool = StartCross();
    // (5, 5) lies off both lines of every cross drawn below, so its colour must survive the whole
    // run.
    const QRgb chart = Screen(view).pixel(5, 5);
    // The first move is settled before the counters are read, so whatever the first showing of the
    // figure costs is not held against the hundred moves.
    QTest::mouseMove(&view, QPoint(50, 40));
    Settle();
    const int renders = doc_.setups, draws = view.GetPaintCount(), served = TrackViewFilter::FigurePaints();
    for (int i = 0; i < 100; ++i) {
        // x runs from 20 to 119 while y runs twice from 30 to 79. The last step, i = 99, gives
        // (119, 30 + 99 % 50) = (119, 79).
        QTest::mouseMove(&view, QPoint(20 + i, 30 + i % 50));
        Settle();
    }
    EXPECT_EQ(doc_.setups, renders);
    EXPECT_EQ(view.GetPaintCount(), draws);
    // Shows that the moves really arrived: the two equalities above would also hold if no move had
    // reached the tool.
    EXPECT_GT(TrackViewFilter::FigurePaints(), served);
    EXPECT_TRUE(tool->IsRubberShown());
    // The cross-hair stands at the last pointer position, XOR grey over white.
    const QImage shown = Screen(view);
    // With the cross at (119, 79), its horizontal line passes (5, 79) and its vertical line passes
    // (119, 140). Both probes are far from the crossing, so each proves one line.
    EXPECT_TRUE(GreyNear(shown, 5, 79));
    EXPECT_TRUE(GreyNear(shown, 119, 140));
    EXPECT_EQ(shown.pixel(5, 5), chart);
    // End takes it away.
    tool->Finish();
    const QImage after = Screen(view);
    EXPECT_FALSE(GreyNear(after, 5, 79));
    EXPECT_FALSE(GreyNear(after, 119, 140));
}

TEST_F(QemTrackTest, TheFigureFollowsInEveryViewOfTheDocument)
{
    CKiv2View& view = ShownView();
    CKiv2View& second = ExtraView(100, 100, MakePos(1000, 1000, 1000, 1000));
    StartCross();
    const _FPOINT at = World(view, 100, 75);  // the chart's centre
    // Repaints put the figure where the pointer is.
    QemTrack::NotePointer(second.mapToGlobal(QPoint(50, 50)));
    QemTrack* tool = QemTrack::GetActiveQemTrack();
    ASSERT_NE(tool, nullptr);
    tool->DispatchMouseMove(&view, 0, at);
    EXPECT_FALSE(tool->ShownRegion(&view).isEmpty());
    EXPECT_FALSE(tool->ShownRegion(&second).isEmpty());
    const QImage other = Screen(second);
    // A cross through (50, 50) crosses row 10 at x = 50 and column 10 at y = 50.
    EXPECT_TRUE(GreyNear(other, 50, 10));
    EXPECT_TRUE(GreyNear(other, 10, 50));
}

TEST_F(QemTrackTest, EndRunsOnceAndEmptiesThePane)
{
    CKiv2View& view = ShownView();
    CrossTool* tool = StartCross();
    tool->DispatchMouseMove(&view, 0, World(view, 10, 10));
    // The capture makes the tool busy and grabs the mouse, so End() has both a figure and a grab
    // to undo.
    tool->CaptureMouse(1);
    EXPECT_TRUE(tool->IsBusy());
    // Cleared so that the single status expected below can come from End() alone.
    host_.statuses.clear();
    tool->End();
    // The second call must do nothing; a repeat of the clean-up would add a second status.
    tool->End();
    EXPECT_FALSE(tool->IsBusy());
    EXPECT_FALSE(tool->IsRubberShown());
    ASSERT_EQ(host_.statuses.size(), 1u);
    EXPECT_EQ(host_.statuses[0].pane, 1);
    EXPECT_TRUE(host_.statuses[0].text.isEmpty());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(QemTrackTest, ConstrainLocks)
{
    ShownView();
    CrossTool* tool = StartCross();
    // One row per combination of locks that are set and locks that are asked for; result is 1 when
    // a lock moved the point onto its line and 0 when the point comes back as given.
    struct Case {
        const char* what;
        bool anchor, guide;
        unsigned request;
        _FPOINT in;
        int result;
        _FPOINT out;
    };
    // Anchor (100, 100); guide line through (200, 100) across the x axis
    // direction from (100, 100), so the line is x = 200.
    const Case cases[] = {
        {"no lock asked", true, true, 0, {130, 170, 5}, 0, {130, 170, 5}},
        {"anchor: y moves less", true, false, QemTrack::kLockAxis, {130, 110, 5}, 1, {130, 100, 5}},
        {"anchor: x moves less", true, false, QemTrack::kLockAxis, {105, 170, 5}, 1, {100, 170, 5}},
        {"anchor: a tie keeps x", true, false, QemTrack::kLockAxis, {130, 130, 5}, 1, {130, 100, 5}},
        {"both locks: the anchor wins",
         true,
         true,
         QemTrack::kLockAxis | QemTrack::kLockGuide,
         {130, 110, 5},
         1,
         {130, 100, 5}},
        {"guide line", false, true, QemTrack::kLockGuide, {130, 170, 5}, 1, {200, 170, 5}},
        {"guide asked without a line", true, false, QemTrack::kLockGuide, {130, 170, 5}, 0, {130, 170, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This has to drop the guide line as well as the anchor: the last row asks for kLockGuide
        // right after a row that set a line, and expects 0.
        tool->ClearAnchor();
        if (c.anchor) tool->SetAnchor({100, 100});
        if (c.guide) tool->SetGuideLine({100, 100}, {200, 100});
        _FPOINT out;
        // The axis that moved less snaps to the anchor. From (100, 100), the point (130, 110)
        // moves 30 in x and 10 in y, so y becomes 100; with 30 and 30 it is still y that gives
        // way.
        EXPECT_EQ(tool->Constrain(c.in, out, c.request), c.result);
        EXPECT_NEAR(out.x, c.out.x, 1e-9);
        EXPECT_NEAR(out.y, c.out.y, 1e-9);
        EXPECT_EQ(out.z, c.out.z);
    }
}

TEST_F(QemTrackTest, GuideLineInADegreeFrameIsStraightInUtm)
{
    AddDegreeLayer(139.0, 35.0, 140.0, 36.0);
    // No view is opened here, so the document is handed to the host by hand, before the tool is
    // built.
    host_.doc = &doc_;
    CrossTool* tool = StartCross();
    QemLayer* layer = project_->GetCurLayer();
    const _FPOINT a(139.5, 35.5), b(139.6, 35.5);
    tool->SetGuideLine(a, b);
    _FPOINT out;
    ASSERT_EQ(tool->Constrain(_FPOINT(139.55, 35.6), out, QemTrack::kLockGuide), 1);
    // In UTM the result lies on the perpendicular through b.
    _FPOINT ua, ub, uo;
    layer->DataToUtm(a, ua);
    layer->DataToUtm(b, ub);
    layer->DataToUtm(out, uo);
    // Divided by the length of a-b, this is the distance in metres by which the result strays from
    // the perpendicular, measured along the guide direction. The tolerance of 1e-3 is thus one
    // millimetre.
    const double dot = (ub.x - ua.x) * (uo.x - ub.x) + (ub.y - ua.y) * (uo.y - ub.y);
    EXPECT_NEAR(dot / std::hypot(ub.x - ua.x, ub.y - ua.y), 0, 1e-3);
    // The point b itself would also give a zero product. A latitude above 35.5 shows that the
    // result followed the pointer north along the line.
    EXPECT_GT(out.y, 35.5);
}

TEST_F(QemTrackTest, ErrorsGiveWayToThePromptAfterTwoSeconds)
{
    ShownView();
    CrossTool* tool = StartCross();
    const QString first = QStringLiteral("始点"), next = QStringLiteral("終点");
    // The first text is shown at once; the second is kept as the standing prompt, to which the
    // status bar returns later.
    tool->SetPrompt(first, &next);
    EXPECT_EQ(host_.LastStatus().text, first);
    EXPECT_EQ(tool->GetPrompt(), next);
    // One second into the first prompt's two. Had the error not restarted the timer, it would fire
    // at 2000 ms, before the check at 1000 + 1500 = 2500 ms.
    host_.Advance(1000);
    tool->ShowError(QStringLiteral("エラー"));
    EXPECT_EQ(host_.LastStatus().text, QStringLiteral("エラー"));
    EXPECT_EQ(host_.LastStatus().colour, 255u);
    EXPECT_EQ(host_.beeps, 1);
    // The error restarted the timer: one second on, it still stands.
    host_.Advance(1500);
    EXPECT_EQ(host_.LastStatus().text, QStringLiteral("エラー"));
    host_.Advance(500);
    EXPECT_EQ(host_.LastStatus().text, next);
    EXPECT_EQ(host_.LastStatus().colour, 0u);
    // The timer is gone after firing once, so it does not keep rewriting the status bar.
    EXPECT_FALSE(host_.HasTimer(host_.views[0], QemTrack::kPromptTimer));
}

TEST_F(QemTrackTest, WithoutAHomeViewAnErrorStays)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    host_.doc = &doc_;
    CrossTool* tool = StartCross();
    // The prompt timer is tied to a view, as the HasTimer check in the test before this one shows.
    // Without a home view nothing brings the prompt back, and 5000 ms is well past the usual two
    // seconds.
    EXPECT_EQ(tool->GetHomeView(), nullptr);
    tool->ShowError(QStringLiteral("x"));
    host_.Advance(5000);
    EXPECT_EQ(host_.LastStatus().text, QStringLiteral("x"));
}

TEST_F(QemTrackTest, DragTimeLeavesOutTheTimeSpentPainting)
{
    CKiv2View& view = ShownView();
    // Limit for the sums below: 300 + 400 ms pass on the clock, but with the paint left out 300 ms
    // count, under 500. A further 201 ms make 501, just over it.
    ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("DragTime"), 500);
    CrossTool* tool = StartCross();
    EXPECT_EQ(tool->HeldLongerThanDragTime(), 0);
    host_.Advance(300);
    // A paint of 400 ms does not count as time held.
    tool->BeforePaint(&view);
    host_.Advance(400);
    tool->AfterPaint(&view);
    EXPECT_EQ(tool->HeldLongerThanDragTime(), 0);
    host_.Advance(201);
    EXPECT_EQ(tool->HeldLongerThanDragTime(), 1);
}

TEST_F(QemTrackTest, PointArgumentsInTheCurrentLayersFrame)
{
    struct Case {
        const char* what;
        int frame;  // 1 plane, 2 degrees, 3 paper
        const char* first;
        const char* second;
        _FPOINT expected;
    };
    // In a plane frame the first string is the northing and so becomes y: "-1234.5", "678.25"
    // gives (678.25, -1234.5). In degrees the first string is x, and 139:30:00 is 139 + 30/60 =
    // 139.5.
    const Case cases[] = {
        {"plane: northing then easting", 1, "-1234.5", "678.25", {678.25, -1234.5}},
        {"degrees: longitude then latitude", 2, "139.5", "35.25", {139.5, 35.25}},
        {"degrees in d:m:s", 2, "139:30:00", "35:15:00", {139.5, 35.25}},
        {"a southern latitude", 2, "139.5", "S35.25", {139.5, -35.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh fixture, so the layer of the row before cannot remain the current
        // one. The pair keeps the calls balanced with the SetUp and TearDown that gtest makes
        // around the test.
        TearDown();
        SetUp();
        if (c.frame == 1)
            AddPlaneLayer(-5000, -5000, 5000, 5000);
        else
            AddDegreeLayer(139, 35, 140, 36);
        host_.doc = &doc_;
        // The tool is never started: parsing needs the document and the arguments but no active
        // tool.
        auto tool = std::make_unique<CrossTool>();
        tool->SetArgs({QString::fromUtf8(c.first), QString::fromUtf8(c.second)});
        const _FPOINT p = tool->ParsePointArg(0);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9);
        EXPECT_NEAR(p.y, c.expected.y, 1e-9);
        // An argument that is not there gives the origin.
        const _FPOINT none = tool->ParsePointArg(1);
        EXPECT_EQ(none.x, 0);
        EXPECT_EQ(none.y, 0);
    }
}

TEST_F(QemTrackTest, PaperArgumentsAreMillimetresOnTheFrame)
{
    QemLayer* layer = AddPlaneLayer(0, 0, 2000, 2000);
    CoordInfoRecord r = layer->Rec();
    // The layer is made as a plane one and then turned into paper through its record, before the
    // tool is built.
    r.Type = CoordInfo::kPaper;
    layer->SetRecord(r);
    host_.doc = &doc_;
    auto tool = std::make_unique<CrossTool>();
    tool->SetArgs({QStringLiteral("12.5"), QStringLiteral("40")});
    _FPOINT expected;
    // The expected point comes from the layer's own conversion, so the test pins down the order
    // and unit of the arguments: x first, then y, unlike the plane frame.
    ASSERT_TRUE(layer->PaperToData(_FPOINT(12.5, 40), expected));
    const _FPOINT p = tool->ParsePointArg(0);
    EXPECT_NEAR(p.x, expected.x, 1e-9);
    EXPECT_NEAR(p.y, expected.y, 1e-9);
}

TEST_F(QemTrackTest, KeysGoToTheTool)
{
    CKiv2View& view = ShownView();
    CrossTool* tool = StartCross();
    const double scale = view.GetScale();
    struct Case {
        int key;
        int vk;
        int handled;
    };
    // These go straight to OnKeyCommand with the tool's own key codes; the Qt key serves only as a
    // label in a failure message. End is handled, yet the tool stays active, since the keys sent
    // later must still reach it.
    const Case cases[] = {
        {Qt::Key_Backspace, QemTrack::kVkBack, 0},
        {Qt::Key_Insert, QemTrack::kVkInsert, 0},
        {Qt::Key_Delete, QemTrack::kVkDelete, 0},
        {Qt::Key_End, QemTrack::kVkEnd, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(tool->OnKeyCommand(&view, c.vk), c.handled) << c.key;
    // Home centres the view on the point under the pointer and moves the
    // pointer there.
    QTest::mouseMove(&view, QPoint(60, 60));
    const _FPOINT under = World(view, 60, 60);
    QTest::keyClick(&view, Qt::Key_Home);
    ViewPos pos;
    view.GetViewPos(pos);
    EXPECT_NEAR(pos.cx, under.x, 1e-6);
    EXPECT_NEAR(pos.cy, under.y, 1e-6);
    ASSERT_EQ(host_.cursorMoves.size(), 1u);
    // (100, 75) is the middle of the view; one pixel either way allows for rounding.
    const QPoint moved = view.mapFromGlobal(host_.cursorMoves[0]);
    EXPECT_LE(std::abs(moved.x() - 100), 1);
    EXPECT_LE(std::abs(moved.y() - 75), 1);
    // PageUp zooms in by the view's step; the figure comes back where the
    // pointer is.
    QTest::mouseMove(&view, QPoint(30, 60));
    QTest::keyClick(&view, Qt::Key_PageUp);
    Settle();
    // Zooming in makes the scale value smaller, here by half, compared with the value read before
    // any key was sent.
    EXPECT_NEAR(view.GetScale(), scale / 2, scale * 1e-6);
    // The column is read back from the cursor. Row 5 is away from the horizontal line, so a grey
    // pixel there belongs to the vertical one.
    const QPoint pointer = view.mapFromGlobal(QCursor::pos());
    EXPECT_TRUE(GreyNear(Screen(view), pointer.x(), 5)) << pointer.x();
    // Esc goes to the tool's own handler.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(tool->escapes, 1);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(QemTrackTest, F2IsSwallowedWhileAMapToolIsActive)
{
    CKiv2View& view = ShownView();
    auto f2 = [&view] {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F2, Qt::NoModifier);
        // A new QKeyEvent starts out accepted, so it is ignored first; being accepted afterwards
        // then proves that something took it. sendEvent returns after delivery, so an event on the
        // stack is enough.
        override.ignore();
        QCoreApplication::sendEvent(&view, &override);
        return override.isAccepted();
    };
    StartCross();
    EXPECT_TRUE(f2());
    // F3 is the control: the tool must not claim every shortcut key.
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_F3, Qt::NoModifier);
    other.ignore();
    QCoreApplication::sendEvent(&view, &other);
    EXPECT_FALSE(other.isAccepted());
    ZuTrack::PopActive();
    EXPECT_FALSE(f2());
}

TEST_F(QemTrackTest, ACapturedDragContinuesInAnotherViewOfTheDocument)
{
    CKiv2View& view = ShownView();
    CKiv2View& second = ExtraView(100, 100, MakePos(5000, 5000, 1000, 1000));
    // The second view is placed with its left edge at x = 200 of the first. It shows a different
    // part of the chart, so a point that was not converted could not pass the comparison below.
    second.move(view.mapToGlobal(QPoint(200, 0)));
    Settle();
    CrossTool* tool = StartCross();
    tool->DispatchMouseMove(&view, 0, World(view, 10, 10));
    ASSERT_EQ(tool->CaptureMouse(1), 1);
    ASSERT_EQ(QWidget::mouseGrabber(), &view);
    // 20 pixels right of the first view's edge: the second view's (20, 10).
    _FPOINT p = World(view, 220, 10);
    EXPECT_EQ(tool->FindViewUnderCursor(&view, p), &second);
    EXPECT_EQ(tool->GetCurrentView(), &second);
    const QPoint local = second.mapFromGlobal(view.mapToGlobal(QPoint(220, 10)));
    const _FPOINT expected = World(second, local.x(), local.y());
    EXPECT_NEAR(p.x, expected.x, 1e-6);
    EXPECT_NEAR(p.y, expected.y, 1e-6);
    // Outside every view the point stays with the capturing view.
    _FPOINT far = World(view, -500, -500);
    const _FPOINT kept = far;
    EXPECT_EQ(tool->FindViewUnderCursor(&view, far), &view);
    EXPECT_EQ(far.x, kept.x);
    // Releases the grab, which would otherwise outlast this test.
    tool->CaptureMouse(0);
}

TEST_F(QemTrackTest, ToolsAreMadeByClassName)
{
    ShownView();
    RegisterMapTools();
    std::unique_ptr<ZuTrack> made = ZuTrack::CreateObject(QStringLiteral("QemTrackZoom"));
    ASSERT_NE(dynamic_cast<QemTrack*>(made.get()), nullptr);
    EXPECT_EQ(ZuTrack::StartTool(std::move(made), {}, 2), QemTrack::kStartResult);
    EXPECT_EQ(QemTrack::GetActiveQemTrack()->GetToolCode(), 11000);
    // A tool built without a document does nothing visible.
    host_.doc = nullptr;
    auto lost = std::make_unique<CrossTool>();
    EXPECT_FALSE(lost->IsValid());
    lost->DrawRubber({0, 0}, 0);
    EXPECT_EQ(lost->draws, 0);
}
