// The municipality list of the place-name table is a file the user names:
// any bytes parse without a crash, and every row taken has a code the
// table accepts and a name.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "engine/db/calc/place_name_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const PlaceNameTable::Municipality& row : PlaceNameTable::ParseMunicipalities(bytes)) {
        if (row.name.isEmpty() || row.code / 1000 < 1 || row.code / 1000 > 47 || row.code % 1000 == 0)
            std::abort();
    }
    return 0;
}
