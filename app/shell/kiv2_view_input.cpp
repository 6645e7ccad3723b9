// The map view's input: mouse buttons, wheel, hover, cursor, keys, the
// long-press and edge-autoscroll timers, the context menu and the view
// commands of the document's dispatcher.
//
// While a mouse tool of the view's document is active, the tools' own
// event filter takes the view's mouse, key and paint events first and
// hands them to the tool; what reaches the handlers here is what a tool
// leaves (a plain double click, the wheel, the keys a tool does not use).

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/core/crt_format.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_popup_menu.h"
#include "util/ui/zu_res_modules.h"
#include "util/ui/zu_tool_tip.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kWmCommand = 0x111;
// How long the edge autoscroll settings are used before they are read again.
constexpr uint32_t kLeadingRereadMs = 5000;

// Shared by all views. While it is empty, TickCount reads its own clock.
std::function<uint32_t()> g_tickSource;
CKiv2View::AttrTipSource g_attrTip;

// The buttons are those held after the event, as Qt reports them, so the flags of a release no
// longer contain the button that was let go.
unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton) flags |= CKiv2View::kMkLButton;
    if (buttons & Qt::RightButton) flags |= CKiv2View::kMkRButton;
    if (buttons & Qt::MiddleButton) flags |= CKiv2View::kMkMButton;
    if (modifiers & Qt::ShiftModifier) flags |= CKiv2View::kMkShift;
    if (modifiers & Qt::ControlModifier) flags |= CKiv2View::kMkControl;
    if (modifiers & Qt::AltModifier) flags |= CKiv2View::kMkAlt;
    return flags;
}

// The id is only attached to the action; nothing is connected here. The popup that shows the items
// posts the id when one is chosen.
QAction* AddItem(QMenu* menu, const char* text, UINT id)
{
    QAction* action = menu->addAction(QString::fromUtf8(text));
    SetCommandId(action, id);
    return action;
}

}  // namespace

// Must run before any input arrives, because the handlers use the three timers without checking
// them. The timers are children of the view and are deleted with it.
void CKiv2View::SetupInput()
{
    longPressTimer_ = new QTimer(this);
    longPressTimer_->setSingleShot(true);
    connect(longPressTimer_, &QTimer::timeout, this, [this] { OnTimer(kLongPressTimer); });
    autoScrollTimer_ = new QTimer(this);
    connect(autoScrollTimer_, &QTimer::timeout, this, [this] { OnTimer(kAutoScrollTimer); });
    // The program's own hover time, whatever the desktop's is.
    hoverTimer_ = new QTimer(this);
    // OnMouseMove restarts this timer, so it runs out only once the pointer has rested for
    // kHoverMs.
    hoverTimer_->setSingleShot(true);
    hoverTimer_->setInterval(kHoverMs);
    connect(hoverTimer_, &QTimer::timeout, this, [this] {
        // During a mouse grab the last pointer position can lie outside the view, and no tip
        // belongs there.
        if (rect().contains(pointer_)) OnMouseHover(pointerFlags_, pointer_);
    });
    rightDownTick_ = rightUpTick_ = TickCount();
}

// An empty function brings back the view's own clock.
void CKiv2View::SetTickSource(std::function<uint32_t()> source) { g_tickSource = std::move(source); }

// Milliseconds in 32 bits, which wrap to zero after about 49.7 days. Take differences by unsigned
// subtraction: a press at 4294967000 and a release at 200 are 496 ms apart.
uint32_t CKiv2View::TickCount()
{
    if (g_tickSource) return g_tickSource();
    // Started by the first call that gets here, so the count begins at that moment and not at
    // program start.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return uint32_t(clock.elapsed());
}

// Asks the window system for the keys held right now, not for the state at the last event. The
// flag is only added; one that is already set stays.
unsigned CKiv2View::AddAltFlag(unsigned flags)
{
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) flags |= kMkAlt;
    return flags;
}

bool CKiv2View::WorldPoint(const QPoint& point, _FPOINT& out) const
{
    return ClientToWorld(POINT{point.x(), point.y()}, out) != 0;
}

// Turns a world point into the two texts the tools take as arguments. A paper layer is written in
// paper units with three decimals, another layer formats the point itself with eight. The field
// widths can leave leading blanks: 12.5 becomes "    12.500" on paper. Without a current layer, or
// when a conversion fails, the result is false and the list stays empty.
bool CKiv2View::FormatPointArgs(const _FPOINT& point, QStringList& out) const
{
    out.clear();
    QemLayer* layer = GetCurLayer();
    if (!layer) return false;
    QString x, y;
    if (layer->IsPaper()) {
        _FPOINT mm;
        if (!layer->DataToPaper(point, mm)) return false;
        x = TextFormat(u"%10.3f", mm.x);
        y = TextFormat(u"%10.3f", mm.y);
    } else {
        const QString format = QStringLiteral("%18.8f");
        if (!layer->FormatPointXY(point, x, y, &format)) return false;
    }
    out << x << y;
    return true;
}

