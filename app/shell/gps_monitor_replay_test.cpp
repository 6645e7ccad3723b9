// The GPS monitor bar beside its receiver: the GPS log replay as the one
// source while it feeds, the trip's track across sources and modes, the
// last known position of a lost fix, the man-overboard read-out and the
// folder of the day log. Distances and bearings are GeographicLib's
// GeodSolve figures (commands beside them).

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include "app/shell/gps_log_dlg.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/testing/gps_bar_fixture.h"
#include "app/shell/testing/view_fixture.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_edits.h"

namespace {

const QString kGpsMonitor = QStringLiteral("GpsMonitor");
// What every message box of the bar answers.
const int kYes = 1;

class ReceiverBarTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        AlarmTextSlots::Reset();
        nav_ = InstallFakeNavigation(doc_);
        bar1_ = MakeTestGpsBar(
            std::make_shared<FakeGpsLog>(), tick_, [this] { return now_; }, told_, kYes);
        bar2_ = std::make_unique<CToolDialogBar2>();
        bar3_ = std::make_unique<CToolDialogBar3>();
        bar1_->SetTargets({nullptr, &doc_, bar2_.get(), bar3_.get()});
        doc_.SetGpsBar(bar1_.get());
    }
    void TearDown() override
    {
        doc_.SetGpsBar(nullptr);
        bar1_.reset();
        bar2_.reset();
        bar3_.reset();
        ViewTest::TearDown();
    }
    // The receiver on a pseudo-terminal, its day log in a folder of its own.
    void OpenReceiver(FakeSerialPort& pty)
    {
        ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM7"), pty.path);
        ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), 7);
        ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("GpsLogFolder"), logs_.path());
        bar1_->OpenGpsLog(logs_.path());
        ASSERT_TRUE(bar1_->IsGpsLogOpen());
        ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    }
    QByteArray DayLog() const
    {
        QFile f(bar1_->GetGpsLogPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A receiver's line through the port, waited for in the day log.
    void Receive(FakeSerialPort& pty, const QByteArray& line)
    {
        tick_ += 3000;
        pty.Write(line + "\r\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return DayLog().contains(line); }, 5000)) << line.constData();
    }
    std::vector<_FPOINT> Track() const
    {
        std::vector<_FPOINT> t;
        bar1_->GetTrack(t);
        return t;
    }
    void Watchdog(int seconds)
    {
        for (int i = 0; i < seconds; ++i) bar1_->OnTimer(CToolDialogBar1::kTimerWatchdog);
    }
    double SailedMetres() const
    {
        return ZuProfile::GetDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 0);
    }

    CKiv2Doc doc_;
    FakeNavigation* nav_ = nullptr;
    std::unique_ptr<CToolDialogBar1> bar1_;
    std::unique_ptr<CToolDialogBar2> bar2_;
    std::unique_ptr<CToolDialogBar3> bar3_;
    QTemporaryDir logs_;
    uint32_t tick_ = 100000;
    QDateTime now_ = QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0));
    QStringList told_;
};

// ---- the replay ----

