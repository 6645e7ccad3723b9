/*
 * Checks the scale bar by calling the painter's length, label and interval functions directly, and
 * by painting bars into memory images and reading their pixels back. A paint test fills an image
 * with white, wraps it in a device context, calls BeginPaint with a scale and then DrawScaleBar.
 * ReadSegments turns the picture into coloured runs that are compared with the expected lengths.
 * Tests that use a project install the project lookup first and clear it after the project's block
 * has ended.
 */
#include <QtGui/QImage>
#include <cmath>
#include <map>

#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"

namespace {

// COLORREF keeps red in its low byte and QRgb keeps blue there, so the channels are swapped.
// 0x0000FF becomes 0xFFFF0000, opaque red, which compares directly with QImage::pixel on an RGB32
// image.
QRgb Rgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The scale that makes a quarter of an h-pixel view show `nm` nautical miles.
double ScaleForQuarter(double nm, int h, int dpi)
{
    // h / 4 is an integer division, so a height that is a multiple of 4 gives the exact quarter.
    // For 2 NM, 400 pixels and 96 dpi this is 0.02 NM a pixel, or 8 NM over a view 105.8 mm high:
    // a scale of about 1:140,000.
    const double nmPerPixel = nm / (h / 4);
    return nmPerPixel * h / (h / double(dpi) * 25.4 / 1000 / 1852);
}

TEST(ScaleBarTest, RoundLengthsOfAQuarterView)
{
    struct Case {
        double quarterNm;
        double step;
        int count;
        const char* label;
    } cases[] = {
        {0.3, 0.1, 3, "0.3"}, {1.6, 1, 2, "2"},  {1.2, 0.5, 2, "1"},
        {12, 5, 2, "10"},     {25, 10, 2, "20"}, {0.0123, 0.005, 2, "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarterNm);
        int unit = 0, count = 0;
        double step = 0;
        ASSERT_TRUE(Kiv2QemPaint::ChooseScaleBarLength(2, c.quarterNm, unit, step, count));
        // One undivided length counts as two halves: a step of 10 with count 1 becomes two of 5.
        // The product count * step, and so the label, stays the same.
        if (count == 1) step /= 2, count = 2;
        EXPECT_NEAR(step, c.step, 1e-12);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(Kiv2QemPaint::ScaleBarLabel(unit, count * step), QString::fromLatin1(c.label));
    }
    int unit, count;
    double step;
    // Too short a quarter gives no bar at all; the outputs are not read after a false result.
    EXPECT_FALSE(Kiv2QemPaint::ChooseScaleBarLength(2, 0.0009, unit, step, count));
}

TEST(ScaleBarTest, NauticalGraticuleIntervals)
{
    Kiv2QemPaint p;
    // Arguments and results are in degrees. The choice may round either way: 0.3 degrees is 18
    // minutes and gives 20, while 0.01 degrees is 0.6 minutes and gives 0.5.
    EXPECT_DOUBLE_EQ(p.GetDmsInterval(2.3), 2);
    EXPECT_DOUBLE_EQ(p.GetDmsInterval(0.3), 20.0 / 60);
    EXPECT_DOUBLE_EQ(p.GetDmsInterval(0.01), 0.5 / 60);
    EXPECT_DOUBLE_EQ(p.GetDmsInterval(50), 60);
    // The sign is ignored: 0.001 degrees is 0.06 minutes and gives 0.05 minutes, written here as 5
    // / 6000 of a degree.
    EXPECT_DOUBLE_EQ(p.GetDmsInterval(-0.001), 5.0 / 6000);
}

// The bar's segments as drawn: runs of the two segment colours along the
// column through the bar's middle.
struct Segments {
    int width = 0;
    std::vector<std::pair<QRgb, int>> runs;  // colour, height, bottom first
};

// Colours must match exactly, so blended edge pixels count as neither segment. Without a pixel of
// the odd colour in the left half the result is empty, with width 0 and no runs.
Segments ReadSegments(const QImage& image, QRgb odd, QRgb even)
{
    Segments s;
    int bestX = -1, best = 0;
    for (int x = 0; x < image.width() / 2; ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) == odd;
        // The column with the most odd pixels runs through the bar's body and not through a stray
        // mark; on a tie the leftmost one stays.
        if (n > best) best = n, bestX = x;
    }
    if (bestX < 0) return s;
    int y = image.height() - 1;
    while (y >= 0 && image.pixel(bestX, y) != odd && image.pixel(bestX, y) != even) --y;
    const int row = y;
    // The width is taken in the row of the lowest segment pixel and counts both colours over the
    // whole image.
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, row);
        s.width += c == odd || c == even;
    }
    while (y >= 0) {
        const QRgb c = image.pixel(bestX, y);
        // A single foreign pixel, such as a dividing line, is stepped over and belongs to no run.
        // Two in a row end the bar, which keeps marks further up out of the runs.
        if (c != odd && c != even) {
            --y;
            if (y >= 0 && (image.pixel(bestX, y) == odd || image.pixel(bestX, y) == even)) continue;
            break;
        }
        if (s.runs.empty() || s.runs.back().first != c) s.runs.push_back({c, 0});
        ++s.runs.back().second;
        --y;
    }
    return s;
}

