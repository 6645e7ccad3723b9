#include <gtest/gtest.h>

#include <vector>

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/style_gdi.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/testing/dc_fixture.h"

namespace {

ArcPen PenOf(int style, float width, std::initializer_list<float> dashes = {}, uint8_t flags = 0)
{
    ArcPen p;
    p.Style = style;
    p.Width = width;
    p.Color = RGB(200, 0, 0);
    p.ArcPenFlags = flags;
    for (float d : dashes) p.DashStyle[p.DashCount++] = d;
    return p;
}

// A symbol of one filled 10 x 10 square (symbol units are millimetres).
QByteArray SquareSymbol()
{
    return StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(RGB(0, 128, 0))}).PatternData.Bytes();
}

struct PenFacts {
    int style;
    int width;
    std::vector<DWORD> dashes;
};

PenFacts Made(const ArcPen& pen, int dpi)
{
    HPEN h = CreatePenFromArcPen(pen, dpi);
    EXPECT_NE(h, nullptr);
    PenFacts f{h ? h->style : -1, h ? h->width : -1, h ? h->dashes : std::vector<DWORD>()};
    if (h) DeleteObject(h);
    return f;
}

}  // namespace

TEST(StyleGdi, PensFromRecords)
{
    struct Case {
        const char* name;
        ArcPen pen;
        int dpi;
        int style, width;
        std::vector<DWORD> dashes;
    } cases[] = {
        {"0.3 mm at 96 dpi: one unit, plain", PenOf(PS_DASH, 0.3f), 96, PS_DASH, 1, {}},
        {"0.3 mm at 300 dpi, dashed: geometric", PenOf(PS_DASH, 0.3f), 300, PS_DASH | PS_GEOMETRIC, 4, {}},
        {"wide solid stays plain", PenOf(PS_SOLID | 0x200, 2.0f), 300, PS_SOLID, 24, {}},
        {"geometric bit kept with caps",
         PenOf(PS_SOLID | 0x200 | PS_GEOMETRIC, 0.1f),
         96,
         PS_GEOMETRIC | 0x200,
         1,
         {}},
        {"user style without dashes: solid", PenOf(PS_USERSTYLE, 1.0f), 96, PS_SOLID | PS_GEOMETRIC, 4, {}},
        {"dashes 2, 1 at 96 dpi",
         PenOf(PS_USERSTYLE, 1.0f, {2, 1}),
         96,
         PS_USERSTYLE | PS_GEOMETRIC,
         4,
         {8, 4}},
        {"no dpi means 96", PenOf(PS_USERSTYLE, 1.0f, {2, 1}), 0, PS_USERSTYLE | PS_GEOMETRIC, 4, {8, 4}},
        {"thinnest line", PenOf(PS_DOT, 0.0f), 96, PS_DOT, 0, {}},
        {"thin user style keeps its dashes",
         PenOf(PS_USERSTYLE, 0.1f, {2, 1}),
         96,
         PS_USERSTYLE | PS_GEOMETRIC,
         1,
         {8, 4}},
        // The dash rule on a pen without width: the dashes keep a size.
        {"dash rule, negative width",
         PenOf(PS_USERSTYLE | PS_GEOMETRIC, -2.0f, {2, 1}, 1),
         96,
         PS_USERSTYLE | PS_GEOMETRIC,
         1,
         {15, 8}},
    };
    for (const Case& c : cases) {
        const PenFacts f = Made(c.pen, c.dpi);
        EXPECT_EQ(f.style, c.style) << c.name;
        EXPECT_EQ(f.width, c.width) << c.name;
        EXPECT_EQ(f.dashes, c.dashes) << c.name;
    }
}

