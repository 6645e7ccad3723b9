#include "common/sym/line_symbol_engine.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QProcess>

#include "common/sym/line_symbol.h"
#include "engine/base/coord_info.h"
#include "engine/base/testing/frame_checks.h"
#include "platform/core/testing/judges.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"
#include "common/sym/testing/symbol_parts.h"
#include "util/core/zu_profile.h"

namespace {

using namespace symbol_testing;

constexpr double kPi = std::numbers::pi;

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

TEST(LineSymbolSplit, HeadMiddleAndTailOfAnL)
{
    // (0, 0) -> (2, 0) -> (2, 5), 7 long; the ends tagged 1 and 2.
    const _FPOINT line[] = {_FPOINT(0, 0, 1), _FPOINT(2, 0, 0), _FPOINT(2, 5, 2)};
    using Pts = std::vector<std::pair<double, double>>;
    struct Case {
        double a, b;
        bool ok;
        Pts head, middle, tail;
    };
    const Case cases[] = {
        {1, 1, true, {{0, 0}, {1, 0}}, {{1, 0}, {2, 0}, {2, 4}}, {{2, 4}, {2, 5}}},
        {0, 0, true, {}, {{0, 0}, {2, 0}, {2, 5}}, {}},
        // Both cuts on the second segment.
        {3, 3, true, {{0, 0}, {2, 0}, {2, 1}}, {{2, 1}, {2, 2}}, {{2, 2}, {2, 5}}},
        // A cut on the vertex repeats no point.
        {2, 0, true, {{0, 0}, {2, 0}}, {{2, 0}, {2, 5}}, {}},
        // Nothing left between the cuts, or cuts longer than the line.
        {7, 0, false, {{0, 0}, {2, 0}, {2, 5}}, {}, {}},
        {4, 4, false, {}, {}, {}},
    };
    const auto xy = [](const std::vector<_FPOINT>& v) {
        Pts out;
        for (const _FPOINT& p : v) out.push_back({p.x, p.y});
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        std::vector<_FPOINT> h, m, t;
        EXPECT_EQ(LineSymbolEngine::SplitPoints(3, line, c.a, c.b, h, m, t), c.ok);
        EXPECT_EQ(xy(h), c.head);
        EXPECT_EQ(xy(m), c.middle);
        EXPECT_EQ(xy(t), c.tail);
    }
    // Uncut ends keep their tags, cut points have none; the records take
    // the line's other fields.
    Points l({_FPOINT(0, 0, 0), _FPOINT(2, 0, 0), _FPOINT(2, 5, 0)});
    l.line.LineIndex = 7;
    ShapeLine head, middle, tail;
    ASSERT_TRUE(LineSymbolEngine::SplitLine(l.line, 1, 0, middle, head, tail));
    EXPECT_EQ(PointsOf(middle).front().z, 0);
    EXPECT_EQ(PointsOf(middle).back().z, 2);
    EXPECT_EQ(PointsOf(head).front().z, 1);
    EXPECT_EQ(middle.LineIndex, 7);
    EXPECT_EQ(tail.PointCount, 0);
    ShapeLineFree(head), ShapeLineFree(middle), ShapeLineFree(tail);
}

TEST_F(LineSymbolEngineTest, WavesZigzagsAndTheirVisibleRuns)
{
    // SANG 0: a zigzag from the line to VL/2 and -VL/2 every half cycle.
    const auto zig = LineSymbolEngine::VWaveSamples(2, 4, 8, 0);
    const std::vector<std::pair<double, double>> expect = {{0, 0}, {1, 1}, {3, -1}, {5, 1}, {7, -1}, {8, 0}};
    ASSERT_EQ(zig.size(), expect.size());
    for (size_t i = 0; i < zig.size(); ++i) {
        EXPECT_NEAR(zig[i].x, expect[i].first, 1e-12) << i;
        EXPECT_NEAR(zig[i].y, expect[i].second, 1e-12) << i;
    }
    // SinDev 8: eight divisions per wave; by default the cycle sets them.
    EXPECT_EQ(LineSymbolEngine::WaveSamples(2, 4, 4, 0, 8).size(), 9u);
    EXPECT_EQ(LineSymbolEngine::ArcSteps(4, 0, 360), 229);  // trunc(4 x 720 / (4 pi))
    EXPECT_EQ(LineSymbolEngine::ArcSteps(0.1, 0, 360), 16);
    EXPECT_EQ(LineSymbolEngine::ArcSteps(100, 0, 360), 1440);
    LinePosition at;
    at.x = 2;
    engine.ExecPart(stroke, Part(kLineSwv, {2, 4, 4, 0.2, 0}), at, east.line, 0, 0, 8);
    ASSERT_EQ(shapes.GetLineCount(), 1);
    auto p = PointsOf(shapes.Line(0));
    ASSERT_EQ(p.size(), 9u);
    EXPECT_NEAR(p.front().x, 2, 1e-12);
    EXPECT_NEAR(p[2].y, 1, 1e-12);  // a quarter in: the crest
    EXPECT_NEAR(p.back().x, 6, 1e-12);

    // A wave along the line that leaves the view above: only its runs
    // below the clip's top (points 1 mm up go out).
    shapes.Clear();
    SymbolBinding b;
    b.Shapes = &shapes;
    b.Clip = FRect(-5, -5, 25, 0.5);
    engine.Bind(b);
    EXPECT_EQ(engine.ExecPart(stroke, Part(kLineSwv, {2, 4, -1, 0.2, 0}), at, east.line, 0, 0, 8), 1);
    EXPECT_GE(shapes.GetLineCount(), 4);
    for (int32_t i = 0; i < shapes.GetLineCount(); ++i) {
        const auto run = PointsOf(shapes.Line(i));
        EXPECT_GE(run.size(), 3u);
    }
    EXPECT_EQ(engine.GetStretch(), 1.0);
}

TEST_F(LineSymbolEngineTest, OverridesColourAndStyleTheShapesThatFollow)
{
    Exec(Part(22, {0x00FF00}), 0);
    Exec(Part(23, {0x200}), 0);
    Exec(Part(kLineVln, {0.3, 4, 90, 2}), 5);
    Exec(Part(kLineCir, {1, 0.2}), 5);
    ASSERT_EQ(shapes.GetLineCount(), 1);
    EXPECT_EQ(shapes.Line(0).HasColor, 1);
    EXPECT_EQ(shapes.Line(0).Color, 0x00FF00);
    EXPECT_EQ(shapes.Line(0).PenStyle, 0x10200);
    EXPECT_EQ(shapes.Circle(0).Color, 0x00FF00);
    engine.ClearColourOverride();
    engine.ClearStyleOverride();
    Exec(Part(kLineVln, {0.3, 4, 90, 2}), 5);
    EXPECT_EQ(shapes.Line(1).HasColor, 0);
    EXPECT_EQ(shapes.Line(1).PenStyle, 0x10000);
    // Turning the list: the stroke at x 5 about (5, 0) by a quarter turn.
    engine.RotateElements(kPi / 2, _FPOINT(5, 0, 0));
    EXPECT_NEAR(PointsOf(shapes.Line(0))[0].x, 7, 1e-12);
    EXPECT_NEAR(ShapeCirclePoints(shapes.Circle(0), 0)[0].x, 5, 1e-12);
    EXPECT_NE(engine.ScratchPoints(10), nullptr);
}

}  // namespace

