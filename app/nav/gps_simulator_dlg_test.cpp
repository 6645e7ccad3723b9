/*
 * Drives the simulator dialog tick by tick and checks its speed, course, position, sentences and
 * saved settings. Make hands out a dialog whose timer is stopped and whose clock is fixed, so each
 * OnTimer call in a test stands for one second; the closing test alone goes through Open and the
 * running timer. FakeNavHost supplies what the dialog gets from the application: the receiver, the
 * routes and the map centre. Sentences travel as posted messages, so a test must process events
 * before it looks at what SentenceSink collected.
 */
#include "app/nav/gps_simulator_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>
#include <cmath>
#include <memory>

#include "app/nav/gps_nmea.h"
#include "app/nav/route_store.h"
#include "app/nav/testing/fake_nav_host.h"
#include "platform/core/posted_messages.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_digit_static.h"

namespace {

// Parses what the simulator posts, as the GPS monitor bar does.
class SentenceSink : public MessageReceiver {
public:
    // Holds the values of the last sentence parsed, while sentences keeps the raw text of each one
    // for counting.
    GpsNMEA fix;
    QList<QByteArray> sentences;
    int lastResult = 0;

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        // Other posted messages are left alone, so the count in sentences is of GPS sentences
        // only.
        if (m.id != kWmGpsSentence) return 0;
        sentences << m.payload;
        lastResult = fix.Parse(m.payload.constData(), static_cast<int>(m.wparam));
        return 0;
    }
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile lives in a temporary folder: limits and course saved by one test reach
        // neither the next test nor the user's own settings.
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
    }
    // The folder goes away with the fixture, so the profile must not keep pointing into it.
    void TearDown() override { ZuProfile::SetFileName(); }

    // A simulator as the command makes it, without showing it.
    std::unique_ptr<CGpsSimulatorDlg> Make()
    {
        // The caller owns the dialog, so these tests hide it or let it go out of scope and do not
        // close it.
        auto dlg = std::make_unique<CGpsSimulatorDlg>();
        dlg->OnInitDialog();
        // Stopped after OnInitDialog, so that no tick comes in beside the test's own OnTimer calls
        // while events are processed.
        dlg->Timer().stop();
        dlg->SetClock([] { return QDateTime(QDate(2026, 7, 5), QTime(1, 2, 3), Qt::UTC); });
        return dlg;
    }

    // Both members outlive the dialogs, which are locals of the test bodies.
    QTemporaryDir dir_;
    FakeNavHost host_;
};

TEST_F(SimulatorTest, ThrottleAndRateRules)
{
    auto dlg = Make();
    EXPECT_EQ(dlg->acc, 2);
    EXPECT_EQ(dlg->maxSpeed, 50);
    // Full ahead is the lever's top.
    dlg->Throttle()->setValue(-100);
    double expected = 0;
    for (int i = 0; i < 5; ++i) {
        const double before = dlg->speed;
        dlg->OnTimer();
        // Speed closes in on the lever's target by a fixed share. From 0 the first tick gives 0 +
        // 2 * 99 / 100 = 1.98 knots, the second 1.98 + 2 * (99 - 3.96) / 100 = 3.8808. The factor
        // 2 on before is 100 / maxSpeed for the limit of 50.
        expected = before + 2 * (99 - before * 2) / 100;
        if (std::fabs(expected) < 1) expected = 0;
        EXPECT_NEAR(dlg->speed, expected, 1e-12);
    }
    // The steady speed is where 99 - 2 * speed is 0, so 49.5 and not the limit of 50. Each tick
    // leaves 96% of the gap, so 2000 ticks close it far below the tolerance.
    for (int i = 0; i < 2000; ++i) dlg->OnTimer();
    EXPECT_NEAR(dlg->speed, 49.5, 1e-6);
    EXPECT_EQ(dlg->SpeedDisplay()->GetText(), QStringLiteral("49.5"));

    // Back to 0 from 10 knots: the speed decays and is 0 once below 1 knot.
    dlg->speed = 10;
    dlg->Throttle()->setValue(0);
    double last = dlg->speed;
    int ticks = 0;
    // The tick limit ends the loop should the speed never settle at 0; the checks inside do not
    // stop the test.
    while (dlg->speed != 0 && ticks < 1000) {
        dlg->OnTimer();
        EXPECT_LT(dlg->speed, last);
        // Speeds between 0 and 1 knot must not show up: the tick that falls below 1 goes straight
        // to 0.
        EXPECT_TRUE(dlg->speed == 0 || dlg->speed >= 1);
        last = dlg->speed;
        ++ticks;
    }
    EXPECT_EQ(dlg->speed, 0);
    EXPECT_GT(ticks, 10);

    // Rate lever fully to starboard with 60 degrees a minute: 1 degree a second.
    dlg->maxCourse = 60;
    dlg->course = 359.5;
    dlg->Rate()->setValue(30);
    dlg->OnTimer();
    // 359.5 + 1 passes north and wraps to 0.5.
    EXPECT_NEAR(dlg->course, 0.5, 1e-12);
    EXPECT_EQ(dlg->CourseDisplay()->GetText(), QStringLiteral("0.5"));
    dlg->Rate()->setValue(-30);
    dlg->OnTimer();
    dlg->OnTimer();
    // Two ticks to port wrap the other way: 0.5, then 359.5, then 358.5.
    EXPECT_NEAR(dlg->course, 358.5, 1e-12);
}