TEST_F(ReceiverBarTest, AReplayIsTheOneSourceWhileItFeedsAndTheReceiverComesBackAfter)
{
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    ZuProfile::WriteDouble(QStringLiteral("GpsTLen"), QStringLiteral("TLen"), 1000);
    FakeSerialPort pty;
    ASSERT_FALSE(pty.path.isEmpty());
    OpenReceiver(pty);
    Receive(pty, "FIX 1 139.7 35.3 120000");
    ASSERT_EQ(Track().size(), 1u);

    // The replay window feeds the bar, as the menu's window does.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.log"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "@1,139.8,35.2,0,0,0,130000,20261201\n@1,139.81,35.2,0,0,0,130100,20261201\n"
            "@1,139.82,35.2,0,0,0,130200,20261201\n");
    }
    CGpsLogPlayDlg::SetReceiverForTests([this] { return bar1_.get(); });
    auto* replay = new CGpsLogPlayDlg;
    replay->Create(CGpsLogPlayDlg::kTemplateId);
    replay->PathEdit()->setText(path);
    replay->OnStart();
    auto tick = [&] {
        tick_ += 3000;
        replay->OnTimer();
        QApplication::sendPostedEvents(bar1_.get());
    };
    tick();
    tick();
    EXPECT_TRUE(bar1_->IsReplayFeeding());
    // The receiver's lines meanwhile go to the day log and move nothing.
    Receive(pty, "FIX 1 139.7 35.3 120010");
    _FPOINT pos;
    double speed = 0, course = 0;
    ASSERT_TRUE(bar1_->GetLastFix(pos, speed, course));
    EXPECT_DOUBLE_EQ(pos.x, 139.81);
    // The replay's own track; nothing sailed.
    const std::vector<_FPOINT> replayed = Track();
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_DOUBLE_EQ(replayed[0].x, 139.8);
    EXPECT_DOUBLE_EQ(replayed[1].x, 139.81);
    EXPECT_DOUBLE_EQ(SailedMetres(), 1000);

    // A pause of a minute: no fix failure, the ship stays.
    replay->OnPause();
    tick();
    Watchdog(60);
    tick_ += 60000;
    EXPECT_NE(bar3_->GetAlarmState(kAlarmFixFailure), 1);
    EXPECT_TRUE(bar1_->IsFixShown());
    EXPECT_TRUE(bar1_->GetLastFix(pos, speed, course));
    EXPECT_EQ(Track().size(), 2u);

    // Stopped: the receiver's track and fix again, and the watchdog misses
    // the receiver once more.
    replay->OnStop();
    QApplication::sendPostedEvents(bar1_.get());
    EXPECT_FALSE(bar1_->IsReplayFeeding());
    const std::vector<_FPOINT> live = Track();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_DOUBLE_EQ(live[0].x, 139.7);
    Watchdog(5);
    EXPECT_EQ(bar3_->GetAlarmState(kAlarmFixFailure), 1);
    _FPOINT known;
    ASSERT_TRUE(bar1_->GetLastKnownPosition(known));
    EXPECT_DOUBLE_EQ(known.x, 139.7);
    EXPECT_DOUBLE_EQ(SailedMetres(), 1000);
    // Not one replayed line in the day log.
    EXPECT_FALSE(DayLog().contains("@1"));

    replay->done(1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CGpsLogPlayDlg::SetReceiverForTests(nullptr);
}

TEST_F(ReceiverBarTest, AReplayWithoutAReceiverLeavesNoShipAndNoAlarmWhenItEnds)
{
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    bar1_->OnReplayFeeding(true);
    tick_ += 3000;
    bar1_->OnPositionSentence(CToolDialogBar1::kSentenceLogLine, "@1,139.8,35.2,0,0,0,130000,20261201");
    EXPECT_TRUE(bar1_->IsFixShown());
    bar1_->OnReplayFeeding(false);
    EXPECT_FALSE(bar1_->IsFixShown());
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerWatchdog));
    _FPOINT known;
    EXPECT_FALSE(bar1_->GetLastKnownPosition(known));
    EXPECT_NE(bar3_->GetAlarmState(kAlarmFixFailure), 1);
}

// ---- the trip's track and the lost fix ----

TEST_F(ReceiverBarTest, TheTrackOutlivesTheSourceAndIsPaintedInPlanMode)
{
    FakeSerialPort pty;
    ASSERT_FALSE(pty.path.isEmpty());
    OpenReceiver(pty);
    Receive(pty, "FIX 1 139.7 35.3 120000");
    Receive(pty, "FIX 1 139.71 35.3 120003");
    // Plan mode closes the receiver; the track stays for the trip.
    bar1_->OnNaviModeChanged(0);
    EXPECT_FALSE(bar1_->IsGpsMode());
    ASSERT_EQ(Track().size(), 2u);
    Kiv2QemPaint painter;
    doc_.SetupPainter(painter);
    EXPECT_EQ(painter.ShipValid, 0);
    ASSERT_EQ(painter.Track.size(), 2u);
    EXPECT_DOUBLE_EQ(painter.Track[1].x, 139.71);
    // Back in navigation mode the next fix carries it on.
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    Receive(pty, "FIX 1 139.72 35.3 120010");
    EXPECT_EQ(Track().size(), 3u);
}

