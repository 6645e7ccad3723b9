// The triangulated network's height lookup and its triangle-list import.
//
// Heights on a network of 100k triangles (a jittered 224 x 224 grid),
// beside CGAL's Delaunay_triangulation_2::locate and the plane through the
// located face on the same points: along a mouse path of 1M positions (each
// a pixel's step from the last, the case of the status bar's readout) and at
// scattered positions (each a miss of the remembered triangle, answered
// through the grid of the triangles' boxes). The import reads a ".csv" of
// the same 100k triangles.

#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <random>
#include <vector>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/relief/qem_tin.h"

namespace {

// 224 points a side give 50,176 points and 2 * 223 * 223 = 99,458 triangles, with the last column
// nominally at 2230.
constexpr int kSide = 224;
constexpr double kStep = 10;

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<double, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

double HeightOf(double x, double y)
{
    return 20 + 0.01 * x - 0.02 * y + 5 * std::sin(x / 300) * std::cos(y / 200);
}

// Points come out row by row, so the point of column i and row j sits at index j * kSide + i.
// TheTin derives its triangle corners from that order.
std::vector<_FPOINT> GridPoints()
{
    // The fixed seed gives both networks identical points, although each calls this function for
    // itself.
    std::mt19937 rng(7);
    // With a step of 10, a shift of up to 3 either way leaves neighbours in a row 4 to 16 apart in
    // x, so no two points coincide.
    std::uniform_real_distribution<double> jitter(-3, 3);
    std::vector<_FPOINT> p;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const double x = i * kStep + jitter(rng), y = j * kStep + jitter(rng);
            p.emplace_back(x, y, HeightOf(x, y));
        }
    return p;
}

// The grid's two triangles per cell, as the network stores them.
QemTin& TheTin()
{
    // Built on the first call and kept until the process ends. Callers fetch it ahead of their
    // timed loop, which keeps the building out of the measurement.
    static QemTin* tin = [] {
        auto* t = new QemTin;
        for (const _FPOINT& p : GridPoints()) t->AddPoint(p.x, p.y, p.z);
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                // Corner numbers start at 1, hence the + 1. For i = 2, j = 1 they are a = 227, b =
                // 228, c = 451, d = 452, and both triangles share the diagonal a-d.
                const int a = j * kSide + i + 1, b = a + 1, c = a + kSide, d = c + 1;
                t->AddTriangle(a, b, d, false);
                t->AddTriangle(a, d, c, false);
            }
        t->ReleaseArrays(4);
        t->OrientTriangles();
        return t;
    }();
    return *tin;
}

// Takes the same points with the height as vertex info, but CGAL picks the diagonals itself, so
// heights between the points can differ from TheTin's.
Delaunay& TheDelaunay()
{
    static Delaunay* dt = [] {
        auto* d = new Delaunay;
        std::vector<std::pair<Kernel::Point_2, double>> in;
        for (const _FPOINT& p : GridPoints()) in.emplace_back(Kernel::Point_2(p.x, p.y), p.z);
        d->insert(in.begin(), in.end());
        return d;
    }();
    return *dt;
}

// 1M positions along a wandering path, a pixel (2 m) apart.
const std::vector<_FPOINT>& MousePath()
{
    static const std::vector<_FPOINT> path = [] {
        std::vector<_FPOINT> p;
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> turn(-0.2, 0.2);
        double x = 500, y = 500, a = 0.3;
        // The limit is 2220, while jitter leaves the last column at 2227 or beyond and the first
        // at 3 or less. Positions from 10 to 2220 therefore stay inside the network.
        const double hi = (kSide - 2) * kStep;
        for (int i = 0; i < 1000000; ++i) {
            a += turn(rng);
            x += 2 * std::cos(a), y += 2 * std::sin(a);
            // Mirrors the heading at a side wall: pi - a flips the cosine and keeps the sine, so
            // 0.3 becomes about 2.84. The clamp puts the position back on the limit, since one
            // left outside could flip its heading again at the next step.
            if (x < 10 || x > hi) a = M_PI - a, x = std::clamp(x, 10.0, hi);
            if (y < 10 || y > hi) a = -a, y = std::clamp(y, 10.0, hi);
            p.emplace_back(x, y, 0);
        }
        return p;
    }();
    return path;
}

std::vector<_FPOINT> Scattered(int n)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(10, (kSide - 2) * kStep);
    std::vector<_FPOINT> p;
    for (int i = 0; i < n; ++i) p.emplace_back(u(rng), u(rng), 0);
    return p;
}

