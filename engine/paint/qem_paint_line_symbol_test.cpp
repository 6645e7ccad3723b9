// Line-symbol shapes drawn through a real painter onto an image, on the
// device-context path and on the anti-aliased one, reached as the painters
// reach them: a definition found for the arc's style code, run into the
// shape list, drawn by the line-symbol object.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "engine/paint/testing/paint_fixture.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

using paint_testing::Rgb;

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x00FF00;

// Appends a fixed set of shapes, in map units of the centred view (map
// (x, y) is device (x + 100, 100 - y)), whatever the line.
class ShapeRunner : public SymbolRunner {
public:
    ShapeRunner() : SymbolRunner(Kind::Line) {}
    std::function<void(SymbolShapeList&)> fill;

protected:
    bool ExecuteAlongLine(CLineSymbol&, const SYMLIST&, const SYMDEF&, const ShapeLine&) override
    {
        SymbolShapeList& list = *GetBinding().Shapes;
        list.Clear();
        fill(list);
        list.ComputeBounds(1.0);
        return true;
    }
};

ShapePolygon* Polygon(SymbolShapeList& l, std::vector<_FPOINT> v, int phase = 1)
{
    ShapePolygon* p = l.AddPolygon();
    p->Phase = phase;
    _FPOINT* out = ShapePolygonPoints(*p, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return p;
}

ShapeCircle* Circle(SymbolShapeList& l, std::vector<_FPOINT> c, double r, double width)
{
    ShapeCircle* s = l.AddCircle();
    s->Phase = 1, s->RadiusX = r, s->RadiusY = r, s->Width = width;
    _FPOINT* out = ShapeCirclePoints(*s, int32_t(c.size()));
    for (size_t i = 0; i < c.size(); ++i) out[i] = c[i];
    return s;
}

ShapeLine* Line(SymbolShapeList& l, std::vector<_FPOINT> v, double width, int caps, int phase = 1)
{
    ShapeLine* s = l.AddLine();
    s->Phase = phase, s->Width = width, s->PenStyle = 0x10000 | caps;
    _FPOINT* out = ShapeLinePoints(*s, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return s;
}

class LineSymbolPaintTest : public paint_testing::PaintTest {
protected:
    LineSymbolPaintTest() : PaintTest(200, 200) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        AddCurrentLayer(QStringLiteral("chart"));
        auto runner = std::make_unique<ShapeRunner>();
        runner_ = runner.get();
        symbols_.SetRunner(std::move(runner));
        auto list = std::make_unique<SYMLIST>();
        list->TYPE = kSymbolTypeLine, list->KEY = 2, list->ID = 1;
        SYMDEF def;
        def.ID = 1, def.ATTR = 4, def.DRAWCOLOR = int32_t(kGreen);
        list->Symdefs.push_back(def);
        ASSERT_TRUE(symbols_.AddList(std::move(list)));
        ZuGdiManager* manager = ZuGdiManager::GetInstance();
        manager->Start();
        savedLineDraw_ = manager->LineDraw;
        manager->LineDraw = 1;
    }
    void TearDown() override
    {
        ZuGdiManager::GetInstance()->LineDraw = savedLineDraw_;
        ZuGdiManager::GetInstance()->Stop();
        PaintTest::TearDown();
    }
    // Binds a painter (anti-aliased or not, turned by angle), draws the
    // arc's symbol in the colour; DrawArc's result.
    int Draw(bool smooth, int32_t colour, double angle = 0)
    {
        image_.fill(Qt::white);
        std::unique_ptr<ZuGdi> gdi(smooth ? ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()) : nullptr);
        QemPaint paint;
        BindCentred(paint, angle, gdi.get());
        symbols_.AttachPaint(&paint);
        // The layer's paper scale: map units (pixels here) per millimetre.
        perMm_ = paint.SymbolPaperToData(10, true) / 10;
        linePx_ = paint.SymbolMmToPixels(2);
        const _FPOINT arc[] = {{-50, 0}, {50, 0}};
        const int r = symbols_.DrawArc(MakeSymbolRef(kSymbolTypeLine, 2, 4), arc, 2, colour);
        if (gdi) gdi->Flush();
        return r;
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
    // Pixels of the colour along a row, from x0 to x1.
    int RunOf(int y, int x0, int x1, COLORREF c) const
    {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += At(x, y) == Rgb(c) ? 1 : 0;
        return n;
    }

    CLineSymbol symbols_;
    ShapeRunner* runner_ = nullptr;
    double perMm_ = 0;
    int linePx_ = 0;
    int savedLineDraw_ = 0;
};

TEST_F(LineSymbolPaintTest, PolygonsCirclesAndLinesInTheirColoursOnBothPaths)
{
    runner_->fill = [](SymbolShapeList& l) {
        ShapePolygon* own = Polygon(l, {{-90, 90}, {-60, 90}, {-60, 60}, {-90, 60}});
        own->HasColor = 1, own->Color = int32_t(kRed);
        Polygon(l, {{-50, 90}, {-20, 90}, {-20, 60}, {-50, 60}});
        Polygon(l, {{0, 90}, {30, 60}});            // two vertices fill nothing
        Circle(l, {{60, 75}}, 4, 0);                // a filled disc of 4 mm
        Circle(l, {{-70, -40}, {-30, -40}}, 4, 1);  // two rings
        Line(l, {{0, 0}}, 1, 0);                    // one point draws nothing
        Line(l, {{20, -70}, {80, -70}}, 2, 0x200);  // flat ends
        ShapeLine* mask = Line(l, {{20, 20}, {40, 20}, {40, 40}}, 1, 0, 3);
        mask->HasColor = 1, mask->Color = int32_t(kRed);  // masks are drawn only in phase 3
    };
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "anti-aliased" : "device context");
        ASSERT_EQ(Draw(smooth, int32_t(kBlue)), 1);
        const int r = int(std::lround(4 * perMm_));
        ASSERT_GT(r, 5);
        EXPECT_EQ(At(25, 25), Rgb(kRed)) << "the shape's own colour";
        EXPECT_EQ(At(65, 25), Rgb(kBlue)) << "the call's colour";
        EXPECT_EQ(At(120, 15), qRgb(255, 255, 255)) << "a polygon of two vertices";
        EXPECT_EQ(At(160, 25), Rgb(kBlue)) << "the disc's middle";
        EXPECT_EQ(At(160, 25 - r + 2), Rgb(kBlue)) << "inside the disc's radius";
        EXPECT_EQ(At(160, 25 - r - 2), qRgb(255, 255, 255)) << "beyond the disc's radius";
        EXPECT_EQ(At(30, 140), qRgb(255, 255, 255)) << "inside a ring";
        EXPECT_EQ(At(30 - r, 140), Rgb(kBlue)) << "a ring's outline";
        EXPECT_EQ(At(70 + r, 140), Rgb(kBlue)) << "the second ring";
        EXPECT_EQ(At(130, 70), qRgb(255, 255, 255)) << "no mask shape in phase 1";
        // The pen is as wide as 2 mm in whole pixels; flat ends stop at the
        // line's ends.
        // (Anti-aliased, a pen of odd width on a whole row blends its edge
        // rows half.)
        int rows = 0;
        for (int y = 150; y <= 190; ++y) rows += At(150, y) != qRgb(255, 255, 255) ? 1 : 0;
        if (smooth)
            EXPECT_TRUE(rows == linePx_ || rows == linePx_ + 1) << rows;
        else
            EXPECT_EQ(rows, linePx_);
        EXPECT_EQ(At(117, 170), qRgb(255, 255, 255));
        EXPECT_NEAR(RunOf(170, 110, 190, kBlue), 60, 1);
    }
}

