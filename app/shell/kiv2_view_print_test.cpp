#include <QtCore/QProcess>
#include <cstring>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include "app/shell/kiv2_doc.h"
#include "app/shell/main_frame.h"
#include "app/shell/qem_status_bar.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "app/shell/print_quick_dlg.h"
#include "app/shell/testing/pdf_images.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/print/win_print_info.h"
#include "engine/project/qem_picture.h"
#include "engine/raster/raster_services.h"
#include "util/gfx/zu_dib.h"
#include "util/ui/zu_edits.h"
#include "engine/raster/qem_image.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi_manager.h"
#include "platform/core/testing/judges.h"

namespace {

constexpr QRgb kSea = qRgb(0, 0x80, 0xFF);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// A page printer of A4 at 100 dpi writing PDF.
std::unique_ptr<QPrinter> PdfPrinter(const QString& path = QString())
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(100);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer->setPrinterName(QStringLiteral("PDF"));
    if (!path.isEmpty()) printer->setOutputFileName(path);
    return printer;
}

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A 24-bit page image's pixel (bottom-up rows).
QRgb PixelOf(QemImage& image, int x, int y)
{
    const uint8_t* row = image.GetBits() + int64_t(image.GetHeight() - 1 - y) * image.GetRowBytes();
    return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

class ViewPrintTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        QuickPrint::SetPrinterFactory([] { return PdfPrinter(); });
        doc_real_.SetMessageBox([this](const QString& text, unsigned) { told_ << text; });
    }
    void TearDown() override
    {
        QuickPrint::SetPrinterFactory(nullptr);
        QuickPrint::SetPdfFileAsker(nullptr);
        if (view_) view_->SetDocument(nullptr);
        view_.reset();
        ViewTest::TearDown();
    }
    // A 2 km square chart whose background brush paints the sea, on a view
    // of 300 x 200 pixels, with the real document.
    CKiv2View& Attach(const std::function<void(QemMgr&, QemLayer*)>& more = {})
    {
        QemLayer* layer = AddPlaneLayer(0, 0, 2000, 2000);
        if (more) more(*project_, layer);
        auto* palette = new RenderParams;
        PolBrush brush;
        brush.Range0 = 200;
        brush.Range1 = 200;
        brush.Color = 0xFF8000;  // BGR of kSea
        palette->PolBrushes().push_back(PolBrushEntry(brush));
        project_->SetSystemPaletteObject(palette);
        AttachToDocument(doc_real_);
        view_->SetClientRect(FRect(0, 0, 299, 199), 0, 0);
        const ViewPos pos = MakePos(1000, 1000, 600, 400);
        view_->SetViewPos(pos, 0);
        return *view_;
    }
    // A page of the view's area: the map area mapW x mapH pixels at dpi.
    static WinPrintInfo Settings(double mapW, double mapH, int dpi)
    {
        WinPrintInfo s;
        s.SizeX = mapW / dpi * 25.4;
        s.SizeY = mapH / dpi * 25.4;
        s.PrintViewRect.Set(1000, 1000, 600, 400);
        s.ScaleDenomi = 10000;
        return s;
    }

    // A 400 x 400 white page at 96 dpi printed with `s`.
    static QImage PrintedPage(CKiv2View& view, const WinPrintInfo& s)
    {
        QImage page(400, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        auto dc = CDC::FromImage(&page, 96);
        EXPECT_TRUE(view.DrawPrintPage(dc.get(), 0, 400, 400, 96, s));
        return page;
    }

    // Land of brush key 1 (kLand) over the rectangle, in its own layer
    // style "Fills" of `project`'s display mode.
    static void AddLand(QemMgr& project, QemLayer* layer, double x0, double y0, double x1, double y1)
    {
        DispModeParams& p = *project.GetDispMode()->GetParams();
        p.Foreground.PolFill = p.Background.PolFill = 1;
        if (!project.FindRenderParams(QStringLiteral("Fills"))) {
            auto* params = new RenderParams;
            params->SetTitle(QStringLiteral("Fills"));
            PolBrush brush;
            brush.Range0 = brush.Range1 = 1;
            brush.Color = 0x0000C0;  // BGR of kLand
            params->AddPolBrushes(&brush, 1, false);
            project.AddRenderParams(params);
        }
        LayerDisp disp = *layer->GetLayerDisp(3, 0);
        disp.LDShape[0] = 1;
        layer->SetLayerDisp(3, 0, disp);
        layer->SetRenderTitle(3, QStringLiteral("Fills"));
        QemDb* db = layer->GetElmDb(3);
        if (!db || db->GetFieldCount() == 0) {
            db = new QemDb;
            db->AddField(kFieldInteger, 0, 0);
            db->GetField(0)->RenderKey = 1;
            layer->SetElmDb(3, db, 1);
        }
        const _FPOINT ring[] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
        int32_t arc = layer->AddArc(ring, 5, -1);
        const int32_t pol = layer->AddPol(&arc, 1, -1, 0);
        db->SetValueInt(0, pol, 1);
    }

    // A frame template's 100 x 80 mm sheet (1 data unit a millimetre) with a
    // title block of land 20 mm deep beyond its bottom edge.
    static void SheetWithTitleBlock(QemMgr& templ)
    {
        auto* sheet = new QemLayer;
        sheet->SetTitle(QStringLiteral("sheet"));
        CoordInfoRecord r = sheet->Rec();
        r.Type = CoordInfo::kPaper;
        r.PaperScaleDenomi = 1000;
        r.PaperSize = {100, 80};
        sheet->SetRecord(r);
        templ.AttachLayer(sheet);
        templ.SetCurLayer(sheet->GetId(), 0);
        AddLand(templ, sheet, 0, -20, 100, -2);
    }

    CKiv2Doc doc_real_;
    QStringList told_;
};