class ScaleBarPaintTest : public ::testing::TestWithParam<int> {};

TEST_P(ScaleBarPaintTest, SegmentsAlternateBottomUpAtTheirLength)
{
    const int dpi = GetParam();
    // The view keeps its physical size at each resolution: 300 x 400 pixels at 96 dpi, 600 x 800
    // at 192.
    const int w = 300 * dpi / 96, h = 400 * dpi / 96;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto dc = CDC::FromImage(&image, dpi);
    Kiv2QemPaint p;
    const FRect device(0, 0, w, h);
    const double scale = ScaleForQuarter(0.3, h, dpi);
    p.BeginPaint(nullptr, dc.get(), nullptr, nullptr, &device, &device, 0, dpi, scale);
    // The bar is forced, since without a project no display mode can ask for it.
    p.DrawScaleBar(0, 1);
    const Segments s =
        ReadSegments(image, Rgb(Kiv2QemPaint::kBarShortDayOdd), Rgb(Kiv2QemPaint::kBarShortDayEven));
    // Three segments of 0.1 NM, odd colour at the bottom; 0.1 NM is h / 4 / 3 pixels.
    ASSERT_EQ(s.runs.size(), 3u);
    EXPECT_EQ(s.runs[0].first, Rgb(Kiv2QemPaint::kBarShortDayOdd));
    EXPECT_EQ(s.runs[1].first, Rgb(Kiv2QemPaint::kBarShortDayEven));
    const double segment = h / 4.0 / 3;
    for (const auto& run : s.runs) EXPECT_NEAR(run.second, segment, 2.0 + dpi / 96);
    // The width is 3g / 2 with g = 5 dpi / 96, less the outline.
    const int g = dpi * 5 / 96;
    // At 96 dpi g is 5 and the expected width 7, give or take 2 pixels; at 192 dpi it is 15, give
    // or take 4.
    EXPECT_NEAR(s.width, 3 * g / 2, 2.0 * dpi / 96);
    // Text in the day's navy over the bar.
    int navy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) navy += image.pixel(x, y) == Rgb(Kiv2QemPaint::kBarTextDay);
    EXPECT_GT(navy, 5);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaleBarPaintTest, ::testing::Values(96, 192));

