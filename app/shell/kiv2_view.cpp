#include "app/shell/kiv2_view.h"

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/shell/background_map.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/core/posted_messages.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/ui/zu_tool_tip.h"

namespace {

int g_startupHold = 0;
CKiv2View::CompassFactory g_compassFactory;
CKiv2View::ToolFinder g_toolFinder;

constexpr double kPi = 3.14159265358979323846;
// A pan frame's picture waits this long after the last frame for its whole
// paint (labels placed for the view, the window's own marks in place).
constexpr int kPanSettleMs = 300;
constexpr COLORREF kTileTroubleRed = 255;

int Wrapped(int v, int size) { return ((v % size) + size) % size; }

// The pieces of the window rectangle `rect` in a ring picture of `size`
// whose pixel `origin` shows the window's top left corner: f(piece, at)
// for each piece's window rectangle and where it starts in the ring.
template <typename F>
void ForRingPieces(const QRect& rect, QPoint origin, QSize size, F&& f)
{
    const int splitX = size.width() - origin.x(), splitY = size.height() - origin.y();
    const int xs[] = {rect.left(), std::clamp(splitX, rect.left(), rect.right() + 1), rect.right() + 1};
    const int ys[] = {rect.top(), std::clamp(splitY, rect.top(), rect.bottom() + 1), rect.bottom() + 1};
    for (int j = 0; j < 2; ++j) {
        if (ys[j] >= ys[j + 1]) continue;
        const int ringY = ys[j] < splitY ? ys[j] + origin.y() : ys[j] - splitY;
        for (int i = 0; i < 2; ++i) {
            if (xs[i] >= xs[i + 1]) continue;
            const int ringX = xs[i] < splitX ? xs[i] + origin.x() : xs[i] - splitX;
            f(QRect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]), QPoint(ringX, ringY));
        }
    }
}

// The rectangle of `source` at `from` into `target`'s rectangle `to`, both
// of 32-bit pixels; the target is not shared.
void CopyPixels(const QImage& source, QPoint from, QImage& target, const QRect& to)
{
    const qsizetype in = source.bytesPerLine(), out = target.bytesPerLine();
    const uchar* s = source.constBits() + from.y() * in + from.x() * 4;
    uchar* t = target.bits() + to.top() * out + to.left() * 4;
    const size_t row = size_t(to.width()) * 4;
    if (in == out && qsizetype(row) == in) {
        std::memcpy(t, s, row * size_t(to.height()));
        return;
    }
    for (int y = 0; y < to.height(); ++y) std::memcpy(t + y * out, s + y * in, row);
}

// How far from whole pixels a kept picture's shift may be.
constexpr double kShiftSlack = 0.25;

// Along one axis of a picture whose pixels `lo` and `hi` have moved by
// `atLo` and `atHi` (fractions of a pixel apart where it was stretched):
// the whole shift that puts its pixels within a quarter pixel of where the
// pixels `from` to `to` of the window now show, if there is one.
bool WholeShiftAcross(double atLo, double atHi, int lo, int hi, int from, int to, int& shift)
{
    const auto moved = [&](double u) { return hi > lo ? atLo + (atHi - atLo) * (u - lo) / (hi - lo) : atLo; };
    const int guess = static_cast<int>(std::lround(atLo));
    const int s = static_cast<int>(std::lround(moved(0.5 * (from + to) - guess)));
    if (std::fabs(moved(from - s) - s) > kShiftSlack || std::fabs(moved(to - s) - s) > kShiftSlack)
        return false;
    shift = s;
    return true;
}

// A ring picture copied into `out` (of its size and format) in window order.
void CopyInWindowOrder(const QImage& ring, QPoint origin, QImage& out)
{
    ForRingPieces(ring.rect(), origin, ring.size(),
                  [&](const QRect& piece, QPoint at) { CopyPixels(ring, at, out, piece); });
}

}  // namespace

