// The receivers as they are at sea: the orders in which real receivers send
// a fix's sentences, with course-up, the aground alarm and the route's
// approach judged in each, and two real receivers' logs (gpsd's) replayed
// through the pseudo-terminal, the ship drawn where gpsd itself reads their
// fixes.
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

#include "app/nav/compass_bar.h"
#include "app/nav/route_store.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/testing/journey.h"
#include "util/gfx/zu_geom.h"

using namespace journey;

namespace {

// A fix of a log as gpsd reads it.
struct GpsdFix {
    QByteArray time;  // hhmmss
    double lat = 0, lon = 0;
    double speed = 0;  // m/s
    bool hasTrack = false;
    double track = 0;
};

// gpsdecode's reports of a log: its fixes (2D or 3D).
std::vector<GpsdFix> GpsdFixes(const QString& log)
{
    QProcess decoder;
    decoder.setStandardInputFile(log);
    decoder.start(QStringLiteral("gpsdecode"), {});
    std::vector<GpsdFix> out;
    if (!decoder.waitForFinished(30000)) return out;
    for (const QByteArray& line : decoder.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("class")).toString() != QStringLiteral("TPV")) continue;
        if (o.value(QStringLiteral("mode")).toInt() < 2) continue;
        GpsdFix f;
        // "2014-12-31T03:07:20.000Z"
        f.time = o.value(QStringLiteral("time")).toString().mid(11, 8).remove(u':').toLatin1();
        f.lat = o.value(QStringLiteral("lat")).toDouble();
        f.lon = o.value(QStringLiteral("lon")).toDouble();
        f.speed = o.value(QStringLiteral("speed")).toDouble();
        f.hasTrack = o.contains(QStringLiteral("track"));
        f.track = o.value(QStringLiteral("track")).toDouble();
        out.push_back(f);
    }
    return out;
}

// A log's sentences as the receiver sent them each second: a position of a
// new time stamp begins the next second's.
struct LogCycle {
    QByteArray stamp;  // hhmmss of its positions
    QByteArray text;
};

std::vector<LogCycle> LogCycles(const QString& log)
{
    QFile file(log);
    std::vector<LogCycle> out;
    if (!file.open(QIODevice::ReadOnly)) return out;
    LogCycle current;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (!line.startsWith('$')) continue;
        const QList<QByteArray> f = line.split(',');
        const QByteArray kind = f[0].mid(3);
        const int timeField = kind == "GLL" ? 5 : kind == "GGA" || kind == "RMC" ? 1 : -1;
        if (timeField > 0 && timeField < f.size() && !f[timeField].isEmpty()) {
            const QByteArray stamp = f[timeField].left(6);
            if (!current.stamp.isEmpty() && stamp != current.stamp) {
                out.push_back(current);
                current = LogCycle();
            }
            current.stamp = stamp;
        }
        current.text += line + "\r\n";
    }
    if (!current.text.isEmpty()) out.push_back(current);
    return out;
}

}  // namespace

// Navigation mode with the receiver on, as a user starts it; and back.
#define ENTER_NAVIGATION()                                    \
    if (app_->GetNaviMode() == 0) {                           \
        ASSERT_TRUE(frame_->SendCommand(40108));              \
    }                                                         \
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();       \
    ASSERT_NE(gps, nullptr);                                  \
    if (!gps->IsSourceOpen()) {                               \
        sayYes_ = true;                                       \
        QTest::mouseClick(gps->Button(2308), Qt::LeftButton); \
        sayYes_ = false;                                      \
    }                                                         \
    ASSERT_TRUE(gps->IsSourceOpen())

#define LEAVE_NAVIGATION()                                    \
    StopFeed();                                               \
    gps->ClosePositionSource();                               \
    if (app_->GetNaviMode() == 1) frame_->SendCommand(40108); \
    frame_->SendCommand(42101)

