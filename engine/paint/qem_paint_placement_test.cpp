// Image placement: where images and metafiles land on the device, which
// part of an image is visible, and where a data set lies in the view.
// Figures marked so come from testdata/make_fixtures.sh (numpy, GDAL, PROJ).
#include <cmath>

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/style/render_params.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "platform/gfx/enh_metafile.h"
#include "platform/gfx/testing/emf_writer.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

using paint_testing::PaintTest;

class PlacementTest : public PaintTest {
protected:
    QRgb At(int x, int y) const { return image_.pixel(x, y) | 0xFF000000; }
};

TEST(ImagePlacement, IntervalsMeetWhenTheyTouch)
{
    struct Case {
        double a0, a1, b0, b1;
        int meets;
        double lo, hi;
    } cases[] = {
        {0, 10, 5, 20, 1, 5, 10}, {5, 20, 0, 10, 1, 5, 10}, {0, 5, 5, 9, 1, 5, 5},
        {0, 4, 5, 9, 0, 0, 0},    {6, 9, 0, 5, 0, 0, 0},    {2, 3, 0, 10, 1, 2, 3},
    };
    for (const Case& c : cases) {
        double lo = -1, hi = -1;
        EXPECT_EQ(IntersectInterval(c.a0, c.a1, c.b0, c.b1, &lo, &hi), c.meets) << c.a0 << " " << c.b0;
        if (c.meets) {
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
        }
    }
    const FRect a(0, 0, 10, 10), b(10, 5, 20, 20), far(11, 0, 20, 20);
    double out[4];
    ASSERT_EQ(IntersectFRect(out, &a, &b), 1);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(IntersectFRect(out, &a, &far), 0);
}

TEST(ImagePlacement, CornerFitAgreesWithLeastSquares)
{
    // A quadrilateral that is no parallelogram: numpy.linalg.lstsq and
    // GDAL's GCPsToGeoTransform give a = 2.1625, b = 0.075, c = 10.25,
    // d = -0.0625, e = 3.125, f = 23.75 (make_fixtures.sh).
    const _FPOINT device[4] = {_FPOINT(10, 90), _FPOINT(12, 20), _FPOINT(95, 25), _FPOINT(100, 80)};
    ZuMatrix m;
    ASSERT_EQ(QuadPlacementMatrix(device, 40, 20, m), 1);
    EXPECT_NEAR(m.m[0][0], 2.1625, 1e-9);
    EXPECT_NEAR(m.m[1][0], 0.075, 1e-9);
    EXPECT_NEAR(m.m[2][0], 10.25, 1e-9);
    EXPECT_NEAR(m.m[0][1], -0.0625, 1e-9);
    EXPECT_NEAR(m.m[1][1], 3.125, 1e-9);
    EXPECT_NEAR(m.m[2][1], 23.75, 1e-9);

    // An image without width cannot be fitted; nor can corners that are not numbers.
    EXPECT_EQ(QuadPlacementMatrix(device, 0, 20, m), 0);
    const _FPOINT nan[4] = {_FPOINT(NAN, 5), _FPOINT(5, 5), _FPOINT(9, 5), _FPOINT(5, 9)};
    EXPECT_EQ(QuadPlacementMatrix(nan, 40, 20, m), 0);
}

TEST_F(PlacementTest, RectPlacementPutsTheTopLeftPixelOnTheTopLeftCorner)
{
    QemPaint paint;
    BindCentred(paint);
    ZuRotRect place;
    place.Set(10, 5, 40, 20);
    _FPOINT c;
    paint.MapToDeviceF(_FPOINT(10, 5), c);
    const ZuMatrix P = RectPlacementMatrix(*paint.GetTransform()->Affine(), place, 1, 1, c, 0);
    // Pixel (x, y) is map (cx - w/2 + x, cy + h/2 - y).
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 20.0}, {7.5, 3.0}}) {
        double dx, dy;
        P.Map(x, y, dx, dy);
        EXPECT_NEAR(dx, 10 - 20 + x + 100, 1e-9);
        EXPECT_NEAR(dy, 50 - (5 + 10 - y), 1e-9);
    }
}

