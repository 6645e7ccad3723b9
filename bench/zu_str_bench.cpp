// Number texts and zlib block wrappers against what a user would otherwise
// pick: a plain "%.15g" formatter, and zlib's own compress/uncompress.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <QtCore/QByteArray>
#include <zlib.h>

#include "util/core/zu_str_number.h"
#include "util/gfx/zu_compress.h"

namespace {

// The fixed seed gives both number benchmarks the same 4096 values. Dividing by 7 leaves long
// fractions, so the formatters seldom meet a short decimal. The count must stay a power of two
// matching the 4095 mask in the loops.
std::vector<double> Numbers()
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(4096);
    for (double& x : v) x = d(rng) / 7.0;
    return v;
}

void BM_FormatDouble(benchmark::State& state)
{
    const auto v = Numbers();
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division: after 4095 comes 4096 & 4095 = 0.
        benchmark::DoNotOptimize(ZuStr::FormatDouble(v[i++ & 4095], 10));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormatDouble);

void BM_Printf15g(benchmark::State& state)
{
    const auto v = Numbers();
    size_t i = 0;
    char buf[64];
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%.15g", v[i++ & 4095]);
        // Building the QString is timed too, so the figure covers producing the text as well as
        // formatting the digits.
        benchmark::DoNotOptimize(QString::fromLatin1(buf));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Printf15g);

// Seeded alike on each call, so the four zlib benchmarks work on identical bytes. A round adds at
// most 8 bytes (five digits, a comma, two raw bytes), so the result passes 4 MB by 7 bytes at
// most.
QByteArray Payload()
{
    // Layer-like data: coordinates as text and binary noise, 4 MB.
    QByteArray b;
    std::mt19937 rng(3);
    while (b.size() < 4 * 1024 * 1024) {
        b += QByteArray::number(static_cast<int>(rng() % 100000)) + ",";
        const uint32_t r = rng();
        b.append(reinterpret_cast<const char*>(&r), 2);
    }
    return b;
}

void BM_ZuDeflate(benchmark::State& state)
{
    const QByteArray in = Payload();
    // CompressMemory is not told the capacity, so the room for data that grows must be provided
    // here.
    QByteArray out(in.size() + 4096, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuCompress::CompressMemory(out.data(), in.constData(), in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_ZuDeflate)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress(benchmark::State& state)
{
    const QByteArray in = Payload();
    QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(in.size()))), '\0');
    for (auto _ : state) {
        // compress reads n as the capacity and overwrites it with the compressed length, so each
        // pass must reset it.
        uLongf n = static_cast<uLongf>(out.size());
        compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.constData()),
                 static_cast<uLong>(in.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);

void BM_ZuInflate(benchmark::State& state)
{
    const QByteArray in = Payload();
    QByteArray z(in.size() + 4096, '\0');
    // Compressed once, outside the timed loop; only the zn bytes in use are handed to the decoder,
    // not the whole buffer.
    const uint32_t zn = ZuCompress::CompressMemory(z.data(), in.constData(), in.size());
    QByteArray out(in.size(), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuCompress::UncompressMemory(out.data(), z.constData(), zn, out.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_ZuInflate)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    const QByteArray in = Payload();
    QByteArray z(static_cast<qsizetype>(compressBound(static_cast<uLong>(in.size()))), '\0');
    uLongf zn = static_cast<uLongf>(z.size());
    compress(reinterpret_cast<Bytef*>(z.data()), &zn, reinterpret_cast<const Bytef*>(in.constData()),
             static_cast<uLong>(in.size()));
    QByteArray out(in.size(), '\0');
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.constData()),
                   zn);
        benchmark::DoNotOptimize(n);
    }
    // Counts the bytes restored, not the zn bytes read, so the rate compares directly with the
    // compression figures.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
