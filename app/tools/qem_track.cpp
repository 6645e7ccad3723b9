/*
 * Base of the mouse tools: it ties a tool to one project, sends mouse events to the view under the
 * pointer and keeps the tool's moving figure on the chart. Draw, supplied by the tool, serves two
 * ends: outside painting it reports the region the figure covers, and inside PaintFigure it paints
 * with the painter from FigurePainter. DrawRubber collects those regions and marks them for
 * repainting. The press time is shifted by the time spent drawing, so slow redraws do not turn a
 * click into a drag. Prompts, aperture sizes and the axis and guide locks are shared by the tools.
 */
#include "app/tools/qem_track.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <cmath>

#include "app/shell/system_env_mgr.h"
#include "app/tools/track_host.h"
#include "app/tools/track_view_filter.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The pointer's last place in screen coordinates, shared by all tools. It counts only while
// g_havePointer is set; otherwise the host is asked for the cursor.
QPoint g_lastPointer;
bool g_havePointer = false;

// A COLORREF holds red in its lowest byte, so 255 is pure red.
QColor Colour(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// XOR where the device can (raster images and the widgets' raster backing
// stores), as the figures always were: drawing twice restores the chart,
// and the figure stays visible on dark and light ground alike.
void UseXor(QPainter& painter)
{
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
}

}  // namespace

QemTrack::QemTrack(int level) : ZuTrack(level)
{
    SetCursor(QCursor(Qt::CrossCursor));
    TrackHost& host = GetTrackHost();
    ViewDocument* doc = host.ActiveDocument();
    QemMgr* project = doc ? doc->GetQemMgr() : nullptr;
    if (project) {
        projectId_ = project->GetId();
        // Millimetres to pixels: a size of 5 at 96 pixels an inch gives 5 x 96 / 25.4, about 18.9.
        // The value is fixed here for drawing, while ApertureWorldSize works it out anew.
        apertureRadius_ = project->GetApertureSize() * SystemEnvMgr::GetLogPixels() / 25.4;
    }
    homeView_ = host.ActiveView();
    captureView_ = homeView_;
    currentView_ = homeView_;
    pressTick_ = paintStartTick_ = savedPressTick_ = host.TickCount();
    ZuTrack::SetStartResult(kStartResult);
    if (doc) {
        for (CKiv2View* view : host.Views(doc)) TrackViewFilter::Attach(view);
    }
    // Attached separately because there can be an active view without an active document.
    if (homeView_) TrackViewFilter::Attach(homeView_);
}

QemTrack::~QemTrack() { GetTrackHost().ForgetTool(this); }

// ---- document, views and the stack ----

ViewDocument* QemTrack::GetDoc() const
{
    // Compares project ids, so the answer is null while another project is active and comes back
    // when the tool's own is active again. The project, the current layer and IsValid all go
    // through here, so callers must expect null at any time.
    if (projectId_ == 0) return nullptr;
    ViewDocument* doc = GetTrackHost().ActiveDocument();
    QemMgr* project = doc ? doc->GetQemMgr() : nullptr;
    return project && project->GetId() == projectId_ ? doc : nullptr;
}

QemMgr* QemTrack::GetQemMgr() const
{
    ViewDocument* doc = GetDoc();
    return doc ? doc->GetQemMgr() : nullptr;
}

QemLayer* QemTrack::GetCurLayer() const
{
    QemMgr* project = GetQemMgr();
    return project ? project->GetCurLayer() : nullptr;
}

QemTrack* QemTrack::GetActiveQemTrack() { return dynamic_cast<QemTrack*>(ZuTrack::GetActive()); }

bool QemTrack::IsValid() { return GetDoc() != nullptr; }

void QemTrack::Start()
{
    if (homeView_) homeView_->setFocus(Qt::OtherFocusReason);
}

// Switching on fails only without a current view. A view that is not visible gets no grab, yet the
// tool still counts as busy. Switching off releases whichever widget holds the mouse.
int QemTrack::CaptureMouse(int on)
{
    if (on) {
        if (!currentView_) return 0;
        captureView_ = currentView_;
        if (captureView_->isVisible()) captureView_->grabMouse();
        SetBusy(true);
        return 1;
    }
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    SetBusy(false);
    return 1;
}

void QemTrack::Finish()
{
    // PopActive acts on the active tool. One that is not active ends itself instead, so that it
    // does not take another off the stack.
    if (ZuTrack::GetActive() == this)
        ZuTrack::PopActive();
    else
        End();
}

