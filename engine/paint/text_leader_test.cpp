/*
 * Tests the leader line between a decorated label and its anchor, first through the corner helpers
 * and then through whole DrawText calls. A helper builds a text box record whose colours differ by
 * part, the text is drawn white on a white bitmap, and the results are read as leader points from
 * the painter and as ink of one colour from the image. Tests that need the plain line geometry
 * switch clipping off first. Others cover the restored clip region, deferred text, extreme offsets
 * and arrow heads.
 */
#include <cmath>
#include <memory>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/testing/ink_box.h"
#include "engine/paint/text_painter.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"

namespace {

struct Canvas {
    QImage image{400, 300, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    HFONT font = nullptr;
    LOGFONTW lf{};
    Canvas()
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image, 96);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(0xFFFFFF);  // white text: only the leader and box show
        lf.lfHeight = -20;
        SetLogFontFaceName(lf, QStringLiteral("Arial"));
        font = CreateFontIndirectW(lf);
        dc->SelectObject(font);
    }
    ~Canvas()
    {
        // The device context still has the font selected, so it is released before the font is
        // deleted.
        dc.reset();
        DeleteObject(font);
    }
};

// A leader from the box back to the anchor; 25.4 mm offsets are 96 pixels.
TextBoxValue Leader(int count, float x0, float y0, int kind = 0)
{
    DbTextBoxRecord r;
    r.tag = 104;
    r.p1 = kind;
    r.p3 = 0xFF0000;  // blue outline
    r.p6 = 0x00FFFF;  // yellow fill
    r.p14 = count;
    r.first[0] = x0;
    r.second[0] = y0;
    r.p10 = 0;         // solid leader
    r.p11 = 0x0000FF;  // red leader
    // Millimetres: at 96 dpi this is 0.38 pixels, which the painter raises to a one-pixel line.
    r.p12 = 0.1f;
    r.p13 = 1;  // absolute units
    return TextBoxValue(r);
}

// QRgb has red in the high byte, the reverse of COLORREF, so the record's leader colour 0x0000FF
// is 0xFF0000 here.
bool Red(QRgb q) { return (q & 0xFFFFFF) == 0xFF0000; }

void Draw(TextPainter& p, Canvas& c, const TextBoxValue& box, int alignment, POINT at = POINT{100, 200})
{
    // The first two numbers after the null parameters are both 1 here; with the second at 0 the
    // text is deferred rather than drawn.
    p.DrawText(c.dc.get(), at, QStringLiteral("Beacon"), c.lf, 0, 0, 0, 0, 0, alignment, &box, nullptr, 1, 1,
               0, 0, 0, 1, 1, 0, 0, 0, nullptr);
}

}  // namespace

TEST(TextLeader, CornerHelpers)
{
    // Bottom-left, top-left, top-right, bottom-right, with y growing downwards.
    const POINT box[4] = {{0, 10}, {0, 0}, {20, 0}, {20, 10}};
    POINT grown[4];
    GrowCorners(box, 3, grown);
    const POINT expectGrown[4] = {{-3, 13}, {-3, -3}, {23, -3}, {23, 13}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(grown[i].x, expectGrown[i].x) << i;
        EXPECT_EQ(grown[i].y, expectGrown[i].y) << i;
    }
    POINT scaled[4];
    ScaleCorners(box, 2, scaled);
    // The centre is (10, 5), so (0, 0) goes to (0 - 10) * 2 + 10 = -10 and (0 - 5) * 2 + 5 = -5.
    EXPECT_EQ(scaled[1].x, -10);
    EXPECT_EQ(scaled[1].y, -5);
    EXPECT_EQ(scaled[3].x, 30);
    EXPECT_EQ(scaled[3].y, 15);

    POINT p{0, 0};
    MovePointToward(10, 0, p, 4);
    EXPECT_EQ(p.x, 4);
    POINT q{0, 0};
    MovePointToward(1, 0, q, 4);
    EXPECT_EQ(q.x, 0) << "within a pixel nothing moves";
}

TEST(TextLeader, OneSegmentFromTheBoxToTheAnchorShortenedByTheGap)
{
    Canvas c;
    TextPainter p;
    // Unclipped, so the line may run right up to the box.
    p.SetClipLeaders(0);
    TextBoxValue box = Leader(1, 25.4f, 25.4f);  // text 96 pixels right and up
    float gap = 12.7f;                           // 48 pixels
    // The gap sits in the record as raw bytes, so it is copied in instead of being written through
    // a cast pointer.
    std::memcpy(box.Record().spare2, &gap, sizeof gap);
    Draw(p, c, box, 8);  // attach at the bottom-left corner
    ASSERT_EQ(p.GetLeaderPointCount(), 2);
    const POINT* pts = p.GetLeaderPoints();
    const POINT anchor{100, 200};
    const double full = std::hypot(double(pts[0].x - anchor.x), double(pts[0].y - anchor.y));
    const double drawn = std::hypot(double(pts[0].x - pts[1].x), double(pts[0].y - pts[1].y));
    // The full line is about 136 pixels (96 to the right and 96 up), so about 88 should remain.
    // The tolerance covers the end point being cut to whole pixels.
    EXPECT_NEAR(full - drawn, 48, 1.5);
    EXPECT_NEAR(pts[0].x, 196, 3) << "the text sits 96 pixels right of the anchor";
    EXPECT_GT(FindInk(c.image, Red).count, 20);
    EXPECT_EQ(c.image.pixel(anchor.x + 2, anchor.y - 2) & 0xFFFFFF, 0xFFFFFFu) << "the gap stays free";
}

