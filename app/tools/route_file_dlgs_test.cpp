// The route file and zoom-scale dialogs, and the route dialogs as the
// document's navigation opens them on its store.

#include "app/tools/route_file_dlgs.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include "app/nav/route_dialogs.h"
#include "app/nav/route_list_dlg.h"
#include "app/nav/route_prop_dlg.h"
#include "app/nav/testing/fake_nav_host.h"
#include "app/tools/nav_doc_parts.h"
#include "platform/ui/dialog_item.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// Covers the history rule alone, without a window or profile.
TEST(ZoomScaleDlg, HistoryKeepsTenNewestFirstWithoutNearDuplicates)
{
    using H = std::vector<int>;
    // The rows in turn: a near entry is replaced and moves to the front; a scale below 1 adds
    // nothing; 25001.6 is 1.6 from 25000, so it replaces it, rounded to 25002; an eleventh entry
    // pushes out the oldest; an empty history takes its first scale, rounded down from 12345.4.
    const struct {
        H history;
        double scale;
        H out;
    } cases[] = {
        {{25000, 10000, 5000}, 10001, {10001, 25000, 5000}},
        {{25000, 10000}, 0.5, {25000, 10000}},
        {{25000, 10000}, 25001.6, {25002, 10000}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 50000, {50000, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{}, 12345.4, {12345}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CZoomScaleDlg::UpdatedHistory(c.history, c.scale), c.out) << c.scale;
}

TEST(ZoomScaleDlg, TheCheckBoxIsOnlyForACloserScaleAndTheSettingsKeepTheHistory)
{
    // A settings file of its own: other tests of the binary put the default back.
    QTemporaryDir dir;
    ZuProfile::SetFileName(dir.path() + QStringLiteral("/kiv2.ini"));
    // The destructor puts the default file name back even if the test returns early. Declared
    // after dir, it runs before the temporary folder is removed.
    struct Reset {
        ~Reset() { ZuProfile::SetFileName(); }
    } reset;
    // Receives the message box of a refused OK, which is counted below, so no real box waits for a
    // click.
    FakeNavHost host;
    ZuProfile::WriteInt(QStringLiteral("ZoomScaleDlg"), QStringLiteral("ScaleHist1"), 25000);
    // A negative slot between two good ones: the constructor must skip it and still read the
    // third.
    ZuProfile::WriteInt(QStringLiteral("ZoomScaleDlg"), QStringLiteral("ScaleHist2"), -3);
    ZuProfile::WriteInt(QStringLiteral("ZoomScaleDlg"), QStringLiteral("ScaleHist3"), 10000);
    {
        CZoomScaleDlg dialog;
        EXPECT_EQ(dialog.history, (std::vector<int>{25000, 10000}));
        dialog.scale = 50000;
        // Only 0.4 above the proposed scale, to show that the comparison uses the fractions and
        // not rounded numbers.
        dialog.currentScale = 50000.4;
        dialog.Create(0, nullptr);
        // Declared after the dialog, its parent, so it is destroyed first and not deleted twice.
        std::unique_ptr<QMenu> menu(dialog.BuildHistoryMenu());
        QStringList texts;
        for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(texts, (QStringList{" 1 / 25000 ", " 1 / 10000 ", "-", " 1 / 2500 ", " 1 / 5000 ",
                                      " 1 / 10000 ", " 1 / 25000 ", " 1 / 50000 ", " 1 / 200000 "}));
        EXPECT_TRUE(dialog.PlaceLaterBox()->isEnabled());  // 50000 < 50000.4
        dialog.ScaleEdit()->setText(QStringLiteral("60000"));
        EXPECT_FALSE(dialog.PlaceLaterBox()->isEnabled());
        dialog.ChooseScale(5000);
        EXPECT_EQ(dialog.ScaleEdit()->text(), QStringLiteral("5000"));
        EXPECT_TRUE(dialog.PlaceLaterBox()->isEnabled());
        // Parses as a number but exceeds the limit of 1e9, so OK must report once and leave the
        // dialog without a result.
        dialog.ScaleEdit()->setText(QStringLiteral("2e9"));
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(host.messages.size(), 1);
        // Accepted, being above 0.001, but below 1, so the history checked afterwards has no new
        // entry.
        dialog.ScaleEdit()->setText(QStringLiteral("0.5"));
        dialog.PlaceLaterBox()->setChecked(false);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        EXPECT_DOUBLE_EQ(dialog.scale, 0.5);
    }
    // A second dialog reads what the first one saved. The entries now sit in slots 1 and 2, as OK
    // wrote the compacted list back and cleared the rest.
    CZoomScaleDlg again;
    EXPECT_EQ(again.history, (std::vector<int>{25000, 10000}));
    EXPECT_EQ(again.placeLater, 0);
}

RouteWayPoint Wp(double lon, double lat, const QString& name)
{
    RouteWayPoint w;
    w.valid = 1;
    w.pos = _FPOINT(lon, lat);
    w.name = name;
    return w;
}

// Starts each test with three way points and two routes, with "b-route" designated. The names are
// deliberately out of order, so that sorting has something to move.
class NavDocRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RouteStore& store = parts_.Data().Routes();
        store.wayPoints = {Wp(139.7, 35.2, "A"), Wp(139.8, 35.25, "B"), Wp(139.9, 35.3, "C")};
        KivRoute r;
        r.valid = 1;
        r.name = QStringLiteral("b-route");
        // Way points are numbered from 1 here, so {1, 2, 3} is A, B, C, whereas the dialog calls
        // below take indexes from 0. Speeds belong to the legs: two for three points.
        r.wayPoints = {1, 2, 3};
        r.speeds = {10, 10};
        store.routes = {r};
        r.name = QStringLiteral("a-route");
        r.wayPoints = {3, 1};
        r.speeds = {10};
        store.routes.push_back(r);
        store.navRoute = 0;
    }
    // The runner is set outside the fixture and would otherwise answer dialogs of later tests.
    void TearDown() override { SetRouteDialogRunner(nullptr); }
    // Every route dialog answered by `answer` (true: OK).
    void Answer(std::function<bool(ZuDialogBase&)> answer)
    {
        // Stands in for the user: creates the dialog, lets the answer work its controls, then ends
        // it by OK or Cancel. An OK that the dialog itself refuses counts as 2, like a cancel.
        SetRouteDialogRunner([answer](ZuDialogBase& dialog) {
            dialog.Create(0, nullptr);
            if (!answer(dialog)) {
                dialog.OnCancel();
                return 2;
            }
            dialog.OnOK();
            return dialog.result() == QDialog::Accepted ? 1 : 2;
        });
    }
    RouteStore& Store() { return parts_.Data().Routes(); }

    FakeNavHost host_;
    NavDocParts parts_{QString()};
    QTemporaryDir dir_;
};

