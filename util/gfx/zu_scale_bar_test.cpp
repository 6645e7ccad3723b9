#include "util/gfx/zu_scale_bar.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

class ScaleBarTest : public ::testing::Test {
protected:
    void SetUp() override { ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini")); }
    void TearDown() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
    void Set(const char* key, const QString& value)
    {
        ZuProfile::WriteString(QStringLiteral("ScaleBar"), QString::fromLatin1(key), value);
    }
    QTemporaryDir dir_;
};

TEST_F(ScaleBarTest, NiceLengths)
{
    struct Case {
        double metres;
        int type;
        double unit;
        int divisions;
        const char* end;
        const char* unitText;
    } cases[] = {
        {740, 1, 100, 10, "1000", "m"},   {1500, 1, 100, 10, "1000", "m"},
        {25000, 2, 10000, 2, "20", "km"}, {0.3, 0, 0.1, 3, "300", "mm"},
        {5, 1, 1, 5, "5", "m"},           {1000, 1, 100, 10, "1000", "m"},
        {3500, 2, 1000, 3, "3", "km"},    {0.75, 0, 0.1, 10, "1000", "mm"},
        {19, 1, 1, 10, "10", "m"},        {150000, 2, 10000, 10, "100", "km"},
    };
    for (const Case& c : cases) {
        ZuScaleBar bar;
        int type = -1, divisions = -1;
        double unit = -1;
        bar.ComputeNiceLength(c.metres, &type, &unit, &divisions);
        EXPECT_TRUE(bar.IsValid()) << c.metres;
        EXPECT_EQ(type, c.type) << c.metres;
        EXPECT_DOUBLE_EQ(unit, c.unit) << c.metres;
        EXPECT_EQ(divisions, c.divisions) << c.metres;
        bar.FitBar(int(c.metres), 1.0, 0);  // keeps the results for the labels
        if (c.metres >= 1) {
            EXPECT_EQ(bar.EndLabel(), QString(c.end)) << c.metres;
            EXPECT_EQ(bar.UnitText(), QString(c.unitText)) << c.metres;
        }
    }
    ZuScaleBar bar;
    bar.SetValid(true);
    bar.ComputeNiceLength(0.0009, nullptr, nullptr, nullptr);
    EXPECT_FALSE(bar.IsValid());
}

TEST_F(ScaleBarTest, ParseColor)
{
    struct Case {
        const char* text;
        COLORREF want;
    } cases[] = {
        {"RGB(255,0,0)", 0x0000FF},
        {"255 0 0", 0x0000FF},
        {"0,128,255", 0xFF8000},
        {"0;128:255", 0xFF8000},
        {"300,0,0", 0x0000FF},
        {"-4,7,9", 0x090700},
        {"", 0},
        {"12", 12},
        {"x,y,z", 0},
        {"1/2/3/4", 0x030201},
        {"rgb(1,2,3)", 0x020100},
    };
    for (const Case& c : cases) EXPECT_EQ(ZuScaleBar::ParseColor(c.text), c.want) << c.text;
}

TEST_F(ScaleBarTest, SettingsAndFixedDivisions)
{
    {
        ZuScaleBar bar;
        EXPECT_EQ(bar.GetPreferredLength(), 200);
        EXPECT_DOUBLE_EQ(bar.GetMaxStretch(), 1.2);
        EXPECT_EQ(bar.GetBackColor(), ZuScaleBar::kNoColour);
        EXPECT_EQ(bar.GetTextColor(), 0u);
        EXPECT_EQ(bar.GetFont().lfHeight, -15);
        EXPECT_EQ(bar.GetFont().lfCharSet, 128);
        EXPECT_EQ(QString::fromUtf16(bar.GetFont().lfFaceName), QStringLiteral("Arial"));
    }
    Set("HLen", "150");
    Set("TextColor", "0,128,255");
    Set("LineColor", "RGB(255,0,0)");
    Set("Mode", "11");
    Set("TP", "1");
    Set("NDIGIT", "4");
    {
        ZuScaleBar bar;
        EXPECT_EQ(bar.GetPreferredLength(), 150);
        EXPECT_EQ(bar.GetTextColor(), 0xFF8000u);
        EXPECT_EQ(bar.GetLineColor(), 0x0000FFu);
        EXPECT_EQ(bar.GetMode(), 11);
        EXPECT_TRUE(bar.IsTransparent());
        int type = 0, divisions = 0;
        double unit = 0;
        bar.ComputeNiceLength(740, &type, &unit, &divisions);
        EXPECT_EQ(divisions, 4);
        EXPECT_DOUBLE_EQ(unit, 100);
    }
    // Ten fixed divisions of 100 m make 1000 m for 740 m, too wide however
    // often the length is recomputed: the unit becomes 10 m.
    Set("NDIGIT", "10");
    ZuScaleBar bar;
    const int width = bar.FitBar(740, 1.0, 0);
    EXPECT_EQ(bar.GetDivisions(), 10);
    EXPECT_DOUBLE_EQ(bar.GetUnitValue(), 10);
    EXPECT_EQ(width, 100);
    EXPECT_LE(width, 1.2 * 740);
    EXPECT_EQ(bar.EndLabel(), QStringLiteral("100"));
    // 12 km at 10 fixed divisions: 10 x 10 km is too wide, 10 x 1 km fits.
    bar.FitBar(1200, 10.0, 0);
    EXPECT_DOUBLE_EQ(bar.GetUnitValue(), 1000);
    EXPECT_EQ(bar.EndLabel(), QStringLiteral("10"));
    EXPECT_EQ(bar.UnitText(), QStringLiteral("km"));
}

// Columns of the picture's row `y` that are `colour`, as runs' first x.
std::vector<int> Runs(const QImage& image, int y, QRgb colour)
{
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == colour && (x == 0 || image.pixel(x - 1, y) != colour)) xs.push_back(x);
    return xs;
}

