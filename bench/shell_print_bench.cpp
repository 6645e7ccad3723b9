// The printed page of the sample chart on A3 paper, one page per iteration.
//
// At 300 dpi (3508 x 4961 pixels) into a page image: the page drawing with
// a frame layout and with a frame template, beside the view's own paint of
// the same area into an image of the page's size, which is what the page
// costs beyond the chart.
//
// At 600 dpi (7016 x 9921 pixels) as a print job to a PDF file: banded into
// 16 MiB bands, as one band, and Qt's own path (a QPainter on the PDF
// printer drawing the page image, made once beforehand; its making is the
// 600 dpi page image bench). Counters: bands and the process's peak
// resident memory (run one benchmark a process for the peak of each:
// --benchmark_filter).

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <memory>

#include "app/shell/kiv2_view.h"
#include "bench/gui_bench.h"
#include "bench/sample_chart_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/print/win_print_info.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr double kA3W = 297, kA3H = 420;  // mm

int Pixels(double mm, int dpi) { return int(mm / 25.4 * dpi); }

// A 277 x 390 mm sheet (the map area) with a title block, a north arrow
// box and a border line round it, as a frame template has them.
QString WriteTemplate(const QString& folder)
{
    QemMgr templ(1);
    auto* sheet = new QemLayer;
    sheet->SetTitle(QStringLiteral("sheet"));
    CoordInfoRecord r = sheet->Rec();
    r.Type = CoordInfo::kPaper;
    r.PaperScaleDenomi = 1000;
    r.PaperSize = {277, 390};
    sheet->SetRecord(r);
    templ.AttachLayer(sheet);
    templ.SetCurLayer(sheet->GetId(), 0);
    DispModeParams& p = *templ.GetDispMode()->GetParams();
    p.Foreground.PolFill = p.Background.PolFill = 1;
    auto* params = new RenderParams;
    params->SetTitle(QStringLiteral("Sheet"));
    PolBrush brush;
    brush.Range0 = brush.Range1 = 1;
    brush.Color = 0xE0E0E0;
    params->AddPolBrushes(&brush, 1, false);
    templ.AddRenderParams(params);
    LayerDisp disp = *sheet->GetLayerDisp(3, 0);
    disp.LDShape[0] = 1;
    sheet->SetLayerDisp(3, 0, disp);
    sheet->SetRenderTitle(3, QStringLiteral("Sheet"));
    auto* db = new QemDb;
    db->AddField(kFieldInteger, 0, 0);
    db->GetField(0)->RenderKey = 1;
    sheet->SetElmDb(3, db, 1);
    const auto box = [&](double x0, double y0, double x1, double y1) {
        const _FPOINT ring[] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
        int32_t arc = sheet->AddArc(ring, 5, -1);
        db->SetValueInt(0, sheet->AddPol(&arc, 1, -1, 0), 1);
    };
    box(0, -12, 277, -2);     // title block
    box(250, 392, 277, 402);  // north arrow box
    const _FPOINT border[] = {{-4, -14, 0}, {-4, 404, 0}, {281, 404, 0}, {281, -14, 0}, {-4, -14, 0}};
    sheet->AddArc(border, 5, -1);
    const QString path = folder + QStringLiteral("/a3.qem");
    int code = 0;
    templ.Save(path, nullptr, 0, &code, nullptr);
    return path;
}

struct Fixture {
    sample_bench::Document& doc;
    std::unique_ptr<CKiv2View> view;
    QTemporaryDir dir;
    QString templatePath;

    Fixture() : doc(sample_bench::SampleDocument("shell_print_bench"))
    {
        view = sample_bench::MakeView(doc, 1280, 900);
        // A settings file of its own, for the band limit.
        ZuProfile::SetFileName(dir.filePath(QStringLiteral("bench.ini")));
        templatePath = WriteTemplate(dir.path());
    }

    // The view's area on the page's map area (95 % x 90 % of the paper,
    // in the view's proportions), centred.
    WinPrintInfo Settings(int dpi) const
    {
        WinPrintInfo s;
        ViewPos pos;
        view->GetViewPos(pos);
        s.PrintViewRect = pos;
        s.PrinterSizeX = Pixels(kA3W, dpi);
        s.PrinterSizeY = Pixels(kA3H, dpi);
        s.PrinterReso = dpi;
        s.SizeX = kA3W * 0.95;
        s.SizeY = kA3H * 0.9;
        const double q = (s.SizeX / pos.width) / (s.SizeY / pos.height);
        if (q >= 1)
            s.SizeX /= q;
        else
            s.SizeY *= q;
        s.CenterMode = 1;
        s.FooterDate = s.FooterTime = s.FooterScale = 1;
        double scale = 0;
        view->GetPrintScale(pos, FRect(0, 0, s.SizeX / 25.4 * dpi, s.SizeY / 25.4 * dpi), scale, dpi);
        s.ScaleDenomi = scale;
        return s;
    }
};

Fixture& Data() { return BenchExitOwned<Fixture>(); }

void PeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}

// ---- A3 at 300 dpi into a page image ----

void DrawPage(benchmark::State& state, int frameMode, int dpi = 300)
{
    Fixture& f = Data();
    const int w = Pixels(kA3W, dpi), h = Pixels(kA3H, dpi);
    WinPrintInfo s = f.Settings(dpi);
    s.FrameMode = frameMode;
    if (frameMode == WinPrintInfo::kFrameTemplate) s.TempMgrFileName = f.templatePath;
    QImage page(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        page.fill(Qt::white);
        auto dc = CDC::FromImage(&page, dpi);
        if (!f.view->DrawPrintPage(dc.get(), 0, w, h, dpi, s)) state.SkipWithError("page not drawn");
    }
    state.counters["pixels"] = double(w) * h;
}

void BM_PrintPageA3At300WithFrame(benchmark::State& state) { DrawPage(state, 1); }
void BM_PrintPageA3At300WithTemplate(benchmark::State& state)
{
    DrawPage(state, WinPrintInfo::kFrameTemplate);
}

// The page image that Qt's own path at 600 dpi draws (made once there).
void BM_PrintPageA3At600Image(benchmark::State& state) { DrawPage(state, 0, 600); }

// The peer: the view itself painting the same area into an image of the
// page's size.
void BM_ViewPaintA3At300(benchmark::State& state)
{
    Fixture& f = Data();
    const int w = Pixels(kA3W, 300), h = Pixels(kA3H, 300);
    ViewPos pos;
    f.view->GetViewPos(pos);
    CKiv2View big;
    big.resize(w, h);
    big.SetDocument(&f.doc);
    big.SetClientRect(FRect(0, 0, w - 1, h - 1), 0, 0);
    big.SetViewPos(pos, 0);
    QImage page(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        auto dc = CDC::FromImage(&page, 96);
        big.RenderToDC(dc.get(), &f.doc, w, h, 0, 0);
    }
    big.SetDocument(nullptr);
    state.counters["pixels"] = double(w) * h;
}

// ---- A3 at 600 dpi as a print job to PDF ----

std::unique_ptr<QPrinter> PdfPrinter(const QString& path, int dpi)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(dpi);
    printer->setPageSize(QPageSize(QPageSize::A3));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer->setOutputFileName(path);
    return printer;
}

void PrintJob(benchmark::State& state, int maxBandMb)
{
    Fixture& f = Data();
    const int dpi = 600;
    WinPrintInfo s = f.Settings(dpi);
    s.ImageOut = 1;
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("MaxBandMB"), maxBandMb);
    const QString pdf = f.dir.filePath(QStringLiteral("page.pdf"));
    int h = 0, w = 0;
    for (auto _ : state) {
        auto printer = PdfPrinter(pdf, dpi);
        auto dc = CDC::FromDevice(printer.get());
        dc->SetPrinting(true);
        w = dc->GetDeviceCaps(HORZRES), h = dc->GetDeviceCaps(VERTRES);
        if (!f.view->PrintView(dc.get(), s)) state.SkipWithError("print failed");
    }
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("MaxBandMB"), 0);
    // The band height the loop takes for this page (as the print works it out).
    int lines = CKiv2View::BandLines(w, h, 24, 1, 16ll << 20);
    if (maxBandMb >= 8) {
        CDC screen;
        lines = std::min(CKiv2View::ProbeBandLines(&screen, w, 24, maxBandMb), h);
    }
    state.counters["bands"] = lines > 0 ? double((h + lines - 1) / lines) : 0;
    PeakMemory(state);
}

void BM_PrintA3At600Banded(benchmark::State& state) { PrintJob(state, 0); }
void BM_PrintA3At600OneBand(benchmark::State& state) { PrintJob(state, 4096); }

// Qt's own path: the page image drawn by a QPainter on the PDF printer.
void BM_PrintA3At600QtPainter(benchmark::State& state)
{
    Fixture& f = Data();
    const int dpi = 600;
    WinPrintInfo s = f.Settings(dpi);
    QImage page(s.PrinterSizeX, s.PrinterSizeY, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        auto dc = CDC::FromImage(&page, dpi);
        f.view->DrawPrintPage(dc.get(), 0, page.width(), page.height(), dpi, s);
    }
    const QString pdf = f.dir.filePath(QStringLiteral("qt.pdf"));
    for (auto _ : state) {
        auto printer = PdfPrinter(pdf, dpi);
        QPainter painter(printer.get());
        painter.drawImage(QRect(0, 0, page.width(), page.height()), page);
        painter.end();
    }
    state.counters["bands"] = 1;
    PeakMemory(state);
}

}  // namespace

BENCHMARK(BM_PrintPageA3At300WithFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPageA3At300WithTemplate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewPaintA3At300)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPageA3At600Image)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintA3At600Banded)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintA3At600OneBand)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintA3At600QtPainter)->Unit(benchmark::kMillisecond)->Iterations(2);
