#include "util/ui/zu_track.h"

#include <QtCore/QHash>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

ZuTrack* g_top = nullptr;
bool g_popGuard = false;
int g_startResult = 0;

// Guards only the deletion queue. Re-entrant: PopActive flushes while it
// holds the lock.
std::recursive_mutex& ToolLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::vector<ZuTrack*>& DeletionQueue()
{
    static std::vector<ZuTrack*> queue;
    return queue;
}

QHash<QString, ZuTrack::Factory>& Registry()
{
    static QHash<QString, ZuTrack::Factory> registry;
    return registry;
}

bool HaveWidgetApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

ZuTrack::ZuTrack(int level) : level_(level) {}

ZuTrack::~ZuTrack()
{
    magic_ = 0;
    if (g_top == this) {
        g_top = next_;
    } else {
        for (ZuTrack* t = g_top; t; t = t->next_) {
            if (t->next_ == this) {
                t->next_ = next_;
                break;
            }
        }
    }
    next_ = nullptr;
    std::lock_guard<std::recursive_mutex> guard(ToolLock());
    auto& queue = DeletionQueue();
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
}

void ZuTrack::End()
{
    if (HaveWidgetApplication()) {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    }
    busy_ = false;
}

void ZuTrack::Cancel()
{
    End();
    PopActive();
}

ZuTrack* ZuTrack::GetActive() { return g_top; }

bool ZuTrack::Push(std::unique_ptr<ZuTrack>& tool)
{
    if (!tool) return false;
    ZuTrack* const incoming = tool.get();
    ZuTrack* const top = g_top;
    if (!top) {
        incoming->next_ = nullptr;
        g_top = tool.release();
        return true;
    }
    if (top->busy_) return false;
    if (top->level_ == kLevelCoverable || top->level_ < incoming->level_) {
        top->Suspend();
        incoming->next_ = top;
        g_top = tool.release();
        return true;
    }
    if (top->level_ > incoming->level_) return false;

    // Same level: the top is replaced. It is unlinked before its End runs
    // and queued rather than deleted, because the push may come from inside
    // one of its own handlers. A pop from inside that End would pop the
    // newcomer, so the pop guard holds meanwhile.
    if (!top->CanEnd()) return false;
    incoming->next_ = top->next_;
    top->next_ = nullptr;
    g_top = tool.release();
    const bool guard = g_popGuard;
    g_popGuard = true;
    top->End();
    g_popGuard = guard;
    Enqueue(top);
    return true;
}

ZuTrack* ZuTrack::PushOrBeep(std::unique_ptr<ZuTrack> tool)
{
    ZuTrack* const raw = tool.get();
    if (Push(tool)) return raw;
    if (HaveWidgetApplication()) QApplication::beep();
    return nullptr;
}

void ZuTrack::SetStartResult(int result) { g_startResult = result; }

int ZuTrack::GetStartResult() { return g_startResult; }

int ZuTrack::StartTool(std::unique_ptr<ZuTrack> tool, const CStringArray& args, int param)
{
    if (!tool) return 0;
    tool->SetArgs(args);
    tool->SetParam(param);
    ZuTrack* const started = PushOrBeep(std::move(tool));
    if (!started) return 0;
    started->Start();
    return g_startResult;
}

void ZuTrack::PopActive()
{
    if (!g_top || g_popGuard) return;
    g_popGuard = true;
    ZuTrack* const popped = g_top;
    ZuTrack* const below = popped->next_;
    popped->End();
    popped->MarkDone();
    g_top = below;
    popped->next_ = nullptr;
    if (below) below->Resume();
    {
        std::lock_guard<std::recursive_mutex> guard(ToolLock());
        // Flushed before the popped tool is queued: it may still be running
        // the handler that popped it.
        if (!g_top) FlushDeleted();
        DeletionQueue().push_back(popped);
    }
    g_popGuard = false;
}

void ZuTrack::EndAll()
{
    // A pop refused (one already under way, called from a tool's ending)
    // ends the loop instead of spinning on the same tool.
    for (ZuTrack* top = g_top; top; top = g_top) {
        PopActive();
        if (g_top == top) break;
    }
}

void ZuTrack::Enqueue(ZuTrack* tool)
{
    std::lock_guard<std::recursive_mutex> guard(ToolLock());
    DeletionQueue().push_back(tool);
}

void ZuTrack::FlushDeleted()
{
    std::lock_guard<std::recursive_mutex> guard(ToolLock());
    auto& queue = DeletionQueue();
    while (!queue.empty()) {
        ZuTrack* const tool = queue.front();
        queue.erase(queue.begin());
        delete tool;
    }
}

int ZuTrack::DeletionQueueSize()
{
    std::lock_guard<std::recursive_mutex> guard(ToolLock());
    return int(DeletionQueue().size());
}

void ZuTrack::RegisterClass(const QString& className, Factory factory)
{
    Registry().insert(className, std::move(factory));
}

bool ZuTrack::IsRegistered(const QString& className)
{
    const auto it = Registry().constFind(className);
    return (it != Registry().constEnd() && *it) || className == QLatin1String("ZuTrack");
}

std::unique_ptr<ZuTrack> ZuTrack::CreateObject(const QString& className)
{
    const auto it = Registry().constFind(className);
    if (it != Registry().constEnd() && *it) return (*it)();
    if (className == QLatin1String("ZuTrack")) return std::make_unique<ZuTrack>(0);
    return nullptr;
}
