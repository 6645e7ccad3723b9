#pragma once
// The engine's change notifications: one process-wide hook (none unless the
// application installs one at start-up) and a notification level that
// readers lower while they build objects, so that objects made and changed
// while a file is read report nothing.

#include <cstdint>

// (kind, object id, project id or argument, level, a, b) -> the hook's answer.
using QemNotifyHook = int (*)(int32_t kind, int32_t objectId, int32_t projectId, int32_t level, int64_t a,
                              int64_t b);

// Installs the hook (null removes it); answers the previous one.
QemNotifyHook SetQemNotifyHook(QemNotifyHook hook);

// The current level: 1 at start; 0 stops every notification.
int32_t QemNotifyLevel();

// Hands a change report to the hook when one is installed, the current
// level is above 0 and at least `level`; answers the hook's result, 0
// otherwise.
int QemNotify(int32_t kind, int32_t objectId, int32_t projectId, int32_t level, int64_t a = 0, int64_t b = 0);

// The fixed kinds and levels that callers use.
int QemNotifyKind10Level41(int32_t objectId, int32_t argument, int64_t a, int64_t b);
int QemNotifyKind2Level33(int32_t objectId, int32_t projectId, int64_t elementKind, int64_t element);
int QemNotifyKind2Level35(int32_t objectId, int32_t projectId, int64_t elementKind, int64_t element);

// Sets the notification level for its lifetime; nested scopes restore the
// levels in reverse order. Every binary reader of an engine class opens one
// with level 0. User-interface thread only.
class ProgressLevelScope {
public:
    explicit ProgressLevelScope(int32_t level);
    ~ProgressLevelScope();
    ProgressLevelScope(const ProgressLevelScope&) = delete;
    ProgressLevelScope& operator=(const ProgressLevelScope&) = delete;
};
