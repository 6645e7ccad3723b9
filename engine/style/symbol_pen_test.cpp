#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include <QtGui/QImage>

#include "engine/base/qem_style_file.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/style_entries.h"
#include "engine/style/symbol_pen.h"
#include "engine/style/vector_symbol.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/smooth_graphics.h"
#include "platform/gfx/testing/dc_fixture.h"
#include "util/core/zu_profile.h"
#include "util/gfx/testing/fresh_gdi_test.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

using namespace StyleFixtures;

namespace {

// A symbol filled over its whole extent (x0, y0)-(x1, y1), in one colour.
StyleBlob FilledSymbol(double x0, double y0, double x1, double y1, COLORREF colour = RGB(0, 0, 0))
{
    PntPat p = SymbolPattern({{2, colour, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}});
    QByteArray bytes = p.PatternData.Bytes();
    const double rect[4] = {x0, y0, x1, y1};
    std::memcpy(bytes.data() + 8, rect, sizeof rect);
    return StyleBlob(bytes);
}

// 254 dpi with factor 0.1: one pixel per symbol unit along; across as given.
constexpr int kDpi = 254;
constexpr double kOnePixel = 0.1;

struct SegmentExpect {
    int segment, count;
    double firstT, step;
};

}  // namespace

TEST(SymbolPen, CopiesPhaseFittingCapsAndJoins)
{
    const std::vector<POINT> line{{10, 50}, {110, 50}};
    const std::vector<POINT> three{{0, 0}, {100, 0}, {100, 60}, {40, 60}};
    const std::vector<POINT> ring{{10, 10}, {107, 10}, {107, 107}, {10, 107}, {10, 10}};
    constexpr uint32_t kFlat = 2, kFit = 0x100, kMiter = 0x20;
    const struct {
        const char* name;
        std::vector<POINT> points;
        double width, height;
        uint32_t mode;
        int fitSegEx;
        double phaseIn, phaseOut;
        std::vector<SegmentExpect> segments;
        const char* clipped;  // per copy: c clipped, . not, ? either; empty: not checked
    } cases[] = {
        {"flat ends", line, 10, 8, kFlat, 0, 0, 0, {{0, 10, 0, 10}}, "c........c"},
        {"half phase", line, 10, 8, kFlat, 0, 0.5, 0.5, {{0, 11, -5, 10}}, "c.........c"},
        {"fitted 3.33", line, 30, 8, kFlat | kFit, 0, 0, 0, {{0, 3, 0, 100 / 3.0}}, "c.?"},
        {"fitted 1.25", line, 80, 8, kFlat | kFit, 0, 0, 0, {{0, 1, 0, 100}}, "c"},
        {"not fitted 0.667", line, 150, 8, kFlat | kFit, 0, 0, 100 / 150.0, {{0, 1, 0, 150}}, "c"},
        // Round caps reach half a band (8 / 2 + 1) beyond both ends.
        {"round caps", line, 10, 8, 0, 0, 0, 0, {{0, 11, -5, 10}}, "c.........c"},
        // Far too tall for caps: the first copy starts at the vertex.
        {"tall symbol", line, 10, 2000, 0, 0, 0, 0, {{0, 10, 0, 10}}, ""},
        // FitSegEx: whole copies on every segment, ending in a cap.
        {"FitSegEx",
         three,
         10,
         8,
         kFit,
         1,
         0,
         0,
         {{0, 11, 0, 105 / 11.0}, {1, 7, 0, 65 / 7.0}, {2, 7, 0, 65 / 7.0}},
         ""},
        // A ring: miter joins reach 5 beyond every vertex; the phase runs on.
        {"ring",
         ring,
         10,
         8,
         kFlat | kMiter,
         0,
         0,
         0.8,
         {{0, 11, -5, 10}, {1, 12, -12, 10}, {2, 12, -9, 10}, {3, 11, -6, 10}},
         ""},
        {"ring, round caps",
         ring,
         10,
         8,
         kMiter,
         0,
         0,
         0.8,
         {{0, 11, -5, 10}, {1, 12, -12, 10}, {2, 12, -9, 10}, {3, 11, -6, 10}},
         ""},
        // Steps under half a pixel draw nothing (and never loop without end).
        {"zero width", line, 0, 8, kFlat, 0, 0.25, 0.25, {}, ""},
        {"tiny width", line, 0.01, 8, kFlat, 0, 0.25, 0.25, {}, ""},
        {"negative width", line, -10, 8, kFlat | kFit, 1, 0.25, 0.25, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PatternCopy> copies;
        double phase = c.phaseIn;
        ListPatternCopies(c.width, c.height, c.points.data(), int(c.points.size()), kOnePixel, kOnePixel,
                          kDpi, &phase, c.mode, c.fitSegEx, copies);
        EXPECT_NEAR(phase, c.phaseOut, 1e-9);
        size_t at = 0;
        for (const SegmentExpect& e : c.segments) {
            ASSERT_LE(at + e.count, copies.size());
            for (int k = 0; k < e.count; ++k) {
                const PatternCopy& copy = copies[at + k];
                EXPECT_EQ(copy.segment, e.segment);
                EXPECT_NEAR(copy.t, e.firstT + k * e.step, 1e-6) << "copy " << k;
                EXPECT_NEAR(copy.step, e.step, 1e-6);
            }
            at += e.count;
        }
        EXPECT_EQ(at, copies.size());
        if (*c.clipped) {
            std::string got;
            for (size_t k = 0; k < copies.size(); ++k)
                got += c.clipped[k] == '?' ? '?' : copies[k].clipped ? 'c' : '.';
            EXPECT_EQ(got, c.clipped);
        }
    }

    // A copy's centre is on its segment, half a step past its start.
    std::vector<PatternCopy> copies;
    double phase = 0;
    ListPatternCopies(10, 8, three.data(), 4, kOnePixel, kOnePixel, kDpi, &phase, kFlat, 0, copies);
    ASSERT_FALSE(copies.empty());
    EXPECT_NEAR(copies[0].centre.x, 5, 1e-9);
    EXPECT_NEAR(copies[0].centre.y, 0, 1e-9);
}

TEST(SymbolPen, OnlyCopiesThatReachTheViewAreLaid)
{
    // A line far longer than the view: the copies laid are those of the
    // whole line that come near the view, and the phase is the same.
    const POINT line[2] = {{-1000000, 40}, {1000000, 40}};
    const RECT view{0, 0, 200, 80};
    std::vector<PatternCopy> all, seen;
    double a = 0.3, b = 0.3;
    ListPatternCopies(7, 8, line, 2, kOnePixel, kOnePixel, kDpi, &a, 2, 0, all);
    ListPatternCopies(7, 8, line, 2, kOnePixel, kOnePixel, kDpi, &b, 2, 0, seen, &view);
    EXPECT_DOUBLE_EQ(a, b);
    ASSERT_GT(all.size(), 250000u);
    ASSERT_LT(seen.size(), 100u);
    size_t k = 0;
    while (k < all.size() && all[k].t < seen.front().t - 1e-6) ++k;
    for (const PatternCopy& copy : seen) {
        ASSERT_LT(k, all.size());
        EXPECT_NEAR(copy.t, all[k++].t, 1e-6);
    }
    for (const PatternCopy& copy : all) {
        if (copy.centre.x < -30 || copy.centre.x > 230) continue;
        EXPECT_GE(copy.t, seen.front().t - 1e-6);
        EXPECT_LE(copy.t, seen.back().t + 1e-6);
    }
}

TEST(SymbolPen, GeometryHelpers)
{
    POINT band[5];
    SegmentBand(POINT{10, 10}, POINT{30, 10}, 4.0, band);
    // n = (0, 1): q0 below, q1 above (device y down), half a pixel outward.
    EXPECT_EQ(band[0].x, 10);
    EXPECT_EQ(band[0].y, 14);
    EXPECT_EQ(band[1].y, 5);
    EXPECT_EQ(band[2].x, 30);
    EXPECT_EQ(band[3].y, 14);
    EXPECT_EQ(band[4].y, band[0].y);

    _FPOINT at;
    double t = 0;
    ASSERT_TRUE(IntersectLines(_FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(5, -5), _FPOINT(5, 5), &at, &t));
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(at.x, 5);
    EXPECT_FALSE(IntersectLines(_FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(0, 1), _FPOINT(10, 1), &at, &t));
    // Far out: clamped when t is asked for, none otherwise.
    ASSERT_TRUE(IntersectLines(_FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(100, -5), _FPOINT(100, 5), &at, &t));
    EXPECT_DOUBLE_EQ(t, 5);
    EXPECT_DOUBLE_EQ(at.x, 5);
    EXPECT_FALSE(
        IntersectLines(_FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(100, -5), _FPOINT(100, 5), &at, nullptr));

    // East, then south (a right turn on screen): positive distances lie on
    // the side (uy, -ux), here north and then east, and meet outside.
    ASSERT_TRUE(OffsetCornerPoint(POINT{0, 0}, POINT{100, 0}, POINT{100, 100}, 5, &at, &t));
    EXPECT_NEAR(at.x, 105, 1e-9);
    EXPECT_NEAR(at.y, -5, 1e-9);
    EXPECT_NEAR(t, 1.05, 1e-9);
    ASSERT_TRUE(OffsetCornerPoint(POINT{0, 0}, POINT{100, 0}, POINT{100, 100}, -5, &at, &t));
    EXPECT_NEAR(at.x, 95, 1e-9);
    EXPECT_NEAR(at.y, 5, 1e-9);
    EXPECT_NEAR(t, 0.95, 1e-9);
    EXPECT_FALSE(OffsetCornerPoint(POINT{0, 0}, POINT{100, 0}, POINT{200, 0}, 5, &at, &t));

    EXPECT_DOUBLE_EQ(AlongDistanceBeyond(POINT{0, 0}, POINT{10, 0}, _FPOINT(13, 7)), 3);
    const _FPOINT toward = PointToward(_FPOINT(0, 0), 5, _FPOINT(6, 8));
    EXPECT_DOUBLE_EQ(toward.x, 3);
    EXPECT_DOUBLE_EQ(toward.y, 4);

    int l, tp, w, h;
    std::vector<POINT> outline;
    CircleFromTwoPoints(_FPOINT(50, 50), _FPOINT(53, 54), &l, &tp, &w, &h, &outline);
    EXPECT_EQ(l, 45);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(outline.size(), 17u);
    EXPECT_EQ(outline.front().x, 55);

    // Each join region at a right-angle turn: the part beyond the band and
    // the cut of the inner corner (an xor pair); round and bevel stay inside
    // the round and square reach, miter fills the corner.
    const POINT a{20, 50}, b{60, 50}, c{60, 90};
    double ext = 0;
    HRGN miter = MiterJoinRegionOut(a, b, c, 6, &ext);
    ASSERT_NE(miter, nullptr);
    EXPECT_NEAR(ext, 6, 1e-9);
    EXPECT_TRUE(PtInRegion(miter, 62, 46)) << "the outer corner";
    EXPECT_TRUE(PtInRegion(miter, 58, 54)) << "the inner cut";
    EXPECT_FALSE(PtInRegion(miter, 50, 50));
    DeleteObject(miter);
    HRGN round = RoundJoinRegionOut(a, b, c, 6, &ext);
    ASSERT_NE(round, nullptr);
    EXPECT_NEAR(ext, 6 * std::sqrt(0.5), 1e-9);
    EXPECT_TRUE(PtInRegion(round, 62, 46));
    EXPECT_FALSE(PtInRegion(round, 65, 45)) << "outside the rounding";
    DeleteObject(round);
    HRGN bevel = BevelJoinRegionIn(a, b, c, 6, &ext);
    ASSERT_NE(bevel, nullptr);
    EXPECT_NEAR(ext, 3, 1e-9);
    EXPECT_FALSE(PtInRegion(bevel, 65, 45)) << "cut off by the bevel";
    DeleteObject(bevel);
    EXPECT_EQ(RoundJoinRegionIn(a, b, POINT{100, 50}, 6, &ext), nullptr);
    EXPECT_EQ(ext, 0);
}

namespace {

// Ink of a symbol pen drawn as a solid stroke: a filled block 14 pixels
// tall and one step long, laid along the polyline.
struct StrokeCase {
    const char* fixture;
    uint32_t mode;
    int percentOff;  // pixels off the reference by more than one, in percent of its ink
};

QImage Reference(const char* name)
{
    QImage image(QStringLiteral(KIV_TESTDATA "/%1.png").arg(QString::fromLatin1(name)));
    return image.convertToFormat(QImage::Format_RGB32);
}

class SymbolPenDrawing : public FreshGdiTest {};

}  // namespace

TEST_F(SymbolPenDrawing, CapsAndJoinsMatchAnSvgStroke)
{
    const StyleBlob block = FilledSymbol(0, 0, 10, 10);
    const POINT vee[3] = {{20, 70}, {80, 20}, {140, 70}};
    const StrokeCase cases[] = {
        // Round caps are circles a pixel and a half wider than the band,
        // and the copies reach half a band past the end: their corners show.
        {"stroke_round_round", 0x00, 3},
        {"stroke_square_miter", 0x21, 1},
        {"stroke_butt_bevel", 0x12, 1},
    };
    for (const StrokeCase& c : cases) {
        for (bool plus : {false, true}) {
            SCOPED_TRACE(std::string(c.fixture) + (plus ? " GDI+" : " GDI"));
            const QImage reference = Reference(c.fixture);
            ASSERT_EQ(reference.width(), 160);
            DibCanvas canvas(160, 90);
            std::unique_ptr<ZuGdi> gdi(plus ? ZuGdiManager::GetInstance()->CreateGraphics(canvas.dc.get())
                                            : nullptr);
            double phase = 0;
            ASSERT_TRUE(DrawPatternAlongPolyline(gdi.get(), canvas.dc.get(), &block, vee, 3, kOnePixel, 0.14,
                                                 kDpi, &phase, c.mode));
            gdi.reset();
            auto theirs = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < 160 && y < 90 && qGray(reference.pixel(x, y)) < 128;
            };
            // A pixel differs when the reference differs from it there and
            // at all its 8 neighbours: edges may move by one pixel (the
            // copies' band is a pixel wider than the stroke, GDI fills leave
            // out right and bottom edges), shapes may not.
            int ink = 0, differ = 0;
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 160; ++x) {
                    const bool ours = canvas.At(x, y) != RGB(255, 255, 255);
                    ink += theirs(x, y);
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx) near = theirs(x + dx, y + dy) == ours;
                    differ += !near;
                }
            ASSERT_GT(ink, 1500);
            EXPECT_LT(differ, ink * c.percentOff / 100) << differ << " of " << ink;
        }
    }
}

