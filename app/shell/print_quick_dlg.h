#pragma once
// The quick print of the File menu: the dialog that prints the area shown
// in the view at a given scale, fitted to the paper or centred on the whole
// paper, or renders it as an image for the clipboard or a file; its preview
// pane; and the printer the program prints on.

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "engine/print/win_print_info.h"
#include "util/ui/zu_dialog_base.h"

class CKiv2Doc;
class QDateTime;
class QLabel;
class QPrinter;

namespace QuickPrint {
// The program's printer (installed at start-up: the application's).
using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
void SetPrinterFactory(PrinterFactory factory);
// The installed printer; without one (no printer on the system) a PDF
// writer of A4 at 300 dpi, so that the chart can still be printed to a file.
std::unique_ptr<QPrinter> CreatePrinter();
bool IsPdfWriter(const QPrinter& printer);
// The printer choice of the dialog's printer button (installed at
// start-up: the print set-up over the application's printer).
using PrinterSelector = std::function<void(QWidget* parent)>;
void SetPrinterSelector(PrinterSelector selector);
// Name, resolution and printable size in pixels; false without a device.
bool PrinterFacts(QString& name, int& dpi, int& width, int& height);
// The PDF file a print to the PDF writer goes to (empty: cancelled). The
// save dialog by default.
using PdfFileAsker = std::function<QString(QWidget* parent)>;
void SetPdfFileAsker(PdfFileAsker asker);
// The footer line of a page without frame at `when`: title, date, time,
// scale and comment as the settings switch them, two blanks apart.
QString FooterLine(const WinPrintInfo& settings, const QDateTime& when, const QString& title = QString());
// The image of a map area of sizeX x sizeY mm at dpi: the map area (its
// pixels, rounded up) and round it the room the printed page gives the product
// name above it and the footer and the publisher's credit below it.
QSize ImagePageSize(double sizeX, double sizeY, int dpi);
// The print command: 1 printed, -3 no printer or printing failed, 9
// cancelled, -2 view, defaults or document not ready.
int Run(CKiv2Doc& doc, const QStringList& args);
}  // namespace QuickPrint

class CPrintQuickDlg;

// The preview pane: the paper, the map area on it and the page drawn small.
class QPrintPreview : public QWidget {
    Q_OBJECT
public:
    explicit QPrintPreview(CPrintQuickDlg* dialog, QWidget* parent = nullptr);
    void OnPaint();
    const QImage& GetPicture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPrintQuickDlg* dialog_;
    QImage picture_;
};

class CPrintQuickDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1501;
    enum : int {
        kScaleEdit = 2101,
        kImageFileEdit = 2102,
        kResoList = 2201,
        kSelectPrinter = 2301,
        kScaleMenu = 2302,
        kModeScale = 2401,
        kModeFit = 2402,
        kModeCentre = 2403,
        kImageCheck = 2601,
        kClipboardCheck = 2602,
        kFileCheck = 2603,
        kSizeLine = 2738,
        kPreview = 2751,
    };
    static constexpr int kScaleMenuBase = 30000;
    static constexpr int kPresetBase = 30100;
    static constexpr int kScaleTimerMs = 1500;

    explicit CPrintQuickDlg(QWidget* parent = nullptr);
    ~CPrintQuickDlg() override;

    BOOL SetDocument(CKiv2Doc* doc);
    // The settings of the working block and the controls; `forPrinting`
    // asks the printer for the whole page of an image frame.
    void GetPrintInfo(WinPrintInfo& out, int forPrinting);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnMode(int id);
    void OnUpdateScale();
    void OnTimer();
    void OnScaleMenu();
    void OnScaleMenuItem(int command);
    void OnClipboard();
    void OnFileSave();
    void OnSelectPrinter();
    void OnPrintableSize(unsigned width, int height);
    void OnPrintableSizeOver(unsigned width, int height);
    void Refresh();

    // The mode applied to a block: map size on paper, centring and the
    // printed area's size; the one computation that printing and the
    // preview share. False without printer or with a scale of 10 or less.
    struct ModeGeometry {
        int dpi = 0, horz = 0, vert = 0;
        double paperW = 0, paperH = 0;  // mm
        double mapW = 0, mapH = 0;      // mm
        double areaW = 0, areaH = 0;    // data units
        double scale = 0;               // the effective scale
        bool fits = false;
        bool tooLarge = false;
    };
    bool ApplyMode(WinPrintInfo& work, ModeGeometry& out);
    // The fitted scale as mode 1 shows it.
    static double RoundFittedScale(double scale);

    double GetScale() const { return scale_; }
    void SetScale(double scale) { scale_ = scale; }
    int GetMode() const { return mode_; }
    const std::vector<int>& GetHistory() const { return history_; }
    CKiv2Doc* GetDocument() const { return doc_; }
    WinPrintInfo& GetWorkInfo() { return work_; }
    const WinPrintInfo& GetInitialInfo() const { return initial_; }
    QPrintPreview* GetPreview() const { return preview_; }
    QString GetSizeLineText() const;
    bool IsTimerActive() const { return timer_.isActive(); }

private:
    CKiv2Doc* doc_ = nullptr;
    double scale_ = 25000;
    int mode_ = 0;
    int image_ = 1;
    int fileSave_ = 0;
    int clipboard_ = 0;
    int resoIndex_ = 0;
    QString imageFile_;
    int imageFrame_ = 0;
    std::vector<int> history_;
    int ftTitle_ = 1, ftDate_ = 1, ftTime_ = 1, ftScale_ = 1;
    WinPrintInfo work_;
    WinPrintInfo initial_;
    int suppress_ = 0;
    QPrintPreview* preview_ = nullptr;
    QLabel* sizeLine_ = nullptr;
    QTimer timer_;
};
