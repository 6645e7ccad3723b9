/*
 * Prints the displayed chart area, or renders it to an image file or the clipboard, from a dialog
 * that ties area, paper size and scale together. QuickPrint::Run shows the dialog, collects its
 * settings once more and passes them to the view. ApplyMode holds the geometry: it works out map
 * size, area and scale for the chosen mode, and both the preview and GetPrintInfo call it. Changes
 * of mode or scale run through Refresh, which reads the controls, updates the shared work_ record
 * and repaints. In the fitting mode, painting also writes the resulting scale back to the dialog.
 */
#include "app/shell/print_quick_dlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <algorithm>
#include <cmath>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_edits.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_print.h"

namespace {

const QString kSection = QStringLiteral("PrintQuickDlg");
// Scale denominators for the menu. The loop in OnScaleMenu and the range check in OnScaleMenuItem
// both use the number 6, so they must change with this list's length.
constexpr int kPresets[] = {2500, 5000, 10000, 25000, 50000, 200000};

QuickPrint::PrinterFactory& Factory()
{
    static QuickPrint::PrinterFactory factory;
    return factory;
}
QuickPrint::PdfFileAsker& Asker()
{
    static QuickPrint::PdfFileAsker asker;
    return asker;
}
QuickPrint::PrinterSelector& Selector()
{
    static QuickPrint::PrinterSelector selector;
    return selector;
}

using ZuDialogForms::Tagged;

void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    auto* intro = new QLabel(
        QStringLiteral("　印刷は、地図の領域、印刷する紙のサイズ、印刷縮尺の3つのパラメーターで行われますが、"
                       "指定できるのはその2つで、他の1つは指定された２つから決まります"));
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("以下の3通りのうち、1つを選択してください")), 1, 0, 1, 4);
    grid->addWidget(Tagged(new QRadioButton(QStringLiteral("現在の表示領域を、指定した縮尺で印刷します(&1)")),
                           CPrintQuickDlg::kModeScale),
                    2, 0, 1, 4);
    grid->addWidget(
        Tagged(new QRadioButton(QStringLiteral(
                   "現在の表示領域を、現在のプリンタの設定用紙に（目いっぱいの大きさで）印刷します(&2)")),
               CPrintQuickDlg::kModeFit),
        3, 0, 1, 4);
    grid->addWidget(
        Tagged(new QRadioButton(QStringLiteral("現在の表示領域を中心として、縮尺を指定して、現在のプリ"
                                               "ンタの設定用紙に（目いっぱいの大きさで）印刷します(&3)")),
               CPrintQuickDlg::kModeCentre),
        4, 0, 1, 4);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(new QLabel(QStringLiteral("縮尺 1 /")));
    scaleRow->addWidget(Tagged(new QLineEdit, CPrintQuickDlg::kScaleEdit), 1);
    scaleRow->addWidget(Tagged(new QPushButton(QStringLiteral("▼")), CPrintQuickDlg::kScaleMenu));
    scaleRow->addWidget(
        Tagged(new QPushButton(QStringLiteral("プリンター選択")), CPrintQuickDlg::kSelectPrinter));
    grid->addLayout(scaleRow, 5, 0, 1, 4);
    auto* size = Tagged(new QLabel, CPrintQuickDlg::kSizeLine);
    size->setAlignment(Qt::AlignCenter);
    grid->addWidget(size, 6, 0, 1, 4);
    grid->addWidget(
        Tagged(new QCheckBox(QStringLiteral("イメージにして印刷する\n処理速度は低下しますが、プリンタとプ"
                                            "リンタドライバーによっては、正常に印刷するにはこちらの処理が"
                                            "必要になります(&I)")),
               CPrintQuickDlg::kImageCheck),
        7, 0, 1, 4);
    grid->addWidget(
        Tagged(new QCheckBox(QStringLiteral("イメージを作成してクリップボードに貼り付けます(&C)")),
               CPrintQuickDlg::kClipboardCheck),
        8, 0, 1, 4);
    grid->addWidget(Tagged(new QCheckBox(QStringLiteral("イメージを作成してファイルに保存します")),
                           CPrintQuickDlg::kFileCheck),
                    9, 0, 1, 4);
    grid->addWidget(Tagged(new QLineEdit, CPrintQuickDlg::kImageFileEdit), 10, 0, 1, 4);
    auto* reso = new QHBoxLayout;
    auto* resoLabel = new QLabel(QStringLiteral("解像度(&R)"));
    reso->addWidget(resoLabel);
    auto* list = Tagged(new QComboBox, CPrintQuickDlg::kResoList);
    // The label's mnemonic reaches the list (and is shown as one).
    resoLabel->setBuddy(list);
    // The order is tied to GetPrintInfo, which maps index 1 to 200, index 2 to 300 and anything
    // else to 100 dpi.
    list->addItems({QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300")});
    reso->addWidget(list);
    reso->addWidget(new QLabel(QStringLiteral("DPI")));
    reso->addStretch(1);
    grid->addLayout(reso, 11, 0, 1, 4);
    auto* frame = Tagged(new QWidget, CPrintQuickDlg::kPreview);
    frame->setMinimumSize(260, 260);
    grid->addWidget(frame, 0, 4, 12, 1);
    grid->setColumnStretch(4, 1);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    12, 0, 1, 5);
}

