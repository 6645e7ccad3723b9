// Device context: lines, shapes, paths, pixels and region fills.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

#include "platform/gfx/device_context.h"
#include "platform/gfx/device_pixel.h"
#include "platform/gfx/gdi_dashes.h"
#include "platform/gfx/gdi_color.h"

namespace {

QPointF Pt(const POINT& p) { return QPointF(p.x, p.y); }

// The runs of a poly-polyline or a poly-polygon added to one path, each
// closed when close is set; false when a run has fewer than two points.
template <class Count>
bool AddRuns(QPainterPath& path, const POINT* pts, const Count* counts, int polyCount, bool close)
{
    const POINT* p = pts;
    for (int k = 0; k < polyCount; ++k) {
        if (counts[k] < 2) return false;
        path.moveTo(Pt(p[0]));
        for (Count i = 1; i < counts[k]; ++i) path.lineTo(Pt(p[i]));
        if (close) path.closeSubpath();
        p += counts[k];
    }
    return true;
}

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

namespace {

// Strokes run through the pixels' centres; a hair off the half keeps an
// edge from passing exactly through a centre, where the rasteriser's tie rule
// would differ between a top-down image and a flipped bottom-up section.
constexpr double kStrokeShift = 0.5 - 1.0 / 64;
// Areas cover the pixels whose centres lie inside; the same nudge settles
// centres that lie exactly on a slanted edge.
constexpr QPointF kFillNudge(-1.0 / 128, -1.0 / 256);

// Horizontal runs of one-pixel lines, gathered pixel by pixel.
class Runs {
public:
    void Add(int x, int y)
    {
        if (open_ && y == y_ && (x == x1_ + 1 || x == x0_ - 1)) {
            x0_ = std::min(x0_, x);
            x1_ = std::max(x1_, x);
            return;
        }
        Flush();
        open_ = true;
        x0_ = x1_ = x;
        y_ = y;
    }
    void Flush()
    {
        if (open_) rects_.push_back(QRect(x0_, y_, x1_ - x0_ + 1, 1));
        open_ = false;
    }
    std::vector<QRect>& Rects()
    {
        Flush();
        return rects_;
    }

private:
    std::vector<QRect> rects_;
    bool open_ = false;
    int x0_ = 0, x1_ = 0, y_ = 0;
};

// The pixels of a one-pixel line from a to b (whole pixels), b itself left
// out: GDI's rule whichever way the line runs. Only the steps that fall
// inside `bounds` are visited, so a line from far outside costs no more than
// the target is wide; `pixel` gets each pixel and its step along the line.
template <typename F>
void LinePixels(QPointF a, QPointF b, const QRectF& bounds, F&& pixel)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double n = std::max(std::abs(dx), std::abs(dy));
    // Steps are counted exactly in a double and in 64 bits: a line of more
    // than 2^52 steps lies far beyond any device (GDI's device space is 28
    // bits wide) and is not drawn, nor one with an end that is no number
    // (the largest of a NaN and a number is the number).
    if (!std::isfinite(dx) || !std::isfinite(dy) || !(n >= 1) || n > 0x1p52) return;
    // The part of the segment inside the bounds (Liang and Barsky).
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!edge(-dx, a.x() - bounds.left()) || !edge(dx, bounds.right() - a.x()) ||
        !edge(-dy, a.y() - bounds.top()) || !edge(dy, bounds.bottom() - a.y()))
        return;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const double minorSlope = (xMajor ? std::abs(dy) : std::abs(dx)) / n;
    const int64_t first = static_cast<int64_t>(std::max(0.0, std::floor(t0 * n)));
    const int64_t last = static_cast<int64_t>(std::min(n, std::ceil(t1 * n) + 1));
    for (int64_t i = first; i < last; ++i) {
        // The minor axis rounds half away from the start.
        const double major = static_cast<double>(i);
        const double minor = std::floor(major * minorSlope + 0.5);
        const double x = a.x() + (xMajor ? std::copysign(major, dx) : std::copysign(minor, dx));
        const double y = a.y() + (xMajor ? std::copysign(minor, dy) : std::copysign(major, dy));
        if (x < bounds.left() || x > bounds.right() || y < bounds.top() || y > bounds.bottom()) continue;
        pixel(static_cast<int>(x), static_cast<int>(y), i);
    }
}

