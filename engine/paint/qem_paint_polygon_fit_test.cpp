#include <algorithm>
#include <cmath>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/polygon_fit.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testdata/polygon_fit_fixtures.h"
#include "engine/paint/testing/ink_box.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_geom.h"

namespace {

using polygon_fit_fixtures::Piece;

std::vector<_FPOINT> Ring(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<_FPOINT> r;
    for (const auto& [x, y] : points) r.emplace_back(x, y, 0);
    r.push_back(r.front());
    return r;
}

TEST(PolygonFitHelpers, IntersectionOffsetAndOrder)
{
    double t = 0, u = 0;
    ASSERT_EQ(LineIntersectParams({0, 0, 0}, {10, 0, 0}, {5, -5, 0}, {5, 5, 0}, t, u), 1);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(u, 0.5);
    EXPECT_EQ(LineIntersectParams({0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0}, t, u), 0);  // parallel
    EXPECT_EQ(LineIntersectParams({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {10, 1, 0}, t, u), 0);   // a point
    _FPOINT a, b;
    OffsetSegment({0, 0, 0}, {10, 0, 0}, -3, a, b);  // along (dy, -dx) / length = (0, -1)
    EXPECT_DOUBLE_EQ(a.y, 3);
    EXPECT_DOUBLE_EQ(b.x, 10);
    const auto small = Ring({{0, 0}, {1, 0}, {1, 1}});
    const auto big = Ring({{0, 0}, {0, 9}, {9, 9}});
    EXPECT_TRUE(LargerAbsArea(big, small));
    EXPECT_FALSE(LargerAbsArea(small, big));
}

class FitTest : public paint_testing::SettingsTest {};

TEST_F(FitTest, AClockwiseRectangleTakesTheLabelUnderItsTopEdge)
{
    QemPaint paint;
    // Clockwise on the screen (y down).
    const auto rect = Ring({{10, 10}, {190, 10}, {190, 60}, {10, 60}});
    _FPOINT a, b;
    ASSERT_EQ(paint.FitLabelAlongEdge(rect, 60, 12, a, b, 0, {}), 1);
    EXPECT_DOUBLE_EQ(a.x, 10);
    EXPECT_DOUBLE_EQ(a.y, 13);  // VMARGIN 0.25 text heights below
    EXPECT_DOUBLE_EQ(b.x, 190);
    EXPECT_DOUBLE_EQ(b.y, 13);
    // Band mode 1: between 0.1 and 0.9 heights.
    ASSERT_EQ(paint.FitLabelAlongEdge(rect, 60, 12, a, b, 1, {}), 1);
    EXPECT_NEAR(a.y, 11.2, 1e-9);
    // The other way round the bands lie outside: nothing fits.
    std::vector<_FPOINT> ccw(rect.rbegin(), rect.rend());
    EXPECT_EQ(paint.FitLabelAlongEdge(ccw, 60, 12, a, b, 0, {}), 0);
    // Too long for every edge.
    EXPECT_EQ(paint.FitLabelAlongEdge(rect, 181, 12, a, b, 0, {}), 0);
}

TEST_F(FitTest, HolesAndConcaveShapesKeepTheBandInside)
{
    QemPaint paint;
    const auto outer = Ring({{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    // A hole across the top band: the top edge cannot hold the text.
    const std::vector<std::vector<_FPOINT>> holes = {Ring({{20, 2}, {20, 30}, {180, 30}, {180, 2}})};
    _FPOINT a, b;
    ASSERT_EQ(paint.FitLabelAlongEdge(outer, 60, 12, a, b, 0, holes), 1);
    EXPECT_GT(a.y, 30) << "not the top edge, which the hole crosses";
    // The hook of the fixtures: whatever stretch wins, the band of the text
    // (the segment and its copy a text height further in) lies in the shape.
    for (const Piece& piece : polygon_fit_fixtures::kHookPieces) {
        ASSERT_EQ(paint.FitLabelAlongEdge(piece.ring, 50, 12, a, b, 0, {}), 1);
        _FPOINT a2, b2;
        OffsetSegment(a, b, -12, a2, b2);
        for (double t = 0; t <= 1; t += 0.125)
            for (const auto& [p, q] : {std::pair{a, b}, std::pair{a2, b2}}) {
                const _FPOINT s(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0);
                EXPECT_GE(ZuGeom::PointInPolygonBuf(s, piece.ring.data(), int(piece.ring.size())), 0)
                    << s.x << " " << s.y;
            }
        EXPECT_GE(std::hypot(b.x - a.x, b.y - a.y), 50);
    }
}

// Polygons with a name label and a TextAlign field that asks for the
// fitted modes.
class PlaceTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Areas"));
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.PolAttrib = 1;
        auto* db = new QemDb;
        db->AddField(kFieldString, 0, 16);
        db->GetField(0)->DispKeyF = db->GetField(0)->DispKeyB = 1;
        db->AddField(kFieldTextAlign, 0, 0);
        db->GetField(1)->DispKeyF = db->GetField(1)->DispKeyB = 1;
        layer_->SetElmDb(3, db, 1);
        LayerDisp disp = *layer_->GetLayerDisp(3, 0);
        disp.Font.lfHeight = -16;
        disp.FontColor = 0x0000FF;  // red
        layer_->SetLayerDisp(3, 0, disp);
    }
    int32_t Polygon(const std::vector<_FPOINT>& map, const char* name, int align)
    {
        std::vector<_FPOINT> ring = map;
        ring.push_back(ring.front());
        int32_t arc = layer_->AddArc(ring.data(), int(ring.size()), -1);
        const int32_t pol = layer_->AddPol(&arc, 1, -1, 0);
        QemDb* db = layer_->GetElmDb(3);
        EXPECT_TRUE(db->SetValueText(0, pol, QString::fromUtf8(name)));
        db->SetValueInt(1, pol, align);
        return pol;
    }
    InkBox RedInk(const RECT& r) const
    {
        return FindInk(image_.copy(QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1)),
                       [](QRgb c) { return qRed(c) > 160 && qGreen(c) < 110 && qBlue(c) < 110; });
    }
    QemLayer* layer_ = nullptr;
};

TEST_F(PlaceTest, EachVisiblePieceGetsItsOwnLabel)
{
    for (const int align : {16, 20}) {
        image_.fill(Qt::white);
        QemPaint paint;
        const int32_t pol = Polygon(polygon_fit_fixtures::kTwoArmsMap, "W", align);
        BeginPaint(paint, 100, 50);
        ASSERT_EQ(paint.Draw(), 1);
        for (const Piece& piece : polygon_fit_fixtures::kTwoArmsPieces) {
            FRect bounds;
            ZuGeom::PointsBounds(piece.ring, bounds);
            const InkBox ink = RedInk(RECT{int(bounds.x0), int(bounds.y0), int(bounds.x1), int(bounds.y1)});
            EXPECT_GT(ink.count, 0) << "align " << align << " piece at x " << bounds.x0;
            if (align == 16) {
                // Along the top edge: a quarter height in from the corner and
                // VMARGIN heights below the edge, unrotated.
                EXPECT_NEAR(ink.box.left, 4, 3);
                EXPECT_NEAR(ink.box.top, 4, 4);
                EXPECT_LT(ink.box.bottom, 30);
            }
        }
        layer_->DeletePol(pol);
    }
}

TEST_F(PlaceTest, LongOutlinesAndSmallTextsInTheAlongEdgeMode)
{
    // More than 200 points: drawn centred on the label point, not fitted.
    std::vector<_FPOINT> circle;
    for (int i = 0; i < 240; ++i) {
        const double t = -2 * 3.14159265358979 * i / 240;
        circle.emplace_back(100 + 40 * std::cos(t), 50 + 40 * std::sin(t), 0);
    }
    Polygon(circle, "WW", 16);
    QemPaint paint;
    BeginPaint(paint, 100, 50);
    ASSERT_EQ(paint.Draw(), 1);
    const InkBox ink = RedInk(RECT{0, 0, 199, 99});
    ASSERT_GT(ink.count, 0);
    EXPECT_NEAR((ink.box.left + ink.box.right) / 2.0, 100, 4);
    EXPECT_NEAR((ink.box.top + ink.box.bottom) / 2.0, 50, 6);
}

TEST_F(PlaceTest, AHyphenatedNameThatFitsNowhereIsCut)
{
    // A strip too short for the whole name but long enough for its first part.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AACutMode"), 3);
    PaintSettings::Forget();
    Polygon({{10, 80}, {120, 80}, {120, 40}, {10, 40}}, "WW-WWWWWWWWWWWW", 16);
    QemPaint paint;
    BeginPaint(paint, 100, 50);
    ASSERT_EQ(paint.Draw(), 1);
    const InkBox ink = RedInk(RECT{0, 0, 199, 99});
    ASSERT_GT(ink.count, 0);
    // Only "WW" is drawn, along the top edge.
    EXPECT_LT(ink.box.right - ink.box.left, 50);
    EXPECT_LT(ink.box.top, 40);
}

}  // namespace
