// The journey's steps through the basic settings sheet: a setting changed
// on a page, OK, and the running program follows (the chart's light
// sectors, the GPS receiver's port); the sheet read for a while under way
// leaves the position and its alarms live.

#include <termios.h>

#include <QtCore/QDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>

#include "app/nav/base_setup_gps_page.h"
#include "app/nav/base_setup_pages.h"
#include "app/nav/base_setup_sheet.h"
#include "app/nav/serial_port_entry.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/dialog_item.h"

namespace {

using namespace journey;

// 剱埼灯台, the sample's light with a sector.
const _FPOINT kTsurugisaki(139 + 40 / 60.0 + 38 / 3600.0, 35 + 8 / 60.0 + 25 / 3600.0);

// Pixels that differ between two pictures within r of a point.
int ChangedNear(const QImage& a, const QImage& b, const QPoint& c, int r)
{
    int changed = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            changed += a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

}  // namespace

TEST_F(JourneyTest, TheSettingsSheetTurnsTheLightSectorsOnAndOffOnTheChart)
{
    ASSERT_EQ(app_->GetNaviMode(), 0);
    ASSERT_TRUE(frame_->IsCommandEnabled(42406));
    View().CenterOn(kTsurugisaki, 0);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    const int level = Doc().GetInfoLevel();
    ASSERT_GE(level, 1);

    for (const bool on : {true, false}) {
        const bool seen = WithSheet(
            closer_, [] { frame_->SendCommand(42406); },
            [&](CBaseSetupSheet& sheet) {
                CBaseSetupPage2& page = sheet.Page2();
                sheet.GetTabs()->setCurrentWidget(&page);
                auto* combo = qobject_cast<QComboBox*>(GetDlgItem(&page, CBaseSetupPage2::kLevelCombo));
                combo->setCurrentIndex(level - 1);
                // "灯台明弧"
                auto* sectors = qobject_cast<QCheckBox*>(GetDlgItem(&page, 2614));
                EXPECT_EQ(sectors->text(), QStringLiteral("灯台明弧"));
                EXPECT_EQ(sectors->isChecked(), !on);
                sectors->click();
                sheet.accept();
            });
        ASSERT_TRUE(seen) << "no settings sheet";
        ASSERT_TRUE(WaitForPaint());
        const int changed = ChangedNear(before, Picture(), ToScreen(kTsurugisaki), 90);
        if (on) {
            EXPECT_GT(changed, 150) << "no light sector drawn around the light";
        } else {
            EXPECT_LT(changed, 20) << "the sectors stay after they were switched off";
        }
    }
}

TEST_F(JourneyTest, TheGpsPageMovesTheReceiverToAnotherPort)
{
    // A second receiver, on COM3.
    FakeSerialPort other;
    ASSERT_FALSE(other.path.isEmpty());
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM3"), other.path);
    CToolDialogBar1* gps = NavigateWithReceiverOpen();
    ASSERT_NE(gps, nullptr);
    StartFeed(kUragaChannel, 6, 0);
    // Close enough that a few kilometres are far apart on the screen.
    for (int i = 0; i < 3 && Scale() > 100000; ++i) ASSERT_TRUE(frame_->SendCommand(42401));
    ASSERT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000)) << "no ship on COM1";

    // The bar's settings button, as the menu bar is hidden in this mode.
    ASSERT_TRUE(gps->Button(2311)->isEnabled());
    const bool seen = WithSheet(
        closer_, [&] { QTest::mouseClick(gps->Button(2311), Qt::LeftButton); },
        [&](CBaseSetupSheet& sheet) {
            EXPECT_TRUE(gps->IsSourceOpen()) << "the receiver is read while the sheet is open";
            CBaseSetupPage3& page = sheet.Page3();
            sheet.GetTabs()->setCurrentWidget(&page);
            auto* port = qobject_cast<QComboBox*>(GetDlgItem(&page, CBaseSetupPage3::kPortCombo));
            // The ports by their devices: the receiver's own, and the other.
            EXPECT_EQ(port->currentText(), gps_->path);
            const int at = port->findText(other.path);
            ASSERT_GE(at, 0) << "the second receiver's device is not listed";
            port->setCurrentIndex(at);
            sheet.accept();
        });
    ASSERT_TRUE(seen) << "no settings sheet";
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Port"), 0), 3);
    ASSERT_TRUE(gps->IsSourceOpen()) << "the receiver was not reopened";

    // The old port is no longer read; the new one moves the ship.
    StopFeed();
    FakeSerialPort* com1 = gps_;
    const _FPOINT far(kUragaChannel.x + 0.06, kUragaChannel.y - 0.04);
    com1->Write(FixSentences(Receiver::kGgaRmc, far.x, far.y, 6, 0));
    Run(1500);
    EXPECT_FALSE(ShipDrawnNear(Picture(), far)) << "COM1 is still read";
    ::tcflush(com1->slave, TCIFLUSH);
    gps_ = &other;
    StartFeed(far, 6, 0);
    EXPECT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000)) << "no ship at COM3's fix";
    StopFeed();
    gps_ = com1;

    // Back to COM1, the receiver off and plan mode, as the journey goes on.
    gps->ClosePositionSource();
    ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("Port"), 1);
    ASSERT_TRUE(frame_->SendCommand(40108));
    ASSERT_TRUE(frame_->SendCommand(42101));  // the whole chart
    EXPECT_EQ(app_->GetNaviMode(), 0);
}

