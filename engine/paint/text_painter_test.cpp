/*
 * Checks the text painter on an in-memory image by comparing the corners that RenderText reports
 * in mode 0 with expected positions or with the ink that FindInk finds in the pixels. Canvas
 * supplies the image, device context and font, MakeRun builds a run for direct calls of
 * RenderText, and Draw goes through DrawText with its clipping and deferral. Where exact line
 * heights are expected, SetHeightFromDevice(0) takes them from the font description, so they do
 * not depend on the installed font.
 */
#include "engine/paint/text_painter.h"

#include <cmath>
#include <memory>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/testing/ink_box.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_str_width.h"

namespace {

struct Canvas {
    QImage image;
    std::unique_ptr<CDC> dc;
    HFONT font = nullptr;
    LOGFONTW lf{};
    explicit Canvas(int height = -20, int w = 400, int h = 300) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image, 96);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(0);
        lf.lfHeight = height;
        SetLogFontFaceName(lf, QStringLiteral("Arial"));
        Select();
    }
    ~Canvas()
    {
        // The context goes first, because a font must not be deleted while it is still selected
        // into one.
        dc.reset();
        if (font) DeleteObject(font);
    }
    // Has to be called again after each change to lf, since the context keeps using the font made
    // from the old values. The new font is selected before the old one is deleted.
    void Select()
    {
        HFONT f = CreateFontIndirectW(lf);
        dc->SelectObject(f);
        if (font) DeleteObject(font);
        font = f;
    }
};

// Spacing, decoration and effects keep their defaults. The angle does not turn the font: a caller
// who passes one must also set the escapement in c.lf and select it.
TextRun MakeRun(const Canvas& c, const QString& text, POINT anchor, int alignment = 0, double angle = 0)
{
    TextRun r;
    r.anchor = anchor;
    r.text = text;
    r.font = c.lf;
    r.alignment = alignment;
    r.angle = angle;
    return r;
}

// The bounding rectangle of four corners.
RECT Bounds(const POINT c[4]) { return CornerBounds(c); }

void Draw(TextPainter& p, Canvas& c, const QString& text, POINT at, int alignment, int drawNow = 1,
          const TextBoxValue* box = nullptr, int effects = 0)
{
    p.DrawText(c.dc.get(), at, text, c.lf, 0, 0, 0, 0, 0, alignment, box, nullptr, 1, drawNow, 0, effects, 0,
               1, 1, 0, 0, 0, nullptr);
}

}  // namespace

// U+FF4C and U+FF71 lie in the same Unicode block yet differ in width, so a test by block alone
// would fail here.
TEST(TextWidths, CharacterClassesAgreeWithUnicodeEastAsianWidth)
{
    // python3 unicodedata.east_asian_width: U+3000 F, U+FF4C F, U+30FC W,
    // U+6771 W, 'A' Na, U+FF71 H.
    struct Case {
        char16_t c;
        bool full;
    } const cases[] = {{0x3000, true}, {0xFF4C, true}, {0x30FC, true},
                       {0x6771, true}, {u'A', false},  {0xFF71, false}};
    for (const Case& k : cases) EXPECT_EQ(ZuStr::IsFullWidth(k.c), k.full) << std::hex << int(k.c);
}

// With spacing 2 a full-width character carries 2 and a half-width one 1, and the last character's
// share is taken off: 東A gives 2 + 1 - 1 = 2. In fixed pitch 20 with correction 4 it gives 20 + 10
// - 2 = 28. The empty line must stay 0 and not go negative.
TEST(TextWidths, SpacingAndFixedPitch)
{
    struct Case {
        QString line;
        double spacing, fixed;
    } const cases[] = {
        {QString(), 0, 0},
        {QStringLiteral("AB"), 1, 10 + 10 - 2},           // halves; the last one's share taken off
        {QStringLiteral("東京"), 2, 20 + 20 - 4},         // full width
        {QStringLiteral("東A"), 2 + 1 - 1, 20 + 10 - 2},  // last is half-width
        {QString::fromUtf16(u"\U00020B9F"), 0, 20 - 4},   // a surrogate pair is one full character
    };
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(SpacingWidth(k.line, 2), k.spacing) << k.line.toStdString();
        EXPECT_DOUBLE_EQ(FixedPitchWidth(k.line, 20, 4), k.fixed) << k.line.toStdString();
    }
}

