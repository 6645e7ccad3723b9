// The GPS monitor bar: serial lines through a pseudo-terminal, the GPS day
// log, the sources' opening and closing, fix processing with its throttle
// and derived speeds, the watchdog, and the navigation step that follows
// the ship. Positions and distances are checked against GeographicLib's
// GeodSolve and PROJ (figures in the tests, commands beside them).

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/shell/kiv2_doc.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/testing/gps_bar_fixture.h"
#include "app/shell/testing/view_fixture.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"

namespace {

const QString kGpsMonitor = QStringLiteral("GpsMonitor");
// What every message box of the bar answers.
const int kYes = 1;

class GpsBarTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AlarmTextSlots::Reset();
        log_ = std::make_shared<FakeGpsLog>();
        bar1_ = MakeTestGpsBar(
            log_, tick_, [this] { return now_; }, told_, kYes);
        bar2_ = std::make_unique<CToolDialogBar2>();
        bar3_ = std::make_unique<CToolDialogBar3>();
        Retarget();
    }
    void TearDown() override
    {
        bar1_.reset();
        bar2_.reset();
        bar3_.reset();
        if (view_) view_->SetDocument(nullptr);
        ViewTest::TearDown();
    }
    void Retarget(CKiv2View* view = nullptr, CKiv2Doc* doc = nullptr)
    {
        bar1_->SetTargets({view, doc, bar2_.get(), bar3_.get()});
    }
    // One sentence of the shorthand, the clock moved on first.
    void Fix(uint32_t advanceMs, const QByteArray& line)
    {
        tick_ += advanceMs;
        bar1_->ProcessNmea(line.constData(), 1);
    }
    QString LabelText(int id) const { return bar2_->Label(id)->text(); }

    std::shared_ptr<FakeGpsLog> log_;
    std::unique_ptr<CToolDialogBar1> bar1_;
    std::unique_ptr<CToolDialogBar2> bar2_;
    std::unique_ptr<CToolDialogBar3> bar3_;
    uint32_t tick_ = 100000;
    QDateTime now_ = QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0));
    QStringList told_;
};

// ---- serial input and the day log ----