TEST_F(JourneyTest, TheSettingsSheetReadUnderWayLeavesThePositionAndItsAlarmsLive)
{
    CToolDialogBar1* gps = NavigateWithReceiverOpen();
    ASSERT_NE(gps, nullptr);
    StartFeed(kUragaChannel, 8, 90);
    CToolDialogBar2* position = frame_->GetToolDialogBar2();
    ASSERT_TRUE(SpinUntil([&] { return position->IsFixIconShown(); }, 5000));
    const bool seen = WithSheet(
        closer_, [&] { QTest::mouseClick(gps->Button(2311), Qt::LeftButton); },
        [&](CBaseSetupSheet& sheet) {
            // The pages read one after another, for longer than the fix
            // watchdog's five seconds (the program cannot be hurried: this
            // is the real time a stopped receiver needs to light its alarm).
            const int accepted = gps->GetAcceptedCount();
            for (QWidget* page :
                 {static_cast<QWidget*>(&sheet.Page1()), static_cast<QWidget*>(&sheet.Page4()),
                  static_cast<QWidget*>(&sheet.Page3()), static_cast<QWidget*>(&sheet.Page5())}) {
                sheet.GetTabs()->setCurrentWidget(page);
                Run(2500);
                EXPECT_EQ(position->GetCaption(), QStringLiteral("GPS 使用中"));
                EXPECT_TRUE(position->IsFixIconShown()) << "the position is lost while the sheet is open";
                EXPECT_FALSE(AlarmRaised(kAlarmFixFailure));
            }
            EXPECT_GE(gps->GetAcceptedCount(), accepted + 2) << "the ship stands still";
            EXPECT_TRUE(ShipDrawnNear(Picture(), ship_, 20)) << "the ship is not where the receiver puts it";

            // The GPS page's terminal on the receiver's port: the ship is
            // lost while it runs, with the alarm standing; left, the page
            // gives the port back and the fixes return.
            CBaseSetupPage3& page = sheet.Page3();
            sheet.GetTabs()->setCurrentWidget(&page);
            qobject_cast<QAbstractButton*>(GetDlgItem(&page, CBaseSetupPage3::kApplyButton))->click();
            EXPECT_NE(page.TestPort(), nullptr) << page.LogText().toStdString();
            EXPECT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 2000));
            EXPECT_FALSE(position->IsFixIconShown());
            EXPECT_TRUE(SpinUntil([&] { return page.LogText().contains(QStringLiteral("RMC,")); }, 3000))
                << "the terminal hears nothing";
            sheet.GetTabs()->setCurrentWidget(&sheet.Page1());
            EXPECT_EQ(page.TestPort(), nullptr);
            EXPECT_TRUE(
                SpinUntil([&] { return position->IsFixIconShown() && !AlarmRaised(kAlarmFixFailure); }, 6000))
                << "the fixes do not come back after the terminal";
            sheet.accept();
        });
    ASSERT_TRUE(seen) << "no settings sheet";
    EXPECT_TRUE(gps->IsSourceOpen());
    EXPECT_TRUE(SpinUntil([&] { return position->IsFixIconShown(); }, 5000));

    // The receiver off and plan mode, as the journey goes on.
    StopFeed();
    gps->ClosePositionSource();
    ASSERT_TRUE(frame_->SendCommand(40108));
    EXPECT_EQ(app_->GetNaviMode(), 0);
}