TEST(TextPainter, SettingsDefaultsAndEffectSizes)
{
    TextPainter p;
    EXPECT_DOUBLE_EQ(p.GetDpi(), 96);
    EXPECT_DOUBLE_EQ(p.GetShadowFactor(), 0.02);
    EXPECT_EQ(p.GetClipLeaders(), 1);
    EXPECT_EQ(p.GetHeightFromDevice(), 1);
    EXPECT_EQ(p.HaloRadius(20), 1);       // trunc(20 / 50 + 1)
    EXPECT_EQ(p.ShadowLayers(20, 1), 1);  // trunc(20 x 1 x 0.02 + 1.5)
    EXPECT_EQ(p.HaloRadius(100), 3);
    // 100 x 3 x 0.02 + 1.5 is 7.5, and truncation makes it 7.
    EXPECT_EQ(p.ShadowLayers(100, 3), 7);
    EXPECT_EQ(p.GetPassState(), 0);
    EXPECT_EQ(p.GetDeferredCount(), 0);
}

// The flags combine by addition: 10 is right (2) plus bottom (8), so the bottom-right corner,
// index 3, lands on the anchor; 5 is centre (1) plus middle (4), where the mean of two opposite
// corners is tested.
TEST(TextPainter, AlignmentPutsTheCornerOnTheAnchor)
{
    Canvas c;
    TextPainter p;
    const POINT at{200, 150};
    struct Case {
        int alignment;
        int corner;  // which corner sits on the anchor; -1 the centre
    } const cases[] = {{0, 1}, {2, 2}, {8, 0}, {10, 3}, {5, -1}};
    for (const Case& k : cases) {
        POINT q[4];
        p.RenderText(c.dc.get(), MakeRun(c, QStringLiteral("Harbour"), at, k.alignment), 0, q);
        if (k.corner >= 0) {
            EXPECT_NEAR(q[k.corner].x, at.x, 1) << k.alignment;
            EXPECT_NEAR(q[k.corner].y, at.y, 1) << k.alignment;
        } else {
            EXPECT_NEAR((q[1].x + q[3].x) / 2, at.x, 1);
            EXPECT_NEAR((q[1].y + q[3].y) / 2, at.y, 1);
        }
        EXPECT_GT(q[2].x - q[1].x, 40) << "a box as wide as the text";
        EXPECT_EQ(q[0].y - q[1].y, q[3].y - q[2].y);
    }
}

TEST(TextPainter, MeasuredBoxHoldsTheInk)
{
    for (int alignment : {0, 5, 10}) {
        for (double angle : {0.0, 30.0, 90.0}) {
            Canvas c;
            // The font takes tenths of a degree and the run takes degrees, so 30 becomes 300 here.
            // Both have to agree, or glyphs and corners would turn by different amounts.
            c.lf.lfEscapement = c.lf.lfOrientation = int(angle * 10);
            c.Select();
            TextPainter p;
            const TextRun run =
                MakeRun(c, QStringLiteral("Kanmon\n東京湾"), POINT{200, 150}, alignment, angle);
            POINT q[4];
            p.RenderText(c.dc.get(), run, 0, q);
            p.RenderText(c.dc.get(), run, 1, nullptr);
            const InkBox ink = FindInk(c.image);
            ASSERT_GT(ink.count, 0);
            const RECT b = Bounds(q);
            const int slack = 3;
            EXPECT_GE(ink.box.left, b.left - slack) << alignment << " " << angle;
            EXPECT_LE(ink.box.right, b.right + slack) << alignment << " " << angle;
            EXPECT_GE(ink.box.top, b.top - slack) << alignment << " " << angle;
            EXPECT_LE(ink.box.bottom, b.bottom + slack) << alignment << " " << angle;
        }
    }
}

TEST(TextPainter, LineBreaksCarriageReturnsAndTabs)
{
    Canvas c;
    TextPainter p;
    const auto measure = [&](const QString& text) {
        POINT q[4];
        p.RenderText(c.dc.get(), MakeRun(c, text, POINT{10, 10}), 0, q);
        return Bounds(q);
    };
    const RECT two = measure(QStringLiteral("A\r\nB"));
    const RECT plain = measure(QStringLiteral("A\nB"));
    EXPECT_EQ(two, plain) << "CR LF is one line break";
    // The row of Bs would widen the box if it were laid out, so equal boxes show that it was left
    // out.
    const RECT cut = measure(QStringLiteral("A\rBBBBBBBB\nC"));
    EXPECT_EQ(cut, measure(QStringLiteral("A\nC"))) << "after CR nothing is drawn up to LF";
    const RECT one = measure(QStringLiteral("A"));
    EXPECT_GT(plain.bottom - plain.top, 2 * (one.bottom - one.top) - 2) << "two lines at 1.1 line pitch";
    const RECT tab = measure(QStringLiteral("A\tB"));
    EXPECT_EQ(tab, measure(QStringLiteral("A B")));
}

