/*
 * Checks GeodesicInverse::Solve against a table of reference solutions and then against input it
 * must refuse. Each table row gives an ellipsoid number, two positions, two azimuths and the
 * distance; the number picks the solver, which is built anew for the row. The second test spoils
 * one argument at a time and wants NaN in all three results.
 */
#include "engine/geo/geodesic_inverse.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/geo/testing/geodesy_data.h"

namespace {

// Numbers other than 2 and 3 get the default axes, so a further ellipsoid in the table needs its
// own case.
GeodesicInverse ForEllipsoid(int ell)
{
    switch (ell) {
        case 2:
            return GeodesicInverse(6378137, 1 / 298.257223563);
        case 3:
            return GeodesicInverse(6377397.155, 1 / 299.152813);
        default:
            return GeodesicInverse(6378137, 1 / 298.257222101);
    }
}

// Difference of two azimuths in degrees, with -180 and 180 the same.
double AzimuthGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

}  // namespace

// GeodSolve on random pairs, on pairs within half a degree of each other's
// antipode, on the equator past 180 (1 - f) degrees, through the poles and
// at exact antipodes.
TEST(GeodesicInverse, AgreesWithGeodSolve)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/geodesic_geodsolve.txt");
    // Without a floor on the row count an empty table would pass, since the loop would check
    // nothing.
    ASSERT_GT(rows.size(), 300u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 8u);
        const GeodesicInverse g = ForEllipsoid(std::stoi(r[0]));
        const double lat1 = GeodesyNumber(r[1]), lon1 = GeodesyNumber(r[2]);
        const double lat2 = GeodesyNumber(r[3]), lon2 = GeodesyNumber(r[4]);
        const GeodesicLine line = g.Solve(lat1, lon1, lat2, lon2);
        const double distance = GeodesyNumber(r[7]);
        EXPECT_NEAR(line.distance, distance, 1e-8)
            << r[0] << ": " << lat1 << "," << lon1 << " " << lat2 << "," << lon2;
        // A NaN azimuth fails here too, because an ordered comparison with NaN is false.
        EXPECT_LT(AzimuthGap(line.azimuth1, GeodesyNumber(r[5])), 1e-11)
            << lat1 << "," << lon1 << " " << lat2;
        EXPECT_LT(AzimuthGap(line.azimuth2, GeodesyNumber(r[6])), 1e-11)
            << lat1 << "," << lon1 << " " << lat2;
    }
}

TEST(GeodesicInverse, RefusesWhatIsNotAPosition)
{
    const GeodesicInverse g(6378137, 1 / 298.257222101);
    const double nan = std::nan("");
    for (const auto& [lat1, lon1, lat2, lon2] :
         {std::array{90.5, 0.0, 0.0, 0.0}, std::array{0.0, 0.0, -91.0, 0.0}, std::array{nan, 0.0, 0.0, 0.0},
          std::array{0.0, HUGE_VAL, 0.0, 0.0}, std::array{0.0, 0.0, 0.0, nan}}) {
        const GeodesicLine line = g.Solve(lat1, lon1, lat2, lon2);
        EXPECT_TRUE(std::isnan(line.distance) && std::isnan(line.azimuth1) && std::isnan(line.azimuth2));
    }
}
