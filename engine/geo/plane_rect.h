#pragma once

// The nineteen Japanese plane rectangular coordinate systems: Gauss-Krueger
// series of the national survey (meridian arc to e^16, footpoint by
// iteration, coordinates to the eighth power of the longitude difference),
// scale 0.9999 about each zone's origin, on Bessel 1841 or GRS80.

#include <cstdint>

#include "util/core/zu_types.h"

struct PlaneRectOrigin {
    int32_t latDeg;
    int32_t latMin;
    double latSec;
    int32_t lonDeg;
    int32_t lonMin;
    double lonSec;
};

// Row 0 is empty; rows 1..19 are the zone origins.
extern const PlaneRectOrigin PlaneRectOriginTable[20];

struct EllipsoidParams {
    double a;              // semi-major axis, m
    double invFlattening;  // 1/f
    double flattening;
    double e2;  // first eccentricity squared
    double reserved[4];

    // Recomputes flattening and e2 from the inverse flattening.
    void Derive();
};

// Row 0 Bessel 1841 (Tokyo datum), row 1 GRS80 (JGD2000/JGD2011).
extern const EllipsoidParams DatumEllipsoidTable[2];

// Meridian arc from the equator to phi (radians), in metres.
double MeridianArc(double phi, double a1e2, double A, double B, double C, double D, double E, double F,
                   double G, double H, double I);

class PlaneRectSystem {
public:
    int32_t zone = 9;
    _FPOINT origin;  // longitude, latitude in radians
    int32_t ellipsoid = 0;
    double scaleFactor = 0.9999;
    EllipsoidParams ell{};
    double a1e2 = 0;         // a(1 - e^2)
    double polarRadius = 0;  // a / sqrt(1 - e^2)
    double ep2 = 0;          // second eccentricity squared
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0, I = 0;
    double S0 = 0;       // meridian arc to the origin latitude
    double e2n[8] = {};  // e^2, e^4, ..., e^16

    // Zone 9 on the given ellipsoid (0 Bessel 1841, 1 GRS80).
    explicit PlaneRectSystem(int32_t ellipsoid = 0);

    // A numbered zone 1..19 at scale 0.9999.  False, with nothing changed,
    // for a zone or ellipsoid outside the tables.
    bool Setup(int32_t zone, int32_t ellipsoid);
    // Zone 0: a free origin {lon deg, lat deg} and scale.
    bool SetupCustom(const _FPOINT& originDeg, int32_t ellipsoid, double scale);

    // {lon deg, lat deg, z} -> {easting m, northing m, z}.
    int FromLonLat(const _FPOINT& geo, _FPOINT& plane) const;
    // {easting m, northing m, z} -> {lon deg, lat deg, z}; the meridian
    // convergence (radians) when asked.
    int ToLonLat(const _FPOINT& plane, _FPOINT& geo, double* convergence = nullptr) const;

private:
    void Compute();
    double Arc(double phi) const;
    double Arc(double phi, double sinPhi, double cosPhi) const;
};

// Every zone on both ellipsoids, set up once.
class PlaneRectSystemTable {
public:
    static int FromLonLat(int32_t zone, int32_t ellipsoid, const _FPOINT& geo, _FPOINT& plane);
    static int ToLonLat(int32_t zone, int32_t ellipsoid, const _FPOINT& plane, _FPOINT& geo,
                        double* convergence = nullptr);
    static const PlaneRectSystem* Get(int32_t zone, int32_t ellipsoid);
};

// The zone, writing its origin (radians) into x and y of *origin; 0 for a
// zone outside 1..19, leaving *origin alone.
int32_t PlaneRectZoneOrigin(int32_t zone, _FPOINT* origin);

// Looks a point (lon, lat degrees) up in the application's zone-area layer;
// returns 1..19, or 0 when no area holds it.
using PlaneRectZoneFinder = int32_t (*)(double lonDeg, double latDeg);
// Installed by the application once its zone areas can be read; null removes it.
void SetPlaneRectZoneFinder(PlaneRectZoneFinder finder);

// The zone for a point: the given zone when 1..19, else the zone area that
// holds the point, else the zone with the nearest origin.  *origin receives
// that zone's origin (radians) with the point's z.
int32_t PlaneRectZoneForPoint(const _FPOINT& geo, _FPOINT* origin, int32_t zone);