TEST(ScaleBarTest, SmallScalesKeepTheirBar)
{
    // A quarter of the view from about 20 to 100 nautical miles: a coast
    // at 1:649,990 and beyond gets bars of 20, 40 and 60 NM.
    struct Case {
        double scale;
        int height;
        int count;
    } cases[] = {{649990, 900, 2}, {1500000, 900, 4}, {3000000, 900, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const int w = 300, h = c.height;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        auto dc = CDC::FromImage(&image, 96);
        Kiv2QemPaint p;
        const FRect device(0, 0, w, h);
        p.BeginPaint(nullptr, dc.get(), nullptr, nullptr, &device, &device, 0, 96, c.scale);
        p.DrawScaleBar(0, 1);
        const Segments s =
            ReadSegments(image, Rgb(Kiv2QemPaint::kBarLongDayOdd), Rgb(Kiv2QemPaint::kBarLongDayEven));
        ASSERT_EQ(int(s.runs.size()), c.count);
        // Each segment is its round length at the view's scale.
        const double nmPerPixel = 25.4 / 96 * c.scale / 1000 / 1852;
        int unit = 0, count = 0;
        double step = 0;
        // The expected step comes from the same quarter height in NM. At 1:649,990 a pixel is
        // about 0.093 NM, so 225 pixels are about 20.9 NM.
        ASSERT_TRUE(Kiv2QemPaint::ChooseScaleBarLength(2, h / 4 * nmPerPixel, unit, step, count));
        if (count == 1) step /= 2, count = 2;
        EXPECT_GT(count * step, 10);
        for (const auto& run : s.runs) EXPECT_NEAR(run.second, step / nmPerPixel, 2.0);
    }
}

TEST(ScaleBarTest, DrawnOnlyWhenTheModeAsksOrForced)
{
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    {
        QemMgr project(1);
        QImage image(200, 400, QImage::Format_RGB32);
        auto count = [&] {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
            return n;
        };
        // Style 2 asks for the bar and forcing replaces that request, but redraw mode 1 suppresses
        // a bar that only the style asks for.
        struct Case {
            int style, forced, redrawMode, night;
            bool drawn;
        } cases[] = {{0, 0, 0, 0, false},
                     {0, 1, 0, 0, true},
                     {2, 0, 0, 0, true},
                     {2, 0, 1, 0, false},
                     {2, 0, 0, 1, true}};
        for (const Case& c : cases) {
            image.fill(Qt::white);
            auto dc = CDC::FromImage(&image, 96);
            Kiv2QemPaint p;
            const FRect device(0, 0, 200, 400);
            project.GetDispMode()->GetParams()->ScaleBar2 = static_cast<uint8_t>(c.style);
            p.BeginPaint(nullptr, dc.get(), &project, nullptr, &device, &device, 0, 96,
                         ScaleForQuarter(2, 400, 96));
            p.SetDrawOption(c.redrawMode);
            p.NightMode = c.night;
            p.DrawScaleBar(0, c.forced);
            EXPECT_EQ(count() > 0, c.drawn) << c.style << c.forced << c.redrawMode;
            if (c.night) {
                // Longer than 1.1 NM at night: the dark pair.
                bool dark = false;
                for (int y = 0; y < 400 && !dark; ++y)
                    for (int x = 0; x < 100 && !dark; ++x)
                        dark = image.pixel(x, y) == Rgb(Kiv2QemPaint::kBarLongNightEven);
                EXPECT_TRUE(dark);
            }
        }
    }
    QemBase::SetProjectLookup(nullptr);
}

}  // namespace

TEST(ScaleBarTest, StandsInTheChartWhereTheChartIsSmallerThanTheView)
{
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    {
        QemMgr project(1);
        QemLayer* layer = NewPlaneLayer(0, 0, 2000, 2000);
        project.AttachLayer(layer);
        project.SetCurLayer(layer->GetId(), 0);
        project.GetDispMode()->GetParams()->ScaleBar2 = 2;
        // A view twice the chart's size: the chart covers 100..300 of 400.
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        auto dc = CDC::FromImage(&image, 96);
        Kiv2QemPaint p;
        const FRect device(0, 0, 400, 400);
        ZuRotRect view;
        // Centre and size: 4000 units over 400 pixels are 10 units a pixel, so the chart's 2000
        // units take 200 pixels in the middle.
        view.Set(1000, 1000, 4000, 4000);
        p.BeginPaint(nullptr, dc.get(), &project, &view, &device, &device, 0, 96,
                     4000 / (400 / 96.0 * 0.0254));
        p.SetupCurLayerTransform();
        p.DrawScaleBar(0, 0);
        QRect ink;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // QRect takes a width and a height, so 201 includes pixel 300, the chart's far edge.
        EXPECT_TRUE(QRect(100, 100, 201, 201).contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        // At the chart's lower left corner, as it stands at the window's.
        EXPECT_LT(ink.left(), 120);
        // Image rows count downwards: the lowest ink lies within 15 pixels of the chart's lower
        // edge at 300.
        EXPECT_GE(ink.bottom(), 285);
    }
    QemBase::SetProjectLookup(nullptr);
}
