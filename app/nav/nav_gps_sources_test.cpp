// The GPS monitor bar with the navigation library's sources: real NMEA
// through the fix record's parser, and the simulator's sentences reaching
// the bar through the posted-message path.

#include "app/nav/nav_gps_sources.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/nav/gps_simulator_dlg.h"
#include "app/nav/nav_host.h"
#include "app/shell/shell_bars.h"
#include "util/core/zu_profile.h"

namespace {

// Fixture that wires a GPS bar to the navigation sources through the process-wide host. Members
// are destroyed in reverse order, so bar1_ goes before the bar2_ and bar3_ it was given as
// targets.
class NavGpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Profile settings go to a file in the temporary directory, so a test does not touch the
        // user's own.
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        bar1_.SetSources(std::make_unique<NavGpsSources>());
        // Registers the bar in the host's global slot, where posted sentences find their receiver.
        bar1_.GetSources()->SetReceiver(&bar1_);
        bar1_.SetTargets({nullptr, nullptr, &bar2_, &bar3_});
        // The bar's clock is tick_, so a test moves time on by adding to it instead of waiting.
        bar1_.SetTickSource([this] { return tick_; });
    }
    void TearDown() override
    {
        // The receiver is a global, so it is cleared here before the bar goes away with the
        // fixture.
        SetGpsSentenceReceiver(nullptr);
        ZuProfile::SetFileName();
    }

    QTemporaryDir dir_;
    uint32_t tick_ = 50000;
    CToolDialogBar2 bar2_;
    CToolDialogBar3 bar3_;
    CToolDialogBar1 bar1_;
};

TEST_F(NavGpsTest, PublishedSentencesGiveTheFixAndABadChecksumGivesNothing)
{
    // Shows that SetReceiver reached the default host's registration.
    EXPECT_EQ(GetNavHost().GpsReceiver(), &bar1_);
    // The NMEA 0183 examples: 48 07.038 N, 11 31.000 E, 22.4 knots on 84.4.
    tick_ += 3000;
    bar1_.ProcessNmea("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", 1);
    _FPOINT pos;
    double speed = 0, course = 0;
    ASSERT_TRUE(bar1_.GetLastFix(pos, speed, course));
    EXPECT_NEAR(pos.y, 48 + 7.038 / 60, 1e-9);
    EXPECT_NEAR(pos.x, 11 + 31.0 / 60, 1e-9);
    // The fix holds km/h, so 22.4 knots becomes 41.4848, while the label below shows knots again.
    EXPECT_NEAR(speed, 22.4 * 1.852, 1e-9);
    EXPECT_DOUBLE_EQ(course, 84.4);
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kSpeed)->text(), QStringLiteral("  22.4 kt"));

    tick_ += 3000;
    // The right checksum is 47; with 48 the sentence is refused and the count stays at 1.
    bar1_.ProcessNmea("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", 1);
    EXPECT_EQ(bar1_.GetAcceptedCount(), 1);
    // The GGA of the RMC's own second is the same fix: its height joins it.
    bar1_.ProcessNmea("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", 1);
    EXPECT_EQ(bar1_.GetAcceptedCount(), 1);
    EXPECT_DOUBLE_EQ(bar1_.GetFixRecord().pos.z, 545.4);
    tick_ += 3000;
    // One second later than the RMC above, so it counts as a new fix.
    bar1_.ProcessNmea("$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*60", 1);
    EXPECT_EQ(bar1_.GetAcceptedCount(), 2);
}

TEST_F(NavGpsTest, TheSimulatorsSentencesMoveTheBarsFixAndItCountsAsGpsMode)
{
    CGpsSimulatorDlg simulator;
    simulator.OnInitDialog();
    // With the timer stopped, the sentences come from the explicit OnTimer call alone.
    simulator.Timer().stop();
    simulator.pos = _FPOINT(139.7, 35.3);
    EXPECT_TRUE(bar1_.IsGpsMode());
    tick_ += 3000;
    simulator.OnTimer();
    // The sentences are posted, so the event loop has to run before the bar sees them; the wait
    // gives up after 3000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar1_.GetAcceptedCount() > 0; }, 3000));
    _FPOINT pos;
    double speed = 0, course = 0;
    ASSERT_TRUE(bar1_.GetLastFix(pos, speed, course));
    EXPECT_NEAR(pos.x, simulator.pos.x, 1e-6);
    EXPECT_NEAR(pos.y, simulator.pos.y, 1e-6);
}

}  // namespace
