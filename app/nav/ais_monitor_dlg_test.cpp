#include "app/nav/ais_monitor_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QShortcut>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <functional>
#include <memory>

#include "app/nav/serial_port_entry.h"
#include "app/nav/testing/fake_nav_host.h"
#include "platform/ui/dialog_item.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_serial_port.h"
#include "util/core/zu_sys.h"

namespace {

const QString kSection = QStringLiteral("AisMonitorDlg");
const QByteArray kReport = "!AIVDM,1,1,,A,16K29h@P1sawfHPDD381hiJt0000,0*36";  // 431000001
const QByteArray kOther = "!AIVDM,1,1,,B,B6KPbp@0@BOlAH53;V2`j7:00000,0*6E";   // 431500001

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        link_ = dir_.path() + QStringLiteral("/ais0");
        // The machine's own devices are never listed or opened.
        dev_ = dir_.path() + QStringLiteral("/dev");
        ASSERT_TRUE(QDir().mkpath(dev_));
        SerialDevFolder() = dev_;
    }
    void TearDown() override
    {
        SerialDevFolder() = QStringLiteral("/dev");
        ZuProfile::SetFileName();
    }

    void Point(const FakeSerialPort& pty)
    {
        QFile::remove(link_);
        ASSERT_TRUE(QFile::link(pty.path, link_));
    }
    // A monitor on COM5, mapped to the symlink.
    std::unique_ptr<AisMonitorDlg> Make()
    {
        ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM5"), link_);
        ZuProfile::WriteInt(kSection, QStringLiteral("Port"), 5);
        auto dlg = std::make_unique<AisMonitorDlg>();
        dlg->OnInitDialog();
        return dlg;
    }

    QTemporaryDir dir_;
    QString link_;
    QString dev_;
    FakeNavHost host_;
};

TEST(AisMonitor, ListsAndLimits)
{
    const int intervals[] = {1000, 2000, 3000, 4000, 5000, 10000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(AisMonitorDlg::IntervalMs(i), intervals[i]);
    const int ages[] = {300, 600, 900, 1200, 1800};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(AisMonitorDlg::AgeSeconds(i), ages[i]);
    using S = AisMonitorDlg::PortState;
    EXPECT_EQ(SerialDeviceEntry(QStringLiteral("/dev/ttyUSB0"), S::kPresent), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialDeviceEntry(QStringLiteral("/dev/ttyUSB0"), S::kMissing),
              QStringLiteral("/dev/ttyUSB0 デバイスなし"));
    EXPECT_EQ(SerialDeviceEntry(QStringLiteral("/dev/ttyS1"), S::kInUse),
              QStringLiteral("/dev/ttyS1 使用中"));
    EXPECT_EQ(SerialDeviceEntry(QStringLiteral("/dev/ttyS1"), S::kUnusable),
              QStringLiteral("/dev/ttyS1 使用不可"));
    const struct {
        int key;
        UINT command;
    } keys[] = {{Qt::Key_F2, 42401},  {Qt::Key_F3, 42402}, {Qt::Key_F4, 42414},  {Qt::Key_F5, 0},
                {Qt::Key_F8, 0},      {Qt::Key_F9, 42442}, {Qt::Key_F10, 42410}, {Qt::Key_F11, 42415},
                {Qt::Key_F12, 42111}, {Qt::Key_F1, 0}};
    for (const auto& k : keys) EXPECT_EQ(AisMonitorDlg::HotKeyCommand(k.key), k.command) << k.key;
}

TEST_F(MonitorTest, ReadsDecodesLogsAndRedraws)
{
    FakeSerialPort pty;
    ASSERT_FALSE(pty.path.isEmpty());
    Point(pty);
    const QString log = dir_.path() + QStringLiteral("/ais.txt");
    ZuProfile::WriteInt(kSection, QStringLiteral("Log"), 1);
    ZuProfile::WriteString(kSection, QStringLiteral("LogFile"), log);
    auto dlg = Make();
    EXPECT_TRUE(host_.messages.isEmpty());
    ASSERT_TRUE(dlg->Port().IsReading());
    // The one device there is the one the settings name for the port.
    EXPECT_EQ(dlg->PortCombo()->count(), 1);
    EXPECT_EQ(dlg->PortCombo()->currentText(), link_);
    EXPECT_TRUE(dlg->LogCheck()->isChecked());
    EXPECT_EQ(dlg->Table().GetMaxAge(), 600);
    EXPECT_EQ(dlg->RedrawTimer().interval(), 5000);

    // The first sentence arrives in two pieces, with a control character.
    pty.Write(kReport.left(20));
    SpinUntil([&] { return dlg->IsReceiving(); }, 300);
    EXPECT_EQ(dlg->DecodedCount(), 0);
    pty.Write(kReport.mid(20) + "\x07\r\n" + kOther + "\r\n");
    ASSERT_TRUE(SpinUntil([&] { return dlg->DecodedCount() == 2; }));
    EXPECT_TRUE(dlg->IsReceiving());
    EXPECT_NE(dlg->Table().Find(431000001), nullptr);
    EXPECT_NE(dlg->Table().Find(431500001), nullptr);

    // New reports move the targets alone over the kept chart.
    dlg->OnRedrawTimer();
    EXPECT_EQ(host_.movingRedraws, 1);
    EXPECT_TRUE(host_.redraws.empty());
    EXPECT_EQ(dlg->DecodedCount(), 0);
    dlg->OnRedrawTimer();  // nothing decoded since: no redraw
    EXPECT_EQ(host_.movingRedraws, 1);
    dlg->OnIdleTimer();
    EXPECT_FALSE(dlg->IsReceiving());

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kReport + "\n" + kOther + "\n");

    // The painter lists the open monitor's targets.
    ASSERT_EQ(AisMonitorDlg::Current(), dlg.get());
}

