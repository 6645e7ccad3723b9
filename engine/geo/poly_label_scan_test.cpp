// The label scan keeps the answers it gave when it walked and sorted every
// grid row: testdata/label_points.txt holds that scan's points for
// coastline-like polygons, alone and on the device grid with holes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/geo/testing/geodesy_data.h"
#include "engine/geo/poly_mask.h"

namespace {

std::vector<_FPOINT> LobedRing(std::mt19937& rng, double cx, double cy, double r, int n, double minF)
{
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    std::uniform_int_distribution<int> lobes(2, 9);
    const int k = lobes(rng);
    std::vector<_FPOINT> ring;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        const double f = std::max(minF, 1 + 0.35 * std::sin(k * t) + noise(rng));
        ring.push_back(_FPOINT(cx + r * f * std::cos(t), cy + r * f * std::sin(t), 0));
    }
    return ring;
}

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
