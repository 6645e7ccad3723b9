// The application painter's own cost on a 1920x1080 view: one paint through
// Kiv2QemPaint (set-up, night background, nautical scale bar) by day and by
// night, beside the plain renderer QemPaint set up for the same view and
// its background cleared by the device context, which is what a paint
// without the application's layer would cost.

#include <benchmark/benchmark.h>

#include <QtGui/QImage>

#include "bench/gui_bench.h"
#include "app/shell/kiv2_qem_paint.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Fixture {
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    std::unique_ptr<QemMgr> project;
    ZuRotRect view;
    FRect device{0, 0, kWidth, kHeight};

    Fixture()
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image, 96);
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        project = std::make_unique<QemMgr>(1);
        project->GetDispMode()->GetParams()->ScaleBar2 = 2;
        auto* palette = new RenderParams;
        PolBrush brush;
        brush.Range0 = brush.Range1 = 200;
        palette->PolBrushes().push_back(PolBrushEntry(brush));
        project->SetSystemPaletteObject(palette);
        view.Set(139.7, 35.6, 0.2, 0.1);
    }
};

Fixture& Data() { return GuiBenchScene<Fixture>("shell_painter_bench"); }

void PaintThroughApplicationPainter(benchmark::State& state, int night)
{
    Fixture& f = Data();
    for (auto _ : state) {
        Kiv2QemPaint painter;
        painter.NightMode = night;
        painter.BeginPaint(nullptr, f.dc.get(), f.project.get(), &f.view, &f.device, &f.device, 0, 96, 25000);
        benchmark::DoNotOptimize(painter.Draw());
    }
}

void BM_Kiv2QemPaintDay(benchmark::State& state) { PaintThroughApplicationPainter(state, 0); }
void BM_Kiv2QemPaintNight(benchmark::State& state) { PaintThroughApplicationPainter(state, 1); }

void PlainRenderer(benchmark::State& state, COLORREF background)
{
    Fixture& f = Data();
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        QemPaint painter;
        painter.SetOutput(f.dc.get(), nullptr, 0);
        painter.SetView(f.view, f.device, f.device);
        painter.SetRotation(0);
        painter.SetResolution(96);
        painter.SetScale(25000);
        f.dc->FillSolidRect(all, background);
        benchmark::DoNotOptimize(painter.IsCancelled());
    }
}

void BM_PlainQemPaintDay(benchmark::State& state) { PlainRenderer(state, 0xFFFFFF); }
void BM_PlainQemPaintNight(benchmark::State& state) { PlainRenderer(state, 0); }

}  // namespace

BENCHMARK(BM_Kiv2QemPaintDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQemPaintDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kiv2QemPaintNight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQemPaintNight)->Unit(benchmark::kMicrosecond);
