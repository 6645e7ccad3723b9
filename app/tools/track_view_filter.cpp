/*
 * Stands between Qt and the map views as an event filter and decides for each paint, mouse or key
 * event whether the active tool, the view or both handle it. Attach registers a view and creates
 * its ViewState, which the handlers share: the mouse handler stores the pointer there for the
 * hover timer, and MarkFigure collects regions there for the next paint. Returning true from a
 * handler ends the event, while false lets the view process it as usual. The tool is looked up
 * anew for each event, since it can end or change between two of them.
 */
#include "app/tools/track_view_filter.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include "app/tools/qem_track.h"

namespace {

// For a release, Qt's buttons() no longer contains the button just let go, so a plain left release
// arrives without kLButton.
unsigned KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton) flags |= QemTrack::kLButton;
    if (buttons & Qt::RightButton) flags |= QemTrack::kRButton;
    if (buttons & Qt::MiddleButton) flags |= QemTrack::kMButton;
    if (modifiers & Qt::ShiftModifier) flags |= QemTrack::kShift;
    if (modifiers & Qt::ControlModifier) flags |= QemTrack::kControl;
    if (modifiers & Qt::AltModifier) flags |= QemTrack::kAlt;
    return flags;
}

// The active tool when it works on the view's document.
QemTrack* ToolOf(CKiv2View* view)
{
    // An ended tool, or one working on another document, counts as no tool, and the view then
    // behaves as if none were active.
    QemTrack* tool = QemTrack::GetActiveQemTrack();
    if (!tool || tool->IsEnded()) return nullptr;
    ViewDocument* doc = tool->GetDoc();
    return doc && doc == view->GetDocument() ? tool : nullptr;
}

// Returns 0 for any key not listed, which OnKey takes as a key to leave to the view.
int NavigationKey(int key)
{
    switch (key) {
        case Qt::Key_Backspace:
            return QemTrack::kVkBack;
        case Qt::Key_PageUp:
            return QemTrack::kVkPrior;
        case Qt::Key_PageDown:
            return QemTrack::kVkNext;
        case Qt::Key_End:
            return QemTrack::kVkEnd;
        case Qt::Key_Home:
            return QemTrack::kVkHome;
        case Qt::Key_Left:
            return QemTrack::kVkLeft;
        case Qt::Key_Up:
            return QemTrack::kVkUp;
        case Qt::Key_Right:
            return QemTrack::kVkRight;
        case Qt::Key_Down:
            return QemTrack::kVkDown;
        case Qt::Key_Insert:
            return QemTrack::kVkInsert;
        case Qt::Key_Delete:
            return QemTrack::kVkDelete;
        default:
            return 0;
    }
}

// The program-wide half: the function keys, offered to the active tool
// before any shortcut sees them.
class FunctionKeyFilter : public QObject {
public:
    // Handles both events Qt sends for a key: accepting the ShortcutOverride while returning false
    // claims the key from the shortcuts, and returning true for the KeyPress stops it there. When
    // the tool answers 0, both pass on untouched.
    static bool Take(QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // An application-wide filter also sees events sent to objects that are not widgets, such
        // as the window object that passes keys on; those are skipped.
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
            return false;
        return Take(event);
    }
};

bool FunctionKeyFilter::Take(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() < Qt::Key_F1 || key->key() > Qt::Key_F12) return false;
    QemTrack* tool = QemTrack::GetActiveQemTrack();
    if (!tool || tool->IsEnded() || !tool->GetDoc()) return false;
    // The codes run in step with Qt's, so F3 becomes kVkF1 + 2; the range test above keeps the
    // offset within 0 to 11.
    const unsigned vk = unsigned(QemTrack::kVkF1 + (key->key() - Qt::Key_F1));
    // Taking the override keeps the program's command from running; the
    // press that follows is dropped.
    if (tool->OnFunctionKey(vk) == 0) return false;
    event->accept();
    return event->type() == QEvent::KeyPress;
}

}  // namespace

bool TrackViewFilter::Shown::operator==(const Shown& o) const
{
    // The doubles are compared exactly, so the smallest change of position, scale or rotation
    // forces a full paint. The project is compared by address, not by content.
    return pos.cx == o.pos.cx && pos.cy == o.pos.cy && pos.width == o.pos.width &&
           pos.height == o.pos.height && pos.angle == o.pos.angle && scale == o.scale &&
           rotation == o.rotation && size == o.size && ready == o.ready && blank == o.blank &&
           cached == o.cached && project == o.project;
}

TrackViewFilter& TrackViewFilter::Instance()
{
    // Allocated once and never deleted, so a view destroyed late in the shutdown can still reach
    // it from its destroyed handler.
    static TrackViewFilter* filter = new TrackViewFilter;
    return *filter;
}

