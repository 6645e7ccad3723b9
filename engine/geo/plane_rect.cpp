/*
 * Converts between longitude and latitude in degrees and plane coordinates, x east and y north, by
 * transverse Mercator series, for 19 numbered zones on two ellipsoids or for a custom origin.
 * Setup or SetupCustom chooses origin, ellipsoid and scale, then Compute derives the series
 * coefficients and the meridian arc to the origin. The two conversions only read those values, so
 * a finished system can be shared between threads. The table functions pick such a system by zone
 * and ellipsoid, and a separate lookup chooses the zone for a point.
 */
#include "engine/geo/plane_rect.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/geo/geodesy_math.h"

// Indexed by zone number, with row 0 as a filler. Each row is latitude, then longitude, in
// degrees, minutes and seconds: {33, 0, 0, 129, 30, 0} is 33 north, 129.5 east.
const PlaneRectOrigin PlaneRectOriginTable[20] = {
    {0, 0, 0, 0, 0, 0},     {33, 0, 0, 129, 30, 0}, {33, 0, 0, 131, 0, 0},  {36, 0, 0, 132, 10, 0},
    {33, 0, 0, 133, 30, 0}, {36, 0, 0, 134, 20, 0}, {36, 0, 0, 136, 0, 0},  {36, 0, 0, 137, 10, 0},
    {36, 0, 0, 138, 30, 0}, {36, 0, 0, 139, 50, 0}, {40, 0, 0, 140, 50, 0}, {44, 0, 0, 140, 15, 0},
    {44, 0, 0, 142, 15, 0}, {44, 0, 0, 144, 15, 0}, {26, 0, 0, 142, 0, 0},  {26, 0, 0, 127, 30, 0},
    {26, 0, 0, 124, 0, 0},  {26, 0, 0, 131, 0, 0},  {20, 0, 0, 136, 0, 0},  {26, 0, 0, 154, 0, 0},
};

// The flattening and e^2 columns are filled by Derive on each copy.
const EllipsoidParams DatumEllipsoidTable[2] = {
    {6377397.155, 299.152813, 0, 0, {}},
    {6378137.0, 298.257222101, 0, 0, {}},
};

namespace {

constexpr double kPi = std::numbers::pi;

// The parts are simply added, so the angle must not be negative.
double DmsToDeg(int32_t d, int32_t m, double s) { return d + m / 60.0 + s / 3600.0; }
double DegToRad(double deg) { return deg / 180 * kPi; }
double RadToDeg(double rad) { return rad * 180 / kPi; }

// Longitude goes to x and latitude to y. The zone is not checked here; callers keep it within 1 to
// 19.
_FPOINT OriginDeg(int32_t zone)
{
    const PlaneRectOrigin& o = PlaneRectOriginTable[zone];
    return _FPOINT(DmsToDeg(o.lonDeg, o.lonMin, o.lonSec), DmsToDeg(o.latDeg, o.latMin, o.latSec));
}

PlaneRectZoneFinder g_zoneFinder = nullptr;

}  // namespace

void EllipsoidParams::Derive()
{
    flattening = 1 / invFlattening;
    // This is 2f - f^2 with f = 1 / invFlattening put over one denominator.
    e2 = (2 * invFlattening - 1) / (invFlattening * invFlattening);
}

namespace {

// sin 2k phi by the Chebyshev recurrence from the sine and cosine of phi
// instead of eight sines: the same sum to within 1e-15 of its size.
double ArcSinCos(double phi, double sinPhi, double cosPhi, double a1e2, double A, double B, double C,
                 double D, double E, double F, double G, double H, double I)
{
    // c2 is twice the cosine of 2 phi, the factor of the recurrence sin 2(k+1)phi = 2 cos 2phi *
    // sin 2k phi - sin 2(k-1)phi. The step to s4 has no subtraction because sin 0 is 0.
    const double s2 = 2 * sinPhi * cosPhi, c2 = 2 * (1 - 2 * sinPhi * sinPhi);
    const double s4 = c2 * s2, s6 = c2 * s4 - s2, s8 = c2 * s6 - s4;
    const double s10 = c2 * s8 - s6, s12 = c2 * s10 - s8, s14 = c2 * s12 - s10;
    const double s16 = c2 * s14 - s12;
    // The divisors 2, 4, 6 and so on come from integrating cos 2k phi.
    return a1e2 * (A * phi - B / 2 * s2 + C / 4 * s4 - D / 6 * s6 + E / 8 * s8 - F / 10 * s10 + G / 12 * s12 -
                   H / 14 * s14 + I / 16 * s16);
}

}  // namespace

