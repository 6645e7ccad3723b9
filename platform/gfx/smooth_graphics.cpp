// The anti-aliased surface: matrices, paths, regions, pens, fonts and the
// graphics object that draws them with QPainter.

#include "platform/gfx/smooth_graphics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

#include "platform/core/row_bands.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"

namespace Gdiplus {

namespace {

// The polygon path with its vertices far outside a box pulled in to 2
// pixels from it, or the path itself when it has curves. A vertex moves
// only along an axis on which it and both its neighbours lie beyond the
// same side: both its edges then stay there, left of the box (where an
// edge adds only its rows' cover, which a move along x keeps) or above,
// below or right of it (where it adds nothing to the box), and every edge
// that reaches into the box keeps its ends. So the box's pixels are the
// same, and Qt's rasteriser, whose cost follows the length of the edges,
// no longer walks thousands of pixels of a chart's land outline for a strip.
QPainterPath PulledIn(const QPainterPath& path, const QRect& box)
{
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i)
        if (path.elementAt(i).type == QPainterPath::CurveToElement) return path;
    constexpr double kMargin = 2;
    const double x0 = box.left() - kMargin, x1 = box.right() + 1 + kMargin;
    const double y0 = box.top() - kMargin, y1 = box.bottom() + 1 + kMargin;
    const auto code = [&](const QPointF& q) {
        return (q.x() < x0 ? 1 : 0) | (q.x() > x1 ? 2 : 0) | (q.y() < y0 ? 4 : 0) | (q.y() > y1 ? 8 : 0);
    };
    QPainterPath out;
    out.setFillRule(path.fillRule());
    std::vector<QPointF> ring;
    std::vector<int> codes;
    const auto flush = [&] {
        // A closing copy of the first point goes back on after the moves.
        const bool closed = ring.size() > 1 && ring.front() == ring.back();
        if (closed) ring.pop_back();
        const size_t m = ring.size();
        codes.resize(m);
        for (size_t i = 0; i < m; ++i) codes[i] = code(ring[i]);
        for (size_t i = 0; i < m; ++i) {
            QPointF q = ring[i];
            if (m >= 3) {
                const int shared = codes[(i + m - 1) % m] & codes[i] & codes[(i + 1) % m];
                if (shared & 1) q.setX(x0);
                if (shared & 2) q.setX(x1);
                if (shared & 4) q.setY(y0);
                if (shared & 8) q.setY(y1);
            }
            if (i == 0)
                out.moveTo(q);
            else
                out.lineTo(q);
        }
        if (closed) out.closeSubpath();
        ring.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) flush();
        ring.emplace_back(e.x, e.y);
    }
    flush();
    return out;
}

// Qt's anti-aliasing rasteriser works over the whole device, whatever the
// clip, and along the whole length of every edge: a large shape filled
// inside a thin strip of an image costs as much as filling the image (a
// chart's land polygon in each strip of a pan, a hundred times the strip's
// own cost). Filled through a view of only the clip's pixels, moved by
// whole pixels, with its far vertices pulled in, it gives the same pixels.
// The clip's pixels when the painter draws on a 32-bit image through a
// clip of one rectangle that a shape's bounds reach beyond; else empty.
QRect StripOf(QPainter* p, const QPainterPath& path)
{
    QPaintDevice* device = p->device();
    if (!p->testRenderHint(QPainter::Antialiasing) || !p->hasClipping() || !device ||
        device->devType() != QInternal::Image || p->paintEngine()->type() != QPaintEngine::Raster ||
        p->transform().type() > QTransform::TxScale)
        return {};
    const auto* image = static_cast<const QImage*>(device);
    if (image->depth() != 32 || image->devicePixelRatio() != 1) return {};
    // Most shapes lie inside the clip: told by bounds, before the clip's
    // region is made.
    const QTransform& t = p->transform();
    const QRect shape = t.mapRect(path.controlPointRect()).toAlignedRect();
    if (t.mapRect(p->clipBoundingRect()).toAlignedRect().contains(shape)) return {};
    const QRegion clip = t.map(p->clipRegion());
    const QRect box = clip.boundingRect() & image->rect();
    if (clip.rectCount() != 1 || box.contains(shape)) return {};
    return box;
}

void FillClipped(QPainter* p, const QPainterPath& path, const QBrush& brush)
{
    const QRect box = StripOf(p, path);
    if (box.isEmpty()) {
        p->fillPath(path, brush);
        return;
    }
    auto* image = static_cast<QImage*>(p->device());
    QImage view(image->scanLine(box.top()) + box.left() * 4, box.width(), box.height(), image->bytesPerLine(),
                image->format());
    QPainter q(&view);
    q.setRenderHints(p->renderHints());
    q.setCompositionMode(p->compositionMode());
    q.setOpacity(p->opacity());
    q.setBrushOrigin(p->brushOrigin());
    q.setTransform(p->transform() * QTransform::fromTranslate(-box.left(), -box.top()));
    q.fillPath(p->transform().isIdentity() ? PulledIn(path, box) : path, brush);
}

QPainterPath InfiniteArea()
{
    QPainterPath p;
    p.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
    return p;
}

QRectF ToQRectF(const Rect& r) { return QRectF(r.X, r.Y, r.Width, r.Height); }

// GDI+ measures an arc's angles on the ellipse itself, clockwise on a y-down
// surface: the point at angle a lies on the ray from the centre at a. Qt's
// arcs take the ellipse's parameter, counter-clockwise.
double ParametricAngle(const QRectF& r, double degrees)
{
    const double rx = r.width() / 2, ry = r.height() / 2;
    if (!(rx > 0 && ry > 0) || rx == ry) return degrees;
    const double a = qDegreesToRadians(degrees);
    const double t = qRadiansToDegrees(std::atan2(std::sin(a) / ry, std::cos(a) / rx));
    // On the same turn as the ray: the two never lie a quarter turn apart.
    return t + 360.0 * std::round((degrees - t) / 360.0);
}

