#pragma once
// The context menu built at run time: shown at a screen point, its items
// brought up to date by the command target before it shows, a right click
// choosing an item as a left click does, and the chosen command posted as
// a command message (0x111, the id in wparam) to the window given to Show
// instead of the main frame. Callers create it with new and never delete
// it: it deletes itself when it closes.
//
// A click chooses an item (of the menu or of a submenu) only once the
// pointer has rested on that item for kSettleMs: a click that comes at once
// is one meant for what the user saw there before, such as the chart under
// a menu that the display has not shown yet, and closes the menu unchosen.
// Keys choose as ever.

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

#include "platform/core/value_types.h"

class CmdUpdateTarget;

class ZuPopupMenuBar;

class ZuPopupMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr uint32_t kWmCommand = 0x111;
    static constexpr int kSettleMs = 200;

    ZuPopupMenu();
    ~ZuPopupMenu() override;

    // Copies the items of `menu` (its actions, submenus included) into the
    // popup and shows it at (x, y). Commands go to `target`; its nearest
    // object (itself or a parent) that is a CmdUpdateTarget updates the
    // items. FALSE without a menu.
    BOOL Show(QObject* target, int x, int y, QMenu* menu);
    // Routes a command: posted to the target; FALSE without one.
    BOOL OnCmdMsg(UINT id);

    QObject* GetTarget() const { return target_; }
    ZuPopupMenuBar* GetMenuBar() const { return bar_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The submenus' presses, held to the same rule as the menu's own.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAboutToShow();
    void OnTriggered(QAction* action);
    // Notes when the pointer or the keys made an item of `menu` current,
    // for it and its submenus.
    void WatchHovers(QMenu* menu);
    // Whether a press at `at` of `menu` may go on to choose: anywhere but
    // on an item, or on the item current for kSettleMs.
    bool PressTakes(QMenu* menu, const QPoint& at) const;

    QPointer<QObject> target_;
    ZuPopupMenuBar* bar_ = nullptr;
};

// The popup's item-updating part: updates the items through the target's
// handlers unless told not to or while the menu is not shown.
class ZuPopupMenuBar {
public:
    explicit ZuPopupMenuBar(ZuPopupMenu* menu) : menu_(menu) {}
    void OnIdleUpdateCmdUI();
    bool noUpdate = false;

private:
    ZuPopupMenu* menu_;
};

// The nearest command-update target of an object (itself or a parent).
CmdUpdateTarget* FindCmdUpdateTarget(QObject* object);
