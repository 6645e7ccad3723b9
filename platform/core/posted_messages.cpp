/*
 * Carries messages from any thread to the receiver's own thread on top of Qt's event queue.
 * Posting puts the message in the receiver's locked queue and sends a wake event unless one is
 * already pending; the wake makes the receiver drain its queue through OnMessage. A pump running
 * on that thread limits the drain through the thread-local t_pump, and a receiver stopped that way
 * is remembered and woken again when the pump has finished. Timer ticks and sent messages go
 * straight to OnMessage, outside the queue and the pump's count.
 */
#include "platform/core/posted_messages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>

#include <chrono>
#include <vector>

QEvent::Type PostedMessageEvent::eventType()
{
    static const QEvent::Type t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

namespace {

// registerEventType hands out a new number per call, so the static is needed for poster and
// receiver to compare the same one.
QEvent::Type wakeType()
{
    static const QEvent::Type t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

// The pump of the current thread: how many posted messages it may still
// hand over, and the receivers it left with messages waiting.
struct PumpState {
    bool active = false;
    int budget = 0;
    int handed = 0;
    std::vector<QPointer<QObject>> deferred;
};
thread_local PumpState t_pump;

}  // namespace

struct MessageQueueAccess {
    static void wake(MessageReceiver* r)
    {
        // A deferred receiver has used up its wake event and would otherwise sit until the next
        // post. The wakePending_ test avoids a second wake when it was deferred twice or posted to
        // meanwhile.
        std::lock_guard<std::mutex> g(r->lock_);
        if (!r->queue_.empty() && !r->wakePending_) {
            r->wakePending_ = true;
            QCoreApplication::postEvent(r, new QEvent(wakeType()));
        }
    }
};

MessageReceiver::MessageReceiver(QObject* parent) : QObject(parent) {}

MessageReceiver::~MessageReceiver() = default;

void MessageReceiver::enqueue(PostedMessage message)
{
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(std::move(message));
    if (!wakePending_) {
        wakePending_ = true;
        // postEvent takes ownership and just queues the event, so drain cannot run here while
        // lock_ is held.
        QCoreApplication::postEvent(this, new QEvent(wakeType()));
    }
}

void MessageReceiver::drain()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // Cleared before the first message is taken: a post arriving during the drain sends its
        // own wake, at worst one that finds the queue empty. Cleared at the end, it could swallow
        // the wake of a message that came after the last look.
        wakePending_ = false;
    }
    // OnMessage may delete this receiver; the pointer then turns null and the loop ends without
    // touching a member.
    QPointer<MessageReceiver> self(this);
    while (self) {
        if (t_pump.active && t_pump.budget <= 0) {
            t_pump.deferred.emplace_back(this);
            return;
        }
        PostedMessage m;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (queue_.empty()) return;
            m = std::move(queue_.front());
            queue_.pop_front();
        }
        if (t_pump.active) {
            --t_pump.budget;
            ++t_pump.handed;
        }
        // Called without lock_, so a handler may post to its own receiver.
        OnMessage(m);
    }
}

// A negative interval leaves a running timer of that id alone, while a failed start has already
// ended it. Call it on the receiver's thread: Qt requires that for timers, and timers_ has no
// lock.
bool MessageReceiver::SetTimer(uintptr_t id, int intervalMs)
{
    if (intervalMs < 0) return false;
    KillTimer(id);
    // A 0 ms Qt timer fires whenever the loop is idle, so 0 becomes 1 ms.
    int qt = startTimer(std::max(intervalMs, 1));
    if (qt == 0) return false;
    timers_[id] = qt;
    return true;
}

bool MessageReceiver::KillTimer(uintptr_t id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    killTimer(it->second);
    timers_.erase(it);
    return true;
}

bool MessageReceiver::event(QEvent* e)
{
    if (e->type() == wakeType()) {
        drain();
        return true;
    }
    if (e->type() == PostedMessageEvent::eventType()) {
        OnMessage(static_cast<PostedMessageEvent*>(e)->message);
        return true;
    }
    return QObject::event(e);
}

void MessageReceiver::timerEvent(QTimerEvent* e)
{
    for (const auto& [id, qt] : timers_) {
        if (qt == e->timerId()) {
            PostedMessage m{kWmTimer, id, 0, {}};
            OnMessage(m);
            // Leave at once: the handler may have set or killed timers, which changes the map
            // being walked.
            return;
        }
    }
    QObject::timerEvent(e);
}

bool PostMessageTo(QObject* target, PostedMessage message)
{
    if (!target) return false;
    if (auto* r = dynamic_cast<MessageReceiver*>(target)) {
        r->enqueue(std::move(message));
        return true;
    }
    // Qt owns the event from here and deletes it (with its payload) when
    // the receiver goes away first.
    QCoreApplication::postEvent(target, new PostedMessageEvent(std::move(message)));
    return true;
}

// On the target's own thread the direct call overtakes whatever is queued, and a blocking
// connection there would deadlock. From another thread the caller sleeps until the target's event
// loop runs the lambda, so the target must not be waiting for the caller; the captures by
// reference hold because of that wait.
intptr_t SendMessageTo(MessageReceiver* target, PostedMessage message)
{
    if (!target) return 0;
    if (target->thread() == QThread::currentThread()) return target->OnMessage(message);
    intptr_t result = 0;
    QPointer<MessageReceiver> guard(target);
    QMetaObject::invokeMethod(
        target, [&] { result = guard ? guard->OnMessage(message) : 0; }, Qt::BlockingQueuedConnection);
    return result;
}

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

uint64_t TickCount64()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Unsigned differences survive the wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, 32 ms.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64() & 0xFFFFFFFFu); }

int64_t PerformanceCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int64_t PerformanceFrequency() { return 1000000000; }

namespace MessagePump {

namespace {

bool dropped(const QEvent* e)
{
    if (!e->spontaneous()) return false;  // only input from the window system, never the program's own events
    switch (e->type()) {
        case QEvent::ContextMenu:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

class PumpFilter : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (dropped(e)) {
            // For a close request, ignoring the event tells Qt that the window stays open.
            e->ignore();
            return true;
        }
        return false;
    }
};

}  // namespace

int PumpPending(int maxMessages)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || t_pump.active || maxMessages < 0) return 0;
    t_pump = PumpState{true, maxMessages, 0, {}};
    PumpFilter filter;
    app->installEventFilter(&filter);
    // processEvents hands over what is pending now; repeat a few times so
    // that follow-ups posted by the handlers are seen too.
    for (int round = 0; round < 8 && t_pump.budget > 0; ++round) {
        int before = t_pump.handed;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A round without messages ends the pump early; the cap of 8 rounds stops handlers that
        // keep posting follow-ups.
        if (t_pump.handed == before) break;
    }
    app->removeEventFilter(&filter);
    int handed = t_pump.handed;
    std::vector<QPointer<QObject>> deferred = std::move(t_pump.deferred);
    // The deferred list is moved out first because this reset empties it. A receiver destroyed in
    // the meantime reads as null below and is skipped.
    t_pump = PumpState{};
    // Receivers the pump stopped are woken again for the event loop.
    for (const QPointer<QObject>& o : deferred)
        if (auto* r = qobject_cast<MessageReceiver*>(o.data())) MessageQueueAccess::wake(r);
    return handed;
}

bool IsPumping() { return t_pump.active; }

}  // namespace MessagePump