TEST_F(SimulatorTest, KeysMoveTheLevers)
{
    auto dlg = Make();
    QTest::keyClick(dlg.get(), Qt::Key_Up);
    QTest::keyClick(dlg.get(), Qt::Key_Up);
    // Each key press moves a lever by 5, and ahead is the negative side of the throttle.
    EXPECT_EQ(dlg->Throttle()->value(), -10);
    QTest::keyClick(dlg->Rate(), Qt::Key_Right);  // whichever control has the focus
    EXPECT_EQ(dlg->Rate()->value(), 5);
    QTest::keyClick(dlg.get(), Qt::Key_Left);
    QTest::keyClick(dlg.get(), Qt::Key_Left);
    EXPECT_EQ(dlg->Rate()->value(), -5);
    QTest::keyClick(dlg.get(), Qt::Key_S);
    EXPECT_EQ(dlg->Throttle()->value(), 0);
    QTest::keyClick(dlg.get(), Qt::Key_0);
    EXPECT_EQ(dlg->Rate()->value(), 0);
    for (int i = 0; i < 30; ++i) QTest::keyClick(dlg.get(), Qt::Key_Down);
    // Thirty steps of 5 would make 150; the lever stops at its end, 100.
    EXPECT_EQ(dlg->Throttle()->value(), 100);
    dlg->show();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    // Escape normally rejects a dialog; here the simulator must stay open.
    EXPECT_TRUE(dlg->isVisible());
    dlg->hide();
}

TEST_F(SimulatorTest, LimitsFromTheCombos)
{
    // Written before Make, because the saved limit is read while the dialog is set up.
    ZuProfile::WriteDouble(QStringLiteral("GpsSimulatorDlg"), QStringLiteral("MaxSpeed"), 30);
    auto dlg = Make();
    EXPECT_EQ(dlg->MaxSpeedCombo()->currentText(), QStringLiteral("30"));
    // 360 is no item: the first is shown while 360 stays in force.
    EXPECT_EQ(dlg->MaxRateCombo()->currentText(), QStringLiteral("30"));
    EXPECT_EQ(dlg->maxCourse, 360);
    // The handlers take the item's index and put its value in force (index 8 is 90 knots, index 5
    // is 180 degrees a minute). They also write it to the profile at once, without waiting for the
    // window to close.
    dlg->OnMaxSpeedChanged(8);
    dlg->OnMaxRateChanged(5);
    EXPECT_EQ(dlg->maxSpeed, 90);
    EXPECT_EQ(dlg->maxCourse, 180);
    EXPECT_EQ(ZuProfile::GetDouble(QStringLiteral("GpsSimulatorDlg"), QStringLiteral("MaxSpeed"), 0), 90);
    EXPECT_EQ(ZuProfile::GetDouble(QStringLiteral("GpsSimulatorDlg"), QStringLiteral("MaxCourse"), 0), 180);
}

TEST_F(SimulatorTest, SentenceFields)
{
    auto dlg = Make();
    const struct {
        double lon, lat, speed, course;
        const char* fields;
    } cases[] = {
        {139.75, 35.5, 12.3, 45,
         "$GPRMC,010203.00,A,3530.000000,N,13945.000000,E,012.3,045.0,050726,00.0,W,A"},
        // South and west carry their letters with absolute values.
        {-70.5, -33.25, 5, 200,
         "$GPRMC,010203.00,A,3315.000000,S,07030.000000,W,005.0,200.0,050726,00.0,W,A"},
        {-0.25, -0.5, 0, 0, "$GPRMC,010203.00,A,0030.000000,S,00015.000000,W,000.0,000.0,050726,00.0,W,A"},
        // Minutes that round to 60 carry into the degrees.
        {139.99999999999, 35.99999999999, 0, 0,
         "$GPRMC,010203.00,A,3600.000000,N,14000.000000,E,000.0,000.0,050726,00.0,W,A"},
    };
    // Positions are whole degrees followed by minutes: 139.75 becomes 139 and 0.75 * 60 = 45,
    // hence 13945.000000. In the rounding case 0.99999999999 * 60 would print as 60.000000, so the
    // degree goes up by one instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        dlg->pos = _FPOINT(c.lon, c.lat);
        dlg->speed = c.speed;
        dlg->course = c.course;
        const QByteArray sentence = dlg->MakeSentence(QDateTime(QDate(2026, 7, 5), QTime(1, 2, 3), Qt::UTC));
        EXPECT_EQ(sentence, QByteArray(c.fields));
        GpsNMEA fix;
        ASSERT_EQ(fix.Parse(sentence.constData(), 0), 4);
        // Six decimals of a minute round by at most 0.0000005 minute, about 8.3e-9 degrees, which
        // fits the tolerance. The parsed sign must come back from the S and W letters.
        EXPECT_NEAR(fix.pos.x, c.lon, 1e-8);
        EXPECT_NEAR(fix.pos.y, c.lat, 1e-8);
    }
    EXPECT_EQ(CGpsSimulatorDlg::AngleText(139.75), QStringLiteral("139:45.0000"));
    EXPECT_EQ(CGpsSimulatorDlg::AngleText(-33.25), QStringLiteral("-33:15.0000"));
    // Unlike in the sentence, the degrees are not padded with zeros.
    EXPECT_EQ(CGpsSimulatorDlg::AngleText(5.5), QStringLiteral("5:30.0000"));
}

TEST_F(SimulatorTest, PostsEachTickToTheRegisteredReceiver)
{
    SentenceSink sink;
    auto dlg = Make();
    dlg->pos = _FPOINT(139.75, 35.5);
    dlg->OnTimer();  // nobody registered: the ship still moves, nothing is sent
    // Delivers anything that was posted, so the empty list shows that nothing was sent and not
    // merely that it is still waiting.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.sentences.isEmpty());
    host_.receiver = &sink;
    // 49.5 is the steady speed under full ahead, so both ticks report the same speed.
    dlg->speed = 49.5;
    dlg->Throttle()->setValue(-100);
    dlg->course = 90;
    dlg->OnTimer();
    dlg->OnTimer();
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.sentences.size(), 2);
    EXPECT_EQ(sink.lastResult, 4);
    // The sentence carries the position after the tick's move, so the last one matches where the
    // ship is now.
    EXPECT_NEAR(sink.fix.pos.x, dlg->pos.x, 1e-8);
    EXPECT_NEAR(sink.fix.pos.y, dlg->pos.y, 1e-8);
    // The parser gives km/h. The sentence has one decimal of a knot, so the error allowed is half
    // of that digit, 0.05 knot.
    EXPECT_NEAR(sink.fix.speed, 49.5 * 1.852, 0.05 * 1.852);
    EXPECT_EQ(sink.fix.course, 90);
    // The time is the number hhmmss: 01:02:03 reads as 10203.
    EXPECT_EQ(sink.fix.time, 10203u);
    EXPECT_EQ(QDate(sink.fix.year, sink.fix.month, sink.fix.day), QDate(2026, 7, 5));
}

// Runs at a steady 49.5 knots against GeographicLib (testdata/make_simulator_fixtures.sh).
TEST_F(SimulatorTest, MovesInTheUtmPlaneAsGeographicLib)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/sentences/simulator_geoconvert.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int cases = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        // Fields used per line: start latitude and longitude, course, speed, seconds, expected
        // latitude and longitude, geodesic length. Shorter lines are skipped.
        if (v.size() < 9) continue;
        SCOPED_TRACE(line.toStdString());
        ++cases;
        auto dlg = Make();
        dlg->pos = _FPOINT(v[1].toDouble(), v[0].toDouble());
        dlg->course = v[2].toDouble();
        dlg->speed = v[3].toDouble();  // 49.5 with full ahead: a steady speed
        dlg->Throttle()->setValue(-100);
        for (int i = 0, n = v[4].toInt(); i < n; ++i) dlg->OnTimer();
        EXPECT_NEAR(dlg->speed, 49.5, 1e-12);
        // Each tick projects there and back, within a millimetre (about 1e-8
        // degrees) of the exact projection: the errors add up over the run.
        const double tolerance = 1e-8 * v[4].toDouble();
        EXPECT_NEAR(dlg->pos.y, v[5].toDouble(), tolerance);
        EXPECT_NEAR(dlg->pos.x, v[6].toDouble(), tolerance);
        // The grid run is close to the geodesic: within the scale factor and convergence.
        const double grid = v[3].toDouble() * 1852 / 3600 * v[4].toDouble();
        EXPECT_NEAR(v[7].toDouble() / grid, 1.0, 1e-3);
    }
    // Catches a fixture file that has lost its lines, which would otherwise pass without testing
    // anything.
    EXPECT_EQ(cases, 3);
}