UINT Form() { return ZuDialogForms::Ensure(CPrintQuickDlg::kTemplateId, BuildForm); }

template <typename T>
T* Item(QWidget* dialog, int id)
{
    return qobject_cast<T*>(GetDlgItem(dialog, id));
}

double RoundHalfAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

}  // namespace

// ---- the printer ----

void QuickPrint::SetPrinterFactory(PrinterFactory factory) { Factory() = std::move(factory); }
void QuickPrint::SetPrinterSelector(PrinterSelector selector) { Selector() = std::move(selector); }
void QuickPrint::SetPdfFileAsker(PdfFileAsker asker) { Asker() = std::move(asker); }

// Makes a new printer on each call; PrinterFacts and Run do not share one. A factory that is unset
// or returns null falls back to a PDF writer at 300 dpi on A4.
std::unique_ptr<QPrinter> QuickPrint::CreatePrinter()
{
    if (Factory())
        if (auto printer = Factory()()) return printer;
    auto pdf = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    pdf->setOutputFormat(QPrinter::PdfFormat);
    pdf->setResolution(300);
    pdf->setPageSize(QPageSize(QPageSize::A4));
    pdf->setPrinterName(ZuPdfPrinterName());
    return pdf;
}

QSize QuickPrint::ImagePageSize(double sizeX, double sizeY, int dpi)
{
    // The default QSize is -1 by -1, so callers get an invalid size and not an empty page.
    if (dpi <= 0 || sizeX <= 0 || sizeY <= 0) return {};
    const double mapW = sizeX / 25.4 * dpi, mapH = sizeY / 25.4 * dpi;
    // At 100 dpi a 254 mm wide map is 1000 pixels: 154 points are 214 pixels, less a third of the
    // map is negative, so the 8-point minimum of 11 pixels wins and the page is 1022 wide. A 25.4
    // mm map needs 181 pixels a side.
    auto p = [dpi](double points) { return points * dpi / 72; };
    // The publisher's line starts two thirds across the map area and is
    // some 150 points long; the title (16 pt) above, footer and credit
    // (three lines of 10 pt) below: 60 points each side keeps the page
    // centred on the map area as the printed page is.
    // Whole margins round the area's whole pixels: the page centres the area
    // (to the pixel at its left) on the pixel nearest the image's centre.
    const int side = int(std::lround(std::max(p(8), p(154) - mapW / 3)));
    const int band = int(std::lround(p(60)));
    // The tiny allowance keeps a size that is whole but for rounding noise from gaining a pixel
    // through ceil.
    return QSize(2 * side + int(std::ceil(mapW - 1e-9)), 2 * band + int(std::ceil(mapH - 1e-9)));
}

bool QuickPrint::IsPdfWriter(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat;
}

// Reports the area that can be painted, without the page margins, in pixels at the printer's own
// resolution. The outputs may already be written when the result is false, so the caller must test
// it.
bool QuickPrint::PrinterFacts(QString& name, int& dpi, int& width, int& height)
{
    std::unique_ptr<QPrinter> printer = CreatePrinter();
    if (!printer) return false;
    name = IsPdfWriter(*printer) && printer->printerName().isEmpty() ? ZuPdfPrinterName()
                                                                     : printer->printerName();
    dpi = printer->resolution();
    const QRect page = printer->pageLayout().paintRectPixels(dpi);
    width = page.width();
    height = page.height();
    return !name.isEmpty() && dpi > 0 && width > 0 && height > 0;
}