bool CKiv2View::ArgsAt(const QPoint& point, QStringList& out) const
{
    _FPOINT world;
    return WorldPoint(point, world) && FormatPointArgs(world, out);
}

// The document's answer is dropped, so a caller that must know whether a tool really started asks
// HasActiveTool afterwards, as StartPressPan does.
void CKiv2View::StartZoomTool(const QStringList& args, int mode)
{
    if (doc_) doc_->StartZoomTool(args, mode);
}

// Posted rather than called, so the command runs from the event loop after the present handler has
// returned. Without a main frame it is dropped.
void CKiv2View::PostFrameCommand(UINT id)
{
    if (CMainFrame* frame = GetMainFrame()) PostMessageTo(frame, kWmCommand, uintptr_t(id), 0);
}

// ---- edge zones and autoscroll ----

int CKiv2View::EdgeZone(const FRect& client, double x, double y, _FPOINT* step, double m1, double m2)
{
    // Zones are numbered in rows from the top: 1 2 3, then 4 and 6 at the sides, then 7 8 9; 0 is
    // the inside. A band is m1 of the size deep, and a corner reaches m2 along the edge. With 1000
    // x 500, m1 0.04 and m2 0.4, the point (100, 10) is past the 40 pixel side band but inside the
    // 20 pixel top band, and 100 is below 400, so it is in zone 1. A point exactly on a limit
    // counts as inside.
    const double w = client.x1 - client.x0, h = client.y1 - client.y0;
    int zone = 0;
    if (x < client.x0 + w * m1)
        zone = y < client.y0 + h * m2 ? 1 : y > client.y1 - h * m2 ? 7 : 4;
    else if (x > client.x1 - w * m1)
        zone = y < client.y0 + h * m2 ? 3 : y > client.y1 - h * m2 ? 9 : 6;
    else if (y < client.y0 + h * m1)
        zone = x < client.x0 + w * m2 ? 1 : x > client.x1 - w * m2 ? 3 : 2;
    else if (y > client.y1 - h * m1)
        zone = x < client.x0 + w * m2 ? 7 : x > client.x1 - w * m2 ? 9 : 8;
    // The step is half the offset from the centre as a fraction of the size, so within the
    // rectangle it runs from -0.25 to 0.25: x = 1000 of 1000 gives 500 / 1000 * 0.5 = 0.25. It is
    // filled for zone 0 too, but left untouched when the rectangle is empty.
    if (step && w > 0 && h > 0) {
        step->x = (x - client.CenterX()) / w * 0.5;
        step->y = (y - client.CenterY()) / h * 0.5;
        step->z = 0;
    }
    return zone;
}

// A zone comes back even when autoscroll is switched off; a caller that cares has to ask
// IsLeadingScrollOn itself.
int CKiv2View::EdgeZone(double x, double y, _FPOINT* step)
{
    IsLeadingScrollOn();  // brings the bands up to date
    return EdgeZone(client_, x, y, step, leading_.m1, leading_.m2);
}

// Called on mouse moves, hence the cached settings. With a read at tick 100000, tick 105000 still
// uses the cache and 105001 reads again; a tick lower than the stored one, as after a wrap, also
// reads again.
bool CKiv2View::IsLeadingScrollOn()
{
    const uint32_t now = TickCount();
    if (!leading_.read || now < leading_.tick || now - leading_.tick > kLeadingRereadMs) {
        leading_.read = true;
        leading_.tick = now;
        leading_.on = SystemEnvMgr::GetLeadingScroll();
        leading_.scaleFlag = SystemEnvMgr::GetLeadingScrollScaleFlag();
        leading_.scale = SystemEnvMgr::GetLeadingScrollScale();
        leading_.m1 = SystemEnvMgr::GetLeadingScrollM1();
        leading_.m2 = SystemEnvMgr::GetLeadingScrollM2();
    }
    // The scale is compared on each call, outside the cache, so a zoom across the limit takes
    // effect at once. With a limit of 5000, a scale of 15000 turns autoscroll off and exactly 5000
    // leaves it on.
    return leading_.on && !(leading_.scaleFlag && scale_ > leading_.scale);
}

