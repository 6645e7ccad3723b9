#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/point_symbol.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/testing/dc_fixture.h"

using namespace QemBytes;
using namespace StyleFixtures;

namespace {

// A bottom-up DIB of 8 bits with the given table and pixels (top row first).
QByteArray Dib8(int w, int h, std::vector<uint32_t> table, std::vector<uint8_t> topDown)
{
    const int stride = (w + 3) & ~3;
    QByteArray d(40 + 4 * int(table.size()) + stride * h, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    PutI32(p, 40);
    PutI32(p + 4, w);
    PutI32(p + 8, h);
    PutU16(p + 12, 1);
    PutU16(p + 14, 8);
    PutU32(p + 32, uint32_t(table.size()));
    for (size_t i = 0; i < table.size(); ++i) PutU32(p + 40 + 4 * i, table[i]);
    uint8_t* bits = p + 40 + 4 * table.size();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bits[(h - 1 - y) * stride + x] = topDown[size_t(y * w + x)];
    return d;
}

PntPat BitmapPattern(const QByteArray& dib)
{
    PntPat p;
    p.PatternData.Set(dib);
    p.PatternSize = int32_t(dib.size());
    return p;
}

const SymbolSegment kSquare = SquareSegment(RGB(0, 128, 0));

// At 254 dpi one symbol unit is one pixel.
PntPat Symbol(const std::vector<SymbolSegment>& segments, float rotation = 0)
{
    return SymbolPattern(segments, 0.1f, rotation);
}

}  // namespace

TEST(PointSymbol, BitmapSizeAndAnchor)
{
    const QByteArray red = Dib8(1, 1, {0x00FF0000}, {0});
    DibCanvas canvas(20, 20);
    PntPat p = BitmapPattern(red);
    EXPECT_EQ(PointSymbolRenderer(nullptr, canvas.dc.get(), &p, 5, 5, 1, 96, 0, 1, -1, 0), 0);
    EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), 0);
    EXPECT_EQ(PointSymbolRenderer(nullptr, canvas.dc.get(), &p, 5, 5, 2, 96, 0, 1, -1, 0), 1);
    EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), 4);
    EXPECT_EQ(canvas.At(6, 6), RGB(255, 0, 0));

    // The anchor at the middle centres a 4 x 2 bitmap on the point.
    DibCanvas centred(20, 20);
    PntPat q = BitmapPattern(Dib8(4, 2, {0x000000FF}, std::vector<uint8_t>(8, 0)));
    q.Spot = {2, 1};
    PointSymbolRenderer(nullptr, centred.dc.get(), &q, 10, 10, 1, 96, 0, 1, -1, 0);
    EXPECT_EQ(centred.Row(9), "........####........");
    EXPECT_EQ(centred.Row(10), "........####........");
    EXPECT_EQ(centred.Count(RGB(0, 0, 255)), 8);

    // White-out paints the footprint white.
    centred.dc->FillSolidRect(RECT{0, 0, 20, 20}, 0);
    PointSymbolRenderer(nullptr, centred.dc.get(), &q, 10, 10, 1, 96, 1, 1, -1, 0);
    EXPECT_EQ(centred.Count(RGB(255, 255, 255)), 8);
}

TEST(PointSymbol, SubstituteColourTintsGreyBitmaps)
{
    // Greys scale the colour by grey / (lightest grey + 1) of the 256-step
    // grey copy (254 + 1); white stays.
    const QByteArray dib = Dib8(2, 1, {0x00808080, 0x00FFFFFF}, {0, 1});
    for (bool allowed : {true, false}) {
        DibCanvas canvas(10, 10);
        canvas.dc->FillSolidRect(RECT{0, 0, 10, 10}, RGB(1, 2, 3));
        PntPat p = BitmapPattern(dib);
        p.Options = allowed ? 1 : 0;
        PointSymbolRenderer(nullptr, canvas.dc.get(), &p, 2, 2, 2, 96, 0, 1, RGB(0, 0, 200), 0);
        EXPECT_EQ(canvas.At(2, 2), allowed ? RGB(0, 0, 128 * 200 / 255) : RGB(128, 128, 128));
        EXPECT_EQ(canvas.At(4, 2), RGB(255, 255, 255));
    }
}

TEST(PointSymbol, VectorSymbolsInPlace)
{
    PntPat square = Symbol({kSquare});
    DibCanvas canvas(40, 40);
    ASSERT_EQ(PointSymbolRenderer(nullptr, canvas.dc.get(), &square, 20, 20, 1, 254, 0, 1, -1, 0), 1);
    // Symbol y grows upward: the square lies above and right of the point.
    EXPECT_EQ(canvas.At(25, 15), RGB(0, 128, 0));
    EXPECT_EQ(canvas.At(25, 25), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(15, 15), RGB(255, 255, 255));

    // Turned by its own rotation, counterclockwise on screen; the angle
    // argument does not turn it.
    PntPat turned = Symbol({kSquare}, 90);
    DibCanvas rotated(40, 40);
    PointSymbolRenderer(nullptr, rotated.dc.get(), &turned, 20, 20, 1, 254, 0, 1, -1, 45);
    EXPECT_EQ(rotated.At(15, 15), RGB(0, 128, 0));
    EXPECT_EQ(rotated.At(25, 15), RGB(255, 255, 255));

    // Colour substitution, white-out and a polyline of one pixel.
    PntPat mixed = Symbol({kSquare, {1, RGB(200, 0, 0), {{0, 20}, {0.2, 20.2}}}});
    mixed.Options = 1;
    DibCanvas swapped(40, 40);
    PointSymbolRenderer(nullptr, swapped.dc.get(), &mixed, 20, 20, 1, 254, 0, 1, RGB(0, 0, 255), 0);
    EXPECT_EQ(swapped.At(25, 15), RGB(0, 0, 255));
    EXPECT_EQ(swapped.At(20, 0), RGB(0, 0, 255));
    DibCanvas white(40, 40);
    white.dc->FillSolidRect(RECT{0, 0, 40, 40}, 0);
    PointSymbolRenderer(nullptr, white.dc.get(), &square, 20, 20, 1, 254, 1, 1, -1, 0);
    EXPECT_EQ(white.At(25, 15), RGB(255, 255, 255));
    EXPECT_EQ(white.At(25, 25), RGB(0, 0, 0));

    // A damaged symbol draws nothing.
    PntPat damaged = square;
    QByteArray bytes = damaged.PatternData.Bytes();
    PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + 44, 99);
    damaged.PatternData.Set(bytes);
    EXPECT_EQ(PointSymbolRenderer(nullptr, canvas.dc.get(), &damaged, 20, 20, 1, 254, 0, 1, -1, 0), 0);
}
