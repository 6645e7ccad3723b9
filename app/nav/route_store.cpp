/*
 * Keeps routes and their waypoints in two vectors, where a route refers to waypoints by 1-based
 * number, and provides lookup, editing, merging, undo and projection on them. Deleting sets
 * `valid` to 0 and leaves the element in place, so indices and numbers held by routes and
 * histories still fit. Compact is the step that really removes elements, renumbers what remains
 * and therefore empties both histories. For an edit to be undoable, BeginUndoStep comes first; the
 * editing methods then note each record before changing it, or after appending it. Undo and Redo
 * are one Restore with the two histories exchanged.
 */
#include "app/nav/route_store.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "engine/geo/transverse_mercator.h"
#include "util/gfx/zu_geom.h"

// ---------------------------------------------------------------------------
// RouteEditHistory

void RouteEditHistory::PushCheckpoint(const ViewPos& view)
{
    // A checkpoint stores how long the two entry lists are when the step begins. What is noted
    // later lies above these counts and belongs to the step, so a step needs no list of its own.
    Checkpoint point;
    point.routeEntryCount = static_cast<int32_t>(routeEntries_.size());
    point.wayPointEntryCount = static_cast<int32_t>(wayPointEntries_.size());
    point.view = view;
    checkpoints_.push_back(point);
}

// Call this before changing a route, since the copy is taken now, but after appending one, since
// the index must already exist. An index out of range is ignored without a sign to the caller. An
// added route needs no copy: undoing it just clears `valid`.
void RouteEditHistory::NoteRoute(int32_t kind, int32_t index)
{
    if (index < 0 || index >= owner_->GetRouteCount()) return;
    RouteEntry entry;
    entry.kind = kind;
    entry.index = index;
    if (kind == kRouteChanged) entry.route = owner_->routes[index];
    routeEntries_.push_back(std::move(entry));
}

// Works as NoteRoute does, with the same order of calls. The index is 0-based, one less than the
// waypoint number used in the routes.
void RouteEditHistory::NoteWayPoint(int32_t kind, int32_t index)
{
    if (index < 0 || index >= owner_->GetWayPointCount()) return;
    WayPointEntry entry;
    entry.kind = kind;
    entry.index = index;
    if (kind == kWayPointChanged) entry.wayPoint = owner_->wayPoints[index];
    wayPointEntries_.push_back(std::move(entry));
}

// Takes back the newest step and records the opposite step in `other`. With no checkpoint it
// returns 0 and leaves `view` alone.
int RouteEditHistory::Restore(RouteEditHistory& other, ViewPos& view)
{
    if (checkpoints_.empty()) return 0;
    const Checkpoint point = checkpoints_.back();
    checkpoints_.pop_back();
    view = point.view;
    // The checkpoint must be in `other` before the first entry is noted there, otherwise those
    // entries would count as part of its previous step.
    other.PushCheckpoint(point.view);

    auto& routes = owner_->routes;
    // Entries are taken newest first. If a step noted a route twice, the older copy is written
    // last, and the route ends as it was before the step.
    while (static_cast<int32_t>(routeEntries_.size()) > point.routeEntryCount) {
        RouteEntry entry = std::move(routeEntries_.back());
        routeEntries_.pop_back();
        // Compaction clears the histories, so an index is always in range;
        // the test only guards against a caller that removed the last route.
        if (entry.index < 0 || entry.index >= static_cast<int32_t>(routes.size())) continue;
        // The present state is saved before it is overwritten, and always as a change, even for an
        // added route. Undoing an addition saves the route with its `valid` still set and then
        // clears it; redo puts that saved record back.
        other.NoteRoute(kRouteChanged, entry.index);
        if (entry.kind == kRouteAdded)
            routes[entry.index].valid = 0;
        else
            routes[entry.index] = std::move(entry.route);
    }
    auto& points = owner_->wayPoints;
    while (static_cast<int32_t>(wayPointEntries_.size()) > point.wayPointEntryCount) {
        WayPointEntry entry = std::move(wayPointEntries_.back());
        wayPointEntries_.pop_back();
        if (entry.index < 0 || entry.index >= static_cast<int32_t>(points.size())) continue;
        other.NoteWayPoint(kWayPointChanged, entry.index);
        if (entry.kind == kWayPointAdded)
            points[entry.index].valid = 0;
        else
            points[entry.index] = std::move(entry.wayPoint);
    }
    return 1;
}

