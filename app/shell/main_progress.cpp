/*
 * Shows the progress of long work in a status bar pane and turns Escape into a stop request. Begin
 * saves the message pane's text and claims the progress pane; SetPos draws each report and, unless
 * the frame already asks to stop, polls the key; End releases the pane and puts the text back. Bar
 * and clock data live in the frame's per-pane state, while the stop flag and saved texts belong to
 * each object. Work without a known size uses a timer that moves a strip instead.
 */
#include "app/shell/main_progress.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <cmath>

#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/qem_status_bar.h"
#include "platform/core/crt_format.h"
#include "platform/core/posted_messages.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"

namespace {

// An empty clock selects the platform counter, and frequency is then ignored.
struct ClockState {
    ProgressClock clock;
    int64_t frequency = 0;
};

ClockState& Clock()
{
    static ClockState state;
    return state;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double x) { return int(x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5)); }

}  // namespace

// Count and frequency must come from the same source, so both are replaced together. A pane
// already started keeps the old clock's start count until it is restarted.
void SetProgressClock(ProgressClock clock, int64_t frequency)
{
    Clock().clock = std::move(clock);
    Clock().frequency = frequency;
}

int64_t ProgressClockCount() { return Clock().clock ? Clock().clock() : PerformanceCounter(); }

int64_t ProgressClockFrequency() { return Clock().clock ? Clock().frequency : PerformanceFrequency(); }

QString FormatProgressTimes(const QString& prefix, int64_t elapsedMs, int64_t totalMs, bool japanese)
{
    // Drops the milliseconds: 90061000 ms is 90061 s, shown as 25:01:01.
    const auto split = [](int64_t ms, int& h, int& m, int& s) {
        const int64_t seconds = ms / 1000;
        h = int(seconds / 3600);  // days count as 24 hours each
        m = int(seconds / 60 % 60);
        s = int(seconds % 60);
    };
    int eh = 0, em = 0, es = 0, th = 0, tm = 0, ts = 0;
    split(elapsedMs, eh, em, es);
    split(totalMs, th, tm, ts);
    if (japanese)
        return TextFormat(u"%s経過 %2d:%02d:%02d   推定所要 %2d:%02d:%02d", prefix, eh, em, es, th, tm, ts);
    return TextFormat(u"%sElapsed %2d:%02d:%02d  Total Estimated %2d:%02d:%02d", prefix, eh, em, es, th, tm,
                      ts);
}

// --- CMainProgress ---

CMainProgress::CMainProgress() : lastPump_(TickCount()) {}

CMainProgress::~CMainProgress()
{
    // The timer's handler uses this object, so the timer goes first. The End below does nothing
    // harmful after an explicit End, since begun_ is false and the text stack is empty.
    delete timer_;
    timer_ = nullptr;
    CMainFrame* frame = GetMainFrame();
    if (frame && frame->GetStatusBar()) End();
}

std::unique_ptr<ZuProgress> CMainProgress::CreateChild()
{
    auto child = std::make_unique<CMainProgress>();
    child->SetConfirmStop(confirmStop_);
    // A child of pane 3 gets pane 4, which is out of range: its Begin and SetPos return 0 and draw
    // nothing.
    child->progressPane_ = progressPane_ + 1;
    return child;
}

int CMainProgress::Begin(int flags, int showText, int barColour, int barEndColour, int textColour)
{
    stop_ = 0;
    CMainFrame* frame = GetMainFrame();
    if (!PaneInRange(progressPane_) || !frame) return 0;
    // Saved before the frame touches the pane, and kept even if the frame refuses, so End has a
    // text to pop either way.
    PushMessage();
    // Bit 16 asks for confirmation and the low four bits are the style: 18 means style 2 with
    // confirmation.
    confirmStop_ = (flags & 16) ? 1 : 0;
    const int begun = frame->BeginPaneProgress(progressPane_, flags & 15, showText, COLORREF(barColour),
                                               COLORREF(barEndColour), COLORREF(textColour));
    begun_ = begun != 0;
    return begun;
}

void CMainProgress::End()
{
    CMainFrame* frame = GetMainFrame();
    if (!PaneInRange(progressPane_) || !frame) return;
    // Only the progress that holds the pane ends it, once.
    if (messages_.size() <= 1 && begun_) {
        frame->EndPaneProgress(progressPane_);
        begun_ = false;
    }
    PopMessage();
}

void CMainProgress::RestartClock(int /*arg*/)
{
    if (!PaneInRange(progressPane_)) return;
    PaneProgressState& state = CMainFrame::PaneState(progressPane_);
    state.startCount = ProgressClockCount();
    state.frequency = ProgressClockFrequency();
    // A frequency of 0, the default of SetProgressClock, leaves the clock marked invalid.
    state.clockValid = state.frequency > 0 ? 1 : 0;
}

// 0.125 becomes 12.5 and is reported as 13 of 100.
int CMainProgress::SetFraction(double fraction) { return SetPos(RoundHalfAway(fraction * 100), 100); }

