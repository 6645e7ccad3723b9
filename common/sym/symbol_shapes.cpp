/*
 * Stores the pending polylines, circles, polygons and check records of a symbol run, and works out
 * the boxes by which drawing skips shapes outside the view. An append goes through Add, which asks
 * Reserve for room; Reserve either enlarges the array or has the owner draw the shapes and empties
 * the list. Callers then fill the zeroed entry and obtain point storage for it, inline or on the
 * heap. Bounds are not kept up to date by this, so they must be computed once points, widths and
 * radii are final. Records have no destructors, so the list frees their heap points itself before
 * an entry is zeroed or dropped.
 */
#include "common/sym/symbol_shapes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "common/sym/line_symbol.h"

namespace {

// Storage for count points in a record with `inlineMax` inline points.
template <size_t N>
_FPOINT* Points(std::array<_FPOINT, N>& inlinePoints, _FPOINT*& heap, int32_t& n, int32_t count,
                int32_t inlineMax)
{
    // A count of 0 or less is a pure query and changes neither the storage nor n.
    if (count <= 0) return heap ? heap : inlinePoints.data();
    // Earlier heap points are released, not carried over, so pointers to them become invalid.
    // Clearing the pointer before the allocation keeps a failed one from leaving it dangling.
    delete[] heap;
    heap = nullptr;
    if (count > inlineMax) {
        heap = new (std::nothrow) _FPOINT[size_t(count)];
        // A failed allocation leaves a consistent empty record: no heap array and a count of 0.
        if (!heap) {
            n = 0;
            return nullptr;
        }
    }
    n = count;
    return heap ? heap : inlinePoints.data();
}

// The points' extent, grown by ax along x and ay along y; empty without
// points.
FRect Extent(const _FPOINT* p, int32_t n, double ax, double ay)
{
    if (n <= 0 || !p) return FRect();
    FRect b;
    b.x0 = b.x1 = p[0].x;
    b.y0 = b.y1 = p[0].y;
    // Both limits start at the first point, so a value below the minimum cannot also exceed the
    // maximum and one else-if per axis is enough.
    for (int32_t i = 1; i < n; ++i) {
        if (p[i].x < b.x0)
            b.x0 = p[i].x;
        else if (p[i].x > b.x1)
            b.x1 = p[i].x;
        if (p[i].y < b.y0)
            b.y0 = p[i].y;
        else if (p[i].y > b.y1)
            b.y1 = p[i].y;
    }
    // Points from x = 2 to 5 with ax = 0.5 give 1.5 to 5.5.
    b.x0 -= ax, b.x1 += ax, b.y0 -= ay, b.y1 += ay;
    return b;
}

// Zeroed entries, field by field: a whole-record assignment becomes a
// string store whose start-up costs more than the stores of one record.
void Zero(std::array<_FPOINT, 5>& a)
{
    for (_FPOINT& p : a) p.x = p.y = p.z = 0;
}
void Zero(std::array<_FPOINT, 3>& a)
{
    for (_FPOINT& p : a) p.x = p.y = p.z = 0;
}
void Zero(FRect& r) { r.x0 = r.y0 = r.x1 = r.y1 = 0; }
// Overwrites the heap pointer without releasing it, as do the versions for circles and polygons.
// Where an entry may own heap points, Free has to come first.
void Zero(ShapeLine& s)
{
    s.Phase = s.LineIndex = s.PartIndex = 0;
    s.Width = 0;
    s.HasColor = s.Color = s.PenStyle = s.PointCount = 0;
    Zero(s.InlinePoints);
    s.HeapPoints = nullptr;
    Zero(s.Bounds);
}
void Zero(ShapeCircle& s)
{
    s.Phase = s.LineIndex = s.PartIndex = 0;
    s.Width = 0;
    s.HasColor = s.Color = 0;
    s.RadiusX = s.RadiusY = 0;
    s.CenterCount = 0;
    Zero(s.InlineCenters);
    s.HeapCenters = nullptr;
    Zero(s.Bounds);
}
void Zero(ShapePolygon& s)
{
    s.Phase = s.LineIndex = s.PartIndex = 0;
    s.HasColor = s.Color = s.VertexCount = 0;
    Zero(s.InlineVertices);
    s.HeapVertices = nullptr;
    Zero(s.Bounds);
}
void Zero(ShapeCheck& s)
{
    s.Code = 0;
    s.Value = 0;
    s.LineFirst = s.LineEnd = s.CircleFirst = s.CircleEnd = s.PolygonFirst = s.PolygonEnd = 0;
    Zero(s.Bounds);
    s.X = s.Y = 0;
    s.Segment = 0;
}

// These overloads let the generic loops in Clear and DropFrom release any of the three shape
// types.
void Free(ShapeLine& s) { ShapeLineFree(s); }
void Free(ShapeCircle& s) { ShapeCircleFree(s); }
void Free(ShapePolygon& s) { ShapePolygonFree(s); }

}  // namespace

