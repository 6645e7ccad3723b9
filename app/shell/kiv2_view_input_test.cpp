/*
 * Checks the map view's input by sending it Qt events or calling its handlers, then reading back
 * the view position, the started tools or the posted commands. The fixture gives the view a
 * document that records tool starts without making a tool active, so a gesture is judged by the
 * mode and arguments recorded. The tick count comes from a global number that tests advance by
 * hand, which makes the time limits testable without waiting. Qt's own timers do not follow that
 * number, so tests call OnTimer themselves for a long press. Settings written by a test are put
 * back at its end, since they outlast the view.
 */
#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/view_fixture.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/command_map.h"
#include "platform/ui/command_ui.h"
#include "util/ui/zu_popup_menu.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

// The document double that records the tools the view starts.
class InputDocument : public FakeViewDocument {
public:
    struct Start {
        QStringList args;
        int mode;
    };
    // In the order of the calls, so a test can check both which tools were asked for and how
    // often.
    std::vector<Start> starts;
    std::vector<UINT> commands;
    // Records the start but activates nothing. To the view a pan therefore looks refused: the
    // press stays pending, and a release far enough away pans the view itself.
    int StartZoomTool(const QStringList& args, int mode) override
    {
        starts.push_back({args, mode});
        return 4;
    }
    int RunCommand(UINT id, const QStringList&) override
    {
        commands.push_back(id);
        return 1;
    }
};

// Does nothing when painted. Returned by a tool finder, its mere presence makes the view believe
// that a tool is active.
class NoTool : public ViewTool {
public:
    void BeforePaint(CKiv2View*) override {}
    void AfterPaint(CKiv2View*) override {}
};

// The view's clock in milliseconds. It stands still unless a test adds to it.
uint32_t g_now = 0;

class ViewInputTest : public ViewTest {
protected:
    void SetUp() override
    {
        // The base goes first, because it makes the project that is handed to the recording
        // document below.
        ViewTest::SetUp();
        doc_.project = nullptr;
        input_.project = project_.get();
        g_now = 100000;
        // The function reads g_now at the time of the call, so an advance is seen at once by a
        // view that already exists.
        CKiv2View::SetTickSource([] { return g_now; });
    }
    // The tick source and the tool finder are static and outlive the test. A finder may refer to a
    // tool that was local to the test body, so it must be cleared before anything asks it again.
    void TearDown() override
    {
        CKiv2View::SetTickSource(nullptr);
        CKiv2View::SetToolFinder(nullptr);
        CloseMenus();
        ViewTest::TearDown();
    }
    // An 800 x 600 view on a 10 km square, showing 4 x 3 km around its centre.
    CKiv2View& Chart()
    {
        AddPlaneLayer(0, 0, 10000, 10000);
        view_ = std::make_unique<CKiv2View>();
        view_->resize(800, 600);
        view_->SetDocument(&input_);
        view_->SetClientRect(FRect(0, 0, 799, 599), 0, 0);
        // 4000 units over about 800 pixels and 3000 over about 600 both give about 5 units a
        // pixel. Tests can use that for rough sums: 200 pixels are about 1000 units.
        view_->SetViewPos(MakePos(5000, 5000, 4000, 3000), 0);
        return *view_;
    }
    static void CloseMenus()
    {
        // The popups are windows of their own and not children of the view, so they are looked up
        // among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<ZuPopupMenu*>(w)) menu->close();
        QCoreApplication::processEvents();
    }
    static int OpenMenus()
    {
        int n = 0;
        // Hidden popups are left out, as a closed one can still be in the list.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ZuPopupMenu*>(w) && w->isVisible()) ++n;
        return n;
    }
    // Goes through wheelEvent, unlike the tests that call OnMouseWheel to see its result. A delta
    // of 120 is one step.
    static void Wheel(QWidget& w, const QPoint& at, int delta,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &event);
    }

    InputDocument input_;
};