TEST_F(SimulatorTest, AutoPilotRunsTheDesignatedRoute)
{
    // Declared before the dialog so that it outlives it; the host keeps only a pointer.
    RouteStore store;
    for (const _FPOINT& p : {_FPOINT(139.75, 35.5), _FPOINT(139.76, 35.5), _FPOINT(139.76, 35.51)}) {
        RouteWayPoint w;
        w.valid = 1;
        w.pos = p;
        store.wayPoints.push_back(w);
    }
    KivRoute route;
    route.valid = 1;
    // Way points are numbered from 1 in a route, while navRoute below is an index from 0.
    route.wayPoints = {1, 2, 3};
    store.routes.push_back(route);
    store.navRoute = 0;
    host_.routes = &store;

    auto dlg = Make();
    dlg->AutoPilotBox()->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand.
    dlg->OnAutoPilotClicked();
    ASSERT_EQ(dlg->autoPilot, 1);
    EXPECT_FALSE(dlg->Rate()->isEnabled());
    EXPECT_TRUE(dlg->pos.FPointEqual(_FPOINT(139.75, 35.5)));
    ASSERT_EQ(dlg->routeDist.size(), 3u);
    // 0.01 degree of longitude at 35.5 north is about 906 m, 0.01 degree of latitude about 1110 m.
    EXPECT_NEAR(dlg->routeLength, 906 + 1110, 10);

    dlg->speed = 49.5;
    dlg->Throttle()->setValue(-100);
    dlg->OnTimer();
    // The first leg runs east (grid bearing about 90).
    EXPECT_NEAR(dlg->course, 90, 1.5);
    EXPECT_GT(dlg->pos.x, 139.75);
    EXPECT_NEAR(dlg->pos.y, 35.5, 1e-4);
    int ticks = 1;
    // Auto pilot switches itself off at the route's end; the tick limit guards against a run that
    // never gets there.
    while (dlg->autoPilot && ticks < 500) {
        dlg->OnTimer();
        ++ticks;
    }
    EXPECT_EQ(dlg->autoPilot, 0);
    EXPECT_EQ(dlg->speed, 0);
    EXPECT_FALSE(dlg->AutoPilotBox()->isChecked());
    EXPECT_TRUE(dlg->Rate()->isEnabled());
    EXPECT_EQ(dlg->Throttle()->value(), 0);
    // 2,016 m at 25.5 m a second, and the end of the last leg is reached.
    EXPECT_NEAR(ticks, 2016 / 25.465 + 1, 3);
    EXPECT_NEAR(dlg->pos.x, 139.76, 1e-4);
    // 3e-4 degrees is about 33 m, a little over one tick's run of 25.5 m, as the ship need not
    // stop exactly on the last point.
    EXPECT_NEAR(dlg->pos.y, 35.51, 3e-4);

    // The progress slider places the ship along the route.
    dlg->AutoPilotBox()->setChecked(true);
    dlg->OnAutoPilotClicked();
    // 1000 is the slider's end and stands for the full route length.
    dlg->OnProgressMoved(1000);
    EXPECT_NEAR(dlg->pos.x, 139.76, 1e-6);
    EXPECT_NEAR(dlg->pos.y, 35.51, 1e-6);

    // Without a designated route the box does nothing.
    store.navRoute = -1;
    dlg->AutoPilotBox()->setChecked(true);
    dlg->OnAutoPilotClicked();
    EXPECT_EQ(dlg->autoPilot, 0);
    EXPECT_FALSE(dlg->AutoPilotBox()->isChecked());
}

TEST_F(SimulatorTest, ClosingKeepsTheCourseAndPlace)
{
    host_.centre = _FPOINT(139.7, 35.4);
    CGpsSimulatorDlg* dlg = CGpsSimulatorDlg::Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(CGpsSimulatorDlg::Current(), dlg);
    EXPECT_TRUE(dlg->pos.FPointEqual(_FPOINT(139.7, 35.4)));
    EXPECT_TRUE(dlg->Timer().isActive());
    dlg->course = 123.5;
    QPointer<CGpsSimulatorDlg> guard(dlg);
    dlg->close();
    // Deferred deletion needs an event loop, which does not run here, so the event is sent by
    // hand. After this dlg is gone and only guard may be looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(CGpsSimulatorDlg::Current(), nullptr);
    EXPECT_EQ(ZuProfile::GetDouble(QStringLiteral("GpsSimulatorDlg"), QStringLiteral("Course"), 0), 123.5);
    // The fallback of 5 differs from the expected 0, so the check passes only if closing really
    // stored the key.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsSimulatorDlg"), QStringLiteral("Zoom"), 5), 0);
    EXPECT_EQ(host_.activations, 1);
}

}  // namespace
