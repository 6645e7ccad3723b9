// Route guidance, the user-mark check and the chart hazard checks of the
// GPS monitor bar. The route's positions come from PROJ:
//   proj +proj=utm +zone=54 +ellps=GRS80 (waypoints), and ships placed in
//   UTM beside the first leg, back with invproj.

#include <gtest/gtest.h>

#include "app/shell/kiv2_doc.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/fake_gps_sources.h"
#include "app/shell/testing/fake_navigation.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_profile.h"

namespace {

// 40 m and 100 m north of the middle of leg 1, and 0.1 nm before waypoint 2.
const _FPOINT kShip40(139.709999987, 35.300361032);
const _FPOINT kShip100(139.709999987, 35.300901960);
const _FPOINT kShipNearW2(139.717963326, 35.300000151);

class GuidanceTest : public ViewTest {
protected:
    // Builds a route of two legs, east from W1 to W2 and then north to W3, with a ship speed of 10
    // knots. The tests change the route, the marks and the speed afterwards through nav_ and
    // bar1_.
    void SetUp() override
    {
        ViewTest::SetUp();
        AlarmTextSlots::Reset();
        AddDegreeLayer(139.5, 35.0, 140.0, 35.5);
        const ViewPos pos = MakePos(139.7, 35.3, 0.1, 0.05);
        MakeView(1000, 500, &pos);
        nav_ = InstallFakeNavigation(doc_real_);
        for (const _FPOINT& p : {_FPOINT(139.70, 35.30), _FPOINT(139.72, 35.30), _FPOINT(139.72, 35.32)}) {
            OverlayWayPoint w;
            w.valid = 1;
            w.pos = p;
            // The size is read before the push, so the names run W1, W2, W3.
            w.name = QStringLiteral("W%1").arg(nav_->routes.wayPoints.size() + 1);
            nav_->routes.wayPoints.push_back(w);
        }
        OverlayRoute route;
        route.valid = 1;
        // Waypoints are given by number from 1, so 2 is W2, whereas navRoute below is an index
        // from 0. Three waypoints make two legs, hence two speeds.
        route.wayPoints = {1, 2, 3};
        route.speeds = {10, 10};
        nav_->routes.routes.push_back(route);
        nav_->routes.navRoute = 0;

        bar1_.SetSources(std::make_unique<FakeGpsSources>(std::make_shared<FakeGpsLog>()));
        bar1_.SetTargets({view_.get(), &doc_real_, &bar2_, &bar3_});
        // The speed is in km/h: 18.52 / 1.852 is 10 knots.
        bar1_.FixRecord().speed = 18.52;  // 10 knots
    }
    void TearDown() override
    {
        // doc_real_ belongs to this class and is destroyed before the members of the base fixture,
        // so the view has to let go of it first.
        view_->SetDocument(nullptr);
        ViewTest::TearDown();
    }
    QString Text(int id) const { return bar3_.Label(id)->text(); }

    CKiv2Doc doc_real_;
    FakeNavigation* nav_ = nullptr;
    CToolDialogBar2 bar2_;
    CToolDialogBar3 bar3_;
    // Declared last and so destroyed first, while the document and the two bars it was given
    // pointers to still exist.
    CToolDialogBar1 bar1_;
};

TEST_F(GuidanceTest, TheNextWaypointTheRemainingRouteAndTheirTimesAreShown)
{
    // UTM distances: 0.4915 nm to W2, then a 1.1978 nm leg at 10 knots.
    SystemEnvMgr::SetSenseWarnObject(4, 1);
    bar1_.UpdateRouteGuidance(kShip40);
    EXPECT_EQ(Text(CToolDialogBar3::kNextWayPoint), QStringLiteral("次のWP: W2"));
    // 0.4915 nm at 10 knots takes 177 seconds, shown as 0:02 because seconds are cut off, not
    // rounded.
    EXPECT_EQ(Text(CToolDialogBar3::kToNextWayPoint), QStringLiteral("次のWPまで   0.5 nm   0:02"));
    // Both legs together are 1.6893 nm, which rounds to 1.7 and takes 608 seconds, shown as 0:10.
    EXPECT_EQ(Text(CToolDialogBar3::kToDestination), QStringLiteral("目的地まで   1.7 nm   0:10"));
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kToDestination)->GetTextColor(), CToolDialogBar3::kGuidance);
    // 40 m is inside half the 0.1 nm corridor (92.6 m); 100 m is not.
    EXPECT_NE(bar3_.GetAlarmState(kAlarmDeviation), 1);
    bar1_.UpdateRouteGuidance(kShip100);
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmDeviation), 1);

    // Without way the times cannot be told.
    bar1_.FixRecord().speed = 0;
    bar1_.UpdateRouteGuidance(kShip40);
    // The distances do not depend on speed and stay; only the times turn into dashes.
    EXPECT_EQ(Text(CToolDialogBar3::kToNextWayPoint), QStringLiteral("次のWPまで   0.5 nm  --:--"));
    EXPECT_EQ(Text(CToolDialogBar3::kToDestination), QStringLiteral("目的地まで   1.7 nm  --:--"));
}