// The pixels of a one-pixel pen along device polylines (whole pixels), in
// the pen's colour, its style's gaps in the background colour when opaque.
void StrokeThinPolygons(QPainter& p, const PenObj& penObj, const QColor& colour, bool opaque,
                        const QColor& background, const QSize& size, const QList<QPolygonF>& device)
{
    const PenObj* pen = &penObj;
    std::vector<int> user;
    if (pen->Kind() == PS_USERSTYLE)
        for (DWORD v : pen->dashes) user.push_back(static_cast<int>(std::clamp<DWORD>(v, 0, 1 << 20)));
    if (user.size() % 2) user.insert(user.end(), user.begin(), user.end());
    const std::vector<int>& dashes = pen->Kind() == PS_USERSTYLE ? user : CosmeticDashes(pen->Kind());
    int64_t period = 0;
    for (int v : dashes) period += v;
    // Gaps take the background colour in the opaque mode.
    const bool gaps = period > 0 && opaque;
    Runs on, off;
    int64_t base = 0;  // the style runs on along the whole call
    auto pixel = [&](int x, int y, int64_t i) {
        if (period == 0) {
            on.Add(x, y);
            return;
        }
        int64_t k = (base + i) % period;
        size_t d = 0;
        while (k >= dashes[d]) k -= dashes[d++];
        if (d % 2 == 0)
            on.Add(x, y);
        else if (gaps)
            off.Add(x, y);
    };
    // Pixels beyond the target are never set: lines are cut to it first.
    const QRectF bounds(-1, -1, size.width() + 2, size.height() + 2);
    for (const QPolygonF& poly : device) {
        if (poly.isEmpty()) continue;
        QPointF prev(std::round(poly[0].x()), std::round(poly[0].y()));
        for (qsizetype i = 1; i < poly.size(); ++i) {
            const QPointF next(std::round(poly[i].x()), std::round(poly[i].y()));
            LinePixels(prev, next, bounds, pixel);
            const double steps = std::max(std::abs(next.x() - prev.x()), std::abs(next.y() - prev.y()));
            if (period > 0 && std::isfinite(steps))
                base = (base + static_cast<int64_t>(std::fmod(steps, static_cast<double>(period)))) % period;
            prev = next;
        }
    }
    p.setPen(Qt::NoPen);
    if (gaps) {
        auto& r = off.Rects();
        p.setBrush(background);
        p.drawRects(r.data(), static_cast<int>(r.size()));
    }
    auto& r = on.Rects();
    p.setBrush(colour);
    p.drawRects(r.data(), static_cast<int>(r.size()));
}

// A logical path in device pixels, each point rounded to a whole pixel as
// GDI rounds it.
QPainterPath MapRounded(const QPainterPath& logical, const QTransform& t)
{
    QPainterPath d = logical;
    for (int i = 0; i < d.elementCount(); ++i) {
        const QPainterPath::Element e = d.elementAt(i);
        const QPointF q = t.map(QPointF(e.x, e.y));
        d.setElementPositionAt(i, std::round(q.x()), std::round(q.y()));
    }
    return d;
}

// A wide solid pen's outline as GDI widens it, sampled exactly at the
// pixels' centres: each segment a rectangle, each join a disc, a bevel
// triangle or a miter, each cap a disc or a square end. Qt's stroker
// flattens round joins into chords and rasterises in 1/64 pixel steps,
// which loses or adds pixels where an edge passes close to a centre.
class WideStroke {
public:
    WideStroke(double halfWidth, int cap, int join, double miterLimit, const QRect& bounds)
        : h_(halfWidth), cap_(cap), join_(join), miterLimit_(miterLimit), bounds_(bounds)
    {
    }