TEST_F(GpsBarTest, SerialLinesSplitAtAnyByteArriveWholeInOrderAndFillTheDayLog)
{
    FakeSerialPort pty;
    ASSERT_FALSE(pty.path.isEmpty());
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM7"), pty.path);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 7);
    QTemporaryDir logs;
    bar1_->OpenGpsLog(logs.path());
    ASSERT_TRUE(bar1_->IsGpsLogOpen());
    EXPECT_EQ(bar1_->GetGpsLogPath(), logs.path() + QStringLiteral("/gps2026-12-18.log"));
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    EXPECT_TRUE(bar1_->IsGpsMode());
    EXPECT_EQ(bar2_->GetCaption(), QStringLiteral("GPS 使用中"));

    const QByteArray rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
    const QByteArray gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    // Both lines cut at random byte boundaries; the control bytes inside
    // them never reach the parser or the log.
    const QByteArray stream = rmc + "\r\n" + gga.left(20) + "\x07" + gga.mid(20) + "\r\n";
    std::mt19937 random(7);
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = std::min<qsizetype>(stream.size() - at, 1 + qsizetype(random() % 9));
        pty.Write(stream.mid(at, n));
        at += n;
        QTest::qWait(2);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_->lines.size() >= 2; }, 5000));
    EXPECT_EQ(log_->lines, (QList<QByteArray>{rmc, gga}));

    // A line of nothing printable does not hold back the lines behind it.
    pty.Write("\x01\x02\x03\r\nFIRST\r\nSECOND\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_->lines.size() >= 4; }, 5000));
    EXPECT_EQ(log_->lines.mid(2), (QList<QByteArray>{"FIRST", "SECOND"}));

    // 4096 bytes without a line end are dropped; reception goes on.
    pty.Write(QByteArray(4096, 'x'));
    pty.Write("\r\nAFTER\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_->lines.contains("AFTER"); }, 5000));

    bar1_->ClosePositionSource();
    EXPECT_FALSE(bar1_->IsGpsMode());
    EXPECT_EQ(bar2_->GetCaption(), QStringLiteral("GPS 未使用"));
    bar1_->CloseGpsLog();
    QFile file(logs.path() + QStringLiteral("/gps2026-12-18.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (const QByteArray& line : log_->lines) expected += line + '\n';
    EXPECT_EQ(file.readAll(), expected);
}

// The receiver's device goes (the adapter unplugged, its power cut) and a
// new one appears under the name the settings keep, as a udev link would.
TEST_F(GpsBarTest, ARemovedReceiverIsOpenedAgainByItselfWhileItIsInUse)
{
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    QTemporaryDir dev;
    const QString link = dev.filePath(QStringLiteral("usb-GPS_Receiver-if00-port0"));
    auto pty = std::make_unique<FakeSerialPort>();
    ASSERT_FALSE(pty->path.isEmpty());
    ASSERT_TRUE(QFile::link(pty->path, link));
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM3"), link);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 3);
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    const auto fixOverThePort = [&](int n) {
        tick_ += 3000;
        pty->Write(QByteArrayLiteral("FIX 1 139.7 35.3 1200") + QByteArray::number(10 + n) + "\r\n");
        return QTest::qWaitFor([&] { return bar1_->GetAcceptedCount() == n; }, 5000);
    };
    ASSERT_TRUE(fixOverThePort(1));

    pty->Unplug();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_->IsDeviceLost(); }, 5000));
    EXPECT_TRUE(bar1_->LastStatusText().contains(QStringLiteral("外れました")));
    EXPECT_TRUE(bar1_->LastStatusText().contains(link));
    // Still in use: GPS mode stays, and the silence is a fix failure.
    EXPECT_TRUE(bar1_->IsSourceOpen());
    EXPECT_EQ(bar2_->GetCaption(), QStringLiteral("GPS 使用中"));
    for (int s = 0; s < 5; ++s) bar1_->OnTimer(CToolDialogBar1::kTimerWatchdog);
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 1);
    EXPECT_FALSE(bar1_->IsFixShown());
    EXPECT_EQ(bar1_->Timers().Period(CToolDialogBar1::kTimerReopen), CToolDialogBar1::kReopenMs);
    bar1_->OnTimer(CToolDialogBar1::kTimerReopen);  // not back yet
    EXPECT_TRUE(bar1_->IsDeviceLost());
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 1);

    pty = std::make_unique<FakeSerialPort>();
    ASSERT_TRUE(QFile::link(pty->path, link));
    bar1_->OnTimer(CToolDialogBar1::kTimerReopen);
    EXPECT_FALSE(bar1_->IsDeviceLost());
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerReopen));
    EXPECT_TRUE(bar1_->LastStatusText().contains(QStringLiteral("つながりました")));
    ASSERT_TRUE(fixOverThePort(2)) << "fixes come back without the user";
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 2);
    EXPECT_TRUE(bar1_->IsFixShown());

    // Closed by the user, nothing is reopened.
    pty->Unplug();
    bar1_->ClosePositionSource();
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerReopen));
    QTest::qWait(50);
    EXPECT_FALSE(bar1_->IsDeviceLost());
}

TEST_F(GpsBarTest, SourcesThatCannotOpenSayUnavailableAndLeaveGpsModeOff)
{
    // Serial: a port that does not exist.
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM9"),
                           QStringLiteral("/nonexistent/tty"));
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 9);
    EXPECT_EQ(bar1_->OpenPositionSource(), 0);
    EXPECT_EQ(bar2_->GetCaption(), QStringLiteral("GPS 使用できません"));
    EXPECT_FALSE(bar1_->IsGpsMode());
    EXPECT_TRUE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerWatchdog));

    // Garmin: no receiver.
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), 1);
    EXPECT_EQ(bar1_->OpenPositionSource(), 0);
    EXPECT_FALSE(bar1_->IsGpsMode());

    // Location (chosen over Garmin): no device is a failure, told once.
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 1);
    EXPECT_EQ(bar1_->OpenPositionSource(), 0);
    EXPECT_EQ(told_, QStringList{QStringLiteral("ロケーションデバイス（GPS)を検知できませんでした")});
    EXPECT_EQ(bar2_->GetCaption(), QStringLiteral("GPS 使用できません"));
    EXPECT_FALSE(bar1_->IsGpsMode());

    log_->locationPresent = true;
    EXPECT_EQ(bar1_->OpenPositionSource(), 1);
    EXPECT_TRUE(bar1_->IsLocation());
    EXPECT_EQ(bar1_->Timers().Period(CToolDialogBar1::kTimerLocationPoll), 2000);
    bar1_->ClosePositionSource();
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerLocationPoll));
}

