/*
 * Edits routes on the chart with the pointer, in a mode chosen by GetParam(). Start copies the
 * view's selected route, position and waypoint into the hit fields and refuses a mode they don't
 * fit. Clicks then either collect points, for a new or extended route, or run one commit and end
 * the tool, while Draw previews the result from the same fields. Commits write to the borrowed
 * store_ and open an undo step before noting what changes. Routes list waypoints by number counted
 * from 1, while the store's vector and the Note calls for waypoints use indices from 0, so a
 * number is converted with - 1.
 */
#include "app/tools/qem_track_draw_route.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <cmath>
#include <functional>

#include "app/nav/nav_host.h"
#include "app/nav/route_check.h"
#include "app/nav/route_dialogs.h"
#include "app/nav/route_prop_dlg.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/track_host.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "util/ui/zu_res_modules.h"

namespace {

// Indexed by literal numbers in Start and OnEscape, so the order must stay.
const QString kStartPrompts[] = {
    QStringLiteral("新規ルート作成 左：最初のWPを指定    ESC:キャンセル"),
    QStringLiteral("ルート延伸 左：次のWPを指定    ESC:キャンセル"),
    QStringLiteral("ルート全体移動 左：移動先を指定    ESC:キャンセル"),
    QStringLiteral("ルート分割 新設のWPの移動先を指定    ESC:キャンセル"),
    QStringLiteral("ルート結合 左：結合先のWPを指定    ESC:キャンセル"),
};
const QString kAddPrompt = QStringLiteral("WP追加 左：追加位置を指定    ESC:キャンセル");
const QString kMovePrompt = QStringLiteral("WP移動 左：移動先を指定    ESC:キャンセル");
const QString kNextNewPrompt = QStringLiteral("新規ルート作成 左：次のWPを指定  右：確定  ESC:キャンセル");
const QString kNextExtendPrompt = QStringLiteral("ルート延伸 左：次のWPを指定  右：確定  ESC:キャンセル");

std::function<bool()>& ShiftProbe()
{
    // An empty probe means ShiftHeld asks the real keyboard.
    static std::function<bool()> probe;
    return probe;
}

// The grey rubber band: 3-pixel lines, squares and circles in client pixels.
class RubberPen {
public:
    // With a painter the shapes are drawn at once; with null they add up in region_, which Draw
    // hands to the view at the end. The save here is paired with the restore in the destructor.
    RubberPen(QemTrack& tool, CKiv2View* view, QPainter* painter) : view_(view), painter_(painter)
    {
        (void)tool;
        if (painter_) {
            painter_->save();
            painter_->setPen(QPen(QColor(0x80, 0x80, 0x80), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter_->setBrush(Qt::NoBrush);
        }
    }
    ~RubberPen()
    {
        if (painter_) painter_->restore();
    }
    // False without a view or when the point can't be projected; the shape that needed it is then
    // left out.
    bool At(const _FPOINT& world, QPoint& out) const
    {
        POINT p;
        if (!view_ || !view_->WorldToClient(world, p)) return false;
        out = QPoint(p.x, p.y);
        return true;
    }
    void Line(const _FPOINT& a, const _FPOINT& b)
    {
        QPoint pa, pb;
        if (!At(a, pa) || !At(b, pb)) return;
        // The corners are normalized because b may lie left of or above a. The margin covers the
        // 3-pixel pen and gives a level line's box some height.
        if (painter_)
            painter_->drawLine(pa, pb);
        else
            region_ += QRect(pa, pb).normalized().adjusted(-4, -4, 4, 4);
    }
    void Square(const _FPOINT& at)
    {
        QPoint p;
        if (!At(at, p)) return;
        // QRect includes both corners, so 4 to the left and 5 to the right make a box 10 pixels
        // wide.
        const QRect r(QPoint(p.x() - 4, p.y() - 4), QPoint(p.x() + 5, p.y() + 5));
        if (painter_)
            painter_->drawRect(r);
        else
            region_ += r.adjusted(-3, -3, 3, 3);
    }
    void Circles(const _FPOINT& at)
    {
        QPoint p;
        if (!At(at, p)) return;
        for (int r : {5, 8}) {
            const QRect box(QPoint(p.x() - r, p.y() - r), QPoint(p.x() + r + 1, p.y() + r + 1));
            if (painter_)
                painter_->drawEllipse(box);
            else
                region_ += box.adjusted(-3, -3, 3, 3);
        }
    }
    const QRegion& Region() const { return region_; }

private:
    CKiv2View* view_;
    QPainter* painter_;
    QRegion region_;
};

}  // namespace

const QString QemTrackDrawRoute::kJoinError = QStringLiteral("ルート結合 指定のWPには結合できません");

// ---- the support bar ----

CTrackSupportDlg::CTrackSupportDlg(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    confirm_ = new QPushButton(QStringLiteral("確定"));
    cancel_ = new QPushButton(QStringLiteral("キャンセル"));
    // Without this a click on a button would take the keyboard focus, and with it the Escape key,
    // away from the chart.
    confirm_->setFocusPolicy(Qt::NoFocus);
    cancel_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(confirm_);
    row->addWidget(cancel_);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // End clears owner, so a click that arrives after the tool has ended is ignored.
        if (owner) owner->OnConfirm();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (owner) owner->OnCancel();
    });
}

