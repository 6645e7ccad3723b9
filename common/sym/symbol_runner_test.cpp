#include "common/sym/symbol_runner.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"
#include "common/sym/testing/symbol_parts.h"
#include "common/sym/testdata/walk_fixtures.h"
#include "util/core/zu_profile.h"

namespace {

using namespace symbol_testing;

// Records the figures a stroke asks for: where (a point, or the ends and
// length of a stretch) and which part.
class FigureRunner : public SymbolRunner {
public:
    FigureRunner() : SymbolRunner(Kind::Line) {}
    // Bound with nothing but the list the shapes go to.
    void BindShapes(SymbolShapeList& shapes)
    {
        SymbolBinding b;
        b.Shapes = &shapes;
        Bind(b);
    }
    struct Figure {
        int32_t code;
        double x0, y0, x1, y1;
        double length;  // 0 at a point
    };
    std::vector<Figure> figures;
    std::vector<std::pair<_FPOINT, _FPOINT>> segments;

protected:
    void RunFigure(const SLINE*, const PART& part, const LineCursor* at, const ShapeLine* stretch, int32_t,
                   int32_t) override
    {
        if (at) {
            figures.push_back({part.Code, at->x, at->y, at->x, at->y, 0});
            return;
        }
        const _FPOINT* p = ShapeLinePoints(const_cast<ShapeLine&>(*stretch), 0);
        figures.push_back({part.Code, p[0].x, p[0].y, p[stretch->PointCount - 1].x,
                           p[stretch->PointCount - 1].y, LineLength(*stretch)});
    }
    void PrepareSegment(const SLINE&, const _FPOINT& a, const _FPOINT& b, ShapeLine&, int32_t) override
    {
        segments.push_back({a, b});
    }
};

void SetLine(ShapeLine& line, const std::vector<_FPOINT>& points)
{
    _FPOINT* p = ShapeLinePoints(line, int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) p[i] = points[i];
    if (!points.empty()) p[0].z = 1, p[points.size() - 1].z = 2;
}

class SymbolRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
};

TEST_F(SymbolRunnerTest, NearestPointOnSegment)
{
    struct Case {
        _FPOINT a, b, p, foot;
        double d2;
    } cases[] = {
        {{0, 0}, {10, 0}, {15, 3}, {10, 0}, 34}, {{0, 0}, {10, 0}, {4, -2}, {4, 0}, 4},
        {{0, 0}, {10, 0}, {-3, 4}, {0, 0}, 25},  {{2, 2}, {2, 2}, {5, 6}, {2, 2}, 25},
        {{0, 0}, {10, 10}, {10, 0}, {5, 5}, 50},
    };
    for (const Case& c : cases) {
        _FPOINT foot;
        EXPECT_DOUBLE_EQ(NearestPointOnSegment(c.a, c.b, c.p, &foot), c.d2);
        EXPECT_DOUBLE_EQ(foot.x, c.foot.x);
        EXPECT_DOUBLE_EQ(foot.y, c.foot.y);
    }
}

TEST_F(SymbolRunnerTest, NearestSegmentWithinTheSearchRange)
{
    FigureRunner r;
    EXPECT_EQ(r.GetSearchRange(), -1);  // the setting's default
    ShapeLine line;
    std::vector<_FPOINT> pts;
    for (int i = 0; i < 20; ++i) pts.push_back(_FPOINT(i, 0));
    SetLine(line, pts);
    LineCursor c;
    c.Segment = 5;
    struct Case {
        int32_t range;
        double x;
        int32_t segment;
        double footX;
    } cases[] = {
        {2, 10.5, 6, 7},   // segments 3 to 6 only
        {2, 2.5, 3, 3},    // ... and not 2
        {2, 4.5, 4, 4.5},  // ties keep the earlier segment: 4.5 lies on segment 4 only
        {-1, 10.5, 10, 10.5}, {0, 18.2, 18, 18.2},
    };
    for (const Case& k : cases) {
        r.SetSearchRange(k.range);
        c.x = k.x, c.y = 1;
        LineCursor out;
        EXPECT_EQ(r.FindNearestSegment(c, line, out), k.segment) << k.range << " " << k.x;
        EXPECT_DOUBLE_EQ(out.x, k.footX);
        EXPECT_EQ(out.y, 0);
    }
    // On a vertex two segments tie: the earlier one wins.
    r.SetSearchRange(-1);
    c.x = 7, c.y = 3;
    LineCursor out;
    EXPECT_EQ(r.FindNearestSegment(c, line, out), 6);
    ShapeLineFree(line);
}