// Length along the meridian from the equator to phi (radians), in the unit of a1e2; negative south
// of the equator.
double MeridianArc(double phi, double a1e2, double A, double B, double C, double D, double E, double F,
                   double G, double H, double I)
{
    return ArcSinCos(phi, std::sin(phi), std::cos(phi), a1e2, A, B, C, D, E, F, G, H, I);
}

// Any index other than 1 becomes 0, so this Setup call cannot fail and a new object is usable at
// once, as zone 9.
PlaneRectSystem::PlaneRectSystem(int32_t ellipsoidIndex) { Setup(9, ellipsoidIndex == 1 ? 1 : 0); }

bool PlaneRectSystem::Setup(int32_t zoneNumber, int32_t ellipsoidIndex)
{
    // Checked before any member is written, so a refused call leaves the earlier setup intact.
    if (zoneNumber < 1 || zoneNumber > 19 || ellipsoidIndex < 0 || ellipsoidIndex > 1) return false;
    const _FPOINT o = OriginDeg(zoneNumber);
    zone = zoneNumber;
    origin = _FPOINT(DegToRad(o.x), DegToRad(o.y), 0);
    ellipsoid = ellipsoidIndex;
    scaleFactor = 0.9999;
    Compute();
    return true;
}

bool PlaneRectSystem::SetupCustom(const _FPOINT& originDeg, int32_t ellipsoidIndex, double scale)
{
    if (ellipsoidIndex < 0 || ellipsoidIndex > 1) return false;
    // Zone 0 marks an origin that is not from the table. The scale is taken unchecked and must not
    // be zero, since ToLonLat divides by it.
    zone = 0;
    origin = _FPOINT(DegToRad(originDeg.x), DegToRad(originDeg.y), 0);
    ellipsoid = ellipsoidIndex;
    scaleFactor = scale;
    Compute();
    return true;
}

// Depends on ellipsoid and origin.y, so it has to run again whenever either changes. The scale
// factor plays no part; the conversions apply it themselves.
void PlaneRectSystem::Compute()
{
    ell = DatumEllipsoidTable[ellipsoid];
    ell.Derive();
    const double e2 = ell.e2;
    double p = 1;
    // Fills e^2, e^4, up to e^16 in turn; the names bound below give the power of e.
    for (double& v : e2n) v = p *= e2;
    const auto& [e02, e04, e06, e08, e10, e12, e14, e16] = e2n;

    // a1e2 is the common factor of the meridian arc. polarRadius is the radius of curvature at the
    // pole, from which both conversions get N by dividing by sqrt(1 + eta^2).
    a1e2 = ell.a * (1 - e2);
    polarRadius = ell.a / std::sqrt(1 - e2);
    ep2 = e2 / (1 - e2);

    // Term-by-term integral of the binomial series of (1 - e^2 sin^2)^(-3/2).
    A = 1 + 3.0 / 4 * e02 + 45.0 / 64 * e04 + 175.0 / 256 * e06 + 11025.0 / 16384 * e08 +
        43659.0 / 65536 * e10 + 693693.0 / 1048576 * e12 + 2760615.0 / 4194304 * e14 +
        703956825.0 / 1073741824 * e16;
    // Each further coefficient starts one power of e^2 higher, from e^2 here to e^16 in I, so
    // their size falls quickly.
    B = 3.0 / 4 * e02 + 15.0 / 16 * e04 + 525.0 / 512 * e06 + 2205.0 / 2048 * e08 + 72765.0 / 65536 * e10 +
        297297.0 / 262144 * e12 + 19324305.0 / 16777216 * e14 + 78217425.0 / 67108864 * e16;
    C = 15.0 / 64 * e04 + 105.0 / 256 * e06 + 2205.0 / 4096 * e08 + 10395.0 / 16384 * e10 +
        1486485.0 / 2097152 * e12 + 6441435.0 / 8388608 * e14 + 109504395.0 / 134217728 * e16;
    D = 35.0 / 512 * e06 + 315.0 / 2048 * e08 + 31185.0 / 131072 * e10 + 165165.0 / 524288 * e12 +
        6441435.0 / 16777216 * e14 + 29864835.0 / 67108864 * e16;
    E = 315.0 / 16384 * e08 + 3465.0 / 65536 * e10 + 99099.0 / 1048576 * e12 + 585585.0 / 4194304 * e14 +
        49774725.0 / 268435456 * e16;
    F = 693.0 / 131072 * e10 + 9009.0 / 524288 * e12 + 585585.0 / 16777216 * e14 + 3828825.0 / 67108864 * e16;
    G = 3003.0 / 2097152 * e12 + 45045.0 / 8388608 * e14 + 1640925.0 / 134217728 * e16;
    H = 6435.0 / 16777216 * e14 + 109395.0 / 67108864 * e16;
    I = 109395.0 / 1073741824 * e16;

    // Must come last: Arc reads a1e2 and all nine coefficients.
    S0 = Arc(origin.y);
}