TEST_F(SymbolPenDrawing, CallersClipSurvivesOnBothRoutes)
{
    const StyleBlob block = FilledSymbol(0, 0, 10, 10, RGB(200, 0, 0));
    const POINT line[3] = {{10, 40}, {70, 40}, {110, 60}};
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "GDI+" : "GDI");
        DibCanvas canvas(120, 80);
        std::unique_ptr<ZuGdi> gdi(plus ? ZuGdiManager::GetInstance()->CreateGraphics(canvas.dc.get())
                                        : nullptr);
        // The caller's clip: the left half.
        HRGN left = CreateRectRgn(0, 0, 60, 80);
        if (plus)
            gdi->SetClipRegion(left, Gdiplus::CombineModeReplace);
        else
            canvas.dc->SelectClipRgn(left);
        DeleteObject(left);
        double phase = 0.5;
        EXPECT_TRUE(DrawPatternAlongPolyline(gdi.get(), canvas.dc.get(), &block, line, 3, kOnePixel, 0.1,
                                             kDpi, &phase, 0));
        // Still the caller's clip: a fill over everything stays on the left.
        if (plus) {
            Gdiplus::Region kept;
            gdi->GetGraphics()->GetClip(&kept);
            EXPECT_FALSE(kept.IsInfinite());
            Gdiplus::SolidBrush blue(0xFF0000FF);
            gdi->FillRectangleWith(&blue, Gdiplus::Rect{0, 70, 120, 10});
        } else {
            HRGN now = CreateRectRgn(0, 0, 0, 0);
            ASSERT_EQ(canvas.dc->GetClipRgn(now), 1);
            RECT box{};
            GetRgnBox(now, &box);
            EXPECT_EQ(box.right, 60);
            DeleteObject(now);
            canvas.dc->FillSolidRect(RECT{0, 70, 120, 80}, RGB(0, 0, 255));
        }
        gdi.reset();
        EXPECT_EQ(canvas.At(30, 40), RGB(200, 0, 0));
        EXPECT_EQ(canvas.At(59, 75), RGB(0, 0, 255));
        for (int y = 0; y < 80; ++y)
            for (int x = 60; x < 120; ++x) ASSERT_EQ(canvas.At(x, y), RGB(255, 255, 255)) << x << "," << y;
    }
}

