// Navigation on the sample chart in the running program: the application
// object started as the program starts it, on the sample data folder, with
// NMEA and AIS sentences written to pseudo-terminals that stand for the
// receivers' serial ports. Every step is checked on what the user sees: the
// picture the view painted (places found through the view's transform) and
// the texts and colours of the bars.

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <gtest/gtest.h>

#include <cmath>

#include "app/nav/ais_monitor_dlg.h"
#include "app/shell/index_map.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "app/tools/program_parts.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/testing/sample_land.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/ui/command_map.h"
#include "platform/ui/command_ui.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"

namespace {

using namespace SampleChartNames;

const QString kPassword = QStringLiteral("KivSampl");
constexpr double kKnot = 1852.0 / 3600;  // m/s

QByteArray WithChecksum(const QByteArray& body, char start)
{
    uint8_t sum = 0;
    for (char c : body) sum ^= uint8_t(c);
    return start + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// An RMC sentence of a fix (degrees; knots; degrees true).
QByteArray Rmc(double lon, double lat, double knots, double course, int seconds)
{
    auto dm = [](double deg, int width) {
        const int d = int(deg);
        return QByteArray::number(d).rightJustified(width, '0') +
               QByteArray::number((deg - d) * 60, 'f', 4).rightJustified(7, '0');
    };
    const QByteArray time = QByteArray::number(120000 + seconds / 60 * 100 + seconds % 60) + ".00";
    return WithChecksum("GPRMC," + time + ",A," + dm(lat, 2) + ",N," + dm(lon, 3) + ",E," +
                            QByteArray::number(knots, 'f', 1) + "," + QByteArray::number(course, 'f', 1) +
                            ",271226,,,A",
                        '$');
}

// A single-sentence AIS position report (message type 1).
QByteArray AisPosition(uint32_t mmsi, double lon, double lat, int sog, int cog, int heading)
{
    std::vector<bool> bits;
    auto put = [&bits](int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    };
    put(1, 6);
    put(0, 2);
    put(mmsi, 30);
    put(0, 4);                           // under way using engine
    put(0, 8);                           // rate of turn
    put(sog, 10);                        // 0.1 knot
    put(1, 1);                           // position accuracy
    put(std::lround(lon * 600000), 28);  // 1/10,000 minute
    put(std::lround(lat * 600000), 27);
    put(cog, 12);  // 0.1 degree
    put(heading, 9);
    put(30, 6);  // time stamp
    put(0, 2 + 3 + 1 + 19);
    QByteArray payload;
    for (size_t i = 0; i < bits.size(); i += 6) {
        int v = 0;
        for (size_t k = 0; k < 6; ++k) v = v * 2 + (i + k < bits.size() && bits[i + k] ? 1 : 0);
        payload += char(v < 40 ? v + 48 : v + 56);
    }
    return WithChecksum("AIVDM,1,1,,A," + payload + ",0", '!');
}

// Pixels of the colour (COLORREF) within `radius` of the point.
int CountColour(const QImage& image, const QPoint& at, int radius, COLORREF colour)
{
    const QRgb want = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF) & 0xFFFFFF;
    int n = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            n += image.rect().contains(x, y) && (image.pixel(x, y) & 0xFFFFFF) == want;
    return n;
}

constexpr COLORREF kOwnShip = 0x0080C0;
constexpr COLORREF kAisHull = 0x00505050;

class SampleNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(gps_.path.isEmpty());
        ASSERT_FALSE(ais_.path.isEmpty());
        InstallSampleChartServices();
        QString error;
        ASSERT_TRUE(ReadSampleSource(QStringLiteral(KIV_SAMPLE_SOURCE), source_, &error));
        const QString folder = sandbox_.Root() + QStringLiteral("charts/");
        ASSERT_EQ(WriteSampleChart(QStringLiteral(KIV_SAMPLE_SOURCE), folder, kPassword, &error), 1)
            << error.toStdString();
        // What the user's settings say: the data, navigation mode, and the
        // receivers' ports (COM1 the GPS, COM2 the AIS receiver).
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DefFolder"), folder);
        ZuProfile::WriteString(QStringLiteral("App"), QStringLiteral("DataSetPassword"), kPassword);
        ZuProfile::WriteInt(QStringLiteral("Kiv2App"), QStringLiteral("NaviMode"), 1);
        ZuProfile::WriteInt(QStringLiteral("App"), QStringLiteral("First"), 0);
        ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM1"), gps_.path);
        ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM2"), ais_.path);
        ZuProfile::WriteInt(QStringLiteral("AisMonitorDlg"), QStringLiteral("Interval"), 0);
        // Notices (the data's credits among them) are read and closed.
        answer_.callOnTimeout([] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->accept();
        });
        answer_.start(50);

        // The program's own start-up wiring.
        app_.SetProgramParts(MakeProgramParts());
        app_.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        ASSERT_TRUE(app_.InitInstance());
        frame_ = app_.GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        frame_->resize(1200, 800);
        view_ = frame_->GetActiveView();
        ASSERT_NE(view_, nullptr);
        bar1_ = frame_->GetToolDialogBar1();
        bar2_ = frame_->GetToolDialogBar2();
        bar3_ = frame_->GetToolDialogBar3();
        ASSERT_TRUE(bar1_ && bar2_ && bar3_);
        feed_.callOnTimeout([this] { WriteFix(); });
    }
    void TearDown() override
    {
        feed_.stop();
        answer_.stop();
        if (AisMonitorDlg* monitor = AisMonitorDlg::Current()) monitor->done(QDialog::Accepted);
        app_.ExitInstance();
    }

    // A ship at 6 knots heading 270, one fix a second from `seconds`.
    void WriteFix()
    {
        const double metres = 6 * kKnot * seconds_;
        const double lon = startLon_ - metres / (111320 * std::cos(startLat_ * M_PI / 180));
        gps_.Write(Rmc(lon, startLat_, 6, 270, seconds_));
        ++seconds_;
    }
    void StartFeed()
    {
        WriteFix();
        feed_.start(1000);
    }
    // What the window shows once the program has handled what is waiting.
    QImage Shown()
    {
        QTest::qWait(50);
        return view_->GetFrameImage().copy();
    }
    QPoint At(double lon, double lat)
    {
        POINT p{};
        EXPECT_TRUE(view_->WorldToClient(_FPOINT(lon, lat), p));
        return QPoint(p.x, p.y);
    }
    int ShipPixels()
    {
        _FPOINT ship;
        double speed = 0, course = 0;
        if (!bar1_->GetLastFix(ship, speed, course)) bar1_->GetShipFix(ship);
        return CountColour(Shown(), At(ship.x, ship.y), 12, kOwnShip);
    }
    // The ship's colour anywhere on the index map.
    int IndexMapShipPixels()
    {
        IndexMapBar* bar = frame_->GetIndexMapBar();
        if (!bar || !bar->GetIndexWnd()) return -1;
        QTest::qWait(50);
        const QImage image = bar->GetIndexWnd()->grab().toImage();
        return CountColour(image, image.rect().center(), std::max(image.width(), image.height()), kOwnShip);
    }
    CToolDialogBar1::KivText* Alarm(int kind) const
    {
        return bar3_->Label(CToolDialogBar3::kFirstAlarm + kind);
    }
    bool AlarmShows(int kind, const QString& text) const
    {
        return bar3_->GetAlarmState(kind) == 1 && Alarm(kind)->text() == text &&
               Alarm(kind)->GetTextColor() == CToolDialogBar3::kAlarmRed;
    }
    QString Caption() const { return bar2_->GetCaption(); }

    FakeSerialPort gps_;
    FakeSerialPort ais_;
    ShellSandbox sandbox_;
    SampleSource source_;
    QTimer answer_;
    QTimer feed_;
    CKiv2App app_;
    CMainFrame* frame_ = nullptr;
    CKiv2View* view_ = nullptr;
    CToolDialogBar1* bar1_ = nullptr;
    CToolDialogBar2* bar2_ = nullptr;
    CToolDialogBar3* bar3_ = nullptr;
    // East of 観音崎, under 1 km off its lighthouse.
    double startLon_ = 139.7540, startLat_ = 35.2561;
    int seconds_ = 0;
};

}  // namespace

