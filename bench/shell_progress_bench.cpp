// A long load of 1,000,000 items reporting its progress: through the main
// frame's status-bar progress (bar with elapsed and estimated times), through
// Qt's own QProgressDialog (what a program would otherwise pick), and with no
// progress at all. Reports are spaced by the progress's update mask.

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QProgressDialog>
#include <memory>

#include "app/shell/main_frame.h"
#include "app/shell/main_progress.h"
#include "bench/gui_bench.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kItems = 1000000;

// The shown main frame, made once. It dies after the last benchmark with the
// application still there (see AtBenchExit).
struct Desktop {
    Desktop()
    {
        StartBenchApplication("shell_progress_bench");
        ZuProfile::SetFileName(dir.path() + QStringLiteral("/bench.ini"));
        frame = std::make_unique<CMainFrame>();
        frame->PreCreateWindow();
        frame->LoadFrame();
        frame->show();
    }
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
};

Desktop& TheDesktop()
{
    static Desktop* desktop = [] {
        auto* d = new Desktop;
        AtBenchExit([d] { delete d; });
        return d;
    }();
    return *desktop;
}

// The work of one item: enough to keep the loop honest.
inline uint64_t Item(uint64_t acc, int i) { return acc * 6364136223846793005ULL + uint64_t(i); }

void BM_Load_NoProgress(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t acc = 1;
        for (int i = 0; i < kItems; ++i) acc = Item(acc, i);
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_Load_NoProgress)->Unit(benchmark::kMillisecond);

void BM_Load_MainProgress(benchmark::State& state)
{
    TheDesktop();
    for (auto _ : state) {
        CMainProgress progress;
        progress.Begin(PaneProgressState::kBarWithTimes, 1, -1, -1, -1);
        const unsigned mask = progress.GetUpdateMask(kItems);
        uint64_t acc = 1;
        for (int i = 0; i < kItems; ++i) {
            acc = Item(acc, i);
            if (ZuProgress::IsReportRow(unsigned(i), mask) && progress.SetPos(i, kItems)) break;
        }
        progress.End();
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_Load_MainProgress)->Unit(benchmark::kMillisecond);

void BM_Load_QProgressDialog(benchmark::State& state)
{
    TheDesktop();
    for (auto _ : state) {
        QProgressDialog dialog(QStringLiteral("Loading"), QStringLiteral("Cancel"), 0, kItems);
        dialog.setMinimumDuration(0);
        const unsigned mask = ZuProgress::UpdateMaskFor(kItems, 511, 15);
        uint64_t acc = 1;
        for (int i = 0; i < kItems; ++i) {
            acc = Item(acc, i);
            if (ZuProgress::IsReportRow(unsigned(i), mask)) {
                dialog.setValue(i);
                if (dialog.wasCanceled()) break;
            }
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_Load_QProgressDialog)->Unit(benchmark::kMillisecond);

}  // namespace
