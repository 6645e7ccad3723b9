#include "app/shell/index_map.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QMainWindow>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_project.h"
#include "app/shell/system_env_mgr.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "platform/core/posted_messages.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/dib_image.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/gfx/zu_geom.h"
#include "util/ui/zu_res_modules.h"

namespace {

const QString kSection = QStringLiteral("IndexMap");

QColor Colour(COLORREF c, int alpha = 255)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), alpha);
}

int RoundAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

QPolygon Polygon(const std::array<POINT, 5>& points)
{
    QPolygon polygon;
    for (const POINT& p : points) polygon << QPoint(p.x, p.y);
    return polygon;
}

// Metres per data unit of the layer along x and y at a point.
bool MetresPerUnit(QemLayer& layer, const _FPOINT& at, double& mx, double& my)
{
    return layer.DataLengthToMetres(1.0, &mx, &my, &at) && mx > 0 && my > 0;
}

bool IsNight(ViewDocument* doc)
{
    auto* shell = dynamic_cast<ShellDocument*>(doc);
    return shell && shell->IsNightMode();
}

// The project's index image when it has pixels, else null.
const QemImage* IndexImageOf(const QemMgr* project)
{
    const auto* image = project ? dynamic_cast<const QemImage*>(project->GetIndexImage()) : nullptr;
    return image && image->GetDib() ? image : nullptr;
}

// Qt hands a drawing of some hundred spans (pieces of a row) and more to
// its threads: for the pane's small pieces, drawn at every frame of a pan,
// the hand-over cost more than the drawing (a fifth of the program's time
// in a pan). In bands of fewer rows the drawing stays on this thread; a
// band of an outline, two spans a row, has half the rows.
template <typename F>
void ForRowBands(const QRegion& area, F&& f, int rows = 64)
{
    for (const QRect& r : area)
        for (int y = r.top(); y <= r.bottom(); y += rows)
            f(QRect(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y)));
}

}  // namespace

// ---- IndexWnd ----

IndexWnd::IndexWnd(QWidget* parent) : QWidget(parent), transform_(std::make_unique<ZuViewTransform>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    liveChart_ = ZuProfile::GetInt(kSection, QStringLiteral("CJBK"), 1) != 0;
    overviewTimer_ = new QTimer(this);
    overviewTimer_->setSingleShot(true);
    connect(overviewTimer_, &QTimer::timeout, this, [this] {
        pictureValid_ = false;
        update();
    });
}

IndexWnd::~IndexWnd() = default;

CKiv2View* IndexWnd::MainView() const { return mainView_ ? mainView_.data() : GetActiveView(); }

ViewDocument* IndexWnd::Document() const
{
    CKiv2View* view = MainView();
    return view ? view->GetDocument() : nullptr;
}

int IndexWnd::WindowToWorld(const POINT& point, _FPOINT& out) const
{
    if (!ready_ || !transformValid_) return 0;
    transform_->ToWorld(_FPOINT(point.x, point.y), out);
    return 1;
}

int IndexWnd::WorldToWindow(const _FPOINT& point, POINT& out) const
{
    if (!ready_ || !transformValid_) return 0;
    _FPOINT d;
    transform_->ToDevice(point, d);
    out.x = RoundAway(d.x);
    out.y = RoundAway(d.y);
    return 1;
}

int IndexWnd::RectToWindow(const ZuRotRect& rect, POINT out[4]) const
{
    _FPOINT corners[4];
    rect.GetCorners(corners);
    for (int i = 0; i < 4; ++i)
        if (!WorldToWindow(corners[i], out[i])) return 0;
    return 1;
}