    // One figure through `pts`; closed when its last point is its first.
    void AddFigure(QPolygonF pts)
    {
        QPolygonF v;
        for (const QPointF& q : pts)
            if (v.isEmpty() || q != v.back()) v << q;
        if (v.isEmpty()) return;
        const bool closed = v.size() > 2 && v.front() == v.back();
        if (closed) v.removeLast();
        const qsizetype n = v.size();
        if (n == 1) {
            if (cap_ == PS_ENDCAP_ROUND) Disc(v[0]);
            return;
        }
        const qsizetype segments = closed ? n : n - 1;
        for (qsizetype i = 0; i < segments; ++i) {
            QPointF a = v[i], b = v[(i + 1) % n];
            if (!closed && cap_ == PS_ENDCAP_SQUARE) {
                const QPointF d = Unit(b - a) * h_;
                if (i == 0) a -= d;
                if (i == segments - 1) b += d;
            }
            const QPointF nrm = Normal(v[(i + 1) % n] - v[i]);
            Convex({a + nrm, b + nrm, b - nrm, a - nrm});
        }
        for (qsizetype i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
            Join(v[(i + n - 1) % n], v[i], v[(i + 1) % n]);
        if (!closed && cap_ == PS_ENDCAP_ROUND) {
            Disc(v.front());
            Disc(v.back());
        }
    }

    // Horizontal runs of the lit pixels, row by row.
    std::vector<QRect> Runs()
    {
        std::vector<QRect> out;
        for (auto& [y, spans] : rows_) {
            std::sort(spans.begin(), spans.end());
            int x0 = spans[0].first, x1 = spans[0].second;
            for (const auto& [a, b] : spans) {
                if (a > x1 + 1) {
                    out.push_back(QRect(x0, y, x1 - x0 + 1, 1));
                    x0 = a;
                }
                x1 = std::max(x1, b);
            }
            out.push_back(QRect(x0, y, x1 - x0 + 1, 1));
        }
        return out;
    }

private:
    // Centres are taken a hair right of and below the pixel's own, so that
    // one on an edge goes to the shape on its left or top (GDI's rule).
    static constexpr double kTie = 1.0 / 4096;

    static QPointF Unit(const QPointF& d)
    {
        const double l = std::hypot(d.x(), d.y());
        return l > 0 ? d / l : QPointF();
    }
    QPointF Normal(const QPointF& d) const
    {
        const QPointF u = Unit(d);
        return QPointF(-u.y(), u.x()) * h_;
    }

    void Join(const QPointF& a, const QPointF& v, const QPointF& b)
    {
        if (join_ == PS_JOIN_ROUND) {
            Disc(v);
            return;
        }
        const QPointF d1 = v - a, d2 = b - v;
        const double cross = d1.x() * d2.y() - d1.y() * d2.x();
        if (cross == 0) return;  // straight on, or turned back on itself
        // The outer side of the turn.
        const double side = cross > 0 ? -1 : 1;
        const QPointF n1 = Normal(d1) * side, n2 = Normal(d2) * side;
        const double cosTurn = (n1.x() * n2.x() + n1.y() * n2.y()) / (h_ * h_);
        // The miter's length over the pen's width is 1 / cos(turn / 2).
        const double halfCos = std::sqrt(std::max(0.0, (1 + cosTurn) / 2));
        if (join_ == PS_JOIN_MITER && halfCos > 0 && 1 / halfCos <= miterLimit_)
            Convex({v, v + n1, v + (n1 + n2) / (1 + cosTurn), v + n2});
        else
            Convex({v, v + n1, v + n2});
    }

    void Span(int y, double xl, double xr)
    {
        if (y < bounds_.top() || y > bounds_.bottom()) return;
        xl = std::max(xl, double(bounds_.left()) - 1);
        xr = std::min(xr, double(bounds_.right()) + 1);
        const double a = std::ceil(xl - kTie), b = std::floor(xr - kTie);
        if (a <= b) rows_[y].push_back({int(a), int(b)});
    }

    void Disc(const QPointF& c)
    {
        const int y0 = int(std::max(std::ceil(c.y() - h_ - kTie), double(bounds_.top())));
        const int y1 = int(std::min(std::floor(c.y() + h_ - kTie), double(bounds_.bottom())));
        for (int y = y0; y <= y1; ++y) {
            const double dy = y + kTie - c.y(), half = std::sqrt(std::max(0.0, h_ * h_ - dy * dy));
            Span(y, c.x() - half, c.x() + half);
        }
    }

    void Convex(const std::vector<QPointF>& q)
    {
        double top = q[0].y(), bottom = q[0].y();
        for (const QPointF& p : q) top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
        if (!std::isfinite(top) || !std::isfinite(bottom)) return;
        const int y0 = int(std::max(std::ceil(top - kTie), double(bounds_.top())));
        const int y1 = int(std::min(std::floor(bottom - kTie), double(bounds_.bottom())));
        for (int y = y0; y <= y1; ++y) {
            const double at = y + kTie;
            double xl = INFINITY, xr = -INFINITY;
            for (size_t i = 0; i < q.size(); ++i) {
                const QPointF& a = q[i];
                const QPointF& b = q[(i + 1) % q.size()];
                const double lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
                if (at < lo || at > hi || hi == lo) continue;
                const double t = std::clamp((at - a.y()) / (b.y() - a.y()), 0.0, 1.0);
                const double x = a.x() + t * (b.x() - a.x());
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
            if (xl <= xr) Span(y, xl, xr);
        }
    }

    double h_;
    int cap_, join_;
    double miterLimit_;
    QRect bounds_;
    std::map<int, std::vector<std::pair<int, int>>> rows_;
};

}  // namespace

bool CDC::PenInsideFrame() const
{
    const PenObj* p = state_.pen.get();
    return p && p->Kind() == PS_INSIDEFRAME && p->width > 1;
}

bool CDC::ThinPen() const
{
    const PenObj* p = state_.pen.get();
    if (!p || p->Kind() == PS_NULL) return false;
    return p->Cosmetic() || p->width * DeviceScale() <= 1.0 + 1e-9;
}

CDC::Box CDC::ShapeBox(int l, int t, int r, int b) const
{
    Box box;
    const QTransform m = LogicalToDevice();
    if (m.type() > QTransform::TxScale) {
        box.devicePath = false;
        box.rect = QRectF(QPointF(std::min(l, r), std::min(t, b)), QPointF(std::max(l, r), std::max(t, b)));
        if (PenInsideFrame()) {
            // As unturned: the pen's outer edge half a device pixel outside
            // the box's corners, over its outer pixels (a turn of a
            // millionth of a radian moved the frame in by that half pixel).
            const double s = DeviceScale();
            const double h = std::max(0.0, state_.pen->width / 2.0 - (s > 0 ? 0.5 / s : 0.0));
            box.rect.adjust(h, h, -h, -h);
        }
        return box;
    }
    const QPointF a = m.map(QPointF(l, t)), c = m.map(QPointF(r, b));
    const double ax = std::round(a.x()), ay = std::round(a.y()), cx = std::round(c.x()),
                 cy = std::round(c.y());
    const double x0 = std::min(ax, cx), y0 = std::min(ay, cy);
    double x1 = std::max(ax, cx), y1 = std::max(ay, cy);
    // The compatible mode leaves out the right and bottom edges; the advanced
    // mode and paths keep them.
    if (!state_.pathOpen && state_.graphicsMode == GM_COMPATIBLE) {
        x1 = std::max(x0, x1 - 1);
        y1 = std::max(y0, y1 - 1);
    }
    box.rect = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    if (PenInsideFrame()) {
        // The pen's outer edge on the box's outer pixels.
        const double in =
            std::min({(state_.pen->width * DeviceScale() - 1) / 2, (x1 - x0) / 2, (y1 - y0) / 2});
        if (in > 0) box.rect.adjust(in, in, -in, -in);
    }
    return box;
}

void CDC::StrokeThin(QPainter& p, const QPainterPath& device)
{
    const PenObj* pen = state_.pen.get();
    StrokeThinPolygons(p, *pen, MakePen(pen, 1.0).color(), state_.bkMode == OPAQUE,
                       ColorRefToQColor(state_.bkColor), DeviceSize(), device.toSubpathPolygons());
}

void CDC::PaintDevicePath(QPainter& p, const QPainterPath* fill, const QPainterPath* stroke)
{
    const QTransform base = BaseTransform();
    p.setTransform(base);
    const Qt::FillRule rule = state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    const bool thin = stroke && ThinPen();
    if (fill) {
        const QBrush brush = MakeBrush(state_.brush.get(), base);
        if (brush.style() != Qt::NoBrush) {
            QPainterPath area;
            if (thin) {
                // Under a one-pixel outline the area is the polygon through
                // the outline's pixels, so it never shows outside them.
                for (const QPolygonF& poly : fill->toSubpathPolygons()) {
                    QPolygonF whole;
                    whole.reserve(poly.size());
                    for (const QPointF& q : poly) whole << QPointF(std::round(q.x()), std::round(q.y()));
                    area.addPolygon(whole);
                    area.closeSubpath();
                }
                area.translate(QPointF(0.5, 0.5) + kFillNudge);
            } else {
                area = fill->translated(kFillNudge);
            }
            area.setFillRule(rule);
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.drawPath(area);
        }
    }
    if (!stroke || !state_.pen || state_.pen->Kind() == PS_NULL) return;
    if (thin) {
        StrokeThin(p, *stroke);
        return;
    }
    if (StrokeWide(p, *stroke)) return;
    const QPen pen = MakePen(state_.pen.get(), DeviceScale());
    const QPainterPath line = stroke->translated(kStrokeShift, kStrokeShift);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    p.drawPath(line);
}

bool CDC::StrokeWide(QPainter& p, const QPainterPath& device)
{
    const PenObj* pen = state_.pen.get();
    const int kind = pen->Kind();
    // Styled pens keep Qt's dashes.
    if (kind != PS_SOLID && kind != PS_INSIDEFRAME) return false;
    const double width = pen->width * DeviceScale();
    if (!(width > 1) || !(width < 1 << 20)) return false;
    const int cap = pen->extended ? pen->style & PS_ENDCAP_MASK : PS_ENDCAP_ROUND;
    const int join = pen->extended ? pen->style & PS_JOIN_MASK : PS_JOIN_ROUND;
    const QSize size = DeviceSize();
    WideStroke wide(width / 2, cap, join, state_.miterLimit, QRect(QPoint(0, 0), size));
    for (const QPolygonF& poly : device.toSubpathPolygons()) {
        for (const QPointF& q : poly)
            if (!std::isfinite(q.x()) || !std::isfinite(q.y()) || std::abs(q.x()) > 1 << 27 ||
                std::abs(q.y()) > 1 << 27)
                return false;
        wide.AddFigure(poly);
    }
    const QPen qp = MakePen(pen, 1.0);
    std::vector<QRect> runs = wide.Runs();
    p.setPen(Qt::NoPen);
    p.setBrush(qp.color());
    p.drawRects(runs.data(), static_cast<int>(runs.size()));
    return true;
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
        const QPainterPath device = MapRounded(logical, LogicalToDevice());
        PaintDevicePath(*p, fill ? &device : nullptr, stroke ? &device : nullptr);
    }
    EndDraw();
    return true;
}

