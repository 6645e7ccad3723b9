#pragma once
// Speaking alarm texts. The voice lives on the interface thread; KivSpeech
// takes texts from any thread and hands them over.

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>

// A voice of the desktop. Called on the interface thread only.
class SpeechVoice {
public:
    virtual ~SpeechVoice() = default;
    // Starts speaking text (stopping what is spoken first when asked);
    // empty text only stops. Non-zero when accepted.
    virtual int Speak(const QString& text, bool stopFirst) = 0;
    virtual bool IsSpeaking() const = 0;
    // Whether the voice reads Japanese (the alarms' Japanese texts are kana).
    virtual bool SpeaksJapanese() const { return true; }
    // Why what was handed over was not heard (in Japanese, for the user);
    // empty while the voice speaks as it should.
    virtual QString Trouble() const { return {}; }
};

// What the speech service made of the texts handed to it. A service without
// a sound device takes a text and never starts it, or starts and never ends
// it: it says nothing, and says so nowhere. Times are milliseconds of one
// clock; states are the voice's (ready, speaking, error).
class SpeechProgress {
public:
    enum State { kReady, kSpeaking, kError };
    // How long a taken text may wait to start, and an alarm's few words
    // may take to be spoken.
    static constexpr int kStartMs = 5000;
    static constexpr int kSpeakingMs = 15000;

    // A text handed towards the service, and the service's taking it.
    void HandedOver(qint64 now);
    void Taken(qint64 now);
    void StateChanged(int state, qint64 now);
    // Why the texts are not heard; empty while none is overdue.
    QString Trouble(qint64 now) const;
    // A text handed over is still on its way or being spoken.
    bool Busy(qint64 now) const;

private:
    int state_ = kReady;
    qint64 handedAt_ = -1;  // waiting for the service to take it
    qint64 takenAt_ = -1;   // taken, not yet started
    qint64 speakingSince_ = -1;
    int starts_ = 0;  // times the voice began to speak
    int startsAtHandOver_ = 0;
};

// The voice of the desktop's speech service (speech-dispatcher through
// QTextToSpeech), Japanese when it has Japanese; null when the program was
// built without speech, Qt has no speech plug-in (or not engine, when
// named), or the service does not answer. missing, when given, receives
// why in Japanese for the user (empty with a voice).
std::unique_ptr<SpeechVoice> CreateDesktopVoice(QString* missing = nullptr,
                                                const QString& engine = QString());

// How long the start-up waits for the speech service to answer: a service
// that hangs must not keep the chart from opening.
constexpr int kSpeechServiceWaitMs = 5000;

// Runs fn on a thread of its own and waits at most ms for it to end; false
// when it took longer (its thread is left to end by itself).
bool RunsWithin(const std::function<void()>& fn, int ms);

// What the user is told when alarms cannot be spoken.
QString SpeechMissingText(const QString& why);

class KivSpeech : public QObject {
    Q_OBJECT
public:
    // How long a caller off the interface thread waits for the interface
    // thread to take its text, and at most for the text to be spoken.
    static constexpr int kHandOverMs = 5000;
    static constexpr int kSpeakMaxMs = 60000;

    explicit KivSpeech(std::unique_ptr<SpeechVoice> voice, QObject* parent = nullptr);
    ~KivSpeech() override;

    // See CKiv2App::Speak. 0 without a voice or when the interface thread
    // did not take the text in time.
    int Speak(const QString& text, int flags);
    bool HasVoice() const { return voice_ != nullptr; }
    // The voice's trouble (SpeechVoice::Trouble); interface thread.
    QString Trouble() const { return voice_ ? voice_->Trouble() : QString(); }
    bool SpeaksJapanese() const { return voice_ && voice_->SpeaksJapanese(); }

private:
    int SpeakHere(const QString& text, int flags);
    // Runs fn on the interface thread and waits up to ms for it.
    bool RunThere(const std::function<void()>& fn, int ms);

    std::unique_ptr<SpeechVoice> voice_;
    QMutex callerMutex_;  // one caller off the interface thread at a time
};
