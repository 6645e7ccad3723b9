// The route dialogs: their rules as tables, and the dialogs run offscreen
// the way a user fills them in.

#include "app/nav/route_dialogs.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include "app/nav/route_prop_dlg.h"
#include "app/nav/testing/fake_nav_host.h"
#include "platform/ui/dialog_item.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// The longitude comes first, because x of the position is the longitude and y the latitude;
// swapped arguments would still compile.
RouteWayPoint Wp(double lon, double lat, const QString& name)
{
    RouteWayPoint w;
    w.valid = 1;
    w.pos = _FPOINT(lon, lat);
    w.name = name;
    return w;
}

// The waypoint numbers count from 1 into store.wayPoints, so {1, 2} means its first two entries.
// The speeds belong to the legs, one fewer than the waypoints. Neither rule is checked here, so
// each test has to hand in lists that fit.
KivRoute Route(std::vector<int32_t> wayPoints, std::vector<double> speeds)
{
    KivRoute r;
    r.valid = 1;
    r.name = QStringLiteral("route1");
    r.wayPoints = std::move(wayPoints);
    r.speeds = std::move(speeds);
    return r;
}

// Gives null when the id is unknown or the control is of another class. The tests use the result
// unchecked, so a wrong id ends in a crash and not in a failed expectation.
template <typename T>
T* Item(QWidget* dialog, int id)
{
    return qobject_cast<T*>(GetDlgItem(dialog, id));
}

// Feeds the free functions from tables, without a dialog or a settings file, so a failing row
// points at the rule itself.
TEST(RouteDialogRules, NamesSpeedsAndTransparencies)
{
    // "Harbour" has no digit, so its own text is dropped as well: "WP" and 3 + 1. The 0 of "WP0"
    // counts as no number, which gives 2 + 1 = 3. "12" has nothing before its first digit and
    // becomes "WP" and 12 + 1.
    const struct {
        const char* name;
        int entered;
        const char* next;
    } names[] = {{"WP1", 1, "WP2"}, {"Buoy7", 1, "Buoy8"}, {"Harbour", 3, "WP4"}, {"A10", 5, "A11"},
                 {"WP0", 2, "WP3"}, {"12", 1, "WP13"},     {"", 4, "WP5"}};
    for (const auto& c : names)
        EXPECT_EQ(NextWayPointName(QString::fromUtf8(c.name), c.entered), QString::fromUtf8(c.next))
            << c.name;

    // Minutes are sixtieths of a degree: 35 + 10.5 / 60 = 35.175. The letters decide which value
    // is the latitude, so both orders read alike; without letters the latitude comes first. S and
    // W negate the whole value, 12:30 becoming -12.5. A latitude beyond 90, a single value and
    // stray characters in the minutes are all refused.
    const struct {
        const char* text;
        bool read;
        double lat, lon;
    } positions[] = {{"N35:10.5000 E139:40.2500", true, 35.175, 139 + 40.25 / 60},
                     {"E139:40.2500 N35:10.5000", true, 35.175, 139 + 40.25 / 60},
                     {"S12:30 W45:15", true, -12.5, -45.25},
                     {"35:30 139:45", true, 35.5, 139.75},
                     {"somewhere", false, 0, 0},
                     {"N35:10.5", false, 0, 0},
                     {"N95:00 E139:00", false, 0, 0},
                     {"N35:1x E139:00", false, 0, 0},
                     {"", false, 0, 0}};
    for (const auto& c : positions) {
        // Starts from a point that no row yields, so that a refused text can be seen to leave the
        // caller's point as it was.
        _FPOINT p(1, 2);
        EXPECT_EQ(ReadPositionText(QString::fromUtf8(c.text), p), c.read) << c.text;
        EXPECT_DOUBLE_EQ(p.y, c.read ? c.lat : 2) << c.text;
        EXPECT_DOUBLE_EQ(p.x, c.read ? c.lon : 1) << c.text;
    }

    // A knot is 1.852 km/h. 100 / 1.852 = 53.9957 is rounded to three decimals, while 18.520 loses
    // its trailing zero.
    EXPECT_EQ(KnotsTextToKmh(QStringLiteral("10")), QStringLiteral("18.52"));
    EXPECT_EQ(KnotsTextToKmh(QStringLiteral("20")), QStringLiteral("37.04"));
    EXPECT_EQ(KmhTextToKnots(QStringLiteral("100")), QStringLiteral("53.996"));
    EXPECT_EQ(KnotsTextToKmh(QString()), QString());

    // Modes 2 and 3 need a row on either side of the limit: with the value 10, mode 2 lowers 12 to
    // 10 and leaves 8, mode 3 raises 8 to 10 and leaves 12.
    const struct {
        double speed;
        int mode;
        double value, out;
    } speeds[] = {{8, 0, 10, 10}, {8, 1, 2.5, 10.5}, {12, 2, 10, 10},
                  {8, 2, 10, 8},  {8, 3, 10, 10},    {12, 3, 10, 12}};
    for (const auto& c : speeds) EXPECT_DOUBLE_EQ(AdjustLegSpeed(c.speed, c.mode, c.value), c.out) << c.mode;

    // Each step takes a tenth off 255, with halves rounded up: step 1 is 229.5 and becomes 230,
    // step 5 is 127.5 and becomes 128, step 9 is 25.5 and becomes 26. The way back has to find the
    // same step in spite of the rounding.
    const struct {
        int index, alpha;
    } alphas[] = {{0, 255}, {1, 230}, {5, 128}, {9, 26}};
    for (const auto& c : alphas) {
        EXPECT_EQ(RouteTransparencyToAlpha(c.index), c.alpha);
        EXPECT_EQ(RouteAlphaToTransparency(c.alpha), c.index);
    }
    // Alphas outside the table end at the nearest step: 300 at 0, and 0, which would work out as
    // step 10, at 9.
    EXPECT_EQ(RouteAlphaToTransparency(300), 0);
    EXPECT_EQ(RouteAlphaToTransparency(0), 9);
}