int IndexWnd::Layout(int fitImage)
{
    ready_ = false;
    fitImage_ = fitImage;
    pictureValid_ = false;
    ViewDocument* doc = Document();
    QemMgr* project = doc ? doc->GetQemMgr() : nullptr;
    if (!project) return 0;
    const int cw = width(), ch = height();
    // Either side empty leaves nothing to fit into.
    if (cw <= 0 || ch <= 0) return 0;
    double extent[5] = {};
    if (!QemMgr::GetFullExtent(project, extent)) return 0;
    ViewPos view;
    view.Set(extent[0], extent[1], extent[2], extent[3]);
    CKiv2View* main = MainView();
    ViewPos mainPos;
    if (main && main->GetViewPos(mainPos) && mainPos.width > 0 && mainPos.height > 0) {
        // The extent around the main view's centre.
        view.cx = mainPos.cx;
        view.cy = mainPos.cy;
    }
    QemLayer* layer = project->GetCurLayer();
    if (!layer) return 0;
    // Image mode may fit the window to the index image's frame.
    if (fitImage && !liveChart_) {
        ZuRotRect frame;
        if (const QemImage* image = IndexImageOf(project); image && image->GetRotRect(frame))
            static_cast<ZuRotRect&>(view) = frame;
    }

    // Fit the view's metric aspect to the window's.
    double mx = 0, my = 0;
    if (!MetresPerUnit(*layer, _FPOINT(view.cx, view.cy), mx, my)) return 0;
    double w = view.width * mx, h = view.height * my;
    if (!(w > 0) || !(h > 0)) return 0;
    const double f = std::min(cw / w, ch / h);
    w = cw / f;
    h = ch / f;
    view.width = w / mx;
    view.height = h / my;
    view.angle = 0;

    indexView_ = view;
    viewCopy_ = view;
    windowRect_ = FRect(0, 0, cw - 1, ch - 1);
    laidOut_ = QSize(cw, ch);
    ready_ = true;
    transformValid_ = false;
    if (main) {
        if (layer->IsDegree())
            transform_->SetRotatedScaled(indexView_, windowRect_, 0, layer->Rec().MetresPerDegree.x,
                                         layer->Rec().MetresPerDegree.y, 1);
        else
            transform_->SetRotated(indexView_, windowRect_, 0, 1);
        transform_->UpdateInverse();
        transformValid_ = true;
        update();
    }
    return 1;
}

bool IndexWnd::ComputeOverview(const CKiv2View& main, const FRect& client, double factor, IndexOverview& out)
{
    double mainScale = 0;
    if (!main.QueryScale(mainScale) || !(mainScale > 0)) return false;
    ViewPos mp;
    main.GetViewPos(mp);
    FRect mc;
    main.GetClientRectD(mc);
    const double mainW = mc.x1 - mc.x0 + 1, mainH = mc.y1 - mc.y0 + 1;
    const double cw = client.x1 - client.x0 + 1, ch = client.y1 - client.y0 + 1;
    if (!(mainW > 0) || !(mainH > 0) || !(mp.width > 0) || !(mp.height > 0)) return false;
    const double k = std::max(cw / mainW, ch / mainH);
    double l = std::max(factor, 4 / k);
    l = std::min(l, kMaxOverviewScale / mainScale);

    ViewPos ov = mp;
    ov.width = mp.width / mainW * l * cw;
    ov.height = mp.height / mainH * l * ch;
    // What must fit: the main view's frame, but only as far as it covers
    // the chart; and the overview never shows more than the whole chart
    // around the main view's centre. Otherwise a main view at whole extent,
    // its margins blank, leaves the chart a thumbnail in the pane.
    double needW = mp.width, needH = mp.height;
    ViewDocument* doc = main.GetDocument();
    double extent[5] = {};
    if (doc && doc->GetQemMgr() && QemMgr::GetFullExtent(doc->GetQemMgr(), extent) && extent[2] > 0 &&
        extent[3] > 0) {
        const double exLeft = extent[0] - extent[2] / 2, exRight = extent[0] + extent[2] / 2;
        const double exBottom = extent[1] - extent[3] / 2, exTop = extent[1] + extent[3] / 2;
        const double wholeW = 2 * std::max(std::fabs(exLeft - mp.cx), std::fabs(exRight - mp.cx));
        const double wholeH = 2 * std::max(std::fabs(exBottom - mp.cy), std::fabs(exTop - mp.cy));
        const double s = std::max(wholeW / ov.width, wholeH / ov.height);
        if (s < 1) {
            ov.width *= s;
            ov.height *= s;
        }
        needW = std::min(needW, wholeW);
        needH = std::min(needH, wholeH);
    }
    if (needW > ov.width || needH > ov.height) {
        // The main view's frame always fits.
        const double d = std::min(ov.width / needW, ov.height / needH);
        ov.width /= d;
        ov.height /= d;
    }
    out.pos = ov;
    // The scale of what is drawn (the drag takes it as the ratio to the main view).
    out.scale = mainScale * ov.width / (mp.width / mainW * cw);
    const double left0 = ov.cx - ov.width / 2, bottom0 = ov.cy - ov.height / 2;
    out.frame.left = int((mp.cx - mp.width / 2 - left0) / ov.width * cw);
    out.frame.right = int((mp.cx + mp.width / 2 - left0) / ov.width * cw);
    out.frame.top = int((1 - (mp.cy + mp.height / 2 - bottom0) / ov.height) * ch);
    out.frame.bottom = int((1 - (mp.cy - mp.height / 2 - bottom0) / ov.height) * ch);
    return true;
}