bool CDC::DrawBoxShape(const Box& box, const QPainterPath& shape, bool fill, bool stroke)
{
    if (!box.devicePath) return DrawShape(shape, fill, stroke);
    if (state_.pathOpen) {
        PathAppendDevice(shape, fill, false);
        return true;
    }
    QPainter* p = BeginDraw();
    if (!p) return false;
    if (UseRop2(*p)) PaintDevicePath(*p, fill ? &shape : nullptr, stroke ? &shape : nullptr);
    EndDraw();
    return true;
}

void CDC::PathAppend(const QPainterPath& logical, bool closed, bool continueFigure)
{
    PathAppendDevice(LogicalToDevice().map(logical), closed, continueFigure);
}

void CDC::PathAppendDevice(const QPainterPath& device, bool closed, bool continueFigure)
{
    auto& out = state_.path;
    const size_t figureStart = out.size();
    for (int i = 0; i < device.elementCount(); ++i) {
        const QPainterPath::Element e = device.elementAt(i);
        const QPointF d(e.x, e.y);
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

// A figure from the current position: into an open path, or stroked; the
// current position moves to its end either way.
bool CDC::StrokeFromCurrent(const QPainterPath& path, POINT end)
{
    bool ok = true;
    if (state_.pathOpen)
        PathAppend(path, false, true);
    else
        ok = DrawShape(path, false, true);
    state_.curPos = end;
    return ok;
}

BOOL CDC::PolylineTo(const POINT* pts, int count)
{
    if (!pts || count < 1) return FALSE;
    QPainterPath path(Pt(state_.curPos));
    for (int i = 0; i < count; ++i) path.lineTo(Pt(pts[i]));
    return StrokeFromCurrent(path, pts[count - 1]);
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
    // A one-pixel pen goes from the points to its pixels without a path in
    // between: charts hand over their lines in thousands at a time.
    if (!state_.pathOpen && ThinPen()) {
        for (int k = 0; k < polyCount; ++k)
            if (counts[k] < 2) return FALSE;
        QPainter* p = BeginDraw();
        if (!p) return FALSE;
        if (UseRop2(*p)) {
            // Each point as a path would hold it: a repeated point dropped
            // (a path takes no line to where it stands), mapped, rounded.
            const QTransform t = LogicalToDevice();
            QList<QPolygonF> device;
            device.reserve(polyCount);
            const POINT* at = pts;
            for (int k = 0; k < polyCount; ++k) {
                QPolygonF& poly = device.emplace_back();
                poly.reserve(static_cast<qsizetype>(counts[k]));
                const POINT* last = nullptr;
                for (DWORD i = 0; i < counts[k]; ++i, ++at) {
                    if (last && last->x == at->x && last->y == at->y) continue;
                    last = at;
                    const QPointF q = t.map(Pt(*at));
                    poly << QPointF(std::round(q.x()), std::round(q.y()));
                }
            }
            p->setTransform(BaseTransform());
            const PenObj* pen = state_.pen.get();
            StrokeThinPolygons(*p, *pen, MakePen(pen, 1.0).color(), state_.bkMode == OPAQUE,
                               ColorRefToQColor(state_.bkColor), DeviceSize(), device);
        }
        EndDraw();
        return TRUE;
    }
    QPainterPath path;
    if (!AddRuns(path, pts, counts, polyCount, false)) return FALSE;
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
    return StrokeFromCurrent(path, pts[count - 1]);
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
    if (!AddRuns(path, pts, counts, polyCount, true)) return FALSE;
    return DrawShape(path, true, true);
}

BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    const Box box = ShapeBox(l, t, r, b);
    QPainterPath path;
    path.addRect(box.rect);
    return DrawBoxShape(box, path, true, true);
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h)
{
    const Box box = ShapeBox(l, t, r, b);
    const QTransform m = box.devicePath ? LogicalToDevice() : QTransform();
    QPainterPath path;
    path.addRoundedRect(box.rect, std::abs(w * m.m11()) / 2.0, std::abs(h * m.m22()) / 2.0);
    return DrawBoxShape(box, path, true, true);
}

BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    const Box box = ShapeBox(l, t, r, b);
    QPainterPath path;
    path.addEllipse(box.rect);
    return DrawBoxShape(box, path, true, true);
}