void CTrackSupportDlg::PlaceAt(QWidget* mainWindow)
{
    // Sized first, because the position below depends on the width.
    adjustSize();
    if (mainWindow) {
        const QRect frame = mainWindow->frameGeometry();
        // QRect::right() is the last column inside the frame, hence the + 1. A frame from 100 to
        // 999 and a bar 150 wide give x = 850, flush with the right edge.
        move(frame.right() + 1 - width(), frame.top() + 18);
    }
    show();
}

// ---- the tool ----

QemTrackDrawRoute::QemTrackDrawRoute() : QemTrack(kLevel) {}

QemTrackDrawRoute::~QemTrackDrawRoute() = default;

void QemTrackDrawRoute::SetShiftProbe(std::function<bool()> probe) { ShiftProbe() = std::move(probe); }

bool QemTrackDrawRoute::ShiftHeld()
{
    if (ShiftProbe()) return ShiftProbe()();
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// The result is borrowed from the document or the navigation host, and may be null when the host
// has no routes.
RouteStore* QemTrackDrawRoute::DocumentRoutes(ViewDocument* doc)
{
    auto* kivDoc = dynamic_cast<CKiv2Doc*>(doc);
    auto* parts = kivDoc ? dynamic_cast<NavDocParts*>(kivDoc->GetNavigation()) : nullptr;
    if (parts) return &parts->Data().Routes();
    // A document of another kind: the routes the navigation host knows.
    return GetNavHost().Routes();
}

CKiv2View* QemTrackDrawRoute::View() const
{
    if (homeView_) return homeView_;
    return GetTrackHost().ActiveView();
}

// Stores the view's position with the step. Needs store_ set, and must come before the Note calls
// and the edits that belong to the step.
int QemTrackDrawRoute::BeginUndo()
{
    ViewPos pos;
    if (CKiv2View* view = View()) view->GetViewPos(pos);
    store_->BeginUndoStep(pos);
    return 1;
}

void QemTrackDrawRoute::RefreshDocument()
{
    store_->modified = 1;
    if (auto* doc = dynamic_cast<CKiv2Doc*>(GetDoc())) doc->RefreshView(0);
}

void QemTrackDrawRoute::Start()
{
    store_ = DocumentRoutes(GetDoc());
    CKiv2View* view = View();
    if (!store_ || !view) {
        // Ends before the base Start and the support bar, so nothing has been put on screen yet.
        Finish();
        return;
    }
    hitRoute_ = view->GetSelRoute();
    hitPosition_ = view->GetSelRoutePos();
    hitWayPoint_ = view->GetSelWayPoint();
    const int mode = GetParam();
    const QPoint context = view->GetMenuPoint();
    _FPOINT contextWorld;
    view->ClientToWorld(POINT{context.x(), context.y()}, contextWorld);
    // Turns a position in the selected route into its waypoint, or null when the route or position
    // is out of range. That lets the cases below ask for position - 1 or + 1 without testing
    // first.
    auto routeAt = [this](int position) -> RouteWayPoint* {
        if (hitRoute_ < 0 || hitRoute_ >= store_->GetRouteCount()) return nullptr;
        const KivRoute& r = store_->routes[hitRoute_];
        if (position < 0 || position >= int(r.wayPoints.size())) return nullptr;
        return store_->GetWayPoint(r.wayPoints[position]);
    };
    // Puts the pointer back where the context menu was opened, so the preview begins at the chosen
    // object and not at the menu item.
    auto pointerToContext = [&] { GetTrackHost().SetCursorPos(view->mapToGlobal(context)); };
    bool valid = true;
    switch (mode) {
        case kNewRoute:
            SetPrompt(kStartPrompts[0]);
            break;
        case kExtend:
            if (RouteWayPoint* w = routeAt(hitPosition_)) {
                points_.push_back(*w);
                // Just keeps the two lists the same length: CommitExtend starts at index 1 and
                // doesn't read this entry.
                pointSources_.push_back(hitWayPoint_);
                SetAnchor(w->pos);
            } else {
                valid = false;
            }
            SetPrompt(kStartPrompts[1]);
            break;
        case kMoveRoute:
            valid = hitRoute_ >= 0 && hitRoute_ < store_->GetRouteCount();
            if (valid) {
                // The route moves by the pointer's offset from this spot, so it doesn't jump when
                // the tool starts.
                referencePoint_ = contextWorld;
                for (int32_t n : store_->routes[hitRoute_].wayPoints)
                    if (const RouteWayPoint* w = store_->GetWayPoint(n)) routeShape_.push_back(w->pos);
            }
            pointerToContext();
            SetPrompt(kStartPrompts[2]);
            break;
        case kSplit: {
            // The split waits for the click: a cancelled tool leaves the
            // route whole. Which waypoint moves is known now.
            const int count = hitRoute_ >= 0 && hitRoute_ < store_->GetRouteCount()
                                  ? int(store_->routes[hitRoute_].wayPoints.size())
                                  : 0;
            // Both ends are excluded, as each half needs a leg: with 5 waypoints, positions 1 to 3
            // pass.
            valid = hitPosition_ > 0 && hitPosition_ < count - 1;
            if (valid) {
                // Shift is read once here, so letting go of it before the click changes nothing.
                splitMovesOldEnd_ = ShiftHeld() ? 1 : 0;
                // The neighbour on the side that follows the pointer.
                if (RouteWayPoint* w = routeAt(splitMovesOldEnd_ ? hitPosition_ - 1 : hitPosition_ + 1))
                    referencePoint_ = w->pos;
            }
            pointerToContext();
            SetPrompt(kStartPrompts[3]);
            break;
        }
        case kJoin:
            if (RouteWayPoint* w = routeAt(hitPosition_)) {
                referencePoint_ = w->pos;
                SetAnchor(w->pos);
            } else {
                valid = false;
            }
            SetPrompt(kStartPrompts[4]);
            break;
        case kAddWayPoint: {
            RouteWayPoint* a = routeAt(hitPosition_);
            RouteWayPoint* b = routeAt(hitPosition_ + 1);
            // The new point goes between two neighbours, so the last waypoint of a route, which
            // has no follower, is refused.
            valid = a && b;
            if (valid) previousPoint_ = a->pos, nextPoint_ = b->pos;
            pointerToContext();
            SetPrompt(kAddPrompt);
            break;
        }
        case kMoveWayPoint: {
            valid = hitWayPoint_ >= 0 && hitWayPoint_ < store_->GetWayPointCount();
            // z serves as a flag that the neighbour exists. Draw and CommitMoveWayPoint test z >
            // 0, so an end waypoint gets one leg instead of two.
            if (RouteWayPoint* a = routeAt(hitPosition_ - 1))
                previousPoint_ = _FPOINT(a->pos.x, a->pos.y, 1.0);
            if (RouteWayPoint* b = routeAt(hitPosition_ + 1)) nextPoint_ = _FPOINT(b->pos.x, b->pos.y, 1.0);
            pointerToContext();
            SetPrompt(kMovePrompt);
            break;
        }
        default:
            valid = false;
            break;
    }
    if (!valid) {
        // Nothing to act on (the command ran without a fitting hit).
        GetTrackHost().Beep();
        Finish();
        return;
    }
    QemTrack::Start();
    CMainFrame* frame = GetMainFrame();
    supportBar_ = std::make_unique<CTrackSupportDlg>(frame);
    supportBar_->owner = this;
    supportBar_->PlaceAt(frame);
}

void QemTrackDrawRoute::End()
{
    // Makes a repeated call harmless to the bar and prompt.
    if (ended_) return;
    if (supportBar_) {
        // The bar is hidden and not destroyed, because OnConfirm and OnCancel run inside a click
        // handler of its own buttons and can call Finish.
        supportBar_->owner = nullptr;
        supportBar_->hide();
    }
    SetPrompt(QString());
    QemTrack::End();
}

void QemTrackDrawRoute::Resume() { SetPrompt(prompt_); }

// 0 means no edge zone: there is no view, the cursor is outside it, or it is away from the edges.
int QemTrackDrawRoute::EdgeZoneAtCursor()
{
    CKiv2View* view = View();
    if (!view) return 0;
    const QPoint p = view->mapFromGlobal(GetTrackHost().CursorPos());
    if (!view->rect().contains(p)) return 0;
    return view->EdgeZone(p.x(), p.y(), nullptr);
}

const QCursor* QemTrackDrawRoute::GetCursor()
{
    const int zone = EdgeZoneAtCursor();
    if (zone != 0) {
        // Each zone has its own cursor resource: zone 1 loads 9311. If loading fails, the ordinary
        // cursor is used.
        if (std::optional<QCursor> c = ZuResModules::Instance().LoadCursor(ZuResId(9310 + zone))) {
            // The caller gets a bare pointer, so the member keeps the cursor alive until the next
            // zone cursor replaces it.
            zoneCursor_ = std::make_unique<QCursor>(*c);
            return zoneCursor_.get();
        }
    }
    return QemTrack::GetCursor();
}

void QemTrackDrawRoute::SetNextPrompt()
{
    SetPrompt(GetParam() == kNewRoute ? kNextNewPrompt : kNextExtendPrompt);
}

// Adds a click to points_ and pointSources_, which must stay the same length. The store is left
// alone until the commit, so drawn points can be dropped freely.
void QemTrackDrawRoute::AddPoint(const _FPOINT& click)
{
    CKiv2View* view = View();
    _FPOINT half(0, 0);
    QemMgr* project = GetQemMgr();
    // Millimetres to pixels at 96 per inch: an aperture of 5 gives about 18.9 pixels.
    const double pixels = (project ? project->GetApertureSize() : 0) * 96 / 25.4;
    if (view) view->PixelSizeInWorld(pixels, half);
    const int found = store_->FindWayPointNear(click, half);
    const RouteWayPoint* w = found > 0 ? store_->GetWayPoint(found) : nullptr;
    // An existing valid waypoint near the click is reused by its number, so the routes share it.
    if (w && w->valid > 0) {
        points_.push_back(*w);
        pointSources_.push_back(found);
    } else {
        RouteWayPoint p;
        p.valid = 1;
        p.pos = click;
        points_.push_back(p);
        // Source 0 marks a point whose waypoint is created at commit.
        pointSources_.push_back(0);
    }
    SetAnchor(click);
    SetNextPrompt();
}

void QemTrackDrawRoute::OnLButtonDown(CKiv2View* view, unsigned /*flags*/, const _FPOINT& point)
{
    if (!store_) return;
    // A click in an edge zone scrolls the view and places nothing.
    if (EdgeZoneAtCursor() != 0) {
        if (view) view->AutoScrollStep();
        return;
    }
    // Erased before rubberPoint_ or the points change, as the old figure is worked out from them.
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    POINT client;
    if (!view || !view->WorldToClient(point, client) || client.x < 0 || client.y < 0 ||
        client.x >= view->width() || client.y >= view->height()) {
        GetTrackHost().Beep();
    } else {
        // The commits take no argument; this is how the clicked position reaches them.
        rubberPoint_ = point;
        switch (GetParam()) {
            case kNewRoute:
            case kExtend:
                AddPoint(point);
                break;
            case kMoveRoute:
                // Commit comes before Finish here and in the cases below, since it still needs the
                // tool's fields.
                CommitMoveRoute();
                Finish();
                return;
            case kSplit:
                CommitSplitMove();
                Finish();
                return;
            case kAddWayPoint:
                CommitAddWayPoint();
                Finish();
                return;
            case kMoveWayPoint:
                CommitMoveWayPoint();
                Finish();
                return;
            case kJoin: {
                _FPOINT half(0, 0);
                QemMgr* project = GetQemMgr();
                view->PixelSizeInWorld((project ? project->GetApertureSize() : 0) * 96 / 25.4, half);
                const FRect box(point.x - half.x, point.y - half.y, point.x + half.x, point.y + half.y);
                int route = -1, position = -1, wayPoint = -1;
                const int hit = store_->HitTest(box, &route, &position, &wayPoint);
                // The target must be a waypoint of another route. On a miss the tool stays active
                // for another try.
                if (hit != 1 || wayPoint < 0 || route == hitRoute_) {
                    ShowError(kJoinError);
                    break;
                }
                const int last = int(store_->routes[route].wayPoints.size()) - 1;
                // Routes join at their ends: in a target of 4 waypoints, positions 0 and 3 are
                // accepted, while 1 and 2 beep.
                if (position == 0 || position == last) {
                    joinRoute_ = route, joinPosition_ = position, joinWayPoint_ = wayPoint;
                    CommitJoin();
                    Finish();
                    return;
                }
                GetTrackHost().Beep();
                break;
            }
            default:
                break;
        }
    }
    // Reached when the tool goes on, so the figure erased above is shown again.
    if (!rubberShown_) DrawRubber(rubberPoint_, 0);
}

void QemTrackDrawRoute::OnRButtonDown(CKiv2View*, unsigned, const _FPOINT&) { ClearAnchor(); }

void QemTrackDrawRoute::ConfirmDrawing()
{
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    // Releases the mouse before the commit, which opens the route dialog.
    CaptureMouse(0);
    if (!points_.empty()) {
        if (GetParam() == kNewRoute)
            CommitNewRoute();
        else
            CommitExtend();
    }
}

void QemTrackDrawRoute::OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&)
{
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    const int mode = GetParam();
    // The right button confirms a drawn route; in the other modes it ends the tool without an
    // edit.
    if (mode == kNewRoute || mode == kExtend) ConfirmDrawing();
    Finish();
}

