// Arc label points: half-length points judged by shapely's
// interpolate(0.5, normalized=True) (testdata/make_arc_midpoints.py),
// segments and directions, the field calculator's hint, re-placing.

#include <cmath>
#include <numbers>

#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <gtest/gtest.h>

#include "engine/layer/layer_label.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

constexpr double kPi = std::numbers::pi;

class ArcLabels : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    QemLayer layer;
};

}  // namespace

TEST_F(ArcLabels, HalfLengthPointsAgreeWithShapely)
{
    QFile file(QStringLiteral(KIV_TESTDATA "/arc_midpoints.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int lines = 0;
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(u'|');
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
        const double scale = std::max(1.0, std::abs(mid[0].toDouble()) + std::abs(mid[1].toDouble()));
        EXPECT_NEAR(point.x, mid[0].toDouble(), 1e-12 * scale) << lines;
        EXPECT_NEAR(point.y, mid[1].toDouble(), 1e-12 * scale) << lines;
        EXPECT_GE(segment, 0);
        EXPECT_LT(segment, static_cast<int32_t>(points.size()) - 1);
        ++lines;
    }
    EXPECT_EQ(lines, 8);
}

TEST_F(ArcLabels, MidpointSegmentAndDirectionByKind)
{
    const int32_t east = AddArc(layer, 0, 0, {{0, 0}, {10, 0}});
    const int32_t west = AddArc(layer, 0, 0, {{10, 0}, {0, 0}});
    const int32_t south = AddArc(layer, 0, 0, {{0, 10}, {0, 0}});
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
        double direction = -99;
        ASSERT_EQ(layer.GetArcMidpoint(c.arc, &point, &segment, &direction, c.kind), 1);
        EXPECT_EQ(segment, 0);
        EXPECT_NEAR(std::abs(direction), std::abs(c.direction), 1e-15) << c.arc << " kind " << c.kind;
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
    const int32_t arc = AddArc(layer, 0, 0, {{3, 4, 5}, {3, 4, 6}, {3, 4, 7}});
    _FPOINT point;
    int32_t segment = -1;
    EXPECT_EQ(layer.GetArcMidpoint(arc, &point, &segment, nullptr, 1), 0);
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.z, 5);
    EXPECT_EQ(segment, 0);
    EXPECT_EQ(layer.GetArcCP(arc, &point, nullptr, nullptr, 1), 0);
}

TEST_F(ArcLabels, DegreeFramesScaleTheirAxes)
{
    CoordInfoRecord frame;
    layer.GetRecord(frame);
    frame.Type = CoordInfo::kDegree;
    frame.DegQP[0] = _FPOINT(139, 35);
    frame.DegQP[1] = _FPOINT(139, 36);
    frame.DegQP[2] = _FPOINT(140, 36);
    frame.DegQP[3] = _FPOINT(140, 35);
    layer.SetRecord(frame);
    double kx = 0, ky = 0;
    layer.GetMetresPerUnit(kx, ky);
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
    EXPECT_NEAR(point.y - 35, (ky - kx) / 2 / ky, 1e-12);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
}

