#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"
#include "common/sym/testing/symbol_parts.h"

namespace {

using namespace symbol_testing;

using namespace SymbolDrawMode;

// Repeats of a circle (width w, so that two closer than 2 w mm overlap;
// its radius w, so that its box covers that reach) and a step of `step` mm.
SLINE Circles(double w, double step, double pitch, int32_t chk, int32_t mode = 0)
{
    SLINE s;
    s.DIR = 2;
    s.CHK_F = chk;
    s.DRAWMODE = mode;
    s.Parts = {Part(kLineCir, {w, w}), Part(kLineSpc, {step})};
    s.RPT = {0, 1};
    s.RPT_LEN = pitch;
    return s;
}

// An engine without a layer (one millimetre is one unit).
class LineOverlapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SymbolBinding b;
        b.Shapes = &shapes;
        engine.Bind(b);
    }
    void Run(const SLINE& stroke, const std::vector<_FPOINT>& pts)
    {
        ShapeLine l;
        _FPOINT* p = ShapeLinePoints(l, int32_t(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
        p[0].z = 1, p[pts.size() - 1].z = 2;
        ShapeLineBounds(l, 1);
        SYMDEF def;
        def.Strokes = {stroke};
        shapes.Clear();
        engine.BuildWorkLines(l, def);
        engine.RunSymbol(def, -1);
        ShapeLineFree(l);
        for (int i = 0; i < SymbolRunner::kMaxStrokes; ++i) {
            ShapeLineFree(engine.OffsetLine(i));
            engine.OffsetLine(i) = ShapeLine();
        }
    }
    std::vector<_FPOINT> Centres()
    {
        std::vector<_FPOINT> out;
        for (int32_t i = 0; i < shapes.GetCircleCount(); ++i)
            out.push_back(ShapeCirclePoints(shapes.Circle(i), 0)[0]);
        return out;
    }
    SymbolShapeList shapes{nullptr};
    LineSymbolEngine engine;
};

TEST_F(LineOverlapTest, RepeatsArePushedClearOfEarlierParts)
{
    const std::vector<_FPOINT> line = {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)};
    // Unchecked: every 0.5 mm, nothing recorded.
    Run(Circles(0.5, 0.5, 0.5, 0), line);
    EXPECT_EQ(shapes.GetCircleCount(), 20);
    EXPECT_EQ(shapes.GetCheckCount(), 0);

    // Checked against earlier parts: each circle moves on until it is
    // 1 mm clear of the one before, in steps of a tenth of a millimetre
    // (three near a vertex), and the next repeat goes on from there; the
    // circle that reaches the line's end is dropped.
    Run(Circles(0.5, 0.5, 0.5, 2), line);
    const std::vector<_FPOINT> c = Centres();
    ASSERT_GE(c.size(), 8u);
    ASSERT_LE(c.size(), 10u);
    EXPECT_NEAR(c[1].x, 1.1, 1e-9);
    for (size_t i = 1; i < c.size(); ++i) {
        EXPECT_GE(c[i].x - c[i - 1].x, 1.0 - 1e-9);
        EXPECT_LE(c[i].x - c[i - 1].x, 1.1 + 1e-9);
    }
    EXPECT_LT(c.back().x, 10);
    // One mark per placed circle; the steps record none.
    EXPECT_EQ(shapes.GetCheckCount(), shapes.GetCircleCount());
    EXPECT_EQ(shapes.Check(0).Code, kLineCir);
    EXPECT_EQ(shapes.Check(0).CircleFirst, 0);
    EXPECT_EQ(shapes.Check(0).CircleEnd, 1);
}

TEST_F(LineOverlapTest, APartPushedPastAVertexIsMadeAgainThere)
{
    // The second circle is pushed round the corner at (0.9, 0): made again
    // on the second segment (no part index), until 1 mm from the first.
    Run(Circles(0.5, 0.5, 0.5, 2), {_FPOINT(0, 0, 0), _FPOINT(0.9, 0, 0), _FPOINT(0.9, 10, 0)});
    const std::vector<_FPOINT> c = Centres();
    ASSERT_GE(c.size(), 2u);
    EXPECT_NEAR(c[1].x, 0.9, 1e-9);
    EXPECT_NEAR(c[1].y, 0.5, 1e-9);
    EXPECT_EQ(shapes.Circle(1).PartIndex, -1);
    EXPECT_EQ(shapes.Circle(0).PartIndex, 0);
}

TEST_F(LineOverlapTest, PartsClearOfTheLineItself)
{
    // A tick from the position across the line is no overlap with it (the
    // position is excluded). A circle on the line touches it: from the
    // second on (the first has nothing to be tested against) each is pushed
    // to the line's end and dropped.
    SLINE ticks;
    ticks.CHK_F = 4;
    ticks.Parts = {Part(kLineVln, {0.1, 2, 90, 0}), Part(kLineSpc, {2})};
    ticks.RPT = {0, 1};
    ticks.RPT_LEN = 2;
    Run(ticks, {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
    EXPECT_EQ(shapes.GetLineCount(), 5);
    Run(Circles(0.1, 2, 2, 4), {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
    EXPECT_EQ(shapes.GetCircleCount(), 1);
    EXPECT_EQ(shapes.GetCheckCount(), 1);
    Run(Circles(0.1, 2, 2, 0), {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)});
    EXPECT_EQ(shapes.GetCircleCount(), 5);
}

TEST_F(LineOverlapTest, SegmentsStartWhereTheirFirstPartIsClear)
{
    // Segment by segment, with every repeat to the end of its segment: the
    // first segment's last circle at (3, 0) lies 0.5 from the corner, so the
    // second segment starts where its first circle is 0.8 clear of it: 0.7
    // up in steps of 0.1 (near the corner is within a grain of it, not a
    // whole millimetre, which would step 0.3 there).
    SLINE s = Circles(0.4, 1, 1, 1, kBp | kToEnd);
    Run(s, {_FPOINT(0, 0, 0), _FPOINT(3.5, 0, 0), _FPOINT(3.5, 5, 0)});
    std::vector<_FPOINT> up;
    for (const _FPOINT& c : Centres())
        if (c.x == 3.5) up.push_back(c);
    ASSERT_FALSE(up.empty());
    EXPECT_NEAR(up[0].y, 0.7, 1e-9);
    EXPECT_NEAR(up[1].y, 1.7, 1e-9);
    // The trial left no shape behind, and emptied the marks: those left are
    // the second segment's.
    EXPECT_EQ(shapes.GetCircleCount(), 4 + int32_t(up.size()));
    EXPECT_EQ(shapes.GetCheckCount(), int32_t(up.size()));
    // Without the shift bit the segment starts at its vertex.
    Run(Circles(0.4, 1, 1, 0, kBp | kToEnd), {_FPOINT(0, 0, 0), _FPOINT(3.5, 0, 0), _FPOINT(3.5, 5, 0)});
    EXPECT_EQ(Centres()[4].y, 0);
    _FPOINT start;
    EXPECT_EQ(engine.FindSegmentShift(Circles(0.4, 1, 1, 0), _FPOINT(1, 2, 0), _FPOINT(3, 2, 0), start, -1),
              0);
    EXPECT_EQ(start.x, 1);
}

}  // namespace