TEST_F(GpsBarTest, TheSimulatorOutlivesAReopenedSourceButNotAClosedOne)
{
    log_->locationPresent = true;
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 1);
    log_->simulatorOpen = true;
    EXPECT_TRUE(bar1_->IsGpsMode());
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    EXPECT_EQ(log_->simulatorCloses, 0);
    bar1_->ClosePositionSource();
    EXPECT_EQ(log_->simulatorCloses, 1);
}

TEST_F(GpsBarTest, AClosedSourceLeavesNoShownFixOnlyTheLastKnownPosition)
{
    log_->locationPresent = true;
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 1);
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    Fix(3000, "FIX 1 139.7 35.3 120000");
    _FPOINT ship;
    ASSERT_TRUE(bar1_->GetShipFix(ship));
    // Plan mode (or the GPS button) closes the source: no fix is shown any
    // more, so the range rings and the man-overboard mark do not start at a
    // position the ship has left; the watchdog that would have said so is
    // stopped with the source.
    bar1_->OnNaviModeChanged(0);
    EXPECT_FALSE(bar1_->GetShipFix(ship));
    EXPECT_FALSE(bar1_->IsFixShown());
    EXPECT_FALSE(bar2_->IsFixIconShown());
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerWatchdog));
    _FPOINT known;
    ASSERT_TRUE(bar1_->GetLastKnownPosition(known));
    EXPECT_DOUBLE_EQ(known.x, 139.7);
    EXPECT_DOUBLE_EQ(known.y, 35.3);
    // Opened again, the first fix shows at once.
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    EXPECT_FALSE(bar1_->GetShipFix(ship));
    Fix(3000, "FIX 1 139.71 35.3 120003");
    EXPECT_TRUE(bar1_->GetShipFix(ship));
    EXPECT_DOUBLE_EQ(ship.x, 139.71);
}

// ---- fix processing ----

TEST_F(GpsBarTest, TheThrottleMovesTheShipAtMostOncePerIntervalWhileEverySentenceIsShown)
{
    // Interval 2: 2900 ms between accepted fixes; sentences every second.
    QStringList shown;
    for (int s = 0; s < 9; ++s) {
        Fix(1000, "FIX 1 139.7" + QByteArray::number(s) + " 35.3 1200" + QByteArray::number(10 + s));
        shown << LabelText(CToolDialogBar2::kLongitude);
    }
    EXPECT_EQ(bar1_->GetAcceptedCount(), 3);  // at 3, 6 and 9 s
    std::vector<_FPOINT> track;
    ASSERT_TRUE(bar1_->GetTrack(track));
    EXPECT_EQ(track.size(), 3u);
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), 9);
    EXPECT_TRUE(bar2_->IsFixIconShown());

    EXPECT_EQ(CToolDialogBar1::ThrottleInterval(1), 1900u);
    EXPECT_EQ(CToolDialogBar1::ThrottleInterval(5), 9900u);
    EXPECT_EQ(CToolDialogBar1::ThrottleInterval(0), 900u);
    EXPECT_EQ(CToolDialogBar1::ThrottleInterval(7), 900u);
}

