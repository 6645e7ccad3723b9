/*
 * Passes change reports to one installed hook, filtered by a process-wide level.
 * ProgressLevelScope sets that level and keeps the earlier ones on a shared stack, so scopes must
 * end in the reverse order of their start. None of this state is locked.
 */
#include "engine/base/qem_notify.h"

#include <vector>

namespace {

QemNotifyHook g_hook = nullptr;
int32_t g_level = 1;

std::vector<int32_t>& SavedLevels()
{
    static std::vector<int32_t> saved;
    return saved;
}

}  // namespace

QemNotifyHook SetQemNotifyHook(QemNotifyHook hook)
{
    QemNotifyHook previous = g_hook;
    g_hook = hook;
    return previous;
}

int32_t QemNotifyLevel() { return g_level; }

int QemNotify(int32_t kind, int32_t objectId, int32_t projectId, int32_t level, int64_t a, int64_t b)
{
    // At level 1 a report of level 1 passes and one of level 33 does not; at level 0 even a level
    // 0 report is stopped.
    if (!g_hook || g_level <= 0 || g_level < level) return 0;
    return g_hook(kind, objectId, projectId, level, a, b);
}

int QemNotifyKind10Level41(int32_t objectId, int32_t argument, int64_t a, int64_t b)
{
    return QemNotify(10, objectId, argument, 41, a, b);
}

int QemNotifyKind2Level33(int32_t objectId, int32_t projectId, int64_t elementKind, int64_t element)
{
    return QemNotify(2, objectId, projectId, 33, elementKind, element);
}

int QemNotifyKind2Level35(int32_t objectId, int32_t projectId, int64_t elementKind, int64_t element)
{
    return QemNotify(2, objectId, projectId, 35, elementKind, element);
}

ProgressLevelScope::ProgressLevelScope(int32_t level)
{
    SavedLevels().push_back(g_level);
    g_level = level;
}

ProgressLevelScope::~ProgressLevelScope()
{
    auto& saved = SavedLevels();
    if (saved.empty()) return;
    g_level = saved.back();
    saved.pop_back();
}
