#pragma once
// The user interface's side of the utility layer's services: the wait
// cursor and stop key of long work (ZuWaitUi) and the desktop facts
// (ZuDesktop), over QGuiApplication. The shell installs them once at
// start-up with InstallUtilUiServices.

#include <QtCore/QObject>

#include "util/core/zu_desktop.h"
#include "util/core/zu_long_work.h"

// The override cursor, and Escape watched through an application-wide
// event filter (the keyboard state cannot be queried on every platform).
class ZuQtWaitUi : public QObject, public ZuWaitUi {
public:
    void SetWaitCursor(bool on) override;
    void WatchStopKey(bool on) override;
    bool StopKeyPressed() const override { return watching_ && pressed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool cursorSet_ = false;
    bool watching_ = false;
    bool pressed_ = false;
};

// The primary screen, the system's general font and the clipboard of the
// running QGuiApplication; answers "none" without one.
class ZuQtDesktop : public ZuDesktop {
public:
    int ScreenDpi() override;
    bool GuiFont(ZuGuiFontFacts& out) override;
    bool SetClipboardText(const QString& text) override;
    int AverageCharWidth(const LOGFONTW& font) override;
    bool ScreenPhysicalSize(ZuScreenSize& out) override;
};

// Installs both for the rest of the process (after the QApplication
// exists), and tells the platform layer the screen's DPI.
void InstallUtilUiServices();
// Removes them (before the QApplication goes).
void RemoveUtilUiServices();
