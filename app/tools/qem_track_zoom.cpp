/*
 * Changes which part of the chart a view shows, by clicks, drags or points given as text when the
 * tool starts. Start either acts at once on the points it got or lets Prepare set up prompt,
 * cursor and saved state; presses and releases then lead to Apply, while Draw shows the figure
 * that belongs to the pointer. state_ is 1 while a drag from dragStart_ is running. The live pan
 * differs: Draw itself moves the view, and PaintPanFrame limits how often the result is painted.
 * End gives back what Prepare changed in the view and the display mode.
 */
#include "app/tools/qem_track_zoom.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <algorithm>
#include <cmath>

#include "app/shell/system_env_mgr.h"
#include "app/tools/track_host.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "util/ui/zu_res_modules.h"

namespace {

const QString kDragPrompt = QStringLiteral("ドラッグによる表示領域移動処理中　右（終了）");

// The tool's cursor resources; where the program has none, a magnifier
// with a plus or minus sign, and the closed hand for the live pan.
QCursor ToolCursor(int id)
{
    if (std::optional<QCursor> loaded = ZuResModules::Instance().LoadCursor(ZuResId(id))) return *loaded;
    if (id == 9305) return QCursor(Qt::ClosedHandCursor);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Two passes of the same strokes: the black one is 2 wide over a white one 4 wide, so a white
    // rim of 1 pixel keeps the sign visible on dark charts.
    for (const auto& [colour, width] : {std::pair{Qt::white, 4.0}, std::pair{Qt::black, 2.0}}) {
        p.setPen(QPen(colour, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 18, 18));
        p.drawLine(QPointF(17.5, 17.5), QPointF(29, 29));
        p.drawLine(QPointF(7, 11), QPointF(15, 11));
        if (id == 9301) p.drawLine(QPointF(11, 7), QPointF(11, 15));
    }
    p.end();
    // The hot spot is the centre of the lens: the circle runs from 2 to 20, so its middle is 11.
    return QCursor(pixmap, 11, 11);
}

// Null when the project or its display mode is missing; callers test for that and leave the switch
// alone.
DispModeParams* ModeParams(QemMgr* project)
{
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    return mode ? mode->GetParams() : nullptr;
}

}  // namespace

QemTrackZoom::QemTrackZoom() : QemTrackMiddleAsLeft(kLevel) {}

// Defined here and not in the header, which knows QTimer by a forward declaration: the unique_ptr
// needs the full type to delete it.
QemTrackZoom::~QemTrackZoom() = default;

// Whole milliseconds, rounded down: 60 Hz gives 16 and 144 Hz gives 6. The accepted rates keep the
// result between 4 and 41, so it is never zero. No view or no screen leaves the rate at 0 and so
// ends at 60 Hz.
int QemTrackZoom::FrameIntervalMs(const CKiv2View* view)
{
    const QScreen* screen = view ? view->screen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 0;
    // A screen that tells no rate (or a wild one) counts as 60 Hz.
    return static_cast<int>(1000 / (rate >= 24 && rate <= 240 ? rate : 60));
}

void QemTrackZoom::PaintPanFrame(CKiv2View* view, bool due)
{
    // A pointer reports moves faster than the screen shows frames (125 to
    // 1000 a second): each frame painted for them cost the CPU and showed
    // nothing more.
    const int interval = FrameIntervalMs(view);
    // The unsigned difference stays right when the 32-bit count wraps: a last frame at 4294967290
    // and a tick of 5 give 11.
    const uint32_t since = GetTrackHost().TickCount() - frameTick_;
    // frameTickSet_ lets the first frame through, since frameTick_ holds no real time before it.
    if (!due && frameTickSet_ && since < static_cast<uint32_t>(interval)) {
        frameView_ = view;
        // The timer belongs to the tool and dies with it, so the captured this cannot outlive the
        // object.
        if (!frameTimer_) {
            frameTimer_ = std::make_unique<QTimer>();
            frameTimer_->setSingleShot(true);
            frameTimer_->setTimerType(Qt::PreciseTimer);
            QObject::connect(frameTimer_.get(), &QTimer::timeout, [this] {
                if (!frameView_ || ended_) return;
                // The view has moved already: its frame waits for a paint
                // in progress rather than being lost.
                if (InPaint())
                    frameTimer_->start(1);
                else
                    PaintPanFrame(frameView_, true);
            });
        }
        // A running timer is not restarted, or a steady stream of moves would keep putting the
        // frame off. It waits for the rest of the interval: 16 ms with 5 gone leaves 11.
        if (!frameTimer_->isActive()) frameTimer_->start(interval - static_cast<int>(since));
        return;
    }
    if (frameTimer_) frameTimer_->stop();
    // Taken before the paint, so that the time spent painting counts towards the interval.
    frameTick_ = GetTrackHost().TickCount();
    frameTickSet_ = true;
    // While this is set, Draw leaves the live pan alone, so a figure drawn during this paint
    // cannot move the view and ask for another frame.
    panning_ = 1;
    view->RedrawPanFrame();
    panning_ = 0;
}