void RouteEditHistory::Clear()
{
    checkpoints_.clear();
    routeEntries_.clear();
    wayPointEntries_.clear();
}

// ---------------------------------------------------------------------------
// RouteStore: lookups

RouteStore::RouteStore() : undoHistory_(0, this), redoHistory_(1, this) {}

RouteStore::~RouteStore() = default;

// Takes a 1-based number; 0, numbers past the end and waypoints whose `valid` is not above 0 give
// null. The pointer leads into the vector and is lost when waypoints are appended or compacted.
RouteWayPoint* RouteStore::GetWayPoint(int32_t number)
{
    if (number <= 0 || number > GetWayPointCount()) return nullptr;
    RouteWayPoint& point = wayPoints[number - 1];
    return point.valid > 0 ? &point : nullptr;
}

const RouteWayPoint* RouteStore::GetWayPoint(int32_t number) const
{
    // The cast is sound because the other overload changes nothing; the result becomes const again
    // on return.
    return const_cast<RouteStore*>(this)->GetWayPoint(number);
}

// Returns the 1-based number of the nearest live waypoint inside the tolerance box, or 0 for none.
// The box decides what qualifies and the distance ranks it; at equal distance the lower number
// stays, because the test is strict.
int RouteStore::FindWayPointNear(const _FPOINT& point, const _FPOINT& tolerance) const
{
    const FRect box(point.x - tolerance.x, point.y - tolerance.y, point.x + tolerance.x,
                    point.y + tolerance.y);
    double best = 1e10;
    int found = 0;
    for (int i = 0; i < GetWayPointCount(); ++i) {
        const RouteWayPoint& p = wayPoints[i];
        if (p.valid <= 0 || ZuGeom::PointOutCode(p.pos, box) != 0) continue;
        const double d = std::hypot(p.pos.x - point.x, p.pos.y - point.y);
        if (d < best) {
            best = d;
            found = i + 1;
        }
    }
    return found;
}

// Looks for waypoints first and for legs only if no waypoint was hit, so a waypoint wins over a
// line that passes closer to the centre. Returns 1 for a waypoint, 2 for a leg and 0 for nothing.
// Only routes with `valid` 1 take part, and the output pointers may be null.
int RouteStore::HitTest(const FRect& rect, int* route, int* position, int* wayPoint) const
{
    const _FPOINT centre = rect.CenterPoint();
    double best = 1e10;
    int hitRoute = -1, hitPosition = -1, hitPoint = -1;
    // The stored number's record is looked at whatever its own valid says.
    auto pointOf = [this](int32_t number) -> const RouteWayPoint* {
        return number >= 1 && number <= GetWayPointCount() ? &wayPoints[number - 1] : nullptr;
    };
    for (int r = 0; r < GetRouteCount(); ++r) {
        const KivRoute& kr = routes[r];
        if (kr.valid != 1) continue;
        for (int p = 0; p < static_cast<int>(kr.wayPoints.size()); ++p) {
            const RouteWayPoint* wp = pointOf(kr.wayPoints[p]);
            if (!wp || ZuGeom::PointOutCode(wp->pos, rect) != 0) continue;
            const double d = std::hypot(wp->pos.x - centre.x, wp->pos.y - centre.y);
            if (d < best) {
                best = d;
                hitRoute = r;
                hitPosition = p;
                // Given out as a 0-based index, one less than the number in the route, unlike the
                // result of FindWayPointNear.
                hitPoint = kr.wayPoints[p] - 1;
            }
        }
    }
    int result = hitRoute >= 0 ? 1 : 0;
    if (!result) {
        for (int r = 0; r < GetRouteCount(); ++r) {
            const KivRoute& kr = routes[r];
            if (kr.valid != 1) continue;
            for (int p = 1; p < static_cast<int>(kr.wayPoints.size()); ++p) {
                const RouteWayPoint* a = pointOf(kr.wayPoints[p - 1]);
                const RouteWayPoint* b = pointOf(kr.wayPoints[p]);
                if (!a || !b) continue;
                _FPOINT nearest;
                const _FPOINT delta = ZuGeom::NearestOnSegment(a->pos, b->pos, rect, &nearest);
                if (ZuGeom::PointOutCode(nearest, rect) != 0) continue;
                const double d = std::hypot(delta.x, delta.y);
                if (d < best) {
                    best = d;
                    hitRoute = r;
                    // A leg is reported by the position of its starting waypoint, so a hit between
                    // positions 2 and 3 gives 2. `hitPoint` stays -1.
                    hitPosition = p - 1;
                }
            }
        }
        if (hitRoute >= 0) result = 2;
    }
    if (route) *route = hitRoute;
    if (position) *position = hitPosition;
    if (wayPoint) *wayPoint = hitPoint;
    return result;
}

