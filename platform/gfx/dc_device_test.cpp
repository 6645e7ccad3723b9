// Targets other than memory contexts: a caller's image (a widget's back
// buffer), a paged device (PDF), the information context; Qt drawing on the
// same target; and a small chart scene saved as PNG.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPdfWriter>

#include "platform/gfx/testing/dc_fixture.h"
#include "platform/gfx/font_map.h"
#include "platform/gfx/device_pixel.h"

// Exercises CDC against a caller's QImage, a DibCanvas section, a PDF writer and no target at all.
// The tests draw or measure through the context, then check the result by reading pixels, return
// values or the PDF's bytes. They share no state: each builds its own target and context. Where a
// context borrows its target, the target is declared first and so outlives it.
TEST(DcTargets, ImageContextDrawsIntoTheCallersImage)
{
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    auto dc = CDC::FromImage(&img, 120);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 120);
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 40);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    // The right and bottom edges are left out: LogicalRectRegion turns 0 to 10 into pixels 0 to 9,
    // so (5, 5) is well inside.
    dc->FillRect(RECT{0, 0, 10, 10}, b);
    DeleteObject(b);
    // The mask drops QImage's alpha byte. Red is the high colour byte in a QRgb but the low one in
    // a COLORREF, hence 0xFF0000 here and RGB(255, 0, 0) below.
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(dc->GetPixel(5, 5), RGB(255, 0, 0));
    // Unsupported pixel layouts are refused.
    QImage indexed(4, 4, QImage::Format_Indexed8);
    EXPECT_EQ(CDC::FromImage(&indexed), nullptr);
}

TEST(DcTargets, LockedPainterDrawsInDevicePixelsWithTheClip)
{
    DibCanvas c(20, 20);
    c.dc->IntersectClipRect(0, 0, 10, 20);
    QPainter* p = c.dc->LockPainter();
    ASSERT_NE(p, nullptr);
    // The fill spans all 20 columns while the clip keeps columns 0 to 9, so x = 5 turns red and x
    // = 15 keeps its white.
    p->fillRect(QRect(0, 0, 20, 1), Qt::red);
    c.dc->UnlockPainter();
    EXPECT_EQ(c.At(5, 0), RGB(255, 0, 0)) << "device row 0 is the top even in a bottom-up section";
    EXPECT_EQ(c.At(15, 0), RGB(255, 255, 255)) << "clipped";
}

TEST(DcTargets, PagedDeviceMakesADocumentWithoutReadBack)
{
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the context and then the writer, in that order, before the bytes in
        // pdf are examined.
        QPdfWriter writer(&buf);
        writer.setResolution(300);
        auto dc = CDC::FromDevice(&writer);
        ASSERT_TRUE(dc);
        EXPECT_EQ(dc->GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 300);
        EXPECT_FALSE(dc->CanReadBack());
        EXPECT_EQ(dc->StartDoc(QStringLiteral("test")), 1);
        EXPECT_EQ(dc->StartPage(), 1);
        dc->Rectangle(100, 100, 600, 400);
        EXPECT_TRUE(dc->TextOut(100, 500, QStringLiteral("海図 Chart")));
        DibCanvas band(16, 16);
        EXPECT_TRUE(dc->StretchBlt(100, 700, 160, 160, band.dc.get(), 0, 0, 16, 16, SRCCOPY));
        // The point lies inside the rectangle drawn above, but GetPixel needs a bitmap surface and
        // this target has none.
        EXPECT_EQ(dc->GetPixel(150, 150), CLR_INVALID);
        EXPECT_FALSE(band.dc->BitBlt(0, 0, 4, 4, dc.get(), 0, 0, SRCCOPY)) << "a printer cannot be a source";
        dc->EndPage();
        EXPECT_EQ(dc->StartPage(), 1);
        dc->Ellipse(100, 100, 600, 400);
        dc->EndPage();
        EXPECT_EQ(dc->EndDoc(), 1);
    }
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // The character after the name keeps the page tree's "/Type /Pages" out of the count; the
    // three sums allow for different separators and must give the two pages started.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
}

