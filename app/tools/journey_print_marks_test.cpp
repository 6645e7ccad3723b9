// Steps of the journey for printing what the sailor added to the chart: a
// user mark and a route, printed fitted to the paper into the PDF file
// chosen as the printer ("PDF ファイルに出力"), judged by poppler.
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QRadioButton>

#include "app/nav/route_store.h"
#include "app/shell/print_quick_dlg.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "platform/core/testing/judges.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_print.h"

using namespace journey;

namespace {

// The page of the PDF at 100 dpi.
QImage PdfPage(const QString& pdf, const QString& stem)
{
    QProcess p;
    KivTesting::StartJudge(p, QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, stem});
    p.waitForFinished(60000);
    return QImage(stem + QStringLiteral(".png"));
}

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
    Run(100);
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
