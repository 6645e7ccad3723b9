// The AIS target table under a busy sea: 5,000 targets. Position reports
// go through AisTargetTable::UpdatePosition (a hash index beside the MMSI
// order that listings keep), and every paint lists the targets inside the
// view. Beside each, a plain hash map doing the same work: what a user of
// the standard library would pick.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "app/nav/ais_target_table.h"

namespace {

constexpr int kTargets = 5000;

struct Report {
    uint32_t mmsi;
    int32_t latRaw, lonRaw, sog, cog, heading;
};

// Reports spread over 2 x 2 degrees of Tokyo Bay's approaches, every target
// heard in turn.
const std::vector<Report>& Reports()
{
    // Built on the first call and kept for the whole run. The seed is fixed, so both tables are
    // fed the same reports in the same order.
    static const std::vector<Report> reports = [] {
        std::mt19937 rng(7);
        // Raw positions count 1/600000 of a degree: 34 degrees is 20,400,000, and 141 degrees,
        // 84,600,000, still fits an int32_t.
        std::uniform_int_distribution<int32_t> lat(34 * 600000, 36 * 600000), lon(139 * 600000, 141 * 600000);
        std::vector<Report> out;
        // The remainder binds before the sum, so the number is 431000000 + (i * 7919 % 1000000): i
        // = 127 gives 1005713, hence 431005713. 7919 shares no factor with 1000000, so the 5,000
        // numbers are all different, and they come out of numeric order.
        for (int i = 0; i < kTargets; ++i)
            out.push_back({431000000u + static_cast<uint32_t>(i) * 7919u % 1000000u, lat(rng), lon(rng),
                           static_cast<int32_t>(rng() % 300), static_cast<int32_t>(rng() % 3600), 90});
        return out;
    }();
    return reports;
}

// Longitude is x and latitude is y. The view is the middle 1 x 1 degree of the 2 x 2 the reports
// cover, so about a quarter of the targets are listed.
const FRect kView(139.5, 34.5, 140.5, 35.5);

// The same update a hash map would make.
struct HashTable {
    std::unordered_map<uint32_t, AisTarget> targets;
    int64_t now = 0;

    void UpdatePosition(const Report& r)
    {
        // Inserts an empty target the first time a number is heard and finds the same one
        // afterwards.
        AisTarget& t = targets[r.mmsi];
        t.mmsi = r.mmsi;
        t.lastHeard = now;
        t.lat = AisTargetTable::RawToDegrees(r.latRaw);
        t.lon = AisTargetTable::RawToDegrees(r.lonRaw);
        // 1023 is the AIS value for "speed not available"; it is stored as 0.
        t.sog = r.sog == 1023 ? 0 : r.sog;
        t.cog = r.cog;
        t.heading = r.heading;
        t.motionHeard = true;
    }
    int Collect(std::vector<const AisTarget*>& list, const FRect& rect) const
    {
        int count = 0;
        for (const auto& [mmsi, t] : targets) {
            // A target heard exactly 600 ago still counts; 601 is too old.
            if (now - t.lastHeard > 600) continue;
            if (!t.HasPosition() || t.lon < rect.x0 || t.lon > rect.x1 || t.lat < rect.y0 || t.lat > rect.y1)
                continue;
            if (t.shipType == 0 && t.navStatus == 0 && !t.motionHeard) continue;
            // The pointers lead into the map's nodes, which a rehash leaves in place; they hold
            // until the target is erased or the map goes. The list is appended to, so the caller
            // clears it first.
            list.push_back(&t);
            ++count;
        }
        return count;
    }
};

void BM_AisTable_UpdatePosition(benchmark::State& state)
{
    AisTargetTable table;
    table.SetClock([] { return int64_t{1'700'000'000}; });
    const auto& reports = Reports();
    size_t i = 0;
    // The first 5,000 iterations insert targets; after that each report updates one already there.
    for (auto _ : state) {
        const Report& r = reports[i];
        table.UpdatePosition(r.mmsi, r.latRaw, r.lonRaw, r.sog, r.cog, r.heading, 0);
        i = i + 1 == reports.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AisTable_UpdatePosition);

void BM_HashMap_UpdatePosition(benchmark::State& state)
{
    HashTable table;
    table.now = 1'700'000'000;
    const auto& reports = Reports();
    size_t i = 0;
    for (auto _ : state) {
        table.UpdatePosition(reports[i]);
        i = i + 1 == reports.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMap_UpdatePosition);

void BM_AisTable_CollectTargets(benchmark::State& state)
{
    AisTargetTable table;
    table.SetClock([] { return int64_t{1'700'000'000}; });
    for (const Report& r : Reports())
        table.UpdatePosition(r.mmsi, r.latRaw, r.lonRaw, r.sog, r.cog, r.heading, 0);
    std::vector<const AisTarget*> list;
    list.reserve(kTargets);
    for (auto _ : state) {
        list.clear();
        benchmark::DoNotOptimize(table.CollectTargets(list, &kView));
    }
    state.counters["listed"] = static_cast<double>(list.size());
}
BENCHMARK(BM_AisTable_CollectTargets);

void BM_HashMap_CollectTargets(benchmark::State& state)
{
    HashTable table;
    // Must be set before the reports go in: UpdatePosition stamps lastHeard from it, and targets
    // stamped 0 would all be too old for Collect.
    table.now = 1'700'000'000;
    for (const Report& r : Reports()) table.UpdatePosition(r);
    std::vector<const AisTarget*> list;
    list.reserve(kTargets);
    for (auto _ : state) {
        list.clear();
        benchmark::DoNotOptimize(table.Collect(list, kView));
    }
    // Taken from the last iteration. Comparing it with the other table's figure shows whether both
    // listed the same number of targets.
    state.counters["listed"] = static_cast<double>(list.size());
}
BENCHMARK(BM_HashMap_CollectTargets);

}  // namespace