constexpr QRgb kLand = qRgb(0xC0, 0, 0);

TEST_F(ViewPrintTest, MapAreaPlacedByCenterModeAndWhiteAround)
{
    CKiv2View& view = Attach();
    struct Case {
        int mode;
        int x0, y0;  // the map area's top-left pixel
    } cases[] = {{1, 100, 75}, {0, 1, 1}, {2, 1, 1}, {6, 100, 75}, {10, 199, 149}, {11, 0, 0}};
    for (const Case& c : cases) {
        WinPrintInfo s = Settings(200, 150, 96);
        s.CenterMode = c.mode;
        QImage page(400, 300, QImage::Format_RGB32);
        page.fill(Qt::black);
        {
            auto dc = CDC::FromImage(&page, 96);
            ASSERT_TRUE(view.DrawPrintPage(dc.get(), 0, 400, 300, 96, s)) << c.mode;
        }
        EXPECT_EQ(page.pixel(c.x0 + 2, c.y0 + 2), kSea) << c.mode;
        EXPECT_EQ(page.pixel(c.x0 + 197, c.y0 + 100), kSea) << c.mode;
        if (c.x0 > 1) {
            EXPECT_EQ(page.pixel(c.x0 - 2, c.y0 + 50), kWhite) << c.mode;
        }
        if (c.x0 + 203 < 400) {
            EXPECT_EQ(page.pixel(c.x0 + 203, c.y0 + 50), kWhite) << c.mode;
        }
    }
}

TEST_F(ViewPrintTest, FooterOnlyWithItsSwitchesAndCreditAlways)
{
    CKiv2View& view = Attach();
    auto darkBelow = [&](int footerScale, int pt, int footerTitle = 0) {
        WinPrintInfo s = Settings(300, 200, 96);
        s.FooterScale = footerScale;
        s.FooterTitle = footerTitle;
        s.pt = pt;
        const QImage page = PrintedPage(view, s);
        // The strip below the map area, left of the publisher line's start.
        int dark = 0;
        for (int y = 301; y < 318; ++y)
            for (int x = 50; x < 180; ++x) dark += qGray(page.pixel(x, y)) < 250;
        return dark;
    };
    EXPECT_EQ(darkBelow(0, 9), 0);
    EXPECT_GT(darkBelow(1, 9), 20);
    // The title switch alone prints the chart's title there; an empty
    // title prints nothing.
    const QString title = QStringLiteral("東京湾浦賀水道相模湾");
    view.GetQemMgr()->SetTitle(&title);
    EXPECT_GT(darkBelow(0, 9, 1), 20);
    const QString none;
    view.GetQemMgr()->SetTitle(&none);
    EXPECT_EQ(darkBelow(0, 9, 1), 0);
    WinPrintInfo s = Settings(300, 200, 96);
    QImage page(400, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    auto dc = CDC::FromImage(&page, 96);
    EXPECT_FALSE(view.DrawPrintFooter(dc.get(), s, 200, 300, 96));
    // The product name above the map area, the publisher line below it.
    int above = 0, publisher = 0;
    view.DrawPrintPage(dc.get(), 0, 400, 400, 96, s);
    for (int y = 70; y < 100; ++y)
        for (int x = 100; x < 300; ++x) above += qGray(page.pixel(x, y)) < 128;
    for (int y = 300; y < 360; ++y)
        for (int x = 250; x < 400; ++x) publisher += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(above, 10);
    EXPECT_GT(publisher, 10);
}

TEST_F(ViewPrintTest, FooterAndPublisherLineStayWholeWhenTheMapAreaReachesThePaperFoot)
{
    CKiv2View& view = Attach();
    // Rows with black ink in the columns [x0, x1) from row `from` down.
    auto inkRows = [](const QImage& page, int x0, int x1, int from) {
        int rows = 0, last = -1;
        for (int y = from; y < page.height(); ++y)
            for (int x = x0; x < x1; ++x) {
                const QRgb c = page.pixel(x, y);
                if (qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100) {
                    ++rows;
                    last = y;
                    break;
                }
            }
        return std::pair{rows, last};
    };
    auto page = [&](double mapH, int pt, int footerScale) {
        WinPrintInfo s = Settings(400, mapH, 96);
        s.CenterMode = 11;
        s.FooterScale = footerScale;
        s.pt = pt;
        return PrintedPage(view, s);
    };
    // The publisher line (two thirds across) where a short map area leaves
    // it room, and where the map area runs to the paper's foot: whole both
    // times, inside the paper.
    const auto roomy = inkRows(page(250, 9, 0), 280, 400, 250);
    const auto full = inkRows(page(400, 9, 0), 280, 400, 300);
    EXPECT_GT(roomy.first, 8);
    EXPECT_EQ(full.first, roomy.first);
    EXPECT_LT(full.second, 399);
    // A large footer size: the footer ends inside the paper with all its
    // ink, as drawn where it has room.
    WinPrintInfo s = Settings(400, 400, 96);
    s.FooterScale = 1;
    s.pt = 48;
    QImage alone(400, 400, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        auto dc = CDC::FromImage(&alone, 96);
        ASSERT_TRUE(view.DrawPrintFooter(dc.get(), s, 200, 100, 96));
    }
    const auto whole = inkRows(alone, 150, 250, 0);
    const auto footer = inkRows(page(400, 48, 1), 150, 250, 300);
    EXPECT_GT(whole.first, 20);
    EXPECT_EQ(footer.first, whole.first);
    EXPECT_LT(footer.second, 399);
}

TEST_F(ViewPrintTest, BandHeightsIn64BitsAndRoundedTo32Lines)
{
    const int64_t budget = 16ll << 20;
    // A page shorter than one band is one band.
    EXPECT_EQ(CKiv2View::BandLines(800, 600, 24, 1, budget), 600);
    // 2400 x 2400 x 3 bytes is two bands of 1216 lines (1200 up to 32).
    EXPECT_EQ(CKiv2View::BandLines(2400, 2400, 24, 1, budget), 1216);
    // A0 at 1200 dpi has 2,231,868,036 pixels, past 32 bits: 400 bands of
    // 140 lines, 160 once rounded, never one page-sized band.
    EXPECT_EQ(CKiv2View::BandLines(39732, 56173, 24, 1, budget), 160);
    // A quarter of the resolution: a sixteenth of the pixels.
    EXPECT_EQ(CKiv2View::BandLines(39732 / 4, 56173 / 4, 24, 1, budget), 576);
    // Probed sections: doubling from 128 lines within the limit, half the
    // first that does not fit; 64 when not even 128 lines can be made.
    struct Probe {
        int width, bits, limitMb, lines;
    } probes[] = {
        {1000, 24, 8, 2048}, {1000, 32, 8, 2048}, {1000, 8, 8, 8192}, {1000, 24, 0, 64}, {0, 24, 8, 64}};
    CDC screen;
    for (const Probe& p : probes)
        EXPECT_EQ(CKiv2View::ProbeBandLines(&screen, p.width, p.bits, p.limitMb), p.lines)
            << p.width << " " << p.bits;
}

TEST_F(ViewPrintTest, PageImageInBandsEqualsTheOneBandPage)
{
    // Land across the seam, its edges slanted and anti-aliased.
    CKiv2View& view =
        Attach([](QemMgr& project, QemLayer* layer) { AddLand(project, layer, 900, 900, 1200, 1100); });
    ZuGdiManager::GetInstance()->Start();
    // 3000 x 3000 at 24 bits exceeds the 24 MiB page budget: two bands of
    // 1504 lines; a band limit of 256 MiB (128 for a turned area) takes the
    // page in one.
    WinPrintInfo s = Settings(2000, 1500, 300);
    s.PrintViewRect.angle = 0.4;
    s.PrinterSizeX = 3000;
    s.PrinterSizeY = 3000;
    s.PrinterReso = 300;
    EXPECT_EQ(CKiv2View::BandLines(3000, 3000, 24, 1, 24ll << 20), 1504);
    std::unique_ptr<QemImage> banded = view.RenderPageImage(s);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("MaxBandMB"), 256);
    std::unique_ptr<QemImage> whole = view.RenderPageImage(s);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("MaxBandMB"), 0);
    ZuGdiManager::GetInstance()->Stop();
    ASSERT_TRUE(banded && whole);
    ASSERT_EQ(banded->GetRowBytes(), whole->GetRowBytes());
    EXPECT_EQ(std::memcmp(banded->GetBits(), whole->GetBits(), size_t(banded->GetRowBytes() * 3000)), 0);
    EXPECT_EQ(banded->GetDpi(), 300);
    // Across the seam at row 1504 the land and the sea go on; white beside.
    EXPECT_EQ(PixelOf(*banded, 1500, 1503), kLand);
    EXPECT_EQ(PixelOf(*banded, 1500, 1504), kLand);
    EXPECT_EQ(PixelOf(*banded, 700, 1504), kSea);
    EXPECT_EQ(PixelOf(*banded, 100, 1504), kWhite);
}

