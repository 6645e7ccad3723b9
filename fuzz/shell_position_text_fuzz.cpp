// Typed position texts never crash the parser, and a position it reads
// inside the globe's range is written and read back to within the last
// decimal of the minutes.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "app/shell/position_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)ParseDegMin(text);
    _FPOINT p(0, 0);
    if (!ParseLatLon(text, p)) {
        // Refused only for a text of blanks.
        for (QChar c : text)
            if (c != u' ') std::abort();
        return 0;
    }
    if (!(std::fabs(p.x) <= 180) || !(std::fabs(p.y) <= 90)) {
        (void)FormatLatLon(p, 2);  // any value formats without a fault
        return 0;
    }
    const QString written = FormatLatLon(p, 4);
    _FPOINT back(1000, 1000);
    if (!ParseLatLon(written, back)) std::abort();
    if (std::fabs(back.x - p.x) > 1e-6 || std::fabs(back.y - p.y) > 1e-6) std::abort();
    return 0;
}
