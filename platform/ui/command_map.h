#pragma once
// Command routing of the program's windows: a command id (from a menu, an
// accelerator, a bar's button or a posted command message) goes to the
// first target that maps it, in the route's order (view, document, frame,
// application); update handlers set the state of menu items the same way.

#include <QtGui/QKeySequence>
#include <functional>
#include <vector>

#include "platform/core/value_types.h"
#include "platform/ui/command_ui.h"

class QAction;
class QWidget;

// One target's handlers by id range.
class CommandMap {
public:
    using Handler = std::function<void(UINT id)>;
    using Updater = std::function<void(CCmdUI& ui)>;

    void On(UINT first, UINT last, Handler handler);
    void On(UINT id, Handler handler) { On(id, id, std::move(handler)); }
    void OnUpdate(UINT first, UINT last, Updater updater);
    void OnUpdate(UINT id, Updater updater) { OnUpdate(id, id, std::move(updater)); }

    // The handler of the id ran; false when the map has none.
    bool Run(UINT id) const;
    bool RunUpdate(CCmdUI& ui) const;
    bool Maps(UINT id) const;

private:
    template <typename F>
    struct Entry {
        UINT first;
        UINT last;
        F call;
    };
    std::vector<Entry<Handler>> handlers_;
    std::vector<Entry<Updater>> updaters_;
};

// The targets in routing order; the maps must outlive the route.
class CommandRoute : public CmdUpdateTarget {
public:
    void SetTargets(std::vector<const CommandMap*> targets) { targets_ = std::move(targets); }
    void AddTarget(const CommandMap* target) { targets_.push_back(target); }
    // The first target mapping the id runs it; false when none does.
    bool Dispatch(UINT id) const;
    bool OnUpdateCommand(CCmdUI& ui) override;

private:
    std::vector<const CommandMap*> targets_;
};

// An accelerator table: keys that send command ids.
struct Accelerator {
    QKeySequence key;
    UINT id;
};

// Adds one window-wide action per accelerator to the widget; a key sends
// its id through send.
std::vector<QAction*> InstallAccelerators(QWidget* window, const std::vector<Accelerator>& table,
                                          const std::function<void(UINT)>& send);