CKiv2View::CKiv2View(QWidget* parent) : QWidget(parent), transform_(std::make_unique<ZuViewTransform>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    scrollBarsShown_ = ZuProfile::GetInt(QStringLiteral("KivApp"), QStringLiteral("ScrollBar"), 0) != 0;
    tooltip_ = new ZuToolTip(this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setRange(0, 0);
        bar->setPageStep(0);
        bar->hide();
    }
    auto action = [this](QScrollBar* bar, int a) {
        int code = -1;
        switch (a) {
            case QAbstractSlider::SliderSingleStepSub:
                code = SB_LINELEFT;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = SB_LINERIGHT;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = SB_PAGELEFT;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = SB_PAGERIGHT;
                break;
            default:
                return;
        }
        EndAutoScroll();
        if (bar == hbar_)
            ScrollHorz(code);
        else
            ScrollVert(code);
    };
    connect(hbar_, &QScrollBar::actionTriggered, this, [this, action](int a) { action(hbar_, a); });
    connect(vbar_, &QScrollBar::actionTriggered, this, [this, action](int a) { action(vbar_, a); });
    connect(hbar_, &QScrollBar::sliderMoved, this, [this] {
        EndAutoScroll();
        ScrollHorz(SB_THUMBTRACK);
    });
    connect(vbar_, &QScrollBar::sliderMoved, this, [this] {
        EndAutoScroll();
        ScrollVert(SB_THUMBTRACK);
    });
    connect(hbar_, &QScrollBar::sliderReleased, this, [this] {
        ScrollHorz(SB_THUMBPOSITION);
        ScrollHorz(SB_ENDSCROLL);
    });
    connect(vbar_, &QScrollBar::sliderReleased, this, [this] {
        ScrollVert(SB_THUMBPOSITION);
        ScrollVert(SB_ENDSCROLL);
    });
    // The splash picture of the program's resources, when there is one.
    splash_ = QImage(QStringLiteral(":/kiv/KIV2_FLASH.jpg"));
    SetupInput();
    if (g_compassFactory) compass_ = g_compassFactory();
    settleTimer_ = new QTimer(this);
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(kPanSettleMs);
    connect(settleTimer_, &QTimer::timeout, this, [this] {
        if (provisional_) Redraw(0);
    });
}

CKiv2View::~CKiv2View() = default;

void CKiv2View::SetStartupHold(int hold) { g_startupHold = hold; }

ViewPos CKiv2View::RendererView(QemMgr* project, const ViewPos& pos)
{
    // The view sizes itself in data units; the renderer takes the size of a
    // longitude/latitude view in metres at its centre.
    ViewPos out = pos;
    if (QemLayer* layer = project ? project->GetCurLayer() : nullptr; layer && layer->IsDegree()) {
        const _FPOINT centre(pos.cx, pos.cy);
        double mx = 0, my = 0;
        if (layer->DataLengthToMetres(1.0, &mx, &my, &centre) && mx > 0 && my > 0) {
            out.width *= mx;
            out.height *= my;
        }
    }
    return out;
}
void CKiv2View::SetCompassFactory(CompassFactory factory) { g_compassFactory = std::move(factory); }
void CKiv2View::SetToolFinder(ToolFinder finder) { g_toolFinder = std::move(finder); }

ViewTool* CKiv2View::GetActiveTool() const { return g_toolFinder ? g_toolFinder(*this) : nullptr; }
int CKiv2View::GetStartupHold() { return g_startupHold; }

CMainFrame* CKiv2View::GetMainFrame() const { return frame_ ? frame_ : qobject_cast<CMainFrame*>(window()); }

bool CKiv2View::IsReady() const { return doc_ && doc_->IsReady(); }

QemMgr* CKiv2View::GetQemMgr() const { return doc_ ? doc_->GetQemMgr() : nullptr; }

QemLayer* CKiv2View::GetCurLayer() const
{
    QemMgr* project = GetQemMgr();
    return project ? project->GetCurLayer() : nullptr;
}

// ---- redraw ----

void CKiv2View::Redraw(int updateNow)
{
    if (attaching_ || painting_ || g_startupHold >= 1) {
        CatchUpPanPaints();
        return;
    }
    cacheValid_ = false;
    NoteShownView();
    CatchUpPanPaints();
    update();
    if (updateNow) repaint();
}

void CKiv2View::RedrawMoving(int updateNow)
{
    CatchUpPanPaints();
    if (attaching_ || painting_ || g_startupHold >= 1) return;
    // A view that moved (the ship kept in sight) shows a new chart, and so
    // does one whose AIS layer was shown or hidden since the chart was
    // painted (the monitor opened or closed): the chart's paint tells which
    // layer the targets belong to.
    QemMgr* project = GetQemMgr();
    const QemLayer* ais = project ? project->FindLayerByTitle(QStringLiteral("AIS")) : nullptr;
    const bool aisShown = ais && ais->IsVisible();
    if (!KeepsPicture() || !cacheValid_ || !(cachedView_ == CurrentPictureView()) ||
        aisShown != (movingAisLayer_ != 0)) {
        Redraw(updateNow);
        return;
    }
    composedValid_ = false;
    update();
    if (updateNow) repaint();
}

void CKiv2View::RedrawPanFrame()
{
    if (attaching_ || painting_ || g_startupHold >= 1) {
        CatchUpPanPaints();
        return;
    }
    if (!transformValid_ || !IsReady() || !ShiftKeptChart()) {
        Redraw(1);
        return;
    }
    NoteShownView();
    // The overview and the texts are painted with the frame, in one paint.
    CatchUpPanPaints();
    settleTimer_->start();
    update();
    repaint();
}

void CKiv2View::NoteShownView()
{
    CalcScale();
    // The cursor read-out follows the chart that is about to be shown.
    const QPoint at = isVisible() ? mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    _FPOINT under;
    if (rect().contains(at) && DeviceToWorld(_FPOINT(at.x(), at.y()), under))
        UpdateStatusTexts(&under);
    else
        UpdateStatusTexts();
    UpdateCompass();
}

