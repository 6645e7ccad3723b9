#pragma once

// Lambert conformal conic (two standard parallels, forward only) and
// Mercator after the GEOTRANS formulas, and the spherical web-Mercator
// metre-to-degree inverses.

#include <cstdint>

#include "util/core/zu_types.h"

// The Lambert cone is reduced to its equivalent one-parallel cone through
// phiC; northings are measured from phiC, not from the origin latitude.
struct LambertConformalConic {
    double a = 0;
    double f = 0;
    double e = 0;
    double eOver2 = 0;
    double stdParallel1 = 0;  // radians
    double stdParallel2 = 0;
    double originLatitude = 0;
    double centralMeridian = 0;
    double falseEasting = 0;
    double falseNorthing = 0;
    double phiC = 0;
    double k0 = 0;
    double n = 0;
    double tc = 0;
    double rhoC = 0;
    double unitDivisor = 1000;

    // Parallels in degrees, origin {lon deg, lat deg}; a and b in metres.
    // Outputs are metres * 1000 / unitDivisor.
    void Setup(double parallel1Deg, double parallel2Deg, const _FPOINT& originDeg, double divisor, double aM,
               double bM);
    int Forward(const _FPOINT& lonLatDeg, _FPOINT& out) const;
    void ForwardInPlace(_FPOINT& p) const;
};

namespace MercatorError {
inline constexpr int32_t kLatitude = 0x1;
inline constexpr int32_t kLongitude = 0x2;
inline constexpr int32_t kOriginLatitude = 0x10;
inline constexpr int32_t kCentralMeridian = 0x20;
inline constexpr int32_t kSemiMajor = 0x40;
}  // namespace MercatorError

// Initial values are WGS 84; a == b gives the sphere of web Mercator.
struct MercatorProjection {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    double e = 0.08181919084262188;
    double es = 0.00669437999014138;
    double originLatitude = 0;
    double centralMeridian = 0;
    double falseNorthing = 0;
    double falseEasting = 0;
    double scale = 1;
    double ab = 0.003356551468879694;
    double bb = 6.57187271079536e-6;
    double cb = 1.764564338702e-8;
    double db = 5.328478445e-11;

    // Angles in radians; MercatorError bits, nothing changed when any is set.
    int32_t SetParameters(double aM, double bM, double originLat, double centralMer, double falseE,
                          double falseN, double* scaleOut = nullptr);
    // {lon deg, lat deg} -> {x, y}; out untouched unless the result is 0.
    int32_t Forward(const _FPOINT& lonLatDeg, _FPOINT& out) const;
    // {x, y} -> {lon deg, lat deg}; always 0.
    int32_t Inverse(const _FPOINT& xy, _FPOINT& out) const;
};

double WebMercatorYToLat(double y);
double WebMercatorXToLon(double x);