TEST_F(ViewInputTest, WheelZoomsByItsAccumulatedSteps)
{
    CKiv2View& view = Chart();
    const QPoint centre(400, 300);
    ViewPos before, after;
    view.GetViewPos(before);
    // Two half steps make one step of 1.5.
    Wheel(view, centre, 60);
    view.GetViewPos(after);
    // 60 is below 120, so the view only remembers it. The next 60 completes one step, and the
    // width goes from 4000 to 2666.67.
    EXPECT_DOUBLE_EQ(after.width, before.width);
    Wheel(view, centre, 60);
    view.GetViewPos(after);
    EXPECT_NEAR(after.width, before.width / 1.5, 1e-6);
    EXPECT_NEAR(after.height, before.height / 1.5, 1e-6);
    // Three steps at once zoom by 4.5; out again by the same.
    view.GetViewPos(before);
    // 360 is three steps in one event, a factor of 3 * 1.5 = 4.5: from 2666.67 to 592.59. The
    // opposite turn multiplies by the same factor.
    Wheel(view, centre, 360);
    view.GetViewPos(after);
    EXPECT_NEAR(after.width, before.width / 4.5, 1e-6);
    Wheel(view, centre, -360);
    view.GetViewPos(after);
    EXPECT_NEAR(after.width, before.width, 1e-6);
    // Off: not handled.
    ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("MouseWheelFunc"), 0);
    // Called directly, because the result 0, which passes the event on, cannot be read from a sent
    // event.
    EXPECT_EQ(view.OnMouseWheel(0, 120, centre), 0);
    ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("MouseWheelFunc"), 1);
}

