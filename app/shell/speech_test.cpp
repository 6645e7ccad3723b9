#include "app/shell/speech.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <atomic>

#include "app/shell/kiv2_app.h"
#include "app/shell/testing/fake_speech_voice.h"

namespace {

// Runs fn on a thread of its own while this (the interface) thread keeps
// handling events; returns fn's result.
int OffThread(const std::function<int()>& fn)
{
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    QThread* thread = QThread::create([&] {
        result = fn();
        done = true;
    });
    thread->start();
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread->wait();
    delete thread;
    return result;
}

}  // namespace

TEST(CKiv2AppSpeak, WithoutVoiceNothingIsSpoken)
{
    CKiv2App app;
    EXPECT_FALSE(app.HasSpeech());
    EXPECT_EQ(app.Speak(QStringLiteral("座礁注意"), 0), 0);
    EXPECT_EQ(OffThread([&] { return app.Speak(QStringLiteral("x"), 0); }), 0);
}

TEST(CKiv2AppSpeak, AMissingEngineIsNamedNotWaitedFor)
{
    // No daemon is asked: the engine is looked up among the plug-ins first.
    QString missing;
    EXPECT_EQ(CreateDesktopVoice(&missing, QStringLiteral("no-such-engine")), nullptr);
    EXPECT_FALSE(missing.isEmpty());
    EXPECT_TRUE(missing.contains(QStringLiteral("音声合成"))) << missing.toStdString();
    CKiv2App app;
    app.SetSpeechVoice(nullptr, missing);
    EXPECT_EQ(app.SpeechMissing(false), missing);
}

TEST(CKiv2AppSpeak, AServiceThatDoesNotAnswerIsGivenUpAfterTheWait)
{
    // As a speech service hung in its reply holds whoever opens it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(RunsWithin(
        [release] {
            while (!*release) QThread::msleep(5);
        },
        100));
    EXPECT_LT(clock.elapsed(), 2000);
    *release = true;
    std::atomic<int> ran{0};
    EXPECT_TRUE(RunsWithin([&ran] { ++ran; }, 5000));
    EXPECT_EQ(ran.load(), 1);
}

TEST(CKiv2AppSpeak, TextIsCutAndPurgeStops)
{
    auto log = std::make_shared<FakeSpeechLog>();
    CKiv2App app;
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(log));
    EXPECT_EQ(app.Speak(QString(5000, u'あ'), CKiv2App::kSpeakAsync), 1);
    ASSERT_EQ(log->texts.size(), 1);
    EXPECT_EQ(log->texts[0].size(), CKiv2App::kSpeakCapacity);
    // Empty text with purge: the voice only stops.
    EXPECT_EQ(app.Speak(QString(), CKiv2App::kSpeakPurgeBeforeSpeak), 1);
    EXPECT_EQ(log->texts.size(), 1);
    EXPECT_EQ(log->stops, 1);
    log->result = 0;
    EXPECT_EQ(app.Speak(QStringLiteral("x"), 0), 0);  // the voice's own answer
}

TEST(CKiv2AppSpeak, BeeperThreadWaitsUntilSpoken)
{
    auto log = std::make_shared<FakeSpeechLog>();
    log->silentAfterPolls = 3;
    CKiv2App app;
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(log));
    EXPECT_EQ(OffThread([&] { return app.Speak(QStringLiteral("障害物接近"), 0); }), 1);
    EXPECT_EQ(log->texts, QStringList{QStringLiteral("障害物接近")});
    // Synchronous: the caller came back only once the voice fell silent.
    EXPECT_GE(log->speakingPolls.load(), 3);
    EXPECT_FALSE(log->speaking);
    // Asynchronous: back at once, no polling.
    log->speakingPolls = 0;
    log->silentAfterPolls = 1000;
    EXPECT_EQ(OffThread([&] { return app.Speak(QStringLiteral("航路逸脱"), CKiv2App::kSpeakAsync); }), 1);
    EXPECT_EQ(log->speakingPolls.load(), 0);
    EXPECT_EQ(log->texts.size(), 2);
}

TEST(CKiv2AppSpeak, CallersAreServedOneAtATime)
{
    auto log = std::make_shared<FakeSpeechLog>();
    log->silentAfterPolls = 1;
    CKiv2App app;
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(log));
    std::atomic<int> done{0};
    std::vector<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(QThread::create([&app, &done, i] {
            app.Speak(QStringLiteral("alarm %1").arg(i), 0);
            ++done;
        }));
        threads.back()->start();
    }
    QElapsedTimer clock;
    clock.start();
    while (done < 4 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(done.load(), 4);
    EXPECT_EQ(log->texts.size(), 4);
}
