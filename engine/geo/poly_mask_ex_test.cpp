#include "engine/geo/poly_mask_ex.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/geo/testing/interior_point_reference.h"
#include "engine/geo/testing/lobed_ring.h"
#include "engine/geo/testing/mask_picture.h"

namespace {

// Records the walk instead of acting on it.
class TrapezoidLog : public PolyMaskExBase {
public:
    struct Entry {
        int32_t y0, y1;
        double xl0, xr0, xl1, xr1;
    };
    std::vector<Entry> entries;
    int32_t stopAfter = -1;

    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override
    {
        if (y0 < y1) entries.push_back({y0, y1, xl0, xr0, xl1, xr1});
        return stopAfter >= 0 && static_cast<int32_t>(entries.size()) >= stopAfter ? -1 : 0;
    }
};

const POINT kLShape[] = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}};

TEST(PolyMaskExBase, WalksTrapezoidsBetweenVertexRowsAndStopsOnRequest)
{
    TrapezoidLog log;
    log.ScanTrapezoids(kLShape, nullptr, 6);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].y0, 0);
    EXPECT_EQ(log.entries[0].y1, 50);
    EXPECT_EQ(log.entries[0].xl0, 0);
    EXPECT_EQ(log.entries[0].xr1, 100);
    EXPECT_EQ(log.entries[1].y0, 50);
    EXPECT_EQ(log.entries[1].y1, 100);
    EXPECT_EQ(log.entries[1].xr0, 50);

    TrapezoidLog once;
    once.stopAfter = 1;
    once.ScanTrapezoids(kLShape, nullptr, 6);
    EXPECT_EQ(once.entries.size(), 1u);

    TrapezoidLog none;
    none.ScanTrapezoids(kLShape, nullptr, 2);
    EXPECT_TRUE(none.entries.empty());
}

TEST(PolyMaskToPnt, RowBudgetFromPrecisionLevel)
{
    PolyMaskToPnt m;
    EXPECT_EQ(m.RowBudget(), 256);
    const std::pair<int32_t, int32_t> cases[] = {{-3, 1100}, {0, 1100}, {5, 600}, {10, 100}, {12, 100}};
    for (const auto& [level, budget] : cases) {
        m.SetPrecisionLevel(level);
        EXPECT_EQ(m.RowBudget(), budget) << "level " << level;
    }
}

TEST(PolyMaskToPnt, ConvexShortcutForCodesZeroAndTen)
{
    const _FPOINT quad[] = {{0, 0}, {8, 0}, {8, 2}, {0, 6}, {0, 0}};
    for (int32_t code : {0, 10}) {
        PolyMaskToPnt m;
        _FPOINT out(0, 0, 42);
        ASSERT_EQ(m.FindInteriorPoint(quad, 5, code, out, 0, 0), 1);
        EXPECT_DOUBLE_EQ(out.x, 4);
        EXPECT_DOUBLE_EQ(out.y, 2);
        EXPECT_EQ(out.z, 42);
    }
    // Any other code samples the rows and marks the result with z = 1.
    PolyMaskToPnt m;
    _FPOINT out(0, 0, 42);
    ASSERT_EQ(m.FindInteriorPoint(quad, 5, 5, out, 0, 0), 1);
    EXPECT_EQ(out.z, 1);
}

TEST(PolyMaskToPnt, QuickModeEndsAfterTheFirstGoodTrapezoid)
{
    PolyMaskToPnt m;
    _FPOINT out;
    ASSERT_EQ(m.InteriorPointOnGrid(kLShape, 6, 10, out), 1);
    EXPECT_EQ(m.Candidates().size(), 1u);
    EXPECT_DOUBLE_EQ(out.x, 50);
    EXPECT_DOUBLE_EQ(out.y, 25);
    EXPECT_EQ(out.z, 1);
}

