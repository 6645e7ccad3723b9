/*
 * Converts between longitude and latitude in degrees and transverse Mercator metres, by power
 * series in the distance from a central meridian. The converter object fills one record per
 * ellipsoid at construction, then picks a record for each call and hands it to a free function
 * that only reads it. Both directions share one meridian arc series, which the inverse solves for
 * latitude by Newton's method. The inverse takes its meridian from the record, so
 * SetCentralMeridian must run before it, even after a forward call that used the point's own band.
 */
#include "engine/geo/tm_zone_converter.h"

#include <cmath>
#include <numbers>

#include "engine/geo/transverse_mercator.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kK0 = 0.9996;

// Meridian length from the equator to phi, negative to the south, in the unit of r: the forward
// passes km, the inverse metres. r must be a * (1 - e2), since the coefficients leave that factor
// out.
double Arc(const TmZoneEllipsoid& ell, double r, double phi)
{
    // sin 2k phi by the Chebyshev recurrence from sin and cos 2 phi.
    const double s2 = std::sin(2 * phi), c2 = 2 * std::cos(2 * phi);
    const double s4 = c2 * s2, s6 = c2 * s4 - s2, s8 = c2 * s6 - s4, s10 = c2 * s8 - s6;
    return r * (ell.A * phi - ell.B / 2 * s2 + ell.C / 4 * s4 - ell.D / 6 * s6 + ell.E / 8 * s8 -
                ell.F / 10 * s10);
}

}  // namespace

void TmZoneEllipsoid::Set(double aKm, double bKm)
{
    a = aKm;
    b = bKm;
    e2 = (a * a - b * b) / (a * a);
    ep2 = (a * a - b * b) / (b * b);
    e = std::sqrt(e2);
    ep = std::sqrt(ep2);
    const double e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2, e10 = e8 * e2;
    // Series in e2 cut after its fifth power. With equal axes e2 is 0, A is 1 and B to F vanish,
    // so Arc reduces to r * phi.
    A = 1 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8 + 43659.0 / 65536 * e10;
    B = 3.0 / 4 * e2 + 15.0 / 16 * e4 + 525.0 / 512 * e6 + 2205.0 / 2048 * e8 + 72765.0 / 65536 * e10;
    C = 15.0 / 64 * e4 + 105.0 / 256 * e6 + 2205.0 / 4096 * e8 + 10395.0 / 16384 * e10;
    D = 35.0 / 512 * e6 + 315.0 / 2048 * e8 + 31185.0 / 131072 * e10;
    E = 315.0 / 16384 * e8 + 3465.0 / 65536 * e10;
    F = 693.0 / 131072 * e10;
}

TmZoneConverter::TmZoneConverter()
{
    bessel.Set(6377.397155, 6356.078963);
    grs80.Set(6378.137, 6356.75231);
}

void TmZoneConverter::SetCentralMeridian(double lonDeg)
{
    const double cm = UtmBandCentre360(lonDeg) / 180.0 * kPi;
    bessel.centralMeridian = cm;
    grs80.centralMeridian = cm;
}

void TmZoneConverter::Forward(const TmZoneForwardArgs& args)
{
    TmZoneForward(args.grs80 ? grs80 : bessel, args);
}

void TmZoneConverter::Inverse(double easting, double northing, double& lonDeg, double& latDeg, bool useGrs80)
{
    TmZoneInverse(useGrs80 ? grs80 : bessel, easting, northing, lonDeg, latDeg);
}

