/*
 * Checks how a SymbolShapeList stores drawing shapes: growth and flushing, lookup by index, inline
 * or heap point storage, and bounding boxes. The tests add shapes through the list, fill them
 * through the point helpers and read the results back by index. Only a list with an owner can draw
 * and drop its pending shapes, so the first test creates a CLineSymbol, while the others pass a
 * null owner or use a bare ShapeLine.
 */
#include "common/sym/symbol_shapes.h"

#include <vector>

#include <gtest/gtest.h>

#include "common/sym/line_symbol.h"
#include "util/core/zu_profile.h"

namespace {

class SymbolShapeListTest : public ::testing::Test {
protected:
    void SetUp() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
};

TEST_F(SymbolShapeListTest, LinesGrowByAThousandAndFlushBeforePassingTheLimit)
{
    CLineSymbol owner;
    SymbolShapeList& list = *owner.GetShapeList();
    ASSERT_NE(list.AddCircle(), nullptr);
    ASSERT_NE(list.AddPolygon(), nullptr);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 63426; ++i) {
        // -2 is neither a valid index nor the -1 that reports no entry, so a call that leaves the
        // index unwritten is caught.
        int32_t at = -2;
        ShapeLine* l = list.AddLine(-1, &at);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(at, i);
        l->Width = 1;  // the next entry must come zeroed
        // Only a changed capacity is recorded. The first is 1025 and each growth adds 1023, so the
        // 62nd is 1025 + 61 * 1023 = 63428, enough for the 63426 lines of the loop.
        if (capacities.empty() || capacities.back() != list.GetLineCapacity())
            capacities.push_back(list.GetLineCapacity());
    }
    ASSERT_EQ(capacities.size(), 62u);
    for (size_t k = 0; k < capacities.size(); ++k) EXPECT_EQ(capacities[k], 1025 + 1023 * int32_t(k)) << k;
    EXPECT_EQ(capacities.back(), 63428);
    // The 63,427th line: the pending shapes are drawn and dropped, and the
    // new line is the first of an array that did not grow.
    int32_t at = -2;
    ShapeLine* l = list.AddLine(-1, &at);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(l, &list.Line(0));
    // This slot held the first line of the loop, whose Width was set to 1, so 0 here shows that a
    // reused entry is cleared too.
    EXPECT_EQ(l->Width, 0);
    EXPECT_EQ(list.GetLineCount(), 1);
    EXPECT_EQ(list.GetCircleCount(), 0);
    EXPECT_EQ(list.GetPolygonCount(), 0);
    EXPECT_EQ(list.GetLineCapacity(), 63428);

    // Without an owner nothing can draw the list: it grows on.
    SymbolShapeList alone(nullptr);
    for (int32_t i = 0; i < 66000; ++i) ASSERT_NE(alone.AddCircle(), nullptr);
    EXPECT_EQ(alone.GetCircleCount(), 66000);
    // Check records grow alike but never flush.
    for (int32_t i = 0; i < 66000; ++i) ASSERT_NE(list.AddCheck(), nullptr);
    EXPECT_EQ(list.GetCheckCount(), 66000);
    EXPECT_EQ(list.GetLineCount(), 1);
}

TEST_F(SymbolShapeListTest, IndexedAccessAndReserve)
{
    SymbolShapeList list(nullptr);
    for (int i = 0; i < 5; ++i) list.AddPolygon()->Color = i;
    // Index 5 is the first one past the five polygons and 7 lies further out; both must give null
    // and -1 and append nothing.
    struct Case {
        int32_t index;
        int32_t color;  // -1: none
    } cases[] = {{7, -1}, {5, -1}, {3, 3}, {0, 0}, {4, 4}};
    for (const Case& c : cases) {
        int32_t at = -2;
        ShapePolygon* p = list.AddPolygon(c.index, &at);
        if (c.color < 0) {
            EXPECT_EQ(p, nullptr) << c.index;
            EXPECT_EQ(at, -1) << c.index;
        } else {
            ASSERT_NE(p, nullptr) << c.index;
            EXPECT_EQ(p->Color, c.color);
            EXPECT_EQ(at, c.index);
        }
    }
    EXPECT_EQ(list.GetPolygonCount(), 5);
    // Reserve makes room for n more, at least a thousand at a time.
    EXPECT_TRUE(list.ReserveLines(3000));
    EXPECT_EQ(list.GetLineCapacity(), 3001);
    EXPECT_TRUE(list.ReserveLines(10));
    EXPECT_EQ(list.GetLineCapacity(), 3001);
}

TEST_F(SymbolShapeListTest, PointStorageAndClear)
{
    SymbolShapeList list(nullptr);
    ShapeLine* small = list.AddLine();
    // Four points still fit inline in a line and a fifth needs the heap. For circles the step lies
    // between two and three centres.
    _FPOINT* inlinePoints = ShapeLinePoints(*small, 4);
    EXPECT_EQ(inlinePoints, small->InlinePoints.data());
    ShapeLine* big = list.AddLine();
    _FPOINT* heap = ShapeLinePoints(*big, 5);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap, big->HeapPoints);
    EXPECT_EQ(big->PointCount, 5);
    ShapeCircle* c = list.AddCircle();
    EXPECT_EQ(ShapeCirclePoints(*c, 2), c->InlineCenters.data());
    EXPECT_NE(ShapeCirclePoints(*c, 3), c->InlineCenters.data());
    ShapePolygon* p = list.AddPolygon();
    EXPECT_NE(ShapePolygonPoints(*p, 9), p->InlineVertices.data());
    list.Clear();  // ASan reports the heap points if they are not freed
    EXPECT_EQ(list.GetLineCount(), 0);
    // The slot can be read although the count is 0, because Clear keeps the arrays. Its pointer
    // must be null, or the next shape in this slot would start with freed memory.
    EXPECT_EQ(list.Line(1).HeapPoints, nullptr);
    EXPECT_EQ(list.Line(1).PointCount, 0);
    EXPECT_EQ(list.Circle(0).HeapCenters, nullptr);
    EXPECT_EQ(list.Polygon(0).VertexCount, 0);
    EXPECT_GE(list.GetLineCapacity(), 2);  // the arrays stay for the next run
    // Heap points of shapes still pending go with the list.
    ShapeLinePoints(*list.AddLine(), 12);
}

