#pragma once
// What the document keeps of navigation: the routes, the user marks, the
// tide tables and the AIS targets in view. Their stores live in the
// navigation library, which sits above the shell, so the document reaches
// them through this one interface; the program makes the implementation
// (CKiv2Doc::SetNavigationFactory at start-up). Without one the document
// keeps no routes or marks and every question answers "none".
//
// The overlays draw from small copies of the records, taken before each
// paint, so the painter never needs the navigation library's types.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <vector>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class CKiv2Doc;
class QemBase;
class QemMgr;
class TideData;
struct UserMark;
struct ViewPos;

// A waypoint as the route overlay reads it (x longitude, y latitude).
struct OverlayWayPoint {
    int32_t valid = 0;
    _FPOINT pos;
    QString name;
};

// A route as the route overlay reads it: 1-based waypoint numbers.
struct OverlayRoute {
    int32_t valid = 0;
    std::vector<int32_t> wayPoints;
    // Knots; entry i is the leg from position i to i + 1.
    std::vector<double> speeds;
    QString name;
    double lineWidth = 0.5;  // mm
    COLORREF lineColor = 0x0000FF;
    int32_t lineAlpha = 128;
};

struct OverlayRoutes {
    std::vector<OverlayRoute> routes;
    std::vector<OverlayWayPoint> wayPoints;
    // The followed route, -1 none.
    int32_t navRoute = -1;
};

// A user mark as its overlay reads it.
struct OverlayUserMark {
    int32_t valid = 0;
    int32_t symbol = 0;
    // Inside the sense area at the last check.
    int32_t alarmHit = 0;
    QString name;
    double x = 0;
    double y = 0;
};

// An AIS target as its overlay reads it, in the message's own units.
struct OverlayAisTarget {
    int32_t shipType = 0;
    int32_t navStatus = 0;
    double lat = 0;
    double lon = 0;
    int32_t sog = 0;       // 0.1 knot, 1023 not available
    int32_t cog = 0;       // 0.1 degree, 3600 not available
    int32_t heading = -1;  // degrees, outside 0..359 not available
    QString name;
};

// A waypoint typed into the new-route dialog.
struct RouteTextPoint {
    _FPOINT pos;
    QString name;
};

// The first pane of a project's saved window state.
struct SavedViewPane {
    ZuRotRect viewPos;
    FRect clientRect;
    double rotation = 0;  // degrees
};

class DocNavigation {
public:
    virtual ~DocNavigation() = default;

    // ---- files ----
    // The user marks and the routes of the route path read afresh; the
    // messages for files that exist but could not be read.
    virtual QStringList LoadUserData(const QString& routePath) = 0;
    virtual bool UserMarksModified() const = 0;
    virtual bool RoutesModified() const = 0;
    // The writers' results: nonzero when the file is in place.
    virtual int SaveUserMarks() = 0;
    virtual void CompactRoutes() = 0;
    virtual int SaveRoutes(const QString& routePath) = 0;

    // ---- user marks ----
    // The valid mark inside the rectangle nearest its centre (the first of
    // a tie), copied to out when given; -1 none.
    virtual int FindUserMark(const FRect& rect, UserMark* out) = 0;
    // Appends a valid mark of symbol 24 and marks the store modified.
    virtual void AddUserMark(const _FPOINT& at, const QString& name, const QString& tel,
                             const QString& memo) = 0;

    // ---- routes ----
    // The route and waypoint in a world rectangle: 1 hit, 0 none (-1 each).
    virtual int HitRoute(const FRect& pick, int& route, int& position, int& wayPoint) = 0;
    virtual bool CanUndoRoute() const = 0;
    virtual bool CanRedoRoute() const = 0;
    // 1 with the view position of the step, 0 nothing to restore.
    virtual int UndoRoute(ViewPos& view) = 0;
    virtual int RedoRoute(ViewPos& view) = 0;