TEST(PolyMaskToPnt, CodeZeroDropsRowsNarrowerThanHalfTheMean)
{
    // Two 1000-wide blocks joined by a 332-wide neck. The neck's rows by
    // the middle outscore every block row, but they are narrower than half
    // the mean row width, so code 0 leaves them out; code 11 (no placement,
    // no filter) keeps them.
    const POINT dumbbell[] = {{0, 0},      {1000, 0}, {1000, 100}, {666, 100}, {666, 300}, {1000, 300},
                              {1000, 400}, {0, 400},  {0, 300},    {334, 300}, {334, 100}, {0, 100}};
    PolyMaskToPnt m;
    _FPOINT out;
    ASSERT_EQ(m.InteriorPointOnGrid(dumbbell, 12, 0, out), 1);
    EXPECT_TRUE(out.y < 100 || out.y >= 300) << out.y;
    ASSERT_EQ(m.InteriorPointOnGrid(dumbbell, 12, 11, out), 1);
    EXPECT_TRUE(out.y >= 100 && out.y < 300) << out.y;
    EXPECT_DOUBLE_EQ(out.x, 500);
}

TEST(PolyMaskToPnt, PlacementColumnsAndTheHighBit)
{
    const POINT rect[] = {{0, 0}, {80, 0}, {80, 100}, {0, 100}};
    struct Case {
        int32_t code;
        double x;
        double ylo;
        double yhi;
    };
    const Case cases[] = {
        {5, 40, 40, 60}, {3, 50, 60, 80}, {1, 30, 60, 80}, {9, 50, 20, 40}, {0x8005, 40, 40, 60}};
    for (const Case& c : cases) {
        PolyMaskToPnt m;
        _FPOINT out;
        ASSERT_EQ(m.InteriorPointOnGrid(rect, 4, c.code, out), 1) << c.code;
        EXPECT_DOUBLE_EQ(out.x, c.x) << "code " << c.code;
        EXPECT_GE(out.y, c.ylo) << "code " << c.code;
        EXPECT_LE(out.y, c.yhi) << "code " << c.code;
        EXPECT_EQ(m.Placement(), c.code & 0x7FFF);
    }
}

