// The navigation alarms as a sailor meets them, with the journey's GPS
// feed: a run onto 観音崎 lights the aground and obstacle alarms, and a
// designated route guides the ship and tells the waypoint approach and the
// deviation from the leg. The runs themselves are in
// app/tools/testing/journey_nav_runs.h, for every receiver order. The
// route is sailed here at the program's own update interval, "3秒", as
// `make run` leaves it; the journey's other sailing steps take every fix.
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>

#include "app/nav/base_setup_gps_page.h"
#include "app/tools/testing/journey_nav_runs.h"

using namespace journey;

TEST_F(JourneyTest, ARunOntoTheCapeLightsTheAgroundAndObstacleAlarms)
{
    EXPECT_TRUE(NavRuns::RunOntoTheCape());
}

namespace {

// The monitor's 更新間隔 picked on the GPS page of the settings sheet, as a
// user picks it: from the menu in plan mode, from the receiver bar's button
// under way. Whether the sheet was seen.
struct Interval : JourneyTest {
    static bool Pick(const QString& text)
    {
        return WithSheet(
            closer_,
            [] {
                if (app_->GetNaviMode() == 0)
                    frame_->SendCommand(42406);
                else
                    QTest::mouseClick(frame_->GetToolDialogBar1()->Button(2311), Qt::LeftButton);
            },
            [&](CBaseSetupSheet& sheet) {
                CBaseSetupPage3& page = sheet.Page3();
                sheet.GetTabs()->setCurrentWidget(&page);
                auto* combo = qobject_cast<QComboBox*>(GetDlgItem(&page, CBaseSetupPage3::kIntervalCombo));
                const int at = combo ? combo->findText(text) : -1;
                EXPECT_GE(at, 0) << "no " << text.toStdString() << " in 更新間隔";
                if (at >= 0) combo->setCurrentIndex(at);
                sheet.accept();
            });
    }
};

}  // namespace

TEST_F(JourneyTest, ADesignatedRouteGuidesTheShipAndTellsTheApproachAndTheDeviation)
{
    ASSERT_TRUE(Interval::Pick(QStringLiteral("3秒"))) << "no settings sheet";
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Interval"), -1), 2);
    EXPECT_TRUE(NavRuns::FollowRoute());
    // The journey's own interval again for the steps after.
    EXPECT_TRUE(Interval::Pick(QStringLiteral("1秒")));
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Interval"), -1), 0);
}
