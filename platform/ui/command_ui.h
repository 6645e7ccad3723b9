#pragma once
// The command-update object of a menu item: while a menu is about to show,
// each of its command items is offered to the command target, which
// enables, checks or renames it. A menu item's command id is its action's
// data (an unsigned integer); separators and submenus carry none.

#include <QtCore/QString>

#include "platform/core/value_types.h"

class QAction;
class QMenu;

class CCmdUI {
public:
    UINT id = 0;
    QMenu* menu = nullptr;     // the menu being updated
    QMenu* subMenu = nullptr;  // the item's own submenu, when it has one
    int index = 0;             // the item's position in the menu
    int indexMax = 0;          // the menu's item count
    bool enableChanged = false;

    QAction* Action() const;
    void Enable(bool on = true);
    void SetCheck(int check = 1);
    void SetText(const QString& text);
};

// A receiver of command updates: true when it has a handler for the id.
class CmdUpdateTarget {
public:
    virtual ~CmdUpdateTarget() = default;
    virtual bool OnUpdateCommand(CCmdUI& ui) = 0;
    // Items without a handler are disabled (the frame's own setting).
    bool autoMenuEnable = true;
};

// The command id of an action (0 for none).
UINT CommandIdOf(const QAction* action);
void SetCommandId(QAction* action, UINT id);

// Offers every command item of the menu and of its submenus to the target.
void UpdateMenuCommands(QMenu* menu, CmdUpdateTarget* target);
