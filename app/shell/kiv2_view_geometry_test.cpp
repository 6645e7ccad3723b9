#include <QtWidgets/QScrollBar>
#include <cmath>
#include <cstring>

#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/view_fixture.h"

namespace {

double Dpi() { return SystemEnvMgr::GetLogPixels(); }

// Ground metres of 0.001 degree at latitude 35, from GeographicLib's
// GeodSolve -i on WGS84 (GRS80 agrees to the millimetre):
//   echo "35 139 35 139.001" | GeodSolve -i      -> 91.288
//   echo "35 139.5 35.001 139.5" | GeodSolve -i  -> 110.941
constexpr double kLonMilliDegreeAt35 = 91.288;
constexpr double kLatMilliDegreeAt35 = 110.941;

using ViewGeometryTest = ViewTest;

TEST_F(ViewGeometryTest, PositionsAreFittedToTheClientInGroundMetres)
{
    struct Case {
        const char* name;
        bool degrees;
        ViewPos pos;
        // The expected width and height after fitting on a square client.
        double width, height;
    };
    // A 2:1 rectangle on a square client keeps its width and gains height;
    // in degrees at 35 N the same holds in ground metres, not degrees.
    const double h35 = 0.2 * kLonMilliDegreeAt35 / kLatMilliDegreeAt35;
    const Case cases[] = {
        {"plane", false, MakePos(1000, 1000, 2000, 1000), 2000, 2000},
        {"plane tall", false, MakePos(1000, 1000, 500, 1000), 1000, 1000},
        {"degrees", true, MakePos(139.5, 35, 0.2, 0.1), 0.2, h35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.degrees)
            AddDegreeLayer(139, 34.5, 140, 35.5);
        else
            AddPlaneLayer(0, 0, 2000, 2000);
        CKiv2View& view = MakeView(401, 401, &c.pos);
        ViewPos got;
        ASSERT_EQ(view.GetViewPos(got), 1);
        EXPECT_NEAR(got.width, c.width, c.width * 2e-3);
        EXPECT_NEAR(got.height, c.height, c.height * 2e-3);
        EXPECT_DOUBLE_EQ(got.cx, c.pos.cx);
        TearDown();
    }
}

TEST_F(ViewGeometryTest, DegreeFrameScaleMatchesGeodesicGroundMetres)
{
    QemLayer* layer = AddDegreeLayer(139, 34.5, 140, 35.5);
    const FRect client(0, 0, 400, 400);
    const double dpi = Dpi();
    const double screenMm = 400 / dpi * 25.4;
    // 0.1 degree of longitude at 35 N across the client.
    double scale = 0;
    ASSERT_EQ(CKiv2View::CalcScaleDenomi(layer, MakePos(139.5, 35, 0.1, 0.1), client, scale, 0), 1);
    EXPECT_NEAR(scale, 100 * kLonMilliDegreeAt35 / (screenMm / 1000), scale * 2e-3);
    // The extent of 1:25000 on the client, both axes in ground metres.
    ViewPos pos = MakePos(139.5, 35, 0.1, 0.1);
    ASSERT_EQ(CKiv2View::CalcExtentForScale(layer, pos, client, 25000, 0), 1);
    EXPECT_NEAR(pos.width * 1000 * kLonMilliDegreeAt35, screenMm / 1000 * 25000,
                25000 * screenMm / 1000 * 3e-3);
    EXPECT_NEAR(pos.height * 1000 * kLatMilliDegreeAt35, screenMm / 1000 * 25000,
                25000 * screenMm / 1000 * 3e-3);
    // No layer: no scale.
    EXPECT_EQ(CKiv2View::CalcScaleDenomi(nullptr, pos, client, scale, 96), 0);
}

TEST_F(ViewGeometryTest, SetScaleGivesTheScaleBack)
{
    AddPlaneLayer(0, 0, 20000, 20000);
    CKiv2View& view = MakeView(500, 300, nullptr);
    ASSERT_EQ(view.SetScale(25000, 0, 0), 1);
    EXPECT_NEAR(view.CalcScale(), 25000, 1e-6);
    // Turned: the correction loop brings it within its tolerance.
    ASSERT_EQ(view.SetRotation(30), 1);
    ASSERT_EQ(view.SetScale(12000, 0, 0), 1);
    EXPECT_NEAR(view.CalcScale(), 12000, 12000 * 0.02);
    // Message 0x461: the scale as float bits.
    view.SetRotation(0);
    view.SetScale(25000, 0, 0);
    const float f = 25000.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(view.OnScaleQuery(), bits);
    doc_.ready = false;
    EXPECT_EQ(view.OnScaleQuery(), 0u);
}

TEST_F(ViewGeometryTest, ZoomStopsAtTheEnvironmentLimits)
{
    AddPlaneLayer(0, 0, 20000, 20000);
    CKiv2View& view = MakeView(400, 400, nullptr);
    Env().MinViewScaleDenomi = 1000;
    Env().MaxViewScaleDenomi = 50000;
    view.SetScale(1500, 0, 0);
    ASSERT_EQ(view.ZoomIn(), 1);
    EXPECT_NEAR(view.GetScale(), 1000, 1e-6);
    EXPECT_EQ(view.CanZoomIn(), 0);
    EXPECT_EQ(view.CanZoomOut(), 1);
    // Beyond the largest scale a position is pulled back to it.
    view.SetViewPos(MakePos(10000, 10000, 40000, 40000), 0);
    EXPECT_NEAR(view.GetScale(), 50000, 1);
    EXPECT_EQ(view.CanZoomOut(), 0);
    EXPECT_EQ(view.ZoomOut(), 0);
    // Without limits 100 pixels under a millimetre of ground stop zooming in.
    Env().MinViewScaleDenomi = 0;
    Env().MaxViewScaleDenomi = 0;
    view.SetScale(0.03, 0, 0);
    EXPECT_EQ(view.CanZoomIn(), 0);
    view.SetScale(0.1, 0, 0);
    EXPECT_EQ(view.CanZoomIn(), 1);
}

TEST_F(ViewGeometryTest, CenteringLeavesPointsWellInsideAlone)
{
    AddPlaneLayer(0, 0, 20000, 20000);
    const ViewPos start = MakePos(10000, 10000, 1000, 1000);
    CKiv2View& view = MakeView(401, 401, &start);
    // 80 percent of the half width east of the centre: inside, nothing moves.
    EXPECT_EQ(view.CenterOn(_FPOINT(10000 + 0.8 * 500, 10000), 1), 0);
    ViewPos pos;
    view.GetViewPos(pos);
    EXPECT_DOUBLE_EQ(pos.cx, 10000);
    // 95 percent: recentred.
    EXPECT_EQ(view.CenterOn(_FPOINT(10000 + 0.95 * 500, 10000), 1), 1);
    view.GetViewPos(pos);
    EXPECT_DOUBLE_EQ(pos.cx, 10475);
    EXPECT_NEAR(pos.width, 1000, 1e-6);
}

TEST_F(ViewGeometryTest, ZoomRectanglesAndTheFullExtent)
{
    AddPlaneLayer(0, 0, 2000, 1000);
    CKiv2View& view = MakeView(401, 401, nullptr);
    // The full extent with 10 percent more, then fitted to the square client.
    ViewPos pos;
    ASSERT_EQ(view.GetViewPos(pos), 1);
    EXPECT_NEAR(pos.cx, 1000, 1e-6);
    EXPECT_NEAR(pos.width, 2200, 1e-6);
    EXPECT_NEAR(pos.height, 2200, 1e-6);
    // A point becomes the area MinScaleDenomi shows around it.
    Env().MinScaleDenomi = 5000;
    ASSERT_EQ(view.ZoomToRect(FRect(500, 500, 500, 500), 0), 1);
    view.GetViewPos(pos);
    EXPECT_NEAR(pos.cx, 500, 1e-6);
    EXPECT_NEAR(view.GetScale(), 5000, 1e-6);
    // A rectangle is shown whole.
    ASSERT_EQ(view.ZoomToRect(FRect(100, 100, 300, 200), 0), 1);
    view.GetViewPos(pos);
    EXPECT_NEAR(pos.width, 200, 1e-6);
    EXPECT_NEAR(pos.height, 200, 1e-6);
    // A position of no size falls back to the full extent.
    view.SetViewPos(MakePos(5, 5, 0, 0), 0);
    view.GetViewPos(pos);
    EXPECT_NEAR(pos.width, 2200, 1e-6);
}

TEST_F(ViewGeometryTest, ConversionsRoundTripAndFailWithoutTransform)
{
    CKiv2View bare;
    _FPOINT out;
    POINT pt;
    EXPECT_EQ(bare.WorldToDevice(_FPOINT(1, 1), out), 0);
    EXPECT_EQ(bare.ClientToWorld(POINT{1, 1}, out), 0);

    AddPlaneLayer(0, 0, 20000, 20000);
    const ViewPos start = MakePos(10000, 10000, 1000, 1000);
    CKiv2View& view = MakeView(501, 501, &start);
    ASSERT_EQ(view.WorldToClient(_FPOINT(10000, 10000), pt), 1);
    EXPECT_EQ(pt.x, 250);
    EXPECT_EQ(pt.y, 250);
    // North is up.
    view.WorldToDevice(_FPOINT(10000, 10100), out);
    EXPECT_NEAR(out.y, 200, 1e-9);
    EXPECT_NEAR(view.PixelsToWorld(100, 1), 200, 1e-9);
    EXPECT_NEAR(view.WorldToPixels(200, 0), 100, 1e-9);
    // Turned 90 degrees, round trips still hold.
    view.SetRotation(90);
    view.WorldToDevice(_FPOINT(10300, 9900), out);
    _FPOINT back;
    view.DeviceToWorld(out, back);
    EXPECT_NEAR(back.x, 10300, 1e-6);
    EXPECT_NEAR(back.y, 9900, 1e-6);
}

TEST_F(ViewGeometryTest, PanningAndScrollBars)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    CKiv2View& view = MakeView(401, 401, nullptr);
    ViewPos pos;
    view.GetViewPos(pos);
    // A line step east moves the centre by a tenth of the client width.
    view.PanByStep(1, 0);
    ViewPos moved;
    view.GetViewPos(moved);
    EXPECT_NEAR(moved.cx - pos.cx, 0.1 * pos.width, 1e-6);
    view.PanByStep(0, -2);
    view.GetViewPos(moved);
    EXPECT_NEAR(pos.cy - moved.cy, 0.25 * pos.height, 1e-6);

