#pragma once
// F1: the help page of what has the keyboard, as the framework's context
// help asks for it. An application-wide event filter, installed once at
// start-up; a mouse tool that takes F1 for itself keeps it.

#include <QtCore/QObject>
#include <functional>

#include "platform/core/value_types.h"

class QWidget;

class HelpKeyFilter : public QObject {
    Q_OBJECT
public:
    // The main window's help id: its menu resource (128) as a resource's.
    static constexpr UINT kMainWindowHelpId = 0x20000 + 128;

    // show: opens the page of a help id (CKiv2App::ShowHelp with command 1).
    // toolTakes: true when the active mouse tool consumed F1.
    explicit HelpKeyFilter(std::function<void(UINT id)> show, std::function<bool()> toolTakes = {},
                           QObject* parent = nullptr);

    // The help id of F1 pressed in `popup` (an open menu, or null) over
    // `window` (the active window): the highlighted menu command (0x10000 +
    // command), else the dialog or the shown page of a property sheet
    // (0x20000 + template), else the main window's.
    static UINT HelpIdOf(const QWidget* popup, const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(UINT)> show_;
    std::function<bool()> toolTakes_;
};