TEST(DcTargets, InformationContextMeasuresButDoesNotDraw)
{
    CDC dc;
    EXPECT_FALSE(dc.HasTarget());
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
    // With no path open, DrawBoxShape returns false when BeginDraw has no painter to give.
    EXPECT_FALSE(dc.Rectangle(0, 0, 10, 10));
    EXPECT_GT(dc.GetTextExtent(QStringLiteral("abc")).cx, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
}

// Renders a small chart scene and saves it as a PNG in a temporary folder.
TEST(DcDemo, RendersAPictureToLookAt)
{
    QImage img(360, 240, QImage::Format_RGB32);
    img.fill(Qt::white);
    auto dc = CDC::FromImage(&img);
    ASSERT_TRUE(dc);
    HBRUSH sea = CreateSolidBrush(RGB(190, 225, 250));
    dc->FillRect(RECT{0, 0, 360, 240}, sea);
    DeleteObject(sea);
    HBRUSH land = CreateHatchBrush(HS_BDIAGONAL, RGB(120, 90, 40));
    HGDIOBJ oldBrush = dc->SelectObject(land);
    dc->SetBkColor(RGB(240, 225, 180));
    const POINT coast[] = {{0, 0}, {200, 0}, {170, 60}, {120, 70}, {90, 130}, {0, 150}};
    dc->Polygon(coast, 6);
    // GDI asks that an object be selected out before it is deleted, so the old brush goes back
    // first; the pen and fonts below follow the same order.
    dc->SelectObject(oldBrush);
    DeleteObject(land);
    LOGBRUSH lb;
    lb.lbColor = RGB(200, 0, 0);
    HPEN route = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, lb, 0, nullptr);
    HGDIOBJ oldPen = dc->SelectObject(route);
    const POINT leg[] = {{220, 220}, {260, 150}, {330, 120}, {340, 40}};
    dc->Polyline(leg, 4);
    dc->SelectObject(oldPen);
    DeleteObject(route);
    HBRUSH buoy = CreateSolidBrush(RGB(0, 160, 0));
    oldBrush = dc->SelectObject(buoy);
    dc->Ellipse(250, 140, 270, 160);
    // The radials point right and up from the box's centre near (320, 200), so GDI's default
    // counterclockwise direction gives the upper right quarter.
    dc->Pie(290, 170, 350, 230, 350, 200, 320, 170);
    dc->SelectObject(oldBrush);
    DeleteObject(buoy);
    LOGFONTW lf;
    lf.lfHeight = -18;
    SetLogFontFaceName(lf, QStringLiteral("MS UI Gothic"));
    HFONT font = CreateFontIndirectW(lf);
    HGDIOBJ oldFont = dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 120));
    dc->TextOut(210, 10, QStringLiteral("東京湾 Tokyo Bay"));
    // GDI counts these angles in tenths of a degree: 300 is the 30° named in the text.
    lf.lfEscapement = lf.lfOrientation = 300;
    HFONT tilted = CreateFontIndirectW(lf);
    dc->SelectObject(tilted);
    dc->TextOut(20, 220, QStringLiteral("航路 30°"));
    // The selection of tilted did not overwrite oldFont, so this restores the very first font and
    // leaves both created ones free to delete.
    dc->SelectObject(oldFont);
    DeleteObject(font);
    DeleteObject(tilted);
    dc.reset();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(img.save(dir.filePath(QStringLiteral("gfx_demo.png"))));
    // At y = 20 the coast polygon reaches to about x = 190, so this pixel is land, and neither the
    // hatch, its background nor the sea is white.
    EXPECT_NE(img.pixel(100, 20) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DcPixels, PointsMappedBeyondAnyDeviceAreRefused)
{
    // A world transform may send a point past what an int holds, or make no
    // number of it: no pixel is read or written for it.
    DibCanvas c(10, 10);
    // GDI accepts a world transform only in the advanced mode.
    c.dc->SetGraphicsMode(GM_ADVANCED);
    // In the last case (1, 1) maps to (2·1 + 1, 2·1 + 0) = (3, 2), inside the 10 by 10 canvas; in
    // the second, x = 1 − 3e9 is below the smallest int.
    struct Case {
        XFORM xf;
        std::optional<QPoint> pixel;
    } const cases[] = {
        {XFORM{1e30f, 0, 0, 1e30f, 0, 0}, std::nullopt},
        {XFORM{1, 0, 0, 1, -3e9f, 0}, std::nullopt},
        {XFORM{1, 0, 0, 1, 0, std::numeric_limits<float>::quiet_NaN()}, std::nullopt},
        {XFORM{2, 0, 0, 2, 1, 0}, QPoint(3, 2)},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.dc->SetWorldTransform(k.xf));
        EXPECT_EQ(DevicePixelOf(c.dc->LogicalToDevice(), 1, 1), k.pixel) << k.xf.eM11;
        EXPECT_EQ(c.dc->SetPixel(1, 1, RGB(255, 0, 0)) != CLR_INVALID, k.pixel.has_value()) << k.xf.eM11;
        EXPECT_EQ(c.dc->GetPixel(1, 1) != CLR_INVALID, k.pixel.has_value()) << k.xf.eM11;
        EXPECT_EQ(c.dc->PtVisible(1, 1) != FALSE, k.pixel.has_value()) << k.xf.eM11;
    }
}