TEST_F(NavDocRoutesTest, TheInformationDialogDesignatesOnOkAndCancelPutsTheDesignationBack)
{
    // The static_cast holds because RouteInfoDialog opens a CRoutePropDlg; an answer must match
    // the dialog its test opens.
    Answer([](ZuDialogBase& d) {
        static_cast<CRoutePropDlg&>(d).OnOptionCommand(CRoutePropDlg::kDesignate);
        return false;
    });
    // Designating acts at once inside the dialog, so the cancel has to restore route 0.
    EXPECT_EQ(parts_.RouteInfoDialog(1), 9);
    EXPECT_EQ(Store().navRoute, 0);
    Answer([](ZuDialogBase& d) {
        auto& info = static_cast<CRoutePropDlg&>(d);
        info.OnOptionCommand(CRoutePropDlg::kDesignate);
        qobject_cast<QLineEdit*>(GetDlgItem(&info, CRoutePropDlg::kName))->setText(QStringLiteral("Home"));
        return true;
    });
    EXPECT_EQ(parts_.RouteInfoDialog(1), 1);
    EXPECT_EQ(Store().navRoute, 1);
    EXPECT_EQ(Store().routes[1].name, QStringLiteral("Home"));
    EXPECT_EQ(Store().modified, 1);
    // Only two routes exist; an index out of range gives -2.
    EXPECT_EQ(parts_.RouteInfoDialog(7), -2);
}