TEST_F(GpsBarTest, SpeedAndCourseAreDerivedBetweenFixesWithoutVelocity)
{
    // GeodSolve -e 6371012 0: from 35 N 139 E, 1000 m on azimuth 90 ends
    // at 34.999999505800190 N 139.010978668913395 E.
    struct Case {
        const char* label;
        QByteArray first;
        QByteArray second;
        double speed;
        double course;
    };
    const Case cases[] = {
        {"10 s apart", "FIX 1 139 35 120000", "FIX 1 139.010978668913395 34.999999505800190 120010", 360, 90},
        {"over midnight", "FIX 1 139 35 235955", "FIX 1 139.010978668913395 34.999999505800190 000005", 360,
         90},
        {"same time", "FIX 1 139 35 120000", "FIX 1 139.010978668913395 34.999999505800190 120000", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bar1_ = std::make_unique<CToolDialogBar1>();
        bar1_->SetSources(std::make_unique<FakeGpsSources>(log_));
        bar1_->SetTickSource([this] { return tick_; });
        Retarget();
        Fix(3000, c.first);
        Fix(3000, c.second);
        _FPOINT pos;
        double speed = -1, course = -1;
        ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
        EXPECT_NEAR(speed, c.speed, 0.01);
        EXPECT_NEAR(course, c.course, 1e-6);
    }
}

TEST_F(GpsBarTest, AGgaOfTheAcceptedRmcsSecondShowsItsSpeedAndCourse)
{
    // A receiver's RMC and GGA of one second: the GGA has no velocity of
    // its own, and the read-out keeps the RMC's instead of 0.0 kt.
    Fix(3000, "FIX 4 139.7 35.3 120000 18.52 45");
    const QString course = LabelText(CToolDialogBar2::kCourse);
    EXPECT_EQ(LabelText(CToolDialogBar2::kSpeed), QStringLiteral("  10.0 kt"));
    Fix(100, "FIX 1 139.7 35.3 120000");
    EXPECT_EQ(LabelText(CToolDialogBar2::kSpeed), QStringLiteral("  10.0 kt"));
    EXPECT_EQ(LabelText(CToolDialogBar2::kCourse), course);
}

TEST_F(GpsBarTest, AVtgSpeedServesTheNextPositionAndARefusedFixLeavesNoStaleVelocity)
{
    Fix(3000, "FIX 8 0 0 0 12.5 33");
    Fix(0, "FIX 1 139.7 35.3 120000");
    _FPOINT pos;
    double speed = 0, course = 0;
    ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
    EXPECT_DOUBLE_EQ(speed, 12.5);
    EXPECT_DOUBLE_EQ(course, 33);
    EXPECT_FALSE(bar1_->GetFixRecord().HasVelocity());

    // An RMC the throttle refuses: its velocity is gone by the next GGA.
    Fix(500, "FIX 4 139.71 35.3 120001 20 90");
    EXPECT_FALSE(bar1_->GetFixRecord().HasVelocity());
    Fix(3000, "FIX 1 139.72 35.3 120010");
    ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
    EXPECT_NE(speed, 20);
}

TEST_F(GpsBarTest, TheLastFixIsTheShipsForFifteenSecondsAndNeverAtTheOrigin)
{
    Fix(3000, "FIX 1 139.7 35.3 120000");
    _FPOINT pos;
    double speed = 0, course = 0;
    tick_ += 15000;
    EXPECT_TRUE(bar1_->GetLastFix(pos, speed, course));
    EXPECT_DOUBLE_EQ(pos.x, 139.7);
    tick_ += 1;
    EXPECT_FALSE(bar1_->GetLastFix(pos, speed, course));
    Fix(3000, "FIX 1 0 0 120010");
    EXPECT_FALSE(bar1_->GetLastFix(pos, speed, course));
}

TEST_F(GpsBarTest, TheWatchdogRaisesTheFixFailureEveryFiveSecondsAndAFixEndsIt)
{
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    bar1_->RestartFixWatchdog();
    for (int s = 0; s < 4; ++s) bar1_->OnTimer(CToolDialogBar1::kTimerWatchdog);
    EXPECT_NE(bar3_->GetAlarmState(kAlarmFixFailure), 1);
    bar1_->OnTimer(CToolDialogBar1::kTimerWatchdog);
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 1);
    EXPECT_FALSE(bar1_->IsFixShown());
    EXPECT_FALSE(bar2_->IsFixIconShown());
    EXPECT_EQ(LabelText(CToolDialogBar2::kSpeed), QStringLiteral(" ***********"));
    EXPECT_EQ(bar1_->GetWatchdogCount(), 0);

    Fix(3000, "FIX 1 139.7 35.3 120000");
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 2);
    EXPECT_TRUE(bar1_->IsFixShown());
    EXPECT_EQ(bar1_->GetWatchdogCount(), 0);
}

