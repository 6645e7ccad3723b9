// Label points per second on a polygon-heavy layer: 2000 coastline-like
// polygons of 60 to 400 vertices, half of them with one to three holes.
// Side by side with GEOS's PointOnSurface (what a user would otherwise
// pick), loaded at run time from libgeos_c so the build needs no GEOS
// headers; its benchmarks report an error when the library is missing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "bench/geos_loader.h"
#include "engine/geo/poly_mask.h"
#include "engine/geo/poly_mask_ex.h"
#include "engine/geo/testing/lobed_ring.h"

namespace {

// Measures how fast label points are found for one generated set of polygons, by several PolyMask
// methods and by GEOS. Layer() makes the polygons once, and GridLayer() derives integer points
// with ring separators from them; both are kept for the whole run, so every benchmark sees the
// same shapes. EveryPolygon drives the methods that take the outer ring alone, while the grid
// benchmark passes holes as well. The GEOS side converts the same polygons to its own geometries
// before timing, with or without holes, to match either group.
struct Polygon {
    std::vector<_FPOINT> outer;
    std::vector<std::vector<_FPOINT>> holes;
};

const std::vector<Polygon>& Layer()
{
    static const std::vector<Polygon> layer = [] {
        // The fixed seed gives the same layer in every run. One generator serves all rings in
        // turn, so an added or reordered draw changes every polygon after it.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> verts(60, 400);
        std::vector<Polygon> polys;
        for (int i = 0; i < 2000; ++i) {
            Polygon p;
            // Centres stand 3000 apart in rows of 50: polygon 51 falls in column 1 of row 1, at
            // (23000, -47000).
            const double cx = 20000 + 3000.0 * (i % 50), cy = -50000 + 3000.0 * (i / 50);
            p.outer = LobedRing(rng, cx, cy, 1000, verts(rng), 0.6);
            // Odd polygons get 1 + i % 3 holes: polygon 3 has one, polygon 1 two and polygon 5
            // three.
            if (i % 2) {
                // Holes about points on a small circle, well inside the
                // outer ring's smallest radius.
                for (int h = 0; h < 1 + i % 3; ++h) {
                    // Steps of 2.1 radians are close to a third of a turn, so up to three hole
                    // centres lie about 430 apart on the circle of radius 250.
                    const double a = 2.1 * h;
                    p.holes.push_back(
                        LobedRing(rng, cx + 250 * std::cos(a), cy + 250 * std::sin(a), 80, 20 + h * 10, 0.5));
                }
            }
            polys.push_back(std::move(p));
        }
        return polys;
    }();
    return layer;
}

// The grid form with ring separators, as the renderer holds device points.
struct GridPolygon {
    std::vector<POINT> points;
    // Runs parallel to points: 1 marks a separator entry, 0 a real vertex.
    std::vector<uint8_t> flags;
};

const std::vector<GridPolygon>& GridLayer()
{
    static const std::vector<GridPolygon> grid = [] {
        std::vector<GridPolygon> out;
        for (const Polygon& p : Layer()) {
            GridPolygon g;
            auto add = [&](const std::vector<_FPOINT>& ring) {
                // A separator goes between rings, never before the first or after the last. An
                // outer ring of 60 points with one hole of 20 gives 81 entries, with the flag set
                // at index 60. The separator's coordinates are only filler that keeps both arrays
                // the same length.
                if (!g.points.empty()) {
                    g.points.push_back(POINT{0, 0});
                    g.flags.push_back(1);
                }
                for (const _FPOINT& q : ring) {
                    // Halves the coordinates and rounds to the nearest integer, halves away from
                    // zero: 2001 becomes 1001 and -2001 becomes -1001.
                    g.points.push_back(POINT{static_cast<int32_t>(std::lround(q.x / 2)),
                                             static_cast<int32_t>(std::lround(q.y / 2))});
                    g.flags.push_back(0);
                }
            };
            add(p.outer);
            for (const auto& h : p.holes) add(h);
            out.push_back(std::move(g));
        }
        return out;
    }();
    return grid;
}

// One label point of every polygon of the layer per iteration, by
// find(mask, polygon, out).
template <typename Mask, typename Find>
void EveryPolygon(benchmark::State& state, Find find)
{
    // One mask serves all polygons and iterations, so constructing it is not part of the timing.
    Mask mask;
    // Fetched before the loop, so that generating the layer on first use is not timed.
    const auto& layer = Layer();
    for (auto _ : state) {
        for (const Polygon& p : layer) {
            _FPOINT out;
            benchmark::DoNotOptimize(find(mask, p, out));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(layer.size()));
}

// Counts the vertices as stored, without a repeated closing point. Callers pass the outer ring
// only, so their results belong beside the GEOS run without holes.
int32_t OuterCount(const Polygon& p) { return static_cast<int32_t>(p.outer.size()); }

void BM_PolyMask_FindLabelPoint(benchmark::State& state)
{
    EveryPolygon<PolyMask>(state, [](PolyMask& mask, const Polygon& p, _FPOINT& out) {
        return mask.FindLabelPoint(p.outer.data(), OuterCount(p), out);
    });
}
BENCHMARK(BM_PolyMask_FindLabelPoint)->Unit(benchmark::kMillisecond);

void BM_PolyMask_FindSlabLabelPoint(benchmark::State& state)
{
    EveryPolygon<PolyMask>(state, [](PolyMask& mask, const Polygon& p, _FPOINT& out) {
        return mask.FindSlabLabelPoint(p.outer.data(), OuterCount(p), out);
    });
}
BENCHMARK(BM_PolyMask_FindSlabLabelPoint)->Unit(benchmark::kMillisecond);

void BM_PolyMaskToPnt_FindInteriorPoint(benchmark::State& state)
{
    EveryPolygon<PolyMaskToPnt>(state, [](PolyMaskToPnt& mask, const Polygon& p, _FPOINT& out) {
        return mask.FindInteriorPoint(p.outer.data(), OuterCount(p), 0, out, 0, 0);
    });
}
BENCHMARK(BM_PolyMaskToPnt_FindInteriorPoint)->Unit(benchmark::kMillisecond);

void BM_PolyMask_LabelPointOnGrid_WithHoles(benchmark::State& state)
{
    PolyMask mask;
    const auto& grid = GridLayer();
    for (auto _ : state) {
        for (const GridPolygon& g : grid) {
            _FPOINT out;
            // The count covers separators as well as vertices, since it is the length of both
            // arrays.
            benchmark::DoNotOptimize(mask.LabelPointOnGrid(g.points.data(), g.flags.data(),
                                                           static_cast<int32_t>(g.points.size()), out));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}
BENCHMARK(BM_PolyMask_LabelPointOnGrid_WithHoles)->Unit(benchmark::kMillisecond);

// --- GEOS through its C API, resolved at run time ---------------------------

struct Geos {
    using Handle = void*;
    using Geom = void*;
    Handle (*init)() = nullptr;
    void (*finish)(Handle) = nullptr;
    void* (*seqCreate)(Handle, unsigned, unsigned) = nullptr;
    int (*seqSetXY)(Handle, void*, unsigned, double, double) = nullptr;
    Geom (*ring)(Handle, void*) = nullptr;
    Geom (*polygon)(Handle, Geom, Geom*, unsigned) = nullptr;
    Geom (*pointOnSurface)(Handle, Geom) = nullptr;
    void (*destroy)(Handle, Geom) = nullptr;
    Handle handle = nullptr;

    static const Geos* Get()
    {
        // True only when all eight functions are found; the chain stops at the first that is not.
        return LoadGeos<Geos>([](Geos& g, auto sym) {
            return sym(g.init, "GEOS_init_r") && sym(g.finish, "GEOS_finish_r") &&
                   sym(g.seqCreate, "GEOSCoordSeq_create_r") && sym(g.seqSetXY, "GEOSCoordSeq_setXY_r") &&
                   sym(g.ring, "GEOSGeom_createLinearRing_r") && sym(g.polygon, "GEOSGeom_createPolygon_r") &&
                   sym(g.pointOnSurface, "GEOSPointOnSurface_r") && sym(g.destroy, "GEOSGeom_destroy_r");
        });
    }

    // Builds a closed GEOS ring, which must end on its first point: 60 points make a sequence of
    // 61, the last index wrapping round to 0. pts must not be empty, because the index is taken
    // modulo its size.
    Geom Ring(const std::vector<_FPOINT>& pts, double scale) const
    {
        void* seq = seqCreate(handle, static_cast<unsigned>(pts.size() + 1), 2);
        for (size_t i = 0; i <= pts.size(); ++i) {
            const _FPOINT& p = pts[i % pts.size()];
            seqSetXY(handle, seq, static_cast<unsigned>(i), p.x * scale, p.y * scale);
        }
        // The ring takes over the sequence, so it is not destroyed here.
        return ring(handle, seq);
    }

    Geom MakePolygon(const Polygon& p, bool withHoles, double scale) const
    {
        std::vector<Geom> holes;
        if (withHoles) {
            for (const auto& h : p.holes) holes.push_back(Ring(h, scale));
        }
        // The polygon takes over the outer ring and the holes, but not the array that lists them,
        // so the local vector may go. Destroying the polygon later frees its rings too.
        return polygon(handle, Ring(p.outer, scale), holes.empty() ? nullptr : holes.data(),
                       static_cast<unsigned>(holes.size()));
    }
};

void GeosPointOnSurface(benchmark::State& state, bool withHoles)
{
    const Geos* geos = Geos::Get();
    if (!geos) {
        state.SkipWithError("libgeos_c.so.1 not found");
        return;
    }
    std::vector<Geos::Geom> polys;
    // Conversion to GEOS geometries stays outside the timing; the loop sees finished polygons.
    for (const Polygon& p : Layer()) polys.push_back(geos->MakePolygon(p, withHoles, 1));
    for (auto _ : state) {
        for (Geos::Geom g : polys) {
            Geos::Geom pt = geos->pointOnSurface(geos->handle, g);
            benchmark::DoNotOptimize(pt);
            // Each result is a new geometry owned by the caller. Freeing it here keeps memory
            // level and counts towards the measured time.
            geos->destroy(geos->handle, pt);
        }
    }
    for (Geos::Geom g : polys) geos->destroy(geos->handle, g);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
}

void BM_Geos_PointOnSurface(benchmark::State& state) { GeosPointOnSurface(state, false); }
BENCHMARK(BM_Geos_PointOnSurface)->Unit(benchmark::kMillisecond);

// Counterpart of the grid benchmark with holes, though here the coordinates are neither halved nor
// rounded.
void BM_Geos_PointOnSurface_WithHoles(benchmark::State& state) { GeosPointOnSurface(state, true); }
BENCHMARK(BM_Geos_PointOnSurface_WithHoles)->Unit(benchmark::kMillisecond);

}  // namespace