namespace {

// Definitions from a list file run through the line-symbol object's line
// runner, without a layer (millimetres as units).
class LineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        ASSERT_NE(symbol.LoadXmlFile(QStringLiteral(KIV_TESTDATA "/line_runs.xml"), 0, nullptr, nullptr), 0);
        symbol.BindRunner(symbol.GetLineRunner());
    }
    const SYMDEF* Run(int32_t number, const std::vector<_FPOINT>& points)
    {
        Points line(points);
        return symbol.GetLineRunner().RunAlongLine(symbol, line.line,
                                                   MakeSymbolRef(kSymbolTypeLine, 4, number));
    }
    SymbolShapeList& Shapes() { return *symbol.GetShapeList(); }
    CLineSymbol symbol;
};

TEST_F(LineRunTest, StrokesRunOnTheirWorkingLines)
{
    ASSERT_NE(Run(1, {_FPOINT(0, 0, 0), _FPOINT(15, 0, 0)}), nullptr);
    // Stroke 0: 3 dashes of a 4 mm pitch centred on 15 mm, the 1.5 mm
    // margins plain; stroke 2: one line 1.5 mm right, 1 mm short at both ends.
    std::vector<std::pair<double, double>> dashes, plain, right;
    int circles = 0;
    for (int32_t i = 0; i < Shapes().GetLineCount(); ++i) {
        ShapeLine& l = Shapes().Line(i);
        const auto p = PointsOf(l);
        if (l.LineIndex == 2) {
            EXPECT_NEAR(p[0].y, -1.5, 1e-9);
            right.push_back({p.front().x, p.back().x});
        } else if (l.PenStyle == 0x10200) {
            EXPECT_EQ(l.PartIndex, -1);
            plain.push_back({p.front().x, p.back().x});
        } else {
            EXPECT_EQ(l.LineIndex, 0);
            dashes.push_back({p.front().x, p.back().x});
        }
    }
    using Spans = std::vector<std::pair<double, double>>;
    EXPECT_EQ(dashes, (Spans{{1.5, 3.5}, {5.5, 7.5}, {9.5, 11.5}}));
    EXPECT_EQ(plain, (Spans{{0, 1.5}, {13.5, 15}}));
    EXPECT_EQ(right, (Spans{{1, 14}}));
    // Stroke 1, segment by segment, 1.5 mm left: one circle per segment.
    circles = Shapes().GetCircleCount();
    ASSERT_EQ(circles, 1);
    const _FPOINT c = ShapeCirclePoints(Shapes().Circle(0), 0)[0];
    EXPECT_NEAR(c.y, 1.5, 1e-9);
    EXPECT_EQ(Shapes().Circle(0).LineIndex, 1);
    // The shapes' boxes are made for the drawing.
    EXPECT_NEAR(Shapes().Circle(0).Bounds.y1, 1.5 + 0.5 + 0.05, 1e-9);

    ASSERT_NE(Run(1, {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0), _FPOINT(10, 10, 0), _FPOINT(20, 10, 0)}), nullptr);
    EXPECT_EQ(Shapes().GetCircleCount(), 3);
}

