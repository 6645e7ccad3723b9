// The document's command dispatcher: every chart command id reaches one
// handler with an argument list, so that commands also run without the
// mouse; most start a mouse tool by its class name.

#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QUrl>
#include <QtGui/QKeySequence>
#include <QtGui/QDesktopServices>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

#include "app/shell/kiv2_doc.h"
#include "app/shell/background_map.h"
#include "app/shell/index_map.h"
#include "app/shell/index_map_dlg.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/program_files.h"
#include "app/shell/main_frame.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/shell_bars.h"
#include "app/shell/kiv2_app.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/ui/command_ui.h"
#include "util/ui/zu_track.h"

namespace {

// One row of the tool table: the class name goes to ZuTrack::CreateObject and the mode to
// SetParam, so one tool class can serve several commands that differ only in the mode.
struct ToolCommand {
    const char* className;
    int mode;
};

// Commands that only start a tool.
const QMap<UINT, ToolCommand>& ToolCommands()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. RunCommand starts tools from this table and IsCommandBuilt checks their registration
    // by it, so a new row is picked up by both; its greying rule belongs in OnUpdateCommand. The
    // mode is no running number of the id: 42462 starts QemTrackUserPt with 4, 42464 with 1.
    static const QMap<UINT, ToolCommand> table = {
        {42102, {"QemTrackZoom", 0}},       {42103, {"QemTrackZoom", 1}},
        {42104, {"QemTrackZoom", 2}},       {42105, {"QemTrackZoom", 5}},
        {42442, {"QemTrackRangeOp", 0}},    {42443, {"QemTrackAttr2", 1}},
        {42462, {"QemTrackUserPt", 4}},     {42463, {"QemTrackUserPt", 2}},
        {42464, {"QemTrackUserPt", 1}},     {42465, {"QemTrackUserPt", 3}},
        {42501, {"QemTrackDrawRoute", 0}},  {42502, {"QemTrackDrawRoute", 1}},
        {42505, {"QemTrackDrawRoute", 2}},  {42506, {"QemTrackDrawRoute", 3}},
        {42507, {"QemTrackDrawRoute", 4}},  {42511, {"QemTrackDrawRoute", 10}},
        {42512, {"QemTrackDrawRoute", 11}},
    };
    return table;
}

// Commands the view carries out itself: fit the chart, the numeric pad's
// nine moves and the scroll bars.
bool IsViewCommand(UINT id) { return id == 42101 || (id >= 42121 && id <= 42129) || id == 42134; }

}  // namespace

// Gives keys and ids only and runs nothing itself. Ids from 42000 to 42999, such as F4's 42414,
// reach RunCommand through the ranges of BuildCommandMap; an id outside the mapped ones, such as
// F8's 32801, is not handled by this document.
const std::vector<Accelerator>& CKiv2Doc::GetDefaultAccelerator()
{
    using K = QKeySequence;
    // The lambda runs once, on the first call, because the keypad rows are added by a loop and
    // cannot all stand in the initializer list.
    static const std::vector<Accelerator> table = [] {
        std::vector<Accelerator> t = {
            {K(Qt::CTRL | Qt::Key_Insert), 57634},
            {K(Qt::SHIFT | Qt::Key_Delete), 57635},
            {K(Qt::CTRL | Qt::Key_F), 57636},
            {K(Qt::SHIFT | Qt::Key_Insert), 57637},
            {K(Qt::CTRL | Qt::Key_Y), 57644},
            {K(Qt::CTRL | Qt::Key_H), 57641},
            {K(Qt::CTRL | Qt::Key_Z), 57643},
            {K(Qt::CTRL | Qt::Key_N), 57600},
            {K(Qt::CTRL | Qt::Key_O), 57601},
            {K(Qt::CTRL | Qt::Key_P), 57607},
            {K(Qt::CTRL | Qt::Key_S), 57603},
            {K(Qt::CTRL | Qt::Key_R), 42112},
            {K(Qt::CTRL | Qt::Key_M), 42113},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F), 42101},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_T), 42117},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_S), 42118},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_L), 42116},
            {K(Qt::Key_F12), 42111},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_X), 40108},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_W), 42406},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_C), 42104},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), 42102},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_M), 42105},
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_R), 42103},
            {K(Qt::Key_F4), 42414},
            {K(Qt::Key_F9), 42442},
            {K(Qt::Key_F10), 42410},
            {K(Qt::Key_F11), 42415},
            {K(Qt::Key_F2), 42401},
            {K(Qt::Key_F3), 42402},
            // Man overboard (the frame's command): one key in either mode.
            {K(Qt::Key_F8), 32801},
        };
        // Ctrl with the numeric pad's 1 to 9.
        for (int i = 1; i <= 9; ++i)
            t.push_back({K(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key(Qt::Key_0 + i))),
                         UINT(42120 + i)});
        // The keypad ids follow the digit: Ctrl with keypad 1 gives 42121 and with 9 gives 42129,
        // just the range IsViewCommand accepts. The keypad modifier keeps these keys apart from
        // Ctrl with the digit row.
        return t;
    }();
    return table;
}

