#include "common/sym/line_symbol_engine.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"

namespace {

constexpr double kPi = std::numbers::pi;

PART Part(int32_t code, std::array<double, 6> values, int32_t flag = 0)
{
    PART p;
    p.Code = code;
    p.FLAG = flag;
    p.Values = values;
    return p;
}

struct Points {
    explicit Points(const std::vector<_FPOINT>& points)
    {
        _FPOINT* p = ShapeLinePoints(line, int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) p[i] = points[i];
        if (!points.empty()) p[0].z = 1, p[points.size() - 1].z = 2;
        ShapeLineBounds(line, 1);
    }
    ~Points() { ShapeLineFree(line); }
    ShapeLine line;
};

std::vector<_FPOINT> PointsOf(ShapeLine& l)
{
    const _FPOINT* p = ShapeLinePoints(l, 0);
    return {p, p + l.PointCount};
}
std::vector<_FPOINT> PointsOf(ShapePolygon& f)
{
    const _FPOINT* p = ShapePolygonPoints(f, 0);
    return {p, p + f.VertexCount};
}

FRect Extent(const std::vector<_FPOINT>& pts)
{
    FRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const _FPOINT& p : pts)
        r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y), r.x1 = std::max(r.x1, p.x),
        r.y1 = std::max(r.y1, p.y);
    return r;
}

// An engine without a layer: one millimetre is one unit, the line runs
// east along y = 0.
class LineSymbolEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SymbolBinding b;
        b.Shapes = &shapes;
        engine.Bind(b);
    }
    int Exec(const PART& part, double x, int32_t segment = 0, const ShapeLine* on = nullptr)
    {
        LinePosition at;
        at.x = x, at.y = 0, at.Segment = segment;
        return engine.ExecPart(stroke, part, at, on ? *on : east.line, 0, 0, -1);
    }
    SymbolShapeList shapes{nullptr};
    LineSymbolEngine engine;
    SLINE stroke;
    Points east{{_FPOINT(0, 0, 0), _FPOINT(10, 0, 0), _FPOINT(20, 0, 0)}};
};

TEST_F(LineSymbolEngineTest, SideLinesCrossesAndTicks)
{
    Exec(Part(kLineVln, {0.3, 4, 90, 2}), 5);
    ASSERT_EQ(shapes.GetLineCount(), 1);
    auto p = PointsOf(shapes.Line(0));
    EXPECT_NEAR(p[0].x, 5, 1e-12);
    EXPECT_NEAR(p[0].y, -2, 1e-12);
    EXPECT_NEAR(p[1].y, 2, 1e-12);
    EXPECT_EQ(shapes.Line(0).Width, 0.3);
    EXPECT_EQ(shapes.Line(0).PenStyle, 0x10000);
    EXPECT_EQ(shapes.Line(0).Phase, 1);

    // Nothing for a zero length or width, or a cross too thin for its pen.
    shapes.Clear();
    Exec(Part(kLineVln, {0.3, 0, 90, 2}), 5);
    Exec(Part(kLineVln, {0, 4, 90, 2}), 5);
    Exec(Part(kLineCrs, {0.4, 1, 0.5, 0}), 5);
    EXPECT_EQ(shapes.GetLineCount(), 0);
    Exec(Part(kLineCrs, {2, 1, 0.2, 0}, 2), 5);
    ASSERT_EQ(shapes.GetLineCount(), 2);
    EXPECT_EQ(shapes.Line(0).Phase, 3);
    EXPECT_NEAR(PointsOf(shapes.Line(0))[0].x, 4, 1e-12);
    EXPECT_NEAR(PointsOf(shapes.Line(1))[1].y, 0.5, 1e-12);

    // A tick between vertices stands left; on an inner vertex of a straight
    // line right, or left with DIR.
    shapes.Clear();
    Exec(Part(kLineNln, {0.2, 3, 0}), 5);
    Exec(Part(kLineNln, {0.2, 3, 0}), 10, 1);
    Exec(Part(kLineNln, {0.2, 3, 1}), 10, 1);
    ASSERT_EQ(shapes.GetLineCount(), 3);
    EXPECT_NEAR(PointsOf(shapes.Line(0))[1].y, 3, 1e-12);
    EXPECT_NEAR(PointsOf(shapes.Line(1))[1].y, -3, 1e-12);
    EXPECT_NEAR(PointsOf(shapes.Line(2))[1].y, 3, 1e-12);
}