// Moves the view once toward the edge the pointer is at, and further the farther the pointer is
// from the centre.
void CKiv2View::AutoScrollStep()
{
    _FPOINT step;
    // The timer is not stopped here, so scrolling goes on when the pointer comes back to an edge
    // while the button is still held.
    if (EdgeZone(pointer_.x(), pointer_.y(), &step) == 0) return;
    QemMgr* project = GetQemMgr();
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    // Each step is painted at once through the cached image.
    const int saved = mode ? mode->GetParams()->IndirectDraw : 0;
    if (mode) mode->GetParams()->IndirectDraw = 1;
    // Client y grows downward and world y upward, so the vertical part changes its sign.
    PanByFraction(step.x, -step.y);
    // An update() would only be queued, and the paint could then come after IndirectDraw has been
    // put back.
    repaint();
    MessagePump::PumpPending();
    // The display mode belongs to the project and not to this step, so its own value has to
    // return.
    if (mode) mode->GetParams()->IndirectDraw = uint8_t(saved);
}

// Called on each left release, and does nothing unless autoscroll is running. The grab is given
// back only if this view holds it, since a hidden view never took one.
void CKiv2View::EndAutoScroll()
{
    if (!autoScroll_) return;
    autoScroll_ = false;
    if (QWidget::mouseGrabber() == this) releaseMouse();
    autoScrollTimer_->stop();
}

bool CKiv2View::IsTimerRunning(int id) const
{
    if (id == kLongPressTimer) return longPressTimer_->isActive();
    if (id == kAutoScrollTimer) return autoScrollTimer_->isActive();
    return false;
}

// ---- mouse ----

void CKiv2View::OnMouseMove(unsigned flags, const QPoint& point)
{
    // lastMouse_ is the last accepted point, not the last event's. Coming back exactly to it
    // changes nothing and does not restart the hover.
    if (point == lastMouse_) return;
    const QPoint d = point - lastMouse_;
    // Small moves are measured from the accepted point, so jitter keeps the tip while slow
    // creeping adds up: two moves of 2 pixels to the right give 2, then 4, and the second one
    // hides the tip.
    if (std::abs(d.x()) + std::abs(d.y()) > 3) {
        HideAttrTip();
        lastMouse_ = point;
        // A rest after a move may show the tip again, where it was too.
        lastHover_ = QPoint(-1, -1);
    }
    pointerFlags_ = flags;
    // Restarted by small moves as well, so the tip waits for a real rest.
    hoverTimer_->start();
    if (autoScroll_) {
        const int zone = EdgeZone(point.x(), point.y(), nullptr);
        std::optional<QCursor> cursor;
        // The cursor ids follow the zone numbers. Zone 5 does not exist, so its id is never asked
        // for; inside the bands, or when loading fails, the arrow is shown.
        if (zone) cursor = ZuResModules::Instance().LoadCursor(ZuResId(kZoneCursorBase + zone));
        setCursor(cursor ? *cursor : QCursor(Qt::ArrowCursor));
    }
    _FPOINT world;
    if (WorldPoint(point, world)) UpdateStatusTexts(&world);
}

int CKiv2View::OnMouseHover(unsigned /*flags*/, const QPoint& point)
{
    // One hover for one resting place. The point is stored before the checks below, so a hover
    // that a tool suppressed is used up too.
    if (point == lastHover_) return 0;
    lastHover_ = point;
    // A tool's hover is the tool library's; no tip covers its figure.
    if (HasActiveTool()) return 0;
    if (tooltip_ && tooltip_->IsShowing()) return 0;
    ShowAttrTip(point);
    return 0;
}

int CKiv2View::OnMouseLeave()
{
    // Moving onto the tip itself also makes the view lose the pointer. Hiding the tip then would
    // put the pointer back over the view and make the tip flicker.
    if (tooltip_ && tooltip_->isVisible() && tooltip_->geometry().contains(QCursor::pos())) return 0;
    hoverTimer_->stop();
    HideAttrTip();
    // (-1, -1) stands for no position, so coming back to the very same place counts as a new move
    // and a new hover.
    lastMouse_ = lastHover_ = QPoint(-1, -1);
    return 0;
}

// A plain press decides nothing yet. It stores the point, and one of three things settles it
// later: the long-press timer, a drag in mouseMoveEvent, or the release in OnLButtonUp.
void CKiv2View::OnLButtonDown(unsigned flags, const QPoint& point)
{
    leftDown_ = true;
    pointer_ = point;
    if (!HasActiveTool() && !(flags & kMkControl)) {
        QStringList args;
        _FPOINT world;
        if (WorldPoint(point, world) && FormatPointArgs(world, args)) {
            // A long press or a drag pans, from the point pressed; a short
            // click does nothing.
            pressPoint_ = point;
            // Converted now, because once the view has moved the same pixel is another world
            // point.
            pressWorld_ = world;
            pressArgs_ = args;
            pressPending_ = true;
            panTried_ = false;
            longPressTimer_->start(kLongPressMs);
            return;
        }
    }
    // Reached with Ctrl, with a tool active, or when the point could not be written as arguments.
    // Ctrl makes the left button act as the middle one.
    _FPOINT world;
    if (!WorldPoint(point, world)) return;
    if (flags & kMkControl)
        MiddleDown(flags, point);
    else
        LeftDown(flags, point);
}

