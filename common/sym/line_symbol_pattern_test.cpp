#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"
#include "common/sym/testing/symbol_parts.h"
#include "engine/base/testing/frame_checks.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_builders.h"
#include "util/core/zu_profile.h"

namespace {

using namespace symbol_testing;

using namespace layer_testing;

// A closed polygon of one arc (below `parent` when given).
int32_t Ring(QemLayer& layer, const std::vector<_FPOINT>& pts, int32_t parent = 0)
{
    const int32_t n = AddNode(layer, pts[0].x, pts[0].y);
    std::vector<_FPOINT> closed = pts;
    closed.push_back(pts[0]);
    const int32_t arc = AddArc(layer, n, n, closed);
    return AddPol(layer, {arc}, parent);
}

// A plane layer at 1:1000 (a millimetre of paper is a metre) with a 40 by
// 30 square, a 40 by 40 square with a 20 by 20 hole, and a strip 1 wide;
// area symbols of a solid 2 mm box placed by their MATMODE and DXY.
class PatternTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        QemTesting::SetPlaneFrame(layer, 9, 2, -500, -500, 500, 500, 1000);
        square = Ring(layer, {{0, 0}, {0, 30}, {40, 30}, {40, 0}});
        holed = Ring(layer, {{50, 0}, {50, 40}, {90, 40}, {90, 0}});
        hole = Ring(layer, {{60, 10}, {60, 30}, {80, 30}, {80, 10}}, holed);
        strip = Ring(layer, {{100, 0}, {100, 30}, {101, 30}, {101, 0}});
        engine = dynamic_cast<LineSymbolEngine*>(&symbol.GetAreaRunner());
        ASSERT_NE(engine, nullptr);
        SymbolBinding b;
        b.Layer = &layer;
        b.Frame = &layer;
        b.Shapes = symbol.GetShapeList();
        engine->Bind(b);
        ASSERT_NEAR(engine->ToUnits(1), 1, 1e-9);
    }
    int32_t Define(int32_t mode, double dx, double dy)
    {
        auto list = std::make_unique<SYMLIST>();
        list->TYPE = kSymbolTypeArea, list->KEY = 2, list->ID = 1;
        SYMDEF def;
        def.ID = 1, def.ATTR = ++defined;
        def.MATMODE = mode;
        def.DXY = _FPOINT(dx, dy, 0);
        def.Parts = {Part(kFigureBox, {2, 2, -1, 0})};
        list->Symdefs.push_back(def);
        EXPECT_TRUE(symbol.AddList(std::move(list)));
        return MakeSymbolRef(kSymbolTypeArea, 2, defined);
    }
    std::vector<_FPOINT> Place(int32_t mode, double dx, double dy, int32_t polygon)
    {
        std::vector<_FPOINT> points;
        engine->PolygonPattern(symbol, Define(mode, dx, dy), polygon, 0, points, nullptr);
        return points;
    }
    QemLayer layer;
    CLineSymbol symbol;
    LineSymbolEngine* engine = nullptr;
    int32_t square = 0, holed = 0, hole = 0, strip = 0;
    int32_t defined = 0;
};

bool Inside(const _FPOINT& p, double x0, double y0, double x1, double y1)
{
    return p.x - 1 > x0 && p.x + 1 < x1 && p.y - 1 > y0 && p.y + 1 < y1;
}