void ArcOnEllipse(QPainterPath& p, const QRectF& rf, float start, float sweep, bool moveFirst)
{
    const double a0 = ParametricAngle(rf, start);
    const double a1 = std::abs(sweep) >= 360.0f ? a0 + sweep : ParametricAngle(rf, double(start) + sweep);
    if (moveFirst) p.arcMoveTo(rf, -a0);
    p.arcTo(rf, -a0, -(a1 - a0));
}

QPainterPath ArcPath(const Rect& r, float start, float sweep, bool pie)
{
    QPainterPath p;
    const QRectF rf = ToQRectF(r);
    if (pie) {
        p.moveTo(rf.center());
        ArcOnEllipse(p, rf, start, sweep, false);
        p.closeSubpath();
    } else {
        ArcOnEllipse(p, rf, start, sweep, true);
    }
    return p;
}

}  // namespace

// ---------------------------------------------------------------- matrix

Matrix::Matrix(float m11, float m12, float m21, float m22, float dx, float dy)
    : t_(m11, m12, m21, m22, dx, dy)
{
}

Status Matrix::RotateAt(float angle, const PointF& c, MatrixOrder order)
{
    QTransform r;
    r.translate(c.X, c.Y);
    r.rotate(angle);
    r.translate(-c.X, -c.Y);
    // Row vectors: prepend applies the new operation first.
    t_ = order == MatrixOrderPrepend ? r * t_ : t_ * r;
    return Ok;
}

Status Matrix::Translate(float dx, float dy, MatrixOrder order)
{
    const QTransform m = QTransform::fromTranslate(dx, dy);
    t_ = order == MatrixOrderPrepend ? m * t_ : t_ * m;
    return Ok;
}

Status Matrix::Scale(float sx, float sy, MatrixOrder order)
{
    const QTransform m = QTransform::fromScale(sx, sy);
    t_ = order == MatrixOrderPrepend ? m * t_ : t_ * m;
    return Ok;
}

Status Matrix::GetElements(float out[6]) const
{
    out[0] = float(t_.m11());
    out[1] = float(t_.m12());
    out[2] = float(t_.m21());
    out[3] = float(t_.m22());
    out[4] = float(t_.dx());
    out[5] = float(t_.dy());
    return Ok;
}

Status Matrix::TransformPoints(PointF* pts, int count) const
{
    if (!pts || count <= 0) return InvalidParameter;
    for (int i = 0; i < count; ++i) {
        const QPointF q = t_.map(QPointF(pts[i].X, pts[i].Y));
        pts[i] = {float(q.x()), float(q.y())};
    }
    return Ok;
}

// ---------------------------------------------------------------- paths and regions

GraphicsPath::GraphicsPath(FillMode mode) : mode_(mode)
{
    path_.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
}

Status GraphicsPath::AddLines(const POINT* pts, int count)
{
    if (!pts || count <= 0) return Fail(InvalidParameter);
    std::vector<PointF> f(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) f[size_t(i)] = {float(pts[i].x), float(pts[i].y)};
    return AddLines(f.data(), count);
}

Status GraphicsPath::AddLines(const PointF* pts, int count)
{
    if (!pts || count <= 0) return Fail(InvalidParameter);
    int i = 0;
    if (!figureOpen_) {
        path_.moveTo(pts[0].X, pts[0].Y);
        figureOpen_ = true;
        i = 1;
    }
    for (; i < count; ++i) path_.lineTo(pts[i].X, pts[i].Y);
    return status_ = Ok;
}

Status GraphicsPath::AddPolygon(const POINT* pts, int count)
{
    if (!pts || count < 3) return Fail(InvalidParameter);
    path_.moveTo(pts[0].x, pts[0].y);
    for (int i = 1; i < count; ++i) path_.lineTo(pts[i].x, pts[i].y);
    path_.closeSubpath();
    figureOpen_ = false;
    return status_ = Ok;
}

Status GraphicsPath::AddArc(const Rect& r, float startAngle, float sweepAngle)
{
    if (r.Width <= 0 || r.Height <= 0) return Fail(InvalidParameter);
    const QRectF rf = ToQRectF(r);
    ArcOnEllipse(path_, rf, startAngle, sweepAngle, !figureOpen_);
    figureOpen_ = true;
    return status_ = Ok;
}

Status GraphicsPath::AddEllipse(const Rect& r)
{
    if (r.Width <= 0 || r.Height <= 0) return Fail(InvalidParameter);
    path_.addEllipse(ToQRectF(r));
    figureOpen_ = false;
    return status_ = Ok;
}

Status GraphicsPath::AddRectangle(const Rect& r)
{
    if (r.Width <= 0 || r.Height <= 0) return Fail(InvalidParameter);
    path_.addRect(ToQRectF(r));
    figureOpen_ = false;
    return status_ = Ok;
}

Status GraphicsPath::CloseFigure()
{
    if (figureOpen_) path_.closeSubpath();
    figureOpen_ = false;
    return status_ = Ok;
}

Region::Region() : infinite_(true) {}

Region::Region(const Rect& r) { path_.addRect(ToQRectF(r)); }

Region::Region(const GraphicsPath* path)
{
    if (!path) {
        status_ = InvalidParameter;
        return;
    }
    path_ = path->Path();
    path_.closeSubpath();
}

Region::Region(const QRegion& pixels) { path_.addRegion(pixels); }

Region Region::FromPath(const QPainterPath& path)
{
    Region r;
    r.infinite_ = false;
    r.path_ = path;
    return r;
}

// ---------------------------------------------------------------- pens

Pen::Pen(ARGB color, float width) : color_(color), width_(width) {}

