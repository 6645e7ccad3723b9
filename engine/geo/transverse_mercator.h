#pragma once

// Transverse Mercator and UTM after the GEOTRANS series (eighth order in the
// longitude difference, meridian arc in the third flattening to n^5).  Inside
// a UTM zone it agrees with the exact projection to well under a millimetre;
// its limits and error bits are kept as they are because the coordinate
// frames fall back on them.

#include <cstdint>

// Error bits (0 = success).  The same bit means different things to
// different operations, as the names say.
namespace TmError {
// Transverse Mercator set-up.
inline constexpr int32_t kOriginLatitude = 0x10;
inline constexpr int32_t kCentralMeridian = 0x20;
inline constexpr int32_t kSemiMajor = 0x40;
inline constexpr int32_t kInvFlattening = 0x80;
inline constexpr int32_t kScaleFactor = 0x100;
// Conversions.
inline constexpr int32_t kLatitude = 0x1;
inline constexpr int32_t kLongitude = 0x2;
inline constexpr int32_t kEasting = 0x4;
inline constexpr int32_t kNorthing = 0x8;
inline constexpr int32_t kWarning = 0x200;  // more than 9 degrees off the central meridian
// UTM set-up.
inline constexpr int32_t kUtmZoneOverride = 0x40;
inline constexpr int32_t kUtmSemiMajor = 0x80;
inline constexpr int32_t kUtmInvFlattening = 0x100;
// UTM inverse.
inline constexpr int32_t kUtmZone = 0x10;
inline constexpr int32_t kUtmHemisphere = 0x20;
}  // namespace TmError

class TransverseMercator {
public:
    // Fields in the order of the stored object; initial values are WGS 84.
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    double es = 0.00669437999014138;
    double ebs = 0.0067394967565869;
    double originLatitude = 0.0;
    double centralMeridian = 0.0;
    double falseNorthing = 0.0;
    double falseEasting = 0.0;
    double scaleFactor = 1.0;
    double ap = 6367449.1458008;
    double bp = 16038.508696861;
    double cp = 16.832613334334;
    double dp = 0.021984404273757;
    double ep = 3.1148371319283e-5;
    double eastingLimit = 40000000.0;
    double northingLimit = 40000000.0;
    double utmA = 6378137.0;
    double utmF = 1 / 298.257223563;
    int32_t utmZoneOverride = 0;

    // Radian operations returning TmError bits.
    int32_t SetParameters(double a, double f, double originLat, double centralMeridian, double falseEasting,
                          double falseNorthing, double scale);
    int32_t GeodeticToTm(double lat, double lon, double& easting, double& northing) const;
    int32_t TmToGeodetic(double easting, double northing, double& lat, double& lon) const;

    int32_t SetUtmParameters(double a, double f, int32_t zoneOverride);
    int32_t GeodeticToUtm(double lat, double lon, int32_t& zone, char& hemisphere, double& easting,
                          double& northing);
    int32_t UtmToGeodetic(int32_t zone, char hemisphere, double easting, double northing, double& lat,
                          double& lon);
    int32_t SetUtmEllipsoid(int32_t zoneOverride, bool useGrs80);

    // Degree wrappers returning 1 on success, 0 on any error bit.
    int DegToUtm(double lonDeg, double latDeg, double& easting, double& northing, int32_t* zone = nullptr);
    int UtmToDeg(double easting, double northing, double& lonDeg, double& latDeg, int32_t zone,
                 char hemisphere);
    void SetZoneFromLon(double lonDeg);
    int LonLatToUtm(double lonDeg, double latDeg, double& easting, double& northing, bool setZone,
                    bool useGrs80);
    int UtmToLonLat(double easting, double northing, double& lonDeg, double& latDeg, bool useGrs80);
    // Metres covered by a step of stepDeg in longitude and latitude at a point.
    int DegreeStepToMetres(double lonDeg, double latDeg, double stepDeg, double* dx, double* dy,
                           const double* zoneLonDeg);

private:
    double MeridianArc(double lat) const;
    double MeridianArc(double lat, double sinLat, double cosLat) const;
};

// Ellipsoids that the UTM entry points choose between.
namespace UtmEllipsoid {
inline constexpr double kGrs80A = 6378137.0;
inline constexpr double kGrs80F = 1 / 298.257222101;
inline constexpr double kBesselA = 6377397.155;
inline constexpr double kBesselF = 1 / 299.152813;
}  // namespace UtmEllipsoid

// Folds a longitude into -180..360 and a latitude into -90..90 (degrees).
void NormalizeLonLat(double& lonDeg, double& latDeg);
// Central meridian (0..363) of the 6-degree band holding a longitude.
int UtmBandCentre360(double lonDeg);
int UtmZoneFromLon(double lonDeg);
int UtmCentralMeridian(int zone);