TEST(PatternRandom, TheSequenceOfThePublicGenerator)
{
    LineSymbolEngine::PatternRandom r(1);
    for (int32_t want : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
        EXPECT_EQ(r.Next(), want);
}

TEST_F(PatternTest, GridsInsideThePolygonAndOutOfItsHoles)
{
    std::vector<_FPOINT> outline;
    std::vector<_FPOINT> points;
    ASSERT_NE(engine->PolygonPattern(symbol, Define(0, 10, 10), square, 0, points, &outline), nullptr);
    // Columns and rows 10 m apart, every box wholly inside.
    ASSERT_GE(points.size(), 9u);
    for (const _FPOINT& p : points) {
        EXPECT_TRUE(Inside(p, 0, 0, 40, 30)) << p.x << "," << p.y;
        EXPECT_NEAR(std::remainder(p.x - points[0].x, 10), 0, 1e-9);
        EXPECT_NEAR(std::remainder(p.y - points[0].y, 10), 0, 1e-9);
    }
    // The symbol's box about the origin frames each copy.
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_NEAR(outline[0].x, -1, 1e-12);
    EXPECT_NEAR(outline[2].y, 1, 1e-12);

    points = Place(0, 5, 5, holed);
    ASSERT_GE(points.size(), 20u);
    for (const _FPOINT& p : points) {
        EXPECT_TRUE(Inside(p, 50, 0, 90, 40));
        EXPECT_FALSE(p.x + 1 > 60 && p.x - 1 < 80 && p.y + 1 > 10 && p.y - 1 < 30) << p.x << "," << p.y;
    }

    // Staggered: columns 4 / sqrt 2 apart, rows 4 sqrt 2, every other column
    // half a row up.
    points = Place(1, 4, 4, square);
    ASSERT_GE(points.size(), 10u);
    const double sx = 4 / std::sqrt(2.0), sy = 4 * std::sqrt(2.0);
    for (const _FPOINT& p : points) {
        const double column = (p.x - points[0].x) / sx;
        EXPECT_NEAR(column, std::round(column), 1e-9);
        const double row = (p.y - points[0].y) / sy + (std::lround(column) % 2 ? 0.5 : 0);
        EXPECT_NEAR(std::fmod(std::fabs(row) + 1e-9, 1.0), 0, 1e-6) << p.x << "," << p.y;
    }
}

TEST_F(PatternTest, OneSymbolNoneOrAtRandom)
{
    // No step: the polygon's inner point alone; a strip narrower than the
    // symbol takes none on a grid, only the inner point at random.
    ASSERT_EQ(Place(0, 0, 10, square).size(), 1u);
    EXPECT_TRUE(Inside(Place(1, 10, 0, square)[0], 0, 0, 40, 30));
    std::vector<_FPOINT> points;
    EXPECT_EQ(engine->PolygonPattern(symbol, Define(0, 2, 2), strip, 0, points, nullptr), nullptr);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(Place(2, 1, 100, strip).size(), 1u);
    EXPECT_TRUE(Place(3, 10, 10, square).empty());

    // Random: one symbol per 10 square millimetres of the 1,200, the boxes
    // apart by their diagonal, and the same points at every paint.
    const std::vector<_FPOINT> a = Place(2, 1, 10, square), b = Place(2, 1, 10, square);
    ASSERT_GE(a.size(), 20u);
    EXPECT_LE(a.size(), 120u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_TRUE(Inside(a[i], 0, 0, 40, 30));
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(std::hypot(a[i].x - a[j].x, a[i].y - a[j].y), std::sqrt(8.0));
    }
    // Too dense to finish is held to the bound.
    EXPECT_LE(Place(2, 1, 1e-9, square).size(), size_t(LineSymbolEngine::kMaxRandomPoints));
}

TEST_F(PatternTest, StepsTooSmallOrOfNoLengthAreRefused)
{
    EXPECT_TRUE(Place(0, 1e-6, 1e-6, square).empty());
    EXPECT_TRUE(Place(0, -10, 10, square).empty());
    EXPECT_TRUE(Place(1, 10, NAN, square).empty());
    std::vector<_FPOINT> points;
    EXPECT_EQ(engine->PatternPointsInRect(FRect(-1, -1, 1, 1), FRect(0, 0, 1e6, 1e6), 0.01, 0.01, 0, points),
              0);
    // A paint's placements are bounded too.
    engine->BeginPaint();
    size_t total = 0;
    for (int i = 0; i < 200 && total < size_t(LineSymbolEngine::kMaxPaintPlacements) + 1; ++i)
        total += engine->PatternPointsInRect(FRect(), FRect(0, 0, 400, 400), 1, 1, 0, points);
    EXPECT_LE(total, size_t(LineSymbolEngine::kMaxPaintPlacements));
    engine->BeginPaint();
    EXPECT_GT(engine->PatternPointsInRect(FRect(), FRect(0, 0, 10, 10), 1, 1, 0, points), 0);
}

TEST_F(PatternTest, RectanglesOfLegendSamples)
{
    std::vector<_FPOINT> points;
    // Away from the origin: the lattice of the origin, from its step below
    // the rectangle, never reaching back towards the origin.
    ASSERT_NE(engine->RectPattern(symbol, Define(0, 4, 4), 105, 205, 10, 10, points), nullptr);
    ASSERT_FALSE(points.empty());
    for (const _FPOINT& p : points) {
        EXPECT_GE(p.x, 96);
        EXPECT_LE(p.x, 112);
        EXPECT_GE(p.y, 196);
        EXPECT_NEAR(std::remainder(p.x, 4), 0, 1e-9);
        EXPECT_NEAR(std::remainder(p.y, 4), 0, 1e-9);
    }
    // Staggered about the origin: the column through x = 0 starts on the
    // row through y = 0, its neighbours half a row up.
    ASSERT_NE(engine->RectPattern(symbol, Define(1, 4, 4), 0, 0, 20, 20, points), nullptr);
    const double sy = 4 * std::sqrt(2.0);
    bool origin = false;
    for (const _FPOINT& p : points) {
        origin = origin || (p.x == 0 && p.y == 0);
        const long column = std::lround(p.x / (4 / std::sqrt(2.0)));
        const double row = p.y / sy - (column % 2 ? 0.5 : 0);
        EXPECT_NEAR(row, std::round(row), 1e-9) << p.x << "," << p.y;
    }
    EXPECT_TRUE(origin);
    // No step: one at the origin; random: reproducible, apart.
    ASSERT_NE(engine->RectPattern(symbol, Define(0, 0, 4), 50, 50, 10, 10, points), nullptr);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 0);
    ASSERT_NE(engine->RectPattern(symbol, Define(2, 1, 4), 0, 0, 30, 30, points), nullptr);
    const std::vector<_FPOINT> first = points;
    engine->RectPattern(symbol, Define(2, 1, 4), 0, 0, 30, 30, points);
    ASSERT_EQ(points.size(), first.size());
    EXPECT_GT(points.size(), 5u);
    EXPECT_EQ(points.back().y, first.back().y);
}

}  // namespace
