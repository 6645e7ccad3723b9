// Arc label points: half-length points judged by shapely's
// interpolate(0.5, normalized=True) (testdata/make_arc_midpoints.py),
// segments and directions, the label-segment parameter, re-placing.

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <gtest/gtest.h>

#include "engine/layer/layer_label.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

using namespace layer_testing;

namespace {

// Checks how an arc's label point, its segment and its direction are found, with and without a
// label-segment block set on the layer. The expected order of sources is the block first, then a
// stored label point (`CP` with z above 0), then the half-length point. Blocks are mostly set
// through `LabelSegmentScope`, which puts the previous one back when it ends. A block's first word
// is built from the layer's current arc count, so blocks have to be made after the arcs.
constexpr double kPi = std::numbers::pi;

// Gives each test a fresh layer, on which the first arc added has index 1.
class ArcLabels : public ::testing::Test {
protected:
    // Runs after each test, so the edits a test makes directly through `GetArc` are also checked
    // for leaving the layer consistent.
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    // A lon/lat frame over 139..140 east, 35..36 north.
    void SetDegreeFrame()
    {
        // The record is read first and only the type and corners are changed, so its other
        // settings go back as they were.
        CoordInfoRecord frame;
        layer.GetRecord(frame);
        frame.Type = CoordInfo::kDegree;
        // The corners run south-west, north-west, north-east, south-east.
        frame.DegQP[0] = _FPOINT(139, 35);
        frame.DegQP[1] = _FPOINT(139, 36);
        frame.DegQP[2] = _FPOINT(140, 36);
        frame.DegQP[3] = _FPOINT(140, 35);
        layer.SetRecord(frame);
    }
    QemLayer layer;
};

// A label-segment block of the fixed-angle form.
std::vector<int32_t> FixedAngleBlock(int32_t n, double angle)
{
    // Four words: the arc count plus the form's offset, an unused word, and the double in words 2
    // and 3. It is copied bytewise because a vector of 32-bit words need not be aligned for a
    // double.
    std::vector<int32_t> block(4, 0);
    block[0] = n + QemLayer::kLabelSegmentFixedAngle;
    std::memcpy(block.data() + 2, &angle, sizeof angle);
    return block;
}

}  // namespace

