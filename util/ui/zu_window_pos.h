#pragma once
// Tool windows that keep only their top-left corner (and whether they were
// minimised) in their settings section, keys XPos, YPos and Zoom.

#include <QtCore/QRect>
#include <QtCore/QString>

class QWidget;

enum class ZuPosArea {
    kPrimaryScreen,  // the primary screen's size, from the origin
    kVirtualScreen,  // every screen together
};

// Whether a stored corner lies on the area at least 32 pixels from its
// right and bottom edges.
bool ZuStoredPosFits(int x, int y, const QRect& area);
// The area's rectangle on this machine.
QRect ZuPosAreaRect(ZuPosArea area);

// Moves the window to the stored corner when it fits; with `zoom`, a
// stored Zoom below 0 shows it minimised.
void ZuRestoreWindowPos(QWidget* window, const QString& section, ZuPosArea area, bool zoom);
// Writes the corner (and Zoom 0 with `zoom`); when minimised, only Zoom -1
// with `zoom`, else nothing.
void ZuSaveWindowPos(QWidget* window, const QString& section, bool zoom);