TEST_F(SampleNavigationTest, ATrackOntoTheCapeRaisesTheAgroundAndObstacleAlarms)
{
    ASSERT_FALSE(OnLand(source_.land, startLon_, startLat_));
    ASSERT_TRUE(OnLand(source_.land, 139.745, 35.2561));
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    EXPECT_EQ(Caption(), QStringLiteral("GPS 使用中"));
    StartFeed();
    ASSERT_TRUE(SpinUntil([&] { return AlarmShows(kAlarmAground, QStringLiteral("座礁注意")); }, 12000))
        << Alarm(kAlarmAground)->text().toStdString() << " state " << bar3_->GetAlarmState(kAlarmAground)
        << " accepted " << bar1_->GetAcceptedCount() << " obstacle " << bar3_->GetAlarmState(kAlarmObstacle)
        << " speed " << bar1_->GetFixRecord().speed;
    // The lighthouse ahead is an aid to navigation in the way.
    EXPECT_TRUE(SpinUntil([&] { return AlarmShows(kAlarmObstacle, QStringLiteral("衝突注意")); }, 4000));
    CKiv2Doc* doc = GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    bool lighthouseMarked = false;
    for (const _FPOINT& p : doc->HazardPoints())
        lighthouseMarked = lighthouseMarked || (std::abs(p.x - source_.lights[0].lon) < 1e-9 &&
                                                std::abs(p.y - source_.lights[0].lat) < 1e-9);
    EXPECT_TRUE(lighthouseMarked);
    // The fix that raised the alarms shows the ship too, not the next one
    // the throttle lets through seconds later.
    EXPECT_TRUE(SpinUntil([&] { return ShipPixels() > 10; }, 500))
        << "accepted " << bar1_->GetAcceptedCount();
}