TEST_F(LineSymbolPaintTest, PhaseThreeFillsMasksInTheCallsColour)
{
    runner_->fill = [](SymbolShapeList& l) {
        Polygon(l, {{-90, 90}, {-60, 90}, {-60, 60}, {-90, 60}});
        ShapeLine* mask = Line(l, {{20, 20}, {60, 20}, {60, 60}, {20, 60}}, 1, 0, 3);
        mask->HasColor = 1, mask->Color = int32_t(kRed);
    };
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "anti-aliased" : "device context");
        image_.fill(Qt::white);
        std::unique_ptr<ZuGdi> gdi(smooth ? ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()) : nullptr);
        QemPaint paint;
        BindCentred(paint, 0, gdi.get());
        symbols_.AttachPaint(&paint);
        const _FPOINT arc[] = {{-50, 0}, {50, 0}};
        ASSERT_EQ(symbols_.DrawArc(MakeSymbolRef(kSymbolTypeLine, 2, 4), arc, 2, int32_t(kBlue)), 1);
        ASSERT_EQ(symbols_.DrawShapes(3, int32_t(kGreen), nullptr), 1);
        if (gdi) gdi->Flush();
        EXPECT_EQ(At(140, 60), Rgb(kGreen)) << "the mask area, in the call's colour";
        EXPECT_EQ(At(25, 25), Rgb(kBlue)) << "phase 1 drawn by DrawArc only";
    }
}

