#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/point_symbol.h"
#include "engine/style/vector_symbol.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/testing/dc_fixture.h"

using namespace QemBytes;
using namespace StyleFixtures;

namespace {

using Seg = SymbolSegment;

PntPat Symbol(const std::vector<Seg>& segments) { return SymbolPattern(segments); }

const Seg kSquare = SquareSegment(RGB(0, 128, 0));

RECT BoxOf(HRGN region)
{
    RECT r{};
    GetRgnBox(region, &r);
    return r;
}

}  // namespace

TEST(VectorSymbol, SizeRotationAndOverrides)
{
    // Width 5 mm over 10 units at 254 dpi: 5 pixels a unit.
    PntPat square = Symbol({kSquare});
    DibCanvas canvas(120, 120);
    const _FPOINT at(10, 100);
    ASSERT_EQ(DrawVSymbolEx(nullptr, canvas.dc.get(), &square, &at, 5, 0, nullptr, nullptr, 254, 0, 0, 1), 1);
    EXPECT_EQ(canvas.At(12, 98), RGB(0, 128, 0));
    EXPECT_EQ(canvas.At(58, 52), RGB(0, 128, 0));
    EXPECT_EQ(canvas.At(62, 52), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(58, 48), RGB(255, 255, 255));

    // Height 10 with width 5: twice as tall.
    HRGN tall = CreateVSymbolRegion(&square, &at, 5, 0, 254, 10, 0);
    ASSERT_NE(tall, nullptr);
    const RECT r = BoxOf(tall);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 100);
    DeleteObject(tall);

    // A quarter turn counterclockwise: the square goes to the left of the point.
    HRGN turned = CreateVSymbolRegion(&square, &at, 5, M_PI / 2, 254, 0, 0);
    const RECT t = BoxOf(turned);
    EXPECT_EQ(t.right, 10);  // region boxes end before their last column
    EXPECT_EQ(t.left, -40);
    DeleteObject(turned);

    // A brush override leaves white polygons white.
    PntPat two = Symbol({kSquare, {2, RGB(255, 255, 255), {{2, 2}, {8, 2}, {8, 8}, {2, 8}}}});
    PolBrush red;
    red.Color = RGB(255, 0, 0);
    DibCanvas over(120, 120);
    over.dc->FillSolidRect(RECT{0, 0, 120, 120}, 0);
    DrawVSymbolEx(nullptr, over.dc.get(), &two, &at, 5, 0, nullptr, &red, 254, 0, 0, 1);
    EXPECT_EQ(over.At(12, 98), RGB(255, 0, 0));
    EXPECT_EQ(over.At(35, 75), RGB(255, 255, 255));
}

TEST(VectorSymbol, NullPensRegionsColoursAndInnerOffsets)
{
    const Seg hidden{1, RGB(0, 0, 255), {{0, 0}, {10, 10}}, 5};
    PntPat p = Symbol({kSquare, hidden});
    EXPECT_EQ(VSymbolMainColor(&p, 7), RGB(0, 128, 0));
    PntPat lineLast = Symbol({kSquare, {1, RGB(9, 9, 9), {{0, 0}, {5, 5}}}});
    EXPECT_EQ(VSymbolMainColor(&lineLast, 7), RGB(9, 9, 9));
    PntPat none;
    EXPECT_EQ(VSymbolMainColor(&none, 7), 7u);
    // Points far off any device, or not numbers, leave their shape out.
    PntPat far =
        Symbol({{2, RGB(1, 1, 1), {{0, 0}, {1e300, 0}, {0, 1}}}, {1, RGB(1, 1, 1), {{NAN, 0}, {1, 1}}}});
    const _FPOINT origin0(0, 0);
    EXPECT_EQ(CreateVSymbolRegion(&far, &origin0, 0, 0, 96, 0, 1), nullptr);
    EXPECT_EQ(CreateVSymbolRegion(&none, nullptr, 0, 0, 0, 0, 0), nullptr);

    // The hidden line still counts for the region; it reaches past the
    // square along its diagonal only, so the box is the square's.
    const _FPOINT at(0, 100);
    HRGN region = CreateVSymbolRegion(&p, &at, 10, 0, 254, 0, 0);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(PtInRegion(region, 50, 50));
    DeleteObject(region);
    DibCanvas canvas(110, 110);
    DrawVSymbolEx(nullptr, canvas.dc.get(), &p, &at, 10, 0, nullptr, nullptr, 254, 0, 0, 1);
    EXPECT_EQ(canvas.Count(RGB(0, 0, 255)), 0);

    // A circle of radius 4 mm at 254 dpi, with a 1 mm inner offset: the
    // inner copy lies 10 pixels inside on every side. The circle's pixels
    // are its centre's and 40 on either side.
    PntPat circle = Symbol({{0x12, RGB(0, 0, 200), {{5, 5}, {9, 5}}}});
    const _FPOINT centre(60, 60);
    HRGN outer = CreateVSymbolRegion(&circle, &centre, 10, 0, 254, 0, 0);
    const RECT o = BoxOf(outer);
    EXPECT_EQ(o.right - o.left, 81);
    DeleteObject(outer);
    // Drawn as an outline: the inner ring is 10 pixels inside the outer.
    PntPat ring = Symbol({{0x11, RGB(0, 0, 200), {{5, 5}, {9, 5}}}});
    const _FPOINT origin(10, 110);  // the centre lands on (60, 60)
    DibCanvas rings(120, 120);
    rings.dc->FillSolidRect(RECT{0, 0, 120, 120}, 0);
    DrawVSymbolEx(nullptr, rings.dc.get(), &ring, &origin, 10, 0, nullptr, nullptr, 254, 0, 1, 1);
    for (int x : {20, 30, 90, 100}) EXPECT_EQ(rings.At(x, 60), RGB(0, 0, 200)) << x;
    for (int x : {25, 60, 95, 101}) EXPECT_EQ(rings.At(x, 60), RGB(0, 0, 0)) << x;
}

