#pragma once
// The user's routes: two flat lists, waypoints and routes, where a route is
// a list of 1-based waypoint numbers (one waypoint may serve several
// routes). Deleting only clears a record's `valid`, and new records go to
// the end, so indices stay stable while the user edits and the undo and
// redo histories can restore records by index; Compact is the one
// operation that removes, renumbers and reorders.
//
// The designated route (`navRoute`) is kept by identity: it follows its
// route through compaction and sorting, and becomes -1 when the route is
// removed. Reversing, splitting and joining carry each leg's speed with
// its leg, and a join merges the junction waypoint when both ends are the
// same waypoint.

#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "util/core/zu_types.h"

class QIODevice;
class ZuXmlElement;

struct RouteWayPoint {
    // > 0 live (the program sets 1); 0 or less deleted.
    int32_t valid = 0;
    // x longitude, y latitude in degrees; z is kept in memory only.
    _FPOINT pos;
    QString name;
};

struct KivRoute {
    // 1 shown, 2 hidden (still usable as the designated route), 0 or less deleted.
    int32_t valid = 0;
    // 1-based numbers into the store's waypoints, in travel order.
    std::vector<int32_t> wayPoints;
    // Knots; entry i is the leg from position i to i + 1. Readers check the
    // index: a missing or non-positive entry is a leg without speed.
    std::vector<double> speeds;
    QString name;
    double lineWidth = 0.5;   // mm
    int32_t lineColor = 255;  // COLORREF
    int32_t lineAlpha = 128;
};

class RouteStore;

// One of the two edit histories. A checkpoint opens a step; the step is
// every entry recorded after it.
class RouteEditHistory {
public:
    enum EntryKind : int32_t {
        kRouteChanged = 1,
        kWayPointChanged = 2,
        kRouteAdded = 11,
        kWayPointAdded = 12,
    };
    struct Checkpoint {
        int32_t routeEntryCount = 0;
        int32_t wayPointEntryCount = 0;
        ViewPos view;
    };
    struct RouteEntry {
        int32_t kind = 0;
        int32_t index = 0;
        KivRoute route;
    };
    struct WayPointEntry {
        int32_t kind = 0;
        int32_t index = 0;
        RouteWayPoint wayPoint;
    };

    RouteEditHistory(int32_t kind, RouteStore* owner) : kind_(kind), owner_(owner) {}

    int32_t Kind() const { return kind_; }
    void PushCheckpoint(const ViewPos& view);
    void NoteRoute(int32_t kind, int32_t index);
    void NoteWayPoint(int32_t kind, int32_t index);
    // Undoes the last step into the store, recording what it overwrote in
    // `other`; 1 with the step's view position, 0 when there is no step.
    int Restore(RouteEditHistory& other, ViewPos& view);
    bool HasCheckpoint() const { return !checkpoints_.empty(); }
    void Clear();

    const std::vector<Checkpoint>& Checkpoints() const { return checkpoints_; }
    const std::vector<RouteEntry>& RouteEntries() const { return routeEntries_; }
    const std::vector<WayPointEntry>& WayPointEntries() const { return wayPointEntries_; }

private:
    int32_t kind_;
    RouteStore* owner_;
    std::vector<Checkpoint> checkpoints_;
    std::vector<RouteEntry> routeEntries_;
    std::vector<WayPointEntry> wayPointEntries_;
};

// How a route or user-mark file load ended.
enum class NavFileStatus {
    kLoaded,
    // No file at the path: a first run, nothing to report.
    kMissing,
    // Not a local path (an address of the network is never read).
    kRefused,
    // The file exists but could not be read.
    kUnreadable,
    // The file was read but is not well-formed XML: the user must be told,
    // and the next save keeps it aside rather than replacing it unseen.
    kDamaged,
};

class RouteStore {
public:
    // The speed the route file gives legs it does not list (knots).
    static constexpr double kDefaultLegSpeed = 15.0;

    RouteStore();
    ~RouteStore();
    RouteStore(const RouteStore&) = delete;
    RouteStore& operator=(const RouteStore&) = delete;

    // ---- lists, used directly by the tools and dialogs ----
    std::vector<KivRoute> routes;
    std::vector<RouteWayPoint> wayPoints;
    // Index into routes of the designated route, -1 none.
    int32_t navRoute = -1;
    // The designated route in UTM metres (a cache, see ProjectRouteToUtm).
    std::vector<_FPOINT> navTrack;
    int32_t modified = 0;

