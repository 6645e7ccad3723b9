#pragma once
// The few facts of the desktop session that the utility layer needs (the
// screen's DPI and physical size, the system's interface font, the
// clipboard). This library
// has no screen: the user interface installs a ZuDesktop once at start-up.
// Without one there is no screen, no font and no clipboard.

#include <QtCore/QString>

#include "platform/core/value_types.h"

struct ZuGuiFontFacts {
    QString family;
    double points = 0;  // 0 or less: unknown
    bool bold = false;
    bool italic = false;
};

// The primary screen in device pixels and in millimetres.
struct ZuScreenSize {
    int widthPixels = 0;
    int heightPixels = 0;
    double widthMm = 0;
    double heightMm = 0;
};

class ZuDesktop {
public:
    virtual ~ZuDesktop() = default;
    // The primary screen's logical DPI; 0 without a screen.
    virtual int ScreenDpi() = 0;
    // The system's general interface font; false when there is none.
    virtual bool GuiFont(ZuGuiFontFacts& out) = 0;
    // false when the clipboard did not take the text.
    virtual bool SetClipboardText(const QString& text) = 0;
    // The average character width in pixels of the font on the screen; 0
    // without a screen.
    virtual int AverageCharWidth(const LOGFONTW& /*font*/) { return 0; }
    // The primary screen's size as its monitor reports it; false without a
    // screen or when the monitor does not tell its size.
    virtual bool ScreenPhysicalSize(ZuScreenSize& /*out*/) { return false; }
};

// Installs the desktop (null removes it); the caller keeps it alive.
void ZuSetDesktop(ZuDesktop* desktop);
ZuDesktop* ZuGetDesktop();