TEST(PolyMaskToPnt, FindInteriorPointMapsBackAndRefusesDegenerateBoxes)
{
    // A C shape in degrees; the point must be in the C, not its mouth.
    const _FPOINT c[] = {{139.0, 35.0}, {139.3, 35.0}, {139.3, 35.1}, {139.1, 35.1},
                         {139.1, 35.2}, {139.3, 35.2}, {139.3, 35.3}, {139.0, 35.3}};
    PolyMaskToPnt m;
    _FPOINT out;
    ASSERT_EQ(m.FindInteriorPoint(c, 8, 0, out, 0, 0), 1);
    EXPECT_TRUE(out.x >= 139.0 && out.x <= 139.3 && out.y >= 35.0 && out.y <= 35.3);
    EXPECT_FALSE(out.x > 139.1 && out.y > 35.1 && out.y < 35.2);

    const double nan = std::nan("");
    const _FPOINT flat[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    const _FPOINT bad[] = {{0, 0}, {1, 0}, {nan, 1}, {0, 1}};
    EXPECT_EQ(m.FindInteriorPoint(flat, 4, 5, out, 0, 0), 0);
    EXPECT_EQ(m.FindInteriorPoint(bad, 4, 0, out, 0, 0), 0);
    EXPECT_EQ(m.FindInteriorPoint(bad, 4, 5, out, 0, 0), 0);
    // A minimum scale that would carry the grid past int32 is refused.
    EXPECT_EQ(m.FindInteriorPoint(c, 8, 5, out, 1e12, 0), 0);
    EXPECT_EQ(m.FindInteriorPoint(c, 2, 5, out, 0, 0), 0);
}

TEST(PolyMaskBuf, RasterizesTrapezoidsWithOutwardRounding)
{
    const POINT rect[] = {{2, 0}, {9, 0}, {9, 4}, {2, 4}};
    std::vector<uint8_t> bits(3 * 6, 0);
    PolyMaskBuf m;
    ASSERT_EQ(m.Rasterize(rect, nullptr, 4, 16, 6, 3, bits.data(), nullptr, nullptr), 1);
    const std::vector<std::string> want = {"..########......", "..########......", "..########......",
                                           "..########......", "................", "................"};
    EXPECT_EQ(MaskPicture(bits, 16, 6, 3), want);
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(bits[static_cast<size_t>(3 * y + 2)], 0);

    // Wholly left of the buffer: nothing painted, result 0.
    const POINT left[] = {{-20, 0}, {-5, 0}, {-5, 4}, {-20, 4}};
    std::vector<uint8_t> none(3 * 6, 0);
    EXPECT_EQ(m.Rasterize(left, nullptr, 4, 16, 6, 3, none.data(), nullptr, nullptr), 0);
    _FPOINT out(0, 0, 9);
    EXPECT_EQ(m.Rasterize(left, nullptr, 4, 16, 6, 3, none.data(), &out, nullptr), 0);
    EXPECT_EQ(none, std::vector<uint8_t>(18, 0));
    // A stride too small for the width is refused rather than overrun.
    EXPECT_EQ(m.Rasterize(rect, nullptr, 4, 16, 6, 1, bits.data(), nullptr, nullptr), 0);
}

TEST(PolyMaskBuf, InteriorPointFromPaintedTrapezoidsHonoursTheClip)
{
    // A 40 x 40 square with a 20 x 20 hole; clip to the left half.
    const POINT pts[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {10, 10}, {30, 10}, {30, 30}, {10, 30}};
    const uint8_t flags[] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> bits(6 * 40, 0);
    const RECT clip{0, 0, 20, 40};
    PolyMaskBuf m;
    _FPOINT out;
    ASSERT_EQ(m.Rasterize(pts, flags, 9, 48, 40, 6, bits.data(), &out, &clip), 1);
    EXPECT_EQ(out.z, 1);
    EXPECT_TRUE(m.Clipped());
    EXPECT_LE(out.x, 20);
    EXPECT_FALSE(out.x > 10 && out.x < 30 && out.y > 10 && out.y < 30) << out.x << "," << out.y;
    // Painting is not clipped: the right side of the frame is set too.
    EXPECT_TRUE(bits[static_cast<size_t>(6 * 20 + 4)] & 0x80);   // pixel 32, row 20
    EXPECT_FALSE(bits[static_cast<size_t>(6 * 20 + 2)] & 0x80);  // pixel 16, in the hole
}

TEST(ClipRingToRect, SidesInOrderWithRepeatsDropped)
{
    std::vector<_FPOINT> out;
    // A square crossing the left and top sides.
    const std::vector<_FPOINT> sq = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}};
    ASSERT_EQ(ClipRingToRect(sq, 0, 0, 10, 10, out), 5);
    const std::vector<std::pair<double, double>> want = {{5, 0}, {5, 5}, {0, 5}, {0, 0}, {5, 0}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(out[i].x, want[i].first) << i;
        EXPECT_DOUBLE_EQ(out[i].y, want[i].second) << i;
    }
    // Wholly outside, or a single repeated point: nothing left.
    EXPECT_EQ(ClipRingToRect({{20, 20}, {30, 20}, {30, 30}, {20, 20}}, 0, 0, 10, 10, out), 0);
    EXPECT_EQ(ClipRingToRect({{1, 1}, {1, 1}, {1, 1}}, 0, 0, 10, 10, out), 0);
    // Crossing on a vertical side interpolates y.
    ASSERT_EQ(ClipRingToRect({{5, 0}, {15, 10}, {5, 10}, {5, 0}}, 0, 0, 10, 10, out), 5);
    EXPECT_DOUBLE_EQ(out[1].x, 10);
    EXPECT_DOUBLE_EQ(out[1].y, 5);
}

