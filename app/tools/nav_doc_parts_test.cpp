/*
 * Checks NavDocParts against real stores: marks and routes are put in directly or through its
 * methods, then read back through the interface, the stores or a second instance. Tests that write
 * files use a temporary folder of their own. The AIS test also installs a process-wide target
 * source and has to remove it again.
 */
#include "app/tools/nav_doc_parts.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "app/nav/ais_target_table.h"
#include "app/tools/view_state.h"
#include "engine/base/qem_base.h"
#include "util/core/zu_file.h"

namespace {

// The fields not given keep their defaults; the search looks at these three alone.
UserMark Mark(int valid, double x, double y)
{
    UserMark m;
    m.valid = valid;
    m.x = x;
    m.y = y;
    return m;
}

TEST(NavDocParts, FindUserMarkTakesTheValidMarkNearestTheCentre)
{
    NavDocParts parts(QString{});
    parts.Data().UserMarks().marks = {
        Mark(2, 1.0, 1.0),    // hidden, though at the centre
        Mark(1, 2.5, 1.0),    // outside
        Mark(1, 0.25, 0.25),  // inside, far
        Mark(1, 1.25, 1.0),   // inside, nearest: the first of a tie
        Mark(1, 0.75, 1.0),   // as near
        Mark(1, 2.0, 2.0),    // on the corner: inside
    };
    UserMark out;
    // The centre is (1, 1), so marks 3 and 4 both lie 0.25 away and the lower index is expected.
    EXPECT_EQ(parts.FindUserMark(FRect(0, 0, 2, 2), &out), 3);
    EXPECT_DOUBLE_EQ(out.x, 1.25);
    // Narrowing the rectangle moves its centre to (0.75, 1), exactly on mark 4, which now beats
    // mark 3. The null out is accepted.
    EXPECT_EQ(parts.FindUserMark(FRect(0, 0, 1.5, 2), nullptr), 4);
    // Mark 5 sits on the corner (2, 2) and is the one mark within this rectangle, so the result
    // rests on the edges being inside.
    EXPECT_EQ(parts.FindUserMark(FRect(1.75, 1.75, 2, 2), nullptr), 5);
    EXPECT_EQ(parts.FindUserMark(FRect(5, 5, 6, 6), nullptr), -1);
}

TEST(NavDocParts, AddedMarkIsSavedAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    NavDocParts parts(folder);
    EXPECT_FALSE(parts.UserMarksModified());
    parts.AddUserMark(_FPOINT(139.7, 35.2), QStringLiteral("MOB-1"), QString(), QStringLiteral("2026-07-01"));
    EXPECT_TRUE(parts.UserMarksModified());
    // Nonzero means written; the check below shows that a successful save also clears the modified
    // flag.
    ASSERT_NE(parts.SaveUserMarks(), 0);
    EXPECT_FALSE(parts.UserMarksModified());

    // A second instance on the same folder, so that what it shows comes from the file and not from
    // memory.
    NavDocParts again(folder);
    // The list holds the problems met while loading. No route file was written to this folder, so
    // an empty list also shows that a missing one is not reported.
    EXPECT_TRUE(again.LoadUserData(folder + QStringLiteral("userroute.rxml")).isEmpty());
    std::vector<OverlayUserMark> copy;
    again.CopyUserMarks(copy);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].valid, 1);
    EXPECT_EQ(copy[0].symbol, NavDocParts::kAddedMarkSymbol);
    EXPECT_EQ(copy[0].name, QStringLiteral("MOB-1"));
    EXPECT_DOUBLE_EQ(copy[0].x, 139.7);

    // A damaged mark file is told of and not read.
    QFile damaged(NavDocData::UserMarkPath(folder));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The tag is never closed, so the file exists but is not well-formed XML.
    damaged.write("<UserMarks><Mark");
    damaged.close();
    NavDocParts third(folder);
    EXPECT_EQ(third.LoadUserData(folder + QStringLiteral("userroute.rxml")).size(), 1);
}

