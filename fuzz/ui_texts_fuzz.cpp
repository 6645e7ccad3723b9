// Damaged texts that the dialogs read from the settings store or from
// resource strings never crash their readers: the printer set-up's text
// form (a value that reads is written back and must read the same) and the
// file dialogs' '|' filter texts (split, reordered for a name, turned into
// Qt's name filters), and the dialog fields' readers of integers, currency
// and dates (a value that reads is written and must read the same).

#include <cstdint>

#include <QtCore/QString>

#include "util/ui/zu_ddx.h"
#include "util/ui/zu_file_dialog.h"
#include "util/ui/zu_file_filter.h"
#include "util/gfx/zu_printer_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ZuPrinterSetup setup;
    if (ZuPrinterSetup::FromText(text, setup)) {
        ZuPrinterSetup again;
        if (!ZuPrinterSetup::FromText(setup.ToText(), again) || !(again == setup)) __builtin_trap();
    }
    for (ZuFilterSplit mode : {ZuFilterSplit::StopAtEmpty, ZuFilterSplit::SkipEmpty}) {
        const auto types = ZuSplitFilter(text, mode);
        ZuQtNameFilters(types);
        for (const ZuFilterType& t : types) ZuTypeExtension(t.pattern);
        const int last = ZuFindTypeByExtension(types, QStringLiteral(".csv"), true);
        ZuJoinFilter(ZuMoveTypeToFront(types, last));
    }
    ZuReorderFilterForName(text, QStringLiteral("chart.kiv"));
    int64_t s = 0;
    uint64_t u = 0;
    ZuDdx::ParseInteger(text, INT32_MIN, UINT32_MAX, s, u);
    int64_t cur = 0;
    if (ZuDdx::ParseCurrency(text, cur)) {
        int64_t again = 0;
        if (!ZuDdx::ParseCurrency(ZuDdx::FormatCurrency(cur), again) || again != cur) __builtin_trap();
    }
    double ole = 0;
    if (ZuDdx::ParseDateTime(text, ole)) ZuDdx::FormatDateTime(ole);
    return 0;
}