void TrackViewFilter::Attach(CKiv2View* view)
{
    if (!view) return;
    TrackViewFilter& self = Instance();
    // This comes before the check for known views, so if the first Attach runs before the
    // application object exists, a later call still installs the key filter, even for the same
    // view.
    if (!self.appFilter_ && QCoreApplication::instance()) {
        static FunctionKeyFilter* keys = new FunctionKeyFilter;
        QCoreApplication::instance()->installEventFilter(keys);
        self.appFilter_ = true;
    }
    if (self.views_.contains(view)) return;
    ViewState& state = self.views_[view];
    // A view that has painted its chart shows it until its next paint: a
    // pending redraw covers more than any figure, so the picture is only
    // reused while nothing else asked for a paint.
    if (view->GetPaintCount() > 0 && view->GetFrameImage().size() == view->size()) {
        state.shown = ShownBy(view);
        state.painted = true;
    }
    // The filter is the parent of the timer, not the view, which is why the destroyed handler
    // below has to delete it.
    state.hover = new QTimer(&self);
    state.hover->setSingleShot(true);
    state.hover->setInterval(kHoverMs);
    connect(state.hover, &QTimer::timeout, &self, [view] { Instance().OnHover(view); });
    // By the time destroyed is emitted, the CKiv2View part of the object is gone, so the pointer
    // serves only as a key here. Erasing the entry lets a new view at the same address be attached
    // afresh.
    connect(view, &QObject::destroyed, &self, [view] {
        TrackViewFilter& filter = Instance();
        auto it = filter.views_.find(view);
        if (it == filter.views_.end()) return;
        delete it->hover;
        filter.views_.erase(it);
    });
    view->installEventFilter(&self);
}

void TrackViewFilter::MarkFigure(CKiv2View* view, const QRegion& region)
{
    if (!view || region.isEmpty()) return;
    Attach(view);
    // Regions add up until a paint covers them. If Qt merges this update with a larger one, the
    // paint reaches outside pending and OnPaint makes it a full one.
    Instance().views_[view].pending += region;
    view->update(region);
}

int TrackViewFilter::FigurePaints() { return Instance().figurePaints_; }

TrackViewFilter::Shown TrackViewFilter::ShownBy(CKiv2View* view)
{
    Shown s;
    view->GetViewPos(s.pos);
    s.scale = view->GetScale();
    s.rotation = view->GetRotation();
    s.size = view->size();
    s.ready = view->IsReady();
    s.blank = view->IsBlank();
    s.cached = view->HasCachedImage();
    s.project = view->GetQemMgr();
    return s;
}

bool TrackViewFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* view = qobject_cast<CKiv2View*>(watched);
    // Once a view is being destroyed the cast fails, so its last events pass by without touching
    // the table.
    if (!view || !views_.contains(view)) return false;
    switch (event->type()) {
        case QEvent::Paint:
            return OnPaint(view, event);
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Leave:
            return OnMouse(view, event);
        case QEvent::KeyPress:
            return OnKey(view, event);
        default:
            return false;
    }
}

bool TrackViewFilter::OnPaint(CKiv2View* view, QEvent* event)
{
    auto* paint = static_cast<QPaintEvent*>(event);
    // A paint event let through while the view paints waits for its end.
    CKiv2View::PaintScope scope(*view, paint);
    // Returning true here keeps the nested paint from reaching the view.
    if (!scope.entered()) return true;
    ViewState& state = views_[view];
    const QRegion region = paint->region();
    QemTrack* tool = ToolOf(view);
    // The frame is asked for only when the figure alone is painted: asking
    // puts a kept picture in window order, a copy of it at every step of a
    // pan.
    const bool figureOnly = state.painted && !state.pending.isEmpty() && (region - state.pending).isEmpty() &&
                            state.shown == ShownBy(view) && view->GetFrameImage().size() == view->size();
    // Taken off only after figureOnly has been worked out from it. Both kinds of paint draw the
    // figure, so the region is settled either way; with two marked squares and a paint over one,
    // the other stays pending.
    state.pending -= region;
    if (figureOnly) {
        const QImage& frame = view->GetFrameImage();
        QPainter painter(view);
        // Source and target are the same rectangle, which is right only because figureOnly
        // required the frame to have the size of the view.
        for (const QRect& r : region) painter.drawImage(r, frame, r);
        if (tool) tool->PaintFigure(view, painter);
        ++figurePaints_;
        return true;
    }
    // Calling event() directly goes around the event filters, so the view's paint does not come
    // back into this method. The hooks enclose that call, and the figure is drawn last because the
    // chart would cover it.
    if (tool) tool->BeforePaint(view);
    // The view's own paint, inside this paint event.
    static_cast<QObject*>(view)->event(event);
    if (tool) tool->AfterPaint(view);
    if (tool && view->PaintEventOpen()) {
        QPainter painter(view);
        tool->PaintFigure(view, painter);
    }
    // Recorded after the paint, so it holds the state the paint left behind, a newly cached
    // picture included.
    state.shown = ShownBy(view);
    state.painted = true;
    return true;
}