CKiv2View::PaintScope::PaintScope(CKiv2View& view, QPaintEvent* event) : view_(view)
{
    if (view.openPaint_ == event) {
        entered_ = true;
        return;
    }
    // A paint already open, in a paint event or drawn directly.
    if (view.openPaint_ || view.painting_) {
        view.deferredPaint_ += event->region();
        return;
    }
    view.openPaint_ = event;
    entered_ = owner_ = true;
}

CKiv2View::PaintScope::~PaintScope()
{
    if (!owner_) return;
    view_.openPaint_ = nullptr;
    if (view_.deferredPaint_.isEmpty()) return;
    // Asked for from the event loop, once the window's repaint that runs
    // this paint is over.
    QTimer::singleShot(0, &view_, [view = &view_, region = std::exchange(view_.deferredPaint_, QRegion())] {
        view->update(region);
    });
}

bool CKiv2View::PaintEventOpen()
{
    if (testAttribute(Qt::WA_WState_InPaintEvent)) return true;
    if (openPaint_) deferredPaint_ += openPaint_->region();
    return false;
}

void CKiv2View::paintEvent(QPaintEvent* event)
{
    PaintScope scope(*this, event);
    if (!scope.entered()) return;
    // Only a background that draws gets a context: one on the frame that
    // shares the kept picture would copy it first.
    if (!IsProjectOpen() || blank_) {
        EnsureFrame();
        std::unique_ptr<CDC> dc = CDC::FromImage(&frame_image_, logicalDpiX());
        OnEraseBkgnd(dc.get());
    }
    OnPaint(event->rect());
    if (frame_image_.size() != FrameSize()) EnsureFrame();
    // The window's painter opens only now: the drawing above lets events
    // through, and another widget painted there may replace the window's
    // buffer under a painter held open. A repaint of the window that took
    // in this view there has ended this paint event: paint again after it.
    if (!PaintEventOpen()) return;
    QPainter painter(this);
    DrawFrame(painter, event->rect());
    // The square between the scroll bars, which neither bar covers.
    const QRegion rest = QRegion(event->rect()) - QRegion(frame_image_.rect());
    for (const QRect& r : rest) painter.fillRect(r, palette().window());
}

QSize CKiv2View::FrameSize() const
{
    const FRect r = WindowClientRect();
    return QSize(static_cast<int>(r.x1) + 1, static_cast<int>(r.y1) + 1);
}

const QImage& CKiv2View::GetFrameImage() const
{
    if (!frameOrigin_.isNull()) {
        QImage straight(frame_image_.size(), frame_image_.format());
        if (!straight.isNull()) CopyInWindowOrder(frame_image_, frameOrigin_, straight);
        frame_image_ = straight;
        frameOrigin_ = QPoint();
    }
    return frame_image_;
}

void CKiv2View::DrawFrame(QPainter& painter, const QRect& rect) const
{
    if (frameOrigin_.isNull()) {
        painter.drawImage(rect, frame_image_, rect);
        return;
    }
    ForRingPieces(rect & frame_image_.rect(), frameOrigin_, frame_image_.size(),
                  [&](const QRect& piece, QPoint at) {
                      painter.drawImage(piece.topLeft(), frame_image_, QRect(at, piece.size()));
                  });
}

void CKiv2View::EnsureFrame()
{
    GetFrameImage();
    if (frame_image_.size() == FrameSize()) return;
    frame_image_ = QImage(FrameSize(), QImage::Format_RGB32);
    frame_image_.fill(Qt::white);
}

BOOL CKiv2View::OnEraseBkgnd(CDC* dc)
{
    if (!IsProjectOpen() || blank_) DrawStartupBackground(dc);
    return TRUE;
}

