/*
 * Draws short strings into an in-memory image and judges them by the pixels that changed: where
 * the ink lies, how much there is and in which colours. The fixture stacks a device context on the
 * image and a ZuGdi on the context, and the painter under test writes through both. A test selects
 * a font, passes the matching LOGFONTW to the painter and then searches the image. Smoothed output
 * must be flushed before pixels are read, and the image is refilled between drawings whose ink
 * would otherwise mix.
 */
#include <memory>
#include <set>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/testing/ink_box.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

class SmoothText : public paint_testing::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The manager has to run before CreateGraphics is asked of it below.
        ZuGdiManager::GetInstance()->Start();
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_, 96);
        dc_->SetBkMode(TRANSPARENT);
        dc_->SetTextAlign(TA_TOP | TA_LEFT);
        gdi_.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
        ASSERT_TRUE(gdi_);
    }
    void TearDown() override
    {
        // Taken down in reverse: gdi_ was made from dc_, and dc_ still has font_ selected, so the
        // font can be deleted only after the context is gone. The manager stops last, after the
        // object it handed out.
        gdi_.reset();
        dc_.reset();
        if (font_) DeleteObject(font_);
        ZuGdiManager::GetInstance()->Stop();
        SettingsTest::TearDown();
    }
    // The returned description must go with the drawing call, because DrawSmoothText measures with
    // the font selected in the context but builds its own fonts from the LOGFONTW. Orientation is
    // in tenths of a degree.
    LOGFONTW Select(const QString& face, int height, int orientation = 0, int italic = 0)
    {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfEscapement = lf.lfOrientation = orientation;
        lf.lfItalic = BYTE(italic);
        SetLogFontFaceName(lf, face);
        HFONT f = CreateFontIndirectW(lf);
        // The new font is selected before the old one is deleted, so the context never holds a
        // deleted font.
        dc_->SelectObject(f);
        if (font_) DeleteObject(font_);
        font_ = f;
        return lf;
    }
    // Counts distinct grey values with both edges of the box included. Hard black on white would
    // give 2.
    int GreyLevels(const RECT& r) const
    {
        std::set<int> levels;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) levels.insert(qGray(image_.pixel(x, y)));
        return int(levels.size());
    }
    // Declared before dc_, which points at it, so it is also destroyed after it.
    QImage image_{400, 300, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc_;
    std::unique_ptr<ZuGdi> gdi_;
    HFONT font_ = nullptr;
    TextPainter painter_;
};

TEST_F(SmoothText, SmallTextIsDrawnEnlargedAndScaledBackSmooth)
{
    const LOGFONTW lf = Select(QStringLiteral("Arial"), -10);
    QString text = QStringLiteral("Uraga");
    // The final 0 is alpha, which the painter reads as fully opaque. The enlargement aims at a
    // height of at least 32, so a font of height 10 is drawn at 3.2 times its size or more.
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 100, 100, text, lf, 0, 0, 0, 0, 0);
    gdi_->Flush();
    const InkBox ink = FindInk(image_);
    ASSERT_GT(ink.count, 0);
    // At its own size, near where GDI would put it (the bitmap is drawn a
    // sixth of the line height to the left).
    const SIZE e = dc_->GetTextExtent(text);
    EXPECT_NEAR(ink.box.left, 100, 4);
    EXPECT_NEAR(ink.box.top, 100, 6);
    EXPECT_LE(ink.box.right - ink.box.left, e.cx + 4);
    EXPECT_LE(ink.box.bottom - ink.box.top, e.cy + 2);
    // Scaled down, not blocky: many grey levels.
    EXPECT_GT(GreyLevels(ink.box), 8);
}

TEST_F(SmoothText, WhiteTextSurvivesItsKeyAndTurnsWithTheFont)
{
    // White text can only be found on a dark ground.
    image_.fill(Qt::black);
    const LOGFONTW lf = Select(QStringLiteral("Arial"), -16);
    QString text = QStringLiteral("Nojima");
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 100, 100, text, lf, 0xFFFFFF, 0, 0, 0, 0);
    gdi_->Flush();
    int white = 0;
    for (int y = 0; y < image_.height(); ++y)
        for (int x = 0; x < image_.width(); ++x)
            if (qGray(image_.pixel(x, y)) > 200) ++white;
    EXPECT_GT(white, 30);

    image_.fill(Qt::white);
    // The glyphs are drawn level in the bitmap and the whole bitmap is turned by the orientation
    // when it is placed.
    const LOGFONTW up = Select(QStringLiteral("Arial"), -16, 900);
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 200, 200, text, up, 0, 0, 0, 0, 0);
    gdi_->Flush();
    const InkBox ink = FindInk(image_);
    ASSERT_GT(ink.count, 0);
    // Turned a quarter counter-clockwise about (200, 200): it runs upwards.
    EXPECT_GT(ink.box.bottom - ink.box.top, 2 * (ink.box.right - ink.box.left));
    EXPECT_LE(ink.box.bottom, 204);
}

