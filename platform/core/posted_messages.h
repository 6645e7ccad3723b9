#pragma once
// Window-message style hand-over between threads: a message (id, wparam,
// lparam and an optional byte payload that travels with it) is posted from
// any thread to a receiver living on the user-interface thread, queued as a
// Qt event and handled there in posting order. The payload is owned by the
// message: a message that is never handled (its receiver was destroyed
// first) frees it too, so nothing leaks whichever way it goes.
//
// Also here: timers that arrive as timer messages, the tick counts, and a
// bounded pump of pending events with a guard against starting new work
// while a blocking exchange is pumping.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include <QtCore/QByteArray>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>

constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kWmUser = 0x0400;

struct PostedMessage {
    uint32_t id = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    QByteArray payload;  // the heap buffer the sender hands over, if any
};

class PostedMessageEvent : public QEvent {
public:
    explicit PostedMessageEvent(PostedMessage m) : QEvent(eventType()), message(std::move(m)) {}
    static QEvent::Type eventType();
    PostedMessage message;
};

// Base of objects that receive posted messages (the substitute for a
// window procedure). Lives on the thread it was created on. Messages wait
// in the receiver's own queue (freed with it) and are handed to OnMessage
// one by one, so a pump can stop after a given number.
class MessageReceiver : public QObject {
    Q_OBJECT
public:
    explicit MessageReceiver(QObject* parent = nullptr);
    ~MessageReceiver() override;

    // SetTimer/KillTimer: every `intervalMs` a kWmTimer message with the id
    // in wparam. Setting an id again restarts it.
    bool SetTimer(uintptr_t id, int intervalMs);
    bool KillTimer(uintptr_t id);

protected:
    // Handles one message on the receiver's thread; the payload may be
    // moved out. The result is what SendMessageTo answers.
    virtual intptr_t OnMessage(PostedMessage& message) = 0;

    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    friend intptr_t SendMessageTo(MessageReceiver* target, PostedMessage message);
    friend bool PostMessageTo(QObject* target, PostedMessage message);
    friend struct MessageQueueAccess;
    void enqueue(PostedMessage message);
    void drain();

    std::map<uintptr_t, int> timers_;  // message timer id -> Qt timer id
    std::mutex lock_;
    std::deque<PostedMessage> queue_;
    bool wakePending_ = false;
};

// PostMessage: thread-safe; false (and the payload freed) when the target
// is null. The target must outlive the call (as a window handle must); what
// is queued when it is destroyed is freed with it. A plain QObject target
// gets a PostedMessageEvent.
bool PostMessageTo(QObject* target, PostedMessage message);
inline bool PostMessageTo(QObject* target, uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0,
                          QByteArray payload = QByteArray())
{
    return PostMessageTo(target, PostedMessage{id, wparam, lparam, std::move(payload)});
}

// SendMessage: handled at once on the caller's thread when it is the
// target's, else queued to the target's thread and waited for. 0 for a null
// target.
intptr_t SendMessageTo(MessageReceiver* target, PostedMessage message);

// GetTickCount / GetTickCount64: milliseconds of a monotonic clock (the
// 32-bit form wraps after 49.7 days as Windows' does).
uint32_t TickCount();
uint64_t TickCount64();
// QueryPerformanceCounter / Frequency (nanoseconds of the same clock).
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

namespace MessagePump {

// Dispatches the events pending on the calling thread, dropping the input
// that would start new work or tear down what the caller is using (context
// menus, double clicks, clicks on window frames, shortcuts, window close
// requests from the window system). At most `maxMessages` posted messages
// (MessageReceiver queues) are handed over; the rest stay queued, in order,
// for the next pump or the event loop. Other pending events (paint, timers)
// are dispatched as they come. Returns the number of posted messages
// handed over. A nested call while pumping does nothing and returns 0.
int PumpPending(int maxMessages = 1000);

// Whether a pump is running on this thread (command handlers check it and
// refuse to start new work).
bool IsPumping();

}  // namespace MessagePump

// A flag that a piece of work holds while it runs, so that a second entry
// through a pumped event is refused instead of running inside the first:
//   static bool busy = false;
//   ReentryGuard guard(busy);
//   if (!guard.entered()) return;
class ReentryGuard {
public:
    explicit ReentryGuard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~ReentryGuard()
    {
        if (entered_) flag_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    bool entered() const { return entered_; }

private:
    bool& flag_;
    bool entered_;
};
