// Steps of the journey for what the chart project carries for printing and
// for the window: the sample chart's notice, a screen overlay of the
// project, stays at the top of the window while the chart zooms and moves;
// printed to a PDF file (read back by poppler), the labels, the legend and
// the scale bar stay inside the printed chart.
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

namespace {

// The page of a print to PDF, read back at 100 dpi.
QImage PrintedPage(const QString& pdf, const QString& stem)
{
    QProcess p;
    KivTesting::StartJudge(p, QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, stem});
    p.waitForFinished(60000);
    return QImage(stem + QStringLiteral(".png"));
}

// Pixels darker than paper in a box of the page.
int Ink(const QImage& page, const QRect& box)
{
    int n = 0;
    const QRect r = box.intersected(page.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qGray(page.pixel(x, y)) < 200;
    return n;
}

}  // namespace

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
    Run(300);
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

// Printed fitted to the paper, the chart's furniture stays in the printed
// chart: no label runs past its frame, the scale bar and the legend stand
// inside it, and nothing of them lies over the footer or off the paper.
TEST_F(JourneyTest, PrintedLabelsLegendAndScaleBarStayInsideTheChart)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    const ZuPrinterSetup setup = ZuPdfPrinterSetup(pdf);
    app_->SelectPrinter(&setup, &setup);
    answer_ = [&](QDialog* box) {
        auto* dialog = qobject_cast<CPrintQuickDlg*>(box);
        if (!dialog) return false;
        qobject_cast<QRadioButton*>(GetDlgItem(dialog, CPrintQuickDlg::kModeFit))->click();
        dialog->accept();
        return true;
    };
    auto print = [&](const QString& stem) {
        QFile::remove(pdf);
        EXPECT_EQ(Doc().RunCommand(57607, {}), 1);
        return PrintedPage(pdf, dir.filePath(stem));
    };
    // The whole chart: the window, and so the printed area, is larger than
    // the chart; the labels of 野島埼 at its south edge ran below it.
    ASSERT_TRUE(frame_->SendCommand(42101));
    const QImage whole = print(QStringLiteral("whole"));
    ASSERT_FALSE(whole.isNull());
    const QRect chart = ChartBox(whole);
    ASSERT_GT(chart.width(), whole.width() / 2);
    // Between the chart's frame and the footer line (1.5 cm below): paper.
    EXPECT_EQ(Ink(whole, QRect(chart.left(), chart.bottom() + 3, chart.width(), 40)), 0)
        << "a label below the chart";
    // The scale bar within the chart, not in the white beside it.
    // (the chart's red frame line runs just outside its colours)
    EXPECT_EQ(Ink(whole, QRect(0, chart.top(), chart.left() - 4, chart.height() + 60)), 0)
        << "the scale bar beside the chart";
    EXPECT_GT(Ink(whole, QRect(chart.left(), chart.bottom() - chart.height() / 4, 30, chart.height() / 4)),
              20)
        << "no scale bar at the chart's lower left";

    // Zoomed in once the legend's place lies mostly south of the printed
    // area: it is printed whole inside the chart.
    ASSERT_TRUE(frame_->SendCommand(42401));
    const QImage zoomed = print(QStringLiteral("zoomed"));
    answer_ = nullptr;
    app_->SelectPrinter(nullptr, nullptr);
    ASSERT_FALSE(zoomed.isNull());
    const QRect box = ChartBox(zoomed);
    ASSERT_GT(box.width(), zoomed.width() / 2);
    // Below the chart on the left, where the legend fell: paper down to the
    // page's edge (the footer line starts further right).
    EXPECT_EQ(Ink(zoomed, QRect(0, box.bottom() + 3, box.left() + box.width() / 5, zoomed.height())), 0)
        << "the legend over the footer";
    EXPECT_EQ(Ink(zoomed, QRect(0, box.top(), box.left() - 2, box.height())), 0) << "ink beside the chart";
    // The legend's white ground in the chart (in the corner where it hides
    // least of the chart, which need not be the lower left).
    int white = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            white += Near(zoomed.pixel(x, y), qRgb(255, 255, 255), 4);
    EXPECT_GT(white, box.width() * box.height() / 60) << "no legend in the chart";
    ASSERT_TRUE(frame_->SendCommand(42101));
}
