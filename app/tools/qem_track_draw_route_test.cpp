/*
 * Runs the route drawing tool on a shown chart view and checks what each mode leaves in the route
 * store. A test fills the store, sets the route, position and waypoint the view reports as hit,
 * starts the tool and then sends it pointer moves, clicks and Escape. Results are read back from
 * the store, its undo, the tool's prompts and status texts, and the painted pixels. Two ways of
 * counting meet here: waypoint lists inside a route and the tool's point sources count waypoints
 * from 1, while the hit given at the start counts from 0.
 */
#include "app/tools/qem_track_draw_route.h"

#include <gtest/gtest.h>

#include <QtWidgets/QPushButton>

#include "app/nav/route_dialogs.h"
#include "app/nav/route_prop_dlg.h"
#include "app/nav/testing/fake_nav_host.h"
#include "app/shell/system_env_mgr.h"
#include "app/tools/testing/track_fixture.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

RouteWayPoint Wp(double x, double y, const QString& name = {})
{
    RouteWayPoint w;
    w.valid = 1;
    w.pos = _FPOINT(x, y);
    w.name = name;
    return w;
}

// There is one speed fewer than waypoints, as a speed belongs to a leg: {1, 2, 3} with {8, 12}
// means 8 from waypoint 1 to 2 and 12 from 2 to 3.
KivRoute Route(const QString& name, std::vector<int32_t> wayPoints, std::vector<double> speeds)
{
    KivRoute r;
    r.valid = 1;
    r.name = name;
    r.wayPoints = std::move(wayPoints);
    r.speeds = std::move(speeds);
    return r;
}

// Fixture that answers dialogs and the Shift key from its own fields, so a test sets accept_ or
// shift_ before the action that reads them. The store belongs to the fixture and is only lent to
// the navigation host.
class DrawRouteTest : public TrackTest {
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        nav_.routes = &store_;
        // Stands in for the modal loop: the dialog is created, answered at once and its outcome
        // returned as 1 for OK or 2 for cancel.
        SetRouteDialogRunner([this](ZuDialogBase& dialog) {
            dialog.Create(0, nullptr);
            ++dialogs_;
            if (auto* info = dynamic_cast<CRoutePropDlg*>(&dialog)) shownRoute_ = info->route;
            if (!accept_) {
                dialog.OnCancel();
                return 2;
            }
            dialog.OnOK();
            // OnOK alone does not prove acceptance, so the dialog's own result decides; a dialog
            // that did not accept counts as cancelled.
            return dialog.result() == QDialog::Accepted ? 1 : 2;
        });
        // Reads shift_ at the time of the call, so a test can press or release Shift while a tool
        // is running.
        QemTrackDrawRoute::SetShiftProbe([this] { return shift_; });
        // The view paints the active tool's figure.
        CKiv2View::SetToolFinder([](const CKiv2View& view) -> ViewTool* {
            QemTrack* tool = QemTrack::GetActiveQemTrack();
            // A tool that has ended but is still registered must not be painted any more.
            if (!tool || tool->IsEnded()) return nullptr;
            return tool->GetDoc() == view.GetDocument() ? tool : nullptr;
        });
    }
    void TearDown() override
    {
        // The runner and the probe capture this fixture and outlive it unless cleared, so the
        // hooks go before the base class is torn down.
        CKiv2View::SetToolFinder(nullptr);
        SetRouteDialogRunner(nullptr);
        QemTrackDrawRoute::SetShiftProbe(nullptr);
        TrackTest::TearDown();
    }
    // Two routes on the plane chart (metres): route 0 A-B-C, route 1 D-E.
    CKiv2View& Chart()
    {
        CKiv2View& view = ShownView();
        // A to E become waypoints 1 to 5, so the first waypoint a test adds is number 6.
        store_.wayPoints = {Wp(500, 700, "A"), Wp(900, 700, "B"), Wp(1300, 700, "C"), Wp(500, 1300, "D"),
                            Wp(1300, 1300, "E")};
        store_.routes = {Route("route1", {1, 2, 3}, {8, 12}), Route("route2", {4, 5}, {10})};
        return view;
    }
    // Returns the started tool, or null if it did not stay active. The hit has to be in the view
    // before StartTool, because the tool takes it over as it starts.
    QemTrackDrawRoute* Start(CKiv2View& view, int mode, int route = -1, int position = -1, int wayPoint = -1)
    {
        view.SetSelRoute(route, position, wayPoint);
        auto tool = std::make_unique<QemTrackDrawRoute>();
        QemTrackDrawRoute* raw = tool.get();
        EXPECT_EQ(ZuTrack::StartTool(std::move(tool), {}, mode), QemTrack::kStartResult);
        return ZuTrack::GetActive() == raw ? raw : nullptr;
    }
    // The pointer moves there (the views read it again as they repaint).
    void Move(QemTrackDrawRoute* tool, CKiv2View& view, double x, double y)
    {
        // Sets the host's cursor as well as sending the event: a repaint takes the pointer from
        // the host, and a stale position there would pull the figure away from the point just
        // sent.
        POINT client;
        view.WorldToClient(_FPOINT(x, y), client);
        host_.cursor = view.mapToGlobal(QPoint(client.x, client.y));
        // What the views last heard of the pointer, as a real move tells them.
        QemTrack::NotePointer(host_.cursor);
        tool->DispatchMouseMove(&view, 0, _FPOINT(x, y));
    }
    // A click lands where the pointer is.
    void Click(QemTrackDrawRoute* tool, CKiv2View& view, double x, double y)
    {
        Move(tool, view, x, y);
        tool->DispatchLButtonDown(&view, QemTrack::kLButton, _FPOINT(x, y));
    }
    // Sends both press and release but leaves the host's cursor where it was, so tests that draw
    // first click on the last point.
    static void RightClick(QemTrackDrawRoute* tool, CKiv2View& view, double x, double y)
    {
        tool->DispatchRButtonDown(&view, QemTrack::kRButton, _FPOINT(x, y));
        tool->DispatchRButtonUp(&view, 0, _FPOINT(x, y));
    }
    // Compares addresses only and never reads through the pointer, so it may be asked about a tool
    // that has already ended.
    static bool Active(QemTrackDrawRoute* tool) { return tool && ZuTrack::GetActive() == tool; }
    const RouteWayPoint& WayPoint(int number) const { return store_.wayPoints[number - 1]; }

    FakeNavHost nav_;
    RouteStore store_;
    bool accept_ = true;
    bool shift_ = false;
    int dialogs_ = 0;
    KivRoute shownRoute_;
};

}  // namespace

