#pragma once
// For tests of paints that wait on the network: once `ready` says so (the
// server has the request), an event is posted to the interface thread and
// its answer awaited, while the paint runs. The view's target is a tenth of
// a second; a loaded test machine gets ten times that before the answer
// counts as missing. Set the painter's peek hook to `PeekEvents`, as the
// view's lets the queued events through.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

namespace paint_testing {

class EventProbe {
public:
    explicit EventProbe(std::function<bool()> ready)
    {
        thread_ = std::thread([this, ready = std::move(ready)] {
            while (!ready() && !done_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QElapsedTimer t;
            t.start();
            QMetaObject::invokeMethod(
                &receiver_,
                [this, t] {
                    answerMs_ = t.elapsed();
                    answered_ = true;
                },
                Qt::QueuedConnection);
            while (!answered_ && !done_ && !t.hasExpired(1000))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            inTime_ = answered_.load();
        });
    }
    ~EventProbe() { Finish(); }
    EventProbe(const EventProbe&) = delete;
    EventProbe& operator=(const EventProbe&) = delete;

    // Call when the paint has returned: whether the event was answered in
    // time while it ran.
    bool Finish()
    {
        const bool during = answered_.load();
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return during && inTime_;
    }
    int64_t AnswerMs() const { return answerMs_; }

    static void PeekEvents(void*) { QCoreApplication::processEvents(); }

private:
    QObject receiver_;
    std::atomic<bool> done_{false}, answered_{false}, inTime_{false};
    std::atomic<int64_t> answerMs_{-1};
    std::thread thread_;
};

}  // namespace paint_testing