_FPOINT* ShapeLinePoints(ShapeLine& line, int32_t count)
{
    return Points(line.InlinePoints, line.HeapPoints, line.PointCount, count, 4);
}

void ShapeLineFree(ShapeLine& line)
{
    delete[] line.HeapPoints;
    line.HeapPoints = nullptr;
}

bool ShapeLineAssign(ShapeLine& line, const _FPOINT* points, int32_t count)
{
    if (count <= 0) {
        ShapeLineFree(line);
        line.PointCount = 0;
        return true;
    }
    // The heap array is reused only for the same count above four. That is also the one case in
    // which points may be the line's own heap array, since otherwise it is released before the
    // copy.
    _FPOINT* out = line.HeapPoints && count > 4 && line.PointCount == count ? line.HeapPoints
                                                                            : ShapeLinePoints(line, count);
    if (!out) return false;
    if (out != points) std::copy_n(points, count, out);
    line.PointCount = count;
    return true;
}

void ShapeLineBounds(ShapeLine& line, double factor)
{
    // The factor turns the width from millimetres into the units of the points: width 0.5 with
    // factor 10 adds 2.5 on each side.
    const double half = line.Width > 0 ? line.Width / 2 * factor : 0;
    line.Bounds = Extent(ShapeLineData(line), line.PointCount, half, half);
}

_FPOINT* ShapeCirclePoints(ShapeCircle& circle, int32_t count)
{
    return Points(circle.InlineCenters, circle.HeapCenters, circle.CenterCount, count, 2);
}

void ShapeCircleFree(ShapeCircle& circle)
{
    delete[] circle.HeapCenters;
    circle.HeapCenters = nullptr;
}

void ShapeCircleBounds(ShapeCircle& circle, double factor)
{
    // Here the factor applies to the radii too: radius 2, width 0.5 and factor 10 grow the box by
    // (0.25 + 2) * 10 = 22.5.
    const double half = circle.Width > 0 ? circle.Width / 2 : 0;
    circle.Bounds = Extent(ShapeCirclePoints(circle, 0), circle.CenterCount, (half + circle.RadiusX) * factor,
                           (half + circle.RadiusY) * factor);
}

_FPOINT* ShapePolygonPoints(ShapePolygon& polygon, int32_t count)
{
    return Points(polygon.InlineVertices, polygon.HeapVertices, polygon.VertexCount, count, 4);
}

void ShapePolygonFree(ShapePolygon& polygon)
{
    delete[] polygon.HeapVertices;
    polygon.HeapVertices = nullptr;
}

void ShapePolygonBounds(ShapePolygon& polygon)
{
    // Polygons have no width, so their box is the bare extent and needs no factor.
    polygon.Bounds = Extent(ShapePolygonPoints(polygon, 0), polygon.VertexCount, 0, 0);
}

// ---------------------------------------------------------------- the list

SymbolShapeList::~SymbolShapeList() { Clear(); }