void IndexWnd::DrawOverview(QImage& image)
{
    image.fill(Colour(kLightGrey));
    CKiv2View* main = MainView();
    IndexOverview ov;
    if (!main || !main->GetDocument() || !main->GetDocument()->GetQemMgr() ||
        !ComputeOverview(*main, FRect(0, 0, image.width() - 1, image.height() - 1),
                         IndexMapBar::GetFactorSetting(), ov))
        return;
    DrawOverviewChart(image, ov);
    DrawOverviewFrame(image, ov);
}

void IndexWnd::DrawOverviewChart(QImage& image, const IndexOverview& ov)
{
    image.fill(Colour(kLightGrey));
    // The main project's frame is never changed by a paint: its datum is
    // set where the data is loaded.
    CKiv2View* main = MainView();
    ViewDocument* doc = main ? main->GetDocument() : nullptr;
    QemMgr* project = doc ? doc->GetQemMgr() : nullptr;
    if (!project) return;
    const FRect client(0, 0, image.width() - 1, image.height() - 1);
    const int dpi = SystemEnvMgr::GetLogPixels();
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, dpi);
    auto painter = std::make_unique<Kiv2QemPaint>();
    painter->IndexMapMode = 1;
    doc->SetupPainter(*painter);
    std::unique_ptr<ZuGdi> gdi;
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    if (manager && manager->IsEnabled()) gdi.reset(manager->CreateGraphics(dc.get()));
    windowRect_ = client;
    const ViewPos view = CKiv2View::RendererView(project, ov.pos);
    painter->BeginPaint(gdi.get(), dc.get(), project, &view, &client, &client, 0, dpi, ov.scale);
    painter->SetNoDecorations(1);
    painter->Draw();
    painter.reset();
    gdi.reset();
    ++chartPaints_;
}

void IndexWnd::DrawOverviewFrame(QImage& image, const IndexOverview& ov, const QRegion& area) const
{
    CKiv2View* main = MainView();
    const bool night = IsNight(main ? main->GetDocument() : nullptr);
    const int dpi = SystemEnvMgr::GetLogPixels();
    const COLORREF colour =
        ZuProfile::GetColor(kSection, QStringLiteral("PenColor"), night ? 0x800000 : 0xDC0000);
    const int alpha = ZuProfile::GetInt(kSection, QStringLiteral("PenAlpha"), 192);
    const int widthPx = FramePenPixels(dpi);
    const QRect frame(QPoint(ov.frame.left, ov.frame.top), QPoint(ov.frame.right, ov.frame.bottom));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRegion within = area.isEmpty() ? QRegion(image.rect()) : area & image.rect();
    p.setClipRegion(within);
    // The frame is whole pixels: the dimming is the rectangles around it
    // (the same pixels as an anti-aliased path with a hole, at a fraction
    // of its cost at every frame of a pan).
    const QColor dim = night ? QColor(25, 25, 20, 64) : QColor(220, 220, 210, 64);
    ForRowBands(within.subtracted(QRegion(frame)), [&](const QRect& band) { p.fillRect(band, dim); });
    if (widthPx > 0) {
        p.setPen(QPen(Colour(colour, std::clamp(alpha, 0, 255)), widthPx));
        p.setBrush(Qt::NoBrush);
        const QRect outline = frame.normalized().adjusted(-widthPx, -widthPx, widthPx, widthPx);
        ForRowBands(
            within & outline,
            [&](const QRect& band) {
                p.setClipRect(band);
                p.drawRect(frame);
            },
            32);
    }
}