TEST_F(GpsBarTest, ReplayedLogLinesMoveTheShipAtEveryAcceptedLine)
{
    // GeodSolve -e 6371012 0: 1500 m on azimuth 45 from 35 N 139.5 E ends at
    // 35.009538172039989 N 139.511645994555323 E; 10 s later: 540 km/h.
    const QByteArray lines[] = {
        "@1,139.5,35,3.0,0.0,0.0,120000,20261218",
        "@1,139.511645994555323,35.009538172039989,3.0,0.0,0.0,120010,20261218",
        "@1,139.52,35.02,3.0,7.0,8.0,120100,20261218",
    };
    for (const QByteArray& line : lines) {
        tick_ += 3000;
        PostedMessage m{CToolDialogBar1::kWmGpsSentence, CToolDialogBar1::kSentenceLogLine, 0, line};
        bar1_->OnMessage(m);
    }
    EXPECT_EQ(bar1_->GetAcceptedCount(), 3);
    _FPOINT pos;
    double speed = 0, course = 0;
    ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
    // 50 s after the previous line: too long to derive; the line's own values.
    EXPECT_DOUBLE_EQ(speed, 7.0);
    EXPECT_DOUBLE_EQ(course, 8.0);
    EXPECT_EQ(bar1_->GetFixRecord().time, 120100u);
    EXPECT_EQ(bar1_->GetFixRecord().year, 2026);

    // The second line's derived values (checked by replaying two lines).
    bar1_ = std::make_unique<CToolDialogBar1>();
    bar1_->SetSources(std::make_unique<FakeGpsSources>(log_));
    bar1_->SetTickSource([this] { return tick_; });
    Retarget();
    for (int i = 0; i < 2; ++i) {
        tick_ += 3000;
        bar1_->OnPositionSentence(CToolDialogBar1::kSentenceLogLine, lines[i]);
    }
    ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
    EXPECT_NEAR(speed, 540, 0.01);
    EXPECT_NEAR(course, 45, 1e-6);

    // Short lines are ignored.
    tick_ += 3000;
    bar1_->OnPositionSentence(CToolDialogBar1::kSentenceLogLine, "@1,139.6,35.1,3,0,0,120200");
    EXPECT_EQ(bar1_->GetAcceptedCount(), 2);
}

TEST_F(GpsBarTest, GarminFixesAreShownLoggedAndAFixKindBelowTwoRaisesTheFailure)
{
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    QTemporaryDir logs;
    bar1_->OpenGpsLog(logs.path());
    tick_ += 3000;
    bar1_->OnPositionSentence(CToolDialogBar1::kSentenceGarminText, "PVT 139.7 35.3 120000 18.52 45 1");
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 1);
    EXPECT_EQ(bar1_->GetAcceptedCount(), 1);
    EXPECT_EQ(bar1_->GetFixRecord().quality, 0);
    tick_ += 3000;
    bar1_->OnPositionSentence(CToolDialogBar1::kSentenceGarminText, "PVT 139.71 35.3 120003 18.52 45 4");
    EXPECT_EQ(bar1_->GetFixRecord().quality, 2);
    EXPECT_DOUBLE_EQ(bar1_->GetFixRecord().speed, 18.52);
    EXPECT_EQ(LabelText(CToolDialogBar2::kSpeed), QStringLiteral("  10.0 kt"));
    bar1_->CloseGpsLog();
    QFile file(bar1_->GetGpsLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("TEXT PVT 139.7 35.3 120000 18.52 45 1\nTEXT PVT 139.71 35.3 120003 18.52 45 4\n"));
}

