#include "engine/geo/transverse_mercator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/geo/geodesy_math.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;
constexpr double kMaxLat = 1.5706217938696969;          // 89.99 degrees
constexpr double kMinUtmLat = -1.4049900478554351;      // -80.5 degrees
constexpr double kMaxDeltaLong = kHalfPi;               // 90 degrees
constexpr double kWarnDeltaLong = 0.15707963267948966;  // 9 degrees

double DegToRad(double deg) { return deg / 180 * kPi; }
double RadToDeg(double rad) { return rad * 180 / kPi; }

double UtmCentralMeridianRad(int32_t zone)
{
    const double deg = zone >= 31 ? 6.0 * zone - 183 : 6.0 * zone + 177;
    return DegToRad(deg);
}

}  // namespace

double TransverseMercator::MeridianArc(double lat) const
{
    return MeridianArc(lat, std::sin(lat), std::cos(lat));
}

double TransverseMercator::MeridianArc(double lat, double sinLat, double cosLat) const
{
    // sin 2, 4, 6 and 8 lat from the sine and cosine of lat by the Chebyshev
    // recurrence instead of four sines: the same sum to 1e-15 of its size.
    const double s2 = 2 * sinLat * cosLat, c2 = 1 - 2 * sinLat * sinLat;
    const double s4 = 2 * c2 * s2;
    const double s6 = 2 * c2 * s4 - s2;
    const double s8 = 2 * c2 * s6 - s4;
    return ap * lat - bp * s2 + cp * s4 - dp * s6 + ep * s8;
}

int32_t TransverseMercator::SetParameters(double a_, double f_, double originLat, double centralMer,
                                          double falseE, double falseN, double scale)
{
    int32_t bits = 0;
    if (!(originLat >= -kHalfPi && originLat <= kHalfPi)) bits |= TmError::kOriginLatitude;
    if (!(centralMer >= -kPi && centralMer <= kTwoPi)) bits |= TmError::kCentralMeridian;
    if (!(a_ > 0)) bits |= TmError::kSemiMajor;
    const double invF = 1 / f_;
    if (!(invF >= 250 && invF <= 350)) bits |= TmError::kInvFlattening;
    if (!(scale >= 0.3 && scale <= 3.0)) bits |= TmError::kScaleFactor;
    if (bits) return bits;

    a = a_;
    f = f_;
    originLatitude = originLat;
    centralMeridian = centralMer > kPi ? centralMer - kTwoPi : centralMer;
    falseNorthing = falseN;
    falseEasting = falseE;
    scaleFactor = scale;

    es = 2 * f - f * f;
    ebs = 1 / (1 - es) - 1;
    const double b = a * (1 - f);
    const double n = (a - b) / (a + b);
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    ap = a * (1 - n + 5.0 / 4 * (n2 - n3) + 81.0 / 64 * (n4 - n5));
    bp = 3 * a / 2 * (n - n2 + 7.0 / 8 * (n3 - n4) + 55.0 / 64 * n5);
    cp = 15 * a / 16 * (n2 - n3 + 3.0 / 4 * (n4 - n5));
    dp = 35 * a / 48 * (n3 - n4 + 11.0 / 16 * n5);
    ep = 315 * a / 512 * (n4 - n5);

    // The accepted window is what the forward gives at the edge of its own
    // domain.  Starting again from the initial window keeps a failed probe
    // from carrying an earlier zone's limits forward.
    eastingLimit = 40000000.0;
    northingLimit = 40000000.0;
    double dummyNorthing = 0;
    GeodeticToTm(kMaxLat, kMaxDeltaLong + centralMeridian, eastingLimit, northingLimit);
    GeodeticToTm(0, kMaxDeltaLong + centralMeridian, eastingLimit, dummyNorthing);
    eastingLimit += 1;
    northingLimit += 1;
    return 0;
}