bool IndexWnd::ShiftOverview(const IndexOverview& ov, QRegion& area)
{
    const IndexOverview& was = overviewShown_;
    if (overviewChart_.size() != picture_.size() || !overviewClock_.isValid() ||
        overviewClock_.elapsed() >= kOverviewRefreshMs || ov.pos.angle != 0 || was.pos.angle != 0 ||
        !(ov.pos.width > 0) || !(ov.pos.height > 0))
        return false;
    // Where the last chart's overview lies in this one: shifted, and
    // stretched a little where the overview's width follows the view (a
    // chart in degrees, or the whole chart around the view's centre).
    const double w = picture_.width(), h = picture_.height();
    const double left = ov.pos.cx - ov.pos.width / 2, bottom = ov.pos.cy - ov.pos.height / 2;
    const QRectF target((was.pos.cx - was.pos.width / 2 - left) / ov.pos.width * w,
                        (1 - (was.pos.cy + was.pos.height / 2 - bottom) / ov.pos.height) * h,
                        was.pos.width / ov.pos.width * w, was.pos.height / ov.pos.height * h);
    const double k = target.width() / w;
    if (!(k > 0.5 && k < 2) || !(target.intersects(QRectF(0, 0, w, h)))) return false;
    // Past the chart's pixels, the frame and the strips the last chart
    // does not reach, the picture is the dimmed background it was the frame
    // before: only what they cover now or covered then is drawn (in a
    // narrow pane the chart is a small part of it). The strips show the
    // chart's background until it is painted anew: where the chart does not
    // reach the pane's edge, what the new paint shows there.
    const bool same = std::fabs(k - 1) < 1e-3 && std::fabs(target.height() / h - 1) < 1e-3;
    const QPoint at(int(std::lround(target.left())), int(std::lround(target.top())));
    const double sx = target.width() / w, sy = target.height() / h;
    const auto mapped = [&](const QRect& r) {
        return same ? r.translated(at)
                    : QRectF(target.left() + r.left() * sx, target.top() + r.top() * sy, r.width() * sx,
                             r.height() * sy)
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1);
    };
    // Pixels wholly inside the last chart, a pixel in from its edges.
    const QRect inside(QPoint(int(std::ceil(target.left())) + 1, int(std::ceil(target.top())) + 1),
                       QPoint(int(std::floor(target.right())) - 2, int(std::floor(target.bottom())) - 2));
    const QRegion drawn = ShownArea(overviewContent_.isEmpty() ? QRect() : mapped(overviewContent_), ov) +
                          (QRegion(picture_.rect()) - QRegion(inside));
    area = QRegion(picture_.rect()) & (pictureIsOverview_ ? drawn + shownArea_ : picture_.rect());
    shownArea_ = drawn;
    QPainter p(&picture_);
    ForRowBands(area, [&](const QRect& band) {
        p.setClipRect(band);
        p.fillRect(band, QColor(overviewBackground_));
        if (same)
            p.drawImage(at, overviewChart_);
        else
            p.drawImage(target, overviewChart_);
    });
    if (!overviewTimer_->isActive())
        overviewTimer_->start(std::max(1, int(kOverviewRefreshMs - overviewClock_.elapsed())));
    return true;
}

QRect IndexWnd::ContentOf(const QImage& image, QRgb background)
{
    int top = -1, bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x0 = 0, x1 = image.width() - 1;
        // The pixel's unused byte is not compared.
        while (x0 <= x1 && ((row[x0] ^ background) & 0xFFFFFF) == 0) ++x0;
        if (x0 > x1) continue;
        while (((row[x1] ^ background) & 0xFFFFFF) == 0) --x1;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int IndexWnd::FramePenPixels(int dpi)
{
    // Here the pen width is millimetres (the image mode's is pixels).
    const double widthMm = ZuProfile::GetDouble(kSection, QStringLiteral("PenWidth"), 0.7);
    return int(widthMm * dpi / 25.4 + 0.5);
}

QRegion IndexWnd::ShownArea(const QRect& content, const IndexOverview& ov) const
{
    // The frame's outline reaches half its pen past the frame; some pixels
    // more for the anti-aliasing.
    const int reach = 2 + FramePenPixels(SystemEnvMgr::GetLogPixels());
    const QRect frame(QPoint(ov.frame.left, ov.frame.top), QPoint(ov.frame.right, ov.frame.bottom));
    return QRegion(content) + frame.normalized().adjusted(-reach, -reach, reach, reach);
}

void IndexWnd::FillHatch(QImage& image) const
{
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    p.fillRect(image.rect(), QBrush(Colour(kHatchGrey), Qt::DiagCrossPattern));
}

bool IndexWnd::BuildFrame()
{
    CKiv2View* main = MainView();
    ViewPos pos;
    if (!main || !main->GetViewPos(pos) || !(pos.width > 0)) return false;
    POINT corners[4];
    if (!RectToWindow(pos, corners)) return false;
    for (int i = 0; i < 4; ++i) frame_[size_t(i)] = corners[i];
    frame_[4] = frame_[0];
    frameLarge_ = CornersApart(frame_, markerHalf_ + 1);
    squareFrame_ = !frameLarge_;
    if (squareFrame_) {
        const int cx = (frame_[0].x + frame_[2].x) / 2, cy = (frame_[0].y + frame_[2].y) / 2;
        const int m = markerHalf_;
        frame_ = {POINT{cx - m, cy + m}, POINT{cx - m, cy - m}, POINT{cx + m, cy - m}, POINT{cx + m, cy + m},
                  POINT{cx - m, cy + m}};
    }
    return true;
}

bool IndexWnd::CornersApart(const std::array<POINT, 5>& corners, double limit)
{
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const double dx = corners[size_t(i)].x - corners[size_t(j)].x;
            const double dy = corners[size_t(i)].y - corners[size_t(j)].y;
            if (std::hypot(dx, dy) <= limit) return false;
        }
    return true;
}