void CKiv2View::LeftDown(unsigned flags, const QPoint& point)
{
    if (HasActiveTool()) return;
    if (flags & kMkShift) {
        QStringList args;
        if (ArgsAt(point, args)) StartZoomTool(args, 3);
        return;
    }
    if (IsLeadingScrollOn() && EdgeZone(point.x(), point.y(), nullptr) != 0) {
        autoScroll_ = true;
        // With the grab, moves and the release arrive even outside the view; without it the
        // release that ends the scrolling could be missed.
        if (isVisible()) grabMouse();
        // The setting is held to 1..20, which gives a period of 50 ms to 1 second.
        const int n = std::clamp(SystemEnvMgr::GetLeadingScrollStep(), 1, 20);
        autoScrollTimer_->start(n * 50);
        // The first step comes at once, not after the first period.
        AutoScrollStep();
    }
}

// Shared by the middle button and by Ctrl with the left button. At the closest scale nothing
// starts.
void CKiv2View::MiddleDown(unsigned /*flags*/, const QPoint& point)
{
    if (HasActiveTool()) return;
    if (!CanZoomIn()) return;
    QStringList args;
    if (ArgsAt(point, args)) StartZoomTool(args, 0);
}

void CKiv2View::OnMButtonDown(unsigned flags, const QPoint& point)
{
    pointer_ = point;
    _FPOINT world;
    if (WorldPoint(point, world)) MiddleDown(flags, point);
}

void CKiv2View::OnLButtonUp(unsigned /*flags*/, const QPoint& point)
{
    leftDown_ = false;
    pointer_ = point;
    // Still set only if no tool took the press over. A refused pan tool leaves it set, and then
    // the view does the pan itself below.
    const bool pending = pressPending_;
    pressPending_ = false;
    longPressTimer_->stop();
    EndAutoScroll();
    // A flick released before any pan began still moves the chart with
    // the pointer: the grabbed point ends under the release.
    _FPOINT now;
    // "now" is the world point under the release while the view has not moved yet.
    if (pending && (point - pressPoint_).manhattanLength() > kDragPixels && WorldPoint(point, now)) {
        const double scale = scale_;
        ViewPos next = pos_;
        // If world x 5000 was pressed and the release is over 5200, the centre goes back by 200,
        // and 5000 comes to lie under the pointer.
        next.cx += pressWorld_.x - now.x;
        next.cy += pressWorld_.y - now.y;
        if (SetViewPos(next, 0)) {
            // The scale was read before the move and is set again after it, so the pan ends at the
            // scale it began with.
            SetScale(scale, 0, 0);
            Redraw(0);
        }
    }
}

// Tries to hand the stored press to the document's pan tool. Both the long-press timer and the
// first drag step come here, whichever is earlier; stopping the timer and setting panTried_ keep
// the other from starting it again. True only if a tool is active afterwards.
bool CKiv2View::StartPressPan()
{
    longPressTimer_->stop();
    if (!leftDown_ || !pressPending_ || panTried_) return false;
    // Asked once: a refused tool beeps, and the release still pans.
    panTried_ = true;
    StartZoomTool(pressArgs_, 5);
    if (!HasActiveTool()) return false;
    // The tool owns the gesture now. Left set, this would let OnLButtonUp move the view a second
    // time.
    pressPending_ = false;
    return true;
}

// There is no check for an active tool: a double click that reaches the view centres the chart in
// that case too.
void CKiv2View::OnLButtonDblClk(unsigned flags, const QPoint& point)
{
    if (flags & kMkControl) return;  // the tool's middle double click
    _FPOINT world;
    if (!WorldPoint(point, world)) return;
    CenterOn(world, 0);
    Redraw(0);
}

void CKiv2View::OnRButtonDown(unsigned flags, const QPoint& point)
{
    pointer_ = point;
    const bool tool = HasActiveTool();
    // Only a plain press starts the menu's time; with Ctrl or Shift, or under a tool, the older
    // tick stays.
    if (!tool && !(flags & (kMkControl | kMkShift))) rightDownTick_ = TickCount();
    if (!tool && (flags & kMkControl) && CanZoomOut()) {
        QStringList args;
        if (ArgsAt(point, args)) StartZoomTool(args, 1);
    }
}