TEST_F(DrawRouteTest, ANewRouteSharesTheWaypointItSnapsToAndUndoKeepsThatWaypoint)
{
    CKiv2View& view = Chart();
    ZuProfile::WriteDouble(SystemEnvMgr::Section(), QStringLiteral("StdSpeed"), 12);
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kNewRoute);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->GetPrompt(), QStringLiteral("新規ルート作成 左：最初のWPを指定    ESC:キャンセル"));
    ASSERT_TRUE(tool->SupportBar());
    EXPECT_TRUE(tool->SupportBar()->isVisible());
    Click(tool, view, 700, 1000);
    EXPECT_EQ(tool->GetPrompt(), QStringLiteral("新規ルート作成 左：次のWPを指定  右：確定  ESC:キャンセル"));
    // About 3 m off B at (900, 700), close enough to snap. The point's source is then 2, B's
    // number, while points in open water have source 0.
    Click(tool, view, 902, 698);  // on B
    Click(tool, view, 1500, 1000);
    ASSERT_EQ(tool->PointSources(), (std::vector<int32_t>{0, 2, 0}));
    RightClick(tool, view, 1500, 1000);
    EXPECT_FALSE(Active(tool));
    EXPECT_EQ(dialogs_, 1);
    ASSERT_EQ(store_.GetRouteCount(), 3);
    const KivRoute& added = store_.routes[2];
    EXPECT_EQ(added.name, QStringLiteral("route3"));
    // Only the two free points became new waypoints, 6 and 7; B is used by number and not copied.
    // The right click confirmed without adding a fourth point.
    EXPECT_EQ(added.wayPoints, (std::vector<int32_t>{6, 2, 7}));
    EXPECT_EQ(added.speeds, (std::vector<double>{12, 12}));
    // Named by their place in the drawing.
    EXPECT_EQ(WayPoint(6).name, QStringLiteral("WP3-1"));
    // The third point is called 3 although it is only the second new waypoint, since B holds place
    // 2.
    EXPECT_EQ(WayPoint(7).name, QStringLiteral("WP3-3"));
    EXPECT_EQ(store_.GetWayPointCount(), 7);
    EXPECT_EQ(store_.modified, 1);

    ViewPos pos;
    ASSERT_EQ(store_.Undo(pos), 1);
    // Undo keeps the slots and marks them invalid, so the numbers of other routes and waypoints do
    // not shift. B existed before the edit and must stay valid.
    EXPECT_LE(store_.routes[2].valid, 0);
    EXPECT_LE(WayPoint(6).valid, 0);
    EXPECT_LE(WayPoint(7).valid, 0);
    EXPECT_EQ(WayPoint(2).valid, 1);
}