Pen::Pen(const Brush* brush, float width) : width_(width)
{
    if (!brush) {
        status_ = InvalidParameter;
        return;
    }
    brush_.reset(brush->Clone());
    if (brush->GetType() == BrushTypeSolidColor) color_ = static_cast<const SolidBrush*>(brush)->GetColor();
}

Pen::Pen(const Pen& o)
    : color_(o.color_),
      brush_(o.brush_ ? o.brush_->Clone() : nullptr),
      width_(o.width_),
      dash_(o.dash_),
      pattern_(o.pattern_),
      startCap_(o.startCap_),
      endCap_(o.endCap_),
      dashCap_(o.dashCap_),
      join_(o.join_),
      status_(o.status_)
{
}

Pen::~Pen() = default;

Status Pen::SetColor(ARGB c)
{
    color_ = c;
    brush_.reset();
    return status_ = Ok;
}

Status Pen::SetWidth(float w)
{
    width_ = w;
    return status_ = Ok;
}

Status Pen::SetDashStyle(DashStyle s)
{
    if (s < DashStyleSolid || s > DashStyleCustom) return status_ = InvalidParameter;
    dash_ = s;
    return status_ = Ok;
}

Status Pen::SetDashPattern(const float* lengths, int count)
{
    if (!lengths || count <= 0) return status_ = InvalidParameter;
    for (int i = 0; i < count; ++i)
        if (!(lengths[i] > 0.0f)) return status_ = InvalidParameter;
    pattern_.assign(lengths, lengths + count);
    dash_ = DashStyleCustom;
    return status_ = Ok;
}

Status Pen::SetStartCap(LineCap c)
{
    startCap_ = c;
    return status_ = Ok;
}

Status Pen::SetEndCap(LineCap c)
{
    endCap_ = c;
    return status_ = Ok;
}

Status Pen::SetDashCap(DashCap c)
{
    dashCap_ = c;
    return status_ = Ok;
}

Status Pen::SetLineCap(LineCap start, LineCap end, DashCap dash)
{
    startCap_ = start;
    endCap_ = end;
    dashCap_ = dash;
    return status_ = Ok;
}

Status Pen::SetLineJoin(LineJoin j)
{
    join_ = j;
    return status_ = Ok;
}

// ---------------------------------------------------------------- fonts

Font::Font(const CDC*, const LOGFONTW* lf)
{
    if (!lf) {
        status_ = InvalidParameter;
        return;
    }
    const MappedFont m = MapLogFont(*lf);
    font_ = m.font;
    vertical_ = m.vertical;
}

// ---------------------------------------------------------------- graphics

Graphics* Graphics::FromHDC(CDC* dc)
{
    if (!dc || !dc->HasTarget()) return nullptr;
    auto* g = new Graphics();
    g->dc_ = dc;
    return g;
}

Graphics* Graphics::FromImage(Image* image)
{
    if (!image || image->GetType() != ImageTypeBitmap || IsIndexedPixelFormat(image->GetPixelFormat()))
        return nullptr;
    if (!image->Surface()) return nullptr;
    auto* g = new Graphics();
    g->image_ = image;
    return g;
}

Graphics::~Graphics() { Flush(); }

void Graphics::Flush(FlushIntention)
{
    if (imagePainter_) {
        imagePainter_->end();
        imagePainter_.reset();
    }
    if (image_) image_->Commit();
}

QPainter* Graphics::Begin()
{
    QPainter* p = nullptr;
    QTransform base;
    if (dc_) {
        p = dc_->LockPainter();
        if (!p) return nullptr;
        base = p->transform();
    } else if (image_) {
        if (!imagePainter_) {
            QImage* s = image_->Surface();
            if (!s) return nullptr;
            imagePainter_ = std::make_unique<QPainter>();
            if (!imagePainter_->begin(s)) {
                imagePainter_.reset();
                return nullptr;
            }
        }
        p = imagePainter_.get();
        p->save();
        image_->MarkDrawn();
    } else {
        return nullptr;
    }
    p->setRenderHint(QPainter::Antialiasing, AntiAliases());
    p->setRenderHint(QPainter::TextAntialiasing, textHint_ != TextRenderingHintSingleBitPerPixel &&
                                                     textHint_ != TextRenderingHintSingleBitPerPixelGridFit);
    p->setRenderHint(QPainter::SmoothPixmapTransform, interpolation_ != InterpolationModeNearestNeighbor);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (clip_) {
        p->setTransform(base);
        // A clip of whole pixels is its region: the same pixels as its path
        // without rasterising the path for every drawing.
        const Qt::ClipOperation op = dc_ && p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
        if (clipPixels_)
            p->setClipRegion(*clipPixels_, op);
        else
            p->setClipPath(*clip_, op);
    }
    p->setTransform(world_ * base);
    return p;
}

bool Graphics::AntiAliases() const
{
    return smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality ||
           smoothing_ == SmoothingModeAntiAlias8x8;
}

bool Graphics::SamplesTurned() const
{
    return world_.type() < QTransform::TxProject && (image_ || (dc_ && !dc_->IsPrinting()));
}

void Graphics::End()
{
    if (dc_) {
        dc_->UnlockPainter();
    } else if (imagePainter_) {
        imagePainter_->restore();
    }
}

Status Graphics::SetPageUnit(Unit u)
{
    // The system only draws in pixels.
    return Result(u == UnitPixel ? Ok : NotImplemented);
}

Status Graphics::SetSmoothingMode(SmoothingMode m)
{
    if (m < SmoothingModeDefault || m > SmoothingModeAntiAlias8x8) return Result(InvalidParameter);
    smoothing_ = m;
    return Result(Ok);
}

Status Graphics::SetTextRenderingHint(TextRenderingHint h)
{
    if (h < TextRenderingHintSystemDefault || h > TextRenderingHintClearTypeGridFit)
        return Result(InvalidParameter);
    textHint_ = h;
    return Result(Ok);
}