TEST_F(SampleNavigationTest, AFeedThatStopsRaisesTheFixFailureAndTakesTheShipOffTheChart)
{
    // Out in the channel, clear of the cape's alarms.
    startLon_ = 139.80;
    startLat_ = 35.22;
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    StartFeed();
    ASSERT_TRUE(SpinUntil([&] { return bar1_->GetAcceptedCount() > 0 && ShipPixels() > 10; }, 8000));
    EXPECT_TRUE(SpinUntil([&] { return IndexMapShipPixels() > 0; }, 2000));
    EXPECT_NE(bar3_->GetAlarmState(kAlarmFixFailure), 1);

    feed_.stop();
    QElapsedTimer stopped;
    stopped.start();
    ASSERT_TRUE(
        SpinUntil([&] { return AlarmShows(kAlarmFixFailure, QStringLiteral("GPS受信・測位不良！")); }, 8000));
    EXPECT_LE(stopped.elapsed(), 6500);
    // It sounds (the warning beep) and speaks, in Japanese.
    EXPECT_EQ(AlarmTextSlots::BeepType(), 4);
    EXPECT_EQ(AlarmTextSlots::Text(kAlarmFixFailure), QStringLiteral("じーぴーえす　ふちょう"));
    EXPECT_EQ(bar2_->Label(CToolDialogBar2::kLatitude)->text(), QStringLiteral(" ***********"));
    EXPECT_FALSE(bar2_->IsFixIconShown());
    EXPECT_TRUE(SpinUntil([&] { return ShipPixels() == 0; }, 2000)) << "the ship stays on the chart";
    EXPECT_TRUE(SpinUntil([&] { return IndexMapShipPixels() == 0; }, 2000)) << "the index map keeps the ship";

    // The fixes come back: the alarm ends and the ship returns.
    StartFeed();
    EXPECT_TRUE(
        SpinUntil([&] { return bar3_->GetAlarmState(kAlarmFixFailure) == 2 && bar1_->IsFixShown(); }, 4000));
    EXPECT_TRUE(SpinUntil([&] { return ShipPixels() > 10; }, 8000));
}

