#pragma once
// The benches' AIS traffic: target i at a position, its speed, course and
// name following from i, its heading not available.

#include <QtCore/QString>

#include "app/shell/doc_navigation.h"

inline OverlayAisTarget BenchAisTarget(int i, double lon, double lat)
{
    OverlayAisTarget t;
    t.lon = lon, t.lat = lat;
    t.sog = 50 + i % 200;
    t.cog = (i * 37) % 3600;
    t.heading = 511;
    t.name = QStringLiteral("SHIP%1").arg(i);
    return t;
}