TEST(StyleGdi, BrushDescriptionsAndBrushes)
{
    PolBrush b;
    b.Color = RGB(10, 20, 30);
    LOGBRUSH lb;
    struct Case {
        int pattern;
        UINT style;
        uintptr_t hatch;
    } cases[] = {{0, BS_SOLID, 0},
                 {1, BS_SOLID, 0},
                 {2, BS_HATCHED, HS_BDIAGONAL},
                 {3, BS_HATCHED, HS_CROSS},
                 {4, BS_HATCHED, HS_DIAGCROSS},
                 {5, BS_HATCHED, HS_FDIAGONAL},
                 {6, BS_HATCHED, HS_HORIZONTAL},
                 {7, BS_HATCHED, HS_VERTICAL},
                 {8, BS_NULL, 0},
                 {9, BS_SOLID, 0},
                 {40, BS_SOLID, 0},
                 {63, BS_SOLID, 0}};
    for (const Case& c : cases) {
        b.Pattern = uint8_t(c.pattern);
        ASSERT_EQ(PolBrushToLogBrush(b, lb), 1);
        EXPECT_EQ(lb.lbStyle, c.style) << c.pattern;
        EXPECT_EQ(lb.lbHatch, c.hatch) << c.pattern;
        EXPECT_EQ(lb.lbColor, b.Color) << c.pattern;
    }

    // A hatch magnified 3 times becomes a 24 x 24 pattern; below 2, with a
    // mode or for a solid brush nothing is magnified.
    b.Pattern = 6;
    HBRUSH scaled = CreateBrushFromPolBrush(&b, 2, 3.0);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->style, BS_DIBPATTERNPT);
    EXPECT_EQ(scaled->pattern.size(), QSize(24, 24));
    DeleteObject(scaled);
    for (auto [pattern, mode, scale] : {std::tuple{6, 0, 1.5}, {6, 2, 3.0}, {0, 0, 3.0}}) {
        b.Pattern = uint8_t(pattern);
        b.Mode = uint8_t(mode);
        HBRUSH plain = CreateBrushFromPolBrush(&b, 2, scale);
        ASSERT_NE(plain, nullptr);
        EXPECT_NE(plain->style, BS_DIBPATTERNPT) << pattern << " " << mode << " " << scale;
        DeleteObject(plain);
    }
    EXPECT_EQ(CreateBrushFromPolBrush(nullptr, 0, 0), nullptr);
}

TEST(StyleGdi, TransparentSolidIsAnOrderedDither)
{
    // Bayer x 4 but for entries 0 and 42.
    static const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int i = 0; i < 64; ++i) {
        const int expected = i == 0 ? 1 : i == 42 ? 232 : 4 * bayer[i / 8][i % 8];
        EXPECT_EQ(kStyleDitherThresholds[i], expected) << i;
    }
    PolBrush b;
    b.Color = RGB(128, 0, 255);
    HBRUSH dither = CreateBrushFromPolBrush(&b, 1, 0);
    ASSERT_NE(dither, nullptr);
    ASSERT_EQ(dither->pattern.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb p = dither->pattern.pixel(x, y);
            const int t = kStyleDitherThresholds[8 * x + y];
            EXPECT_EQ(qRed(p), 128 < t ? 0 : 255) << x << "," << y;
            EXPECT_EQ(qGreen(p), 0);
            EXPECT_EQ(qBlue(p), 255);
        }
    DeleteObject(dither);
}

TEST(StyleGdi, AuroraFramesFromOutsideIn)
{
    DibCanvas canvas(12, 6);
    PolBrush b;
    b.Pattern = 63;
    b.Color = RGB(0, 0, 0);
    b.ColorTP = RGB(200, 100, 0);
    // 10 x 4: two steps, frames 0, 1 and 2 (the last is empty).
    // Frames are the rectangles (left + c, top + c, right - c - 1, bottom -
    // c - 1) without their insides, so the last column and row stay.
    FillRectWithPolBrush(nullptr, canvas.dc.get(), b, RECT{1, 1, 11, 5});
    EXPECT_EQ(canvas.Row(1), ".#########..");
    EXPECT_EQ(canvas.Row(2), ".#########..");
    EXPECT_EQ(canvas.Row(3), ".#########..");
    EXPECT_EQ(canvas.Row(4), "............");
    EXPECT_EQ(canvas.At(1, 2), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(9, 3), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(2, 2), RGB(100, 50, 0));
    EXPECT_EQ(canvas.At(8, 2), RGB(100, 50, 0));
}

