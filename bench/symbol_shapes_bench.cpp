// Line-symbol shapes through the map painter against QPainter drawing the
// same primitives: 100k shapes (40k three-point lines, 30k circles, 30k
// four-vertex polygons) spread over a 1920x1080 view, drawn by
// CLineSymbol::DrawShapes with the device context and with the
// anti-aliased object, beside QPainter without and with anti-aliasing.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "bench/gui_bench.h"
#include "bench/paint_bench.h"
#include "common/sym/line_symbol.h"
#include "common/sym/symbol_shapes.h"
#include "engine/paint/qem_paint.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"

namespace {

// Times the repeated drawing of one set of red lines, discs and polygons. Fixture makes the points
// in map coordinates. FillList turns them into shape records for RunSymbols, which times
// DrawShapes alone, while RunQPainter converts them to pixels and times plain QPainter calls.
// Setup is outside the timed loops in both, and the smooth flag selects anti-aliasing.
constexpr int kLines = 40000, kCircles = 30000, kPolygons = 30000;
constexpr int kShapes = kLines + kCircles + kPolygons;

struct Fixture {
    // Flat arrays without separators: with k points per shape, shape i starts at i * k. Polygon 2,
    // for example, owns points 8 to 11.
    std::vector<_FPOINT> lines, circles, polygons;  // map points (y up)
    Fixture()
    {
        // One generator with a constant seed feeds all three walks, so the points repeat from run
        // to run, and reordering the walks would change them.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> x(0, 1920), y(0, 1080), step(-12, 12);
        const auto walk = [&](std::vector<_FPOINT>& out, int n, int k) {
            for (int i = 0; i < n; ++i) {
                double px = x(rng), py = y(rng);
                for (int v = 0; v < k; ++v) {
                    out.emplace_back(px, py);
                    // Each vertex lies within 12 units of the previous one on either axis, which
                    // keeps shapes small. A shape that starts near an edge can reach outside the
                    // view.
                    px += step(rng), py += step(rng);
                }
            }
        };
        walk(lines, kLines, 3);
        walk(circles, kCircles, 1);
        walk(polygons, kPolygons, 4);
    }
};

const Fixture& Data() { return GuiBenchScene<Fixture>("symbol_shapes_bench"); }

// The shapes in the object's list: 0.3 mm lines, 1 mm discs, polygons.
void FillList(CLineSymbol& symbols)
{
    // The list is emptied first, so the object ends up with exactly kShapes shapes. Points per
    // shape must match the counts given to walk, or the indices drift.
    const Fixture& d = Data();
    SymbolShapeList& list = *symbols.GetShapeList();
    list.Clear();
    for (int i = 0; i < kLines; ++i) {
        ShapeLine* s = list.AddLine();
        s->Phase = 1, s->Width = 0.3, s->PenStyle = 0x10000;
        _FPOINT* p = ShapeLinePoints(*s, 3);
        for (int v = 0; v < 3; ++v) p[v] = d.lines[size_t(i * 3 + v)];
    }
    for (int i = 0; i < kCircles; ++i) {
        ShapeCircle* s = list.AddCircle();
        s->Phase = 1, s->RadiusX = s->RadiusY = 1;
        ShapeCirclePoints(*s, 1)[0] = d.circles[size_t(i)];
    }
    for (int i = 0; i < kPolygons; ++i) {
        ShapePolygon* s = list.AddPolygon();
        s->Phase = 1;
        _FPOINT* p = ShapePolygonPoints(*s, 4);
        for (int v = 0; v < 4; ++v) p[v] = d.polygons[size_t(i * 4 + v)];
    }
    // Comes last because the bounds depend on the points stored above.
    list.ComputeBounds(1.0);
}

void RunSymbols(benchmark::State& state, bool smooth)
{
    Data();
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto dc = CDC::FromImage(&image);
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    // The manager is shared by the whole process, so its setting is saved here and put back at the
    // end for later benchmarks.
    const int savedLines = manager->LineDraw;
    manager->LineDraw = 1;
    // Created after LineDraw is set; without smooth it stays null and drawing goes to the device
    // context.
    std::unique_ptr<ZuGdi> gdi(smooth ? manager->CreateGraphics(dc.get()) : nullptr);
    {
        // This inner block ends the lives of symbols and paint before gdi is reset, as paint has
        // been given raw pointers to gdi and dc.
        QemPaint paint;
        SetFullHdView(paint);
        paint.SetOutput(dc.get(), gdi.get(), smooth ? 1 : 0);
        CLineSymbol symbols;
        symbols.SetGdiPlus(smooth ? 1 : 0);
        symbols.AttachPaint(&paint);
        FillList(symbols);
        // 0x0000FF is red, with the red byte lowest as in a COLORREF, matching the QColor in
        // RunQPainter. The image is not cleared between iterations, so only drawing is timed.
        for (auto _ : state) symbols.DrawShapes(1, 0x0000FF, nullptr);
        state.SetItemsProcessed(state.iterations() * kShapes);
    }
    gdi.reset();
    manager->LineDraw = savedLines;
}

void BM_SymbolShapesDeviceContext(benchmark::State& state) { RunSymbols(state, false); }
BENCHMARK(BM_SymbolShapesDeviceContext)->Unit(benchmark::kMillisecond);

void BM_SymbolShapesAntiAliased(benchmark::State& state) { RunSymbols(state, true); }
BENCHMARK(BM_SymbolShapesAntiAliased)->Unit(benchmark::kMillisecond);

// The same primitives projected beforehand, in the pixel sizes of 96 dpi.
void RunQPainter(benchmark::State& state, bool smooth)
{
    const Fixture& d = Data();
    // Map y points up and image y down, so y is mirrored: a map y of 1000 lands at 80.
    const auto dev = [](const _FPOINT& p) { return QPointF(p.x, 1080 - p.y); };
    std::vector<QPointF> lines, polygons, centres;
    // Conversion happens before the loop, so the QPainter timings do not include it.
    for (const _FPOINT& p : d.lines) lines.push_back(dev(p));
    for (const _FPOINT& p : d.polygons) polygons.push_back(dev(p));
    for (const _FPOINT& p : d.circles) centres.push_back(dev(p));
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    const QColor red(255, 0, 0);
    const QPen pen(red, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (auto _ : state) {
        // Shapes are grouped by kind, so pen and brush are set only twice per iteration: filled
        // shapes without outline first, then lines without fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        for (int i = 0; i < kPolygons; ++i) painter.drawPolygon(polygons.data() + i * 4, 4);
        for (const QPointF& c : centres) painter.drawEllipse(c, 1.0, 1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < kLines; ++i) painter.drawPolyline(lines.data() + i * 3, 3);
    }
    // Counts single shapes, 100,000 per iteration, as RunSymbols does, so the items per second can
    // be compared directly.
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void BM_QPainterSameShapes(benchmark::State& state) { RunQPainter(state, false); }
BENCHMARK(BM_QPainterSameShapes)->Unit(benchmark::kMillisecond);

void BM_QPainterSameShapesAntiAliased(benchmark::State& state) { RunQPainter(state, true); }
BENCHMARK(BM_QPainterSameShapesAntiAliased)->Unit(benchmark::kMillisecond);

}  // namespace