TEST_F(MonitorTest, ReopensAReceiverThatCameBack)
{
    auto pty = std::make_unique<FakeSerialPort>();
    Point(*pty);
    auto dlg = Make();
    ASSERT_TRUE(dlg->Port().IsReading());
    pty->Write(kReport + "\r\n");
    ASSERT_TRUE(SpinUntil([&] { return dlg->DecodedCount() == 1; }));

    // Unplugged: the reader stops with an error, the monitor shows idle and waits.
    pty->Unplug();
    ASSERT_TRUE(SpinUntil([&] { return dlg->ReopenTimer().isActive(); }));
    EXPECT_FALSE(dlg->Port().IsOpen());
    EXPECT_FALSE(dlg->IsReceiving());
    dlg->OnReopenTimer();  // still gone
    EXPECT_TRUE(dlg->ReopenTimer().isActive());
    EXPECT_TRUE(host_.messages.isEmpty());

    // Plugged in again under the same name.
    pty = std::make_unique<FakeSerialPort>();
    Point(*pty);
    dlg->OnReopenTimer();
    EXPECT_FALSE(dlg->ReopenTimer().isActive());
    ASSERT_TRUE(dlg->Port().IsReading());
    pty->Write(kOther + "\r\n");
    ASSERT_TRUE(SpinUntil([&] { return dlg->DecodedCount() == 2; }));
}

TEST_F(MonitorTest, PortThatCannotBeOpened)
{
    auto dlg = Make();  // the symlink names nothing
    ASSERT_EQ(host_.messages.size(), 1);
    // The device by its own name, and Linux's reason in the program's words.
    EXPECT_EQ(host_.messages[0], link_ + QStringLiteral(" port open error: デバイスがありません"));
    // The port stays in the list, marked, beside the devices that are there.
    EXPECT_EQ(dlg->PortCombo()->currentText(), SerialDeviceEntry(link_, AisMonitorDlg::PortState::kMissing));
    EXPECT_FALSE(dlg->Port().IsOpen());
    // Reception stays on: the port is tried again, silently, until the
    // receiver is plugged in.
    EXPECT_TRUE(dlg->ReopenTimer().isActive());
    dlg->OnReopenTimer();
    EXPECT_EQ(host_.messages.size(), 1);
    EXPECT_TRUE(dlg->ReceiveCheck()->isChecked());
}

TEST_F(MonitorTest, ThePortListHoldsTheMachinesDevicesByPath)
{
    FakeSerialPort pty;
    QFile(dev_ + QStringLiteral("/ttyUSB0")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(pty.path, dev_ + QStringLiteral("/ttyUSB3")));
    auto dlg = Make();  // COM5, whose symlink names nothing
    const QStringList devices = {dev_ + QStringLiteral("/ttyUSB0"), dev_ + QStringLiteral("/ttyUSB3"), link_};
    EXPECT_EQ(dlg->PortDevices(), devices);
    ASSERT_EQ(dlg->PortCombo()->count(), 3);
    EXPECT_EQ(dlg->PortCombo()->itemText(0), devices[0]);
    EXPECT_EQ(dlg->PortCombo()->currentIndex(), 2) << "the stored port, marked while away";

    // Choosing a device keeps it under the receiver's port number, which
    // now names it, and reception goes on there.
    dlg->PortCombo()->setCurrentIndex(1);
    dlg->OnPortChanged(1);
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("Port"), 0), 5);
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("COM5")), devices[1]);
    ASSERT_TRUE(dlg->Port().IsReading());
    pty.Write(kReport + "\r\n");
    ASSERT_TRUE(SpinUntil([&] { return dlg->DecodedCount() == 1; }));
}