// There is one row for each waypoint. A row describes the leg that starts at its waypoint, and the
// last row, where no leg starts, carries the totals instead.
TEST(RouteLegTable, DistancesTimesAndBearingsWithRunningTotals)
{
    RouteStore store;
    // GeodSolve -e 6378137 1/298.257222101: 1852 m north of 35.3 N 139.7 E
    // ends at 35.316692770627185 N.
    store.wayPoints = {Wp(139.7, 35.3, "A"), Wp(139.7, 35.316692770627185, "B"), Wp(139.8, 35.25, "C"),
                       Wp(139.75, 35.1, "D")};
    std::vector<LegRowTexts> rows = RouteLegRows(store, Route({1, 2}, {10}));
    ASSERT_EQ(rows.size(), 2u);
    // The texts are padded with leading blanks to a fixed width, three characters for the number
    // and ten for distance and time, so the blanks are part of what is compared.
    EXPECT_EQ(rows[0][0], QStringLiteral("  1"));
    EXPECT_EQ(rows[0][1], QStringLiteral("A"));
    EXPECT_EQ(rows[0][2], QStringLiteral("N35:18.0000 E139:42.0000"));
    EXPECT_EQ(rows[0][3], QStringLiteral("     1.000"));
    EXPECT_EQ(rows[0][4], QStringLiteral("10.00"));
    // 1852 m is one nautical mile, which takes 0.1 hours or 6 minutes at 10 knots.
    EXPECT_EQ(rows[0][5], QStringLiteral("         6"));
    EXPECT_EQ(rows[0][6], QStringLiteral("  0.0°"));
    EXPECT_EQ(rows[1][3], QStringLiteral("累計 1.000"));
    EXPECT_EQ(rows[1][4], QString());
    EXPECT_EQ(rows[1][5], QStringLiteral("累計     6"));
    EXPECT_EQ(rows[1][6], QString());

    // GeodSolve -i -e 6378137 1/298.257222101: A to C 10655.937552 m, C to D
    // 17253.601052 m, initial azimuths 121.342 and -164.679 (the spherical
    // ones are 121.46 and 195.26).
    // The second leg has no speed: empty cells, and no part of the total time.
    rows = RouteLegRows(store, Route({1, 3, 4}, {12, 0}));
    ASSERT_EQ(rows.size(), 3u);
    // 10655.94 / 1852 = 5.754 nautical miles; at 12 knots that is 28.8 minutes, shown as 29.
    EXPECT_EQ(rows[0][3], QStringLiteral("     5.754"));
    EXPECT_EQ(rows[0][4], QStringLiteral("12.00"));
    EXPECT_EQ(rows[0][5], QStringLiteral("        29"));
    EXPECT_EQ(rows[0][6], QStringLiteral("121.3°"));
    EXPECT_EQ(rows[1][3], QStringLiteral("     9.316"));
    EXPECT_EQ(rows[1][4], QString());
    EXPECT_EQ(rows[1][5], QString());
    // Azimuths from the geodesic can be negative, and the table shows them from 0 to 360: -164.679
    // + 360 = 195.321.
    EXPECT_EQ(rows[1][6], QStringLiteral("195.3°"));
    // The distance total does include the leg without a speed: 5.754 + 9.316 = 15.070. Only the
    // time leaves it out and stays at 29.
    EXPECT_EQ(rows[2][3], QStringLiteral("累計 15.070"));
    EXPECT_EQ(rows[2][5], QStringLiteral("累計    29"));

    // The bearing is the true one of the geodesic, as the distance tool and
    // the range circles give it: GeodSolve -i -e 6378137 1/298.257222101
    // gives 225.512 from 35.335 N 139.743 E to 35.256 N 139.645 E, where
    // the sphere's 225.384 would read 225.4.
    store.wayPoints.push_back(Wp(139.743, 35.335, "E"));
    // Appended behind the four waypoints above, so these two have the numbers 5 and 6.
    store.wayPoints.push_back(Wp(139.645, 35.256, "F"));
    rows = RouteLegRows(store, Route({5, 6}, {10}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][6], QStringLiteral("225.5°"));
    EXPECT_EQ(rows[0][3], QStringLiteral("     6.750"));  // 12501.168 m

    // An edited copy is shown in place of the stored waypoint.
    std::map<int32_t, RouteWayPoint> edited = {{1, Wp(139.7, 35.3, "Start")}};
    // The map's key is the waypoint number as the route holds it, counted from 1, and not an index
    // into the store.
    EXPECT_EQ(RouteLegRows(store, Route({1, 2}, {10}), &edited)[0][1], QStringLiteral("Start"));
}

