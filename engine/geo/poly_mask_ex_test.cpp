#include "engine/geo/poly_mask_ex.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <limits>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/geo/testing/lobed_ring.h"
#include "engine/geo/testing/mask_picture.h"
#include "platform/core/testing/judges.h"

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

// --- The walk, its points and its masks judged by GEOS ----------------------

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

// What the walk gave, written for testdata/check_trapezoids.py, which
// builds each region's even-odd inside with GEOS (through shapely) and
// judges every trapezoid list, point and mask against it.
class GeosJudge {
public:
    // A region of rings (entries flagged 1 separate them, as the walk takes
    // them); its id for the checks below.
    template <typename P>
    std::string Region(const std::vector<P>& points, const uint8_t* flags = nullptr)
    {
        const std::string id = std::to_string(regions_++);
        std::string text = "R;" + id + ";";
        bool first = true;
        for (size_t i = 0; i < points.size(); ++i) {
            if (flags && flags[i]) {
                text += "|";
                first = true;
                continue;
            }
            char xy[64];
            std::snprintf(xy, sizeof xy, "%.17g %.17g", double(points[i].x), double(points[i].y));
            text += (first ? "" : ",") + std::string(xy);
            first = false;
        }
        lines_ += text + "\n";
        return id;
    }
    // The trapezoids must tile the region.
    void Walk(const std::string& id, const std::string& what, const std::vector<std::array<double, 6>>& seen)
    {
        std::string text = "W;" + id + ";" + what + ";";
        for (const auto& t : seen) {
            char row[160];
            std::snprintf(row, sizeof row, "%.17g %.17g %.17g %.17g %.17g %.17g,", t[0], t[1], t[2], t[3],
                          t[4], t[5]);
            text += row;
        }
        lines_ += text + "\n";
    }
    // A found point lies in the region, or within tolerance of it (the
    // grid's rounding); none found means the region has no room.
    void Point(const std::string& id, const std::string& what, int32_t result, const _FPOINT& out,
               double tolerance, int32_t code = 0)
    {
        char text[200];
        std::snprintf(text, sizeof text, ";%d %.17g %.17g;%.17g", result > 0 ? 1 : 0, out.x, out.y,
                      tolerance);
        lines_ += "P;" + id + ";" + what + text +
                  ((code & 0x7FFF) == PolyMaskToPnt::kQuickMode ? ";quick" : "") + "\n";
    }
    // Pixels wholly inside are set; set ones touch the region.
    void Mask(const std::string& id, const std::string& what, const std::vector<uint8_t>& bits, int32_t width,
              int32_t height, int32_t stride)
    {
        std::string text =
            "B;" + id + ";" + what + ";" + std::to_string(width) + " " + std::to_string(height) + ";";
        for (int32_t y = 0; y < height; ++y) {
            if (y) text += ",";
            for (int32_t x = 0; x < width; ++x)
                text += (bits[static_cast<size_t>(y * stride + x / 8)] & (0x80 >> (x % 8))) ? '1' : '0';
        }
        lines_ += text + "\n";
    }
    void Judge()
    {
        // Every line but the regions' is a check.
        const int checks = static_cast<int>(std::count(lines_.begin(), lines_.end(), '\n')) - regions_;
        ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("shapely"), QStringLiteral("numpy")}));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("walk.txt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines_.c_str(), static_cast<qint64>(lines_.size()));
        f.close();
        QProcess python;
        ASSERT_TRUE(KivTesting::StartJudge(python, KivTesting::PythonJudge(),
                                           {QStringLiteral(KIV_TESTDATA "/check_trapezoids.py"), file}));
        ASSERT_TRUE(python.waitForFinished(300000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(out.endsWith(QStringLiteral("checked %1 failed 0").arg(checks))) << out.toStdString();
        ::testing::Test::RecordProperty("judged_where_edges_cross", out.section(u'\n', -2, -2).toStdString());
    }

private:
    std::string lines_;
    int regions_ = 0;
};

// The grid unit of FindInteriorPoint on these points: 1e7 steps across the
// wider extent, or the finer minimum scale.
double GridUnit(const std::vector<_FPOINT>& points, double minScaleX, double minScaleY)
{
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const _FPOINT& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double ux = 1 / std::max(1e7 / (x1 - x0), minScaleX), uy = 1 / std::max(1e7 / (y1 - y0), minScaleY);
    return std::max(ux, uy);
}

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

TEST(PolyMaskToPntByGeos, PointsOfTheCoastLayerLieInTheirRings)
{
    GeosJudge judge;
    const auto layer = CoastLayer();
    PolyMaskToPnt m;
    std::vector<std::string> ids;
    for (size_t i = 0; i < layer.size(); ++i) {
        ids.push_back(judge.Region(layer[i]));
        _FPOINT out(0, 0, 7);
        const int32_t n = static_cast<int32_t>(layer[i].size());
        judge.Point(ids[i], "coast " + std::to_string(i),
                    m.FindInteriorPoint(layer[i].data(), n, 0, out, 0, 0), out, 2 * GridUnit(layer[i], 0, 0));
    }
    // Every placement and level on part of the layer.
    for (int32_t level : {0, 5, 10}) {
        m.SetPrecisionLevel(level);
        for (int32_t code = 0; code <= 11; ++code) {
            for (size_t i = 0; i < layer.size(); i += 151) {
                _FPOINT out(0, 0, 7);
                const int32_t n = static_cast<int32_t>(layer[i].size());
                judge.Point(ids[i],
                            "coast " + std::to_string(i) + " code " + std::to_string(code) + " level " +
                                std::to_string(level),
                            m.FindInteriorPoint(layer[i].data(), n, code, out, 0, 0), out,
                            2 * GridUnit(layer[i], 0, 0), code);
            }
        }
    }
    judge.Judge();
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

// The walk itself: the trapezoids of positive height it hands on.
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

TEST(PolyMaskToPntByGeos, AwkwardGridShapesTiledAndTheirPointsInsideForEveryCodeAndLevel)
{
    GeosJudge judge;
    const auto shapes = AwkwardGridShapes();
    std::vector<std::string> ids;
    for (size_t i = 0; i < shapes.size(); ++i) {
        ids.push_back(judge.Region(shapes[i]));
        Recorder<PolyMaskExBase> walk;
        walk.ScanTrapezoids(shapes[i].data(), nullptr, static_cast<int32_t>(shapes[i].size()));
        judge.Walk(ids[i], "shape " + std::to_string(i), walk.seen);
    }
    PolyMaskToPnt m;
    for (int32_t level : {-1, 10}) {
        m.SetPrecisionLevel(level);
        for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x8003}) {
            for (size_t i = 0; i < shapes.size(); ++i) {
                const std::string what = "shape " + std::to_string(i) + " code " + std::to_string(code) +
                                         " level " + std::to_string(level);
                _FPOINT out(0, 0, 7);
                const int32_t r = m.InteriorPointOnGrid(shapes[i].data(),
                                                        static_cast<int32_t>(shapes[i].size()), code, out);
                // A row's ends are whole grid steps.
                judge.Point(ids[i], what, r, out, 1, code);
                // An answer chosen among all the candidates (z 1: not the
                // convex shortcut, which leaves z alone; not the quick mode,
                // which stops at the first) comes again from them.
                if (r > 0 && out.z == 1 && code != PolyMaskToPnt::kQuickMode) {
                    _FPOINT again(0, 0, 7);
                    EXPECT_EQ(MakeAnswer(r, out), MakeAnswer(m.ChooseInteriorPoint(again), again)) << what;
                }
            }
        }
    }
    judge.Judge();
}