int CMainProgress::SetPos(int pos, int total)
{
    CMainFrame* frame = GetMainFrame();
    if (!PaneInRange(progressPane_) || !frame) return 0;
    const int old = stop_;
    int r = frame->SetPaneProgress(progressPane_, pos, total, messagePane_);
    if (!r) r = CheckStopKey();
    // Asks only for the first stop. Any answer but Yes clears the request and leaves stop_ at 0,
    // so a later Escape asks again.
    if (r && !old && confirmStop_) {
        const int answer = KivMessageBox(QStringLiteral("処理を中止しますか？"),
                                         MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION, kConfirmSeconds);
        if (answer != IDYES) r = 0;
    }
    // r answers for this report alone; stop_ accumulates, so IsCancelled still reports a stop
    // accepted earlier.
    stop_ |= r;
    return r;
}

void CMainProgress::SetText(const QString& text)
{
    CMainFrame* frame = GetMainFrame();
    // A null text is ignored, while an empty one that is not null clears the pane.
    if (text.isNull() || !PaneInRange(progressPane_) || !frame) return;
    CMainFrame::PaneState(progressPane_).paneText = text;
    frame->SetStatusText(progressPane_ + 1, text);
}

int CMainProgress::IsCancelled()
{
    // Once set, the flag is returned without polling again. The confirmation question belongs to
    // SetPos; a key found here counts at once.
    if (!stop_) stop_ = CheckStopKey();
    return stop_;
}

void CMainProgress::SetMessage(const QString& text)
{
    CMainFrame* frame = GetMainFrame();
    if (text.isNull() || !PaneInRange(messagePane_) || !frame) return;
    CMainFrame::PaneState(messagePane_).paneText = text;
    // Each pane can show times behind this prefix, so pane 0's message is copied to all four.
    if (messagePane_ == 0)
        for (int i = 0; i < 4; ++i) CMainFrame::PaneState(i).messagePrefix = text;
    frame->SetStatusText(messagePane_ + 1, text);
}

int CMainProgress::GetMessage(QString& out)
{
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->GetStatusBar()) return 0;
    out = frame->GetStatusBar()->GetPaneText(messagePane_);
    return 1;
}

void CMainProgress::PushMessage()
{
    QString text;
    // On failure text stays empty and is pushed anyway, keeping pushes and pops in pairs.
    GetMessage(text);
    messages_.append(text);
}

void CMainProgress::PopMessage()
{
    if (messages_.isEmpty()) return;
    // Taken off before the frame is checked, so the stack shrinks even when no status bar can show
    // the text.
    const QString text = messages_.takeLast();
    if (CMainFrame* frame = GetMainFrame(); frame && frame->GetStatusBar())
        frame->GetStatusBar()->SetPaneText(messagePane_, text, TRUE);
}

int CMainProgress::CheckStopKey()
{
    CMainFrame* frame = GetMainFrame();
    // Keys reach the program only as events: dispatch what waits (input
    // that would start new work is dropped by the pump), not too often.
    const uint32_t now = TickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 4294967290 to 100 gives 106, so
    // events are pumped.
    if (now - lastPump_ >= uint32_t(kPumpIntervalMs)) {
        // Set before pumping, so a handler that reports progress itself does not pump again at
        // once.
        lastPump_ = now;
        MessagePump::PumpPending(0);
        // Dispatched events may have closed the frame, so the old pointer cannot be reused.
        frame = GetMainFrame();
    }
    if (!frame || !frame->TakeStopKey()) return 0;
    // An Escape typed while another program has the keyboard does not stop
    // the work.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        // The activation state changes through events, so waiting ones are dispatched before the
        // key is rejected.
        MessagePump::PumpPending(0);
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) return 0;
    }
    return 1;
}

int CMainProgress::StartAnimation(int /*arg*/)
{
    if (!Begin(PaneProgressState::kBusyStrip, 1, -1, -1, -1)) return 0;
    const int interval =
        ZuProfile::GetInt(QStringLiteral("QemStatusBar"), QStringLiteral("WaitProgInterval"), 100);
    step_ = ZuProfile::GetInt(QStringLiteral("QemStatusBar"), QStringLiteral("WaitProgStep"), 4);
    phase_ = 25;
    // A repeated start replaces the timer; two would advance the phase twice per interval.
    delete timer_;
    timer_ = new QTimer;
    QObject::connect(timer_, &QTimer::timeout, [this] { AnimationStep(); });
    // A setting of 0 would fire on every pass of the event loop, so the minimum is 1 ms.
    timer_->start(std::max(1, interval));
    return 1;
}

void CMainProgress::AnimationStep()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->GetStatusBar() || !PaneInRange(progressPane_)) {
        delete timer_;
        timer_ = nullptr;
        return;
    }
    // Draws before advancing: with the default step the phases are 25, 29, 33.
    frame->GetStatusBar()->DrawWaitStrip(progressPane_, phase_);
    phase_ += step_;
}

// --- CWaitProgress ---

CWaitProgress::CWaitProgress(int pane, const QString& message, int startArg)
    : wait_(std::make_unique<ZuLongWork>(nullptr, ZuLongWork::kCursor))
{
    progress_ = std::make_unique<CMainProgress>();
    // The pane must be chosen before the start, because Begin claims whichever pane is set.
    progress_->SetPane(pane);
    progress_->StartAnimation(startArg);
    // Set after the start, so that the text saved by Begin is the earlier one, not this message.
    if (!message.isEmpty()) progress_->SetMessage(message);
}

CWaitProgress::~CWaitProgress()
{
    // Ends the strip and restores the text while the wait object still exists.
    progress_.reset();
    wait_.reset();
}
