// The arc painter's line pass over 100,000 coastline-like arcs (50
// vertices, three pens by render key) at 1920 x 1080, through the device
// context and through the anti-aliased surface, beside plain QPainter
// stroking the same device polylines with one path per pen.
#include <cmath>
#include <memory>
#include <random>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <benchmark/benchmark.h>

#include "bench/paint_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// Builds one synthetic project and strokes it two ways so that the times can be compared. Chart
// fills the layer, the pens and the render-key database, and both benchmarks get that scene from
// TheChart. BM_DrawArcs times whole paints; BM_QPainterPaths runs one untimed paint for its map
// transform, sorts the projected arcs into three paths and times the stroking alone. Pen colours
// and widths are written out on both sides and must be changed together.
constexpr int kArcs = 100000;
constexpr int kVertices = 50;
constexpr int kWidth = 1920, kHeight = 1080;

// Pens are reached by title and key: element kind 1 is given the title CoastPens, the parameter
// set of that title holds keys 1 to 3, and database field 0 stores one of those keys for each arc.
// Changing a title or key in one place breaks the link.
struct Chart {
    QemMgr project{1};
    QemLayer* layer = nullptr;
    std::vector<std::vector<QPointF>> device;  // the same arcs in device units
    std::vector<int> keys;

    Chart()
    {
        layer = AddCurrentLayer(project, QStringLiteral("Coast"));
        project.GetDispMode()->GetParams()->Foreground.ArcLine = 1;
        ShowFirstShape(layer, 1);
        auto* palette = new RenderParams;
        ArcPen base;
        base.Range0 = base.Range1 = 100;
        palette->AddArcPens(&base, 1, false);
        project.SetSystemPaletteObject(palette);
        auto* params = new RenderParams;
        params->SetTitle(QStringLiteral("CoastPens"));
        // COLORREF keeps red in the low byte: 0x804000 is red 0, green 64, blue 128, which
        // BM_QPainterPaths writes as QColor(0, 64, 128).
        const COLORREF colours[3] = {0x000000, 0x804000, 0x0000C0};
        for (int k = 0; k < 3; ++k) {
            ArcPen p;
            p.Range0 = p.Range1 = k + 1;
            p.Color = colours[k];
            p.Width = 0.1f + 0.1f * k;
            p.GdiplusFlag = 0;
            params->AddArcPens(&p, 1, false);
        }
        project.AddRenderParams(params);
        layer->SetRenderTitle(1, QStringLiteral("CoastPens"));
        auto* db = NewRenderKeyDb();
        layer->SetElmDb(1, db, 1);

        std::mt19937 random(7);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<_FPOINT> pts(kVertices);
        for (int a = 0; a < kArcs; ++a) {
            double x = u(random) * kWidth, y = u(random) * kHeight, dir = u(random) * 6.283;
            for (int i = 0; i < kVertices; ++i) {
                pts[size_t(i)] = _FPOINT(x, y, 0);
                // The heading turns by at most 0.4 radian and a step is 4 map units, so 50
                // vertices make a smooth walk of 49 * 4 = 196 units. Nothing clamps it to the
                // picture.
                dir += (u(random) - 0.5) * 0.8;
                x += std::cos(dir) * 4;
                y += std::sin(dir) * 4;
            }
            const int32_t id = layer->AddArc(pts.data(), kVertices, -1);
            const int key = 1 + a % 3;
            db->SetValueInt(0, id, key);
            keys.push_back(key);
        }
    }
};

Chart& TheChart() { return GuiBenchScene<Chart>("paint_arcs_bench"); }

void Bind(QemPaint& paint, Chart& chart, CDC* dc, ZuGdi* gdi)
{
    BeginPixelPaint(paint, gdi, dc, &chart.project, kWidth, kHeight);
}

void BM_DrawArcs(benchmark::State& state, bool antiAliased)
{
    Chart& chart = TheChart();
    TimePaints(state, kWidth, kHeight, antiAliased,
               [&](QemPaint& paint, CDC* dc, ZuGdi* gdi) { Bind(paint, chart, dc, gdi); });
    // The library multiplies by the iterations, divides by the time and inverts, giving seconds
    // per arc: 50 ms a paint over 100,000 arcs is 5e-7, or 500 ns.
    state.counters["ns_per_arc"] = benchmark::Counter(
        double(kArcs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_DrawArcs, gdi, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawArcs, gdiplus, true)->Unit(benchmark::kMillisecond);

void BM_QPainterPaths(benchmark::State& state, bool antiAliased)
{
    Chart& chart = TheChart();
    // The same device polylines, one path per pen.
    QemPaint paint;
    QImage probe(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> probeDc = CDC::FromImage(&probe);
    Bind(paint, chart, probeDc.get(), nullptr);
    paint.Draw();
    QPainterPath paths[3];
    for (int a = 0; a < kArcs; ++a) {
        // Relies on arc ids counting from 1 in insertion order, so that arc a + 1 goes with
        // keys[a].
        const LayerArc* arc = chart.layer->GetArc(a + 1);
        QPolygonF line;
        for (int i = 0; i < arc->Count; ++i) {
            POINT d;
            paint.MapToDevice(arc->AP[i], d);
            line << QPointF(d.x, d.y);
        }
        // Keys 1 to 3 select paths 0 to 2. addPolygon starts a new open subpath, so separate arcs
        // are not joined.
        paths[chart.keys[size_t(a)] - 1].addPolygon(line);
    }
    const QColor colours[3] = {QColor(0, 0, 0), QColor(0, 64, 128), QColor(192, 0, 0)};
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antiAliased);
        for (int k = 0; k < 3; ++k) {
            // Millimetres become pixels at 96 dpi with a floor of one pixel: 0.1 and 0.2 mm give
            // 1.0, 0.3 mm gives about 1.13.
            p.setPen(QPen(colours[k], std::max(1.0, (0.1 + 0.1 * k) * 96 / 25.4)));
            p.drawPath(paths[k]);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK_CAPTURE(BM_QPainterPaths, aliased, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterPaths, antialiased, true)->Unit(benchmark::kMillisecond);

}  // namespace