TEST_F(PlacementTest, VisiblePartIsWidenedAndCutToTheSource)
{
    QemPaint paint;
    BindCentred(paint);
    const FRect source(0, 0, 40, 20);
    struct Case {
        double cx, cy;
        int result;
        FRect visible;
    } cases[] = {
        {0, 0, 1, FRect(0, 0, 40, 20)},     // wholly inside
        {-95, 0, 1, FRect(13, 0, 40, 20)},  // 15 columns left of the device, widened by 2
        {0, 58, 1, FRect(0, 16, 40, 20)},   // 18 rows above the device
        {-500, 0, 0, FRect()},              // wholly off screen
    };
    for (const Case& k : cases) {
        ZuRotRect place;
        place.Set(k.cx, k.cy, 40, 20);
        FRect visible;
        EXPECT_EQ(paint.CalcRectPlacement(&place, 0, 0, &source, &visible, nullptr, 0), k.result) << k.cx;
        if (k.result) {
            EXPECT_NEAR(visible.x0, k.visible.x0, 1e-9) << k.cx;
            EXPECT_NEAR(visible.y0, k.visible.y0, 1e-9) << k.cx;
            EXPECT_NEAR(visible.x1, k.visible.x1, 1e-9) << k.cx;
            EXPECT_NEAR(visible.y1, k.visible.y1, 1e-9) << k.cx;
        }
        // The same image placed by its corners.
        _FPOINT corners[4];
        RectToCorners(FRect(k.cx - 20, k.cy - 10, k.cx + 20, k.cy + 10), corners);
        FRect byCorners;
        EXPECT_EQ(paint.CalcQuadPlacement(corners, &source, &byCorners, nullptr, 0), k.result) << k.cx;
        if (k.result) {
            EXPECT_NEAR(byCorners.x0, k.visible.x0, 1e-9) << k.cx;
            EXPECT_NEAR(byCorners.y0, k.visible.y0, 1e-9) << k.cx;
        }
    }
}

TEST_F(PlacementTest, ScaleIsTheDiagonalPerPixelOfWidth)
{
    QemPaint paint;
    BindCentred(paint);
    const FRect source(0, 0, 20, 20);
    FRect visible;
    double scale = 0;
    ZuRotRect place;
    place.Set(0, 0, 20, 20);
    ASSERT_EQ(paint.CalcRectPlacement(&place, 0, 0, &source, &visible, &scale, 0), 1);
    EXPECT_NEAR(scale, std::sqrt(2.0), 1e-9);
    place.Set(0, 0, 40, 40);  // two device units per pixel
    ASSERT_EQ(paint.CalcRectPlacement(&place, 0, 0, &source, &visible, &scale, 0), 1);
    EXPECT_NEAR(scale, 2 * std::sqrt(2.0), 1e-9);
}

TEST_F(PlacementTest, DegeneratePlacementsPlaceNothing)
{
    QemPaint paint;
    BindCentred(paint);
    const FRect source(0, 0, 20, 20), empty(0, 0, 0, 20);
    FRect visible;
    for (const auto& [w, h] : {std::pair{0.0, 10.0}, {10.0, -1.0}, {NAN, 10.0}, {10.0, INFINITY}}) {
        ZuRotRect place;
        place.Set(0, 0, w, h);
        EXPECT_EQ(paint.CalcRectPlacement(&place, 0, 0, &source, &visible, nullptr, 0), 0) << w << " " << h;
    }
    ZuRotRect place;
    place.Set(0, 0, 10, 10);
    EXPECT_EQ(paint.CalcRectPlacement(&place, 0, NAN, &source, &visible, nullptr, 0), 0);
    EXPECT_EQ(paint.CalcRectPlacement(&place, 0, 0, &empty, &visible, nullptr, 0), 0);
    EXPECT_EQ(paint.CalcRectPlacement(nullptr, 0, 0, &source, &visible, nullptr, 0), 0);
    // Corners that all coincide place the image nowhere.
    const _FPOINT flat[4] = {_FPOINT(5, 5), _FPOINT(5, 5), _FPOINT(5, 5), _FPOINT(5, 5)};
    EXPECT_EQ(paint.CalcQuadPlacement(flat, &source, &visible, nullptr, 0), 0);
}

