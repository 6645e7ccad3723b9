#pragma once

// A second, self-contained UTM converter (k0 0.9996, false easting 500 km,
// no false northing) that works in kilometres and also gives the grid
// convergence.  Its inverse series stops at the sixth power, so it is meant
// for points inside their own 6-degree band.  The ellipsoids are given by
// their semi-axes in km as the frames have always stored them (GRS80's b of
// 6356.75231 km makes 1/f about 298.25716, not 298.257222101).

#include <cstdint>

struct TmZoneEllipsoid {
    double a = 0;   // km
    double b = 0;   // km
    double e = 0;   // first eccentricity
    double ep = 0;  // second eccentricity
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
    double centralMeridian = 0;  // radians
    double e2 = 0;
    double ep2 = 0;

    void Set(double aKm, double bKm);
};

struct TmZoneForwardArgs {
    double lon;           // degrees
    double lat;           // degrees
    double* easting;      // m
    double* northing;     // m
    int32_t useBand;      // central meridian from the point's own 6-degree band
    int32_t grs80;        // GRS80, else Bessel 1841
    double* convergence;  // radians; may be null
};

class TmZoneConverter {
public:
    TmZoneEllipsoid bessel;
    TmZoneEllipsoid grs80;

    TmZoneConverter();
    // Both records take the centre of the 6-degree band holding lonDeg.
    void SetCentralMeridian(double lonDeg);
    void Forward(const TmZoneForwardArgs& args);
    void Inverse(double easting, double northing, double& lonDeg, double& latDeg, bool useGrs80);
};

// The two directions of the series on one record.
void TmZoneForward(const TmZoneEllipsoid& ell, const TmZoneForwardArgs& args);
void TmZoneInverse(const TmZoneEllipsoid& ell, double easting, double northing, double& lonDeg,
                   double& latDeg);
