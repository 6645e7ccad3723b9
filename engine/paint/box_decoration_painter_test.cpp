/*
 * These tests draw a box decoration on a small white image at 96 dpi, then measure either the
 * coloured pixels or the bounding box of the region built in region mode. A test fills a record
 * with Box, hands it over with SetParams and calls Draw with four corners. The mode and the record
 * stay in the painter between draws, so tests that use both modes switch back before they look for
 * ink. A region obtained with TakeRegion belongs to the test, which deletes it.
 */
#include "engine/paint/box_decoration_painter.h"

#include <cstdint>
#include <memory>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/testing/ink_box.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"

namespace {

// The device context draws into the image through a pointer. Members are destroyed in reverse
// order, so declaring the image first keeps it alive until the context is gone.
struct Canvas {
    QImage image{200, 160, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    Canvas()
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image, 96);
    }
};

// Builds a record that SetParams accepts: the tag must be 104. The pen is red, because a COLORREF
// keeps red in its low byte, and 0.3 mm wide, about 1.1 pixels at 96 dpi. The default fill value
// means no fill.
TextBoxValue Box(int kind, uint32_t penStyle = 0, int32_t fill = int32_t(0x80000000u), float gap = 1.5f)
{
    DbTextBoxRecord r;
    r.tag = 104;
    r.p1 = kind;
    r.p2 = int32_t(penStyle);
    r.p3 = 0x0000FF;
    r.p4 = 0.3f;
    r.p6 = fill;
    r.p7 = gap;
    return TextBoxValue(r);
}

// top-left, top-right, bottom-right, bottom-left of an upright box
const POINT kBox[4] = {{60, 60}, {140, 60}, {140, 100}, {60, 100}};

// The right and bottom of this box are exclusive, so right minus left is the width without adding
// one.
RECT RegionBox(HRGN region)
{
    RECT r{};
    GetRgnBox(region, &r);
    return r;
}

}  // namespace

TEST(BoxDecorationPainter, ResetAndRecordsOfAnotherSize)
{
    BoxDecorationPainter p;
    EXPECT_EQ(p.GetKind(), 0);
    EXPECT_DOUBLE_EQ(p.GetGap(), 1.5);
    EXPECT_DOUBLE_EQ(p.GetScale(), 1.0);
    EXPECT_EQ(p.GetResolution(), 96);
    const TextBoxValue rect = Box(2);
    p.SetParams(&rect, nullptr);
    EXPECT_EQ(p.GetKind(), 2);
    TextBoxValue other = Box(3);
    // The tag is the size SetParams checks, so changing it alone turns a good record into one that
    // must be ignored.
    other.Record().tag = 40;
    p.SetParams(&other, nullptr);
    EXPECT_EQ(p.GetKind(), 2) << "the previous decoration stays";
    p.SetShape(4, 0x01000000u, 1, 0, 0, 0, 2);
    EXPECT_EQ(p.GetPen().Style, 5) << "a pen style with a high byte draws no outline";
}

TEST(BoxDecorationPainter, KindZeroDrawsNothingAndBuildsNoRegion)
{
    Canvas c;
    BoxDecorationPainter p;
    // The fill is a real colour, so a blank image shows that the kind stops the drawing and not a
    // missing brush.
    const TextBoxValue none = Box(0, 0, 0xFF0000);
    p.SetParams(&none, nullptr);
    p.Draw(c.dc.get(), kBox, 96);
    EXPECT_EQ(FindInk(c.image).count, 0);
    p.SetRegionMode(1);
    p.Draw(c.dc.get(), kBox, 96);
    EXPECT_EQ(p.TakeRegion(), nullptr);
}

TEST(BoxDecorationPainter, UnderlineAndItsSecondLine)
{
    Canvas c;
    BoxDecorationPainter p;
    const TextBoxValue single = Box(1);
    p.SetParams(&single, nullptr);
    p.SetRegionMode(1);
    p.Draw(c.dc.get(), kBox, 96);
    EXPECT_EQ(p.TakeRegion(), nullptr) << "an underline has no region";
    p.SetRegionMode(0);
    p.Draw(c.dc.get(), kBox, 96);
    InkBox ink = FindInk(c.image);
    // The line runs along the bottom edge at y = 100; two pixels either way allow for the pen
    // width.
    EXPECT_GE(ink.box.top, 98);
    EXPECT_LE(ink.box.bottom, 102);

    // A fresh image keeps the ink of the single line out of the second measurement.
    Canvas d;
    const TextBoxValue twice = Box(6);
    p.SetParams(&twice, nullptr);
    p.Draw(d.dc.get(), kBox, 96);
    ink = FindInk(d.image);
    // 1.5 mm at 96 dpi is 5.67 pixels, cut to 5: the second line lies below.
    EXPECT_GE(ink.box.bottom, 104);
    // The second line is expected at 100 + 5 = 105, again with two pixels of tolerance.
    EXPECT_LE(ink.box.bottom, 107);
    EXPECT_GE(ink.box.top, 98);
}