// Two adapters and no port ever chosen for AIS: the default number names
// neither (the second in the list is the GPS's, or another program's).
TEST_F(MonitorTest, APortNeverChosenOpensNoDeviceAndTheMonitorSaysSo)
{
    FakeSerialPort first, second;
    ASSERT_TRUE(QFile::link(first.path, dev_ + QStringLiteral("/ttyUSB0")));
    ASSERT_TRUE(QFile::link(second.path, dev_ + QStringLiteral("/ttyUSB1")));
    auto dlg = std::make_unique<AisMonitorDlg>();
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->Receiver().PortNumber(), 2);
    EXPECT_FALSE(dlg->Port().IsOpen());
    EXPECT_FALSE(dlg->ReopenTimer().isActive()) << "nothing to wait for";
    ASSERT_EQ(host_.messages.size(), 1);
    EXPECT_TRUE(host_.messages[0].contains(QStringLiteral("ポートが選ばれていません")))
        << host_.messages[0].toStdString();
    EXPECT_EQ(dlg->PortCombo()->currentText(), SerialUnchosenEntry());
    EXPECT_EQ(dlg->PortCombo()->count(), 3);
    // Nothing is read from either device.
    second.Write(kReport + "\r\n");
    first.Write(kReport + "\r\n");
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(dlg->DecodedCount(), 0);

    // Picked, the port is kept as its device and reception starts there.
    dlg->PortCombo()->setCurrentIndex(1);
    dlg->OnPortChanged(1);
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("COM2")), dev_ + QStringLiteral("/ttyUSB1"));
    ASSERT_TRUE(dlg->Port().IsReading());
    second.Write(kOther + "\r\n");
    EXPECT_TRUE(SpinUntil([&] { return dlg->DecodedCount() == 1; }));
}

TEST_F(MonitorTest, SettingsAndLogChoice)
{
    ZuProfile::WriteInt(kSection, QStringLiteral("Interval"), 5);
    ZuProfile::WriteInt(kSection, QStringLiteral("DelInterval"), 4);
    auto dlg = Make();
    EXPECT_EQ(dlg->RedrawTimer().interval(), 10000);
    EXPECT_EQ(dlg->Table().GetMaxAge(), 1800);
    dlg->OnAgeChanged(0);
    EXPECT_EQ(dlg->Table().GetMaxAge(), 300);
    dlg->OnIntervalChanged(0);
    EXPECT_EQ(dlg->RedrawTimer().interval(), 1000);

    // Cancelling the file dialog leaves the box unchecked and logging off.
    dlg->SetFileAsker([](const QString&) { return QString(); });
    dlg->LogCheck()->setChecked(true);
    dlg->OnLogClicked();
    EXPECT_FALSE(dlg->LogCheck()->isChecked());
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("Log"), 9), 0);

    // F2-F12 are this window's shortcuts, not the desktop's.
    const QList<QShortcut*> shortcuts = dlg->findChildren<QShortcut*>();
    EXPECT_EQ(shortcuts.size(), 11);
    for (const QShortcut* s : shortcuts) EXPECT_EQ(s->context(), Qt::WindowShortcut);
    shortcuts.first()->activated();
    QCoreApplication::processEvents();
    EXPECT_EQ(host_.commands, std::vector<UINT>{42401});

    auto* help = qobject_cast<QAbstractButton*>(GetDlgItem(dlg.get(), 57670));
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_EQ(host_.helps, std::vector<UINT>{AisMonitorDlg::kTemplateId});

    // Escape does not close it; キャンセル does, and the choices are kept.
    dlg->show();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    auto* cancel = qobject_cast<QAbstractButton*>(GetDlgItem(dlg.get(), 2));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("Interval"), 9), 0);
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("DelInterval"), 9), 0);
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("Port"), 9), 5);
    EXPECT_EQ(AisMonitorDlg::Current(), nullptr);
    dlg.release();  // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