TEST(DropRepeatedPoints, RemovesRunsComparingXAndYOnly)
{
    std::vector<_FPOINT> p = {{1, 1, 0}, {1, 1, 5}, {2, 2}, {2, 2}, {2, 2}, {1, 1}};
    EXPECT_EQ(DropRepeatedPoints(p), 3);
    EXPECT_EQ(p[0].z, 0);
    EXPECT_EQ(p[1].x, 2);
    EXPECT_EQ(p[2].x, 1);
    std::vector<_FPOINT> empty;
    EXPECT_EQ(DropRepeatedPoints(empty), 0);
}

// --- The fast walk and choice against the plain reading ---------------------

// One answer: result, and the bits of x, y and z of the output.
struct Answer {
    int32_t result = 0;
    uint64_t x = 0, y = 0, z = 0;
    bool operator==(const Answer&) const = default;
};

Answer MakeAnswer(int32_t result, const _FPOINT& out)
{
    // x and y are not to be used after a failure.
    if (result <= 0) return {result, 0, 0, std::bit_cast<uint64_t>(out.z)};
    return {result, std::bit_cast<uint64_t>(out.x), std::bit_cast<uint64_t>(out.y),
            std::bit_cast<uint64_t>(out.z)};
}

std::string Describe(const Answer& a)
{
    return std::to_string(a.result) + " (" + std::to_string(std::bit_cast<double>(a.x)) + ", " +
           std::to_string(std::bit_cast<double>(a.y)) + ", " + std::to_string(std::bit_cast<double>(a.z)) +
           ")";
}

// The new code must give the reference's answer with rows of equal y taken
// in sampling order, bit for bit; where it differs from the reference's
// std::sort order, that order alone must explain it.
class AgainstReference {
public:
    AgainstReference() { stable_.stableRows = true; }

    void SetLevel(int32_t level)
    {
        fast_.SetPrecisionLevel(level);
        plain_.SetPrecisionLevel(level);
        stable_.SetPrecisionLevel(level);
    }

    void Find(const std::vector<_FPOINT>& pts, int32_t code, double msx, double msy, const std::string& what)
    {
        const int32_t n = static_cast<int32_t>(pts.size());
        _FPOINT a(0, 0, 7), b(0, 0, 7), c(0, 0, 7);
        Check(MakeAnswer(fast_.FindInteriorPoint(pts.data(), n, code, a, msx, msy), a),
              MakeAnswer(plain_.FindInteriorPoint(pts.data(), n, code, b, msx, msy), b),
              MakeAnswer(stable_.FindInteriorPoint(pts.data(), n, code, c, msx, msy), c), what);
        EXPECT_EQ(fast_.Candidates().size(), stable_.Candidates().size()) << what;
    }

    void OnGrid(const std::vector<POINT>& pts, int32_t code, const std::string& what)
    {
        const int32_t n = static_cast<int32_t>(pts.size());
        _FPOINT a(0, 0, 7), b(0, 0, 7), c(0, 0, 7);
        Check(MakeAnswer(fast_.InteriorPointOnGrid(pts.data(), n, code, a), a),
              MakeAnswer(plain_.InteriorPointOnGrid(pts.data(), n, code, b), b),
              MakeAnswer(stable_.InteriorPointOnGrid(pts.data(), n, code, c), c), what);
        // The candidates left behind are the plain reading's, bit for bit,
        // and choosing among them again gives the same answer.
        const auto fc = fast_.Candidates();
        const auto& sc = stable_.Candidates();
        ASSERT_EQ(fc.size(), sc.size()) << what;
        for (size_t i = 0; i < fc.size(); ++i) {
            const auto bits = [](const TrapezoidCandidate& t) {
                return std::array<uint64_t, 5>{
                    (static_cast<uint64_t>(static_cast<uint32_t>(t.y0)) << 32) | static_cast<uint32_t>(t.y1),
                    std::bit_cast<uint64_t>(t.xl0), std::bit_cast<uint64_t>(t.xr0),
                    std::bit_cast<uint64_t>(t.xl1), std::bit_cast<uint64_t>(t.xr1)};
            };
            ASSERT_EQ(bits(fc[i]), bits(sc[i])) << what << " candidate " << i;
        }
        _FPOINT a2(0, 0, 7), c2(0, 0, 7);
        EXPECT_EQ(MakeAnswer(fast_.ChooseInteriorPoint(a2), a2),
                  MakeAnswer(stable_.ChooseInteriorPoint(c2), c2))
            << what << " chosen again";
    }

