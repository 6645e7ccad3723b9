#include "util/core/zu_long_work.h"

#include <gtest/gtest.h>

#include <thread>

#include "util/core/testing/recording_wait_ui.h"
#include "util/core/zu_progress.h"

namespace {

TEST(ZuLongWork, NestedWorkShowsTheCursorAndWatchesTheKeyOnce)
{
    RecordingWaitUi ui;
    {
        ZuLongWork outer(nullptr);
        EXPECT_TRUE(ui.cursor);
        EXPECT_TRUE(ui.watching);
        {
            ZuLongWork inner(nullptr, ZuLongWork::kStopKey);
            ZuLongWork cursorOnly(nullptr, ZuLongWork::kCursor);
            EXPECT_FALSE(inner.StopRequested());
            ui.PressStopKey();
            // A press seen by the outer work is seen by all it encloses.
            EXPECT_TRUE(inner.StopRequested());
            EXPECT_TRUE(cursorOnly.StopRequested());
        }
        EXPECT_TRUE(ui.cursor);
        EXPECT_TRUE(ui.watching);
        EXPECT_TRUE(outer.StopRequested());
    }
    EXPECT_FALSE(ui.cursor);
    EXPECT_FALSE(ui.watching);
    EXPECT_EQ(ui.cursorShown, 1);
    EXPECT_EQ(ui.cursorHidden, 1);
    EXPECT_EQ(ui.watchStarted, 1);
    EXPECT_EQ(ui.watchEnded, 1);

    // The next work starts without the old press.
    ZuLongWork next(nullptr);
    EXPECT_FALSE(next.StopRequested());
}

TEST(ZuLongWork, AProgressObjectDecidesAloneWhetherToStop)
{
    RecordingWaitUi ui;
    ZuProgress progress;
    {
        ZuLongWork work(&progress);
        EXPECT_TRUE(ui.cursor);
        EXPECT_FALSE(ui.watching);  // the key stays with the progress display
        EXPECT_FALSE(work.StopRequested());
        progress.SetCancelled(1);
        EXPECT_TRUE(work.StopRequested());
        EXPECT_EQ(work.Progress(), &progress);
    }
    // A key pressed for enclosing work does not stop work with a progress.
    ZuLongWork outer(nullptr);
    ui.PressStopKey();
    ZuProgress going;
    ZuLongWork inner(&going);
    EXPECT_FALSE(inner.StopRequested());
}

TEST(ZuLongWork, NothingIsShownWithoutAnInterfaceOrOffItsThread)
{
    {
        ZuLongWork work(nullptr);
        EXPECT_FALSE(work.StopRequested());
    }
    RecordingWaitUi ui;
    std::thread worker([] {
        ZuLongWork work(nullptr);
        EXPECT_FALSE(work.StopRequested());
    });
    worker.join();
    EXPECT_EQ(ui.cursorShown, 0);
    EXPECT_EQ(ui.watchStarted, 0);
}

}  // namespace