// Makes room for n entries beyond count, by growing the array or by a flush. Growing moves the
// records, and a flush empties the whole list, so pointers from earlier appends must not be used
// afterwards.
template <typename Shape>
bool SymbolShapeList::Reserve(std::vector<Shape>& array, int32_t count, int32_t n, bool mayFlush)
{
    const int64_t capacity = int64_t(array.size());
    // The test keeps a spare entry: with capacity 1025, one more fits at count 1022 (1024 < 1025),
    // but at 1023 the array grows to 1023 + 1024 + 1 = 2048. The sums are 64-bit so that they
    // cannot overflow.
    if (int64_t(count) + n + 1 < capacity) return true;
    const int64_t wanted = int64_t(count) + std::max(n, kGrowStep) + 1;
    if (wanted > INT32_MAX) return false;
    if (mayFlush && FlushIfFull(int32_t(wanted))) return true;
    try {
        // Moved records take their heap pointers along. Nothing is freed twice, because the
        // records have no destructors.
        array.resize(size_t(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool SymbolShapeList::ReserveLines(int32_t n) { return Reserve(lines_, lineCount_, n, true); }
bool SymbolShapeList::ReserveCircles(int32_t n) { return Reserve(circles_, circleCount_, n, true); }
bool SymbolShapeList::ReservePolygons(int32_t n) { return Reserve(polygons_, polygonCount_, n, true); }
// Check records are not drawn, so running out of room for them only enlarges the array and never
// flushes the shapes.
bool SymbolShapeList::ReserveChecks(int32_t n) { return Reserve(checks_, checkCount_, n, false); }

int SymbolShapeList::FlushIfFull(int32_t newCapacity)
{
    // With single appends the capacity grows 1025, 2048 and so on up to 63428. The next step,
    // 64451, passes the limit, so the list is drawn and emptied. Without an owner it goes on
    // growing.
    if (newCapacity <= kFlushAbove || !owner_) return 0;
    owner_->DrawShapes(1, owner_->GetDrawColor(), nullptr);
    // This resets all four counts, not just that of the full array, so indices of any kind held
    // across an append may no longer be valid.
    Clear();
    return 1;
}

template <typename Shape>
Shape* SymbolShapeList::Add(std::vector<Shape>& array, int32_t& count, int32_t index, int32_t* outIndex,
                            bool mayFlush)
{
    // Looking up an existing entry never grows or flushes.
    if (index >= 0) {
        const bool inRange = index < count;
        if (outIndex) *outIndex = inRange ? index : -1;
        return inRange ? &array[size_t(index)] : nullptr;
    }
    // A flush empties the counts, so the count is read after it.
    if (!Reserve(array, count, 1, mayFlush)) {
        if (outIndex) *outIndex = -1;
        return nullptr;
    }
    Shape& s = array[size_t(count)];
    // Needed above all for check records, whose old contents survive Clear. For the other kinds no
    // heap array is lost, because Clear and DropFrom free entries before they leave the range in
    // use.
    Zero(s);
    if (outIndex) *outIndex = count;
    ++count;
    return &s;
}

ShapeLine* SymbolShapeList::AddLine(int32_t index, int32_t* outIndex)
{
    return Add(lines_, lineCount_, index, outIndex, true);
}

ShapeCircle* SymbolShapeList::AddCircle(int32_t index, int32_t* outIndex)
{
    return Add(circles_, circleCount_, index, outIndex, true);
}

ShapePolygon* SymbolShapeList::AddPolygon(int32_t index, int32_t* outIndex)
{
    return Add(polygons_, polygonCount_, index, outIndex, true);
}

ShapeCheck* SymbolShapeList::AddCheck(int32_t index, int32_t* outIndex)
{
    return Add(checks_, checkCount_, index, outIndex, false);
}

void SymbolElementStore::Clear()
{
    const auto clear = [](auto& array, int32_t& count) {
        for (int32_t i = 0; i < count; ++i) {
            // Free comes before Zero, which would otherwise wipe the only pointer to the heap
            // points.
            Free(array[size_t(i)]);
            Zero(array[size_t(i)]);
        }
        count = 0;
    };
    clear(lines_, lineCount_);
    clear(circles_, circleCount_);
    clear(polygons_, polygonCount_);
    // Check records own no heap memory, so resetting the count is enough.
    checkCount_ = 0;
}

void SymbolShapeList::DropFrom(int32_t lines, int32_t circles, int32_t polygons)
{
    const auto drop = [](auto& array, int32_t& count, int32_t from) {
        for (int32_t i = std::max(from, 0); i < count; ++i) {
            Free(array[size_t(i)]);
            Zero(array[size_t(i)]);
        }
        // With 10 entries, from = 7 leaves 7, from = 12 leaves 10 and a negative from leaves none.
        // The check records are not touched.
        count = std::clamp(from, 0, count);
    };
    drop(lines_, lineCount_, lines);
    drop(circles_, circleCount_, circles);
    drop(polygons_, polygonCount_, polygons);
}

// Recomputes every shape in use from scratch, so it can be repeated after changes. The factor is
// the number of point units per millimetre.
void SymbolShapeList::ComputeBounds(double factor)
{
    for (int32_t i = 0; i < lineCount_; ++i) ShapeLineBounds(lines_[size_t(i)], factor);
    for (int32_t i = 0; i < circleCount_; ++i) ShapeCircleBounds(circles_[size_t(i)], factor);
    for (int32_t i = 0; i < polygonCount_; ++i) ShapePolygonBounds(polygons_[size_t(i)]);
}

ShapeLine* SymbolElementStore::PolylineAt(int32_t index, int32_t* outIndex)
{
    return AddLine(index, outIndex);
}
ShapeCircle* SymbolElementStore::CircleAt(int32_t index, int32_t* outIndex)
{
    return AddCircle(index, outIndex);
}
ShapePolygon* SymbolElementStore::FillAt(int32_t index, int32_t* outIndex)
{
    return AddPolygon(index, outIndex);
}
ShapeCheck* SymbolElementStore::MarkAt(int32_t index, int32_t* outIndex) { return AddCheck(index, outIndex); }
void SymbolElementStore::UpdateBounds(double unitsPerMm) { ComputeBounds(unitsPerMm); }
