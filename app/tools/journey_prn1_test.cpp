// Steps of the journey for the printed page: printed from the File menu
// into a PDF file, as an image and drawn directly, the page's pictures keep
// their pixels (no JPEG) and the footer begins with the chart's title;
// judged by poppler.
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>

#include "app/shell/print_quick_dlg.h"
#include "app/shell/testing/pdf_images.h"
#include "app/tools/testing/journey.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/qem_mgr.h"
#include "platform/ui/dialog_item.h"

using namespace journey;

TEST_F(JourneyTest, PrintedPageKeepsItsPixelsAndNamesTheChart)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    QTemporaryDir dir;
    for (bool asImage : {true, false}) {
        const QString pdf =
            dir.filePath(asImage ? QStringLiteral("image.pdf") : QStringLiteral("direct.pdf"));
        QuickPrint::SetPdfFileAsker([&](QWidget*) { return pdf; });
        // Fitted to the paper, with the image switch as this step wants it.
        answer_ = [&](QDialog* box) {
            auto* dialog = qobject_cast<CPrintQuickDlg*>(box);
            if (!dialog) return false;
            qobject_cast<QRadioButton*>(GetDlgItem(dialog, CPrintQuickDlg::kModeFit))->click();
            auto* image = qobject_cast<QCheckBox*>(GetDlgItem(dialog, CPrintQuickDlg::kImageCheck));
            if (image->isChecked() != asImage) image->click();
            dialog->accept();
            return true;
        };
        EXPECT_EQ(Doc().RunCommand(57607, {}), 1) << asImage;
        answer_ = nullptr;
        QuickPrint::SetPdfFileAsker(nullptr);

        // Every picture of the page is Flate-coded ("image"), never "jpeg".
        const QStringList encodings = PdfImageEncodings(pdf);
        for (const QString& e : encodings) EXPECT_EQ(e, QStringLiteral("image"));
        if (asImage) {
            EXPECT_GE(encodings.size(), 1);
        } else {
            // Drawn directly, the footer is text: the chart's title, then
            // the scale.
            const QString text = QemTesting::RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            const QString title = Doc().GetQemMgr()->GetTitle();
            ASSERT_FALSE(title.isEmpty());
            const qsizetype at = text.indexOf(title);
            EXPECT_GE(at, 0) << text.toStdString();
            EXPECT_GT(text.indexOf(QStringLiteral("SCALE: 1/"), at), at) << text.toStdString();
        }
    }
}