TEST(PolyMaskToPntFast, PastTheCandidateLimitTheWalkStopsThere)
{
    // A comb of 1500 teeth of distinct heights: about 1.1 million
    // trapezoids, the walk keeping the first 1 000 001. The answer is the
    // choice among those candidates.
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
    PolyMaskToPnt m;
    for (int32_t code : {0, 5}) {
        _FPOINT out(0, 0, 7);
        const int32_t r = m.InteriorPointOnGrid(comb.data(), static_cast<int32_t>(comb.size()), code, out);
        EXPECT_EQ(m.Candidates().size(), 1000001u) << code;
        _FPOINT again(0, 0, 7);
        EXPECT_EQ(MakeAnswer(r, out), MakeAnswer(m.ChooseInteriorPoint(again), again)) << code;
    }
}

TEST(PolyMaskToPntByGeos, PointsInsideInAnyUnitsAndScale)
{
    GeosJudge judge;
    const double scales[] = {1e-9, 1e-3, 1, 1e4, 1e12};
    const auto layer = CoastLayer();
    PolyMaskToPnt m;
    for (double scale : scales) {
        for (size_t i = 0; i < 60; ++i) {
            std::vector<_FPOINT> p = layer[i * 31];
            for (_FPOINT& q : p) q = _FPOINT(q.x * scale, q.y * scale, 0);
            const std::string id = judge.Region(p);
            const int32_t n = static_cast<int32_t>(p.size());
            for (int32_t code : {0, 5, 9, 10}) {
                const std::string what = "scaled " + std::to_string(scale) + " #" + std::to_string(i) +
                                         " code " + std::to_string(code);
                _FPOINT out(0, 0, 7);
                judge.Point(id, what, m.FindInteriorPoint(p.data(), n, code, out, 0, 0), out,
                            2 * GridUnit(p, 0, 0), code);
                // A minimum grid scale coarser or finer than the default.
                const double msx = 2e3 / scale, msy = 4e3 / scale;
                judge.Point(id, what + " min scale", m.FindInteriorPoint(p.data(), n, code, out, msx, msy),
                            out, 2 * GridUnit(p, msx, msy), code);
            }
        }
    }
    judge.Judge();
    // Degenerate and unusable input is refused.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<_FPOINT>> refused = {
        {{0, 0}, {1, 0}, {inf, 1}, {0, 1}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {1, 1}}};
    for (const auto& p : refused) {
        _FPOINT out(0, 0, 7);
        EXPECT_EQ(m.FindInteriorPoint(p.data(), static_cast<int32_t>(p.size()), 5, out, 0, 0), 0) << p.size();
    }
}