// Opens the menu when a plain press and release lie within kMenuClickMs. The difference is
// unsigned and so survives a wrap of the tick count. After a longer hold only the time of the
// release is kept.
void CKiv2View::OnRButtonUp(unsigned flags, const QPoint& point)
{
    pointer_ = point;
    const uint32_t now = TickCount();
    if (!HasActiveTool() && !(flags & (kMkControl | kMkShift)) && now - rightDownTick_ <= kMenuClickMs) {
        menuPoint_ = point;
        ShowContextMenu();
        return;
    }
    rightUpTick_ = now;
}

// ---- wheel ----

int CKiv2View::OnMouseWheel(unsigned flags, int delta, const QPoint& point)
{
    // The result tells wheelEvent whether the event was used. 0 passes it on to the parent class;
    // 1 keeps it, even when nothing changed because of a scale limit.
    if (!SystemEnvMgr::GetMouseWheelFunc()) return 0;
    const bool reversed = SystemEnvMgr::GetMouseWheelDir() != 0;
    const bool inward = (delta > 0) != reversed;
    // Turns against a limit are not added up, so turning back answers without first working them
    // off.
    if (delta == 0 || !(inward ? CanZoomIn() : CanZoomOut())) return 1;
    // Fine wheels report less than 120 at a time. Two events of 60 make one step; -150 makes one
    // step of -1 and leaves -30 for the next event, as the division rounds toward zero.
    wheelAccum_ += delta;
    if (std::abs(wheelAccum_) < 120) return 1;
    int n = wheelAccum_ / 120;
    wheelAccum_ -= n * 120;
    // Reversed only after the sum, so wheelAccum_ always keeps the sign the device reports.
    if (reversed) n = -n;
    ViewPos pos = pos_;
    if (n > 0) {
        if (!CanZoomIn()) return 1;
        // The factor grows by the number of steps, not by powers: three steps at once zoom by 4.5,
        // while three single ones zoom by 1.5 * 1.5 * 1.5 = 3.375.
        const double k = n == 1 ? 1.5 : n * 1.5;
        pos.width /= k;
        pos.height /= k;
    } else {
        if (!CanZoomOut()) return 1;
        const double k = n == -1 ? 1.5 : -n * 1.5;
        pos.width *= k;
        pos.height *= k;
    }
    // 0 keeps the world point under the pointer, 1 keeps the centre, 2 makes the point under the
    // pointer the new centre. Shift wins over Ctrl.
    int anchor = 0;
    if (flags & kMkShift)
        anchor = 1;
    else if (flags & kMkControl)
        anchor = 2;
    const double cw = client_.x1 - client_.x0, ch = client_.y1 - client_.y0;
    // On the outermost left or top pixel, or outside the client area, the pointer is no useful
    // anchor, so the centre stays.
    if (anchor == 0 && (point.x() < 1 || point.y() < 1 || point.x() >= cw || point.y() >= ch)) anchor = 1;
    _FPOINT world;
    // Must be read before SetViewPos, while the pixel still belongs to the old view. If it fails,
    // the centre stays as it was.
    const bool haveWorld = WorldPoint(point, world);
    if (anchor == 2 && haveWorld) {
        pos.cx = world.x;
        pos.cy = world.y;
    } else if (anchor == 0 && haveWorld && cw > 0 && ch > 0) {
        // Finds the centre that puts the point back under the pointer at the new size. Unrotated,
        // 800 pixels wide, with 4000 units around 5000, x = 600 gives fx 0.25 and world x 6000;
        // one step in makes the width 2666.67 and the centre 6000 - 666.67 = 5333.33. The y part
        // is added because client y runs downward.
        const double fx = (point.x() - cw / 2) / cw, fy = (point.y() - ch / 2) / ch;
        const double a = rotation_ / 180 * kPi;
        pos.cx = world.x - (fx * std::cos(a) * pos.width - fy * std::sin(a) * pos.height);
        pos.cy = world.y + (fx * std::sin(a) * pos.width + fy * std::cos(a) * pos.height);
    }
    SetViewPos(pos, 0);
    Redraw(0);
    // The chosen point is now at the centre, and the pointer follows it there, so another Ctrl
    // step zooms on the same point.
    if (anchor == 2) QCursor::setPos(mapToGlobal(QPoint(int(client_.CenterX()), int(client_.CenterY()))));
    if (WorldPoint(point, world))
        UpdateStatusTexts(&world);
    else
        UpdateStatusTexts();
    return 1;
}

// ---- cursor ----

