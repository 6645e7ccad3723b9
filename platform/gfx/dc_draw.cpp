// Device context: lines, shapes, paths, pixels and region fills.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_color.h"

namespace {

QPointF Pt(const POINT& p) { return QPointF(p.x, p.y); }

POINT Rounded(const QPointF& p)
{
    return POINT{static_cast<LONG>(std::lround(p.x())), static_cast<LONG>(std::lround(p.y()))};
}

// Qt's arc angles: the point at angle a lies at (cx + rx·cos a, cy − ry·sin a).
double ArcAngle(const QRectF& r, double x, double y)
{
    const double rx = r.width() / 2, ry = r.height() / 2;
    if (rx <= 0 || ry <= 0) return 0;
    return std::atan2(-(y - r.center().y()) / ry, (x - r.center().x()) / rx) * 180.0 / std::numbers::pi;
}

QPointF ArcPoint(const QRectF& r, double deg)
{
    const double a = deg * std::numbers::pi / 180.0;
    return QPointF(r.center().x() + r.width() / 2 * std::cos(a),
                   r.center().y() - r.height() / 2 * std::sin(a));
}

}  // namespace

// ---------------------------------------------------------------- shape plumbing

bool CDC::PenInsideFrame() const
{
    const PenObj* p = state_.pen.get();
    return p && p->Kind() == PS_INSIDEFRAME && p->width > 1;
}

QRectF CDC::FrameRect(int l, int t, int r, int b) const
{
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    QRectF rect;
    // GDI leaves out the right and bottom edges of the bounding box; a Qt
    // outline covers the pixels on both ends, so the box loses one pixel.
    if (!state_.pathOpen && LogicalToDevice().type() <= QTransform::TxTranslate)
        rect = QRectF(l, t, r - l - 1, b - t - 1);
    else
        rect = QRectF(l, t, r - l, b - t);
    if (PenInsideFrame()) {
        const double h = state_.pen->width / 2.0;
        rect.adjust(h, h, -h, -h);
    }
    return rect;
}

