/*
 * Looks up printers, creates QPrinter objects for printers or PDF files, and runs the print
 * dialog. One record for the whole process holds the replaceable printer list and the names that
 * worked or failed. Creation from names handles a PDF file at once, without list or marks; other
 * names go on to CreatePrinterDC, which checks the failure marks before it searches. The dialog
 * first makes sure that its setup names a usable destination, then seeds a printer with it and
 * copies the choice back on acceptance.
 */
#include "util/ui/zu_print.h"

#include <map>
#include <set>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include "platform/core/posted_messages.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_modal.h"

namespace {

struct PrintState {
    ZuSystemPrinterList system;
    // Null means the system list. The pointer is not owned, so a list set here must live until it
    // is replaced.
    ZuPrinterList* list = nullptr;
    // Holds names as the callers wrote them, not as the list spells them.
    std::set<QString> good;
    std::map<QString, uint64_t> bad;  // name -> when it failed
    uint64_t retryMs = 30000;
};

PrintState& State()
{
    static PrintState state;
    return state;
}

bool IsKnownBad(const QString& device)
{
    PrintState& s = State();
    const auto it = s.bad.find(device);
    if (it == s.bad.end()) return false;
    // A printer installed meanwhile is found again once the mark expires.
    if (TickCount64() - it->second >= s.retryMs) {
        s.bad.erase(it);
        return false;
    }
    return true;
}

void MarkBad(const QString& device) { State().bad[device] = TickCount64(); }

}  // namespace

QString ZuPdfPrinterName() { return QStringLiteral("PDF ファイルに出力"); }

ZuPrinterSetup ZuPdfPrinterSetup(const QString& path)
{
    ZuPrinterSetup setup;
    setup.printerName = ZuPdfPrinterName();
    setup.outputFile = path;
    setup.layout =
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    return setup;
}

bool ZuCanWriteFile(const QString& path)
{
    if (path.isEmpty()) return false;
    QFile file(path);
    // Must be read before open(), because Append creates a missing file. Append also leaves
    // existing content untouched, and a file made only by this test is removed again.
    const bool existed = file.exists();
    if (!file.open(QIODevice::Append)) return false;
    file.close();
    if (!existed) file.remove();
    return true;
}

QStringList ZuSystemPrinterList::Names() { return QPrinterInfo::availablePrinterNames(); }

bool ZuSystemPrinterList::CanOpen(const QString& name)
{
    return !name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull();
}

bool ZuSystemPrinterList::DefaultLayout(const QString& name, QPageLayout& out)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // `out` is written only on success, so callers keep their own layout after a false.
    if (info.isNull()) return false;
    const QPageSize size = info.defaultPageSize();
    if (!size.isValid()) return false;
    out = QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    return true;
}

// The caller keeps ownership of both lists. The return value is null if the system list was in
// use, and passing it back restores that state.
ZuPrinterList* ZuSetPrinterList(ZuPrinterList* list)
{
    ZuPrinterList* old = State().list;
    State().list = list;
    return old;
}

ZuPrinterList& ZuGetPrinterList() { return State().list ? *State().list : State().system; }

BOOL PrinterExists(const QString& name) { return ZuGetPrinterList().CanOpen(name) ? TRUE : FALSE; }

BOOL DevNamesPrinterExists(const ZuPrinterSetup* setup)
{
    // Tested before the lookup, since a PDF destination need not be in the printer list.
    if (setup && setup->IsPdfFile()) return TRUE;  // a file is always a destination
    return setup && setup->IsValid() && PrinterExists(setup->printerName);
}

int ZuSys::GetPrinterNames(QStringList& names)
{
    names = ZuGetPrinterList().Names();
    return int(names.size());
}

int EnumPrintersToBuffer(DWORD /*flags*/, DWORD /*level*/, QByteArray& buffer)
{
    buffer.clear();
    const QStringList names = ZuGetPrinterList().Names();
    for (const QString& n : names) {
        // Each UTF-16 unit takes two bytes and each name ends with two zero bytes: "AB" and "C"
        // fill 6 + 4 = 10 bytes. No extra terminator follows the last name, so readers need the
        // returned count.
        buffer.append(reinterpret_cast<const char*>(n.utf16()), n.size() * 2);
        buffer.append(2, '\0');
    }
    return int(names.size());
}

BOOL MakePrinterHandles(const QString& name, ZuPrinterSetup* setup)
{
    if (!setup || !PrinterExists(name)) return FALSE;
    QPageLayout layout;
    if (!ZuGetPrinterList().DefaultLayout(name, layout)) return FALSE;
    // Both lookups come first, so a failure leaves the setup unchanged. The output file is not
    // touched here.
    setup->printerName = name;
    setup->layout = layout;
    return TRUE;
}

