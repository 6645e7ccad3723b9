// One pan step of the main view on the sample chart, offscreen, in a main
// frame whose index map is shown in live-chart mode (the overview paints
// the chart a second time around the view) beside the same step with the
// index map hidden.

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <memory>

#include "app/shell/index_map.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/main_frame.h"
#include "bench/sample_chart_bench.h"
#include "engine/project/qem_mgr.h"

namespace {

void BM_PanStep(benchmark::State& state)
{
    const bool indexShown = state.range(0) != 0;
    sample_bench::Document& doc = sample_bench::SampleDocument("shell_index_map_bench");
    CMainFrame frame;
    CKiv2View* view = nullptr;
    IndexMapBar* bar =
        sample_bench::FrameWithLiveIndexMap(state, frame, &doc, QSize(1400, 900), indexShown, view);
    if (!bar) return;
    const QSize size = view->size();
    view->SetClientRect(FRect(0, 0, size.width() - 1, size.height() - 1), 0, 0);
    view->ZoomToFullExtent();
    view->SetScale(view->GetScale() / 4, 0, 0);
    view->Redraw(1);
    QApplication::processEvents();
    const int indexPaints = bar->GetIndexWnd()->GetChartPaints();
    int i = 0;
    for (auto _ : state) {
        // Right and back: every step moves the view and paints it.
        view->PanByStep((i++ % 2) ? 1 : -1, 0);
        QApplication::processEvents();
    }
    state.counters["index_paints"] = bar->GetIndexWnd()->GetChartPaints() - indexPaints;
    state.counters["steps_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    view->SetDocument(nullptr);
}

}  // namespace

BENCHMARK(BM_PanStep)->ArgName("index_shown")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