// Ties id ranges to the two general entries, OnCommand and OnUpdateCommand, which then sort out
// the single id. The lambdas hold this, which works because the map is a member of the document
// and the document can be neither copied nor assigned. OnCommand passes no arguments and drops the
// result; callers that need either use RunCommand.
void CKiv2Doc::BuildCommandMap()
{
    commands_.On(42400, 44999, [this](UINT id) { OnCommand(id); });
    commands_.OnUpdate(42400, 44999, [this](CCmdUI& ui) { OnUpdateCommand(ui); });
    // The two ranges join without a gap at 42399 and 42400, so an id in 42000-44999 arrives here
    // even when no handler exists for it.
    commands_.On(42000, 42399, [this](UINT id) { OnCommand(id); });
    commands_.OnUpdate(42000, 42399, [this](CCmdUI& ui) { OnUpdateCommand(ui); });
    commands_.On(57607, [this](UINT id) { OnCommand(id); });
    commands_.OnUpdate(57607, [this](CCmdUI& ui) { OnUpdateCommand(ui); });
    // Save and save-as are mapped and write nothing.
    commands_.On(57603, [this](UINT) { OnFileSave(); });
    commands_.On(57604, [this](UINT) { OnFileSaveAs(); });
    // Both save items share one update rule, the one in OnUpdateFileSave, and so never pass
    // through OnUpdateCommand.
    commands_.OnUpdate(57603, 57604, [this](CCmdUI& ui) { OnUpdateFileSave(ui); });
}

// Looks for the id's handler in a fixed order: the tool table, the view's commands, the switch,
// the background maps and last the extra handlers. The first match wins, so an id must be listed
// in one of these places only.
int CKiv2Doc::RunCommand(UINT id, const QStringList& args)
{
    const auto tool = ToolCommands().constFind(id);
    // Example: 42105 finds the row with QemTrackZoom and mode 5, starts that tool and returns
    // StartTool's result, 4 when it runs.
    if (tool != ToolCommands().constEnd())
        return StartTool(QString::fromLatin1(tool->className), args, tool->mode);
    if (IsViewCommand(id)) {
        // The view must exist before it is called, and without a ready chart there is nothing to
        // move or fit.
        if (!view_ || !IsReady()) return -2;
        return view_->OnViewCommand(id);
    }
    switch (id) {
        case 42111:
            RefreshView(0);
            return 1;
        case 42401:
            return OnZoomIn(args);
        case 42402:
            return OnZoomOut(args);
        case 42410:
            return ApplyInfoLevel(-1, args);
        case 42411:
        case 42412:
        case 42413:
            // The three level commands give their own number: 42411 - 42410 = 1 up to 42413 -
            // 42410 = 3. Command 42410 above sends -1, which asks for the next level instead.
            return ApplyInfoLevel(int(id) - 42410, args);
        case 42414:
            return OnSeabedRelief(args);
        case 42415:
            // OnNightMode returns nothing, so the command counts as done whatever it did.
            OnNightMode(args);
            return 1;
        case 42441:
            return OnPointQuery(args);
        case 42447:
            return OnRangeCircle(args);
        case 42448:
            return OnClearMarks(args);
        case 42407:
            return OnIndexMap(args);
        case 42106:
            return OnZoomScale(args);
        case 42406:
            return OnSettings(args);
        case 42425:
            return OnTidalStreamSettings(args);
        case 42426:
            return OnTideStations(args);
        case 42429:
            return OnRouteFile(args);
        case 42430:
            return OnRouteSettings(args);
        case 42444:
            return OnTideCurve(args);
        case 42445:
            return OnMarinaList(args);
        case 42446:
            return OnSearch(args);
        case 42461:
            return OnUserMarkManager(args);
        case 42503:
            return OnDeleteRoute(args);
        case 42504:
            return OnReverseRoute(args);
        case 42509:
            return OnRouteInfo(args);
        case 42510:
            return OnClearRouteCheck(args);
        case 42513:
            return OnDeleteWayPoint(args);
        case 42514:
            return OnNewRouteByText(args);
        case 42519:
            return OnWayPointInfo(args);
        case 42482:
            return OnGpsLogImport(args);
        case 42483:
            return OnGpsLogClear(args);
        case 42517:
            return OnRouteUndo(args);
        case 42518:
            return OnRouteRedo(args);
        case 42491:
        case 42492:
        case 42493: {
            // The result of OpenHelpDocument is passed on as it is: 1 opened, 0 when the desktop
            // refused and -1 for no file. Only the missing file is reported in the status bar.
            const int opened = OpenHelpDocument(HelpDocumentOf(id));
            if (opened == -1) ShowHelpMissing(id);
            return opened;
        }
        case 42494:
            return OnCautionNotices(args);
        case 57607:
            return OnPrint(args);
        default:
            // The background map ids are known to FindBackgroundMap alone, which answers null for
            // other ids; they are tried before the extra handlers.
            if (const BackgroundMapChoice* map = FindBackgroundMap(id)) return OnBackgroundMap(*map);
            // The dialogs' and the other documents' handlers join with their
            // parts; until then their commands are not possible.
            return DispatchExtra(id, args);
    }
}