    int GetRouteCount() const { return static_cast<int>(routes.size()); }
    int GetWayPointCount() const { return static_cast<int>(wayPoints.size()); }

    // ---- lookups ----
    // Null for a number out of range or a deleted waypoint.
    RouteWayPoint* GetWayPoint(int32_t number);
    const RouteWayPoint* GetWayPoint(int32_t number) const;
    // 1-based number of the nearest live waypoint in point +- tolerance; 0 none.
    int FindWayPointNear(const _FPOINT& point, const _FPOINT& tolerance) const;
    // 0 nothing, 1 a waypoint of a shown route, 2 a leg of one. Outputs may be null.
    int HitTest(const FRect& rect, int* route, int* position, int* wayPoint) const;
    // "route%d" with the first number from count + 1 that no route's name
    // takes (case-insensitively).
    void MakeNewRouteName(QString& name, int& number) const;

    // ---- editing: 1 done, 0 index out of range; each sets modified ----
    int DeleteRoute(int route);
    int DeleteWayPoint(int wayPoint);
    int ReverseRoute(int route);
    // Joins b onto a (the flags say which end of each); b is deleted.
    int JoinRoutes(int a, int atEndOfA, int b, int atEndOfB);
    // Index of the new route that starts at the split waypoint, -1 when the
    // position is not interior.
    int SplitRoute(int route, int position, int copyWayPoint);
    void Compact();
    void SortRoutesByName();

    // ---- undo ----
    void BeginUndoStep(const ViewPos& view);
    void NoteRouteChanging(int route);
    void NoteWayPointChanging(int wayPoint);
    void NoteRouteAdded(int route);
    void NoteWayPointAdded(int wayPoint);
    int Undo(ViewPos& view);
    int Redo(ViewPos& view);
    bool CanUndo() const { return undoHistory_.HasCheckpoint(); }
    bool CanRedo() const { return redoHistory_.HasCheckpoint(); }
    const RouteEditHistory& UndoHistory() const { return undoHistory_; }
    const RouteEditHistory& RedoHistory() const { return redoHistory_; }

    // ---- copies ----
    std::unique_ptr<RouteStore> Clone() const;
    // 0 none to compare, -1 a route of other is named like a shown route here, else 1.
    int HasNameClash(const RouteStore* other) const;
    int MergeFrom(const RouteStore* other);
    std::unique_ptr<RouteStore> ExtractRoutes(const std::vector<int>& routeIndices) const;

    // ---- guidance ----
    // The route's waypoints in UTM metres (GRS80), all in the zone of its
    // first waypoint; the count, 0 (list emptied) for an index out of range.
    int ProjectRouteToUtm(int route, std::vector<_FPOINT>& points) const;

    // ---- the route file ----
    // Non-zero when the file is in place (modified is then cleared). Local
    // paths only.
    int SaveFile(const QString& path);
    // Replaces nothing: the store must be empty. 1 when read.
    int LoadFile(const QString& path, NavFileStatus* status = nullptr);
    int ReadFromMemory(const QByteArray& bytes);

private:
    // The store's leg speeds fitted to the route's legs.
    static std::vector<double> LegSpeeds(const KivRoute& route);
    // Reorders routes by name; the permutation (new position -> old index).
    std::vector<int> SortPermutation() const;
    void ApplyRouteOrder(const std::vector<int>& order);

    RouteEditHistory undoHistory_;
    RouteEditHistory redoHistory_;
};

// The store as the route file's XML into the device; 1, or 0 when a write failed.
int RouteFileWriter(const RouteStore& store, QIODevice& file);
// Walks the element tree into a store: waypoints, routes and the designated
// route at any depth (not inside a waypoint or route).
class RouteFileReader {
public:
    explicit RouteFileReader(RouteStore& store) : store_(store) {}
    void Read(const ZuXmlElement* element);
    // Appends the waypoint, whatever it holds.
    void ReadWayPoint(const ZuXmlElement* element);
    // Appends the route when it has a waypoint number, its speeds fitted to its legs.
    void ReadRoute(const ZuXmlElement* element);

private:
    RouteStore& store_;
};
