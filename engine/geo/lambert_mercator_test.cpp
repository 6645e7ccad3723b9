#include "engine/geo/lambert_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/geo/testing/geodesy_data.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Mercator on web Mercator's sphere and on WGS 84 against cs2cs +proj=merc,
// both ways.
TEST(MercatorTest, AgreesWithProj)
{
    MercatorProjection sphere;
    ASSERT_EQ(sphere.SetParameters(6378137, 6378137, 0, 0, 0, 0), 0);
    MercatorProjection wgs84;  // the initial values
    const MercatorProjection fresh;
    double k = 0;
    ASSERT_EQ(wgs84.SetParameters(6378137, 6356752.314245179, 0, 0, 0, 0, &k), 0);
    EXPECT_EQ(k, 1);
    EXPECT_NEAR(wgs84.ab, fresh.ab, 1e-15);
    EXPECT_NEAR(wgs84.db, fresh.db, 1e-18);

    int seen = 0;
    for (const auto& r : ReadGeodesyTable(KIV_TESTDATA "/merc_lcc_proj.txt")) {
        if (r[0] == "lcc") continue;
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
        const MercatorProjection& m = r[0] == "websphere" ? sphere : wgs84;
        const _FPOINT geo(GeodesyNumber(r[1]), GeodesyNumber(r[2]));
        const _FPOINT ref(GeodesyNumber(r[3]), GeodesyNumber(r[4]));
        _FPOINT xy;
        ASSERT_EQ(m.Forward(geo, xy), 0);
        EXPECT_NEAR(xy.x, ref.x, 1e-4);
        EXPECT_NEAR(xy.y, ref.y, 1e-4);
        _FPOINT back;
        EXPECT_EQ(m.Inverse(ref, back), 0);
        // 180 E comes back as its twin -180.
        EXPECT_NEAR(std::remainder(back.x - geo.x, 360.0), 0, 1e-9);
        EXPECT_NEAR(back.y, geo.y, 1e-9);
        ++seen;
    }
    EXPECT_EQ(seen, 14);
}

TEST(MercatorTest, WebMercatorEdges)
{
    MercatorProjection m;
    ASSERT_EQ(m.SetParameters(6378137, 6378137, 0, 0, 0, 0), 0);
    _FPOINT xy;
    ASSERT_EQ(m.Forward(_FPOINT(180, 0), xy), 0);
    EXPECT_NEAR(xy.x, kPi * 6378137, 1e-6);
    ASSERT_EQ(m.Forward(_FPOINT(0, 85.0511287798), xy), 0);
    EXPECT_NEAR(xy.y, kPi * 6378137, 1e-3);

    EXPECT_EQ(WebMercatorYToLat(0), 0);
    EXPECT_DOUBLE_EQ(WebMercatorXToLon(20037508.34), 180);
    // The half-width is taken as 20037508.34 m, not pi * 6378137, so y maps
    // like PROJ's spherical inverse of y * pi * 6378137 / 20037508.34:
    // cs2cs -I gives 8.9465738518 N for 1000000.000139.
    EXPECT_NEAR(WebMercatorYToLat(1000000), 8.9465738518, 1e-10);
    EXPECT_NEAR(WebMercatorYToLat(-1000000), -8.9465738518, 1e-10);
}

TEST(MercatorTest, RangesAndRejectedSetup)
{
    MercatorProjection m;
    _FPOINT xy(7, 8);
    EXPECT_EQ(m.Forward(_FPOINT(0, 89.995), xy), MercatorError::kLatitude);
    EXPECT_EQ(m.Forward(_FPOINT(400, 0), xy), MercatorError::kLongitude);
    EXPECT_EQ(m.Forward(_FPOINT(-181, -90), xy), MercatorError::kLatitude | MercatorError::kLongitude);
    EXPECT_EQ(xy.x, 7);
    EXPECT_EQ(xy.y, 8);

    ASSERT_EQ(m.SetParameters(6378137, 6378137, 0, 0, 0, 0), 0);
    EXPECT_EQ(m.SetParameters(0, 0, 0, 0, 0, 0), MercatorError::kSemiMajor);
    EXPECT_EQ(m.SetParameters(6378137, 6356752, 1.5707, 0, 0, 0), MercatorError::kOriginLatitude);
    EXPECT_EQ(m.SetParameters(6378137, 6356752, 0, 6.5, 0, 0), MercatorError::kCentralMeridian);
    EXPECT_EQ(m.f, 0);
    EXPECT_EQ(m.e, 0);

    // A standard parallel scales the whole map by cos(lat0) on the sphere;
    // false offsets shift it, and the inverse takes them off again.
    double k = 0;
    ASSERT_EQ(m.SetParameters(6378137, 6378137, kPi / 3, 3 * kPi / 2, 1000, 2000, &k), 0);
    EXPECT_NEAR(k, 0.5, 1e-15);
    EXPECT_NEAR(m.centralMeridian, -kPi / 2, 1e-15);
    ASSERT_EQ(m.Forward(_FPOINT(-80, 0), xy), 0);
    EXPECT_NEAR(xy.x, 1000 + 0.5 * 6378137 * 10 / 180.0 * kPi, 1e-6);
    EXPECT_NEAR(xy.y, 2000, 1e-9);
    _FPOINT back;
    m.Inverse(xy, back);
    EXPECT_NEAR(back.x, -80, 1e-12);
    EXPECT_NEAR(back.y, 0, 1e-12);
}