// A second registration for the same id replaces the first. RunCommand asks this map last, so a
// handler registered for an id that the switch, the tool table or the view already takes is not
// called by it. The handler must be callable, since DispatchExtra calls it without a test.
void CKiv2Doc::SetExtraHandler(UINT id, std::function<int(CKiv2Doc&, const QStringList&)> handler)
{
    extraHandlers_[id] = std::move(handler);
}

int CKiv2Doc::DispatchExtra(UINT id, const QStringList& args)
{
    const auto it = extraHandlers_.find(id);
    // 0 is the answer for an id nobody handles; a registered handler's own result is returned
    // unchanged.
    if (it == extraHandlers_.end()) return 0;
    return it->second(*this, args);
}

// Tests whether the parts a command depends on are present, not whether it makes sense at the
// moment: selection, chart and layers are judged later in OnUpdateCommand. The names and offers
// tested here must agree with what the handlers use, or an item would be shown for a command that
// cannot run.
bool CKiv2Doc::IsCommandBuilt(UINT id) const
{
    if (extraHandlers_.count(id)) return true;
    const auto tool = ToolCommands().constFind(id);
    if (tool != ToolCommands().constEnd()) return ZuTrack::IsRegistered(QString::fromLatin1(tool->className));
    const DocToolWindows& windows = GetToolWindows();
    // Without navigation stores the answer is false for each offer, so the commands that depend on
    // one are greyed in a document that has none.
    auto offers = [this](DocNavigation::Offer offer) { return nav_ && nav_->Offers(offer); };
    switch (id) {
        case 42441:
            return ZuTrack::IsRegistered(QStringLiteral("QemTrackAttr"));
        case 42444:
            return ZuTrack::IsRegistered(QStringLiteral("QemTrackAttr2"));
        case 42447:
            return ZuTrack::IsRegistered(QStringLiteral("QemTrackCircle"));
        case 42106:
            return bool(windows.zoomScale);
        case 42429:
            // The route file command needs two parts, the dialog that asks for the path and a
            // store that can use it; either one missing disables it.
            return windows.routePath && offers(DocNavigation::kOfferRouteFile);
        case 42445:
            return bool(windows.databaseList);
        case 42446:
            return bool(windows.searchWindow);
        case 42482:
            return bool(windows.gpsLogImport);
        case 57607:
            return bool(quickPrint_);
        case 42406:
            return offers(DocNavigation::kOfferSettingsSheet);
        case 42425:
            return offers(DocNavigation::kOfferTideTime);
        case 42430:
            return offers(DocNavigation::kOfferRouteList);
        case 42461:
            return offers(DocNavigation::kOfferUserMarkManager);
        case 42503:
        case 42504:
        case 42513:
            return offers(DocNavigation::kOfferRouteEdits);
        case 42509:
            return offers(DocNavigation::kOfferRouteInfo);
        case 42514:
            return offers(DocNavigation::kOfferTypedRoute);
        case 42519:
            return offers(DocNavigation::kOfferWayPointInfo);
        default:
            // An id without a listed dependency counts as built, even one that no handler knows. A
            // new command that depends on a tool, a dialog or an offer therefore needs its own
            // case above.
            return true;
    }
}

