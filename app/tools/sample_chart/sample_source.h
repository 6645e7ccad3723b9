#pragma once
// The committed source text of the sample chart: GSHHG land polygons of
// the sample area (rings of longitude/latitude), the lighthouse list and
// the place names, each read from its text file beside the extraction
// script. Readers answer false with a message naming the file and line.

#include <vector>

#include <QtCore/QString>

#include "util/core/zu_types.h"

// The area the land was cut to (degrees, WGS 84).
struct SampleArea {
    double west = 138.9;
    double east = 140.3;
    double south = 34.85;
    double north = 35.75;
};

// One land polygon: its outer ring, then its holes; every ring closed (last
// vertex equals the first).
struct SampleLand {
    std::vector<std::vector<_FPOINT>> rings;
};

struct SampleLight {
    int number = 0;  // the light list's number
    QString name;
    double lon = 0.0;
    double lat = 0.0;
    QString characteristic;
    double range = 0.0;  // nautical miles
    bool hasSector = false;
    double sectorFrom = 0.0;  // bearings from seaward, clockwise
    double sectorTo = 0.0;
    QString note;
};

struct SamplePlace {
    QString name;
    int kind = 0;  // 1 sea area, 2 cape, 3 port, 4 peninsula or island
    double lon = 0.0;
    double lat = 0.0;
};

bool ReadSampleLand(const QString& path, std::vector<SampleLand>& out, QString* error);
bool ReadSampleLights(const QString& path, std::vector<SampleLight>& out, QString* error);
bool ReadSamplePlaces(const QString& path, std::vector<SamplePlace>& out, QString* error);

// "35-08-25" or "34-58-31.1" as decimal degrees; false for anything else.
bool ParseDms(const QString& text, double& degrees);

// The shoreline of a land ring: the runs of the ring that do not lie along
// the area's edge (where the land was cut), each of two or more points. A
// ring touching no edge gives itself, still closed.
std::vector<std::vector<_FPOINT>> ShorelineRuns(const std::vector<_FPOINT>& ring, const SampleArea& area);

// Twice the signed area of a ring in degrees squared (counterclockwise
// positive); the shoelace sum.
double RingArea2(const std::vector<_FPOINT>& ring);