TEST_F(DrawRouteTest, CancelInTheInformationDialogLeavesTheStoreAsItWas)
{
    CKiv2View& view = Chart();
    store_.navRoute = 1;
    accept_ = false;
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kNewRoute);
    ASSERT_TRUE(tool);
    Click(tool, view, 700, 1000);
    Click(tool, view, 900, 1000);
    // The bar's button takes the same way as a right click: it opens the dialog, which is refused
    // here.
    tool->SupportBar()->ConfirmButton()->click();
    EXPECT_EQ(dialogs_, 1);
    EXPECT_EQ(store_.GetRouteCount(), 2);
    EXPECT_EQ(store_.GetWayPointCount(), 5);
    EXPECT_EQ(store_.navRoute, 1);
    // A cancelled drawing must not leave an empty undo step either.
    EXPECT_FALSE(store_.CanUndo());
}

TEST_F(DrawRouteTest, EscapeTakesBackPointsAndEndsTheToolWithoutThem)
{
    CKiv2View& view = Chart();
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kNewRoute);
    ASSERT_TRUE(tool);
    for (int i = 0; i < 3; ++i) Click(tool, view, 700 + 100 * i, 1000);
    tool->OnEscape();
    tool->OnEscape();
    EXPECT_EQ(tool->Points().size(), 1u);
    Click(tool, view, 1100, 1000);
    // With Shift held, one Escape drops both remaining points at once but keeps the tool; the next
    // one, with no point left, ends it.
    shift_ = true;
    tool->OnEscape();
    EXPECT_TRUE(tool->Points().empty());
    EXPECT_TRUE(Active(tool));
    tool->OnEscape();
    EXPECT_FALSE(Active(tool));
    EXPECT_EQ(store_.GetRouteCount(), 2);
    // A single point confirmed stores nothing.
    tool = Start(view, QemTrackDrawRoute::kNewRoute);
    Click(tool, view, 1000, 1000);
    // One point makes no leg, so the tool gives up before it asks the dialog.
    RightClick(tool, view, 1000, 1000);
    EXPECT_EQ(dialogs_, 0);
    EXPECT_EQ(store_.GetRouteCount(), 2);
}

TEST_F(DrawRouteTest, ExtendingFromTheFirstWaypointPutsTheDrawnPointsInFront)
{
    CKiv2View& view = Chart();
    // Position 0 is the start of the route, so the drawing grows away from A.
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kExtend, 0, 0, 0);
    ASSERT_TRUE(tool);
    Click(tool, view, 300, 500);    // P
    Click(tool, view, 1300, 1300);  // onto E
    RightClick(tool, view, 1300, 1300);
    // The route now runs from the last point drawn to its old end.
    EXPECT_EQ(store_.routes[0].wayPoints, (std::vector<int32_t>{5, 6, 1, 2, 3}));
    // Drawn order is P (6), then E (5), and it is reversed in front of A. Both added legs have 8,
    // the speed of the old first leg; the last two speeds are unchanged.
    EXPECT_EQ(store_.routes[0].speeds, (std::vector<double>{8, 8, 8, 12}));
    // Route 1 had three waypoints, so the first one drawn counts as its fourth.
    EXPECT_EQ(WayPoint(6).name, QStringLiteral("WP1-4"));
    // Undo gives the route back as it was and removes the new waypoint.
    ViewPos pos;
    ASSERT_EQ(store_.Undo(pos), 1);
    EXPECT_EQ(store_.routes[0].wayPoints, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_LE(WayPoint(6).valid, 0);
}

