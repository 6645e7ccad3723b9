// The route list: its buttons for the selection, the designation, deletes
// and hides on the copy, and the route files it imports and exports
// (written files checked by xmllint).

#include "app/nav/route_list_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QListWidget>

#include "app/nav/testing/fake_nav_host.h"
#include "app/shell/kiv_message_box.h"
#include "platform/ui/dialog_item.h"
#include "platform/core/testing/judges.h"

namespace {

RouteWayPoint Wp(double lon, double lat)
{
    RouteWayPoint w;
    w.valid = 1;
    w.pos = _FPOINT(lon, lat);
    return w;
}

KivRoute Route(const QString& name, std::vector<int32_t> wayPoints, int valid = 1)
{
    KivRoute r;
    r.valid = valid;
    r.name = name;
    r.wayPoints = std::move(wayPoints);
    // One speed for each stretch, so three waypoints get two. The list must hold at least one
    // waypoint, as the unsigned subtraction would wrap around for none.
    r.speeds.assign(r.wayPoints.size() - 1, 10);
    return r;
}

// Three routes, named out of order so that the dialog sorts them.
std::unique_ptr<RouteStore> ThreeRoutes()
{
    auto store = std::make_unique<RouteStore>();
    store->wayPoints = {Wp(139.7, 35.2), Wp(139.8, 35.2), Wp(139.7, 35.3), Wp(139.8, 35.3), Wp(139.9, 35.3)};
    // After the sort the indices are 0 for "a", 1 for "b" and 2 for "c"; the tests below use
    // these. The routes "a" and "b" share waypoint 2.
    store->routes = {Route("c", {4, 5}), Route("a", {1, 2}), Route("b", {2, 3})};
    return store;
}

// Opens the dialog against a fake host that records messages instead of showing them. The host is
// declared before the dialog and so is destroyed after it.
class RouteListTest : public ::testing::Test {
protected:
    void Open(std::unique_ptr<RouteStore> store)
    {
        // The store has to be in place before Create, because the list is sorted and filled while
        // the dialog is being set up.
        dialog_.store = std::move(store);
        dialog_.Create(0, nullptr);
    }
    bool Enabled(int id) { return GetDlgItem(&dialog_, id)->isEnabled(); }
    QString NameAt(int row)
    {
        // Goes through the index in the entry, so it names the right route even after a delete has
        // shifted the rows.
        return dialog_.store->routes[dialog_.List()->item(row)->data(Qt::UserRole).toInt()].name;
    }

    FakeNavHost host_;
    CUserLineSetupDlg dialog_;
    QTemporaryDir dir_;
};

TEST_F(RouteListTest, ButtonsFollowTheSelectionAndTheDesignation)
{
    Open(ThreeRoutes());
    ASSERT_EQ(dialog_.List()->count(), 3);
    EXPECT_EQ(NameAt(0), QStringLiteral("a"));
    EXPECT_EQ(NameAt(2), QStringLiteral("c"));
    EXPECT_FALSE(Enabled(CUserLineSetupDlg::kInfo));
    // With two routes selected, the buttons that need a single route go off, while delete and hide
    // still apply to both.
    dialog_.SelectRoutes({0, 1});
    for (int id : {CUserLineSetupDlg::kInfo, CUserLineSetupDlg::kFit, CUserLineSetupDlg::kDesignate,
                   CUserLineSetupDlg::kRelease})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(CUserLineSetupDlg::kDelete));
    EXPECT_TRUE(Enabled(CUserLineSetupDlg::kHide));

