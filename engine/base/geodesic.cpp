/*
 * Solves distance, bearing and destination problems, first on a sphere and then on an ellipsoid.
 * The spherical functions lean on each other: the destination checks itself with the distance, and
 * the azimuth tries two destinations to settle an ambiguous angle. The ellipsoidal distance
 * iterates and hands difficult pairs to Karney's solver, while the ellipsoidal destination repeats
 * the spherical one with a corrected length. Legs go straight to Karney's solver. The only lasting
 * state is the set of constant solvers.
 */
#include "engine/base/geodesic.h"

#include <cmath>

#include "engine/geo/geodesic_inverse.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kSphereRadiusKm = 6371.012;
constexpr double kDeg = M_PI / 180.0;

struct Ellipsoid {
    double aKm;
    double f;
};

// The axis is in kilometres and f is the flattening. KarneySolver takes only f from here and
// repeats the axes in metres, so a changed axis must be changed in both places.
Ellipsoid EllipsoidFor(int selector)
{
    switch (selector) {
        case GeodesicSelector::kWgs84:
            return {6378.137, 1 / 298.257223563};
        case GeodesicSelector::kBessel:
            return {6377.397155, 1 / 299.152813};
        default:
            return {6378.137, 1 / 298.257222101};
    }
}

// All three solvers are built on the first call, whichever is asked for, and then reused; C++
// makes this initialisation thread-safe.
const GeodesicInverse& KarneySolver(int selector)
{
    static const GeodesicInverse grs80(6378137, EllipsoidFor(GeodesicSelector::kGrs80).f);
    static const GeodesicInverse wgs84(6378137, EllipsoidFor(GeodesicSelector::kWgs84).f);
    static const GeodesicInverse bessel(6377397.155, EllipsoidFor(GeodesicSelector::kBessel).f);
    return selector == GeodesicSelector::kWgs84    ? wgs84
           : selector == GeodesicSelector::kBessel ? bessel
                                                   : grs80;
}

// Karney's method for the pairs where Vincenty's iteration fails.
double KarneyDistance(double lat1, double lon1, double lat2, double lon2, int selector)
{
    return KarneySolver(selector).Solve(lat1, lon1, lat2, lon2).distance;
}

}  // namespace

// Rounding can push a computed cosine just past 1, where acos would return NaN.
double ClampUnit(double x)
{
    if (x > 1) return 1;
    if (x < -1) return -1;
    return x;
}

double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2)
{
    // acos near 1 would leave up to 0.1 m between a point and itself.
    if (lat1 == lat2 && lon1 == lon2) return 0;
    const double p1 = lat1 * kDeg, p2 = lat2 * kDeg;
    const double c =
        std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos((lon1 - lon2) * kDeg);
    return std::acos(ClampUnit(c)) * kSphereRadiusKm * 1000;
}

void GreatCircleDestination(double lat, double lon, double distance, double azimuth, double& outLat,
                            double& outLon)
{
    // delta is the arc in radians and c the colatitude of the start; the spherical law of cosines
    // then gives the colatitude c2 of the end.
    const double delta = distance / kSphereRadiusKm / 1000;
    const double c = (90 - lat) * kDeg;
    const double az = azimuth * kDeg;
    const double c2 =
        std::acos(ClampUnit(std::cos(delta) * std::cos(c) + std::sin(c) * std::sin(delta) * std::cos(az)));
    const double s2 = std::sin(c2);
    // At colatitude 0 the division would fail; every longitude fits the pole, so the start's is
    // kept.
    const double dl = s2 == 0 ? 0 : std::asin(ClampUnit(std::sin(az) * std::sin(delta) / s2));
    outLat = 90 - c2 / kDeg;
    outLon = lon + dl / kDeg;
    // asin only reaches +-90 degrees of longitude: a point that falls short
    // of the distance lies on the far side.
    if (GreatCircleDistance(lat, lon, outLat, outLon) + 1 < distance)
        outLon = lon + (dl > 0 ? M_PI - dl : -M_PI - dl) / kDeg;
}