TEST_F(ArcLabels, HalfLengthPointsAgreeWithShapely)
{
    QFile file(QStringLiteral(KIV_TESTDATA "/arc_midpoints.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int lines = 0;
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(u'|');
        // A data line holds the arc's coordinates, a bar, and the expected point. Lines without
        // exactly one bar are passed over.
        if (parts.size() != 2) continue;
        const QStringList xy = parts[0].split(u' ', Qt::SkipEmptyParts);
        const QStringList mid = parts[1].split(u' ', Qt::SkipEmptyParts);
        std::vector<_FPOINT> points;
        for (qsizetype i = 0; i + 1 < xy.size(); i += 2)
            points.emplace_back(xy[i].toDouble(), xy[i + 1].toDouble());
        const int32_t arc = AddArc(layer, 0, 0, points);
        _FPOINT point;
        int32_t segment = -1;
        ASSERT_EQ(layer.GetArcMidpoint(arc, &point, &segment, nullptr, 1), 1) << lines;
        // The tolerance grows with the size of the coordinates, as their rounding error does:
        // around (139, 35) it is 174 times 1e-12.
        const double scale = std::max(1.0, std::abs(mid[0].toDouble()) + std::abs(mid[1].toDouble()));
        EXPECT_NEAR(point.x, mid[0].toDouble(), 1e-12 * scale) << lines;
        EXPECT_NEAR(point.y, mid[1].toDouble(), 1e-12 * scale) << lines;
        EXPECT_GE(segment, 0);
        EXPECT_LT(segment, static_cast<int32_t>(points.size()) - 1);
        ++lines;
    }
    // Without this count an empty data file would pass, since the loop would check nothing.
    EXPECT_EQ(lines, 8);
}

TEST_F(ArcLabels, MidpointSegmentAndDirectionByKind)
{
    const int32_t east = AddArc(layer, 0, 0, {{0, 0}, {10, 0}});
    const int32_t west = AddArc(layer, 0, 0, {{10, 0}, {0, 0}});
    const int32_t south = AddArc(layer, 0, 0, {{0, 10}, {0, 0}});
    // Kind 1 measures over 0 to 2 pi, kind 2 over -pi to pi, and kind 3 treats the segment as a
    // line without sense, within -pi/2 to pi/2. West is therefore pi in the first two and 0 in the
    // third, the same as east.
    const struct {
        int32_t arc;
        int kind;
        double direction;
    } cases[] = {
        {east, 1, 0}, {east, 2, 0},          {east, 3, 0},         {west, 1, kPi},       {west, 2, kPi},
        {west, 3, 0}, {south, 1, 1.5 * kPi}, {south, 2, -kPi / 2}, {south, 3, -kPi / 2},
    };
    for (const auto& c : cases) {
        _FPOINT point;
        int32_t segment = -1;
        // No direction can be -99, so a call that succeeds without writing the angle would show.
        double direction = -99;
        ASSERT_EQ(layer.GetArcMidpoint(c.arc, &point, &segment, &direction, c.kind), 1);
        EXPECT_EQ(segment, 0);
        EXPECT_NEAR(std::abs(direction), std::abs(c.direction), 1e-15) << c.arc << " kind " << c.kind;
        // Zero has no sign worth testing, and -0.0 would be as good an answer.
        if (c.direction != 0) {
            EXPECT_EQ(direction > 0, c.direction > 0) << c.arc << " kind " << c.kind;
        }
    }
    _FPOINT point;
    layer.GetArcMidpoint(east, &point, nullptr, nullptr, 1);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 0);
    EXPECT_EQ(layer.GetArcMidpoint(99, &point, nullptr, nullptr, 1), 0);
}

TEST_F(ArcLabels, ACollapsedArcHasNoMidpoint)
{
    // The points differ only in z, and lengths are measured in x and y, so the total length is 0.
    // The call then returns 0, yet still hands out the first point and segment 0.
    const int32_t arc = AddArc(layer, 0, 0, {{3, 4, 5}, {3, 4, 6}, {3, 4, 7}});
    _FPOINT point;
    int32_t segment = -1;
    EXPECT_EQ(layer.GetArcMidpoint(arc, &point, &segment, nullptr, 1), 0);
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.z, 5);
    EXPECT_EQ(segment, 0);
    // No label point is stored, so this falls through to the half-length point and fails with it.
    EXPECT_EQ(layer.GetArcCP(arc, &point, nullptr, nullptr, 1), 0);
}

TEST_F(ArcLabels, DegreeFramesScaleTheirAxes)
{
    SetDegreeFrame();
    double kx = 0, ky = 0;
    layer.GetMetresPerUnit(kx, ky);
    // The expected segment below holds only if a degree east is shorter than a degree north.
    ASSERT_LT(kx, ky);
    // One degree east then one degree north: the half-length point lies on
    // the northward leg, since a degree of latitude is longer.
    const int32_t arc = AddArc(layer, 0, 0, {{139, 35}, {140, 35}, {140, 36}});
    _FPOINT point;
    int32_t segment = -1;
    double direction = 0;
    ASSERT_EQ(layer.GetArcMidpoint(arc, &point, &segment, &direction, 1), 1);
    EXPECT_EQ(segment, 1);
    EXPECT_EQ(point.x, 140);
    // Half the length is (kx + ky) / 2. The first leg uses up kx of it, which leaves (ky - kx) / 2
    // metres on a leg of ky metres. With kx = 90 and ky = 110 that would be 10 / 110, about 0.09
    // of a degree.
    EXPECT_NEAR(point.y - 35, (ky - kx) / 2 / ky, 1e-12);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
}

