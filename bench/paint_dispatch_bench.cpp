// The main paint pass over a generated 50-layer project (2,000 arcs of 10
// vertices per layer, pens by render key): dispatch, style lookups and pen
// resolution with the arc painter, beside plain QPainter drawing the same
// pre-projected polylines. The gap is what the pass costs per frame and
// per element.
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

namespace {

// Spreads 100,000 short arcs over 50 layers and times painting the project against drawing the
// same lines directly. Project creates the layers and, while generating each arc, also stores its
// device polyline. BM_Draw begins a new paint in each iteration, so the setup of the paint is part
// of its time. BM_QPainterPolylines walks the stored lines in creation order and works out the pen
// from the position in the list.
constexpr int kLayers = 50, kArcsPerLayer = 2000, kVertices = 10;
constexpr int kWidth = 1920, kHeight = 1080;

struct Project {
    QemMgr project{1};
    std::vector<QPolygonF> device;

    Project()
    {
        DispModeParams& mode = *project.GetDispMode()->GetParams();
        // One layer becomes current and the other 49 do not, so arc lines are switched on for both
        // the foreground and the background display.
        mode.Foreground.ArcLine = mode.Background.ArcLine = 1;
        auto* palette = new RenderParams;
        ArcPen base;
        base.Range0 = 100;
        base.Range1 = 113;
        palette->AddArcPens(&base, 1, false);
        project.SetSystemPaletteObject(palette);
        auto* params = new RenderParams;
        params->SetTitle(QStringLiteral("Pens"));
        for (int k = 1; k <= 8; ++k) {
            ArcPen p;
            p.Range0 = p.Range1 = k;
            // Equal bytes make a grey that reads the same in either byte order: key 8 gives
            // 0x808080, the QColor(128, 128, 128) of the QPainter side.
            p.Color = 0x101010u * uint32_t(k);
            p.Width = 0.1f * k;
            p.GdiplusFlag = 1;
            params->AddArcPens(&p, 1, false);
        }
        project.AddRenderParams(params);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<_FPOINT> pts(kVertices);
        for (int l = 0; l < kLayers; ++l) {
            auto* layer = new QemLayer;
            layer->SetTitle(QStringLiteral("L%1").arg(l));
            layer->SetVisible(1);
            project.AddLayer(layer);
            // Shape 0 is turned on in both displays of the layer, index 0 being the foreground,
            // because the same loop sets up the current layer and the others.
            for (int bk = 0; bk < 2; ++bk) {
                LayerDisp disp = *layer->GetLayerDisp(1, bk);
                disp.LDShape[0] = 1;
                layer->SetLayerDisp(1, bk, disp);
            }
            layer->SetRenderTitle(1, QStringLiteral("Pens"));
            auto* db = NewRenderKeyDb();
            layer->SetElmDb(1, db, 1);
            for (int a = 0; a < kArcsPerLayer; ++a) {
                double x = u(random) * kWidth, y = u(random) * kHeight;
                QPolygonF line;
                for (int i = 0; i < kVertices; ++i) {
                    pts[size_t(i)] = _FPOINT(x, y, 0);
                    // The stored line is already flipped to image rows and keeps its fractions, so
                    // the QPainter loop has no projection to do.
                    line << QPointF(x, kHeight - y);
                    x += (u(random) - 0.5) * 20;
                    y += (u(random) - 0.5) * 20;
                }
                const int32_t id = layer->AddArc(pts.data(), kVertices, -1);
                // Keys restart at 1 in each layer, while the QPainter side counts straight
                // through. They agree because 2,000 is a multiple of 8: arc 3 of layer 1 has key
                // 4, and its list index 2003 gives 1 + 2003 % 8 = 4. Keep kArcsPerLayer a multiple
                // of 8.
                db->SetValueInt(0, id, 1 + (a % 8));
                device.push_back(line);
            }
            if (l == 0) project.SetCurLayer(layer->GetId(), 0);
        }
    }
};

Project& TheProject() { return GuiBenchScene<Project>("paint_dispatch_bench"); }

void BM_Draw(benchmark::State& state)
{
    Project& p = TheProject();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    for (auto _ : state) {
        QemPaint paint;
        // The null graphics object means that the paint goes through the device context alone.
        BeginPixelPaint(paint, nullptr, dc.get(), &p.project, kWidth, kHeight);
        paint.Draw();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["ns_per_arc"] =
        benchmark::Counter(double(kLayers) * kArcsPerLayer,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

void BM_QPainterPolylines(benchmark::State& state)
{
    Project& p = TheProject();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        for (size_t i = 0; i < p.device.size(); ++i) {
            const int k = 1 + int(i % 8);
            // The pen is set for each line, since neighbouring lines differ in key. Widths are 0.1
            // mm times the key with a floor of one pixel: key 2 gives 1.0, key 8 about 3.02.
            painter.setPen(QPen(QColor(16 * k, 16 * k, 16 * k), std::max(1.0, 0.1 * k * 96 / 25.4)));
            painter.drawPolyline(p.device[i]);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["ns_per_arc"] =
        benchmark::Counter(double(kLayers) * kArcsPerLayer,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QPainterPolylines)->Unit(benchmark::kMillisecond);

}  // namespace
