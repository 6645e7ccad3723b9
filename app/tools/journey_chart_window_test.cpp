// Steps of the journey for what the window shows over the chart: the sample
// chart's notice, a screen overlay of the project, stays at the top of the
// window while the chart zooms and moves; at the largest font size the
// labels stay inside the chart.
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QRadioButton>

#include "app/shell/print_quick_dlg.h"
#include "app/tools/testing/journey.h"
#include "platform/core/testing/judges.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_print.h"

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

// On screen too, with the window larger than the whole chart and the
// largest labels: none runs past the chart's frame into the white below it
// (the kept picture the window shows was painted without the frame).
TEST_F(JourneyTest, LabelsOnScreenStayInsideTheChartAtTheLargestFontSize)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    const int size = ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("FontSize"), 0);
    const int size2 = ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("FontSize2"), 1);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("FontSize2"), 4);
    Doc().ApplyFontSize(4);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage picture = Picture();
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("FontSize2"), size2);
    Doc().ApplyFontSize(size);
    Doc().RefreshView(1);
    const QRect chart = ChartBox(picture);
    ASSERT_GT(chart.width(), picture.width() / 2);
    ASSERT_LT(chart.bottom(), picture.height() - 20) << "the chart fills the window";
    int ink = 0;
    for (int y = chart.bottom() + 3; y < picture.height(); ++y)
        for (int x = chart.left(); x <= chart.right(); ++x) ink += qGray(picture.pixel(x, y)) < 200;
    EXPECT_EQ(ink, 0) << "labels below the chart";
}
