// The program's start-up on the sample data set, offscreen, up to the first
// painted chart: the data folder's projects read and deciphered, the chart
// attached to a document and its view, and the view painted at 1920x1080.
// Beside it, its floor: the same files only read into memory. Then, on the
// open chart: the reload of the data set (Ctrl+N), the information level
// step (F10) and the night look switch (F11), each up to the repainted
// chart, beside a repaint alone.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "app/shell/kiv2_doc.h"
#include "bench/gui_bench.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/system_data.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const QString kPassword = QStringLiteral("KivSampl");

// The data folder, written once, and a settings file that points at it.
struct DataSet {
    QTemporaryDir dir;
    QString folder;
};

DataSet& Data()
{
    static DataSet* data = [] {
        StartBenchApplication("shell_startup_bench");
        InstallSampleChartServices();
        auto* d = new DataSet;
        d->folder = d->dir.path() + QStringLiteral("/charts/");
        QString error;
        if (WriteSampleChart(QStringLiteral(KIV_SOURCE_DIR "/app/tools/sample_chart/data"), d->folder,
                             kPassword, &error) != 1) {
            std::fprintf(stderr, "shell_startup_bench: no sample data set: %s\n", qPrintable(error));
            std::exit(1);
        }
        ZuProfile::SetFileName(d->dir.path() + QStringLiteral("/kiv2.ini"));
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), d->folder);
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), kPassword);
        return d;
    }();
    return *data;
}

void BM_StartUpToFirstPaint(benchmark::State& state)
{
    Data();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        CKiv2Doc doc;
        CKiv2View view;
        view.resize(kWidth, kHeight);
        view.SetDocument(&doc);
        doc.SetView(&view);
        SystemDataHost host;
        std::unique_ptr<QemMgr> index;
        int failures = 0;
        host.message = [](const QString&, unsigned) {};  // the notice, answered at once
        host.openDocument = [&doc]() -> CKiv2Doc* { return &doc; };
        host.quit = [&failures] { ++failures; };
        host.setIndexProject = [&index](std::unique_ptr<QemMgr> p) { index = std::move(p); };
        host.setVersionText = [](const QString&) {};
        host.postCommand = [](unsigned) {};
        AreaTable areas;
        if (LoadSystemDataSet(host, areas) != 1 || failures) {
            state.SkipWithError("the sample data set did not load");
            break;
        }
        view.SetClientRect(FRect(0, 0, kWidth - 1, kHeight - 1), 0, 0);
        std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
        view.RenderToDC(dc.get(), &doc, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(image.constBits());
        view.SetDocument(nullptr);
        CKiv2View::SetStartupHold(0);
    }
}
BENCHMARK(BM_StartUpToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A document and its view with the sample data set loaded.
struct OpenChart {
    CKiv2Doc doc;
    CKiv2View view;
    SystemDataHost host;
    std::unique_ptr<QemMgr> index;
    AreaTable areas;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};

    OpenChart()
    {
        view.resize(kWidth, kHeight);
        view.SetDocument(&doc);
        doc.SetView(&view);
        host.message = [](const QString&, unsigned) {};
        host.openDocument = [this]() -> CKiv2Doc* { return &doc; };
        host.quit = [] {};
        host.setIndexProject = [this](std::unique_ptr<QemMgr> p) { index = std::move(p); };
        host.setVersionText = [](const QString&) {};
        host.postCommand = [](unsigned) {};
    }
    ~OpenChart()
    {
        view.SetDocument(nullptr);
        CKiv2View::SetStartupHold(0);
    }
    bool Load() { return LoadSystemDataSet(host, areas) == 1; }
    void Paint()
    {
        view.SetClientRect(FRect(0, 0, kWidth - 1, kHeight - 1), 0, 0);
        std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
        view.RenderToDC(dc.get(), &doc, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
};

// Runs `step` and repaints, per iteration, on a chart opened once.
template <class Step>
void RunOnOpenChart(benchmark::State& state, Step step)
{
    Data();
    OpenChart chart;
    if (!chart.Load()) {
        state.SkipWithError("the sample data set did not load");
        return;
    }
    chart.Paint();
    for (auto _ : state) {
        if (!step(chart)) {
            state.SkipWithError("the step failed");
            break;
        }
        chart.Paint();
    }
}

void BM_Repaint(benchmark::State& state)
{
    RunOnOpenChart(state, [](OpenChart&) { return true; });
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReloadCtrlN(benchmark::State& state)
{
    RunOnOpenChart(state, [](OpenChart& chart) { return chart.Load(); });
}
BENCHMARK(BM_ReloadCtrlN)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InfoLevelF10(benchmark::State& state)
{
    RunOnOpenChart(state, [](OpenChart& chart) { return chart.doc.RunCommand(42410, {}) == 1; });
}
BENCHMARK(BM_InfoLevelF10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NightModeF11(benchmark::State& state)
{
    RunOnOpenChart(state, [](OpenChart& chart) { return chart.doc.RunCommand(42415, {}) == 1; });
}
BENCHMARK(BM_NightModeF11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DataSetFilesRead(benchmark::State& state)
{
    DataSet& d = Data();
    int64_t bytes = 0;
    for (auto _ : state) {
        QDirIterator it(d.folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray all = file.readAll();
            bytes += all.size();
            benchmark::DoNotOptimize(all.constData());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DataSetFilesRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
