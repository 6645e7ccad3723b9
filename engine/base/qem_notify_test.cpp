/*
 * Tests the level filter and the stack of scopes with a hook that records what reaches it. Both
 * tests expect to start at level 1, and the first also expects no hook, so each must leave the
 * level as it found it.
 */
#include "engine/base/qem_notify.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

std::vector<int32_t> g_seen;

int Record(int32_t kind, int32_t, int32_t, int32_t level, int64_t, int64_t)
{
    // Kind and level are packed into one number: kind 10 at level 41 becomes 1041.
    g_seen.push_back(kind * 100 + level);
    return 1;
}

TEST(QemNotify, PassesOnlyWithAHookAndALevelThatAllowsIt)
{
    g_seen.clear();
    EXPECT_EQ(QemNotify(2, 1, 0, 1), 0);  // no hook
    const QemNotifyHook before = SetQemNotifyHook(&Record);
    EXPECT_EQ(QemNotifyLevel(), 1);
    EXPECT_EQ(QemNotify(7, 1, 0, 1), 1);
    EXPECT_EQ(QemNotifyKind2Level33(1, 2, 1, 5), 0);  // level 1 is below 33
    {
        ProgressLevelScope high(41);
        EXPECT_EQ(QemNotifyKind10Level41(1, 0, 0, 0), 1);
        EXPECT_EQ(QemNotifyKind2Level35(1, 2, 4, 9), 1);
        // Declared in the same block as `high`, so it ends first and the level goes from 0 to 41
        // and then to 1.
        ProgressLevelScope reading(0);
        EXPECT_EQ(QemNotify(7, 1, 0, 0), 0);  // level 0 stops everything
    }
    EXPECT_EQ(QemNotifyLevel(), 1);
    // Just the three reports that passed, in call order; the refused ones never reached the hook.
    EXPECT_EQ(g_seen, (std::vector<int32_t>{701, 1041, 235}));
    SetQemNotifyHook(before);
}

TEST(ProgressLevelScope, NestedScopesRestoreInReverseAndExtraEndsChangeNothing)
{
    {
        ProgressLevelScope outer(0);
        {
            ProgressLevelScope inner(5);
            EXPECT_EQ(QemNotifyLevel(), 5);
        }
        EXPECT_EQ(QemNotifyLevel(), 0);
    }
    EXPECT_EQ(QemNotifyLevel(), 1);
    // A scope ended twice (an end with nothing saved) leaves the level.
    std::optional<ProgressLevelScope> scope(std::in_place, 3);
    scope.reset();
    alignas(ProgressLevelScope) unsigned char raw[sizeof(ProgressLevelScope)];
    auto* extra = new (raw) ProgressLevelScope(9);
    extra->~ProgressLevelScope();
    extra->~ProgressLevelScope();
    EXPECT_EQ(QemNotifyLevel(), 1);
}

}  // namespace
