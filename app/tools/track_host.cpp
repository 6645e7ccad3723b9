/*
 * Gives the map tools one host object: the one passed to SetTrackHost, or else a shell host built
 * on first use that asks the main frame and Qt on each call. What the shell host keeps between
 * calls is a clock and a table of timers keyed by view and timer id. SetTimer writes the tool into
 * that table, the timeout looks it up again, and KillTimer and ForgetTool clear it. A tool must go
 * through ForgetTool before it is deleted, or a running timer would call a dangling pointer.
 */
#include "app/tools/track_host.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <utility>

#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/qem_track.h"
#include "util/ui/zu_res_modules.h"

namespace {

// The shell's answers: the main frame's active view and its document.
class ShellTrackHost : public TrackHost {
public:
    ViewDocument* ActiveDocument() override
    {
        CKiv2View* view = ActiveView();
        return view ? view->GetDocument() : nullptr;
    }
    CKiv2View* ActiveView() override { return GetActiveView(); }
    std::vector<CKiv2View*> Views(ViewDocument* doc) override
    {
        std::vector<CKiv2View*> views;
        if (!doc) return views;
        // The active view first; the program shows one view per document.
        if (CKiv2View* active = ActiveView(); active && active->GetDocument() == doc) views.push_back(active);
        // This scan meets the active view a second time, so the find test is what keeps it from
        // being listed twice.
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* view = qobject_cast<CKiv2View*>(widget);
            if (view && view->GetDocument() == doc &&
                std::find(views.begin(), views.end(), view) == views.end())
                views.push_back(view);
        }
        return views;
    }
    void SetStatusText(CKiv2View* near, int pane, const QString& text, COLORREF colour) override
    {
        // A null view, or one without a frame, falls back to the main frame; with neither, the
        // text is dropped.
        CMainFrame* frame = near ? near->GetMainFrame() : nullptr;
        if (!frame) frame = GetMainFrame();
        if (frame) frame->SetStatusText(pane, text, colour);
    }
    void Beep() override { QApplication::beep(); }
    uint32_t TickCount() override
    {
        // The clock starts at the first call, which returns about 0. The cast keeps the low 32
        // bits, so the count wraps after 2^32 ms, about 49.7 days.
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return uint32_t(clock.elapsed());
    }
    void SetTimer(CKiv2View* view, int id, int ms, QemTrack* tool) override
    {
        if (!view) return;
        Entry& entry = timers_[{view, id}];
        // The view owns the timer, so the QPointer turns null when the view dies, and a later view
        // at the same address gets a new timer here. The timeout is connected once per timer and
        // reads the tool when it fires.
        if (!entry.timer) {
            entry.timer = new QTimer(view);
            entry.timer->setSingleShot(true);
            QObject::connect(entry.timer, &QTimer::timeout, view, [this, view, id] {
                auto it = timers_.find({view, id});
                if (it == timers_.end() || !it->tool) return;
                it->tool->OnTimer(view, id);
            });
        }
        entry.tool = tool;
        entry.timer->start(ms);
    }
    void KillTimer(CKiv2View* view, int id) override
    {
        auto it = timers_.find({view, id});
        if (it == timers_.end()) return;
        if (it->timer) it->timer->stop();
        // The entry and its timer stay for the next SetTimer; the null tool makes the timeout
        // handler do nothing.
        it->tool = nullptr;
    }
    void ForgetTool(QemTrack* tool) override
    {
        for (Entry& entry : timers_) {
            if (entry.tool != tool) continue;
            if (entry.timer) entry.timer->stop();
            entry.tool = nullptr;
        }
    }
    QString LoadString(int id) override { return ZuResModules::Instance().LoadString(id); }
    QPoint CursorPos() override { return QCursor::pos(); }
    void SetCursorPos(const QPoint& pos) override { QCursor::setPos(pos); }

private:
    struct Entry {
        QPointer<QTimer> timer;
        QemTrack* tool = nullptr;
    };
    QMap<std::pair<CKiv2View*, int>, Entry> timers_;
};

TrackHost* g_host = nullptr;

}  // namespace

TrackHost& GetTrackHost()
{
    if (g_host) return *g_host;
    static ShellTrackHost shell;
    return shell;
}

void SetTrackHost(TrackHost* host) { g_host = host; }