// Counts up from the number of routes plus one until the name is free, ignoring case. With three
// routes, one of them named "Route4", it skips route4 and offers route5. Deleted routes still in
// the vector also block their names.
void RouteStore::MakeNewRouteName(QString& name, int& number) const
{
    int n = GetRouteCount() + 1;
    for (;;) {
        const QString candidate = QStringLiteral("route%1").arg(n);
        const bool taken = std::any_of(routes.begin(), routes.end(), [&](const KivRoute& r) {
            return r.name.compare(candidate, Qt::CaseInsensitive) == 0;
        });
        if (!taken) {
            name = candidate;
            number = n;
            return;
        }
        ++n;
    }
}

// ---------------------------------------------------------------------------
// RouteStore: editing

namespace {
// Removes the waypoint at a position together with one leg speed: the two
// legs meeting there become one that keeps the arriving leg's speed (the
// leaving leg's at the start of the route).
void RemovePosition(KivRoute& route, int position)
{
    const int count = static_cast<int>(route.wayPoints.size());
    // For waypoints A B C D with speeds AB, BC, CD, removing B erases index 1, so the new leg AC
    // keeps the speed of AB. Removing A erases index 0, and removing D erases index 2.
    const int leg = position == 0 ? 0 : (position < count - 1 ? position : position - 1);
    if (leg < static_cast<int>(route.speeds.size())) route.speeds.erase(route.speeds.begin() + leg);
    route.wayPoints.erase(route.wayPoints.begin() + position);
}
}  // namespace

// Returns a copy with exactly one speed per leg: missing speeds are filled with the default and
// surplus ones cut off. Editing code uses it before it moves speeds about, since the stored list
// may be shorter.
std::vector<double> RouteStore::LegSpeeds(const KivRoute& route)
{
    const size_t legs = route.wayPoints.size() > 1 ? route.wayPoints.size() - 1 : 0;
    std::vector<double> speeds = route.speeds;
    speeds.resize(legs, kDefaultLegSpeed);
    return speeds;
}

int RouteStore::DeleteRoute(int route)
{
    if (route < 0 || route >= GetRouteCount()) return 0;
    NoteRouteChanging(route);
    routes[route].valid = 0;
    // Collects the route's waypoint numbers and strikes out those that another route lists,
    // whatever that route's `valid` says. What is left belonged to this route alone and is deleted
    // with it. The set also makes a waypoint visited twice be noted once.
    std::set<int32_t> numbers(routes[route].wayPoints.begin(), routes[route].wayPoints.end());
    for (int r = 0; r < GetRouteCount(); ++r) {
        if (r == route) continue;
        for (int32_t n : routes[r].wayPoints) numbers.erase(n);
    }
    for (int32_t n : numbers) {
        if (n < 1 || n > GetWayPointCount()) continue;
        NoteWayPointChanging(n - 1);
        wayPoints[n - 1].valid = 0;
    }
    modified = 1;
    return 1;
}