TEST(TextPainter, TwoCentredLinesStartHalfAPitchAboveTheAnchor)
{
    Canvas c;
    TextPainter p;
    p.SetHeightFromDevice(0);  // J is the font height: 20
    POINT q[4];
    p.RenderText(c.dc.get(), MakeRun(c, QStringLiteral("AB\nAB"), POINT{100, 100}, 5), 0, q);
    // T = 20 + 22 = 42; the top sits 21 above the anchor.
    EXPECT_EQ(q[1].y, 100 - 21);
    EXPECT_EQ(q[0].y - q[1].y, 42);

    TextRun spaced = MakeRun(c, QStringLiteral("AB\nAB"), POINT{100, 100}, 0);
    spaced.lineSpacing = 2;
    p.RenderText(c.dc.get(), spaced, 0, q);
    // The pitch is now 2 x 20 = 40, and the last line adds only its own height: 40 + 20 = 60.
    EXPECT_EQ(q[0].y - q[1].y, 60);
}

// With right alignment the left edge is set from the unwidened width, then a quarter of the line
// height, 20 / 4 = 5, is added on the right. A text 45 wide therefore runs from 55 to 105, past
// its anchor at 100.
TEST(TextPainter, ItalicBoxIsAQuarterLineWiderOnTheRight)
{
    Canvas c;
    TextPainter p;
    p.SetHeightFromDevice(0);
    POINT upright[4], italic[4];
    p.RenderText(c.dc.get(), MakeRun(c, QStringLiteral("Cape"), POINT{100, 100}, 2), 0, upright);
    c.lf.lfItalic = 1;
    c.Select();
    TextRun r = MakeRun(c, QStringLiteral("Cape"), POINT{100, 100}, 2);
    p.RenderText(c.dc.get(), r, 0, italic);
    const int wUpright = upright[2].x - upright[1].x;
    EXPECT_EQ(italic[1].x, 100 - (italic[2].x - italic[1].x - 5)) << "offset taken before the widening";
    EXPECT_NEAR(italic[2].x - italic[1].x, wUpright + 5, 2);
}

// Laid out in full, 5000 line breaks at a pitch of 4.4 would be about 22000 pixels high; the limit
// of 3056 lines gives 4 + 4.4 x 3055 = 13446.
TEST(TextPainter, LongTextsAndManyLinesStayInTheirTables)
{
    Canvas c(-4);
    TextPainter p;
    p.SetHeightFromDevice(0);
    POINT q[4];
    p.RenderText(c.dc.get(), MakeRun(c, QString(5000, u'\n'), POINT{0, 0}), 0, q);
    // Lines beyond the table are not laid out: at most 3056 lines of 4 x 1.1.
    const double maxHeight = 4 + 4 * 1.1 * (TextPainter::kMaxLines - 1);
    EXPECT_LE(q[0].y - q[1].y, int(maxHeight));
    EXPECT_GE(q[0].y - q[1].y, int(maxHeight) - 1);
    QString pairs;
    // 3000 surrogate pairs are 6000 units, beyond the limit of 4095, and because that limit is odd
    // a cut exactly there would split a pair. There is no expectation: the call only has to
    // return.
    for (int i = 0; i < 3000; ++i) pairs += QString::fromUtf16(u"\U00020B9F");
    p.RenderText(c.dc.get(), MakeRun(c, pairs, POINT{0, 0}), 1, nullptr);
}

TEST(TextPainter, ClipTestCountsTheEdgeAsInside)
{
    Canvas c;
    TextPainter p;
    POINT q[4];
    const POINT at{150, 100};
    p.RenderText(c.dc.get(), MakeRun(c, QStringLiteral("Buoy"), at), 0, q);
    const RECT b = Bounds(q);
    p.SetClipRect(b);
    Draw(p, c, QStringLiteral("Buoy"), at, 0);
    EXPECT_GT(FindInk(c.image).count, 0) << "touching the edge";

    Canvas d;
    // Moving the left edge in by one pixel puts two corners outside, and the whole text is
    // dropped, not cut at the edge.
    p.SetClipRect(RECT{b.left + 1, b.top, b.right, b.bottom});
    Draw(p, d, QStringLiteral("Buoy"), at, 0);
    EXPECT_EQ(FindInk(d.image).count, 0) << "one pixel beyond";
    p.ResetClip();
    Draw(p, d, QStringLiteral("Buoy"), at, 0);
    EXPECT_GT(FindInk(d.image).count, 0);
}

