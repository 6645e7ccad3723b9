#pragma once
// Distances, bearings and destinations on a sphere (radius 6371.012 km) and
// on an ellipsoid. Angles are decimal degrees, latitude first; distances are
// metres.
//
// Ellipsoid selector: 2 WGS 84, 3 Bessel 1841, any other value GRS80 (1 by
// convention).

namespace GeodesicSelector {
inline constexpr int kGrs80 = 1;
inline constexpr int kWgs84 = 2;
inline constexpr int kBessel = 3;
}  // namespace GeodesicSelector

// x limited to -1..1 (NaN stays NaN).
double ClampUnit(double x);

double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2);
void GreatCircleDestination(double lat, double lon, double distance, double azimuth, double& outLat,
                            double& outLon);
// Degrees clockwise from north in 0..360; kAzimuthSigned folds into -180..180.
inline constexpr unsigned kAzimuthSigned = 0x1000;
double GreatCircleAzimuth(double lat1, double lon1, double lat2, double lon2, unsigned flags = 0);

// Vincenty's inverse solution in the form of the NGS INVERSE program
// (Vincenty's modification of Sodano's method), about 0.1 mm; near the
// antipode, where its longitude iteration fails, Karney's method
// (engine/geo/geodesic_inverse.h).
double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2,
                         int selector = GeodesicSelector::kGrs80);
// The point at a distance along a great-circle azimuth, the distance made
// ellipsoidal by rescaling (the azimuth stays the spherical one).
void EllipsoidDestination(double lat, double lon, double distance, double azimuth, double& outLat,
                          double& outLon, int selector = GeodesicSelector::kGrs80);

// A leg as the sailor's tools show it: the geodesic distance in metres and
// the true bearing at the start, degrees clockwise from north in 0..360,
// both on the ellipsoid (Karney's method). The distance tool, the range
// circles and the route's legs all take their figures from here, so that
// they agree. NaN for a latitude outside -90..90; bearing 0 between equal
// points.
struct GeodesicLeg {
    double metres = 0;
    double bearing = 0;
};
GeodesicLeg GeodesicLegBetween(double lat1, double lon1, double lat2, double lon2,
                               int selector = GeodesicSelector::kGrs80);