TEST_F(GpsBarTest, LocationReportsAreUsedOnceAndAcceptedOnesAreLogged)
{
    log_->locationPresent = true;
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 1);
    QTemporaryDir logs;
    bar1_->OpenGpsLog(logs.path());
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    log_->report.flags =
        LocationReport::kHasLatitude | LocationReport::kHasLongitude | LocationReport::kHasTime;
    log_->report.latitude = 35.3;
    log_->report.longitude = 139.7;
    log_->report.altitude = 12.5;
    log_->report.time = QDateTime(QDate(2026, 12, 18), QTime(3, 4, 5), Qt::UTC);
    bar1_->OnLocationReport(1);
    tick_ += 3000;
    bar1_->OnTimer(CToolDialogBar1::kTimerLocationPoll);
    EXPECT_EQ(bar1_->GetAcceptedCount(), 1);
    // Used once: the next poll without a new report changes nothing.
    tick_ += 3000;
    bar1_->OnTimer(CToolDialogBar1::kTimerLocationPoll);
    EXPECT_EQ(bar1_->GetAcceptedCount(), 1);
    bar1_->CloseGpsLog();
    QFile file(bar1_->GetGpsLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("@1,139.700000000,35.300000000,12.5,0.0,0.0,30405,20261218\n"));
}

// ---- the navigation step ----

class ShipFollowTest : public GpsBarTest {
protected:
    void SetUp() override
    {
        GpsBarTest::SetUp();
        AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
        const ViewPos pos = MakePos(139.7, 35.3, 0.1, 0.05);
        MakeView(1000, 500, &pos);
        Retarget(view_.get(), nullptr);
    }
    POINT ShipPixel(const _FPOINT& p) const
    {
        POINT out{};
        view_->WorldToClient(p, out);
        return out;
    }
};

TEST_F(ShipFollowTest, NorthUpWithLookAheadKeepsAShipHeadingEastAtAFifthOfTheWidth)
{
    _FPOINT ship(139.7, 35.3);
    for (int i = 0; i < 4; ++i) {
        ship.x += 0.02;
        Fix(3000,
            "FIX 4 " + QByteArray::number(ship.x, 'f', 6) + " 35.3 12000" + QByteArray::number(i) + " 10 90");
    }
    const POINT p = ShipPixel(ship);
    EXPECT_NEAR(p.x, 199, 2);
    EXPECT_NEAR(p.y, 249, 2);
    EXPECT_EQ(view_->GetRotation(), 0);
}

TEST_F(ShipFollowTest, CourseUpTurnsOnlyForMoreThanTenDegreesAndOnlyUnderWay)
{
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Rotate"), 1);
    view_->SetRotation(40);
    Fix(3000, "FIX 4 139.70 35.3 120000 10 45");
    EXPECT_DOUBLE_EQ(view_->GetRotation(), 40);
    view_->SetRotation(30);
    Fix(3000, "FIX 4 139.701 35.3 120003 10 45");
    EXPECT_DOUBLE_EQ(view_->GetRotation(), 45);
    // At 4.9 km/h the rotation stays.
    Fix(3000, "FIX 4 139.702 35.3 120006 4.9 120");
    EXPECT_DOUBLE_EQ(view_->GetRotation(), 45);
}