// Apply divides the view's size by this to zoom in and multiplies by it to zoom out, so it has to
// be above 1: a factor of 0.5 would swap the two directions.
double QemTrackZoom::ZoomFactor()
{
    const double f = SystemEnvMgr::GetZoomStep();
    return f <= 1 ? 2 : f;
}

// The arguments are either one option word or points, two texts to a point. One point stands for
// the press that starts a drag, two points for the whole action. The paths that return early never
// reach Prepare, so they have changed no prompt, cursor or display switch.
void QemTrackZoom::Start()
{
    QemTrack::Start();
    const CStringArray& args = GetArgs();
    const int mode = GetParam();
    if (!args.isEmpty() && mode == kCentre) oneShot_ = args[0] == QLatin1String("One") ? 1 : 0;
    // Both zoom modes end after one action unless "repeat" is the single argument. Points make the
    // list longer and so count as one-shot as well.
    if (mode == kZoomIn || mode == kZoomOut)
        oneShot_ = args.size() == 1 && args[0] == QLatin1String("repeat") ? 0 : 1;
    if (args.size() >= 2) {
        dragStart_ = rubberPoint_ = ParsePointArg(0);
        dragSet_ = true;
        state_ = 1;
        // A zoom out needs no second point. oneShot_ is 1 here, so Apply also finishes the tool.
        if (mode == kZoomOut) {
            Apply(dragStart_, dragStart_);
            return;
        }
        // Apply returns from this mode without finishing, hence the call here.
        if (mode == kCentre) {
            Apply(dragStart_, dragStart_);
            Finish();
            return;
        }
        if (mode == kLivePan && args.size() < 4) oneShot_ = 1;
    }
    if (args.size() >= 4) {
        Apply(dragStart_, ParsePointArg(2));
        // Zoom-in and live pan are complete with two points. For the other modes ended_ tells
        // whether Apply has finished the tool.
        if (mode == kZoomIn || mode == kLivePan || ended_) return;
    }
    Prepare();
    if (state_ == 1) {
        CaptureMouse(1);
        if (const QCursor* cursor = GetCursor(); cursor && captureView_) captureView_->setCursor(*cursor);
    }
    pressTick_ = GetTrackHost().TickCount();
}

void QemTrackZoom::Prepare()
{
    switch (GetParam()) {
        case kZoomIn:
            // A start with a point is already dragging and gets the prompt that OnLButtonDown
            // otherwise sets at the first press.
            SetPromptById(state_ == 1 ? 54210 : 53990);
            SetCursor(ToolCursor(9301));
            break;
        case kZoomOut:
            SetPromptById(53991);
            SetCursor(ToolCursor(9302));
            break;
        case kCentre:
            SetPromptById(53992);
            break;
        case kDragCopy: {
            if (!oneShot_) SetPrompt(kDragPrompt);
            ViewDocument* doc = GetDoc();
            // The first view of the document supplies the picture. It is a deep copy, so later
            // paints of the view do not alter what Draw shifts about.
            std::vector<CKiv2View*> views = doc ? GetTrackHost().Views(doc) : std::vector<CKiv2View*>();
            // The picture the view shows now: it follows the pointer.
            if (!views.empty()) panImage_ = views.front()->GetFrameImage().copy();
            break;
        }
        case kPlace:
            SetCursor(QCursor(Qt::ArrowCursor));
            // The target gives the width and height of the area to place; its centre is replaced
            // by the clicked point in Apply.
            if (ViewDocument* doc = GetDoc()) {
                std::vector<CKiv2View*> views = GetTrackHost().Views(doc);
                if (!views.empty()) placeViewPos_ = views.front()->GetZoomTarget();
            }
            break;
        case kLivePan:
            SetCursor(ToolCursor(9305));
            // The pan paints the view's frames itself, one a refresh.
            if (captureView_) captureView_->SetPanHold(true);
            // The old value is kept before the switch is set, and the flag tells End that there is
            // something to restore.
            if (DispModeParams* params = ModeParams(GetQemMgr())) {
                savedScrollSwitch_ = params->IndirectDraw;
                scrollSwitchSaved_ = true;
                params->IndirectDraw = 1;
            }
            break;
        default:
            break;
    }
}

