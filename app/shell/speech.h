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
    bool SpeaksJapanese() const { return voice_ && voice_->SpeaksJapanese(); }

private:
    int SpeakHere(const QString& text, int flags);
    // Runs fn on the interface thread and waits up to ms for it.
    bool RunThere(const std::function<void()>& fn, int ms);

    std::unique_ptr<SpeechVoice> voice_;
    QMutex callerMutex_;  // one caller off the interface thread at a time
};