TEST(NavDocParts, RoutesAndAisTargetsAreCopiedForThePainter)
{
    NavDocParts parts(QString{});
    RouteStore& store = parts.Data().Routes();
    for (double x : {139.1, 139.2}) {
        RouteWayPoint w;
        w.valid = 1;
        w.pos = _FPOINT(x, 35.0);
        w.name = QStringLiteral("wp");
        store.wayPoints.push_back(w);
    }
    KivRoute route;
    route.valid = 1;
    // Numbers from 1, so these are the two waypoints at indexes 0 and 1 pushed above.
    route.wayPoints = {1, 2};
    route.lineColor = 0x0000FF;
    route.lineAlpha = 200;
    route.name = QStringLiteral("r1");
    store.routes.push_back(route);
    store.navRoute = 0;
    OverlayRoutes copy;
    parts.CopyRoutes(copy);
    ASSERT_EQ(copy.routes.size(), 1u);
    EXPECT_EQ(copy.routes[0].wayPoints, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(copy.routes[0].lineColor, 0x0000FFu);
    EXPECT_EQ(copy.routes[0].lineAlpha, 200);
    EXPECT_EQ(copy.navRoute, 0);
    ASSERT_EQ(copy.wayPoints.size(), 2u);
    EXPECT_DOUBLE_EQ(copy.wayPoints[1].pos.x, 139.2);
    int r = 0, p = 0, w = 0;
    // The box reaches 0.01 to each side of the second waypoint at (139.2, 35.0), well away from
    // the first.
    EXPECT_NE(parts.HitRoute(FRect(139.19, 34.99, 139.21, 35.01), r, p, w), 0);
    EXPECT_EQ(r, 0);

    // The monitor's table: one target in view, one outside.
    AisTargetTable table;
    // A fixed clock keeps the targets' times independent of when the test runs.
    table.SetClock([] { return int64_t{1000}; });
    // Positions are given in 1/600000 degree, latitude first: 139 * 600000 + 60000 is 139.1
    // degrees, inside the bounds below. The second target, at 36 N 141 E, is outside them.
    table.UpdatePosition(431000001, 35 * 600000, 139 * 600000 + 60000, 123, 900, 511, 0);
    table.UpdatePosition(431000002, 36 * 600000, 141 * 600000, 50, 0, 10, 1);
    SetAisTargetSource(AisSource::kMonitor, [&table] { return &table; });
    std::vector<OverlayAisTarget> ais;
    // EXPECT and not ASSERT, so that a failure still reaches the line that removes the source.
    EXPECT_EQ(parts.CollectAisTargets(FRect(139.0, 34.5, 139.5, 35.5), ais), 1);
    // The source refers to the local table and must be gone before the table is destroyed. It is
    // removed ahead of the ASSERT below, which could leave the test early.
    SetAisTargetSource(AisSource::kMonitor, nullptr);
    ASSERT_EQ(ais.size(), 1u);
    EXPECT_EQ(ais[0].sog, 123);
    EXPECT_EQ(ais[0].cog, 900);
    EXPECT_EQ(ais[0].heading, 511);
    EXPECT_NEAR(ais[0].lon, 139.1, 1e-9);
    // With the source removed, the same bounds give no targets.
    EXPECT_EQ(parts.CollectAisTargets(FRect(139.0, 34.5, 139.5, 35.5), ais), 0);
}

TEST(NavDocParts, TypedRouteIsKeptWithUndoOrDroppedWhole)
{
    NavDocParts parts(QString{});
    RouteStore& store = parts.Data().Routes();
    const std::vector<RouteTextPoint> points = {
        {_FPOINT(139.6, 35.1), "a"}, {_FPOINT(139.7, 35.2), "b"}, {_FPOINT(139.8, 35.1), "c"}};
    const int route = parts.AppendTypedRoute(QStringLiteral("r"), points, 15);
    ASSERT_EQ(route, 0);
    EXPECT_EQ(store.routes[0].wayPoints, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(store.routes[0].speeds, (std::vector<double>{15, 15}));
    // The count must match the points appended: it tells how many waypoints to cut from the end,
    // here all three.
    parts.DropTypedRoute(route, 3);
    EXPECT_EQ(store.GetRouteCount(), 0);
    EXPECT_EQ(store.GetWayPointCount(), 0);

    ViewPos before;
    before.cx = 139.5, before.cy = 35.0, before.width = 1, before.height = 1;
    // The inner call runs first and its index goes straight to KeepTypedRoute, which records the
    // view to return to.
    parts.KeepTypedRoute(parts.AppendTypedRoute(QStringLiteral("r"), points, 15), 3, before);
    EXPECT_TRUE(store.modified);
    // Undone: the route and its waypoints are gone and the view goes back.
    ViewPos back;
    ASSERT_EQ(store.Undo(back), 1);
    EXPECT_DOUBLE_EQ(back.cx, 139.5);
    // Undo leaves the entries in the store and marks them as not valid, so the test looks at the
    // flags and not at the counts.
    EXPECT_LE(store.routes[0].valid, 0);
    for (const RouteWayPoint& w : store.wayPoints) EXPECT_LE(w.valid, 0);
}

TEST(NavDocParts, EditsOpenAnUndoStepAndTheRouteFileSwitchesOnlyWhenWritten)
{
    QTemporaryDir dir;
    NavDocParts parts(dir.path() + QStringLiteral("/"));
    const std::vector<RouteTextPoint> points = {{_FPOINT(139.6, 35.1), "a"}, {_FPOINT(139.7, 35.2), "b"}};
    parts.AppendTypedRoute(QStringLiteral("r"), points, 15);
    ViewPos view;
    view.cx = 1, view.cy = 2, view.width = 3, view.height = 4;
    // Reversing turns the waypoint numbers 1, 2 into 2, 1; the waypoints themselves stay where
    // they are.
    EXPECT_EQ(parts.EditRoutes(DocNavigation::kReverseRoute, 0, view), 1);
    EXPECT_EQ(parts.Data().Routes().routes[0].wayPoints, (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(parts.CanUndoRoute());
    // There is one route, so index 5 is refused with 0.
    EXPECT_EQ(parts.EditRoutes(DocNavigation::kDeleteRoute, 5, view), 0);

    const QString oldPath = dir.path() + QStringLiteral("/old.rxml");
    const QString newPath = dir.path() + QStringLiteral("/new.rxml");
    // The folder "missing" does not exist, so the new file cannot be written and the route must
    // still be in memory.
    EXPECT_EQ(parts.SwitchRouteFile(oldPath, dir.path() + QStringLiteral("/missing/x.rxml")), 0);
    EXPECT_EQ(parts.Data().Routes().GetRouteCount(), 1);
    ASSERT_EQ(parts.SwitchRouteFile(oldPath, newPath), 1);
    EXPECT_TRUE(QFile::exists(oldPath));
    EXPECT_TRUE(QFile::exists(newPath));
    // The new path had no file, so the switch starts from an empty store while the old route went
    // to old.rxml.
    EXPECT_EQ(parts.Data().Routes().GetRouteCount(), 0);
}

TEST(NavDocParts, SavedViewOfAProject)
{
    QemBase project;
    SavedViewPane pane;
    // A project without the saved blob gives false.
    EXPECT_FALSE(ReadSavedView(project, pane));
    QFile file(QStringLiteral(KIV_TESTDATA "/view_state.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto blob = std::make_unique<ZuMemFile>(true);
    blob->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    project.SetBlob(QemDocState::kBlobId, std::move(blob));
    ASSERT_TRUE(ReadSavedView(project, pane));
    // This value and the rotation come from the test data file, so they change together with it.
    EXPECT_EQ(pane.viewPos.cx, 139.75);
    EXPECT_EQ(pane.rotation, 30);
}

}  // namespace
