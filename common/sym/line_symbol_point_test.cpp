#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"
#include "common/sym/testing/symbol_parts.h"
#include "util/core/zu_profile.h"

namespace {

using namespace symbol_testing;

constexpr double kPi = std::numbers::pi;

// An engine without a layer (one millimetre is one unit), its parts run
// about (10, 20).
class PointPartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SymbolBinding b;
        b.Shapes = &shapes;
        engine.Bind(b);
    }
    void Exec(const PART& part)
    {
        shapes.Clear();
        engine.ExecPointPart(part, anchor, offset, 4, -1);
    }
    SymbolShapeList shapes{nullptr};
    LineSymbolEngine engine{SymbolRunner::Kind::Point};
    const _FPOINT anchor{10, 20, 0};
    _FPOINT offset{0, 0, 0};
};

TEST_F(PointPartTest, BoxesAndTrianglesAsBandsOrSolids)
{
    // A 10 by 6 box with a 1 mm pen: a band from 11 by 7 to 9 by 5.
    Exec(Part(kFigureBox, {10, 6, 1, 0}));
    ASSERT_EQ(shapes.GetPolygonCount(), 1);
    auto band = PointsOf(shapes.Polygon(0));
    ASSERT_EQ(band.size(), 11u);
    const FRect outer = Extent(band);
    EXPECT_NEAR(outer.Width(), 11, 1e-12);
    EXPECT_NEAR(outer.Height(), 7, 1e-12);
    const FRect inner = Extent({band.begin() + 6, band.end()});
    EXPECT_NEAR(inner.Width(), 9, 1e-12);
    EXPECT_NEAR(inner.Height(), 5, 1e-12);
    EXPECT_NEAR((outer.x0 + outer.x1) / 2, 10, 1e-12);
    EXPECT_EQ(shapes.Polygon(0).PartIndex, 4);
    EXPECT_EQ(shapes.Polygon(0).LineIndex, -1);
    // Not larger than the pen, or a negative pen: the solid nominal figure.
    Exec(Part(kFigureBox, {10, 6, 6, 0}));
    ASSERT_EQ(shapes.GetPolygonCount(), 1);
    EXPECT_EQ(shapes.Polygon(0).VertexCount, 5);
    EXPECT_NEAR(Extent(PointsOf(shapes.Polygon(0))).Width(), 10, 1e-12);
    Exec(Part(kFigureTri, {6, 3, -1, 0}));
    ASSERT_EQ(shapes.GetPolygonCount(), 1);
    const auto tri = PointsOf(shapes.Polygon(0));
    ASSERT_EQ(tri.size(), 4u);
    // Centroid on the centre, apex up.
    EXPECT_NEAR((tri[0].y + tri[1].y + tri[2].y) / 3, 20, 1e-12);
    EXPECT_NEAR(tri[2].y, 22, 1e-12);
    Exec(Part(kFigureTri, {6, 3, 0.5, 90}));
    ASSERT_EQ(shapes.GetPolygonCount(), 1);
    EXPECT_EQ(shapes.Polygon(0).VertexCount, 9);
    // The outer apex, 1/3 of the height grown by half the pen below it,
    // turned a quarter to the left.
    EXPECT_NEAR(PointsOf(shapes.Polygon(0))[3].x, 10 - (3 + 0.25 + 0.25 / std::sin(kPi / 4) - 1 - 0.25),
                1e-9);
    for (const PART& none :
         {Part(kFigureBox, {0, 6, 1}), Part(kFigureTri, {6, 3, 0}), Part(kFigureCir, {0, 1}),
          Part(kFigureLin, {0, 2, 0}), Part(kFigureLin, {0.1, 0, 0})}) {
        Exec(none);
        EXPECT_EQ(shapes.GetPolygonCount() + shapes.GetLineCount() + shapes.GetCircleCount(), 0);
    }
}

TEST_F(PointPartTest, RadialStrokesAreCountedNotSummed)
{
    struct Case {
        double dang;
        int32_t strokes;
    };
    // 60 degrees summed six times stays below a full turn and would draw a
    // seventh stroke over the first; none for a step of 0 or less.
    for (const Case c : {Case{90, 4}, Case{360, 1}, Case{60, 6}, Case{30, 12}, Case{250, 2}, Case{0, 0},
                         Case{-10, 0}, Case{1e-6, LineSymbolEngine::kMaxRadialStrokes}}) {
        SCOPED_TRACE(c.dang);
        Exec(Part(kFigureCln, {1, 0.1, 2, c.dang, 10}));
        ASSERT_EQ(shapes.GetLineCount(), c.strokes);
    }
    Exec(Part(kFigureCln, {1, 0.1, 2, 90, 10}));
    for (int32_t k = 0; k < 4; ++k) {
        const auto p = PointsOf(shapes.Line(k));
        const double a = (10 + 90 * k) * kPi / 180;
        EXPECT_NEAR(p[0].x, 10 + std::cos(a), 1e-12);
        EXPECT_NEAR(p[1].y, 20 + 3 * std::sin(a), 1e-12);
    }
}

