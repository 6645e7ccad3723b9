// Circle rings: the plane ring by hand figures, the ground ring judged by
// GeodSolve (geographiclib-tools) on GRS80, whose inverse distance from the
// centre to every point must be the radius.
#include "engine/overlay/circle_ring.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QProcess>

#include "platform/core/testing/judges.h"

TEST(MakeCircleRing, PlaneRingIsClosedAndKeepsZ)
{
    ZuArray<_FPOINT> ring;
    ring.Add(_FPOINT(0, 0, 7));
    MakeCircleRing(_FPOINT(10, 20), 2, ring, 4, 1);
    ASSERT_EQ(ring.GetSize(), 5);
    EXPECT_DOUBLE_EQ(ring[0].x, 12);
    EXPECT_DOUBLE_EQ(ring[0].z, 7);  // a point already there keeps its z
    EXPECT_NEAR(ring[1].x, 10, 1e-12);
    EXPECT_DOUBLE_EQ(ring[1].y, 22);
    EXPECT_DOUBLE_EQ(ring[2].x, 8);
    EXPECT_EQ(ring[4].x, ring[0].x);
    EXPECT_EQ(ring[4].y, ring[0].y);
    MakeCircleRing(_FPOINT(10, 20), 2, ring, 0, 1);
    EXPECT_EQ(ring.GetSize(), 0);
}

TEST(MakeCircleRing, GroundRingPointsLieAtTheRadiusByGeodSolve)
{
    const struct {
        double lon, lat, radius;
        int n;
    } cases[] = {{139.7, 35.6, 1852, 180}, {141.35, 43.06, 50000, 64}, {127.68, 26.21, 15, 360}};
    for (const auto& c : cases) {
        ZuArray<_FPOINT> ring;
        MakeCircleRing(_FPOINT(c.lon, c.lat), c.radius, ring, c.n, 0);
        ASSERT_EQ(ring.GetSize(), c.n + 1);
        EXPECT_EQ(ring[c.n].x, ring[0].x);
        QByteArray input;
        for (int i = 0; i < c.n; ++i)
            input += QByteArray::number(c.lat, 'g', 17) + ' ' + QByteArray::number(c.lon, 'g', 17) + ' ' +
                     QByteArray::number(ring[i].y, 'g', 17) + ' ' + QByteArray::number(ring[i].x, 'g', 17) +
                     '\n';
        QProcess geod;
        ASSERT_TRUE(KivTesting::StartJudge(
            geod, QStringLiteral("GeodSolve"),
            {QStringLiteral("-i"), QStringLiteral("-e"), QStringLiteral("6378137"),
             QStringLiteral("1/298.257222101"), QStringLiteral("-p"), QStringLiteral("9")}));
        geod.write(input);
        geod.closeWriteChannel();
        ASSERT_TRUE(geod.waitForFinished(30000));
        const QList<QByteArray> lines = geod.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), c.n);
        double worst = 0;
        for (int i = 0; i < c.n; ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            ASSERT_EQ(f.size(), 3);
            // azi1 azi2 s12: the distance is the radius, the azimuth the
            // bearing asked for (the spherical one, near it on the ellipsoid).
            worst = std::max(worst, std::fabs(f[2].toDouble() - c.radius));
            const double bearing = std::fmod(f[0].toDouble() + 360, 360);
            const double want = i * 360.0 / c.n;
            EXPECT_LT(std::fabs(std::remainder(bearing - want, 360)), 0.2) << i;
        }
        // Within a tenth of a millimetre: the destination rescales a
        // spherical step to the ellipsoid rather than solving the geodesic.
        EXPECT_LT(worst, 1e-4) << c.radius;
    }
}