// A missing project and a missing layer are treated alike: the item is unchecked and disabled. A
// layer that exists but is hidden leaves the item enabled and unchecked, so that it can be
// switched on.
void CKiv2Doc::OnUpdateLayerCheck(CCmdUI& ui, const QString& title)
{
    QemLayer* layer = project_ ? project_->FindLayerByTitle(title) : nullptr;
    ui.SetCheck(layer && layer->IsVisible() ? 1 : 0);
    ui.Enable(layer != nullptr);
}

// Takes a fresh copy of the routes from the stores at each call, so the count is current and not
// that of the last paint. A negative index, which stands for no selection, and one past the last
// route both give 0.
int CKiv2Doc::RouteWayPointCount(int route) const
{
    if (!nav_ || route < 0) return 0;
    OverlayRoutes routes;
    nav_->CopyRoutes(routes);
    return route < int(routes.routes.size()) ? int(routes.routes[route].wayPoints.size()) : 0;
}

// Decides in stages, each ending the function: commands whose parts are absent, background maps,
// items that follow the view, and then the single rules of the switch. An early stage hides the
// later ones, so a case in the switch has no effect for an id such as 42103 that the view answers.
void CKiv2Doc::OnUpdateCommand(CCmdUI& ui)
{
    const UINT id = ui.id;
    // -1 means nothing selected, which is also the answer without a view, so the tests below need
    // no separate check for the view.
    const int selRoute = view_ ? view_->GetSelRoute() : -1;
    const int selWayPoint = view_ ? view_->GetSelWayPoint() : -1;
    // The selected waypoint at either end of the selected route.
    auto atRouteEnd = [&] {
        const int count = RouteWayPointCount(selRoute);
        const int pos = view_ ? view_->GetSelRoutePos() : -1;
        // With five waypoints the positions 0 and 4 are ends; with a single one, position 0 is
        // both. An empty or unknown route has no end. Being a lambda, it copies the routes only
        // for the items that ask.
        return count > 0 && (pos == 0 || pos == count - 1);
    };
    if (!IsCommandBuilt(id)) {
        ui.Enable(false);
        return;
    }
    if (FindBackgroundMap(id)) {
        // These items need only a project, not a ready one. At most the item whose id equals the
        // current choice is checked, so the group behaves like radio buttons.
        ui.Enable(project_ != nullptr);
        ui.SetCheck(CurrentBackgroundMap(project_.get()) == id ? 1 : 0);
        return;
    }
    // The zoom tools' items, the zoom scale's and the refresh's follow the
    // view as well.
    if (IsViewCommand(id) || (id >= 42102 && id <= 42106) || id == 42111) {
        if (view_)
            view_->OnUpdateViewCommand(ui);
        else
            ui.Enable(false);
        return;
    }
    switch (id) {
        case 42000:
        case 42462:
        case 42464:
        case 42465:
        case 42501:
        case 42514:
            // These items return without touching the item, so its state stays as the caller
            // prepared it; what they need was already tested by IsCommandBuilt.
            return;
        case 42135: {
            CMainFrame* frame = ::GetMainFrame();
            ui.SetCheck(frame && frame->GetStatusBar() && frame->GetStatusBar()->isVisible() ? 1 : 0);
            return;
        }
        case 42491:
        case 42492:
        case 42493: {
            // Until a help document is installed its item is greyed, and
            // the status bar says why as the menu opens.
            const bool installed = !FindHelpDocument(HelpDocumentOf(id)).isEmpty();
            ui.Enable(installed);
            // 0 asks for all missing documents in one text. The three help items are updated one
            // after the other, and naming only its own document would let the last one overwrite
            // the others.
            if (!installed) ShowHelpMissing(0);
            return;
        }
        case 42401:
            ui.Enable(view_ && view_->CanZoomIn());
            return;
        case 42402:
            ui.Enable(view_ && view_->CanZoomOut());
            return;
        case 42411:
        case 42412:
        case 42413:
            ui.Enable(IsReady());
            ui.SetCheck(infoLevel_ == int(id) - 42410 ? 1 : 0);
            return;
        case 42414:
            OnUpdateLayerCheck(ui, QStringLiteral("海底地形"));
            // Must follow the layer check, which would otherwise enable the item again. The check
            // mark still tells whether the layer is shown.
            if (nightMode_) ui.Enable(false);
            return;
        case 42415:
            ui.Enable(IsReady());
            ui.SetCheck(nightMode_ ? 1 : 0);
            return;
        case 42425: {
            QemLayer* streams = project_ ? project_->FindLayerByTitle(QStringLiteral("潮流")) : nullptr;
            // The stream layer may carry either of two titles; the second is looked up only when
            // the first is not found.
            if (!streams && project_) streams = project_->FindLayerByTitle(QStringLiteral("noAm"));
            ui.Enable(streams != nullptr);
            ui.SetCheck(streams && streams->IsVisible() ? 1 : 0);
            // Without the layer the item is already disabled and unchecked, and its text is left
            // alone.
            if (!streams) return;
            if (!streams->IsVisible()) {
                // The fixed time leaves the item with the stream layer.
                ui.SetText(QStringLiteral("潮流地点表示設定(&C)..."));
                return;
            }
            QString text = QStringLiteral("潮流地点表示設定...(&C)");
            if (streamTimeFixed_) {
                const QDate d = streamTime_.date();
                // Month, day and hour are padded to two digits, so hour 7 is written as 07時; the
                // minutes are not shown. Without a fixed time the streams follow the clock and the
                // item carries no time.
                text += TextFormat(u"  [%d/%02d/%02d %02d時]", d.year(), d.month(), d.day(),
                                   streamTime_.time().hour());
            }
            ui.SetText(text);
            return;
        }
        case 42426:
            OnUpdateLayerCheck(ui, QStringLiteral("潮位・月出没・日出没"));
            return;
        case 42444:
            // The layer only has to exist, not to be visible.
            ui.Enable(project_ && project_->FindLayerByTitle(QStringLiteral("潮位・月出没・日出没")));
            return;
        case 42502:
        case 42507:
            // The cheap selection tests come first, so atRouteEnd copies the routes only when a
            // route and a waypoint are selected.
            ui.Enable(selRoute >= 0 && selWayPoint >= 0 && atRouteEnd());
            return;
        case 42503:
        case 42504:
        case 42505:
        case 42509:
            ui.Enable(selRoute >= 0);
            return;
        case 42506:
            // For waypoints between the two ends. The count has to be tested as well, because
            // atRouteEnd is also false for a route without waypoints and its negation alone would
            // enable the item.
            ui.Enable(selRoute >= 0 && selWayPoint >= 0 && RouteWayPointCount(selRoute) > 0 && !atRouteEnd());
            return;
        case 42511:
            // Needs a route selected as a whole; once one of its waypoints is selected, 42512 is
            // the enabled one of the pair.
            ui.Enable(selRoute >= 0 && selWayPoint < 0);
            return;
        case 42512:
        case 42513:
        case 42519:
            ui.Enable(selWayPoint >= 0);
            return;
        case 42517:
            ui.Enable(nav_ && nav_->CanUndoRoute());
            return;
        case 42518:
            ui.Enable(nav_ && nav_->CanRedoRoute());
            return;
        default:
            // Ids without a rule of their own need just a ready chart.
            ui.Enable(IsReady());
            return;
    }
}