TEST_F(SymbolPenDrawing, PrintPreviewDrawsCopiesUnclipped)
{
    // Half a phase: the first copy starts 5 pixels before the line with
    // flat ends, so only the band's clip keeps it from the left of x = 20.
    const StyleBlob block = FilledSymbol(0, 0, 10, 10);
    const POINT line[2] = {{20, 20}, {80, 20}};
    for (bool preview : {false, true}) {
        DibCanvas canvas(100, 40);
        canvas.dc->SetAttribDC(!preview);
        double phase = 0.5;
        DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &block, line, 2, kOnePixel, kOnePixel, kDpi,
                                 &phase, 2);
        EXPECT_EQ(canvas.At(17, 20) != RGB(255, 255, 255), preview);
        EXPECT_EQ(canvas.At(30, 20), RGB(0, 0, 0));
        EXPECT_DOUBLE_EQ(phase, 0.5);
    }
}

TEST_F(SymbolPenDrawing, BadInputDrawsNothing)
{
    DibCanvas canvas(60, 40);
    const StyleBlob block = FilledSymbol(0, 0, 10, 10);
    const POINT line[2] = {{5, 20}, {55, 20}};
    double phase = 0;
    const StyleBlob empty;
    const StyleBlob flat = FilledSymbol(3, 0, 3, 10);  // zero width
    const StyleBlob nan = FilledSymbol(0, 0, std::nan(""), 10);
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, nullptr, &block, line, 2, 1, 1, 96, &phase, 0));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), nullptr, line, 2, 1, 1, 96, &phase, 0));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &empty, line, 2, 1, 1, 96, &phase, 0));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &block, line, 1, 1, 1, 96, &phase, 0));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &block, line, 2, 0, 1, 96, &phase, 0));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &block, line, 2, 1, -1, 96, &phase, 0));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &flat, line, 2, 1, 1, 96, &phase, 0x100));
    EXPECT_FALSE(DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &nan, line, 2, 1, 1, 96, &phase, 0));
    EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 60 * 40);
}

