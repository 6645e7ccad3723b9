/*
 * Answers the navigation windows' questions by looking up the shell's active document, view, main
 * frame or GPS bar afresh at each call, so the host holds no shell pointer that could go stale. A
 * link missing from such a chain gives null, false, an empty value or no action. Callers reach the
 * host through GetNavHost, which prefers an installed host over the built-in one. Routes and the
 * sentence receiver come instead from two registrations kept in globals, which stay in place when
 * the host is swapped.
 */
#include "app/nav/nav_host.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtWidgets/QWidget>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"

namespace {

// Built on first use, so it does not depend on the order in which globals are initialised.
NavHost& DefaultHost()
{
    static NavHost host;
    return host;
}

// Not owned: whoever installs a host must set null again before destroying it.
NavHost* g_host = nullptr;
// Called anew for each Routes request, so the answer can follow a change of document.
std::function<RouteStore*()> g_routes;
// Turns null by itself when the receiver is destroyed, so GpsReceiver does not hand out a dangling
// pointer.
QPointer<QObject> g_gpsReceiver;

}  // namespace

QemMgr* NavHost::ChartProject()
{
    CKiv2Doc* doc = GetActiveDoc();
    return doc ? doc->GetQemMgr() : nullptr;
}

void NavHost::RedrawView(int updateNow)
{
    if (CKiv2View* view = GetActiveView()) view->Redraw(updateNow);
}

void NavHost::RedrawMovingTargets()
{
    if (CKiv2View* view = GetActiveView()) view->RedrawMoving(0);
}

QImage NavHost::GrabView()
{
    CKiv2View* view = GetActiveView();
    return view ? view->grab().toImage() : QImage();
}

// On false, out is left as it was.
bool NavHost::ViewCentre(_FPOINT& out)
{
    CKiv2View* view = GetActiveView();
    ViewPos pos;
    if (!view || !view->GetViewPos(pos)) return false;
    out = _FPOINT(pos.cx, pos.cy);
    return true;
}

void NavHost::PostFrameCommand(UINT id)
{
    CMainFrame* frame = GetMainFrame();
    if (!frame) return;
    // The frame may be closed before the queued call runs, so the call checks the guard and not
    // the raw pointer.
    QPointer<CMainFrame> guard(frame);
    QMetaObject::invokeMethod(
        frame,
        [guard, id] {
            if (guard) guard->SendCommand(id);
        },
        Qt::QueuedConnection);
}

void NavHost::ActivateMainFrame()
{
    if (CMainFrame* frame = GetMainFrame()) {
        frame->raise();
        frame->activateWindow();
    }
}

QWidget* NavHost::MainWindow() { return GetMainFrame(); }

void NavHost::ShowDialogHelp(UINT templateId)
{
    // A dialog's page is "D%05d.htm" of its template (help id 0x20000 + template).
    ShowHelpPage(0x20000 + templateId, 1);
}

int NavHost::MessageBox(const QString& text, unsigned type) { return KivMessageBox(text, type); }

RouteStore* NavHost::Routes() { return g_routes ? g_routes() : nullptr; }

QObject* NavHost::GpsReceiver() { return g_gpsReceiver.data(); }

NavHost& GetNavHost() { return g_host ? *g_host : DefaultHost(); }

void SetNavHost(NavHost* host) { g_host = host; }

void SetNavRouteSource(std::function<RouteStore*()> source) { g_routes = std::move(source); }

void SetGpsSentenceReceiver(QObject* receiver) { g_gpsReceiver = receiver; }

// Walks from the application to the frame to the bar, any of which may be absent during start or
// shutdown. Speed and course are fetched because GetLastFix demands them, then dropped.
bool NavHost::OwnShip(_FPOINT& out)
{
    CKiv2App* app = GetKiv2App();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    CToolDialogBar1* bar = frame ? frame->GetToolDialogBar1() : nullptr;
    double speed = 0, course = 0;
    return bar && bar->GetLastFix(out, speed, course);
}

QRect NavHost::ViewScreenRect()
{
    CKiv2View* view = GetActiveView();
    if (!view || !view->isVisible()) return QRect();
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

QRect NavHost::ToolButtonsScreenRect()
{
    CKiv2App* app = GetKiv2App();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    CToolDialogBar1* bar = frame ? frame->GetToolDialogBar1() : nullptr;
    if (!bar || !bar->isVisible()) return QRect();
    return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}