TEST_F(ViewInputTest, WheelAnchorsThePointerTheCentreOrMovesToThePointer)
{
    struct Case {
        const char* name;
        unsigned flags;
        QPoint at;
        // Where the world point that was under the pointer ends up (client).
        bool pointStays;
        bool centreStays;
        bool pointBecomesCentre;
    };
    // With the centre at 5000 and about 5 units a pixel, the pointer at x = 600 is over about
    // 6000. One step then moves the centre to about 5333 for the plain wheel, leaves it at 5000
    // with Shift, and puts it at about 6000 with Ctrl. At x = 0 the plain wheel falls back to
    // keeping the centre.
    const Case cases[] = {
        {"plain", 0, {600, 150}, true, false, false},
        {"shift", CKiv2View::kMkShift, {600, 150}, false, true, false},
        {"ctrl", CKiv2View::kMkControl, {600, 150}, false, false, true},
        {"plain at the border", 0, {0, 150}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh chart for each case, so that the zoom of one does not shift the numbers of the
        // next.
        SetUp();
        CKiv2View& view = Chart();
        _FPOINT under;
        // Must be read before the wheel turns; afterwards the same pixel shows another point.
        ASSERT_TRUE(view.ClientToWorld(POINT{c.at.x(), c.at.y()}, under));
        ViewPos before;
        view.GetViewPos(before);
        EXPECT_EQ(view.OnMouseWheel(c.flags, 120, c.at), 1);
        ViewPos after;
        view.GetViewPos(after);
        EXPECT_NEAR(after.width, before.width / 1.5, 1e-6);
        POINT now;
        ASSERT_TRUE(view.WorldToClient(under, now));
        if (c.pointStays) {
            // Client points are whole pixels, so rounding may cost one.
            EXPECT_NEAR(now.x, c.at.x(), 1);
            EXPECT_NEAR(now.y, c.at.y(), 1);
        }
        if (c.centreStays) {
            EXPECT_NEAR(after.cx, before.cx, 1e-6);
            EXPECT_NEAR(after.cy, before.cy, 1e-6);
        }
        if (c.pointBecomesCentre) {
            EXPECT_NEAR(after.cx, under.x, 1e-6);
            EXPECT_NEAR(after.cy, under.y, 1e-6);
        }
        TearDown();
    }
}

TEST_F(ViewInputTest, WheelAtTheClosestScaleIsHandledAndChangesNothing)
{
    CKiv2View& view = Chart();
    // Puts the limit exactly at the present scale, which already counts as the closest.
    Env().MinViewScaleDenomi = view.GetScale();
    ViewPos before, after;
    view.GetViewPos(before);
    EXPECT_FALSE(view.CanZoomIn());
    // The wheel is still reported as used, so it does not go on to a parent widget.
    EXPECT_EQ(view.OnMouseWheel(0, 120, QPoint(400, 300)), 1);
    view.GetViewPos(after);
    EXPECT_DOUBLE_EQ(after.width, before.width);
}

TEST_F(ViewInputTest, ALongPressPansAndAShortClickDoesNothing)
{
    CKiv2View& view = Chart();
    const QPoint at(200, 100);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(view.IsTimerRunning(CKiv2View::kLongPressTimer));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(view.IsTimerRunning(CKiv2View::kLongPressTimer));
    // A timeout that comes after the release must start nothing, because the button is no longer
    // down.
    view.OnTimer(CKiv2View::kLongPressTimer);
    EXPECT_TRUE(input_.starts.empty());

    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at);
    // Fires the long press by hand instead of waiting for the real timer.
    view.OnTimer(CKiv2View::kLongPressTimer);
    ASSERT_EQ(input_.starts.size(), 1u);
    EXPECT_EQ(input_.starts[0].mode, 5);
    // The arguments are the pressed point as the tools read it back.
    _FPOINT pressed, read;
    ASSERT_TRUE(view.ClientToWorld(POINT{at.x(), at.y()}, pressed));
    ASSERT_EQ(input_.starts[0].args.size(), 2);
    // The arguments are texts, so they are parsed by the layer and compared as numbers. The
    // tolerance leaves room for rounding in the text.
    ASSERT_TRUE(view.GetCurLayer()->ParsePointXY(input_.starts[0].args[0], input_.starts[0].args[1], read));
    EXPECT_NEAR(read.x, pressed.x, 1e-6);
    EXPECT_NEAR(read.y, pressed.y, 1e-6);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(ViewInputTest, ADragPansAtOnceFromThePointPressed)
{
    CKiv2View& view = Chart();
    const QPoint at(200, 100);
    // Formats what lies under the pressed pixel in the view as it is now. It has to be called
    // before a drag, and again after one, since the release moves the chart.
    auto pressedArgs = [&] {
        QStringList args;
        _FPOINT w;
        view.ClientToWorld(POINT{at.x(), at.y()}, w);
        view.FormatPointArgs(w, args);
        return args;
    };
    const QStringList pressed = pressedArgs();
    // Jitter within three pixels is still a click.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at);
    // 2 + 1 is 3 pixels, not yet more than the limit.
    QTest::mouseMove(&view, at + QPoint(2, 1));
    EXPECT_TRUE(input_.starts.empty());
    // The first step beyond starts the pan with the point pressed, not the
    // pointer's: the chart grabbed there follows the pointer.
    QTest::mouseMove(&view, at + QPoint(12, 0));
    ASSERT_EQ(input_.starts.size(), 1u);
    EXPECT_EQ(input_.starts[0].mode, 5);
    EXPECT_EQ(input_.starts[0].args, pressed);
    EXPECT_FALSE(view.IsTimerRunning(CKiv2View::kLongPressTimer));
    // Asked once a press: no second start, no second beep.
    QTest::mouseMove(&view, at + QPoint(40, 0));
    // The recorder made no tool active, so the press is still pending here. Only panTried_
    // prevents another start.
    EXPECT_EQ(input_.starts.size(), 1u);
    // This release is 40 pixels from the press, so the view pans by itself, by about 200 units.
    // The arguments for the same pixel differ from here on.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 0));

    // A long press after the pointer crept: still the point pressed (of
    // the view that the release of the drag above left).
    input_.starts.clear();
    const QStringList pressedNow = pressedArgs();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at);
    // Two pixels in sum, too few for a drag, so the timer is what starts the pan. The arguments
    // must still be those of the press.
    QTest::mouseMove(&view, at + QPoint(1, 1));
    view.OnTimer(CKiv2View::kLongPressTimer);
    ASSERT_EQ(input_.starts.size(), 1u);
    EXPECT_EQ(input_.starts[0].args, pressedNow);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 1));
}