    void Check(const Answer& fast, const Answer& plain, const Answer& stable, const std::string& what)
    {
        ++cases;
        if (fast != plain) ++orderOnly;
        EXPECT_EQ(fast, stable) << what << ": new " << Describe(fast) << ", reference " << Describe(stable);
        if (fast != plain) {
            EXPECT_NE(plain, stable) << what << ": differs from the reference not by row order";
        }
    }

    int32_t cases = 0;
    int32_t orderOnly = 0;  // answers that moved only with the order of rows of equal y

private:
    PolyMaskToPnt fast_;
    reference::RefPolyMaskToPnt plain_;
    reference::RefPolyMaskToPnt stable_;
};

// The benchmark's layer: coastline-like rings of 60 to 400 vertices.
std::vector<std::vector<_FPOINT>> CoastLayer()
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> verts(60, 400);
    std::vector<std::vector<_FPOINT>> polys;
    for (int i = 0; i < 2000; ++i) {
        const double cx = 20000 + 3000.0 * (i % 50), cy = -50000 + 3000.0 * (i / 50);
        polys.push_back(LobedRing(rng, cx, cy, 1000, verts(rng), 0.6));
        // The holes draw from the same generator; drawn and dropped here to
        // keep the outer rings those of the benchmark.
        if (i % 2) {
            for (int h = 0; h < 1 + i % 3; ++h) LobedRing(rng, cx, cy, 80, 20 + h * 10, 0.5);
        }
    }
    return polys;
}

TEST(PolyMaskToPntFast, SameAnswersAsThePlainReadingOnTheCoastLayer)
{
    AgainstReference cmp;
    const auto layer = CoastLayer();
    for (size_t i = 0; i < layer.size(); ++i) cmp.Find(layer[i], 0, 0, 0, "coast " + std::to_string(i));
    // A few placements and levels on part of the layer.
    for (int32_t level : {0, 5, 10}) {
        cmp.SetLevel(level);
        for (int32_t code = 0; code <= 11; ++code) {
            for (size_t i = 0; i < layer.size(); i += 151) {
                cmp.Find(layer[i], code, 0, 0,
                         "coast " + std::to_string(i) + " code " + std::to_string(code) + " level " +
                             std::to_string(level));
            }
        }
    }
    EXPECT_LT(cmp.orderOnly, cmp.cases / 20) << "rows of equal y are rarely decisive";
    RecordProperty("order_only", cmp.orderOnly);
}