// The hint goes in as the face to start the walk from and comes back as the face found, so
// consecutive close queries walk only a short way.
double CgalHeight(Delaunay& dt, const _FPOINT& p, Delaunay::Face_handle& hint)
{
    const Kernel::Point_2 q(p.x, p.y);
    hint = dt.locate(q, hint);
    // A point outside the hull lands in an infinite face, which has no three real corners to put a
    // plane through. It counts as 0, like a failed lookup in the network's loops.
    if (dt.is_infinite(hint)) return 0;
    // The plane through the face's three corners.
    const auto v0 = hint->vertex(0), v1 = hint->vertex(1), v2 = hint->vertex(2);
    const double x0 = v0->point().x(), y0 = v0->point().y(), z0 = v0->info();
    const double x1 = v1->point().x() - x0, y1 = v1->point().y() - y0, z1 = v1->info() - z0;
    const double x2 = v2->point().x() - x0, y2 = v2->point().y() - y0, z2 = v2->info() - z0;
    // Solves the plane's two slopes by Cramer's rule, relative to corner 0. Corners (0,0,20),
    // (10,0,21), (0,10,18) give det = 100, a = 0.1, b = -0.2, and at (5,5) a height of 19.5.
    const double det = x1 * y2 - x2 * y1;
    const double a = (z1 * y2 - z2 * y1) / det, b = (x1 * z2 - x2 * z1) / det;
    return z0 + a * (p.x - x0) + b * (p.y - y0);
}

void BM_TinHeightMousePath(benchmark::State& state)
{
    QemTin& tin = TheTin();
    const std::vector<_FPOINT>& path = MousePath();
    for (auto _ : state) {
        double sum = 0, h = 0;
        for (const _FPOINT& p : path) sum += tin.GetHeightAt(p, h) ? h : 0;
        benchmark::DoNotOptimize(sum);
    }
    // Counting each position as an item makes the reported rate lookups per second.
    state.SetItemsProcessed(state.iterations() * int64_t(path.size()));
    state.counters["triangles"] = tin.TriangleCount;
}
BENCHMARK(BM_TinHeightMousePath)->Unit(benchmark::kMillisecond);

void BM_CgalLocateMousePath(benchmark::State& state)
{
    Delaunay& dt = TheDelaunay();
    const std::vector<_FPOINT>& path = MousePath();
    for (auto _ : state) {
        double sum = 0;
        // Declared inside the pass, so only the first position of each pass is located without a
        // hint.
        Delaunay::Face_handle hint;
        for (const _FPOINT& p : path) sum += CgalHeight(dt, p, hint);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(path.size()));
    state.counters["triangles"] = double(dt.number_of_faces());
}
BENCHMARK(BM_CgalLocateMousePath)->Unit(benchmark::kMillisecond);

void BM_TinHeightScattered(benchmark::State& state)
{
    QemTin& tin = TheTin();
    const std::vector<_FPOINT> points = Scattered(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0, h = 0;
        for (const _FPOINT& p : points) sum += tin.GetHeightAt(p, h) ? h : 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_TinHeightScattered)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CgalLocateScattered(benchmark::State& state)
{
    Delaunay& dt = TheDelaunay();
    const std::vector<_FPOINT> points = Scattered(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const _FPOINT& p : points) {
            // A fresh handle for each point keeps the previous result from helping, unlike on the
            // mouse path.
            Delaunay::Face_handle none;
            sum += CgalHeight(dt, p, none);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
// Only the 1000-point run has a counterpart among the network's scattered lookups.
BENCHMARK(BM_CgalLocateScattered)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TinImportCsv(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("net.csv"));
    // The benchmark function may be entered several times while the iteration count is being
    // settled. The static directory keeps the file between entries, so the export runs once and
    // outside the timed loop.
    if (!QFile::exists(path)) TheTin().ExportTriangleText(path, 0, nullptr);
    for (auto _ : state) {
        // A new network for each pass means that its construction and destruction are timed along
        // with the import.
        QemTin tin;
        tin.ImportTriangleText(path, 0, nullptr);
        benchmark::DoNotOptimize(tin.TriangleCount);
        state.counters["triangles"] = tin.TriangleCount;
        state.counters["points"] = tin.PointCount;
    }
}
BENCHMARK(BM_TinImportCsv)->Unit(benchmark::kMillisecond);

}  // namespace
