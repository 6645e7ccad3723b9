#include "engine/geo/tm_zone_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/geo/testing/geodesy_data.h"

namespace {

constexpr double kPi = std::numbers::pi;

TmZoneForwardArgs Args(double lon, double lat, double* e, double* n, bool band, bool grs80,
                       double* conv = nullptr)
{
    return {lon, lat, e, n, band ? 1 : 0, grs80 ? 1 : 0, conv};
}

// Against PROJ's UTM on the very ellipsoids this converter uses (semi-axes
// given in km, so GRS80's b is 6356752.31 m): the forward to a tenth of a
// millimetre and its convergence to GeographicLib's within 1e-9 rad.  The
// inverse series stops at the sixth power of the easting: it returns the
// reference point within a millimetre across the band (0.02 mm within
// 1.5 degrees of the meridian).
TEST(TmZoneConverterTest, AgreesWithProjOnItsEllipsoids)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/tm_zone_proj.txt");
    ASSERT_EQ(rows.size(), 200u);
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
        const bool grs80 = r[0] == "1";
        const double lon = GeodesyNumber(r[1]), lat = GeodesyNumber(r[2]);
        const double e = GeodesyNumber(r[3]), n = GeodesyNumber(r[4]);
        const double gamma = GeodesyNumber(r[5]) / 180 * kPi;

        TmZoneConverter conv;
        double easting = 0, northing = 0, convergence = 0;
        conv.Forward(Args(lon, lat, &easting, &northing, true, grs80, &convergence));
        EXPECT_NEAR(easting, e, 1e-4);
        EXPECT_NEAR(northing, n, 1e-4);
        EXPECT_NEAR(convergence, gamma, 1e-9);

        conv.SetCentralMeridian(lon);
        double lonBack = 0, latBack = 0;
        conv.Inverse(e, n, lonBack, latBack, grs80);
        const double metres =
            std::hypot((lonBack - lon) * 111320 * std::cos(lat / 180 * kPi), (latBack - lat) * 110900);
        EXPECT_LT(metres, std::fabs(e - 500000) < 170000 ? 1e-4 : 1e-3);
    }
}

TEST(TmZoneConverterTest, BandCentreAndRoundTrip)
{
    TmZoneConverter conv;
    double e = -1, n = -1;
    conv.Forward(Args(141, 0, &e, &n, true, true));
    EXPECT_DOUBLE_EQ(e, 500000);
    EXPECT_DOUBLE_EQ(n, 0);

    conv.Forward(Args(139.7, 35.7, &e, &n, true, true));
    conv.SetCentralMeridian(139.7);
    double lon = 0, lat = 0;
    conv.Inverse(e, n, lon, lat, true);
    EXPECT_NEAR(lon, 139.7, 1e-8);  // about a millimetre
    EXPECT_NEAR(lat, 35.7, 1e-8);

    // -170 folds to 190 before its band (centre 189, the meridian of UTM
    // zone 2): cs2cs +proj=utm +zone=2 +a=6378137 +b=6356752.31 gives
    // 609600.772517 1105578.587738 for (-170, 10).
    conv.Forward(Args(-170, 10, &e, &n, true, true));
    EXPECT_NEAR(e, 609600.772517, 1e-4);
    EXPECT_NEAR(n, 1105578.587738, 1e-4);
    double e190 = 0, n190 = 0;
    conv.Forward(Args(190, 10, &e190, &n190, true, true));
    EXPECT_DOUBLE_EQ(e190, e);

    // Without the band flag the set meridian holds, whatever the point.
    conv.SetCentralMeridian(135);
    conv.Forward(Args(141, 0, &e, &n, false, true));
    EXPECT_GT(e, 1000000);
}

TEST(TmZoneConverterTest, ConvergenceSign)
{
    TmZoneConverter conv;
    double e = 0, n = 0, c = 1;
    conv.Forward(Args(141, 35, &e, &n, true, false, &c));
    EXPECT_EQ(c, 0);
    for (double lat : {-40.0, -5.0, 5.0, 40.0}) {
        conv.Forward(Args(142.5, lat, &e, &n, true, false, &c));
        EXPECT_GT(c * lat, 0) << lat;
        conv.Forward(Args(139.5, lat, &e, &n, true, false, &c));
        EXPECT_LT(c * lat, 0) << lat;
    }
}

TEST(TmZoneConverterTest, EllipsoidRecords)
{
    TmZoneConverter conv;
    EXPECT_DOUBLE_EQ(conv.grs80.a, 6378.137);
    EXPECT_DOUBLE_EQ(conv.bessel.b, 6356.078963);
    // The km semi-minor axis is what the frames store: 1/f about 298.25716.
    EXPECT_NEAR(conv.grs80.a / (conv.grs80.a - conv.grs80.b), 298.25716, 1e-5);
    EXPECT_EQ(conv.grs80.centralMeridian, 0);
    conv.SetCentralMeridian(139.7);
    EXPECT_DOUBLE_EQ(conv.bessel.centralMeridian, 141 / 180.0 * kPi);
}

}  // namespace