TEST_F(LineSymbolEngineTest, BoxesAndTrianglesAsRingsOrSolids)
{
    // 10 x 6 with a 1 mm pen: the ring between 11 x 7 and 9 x 5.
    Exec(Part(kLineBox, {10, 6, 1, 0, 0}), 5);
    ASSERT_EQ(shapes.GetPolygonCount(), 1);
    auto ring = PointsOf(shapes.Polygon(0));
    ASSERT_EQ(ring.size(), 11u);
    const FRect outer = Extent(ring);
    EXPECT_NEAR(outer.x1 - outer.x0, 11, 1e-12);
    EXPECT_NEAR(outer.y1 - outer.y0, 7, 1e-12);
    const FRect inner = Extent({ring[6], ring[7], ring[8], ring[9]});
    EXPECT_NEAR(inner.x1 - inner.x0, 9, 1e-12);
    EXPECT_NEAR(inner.y1 - inner.y0, 5, 1e-12);
    EXPECT_EQ(ring.front().x, ring.back().x);

    struct Side {
        double flag2, y0, y1;
    };
    for (const Side& s : {Side{1, -0.5, 6.5}, Side{2, -6.5, 0.5}, Side{0, -3.5, 3.5}}) {
        shapes.Clear();
        Exec(Part(kLineBox, {10, 6, 1, 0, s.flag2}), 5);
        const FRect r = Extent(PointsOf(shapes.Polygon(0)));
        EXPECT_NEAR(r.y0, s.y0, 1e-12) << s.flag2;
        EXPECT_NEAR(r.y1, s.y1, 1e-12) << s.flag2;
    }

    // A 0.3 mm ring on the line, apex left; a pen wider than the base makes
    // it solid and grown.
    shapes.Clear();
    Exec(Part(kLineTri, {4, 3, 0.3, 0, 2}), 5);
    Exec(Part(kLineTri, {4, 3, 5, 0, 2}), 5);
    ASSERT_EQ(shapes.GetPolygonCount(), 2);
    auto tri = PointsOf(shapes.Polygon(0));
    ASSERT_EQ(tri.size(), 9u);
    EXPECT_NEAR(tri[1].y, -0.15, 1e-12);  // outer base, half the pen across the line
    EXPECT_GT(tri[3].y, 3);               // outer apex to the left
    EXPECT_NEAR(tri[3].x, 5, 1e-12);
    auto solid = PointsOf(shapes.Polygon(1));
    ASSERT_EQ(solid.size(), 4u);
    EXPECT_NEAR(solid[0].y, -2.5, 1e-12);
}

TEST_F(LineSymbolEngineTest, ArcsCountTheirPointsWithinBounds)
{
    struct Case {
        double radius, w;
        size_t points;
    };
    // Half turns: trunc(2 r pi / (4 pi)) steps held to 16 .. 1440, one
    // point more, and the closing point of a fill.
    for (const Case& c : {Case{2, 0.2, 17}, Case{2, 0, 18}, Case{1001, 0.2, 501}, Case{1e6, 0.2, 1441}}) {
        shapes.Clear();
        Exec(Part(kLineArc, {c.radius, c.w, 270, 90}), 5);
        const auto pts = c.w > 0 ? PointsOf(shapes.Line(0)) : PointsOf(shapes.Polygon(0));
        EXPECT_EQ(pts.size(), c.points) << c.radius;
        // Through 0 degrees: from below the position, ahead of it, to above.
        EXPECT_NEAR(pts[0].y, -c.radius, 1e-9 * c.radius);
        EXPECT_NEAR(pts[(c.points - 1) / 2].x, 5 + c.radius, 1e-3 * c.radius);
    }
    shapes.Clear();
    Exec(Part(kLineArc, {0, 0.2, 0, 90}), 5);
    Exec(Part(kLineCir, {0, 0.2}), 5);
    EXPECT_EQ(shapes.GetLineCount() + shapes.GetCircleCount(), 0);
    Exec(Part(kLineCir, {1.5, 0.2}), 5);
    ASSERT_EQ(shapes.GetCircleCount(), 1);
    EXPECT_EQ(shapes.Circle(0).RadiusX, 1.5);
}

