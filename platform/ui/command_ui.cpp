/*
 * Walks a menu and its submenus and lets a target set the state of each command item. For each
 * item a fresh CCmdUI carries the id and position, and its setters find the action again through
 * menu and index.
 */
#include "platform/ui/command_ui.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

QAction* CCmdUI::Action() const
{
    if (!menu) return nullptr;
    const QList<QAction*> actions = menu->actions();
    return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

void CCmdUI::Enable(bool on)
{
    if (QAction* a = Action()) a->setEnabled(on);
    // Set for on and off alike, and even without an action: it records that a handler decided the
    // state, which keeps UpdateMenuCommands from disabling the item.
    enableChanged = true;
}

void CCmdUI::SetCheck(int check)
{
    if (QAction* a = Action()) {
        // The item stays checkable afterwards; SetCheck(0) just clears the mark.
        a->setCheckable(true);
        a->setChecked(check != 0);
    }
}

void CCmdUI::SetText(const QString& text)
{
    if (QAction* a = Action()) a->setText(text);
}

UINT CommandIdOf(const QAction* action) { return action ? action->data().toUInt() : 0; }

void SetCommandId(QAction* action, UINT id)
{
    if (action) action->setData(id);
}

void UpdateMenuCommands(QMenu* menu, CmdUpdateTarget* target)
{
    if (!menu || !target) return;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        // A submenu's items follow the same rules (a popup's submenus are
        // never updated on their own).
        if (a->menu()) {
            UpdateMenuCommands(a->menu(), target);
            continue;
        }
        if (a->isSeparator() || CommandIdOf(a) == 0) continue;
        CCmdUI ui;
        ui.id = CommandIdOf(a);
        ui.menu = menu;
        ui.index = i;
        ui.indexMax = int(actions.size());
        const bool handled = target->OnUpdateCommand(ui);
        // This only disables. A handled item whose handler does not call Enable keeps the state it
        // had before.
        if (!handled && !ui.enableChanged && target->autoMenuEnable) a->setEnabled(false);
    }
}