TEST_F(ArcLabels, ASetLabelPointNamesItsSegment)
{
    const int32_t arc = AddArc(layer, 0, 0, {{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    layer.GetArc(arc)->CP = _FPOINT(10, 4, 1);
    _FPOINT point(0, 0, 42);
    int32_t segment = -1;
    double direction = 0;
    ASSERT_EQ(layer.GetArcCP(arc, &point, &segment, &direction, 2), 1);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 4);
    EXPECT_EQ(point.z, 42);
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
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
    EXPECT_EQ(layer.PlaceArcCP(arc, _FPOINT(40, 30)), 1);
    const _FPOINT cp = layer.GetArc(arc)->CP;
    EXPECT_EQ(cp.x, 40);
    EXPECT_EQ(cp.y, 0);
    EXPECT_EQ(cp.z, 1.0);
    // Beyond every segment's ends: cleared.
    EXPECT_EQ(layer.PlaceArcCP(arc, _FPOINT(-5, -5)), 0);
    EXPECT_EQ(layer.GetArc(arc)->CP.z, 0);
    EXPECT_EQ(layer.RehomeArcCP(arc), 0);
}

TEST_F(ArcLabels, EditedArcsTakeTheirLabelPointAlong)
{
    const int32_t arc = AddArc(layer, 0, 0, {{0, 0}, {10, 0}});
    layer.GetArc(arc)->CP = _FPOINT(4, 0, 1);
    const int32_t tm = layer.GetArc(arc)->TM;
    layer.GetArc(arc)->AP[1].y = 10;
    layer.OnArcGeometryChanged(arc, true);
    const _FPOINT cp = layer.GetArc(arc)->CP;
    EXPECT_NEAR(cp.x, 2, 1e-12);
    EXPECT_NEAR(cp.y, 2, 1e-12);
    EXPECT_EQ(layer.GetArc(arc)->TM, tm);
    EXPECT_EQ(layer.GetArc(arc)->Extent.y1, 10);
}

TEST_F(ArcLabels, TheCalculatorsHint)
{
    AddArc(layer, 0, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    AddArc(layer, 0, 0, {{0, 0}, {0, 5}, {5, 5}, {5, 0}});
    const int32_t n = layer.GetUsedCount(kElmArc);
    double direction = 0;

    // N + 1999: the direction itself for every arc.
    struct {
        int32_t first;
        int32_t pad;
        double direction;
    } fixed{n + 1999, 0, 1.25};
    layer.SetSegmentHint(&fixed, sizeof(fixed));
    for (int32_t arc = 1; arc <= n; ++arc) {
        ASSERT_EQ(layer.GetArcCPDirection(arc, &direction, 1), 1);
        EXPECT_EQ(direction, 1.25);
    }
    EXPECT_EQ(layer.GetArcCPDirection(n + 1, &direction, 1), 0);

    // N + 999: segment 2 of every arc.
    const int32_t one[] = {n + 999, 2};
    layer.SetSegmentHint(one, sizeof(one));
    ASSERT_EQ(layer.GetArcCPDirection(1, &direction, 1), 1);
    EXPECT_NEAR(direction, kPi, 1e-15);
    ASSERT_EQ(layer.GetArcCPDirection(2, &direction, 1), 1);
    EXPECT_NEAR(direction, 1.5 * kPi, 1e-15);

    // N: a segment per arc; one the arc does not have names no direction.
    const int32_t each[] = {n, 1, 7};
    layer.SetSegmentHint(each, sizeof(each));
    direction = -1;
    ASSERT_EQ(layer.GetArcCPDirection(1, &direction, 1), 1);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
    direction = -1;
    ASSERT_EQ(layer.GetArcCPDirection(2, &direction, 1), 1);
    EXPECT_EQ(direction, -1);

    // Anything else: no hint, the half-length point's segment.
    const int32_t other[] = {n + 5, 0};
    layer.SetSegmentHint(other, sizeof(other));
    ASSERT_EQ(layer.GetArcCPDirection(1, &direction, 1), 1);
    EXPECT_NEAR(direction, kPi / 2, 1e-15);
    layer.SetSegmentHint(nullptr, 0);
}

TEST(ArcLabelHelpers, ProjectionOntoASegment)
{
    _FPOINT foot(0, 0, 7);
    double d2 = 0;
    EXPECT_EQ(ProjectPointOnSegment({0, 0}, {10, 0}, FRect(2, 1, 4, 5), foot, d2), 1);
    EXPECT_EQ(foot.x, 3);
    EXPECT_EQ(foot.y, 0);
    EXPECT_EQ(foot.z, 7);
    EXPECT_EQ(d2, 9);
    EXPECT_EQ(ProjectPointOnSegment({0, 0}, {10, 0}, FRect(11, 0, 13, 0), foot, d2), 0);
    EXPECT_EQ(ProjectPointOnSegment({1, 1, 0}, {1, 1, 5}, FRect(0, 0, 2, 2), foot, d2), 0);
}
