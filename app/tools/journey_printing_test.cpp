// Steps of the journey for printing: the chart on screen printed from the
// File menu's print command, fitted to the paper, into a PDF file (the
// program's printer when the system has none), judged by poppler.
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QRadioButton>

#include "app/shell/print_quick_dlg.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/dialog_item.h"
#include "platform/core/testing/judges.h"

using namespace journey;

namespace {

QString Tool(const QString& program, const QStringList& args)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST_F(JourneyTest, PrintTheChartToAPdfFittedToThePaper)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    QuickPrint::SetPdfFileAsker([&](QWidget*) { return pdf; });
    // The sailor picks "fitted to the paper" and presses OK.
    bool shown = false;
    answer_ = [&](QDialog* box) {
        auto* dialog = qobject_cast<CPrintQuickDlg*>(box);
        if (!dialog) return false;
        shown = true;
        qobject_cast<QRadioButton*>(GetDlgItem(dialog, CPrintQuickDlg::kModeFit))->click();
        dialog->accept();
        return true;
    };
    EXPECT_EQ(Doc().RunCommand(57607, {}), 1);
    answer_ = nullptr;
    QuickPrint::SetPdfFileAsker(nullptr);
    EXPECT_TRUE(shown);

    const QString info = Tool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
    Tool(QStringLiteral("pdftoppm"),
         {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
          pdf, dir.filePath(QStringLiteral("page"))});
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());

    // The chart's box of land and sea colours on paper stands where it
    // stands on screen, scaled: a point of the chart lies in it at the
    // same fractions.
    using namespace SampleChartNames;
    const QRect box = ChartBox(page);
    ASSERT_GT(box.width(), page.width() / 2);
    const QImage screen = Picture();
    const QRect screenBox = ChartBox(screen);
    // Most of the few pixels round the point have the colour (labels aside).
    auto colourAround = [&](const _FPOINT& world, unsigned colour) {
        const QPoint p = ToScreen(world) - screenBox.topLeft();
        const QPoint q(box.left() + p.x() * box.width() / screenBox.width(),
                       box.top() + p.y() * box.height() / screenBox.height());
        int near = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) near += Near(page.pixel(q + QPoint(dx, dy)), Rgb(colour), 16);
        return near >= 13;
    };
    EXPECT_TRUE(colourAround(kBosoInland, kLandColour));
    EXPECT_TRUE(colourAround(kSagamiOffshore, kSeaColour));
    EXPECT_FALSE(colourAround(kSagamiOffshore, kLandColour));
    // The printed chart keeps the screen's proportions.
    EXPECT_NEAR(double(box.width()) / box.height(), double(screenBox.width()) / screenBox.height(), 0.03);
    // White paper round the map area.
    EXPECT_EQ(page.pixel(2, page.height() / 2) | 0xFF000000, qRgb(255, 255, 255));
}