TEST_F(LineRunTest, StretchedWavesFillTheLine)
{
    // 22 mm at a 5 mm pitch: 4 waves stretched by 22/20, end to end.
    ASSERT_NE(Run(2, {_FPOINT(0, 0, 0), _FPOINT(22, 0, 0)}), nullptr);
    ASSERT_EQ(Shapes().GetLineCount(), 4);
    const auto first = PointsOf(Shapes().Line(0));
    const auto last = PointsOf(Shapes().Line(3));
    EXPECT_NEAR(first.front().x, 0, 1e-9);
    EXPECT_NEAR(last.back().x, 22, 1e-9);
    double top = 0;
    for (const _FPOINT& p : first) top = std::max(top, p.y);
    EXPECT_NEAR(top, 1.1, 0.05);  // half VL, stretched with the rest
    EXPECT_EQ(symbol.GetLineRunner().GetStretch(), 1.0);
}

TEST_F(LineRunTest, UserFiguresStandAtTheirPositionWithoutDamagedLines)
{
    ASSERT_NE(Run(3, {_FPOINT(0, 0, 0), _FPOINT(0, 10, 0)}), nullptr);
    // Only the sound line, turned with the line (north) about its centre.
    ASSERT_EQ(Shapes().GetLineCount(), 1);
    const auto p = PointsOf(Shapes().Line(0));
    EXPECT_NEAR(p[0].y, 5, 1e-12);
    EXPECT_NEAR(p[1].x, -1, 1e-12);
    EXPECT_NEAR(p[1].y, 5, 1e-12);
}