TEST_F(PointPartTest, EllipsesArcsAndWaves)
{
    // 10 by 6 closed: 17 steps, 18 points, and the first again when the
    // last misses it.
    Exec(Part(kFigureElp, {6, 10, 0.1, 0, 0, 0}));
    ASSERT_EQ(shapes.GetLineCount(), 1);
    auto e = PointsOf(shapes.Line(0));
    EXPECT_GE(e.size(), 18u);
    EXPECT_LE(e.size(), 19u);
    EXPECT_EQ(e.front().x, e.back().x);
    EXPECT_EQ(e.front().y, e.back().y);
    EXPECT_NEAR(Extent(e).Width(), 10, 0.1);  // 17 steps miss the far end
    EXPECT_NEAR(Extent(e).Height(), 6, 0.1);
    Exec(Part(kFigureElp, {6, 10, -1, 0, 0, 90}));
    ASSERT_EQ(shapes.GetPolygonCount(), 1);
    EXPECT_NEAR(Extent(PointsOf(shapes.Polygon(0))).Height(), 10, 0.1);
    std::vector<_FPOINT> big;
    EXPECT_EQ(LineSymbolEngine::EllipseArcPoints(_FPOINT(), _FPOINT(1000, 0, 0), 0.5, 0, 0, 2 * kPi, big),
              363);

    // 300 through 0 to 60 degrees, radius 2 about the offset centre.
    offset = _FPOINT(1, 1, 0);
    Exec(Part(kFigureArc, {2, 0.1, 300, 60}));
    ASSERT_EQ(shapes.GetLineCount(), 1);
    const auto arc = PointsOf(shapes.Line(0));
    EXPECT_NEAR(arc.front().x, 11 + 2 * std::cos(300 * kPi / 180), 1e-12);
    EXPECT_NEAR(arc.back().y, 21 + 2 * std::sin(60 * kPi / 180), 1e-12);
    for (const _FPOINT& p : arc) {
        EXPECT_NEAR(std::hypot(p.x - 11, p.y - 21), 2, 1e-12);
        EXPECT_GE(p.x, 11 + 2 * std::cos(60 * kPi / 180) - 1e-12);  // never round the back
    }
    Exec(Part(kFigureArc, {2, 0, 0, 90}));
    ASSERT_EQ(shapes.GetPolygonCount(), 1);  // a sector filled, closed
    offset = _FPOINT(0, 0, 0);

    // The sine wave is centred on the centre, the zigzag starts there.
    Exec(Part(kFigureSwv, {2, 4, 8, 0.1, 0, 0}));
    ASSERT_EQ(shapes.GetLineCount(), 1);
    auto s = PointsOf(shapes.Line(0));
    EXPECT_NEAR(s.front().x, 6, 1e-12);
    EXPECT_NEAR(s.back().x, 14, 1e-12);
    Exec(Part(kFigureVwv, {2, 4, 8, 0.1, 0, 90}));
    s = PointsOf(shapes.Line(0));
    EXPECT_NEAR(s.front().y, 20, 1e-12);
    EXPECT_NEAR(s.back().y, 28, 1e-12);
}

TEST_F(PointPartTest, SpikesOffsetsAndStrokes)
{
    Exec(Part(kFigureBln, {4, 2, 0.1, 1, 0}));
    ASSERT_EQ(shapes.GetLineCount(), 4);
    const auto first = PointsOf(shapes.Line(0));
    EXPECT_NEAR(first[0].x, 12, 1e-12);
    EXPECT_NEAR(first[0].y, 21, 1e-12);
    const double phi = std::atan2(1, 2);
    EXPECT_NEAR(first[1].x, 12 + std::cos(phi), 1e-12);
    Exec(Part(kFigureTln, {6, 3, 0.1, 1, 0}));
    ASSERT_EQ(shapes.GetLineCount(), 3);
    EXPECT_NEAR(PointsOf(shapes.Line(2))[1].y, 20 + 2 + 1, 1e-12);  // the apex spike, straight up

    // An offset moves the parts after it, and a second replaces the first.
    shapes.Clear();
    engine.ExecPointPart(Part(kFigureCir, {1, 0.1}), anchor, offset, 0, -1);
    engine.ExecPointPart(Part(kFigureOff, {3, 0}), anchor, offset, 1, -1);
    engine.ExecPointPart(Part(kFigureOff, {0, -2}), anchor, offset, 2, -1);
    engine.ExecPointPart(Part(kFigureCir, {1, 0.1}), anchor, offset, 3, -1);
    ASSERT_EQ(shapes.GetCircleCount(), 2);
    EXPECT_EQ(ShapeCirclePoints(shapes.Circle(0), 0)[0].x, 10);
    EXPECT_EQ(ShapeCirclePoints(shapes.Circle(1), 0)[0].x, 10);
    EXPECT_EQ(ShapeCirclePoints(shapes.Circle(1), 0)[0].y, 18);
    EXPECT_EQ(shapes.Circle(1).PartIndex, 3);
    // A negative length draws the stroke the other way; a mask part's kind.
    offset = _FPOINT(0, 0, 0);
    Exec(Part(kFigureLin, {-0.3, -2, 0}, 0x2));
    ASSERT_EQ(shapes.GetLineCount(), 1);
    EXPECT_EQ(PointsOf(shapes.Line(0))[1].x, 8);
    EXPECT_EQ(shapes.Line(0).Width, -0.3);
    EXPECT_EQ(shapes.Line(0).Phase, 3);
}