int32_t TransverseMercator::GeodeticToTm(double lat, double lon, double& easting, double& northing) const
{
    int32_t bits = 0;
    if (!(lat >= -kMaxLat && lat <= kMaxLat)) bits |= TmError::kLatitude;
    if (lon > kPi) lon -= kTwoPi;
    double cm = centralMeridian;
    if (!(lon >= cm - kMaxDeltaLong && lon <= cm + kMaxDeltaLong)) {
        if (lon < 0) lon += kTwoPi;
        if (cm < 0) cm += kTwoPi;
        if (!(lon >= cm - kMaxDeltaLong && lon <= cm + kMaxDeltaLong)) bits |= TmError::kLongitude;
    }
    if (bits) return bits;

    double dlam = lon - cm;
    if (std::fabs(dlam) > kWarnDeltaLong) bits |= TmError::kWarning;
    if (dlam > kPi) dlam -= kTwoPi;
    if (dlam < -kPi) dlam += kTwoPi;
    if (std::fabs(dlam) < 2.0e-10) dlam = 0;

    const double s = std::sin(lat), c = std::cos(lat), t = std::tan(lat);
    const double c2 = c * c, c3 = c2 * c, c5 = c3 * c2, c7 = c5 * c2;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta = ebs * c2;  // eta squared
    const double eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta;
    const double sn = a / std::sqrt(1 - es * s * s);
    const double k0 = scaleFactor;

    const double dl2 = dlam * dlam, dl3 = dl2 * dlam, dl4 = dl3 * dlam, dl5 = dl4 * dlam;
    const double dl6 = dl5 * dlam, dl7 = dl6 * dlam, dl8 = dl7 * dlam;

    const double t1 = (MeridianArc(lat, s, c) - MeridianArc(originLatitude)) * k0;
    const double t2n = sn * s * c * k0 / 2;
    const double t3 = sn * s * c3 * k0 * (5 - t2 + 9 * eta + 4 * eta2) / 24;
    const double t4n = sn * s * c5 * k0 *
                       (61 - 58 * t2 + t4 + 270 * eta - 330 * t2 * eta + 445 * eta2 + 324 * eta3 -
                        680 * t2 * eta2 + 88 * eta4 - 600 * t2 * eta3 - 192 * t2 * eta4) /
                       720;
    const double t5 = sn * s * c7 * k0 * (1385 - 3111 * t2 + 543 * t4 - t6) / 40320;
    northing = falseNorthing + t1 + dl2 * t2n + dl4 * t3 + dl6 * t4n + dl8 * t5;

    const double t6e = sn * c * k0;
    const double t7 = sn * c3 * k0 * (1 - t2 + eta) / 6;
    const double t8 = sn * c5 * k0 *
                      (5 - 18 * t2 + t4 + 14 * eta - 58 * t2 * eta + 13 * eta2 + 4 * eta3 - 64 * t2 * eta2 -
                       24 * t2 * eta3) /
                      120;
    const double t9 = sn * c7 * k0 * (61 - 479 * t2 + 179 * t4 - t6) / 5040;
    easting = falseEasting + dlam * t6e + dl3 * t7 + dl5 * t8 + dl7 * t9;
    return bits;
}

int32_t TransverseMercator::TmToGeodetic(double easting, double northing, double& lat, double& lon) const
{
    int32_t bits = 0;
    if (!(easting >= falseEasting - eastingLimit && easting <= falseEasting + eastingLimit))
        bits |= TmError::kEasting;
    if (!(northing >= falseNorthing - northingLimit && northing <= falseNorthing + northingLimit))
        bits |= TmError::kNorthing;

    const double k0 = scaleFactor;
    // Footpoint latitude from the rectifying latitude; ap is the
    // rectifying radius. The reciprocals do not wait for the input.
    const double toMu = 1 / (k0 * ap);
    const double mu0 = originLatitude == 0 ? 0 : MeridianArc(originLatitude) / ap;
    double sp = 0, cp_ = 0;
    const double ftphi =
        LatitudeFromRectifying(mu0 + (northing - falseNorthing) * toMu, f / (2 - f), sp, cp_);

    const double q = 1 - es * sp * sp;
    const double invCos = 1 / cp_;
    const double t = sp * invCos;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta = ebs * cp_ * cp_;
    const double eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta;
    double de = easting - falseEasting;
    if (std::fabs(de) < 0.0001) de = 0;

    // In powers of u = de / (k0 N); N / M = 1 + eta.
    const double u = de * std::sqrt(q) * (1 / (a * k0));
    const double u2 = u * u;
    const double l1 = 0.5;
    const double l2 = (5 + 3 * t2 + eta - 4 * eta2 - 9 * t2 * eta) * (1.0 / 24);
    const double l3 =
        (61 + 90 * t2 + 46 * eta + 45 * t4 - 252 * t2 * eta - 3 * eta2 + 100 * eta3 - 66 * t2 * eta2 -
         90 * t4 * eta + 88 * eta4 + 225 * t4 * eta2 + 84 * t2 * eta3 - 192 * t2 * eta4) *
        (1.0 / 720);
    const double l4 = (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) * (1.0 / 40320);
    lat = ftphi - t * (1 + eta) * u2 * (l1 - u2 * (l2 - u2 * (l3 - u2 * l4)));

    const double m2 = (1 + 2 * t2 + eta) * (1.0 / 6);
    const double m3 = (5 + 6 * eta + 28 * t2 - 3 * eta2 + 8 * t2 * eta + 24 * t4 - 4 * eta3 + 4 * t2 * eta2 +
                       24 * t2 * eta3) *
                      (1.0 / 120);
    const double m4 = (61 + 662 * t2 + 1320 * t4 + 720 * t6) * (1.0 / 5040);
    const double dlam = u * invCos * (1 - u2 * (m2 - u2 * (m3 - u2 * m4)));
    lon = centralMeridian + dlam;

    if (!(std::fabs(lat) <= kHalfPi)) bits |= TmError::kNorthing;
    if (lon > kPi) {
        lon -= kTwoPi;
        if (std::fabs(lon) > kPi) bits |= TmError::kEasting;
    } else if (lon < -kPi) {
        lon += kTwoPi;
        if (std::fabs(lon) > kPi) bits |= TmError::kEasting;
    }
    // cos(lat) >= cos(ftphi) - |lat - ftphi|: the cosine is needed only
    // near the limit.
    if (std::fabs(dlam) > kWarnDeltaLong * (cp_ - std::fabs(lat - ftphi)) &&
        std::fabs(dlam) > kWarnDeltaLong * std::cos(lat))
        bits |= TmError::kWarning;
    return bits;
}