Status Graphics::SetCompositingQuality(CompositingQuality q)
{
    if (q < CompositingQualityDefault || q > CompositingQualityAssumeLinear) return Result(InvalidParameter);
    compositing_ = q;
    return Result(Ok);
}

Status Graphics::SetInterpolationMode(InterpolationMode m)
{
    if (m < InterpolationModeDefault || m > InterpolationModeHighQualityBicubic)
        return Result(InvalidParameter);
    interpolation_ = m;
    return Result(Ok);
}

Status Graphics::SetTransform(const Matrix* m)
{
    if (!m) return Result(InvalidParameter);
    if (!m->Transform().isInvertible()) return Result(InvalidParameter);
    world_ = m->Transform();
    return Result(Ok);
}

Status Graphics::GetTransform(Matrix* m) const
{
    if (!m) return InvalidParameter;
    *m = Matrix(world_);
    return Ok;
}

Status Graphics::ResetTransform()
{
    world_.reset();
    return Result(Ok);
}

namespace {

QPainterPath Combine(const std::optional<QPainterPath>& cur, const QPainterPath& add, CombineMode mode)
{
    const QPainterPath c = cur ? *cur : InfiniteArea();
    switch (mode) {
        case CombineModeIntersect:
            return c.intersected(add);
        case CombineModeUnion:
            return c.united(add);
        case CombineModeXor:
            return c.united(add).subtracted(c.intersected(add));
        case CombineModeExclude:
            return c.subtracted(add);
        case CombineModeComplement:
            return add.subtracted(c);
        default:
            return add;
    }
}

}  // namespace

void Graphics::KeepClipPixels(const std::optional<QRegion>& add, CombineMode mode)
{
    const bool had = !clip_ || clipPixels_;
    std::optional<QRegion> cur = clip_ ? clipPixels_ : std::nullopt;
    clipPixels_.reset();
    if (!add || !had) return;
    if (mode == CombineModeReplace || (mode == CombineModeIntersect && !cur))
        clipPixels_ = *add;
    else if (mode == CombineModeIntersect)
        clipPixels_ = cur->intersected(*add);
    else if (mode == CombineModeUnion && cur)
        clipPixels_ = cur->united(*add);
}

Status Graphics::SetClip(const Rect& r, CombineMode mode)
{
    QPainterPath p;
    p.addRect(ToQRectF(r));
    // A rectangle that lands on whole device pixels.
    std::optional<QRegion> pixels;
    const QRectF d = world_.mapRect(ToQRectF(r));
    if (world_.type() <= QTransform::TxScale && d == QRectF(d.toRect())) pixels = QRegion(d.toRect());
    KeepClipPixels(pixels, mode);
    clip_ = Combine(clip_, world_.map(p), mode);
    return Result(Ok);
}

Status Graphics::SetClip(const Region* region, CombineMode mode)
{
    if (!region) return Result(InvalidParameter);
    if (region->IsInfinite()) {
        if (mode == CombineModeReplace || mode == CombineModeUnion) {
            clip_.reset();
            clipPixels_.reset();
        } else {
            KeepClipPixels(std::nullopt, mode);
            clip_ = Combine(clip_, InfiniteArea(), mode);
        }
        return Result(Ok);
    }
    KeepClipPixels(std::nullopt, mode);
    QPainterPath p = world_.map(region->Path());
    p.setFillRule(region->Path().fillRule());
    clip_ = Combine(clip_, p, mode);
    return Result(Ok);
}

Status Graphics::SetClip(HRGN region, CombineMode mode)
{
    if (!region) return Result(InvalidParameter);
    // A GDI region is in device pixels already.
    QPainterPath p;
    p.addRegion(region->region);
    KeepClipPixels(region->region, mode);
    clip_ = Combine(clip_, p, mode);
    return Result(Ok);
}

Status Graphics::ResetClip()
{
    clip_.reset();
    clipPixels_.reset();
    return Result(Ok);
}

Status Graphics::GetClip(Region* region) const
{
    if (!region) return InvalidParameter;
    if (!clip_) {
        *region = Region();
        return Ok;
    }
    QPainterPath p = world_.inverted().map(*clip_);
    p.setFillRule(clip_->fillRule());
    *region = Region::FromPath(p);
    return Ok;
}

