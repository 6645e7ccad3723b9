#pragma once
// What the map tools need of the running program besides the view: the
// active document and view, the document's views, status pane 1, the
// beep, the millisecond clock, one-shot view timers, string resources and
// the pointer. The default host answers from the shell (main frame, active
// view, QApplication); tests install a double with a fake clock.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <cstdint>
#include <vector>

#include "platform/core/value_types.h"

class CKiv2View;
class QemTrack;
class ViewDocument;

class TrackHost {
public:
    virtual ~TrackHost() = default;
    virtual ViewDocument* ActiveDocument() = 0;
    virtual CKiv2View* ActiveView() = 0;
    // The document's views in the document's order.
    virtual std::vector<CKiv2View*> Views(ViewDocument* doc) = 0;
    // Pane 1-4 of the main frame's status bar; colour 0 the default, 255 red.
    virtual void SetStatusText(CKiv2View* near, int pane, const QString& text, COLORREF colour) = 0;
    virtual void Beep() = 0;
    // Milliseconds of a monotonic clock (wraps like GetTickCount).
    virtual uint32_t TickCount() = 0;
    // A one-shot timer of the view: when it fires, the tool's OnTimer (view,
    // id) runs; setting it again restarts it, for whichever tool set it last.
    virtual void SetTimer(CKiv2View* view, int id, int ms, QemTrack* tool) = 0;
    virtual void KillTimer(CKiv2View* view, int id) = 0;
    // Forgets the tool's timers (it is being deleted).
    virtual void ForgetTool(QemTrack* tool) = 0;
    // A string resource; empty when absent.
    virtual QString LoadString(int id) = 0;
    // The pointer in screen coordinates, and moving it (where the desktop
    // lets a program do that: X11, not Wayland).
    virtual QPoint CursorPos() = 0;
    virtual void SetCursorPos(const QPoint& pos) = 0;
};

// The installed host (the default one when none was installed).
TrackHost& GetTrackHost();
// Null puts the default back.
void SetTrackHost(TrackHost* host);
