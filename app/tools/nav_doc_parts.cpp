/*
 * Joins the shell's navigation interface to the stores in data_, which nearly all the methods
 * share. Requests name a route, waypoint, rectangle or path and go on to the route, mark or tide
 * store. Dialogs hand their result back after OK, and those that can be cancelled return 9 for it.
 * For painting, routes, marks and AIS targets are copied out field by field, so the painter holds
 * no reference into the stores. A typed route passes through AppendTypedRoute and then either
 * KeepTypedRoute or DropTypedRoute.
 */
#include "app/tools/nav_doc_parts.h"

#include <QtCore/QFileInfo>
#include <algorithm>

#include "app/nav/ais_receiver.h"
#include "app/nav/ais_target_table.h"
#include "app/nav/base_setup_sheet.h"
#include "app/nav/nav_host.h"
#include "app/nav/route_dialogs.h"
#include "app/nav/route_list_dlg.h"
#include "app/nav/route_prop_dlg.h"
#include "app/nav/tide_dlg.h"
#include "app/nav/user_mark_dlg.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/view_state.h"

NavDocParts::NavDocParts(const QString& dataFolder)
    : dataFolder_(dataFolder), data_(dataFolder), ais_(std::make_unique<AisReceiver>())
{
    ais_->StartFromSettings();
}

// Defined here, where AisReceiver is a complete type: the header only declares it, and unique_ptr
// could not delete it there.
NavDocParts::~NavDocParts() = default;

QStringList NavDocParts::LoadUserData(const QString& routePath) { return data_.LoadAtStartup(routePath); }

bool NavDocParts::UserMarksModified() const { return data_.UserMarks().modified != 0; }

bool NavDocParts::RoutesModified() const { return data_.Routes().modified != 0; }

int NavDocParts::SaveUserMarks() { return data_.UserMarks().SaveFile(NavDocData::UserMarkPath(dataFolder_)); }

void NavDocParts::CompactRoutes() { data_.Routes().Compact(); }

int NavDocParts::SaveRoutes(const QString& routePath) { return data_.Routes().SaveFile(routePath); }

// Scans the whole list and returns an index into marks, which holds until the list is changed. A
// rectangle with swapped corners (x0 above x1) matches nothing.
int NavDocParts::FindUserMark(const FRect& rect, UserMark* out)
{
    const double cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    const std::vector<UserMark>& marks = data_.UserMarks().marks;
    int found = -1;
    double best = 0;
    for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
        const UserMark& m = marks[i];
        // The edges count as inside: a mark at (2, 2) is found by the rectangle 0, 0 to 2, 2.
        if (m.valid != 1 || m.x < rect.x0 || m.x > rect.x1 || m.y < rect.y0 || m.y > rect.y1) continue;
        const double d = (m.x - cx) * (m.x - cx) + (m.y - cy) * (m.y - cy);
        // Squared distances are enough for comparing. The strict < keeps the earlier of two equal
        // marks: around centre (1, 1), marks at x 1.25 and 0.75 both give 0.0625 and the first one
        // stays. Testing found first lets any first hit in, as best starts at 0.
        if (found < 0 || d < best) found = i, best = d;
    }
    // On a miss out is left as the caller had it; a null out asks for the index alone.
    if (found >= 0 && out) *out = marks[found];
    return found;
}

void NavDocParts::AddUserMark(const _FPOINT& at, const QString& name, const QString& tel, const QString& memo)
{
    UserMark mark;
    mark.valid = 1;
    mark.symbol = kAddedMarkSymbol;
    mark.name = name;
    mark.tel = tel;
    mark.memo = memo;
    mark.x = at.x;
    mark.y = at.y;
    data_.UserMarks().Add(mark);
    // UserMarksModified reads this flag, so the new mark counts as unsaved until the marks are
    // written.
    data_.UserMarks().modified = 1;
}

int NavDocParts::HitRoute(const FRect& pick, int& route, int& position, int& wayPoint)
{
    // Cleared first, so that an output HitTest does not set reads -1 and not the caller's old
    // value.
    route = position = wayPoint = -1;
    return data_.Routes().HitTest(pick, &route, &position, &wayPoint);
}

bool NavDocParts::CanUndoRoute() const { return data_.Routes().CanUndo(); }

bool NavDocParts::CanRedoRoute() const { return data_.Routes().CanRedo(); }

int NavDocParts::UndoRoute(ViewPos& view) { return data_.Routes().Undo(view); }

int NavDocParts::RedoRoute(ViewPos& view) { return data_.Routes().Redo(view); }