TEST_F(ViewInputTest, ButtonsStartTheZoomToolInTheirModes)
{
    CKiv2View& view = Chart();
    QTest::mousePress(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    // Ctrl with the left button counts as the middle button, so both record mode 0.
    QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(110, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(110, 100));
    QTest::mousePress(&view, Qt::RightButton, Qt::ControlModifier, QPoint(120, 100));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::ControlModifier, QPoint(120, 100));
    ASSERT_EQ(input_.starts.size(), 3u);
    EXPECT_EQ(input_.starts[0].mode, 0);
    EXPECT_EQ(input_.starts[1].mode, 0);
    EXPECT_EQ(input_.starts[2].mode, 1);
    EXPECT_EQ(OpenMenus(), 0);  // Ctrl keeps the context menu shut

    // With a tool of the document active the view starts nothing.
    NoTool tool;
    // The finder holds a reference to the local tool; TearDown removes it after the test.
    CKiv2View::SetToolFinder([&](const CKiv2View&) -> ViewTool* { return &tool; });
    QTest::mousePress(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(view.IsTimerRunning(CKiv2View::kLongPressTimer));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Still the three starts from before: neither press was acted on.
    EXPECT_EQ(input_.starts.size(), 3u);
}

TEST_F(ViewInputTest, ADoubleClickCentresEvenWhileAToolIsActive)
{
    CKiv2View& view = Chart();
    NoTool tool;
    CKiv2View::SetToolFinder([&](const CKiv2View&) -> ViewTool* { return &tool; });
    _FPOINT target;
    // Read before the double click moves the chart. The point is about 200 pixels right of the
    // centre and 150 below it, so the new centre is near (6000, 4250).
    ASSERT_TRUE(view.ClientToWorld(POINT{600, 450}, target));
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 450));
    ViewPos pos;
    view.GetViewPos(pos);
    EXPECT_NEAR(pos.cx, target.x, 1e-6);
    EXPECT_NEAR(pos.cy, target.y, 1e-6);
}

TEST_F(ViewInputTest, ARightClickOpensTheMenuOnlyWithinTwoSeconds)
{
    CKiv2View& view = Chart();
    const QPoint at(300, 200);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, at);
    // 2500 ms between press and release is a long hold and opens nothing; the 1500 ms further down
    // still count as a click.
    g_now += 2500;
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(OpenMenus(), 0);

    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, at);
    g_now += 1500;
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(OpenMenus(), 1);
    EXPECT_EQ(view.GetMenuPoint(), at);
    // The pick: 8 pixels around the point, in world units.
    const FRect& pick = view.GetPickRect();
    // 8 pixels to either side make a width of 16.
    EXPECT_NEAR(pick.x1 - pick.x0, view.PixelsToWorld(16, 1), 1e-6);
    _FPOINT centre;
    ASSERT_TRUE(view.ClientToWorld(POINT{at.x(), at.y()}, centre));
    // One pixel of tolerance for the rounding of the clicked point.
    EXPECT_NEAR(pick.CenterX(), centre.x, view.PixelsToWorld(1, 1));
    // The search found nothing, so the selections are at their reset value.
    EXPECT_EQ(view.GetSelUserMark(), -1);
    EXPECT_EQ(view.GetSelRoute(), -1);
}

// Counts the command messages posted to an object.
class PostedCommands : public QObject {
public:
    // Repeats are kept, so a command posted twice shows up as two entries.
    std::vector<UINT> ids;
    // Only listens: returning false lets the message go on to its receiver.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == PostedMessageEvent::eventType()) {
            const PostedMessage& m = static_cast<PostedMessageEvent*>(event)->message;
            if (m.id == ZuPopupMenu::kWmCommand) ids.push_back(UINT(m.wparam));
        }
        return false;
    }
};

TEST_F(ViewInputTest, AChoiceOfTheContextMenuPostsItsCommandOnce)
{
    // A toggling command (the point inquiry) sent twice ended as it began.
    CKiv2View& view = Chart();
    PostedCommands posted;
    // No main frame is set in this test, so the view itself owns the popup and receives its
    // commands.
    view.installEventFilter(&posted);
    const QPoint at(300, 200);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, at);
    ZuPopupMenu* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<ZuPopupMenu*>(w); menu && menu->isVisible()) popup = menu;
    ASSERT_NE(popup, nullptr);
    QAction* inquiry = nullptr;
    for (QAction* a : popup->actions())
        if (CommandIdOf(a) == 42441) inquiry = a;
    ASSERT_NE(inquiry, nullptr);
    // The pointer rests on the item before the click, as a user's does.
    QTest::mouseMove(popup, popup->actionGeometry(inquiry).center());
    // Lets the popup's settle time pass, with 50 ms to spare. This is real time, which g_now does
    // not affect.
    QTest::qWait(ZuPopupMenu::kSettleMs + 50);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(inquiry).center());
    // The choice is posted, so it reaches the filter only when the events are processed.
    QCoreApplication::processEvents();
    view.removeEventFilter(&posted);
    EXPECT_EQ(posted.ids, std::vector<UINT>{42441});
}

