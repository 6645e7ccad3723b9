#pragma once
// What both drawing layers do with their elements: an owned list counted
// from 1 of which only elements whose valid is 1 are drawn and counted,
// and the extents, moves and closed rings of point lists.

#include <algorithm>
#include <memory>
#include <vector>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

// The extent of the points and their count; 0 (the rectangle untouched)
// without any.
int PointListBounds(const ZuArray<_FPOINT>& points, FRect& rect);
void OffsetPoints(ZuArray<_FPOINT>& points, double dx, double dy);
// The rectangle of zero size at the point; 1.
inline int PointBounds(const _FPOINT& p, FRect& rect)
{
    rect = FRect(p.x, p.y, p.x, p.y);
    return 1;
}
inline void OffsetPoint(_FPOINT& p, double dx, double dy)
{
    p.x += dx;
    p.y += dy;
}
// Appends a copy of the first point when the last differs from it in x or
// y (z is not compared); an empty ring stays empty.
void CloseRing(ZuArray<_FPOINT>& ring);

template <class Elm>
class DrawingElementList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Null outside 1..count.
    Elm* At(int i) const { return i < 1 || i > Count() ? nullptr : items_[static_cast<size_t>(i - 1)].get(); }
    // Null also when the element's valid is not 1.
    Elm* ValidAt(int i) const
    {
        Elm* e = At(i);
        return e && e->valid == 1 ? e : nullptr;
    }
    int ValidCount() const
    {
        return static_cast<int>(
            std::count_if(items_.begin(), items_.end(), [](const auto& e) { return e->valid == 1; }));
    }
    int Append(std::unique_ptr<Elm> element)
    {
        if (element) items_.push_back(std::move(element));
        return Count();
    }
    const std::vector<std::unique_ptr<Elm>>& Items() const { return items_; }

private:
    std::vector<std::unique_ptr<Elm>> items_;
};