bool CKiv2View::OnSetCursor(const QPoint& point)
{
    if (HasActiveTool()) return false;  // the tool sets its own
    // Shows the zone cursor while autoscroll runs, even outside the view because of the grab, and
    // otherwise only inside it with the left button up.
    if (IsReady() && (autoScroll_ || (rect().contains(point) && !leftDown_ && IsLeadingScrollOn()))) {
        const int zone = EdgeZone(point.x(), point.y(), nullptr);
        if (zone) {
            if (std::optional<QCursor> cursor =
                    ZuResModules::Instance().LoadCursor(ZuResId(kZoneCursorBase + zone))) {
                setCursor(*cursor);
                return true;
            }
        }
    }
    unsetCursor();
    return false;
}

// ---- keys ----

void CKiv2View::OnKeyDown(int key, Qt::KeyboardModifiers /*modifiers*/)
{
    // The first key only ends the blank state and is used up by that.
    if (blank_) {
        blank_ = false;
        update();
        return;
    }
    // Without a project, Enter posts a different command from the other keys. No key is used for
    // the chart.
    if (!IsProjectOpen()) {
        PostFrameCommand(key == Qt::Key_Return || key == Qt::Key_Enter ? kNoActionCommand : kReloadCommand);
        return;
    }
    if (HasActiveTool()) return;  // the tool's keys went to the tool
    switch (key) {
        case Qt::Key_PageUp:
            if (CanZoomIn()) ZoomIn();
            break;
        case Qt::Key_PageDown:
            if (CanZoomOut()) ZoomOut();
            break;
        case Qt::Key_Home: {
            // Centres the chart on the point under the pointer, then moves the pointer along with
            // that point, so a repeated Home does not push the chart on.
            const QPoint at = mapFromGlobal(QCursor::pos());
            _FPOINT world;
            if (!WorldPoint(at, world)) break;
            CenterOn(world, 0);
            Redraw(0);
            POINT moved;
            // Moving the pointer works where the desktop allows it (X11).
            if (WorldToClient(world, moved)) QCursor::setPos(mapToGlobal(QPoint(moved.x, moved.y)));
            break;
        }
        case Qt::Key_Left:
            ScrollHorz(SB_LINELEFT);
            break;
        case Qt::Key_Right:
            ScrollHorz(SB_LINERIGHT);
            break;
        case Qt::Key_Up:
            ScrollVert(SB_LINEUP);
            break;
        case Qt::Key_Down:
            ScrollVert(SB_LINEDOWN);
            break;
        default:
            break;
    }
}

// ---- timers ----

void CKiv2View::OnTimer(int id)
{
    // A timer can still run out after the project was closed or the view blanked; it must not move
    // anything then.
    if (!IsProjectOpen() || blank_) return;
    if (id == kAutoScrollTimer) {
        AutoScrollStep();
        return;
    }
    if (id == kLongPressTimer) {
        // The pan grabs the point pressed, so that what the pointer moved
        // meanwhile is not lost.
        StartPressPan();
    }
}

// ---- context menu ----

void CKiv2View::ShowContextMenu()
{
    const double x = menuPoint_.x(), y = menuPoint_.y();
    _FPOINT a, b;
    // Converts two opposite corners of a square around the click. World y runs the other way and a
    // rotated view can swap the corners further, so min and max put them in order. If either
    // conversion fails, the pick is an empty default rectangle.
    if (DeviceToWorld(_FPOINT(x - kPickPixels, y + kPickPixels), a) &&
        DeviceToWorld(_FPOINT(x + kPickPixels, y - kPickPixels), b)) {
        pickRect_ = FRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    } else {
        pickRect_ = FRect();
    }
    // -1 means nothing hit. Reset before the search, so that picks of an earlier menu do not
    // remain when there is no document.
    selRoute_ = selRoutePos_ = selWayPoint_ = selUserMark_ = -1;
    if (doc_) {
        doc_->HitRoute(pickRect_, selRoute_, selRoutePos_, selWayPoint_);
        selUserMark_ = doc_->FindUserMark(pickRect_);
    }
    QMenu* items = BuildContextMenu();
    auto* popup = new ZuPopupMenu;
    const QPoint at = mapToGlobal(menuPoint_);
    // The commands go to the main frame, or to the view itself when there is none.
    QObject* owner = GetMainFrame();
    popup->Show(owner ? owner : static_cast<QObject*>(this), at.x(), at.y(), items);
    // The popup holds the items now; their menu goes with it. Not as a child
    // widget: a menu inside a menu passes each choice on to its parent, so
    // the popup would post every command twice.
    QObject::connect(popup, &QObject::destroyed, items, &QObject::deleteLater);
}