TEST_F(LineSymbolPaintTest, TheSwitchOffKeepsTheDeviceContextPath)
{
    // The anti-aliased path blends the disc's rim, the device context does
    // not.
    runner_->fill = [](SymbolShapeList& l) { Circle(l, {{0, 0}}, 12.3, 0); };
    const auto rimColours = [&] {
        int blended = 0;
        for (int x = 0; x < 200; ++x) {
            const QRgb c = At(x, 100);
            if (c != qRgb(255, 255, 255) && c != Rgb(kBlue)) ++blended;
        }
        return blended;
    };
    ASSERT_EQ(Draw(true, int32_t(kBlue)), 1);
    EXPECT_GT(rimColours(), 0);
    symbols_.SetGdiPlus(0);
    ASSERT_EQ(Draw(true, int32_t(kBlue)), 1);
    EXPECT_EQ(rimColours(), 0);
    EXPECT_EQ(At(100, 100), Rgb(kBlue));
}

TEST_F(LineSymbolPaintTest, ACircleKeepsItsSizeInATurnedViewAndShapesOutOfViewAreSkipped)
{
    runner_->fill = [](SymbolShapeList& l) {
        Circle(l, {{0, 0}}, 20, 0);
        Circle(l, {{500, 500}}, 10, 0);  // outside: skipped before any conversion
    };
    for (const double degrees : {0.0, 30.0}) {
        SCOPED_TRACE(degrees);
        ASSERT_EQ(Draw(false, int32_t(kBlue), degrees / 180 * M_PI), 1);
        const double d = 2 * 20 * perMm_;
        ASSERT_LT(d, 190);
        EXPECT_NEAR(RunOf(100, 0, 199, kBlue), d, 2);
        int down = 0;
        for (int y = 0; y < 200; ++y) down += At(100, y) == Rgb(kBlue) ? 1 : 0;
        EXPECT_NEAR(down, d, 2);
    }
}

// The masks under a symbol, drawn straight from a definition's settings
// with the shapes of the list as a run left them.
class LineSymbolMaskTest : public LineSymbolPaintTest {
protected:
    // A painter bound over the white image; runs `draw` with it.
    void WithPainter(bool smooth, const std::function<void(QemPaint&)>& draw)
    {
        image_.fill(Qt::white);
        std::unique_ptr<ZuGdi> gdi(smooth ? ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()) : nullptr);
        QemPaint paint;
        BindCentred(paint, 0, gdi.get());
        symbols_.AttachPaint(&paint);
        perMm_ = paint.SymbolPaperToData(10, true) / 10;
        draw(paint);
        if (gdi) gdi->Flush();
    }
    const std::vector<_FPOINT> frame_{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
};

