// Steps of the journey for what the chart project carries for printing and
// for the window: the sample chart's notice, a screen overlay of the
// project, stays at the top of the window while the chart zooms and moves.
#include "app/tools/testing/journey.h"

using namespace journey;

namespace {

// The notice's box in the view: its text is drawn 2 pixels a font dot with
// a 4-pixel margin, letters 6 dots apart.
QRect NoticeBox(const QImage& picture)
{
    const int letters = static_cast<int>(std::strlen(SampleChartNames::kNoticeText));
    const int w = 8 + (letters * 6 - 1) * 2, h = 8 + 14;
    return QRect((picture.width() - w) / 2, SampleChartNames::kNoticeInset, w, h);
}

::testing::AssertionResult NoticeDrawn(const QImage& picture)
{
    const QRect box = NoticeBox(picture);
    const QRgb paper = Rgb(SampleChartNames::kNoticePaper), ink = Rgb(SampleChartNames::kNoticeInk);
    // Its paper just inside the border, its border, and its first letter's
    // top dots (the S: dots 1 to 4 of row 0).
    for (const QPoint& p : {box.topLeft() + QPoint(2, 2), box.bottomRight() - QPoint(2, 2)})
        if (!Near(picture.pixel(p), paper, 8))
            return ::testing::AssertionFailure() << "no paper at " << p.x() << "," << p.y();
    if (!Near(picture.pixel(box.left(), box.center().y()), ink, 8))
        return ::testing::AssertionFailure() << "no border";
    if (!Near(picture.pixel(box.left() + 4 + 3, box.top() + 4), ink, 8))
        return ::testing::AssertionFailure() << "no letter";
    // Nothing of it above or below its box.
    if (Near(picture.pixel(box.center().x(), box.bottom() + 3), paper, 8))
        return ::testing::AssertionFailure() << "paper below the box";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(JourneyTest, TheSampleNoticeStaysAtTheTopAsTheChartZoomsAndMoves)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    EXPECT_TRUE(NoticeDrawn(Picture()));
    ASSERT_TRUE(frame_->SendCommand(42401));  // F2: zoom in
    EXPECT_TRUE(NoticeDrawn(Picture()));
    // A drag moves the chart, not the notice.
    const QPoint start(kWidth / 3, kHeight / 2), end = start + QPoint(150, 60);
    QTest::mousePress(&View(), Qt::LeftButton, {}, start);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(&View(), start + (end - start) * i / 10);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, end);
    QApplication::processEvents();
    const QImage moved = Picture();
    EXPECT_TRUE(NoticeDrawn(moved));
    EXPECT_TRUE(PictureAgreesWithChart());
    ASSERT_TRUE(frame_->SendCommand(42101));
}