TEST_F(ViewPrintTest, ImageOutputToFileWithSizeAndDensity)
{
    CKiv2View& view = Attach();
    QTemporaryDir dir;
    WinPrintInfo s = Settings(400, 300, 200);
    s.BitmapPrinter = 1;
    s.FileOut = 1;
    s.PrinterSizeX = 400;
    s.PrinterSizeY = 300;
    s.PrinterReso = 200;
    s.ImageOut = 1;  // ignored for image output
    s.PathName = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(view.PrintView(nullptr, s));
    const QString facts = RunTool(QStringLiteral("identify"),
                                  {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                                   QStringLiteral("-format"), QStringLiteral("%w %h %x"), s.PathName});
    EXPECT_TRUE(facts.startsWith(QStringLiteral("400 300 200"))) << facts.toStdString();
    // Neither the clipboard nor a file: rendered and thrown away.
    s.FileOut = 0;
    s.PathName = QStringLiteral("@clipboard@");
    EXPECT_FALSE(view.PrintView(nullptr, s));
}

// The image of the quick print is the map area with, round it, what the
// printed page holds round it: nothing of the title, footer or credit over
// the chart, nothing cut by the image's edges; centred to the nearest pixel.
TEST_F(ViewPrintTest, ImageHoldsTheChartWithTitleFooterAndCreditRoundIt)
{
    CKiv2View& view = Attach();
    const QString title = QStringLiteral("東京湾浦賀水道相模湾");
    view.GetQemMgr()->SetTitle(&title);
    for (int dpi : {100, 200}) {
        SCOPED_TRACE(dpi);
        WinPrintInfo s = Settings(758.1 * dpi / 100, 505.3 * dpi / 100, dpi);
        s.FooterTitle = s.FooterDate = s.FooterScale = 1;
        s.pt = 9;
        s.CenterMode = 1;
        const QSize size = QuickPrint::ImagePageSize(s.SizeX, s.SizeY, dpi);
        s.PrinterSizeX = size.width();
        s.PrinterSizeY = size.height();
        s.PrinterReso = dpi;
        std::unique_ptr<QemImage> image = view.RenderPageImage(s);
        ASSERT_NE(image, nullptr);
        const int w = image->GetWidth(), h = image->GetHeight();
        const double mapW = s.SizeX / 25.4 * dpi, mapH = s.SizeY / 25.4 * dpi;
        const int x0 = int(std::lround((w - mapW) / 2)), y0 = int(std::lround((h - mapH) / 2));
        const int x1 = int(std::lround(x0 + mapW)), y1 = int(std::lround(y0 + mapH));
        int blanked = 0, above = 0, below = 0, edge = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = PixelOf(*image, x, y);
                const bool inside = x >= x0 + 1 && x < x1 - 1 && y >= y0 + 1 && y < y1 - 1;
                if (inside) blanked += c != kSea;
                const bool dark = qGray(c) < 128;
                if (!inside && dark && y < y0) ++above;
                if (!inside && dark && y > y1) ++below;
                if (dark && (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)) ++edge;
            }
        EXPECT_EQ(blanked, 0);
        EXPECT_GT(above, 10);   // the product name
        EXPECT_GT(below, 100);  // footer and publisher
        EXPECT_EQ(edge, 0);     // nothing cut
        // The area's left edge at the nearest pixel: sea from it, white before.
        EXPECT_EQ(PixelOf(*image, x0, y0 + 50), kSea);
        EXPECT_EQ(PixelOf(*image, x0 - 1, y0 + 50), kWhite);
    }
}

