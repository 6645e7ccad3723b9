/*
 * Shows the wait cursor and watches the stop key while a scope object lives. Nested objects share
 * two depth counters, so the interface is told only when a counter leaves or returns to zero. Each
 * object notes what it raised, and its destructor lowers only that.
 */
#include "util/core/zu_long_work.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include "util/core/zu_progress.h"

namespace {

// Touched on the user-interface thread only.
ZuWaitUi* g_ui = nullptr;
int g_cursorDepth = 0;
int g_stopKeyDepth = 0;

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void ZuSetWaitUi(ZuWaitUi* ui)
{
    g_ui = ui;
    g_cursorDepth = 0;
    g_stopKeyDepth = 0;
}

ZuWaitUi* ZuGetWaitUi() { return g_ui; }

ZuLongWork::ZuLongWork(ZuProgress* progress, unsigned what) : progress_(progress)
{
    // Nothing is raised off the interface thread, so the destructor leaves the unlocked counters
    // alone there too.
    if (!g_ui || !OnUiThread()) return;
    if (what & kCursor) {
        cursor_ = true;
        if (g_cursorDepth++ == 0) g_ui->SetWaitCursor(true);
    }
    // With a progress object StopRequested asks that, so the key needs no watch.
    if ((what & kStopKey) && !progress) {
        stopKey_ = true;
        if (g_stopKeyDepth++ == 0) g_ui->WatchStopKey(true);
    }
}

ZuLongWork::~ZuLongWork()
{
    // The interface may have been removed meanwhile (end of the program).
    if (stopKey_ && g_stopKeyDepth > 0 && --g_stopKeyDepth == 0 && g_ui) g_ui->WatchStopKey(false);
    if (cursor_ && g_cursorDepth > 0 && --g_cursorDepth == 0 && g_ui) g_ui->SetWaitCursor(false);
}

bool ZuLongWork::StopRequested() const
{
    if (progress_) return progress_->IsCancelled() != 0;
    return g_stopKeyDepth > 0 && g_ui && OnUiThread() && g_ui->StopKeyPressed();
}