TEST_F(ReceiverBarTest, ALostFixKeepsTheLastKnownPositionUntilFixesReturn)
{
    _FPOINT known;
    EXPECT_FALSE(bar1_->GetLastKnownPosition(known));
    tick_ += 3000;
    bar1_->ProcessNmea("FIX 1 139.7 35.3 120000", 1);
    Watchdog(5);
    EXPECT_FALSE(bar1_->IsFixShown());
    tick_ += 60000;
    _FPOINT pos;
    double speed = 0, course = 0;
    EXPECT_FALSE(bar1_->GetLastFix(pos, speed, course));
    ASSERT_TRUE(bar1_->GetLastKnownPosition(known));
    EXPECT_DOUBLE_EQ(known.x, 139.7);
    EXPECT_DOUBLE_EQ(known.y, 35.3);
    // A fix at the origin is no position.
    bar1_ = std::make_unique<CToolDialogBar1>();
    bar1_->SetTickSource([this] { return tick_; });
    bar1_->SetSources(std::make_unique<FakeGpsSources>(std::make_shared<FakeGpsLog>()));
    bar1_->SetTargets({nullptr, &doc_, bar2_.get(), bar3_.get()});
    doc_.SetGpsBar(bar1_.get());
    tick_ += 3000;
    bar1_->ProcessNmea("FIX 1 0 0 120000", 1);
    EXPECT_FALSE(bar1_->GetLastKnownPosition(known));
}

// ---- man overboard ----

TEST(ManOverboardReadout, RangeAndBearingToTheMarkAndTheTimeSinceInLocalTime)
{
    const QDateTime set(QDate(2026, 12, 28), QTime(14, 50, 2));
    // GeodSolve -i: 35.3 139.7 to 35.31 139.71 is azimuth 39.340, 1434.595 m
    // (0.77 nm); the way back starts at azimuth -140.654 (219); 35.3 139.7 to
    // 35.3001 139.7 is 11.095 m due north.
    const _FPOINT ship(139.7, 35.3), mark(139.71, 35.31);
    EXPECT_EQ(CToolDialogBar1::MobReadoutText(QStringLiteral("MOB-3"), &ship, mark, set, set.addSecs(3725)),
              QStringLiteral("MOB-3  039°  0.77 nm\n経過 1:02:05  (14:50:02)"));
    EXPECT_EQ(CToolDialogBar1::MobReadoutText(QStringLiteral("MOB-3"), &mark, ship, set, set.addSecs(59)),
              QStringLiteral("MOB-3  219°  0.77 nm\n経過 0:00:59  (14:50:02)"));
    // Due north reads 000, never 360; no position yet reads dashes.
    const _FPOINT north(139.7, 35.3001);
    EXPECT_TRUE(CToolDialogBar1::MobReadoutText(QStringLiteral("MOB-1"), &ship, north, set, set)
                    .startsWith(QStringLiteral("MOB-1  000°  0.01 nm")));
    EXPECT_EQ(CToolDialogBar1::MobReadoutText(QStringLiteral("MOB-1"), nullptr, mark, set, set),
              QStringLiteral("MOB-1  --- °  -.-- nm\n経過 0:00:00  (14:50:02)"));
}

TEST_F(ReceiverBarTest, ManOverboardMarksTheShipAndTheMessageBarLeadsBackToIt)
{
    ZuProfile::WriteInt(QStringLiteral("MOB"), QStringLiteral("ID"), 4);
    auto* label = bar3_->Label(CToolDialogBar3::kMob);
    ASSERT_NE(label, nullptr);
    tick_ += 3000;
    bar1_->ProcessNmea("FIX 1 139.7 35.3 120000", 1);
    bar1_->MarkManOverboard();
    ASSERT_EQ(nav_->addedName, QStringLiteral("MOB-5"));
    // The fake store keeps what the document added.
    OverlayUserMark mark;
    mark.valid = 1;
    mark.name = nav_->addedName;
    mark.x = nav_->addedAt.x, mark.y = nav_->addedAt.y;
    nav_->marks.push_back(mark);
    bar1_->UpdateMobReadout();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("MOB-5  000°  0.00 nm\n経過 0:00:00  (12:00:00)"));
    EXPECT_TRUE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerMob));

    // Sailing on: the read-out follows the ship and the clock.
    now_ = now_.addSecs(95);
    tick_ += 3000;
    bar1_->ProcessNmea("FIX 1 139.71 35.31 120135", 1);
    bar1_->OnTimer(CToolDialogBar1::kTimerMob);
    EXPECT_EQ(label->text(), QStringLiteral("MOB-5  219°  0.77 nm\n経過 0:01:35  (12:00:00)"));

    // The mark deleted: the read-out goes.
    nav_->marks.clear();
    bar1_->OnTimer(CToolDialogBar1::kTimerMob);
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(bar1_->Timers().IsSet(CToolDialogBar1::kTimerMob));
}

