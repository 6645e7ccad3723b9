#include "app/nav/ais_receiver.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableWidget>
#include <memory>

#include "app/nav/ais_monitor_dlg.h"
#include "app/nav/testing/fake_nav_host.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"

namespace {

const QString kSection = QStringLiteral("AisMonitorDlg");
// gpsdecode: 431000013 at anchor at 35.28 N 139.76 E, speed, course and
// heading 0; then the same under way (status 0).
const QByteArray kAnchored = "!AIVDM,1,1,,A,16K29kAP00awiD0D;wP0000t0000,0*3C";
const QByteArray kAtRest = "!AIVDM,1,1,,A,16K29k@P00awiD0D;wP0000t0000,0*3D";

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        const QString link = dir_.path() + QStringLiteral("/ais0");
        ASSERT_FALSE(pty_.path.isEmpty());
        ASSERT_TRUE(QFile::link(pty_.path, link));
        ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM5"), link);
        ZuProfile::WriteInt(kSection, QStringLiteral("Port"), 5);
    }
    void TearDown() override { ZuProfile::SetFileName(); }
    // What the painter lists anywhere on the globe.
    static std::vector<const AisTarget*> Painted()
    {
        std::vector<const AisTarget*> list;
        const FRect world(-180, -90, 180, 90);
        CollectAisTargets(list, &world);
        return list;
    }

    QTemporaryDir dir_;
    FakeSerialPort pty_;
    FakeNavHost host_;
};

TEST_F(ReceiverTest, OffUntilTheSettingsSaySo)
{
    AisReceiver receiver;
    receiver.StartFromSettings();
    EXPECT_FALSE(receiver.IsOn());
    EXPECT_FALSE(receiver.IsPortOpen());
    EXPECT_TRUE(Painted().empty());
}

// Reception runs from the settings with no window; the monitor, opened
// and closed with OK, leaves it running; its box turns it off.
TEST_F(ReceiverTest, ReceivesWithTheMonitorClosed)
{
    ZuProfile::WriteInt(kSection, QStringLiteral("Receive"), 1);
    ZuProfile::WriteInt(kSection, QStringLiteral("Interval"), 0);
    AisReceiver receiver;
    ASSERT_EQ(AisReceiver::Current(), &receiver);
    receiver.StartFromSettings();
    ASSERT_TRUE(receiver.IsOn());
    ASSERT_TRUE(receiver.Port().IsReading());
    EXPECT_EQ(receiver.RedrawTimer().interval(), 1000);

    pty_.Write(kAnchored + "\r\n");
    ASSERT_TRUE(SpinUntil([&] { return receiver.DecodedCount() == 1; }));
    const AisTarget* anchored = receiver.Table().Find(431000013);
    ASSERT_NE(anchored, nullptr);
    EXPECT_EQ(anchored->navStatus, 1);
    EXPECT_EQ(anchored->sog, 0);
    EXPECT_EQ(anchored->cog, 0);
    EXPECT_EQ(anchored->heading, 0);
    // Painted, though speed, course and heading are all 0.
    ASSERT_EQ(Painted().size(), 1u);
    receiver.OnRedrawTimer();
    EXPECT_EQ(host_.movingRedraws, 1);

    {
        // The monitor shows the receiver's targets, with range and bearing
        // from the ship 1 nm south of it.
        host_.hasOwnShip = true;
        host_.ownShip = _FPOINT(anchored->lon, anchored->lat - 1 / 60.0);
        auto dlg = std::make_unique<AisMonitorDlg>();
        dlg->OnInitDialog();
        EXPECT_EQ(&dlg->Table(), &receiver.Table());
        EXPECT_TRUE(dlg->ReceiveCheck()->isChecked());
        QTableWidget* list = dlg->TargetList();
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(list->item(0, AisMonitorDlg::kMmsi)->text(), QStringLiteral("431000013"));
        // PROJ's geod -I +ellps=WGS84: 1849.10 m.
        EXPECT_EQ(list->item(0, AisMonitorDlg::kRange)->text(), QStringLiteral("1.00 nm"));
        EXPECT_EQ(list->item(0, AisMonitorDlg::kBearing)->text(), QStringLiteral("000°"));
        EXPECT_EQ(list->item(0, AisMonitorDlg::kStatus)->text(), QStringLiteral("錨泊中"));
        dlg->show();
        dlg->done(QDialog::Accepted);
        EXPECT_EQ(AisMonitorDlg::Current(), nullptr);
        dlg.release();  // deletes itself
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(receiver.Port().IsReading());
    pty_.Write(kAtRest + "\r\n");
    ASSERT_TRUE(SpinUntil([&] { return receiver.DecodedCount() == 1; }));
    EXPECT_EQ(receiver.Table().Find(431000013)->navStatus, 0);
    ASSERT_EQ(Painted().size(), 1u);
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("Receive"), 0), 1);

    // Off: no port, no targets on the chart, and off at the next start.
    auto dlg = std::make_unique<AisMonitorDlg>();
    dlg->OnInitDialog();
    dlg->ReceiveCheck()->click();
    EXPECT_FALSE(receiver.IsOn());
    EXPECT_FALSE(receiver.IsPortOpen());
    EXPECT_TRUE(Painted().empty());
    EXPECT_EQ(ZuProfile::GetInt(kSection, QStringLiteral("Receive"), 9), 0);
}

// The program ends with the monitor open: the receiver goes with the
// document, the window with it, before the main window.
TEST_F(ReceiverTest, TheMonitorClosesWithTheReceiver)
{
    auto receiver = std::make_unique<AisReceiver>();
    auto* dlg = new AisMonitorDlg;
    dlg->OnInitDialog();
    dlg->show();
    ASSERT_EQ(&dlg->Receiver(), receiver.get());
    receiver.reset();
    EXPECT_EQ(AisMonitorDlg::Current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