// The order in the view is position, then scale, then paint: a position the view refuses leaves
// its scale and picture as they were. Without a captured view nothing moves, but the drag still
// ends below. Centring is the one mode that returns early and leaves finishing to its callers.
void QemTrackZoom::Apply(const _FPOINT& p1, const _FPOINT& p2)
{
    CKiv2View* view = captureView_;
    const int mode = GetParam();
    if (view) {
        const double s = view->GetScale();
        ViewPos pos;
        view->GetViewPos(pos);
        switch (mode) {
            case kZoomIn: {
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                // The distance is measured in pixels, so that what counts as a click does not
                // depend on the zoom.
                ToDevice(view, p1, x1, y1);
                ToDevice(view, p2, x2, y2);
                // One short side is enough, as such a strip gives no useful rectangle. A drag from
                // (60, 40) to (63, 90) is 3 apart in x, so it zooms by the step about the
                // midpoint.
                if (std::fabs(x1 - x2) < kClickPixels || std::fabs(y1 - y2) < kClickPixels) {
                    const double f = ZoomFactor();
                    pos.cx = (p1.x + p2.x) / 2;
                    pos.cy = (p1.y + p2.y) / 2;
                    pos.width /= f;
                    pos.height /= f;
                    if (view->SetViewPos(pos, 0)) {
                        view->SetScale(s / f, 0, 0);
                        view->Redraw(0);
                    }
                } else {
                    // The drag may run in any direction, so the corners are sorted first.
                    const FRect rect(std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x),
                                     std::max(p1.y, p2.y));
                    if (view->ZoomToRect(rect, 0)) view->Redraw(0);
                }
                break;
            }
            case kZoomOut: {
                const double f = ZoomFactor();
                pos.cx = p1.x;
                pos.cy = p1.y;
                pos.width *= f;
                pos.height *= f;
                if (view->SetViewPos(pos, 0)) {
                    view->SetScale(s * f, 0, 0);
                    view->Redraw(0);
                }
                break;
            }
            case kCentre:
                pos.cx = p1.x;
                pos.cy = p1.y;
                if (view->SetViewPos(pos, 0)) {
                    view->SetScale(s, 0, 0);
                    // Painted at once; the event loop then goes on (no
                    // nested loop).
                    centering_ = 1;
                    // centering_ keeps Draw from putting the cross hair into this paint.
                    view->Redraw(1);
                    centering_ = 0;
                }
                rubberPoint_ = p1;
                state_ = 0;
                return;
            case kDragCopy:
            case kLivePan:
                // The centre moves against the drag: pulling the chart 20 to the right moves the
                // centre 20 to the left. In a live pan the moves have already shifted the view, so
                // just the offset since the last one is left.
                pos.cx -= p2.x - p1.x;
                pos.cy -= p2.y - p1.y;
                if (view->SetViewPos(pos, 0)) {
                    view->SetScale(s, 0, 0);
                    view->Redraw(0);
                }
                break;
            case kPlace: {
                ViewPos place = placeViewPos_;
                place.cx = p1.x;
                place.cy = p1.y;
                if (view->SetViewPos(place, 0)) view->Redraw(0);
                break;
            }
            default:
                break;
        }
    }
    state_ = 0;
    // Zooming with "repeat" is what keeps the tool running here; it lets the mouse go and waits
    // for the next press.
    if (oneShot_ || (mode != kZoomIn && mode != kZoomOut))
        Finish();
    else
        CaptureMouse(0);
}

