#pragma once
// One-pixel lines as GDI draws them, pixel by pixel: the device context
// strokes thin pens with it, and a caller that writes those pixels itself
// (a symbol pen testing them against its own clip) gets the same ones.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QtCore/QPointF>
#include <QtCore/QRectF>

// Narrows [t0, t1] to the parameters t of the points (x, y) + t (dx, dy)
// inside [left, right] x [top, bottom] (Liang and Barsky); false when none
// of them is.
inline bool ClipSegmentRange(double x, double y, double dx, double dy, double left, double top, double right,
                             double bottom, double& t0, double& t1)
{
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    return edge(-dx, x - left) && edge(dx, right - x) && edge(-dy, y - top) && edge(dy, bottom - y);
}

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
    // The part of the segment inside the bounds.
    double t0 = 0, t1 = 1;
    if (!ClipSegmentRange(a.x(), a.y(), dx, dy, bounds.left(), bounds.top(), bounds.right(), bounds.bottom(),
                          t0, t1))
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
