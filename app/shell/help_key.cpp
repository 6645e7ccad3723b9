/*
 * Catches a plain F1 press anywhere in the application and turns it into a help id. The filter
 * lets other events through, offers the key to the mouse tool unless a popup is open, and
 * otherwise passes the id from HelpIdOf to the show callback.
 */
#include "app/shell/help_key.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>

#include "platform/ui/command_ui.h"
#include "util/ui/zu_dialog_base.h"
#include "util/ui/zu_property.h"

HelpKeyFilter::HelpKeyFilter(std::function<void(UINT)> show, std::function<bool()> toolTakes, QObject* parent)
    : QObject(parent), show_(std::move(show)), toolTakes_(std::move(toolTakes))
{
}

UINT HelpKeyFilter::HelpIdOf(const QWidget* popup, const QWidget* window)
{
    // With no highlighted item, or one without a command, the search goes on with the window below
    // the menu.
    if (const auto* menu = qobject_cast<const QMenu*>(popup))
        if (const QAction* action = menu->activeAction())
            if (const UINT command = CommandIdOf(action)) return 0x10000 + command;
    if (const auto* dialog = qobject_cast<const ZuDialogBase*>(window))
        if (dialog->GetTemplateId() != 0) return 0x20000 + dialog->GetTemplateId();
    if (const auto* sheet = qobject_cast<const ZuPropertySheetBase*>(window))
        if (const QTabWidget* tabs = sheet->GetTabs())
            if (const auto* page = qobject_cast<const ZuPropertyBase*>(tabs->currentWidget()))
                if (page->GetTemplateId() != 0) return 0x20000 + page->GetTemplateId();
    // Also the answer when both arguments are null.
    return kMainWindowHelpId;
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Holding the key down repeats the press; a repeat isn't taken, so the page opens once.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    // The first widget the press reaches answers, and the press ends there.
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup && toolTakes_ && toolTakes_()) return true;
    if (show_) show_(HelpIdOf(popup, static_cast<QWidget*>(watched)->window()));
    return true;
}