void CKiv2View::OnPaint(const QRect& rect)
{
    if (!transformValid_ || !IsReady() || attaching_) return;
    painting_ = true;
    // What the paint shows is the view as it begins; a change made while it
    // runs (a fix or a timer handled inside its message pumping, where a
    // redraw is refused) gets a paint of its own afterwards.
    const PictureView painted = CurrentPictureView();
    // The active tool's paint hooks run around this paint in the tools'
    // own event filter, which sees the paint event first.
    if (rect.width() > 0 && rect.height() > 0) {
        if (tooltip_) tooltip_->Hide();
        if (!ShowCachedChart()) {
            if (KeepsPicture()) {
                CalcScale();
                if (RenderKeptChart(0)) ShowComposed();
                ++paintCount_;
            } else {
                EnsureFrame();
                std::unique_ptr<CDC> dc = CDC::FromImage(&frame_image_, logicalDpiX());
                RECT r{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
                DrawMap(dc.get(), &r, 0);
            }
        }
    }
    painting_ = false;
    // A paint event put off by a paint drawn outside one.
    if (!openPaint_ && !deferredPaint_.isEmpty()) update(std::exchange(deferredPaint_, QRegion()));
    if (!(CurrentPictureView() == painted)) {
        cacheValid_ = false;
        update();
    }
}

bool CKiv2View::KeepsPicture() const
{
    QemMgr* project = GetQemMgr();
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    return mode && mode->IsIndirectDraw();
}

bool CKiv2View::ShowCachedChart()
{
    if (!KeepsPicture() || !cacheValid_) return false;
    if (cached_.size() != FrameSize() || !(cachedView_ == CurrentPictureView())) return false;
    // The unchanged chart fills the whole frame: the frame shares the
    // composed picture instead of copying it (whatever draws on the frame
    // later gets a copy of its own first).
    CalcScale();
    Compose();
    ShowComposed();
    ++paintCount_;
    return true;
}

void CKiv2View::ReleaseKeptPicture()
{
    if (frame_image_.constBits() == cached_.constBits() ||
        frame_image_.constBits() == composed_.constBits()) {
        frame_image_ = QImage();
        frameOrigin_ = QPoint();
    }
    if (composed_.constBits() == cached_.constBits()) {
        composed_ = QImage();
        composedOrigin_ = QPoint();
        composedValid_ = false;
    }
}

bool CKiv2View::StraightenKeptChart()
{
    if (cachedOrigin_.isNull()) return true;
    ReleaseKeptPicture();
    if (spare_.size() != cached_.size() || spare_.format() != cached_.format())
        spare_ = QImage(cached_.size(), cached_.format());
    if (spare_.isNull()) return false;
    CopyInWindowOrder(cached_, cachedOrigin_, spare_);
    std::swap(cached_, spare_);
    cachedOrigin_ = QPoint();
    return true;
}

void CKiv2View::NoteKeptView()
{
    cacheValid_ = true;
    cachedView_ = CurrentPictureView();
    DeviceToWorld(_FPOINT(0, 0), cachedFirst_);
    DeviceToWorld(_FPOINT(cached_.width() - 1, cached_.height() - 1), cachedLast_);
}

namespace {

// The view's position, client rectangle and rotation bound to a painter.
// `origin`: the window point at the context's first pixel (a picture of
// what lies past the window's edge starts outside it).
void BeginViewPaint(CKiv2View& view, QemMgr* project, Kiv2QemPaint& painter, ZuGdi* gdi, CDC* dc,
                    const FRect& paintRect, QPoint origin = QPoint())
{
    ViewPos pos;
    view.GetViewPos(pos);
    pos = CKiv2View::RendererView(project, pos);
    FRect client;
    view.GetClientRectD(client);
    client.x0 -= origin.x(), client.x1 -= origin.x();
    client.y0 -= origin.y(), client.y1 -= origin.y();
    painter.BeginPaint(gdi, dc, project, &pos, &client, &paintRect, view.GetRotation() / 180 * kPi,
                       SystemEnvMgr::GetLogPixels(), view.GetScale());
}

std::unique_ptr<ZuGdi> GraphicsFor(CDC* dc)
{
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    return std::unique_ptr<ZuGdi>(manager && manager->IsEnabled() ? manager->CreateGraphics(dc) : nullptr);
}

// One painter for one paint: set up, drawn and deleted. `after` sees the
// painter once it has drawn. `onlyRect`: only the paint rectangle of `dc` is
// kept, so its background is filled there alone. `origin`: the window point
// at the first pixel of `dc`.
void PaintWith(CKiv2View& view, ViewDocument* doc, CDC* dc, const FRect& paintRect, int option,
               bool optionAsOne, bool flagMarks, bool updateRect,
               Kiv2QemPaint::Part part = Kiv2QemPaint::Part::kAll,
               const std::function<void(Kiv2QemPaint&)>& after = nullptr, bool onlyRect = false,
               QPoint origin = QPoint())
{
    QemMgr* project = doc ? doc->GetQemMgr() : nullptr;
    auto painter = std::make_unique<Kiv2QemPaint>();
    // Long paints let queued events through now and then; Esc is recorded there.
    painter->SetPeekHook([](void*) { MessagePump::PumpPending(); }, nullptr);
    painter->SetPart(part);
    painter->SetBackgroundInClip(onlyRect ? 1 : 0);
    doc->SetupPainter(*painter);
    if (!optionAsOne)
        painter->SetDrawOption(option);
    else if (option)
        painter->SetDrawOption(1);
    std::unique_ptr<ZuGdi> gdi = GraphicsFor(dc);
    BeginViewPaint(view, project, *painter, gdi.get(), dc, paintRect, origin);
    if (flagMarks) doc->DrawFlagMarks(*painter);
    // Labels stay inside the window, and inside the chart where it is
    // smaller, when the display mode asks for it; in the view's kept
    // picture, inside the chart on the picture (it is copied to the window
    // as it is).
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    if ((updateRect || part == Kiv2QemPaint::Part::kChart) && mode && mode->GetParams()->InScreenText) {
        FRect client;
        view.GetClientRectD(client);
        painter->KeepTextsInChart(updateRect ? client : paintRect);
    }
    // Only an Escape typed while the chart is drawn stops it: the one that
    // closed a box just before (the start-up notice, say) would leave the
    // chart blank until the next view change.
    if (CMainFrame* frame = view.GetMainFrame()) frame->ForgetStopKey();
    painter->Draw();
    const GridParams& grid = painter->GetDrawnGrid(0);
    view.SetDrawnGrid(grid.DrawnType, grid.DrawnSpace);
    gdi.reset();
    if (after) after(*painter);
    painter.reset();
    // Tiles that could not be fetched are told once, not at every paint;
    // after the paint, as the status bar repaints at once.
    // Not taken before there is a status bar to tell it in (the first
    // paints of the start-up).
    CMainFrame* frame = view.GetMainFrame();
    const QString notice = frame && frame->GetStatusBar() ? BackgroundMapFetchNotice(project) : QString();
    if (!notice.isEmpty())
        QMetaObject::invokeMethod(
            frame, [frame, notice] { frame->SetStatusText(1, notice, kTileTroubleRed); },
            Qt::QueuedConnection);
}

}  // namespace

void CKiv2View::DrawMap(CDC* dc, const RECT* rect, int option)
{
    if (!transformValid_ || !IsReady()) return;
    if (rect && rect->left >= rect->right && rect->top >= rect->bottom) return;
    const bool keeps = KeepsPicture();
    std::unique_ptr<CDC> own;
    if (!dc) {
        if (!keeps) {
            EnsureFrame();
            own = CDC::FromImage(&frame_image_, logicalDpiX());
            dc = own.get();
        }
        update();
    }
    RECT whole{0, 0, static_cast<int>(client_.x1), static_cast<int>(client_.y1)};
    if (!rect) rect = &whole;
    CalcScale();
    // No wait cursor flickering over the edge scroll's steps.
    const bool waitCursor = SystemEnvMgr::GetWaitCursorOnPaint() != 0 && !autoScroll_;
    if (waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);

    if (keeps) {
        if (RenderKeptChart(option)) {
            if (!dc) {
                ShowComposed();
            } else {
                // The composed picture in window order: a context on it only reads.
                QImage shown = composed_;
                if (!composedOrigin_.isNull()) {
                    shown = QImage(composed_.size(), composed_.format());
                    if (!shown.isNull()) CopyInWindowOrder(composed_, composedOrigin_, shown);
                }
                std::unique_ptr<CDC> source = CDC::FromImage(&shown, dc->GetDeviceCaps(LOGPIXELSX));
                dc->BitBlt(0, 0, shown.width(), shown.height(), source.get(), 0, 0, SRCCOPY);
            }
        }
    } else {
        const FRect paintRect(rect->left, rect->top, rect->right, rect->bottom);
        PaintWith(*this, doc_, dc, paintRect, option, false, true, true, Kiv2QemPaint::Part::kAll,
                  [this](Kiv2QemPaint& p) {
                      if (const LabelSpace* drawn = p.GetLabelSpace()) drawnSpace_ = *drawn;
                  });
        if (compassShown_ && compass_) {
            RECT square{rect->right - kCompassSize, rect->top, rect->right - 1, rect->top + kCompassSize - 1};
            compass_->Draw(dc, square, SystemEnvMgr::GetLogPixels());
        }
    }
    ++paintCount_;
    if (waitCursor) QApplication::restoreOverrideCursor();
}

bool CKiv2View::RenderKeptChart(int option)
{
    const int width = static_cast<int>(client_.x1) + 1;
    const int height = static_cast<int>(client_.y1) + 1;
    // The buffer outlives a redraw: a new frame-sized one each time would
    // cost more in fresh memory than the chart costs to paint.
    if (cached_.width() != width || cached_.height() != height) {
        ReleaseKeptPicture();
        cached_ = QImage(width, height, QImage::Format_RGB32);
        cachedOrigin_ = QPoint();
        cacheValid_ = false;
    }
    if (cached_.isNull()) return false;
    // Keyed by the view the render begins with: a change during it leaves
    // the picture stale.
    const bool fresh = !cacheValid_ || !(cachedView_ == CurrentPictureView());
    // A paint that comes between a pan and its redraw (another widget's
    // immediate repaint paints the whole window) shifts the picture too:
    // a whole paint there, at every step of a drag, cost most of a core.
    if (fresh && !option && ShiftKeptChart()) {
        settleTimer_->start();
        Compose();
        return true;
    }
    if (fresh || option) {
        ReleaseKeptPicture();
        // An option paints over the chart as it is, in window order.
        const bool whole = fresh || !StraightenKeptChart();
        if (whole) {
            cached_.fill(Qt::white);
            cachedOrigin_ = QPoint();
        }
        NoteKeptView();
        // The bands of the last pan show the chart before this paint; their
        // memory goes back until the next pan.
        ++keptGeneration_;
        for (PanBand& band : panBands_) band.image = QImage();
        std::unique_ptr<CDC> memory = CDC::FromImage(&cached_, logicalDpiX());
        // The moving part is drawn with the state the document gave the chart.
        std::unique_ptr<Kiv2QemPaint> state;
        PaintWith(*this, doc_, memory.get(), FRect(0, 0, width, height), whole ? 0 : option, true, true,
                  false, Kiv2QemPaint::Part::kChart, [&](Kiv2QemPaint& p) {
                      if (whole) movingAisLayer_ = p.GetAisLayerId();
                      if (whole) keptSpace_.Clear();
                      if (const LabelSpace* drawn = p.GetLabelSpace()) keptSpace_.Merge(*drawn);
                      state = std::make_unique<Kiv2QemPaint>();
                      state->TakeDocumentState(p);
                  });
        if (compassShown_ && compass_) {
            RECT square{width - kCompassSize, 0, width - 1, kCompassSize - 1};
            compass_->Draw(memory.get(), square, SystemEnvMgr::GetLogPixels());
        }
        composedValid_ = false;
        provisional_ = false;
        settleTimer_->stop();
        cacheValid_ = true;
        Compose(state.get());
        return true;
    }
    cacheValid_ = true;
    Compose();
    return true;
}

void CKiv2View::Compose(const Kiv2QemPaint* state)
{
    if (composedValid_ && !composed_.isNull()) return;
    composedValid_ = true;
    composedOrigin_ = cachedOrigin_;
    drawnSpace_ = keptSpace_;
    if (!doc_ || cached_.isNull()) {
        composed_ = cached_;
        return;
    }
    QemMgr* project = GetQemMgr();
    Kiv2QemPaint painter;
    painter.SetPart(Kiv2QemPaint::Part::kMoving);
    if (state)
        painter.TakeDocumentState(*state);
    else
        doc_->SetupPainter(painter);
    if (!painter.HasMovingPart(movingAisLayer_)) {
        composed_ = cached_;
        return;
    }
    // The composed buffer is kept from frame to frame: written in place,
    // never shared while it is.
    if (frame_image_.constBits() == composed_.constBits()) {
        frame_image_ = QImage();
        frameOrigin_ = QPoint();
    }
    if (composed_.size() != cached_.size() || composed_.format() != cached_.format() ||
        composed_.constBits() == cached_.constBits())
        composed_ = QImage(cached_.size(), cached_.format());
    if (composed_.isNull()) {
        composed_ = cached_;
        return;
    }
    // What moves is drawn in window order.
    CopyInWindowOrder(cached_, cachedOrigin_, composed_);
    composedOrigin_ = QPoint();
    std::unique_ptr<CDC> dc = CDC::FromImage(&composed_, logicalDpiX());
    std::unique_ptr<ZuGdi> gdi = GraphicsFor(dc.get());
    BeginViewPaint(*this, project, painter, gdi.get(), dc.get(),
                   FRect(0, 0, cached_.width(), cached_.height()));
    if (LabelSpace* space = painter.GetLabelSpace()) *space = keptSpace_;
    painter.DrawMoving(movingAisLayer_);
    if (const LabelSpace* space = painter.GetLabelSpace()) drawnSpace_ = *space;
}

bool CKiv2View::ShiftSince(const _FPOINT& first, const _FPOINT& last, QPoint& shift) const
{
    _FPOINT a, b;
    if (!WorldToDevice(first, a) || !WorldToDevice(last, b)) return false;
    const int dx = static_cast<int>(std::lround(a.x)), dy = static_cast<int>(std::lround(a.y));
    // Whole pixels, the same at both corners.
    const double right = cached_.width() - 1, bottom = cached_.height() - 1;
    if (std::fabs(a.x - dx) > kShiftSlack || std::fabs(a.y - dy) > kShiftSlack ||
        std::fabs(b.x - right - dx) > kShiftSlack || std::fabs(b.y - bottom - dy) > kShiftSlack)
        return false;
    shift = QPoint(dx, dy);
    return true;
}

bool CKiv2View::ShiftKeptChart()
{
    if (!KeepsPicture() || !cacheValid_ || cached_.isNull()) return false;
    const int width = cached_.width(), height = cached_.height();
    if (width != static_cast<int>(client_.x1) + 1 || height != static_cast<int>(client_.y1) + 1) return false;
    const PictureView now = CurrentPictureView();
    if (now == cachedView_) return true;
    // A shift keeps the window and the turn of the view; its scale may
    // change a little with the latitude, as long as both corners of the
    // picture move by the same whole pixels.
    if (!SameWindowAndTurn(now, cachedView_)) return false;
    QPoint shift;
    if (!ShiftSince(cachedFirst_, cachedLast_, shift)) return false;
    const int dx = shift.x(), dy = shift.y();
    // A shift that leaves nothing of the picture is a whole paint.
    if (std::abs(dx) >= width || std::abs(dy) >= height) return false;
    // Until the whole paint that follows the pan, the labels of the strips
    // that came into view are not among them.
    keptSpace_.Shift(dx, dy);

    ReleaseKeptPicture();
    // The ring turns with the move: what the window shows at (x, y) now it
    // showed at (x - dx, y - dy).
    cachedOrigin_ = QPoint(Wrapped(cachedOrigin_.x() - dx, width), Wrapped(cachedOrigin_.y() - dy, height));

    // The strips that came into view, each copied from the band past that
    // edge of the window, painted first when it does not hold the strip.
    std::vector<std::pair<QRect, PanSide>> strips;
    if (dx > 0) strips.emplace_back(QRect(0, 0, dx, height), PanSide::kLeft);
    if (dx < 0) strips.emplace_back(QRect(width + dx, 0, -dx, height), PanSide::kRight);
    const int x0 = std::max(dx, 0), x1 = width + std::min(dx, 0);
    if (dy > 0) strips.emplace_back(QRect(x0, 0, x1 - x0, dy), PanSide::kTop);
    if (dy < 0) strips.emplace_back(QRect(x0, height + dy, x1 - x0, -dy), PanSide::kBottom);
    NoteKeptView();
    for (const auto& [r, side] : strips) {
        if (r.isEmpty()) continue;
        PanBand& band = panBands_[static_cast<int>(side)];
        QPoint at;
        if (!BandHolds(band, r, at)) {
            if (!PaintPanBand(band, side, r)) {
                cacheValid_ = false;
                return false;
            }
            at = band.imageAt;
        }
        ForRingPieces(r, cachedOrigin_, cached_.size(), [&](const QRect& piece, QPoint ringAt) {
            CopyPixels(band.image, piece.topLeft() - at, cached_, QRect(ringAt, piece.size()));
        });
    }
    composedValid_ = false;
    provisional_ = true;
    return true;
}

bool CKiv2View::SameWindowAndTurn(const PictureView& a, const PictureView& b)
{
    return a.client.x0 == b.client.x0 && a.client.y0 == b.client.y0 && a.client.x1 == b.client.x1 &&
           a.client.y1 == b.client.y1 && a.rotation == b.rotation && a.pos.angle == b.pos.angle;
}

bool CKiv2View::BandHolds(const PanBand& band, const QRect& strip, QPoint& at) const
{
    // Window and turn are those of the band: a change of either is a whole
    // paint, which begins a new generation.
    if (band.image.isNull() || band.generation != keptGeneration_) return false;
    _FPOINT a, b;
    if (!WorldToDevice(band.first, a) || !WorldToDevice(band.last, b)) return false;
    // Where the band's pixels lie now: shifted and, on a chart whose scale
    // follows the latitude, stretched a little, the more the further the
    // view moved since the band was painted. Only the strip taken from it
    // counts: its ends within a quarter pixel of one whole shift.
    const QRect& was = band.rect;
    int dx = 0, dy = 0;
    if (!WholeShiftAcross(a.x - was.left(), b.x - was.right(), was.left(), was.right(), strip.left(),
                          strip.right(), dx) ||
        !WholeShiftAcross(a.y - was.top(), b.y - was.bottom(), was.top(), was.bottom(), strip.top(),
                          strip.bottom(), dy) ||
        !was.translated(dx, dy).contains(strip))
        return false;
    at = band.imageAt + QPoint(dx, dy);
    return true;
}

bool CKiv2View::PaintPanBand(PanBand& band, PanSide side, const QRect& strip)
{
    // How far a band reaches past the window: at a drag's pace some twenty
    // frames' strips. Across the move it reaches as far both ways, so that
    // a slanting drag finds its strips in it too. A wide strip (a step of
    // the keys, the edge scroll) is painted alone: its next step would not
    // fall within the reach.
    const bool across = side == PanSide::kLeft || side == PanSide::kRight;
    const int reach = (across ? strip.width() : strip.height()) < 32 ? 128 : 0;
    // Painted with a margin around it: lines the paint cuts at its
    // rectangle then end beyond the band, as they end beyond the window in
    // a whole paint, and symbols just across its edge still reach into it.
    constexpr int kMargin = 16;
    const int right = static_cast<int>(client_.x1) + reach, bottom = static_cast<int>(client_.y1) + reach;
    QRect rect;
    switch (side) {
        case PanSide::kLeft:
            rect = QRect(QPoint(-reach, -reach), QPoint(strip.right(), bottom));
            break;
        case PanSide::kRight:
            rect = QRect(QPoint(strip.left(), -reach), QPoint(right, bottom));
            break;
        case PanSide::kTop:
            rect = QRect(QPoint(-reach, -reach), QPoint(right, strip.bottom()));
            break;
        case PanSide::kBottom:
            rect = QRect(QPoint(-reach, strip.top()), QPoint(right, bottom));
            break;
    }
    QRect grown = rect.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    grown.setWidth(grown.width() + grown.width() % 2);
    grown.setHeight(grown.height() + grown.height() % 2);
    if (band.image.size() != grown.size()) band.image = QImage(grown.size(), QImage::Format_RGB32);
    if (band.image.isNull()) return false;
    band.image.fill(QRgb(0xFFFFFFFF));
    band.generation = keptGeneration_;
    band.rect = rect;
    band.imageAt = grown.topLeft();
    if (!DeviceToWorld(_FPOINT(rect.left(), rect.top()), band.first) ||
        !DeviceToWorld(_FPOINT(rect.right(), rect.bottom()), band.last))
        return false;
    std::unique_ptr<CDC> memory = CDC::FromImage(&band.image, logicalDpiX());
    PaintWith(*this, doc_, memory.get(), FRect(0, 0, grown.width(), grown.height()), 0, true, true, false,
              Kiv2QemPaint::Part::kChart, nullptr, true, grown.topLeft());
    return true;
}

void CKiv2View::RenderToDC(CDC* dc, ViewDocument* doc, int width, int height, int option, int flags)
{
    if (!dc || !doc) return;
    PaintWith(*this, doc, dc, FRect(0, 0, width, height), option, true, (flags & 1) == 0, false);
    if (compassShown_ && compass_) {
        RECT square{width - kCompassSize, 0, width - 1, kCompassSize - 1};
        compass_->Draw(dc, square, SystemEnvMgr::GetLogPixels());
    }
}

void CKiv2View::DrawStartupBackground(CDC* dc)
{
    if (!dc) return;
    const QSize size = dc->DeviceSize();
    RECT r{0, 0, size.width(), size.height()};
    dc->FillSolidRect(r, kStartupBackground);
    if (!splash_.isNull()) {
        if (QPainter* p = dc->LockPainter()) {
            p->drawImage(QRect(0, 0, size.width(), size.height()), splash_);
            dc->UnlockPainter();
        }
    }
    const QString text = GetProductName() + QStringLiteral(" ") + CKiv2App::ProgramVersionText();
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_TOP);
    const COLORREF oldColour = dc->SetTextColor(0xFFFFFF);
    dc->TextOut(r.right - 8, r.top, text);
    dc->TextOut(r.right - 10, r.top + 2, text);
    dc->SetTextColor(0);
    dc->TextOut(r.right - 9, r.top + 1, text);
    dc->SetTextColor(oldColour);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
}