TEST_F(GuidanceTest, ArrivalZoomsInOnceAndZoomsBackAfterThePassedWaypoint)
{
    SystemEnvMgr::SetSenseWarnObject(5, 1);
    const double before = view_->GetScale();
    // The start scale has to lie clearly above 5000, or the zoom expected below could not be told
    // from no zoom at all.
    ASSERT_GT(before, 5001);
    bar1_.UpdateRouteGuidance(kShipNearW2);
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmWayPoint), 1);
    EXPECT_NEAR(view_->GetScale(), 5000, 1);
    EXPECT_DOUBLE_EQ(bar1_.GetArrivalScale(), before);
    // A second pass keeps the saved scale.
    bar1_.UpdateRouteGuidance(kShipNearW2);
    // The view now stands at 5000. Saving the scale again on this pass would store that value, and
    // the old view could not come back.
    EXPECT_DOUBLE_EQ(bar1_.GetArrivalScale(), before);
    // Back on the leg, well away from both ends: the old scale returns.
    bar1_.UpdateRouteGuidance(kShip40);
    EXPECT_NEAR(view_->GetScale(), before, 1);
    // Zero means that no scale is saved, so the next arrival can store a new one.
    EXPECT_EQ(bar1_.GetArrivalScale(), 0);
}

TEST_F(GuidanceTest, ARouteOfOneWaypointHasNoLegAndDeviatesWhenThatAlarmIsOn)
{
    nav_->routes.routes[0].wayPoints = {1};
    SystemEnvMgr::SetSenseWarnObject(4, 1);
    bar1_.UpdateRouteGuidance(kShip40);
    // Without a leg the labels fall back to their bare captions in grey.
    EXPECT_EQ(Text(CToolDialogBar3::kNextWayPoint), QStringLiteral("次のWP"));
    EXPECT_EQ(Text(CToolDialogBar3::kToDestination), QStringLiteral("目的地まで"));
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kNextWayPoint)->GetTextColor(), CToolDialogBar3::kGrey);
    // The ship is at the position that raised no deviation in the three-waypoint route, so the
    // alarm here comes from the missing leg and not from the distance.
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmDeviation), 1);

    // No designated route: nothing is touched.
    bar3_.ClearAlarm(kAlarmDeviation);
    nav_->routes.navRoute = -1;
    // An update that went on would replace this text with a caption, so finding it unchanged shows
    // that the update stopped early.
    bar3_.SetGuidance(CToolDialogBar3::kNextWayPoint, QStringLiteral("kept"), 0);
    bar1_.UpdateRouteGuidance(kShip40);
    EXPECT_EQ(Text(CToolDialogBar3::kNextWayPoint), QStringLiteral("kept"));
    // The state is still the one left by ClearAlarm; a new deviation would have made it 1.
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmDeviation), 2);
}

TEST_F(GuidanceTest, UserMarksInsideTheSenseAreaAreFlaggedAndRaiseTheirAlarm)
{
    std::vector<_FPOINT> area;
    // The area opens east from the ship: of the two valid marks below, 0.01 degrees to either
    // side, only the eastern one is expected inside.
    ASSERT_TRUE(bar1_.BuildSenseArea(_FPOINT(139.7, 35.3), 18, 90, area));
    auto mark = [](double x, double y, int valid) {
        OverlayUserMark m;
        m.valid = valid;
        m.x = x;
        m.y = y;
        return m;
    };
    // The third mark shares the first one's position but is not valid, so it shows that validity
    // is tested as well as position.
    nav_->marks = {mark(139.71, 35.3, 1), mark(139.69, 35.3, 1), mark(139.71, 35.3, 0)};
    bar1_.CheckUserMarks(area);
    EXPECT_EQ(nav_->marks[0].alarmHit, 1);
    EXPECT_EQ(nav_->marks[1].alarmHit, 0);
    EXPECT_EQ(nav_->marks[2].alarmHit, 0);
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmUserMark), 1);
}