TEST_F(ReceiverBarTest, ManOverboardMarksWhereTheReceiverPutsTheShipNotTheThrottledPosition)
{
    ZuProfile::WriteInt(QStringLiteral("MOB"), QStringLiteral("ID"), 0);
    auto* label = bar3_->Label(CToolDialogBar3::kMob);
    ASSERT_NE(label, nullptr);
    tick_ += 3000;
    bar1_->ProcessNmea("FIX 1 139.7 35.3 120000", 1);
    // A second later the throttle keeps the ship where it was; the
    // receiver has her 0.6 nm on.
    tick_ += 1000;
    bar1_->ProcessNmea("FIX 1 139.7 35.31 120001", 1);
    _FPOINT ship;
    ASSERT_TRUE(bar1_->GetShipFix(ship));
    ASSERT_DOUBLE_EQ(ship.y, 35.3) << "the throttle took the second fix";
    bar1_->MarkManOverboard();
    ASSERT_EQ(nav_->addedName, QStringLiteral("MOB-1"));
    EXPECT_DOUBLE_EQ(nav_->addedAt.y, 35.31);
    OverlayUserMark mark;
    mark.valid = 1;
    mark.name = nav_->addedName;
    mark.x = nav_->addedAt.x, mark.y = nav_->addedAt.y;
    nav_->marks.push_back(mark);
    // Sailing on, refused again: the read-out measures from the receiver's
    // fix, 0.6 nm north of the mark, not from the ship left behind.
    tick_ += 1000;
    bar1_->ProcessNmea("FIX 1 139.7 35.32 120002", 1);
    bar1_->OnTimer(CToolDialogBar1::kTimerMob);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("MOB-1  180°  0.60 nm")))
        << label->text().toStdString();
}

// ---- the day log's folder ----

TEST_F(ReceiverBarTest, WithoutAFolderTheDayLogGoesToTheDataFolder)
{
    ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("GpsLogFolder"), QString());
    bar1_->OpenGpsLog(QString());
    ASSERT_TRUE(bar1_->IsGpsLogOpen());
    EXPECT_EQ(bar1_->GetGpsLogPath(), GetDataFolder() + QStringLiteral("gps2026-12-18.log"));
    bar1_->WriteGpsLog(QStringLiteral("$GPGGA"));
    bar1_->CloseGpsLog();
    EXPECT_TRUE(QFile::exists(GetDataFolder() + QStringLiteral("gps2026-12-18.log")));
    EXPECT_TRUE(told_.isEmpty());
    QFile::remove(GetDataFolder() + QStringLiteral("gps2026-12-18.log"));
}

TEST_F(ReceiverBarTest, AFolderThatCannotBeWrittenIsToldOnceInJapanese)
{
    // A folder below a file cannot be made, by root neither.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString folder = file + QStringLiteral("/logs");
    bar1_->OpenGpsLog(folder);
    EXPECT_FALSE(bar1_->IsGpsLogOpen());
    ASSERT_EQ(told_.size(), 1);
    EXPECT_TRUE(told_[0].startsWith(QStringLiteral("GPS受信ログを書き込めません（フォルダーを作れません）")))
        << told_[0].toStdString();
    EXPECT_TRUE(told_[0].contains(folder));
    // Every source opened tries again, and says nothing more.
    bar1_->OpenGpsLog(folder);
    EXPECT_EQ(told_.size(), 1);
    // A folder the user may not write: the reason says so.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (!QFileInfo(locked).isWritable()) {
        bar1_->OpenGpsLog(locked);
        ASSERT_EQ(told_.size(), 2);
        EXPECT_TRUE(
            told_[1].startsWith(QStringLiteral("GPS受信ログを書き込めません（書き込みの権限がありません）")));
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace
