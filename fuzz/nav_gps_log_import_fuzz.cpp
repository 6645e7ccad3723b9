// GPS logs taken in as tracks through the navigation library's own parsers
// (NMEA sentences and Garmin PVT lines, as the track import reads them):
// no line crashes the reader, and every point kept is a finite position on
// the earth.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

#include "app/nav/nav_gps_sources.h"
#include "app/shell/gps_track.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    static NavGpsSources* sources = new NavGpsSources;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const bool pvt : {false, true}) {
        std::vector<_FPOINT> points;
        QDateTime first;
        const int n = ReadGpsLogBytes(bytes, points, &first, pvt, sources);
        if (n != int(points.size()) && n != 0) std::abort();
        for (const _FPOINT& p : points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 180 || std::fabs(p.y) > 90) {
                std::fprintf(stderr, "point %g %g %g (pvt %d)\n", p.x, p.y, p.z, int(pvt));
                std::abort();
            }
        (void)TrackLengthMetres(points);
    }
    return 0;
}