TEST_F(ViewInputTest, TheContextMenuGraysTheTideCurveWithoutTheTideLayer)
{
    CKiv2View& view = Chart();
    // Searches one level only and does not go into submenus.
    auto find = [](QMenu* menu, UINT id) -> QAction* {
        for (QAction* a : menu->actions())
            if (CommandIdOf(a) == id) return a;
        return nullptr;
    };
    // BuildContextMenu gives out a menu without a parent, so the test has to delete it.
    std::unique_ptr<QMenu> menu(view.BuildContextMenu());
    QStringList tops;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) tops << a->text();
    // Submenus count by their title. The order is checked too, and the administrator's submenu
    // must be absent.
    EXPECT_EQ(tops, (QStringList{QStringLiteral("ルート編集"), QStringLiteral("ユーザーマーク"),
                                 QStringLiteral("地点照会"), QStringLiteral("潮汐カーブ表示"),
                                 QStringLiteral("フルスクリーン"), QStringLiteral("AIS モニター"),
                                 QStringLiteral("GPSログからのプレイバック..."),
                                 QStringLiteral("VRM/EBL、ルートチェック等クリアー")}));
    ASSERT_NE(find(menu.get(), 42444), nullptr);
    EXPECT_FALSE(find(menu.get(), 42444)->isEnabled());
    EXPECT_EQ(menu->actions()[0]->menu()->actions().size(), 18);  // 15 items, 3 separators

    // The title must match the one the menu looks for exactly. Once attached, the layer is left to
    // the project and not deleted here.
    auto* tide = new QemLayer;
    tide->SetTitle(QStringLiteral("潮位・月出没・日出没"));
    project_->AttachLayer(tide);
    // The item is enabled or grayed while the menu is built, so the first menu would not notice
    // the new layer.
    menu.reset(view.BuildContextMenu());
    EXPECT_TRUE(find(menu.get(), 42444)->isEnabled());
}

TEST_F(ViewInputTest, EdgeZonesFollowTheBands)
{
    const FRect client(0, 0, 1000, 500);
    struct Case {
        double x, y;
        int zone;
    };
    // m1 0.04 (40 and 20 pixels), m2 0.4 (400 and 200 pixels).
    const Case cases[] = {
        {10, 10, 1},   {10, 250, 4}, {10, 490, 7}, {990, 10, 3},  {990, 250, 6}, {990, 490, 9},
        {500, 10, 2},  {100, 10, 1}, {900, 10, 3}, {500, 490, 8}, {100, 490, 7}, {900, 490, 9},
        {500, 250, 0}, {39, 250, 4}, {41, 250, 0}, {500, 19, 2},  {500, 21, 0},
    };
    // The pairs around a limit matter most: x = 39 is inside the 40 pixel side band and gives 4, x
    // = 41 gives 0; y = 19 is inside the 20 pixel top band and gives 2, y = 21 gives 0. (100, 10)
    // shows a corner reaching along the top edge, as 100 is below 400.
    for (const Case& c : cases) {
        EXPECT_EQ(CKiv2View::EdgeZone(client, c.x, c.y, nullptr, 0.04, 0.4), c.zone) << c.x << "," << c.y;
    }
    _FPOINT step;
    // Here only the step counts: (1000 - 500) / 1000 * 0.5 = 0.25 across, and 0 at half height.
    CKiv2View::EdgeZone(client, 1000, 250, &step, 0.04, 0.4);
    EXPECT_DOUBLE_EQ(step.x, 0.25);
    EXPECT_DOUBLE_EQ(step.y, 0);
}

TEST_F(ViewInputTest, AutoscrollIsOffAboveItsScaleAndStepsTowardTheEdge)
{
    CKiv2View& view = Chart();
    // The view is at about 1:15000; the default limit is 1:5000.
    ASSERT_GT(view.GetScale(), 5000);
    // This call also reads and caches the settings at tick 100000, so the change below goes
    // unnoticed until the cache has aged.
    EXPECT_FALSE(view.IsLeadingScrollOn());
    ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("LeadingScrollScaleFlag"), 0);
    g_now += 6000;  // read again after five seconds
    EXPECT_TRUE(view.IsLeadingScrollOn());

    // Straight to the view: a pointer moved through the platform may land
    // elsewhere on a small virtual screen.
    QMouseEvent move(QEvent::MouseMove, QPointF(795, 300), view.mapToGlobal(QPointF(795, 300)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Leaves the pointer at (795, 300) in the view, which is where AutoScrollStep looks for it.
    QApplication::sendEvent(&view, &move);
    ViewPos before, after;
    view.GetViewPos(before);
    view.AutoScrollStep();
    view.GetViewPos(after);
    // The step is (795 - 399.5) / 799 * 0.5, or about 0.25 of the width, some 198 pixels, well
    // over the 100 asked for. Vertically the pointer is half a pixel from the middle, so less than
    // one pixel of movement is allowed.
    EXPECT_GT(after.cx - before.cx, view.PixelsToWorld(100, 1));
    EXPECT_NEAR(after.cy, before.cy, view.PixelsToWorld(1, 1));
    ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("LeadingScrollScaleFlag"), 1);
}