    dialog_.SelectRoutes({1});
    EXPECT_TRUE(Enabled(CUserLineSetupDlg::kDesignate));
    EXPECT_FALSE(Enabled(CUserLineSetupDlg::kRelease));
    // Calls the handler directly, so the button states checked next come from its own update and
    // not from a new selection.
    dialog_.OnDesignate();
    EXPECT_EQ(dialog_.store->navRoute, 1);
    EXPECT_EQ(dialog_.store->modified, 1);
    EXPECT_FALSE(Enabled(CUserLineSetupDlg::kDesignate));
    EXPECT_TRUE(Enabled(CUserLineSetupDlg::kRelease));
    // The designated route ("b", the second row after the sort) is painted on its tint, the others on grey.
    const QImage list = dialog_.List()->viewport()->grab().toImage();
    const QRect designated = dialog_.List()->visualItemRect(dialog_.List()->item(1));
    const QRect other = dialog_.List()->visualItemRect(dialog_.List()->item(2));
    EXPECT_EQ(NameAt(1), QStringLiteral("b"));
    // Four pixels from the left lies between the edge lines at 0 and 1 and the icon that starts at
    // 5, so the plain fill is sampled.
    EXPECT_EQ(list.pixelColor(designated.left() + 4, designated.center().y()), QColor(230, 240, 200));
    EXPECT_EQ(list.pixelColor(other.left() + 4, other.center().y()), QColor(225, 225, 225));
    dialog_.OnRelease();
    EXPECT_EQ(dialog_.store->navRoute, -1);
}

TEST_F(RouteListTest, HidingKeepsTheEntryAndDeletingRemovesIt)
{
    Open(ThreeRoutes());
    dialog_.SelectRoutes({1});
    dialog_.OnShow(false);
    // A hidden route has 2 here, not 0, which would take it out of the list.
    EXPECT_EQ(dialog_.store->routes[1].valid, 2);
    EXPECT_EQ(dialog_.List()->count(), 3);
    dialog_.OnShow(true);
    EXPECT_EQ(dialog_.store->routes[1].valid, 1);

    // Asked first; no leaves everything.
    host_.messages.clear();
    struct NoHost : FakeNavHost {
        int MessageBox(const QString& text, unsigned) override
        {
            messages << text;
            return IDNO;
        }
    };
    {
        // A newly made host is the one that the dialog asks. The block ends its life before the
        // next host is made.
        NoHost no;
        EXPECT_FALSE(dialog_.OnDelete());
        ASSERT_EQ(no.messages.size(), 1);
        EXPECT_EQ(no.messages[0], QStringLiteral("指定の 1 件のルートを削除します、よろしいですか？"));
    }
    EXPECT_EQ(dialog_.List()->count(), 3);
    struct YesHost : FakeNavHost {
        int MessageBox(const QString&, unsigned) override { return IDYES; }
    } yes;
    // Designates the route about to be deleted, to see that the designation goes with it.
    dialog_.store->navRoute = 1;
    dialog_.SelectRoutes({1});
    EXPECT_TRUE(dialog_.OnDelete());
    EXPECT_EQ(dialog_.List()->count(), 2);
    EXPECT_EQ(dialog_.store->navRoute, -1);
    // The deleted route still has its place in the vector, so index 1 can be read and route 2
    // keeps its index.
    EXPECT_LE(dialog_.store->routes[1].valid, 0);
}