int NavDocParts::EditRoutes(RouteEdit edit, int index, const ViewPos& view)
{
    RouteStore& store = data_.Routes();
    // Opened before the edit so that the change belongs to this step; the view is stored with it
    // and handed back by Undo.
    store.BeginUndoStep(view);
    switch (edit) {
        case kDeleteRoute:
            return store.DeleteRoute(index);
        case kReverseRoute:
            return store.ReverseRoute(index);
        case kDeleteWayPoint:
            return store.DeleteWayPoint(index);
    }
    return 0;
}

// Appends the points as new waypoints and a route through them, and returns the route's index.
// Neither the modified flag nor an undo step is set here; that waits for KeepTypedRoute, while
// DropTypedRoute takes the addition away again. Both need this index and the number of points.
int NavDocParts::AppendTypedRoute(const QString& name, const std::vector<RouteTextPoint>& points,
                                  double speed)
{
    RouteStore& store = data_.Routes();
    KivRoute route;
    route.name = name;
    for (size_t i = 0; i < points.size(); ++i) {
        RouteWayPoint wayPoint;
        wayPoint.valid = 1;
        wayPoint.pos = points[i].pos;
        wayPoint.name = points[i].name;
        store.wayPoints.push_back(wayPoint);
        // Routes refer to waypoints by numbers from 1, so the count just after the push is the
        // number of the new one. In an empty store three points give 1, 2, 3, held at indexes 0,
        // 1, 2.
        route.wayPoints.push_back(store.GetWayPointCount());
        // Speeds belong to the legs between points, one fewer than the points: three points get
        // two speeds, a single point none.
        if (i + 1 < points.size()) route.speeds.push_back(speed);
    }
    route.valid = 1;
    store.routes.push_back(route);
    pendingTypedRoute_ = store.GetRouteCount() - 1;
    return pendingTypedRoute_;
}

// Finds the typed waypoints as the last wayPointCount entries of the store, so it has to run
// before others are appended. With 8 waypoints of which 3 were typed, indexes 5, 6 and 7 are noted
// as added.
void NavDocParts::KeepTypedRoute(int route, int wayPointCount, const ViewPos& view)
{
    pendingTypedRoute_ = -1;
    RouteStore& store = data_.Routes();
    store.modified = 1;
    // The step comes before the notes, which are recorded in it; undoing it then takes back the
    // route and its waypoints together.
    store.BeginUndoStep(view);
    store.NoteRouteAdded(route);
    for (int i = store.GetWayPointCount() - wayPointCount; i < store.GetWayPointCount(); ++i)
        store.NoteWayPointAdded(i);
}

// Cuts the typed waypoints off the end of the store, so nothing may be appended between
// AppendTypedRoute and this call.
void NavDocParts::DropTypedRoute(int route, int wayPointCount)
{
    pendingTypedRoute_ = -1;
    RouteStore& store = data_.Routes();
    if (route == store.GetRouteCount() - 1) store.routes.pop_back();
    // Held at 0, since a negative count would turn into a huge size in the cast below.
    const int keep = std::max(0, store.GetWayPointCount() - wayPointCount);
    store.wayPoints.resize(static_cast<size_t>(keep));
}

// Returns 1 when switched, 0 when the new file cannot be written and -3 when it exists but cannot
// be read. In both failures the current routes stay in memory.
int NavDocParts::SwitchRouteFile(const QString& oldPath, const QString& newPath)
{
    auto fresh = std::make_unique<RouteStore>();
    // A file that is there but does not read is refused: writing the empty
    // store over it would lose its routes.
    if (QFileInfo::exists(newPath) && !fresh->LoadFile(newPath)) return -3;
    // Written before the current store is touched: a path in a missing folder ends here with
    // nothing changed. For a path with no file yet, this creates one from the empty store.
    if (!fresh->SaveFile(newPath)) return 0;
    data_.Routes().SaveFile(oldPath);
    data_.ReplaceRoutes(std::move(fresh));
    return 1;
}

namespace {

// Without an active view the position keeps its default values.
ViewPos ActiveViewPos()
{
    ViewPos pos;
    if (CKiv2View* view = GetActiveView()) view->GetViewPos(pos);
    return pos;
}

}  // namespace