namespace {

// Qt's stroker works in proportion to a pen's width (round joins and curves
// are flattened at its size), so a width of millions of pixels takes
// minutes. A pen wider than twice the farthest distance between the path
// and the device covers no more of the device than one of that width; the
// answer is that width in the path's units (through the transform's
// smallest stretch), or infinity when the transform flattens everything.
double ReachWidth(const QPainterPath& path, const QTransform& t, const QPaintDevice* device)
{
    QRectF box = t.mapRect(path.controlPointRect());
    if (device) box = box.united(QRectF(0, 0, device->width(), device->height()));
    const double reach = 2.0 * std::hypot(box.width(), box.height()) + 4.0;
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
    const double smallest =
        std::sqrt(std::max(0.0, (sum - std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2));
    if (!(smallest > 1e-9) || !std::isfinite(reach)) return std::numeric_limits<double>::infinity();
    return reach / smallest;
}

}  // namespace

Status Graphics::Stroke(const Pen* pen, const QPainterPath& path)
{
    if (!pen) return Result(InvalidParameter);
    QPainter* p = Begin();
    if (!p) return Result(WrongState);
    const double width = std::min<double>(pen->width_, ReachWidth(path, p->transform(), p->device()));
    if (pen->brush_ && pen->brush_->GetType() == BrushTypePathGradient) {
        End();
        QPainterPathStroker s;
        s.setWidth(std::max(width, 1.0));
        return Fill(pen->brush_.get(), s.createStroke(path));
    }
    QBrush brush = pen->brush_ ? pen->brush_->ToQBrush(world_) : QBrush(QColor::fromRgba(pen->color_));
    QPen qp(brush, width);
    // A custom style without a pattern (one that was refused) draws solid.
    const bool dashed =
        pen->dash_ != DashStyleSolid && !(pen->dash_ == DashStyleCustom && pen->pattern_.empty());
    auto capOf = [](LineCap c) {
        switch (c) {
            case LineCapSquare:
                return Qt::SquareCap;
            case LineCapRound:
                return Qt::RoundCap;
            default:
                return Qt::FlatCap;
        }
    };
    Qt::PenCapStyle cap =
        dashed ? (pen->dashCap_ == DashCapRound ? Qt::RoundCap : Qt::FlatCap) : capOf(pen->endCap_);
    qp.setCapStyle(cap);
    switch (pen->join_) {
        case LineJoinBevel:
            qp.setJoinStyle(Qt::BevelJoin);
            break;
        case LineJoinRound:
            qp.setJoinStyle(Qt::RoundJoin);
            break;
        case LineJoinMiterClipped:
            qp.setJoinStyle(Qt::SvgMiterJoin);
            break;
        default:
            qp.setJoinStyle(Qt::MiterJoin);
            break;
    }
    qp.setMiterLimit(QtMiterLimit(qp.joinStyle(), kMiterLimit));
    if (dashed) {
        QList<qreal> d;
        switch (pen->dash_) {
            case DashStyleDash:
                d = {3, 1};
                break;
            case DashStyleDot:
                d = {1, 1};
                break;
            case DashStyleDashDot:
                d = {3, 1, 1, 1};
                break;
            case DashStyleDashDotDot:
                d = {3, 1, 1, 1, 1, 1};
                break;
            default:
                for (float v : pen->pattern_) d.append(v);
                break;
        }
        if (d.size() % 2) d.append(d.back());
        // Qt's round caps reach half a width past each dash; GDI+ keeps
        // the caps inside the dash, so the dash gives up that room.
        if (cap == Qt::RoundCap)
            for (int i = 0; i + 1 < d.size(); i += 2) {
                const qreal take = std::min<qreal>(1.0, d[i] - 1e-3);
                d[i] -= take;
                d[i + 1] += take;
            }
        // Dashes are measured in widths: a narrowed pen keeps their lengths.
        // Dashes longer than any line are all alike: those of a pen of no
        // finite width are kept finite (Qt's dasher never ends on infinite
        // lengths).
        if (width < pen->width_)
            for (qreal& v : d) v = std::min<qreal>(v * (pen->width_ / width), 1e9);
        qp.setDashPattern(d);
    }
    const bool ownCaps =
        !dashed && width > 0 && (pen->startCap_ != pen->endCap_ || pen->startCap_ == LineCapTriangle);
    if (!ownCaps) {
        p->setPen(qp);
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
        End();
        return Result(Ok);
    }
    // Each end its own cap (Qt's pen has one for both): the line with flat
    // ends, and the caps added to its outline, filled once.
    QPainterPathStroker stroker(qp);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath area = stroker.createStroke(path);
    QPainterPath caps;
    caps.setFillRule(Qt::WindingFill);
    const double hw = width / 2.0;
    auto addCap = [&](LineCap kind, QPointF end, QPointF inner) {
        QPointF d = end - inner;
        const double len = std::hypot(d.x(), d.y());
        if (len <= 0) return;
        d /= len;
        const QPointF n(-d.y(), d.x());
        switch (kind) {
            case LineCapSquare:
                caps.addPolygon(QPolygonF({end + n * hw, end + n * hw + d * hw, end - n * hw + d * hw,
                                           end - n * hw, end + n * hw}));
                break;
            case LineCapRound:
                caps.addEllipse(end, hw, hw);
                break;
            case LineCapTriangle:
                caps.addPolygon(QPolygonF({end + n * hw, end + d * hw, end - n * hw, end + n * hw}));
                break;
            default:
                break;
        }
    };
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        if (poly.size() < 2 || poly.front() == poly.back()) continue;
        addCap(pen->startCap_, poly.front(), poly[1]);
        addCap(pen->endCap_, poly.back(), poly[poly.size() - 2]);
    }
    if (!caps.isEmpty()) area = area.united(caps);
    p->setPen(Qt::NoPen);
    p->setBrush(brush);
    p->drawPath(area);
    End();
    return Result(Ok);
}

Status Graphics::Fill(const Brush* brush, const QPainterPath& path)
{
    if (!brush) return Result(InvalidParameter);
    if (brush->GetLastStatus() != Ok) return Result(brush->GetLastStatus());
    QPainter* p = Begin();
    if (!p) return Result(WrongState);
    if (brush->GetType() == BrushTypePathGradient) {
        // Shade every device pixel the shape may touch, then paint the shape
        // with that picture so its edges keep their smoothing.
        const auto* pg = static_cast<const PathGradientBrush*>(brush);
        const QTransform dev = p->transform();
        const QSize target = p->device() ? QSize(p->device()->width(), p->device()->height()) : QSize();
        QRect box = dev.map(path).boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
        box = box.intersected(QRect(QPoint(0, 0), target));
        if (!box.isEmpty()) {
            const QTransform inv = dev.inverted();
            QImage shade(box.size(), QImage::Format_ARGB32_Premultiplied);
            if (shade.isNull()) {
                End();
                return Result(OutOfMemory);
            }
            for (int y = 0; y < box.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(shade.scanLine(y));
                for (int x = 0; x < box.width(); ++x) {
                    const QPointF w = inv.map(QPointF(box.x() + x + 0.5, box.y() + y + 0.5));
                    row[x] = qPremultiply(pg->ColorAt(w.x(), w.y()));
                }
            }
            QBrush b(shade);
            b.setTransform(QTransform::fromTranslate(box.x(), box.y()) * inv);
            FillClipped(p, path, b);
        }
    } else {
        FillClipped(p, path, brush->ToQBrush(world_));
    }
    End();
    return Result(Ok);
}