TEST_F(LineRunTest, NothingForDegenerateOrDamagedLines)
{
    EXPECT_EQ(Run(1, {_FPOINT(3, 3, 0), _FPOINT(3, 3, 0)}), nullptr);
    EXPECT_EQ(Run(1, {_FPOINT(0, 0, 0), _FPOINT(NAN, 1, 0)}), nullptr);
    EXPECT_EQ(Run(1, {_FPOINT(0, 0, 0), _FPOINT(1e300, 1, 0)}), nullptr);
    EXPECT_EQ(Run(9, {_FPOINT(0, 0, 0), _FPOINT(5, 0, 0)}), nullptr);
}

}  // namespace

namespace {

CoordInfo DegreeFrame(double west, double south, double east, double north)
{
    CoordInfo f;
    CoordInfoRecord r;
    f.GetRecord(r);
    r.Type = CoordInfo::kDegree;
    r.JGD = 2;  // JGD2011
    r.DegCornerMode = 0;
    r.CornersFixed = 0;
    r.DegQP[0] = _FPOINT(west, south);
    r.DegQP[2] = _FPOINT(east, north);
    r.DegScaleDenomi = 25000;
    f.SetRecord(r);
    return f;
}

// A binding to a degree layer of the frame that collects into `shapes`.
SymbolBinding DegreeBinding(SymbolShapeList& shapes, CoordInfo& frame)
{
    SymbolBinding b;
    b.Layer = reinterpret_cast<QemLayer*>(0x1000);  // only asked whether there is one
    b.Shapes = &shapes;
    b.DegMode = 1;
    b.Frame = &frame;
    return b;
}

// Plane coordinates of JGD2011 degrees in a zone (EPSG:6669 + zone - 1),
// by PROJ.
_FPOINT Cs2cs(double lon, double lat, int zone)
{
    QProcess p;
    if (!KivTesting::StartJudge(p, QStringLiteral("cs2cs"),
                                {QStringLiteral("-f"), QStringLiteral("%.6f"), QStringLiteral("EPSG:6668"),
                                 QStringLiteral("EPSG:%1").arg(6668 + zone)}))
        return {};
    p.write(QStringLiteral("%1 %2\n").arg(lat, 0, 'f', 12).arg(lon, 0, 'f', 12).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    const QStringList w = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(u' ');
    return w.size() >= 2 ? _FPOINT(w[1].toDouble(), w[0].toDouble(), 0) : _FPOINT();  // northing first
}

TEST(LineSymbolEngineUnits, PlaneFrameOfDegreeLayersIsChosenAtEveryBinding)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    CoordInfo tokyo = DegreeFrame(139.6, 35.5, 139.9, 35.8);    // zone 9
    CoordInfo fukuoka = DegreeFrame(130.3, 33.5, 130.5, 33.7);  // zone 2
    CoordInfo plane;
    QemTesting::SetPlaneFrame(plane, 9, 2, -1000, -1000, 1000, 1000, 25000);
    SymbolShapeList shapes(nullptr);
    LineSymbolEngine engine;
    SymbolBinding b = DegreeBinding(shapes, tokyo);
    b.Clip = FRect(139.7, 35.6, 139.8, 35.7);
    engine.Bind(b);
    ASSERT_TRUE(engine.IsProjected());
    EXPECT_EQ(engine.GetZone(), 9);
    // The clip in plane metres: the corners as PROJ maps them.
    std::vector<_FPOINT> corners = {Cs2cs(139.7, 35.6, 9), Cs2cs(139.7, 35.7, 9), Cs2cs(139.8, 35.7, 9),
                                    Cs2cs(139.8, 35.6, 9)};
    const FRect box = Extent(corners);
    EXPECT_NEAR(engine.GetBinding().Clip.x0, box.x0, 1e-3);
    EXPECT_NEAR(engine.GetBinding().Clip.y0, box.y0, 1e-3);
    EXPECT_NEAR(engine.GetBinding().Clip.x1, box.x1, 1e-3);
    EXPECT_NEAR(engine.GetBinding().Clip.y1, box.y1, 1e-3);

    // 1 mm at 1:25,000 along the parallel through the frame's centre, in
    // plane metres as PROJ gives them.
    FRect e;
    ASSERT_TRUE(tokyo.GetExtent(e));
    double xlen = 0, ylen = 0;
    ASSERT_TRUE(tokyo.PaperLengthToData(1, xlen, true));
    ASSERT_TRUE(tokyo.PaperLengthToData(1, ylen, false));
    const double cx = (e.x0 + e.x1) / 2, cy = (e.y0 + e.y1) / 2;
    const _FPOINT c = Cs2cs(cx, cy, 9);
    const double expectX = PointDistance2D(c, Cs2cs(cx + xlen, cy, 9));
    const double expectY = PointDistance2D(c, Cs2cs(cx, cy + ylen, 9));
    EXPECT_NEAR(engine.ToUnits(1), expectX, 1e-4);
    EXPECT_NEAR(expectX, 25, 0.1);
    EXPECT_NEAR(engine.ToUnits(-1), -expectX, 1e-4);
    const auto [ax, ay] = engine.AxisUnits(-2);
    EXPECT_NEAR(ax, -PointDistance2D(c, Cs2cs(cx + 2 * xlen, cy, 9)), 1e-4);
    EXPECT_NEAR(ay, -PointDistance2D(c, Cs2cs(cx, cy + 2 * ylen, 9)), 1e-4);
    EXPECT_NEAR(engine.AxisUnits(1).second, expectY, 1e-4);

    // Another zone, then a metric layer: each binding decides again.
    b.Frame = &fukuoka;
    b.Clip = FRect(130.35, 33.55, 130.45, 33.65);
    engine.Bind(b);
    EXPECT_TRUE(engine.IsProjected());
    EXPECT_EQ(engine.GetZone(), 2);
    b.Frame = &plane;
    b.Clip = FRect(-10, -10, 10, 10);
    engine.Bind(b);
    EXPECT_FALSE(engine.IsProjected());
    EXPECT_EQ(engine.GetBinding().Clip.x0, -10);
    EXPECT_NEAR(engine.ToUnits(1), 25, 1e-9);
    // Without DegMode degree lengths stay degrees: the larger, longitude's.
    b.Frame = &tokyo;
    b.DegMode = 0;
    engine.Bind(b);
    EXPECT_FALSE(engine.IsProjected());
    EXPECT_NEAR(engine.ToUnits(1), std::max(std::fabs(xlen), std::fabs(ylen)), 1e-15);
    EXPECT_GT(std::fabs(xlen), std::fabs(ylen));
}

// The vertex and crossing tests take a metre of metric frames as one unit,
// and the same on paper elsewhere: not a whole degree, nor a millimetre of
// a legend sample.
TEST(LineSymbolEngineUnits, TheGrainOfVertexAndCrossingTests)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    CoordInfo tokyo = DegreeFrame(139.6, 35.5, 139.9, 35.8);
    CoordInfo plane;
    QemTesting::SetPlaneFrame(plane, 9, 2, -1000, -1000, 1000, 1000, 25000);
    SymbolShapeList shapes(nullptr);
    LineSymbolEngine engine;
    SymbolBinding b;
    b.Shapes = &shapes;
    engine.Bind(b);
    EXPECT_NEAR(engine.UnitGrain(), 0.04, 1e-15);
    b.Frame = &plane;
    engine.Bind(b);
    EXPECT_EQ(engine.UnitGrain(), 1);
    b.Frame = &tokyo;
    engine.Bind(b);
    ASSERT_FALSE(engine.IsProjected());
    EXPECT_NEAR(engine.UnitGrain(), engine.ToUnits(0.04), 1e-18);
    EXPECT_LT(engine.UnitGrain(), 2e-5);  // about a metre in degrees
    // A position 0.01 degree (about a kilometre) along a segment is no
    // longer at its vertex; a position within a grain still is.
    Points line({_FPOINT(139.7, 35.6, 0), _FPOINT(139.8, 35.6, 0)});
    LinePosition at;
    at.x = 139.71, at.y = 35.6;
    EXPECT_FALSE(engine.NearVertex(line.line, at));
    at.x = 139.7 + engine.UnitGrain() / 2;
    EXPECT_TRUE(engine.NearVertex(line.line, at));
}