TEST_F(SymbolPenDrawing, PenSampleFitsTheSymbolToTheItem)
{
    ArcPen pen;
    pen.Symbol = FilledSymbol(0, 0, 10, 10, RGB(0, 128, 0));
    pen.SymbolSize = int32_t(pen.Symbol.Size());
    pen.VpatPen = kArcPenHasSymbol | 2;
    pen.Factor = 0.1f;
    EXPECT_TRUE(ArcPenHasSymbolPat(pen));
    DibCanvas canvas(120, 30);
    DrawArcPenSample(nullptr, canvas.dc.get(), pen, RECT{0, 0, 120, 30});
    const RECT ink = canvas.Ink();
    EXPECT_EQ(ink.left, 12);
    EXPECT_EQ(ink.right, 107);
    EXPECT_EQ(canvas.At(60, 15), RGB(0, 128, 0));

    // Without a symbol: the pen's own line, 8 pixels in from each side.
    ArcPen plain;
    plain.Color = RGB(0, 0, 200);
    EXPECT_FALSE(ArcPenHasSymbolPat(plain));
    DibCanvas other(120, 30);
    DrawArcPenSample(nullptr, other.dc.get(), plain, RECT{0, 0, 120, 30});
    EXPECT_EQ(other.At(8, 15), RGB(0, 0, 200));
    EXPECT_EQ(other.At(111, 15), RGB(0, 0, 200));
    EXPECT_EQ(other.At(112, 15), RGB(255, 255, 255));
}

