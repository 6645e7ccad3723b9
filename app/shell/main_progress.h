#pragma once
// The progress that the application hands to long operations: a bar,
// elapsed and estimated times or a moving busy strip in a pane of the main
// frame's status bar, the covered pane texts put back at the end, and the
// Escape key as a stop request (optionally confirmed by the user).
//
// Qt paints widgets only on the interface thread, so the busy strip moves
// on an interface timer and at every report, and events are dispatched at
// reports (at most every kPumpIntervalMs) so that Escape and the strip are
// seen while the work holds the interface thread.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "util/core/zu_progress.h"

class QTimer;
class ZuLongWork;

// What a status pane's progress keeps (one per pane, process-wide).
struct PaneProgressState {
    static constexpr int kNone = 0;
    static constexpr int kBar = 1;
    static constexpr int kBarWithTimes = 2;
    static constexpr int kBusyStrip = 3;
    static constexpr int kNoValue = -999999;

    int style = kNone;
    int lastValue = kNoValue;  // last percentage, or the strip's phase
    int active = 0;
    int clockValid = 0;
    int64_t startCount = 0;
    int64_t frequency = 0;
    QString paneText;       // the pane's text before the progress
    QString messagePrefix;  // pane 0's text, shown before the times

    void Reset() { *this = PaneProgressState(); }
};

// The clock of the progress times: counts and counts per second. Tests set
// a fake one; null restores the monotonic clock.
using ProgressClock = std::function<int64_t()>;
void SetProgressClock(ProgressClock clock, int64_t frequency = 0);
int64_t ProgressClockCount();
int64_t ProgressClockFrequency();

// "%s経過 %2d:%02d:%02d   推定所要 %2d:%02d:%02d" (Japanese interface) or
// "%sElapsed %2d:%02d:%02d  Total Estimated %2d:%02d:%02d": hours count
// whole days as 24.
QString FormatProgressTimes(const QString& prefix, int64_t elapsedMs, int64_t totalMs, bool japanese);

class CMainProgress : public ZuProgress {
public:
    static constexpr int kPumpIntervalMs = 100;
    static constexpr int kConfirmSeconds = 10;

    CMainProgress();
    ~CMainProgress() override;

    std::unique_ptr<ZuProgress> CreateChild() override;
    int StartAnimation(int arg) override;
    int Begin(int flags, int showText, int barColour, int barEndColour, int textColour) override;
    void End() override;
    // q = count / 511; below 15 gives 15, else q's top bit with all lower bits set.
    unsigned GetUpdateMask(unsigned count) override { return UpdateMaskFor(count, 511, 15); }
    void RestartClock(int arg) override;
    int SetFraction(double fraction) override;
    int SetPos(int pos, int total) override;
    void SetText(const QString& text) override;
    int IsCancelled() override;
    void SetPane(int pane) override { progressPane_ = pane; }
    int GetPane() override { return progressPane_; }
    void SetMessage(const QString& text) override;
    int GetMessage(QString& out) override;
    void SetMessagePane(int pane) override { messagePane_ = pane; }
    int GetMessagePane() override { return messagePane_; }
    void PushMessage() override;
    void PopMessage() override;

    // 1 when Escape was pressed in the program since the last question.
    int CheckStopKey();
    // The busy strip's phase and timer (tests).
    bool IsAnimating() const { return timer_ != nullptr; }
    int AnimationPhase() const { return phase_; }
    // Advances the busy strip by one step (the timer's tick).
    void AnimationStep();

private:
    bool PaneInRange(int pane) const { return pane >= 0 && pane <= 3; }

    int progressPane_ = 1;
    int messagePane_ = 0;
    // This progress holds its pane (a begin that failed holds none).
    bool begun_ = false;
    QStringList messages_;
    QTimer* timer_ = nullptr;
    int phase_ = 25;
    int step_ = 4;
    uint32_t lastPump_;
};

// A wait cursor and a busy strip in a pane for the life of the object, for
// work without a known size.
class CWaitProgress {
public:
    explicit CWaitProgress(int pane = 1, const QString& message = {}, int startArg = 0);
    ~CWaitProgress();
    CWaitProgress(const CWaitProgress&) = delete;
    CWaitProgress& operator=(const CWaitProgress&) = delete;
    CMainProgress* Progress() const { return progress_.get(); }

private:
    std::unique_ptr<ZuLongWork> wait_;
    std::unique_ptr<CMainProgress> progress_;
};
