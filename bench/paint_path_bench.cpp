// The renderer's polyline path against plain QPainter: 100k map polylines
// of 10 vertices (half of them off the view) clipped, mapped, collapsed and
// stroked into a 1920x1080 image, beside drawPolyline of the same points
// projected beforehand; one vertex mapped by the paint against
// QTransform::map; and a painter's construction with its view set-up.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include "bench/gui_bench.h"
#include "bench/paint_bench.h"
#include "engine/paint/qem_paint.h"
#include "platform/gfx/device_context.h"

namespace {

// Compares the painter with plain Qt at three levels: whole polylines, single points, and the cost
// of getting a painter ready. All runs but the last draw their input from one Fixture of map
// points, made once before any timing. The painter gets map coordinates and does its own mapping
// and clipping, while the polyline run with QPainter gets integer device points prepared outside
// its loop.
constexpr int kLines = 100000;
constexpr int kVertices = 10;

struct Fixture {
    std::vector<_FPOINT> points;  // kLines * kVertices map points
    Fixture()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> start(0, 1920), step(-15, 15);
        points.reserve(size_t(kLines * kVertices));
        for (int i = 0; i < kLines; ++i) {
            // Every other line starts beyond the view's right edge.
            double x = start(rng) + (i % 2 ? 4000 : 0), y = start(rng) * 1080 / 1920;
            for (int v = 0; v < kVertices; ++v) {
                points.emplace_back(x, y);
                // Nine steps of at most 15 lie between a line's first and last vertex, so it
                // strays by no more than 135. An odd line, starting at x 4000 or more, stays
                // beyond 3865 and never enters the 1920-wide view.
                x += step(rng);
                y += step(rng);
            }
        }
    }
};

const Fixture& Data() { return GuiBenchScene<Fixture>("paint_path_bench"); }

void BM_PaintPath(benchmark::State& state)
{
    const auto& pts = Data().points;
    QImage image(1920, 1080, QImage::Format_RGB32);
    auto dc = CDC::FromImage(&image);
    QemPaint paint;
    SetFullHdView(paint);
    paint.SetOutput(dc.get(), nullptr, 0);
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            const _FPOINT* p = pts.data() + size_t(i * kVertices);
            // Each line begins with a reset and a move, so it is not joined to the end of the one
            // before.
            paint.ResetPathCursor();
            paint.PathMoveTo(p[0]);
            for (int v = 1; v < kVertices; ++v) paint.PathLineTo(p[v]);
            paint.StrokePath();
        }
    }
    // An item is a vertex, 1,000,000 per iteration, in both polyline runs, so their rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kLines * kVertices);
}
BENCHMARK(BM_PaintPath)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawPolyline(benchmark::State& state)
{
    const auto& pts = Data().points;
    // Map y grows upwards and image y downwards, so a map y of 80 becomes 1000.
    std::vector<QPoint> device(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        device[i] = QPoint(RoundToInt(pts[i].x), RoundToInt(1080 - pts[i].y));
    QImage image(1920, 1080, QImage::Format_RGB32);
    // One painter serves the whole run, so its set-up is not timed.
    QPainter painter(&image);
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i) painter.drawPolyline(device.data() + i * kVertices, kVertices);
    state.SetItemsProcessed(state.iterations() * kLines * kVertices);
}
BENCHMARK(BM_QPainterDrawPolyline)->Unit(benchmark::kMillisecond);

void BM_MapToDevice(benchmark::State& state)
{
    QemPaint paint;
    SetFullHdView(paint);
    const auto& pts = Data().points;
    size_t i = 0;
    for (auto _ : state) {
        POINT out;
        // The index wraps at the end of the points, so the loop may run for any number of
        // iterations.
        paint.MapToDevice(pts[i++ % pts.size()], out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MapToDevice);

void BM_QTransformMap(benchmark::State& state)
{
    // Maps (x, y) to (x, 1080 - y), the same flip as in the polyline run.
    const QTransform t(1, 0, 0, -1, 0, 1080);
    const auto& pts = Data().points;
    size_t i = 0;
    for (auto _ : state) {
        const QPointF p = t.map(QPointF(pts[i % pts.size()].x, pts[i % pts.size()].y));
        ++i;
        // toPoint rounds to integers, so the result is of the same kind as the POINT filled by
        // MapToDevice.
        benchmark::DoNotOptimize(p.toPoint());
    }
}
BENCHMARK(BM_QTransformMap);

void BM_ConstructAndSetUp(benchmark::State& state)
{
    // No points are used here; the call makes sure the shared set-up is done before the first
    // painter is built.
    Data();
    for (auto _ : state) {
        QemPaint paint;
        SetFullHdView(paint);
        benchmark::DoNotOptimize(paint.GetMapClipRect());
    }
}
BENCHMARK(BM_ConstructAndSetUp);

}  // namespace