TEST_F(ViewPrintTest, PrintJobToPdfIsOnePageWithTheChart)
{
    CKiv2View& view = Attach();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    for (int banded : {0, 1}) {
        auto printer = PdfPrinter(pdf);
        WinPrintInfo s = Settings(600, 400, 100);
        s.ImageOut = banded;
        {
            auto dc = CDC::FromDevice(printer.get());
            dc->SetPrinting(true);
            ASSERT_TRUE(view.PrintView(dc.get(), s)) << banded;
        }
        const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)")))
            << info.toStdString();  // A4 in points
        EXPECT_EQ(KivTesting::ExecuteJudge(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}), 0);
        // Page images (a banded page is nothing else) are stored without
        // loss: poppler names Flate-coded ones "image", JPEG ones "jpeg".
        const QStringList encodings = PdfImageEncodings(pdf);
        for (const QString& e : encodings) EXPECT_EQ(e, QStringLiteral("image")) << banded;
        if (banded) {
            EXPECT_GE(encodings.size(), 1);
        }
        const QString png = dir.filePath(QStringLiteral("page"));
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), pdf, png});
        QImage page(png + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        const QPoint centre(page.width() / 2, page.height() / 2);
        const QRgb c = page.pixel(centre);
        EXPECT_LT(std::abs(qRed(c) - 0), 8) << banded;
        EXPECT_LT(std::abs(qGreen(c) - 0x80), 8) << banded;
        EXPECT_LT(std::abs(qBlue(c) - 0xFF), 8) << banded;
        EXPECT_EQ(page.pixel(centre.x() - 310, centre.y()) | 0xFF000000, kWhite) << banded;
        EXPECT_EQ(page.pixel(centre.x(), centre.y() + 210) | 0xFF000000, kWhite) << banded;
    }
}

// ---- the dialog ----

TEST_F(ViewPrintTest, FittedScaleRounding)
{
    struct Case {
        double in, out;
    } cases[] = {{12345.678, 12346}, {56.789, 56.79}, {5.4321, 5.432}, {100.5, 101}, {10.005, 10.01}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CPrintQuickDlg::RoundFittedScale(c.in), c.out) << c.in;
}

