/*
 * Checks the route store by building small stores in memory, running one operation and comparing
 * lists, speeds and return values. Each test makes its own stores, so tests share no state and can
 * run in any order. Two kinds of number meet throughout: a route's waypoint list holds 1-based
 * numbers, while the arguments for routes, waypoints and positions are 0-based indices. Only the
 * projection test needs a data file.
 */
#include "app/nav/route_store.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <cmath>

namespace {

// A store with waypoints at (i, i) named "p<i>", numbers 1..count.
void AddPoints(RouteStore& s, int count)
{
    // The numbers match the names only when the store starts empty. All points lie on one
    // diagonal, which the hit test relies on.
    for (int i = 1; i <= count; ++i) s.wayPoints.push_back({1, _FPOINT(i, i), QStringLiteral("p%1").arg(i)});
}

// Returns the 0-based index of the new route. It writes straight to the list, so nothing enters
// the undo history unless the test notes it.
int AddRoute(RouteStore& s, const QString& name, std::vector<int32_t> numbers,
             std::vector<double> speeds = {})
{
    KivRoute r;
    r.valid = 1;
    r.name = name;
    r.wayPoints = std::move(numbers);
    r.speeds = std::move(speeds);
    s.routes.push_back(r);
    return s.GetRouteCount() - 1;
}

ViewPos View(double cx)
{
    ViewPos v;
    v.Set(cx, 0, 10, 10);
    return v;
}

TEST(RouteStore, DeleteRouteInvalidatesOnlyExclusiveWayPoints)
{
    RouteStore s;
    AddPoints(s, 4);
    AddRoute(s, "a", {1, 2, 3});
    AddRoute(s, "b", {3, 4});
    s.routes[1].valid = 0;  // a deleted route still holds its numbers
    // Waypoints 1 and 2 belong to this route alone and go with it; 3 is also listed by b and
    // stays, although b is itself deleted.
    ASSERT_EQ(s.DeleteRoute(0), 1);
    EXPECT_EQ(s.routes[0].valid, 0);
    EXPECT_EQ(s.wayPoints[0].valid, 0);
    EXPECT_EQ(s.wayPoints[1].valid, 0);
    EXPECT_EQ(s.wayPoints[2].valid, 1);
    EXPECT_EQ(s.modified, 1);
    EXPECT_EQ(s.DeleteRoute(5), 0);
}

TEST(RouteStore, DeleteWayPointDeletesRouteLeftWithOnePoint)
{
    RouteStore s;
    AddPoints(s, 4);
    AddRoute(s, "a", {1, 2}, {5});
    AddRoute(s, "b", {2, 3, 4}, {6, 7});
    ASSERT_EQ(s.DeleteWayPoint(0), 1);
    EXPECT_EQ(s.routes[0].valid, 0);     // left with waypoint 2 only
    EXPECT_EQ(s.wayPoints[1].valid, 1);  // route b still uses it
    // Index 2 is waypoint number 3. Its legs 2-3 (6 knots) and 3-4 (7 knots) become one leg 2-4,
    // which keeps 6.
    ASSERT_EQ(s.DeleteWayPoint(2), 1);   // interior point of b
    EXPECT_EQ(s.routes[1].wayPoints, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(s.routes[1].speeds, (std::vector<double>{6}));  // the arriving leg's speed
    EXPECT_EQ(s.DeleteWayPoint(-1), 0);
}

TEST(RouteStore, ReverseCarriesSpeedsWithTheirLegs)
{
    RouteStore s;
    AddPoints(s, 4);
    AddRoute(s, "a", {1, 2, 3, 4}, {5, 6, 7});
    // The old last leg 3-4 becomes the first leg 4-3 and must bring its 7 knots along.
    ASSERT_EQ(s.ReverseRoute(0), 1);
    EXPECT_EQ(s.routes[0].wayPoints, (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(s.routes[0].speeds, (std::vector<double>{7, 6, 5}));
}

TEST(RouteStore, JoinTable)
{
    struct Case {
        int endA, endB;
        std::vector<int32_t> b;
        std::vector<int32_t> joined;
        std::vector<double> speeds;
    } cases[] = {
        // a = 1 2 (speed 5); b's speeds are 6 (and 7).
        {1, 1, {3, 4}, {1, 2, 4, 3}, {5, 15, 6}},
        {1, 0, {3, 4}, {1, 2, 3, 4}, {5, 15, 6}},
        {0, 1, {3, 4}, {3, 4, 1, 2}, {6, 15, 5}},
        {0, 0, {3, 4}, {4, 3, 1, 2}, {6, 15, 5}},
        // The joined ends are one waypoint: it stands once, no empty leg.
        {1, 0, {2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7}},
        {0, 0, {1, 3, 4}, {4, 3, 1, 2}, {7, 6, 5}},
    };
    for (const Case& c : cases) {
        RouteStore s;
        AddPoints(s, 4);
        AddRoute(s, "a", {1, 2}, {5});
        AddRoute(s, "b", c.b, c.b.size() == 2 ? std::vector<double>{6} : std::vector<double>{6, 7});
        // Route a keeps its direction in every row, and b is turned when like ends meet. In the
        // first row the end of a (2) meets the end of b (4), giving 1 2 4 3; the new leg 2-4 gets
        // the default 15 knots.
        ASSERT_EQ(s.JoinRoutes(0, c.endA, 1, c.endB), 1);
        EXPECT_EQ(s.routes[0].wayPoints, c.joined) << c.endA << c.endB;
        EXPECT_EQ(s.routes[0].speeds, c.speeds) << c.endA << c.endB;
        EXPECT_EQ(s.routes[1].valid, 0);
    }
    RouteStore s;
    AddPoints(s, 2);
    AddRoute(s, "a", {1, 2});
    // A route cannot be joined to itself, and index 3 is out of range; both return 0.
    EXPECT_EQ(s.JoinRoutes(0, 1, 0, 1), 0);
    EXPECT_EQ(s.JoinRoutes(0, 1, 3, 1), 0);
}

TEST(RouteStore, SplitCopiesTheWayPointAndDividesSpeeds)
{
    RouteStore s;
    AddPoints(s, 4);
    AddRoute(s, "A", {1, 2, 3, 4}, {5, 6, 7});
    // Positions 0 and 3 are the ends of the route, so a split there would leave one part without a
    // leg.
    EXPECT_EQ(s.SplitRoute(0, 0, 1), -1);
    EXPECT_EQ(s.SplitRoute(0, 3, 1), -1);
    // Position 2 holds waypoint 3. Its copy is appended as number 5, so the new route reads 5 4
    // and takes the 7 knots of the old leg 3-4.
    ASSERT_EQ(s.SplitRoute(0, 2, 1), 1);
    EXPECT_EQ(s.routes[0].wayPoints, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(s.routes[0].speeds, (std::vector<double>{5, 6}));
    EXPECT_EQ(s.routes[1].name, "A-2");
    EXPECT_EQ(s.routes[1].wayPoints, (std::vector<int32_t>{5, 4}));
    EXPECT_EQ(s.routes[1].speeds, (std::vector<double>{7}));
    EXPECT_EQ(s.wayPoints[4].name, "p3-2");
    EXPECT_TRUE(s.wayPoints[4].pos.FPointEqual(s.wayPoints[2].pos));
    // Without the flag both routes share the split waypoint.
    ASSERT_EQ(s.SplitRoute(0, 1, 0), 2);
    EXPECT_EQ(s.routes[2].wayPoints.front(), 2);
}

TEST(RouteStore, MakeNewRouteNameSkipsTakenNames)
{
    RouteStore s;
    AddRoute(s, "route3", {});
    AddRoute(s, "ROUTE4", {});
    QString name;
    int n = 0;
    // With two routes the search starts at 3; route3 is taken, and ROUTE4 blocks 4 because case is
    // ignored.
    s.MakeNewRouteName(name, n);
    EXPECT_EQ(name, "route5");
    EXPECT_EQ(n, 5);
}

TEST(RouteStore, CompactRemovesRenumbersSortsAndFollowsTheDesignation)
{
    RouteStore s;
    AddPoints(s, 6);
    s.wayPoints[3].valid = 0;
    AddRoute(s, "b", {5, 6});
    AddRoute(s, "A", {1, 4, 2}, {8, 9});  // 4 is deleted: 1 2 remain
    AddRoute(s, "a", {2, 3});
    AddRoute(s, "gone", {3, 9});  // 9 is no waypoint: one number left
    s.navRoute = 0;               // "b"
    // Dropping deleted waypoint 4 from 1 4 2 leaves one leg with the 8 knots of the leg that
    // arrived at 4. Numbers 5 and 6 move down to 4 and 5, and b's list must follow.
    s.Compact();
    ASSERT_EQ(s.GetRouteCount(), 3);
    EXPECT_EQ(s.routes[0].name, "A");
    EXPECT_EQ(s.routes[1].name, "a");
    EXPECT_EQ(s.routes[2].name, "b");
    EXPECT_EQ(s.navRoute, 2);
    // Live waypoints 1 2 3 5 6 become 1..5; 3 stays, used by the removed route.
    EXPECT_EQ(s.GetWayPointCount(), 5);
    EXPECT_EQ(s.routes[0].wayPoints, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(s.routes[0].speeds, (std::vector<double>{8}));
    EXPECT_EQ(s.routes[2].wayPoints, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(s.modified, 1);

    s.navRoute = 2;
    s.routes[2].valid = 0;
    // The designated route is now deleted, so there is nothing left to follow.
    s.Compact();
    EXPECT_EQ(s.navRoute, -1);

    RouteStore one;
    AddPoints(one, 1);
    AddRoute(one, "x", {1});
    // A route with a single waypoint has no leg and is removed, but its live waypoint stays.
    one.Compact();
    EXPECT_EQ(one.GetRouteCount(), 0);
    EXPECT_EQ(one.GetWayPointCount(), 1);
}

TEST(RouteStore, UndoRedoOfDeleteAndAppend)
{
    RouteStore s;
    AddPoints(s, 3);
    AddRoute(s, "a", {1, 2});
    AddRoute(s, "b", {2, 3});
    s.NoteRouteChanging(0);  // before any checkpoint: never restored
    s.BeginUndoStep(View(1));
    // DeleteRoute records the route and its waypoints itself; the caller only opens the step.
    s.DeleteRoute(0);
    EXPECT_EQ(s.wayPoints[0].valid, 0);
    ViewPos v;
    ASSERT_TRUE(s.CanUndo());
    ASSERT_EQ(s.Undo(v), 1);
    EXPECT_EQ(v.cx, 1);
    EXPECT_EQ(s.routes[0].valid, 1);
    EXPECT_EQ(s.wayPoints[0].valid, 1);
    EXPECT_FALSE(s.CanUndo());
    ASSERT_TRUE(s.CanRedo());
    ASSERT_EQ(s.Redo(v), 1);
    EXPECT_EQ(s.routes[0].valid, 0);
    EXPECT_EQ(s.wayPoints[0].valid, 0);
    ASSERT_EQ(s.Undo(v), 1);

    // A route appended by a dialog: undo hides it, redo brings back its valid.
    s.BeginUndoStep(View(2));
    EXPECT_FALSE(s.CanRedo());
    AddRoute(s, "c", {1, 3});
    s.routes.back().valid = 2;
    // Noted after the append, since index 2 must exist. Redo has to bring back valid 2 (hidden),
    // not just any live value.
    s.NoteRouteAdded(2);
    // Each step undone or redone is a change to save, as the edit was.
    s.modified = 0;
    ASSERT_EQ(s.Undo(v), 1);
    EXPECT_EQ(s.modified, 1);
    EXPECT_EQ(v.cx, 2);
    EXPECT_EQ(s.routes[2].valid, 0);
    s.modified = 0;
    ASSERT_EQ(s.Redo(v), 1);
    EXPECT_EQ(s.modified, 1);
    EXPECT_EQ(s.routes[2].valid, 2);
    ASSERT_EQ(s.Undo(v), 1);
    s.modified = 0;
    ASSERT_EQ(s.Undo(v), 0);  // the entry before the first checkpoint stays
    EXPECT_EQ(s.modified, 0);
}

TEST(RouteStore, HitTestPrefersWayPointsThenLegs)
{
    RouteStore s;
    AddPoints(s, 3);
    AddRoute(s, "a", {1, 2, 3});
    AddRoute(s, "hidden", {1, 3});
    s.routes[1].valid = 2;
    int r = 0, p = 0, w = 0;
    // The waypoint output is a 0-based index: 1 here, where FindWayPointNear returns number 2 for
    // the same point.
    EXPECT_EQ(s.HitTest(FRect(1.9, 1.9, 2.2, 2.2), &r, &p, &w), 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(w, 1);
    // The box lies between waypoints 2 and 3, so the position is that of the leg's start and the
    // waypoint output is -1.
    EXPECT_EQ(s.HitTest(FRect(2.4, 2.4, 2.6, 2.6), &r, &p, &w), 2);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(s.HitTest(FRect(5, 0, 6, 1), &r, &p, &w), 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(s.FindWayPointNear(_FPOINT(2.1, 2.1), _FPOINT(0.2, 0.2)), 2);
    EXPECT_EQ(s.FindWayPointNear(_FPOINT(2.5, 2.5), _FPOINT(0.2, 0.2)), 0);
}

TEST(RouteStore, MergeExtractCloneAndNameClash)
{
    RouteStore s;
    AddPoints(s, 2);
    AddRoute(s, "a", {1, 2});
    RouteStore other;
    AddPoints(other, 3);
    AddRoute(other, "a", {1, 2});
    AddRoute(other, "b", {2, 3});
    EXPECT_EQ(s.HasNameClash(&other), -1);
    EXPECT_EQ(s.HasNameClash(nullptr), 0);
    // Route a is in both stores but ends up once. Waypoints at equal positions are not merged: two
    // for each route make 4.
    ASSERT_EQ(s.MergeFrom(&other), 1);
    ASSERT_EQ(s.GetRouteCount(), 2);
    EXPECT_EQ(s.routes[1].name, "b");
    EXPECT_EQ(s.GetWayPointCount(), 4);  // other's unused first waypoint is compacted away

    // The extracted store numbers its waypoints from 1 again.
    auto part = s.ExtractRoutes({1});
    ASSERT_EQ(part->GetRouteCount(), 1);
    EXPECT_EQ(part->routes[0].wayPoints, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(part->navRoute, -1);
    s.navRoute = 1;
    auto copy = s.Clone();
    EXPECT_EQ(copy->navRoute, 1);
    EXPECT_EQ(copy->modified, 0);
    EXPECT_FALSE(copy->CanUndo());
}

TEST(RouteStore, ProjectRouteToUtmStaysInTheFirstZone)
{
    RouteStore s;
    // The points straddle 138 degrees east, the border of UTM zones 53 and 54. The last two lie in
    // zone 54 but must be projected in zone 53, or the track would jump at the border.
    s.wayPoints = {
        {1, _FPOINT(137.9, 35.0), {}}, {1, _FPOINT(138.1, 35.2), {}}, {1, _FPOINT(138.3, 35.4), {}}};
    AddRoute(s, "a", {1, 2, 3});
    // The two initial entries let the check below show that a bad index empties the list.
    std::vector<_FPOINT> points(2);
    EXPECT_EQ(s.ProjectRouteToUtm(-1, points), 0);
    EXPECT_TRUE(points.empty());
    ASSERT_EQ(s.ProjectRouteToUtm(0, points), 3);
    QFile file(QStringLiteral(KIV_TESTDATA "/route_utm_cs2cs.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextStream in(&file);
    size_t i = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(u'#')) continue;
        // Each data line needs x and y separated by exactly one space.
        const QStringList v = line.split(u' ');
        ASSERT_LT(i, points.size());
        // cs2cs prints 0.1 mm; the projections agree far below a millimetre.
        EXPECT_NEAR(points[i].x, v[0].toDouble(), 1e-3);
        EXPECT_NEAR(points[i].y, v[1].toDouble(), 1e-3);
        ++i;
    }
    // Catches a data file with fewer lines than the route has points.
    EXPECT_EQ(i, 3u);
}

}  // namespace