int32_t TransverseMercator::SetUtmParameters(double a_, double f_, int32_t zoneOverride)
{
    int32_t bits = 0;
    if (!(a_ > 0)) bits |= TmError::kUtmSemiMajor;
    const double invF = 1 / f_;
    if (!(invF >= 250 && invF <= 350)) bits |= TmError::kUtmInvFlattening;
    if (zoneOverride < 0 || zoneOverride > 60) bits |= TmError::kUtmZoneOverride;
    if (bits) return bits;
    utmA = a_;
    utmF = f_;
    utmZoneOverride = zoneOverride;
    return 0;
}

int32_t TransverseMercator::GeodeticToUtm(double lat, double lon, int32_t& zone, char& hemisphere,
                                          double& easting, double& northing)
{
    int32_t bits = 0;
    if (!(lat >= kMinUtmLat && lat <= kMaxLat)) bits |= TmError::kLatitude;
    if (!(lon >= -kPi && lon <= kTwoPi)) bits |= TmError::kLongitude;
    if (bits) return bits;

    if (lat > -1.0e-9 && lat < 0) lat = 0;
    if (lon < 0) lon += kTwoPi + 1.0e-10;

    const double latDegs = RadToDeg(lat);
    const double lonDegs = RadToDeg(lon);
    const int latDeg = static_cast<int>(latDegs);
    const int lonDeg = static_cast<int>(lonDegs);
    int32_t z = lon < kPi ? static_cast<int32_t>(31 + lonDegs / 6) : static_cast<int32_t>(lonDegs / 6 - 29);
    if (z > 60) z = 1;
    // Norway and Svalbard.
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (in(latDeg, 56, 63) && in(lonDeg, 0, 2))
        z = 31;
    else if (in(latDeg, 56, 63) && in(lonDeg, 3, 11))
        z = 32;
    else if (latDeg >= 72 && in(lonDeg, 0, 8))
        z = 31;
    else if (latDeg >= 72 && in(lonDeg, 9, 20))
        z = 33;
    else if (latDeg >= 72 && in(lonDeg, 21, 32))
        z = 35;
    else if (latDeg >= 72 && in(lonDeg, 33, 41))
        z = 37;
    if (utmZoneOverride) z = utmZoneOverride;

    zone = z;
    hemisphere = lat < 0 ? 'S' : 'N';
    SetParameters(utmA, utmF, 0, UtmCentralMeridianRad(z), 500000, 0, 0.9996);
    GeodeticToTm(lat, lon, easting, northing);
    if (easting < 100000 || easting > 900000) bits |= TmError::kEasting;
    if (northing < -10000000 || northing > 10000000) bits |= TmError::kNorthing;
    return bits;
}

int32_t TransverseMercator::UtmToGeodetic(int32_t zone, char hemisphere, double easting, double northing,
                                          double& lat, double& lon)
{
    int32_t bits = 0;
    if (zone < 1 || zone > 60) bits |= TmError::kUtmZone;
    if (hemisphere != 'N' && hemisphere != 'S') bits |= TmError::kUtmHemisphere;
    if (easting < 100000 || easting > 900000) bits |= TmError::kEasting;
    if (northing < -10000000 || northing > 10000000) bits |= TmError::kNorthing;

    // Southern northings carry no false northing here, so the hemisphere
    // letter is only checked, never applied.
    SetParameters(utmA, utmF, 0, UtmCentralMeridianRad(zone), 500000, 0, 0.9996);
    bits |= TmToGeodetic(easting, northing, lat, lon) & (TmError::kEasting | TmError::kNorthing);
    if (!(lat >= kMinUtmLat && lat <= kMaxLat)) bits |= TmError::kNorthing;
    return bits;
}