    // ---- route and user-mark commands ----
    // What the stores and their dialogs do for the document's commands.
    // Until the navigation library offers one, it answers "none" (-2) and
    // the command is not possible now.
    enum RouteEdit { kDeleteRoute, kReverseRoute, kDeleteWayPoint };
    // An undo step opens at the view position, then the edit: 1 done, 0 no
    // such route or waypoint.
    virtual int EditRoutes(RouteEdit /*edit*/, int /*index*/, const ViewPos& /*view*/) { return -2; }
    // The route list dialog on a copy of the store. OK: a changed copy
    // replaces the store, sorted by name (1), an unchanged one is dropped
    // (2); the designated route's guidance is rebuilt either way. 9 cancelled.
    virtual int RouteListDialog(bool /*naviMode*/) { return -2; }
    // The route information dialog on a copy of the route: 1 stored (the
    // store modified), 9 cancelled (the designated route as it was).
    virtual int RouteInfoDialog(int /*route*/) { return -2; }
    // The waypoint dialog: 1 name and position stored, 9 cancelled, -4
    // nothing changed.
    virtual int WayPointInfoDialog(int /*wayPoint*/) { return -2; }
    // The typed-route dialog: 1 with the waypoints and the route name, 9 cancelled.
    virtual int TypedRouteDialog(std::vector<RouteTextPoint>& /*points*/, QString& /*name*/) { return -2; }
    // Appends the waypoints and a valid route through them, every leg at
    // the speed (knots); the new route's index, -1 none.
    virtual int AppendTypedRoute(const QString& /*name*/, const std::vector<RouteTextPoint>& /*points*/,
                                 double /*speed*/)
    {
        return -1;
    }
    // The typed route kept: an undo step at the view position noting the
    // route and its waypoints as added. Dropped: they leave the lists' ends.
    virtual void KeepTypedRoute(int /*route*/, int /*wayPointCount*/, const ViewPos& /*view*/) {}
    virtual void DropTypedRoute(int /*route*/, int /*wayPointCount*/) {}
    // A new store for the new path (its file read when there is one) is
    // written there; when written, the current store goes to the old path
    // and the new one takes its place (1); else it is dropped (0). A file
    // at the new path that cannot be read is refused (-3), never replaced.
    virtual int SwitchRouteFile(const QString& /*oldPath*/, const QString& /*newPath*/) { return -2; }
    // The user-mark manager on a copy of the marks: 1 the copy replaced the
    // marks (modified), 9 cancelled.
    virtual int UserMarkManagerDialog(CKiv2Doc& /*doc*/) { return -2; }

    // ---- settings dialogs of navigation ----
    // The settings sheet, modal; 1 when it was shown.
    virtual int SettingsSheet(CKiv2Doc& /*doc*/) { return -2; }
    // The tide date and hour dialog with the stream mode (0 hidden, 1 the
    // current time, 2 the fixed time) and the fixed time: 1 OK with both
    // changed, 9 cancelled.
    virtual int TideTimeDialog(CKiv2Doc& /*doc*/, int& /*mode*/, QDateTime& /*time*/) { return -2; }

    // What of the above the implementation offers: the document shows the
    // commands behind the others disabled, so that no command silently
    // answers "none". An implementation that offers one says so here.
    enum Offer {
        kOfferRouteEdits,       // EditRoutes
        kOfferRouteList,        // RouteListDialog
        kOfferRouteInfo,        // RouteInfoDialog
        kOfferWayPointInfo,     // WayPointInfoDialog
        kOfferTypedRoute,       // TypedRouteDialog and the typed route's store
        kOfferRouteFile,        // SwitchRouteFile
        kOfferUserMarkManager,  // UserMarkManagerDialog
        kOfferSettingsSheet,    // SettingsSheet
        kOfferTideTime,         // TideTimeDialog
    };
    virtual bool Offers(Offer /*offer*/) const { return false; }

    // ---- tides ----
    // The tide service (navigation's TideData).
    virtual TideData* GetTidalStreams() = 0;
    // The station layers filled for the area, the streams at the time.
    virtual int LoadTideStations(QemMgr& project, const FRect& area, const QDateTime& time) = 0;
    // The stream layer shows the time; 1 when it changed.
    virtual int RefreshStreams(QemMgr& project, const QDateTime& time) = 0;

    // ---- what the painter draws ----
    virtual void CopyRoutes(OverlayRoutes& out) const = 0;
    virtual void CopyUserMarks(std::vector<OverlayUserMark>& out) const = 0;
    // The sense-area check's result, one flag per mark in CopyUserMarks'
    // order (the overlay marks them).
    virtual void SetUserMarkHits(const std::vector<int32_t>& hits) = 0;
    // The AIS targets inside the bounds (the monitor's, else the replay's);
    // the number listed.
    virtual int CollectAisTargets(const FRect& bounds, std::vector<OverlayAisTarget>& out) = 0;
};