Status Graphics::DrawLine(const Pen* pen, int x1, int y1, int x2, int y2)
{
    QPainterPath path(QPointF(x1, y1));
    path.lineTo(x2, y2);
    return Stroke(pen, path);
}

Status Graphics::DrawLines(const Pen* pen, const POINT* pts, int count)
{
    if (!pts || count < 2) return Result(InvalidParameter);
    QPainterPath path(QPointF(pts[0].x, pts[0].y));
    for (int i = 1; i < count; ++i) path.lineTo(pts[i].x, pts[i].y);
    return Stroke(pen, path);
}

Status Graphics::DrawRectangle(const Pen* pen, const Rect& r)
{
    QPainterPath path;
    path.addRect(ToQRectF(r));
    return Stroke(pen, path);
}

Status Graphics::DrawEllipse(const Pen* pen, const Rect& r)
{
    QPainterPath path;
    path.addEllipse(ToQRectF(r));
    return Stroke(pen, path);
}

Status Graphics::DrawArc(const Pen* pen, const Rect& r, float startAngle, float sweepAngle)
{
    if (r.Width <= 0 || r.Height <= 0) return Result(InvalidParameter);
    return Stroke(pen, ArcPath(r, startAngle, sweepAngle, false));
}

Status Graphics::DrawPie(const Pen* pen, const Rect& r, float startAngle, float sweepAngle)
{
    if (r.Width <= 0 || r.Height <= 0) return Result(InvalidParameter);
    return Stroke(pen, ArcPath(r, startAngle, sweepAngle, true));
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    if (!path) return Result(InvalidParameter);
    return Stroke(pen, path->Path());
}

Status Graphics::FillPolygon(const Brush* brush, const POINT* pts, int count, FillMode mode)
{
    if (!pts || count < 3) return Result(InvalidParameter);
    QPainterPath path(QPointF(pts[0].x, pts[0].y));
    for (int i = 1; i < count; ++i) path.lineTo(pts[i].x, pts[i].y);
    path.closeSubpath();
    path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return Fill(brush, path);
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r)
{
    QPainterPath path;
    path.addRect(ToQRectF(r));
    return Fill(brush, path);
}

Status Graphics::FillEllipse(const Brush* brush, const Rect& r)
{
    QPainterPath path;
    path.addEllipse(ToQRectF(r));
    return Fill(brush, path);
}

Status Graphics::FillPie(const Brush* brush, const Rect& r, float startAngle, float sweepAngle)
{
    if (r.Width <= 0 || r.Height <= 0) return Result(InvalidParameter);
    return Fill(brush, ArcPath(r, startAngle, sweepAngle, true));
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    if (!path) return Result(InvalidParameter);
    QPainterPath closed = path->Path();
    return Fill(brush, closed);
}

Status Graphics::DrawString(const QString& text, const Font* font, const PointF& origin, const Brush* brush)
{
    if (text.isEmpty() || !font || !brush) return Result(InvalidParameter);
    if (font->GetLastStatus() != Ok) return Result(font->GetLastStatus());
    QFont f = font->GetQFont();
    if (textHint_ == TextRenderingHintSingleBitPerPixel ||
        textHint_ == TextRenderingHintSingleBitPerPixelGridFit)
        f.setStyleStrategy(QFont::NoAntialias);
    if (font->IsVertical()) {
        const QFontMetricsF fm(f);
        return Fill(brush, VerticalFaceTextPath(f, text, QPointF(origin.X, origin.Y + fm.ascent())));
    }
    if (brush->GetType() == BrushTypeSolidColor) {
        QPainter* p = Begin();
        if (!p) return Result(WrongState);
        p->setFont(f);
        p->setPen(QColor::fromRgba(static_cast<const SolidBrush*>(brush)->GetColor()));
        const QFontMetricsF fm(f, p->device());
        p->drawText(QPointF(origin.X, origin.Y + fm.ascent()), text);
        End();
        return Result(Ok);
    }
    QPainterPath path;
    const QFontMetricsF fm(f);
    path.addText(QPointF(origin.X, origin.Y + fm.ascent()), f, text);
    return Fill(brush, path);
}

Status Graphics::DrawImage(Image* image, const RectF& dest)
{
    if (!image) return Result(InvalidParameter);
    if (!(dest.Width > 0 && dest.Height > 0)) return Result(InvalidParameter);
    if (image->GetType() == ImageTypeMetafile)
        return DrawMetafile(static_cast<Metafile*>(image), QRectF(dest.X, dest.Y, dest.Width, dest.Height),
                            std::nullopt);
    QImage src = image->Source(QRect(0, 0, int(image->GetWidth()), int(image->GetHeight())));
    if (src.isNull()) return Result(image->GetLastStatus() == Ok ? InvalidParameter : image->GetLastStatus());
    QPainter* p = Begin();
    if (!p) return Result(WrongState);
    p->drawImage(QRectF(dest.X, dest.Y, dest.Width, dest.Height), src);
    End();
    return Result(Ok);
}