TEST(StyleGdi, PlainAndTransparentFills)
{
    DibCanvas canvas(16, 16);
    PolBrush b;
    b.Color = RGB(0, 0, 255);
    FillRectWithPolBrush(nullptr, canvas.dc.get(), b, RECT{2, 2, 6, 6});
    EXPECT_EQ(canvas.Count(RGB(0, 0, 255)), 16);
    // A transparent hatch leaves the ground between its lines.
    b.Pattern = 6;  // horizontal
    b.Mode = 1;
    b.Color = RGB(255, 0, 0);
    b.ColorTP = RGB(0, 255, 0);
    FillRectWithPolBrush(nullptr, canvas.dc.get(), b, RECT{8, 0, 16, 16});
    EXPECT_GT(canvas.Count(RGB(255, 0, 0)), 0);
    EXPECT_EQ(canvas.Count(RGB(0, 255, 0)), 0);
    int ground = 0;
    for (int y = 0; y < 16; ++y) ground += canvas.At(12, y) == RGB(255, 255, 255);
    EXPECT_GT(ground, 8);
    // A symbol brush tiles its symbol over the rectangle, clipped to it.
    {
        DibCanvas tiles(30, 30);
        const QByteArray symbol = SquareSymbol();
        PolBrush sym;
        sym.Pattern = 9;
        sym.PatternData.Set(symbol);
        sym.PatternSize = int32_t(symbol.size());
        sym.Factor = 0.5f;  // 10 mm squares at 0.5: 5 mm tiles
        tiles.dc->SetDeviceResolution(254, 254);
        FillRectWithPolBrush(nullptr, tiles.dc.get(), sym, RECT{5, 5, 25, 25});
        EXPECT_GT(tiles.Count(RGB(0, 128, 0)), 100);
        EXPECT_EQ(tiles.At(2, 15), RGB(255, 255, 255));
        EXPECT_EQ(tiles.At(27, 15), RGB(255, 255, 255));
        sym.Factor = 0.0005f;  // steps of 0.1 pixel or less draw nothing
        DibCanvas none(30, 30);
        none.dc->SetDeviceResolution(254, 254);
        FillRectWithPolBrush(nullptr, none.dc.get(), sym, RECT{5, 5, 25, 25});
        EXPECT_EQ(none.Count(RGB(0, 128, 0)), 0);
    }
    // A symbol brush without a symbol draws nothing.
    b = PolBrush();
    b.Pattern = 9;
    FillRectWithPolBrush(nullptr, canvas.dc.get(), b, RECT{0, 8, 8, 16});
    EXPECT_EQ(canvas.At(3, 12), RGB(255, 255, 255));
}

TEST(StyleGdi, EllipsesFromARimPoint)
{
    int left, top, width, height;
    std::vector<POINT> pts;
    MakeEllipsePolygon(POINT{10, 20}, POINT{10, 20}, &left, &top, &width, &height, &pts, 1.0);
    EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({9, 19, 3, 3}));
    EXPECT_LE(pts.size(), 17u);
    EXPECT_EQ(pts.front().x, 11);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_FALSE(pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y);

    MakeEllipsePolygon(POINT{0, 0}, POINT{30, 40}, &left, &top, &width, &height, &pts, 0.5);
    EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({-50, -25, 101, 51}));
    EXPECT_EQ(pts.size(), 51u);  // 50 steps, no repeats at this size
    EXPECT_EQ(pts[0].x, 50);
    EXPECT_EQ(pts[0].y, 0);

    // The real form: unrounded radii, no lower bound.
    MakeEllipsePolygon(_FPOINT(0.4, 0.4), _FPOINT(0.4, 0.4), &left, &top, &width, &height, nullptr, 1.0);
    EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({0, 0, 1, 1}));
    MakeEllipsePolygon(_FPOINT(0, 0), _FPOINT(200, 0), &left, &top, &width, &height, &pts, 1.0);
    EXPECT_EQ(pts.size(), 181u);  // at most 180 steps

    // Ellipses far off any device keep their box inside int: the right and
    // bottom edges are computed without overflow.
    MakeEllipsePolygon(_FPOINT(-3e9, 0), _FPOINT(3e9, 0), &left, &top, &width, &height, nullptr, 1.0);
    EXPECT_LE(int64_t{left} + width + 1, int64_t{INT_MAX});
    EXPECT_GE(left, INT_MIN / 2);
    MakeEllipsePolygon(_FPOINT(std::nan(""), 0), _FPOINT(0, 0), &left, &top, &width, &height, nullptr, 1.0);
    EXPECT_LE(int64_t{left} + width + 1, int64_t{INT_MAX});
    EXPECT_GE(left, INT_MIN / 2);
    MakeEllipsePolygon(POINT{INT_MIN, 0}, POINT{INT_MAX, 0}, &left, &top, &width, &height, nullptr, 1.0);
    EXPECT_LE(int64_t{left} + width + 1, int64_t{INT_MAX});
    EXPECT_GE(left, INT_MIN / 2);
    EXPECT_EQ(KeepWhiteColor(0xFFFFFF, 5), 0xFFFFFFu);
    EXPECT_EQ(KeepWhiteColor(0xFFFFFE, 5), 5u);
}