void QemTrackDrawRoute::OnConfirm()
{
    const int mode = GetParam();
    if (mode == kNewRoute || mode == kExtend) {
        ConfirmDrawing();
        Finish();
        return;
    }
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
}

void QemTrackDrawRoute::OnCancel()
{
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    CaptureMouse(0);
    // The starting waypoint of an extension is not a drawn point.
    const size_t keep = GetParam() == kExtend ? 1 : 0;
    // The first press drops the drawn points and keeps the tool running; a press with nothing
    // drawn ends it. An extension with 3 drawn points goes from 4 entries to 1.
    if (points_.size() > keep) {
        points_.resize(keep);
        pointSources_.resize(keep);
        if (!points_.empty()) SetAnchor(points_.back().pos);
        return;
    }
    Finish();
}

// Steps back one drawn point at a time, or drops them all with Shift. A new route with 2 points
// takes two presses to empty and a third to end the tool. Modes that collect no points end at
// once.
void QemTrackDrawRoute::OnEscape()
{
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    CaptureMouse(0);
    const size_t keep = GetParam() == kExtend ? 1 : 0;
    if (points_.size() <= keep) {
        Finish();
        return;
    }
    if (ShiftHeld() || points_.size() == keep + 1) {
        points_.resize(keep);
        pointSources_.resize(keep);
    } else {
        points_.pop_back();
        pointSources_.pop_back();
    }
    if (!points_.empty())
        SetAnchor(points_.back().pos);
    else
        ClearAnchor();
    // With nothing drawn left, the prompt for the first click is the fitting one again.
    if (points_.size() <= keep) SetPrompt(kStartPrompts[GetParam() == kNewRoute ? 0 : 1]);
    DrawRubber(rubberPoint_, 0);
}