TEST_F(SymbolRunnerTest, StretchesBetweenTwoPositions)
{
    FigureRunner r;
    ShapeLine line;
    SetLine(line, {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}});
    const auto xy = [](const ShapeLine* s) {
        std::vector<std::pair<double, double>> v;
        const _FPOINT* p = ShapeLinePoints(const_cast<ShapeLine&>(*s), 0);
        for (int32_t i = 0; i < s->PointCount; ++i) v.push_back({p[i].x, p[i].y});
        return v;
    };
    using V = std::vector<std::pair<double, double>>;
    LineCursor a, b;
    a.x = 10, a.y = 2, a.Segment = 1;
    b.x = 11, b.y = 7, b.Segment = 1;
    EXPECT_EQ(xy(r.ExtractStretch(&a, &b, line)), (V{{10, 2}, {10, 7}}));
    b.x = 15, b.y = 11;
    EXPECT_EQ(xy(r.ExtractStretch(&a, &b, line)), (V{{10, 2}, {10, 10}, {15, 10}}));
    // A start on the vertex that ends its segment is not written twice.
    a.x = 10, a.y = 0, a.Segment = 0;
    EXPECT_EQ(xy(r.ExtractStretch(&a, &b, line)), (V{{10, 0}, {10, 10}, {15, 10}}));
    EXPECT_EQ(xy(r.ExtractStretch(nullptr, nullptr, line)),
              (V{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}}));
    EXPECT_EQ(xy(r.ExtractStretch(nullptr, &b, line)), (V{{0, 0}, {10, 0}, {10, 10}, {15, 10}}));
    ShapeLineFree(line);
}

TEST_F(SymbolRunnerTest, RepeatLayoutAsATable)
{
    FigureRunner r;
    ShapeLine line;
    SetLine(line, {{0, 0}, {60, 0}, {60, 40}});  // 100 mm without a frame
    struct Case {
        int32_t mode;
        double repeat, stp, edp;
        int32_t count;
        double remainder, factor, available;
    } cases[] = {
        {0x08, 30, 0, 0, 3, 10, 1, 100},  // fixed pitch, 10 left
        {0x02, 30, 0, 0, 3, 0, 100.0 / 90, 100},  {0x02, 40, 0, 0, 2, 0, 100.0 / 80, 100},  // 2.5 rounds down
        {0x02, 35, 0, 0, 3, 0, 100.0 / 105, 100},                                           // 2.86 rounds up
        {0x04, 30, 10, 5, 2, 25, 1, 85},          {0x02, 200, 0, 0, 1, 0, 0.5, 100},        // at least one
        {0x04, -1, 0, 0, -7, -7, 1, 100},  // the marker sets neither
    };
    for (const Case& c : cases) {
        SLINE s;
        s.DRAWMODE = c.mode, s.STP_LEN = c.stp, s.EDP_LEN = c.edp;
        int32_t count = -7;
        double remainder = -7, available = 0;
        const double f = r.RepeatLayout(line, s, c.repeat, &available, &remainder, &count);
        SCOPED_TRACE(c.repeat);
        EXPECT_DOUBLE_EQ(f, c.factor);
        EXPECT_EQ(count, c.count);
        EXPECT_NEAR(remainder, c.remainder, 1e-9);
        EXPECT_DOUBLE_EQ(available, c.available);
    }
    ShapeLineFree(line);
}

// A stroke of a 20 mm line and 10 mm gap on a 100 mm line that turns a
// corner at 60 mm, with base lines in the margins.
struct StrokeCase {
    const char* name;
    int32_t mode;
    double repeat;
    // The LIN figures: start distance and length along the line.
    std::vector<std::pair<double, double>> lines;
    // Base lines: start and end distance.
    std::vector<std::pair<double, double>> bases;
};