// Returns 9 when cancelled, 1 when changed routes were taken over and 2 when OK brought no change.
int NavDocParts::RouteListDialog(bool naviMode)
{
    RouteStore& store = data_.Routes();
    CUserLineSetupDlg dialog(GetMainFrame());
    dialog.naviMode = naviMode;
    // The dialog edits a clone, so cancelling simply discards it.
    dialog.store = store.Clone();
    if (RunRouteDialog(dialog) != 1) return 9;
    int result = 2;
    if (dialog.store && dialog.store->modified) {
        std::unique_ptr<RouteStore> taken = std::move(dialog.store);
        taken->SortRoutesByName();
        data_.ReplaceRoutes(std::move(taken));
        result = 1;
    }
    // Fetched again, because ReplaceRoutes may have put another store in the place of the one
    // taken above. The track is projected after an unchanged OK as well.
    RouteStore& now = data_.Routes();
    now.ProjectRouteToUtm(now.navRoute, now.navTrack);
    return result;
}

// The dialog edits a copy of the route but also gets the live store, so navRoute is remembered
// here and put back on cancel. An index out of range gives -2.
int NavDocParts::RouteInfoDialog(int route)
{
    RouteStore& store = data_.Routes();
    if (route < 0 || route >= store.GetRouteCount()) return -2;
    const int32_t savedNav = store.navRoute;
    CRoutePropDlg dialog(GetMainFrame());
    dialog.store = &store;
    dialog.route = store.routes[route];
    dialog.routeIndex = route;
    if (RunRouteDialog(dialog) != 1) {
        store.navRoute = savedNav;
        return 9;
    }
    // A step is opened when waypoints were edited; changes to the route's own properties alone are
    // written without one. A route still pending is left out, as KeepTypedRoute records it.
    if (!dialog.EditedWayPoints().empty() && route != pendingTypedRoute_) {
        store.BeginUndoStep(ActiveViewPos());
        // Noted before the assignment below overwrites the route, while the old state is still
        // there to record.
        store.NoteRouteChanging(route);
    }
    store.routes[route] = dialog.route;
    dialog.CommitWayPointEdits();
    store.modified = 1;
    return 1;
}

// Takes an index from 0, unlike the numbers from 1 that routes hold. Returns -2 for an index out
// of range, 9 on cancel and -4 when OK was given without a change, which opens no undo step.
int NavDocParts::WayPointInfoDialog(int wayPoint)
{
    RouteStore& store = data_.Routes();
    if (wayPoint < 0 || wayPoint >= store.GetWayPointCount()) return -2;
    CWPPropDlg dialog(GetMainFrame());
    dialog.wayPoint = store.wayPoints[wayPoint];
    if (RunRouteDialog(dialog) != 1) return 9;
    if (!WayPointEdited(dialog.wayPoint, store.wayPoints[wayPoint])) return -4;
    // An undo step, so that the edit can be taken back as the others.
    store.BeginUndoStep(ActiveViewPos());
    store.NoteWayPointChanging(wayPoint);
    // Name and position alone are taken over; other fields of the dialog's copy are dropped.
    store.wayPoints[wayPoint].name = dialog.wayPoint.name;
    store.wayPoints[wayPoint].pos = dialog.wayPoint.pos;
    store.modified = 1;
    return 1;
}

int NavDocParts::TypedRouteDialog(std::vector<RouteTextPoint>& points, QString& name)
{
    CRouteNew2Dlg dialog(GetMainFrame());
    dialog.store = &data_.Routes();
    if (RunRouteDialog(dialog) != 1) return 9;
    // Cleared after the OK test, so a cancelled dialog leaves the caller's points and name as they
    // were.
    points.clear();
    for (const RouteWayPoint& w : dialog.typedPoints) points.push_back({w.pos, w.name});
    name = dialog.routeName;
    return 1;
}

int NavDocParts::UserMarkManagerDialog(CKiv2Doc& doc)
{
    CUserPointSetupDlg dialog(UserMarkSymbolTable(&doc), &doc, GetMainFrame());
    dialog.marks = data_.UserMarks().marks;
    if (dialog.DoModal() != IDOK) return 9;
    // The whole list is replaced, so mark indexes found earlier may no longer fit. OK sets the
    // modified flag even if nothing was edited.
    data_.UserMarks().marks = dialog.marks;
    data_.UserMarks().modified = 1;
    return 1;
}

int NavDocParts::TideTimeDialog(CKiv2Doc& doc, int& mode, QDateTime& time)
{
    CTDSetupDlg dialog(&doc, GetMainFrame());
    dialog.mode = mode;
    // An invalid time is not passed on; the dialog then starts from its own value.
    if (time.isValid()) dialog.chosenTime = time;
    if (dialog.DoModal() != IDOK) return 9;
    mode = dialog.mode;
    time = dialog.chosenTime;
    return 1;
}

