/*
 * Saves a window's corner and minimised state in the profile, and on restore moves the window only
 * when the corner passes the area check.
 */
#include "util/ui/zu_window_pos.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "util/core/zu_profile.h"

// On an area 1920 wide from 0, x = 1887 passes and 1888 fails; an empty area rejects every corner.
bool ZuStoredPosFits(int x, int y, const QRect& area)
{
    return x >= area.left() && y >= area.top() && x < area.left() + area.width() - 32 &&
           y < area.top() + area.height() - 32;
}

QRect ZuPosAreaRect(ZuPosArea area)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    if (area == ZuPosArea::kVirtualScreen) return screen->virtualGeometry();
    return QRect(QPoint(0, 0), screen->geometry().size());
}

void ZuRestoreWindowPos(QWidget* window, const QString& section, ZuPosArea area, bool zoom)
{
    const int x = ZuProfile::GetInt(section, QStringLiteral("XPos"), -1);
    const int y = ZuProfile::GetInt(section, QStringLiteral("YPos"), -1);
    if (ZuStoredPosFits(x, y, ZuPosAreaRect(area))) window->move(x, y);
    if (zoom && ZuProfile::GetInt(section, QStringLiteral("Zoom"), 0) < 0) window->showMinimized();
}

void ZuSaveWindowPos(QWidget* window, const QString& section, bool zoom)
{
    // The corner saved earlier stays as it was, so a later restore can still use it.
    if (window->isMinimized()) {
        if (zoom) ZuProfile::WriteInt(section, QStringLiteral("Zoom"), -1);
        return;
    }
    // QWidget::move places the frame, so the frame's corner is stored; the client corner would
    // shift the window by its border on each save and restore.
    const QRect r = window->frameGeometry();
    ZuProfile::WriteInt(section, QStringLiteral("XPos"), r.x());
    ZuProfile::WriteInt(section, QStringLiteral("YPos"), r.y());
    if (zoom) ZuProfile::WriteInt(section, QStringLiteral("Zoom"), 0);
}