bool CDC::DrawShape(const QPainterPath& logical, bool fill, bool stroke)
{
    if (state_.pathOpen) {
        PathAppend(logical, fill, false);
        return true;
    }
    QPainter* p = BeginDraw();
    if (!p) return false;
    if (UseRop2(*p)) {
        const QTransform l2d = LogicalToDevice();
        QPainterPath path = logical;
        path.setFillRule(state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        // The area first, then the outline over it, as GDI draws them.
        const QBrush brush =
            fill ? MakeBrush(state_.brush.get(), l2d * BaseTransform()) : QBrush(Qt::NoBrush);
        if (brush.style() != Qt::NoBrush) {
            p->setTransform(l2d * BaseTransform());
            p->setPen(Qt::NoPen);
            p->setBrush(brush);
            p->drawPath(path);
        }
        const QPen pen = stroke ? MakePen(state_.pen.get(), 1.0) : QPen(Qt::NoPen);
        if (pen.style() != Qt::NoPen) {
            p->setTransform(l2d * ThinPenBase(pen));
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawPath(path);
        }
    }
    EndDraw();
    return true;
}

void CDC::PathAppend(const QPainterPath& logical, bool closed, bool continueFigure)
{
    const QTransform t = LogicalToDevice();
    auto& out = state_.path;
    const size_t figureStart = out.size();
    for (int i = 0; i < logical.elementCount(); ++i) {
        const QPainterPath::Element e = logical.elementAt(i);
        const QPointF d = t.map(QPointF(e.x, e.y));
        switch (e.type) {
            case QPainterPath::MoveToElement:
                // A figure goes on only from where the last one stopped; a move
                // of the current position in between starts a new figure.
                if (i == 0 && continueFigure && !out.empty() && !(out.back().type & PT_CLOSEFIGURE) &&
                    QLineF(out.back().p, d).length() < 1e-9)
                    break;
                out.push_back({d, PT_MOVETO});
                break;
            case QPainterPath::LineToElement:
                out.push_back({d, PT_LINETO});
                break;
            case QPainterPath::CurveToElement:
            case QPainterPath::CurveToDataElement:
                out.push_back({d, PT_BEZIERTO});
                break;
        }
    }
    if (closed && out.size() > figureStart) {
        // A closing line back to the start is implied by the flag.
        if (out.size() - figureStart > 2 && out.back().type == PT_LINETO &&
            out.back().p == out[figureStart].p)
            out.pop_back();
        out.back().type |= PT_CLOSEFIGURE;
    }
}

QPainterPath CDC::DevicePath(bool closeAll) const
{
    QPainterPath path;
    path.setFillRule(state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    const auto& pts = state_.path;
    bool open = false;
    for (size_t i = 0; i < pts.size(); ++i) {
        const BYTE type = pts[i].type & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            if (open && closeAll) path.closeSubpath();
            path.moveTo(pts[i].p);
            open = true;
        } else if (type == PT_LINETO) {
            path.lineTo(pts[i].p);
        } else if (type == PT_BEZIERTO && i + 2 < pts.size()) {
            path.cubicTo(pts[i].p, pts[i + 1].p, pts[i + 2].p);
            i += 2;
        }
        if (pts[i].type & PT_CLOSEFIGURE) {
            path.closeSubpath();
            open = false;
        }
    }
    if (open && closeAll) path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------- lines

POINT CDC::MoveTo(int x, int y) { return std::exchange(state_.curPos, POINT{x, y}); }

BOOL CDC::LineTo(int x, int y)
{
    const POINT pts[1] = {{x, y}};
    return PolylineTo(pts, 1);
}

BOOL CDC::PolylineTo(const POINT* pts, int count)
{
    if (!pts || count < 1) return FALSE;
    QPainterPath path(Pt(state_.curPos));
    for (int i = 0; i < count; ++i) path.lineTo(Pt(pts[i]));
    bool ok = true;
    if (state_.pathOpen)
        PathAppend(path, false, true);
    else
        ok = DrawShape(path, false, true);
    state_.curPos = pts[count - 1];
    return ok;
}

BOOL CDC::Polyline(const POINT* pts, int count)
{
    if (!pts || count < 2) return FALSE;
    QPainterPath path(Pt(pts[0]));
    for (int i = 1; i < count; ++i) path.lineTo(Pt(pts[i]));
    return DrawShape(path, false, true);
}

BOOL CDC::PolyPolyline(const POINT* pts, const DWORD* counts, int polyCount)
{
    if (!pts || !counts || polyCount <= 0) return FALSE;
    QPainterPath path;
    const POINT* p = pts;
    for (int k = 0; k < polyCount; ++k) {
        if (counts[k] < 2) return FALSE;
        path.moveTo(Pt(p[0]));
        for (DWORD i = 1; i < counts[k]; ++i) path.lineTo(Pt(p[i]));
        p += counts[k];
    }
    return DrawShape(path, false, true);
}

BOOL CDC::PolyBezier(const POINT* pts, int count)
{
    if (!pts || count < 4 || (count - 1) % 3) return FALSE;
    QPainterPath path(Pt(pts[0]));
    for (int i = 1; i + 2 < count; i += 3) path.cubicTo(Pt(pts[i]), Pt(pts[i + 1]), Pt(pts[i + 2]));
    return DrawShape(path, false, true);
}

BOOL CDC::PolyBezierTo(const POINT* pts, int count)
{
    if (!pts || count < 3 || count % 3) return FALSE;
    QPainterPath path(Pt(state_.curPos));
    for (int i = 0; i + 2 < count; i += 3) path.cubicTo(Pt(pts[i]), Pt(pts[i + 1]), Pt(pts[i + 2]));
    bool ok = true;
    if (state_.pathOpen)
        PathAppend(path, false, true);
    else
        ok = DrawShape(path, false, true);
    state_.curPos = pts[count - 1];
    return ok;
}

// ---------------------------------------------------------------- areas

BOOL CDC::Polygon(const POINT* pts, int count)
{
    if (!pts || count < 2) return FALSE;
    QPainterPath path(Pt(pts[0]));
    for (int i = 1; i < count; ++i) path.lineTo(Pt(pts[i]));
    path.closeSubpath();
    return DrawShape(path, true, true);
}

BOOL CDC::PolyPolygon(const POINT* pts, const int* counts, int polyCount)
{
    if (!pts || !counts || polyCount <= 0) return FALSE;
    QPainterPath path;
    const POINT* p = pts;
    for (int k = 0; k < polyCount; ++k) {
        if (counts[k] < 2) return FALSE;
        path.moveTo(Pt(p[0]));
        for (int i = 1; i < counts[k]; ++i) path.lineTo(Pt(p[i]));
        path.closeSubpath();
        p += counts[k];
    }
    return DrawShape(path, true, true);
}

BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    QPainterPath path;
    path.addRect(FrameRect(l, t, r, b));
    return DrawShape(path, true, true);
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h)
{
    QPainterPath path;
    path.addRoundedRect(FrameRect(l, t, r, b), std::abs(w) / 2.0, std::abs(h) / 2.0);
    return DrawShape(path, true, true);
}

BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    QPainterPath path;
    path.addEllipse(FrameRect(l, t, r, b));
    return DrawShape(path, true, true);
}