TEST_F(ArcLabels, ASetLabelPointNamesItsSegment)
{
    const int32_t arc = AddArc(layer, 0, 0, {{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    // A z above 0 marks the label point as set; with z = 0 its x and y are ignored.
    layer.GetArc(arc)->CP = _FPOINT(10, 4, 1);
    // The 42 is there to show that `GetArcCP` writes only x and y of a stored label point.
    _FPOINT point(0, 0, 42);
    int32_t segment = -1;
    double direction = 0;
    ASSERT_EQ(layer.GetArcCP(arc, &point, &segment, &direction, 2), 1);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 4);
    EXPECT_EQ(point.z, 42);
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
    // `FindArcCPSegment` counts from 1 and keeps 0 for "none", while the segment handed out by
    // `GetArcCP` counts from 0. Both name the first northward leg here.
    EXPECT_EQ(layer.FindArcCPSegment(*layer.GetArc(arc)), 2);
    ASSERT_EQ(layer.GetArcCPDirection(arc, &direction, 1), 1);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
}

TEST_F(ArcLabels, NearFeetAreFoundWithinTheSquaredBound)
{
    // Extent diagonal r = 100: a label point 30 units off the arc is
    // within r of it, so it finds its segment; with r itself compared to
    // squared distances it would be lost (900 > 100).
    const int32_t arc = AddArc(layer, 0, 0, {{0, 0}, {80, 0}, {80, 60}});
    // Two segments have a foot for (40, 30): (40, 0) at squared distance 900 and (80, 30) at 1600.
    // The nearer one wins, and both are under the bound of 10000.
    EXPECT_EQ(layer.PlaceArcCP(arc, _FPOINT(40, 30)), 1);
    const _FPOINT cp = layer.GetArc(arc)->CP;
    EXPECT_EQ(cp.x, 40);
    EXPECT_EQ(cp.y, 0);
    EXPECT_EQ(cp.z, 1.0);
    // Beyond every segment's ends: cleared.
    EXPECT_EQ(layer.PlaceArcCP(arc, _FPOINT(-5, -5)), 0);
    // Clearing sets only z to 0, and that alone makes the label point unset.
    EXPECT_EQ(layer.GetArc(arc)->CP.z, 0);
    // Without a set label point there is nothing to put back onto the arc, so the call returns 0.
    EXPECT_EQ(layer.RehomeArcCP(arc), 0);
}

TEST_F(ArcLabels, EditedArcsTakeTheirLabelPointAlong)
{
    const int32_t arc = AddArc(layer, 0, 0, {{0, 0}, {10, 0}});
    layer.GetArc(arc)->CP = _FPOINT(4, 0, 1);
    const int32_t tm = layer.GetArc(arc)->TM;
    // Writing to `AP` updates nothing else; the call below brings the extent and the label point
    // up to date.
    layer.GetArc(arc)->AP[1].y = 10;
    layer.OnArcGeometryChanged(arc, true);
    const _FPOINT cp = layer.GetArc(arc)->CP;
    // The arc now runs from (0,0) to (10,10). Projecting (4,0) gives t = 40 / 200 = 0.2, which is
    // the point (2,2).
    EXPECT_NEAR(cp.x, 2, 1e-12);
    EXPECT_NEAR(cp.y, 2, 1e-12);
    // `TM` was read before the edit and must come through this call unchanged.
    EXPECT_EQ(layer.GetArc(arc)->TM, tm);
    EXPECT_EQ(layer.GetArc(arc)->Extent.y1, 10);
}

TEST_F(ArcLabels, LabelSegmentParamFormsAndFallbacks)
{
    // Arc 1: east, north, west (half-length point on the north leg).
    // Arc 2: north, east, south (half-length point on the east leg).
    // Arc 3: east, north, its stored label point on the east leg.
    AddArc(layer, 0, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    AddArc(layer, 0, 0, {{0, 0}, {0, 5}, {5, 5}, {5, 0}});
    const int32_t withCP = AddArc(layer, 0, 0, {{0, 0}, {10, 0}, {10, 10}});
    layer.GetArc(withCP)->CP = _FPOINT(4, 0, 1);
    const int32_t n = layer.GetUsedCount(kElmArc);
    ASSERT_EQ(n, 3);
    // The four compass directions in range 1, where south is 1.5 pi and not -pi/2.
    constexpr double E = 0, N = kPi / 2, W = kPi, S = 1.5 * kPi;  // range 1 (0..2pi)
    const std::vector<int32_t> none;
    // A block counts only if its first word fits the present arc count and it is long enough for
    // its form; otherwise it is treated as absent. With n = 3 the table form needs 4 words, so {3,
    // 2, 2} is ignored. In {3, 2, -1, 7} arc 1 takes segment 2, while -1 and 7 name no segment,
    // and arcs 2 and 3 fall back as if there were no block.
    const struct {
        const char* what;
        std::vector<int32_t> block;
        double expected[4];  // range 1 direction of arcs 1..3 (index 0 unused)
    } cases[] = {
        {"no parameter: half-length point, stored label point", none, {0, N, E, E}},
        {"a segment per arc; -1 and one the arc lacks fall back", {n, 2, -1, 7}, {0, W, E, E}},
        {"a negative segment falls back", {n, -5, 0, 1}, {0, N, N, N}},
        {"one segment for every arc; arc 3 lacks it", {n + 999, 2}, {0, W, S, E}},
        {"one segment, 0", {n + 999, 0}, {0, E, N, E}},
        {"the fixed angle", FixedAngleBlock(n, 1.25), {0, 1.25, 1.25, 1.25}},
        {"a fixed angle outside the range comes folded",
         FixedAngleBlock(n, -1.25),
         {0, 2 * kPi - 1.25, 2 * kPi - 1.25, 2 * kPi - 1.25}},
        {"a first word of no form", {n + 5, 0, 0, 0}, {0, N, E, E}},
        {"the count of another layer", {n - 1, 2, 2}, {0, N, E, E}},
        {"a table shorter than the arc count", {n, 2, 2}, {0, N, E, E}},
        {"one segment without its second word", {n + 999}, {0, N, E, E}},
        {"a fixed angle without its double", {n + 1999, 0, 0}, {0, N, E, E}},
    };
    for (const auto& c : cases) {
        // An empty case is passed as a null block, which means no parameter at all.
        QemLayer::LabelSegmentScope scope(&layer, c.block.empty() ? nullptr : c.block.data(), c.block.size());
        for (int32_t arc = 1; arc <= n; ++arc) {
            double angle = -99;
            ASSERT_TRUE(layer.GetArcCPAngle(arc, &angle, 1)) << c.what << ", arc " << arc;
            EXPECT_NEAR(angle, c.expected[arc], 1e-15) << c.what << ", arc " << arc;
        }
        double angle = -99;
        // Indexes run from 1 to n, so n + 1 and 0 both fail, even with a fixed angle, because the
        // arc is looked up before the block is read. The angle must then stay untouched.
        EXPECT_FALSE(layer.GetArcCPAngle(n + 1, &angle, 1)) << c.what << ": no such arc";
        EXPECT_FALSE(layer.GetArcCPAngle(0, &angle, 1)) << c.what;
        EXPECT_EQ(angle, -99);
    }
    // After the last scope the layer is back to having no block.
    EXPECT_EQ(layer.GetLabelSegmentParam().block, nullptr);

    // A stored label point off every segment names none: the half-length
    // point's direction, not success without a direction.
    layer.GetArc(withCP)->CP = _FPOINT(-50, -50, 1);
    double angle = -99;
    ASSERT_TRUE(layer.GetArcCPAngle(withCP, &angle, 1));
    EXPECT_NEAR(angle, N, 1e-15);
    // An arc of no length has no direction.
    const int32_t collapsed = AddArc(layer, 0, 0, {{3, 4}, {3, 4}});
    EXPECT_FALSE(layer.GetArcCPAngle(collapsed, &angle, 1));
    // The count moved on with the new arc.
    const std::vector<int32_t> fixed = FixedAngleBlock(n + 1, 0.5);
    // The layer keeps a pointer to the words and no copy, so the vector has to live as long as the
    // block is in use.
    QemLayer::LabelSegmentScope scope(&layer, fixed.data(), fixed.size());
    // A fixed angle needs no segment, so even an arc without length gets a direction.
    EXPECT_TRUE(layer.GetArcCPAngle(collapsed, &angle, 1));
    EXPECT_EQ(angle, 0.5);
    const std::vector<int32_t> nan = FixedAngleBlock(n + 1, std::nan(""));
    layer.SetLabelSegmentParam(nan.data(), nan.size());
    EXPECT_FALSE(layer.GetArcCPAngle(1, &angle, 1)) << "a fixed angle that is no number";
}

TEST_F(ArcLabels, TheThreeRangesInEveryQuadrant)
{
    constexpr double q = kPi / 4;
    const double t = std::atan2(4.0, 3.0);
    // Range 0 drops the sense of the segment, so opposite vectors share a value there: (1, 1) and
    // (-1, -1) both give pi/4, while range 2 gives pi/4 and -3 pi/4.
    const struct {
        double dx, dy;
        double range[3];  // -pi/2..pi/2, 0..2pi, -pi..pi
    } cases[] = {
        {1, 0, {0, 0, 0}},
        {1, 1, {q, q, q}},
        {0, 1, {2 * q, 2 * q, 2 * q}},
        {-1, 1, {-q, 3 * q, 3 * q}},
        {-1, 0, {0, 4 * q, 4 * q}},
        {-1, -1, {q, 5 * q, -3 * q}},
        {0, -1, {-2 * q, 6 * q, -2 * q}},
        {1, -1, {-q, 7 * q, -q}},
        {3, 4, {t, t, t}},
        {-3, -4, {t, kPi + t, t - kPi}},
    };
    // Lower bound and period of each range, indexed like `range` above. They are used to compare
    // folded angles.
    const double low[3] = {-kPi / 2, 0, -kPi};
    const double period[3] = {kPi, 2 * kPi, 2 * kPi};
    // A first segment of no length: the half-length point lies on the second.
    std::vector<int32_t> arcs;
    // The leading segment of no length adds nothing to the running sum, so the search passes over
    // it before anything is divided by its length.
    for (const auto& c : cases) arcs.push_back(AddArc(layer, 0, 0, {{0, 0}, {0, 0}, {c.dx, c.dy}}));
    const int32_t n = layer.GetUsedCount(kElmArc);
    // Every arc's entry is 1, the segment with the real direction. Both rounds of the loop must
    // therefore give the same angles, once by half length and once by the table.
    std::vector<int32_t> table(size_t(n) + 1, 1);
    table[0] = n;
    for (const bool withTable : {false, true}) {
        QemLayer::LabelSegmentScope scope(&layer, withTable ? table.data() : nullptr, table.size());
        for (size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            for (int range = 0; range < 3; ++range) {
                double angle = -99;
                ASSERT_TRUE(layer.GetArcCPAngle(arcs[k], &angle, range));
                EXPECT_NEAR(angle, c.range[range], 1e-15) << c.dx << "," << c.dy << " range " << range;
            }
        }
    }
    // The same directions handed over as fixed angles, also turns more or
    // less, come back in the range asked for.
    for (const auto& c : cases) {
        for (const double turn : {0.0, 2 * kPi, -2 * kPi, 6 * kPi, -4 * kPi}) {
            // For (1, -1) and one extra turn this is 7 pi/4 + 2 pi = 15 pi/4, which range 0 must
            // bring back to -pi/4.
            const double given = c.range[1] + turn;
            const std::vector<int32_t> fixed = FixedAngleBlock(n, given);
            QemLayer::LabelSegmentScope scope(&layer, fixed.data(), fixed.size());
            for (int range = 0; range < 3; ++range) {
                double angle = -99;
                ASSERT_TRUE(layer.GetArcCPAngle(1, &angle, range));
                EXPECT_GE(angle, low[range]) << given << " range " << range;
                EXPECT_LE(angle, low[range] + period[range]) << given << " range " << range;
                // Compared modulo the period, because the two bounds of a range are the same
                // direction: pi/2 and -pi/2 are equally right for a vertical line in range 0.
                EXPECT_NEAR(std::remainder(angle - c.range[range], period[range]), 0, 1e-12)
                    << given << " range " << range;
                if (turn == 0 && range == 1) {
                    // Exact equality, since an angle already inside its range is returned as it is
                    // and not sent through the folding arithmetic.
                    EXPECT_EQ(angle, given) << "inside its range: unchanged";
                }
            }
        }
    }
}

TEST_F(ArcLabels, DirectionsMeasureDegreesInMetres)
{
    // A lon/lat frame at 35..36 degrees north: a degree of longitude is
    // about cos(35.5 degrees) of a degree of latitude (within half a
    // percent on the ellipsoid), so the "diagonal" rises well above 45
    // degrees.
    SetDegreeFrame();
    // The first leg is the longer one, rising 1 degree against 0.9, so without a block the
    // half-length point lies on it and gives the same direction as naming segment 0.
    const int32_t arc = AddArc(layer, 0, 0, {{139, 35}, {140, 36}, {139, 35.1}});
    // At 35.5 degrees north the cosine is about 0.81, so the diagonal rises at about 50.9 degrees.
    const double lonScale = std::cos(35.5 * kPi / 180);
    const double up = std::atan2(1, lonScale), back = std::atan2(-0.9, -lonScale);  // -pi..pi
    const int32_t n = layer.GetUsedCount(kElmArc);
    // One block names segment 0 for all arcs; the other is a table for the layer's single arc and
    // names segment 1.
    const int32_t first[] = {n + QemLayer::kLabelSegmentForAll, 0};
    const int32_t second[] = {n, 1};
    const struct {
        const int32_t* block;
        size_t words;
        double expected;
    } cases[] = {{first, 2, up}, {second, 2, back}, {nullptr, 0, up}};
    for (const auto& c : cases) {
        QemLayer::LabelSegmentScope scope(&layer, c.block, c.words);
        double angle = 0;
        ASSERT_TRUE(layer.GetArcCPAngle(arc, &angle, 2));
        // The tolerance is this wide because the cosine stands for a sphere, not the ellipsoid.
        EXPECT_NEAR(angle, c.expected, 0.005);
    }
    // If the axes were not scaled the direction would be exactly pi/4. This shows that the
    // difference is far larger than the tolerance above.
    ASSERT_GT(up - kPi / 4, 0.1) << "the factor matters here";
}

TEST_F(ArcLabels, TheCalculatorsSetAndRestore)
{
    // The arc painter's table is on the layer; DegCenterPosEx puts its own
    // one-segment block over it for one call and then the table back.
    AddArc(layer, 0, 0, {{0, 0}, {10, 0}, {10, 10}});
    AddArc(layer, 0, 0, {{0, 0}, {0, 10}, {10, 10}});
    const int32_t n = layer.GetUsedCount(kElmArc);
    // Names segment 1 for both arcs: north on arc 1, east on arc 2.
    const int32_t table[] = {n, 1, 1};
    double angle = 0;
    EXPECT_EQ(layer.SetLabelSegmentParam(table, std::size(table)).block, nullptr);
    ASSERT_TRUE(layer.GetArcCPAngle(1, &angle, 2));
    EXPECT_NEAR(angle, kPi / 2, 1e-15);
    {
        const int32_t call[] = {n + QemLayer::kLabelSegmentForAll, 0};
        // Within this scope segment 0 holds for both arcs, so each turns from its second leg to
        // its first: arc 1 to east, arc 2 to north.
        QemLayer::LabelSegmentScope scope(&layer, call, std::size(call));
        EXPECT_EQ(layer.GetLabelSegmentParam().block, call);
        ASSERT_TRUE(layer.GetArcCPAngle(1, &angle, 2));
        EXPECT_NEAR(angle, 0, 1e-15);
        ASSERT_TRUE(layer.GetArcCPAngle(2, &angle, 2));
        EXPECT_NEAR(angle, kPi / 2, 1e-15);
    }
    // Ending the scope must bring back the very same block and its length, not merely an equal
    // one.
    EXPECT_EQ(layer.GetLabelSegmentParam().block, table);
    EXPECT_EQ(layer.GetLabelSegmentParam().words, std::size(table));
    ASSERT_TRUE(layer.GetArcCPAngle(2, &angle, 2));
    EXPECT_NEAR(angle, 0, 1e-15) << "the table's segment 1 again";
    // A null block has no words, whatever length is passed with it. The call returns the setting
    // it replaces.
    const QemLayer::LabelSegmentParam previous = layer.SetLabelSegmentParam(nullptr, 5);
    EXPECT_EQ(previous.block, table);
    EXPECT_EQ(layer.GetLabelSegmentParam().words, 0u);
    // A scope on no layer does nothing.
    QemLayer::LabelSegmentScope none(nullptr, table, std::size(table));
}

TEST_F(ArcLabels, TheLabelSegmentParamIsNeverSaved)
{
    BuildTwoSquares(layer);
    // Each call writes into a new memory file and returns a copy of the bytes, which outlives that
    // file.
    auto binary = [&] {
        ZuMemFile file;
        EXPECT_EQ(layer.WriteBinary(&file, nullptr, nullptr, -1), 1);
        return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
    };
    auto xml = [&] {
        ZuMemFile file;
        ZuXmlWriter writer;
        writer.SetFile(static_cast<CFile*>(&file));
        EXPECT_EQ(layer.WriteXml(&writer, 0, nullptr), 1);
        writer.SetFile(static_cast<CFile*>(nullptr));
        return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
    };
    const QByteArray plainBinary = binary(), plainXml = xml();
    const int32_t n = layer.GetUsedCount(kElmArc);
    const std::vector<int32_t> table = {n, 0, 1, 0};
    QByteArray withBinary, withXml;
    {
        QemLayer::LabelSegmentScope scope(&layer, table.data(), table.size());
        withBinary = binary();
        withXml = xml();
    }
    // The saved time (whole seconds) may tick between two writes: the
    // forms written with the block equal those written before or after.
    const QByteArray afterBinary = binary(), afterXml = xml();
    EXPECT_TRUE(withBinary == plainBinary || withBinary == afterBinary);
    EXPECT_TRUE(withXml == plainXml || withXml == afterXml);
    EXPECT_GT(plainXml.size(), 0);

    // Reading into a fresh layer must leave it without a block as well.
    QemLayer back;
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(plainBinary.constData())),
                   uint64_t(plainBinary.size()), 0, false);
    ASSERT_EQ(back.ReadBinary(&file, nullptr, nullptr, -1), 1);
    EXPECT_EQ(back.GetLabelSegmentParam().block, nullptr) << "a read layer carries none";
}

TEST(ArcLabelHelpers, ProjectionOntoASegment)
{
    _FPOINT foot(0, 0, 7);
    double d2 = 0;
    // The point to project is the centre of the box, here (3, 3). Its foot is (3, 0) at squared
    // distance 9, and the foot's z is left as it was.
    EXPECT_EQ(ProjectPointOnSegment({0, 0}, {10, 0}, FRect(2, 1, 4, 5), foot, d2), 1);
    EXPECT_EQ(foot.x, 3);
    EXPECT_EQ(foot.y, 0);
    EXPECT_EQ(foot.z, 7);
    EXPECT_EQ(d2, 9);
    // The centre (12, 0) gives t = 1.2, beyond the end. The foot is not clamped to the segment;
    // the call fails instead.
    EXPECT_EQ(ProjectPointOnSegment({0, 0}, {10, 0}, FRect(11, 0, 13, 0), foot, d2), 0);
    // The ends differ only in z, which counts as no length, so the call returns before dividing by
    // it.
    EXPECT_EQ(ProjectPointOnSegment({1, 1, 0}, {1, 1, 5}, FRect(0, 0, 2, 2), foot, d2), 0);
}