// Lambert 30/40 N about 135 E on GRS80 against cs2cs +proj=lcc +lat_0=35:
// the eastings agree, and the northings differ by one constant because ours
// are measured from the equivalent one-parallel cone's parallel, not from
// the origin latitude.
TEST(LambertTest, AgreesWithProjUpToTheNorthingOrigin)
{
    LambertConformalConic lcc;
    lcc.Setup(30, 40, _FPOINT(135, 35), 1000, 6378137, 6356752.314);
    std::vector<double> offsets;
    for (const auto& r : ReadGeodesyTable(KIV_TESTDATA "/merc_lcc_proj.txt")) {
        if (r[0] != "lcc") continue;
        SCOPED_TRACE(r[1] + " " + r[2]);
        _FPOINT xy;
        EXPECT_EQ(lcc.Forward(_FPOINT(GeodesyNumber(r[1]), GeodesyNumber(r[2])), xy), 0);
        EXPECT_NEAR(xy.x, GeodesyNumber(r[3]), 1e-4);
        offsets.push_back(xy.y - GeodesyNumber(r[4]));
    }
    ASSERT_EQ(offsets.size(), 6u);
    for (double o : offsets) EXPECT_NEAR(o, offsets[0], 1e-4);
    // phiC lies a little north of 35 N, so the origin's own northing is
    // negative.
    EXPECT_GT(lcc.phiC, 35.0 / 180 * kPi);
    EXPECT_LT(lcc.phiC, 35.1 / 180 * kPi);
    EXPECT_LT(offsets[0], 0);
}

TEST(LambertTest, SingleParallelPoleAndDivisor)
{
    LambertConformalConic lcc;
    lcc.Setup(35, 35, _FPOINT(135, 20), 1, 6378137, 6356752.3141);
    EXPECT_EQ(lcc.phiC, lcc.stdParallel1);
    EXPECT_EQ(lcc.k0, 1);

    // At the pole rho is 0: x = 0 and y = rhoC, here in millimetres.
    _FPOINT p(150, 90, 5);
    lcc.ForwardInPlace(p);
    EXPECT_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, lcc.rhoC * 1000);
    EXPECT_EQ(p.z, 5);
    // On the standard parallel and meridian the point is the cone's origin.
    lcc.ForwardInPlace(p = _FPOINT(135, 35));
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-6);
}

// The layer geometry measures polygons given in degrees through a Lambert
// projection with divisor 1000: the shoelace area is then in square metres.
// GeographicLib's Planimeter (GRS80) gives 607653430.4 m2 for the box
// 34.9..35.1 N, 139.0..139.3 E.
TEST(LambertTest, AreaThroughLambertIsSquareMetres)
{
    LambertConformalConic lcc;
    lcc.Setup(34.9, 35.1, _FPOINT(139.15, 35), 1000, 6378137, 6356752.3141);
    // The geodesic sides and the projected straight sides bound slightly
    // different shapes; densify the parallels so both follow them.
    std::vector<_FPOINT> ring;
    for (int i = 0; i <= 30; ++i) ring.emplace_back(139.0 + i * 0.01, 34.9);
    for (int i = 0; i <= 30; ++i) ring.emplace_back(139.3 - i * 0.01, 35.1);
    double twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        _FPOINT a = ring[i], b = ring[(i + 1) % ring.size()];
        lcc.ForwardInPlace(a);
        lcc.ForwardInPlace(b);
        twice += a.x * b.y - b.x * a.y;
    }
    EXPECT_NEAR(std::fabs(twice) / 2, 607653430.4, 607653430.4 * 1e-4);
}

}  // namespace