TEST_F(PlacementTest, DataRectIsTakenIntoTheCurrentLayersFrame)
{
    QemPaint paint;
    ZuRotRect rect;
    _FPOINT corners[4];
    EXPECT_EQ(paint.GetDataRectInView(nullptr, &rect, corners), 0);

    // A zone IX frame (JGD2000): easting -5000..5000, northing -36000..-34000.
    CoordInfo frame;
    CoordInfoRecord r;
    frame.GetRecord(r);
    r.Type = CoordInfo::kPlane;
    r.JGD = 1;
    r.RectKei = 9;
    r.RectScaleDenomi = 2500;
    RectToCorners(FRect(-5000, -36000, 5000, -34000), r.RectQP);
    frame.SetRecord(r);

    // Without a current layer the rectangle comes back as read.
    BindCentred(paint);
    ASSERT_EQ(paint.GetDataRectInView(&frame, &rect, corners), 1);
    EXPECT_NEAR(rect.cx, 0, 1e-6);
    EXPECT_NEAR(rect.cy, -35000, 1e-6);
    EXPECT_NEAR(corners[1].y, -34000, 1e-6);

    // A degree layer: the corners in degrees, as cs2cs EPSG:2451 -> EPSG:4612
    // gives them (make_fixtures.sh).
    QemLayer* layer = paint_testing::AddLayer(project_, QStringLiteral("deg"), true);
    layer->SetCoordType(CoordInfo::kDegree);
    project_.SetCurLayer(0, 1);
    ASSERT_EQ(project_.GetCurLayer(), layer);
    ASSERT_EQ(paint.GetDataRectInView(&frame, &rect, corners), 1);
    const double expected[4][2] = {{139.778098487, 35.675501937},
                                   {139.778086060, 35.693529355},
                                   {139.888580607, 35.693529355},
                                   {139.888568180, 35.675501937}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i][0], 1e-8) << i;
        EXPECT_NEAR(corners[i].y, expected[i][1], 1e-8) << i;
    }
    EXPECT_NEAR(rect.cx, (139.778098487 + 139.888568180) / 2, 1e-3);

    // Paper frames and frames of the layer's own degree kind stay as they are.
    CoordInfo paper;  // the built-in default is a paper frame
    ZuRotRect asRead;
    paper.GetRotRect(asRead);
    ASSERT_EQ(paint.GetDataRectInView(&paper, &rect, corners), 1);
    EXPECT_EQ(rect.cx, asRead.cx);
    EXPECT_EQ(rect.width, asRead.width);
    CoordInfo degrees;
    CoordInfoRecord d;
    degrees.GetRecord(d);
    d.Type = CoordInfo::kDegree;
    RectToCorners(FRect(139, 35, 140, 36), d.DegQP);
    degrees.SetRecord(d);
    ASSERT_EQ(paint.GetDataRectInView(&degrees, &rect, corners), 1);
    EXPECT_NEAR(corners[0].x, 139, 1e-9);
    EXPECT_NEAR(corners[2].y, 36, 1e-9);
}

// A metafile whose whole frame is red, made by libuemf.
QByteArray RedFrame()
{
    EmfTestWriter e(2500, 2500, U_SIZEL{1000, 1000}, U_SIZEL{250, 250});
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN | 0x80000000u));
    e.Add(U_EMRRECTANGLE_set(U_RECTL{-10, -10, 110, 110}));
    EXPECT_FALSE(e.Failed());
    return e.Bytes();
}

TEST_F(PlacementTest, MetafileFillsItsPlacement)
{
    QemPaint paint;
    BindCentred(paint);
    HENHMETAFILE mf = SetEnhMetaFileBits(RedFrame());
    ASSERT_NE(mf, nullptr);
    ZuRotRect place;
    place.Set(0, 0, 40, 20);  // device 80..120 x 40..60
    paint.DrawMetafile(mf, &place, 0, 0, 0);
    EXPECT_EQ(At(100, 50), 0xFFFF0000u);
    EXPECT_EQ(At(82, 42), 0xFFFF0000u);
    EXPECT_EQ(At(117, 57), 0xFFFF0000u);
    EXPECT_EQ(At(76, 50), 0xFFFFFFFFu);
    EXPECT_EQ(At(100, 64), 0xFFFFFFFFu);

    // Degenerate or invisible placements draw nothing.
    image_.fill(Qt::white);
    for (const auto& [cx, w] : {std::pair{0.0, 0.0}, {0.0, -5.0}, {NAN, 10.0}, {5000.0, 10.0}}) {
        place.Set(cx, 0, w, 10);
        paint.DrawMetafile(mf, &place, 0, 0, 0);
    }
    place.Set(0, 0, 40, 20);
    paint.DrawMetafile(nullptr, &place, 0, 0, 0);
    paint.DrawMetafile(mf, &place, 0, NAN, 0);
    EXPECT_EQ(image_.copy(0, 0, 200, 100), [&] {
        QImage white(200, 100, image_.format());
        white.fill(Qt::white);
        return white;
    }());
    DeleteEnhMetaFile(mf);

    // Damaged bytes make no handle, so there is nothing to draw.
    QByteArray damaged = RedFrame();
    damaged.truncate(damaged.size() - 30);
    EXPECT_EQ(SetEnhMetaFileBits(damaged), nullptr);
}