// A look's colour turn (the night's) reaches every pen and brush of the
// symbol and nothing else: the shapes draw where they did.
TEST(VectorSymbol, ColoursTurnedByALookKeepTheShapes)
{
    PntPat p = Symbol({kSquare, {1, RGB(0, 0, 200), {{0, 0}, {10, 10}}}});
    const QByteArray before = p.PatternData.Bytes();
    const auto turn = [](COLORREF c) -> COLORREF { return c ^ 0xFFFFFF; };
    ASSERT_TRUE(TurnVSymbolColours(p, turn));
    EXPECT_EQ(p.PatternData.Size(), before.size());
    EXPECT_EQ(VSymbolMainColor(&p, 7), RGB(255, 255, 55));
    const _FPOINT at(0, 100);
    DibCanvas canvas(110, 110);
    DrawVSymbolEx(nullptr, canvas.dc.get(), &p, &at, 10, 0, nullptr, nullptr, 254, 0, 0, 1);
    EXPECT_EQ(canvas.At(80, 40), RGB(255, 127, 255));  // the square, off the line
    EXPECT_EQ(canvas.Count(RGB(0, 128, 0)), 0);
    EXPECT_GT(canvas.Count(RGB(255, 255, 55)), 50);  // the diagonal
    // Turned back, the bytes are the day's again.
    ASSERT_TRUE(TurnVSymbolColours(p, turn));
    EXPECT_EQ(p.PatternData.Bytes(), before);
    PntPat none;
    EXPECT_FALSE(TurnVSymbolColours(none, turn));
}

TEST(VectorSymbol, SecondFactorStretchesThroughThePointRenderer)
{
    // Factor 1 and second factor 2 over a 10 x 10 unit symbol: 10 mm wide
    // and 20 mm high (100 x 200 pixels at 254 dpi).
    PntPat p = Symbol({kSquare});
    p.Factor2 = 2;
    DibCanvas canvas(120, 220);
    ASSERT_EQ(PointSymbolRenderer(nullptr, canvas.dc.get(), &p, 5, 210, 1, 254, 0, 1, -1, 0), 1);
    EXPECT_EQ(canvas.At(100, 20), RGB(0, 128, 0));
    EXPECT_EQ(canvas.At(100, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(110, 100), RGB(255, 255, 255));
}

TEST(VectorSymbol, MadeDataOnBytes)
{
    // A dashed polyline and a circle: head, segment heads, styles and points
    // where the reader takes them; framed on the extent with the anchor.
    const std::vector<VSymbolShape> shapes = {{1, RGB(1, 2, 3), {{1, 2}, {4, 6}}, 2},
                                              {0x12, RGB(4, 5, 6), {{-1, -2}, {0, -2}}}};
    const QByteArray data = MakeVSymbolData(shapes, 0.5f, nullptr, 0.25f);
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const int seg1 = kVPatSegmentHead + 2 * kVPatPointSize;
    ASSERT_EQ(data.size(), kVPatHeadSize + 2 * seg1);
    ASSERT_TRUE(VPatIsValid(p, data.size()));
    EXPECT_EQ(GetI32(p), kVPatHeadSize);
    double frame[4];
    std::memcpy(frame, p + 8, sizeof frame);
    EXPECT_EQ(frame[0], -1);
    EXPECT_EQ(frame[1], -2);
    EXPECT_EQ(frame[2], 4);
    EXPECT_EQ(frame[3], 6);
    float rotation;
    std::memcpy(&rotation, p + 40, 4);
    EXPECT_EQ(rotation, 0.25f);
    EXPECT_EQ(GetI32(p + 44), 2);
    EXPECT_EQ(GetI32(p + 48), 2 * seg1);

    const uint8_t* a = p + kVPatHeadSize;
    EXPECT_EQ(GetU32(a), 1u);
    EXPECT_EQ(GetI32(a + 4), 2);
    CompactPen cp;
    std::memcpy(cp.bytes, a + 8, CompactPen::kSize);
    ArcPen pen;
    ArcPenFromCompact(cp, pen);
    EXPECT_EQ(pen.Color, RGB(1, 2, 3));
    EXPECT_EQ(pen.Width, 0.5f);
    EXPECT_EQ(pen.Style, 2);
    double point[3];
    std::memcpy(point, a + kVPatSegmentHead + kVPatPointSize, sizeof point);
    EXPECT_EQ(point[0], 4);
    EXPECT_EQ(point[1], 6);
    EXPECT_EQ(point[2], 0);

    const uint8_t* b = VPatSegmentNext(a);
    EXPECT_EQ(GetU32(b), 0x12u);
    CompactBrush cb;
    std::memcpy(cb.bytes, b + 8, CompactBrush::kSize);
    PolBrush brush;
    PolBrushFromCompact(cb, brush);
    EXPECT_EQ(brush.Color, RGB(4, 5, 6));

    // A given frame stands as given.
    const double given[4] = {0, 0, 10, 10};
    const QByteArray framed = MakeVSymbolData(shapes, 0, given);
    std::memcpy(frame, framed.constData() + 8, sizeof frame);
    EXPECT_EQ(frame[2], 10);
    EXPECT_EQ(frame[3], 10);
}