// Gives each test an empty settings file and a host that collects the messages the dialogs raise.
// Without the fresh file a remembered speed or column width would leak into the next test.
class RouteDialogTest : public ::testing::Test {
protected:
    // A settings file of the test's own: other tests of the binary put the
    // default one back, and a value written there would outlive the run.
    void SetUp() override { ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini")); }
    void TearDown() override { ZuProfile::SetFileName(); }

    // Removed with its contents when the fixture is destroyed, which is after TearDown has pointed
    // the settings back at the default file.
    QTemporaryDir dir_;
    FakeNavHost host_;
};

// Follows one dialog through a change from either side, a refused OK and an accepted one.
TEST_F(RouteDialogTest, TheSpeedFieldsFollowEachOther)
{
    CSpeedPropDlg dialog;
    dialog.speed = 8;
    // Builds the dialog without a modal loop. The speed has to be set before, because the fields
    // are filled here: 8 * 1.852 = 14.816.
    dialog.Create(0, nullptr);
    EXPECT_EQ(dialog.KmhEdit()->text(), QStringLiteral("14.816"));
    dialog.KnotsEdit()->setText(QStringLiteral("10"));
    EXPECT_EQ(dialog.KmhEdit()->text(), QStringLiteral("18.52"));
    dialog.KmhEdit()->setText(QStringLiteral("100"));
    EXPECT_EQ(dialog.KnotsEdit()->text(), QStringLiteral("53.996"));
    dialog.KnotsEdit()->setText(QStringLiteral("fast"));
    dialog.OnOK();
    // 0 is also the result before any answer, so this alone proves only that the dialog was not
    // accepted; the one message shows that the text was refused.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(host_.messages.size(), 1);
    // The same dialog goes on after the refusal, and a corrected text is enough for OK.
    dialog.KnotsEdit()->setText(QStringLiteral("9.5"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_DOUBLE_EQ(dialog.speed, 9.5);
}

TEST_F(RouteDialogTest, TheSpeedAdjustmentRemembersItsValueAndWay)
{
    {
        CSpeedProp2Dlg dialog;
        dialog.Create(0, nullptr);
        // With an empty settings file the dialog starts at 10 knots and mode 0.
        EXPECT_EQ(dialog.KnotsEdit()->text(), QStringLiteral("10"));
        EXPECT_TRUE(Item<QRadioButton>(&dialog, CSpeedProp2Dlg::kFirstMode)->isChecked());
        dialog.KnotsEdit()->setText(QStringLiteral("12"));
        // The ids of the radio buttons run in the order of the modes, so the first id plus 2 is
        // "at most the value".
        Item<QRadioButton>(&dialog, CSpeedProp2Dlg::kFirstMode + 2)->setChecked(true);
        dialog.OnOK();
        EXPECT_EQ(dialog.mode, 2);
    }
    // The first dialog is gone by now, so the value and the mode can only come from the settings
    // file.
    CSpeedProp2Dlg again;
    again.Create(0, nullptr);
    EXPECT_EQ(again.KnotsEdit()->text(), QStringLiteral("12"));
    EXPECT_TRUE(Item<QRadioButton>(&again, CSpeedProp2Dlg::kFirstMode + 2)->isChecked());
}

TEST_F(RouteDialogTest, AWaypointPositionThatDoesNotReadKeepsTheDialogOpen)
{
    CWPPropDlg dialog;
    dialog.wayPoint = Wp(139.75, 35.25, "A");
    dialog.Create(0, nullptr);
    auto* position = Item<QLineEdit>(&dialog, CWPPropDlg::kPosition);
    // The position is shown in degrees and minutes with four decimals: 0.25 degrees are 15
    // minutes.
    EXPECT_EQ(position->text(), QStringLiteral("N35:15.0000 E139:45.0000"));
    position->setText(QStringLiteral("somewhere"));
    dialog.OnOK();
    EXPECT_TRUE(dialog.PositionRejected());
    EXPECT_EQ(dialog.result(), 0);
    ASSERT_EQ(host_.messages.size(), 1);
    // OK has to work on this second attempt, so the earlier rejection must not block a text that
    // reads.
    position->setText(QStringLiteral("N35:10.5000 E139:40.2500"));
    Item<QLineEdit>(&dialog, CWPPropDlg::kName)->setText(QStringLiteral("B"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.wayPoint.name, QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(dialog.wayPoint.pos.y, 35.175);
    EXPECT_DOUBLE_EQ(dialog.wayPoint.pos.x, 139 + 40.25 / 60);
    EXPECT_TRUE(WayPointEdited(dialog.wayPoint, Wp(139.75, 35.25, "A")));
    // Equal name and position count as unedited, which keeps a plain OK from writing the waypoint
    // back.
    EXPECT_FALSE(WayPointEdited(Wp(139.75, 35.25, "A"), Wp(139.75, 35.25, "A")));
}

TEST_F(RouteDialogTest, TypedPointsAreListedAndTheNextNameProposed)
{
    RouteStore store;
    // One route without points is enough here: it makes the proposed name "route2".
    store.routes = {Route({}, {})};
    CRouteNew2Dlg dialog;
    dialog.store = &store;
    dialog.Create(0, nullptr);
    EXPECT_EQ(Item<QLineEdit>(&dialog, CRouteNew2Dlg::kRouteName)->text(), QStringLiteral("route2"));
    auto* name = Item<QLineEdit>(&dialog, CRouteNew2Dlg::kWayPointName);
    auto* position = Item<QLineEdit>(&dialog, CRouteNew2Dlg::kPosition);
    EXPECT_EQ(name->text(), QStringLiteral("WP1"));
    position->setText(QStringLiteral("N35:15.0000 E139:45.0000"));
    EXPECT_TRUE(dialog.AddTypedPoint());
    EXPECT_EQ(name->text(), QStringLiteral("WP2"));
    position->setText(QStringLiteral("not a place"));
    // A refused position adds neither a list row nor an entry in typedPoints, so the two stay in
    // step.
    EXPECT_FALSE(dialog.AddTypedPoint());
    EXPECT_EQ(dialog.typedPoints.size(), 1u);
    position->setText(QStringLiteral("N35:10.0000 E139:50.0000"));
    EXPECT_TRUE(dialog.AddTypedPoint());
    ASSERT_EQ(dialog.PointList()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.PointList()->topLevelItem(1)->text(0), QStringLiteral("  2"));
    EXPECT_EQ(dialog.PointList()->topLevelItem(1)->text(2), QStringLiteral("N35:10.0000 E139:50.0000"));
    Item<QLineEdit>(&dialog, CRouteNew2Dlg::kRouteName)->setText(QStringLiteral("Bay tour"));
    dialog.OnOK();
    EXPECT_EQ(dialog.routeName, QStringLiteral("Bay tour"));
    EXPECT_DOUBLE_EQ(dialog.typedPoints[1].pos.x, 139 + 50.0 / 60);
}

TEST_F(RouteDialogTest, TheOptionsMenuOffersWhatTheRouteAllows)
{
    RouteStore store;
    store.wayPoints = {Wp(139.7, 35.3, "A"), Wp(139.8, 35.25, "B")};
    store.routes = {Route({1, 2}, {10})};
    // Reduces a menu to pairs of command id and enabled state, leaving out separators.
    // BuildOptionsMenu leaves the menu to its caller, so it is deleted here, and each check needs
    // a newly built one.
    auto ids = [](QMenu* menu) {
        std::vector<std::pair<int, bool>> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out.push_back({a->data().toInt(), a->isEnabled()});
        delete menu;
        return out;
    };
    // This dialog gets no routeIndex, so it stands for a route that is not tied to an entry of the
    // store. Commands 30002 to 30005 are then missing altogether, not just disabled.
    CRoutePropDlg loose;
    loose.store = &store;
    loose.route = store.routes[0];
    loose.Create(0, nullptr);
    using P = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(ids(loose.BuildOptionsMenu(false)), (P{{30001, true}, {30006, true}, {30009, true}}));
    EXPECT_EQ(ids(loose.BuildOptionsMenu(true)), (P{{30001, true}, {30006, true}}));

    CRoutePropDlg dialog;
    dialog.store = &store;
    dialog.route = store.routes[0];
    dialog.routeIndex = 0;
    dialog.Create(0, nullptr);
    EXPECT_EQ(ids(dialog.BuildOptionsMenu(false)), (P{{30001, true},
                                                      {30002, true},
                                                      {30003, false},
                                                      {30004, false},
                                                      {30005, true},
                                                      {30006, true},
                                                      {30009, true}}));
    // Designating a route changes the store at once, while hiding it changes only the dialog's
    // copy, as the two checks of valid below show.
    dialog.OnOptionCommand(CRoutePropDlg::kDesignate);
    EXPECT_EQ(store.navRoute, 0);
    dialog.OnOptionCommand(CRoutePropDlg::kHide);
    // After both commands each of 30002 to 30005 has the opposite state from before.
    EXPECT_EQ(ids(dialog.BuildOptionsMenu(false)), (P{{30001, true},
                                                      {30002, false},
                                                      {30003, true},
                                                      {30004, true},
                                                      {30005, false},
                                                      {30006, true},
                                                      {30009, true}}));
    EXPECT_EQ(dialog.route.valid, 2);
    EXPECT_EQ(store.routes[0].valid, 1);  // only the copy until OK
}

TEST_F(RouteDialogTest, WaypointEditsReachTheStoreOnlyThroughTheCallersUndoStep)
{
    RouteStore store;
    store.wayPoints = {Wp(139.7, 35.3, "A"), Wp(139.8, 35.25, "B")};
    store.routes = {Route({1, 2}, {10})};
    // Stands in for the modal loop: it creates the inner dialog, fills in one field according to
    // its type, presses OK and answers 1 as RunRouteDialog would.
    SetRouteDialogRunner([](ZuDialogBase& inner) {
        inner.Create(0, nullptr);
        if (auto* wp = dynamic_cast<CWPPropDlg*>(&inner)) {
            Item<QLineEdit>(wp, CWPPropDlg::kName)->setText(QStringLiteral("Harbour"));
        } else if (auto* speed = dynamic_cast<CSpeedPropDlg*>(&inner)) {
            speed->KnotsEdit()->setText(QStringLiteral("7"));
        }
        inner.OnOK();
        return inner.result() == QDialog::Accepted ? 1 : 2;
    });
    CRoutePropDlg dialog;
    dialog.store = &store;
    dialog.route = store.routes[0];
    dialog.routeIndex = 0;
    dialog.Create(0, nullptr);
    dialog.EditWayPoint(1);
    dialog.EditLegSpeed(0);
    dialog.EditLegSpeed(1);  // the last row has no leg: nothing opens
    // The runner outlives this test unless it is taken out, and later dialogs would be answered by
    // it.
    SetRouteDialogRunner(nullptr);
    // The list already shows the edited name, although the store still has "B".
    EXPECT_EQ(dialog.LegList()->topLevelItem(1)->text(1), QStringLiteral("Harbour"));
    EXPECT_EQ(dialog.LegList()->topLevelItem(0)->text(4), QStringLiteral("7.00"));
    EXPECT_EQ(dialog.route.speeds, (std::vector<double>{7}));
    // A cancelled dialog would leave the store untouched.
    EXPECT_EQ(store.wayPoints[1].name, QStringLiteral("B"));

    ViewPos view;
    view.cx = 139.75;
    // The order is that of a caller after OK: open the step, note the route while it still has its
    // old content, then replace it. The waypoints are committed within the same step, so that a
    // single undo takes back both.
    store.BeginUndoStep(view);
    store.NoteRouteChanging(0);
    store.routes[0] = dialog.route;
    EXPECT_EQ(dialog.CommitWayPointEdits(), 1);
    EXPECT_EQ(store.wayPoints[1].name, QStringLiteral("Harbour"));
    ViewPos back;
    ASSERT_EQ(store.Undo(back), 1);
    EXPECT_EQ(store.wayPoints[1].name, QStringLiteral("B"));
    EXPECT_EQ(store.routes[0].speeds, (std::vector<double>{10}));
    // The view handed to BeginUndoStep comes back with the undo.
    EXPECT_DOUBLE_EQ(back.cx, 139.75);
}

TEST_F(RouteDialogTest, ThePositionColumnShowsItsTextWidensWithTheDialogAndWidthsAreKept)
{
    RouteStore store;
    store.wayPoints = {Wp(139.7583, 35.3, "A"), Wp(139.8, 35.25, "B")};
    store.routes = {Route({1, 2}, {10})};
    int widened = 0;
    {
        CRoutePropDlg dialog;
        dialog.store = &store;
        dialog.route = store.routes[0];
        dialog.Create(0, nullptr);
        // Column widths follow the real layout, so the dialog has to be sized and shown and the
        // pending events handled before anything is measured.
        dialog.resize(700, 300);
        dialog.show();
        QApplication::processEvents();
        QTreeWidget* list = dialog.LegList();
        const int needed = list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(2));
        EXPECT_GE(list->columnWidth(2), needed) << "the position is cut";
        const int before = list->columnWidth(2);
        dialog.resize(1000, 300);
        QApplication::processEvents();
        widened = list->columnWidth(2);
        // The dialog grew by 300 pixels; more than 200 of them have to go to the position column.
        EXPECT_GT(widened, before + 200) << "the position column does not follow the dialog";
        list->setColumnWidth(1, 140);
        // Leaves by cancel on purpose: widths are kept however the dialog ends.
        dialog.reject();
    }
    CRoutePropDlg again;
    again.store = &store;
    again.route = store.routes[0];
    again.Create(0, nullptr);
    EXPECT_EQ(again.LegList()->columnWidth(1), 140);
}

TEST_F(RouteDialogTest, OkStoresNameLineAndTransparency)
{
    RouteStore store;
    store.wayPoints = {Wp(139.7, 35.3, "A"), Wp(139.8, 35.25, "B")};
    store.routes = {Route({1, 2}, {10})};
    CRoutePropDlg dialog;
    dialog.store = &store;
    dialog.route = store.routes[0];
    dialog.Create(0, nullptr);
    // The route sets no line attributes of its own, so these are the defaults of KivRoute.
    EXPECT_EQ(Item<QComboBox>(&dialog, CRoutePropDlg::kWidth)->currentText(), QStringLiteral("0.50 mm"));
    EXPECT_EQ(Item<QComboBox>(&dialog, CRoutePropDlg::kTransparency)->currentText(), QStringLiteral("50%"));
    Item<QLineEdit>(&dialog, CRoutePropDlg::kName)->setText(QStringLiteral("Sagami"));
    // Free text is accepted in the width box, and its leading number counts: "1.25 mm" gives 1.25.
    Item<QComboBox>(&dialog, CRoutePropDlg::kWidth)->setEditText(QStringLiteral("1.25 mm"));
    Item<QComboBox>(&dialog, CRoutePropDlg::kTransparency)->setCurrentIndex(9);
    dialog.OnOK();
    EXPECT_EQ(dialog.route.name, QStringLiteral("Sagami"));
    EXPECT_DOUBLE_EQ(dialog.route.lineWidth, 1.25);
    EXPECT_EQ(dialog.route.lineAlpha, 26);
    // The colour was not touched, so its default has to pass through OK unchanged.
    EXPECT_EQ(dialog.route.lineColor, 255);
}

}  // namespace