// Paints, clipped search and hole rings of PolyMaskBuf.
TEST(PolyMaskBufByGeos, PaintsTheRingsAndFindsPointsInside)
{
    GeosJudge judge;
    std::mt19937 rng(5);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    PolyMaskBuf m;
    const POINT tri[] = {{0, 0}, {9, 0}, {0, 9}};
    for (int s = 0; s < 400; ++s) {
        // The placement code the object holds is the one Rasterize uses.
        const int32_t code = s % 12;
        _FPOINT ignored;
        m.InteriorPointOnGrid(tri, 3, code, ignored);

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
        std::vector<uint8_t> bits(static_cast<size_t>(stride * height), 0);
        _FPOINT out(0, 0, 7);
        const int32_t n = static_cast<int32_t>(pts.size());
        const int32_t r = m.Rasterize(pts.data(), flags.data(), n, width, height, stride, bits.data(),
                                      wantPoint ? &out : nullptr, clipArg);
        const std::string what = "case " + std::to_string(s);
        const std::string id = judge.Region(pts, flags.data());
        judge.Mask(id, what, bits, width, height, stride);
        // Bytes past the row's last pixel are left alone.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = (width + 7) / 8 * 8; x < stride * 8; ++x)
                EXPECT_FALSE(bits[static_cast<size_t>(y * stride + x / 8)] & (0x80 >> (x % 8))) << what;
        // Without a point asked for, the result says whether anything was painted.
        if (!wantPoint) {
            EXPECT_EQ(r > 0, std::any_of(bits.begin(), bits.end(), [](uint8_t b) { return b != 0; })) << what;
        }
        if (wantPoint && r > 0 && out.z == 1) judge.Point(id, what, 1, out, 1);
    }
    judge.Judge();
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
