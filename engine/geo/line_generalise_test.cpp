/*
 * Checks the line generalisation functions and their exposed pieces from three sides.
 * Douglas-Peucker is compared with reference results read from a text file, the other functions
 * with small cases worked by hand. Large, random and non-finite inputs are checked against bounds
 * only, since there the point is that the call returns and stays near its input. Several tests
 * pass one buffer as both input and output, so a function that overwrites points it still has to
 * read would fail here.
 */
#include "engine/geo/line_generalise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Reads x y pairs until a number fails to parse; an unpaired last number is dropped and an empty
// line gives no points.
std::vector<_FPOINT> ParsePoints(const std::string& line)
{
    std::istringstream in(line);
    std::vector<_FPOINT> pts;
    double x = 0, y = 0;
    while (in >> x >> y) pts.push_back(_FPOINT(x, y, 0));
    return pts;
}

TEST(DouglasPeucker, MatchesGeosVertexForVertex)
{
    // Figures from GEOS through shapely (testdata/make_douglas_peucker.py).
    std::ifstream file(KIV_TESTDATA "/douglas_peucker.txt");
    ASSERT_TRUE(file.good());
    std::string head, input, expected;
    int cases = 0;
    // Each case takes three lines: header, input points, expected points. An incomplete group at
    // the end of the file stops the loop without being counted.
    while (std::getline(file, head) && std::getline(file, input) && std::getline(file, expected)) {
        std::istringstream h(head);
        std::string word;
        double tol = 0;
        int n = 0;
        h >> word >> tol >> n;
        std::vector<_FPOINT> pts = ParsePoints(input);
        const std::vector<_FPOINT> want = ParsePoints(expected);
        // n is passed on as the buffer length, so a header that disagrees with its point line must
        // stop the test before the call reads past the vector.
        ASSERT_EQ(static_cast<int>(pts.size()), n);
        // In place, as the callers use it.
        const int32_t m = DouglasPeucker(pts.data(), n, tol, pts.data());
        ASSERT_EQ(m, static_cast<int32_t>(want.size())) << head;
        for (int32_t i = 0; i < m; ++i) {
            // Exact comparison is right here, because Douglas-Peucker only selects input vertices
            // and computes no new coordinates.
            EXPECT_EQ(pts[static_cast<size_t>(i)].x, want[static_cast<size_t>(i)].x) << head << " #" << i;
            EXPECT_EQ(pts[static_cast<size_t>(i)].y, want[static_cast<size_t>(i)].y) << head << " #" << i;
        }
        ++cases;
    }
    // Without this count, an empty or misaligned file would run no cases and still pass.
    EXPECT_EQ(cases, 6);
}

TEST(DouglasPeucker, StraightLineKeepsItsEndsAndShortInputs)
{
    std::vector<_FPOINT> line;
    // z carries the index, so z = 999 on the second output point shows that the last vertex was
    // copied whole.
    for (int i = 0; i < 1000; ++i) line.push_back(_FPOINT(3.0 * i, -2.0 * i, i));
    std::vector<_FPOINT> out(line.size());
    ASSERT_EQ(DouglasPeucker(line.data(), 1000, 0.5, out.data()), 2);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].x, 2997);
    EXPECT_EQ(out[1].z, 999);
    EXPECT_EQ(DouglasPeucker(line.data(), 1, 0.5, out.data()), 0);
    EXPECT_EQ(DouglasPeucker(line.data(), 2, 0.5, out.data()), 2);
}

TEST(DouglasPeucker, DeepZigzagDoesNotExhaustTheStack)
{
    // Each split leaves all but one point on one side: a recursive
    // implementation would go 200 000 levels deep.
    const int n = 200000;
    std::vector<_FPOINT> pts(n);
    // The curve is convex and climbs to about 4.8e8 at the last point, so with a tolerance of 1e-9
    // many vertices lie off their chords and the splitting goes on for long.
    for (int i = 0; i < n; ++i) pts[static_cast<size_t>(i)] = _FPOINT(i, std::pow(1.0001, i), 0);
    const int32_t m = DouglasPeucker(pts.data(), n, 1e-9, pts.data());
    // The exact count is not fixed; these bounds reject a failure code and a result that kept only
    // the two ends.
    EXPECT_GT(m, 2);
    EXPECT_LE(m, n);
}