double PlaneRectSystem::Arc(double phi) const { return MeridianArc(phi, a1e2, A, B, C, D, E, F, G, H, I); }

// For callers that already have the sine and cosine; both must belong to the same phi.
double PlaneRectSystem::Arc(double phi, double sinPhi, double cosPhi) const
{
    return ArcSinCos(phi, sinPhi, cosPhi, a1e2, A, B, C, D, E, F, G, H, I);
}

int PlaneRectSystem::FromLonLat(const _FPOINT& geo, _FPOINT& plane) const
{
    const double phi = DegToRad(geo.y);
    // The difference is not wrapped at 180 degrees, so the longitude must be on the same turn as
    // the origin's.
    const double dl = DegToRad(geo.x) - origin.x;
    const double s = std::sin(phi), c = std::cos(phi), t = s / c;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta2 = ep2 * c * c;
    const double eta4 = eta2 * eta2;
    const double n = polarRadius / std::sqrt(1 + eta2);
    const double dl2 = dl * dl, c2 = c * c;
    const double dc2 = dl2 * c2;  // (dl c)^2

    // Northing is the arc from the origin's latitude plus even powers of dl, so points equally far
    // east and west get the same y. On the central meridian only the arc remains.
    const double y =
        scaleFactor * (Arc(phi, s, c) - S0 +
                       n * c2 * t * dl2 *
                           (0.5 + dc2 * (5 - t2 + 9 * eta2 + 4 * eta4) / 24 +
                            dc2 * dc2 * (61 - 58 * t2 + t4 + 270 * eta2 - 330 * t2 * eta2) / 720 +
                            dc2 * dc2 * dc2 * (1385 - 3111 * t2 + 543 * t4 - t6) / 40320));
    // Odd powers of dl only: x is 0 on the central meridian and changes sign across it. The series
    // is cut after dl^7, so accuracy drops with distance from that meridian.
    const double x =
        scaleFactor * n * c * dl *
        (1 + dc2 * (1 - t2 + eta2) / 6 + dc2 * dc2 * (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) / 120 +
         dc2 * dc2 * dc2 * (61 - 479 * t2 + 179 * t4 - t6) / 5040);
    // Written after geo has been read, so both arguments may be the same point.
    plane = _FPOINT(x, y, geo.z);
    return 1;
}

int PlaneRectSystem::ToLonLat(const _FPOINT& plane, _FPOINT& geo, double* convergence) const
{
    // Undoing the scale and adding S0 gives the arc from the equator to the footpoint, the point
    // on the central meridian with the same y.
    const double m = plane.y / scaleFactor + S0;

    // Footpoint latitude from the rectifying latitude.
    const double f = ell.flattening;
    double s = 0, c = 0;
    // a1e2 * A is the arc per radian without the periodic terms, so the quotient is the rectifying
    // latitude. f / (2 - f) is the third flattening. s and c serve below as sine and cosine of the
    // footpoint latitude.
    const double phi = LatitudeFromRectifying(m / (a1e2 * A), f / (2 - f), s, c);

    const double invCos = 1 / c;
    const double t = s * invCos;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta2 = ep2 * c * c;
    const double eta4 = eta2 * eta2;
    // In powers of v = u / N, N = polarRadius / sqrt(1 + eta^2).
    const double v = plane.x / scaleFactor * std::sqrt(1 + eta2) / polarRadius;
    const double v2 = v * v;

    // The leading correction is -t * v^2 * (1 + eta2) / 2: north of the equator, a point off the
    // central meridian lies south of its footpoint.
    const double lat =
        phi + t * v2 *
                  (-(1 + eta2) * 0.5 +
                   v2 * ((5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) * (1.0 / 24) -
                         v2 * ((61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) *
                                   (1.0 / 720) -
                               v2 * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) * (1.0 / 40320))));
    const double lon =
        origin.x + v * invCos *
                       (1 - v2 * ((1 + 2 * t2 + eta2) * (1.0 / 6) -
                                  v2 * ((5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) * (1.0 / 120) -
                                        v2 * (61 + 662 * t2 + 1320 * t4 + 720 * t6) * (1.0 / 5040))));
    // Optional, and in radians although geo is in degrees. It is 0 on the central meridian and
    // positive east of it in the northern hemisphere.
    if (convergence) {
        *convergence =
            t * v * (1 - v2 * ((1 + t2 - eta2) * (1.0 / 3) - v2 * (1 + t2) * (2 + 3 * t2) * (1.0 / 15)));
    }
    geo = _FPOINT(RadToDeg(lon), RadToDeg(lat), plane.z);
    return 1;
}