void QemTrack::Cancel() { Finish(); }

void QemTrack::End()
{
    // Makes a second End harmless to the prompt and the cursor, which by then may belong to
    // another tool.
    if (ended_) return;
    if (IsBusy()) CaptureMouse(0);
    ZuTrack::End();
    // Erased before ended_ is set, while the figure still counts as shown, so its region gets
    // marked for repainting.
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    SetPrompt(QString());
    ended_ = 1;
    if (ViewDocument* doc = GetDoc()) {
        for (CKiv2View* view : GetTrackHost().Views(doc)) view->unsetCursor();
    }
}

int QemTrack::OnFunctionKey(unsigned virtualKey) { return virtualKey == unsigned(kVkF2) ? 1 : 0; }

CKiv2View* QemTrack::GetView() { return GetTrackHost().ActiveView(); }

int QemTrack::HeldLongerThanDragTime()
{
    // The difference is read as signed, so it holds when the 32-bit tick count wraps. Pressed at
    // 0xFFFFFFF0 with a drag time of 200, due is 0xB8: a tick of 0xFFFFFFF8 gives -192, not yet
    // held, and 0xB9 gives 1, held. Exactly at due still answers 0.
    const uint32_t due = pressTick_ + uint32_t(SystemEnvMgr::GetDragTime());
    return int32_t(GetTrackHost().TickCount() - due) > 0 ? 1 : 0;
}

// ---- paint hooks ----

void QemTrack::BeforePaint(CKiv2View* view)
{
    // Both ticks are kept for AfterPaint, so the two hooks must be called as a pair. The saved
    // background goes because the chart under it is about to change.
    paintStartTick_ = GetTrackHost().TickCount();
    savedPressTick_ = pressTick_;
    FreeBackground(view);
    ++inPaintHook_;
    Draw(view, rubberPoint_, 1);
    --inPaintHook_;
}

void QemTrack::AfterPaint(CKiv2View* view)
{
    // Moves the press time on by the length of the paint: pressed at 1000 and painted from 1500 to
    // 1800, it becomes 1300. The paint thus does not count as holding the button.
    pressTick_ = GetTrackHost().TickCount() - paintStartTick_ + savedPressTick_;
    if (view) {
        // After a scroll or zoom the still pointer lies over another place, so the figure's point
        // is worked out again. If that fails, the old point stays.
        const QPoint global = g_havePointer ? g_lastPointer : GetTrackHost().CursorPos();
        const QPoint local = view->mapFromGlobal(global);
        _FPOINT world;
        if (view->ClientToWorld(POINT{local.x(), local.y()}, world)) rubberPoint_ = world;
    }
    ++inPaintHook_;
    Draw(view, rubberPoint_, 0);
    --inPaintHook_;
}

void QemTrack::NotePointer(const QPoint& global)
{
    g_lastPointer = global;
    g_havePointer = true;
}

void QemTrack::ForgetPointer() { g_havePointer = false; }

// ---- timers and keys ----

void QemTrack::OnTimer(CKiv2View* view, int id)
{
    // Works once for each SetTimer: the timer is stopped, then the standing prompt replaces the
    // passing text or error.
    if (id != kPromptTimer) return;
    GetTrackHost().KillTimer(view, id);
    ShowStatus(prompt_, 0);
}

void QemTrack::OnEnter(int, int, int)
{
    if (!enterEnabled_ || !GetQemMgr() || !GetCurLayer() || !captureView_) return;
    captureView_ = currentView_;
    // In the middle of a drag the grab moves to the view entered, so that later mouse events are
    // sent to that one.
    if (IsBusy() && currentView_) {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        if (currentView_->isVisible()) currentView_->grabMouse();
    }
}