bool IndexWnd::HitFrame(const QPoint& point) const
{
    _FPOINT ring[5];
    for (int i = 0; i < 5; ++i) ring[i] = _FPOINT(frame_[size_t(i)].x, frame_[size_t(i)].y);
    // Inside or on the outline.
    return ZuGeom::PointInPolygonBuf(_FPOINT(point.x(), point.y()), ring, 5) >= 0;
}

void IndexWnd::DrawImageMode(QImage& image)
{
    FillHatch(image);
    if (!BuildFrame()) return;
    QPainter p(&image);
    p.setClipRect(image.rect());
    ViewDocument* doc = Document();
    const QemImage* indexImage = IndexImageOf(doc ? doc->GetQemMgr() : nullptr);
    ZuRotRect imageFrame;
    POINT corners[4];
    if (indexImage && indexImage->GetRotRect(imageFrame) && RectToWindow(imageFrame, corners)) {
        // Stretched onto the upright rectangle at the frame's top-left
        // corner, with the frame's side lengths.
        const QImage pixels = PackedDibToImage(indexImage->GetDib(), qsizetype(indexImage->GetDibSize()));
        const int w = int(std::lround(std::hypot(corners[2].x - corners[1].x, corners[2].y - corners[1].y)));
        const int h = int(std::lround(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y)));
        const ZuGdiManager* gdi = ZuGdiManager::GetInstance();
        p.setRenderHint(QPainter::SmoothPixmapTransform, gdi && gdi->IsEnabled() && gdi->ImageDraw);
        if (!pixels.isNull()) p.drawImage(QRect(corners[1].x, corners[1].y, w, h), pixels);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    } else if (POINT extent[4]; RectToWindow(indexView_, extent)) {
        // Without an index image, the chart's extent as a rectangle.
        QPolygon polygon;
        for (const POINT& c : extent) polygon << QPoint(c.x, c.y);
        p.setPen(QPen(Colour(kExtentColour), 2));
        p.setBrush(Colour(kLightGrey));
        p.drawPolygon(polygon);
    }
    const QPen pen(Colour(penColour_), std::max(penWidth_, 1));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (crossHair_ >= 2 || (crossHair_ == 1 && squareFrame_)) {
        const QRect bounds = Polygon(frame_).boundingRect();
        const int cx = (frame_[0].x + frame_[2].x) / 2, cy = (frame_[0].y + frame_[2].y) / 2;
        p.drawLine(cx, 0, cx, bounds.top());
        p.drawLine(cx, bounds.bottom(), cx, image.height() - 1);
        p.drawLine(0, cy, bounds.left(), cy);
        p.drawLine(bounds.right(), cy, image.width() - 1, cy);
    }
    p.drawPolyline(Polygon(frame_));
}

