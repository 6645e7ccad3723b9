// The sample chart as the shell's benchmarks see it: an offscreen
// application, the sample project built once from the source data, and a
// document that hands it to the views.

#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include "app/shell/index_map.h"
#include "app/shell/kiv2_qem_paint.h"
#include "bench/gui_bench.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/main_frame.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"

namespace sample_bench {

class Document : public ViewDocument {
public:
    std::unique_ptr<QemMgr> project;
    int renders = 0;  // chart renders asked of the document's painter
    QemMgr* GetQemMgr() override { return project.get(); }
    bool IsReady() override { return project != nullptr; }
    void SetupPainter(Kiv2QemPaint& painter) override
    {
        if (painter.GetPart() != Kiv2QemPaint::Part::kMoving) ++renders;
    }
    void DrawFlagMarks(Kiv2QemPaint&) override {}
    double GetMagneticDeclination(const _FPOINT&) override { return 0; }
    double GetSourceChartScale(const _FPOINT&) override { return 0; }
};

// The document of the sample chart, made on first use. A benchmark without
// the chart would measure an empty view as if it were the chart's: the run
// ends with the reason instead.
inline Document& SampleDocument(const char* benchName)
{
    static Document* doc = [benchName] {
        StartBenchApplication(benchName);
        ZuProfile::SetFileName(QStringLiteral("@None"));
        InstallSampleChartServices();
        auto* d = new Document;
        const QString source = QStringLiteral(KIV_SOURCE_DIR "/app/tools/sample_chart/data");
        SampleSource sample;
        QString error;
        if (ReadSampleSource(source, sample, &error))
            d->project = BuildSampleMainProject(sample, QStringLiteral("1"), &error);
        if (!d->project) {
            std::fprintf(stderr, "%s: no sample chart from %s: %s\n", benchName, qPrintable(source),
                         qPrintable(error));
            std::exit(1);
        }
        return d;
    }();
    return *doc;
}

// A shown view of the document at the size, zoomed to the whole chart.
inline std::unique_ptr<CKiv2View> MakeView(Document& doc, int width, int height)
{
    auto view = std::make_unique<CKiv2View>();
    view->resize(width, height);
    view->SetDocument(&doc);
    view->SetClientRect(FRect(0, 0, width - 1, height - 1), 0, 0);
    view->ZoomToFullExtent();
    view->show();
    QApplication::processEvents();
    return view;
}

// A main frame of `size` around a new view of `doc`, as the program shows
// it, its index map in live-chart mode (the overview paints the chart a
// second time around the view), shown or hidden. The bar, or null with the
// bench skipped when the frame has none.
inline IndexMapBar* FrameWithLiveIndexMap(benchmark::State& state, CMainFrame& frame, ViewDocument* doc,
                                          QSize size, bool indexShown, CKiv2View*& view)
{
    frame.OnCreate();
    view = new CKiv2View;
    view->SetMainFrame(&frame);
    view->SetDocument(doc);
    frame.OnCreateClient(view);
    frame.resize(size);
    frame.show();
    IndexMapBar* bar = frame.GetIndexMapBar();
    if (!bar) {
        state.SkipWithError("the frame has no index map");
        return nullptr;
    }
    bar->GetIndexWnd()->SetLiveChart(true);
    bar->setVisible(indexShown);
    QApplication::processEvents();
    return bar;
}

}  // namespace sample_bench