int QemTrack::OnKeyCommand(CKiv2View* view, int virtualKey)
{
    if (!view) return 0;
    switch (virtualKey) {
        case kVkPrior:
        case kVkNext:
            // Zooming and scrolling run between the two paint hooks, which take the figure off the
            // old picture, put it on the new one and correct the press time.
            BeforePaint(view);
            if (virtualKey == kVkPrior)
                view->ZoomIn();
            else
                view->ZoomOut();
            AfterPaint(view);
            return 1;
        // Taken by the tool without any effect, so the caller does not act on it.
        case kVkEnd:
            return 1;
        // Centres the view on the place under the pointer, then moves the cursor to where that
        // place now lies. The new position is noted, or later steps would work from the old one.
        // The key counts as handled even when the pointer has no world position.
        case kVkHome: {
            const QPoint global = g_havePointer ? g_lastPointer : GetTrackHost().CursorPos();
            const QPoint local = view->mapFromGlobal(global);
            _FPOINT world;
            if (!view->ClientToWorld(POINT{local.x(), local.y()}, world)) return 1;
            view->CenterOn(world, 0);
            view->Redraw(0);
            POINT moved;
            if (view->WorldToClient(world, moved)) {
                const QPoint to = view->mapToGlobal(QPoint(moved.x, moved.y));
                GetTrackHost().SetCursorPos(to);
                NotePointer(to);
            }
            return 1;
        }
        case kVkLeft:
        case kVkRight:
            BeforePaint(view);
            view->ScrollHorz(virtualKey == kVkLeft ? CKiv2View::SB_LINELEFT : CKiv2View::SB_LINERIGHT);
            AfterPaint(view);
            return 1;
        case kVkUp:
        case kVkDown:
            BeforePaint(view);
            view->ScrollVert(virtualKey == kVkUp ? CKiv2View::SB_LINEUP : CKiv2View::SB_LINEDOWN);
            AfterPaint(view);
            return 1;
        default:
            return 0;
    }
}

// ---- mouse ----

void QemTrack::OnMouseMove(CKiv2View*, unsigned, const _FPOINT& point)
{
    // Erasing must come first and with the old point. It also sets rubberShown_ to 0, which lets
    // the test below draw at the new one.
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    rubberPoint_ = point;
    if (!rubberShown_) DrawRubber(rubberPoint_, 0);
}

// While a view grabs the mouse it gets events from outside its area too. If the point falls
// outside, as client x 800 does in a view 800 wide, another visible view of the document at that
// screen position takes over, and point is rewritten in its world coordinates. If none is found,
// the view and point stay as given. Either way currentView_ is updated.
CKiv2View* QemTrack::FindViewUnderCursor(CKiv2View* view, _FPOINT& point)
{
    if (view && QWidget::mouseGrabber() == view) {
        POINT client;
        if (view->WorldToClient(point, client) &&
            (client.x < 0 || client.y < 0 || client.x >= view->width() || client.y >= view->height())) {
            const QPoint global = view->mapToGlobal(QPoint(client.x, client.y));
            if (ViewDocument* doc = GetDoc()) {
                for (CKiv2View* other : GetTrackHost().Views(doc)) {
                    if (other == view || !other->isVisible()) continue;
                    const QPoint local = other->mapFromGlobal(global);
                    if (!other->rect().contains(local)) continue;
                    _FPOINT world;
                    if (!other->ClientToWorld(POINT{local.x(), local.y()}, world)) continue;
                    currentView_ = other;
                    point = world;
                    return other;
                }
            }
        }
    }
    currentView_ = view;
    return view;
}

// Works on a copy of the point because FindViewUnderCursor may rewrite it. The handler then gets a
// view and a point that belong together.
#define KIV_TRACK_DISPATCH(name, slot)                                         \
    void QemTrack::name(CKiv2View* view, unsigned flags, const _FPOINT& point) \
    {                                                                          \
        _FPOINT p = point;                                                     \
        CKiv2View* target = FindViewUnderCursor(view, p);                      \
        slot(target, flags, p);                                                \
    }
KIV_TRACK_DISPATCH(DispatchMouseMove, OnMouseMove)
KIV_TRACK_DISPATCH(DispatchLButtonDown, OnLButtonDown)
KIV_TRACK_DISPATCH(DispatchRButtonDown, OnRButtonDown)
KIV_TRACK_DISPATCH(DispatchMButtonDown, OnMButtonDown)
KIV_TRACK_DISPATCH(DispatchLButtonUp, OnLButtonUp)
KIV_TRACK_DISPATCH(DispatchRButtonUp, OnRButtonUp)
KIV_TRACK_DISPATCH(DispatchMButtonUp, OnMButtonUp)
KIV_TRACK_DISPATCH(DispatchRButtonDblClk, OnRButtonDblClk)
KIV_TRACK_DISPATCH(DispatchMButtonDblClk, OnMButtonDblClk)
#undef KIV_TRACK_DISPATCH

void QemTrack::DispatchMouseHover(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    // Hover and leave go to the view that sent them and do not change currentView_.
    OnMouseHover(view, flags, point);
}

void QemTrack::DispatchMouseLeave(CKiv2View* view) { OnMouseLeave(view); }

// ---- the figure ----

void QemTrack::DrawRubber(const _FPOINT& point, int erase)
{
    ViewDocument* doc = GetDoc();
    if (!doc) return;
    TrackHost& host = GetTrackHost();
    const uint32_t start = host.TickCount();
    for (CKiv2View* view : host.Views(doc)) {
        QRegion covered;
        // While collect_ is set, AddFigureRegion gathers into covered instead of marking the view.
        // The former value is put back so that nested calls keep their own collection.
        QRegion* const outer = collect_;
        collect_ = &covered;
        Draw(view, point, erase);
        collect_ = outer;
        if (erase) {
            // Adds the region recorded when the figure was shown, so all of it is repainted even
            // if Draw now reports a different one.
            covered += shown_.take(view);
        } else {
            shown_[view] = covered;
        }
        if (!covered.isEmpty()) TrackViewFilter::MarkFigure(view, covered);
    }
    rubberShown_ = erase ? 0 : 1;
    // Pushes the press time on by the drawing time, for the same reason as in AfterPaint.
    pressTick_ += host.TickCount() - start;
}

void QemTrack::AddFigureRegion(CKiv2View* view, const QRegion& region)
{
    // The region is collected within DrawRubber, ignored during painting and otherwise marked at
    // once.
    if (!view || region.isEmpty()) return;
    if (collect_) {
        *collect_ += region;
        return;
    }
    if (!InPaint()) TrackViewFilter::MarkFigure(view, region);
}

QPainter* QemTrack::FigurePainter(CKiv2View* view) const
{
    // Null tells a drawing method to report its region rather than paint. The painter is given
    // just for the view being painted.
    return figurePainter_ && figureView_ == view ? figurePainter_ : nullptr;
}

void QemTrack::PaintFigure(CKiv2View* view, QPainter& painter)
{
    // The saved background is painted first, so the figure lies on top of it.
    for (ViewList& saved : backgrounds_) {
        if (saved.window == view && !saved.image.isNull())
            painter.drawImage(saved.client.topLeft(), saved.image);
    }
    if (!rubberShown_ || ended_) return;
    figurePainter_ = &painter;
    figureView_ = view;
    painter.save();
    Draw(view, rubberPoint_, 0);
    painter.restore();
    // The painter belongs to the caller and is valid for this call alone, so both pointers are
    // cleared again.
    figurePainter_ = nullptr;
    figureView_ = nullptr;
}

bool QemTrack::ToDevice(CKiv2View* view, const _FPOINT& world, double& x, double& y)
{
    _FPOINT d;
    if (!view || !view->WorldToDevice(world, d)) return false;
    x = d.x;
    y = d.y;
    return true;
}

QRegion QemTrack::Band(const QRect& rect, int width)
{
    // A frame of the given width inside the rectangle: 100 x 50 with width 2 leaves out an inner
    // 96 x 46. If the rectangle is too thin for an inner part, say 3 wide with width 2, the whole
    // of it is the band.
    const QRect outer = rect.normalized();
    QRegion band(outer);
    const QRect inner = outer.adjusted(width, width, -width, -width);
    if (inner.isValid()) band -= QRegion(inner);
    return band;
}

void QemTrack::InvertBand(QPainter& painter, const QRegion& band)
{
    // The halftone brush inverts every other pixel.
    painter.save();
    // The fill covers the bounding box, and the clip cuts it down to the band while keeping any
    // clip already set.
    painter.setClipRegion(band, Qt::IntersectClip);
    UseXor(painter);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.fillRect(band.boundingRect(), QBrush(Qt::white, Qt::Dense4Pattern));
    painter.restore();
}

void QemTrack::DrawCrossHair(CKiv2View* view, const _FPOINT& point)
{
    POINT c;
    if (!view || !view->WorldToClient(point, c)) return;
    const int w = view->width(), h = view->height();
    if (QPainter* p = FigurePainter(view)) {
        p->save();
        UseXor(*p);
        p->setPen(QPen(Colour(kGuideGrey), 0));
        p->drawLine(0, c.y, w, c.y);
        p->drawLine(c.x, 0, c.x, h);
        p->restore();
        return;
    }
    // Must cover the pixels painted above, or traces would stay behind; drawLine includes its end
    // point, hence the extra pixel.
    AddFigureRegion(view, QRegion(0, c.y, w + 1, 1) + QRegion(c.x, 0, 1, h + 1));
}