TEST(BoxDecorationPainter, RectangleFillAndOutline)
{
    Canvas c;
    BoxDecorationPainter p;
    const TextBoxValue filled = Box(2, 0, 0x00FF00);
    p.SetParams(&filled, nullptr);
    p.Draw(c.dc.get(), kBox, 96);
    EXPECT_EQ(c.image.pixel(100, 80) & 0xFFFFFF, 0x00FF00u) << "COLORREF green inside";
    // Qt pixels hold red in the high byte and a COLORREF in the low one, so the pen's 0x0000FF is
    // searched for as 0xFF0000. Green reads the same in both orders.
    const InkBox ink = FindInk(c.image, [](QRgb q) { return (q & 0xFFFFFF) == 0xFF0000; });
    EXPECT_GT(ink.count, 0) << "the red outline (COLORREF 0x0000FF)";

    Canvas d;
    const TextBoxValue hollow = Box(2, 0x01000000u, int32_t(0x80000000u));
    p.SetParams(&hollow, nullptr);
    p.Draw(d.dc.get(), kBox, 96);
    EXPECT_EQ(FindInk(d.image).count, 0) << "no outline and no fill";
}

// For the 80 by 40 box half the diagonal is 44.72, so the inner radius is int(45.72) = 45 and the
// outer int(51.17) = 51. The regions are therefore 90 and 102 pixels wide.
TEST(BoxDecorationPainter, DoubleCircleRadiusGrowsByTheGap)
{
    Canvas c;
    BoxDecorationPainter p;
    const TextBoxValue circle = Box(3);
    const TextBoxValue twice = Box(8);
    p.SetRegionMode(1);
    p.SetParams(&circle, nullptr);
    p.Draw(c.dc.get(), kBox, 96);
    HRGN inner = p.TakeRegion();
    ASSERT_NE(inner, nullptr);
    p.SetParams(&twice, nullptr);
    p.Draw(c.dc.get(), kBox, 96);
    HRGN outer = p.TakeRegion();
    ASSERT_NE(outer, nullptr);
    const RECT a = RegionBox(inner), b = RegionBox(outer);
    // r = (int)(|c0 - c2| / 2 + 1); the outer circle is (int)(r + 5.67 + 0.5) = r + 6.
    const int r = int(std::hypot(80.0, 40.0) / 2 + 1);
    EXPECT_EQ(a.right - a.left, 2 * r);
    EXPECT_EQ(b.right - b.left, 2 * (r + 6));
    EXPECT_EQ(p.TakeRegion(), nullptr) << "taken once";
    DeleteObject(inner);
    DeleteObject(outer);
}

TEST(BoxDecorationPainter, DoubleShapesGiveTheRegionOfTheirOuterOutline)
{
    Canvas c;
    BoxDecorationPainter p;
    p.SetRegionMode(1);
    for (int kind : {2, 4, 5}) {
        // Adding 5 to a kind gives its double form: 2, 4 and 5 become 7, 9 and 10.
        const TextBoxValue single = Box(kind), twice = Box(kind + 5);
        p.SetParams(&single, nullptr);
        p.Draw(c.dc.get(), kBox, 96);
        HRGN a = p.TakeRegion();
        p.SetParams(&twice, nullptr);
        p.Draw(c.dc.get(), kBox, 96);
        HRGN b = p.TakeRegion();
        ASSERT_NE(a, nullptr) << kind;
        ASSERT_NE(b, nullptr) << kind;
        const RECT ra = RegionBox(a), rb = RegionBox(b);
        EXPECT_LT(rb.left, ra.left) << kind;
        EXPECT_GT(rb.right, ra.right) << kind;
        EXPECT_TRUE(PtInRegion(a, 100, 80)) << kind;
        DeleteObject(a);
        DeleteObject(b);
    }
    // The image is shared by all the draws above, so one check at the end covers every kind.
    EXPECT_EQ(FindInk(c.image).count, 0) << "region mode draws nothing";
}

TEST(BoxDecorationPainter, CapsuleAndHexagonReachBeyondTheBoxEnds)
{
    for (int kind : {4, 5}) {
        // The ink bounds are compared with exact ends, so each kind needs an image of its own.
        Canvas c;
        BoxDecorationPainter p;
        const TextBoxValue shape = Box(kind, 0, 0x00FF00);
        p.SetParams(&shape, nullptr);
        p.Draw(c.dc.get(), kBox, 96);
        const InkBox ink = FindInk(c.image);
        // Ends of half the box height (20 pixels) on the left and right edges.
        EXPECT_NEAR(ink.box.left, 40, 3) << kind;
        EXPECT_NEAR(ink.box.right, 160, 3) << kind;
        EXPECT_NEAR(ink.box.top, 60, 2) << kind;
        EXPECT_NEAR(ink.box.bottom, 100, 2) << kind;
        EXPECT_EQ(c.image.pixel(100, 80) & 0xFFFFFF, 0x00FF00u) << kind;
    }
}