TEST_F(ViewPrintTest, DialogModesSizeLineAndHistory)
{
    Attach();
    ZuProfile::WriteInt(QStringLiteral("PrintQuickDlg"), QStringLiteral("ScaleHist1"), 25000);
    ZuProfile::WriteInt(QStringLiteral("PrintQuickDlg"), QStringLiteral("ScaleHist2"), 5000);
    CPrintQuickDlg dialog;
    ASSERT_TRUE(dialog.SetDocument(&doc_real_));
    dialog.resize(700, 500);
    dialog.show();
    QApplication::processEvents();
    QString name;
    int dpi = 0, horz = 0, vert = 0;
    ASSERT_TRUE(QuickPrint::PrinterFacts(name, dpi, horz, vert));
    const double paperW = horz * 25.4 / dpi, paperH = vert * 25.4 / dpi;
    ViewPos pos;
    view_->GetViewPos(pos);
    // Mode 0 at 1:25000: the view's 600 m are 24 mm on paper, inside A4.
    dialog.GetPreview()->OnPaint();
    EXPECT_EQ(dialog.GetSizeLineText(), QString::asprintf("データ印刷可能最大サイズ %5.2f  %5.2f mm ",
                                                          int(paperW * 10) / 10.0, int(paperH * 10) / 10.0));
    // The pane shows the paper with the page drawn small in the map area.
    const QImage& preview = dialog.GetPreview()->GetPicture();
    const QPoint middle(preview.width() / 2, preview.height() / 2);
    EXPECT_EQ(preview.pixel(middle), kSea);
    EXPECT_EQ(preview.pixel(middle + QPoint(0, preview.height() / 4)), kWhite);
    WinPrintInfo out;
    dialog.GetPrintInfo(out, 0);
    EXPECT_NEAR(out.SizeX, pos.width / 25, 1e-6);
    EXPECT_NEAR(out.SizeY, pos.height / 25, 1e-6);
    EXPECT_EQ(out.ScaleDenomi, 25000);
    // 1:1000 makes the area 600 mm wide: over the paper.
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(&dialog, CPrintQuickDlg::kScaleEdit));
    edit->setText(QStringLiteral("1000"));
    EXPECT_TRUE(dialog.IsTimerActive());
    // Printed at once, before the preview's pause: the new scale's geometry.
    dialog.GetPrintInfo(out, 0);
    EXPECT_NEAR(out.SizeX, pos.width, 1e-6);
    dialog.Refresh();
    dialog.GetPreview()->OnPaint();
    EXPECT_TRUE(dialog.GetSizeLineText().endsWith(QStringLiteral("をオーバーしています")));
    // Mode 1 fits the paper's width and writes the fitted scale; the scale edit is off.
    qobject_cast<QRadioButton*>(GetDlgItem(&dialog, CPrintQuickDlg::kModeFit))->click();
    EXPECT_FALSE(edit->isEnabled());
    dialog.GetPreview()->OnPaint();
    dialog.GetPrintInfo(out, 0);
    EXPECT_NEAR(out.SizeX, paperW * 0.95, 1e-6);
    EXPECT_EQ(out.ScaleDenomi, std::round(pos.width * 1000 / (paperW * 0.95)));
    EXPECT_EQ(edit->text().toDouble(), dialog.GetScale());
    // Mode 2 keeps the centre and fills the paper at 1:5000.
    qobject_cast<QRadioButton*>(GetDlgItem(&dialog, CPrintQuickDlg::kModeCentre))->click();
    dialog.OnScaleMenuItem(CPrintQuickDlg::kPresetBase + 1);
    EXPECT_FALSE(dialog.IsTimerActive());
    dialog.GetPrintInfo(out, 0);
    EXPECT_NEAR(out.PrintViewRect.width, paperW * 0.95 * 5, 1e-6);
    EXPECT_EQ(out.PrintViewRect.cx, pos.cx);
    // Back to mode 0: the view's own area again.
    qobject_cast<QRadioButton*>(GetDlgItem(&dialog, CPrintQuickDlg::kModeScale))->click();
    dialog.GetPrintInfo(out, 0);
    EXPECT_NEAR(out.PrintViewRect.width, pos.width, 1e-6);
    // The history: newest first, near entries replaced, below 1 not kept.
    EXPECT_EQ(dialog.GetHistory().front(), 5000);
    dialog.SetScale(24999.5);
    dialog.GetPrintInfo(out, 0);
    dialog.SetScale(25001);
    dialog.GetPrintInfo(out, 0);
    EXPECT_EQ(std::count(dialog.GetHistory().begin(), dialog.GetHistory().end(), 25000), 0);
    EXPECT_EQ(dialog.GetHistory().front(), 25001);
    dialog.SetScale(0.5);
    dialog.GetPrintInfo(out, 0);
    EXPECT_EQ(dialog.GetHistory().front(), 25001);
    EXPECT_EQ(ZuProfile::GetDouble(QStringLiteral("PrintQuickDlg"), QStringLiteral("Scale"), 0), 0.5);
    // Clipboard and file exclude each other; the image print only without them.
    auto* clip = qobject_cast<QCheckBox*>(GetDlgItem(&dialog, CPrintQuickDlg::kClipboardCheck));
    auto* file = qobject_cast<QCheckBox*>(GetDlgItem(&dialog, CPrintQuickDlg::kFileCheck));
    QWidget* image = GetDlgItem(&dialog, CPrintQuickDlg::kImageCheck);
    QWidget* reso = GetDlgItem(&dialog, CPrintQuickDlg::kResoList);
    EXPECT_TRUE(image->isEnabled());
    EXPECT_FALSE(reso->isEnabled());
    clip->click();
    EXPECT_FALSE(image->isEnabled());
    EXPECT_TRUE(reso->isEnabled());
    EXPECT_FALSE(GetDlgItem(&dialog, CPrintQuickDlg::kImageFileEdit)->isEnabled());
    file->click();
    EXPECT_FALSE(clip->isChecked());
    EXPECT_TRUE(GetDlgItem(&dialog, CPrintQuickDlg::kImageFileEdit)->isEnabled());
    dialog.UpdateData(TRUE);
    dialog.GetPrintInfo(out, 0);
    EXPECT_EQ(out.BitmapPrinter, 1);
    EXPECT_EQ(out.PrinterReso, 100);
    EXPECT_EQ(out.PrinterSizeX, QuickPrint::ImagePageSize(out.SizeX, out.SizeY, 100).width());
    EXPECT_EQ(out.PrinterSizeY, QuickPrint::ImagePageSize(out.SizeX, out.SizeY, 100).height());
    // The file types and the resolution's label as the user reads them.
    QLabel* resoLabel = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("解像度"))) resoLabel = label;
    ASSERT_NE(resoLabel, nullptr);
    EXPECT_EQ(resoLabel->buddy(), reso);
    auto* browse = dialog.findChild<ZuBrowseFileEdit*>();
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(browse->GetFilter().contains(QStringLiteral("Portable Network Graphics(*.png)")))
        << browse->GetFilter().toStdString();
}

TEST_F(ViewPrintTest, PrintCommandPrintsThePdfAndAnswersItsCodes)
{
    Attach();
    doc_real_.SetQuickPrint(&QuickPrint::Run);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    QuickPrint::SetPrinterFactory(nullptr);  // no printer: the PDF writer
    QuickPrint::SetPdfFileAsker([&](QWidget*) { return pdf; });
    auto answer = [](int code) {
        QTimer::singleShot(0, [code] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CPrintQuickDlg*>(w)) code == 1 ? d->accept() : d->reject();
        });
    };
    answer(2);
    EXPECT_EQ(doc_real_.RunCommand(57607, {}), 9);
    EXPECT_FALSE(QFile::exists(pdf));
    answer(1);
    EXPECT_EQ(doc_real_.RunCommand(57607, {}), 1);
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {pdf})
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
}

