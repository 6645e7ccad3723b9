#include "engine/base/geodesic.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

struct Pair {
    double lat1, lon1, lat2, lon2;
    double grs80;   // GeodSolve -i -e 6378137 1/298.257222101 -p 6
    double bessel;  // GeodSolve -i -e 6377397.155 1/299.152813 -p 6
};

const Pair kPairs[] = {
    {35.681236, 139.767125, 34.702485, 135.495951, 403826.686059, 403778.892376},
    {35.0, 139.0, 35.0, 139.001, 91.288170, 91.277279},
    {43.06417, 141.34694, 26.2125, 127.68111, 2243837.571853, 2243591.197528},
    {0.0, 0.0, 0.0, 90.0, 10018754.171395, 10017592.025586},
    {-33.8688, 151.2093, 51.5074, -0.1278, 16989295.770425, 16987395.847876},
    {10.0, 20.0, -10.0, 25.0, 2279984.323740, 2279762.399513},
    {60.0, -170.0, 61.0, 175.0, 829957.281835, 829854.762324},
    // Nearly and exactly antipodal: Vincenty's iteration fails here.
    {0.0, 0.0, 0.0, 180.0, 20003931.458461, 20001711.528887},
    {0.0, 0.0, 0.0, 179.5, 19980861.908839, 19978575.469480},
    {0.0, 0.0, 0.5, 179.5, 19936288.578833, 19934056.623334},
    {30.0, 0.0, -29.9, 179.8, 19989832.827457, 19987607.098763},
    {-41.5, 10.0, 41.4, -170.05, 19992646.889796, 19990427.779946},
};

}  // namespace

// Against GeographicLib's exact solution, antipodes included.
TEST(Geodesic, EllipsoidDistanceAgreesWithGeodSolve)
{
    for (const Pair& p : kPairs) {
        EXPECT_NEAR(EllipsoidDistance(p.lat1, p.lon1, p.lat2, p.lon2, 1), p.grs80, 1e-4)
            << p.lat1 << "," << p.lon1;
        EXPECT_NEAR(EllipsoidDistance(p.lat1, p.lon1, p.lat2, p.lon2, 3), p.bessel, 1e-4)
            << p.lat1 << "," << p.lon1;
    }
    // WGS 84 (GeodSolve's default ellipsoid).
    EXPECT_NEAR(EllipsoidDistance(35.681236, 139.767125, 34.702485, 135.495951, 2), 403826.686057, 1e-4);
    // Any other selector is GRS80.
    for (int selector : {0, 7})
        EXPECT_EQ(EllipsoidDistance(35, 139, 36, 140, selector), EllipsoidDistance(35, 139, 36, 140, 1));
    EXPECT_EQ(EllipsoidDistance(35, 139, 35, 139, 1), 0);
    EXPECT_NEAR(EllipsoidDistance(90, 0, 89, 0, 1), 111693.864916, 1e-4);
}

// Sphere of 6371.012 km: geod +a=6371012 +b=6371012 -I.
TEST(Geodesic, GreatCircleDistanceAndAzimuth)
{
    EXPECT_EQ(GreatCircleDistance(35, 139, 35, 139), 0);
    EXPECT_NEAR(GreatCircleDistance(35, 139, 36, 139), 111195.136, 1e-3);
    EXPECT_NEAR(GreatCircleDistance(35.681236, 139.767125, 34.702485, 135.495951), 403058.286146, 1e-3);
    EXPECT_NEAR(GreatCircleDistance(-33.8688, 151.2093, 51.5074, -0.1278), 16993965.468460, 1e-3);

    struct Case {
        double lat1, lon1, lat2, lon2;
        double azimuth;
    } cases[] = {
        {35.681236, 139.767125, 34.702485, 135.495951, 360 - 104.425367133},  // south-west
        {43.06417, 141.34694, 26.2125, 127.68111, 360 - 142.128020899},       // south-west
        {10.0, 20.0, -10.0, 25.0, 165.886488648},                             // south-east
        {-33.8688, 151.2093, 51.5074, -0.1278, 360 - 40.828572931},           // north-west
        {35.0, 139.0, 35.0, 139.001, 89.999713212},                           // east
        {35.0, 139.0, 36.0, 140.0, 38.860270806},                             // north-east
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GreatCircleAzimuth(c.lat1, c.lon1, c.lat2, c.lon2), c.azimuth, 1e-6)
            << c.lat2 << "," << c.lon2;

    const double west = GreatCircleAzimuth(35, 139, 35, 138);
    EXPECT_GT(west, 270);
    EXPECT_LT(west, 360);
    const double westSigned = GreatCircleAzimuth(35, 139, 35, 138, kAzimuthSigned);
    EXPECT_NEAR(westSigned, west - 360, 1e-12);
    EXPECT_EQ(GreatCircleAzimuth(35, 139, 34, 139), 180);
    EXPECT_EQ(GreatCircleAzimuth(35, 139, 36, 139), 0);
    EXPECT_EQ(GreatCircleAzimuth(35, 139, 35, 139), 360);
}

