/*
 * Maps id ranges to callbacks and walks a list of such maps until one takes the id. CommandRoute
 * asks its targets in order, both to run a command and to refresh a menu item's state.
 * InstallAccelerators feeds ids from keys into the given send function.
 */
#include "platform/ui/command_map.h"

#include <QtGui/QAction>
#include <QtWidgets/QWidget>

void CommandMap::On(UINT first, UINT last, Handler handler)
{
    handlers_.push_back({first, last, std::move(handler)});
}

void CommandMap::OnUpdate(UINT first, UINT last, Updater updater)
{
    updaters_.push_back({first, last, std::move(updater)});
}

bool CommandMap::Run(UINT id) const
{
    // The first entry in map order wins, as in a message map.
    for (const auto& e : handlers_) {
        // Both ends of a range count, and an entry with an empty function is passed over. With
        // 100-109 added before 105, id 105 runs the range's handler. A handler must not add to
        // this map, since growth could move the entry being called.
        if (id >= e.first && id <= e.last && e.call) {
            e.call(id);
            return true;
        }
    }
    return false;
}

bool CommandMap::RunUpdate(CCmdUI& ui) const
{
    for (const auto& e : updaters_) {
        if (ui.id >= e.first && ui.id <= e.last && e.call) {
            e.call(ui);
            return true;
        }
    }
    return false;
}

bool CommandMap::Maps(UINT id) const
{
    for (const auto& e : handlers_)
        if (id >= e.first && id <= e.last && e.call) return true;
    return false;
}

bool CommandRoute::Dispatch(UINT id) const
{
    for (const CommandMap* map : targets_)
        if (map && map->Run(id)) return true;
    return false;
}

bool CommandRoute::OnUpdateCommand(CCmdUI& ui)
{
    // The updaters of all targets are tried before any plain handler counts, so an updater in the
    // last target beats a mere handler in the first.
    for (const CommandMap* map : targets_)
        if (map && map->RunUpdate(ui)) return true;
    // An item with a command handler but no update handler stays enabled.
    for (const CommandMap* map : targets_)
        if (map && map->Maps(ui.id)) {
            ui.Enable(true);
            return true;
        }
    return false;
}

std::vector<QAction*> InstallAccelerators(QWidget* window, const std::vector<Accelerator>& table,
                                          const std::function<void(UINT)>& send)
{
    std::vector<QAction*> actions;
    if (!window) return actions;
    for (const Accelerator& a : table) {
        auto* action = new QAction(window);
        action->setShortcut(a.key);
        action->setShortcutContext(Qt::WindowShortcut);
        SetCommandId(action, a.id);
        const UINT id = a.id;
        // The lambda copies send and the id because it may outlive the table and the caller's
        // arguments.
        QObject::connect(action, &QAction::triggered, window, [send, id] { send(id); });
        window->addAction(action);
        actions.push_back(action);
    }
    return actions;
}