// Returns 1 after printing, 9 when the user cancels the dialog or the file choice, -2 when there
// is no usable view or document, and -3 when the printer or the print fails.
int QuickPrint::Run(CKiv2Doc& doc, const QStringList& /*args*/)
{
    CKiv2View* view = doc.GetView();
    if (!view) return -2;
    WinPrintInfo defaults;
    if (!view->GetQuickPrintDefaults(defaults)) return -2;
    CPrintQuickDlg dialog(view->window());
    if (!dialog.SetDocument(&doc)) return -2;
    if (dialog.DoModal() != kIdOk) return 9;
    std::unique_ptr<QPrinter> printer = CreatePrinter();
    if (!printer) return -3;
    WinPrintInfo settings;
    dialog.GetPrintInfo(settings, 1);
    if (!settings.BitmapPrinter && IsPdfWriter(*printer)) {
        // The PDF writer needs its file (the one chosen in the set-up, or
        // asked now); no file, no print.
        if (printer->outputFileName().isEmpty()) {
            const QString path =
                Asker() ? Asker()(view->window())
                        : QFileDialog::getSaveFileName(view->window(), QStringLiteral("PDFに印刷"),
                                                       QDir::homePath() + QStringLiteral("/chart.pdf"),
                                                       QStringLiteral("PDF(*.pdf)"));
            if (path.isEmpty()) return 9;
            printer->setOutputFileName(path);
        }
        if (!ZuCanWriteFile(printer->outputFileName())) {
            KivMessageBox(ZuPrintDialog::NoPrinterText(), MB_OK | MB_ICONWARNING);
            return -3;
        }
    }
    // Nothing between here and the restore may return early, since override cursors stack up until
    // restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Image output has no printer to draw on, so the view gets a null context and works from the
    // settings.
    std::unique_ptr<CDC> dc = settings.BitmapPrinter ? nullptr : CDC::FromDevice(printer.get());
    if (dc) dc->SetPrinting(true);
    BOOL ok = view->PrintView(dc.get(), settings);
    // The context is released before the printer's state is read and a failed file removed, as it
    // was made on that printer.
    dc.reset();
    QApplication::restoreOverrideCursor();
    if (!settings.BitmapPrinter) {
        // The spooler's failure is the printer's error state here.
        if (ok && printer->printerState() == QPrinter::Error) {
            KivMessageBox(QStringLiteral("一般的な印刷エラーです"), MB_OK);
            ok = FALSE;
        }
        // An aborted job leaves no partial page behind.
        if (!ok && !printer->outputFileName().isEmpty()) QFile::remove(printer->outputFileName());
    }
    return ok ? 1 : -3;
}

// ---- the preview pane ----

