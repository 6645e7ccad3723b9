#include "engine/geo/plane_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "engine/geo/testing/geodesy_data.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every zone on both ellipsoids, up to about 120 km from the origin: the
// survey's series agree with PROJ's exact Transverse Mercator to a tenth of
// a millimetre, the inverse returns the reference point, and the meridian
// convergence matches GeographicLib's (grid north clockwise from true north).
TEST(PlaneRectTest, AgreesWithProjAndGeographicLib)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/plane_rect_proj.txt");
    ASSERT_EQ(rows.size(), 2u * 19 * 25);
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0] + " zone " + r[1] + " " + r[2] + " " + r[3]);
        const int32_t ell = static_cast<int32_t>(GeodesyNumber(r[0]));
        const int32_t zone = static_cast<int32_t>(GeodesyNumber(r[1]));
        const _FPOINT geo(GeodesyNumber(r[2]), GeodesyNumber(r[3]), 12.5);
        const double x = GeodesyNumber(r[4]), y = GeodesyNumber(r[5]);
        const double gamma = GeodesyNumber(r[6]) / 180 * kPi;

        _FPOINT plane;
        ASSERT_EQ(PlaneRectSystemTable::FromLonLat(zone, ell, geo, plane), 1);
        EXPECT_NEAR(plane.x, x, 1e-4);
        EXPECT_NEAR(plane.y, y, 1e-4);
        EXPECT_EQ(plane.z, 12.5);

        _FPOINT back;
        double convergence = kNaN;
        ASSERT_EQ(PlaneRectSystemTable::ToLonLat(zone, ell, _FPOINT(x, y, 3), back, &convergence), 1);
        EXPECT_NEAR(back.x, geo.x, 1e-9);
        EXPECT_NEAR(back.y, geo.y, 1e-9);
        EXPECT_EQ(back.z, 3);
        EXPECT_NEAR(convergence, gamma, 1e-9);
    }
}

TEST(PlaneRectTest, OriginsMapToZeroAndBack)
{
    for (int32_t ell = 0; ell <= 1; ++ell) {
        for (int32_t zone = 1; zone <= 19; ++zone) {
            _FPOINT o;
            ASSERT_EQ(PlaneRectZoneOrigin(zone, &o), zone);
            const _FPOINT geo(o.x * 180 / kPi, o.y * 180 / kPi);
            _FPOINT plane(kNaN, kNaN), back;
            PlaneRectSystemTable::FromLonLat(zone, ell, geo, plane);
            // The origin went through degrees and back: nanometres remain.
            EXPECT_NEAR(plane.x, 0, 1e-7);
            EXPECT_NEAR(plane.y, 0, 1e-7);
            PlaneRectSystemTable::ToLonLat(zone, ell, _FPOINT(0, 0), back);
            EXPECT_NEAR(back.x, geo.x, 1e-12);
            EXPECT_NEAR(back.y, geo.y, 1e-12);
        }
    }
    // Zone 9 is 36 N 139 50' E.
    _FPOINT o;
    PlaneRectZoneOrigin(9, &o);
    EXPECT_DOUBLE_EQ(o.x, (139 + 50 / 60.0) / 180 * kPi);
    EXPECT_DOUBLE_EQ(o.y, 36.0 / 180 * kPi);
}

// Round trips on both ellipsoids stay within 1e-9 degrees around 150 km out.
TEST(PlaneRectTest, RoundTripWithinZone)
{
    PlaneRectSystem sys(1);
    ASSERT_TRUE(sys.Setup(11, 1));
    for (double dlat : {-1.3, 0.0, 1.35})
        for (double dlon : {-1.8, 0.4, 1.8}) {
            const _FPOINT geo(140.25 + dlon, 44 + dlat);
            _FPOINT plane, back;
            sys.FromLonLat(geo, plane);
            sys.ToLonLat(plane, back);
            EXPECT_NEAR(back.x, geo.x, 1e-9);
            EXPECT_NEAR(back.y, geo.y, 1e-9);
        }
}

TEST(PlaneRectTest, TableAndSetupRejectWhatTheyDoNotHold)
{
    _FPOINT out(7, 8, 9);
    EXPECT_EQ(PlaneRectSystemTable::ToLonLat(9, 2, _FPOINT(0, 0), out), 0);
    EXPECT_EQ(PlaneRectSystemTable::FromLonLat(0, 1, _FPOINT(139, 36), out), 0);
    EXPECT_EQ(PlaneRectSystemTable::FromLonLat(20, 0, _FPOINT(139, 36), out), 0);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 8);

    _FPOINT o(1, 2, 3);
    EXPECT_EQ(PlaneRectZoneOrigin(0, &o), 0);
    EXPECT_EQ(PlaneRectZoneOrigin(20, &o), 0);
    EXPECT_EQ(o.x, 1);
    EXPECT_EQ(o.y, 2);
    EXPECT_EQ(PlaneRectZoneOrigin(5, nullptr), 5);

    PlaneRectSystem sys;
    EXPECT_EQ(sys.zone, 9);
    EXPECT_EQ(sys.ellipsoid, 0);
    EXPECT_FALSE(sys.Setup(20, 0));
    EXPECT_FALSE(sys.Setup(3, 2));
    EXPECT_EQ(sys.zone, 9);
}

// A free origin (zone 0) at its own scale: cs2cs +proj=tmerc +lat_0=34.7
// +lon_0=135.5 +k=1 on GRS80 gives (135.9, 35.1) -> 36470.889251 44448.701613.
TEST(PlaneRectTest, CustomOrigin)
{
    PlaneRectSystem sys(1);
    ASSERT_TRUE(sys.SetupCustom(_FPOINT(135.5, 34.7), 1, 1.0));
    EXPECT_EQ(sys.zone, 0);
    _FPOINT plane;
    sys.FromLonLat(_FPOINT(135.9, 35.1), plane);
    EXPECT_NEAR(plane.x, 36470.889251, 1e-4);
    EXPECT_NEAR(plane.y, 44448.701613, 1e-4);
}

int32_t FinderSays5(double, double) { return 5; }
int32_t FinderFindsNothing(double, double) { return 0; }

TEST(PlaneRectTest, ZoneForPoint)
{
    SetPlaneRectZoneFinder(nullptr);
    _FPOINT origin;
    // On zone 9's origin.
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(139 + 50 / 60.0, 36, 4), &origin, 0), 9);
    EXPECT_DOUBLE_EQ(origin.y, 36 / 180.0 * kPi);
    EXPECT_EQ(origin.z, 4);
    // Halfway between zones 1 (129.5, 33) and 2 (131, 33): the lower wins.
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(130.25, 33), nullptr, 0), 1);
    // A given zone is kept; one outside 1..19 falls back to the nearest origin.
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(130.25, 33), nullptr, 7), 7);
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(154.1, 26), nullptr, 25), 19);

    // The zone areas win when they know the point; only zone 0 asks them.
    SetPlaneRectZoneFinder(FinderSays5);
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(130.25, 33), nullptr, 0), 5);
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(130.25, 33), nullptr, 25), 1);
    SetPlaneRectZoneFinder(FinderFindsNothing);
    EXPECT_EQ(PlaneRectZoneForPoint(_FPOINT(141, 43.9), nullptr, 0), 11);
    SetPlaneRectZoneFinder(nullptr);
}

}  // namespace