// Runs the route dialog on a copy of a route already in the store. Returns 1 and fills edited when
// confirmed, otherwise 0. The dialog is handed back alive so that the caller can apply its
// waypoint edits after opening the undo step.
int QemTrackDrawRoute::RunRouteInfo(int route, KivRoute& edited, std::unique_ptr<CRoutePropDlg>& dialog)
{
    const int32_t savedNav = store_->navRoute;
    dialog = std::make_unique<CRoutePropDlg>(GetMainFrame());
    dialog->store = store_;
    dialog->route = store_->routes[route];
    dialog->routeIndex = route;
    const int result = RunRouteDialog(*dialog);
    if (result == 1) {
        edited = dialog->route;
        return 1;
    }
    // The dialog works on the store itself, so a navRoute changed during a cancelled run is put
    // back.
    store_->navRoute = savedNav;
    return 0;
}

void QemTrackDrawRoute::CommitNewRoute()
{
    // One point makes no leg, so it is dropped without a message.
    if (points_.size() < 2) {
        points_.clear();
        pointSources_.clear();
        return;
    }
    const double speed = SystemEnvMgr::GetStdSpeed();
    KivRoute route;
    int number = 0;
    store_->MakeNewRouteName(route.name, number);
    std::vector<int> created;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (pointSources_[i] > 0) {
            // Uses the waypoint already in the store. It still counts in the naming: if point 1 is
            // reused, a new point 2 in route number 3 is called "WP3-2".
            route.wayPoints.push_back(pointSources_[i]);
        } else {
            RouteWayPoint w = points_[i];
            w.name = QStringLiteral("WP%1-%2").arg(number).arg(i + 1);
            store_->wayPoints.push_back(w);
            // After the push the count equals the new waypoint's number. With 10 stored before,
            // the number is 11 and the index noted for undo is 10.
            route.wayPoints.push_back(store_->GetWayPointCount());
            created.push_back(store_->GetWayPointCount() - 1);
        }
        // One speed for each leg, so 4 waypoints get 3 speeds.
        if (i + 1 < points_.size()) route.speeds.push_back(speed);
    }
    route.valid = 1;
    // Route and waypoints go into the store before the dialog, because it is given the store and
    // the route's index.
    store_->routes.push_back(route);
    const int index = store_->GetRouteCount() - 1;
    KivRoute edited;
    std::unique_ptr<CRoutePropDlg> dialog;
    if (RunRouteInfo(index, edited, dialog) == 1) {
        store_->routes[index] = edited;
        // The undo step is opened after the dialog was confirmed, so a cancelled route leaves no
        // empty step behind.
        BeginUndo();
        store_->NoteRouteAdded(index);
        for (int w : created) store_->NoteWayPointAdded(w);
        dialog->CommitWayPointEdits();
        RefreshDocument();
    } else {
        store_->routes.pop_back();
        // Cutting the tail removes exactly the created waypoints as long as nothing else was
        // appended while the dialog ran.
        store_->wayPoints.resize(store_->wayPoints.size() - created.size());
        if (auto* doc = dynamic_cast<CKiv2Doc*>(GetDoc())) doc->RefreshView(0);
    }
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    points_.clear();
    pointSources_.clear();
}