int NavDocParts::LoadTideStations(QemMgr& project, const FRect& area, const QDateTime& time)
{
    return data_.LoadTideStations(project, area, time);
}

int NavDocParts::RefreshStreams(QemMgr& project, const QDateTime& time)
{
    return data_.RefreshStreams(project, time);
}

// Entries that are not valid are copied too, with their flag. Skipping them would shift the
// positions, and navRoute and the waypoint numbers in each route would then point at the wrong
// entries.
void NavDocParts::CopyRoutes(OverlayRoutes& out) const
{
    const RouteStore& store = data_.Routes();
    out.navRoute = store.navRoute;
    out.routes.resize(store.routes.size());
    for (size_t i = 0; i < store.routes.size(); ++i) {
        const KivRoute& r = store.routes[i];
        OverlayRoute& o = out.routes[i];
        o.valid = r.valid;
        o.wayPoints = r.wayPoints;
        o.speeds = r.speeds;
        o.name = r.name;
        o.lineWidth = r.lineWidth;
        o.lineColor = static_cast<COLORREF>(r.lineColor);
        o.lineAlpha = r.lineAlpha;
    }
    out.wayPoints.resize(store.wayPoints.size());
    for (size_t i = 0; i < store.wayPoints.size(); ++i) {
        const RouteWayPoint& w = store.wayPoints[i];
        out.wayPoints[i].valid = w.valid;
        out.wayPoints[i].pos = w.pos;
        out.wayPoints[i].name = w.name;
    }
}

void NavDocParts::CopyUserMarks(std::vector<OverlayUserMark>& out) const
{
    const std::vector<UserMark>& marks = data_.UserMarks().marks;
    // One entry per mark, hidden ones included, so that positions match those SetUserMarkHits
    // writes back to.
    out.resize(marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        const UserMark& m = marks[i];
        OverlayUserMark& o = out[i];
        o.valid = m.valid;
        o.symbol = m.symbol;
        o.alarmHit = m.alarmHit;
        o.name = m.name;
        o.x = m.x;
        o.y = m.y;
    }
}

void NavDocParts::SetUserMarkHits(const std::vector<int32_t>& hits)
{
    std::vector<UserMark>& marks = data_.UserMarks().marks;
    // Matched by position and stopped at the shorter list; marks beyond the end of hits keep their
    // flag. The modified flag is not set.
    for (size_t i = 0; i < marks.size() && i < hits.size(); ++i) marks[i].alarmHit = hits[i];
}

// The member hides the global function of the same name, hence the leading :: on the call below.
// The list receives pointers to targets, whose values are copied straight away; out keeps none of
// the pointers.
int NavDocParts::CollectAisTargets(const FRect& bounds, std::vector<OverlayAisTarget>& out)
{
    aisList_.clear();
    ::CollectAisTargets(aisList_, &bounds);
    out.resize(aisList_.size());
    for (size_t i = 0; i < aisList_.size(); ++i) {
        const AisTarget& t = *aisList_[i];
        OverlayAisTarget& o = out[i];
        o.shipType = t.shipType;
        o.navStatus = t.navStatus;
        o.lat = t.lat;
        o.lon = t.lon;
        o.sog = t.sog;
        o.cog = t.cog;
        o.heading = t.heading;
        o.name = t.name;
    }
    return static_cast<int>(out.size());
}

// The pane is written only after a successful read, so on false the caller's values stand.
bool ReadSavedView(const QemBase& project, SavedViewPane& pane)
{
    ViewPaneState state;
    if (!ReadSavedViewPane(project, state)) return false;
    pane.viewPos = state.viewPos;
    pane.clientRect = state.clientRect;
    pane.rotation = state.rotation;
    return true;
}

int NavDocParts::SettingsSheet(CKiv2Doc& doc)
{
    CBaseSetupSheet::Targets targets = CBaseSetupSheet::DefaultTargets();
    targets.doc = &doc;
    targets.gpsBar = doc.GpsBar();
    CBaseSetupSheet sheet(targets, GetNavHost().MainWindow());
    sheet.DoModal();
    // The same result however the sheet was closed.
    return 1;
}

bool NavDocParts::Offers(Offer offer) const
{
    switch (offer) {
        case kOfferSettingsSheet:
        case kOfferUserMarkManager:
        case kOfferTideTime:
        case kOfferRouteEdits:
        case kOfferRouteList:
        case kOfferRouteInfo:
        case kOfferWayPointInfo:
        case kOfferTypedRoute:
        case kOfferRouteFile:
            return true;
        // A value not listed above is refused, so a new offer has to be added here before the
        // shell sees it.
        default:
            return false;
    }
}
