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

// The service's answers as the desktop voice sees them, on one clock: a
// text that is taken and never starts, or starts and never ends, or is
// never taken, is trouble once its time is up; one spoken is none.
TEST(SpeechProgressTest, OverdueTextsAreTroubleAndSpokenOnesAreNot)
{
    using P = SpeechProgress;
    struct Step {
        char what;  // h handed over, t taken, s speaking, r ready, e error
        qint64 at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        qint64 asked;
        bool trouble;
        bool busy;
    };
    const Case cases[] = {
        {"spoken", {{'h', 0}, {'t', 10}, {'s', 50}, {'r', 900}}, 60000, false, false},
        {"started before the answer", {{'h', 0}, {'s', 5}, {'r', 8}, {'t', 10}}, 60000, false, false},
        {"taken, waiting to start", {{'h', 0}, {'t', 10}}, P::kStartMs, false, true},
        {"taken, never started", {{'h', 0}, {'t', 10}}, P::kStartMs + 11, true, false},
        {"started, never ended", {{'h', 0}, {'t', 10}, {'s', 20}}, P::kSpeakingMs + 21, true, false},
        {"still speaking", {{'h', 0}, {'t', 10}, {'s', 20}}, P::kSpeakingMs, false, true},
        {"never taken", {{'h', 0}}, kSpeechServiceWaitMs + 1, true, false},
        {"queued behind one spoken",
         {{'h', 0}, {'s', 5}, {'h', 100}, {'t', 110}, {'r', 900}, {'s', 910}, {'r', 1500}},
         60000,
         false,
         false},
        {"error", {{'h', 0}, {'t', 10}, {'e', 20}}, 30, true, false},
    };
    for (const Case& c : cases) {
        P p;
        for (const Step& step : c.steps) {
            switch (step.what) {
                case 'h':
                    p.HandedOver(step.at);
                    break;
                case 't':
                    p.Taken(step.at);
                    break;
                case 's':
                    p.StateChanged(P::kSpeaking, step.at);
                    break;
                case 'r':
                    p.StateChanged(P::kReady, step.at);
                    break;
                default:
                    p.StateChanged(P::kError, step.at);
                    break;
            }
        }
        EXPECT_EQ(!p.Trouble(c.asked).isEmpty(), c.trouble) << c.name;
        EXPECT_EQ(p.Busy(c.asked), c.busy) << c.name;
    }
    P hung;
    hung.HandedOver(0);
    EXPECT_EQ(hung.Trouble(kSpeechServiceWaitMs + 1), QStringLiteral("音声合成サービスが応答しません"));
}