QPainterPath CDC::ArcPath(int l, int t, int r, int b, int xs, int ys, int xe, int ye, int closeKind,
                          bool moveToStart, bool* devicePath) const
{
    const Box box = ShapeBox(l, t, r, b);
    *devicePath = box.devicePath;
    const QTransform m = box.devicePath ? LogicalToDevice() : QTransform();
    const QRectF& rect = box.rect;
    const QPointF s = m.map(QPointF(xs, ys)), e = m.map(QPointF(xe, ye));
    const double start = ArcAngle(rect, s.x(), s.y());
    const double end = ArcAngle(rect, e.x(), e.y());
    // The compatible mode turns arcs the set way round on the device; the
    // advanced mode turns them so in logical space, so a mapping that flips
    // one axis turns them the other way on the device.
    bool ccw = state_.arcDirection == AD_COUNTERCLOCKWISE;
    if (box.devicePath && state_.graphicsMode == GM_ADVANCED && m.determinant() < 0) ccw = !ccw;
    double sweep;
    if (ccw) {
        sweep = std::fmod(end - start + 720.0, 360.0);
        if (sweep <= 0) sweep += 360.0;  // equal radials: the whole ellipse
    } else {
        sweep = -std::fmod(start - end + 720.0, 360.0);
        if (sweep >= 0) sweep -= 360.0;
    }
    QPainterPath path;
    if (moveToStart) {
        path.moveTo(m.map(Pt(state_.curPos)));
        path.lineTo(ArcPoint(rect, start));
    } else {
        path.arcMoveTo(rect, start);
    }
    path.arcTo(rect, start, sweep);
    if (closeKind == 1) path.lineTo(rect.center());
    if (closeKind != 0) path.closeSubpath();
    return path;
}