void QemTrack::DrawAperture(CKiv2View* view, const _FPOINT& point)
{
    if (apertureRadius_ <= 0) return;
    double x = 0, y = 0;
    if (!ToDevice(view, point, x, y)) return;
    const double r = apertureRadius_;
    // With x at 100 and a radius of 18.9, left is 81 and right is 120, so the box spans pixels 81
    // to 119.
    const int left = int(ZuGeom::RoundToInt(x - r)), top = int(ZuGeom::RoundToInt(y - r));
    const int right = int(ZuGeom::RoundToInt(x + r)) + 1, bottom = int(ZuGeom::RoundToInt(y + r)) + 1;
    // GDI boxes leave out their right and bottom edges.
    const QRect box(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (QPainter* p = FigurePainter(view)) {
        QemMgr* project = GetQemMgr();
        const bool circle = project && project->GetSysEnv() && project->GetSysEnv()->ApertureMode == 1;
        p->save();
        UseXor(*p);
        p->setPen(QPen(Colour(kGuideGrey), 0, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        // An outline reaches one pixel past its rectangle's size, so the size is cut by one to end
        // on the box's last pixel.
        const QRect outline(box.topLeft(), box.size() - QSize(1, 1));
        if (circle)
            p->drawEllipse(outline);
        else
            p->drawRect(outline);
        p->restore();
        return;
    }
    AddFigureRegion(view, QRegion(box.adjusted(-1, -1, 1, 1)));
}

// ---- backgrounds ----

void QemTrack::SaveBackground(QWidget* window)
{
    if (!window) return;
    for (const ViewList& saved : backgrounds_) {
        // The first copy stays until FreeBackground: saving again must not replace it with a
        // picture that already has the figure on it.
        if (saved.window == window) return;
    }
    ViewList saved;
    saved.window = window;
    saved.client = window->rect();
    if (auto* view = qobject_cast<CKiv2View*>(window))
        saved.image = view->GetFrameImage().copy(saved.client);
    else
        saved.image = window->grab().toImage();
    backgrounds_.push_back(std::move(saved));
}

// Paints nothing itself. For a chart view it marks the whole area, and PaintFigure then draws the
// saved image; the entry stays in the list.
void QemTrack::RestoreBackground(QWidget* window)
{
    for (const ViewList& saved : backgrounds_) {
        if (saved.window != window) continue;
        if (auto* view = qobject_cast<CKiv2View*>(window))
            TrackViewFilter::MarkFigure(view, QRegion(saved.client));
        else if (window)
            window->update(saved.client);
        return;
    }
}

void QemTrack::FreeBackground(QWidget* window)
{
    for (auto it = backgrounds_.begin(); it != backgrounds_.end(); ++it) {
        if (it->window == window) {
            backgrounds_.erase(it);
            return;
        }
    }
}

// ---- prompts ----

void QemTrack::ShowStatus(const QString& text, COLORREF colour)
{
    // The status bar must not take the focus from where the user works.
    QWidget* focus = QApplication::focusWidget();
    GetTrackHost().SetStatusText(homeView_, 1, text, colour);
    if (focus && QApplication::focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
}

// With next given, text shows at first and the timer later puts *next in its place, since prompt_
// already holds it. Without a home view no timer runs and text stays.
void QemTrack::SetPrompt(const QString& text, const QString* next)
{
    ShowStatus(text, 0);
    prompt_ = text;
    if (next) {
        prompt_ = *next;
        if (homeView_) GetTrackHost().SetTimer(homeView_, kPromptTimer, kPromptDelayMs, this);
    }
}

void QemTrack::SetPromptById(int id, int nextId)
{
    const QString text = id ? LoadToolString(id) : QString();
    if (nextId) {
        const QString next = LoadToolString(nextId);
        SetPrompt(text, &next);
    } else {
        SetPrompt(text);
    }
}

void QemTrack::ShowError(const QString& text)
{
    // Leaves prompt_ alone, so when the timer fires the prompt from before the error returns.
    ShowStatus(text, 255);
    GetTrackHost().Beep();
    if (homeView_) GetTrackHost().SetTimer(homeView_, kPromptTimer, kPromptDelayMs, this);
}

void QemTrack::ShowErrorById(int id) { ShowError(LoadToolString(id)); }

// The host's string table goes first; an id unknown to both gives an empty string.
QString QemTrack::LoadToolString(int id)
{
    const QString text = GetTrackHost().LoadString(id);
    if (!text.isEmpty()) return text;
    // The prompts the tools carry themselves, for a program without them
    // in its string table.
    switch (id) {
        case 53990:
            return QStringLiteral("拡大処理中...");
        case 53991:
            return QStringLiteral("縮小処理　　左（中心点指定）　　右（キャンセル）");
        case 53992:
            return QStringLiteral("センタリング　　左（中心点）　　右（キャンセル）");
        case 54210:
            return QStringLiteral("拡大処理（範囲指定中）  　　ESC(キャンセル）");
        default:
            return QString();
    }
}

// ---- geometry ----

int QemTrack::ApertureWorldSize(CKiv2View* view, _FPOINT& out)
{
    QemMgr* project = GetQemMgr();
    if (!view || !project) return 0;
    const double pixels = project->GetApertureSize() * SystemEnvMgr::GetLogPixels() / 25.4;
    return view->PixelSizeInWorld(pixels, out);
}

int QemTrack::StartApertureHits(CKiv2View* view, ElmHitList& hits, double& scale)
{
    _FPOINT tolerance;
    // On failure neither hits nor scale has been touched, so the caller must stop on 0.
    if (!ApertureWorldSize(view, tolerance)) return 0;
    hits.SetTolerance(tolerance.x, tolerance.y);
    scale = 0;
    view->QueryScale(scale);
    return 1;
}

void QemTrack::SetAnchor(const _FPOINT& point)
{
    anchor_ = point;
    anchorOn_ = 1;
}

// Drops the guide line as well as the anchor.
void QemTrack::ClearAnchor()
{
    guideOn_ = 0;
    anchorOn_ = 0;
}

// Sets the lock line through b, a quarter turn from the direction of a to b. Layers in degrees are
// converted to UTM first, because a right angle on the ground is not one in degrees.
void QemTrack::SetGuideLine(const _FPOINT& a, const _FPOINT& b)
{
    _FPOINT from = a, to = b;
    QemLayer* layer = GetCurLayer();
    if (layer && layer->IsDegree()) {
        layer->DataToUtm(a, from);
        layer->DataToUtm(b, to);
    }
    guidePoint_ = to;
    const double angle = ZuGeom::Angle2Pi(to.x - from.x, to.y - from.y) + kHalfPi;
    guideSin_ = std::sin(angle);
    guideCos_ = std::cos(angle);
    guideOn_ = 1;
}

// The axis lock goes before the guide lock when both apply. With the anchor at (100, 100), a point
// at (130, 110) becomes (130, 100), as the larger offset keeps its axis; equal offsets keep x. If
// no lock applies, out equals in and the answer is 0.
int QemTrack::Constrain(const _FPOINT& in, _FPOINT& out, unsigned request)
{
    out = in;
    if (anchorOn_ && (request & kLockAxis)) {
        if (std::fabs(in.x - anchor_.x) >= std::fabs(in.y - anchor_.y))
            out = _FPOINT(in.x, anchor_.y, in.z);
        else
            out = _FPOINT(anchor_.x, in.y, in.z);
        return 1;
    }
    if (guideOn_ && (request & kLockGuide)) {
        QemLayer* layer = GetCurLayer();
        const bool degree = layer && layer->IsDegree();
        _FPOINT p = in;
        if (degree) layer->DataToUtm(in, p);
        // The signed distance along the guide to the foot of the perpendicular from p. With the
        // guide through (10, 0), cosine 0 and sine 1, the point (14, 7) gives t = 7 and lands on
        // (10, 7).
        const double t = guideCos_ * (p.x - guidePoint_.x) + guideSin_ * (p.y - guidePoint_.y);
        _FPOINT projected(guidePoint_.x + guideCos_ * t, guidePoint_.y + guideSin_ * t, in.z);
        if (degree) {
            _FPOINT back;
            if (layer->UtmToData(projected, back)) projected = back;
        }
        out = projected;
        return 1;
    }
    return 0;
}

// Reads the argument at index as x and the next as y. A missing layer, an index without a
// following argument or text that cannot be read all give (0, 0, 0), the same as a real origin.
_FPOINT QemTrack::ParsePointArg(int index)
{
    _FPOINT out(0, 0, 0);
    const CStringArray& args = GetArgs();
    QemLayer* layer = GetCurLayer();
    if (!layer || index < 0 || index + 1 >= args.size()) return out;
    _FPOINT read(0, 0, 0);
    if (!layer->ParsePointXY(args[index], args[index + 1], read)) return out;
    // Paper coordinates are turned into data coordinates; if that fails, the point is answered as
    // read.
    if (layer->IsPaper()) {
        _FPOINT data;
        if (layer->PaperToData(read, data)) read = data;
    }
    return read;
}
