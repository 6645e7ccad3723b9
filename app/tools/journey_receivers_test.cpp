// The receivers as they are at sea: the orders in which real receivers send
// a fix's sentences, with course-up, the hazard alarms and the route's
// guidance and alarms judged in each, and two real receivers' logs (gpsd's)
// replayed through the pseudo-terminal, the ship drawn where gpsd itself
// reads their fixes; a receiver unplugged under way and plugged in again.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <termios.h>

#include "app/nav/compass_bar.h"
#include "app/tools/testing/journey.h"
#include "app/tools/testing/journey_nav_runs.h"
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

TEST_F(JourneyTest, CourseUpTurnsTheChartAndTheCompassInEveryReceiverOrder)
{
    const NavRuns::Before before = NavRuns::Enter();
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_TRUE(gps && gps->IsSourceOpen());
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
            UseReceiver(order.receiver);
            // Until a fix of this leg is taken, its course with it.
            const int taken = gps->GetAcceptedCount();
            StartFeed(kUragaChannel, leg.knots, leg.course);
            EXPECT_TRUE(SpinUntil(
                [&] {
                    _FPOINT at;
                    double speed = 0, course = 0;
                    return gps->GetAcceptedCount() > taken && gps->GetLastFix(at, speed, course) &&
                           ZuGeom::AngleDistance(course, leg.course) < 1;
                },
                10000))
                << "no fix of the leg taken";
            QTest::mouseClick(gps->Button(2303), Qt::LeftButton);  // N/C-UP
            EXPECT_TRUE(
                SpinUntil([&] { return ZuGeom::AngleDistance(View().GetRotation(), leg.course) < 1; }, 10000))
                << "the chart stays at " << View().GetRotation();
            // What lies ahead is painted above the ship, the chart with it.
            const double a = leg.course * M_PI / 180;
            const _FPOINT ahead(ship_.x + 0.05 * std::sin(a) / std::cos(ship_.y * M_PI / 180),
                                ship_.y + 0.05 * std::cos(a));
            // Straight above the ship, at whatever scale the steps before left the view.
            const QPoint s = ToScreen(ship_), p = ToScreen(ahead);
            const int up = s.y() - p.y(), across = p.x() - s.x();
            EXPECT_GT(up, 5) << "what lies ahead is up";
            EXPECT_LE(std::abs(across), up / 10 + 2) << "what lies ahead is straight up";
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
    UseReceiver(Receiver::kGgaRmc);
    NavRuns::Leave(before);
}

// The runs of the alarms' steps, in each order: onto the cape the aground
// and obstacle alarms light; along a designated route the guidance, the
// approach and the deviation come.
TEST_F(JourneyTest, TheCapeLightsTheHazardAlarmsInEveryReceiverOrder)
{
    CToolDialogBar3& bar = NavRuns::Messages();
    for (const ReceiverOrder& order : kReceiverOrders) {
        UseReceiver(order.receiver);
        bar.ClearAlarm(kAlarmAground);
        bar.ClearAlarm(kAlarmObstacle);
        ::tcflush(gps_->slave, TCIFLUSH);
        EXPECT_TRUE(NavRuns::RunOntoTheCape()) << order.name;
    }
    UseReceiver(Receiver::kGgaRmc);
}

namespace {

// A run along the designated route in one receiver's order: a step of its
// own for each order, so that the journey's legs share the runs out.
struct RouteRuns : NavRuns {
    static void FollowInOrder(const ReceiverOrder& order)
    {
        CToolDialogBar3& bar = NavRuns::Messages();
        // The run before is over: its feed stopped and its last fix, still
        // waiting for the rest of its cycle, taken, or its approach would
        // light again after the alarms are cleared below.
        EXPECT_TRUE(SettleFeed()) << "the run before is still being taken";
        UseReceiver(order.receiver);
        // Each run starts as the first did: no route guided, no alarm up.
        bar.SetGuidance(CToolDialogBar3::kNextWayPoint, QStringLiteral("次のWP"), CToolDialogBar3::kGrey);
        bar.SetGuidance(CToolDialogBar3::kToNextWayPoint, QStringLiteral("次のWPまで"),
                        CToolDialogBar3::kGrey);
        bar.SetGuidance(CToolDialogBar3::kToDestination, QStringLiteral("目的地まで"),
                        CToolDialogBar3::kGrey);
        bar.ClearAlarm(kAlarmWayPoint);
        bar.ClearAlarm(kAlarmDeviation);
        EXPECT_TRUE(NavRuns::FollowRoute()) << order.name;
        UseReceiver(Receiver::kGgaRmc);
    }
};

}  // namespace

// One step per receiver order.
#define JOURNEY_ROUTE_RUN(order, index)                        \
    TEST_F(JourneyTest, ADesignatedRouteIsFollowedWith##order) \
    {                                                          \
        WAIT_FOR_FAULT(11603);                                 \
        RouteRuns::FollowInOrder(kReceiverOrders[index]);      \
    }
JOURNEY_ROUTE_RUN(RmcBeforeGga, 0)
JOURNEY_ROUTE_RUN(GgaBeforeRmc, 1)
JOURNEY_ROUTE_RUN(GgaAndVtg, 2)
JOURNEY_ROUTE_RUN(RmcAlone, 3)
JOURNEY_ROUTE_RUN(GllAndVtg, 4)
#undef JOURNEY_ROUTE_RUN

TEST_F(JourneyTest, RealReceiversLogsDrawTheShipWhereGpsdReadsTheirFixes)
{
    const NavRuns::Before before = NavRuns::Enter();
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_TRUE(gps && gps->IsSourceOpen());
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
        // A cycle a second, as the receiver sent them, each judged when its
        // second is over; the first twelve seconds (the longer log's later
        // ones repeat them, the receiver at rest).
        const size_t replayed = std::min<size_t>(cycles.size(), 12);
        for (size_t c = 0; c < replayed; ++c) {
            gps_->Write(cycles[c].text);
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
    NavRuns::Leave(before);
}

// The receiver's USB adapter unplugged under way (or its power cut) and
// plugged in again: a new device appears behind the udev name the
// settings keep, and the fixes return without the user.
TEST_F(JourneyTest, AReceiverUnpluggedUnderWayComesBackWithoutTheUser)
{
    const QString byId = sandbox_->Root() + QStringLiteral("dev/serial/by-id");
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString link = byId + QStringLiteral("/usb-Prolific_USB-Serial_Controller_GPS-if00-port0");
    auto adapter = std::make_unique<FakeSerialPort>();
    ASSERT_TRUE(QFile::link(adapter->path, link));
    FakeSerialPort* const journeyGps = gps_;
    const QString com1 =
        ZuProfile::GetString(QStringLiteral("SerialPort"), QStringLiteral("COM1"), QString());
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM1"), link);
    gps_ = adapter.get();
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    gps->ClosePositionSource();
    const NavRuns::Before before = NavRuns::Enter();
    ASSERT_TRUE(gps->IsSourceOpen());
    CToolDialogBar2* position = frame_->GetToolDialogBar2();
    StartFeed(kUragaChannel, 6, 45);
    ASSERT_TRUE(SpinUntil([&] { return position->IsFixIconShown(); }, 5000));

    // Unplugged: the pane says so at once; the source stays in use and the
    // fix-failure alarm lights as the fixes stop.
    adapter->Unplug();
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_TRUE(SpinUntil([] { return StatusPane(0).contains(QStringLiteral("外れました")); }, 3000))
        << StatusPane(0).toStdString();
    EXPECT_TRUE(StatusPane(0).contains(link));
    EXPECT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 8000));
    EXPECT_FALSE(position->IsFixIconShown());
    EXPECT_TRUE(gps->IsSourceOpen());

    // Plugged in again: the program finds it by itself and says so.
    adapter = std::make_unique<FakeSerialPort>();
    ASSERT_TRUE(QFile::link(adapter->path, link));
    gps_ = adapter.get();
    EXPECT_TRUE(SpinUntil([&] { return position->IsFixIconShown() && !AlarmRaised(kAlarmFixFailure); },
                          2 * CToolDialogBar1::kReopenMs + 4000))
        << "no fix after the receiver came back";
    EXPECT_TRUE(StatusPane(0).contains(QStringLiteral("つながりました"))) << StatusPane(0).toStdString();
    EXPECT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000));

    NavRuns::Leave(before);
    const bool open = gps->IsSourceOpen();
    gps->ClosePositionSource();
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM1"), com1);
    gps_ = journeyGps;
    if (open) gps->OpenPositionSource();
}
