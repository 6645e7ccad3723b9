#pragma once
// What the navigation windows (GPS simulator, AIS monitor, AIS log replay)
// ask of the application around them: the active chart document, its map
// view and the main frame. The default answers through the shell's
// accessors; the route store and the GPS sentence receiver are registered
// by whoever owns them (the document's navigation data, the GPS monitor
// bar) as they come. Tests install their own host.

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class QObject;
class QWidget;
class QemMgr;
class RouteStore;

class NavHost {
public:
    virtual ~NavHost() = default;
    // The active chart document's project, or null.
    virtual QemMgr* ChartProject();
    // The active document is a chart document with a project.
    virtual bool HasChart() { return ChartProject() != nullptr; }
    // Redraws the map view of the active chart document (updateNow: paint
    // before returning).
    virtual void RedrawView(int updateNow);
    // Redraws only what moves over the map view's chart (the targets).
    virtual void RedrawMovingTargets();
    // The map view's client area as it is shown; null without a view.
    virtual QImage GrabView();
    // The centre of the map view (x longitude, y latitude); false without one.
    virtual bool ViewCentre(_FPOINT& out);
    // A command of the main frame, posted (handled after the caller returns).
    virtual void PostFrameCommand(UINT id);
    // Brings the main frame to the foreground.
    virtual void ActivateMainFrame();
    // The main frame, as parent of the navigation windows; may be null.
    virtual QWidget* MainWindow();
    // The help page of a dialog template.
    virtual void ShowDialogHelp(UINT templateId);
    // The program's message box; the button chosen.
    virtual int MessageBox(const QString& text, unsigned type);
    // The active document's routes, or null (registered).
    virtual RouteStore* Routes();
    // The GPS monitor bar that takes position sentences, or null (registered).
    virtual QObject* GpsReceiver();
    // The ship's position from a fresh fix (x longitude, y latitude); false without one.
    virtual bool OwnShip(_FPOINT& out);
    // The map view's area on the screen (empty without a view).
    virtual QRect ViewScreenRect();
    // The tool buttons' pane (the GPS monitor bar) on the screen, empty when hidden.
    virtual QRect ToolButtonsScreenRect();
};

// The host in use; null restores the default.
NavHost& GetNavHost();
void SetNavHost(NavHost* host);

// Registrations behind the default host's Routes and GpsReceiver.
void SetNavRouteSource(std::function<RouteStore*()> source);
void SetGpsSentenceReceiver(QObject* receiver);

// Posted to the GPS receiver with a sentence as payload (the bar's
// WM_GPS_SENTENCE); wparam the form: 0 NMEA without checksum test, 1 with it.
constexpr uint32_t kWmGpsSentence = 0x552;
