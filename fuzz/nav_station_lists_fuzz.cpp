// The tide and tidal-stream station lists ("point_tbl.txt", "Ctiten.txt")
// never crash their reader, in any encoding or line length, and every
// station read has a name that may name a table file and a finite place
// (a NaN would pass the area test and land in the station layer).

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "app/nav/tide_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const bool streamList : {true, false}) {
        std::vector<TideStation> stations;
        ReadStationList(bytes, streamList, stations);
        for (const TideStation& s : stations) {
            if (!IsSafeStationName(s.name)) std::abort();
            if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y)) std::abort();
        }
    }
    return 0;
}