std::unique_ptr<QPrinter> CreatePrinterDC(const QString& /*driver*/, const QString& device,
                                          const ZuPrinterSetup* mode)
{
    // A refused call does not renew the mark, so repeated attempts cannot keep a printer out
    // beyond the wait.
    if (device.isEmpty() || IsKnownBad(device)) return nullptr;
    PrintState& s = State();
    QString name = device;
    // A name that worked before skips the walk through the list but is still checked for existence
    // below.
    if (!s.good.count(device)) {
        bool found = false;
        for (const QString& n : ZuGetPrinterList().Names()) {
            if (n.compare(device, Qt::CaseInsensitive) == 0) {
                // Takes the list's own spelling, so a request for "office" opens "Office".
                name = n;
                found = true;
                break;
            }
        }
        if (!found) {
            MarkBad(device);
            return nullptr;
        }
    }
    if (!PrinterExists(name)) {
        MarkBad(device);
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(name);
    // Without a valid layout the printer keeps its own defaults.
    if (mode && mode->layout.isValid()) printer->setPageLayout(mode->layout);
    s.good.insert(device);
    return printer;
}

std::unique_ptr<QPrinter> CreatePrinterDCFromDevMode(const QString& driver, const QString& device,
                                                     const ZuPrinterSetup* mode)
{
    // An invalid layout counts as none, so null is passed on.
    const bool usable = mode && mode->layout.isValid();
    return CreatePrinterDC(driver, device, usable ? mode : nullptr);
}

std::unique_ptr<QPrinter> CreatePrinterDCFromNames(const ZuPrinterSetup* names, const ZuPrinterSetup* mode)
{
    if (!names || !names->IsValid()) return nullptr;
    if (names->IsPdfFile()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(names->outputFile);
        // QPrinter takes an empty printer name as PDF output, so the format set above stays.
        printer->setPrinterName(QString());
        // The layout in `mode` wins; the one stored with the names is used only when `mode` has
        // none.
        const ZuPrinterSetup* layout = mode && mode->layout.isValid() ? mode : names;
        if (layout->layout.isValid()) printer->setPageLayout(layout->layout);
        return printer;
    }
    return CreatePrinterDCFromDevMode(QString(), names->printerName, mode);
}

void ZuSetBadPrinterRetryMs(uint64_t ms) { State().retryMs = ms; }

// Forgets both outcomes, so the next request searches the list anew. The chosen list and the retry
// wait stay.
void ZuResetPrinterCache()
{
    State().good.clear();
    State().bad.clear();
}

QString ZuPrintDialog::NoPrinterText()
{
    // Japanese whatever the locale, as every text of the program.
    return QStringLiteral("使用可能なプリンターがありません");
}

// Turns the printer's state back into a setup. PDF format alone is not enough for a file
// destination: there must be a file name too.
void ZuPrintDialog::TakeChoice(const QPrinter& printer, ZuPrinterSetup& out)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        out.printerName = ZuPdfPrinterName();
        out.outputFile = printer.outputFileName();
    } else {
        out.printerName = printer.printerName();
        // A path left from an earlier PDF choice would otherwise stay beside the new printer's
        // name.
        out.outputFile.clear();
    }
    out.layout = printer.pageLayout();
}

// Replaces an unusable setup before the dialog opens, with the first listed printer that gives a
// default layout, else with a PDF file in the home directory. That replacement remains even if the
// user cancels.
int ZuPrintDialog::DoModal()
{
    if (!DevNamesPrinterExists(&setup)) {
        QStringList names;
        ZuSys::GetPrinterNames(names);
        bool replaced = false;
        for (const QString& n : names) {
            // Fresh for each name, because MakePrinterHandles sets only name and layout and would
            // keep an old output file.
            ZuPrinterSetup candidate;
            if (MakePrinterHandles(n, &candidate)) {
                setup = candidate;
                replaced = true;
                break;
            }
        }
        // No printer: the PDF file is still a destination.
        if (!replaced) setup = ZuPdfPrinterSetup(QDir::homePath() + QStringLiteral("/chart.pdf"));
    }
    const int result = RunPrintDialog();
    // Checked only after acceptance, since the user may pick another file in the dialog. An
    // unwritable one gives a warning and counts as a cancel.
    if (result == kIdOk && setup.IsPdfFile() && !ZuCanWriteFile(setup.outputFile)) {
        ZuShowWarning(parent_, NoPrinterText());
        return kIdCancel;
    }
    return result;
}

int ZuPrintDialog::RunPrintDialog()
{
    // This printer carries the setup into the dialog and the user's choice out of it, so it must
    // outlive the dialog.
    QPrinter printer(QPrinter::HighResolution);
    if (setup.IsPdfFile()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(setup.outputFile);
    } else {
        printer.setPrinterName(setup.printerName);
    }
    if (setup.layout.isValid()) printer.setPageLayout(setup.layout);
    QPrintDialog dialog(&printer, parent_);
    const int result = ZuRunModal(&dialog);
    // Read back only on acceptance; a cancelled dialog leaves the setup as it was passed in.
    if (result == kIdOk) TakeChoice(printer, setup);
    return result;
}