TEST_F(ViewPrintTest, FooterLineInJapaneseWithItsItemsInOrder)
{
    const QDateTime when(QDate(2026, 12, 27), QTime(17, 4, 9));
    WinPrintInfo s;
    s.ScaleDenomi = 25000.4;
    s.sz = QStringLiteral("浦賀水道");
    const QString title = QStringLiteral("東京湾");
    struct Case {
        int title, date, time, scale, comment;
        const char* line;
    } cases[] = {
        {1, 1, 1, 1, 1, "東京湾  2026年12月27日  17:04:09  SCALE: 1/25000  浦賀水道"},
        {0, 1, 1, 1, 1, "2026年12月27日  17:04:09  SCALE: 1/25000  浦賀水道"},
        {1, 0, 0, 0, 0, "東京湾"},
        {0, 1, 0, 0, 0, "2026年12月27日"},
        {0, 0, 1, 1, 0, "17:04:09  SCALE: 1/25000"},
        {0, 0, 0, 0, 1, "浦賀水道"},
        {0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        s.FooterTitle = c.title, s.FooterDate = c.date, s.FooterTime = c.time, s.FooterScale = c.scale,
        s.FooterComment = c.comment;
        EXPECT_EQ(QuickPrint::FooterLine(s, when, title), QString::fromUtf8(c.line)) << c.line;
    }
    // A title switched on for an untitled chart adds nothing.
    s.FooterTitle = 1, s.FooterDate = s.FooterTime = s.FooterScale = s.FooterComment = 0;
    EXPECT_EQ(QuickPrint::FooterLine(s, when, QString()), QString());
    s.FooterTitle = 0;
    // A comment switched on without its text adds nothing.
    s.sz.clear();
    s.FooterDate = 1;
    EXPECT_EQ(QuickPrint::FooterLine(s, when), QStringLiteral("2026年12月27日"));
}

TEST_F(ViewPrintTest, StatusTextPutBackAfterPrintsThatEndFailOrAreCancelled)
{
    CKiv2View& view = Attach();
    CMainFrame frame;
    frame.PreCreateWindow();
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QemStatusBar* bar = frame.GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const QString before = QStringLiteral("レディ");
    bar->SetPaneText(0, before, TRUE);
    // What the status bar says while the page is drawn; `cancel` stops it.
    QStringList seen;
    bool cancel = false;
    Kiv2QemPaint::SetEscapeTest([&] {
        seen << bar->GetPaneText(0);
        return cancel;
    });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    WinPrintInfo s = Settings(600, 400, 100);
    s.ImageOut = 1;  // banded
    for (bool cancelled : {false, true}) {
        cancel = cancelled;
        seen.clear();
        auto printer = PdfPrinter(pdf);
        auto dc = CDC::FromDevice(printer.get());
        dc->SetPrinting(true);
        EXPECT_EQ(view.PrintView(dc.get(), s), cancelled ? FALSE : TRUE);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.front(), QStringLiteral("印刷処理中．．．"));
        EXPECT_EQ(bar->GetPaneText(0), before) << cancelled;
        EXPECT_FALSE(CMainFrame::PaneState(1).active) << cancelled;
    }
    Kiv2QemPaint::SetEscapeTest(nullptr);
    // An image file that cannot be written: the save's message goes too.
    WinPrintInfo image = Settings(400, 300, 200);
    image.BitmapPrinter = 1;
    image.FileOut = 1;
    image.PrinterSizeX = 400;
    image.PrinterSizeY = 300;
    image.PrinterReso = 200;
    image.PathName = dir.filePath(QStringLiteral("missing/page.png"));
    EXPECT_FALSE(view.PrintView(nullptr, image));
    EXPECT_EQ(bar->GetPaneText(0), before);
    image.PathName = dir.filePath(QStringLiteral("page.png"));
    EXPECT_TRUE(view.PrintView(nullptr, image));
    EXPECT_EQ(bar->GetPaneText(0), before);
}

// The page shows what the view shows: an area turned on the chart and a
// course-up view print as they are on the screen.
TEST_F(ViewPrintTest, TurnedAndCourseUpPrintsMatchTheScreen)
{
    // Land off-centre in one quadrant, so that every turn moves it elsewhere.
    CKiv2View& view =
        Attach([](QemMgr& project, QemLayer* layer) { AddLand(project, layer, 1050, 1030, 1280, 1180); });
    struct Case {
        double areaAngle;  // radians
        double courseUp;   // degrees
    } cases[] = {{0, 0}, {0.5, 0}, {0, 90}, {0, 210}, {0.3, 45}};
    for (const Case& c : cases) {
        ViewPos pos = MakePos(1000, 1000, 600, 400);
        pos.angle = c.areaAngle;
        view.SetViewPos(pos, 0);
        view.SetRotation(c.courseUp);
        QImage screen(300, 200, QImage::Format_RGB32);
        screen.fill(Qt::black);
        {
            auto dc = CDC::FromImage(&screen, 96);
            view.RenderToDC(dc.get(), &doc_real_, 300, 200, 0, 0);
        }
        // The quick print's own settings, with a map area the size of the view.
        WinPrintInfo s;
        ASSERT_TRUE(view.GetQuickPrintDefaults(s));
        s.SizeX = 300 / 96.0 * 25.4;
        s.SizeY = 200 / 96.0 * 25.4;
        // Room round the map area for the product name and the credit.
        QImage page(400, 400, QImage::Format_RGB32);
        page.fill(Qt::black);
        {
            auto dc = CDC::FromImage(&page, 96);
            ASSERT_TRUE(view.DrawPrintPage(dc.get(), 0, 400, 400, 96, s));
        }
        int differ = 0, land = 0, total = 0;
        for (int y = 4; y < 196; y += 4)
            for (int x = 4; x < 296; x += 4) {
                const bool a = screen.pixel(x, y) == kLand, b = page.pixel(x + 50, y + 100) == kLand;
                differ += a != b;
                land += b;
                ++total;
            }
        // Only the edge of the land may fall on another sample.
        EXPECT_LT(differ, total / 100) << c.areaAngle << " " << c.courseUp;
        EXPECT_GT(land, total / 20) << c.areaAngle << " " << c.courseUp;
    }
    view.SetRotation(0);
}