TEST_F(RouteListTest, ExportAfterADeleteWritesTheRouteOfTheEntry)
{
    struct YesHost : FakeNavHost {
        int MessageBox(const QString&, unsigned) override { return IDYES; }
    } yes;
    Open(ThreeRoutes());
    // Takes the index from the entry, as the handlers do, instead of assuming that it equals the
    // row.
    dialog_.SelectRoutes({dialog_.List()->item(0)->data(Qt::UserRole).toInt()});
    ASSERT_TRUE(dialog_.OnDelete());
    // The second entry is now the first row.
    dialog_.List()->clearSelection();
    // Row 0 now holds index 1. An export that mistook the row for the index would pick the deleted
    // "a" instead of "b".
    dialog_.List()->item(0)->setSelected(true);
    const QString path = dir_.filePath(QStringLiteral("part.rxml"));
    ASSERT_EQ(dialog_.Export(path, true), 1);
    RouteStore read;
    ASSERT_EQ(read.LoadFile(path), 1);
    ASSERT_EQ(read.GetRouteCount(), 1);
    EXPECT_EQ(read.routes[0].name, NameAt(0));
    EXPECT_EQ(read.routes[0].name, QStringLiteral("b"));
    // Writing everything elsewhere keeps the copy marked as changed.
    const QString all = dir_.filePath(QStringLiteral("all.rxml"));
    // The delete has marked the copy as changed, and a successful SaveFile clears that mark, so
    // Export has to put it back.
    ASSERT_EQ(dialog_.Export(all, false), 1);
    EXPECT_EQ(dialog_.store->modified, 1);
    const QString xmllint = KivTesting::FindJudge(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) GTEST_SKIP() << "xmllint is not installed";
    // Both files are given in one call, so an exit code of 0 means that each of them parsed.
    EXPECT_EQ(KivTesting::ExecuteJudge(xmllint, {"--noout", path, all}), 0);
    // A place that cannot be written is told.
    EXPECT_EQ(dialog_.Export(dir_.filePath(QStringLiteral("no/such/folder/x.rxml")), false), 0);
    EXPECT_EQ(yes.messages.size(), 0);
}

TEST_F(RouteListTest, AnAdditiveImportStopsAtANameOfAShownRoute)
{
    auto hidden = ThreeRoutes();
    // Set before the dialog opens, while "c" is still first in the vector; the sort then moves it
    // to index 2.
    hidden->routes[0].valid = 2;  // "c" hidden
    Open(std::move(hidden));
    // Saves the given routes from a store of their own with two waypoints, so the numbers 1 and 2
    // in them refer to that file and not to the dialog's store.
    auto write = [this](const QString& file, std::vector<KivRoute> routes) {
        RouteStore s;
        s.wayPoints = {Wp(139.6, 35.1), Wp(139.65, 35.15)};
        s.routes = std::move(routes);
        const QString path = dir_.filePath(file);
        EXPECT_TRUE(s.SaveFile(path));
        return path;
    };
    // The name "x" is free and "a" is taken by a shown route. One clash is enough to reject the
    // whole file, so "x" is not added either and the count stays at 3.
    const QString clash = write("clash.rxml", {Route("x", {1, 2}), Route("a", {1, 2})});
    EXPECT_EQ(dialog_.Import(clash, true), -1);
    ASSERT_EQ(host_.messages.size(), 1);
    EXPECT_EQ(host_.messages[0], QStringLiteral("同一航路名があります、追加インポートは中止しました"));
    EXPECT_EQ(dialog_.store->GetRouteCount(), 3);
    // Named like the hidden route only: no clash.
    const QString fresh = write("fresh.rxml", {Route("c", {1, 2}), Route("d", {2, 1})});
    EXPECT_EQ(dialog_.Import(fresh, true), 1);
    EXPECT_EQ(dialog_.store->GetRouteCount(), 5);
    EXPECT_EQ(dialog_.List()->count(), 5);
    // Replacing: the file's routes only.
    EXPECT_EQ(dialog_.Import(fresh, false), 1);
    EXPECT_EQ(dialog_.store->GetRouteCount(), 2);
    EXPECT_EQ(dialog_.store->modified, 1);
    // A file that does not read is told, and nothing changes.
    QFile bad(dir_.filePath(QStringLiteral("bad.rxml")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<Routes><Route>");
    bad.close();
    // Forgets the message of the earlier clash, so that the count below covers only the failed
    // read.
    host_.messages.clear();
    // Even when replacing, the old routes must survive a file that cannot be read, so the count
    // stays at 2.
    EXPECT_EQ(dialog_.Import(bad.fileName(), false), -3);
    EXPECT_EQ(host_.messages.size(), 1);
    EXPECT_EQ(dialog_.store->GetRouteCount(), 2);
}

}  // namespace
