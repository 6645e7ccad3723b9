#pragma once
// Where a symbol's colour lies on a painted picture around a point: how
// many pixels of it, and which way their centre leans from the point (an
// arrow's filled head outweighs its tail, so the lean is where it points).

#include <cmath>
#include <cstdlib>

#include <QtCore/QPoint>
#include <QtGui/QImage>

struct SymbolInk {
    int pixels = 0;
    double bearing = 0;  // degrees clockwise from screen up
};

// Pixels within `reach` of `at` whose red, green and blue are each within
// `tolerance` of `colour` (COLORREF, 0x00BBGGRR).
inline SymbolInk InkNear(const QImage& picture, const QPoint& at, unsigned colour, int reach = 14,
                         int tolerance = 24)
{
    const int r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF), b = int((colour >> 16) & 0xFF);
    SymbolInk out;
    double sx = 0, sy = 0;
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x) {
            if (!picture.valid(x, y)) continue;
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - r) > tolerance || std::abs(qGreen(p) - g) > tolerance ||
                std::abs(qBlue(p) - b) > tolerance)
                continue;
            ++out.pixels;
            sx += x - at.x();
            sy += y - at.y();
        }
    if (out.pixels) out.bearing = std::fmod(std::atan2(sx, -sy) * 180 / M_PI + 360, 360);
    return out;
}
