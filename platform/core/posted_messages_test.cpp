/*
 * Exercises posting, sending, timers, the bounded pump, the reentry guard and the clocks against a
 * real QCoreApplication. The test thread plays the user-interface thread: receivers are created on
 * it, and nothing reaches them until it runs events, through spin, processEvents or PumpPending.
 * Recorder notes what arrives, so the tests can check order, content and counts afterwards.
 */
#include "platform/core/posted_messages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QCoreApplication* app()
{
    // QCoreApplication keeps references to argc and argv, so they are static and live as long as
    // it does.
    static int argc = 1;
    static char name[] = "kiv_platform_core_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return a;
}

class Recorder : public MessageReceiver {
public:
    std::vector<PostedMessage> got;
    std::function<void(PostedMessage&)> onEach;

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        // Copied before onEach runs, so the record stays whole even if the callback moves the
        // payload out.
        got.push_back(m);
        if (onEach) onEach(m);
        // The doubled wparam gives the send test an answer to recognise: 21 comes back as 42.
        return static_cast<intptr_t>(m.wparam * 2);
    }
};

// Gives up silently after ms milliseconds, so callers assert the condition again afterwards.
void spin(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(PostedMessagesTest, FromWorkerThreadsInOrderWithPayloads)
{
    app();
    Recorder r;
    constexpr int kPerThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&r, t] {
            for (int i = 0; i < kPerThread; ++i)
                PostMessageTo(&r, 0x552, static_cast<uintptr_t>(t), i,
                              QByteArray("$GPRMC,") + QByteArray::number(i));
        });
    // All 2000 messages are queued before the first is handled, as this thread has run no events
    // yet.
    for (auto& w : workers) w.join();
    spin([&] { return r.got.size() == 4 * kPerThread; });
    ASSERT_EQ(r.got.size(), size_t(4 * kPerThread));
    // wparam names the sender and lparam its running number. Senders may interleave, so the order
    // is checked per sender.
    int next[4] = {0, 0, 0, 0};
    for (const PostedMessage& m : r.got) {
        ASSERT_EQ(m.id, 0x552u);
        EXPECT_EQ(m.lparam, next[m.wparam]);  // each sender's order kept
        EXPECT_EQ(m.payload, QByteArray("$GPRMC,") + QByteArray::number(next[m.wparam]));
        ++next[m.wparam];
    }
    EXPECT_FALSE(PostMessageTo(nullptr, 1));
}

TEST(PostedMessagesTest, MessagesLeftForADestroyedReceiverAreFreed)
{
    app();
    auto* r = new Recorder;
    PostMessageTo(r, 0x503, 0, 0, QByteArray(1 << 20, 'x'));
    QObject plain;
    PostMessageTo(&plain, 0x504, 0, 0, QByteArray(1 << 20, 'y'));
    // The receiver goes with its message unhandled and its wake event still pending; Qt discards
    // events posted to a destroyed object.
    delete r;  // LeakSanitizer reports the megabyte if the queue kept it
    QCoreApplication::processEvents();
}

TEST(PostedMessagesTest, SendWaitsForTheReceiversThread)
{
    app();
    Recorder r;
    intptr_t answer = 0;
    std::thread worker([&] { answer = SendMessageTo(&r, PostedMessage{0x461, 21, 0, {}}); });
    // Events must run before the join: the worker is blocked until this thread handles its
    // message, so joining first would deadlock.
    spin([&] { return !r.got.empty(); });
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(SendMessageTo(&r, PostedMessage{0x461, 5, 0, {}}), 10);  // same thread: at once
    EXPECT_EQ(SendMessageTo(nullptr, PostedMessage{}), 0);
}

TEST(PostedMessagesTest, TimersArriveAsTimerMessages)
{
    app();
    Recorder r;
    ASSERT_TRUE(r.SetTimer(7, 5));
    spin([&] { return r.got.size() >= 3; });
    ASSERT_GE(r.got.size(), 3u);
    EXPECT_EQ(r.got[0].id, kWmTimer);
    EXPECT_EQ(r.got[0].wparam, 7u);
    EXPECT_TRUE(r.KillTimer(7));
    EXPECT_FALSE(r.KillTimer(7));
    size_t n = r.got.size();
    // Six intervals of 5 ms pass, enough for a timer still alive to show up in the count.
    QThread::msleep(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.got.size(), n);
}

TEST(PostedMessagesTest, PumpIsBoundedAndNotReentrant)
{
    app();
    Recorder r;
    for (int i = 0; i < 5000; ++i) PostMessageTo(&r, kWmUser, 0, i);
    int nested = -1;
    r.onEach = [&](PostedMessage& m) {
        if (m.lparam == 10) nested = MessagePump::PumpPending(100);  // a handler pumping again does nothing
        EXPECT_TRUE(MessagePump::IsPumping());
    };
    // One receiver holds all 5000 messages, so the limit has to stop its drain midway: numbers 0
    // to 1000 arrive now.
    EXPECT_EQ(MessagePump::PumpPending(1001), 1001);
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(MessagePump::IsPumping());
    ASSERT_EQ(r.got.size(), 1001u);
    // The callback expects a running pump, which no longer holds for the messages spin delivers.
    r.onEach = nullptr;
    // The rest is still queued, in order, and reaches the receiver later.
    spin([&] { return r.got.size() == 5000; });
    ASSERT_EQ(r.got.size(), 5000u);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(r.got[i].lparam, i);
}

TEST(PostedMessagesTest, ReentryGuard)
{
    bool busy = false;
    {
        ReentryGuard outer(busy);
        EXPECT_TRUE(outer.entered());
        // The refused inner guard is destroyed first and must leave the flag to the outer one.
        ReentryGuard inner(busy);
        EXPECT_FALSE(inner.entered());
    }
    EXPECT_FALSE(busy);
}

TEST(PostedMessagesTest, TickCounts)
{
    uint64_t a = TickCount64();
    QThread::msleep(20);
    uint64_t b = TickCount64();
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 2000u);
    // Unsigned subtraction: a TickCount behind b would give a huge number and fail, and a wrap
    // between the two does no harm.
    EXPECT_LE(TickCount() - static_cast<uint32_t>(b), 1000u);
    EXPECT_EQ(PerformanceFrequency(), 1000000000);
    EXPECT_GT(PerformanceCounter(), 0);
}

}  // namespace