int32_t TransverseMercator::SetUtmEllipsoid(int32_t zoneOverride, bool useGrs80)
{
    if (useGrs80) return SetUtmParameters(UtmEllipsoid::kGrs80A, UtmEllipsoid::kGrs80F, zoneOverride);
    return SetUtmParameters(UtmEllipsoid::kBesselA, UtmEllipsoid::kBesselF, zoneOverride);
}

int TransverseMercator::DegToUtm(double lonDeg, double latDeg, double& easting, double& northing,
                                 int32_t* zone)
{
    int32_t z = 0;
    char hemisphere = 'N';
    const int32_t bits = GeodeticToUtm(DegToRad(latDeg), DegToRad(lonDeg), z, hemisphere, easting, northing);
    if (zone) *zone = z;
    return bits == 0 ? 1 : 0;
}

int TransverseMercator::UtmToDeg(double easting, double northing, double& lonDeg, double& latDeg,
                                 int32_t zone, char hemisphere)
{
    double lat = 0, lon = 0;
    const int32_t bits = UtmToGeodetic(zone, hemisphere, easting, northing, lat, lon);
    lonDeg = RadToDeg(lon);
    latDeg = RadToDeg(lat);
    return bits == 0 ? 1 : 0;
}

void TransverseMercator::SetZoneFromLon(double lonDeg) { utmZoneOverride = UtmZoneFromLon(lonDeg); }

namespace {
void StoreUtmEllipsoid(TransverseMercator& tm, bool useGrs80)
{
    tm.utmA = useGrs80 ? UtmEllipsoid::kGrs80A : UtmEllipsoid::kBesselA;
    tm.utmF = useGrs80 ? UtmEllipsoid::kGrs80F : UtmEllipsoid::kBesselF;
}
}  // namespace

int TransverseMercator::LonLatToUtm(double lonDeg, double latDeg, double& easting, double& northing,
                                    bool setZone, bool useGrs80)
{
    if (setZone) SetZoneFromLon(lonDeg);
    StoreUtmEllipsoid(*this, useGrs80);
    return DegToUtm(lonDeg, latDeg, easting, northing);
}

int TransverseMercator::UtmToLonLat(double easting, double northing, double& lonDeg, double& latDeg,
                                    bool useGrs80)
{
    StoreUtmEllipsoid(*this, useGrs80);
    return UtmToDeg(easting, northing, lonDeg, latDeg, utmZoneOverride, 'N');
}

int TransverseMercator::DegreeStepToMetres(double lonDeg, double latDeg, double stepDeg, double* dx,
                                           double* dy, const double* zoneLonDeg)
{
    const int32_t zone = zoneLonDeg ? UtmZoneFromLon(*zoneLonDeg) : 0;
    double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
    int32_t usedZone = 0;
    SetUtmEllipsoid(zone, true);
    DegToUtm(lonDeg, latDeg, e1, n1, &usedZone);
    // The second point stays in the first point's zone even across a boundary.
    SetUtmEllipsoid(usedZone, true);
    DegToUtm(lonDeg + stepDeg, latDeg + stepDeg, e2, n2);
    if (dx) *dx = std::fabs(e1 - e2);
    if (dy) *dy = std::fabs(n1 - n2);
    return 1;
}

void NormalizeLonLat(double& lonDeg, double& latDeg)
{
    if (lonDeg < -360)
        lonDeg = -std::fmod(std::fabs(lonDeg), 360.0);
    else if (lonDeg > 360)
        lonDeg = std::fmod(lonDeg, 360.0);
    while (lonDeg < -180) lonDeg += 360;

    if (latDeg < -180)
        latDeg = -std::fmod(std::fabs(latDeg), 180.0);
    else if (latDeg > 180)
        latDeg = std::fmod(latDeg, 180.0);
    while (latDeg < -90) latDeg += 180;
    while (latDeg > 90) latDeg -= 180;
}

namespace {
double Lon360(double lonDeg)
{
    double lat = 0;
    NormalizeLonLat(lonDeg, lat);
    while (lonDeg < 0) lonDeg += 360;
    return lonDeg;
}
}  // namespace

int UtmBandCentre360(double lonDeg)
{
    const double lon = Lon360(lonDeg);
    int edge = 6;
    while (edge < 366 && !(edge > lon)) edge += 6;
    return edge - 3;
}

int UtmZoneFromLon(double lonDeg)
{
    const double lon = Lon360(lonDeg);
    if (!std::isfinite(lon)) return 0;
    if (lon < 180) return static_cast<int>(lon / 6 + 31);
    return static_cast<int>(31 - (360 - lon) / 6);
}

int UtmCentralMeridian(int zone)
{
    // A zone read from a damaged file can be any integer.
    const int64_t meridian = 6 * int64_t{zone} - 183;
    return static_cast<int>(std::clamp<int64_t>(meridian, INT_MIN, INT_MAX));
}
