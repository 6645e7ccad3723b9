#include "common/sym/symbol_shapes.h"

#include <algorithm>
#include <new>

_FPOINT* ShapeLinePoints(ShapeLine& line, int32_t count)
{
    if (count <= 0) return line.HeapPoints ? line.HeapPoints : line.InlinePoints.data();
    ShapeLineFree(line);
    if (count > 4) {
        line.HeapPoints = new (std::nothrow) _FPOINT[size_t(count)];
        if (!line.HeapPoints) {
            line.PointCount = 0;
            return nullptr;
        }
    }
    line.PointCount = count;
    return line.HeapPoints ? line.HeapPoints : line.InlinePoints.data();
}

void ShapeLineFree(ShapeLine& line)
{
    delete[] line.HeapPoints;
    line.HeapPoints = nullptr;
}

void ShapeLineBounds(ShapeLine& line, double factor)
{
    if (line.PointCount <= 0) {
        line.Bounds = FRect();
        return;
    }
    const _FPOINT* p = ShapeLinePoints(line, 0);
    FRect b;
    b.x0 = b.x1 = p[0].x;
    b.y0 = b.y1 = p[0].y;
    for (int32_t i = 1; i < line.PointCount; ++i) {
        b.x0 = std::min(b.x0, p[i].x), b.x1 = std::max(b.x1, p[i].x);
        b.y0 = std::min(b.y0, p[i].y), b.y1 = std::max(b.y1, p[i].y);
    }
    const double half = line.Width > 0 ? line.Width / 2 * factor : 0;
    b.x0 -= half, b.y0 -= half, b.x1 += half, b.y1 += half;
    line.Bounds = b;
}
