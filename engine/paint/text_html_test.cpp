/*
 * Checks how label text written in HTML becomes a style sheet, a measured size and finally pixels.
 * The first test compares generated CSS character by character. The drawer tests measure and draw
 * through CPPHtmlDrawer on a small white bitmap, where pictures and style sheets named by the text
 * must leave no trace. The last tests go through TextPainter with a shared fixture, to get box
 * corners or to draw, and read colours back from the bitmap. On the smooth route the manager is
 * started before a graphics object is made and stopped after that object is gone.
 */
#include <memory>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/pp_html_drawer.h"
#include "engine/paint/testing/ink_box.h"
#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// The comparison is exact, so rule order, the two decimals and the line ends count too. Heading
// sizes are multiples of the 9-point base: h1 is 9 * 1.4 = 12.60 and h6 is 9 * 0.65 = 5.85.
TEST(HtmlStyleSheet, RulesAreTheTableOfFormats)
{
    QString css;
    // A 12-pixel font at 96 dpi is 9 points.
    BuildHtmlStyleSheet(css, 12 * 72.0 / 96, QStringLiteral("IPAGothic"), RGB(1, 2, 3));
    const QString f = QStringLiteral("font-family:\"IPAGothic\"");
    // Kept apart from the font part because pre and code go without the text colour: pre names
    // none and code has its own.
    const QString c = QStringLiteral("color:#010203; ");
    const QString expected =
        QStringLiteral("body {font-size: 9.00pt; ") + c + f + QStringLiteral("}\r\n") +
        QStringLiteral("p {font-size: 9.00pt; ") + c + f + QStringLiteral("; font-weight:bold}\r\n") +
        QStringLiteral("h1 {font-size: 12.60pt; ") + c + f + QStringLiteral("; font-weight:bold}\r\n") +
        QStringLiteral("h2 {font-size: 11.70pt; ") + c + f + QStringLiteral("; font-weight:bold}\r\n") +
        QStringLiteral("h3 {font-size: 10.80pt; ") + c + f + QStringLiteral("; font-weight:bold}\r\n") +
        QStringLiteral("h4 {font-size: 9.00pt; ") + c + f + QStringLiteral("; font-weight:normal}\r\n") +
        QStringLiteral("h5 {font-size: 8.10pt; ") + c + f + QStringLiteral("; font-weight:normal}\r\n") +
        QStringLiteral("h6 {font-size: 5.85pt; ") + c + f + QStringLiteral("; font-weight:normal}\r\n") +
        QStringLiteral("pre {font-size: 8.10pt; ") + f + QStringLiteral(";}\r\n") +
        QStringLiteral("code {color:#990000; ") + f + QStringLiteral("}\r\n") +
        QStringLiteral("sub {font-size:65%; vertical-align:bottom}\r\n") +
        QStringLiteral("sup {font-size:65%; vertical-align:top}\r\n") +
        QStringLiteral("big {font-size:125%}\r\n") + QStringLiteral("small {font-size:75%}\r\n") +
        QStringLiteral(".cpp-comment {color:green; font-style:italic}\r\n");
    EXPECT_EQ(css, expected);
    // A face name from data cannot close the string or the rule.
    QString hostile;
    // The quote in the name comes back with a backslash before it and the final backslash comes
    // back doubled, so the braces between them stay inside the CSS string.
    BuildHtmlStyleSheet(hostile, 9, QStringLiteral("A\"} body {color:red\\"), 0);
    EXPECT_TRUE(hostile.startsWith(QStringLiteral(
        "body {font-size: 9.00pt; color:#000000; font-family:\"A\\\"} body {color:red\\\\\"}\r\n")));
}

struct Canvas {
    // Declared before dc and therefore destroyed after it, since dc draws into this image.
    QImage image{300, 200, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    Canvas()
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image, 96);
        dc->SetBkMode(TRANSPARENT);
    }
    // Masks off the alpha byte and wants an exact match, so blended edge pixels do not count.
    int Count(QRgb colour) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        return n;
    }
};