void IndexWnd::Render()
{
    const QSize size = this->size();
    // Until the overview is drawn again below, the picture may show
    // anything else.
    bool wasOverview = std::exchange(pictureIsOverview_, false);
    if (picture_.size() != size) {
        picture_ = QImage(size, QImage::Format_RGB32);
        wasOverview = false;
    }
    if (size.isEmpty()) return;
    ViewDocument* doc = Document();
    if (!ready_ || !doc || !doc->GetQemMgr()) {
        FillHatch(picture_);
    } else if (liveChart_) {
        // Painted anew when the main view stopped, or a refresh after the
        // last paint; in between the last chart follows it.
        CKiv2View* main = MainView();
        IndexOverview ov;
        if (!main || !ComputeOverview(*main, FRect(0, 0, size.width() - 1, size.height() - 1),
                                      IndexMapBar::GetFactorSetting(), ov)) {
            picture_.fill(Colour(kLightGrey));
        } else {
            pictureIsOverview_ = wasOverview;
            if (QRegion shifted; ShiftOverview(ov, shifted)) {
                if (!shifted.isEmpty()) DrawOverviewFrame(picture_, ov, shifted);
            } else {
                overviewTimer_->stop();
                if (overviewChart_.size() != size) overviewChart_ = QImage(size, QImage::Format_RGB32);
                DrawOverviewChart(overviewChart_, ov);
                overviewShown_ = ov;
                overviewClock_.start();
                // The chart's own background is taken from its corner: the
                // pixels outside the bounds are that colour, whichever it is.
                overviewBackground_ = overviewChart_.pixel(0, 0);
                overviewContent_ = ContentOf(overviewChart_, overviewBackground_);
                shownArea_ = ShownArea(overviewContent_, ov);
                picture_ = overviewChart_.copy();
                DrawOverviewFrame(picture_, ov);
            }
            pictureIsOverview_ = true;
        }
    } else {
        DrawImageMode(picture_);
    }
    pictureValid_ = true;
}

bool IndexWnd::LiveOverview(IndexOverview& out) const
{
    CKiv2View* main = MainView();
    return main && ComputeOverview(*main, FRect(0, 0, width() - 1, height() - 1),
                                   IndexMapBar::GetFactorSetting(), out);
}

void IndexWnd::paintEvent(QPaintEvent* /*event*/)
{
    if (!pictureValid_ || picture_.size() != size()) Render();
    QPainter p(this);
    p.drawImage(0, 0, picture_);
    if (!dragging_ || dragCurrent_ == dragStart_) return;
    // The dragged frame over the last picture: the chart is not painted again.
    const QPoint d = dragCurrent_ - dragStart_;
    if (liveChart_) {
        IndexOverview ov;
        if (!LiveOverview(ov)) return;
        p.setPen(QPen(Colour(kLiveDragColour), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(ov.frame.left, ov.frame.top), QPoint(ov.frame.right, ov.frame.bottom))
                       .translated(d));
    } else {
        p.setPen(QPen(Colour(kImageDragColour), std::max(penWidth_, 1)));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(Polygon(frame_).translated(d));
    }
}

void IndexWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden windows get the same size again (a grab); only a new size lays out.
    if ((!ready_ || size() != laidOut_) && width() > 0 && height() > 0) {
        Layout(fitImage_);
        pictureValid_ = false;
        update();
    }
}

void IndexWnd::OnLButtonDown(const QPoint& point)
{
    if (liveChart_) {
        IndexOverview ov;
        if (!LiveOverview(ov)) return;
        const QRect frame(QPoint(ov.frame.left, ov.frame.top), QPoint(ov.frame.right, ov.frame.bottom));
        if (ov.frame.left > 0 && ov.frame.top > 0 && frame.contains(point)) {
            dragging_ = true;
            dragStart_ = dragCurrent_ = point;
        }
        return;
    }
    if (ready_ && pictureValid_ && HitFrame(point)) {
        dragging_ = true;
        dragStart_ = dragCurrent_ = point;
    }
}

void IndexWnd::OnMouseMove(const QPoint& point)
{
    if (!dragging_) {
        if (!liveChart_ && ready_ && pictureValid_ && HitFrame(point)) {
            if (std::optional<QCursor> cursor =
                    ZuResModules::Instance().LoadCursor(ZuResId(kCursorOverFrame))) {
                setCursor(*cursor);
                return;
            }
        }
        unsetCursor();
        return;
    }
    dragCurrent_ = point;
    update();
}