// Finds what a test put in each layer, by title.
class ScriptedSearch : public HazardSearch {
public:
    // Looking up a title that was not scripted inserts an empty entry, so such a layer yields no
    // codes and no points.
    std::map<QString, std::vector<int>> codes;
    std::map<QString, int> points;
    void PolygonCodes(QemLayer& layer, const std::vector<_FPOINT>&, std::vector<int>& out) override
    {
        out = codes[layer.GetTitle()];
    }
    int Obstacles(QemLayer& layer, const std::vector<_FPOINT>&, std::vector<std::vector<_FPOINT>>& lines,
                  std::vector<_FPOINT>& found) override
    {
        const int n = points[layer.GetTitle()];
        for (int i = 0; i < n; ++i) found.push_back(_FPOINT(139.7 + i, 35.3));
        if (n > 0) lines.push_back({_FPOINT(0, 0), _FPOINT(1, 1)});
        // The result counts the points plus the single line: 2 scripted points return 3, and none
        // returns 0.
        return n > 0 ? n + 1 : 0;
    }
};

TEST_F(GuidanceTest, ChartHazardsRaiseTheirAlarmsAndFillTheMarkers)
{
    ScriptedSearch search;
    // The search is set for the whole class by pointer to a local object, so it is taken out again
    // at the end of the test.
    CToolDialogBar1::SetHazardSearch(&search);
    for (const char* title : {"海岸線等深線等", "障害物", "航路標識点"}) {
        auto* layer = new QemLayer;
        // The titles are the keys by which the checks find the layers and ScriptedSearch finds its
        // answers, so they must match the strings used below.
        layer->SetTitle(QString::fromUtf8(title));
        const _FPOINT p(139.7, 35.3);
        layer->AddPnt(1, &p, -999);
        ASSERT_TRUE(layer->HasLivePnts());
        project_->AttachLayer(layer);
    }
    doc_.project = project_.get();
    search.codes[QStringLiteral("海岸線等深線等")] = {148};
    search.points[QStringLiteral("障害物")] = 2;
    search.points[QStringLiteral("航路標識点")] = 1;
    std::vector<_FPOINT> area;
    ASSERT_TRUE(bar1_.BuildSenseArea(_FPOINT(139.7, 35.3), 18, 90, area));

    // Code 148 counts only from safe-depth level 2.
    bar1_.CheckAground(area);
    EXPECT_NE(bar3_.GetAlarmState(kAlarmAground), 1);
    // Nothing is reloaded before the next check, so the check has to pick up the changed level by
    // itself.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SafeDepthCode"), 2);
    bar1_.CheckAground(area);
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmAground), 1);

    // A leftover point from an earlier check. The 3 points expected below are 2 + 1 from the two
    // layers, so this one must have been cleared; keeping it would give 4.
    doc_real_.HazardPoints().push_back(_FPOINT(1, 1));
    bar1_.CheckObstacles(area);
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmObstacle), 1);
    EXPECT_EQ(doc_real_.HazardPoints().size(), 3u);
    // ScriptedSearch adds one line for each layer with points, here two layers.
    EXPECT_EQ(doc_real_.HazardLines().size(), 2u);
    CToolDialogBar1::SetHazardSearch(nullptr);
}

TEST(AgroundClass, TheFirstMatchingRowOfTheTableWins)
{
    struct Case {
        std::vector<int> codes;
        int safeDepth;
        int expected;
    };
    // The same code can change class with the level: 146 gives 4 at level 1 but 0 at level 0. An
    // empty list and codes outside the table, such as 12 and 200, give 0 even at level 2.
    const Case cases[] = {
        {{145, 150}, 1, 1}, {{176}, 1, 2}, {{143, 148}, 2, 3}, {{146}, 1, 4},     {{146}, 0, 0},
        {{148}, 1, 0},      {{149}, 2, 5}, {{}, 2, 0},         {{12, 200}, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AgroundClassOfCodes(c.codes, c.safeDepth), c.expected);
    // 608 seconds are 10 minutes and 8 seconds, and the hour is padded to two places.
    EXPECT_EQ(FormatHoursMinutes(608), QStringLiteral(" 0:10"));
    // 37230 seconds are 10 hours, 20 minutes and 30 seconds; the half minute is dropped, not
    // rounded up.
    EXPECT_EQ(FormatHoursMinutes(37230), QStringLiteral("10:20"));
}

}  // namespace
