// The one benchmark program: every comparison in bench/ registers itself
// here, and --benchmark_filter picks which run.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <functional>
#include <utility>
#include <vector>

#include "bench/gui_bench.h"

namespace {

std::vector<std::function<void()>>& ExitWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

}  // namespace

void AtBenchExit(std::function<void()> work) { ExitWork().push_back(std::move(work)); }

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Widgets first, newest first, then the application they need.
    auto& work = ExitWork();
    while (!work.empty()) {
        auto last = std::move(work.back());
        work.pop_back();
        last();
    }
    delete QCoreApplication::instance();
    return 0;
}