// Creates the tool by name, prepares it, hands it to the tool stack and starts it. Any return
// before the hand-over destroys the new tool through its unique_ptr.
int CKiv2Doc::StartTool(const QString& className, const QStringList& args, int mode)
{
    if (!IsReady()) return -2;
    std::unique_ptr<ZuTrack> tool = ZuTrack::CreateObject(className);
    // A tool whose class has not joined the program cannot start.
    if (!tool) return -2;
    // Arguments and mode are set before the push and before Start, so the tool has them from its
    // first step.
    tool->SetArgs(args);
    tool->SetParam(mode);
    if (!view_) return -2;
    // The local pointer is given up here, so only the returned one may be used from now on. Null
    // means refused: Start is not called and the result is 0.
    ZuTrack* started = ZuTrack::PushOrBeep(std::move(tool));
    if (!started) return 0;
    started->Start();
    return 4;
}

int CKiv2Doc::StartZoomTool(const QStringList& args, int mode)
{
    return StartTool(QStringLiteral("QemTrackZoom"), args, mode);
}

void CKiv2Doc::CentreOnShip()
{
    // In navigation mode a zoom keeps the ship in view.
    CKiv2App* app = GetKiv2App();
    CToolDialogBar1* gps = GpsBar();
    // GetLastFix fills these. It stands last in the condition, so it is asked only when the view,
    // the application in navigation mode and the bar are all there; speed and course are needed
    // for the call alone.
    _FPOINT ship;
    double speed = 0, course = 0;
    if (view_ && app && app->GetNaviMode() && gps && gps->GetLastFix(ship, speed, course))
        view_->CenterOn(ship, 0);
}