void IndexWnd::OnLButtonUp(const QPoint& point)
{
    if (!dragging_) return;
    dragging_ = false;
    dragCurrent_ = point;
    CKiv2View* main = MainView();
    if (!main || dragCurrent_ == dragStart_) {
        update();
        return;
    }
    if (liveChart_) {
        IndexOverview ov;
        double mainScale = 0;
        if (LiveOverview(ov) && main->QueryScale(mainScale) && mainScale > 0) {
            const double ratio = ov.scale / mainScale;
            FRect mc;
            main->GetClientRectD(mc);
            const QPoint d = dragCurrent_ - dragStart_;
            const _FPOINT device(mc.CenterX() + d.x() * ratio, mc.CenterY() + d.y() * ratio);
            _FPOINT world;
            if (main->DeviceToWorld(device, world)) {
                main->CenterOn(world, 0);
                main->Redraw(0);
            }
        }
    } else {
        _FPOINT a, b;
        if (WindowToWorld(POINT{dragStart_.x(), dragStart_.y()}, a) &&
            WindowToWorld(POINT{dragCurrent_.x(), dragCurrent_.y()}, b)) {
            ViewPos pos;
            main->GetViewPos(pos);
            pos.cx += b.x - a.x;
            pos.cy += b.y - a.y;
            main->SetViewPos(pos, 0);
            main->Redraw(0);
        }
    }
    pictureValid_ = false;
    update();
}

void IndexWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
}

void IndexWnd::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void IndexWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
}

// ---- IndexMapBar ----

IndexMapBar::IndexMapBar(QWidget* parent) : ZuDockingBar(parent)
{
    setObjectName(QStringLiteral("indexMapBar"));
    minW_ = ZuProfile::GetInt(kSection, QStringLiteral("MinW"), 8);
    crossHair_ = ZuProfile::GetInt(kSection, QStringLiteral("CrossHair"), 1);
    penWidth_ = ZuProfile::GetInt(kSection, QStringLiteral("PenWidth"), 2);
    penColour_ = ZuProfile::GetColor(kSection, QStringLiteral("PenColor"), 255);
    fitImage_ = ZuProfile::GetInt(kSection, QStringLiteral("FitImage"), 1);
    autoHide_ = ZuProfile::GetInt(kSection, QStringLiteral("AutoHideF"), 1);
    wnd_ = new IndexWnd(this);
    wnd_->setObjectName(QStringLiteral("indexWnd"));
    wnd_->SetCrossHairMode(crossHair_);
    wnd_->SetMarkerHalfSize(MarkerHalfSize(minW_));
    wnd_->SetPenWidth(penWidth_);
    wnd_->SetPenColor(penColour_);
    setWidget(wnd_);
}

int IndexMapBar::MarkerHalfSize(int minW) { return std::clamp(minW / 2, 2, 10); }

int IndexMapBar::GetShowSetting() { return ZuProfile::GetInt(kSection, QStringLiteral("Show"), 1); }

void IndexMapBar::SetShowSetting(int show) { ZuProfile::WriteInt(kSection, QStringLiteral("Show"), show); }

double IndexMapBar::GetFactorSetting()
{
    return ZuProfile::GetDouble(kSection, QStringLiteral("Factor"), 16);
}

void IndexMapBar::SetFactorSetting(double factor)
{
    ZuProfile::WriteDouble(kSection, QStringLiteral("Factor"), factor);
}

int IndexMapBar::OnViewChanged(CKiv2View* view)
{
    ++viewChanges_;
    if (view) wnd_->SetMainView(view);
    CKiv2View* main = wnd_->MainView();
    ViewDocument* doc = main ? main->GetDocument() : nullptr;
    if (doc && doc->GetQemMgr()) return wnd_->Layout(fitImage_);
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    if (autoHide_ && isVisible() && !isFloating() && frame &&
        frame->dockWidgetArea(this) != Qt::NoDockWidgetArea)
        hide();
    return 0;
}

bool IndexMapBar::OnShowControlBarMenu(QPoint /*globalPos*/) { return true; }

bool IndexMapBar::event(QEvent* event)
{
    if (event->type() == PostedMessageEvent::eventType()) {
        const PostedMessage& m = static_cast<PostedMessageEvent*>(event)->message;
        if (m.id == kRepaintMessage) {
            update();
            // The last picture may show the chart's old look.
            wnd_->InvalidatePicture();
            return true;
        }
    }
    return ZuDockingBar::event(event);
}
