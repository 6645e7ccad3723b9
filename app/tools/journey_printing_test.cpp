// Steps of the journey for printing, each judged by poppler on the PDF file
// the print makes (the program's printer when the system has none): the chart
// on screen printed from the File menu, fitted to the paper; the printed
// page keeps its pictures' pixels (no JPEG) and its footer begins with the
// chart's title, as an image and drawn directly; a user mark and a route
// printed with their symbols into the PDF file chosen as the printer ("PDF
// ファイルに出力"); the labels, the legend and the scale bar stay inside the
// printed chart.
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>

#include "app/nav/route_store.h"
#include "app/shell/print_quick_dlg.h"
#include "app/shell/testing/pdf_images.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "app/tools/testing/pdf_page.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/testing/judges.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_print.h"

using namespace journey;

namespace {

QString Tool(const QString& program, const QStringList& args)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The quick-print dialog answered "fitted to the paper", the chart printed
// as an image or not, and OK.
std::function<bool(QDialog*)> FitToPaper(bool asImage)
{
    return [asImage](QDialog* box) {
        auto* dialog = qobject_cast<CPrintQuickDlg*>(box);
        if (!dialog) return false;
        qobject_cast<QRadioButton*>(GetDlgItem(dialog, CPrintQuickDlg::kModeFit))->click();
        auto* image = qobject_cast<QCheckBox*>(GetDlgItem(dialog, CPrintQuickDlg::kImageCheck));
        if (image->isChecked() != asImage) image->click();
        dialog->accept();
        return true;
    };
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

TEST_F(JourneyTest, PrintedPageKeepsItsPixelsAndNamesTheChart)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    QTemporaryDir dir;
    for (bool asImage : {true, false}) {
        const QString pdf =
            dir.filePath(asImage ? QStringLiteral("image.pdf") : QStringLiteral("direct.pdf"));
        QuickPrint::SetPdfFileAsker([&](QWidget*) { return pdf; });
        // Fitted to the paper, with the image switch as this step wants it.
        answer_ = FitToPaper(asImage);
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

namespace {

// Pixels that differ between two pages in the box.
int Changed(const QImage& a, const QImage& b, const QRect& box)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (a.rect().contains(x, y) && !Near(a.pixel(x, y), b.pixel(x, y), 12)) ++n;
    return n;
}

}  // namespace

TEST_F(JourneyTest, MarksAndWaypointsPrintedWithTheirSymbolsIntoTheChosenPdfFile)
{
    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_TRUE(frame_->SendCommand(42401));  // F2: zoom in
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("海図.pdf"));
    // The printer chosen in the set-up: the PDF file, with its name. The
    // print goes there without asking again.
    const ZuPrinterSetup setup = ZuPdfPrinterSetup(pdf);
    app_->SelectPrinter(&setup, &setup);
    int asked = 0;
    QuickPrint::SetPdfFileAsker([&](QWidget*) {
        ++asked;
        return QString();
    });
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
        return PdfPage(pdf, dir.filePath(stem));
    };
    const QImage before = print(QStringLiteral("before"));
    ASSERT_FALSE(before.isNull()) << "nothing written to the chosen file";
    EXPECT_EQ(asked, 0);

    // A mark and a two-leg route in open water, as the sailor adds them.
    const _FPOINT mark(139.70, 35.17), wp1(139.76, 35.21), wp2(139.80, 35.15);
    ASSERT_EQ(Doc().AddUserMark(mark, QStringLiteral("釣り場"), QString(), QString()), 1);
    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    RouteStore& store = parts->Data().Routes();
    KivRoute route;
    route.valid = 1;
    route.name = QStringLiteral("印刷の確認");
    for (const _FPOINT& p : {wp1, wp2}) {
        RouteWayPoint w;
        w.valid = 1;
        w.pos = p;
        w.name = QStringLiteral("WP%1").arg(store.GetWayPointCount() + 1);
        store.wayPoints.push_back(w);
        route.wayPoints.push_back(store.GetWayPointCount());
    }
    store.routes.push_back(route);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage screen = Picture();
    const QImage after = print(QStringLiteral("after"));
    answer_ = nullptr;
    QuickPrint::SetPdfFileAsker(nullptr);
    ASSERT_FALSE(after.isNull());
    ASSERT_EQ(after.size(), before.size());