int CKiv2Doc::OnZoomIn(const QStringList& /*args*/)
{
    if (!view_) return -2;
    // Centring comes before the zoom, so that the zoom starts from a view that already has the
    // ship in its middle. Outside navigation mode, or without a fix, the centre is left as it is.
    CentreOnShip();
    view_->ZoomIn();
    return 1;
}

int CKiv2Doc::OnZoomOut(const QStringList& /*args*/)
{
    if (!view_) return -2;
    CentreOnShip();
    view_->ZoomOut();
    return 1;
}

int CKiv2Doc::OnPointQuery(const QStringList& args)
{
    ZuTrack* active = ZuTrack::GetActive();
    // The command ends the inquiry only when the tool it started is the active one; with another
    // tool active it starts a new inquiry. The remembered pointer is only compared, never
    // followed, and the first test keeps two null pointers from counting as a match.
    if (active && active == pointQuery_) {
        ZuTrack::PopActive();
        pointQuery_ = nullptr;
        return 1;
    }
    const int result = StartTool(QStringLiteral("QemTrackAttr"), args, 0);
    // Remembers the tool only after a real start (4); after a refusal the pointer is cleared, so
    // the next call tries to start again.
    pointQuery_ = result == 4 ? ZuTrack::GetActive() : nullptr;
    return result;
}

int CKiv2Doc::OnRangeCircle(const QStringList& args)
{
    // Asks for the keys held at this moment rather than those of the last event handled, since the
    // command may come from a menu or a button.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if (keys & Qt::ControlModifier) {
        // With no marks the command is still done, and the repaint is spared.
        if (bearingLines_.empty()) return 1;
        bearingLines_.clear();
        RefreshView(0);
        return 1;
    }
    // Rings start at the ship once the GPS monitor reports a shown fix;
    // Shift starts them where the user clicks all the same.
    _FPOINT ship;
    CToolDialogBar1* gps = GpsBar();
    // Only the fact that there is a fix goes on, as mode 1 against 0; the position read into ship
    // is not handed to the tool.
    const int atShip = !(keys & Qt::ShiftModifier) && gps && gps->GetShipFix(ship) ? 1 : 0;
    return StartTool(QStringLiteral("QemTrackCircle"), args, atShip);
}

// Empties the hazard, route-check and range and bearing marks together and repaints once at the
// end. Flag marks have their own ClearFlagMarks and stay.
int CKiv2Doc::OnClearMarks(const QStringList& /*args*/)
{
    hazardLines_.clear();
    hazardPoints_.clear();
    checkLines_.clear();
    checkPoints_.clear();
    bearingLines_.clear();
    RefreshView(0);
    return 1;
}

// The frame, its index bar and the bar's window may each be absent, so each is tested before the
// next is asked for; the chart view is refreshed in any case.
void CKiv2Doc::RefreshViewAndBars()
{
    RefreshView(0);
    if (CToolDialogBar1* gps = GpsBar()) gps->OnBarRefresh();
    // The index pane paints the chart in the document's look as well.
    if (CMainFrame* frame = ::GetMainFrame())
        if (IndexMapBar* bar = frame->GetIndexMapBar())
            if (IndexWnd* wnd = bar->GetIndexWnd()) wnd->InvalidatePicture();
}

int CKiv2Doc::OnIndexMap(const QStringList& /*args*/)
{
    CIndexMapDlg dialog(GetMainFrame());
    // An installed runner takes the place of the modal run, but its answer is judged by the same
    // rule: OK alone is not enough, a place must have been chosen too.
    if (indexMapRun_) {
        if (indexMapRun_(dialog) != 1 || !dialog.IsChosen()) return 9;
    } else if (dialog.DoModal() != 1 || !dialog.IsChosen()) {
        return 9;
    }
    if (!view_) return 9;
    view_->CenterOn(dialog.GetPoint(), 0);
    // Only a view too far out is changed: at 1:250000 it goes to 1:100000, while 1:50000 stays as
    // the user had it. The redraw follows once centre and scale are both set.
    if (view_->CalcScale() > kIndexMapMaxScale) view_->SetScale(kIndexMapMaxScale, 0, 0);
    view_->Redraw(0);
    return 1;
}