// The menu has no parent, so the caller must see to its deletion. What is enabled is decided while
// building, so build it anew for each showing.
QMenu* CKiv2View::BuildContextMenu()
{
    auto* menu = new QMenu;
    CKiv2App* app = GetKiv2App();
    if (app && app->GetAdminMode()) {
        QMenu* admin = menu->addMenu(QStringLiteral("管理者"));
        AddItem(admin, "qem/kivファイルを出荷モードに変換...", 40900);
        AddItem(admin, "qmp/kvdファイルを出荷モードに変換...", 40901);
        AddItem(admin, "rez/kviファイルを出荷モードに変換...", 40902);
        AddItem(admin, "nav ファイルを出荷モードに変換...", 40913);
        admin->addSeparator();
        AddItem(admin, "AIS テスト...", 40904);
        AddItem(admin, "AIS ログ呼び出し", 40906);
        AddItem(admin, "AIS モニター", 40905);
        admin->addSeparator();
        AddItem(admin, "FullScreen", 40907);
        admin->addSeparator();
        AddItem(admin, "GPS Simulator", 40910);
        admin->addSeparator();
        AddItem(admin, "BBOX Test", 40911);
        menu->addSeparator();
    }
    QMenu* route = menu->addMenu(QStringLiteral("ルート編集"));
    AddItem(route, "新規ルート", 42501);
    AddItem(route, "新規ルート（テキスト入力）", 42514);
    route->addSeparator();
    AddItem(route, "ルート追加", 42502);
    AddItem(route, "ルート削除...", 42503);
    AddItem(route, "ルート反転", 42504);
    AddItem(route, "ルート移動", 42505);
    AddItem(route, "ルート分割", 42506);
    AddItem(route, "ルート結合", 42507);
    AddItem(route, "ルート情報...", 42509);
    route->addSeparator();
    AddItem(route, "WP追加", 42511);
    AddItem(route, "WP削除...", 42513);
    AddItem(route, "WP移動", 42512);
    AddItem(route, "WP情報...", 42519);
    route->addSeparator();
    AddItem(route, "前回操作を取り消し", 42517);
    AddItem(route, "前回取り消し処理を取り消し", 42518);
    menu->addSeparator();
    QMenu* marks = menu->addMenu(QStringLiteral("ユーザーマーク"));
    AddItem(marks, "ユーザーマーク追加", 42463);
    AddItem(marks, "ユーザーマーク照会", 42462);
    AddItem(marks, "ユーザーマーク移動", 42464);
    AddItem(marks, "ユーザーマーク削除", 42465);
    menu->addSeparator();
    AddItem(menu, "地点照会", 42441);
    QAction* tide = AddItem(menu, "潮汐カーブ表示", 42444);
    QemMgr* project = GetQemMgr();
    // The layer is found by its exact title. With no project, or no layer of that title, the item
    // stays visible but gray.
    tide->setEnabled(project && project->FindLayerByTitle(QStringLiteral("潮位・月出没・日出没")));
    AddItem(menu, "フルスクリーン", 40907);
    // The AIS monitor for every user, also in navigation mode, where the
    // menu bar is hidden.
    AddItem(menu, "AIS モニター", 40905);
    // The GPS log replay, where navigation mode keeps its menu (the frame's
    // command).
    AddItem(menu, "GPSログからのプレイバック...", 32802);
    menu->addSeparator();
    AddItem(menu, "VRM/EBL、ルートチェック等クリアー", 42448);
    return menu;
}

// ---- view commands ----

int CKiv2View::OnViewCommand(UINT id)
{
    // 1 means handled, 0 leaves the command to others. 42121 to 42129 lie like a number keypad,
    // 42121 being lower left; the middle one, 42125, goes to the document as 42105.
    switch (id) {
        case 42101:
            ZoomToFullExtent();
            Redraw(0);
            return 1;
        case 42121:
            PanByStep(-2, -2);
            return 1;
        case 42122:
            PanByStep(0, -2);
            return 1;
        case 42123:
            PanByStep(2, -2);
            return 1;
        case 42124:
            PanByStep(-2, 0);
            return 1;
        case 42125:
            if (doc_) doc_->RunCommand(42105, {});
            return 1;
        case 42126:
            PanByStep(2, 0);
            return 1;
        case 42127:
            PanByStep(-2, 2);
            return 1;
        case 42128:
            PanByStep(0, 2);
            return 1;
        case 42129:
            PanByStep(2, 2);
            return 1;
        case 42134: {
            // The range of the vertical bar tells whether the bars are shown. Read before the
            // message below, which changes that state; the new state is then saved.
            // OnUpdateViewCommand uses the same test for the check mark, so the two must stay
            // alike.
            const bool shown = vbar_->maximum() - vbar_->minimum() > kScrollUnits;
            OnScrollBarMessage(1, shown ? 0 : 1);
            ZuProfile::WriteInt(QStringLiteral("KivApp"), QStringLiteral("ScrollBar"), shown ? 0 : 1);
            return 1;
        }
        default:
            return 0;
    }
}

