// Relief and slope images of a mesh and the elevation project's window
// image: cells as pixel blocks in the scale's colours, see-through no-data
// cells, shading only above its minimum height, contour lines at band
// edges, slopes of analytic planes, a cancel that stops, and the image
// sizes and resampled grids the project chooses.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/relief/hmesh_render.h"
#include "engine/relief/qem_hmesh_mgr.h"

namespace {

// Channels are plain ints, so a failed comparison prints numbers instead of characters, and they
// are in red, green, blue order whatever the byte order of the image they came from.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << ',' << c.g << ',' << c.b; }

// x from the left, y from the top.
Rgb PixelAt(const BITMAPINFOHEADER* dib, int x, int y)
{
    // Image rows are stored bottom-up, so the top row is the last one in memory: in an image 10
    // high, y = 0 reads stored row 9. The offset is computed in 64 bits, and x * 3 holds for
    // 24-bit images alone.
    const uint8_t* p = ZuDib::Bits(dib) + int64_t{dib->biHeight - 1 - y} * ZuDib::RowBytes(dib) + x * 3;
    // A 24-bit pixel is stored as blue, green, red, so the bytes are swapped here.
    return {p[2], p[1], p[0]};
}

// Gives a target whose old content is known: a pixel that still has the fill value after a render
// was not painted.
ZuDibPtr Filled(int w, int h, uint8_t value)
{
    ZuDibPtr dib = ZuDib::Alloc(w, h, 24, 0);
    // The fill runs over whole rows, padding bytes included. ImageHash reads the padding too, so
    // leaving it unset would make the hashes random.
    std::fill(ZuDib::Bits(dib.get()), ZuDib::Bits(dib.get()) + int64_t{ZuDib::RowBytes(dib.get())} * h,
              value);
    return dib;
}

// Takes the expected colour from the scale itself, so a test using it checks which value the
// renderer picked for a pixel, not how the scale turns values into colours.
Rgb ColourOf(const HMeshColorScale& s, double metres)
{
    uint8_t r = 0, g = 0, b = 0;
    s.GetColor(metres, r, g, b);
    return {r, g, b};
}

// Scale and line colours keep red in the low byte: 0x0000FF is pure red, and 0x123456 gives 86,
// 52, 18.
Rgb Bgr(uint32_t c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }

// Black at 0 m to white at 100 m.
std::unique_ptr<HMeshColorScale> GreyScale()
{
    auto s = std::make_unique<HMeshColorScale>();
    HMeshColorStop stops[2];
    stops[0].Color = 0x000000, stops[0].Value = 0;
    stops[1].Color = 0xFFFFFF, stops[1].Value = 100;
    s->SetStops(stops, 2);
    s->ScaleMode = 3;
    return s;
}

// Plane metres; raw heights in metres (factor 1).
std::unique_ptr<QemHMesh> PlaneMesh(int w, int h, FRect rect, const std::function<int32_t(int, int)>& height)
{
    auto m = std::make_unique<QemHMesh>();
    m->Width = w, m->Height = h, m->CoordType = 1, m->Rect = rect;
    m->Heights.resize(size_t(w) * h);
    // Heights are stored row by row, and row 0 is the southern edge at Rect's lower y, which an
    // image shows at its bottom.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) m->Heights[size_t(r) * w + c] = height(c, r);
    // The extremes come from the heights and the next value from the mesh's other fields, so both
    // are computed after everything above is set.
    m->CalcMinMax();
    m->UPP = m->CalcUPP();
    return m;
}

// A window is the mesh's rectangle in fractions of the image, so this one stretches the mesh over
// the whole image. A window from -1 to 1 in x would put the mesh's western half left of the image.
const FRect kWhole(0, 0, 1, 1);

// A progress that asks for a stop after a set number of reports, which lets a test cancel a render
// at a repeatable point.
class StopAt : public ZuProgress {
public:
    explicit StopAt(int calls) : left_(calls) {}
    // With 3 the answers are 0, 0, 1 and then 1 for every later call, so a used object stops the
    // next render at its first report.
    int SetPos(int, int) override { return --left_ <= 0 ? 1 : 0; }

private:
    int left_;
};

TEST(HMeshRender, PixelSpansAndLinesStayInsideTheImage)
{
    // Each work pixel takes four bytes and starts as 255 in all of them; a fourth byte of 0 marks
    // a painted pixel.
    HMeshWorkImage img(4, 2);
    // Both ends of a span are inclusive and are clipped to the image: -3..1 paints pixels 0 and 1.
    // The colour is passed as red, green, blue but stored as blue, green, red.
    FillPixelSpan(img.pixels.data(), img.Stride(), 4, 2, -3, 1, 0, 10, 20, 30, 0);
    // Clipped on the other side: 2..99 paints pixels 2 and 3 of the second row.
    FillPixelSpan(img.pixels.data(), img.Stride(), 4, 2, 2, 99, 1, 1, 2, 3, 0);
    FillPixelSpan(img.pixels.data(), img.Stride(), 4, 2, 0, 3, 2, 7, 7, 7, 0);  // no such row
    FillPixelSpan(img.pixels.data(), img.Stride(), 4, 2, 4, 9, 0, 7, 7, 7, 0);  // right of the image
    const std::vector<uint8_t> expect = {30,  20,  10,  0,   30,  20,  10,  0,   255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 3,   2,   1,   0,   3,   2,   1,   0};
    EXPECT_EQ(img.pixels, expect);
    // The line from 3 to 8 is cut to pixel 3, whose bytes are 12 to 15. That pixel was still
    // unpainted, so its fourth byte shows whether a line touches it.
    DrawHLine(img.pixels.data(), img.Stride(), 4, 2, 3, 8, 0, 0x0000FF, 4);
    // Rows -5 to 5 are cut to 0 and 1. In the second row the line crosses a painted pixel, whose
    // green at byte 16 + 8 + 1 goes from 2 to 255.
    DrawVLine(img.pixels.data(), img.Stride(), 4, 2, 2, -5, 5, 0x00FF00, 4);
    EXPECT_EQ(img.pixels[12], 0) << "blue of 0x0000FF";
    EXPECT_EQ(img.pixels[14], 255);
    EXPECT_EQ(img.pixels[15], 255) << "lines keep the fourth byte";
    EXPECT_EQ(img.pixels[8 + 1], 255);
    EXPECT_EQ(img.pixels[16 + 8 + 1], 255);
}

TEST(HMeshRender, OnlyPaintedPixelsAreCopiedAndTheCopyIsClipped)
{
    HMeshWorkImage src(3, 3);
    // Red tells the rows apart, and the middle row gets a fourth byte of 1, which must count as
    // unpainted just as the initial 255 does.
    for (int y = 0; y < 3; ++y)
        FillPixelSpan(src.pixels.data(), src.Stride(), 3, 3, 0, 2, y, uint8_t(10 * y), 0, 0, y == 1 ? 1 : 0);
    // The copy below starts at target column 2, row -1: source rows 0, 1 and 2 from the top go to
    // target rows -1, 0 and 1, and source column 2 would land on column 4, outside the image.
    ZuDibPtr dib = Filled(4, 4, 200);
    // Rows from the top: source row 0 is its top (row 2 of the bottom-up work image).
    BlitOpaquePixels(dib.get(), 2, -1, 3, 3, src, 0, 0);
    // Source row 0 falls above the target; row 1 is see-through.
    EXPECT_EQ(PixelAt(dib.get(), 2, 0), (Rgb{200, 200, 200}));
    // Target row 1 receives the work image's row 0, whose red is 0. Reading the source upside down
    // would bring 20 here.
    EXPECT_EQ(PixelAt(dib.get(), 2, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(dib.get(), 3, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(dib.get(), 1, 1), (Rgb{200, 200, 200})) << "left of the target x";
    EXPECT_EQ(PixelAt(dib.get(), 2, 2), (Rgb{200, 200, 200})) << "below the copy";
}

TEST(HMeshRender, CellsBecomeBlocksOrBlendedSamples)
{
    // 10 x 10 cells of 10 m each, heights 10 m per column.
    auto mesh = PlaneMesh(10, 10, FRect(0, 0, 100, 100), [](int c, int) { return 10 * c; });
    auto scale = GreyScale();
    // 1000 pixels over 10 cells make blocks of 100 pixels.
    ZuDibPtr big = Filled(1000, 1000, 7);
    ASSERT_EQ(mesh->RenderRelief(big.get(), kWhole, nullptr, scale.get(), nullptr, 0, nullptr), 1);
    for (int c = 0; c < 10; ++c) {
        SCOPED_TRACE(c);
        // The middle of a block and a pixel just inside its western edge must have the same
        // colour, so neighbouring cells are not blended when cells are larger than pixels.
        EXPECT_EQ(PixelAt(big.get(), c * 100 + 50, 500), ColourOf(*scale, 10 * c));
        EXPECT_EQ(PixelAt(big.get(), c * 100 + 1, 990), ColourOf(*scale, 10 * c));
    }
    std::vector<double> v;
    std::vector<uint8_t> st;
    // The grid has 12 columns for 10 cells because it keeps a one-cell margin on each side. Index
    // 12 + 1 is therefore cell (0, 0), 12 + 10 is the last cell of that row, and a state of 0
    // marks a place without a height.
    ASSERT_TRUE(mesh->BuildRenderGrid(12, 12, HMeshCellRange{0, 0, 9, 9}, v, st));
    EXPECT_EQ(st[0], 0) << "no western margin at column 0";
    EXPECT_EQ(st[12 + 1], 1);
    EXPECT_EQ(v[12 + 1], 0);
    EXPECT_EQ(v[12 + 10], 90);
    EXPECT_EQ(st[12 + 11], 0);

    // Shown 5 pixels wide: 5 samples over the 10 cells, bilinear in between.
    ZuDibPtr small = Filled(5, 5, 7);
    ASSERT_EQ(mesh->RenderRelief(small.get(), kWhole, nullptr, scale.get(), nullptr, 0, nullptr), 1);
    // The first and last samples sit on the first and last cells, which leaves 4 steps over 9
    // cells: positions 0, 2.25, 4.5, 6.75 and 9, or 0, 22.5, 45, 67.5 and 90 m.
    const double step = 9.0 / 4;  // cells per sample
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(PixelAt(small.get(), j, 2), ColourOf(*scale, 10 * std::min(j * step, 9.0)));
    }
}

TEST(HMeshRender, AWindowOutsideTheImagePaintsNothing)
{
    auto mesh = PlaneMesh(4, 4, FRect(0, 0, 4, 4), [](int, int) { return 5; });
    auto scale = GreyScale();
    ZuDibPtr dib = Filled(20, 20, 7);
    for (const FRect& w :
         {FRect(-2, 0, 0, 1), FRect(1, 0, 2, 1), FRect(0, 1.5, 1, 3), FRect(0.5, 0.5, 0.5, 1)}) {
        // The windows lie left of the image, right of it, beyond it in y, and have no width. The
        // first two just touch an edge, and touching is not enough to paint: the result is 0, not
        // an error.
        EXPECT_EQ(mesh->RenderRelief(dib.get(), w, nullptr, scale.get(), nullptr, 0, nullptr), 0);
        EXPECT_EQ(mesh->RenderSlope(dib.get(), w, nullptr, scale.get(), nullptr, 0, 0, nullptr), 0);
    }
    EXPECT_EQ(PixelAt(dib.get(), 10, 10), (Rgb{7, 7, 7}));
}

TEST(HMeshRender, NoDataShowsOnlyWhenItsColourIsOpaqueAndWaterTakesItsColour)
{
    auto mesh =
        PlaneMesh(2, 1, FRect(0, 0, 2, 1), [](int c, int) { return c == 0 ? HeightNoData : HeightWater; });
    auto scale = GreyScale();
    // Each cell is 10 pixels wide, so x = 5 is in the no-data cell and x = 15 in the water cell.
    ZuDibPtr dib = Filled(20, 10, 7);
    ASSERT_EQ(mesh->RenderRelief(dib.get(), kWhole, nullptr, scale.get(), nullptr, 0, nullptr), 1);
    EXPECT_EQ(PixelAt(dib.get(), 5, 5), (Rgb{7, 7, 7})) << "the default no-data colour is see-through";
    EXPECT_EQ(PixelAt(dib.get(), 15, 5), Bgr(scale->WaterColor));
    // The second render goes over the same image, so the left pixel changing from 7 to this colour
    // shows that the cell is now painted.
    scale->NoDataColor = 0x123456;
    ASSERT_EQ(mesh->RenderRelief(dib.get(), kWhole, nullptr, scale.get(), nullptr, 0, nullptr), 1);
    EXPECT_EQ(PixelAt(dib.get(), 5, 5), Bgr(0x123456));
}

TEST(HMeshRender, ShadingDarkensCellsAboveItsMinimumHeightOnly)
{
    // A ridge rising to the east: every cell has a shade.
    auto mesh = PlaneMesh(8, 8, FRect(0, 0, 80, 80), [](int c, int) { return 20 + 8 * c; });
    auto scale = GreyScale();
    BvView view;
    ZuDibPtr plain = Filled(80, 80, 0), shaded = Filled(80, 80, 0), partly = Filled(80, 80, 0);
    // Without a view there is no shading, which makes this image the reference for the other two.
    ASSERT_EQ(mesh->RenderRelief(plain.get(), kWhole, nullptr, scale.get(), nullptr, 0, nullptr), 1);
    ASSERT_EQ(mesh->RenderRelief(shaded.get(), kWhole, &view, scale.get(), nullptr, 0, nullptr), 1);
    // The heights are 20, 28, 36, 44, 52 and so on, so columns 0 to 3 must match the plain image
    // and columns 4 to 7 the shaded one.
    scale->ShadeMinHeight = 50;
    ASSERT_EQ(mesh->RenderRelief(partly.get(), kWhole, &view, scale.get(), nullptr, 0, nullptr), 1);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        const Rgb p = PixelAt(plain.get(), c * 10 + 5, 40), s = PixelAt(shaded.get(), c * 10 + 5, 40);
        EXPECT_LE(s.r, p.r);
        EXPECT_EQ(PixelAt(partly.get(), c * 10 + 5, 40), 20 + 8 * c >= 50 ? s : p);
    }
    // The loop would also pass if the view were ignored, since equal colours satisfy it; this
    // demands a real difference in the column of 52 m.
    EXPECT_NE(PixelAt(shaded.get(), 45, 40), PixelAt(plain.get(), 45, 40));
    // Bands (interval above 0) are never shaded.
    ZuDibPtr banded = Filled(80, 80, 0);
    // The limit is lowered again, so that height alone would allow shading and its absence below
    // comes from the bands.
    scale->ShadeMinHeight = -9999;
    ASSERT_EQ(mesh->RenderRelief(banded.get(), kWhole, &view, scale.get(), nullptr, 50, nullptr), 1);
    EXPECT_EQ(PixelAt(banded.get(), 15, 40), ColourOf(*scale, 0)) << "28 m in the 0 m band";
    EXPECT_EQ(PixelAt(banded.get(), 55, 40), ColourOf(*scale, 50)) << "60 m in the 50 m band";
}

TEST(HMeshRender, EachCellTakesTheShadeOfItsTriangle)
{
    // White cells show their shade itself: every inner pixel against
    // BvView's shade of its cell's triangle, for ambient light that keeps the
    // shades in 0..255, pushes them past 255 or below 0, or makes them huge.
    const int w = 60, h = 40;
    auto mesh = PlaneMesh(w, h, FRect(100, 200, 700, 600), [](int c, int r) {
        return int32_t(3000 * std::sin(c * 0.37) * std::cos(r * 0.23) + 97 * ((c * 13 + r * 7) % 11));
    });
    // The raw heights are hundredths of a metre here, so the wave of 3000 swings 30 m either way.
    mesh->HeightFactor = 0.01;
    for (double ambient : {0.7, 0.0, 1.6, -0.4, 5000.0, -1e5}) {
        SCOPED_TRACE(ambient);
        auto scale = std::make_unique<HMeshColorScale>();
        HMeshColorStop white[1];
        // With a single white stop each height gets white, so the pixel value is the shade alone.
        // The image has one pixel per cell.
        white[0].Color = 0xFFFFFF;
        scale->SetStops(white, 1);
        scale->Ambient = ambient;
        scale->Exaggeration = 3.5;
        BvView view;
        ZuDibPtr dib = Filled(w, h, 7);
        ASSERT_EQ(mesh->RenderRelief(dib.get(), kWhole, &view, scale.get(), nullptr, 0, nullptr), 1);
        // An independent view is set up from the same scale settings, in radians. The two 0.1
        // match 60 pixels over 600 m and 40 pixels over 400 m.
        BvView ref;
        ref.SetView(0, scale->ViewElevation * M_PI / 180, scale->ViewAzimuth * M_PI / 180, _FPOINT(0, 0), 0.1,
                    0.1, scale->Exaggeration, 1.0);
        // Negating the elevation and adding half a turn to the azimuth gives the direction exactly
        // opposite to the one the scale names.
        ref.SetLight(-scale->LightElevation * M_PI / 180, scale->LightAzimuth * M_PI / 180 + M_PI,
                     scale->Ambient, scale->DiffuseWeight, 1, 0);
        // Grid column k is mesh column k - 1 (no margin at the mesh's edges).
        const int gc = w + 2, gr = h + 2;
        // Positions are spread over the grid with its margins, so a step is 600 / 62 = 9.677 m in
        // x and 400 / 42 = 9.524 m in y, not 10. With steps of 10 the reference normals would
        // differ from the renderer's.
        const auto X = [&](int k) { return 100 + double(k) / gc * 600; };
        const auto Y = [&](int l) { return 200 + double(l) / gr * 400; };
        const auto Z = [&](int c, int r) { return mesh->RawAt(c, r) * 0.01; };
        int mismatches = 0;
        // The triangle of a cell needs its neighbours to the north and the north-east, so the last
        // row and column are left out.
        for (int y = 0; y < h - 1; ++y)
            for (int x = 0; x < w - 1; ++x) {
                _FPOINT n;
                ASSERT_EQ(ref.TriangleNormal(X(x + 1), Y(y + 1), Z(x, y), X(x + 1), Y(y + 2), Z(x, y + 1),
                                             X(x + 2), Y(y + 2), Z(x + 1, y + 1), n),
                          1);
                // Extreme ambient light gives shades outside a byte, and the image holds just the
                // low 8 bits: 300 would show as 44. The result is not clamped.
                const int shade = ref.Shade(n) & 0xFF;
                // Mismatches are counted, so a broken shade gives one failure per ambient value
                // instead of up to 59 * 39 = 2301.
                if (PixelAt(dib.get(), x, h - 1 - y) != (Rgb{shade, shade, shade})) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(HMeshRender, ContourLinesMarkBandEdges)
{
    // Heights rising 10 m per column; 25 m bands change between columns 2|3 and 4|5.
    auto mesh = PlaneMesh(8, 4, FRect(0, 0, 80, 40), [](int c, int) { return 10 * c; });
    auto scale = GreyScale();
    scale->ContourColorA = 0x0000FF;
    scale->ContourColorB = 0xFF0000;
    scale->LightAzimuth = 45;  // with the view's 180: an angle of 45, lines of both kinds
    // Both signs must put the lines at the same pixels; the sign changes how the ground between
    // them is drawn.
    for (int interval : {25, -25}) {
        SCOPED_TRACE(interval);
        ZuDibPtr dib = Filled(80, 40, 0);
        ASSERT_EQ(mesh->RenderRelief(dib.get(), kWhole, nullptr, scale.get(), nullptr, interval, nullptr), 1);
        int lines = 0;
        for (int x = 0; x < 80; ++x) {
            const Rgb p = PixelAt(dib.get(), x, 20);
            // Which of the two colours an edge gets depends on the light, so either is accepted.
            if (p == Bgr(0x0000FF) || p == Bgr(0xFF0000)) {
                ++lines;
                // Cells are 10 pixels wide, and a line takes the last pixel before the new band:
                // 20 m to 30 m crosses 25 at x = 30, so the line is at 29, and 40 m to 50 m
                // crosses 50 at x = 50, so it is at 49.
                EXPECT_TRUE(x == 29 || x == 49) << x;
            }
        }
        EXPECT_EQ(lines, 2);
    }
}

TEST(HMeshRender, SlopeOfFlatAndTiltedPlanes)
{
    auto scale = GreyScale();
    scale->ScaleMode = 3;
    // Slopes are coloured by degrees, so the scale now runs from 0 to 90 instead of over heights.
    HMeshColorStop stops[2];
    stops[0].Color = 0x000000, stops[0].Value = 0;
    stops[1].Color = 0xFFFFFF, stops[1].Value = 90;
    scale->SetStops(stops, 2);
    auto flat = PlaneMesh(40, 40, FRect(0, 0, 400, 400), [](int, int) { return 12; });
    ZuDibPtr dib = Filled(40, 40, 7);
    ASSERT_EQ(flat->RenderSlope(dib.get(), kWhole, nullptr, scale.get(), nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(PixelAt(dib.get(), 20, 20), ColourOf(*scale, 0));

    // Slope classes: a first stop at 3 degrees takes every flat cell.
    auto classes = std::make_unique<HMeshColorScale>();
    HMeshColorStop cs[3];
    cs[0].Color = 0x00AA00, cs[0].Value = 3;
    cs[1].Color = 0x0000AA, cs[1].Value = 10;
    cs[2].Color = 0xAA0000, cs[2].Value = 90;
    classes->SetStops(cs, 3);
    // The argument of 1 before the progress selects the classes. The expected colour is written
    // out, as the rule for picking a class is itself under test.
    ASSERT_EQ(flat->RenderSlope(dib.get(), kWhole, nullptr, classes.get(), nullptr, 0, 1, nullptr), 1);
    EXPECT_EQ(PixelAt(dib.get(), 20, 20), Bgr(0x00AA00));

    // z = 0.5 x over 10 m cells: atan(0.5) = 26.565 degrees.
    auto tilted = PlaneMesh(400, 40, FRect(0, 0, 4000, 400), [](int c, int) { return 5 * c; });
    ZuDibPtr wide = Filled(400, 40, 7);
    ASSERT_EQ(tilted->RenderSlope(wide.get(), kWhole, nullptr, scale.get(), nullptr, 0, 0, nullptr), 1);
    const double expected = std::atan(0.5) * 180 / M_PI;
    EXPECT_EQ(PixelAt(wide.get(), 200, 20), ColourOf(*scale, expected));
    EXPECT_EQ(PixelAt(wide.get(), 399, 20), (Rgb{7, 7, 7})) << "the edge cells have no kernel: no data";
    // Shown at half the cells, the samples are two cells apart: the same slope.
    ZuDibPtr half = Filled(200, 20, 7);
    ASSERT_EQ(tilted->RenderSlope(half.get(), kWhole, nullptr, scale.get(), nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(PixelAt(half.get(), 100, 10), ColourOf(*scale, expected));
}

TEST(HMeshRender, ASlopeOfAMeshLargerThanTheWindowKeepsItsScale)
{
    // Columns 0..19 flat, 20..39 rising 10 m a 10 m cell; the window shows
    // the eastern half only, so its middle is steep ground (45 degrees), not
    // the squeezed flat half.
    auto scale = GreyScale();
    auto mesh =
        PlaneMesh(40, 10, FRect(0, 0, 400, 100), [](int c, int) { return c < 20 ? 0 : 10 * (c - 20); });
    ZuDibPtr dib = Filled(100, 10, 7);
    // The mesh is stretched over 200 pixels, of which the image shows the last 100. Each cell is 5
    // pixels wide, so x = 50 is column 30 and x = 90 is column 38, both on the slope.
    ASSERT_EQ(mesh->RenderSlope(dib.get(), FRect(-1, 0, 1, 1), nullptr, scale.get(), nullptr, 0, 0, nullptr),
              1);
    EXPECT_EQ(PixelAt(dib.get(), 50, 5), ColourOf(*scale, 45));
    EXPECT_EQ(PixelAt(dib.get(), 90, 5), ColourOf(*scale, 45));
}

TEST(HMeshRender, ACancelStopsTheRenderAndLeavesTheImage)
{
    auto mesh = PlaneMesh(50, 50, FRect(0, 0, 500, 500), [](int c, int r) { return c + r; });
    auto scale = GreyScale();
    BvView view;
    ZuDibPtr dib = Filled(50, 50, 7);
    // Stopping at the third report lets the render get going first. The cancelled call returns 0,
    // the same as a window that misses the image.
    StopAt stop(3);
    EXPECT_EQ(mesh->RenderRelief(dib.get(), kWhole, &view, scale.get(), nullptr, 0, &stop), 0);
    // A fresh object is needed, because the first one would now stop this render at its first
    // report.
    StopAt stop2(3);
    EXPECT_EQ(mesh->RenderSlope(dib.get(), kWhole, &view, scale.get(), nullptr, 0, 0, &stop2), 0);
    // One check serves both renders, since a cancelled one must not leave a partly painted image
    // behind.
    EXPECT_EQ(PixelAt(dib.get(), 25, 25), (Rgb{7, 7, 7}));
}

// The images of a table of renders, held to the byte by their hashes: the
// renderers' loops may be rearranged for speed, never their results.
uint64_t ImageHash(const BITMAPINFOHEADER* dib)
{
    // The stored hashes below depend on this start value and on the multiplier; changing either
    // invalidates them all.
    uint64_t h = 1469598103934665603ull;
    const uint8_t* p = ZuDib::Bits(dib);
    // The hash takes in the row padding as well, and the unsigned product wraps at 64 bits by
    // design.
    for (int64_t i = 0; i < int64_t{ZuDib::RowBytes(dib)} * dib->biHeight; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Swells and slopes with a few no-data, water and deep cells.
int32_t Swell(int c, int r)
{
    // The order of these tests matters where they overlap: cell (0, 0) meets all three conditions
    // and becomes no-data.
    if ((c * 7 + r * 3) % 97 == 0) return HeightNoData;
    if ((c * 5 + r * 11) % 89 == 0) return HeightWater;
    if ((c + 2 * r) % 151 == 0) return -3100000;
    return int32_t(1500 + 40 * c - 25 * r + 4000 * std::sin(c / 9.0) * std::cos(r / 7.0));
}

TEST(HMeshRender, ImagesOfATableOfRendersAreUnchanged)
{
    auto mesh = PlaneMesh(90, 70, FRect(0, 0, 900, 700), Swell);
    mesh->HeightFactor = 0.01;
    // The same heights are laid over 0.09 by 0.07 degrees, 0.001 degree a cell, so the geometry is
    // what sets this mesh apart from the other.
    auto degrees = PlaneMesh(90, 70, FRect(139.0, 35.0, 139.09, 35.07), Swell);
    degrees->CoordType = 2;
    degrees->HeightFactor = 0.01;
    BvView view;
    struct Case {
        const char* name;
        // A mode of 0 renders relief, 1 slope and 2 slope classes. The interval goes straight to
        // the renderer: 0 draws no lines, and a negative one draws lines without bands.
        int w, h, mode, interval, scaleMode;
        FRect window;
        bool shaded, degreeMesh, opaqueNoData;
        double shadeMin;
        uint64_t hash;
    } cases[] = {
        {"relief shaded, fewer pixels than cells", 61, 43, 0, 0, 3, kWhole, true, false, false, -9999,
         0xf60cd4b3bbc9e444ull},
        {"relief shaded, blocks of pixels", 250, 190, 0, 0, 3, kWhole, true, false, true, -9999,
         0xdceaf1c4f9361ca5ull},
        {"relief plain, partly outside", 120, 100, 0, 0, 3, FRect(-0.3, 0.2, 1.1, 1.4), false, false, true,
         -9999, 0x537b726a6b17ce9full},
        {"relief shaded above 10 m", 200, 150, 0, 0, 3, FRect(0.1, -0.2, 0.9, 1.3), true, false, false, 10,
         0xcf0ea0924420ae4eull},
        {"relief bands and lines", 180, 140, 0, 20, 3, kWhole, true, false, true, -9999,
         0x3ad1b774ed6d0c2eull},
        {"relief lines only", 77, 55, 0, -15, 3, kWhole, true, false, false, -9999, 0x160710f9945e6a3aull},
        {"relief palette bands", 90, 70, 0, 0, 1, kWhole, true, false, false, -9999, 0x37200d94f141d928ull},
        {"relief steps", 100, 80, 0, 0, 2, kWhole, true, false, true, -9999, 0x27d5346514b115b5ull},
        {"relief table", 130, 66, 0, 0, 0, kWhole, true, false, false, -9999, 0x3285beec3fc655deull},
        {"slope shaded", 90, 70, 1, 0, 3, kWhole, true, false, true, -9999, 0x311c4170684406cfull},
        {"slope plain, fewer pixels", 50, 37, 1, 0, 3, kWhole, false, false, false, -9999,
         0xdb6e16ad8b71c736ull},
        {"slope classes, blocks", 300, 210, 2, 0, 3, FRect(-0.1, 0, 1, 1.2), true, false, true, -9999,
         0xbd8746303a6c9742ull},
        {"slope with lines", 140, 120, 1, 25, 3, kWhole, true, false, false, -9999, 0xbf70dab44d5876faull},
        {"slope of a degree mesh", 90, 70, 1, 0, 3, kWhole, true, true, true, -9999, 0x3a657f1f4c627fe7ull},
        {"relief of a degree mesh", 91, 71, 0, 0, 3, kWhole, true, true, false, -9999, 0x48ed96d2ce29dabaull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new scale, so a no-data colour or shading limit cannot leak into
        // the next hash.
        auto scale = std::make_unique<HMeshColorScale>();
        HMeshColorStop stops[4];
        // The stop values are degrees for the slope modes and metres for relief.
        stops[0].Color = 0x208040, stops[0].Value = c.mode ? 0 : -20;
        stops[1].Color = 0x40C0FF, stops[1].Value = c.mode ? 5 : 10, stops[1].Gradient = 1;
        stops[2].Color = 0xFF4020, stops[2].Value = c.mode ? 20 : 40, stops[2].WrapHue = 1;
        stops[3].Color = 0xF0F0F0, stops[3].Value = c.mode ? 60 : 90;
        if (c.scaleMode == 0)
            scale->SetStops(stops, 2);
        else
            scale->SetStops(stops, 4);
        scale->ScaleMode = c.scaleMode;
        scale->ShadeMinHeight = c.shadeMin;
        // In the other cases no-data cells stay see-through, and the fill of 7 under them becomes
        // part of the hash.
        if (c.opaqueNoData) scale->NoDataColor = 0x503010;
        const QemHMesh& m = c.degreeMesh ? *degrees : *mesh;
        ZuDibPtr dib = Filled(c.w, c.h, 7);
        BvView* v = c.shaded ? &view : nullptr;
        const int painted =
            c.mode == 0 ? m.RenderRelief(dib.get(), c.window, v, scale.get(), nullptr, c.interval, nullptr)
                        : m.RenderSlope(dib.get(), c.window, v, scale.get(), nullptr, c.interval, c.mode == 2,
                                        nullptr);
        EXPECT_EQ(painted, 1);
        // On failure the new hash is printed in the form used in the table. A changed value means
        // that at least one byte of the image changed.
        EXPECT_EQ(ImageHash(dib.get()), c.hash) << std::hex << "0x" << ImageHash(dib.get()) << "ull";
    }
    // The project's window image: the view from the settings, both passes
    // of an opaque no-data colour.
    QemHMeshMgr project;
    auto owned = PlaneMesh(90, 70, FRect(0, 0, 900, 700), Swell);
    owned->HeightFactor = 0.01;
    project.AddMesh(owned);
    project.UpdateFrame();
    project.GetColorScale(0)->NoDataColor = 0x102030;
    const uint64_t windows[] = {0xb0206f451b48c903ull, 0xd34cfb51f886fec3ull, 0x110d14eb7072103ull};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        // The window is set anew for each mode because RenderWindow moves its edges to cell
        // borders in place; reusing it would feed the snapped window to the next mode.
        FRect window(50, 30, 870, 640);
        double scale = 0;
        ZuDibPtr dib = project.RenderWindow(window, scale, 0, 0, nullptr, mode);
        ASSERT_TRUE(dib);
        EXPECT_EQ(ImageHash(dib.get()), windows[mode]) << std::hex << "0x" << ImageHash(dib.get()) << "ull";
    }
}

TEST(HMeshRender, LargeImagesInBandsEqualTheRowByRowImage)
{
    // Large enough to be shared out over threads; a progress keeps the
    // render to one band, row by row, through the work image.
    class Quiet : public ZuProgress {
    public:
        // It reports no stop, so its mere presence selects the row-by-row path and the render
        // still finishes.
        int SetPos(int, int) override { return 0; }
    } quiet;
    auto mesh = PlaneMesh(700, 500, FRect(0, 0, 7000, 5000), Swell);
    mesh->HeightFactor = 0.01;
    BvView view;
    for (int mode = 0; mode < 3; ++mode)
        for (int w : {700, 430}) {
            SCOPED_TRACE(mode * 1000 + w);
            HMeshColorScale scale;
            scale.NoDataColor = 0x405060;
            // The sizes are 700 x 500, one pixel per cell, and 430 x 307, where samples fall
            // between cells; 430 * 5 / 7 is cut to 307.
            ZuDibPtr banded = Filled(w, w * 5 / 7, 7), rows = Filled(w, w * 5 / 7, 7);
            const auto render = [&](BITMAPINFOHEADER* dib, ZuProgress* progress) {
                return mode == 0
                           ? mesh->RenderRelief(dib, kWhole, &view, &scale, nullptr, 0, progress)
                           : mesh->RenderSlope(dib, kWhole, &view, &scale, nullptr, 0, mode == 2, progress);
            };
            ASSERT_EQ(render(banded.get(), nullptr), 1);
            ASSERT_EQ(render(rows.get(), &quiet), 1);
            EXPECT_EQ(ImageHash(banded.get()), ImageHash(rows.get()));
        }
}

// ---- the project's image ---------------------------------------------------------------

QemHMeshMgr& ProjectOf(QemHMeshMgr& p, int w, int h, FRect rect)
{
    // The project is filled in place through the caller's reference. UpdateFrame follows AddMesh
    // so that the frame takes in the new mesh.
    auto m = PlaneMesh(w, h, rect, [](int c, int) { return c; });
    p.AddMesh(m);
    p.UpdateFrame();
    return p;
}

TEST(HMeshProjectImage, ImageSizesFollowTheCells)
{
    struct Case {
        int cellsX, cellsY, askW, askH, w, h;
        double scale;
    } cases[] = {
        {100, 50, 0, 0, 2000, 1000, 20},
        {5000, 1000, 0, 0, 2500, 500, 0.5},
        {100, 50, 800, 600, 341, 256, 1},
    };
    // With no size asked for, 100 cells become 2000 pixels, 20 each, and 5000 cells become 2500,
    // half a pixel each. Asking for 800 x 600 fixes the shape, not the size: 256 high and 256 * 4
    // / 3 = 341 wide, with a scale of 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cellsX);
        QemHMeshMgr p;
        ProjectOf(p, c.cellsX, c.cellsY, FRect(0, 0, c.cellsX * 10.0, c.cellsY * 10.0));
        FRect window(0, 0, c.cellsX * 10.0, c.cellsY * 10.0);
        double scale = 0;
        ZuDibPtr dib = p.RenderWindow(window, scale, c.askW, c.askH, nullptr, 0);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->biWidth, c.w);
        EXPECT_EQ(dib->biHeight, c.h);
        EXPECT_DOUBLE_EQ(scale, c.scale);
    }
}

TEST(HMeshProjectImage, TheWindowSnapsToCellsAndTheExtent)
{
    QemHMeshMgr p;
    ProjectOf(p, 100, 50, FRect(0, 0, 1000, 500));
    // Cells are 10 m, so the edges move outwards to 10 and 60 in x and to 40 at the top; the lower
    // edge of -40 stops at the extent's 0.
    FRect window(12, -40, 57, 33);
    double scale = 0;
    ZuDibPtr dib = p.RenderWindow(window, scale, 0, 0, nullptr, 0);
    ASSERT_TRUE(dib);
    EXPECT_EQ(window.x0, 10);
    EXPECT_EQ(window.x1, 60);
    EXPECT_EQ(window.y0, 0);
    EXPECT_EQ(window.y1, 40);
    // A window clear of the extent gives no image, and neither does a project without meshes, so
    // callers must check for null.
    FRect away(2000, 0, 3000, 10);
    EXPECT_FALSE(p.RenderWindow(away, scale, 0, 0, nullptr, 0));
    QemHMeshMgr empty;
    EXPECT_FALSE(empty.RenderWindow(window, scale, 0, 0, nullptr, 0));
}

TEST(HMeshProjectImage, BackgroundGradientAndNoDataColourRestored)
{
    QemHMeshMgr p;
    ProjectOf(p, 4, 4, FRect(100, 100, 140, 140));
    HMeshColorScale* s = p.GetColorScale(0);
    ASSERT_NE(s, nullptr);
    s->BackColorTop = 0x0000FF;
    s->BackColorBottom = 0xFF0000;
    s->NoDataColor = 0x00102030;
    // Eleven rows make row 5 the exact middle, where both channels are 255 / 2 = 127.5, rounded to
    // 128.
    ZuDibPtr dib = Filled(10, 11, 0);
    const FRect away(0, 0, 50, 50);
    // This window misses the mesh, so just the background shows, yet the result is 1, unlike a
    // mesh's own render, which returns 0 for a window outside the image.
    EXPECT_EQ(p.RenderToDib(dib.get(), &away, nullptr, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(PixelAt(dib.get(), 3, 0), Bgr(0x0000FF));
    EXPECT_EQ(PixelAt(dib.get(), 3, 10), Bgr(0xFF0000));
    EXPECT_EQ(PixelAt(dib.get(), 3, 5), (Rgb{128, 0, 128}));
    // The scale belongs to the project and outlives the render, so its colour must be what the
    // caller set.
    EXPECT_EQ(s->NoDataColor, 0x00102030u);
    // With a single row the top and the bottom coincide, leaving no height to spread the gradient
    // over; it must still succeed.
    ZuDibPtr row = Filled(5, 1, 0);
    EXPECT_EQ(p.RenderToDib(row.get(), nullptr, nullptr, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(p.RenderToDib(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
}

TEST(HMeshProjectImage, ResampledMeshesFinerOverCoarser)
{
    QemHMeshMgr p;
    auto coarse = PlaneMesh(100, 50, FRect(0, 0, 1000, 500), [](int, int) { return 1; });
    auto fine = PlaneMesh(500, 250, FRect(0, 0, 500, 250), [](int, int) { return 2; });
    p.AddMesh(coarse);
    p.AddMesh(fine);
    p.UpdateFrame();
    const FRect window(0, 0, 1000, 500);  // 1000 x 500 cells of the finest mesh
    struct Case {
        int askW, askH, w, h;
    } cases[] = {{4000, 4000, 500, 500}, {400, 200, 400, 200}};
    for (const Case& c : cases) {
        int w = c.askW, h = c.askH;
        // The asked size goes in through w and h and the size actually used comes back: 4000 x
        // 4000 is cut to 500 x 500, while 400 x 200 is kept.
        std::unique_ptr<QemHMesh> m = p.ResampleWindow(window, w, h);
        ASSERT_TRUE(m);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m->Width, c.w);
        double v = 0;
        // This point lies in both meshes and takes the 2 of the finer one; (900, 400) is in the
        // coarse mesh alone and takes its 1.
        EXPECT_TRUE(m->GetHeightAt(_FPOINT(100, 100), v, 0));
        EXPECT_EQ(v, 2);
        EXPECT_TRUE(m->GetHeightAt(_FPOINT(900, 400), v, 0));
        EXPECT_EQ(v, 1);
    }
    QemHMeshMgr one;
    ProjectOf(one, 4, 4, FRect(0, 0, 4, 4));
    int w = 10, h = 10;
    EXPECT_FALSE(one.ResampleWindow(FRect(0, 0, 4, 4), w, h));
}

TEST(HMeshProjectImage, SubProgressStaysWithinItsRangeAndPassesTheStop)
{
    StopAt parent(1000);
    // The parent's range of 256 is shared by three parts, and part 2 is the last: it starts at 2 *
    // 256 / 3 = 170 and ends at 256. A total of 0 leaves it at its start.
    _MProgress sub(&parent, 3);
    sub.CurrentPart = 2;
    EXPECT_EQ(sub.SetPos(5, 0), 0) << "a total of 0 divides nothing";
    EXPECT_EQ(sub.LastValue, 170);
    sub.SetPos(10, 10);
    EXPECT_EQ(sub.LastValue, 256);
    // Having neither a parent nor any parts must be harmless: the call returns 0 and so asks for
    // no stop.
    _MProgress orphan(nullptr, 0);
    EXPECT_EQ(orphan.SetPos(1, 2), 0);
    StopAt stop(1);
    _MProgress cancelled(&stop, 1);
    // The parent's stop is handed back to the caller and also kept in Stopped, where it can be
    // read after the call.
    EXPECT_NE(cancelled.SetPos(1, 2), 0);
    EXPECT_EQ(cancelled.Stopped, 1);
}

}  // namespace