TEST(HtmlDrawer, ImagesStyleSheetsAndUrlsReadNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A red picture the text names three ways.
    const QString png = dir.path() + QStringLiteral("/red.png");
    // The size doubles as the yardstick below: a text that measures under 120 x 80 cannot have the
    // picture laid out in it.
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    const QString css = dir.path() + QStringLiteral("/red.css");
    {
        // The inner block closes the file, so its bytes are written out before a text refers to
        // it.
        QFile f(css);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("body { background-color: #ff0000 }");
    }
    const QString url = QStringLiteral("file://") + png;
    const QString texts[] = {
        QStringLiteral("<img src=\"%1\">x").arg(url),
        QStringLiteral("<img src=\"%1\">x").arg(png),
        QStringLiteral("<div style=\"background-image: url(%1)\">xxxxxxxxxxxxxxxxxxx<br>xxxxx</div>")
            .arg(url),
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body>xxxxxxxx</body></html>")
            .arg(css),
    };
    for (const QString& text : texts) {
        Canvas c;
        // A new drawer for each text, so a refusal counted for one text cannot satisfy the check
        // for the next.
        CPPHtmlDrawer drawer;
        const SIZE size = drawer.DrawHtml(c.dc.get(), text, RECT{}, CPPHtmlDrawer::kMeasure);
        EXPECT_LT(size.cx, 120) << text.toStdString();
        EXPECT_LT(size.cy, 80) << text.toStdString();
        // The rectangle is 280 x 180, room enough for the whole picture, so a loaded one would
        // show up as red pixels.
        drawer.DrawHtml(c.dc.get(), text, RECT{10, 10, 290, 190}, CPPHtmlDrawer::kDraw);
        EXPECT_EQ(c.Count(qRgb(255, 0, 0)), 0) << text.toStdString();
        // Linked style sheets are not even asked for.
        if (!text.contains(QStringLiteral("<link"))) {
            EXPECT_GE(drawer.GetRefusedCount(), 1) << text.toStdString();
        }
    }
}

TEST(HtmlDrawer, MeasuresAtItsResolution)
{
    Canvas c;
    CPPHtmlDrawer drawer;
    // 9 points are 12 pixels at 96 dpi and 24 at 192, which is where the expected ratio of 2 comes
    // from. The tolerance leaves room for glyph sizes rounded to whole pixels.
    drawer.SetStyleSheet(QStringLiteral("body {font-size: 9.00pt}"));
    const SIZE at96 = drawer.DrawHtml(c.dc.get(), QStringLiteral("Tokyo Bay 東京湾"), RECT{}, 3);
    drawer.SetDpi(192);
    const SIZE at192 = drawer.DrawHtml(c.dc.get(), QStringLiteral("Tokyo Bay 東京湾"), RECT{}, 3);
    // Stops the test here on a zero width, which is the divisor in the next check.
    ASSERT_GT(at96.cx, 0);
    EXPECT_NEAR(double(at192.cx) / at96.cx, 2.0, 0.15);
    EXPECT_NEAR(double(at192.cy) / at96.cy, 2.0, 0.15);
}

TEST(HtmlDrawer, HugeCellSpansAreCutToALabelTablesSize)
{
    // A damaged attribute text asking for 99999 x 99999 cells (found by
    // fuzzing) measures as quickly as a table of 64 x 64 and no larger.
    Canvas c;
    CPPHtmlDrawer drawer;
    // One arg() call fills both places. The two attributes use different quote marks, so both
    // forms are exercised.
    const QString cell =
        QStringLiteral("<table><tr><td rowspan=\"%1\" colspan='%1'>x</td><td>y</td></tr></table>");
    const SIZE huge = drawer.DrawHtml(c.dc.get(), cell.arg(99999), RECT{}, 3);
    const SIZE capped = drawer.DrawHtml(c.dc.get(), cell.arg(64), RECT{}, 3);
    const SIZE plain = drawer.DrawHtml(c.dc.get(), cell.arg(2), RECT{}, 3);
    EXPECT_EQ(huge.cx, capped.cx);
    EXPECT_EQ(huge.cy, capped.cy);
    EXPECT_GT(plain.cx, 0);
    // Upper case, spaces around the equals sign, no quotes, and a number above the 32-bit limit of
    // 2147483647. The check asks just for a width above zero.
    const SIZE unquoted = drawer.DrawHtml(
        c.dc.get(), QStringLiteral("<table><tr><td ROWSPAN = 12345678901>x</td></tr></table>"), RECT{}, 3);
    EXPECT_GT(unquoted.cx, 0);
}

class HtmlText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A negative height asks for the character height, here 12 pixels, rather than the cell
        // height.
        lf_.lfHeight = -12;
        SetLogFontFaceName(lf_, QStringLiteral("Arial"));
        font_ = CreateFontIndirectW(lf_);
        c_.dc->SelectObject(font_);
        c_.dc->SetTextColor(0);
    }
    void TearDown() override
    {
        // The font is still selected into the device context, so the context goes first and the
        // font after it.
        c_.dc.reset();
        DeleteObject(font_);
    }
    TextRun Run(const QString& text, int alignment, int html = 3)
    {
        TextRun r;
        // The middle of the 300 x 200 canvas, which leaves room for boxes that extend to either
        // side.
        r.anchor = POINT{150, 100};
        r.text = text;
        r.font = lf_;
        r.alignment = alignment;
        r.htmlMode = html;
        return r;
    }
    Canvas c_;
    LOGFONTW lf_{};
    HFONT font_ = nullptr;
    TextPainter painter_;
};