TEST_F(NavDocRoutesTest, AWaypointEditIsOneUndoStepAndNoChangeReportsSo)
{
    Answer([](ZuDialogBase&) { return true; });
    // OK without an edit gives -4 and must not leave an empty undo step behind.
    EXPECT_EQ(parts_.WayPointInfoDialog(1), -4);
    EXPECT_FALSE(Store().CanUndo());
    Answer([](ZuDialogBase& d) {
        qobject_cast<QLineEdit*>(GetDlgItem(&d, CWPPropDlg::kName))->setText(QStringLiteral("Buoy"));
        return true;
    });
    EXPECT_EQ(parts_.WayPointInfoDialog(1), 1);
    EXPECT_EQ(Store().wayPoints[1].name, QStringLiteral("Buoy"));
    ViewPos pos;
    // A single undo brings the old name back, so the edit was recorded as one step.
    ASSERT_EQ(Store().Undo(pos), 1);
    EXPECT_EQ(Store().wayPoints[1].name, QStringLiteral("B"));
    Answer([](ZuDialogBase&) { return false; });
    EXPECT_EQ(parts_.WayPointInfoDialog(1), 9);
}

TEST_F(NavDocRoutesTest, TheRouteListTakesAChangedCopySortedAndKeepsTheDesignatedRoute)
{
    Answer([](ZuDialogBase& d) {
        auto& list = static_cast<CUserLineSetupDlg&>(d);
        // The dialog works on a copy of the store, so this change must vanish with the cancel.
        list.store->routes[0].valid = 2;  // a change, then cancelled
        return false;
    });
    EXPECT_EQ(parts_.RouteListDialog(false), 9);
    EXPECT_EQ(Store().routes[0].valid, 1);
    Answer([](ZuDialogBase&) { return true; });
    // OK on an unchanged copy returns 2, apart from 1 for a copy taken over and 9 for a cancel.
    EXPECT_EQ(parts_.RouteListDialog(false), 2);
    Answer([](ZuDialogBase& d) {
        auto& list = static_cast<CUserLineSetupDlg&>(d);
        list.SelectRoutes({0});
        // Changes the selected route, so that the copy differs and is taken over.
        list.OnShow(false);
        return true;
    });
    EXPECT_EQ(parts_.RouteListDialog(false), 1);
    // Sorted by name: "a-route" first; the designation followed "b-route".
    EXPECT_EQ(Store().routes[0].name, QStringLiteral("a-route"));
    // "b-route" moved from index 0 to 1, and the designation is an index, so it had to be
    // renumbered. The track still has that route's three points.
    EXPECT_EQ(Store().navRoute, 1);
    EXPECT_EQ(Store().navTrack.size(), 3u);
}

TEST_F(NavDocRoutesTest, ARouteFileThatDoesNotReadIsNeverReplaced)
{
    const QString old = dir_.filePath(QStringLiteral("old.rxml"));
    const QString damaged = dir_.filePath(QStringLiteral("damaged.rxml"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Cut off inside an element, so the XML cannot be read.
    file.write("<Routes><Route><Name>kept");
    file.close();
    // The failed switch must change nothing: the damaged bytes stay, the two routes remain in
    // memory and the old file is not even written.
    EXPECT_EQ(parts_.SwitchRouteFile(old, damaged), -3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<Routes><Route><Name>kept"));
    file.close();
    EXPECT_EQ(Store().GetRouteCount(), 2);
    EXPECT_FALSE(QFile::exists(old));
    // A file that is not there yet: an empty store there, the routes to the old file.
    const QString fresh = dir_.filePath(QStringLiteral("fresh.rxml"));
    EXPECT_EQ(parts_.SwitchRouteFile(old, fresh), 1);
    EXPECT_EQ(Store().GetRouteCount(), 0);
    // A separate store reads the old file, proving that the routes were saved there before memory
    // was emptied.
    RouteStore back;
    ASSERT_EQ(back.LoadFile(old), 1);
    EXPECT_EQ(back.GetRouteCount(), 2);
}

}  // namespace