TEST(SquaredDistanceToSegment, FootInsideOutsideAndZeroLength)
{
    const _FPOINT a(0, 0), b(10, 0);
    struct Case {
        _FPOINT p;
        double d2;
    };
    // In order: the foot falls at (5,0), giving 3^2 = 9; before a, giving 3^2 + 4^2 = 25 to a;
    // past b, giving 25 to b; and the point is b itself.
    const Case cases[] = {{{5, 3}, 9}, {{-3, 4}, 25}, {{13, 4}, 25}, {{10, 0}, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SquaredDistanceToSegment(c.p, a, b), c.d2);
    EXPECT_DOUBLE_EQ(SquaredDistanceToSegment(_FPOINT(3, 4), a, a), 25);
    // The z values differ by 18 but must not count: 3^2 + 4^2 = 25.
    EXPECT_DOUBLE_EQ(SquaredDistance2D(_FPOINT(1, 1, 9), _FPOINT(4, 5, -9)), 25);
}

TEST(DirectionSector, CodesAndWrapping)
{
    double lo = 0, hi = 0;
    EXPECT_EQ(DirectionSector(0, 5, 0, lo, hi), 0);
    EXPECT_DOUBLE_EQ(lo, kPi / 2);
    EXPECT_DOUBLE_EQ(hi, kPi / 2);
    // The point is 0.5 from the origin, the same as the tolerance, so a disc that only touches the
    // origin already gives the whole circle.
    EXPECT_EQ(DirectionSector(0.3, 0.4, 0.5, lo, hi), -1);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 2 * kPi);
    // Distance 2, tolerance 1: half-angle 30 degrees about 90 degrees.
    EXPECT_EQ(DirectionSector(0, 2, 1, lo, hi), 1);
    EXPECT_NEAR(lo, kPi / 3, 1e-12);
    EXPECT_NEAR(hi, 2 * kPi / 3, 1e-12);
    // About 0 degrees the sector wraps: high below low.
    EXPECT_EQ(DirectionSector(2, 0, 1, lo, hi), 1);
    // The lower bound of -30 degrees is reported as 330, since bounds are kept between 0 and 2 pi.
    EXPECT_NEAR(lo, 2 * kPi - kPi / 6, 1e-12);
    EXPECT_NEAR(hi, kPi / 6, 1e-12);
}

TEST(SimplifyBySector, Cases)
{
    struct Case {
        const char* name;
        std::vector<_FPOINT> in;
        double tol;
        std::vector<_FPOINT> want;
    };
    // The cone's half-angle is asin(tolerance / distance): at distance 20 with tolerance 0.5 about
    // 1.4 degrees, so the turn to (20,10), at about 27 degrees, leaves it. In the last case
    // (5,0.1) lies at about 1.1 degrees, inside a cone of about 2.9, so direction alone would lose
    // (20,0); coming back nearer to the anchor has to end the piece as well.
    const Case cases[] = {
        {"tolerance 0 copies", {{0, 0}, {1, 0}, {2, 0}, {3, 5}}, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 5}}},
        {"two points", {{0, 0}, {7, 7}}, 1, {{0, 0}, {7, 7}}},
        {"noise within the cone", {{0, 0}, {10, 0.1}, {20, -0.1}, {30, 0}}, 0.5, {{0, 0}, {30, 0}}},
        {"cone wrapping through 0", {{0, 0}, {10, -0.1}, {20, 0.05}, {30, 0}}, 0.5, {{0, 0}, {30, 0}}},
        {"turn leaves the cone", {{0, 0}, {10, 0}, {20, 0}, {20, 10}}, 0.5, {{0, 0}, {20, 0}, {20, 10}}},
        {"doubling back starts a new anchor",
         {{0, 0}, {10, 0}, {20, 0}, {5, 0.1}},
         1,
         {{0, 0}, {20, 0}, {5, 0.1}}},
    };
    for (const Case& c : cases) {
        std::vector<_FPOINT> buf = c.in;
        const int32_t m = SimplifyBySector(buf.data(), static_cast<int32_t>(buf.size()), c.tol, buf.data());
        ASSERT_EQ(m, static_cast<int32_t>(c.want.size())) << c.name;
        for (int32_t i = 0; i < m; ++i) {
            EXPECT_EQ(buf[static_cast<size_t>(i)].x, c.want[static_cast<size_t>(i)].x) << c.name;
            EXPECT_EQ(buf[static_cast<size_t>(i)].y, c.want[static_cast<size_t>(i)].y) << c.name;
        }
    }
    _FPOINT one(1, 1);
    EXPECT_EQ(SimplifyBySector(&one, 1, 1, &one), 0);
}