double GreatCircleAzimuth(double lat1, double lon1, double lat2, double lon2, unsigned flags)
{
    // Positions are compared at 0.0001 arc-second.
    const auto q = [](double deg) { return ZuGeom::RoundToInt(deg * 3600 * 10000); };
    // 180 degrees becomes 6,480,000,000 units, too large for 32 bits. One unit is about 3 mm of
    // latitude.
    const int64_t la1 = q(lat1), lo1 = q(lon1), la2 = q(lat2), lo2 = q(lon2);

    double result = 0;
    if (la1 == la2 && lo1 == lo2) return 90 + ZuGeom::Angle2Pi(lon2 - lon1, 0) / kDeg;
    if (lo1 == lo2) {
        result = la1 > la2 ? 180 : 0;
    } else {
        // The angle asin(cos lat2 sin dlon / sin d) of the spherical sine
        // rule, taken from atan2 so that it keeps its precision near 90
        // degrees and over short legs; the quadrant rules below then choose
        // as they would for the asin.
        const double p1 = lat1 * kDeg, p2 = lat2 * kDeg, dl = (lon2 - lon1) * kDeg;
        const double full =
            std::atan2(std::sin(dl) * std::cos(p2),
                       std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
            kDeg;
        // Folds the full angle into asin's range: 120 becomes 60, and -120 becomes -60.
        const double a = full > 90 ? 180 - full : (full < -90 ? -180 - full : full);
        if (la2 > la1 && lo2 > lo1) {
            result = a;
        } else if (la2 < la1) {
            // asin cannot tell A from 180 - A: keep the one whose
            // destination lands nearer the target.
            const double d = GreatCircleDistance(lat1, lon1, lat2, lon2);
            double pLat, pLon, qLat, qLon;
            GreatCircleDestination(lat1, lon1, d, a, pLat, pLon);
            GreatCircleDestination(lat1, lon1, d, 180 - a, qLat, qLon);
            if (std::fabs(lat2 - qLat) + std::fabs(lon2 - qLon) >
                std::fabs(lat2 - pLat) + std::fabs(lon2 - pLon))
                return a;
            result = 180 - a;
        } else if (lo2 < lo1) {
            // North-west or due west: a is negative for legs under 180 degrees of longitude, so
            // -30 becomes 330.
            result = a + 360;
        } else {
            result = a;
        }
    }
    // One turn is enough for the values reached here: 240 becomes -120.
    if (flags & kAzimuthSigned) {
        if (result < -180)
            result += 360;
        else if (result > 180)
            result -= 360;
    }
    return result;
}

double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2, int selector)
{
    if (lat1 == lat2 && lon1 == lon2) return 0;
    const Ellipsoid ell = EllipsoidFor(selector);
    const double f = ell.f;
    const double r = 1 - f;
    const double phi1 = lat1 * kDeg, phi2 = lat2 * kDeg;
    double c1 = std::cos(phi1), c2 = std::cos(phi2);
    // tu1 and tu2 are tangents of the reduced latitudes, so a cosine of exactly 0 would make them
    // infinite.
    if (c1 == 0) c1 = 1e-10;
    if (c2 == 0) c2 = 1e-10;
    double tu1 = r * std::sin(phi1) / c1;
    double tu2 = r * std::sin(phi2) / c2;
    const double cu1 = 1 / std::sqrt(tu1 * tu1 + 1);
    const double su1 = cu1 * tu1;
    const double cu2 = 1 / std::sqrt(tu2 * tu2 + 1);
    double s = cu1 * cu2;
    double baz = s * tu2;
    const double faz = baz * tu1;
    const double dLon = (lon2 - lon1) * kDeg;
    // Within a few flattenings of the antipode the iteration either fails
    // to converge or settles on a line that is not the shortest (along the
    // equator past 180 (1 - f) degrees, 21.6 km too short at 179.5).
    if (faz + s * std::cos(dLon) < -std::cos(3 * M_PI * f))
        return KarneyDistance(lat1, lon1, lat2, lon2, selector);
    // x is the longitude difference on the auxiliary sphere, refined from the true one.
    double x = dLon;
    bool converged = false;
    double sx = 0, cx = 0, sy = 0, cy = 0, y = 0, c2a = 0, cz = 0, e = 0;
    for (int i = 0; i < 1000; ++i) {
        sx = std::sin(x);
        cx = std::cos(x);
        tu1 = cu2 * sx;
        tu2 = baz - su1 * cu2 * cx;
        sy = std::sqrt(tu1 * tu1 + tu2 * tu2);
        // A zero sine here means coinciding points, and sy is the next divisor.
        if (sy == 0) return 0;
        cy = s * cx + faz;
        y = std::atan2(sy, cy);
        const double sa = s * sx / sy;
        c2a = -sa * sa + 1;
        cz = faz + faz;
        // Along the equator c2a is 0, or slightly below by rounding, so the division is skipped.
        if (c2a > 0) cz = -cz / c2a + cy;
        e = cz * cz * 2 - 1;
        const double c = ((-3 * c2a + 4) * f + 4) * c2a * f / 16;
        const double d = x;
        x = ((e * cy * c + cz) * sy * c + y) * sa;
        x = (1 - c) * x * f + dLon;
        // 5e-12 radians is about 0.03 mm on the ground.
        if (std::fabs(d - x) <= 5e-12) {
            converged = true;
            break;
        }
    }
    if (!converged) return KarneyDistance(lat1, lon1, lat2, lon2, selector);
    // From here x, c and s are reused for the distance series: with S the square root, x becomes
    // (S - 1) / (S + 1).
    x = std::sqrt((1 / r / r - 1) * c2a + 1) + 1;
    x = (x - 2) / x;
    double c = 1 - x;
    c = (x * x / 4 + 1) / c;
    const double d = (0.375 * x * x - 1) * x;
    x = e * cy;
    s = 1 - e - e;
    s = ((((sy * sy * 4 - 3) * s * cz * d / 6 - x) * d / 4 + cz) * sy * d + y) * c * ell.aKm * r;
    return s * 1000;
}