// Where the distance d along (0,0)-(60,0)-(60,40) lies.
_FPOINT Along(double d) { return d <= 60 ? _FPOINT(d, 0) : _FPOINT(60, d - 60); }

TEST_F(SymbolRunnerTest, StrokesLayTheirRepeatsOutByTheirMode)
{
    const double k = 100.0 / 90;
    const StrokeCase cases[] = {
        {"fixed pitch from the start", 0x04 | 0x20, 30, {{0, 20}, {30, 20}, {60, 20}}, {{90, 100}}},
        {"fixed pitch, the rest split", 0x08 | 0x20, 30, {{5, 20}, {35, 20}, {65, 20}}, {{0, 5}, {95, 100}}},
        {"fixed pitch to the end", 0x10 | 0x20, 30, {{10, 20}, {40, 20}, {70, 20}}, {{0, 10}}},
        {"fixed pitch without margins at the line's ends", 0x08, 30, {{5, 20}, {35, 20}, {65, 20}}, {}},
        {"no spacing mode: no margins", 0x20, 30, {{0, 20}, {30, 20}, {60, 20}}, {}},
        {"variable pitch", 0x02 | 0x20, 30, {{0, 20 * k}, {30 * k, 20 * k}, {60 * k, 20 * k}}, {}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FigureRunner r;
        SymbolShapeList shapes(nullptr);
        r.BindShapes(shapes);
        ShapeLine line;
        SetLine(line, {{0, 0}, {60, 0}, {60, 40}});
        SLINE s;
        s.DRAWMODE = c.mode, s.RPT_LEN = c.repeat;
        s.Parts = {Part(kLineLin, {0.5, 20}), Part(kLineSpc, {10}), Part(kLineCir, {1, 0.1}),
                   Part(kLineEdp, {10})};
        s.RPT = {0, 1};
        s.EDP = {3, 2};
        r.RunStroke(line, line, s, 0, -1);
        ASSERT_EQ(r.figures.size(), c.lines.size() + 1);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const auto& f = r.figures[i];
            const _FPOINT from = Along(c.lines[i].first), to = Along(c.lines[i].first + c.lines[i].second);
            EXPECT_EQ(f.code, kLineLin);
            EXPECT_NEAR(f.x0, from.x, 1e-9) << i;
            EXPECT_NEAR(f.y0, from.y, 1e-9) << i;
            EXPECT_NEAR(f.x1, to.x, 1e-9) << i;
            EXPECT_NEAR(f.y1, to.y, 1e-9) << i;
            EXPECT_NEAR(f.length, c.lines[i].second, 1e-9) << i;
        }
        // The end parts run 10 mm before the line's end, with the stretch
        // undone.
        EXPECT_EQ(r.figures.back().code, kLineCir);
        EXPECT_NEAR(r.figures.back().x0, 60, 1e-9);
        EXPECT_NEAR(r.figures.back().y0, 30, 1e-9);
        EXPECT_EQ(r.GetStretch(), 1.0);
        ASSERT_EQ(shapes.GetLineCount(), int32_t(c.bases.size()));
        for (size_t i = 0; i < c.bases.size(); ++i) {
            ShapeLine& l = shapes.Line(int32_t(i));
            EXPECT_EQ(l.Width, 0.5);
            EXPECT_EQ(l.PenStyle, 0x10200);
            EXPECT_EQ(l.Phase, 1);
            EXPECT_EQ(l.LineIndex, -1);
            const _FPOINT* p = ShapeLinePoints(l, 0);
            EXPECT_NEAR(p[0].x, Along(c.bases[i].first).x, 1e-9);
            EXPECT_NEAR(p[0].y, Along(c.bases[i].first).y, 1e-9);
            EXPECT_NEAR(p[l.PointCount - 1].x, Along(c.bases[i].second).x, 1e-9);
            EXPECT_NEAR(p[l.PointCount - 1].y, Along(c.bases[i].second).y, 1e-9);
        }
        ShapeLineFree(line);
    }
}