TEST(LineSymbolEngineUnits, ShapesOfDegreeLinesAreMappedBack)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    CoordInfo tokyo = DegreeFrame(139.6, 35.5, 139.9, 35.8);
    SymbolShapeList shapes(nullptr);
    LineSymbolEngine engine;
    engine.Bind(DegreeBinding(shapes, tokyo));
    // A 2 mm circle on a line of the plane frame lands back in degrees.
    _FPOINT planeAt;
    int32_t zone = 9;
    ASSERT_TRUE(tokyo.DataToZoneRect(_FPOINT(139.75, 35.65, 0), planeAt, zone));
    LinePosition at;
    at.x = planeAt.x, at.y = planeAt.y;
    Points line({planeAt, _FPOINT(planeAt.x + 500, planeAt.y, 0)});
    SLINE stroke;
    engine.ExecPart(stroke, Part(kLineCir, {2, 0.2}), at, line.line, 0, 0, -1);
    ASSERT_EQ(shapes.GetCircleCount(), 1);
    const _FPOINT c = ShapeCirclePoints(shapes.Circle(0), 0)[0];
    EXPECT_NEAR(c.x, 139.75, 1e-9);
    EXPECT_NEAR(c.y, 35.65, 1e-9);
}

TEST(LineSymbolEngineUnits, PointSymbolsOfDegreeLayersAreLaidOutInThePlane)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    CoordInfo tokyo = DegreeFrame(139.6, 35.5, 139.9, 35.8);
    CLineSymbol owner;
    auto list = std::make_unique<SYMLIST>();
    list->TYPE = kSymbolTypePoint, list->KEY = 1, list->ID = 1;
    SYMDEF def;
    def.ID = 1, def.ATTR = 1;
    def.Parts = {Part(kFigureLin, {0.2, 2, 0})};
    list->Symdefs.push_back(def);
    ASSERT_TRUE(owner.AddList(std::move(list)));
    SymbolShapeList shapes(nullptr);
    LineSymbolEngine engine(SymbolRunner::Kind::Point);
    engine.Bind(DegreeBinding(shapes, tokyo));
    ASSERT_TRUE(engine.IsProjected());
    ASSERT_NE(engine.DrawAtPoint(owner, MakeSymbolRef(kSymbolTypePoint, 1, 1), _FPOINT(139.75, 35.65, 0), 0,
                                 nullptr, nullptr),
              nullptr);
    ASSERT_EQ(shapes.GetLineCount(), 1);
    // 2 mm east of the point in plane metres, back in degrees.
    const _FPOINT* p = ShapeLinePoints(shapes.Line(0), 0);
    EXPECT_NEAR(p[0].x, 139.75, 1e-9);
    EXPECT_NEAR(p[0].y, 35.65, 1e-9);
    _FPOINT a, e;
    int32_t zone = 9;
    ASSERT_TRUE(tokyo.DataToZoneRect(p[0], a, zone));
    ASSERT_TRUE(tokyo.DataToZoneRect(p[1], e, zone));
    EXPECT_NEAR(e.x - a.x, engine.ToUnits(2), 1e-6);
    EXPECT_NEAR(e.y, a.y, 1e-6);
}