bool TrackViewFilter::OnMouse(CKiv2View* view, QEvent* event)
{
    ViewState& state = views_[view];
    if (event->type() == QEvent::Leave) {
        // Without this the timer could still report a hover after the pointer has left. The view
        // gets the leave event as well.
        state.hover->stop();
        if (QemTrack* tool = ToolOf(view)) tool->DispatchMouseLeave(view);
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Noted before the tool lookup, so the pointer position is kept up to date even while no tool
    // is active.
    QemTrack::NotePointer(mouse->globalPosition().toPoint());
    QemTrack* tool = ToolOf(view);
    if (!tool) return false;
    const QPoint local = mouse->position().toPoint();
    const unsigned flags = KeyFlags(mouse->buttons(), mouse->modifiers());
    _FPOINT world;
    // A point that cannot be mapped to the chart is consumed without being passed to the tool or
    // the view.
    if (!view->ClientToWorld(POINT{local.x(), local.y()}, world)) return true;
    const bool control = (mouse->modifiers() & Qt::ControlModifier) != 0;
    const Qt::MouseButton button = mouse->button();
    switch (event->type()) {
        case QEvent::MouseMove:
            state.flags = flags;
            state.local = local;
            // Each move restarts the full wait: with moves at 0, 300 and 600 ms and kHoverMs at
            // 750, the hover fires at 1350 ms.
            state.hover->start();
            if (const QCursor* cursor = tool->GetCursor()) {
                // Two bitmap cursors share one shape value whatever their pictures, so a bitmap
                // cursor is set on each move, while the others are set only when the shape
                // changes.
                if (view->cursor().shape() != cursor->shape() || cursor->shape() == Qt::BitmapCursor)
                    view->setCursor(*cursor);
            }
            tool->DispatchMouseMove(view, flags, world);
            // The tool takes the move from the view: the position read-out
            // still follows the pointer, so the user sees where a click goes
            // (in the view as the move left it: a pan keeps the point
            // grabbed under the pointer).
            if (view->ClientToWorld(POINT{local.x(), local.y()}, world)) view->UpdateStatusTexts(&world);
            return true;
        case QEvent::MouseButtonPress:
            if (button == Qt::LeftButton && !control)
                tool->DispatchLButtonDown(view, flags, world);
            else if (button == Qt::LeftButton || button == Qt::MiddleButton)
                tool->DispatchMButtonDown(view, flags, world);
            else if (button == Qt::RightButton)
                tool->DispatchRButtonDown(view, flags, world);
            return true;
        case QEvent::MouseButtonRelease:
            if (button == Qt::LeftButton && !control)
                tool->DispatchLButtonUp(view, flags, world);
            else if (button == Qt::LeftButton || button == Qt::MiddleButton)
                tool->DispatchMButtonUp(view, flags, world);
            else if (button == Qt::RightButton)
                tool->DispatchRButtonUp(view, flags, world);
            return true;
        case QEvent::MouseButtonDblClick:
            // A plain left double click is the view's own.
            if (button == Qt::LeftButton && !control) return false;
            if (button == Qt::LeftButton || button == Qt::MiddleButton)
                tool->DispatchMButtonDblClk(view, flags, world);
            else if (button == Qt::RightButton)
                tool->DispatchRButtonDblClk(view, flags, world);
            return true;
        default:
            return false;
    }
}

void TrackViewFilter::OnHover(CKiv2View* view)
{
    auto it = views_.find(view);
    if (it == views_.end()) return;
    QemTrack* tool = ToolOf(view);
    if (!tool) return;
    _FPOINT world;
    // The stored point is in view pixels and is converted now, so a chart that moved under a
    // resting pointer gives the world point currently below it.
    if (!view->ClientToWorld(POINT{it->local.x(), it->local.y()}, world)) return;
    tool->DispatchMouseHover(view, it->flags, world);
}

// With a tool active, Enter and Escape are always consumed. A navigation key is consumed only if
// OnKeyCommand returns nonzero; otherwise the view handles it.
bool TrackViewFilter::OnKey(CKiv2View* view, QEvent* event)
{
    QemTrack* tool = ToolOf(view);
    if (!tool) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            tool->OnEnter(0, 7, 7);
            return true;
        case Qt::Key_Escape:
            tool->OnEscape();
            return true;
        default:
            break;
    }
    const int vk = NavigationKey(key->key());
    return vk && tool->OnKeyCommand(view, vk) != 0;
}
