// The navigation alarms as a sailor meets them, with the journey's GPS
// feed: a run onto 観音崎 lights the aground and obstacle alarms, and a
// designated route guides the ship and tells the waypoint approach and the
// deviation from the leg. The runs themselves are in
// app/tools/testing/journey_nav_runs.h, for every receiver order.
#include "app/tools/testing/journey_nav_runs.h"

using namespace journey;

TEST_F(JourneyTest, ARunOntoTheCapeLightsTheAgroundAndObstacleAlarms)
{
    EXPECT_TRUE(NavRuns::RunOntoTheCape());
}

TEST_F(JourneyTest, ADesignatedRouteGuidesTheShipAndTellsTheApproachAndTheDeviation)
{
    EXPECT_TRUE(NavRuns::FollowRoute());
}