TEST_F(DrawRouteTest, MovingARouteMovesItsWaypointsAndUndoReturnsTheView)
{
    CKiv2View& view = Chart();
    // B is shared with the moved route, to show that a move acts on the waypoints themselves and
    // not on copies.
    store_.routes.push_back(Route("shares B", {2, 5}, {10}));
    ViewPos before;
    view.GetViewPos(before);
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kMoveRoute, 0, 1, 1);
    ASSERT_TRUE(tool);
    const _FPOINT from = World(view, 0, 0);  // the context point
    // The route moves by the offset from the context point to the click, (600, -400): A goes from
    // (500, 700) to (1100, 300).
    Click(tool, view, from.x + 600, from.y - 400);
    EXPECT_FALSE(Active(tool));
    EXPECT_DOUBLE_EQ(WayPoint(1).pos.x, 1100);
    EXPECT_DOUBLE_EQ(WayPoint(1).pos.y, 300);
    EXPECT_DOUBLE_EQ(WayPoint(2).pos.x, 1500);  // moves for the other route too
    EXPECT_DOUBLE_EQ(WayPoint(4).pos.x, 500);
    ViewPos moved = before;
    // Shifts the view after the edit, so that undo has to hand back the position from before it
    // and not the current one.
    moved.cx += 300;
    view.SetViewPos(moved, 0);
    ViewPos restored;
    ASSERT_EQ(store_.Undo(restored), 1);
    EXPECT_DOUBLE_EQ(WayPoint(1).pos.x, 500);
    EXPECT_DOUBLE_EQ(restored.cx, before.cx);
}

TEST_F(DrawRouteTest, ASplitHappensAtTheClickSoARightClickLeavesTheRouteWhole)
{
    CKiv2View& view = Chart();
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kSplit, 0, 1, 1);
    ASSERT_TRUE(tool);
    RightClick(tool, view, 800, 400);
    EXPECT_FALSE(Active(tool));
    EXPECT_EQ(store_.GetRouteCount(), 2);
    EXPECT_EQ(store_.GetWayPointCount(), 5);
    EXPECT_FALSE(store_.CanUndo());

    const struct {
        bool shift;
        int movedOld;  // 1: the split route's new end moves, 0: the new route's start
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        // Undo leaves the added waypoint's slot behind; cutting the list back to five makes the
        // copy number 6 in the second pass too.
        store_.wayPoints.resize(5);
        store_.routes = {Route("route1", {1, 2, 3}, {8, 12}), Route("route2", {4, 5}, {10})};
        // Must be set before the start, when the tool decides which of the two ends the click will
        // move.
        shift_ = c.shift;
        tool = Start(view, QemTrackDrawRoute::kSplit, 0, 1, 1);
        ASSERT_TRUE(tool);
        Click(tool, view, 800, 400);
        ASSERT_EQ(store_.GetRouteCount(), 3);
        // The split point is doubled: the old route keeps B, number 2, and the new route begins at
        // this copy. Only one of them goes to the click, the other stays at x = 900.
        const RouteWayPoint& copy = WayPoint(6);
        EXPECT_TRUE(copy.name.endsWith(QStringLiteral("-2")));
        const RouteWayPoint& moved = c.movedOld ? WayPoint(2) : copy;
        const RouteWayPoint& kept = c.movedOld ? copy : WayPoint(2);
        EXPECT_DOUBLE_EQ(moved.pos.x, 800);
        EXPECT_DOUBLE_EQ(moved.pos.y, 400);
        EXPECT_DOUBLE_EQ(kept.pos.x, 900);
        ViewPos pos;
        ASSERT_EQ(store_.Undo(pos), 1);
        EXPECT_EQ(store_.routes[0].wayPoints, (std::vector<int32_t>{1, 2, 3}));
        EXPECT_DOUBLE_EQ(WayPoint(2).pos.x, 900);
    }
}