TEST(TextPainter, HaloAndShadowDrawAroundTheText)
{
    Canvas c(-40);
    TextPainter p;
    // Bit 31 turns the halo on and the low 24 bits make it pure green. The filter below asks for
    // green well above red, which black or grey text pixels cannot meet.
    Draw(p, c, QStringLiteral("Light"), POINT{50, 50}, 0, 1, nullptr, int(0x80000000u | 0x00FF00));
    const InkBox halo = FindInk(c.image, [](QRgb q) { return qGreen(q) > qRed(q) + 60; });
    const InkBox text = FindInk(c.image, [](QRgb q) { return qGray(q) < 40; });
    EXPECT_GT(halo.count, 0);
    EXPECT_GT(text.count, 0);
    EXPECT_LT(halo.box.left, text.box.left) << "the halo reaches beyond the glyphs";

    Canvas d(-40);
    Draw(p, d, QStringLiteral("Light"), POINT{50, 50}, 0, 1, nullptr, int(2u << 24));
    const InkBox shadow = FindInk(d.image, [](QRgb q) { return qGray(q) > 40 && qGray(q) < 250; });
    const InkBox dark = FindInk(d.image, [](QRgb q) { return qGray(q) < 40; });
    EXPECT_GT(shadow.count, 0);
    EXPECT_GT(shadow.box.right, dark.box.right) << "the shadow falls to the lower right";
}

TEST(TextPainter, DeferredItemsKeepWhatTheFlushNeeds)
{
    Canvas c;
    TextPainter p;
    // Has to come before the texts: DrawText copies the table anchor into each item as it is
    // deferred.
    p.SetTableAnchor(1, 7, 8);
    const double height = 20.4;
    p.DrawText(c.dc.get(), POINT{100, 100}, QStringLiteral("Wharf"), c.lf, 3, 1, 1, 1, 15, 5, nullptr,
               nullptr, 1, 0, 2, 0x80000000, 0, 1, 1, 1, 1.5, 40, &height);
    p.DrawText(c.dc.get(), POINT{100, 100}, QStringLiteral("<table><tr><td>x</td></tr></table>"), c.lf, 0, 0,
               0, 0, 0, 0, nullptr, nullptr, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, nullptr);
    const double zero = 0;
    p.DrawText(c.dc.get(), POINT{10, 10}, QStringLiteral("Pier"), c.lf, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 1,
               0, 0, 0, 0, 1, 0, 0, 0, 0, &zero);
    EXPECT_EQ(FindInk(c.image).count, 0) << "deferred texts are not drawn";
    ASSERT_EQ(p.GetDeferredCount(), 3);
    const TextItem& a = p.GetItems()[0];
    EXPECT_EQ(p.GetText(a.text), QStringLiteral("Wharf"));
    EXPECT_EQ(a.alignment, 5);
    EXPECT_DOUBLE_EQ(a.angle, 15);
    EXPECT_DOUBLE_EQ(a.spacing, 3);
    EXPECT_EQ(a.effects, int(0x80000000u));
    EXPECT_EQ(a.alpha, 40);
    EXPECT_DOUBLE_EQ(a.fontHeight, 20.4);
    EXPECT_EQ(a.tableAnchor[0], 1);
    EXPECT_EQ(a.tableAnchor[2], 8);
    EXPECT_EQ(a.bkMode, TRANSPARENT);
    EXPECT_EQ(a.pinned, 0);
    EXPECT_LT(a.box.left, 100);
    EXPECT_GT(a.box.right, 100);
    // The call passed pinned 0; the painter pinned the item itself because it found a table tag in
    // the text.
    EXPECT_EQ(p.GetItems()[1].pinned, 1) << "a table is never moved";
    EXPECT_EQ(p.GetItems()[2].fontHeight, 0) << "only a height above 0 is kept";
    EXPECT_EQ(p.GetText(1u << 30), QString()) << "a key past the end";
    p.Clear();
    EXPECT_EQ(p.GetDeferredCount(), 0);
}
