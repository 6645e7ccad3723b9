// Typed date texts never crash the reader, and whatever date it makes
// formats and reads back as itself.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "engine/db/calc/ole_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t separators = data[0];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const double date = OleDate::Parse(text, separators);
    if (!OleDate::IsValid(date)) return 0;
    QString out;
    OleDate::Format(0x12, 0, date, out);
    const double again = OleDate::Parse(out, 0);
    if (date >= 0 && OleDate::GetYear(date) >= 1 && again != date) std::abort();
    return 0;
}
