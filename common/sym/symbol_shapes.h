#pragma once
// The shapes that a symbol runner appends and the drawing turns into
// strokes: here the polyline record and its point storage, which the
// line-symbol object also uses as its working copy of an arc, and the list
// that owns the pending shapes. Coordinates are symbol space (map units of
// the painter's layer, or millimetres of a legend sample); widths are
// millimetres on paper.

#include <array>
#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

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
// The current storage, as ShapeLinePoints(line, 0) gives it.
inline const _FPOINT* ShapeLineData(const ShapeLine& line)
{
    return line.HeapPoints ? line.HeapPoints : line.InlinePoints.data();
}
// The count points copied into the line's storage, as ShapeLinePoints(line,
// count) makes it, except that a heap array already holding that many is
// kept rather than made again; 0 points free it. False (no points) when the
// storage cannot be made.
bool ShapeLineAssign(ShapeLine& line, const _FPOINT* points, int32_t count);
// The points' extent grown by half the width (times factor) on every side;
// (0, 0, 0, 0) without points.
void ShapeLineBounds(ShapeLine& line, double factor);

// One or more ellipses of the same size; an outline width of 0 or less is
// a filled disc. Up to two centres inline, more on the heap.
struct ShapeCircle {
    int32_t Phase = 0;
    int32_t LineIndex = 0;
    int32_t PartIndex = 0;
    double Width = 0;
    int32_t HasColor = 0;
    int32_t Color = 0;
    double RadiusX = 0;  // millimetres
    double RadiusY = 0;
    int32_t CenterCount = 0;
    std::array<_FPOINT, 3> InlineCenters{};
    _FPOINT* HeapCenters = nullptr;
    FRect Bounds;
};

// One filled polygon, possibly of several rings one after another. Up to
// four vertices inline, more on the heap.
struct ShapePolygon {
    int32_t Phase = 0;
    int32_t LineIndex = 0;
    int32_t PartIndex = 0;
    int32_t HasColor = 0;
    int32_t Color = 0;
    int32_t VertexCount = 0;
    std::array<_FPOINT, 5> InlineVertices{};
    _FPOINT* HeapVertices = nullptr;
    FRect Bounds;
};

// The runners' record of one checked part: the ranges of the lines, circles
// and polygons it placed (first inclusive, end exclusive), their box and
// where the part stands. The drawing never reads it.
struct ShapeCheck {
    int32_t Code = 0;
    double Value = 0;
    int32_t LineFirst = 0;
    int32_t LineEnd = 0;
    int32_t CircleFirst = 0;
    int32_t CircleEnd = 0;
    int32_t PolygonFirst = 0;
    int32_t PolygonEnd = 0;
    FRect Bounds;
    double X = 0;
    double Y = 0;
    int32_t Segment = 0;
};

// As ShapeLinePoints, ShapeLineFree and ShapeLineBounds for circles (two
// centres inline) and polygons (four vertices inline).
_FPOINT* ShapeCirclePoints(ShapeCircle& circle, int32_t count);
void ShapeCircleFree(ShapeCircle& circle);
// The centres' extent grown by the radii (and half a positive outline
// width), times factor.
void ShapeCircleBounds(ShapeCircle& circle, double factor);
_FPOINT* ShapePolygonPoints(ShapePolygon& polygon, int32_t count);
void ShapePolygonFree(ShapePolygon& polygon);
void ShapePolygonBounds(ShapePolygon& polygon);

// The pending shapes of one run, owned by the line-symbol object. The
// arrays grow by at least 1,024 entries and survive Clear, so later runs
// reuse them; a list that would grow past 64,000 entries is drawn by its
// owner and emptied instead, so dense symbols on long lines are drawn in
// batches.
class SymbolShapeList {
public:
    static constexpr int32_t kGrowStep = 1024;
    static constexpr int32_t kFlushAbove = 64000;

    explicit SymbolShapeList(CLineSymbol* owner) : owner_(owner) {}
    ~SymbolShapeList();
    SymbolShapeList(const SymbolShapeList&) = delete;
    SymbolShapeList& operator=(const SymbolShapeList&) = delete;