// A frame template: its content beyond the sheet is printed round the map
// area, which gives it room on the page; no footer or credit then.
TEST_F(ViewPrintTest, FrameTemplateDrawnRoundTheMapArea)
{
    CKiv2View& view = Attach();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.qem"));
    {
        QemMgr templ(1);
        SheetWithTitleBlock(templ);
        int code = 0;
        ASSERT_TRUE(templ.Save(path, nullptr, 0, &code, nullptr)) << code;
    }
    // The map area is the sheet at 96 dpi on an A5-like page.
    const int w = 600, h = 700, dpi = 96;
    WinPrintInfo s = Settings(100 / 25.4 * dpi, 80 / 25.4 * dpi, dpi);
    s.FrameMode = WinPrintInfo::kFrameTemplate;
    s.TempMgrFileName = path;
    s.FooterScale = 1;
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::black);
    {
        auto dc = CDC::FromImage(&page, dpi);
        ASSERT_TRUE(view.DrawPrintPage(dc.get(), 0, w, h, dpi, s));
    }
    // Find the map area (sea) and the title block (land) down the middle.
    int seaTop = -1, seaBottom = -1, landTop = -1, landBottom = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb c = page.pixel(w / 2, y);
        if (c == kSea) {
            if (seaTop < 0) seaTop = y;
            seaBottom = y;
        } else if (c == kLand) {
            if (landTop < 0) landTop = y;
            landBottom = y;
        }
    }
    const double k = dpi / 25.4;
    ASSERT_GE(seaTop, 0);
    ASSERT_GE(landTop, 0) << "the template's block is printed";
    EXPECT_NEAR(seaBottom - seaTop + 1, 80 * k, 2);
    // The block lies below the map area: 2 to 20 mm below its bottom edge.
    EXPECT_NEAR(landTop - seaBottom, 2 * k, 2);
    EXPECT_NEAR(landBottom - seaBottom, 20 * k, 2);
    // The map area and its block together are centred on the page.
    EXPECT_NEAR(seaTop, h - 1 - landBottom, 3);
    // White beside the map area; no footer below the block.
    EXPECT_EQ(page.pixel(10, (seaTop + seaBottom) / 2), kWhite);
    int dark = 0;
    for (int y = landBottom + 2; y < h; ++y)
        for (int x = 0; x < w; ++x) dark += qGray(page.pixel(x, y)) < 200;
    EXPECT_EQ(dark, 0);
    // Without the template the same settings print as a page without one.
    s.TempMgrFileName = dir.filePath(QStringLiteral("none.qem"));
    page.fill(Qt::black);
    {
        auto dc = CDC::FromImage(&page, dpi);
        ASSERT_TRUE(view.DrawPrintPage(dc.get(), 0, w, h, dpi, s));
    }
    EXPECT_NE(page.pixel(w / 2, landTop), kLand);
}

// An image picture of a sheet from (x0, y0) to (x1, y1) millimetres: its
// upper half `top`, its lower half `bottom`.
QemPicture* TwoTonePicture(QemMgr& sheet, COLORREF top, COLORREF bottom, double x0, double y0, double x1,
                           double y1)
{
    auto image = std::make_unique<QemImage>();
    image->Create(8, 8, 24, 0, nullptr, 1);
    BITMAPINFOHEADER* dib = image->GetDib();
    for (int row = 0; row < 8; ++row) {  // bottom-up rows
        const COLORREF c = row < 4 ? bottom : top;
        uint8_t* bits = ZuDib::Bits(dib) + row * ZuDib::RowBytes(dib);
        for (int x = 0; x < 8; ++x)
            bits[3 * x] = GetBValue(c), bits[3 * x + 1] = GetGValue(c), bits[3 * x + 2] = GetRValue(c);
    }
    auto* p = new QemPicture;
    p->SetImage(image.release(), QemPicture::kContent);
    paint_testing::PlacePicture(*p, x0, y0, x1, y1, 1000);
    sheet.AddPicture(p);
    return p;
}