// Before the view is ready all commands are disabled. After that, ids not listed here are enabled.
void CKiv2View::OnUpdateViewCommand(CCmdUI& ui)
{
    if (!IsReady()) {
        ui.Enable(false);
        return;
    }
    switch (ui.id) {
        case 42102:
            ui.Enable(CanZoomIn() != 0);
            break;
        case 42103:
            ui.Enable(CanZoomOut() != 0);
            break;
        case 42134:
            ui.Enable(true);
            ui.SetCheck(vbar_->maximum() - vbar_->minimum() > kScrollUnits ? 1 : 0);
            break;
        default:
            ui.Enable(true);
            break;
    }
}

// ---- attribute tips ----

void CKiv2View::SetAttrTipSource(AttrTipSource source) { g_attrTip = std::move(source); }

void CKiv2View::ShowAttrTip(const QPoint& point)
{
    if (g_attrTip) g_attrTip(*this, point);
}

// A tip without autoHide stays unless force is set.
void CKiv2View::HideAttrTip(int force)
{
    if (tooltip_ && tooltip_->IsShowing() && (force || tooltip_->autoHide)) tooltip_->Hide();
}

// ---- Qt's events ----

void CKiv2View::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Set before the handlers run, because the hover timer and the autoscroll steps read the
    // position from here and not from an event.
    pointer_ = point;
    // A release the tools took is seen here.
    leftDown_ = (event->buttons() & Qt::LeftButton) != 0;
    const unsigned flags = MouseFlags(event->buttons(), event->modifiers());
    OnMouseMove(flags, point);
    OnSetCursor(point);
    // A drag pans at once; the pan takes this move too, so the chart is
    // under the pointer from the first step.
    if (leftDown_ && !resending_ && pressPending_ && !panTried_ &&
        (point - pressPoint_).manhattanLength() > kDragPixels && StartPressPan()) {
        // The pan tool has just become active, so the move is sent once more through Qt for the
        // tools' event filter to see; a direct call would bypass it. resending_ stops a second
        // round if the move comes back to this handler.
        std::unique_ptr<QMouseEvent> again(static_cast<QMouseEvent*>(event->clone()));
        resending_ = true;
        QCoreApplication::sendEvent(this, again.get());
        resending_ = false;
    }
}

void CKiv2View::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const unsigned flags = MouseFlags(event->buttons(), event->modifiers());
    // button() is the one that caused the event, while the flags hold all that are down. Other
    // buttons go to the base class.
    switch (event->button()) {
        case Qt::LeftButton:
            OnLButtonDown(flags, point);
            break;
        case Qt::MiddleButton:
            OnMButtonDown(flags, point);
            break;
        case Qt::RightButton:
            OnRButtonDown(flags, point);
            break;
        default:
            QWidget::mousePressEvent(event);
            break;
    }
}

void CKiv2View::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const unsigned flags = MouseFlags(event->buttons(), event->modifiers());
    switch (event->button()) {
        case Qt::LeftButton:
            OnLButtonUp(flags, point);
            break;
        case Qt::RightButton:
            OnRButtonUp(flags, point);
            break;
        default:
            QWidget::mouseReleaseEvent(event);
            break;
    }
}

void CKiv2View::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const unsigned flags = MouseFlags(event->buttons(), event->modifiers());
    // Qt delivers the second press as this event instead of a press. OnLButtonDown is therefore
    // not run, nothing is pending, and the release that follows pans nothing.
    if (event->button() == Qt::LeftButton) {
        // The second press of a double click is a press as well.
        leftDown_ = true;
        OnLButtonDblClk(flags, point);
    } else {
        QWidget::mouseDoubleClickEvent(event);
    }
}

void CKiv2View::wheelEvent(QWheelEvent* event)
{
    const QPoint point = event->position().toPoint();
    pointer_ = point;
    const unsigned flags = MouseFlags(event->buttons(), event->modifiers());
    const QPoint angle = event->angleDelta();
    // A sideways turn reports only x; some platforms also report the wheel that way while Alt is
    // held.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (OnMouseWheel(flags, delta, point))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

void CKiv2View::leaveEvent(QEvent* event)
{
    OnMouseLeave();
    QWidget::leaveEvent(event);
}
