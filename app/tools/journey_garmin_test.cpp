// The journey's step with a Garmin USB receiver: chosen on the settings
// sheet's GPS page, started with the GPS button, its PVT records move the
// ship on the chart and show on the position bar. The receiver is a replay
// of the packets of Garmin's published protocol in place of USB.

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTabWidget>

#include "app/nav/base_setup_gps_page.h"
#include "app/nav/base_setup_sheet.h"
#include "app/nav/nav_gps_sources.h"
#include "app/nav/testing/garmin_replay.h"
#include "app/shell/shell_bars.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/dialog_item.h"

using namespace journey;

TEST_F(JourneyTest, AGarminReceiverChosenOnTheGpsPageMovesTheShip)
{
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    auto device = std::make_shared<garmin_replay::Device>();
    auto sources = std::make_unique<NavGpsSources>();
    sources->SetGarminTransportMaker(
        [device] { return std::make_unique<garmin_replay::ReplayTransport>(device); });
    gps->SetSources(std::move(sources));
    gps->GetSources()->SetReceiver(gps);
    // The page offers the receiver once the setting exists.
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), 0);

    ASSERT_TRUE(frame_->SendCommand(40108));  // navigation mode
    ASSERT_EQ(app_->GetNaviMode(), 1);
    StopFeed();
    // The journey's serial receiver may be in use: the sheet reopens what
    // was open, now the Garmin receiver.
    const bool wasInUse = gps->IsGpsMode();
    bool ticked = false, answered = false;
    answer_ = [&](QDialog* box) {
        auto* sheet = qobject_cast<CBaseSetupSheet*>(box);
        if (!sheet) return false;
        answered = true;
        CBaseSetupPage3& page = sheet->Page3();
        sheet->GetTabs()->setCurrentWidget(&page);
        auto* garmin = qobject_cast<QCheckBox*>(GetDlgItem(&page, CBaseSetupPage3::kGarminCheck));
        if (garmin && garmin->isVisible() && garmin->isEnabled()) {
            QTest::mouseClick(garmin, Qt::LeftButton, {}, QPoint(6, garmin->height() / 2));
            ticked = garmin->isChecked();
        }
        sheet->accept();
        return true;
    };
    QTest::mouseClick(gps->Button(2311), Qt::LeftButton);  // 基本設定
    SpinUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 5000);
    answer_ = nullptr;
    ASSERT_TRUE(ticked) << "no Garmin check on the GPS page";
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), -1), 1);

    // Else the GPS button and its question start the receiver.
    sayYes_ = true;
    if (!wasInUse) QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return gps->IsGarmin(); }, 3000)) << "the receiver was not opened";
    EXPECT_TRUE(gps->IsGpsMode());
    ASSERT_GE(device->writes.size(), 4u);  // session, product, and the two PVT commands

    // 5 m/s on 036.9 in the Uraga Channel.
    // A receiver sends its fix every second; the monitor takes one at its
    // own interval, which the serial fixes of the step before may still hold.
    CToolDialogBar2* position = frame_->GetToolDialogBar2();
    ASSERT_NE(position, nullptr);
    const double before = gps->GetAcceptedCount();
    bool drawn = false;
    for (int second = 0; second < 6 && !drawn; ++second) {
        device->PushBulk(garmin_replay::PvtPacket(kUragaChannel.y, kUragaChannel.x, 3, 4));
        drawn = SpinUntil(
            [&] { return gps->GetAcceptedCount() > before && ShipDrawnNear(Picture(), kUragaChannel); },
            1000);
    }
    EXPECT_TRUE(drawn) << "no ship at the receiver's fix";
    EXPECT_TRUE(position->Label(CToolDialogBar2::kSpeed)->text().contains(QStringLiteral("9.7 kt")))
        << position->Label(CToolDialogBar2::kSpeed)->text().toStdString();

    // The button again leaves GPS mode; the receiver is closed.
    QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
    EXPECT_TRUE(SpinUntil([&] { return !gps->IsGpsMode(); }, 3000));
    sayYes_ = false;
    EXPECT_FALSE(gps->IsGarmin());

    // As the journey goes on: no receiver chosen, the program's own sources,
    // the serial receiver in use if it was, plan mode.
    ZuProfile::WriteInt(QStringLiteral("GPS"), QStringLiteral("Garmin"), -1);
    gps->SetSources(std::make_unique<NavGpsSources>());
    gps->GetSources()->SetReceiver(gps);
    if (wasInUse) {
        sayYes_ = true;
        QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
        EXPECT_TRUE(SpinUntil([&] { return gps->IsSourceOpen(); }, 3000));
        sayYes_ = false;
    }
    ASSERT_TRUE(frame_->SendCommand(40108));
    EXPECT_EQ(app_->GetNaviMode(), 0);
}