// Point symbols from a list file through the line-symbol object's point
// engine, without a layer.
class PointSymbolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        ASSERT_NE(symbol.LoadXmlFile(QStringLiteral(KIV_TESTDATA "/point_symbols.xml"), 0, nullptr, nullptr),
                  0);
        symbol.BindEngine(symbol.GetPointRunner());
        engine = dynamic_cast<LineSymbolEngine*>(&symbol.GetPointRunner());
        ASSERT_NE(engine, nullptr);
    }
    static int32_t Ref(int32_t n) { return MakeSymbolRef(kSymbolTypePoint, 5, n); }
    SymbolShapeList& Shapes() { return *symbol.GetShapeList(); }
    CLineSymbol symbol;
    LineSymbolEngine* engine = nullptr;
};

TEST_F(PointSymbolTest, DrawnTurnedAndFramedByTheirShapes)
{
    std::vector<_FPOINT> outline;
    FRect bounds;
    const SYMDEF* def = engine->DrawAtPoint(symbol, Ref(1), _FPOINT(100, 50, 0), 0, &outline, &bounds);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(symbol.GetDrawColor(), 0x0000FF);
    ASSERT_EQ(Shapes().GetCircleCount(), 1);
    ASSERT_EQ(Shapes().GetLineCount(), 1);
    EXPECT_EQ(ShapeCirclePoints(Shapes().Circle(0), 0)[0].x, 101);
    // The ring (radius 1 and half its pen) and the mast up to 52.
    EXPECT_NEAR(bounds.x0, 101 - 1.1, 1e-12);
    EXPECT_NEAR(bounds.y1, 52.1, 1e-12);
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_EQ(outline[2].x, bounds.x1);
    EXPECT_EQ(outline[4].y, outline[0].y);

    // A quarter turn about the point: the offset turns with the symbol.
    ASSERT_NE(engine->DrawAtPoint(symbol, Ref(1), _FPOINT(100, 50, 0), 90, nullptr, nullptr), nullptr);
    EXPECT_NEAR(ShapeCirclePoints(Shapes().Circle(0), 0)[0].x, 100, 1e-12);
    EXPECT_NEAR(ShapeCirclePoints(Shapes().Circle(0), 0)[0].y, 51, 1e-12);
    EXPECT_NEAR(PointsOf(Shapes().Line(0))[1].x, 98, 1e-12);

    // The extent ignores the turn, comes from the shapes and leaves the
    // definition's RECT as loaded.
    FRect r;
    EXPECT_EQ(engine->PointExtent(symbol, Ref(1), _FPOINT(100, 50, 0), r), 1);
    EXPECT_NEAR(r.x0, bounds.x0, 1e-12);
    EXPECT_NEAR(r.y1, bounds.y1, 1e-12);
    EXPECT_EQ(def->RECT.x0, -9);
    EXPECT_EQ(symbol.GetPointSymbolRect(Ref(1), _FPOINT(100, 50, 0), r), 1);
    EXPECT_NEAR(r.x0, bounds.x0, 1e-12);
}

TEST_F(PointSymbolTest, NothingDrawnOrMissing)
{
    // Only codes the point mode passes over: the definition, no shapes, no
    // frame; the extent is the definition's RECT at the point.
    std::vector<_FPOINT> outline{_FPOINT(7, 7, 0)};
    ASSERT_NE(engine->DrawAtPoint(symbol, Ref(2), _FPOINT(0, 0, 0), 0, &outline, nullptr), nullptr);
    EXPECT_EQ(Shapes().GetLineCount() + Shapes().GetCircleCount() + Shapes().GetPolygonCount(), 0);
    EXPECT_EQ(engine->StoreBounds(&outline, nullptr, 0), 0);
    EXPECT_EQ(outline.size(), 1u);
    FRect r;
    EXPECT_EQ(engine->PointExtent(symbol, Ref(2), _FPOINT(10, 10, 0), r), 1);
    EXPECT_EQ(r.x0, 9);
    EXPECT_EQ(r.y1, 14);
    // A missing symbol: none, the extent zeroed, the list kept.
    ASSERT_NE(engine->DrawAtPoint(symbol, Ref(3), _FPOINT(0, 0, 0), 0, nullptr, nullptr), nullptr);
    const int32_t kept = Shapes().GetPolygonCount() + Shapes().GetLineCount();
    EXPECT_EQ(kept, 5);
    EXPECT_EQ(engine->DrawAtPoint(symbol, Ref(9), _FPOINT(0, 0, 0), 0, nullptr, nullptr), nullptr);
    r = FRect(1, 1, 1, 1);
    EXPECT_EQ(engine->PointExtent(symbol, Ref(9), _FPOINT(5, 5, 0), r), 0);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(Shapes().GetPolygonCount() + Shapes().GetLineCount(), kept);
}

}  // namespace