QPainterPath CDC::ArcPath(int l, int t, int r, int b, int xs, int ys, int xe, int ye, int closeKind,
                          bool moveToStart) const
{
    const QRectF rect = FrameRect(l, t, r, b);
    const double start = ArcAngle(rect, xs, ys);
    const double end = ArcAngle(rect, xe, ye);
    double sweep;
    if (state_.arcDirection == AD_COUNTERCLOCKWISE) {
        sweep = std::fmod(end - start + 720.0, 360.0);
        if (sweep <= 0) sweep += 360.0;  // equal radials: the whole ellipse
    } else {
        sweep = -std::fmod(start - end + 720.0, 360.0);
        if (sweep >= 0) sweep -= 360.0;
    }
    QPainterPath path;
    if (moveToStart) {
        path.moveTo(Pt(state_.curPos));
        path.lineTo(ArcPoint(rect, start));
    } else {
        path.arcMoveTo(rect, start);
    }
    path.arcTo(rect, start, sweep);
    if (closeKind == 1) path.lineTo(rect.center());
    if (closeKind != 0) path.closeSubpath();
    return path;
}

BOOL CDC::Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawShape(ArcPath(l, t, r, b, xs, ys, xe, ye, 0, false), false, true);
}

BOOL CDC::ArcTo(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    const QPainterPath path = ArcPath(l, t, r, b, xs, ys, xe, ye, 0, true);
    bool ok = true;
    if (state_.pathOpen)
        PathAppend(path, false, true);
    else
        ok = DrawShape(path, false, true);
    state_.curPos = Rounded(path.currentPosition());
    return ok;
}

BOOL CDC::AngleArc(int x, int y, DWORD radius, float startAngle, float sweepAngle)
{
    const double rad = radius;
    const QRectF rect(x - rad, y - rad, 2 * rad, 2 * rad);
    QPainterPath path(Pt(state_.curPos));
    path.lineTo(ArcPoint(rect, startAngle));
    path.arcTo(rect, startAngle, sweepAngle);
    bool ok = true;
    if (state_.pathOpen)
        PathAppend(path, false, true);
    else
        ok = DrawShape(path, false, true);
    state_.curPos = Rounded(path.currentPosition());
    return ok;
}

BOOL CDC::Pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawShape(ArcPath(l, t, r, b, xs, ys, xe, ye, 1, false), true, true);
}

BOOL CDC::Chord(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawShape(ArcPath(l, t, r, b, xs, ys, xe, ye, 2, false), true, true);
}

// ---------------------------------------------------------------- rectangles and regions

bool CDC::FillRegionWith(const QRegion& devRegion, const QBrush& brush, QPainter::CompositionMode mode)
{
    QPainter* p = BeginDraw();
    if (!p) return false;
    const QTransform base = BaseTransform();
    p->setTransform(base);
    if (mode != QPainter::CompositionMode_SourceOver && !CanReadBack()) {
        EndDraw();
        return false;
    }
    p->setCompositionMode(mode);
    QBrush b = brush;
    if (b.style() == Qt::TexturePattern)
        b.setTransform(QTransform::fromTranslate(state_.brushOrg.x, state_.brushOrg.y));
    for (const QRect& r : devRegion) p->fillRect(r, b);
    EndDraw();
    return true;
}

namespace {

QRegion LogicalRectRegion(const QTransform& t, const RECT& r)
{
    const int l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const int tp = std::min(r.top, r.bottom), bt = std::max(r.top, r.bottom);
    if (t.type() <= QTransform::TxScale) {
        const QRectF m = t.mapRect(QRectF(l, tp, rr - l, bt - tp));
        return QRegion(
            QRect(QPoint(static_cast<int>(std::lround(m.left())), static_cast<int>(std::lround(m.top()))),
                  QPoint(static_cast<int>(std::lround(m.right())) - 1,
                         static_cast<int>(std::lround(m.bottom())) - 1)));
    }
    QPainterPath p;
    p.addPolygon(t.map(QPolygonF(QRectF(l, tp, rr - l, bt - tp))));
    return RegionFromPath(p);
}

}  // namespace