// One-point modes act on the press. The others start a drag with the first press; a press while a
// drag is running, as after a start with a point, gives its end point.
void QemTrackZoom::OnLButtonDown(CKiv2View*, unsigned, const _FPOINT& point)
{
    pressTick_ = GetTrackHost().TickCount();
    const int mode = GetParam();
    if (mode == kZoomOut || mode == kCentre || mode == kPlace) {
        DrawRubber(point, 1);
        Apply(point, point);
        if (mode == kCentre && oneShot_) Finish();
        return;
    }
    if (state_ == 0) {
        rubberPoint_ = dragStart_ = point;
        dragSet_ = true;
        state_ = 1;
        if (mode == kZoomIn)
            SetPromptById(54210);
        else
            SetPrompt(kDragPrompt);
        CaptureMouse(1);
        return;
    }
    DrawRubber(point, 1);
    Apply(dragStart_, point);
    if (mode == kLivePan && oneShot_) Finish();
}

// Only the drag modes act on a release. The live pan asks for dragSet_ alone, because a move
// without a button may have cleared state_ before the release comes.
void QemTrackZoom::OnLButtonUp(CKiv2View*, unsigned, const _FPOINT& point)
{
    const int mode = GetParam();
    if (mode != kZoomIn && mode != kDragCopy && mode != kLivePan) return;
    // A release that no press or point started (the click that chose the
    // command) would zoom or pan from nowhere.
    if (!dragSet_ || (mode != kLivePan && state_ != 1)) return;
    // A frame still waiting is shown first: the release's whole paint
    // then follows the picture of the last move, as a frame at each move did.
    if (mode == kLivePan && frameTimer_ && frameTimer_->isActive() && frameView_ && !InPaint()) {
        frameTimer_->stop();
        PaintPanFrame(frameView_, true);
    }
    DrawRubber(point, 1);
    Apply(dragStart_, point);
}

void QemTrackZoom::OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    // Cleared before the base class handles the move, since Draw moves the view only while state_
    // is 1. The middle button counts as well as the left one.
    if (GetParam() == kLivePan && !(flags & (kLButton | kMButton))) state_ = 0;
    QemTrack::OnMouseMove(view, flags, point);
}

void QemTrackZoom::OnEscape()
{
    DrawRubber(rubberPoint_, 1);
    const int mode = GetParam();
    // The drag copy never moved the view, so a full paint brings the old picture back. A live pan
    // stays where it has got to; its start position is not restored.
    if ((mode == kDragCopy || mode == kLivePan) && captureView_) {
        panning_ = 1;
        captureView_->Redraw(1);
        panning_ = 0;
    }
    Finish();
}

void QemTrackZoom::End()
{
    // Restoring must happen once: a later call would overwrite the switch with a stale value.
    if (ended_) return;
    // No waiting frame may paint after the tool has ended.
    if (frameTimer_) frameTimer_->stop();
    if (GetParam() == kLivePan && captureView_) captureView_->SetPanHold(false);
    SetPrompt(QString());
    if (GetParam() == kLivePan && scrollSwitchSaved_) {
        if (DispModeParams* params = ModeParams(GetQemMgr())) params->IndirectDraw = savedScrollSwitch_;
        scrollSwitchSaved_ = false;
    }
    QemTrack::End();
}

