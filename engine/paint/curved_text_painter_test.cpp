/*
 * Draws through a painter onto in-memory images and checks what its getters and the pixels show.
 * One test feeds colour words to Begin and reads back the derived halo, shadow and cell values;
 * the other draws a string down a vertical line and counts dark pixels near it and away from it.
 */
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/curved_text_painter.h"
#include "platform/gfx/device_context.h"

namespace {

TEST(CurvedTextPainter, EffectsFromTheColourWord)
{
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    dc->SetTextColor(0x000000);
    LOGFONTW font;
    font.lfHeight = -100;
    CurvedTextPainter painter;
    // Alignment 7 is outside 1 to 3, and the null gdi is accepted in both tests.
    painter.Begin(dc.get(), nullptr, &font, 0x80000000u | (3u << 24) | 0x00FF00, 0, 7);
    EXPECT_EQ(painter.GetAlignType(), 1) << "unknown types are bottom-centre";
    EXPECT_TRUE(painter.IsHaloOn());
    EXPECT_EQ(painter.GetHaloColor(), 0x00FF00u);
    EXPECT_EQ(painter.GetHaloWidth(), 3);  // 100 / 50 + 1
    EXPECT_EQ(painter.GetShadowDepth(), 3);
    EXPECT_EQ(painter.GetShadowWidth(), 7);  // 100 x 3 x 0.02 + 1.5
    EXPECT_EQ(painter.GetCellBackground(), 0xFEFEFEu);
    EXPECT_GT(painter.GetCellSize().cx, 0);

    dc->SetTextColor(0xFEFEFE);
    CurvedTextPainter contrast;
    contrast.Begin(dc.get(), nullptr, &font, 0x90000000u, 0, 2);
    // Each channel wraps within its byte: 0xFE + 0x7F = 0x17D, which leaves 0x7D.
    EXPECT_EQ(contrast.GetHaloColor(), 0x7D7D7Du) << "the text colour plus 127 per channel";
    // Text in the default cell background 0xFEFEFE would vanish in the cell, so the background
    // moves to 0xFDFDFD.
    EXPECT_EQ(contrast.GetCellBackground(), 0xFDFDFDu);
    EXPECT_EQ(contrast.GetAlignType(), 2);
}

TEST(CurvedTextPainter, CharactersFollowThePolyline)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    dc->SetTextColor(0x000000);
    dc->SetBkMode(TRANSPARENT);
    LOGFONTW font;
    font.lfHeight = -16;
    CurvedTextPainter painter;
    painter.Begin(dc.get(), nullptr, &font, 0, 0, 3);
    painter.SetText(QStringLiteral("ABCD"));
    // A vertical line: the characters turn to run along it.
    const POINT line[] = {{150, 20}, {150, 180}};
    painter.DrawAlong(line, 2);
    int nearLine = 0, far = 0;
    // Dark pixels within 20 columns of x = 150 count as on the line.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (qGray(image.pixel(x, y)) < 128) (std::abs(x - 150) <= 20 ? nearLine : far) += 1;
    EXPECT_GT(nearLine, 30);
    EXPECT_EQ(far, 0);
    EXPECT_NE(painter.GetWorkingFont().lfEscapement, 0) << "turned off the horizontal";
    // Escapement is in tenths of a degree, so a vertical segment gives a multiple of 900.
    EXPECT_EQ(painter.GetWorkingFont().lfEscapement % 900, 0);
}

}  // namespace