bool CDC::DrawArcShape(int l, int t, int r, int b, int xs, int ys, int xe, int ye, int closeKind)
{
    bool device = false;
    const QPainterPath path = ArcPath(l, t, r, b, xs, ys, xe, ye, closeKind, false, &device);
    Box box;
    box.devicePath = device;
    return DrawBoxShape(box, path, closeKind != 0, true);
}

BOOL CDC::Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawArcShape(l, t, r, b, xs, ys, xe, ye, 0);
}

BOOL CDC::ArcTo(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    bool device = false;
    const QPainterPath path = ArcPath(l, t, r, b, xs, ys, xe, ye, 0, true, &device);
    bool ok = true;
    if (state_.pathOpen) {
        if (device)
            PathAppendDevice(path, false, true);
        else
            PathAppend(path, false, true);
    } else {
        Box box;
        box.devicePath = device;
        ok = DrawBoxShape(box, path, false, true);
    }
    QPointF end = path.currentPosition();
    if (device) end = LogicalToDevice().inverted().map(end);
    state_.curPos = Rounded(end);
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
    return DrawArcShape(l, t, r, b, xs, ys, xe, ye, 1);
}

BOOL CDC::Chord(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawArcShape(l, t, r, b, xs, ys, xe, ye, 2);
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
    const std::optional<QPoint> at = DevicePixelOf(LogicalToDevice(), x, y);
    if (!at) return CLR_INVALID;
    const QPoint p = *at;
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
    const std::optional<QPoint> at = DevicePixelOf(LogicalToDevice(), x, y);
    if (!s || !at) return CLR_INVALID;
    const QPoint p = *at;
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
        const QPainterPath area = fill ? DevicePath(true) : QPainterPath();
        const QPainterPath line = stroke ? DevicePath(false) : QPainterPath();
        PaintDevicePath(*p, fill ? &area : nullptr, stroke ? &line : nullptr);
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
