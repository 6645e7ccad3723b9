#pragma once

// Geocentric coordinates on the two datum ellipsoids and the
// three-parameter shift between the Tokyo datum (Bessel 1841) and JGD2000
// (GRS80). The shift is the national survey's average translation; away
// from the published grid it is good to a few metres at best.

#include <cstdint>

#include "util/core/zu_types.h"

// Tokyo -> JGD2000 translation of the geocentric origin, metres.
inline constexpr double kTokyoToJgd2000Dx = -146.414;
inline constexpr double kTokyoToJgd2000Dy = 507.337;
inline constexpr double kTokyoToJgd2000Dz = 680.507;

// phi, lambda in radians, h in metres on ellipsoid 0 (Bessel 1841) or 1
// (GRS80); xyz receives the geocentric X, Y, Z in metres. An ellipsoid
// outside 0..1 is taken as GRS80.
void GeodeticToGeocentric(double phi, double lambda, double h, _FPOINT& xyz, int32_t ellipsoid);

// Bowring's closed form (no iteration; well below a millimetre for points
// near the surface). 0, with the outputs untouched, on the polar axis.
int GeocentricToGeodetic(const _FPOINT& xyz, double& phi, double& lambda, double& h, int32_t ellipsoid);

// Degrees in and out; the height is taken as 0 and dropped. Always 1.
int TokyoToJgd2000By3Params(double lat, double lon, double& latOut, double& lonOut);
// The reverse in two passes: the first gives the Bessel height of the
// point, the second starts from the GRS80 point at minus that height, so
// the result lies on the Bessel surface. Always 1.
int Jgd2000ToTokyoBy3Params(double lat, double lon, double& latOut, double& lonOut);