// Shows the figure of the mode at the pointer. Where FigurePainter gives a painter the figure is
// painted; otherwise its region is recorded with AddFigureRegion, so both branches must describe
// the same pixels.
void QemTrackZoom::Draw(CKiv2View* view, const _FPOINT& point, int erase)
{
    QemMgr* project = GetQemMgr();
    const bool crossHair = project && project->GetSysEnv() && project->GetSysEnv()->CrossHair1 != 0;
    switch (GetParam()) {
        case kZoomIn:
            if (state_ == 1)
                DrawDragFrame(view, dragStart_, point);
            else if (crossHair)
                DrawCrossHair(view, point);
            return;
        case kZoomOut:
            if (crossHair) DrawCrossHair(view, point);
            return;
        case kCentre:
            if (!centering_) DrawCrossHair(view, point);
            return;
        case kDragCopy: {
            if (state_ != 1) return;
            if (!captureView_) {
                Finish();
                return;
            }
            if (view != captureView_) return;
            if (QPainter* p = FigurePainter(view)) {
                double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                ToDevice(view, dragStart_, x0, y0);
                ToDevice(view, point, x1, y1);
                // Whole pixels keep the copy sharp. From (50, 50) to (70, 70) both shifts are 20,
                // which leaves 20 columns at the left and 20 rows at the top to fill.
                const int dx = int(std::lround(x1 - x0)), dy = int(std::lround(y1 - y0));
                const int w = view->width(), h = view->height();
                // The strips the shifted picture leaves uncovered are white.
                if (dx < 0) p->fillRect(w + dx, 0, -dx, h, Qt::white);
                if (dx > 0) p->fillRect(0, 0, dx, h, Qt::white);
                if (dy < 0) p->fillRect(0, h + dy, w, -dy, Qt::white);
                if (dy > 0) p->fillRect(0, 0, w, dy, Qt::white);
                p->drawImage(dx, dy, panImage_);
            } else {
                AddFigureRegion(view, QRegion(view->rect()));
            }
            return;
        }
        case kPlace:
            DrawCenteredFrame(view, point, placeViewPos_.width, placeViewPos_.height);
            return;
        case kLivePan: {
            // The view may move for a pointer move alone, not while a figure is being erased or a
            // paint is running.
            if (state_ != 1 || erase || panning_ || InPaint()) return;
            if (!captureView_) {
                Finish();
                return;
            }
            if (view != captureView_) return;
            ViewPos pos;
            view->GetViewPos(pos);
            // Brings the grabbed point back under the pointer: grabbed at x 500 with the pointer
            // now over 530, the centre moves by -30 and the same pixel shows 500 again.
            pos.cx += dragStart_.x - point.x;
            pos.cy += dragStart_.y - point.y;
            if (view->SetViewPos(pos, 0)) {
                view->SetScale(view->GetScale(), 0, 0);
                PaintPanFrame(view);
            }
            return;
        }
        default:
            return;
    }
}

void QemTrackZoom::DrawDragFrame(CKiv2View* view, const _FPOINT& p1, const _FPOINT& p2)
{
    POINT a, b;
    if (!view || !view->WorldToClient(p1, a) || !view->WorldToClient(p2, b)) return;
    // Normalizing accepts the two corners in any order.
    const QRect rect = QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).normalized();
    const QRegion band = Band(rect, kFrameBand);
    if (QPainter* p = FigurePainter(view))
        InvertBand(*p, band);
    else
        AddFigureRegion(view, band);
}

void QemTrackZoom::DrawCenteredFrame(CKiv2View* view, const _FPOINT& centre, double width, double height)
{
    POINT c;
    if (!view || !view->WorldToClient(centre, c)) return;
    const int hw = int(WorldLengthToPixels(view, width, 1) / 2);
    const int hh = int(WorldLengthToPixels(view, height, 0) / 2);
    // A QRect made from two points includes both corners, so a half width of 25 gives 51 pixels
    // with the centre in the middle.
    const QRect rect(QPoint(c.x - hw, c.y - hh), QPoint(c.x + hw, c.y + hh));
    const QRegion band = Band(rect, SystemEnvMgr::GetThinRectHair() ? 1 : kFrameBand);
    if (QPainter* p = FigurePainter(view))
        InvertBand(*p, band);
    else
        AddFigureRegion(view, band);
}

// Takes the straight distance between the two device points, so the length is also right when a
// world axis does not run along a screen axis. Returns 0 when the origin cannot be converted.
double QemTrackZoom::WorldLengthToPixels(CKiv2View* view, double length, int alongX)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!ToDevice(view, _FPOINT(0, 0), x0, y0)) return 0;
    ToDevice(view, alongX ? _FPOINT(length, 0) : _FPOINT(0, length), x1, y1);
    return std::hypot(x1 - x0, y1 - y0);
}