TEST(Geodesic, DestinationsReturnToTheirDistance)
{
    double lat = 0, lon = 0;
    GreatCircleDestination(35, 139, 111195.136, 0, lat, lon);
    EXPECT_NEAR(lat, 36, 1e-6);
    EXPECT_NEAR(lon, 139, 1e-9);
    // Beyond 90 degrees of longitude the point lies on the far side.
    GreatCircleDestination(0, 0, 15000000, 90, lat, lon);
    EXPECT_NEAR(lat, 0, 1e-9);
    EXPECT_NEAR(lon, 15000000 / 6371012.0 * 180 / M_PI, 1e-6);

    for (double azimuth : {0.0, 45.0, 135.0, 250.0}) {
        for (double distance : {50.0, 25000.0, 800000.0}) {
            EllipsoidDestination(35, 139, distance, azimuth, lat, lon, 1);
            // 1e-12 unless the coordinates cannot resolve it (3e-9 m at
            // these degrees).
            EXPECT_NEAR(EllipsoidDistance(35, 139, lat, lon, 1) / distance, 1.0,
                        std::max(1e-12, 1e-8 / distance))
                << azimuth << " " << distance;
        }
    }
    EXPECT_EQ(ClampUnit(1.5), 1);
    EXPECT_EQ(ClampUnit(-2), -1);
    EXPECT_EQ(ClampUnit(0.25), 0.25);
}

// The sailor's legs: distance and true bearing as GeographicLib gives them,
// lights and places of Tokyo Bay and Sagami Bay among them
// (GeodSolve -i -e 6378137 1/298.257222101 -p 6, azimuth folded into
// 0..360). The spherical azimuth is up to a tenth of a degree off here.
TEST(Geodesic, LegBearingAndDistanceAgreeWithGeodSolve)
{
    struct Leg {
        double lat1, lon1, lat2, lon2, bearing, metres;
    } const legs[] = {
        {35.256111, 139.745278, 34.975306, 139.757556, 177.938863, 31173.363040},  // 観音埼 to 洲埼
        {35.140278, 139.677222, 35.135000, 139.611111, 264.468024, 6053.416319},   // 剱埼 westward
        {34.901667, 139.888333, 35.256111, 139.745278, 341.686015, 41430.567787},  // 野島埼 to 観音埼
        {35.10, 139.40, 35.10, 139.90, 89.856248, 45588.437177},
        {35.0, 139.7, 35.5, 139.7, 0, 55472.581024},
        {35.5, 139.9, 35.0, 139.6, 206.292516, 61827.525456},
        {35.2, 139.8, 35.3, 139.7, 320.666406, 14349.766089},
    };
    for (const Leg& l : legs) {
        const GeodesicLeg leg = GeodesicLegBetween(l.lat1, l.lon1, l.lat2, l.lon2);
        EXPECT_NEAR(leg.bearing, l.bearing, 1e-6) << l.lat1 << "," << l.lon1;
        EXPECT_NEAR(leg.metres, l.metres, 1e-4) << l.lat1 << "," << l.lon1;
        EXPECT_NEAR(leg.metres, EllipsoidDistance(l.lat1, l.lon1, l.lat2, l.lon2), 1e-3);
    }
    const GeodesicLeg still = GeodesicLegBetween(35.12, 139.78, 35.12, 139.78);
    EXPECT_EQ(still.metres, 0);
    EXPECT_EQ(still.bearing, 0);
    EXPECT_TRUE(std::isnan(GeodesicLegBetween(91, 139, 35, 139).bearing));
}