// Grows the selected route at its start when the hit position is 0, otherwise at its end. The
// changed route is shown in the dialog first and is put back from the saved copy on cancel.
void QemTrackDrawRoute::CommitExtend()
{
    const int r = hitRoute_, p = hitPosition_;
    if (points_.size() < 2 || r < 0 || r >= store_->GetRouteCount()) {
        points_.clear();
        pointSources_.clear();
        return;
    }
    const KivRoute saved = store_->routes[r];
    // The reference stays valid in the loop, which grows the waypoint vector and not the routes
    // vector.
    KivRoute& route = store_->routes[r];
    std::vector<int> created;
    for (size_t i = 1; i < points_.size(); ++i) {
        int32_t number = pointSources_[i];
        if (number <= 0) {
            RouteWayPoint w = points_[i];
            // Counts the route as it grows: the second route with 4 waypoints gets "WP2-5", then
            // "WP2-6".
            w.name = QStringLiteral("WP%1-%2").arg(r + 1).arg(route.wayPoints.size() + 1);
            store_->wayPoints.push_back(w);
            number = store_->GetWayPointCount();
            created.push_back(number - 1);
        }
        if (p == 0) {
            // Each point goes before the last one inserted. Drawing A then B from the start of 1,
            // 2 gives B, A, 1, 2.
            route.wayPoints.insert(route.wayPoints.begin(), number);
            // The new leg takes the speed of the leg next to it, or the standard speed if the
            // route has none.
            const double first = route.speeds.empty() ? SystemEnvMgr::GetStdSpeed() : route.speeds.front();
            route.speeds.insert(route.speeds.begin(), first);
        } else {
            route.wayPoints.push_back(number);
            const double last = route.speeds.empty() ? SystemEnvMgr::GetStdSpeed() : route.speeds.back();
            route.speeds.push_back(last);
        }
    }
    KivRoute edited;
    std::unique_ptr<CRoutePropDlg> dialog;
    if (RunRouteInfo(r, edited, dialog) == 1) {
        // The old route goes back first, so that NoteRouteChanging sees the state an undo must
        // return to. The edited one follows after it.
        store_->routes[r] = saved;
        BeginUndo();
        store_->NoteRouteChanging(r);
        for (int w : created) store_->NoteWayPointAdded(w);
        store_->routes[r] = edited;
        dialog->CommitWayPointEdits();
        RefreshDocument();
    } else {
        store_->routes[r] = saved;
        store_->wayPoints.resize(store_->wayPoints.size() - created.size());
        if (auto* doc = dynamic_cast<CKiv2Doc*>(GetDoc())) doc->RefreshView(0);
    }
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    points_.clear();
    pointSources_.clear();
}