int Graphics::DrawSampledInPlace(Image* image, const QRect& src, const QRectF& target,
                                 const ImageAttributes* colours)
{
    // Opaque pixels over an image or a device context's bitmap replace what
    // lies under them, and recoloured ones are blended where they are not
    // opaque: they are written straight into its pixels, with no painter,
    // in each rectangle of a clip made of whole pixels.
    // Turned, the picture's edges follow the painter: the pixels whose
    // centres lie inside, or with anti-aliasing those the edges cross too,
    // blended by the part covered.
    if ((!image_ && !dc_) || (clip_ && !clipPixels_) ||
        ((image->GetPixelFormat() & 0x00040000) && !colours) || image == image_ ||
        (world_.type() > QTransform::TxScale && !SamplesTurned()))
        return -1;
    bool invertible = false;
    const QTransform back = world_.inverted(&invertible);
    if (!invertible || target.isEmpty()) return -1;
    const bool turned = world_.type() > QTransform::TxScale;
    const Image::TurnedEdges edges = AntiAliases() ? Image::kEdgesCovered : Image::kEdgesCentres;
    const bool over = colours != nullptr || (turned && edges == Image::kEdgesCovered);
    const QSize size = dc_ ? dc_->DeviceSize() : QSize(int(image_->GetWidth()), int(image_->GetHeight()));
    const QRect bounds(QPoint(0, 0), size);
    const QRect area =
        turned ? world_.mapRect(target).toAlignedRect() & bounds : DeviceArea(world_.mapRect(target), bounds);
    if (area.isEmpty()) return 1;
    const QTransform toSource = SourceMapping(back, src, target);
    const int taps = SampleTaps(toSource);
    if (!SamplesStraight(image, src, toSource, area, taps, colours, turned)) return -1;
    std::vector<QRect> pieces;
    if (clipPixels_) {
        const QRegion inside = clipPixels_->intersected(area);
        pieces.assign(inside.begin(), inside.end());
    } else {
        pieces.push_back(area);
    }
    if (dc_) {
        // The context's own clip cuts each piece further.
        std::vector<QRect> cut;
        for (const QRect& r : pieces) {
            const std::vector<QRect> more = dc_->ClipPieces(r);
            cut.insert(cut.end(), more.begin(), more.end());
        }
        pieces = std::move(cut);
        for (const QRect& r : pieces)
            if (!dc_->OpenDeviceRows(r).first) return -1;
    } else if (imagePainter_) {
        // The painter lets go of the surface before its pixels are written.
        imagePainter_->end();
        imagePainter_.reset();
    }
    for (const QRect& r : pieces) {
        Image::PixelRows rows;
        QRect at = r;
        if (dc_) {
            const CDC::DeviceRows direct = dc_->OpenDeviceRows(r);
            at = direct.area;
            if (at.isEmpty()) continue;
            rows = Image::PixelRows{direct.first, direct.stride,
                                    direct.bytesPerPixel == 3 ? Image::kRowsBgr24 : Image::kRowsArgb32, over};
        } else {
            rows = image_->OpenRows(r, over);
            if (!rows.first) return 0;
        }
        if (!SampleInBands(image, src, toSource, at, taps, colours, rows, turned, edges)) return 0;
    }
    return 1;
}

bool Graphics::SamplesStraight(Image* image, const QRect& src, const QTransform& toSource, const QRect& area,
                               int taps, const ImageAttributes* colours, bool turned)
{
    // Asked with no rows.
    uint32_t none = 0;
    const Image::PixelRows rows{reinterpret_cast<uint8_t*>(&none), 0, Image::kRowsArgb32};
    return turned
               ? image->SampleTurnedTo(src, toSource, area, taps, colours, rows, 0, 0, Image::kEdgesCentres)
               : image->SampleTo(src, toSource, area, taps, colours, rows, 0, 0);
}

QRect Graphics::DeviceArea(const QRectF& d, const QRect& bounds)
{
    const QRect area(QPoint(int(std::lround(d.left())), int(std::lround(d.top()))),
                     QPoint(int(std::lround(d.right())) - 1, int(std::lround(d.bottom())) - 1));
    return area & bounds;
}

QTransform Graphics::SourceMapping(const QTransform& back, const QRect& src, const QRectF& target)
{
    const double kx = src.width() / target.width(), ky = src.height() / target.height();
    return back * QTransform(kx, 0, 0, ky, src.x() - target.x() * kx, src.y() - target.y() * ky);
}

int Graphics::SampleTaps(const QTransform& toSource) const
{
    // The high-quality modes average the pixels under each device pixel,
    // as far as a few a side; the others sample like Qt's smooth transform.
    // Source pixels a device pixel spans along each device axis (turned too).
    const double ratio =
        std::max(std::hypot(toSource.m11(), toSource.m12()), std::hypot(toSource.m21(), toSource.m22()));
    int taps = interpolation_ == InterpolationModeNearestNeighbor ? 0 : 1;
    if (ratio > 1.0 && (interpolation_ == InterpolationModeHighQuality ||
                        interpolation_ == InterpolationModeHighQualityBilinear ||
                        interpolation_ == InterpolationModeHighQualityBicubic)) {
        const int most = interpolation_ == InterpolationModeHighQualityBicubic ? 3 : 2;
        taps = std::min(most, int(std::ceil(ratio - 1e-9)));
    }
    return taps;
}

bool Graphics::SampleInBands(Image* image, const QRect& src, const QTransform& toSource, const QRect& area,
                             int taps, const ImageAttributes* colours, const Image::PixelRows& rows,
                             bool turned, Image::TurnedEdges edges)
{
    auto sample = [&](int rowBegin, int rowEnd) {
        return turned
                   ? image->SampleTurnedTo(src, toSource, area, taps, colours, rows, rowBegin, rowEnd, edges)
                   : image->SampleTo(src, toSource, area, taps, colours, rows, rowBegin, rowEnd);
    };
    // Large areas are shared out in bands of rows of at least 16 rows.
    const int64_t work = int64_t(area.width()) * area.height() * std::max(1, taps * taps);
    std::atomic<bool> ok{true};
    RunInBands(area.height(), area.height() / 16, work, [&](int first, int end) {
        if (!sample(first, end)) ok = false;
    });
    return ok;
}

