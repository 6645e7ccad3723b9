// Position texts in degrees and minutes ("N35:07.50 E139:45.12"): ours
// beside GeographicLib's DMS, what a program would otherwise call to write
// and read such texts.

#include <benchmark/benchmark.h>

#include <GeographicLib/DMS.hpp>
#include <string>
#include <vector>

#include "app/shell/position_text.h"

namespace {

// Times the writing and reading of latitude and longitude texts, ours and GeographicLib's, over
// the same 1,024 positions, which run from 122 E 24 N to about 139.7 E 36.2 N. The loops pick a
// position with i & 1023, which wraps to 0 after the last one, so the count here and that mask
// must change together. The parsing benchmarks write their texts before the timed loop, each with
// its own library's formatter.
std::vector<_FPOINT> Positions()
{
    std::vector<_FPOINT> points;
    for (int i = 0; i < 1024; ++i) points.emplace_back(122.0 + (i * 0.01731), 24.0 + (i * 0.01193));
    return points;
}

void BM_FormatLatLon_Kiv(benchmark::State& state)
{
    const std::vector<_FPOINT> points = Positions();
    size_t i = 0;
    for (auto _ : state) {
        QString text = FormatLatLon(points[i++ & 1023], 2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatLatLon_Kiv);

void BM_FormatLatLon_GeographicLib(benchmark::State& state)
{
    using GeographicLib::DMS;
    const std::vector<_FPOINT> points = Positions();
    size_t i = 0;
    for (auto _ : state) {
        const _FPOINT& p = points[i++ & 1023];
        // Latitude is y and goes first. Two Encode calls and the joining are timed together, as
        // FormatLatLon returns both halves in one text.
        std::string text = DMS::Encode(p.y, DMS::MINUTE, 2, DMS::LATITUDE, ':') + ' ' +
                           DMS::Encode(p.x, DMS::MINUTE, 2, DMS::LONGITUDE, ':');
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatLatLon_GeographicLib);

void BM_ParseLatLon_Kiv(benchmark::State& state)
{
    std::vector<QString> texts;
    // Four decimals of a minute here, against two in the writing benchmark, so the parser reads
    // longer texts.
    for (const _FPOINT& p : Positions()) texts.push_back(FormatLatLon(p, 4));
    size_t i = 0;
    for (auto _ : state) {
        _FPOINT p;
        benchmark::DoNotOptimize(ParseLatLon(texts[i++ & 1023], p));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ParseLatLon_Kiv);

void BM_ParseLatLon_GeographicLib(benchmark::State& state)
{
    using GeographicLib::DMS;
    // Kept as pairs because DecodeLatLon takes the two halves as separate strings; no splitting
    // falls into the timed loop.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const _FPOINT& p : Positions())
        texts.emplace_back(DMS::Encode(p.y, DMS::MINUTE, 4, DMS::LATITUDE, ':'),
                           DMS::Encode(p.x, DMS::MINUTE, 4, DMS::LONGITUDE, ':'));
    size_t i = 0;
    for (auto _ : state) {
        const auto& t = texts[i++ & 1023];
        double lat = 0, lon = 0;
        DMS::DecodeLatLon(t.first, t.second, lat, lon);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lon);
    }
}
BENCHMARK(BM_ParseLatLon_GeographicLib);

}  // namespace