    // Where a point of the screen lies on paper: the chart box scaled.
    const QRect paperBox = ChartBox(after), screenBox = ChartBox(screen);
    ASSERT_GT(paperBox.width(), after.width() / 2);
    auto onPaper = [&](const _FPOINT& world) {
        const QPoint p = ToScreen(world) - screenBox.topLeft();
        return QPoint(paperBox.left() + p.x() * paperBox.width() / screenBox.width(),
                      paperBox.top() + p.y() * paperBox.height() / screenBox.height());
    };
    // The symbols' left halves (labels lie to the right, the route leaves
    // the first waypoint to the right): ink of a ring of screen size, as
    // on screen, not a dot too small to see.
    const double k = paperBox.width() / double(screenBox.width());
    const int half = std::max(4, int(std::lround(9 * k)));
    for (const _FPOINT& p : {mark, wp1}) {
        const QPoint at = onPaper(p);
        const QRect left(at.x() - half, at.y() - half, half - 1, 2 * half);
        EXPECT_GT(Changed(before, after, left), 6) << "no symbol at " << at.x() << "," << at.y();
    }
    // Nothing of the labels past the chart's frame: the page beside the
    // chart is white (on the left above the legend, which the page's own
    // pass puts at the page's lower left corner).
    const QRect page = after.rect();
    const QRect leftMargin(page.left(), paperBox.top(), paperBox.left() - 1 - page.left(),
                           paperBox.height() * 3 / 4);
    const QRect rightMargin(paperBox.right() + 2, paperBox.top(), page.right() - paperBox.right() - 2,
                            paperBox.height());
    for (const QRect& margin : {leftMargin, rightMargin}) {
        int ink = 0;
        for (int y = margin.top(); y <= margin.bottom(); ++y)
            for (int x = margin.left(); x <= margin.right(); ++x) ink += qGray(after.pixel(x, y)) < 240;
        EXPECT_EQ(ink, 0) << "ink beside the chart at x " << margin.left();
    }

    // Back as the other steps expect: the route and the mark gone again.
    store.routes.pop_back();
    store.wayPoints.resize(store.wayPoints.size() - 2);
    auto& marks = parts->Data().UserMarks();
    for (int i = 0; i < marks.GetCount(); ++i)
        if (marks.GetAt(i).name == QStringLiteral("釣り場")) marks.GetAt(i).valid = 0;
    app_->SelectPrinter(nullptr, nullptr);
    Doc().RefreshView(1);
}

namespace {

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
// Printed fitted to the paper, the chart's furniture stays in the printed
// chart: no label runs past its frame, the scale bar and the legend stand
// inside it, and nothing of them lies over the footer or off the paper.
TEST_F(JourneyTest, PrintedLabelsLegendAndScaleBarStayInsideTheChart)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    const ZuPrinterSetup setup = ZuPdfPrinterSetup(pdf);
    app_->SelectPrinter(&setup, &setup);
    // Both ways the dialog prints: the chart drawn as an image, and drawn
    // straight onto the page.
    for (const bool asImage : {true, false}) {
        SCOPED_TRACE(asImage ? "printed as an image" : "printed directly");
        answer_ = FitToPaper(asImage);
        auto print = [&](const QString& stem) {
            QFile::remove(pdf);
            EXPECT_EQ(Doc().RunCommand(57607, {}), 1);
            return PdfPage(pdf, dir.filePath(stem));
        };
        const QString kind = asImage ? QStringLiteral("image-") : QStringLiteral("direct-");
        // The whole chart: the window, and so the printed area, is larger than
        // the chart; the labels of 野島埼 at its south edge ran below it.
        ASSERT_TRUE(frame_->SendCommand(42101));
        const QImage whole = print(kind + QStringLiteral("whole"));
        ASSERT_FALSE(whole.isNull());
        const QRect chart = ChartBox(whole);
        ASSERT_GT(chart.width(), whole.width() / 2);
        // Between the chart's frame and the footer line (1.5 cm below): paper.
        // (the frame's lines take the first rows below the chart's colours:
        // three when the page is drawn straight, whose lines pdftoppm smooths)
        EXPECT_EQ(Ink(whole, QRect(chart.left(), chart.bottom() + 6, chart.width(), 40)), 0)
            << "a label below the chart";
        // The scale bar within the chart, not in the white beside it.
        // (the chart's red frame line runs just outside its colours)
        EXPECT_EQ(Ink(whole, QRect(0, chart.top(), chart.left() - 4, chart.height() + 60)), 0)
            << "the scale bar beside the chart";
        EXPECT_GT(
            Ink(whole, QRect(chart.left(), chart.bottom() - chart.height() / 4, 30, chart.height() / 4)), 20)
            << "no scale bar at the chart's lower left";

        // Zoomed in once the legend's place lies mostly south of the printed
        // area: it is printed whole inside the chart.
        ASSERT_TRUE(frame_->SendCommand(42401));
        const QImage zoomed = print(kind + QStringLiteral("zoomed"));
        ASSERT_FALSE(zoomed.isNull());
        const QRect box = ChartBox(zoomed);
        ASSERT_GT(box.width(), zoomed.width() / 2);
        // Below the chart on the left, where the legend fell: paper down to the
        // page's edge (the footer line starts further right).
        EXPECT_EQ(Ink(zoomed, QRect(0, box.bottom() + 3, box.left() + box.width() / 5, zoomed.height())), 0)
            << "the legend over the footer";
        EXPECT_EQ(Ink(zoomed, QRect(0, box.top(), box.left() - 2, box.height())), 0)
            << "ink beside the chart";
        // The legend's white ground in the chart (in the corner where it hides
        // least of the chart, which need not be the lower left).
        int white = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                white += Near(zoomed.pixel(x, y), qRgb(255, 255, 255), 4);
        EXPECT_GT(white, box.width() * box.height() / 60) << "no legend in the chart";
    }
    answer_ = nullptr;
    app_->SelectPrinter(nullptr, nullptr);
    ASSERT_TRUE(frame_->SendCommand(42101));
}