// Shapes that stress the walk: its ties, crossings and degenerate rows.
std::vector<std::vector<POINT>> AwkwardGridShapes()
{
    std::vector<std::vector<POINT>> shapes;
    std::mt19937 rng(7);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Random stars about a centre, on coarse and fine grids (coarse ones
    // bring many equal rows and equal abscissae).
    for (int s = 0; s < 150; ++s) {
        const int n = uni(5, 80);
        const int r = s % 3 == 0 ? 20 : s % 3 == 1 ? 1000 : 3000000;
        std::vector<POINT> p;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            const double f = 0.3 + 0.7 * uni(0, 1000) / 1000.0;
            p.push_back({static_cast<int32_t>(std::lround(r * f * std::cos(t))),
                         static_cast<int32_t>(std::lround(r * f * std::sin(t)))});
        }
        shapes.push_back(p);
    }
    // Self-crossing rings: random points, some on a tiny grid.
    for (int s = 0; s < 150; ++s) {
        const int n = uni(3, 40);
        const int r = s % 2 ? 8 : 100000;
        std::vector<POINT> p;
        for (int i = 0; i < n; ++i) p.push_back({uni(-r, r), uni(-r, r)});
        shapes.push_back(p);
    }
    // Repeated points and collinear vertices along a staircase and a comb.
    for (int s = 0; s < 40; ++s) {
        std::vector<POINT> p;
        const int steps = uni(2, 12);
        for (int i = 0; i < steps; ++i) {
            const int rep = uni(1, 3);
            for (int k = 0; k < rep; ++k) p.push_back({i * 10, i * 7});
            p.push_back({i * 10 + 5, i * 7});  // collinear on the tread
            p.push_back({(i + 1) * 10, i * 7});
        }
        p.push_back({steps * 10, 0});
        p.push_back({steps * 5, 0});  // collinear on the base
        shapes.push_back(p);
        std::vector<POINT> comb = {{0, 0}, {0, 50}};
        for (int i = 0; i < steps; ++i) {
            comb.push_back({i * 20 + 10, 50});
            comb.push_back({i * 20 + 10, 50 + uni(1, 40)});
            comb.push_back({i * 20 + 15, 50 + uni(1, 40)});
            comb.push_back({i * 20 + 15, 50});
        }
        comb.push_back({steps * 20, 50});
        comb.push_back({steps * 20, 0});
        shapes.push_back(comb);
    }
    // Slivers: long thin triangles and quads, nearly flat.
    for (int s = 0; s < 40; ++s) {
        const int len = uni(100, 10000000);
        shapes.push_back({{0, 0}, {len, uni(1, 3)}, {uni(0, len), uni(2, 5)}});
        shapes.push_back({{0, 0}, {uni(1, 3), len}, {uni(2, 5), uni(0, len)}, {1, len / 2}});
    }
    // Rings of fewer than three distinct places, and duplicated rings.
    shapes.push_back({{0, 0}, {10, 10}, {0, 0}});
    shapes.push_back({{5, 5}, {5, 5}, {5, 5}, {5, 5}});
    shapes.push_back({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Near the ends of the grid's range.
    shapes.push_back({{-2000000000, -2000000000}, {2000000000, -1999999999}, {0, 2000000000}});
    return shapes;
}

TEST(PolyMaskToPntFast, SameAnswersOnAwkwardGridShapesForEveryCodeAndLevel)
{
    AgainstReference cmp;
    const auto shapes = AwkwardGridShapes();
    for (int32_t level : {-1, 10}) {
        cmp.SetLevel(level);
        for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x8003}) {
            for (size_t i = 0; i < shapes.size(); ++i) {
                cmp.OnGrid(shapes[i], code,
                           "shape " + std::to_string(i) + " code " + std::to_string(code) + " level " +
                               std::to_string(level));
            }
        }
    }
    RecordProperty("order_only", cmp.orderOnly);
}

TEST(PolyMaskToPntFast, PastTheCandidateLimitTheWalkStopsThere)
{
    // A comb of 1500 teeth of distinct heights: about 1.1 million
    // trapezoids, the walk keeping the first 1 000 001.
    std::vector<POINT> comb = {{0, 0}};
    constexpr int kTeeth = 1500;
    for (int i = 0; i < kTeeth; ++i) {
        const int top = 10 + 3 * (1 + i * 7919 % kTeeth);
        comb.push_back({4 * i, 10});
        comb.push_back({4 * i, top});
        comb.push_back({4 * i + 2, top});
        comb.push_back({4 * i + 2, 10});
    }
    comb.push_back({4 * kTeeth, 10});
    comb.push_back({4 * kTeeth, 0});
    // (The reference's walk sorts its edges at every vertex: too slow for a
    // test at this size.) The answer is the choice among those candidates.
    PolyMaskToPnt m;
    for (int32_t code : {0, 5}) {
        _FPOINT out(0, 0, 7);
        const int32_t r = m.InteriorPointOnGrid(comb.data(), static_cast<int32_t>(comb.size()), code, out);
        EXPECT_EQ(m.Candidates().size(), 1000001u) << code;
        _FPOINT again(0, 0, 7);
        EXPECT_EQ(MakeAnswer(r, out), MakeAnswer(m.ChooseInteriorPoint(again), again)) << code;
    }
}