QImage Ticks(int style, int divisions, int fits)
{
    QImage image(240, 40, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    auto dc = CDC::FromImage(&image);
    dc->SelectStockObject(BLACK_PEN);
    // 20 pixels a division, half height 8 about y 20.
    ZuScaleBar::DrawTicks(style, 10, 20, dc.get(), divisions, 20.0, 1.0, 8, fits);
    return image;
}

TEST_F(ScaleBarTest, TickStyles)
{
    const QRgb black = qRgb(0, 0, 0);
    // Full ladder: 11 ticks; subdivided: ticks 6 to 9 left out.
    EXPECT_EQ(Runs(Ticks(0, 10, 0), 12, black).size(), 11u);
    EXPECT_EQ(Runs(Ticks(10, 10, 0), 12, black), (std::vector<int>{10, 30, 50, 70, 90, 110, 210}));
    // Ladder lines along the middle and the bottom from the start to the end.
    for (int y : {20, 28}) {
        const QImage ladder = Ticks(0, 10, 0);
        for (int x = 10; x <= 210; ++x) EXPECT_EQ(ladder.pixel(x, y), black) << x << "," << y;
    }
    // End ticks only.
    EXPECT_EQ(Runs(Ticks(3, 4, 0), 12, black), (std::vector<int>{10, 90}));
    EXPECT_EQ(Runs(Ticks(2, 4, 0), 12, black), (std::vector<int>{10, 30, 50, 70, 90}));

    // Boxes with tenths: black then white blocks below the middle; the fifth
    // tenth at full height, the others from three quarters of it.
    const QImage boxes = Ticks(11, 2, 0);
    EXPECT_EQ(boxes.pixel(15, 24), black);
    EXPECT_EQ(boxes.pixel(40, 24), qRgb(255, 255, 255));
    EXPECT_EQ(Runs(boxes, 12, black), (std::vector<int>{10, 20, 50}));  // start, fifth tenth, end
    EXPECT_EQ(Runs(boxes, 15, black), (std::vector<int>{10, 12, 14, 16, 18, 20, 50}));
    // With labels fitting the inner division gets its tick.
    EXPECT_EQ(Runs(Ticks(1, 2, 1), 12, black), (std::vector<int>{10, 30, 50}));
}

TEST_F(ScaleBarTest, DrawsPenAndLabelsByDpi)
{
    Set("LineColor", "255,0,0");
    Set("TextColor", "0,0,255");
    Set("Mode", "2");
    for (int dpi : {96, 192}) {
        ZuScaleBar bar;
        bar.SetValid(true);
        QImage image(700, 80 * dpi / 96, QImage::Format_RGB32);
        image.fill(Qt::white);
        auto dc = CDC::FromImage(&image, dpi);
        RECT r{0, 0, image.width(), image.height()};
        bar.DrawInRect(dc.get(), &r, 2.0, dpi, nullptr);
        dc.reset();
        // 700 px at 2 m: 1400 m, ten divisions of 100 m; the rectangle is
        // narrowed to the bar about its centre.
        EXPECT_EQ(bar.GetDivisions(), 10);
        EXPECT_EQ(r.right - r.left, 500 + 16 * dpi / 96);
        EXPECT_EQ((r.left + r.right) / 2, 350);
        // The middle line: 1 pixel at 96 dpi, 2 at 192 (the thinnest red
        // column; ticks are taller).
        int rows = 1000, blue = 0;
        for (int x = 0; x < image.width(); ++x) {
            int red = 0;
            for (int y = 0; y < image.height(); ++y) red += image.pixel(x, y) == qRgb(255, 0, 0);
            if (red > 0) rows = std::min(rows, red);
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                blue += qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 80;
        EXPECT_EQ(rows, dpi / 96) << dpi;
        EXPECT_GT(blue, 20) << dpi;  // the labels
    }
    // Below a millimetre nothing is drawn.
    ZuScaleBar bar;
    bar.SetValid(true);
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto dc = CDC::FromImage(&image);
    RECT r{0, 0, 100, 40};
    bar.DrawInRect(dc.get(), &r, 0.000001, 96, nullptr);
    dc.reset();
    EXPECT_FALSE(bar.IsValid());
    QImage blank(100, 40, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(image, blank);
}

}  // namespace
