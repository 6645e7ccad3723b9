#pragma once
// The drawn pixels of a test image: their bounding box and their count, by
// a predicate on the pixel (default: anything not white).

#include <algorithm>
#include <functional>

#include <QtGui/QImage>

#include "platform/core/value_types.h"

struct InkBox {
    RECT box{};  // right and bottom inclusive
    int count = 0;
};

inline InkBox FindInk(const QImage& image, const std::function<bool(QRgb)>& ink = {})
{
    InkBox out{RECT{image.width(), image.height(), -1, -1}, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (ink ? !ink(p) : (p & 0xFFFFFF) == 0xFFFFFF) continue;
            ++out.count;
            out.box.left = std::min<LONG>(out.box.left, x);
            out.box.top = std::min<LONG>(out.box.top, y);
            out.box.right = std::max<LONG>(out.box.right, x);
            out.box.bottom = std::max<LONG>(out.box.bottom, y);
        }
    return out;
}