TEST_F(SampleNavigationTest, PlanModeAndBackKeepsThePositionSourceInUse)
{
    startLon_ = 139.80;
    startLat_ = 35.22;
    // Switched on by the user in navigation mode (the GPS button's answer).
    EXPECT_EQ(Caption(), QStringLiteral("GPS 未使用"));
    ASSERT_EQ(bar1_->OpenPositionSource(), 1);
    ASSERT_EQ(app_.RunAppCommand(CKiv2App::kModeSwitch, 1, {}), 1);
    EXPECT_EQ(app_.GetNaviMode(), 0);
    ASSERT_EQ(app_.RunAppCommand(CKiv2App::kModeSwitch, 1, {}), 1);
    EXPECT_EQ(app_.GetNaviMode(), 1);
    EXPECT_EQ(Caption(), QStringLiteral("GPS 使用中"));
    // And the port reads again: a fix written now is shown.
    StartFeed();
    EXPECT_TRUE(SpinUntil(
        [&] {
            return bar2_->Label(CToolDialogBar2::kLatitude)->text().startsWith(QStringLiteral(" N35:13"));
        },
        4000))
        << bar2_->Label(CToolDialogBar2::kLatitude)->text().toStdString();

    // A user who switched it off finds it off when coming back.
    bar1_->ClosePositionSource();
    app_.RunAppCommand(CKiv2App::kModeSwitch, 1, {});
    app_.RunAppCommand(CKiv2App::kModeSwitch, 1, {});
    EXPECT_EQ(Caption(), QStringLiteral("GPS 未使用"));
}

TEST_F(SampleNavigationTest, TheAisMonitorFromTheMenuPutsTheTargetsOnTheChart)
{
    // In plan mode the menu offers the monitor.
    app_.RunAppCommand(CKiv2App::kModeSwitch, 1, {});
    ASSERT_EQ(app_.GetNaviMode(), 0);
    QAction* item = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (CommandIdOf(a) == CKiv2App::kShowAisMonitor) {
                    UpdateMenuCommands(menu, &frame_->Route());
                    item = a;
                }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("AIS モニター"));
    EXPECT_TRUE(item->isEnabled());
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    ASSERT_NE(AisMonitorDlg::Current(), nullptr);

    view_->ZoomToFullExtent();
    const double lon = 139.78, lat = 35.20;
    ASSERT_FALSE(OnLand(source_.land, lon, lat));
    double targetLon = lon, targetLat = lat;
    QTimer ais;
    ais.callOnTimeout([&] { ais_.Write(AisPosition(431000001, targetLon, targetLat, 120, 3150, 315)); });
    ais.start(500);
    EXPECT_TRUE(SpinUntil([&] { return CountColour(Shown(), At(lon, lat), 14, kAisHull) > 10; }, 8000))
        << "no AIS ship symbol at the target";
    ais.stop();

    // Closed with OK, the monitor leaves reception running: the target
    // moves on the chart with its reports.
    AisMonitorDlg::Current()->done(QDialog::Accepted);
    QTest::qWait(50);
    ASSERT_EQ(AisMonitorDlg::Current(), nullptr);
    const double lon2 = 139.80, lat2 = 35.18;
    ASSERT_FALSE(OnLand(source_.land, lon2, lat2));
    targetLon = lon2, targetLat = lat2;
    ais.start(500);
    EXPECT_TRUE(SpinUntil([&] { return CountColour(Shown(), At(lon2, lat2), 14, kAisHull) > 10; }, 8000))
        << "reception stopped with the window";
    // Turned off in the monitor, the targets leave the chart.
    ais.stop();
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    ASSERT_NE(AisMonitorDlg::Current(), nullptr);
    AisMonitorDlg::Current()->ReceiveCheck()->click();
    EXPECT_TRUE(SpinUntil([&] { return CountColour(Shown(), At(lon2, lat2), 14, kAisHull) == 0; }, 3000));
}