TEST_F(SymbolShapeListTest, BoundsOfEachKind)
{
    SymbolShapeList list(nullptr);
    ShapeLine* l = list.AddLine();
    l->Width = 2;
    _FPOINT* lp = ShapeLinePoints(*l, 3);
    lp[0] = _FPOINT(5, 1), lp[1] = _FPOINT(-1, 4), lp[2] = _FPOINT(3, -2);
    list.AddLine();  // no points
    ShapeCircle* disc = list.AddCircle();
    // The factor scales radii as well as widths: at 0.5 the disc reaches 2 * 0.5 = 1 to either
    // side of x 10 and 0.5 of y 10.
    disc->RadiusX = 2, disc->RadiusY = 1;
    ShapeCirclePoints(*disc, 1)[0] = _FPOINT(10, 10);
    ShapeCircle* ring = list.AddCircle();
    // Half the width times the factor, 0.25, is added to the scaled radii 1 and 0.5. The centres
    // span 0 to 4 in x and -4 to 6 in y, hence -1.25 to 5.25 and -4.75 to 6.75.
    ring->Width = 1, ring->RadiusX = 2, ring->RadiusY = 1;
    _FPOINT* rc = ShapeCirclePoints(*ring, 3);
    rc[0] = _FPOINT(0, 0), rc[1] = _FPOINT(4, -4), rc[2] = _FPOINT(2, 6);
    ShapePolygon* p = list.AddPolygon();
    _FPOINT* pv = ShapePolygonPoints(*p, 3);
    pv[0] = _FPOINT(1, 1), pv[1] = _FPOINT(3, 0), pv[2] = _FPOINT(2, 5);
    // For the line, half of width 2 times 0.5 pads by 0.5, so x from -1 to 5 becomes -1.5 to 5.5.
    // These values are exact in binary, which allows the comparison without a tolerance.
    list.ComputeBounds(0.5);
    struct Case {
        const char* name;
        FRect got, want;
    } cases[] = {
        {"line grown by half its width times the factor", list.Line(0).Bounds, FRect(-1.5, -2.5, 5.5, 4.5)},
        {"line without points", list.Line(1).Bounds, FRect(0, 0, 0, 0)},
        {"disc of outline width 0: the radii alone", list.Circle(0).Bounds, FRect(9, 9.5, 11, 10.5)},
        {"ring: radii and half the width", list.Circle(1).Bounds, FRect(-1.25, -4.75, 5.25, 6.75)},
        {"polygon: its vertices", list.Polygon(0).Bounds, FRect(1, 0, 3, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.x0, c.want.x0);
        EXPECT_EQ(c.got.y0, c.want.y0);
        EXPECT_EQ(c.got.x1, c.want.x1);
        EXPECT_EQ(c.got.y1, c.want.y1);
    }
}

// Assigning points keeps a heap array that already holds exactly that many
// and otherwise lays the points out as ShapeLinePoints does.
TEST_F(SymbolShapeListTest, AssignedPointsReuseOnlyAnExactHeapArray)
{
    struct Case {
        int32_t before;
        int32_t after;
        bool sameHeap;
        bool inlineAfter;
    };
    // 4 to 4 has equal counts but no heap array to keep, and 7 to 0 must end without one.
    const Case cases[] = {{0, 3, false, true},  {0, 7, false, false}, {7, 7, true, false},
                          {7, 9, false, false}, {9, 4, false, true},  {4, 4, false, true},
                          {7, 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
        ShapeLine line;
        std::vector<_FPOINT> from, to;
        for (int32_t i = 0; i < c.before; ++i) from.emplace_back(i, -i, 1);
        for (int32_t i = 0; i < c.after; ++i) to.emplace_back(10 + i, 20 - i, 2);
        ASSERT_TRUE(ShapeLineAssign(line, from.data(), c.before));
        const _FPOINT* heap = line.HeapPoints;
        ASSERT_TRUE(ShapeLineAssign(line, to.data(), c.after));
        EXPECT_EQ(line.PointCount, c.after);
        EXPECT_EQ(line.HeapPoints != nullptr && line.HeapPoints == heap, c.sameHeap);
        EXPECT_EQ(line.HeapPoints == nullptr, c.inlineAfter);
        // A count of 0 returns the present storage and leaves PointCount alone, so this compares
        // two ways of reaching the same points.
        EXPECT_EQ(ShapeLineData(line), ShapeLinePoints(line, 0));
        for (int32_t i = 0; i < c.after; ++i) {
            EXPECT_EQ(ShapeLineData(line)[i].x, to[size_t(i)].x);
            EXPECT_EQ(ShapeLineData(line)[i].y, to[size_t(i)].y);
        }
        // Its own points again: unchanged.
        ASSERT_TRUE(ShapeLineAssign(line, ShapeLineData(line), line.PointCount));
        EXPECT_EQ(line.PointCount, c.after);
        if (c.after > 0) {
            EXPECT_EQ(ShapeLineData(line)[0].x, 10);
        }
        ShapeLineFree(line);
    }
}

}  // namespace