// The pictures of a frame template turn with the chart of a turned or
// course-up print, unless their own turn is suspended; the template's
// top-level pictures are drawn once, so a half-transparent one keeps its
// blend.
TEST_F(ViewPrintTest, FrameTemplatePicturesTurnWithTheMapAndAreDrawnOnce)
{
    // Land north of the area's centre shows where north is on the page.
    CKiv2View& view =
        Attach([](QemMgr& project, QemLayer* layer) { AddLand(project, layer, 985, 1120, 1015, 1150); });
    InstallEngineRasterServices();  // the sheet's images are read back by class name
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.qem"));
    constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
    constexpr COLORREF kGreen = RGB(0, 255, 0), kYellow = RGB(255, 255, 0);
    {
        QemMgr templ(1);
        SheetWithTitleBlock(templ);
        TwoTonePicture(templ, kRed, kBlue, 15, 10, 35, 30);
        TwoTonePicture(templ, kGreen, kYellow, 65, 10, 85, 30)->SetSuspendRotation(1);
        QemPicture* veil = TwoTonePicture(templ, kRed, kRed, 42, 2, 58, 8);
        veil->SetLevel(3);
        veil->AlphaFlag = 1;
        veil->Alpha = 128;
        int code = 0;
        ASSERT_TRUE(templ.Save(path, nullptr, 0, &code, nullptr)) << code;
    }
    const int w = 600, h = 700, dpi = 96;
    struct Case {
        double areaAngle;  // radians
        double courseUp;   // degrees
    } cases[] = {{0, 0}, {0.5, 0}, {-0.8, 0}, {0, 90}, {0.3, 45}};
    for (const Case& c : cases) {
        ViewPos pos = MakePos(1000, 1000, 500, 400);
        pos.angle = c.areaAngle;
        view.SetViewPos(pos, 0);
        view.SetRotation(c.courseUp);
        WinPrintInfo s;
        ASSERT_TRUE(view.GetQuickPrintDefaults(s));
        s.PrintViewRect.width = 500;
        s.PrintViewRect.height = 400;
        s.SizeX = 100;
        s.SizeY = 80;
        s.FrameMode = WinPrintInfo::kFrameTemplate;
        s.TempMgrFileName = path;
        QImage page(w, h, QImage::Format_RGB32);
        page.fill(Qt::black);
        {
            auto dc = CDC::FromImage(&page, dpi);
            ASSERT_TRUE(view.DrawPrintPage(dc.get(), 0, w, h, dpi, s));
        }
        // The map area is where the sea is; the centroids of each colour in it.
        QRect map;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (page.pixel(x, y) == kSea) map |= QRect(x, y, 1, 1);
        ASSERT_FALSE(map.isEmpty());
        auto centroid = [&](QRgb colour) {
            double sx = 0, sy = 0;
            int n = 0;
            for (int y = map.top(); y <= map.bottom(); ++y)
                for (int x = map.left(); x <= map.right(); ++x)
                    if (page.pixel(x, y) == colour) sx += x, sy += y, ++n;
            EXPECT_GT(n, 20) << std::hex << colour;
            return QPointF(sx / std::max(n, 1), sy / std::max(n, 1));
        };
        auto degrees = [](QPointF v) { return std::atan2(v.x(), -v.y()) * 180 / M_PI; };
        const double north = degrees(centroid(kLand) - QRectF(map).center());
        const double up = degrees(centroid(qRgb(255, 0, 0)) - centroid(qRgb(0, 0, 255)));
        const double upright = degrees(centroid(qRgb(0, 255, 0)) - centroid(qRgb(255, 255, 0)));
        auto differ = [](double a, double b) { return std::abs(std::remainder(a - b, 360.0)); };
        EXPECT_LT(differ(up, north), 3) << c.areaAngle << " " << c.courseUp << ": " << up << " " << north;
        EXPECT_LT(differ(upright, 0), 3) << c.areaAngle << " " << c.courseUp << ": " << upright;
        if (c.areaAngle == 0 && c.courseUp == 0) {
            EXPECT_NEAR(north, 0, 3);
            // Half red over the sea (0, 128, 255), once.
            const double k = dpi / 25.4;
            const QRgb v = page.pixel(map.left() + int(50 * k), map.bottom() - int(5 * k));
            EXPECT_NEAR(qRed(v), 128, 4);
            EXPECT_NEAR(qGreen(v), 64, 4);
            EXPECT_NEAR(qBlue(v), 127, 4);
        }
    }
    view.SetRotation(0);
}

// With anti-aliased drawing running, the page's painters draw through it,
// unless printing is set to do without; the page image always may, and
// the setting comes back afterwards.
TEST_F(ViewPrintTest, AntiAliasedUnlessPrintingDoesWithoutIt)
{
    CKiv2View& view =
        Attach([](QemMgr& project, QemLayer* layer) { AddLand(project, layer, 1050, 1030, 1280, 1180); });
    ViewPos pos = MakePos(1000, 1000, 600, 400);
    pos.angle = 0.5;  // slanted edges
    view.SetViewPos(pos, 0);
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    ASSERT_TRUE(manager->Start());
    WinPrintInfo s;
    ASSERT_TRUE(view.GetQuickPrintDefaults(s));
    s.SizeX = 300 / 96.0 * 25.4;
    s.SizeY = 200 / 96.0 * 25.4;
    // The colours of the map area: land, sea and the outline without
    // anti-aliasing, many blends with it.
    auto colours = [](const QImage& page, int x0, int y0) {
        QSet<QRgb> seen;
        for (int y = y0 + 4; y < y0 + 196; ++y)
            for (int x = x0 + 4; x < x0 + 296; ++x) seen.insert(page.pixel(x, y) | 0xFF000000);
        return int(seen.size());
    };
    for (int noPrint : {0, 1}) {
        manager->NoPrint = noPrint;
        QImage page(400, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            auto dc = CDC::FromImage(&page, 96);
            ASSERT_TRUE(view.DrawPrintPage(dc.get(), 0, 400, 400, 96, s));
        }
        if (noPrint) {
            EXPECT_LE(colours(page, 50, 100), 3);
        } else {
            EXPECT_GT(colours(page, 50, 100), 10);
        }
    }
    s.PrinterSizeX = 400;
    s.PrinterSizeY = 400;
    s.PrinterReso = 96;
    std::unique_ptr<QemImage> image = view.RenderPageImage(s);
    ASSERT_TRUE(image);
    QImage copy(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) copy.setPixel(x, y, PixelOf(*image, x, y));
    EXPECT_GT(colours(copy, 50, 100), 10);
    EXPECT_EQ(manager->NoPrint, 1);
    manager->NoPrint = 0;
    manager->Stop();
}

}  // namespace
