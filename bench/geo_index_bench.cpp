// Spatial indexes and the Tokyo -> JGD2000 grid.
//
// Quadtrees beside Boost.Geometry's R-tree on a triangulated network of
// 300 x 300 points (178802 triangles): turning the triangles into unique
// edges and listing the edges at every vertex (the network-to-layer
// conversion), and finding the triangle under a position (height lookups).
//
// The datum grid: reading a parameter file of national size (400000 nodes),
// converting positions along a mouse path (the corner cache answers) and
// scattered over the grid (cache misses), and the three-parameter shift
// beside PROJ's Helmert pipeline on the same ellipsoids (PROJ reached
// through dlopen, so no kiv library links it).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <proj.h>

#include <array>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdio>
#include <random>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QString>

#include "engine/geo/datum_shift.h"
#include "engine/geo/quad_tree.h"
#include "engine/geo/tky2jgd.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;

// --- the network ----------------------------------------------------------------

struct Tin {
    // Indexed directly by the 1-based vertex numbers in Tri::v.
    std::vector<_FPOINT> points;  // element 0 unused
    struct Tri {
        int32_t id;
        int32_t v[3];
        FRect box;
    };
    std::vector<Tri> tris;  // element 0 unused
};

// Built on the first call and kept for the whole run. The benchmarks fetch it before their timed
// loops, so its construction is never measured, and the fixed seed gives both kinds of index the
// same network.
const Tin& TheTin()
{
    static const Tin tin = [] {
        constexpr int n = 300;
        std::mt19937 rng(1);
        // With points 10 apart and at most 3 of jitter on either side, neighbours in a row stay at
        // least 4 apart in x, so no two of them coincide.
        std::uniform_real_distribution<double> jitter(-3, 3);
        Tin t;
        t.points.emplace_back();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) t.points.emplace_back(i * 10 + jitter(rng), j * 10 + jitter(rng), 0);
        t.tris.push_back({});
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                // The + 1 skips the placeholder point. For i = j = 0 the corners are a = 1, b = 2,
                // c = 301, d = 302, and the cell is cut along a-d into {1, 2, 302} and {1, 302,
                // 301}.
                const int32_t a = j * n + i + 1, b = a + 1, c = a + n, d = c + 1;
                for (const auto& v : {std::array<int32_t, 3>{a, b, d}, std::array<int32_t, 3>{a, d, c}}) {
                    // The size before the push is the index the triangle is about to take, so id
                    // equals its position in tris and the first real triangle gets 1.
                    Tin::Tri tri{static_cast<int32_t>(t.tris.size()), {v[0], v[1], v[2]}, {}};
                    const _FPOINT& p = t.points[v[0]];
                    const _FPOINT& q = t.points[v[1]];
                    const _FPOINT& r = t.points[v[2]];
                    tri.box = FRect(std::min({p.x, q.x, r.x}), std::min({p.y, q.y, r.y}),
                                    std::max({p.x, q.x, r.x}), std::max({p.y, q.y, r.y}));
                    t.tris.push_back(tri);
                }
            }
        return t;
    }();
    return tin;
}

