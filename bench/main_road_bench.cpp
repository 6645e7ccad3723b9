// The sample chart in the map view at 1920 x 1080: a full redraw through the
// renderer, beside plain QPainter drawing the same paths already projected to
// the device (every polygon filled but the index frame's, which the chart
// leaves hollow; every arc stroked; each layer one path),
// and the repaint of a view whose chart did not change (the cached picture
// copied to the window).
#include <algorithm>
#include <memory>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <benchmark/benchmark.h>

#include "app/shell/kiv2_view.h"
#include "bench/sample_chart_bench.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Fixture {
    sample_bench::Document& doc;
    std::unique_ptr<CKiv2View> view;
};

Fixture& Data()
{
    static Fixture* f = [] {
        sample_bench::Document& doc = sample_bench::SampleDocument("main_road_bench");
        return new Fixture{doc, sample_bench::MakeView(doc, kWidth, kHeight)};
    }();
    return *f;
}

// Each layer's polygons and arcs as device paths, made once.
struct DevicePaths {
    std::vector<QPainterPath> fills, strokes;
    size_t vertices = 0;
};

DevicePaths ProjectedPaths()
{
    Fixture& f = Data();
    DevicePaths out;
    QemMgr& project = *f.doc.project;
    std::vector<_FPOINT> pts;
    std::vector<uint8_t> starts;
    const auto toDevice = [&](const _FPOINT& w) {
        _FPOINT d;
        f.view->WorldToDevice(w, d);
        ++out.vertices;
        return QPointF(d.x, d.y);
    };
    for (int i = 0; i < project.GetLayerCount(); ++i) {
        QemLayer* layer = project.GetLayerAt(i);
        if (!layer || !layer->IsVisible()) continue;
        QPainterPath fill, stroke;
        const bool hollow = layer->GetTitle() == SampleChartNames::kIndex;
        for (int32_t row = 0; !hollow && row <= layer->GetPolCountEx(); ++row) {
            pts.clear(), starts.clear();
            if (layer->GetPolRings(row, pts, 1, 0, &starts) != 1) continue;
            for (size_t k = 0; k < pts.size(); ++k) {
                if (k == 0 || (k < starts.size() && starts[k]))
                    fill.moveTo(toDevice(pts[k]));
                else
                    fill.lineTo(toDevice(pts[k]));
            }
            fill.closeSubpath();
        }
        for (int32_t id = 1; id <= layer->GetArcCountEx(); ++id) {
            pts.clear();
            if (layer->AppendArcPointsVec(id, pts) != 1) continue;
            stroke.moveTo(toDevice(pts[0]));
            for (size_t k = 1; k < pts.size(); ++k) stroke.lineTo(toDevice(pts[k]));
        }
        if (!fill.isEmpty()) out.fills.push_back(fill);
        if (!stroke.isEmpty()) out.strokes.push_back(stroke);
    }
    return out;
}

// The renderer: every pass over every layer into a fresh frame.
void BM_FullRedrawRenderer(benchmark::State& state)
{
    Fixture& f = Data();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
        f.view->RenderToDC(dc.get(), &f.doc, kWidth, kHeight, 0, 0);
    }
}
BENCHMARK(BM_FullRedrawRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plain QPainter: the same paths, already on the device.
void BM_FullRedrawQPainter(benchmark::State& state)
{
    const DevicePaths paths = ProjectedPaths();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const bool antialiased = state.range(0) != 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.setPen(Qt::NoPen);
        // Sea first, then land, as the chart draws them.
        const QColor colours[] = {QColor(0xD2, 0xEA, 0xF8), QColor(0xF5, 0xDC, 0x96)};
        for (size_t i = 0; i < paths.fills.size(); ++i) {
            p.setBrush(colours[std::min<size_t>(i, 1)]);
            p.drawPath(paths.fills[i]);
        }
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(Qt::NoBrush);
        for (const QPainterPath& path : paths.strokes) p.drawPath(path);
    }
    state.counters["vertices"] = double(paths.vertices);
}
BENCHMARK(BM_FullRedrawQPainter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window shown again while the chart stands still: no chart render.
void BM_UnchangedViewRepaint(benchmark::State& state)
{
    Fixture& f = Data();
    f.view->Redraw(1);
    const int before = f.doc.renders;
    for (auto _ : state) f.view->repaint();
    state.counters["chart_renders"] = double(f.doc.renders - before);
}
BENCHMARK(BM_UnchangedViewRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
