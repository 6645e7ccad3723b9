#pragma once
// What the project asks of its display modes: made by class name
// ("QemDispMode"), written for a copy, rebuilt from and applied to the
// project's layers. The display-mode class installs these at start-up;
// until it does, a project has no current display mode and keeps no
// display modes (every aggregate skips the absent member).

#include <memory>

class CFile;
class QemBase;
class QemMgr;

struct ProjectDispModeOps {
    // The binary form of a mode (flags as the writer takes them).
    int (*writeBody)(QemBase& mode, CFile& file, int flags) = nullptr;
    // Rebuilds the mode's per-layer list from the project's layers.
    void (*initFromProject)(QemBase& mode, QemMgr& project, int visibleOnly) = nullptr;
    // Applies the mode's per-layer entries to the project's layers.
    void (*applyToLayers)(QemBase& mode, QemMgr& project, int rebuild) = nullptr;
};

void SetProjectDispModeOps(const ProjectDispModeOps& ops);
const ProjectDispModeOps& GetProjectDispModeOps();
// A new display mode, or null while the class is not registered.
std::unique_ptr<QemBase> MakeProjectDispMode();
