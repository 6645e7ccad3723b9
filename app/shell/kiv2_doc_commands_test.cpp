// The document's commands that open dialogs or edit the navigation stores,
// run by id without the mouse, against doubles of the stores and dialogs.

#include <QtCore/QFile>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/testing/view_fixture.h"
#include "platform/core/time_values.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"
#include "util/ui/zu_track.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// Profile section the tests read back after a command. What stands there is what a later start
// would load, so a test checks the stored value as well as the state in memory.
const QString kKivApp = QStringLiteral("KivApp");
const QString kStations = QStringLiteral("潮位・月出没・日出没");

// A tool that counts its runs and, busy, refuses to be replaced.
class RecordingTool : public ZuTrack {
public:
    // The counters are static because the registered factory creates the tool and no test holds
    // the object. They outlive a test for the same reason, so SetUp has to reset them.
    static inline int started = 0;
    static inline int lastMode = -1;
    void Start() override
    {
        // The parameter is noted at start, so lastMode shows which mode the command gave its tool.
        // It keeps that value after the tool is gone, until the next start or SetUp.
        ++started;
        lastMode = GetParam();
    }
};

class DocOwnerCommandTest : public ViewTest {
protected:
    // Puts a navigation double and two message sinks into the document, so no command opens a real
    // dialog or message box. nav_ is kept only to steer and inspect the double; the fixture never
    // deletes it.
    void SetUp() override
    {
        ViewTest::SetUp();
        nav_ = InstallFakeNavigation(doc_real_);
        // Message boxes and file messages both end up in told_, in the order they come. Tests
        // compare the whole list, so a step that expects exactly one message clears it first when
        // an earlier step has spoken.
        doc_real_.SetMessageBox([this](const QString& text, unsigned) { told_ << text; });
        doc_real_.SetFileMessage([this](const QString& text) { told_ << text; });
        RecordingTool::started = 0;
        RecordingTool::lastMode = -1;
    }
    void TearDown() override
    {
        while (ZuTrack::GetActive()) ZuTrack::PopActive();
        // The tools are ended and flushed while the view and the document still exist. Doing this
        // after view_.reset() could leave a tool reaching for a view that is gone.
        ZuTrack::FlushDeleted();
        // The tool windows are static, shared by all documents, and the tests' callbacks capture
        // local variables by reference. Left in place, they would refer to dead variables in the
        // next test.
        CKiv2Doc::SetToolWindows({});
        // The view lets go of the document before it is destroyed; doc_real_ is a member of the
        // fixture and lives on past this function.
        if (view_) view_->SetDocument(nullptr);
        view_.reset();
        ViewTest::TearDown();
    }
    // A degree chart with the stream layer and the tide station layer.
    void Attach(bool withTideLayers = true)
    {
        // The chart spans half a degree each way, from 139.5 to 140.0 east and 35.0 to 35.5 north.
        // Points used by the tests, such as 139.6, 35.1, lie inside it.
        AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
        if (withTideLayers) {
            streams_ = new QemLayer;
            streams_->SetTitle(QStringLiteral("潮流"));
            project_->AttachLayer(streams_);
            stations_ = new QemLayer;
            stations_->SetTitle(kStations);
            // The station layer starts hidden, so the first toggle has to show it and the tide
            // curve command has something to turn on.
            stations_->SetVisible(0);
            project_->AttachLayer(stations_);
        }
        // Comes last, so that the project already holds its layers when the document receives it.
        AttachToDocument(doc_real_);
    }
    // The command's state as a menu item shows it.
    struct ItemState {
        bool enabled;
        bool checked;
        QString text;
    };
    // Sends the update through a real menu with one action and reads the result off that action. A
    // new QAction is enabled and unchecked, so a disabled or checked result was set by the
    // document.
    ItemState Update(UINT id)
    {
        QMenu menu;
        QAction* action = menu.addAction(QStringLiteral("item"));
        // Without this, Qt ignores setChecked on the action and checked would read false whatever
        // the document set.
        action->setCheckable(true);
        CCmdUI ui;
        ui.id = id;
        ui.menu = &menu;
        doc_real_.OnUpdateCommand(ui);
        return {action->isEnabled(), action->isChecked(), action->text()};
    }