TEST_F(HtmlText, TableCalloutsFollowTheAlignment)
{
    const QString table =
        QStringLiteral("<table bgcolor=\"#ff0000\"><tr><td>Buoy</td><td>No.3</td></tr></table>");
    // Corners come back as bottom-left, top-left, top-right, bottom-right, so m[1] is the top-left
    // one.
    POINT m[4];
    painter_.RenderText(c_.dc.get(), Run(table, 0), 0, m);
    // The measured box starts on the anchor: the callout shift is not in it.
    EXPECT_EQ(m[1].x, 150);
    EXPECT_EQ(m[1].y, 100);

    // Centred: no callout; drawn where measured.
    painter_.RenderText(c_.dc.get(), Run(table, 5), 1, nullptr);
    // COLORREF keeps red in the low byte, so the callout's 0xFF0000 is blue on the bitmap and can
    // be told from the table's own red background.
    EXPECT_EQ(c_.Count(qRgb(0, 0, 255)), 0);
    // Alignment 0 on the GDI route: a triangle from the anchor to the box
    // shifted 16 pixels right and down, filled with COLORREF 0xFF0000.
    Canvas d;
    // A fresh canvas, because c_ already holds the centred table. Its device context needs the
    // font selected again.
    d.dc->SelectObject(font_);
    painter_.RenderText(d.dc.get(), Run(table, 0), 1, nullptr);
    EXPECT_GT(d.Count(qRgb(0, 0, 255)), 20);
    const InkBox ink = FindInk(d.image);
    // The shifted box alone would start near (166, 116); ink within a pixel of (150, 100) has to
    // be the triangle's tip.
    EXPECT_LE(ink.box.left, 151);
    EXPECT_LE(ink.box.top, 101);
    d.dc->SelectObject(HFONT(nullptr));
}

TEST_F(HtmlText, TheSmoothCalloutIsHalfTransparentAndPointsAtTheTableAnchor)
{
    ZuGdiManager::GetInstance()->Start();
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(c_.dc.get()));
    ASSERT_TRUE(gdi);
    painter_.SetGraphics(gdi.get());
    // The painter's anchor point, not the text's.
    painter_.SetTableAnchor(1, 40, 40);
    const QString table = QStringLiteral("<table bgcolor=\"#ff0000\"><tr><td>Buoy</td></tr></table>");
    painter_.RenderText(c_.dc.get(), Run(table, 0), 1, nullptr);
    gdi->Flush();
    // Half-way along the triangle's middle, from (40, 40) towards the box
    // 16 pixels right of and below (150, 100): red at alpha 0x80 on white.
    const QRgb mid = c_.image.pixel(40 + (166 + 12 - 40) / 2, 40 + (116 - 40) / 2);
    EXPECT_EQ(qRed(mid), 255);
    // Alpha 0x80 is 128 of 255, so 255 - 128 = 127 of the white remains in green and blue, while
    // red stays full.
    EXPECT_NEAR(qGreen(mid), 127, 4);
    EXPECT_NEAR(qBlue(mid), 127, 4);
    // The painter holds a plain pointer, so it is cleared before the graphics object is destroyed.
    painter_.SetGraphics(nullptr);
    gdi.reset();
    ZuGdiManager::GetInstance()->Stop();
}

TEST_F(HtmlText, RotatedTextsTurnAboutTheAnchor)
{
    POINT flat[4], turned[4];
    TextRun r = Run(QStringLiteral("<b>Kannonzaki</b>"), 0, 1);
    painter_.RenderText(c_.dc.get(), r, 0, flat);
    r.angle = 90;
    painter_.RenderText(c_.dc.get(), r, 0, turned);
    // Top-left stays on the anchor; the top edge runs upwards, 5 % longer.
    EXPECT_EQ(turned[1].x, 150);
    EXPECT_EQ(turned[1].y, 100);
    EXPECT_EQ(turned[2].x, 150);
    // Device y grows downwards, so the upward length is 100 - y. A flat width of 90 would give
    // int(94.5) + 2 = 96, give or take one pixel.
    EXPECT_NEAR(100 - turned[2].y, int((flat[2].x - flat[1].x) * 1.05) + 2, 1);
}

}  // namespace
