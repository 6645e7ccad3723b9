/*
 * Tests the target table through its public calls: the area filter, ageing, the conditions for a
 * paint listing, and the order in which the global sources are asked. The first three tests
 * replace the system time with a Clock they move by hand, so the age limit is met to the second.
 * Coordinates are given in degrees and turned into raw report units by Raw.
 */
#include "app/nav/ais_target_table.h"

#include <gtest/gtest.h>

namespace {

// The cast truncates, so the exact comparisons below use degrees that binary fractions hold, such
// as 34.5 (20700000) and -20.75 (-12450000).
constexpr int32_t Raw(double degrees) { return static_cast<int32_t>(degrees * 600000); }

struct Clock {
    int64_t now = 1'700'000'000;
    // The function reads this object's now at each call, so the Clock must outlive the table's use
    // of it; the tests declare it first.
    std::function<int64_t()> Fn()
    {
        return [this] { return now; };
    }
};

TEST(AisTargetTable, FilterCreatesOnlyInsideTheArea)
{
    Clock clock;
    AisTargetTable t;
    t.SetClock(clock.Fn());
    const FRect area(135, 34, 136, 35);
    t.SetFilterRect(&area);
    // Latitude 34.5 is inside the area, longitude 137 is past its east edge of 136.
    t.UpdatePosition(1, Raw(34.5), Raw(137), 100, 900, 90, 0);
    EXPECT_EQ(t.GetCount(), 0);
    t.UpdatePosition(1, Raw(34.5), Raw(135.5), 1023, 900, 90, 5);
    ASSERT_NE(t.Find(1), nullptr);
    EXPECT_EQ(t.Find(1)->lastHeard, clock.now);
    EXPECT_EQ(t.Find(1)->sog, 0);
    EXPECT_EQ(t.Find(1)->navStatus, 5);
    EXPECT_DOUBLE_EQ(t.Find(1)->lat, 34.5);
    EXPECT_DOUBLE_EQ(t.Find(1)->lon, 135.5);
    t.SetFilterRect(nullptr);
    // With sog -1 the heading argument 0 is not stored, so the target keeps its initial -1.
    t.UpdatePosition(2, Raw(-10.25), Raw(-20.75), -1, 0, 0, -1);
    EXPECT_DOUBLE_EQ(t.Find(2)->lat, -10.25);
    EXPECT_DOUBLE_EQ(t.Find(2)->lon, -20.75);
    EXPECT_EQ(t.Find(2)->heading, -1);
}

TEST(AisTargetTable, StaticReportsDoNotKeepATargetAlive)
{
    Clock clock;
    AisTargetTable t;
    t.SetClock(clock.Fn());
    t.UpdatePosition(7, Raw(34.5), Raw(135.5), 50, 100, 10, 0);
    clock.now += 300;
    t.GetOrCreate(7).name = QStringLiteral("KIV MARU");  // a type 5 for a known target
    EXPECT_EQ(t.Find(7)->lastHeard, clock.now - 300);
    // Now 600 s after the position report, exactly the default limit, which still passes.
    clock.now += 300;
    std::vector<const AisTarget*> list;
    EXPECT_EQ(t.CollectTargets(list, nullptr), 1);  // 600 s: still listed
    clock.now += 1;
    list.clear();
    EXPECT_EQ(t.CollectTargets(list, nullptr), 0);  // 601 s: aged out
    // The target aged out of the listing but stayed in the table, so the new report finds the same
    // entry with its name.
    t.UpdatePosition(7, Raw(34.5), Raw(135.5), 50, 100, 10, 0);
    list.clear();
    ASSERT_EQ(t.CollectTargets(list, nullptr), 1);
    EXPECT_EQ(list[0]->name, "KIV MARU");
    // A limit of 0 turns ageing off.
    t.SetMaxAge(0);
    clock.now += 100000;
    list.clear();
    EXPECT_EQ(t.CollectTargets(list, nullptr), 1);
}

TEST(AisTargetTable, PaintListingNeedsAPositionAndMotionOrType)
{
    Clock clock;
    AisTargetTable t;
    t.SetClock(clock.Fn());
    t.UpdatePosition(3, Raw(34.5), Raw(135.5), -1, 0, 0, -1);  // a base station: no motion or type data
    t.UpdatePosition(1, Raw(34.5), Raw(135.5), 0, 0, 1, 0);    // heading 1
    t.UpdatePosition(2, Raw(91), Raw(181), 100, 0, 0, 0);      // position not available
    t.UpdatePosition(4, Raw(35), Raw(136), 100, 0, 0, 0);      // on the corner
    t.GetOrCreate(5).shipType = 70;                            // static only: at 0, 0
    // At rest under way: speed, course and heading 0 are values, as are
    // heading 90 and "not available" (511), and course 0 with heading -1
    // (an aircraft's report).
    t.UpdatePosition(6, Raw(34.6), Raw(135.6), 0, 0, 0, 0);
    t.UpdatePosition(7, Raw(34.6), Raw(135.6), 0, 0, 90, 0);
    t.UpdatePosition(8, Raw(34.6), Raw(135.6), 0, 0, 511, 0);
    t.UpdatePosition(9, Raw(34.6), Raw(135.6), 0, 0, -1, -1);
    const FRect view(135, 34, 136, 35);
    std::vector<const AisTarget*> list;
    // Listed are 1, 4, 6, 7, 8 and 9. Target 2 has no position, 3 has neither motion, type nor
    // status, and 5 at 0, 0 lies outside the view.
    ASSERT_EQ(t.CollectTargets(list, &view), 6);
    EXPECT_EQ(list[0]->mmsi, 1u);
    EXPECT_EQ(list[1]->mmsi, 4u);
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(list[i]->mmsi, i + 4);
    const FRect world(-180, -90, 180, 90);
    list.clear();
    // Target 5 joins, since 0, 0 is inside the world and its ship type 70 stands in for a motion
    // report; 3 stays out.
    EXPECT_EQ(t.CollectTargets(list, &world), 7);  // not 6: 91/181 is never drawn
    list.clear();
    EXPECT_EQ(t.CollectTargets(list, nullptr), 9);  // the export lists them all
    t.Reset();
    EXPECT_EQ(t.GetCount(), 0);
}

TEST(AisTargetTable, CollectAisTargetsAsksTheMonitorThenTheReplay)
{
    AisTargetTable monitor, replay;
    monitor.UpdatePosition(1, Raw(34.5), Raw(135.5), 10, 0, 0, 0);
    replay.UpdatePosition(2, Raw(34.5), Raw(135.5), 10, 0, 0, 0);
    // While this is null the monitor source is installed but answers no table, so the replay is
    // asked.
    AisTargetTable* open = nullptr;
    SetAisTargetSource(AisSource::kMonitor, [&] { return open; });
    SetAisTargetSource(AisSource::kReplay, [&] { return &replay; });
    std::vector<const AisTarget*> list;
    ASSERT_EQ(CollectAisTargets(list, nullptr), 1);
    EXPECT_EQ(list[0]->mmsi, 2u);
    open = &monitor;
    list.clear();
    ASSERT_EQ(CollectAisTargets(list, nullptr), 1);
    EXPECT_EQ(list[0]->mmsi, 1u);
    // The sources are global and refer to this test's locals, so they are removed before those go.
    SetAisTargetSource(AisSource::kMonitor, nullptr);
    SetAisTargetSource(AisSource::kReplay, nullptr);
    list.clear();
    EXPECT_EQ(CollectAisTargets(list, nullptr), 0);
}

}  // namespace