    CLineSymbol* GetOwner() const { return owner_; }

    // A negative index appends a zeroed entry (its index, the old count,
    // in *outIndex); 0 <= index < count gives that entry; otherwise null
    // and -1. Null too when the array cannot grow.
    ShapeLine* AddLine(int32_t index = -1, int32_t* outIndex = nullptr);
    ShapeCircle* AddCircle(int32_t index = -1, int32_t* outIndex = nullptr);
    ShapePolygon* AddPolygon(int32_t index = -1, int32_t* outIndex = nullptr);
    ShapeCheck* AddCheck(int32_t index = -1, int32_t* outIndex = nullptr);

    // Room for n more entries; false when it cannot be made.
    bool ReserveLines(int32_t n);
    bool ReserveCircles(int32_t n);
    bool ReservePolygons(int32_t n);
    bool ReserveChecks(int32_t n);
    // 1 when the new capacity passes the limit and the owner drew the
    // pending shapes (phase 1, its current colour) and the list was
    // emptied; 0 otherwise.
    int FlushIfFull(int32_t newCapacity);

    // Frees every shape's heap points and zeroes the entries in use; the
    // arrays stay.
    void Clear();
    void ComputeBounds(double factor);
    // Frees and zeroes the lines, circles and polygons from these indices
    // on, which become the counts (a larger index changes nothing).
    void DropFrom(int32_t lines, int32_t circles, int32_t polygons);
    // Empties the check records only.
    void ClearChecks() { checkCount_ = 0; }

    // The line-symbol engine's names for the same operations: AddLine,
    // AddCircle, AddPolygon, AddCheck, and ComputeBounds with one
    // millimetre in working units.
    ShapeLine* PolylineAt(int32_t index, int32_t* outIndex = nullptr);
    ShapeCircle* CircleAt(int32_t index, int32_t* outIndex = nullptr);
    ShapePolygon* FillAt(int32_t index, int32_t* outIndex = nullptr);
    ShapeCheck* MarkAt(int32_t index, int32_t* outIndex = nullptr);
    void UpdateBounds(double unitsPerMm);

    int32_t GetLineCount() const { return lineCount_; }
    int32_t GetCircleCount() const { return circleCount_; }
    int32_t GetPolygonCount() const { return polygonCount_; }
    int32_t GetCheckCount() const { return checkCount_; }
    int32_t GetLineCapacity() const { return int32_t(lines_.size()); }
    int32_t GetCircleCapacity() const { return int32_t(circles_.size()); }
    int32_t GetPolygonCapacity() const { return int32_t(polygons_.size()); }
    int32_t GetCheckCapacity() const { return int32_t(checks_.size()); }
    // The entries in use (index < count), for the drawing.
    ShapeLine& Line(int32_t i) { return lines_[size_t(i)]; }
    ShapeCircle& Circle(int32_t i) { return circles_[size_t(i)]; }
    ShapePolygon& Polygon(int32_t i) { return polygons_[size_t(i)]; }
    ShapeCheck& Check(int32_t i) { return checks_[size_t(i)]; }

private:
    template <typename Shape>
    bool Reserve(std::vector<Shape>& array, int32_t count, int32_t n, bool mayFlush);
    template <typename Shape>
    Shape* Add(std::vector<Shape>& array, int32_t& count, int32_t index, int32_t* outIndex, bool mayFlush);

    CLineSymbol* owner_;
    // Entries up to the capacity (the array's size); the counts say how
    // many are in use. Entries hold plain pointers to their heap points,
    // which the list frees itself.
    std::vector<ShapeLine> lines_;
    std::vector<ShapeCircle> circles_;
    std::vector<ShapePolygon> polygons_;
    std::vector<ShapeCheck> checks_;
    int32_t lineCount_ = 0;
    int32_t circleCount_ = 0;
    int32_t polygonCount_ = 0;
    int32_t checkCount_ = 0;
};

// The line-symbol engine's names for these records and the list.
using SymbolPolyline = ShapeLine;
using SymbolCircle = ShapeCircle;
using SymbolFill = ShapePolygon;
using PartMark = ShapeCheck;
using SymbolElementStore = SymbolShapeList;
