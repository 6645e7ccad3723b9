#include "engine/geo/transverse_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/geo/testing/geodesy_data.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
double Rad(double deg) { return deg / 180 * kPi; }
double Deg(double rad) { return rad * 180 / kPi; }

// Metres on the ground of a small difference in degrees.
double LatMetres(double dLatDeg) { return std::fabs(dLatDeg) * 111320.0; }
double LonMetres(double dLonDeg, double latDeg)
{
    return std::fabs(dLonDeg) * 111320.0 * std::cos(Rad(latDeg));
}

// Inside each zone (up to 3 degrees from its central meridian, 79 S to
// 79 N) the series agree with PROJ's exact Transverse Mercator to a tenth
// of a millimetre, both ways, on both ellipsoids.
TEST(TransverseMercatorTest, UtmAgreesWithProjInsideZones)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/utm_proj.txt");
    ASSERT_GT(rows.size(), 1000u);
    TransverseMercator tm;
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
        const bool grs80 = r[0] == "grs80";
        const double lon = GeodesyNumber(r[1]), lat = GeodesyNumber(r[2]);
        const int32_t zone = static_cast<int32_t>(GeodesyNumber(r[3]));
        const double e = GeodesyNumber(r[4]), n = GeodesyNumber(r[5]);

        // The override keeps Norway's exceptions from moving a point out of
        // the zone the reference was computed in.
        ASSERT_EQ(tm.SetUtmEllipsoid(zone, grs80), 0);
        int32_t z = 0;
        char hemisphere = 0;
        double easting = kNaN, northing = kNaN;
        // West longitudes are nudged 1e-10 rad east on their way into
        // 0..2pi (0.6 mm at the equator); take the nudge off beforehand so
        // the comparison sees the series alone.  The nudge has its own test.
        const double lonRad = lon < 0 ? Rad(lon) - 1e-10 : Rad(lon);
        EXPECT_EQ(tm.GeodeticToUtm(Rad(lat), lonRad, z, hemisphere, easting, northing), 0);
        EXPECT_EQ(z, zone);
        EXPECT_EQ(hemisphere, lat < 0 ? 'S' : 'N');
        EXPECT_NEAR(easting, e, 1e-4);
        EXPECT_NEAR(northing, n, 1e-4);

        double latOut = kNaN, lonOut = kNaN;
        EXPECT_EQ(tm.UtmToGeodetic(zone, hemisphere, e, n, latOut, lonOut), 0);
        double lonBack = Deg(lonOut);
        if (lonBack - lon > 180) lonBack -= 360;
        if (lon - lonBack > 180) lonBack += 360;
        EXPECT_LT(LatMetres(Deg(latOut) - lat), 1e-4);
        EXPECT_LT(LonMetres(lonBack - lon, lat), 1e-4);
    }
}

// The nudge itself: a west longitude lands 1e-10 rad east of where it was
// asked, which is k0 * N * cos(lat) * 1e-10 m of easting.
TEST(TransverseMercatorTest, WestLongitudesAreNudgedEast)
{
    TransverseMercator tm;
    ASSERT_EQ(tm.SetUtmEllipsoid(10, true), 0);
    int32_t z = 0;
    char h = 0;
    double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
    ASSERT_EQ(tm.GeodeticToUtm(0, Rad(-124), z, h, e1, n1), 0);
    ASSERT_EQ(tm.GeodeticToUtm(0, Rad(-124) + 2 * kPi, z, h, e2, n2), 0);
    // 1 degree off the meridian the scale is 1.00015 k0.
    EXPECT_NEAR(e1 - e2, 0.9996 * 6378137 * 1e-10, 1e-6);
}

struct ZoneCase {
    double lon, lat;
    int32_t zone;
};