TEST_F(PlacementTest, MetafileThroughTheSurfaceFillsTheSameTarget)
{
    ZuGdiManager::GetInstance()->Start();
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    HENHMETAFILE mf = SetEnhMetaFileBits(RedFrame());
    ASSERT_NE(mf, nullptr);
    ZuRotRect place;
    place.Set(0, 0, 40, 20);  // device 80..120 x 40..60
    QemPaint paint;
    BindCentred(paint, 0, gdi.get());
    paint.DrawMetafile(mf, &place, 0, 0, 1);
    gdi->Flush();
    // The frame fills the target; this surface does not clip to it, so the
    // picture's overhang of a tenth on every side shows.
    QRect ink;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (At(x, y) != 0xFFFFFFFFu) ink |= QRect(x, y, 1, 1);
    EXPECT_EQ(ink, QRect(76, 38, 48, 24));
    EXPECT_EQ(At(100, 50), 0xFFFF0000u);
    DeleteEnhMetaFile(mf);
}

TEST_F(PlacementTest, MetafileGetsTheBackgroundBrushWhenAsked)
{
    // Brush 200 of the palette: solid green.
    PolBrush paper;
    paper.Range0 = paper.Range1 = 200;
    paper.Color = 0x00C000;
    project_.GetSystemPalette()->AddPolBrushes(&paper, 1, false);
    // A red square in the middle of the frame only.
    EmfTestWriter e(2500, 2500, U_SIZEL{1000, 1000}, U_SIZEL{250, 250});
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN | 0x80000000u));
    e.Add(U_EMRRECTANGLE_set(U_RECTL{40, 40, 60, 60}));
    ASSERT_FALSE(e.Failed());
    HENHMETAFILE mf = SetEnhMetaFileBits(e.Bytes());
    ASSERT_NE(mf, nullptr);
    ZuRotRect place;
    place.Set(0, 0, 40, 40);  // device 80..120 x 30..70
    for (uint32_t options : {0u, 2u}) {
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint);
        paint.DrawMetafile(mf, &place, 0, 0, options);
        EXPECT_EQ(At(100, 50), 0xFFFF0000u) << options;
        EXPECT_EQ(At(84, 34), options ? 0xFF00C000u : 0xFFFFFFFFu) << options;
        EXPECT_EQ(At(76, 50), 0xFFFFFFFFu) << options;
    }
    DeleteEnhMetaFile(mf);
}

TEST_F(PlacementTest, MetafileTurnsWithTheMapUnlessKeptUpright)
{
    HENHMETAFILE mf = SetEnhMetaFileBits(RedFrame());
    ASSERT_NE(mf, nullptr);
    ZuRotRect place;
    place.Set(0, 0, 60, 20);
    // Row 43 inside the unturned picture (device 70..130 x 40..60).
    auto rowRed = [&] {
        for (int x = 72; x <= 128; ++x)
            if (At(x, 43) != 0xFFFF0000u) return false;
        return true;
    };
    {
        QemPaint paint;
        BindCentred(paint, 0.4);
        paint.DrawMetafile(mf, &place, 1, 0, 0);
        EXPECT_TRUE(rowRed());
    }
    image_.fill(Qt::white);
    {
        QemPaint paint;
        BindCentred(paint, 0.4);
        paint.DrawMetafile(mf, &place, 0, 0, 0);
        EXPECT_FALSE(rowRed());
        EXPECT_EQ(At(100, 50), 0xFFFF0000u);  // the centre stays
    }
    DeleteEnhMetaFile(mf);
}

}  // namespace
