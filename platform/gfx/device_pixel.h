#pragma once
// The device pixel that a logical point falls in, for the few operations
// that work on single pixels. A world transform may send a point past what
// an int holds, or make no number of it: then there is none.

#include <cmath>
#include <optional>

#include <QtCore/QPoint>
#include <QtGui/QTransform>

inline std::optional<QPoint> DevicePixelOf(const QTransform& toDevice, int x, int y)
{
    const QPointF d = toDevice.map(QPointF(x, y));
    constexpr double kFar = 1 << 30;  // beyond any device
    if (!(std::fabs(d.x()) < kFar && std::fabs(d.y()) < kFar)) return std::nullopt;
    return QPoint(static_cast<int>(std::floor(d.x())), static_cast<int>(std::floor(d.y())));
}
