/*
 * Projects longitude and latitude in degrees to plane coordinates, and for Mercator back again.
 * Setup and SetParameters derive constants from the ellipsoid and store them; the projecting
 * methods only read these. LambertConformalConic therefore needs Setup before Forward, while
 * MercatorProjection can be used with its initial values. Mercator's Forward checks its ranges and
 * reports error bits, whereas the Lambert Forward checks nothing and returns 0.
 */
#include "engine/geo/lambert_mercator.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMaxLat = 1.5706217938696969;  // 89.99 degrees

double DegToRad(double deg) { return deg / 180 * kPi; }
double RadToDeg(double rad) { return rad * 180 / kPi; }

// Adds or takes off one turn at most, so v must lie within three pi of zero. Exactly pi and -pi
// both stay as they are.
double FoldPi(double v)
{
    if (v > kPi) v -= 2 * kPi;
    if (v < -kPi) v += 2 * kPi;
    return v;
}

double LccM(double e, double phi)
{
    const double es = e * std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - es * es);
}

// 1 at the equator and 0 at the north pole, growing without limit to the south; a power of it
// gives the radius on the cone.
double LccT(double e, double phi)
{
    const double es = e * std::sin(phi);
    return std::tan(kPi / 4 - phi / 2) * std::pow((1 + es) / (1 - es), e / 2);
}

}  // namespace

void LambertConformalConic::Setup(double parallel1Deg, double parallel2Deg, const _FPOINT& originDeg,
                                  double divisor, double aM, double bM)
{
    a = aM;
    f = (aM - bM) / aM;
    e = std::sqrt(2 * f - f * f);
    eOver2 = e / 2;
    stdParallel1 = DegToRad(parallel1Deg);
    stdParallel2 = DegToRad(parallel2Deg);
    originLatitude = DegToRad(originDeg.y);
    centralMeridian = DegToRad(originDeg.x);
    if (centralMeridian > kPi) centralMeridian -= 2 * kPi;
    falseEasting = 0;
    falseNorthing = 0;
    unitDivisor = divisor;

    const double m1 = LccM(e, stdParallel1), t1 = LccT(e, stdParallel1);
    // Equal parallels would make the cone 0 / 0, so they take the branch that uses the parallel
    // itself.
    if (std::fabs(stdParallel1 - stdParallel2) > 1e-10) {
        const double m2 = LccM(e, stdParallel2), t2 = LccT(e, stdParallel2);
        const double cone = std::log(m1 / m2) / std::log(t1 / t2);
        phiC = std::asin(cone);
        // k0 is the scale at phiC. With this value rho at the first parallel comes to a * m1 / n,
        // which keeps that parallel at its true length.
        k0 = (m1 / LccM(e, phiC)) * std::pow(LccT(e, phiC) / t1, cone);
    } else {
        phiC = stdParallel1;
        k0 = 1;
    }
    n = std::sin(phiC);
    tc = LccT(e, phiC);
    rhoC = a * k0 * LccM(e, phiC) / n;
}

int LambertConformalConic::Forward(const _FPOINT& lonLatDeg, _FPOINT& out) const
{
    const double phi = DegToRad(lonLatDeg.y);
    const double lambda = DegToRad(lonLatDeg.x);
    double rho = 0;
    if (std::fabs(std::fabs(phi) - kPi / 2) > 1e-10) rho = rhoC * std::pow(LccT(e, phi) / tc, n);
    double dl = lambda - centralMeridian;
    if (std::fabs(dl) < 1e-15) dl = 0;
    // Goes the short way round: 179 W seen from a meridian at 135 E is -314 degrees, which becomes
    // 46.
    dl = FoldPi(dl);
    const double theta = n * dl;
    out.x = rho * std::sin(theta) * 1000 / unitDivisor;
    out.y = (rhoC - rho * std::cos(theta)) * 1000 / unitDivisor;
    return 0;
}