// Receivers send each fix as a cycle of sentences of one time stamp, in
// orders of their own. Each cycle is one fix, with the speed and course of
// whichever of its sentences carries them, so course-up turns the chart in
// every order at the default interval (2,900 ms), where the accepted fix
// may be any sentence's. The receiver's course (200) is not the bearing
// between the fixes (180): a fix made without the cycle's velocity shows.
TEST_F(ShipFollowTest, EveryReceiverOrderGivesOneFixPerCycleWithTheCyclesCourse)
{
    struct Order {
        const char* name;
        std::vector<uint32_t> kinds;  // one cycle's sentences, in order
        int periodMs;                 // between cycles
        const char* stamp;            // "s" whole seconds, "t" tenths, "-" no time field
    };
    const Order orders[] = {
        {"RMC, GGA", {4, 1}, 1000, "s"},         {"GGA, RMC", {1, 4}, 1000, "s"},
        {"GGA, VTG", {1, 8}, 1000, "s"},         {"GGA, VTG, RMC", {1, 8, 4}, 1000, "s"},
        {"VTG, GGA", {8, 1}, 1000, "s"},         {"RMC alone", {4}, 1000, "s"},
        {"GLL, VTG", {2, 8}, 1000, "s"},         {"GPGGA, GAGGA, RMC", {1, 1, 4}, 1000, "s"},
        {"GGA, RMC at 10 Hz", {1, 4}, 100, "t"}, {"GGA, RMC without time", {1, 4}, 1000, "-"},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        bar1_ = std::make_unique<CToolDialogBar1>();
        bar1_->SetSources(std::make_unique<FakeGpsSources>(log_));
        bar1_->SetTickSource([this] { return tick_; });
        Retarget(view_.get(), nullptr);
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Rotate"), 1);
        view_->SetRotation(0);
        const int cycles = 12000 / order.periodMs;
        int accepted = 0;
        for (int c = 0; c < cycles; ++c) {
            const double lat = 35.3 - 0.00005 * c;
            QByteArray time;
            if (order.stamp[0] == 's')
                time = QByteArray::number(120000 + c);
            else if (order.stamp[0] == 't')
                time = QByteArray::number(120000 + c / 10) + "." + QByteArray::number(c % 10);
            else
                time = "-";
            for (size_t i = 0; i < order.kinds.size(); ++i) {
                const uint32_t k = order.kinds[i];
                const QByteArray at = " 139.7 " + QByteArray::number(lat, 'f', 6) + " " + time;
                const QByteArray line = k == 8   ? QByteArray("FIX 8 0 0 0 22.224 200")
                                        : k == 4 ? "FIX 4" + at + " 22.224 200"
                                                 : "FIX " + QByteArray::number(k) + at;
                Fix(i == 0 ? order.periodMs : 0, line);
            }
            if (bar1_->GetAcceptedCount() == accepted) continue;
            accepted = bar1_->GetAcceptedCount();
            // The first fix comes before the receiver is known to send a
            // course; every later one has the cycle's.
            if (accepted == 1) continue;
            _FPOINT pos;
            double speed = 0, course = 0;
            ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
            EXPECT_DOUBLE_EQ(course, 200) << "cycle " << c;
            EXPECT_DOUBLE_EQ(speed, 22.224) << "cycle " << c;
        }
        EXPECT_GE(accepted, 3);
        EXPECT_DOUBLE_EQ(view_->GetRotation(), 200) << "course-up";
    }
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Rotate"), 0);
}

TEST_F(GpsBarTest, APositionWaitingForItsCycleIsShownWhenTheReceiverFallsSilent)
{
    // A receiver that sends a course: its GGA waits for the RMC of its
    // cycle, or for the timer when the rest never comes.
    Fix(3000, "FIX 1 139.7 35.3 120000");
    Fix(100, "FIX 4 139.7 35.3 120000 18.52 45");
    EXPECT_EQ(LabelText(CToolDialogBar2::kSpeed), QStringLiteral("  10.0 kt"));
    Fix(3000, "FIX 1 139.71 35.3 120003");
    const QString waiting = LabelText(CToolDialogBar2::kLongitude);
    EXPECT_TRUE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerFixCycle));
    bar1_->OnTimer(CToolDialogBar1::kTimerFixCycle);
    EXPECT_NE(LabelText(CToolDialogBar2::kLongitude), waiting) << "the waiting position is shown";
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerFixCycle));
    // A closed source leaves no cycle behind: a waiting position is dropped.
    Fix(100, "FIX 4 139.71 35.3 120001 18.52 45");
    Fix(1000, "FIX 1 139.72 35.3 120002");
    ASSERT_TRUE(bar1_->GetFixRecord().HasFix());
    bar1_->ClosePositionSource();
    EXPECT_FALSE(bar1_->GetFixRecord().HasFix());
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerFixCycle));
}

TEST_F(ShipFollowTest, TheViewStaysWhileTheShipIsInsideTheTolerance)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CurPosMode"), 0);
    ViewPos before;
    view_->GetViewPos(before);
    // 0.005 degrees east: about 50 pixels of 1000, inside 10 percent.
    Fix(3000, "FIX 1 139.705 35.3 120000");
    ViewPos after;
    view_->GetViewPos(after);
    EXPECT_DOUBLE_EQ(after.cx, before.cx);
    // 0.02 degrees: 200 pixels, outside: the ship goes back to the centre.
    Fix(3000, "FIX 1 139.72 35.3 120003");
    const POINT p = ShipPixel(_FPOINT(139.72, 35.3));
    EXPECT_NEAR(p.x, 499, 2);
    view_->GetViewPos(after);
    EXPECT_NE(after.cx, before.cx);
    // A position outside the followed area is shown but moves nothing.
    Fix(3000, "FIX 1 99.9 35.3 120006");
    ViewPos outside;
    view_->GetViewPos(outside);
    EXPECT_DOUBLE_EQ(outside.cx, after.cx);
}