TEST_F(SmoothText, HaloAndShadowWidenTheInk)
{
    const LOGFONTW lf = Select(QStringLiteral("Arial"), -12);
    QString text = QStringLiteral("Sunosaki");
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 50, 50, text, lf, 0, 0, 0, 0, 0);
    gdi_->Flush();
    const InkBox plain = FindInk(image_);
    image_.fill(Qt::white);
    // Halo copies lie at offsets 0 to twice the radius and the text in their middle, so the text
    // itself moves right and down. Sizes are compared for that reason, not edges.
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 50, 50, text, lf, 0, 2, 3, RGB(255, 255, 0), 0);
    gdi_->Flush();
    const InkBox decorated = FindInk(image_);
    EXPECT_GT(decorated.box.right - decorated.box.left, plain.box.right - plain.box.left);
    EXPECT_GT(decorated.box.bottom - decorated.box.top, plain.box.bottom - plain.box.top);
}

TEST_F(SmoothText, AWhiteHaloRoundDarkTextStaysWhite)
{
    // White is the key of the bitmap, yet a white halo must show.
    image_.fill(QColor(0, 0, 128));
    const LOGFONTW lf = Select(QStringLiteral("Arial"), -14);
    QString text = QStringLiteral("Tsurugisaki");
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 50, 50, text, lf, 0, 2, 0, 0xFFFFFF, 0);
    gdi_->Flush();
    // Neither the dark blue ground nor the black text passes this test, so what is counted comes
    // from the halo.
    const InkBox white =
        FindInk(image_, [](QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240; });
    EXPECT_GT(white.count, 100);
}

TEST_F(SmoothText, VerticalWritingRules)
{
    // The slanted path needs all three: this setting, an italic vertical face and a first
    // character that is not half-width.
    painter_.SetTateItalic(1);
    // An italic vertical text: dash-like characters become U+FF4C.
    const LOGFONTW italic = Select(QStringLiteral("@IPAGothic"), -16, 0, 1);
    QString text = QStringLiteral("ケーブル―東京");
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 200, 50, text, italic, 0, 0, 0, 0, 0);
    gdi_->Flush();
    // The replacement is made in the caller's string; both U+30FC and U+2015 are changed.
    EXPECT_EQ(text, QStringLiteral("ケ\uFF4Cブル\uFF4C東京"));
    EXPECT_GT(FindInk(image_).count, 0);

    // Not italic and no TateHan, with parameter 44 off: written plainly,
    // the text untouched, at the place GDI writes it.
    ZuGdiManager& manager = *ZuGdiManager::GetInstance();
    // The parameter lives in the shared manager, so its old value is kept and put back below.
    const int p44 = manager.GetParam(44);
    manager.SetParam(44, 0);
    image_.fill(Qt::white);
    const LOGFONTW plain = Select(QStringLiteral("@IPAGothic"), -16);
    QString upright = QStringLiteral("東京ー");
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 200, 50, upright, plain, 0, 0, 0, 0, 0);
    gdi_->Flush();
    EXPECT_EQ(upright, QStringLiteral("東京ー"));
    const InkBox byGdi = FindInk(image_);
    image_.fill(Qt::white);
    // The same text written directly is the yardstick: equal left edge and ink count show that the
    // call above took the plain path.
    painter_.DrawGdiText(dc_.get(), upright, 0, 200, 50, 0, 0, 0);
    gdi_->Flush();
    const InkBox direct = FindInk(image_);
    EXPECT_EQ(byGdi.box.left, direct.box.left);
    EXPECT_EQ(byGdi.count, direct.count);
    manager.SetParam(44, p44);

    // TateHan: a half-width first character goes through the bitmap,
    // turned a further quarter, so a line of Latin letters stands upright
    // (taller than wide).
    image_.fill(Qt::white);
    // The first character decides for the whole string. This setting overrules the plain path, and
    // the quarter turn is added to the placement of the bitmap too.
    painter_.SetTateHan(1);
    QString latin = QStringLiteral("ABCDEFG");
    painter_.DrawSmoothText(gdi_.get(), dc_.get(), 200, 150, latin, plain, 0, 0, 0, 0, 0);
    gdi_->Flush();
    const InkBox turned = FindInk(image_);
    ASSERT_GT(turned.count, 0);
    EXPECT_GT(turned.box.bottom - turned.box.top, turned.box.right - turned.box.left);
}

TEST_F(SmoothText, GdiTextWritesShadowsFromDarkToLightThenTheText)
{
    // The result is not needed, since DrawGdiText writes with whatever font is selected.
    Select(QStringLiteral("Arial"), -20);
    painter_.DrawGdiText(dc_.get(), QStringLiteral("I"), RGB(255, 0, 0), 100, 100, 0, 2, 0);
    // The text colour is restored to the text's, and the text is on top.
    EXPECT_EQ(dc_->GetTextColor(), RGB(255, 0, 0));
    const InkBox red = FindInk(image_, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60; });
    const InkBox any = FindInk(image_);
    ASSERT_GT(red.count, 0);
    // Two layers put copies at offsets 2 and 1, so the ink ends exactly 2 pixels beyond the red
    // text to the right and below.
    EXPECT_EQ(any.box.right, red.box.right + 2);
    EXPECT_EQ(any.box.bottom, red.box.bottom + 2);
    EXPECT_TRUE(IsLongDash(0x30FC) && IsLongDash(0x2015) && IsLongDash(0x2010) && IsLongDash(0xFF0D));
    // The ASCII hyphen is half-width and must not be replaced.
    EXPECT_FALSE(IsLongDash(u'-'));
}

}  // namespace