int CDC::FillRect(const RECT& r, HBRUSH brush)
{
    if (!brush) return 0;
    const QRegion reg = LogicalRectRegion(LogicalToDevice(), r);
    if (reg.isEmpty()) return 1;
    return FillRegionWith(reg, MakeBrush(brush, BaseTransform()), QPainter::CompositionMode_SourceOver) ? 1
                                                                                                        : 0;
}

int CDC::FrameRect(const RECT& r, HBRUSH brush)
{
    if (!brush) return 0;
    const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                           {r.left, r.bottom - 1, r.right, r.bottom},
                           {r.left, r.top, r.left + 1, r.bottom},
                           {r.right - 1, r.top, r.right, r.bottom}};
    QRegion reg;
    const QTransform t = LogicalToDevice();
    for (const RECT& s : sides) reg += LogicalRectRegion(t, s);
    return FillRegionWith(reg, MakeBrush(brush, BaseTransform()), QPainter::CompositionMode_SourceOver) ? 1
                                                                                                        : 0;
}

BOOL CDC::InvertRect(const RECT& r)
{
    return FillRegionWith(LogicalRectRegion(LogicalToDevice(), r), QBrush(Qt::black),
                          QPainter::RasterOp_NotDestination);
}

void CDC::FillSolidRect(const RECT& r, COLORREF color)
{
    SetBkColor(color);
    ExtTextOut(0, 0, ETO_OPAQUE, &r, QString());
}

BOOL CDC::FillRgn(HRGN region, HBRUSH brush)
{
    if (!region || !brush) return FALSE;
    return FillRegionWith(region->region, MakeBrush(brush, BaseTransform()),
                          QPainter::CompositionMode_SourceOver);
}

BOOL CDC::PaintRgn(HRGN region) { return FillRgn(region, state_.brush.get()); }

BOOL CDC::FrameRgn(HRGN region, HBRUSH brush, int w, int h)
{
    if (!region || !brush || w <= 0 || h <= 0) return FALSE;
    const QRegion& r = region->region;
    const QRegion inner = r.intersected(r.translated(w, 0))
                              .intersected(r.translated(-w, 0))
                              .intersected(r.translated(0, h))
                              .intersected(r.translated(0, -h));
    return FillRegionWith(r.subtracted(inner), MakeBrush(brush, BaseTransform()),
                          QPainter::CompositionMode_SourceOver);
}

BOOL CDC::InvertRgn(HRGN region)
{
    if (!region) return FALSE;
    return FillRegionWith(region->region, QBrush(Qt::black), QPainter::RasterOp_NotDestination);
}

// ---------------------------------------------------------------- pixels

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    const QPointF d = LogicalToDevice().map(QPointF(x, y));
    const QPoint p(static_cast<int>(std::floor(d.x())), static_cast<int>(std::floor(d.y())));
    if (state_.clip && !state_.clip->contains(p)) return CLR_INVALID;
    if (BitmapObj* s = Surface()) {
        if (!QRect(0, 0, s->width, s->height).contains(p)) return CLR_INVALID;
        s->SetPixel(p.x(), p.y(), ColorRefToQRgb(color));
        return QRgbToColorRef(s->Pixel(p.x(), p.y()));
    }
    if (kind_ != Kind::Device) return CLR_INVALID;
    if (!FillRegionWith(QRegion(QRect(p, QSize(1, 1))), QBrush(ColorRefToQColor(color)),
                        QPainter::CompositionMode_SourceOver))
        return CLR_INVALID;
    return color & 0xFFFFFF;
}

BOOL CDC::SetPixelV(int x, int y, COLORREF color) { return SetPixel(x, y, color) != CLR_INVALID; }

COLORREF CDC::GetPixel(int x, int y) const
{
    const BitmapObj* s = Surface();
    if (!s) return CLR_INVALID;
    const QPointF d = LogicalToDevice().map(QPointF(x, y));
    const QPoint p(static_cast<int>(std::floor(d.x())), static_cast<int>(std::floor(d.y())));
    if (!QRect(0, 0, s->width, s->height).contains(p)) return CLR_INVALID;
    if (state_.clip && !state_.clip->contains(p)) return CLR_INVALID;
    return QRgbToColorRef(s->Pixel(p.x(), p.y()));
}

// ---------------------------------------------------------------- paths

BOOL CDC::BeginPath()
{
    state_.path.clear();
    state_.pathOpen = true;
    state_.pathValid = false;
    return TRUE;
}

