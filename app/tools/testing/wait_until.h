#pragma once
// Waiting for the state a step judges, not for a fixed time: the program's
// events run until the state holds, so a step goes on as soon as the
// program is there and a loaded machine only makes it slower, never wrong.
// The deadline is generous; reaching it fails with what was awaited.

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>

namespace journey {

// Long enough for a sanitized build on a loaded machine; a state that is
// coming arrives in a fraction of it.
constexpr int kWaitDeadlineMs = 20000;

// Runs the events until `done` holds (success) or `deadlineMs` pass (a
// failure naming `what` and the time). For ASSERT_TRUE/EXPECT_TRUE, or on
// its own before a step's own checks, which then say what was wrong.
inline ::testing::AssertionResult WaitUntil(const std::function<bool()>& done,
                                            int deadlineMs = kWaitDeadlineMs,
                                            const char* what = "the awaited state")
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done()) return ::testing::AssertionSuccess();
        if (clock.elapsed() >= deadlineMs)
            return ::testing::AssertionFailure() << what << " did not come within " << deadlineMs << " ms";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The other tests of a two-core run need the time more.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace journey