TEST(PolyMaskToPntFast, SameAnswersInAnyUnitsAndScale)
{
    AgainstReference cmp;
    std::mt19937 rng(11);
    const double scales[] = {1e-9, 1e-3, 1, 1e4, 1e12};
    const auto layer = CoastLayer();
    for (double scale : scales) {
        for (size_t i = 0; i < 60; ++i) {
            std::vector<_FPOINT> p = layer[i * 31];
            for (_FPOINT& q : p) q = _FPOINT(q.x * scale, q.y * scale, 0);
            for (int32_t code : {0, 5, 9, 10}) {
                cmp.Find(p, code, 0, 0, "scaled " + std::to_string(scale) + " #" + std::to_string(i));
                // A minimum grid scale coarser or finer than the default.
                cmp.Find(p, code, 2e3 / scale, 4e3 / scale, "min scale " + std::to_string(scale));
            }
        }
    }
    // Degenerate and unusable input is refused alike.
    const double inf = std::numeric_limits<double>::infinity();
    cmp.Find({{0, 0}, {1, 0}, {inf, 1}, {0, 1}}, 5, 0, 0, "infinite");
    cmp.Find({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 5, 0, 0, "flat");
    cmp.Find({{0, 0}, {1, 1}}, 5, 0, 0, "two points");
}

// Paints, clipped search and hole rings of PolyMaskBuf against the plain one.
TEST(PolyMaskBufFast, PaintsTheSameBytesAndFindsTheSamePoints)
{
    std::mt19937 rng(5);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    PolyMaskBuf fast;
    // The placement code the objects hold is the one Rasterize uses. The
    // reference objects are fresh each time: the plain reading paints into
    // the last caller's buffer when InteriorPointOnGrid follows Rasterize.
    const POINT tri[] = {{0, 0}, {9, 0}, {0, 9}};
    int32_t cases = 0;
    for (int s = 0; s < 400; ++s) {
        reference::RefPolyMaskBuf plain;
        reference::RefPolyMaskBuf stable;
        stable.stableRows = true;
        const int32_t code = s % 12;
        _FPOINT ignored;
        fast.InteriorPointOnGrid(tri, 3, code, ignored);
        plain.InteriorPointOnGrid(tri, 3, code, ignored);
        stable.InteriorPointOnGrid(tri, 3, code, ignored);

        std::vector<POINT> pts;
        std::vector<uint8_t> flags;
        const int rings = uni(1, 3);
        for (int r = 0; r < rings; ++r) {
            if (r > 0) {
                pts.push_back({0, 0});
                flags.push_back(1);
            }
            const int n = uni(3, 30);
            const int cx = uni(-20, 120), cy = uni(-20, 90), rad = uni(3, 60);
            for (int i = 0; i < n; ++i) {
                const double t = 2 * std::numbers::pi * i / n + (s % 4 == 3 ? uni(0, 100) : 0);
                const double f = 0.4 + 0.6 * uni(0, 100) / 100.0;
                pts.push_back({cx + static_cast<int32_t>(std::lround(rad * f * std::cos(t))),
                               cy + static_cast<int32_t>(std::lround(rad * f * std::sin(t)))});
                flags.push_back(0);
            }
        }
        const int32_t width = uni(1, 100), height = uni(1, 70), stride = (width + 7) / 8 + uni(0, 2);
        const RECT clip{uni(-10, 50), uni(-10, 40), uni(20, 110), uni(20, 80)};
        const RECT* clipArg = s % 3 == 0 ? nullptr : &clip;
        const bool wantPoint = s % 5 != 0;
        std::vector<uint8_t> a(static_cast<size_t>(stride * height), 0), b = a, c = a;
        _FPOINT pa(0, 0, 7), pb(0, 0, 7), pc(0, 0, 7);
        const int32_t n = static_cast<int32_t>(pts.size());
        const int32_t ra = fast.Rasterize(pts.data(), flags.data(), n, width, height, stride, a.data(),
                                          wantPoint ? &pa : nullptr, clipArg);
        const int32_t rb = plain.Rasterize(pts.data(), flags.data(), n, width, height, stride, b.data(),
                                           wantPoint ? &pb : nullptr, clipArg);
        const int32_t rc = stable.Rasterize(pts.data(), flags.data(), n, width, height, stride, c.data(),
                                            wantPoint ? &pc : nullptr, clipArg);
        ASSERT_EQ(a, b) << "case " << s;
        EXPECT_EQ(ra, rb) << "case " << s;
        EXPECT_EQ(MakeAnswer(ra, pa), MakeAnswer(rc, pc)) << "case " << s;
        if (MakeAnswer(ra, pa) != MakeAnswer(rb, pb)) {
            EXPECT_NE(MakeAnswer(rb, pb), MakeAnswer(rc, pc)) << "case " << s;
        }
        EXPECT_EQ(fast.Clipped(), plain.Clipped()) << "case " << s;
        ++cases;
    }
    EXPECT_EQ(cases, 400);
}

// The walk itself: the same trapezoids of positive height in the same order.
template <typename Base>
class Recorder : public Base {
public:
    std::vector<std::array<double, 6>> seen;
    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override
    {
        if (y0 < y1) seen.push_back({double(y0), double(y1), xl0, xr0, xl1, xr1});
        return 0;
    }
};

TEST(PolyMaskExBaseFast, WalksTheSameTrapezoidsAsThePlainReading)
{
    const auto shapes = AwkwardGridShapes();
    for (size_t i = 0; i < shapes.size(); ++i) {
        Recorder<PolyMaskExBase> fast;
        Recorder<reference::RefPolyMaskExBase> plain;
        const int32_t n = static_cast<int32_t>(shapes[i].size());
        fast.ScanTrapezoids(shapes[i].data(), nullptr, n);
        plain.ScanTrapezoids(shapes[i].data(), nullptr, n);
        ASSERT_EQ(fast.seen.size(), plain.seen.size()) << "shape " << i;
        for (size_t k = 0; k < fast.seen.size(); ++k) {
            for (size_t f = 0; f < 6; ++f) {
                ASSERT_EQ(std::bit_cast<uint64_t>(fast.seen[k][f]), std::bit_cast<uint64_t>(plain.seen[k][f]))
                    << "shape " << i << " trapezoid " << k << " field " << f;
            }
        }
    }
}

TEST(PolyMaskBuf, LeavesTheCallersBufferAloneAfterRasterize)
{
    // InteriorPointOnGrid on the renderer's object between two paints: it
    // must not write into the buffer of the last Rasterize (the caller may
    // have freed it), and it answers as a PolyMaskToPnt does.
    const POINT rect[] = {{2, 0}, {9, 0}, {9, 4}, {2, 4}};
    std::vector<uint8_t> bits(3 * 6, 0);
    PolyMaskBuf buf;
    ASSERT_EQ(buf.Rasterize(rect, nullptr, 4, 16, 6, 3, bits.data(), nullptr, nullptr), 1);
    const std::vector<uint8_t> painted = bits;
    const POINT big[] = {{0, 0}, {15, 0}, {15, 5}, {8, 2}, {0, 5}};
    _FPOINT a, b;
    PolyMaskToPnt plain;
    ASSERT_EQ(buf.InteriorPointOnGrid(big, 5, 5, a), 1);
    ASSERT_EQ(plain.InteriorPointOnGrid(big, 5, 5, b), 1);
    EXPECT_EQ(bits, painted);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
}

}  // namespace