// Zones as GeoConvert -u gives them, Norway and Svalbard included.
TEST(TransverseMercatorTest, ZoneFollowsLongitudeWithNorwayAndSvalbard)
{
    const ZoneCase cases[] = {
        {0, 10, 31},   {180, 0, 1},    {-170, 0, 2},    {5, 60, 32},   {10, 75, 33},
        {25, 75, 35},  {35, 75, 37},   {2, 60, 31},     {7, 75, 31},   {139.7, 35, 54},
        {135, 35, 53}, {-123, 35, 10}, {179.9, 10, 60}, {-180, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
        TransverseMercator tm;
        int32_t zone = 0;
        double e = 0, n = 0;
        EXPECT_EQ(tm.DegToUtm(c.lon, c.lat, e, n, &zone), 1);
        EXPECT_EQ(zone, c.zone);
    }
}

TEST(TransverseMercatorTest, CentralMeridianPointsAndHemispheres)
{
    TransverseMercator tm;
    ASSERT_EQ(tm.SetUtmEllipsoid(0, true), 0);
    for (int32_t zone = 1; zone <= 60; ++zone) {
        int32_t z = 0;
        char h = 0;
        double e = kNaN, n = kNaN;
        ASSERT_EQ(tm.GeodeticToUtm(0, Rad(UtmCentralMeridian(zone)), z, h, e, n), 0);
        EXPECT_EQ(z, zone);
        EXPECT_NEAR(e, 500000, 1e-9);
        EXPECT_NEAR(n, 0, 1e-9);
    }

    // 0.9996 times the meridian arc to 35 N (cs2cs, GRS80).
    double e = 0, n = 0;
    int32_t zone = 0;
    ASSERT_EQ(tm.DegToUtm(135, 35, e, n, &zone), 1);
    EXPECT_EQ(zone, 53);
    EXPECT_DOUBLE_EQ(e, 500000);
    EXPECT_NEAR(n, 3873043.064429, 1e-4);

    // No false northing in the south: the mirror point has the negated northing.
    int32_t zn = 0, zs = 0;
    char hn = 0, hs = 0;
    double en = 0, nn = 0, es = 0, ns = 0;
    ASSERT_EQ(tm.GeodeticToUtm(Rad(35), Rad(139.75), zn, hn, en, nn), 0);
    ASSERT_EQ(tm.GeodeticToUtm(Rad(-35), Rad(139.75), zs, hs, es, ns), 0);
    EXPECT_EQ(hn, 'N');
    EXPECT_EQ(hs, 'S');
    EXPECT_EQ(zs, 54);
    EXPECT_DOUBLE_EQ(es, en);
    EXPECT_DOUBLE_EQ(ns, -nn);

    // A hair below the equator counts as on it.
    ASSERT_EQ(tm.GeodeticToUtm(-1e-10, Rad(139.75), zs, hs, es, ns), 0);
    EXPECT_EQ(hs, 'N');
    EXPECT_EQ(ns, 0);
}

TEST(TransverseMercatorTest, UtmRangesAndOverride)
{
    TransverseMercator tm;
    int32_t z = 0;
    char h = 0;
    double e = 0, n = 0;
    EXPECT_EQ(tm.GeodeticToUtm(Rad(85), Rad(139), z, h, e, n), 0);
    e = n = 7;
    EXPECT_EQ(tm.GeodeticToUtm(Rad(-81), Rad(139), z, h, e, n), TmError::kLatitude);
    EXPECT_EQ(tm.GeodeticToUtm(Rad(35), 7.0, z, h, e, n), TmError::kLongitude);
    EXPECT_EQ(tm.GeodeticToUtm(kNaN, Rad(139), z, h, e, n), TmError::kLatitude);
    EXPECT_EQ(tm.GeodeticToUtm(Rad(35), std::numeric_limits<double>::infinity(), z, h, e, n),
              TmError::kLongitude);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(n, 7);

    // The override is taken whatever the longitude; only the easting window
    // complains, and only once the point leaves it.
    ASSERT_EQ(tm.SetUtmEllipsoid(53, true), 0);
    EXPECT_EQ(tm.GeodeticToUtm(Rad(35), Rad(137), z, h, e, n), 0);
    EXPECT_EQ(z, 53);
    EXPECT_GT(e, 680000);
    EXPECT_EQ(tm.GeodeticToUtm(Rad(35), Rad(140), z, h, e, n), TmError::kEasting);
    EXPECT_EQ(z, 53);
    EXPECT_GT(e, 900000);

    EXPECT_EQ(tm.SetUtmParameters(6378137, 1 / 298.257222101, 61), TmError::kUtmZoneOverride);
    EXPECT_EQ(tm.SetUtmParameters(0, 1 / 298.257222101, 0), TmError::kUtmSemiMajor);
    EXPECT_EQ(tm.SetUtmParameters(6378137, 1 / 200.0, 0), TmError::kUtmInvFlattening);
    EXPECT_EQ(tm.utmZoneOverride, 53);
}

TEST(TransverseMercatorTest, UtmInverseReportsButStillConverts)
{
    TransverseMercator tm;
    struct Case {
        int32_t zone;
        char hemisphere;
        double e, n;
        int32_t bits;
    } const cases[] = {
        {0, 'N', 500000, 3873043, TmError::kUtmZone},   {53, 'X', 500000, 3873043, TmError::kUtmHemisphere},
        {53, 'N', 50000, 3873043, TmError::kEasting},   {53, 'N', 500000, 10000001, TmError::kNorthing},
        {53, 'N', 500000, 9999000, TmError::kNorthing},  // beyond 89.99 N
        {53, 'S', 500000, -3873043.064429, 0},
    };
    for (const auto& c : cases) {
        double lat = kNaN, lon = kNaN;
        EXPECT_EQ(tm.UtmToGeodetic(c.zone, c.hemisphere, c.e, c.n, lat, lon), c.bits);
        EXPECT_TRUE(std::isfinite(lat));
        EXPECT_TRUE(std::isfinite(lon));
    }
    double lat = 0, lon = 0;
    tm.UtmToGeodetic(53, 'S', 500000, -3873043.064429, lat, lon);
    EXPECT_NEAR(Deg(lat), -35, 1e-9);
    EXPECT_NEAR(Deg(lon), 135, 1e-9);
}

TEST(TransverseMercatorTest, SetParametersRejectsAndKeepsOldValues)
{
    struct Case {
        double a, invF, lat0, cm, k;
        int32_t bits;
    } const cases[] = {
        {6378137, 200, 0, 0, 1, TmError::kInvFlattening},
        {6378137, 298, 1.6, 0, 1, TmError::kOriginLatitude},
        {6378137, 298, 0, -3.2, 1, TmError::kCentralMeridian},
        {6378137, 298, 0, 6.3, 1, TmError::kCentralMeridian},
        {0, 298, 0, 0, 1, TmError::kSemiMajor},
        {6378137, 298, 0, 0, 0.2, TmError::kScaleFactor},
        {-1, 400, 2, 7, 4,
         TmError::kSemiMajor | TmError::kInvFlattening | TmError::kOriginLatitude |
             TmError::kCentralMeridian | TmError::kScaleFactor},
    };
    for (const auto& c : cases) {
        TransverseMercator tm;
        ASSERT_EQ(tm.SetParameters(6377397.155, 1 / 299.152813, 0.5, 2.4, 1000, 2000, 0.9999), 0);
        const TransverseMercator before = tm;
        EXPECT_EQ(tm.SetParameters(c.a, 1 / c.invF, c.lat0, c.cm, 0, 0, c.k), c.bits);
        EXPECT_EQ(tm.a, before.a);
        EXPECT_EQ(tm.ap, before.ap);
        EXPECT_EQ(tm.centralMeridian, before.centralMeridian);
        EXPECT_EQ(tm.scaleFactor, before.scaleFactor);
        EXPECT_EQ(tm.eastingLimit, before.eastingLimit);
    }

    // A central meridian past pi is kept in (-pi, pi]; the default arc
    // coefficients are WGS 84's.
    TransverseMercator tm;
    const TransverseMercator wgs84;
    ASSERT_EQ(tm.SetParameters(6378137, 1 / 298.257223563, 0, 1.5 * kPi, 0, 0, 1), 0);
    EXPECT_NEAR(tm.centralMeridian, -0.5 * kPi, 1e-15);
    EXPECT_NEAR(tm.ap, wgs84.ap, 1e-4);
    EXPECT_NEAR(tm.bp, wgs84.bp, 1e-4);
    EXPECT_NEAR(tm.ep, wgs84.ep, 1e-12);
}

TEST(TransverseMercatorTest, ForwardAndInverseBits)
{
    TransverseMercator tm;
    ASSERT_EQ(tm.SetParameters(6378137, 1 / 298.257222101, Rad(36), Rad(139), 0, 0, 0.9999), 0);
    double e = 7, n = 7;
    EXPECT_EQ(tm.GeodeticToTm(Rad(89.995), Rad(139), e, n), TmError::kLatitude);
    EXPECT_EQ(tm.GeodeticToTm(Rad(36), Rad(139 - 91), e, n), TmError::kLongitude);
    EXPECT_EQ(tm.GeodeticToTm(Rad(36), kNaN, e, n), TmError::kLongitude);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(n, 7);
    // Past 9 degrees: a warning, and the outputs are written.
    EXPECT_EQ(tm.GeodeticToTm(Rad(36), Rad(149), e, n), TmError::kWarning);
    EXPECT_GT(e, 800000);
    // A longitude west of -180 on a meridian near 180 is found by moving both into 0..2pi.
    ASSERT_EQ(tm.SetParameters(6378137, 1 / 298.257222101, 0, Rad(179), 0, 0, 1), 0);
    EXPECT_EQ(tm.GeodeticToTm(Rad(10), Rad(-179), e, n), 0);
    EXPECT_GT(e, 0);

    double lat = kNaN, lon = kNaN;
    const int32_t bits = tm.TmToGeodetic(tm.eastingLimit + 10, 0, lat, lon);
    EXPECT_TRUE(bits & TmError::kEasting);
    EXPECT_TRUE(std::isfinite(lat));
    EXPECT_TRUE(std::isfinite(lon));
    EXPECT_TRUE(tm.TmToGeodetic(0, tm.northingLimit + 10, lat, lon) & TmError::kNorthing);
}

TEST(TransverseMercatorTest, DegreeWrappersKeepZoneAndEllipsoid)
{
    TransverseMercator tm;
    double e = 0, n = 0, lon = 0, lat = 0;
    // No zone yet: the inverse has nothing to work in.
    EXPECT_EQ(tm.UtmToLonLat(500000, 3873043, lon, lat, true), 0);

    ASSERT_EQ(tm.LonLatToUtm(139.7, 35.7, e, n, true, true), 1);
    EXPECT_EQ(tm.utmZoneOverride, 54);
    EXPECT_EQ(tm.utmA, UtmEllipsoid::kGrs80A);
    // The zone sticks: 135 E stays in zone 54.
    ASSERT_EQ(tm.LonLatToUtm(137.5, 35.7, e, n, false, true), 1);
    EXPECT_LT(e, 500000);
    ASSERT_EQ(tm.UtmToLonLat(e, n, lon, lat, true), 1);
    EXPECT_NEAR(lon, 137.5, 1e-9);
    EXPECT_NEAR(lat, 35.7, 1e-9);

    // Bessel moves the same point by hundreds of metres.
    double eb = 0, nb = 0;
    ASSERT_EQ(tm.LonLatToUtm(137.5, 35.7, eb, nb, false, false), 1);
    EXPECT_EQ(tm.utmA, UtmEllipsoid::kBesselA);
    EXPECT_GT(std::hypot(eb - e, nb - n), 100);

    EXPECT_EQ(tm.UtmToDeg(500000, 3873043, lon, lat, 53, 'Q'), 0);
    EXPECT_TRUE(std::isfinite(lat));
}

// One arc second at 35.7 N 139.7 E, from cs2cs (GRS80, zone 54):
// (139.7, 35.7) -> 382388.694058 3951453.573637,
// (139.70027777777778, 35.70027777777778) -> 382414.233988 3951484.051490.
TEST(TransverseMercatorTest, DegreeStepToMetres)
{
    TransverseMercator tm;
    double dx = 0, dy = 0;
    EXPECT_EQ(tm.DegreeStepToMetres(139.7, 35.7, 1 / 3600.0, &dx, &dy, nullptr), 1);
    EXPECT_NEAR(dx, 382414.233988 - 382388.694058, 1e-5);
    EXPECT_NEAR(dy, 3951484.051490 - 3951453.573637, 1e-5);
    // A given zone longitude picks the zone of both points.
    const double zoneLon = 135;
    double dx53 = 0;
    EXPECT_EQ(tm.DegreeStepToMetres(139.7, 35.7, 1 / 3600.0, &dx53, nullptr, &zoneLon), 1);
    EXPECT_EQ(tm.utmZoneOverride, 53);
    EXPECT_GT(std::fabs(dx53 - dx), 0.01);
}

TEST(TransverseMercatorTest, LongitudeAndZoneFunctions)
{
    struct Norm {
        double lon, lat, lonOut, latOut;
    } const norms[] = {
        {-190, 0, 170, 0}, {370, 0, 10, 0}, {-725, 0, -5, 0},  {200, 95, 200, -85},
        {0, -95, 0, 85},   {0, 190, 0, 10}, {0, -200, 0, -20}, {359, -90, 359, -90},
    };
    for (const auto& c : norms) {
        double lon = c.lon, lat = c.lat;
        NormalizeLonLat(lon, lat);
        EXPECT_DOUBLE_EQ(lon, c.lonOut) << c.lon;
        EXPECT_DOUBLE_EQ(lat, c.latOut) << c.lat;
    }

    struct Band {
        double lon;
        int centre, zone;
    } const bands[] = {
        {139.7, 141, 54}, {0, 3, 31},     {359.9, 357, 30}, {360, 363, 31},
        {180, 183, 1},    {-170, 189, 2}, {-3, 357, 30},    {6, 9, 32},
    };
    for (const auto& c : bands) {
        EXPECT_EQ(UtmBandCentre360(c.lon), c.centre) << c.lon;
        EXPECT_EQ(UtmZoneFromLon(c.lon), c.zone) << c.lon;
    }
    // Garbage folds to something in range, or to "no zone", without looping.
    EXPECT_EQ(UtmZoneFromLon(kNaN), 0);
    EXPECT_EQ(UtmZoneFromLon(std::numeric_limits<double>::infinity()), 0);
    const int far = UtmBandCentre360(1e300);
    EXPECT_TRUE(far >= 3 && far <= 363) << far;
    EXPECT_EQ(UtmCentralMeridian(54), 141);
    EXPECT_EQ(UtmCentralMeridian(1), -177);
    // Zones from damaged files: no overflow, the far ends kept.
    EXPECT_EQ(UtmCentralMeridian(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    EXPECT_EQ(UtmCentralMeridian(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
}

}  // namespace
