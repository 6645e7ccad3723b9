#pragma once
// The alarms' sound: the process-wide speech texts of the seven alarm kinds
// and the beep kind while an alarm is active, and the service that beeps
// and speaks them. One service on the user-interface thread runs the cycle
// every 1.5 s: the beep of the current kind, then the next non-empty
// speech text in turn.

#include <QtCore/QBasicTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>

enum AlarmKind : int {
    kAlarmAground = 0,
    kAlarmObstacle = 1,
    kAlarmUserMark = 2,
    kAlarmDeviation = 3,
    kAlarmWayPoint = 4,
    kAlarmFixFailure = 5,
    kAlarmOther = 6,
};

// Speech texts by alarm kind and the beep kind (below 0 stop, 0 quiet,
// 1-5 the message-beep kinds). Whole texts are exchanged under a lock.
class AlarmTextSlots {
public:
    static constexpr int kKinds = 7;
    static constexpr int kSlotChars = 64;
    // Characters copied into a slot.
    static constexpr int kCopyChars = 60;

    static void SetText(int kind, const QString& text);
    static QString Text(int kind);
    static void SetBeepType(int type);
    static int BeepType();
    // Empty slots, beep type 0.
    static void Reset();
};

// A kind's texts: the label shown, and the English and Japanese speech.
struct AlarmTexts {
    const char16_t* label;
    const char16_t* english;
    const char16_t* japanese;
};
const AlarmTexts& AlarmTextsOf(int kind);

// Plays the desktop's sound of a message-beep kind (1 ok, 2 question,
// 3 information, 4 warning, 5 error).
class AlarmBeeper {
public:
    virtual ~AlarmBeeper() = default;
    virtual void Beep(int kind) = 0;
};

// The desktop's event sounds (the freedesktop sound theme through
// libcanberra where the program has it, else the window system's bell).
std::unique_ptr<AlarmBeeper> MakeDesktopBeeper();

class AlarmService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1500;
    // Slots looked at per cycle.
    static constexpr int kLooks = 10;
    // Kinds that speak (the seventh has no text).
    static constexpr int kSpokenKinds = 6;

    using Speaker = std::function<void(const QString&)>;

    AlarmService(std::unique_ptr<AlarmBeeper> beeper, Speaker speaker);
    ~AlarmService() override;

    void Start();
    void Stop();
    bool IsRunning() const { return timer_.isActive(); }
    // One cycle; false (and the service stops) when the beep type is below 0.
    bool Cycle();

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    std::unique_ptr<AlarmBeeper> beeper_;
    Speaker speaker_;
    QBasicTimer timer_;
    int position_ = 0;
};
