// Plain and display texts of attribute values (labels format them on every
// paint) against what a user would otherwise pick: std::to_chars and
// snprintf("%.15g"). Each iteration formats 1M values.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/db/qem_db_field.h"

namespace {

// 1 << 20 is 1,048,576 values, so one iteration walks 8 MiB of doubles or 4 MiB of integers.
constexpr size_t kCount = 1 << 20;

// Built on the first call and kept for the whole run. The fixed seed gives every real-number
// benchmark the same sequence, so their times can be compared.
const std::vector<double>& Reals()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> d(-1e5, 1e5);
        std::vector<double> out(kCount);
        // Dividing by 7 leaves values within about ±14286 whose fractions rarely end early, so
        // nearly every value needs the full run of digits.
        for (double& x : out) x = d(rng) / 7.0;
        return out;
    }();
    return v;
}

const std::vector<int32_t>& Integers()
{
    static const std::vector<int32_t> v = [] {
        std::mt19937 rng(13);
        std::uniform_int_distribution<int32_t> d(-100000000, 100000000);
        std::vector<int32_t> out(kCount);
        for (int32_t& x : out) x = d(rng);
        return out;
    }();
    return v;
}

// The value is handed over by address and its kind only by type, so T has to agree with type: the
// callers pair double with kFieldReal and int32_t with kFieldInteger.
template <class T>
void RunField(benchmark::State& state, int32_t type, const std::vector<T>& values, bool display)
{
    QemDbField field(type);
    field.Disp2 = 3;
    char16_t out[256];
    for (auto _ : state) {
        for (const T& v : values) {
            if (display)
                field.FormatDisplayText(&field, &v, out, 256);
            else
                field.FormatValue(&v, out, 256);
            // Marks the buffer as used, so the compiler can't drop the formatting as dead work.
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// Reals() is evaluated as an argument, before RunField enters its timed loop, so generating the
// numbers isn't measured here.
void BM_RealPlainText(benchmark::State& s) { RunField(s, kFieldReal, Reals(), false); }
void BM_RealDisplayText(benchmark::State& s) { RunField(s, kFieldReal, Reals(), true); }
void BM_IntegerPlainText(benchmark::State& s) { RunField(s, kFieldInteger, Integers(), false); }
void BM_IntegerDisplayText(benchmark::State& s) { RunField(s, kFieldInteger, Integers(), true); }

void BM_RealToChars(benchmark::State& state)
{
    char out[64];
    for (auto _ : state) {
        for (double v : Reals()) {
            // Without a precision argument, to_chars writes the shortest text that reads back as
            // the same double, at most 24 characters and no terminating null. "%.15g" rounds to 15
            // significant digits instead, so the two texts can differ.
            benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, v));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

void BM_RealSnprintf15g(benchmark::State& state)
{
    char out[64];
    for (auto _ : state) {
        for (double v : Reals()) benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.15g", v));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

void BM_IntegerToChars(benchmark::State& state)
{
    char out[64];
    for (auto _ : state) {
        for (int32_t v : Integers()) benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, v));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

void BM_IntegerSnprintf(benchmark::State& state)
{
    char out[64];
    for (auto _ : state) {
        for (int32_t v : Integers()) benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%d", v));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

}  // namespace

// Benchmarks run in the order they are registered. In a full run the field benchmarks come first
// in each group and build the shared vector outside their timed loops, before the to_chars and
// snprintf loops call Reals() or Integers() inside theirs.
BENCHMARK(BM_RealPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealDisplayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealSnprintf15g)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerDisplayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerSnprintf)->Unit(benchmark::kMillisecond);