void QemTrackDrawRoute::CommitMoveRoute()
{
    const int r = hitRoute_;
    if (r < 0 || r >= store_->GetRouteCount()) return;
    // The same offset as in Draw's preview, so the route lands where it was shown.
    const double dx = rubberPoint_.x - referencePoint_.x, dy = rubberPoint_.y - referencePoint_.y;
    BeginUndo();
    store_->NoteRouteChanging(r);
    std::vector<int32_t> moved;
    for (int32_t n : store_->routes[r].wayPoints) {
        // A waypoint listed twice in the route moves once.
        if (std::find(moved.begin(), moved.end(), n) != moved.end()) continue;
        RouteWayPoint* w = store_->GetWayPoint(n);
        if (!w) continue;
        // Noted before the position changes. The waypoint itself moves, so another route that
        // lists the same number moves with it.
        store_->NoteWayPointChanging(n - 1);
        w->pos.x += dx;
        w->pos.y += dy;
        moved.push_back(n);
    }
    RefreshDocument();
}

void QemTrackDrawRoute::CommitSplitMove()
{
    // One undo step holds the split and the move; Start saw the position
    // interior, so the split is done here, never before the click.
    const int count = hitRoute_ >= 0 && hitRoute_ < store_->GetRouteCount()
                          ? int(store_->routes[hitRoute_].wayPoints.size())
                          : 0;
    // Tested again because the store may have changed between Start and the click.
    if (hitPosition_ <= 0 || hitPosition_ >= count - 1) return;
    BeginUndo();
    const int newRoute = store_->SplitRoute(hitRoute_, hitPosition_, 1);
    if (newRoute < 0) return;
    // The new route starts at the copy of the split waypoint; the shortened
    // route ends at the original.
    const KivRoute& target = splitMovesOldEnd_ ? store_->routes[hitRoute_] : store_->routes[newRoute];
    if (target.wayPoints.empty()) return;
    // Shift at the start chose the old route's last waypoint; otherwise the new route's first one
    // moves.
    const int32_t number = splitMovesOldEnd_ ? target.wayPoints.back() : target.wayPoints.front();
    RouteWayPoint* w = store_->GetWayPoint(number);
    if (!w) return;
    store_->NoteWayPointChanging(number - 1);
    w->pos = rubberPoint_;
    RefreshDocument();
}