int Graphics::DrawSampled(Image* image, const QRect& src, const QRectF& target, float opacity,
                          const ImageAttributes* colours)
{
    if (opacity >= 1.0f) {
        const int drawn = DrawSampledInPlace(image, src, target, colours);
        if (drawn >= 0) return drawn;
    }
    QPainter* p = Begin();
    if (!p) return 0;
    const QTransform dev = p->transform();
    bool invertible = false;
    const QTransform back = dev.inverted(&invertible);
    const bool turned = dev.type() > QTransform::TxScale;
    if ((turned && !SamplesTurned()) || !invertible || !p->device() || target.isEmpty()) {
        End();
        return -1;
    }
    // Only the device pixels that can show are made; turned, all those the
    // picture reaches, which the painter then cuts by its own edge rule.
    const QRect bounds(0, 0, p->device()->width(), p->device()->height());
    QRect area =
        turned ? dev.mapRect(target).toAlignedRect() & bounds : DeviceArea(dev.mapRect(target), bounds);
    if (p->hasClipping()) area &= dev.mapRect(p->clipBoundingRect()).toAlignedRect();
    if (area.isEmpty()) {
        End();
        return 1;
    }
    const QTransform toSource = SourceMapping(back, src, target);
    const int taps = SampleTaps(toSource);
    if (!SamplesStraight(image, src, toSource, area, taps, colours, turned)) {
        End();
        return -1;
    }
    QImage out(area.size(), QImage::Format_ARGB32);
    if (out.isNull() || !SampleInBands(image, src, toSource, area, taps, colours,
                                       Image::PixelRows{out.bits(), out.bytesPerLine(), Image::kRowsArgb32},
                                       turned, Image::kEdgesWhole)) {
        End();
        return -1;
    }
    // Recoloured pixels come premultiplied.
    if (colours)
        out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    else if (!(image->GetPixelFormat() & 0x00040000))
        out.reinterpretAsFormat(QImage::Format_RGB32);
    p->save();
    p->resetTransform();
    p->setOpacity(opacity);
    if (turned) {
        QBrush pixels(out);
        pixels.setTransform(QTransform::fromTranslate(area.x(), area.y()));
        p->setPen(Qt::NoPen);
        p->setBrush(pixels);
        p->drawPolygon(dev.map(QPolygonF(target)));
    } else {
        p->drawImage(area.topLeft(), out);
    }
    p->restore();
    End();
    return 1;
}

Status Graphics::DrawImage(Image* image, const Rect& dest, int srcX, int srcY, int srcWidth, int srcHeight,
                           Unit srcUnit, const ImageAttributes* attributes)
{
    if (!image || srcUnit != UnitPixel || srcWidth <= 0 || srcHeight <= 0 || dest.Width == 0 ||
        dest.Height == 0)
        return Result(InvalidParameter);
    // The part of the source inside the image, and the matching part of the
    // destination.
    if (image->GetType() == ImageTypeMetafile) {
        // The whole picture placed so that the source part fills the
        // destination, drawn only there; a metafile has no pixels to recolour.
        const double kx = double(dest.Width) / srcWidth, ky = double(dest.Height) / srcHeight;
        const QRectF whole(dest.X - srcX * kx, dest.Y - srcY * ky, image->GetWidth() * kx,
                           image->GetHeight() * ky);
        return DrawMetafile(static_cast<Metafile*>(image), whole,
                            QRectF(dest.X, dest.Y, dest.Width, dest.Height).normalized());
    }
    const QRect want(srcX, srcY, srcWidth, srcHeight);
    const QRect have = want.intersected(QRect(0, 0, int(image->GetWidth()), int(image->GetHeight())));
    if (have.isEmpty()) return Result(Ok);
    const double kx = double(dest.Width) / srcWidth, ky = double(dest.Height) / srcHeight;
    const QRectF target(dest.X + (have.x() - srcX) * kx, dest.Y + (have.y() - srcY) * ky, have.width() * kx,
                        have.height() * ky);
    // Colour tables take any recolouring on their entries; other pictures
    // one colour made clear; the alpha scale of those is the painter's.
    float alphaScale = 1.0f;
    uint32_t key = 0;
    const ImageAttributes* colours = nullptr;
    bool straight = true;
    if (attributes && attributes->HasWork() && !attributes->AlphaOnly(&alphaScale)) {
        colours = attributes;
        if (IsIndexedPixelFormat(image->GetPixelFormat()))
            alphaScale = 1.0f;
        else
            straight = attributes->ClearsOneColour(&key, &alphaScale);
    }
    if (straight) {
        const int drawn = DrawSampled(image, have, target, alphaScale, colours);
        if (drawn >= 0) return Result(drawn ? Ok : WrongState);
    }
    QImage src = image->Source(have);
    if (src.isNull()) return Result(OutOfMemory);
    if (attributes && attributes->HasWork()) attributes->Apply(src);
    // Opaque pixels take Qt's faster paths when it knows they are opaque.
    if (src.format() == QImage::Format_ARGB32 && !(image->GetPixelFormat() & 0x00040000) &&
        (!attributes || !attributes->HasWork()))
        src.reinterpretAsFormat(QImage::Format_RGB32);
    QPainter* p = Begin();
    if (!p) return Result(WrongState);
    // Qt filters bilinearly; the high-quality modes reduce by area
    // averaging first, so a strong reduction keeps its detail.
    const bool hq = interpolation_ == InterpolationModeHighQuality ||
                    interpolation_ == InterpolationModeHighQualityBilinear ||
                    interpolation_ == InterpolationModeHighQualityBicubic;
    const QTransform dev = p->transform();
    if (hq && dev.type() <= QTransform::TxScale) {
        const QRectF d = dev.mapRect(target);
        const int w = std::max(1, int(std::lround(d.width()))), h = std::max(1, int(std::lround(d.height())));
        if (w < src.width() && h < src.height())
            src = src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    p->drawImage(target, src);
    End();
    return Result(Ok);
}

}  // namespace Gdiplus