    // Shown bars: positions 0 at the extent's centre.
    EXPECT_EQ(view.OnScrollBarMessage(1, 1), 1);
    view.CenterOn(_FPOINT(1000, 1000), 0);
    EXPECT_EQ(view.OnScrollBarMessage(0, 0), 1);
    EXPECT_EQ(view.GetHorzBar()->value(), 0);
    EXPECT_EQ(view.GetVertBar()->value(), 0);
    EXPECT_EQ(view.GetHorzBar()->maximum(), 250000);
    // Dragging the thumb to +100000: one extent width east.
    view.GetHorzBar()->setSliderPosition(100000);
    view.ScrollHorz(CKiv2View::SB_THUMBTRACK);
    EXPECT_EQ(project_->GetDispMode()->GetParams()->IndirectDraw, 1);
    view.ScrollHorz(CKiv2View::SB_ENDSCROLL);
    EXPECT_EQ(project_->GetDispMode()->GetParams()->IndirectDraw, 0);
    view.GetViewPos(moved);
    EXPECT_NEAR(moved.cx, 3000, 1e-6);
    // Hidden again: no range.
    EXPECT_EQ(view.OnScrollBarMessage(1, 0), 0);
    EXPECT_EQ(view.OnScrollBarMessage(0, 0), 0);
}

}  // namespace