// Each iteration starts from an empty tree, offers it all three sides of every triangle, then asks
// for the segments at each vertex. An inner edge is offered twice, once from each neighbouring
// triangle and in opposite directions. Items are triangles, not edges.
void BM_TinEdges_LineQuadTree(benchmark::State& state)
{
    const Tin& tin = TheTin();
    // This copy drops the placeholder, so vertex number v is found at pts[v - 1] below.
    std::vector<_FPOINT> pts(tin.points.begin() + 1, tin.points.end());
    const int32_t n = static_cast<int32_t>(tin.tris.size()) - 1;
    for (auto _ : state) {
        LINEQuadTree tree;
        // 3 * n counts every side as if none were shared: 536406 for this network, against 268801
        // distinct edges.
        tree.Build(static_cast<int32_t>(pts.size()), pts.data(), 3 * n, nullptr, 50);
        for (int32_t t = 1; t <= n; ++t)
            for (int k = 0; k < 3; ++k)
                benchmark::DoNotOptimize(
                    tree.AddSegment(pts[tin.tris[t].v[k] - 1], pts[tin.tris[t].v[(k + 1) % 3] - 1]));
        int64_t incident = 0;
        for (const _FPOINT& p : pts) {
            // Each query gets a fresh list; only the returned count is used.
            QuadNode list{};
            incident += tree.FindAtPoint(p, list, 1e-10);
        }
        benchmark::DoNotOptimize(incident);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same with R-trees: segments deduplicated through an R-tree of their
// midpoints, then a packed R-tree of their boxes for the vertex queries.
void BM_TinEdges_BoostRtree(benchmark::State& state)
{
    const Tin& tin = TheTin();
    const int32_t n = static_cast<int32_t>(tin.tris.size()) - 1;
    for (auto _ : state) {
        // This tree grows by single insertions, because each lookup must see the edges added
        // before it. The second tree is built from a complete range, which lets Boost pack it.
        bgi::rtree<std::pair<BPoint, int32_t>, bgi::rstar<16>> mids;
        std::vector<std::pair<int32_t, int32_t>> segs;
        for (int32_t t = 1; t <= n; ++t)
            for (int k = 0; k < 3; ++k) {
                // Side k runs from corner k to the next one; for k = 2 the remainder leads back to
                // corner 0.
                const int32_t u = tin.tris[t].v[k], v = tin.tris[t].v[(k + 1) % 3];
                const _FPOINT& a = tin.points[u];
                const _FPOINT& b = tin.points[v];
                // Adding the two ends gives the same result in either order, so an edge met again
                // in the opposite direction has exactly the same midpoint and a box of zero size
                // is enough to find it.
                const BPoint mid((a.x + b.x) / 2, (a.y + b.y) / 2);
                bool found = false;
                for (auto it = mids.qbegin(bgi::intersects(BBox(mid, mid))); it != mids.qend(); ++it) {
                    const auto& s = segs[static_cast<size_t>(it->second)];
                    // Different edges can share a midpoint, so the end numbers decide, in either
                    // direction.
                    if ((s.first == u && s.second == v) || (s.first == v && s.second == u)) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    // The stored value is the index the segment takes in the next statement, so
                    // the insertion has to come before segs grows. It also has to wait until the
                    // query loop is over, since changing the tree invalidates its iterators.
                    mids.insert({mid, static_cast<int32_t>(segs.size())});
                    segs.emplace_back(u, v);
                }
            }
        std::vector<std::pair<BBox, int32_t>> boxes;
        boxes.reserve(segs.size());
        for (size_t i = 0; i < segs.size(); ++i) {
            const _FPOINT& a = tin.points[segs[i].first];
            const _FPOINT& b = tin.points[segs[i].second];
            // A segment may run in any direction, while a box needs its minimum corner first.
            boxes.push_back({BBox(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                                  BPoint(std::max(a.x, b.x), std::max(a.y, b.y))),
                             static_cast<int32_t>(i)});
        }
        bgi::rtree<std::pair<BBox, int32_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());
        int64_t incident = 0;
        for (size_t p = 1; p < tin.points.size(); ++p) {
            const BPoint q(tin.points[p].x, tin.points[p].y);
            for (auto it = tree.qbegin(bgi::intersects(q)); it != tree.qend(); ++it) {
                const auto& s = segs[static_cast<size_t>(it->second)];
                // A box hit is only a candidate: the box of a diagonal can also contain a vertex
                // that is not one of its ends. Comparing numbers counts each segment once at both
                // of its ends, 2 x 268801 = 537602 in total.
                incident += s.first == static_cast<int32_t>(p) || s.second == static_cast<int32_t>(p);
            }
        }
        benchmark::DoNotOptimize(incident);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The fixed seed gives both lookup benchmarks the same positions. The range is the extent of the
// network before jitter (299 x 10), so a probe near the border may lie in no triangle. The count
// is a power of two so that a mask can wrap the index.
std::vector<_FPOINT> Probes()
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> c(0, 2990);
    std::vector<_FPOINT> probes(4096);
    for (auto& p : probes) p = _FPOINT(c(rng), c(rng));
    return probes;
}

// Describes the triangles by base address, stride and member offsets, so the tree can read them
// inside Tin::Tri without a converted copy. The table points into tin.tris, which must not be
// resized while it is in use.
QuadTriangleTable TableOf(const Tin& tin)
{
    return {tin.tris.data(), static_cast<int32_t>(sizeof(Tin::Tri)),
            static_cast<int32_t>(offsetof(Tin::Tri, v)), static_cast<int32_t>(offsetof(Tin::Tri, box)),
            static_cast<int32_t>(offsetof(Tin::Tri, id))};
}

void BM_FindTriangle_QuadTree(benchmark::State& state)
{
    const Tin& tin = TheTin();
    TRIANGLEQuadTree tree;
    // The arrays are passed with their placeholders but the counts leave them out, so the vertex
    // numbers in Tri::v apply unchanged. The build stays outside the timed loop.
    tree.Build(static_cast<int32_t>(tin.points.size()) - 1, tin.points.data(),
               static_cast<int32_t>(tin.tris.size()) - 1, TableOf(tin), 8);
    const std::vector<_FPOINT> probes = Probes();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tree.FindTriangle(probes[i++ & 4095], nullptr));
    state.SetItemsProcessed(state.iterations());
}

void BM_FindTriangle_BoostRtree(benchmark::State& state)
{
    const Tin& tin = TheTin();
    std::vector<std::pair<BBox, int32_t>> boxes;
    for (size_t t = 1; t < tin.tris.size(); ++t) {
        const FRect& b = tin.tris[t].box;
        boxes.push_back({BBox(BPoint(b.x0, b.y0), BPoint(b.x1, b.y1)), static_cast<int32_t>(t)});
    }
    bgi::rtree<std::pair<BBox, int32_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());
    const std::vector<_FPOINT> probes = Probes();
    size_t i = 0;
    for (auto _ : state) {
        const _FPOINT& p = probes[i++ & 4095];
        int32_t found = -1;
        for (auto it = tree.qbegin(bgi::intersects(BPoint(p.x, p.y))); it != tree.qend(); ++it) {
            const Tin::Tri& t = tin.tris[static_cast<size_t>(it->second)];
            // Bounding boxes of neighbouring triangles overlap, so each candidate needs the exact
            // test. The first triangle accepted ends the search, and found stays -1 when there is
            // none.
            if (TinPointInTriangle(p, tin.points[t.v[0]], tin.points[t.v[1]], tin.points[t.v[2]], -1)) {
                found = it->second;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TinEdges_LineQuadTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinEdges_BoostRtree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTriangle_QuadTree);
BENCHMARK(BM_FindTriangle_BoostRtree);

// --- the datum grid ---------------------------------------------------------------

// 600 rows x 667 columns of third-level squares from 33 N, 132 E.
const QString& ParFile()
{
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/kiv_bench_TKY2JGD.par");
        // Binary mode keeps the explicit CR LF line ends as written on every platform.
        FILE* f = std::fopen(p.toLocal8Bit().constData(), "wb");
        std::fprintf(f, "JGD2000-TokyoDatum Ver.bench\r\nMeshCode   dB(sec)   dL(sec)\r\n");
        MeshCodeParts row;
        // The start lies 0.0001 degrees inside the square's south-west corner, so that rounding
        // cannot move it into a neighbouring square.
        MeshCodeParts::FromLonLat(132.0001, 33.0001, row);
        for (int j = 0; j < 600; ++j) {
            // Each row walks east on its own copy, leaving row at the first column for the step
            // north.
            MeshCodeParts at = row;
            for (int i = 0; i < 667; ++i) {
                // Both shifts change slowly over the grid: the first node gets 11.6 and -11.8, the
                // last (i = 666, j = 599) about 11.5468 and -11.7102.
                std::fprintf(f, "%8lld%10.5f%10.5f\r\n", static_cast<long long>(at.Code()),
                             11.6 + 0.0001 * i - 0.0002 * j, -11.8 + 0.00015 * j);
                at.StepEast();
            }
            row.StepNorth();
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_Tky2JgdReadPar(benchmark::State& state)
{
    const QString& path = ParFile();
    for (auto _ : state) {
        // New nodes for each pass, so every iteration also pays for filling and freeing the
        // container.
        Tky2JgdNodes nodes;
        QString version;
        benchmark::DoNotOptimize(Tky2JgdReadPar(path, nodes, version));
    }
}

const Tky2JgdNodes& Grid()
{
    static const Tky2JgdNodes nodes = [] {
        Tky2JgdNodes n;
        QString version;
        Tky2JgdReadPar(ParFile(), n, version);
        return n;
    }();
    return nodes;
}

// A coordinate read-out following the mouse: small steps, the same few
// squares again and again.
void BM_TokyoToJgd2000_MousePath(benchmark::State& state)
{
    const Tky2JgdNodes& nodes = Grid();
    std::vector<_FPOINT> path;
    // The whole path spans about 0.01 x 0.007 degrees, less than one square (0.0125 x 0.00833), so
    // it can touch two columns and two rows at most.
    for (int k = 0; k < 1000; ++k) path.emplace_back(135.5 + k * 1e-5, 35.2 + k * 0.7e-5);
    size_t i = 0;
    _FPOINT out;
    for (auto _ : state) benchmark::DoNotOptimize(TokyoToJgd2000(path[i++ % 1000], out, nodes));
    state.SetItemsProcessed(state.iterations());
}

// Scattered positions: four node searches and a cache entry each time, after
// a walk over the full cache.
void BM_TokyoToJgd2000_Scattered(benchmark::State& state)
{
    const Tky2JgdNodes& nodes = Grid();
    std::mt19937 rng(5);
    // The ranges stay inside the grid, which covers about 132 to 140.34 E and 33 to 38 N, so every
    // position has nodes around it.
    std::uniform_real_distribution<double> lon(132.1, 140.2), lat(33.1, 37.9);
    std::vector<_FPOINT> pts(65536);
    for (auto& p : pts) p = _FPOINT(lon(rng), lat(rng));
    size_t i = 0;
    _FPOINT out;
    for (auto _ : state) benchmark::DoNotOptimize(TokyoToJgd2000(pts[i++ & 65535], out, nodes));
    state.SetItemsProcessed(state.iterations());
}

void BM_TokyoToJgd2000By3Params(benchmark::State& state)
{
    double lat = 0, lon = 0;
    size_t i = 0;
    for (auto _ : state) {
        // The masks vary the input over 256 distinct positions, so the work cannot be reduced to
        // one constant result.
        TokyoToJgd2000By3Params(35.2 + (i & 255) * 1e-3, 135.5 + (i & 127) * 1e-3, lat, lon);
        benchmark::DoNotOptimize(lat);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Proj_Helmert3(benchmark::State& state)
{
    void* lib = dlopen("libproj.so", RTLD_NOW);
    // The plain name is often installed only with the development package, so the versioned one is
    // tried as well.
    if (!lib) lib = dlopen("libproj.so.25", RTLD_NOW);
    if (!lib) {
        state.SkipWithError("libproj not found");
        return;
    }
    // decltype takes the signature from PROJ's header without evaluating the name, so no link-time
    // reference to the library arises.
    auto contextCreate = reinterpret_cast<decltype(&proj_context_create)>(dlsym(lib, "proj_context_create"));
    auto create = reinterpret_cast<decltype(&proj_create)>(dlsym(lib, "proj_create"));
    auto trans = reinterpret_cast<decltype(&proj_trans)>(dlsym(lib, "proj_trans"));
    // The steps turn degrees into radians, go to geocentric coordinates on the Bessel ellipsoid,
    // add the three translations, and return through GRS80 to degrees.
    PJ* pj = create(contextCreate(),
                    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
                    "+step +proj=cart +ellps=bessel +step +proj=helmert +x=-146.414 +y=507.337 +z=680.507 "
                    "+step +inv +proj=cart +ellps=GRS80 +step +proj=unitconvert +xy_in=rad +xy_out=deg");
    if (!pj) {
        state.SkipWithError("pipeline not accepted");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        PJ_COORD c;
        // PROJ takes longitude first, the reverse of TokyoToJgd2000By3Params; the 256 positions
        // are the same.
        c.lpzt = {135.5 + (i & 127) * 1e-3, 35.2 + (i & 255) * 1e-3, 0, 0};
        benchmark::DoNotOptimize(trans(pj, PJ_FWD, c));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Tky2JgdReadPar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokyoToJgd2000_MousePath);
BENCHMARK(BM_TokyoToJgd2000_Scattered);
BENCHMARK(BM_TokyoToJgd2000By3Params);
BENCHMARK(BM_Proj_Helmert3);

}  // namespace