int RouteStore::DeleteWayPoint(int wayPoint)
{
    if (wayPoint < 0 || wayPoint >= GetWayPointCount()) return 0;
    NoteWayPointChanging(wayPoint);
    wayPoints[wayPoint].valid = 0;
    const int32_t number = wayPoint + 1;
    // Positions are walked from the end, so an erase does not shift those still to be looked at.
    for (int r = GetRouteCount() - 1; r >= 0; --r) {
        bool noted = false;
        for (int p = static_cast<int>(routes[r].wayPoints.size()) - 1; p >= 0; --p) {
            if (routes[r].wayPoints[p] != number) continue;
            // The route is noted once, before its first removal, so the history holds it with its
            // full list.
            if (!noted) {
                NoteRouteChanging(r);
                noted = true;
            }
            RemovePosition(routes[r], p);
        }
        // A route needs two waypoints to have a leg. DeleteRoute notes the shortened route again,
        // but undo works newest first, so the full copy noted above is restored last.
        if (routes[r].wayPoints.size() < 2) DeleteRoute(r);
    }
    modified = 1;
    return 1;
}

int RouteStore::ReverseRoute(int route)
{
    if (route < 0 || route >= GetRouteCount()) return 0;
    NoteRouteChanging(route);
    KivRoute& kr = routes[route];
    std::reverse(kr.wayPoints.begin(), kr.wayPoints.end());
    // The speeds are filled up before they are turned. With three legs and the single speed 12,
    // the list becomes 12, default, default and then default, default, 12, so 12 stays with its
    // own leg.
    kr.speeds = LegSpeeds(kr);
    std::reverse(kr.speeds.begin(), kr.speeds.end());
    modified = 1;
    return 1;
}

// Route `a` takes the joined result and keeps its index and name, while `b` is marked deleted.
// Both are noted first, so one undo step separates them again. Joining a route to itself is
// refused with 0.
int RouteStore::JoinRoutes(int a, int atEndOfA, int b, int atEndOfB)
{
    if (a < 0 || a >= GetRouteCount() || b < 0 || b >= GetRouteCount() || a == b) return 0;
    NoteRouteChanging(a);
    NoteRouteChanging(b);
    KivRoute& ra = routes[a];
    KivRoute& rb = routes[b];
    std::vector<int32_t> pointsA = ra.wayPoints;
    std::vector<double> speedsA = LegSpeeds(ra);
    std::vector<int32_t> pointsB = rb.wayPoints;
    std::vector<double> speedsB = LegSpeeds(rb);
    // B is turned so that its joined end meets a's joined end.
    if ((atEndOfA != 0) == (atEndOfB != 0)) {
        std::reverse(pointsB.begin(), pointsB.end());
        std::reverse(speedsB.begin(), speedsB.end());
    }
    // The part that ends at the junction goes first. A as 1-2-3 and B as 7-8-9, both joined at
    // their ends, turn B into 9-8-7 and give 1-2-3-9-8-7. Joined at the start of A, B comes before
    // it.
    std::vector<int32_t> first = atEndOfA ? pointsA : pointsB;
    std::vector<double> firstSpeeds = atEndOfA ? speedsA : speedsB;
    const std::vector<int32_t>& second = atEndOfA ? pointsB : pointsA;
    const std::vector<double>& secondSpeeds = atEndOfA ? speedsB : speedsA;
    size_t skip = 0;
    if (!first.empty() && !second.empty() && first.back() == second.front()) {
        skip = 1;  // the junction is one waypoint: no zero-length leg
    } else if (!first.empty() && !second.empty()) {
        // Two different waypoints at the junction create a new leg that neither route had a speed
        // for. In the example that is 3-9: two speeds, this one and two more make five for six
        // waypoints.
        firstSpeeds.push_back(kDefaultLegSpeed);
    }
    first.insert(first.end(), second.begin() + static_cast<std::ptrdiff_t>(std::min(skip, second.size())),
                 second.end());
    firstSpeeds.insert(firstSpeeds.end(), secondSpeeds.begin(), secondSpeeds.end());
    ra.wayPoints = std::move(first);
    ra.speeds = std::move(firstSpeeds);
    // Restores the rule of one speed per leg also when one of the routes was empty.
    ra.speeds.resize(ra.wayPoints.size() > 1 ? ra.wayPoints.size() - 1 : 0, kDefaultLegSpeed);
    rb.valid = 0;
    modified = 1;
    return 1;
}

