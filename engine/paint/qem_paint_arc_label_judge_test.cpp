// The arc label point judged by GEOS: the visible pieces of test polylines
// and the middle of the longest, from testdata/make_arc_label_fixtures.py.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testdata/arc_label_fixtures.h"
#include "engine/paint/testing/paint_fixture.h"

namespace {

using arc_label_fixtures::Case;

// Bound for the differences in x and y; the angle is held to its own, tighter 1e-7.
constexpr double kTolerance = 1e-6;

// The angle of a line, as a direction modulo a half turn.
double HalfTurnGap(double a, double b)
{
    // The remainder lies within a quarter turn of zero, so 3.1 against 0 gives about 0.04 rather
    // than 3.1, and a line read from either end compares equal.
    const double d = std::remainder(a - b, 3.141592653589793);
    return std::abs(d);
}

// Adds each case as a new arc on the same layer and asks the painter for its label point. The view
// must already be bound, since the cut uses the painter's current clip. A failed ASSERT leaves
// this function at once, so the remaining cases are not run.
void Judge(QemPaint& paint, QemLayer* layer, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t a = layer->AddArc(c.line.data(), int(c.line.size()), -1);
        ASSERT_GE(a, 0);
        // The outputs start at values no case should produce, so one that is never written shows
        // up as a mismatch.
        _FPOINT at(1e9, 1e9, 7);
        double angle = 1e9;
        // FindArcLabelPoint writes at the arc's own index, which needs a + 1 entries.
        std::vector<int32_t> table(size_t(a) + 1, -7);
        std::vector<_FPOINT> middles;
        const int found = paint.FindArcLabelPoint(a, &at, table.data(), &angle, &middles);
        // Fatal because the loop below indexes both lists with the same i.
        ASSERT_EQ(middles.size(), c.middles.size());
        for (size_t i = 0; i < middles.size(); ++i) {
            EXPECT_NEAR(middles[i].x, c.middles[i].x, kTolerance) << "piece " << i;
            EXPECT_NEAR(middles[i].y, c.middles[i].y, kTolerance) << "piece " << i;
        }
        if (c.middles.empty()) {
            EXPECT_EQ(found, 0);
            continue;
        }
        ASSERT_EQ(found, 1);
        EXPECT_NEAR(at.x, c.label.x, kTolerance);
        EXPECT_NEAR(at.y, c.label.y, kTolerance);
        EXPECT_LT(HalfTurnGap(angle, c.angle), 1e-7) << angle << " against " << c.angle;
        // A negative segment in the fixture leaves the table entry unchecked.
        if (c.segment >= 0) {
            EXPECT_EQ(table[size_t(a)], c.segment);
        }
    }
}

class ArcLabelRectJudge : public paint_testing::PaintTest {
protected:
    ArcLabelRectJudge() : PaintTest(240, 160) {}
};

TEST_F(ArcLabelRectJudge, LongestVisiblePieceAsGeosCutsIt)
{
    QemLayer* layer = paint_testing::AddLayer(project_, QStringLiteral("Coast"), true);
    QemPaint paint;
    BindCentred(paint);
    paint.BindLayer(layer);
    const FRect& clip = paint.GetMapClipRect();
    ASSERT_EQ(paint.GetViewCorners()[0].z, 0) << "an unturned view is cut by its rectangle";
    const double* r = arc_label_fixtures::kRect;
    // The expected points hold only for this rectangle, so a different clip must stop the test
    // before any case is judged.
    ASSERT_NEAR(clip.x0, r[0], 1e-9);
    ASSERT_NEAR(clip.y0, r[1], 1e-9);
    ASSERT_NEAR(clip.x1, r[2], 1e-9);
    ASSERT_NEAR(clip.y1, r[3], 1e-9);
    Judge(paint, layer, arc_label_fixtures::kRectCases);
}

class ArcLabelRingJudge : public paint_testing::PaintTest {
protected:
    ArcLabelRingJudge() : PaintTest(200, 200) {}
};

TEST_F(ArcLabelRingJudge, LongestVisiblePieceAsGeosCutsIt)
{
    QemLayer* layer = paint_testing::AddLayer(project_, QStringLiteral("Coast"), true);
    QemPaint paint;
    BindCentred(paint, arc_label_fixtures::kAngle);
    paint.BindLayer(layer);
    const _FPOINT* corners = paint.GetViewCorners();
    ASSERT_NE(corners[0].z, 0) << "a turned view is cut by its ring";
    // The ring is closed: its fifth corner repeats the first, hence i % 4 maps 4 back to 0.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NEAR(corners[i].x, arc_label_fixtures::kRing[i % 4].x, 1e-6) << "corner " << i;
        ASSERT_NEAR(corners[i].y, arc_label_fixtures::kRing[i % 4].y, 1e-6) << "corner " << i;
    }
    Judge(paint, layer, arc_label_fixtures::kRingCases);
}

}  // namespace