TEST(StyleGdi, FitDashPatternTable)
{
    const double d[2] = {20, 10};
    struct Case {
        int k;
        int left;
        std::vector<int> out;
    } cases[] = {{0, 1, {22, 11}}, {1, 0, {17, 8, 17, 8}}, {2, 0, {22, 11, 22, 11, 22, 12}}};
    for (const Case& c : cases) {
        int out[24];
        int q = 0;
        EXPECT_EQ(FitDashPattern(100, d, 2, c.k, out, &q), c.left) << c.k;
        EXPECT_EQ(std::vector<int>(out, out + q), c.out) << c.k;
    }
    int out[24], q = 0;
    EXPECT_EQ(FitDashPattern(30, d, 2, 0, out, &q), -1);  // not longer than the pattern
}

// Lengths of the runs of drawn pixels in a row.
static std::vector<int> Runs(const std::string& row)
{
    std::vector<int> runs;
    for (size_t i = 0; i < row.size();) {
        if (row[i] != '#') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < row.size() && row[j] == '#') ++j;
        runs.push_back(int(j - i));
        i = j;
    }
    return runs;
}

TEST(StyleGdi, FittedDashesStartAndEndWithWholeDashes)
{
    // 2 mm and 1 mm at 254 dpi: (20, 10) fitted as (17, 8, 17, 8) twice
    // over 100 px; flat ends, so the dashes are their own length.
    DibCanvas canvas(120, 5);
    ArcPen pen = PenOf(PS_USERSTYLE | 0x200, 0.1f, {2, 1});
    const POINT line[2] = {{10, 2}, {110, 2}};
    DrawArcPenPolyline(nullptr, canvas.dc.get(), &pen, line, 2, 254);
    const std::string row = canvas.Row(2);
    const std::vector<int> runs = Runs(row);
    ASSERT_EQ(runs.size(), 4u) << row;
    for (int run : runs) EXPECT_NEAR(run, 17, 1) << row;
    EXPECT_EQ(row.find('#'), 10u) << row;
    EXPECT_GE(row.rfind('#'), 100u) << row;

    // Shorter than one pattern, an empty second pair, a solid pen: each is
    // drawn as the pen itself draws.
    for (const ArcPen& plain : {PenOf(PS_USERSTYLE | 0x200, 0.1f, {2, 1}),
                                PenOf(PS_USERSTYLE | 0x200, 0.1f, {2, 0, 0, 0}), PenOf(PS_SOLID, 0.1f)}) {
        DibCanvas fitted(30, 3), direct(30, 3);
        const POINT shortLine[2] = {{2, 1}, {22, 1}};
        DrawArcPenPolyline(nullptr, fitted.dc.get(), &plain, shortLine, 2, 254);
        HPEN h = CreatePenFromArcPen(plain, 254);
        HPEN old = direct.dc->SelectObject(h);
        direct.dc->Polyline(shortLine, 2);
        direct.dc->SelectObject(old);
        DeleteObject(h);
        EXPECT_EQ(fitted.Row(1), direct.Row(1));
    }
}