// A damaged record's gap (huge, negative or not a number) draws every kind
// and builds its region without integer overflow (the sanitizer build stops
// at one).
TEST(BoxDecorationPainter, DamagedGapsDrawWithoutOverflow)
{
    Canvas c;
    BoxDecorationPainter p;
    // The three huge values are still finite as doubles and are clamped to 100000 pixels either
    // way; the last one is not a number and becomes a gap of 0. There are no expectations: the
    // test passes if every draw returns.
    for (const float gap : {1e30f, -1e30f, 3e38f, std::nanf("")}) {
        for (int kind = 1; kind <= 10; ++kind) {
            const TextBoxValue box = Box(kind, 0, int32_t(0x80000000u), gap);
            p.SetParams(&box, nullptr);
            p.SetRegionMode(1);
            p.Draw(c.dc.get(), kBox, 96);
            // Underlines build no region, so for them this call receives null.
            DeleteObject(p.TakeRegion());
            p.SetRegionMode(0);
            p.Draw(c.dc.get(), kBox, 96);
        }
    }
}

// Text measured far off the device (a damaged size or offset) gives corners
// near the int range: nothing is framed, nothing overflows.
TEST(BoxDecorationPainter, FarCornersFrameNothing)
{
    Canvas c;
    BoxDecorationPainter p;
    // Even one subtraction between these corners leaves the int range: 60 - INT32_MIN is
    // 2147483708, above the largest int, 2147483647.
    const POINT far[4] = {{INT32_MIN, INT32_MIN}, {INT32_MIN, 60}, {140, INT32_MAX}, {60, 100}};
    for (int kind = 1; kind <= 10; ++kind) {
        const TextBoxValue box = Box(kind);
        p.SetParams(&box, nullptr);
        p.SetRegionMode(1);
        p.Draw(c.dc.get(), far, 96);
        EXPECT_EQ(p.TakeRegion(), nullptr) << kind;
        p.SetRegionMode(0);
        p.Draw(c.dc.get(), far, 96);
    }
    EXPECT_EQ(FindInk(c.image).count, 0);
}

TEST(BoxDecorationPainter, PatternStretchedOverTheBox)
{
    // A 10 x 10 unit square pattern centred on its spot, over a box 40
    // pixels wide and 10 high.
    RenderParams params;
    PntPat square = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(0x00FF00)}, 1);
    // Both ends of the range are 300, so a record of kind 300, which is none of the built-in
    // shapes, finds this pattern.
    square.Range0 = square.Range1 = 300;
    square.Spot = {5, 5};
    params.AddTextBoxes(&square, 1, false);
    const POINT box[4] = {{60, 60}, {100, 60}, {100, 70}, {60, 70}};
    struct Case {
        const char* what;
        RenderParams* params;
        uint8_t square;
        int width, height;  // 0: nothing drawn
    } const cases[] = {
        {"stretched over the box", &params, 0, 40, 10},
        {"square: the larger side both ways", &params, 1, 40, 40},
        {"no drawing parameters", nullptr, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Canvas c;
        BoxDecorationPainter p;
        TextBoxValue v = Box(300);
        // This byte makes the pattern use the larger side in both directions, so the 40 by 10 box
        // gives 40 by 40, still centred on y = 65.
        v.Record().spare1[1] = k.square;
        p.SetParams(&v, k.params);
        p.Draw(c.dc.get(), box, 96);
        const InkBox ink = FindInk(c.image);
        if (k.width == 0) {
            EXPECT_EQ(ink.count, 0) << k.what;
            continue;
        }
        // Ink bounds include their last pixel, hence the + 1 that the region checks below do
        // without.
        EXPECT_NEAR(ink.box.right - ink.box.left + 1, k.width, 3) << k.what;
        EXPECT_NEAR(ink.box.bottom - ink.box.top + 1, k.height, 3) << k.what;
        EXPECT_NEAR((ink.box.top + ink.box.bottom) / 2.0, 65, 2) << k.what << ": centred on the box";

        // Region mode: the pattern's region at the same place, nothing drawn.
        Canvas d;
        p.SetRegionMode(1);
        p.Draw(d.dc.get(), box, 96);
        p.SetRegionMode(0);
        HRGN region = p.TakeRegion();
        ASSERT_NE(region, nullptr) << k.what;
        const RECT r = RegionBox(region);
        EXPECT_NEAR(r.right - r.left, k.width, 3) << k.what;
        EXPECT_NEAR(r.bottom - r.top, k.height, 3) << k.what;
        DeleteObject(region);
        EXPECT_EQ(FindInk(d.image).count, 0) << k.what;
    }
}