// The runner keeps the storage of its pieces, the length of its working
// line and its working lines between runs: every run must still give what
// a fresh engine gives for the same line and symbol, and leave no working
// line of an earlier, longer symbol behind.
TEST(LineSymbolEngineReuse, RunsOnOneEngineMatchAFreshEngine)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    using namespace SymbolDrawMode;
    const auto stroke = [](int32_t dir, double len, int32_t mode, double pitch, std::vector<PART> parts,
                           std::vector<int32_t> rpt, std::vector<int32_t> lin) {
        SLINE s;
        s.DIR = dir, s.LEN = len, s.DRAWMODE = mode, s.RPT_LEN = pitch, s.STP_LEN = 0.4, s.EDP_LEN = 0.3;
        s.Parts = std::move(parts), s.RPT = std::move(rpt), s.LIN = std::move(lin);
        return s;
    };
    const PART tick = Part(kLineVln, {0.2, 1, 90, 0}), dash = Part(kLineLin, {0.2, 2}),
               whole = Part(kLineLin, {0.3, -1}), gap = Part(kLineSpc, {1});
    auto list = std::make_unique<SYMLIST>();
    list->ID = 1, list->KEY = 1, list->TYPE = kSymbolTypeLine;
    SYMDEF three;
    three.ID = 1, three.ATTR = 1;
    three.Strokes = {stroke(2, 0, 0, -1, {whole}, {}, {0}),
                     stroke(3, 1, kKoteiC | kYohaku, 3, {tick, gap, gap}, {0, 1, 2}, {}),
                     stroke(1, 1, kKahen, 3, {dash, gap}, {0, 1}, {})};
    SYMDEF one;
    one.ID = 1, one.ATTR = 2;
    one.Strokes = {stroke(4, 0.5, kToEnd | kKoteiS, 2, {dash, gap, tick}, {0, 1, 2}, {0})};
    list->Symdefs = {three, one};
    const auto make = [&] {
        auto owner = std::make_unique<CLineSymbol>();
        owner->AddList(std::make_unique<SYMLIST>(*list));
        owner->BindRunner(owner->GetLineRunner());
        return owner;
    };
    const auto arc = [](int32_t n, double bend) {
        std::vector<_FPOINT> p;
        for (int32_t i = 0; i < n; ++i) p.emplace_back(i * 4.0, std::sin(i * bend) * 6, 0);
        return p;
    };
    // The shapes of one run as numbers, to compare runs exactly.
    const auto flat = [](SymbolShapeList& s) {
        std::vector<double> v;
        for (int32_t i = 0; i < s.GetLineCount(); ++i) {
            ShapeLine& l = s.Line(i);
            v.insert(v.end(), {double(l.Phase), double(l.LineIndex), double(l.PartIndex), l.Width,
                               double(l.PenStyle), double(l.PointCount), l.Bounds.x0, l.Bounds.y1});
            for (int32_t k = 0; k < l.PointCount; ++k)
                v.insert(v.end(), {ShapeLineData(l)[k].x, ShapeLineData(l)[k].y});
        }
        return v;
    };
    std::unique_ptr<CLineSymbol> kept = make();
    const struct {
        int32_t attr, points;
        double bend;
    } runs[] = {{1, 30, 0.3}, {1, 30, 0.5}, {1, 12, 0.2}, {2, 30, 0.4},
                {1, 6, 0.9},  {2, 30, 0.4}, {1, 30, 0.3}};
    for (const auto& r : runs) {
        SCOPED_TRACE(testing::Message() << "symbol " << r.attr << ", " << r.points << " points");
        Points line(arc(r.points, r.bend));
        const int32_t ref = MakeSymbolRef(kSymbolTypeLine, 1, r.attr);
        std::unique_ptr<CLineSymbol> fresh = make();
        ASSERT_NE(fresh->GetLineRunner().RunAlongLine(*fresh, line.line, ref), nullptr);
        // A working line written from outside is gone after the next run.
        static_cast<LineSymbolEngine&>(kept->GetLineRunner()).OffsetLine(7).Phase = 1;
        ASSERT_NE(kept->GetLineRunner().RunAlongLine(*kept, line.line, ref), nullptr);
        EXPECT_GT(kept->GetShapeList()->GetLineCount(), 2);
        EXPECT_EQ(flat(*kept->GetShapeList()), flat(*fresh->GetShapeList()));
        auto& engine = static_cast<LineSymbolEngine&>(kept->GetLineRunner());
        for (int w = r.attr == 1 ? 3 : 1; w < 9; ++w) {
            EXPECT_EQ(engine.WorkLine(w).Phase, 0) << w;
            EXPECT_EQ(engine.WorkLine(w).PointCount, 0) << w;
        }
    }
}

}  // namespace
