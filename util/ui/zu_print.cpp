#include "util/ui/zu_print.h"

#include <map>
#include <set>

#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include "platform/core/posted_messages.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_modal.h"

namespace {

struct PrintState {
    ZuSystemPrinterList system;
    ZuPrinterList* list = nullptr;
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

QStringList ZuSystemPrinterList::Names() { return QPrinterInfo::availablePrinterNames(); }

bool ZuSystemPrinterList::CanOpen(const QString& name)
{
    return !name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull();
}

bool ZuSystemPrinterList::DefaultLayout(const QString& name, QPageLayout& out)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) return false;
    const QPageSize size = info.defaultPageSize();
    if (!size.isValid()) return false;
    out = QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    return true;
}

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
    setup->printerName = name;
    setup->layout = layout;
    return TRUE;
}

std::unique_ptr<QPrinter> CreatePrinterDC(const QString& /*driver*/, const QString& device,
                                          const ZuPrinterSetup* mode)
{
    if (device.isEmpty() || IsKnownBad(device)) return nullptr;
    PrintState& s = State();
    QString name = device;
    if (!s.good.count(device)) {
        bool found = false;
        for (const QString& n : ZuGetPrinterList().Names()) {
            if (n.compare(device, Qt::CaseInsensitive) == 0) {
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
    if (mode && mode->layout.isValid()) printer->setPageLayout(mode->layout);
    s.good.insert(device);
    return printer;
}

std::unique_ptr<QPrinter> CreatePrinterDCFromDevMode(const QString& driver, const QString& device,
                                                     const ZuPrinterSetup* mode)
{
    const bool usable = mode && mode->layout.isValid();
    return CreatePrinterDC(driver, device, usable ? mode : nullptr);
}

std::unique_ptr<QPrinter> CreatePrinterDCFromNames(const ZuPrinterSetup* names, const ZuPrinterSetup* mode)
{
    if (!names || !names->IsValid()) return nullptr;
    return CreatePrinterDCFromDevMode(QString(), names->printerName, mode);
}

void ZuSetBadPrinterRetryMs(uint64_t ms) { State().retryMs = ms; }

void ZuResetPrinterCache()
{
    State().good.clear();
    State().bad.clear();
}

QString ZuPrintDialog::NoPrinterText()
{
    return ZuSys::IsJapanese() ? QStringLiteral("使用可能なプリンターがありません")
                               : QStringLiteral("No available Printer!");
}

int ZuPrintDialog::DoModal()
{
    if (!DevNamesPrinterExists(&setup)) {
        QStringList names;
        ZuSys::GetPrinterNames(names);
        bool replaced = false;
        for (const QString& n : names) {
            ZuPrinterSetup candidate;
            if (MakePrinterHandles(n, &candidate)) {
                setup = candidate;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            ZuShowWarning(parent_, NoPrinterText());
            return kIdCancel;
        }
    }
    return RunPrintDialog();
}

int ZuPrintDialog::RunPrintDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(setup.printerName);
    if (setup.layout.isValid()) printer.setPageLayout(setup.layout);
    QPrintDialog dialog(&printer, parent_);
    const int result = ZuRunModal(&dialog);
    if (result == kIdOk) {
        setup.printerName = printer.printerName();
        setup.layout = printer.pageLayout();
    }
    return result;
}