BOOL CDC::EndPath()
{
    if (!state_.pathOpen) return FALSE;
    state_.pathOpen = false;
    state_.pathValid = true;
    return TRUE;
}

BOOL CDC::AbortPath()
{
    state_.path.clear();
    state_.pathOpen = state_.pathValid = false;
    return TRUE;
}

BOOL CDC::CloseFigure()
{
    if (!state_.pathOpen || state_.path.empty()) return FALSE;
    state_.path.back().type |= PT_CLOSEFIGURE;
    return TRUE;
}

// Draws the closed path (fill first, then the outline, as GDI does) and
// discards it, whether or not a target could be drawn on.
BOOL CDC::DrawPath(bool fill, bool stroke)
{
    if (state_.pathOpen || !state_.pathValid) return FALSE;
    QPainter* p = BeginDraw();
    if (p && UseRop2(*p)) {
        if (fill) {
            const QTransform base = BaseTransform();
            p->setTransform(base);
            p->setPen(Qt::NoPen);
            p->setBrush(MakeBrush(state_.brush.get(), base));
            p->drawPath(DevicePath(true));
        }
        if (stroke) {
            const QPen pen = MakePen(state_.pen.get(), DeviceScale());
            p->setTransform(ThinPenBase(pen));
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawPath(DevicePath(false));
        }
    }
    if (p) EndDraw();
    state_.path.clear();
    state_.pathValid = false;
    return p != nullptr;
}

BOOL CDC::StrokeAndFillPath() { return DrawPath(true, true); }
BOOL CDC::StrokePath() { return DrawPath(false, true); }
BOOL CDC::FillPath() { return DrawPath(true, false); }

BOOL CDC::FlattenPath()
{
    if (state_.pathOpen || !state_.pathValid) return FALSE;
    std::vector<PathPoint> out;
    const auto& in = state_.path;
    for (size_t i = 0; i < in.size(); ++i) {
        const BYTE type = in[i].type & ~PT_CLOSEFIGURE;
        if (type == PT_BEZIERTO && i + 2 < in.size() && !out.empty()) {
            const QPointF p0 = out.back().p, p1 = in[i].p, p2 = in[i + 1].p, p3 = in[i + 2].p;
            const double len = QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length();
            const int n = std::clamp(static_cast<int>(len / 2), 2, 256);
            for (int k = 1; k <= n; ++k) {
                const double t = static_cast<double>(k) / n, u = 1 - t;
                const QPointF q = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
                out.push_back({q, PT_LINETO});
            }
            if (in[i + 2].type & PT_CLOSEFIGURE) out.back().type |= PT_CLOSEFIGURE;
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    state_.path = std::move(out);
    return TRUE;
}

BOOL CDC::WidenPath()
{
    if (state_.pathOpen || !state_.pathValid) return FALSE;
    const QPen pen = MakePen(state_.pen.get(), DeviceScale());
    if (pen.style() == Qt::NoPen) return FALSE;
    QPainterPathStroker stroker(pen);
    if (pen.isCosmetic()) stroker.setWidth(1.0);
    const QPainterPath wide = stroker.createStroke(DevicePath(false)).simplified();
    state_.path.clear();
    for (const QPolygonF& poly : wide.toSubpathPolygons()) {
        if (poly.size() < 2) continue;
        state_.path.push_back({poly[0], PT_MOVETO});
        for (int i = 1; i < poly.size(); ++i) state_.path.push_back({poly[i], PT_LINETO});
        state_.path.back().type |= PT_CLOSEFIGURE;
    }
    return TRUE;
}

HRGN CDC::PathToRegion()
{
    if (state_.pathOpen || !state_.pathValid) return nullptr;
    auto* r = new RegionObj;
    r->region = RegionFromPath(DevicePath(true));
    state_.path.clear();
    state_.pathValid = false;
    return r;
}

int CDC::GetPath(POINT* pts, BYTE* types, int size) const
{
    if (state_.pathOpen || !state_.pathValid) return -1;
    const int n = static_cast<int>(state_.path.size());
    if (!pts || !types || size == 0) return n;
    if (size < n) return -1;
    bool ok = false;
    const QTransform inv = LogicalToDevice().inverted(&ok);
    if (!ok) return -1;
    for (int i = 0; i < n; ++i) {
        pts[i] = Rounded(inv.map(state_.path[static_cast<size_t>(i)].p));
        types[i] = state_.path[static_cast<size_t>(i)].type;
    }
    return n;
}