void LambertConformalConic::ForwardInPlace(_FPOINT& p) const
{
    _FPOINT out = p;
    Forward(p, out);
    p.x = out.x;
    p.y = out.y;
}

int32_t MercatorProjection::SetParameters(double aM, double bM, double originLat, double centralMer,
                                          double falseE, double falseN, double* scaleOut)
{
    int32_t bits = 0;
    // The tests are negated so that NaN is refused too, and they all run before returning, so
    // several bits can come back together.
    if (!(originLat >= -kMaxLat && originLat <= kMaxLat)) bits |= MercatorError::kOriginLatitude;
    if (!(centralMer >= -kPi && centralMer <= 2 * kPi)) bits |= MercatorError::kCentralMeridian;
    if (!(aM > 0)) bits |= MercatorError::kSemiMajor;
    if (bits) return bits;

    a = aM;
    f = (aM - bM) / aM;
    originLatitude = originLat;
    centralMeridian = centralMer > kPi ? centralMer - 2 * kPi : centralMer;
    falseNorthing = falseN;
    falseEasting = falseE;
    es = 2 * f - f * f;
    e = std::sqrt(es);
    const double so = std::sin(originLat);
    scale = std::cos(originLat) / std::sqrt(1 - es * so * so);
    if (scaleOut) *scaleOut = scale;

    const double es2 = es * es, es3 = es2 * es, es4 = es3 * es;
    // Series coefficients for Inverse in powers of es; they are 0 on a sphere and must be renewed
    // whenever es changes.
    ab = es / 2 + 5 * es2 / 24 + es3 / 12 + 13 * es4 / 360;
    bb = 7 * es2 / 48 + 29 * es3 / 240 + 811 * es4 / 11520;
    cb = 7 * es3 / 120 + 81 * es4 / 1120;
    db = 4279 * es4 / 161280;
    return 0;
}

int32_t MercatorProjection::Forward(const _FPOINT& lonLatDeg, _FPOINT& out) const
{
    const double phi = DegToRad(lonLatDeg.y);
    double lambda = DegToRad(lonLatDeg.x);
    int32_t bits = 0;
    if (!(phi >= -kMaxLat && phi <= kMaxLat)) bits |= MercatorError::kLatitude;
    if (!(lambda >= -kPi && lambda <= 2 * kPi)) bits |= MercatorError::kLongitude;
    if (bits) return bits;

    if (lambda > kPi) lambda -= 2 * kPi;
    // This es is e * sin(phi) and hides the member es, the squared eccentricity.
    const double es = e * std::sin(phi);
    const double y =
        scale * a * std::log(std::tan(kPi / 4 + phi / 2) * std::pow((1 - es) / (1 + es), e / 2)) +
        falseNorthing;
    const double dl = FoldPi(lambda - centralMeridian);
    out.x = scale * a * dl + falseEasting;
    out.y = y;
    return 0;
}

int32_t MercatorProjection::Inverse(const _FPOINT& xy, _FPOINT& out) const
{
    const double dx = xy.x - falseEasting;
    const double dy = xy.y - falseNorthing;
    const double lambda = FoldPi(centralMeridian + dx / (scale * a));
    // chi is the conformal latitude, the whole answer on a sphere; the sine series then adds the
    // ellipsoid's part.
    const double chi = kPi / 2 - 2 * std::atan(1 / std::exp(dy / (scale * a)));
    const double phi = chi + ab * std::sin(2 * chi) + bb * std::sin(4 * chi) + cb * std::sin(6 * chi) +
                       db * std::sin(8 * chi);
    out.x = RadToDeg(lambda);
    out.y = RadToDeg(phi);
    return 0;
}

// At y = 20037508.34 this is atan(exp(pi)) * 360 / pi - 90, about 85.05 degrees.
double WebMercatorYToLat(double y) { return std::atan(std::exp(y * kPi / 20037508.34)) * 360 / kPi - 90; }

double WebMercatorXToLon(double x) { return x * 180 / 20037508.34; }
