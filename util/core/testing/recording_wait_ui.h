#pragma once
// For tests: a user interface for long work that records what it was asked
// to show, and whose stop key a test can press. Installed for its life; it
// makes the calling thread the user-interface thread (a QCoreApplication)
// when the test binary has none.

#include <memory>

#include <QtCore/QCoreApplication>

#include "util/core/zu_long_work.h"

class RecordingWaitUi : public ZuWaitUi {
public:
    RecordingWaitUi()
    {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        ZuSetWaitUi(this);
    }
    ~RecordingWaitUi() override { ZuSetWaitUi(nullptr); }
    RecordingWaitUi(const RecordingWaitUi&) = delete;
    RecordingWaitUi& operator=(const RecordingWaitUi&) = delete;

    void SetWaitCursor(bool on) override
    {
        cursor = on;
        ++(on ? cursorShown : cursorHidden);
    }
    void WatchStopKey(bool on) override
    {
        watching = on;
        if (on) pressed = false;
        ++(on ? watchStarted : watchEnded);
    }
    bool StopKeyPressed() const override { return watching && pressed; }

    // Presses the stop key (taken only while watched, like the real one).
    void PressStopKey() { pressed = watching; }

    bool cursor = false;
    bool watching = false;
    bool pressed = false;
    int cursorShown = 0;
    int cursorHidden = 0;
    int watchStarted = 0;
    int watchEnded = 0;

private:
    int argc_ = 1;
    char name_[16] = "kiv_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