// Cuts at an inner position and returns the index of the new route. Failure is -1 here, not 0,
// because 0 is a valid index.
int RouteStore::SplitRoute(int route, int position, int copyWayPoint)
{
    if (route < 0 || route >= GetRouteCount()) return -1;
    const int count = static_cast<int>(routes[route].wayPoints.size());
    if (position <= 0 || position >= count - 1) return -1;
    KivRoute added = routes[route];
    const int32_t splitNumber = routes[route].wayPoints[position];

    NoteRouteChanging(route);
    KivRoute& kr = routes[route];
    const std::vector<double> speeds = LegSpeeds(kr);
    // The split waypoint ends one part and starts the other. Five waypoints cut at position 2
    // leave 0 to 2 with speeds 0 and 1, and put 2 to 4 with speeds 2 and 3 into the new route.
    kr.wayPoints.resize(position + 1);
    kr.speeds.assign(speeds.begin(), speeds.begin() + position);
    added.wayPoints.erase(added.wayPoints.begin(), added.wayPoints.begin() + position);
    added.speeds.assign(speeds.begin() + position, speeds.end());

    // With a copy, the parts can be moved apart at the junction; without it, both routes refer to
    // the same waypoint number.
    if (copyWayPoint && splitNumber >= 1 && splitNumber <= GetWayPointCount()) {
        RouteWayPoint copy = wayPoints[splitNumber - 1];
        copy.name += QStringLiteral("-2");
        wayPoints.push_back(copy);
        NoteWayPointAdded(GetWayPointCount() - 1);
        // After the push the count equals the 1-based number of the copy.
        added.wayPoints[0] = GetWayPointCount();
    }
    added.name += QStringLiteral("-2");
    // Appending may move the vector's storage, so `kr` must not be used from here on. The note
    // follows the push because NoteRoute rejects an index that does not exist yet.
    routes.push_back(std::move(added));
    NoteRouteAdded(GetRouteCount() - 1);
    modified = 1;
    return GetRouteCount() - 1;
}

// Place i of the result holds the old index of the route that belongs there. Routes with equal
// names keep their present order.
std::vector<int> RouteStore::SortPermutation() const
{
    std::vector<int> order(routes.size());
    std::iota(order.begin(), order.end(), 0);
    // QString's operator< is the ordinal UTF-16 order: a prefix sorts first.
    std::stable_sort(order.begin(), order.end(),
                     [this](int x, int y) { return routes[x].name < routes[y].name; });
    return order;
}

// `order` must name each route index exactly once: routes are moved out, so a repeated index would
// add an emptied route and a missing one would lose its route. With names C, A, B the order is 1,
// 2, 0, and a designation of 0 becomes 2.
void RouteStore::ApplyRouteOrder(const std::vector<int>& order)
{
    std::vector<KivRoute> sorted;
    sorted.reserve(order.size());
    int32_t designated = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(routes[order[i]]));
        if (order[i] == navRoute) designated = static_cast<int32_t>(i);
    }
    routes = std::move(sorted);
    navRoute = designated;
}

void RouteStore::SortRoutesByName() { ApplyRouteOrder(SortPermutation()); }