// ---- help, caution notices and print ----

QString FindHelpDocument(const QString& fileName)
{
    // The folder searched is the program's ("beside the program"); a
    // missing compiled help is stood for by its PDF, HTML or text version.
    if (fileName.isEmpty()) return QString();
    const QFileInfo name(fileName);
    QString found = ProgramFiles::FindFile(fileName);
    // The exact name has precedence, then the extensions in this order. For Kiv21.chm the search
    // goes on with Kiv21.pdf, Kiv21.html and Kiv21.txt and stops at the first one found; after the
    // last try the result may still be empty.
    for (const char* extension : {".pdf", ".html", ".txt"}) {
        if (!found.isEmpty()) break;
        found = ProgramFiles::FindFile(name.completeBaseName() + QString::fromLatin1(extension));
    }
    return found;
}

int OpenHelpDocument(const QString& fileName)
{
    const QString found = FindHelpDocument(fileName);
    if (found.isEmpty()) return -1;
    // Built as a local-file URL, so that a path with blanks or Japanese characters is not misread
    // as URL text.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(found)) ? 1 : 0;
}

QString HelpDocumentOf(UINT id)
{
    switch (id) {
        case 42491:
            return QStringLiteral("Kiv21.chm");
        case 42492:
            return QStringLiteral("用語解説.chm");
        case 42493:
            return QStringLiteral("解説.chm");
        // An unknown id gives an empty name, which FindHelpDocument answers with nothing found and
        // OpenHelpDocument with -1.
        default:
            return QString();
    }
}

QString HelpMissingText(UINT id)
{
    // 0: every help document that is missing, as the menu shows them all.
    QStringList names;
    for (const UINT each : {42491u, 42492u, 42493u}) {
        if (id != 0 && each != id) continue;
        const QString file = HelpDocumentOf(each);
        // The disk is searched only for id 0. A single id is named without a search, as its caller
        // has already found the file missing. Example: with only the document of 42492 installed,
        // id 0 lists Kiv21 and 解説.
        if (id == 0 && !FindHelpDocument(file).isEmpty()) continue;
        names << QFileInfo(file).completeBaseName();
    }
    if (names.isEmpty()) return QString();
    // Short enough for the message pane at a usual window width.
    return TextFormat(u"ヘルプ文書 %s がインストールされていません", names.join(QStringLiteral("・")));
}

void CKiv2Doc::ShowHelpMissing(UINT id) const
{
    // The view's own frame is preferred; the program's main frame stands in when there is no view
    // or it has no frame. Without either the message is dropped.
    CMainFrame* frame = view_ ? view_->GetMainFrame() : nullptr;
    if (!frame) frame = ::GetMainFrame();
    if (frame) frame->SetStatusText(1, HelpMissingText(id));
}

QString CKiv2Doc::CautionNoticeText() const
{
    QString text;
    if (!project_) return text;
    for (int i = 0; i < kCautionNotices; ++i) {
        const QString value = project_->GetKeyPair(TextFormat(u"注意!メッセージ%d", i));
        // A gap in the numbering does not end the search: with only notices 0 and 7 filled, the
        // text has those two lines in that order.
        if (!value.isEmpty()) text += value + QStringLiteral("\r\n");
    }
    return text;
}

int CKiv2Doc::OnCautionNotices(const QStringList& /*args*/)
{
    const QString text = CautionNoticeText();
    // A project without notices shows no box, and the command still counts as done.
    if (!text.isEmpty()) {
        if (message_)
            message_(text, MB_OK);
        else
            KivMessageBox(text, MB_OK);
    }
    return 1;
}

int CKiv2Doc::OnPrint(const QStringList& args)
{
    // Tested before the tools are ended, so a print that is refused here leaves the user's running
    // tool alone.
    if (!IsReady() || !view_) return -2;
    // No tool keeps running over the printed chart.
    ZuTrack::EndAll();
    return quickPrint_ ? quickPrint_(*this, args) : -2;
}