void EllipsoidDestination(double lat, double lon, double distance, double azimuth, double& outLat,
                          double& outLon, int selector)
{
    const double target = distance;
    double trial = distance;
    double pLat = lat, pLon = lon;
    for (int i = 0; i < 10; ++i) {
        GreatCircleDestination(lat, lon, trial, azimuth, pLat, pLon);
        const double g = EllipsoidDistance(lat, lon, pLat, pLon, selector);
        // The zero test must come first, as g divides next. Leaving before the rescaling keeps
        // pLat and pLon matched to the tested trial; after ten rounds the last point stands.
        if (g == 0 || std::fabs(target / g - 1) < 1e-12) break;
        // If a trial of 100000 m measures 99800 m, the next is about 100200.4 m.
        trial = trial * target / g;
    }
    outLat = pLat;
    outLon = pLon;
}

GeodesicLeg GeodesicLegBetween(double lat1, double lon1, double lat2, double lon2, int selector)
{
    GeodesicLeg leg;
    if (lat1 == lat2 && lon1 == lon2) return leg;
    const GeodesicLine line = KarneySolver(selector).Solve(lat1, lon1, lat2, lon2);
    leg.metres = line.distance;
    // The solver's azimuth is signed: -30 becomes 330.
    leg.bearing = line.azimuth1 < 0 ? line.azimuth1 + 360 : line.azimuth1;
    // A tiny negative azimuth rounds up to 360: north.
    if (leg.bearing >= 360) leg.bearing = 0;
    return leg;
}