    CKiv2Doc doc_real_;
    FakeNavigation* nav_ = nullptr;
    QemLayer* streams_ = nullptr;
    QemLayer* stations_ = nullptr;
    QStringList told_;
};

// Command 42426 flips the layer, stores the new state under "TM" and ends a running tool. Two runs
// in a row cover both directions: hidden to shown with 1 stored, then shown to hidden with 0
// stored.
TEST_F(DocOwnerCommandTest, TideStationsToggleAndEndTheActiveTool)
{
    Attach();
    ZuTrack::RegisterClass(QStringLiteral("QemTrackAttr2"), [] { return std::make_unique<RecordingTool>(); });
    // A command that starts a tool answers 4. The assertions stop the test here if no tool is
    // active, because the later check that none is left would then prove nothing.
    ASSERT_EQ(doc_real_.RunCommand(42443, {}), 4);
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(doc_real_.RunCommand(42426, {}), 1);
    EXPECT_TRUE(stations_->IsVisible());
    // The default of -1 tells a missing entry from a stored 0, which matters for the second run
    // below.
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("TM"), -1), 1);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_TRUE(Update(42426).checked);
    EXPECT_EQ(doc_real_.RunCommand(42426, {}), 1);
    EXPECT_FALSE(stations_->IsVisible());
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("TM"), -1), 0);
    EXPECT_FALSE(Update(42426).checked);

    // The tide curve shows the hidden station layer before its tool starts.
    EXPECT_EQ(doc_real_.RunCommand(42444, {}), 4);
    EXPECT_TRUE(stations_->IsVisible());
    EXPECT_EQ(RecordingTool::lastMode, 2);
    // A null factory takes the registration back. Registrations are static and would otherwise
    // reach later tests, where 42443 and 42444 are expected to count as not built.
    ZuTrack::RegisterClass(QStringLiteral("QemTrackAttr2"), nullptr);
}

// With only the degree chart attached, the tide commands answer 0 and their menu items are
// disabled. For 42425 the check on the calls also shows that the dialog is not reached.
TEST_F(DocOwnerCommandTest, TideCommandsWithoutTheirLayers)
{
    Attach(false);
    EXPECT_EQ(doc_real_.RunCommand(42444, {}), 0);
    EXPECT_EQ(doc_real_.RunCommand(42425, {}), 0);
    EXPECT_FALSE(nav_->calls.contains(QStringLiteral("tide 0")));
    EXPECT_FALSE(Update(42425).enabled);
    const ItemState layer = Update(42426);
    EXPECT_FALSE(layer.enabled);
    EXPECT_FALSE(layer.checked);
    EXPECT_FALSE(Update(42444).enabled);
}

TEST_F(DocOwnerCommandTest, TidalStreamDialogSetsOrPutsBackTheStreams)
{
    Attach();
    const QDateTime fixed(QDate(2026, 7, 1), QTime(14, 0));
    // OK with the fixed time: the layer shows that hour, saved for the next start.
    nav_->tideMode = 2;
    nav_->tideTime = fixed;
    EXPECT_EQ(doc_real_.RunCommand(42425, {}), 1);
    // The double notes the mode with which the dialog opens. It is 1 on this first run and 2 on
    // the next, after the fixed time was accepted, so the dialog starts from the document's
    // present setting.
    EXPECT_TRUE(nav_->calls.contains(QStringLiteral("tide 1")));
    EXPECT_TRUE(streams_->IsVisible());
    EXPECT_EQ(doc_real_.GetStreamTimeFixed(), 1);
    EXPECT_EQ(doc_real_.GetStreamTime(), fixed);
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("TD1"), -1), 2);
    QDateTime stored;
    // The time is stored as a double holding an OLE date. The conversion can fail, and then stored
    // would be meaningless, hence the assertion before the comparison.
    ASSERT_TRUE(
        TimeValues::OleDateToDateTime(ZuProfile::GetDouble(kKivApp, QStringLiteral("TD2"), 0), stored));
    EXPECT_EQ(stored, fixed);
    const ItemState item = Update(42425);
    EXPECT_TRUE(item.enabled);
    EXPECT_TRUE(item.checked);
    // The item shows the fixed time down to the hour only: 14:00 on 1 July 2026 becomes
    // "2026/07/01 14時".
    EXPECT_EQ(item.text, QStringLiteral("潮流地点表示設定...(&C)  [2026/07/01 14時]"));

    // Cancelled after trying "hidden" and the clock: the chart is as before.
    nav_->calls.clear();
    nav_->dialogResult = 9;
    // Plays a user who tries settings while the dialog is open. The changes reach the real layer
    // and document, so on result 9 the command itself has to restore both visibility and time.
    nav_->tideTrial = [this](CKiv2Doc& doc) {
        streams_->SetVisible(0);
        doc.SetTidalStreamTime(1, QDateTime());
    };
    EXPECT_EQ(doc_real_.RunCommand(42425, {}), 9);
    EXPECT_TRUE(nav_->calls.contains(QStringLiteral("tide 2")));
    EXPECT_TRUE(streams_->IsVisible());
    EXPECT_EQ(doc_real_.GetStreamTimeFixed(), 1);
    // And so is what the next start reads.
    EXPECT_EQ(doc_real_.GetStreamTime(), fixed);
    EXPECT_EQ(ZuProfile::GetInt(kKivApp, QStringLiteral("TD1"), -1), 2);

    // Hidden: the item loses its time.
    nav_->tideTrial = nullptr;
    nav_->dialogResult = 1;
    nav_->tideMode = 0;
    EXPECT_EQ(doc_real_.RunCommand(42425, {}), 1);
    EXPECT_FALSE(streams_->IsVisible());
    EXPECT_EQ(Update(42425).text, QStringLiteral("潮流地点表示設定(&C)..."));
}