TEST_F(DrawRouteTest, AJoinNeedsAnEndWaypointOfAnotherRoute)
{
    CKiv2View& view = Chart();
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kJoin, 0, 2, 2);  // from C
    ASSERT_TRUE(tool);
    // A is an end waypoint, but joining a route to itself is refused.
    Click(tool, view, 500, 700);  // A, the same route
    EXPECT_EQ(host_.statuses.back().text, QemTrackDrawRoute::kJoinError);
    // A COLORREF holds red in its low byte, so 255 is pure red.
    EXPECT_EQ(host_.statuses.back().colour, COLORREF(255));
    Click(tool, view, 700, 1000);  // nothing
    EXPECT_EQ(host_.statuses.back().text, QemTrackDrawRoute::kJoinError);
    EXPECT_TRUE(Active(tool));
    EXPECT_EQ(store_.routes[0].wayPoints.size(), 3u);
    Click(tool, view, 500, 1300);  // D, the start of route 2
    EXPECT_FALSE(Active(tool));
    EXPECT_EQ(store_.routes[0].wayPoints, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_LE(store_.routes[1].valid, 0);

    // Onto the middle of another route: a beep, the tool stays.
    store_.routes.push_back(Route("three", {4, 2, 5}, {9, 9}));
    // The joined route's slot stays in the list, so "three" has index 2 and this one index 3. It
    // ends at C, the waypoint the next join starts from.
    store_.routes.push_back(Route("two", {1, 3}, {9}));
    tool = Start(view, QemTrackDrawRoute::kJoin, 3, 1, 2);
    ASSERT_TRUE(tool);
    // The refusals above may have beeped already, so only the difference counts.
    const int beeps = host_.beeps;
    Click(tool, view, 900, 700);  // B, in the middle of route 1 and of "three"
    EXPECT_TRUE(Active(tool));
    EXPECT_EQ(host_.beeps, beeps + 1);
}

TEST_F(DrawRouteTest, AnAddedWaypointSplitsTheLegAndTakesItsSpeed)
{
    CKiv2View& view = Chart();
    // Position 1 without a waypoint means a hit on the second leg, B to C.
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kAddWayPoint, 0, 1, -1);
    ASSERT_TRUE(tool);
    // The confirm button leaves the tool running in this mode.
    tool->SupportBar()->ConfirmButton()->click();
    EXPECT_TRUE(Active(tool));
    Click(tool, view, 1100, 900);
    EXPECT_FALSE(Active(tool));
    EXPECT_EQ(store_.routes[0].wayPoints, (std::vector<int32_t>{1, 2, 6, 3}));
    // The leg from B to C had 12 and both of its halves keep it; A to B stays at 8.
    EXPECT_EQ(store_.routes[0].speeds, (std::vector<double>{8, 12, 12}));
    EXPECT_DOUBLE_EQ(WayPoint(6).pos.y, 900);

    // The hit's waypoint 3 counts from 0 and is the store's number 4.
    tool = Start(view, QemTrackDrawRoute::kMoveWayPoint, 1, 0, 3);  // D
    ASSERT_TRUE(tool);
    Click(tool, view, 400, 1200);
    EXPECT_DOUBLE_EQ(WayPoint(4).pos.x, 400);
    EXPECT_DOUBLE_EQ(WayPoint(4).pos.y, 1200);
}

TEST_F(DrawRouteTest, TheRubberBandIsPaintedAndGoneAfterTheEnd)
{
    CKiv2View& view = Chart();
    QemTrackDrawRoute* tool = Start(view, QemTrackDrawRoute::kNewRoute);
    ASSERT_TRUE(tool);
    Click(tool, view, World(view, 40, 75).x, World(view, 40, 75).y);
    Move(tool, view, World(view, 160, 75).x, World(view, 160, 75).y);
    // Counts mid-grey pixels on row 75 between the placed point at x = 40 and the pointer at x =
    // 160, staying 10 pixels clear of both ends. A solid band gives nearly all of the 100 pixels
    // looked at.
    auto greyOnRow = [&](const QImage& image) {
        int grey = 0;
        for (int x = 50; x < 150; ++x)
            if (std::abs(qRed(image.pixel(x, 75)) - 0x80) < 24 &&
                qRed(image.pixel(x, 75)) == qBlue(image.pixel(x, 75)))
                ++grey;
        return grey;
    };
    EXPECT_GT(greyOnRow(Screen(view)), 90);
    // The first Escape takes back the only point, the second ends the tool.
    tool->OnEscape();
    tool->OnEscape();
    EXPECT_FALSE(Active(tool));
    EXPECT_EQ(greyOnRow(Screen(view)), 0);
}
