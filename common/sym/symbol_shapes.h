#pragma once
// The shapes that a symbol runner appends and the drawing turns into
// strokes: here the polyline record and its point storage, which the
// line-symbol object also uses as its working copy of an arc, and the list
// that owns the pending shapes. Coordinates are symbol space (map units of
// the painter's layer, or millimetres of a legend sample); widths are
// millimetres on paper.

#include <array>
#include <cstdint>

#include "util/gfx/zu_types.h"

class CLineSymbol;

// A polyline of a symbol, or a mask area when its phase is 3. A zeroed
// record is an empty line; up to four points live inline, more in a heap
// array of exactly that many (released by ShapeLineFree).
struct ShapeLine {
    int32_t Phase = 0;      // 1 symbol shape, 3 mask shape
    int32_t LineIndex = 0;  // definition stroke that produced it (-1 none)
    int32_t PartIndex = 0;  // definition part that produced it (-1 none)
    double Width = 0;
    int32_t HasColor = 0;
    int32_t Color = 0;
    int32_t PenStyle = 0;  // 0x10000 with the end caps 0x000 round, 0x100 square, 0x200 flat
    int32_t PointCount = 0;
    std::array<_FPOINT, 5> InlinePoints{};
    _FPOINT* HeapPoints = nullptr;
    FRect Bounds;
};

// With count > 0: storage for count points (inline up to four, else a new
// heap array, the old one released), PointCount set to count, returned.
// With 0: the current storage.
_FPOINT* ShapeLinePoints(ShapeLine& line, int32_t count);
// Releases the heap points; the record keeps its other fields.
void ShapeLineFree(ShapeLine& line);
// The points' extent grown by half the width (times factor) on every side;
// (0, 0, 0, 0) without points.
void ShapeLineBounds(ShapeLine& line, double factor);

// The pending shapes of one run, owned by the line-symbol object, which
// draws them when the list overflows.
class SymbolShapeList {
public:
    explicit SymbolShapeList(CLineSymbol* owner) : owner_(owner) {}
    SymbolShapeList(const SymbolShapeList&) = delete;
    SymbolShapeList& operator=(const SymbolShapeList&) = delete;

    CLineSymbol* GetOwner() const { return owner_; }

private:
    CLineSymbol* owner_;
};