TEST(TextLeader, GapLongerThanTheLastSegmentDropsIt)
{
    Canvas c;
    TextPainter p;
    p.SetClipLeaders(0);
    TextBoxValue box = Leader(2, 25.4f, 0);
    // With a count of 2, offset 0 places the text and offset 1 is the single bend.
    box.Record().first[1] = 1;  // a bend 3.8 pixels right of the anchor
    float gap = 25.4f;
    std::memcpy(box.Record().spare2, &gap, sizeof gap);
    Draw(p, c, box, 4);
    ASSERT_EQ(p.GetLeaderPointCount(), 3);
    const POINT* pts = p.GetLeaderPoints();
    // The 96-pixel gap exceeds the 3.8-pixel last segment, so the end falls back onto the bend
    // while the count stays 3.
    EXPECT_EQ(pts[2].x, pts[1].x);
    EXPECT_EQ(pts[2].y, pts[1].y);
}

TEST(TextLeader, ThinPenIsOnePixelAndCountsAboveFourAreClamped)
{
    Canvas c;
    TextPainter p;
    p.SetClipLeaders(0);
    TextBoxValue box = Leader(1000, 0, 25.4f);
    // About 0.004 pixels at 96 dpi, which rounds to 0 and has to come out as 1 for any ink to
    // show.
    box.Record().p12 = 0.001f;
    for (int i = 1; i < 4; ++i) box.Record().first[i] = float(i), box.Record().second[i] = 10;
    Draw(p, c, box, 9);
    EXPECT_EQ(p.GetLeaderPointCount(), 5) << "four offsets plus the attach point";
    const InkBox ink = FindInk(c.image, Red);
    EXPECT_GT(ink.count, 20);
}

TEST(TextLeader, NoLeaderWhenTheFirstOffsetIsZeroOrThePenIsNull)
{
    Canvas c;
    TextPainter p;
    Draw(p, c, Leader(1, 0, 0, 2), 0);
    EXPECT_EQ(p.GetLeaderPointCount(), 0);
    EXPECT_EQ(FindInk(c.image, Red).count, 0);
    // The blue outline proves that the decoration was still drawn although the leader was not.
    const InkBox outline = FindInk(c.image, [](QRgb q) { return (q & 0xFFFFFF) == 0x0000FF; });
    EXPECT_LE(outline.box.left, 100) << "the box sits on the anchor";
    EXPECT_GE(outline.box.right, 100);

    Canvas d;
    TextBoxValue nullPen = Leader(1, 25.4f, 0);
    // Pen style 5 is PS_NULL, which draws nothing.
    nullPen.Record().p10 = 5;
    Draw(p, d, nullPen, 0);
    EXPECT_EQ(FindInk(d.image, Red).count, 0);
}