TEST_F(LineSymbolMaskTest, FrameMasksFillOrOutlineTheFrame)
{
    SYMDEF def;
    def.MASKCOLOR = int32_t(kGreen);
    def.MASKWIDTH = {1.0, 0};
    // Overrides of -1 keep the definition's mode and colour.
    SymbolDrawOptions keep;
    keep.LineMaskWidth = 3;
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "anti-aliased" : "device context");
        def.MASKMODE = 0x02;  // RCT
        int wide = 0;
        WithPainter(smooth, [&](QemPaint& paint) {
            wide = std::max(1, 2 * paint.SymbolMmToPixels(1.0));
            EXPECT_EQ(symbols_.DrawMasks(&keep, def, frame_, nullptr), 1);
        });
        EXPECT_EQ(At(100, 100), Rgb(kGreen));
        EXPECT_EQ(At(150, 100), qRgb(255, 255, 255));
        if (!smooth) {
            // The wide pen edges the fill: the mask reaches beyond the frame.
            EXPECT_EQ(At(120 + wide / 2 - 1, 100), Rgb(kGreen));
        }
        def.MASKMODE = 0x10;  // LINE: the frame's outline only
        WithPainter(smooth, [&](QemPaint&) { symbols_.DrawMasks(&keep, def, frame_, nullptr); });
        EXPECT_EQ(At(100, 100), qRgb(255, 255, 255));
        EXPECT_EQ(At(120, 100), Rgb(kGreen));
        // An offset moves the frame; a mode of 0 draws nothing.
        def.MASKMODE = 0x02;
        const _FPOINT by(50, 0);
        WithPainter(smooth, [&](QemPaint&) { symbols_.DrawMasks(&keep, def, frame_, &by); });
        EXPECT_EQ(At(150, 100), Rgb(kGreen));
        EXPECT_EQ(At(100, 100), qRgb(255, 255, 255));
        SymbolDrawOptions none = keep;
        none.MaskMode = 0;
        none.MaskColor = kRed;
        WithPainter(smooth, [&](QemPaint&) { symbols_.DrawMasks(&none, def, frame_, nullptr); });
        EXPECT_EQ(At(100, 100), qRgb(255, 255, 255));
    }
}

TEST_F(LineSymbolMaskTest, OutlineMasksGrowTheSymbolsShapesAndUserMasksPaintItsMaskParts)
{
    SymbolShapeList& l = *symbols_.GetShapeList();
    SYMDEF def;
    def.MASKCOLOR = int32_t(kGreen);
    def.MASKWIDTH = {0, 2.0};
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "anti-aliased" : "device context");
        l.Clear();
        // A polygon of two rings: only the first is masked.
        Polygon(l, {{-90, 90}, {-60, 90}, {-60, 60}, {-90, 90}, {-40, 90}, {-20, 90}, {-20, 60}, {-40, 90}});
        Circle(l, {{60, 60}}, 2, 0);
        Line(l, {{-80, -20}, {-40, -20}}, 0.5, 0);                                 // open: stroked
        Line(l, {{20, -20}, {60, -20}, {60, -60}, {20, -60}, {20, -20}}, 0.5, 0);  // closed: filled too
        Polygon(l, {{-90, -60}, {-60, -60}, {-60, -90}}, 3);                       // a mask part
        l.ComputeBounds(1.0);
        def.MASKMODE = 0x04;  // ORG
        int grow = 0;
        WithPainter(smooth, [&](QemPaint&) {
            grow = int(std::lround(2.0 * perMm_));
            EXPECT_EQ(symbols_.DrawMasks(nullptr, def, {}, nullptr), 1);
        });
        ASSERT_GT(grow, 2);
        EXPECT_EQ(At(20, 15), Rgb(kGreen)) << "the first ring";
        EXPECT_EQ(At(70, 15), qRgb(255, 255, 255)) << "the second ring";
        const int r = int(std::lround((2 + 2.0) * perMm_));
        EXPECT_EQ(At(160, 40 - r + 2), Rgb(kGreen)) << "the disc grown by the width";
        EXPECT_EQ(At(160, 40 - r - 3), qRgb(255, 255, 255));
        EXPECT_EQ(At(40, 120 - grow + 2), Rgb(kGreen)) << "the open line, widened";
        EXPECT_EQ(At(40, 120 - grow - 4), qRgb(255, 255, 255));
        EXPECT_EQ(At(140, 140), Rgb(kGreen)) << "inside the closed line";
        EXPECT_EQ(At(25, 175), qRgb(255, 255, 255)) << "mask parts are no shapes to grow";
        // USR paints the mask parts in the mask colour, and nothing else.
        def.MASKMODE = 0x08;
        WithPainter(smooth, [&](QemPaint&) { symbols_.DrawMasks(nullptr, def, {}, nullptr); });
        EXPECT_EQ(At(30, 160), Rgb(kGreen));
        EXPECT_EQ(At(20, 15), qRgb(255, 255, 255));
        l.Clear();
        WithPainter(smooth, [&](QemPaint&) { symbols_.DrawMasks(nullptr, def, {}, nullptr); });
        EXPECT_EQ(At(30, 160), qRgb(255, 255, 255));
    }
}

}  // namespace
