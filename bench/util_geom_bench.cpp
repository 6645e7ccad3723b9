// Geometry and decimal rounding of util/gfx beside what a Qt program would
// otherwise use: QPolygonF for clipping and point-in-polygon, and a
// "%.15g" print-and-parse round trip for decimal rounding.

#include <benchmark/benchmark.h>

#include <QtGui/QPolygonF>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "util/gfx/zu_cover_quad.h"
#include "util/gfx/zu_geom.h"

namespace {

// A wavy star ring of n vertices around (500, 500), closed.
FPointArray Ring(int n)
{
    FPointArray a;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        // The radius stays between 290 and 510 (400, give or take 80 + 30), so it is positive at
        // every angle and the ring never crosses itself.
        const double r = 400 + 80 * std::sin(17 * t) + 30 * std::cos(5 * t);
        a.Add(_FPOINT(500 + r * std::cos(t), 500 + r * std::sin(t)));
    }
    // The first vertex is repeated at the end, so Ring(100) holds 101 points, and the item counts
    // of the clipping benches use that 101.
    a.Add(a[0]);
    return a;
}

QPolygonF ToQt(const FPointArray& a)
{
    QPolygonF p;
    for (const auto& v : a) p << QPointF(v.x, v.y);
    return p;
}

std::vector<_FPOINT> Probes(int n)
{
    // The fixed seed gives both point-in-polygon benches the same probes. The ring covers about
    // half of the 1000 x 1000 square, so hits and misses are both timed.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<_FPOINT> v;
    for (int i = 0; i < n; ++i) v.emplace_back(u(rng), u(rng));
    return v;
}

// The sides lie 200 to 300 units from the ring's centre, inside or close to its smallest radius,
// so the waves cut into the window mainly towards its corners.
const FRect kClip(300, 250, 800, 700);

void BM_ClipPolygon_Zu(benchmark::State& st)
{
    const FPointArray ring = Ring(int(st.range(0)));
    FPointArray out;
    for (auto _ : st)
        benchmark::DoNotOptimize(ZuGeom::ClipPolygon(ring.GetData(), ring.GetSize(), kClip, out));
    // The rate counts input vertices, not those left after clipping, which keeps the runs of 100
    // and 10,000 comparable per vertex.
    st.SetItemsProcessed(st.iterations() * ring.GetSize());
}

void BM_ClipPolygonToRings_Zu(benchmark::State& st)
{
    const FPointArray ring = Ring(int(st.range(0)));
    std::vector<FPointVector> out;
    for (auto _ : st)
        benchmark::DoNotOptimize(ZuGeom::ClipPolygonToRings(ring.GetData(), ring.GetSize(), kClip, out));
    st.SetItemsProcessed(st.iterations() * ring.GetSize());
}

void BM_ClipPolygon_QPolygonF(benchmark::State& st)
{
    const QPolygonF ring = ToQt(Ring(int(st.range(0))));
    // QRectF wants an origin and a size where FRect holds two corners: 300, 250, 500, 450. Both
    // polygons are converted before the loop, so the conversion is not timed.
    const QPolygonF rect(QRectF(kClip.x0, kClip.y0, kClip.Width(), kClip.Height()));
    for (auto _ : st) benchmark::DoNotOptimize(ring.intersected(rect));
    st.SetItemsProcessed(st.iterations() * ring.size());
}

void BM_PointInPolygon_Zu(benchmark::State& st)
{
    const FPointArray ring = Ring(int(st.range(0)));
    const auto probes = Probes(256);
    // The mask 255 wraps this counter round the 256 probes (256 gives 0 again). That works because
    // the count is a power of two, so mask and count must change together.
    size_t i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(
            ZuGeom::PointInPolygonBuf(probes[i++ & 255], ring.GetData(), ring.GetSize()));
    st.SetItemsProcessed(st.iterations());
}

void BM_PointInPolygon_QPolygonF(benchmark::State& st)
{
    const QPolygonF ring = ToQt(Ring(int(st.range(0))));
    const auto probes = Probes(256);
    size_t i = 0;
    for (auto _ : st) {
        const _FPOINT& p = probes[i++ & 255];
        // The ring does not cross itself, so the odd-even and winding rules would give the same
        // answer here.
        benchmark::DoNotOptimize(ring.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill));
    }
    st.SetItemsProcessed(st.iterations());
}

std::vector<double> Noisy()
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    std::vector<double> v;
    // Dividing by 3 gives values up to about 333,333 in size that seldom end after a few decimals.
    // The 1024 entries match the mask 1023 in both rounding benches.
    for (int i = 0; i < 1024; ++i) v.push_back(u(rng) / 3.0);
    return v;
}

void BM_RoundDecimal_Zu(benchmark::State& st)
{
    const auto v = Noisy();
    size_t i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(ZuGeom::RoundDecimal(v[i++ & 1023]));
    st.SetItemsProcessed(st.iterations());
}

void BM_RoundDecimal_Printf15g(benchmark::State& st)
{
    const auto v = Noisy();
    size_t i = 0;
    char buf[40];
    for (auto _ : st) {
        // Fifteen significant digits: 1234.56789012345678 prints as 1234.56789012346. Sign,
        // digits, point and exponent take at most 22 characters, so the buffer is large enough.
        std::snprintf(buf, sizeof buf, "%.15g", v[i++ & 1023]);
        benchmark::DoNotOptimize(std::strtod(buf, nullptr));
    }
    st.SetItemsProcessed(st.iterations());
}

void BM_CoverQuad_QueryPoint(benchmark::State& st)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(0, 1000), s(0, 5);
    const int n = int(st.range(0));
    ZuCoverQuad q;
    q.Build(FRect(0, 0, 1000, 1000), n);
    for (int i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng);
        // Sides are below 5, so the mean area is 6.25, and 100,000 rectangles cover a point of the
        // square about 0.6 times on average.
        q.Insert(i, FRect(x, y, x + s(rng), y + s(rng)));
    }
    const auto probes = Probes(256);
    // One byte for each id inserted above, allocated before the loop so that zeroing it is not
    // timed.
    std::vector<uint8_t> marks(size_t(n), 0);
    size_t i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(q.QueryPoint(probes[i++ & 255], marks.data()));
    st.SetItemsProcessed(st.iterations());
}

}  // namespace

BENCHMARK(BM_ClipPolygon_Zu)->Arg(100)->Arg(10000);
BENCHMARK(BM_ClipPolygon_QPolygonF)->Arg(100)->Arg(10000);
BENCHMARK(BM_ClipPolygonToRings_Zu)->Arg(100)->Arg(10000);
BENCHMARK(BM_PointInPolygon_Zu)->Arg(100)->Arg(10000);
BENCHMARK(BM_PointInPolygon_QPolygonF)->Arg(100)->Arg(10000);
BENCHMARK(BM_RoundDecimal_Zu);
BENCHMARK(BM_RoundDecimal_Printf15g);
BENCHMARK(BM_CoverQuad_QueryPoint)->Arg(100000);