QPrintPreview::QPrintPreview(CPrintQuickDlg* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {}

void QPrintPreview::paintEvent(QPaintEvent*)
{
    OnPaint();
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void QPrintPreview::OnPaint()
{
    const int cw = std::max(width(), 1), ch = std::max(height(), 1);
    picture_ = QImage(cw, ch, QImage::Format_RGB32);
    picture_.fill(QColor(222, 222, 222));
    CPrintQuickDlg::ModeGeometry g;
    if (!dialog_->ApplyMode(dialog_->GetWorkInfo(), g)) return;
    if (g.fits)
        dialog_->OnPrintableSize(unsigned(g.paperW * 10), int(g.paperH * 10));
    else
        dialog_->OnPrintableSizeOver(unsigned(g.paperW * 10), int(g.paperH * 10));
    // In mode 1 the scale is a result of the fit. It goes into the edit box here, under the guard
    // in DoDataExchange that keeps this from looking like typing.
    if (dialog_->GetMode() == 1) {
        dialog_->SetScale(CPrintQuickDlg::RoundFittedScale(g.scale));
        dialog_->UpdateData(FALSE);
    }
    // Pane pixels per printer pixel. A 2000 by 2600 page at 300 dpi in a 260 by 260 pane gives k =
    // 0.1, a 200 by 260 sheet at x = 30 and a preview resolution of 30.
    const double k = std::min(double(cw) / g.horz, double(ch) / g.vert);
    const int rp = int(g.dpi * k);
    const int pw = int(g.horz * k), ph = int(g.vert * k);
    const int ox = (cw - pw) / 2, oy = (ch - ph) / 2;
    QPainter painter(&picture_);
    painter.fillRect(ox, oy, pw, ph, Qt::white);
    const int mpw = int(g.mapW / 25.4 * g.dpi), mph = int(g.mapH / 25.4 * g.dpi);
    const int mapw = int(mpw * k), maph = int(mph * k);
    const int mx = ox + (pw - mapw) / 2, my = oy + (ph - maph) / 2;
    painter.fillRect(mx, my, mapw, maph, QColor(255, 222, 222));
    CKiv2View* view = dialog_->GetDocument() ? dialog_->GetDocument()->GetView() : nullptr;
    // The map image is as large as the scaled print area, so an area flagged too large stays a
    // coloured block and no image is allocated for it.
    if (!g.tooLarge && view && mapw > 0 && maph > 0 && rp > 0) {
        QImage map(mapw, maph, QImage::Format_RGB32);
        map.fill(Qt::white);
        WinPrintInfo copy;
        copy.CopyFrom(dialog_->GetWorkInfo());
        bool drawn = false;
        {
            // The inner block ends the context before the finished image is drawn into the
            // picture.
            std::unique_ptr<CDC> dc = CDC::FromImage(&map, rp);
            dc->SetPrinting(true);
            drawn = view->DrawPrintPage(dc.get(), 0, mapw, maph, rp, copy);
        }
        if (drawn) painter.drawImage(mx, my, map);
    }
    painter.setPen(QPen(QColor(0, 0, 255), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ox, oy, pw - 1, ph - 1);
}

// ---- the dialog ----

CPrintQuickDlg::CPrintQuickDlg(QWidget* parent) : ZuDialogBase(Form(), parent)
{
    setWindowTitle(QStringLiteral("印刷"));
    SetPlacementSection(1, kSection);
    scale_ = std::max(0.01, ZuProfile::GetDouble(kSection, QStringLiteral("Scale"), 25000));
    mode_ = ZuProfile::GetInt(kSection, QStringLiteral("Mode"), 0);
    image_ = ZuProfile::GetInt(kSection, QStringLiteral("Image"), 1);
    fileSave_ = ZuProfile::GetInt(kSection, QStringLiteral("sFileSave"), 0);
    clipboard_ = ZuProfile::GetInt(kSection, QStringLiteral("Clipboard"), 0);
    resoIndex_ = ZuProfile::GetInt(kSection, QStringLiteral("ResoIndex"), 0);
    imageFile_ = ZuProfile::GetString(kSection, QStringLiteral("ImageFile"), QString());
    imageFrame_ = ZuProfile::GetInt(kSection, QStringLiteral("ImageFrame"), 0);
    for (int i = 1; i <= 10; ++i) {
        const int v = ZuProfile::GetInt(kSection, QStringLiteral("ScaleHist%1").arg(i), 0);
        if (v > 0) history_.push_back(v);
    }
    ftTitle_ = ZuProfile::GetInt(kSection, QStringLiteral("FtTitle"), 1);
    // The key names, odd spellings included, are how saved settings are found; renaming one loses
    // the user's value.
    ftDate_ = ZuProfile::GetInt(kSection, QStringLiteral("FttDate"), 1);
    ftTime_ = ZuProfile::GetInt(kSection, QStringLiteral("FtTime"), 1);
    ftScale_ = ZuProfile::GetInt(kSection, QStringLiteral("FtScale"), 1);
    // Starting the timer again resets its wait, so a burst of typing leads to one refresh after
    // the last change.
    timer_.setSingleShot(true);
    timer_.callOnTimeout(this, &CPrintQuickDlg::OnTimer);
}

CPrintQuickDlg::~CPrintQuickDlg() = default;

// Must succeed before the dialog is shown: ApplyMode refuses to work without doc_, and work_
// starts from the view's defaults. doc_ is set last, so a failed call leaves the earlier document
// in place.
BOOL CPrintQuickDlg::SetDocument(CKiv2Doc* doc)
{
    if (!doc || !doc->IsReady() || !doc->GetView()) return FALSE;
    if (!doc->GetView()->GetQuickPrintDefaults(work_)) return FALSE;
    doc_ = doc;
    return TRUE;
}

// Keeps fewer decimals as the number grows: 13157.89 becomes 13158, 12.344 becomes 12.34 and
// 2.3456 becomes 2.346.
double CPrintQuickDlg::RoundFittedScale(double sx)
{
    if (sx >= 100) return RoundHalfAway(sx);
    if (sx >= 10) return RoundHalfAway(sx * 100) / 100;
    return RoundHalfAway(sx * 1000) / 1000;
}

// Fills g and the size fields of work for the current mode. On false, work is unchanged, though g
// may be partly filled. Paper and map sizes are millimetres, areaW and areaH are data lengths, and
// horz and vert are printer pixels.
bool CPrintQuickDlg::ApplyMode(WinPrintInfo& work, ModeGeometry& g)
{
    // A scale of 10 or less counts as not usable, for example while a number is still being typed.
    if (scale_ <= 10 || !doc_) return false;
    QString name;
    if (!QuickPrint::PrinterFacts(name, g.dpi, g.horz, g.vert)) return false;
    const double r = g.dpi;
    g.paperW = g.horz / r * 25.4;
    g.paperH = g.vert / r * 25.4;
    g.mapW = g.horz * 0.95 / r * 25.4;
    g.mapH = g.vert * 0.9 / r * 25.4;
    QemMgr* project = doc_->GetQemMgr();
    QemLayer* layer = project ? project->GetCurLayer() : nullptr;
    if (!layer) return false;
    CoordInfo frame(*layer);
    const double u = frame.GetScaleDenomi();
    const double s = scale_;
    // Once OnInitDialog has filled initial_, its size is the starting point. Mode 2 writes a new
    // size into work, and modes 0 and 1 would otherwise start from that after a switch.
    g.areaW = initial_.PrintViewRect.width > 0 ? initial_.PrintViewRect.width : work.PrintViewRect.width;
    g.areaH = initial_.PrintViewRect.height > 0 ? initial_.PrintViewRect.height : work.PrintViewRect.height;
    const _FPOINT c(work.PrintViewRect.cx, work.PrintViewRect.cy);
    double px = 0, py = 0, dummy = 0;
    frame.DataLengthToPaper(g.areaW, &px, &dummy, &c);
    frame.DataLengthToPaper(g.areaH, &dummy, &py, &c);
    if (mode_ == 0) {
        // A width of 100 mm at the layer's own 1 : 25000 becomes 50 mm at 1 : 50000.
        g.mapW = px * u / s;
        g.mapH = py * u / s;
    } else if (mode_ == 1) {
        if (px > 0 && py > 0) {
            // Shrinks one side so the map keeps the area's shape: a 190 by 270 box for a 100 by 50
            // area gives q = 0.35, and the height drops to 95.
            const double q = (g.mapW / px) / (g.mapH / py);
            if (q >= 1)
                g.mapW /= q;
            else
                g.mapH *= q;
        }
    } else if (mode_ == 2) {
        // Here the map keeps the whole box and the area follows: it is measured at the layer's
        // scale u, then stretched by s / u.
        double ax = 0, ay = 0;
        frame.PaperLengthToDataExact(g.mapW, &ax, &dummy, &c);
        frame.PaperLengthToDataExact(g.mapH, &dummy, &ay, &c);
        // The area at 1 : s that fills the paper.
        g.areaW = ax / u * s;
        g.areaH = ay / u * s;
    }
    // Modes 1 and 2 stay within 95 % of the paper's width and 90 % of its height, so this matters
    // for mode 0.
    g.fits = g.paperW >= g.mapW && g.paperH >= g.mapH;
    work.SizeX = g.mapW;
    work.SizeY = g.mapH;
    work.CenterMode = 1;
    work.PrintViewRect.width = g.areaW;
    work.PrintViewRect.height = g.areaH;
    // More than ten times the paper in either direction; OnPaint then leaves the map undrawn.
    g.tooLarge = g.mapW > g.paperW * 10 || g.mapH > g.paperH * 10;
    double ex = 0;
    frame.DataLengthToPaper(g.areaW, &ex, &dummy, &c);
    // Derived back from the result: 100 mm at 1 : 25000 spread over 190 mm gives 13157.89. In mode
    // 0 it returns the chosen scale.
    g.scale = g.mapW > 0 ? u * ex / g.mapW : 0;
    return true;
}

// Also called for previews, and it changes the dialog: work_ is recomputed, scale_ may be rounded,
// and in modes 0 and 2 the scale and its history are saved. forPrinting matters just for the
// framed image size below. out may be work_ itself, as in Refresh.
void CPrintQuickDlg::GetPrintInfo(WinPrintInfo& out, int forPrinting)
{
    // The mode's geometry of this very moment, not the last preview's.
    ModeGeometry g;
    if (ApplyMode(work_, g) && mode_ == 1) scale_ = RoundFittedScale(g.scale);
    out.CopyFrom(work_);
    out.ImageOut = image_;
    out.ImageMode = 0;
    const int d = resoIndex_ == 1 ? 200 : resoIndex_ == 2 ? 300 : 100;
    if (fileSave_ || clipboard_) {
        out.FileOut = 1;
        out.BitmapPrinter = 1;
        out.PathName = fileSave_ ? imageFile_ : QStringLiteral("@Clipboard@");
        const QSize page = QuickPrint::ImagePageSize(out.SizeX, out.SizeY, d);
        out.PrinterSizeX = page.width();
        out.PrinterSizeY = page.height();
        out.PrinterReso = d;
        QString name;
        int dpi = 0, w = 0, h = 0;
        // The framed image takes the printer's paintable area at the image's resolution: 2400
        // pixels at 300 dpi become 800 at 100 dpi.
        if (forPrinting && imageFrame_ && QuickPrint::PrinterFacts(name, dpi, w, h)) {
            out.PrinterSizeX = int(std::lround(double(w) / dpi * d));
            out.PrinterSizeY = int(std::lround(double(h) / dpi * d));
        }
    } else {
        out.BitmapPrinter = 0;
        out.PathName.clear();
    }
    if (mode_ == 0 || mode_ == 2) {
        scale_ = std::max(scale_, 0.01);
        ZuProfile::WriteDouble(kSection, QStringLiteral("Scale"), scale_);
        // An entry within 2 of the scale is replaced by it: with 25000 and 10000 stored, 10001
        // gives 10001, 25000.
        const auto near = std::find_if(history_.begin(), history_.end(),
                                       [this](int entry) { return std::fabs(entry - scale_) < 2; });
        if (near != history_.end()) history_.erase(near);
        if (scale_ >= 1) history_.insert(history_.begin(), int(RoundHalfAway(scale_)));
        // Ten slots are written even when fewer are filled, so stale entries are overwritten with
        // 0, which the constructor skips.
        for (int i = 0; i < 10; ++i)
            ZuProfile::WriteInt(kSection, QStringLiteral("ScaleHist%1").arg(i + 1),
                                i < int(history_.size()) ? history_[size_t(i)] : 0);
        if (history_.size() > 10) history_.resize(10);
    }
    out.ScaleDenomi = scale_;
    out.FooterTitle = ftTitle_;
    out.FooterDate = ftDate_;
    out.FooterTime = ftTime_;
    out.FooterScale = ftScale_;
    out.FooterComment = 0;
    out.sz.clear();
}

BOOL CPrintQuickDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    AddCalcEdit(kScaleEdit, FALSE);
    AddBrowseFileEdit(
        kImageFileEdit,
        QStringLiteral("Windowsビットマップ(*.bmp)|*.bmp|Portable Network Graphics(*.png)|*.png||"),
        QStringLiteral("イメージをファイルに保存"), FALSE);
    sizeLine_ = Item<QLabel>(this, kSizeLine);
    GetPrintInfo(work_, 0);
    initial_.CopyFrom(work_);
    if (QWidget* frame = GetDlgItem(this, kPreview)) {
        preview_ = new QPrintPreview(this, frame);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(preview_);
    }
    // clicked, unlike toggled, is not sent by setChecked, so DoDataExchange can set the radios
    // without calling OnMode.
    for (int id : {kModeScale, kModeFit, kModeCentre})
        if (auto* radio = Item<QRadioButton>(this, id))
            connect(radio, &QRadioButton::clicked, this, [this, id] { OnMode(id); });
    if (auto* edit = Item<QLineEdit>(this, kScaleEdit))
        connect(edit, &QLineEdit::textChanged, this, [this] { OnUpdateScale(); });
    if (auto* b = Item<QPushButton>(this, kScaleMenu))
        connect(b, &QPushButton::clicked, this, [this] { OnScaleMenu(); });
    if (auto* b = Item<QPushButton>(this, kSelectPrinter))
        connect(b, &QPushButton::clicked, this, [this] { OnSelectPrinter(); });
    if (auto* c = Item<QCheckBox>(this, kClipboardCheck))
        connect(c, &QCheckBox::clicked, this, [this] { OnClipboard(); });
    if (auto* c = Item<QCheckBox>(this, kFileCheck))
        connect(c, &QCheckBox::clicked, this, [this] { OnFileSave(); });
    // Id 0 matches no mode: the loaded mode_ stays, and just the enabling and the refresh run.
    OnMode(0);
    OnClipboard();
    return TRUE;
}

// Moves values between members and controls in the direction dx gives. Saving also writes them to
// the profile at once, so settings stored before a cancel are kept.
void CPrintQuickDlg::DoDataExchange(CDataExchange* dx)
{
    // Text set by the program fires textChanged too, and this keeps OnUpdateScale quiet. It is a
    // counter, not a flag, because OnMode already holds it raised when it comes through here.
    ++suppress_;
    DDX_Text(dx, kScaleEdit, scale_);
    DDX_Text(dx, kImageFileEdit, imageFile_);
    --suppress_;
    const bool save = dx->m_bSaveAndValidate;
    const int radios[3] = {kModeScale, kModeFit, kModeCentre};
    for (int i = 0; i < 3; ++i)
        if (auto* radio = Item<QRadioButton>(this, radios[i])) {
            if (save && radio->isChecked()) mode_ = i;
            if (!save) radio->setChecked(mode_ == i);
        }
    auto check = [&](int id, int& value) {
        if (auto* box = Item<QCheckBox>(this, id)) {
            if (save)
                value = box->isChecked() ? 1 : 0;
            else
                box->setChecked(value != 0);
        }
    };
    check(kImageCheck, image_);
    check(kClipboardCheck, clipboard_);
    check(kFileCheck, fileSave_);
    if (auto* list = Item<QComboBox>(this, kResoList)) {
        if (save)
            resoIndex_ = list->currentIndex();
        else
            list->setCurrentIndex(std::clamp(resoIndex_, 0, 2));
    }
    if (save) {
        ZuProfile::WriteInt(kSection, QStringLiteral("Mode"), mode_);
        ZuProfile::WriteInt(kSection, QStringLiteral("Image"), image_);
        ZuProfile::WriteInt(kSection, QStringLiteral("sFileSave"), fileSave_);
        ZuProfile::WriteInt(kSection, QStringLiteral("Clipboard"), clipboard_);
        ZuProfile::WriteInt(kSection, QStringLiteral("ResoIndex"), resoIndex_);
        ZuProfile::WriteString(kSection, QStringLiteral("ImageFile"), imageFile_);
    }
}

void CPrintQuickDlg::OnOK() { ZuDialogBase::OnOK(); }

// Reads the controls first because GetPrintInfo works from the members. Stopping the timer drops a
// refresh that is still waiting, as this one covers it.
void CPrintQuickDlg::Refresh()
{
    timer_.stop();
    UpdateData(TRUE);
    GetPrintInfo(work_, 0);
    if (preview_) preview_->update();
}

void CPrintQuickDlg::OnMode(int id)
{
    if (id == kModeScale) mode_ = 0;
    if (id == kModeFit) mode_ = 1;
    if (id == kModeCentre) mode_ = 2;
    if (id) {
        ++suppress_;
        UpdateData(FALSE);
        --suppress_;
    }
    const bool scaled = mode_ == 0 || mode_ == 2;
    if (QWidget* w = GetDlgItem(this, kScaleEdit)) w->setEnabled(scaled);
    if (QWidget* w = GetDlgItem(this, kScaleMenu)) w->setEnabled(scaled);
    Refresh();
}

void CPrintQuickDlg::OnUpdateScale()
{
    if (suppress_) return;
    // Text that is no number reads as 0, which ApplyMode turns down until something usable is
    // typed.
    if (auto* edit = Item<QLineEdit>(this, kScaleEdit)) scale_ = edit->text().toDouble();
    if (mode_ == 0 || mode_ == 2) timer_.start(kScaleTimerMs);
}

void CPrintQuickDlg::OnTimer() { Refresh(); }

// Command numbers carry the choice: history entries count from kScaleMenuBase and presets from
// kPresetBase, which must stay far enough above to leave room for ten history entries.
void CPrintQuickDlg::OnScaleMenu()
{
    QMenu menu(this);
    for (size_t i = 0; i < history_.size(); ++i) {
        const int command = kScaleMenuBase + int(i);
        menu.addAction(QStringLiteral(" 1 / %1 ").arg(history_[i]), this,
                       [this, command] { OnScaleMenuItem(command); });
    }
    if (!history_.empty()) menu.addSeparator();
    for (int i = 0; i < 6; ++i) {
        const int command = kPresetBase + i;
        menu.addAction(QStringLiteral(" 1 / %1 ").arg(kPresets[i]), this,
                       [this, command] { OnScaleMenuItem(command); });
    }
    QWidget* button = GetDlgItem(this, kScaleMenu);
    menu.exec(button ? button->mapToGlobal(button->rect().bottomLeft()) : QCursor::pos());
}

void CPrintQuickDlg::OnScaleMenuItem(int command)
{
    int value = 0;
    if (command < kPresetBase) {
        const size_t i = size_t(command - kScaleMenuBase);
        if (i >= history_.size()) return;
        value = history_[i];
    } else {
        const int i = command - kPresetBase;
        if (i < 0 || i >= 6) return;
        value = kPresets[i];
    }
    // The edit must hold the new value before Refresh, which reads the scale back from it; setting
    // scale_ alone would be undone.
    ++suppress_;
    if (auto* edit = Item<QLineEdit>(this, kScaleEdit)) edit->setText(QString::number(value));
    --suppress_;
    scale_ = value;
    ++suppress_;
    Refresh();
    --suppress_;
}

// Makes the clipboard and file boxes exclusive, with the clipboard winning: if both are checked,
// the file box is cleared. The call to OnFileSave then settles the file name field.
void CPrintQuickDlg::OnClipboard()
{
    auto* clip = Item<QCheckBox>(this, kClipboardCheck);
    auto* file = Item<QCheckBox>(this, kFileCheck);
    if (!clip || !file) return;
    const bool either = clip->isChecked() || file->isChecked();
    if (QWidget* w = GetDlgItem(this, kImageCheck)) w->setEnabled(!either);
    if (QWidget* w = GetDlgItem(this, kResoList)) w->setEnabled(either);
    if (clip->isChecked()) file->setChecked(false);
    OnFileSave();
}

// The counterpart in which the file wins. setChecked sends no clicked signal, so the two do not
// call each other in a loop.
void CPrintQuickDlg::OnFileSave()
{
    auto* clip = Item<QCheckBox>(this, kClipboardCheck);
    auto* file = Item<QCheckBox>(this, kFileCheck);
    if (!clip || !file) return;
    if (file->isChecked()) clip->setChecked(false);
    const bool either = clip->isChecked() || file->isChecked();
    if (QWidget* w = GetDlgItem(this, kImageCheck)) w->setEnabled(!either);
    if (QWidget* w = GetDlgItem(this, kResoList)) w->setEnabled(either);
    if (QWidget* w = GetDlgItem(this, kImageFileEdit)) w->setEnabled(file->isChecked());
}

void CPrintQuickDlg::OnSelectPrinter()
{
    if (Selector()) Selector()(this);
    // Runs even without a selector; the printer facts are read anew, so a changed paper size
    // reaches the preview.
    Refresh();
}

// Sizes arrive in tenths of a millimetre: 2032 shows as 203.20. They describe the paintable paper,
// not the map.
void CPrintQuickDlg::OnPrintableSize(unsigned width, int height)
{
    if (sizeLine_)
        sizeLine_->setText(
            QString::asprintf("データ印刷可能最大サイズ %5.2f  %5.2f mm ", width / 10.0, height / 10.0));
}

void CPrintQuickDlg::OnPrintableSizeOver(unsigned width, int height)
{
    if (sizeLine_)
        sizeLine_->setText(QString::asprintf("データ印刷可能最大サイズ %5.2f  %5.2f mm をオーバーしています",
                                             width / 10.0, height / 10.0));
}

QString CPrintQuickDlg::GetSizeLineText() const { return sizeLine_ ? sizeLine_->text() : QString(); }
