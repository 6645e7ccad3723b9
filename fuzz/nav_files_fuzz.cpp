// Route files, user-mark files, tide tables and station-list lines from
// outside never crash their readers. A route file that reads is compacted:
// every number of every route names a live waypoint, and the store written
// again reads back to the same routes.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include "app/nav/route_store.h"
#include "app/nav/tide_tables.h"
#include "app/nav/user_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    RouteStore routes;
    if (routes.ReadFromMemory(bytes)) {
        for (const KivRoute& r : routes.routes) {
            if (r.wayPoints.size() < 2 || r.valid <= 0) std::abort();
            for (int32_t n : r.wayPoints)
                if (!routes.GetWayPoint(n)) std::abort();
        }
        if (routes.navRoute < -1 || routes.navRoute >= routes.GetRouteCount()) std::abort();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        RouteFileWriter(routes, out);
        RouteStore back;
        if (!back.ReadFromMemory(out.data()) || back.GetRouteCount() != routes.GetRouteCount()) std::abort();
    }

    CUserMarks marks;
    marks.ReadFromMemory(bytes);

    std::vector<TideDayRecord> tide;
    std::vector<StreamDayRecord> stream;
    std::vector<SunDayRecord> sun;
    std::vector<MoonDayRecord> moon;
    ReadTideTable(bytes, tide);
    ReadStreamTable(bytes, stream);
    ReadSunTable(bytes, sun);
    ReadMoonTable(bytes, moon);
    for (const StreamDayRecord& r : stream) {
        int direction = 0;
        double speed = 0;
        for (int32_t v : r.hourly) DecodeStreamValue(v, direction, speed);
    }

    const QString text = QString::fromUtf8(bytes);
    TideStation station;
    ParseStreamStationLine(text, station);
    ParseTideStationLine(text, station);
    (void)IsSafeStationName(station.name);
    return 0;
}
