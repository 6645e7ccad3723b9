// The anti-aliased paths of the style renderers, drawn through a drawing
// object over a device context: each reaches the surface with its colour.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/point_symbol.h"
#include "engine/style/style_gdi.h"
#include "engine/style/testing/style_fixtures.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/testing/dc_fixture.h"
#include "util/core/zu_profile.h"
#include "util/gfx/testing/fresh_gdi_test.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

using namespace QemBytes;

namespace {

class StyleGdiplus : public FreshGdiTest {
protected:
    void SetUp() override
    {
        FreshGdiTest::SetUp();
        gdi.reset(ZuGdiManager::GetInstance()->CreateGraphics(canvas.dc.get()));
        ASSERT_TRUE(gdi);
    }
    void TearDown() override
    {
        gdi.reset();
        FreshGdiTest::TearDown();
    }
    COLORREF At(int x, int y)
    {
        gdi->Flush();
        return canvas.At(x, y);
    }

    DibCanvas canvas{100, 100};
    std::unique_ptr<ZuGdi> gdi;
};

// A filled 10 x 10 square symbol of the colour, a unit a pixel at 254 dpi.
PntPat Square(COLORREF colour)
{
    return StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(colour)}, 0.1f);
}

}  // namespace

TEST_F(StyleGdiplus, FillsLinesAndSymbols)
{
    // A linear gradient fill from red to blue, left to right.
    PolBrush gradient;
    gradient.Color = RGB(255, 0, 0);
    gradient.ColorTP = RGB(0, 0, 255);
    gradient.Mode = 10;
    FillRectWithPolBrush(gdi.get(), canvas.dc.get(), gradient, RECT{0, 0, 100, 20});
    EXPECT_GT(GetRValue(At(2, 10)), 200);
    EXPECT_GT(GetBValue(At(97, 10)), 200);

    // AURORA frames through the drawing object.
    PolBrush aurora;
    aurora.Pattern = 63;
    aurora.Color = RGB(0, 0, 0);
    aurora.ColorTP = RGB(0, 0, 0);
    FillRectWithPolBrush(gdi.get(), canvas.dc.get(), aurora, RECT{0, 30, 20, 50});
    EXPECT_EQ(At(2, 40), RGB(0, 0, 0));  // a band along the edges
    EXPECT_EQ(At(10, 40), RGB(255, 255, 255));

    // A fitted dashed line: dashes of the pen's colour with gaps between.
    ArcPen pen;
    pen.Style = 7 | 0x200;
    pen.Width = 0.5f;
    pen.Color = RGB(0, 160, 0);
    pen.DashCount = 2;
    pen.DashStyle[0] = 2;
    pen.DashStyle[1] = 1;
    const POINT line[2] = {{0, 60}, {100, 60}};
    DrawArcPenPolyline(gdi.get(), canvas.dc.get(), &pen, line, 2, 254);
    int green = 0, white = 0;
    for (int x = 0; x < 100; ++x) {
        green += GetGValue(At(x, 60)) > 100 && GetRValue(At(x, 60)) < 100;
        white += At(x, 60) == RGB(255, 255, 255);
    }
    EXPECT_GT(green, 40);
    EXPECT_GT(white, 10);

    // Vector symbols in place and at a size, and a bitmap turned.
    PntPat square = Square(RGB(0, 0, 200));
    PointSymbolRenderer(gdi.get(), canvas.dc.get(), &square, 30, 90, 1, 254, 0, 1, -1, 0);
    EXPECT_EQ(At(35, 85), RGB(0, 0, 200));
    const _FPOINT at(60, 90);
    DrawVSymbolEx(gdi.get(), canvas.dc.get(), &square, &at, 2, 0, nullptr, nullptr, 254, 0, 0, 1);
    EXPECT_EQ(At(70, 80), RGB(0, 0, 200));
    QByteArray dib(40 + 4 * 4 * 3, '\0');
    auto* d = reinterpret_cast<uint8_t*>(dib.data());
    PutI32(d, 40);
    PutI32(d + 4, 4);
    PutI32(d + 8, 4);
    PutU16(d + 12, 1);
    PutU16(d + 14, 24);
    for (int i = 0; i < 16; ++i) d[40 + 3 * i + 2] = 255;  // red
    PntPat bitmap;
    bitmap.PatternData.Set(dib);
    bitmap.PatternSize = int32_t(dib.size());
    bitmap.Spot = {2, 2};
    PointSymbolRenderer(gdi.get(), canvas.dc.get(), &bitmap, 90, 90, 2, 96, 0, 1, -1, 30);
    EXPECT_EQ(At(90, 90), RGB(255, 0, 0));
}