namespace {

// Zone z sits at index z - 1 in both arrays, each system with its coefficients already computed.
struct SystemTable {
    std::array<PlaneRectSystem, 19> bessel;
    std::array<PlaneRectSystem, 19> grs80;
    SystemTable()
    {
        for (int32_t z = 1; z <= 19; ++z) {
            bessel[z - 1].Setup(z, 0);
            grs80[z - 1].Setup(z, 1);
        }
    }
};

// Built on first use; a function-local static is ready before any
// conversion sees it and safe to reach from any thread.
const SystemTable& Systems()
{
    static const SystemTable table;
    return table;
}

}  // namespace

// The pointer refers to the static table, so callers must not delete it. Null means an unknown
// zone or ellipsoid; the two conversions below turn that into 0 and leave their outputs untouched.
const PlaneRectSystem* PlaneRectSystemTable::Get(int32_t zone, int32_t ellipsoid)
{
    if (zone < 1 || zone > 19) return nullptr;
    if (ellipsoid == 0) return &Systems().bessel[zone - 1];
    if (ellipsoid == 1) return &Systems().grs80[zone - 1];
    return nullptr;
}

int PlaneRectSystemTable::FromLonLat(int32_t zone, int32_t ellipsoid, const _FPOINT& geo, _FPOINT& plane)
{
    const PlaneRectSystem* sys = Get(zone, ellipsoid);
    return sys ? sys->FromLonLat(geo, plane) : 0;
}

int PlaneRectSystemTable::ToLonLat(int32_t zone, int32_t ellipsoid, const _FPOINT& plane, _FPOINT& geo,
                                   double* convergence)
{
    const PlaneRectSystem* sys = Get(zone, ellipsoid);
    return sys ? sys->ToLonLat(plane, geo, convergence) : 0;
}

// Gives the origin in radians, unlike the degrees taken by PlaneRectZoneForPoint, and leaves z
// alone. A null origin just validates the number.
int32_t PlaneRectZoneOrigin(int32_t zone, _FPOINT* origin)
{
    if (zone < 1 || zone > 19) return 0;
    if (origin) {
        const _FPOINT o = OriginDeg(zone);
        origin->x = DegToRad(o.x);
        origin->y = DegToRad(o.y);
    }
    return zone;
}

// Null restores the nearest-origin choice. The pointer has no lock, so set it before other threads
// look up zones.
void SetPlaneRectZoneFinder(PlaneRectZoneFinder finder) { g_zoneFinder = finder; }

int32_t PlaneRectZoneForPoint(const _FPOINT& geo, _FPOINT* origin, int32_t zone)
{
    // Only zone 0 asks the finder, with longitude first, in degrees. An answer outside 1 to 19
    // falls through to the nearest origin, as does a bad zone from the caller.
    if (zone == 0 && g_zoneFinder) zone = g_zoneFinder(geo.x, geo.y);
    if (zone < 1 || zone > 19) {
        // Remains the answer when no distance compares as smaller, as with NaN coordinates.
        zone = 1;
        double best = HUGE_VAL;
        for (int32_t z = 1; z <= 19; ++z) {
            const _FPOINT o = OriginDeg(z);
            // Sum of the degree differences, not a true distance: (139.7, 35.7) is about 0.43 from
            // zone 9 and 1.5 from zone 8, so 9 wins.
            const double d = std::fabs(geo.x - o.x) + std::fabs(geo.y - o.y);
            if (d < best) {  // strict: the lower zone keeps a tie
                best = d;
                zone = z;
            }
        }
    }
    if (origin) {
        PlaneRectZoneOrigin(zone, origin);
        origin->z = geo.z;
    }
    return zone;
}
