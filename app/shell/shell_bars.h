#pragma once
// The main frame's four docking bars. Their contents (the GPS monitor, the
// position and message displays, the index map) come with their own parts
// of the shell; here they are the panes the frame creates, docks, shows
// and hides by mode, under fixed object names kept in the layout files.

#include <QtCore/QString>
#include <QtWidgets/QToolBar>

#include "app/shell/index_map.h"
#include "platform/core/value_types.h"
#include "util/ui/zu_bars.h"

class CKiv2View;

// The GPS monitor bar.
class CToolDialogBar1 : public ZuDockingBar {
    Q_OBJECT
public:
    explicit CToolDialogBar1(QWidget* parent = nullptr);
    // The frame's status texts, mirrored in the bar (its own display
    // arrives with the monitor; the last values are kept).
    virtual void ShowStatusText(int pane, const QString& text, COLORREF colour, int flag);
    // The program entered (1) or left (0) navigation mode.
    virtual void OnNaviModeChanged(int mode);

    const QString& LastStatusText() const { return lastText_; }
    int LastStatusPane() const { return lastPane_; }
    int LastNaviMode() const { return lastMode_; }

private:
    QString lastText_;
    int lastPane_ = 0;
    int lastMode_ = -1;
};

// The position bar.
class CToolDialogBar2 : public ZuDialogBar {
    Q_OBJECT
public:
    explicit CToolDialogBar2(QWidget* parent = nullptr);
};

// The message bar.
class CToolDialogBar3 : public ZuDialogBar {
    Q_OBJECT
public:
    explicit CToolDialogBar3(QWidget* parent = nullptr);
};

// The frame's tool bar: constructed with the frame, docked only when it
// has been created (the program never creates it).
class KivToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit KivToolBar(QWidget* parent = nullptr) : QToolBar(parent)
    {
        setObjectName(QStringLiteral("toolBar"));
    }
    bool IsCreated() const { return created_; }

private:
    bool created_ = false;
};