TEST_F(JourneyTest, CourseUpTurnsTheChartAndTheCompassInEveryReceiverOrder)
{
    ENTER_NAVIGATION();
    auto* compass = dynamic_cast<nav::CompassBar*>(View().GetCompass());
    ASSERT_NE(compass, nullptr);
    ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("Rotate"), 0);
    const struct {
        double course, knots;
    } legs[] = {{180, 6}, {270, 12}};
    for (const ReceiverOrder& order : kReceiverOrders) {
        for (const auto& leg : legs) {
            SCOPED_TRACE(QStringLiteral("%1, %2 degrees at %3 kn")
                             .arg(QLatin1String(order.name))
                             .arg(leg.course)
                             .arg(leg.knots)
                             .toStdString());
            StartFeed(kUragaChannel, leg.knots, leg.course, order.receiver);
            Run(1200);
            QTest::mouseClick(gps->Button(2303), Qt::LeftButton);  // N/C-UP
            EXPECT_TRUE(
                SpinUntil([&] { return ZuGeom::AngleDistance(View().GetRotation(), leg.course) < 1; }, 10000))
                << "the chart stays at " << View().GetRotation();
            // What lies ahead is painted above the ship, the chart with it.
            const double a = leg.course * M_PI / 180;
            const _FPOINT ahead(ship_.x + 0.05 * std::sin(a) / std::cos(ship_.y * M_PI / 180),
                                ship_.y + 0.05 * std::cos(a));
            const QPoint s = ToScreen(ship_), p = ToScreen(ahead);
            EXPECT_LT(p.y(), s.y() - 20) << "what lies ahead is up";
            EXPECT_NEAR(p.x(), s.x(), 10);
            EXPECT_TRUE(ShipDrawnNear(Picture(), ship_));
            EXPECT_TRUE(PictureAgreesWithChart()) << "the painted chart turned with the view";
            EXPECT_TRUE(View().IsCompassShown());
            EXPECT_LT(ZuGeom::AngleDistance(compass->GetHeading(), leg.course), 3)
                << "the compass reads " << compass->GetHeading();
            QTest::mouseClick(gps->Button(2303), Qt::LeftButton);  // north up again
            EXPECT_TRUE(SpinUntil([] { return View().GetRotation() == 0; }, 10000));
            EXPECT_TRUE(PictureAgreesWithChart());
        }
    }
    LEAVE_NAVIGATION();
}

TEST_F(JourneyTest, ATrackOntoLandRaisesTheAgroundAlarmInEveryReceiverOrder)
{
    WAIT_FOR_FAULT(11602);
    ENTER_NAVIGATION();
    CToolDialogBar3* bar = frame_->GetToolDialogBar3();
    ASSERT_NE(bar, nullptr);
    for (const ReceiverOrder& order : kReceiverOrders) {
        SCOPED_TRACE(order.name);
        bar->ClearAlarm(kAlarmAground);
        ASSERT_FALSE(AlarmRaised(kAlarmAground));
        // Under a kilometre east of 観音崎, heading west at 6 knots.
        StartFeed(_FPOINT(kKannonzaki.x + 0.009, kKannonzaki.y), 6, 270, order.receiver);
        EXPECT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmAground); }, 12000)) << "no aground alarm";
        EXPECT_TRUE(AlarmText(kAlarmAground).contains(QStringLiteral("座礁注意")))
            << AlarmText(kAlarmAground).toStdString();
        StopFeed();
    }
    LEAVE_NAVIGATION();
}

