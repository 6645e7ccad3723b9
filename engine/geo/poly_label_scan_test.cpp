// The label scan keeps the answers it gave when it walked and sorted every
// grid row: testdata/label_points.txt holds that scan's points for
// coastline-like polygons, alone and on the device grid with holes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "engine/geo/testing/geodesy_data.h"
#include "engine/geo/testing/lobed_ring.h"
#include "engine/geo/poly_mask.h"

namespace {

struct LabelCase {
    std::vector<_FPOINT> outer;
    std::vector<POINT> grid;  // outer ring and holes behind separators
    std::vector<uint8_t> flags;
};

std::vector<LabelCase> LabelCases()
{
    std::mt19937 rng(2024);
    std::vector<LabelCase> cases;
    for (int i = 0; i < 120; ++i) {
        LabelCase c;
        const double cx = 20000 + 3000.0 * i, cy = -50000 + 700.0 * i;
        c.outer = LobedRing(rng, cx, cy, 1000, 20 + 3 * i, 0.6);
        auto add = [&](const std::vector<_FPOINT>& ring) {
            if (!c.grid.empty()) {
                c.grid.push_back(POINT{0, 0});
                c.flags.push_back(1);
            }
            for (const _FPOINT& q : ring) {
                c.grid.push_back(POINT{static_cast<int32_t>(std::lround((q.x - cx) / 2)),
                                       static_cast<int32_t>(std::lround((q.y - cy) / 2))});
                c.flags.push_back(0);
            }
        };
        add(c.outer);
        for (int h = 0; h < i % 4; ++h) {
            const double a = 2.1 * h;
            add(LobedRing(rng, cx + 250 * std::cos(a), cy + 250 * std::sin(a), 80, 12 + h * 10, 0.5));
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace

// Same points to 1e-9 of the grid: crossings are now computed from the
// edge's start instead of by adding its slope row after row.
TEST(PolyMaskLabel, KeepsTheAnswersOfTheRowByRowScan)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/label_points.txt");
    const auto cases = LabelCases();
    ASSERT_EQ(rows.size(), cases.size());
    PolyMask mask;
    for (size_t i = 0; i < cases.size(); ++i) {
        const LabelCase& c = cases[i];
        const auto& r = rows[i];
        _FPOINT a, b;
        ASSERT_EQ(mask.FindLabelPoint(c.outer.data(), static_cast<int32_t>(c.outer.size()), a),
                  std::stoi(r[1]));
        EXPECT_NEAR(a.x, GeodesyNumber(r[2]), 1e-9 * 2000) << i;
        EXPECT_NEAR(a.y, GeodesyNumber(r[3]), 1e-9 * 2000) << i;
        ASSERT_EQ(
            mask.LabelPointOnGrid(c.grid.data(), c.flags.data(), static_cast<int32_t>(c.grid.size()), b),
            std::stoi(r[4]));
        EXPECT_NEAR(b.x, GeodesyNumber(r[5]), 1e-9) << i;
        EXPECT_EQ(b.y, GeodesyNumber(r[6])) << i;
    }
}

namespace {

// The plain label scan as written down, row by row: the edge table toggled
// vertex by vertex, every edge's crossing taken from the vertex where it
// entered, the crossings of each examined row sorted, the runs of all rows
// collected up to the span limit and the choice made over all of them.
int32_t RowByRowLabel(std::vector<POINT> pts, const std::vector<uint8_t>& flags, _FPOINT& out)
{
    int64_t xmin = pts[0].x, xmax = xmin, ymin = pts[0].y, ymax = ymin;
    for (const POINT& p : pts) {
        xmin = std::min<int64_t>(xmin, p.x);
        xmax = std::max<int64_t>(xmax, p.x);
        ymin = std::min<int64_t>(ymin, p.y);
        ymax = std::max<int64_t>(ymax, p.y);
    }
    const int64_t w = xmax - xmin, h = ymax - ymin;
    const bool transposed = !(h <= 0 || h >= (2 * w) / 3);
    if (transposed) {
        for (POINT& p : pts) std::swap(p.x, p.y);
    }
    const int32_t n = static_cast<int32_t>(pts.size());
    std::vector<int32_t> ringFirst(pts.size()), ringLast(pts.size()), order;
    for (int32_t i = 0; i < n;) {
        if (flags[i] == 1) {
            ++i;
            continue;
        }
        const int32_t first = i;
        while (i < n && flags[i] != 1) ++i;
        for (int32_t k = first; k < i; ++k) {
            ringFirst[k] = first;
            ringLast[k] = i - 1;
            order.push_back(k);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return pts[a].y < pts[b].y; });
    struct Edge {
        int32_t from, to;
    };
    std::vector<Edge> table;
    auto toggle = [&](int32_t v, int32_t w) {
        for (size_t k = 0; k < table.size(); ++k) {
            if ((table[k].from == v && table[k].to == w) || (table[k].from == w && table[k].to == v)) {
                table.erase(table.begin() + static_cast<std::ptrdiff_t>(k));
                return;
            }
        }
        table.push_back({v, w});
    };
    struct Span {
        double x0, x1;
        int64_t row;
    };
    std::vector<Span> spans;
    bool full = false;
    for (size_t k = 0; k + 1 < order.size() && !full; ++k) {
        const int32_t v = order[k];
        toggle(v, v == ringFirst[v] ? ringLast[v] : v - 1);
        toggle(v, v == ringLast[v] ? ringFirst[v] : v + 1);
        const int64_t y0 = pts[v].y, y1 = pts[order[k + 1]].y;
        const int64_t e = y1 - y0 - 1;
        const int64_t step = e > 100 ? e / 10 : (e > 10 ? 2 : 1);
        for (int64_t row = y0; row < y1 && !full; ++row) {
            if (step != 1 && row % step != 0) continue;
            std::vector<double> xs;
            for (const Edge& edge : table) {
                const POINT& a = pts[edge.from];
                const POINT& b = pts[edge.to];
                const double dxdy =
                    a.y == b.y ? 0.0 : (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
                xs.push_back(a.x + static_cast<double>(row - a.y) * dxdy);
            }
            std::sort(xs.begin(), xs.end());
            for (size_t p = 0; p + 1 < xs.size(); p += 2) {
                if (xs[p + 1] - xs[p] >= 1) spans.push_back({xs[p], xs[p + 1], row});
            }
            full = spans.size() > 10000;
        }
    }
    if (spans.empty()) return 0;
    const size_t count = spans.size();
    size_t choice = 1;
    if (count != 2) {
        const int64_t ymid = (spans[0].row + spans[count - 1].row) / 2;
        auto score = [&](size_t i) {
            const double d = static_cast<double>(spans[i].row - ymid);
            return (spans[i].x1 - spans[i].x0) / (d * d + 1);
        };
        choice = count / 2;
        double best = score(choice);
        for (size_t i = 0; i < count; ++i) {
            if (score(i) > best) {
                best = score(i);
                choice = i;
            }
        }
    }
    out.x = (spans[choice].x0 + spans[choice].x1) / 2;
    out.y = static_cast<double>(spans[choice].row);
    if (transposed) std::swap(out.x, out.y);
    return 1;
}

struct GridCase {
    std::vector<POINT> points;
    std::vector<uint8_t> flags;

    void Add(const std::vector<_FPOINT>& ring, double sx, double sy)
    {
        if (!points.empty()) {
            points.push_back(POINT{0, 0});
            flags.push_back(1);
        }
        for (const _FPOINT& q : ring) {
            points.push_back(POINT{static_cast<int32_t>(std::lround(q.x * sx)),
                                   static_cast<int32_t>(std::lround(q.y * sy))});
            flags.push_back(0);
        }
    }
};

// Shapes that reach every branch of the scan: coastlines with holes on
// small, middle and large grids (narrow runs, the span limit), rings that
// cross themselves, axis-parallel staircases and symmetric stars (equal
// runs, ties), rings of fewer than three vertices, and wide shapes that
// are scanned transposed.
std::vector<GridCase> ScanCases()
{
    std::mt19937 rng(77);
    std::vector<GridCase> cases;
    for (int i = 0; i < 240; ++i) {
        GridCase c;
        const int kind = i % 6;
        if (kind == 0) {
            const double scale = i % 3 == 0 ? 0.04 : (i % 3 == 1 ? 0.5 : 4.0);
            c.Add(LobedRing(rng, 0, 0, 1000, 40 + i, 0.6), scale, scale);
            for (int hole = 0; hole < i % 4; ++hole) {
                const double a = 2.1 * hole;
                c.Add(LobedRing(rng, 250 * std::cos(a), 250 * std::sin(a), 80, 12 + 10 * hole, 0.5), scale,
                      scale);
            }
        } else if (kind == 1) {
            std::uniform_int_distribution<int> u(0, 60);
            std::vector<_FPOINT> ring;
            for (int k = 0; k < 5 + i % 40; ++k) ring.push_back(_FPOINT(u(rng), u(rng)));
            c.Add(ring, 1, 1);
        } else if (kind == 2) {
            std::uniform_int_distribution<int> s(1, 12);
            std::vector<_FPOINT> ring{{0, -5}};
            double x = 0;
            for (int k = 0; k < 2 + i % 7; ++k) {
                const double h = s(rng);
                ring.push_back({x, h});
                x += s(rng);
                ring.push_back({x, h});
            }
            ring.push_back({x, -5});
            c.Add(ring, 3, 3);
        } else if (kind == 3) {
            std::vector<_FPOINT> ring;
            const int m = 3 + i % 11;
            for (int k = 0; k < 2 * m; ++k) {
                const double t = std::numbers::pi * k / m, r = k % 2 ? 30 : 100;
                ring.push_back({r * std::cos(t), r * std::sin(t)});
            }
            c.Add(ring, 1, 1);
            if (i % 4 == 3) c.Add({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, 1, 1);
        } else if (kind == 4) {
            c.Add(LobedRing(rng, 0, 0, 1000, 30 + i, 0.6), 2.0, 0.3);
            c.Add({{5, 5}, {9, 9}}, 1, 1);
            c.Add({{50, 50}}, 1, 1);
        } else {
            c.Add(LobedRing(rng, 0, 0, 1000, 60 + 2 * i, 0.05), 2.5, 2.5);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace

// The sweep that counts the spans of each run of rows from its edges and
// evaluates only the rows that can win, against the row-by-row scan, to
// the last bit.
TEST(PolyMaskLabel, MatchesTheRowByRowScan)
{
    PolyMask mask;
    int found = 0;
    for (const GridCase& c : ScanCases()) {
        _FPOINT expected, got;
        const int32_t n = static_cast<int32_t>(c.points.size());
        const int32_t r = RowByRowLabel(c.points, c.flags, expected);
        ASSERT_EQ(mask.LabelPointOnGrid(c.points.data(), c.flags.data(), n, got), r) << found;
        if (!r) continue;
        ++found;
        EXPECT_EQ(got.x, expected.x) << found;
        EXPECT_EQ(got.y, expected.y) << found;
    }
    EXPECT_GT(found, 200);
    // Only the rings of random points (they cross) go row by row.
    EXPECT_LE(mask.RowScanCount(), 40);
}

namespace {

// Shapes at the edges of the sweep's reasoning: pairs that stay near a
// width of 1 (slivers, tapering wedges), combs whose teeth pass the span
// limit inside a run, rings nested in rings, parts apart with empty rows
// between them, holes that touch the outer ring, and rectilinear
// outlines whose runs tie.
std::vector<GridCase> EdgeCases()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<GridCase> cases;
    for (int i = 0; i < 60; ++i) {
        GridCase c;
        const double w = 0.5 + 0.05 * i;  // 0.5 .. 3.45
        const double h = 200 + 97 * (i % 7);
        // A sliver of width w slanting by a varying slope, and a wedge
        // from a point to width 2w.
        const double slope = 0.01 + 0.37 * (i % 5);
        c.Add({{0, 0}, {slope * h, h}, {slope * h + w, h}, {w, 0}}, 1, 1);
        cases.push_back(c);
        GridCase wedge;
        wedge.Add({{0, 0}, {slope * h - w, h}, {slope * h + w, h}}, 1, 1);
        cases.push_back(wedge);
    }
    for (int i = 0; i < 40; ++i) {
        // A comb: teeth of random widths hanging from a bar; with many
        // rows the limit falls inside the teeth.
        GridCase c;
        const int teeth = 20 + i * 7;
        const double len = 300 + 40 * (i % 9);
        std::vector<_FPOINT> ring{{0, 0}};
        double x = 0;
        for (int t = 0; t < teeth; ++t) {
            const double tw = 2 + 6 * u(rng), gap = 1 + 4 * u(rng);
            ring.push_back({x, len + 30 * u(rng)});
            ring.push_back({x + tw / 2, len + 5 + 30 * u(rng)});
            ring.push_back({x + tw, len + 30 * u(rng)});
            ring.push_back({x + tw, 10});
            x += tw + gap;
            ring.push_back({x, 10});
        }
        ring.push_back({x, 0});
        c.Add(ring, 1, 1);
        cases.push_back(c);
    }
    for (int i = 0; i < 40; ++i) {
        GridCase c;
        const int kind = i % 4;
        if (kind == 0) {
            // Rings inside rings.
            for (int r = 0; r < 2 + i % 5; ++r)
                c.Add(LobedRing(rng, 0, 0, 1000 - 180 * r, 30 + 5 * r, 0.8), 1.5, 1.5);
        } else if (kind == 1) {
            // Two parts with empty rows between them.
            c.Add(LobedRing(rng, 0, 0, 300, 40 + i, 0.6), 1, 1);
            c.Add(LobedRing(rng, 100, 1500 + 40 * i, 200, 30 + i, 0.6), 1, 1);
        } else if (kind == 2) {
            // A hole touching the outer ring at a vertex and along an edge.
            const double s = 10 + i;
            c.Add({{0, 0}, {100 * s, 0}, {100 * s, 80 * s}, {0, 80 * s}}, 1, 1);
            c.Add({{0, 20 * s}, {40 * s, 30 * s}, {0, 40 * s}}, 1, 1);
            c.Add({{60 * s, 80 * s}, {70 * s, 60 * s}, {80 * s, 80 * s}}, 1, 1);
        } else {
            // A rectilinear outline: a symmetric cross with notches.
            const double a = 10 + 7 * i, b = 3 + i;
            c.Add({{-a, -b},
                   {-b, -b},
                   {-b, -a},
                   {b, -a},
                   {b, -b},
                   {a, -b},
                   {a, b},
                   {b, b},
                   {b, a},
                   {-b, a},
                   {-b, b},
                   {-a, b}},
                  1, 1);
        }
        cases.push_back(c);
    }
    for (int i = 0; i < 12; ++i) {
        // Needles out of a coastline on a grid of many rows: tips narrow
        // over a few rows or over hundreds, pointing up, down and aside,
        // above and below the limit row.
        const std::vector<_FPOINT> coast = LobedRing(rng, 0, 0, 1000, 160 + 10 * i, 0.6);
        std::vector<_FPOINT> ring;
        const double w = 1 + i;
        for (size_t k = 0; k < coast.size(); ++k) {
            const _FPOINT p = coast[k];
            ring.push_back(p);
            if (k % 9 != 0) continue;
            const double r = std::hypot(p.x, p.y);
            ring.push_back({p.x * 1.3, p.y * 1.3});
            ring.push_back({p.x - w * p.y / r, p.y + w * p.x / r});
        }
        GridCase c;
        c.Add(ring, 4, 4);
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

TEST(PolyMaskLabel, MatchesTheRowByRowScanAtTheEdges)
{
    PolyMask mask;
    int found = 0, cases = 0;
    for (const GridCase& c : EdgeCases()) {
        ++cases;
        _FPOINT expected, got;
        const int32_t n = static_cast<int32_t>(c.points.size());
        const int32_t r = RowByRowLabel(c.points, c.flags, expected);
        ASSERT_EQ(mask.LabelPointOnGrid(c.points.data(), c.flags.data(), n, got), r) << cases;
        if (!r) continue;
        ++found;
        EXPECT_EQ(got.x, expected.x) << cases;
        EXPECT_EQ(got.y, expected.y) << cases;
    }
    EXPECT_GT(found, 180);
    // Touching rings here share vertices or run along one line, which the
    // sweep settles without going row by row.
    EXPECT_EQ(mask.RowScanCount(), 0);
}

// Rows that hold several vertices without a horizontal edge between them
// advance the table one vertex after another: crowns whose teeth start and
// end on shared rows, diamonds that touch at a vertex, and coastlines on
// grids so coarse that most rows hold several vertices.
TEST(PolyMaskLabel, MatchesTheRowByRowScanOnSharedRows)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> tooth(2, 9);
    std::vector<GridCase> cases;
    for (int i = 0; i < 30; ++i) {
        GridCase crown;
        std::vector<_FPOINT> ring{{0, 0}};
        const int teeth = 3 + i;
        for (int t = 0; t < teeth; ++t) {
            const double x = 10.0 * t;
            ring.push_back({x + 3, 40.0 + 3 * (t % 3)});
            ring.push_back({x + 6, 12});
            ring.push_back({x + 10, 40.0 + 3 * ((t + 1) % 3)});
        }
        ring.push_back({10.0 * teeth + 4, 0});
        crown.Add(ring, 1 + i % 3, 2 + i % 4);
        cases.push_back(crown);

        GridCase diamonds;
        const double s = 4 + i;
        diamonds.Add({{0, -10 * s}, {10 * s, 0}, {0, 10 * s}, {-10 * s, 0}}, 1, 1);
        diamonds.Add({{0, -10 * s}, {3 * s, -5 * s}, {0, 0}, {-3 * s, -5 * s}}, 1, 1);
        const double up = tooth(rng), down = tooth(rng);
        diamonds.Add({{-10 * s, 0}, {-6 * s, up}, {-4 * s, 0}, {-6 * s, -down}}, 1, 1);
        cases.push_back(diamonds);

        GridCase coarse;
        const double scale = 0.01 + 0.004 * i;
        coarse.Add(LobedRing(rng, 0, 0, 1000, 80 + 10 * i, 0.6), scale, scale);
        if (i % 2) coarse.Add(LobedRing(rng, 200, -100, 150, 24, 0.5), scale, scale);
        cases.push_back(coarse);
    }
    PolyMask mask;
    int found = 0, index = 0;
    for (const GridCase& c : cases) {
        ++index;
        _FPOINT expected, got;
        const int32_t n = static_cast<int32_t>(c.points.size());
        const int32_t r = RowByRowLabel(c.points, c.flags, expected);
        ASSERT_EQ(mask.LabelPointOnGrid(c.points.data(), c.flags.data(), n, got), r) << index;
        if (!r) continue;
        ++found;
        EXPECT_EQ(got.x, expected.x) << index;
        EXPECT_EQ(got.y, expected.y) << index;
    }
    EXPECT_GT(found, 80);
}

// Rows near both ends of the 32-bit range take the sweep's wide arithmetic
// (runs whose rows are negative or do not fit the shortcuts for the usual
// grid), on coastlines that pass the span limit and on combs.
TEST(PolyMaskLabel, MatchesTheRowByRowScanNearTheEndsOfTheGrid)
{
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    // Offsets of x and y; a y of 0 with a tag places the shape on the
    // lowest (1) or highest (2) row of the range.
    const int64_t offsets[][3] = {{0, int64_t{kLow} + 12000, 0},
                                  {int64_t{kHigh} - 12000, -5000, 0},
                                  {-3000000, int64_t{kHigh} - 12000, 0},
                                  {int64_t{kLow} + 12000, int64_t{1} << 30, 0},
                                  {77, 0, 1},
                                  {-5, 0, 2}};
    std::mt19937 rng(31);
    PolyMask mask;
    int found = 0, index = 0;
    for (const auto& offset : offsets) {
        for (int i = 0; i < 4; ++i) {
            ++index;
            std::vector<std::pair<int64_t, int64_t>> shape;
            auto put = [&](double x, double y) { shape.emplace_back(std::lround(x), std::lround(y)); };
            if (i == 3) {
                // Smooth lobes: few rows in all, evaluated without a sort.
                for (int k = 0; k < 60; ++k) {
                    const double t = 2 * std::numbers::pi * k / 60, r = 500 * (1 + 0.3 * std::sin(3 * t));
                    put(r * std::cos(t), r * std::sin(t));
                }
            } else if (i % 3 != 2) {
                const double scale = i % 3 == 0 ? 3.0 : 0.7;
                for (const _FPOINT& q : LobedRing(rng, 0, 0, 1000, 150 + 150 * i, 0.6))
                    put(q.x * scale, q.y * scale);
            } else {
                put(0, 0);
                for (int t = 0; t < 30 + 5 * i; ++t) {
                    put(8.0 * t + 1, 0);
                    put(8.0 * t + 2.5, 1500.0 + 37 * (t % 5));
                    put(8.0 * t + 4, 0);
                }
                put(8.0 * (30 + 5 * i) + 2, -3000);
            }
            const auto [low, high] = std::minmax_element(
                shape.begin(), shape.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            const int64_t dy =
                offset[2] == 1 ? kLow - low->second : (offset[2] == 2 ? kHigh - high->second : offset[1]);
            std::vector<POINT> points;
            for (const auto& [x, y] : shape)
                points.push_back(POINT{static_cast<int32_t>(offset[0] + x), static_cast<int32_t>(dy + y)});
            _FPOINT expected, got;
            const int32_t n = static_cast<int32_t>(points.size());
            const std::vector<uint8_t> flags(points.size(), 0);
            const int32_t r = RowByRowLabel(points, flags, expected);
            ASSERT_EQ(mask.LabelPointOnGrid(points.data(), flags.data(), n, got), r) << index;
            if (!r) continue;
            ++found;
            EXPECT_EQ(got.x, expected.x) << index;
            EXPECT_EQ(got.y, expected.y) << index;
            // Without flags the ring takes its own path through the sweep.
            _FPOINT plain;
            ASSERT_EQ(mask.LabelPointOnGrid(points.data(), nullptr, n, plain), 1) << index;
            EXPECT_EQ(plain.x, expected.x) << index;
            EXPECT_EQ(plain.y, expected.y) << index;
        }
    }
    EXPECT_EQ(found, index);
}

// Rings taller than 2^31 rows, too tall for the row-by-row scan: with and
// without flags, which take different paths, the same point.
TEST(PolyMaskLabel, TallRingsGiveOnePointWithAndWithoutFlags)
{
    std::mt19937 rng(8);
    PolyMask mask;
    for (int i = 0; i < 8; ++i) {
        std::vector<POINT> points;
        const double sy = 1.4e6 - 1e4 * i, sx = i % 2 ? 1.4e6 : 0.9e6;
        for (const _FPOINT& q : LobedRing(rng, 0, 0, 1000, 100 + 40 * i, 0.6))
            points.push_back(POINT{static_cast<int32_t>(std::lround(q.x * sx)),
                                   static_cast<int32_t>(std::lround(q.y * sy))});
        auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                               [](const POINT& a, const POINT& b) { return a.y < b.y; });
        ASSERT_GT(int64_t{high->y} - low->y, int64_t{1} << 31) << i;
        const int32_t n = static_cast<int32_t>(points.size());
        const std::vector<uint8_t> flags(points.size(), 0);
        _FPOINT ringed, plain;
        ASSERT_EQ(mask.LabelPointOnGrid(points.data(), flags.data(), n, ringed), 1) << i;
        ASSERT_EQ(mask.LabelPointOnGrid(points.data(), nullptr, n, plain), 1) << i;
        EXPECT_EQ(plain.x, ringed.x) << i;
        EXPECT_EQ(plain.y, ringed.y) << i;
    }
}