void TmZoneForward(const TmZoneEllipsoid& ell, const TmZoneForwardArgs& args)
{
    double lonDeg = args.lon, latDeg = args.lat;
    NormalizeLonLat(lonDeg, latDeg);
    // A longitude of -170 becomes 190 here, so its band centre is 189 and dl is one degree.
    if (lonDeg < 0) lonDeg += 360;
    if (lonDeg > 360) lonDeg -= 360;

    // The band centre stays local to this call; the record keeps its own meridian.
    const double cm = args.useBand ? UtmBandCentre360(lonDeg) / 180.0 * kPi : ell.centralMeridian;
    const double lon = lonDeg / 180.0 * kPi;
    const double phi = latDeg / 180.0 * kPi;
    double dl = lon - cm;
    if (dl > 2 * kPi) dl -= 2 * kPi;
    if (dl < -2 * kPi) dl += 2 * kPi;

    // Near a pole t grows very large, but every power of it below is multiplied by at least as
    // high a power of c, so the terms stay finite.
    const double s = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double c3 = c * c * c, c5 = c3 * c * c, c7 = c5 * c * c;
    const double n = ell.a / std::sqrt(1 - ell.e2 * s * s);  // km
    const double eta2 = ell.ep2 * c * c;
    const double eta4 = eta2 * eta2;
    const double dl2 = dl * dl, dl3 = dl2 * dl, dl4 = dl2 * dl2, dl5 = dl4 * dl;
    const double dl6 = dl4 * dl2, dl7 = dl6 * dl, dl8 = dl4 * dl4;

    if (args.easting) {
        *args.easting =
            1000 * (500 + kK0 * (dl * n * c + dl3 / 6 * n * c3 * (1 - t2 + eta2) +
                                 dl5 / 120 * n * c5 * (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) +
                                 dl7 / 5040 * n * c7 * (61 - 479 * t2 + 179 * t4 - t6)));
    }
    if (args.northing) {
        *args.northing = 1000 * kK0 *
                         (Arc(ell, ell.a * (1 - ell.e2), phi) + dl2 / 2 * n * s * c +
                          dl4 / 24 * n * s * c3 * (5 - t2 + 9 * eta2 + 4 * eta4) +
                          dl6 / 720 * n * s * c5 * (61 - 58 * t2 + t4 + 270 * eta2 - 330 * t2 * eta2) +
                          dl8 / 40320 * n * s * c7 * (1385 - 3111 * t2 + 543 * t4 - t6));
    }
    if (args.convergence) {
        // The sign follows dl * s: positive east of the meridian in the north, negative there in
        // the south, and exactly 0 on the meridian.
        const double dc2 = dl2 * c * c;
        *args.convergence = dl * s * (1 + dc2 * (1 + 3 * eta2 + 2 * eta4) / 3 + dc2 * dc2 * (2 - t2) / 15);
    }
}

void TmZoneInverse(const TmZoneEllipsoid& ell, double easting, double northing, double& lonDeg,
                   double& latDeg)
{
    const double am = 1000 * ell.a;  // m
    const double r = (1 - ell.e2) * am;
    const double m = northing / kK0;
    // Meridian radius of curvature, which is the derivative of Arc and so the Newton divisor.
    auto rho = [&](double phi) {
        const double sp = std::sin(phi);
        const double q = 1 - ell.e2 * sp * sp;
        return r / (q * std::sqrt(q));
    };

    // Ten passes, the first at the equator: nine Newton steps.
    double phi = 0;
    // Arc is 0 and rho is r at the equator, so the first step gives m / r.
    for (int pass = 1; pass < 10; ++pass) phi -= (Arc(ell, r, phi) - m) / rho(phi);

    const double sp = std::sin(phi), cp = std::cos(phi), t = std::tan(phi);
    const double t2 = t * t, t4 = t2 * t2;
    const double n1 = am / std::sqrt(1 - ell.e2 * sp * sp);
    const double n3 = n1 * n1 * n1, n5 = n3 * n1 * n1;
    const double r1 = rho(phi);
    const double eta2 = ell.ep2 * cp * cp;
    // An easting of 500000 makes x 0, which leaves phi and the central meridian as the result.
    const double x = (easting - 500000) / kK0;
    const double x2 = x * x, x3 = x2 * x, x4 = x2 * x2, x5 = x4 * x, x6 = x4 * x2;

    const double lat = phi - x2 * t / (2 * r1 * n1) +
                       x4 * t * (5 + 3 * t2 + eta2 - 9 * t2 * eta2) / (24 * r1 * n3) -
                       x6 * t * (61 + 90 * t2 + 45 * t4) / (720 * r1 * n5);
    const double lon = ell.centralMeridian + x / (n1 * cp) - x3 * (1 + 2 * t2 + eta2) / (6 * n3 * cp) +
                       x5 * (5 + 28 * t2 + 24 * t4) / (120 * n5 * cp);

    lonDeg = lon * 57.29577951308232;
    latDeg = lat * 57.29577951308232;
    NormalizeLonLat(lonDeg, latDeg);
}
