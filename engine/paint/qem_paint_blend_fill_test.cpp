/*
 * Paints shapes through QemPaint into the fixture's image and reads pixels back, so the checks
 * rest on what reached the surface as well as on the return values. Each test starts from a
 * painter that SetUp creates and opens with BeginPaint, then fills the image with a known colour
 * before drawing. The blend calls and the marker return 1 when they drew and 0 when they did not,
 * and both answers are tested.
 */
#include <memory>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

class BlendFillTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        paint_ = std::make_unique<QemPaint>();
        BeginPaint(*paint_, 100, 50);
    }
    void TearDown() override
    {
        // The painter goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        paint_.reset();
        PaintTest::TearDown();
    }
    std::unique_ptr<QemPaint> paint_;
};

TEST_F(BlendFillTest, ARingIsLaidOnAtItsOpacity)
{
    image_.fill(qRgb(0, 0, 255));
    const POINT ring[] = {{10, 10}, {60, 10}, {60, 40}, {10, 40}};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // At 128 the colours mix about evenly: red becomes 255 * 128 / 255 = 128 and blue keeps 255 *
    // 127 / 255 = 127.
    ASSERT_EQ(paint_->BlendFillPolygon(red, ring, 4, 128), 1);
    const QRgb inside = image_.pixel(30, 25);
    EXPECT_NEAR(qRed(inside), 128, 3);
    EXPECT_NEAR(qBlue(inside), 127, 3);
    EXPECT_EQ(image_.pixel(80, 25), qRgb(0, 0, 255)) << "outside the ring nothing changes";

    // A white brush lightens what it covers: its fill is not the paper.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    // This goes over the red and blue mix left above, whose green is 0, so half of white brings
    // green to about 128.
    ASSERT_EQ(paint_->BlendFillPolygon(white, ring, 4, 128), 1);
    EXPECT_GT(qGreen(image_.pixel(30, 25)), 100);

    // Two rings at once, opaque (opacity 0).
    const POINT rings[] = {{100, 10}, {120, 10}, {120, 30}, {100, 30},
                           {140, 10}, {160, 10}, {160, 30}, {140, 30}};
    // Splits the flat array of eight points into two rings; x = 130 lies in the gap between them
    // and must stay blue.
    const int counts[] = {4, 4};
    ASSERT_EQ(paint_->BlendFillPolyPolygon(red, rings, counts, 2, 0), 1);
    EXPECT_EQ(image_.pixel(110, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image_.pixel(150, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image_.pixel(130, 20), qRgb(0, 0, 255));

    // Wholly outside the clip: nothing, and said so.
    const POINT away[] = {{500, 500}, {600, 500}, {600, 600}};
    EXPECT_EQ(paint_->BlendFillPolygon(red, away, 3, 128), 0);
    EXPECT_EQ(paint_->BlendFillPolygon(nullptr, ring, 4, 128), 0);
    DeleteObject(red);
    DeleteObject(white);
}

TEST_F(BlendFillTest, TheSmoothFormUsesItsFillRule)
{
    ZuGdiManager::GetInstance()->Start();
    image_.fill(Qt::white);
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    std::unique_ptr<Gdiplus::Brush> green(gdi->CreateSolidBrush(0xFF00FF00));
    // A ring run twice round: the winding rule fills its middle, the
    // alternate rule leaves it.
    const POINT twice[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}, {80, 20}, {80, 80}, {20, 80}};
    ASSERT_EQ(paint_->BlendFillPolygonGdiPlus(green.get(), twice, 8, 1, 0), 1);
    EXPECT_EQ(qGreen(image_.pixel(50, 50)), 255);
    // White also has a green of 255, so only the low red proves that the middle was painted.
    EXPECT_LT(qRed(image_.pixel(50, 50)), 10);
    image_.fill(Qt::white);
    ASSERT_EQ(paint_->BlendFillPolygonGdiPlus(green.get(), twice, 8, 0, 0), 1);
    EXPECT_EQ(image_.pixel(50, 50), qRgb(255, 255, 255));
    gdi.reset();
    ZuGdiManager::GetInstance()->Stop();
}

TEST_F(BlendFillTest, TheFlagMarkerIsPattern301OfThePalette)
{
    image_.fill(Qt::white);
    // No pattern 301 yet: nothing drawn, and said so.
    auto* palette = new RenderParams;
    // The palette is set while empty and filled later through the same pointer, so the second call
    // must find the added pattern.
    project_.SetSystemPaletteObject(palette);
    EXPECT_EQ(paint_->DrawFlagMarker(100, 50, 1), 0);
    // A square 10 pixels wide, centred on its point.
    PntPat mark = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(RGB(255, 0, 0))},
                                               float(10 / 10 / (96 / 25.4)));
    // Both ends of the range are 301, so the pattern stands for that number alone.
    mark.Range0 = mark.Range1 = 301;
    mark.Spot = {5, 5};
    palette->AddPntPats(&mark, 1, false);
    ASSERT_EQ(paint_->DrawFlagMarker(100, 50, 1), 1);
    int red = 0;
    for (int y = 40; y <= 60; ++y)
        for (int x = 90; x <= 110; ++x) red += image_.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 4);
    EXPECT_EQ(image_.pixel(5, 5), qRgb(255, 255, 255));
}

}  // namespace