// Runs in a fixed order: clean the routes' lists, drop routes, drop waypoints, renumber, sort.
// Pointers, indices and waypoint numbers taken before the call no longer hold after it.
void RouteStore::Compact()
{
    const int pointCount = GetWayPointCount();
    std::vector<char> used(pointCount, 0);
    // Old indices of the routes that stay, so that the designation follows.
    std::vector<int> kept;
    // References to dead or nonexistent waypoints go first, since this can leave a route with
    // fewer than two waypoints, which the next loop then drops. Walking backwards keeps the erase
    // from skipping positions.
    for (int r = GetRouteCount() - 1; r >= 0; --r) {
        KivRoute& kr = routes[r];
        for (int p = static_cast<int>(kr.wayPoints.size()) - 1; p >= 0; --p) {
            const int32_t n = kr.wayPoints[p];
            if (n >= 1 && n <= pointCount && wayPoints[n - 1].valid > 0) {
                used[n - 1] = 1;
            } else {
                RemovePosition(kr, p);
                modified = 1;
            }
        }
    }
    std::vector<KivRoute> remaining;
    for (int r = 0; r < GetRouteCount(); ++r) {
        // Hidden routes, with `valid` 2, stay; only values of 0 or less count as deleted.
        if (routes[r].wayPoints.size() < 2 || routes[r].valid <= 0) {
            modified = 1;
            continue;
        }
        kept.push_back(r);
        remaining.push_back(std::move(routes[r]));
    }
    routes = std::move(remaining);
    int32_t designated = -1;
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i] == navRoute) designated = static_cast<int32_t>(i);
    navRoute = designated;

    std::vector<int32_t> newIndex(pointCount, -1);
    std::vector<RouteWayPoint> live;
    for (int i = 0; i < pointCount; ++i) {
        if (!used[i]) wayPoints[i].valid = 0;
        if (wayPoints[i].valid > 0) {
            newIndex[i] = static_cast<int32_t>(live.size());
            live.push_back(std::move(wayPoints[i]));
        } else {
            modified = 1;
        }
    }
    wayPoints = std::move(live);
    // Of four waypoints with the second dropped, `newIndex` is 0, -1, 1, 2, so number 4 becomes 3.
    // The -1 is not reached, because a number still listed in a route was marked as used and live
    // above.
    for (KivRoute& kr : routes)
        for (int32_t& n : kr.wayPoints) n = newIndex[n - 1] + 1;

    SortRoutesByName();
    // History entries address routes and waypoints by index, and those have just changed, so
    // nothing done before this call can be undone.
    undoHistory_.Clear();
    redoHistory_.Clear();
}

// ---------------------------------------------------------------------------
// RouteStore: undo

void RouteStore::BeginUndoStep(const ViewPos& view)
{
    // A new edit starts from a state to which the undone steps no longer apply, so redo ends here.
    redoHistory_.Clear();
    undoHistory_.PushCheckpoint(view);
}

void RouteStore::NoteRouteChanging(int route)
{
    undoHistory_.NoteRoute(RouteEditHistory::kRouteChanged, route);
}

void RouteStore::NoteWayPointChanging(int wayPoint)
{
    undoHistory_.NoteWayPoint(RouteEditHistory::kWayPointChanged, wayPoint);
}

void RouteStore::NoteRouteAdded(int route) { undoHistory_.NoteRoute(RouteEditHistory::kRouteAdded, route); }

void RouteStore::NoteWayPointAdded(int wayPoint)
{
    undoHistory_.NoteWayPoint(RouteEditHistory::kWayPointAdded, wayPoint);
}

// A step undone or redone changes the routes as an edit does: it is saved
// the same way.
int RouteStore::Undo(ViewPos& view)
{
    const int restored = undoHistory_.Restore(redoHistory_, view);
    if (restored) modified = 1;
    return restored;
}

int RouteStore::Redo(ViewPos& view)
{
    const int restored = redoHistory_.Restore(undoHistory_, view);
    if (restored) modified = 1;
    return restored;
}

// ---------------------------------------------------------------------------
// RouteStore: copies

std::unique_ptr<RouteStore> RouteStore::Clone() const
{
    // The copy gets its own empty histories, bound to itself by the constructor. `modified` is not
    // carried over either.
    auto copy = std::make_unique<RouteStore>();
    copy->routes = routes;
    copy->wayPoints = wayPoints;
    copy->navRoute = navRoute;
    copy->navTrack = navTrack;
    return copy;
}

namespace {
std::set<QString> ShownRouteNames(const std::vector<KivRoute>& routes)
{
    std::set<QString> names;
    for (const KivRoute& r : routes)
        if (r.valid == 1) names.insert(r.name);
    return names;
}
}  // namespace

