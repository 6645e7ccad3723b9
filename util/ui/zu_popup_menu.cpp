/*
 * Shows another menu's actions as a popup and sends the chosen command to a target object. Show
 * stores the target, takes over the actions and starts the hover clocks before popup(), whose
 * aboutToShow signal updates the items through that target. Presses pass through PressTakes, in
 * mousePressEvent for the menu itself and in eventFilter for its submenus. A triggered action ends
 * in OnCmdMsg, which posts its id.
 */
#include "util/ui/zu_popup_menu.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include "platform/core/posted_messages.h"
#include "platform/ui/command_ui.h"

CmdUpdateTarget* FindCmdUpdateTarget(QObject* object)
{
    // dynamic_cast because the target interface is looked for beside QObject, on whatever class
    // the object really has.
    for (QObject* o = object; o; o = o->parent())
        if (auto* t = dynamic_cast<CmdUpdateTarget*>(o)) return t;
    return nullptr;
}

ZuPopupMenu::ZuPopupMenu() : bar_(new ZuPopupMenuBar(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QMenu::aboutToShow, this, &ZuPopupMenu::OnAboutToShow);
    connect(this, &QMenu::triggered, this, &ZuPopupMenu::OnTriggered);
    connect(this, &QMenu::aboutToHide, this, [this] {
        // The owner repaints what the menu covered.
        if (auto* w = qobject_cast<QWidget*>(target_.data())) w->update();
    });
}

ZuPopupMenu::~ZuPopupMenu() { delete bar_; }

BOOL ZuPopupMenu::Show(QObject* target, int x, int y, QMenu* menu)
{
    if (!menu) return FALSE;
    target_ = target;
    // The actions are shared, not cloned, and keep their owner; the popup does not delete them.
    addActions(menu->actions());
    // Must follow addActions(), since the walk reaches only submenus of actions already present.
    WatchHovers(this);
    popup(QPoint(x, y));
    return TRUE;
}

namespace {

const char kHovered[] = "zuHoveredItem";
const char kHoveredAt[] = "zuHoveredAt";

qint64 NowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

}  // namespace

void ZuPopupMenu::WatchHovers(QMenu* menu)
{
    connect(menu, &QMenu::hovered, this, [menu](QAction* action) {
        // Further signals for the same item must not restart its clock, or a moving pointer would
        // never settle.
        if (menu->property(kHovered).value<QAction*>() == action) return;
        menu->setProperty(kHovered, QVariant::fromValue(action));
        menu->setProperty(kHoveredAt, NowMs());
    });
    // Submenus are separate QMenu objects that never reach the mouse overrides here, so their
    // events are filtered instead.
    if (menu != this) menu->installEventFilter(this);
    for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu(); sub && sub != menu) WatchHovers(sub);
}

bool ZuPopupMenu::PressTakes(QMenu* menu, const QPoint& at) const
{
    QAction* action = menu->actionAt(at);
    // Presses off the items go on to QMenu, which handles them as usual.
    if (!action || action->isSeparator()) return true;
    // An item made current at 1000 refuses a press at 1150 and takes one at 1200. Before any hover
    // the property holds no action, so the press is refused.
    return menu->property(kHovered).value<QAction*>() == action &&
           NowMs() - menu->property(kHoveredAt).toLongLong() >= kSettleMs;
}

bool ZuPopupMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && !PressTakes(menu, static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // Closes the whole popup, not just the submenu, and swallows the press so the submenu
            // never acts on it.
            close();
            return true;
        }
    }
    return QMenu::eventFilter(watched, event);
}

BOOL ZuPopupMenu::OnCmdMsg(UINT id)
{
    // The QPointer turns null when the target is destroyed while the menu is open, so the command
    // is then dropped.
    if (!target_ || id == 0) return FALSE;
    return PostMessageTo(target_, kWmCommand, uintptr_t(id), 0) ? TRUE : FALSE;
}

void ZuPopupMenu::OnAboutToShow() { bar_->OnIdleUpdateCmdUI(); }

void ZuPopupMenu::OnTriggered(QAction* action) { OnCmdMsg(CommandIdOf(action)); }

namespace {

// Swaps the right button for the left in both the button and the held-buttons state, and keeps
// type, positions and modifiers.
QMouseEvent AsLeft(const QMouseEvent* e)
{
    return QMouseEvent(e->type(), e->position(), e->scenePosition(), e->globalPosition(), Qt::LeftButton,
                       (e->buttons() & ~Qt::RightButton) | Qt::LeftButton, e->modifiers());
}

}  // namespace

void ZuPopupMenu::mousePressEvent(QMouseEvent* event)
{
    if (!PressTakes(this, event->position().toPoint())) {
        close();
        return;
    }
    if (event->button() != Qt::RightButton) return QMenu::mousePressEvent(event);
    QMouseEvent left = AsLeft(event);
    QMenu::mousePressEvent(&left);
}

void ZuPopupMenu::mouseReleaseEvent(QMouseEvent* event)
{
    // No settle test here: a refused press has already closed the menu.
    if (event->button() != Qt::RightButton) return QMenu::mouseReleaseEvent(event);
    QMouseEvent left = AsLeft(event);
    QMenu::mouseReleaseEvent(&left);
}

void ZuPopupMenuBar::OnIdleUpdateCmdUI()
{
    if (noUpdate || !menu_) return;
    UpdateMenuCommands(menu_, FindCmdUpdateTarget(menu_->GetTarget()));
}
