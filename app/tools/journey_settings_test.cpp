// The journey's steps through the basic settings sheet: a setting changed
// on a page, OK, and the running program follows (the chart's light
// sectors, the GPS receiver's port).

#include <termios.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>

#include "app/nav/base_setup_gps_page.h"
#include "app/nav/base_setup_pages.h"
#include "app/nav/base_setup_sheet.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/dialog_item.h"

namespace {

using namespace journey;

// 剱埼灯台, the sample's light with a sector.
const _FPOINT kTsurugisaki(139 + 40 / 60.0 + 38 / 3600.0, 35 + 8 / 60.0 + 25 / 3600.0);

// Runs what opens the sheet; the driver works the sheet as a user would
// and ends it. Whether the sheet was seen. The journey's box closer (which
// would cancel the sheet) rests meanwhile.
bool WithSheet(QTimer* closer, const std::function<void()>& open,
               const std::function<void(CBaseSetupSheet&)>& drive)
{
    closer->stop();
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<CBaseSetupSheet*>(QApplication::activeModalWidget());
        if (!sheet || seen) return;
        seen = true;
        poll.stop();
        drive(*sheet);
    });
    poll.start(50);
    open();
    SpinUntil([&] { return seen && !QApplication::activeModalWidget(); }, 8000);
    poll.stop();
    closer->start(50);
    return seen;
}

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
            EXPECT_FALSE(gps->IsSourceOpen()) << "the port is the sheet's";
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