// Each edit takes its index from the selection: the two route edits use the route, the way point
// edit uses the way point. With nothing selected the command answers -2 and the stores see no
// call.
TEST_F(DocOwnerCommandTest, RouteEditsActOnTheSelectionOnly)
{
    Attach();
    struct Case {
        UINT id;
        DocNavigation::RouteEdit edit;
        int index;
    } cases[] = {
        {42503, DocNavigation::kDeleteRoute, 2},
        {42504, DocNavigation::kReverseRoute, 2},
        {42513, DocNavigation::kDeleteWayPoint, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        nav_->calls.clear();
        view_->SetSelRoute(-1, -1, -1);
        EXPECT_EQ(doc_real_.RunCommand(c.id, {}), -2);
        EXPECT_TRUE(nav_->calls.isEmpty());
        EXPECT_FALSE(Update(c.id).enabled);
        // Route 2 and way point 7 differ on purpose. Had an edit picked the wrong part of the
        // selection, lastIndex would show 7 for a route edit or 2 for the way point edit.
        view_->SetSelRoute(2, 0, 7);
        EXPECT_TRUE(Update(c.id).enabled);
        EXPECT_EQ(doc_real_.RunCommand(c.id, {}), 1);
        EXPECT_EQ(nav_->lastEdit, c.edit);
        EXPECT_EQ(nav_->lastIndex, c.index);
        // The undo step remembers where the view was.
        ViewPos pos;
        view_->GetViewPos(pos);
        EXPECT_DOUBLE_EQ(nav_->lastView.cx, pos.cx);
    }
}

TEST_F(DocOwnerCommandTest, SelectionEnablesTheRouteItems)
{
    Attach();
    // These items also depend on a registered tool. Without the factory they would be disabled in
    // every row and the selection would make no difference.
    ZuTrack::RegisterClass(QStringLiteral("QemTrackDrawRoute"),
                           [] { return std::make_unique<RecordingTool>(); });
    OverlayRoute route;
    route.valid = 1;
    // Three points give positions 0, 1 and 2. Positions 0 and 2 are the ends, where 42502 and
    // 42507 are enabled; 1 is inside, where 42506 can split; -1 selects the route without a point,
    // which enables 42511.
    route.wayPoints = {1, 2, 3};
    nav_->routes.routes = {route};
    struct Case {
        int route, position, wayPoint;
        // 42502/42507, 42506, 42511, 42512
        bool atEnd, split, addPoint, movePoint;
    } cases[] = {
        {0, 0, 0, true, false, false, true},      {0, 2, 2, true, false, false, true},
        {0, 1, 1, false, true, false, true},      {0, -1, -1, false, false, true, false},
        {-1, -1, -1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        view_->SetSelRoute(c.route, c.position, c.wayPoint);
        EXPECT_EQ(Update(42502).enabled, c.atEnd);
        EXPECT_EQ(Update(42507).enabled, c.atEnd);
        EXPECT_EQ(Update(42506).enabled, c.split);
        EXPECT_EQ(Update(42511).enabled, c.addPoint);
        EXPECT_EQ(Update(42512).enabled, c.movePoint);
        // 42509 needs only a route, so it stays enabled in the fourth row, where no point is
        // selected, and is disabled in the last.
        EXPECT_EQ(Update(42509).enabled, c.route >= 0);
    }
    ZuTrack::RegisterClass(QStringLiteral("QemTrackDrawRoute"), nullptr);
}

TEST_F(DocOwnerCommandTest, HelpItemsAreGreyedWithTheReasonUntilTheirDocumentIsInstalled)
{
    // A real frame is needed because the reason for a greyed item is shown in its status bar. It
    // is a local variable, while the view lives until TearDown, so the view is detached from it at
    // the end.
    CMainFrame frame;
    frame.PreCreateWindow();
    ASSERT_TRUE(frame.LoadFrame());
    Attach();
    view_->SetMainFrame(&frame);
    auto status = [&] { return frame.GetStatusBar()->GetPaneText(0); };
    const struct {
        UINT id;
        const char* names;  // the document's name, as the sailor reads it
        const char* installed;
    } cases[] = {
        {42491, "Kiv21", "Kiv21.html"}, {42492, "用語解説", "用語解説.txt"}, {42493, "解説", "解説.chm"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Update(c.id).enabled) << c.id;
        EXPECT_TRUE(status().contains(QString::fromUtf8(c.names))) << status().toStdString();
        EXPECT_TRUE(status().contains(QStringLiteral("がインストールされていません")))
            << status().toStdString();
        // Clears the text the update left behind, so that what is read after RunCommand was
        // written by the command itself.
        frame.SetStatusText(1, QString());
        // Reached by a key while greyed: the same words, nothing opened.
        EXPECT_EQ(doc_real_.RunCommand(c.id, {}), -1);
        EXPECT_EQ(status(), HelpMissingText(c.id));
    }
    for (const auto& c : cases) {
        // The file only has to exist under the expected name in the program folder; it stays empty
        // and closes at the end of each pass.
        QFile file(sandbox_.Program() + QString::fromUtf8(c.installed));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    frame.SetStatusText(1, QString());
    for (const auto& c : cases) EXPECT_TRUE(Update(c.id).enabled) << c.id;
    // Enabled items leave the status bar alone: after three updates with the documents in place
    // the text is still empty.
    EXPECT_EQ(status().trimmed(), QString());
    view_->SetMainFrame(nullptr);
}

TEST_F(DocOwnerCommandTest, CommandsWhoseHandlersAreNotBuiltShowDisabled)
{
    Attach();
    nav_->offersAll = false;
    // A route and a way point are selected, so the route edits in the list are not disabled merely
    // for lack of a selection.
    view_->SetSelRoute(0, 1, 1);
    // Tools not registered, dialogs and windows not installed, stores that
    // do not offer the edit: shown disabled though the chart is ready.
    const UINT waiting[] = {42441, 42442, 42443, 42444, 42447, 42462, 42463, 42464, 42465, 42501, 42502,
                            42505, 42506, 42511, 42512, 42406, 42425, 42430, 42461, 42503, 42504, 42509,
                            42513, 42514, 42519, 42429, 42445, 42446, 42482, 42106, 57607};
    for (const UINT id : waiting) {
        // Both answers are checked because they must agree: IsCommandBuilt looks at the command
        // alone, while Update gives the state a menu would show.
        EXPECT_FALSE(doc_real_.IsCommandBuilt(id)) << id;
        EXPECT_FALSE(Update(id).enabled) << id;
    }
    // What is built stays enabled (the help with its document installed).
    QFile help(sandbox_.Program() + QStringLiteral("Kiv21.pdf"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    for (const UINT id : {42101u, 42111u, 42401u, 42411u, 42415u, 42448u, 42491u, 42494u})
        EXPECT_TRUE(Update(id).enabled) << id;
    // Each joins by itself: a registered tool, an offered dialog, an
    // installed print.
    ZuTrack::RegisterClass(QStringLiteral("QemTrackRangeOp"),
                           [] { return std::make_unique<RecordingTool>(); });
    EXPECT_TRUE(Update(42442).enabled);
    ZuTrack::RegisterClass(QStringLiteral("QemTrackRangeOp"), nullptr);
    // The item follows the registration both ways without a new document, so the answer has to be
    // worked out at each update and not remembered.
    EXPECT_FALSE(Update(42442).enabled);
    nav_->offersAll = true;
    EXPECT_TRUE(Update(42406).enabled);
    doc_real_.SetQuickPrint([](CKiv2Doc&, const QStringList&) { return 1; });
    EXPECT_TRUE(Update(57607).enabled);
}

// 42509 and 42519 hand back the dialog's result unchanged, including 9 and the negative -4. 42430
// answers 1 even when its dialog returned 2 or 9.
TEST_F(DocOwnerCommandTest, RouteAndWayPointDialogsPassTheirResults)
{
    Attach();
    view_->SetSelRoute(1, 0, 3);
    const struct {
        UINT id;
        int dialog;
        int expected;
    } cases[] = {
        {42509, 1, 1},
        {42509, 9, 9},
        {42519, 1, 1},
        {42519, 9, 9},
        {42519, -4, -4},
        // Settings of the route list: 1 whatever the dialog said.
        {42430, 2, 1},
        {42430, 9, 1},
    };
    for (const auto& c : cases) {
        nav_->dialogResult = c.dialog;
        EXPECT_EQ(doc_real_.RunCommand(c.id, {}), c.expected) << c.id << " " << c.dialog;
    }
    // A replaced route list is written at once.
    nav_->calls.clear();
    nav_->routesModified = true;
    nav_->dialogResult = 1;
    EXPECT_EQ(doc_real_.RunCommand(42430, {}), 1);
    // The double also records "streams" calls, which are not the subject here. They are removed so
    // that the exact comparison covers only the list dialog and the save after it, in that order.
    nav_->calls.removeAll(QStringLiteral("streams"));
    EXPECT_EQ(nav_->calls, (QStringList{"routeList", "saveRoutes"}));
    EXPECT_EQ(nav_->savedRoutePath, doc_real_.GetRoutePath());
}

// Typed points are appended as a route before the route information dialog opens, then kept or
// dropped by its result. Fewer than two points end the command with -3 before anything is
// appended.
TEST_F(DocOwnerCommandTest, TypedRouteNeedsTwoPointsAndZoomsToTheKeptRoute)
{
    Attach();
    nav_->typedPoints = {{_FPOINT(139.6, 35.1), "a"}};
    EXPECT_EQ(doc_real_.RunCommand(42514, {}), -3);
    EXPECT_EQ(told_, QStringList{"2点以上の入力が必要です"});
    EXPECT_FALSE(nav_->calls.contains(QStringLiteral("append")));

    nav_->typedPoints = {
        {_FPOINT(139.6, 35.1), "a"}, {_FPOINT(139.7, 35.2), "b"}, {_FPOINT(139.8, 35.1), "c"}};
    ViewPos before;
    view_->GetViewPos(before);
    nav_->calls.clear();
    // The command answers 9 for a kept route as well as for a cancelled one, so the return value
    // cannot tell them apart. The last recorded call does: "keep" here, "drop" below.
    EXPECT_EQ(doc_real_.RunCommand(42514, {}), 9);
    nav_->calls.removeAll(QStringLiteral("streams"));
    EXPECT_EQ(nav_->calls, (QStringList{"typed", "append", "routeInfo", "keep 4 3"}));
    EXPECT_DOUBLE_EQ(nav_->typedSpeed, 15);
    // The undo step holds the view before the zoom; the view now shows the
    // doubled bounds of the points about their centre.
    EXPECT_DOUBLE_EQ(nav_->lastView.cx, before.cx);
    ViewPos after;
    view_->GetViewPos(after);
    // The points span 139.6 to 139.8 and 35.1 to 35.2, so the centre is 139.7, 35.15. The width of
    // 0.2 doubles to 0.4; the view may show more than that, so only a lower bound is checked.
    EXPECT_NEAR(after.cx, 139.7, 1e-6);
    EXPECT_NEAR(after.cy, 35.15, 1e-6);
    EXPECT_GE(after.width, 0.4 - 1e-9);

    // Cancelled route information: the typed route is taken back.
    nav_->calls.clear();
    nav_->dialogResult = 9;
    EXPECT_EQ(doc_real_.RunCommand(42514, {}), 9);
    nav_->calls.removeAll(QStringLiteral("streams"));
    EXPECT_EQ(nav_->calls, (QStringList{"typed", "append", "routeInfo", "drop 4 3"}));
}

TEST_F(DocOwnerCommandTest, RouteFileChangesOnlyToAWritableOtherFile)
{
    Attach();
    QString chosen;
    int answer = 1;
    DocToolWindows windows;
    // The callback reads chosen and answer by reference, so the steps below change the user's
    // reply without installing the windows again.
    windows.routePath = [&](QString& path) {
        path = chosen;
        return answer;
    };
    CKiv2Doc::SetToolWindows(windows);
    const QString current = doc_real_.GetRoutePath();

    // The same path; another case names another file here.
    chosen = current;
    // The same file, a cancelled dialog and a failed switch all answer -3. The message tells the
    // first and last apart, and the document keeps its path in each case.
    EXPECT_EQ(doc_real_.RunCommand(42429, {}), -3);
    EXPECT_EQ(told_, QStringList{"現状と同一ファイル名です"});
    EXPECT_FALSE(nav_->calls.contains(QStringLiteral("switch")));

    answer = 9;
    chosen = sandbox_.Root() + QStringLiteral("other.rxml");
    EXPECT_EQ(doc_real_.RunCommand(42429, {}), -3);

    told_.clear();
    answer = 1;
    nav_->switchResult = 0;
    EXPECT_EQ(doc_real_.RunCommand(42429, {}), -3);
    // The message names the file that was refused, not the one in use.
    EXPECT_EQ(told_, QStringList{CKiv2Doc::WriteFailedText(chosen)});
    EXPECT_EQ(doc_real_.GetRoutePath(), current);

    told_.clear();
    nav_->switchResult = 1;
    EXPECT_EQ(doc_real_.RunCommand(42429, {}), 1);
    // On success the routes are saved to the old file and read from the new one, so edits made
    // before the change stay with the file they belong to. The document and the profile then both
    // name the new path.
    EXPECT_EQ(nav_->savedRoutePath, current);
    EXPECT_EQ(nav_->loadedRoutePath, chosen);
    EXPECT_EQ(doc_real_.GetRoutePath(), chosen);
    EXPECT_EQ(ZuProfile::GetString(kKivApp, QStringLiteral("RoutePath"), QString()), chosen);
    EXPECT_EQ(told_, QStringList{"ユーザールート設定ファイル を変更しました"});
}

TEST_F(DocOwnerCommandTest, ClearRouteCheckKeepsTheRangeMarks)
{
    Attach();
    doc_real_.CheckPoints().push_back(_FPOINT(139.6, 35.1));
    doc_real_.HazardPoints().push_back(_FPOINT(139.6, 35.1));
    doc_real_.CheckLines().push_back({_FPOINT(139.6, 35.1), _FPOINT(139.7, 35.1)});
    // The bearing line shares its coordinates with the check line. Only the list it stands in
    // decides that it survives the command.
    doc_real_.BearingLines().push_back(BearingLine{139.6, 35.1, 139.7, 35.1});
    EXPECT_EQ(doc_real_.RunCommand(42510, {}), 1);
    EXPECT_TRUE(doc_real_.CheckPoints().empty());
    EXPECT_TRUE(doc_real_.HazardPoints().empty());
    EXPECT_TRUE(doc_real_.CheckLines().empty());
    EXPECT_EQ(doc_real_.BearingLines().size(), 1u);
}

TEST_F(DocOwnerCommandTest, RangeRingsStartAtTheShipOnceAFixIsShown)
{
    Attach();
    ZuTrack::RegisterClass(QStringLiteral("QemTrackCircle"),
                           [] { return std::make_unique<RecordingTool>(); });
    // No GPS monitor: the rings start where the user clicks.
    EXPECT_EQ(doc_real_.RunCommand(42447, {}), 4);
    EXPECT_EQ(RecordingTool::lastMode, 0);
    // Ends the tool so that each run begins with none active, and the mode checked next comes from
    // a fresh start.
    ZuTrack::PopActive();
    CToolDialogBar1 gps;
    doc_real_.SetGpsBar(&gps);
    EXPECT_EQ(doc_real_.RunCommand(42447, {}), 4);
    // An attached GPS bar is not enough; until ShowFix has given it a position the mode stays 0.
    // After the fix it becomes 1.
    EXPECT_EQ(RecordingTool::lastMode, 0);
    ZuTrack::PopActive();
    gps.ShowFix(_FPOINT(139.7, 35.2), 10, 90);
    EXPECT_EQ(doc_real_.RunCommand(42447, {}), 4);
    EXPECT_EQ(RecordingTool::lastMode, 1);
    ZuTrack::PopActive();
    // The bar is a local variable and the document outlives it, so the pointer is taken back
    // before the test ends.
    doc_real_.SetGpsBar(nullptr);
    ZuTrack::RegisterClass(QStringLiteral("QemTrackCircle"), nullptr);
}

TEST_F(DocOwnerCommandTest, UserMarkManagerClearsFlagsAndSavesAnAcceptedList)
{
    Attach();
    doc_real_.AddFlagMark(_FPOINT(139.6, 35.1), 0);
    nav_->dialogResult = 9;
    // The command answers 1 and removes the flag marks even when the dialog returns 9. Only an
    // accepted dialog leads to saving, after which marksModified is off again.
    EXPECT_EQ(doc_real_.RunCommand(42461, {}), 1);
    EXPECT_TRUE(doc_real_.GetFlagMarks().empty());
    EXPECT_FALSE(nav_->calls.contains(QStringLiteral("saveMarks")));
    nav_->dialogResult = 1;
    EXPECT_EQ(doc_real_.RunCommand(42461, {}), 1);
    EXPECT_TRUE(nav_->calls.contains(QStringLiteral("saveMarks")));
    EXPECT_FALSE(nav_->marksModified);
}

TEST_F(DocOwnerCommandTest, ZoomScaleDirectOrThroughTheTool)
{
    Attach();
    ZuTrack::RegisterClass(QStringLiteral("QemTrackZoom"), [] { return std::make_unique<RecordingTool>(); });
    EXPECT_EQ(doc_real_.RunCommand(42106, {}), -2);  // no dialog yet
    double shownCurrent = 0, shownProposal = 0;
    double entered = 0;
    bool check = false;
    int answer = 1;
    DocToolWindows windows;
    // Notes the scales the dialog is offered and replies with the entered scale, the check box
    // state and the result, all read by reference at the time of the call.
    windows.zoomScale = [&](double current, double proposal, double& out, bool& through) {
        shownCurrent = current;
        shownProposal = proposal;
        out = entered;
        through = check;
        return answer;
    };
    CKiv2Doc::SetToolWindows(windows);
    double scale = 0;
    ASSERT_TRUE(view_->QueryScale(scale));

    answer = 9;
    EXPECT_EQ(doc_real_.RunCommand(42106, {}), 9);
    EXPECT_DOUBLE_EQ(shownCurrent, scale);
    // The proposal is the current scale rounded to a whole denominator: 50000.4 would be offered
    // as 50000 and 50000.5 as 50001.
    EXPECT_DOUBLE_EQ(shownProposal, std::floor(scale + 0.5));

    // A larger denominator zooms directly even with the check box on.
    answer = 1;
    check = true;
    // Twice the denominator means a wider view. The check box is on, yet started stays 0, so the
    // command changed the scale without the tool.
    entered = std::floor(scale * 2);
    EXPECT_EQ(doc_real_.RunCommand(42106, {}), 1);
    EXPECT_EQ(RecordingTool::started, 0);
    double now = 0;
    view_->QueryScale(now);
    EXPECT_NEAR(now, entered, entered * 1e-6);

    // A closer scale with the check box goes through the zoom tool's mode 4.
    entered = std::floor(now / 4);
    EXPECT_EQ(doc_real_.RunCommand(42106, {}), 1);
    EXPECT_EQ(RecordingTool::started, 1);
    EXPECT_EQ(RecordingTool::lastMode, 4);
    ZuTrack::RegisterClass(QStringLiteral("QemTrackZoom"), nullptr);
}

TEST_F(DocOwnerCommandTest, CommandsOfOwnersNotYetJoinedAreNotPossible)
{
    Attach();
    // Navigation's interface with nothing of the commands offered.
    class BareNavigation : public FakeNavigation {
    public:
        // The qualified call runs the interface's own body instead of the double's. Each override
        // here does the same, so the dialogs answer as they do for a navigation that provides
        // none.
        int RouteListDialog(bool) override { return DocNavigation::RouteListDialog(false); }
        int UserMarkManagerDialog(CKiv2Doc& doc) override
        {
            return DocNavigation::UserMarkManagerDialog(doc);
        }
        int SettingsSheet(CKiv2Doc& doc) override { return DocNavigation::SettingsSheet(doc); }
        int TideTimeDialog(CKiv2Doc& doc, int& mode, QDateTime& time) override
        {
            return DocNavigation::TideTimeDialog(doc, mode, time);
        }
        int TypedRouteDialog(std::vector<RouteTextPoint>& points, QString& name) override
        {
            return DocNavigation::TypedRouteDialog(points, name);
        }
    };
    // The document now holds another navigation, so nav_ must not be used for the rest of this
    // test.
    doc_real_.SetNavigation(std::make_unique<BareNavigation>());
    // Covers dialogs from the navigation and from the tool windows alike: a command without its
    // dialog answers -2, which differs from the -3 of a window that could not be made.
    for (UINT id : {42106u, 42406u, 42425u, 42429u, 42430u, 42445u, 42446u, 42461u, 42514u})
        EXPECT_EQ(doc_real_.RunCommand(id, {}), -2) << id;
    // The tool windows answer 1, or -3 when none was made.
    bool made = false;
    DocToolWindows windows;
    QString database;
    windows.databaseList = [&](CKiv2Doc&, const QString& name) {
        database = name;
        return made;
    };
    windows.searchWindow = [&](CKiv2Doc&) { return made; };
    CKiv2Doc::SetToolWindows(windows);
    EXPECT_EQ(doc_real_.RunCommand(42445, {}), -3);
    EXPECT_EQ(database, QStringLiteral("施設・境界線等"));
    EXPECT_EQ(doc_real_.RunCommand(42446, {}), -3);
    // Both callbacks read made by reference, so changing it turns the same two commands from -3 to
    // 1.
    made = true;
    EXPECT_EQ(doc_real_.RunCommand(42445, {}), 1);
    EXPECT_EQ(doc_real_.RunCommand(42446, {}), 1);
}

TEST_F(DocOwnerCommandTest, SaveWritesNothingAndSerializeRoundTripsTheProject)
{
    Attach();
    const auto& keys = CKiv2Doc::GetDefaultAccelerator();
    // Looks the key up in the default table and gives 0 when it is not there, so a missing
    // accelerator fails the comparison with its command id.
    auto idOf = [&](const QKeySequence& key) {
        for (const Accelerator& a : keys)
            if (a.key == key) return a.id;
        return UINT(0);
    };
    EXPECT_EQ(idOf(QKeySequence(Qt::CTRL | Qt::Key_S)), 57603u);
    EXPECT_EQ(idOf(QKeySequence(Qt::Key_F10)), 42410u);
    EXPECT_EQ(idOf(QKeySequence(Qt::CTRL | Qt::Key_P)), 57607u);

    // Both save commands count as handled, yet the document stays unmodified.
    EXPECT_TRUE(doc_real_.Commands().Run(57603));
    EXPECT_TRUE(doc_real_.Commands().Run(57604));
    EXPECT_FALSE(doc_real_.IsModified());

    CMemFile file;
    ASSERT_TRUE(doc_real_.Serialize(file, true));
    ASSERT_GT(file.GetLength(), 0u);
    // Writing leaves the position at the end of the file; without going back the second document
    // would find nothing to read.
    file.SeekToBegin();
    CKiv2Doc copy;
    ASSERT_TRUE(copy.Serialize(file, false));
    // Asserted because the next line goes through the pointer, and a document has no project until
    // one was read.
    ASSERT_NE(copy.GetQemMgr(), nullptr);
    EXPECT_EQ(copy.GetQemMgr()->GetLayerCount(), doc_real_.GetQemMgr()->GetLayerCount());
    // Bytes that are no project attach nothing.
    CMemFile junk;
    // 13 is the length of the text without its terminating zero. The failed read must leave the
    // document without a project rather than with an empty one.
    junk.Write("not a project", 13);
    junk.SeekToBegin();
    CKiv2Doc empty;
    EXPECT_FALSE(empty.Serialize(junk, false));
    EXPECT_EQ(empty.GetQemMgr(), nullptr);
}

}  // namespace