TEST(SimplifyBySector, ZTakenFromProportionalInputPoints)
{
    std::vector<_FPOINT> in;
    // Nine points with a corner at index 4: the first five run along y = 0, the rest climb at 45
    // degrees.
    for (int i = 0; i < 9; ++i) in.push_back(_FPOINT(i, i < 5 ? 0 : i - 4, 100 + i));
    std::vector<_FPOINT> out(in.size());
    ASSERT_EQ(SimplifyBySector(in.data(), 9, 0.01, out.data()), 3);
    EXPECT_EQ(out[1].x, 4);  // the corner
    // z of output j is z of input round(j * 8 / 2): inputs 0, 4, 8.
    EXPECT_EQ(out[0].z, 100);
    EXPECT_EQ(out[1].z, 104);
    EXPECT_EQ(out[2].z, 108);
}

TEST(StripHullAdd, TwoPointHullAndGrowth)
{
    std::vector<_FPOINT> h = {{0, 0}, {10, 0}};
    EXPECT_FALSE(StripHullAdd(h, _FPOINT(15, 0)));  // beyond h1
    EXPECT_EQ(h[1].x, 15);
    EXPECT_FALSE(StripHullAdd(h, _FPOINT(-4, 0)));  // beyond h0
    EXPECT_EQ(h[0].x, -4);
    EXPECT_FALSE(StripHullAdd(h, _FPOINT(3, 0)));  // between
    EXPECT_EQ(h.size(), 2u);
    // On a vertical hull both x values are equal, so the test for "beyond the end" cannot rest on
    // x alone.
    std::vector<_FPOINT> v = {{0, 0}, {0, 10}};
    EXPECT_FALSE(StripHullAdd(v, _FPOINT(0, 12)));  // along y
    EXPECT_EQ(v[1].y, 12);

    std::vector<_FPOINT> left = {{0, 0}, {10, 0}};
    EXPECT_TRUE(StripHullAdd(left, _FPOINT(5, 5)));
    EXPECT_EQ(left[2].x, 5);
    std::vector<_FPOINT> right = {{0, 0}, {10, 0}};
    EXPECT_TRUE(StripHullAdd(right, _FPOINT(5, -5)));
    // The new point lies to the right of the edge, so it has to go between the two: (0,0), (5,-5),
    // (10,0) turns left, while appending it would turn right.
    EXPECT_EQ(right[1].y, -5);  // kept counter-clockwise
}

TEST(StripHullAdd, ConvexHullReplacesTheVisibleChain)
{
    std::vector<_FPOINT> h = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_FALSE(StripHullAdd(h, _FPOINT(5, 5)));  // inside
    EXPECT_EQ(h.size(), 4u);
    EXPECT_TRUE(StripHullAdd(h, _FPOINT(20, 20)));  // sees two edges: (10,10) goes
    // The size stays 4 because one vertex leaves and one enters, giving (0,0), (10,0), (20,20),
    // (0,10).
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[2].x, 20);
    EXPECT_EQ(h[3].x, 0);
    // A point in line with the edge (0,0)-(10,0) beyond (10,0): that vertex
    // becomes collinear and goes too.
    std::vector<_FPOINT> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(StripHullAdd(sq, _FPOINT(20, 0)));
    ASSERT_EQ(sq.size(), 4u);
    EXPECT_EQ(sq[1].x, 20);
    EXPECT_EQ(sq[1].y, 0);
    // Each corner must turn strictly left; a collinear vertex left in the hull would give 0.
    for (size_t k = 0; k < sq.size(); ++k)
        EXPECT_EQ(StripOrientation(sq[k], sq[(k + 1) % 4], sq[(k + 2) % 4]), 1);
}