// Two USB adapters, one for the GPS and one for the AIS receiver, each
// picked by the user (the GPS page, the AIS monitor); one unplugged: each
// receiver keeps its own device, and the other goes on as it was.
TEST_F(JourneyTest, TwoAdaptersEachReceiverKeepsItsOwnDeviceWhenOneIsUnplugged)
{
    const QString dev = sandbox_->Root() + QStringLiteral("dev");
    const QString byId = dev + QStringLiteral("/serial/by-id");
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString gpsLink = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A10GPS01-if00-port0");
    const QString aisLink = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_B20AIS02-if00-port0");
    auto gpsAdapter = std::make_unique<FakeSerialPort>();
    FakeSerialPort aisAdapter;
    ASSERT_TRUE(QFile::link(gpsAdapter->path, gpsLink));
    ASSERT_TRUE(QFile::link(aisAdapter.path, aisLink));
    const QString folder = SerialDevFolder();
    SerialDevFolder() = dev;
    const auto key = [](const char* name) {
        return ZuProfile::GetString(QStringLiteral("SerialPort"), QLatin1String(name), QString());
    };
    const QString com1 = key("COM1"), com2 = key("COM2");
    FakeSerialPort* const journeyGps = gps_;
    gps_ = gpsAdapter.get();

    CToolDialogBar1* gps = NavigateWithReceiverOpen();
    ASSERT_NE(gps, nullptr);
    CToolDialogBar2* position = frame_->GetToolDialogBar2();
    // The GPS page: the GPS's adapter picked by its name.
    const bool seen = WithSheet(
        closer_, [&] { QTest::mouseClick(gps->Button(2311), Qt::LeftButton); },
        [&](CBaseSetupSheet& sheet) {
            CBaseSetupPage3& page = sheet.Page3();
            sheet.GetTabs()->setCurrentWidget(&page);
            const qsizetype at = page.PortDevices().indexOf(gpsLink);
            EXPECT_GE(at, 0) << "the GPS's adapter is not listed";
            qobject_cast<QComboBox*>(GetDlgItem(&page, CBaseSetupPage3::kPortCombo))
                ->setCurrentIndex(int(at));
            sheet.accept();
        });
    ASSERT_TRUE(seen) << "no settings sheet";
    // The AIS monitor: the other adapter.
    AisReceiver* ais = AisReceiver::Current();
    ASSERT_NE(ais, nullptr);
    const bool aisWasOn = ais->IsOn();
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kShowAisMonitor));
    AisMonitorDlg* monitor = AisMonitorDlg::Current();
    ASSERT_NE(monitor, nullptr);
    const qsizetype at = monitor->PortDevices().indexOf(aisLink);
    ASSERT_GE(at, 0) << "the AIS adapter is not listed";
    monitor->PortCombo()->setCurrentIndex(int(at));
    monitor->OnPortChanged(int(at));
    monitor->done(QDialog::Accepted);
    Run(50);
    ASSERT_TRUE(ais->IsOn() && ais->IsPortOpen());
    EXPECT_EQ(ZuSerialPort::DevicePath(SerialPortName(ais->PortNumber())), aisLink);
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("COM%1").arg(
                  ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Port"), 1))),
              gpsLink);

    StartFeed(kUragaChannel, 6, 0);
    ASSERT_TRUE(SpinUntil([&] { return position->IsFixIconShown(); }, 5000))
        << "no fix from the GPS's adapter";
    // Its targets out in Sagami Bay, away from what the later steps look at
    // (they stay on the chart until they age).
    const auto heard = [&](int mmsi) {
        aisAdapter.Write(AisPosition(mmsi, kSagamiOffshore.x, kSagamiOffshore.y + 0.01 * (mmsi % 10), 5, 90));
        return SpinUntil([&] { return ais->Table().Find(mmsi) != nullptr; }, 5000);
    };
    EXPECT_TRUE(heard(431000701)) << "the AIS adapter is not read";

    // The GPS's adapter unplugged: the AIS receiver keeps its own device,
    // and the GPS waits for its own rather than taking the AIS's.
    gpsAdapter->Unplug();
    ASSERT_TRUE(QFile::remove(gpsLink));
    EXPECT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 8000));
    EXPECT_TRUE(heard(431000702)) << "the AIS receiver lost its device with the GPS's";
    EXPECT_TRUE(ais->IsPortOpen());
    EXPECT_EQ(ZuSerialPort::DevicePath(SerialPortName(ais->PortNumber())), aisLink);
    EXPECT_TRUE(gps->IsDeviceLost());

    // Plugged in again: the GPS's fixes come back; the AIS goes on.
    gpsAdapter = std::make_unique<FakeSerialPort>();
    ASSERT_TRUE(QFile::link(gpsAdapter->path, gpsLink));
    gps_ = gpsAdapter.get();
    EXPECT_TRUE(SpinUntil([&] { return position->IsFixIconShown() && !AlarmRaised(kAlarmFixFailure); },
                          2 * CToolDialogBar1::kReopenMs + 4000));
    EXPECT_TRUE(heard(431000703));

    // The journey's own receivers again, and plan mode.
    StopFeed();
    gps->ClosePositionSource();
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM1"), com1);
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM2"), com2);
    ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("Port"), 1);
    ais->SetPort(2, false);
    if (!aisWasOn) ais->Stop();
    SerialDevFolder() = folder;
    gps_ = journeyGps;
    ASSERT_TRUE(frame_->SendCommand(40108));
    EXPECT_EQ(app_->GetNaviMode(), 0);
}