void QemTrackDrawRoute::CommitJoin()
{
    BeginUndo();
    // The flags passed to JoinRoutes are 1 for a route's last waypoint and 0 otherwise. In a route
    // of one waypoint the last is also the first, and last > 0 makes it count as the first.
    const int last = int(store_->routes[hitRoute_].wayPoints.size()) - 1;
    const int joinLast = int(store_->routes[joinRoute_].wayPoints.size()) - 1;
    store_->JoinRoutes(hitRoute_, hitPosition_ == last && last > 0 ? 1 : 0, joinRoute_,
                       joinPosition_ == joinLast && joinLast > 0 ? 1 : 0);
    RefreshDocument();
}

void QemTrackDrawRoute::CommitAddWayPoint()
{
    const int r = hitRoute_, p = hitPosition_;
    if (r < 0 || r >= store_->GetRouteCount() || p < 0 || p + 1 >= int(store_->routes[r].wayPoints.size()))
        return;
    BeginUndo();
    RouteWayPoint w;
    w.valid = 1;
    w.pos = rubberPoint_;
    store_->wayPoints.push_back(w);
    // The waypoint is noted once it is in the store, but the route before it is changed.
    store_->NoteWayPointAdded(store_->GetWayPointCount() - 1);
    store_->NoteRouteChanging(r);
    KivRoute& route = store_->routes[r];
    // Goes in after position p: with p = 1 and new number 12, the list 4, 7, 9 becomes 4, 7, 12,
    // 9.
    route.wayPoints.insert(route.wayPoints.begin() + p + 1, store_->GetWayPointCount());
    // Both halves of the divided leg keep its speed: 10, 12 with p = 1 becomes 10, 12, 12. The min
    // below keeps the insert in range when the speed list is short.
    const double speed = p < int(route.speeds.size()) ? route.speeds[p] : SystemEnvMgr::GetStdSpeed();
    route.speeds.insert(route.speeds.begin() + std::min<size_t>(p + 1, route.speeds.size()), speed);
    RefreshDocument();
}