TEST(GeneraliseByStrip, StraightLineAndCorners)
{
    std::vector<_FPOINT> line;
    for (int i = 0; i <= 20; ++i) line.push_back(_FPOINT(i, i, 0));
    line.insert(line.begin() + 5, line[5]);  // a repeat is dropped first
    std::vector<_FPOINT> out(line.size());
    ASSERT_EQ(GeneraliseByStrip(line.data(), static_cast<int32_t>(line.size()), 0.5, out.data()), 2);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[1].x, 20);
    EXPECT_EQ(out[1].y, 20);

    const _FPOINT ell[] = {{0, 0}, {10, 0}, {10, 10}};
    ASSERT_EQ(GeneraliseByStrip(ell, 3, 0.5, out.data()), 3);
    EXPECT_EQ(out[1].x, 10);
    EXPECT_EQ(out[1].y, 0);

    // The path runs out and back to its start within one strip, and 0 is the result for fewer than
    // two remaining vertices.
    const _FPOINT back[] = {{0, 0}, {10, 0}, {0, 0}};
    EXPECT_EQ(GeneraliseByStrip(back, 3, 0.5, out.data()), 0);
    EXPECT_EQ(GeneraliseByStrip(ell, 1, 0.5, out.data()), 0);
}

// Takes the minimum over squared distances and one root at the end. With fewer than two vertices
// there is no segment and the result is infinity, which fails any upper bound.
double DistanceToPolyline(const _FPOINT& p, const _FPOINT* line, int32_t n)
{
    double best = INFINITY;
    for (int32_t i = 0; i + 1 < n; ++i)
        best = std::min(best, SquaredDistanceToSegment(p, line[i], line[i + 1]));
    return std::sqrt(best);
}

TEST(GeneraliseByStrip, NoisyLineStaysWithinItsStrip)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    std::vector<_FPOINT> pts;
    // Three straight legs with noise smaller than the tolerance.
    for (int i = 0; i < 100; ++i) pts.push_back(_FPOINT(i, noise(rng), 0));
    // The second and third legs start at 1 so that the corners near (99,0) and (99,99) are not
    // repeated.
    for (int i = 1; i < 100; ++i) pts.push_back(_FPOINT(99 + noise(rng), i, 0));
    for (int i = 1; i < 100; ++i) pts.push_back(_FPOINT(99 - i, 99 + noise(rng), 0));
    std::vector<_FPOINT> out = pts;
    const int32_t m = GeneraliseByStrip(out.data(), static_cast<int32_t>(out.size()), 0.5, out.data());
    // Three legs need at least four vertices; the upper limit leaves room for some extra pieces
    // caused by the noise.
    ASSERT_GE(m, 4);
    EXPECT_LE(m, 12);
    // The limit is the full strip width, 2 * 0.5. It is measured from pts, as out has been
    // overwritten by the result.
    for (const _FPOINT& p : pts) EXPECT_LT(DistanceToPolyline(p, out.data(), m), 1.0) << p.x << "," << p.y;
}

}  // namespace

namespace {

TEST(LineGeneralisation, NonFiniteInputEndsWithoutHanging)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    std::vector<std::vector<_FPOINT>> inputs = {
        {{0, 0}, {nan, 1}, {2, 2}, {3, 3}},
        {{nan, nan}, {nan, nan}, {nan, nan}},
        {{0, 0}, {inf, 0}, {1, inf}, {-inf, -inf}, {5, 5}},
    };
    // Comparisons with NaN are false, so a loop that waits for one to become true might never end.
    // Returning at all is the main check; 0 and -1 pass too.
    for (auto& in : inputs) {
        std::vector<_FPOINT> out(in.size());
        const int32_t n = static_cast<int32_t>(in.size());
        EXPECT_LE(GeneraliseByStrip(in.data(), n, 0.5, out.data()), n);
        EXPECT_LE(SimplifyBySector(in.data(), n, 0.5, out.data()), n);
        EXPECT_LE(DouglasPeucker(in.data(), n, 0.5, out.data()), n);
    }
    // A hull whose edges all see the new point (turned inside out) is left
    // alone.
    std::vector<_FPOINT> cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    EXPECT_FALSE(StripHullAdd(cw, _FPOINT(5, 5)));
    EXPECT_EQ(cw.size(), 4u);
}

}  // namespace