TEST_F(ViewInputTest, KeysWithoutAChartReloadOrDoNothing)
{
    CMainFrame frame;
    std::vector<UINT> posted;
    CommandMap commands;
    commands.On(57600, 57601, [&](UINT id) { posted.push_back(id); });
    frame.Route().SetTargets({&commands});
    // A view without a document has no open project, so keys become commands for the frame.
    CKiv2View view;
    view.SetMainFrame(&frame);
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_Return);
    // The commands are posted and arrive only when the events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, (std::vector<UINT>{57600, 57601}));
}

TEST_F(ViewInputTest, KeysZoomAndScrollTheChart)
{
    CKiv2View& view = Chart();
    const double scale = view.GetScale();
    QTest::keyClick(&view, Qt::Key_PageUp);
    // The scale is a denominator, so zooming in halves it, and Page Down brings it back.
    EXPECT_NEAR(view.GetScale(), scale / 2, scale * 1e-6);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_NEAR(view.GetScale(), scale, scale * 1e-6);
    ViewPos before, after;
    view.GetViewPos(before);
    QTest::keyClick(&view, Qt::Key_Right);
    view.GetViewPos(after);
    EXPECT_GT(after.cx, before.cx);
    QTest::keyClick(&view, Qt::Key_Up);
    ViewPos up;
    view.GetViewPos(up);
    // World y grows upward, so scrolling up raises the centre.
    EXPECT_GT(up.cy, after.cy);
}

TEST_F(ViewInputTest, ViewCommandsPanFollowingTheKeypad)
{
    CKiv2View& view = Chart();
    struct Case {
        UINT id;
        int dx, dy;  // signs of the centre's move in world units
    };
    const Case cases[] = {{42121, -1, -1}, {42122, 0, -1}, {42123, 1, -1}, {42124, -1, 0},
                          {42126, 1, 0},   {42127, -1, 1}, {42128, 0, 1},  {42129, 1, 1}};
    // Moves below 1e-6 count as none, so rounding does not pass for a direction.
    auto sign = [](double v) { return std::fabs(v) < 1e-6 ? 0 : v > 0 ? 1 : -1; };
    // The pans follow one another without a reset. The centre gets at most three steps below and
    // one step left of its start and ends where it began, which keeps it within the chart.
    for (const Case& c : cases) {
        ViewPos before, after;
        view.GetViewPos(before);
        EXPECT_EQ(view.OnViewCommand(c.id), 1);
        view.GetViewPos(after);
        EXPECT_EQ(sign(after.cx - before.cx), c.dx) << c.id;
        EXPECT_EQ(sign(after.cy - before.cy), c.dy) << c.id;
    }
    EXPECT_EQ(view.OnViewCommand(42125), 1);
    // The middle of the keypad moves nothing in the view; it must reach the document under its
    // other number.
    EXPECT_EQ(input_.commands, std::vector<UINT>{42105});

    // The scroll bars on and off, kept in the settings.
    EXPECT_EQ(view.OnViewCommand(42134), 1);
    EXPECT_TRUE(view.AreScrollBarsShown());
    // The default given is the opposite of the value expected, here and at the end, so a setting
    // that was never written fails the test.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("KivApp"), QStringLiteral("ScrollBar"), 0), 1);
    CCmdUI ui;
    ui.id = 42134;
    QAction action(nullptr);
    QMenu menu;
    menu.addAction(&action);
    // The check mark is set on an action of this menu, so the menu needs one before the update
    // runs.
    ui.menu = &menu;
    view.OnUpdateViewCommand(ui);
    EXPECT_TRUE(action.isChecked());
    EXPECT_EQ(view.OnViewCommand(42134), 1);
    EXPECT_FALSE(view.AreScrollBarsShown());
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("KivApp"), QStringLiteral("ScrollBar"), 1), 0);
}

}  // namespace