namespace {

// Symbols along several lines, both routes: straight, bent and closed
// lines, slopes that put copy centres between pixels, a multi-colour symbol
// whose copies overlap, and each cap, join and fitting. The pictures were
// made by the drawing as it stood before its speed-ups; with
// KIV_WRITE_PICTURES set the test writes them again instead.
QImage SymbolPenScene(bool plus)
{
    constexpr int kW = 360, kH = 240;
    DibCanvas canvas(kW, kH);
    std::unique_ptr<ZuGdi> gdi(plus ? ZuGdiManager::GetInstance()->CreateGraphics(canvas.dc.get()) : nullptr);
    // A tick over a base line (as railway and fence marks), a filled
    // triangle, a circle and a thick blue stroke wider than the step.
    const double frame[4] = {0, -1.5, 4, 1.5};
    const StyleBlob ticks(MakeVSymbolData(
        {{1, RGB(150, 0, 0), {{0, 0}, {4, 0}}}, {1, RGB(150, 0, 0), {{2, 0}, {2, 1.5}}}}, 0.3f, frame));
    const StyleBlob mixed(MakeVSymbolData({{2, RGB(0, 160, 0), {{0, -1}, {3, 0}, {0, 1}}},
                                           {0x12, RGB(220, 120, 0), {{3, 0}, {3.8, 0}}},
                                           {1, RGB(0, 0, 200), {{-1, -1.2}, {4.5, 1.2}}},
                                           {0x11, RGB(90, 0, 120), {{1.5, 0}, {1.5, 0.9}}}},
                                          0.5f, frame));
    const POINT straight[2] = {{12, 14}, {340, 21}};
    const POINT bent[5] = {{14, 60}, {90, 38}, {150, 92}, {230, 55}, {341, 83}};
    const POINT closed[6] = {{40, 120}, {170, 112}, {200, 180}, {120, 226}, {30, 170}, {40, 120}};
    const POINT steep[4] = {{250, 104}, {263, 229}, {301, 111}, {347, 227}};
    struct Stroke {
        const StyleBlob* symbol;
        const POINT* points;
        int count;
        double along, across;
        uint32_t mode;
    };
    const Stroke strokes[] = {
        {&ticks, straight, 2, 1.0, 1.0, 0x00},    // round caps and joins
        {&mixed, bent, 5, 1.3, 0.9, 0x21},        // square, miter
        {&mixed, closed, 6, 0.8, 1.2, 0x12},      // flat, bevel, closed
        {&ticks, steep, 4, 0.7, 1.6, 0x100 | 1},  // fitted to segments
        {&mixed, steep, 4, 1.1, 0.6, 0x02},       // over the ticks, flat
    };
    for (const Stroke& s : strokes) {
        double phase = 0.3;
        DrawPatternAlongPolyline(gdi.get(), canvas.dc.get(), s.symbol, s.points, s.count, s.along, s.across,
                                 96, &phase, s.mode);
    }
    gdi.reset();
    QImage image(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const COLORREF c = canvas.At(x, y);
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return image;
}

}  // namespace

TEST_F(SymbolPenDrawing, PicturesAlongSeveralLinesStayTheSame)
{
    for (bool plus : {false, true}) {
        const char* name = plus ? "symbol_pen_lines_smooth" : "symbol_pen_lines_gdi";
        SCOPED_TRACE(name);
        const QImage ours = SymbolPenScene(plus);
        const QString path = QStringLiteral(KIV_TESTDATA "/%1.png").arg(QString::fromLatin1(name));
        if (qEnvironmentVariableIsSet("KIV_WRITE_PICTURES")) {
            ASSERT_TRUE(ours.save(path));
            continue;
        }
        const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(reference.size(), ours.size());
        int differ = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                if (ours.pixel(x, y) != reference.pixel(x, y)) {
                    if (differ++ == 0) firstX = x, firstY = y;
                }
        EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY;
    }
}

namespace {

// Lines that cross the canvas, leave it, turn sharply, run long (a clip
// larger than the pixel planes), close on themselves and repeat a point.
std::vector<std::vector<POINT>> RandomLines(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> x(-40, 280), y(-40, 200), step(-45, 45), long_step(-400, 400);
    std::vector<std::vector<POINT>> lines;
    for (int n = 0; n < 14; ++n) {
        std::vector<POINT> l{{x(random), y(random)}};
        const int count = 2 + n % 6;
        for (int i = 1; i < count; ++i) {
            const bool far = n % 5 == 4 && i == 1;
            const int dx = far ? long_step(random) : step(random),
                      dy = far ? long_step(random) : step(random);
            l.push_back({l.back().x + dx, l.back().y + dy});
        }
        if (n % 4 == 3) l.push_back(l.front());
        if (n % 7 == 6) l.insert(l.begin() + 1, l[1]);
        lines.push_back(l);
    }
    // Straight and diagonal ones: whole-pixel bands and edges through
    // pixel centres.
    lines.push_back({{20, 30}, {200, 30}, {200, 150}});
    lines.push_back({{10, 10}, {90, 90}, {170, 10}, {230, 70}});
    return lines;
}

}  // namespace

TEST_F(SymbolPenDrawing, DirectPixelsMatchTheContextsDrawing)
{
    const double frame[4] = {0, -1.5, 4, 1.5};
    const StyleBlob ticks(MakeVSymbolData(
        {{1, RGB(150, 0, 0), {{0, 0}, {4, 0}}}, {1, RGB(150, 0, 0), {{2, 0}, {2, 1.5}}}}, 0.3f, frame));
    // Colours whose copies overlap: the order of the copies shows.
    const StyleBlob crossing(MakeVSymbolData({{1, RGB(0, 0, 200), {{-1, -1.4}, {5, 1.4}, {2, -1}}},
                                              {1, RGB(0, 150, 0), {{4.5, -1.5}, {-0.5, 1.5}}}},
                                             0.1f, frame));
    struct Target {
        int bits;
        bool topDown;
    };
    const uint32_t modes[] = {0x00, 0x21, 0x12, 0x11, 0x20, 0x102, 0x100};
    for (const Target target : {Target{24, false}, Target{32, true}}) {
        for (const int rects : {0, 1, 2}) {  // the caller's clip: none, a rectangle, two
            for (size_t m = 0; m < std::size(modes); ++m) {
                for (const int fitSegEx : {0, 1}) {
                    if (fitSegEx && !(modes[m] & 0x100)) continue;
                    SetSymbolPenFitSegEx(fitSegEx);
                    const StyleBlob& symbol = m % 2 ? crossing : ticks;
                    const auto lines = RandomLines(unsigned(m * 7 + rects));
                    std::vector<COLORREF> pictures[2];
                    double phases[2] = {};
                    bool drew[2] = {};
                    for (const bool direct : {true, false}) {
                        SetSymbolPenDirectPixels(direct);
                        DibCanvas canvas(260, 180, target.bits, target.topDown);
                        if (rects > 0) {
                            HRGN clip = CreateRectRgn(15, 10, 240, 120);
                            if (rects > 1) {
                                HRGN more = CreateRectRgn(60, 100, 200, 170);
                                CombineRgn(clip, clip, more, RGN_OR);
                                DeleteObject(more);
                            }
                            canvas.dc->SelectClipRgn(clip);
                            DeleteObject(clip);
                        }
                        double phase = 0.37;
                        bool any = false;
                        for (const auto& l : lines)
                            any |= DrawPatternAlongPolyline(nullptr, canvas.dc.get(), &symbol, l.data(),
                                                            int(l.size()), 1.2, 0.9, 96, &phase, modes[m]);
                        std::vector<COLORREF>& out = pictures[direct ? 0 : 1];
                        for (int y = 0; y < 180; ++y)
                            for (int x = 0; x < 260; ++x) out.push_back(canvas.At(x, y));
                        phases[direct ? 0 : 1] = phase;
                        drew[direct ? 0 : 1] = any;
                    }
                    SetSymbolPenDirectPixels(true);
                    SCOPED_TRACE(::testing::Message()
                                 << target.bits << " bits, clip " << rects << ", mode 0x" << std::hex
                                 << modes[m] << std::dec << ", FitSegEx " << fitSegEx);
                    EXPECT_EQ(phases[0], phases[1]);
                    EXPECT_EQ(drew[0], drew[1]);
                    int differ = 0, at = -1;
                    for (size_t i = 0; i < pictures[0].size(); ++i)
                        if (pictures[0][i] != pictures[1][i] && differ++ == 0) at = int(i);
                    EXPECT_EQ(differ, 0) << "first at " << at % 260 << "," << at / 260;
                }
            }
        }
    }
    SetSymbolPenFitSegEx(0);
}