TEST_F(JourneyTest, TheDesignatedRoutesNextWaypointAndItsApproachInEveryReceiverOrder)
{
    ENTER_NAVIGATION();
    auto* parts = dynamic_cast<NavDocParts*>(Doc().GetNavigation());
    ASSERT_NE(parts, nullptr);
    RouteStore& store = parts->Data().Routes();
    // Across the mouth of the bay and down the Uraga channel, in open water.
    const _FPOINT points[] = {{139.78, 35.22}, {139.80, 35.15}, {139.74, 35.08}};
    const int wayPointsBefore = store.GetWayPointCount();
    const int navRouteBefore = store.navRoute;
    KivRoute route;
    route.valid = 1;
    route.name = QStringLiteral("受信機の順");
    for (const _FPOINT& p : points) {
        RouteWayPoint w;
        w.valid = 1;
        w.pos = p;
        w.name = QStringLiteral("順%1").arg(route.wayPoints.size() + 1);
        store.wayPoints.push_back(w);
        route.wayPoints.push_back(store.GetWayPointCount());
    }
    route.speeds = {12, 12};
    store.routes.push_back(route);
    store.navRoute = store.GetRouteCount() - 1;

    // A quarter mile short of the second waypoint on the first leg, making
    // for it at 12 knots: the approach circle (0.2 nm) is a few seconds on.
    const double kx = std::cos(points[1].y * M_PI / 180);
    const double dx = (points[1].x - points[0].x) * kx, dy = points[1].y - points[0].y;
    const double course = std::atan2(dx, dy) * 180 / M_PI;
    const double back = 0.25 * 1852 / 111120 / std::hypot(dx, dy);
    const _FPOINT start(points[1].x - back * (points[1].x - points[0].x),
                        points[1].y - back * (points[1].y - points[0].y));
    CToolDialogBar3* bar = frame_->GetToolDialogBar3();
    ASSERT_NE(bar, nullptr);
    auto nextWayPoint = [bar] {
        auto* label = bar->Label(CToolDialogBar3::kNextWayPoint);
        return label ? label->text() : QString();
    };
    for (const ReceiverOrder& order : kReceiverOrders) {
        SCOPED_TRACE(order.name);
        bar->ClearAlarm(kAlarmWayPoint);
        StartFeed(start, 12, course < 0 ? course + 360 : course, order.receiver);
        EXPECT_TRUE(SpinUntil([&] { return nextWayPoint() == QStringLiteral("次のWP: 順2"); }, 8000))
            << nextWayPoint().toStdString();
        if (Mended(11603)) {
            // 143 m to the circle's edge, 50 m inside it: 23 s at 12 knots,
            // and up to a monitor's interval more for the fix to be taken.
            EXPECT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmWayPoint); }, 30000)) << "no approach alarm";
        }
        StopFeed();
    }
    store.navRoute = navRouteBefore;
    store.routes.pop_back();
    store.wayPoints.resize(size_t(wayPointsBefore));
    LEAVE_NAVIGATION();
}

TEST_F(JourneyTest, RealReceiversLogsDrawTheShipWhereGpsdReadsTheirFixes)
{
    ENTER_NAVIGATION();
    StopFeed();
    const struct {
        const char* file;
        const char* order;
    } logs[] = {{"bu353s4.log", "GGA first"}, {"neo-m8n.log", "RMC first"}};
    for (const auto& log : logs) {
        SCOPED_TRACE(std::string(log.file) + ", " + log.order);
        const QString path = QStringLiteral(KIV_TESTDATA "/gpsd/") + QLatin1String(log.file);
        const std::vector<GpsdFix> fixes = GpsdFixes(path);
        ASSERT_GE(fixes.size(), 5u) << "gpsdecode read no fixes";
        const std::vector<LogCycle> cycles = LogCycles(path);
        ASSERT_GE(cycles.size(), fixes.size());
        // Where the log was made, far from the sample chart.
        View().CenterOn(_FPOINT(fixes[0].lon, fixes[0].lat), 0);
        int accepted = gps->GetAcceptedCount(), judged = 0;
        for (const LogCycle& cycle : cycles) {
            gps_->Write(cycle.text);
            Run(1000);
            if (gps->GetAcceptedCount() == accepted) continue;
            accepted = gps->GetAcceptedCount();
            // The fix accepted may be the one the cycle just sent ended.
            const QByteArray stamp = QByteArray::number(gps->GetLastFixTime()).rightJustified(6, '0');
            const auto fix =
                std::find_if(fixes.begin(), fixes.end(), [&](const GpsdFix& f) { return f.time == stamp; });
            if (fix == fixes.end()) continue;  // gpsd reports no fix for that second
            SCOPED_TRACE(stamp.toStdString());
            _FPOINT ship;
            ASSERT_TRUE(gps->GetShipFix(ship));
            EXPECT_NEAR(ship.y, fix->lat, 1e-7);
            EXPECT_NEAR(ship.x, fix->lon, 1e-7);
            _FPOINT last;
            double speed = 0, course = 0;
            ASSERT_TRUE(gps->GetLastFix(last, speed, course));
            EXPECT_NEAR(speed, fix->speed * 3.6, 0.01) << "the second's own speed";
            if (fix->hasTrack) {
                EXPECT_NEAR(course, fix->track, 0.01) << "the second's own course";
            }
            // The view follows ships in Japanese waters only: drawn on request.
            View().Redraw(0);
            EXPECT_TRUE(ShipDrawnNear(Picture(), ship)) << "no ship where gpsd puts it";
            ++judged;
        }
        EXPECT_GE(judged, 2);
    }
    LEAVE_NAVIGATION();
}