TEST_F(ShipFollowTest, TheFanAndTheCircleOfTheSenseAreaMatchProj)
{
    // proj +proj=utm +zone=54 +ellps=GRS80: 139.7 35.3 -> 381804.040739
    // 3907087.670739; 1500 m on 55, 90 and 125 degrees, back with invproj.
    std::vector<_FPOINT> area;
    ASSERT_TRUE(bar1_->BuildSenseArea(_FPOINT(139.7, 35.3), 18, 90, area));
    ASSERT_EQ(area.size(), 5u);
    const _FPOINT expected[] = {{139.7, 35.3},
                                {139.713388542, 35.307900434},
                                {139.716494313, 35.300176196},
                                {139.713634090, 35.292388551},
                                {139.7, 35.3}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(area[i].x, expected[i].x, 1e-8) << i;
        EXPECT_NEAR(area[i].y, expected[i].y, 1e-8) << i;
    }
    // 75 degrees opens the fan by 37 on either side (bearings -37, 0, 37
    // from north, the same way through invproj).
    ZuProfile::WriteDouble(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseAreaWidthDeg"), 75);
    ASSERT_TRUE(bar1_->BuildSenseArea(_FPOINT(139.7, 35.3), 18, 0, area));
    const _FPOINT north[] = {
        {139.689899438, 35.310691976}, {139.699783632, 35.313521984}, {139.709755039, 35.310905488}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(area[i + 1].x, north[i].x, 1e-8) << i;
        EXPECT_NEAR(area[i + 1].y, north[i].y, 1e-8) << i;
    }

    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseAreaMode"), 0);
    ASSERT_TRUE(bar1_->BuildSenseArea(_FPOINT(139.7, 35.3), 18, 0, area));
    ASSERT_EQ(area.size(), 65u);
    EXPECT_EQ(area.front().x, area.back().x);
    // The first vertex is 1852 m east: 139.720364999 35.300217217 by invproj.
    EXPECT_NEAR(area[0].x, 139.720364999, 1e-8);
    EXPECT_NEAR(area[0].y, 35.300217217, 1e-8);
}

TEST_F(ShipFollowTest, AViewCentredInTheNextBandStillGivesTheShipItsSenseArea)
{
    // Zoomed out with the look-ahead, the centre lies in zone 53 while the
    // ship is in 54: the fan is the one of the ship's band (the figures of
    // the test above, from proj).
    view_->SetViewPos(MakePos(137.5, 35.3, 6.5, 3.25), 0);
    std::vector<_FPOINT> area;
    ASSERT_TRUE(bar1_->BuildSenseArea(_FPOINT(139.7, 35.3), 18, 90, area));
    ASSERT_EQ(area.size(), 5u);
    EXPECT_NEAR(area[2].x, 139.716494313, 1e-8);
    EXPECT_NEAR(area[2].y, 35.300176196, 1e-8);
}

TEST_F(ShipFollowTest, EachMoveAddsItsEllipsoidalLegToTheSailedDistance)
{
    // GeodSolve -i -e 6378137 1/298.257222101: 35.3 139.7 to 35.3 139.71 is
    // 909.537360259 m.
    ZuProfile::WriteDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 1000);
    log_->locationPresent = true;
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("LocationAPI"), 1);
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    for (const char* line : {"@1,139.7,35.3,0,0,0,120000,20261218", "@1,139.71,35.3,0,0,0,120100,20261218"}) {
        tick_ += 3000;
        bar1_->OnPositionSentence(CToolDialogBar1::kSentenceLogLine, line);
    }
    std::vector<_FPOINT> track;
    ASSERT_TRUE(bar1_->GetTrack(track));
    EXPECT_EQ(track.size(), 2u);
    const double total = ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0);
    EXPECT_NEAR(total, 1909.537360259, 1e-3);
    EXPECT_EQ(bar3_->Label(CToolDialogBar3::kSailed)->text(), QStringLiteral("GPS航行積算  1.03 nm  "));
}

}  // namespace
