#pragma once
// Printers: the installed list, whether a printer can be used, the set-up
// of a printer, printer devices with a cache of printers known to work and
// known to fail, and the print dialog that never opens on a printer that
// has gone.
//
// The printers come from a replaceable list (ZuPrinterList): the CUPS
// printers of the system through Qt by default, a fake list in tests. The
// no-printer warning goes through ZuShowWarning (zu_modal.h).

#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"
#include "util/gfx/zu_printer_setup.h"

#include <QtPrintSupport/QPrinter>

class QWidget;

class ZuPrinterList {
public:
    virtual ~ZuPrinterList() = default;
    // The installed printers, in the system's order.
    virtual QStringList Names() = 0;
    // Whether the printer is installed and answers (its facts can be read).
    virtual bool CanOpen(const QString& name) = 0;
    // The printer's default page layout; false when it has none.
    virtual bool DefaultLayout(const QString& name, QPageLayout& out) = 0;
};

// Qt's printers (QPrinterInfo, over CUPS).
class ZuSystemPrinterList : public ZuPrinterList {
public:
    QStringList Names() override;
    bool CanOpen(const QString& name) override;
    bool DefaultLayout(const QString& name, QPageLayout& out) override;
};

// The list in use; null restores the system's. Returns the previous one.
ZuPrinterList* ZuSetPrinterList(ZuPrinterList* list);
ZuPrinterList& ZuGetPrinterList();

// The PDF file destination, always there on Linux: its name among the
// printers (as Qt's print dialog names it).
QString ZuPdfPrinterName();
// A set-up for a PDF file (A4 portrait) at `path` (may be empty: not chosen yet).
ZuPrinterSetup ZuPdfPrinterSetup(const QString& path = QString());
// Whether the file can be written (made and removed again when new).
bool ZuCanWriteFile(const QString& path);

BOOL PrinterExists(const QString& name);
// A set-up whose printer is named and exists.
BOOL DevNamesPrinterExists(const ZuPrinterSetup* setup);
// Clears and fills the names of the installed printers; the count. (With
// the printing classes, not in util/core, which links no printing.)
namespace ZuSys {
int GetPrinterNames(QStringList& names);
}  // namespace ZuSys
// The names as UTF-16 texts, each with its terminating zero; the count,
// 0 when there are none. Flags and level have no meaning here.
int EnumPrintersToBuffer(DWORD flags, DWORD level, QByteArray& buffer);
// The printer's set-up with its default layout; FALSE without an output,
// for a printer that cannot be opened or that has no default layout.
BOOL MakePrinterHandles(const QString& name, ZuPrinterSetup* setup);

// A printer device for the named printer (the set-up's layout when given),
// or null. A name that failed is not looked up again for a while (see
// ZuSetBadPrinterRetryMs); a name that worked is still checked each time.
std::unique_ptr<QPrinter> CreatePrinterDC(const QString& driver, const QString& device,
                                          const ZuPrinterSetup* mode);
std::unique_ptr<QPrinter> CreatePrinterDCFromDevMode(const QString& driver, const QString& device,
                                                     const ZuPrinterSetup* mode);
// Printer and layout from one set-up; null for an invalid one.
std::unique_ptr<QPrinter> CreatePrinterDCFromNames(const ZuPrinterSetup* names, const ZuPrinterSetup* mode);
// How long a failed name stays failed (default 30 s); 0 re-checks at once.
void ZuSetBadPrinterRetryMs(uint64_t ms);
// Forgets the known-good and known-bad printers.
void ZuResetPrinterCache();

class ZuPrintDialog {
public:
    explicit ZuPrintDialog(QWidget* parent = nullptr) : parent_(parent) {}
    virtual ~ZuPrintDialog() = default;

    // 1 (IDOK) or 2 (IDCANCEL). A stored printer that is gone is replaced
    // by the first printer that works; with none the dialog opens on the
    // PDF file destination. The user is told (and 2 returned) only when the
    // chosen PDF file cannot be written.
    int DoModal();

    ZuPrinterSetup setup;

    static QString NoPrinterText();
    // The set-up the dialog's printer holds after OK: a PDF file with its
    // file, or the chosen queue.
    static void TakeChoice(const QPrinter& printer, ZuPrinterSetup& out);

protected:
    // Shows Qt's print dialog on the set-up; the chosen printer and layout
    // come back into it. 1 or 2.
    virtual int RunPrintDialog();

    QWidget* parent_;
};
