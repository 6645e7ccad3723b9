/*
 * Shifts latitude and longitude between the two datums by way of geocentric metres. An angle pair
 * becomes X, Y, Z on the source ellipsoid, the translation is added or subtracted, and the sum is
 * turned back into angles on the target ellipsoid. The public angle functions work in degrees, the
 * geocentric pair in radians.
 */
#include "engine/geo/datum_shift.h"

#include <cmath>

#include "engine/geo/plane_rect.h"

namespace {

EllipsoidParams Ellipsoid(int32_t ellipsoid)
{
    // A copy, so that Derive works on the local value and the table stays as it is.
    EllipsoidParams e = DatumEllipsoidTable[ellipsoid == 0 ? 0 : 1];
    e.Derive();
    return e;
}

constexpr double kDegree = 3.14159265358979323846 / 180.0;

}  // namespace

void GeodeticToGeocentric(double phi, double lambda, double h, _FPOINT& xyz, int32_t ellipsoid)
{
    const EllipsoidParams e = Ellipsoid(ellipsoid);
    const double s = std::sin(phi);
    // Length of the surface normal from the point to the polar axis.
    const double n = e.a / std::sqrt(1 - e.e2 * s * s);
    xyz.x = (n + h) * std::cos(phi) * std::cos(lambda);
    xyz.y = (n + h) * std::cos(phi) * std::sin(lambda);
    xyz.z = (n * (1 - e.e2) + h) * s;
}

int GeocentricToGeodetic(const _FPOINT& xyz, double& phi, double& lambda, double& h, int32_t ellipsoid)
{
    const double p = std::sqrt(xyz.x * xyz.x + xyz.y * xyz.y);
    // Written so that NaN is refused along with 0; the next steps divide by p.
    if (!(p > 0)) return 0;
    const EllipsoidParams e = Ellipsoid(ellipsoid);
    const double a = e.a, f = e.flattening, e2 = e.e2;
    const double r = std::sqrt(p * p + xyz.z * xyz.z);
    const double theta = std::atan((xyz.z / p) * ((1 - f) + e2 * a / r));
    const double st = std::sin(theta), ct = std::cos(theta);
    const double lat =
        std::atan(((1 - f) * xyz.z + e2 * a * st * st * st) / ((1 - f) * (p - e2 * a * ct * ct * ct)));
    const double sl = std::sin(lat);
    lambda = std::atan2(xyz.y, xyz.x);
    phi = lat;
    // Summing projections avoids p / cos(lat), which loses its digits near the poles.
    h = p * std::cos(lat) + xyz.z * sl - a * std::sqrt(1 - e2 * sl * sl);
    return 1;
}

int TokyoToJgd2000By3Params(double lat, double lon, double& latOut, double& lonOut)
{
    _FPOINT xyz;
    GeodeticToGeocentric(lat * kDegree, lon * kDegree, 0, xyz, 0);
    xyz.x += kTokyoToJgd2000Dx;
    xyz.y += kTokyoToJgd2000Dy;
    xyz.z += kTokyoToJgd2000Dz;
    // Preset to the input because the call below leaves them alone for a point on the polar axis.
    double phi = lat * kDegree, lambda = lon * kDegree, h = 0;
    GeocentricToGeodetic(xyz, phi, lambda, h, 1);
    latOut = phi / kDegree;
    lonOut = lambda / kDegree;
    return 1;
}

int Jgd2000ToTokyoBy3Params(double lat, double lon, double& latOut, double& lonOut)
{
    auto toBessel = [&](double height, double& phi, double& lambda, double& h) {
        _FPOINT xyz;
        GeodeticToGeocentric(lat * kDegree, lon * kDegree, height, xyz, 1);
        xyz.x -= kTokyoToJgd2000Dx;
        xyz.y -= kTokyoToJgd2000Dy;
        xyz.z -= kTokyoToJgd2000Dz;
        GeocentricToGeodetic(xyz, phi, lambda, h, 0);
    };
    double phi = lat * kDegree, lambda = lon * kDegree, h1 = 0;
    // If this pass gives a height of 40 m, the next one starts at -40 m and lands close to 0.
    toBessel(0, phi, lambda, h1);
    double h2 = 0;
    toBessel(-h1, phi, lambda, h2);
    latOut = phi / kDegree;
    lonOut = lambda / kDegree;
    return 1;
}