TEST(TextLeader, ClippedLeaderStaysOutsideTheDecorationAndTheClipComesBack)
{
    Canvas c;
    TextPainter p;
    // Smaller than the 400 x 300 canvas, so a clip that was dropped or reset to the full image
    // would not compare equal.
    HRGN before = CreateRectRgn(0, 0, 390, 290);
    c.dc->SelectClipRgn(before);
    // Alignment 5 attaches the line at the centre of the box, so without clipping it would cross
    // the yellow fill.
    Draw(p, c, Leader(1, 25.4f, 25.4f, 2), 5);
    // The rectangle's yellow fill: no red leader pixel inside it.
    const InkBox fill = FindInk(c.image, [](QRgb q) { return (q & 0xFFFFFF) == 0xFFFF00; });
    ASSERT_GT(fill.count, 0);
    int redInside = 0;
    // The ink box includes its right and bottom pixels, hence the inclusive loops.
    for (int y = fill.box.top; y <= fill.box.bottom; ++y)
        for (int x = fill.box.left; x <= fill.box.right; ++x) redInside += Red(c.image.pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(redInside, 0);
    EXPECT_GT(FindInk(c.image, Red).count, 20) << "the leader outside the box";
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(c.dc->GetClipRgn(after), 1) << "the caller's clip is kept";
    EXPECT_TRUE(EqualRgn(before, after));
    DeleteObject(before);
    DeleteObject(after);

    Canvas d;
    Draw(p, d, Leader(1, 25.4f, 25.4f, 2), 5);
    HRGN none = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(d.dc->GetClipRgn(none), 0) << "no clip before, none after";
    DeleteObject(none);
}

TEST(TextLeader, DeferredDecoratedTextIsMeasuredAtItsOffset)
{
    Canvas c;
    TextPainter p;
    const TextBoxValue box = Leader(1, 25.4f, 0, 2);
    p.DrawText(c.dc.get(), POINT{100, 200}, QStringLiteral("Beacon"), c.lf, 0, 0, 0, 0, 0, 0, &box, nullptr,
               1, 0, 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ASSERT_EQ(p.GetDeferredCount(), 1);
    const TextItem& item = p.GetItems()[0];
    // 25.4 mm are 96 pixels, so the box starts at 100 + 96 = 196 while the stored anchor stays at
    // 100.
    EXPECT_NEAR(item.box.left, 196, 1);
    EXPECT_EQ(item.anchor.x, 100);
    EXPECT_TRUE(item.hasDecoration);
    // A deferred text is measured and queued, so nothing is painted yet.
    EXPECT_EQ(FindInk(c.image).count, 0);
}

// A damaged record's bends far beyond the device range: the leader is drawn
// without integer overflow (the sanitizer build stops at one).
TEST(TextLeader, BendsBeyondTheDeviceRangeDrawWithoutOverflow)
{
    // In pixels these offsets are far above the int range; 3e38 is close to the largest float as
    // well.
    for (const float far : {1e12f, -1e12f, 3e38f}) {
        Canvas c;
        TextPainter p;
        p.SetClipLeaders(0);
        TextBoxValue box = Leader(3, 25.4f, 25.4f);
        box.Record().first[1] = far;
        box.Record().second[1] = -far;
        box.Record().first[2] = far;
        box.Record().second[2] = far;
        float gap = 12.7f;
        std::memcpy(box.Record().spare2, &gap, sizeof gap);
        Draw(p, c, box, 8);
        // Three offsets plus the attach point; bends out of range are kept as points, not skipped.
        EXPECT_EQ(p.GetLeaderPointCount(), 4) << far;
        // The text itself that far from its anchor.
        TextBoxValue away = Leader(1, far, -far);
        Draw(p, c, away, 8);
    }
}

TEST(TextLeader, ArrowAtTheAnchorEnd)
{
    // Red ink within 10 pixels of the anchor: the arrow's head, beyond the
    // one-pixel leader.
    const auto nearAnchor = [](const QImage& image) {
        int n = 0;
        // A square of 21 x 21 pixels around the default anchor (100, 200).
        for (int y = 190; y <= 210; ++y)
            for (int x = 90; x <= 110; ++x) n += Red(image.pixel(x, y));
        return n;
    };
    RenderParams params;
    // The segment's own colour is green. As nearAnchor counts red pixels, a head found there must
    // have taken the leader's colour.
    PntPat square = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(0x00FF00)}, 1);
    square.Range0 = square.Range1 = 200;
    square.Spot = {5, 5};
    params.AddPntPats(&square, 1, false);
    PntPat arcOnly = square;
    arcOnly.Range0 = arcOnly.Range1 = 201;
    // Code 201 is registered among the arc arrows alone, so the point symbol lookup has to come
    // back empty for it.
    params.AddArcArrows(&arcOnly, 1, false);

    struct Case {
        const char* what;
        int kind;
        RenderParams* params;
        bool head;
    } const cases[] = {
        {"no arrow", 0, nullptr, false},
        {"an arrow glyph kind (a filled head)", 2, nullptr, true},
        {"a vector point symbol of the drawing parameters", 200, &params, true},
        {"a code that only an arc-arrow pattern holds", 201, &params, false},
        {"a point-symbol code without drawing parameters", 200, nullptr, false},
    };
    // Set by the first entry of cases, the one without an arrow, so that entry has to stay first.
    int plain = 0;
    for (const Case& k : cases) {
        Canvas c;
        TextPainter p;
        p.SetClipLeaders(0);
        TextBoxValue box = Leader(1, 25.4f, 25.4f);
        box.Record().p23 = uint8_t(k.kind);
        box.Record().p24 = 1;  // at the anchor
        // 4 mm are about 15 pixels at 96 dpi, large enough to stand out from the one-pixel line.
        box.Record().p25 = 4;  // millimetres
        p.DrawText(c.dc.get(), POINT{100, 200}, QStringLiteral("Beacon"), c.lf, 0, 0, 0, 0, 0, 8, &box,
                   k.params, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
        // Heads must add more than 20 red pixels to the plain line, while cases without a head may
        // differ by at most 2.
        const int ink = nearAnchor(c.image);
        if (k.kind == 0) plain = ink;
        if (k.head)
            EXPECT_GT(ink, plain + 20) << k.what;
        else
            EXPECT_LE(ink, plain + 2) << k.what;
    }
}