TEST_F(LineSymbolEngineTest, LinesAlongTheLineAndTheirPosition)
{
    stroke.STP_LEN = 2, stroke.EDP_LEN = 3;
    Exec(Part(kLineLin, {0.5, -1}), 0);
    ASSERT_EQ(shapes.GetLineCount(), 1);
    auto p = PointsOf(shapes.Line(0));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p.front().x, 2);
    EXPECT_EQ(p[1].x, 10);
    EXPECT_EQ(p.back().x, 17);
    // Too short for its margins: nothing.
    Points shortLine({_FPOINT(0, 0, 0), _FPOINT(4, 0, 0)});
    Exec(Part(kLineLin, {0.5, -1}), 0, 0, &shortLine.line);
    EXPECT_EQ(shapes.GetLineCount(), 1);

    // A length moves the position with it, over the vertex.
    shapes.Clear();
    LinePosition at;
    at.x = 8;
    EXPECT_EQ(engine.ExecPart(stroke, Part(kLineLin, {0.5, 4}), at, east.line, 0, 0, -1), 1);
    EXPECT_EQ(at.x, 12);
    EXPECT_EQ(PointsOf(shapes.Line(0)).size(), 3u);
    // Positioning parts: start, end, centre.
    EXPECT_EQ(engine.ExecPart(stroke, Part(kLineStp, {1}), at, east.line, 0, 0, -1), 1);
    EXPECT_EQ(at.x, 1);
    EXPECT_EQ(engine.ExecPart(stroke, Part(kLineEdp, {1}), at, east.line, 0, 0, -1), 1);
    EXPECT_EQ(at.x, 19);
    EXPECT_EQ(engine.ExecPart(stroke, Part(kLineCtp, {-2}), at, east.line, 0, 0, -1), 1);
    EXPECT_EQ(at.x, 8);
    EXPECT_EQ(engine.ExecPart(stroke, Part(kLineSpc, {30}), at, east.line, 0, 0, -1), 0);
    EXPECT_EQ(at.x, 20);
}

TEST_F(LineSymbolEngineTest, RepeatCountsAndStretches)
{
    Points line({_FPOINT(0, 0, 0), _FPOINT(100, 0, 0)});
    struct Case {
        int32_t mode;
        double pitch;  // 100 / pitch repeat lengths fit
        int32_t count;
        double stretch, remainder;
    };
    const Case cases[] = {
        {0x02, 100 / 3.4, 3, 3.4 / 3, 0},  {0x02, 100 / 3.6, 4, 3.6 / 4, 0},  {0x02, 100 / 0.3, 1, 0.3, 0},
        {0x08, 100 / 3.5, 3, 1, 50 / 3.5}, {0x80, 100 / 3.5, 4, 1, 50 / 3.5}, {0x80, 25, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SLINE s;
        s.DRAWMODE = c.mode;
        double available = 0, remainder = -1;
        int32_t count = -1;
        EXPECT_NEAR(engine.RepeatCount(line.line, s, c.pitch, &available, &remainder, &count), c.stretch,
                    1e-12);
        EXPECT_EQ(count, c.count);
        if (c.mode != 0x02) {
            EXPECT_NEAR(remainder, c.remainder, 1e-9);
        }
        EXPECT_EQ(available, 100);
    }
    // No repeat: -1, and a pitch that is no length.
    SLINE s;
    int32_t count = -1;
    EXPECT_EQ(engine.RepeatCount(line.line, s, -1, nullptr, nullptr, &count), 1.0);
    EXPECT_EQ(engine.RepeatCount(line.line, s, 0, nullptr, nullptr, &count), 1.0);
    EXPECT_EQ(count, -1);
    // A tiny pitch is held to the repeat bound.
    EXPECT_EQ(engine.RepeatCount(line.line, s, 1e-9, nullptr, nullptr, &count), 1.0);
    EXPECT_EQ(count, LineSymbolEngine::kMaxRepeats);
    // Nothing left under KAHEN: no stretch.
    s.DRAWMODE = 0x02;
    s.STP_LEN = 60, s.EDP_LEN = 60;
    EXPECT_LE(engine.RepeatCount(line.line, s, 10, nullptr, nullptr, &count), 0);
}

}  // namespace
