// The chart's legend: a picture of the chart project drawn above the chart
// on the open sea of Sagami Bay while the whole chart is in view, and gone
// once the sailor zooms in on the water it stands on.
#include "app/tools/testing/journey.h"

using namespace journey;

namespace {

using namespace SampleChartNames;

// What the painted picture shows inside the legend's frame on the device.
struct LegendPixels {
    int all = 0, white = 0, land = 0, sea = 0, light = 0, ink = 0;
};

// The painted pixels inside a device box, a pixel in from its edges (where
// the legend's own frame lines run).
LegendPixels Count(const QImage& picture, const QRect& box)
{
    LegendPixels n;
    const QRect inner = box.adjusted(2, 2, -2, -2) & picture.rect();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb c = picture.pixel(x, y);
            ++n.all;
            n.white += (c & 0xFFFFFF) == 0xFFFFFF;
            n.land += Near(c, Rgb(kLandColour), 6);
            n.sea += Near(c, Rgb(kSeaColour), 6);
            n.light += Near(c, qRgb(255, 0, 255), 40);
            n.ink += qGray(c) < 96;
        }
    return n;
}

// The legend's frame on the device as the view now maps it.
QRect LegendBox(CKiv2View& view)
{
    _FPOINT a, b;
    EXPECT_TRUE(view.WorldToDevice(_FPOINT(kLegendWest, kLegendNorth), a));
    EXPECT_TRUE(view.WorldToDevice(_FPOINT(kLegendEast, kLegendSouth), b));
    return QRect(QPoint(int(std::lround(a.x)), int(std::lround(a.y))),
                 QPoint(int(std::lround(b.x)), int(std::lround(b.y))))
        .normalized();
}

}  // namespace

TEST_F(JourneyTest, TheWholeChartCarriesItsLegendOnTheOpenSea)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_GT(Scale(), kLegendLargestScale);
    const QImage picture = Picture();
    const QRect box = LegendBox(View());
    ASSERT_TRUE(picture.rect().contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    ASSERT_GT(box.width(), 60);
    ASSERT_GT(box.height(), 40);
    const LegendPixels n = Count(picture, box);
    // White paper under the rows, where the chart has only sea.
    EXPECT_GT(n.white, n.all / 4) << n.white << " of " << n.all;
    // The land and sea fills as their samples, the lighthouse's magenta
    // flare, and dark ink of the title, the captions and the grid.
    EXPECT_GT(n.land, 12);
    EXPECT_GT(n.sea, 12);
    EXPECT_GT(n.light, 3);
    EXPECT_GT(n.ink, 40);
    EXPECT_LT(n.sea, n.all / 2) << "the legend is missing: only sea in its frame";
    // The legend's frame: dark pixels down its left side, sea just outside.
    int frameInk = 0, rows = 0;
    for (int y = box.top() + 3; y < box.bottom() - 3; ++y, ++rows) {
        bool dark = false;
        for (int x = box.left() - 1; x <= box.left() + 2; ++x) dark = dark || qGray(picture.pixel(x, y)) < 96;
        frameInk += dark;
    }
    EXPECT_GT(frameInk, rows * 3 / 4) << frameInk << " of " << rows;
    EXPECT_TRUE(Near(picture.pixel(box.left() - 6, box.center().y()), Rgb(kSeaColour), 12));
    // The rest of the chart is as it was.
    EXPECT_GT(SeaAround(picture, ToScreen(kSagamiOffshore)), 25 * 25 * 2 / 3);
    EXPECT_TRUE(PictureAgreesWithChart());
}

TEST_F(JourneyTest, ZoomedInOnItsWaterTheLegendStepsAside)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    const _FPOINT middle((kLegendWest + kLegendEast) / 2, (kLegendSouth + kLegendNorth) / 2);
    // The legend's water dragged to the middle of the view, then zoomed in
    // on (F2) until the chart is larger than the legend's scale.
    FRect client;
    View().GetClientRectD(client);
    const QPoint from = ToScreen(middle);
    const QPoint to(int(client.CenterX()), int(client.CenterY()));
    QTest::mousePress(&View(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(&View(), from + (to - from) * i / 10);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, to);
    QApplication::processEvents();
    for (int i = 0; i < 6 && Scale() >= kLegendLargestScale; ++i) ASSERT_TRUE(frame_->SendCommand(42401));
    ASSERT_LT(Scale(), kLegendLargestScale);
    const QImage picture = Picture();
    const QRect box = LegendBox(View()) & picture.rect();
    ASSERT_FALSE(box.isEmpty());
    const LegendPixels n = Count(picture, box);
    EXPECT_GT(n.sea, n.all * 9 / 10) << n.sea << " of " << n.all;
    EXPECT_EQ(n.land, 0);
    EXPECT_EQ(n.light, 0);

    // Back to the whole chart: the legend again.
    ASSERT_TRUE(frame_->SendCommand(42101));
    const QImage whole = Picture();
    EXPECT_LT(Count(whole, LegendBox(View())).sea, Count(whole, LegendBox(View())).all / 2);
}