intptr_t CKiv2View::OnBlankMessage(int blank)
{
    blank_ = blank != 0;
    repaint();
    return 0;
}

void CKiv2View::keyPressEvent(QKeyEvent* event)
{
    OnKeyDown(event->key(), event->modifiers());
    QWidget::keyPressEvent(event);
}

// ---- compass ----

void CKiv2View::SetCompass(std::unique_ptr<CompassBar> compass)
{
    compass_ = std::move(compass);
    if (compass_ && compassShown_) compass_->SetView(this);
}

int CKiv2View::ShowCompass(int show)
{
    if ((show != 0) == compassShown_) return 0;
    compassShown_ = show != 0;
    if (compassShown_) {
        if (compass_) compass_->SetView(this);
        UpdateCompass();
    }
    Redraw(0);
    return 1;
}

void CKiv2View::UpdateCompass()
{
    if (!compassShown_ || !compass_) return;
    double angle = pos_.angle / kPi * 180 + rotation_;
    QemLayer* layer = GetCurLayer();
    if (SystemEnvMgr::GetCompassGamma() && layer && transformValid_) {
        // The convergence at the map point under the compass square's centre.
        const _FPOINT device(client_.x1 - kCompassSize / 2.0, client_.y0 + kCompassSize / 2.0);
        _FPOINT world;
        DeviceToWorld(device, world);
        angle += layer->GetRectAuxAt(world) / kPi * 180;
    }
    if (compassMagnetic_ && doc_) angle -= doc_->GetMagneticDeclination(_FPOINT(pos_.cx, pos_.cy));
    compass_->SetHeading(angle);
}

// ---- size and scroll bars ----

FRect CKiv2View::WindowClientRect() const
{
    int w = width(), h = height();
    if (scrollBarsShown_) {
        w -= vbar_->sizeHint().width();
        h -= hbar_->sizeHint().height();
    }
    return FRect(0, 0, std::max(w, 1) - 1, std::max(h, 1) - 1);
}

void CKiv2View::LayoutScrollBars()
{
    if (!scrollBarsShown_) {
        hbar_->hide();
        vbar_->hide();
        return;
    }
    const int bw = vbar_->sizeHint().width();
    const int bh = hbar_->sizeHint().height();
    hbar_->setGeometry(0, height() - bh, width() - bw, bh);
    vbar_->setGeometry(width() - bw, 0, bw, height() - bh);
    hbar_->show();
    vbar_->show();
}

void CKiv2View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutScrollBars();
    const FRect r = WindowClientRect();
    if (IsReady() && clientSet_ && positionSet_ && !scrollBarsUpdating_ && r.x1 + 1 > 4 && r.y1 + 1 > 4)
        FitClientRect();
}