TEST_F(SymbolRunnerTest, DashesLieWhereGeosPutsTheirDistances)
{
    // 2 mm dashes at a 3 mm pitch from the start of a random line: each
    // begins and ends where Shapely's interpolate puts 3k and 3k + 2.
    FigureRunner r;
    SymbolShapeList shapes(nullptr);
    r.BindShapes(shapes);
    ShapeLine line;
    SetLine(line, kWalked);
    SLINE s;
    s.DRAWMODE = 0x04, s.RPT_LEN = 3;
    s.Parts = {Part(kLineLin, {0.2, 2}), Part(kLineSpc, {1})};
    s.RPT = {0, 1};
    r.RunStroke(line, line, s, 0, -1);
    ASSERT_EQ(r.figures.size(), std::size(kDashes));
    for (size_t i = 0; i < r.figures.size(); ++i) {
        EXPECT_NEAR(r.figures[i].x0, kDashes[i].x0, 1e-9) << i;
        EXPECT_NEAR(r.figures[i].y0, kDashes[i].y0, 1e-9) << i;
        EXPECT_NEAR(r.figures[i].x1, kDashes[i].x1, 1e-9) << i;
        EXPECT_NEAR(r.figures[i].y1, kDashes[i].y1, 1e-9) << i;
        EXPECT_NEAR(r.figures[i].length, 2, 1e-9) << i;
    }
    ShapeLineFree(line);
}

TEST_F(SymbolRunnerTest, CursorPartsAndAStopThatEndsTheRepeats)
{
    FigureRunner r;
    ShapeLine line;
    SetLine(line, {{0, 0}, {100, 0}});
    SLINE s;
    // LIN first: CTP then STP and EDP place figures; the repeats stop when
    // a space cannot be made.
    s.Parts = {Part(kLineCtp, {5}), Part(kLineCir, {1, 0}), Part(kLineStp, {7}), Part(kLineEdp, {3}),
               Part(kLineSpc, {45})};
    s.LIN = {0, 1};
    s.STP = {2, 1};
    s.RPT = {4, 1};
    s.RPT_LEN = 10;  // ten repeats of 45 mm cannot fit: two are made
    s.ETC = {3, 1};
    r.RunStroke(line, line, s, 0, -1);
    const std::vector<double> want{55, 7, 45, 90, 97};
    ASSERT_EQ(r.figures.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(r.figures[i].x0, want[i], 1e-9) << i;
    ShapeLineFree(line);
}

TEST_F(SymbolRunnerTest, BpStrokesRestartAtEveryVertexInView)
{
    FigureRunner r;
    SymbolBinding b;
    b.Clip = FRect(0, 0, 100, 100);
    r.Bind(b);
    ShapeLine& offset = r.OffsetLine(3);
    SetLine(offset, {{10, 10}, {-10, 10}, {-10, 50}, {10, 50}});
    ShapeLine source;
    SetLine(source, {{10, 10}, {-10, 10}, {-10, 50}, {10, 50}});
    r.SetSourceLine(source);
    SLINE s;
    s.DRAWMODE = 0x01 | 0x40;
    s.Parts = {Part(kLineCir, {1, 0})};
    s.STP = {0};
    EXPECT_TRUE(IsCalcStroke(s));
    r.RunStrokeCalc(3, s, -1);
    // The middle segment lies left of the view.
    ASSERT_EQ(r.segments.size(), 2u);
    EXPECT_EQ(r.segments[0].first.x, 10);
    EXPECT_EQ(r.segments[1].first.y, 50);
    ASSERT_EQ(r.figures.size(), 2u);
    EXPECT_EQ(r.figures[1].x0, -10);
    EXPECT_EQ(r.figures[1].y0, 50);
    // Without BP the stroke runs once on the source line.
    r.figures.clear();
    s.DRAWMODE = 0x40;
    r.RunStrokeCalc(3, s, -1);
    EXPECT_EQ(r.figures.size(), 1u);
    ShapeLineFree(source);
}

}  // namespace