void QemTrackDrawRoute::CommitMoveWayPoint()
{
    const int w = hitWayPoint_;
    if (w < 0 || w >= store_->GetWayPointCount()) return;
    BeginUndo();
    // hitWayPoint_ is already an index, so it is noted without the - 1 used for numbers.
    store_->NoteWayPointChanging(w);
    store_->wayPoints[w].pos = rubberPoint_;
    RefreshDocument();
    // The moved legs are checked as the route dialog checks a route, so a
    // waypoint put on land or a leg across a shoal is told at once. Out of
    // this click: the tool ends first and the message runs a loop of its own.
    std::vector<_FPOINT> legs;
    if (previousPoint_.z > 0) legs.emplace_back(previousPoint_.x, previousPoint_.y);
    legs.emplace_back(rubberPoint_.x, rubberPoint_.y);
    if (nextPoint_.z > 0) legs.emplace_back(nextPoint_.x, nextPoint_.y);
    // The points are captured by value, so the check doesn't depend on the tool still existing
    // when the timer fires.
    QTimer::singleShot(0, qApp, [legs] { CheckCourse(legs, true); });
}

void QemTrackDrawRoute::Draw(CKiv2View* view, const _FPOINT& point, int /*erase*/)
{
    QemMgr* project = GetQemMgr();
    const QemSysEnv* env = project ? project->GetSysEnv() : nullptr;
    if (env && env->CrossHair2) DrawCrossHair(view, point);
    if (env && env->DispAperture) DrawAperture(view, point);
    QPainter* painter = FigurePainter(view);
    RubberPen pen(*this, view, painter);
    switch (GetParam()) {
        case kNewRoute:
        case kExtend:
            if (points_.empty()) break;
            // Squares mark the points placed so far; the last line runs on to the pointer.
            for (size_t i = 0; i < points_.size(); ++i) {
                pen.Square(points_[i].pos);
                if (i > 0) pen.Line(points_[i - 1].pos, points_[i].pos);
            }
            pen.Line(points_.back().pos, point);
            break;
        case kMoveRoute: {
            // Shifts the shape copied at Start, leaving the store's waypoints untouched until the
            // click.
            const double dx = point.x - referencePoint_.x, dy = point.y - referencePoint_.y;
            for (size_t i = 1; i < routeShape_.size(); ++i)
                pen.Line(_FPOINT(routeShape_[i - 1].x + dx, routeShape_[i - 1].y + dy),
                         _FPOINT(routeShape_[i].x + dx, routeShape_[i].y + dy));
            break;
        }
        case kSplit:
            pen.Circles(point);
            pen.Line(referencePoint_, point);
            break;
        case kJoin:
            pen.Line(referencePoint_, point);
            break;
        case kAddWayPoint:
            pen.Line(previousPoint_, point);
            pen.Line(point, nextPoint_);
            pen.Circles(point);
            break;
        case kMoveWayPoint:
            // A neighbour that doesn't exist has no flag in z, and its leg is left out.
            if (previousPoint_.z > 0) pen.Line(previousPoint_, point);
            if (nextPoint_.z > 0) pen.Line(nextPoint_, point);
            pen.Circles(point);
            break;
        default:
            break;
    }
    // Outside a paint nothing has been drawn yet; the view is told which area the figure covers.
    if (!painter && !pen.Region().isEmpty()) AddFigureRegion(view, pen.Region());
}