// Returns 0 when there is nothing to compare, -1 at the first name in `other` that a shown route
// here bears, and 1 if there is none. Names of hidden and deleted routes here do not count. Case
// matters, unlike in MakeNewRouteName.
int RouteStore::HasNameClash(const RouteStore* other) const
{
    if (!other || other->routes.empty()) return 0;
    const std::set<QString> names = ShownRouteNames(routes);
    for (const KivRoute& r : other->routes)
        if (names.count(r.name)) return -1;
    return 1;
}

// Routes whose name a shown route here already has are skipped. The names are collected before the
// first route is added, so two routes of the same name within `other` both come in.
int RouteStore::MergeFrom(const RouteStore* other)
{
    if (!other || other->routes.empty()) return 0;
    const int32_t base = GetWayPointCount();
    wayPoints.insert(wayPoints.end(), other->wayPoints.begin(), other->wayPoints.end());
    const std::set<QString> names = ShownRouteNames(routes);
    for (const KivRoute& r : other->routes) {
        if (names.count(r.name)) continue;
        KivRoute copy = r;
        // The other store's waypoints were appended after the `base` existing ones, so with 5
        // present its number 2 becomes 7.
        for (int32_t& n : copy.wayPoints) n += base;
        routes.push_back(std::move(copy));
    }
    // Removes the waypoints that came in with skipped routes alone, and sorts the result. It also
    // empties the histories, so a merge cannot be undone.
    Compact();
    modified = 1;
    return 1;
}

// Builds a new store from the chosen routes and just the waypoints they use; this store stays as
// it is. Indices out of range are ignored, and one given twice yields two copies of the route.
std::unique_ptr<RouteStore> RouteStore::ExtractRoutes(const std::vector<int>& routeIndices) const
{
    auto out = std::make_unique<RouteStore>();
    for (int r : routeIndices)
        if (r >= 0 && r < GetRouteCount()) out->routes.push_back(routes[r]);
    // Serves twice: first 1 marks a waypoint as used, then the mark is replaced by its number in
    // the new store. If the routes use 2 and 5, these become 1 and 2, in the old order.
    std::vector<int32_t> newNumber(GetWayPointCount(), 0);
    for (const KivRoute& r : out->routes)
        for (int32_t n : r.wayPoints)
            if (n >= 1 && n <= GetWayPointCount()) newNumber[n - 1] = 1;
    for (int i = 0; i < GetWayPointCount(); ++i) {
        if (!newNumber[i]) continue;
        out->wayPoints.push_back(wayPoints[i]);
        newNumber[i] = out->GetWayPointCount();
    }
    // A number without a waypoint becomes 0, which GetWayPoint answers with null.
    for (KivRoute& r : out->routes)
        for (int32_t& n : r.wayPoints) n = n >= 1 && n <= GetWayPointCount() ? newNumber[n - 1] : 0;
    out->navRoute = -1;
    return out;
}

// ---------------------------------------------------------------------------
// RouteStore: guidance

int RouteStore::ProjectRouteToUtm(int route, std::vector<_FPOINT>& points) const
{
    if (route < 0 || route >= GetRouteCount()) {
        points.clear();
        return 0;
    }
    const KivRoute& kr = routes[route];
    points.assign(kr.wayPoints.size(), _FPOINT());
    if (kr.wayPoints.empty()) return 0;
    // A missing waypoint gives a default position instead of being skipped, so that points[i]
    // still belongs to position i of the route.
    auto positionOf = [this](int32_t n) {
        return n >= 1 && n <= GetWayPointCount() ? wayPoints[n - 1].pos : _FPOINT();
    };
    TransverseMercator tm;
    // One zone for the whole route, also across a zone border.
    tm.SetZoneFromLon(positionOf(kr.wayPoints[0]).x);
    for (size_t i = 0; i < kr.wayPoints.size(); ++i) {
        const _FPOINT p = positionOf(kr.wayPoints[i]);
        tm.LonLatToUtm(p.x, p.y, points[i].x, points[i].y, false, true);
    }
    return static_cast<int>(points.size());
}
