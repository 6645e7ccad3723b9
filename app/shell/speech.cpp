#include "app/shell/speech.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/shell/kiv2_app.h"

#if KIV_HAVE_SPEECH
#include <QtTextToSpeech/QTextToSpeech>
#endif

namespace {

#if KIV_HAVE_SPEECH
// The desktop's voice on a thread of its own. The speech service is reached
// through calls that wait for its answer, and a service that cannot open
// its sound output never answers: on the interface thread that froze the
// chart at the first alarm. Texts are handed over and never waited for, and
// while the service keeps one text no further text is queued behind it.
// The progress of the texts, written on the engine's thread and read on
// the interface thread.
struct SharedProgress {
    QMutex lock;
    SpeechProgress progress;
    QElapsedTimer clock;
    SharedProgress() { clock.start(); }
    template <typename Fn>
    auto With(Fn fn)
    {
        QMutexLocker guard(&lock);
        return fn(progress, clock.elapsed());
    }
};

int ProgressState(QTextToSpeech::State s)
{
    switch (s) {
        case QTextToSpeech::Speaking:
            return SpeechProgress::kSpeaking;
        case QTextToSpeech::Error:
            return SpeechProgress::kError;
        default:
            return SpeechProgress::kReady;
    }
}

class DesktopVoice : public SpeechVoice {
public:
    DesktopVoice(std::unique_ptr<QTextToSpeech> engine, bool japanese)
        : engine_(engine.release()), thread_(new QThread), japanese_(japanese)
    {
        thread_->setObjectName(QStringLiteral("speech"));
        state_->store(int(engine_->state()));
        progress_->With([s = engine_->state()](SpeechProgress& p, qint64 now) {
            p.StateChanged(ProgressState(s), now);
            return 0;
        });
        QObject::connect(
            engine_, &QTextToSpeech::stateChanged, engine_,
            [state = state_, progress = progress_](QTextToSpeech::State s) {
                state->store(int(s));
                progress->With([s](SpeechProgress& p, qint64 now) {
                    p.StateChanged(ProgressState(s), now);
                    return 0;
                });
            },
            Qt::DirectConnection);
        engine_->moveToThread(thread_);
        thread_->start();
    }
    ~DesktopVoice() override
    {
        // The engine goes on its own thread; a thread stuck in the service
        // is left to the end of the process rather than waited for.
        QMetaObject::invokeMethod(
            engine_,
            [engine = engine_] {
                delete engine;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        if (thread_->wait(kSpeechServiceWaitMs)) delete thread_;
    }
    int Speak(const QString& text, bool stopFirst) override
    {
        if (state_->load() == int(QTextToSpeech::Error)) return 0;
        // One hand-over at a time: a service that hangs takes no queue.
        if (pending_->exchange(true)) return 0;
        if (!text.isEmpty())
            progress_->With([](SpeechProgress& p, qint64 now) {
                p.HandedOver(now);
                return 0;
            });
        QMetaObject::invokeMethod(
            engine_,
            [engine = engine_, text, stopFirst, pending = pending_, progress = progress_] {
                if (stopFirst) engine->stop();
                if (!text.isEmpty()) {
                    engine->say(text);
                    progress->With([](SpeechProgress& p, qint64 now) {
                        p.Taken(now);
                        return 0;
                    });
                }
                pending->store(false);
            },
            Qt::QueuedConnection);
        return 1;
    }
    bool IsSpeaking() const override
    {
        return progress_->With([](SpeechProgress& p, qint64 now) { return p.Busy(now); });
    }
    bool SpeaksJapanese() const override { return japanese_; }
    QString Trouble() const override
    {
        return progress_->With([](SpeechProgress& p, qint64 now) { return p.Trouble(now); });
    }

private:
    QTextToSpeech* engine_;
    QThread* thread_;
    std::shared_ptr<std::atomic<int>> state_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SharedProgress> progress_ = std::make_shared<SharedProgress>();
    bool japanese_;
};
#endif

}  // namespace

bool RunsWithin(const std::function<void()>& fn, int ms)
{
    struct Handover {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    auto handover = std::make_shared<Handover>();
    std::thread([handover, fn] {
        fn();
        std::lock_guard<std::mutex> guard(handover->lock);
        handover->done = true;
        handover->ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> wait(handover->lock);
    return handover->ended.wait_for(wait, std::chrono::milliseconds(ms), [&] { return handover->done; });
}

std::unique_ptr<SpeechVoice> CreateDesktopVoice(QString* missing, const QString& engineName)
{
    QString why;
    std::unique_ptr<SpeechVoice> voice;
#if KIV_HAVE_SPEECH
    // Asked first: Qt warns on the console, and says no more, when it
    // loads no plug-in.
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty() || (!engineName.isEmpty() && !engines.contains(engineName))) {
        why = QStringLiteral("音声合成のプラグインがありません");
    } else {
        // The service is asked first on a thread of its own: one that
        // hangs would hold the start-up, and the chart, for ever.
        const auto make = [engineName] {
            return engineName.isEmpty() ? std::make_unique<QTextToSpeech>()
                                        : std::make_unique<QTextToSpeech>(engineName);
        };
        std::unique_ptr<QTextToSpeech> engine;
        if (RunsWithin([make] { make(); }, kSpeechServiceWaitMs)) engine = make();
        if (!engine) {
            why = QStringLiteral("音声合成サービスが応答しません");
        } else if (engine->state() == QTextToSpeech::Error) {
            why = QStringLiteral("音声合成サービスに接続できません");
        } else if (engine->availableVoices().isEmpty()) {
            why = QStringLiteral("音声合成の音声がありません");
        } else {
            bool japanese = false;
            for (const QLocale& locale : engine->availableLocales()) {
                if (locale.language() == QLocale::Japanese) {
                    engine->setLocale(locale);
                    japanese = true;
                    break;
                }
            }
            voice = std::make_unique<DesktopVoice>(std::move(engine), japanese);
        }
    }
#else
    (void)engineName;
    why = QStringLiteral("音声合成なしのビルドです");
#endif
    if (missing) *missing = why;
    return voice;
}

void SpeechProgress::HandedOver(qint64 now)
{
    if (handedAt_ < 0) handedAt_ = now;
    startsAtHandOver_ = starts_;
}

void SpeechProgress::Taken(qint64 now)
{
    handedAt_ = -1;
    // A text taken while one is spoken starts once that one ends; one may
    // also have started, and even ended, before the service answered.
    if (state_ != kSpeaking && starts_ == startsAtHandOver_) takenAt_ = now;
}

void SpeechProgress::StateChanged(int state, qint64 now)
{
    if (state == kSpeaking && state_ != kSpeaking) {
        speakingSince_ = now;
        ++starts_;
    }
    if (state != kReady) takenAt_ = -1;
    if (state != kSpeaking) speakingSince_ = -1;
    state_ = state;
}

QString SpeechProgress::Trouble(qint64 now) const
{
    if (state_ == kError) return QStringLiteral("音声合成サービスが読み上げに失敗しました");
    if (handedAt_ >= 0 && now - handedAt_ > kSpeechServiceWaitMs)
        return QStringLiteral("音声合成サービスが応答しません");
    if ((takenAt_ >= 0 && now - takenAt_ > kStartMs) ||
        (speakingSince_ >= 0 && now - speakingSince_ > kSpeakingMs))
        return QStringLiteral("音声合成サービスが音声を出せません（音声出力の装置がないか使えません）");
    return {};
}

bool SpeechProgress::Busy(qint64 now) const
{
    return Trouble(now).isEmpty() && (handedAt_ >= 0 || takenAt_ >= 0 || state_ == kSpeaking);
}

QString SpeechMissingText(const QString& why) { return QStringLiteral("警報の読み上げなし：%1").arg(why); }

KivSpeech::KivSpeech(std::unique_ptr<SpeechVoice> voice, QObject* parent)
    : QObject(parent), voice_(std::move(voice))
{
}

KivSpeech::~KivSpeech() = default;

int KivSpeech::SpeakHere(const QString& text, int flags)
{
    if (!voice_) return 0;
    return voice_->Speak(text.left(CKiv2App::kSpeakCapacity),
                         (flags & CKiv2App::kSpeakPurgeBeforeSpeak) != 0);
}

bool KivSpeech::RunThere(const std::function<void()>& fn, int ms)
{
    // Queued, never blocking: the interface thread may itself be waiting
    // for this caller (a beeper thread being joined), so a blocking hand-over
    // could deadlock; a timeout gives up instead.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this,
        [fn, done] {
            fn();
            done->release();
        },
        Qt::QueuedConnection);
    return done->tryAcquire(1, ms);
}

int KivSpeech::Speak(const QString& text, int flags)
{
    if (QThread::currentThread() == thread()) return SpeakHere(text, flags);
    QMutexLocker lock(&callerMutex_);
    auto result = std::make_shared<int>(0);
    if (!RunThere([this, text, flags, result] { *result = SpeakHere(text, flags); }, kHandOverMs)) return 0;
    if (*result == 0 || (flags & CKiv2App::kSpeakAsync)) return *result;
    // Spoken synchronously: wait until the voice falls silent.
    const QDeadlineTimer deadline(kSpeakMaxMs);
    while (!deadline.hasExpired()) {
        auto speaking = std::make_shared<bool>(false);
        if (!RunThere([this, speaking] { *speaking = voice_ && voice_->IsSpeaking(); }, kHandOverMs)) break;
        if (!*speaking) break;
        QThread::msleep(50);
    }
    return *result;
}
