// The network object, its arrays and the triangle table with its edge list.

#include "engine/relief/qem_tin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

#include "engine/base/qem_id_registry.h"
#include "engine/geo/line_generalise.h"
#include "engine/geo/quad_tree.h"

namespace {

// The registry is built at the first call, so a QemTin made during static initialisation in
// another source file still finds it ready.
QemIdRegistry<QemTin>& Registry()
{
    static QemIdRegistry<QemTin> registry;
    return registry;
}

constexpr QemField kTinPointFields[] = {
    QemF<&_FPOINT::x>("x", 0),
    QemF<&_FPOINT::y>("y", 8),
    QemF<&_FPOINT::z>("z", 16),
};

// Byte offsets of a stored triangle. V and N take 12 bytes apiece and the two points 24, so the
// bounds start at 80 and the last double ends at 128. Moving a field changes what is read from
// stored data.
constexpr QemField kTinTriangleFields[] = {
    QemF<&TinTriangle::Id>("Id", 0),
    QemF<&TinTriangle::Reserved>("Reserved", 4),
    QemF<&TinTriangle::V>("V", 8),
    QemF<&TinTriangle::N>("N", 20),
    QemF<&TinTriangle::Centroid, _FPOINT>("Centroid", 32, kTinPointLayout),
    QemF<&TinTriangle::Normal, _FPOINT>("Normal", 56, kTinPointLayout),
    QemF<&TinTriangle::MinX>("MinX", 80),
    QemF<&TinTriangle::MinY>("MinY", 88),
    QemF<&TinTriangle::MaxX>("MaxX", 96),
    QemF<&TinTriangle::MaxY>("MaxY", 104),
    QemF<&TinTriangle::MinZ>("MinZ", 112),
    QemF<&TinTriangle::MaxZ>("MaxZ", 120),
};

// The short record has the same offsets as the first 32 bytes of the full one, without centroid,
// normal and bounds.
constexpr QemField kTinTriangle32Fields[] = {
    QemF<&TinTriangle32::Id>("Id", 0),
    QemF<&TinTriangle32::Reserved>("Reserved", 4),
    QemF<&TinTriangle32::V>("V", 8),
    QemF<&TinTriangle32::N>("N", 20),
};

// Resizes a 1-based array by the engine's growth rule; on failure retries
// with just the request and leaves the array as it was when both fail.
template <class T>
int GrowArray(std::vector<T>& array, int32_t& capacity, int64_t need)
{
    // Both numbers count slots, including the unused slot 0 of a 1-based array.
    if (need <= capacity) return 1;
    // The margin keeps the smaller retry size, need + 256, within an int32_t.
    if (need > INT32_MAX - 512) return 0;
    const uint32_t request = static_cast<uint32_t>(need - capacity);
    const uint64_t first = GrowCapacity(static_cast<uint32_t>(capacity), request);
    const uint64_t second = static_cast<uint64_t>(capacity) + request + 256;
    for (uint64_t size : {first, second}) {
        // The generous size may pass the limit near the top of the range, and the loop then goes
        // on to the smaller one.
        if (size > static_cast<uint64_t>(INT32_MAX)) continue;
        try {
            // The capacity is set after resize has succeeded. If resize throws, the vector and the
            // capacity still agree with each other.
            array.resize(static_cast<size_t>(size));
            capacity = static_cast<int32_t>(size);
            return 1;
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}

bool KeyLess(const int32_t a[3], const int32_t b[3])
{
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

bool KeyEqual(const int32_t a[3], const int32_t b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Three exchanges sort three values: (3, 1, 2) becomes (1, 3, 2) and then (1, 2, 3).
void Order3(int32_t& a, int32_t& b, int32_t& c)
{
    if (a > b) std::swap(a, b);
    if (a > c) std::swap(a, c);
    if (b > c) std::swap(b, c);
}

// The bisection the tables share: down to 10 records, then a scan.
// cmp(position) < 0: the key lies before the record, 0 equal, > 0 after.
template <class Cmp>
int Bisect(int32_t count, Cmp cmp)
{
    // Returns minus the position when found, otherwise the position at which the key would be
    // inserted. Positions start at 1, so the sign is never in doubt. With records 10, 20, 30 the
    // key 20 gives -2, 25 gives 3 and 40 gives 4. The records must be sorted in the order cmp
    // uses.
    int32_t lo = 1, hi = count;
    if (count < 1) return 1;
    // While the range is wider than 10, mid lies strictly between lo and hi, so the range shrinks
    // in every round. The bound that moves to mid stays in the range and is compared again by the
    // scan.
    while (hi - lo > 10) {
        const int32_t mid = (lo + hi) / 2;
        const int c = cmp(mid);
        if (c == 0) return -mid;
        if (c < 0)
            hi = mid;
        else
            lo = mid;
    }
    for (int32_t i = lo; i <= hi; ++i) {
        const int c = cmp(i);
        if (c == 0) return -i;
        if (c < 0) return i;
    }
    // The key lies after the last record, so it belongs just behind it.
    return count + 1;
}

// Unit vector of (b - c) x (a - b). Its sign is the reverse of the usual one: the counterclockwise
// corners (0, 0), (1, 0), (0, 1) give z = -1. OrientTriangles relies on this sign.
_FPOINT Cross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c)
{
    const _FPOINT u(b.x - c.x, b.y - c.y, b.z - c.z);
    const _FPOINT w(a.x - b.x, a.y - b.y, a.z - b.z);
    _FPOINT n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Corners on one line give a zero vector, which is returned as it is to avoid dividing by
    // zero.
    if (length > 0) n = _FPOINT(n.x / length, n.y / length, n.z / length);
    return n;
}

}  // namespace

const QemLayout<_FPOINT> kTinPointLayout{"TinPoint", 24, kTinPointFields};
const QemLayout<TinTriangle> kTinTriangleLayout{"TinTriangle", TinTriangle::kSize, kTinTriangleFields};
const QemLayout<TinTriangle32> kTinTriangle32Layout{"TinTriangle32", TinTriangle32::kSize,
                                                    kTinTriangle32Fields};

// ---- Free helpers ----------------------------------------------------------------

uint32_t GrowCapacity(uint32_t old, uint32_t request)
{
    // Doubles small arrays, adds 100000 to large ones, and adds at least the request plus 256.
    // From 0 with a request of 1 it gives 257, from 1000 it gives 2000, and from 500000 it gives
    // 600000.
    return old + std::max(std::min(old, 100000u), request + 256u);
}

int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, double tolerance)
{
    return TinPointInTriangle(p, a, b, c, tolerance);
}

double Distance2D(const _FPOINT& a, const _FPOINT& b) { return std::sqrt(SquaredDistance2D(a, b)); }

// Goes from the middle of p and q a third of the way to r, which is the mean of the three corners.
// For (0, 0), (10, 0), (5, 10) that is (5, 3.33), stored as (5, 3) outside a degree frame.
void TriangleCentroid(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r, _FPOINT& out,
                      const CoordInfo* frame)
{
    const double third = 0.3333333333333333;
    const _FPOINT m((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2);
    const _FPOINT c(m.x + (r.x - m.x) * third, m.y + (r.y - m.y) * third, m.z + (r.z - m.z) * third);
    // Degrees keep their fractions, since rounding to whole degrees would move the centroid out of
    // most triangles. Without a frame the result is rounded.
    if (frame && frame->IsDegree()) {
        out = c;
        return;
    }
    out = _FPOINT(RoundToInt(c.x), RoundToInt(c.y), RoundToInt(c.z));
}

// In a degree frame x and y are angles while z is a length, so the corners are first projected to
// UTM and the cross product works in comparable units.
void TriangleNormalIn(CoordInfo* frame, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, _FPOINT& out)
{
    if (frame && frame->IsCoordType(CoordInfo::kDegree)) {
        _FPOINT m[3] = {a, b, c};
        for (_FPOINT& p : m) {
            _FPOINT u;
            // The height is kept from the original point. A corner that cannot be projected stays
            // in its own coordinates.
            if (frame->DataToUtm(p, u, -1)) p = _FPOINT(u.x, u.y, p.z);
        }
        out = Cross(m[0], m[1], m[2]);
        return;
    }
    out = Cross(a, b, c);
}

// ---- Object ------------------------------------------------------------------------

QemTin::QemTin()
{
    // The id comes from the registry and must be set before the title, which contains it: id 3
    // gives QEMTIN-3.
    SetId(Registry().Add(this));
    SetTitle(QStringLiteral("%1-%2").arg(QStringLiteral("QEMTIN")).arg(GetId()));
}

QemTin::~QemTin()
{
    // Leaves the registry before the arrays go, so a lookup by id does not find an object that is
    // being emptied.
    Registry().RemoveObject(GetId(), this);
    ReleaseArrays(7);
}

std::unique_ptr<QemBase> QemTin::CreateObject() { return std::make_unique<QemTin>(); }

// The extra slot is the unused slot 0. The sum is formed in 64 bits, so a large count cannot
// overflow before it is checked.
int QemTin::ReservePoints(int64_t n)
{
    if (n < 0 || n > kMaxPoints) return 0;
    return GrowArray(Points, PointCapacity, int64_t{PointCount} + n + 1);
}

// Growing may move the table, and the height index remembers the table's address, so the index is
// dropped first. The sum covers slot 0, the n new triangles and one spare slot.
int QemTin::ReserveTriangles(int64_t n)
{
    if (n < 0 || n > kMaxTriangles) return 0;
    DropHeightIndex();
    return GrowArray(Triangles, TriangleCapacity, int64_t{TriangleCount} + n + 2);
}

int QemTin::ReserveEdges(int64_t n)
{
    // A triangle brings at most three new edges, hence the limit.
    if (n < 0 || n > 3 * int64_t{kMaxTriangles}) return 0;
    return GrowArray(Edges, EdgeCapacity, int64_t{EdgeCount} + n + 2);
}

// Bit 1 frees the triangles, bit 2 the points and bit 4 the grid. The edges go whatever the flags,
// since they refer to both points and triangles. Swapping with an empty vector gives the memory
// back, which clear would not do.
void QemTin::ReleaseArrays(int flags)
{
    DropHeightIndex();
    std::vector<TinEdge>().swap(Edges);
    EdgeCapacity = EdgeCount = 0;
    if (flags & 1) {
        std::vector<TinTriangle>().swap(Triangles);
        TriangleCount = TriangleCapacity = NextTriangleId = 0;
        // LastTriangle is a position in the table just freed.
        LastTriangle = -1;
    }
    if (flags & 2) {
        std::vector<_FPOINT>().swap(Points);
        PointCount = PointCapacity = 0;
    }
    if (flags & 4) grid_ = TinGrid{};
}

// ---- Comparisons ---------------------------------------------------------------------

bool QemTin::IsFlat(const TinTriangle& t) const
{
    return IsFlat(Points[t.V[0]], Points[t.V[1]], Points[t.V[2]]);
}

// Checks that corner numbers can be used as indices, so that loops over the table need no test of
// their own.
bool QemTin::CornersValid() const
{
    // Even an empty slot's corner 0 indexes the points.
    if (TriangleCount > 0 && Points.empty()) return false;
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        const TinTriangle& t = Triangles[i];
        // A live triangle needs corners from 1 to PointCount. An empty or deleted slot may also
        // hold 0, the unused first point.
        const int32_t low = t.Id > 0 ? 1 : 0;
        for (int32_t v : t.V)
            if (v < low || v > PointCount) return false;
    }
    return true;
}

// ---- Points ----------------------------------------------------------------------------

int QemTin::AddPoint(double x, double y, double z)
{
    // Appends without sorting and without looking for an equal point. FindPoint gives right
    // answers on points that were added in sorted order.
    if (!ReservePoints(1)) return 0;
    Points[++PointCount] = _FPOINT(x, y, z);
    return 1;
}

// Needs the points in the order of ComparePointXYZ, because it bisects. Turns the search result
// into a position, or 0 when there is no such point.
int QemTin::FindPoint(const _FPOINT& point) const
{
    const int r = Bisect(PointCount, [&](int32_t i) { return ComparePointXYZ(point, Points[i]); });
    return r < 0 ? -r : 0;
}

// ---- Triangles --------------------------------------------------------------------------

void QemTin::CompleteTriangle(TinTriangle& t) const
{
    CompleteTriangleBox(t);
    TriangleCentroid(Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], t.Centroid, this);
}

// Reads the three corners without a range check, so they must be valid indices.
void QemTin::CompleteTriangleBox(TinTriangle& t) const
{
    const _FPOINT& a = Points[t.V[0]];
    const _FPOINT& b = Points[t.V[1]];
    const _FPOINT& c = Points[t.V[2]];
    t.MinX = std::min({a.x, b.x, c.x});
    t.MaxX = std::max({a.x, b.x, c.x});
    t.MinY = std::min({a.y, b.y, c.y});
    t.MaxY = std::max({a.y, b.y, c.y});
    t.MinZ = std::min({a.z, b.z, c.z});
    t.MaxZ = std::max({a.z, b.z, c.z});
    // The index holds copies of the bounds, which are out of date once a box is recomputed. The
    // next search then builds it again.
    heightIndex_.valid = false;
}

// Expects ascending corners in the key and a table sorted by them. OrientTriangles swaps corners,
// so searches by key belong before it. Deleted slots keep their corners and are found too, which
// is why callers look at Id.
int QemTin::SearchTriangle(const int32_t key[3]) const
{
    return Bisect(TriangleCount, [&](int32_t i) {
        const int32_t* v = Triangles[i].V;
        if (KeyEqual(key, v)) return 0;
        return KeyLess(key, v) ? -1 : 1;
    });
}

// Returns the new id, or -1 when the triangle is refused. It keeps the triangle table and the edge
// list in step.
int QemTin::AddTriangle(int32_t a, int32_t b, int32_t c, bool refuseDuplicates)
{
    Order3(a, b, c);
    // After sorting, a is the smallest and c the largest, so two tests cover the three corners.
    // This must come before CompleteTriangle reads the points.
    if (a < 1 || c > PointCount) return -1;
    TinTriangle t;
    // The id is provisional. NextTriangleId moves on at the end, so a refused triangle uses up no
    // number.
    t.Id = NextTriangleId + 1;
    t.V[0] = a, t.V[1] = b, t.V[2] = c;
    // -1 means no neighbour. RelinkNeighbours fills the sides in later from the edge list.
    t.N[0] = t.N[1] = t.N[2] = -1;
    CompleteTriangle(t);
    if (!ReserveTriangles(1)) return -1;
    DropHeightIndex();
    const int32_t key[3] = {a, b, c};
    // Without the duplicate check the triangle goes to the end with no search. The table then
    // stays sorted only if the caller adds triangles in key order.
    int position = refuseDuplicates ? SearchTriangle(key) : TriangleCount + 1;
    if (position < 0) {
        TinTriangle& old = Triangles[-position];
        // The same corners are already there. A live triangle is a duplicate, while a deleted one
        // leaves a slot in the right place, which is filled again with a new id and no change of
        // the count.
        if (old.Id > 0) return -1;
        old = t;
    } else {
        // Moves the later slots up by one: with 5 triangles and position 3, slots 3 to 5 become 4
        // to 6. Working from the back keeps a slot from being overwritten before it has moved.
        std::move_backward(Triangles.begin() + position, Triangles.begin() + TriangleCount + 1,
                           Triangles.begin() + TriangleCount + 2);
        Triangles[position] = t;
        ++TriangleCount;
    }
    AddEdgeTriangle(a, b, t.Id);
    AddEdgeTriangle(a, c, t.Id);
    AddEdgeTriangle(b, c, t.Id);
    ++NextTriangleId;
    return NextTriangleId;
}

// Takes the corners in any order, as they are sorted in the local copies first. A deleted slot
// does not count.
bool QemTin::HasTriangle(int32_t a, int32_t b, int32_t c) const
{
    Order3(a, b, c);
    const int32_t key[3] = {a, b, c};
    const int r = SearchTriangle(key);
    return r < 0 && Triangles[-r].Id > 0;
}

// Searches slot by slot, since the table is ordered by corners and not by id.
int QemTin::DeleteTriangle(int32_t id)
{
    DropHeightIndex();
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        TinTriangle& t = Triangles[i];
        if (t.Id != id) continue;
        RemoveEdgeTriangle(t.V[0], t.V[1], id);
        RemoveEdgeTriangle(t.V[1], t.V[2], id);
        RemoveEdgeTriangle(t.V[0], t.V[2], id);
        // The slot stays, marked by a negative id, so the sorted order holds and positions do not
        // shift. AddTriangle can fill it again and CompactTriangles removes it.
        t.Id = -t.Id;
        return 1;
    }
    return 0;
}

// Returns the position in the table, not the id, and 0 when the id is not there. The copy is left
// untouched in that case.
int QemTin::GetTriangleById(int32_t id, TinTriangle* copy) const
{
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        if (Triangles[i].Id != id) continue;
        if (copy) *copy = Triangles[i];
        return i;
    }
    return 0;
}

// Works out the neighbours from the edge list. Side 0 is V[0]-V[1], side 1 is V[1]-V[2] and side 2
// is V[0]-V[2]. An edge has Lo before Hi, so matching needs ascending corners and belongs before
// OrientTriangles.
int QemTin::RelinkNeighbours()
{
    DropHeightIndex();
    if (TriangleCount < 1) return 0;
    int32_t highest = Triangles[1].Id;
    // A packed table (every id its position, as after a build) needs no map.
    bool packed = true;
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        highest = std::max(highest, Triangles[i].Id);
        packed = packed && Triangles[i].Id == i;
    }
    std::unordered_map<int32_t, int32_t> position;
    if (!packed) {
        position.reserve(static_cast<size_t>(TriangleCount));
        for (int32_t i = 1; i <= TriangleCount; ++i)
            if (Triangles[i].Id > 0) position.emplace(Triangles[i].Id, i);
    }
    // Position of an id, or 0 for one not in the table. In a packed table the id is the position
    // itself, which saves building the map.
    const auto positionOf = [&](int32_t id) -> int32_t {
        if (packed) return id >= 1 && id <= TriangleCount ? id : 0;
        const auto it = position.find(id);
        return it == position.end() ? 0 : it->second;
    };
    for (int32_t e = 1; e <= EdgeCount; ++e) {
        const TinEdge& edge = Edges[e];
        // An edge can hold up to four triangles, but the first two are the ones linked here.
        for (int k = 0; k < std::min(edge.Count, 2); ++k) {
            const int32_t at = positionOf(edge.Tri[k]);
            if (at == 0) continue;
            TinTriangle& t = Triangles[at];
            int side = -1;
            if (edge.Lo == t.V[0] && edge.Hi == t.V[1])
                side = 0;
            else if (edge.Lo == t.V[1] && edge.Hi == t.V[2])
                side = 1;
            else if (edge.Lo == t.V[0] && edge.Hi == t.V[2])
                side = 2;
            if (side < 0) continue;
            // The neighbour is the other triangle on the edge: with 7 and 9 on it, 7 gets 9 and 9
            // gets 7. A triangle alone on its edge gets -1.
            int32_t other = edge.Tri[0];
            if (other == t.Id) other = edge.Count > 1 ? edge.Tri[1] : -1;
            // An id above the highest in the table cannot belong to a triangle.
            if (other > highest) other = -1;
            t.N[side] = other;
        }
    }
    return 1;
}

// Closes the gaps left by deletions and makes ids equal to positions. Ids 1, -2, 3 become 1, 2: a
// neighbour entry of 3 turns into 2, and one of 2 turns into 0.
int QemTin::CompactTriangles()
{
    DropHeightIndex();
    if (TriangleCount < 1) return 0;
    bool any = false;
    for (int32_t i = 1; i <= TriangleCount && !any; ++i) any = Triangles[i].Id <= 0;
    // Nothing deleted, so table and ids stay as they are.
    if (!any) return 1;
    std::unordered_map<int32_t, int32_t> moved;
    try {
        // Reserved before the table is touched, so a failure here leaves the triangles unchanged.
        moved.reserve(static_cast<size_t>(TriangleCount));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int32_t n = 0;
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        if (Triangles[i].Id > 0) {
            ++n;
            moved[Triangles[i].Id] = n;
            // n is never ahead of i, so a slot is overwritten only after it has been read.
            Triangles[n] = Triangles[i];
        } else {
            // The key is the id the triangle had while it was alive, because neighbours still name
            // it by that.
            moved[-Triangles[i].Id] = 0;
        }
    }
    for (int32_t i = n + 1; i <= TriangleCount; ++i) Triangles[i] = TinTriangle{};
    TriangleCount = n;
    for (int32_t i = 1; i <= n; ++i) {
        TinTriangle& t = Triangles[i];
        t.Id = i;
        // Runs after the map is complete, since a neighbour may stand later in the table. Entries
        // of 0 or below name no triangle and are kept.
        for (int32_t& nb : t.N) {
            if (nb <= 0) continue;
            const auto it = moved.find(nb);
            nb = it == moved.end() ? 0 : it->second;
        }
    }
    // The remembered position may now belong to another triangle.
    LastTriangle = -1;
    return 1;
}

void QemTin::TriangleNormal(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, _FPOINT& out)
{
    TriangleNormalIn(this, a, b, c, out);
}

// Computes the normals and turns those that point down, so that z is not negative. A vertical or
// degenerate triangle, with z = 0, keeps its corner order.
int QemTin::OrientTriangles()
{
    DropHeightIndex();
    if (TriangleCount < 1) return 0;
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        TinTriangle& t = Triangles[i];
        // Slots with unusable corners are passed over. Corner 0 is let through, since empty slots
        // have it and point 0 exists as storage.
        if (std::any_of(t.V, t.V + 3,
                        [&](int32_t v) { return v < 0 || v > PointCount || size_t(v) >= Points.size(); }))
            continue;
        TriangleNormal(Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], t.Normal);
        if (t.Normal.z < 0) {
            std::swap(t.V[1], t.V[2]);
            // Swapping V[1] and V[2] exchanges sides 0 and 2, while side 1 keeps its two ends. The
            // neighbours must follow or they would sit at the wrong sides.
            std::swap(t.N[0], t.N[2]);
            TriangleNormal(Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], t.Normal);
        }
    }
    return 1;
}

// ---- Edges ------------------------------------------------------------------------------

int QemTin::SearchEdge(int32_t lo, int32_t hi) const
{
    // Edges are sorted by Lo and then by Hi, and lo must not be greater than hi. FindEdge puts two
    // points in that order first.
    return Bisect(EdgeCount, [&](int32_t i) {
        const TinEdge& e = Edges[i];
        if (lo != e.Lo) return lo < e.Lo ? -1 : 1;
        if (hi != e.Hi) return hi < e.Hi ? -1 : 1;
        return 0;
    });
}

int QemTin::FindEdge(int32_t a, int32_t b) const { return SearchEdge(std::min(a, b), std::max(a, b)); }

// Adds the triangle to the edge's list, and makes the edge first if it is new. The insertion keeps
// the edge list sorted for SearchEdge.
void QemTin::AddEdgeTriangle(int32_t a, int32_t b, int32_t id)
{
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    const int r = SearchEdge(lo, hi);
    if (r < 0) {
        TinEdge& e = Edges[-r];
        // A triangle already listed is not entered twice, and Tri has room for four.
        if (std::find(e.Tri, e.Tri + e.Count, id) != e.Tri + e.Count || e.Count >= 4) return;
        e.Tri[e.Count++] = id;
        return;
    }
    // r is now the position for the new edge. Growing the array does not change it, though
    // references into Edges would be lost.
    if (lo < 0 || hi > PointCount || !ReserveEdges(1)) return;
    TinEdge e;
    e.Lo = lo, e.Hi = hi, e.Count = 1, e.Tri[0] = id;
    const _FPOINT& p = Points[lo];
    const _FPOINT& q = Points[hi];
    // Minimum and maximum are taken because Lo and Hi are ordered by point number and not by
    // coordinates.
    e.Box = FRect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
    std::move_backward(Edges.begin() + r, Edges.begin() + EdgeCount + 1, Edges.begin() + EdgeCount + 2);
    Edges[r] = e;
    ++EdgeCount;
}

// An edge that loses its last triangle stays in the list with Count 0, so the positions of other
// edges do not change.
void QemTin::RemoveEdgeTriangle(int32_t a, int32_t b, int32_t id)
{
    const int r = FindEdge(a, b);
    if (r >= 0) return;
    TinEdge& e = Edges[-r];
    int32_t* end = e.Tri + e.Count;
    int32_t* at = std::find(e.Tri, end, id);
    if (at == end) return;
    // Closes the gap so that the used entries stay at the front. With 4, 7, 9 and id 7 the list
    // becomes 4, 9, and the freed entry is cleared.
    std::move(at + 1, end, at);
    --e.Count;
    e.Tri[e.Count] = 0;
}

// Turns the search result round: a positive position when found, otherwise 0.
int QemTin::GetEdge(int32_t a, int32_t b, TinEdge* copy) const
{
    const int r = FindEdge(a, b);
    if (r >= 0) return 0;
    if (copy) *copy = Edges[-r];
    return -r;
}

// Goes from coordinates to point numbers first, so it needs sorted points just as FindPoint does.
int QemTin::GetEdgeAt(const _FPOINT& p, const _FPOINT& q, TinEdge* copy) const
{
    const int a = FindPoint(p), b = FindPoint(q);
    if (a == 0 || b == 0) return 0;
    return GetEdge(a, b, copy);
}

// Three answers: -1 when there is no such edge, 0 when two or more triangles share it, and its
// position when it is still open.
int QemTin::OpenEdgeAt(int32_t a, int32_t b) const
{
    const int r = FindEdge(a, b);
    if (r >= 0) return -1;
    return Edges[-r].Count > 1 ? 0 : -r;
}

int QemTin::CollectOpenEdges(std::vector<TinEdge>& out, int32_t& count) const
{
    out.clear();
    count = 0;
    try {
        for (int32_t i = 1; i <= EdgeCount; ++i)
            if (Edges[i].Count < 2) out.push_back(Edges[i]);
    } catch (const std::bad_alloc&) {
        out.clear();
        return 0;
    }
    count = static_cast<int32_t>(out.size());
    return 1;
}

// ---- Segments ----------------------------------------------------------------------------

int QemTin::SegmentRelation(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r, const _FPOINT& s,
                            _FPOINT* out) const
{
    const auto eq = [&](double a, double b) { return CompareTol(a, b, 0) == 0; };
    const auto lt = [&](double a, double b) { return CompareTol(a, b, 0) < 0; };
    const auto gt = [&](double a, double b) { return CompareTol(a, b, 0) > 0; };
    // A segment without length has no direction, and the divisions further down would fail on it.
    if ((eq(p.x, q.x) && eq(p.y, q.y)) || (eq(r.x, s.x) && eq(r.y, s.y))) return 0;
    const double minX = std::min(p.x, q.x), maxX = std::max(p.x, q.x);
    const double minY = std::min(p.y, q.y), maxY = std::max(p.y, q.y);
    // Both ends of r-s beyond the same side of the box of p-q rule out a meeting, before any
    // product is formed.
    if ((lt(r.x, minX) && lt(s.x, minX)) || (gt(r.x, maxX) && gt(s.x, maxX)) ||
        (lt(r.y, minY) && lt(s.y, minY)) || (gt(r.y, maxY) && gt(s.y, maxY)))
        return 0;
    const _FPOINT d(q.x - p.x, q.y - p.y);
    const _FPOINT e(s.x - r.x, s.y - r.y);
    // Cross product of the two directions, 0 when they are parallel. tn / den runs from 0 at p to
    // 1 at q, but un / den runs from 0 at s to 1 at r. For (0, 0)-(10, 0) and (4, -2)-(4, 2), den
    // is 40, t is 16 / 40 = 0.4 and u is 20 / 40 = 0.5, so they cross at (4, 0).
    const double den = d.x * e.y - d.y * e.x;
    const double tn = (s.x - p.x) * e.y - (s.y - p.y) * e.x;
    const double un = d.x * (s.y - p.y) - d.y * (s.x - p.x);
    const auto at = [&](double t) {
        if (out) *out = _FPOINT(p.x + t * d.x, p.y + t * d.y);
    };
    if (eq(den, 0)) {
        // Parallel segments on different lines do not meet.
        if (!eq(tn, 0) || !eq(un, 0)) return 0;
        // Dividing by a component that is not zero puts r and s on p-q's scale. One exists, since
        // p and q differ.
        const bool byX = !eq(d.x, 0);
        const double tr = byX ? (r.x - p.x) / d.x : (r.y - p.y) / d.y;
        const double ts = byX ? (s.x - p.x) / d.x : (s.y - p.y) / d.y;
        const double c = std::min(tr, ts), c2 = std::max(tr, ts);
        // The segments lie end to end and share one point. That counts as a touch, and out is not
        // written.
        if (eq(c, 1) || eq(c2, 0)) return 1;
        if (gt(c2, 1) || lt(c, 0)) return 0;
        if (lt(c, 1) && gt(c2, 0)) {
            // Reports the start of the common part. With p-q from 0 to 10 and r-s from 2 to 6
            // along x, c is 0.2 and the point is at 2.
            at(c);
            return -1;
        }
        return 0;
    }
    const double t = tn / den, u = un / den;
    if (lt(t, 0) || gt(t, 1) || lt(u, 0) || gt(u, 1)) return 0;
    at(t);
    // 1 means that the meeting point is an end of one of the segments, -1 that they cross inside
    // both.
    if (eq(t, 0) || eq(t, 1)) return 1;
    return (eq(u, 0) || eq(u, 1)) ? 1 : -1;
}

// ---- Heights -------------------------------------------------------------------------------

int QemTin::Contains(const _FPOINT& position, const TinTriangle& t) const
{
    // Corner numbers are tested before they index the points, so an empty slot with corners 0
    // contains nothing.
    for (int32_t v : t.V)
        if (v < 1 || v > PointCount) return 0;
    return PointInTriangle(position, Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], GetTolerance());
}

// Does not test the corners itself. GetHeightAt calls it after a containment test has accepted the
// triangle.
int QemTin::TriangleHeightAt(const _FPOINT& position, const TinTriangle& t, double& height) const
{
    return TriangleHeight(position, Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], height);
}

int QemTin::TriangleHeight(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                           double& height) const
{
    // One corner's height stands for the whole triangle, and no interpolation is needed.
    if (IsFlat(a, b, c)) {
        height = a.z;
        return 1;
    }
    // At a corner the stored height is returned exactly, without rounding from an interpolation.
    for (const _FPOINT* corner : {&a, &b, &c}) {
        if (SamePoint2D(p, *corner, 0)) {
            height = corner->z;
            return 1;
        }
    }
    const _FPOINT* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    _FPOINT found;
    for (const auto& e : edges) {
        const _FPOINT& s = *e[0];
        const _FPOINT& f = *e[1];
        // The edge runs along y and p has the same x, so interpolating by x would have no range to
        // divide by. The height is taken along y instead.
        if (CompareTol(s.x, f.x, 0) == 0 && CompareTol(s.x, p.x, 0) == 0) {
            InterpolateOnSegment(s, f, p.y, 2, found);
            height = found.z;
            return 1;
        }
        if (CompareTol(s.y, f.y, 0) == 0 && CompareTol(s.y, p.y, 0) == 0) {
            InterpolateOnSegment(s, f, p.x, 1, found);
            height = found.z;
            return 1;
        }
    }
    // A line through p parallel to the y axis meets the triangle's outline in two points. Heights
    // are interpolated there first and then between them. For (0, 0, 0), (10, 0, 10), (0, 10, 20)
    // and p = (2, 3) the points are (2, 0, 2) and (2, 8, 18), and the height is 2 + 16 * 3 / 8 =
    // 8.
    _FPOINT scan[2];
    int n = 0;
    for (const auto& e : edges) {
        _FPOINT point;
        const double t = InterpolateOnSegment(*e[0], *e[1], p.x, 1, point);
        // Written as a negation so that a NaN is dropped as well.
        if (!(t >= 0 && t <= 1)) continue;
        // A line through a corner meets two edges in the same point, which must count once, or the
        // last interpolation would have no length.
        if (n == 0 || !SamePoint2D(point, scan[0], 0)) scan[n++] = point;
        if (n == 2) break;
    }
    if (n == 2) {
        InterpolateOnSegment(scan[0], scan[1], p.y, 2, found);
        height = found.z;
        return 1;
    }
    // Fewer than two points were found, so the corners are weighted by the inverse of their
    // distance. A distance of zero is handled before the division.
    const double da = Distance2D(p, a), db = Distance2D(p, b), dc = Distance2D(p, c);
    if (da == 0) {
        height = a.z;
    } else if (db == 0) {
        height = b.z;
    } else if (dc == 0) {
        height = c.z;
    } else {
        height = (a.z / da + b.z / db + c.z / dc) / (1 / da + 1 / db + 1 / dc);
    }
    return 1;
}

namespace {

// The bounds belong to the box, and a NaN in a bound or in the position makes the answer false.
bool BoxHolds(const TinTriangle& t, const _FPOINT& p)
{
    return p.x >= t.MinX && p.x <= t.MaxX && p.y >= t.MinY && p.y <= t.MaxY;
}

// The nearest floats at or below, at or above a value.
float FloatBelow(double v)
{
    const float f = static_cast<float>(v);
    // Conversion rounds to the nearest float, which may lie above: 0.1 becomes a little more than
    // 0.1 and is stepped down. Without this a narrowed box could miss positions on its rim.
    return static_cast<double>(f) > v ? std::nextafter(f, -INFINITY) : f;
}

float FloatAbove(double v)
{
    const float f = static_cast<float>(v);
    // The mirror case: 0.7 becomes a float slightly below it and is stepped up.
    return static_cast<double>(f) < v ? std::nextafter(f, INFINITY) : f;
}

// The cell of a coordinate: monotone in it, so a box's range of cells
// holds the cell of every position inside the box.
int32_t CellIndex(double v, double origin, double per, int32_t count)
{
    const double f = std::floor((v - origin) * per);
    // Clamps before the conversion, since casting a value outside the int32_t range is undefined.
    // NaN ends in cell 0. With origin 0, 0.1 cells per unit and 10 cells, 25 falls into cell 2 and
    // 100 into cell 9.
    if (!(f > 0)) return 0;
    if (f >= count - 1) return count - 1;
    return static_cast<int32_t>(f);
}

}  // namespace

// Sorts the triangles' boxes into a grid of cells kept in one flat array: the items of cell c run
// from start[c] up to start[c + 1]. Boxes too large for this go to the wide list. Returns 0 with
// the index invalid when the table is empty or memory runs out.
int QemTin::BuildHeightIndex()
{
    constexpr int32_t kPerCell = 4;
    HeightIndex& x = heightIndex_;
    // Starts from an empty index, so an early return leaves valid false.
    x = HeightIndex{};
    const int32_t n = TriangleCount;
    if (n < 1 || Triangles.size() <= static_cast<size_t>(n)) return 0;
    const double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    int32_t finite = 0;
    const auto isFinite = [](const TinTriangle& t) {
        return std::isfinite(t.MinX) && std::isfinite(t.MinY) && std::isfinite(t.MaxX) &&
               std::isfinite(t.MaxY);
    };
    for (int32_t i = 1; i <= n; ++i) {
        const TinTriangle& t = Triangles[static_cast<size_t>(i)];
        // An infinite bound would stretch the extent until the cells mean nothing, so the grid is
        // laid out over the finite boxes.
        if (!isFinite(t)) continue;
        x0 = std::min(x0, t.MinX), y0 = std::min(y0, t.MinY);
        x1 = std::max(x1, t.MaxX), y1 = std::max(y1, t.MaxY);
        ++finite;
    }
    try {
        // About one cell per kPerCell triangles, square cells where the
        // extent allows: a cell about twice a triangle's size holds each
        // triangle in few cells, and successive misses along a path mostly
        // fall into a cell read just before.
        const double w = finite ? x1 - x0 : 0, h = finite ? y1 - y0 : 0;
        const auto fit = [](double v, int32_t hi) {
            return v >= 1 ? (v < hi ? static_cast<int32_t>(v) : hi) : 1;  // NaN too: 1
        };
        // With 4000 finite triangles over 2000 x 1000, 1000 cells are wanted: sqrt(1000 * 2) gives
        // 44 columns and 1000 / 44 gives 22 rows, so 968 cells.
        const int32_t cellsWanted = std::max(1, finite / kPerCell);
        int32_t columns = 1, rows = 1;
        if (w > 0 && h > 0) {
            columns = fit(std::sqrt(cellsWanted * (w / h)), cellsWanted);
            rows = fit(double(cellsWanted) / columns, cellsWanted);
        } else if (w > 0) {
            columns = cellsWanted;
        } else if (h > 0) {
            rows = cellsWanted;
        }
        x.columns = columns, x.rows = rows;
        x.x0 = x0, x.y0 = y0, x.x1 = x1, x.y1 = y1;
        // A factor of 0 puts every coordinate into the first column, which avoids a division when
        // the extent is zero or not finite.
        x.perX = w > 0 && std::isfinite(w) ? columns / w : 0;
        x.perY = h > 0 && std::isfinite(h) ? rows / h : 0;
        const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
        // A box over more cells than this is scanned on every miss instead.
        constexpr int64_t kWideCells = 64;
        // One entry more than there are cells. Cell c is counted in entry c + 1, so the running
        // sums below turn counts into starts: 0, 2, 0, 3 becomes 0, 2, 2, 5.
        std::vector<int32_t> count(cells + 1, 0);
        struct Range {
            int32_t c0, r0, c1, r1;
        };
        // The preset range ends before it begins, which marks a triangle that is not in the grid
        // for the second pass.
        std::vector<Range> ranges(static_cast<size_t>(n) + 1, Range{0, 0, -1, -1});
        for (int32_t i = 1; i <= n; ++i) {
            const TinTriangle& t = Triangles[static_cast<size_t>(i)];
            // A NaN bound never holds a position; an infinite one may.
            if (std::isnan(t.MinX) || std::isnan(t.MinY) || std::isnan(t.MaxX) || std::isnan(t.MaxY))
                continue;
            if (!isFinite(t)) {
                x.wide.push_back(i);
                continue;
            }
            Range r{CellIndex(t.MinX, x0, x.perX, columns), CellIndex(t.MinY, y0, x.perY, rows),
                    CellIndex(t.MaxX, x0, x.perX, columns), CellIndex(t.MaxY, y0, x.perY, rows)};
            // The product is formed in 64 bits, since a box may cover a large part of the grid.
            if (int64_t{r.c1 - r.c0 + 1} * (r.r1 - r.r0 + 1) > kWideCells) {
                x.wide.push_back(i);
                continue;
            }
            ranges[static_cast<size_t>(i)] = r;
            for (int32_t row = r.r0; row <= r.r1; ++row)
                for (int32_t c = r.c0; c <= r.c1; ++c) ++count[static_cast<size_t>(row) * columns + c + 1];
        }
        for (size_t c = 1; c <= cells; ++c) count[c] += count[c - 1];
        x.items.resize(static_cast<size_t>(count[cells]));
        // Copied before the second pass, which uses count as the write position of a cell and
        // moves it on.
        x.start = count;
        // Entered in table order: every cell lists its slots ascending.
        for (int32_t i = 1; i <= n; ++i) {
            const Range& r = ranges[static_cast<size_t>(i)];
            if (r.c1 < r.c0) continue;
            const TinTriangle& t = Triangles[static_cast<size_t>(i)];
            // The bounds are stored relative to the corner of the extent, where a float keeps more
            // of the digits that matter, and rounded outwards. The item box may be slightly too
            // large but not too small.
            const HeightIndex::Item item{i,
                                         FloatBelow(t.MinX - x0),
                                         FloatBelow(t.MinY - y0),
                                         FloatAbove(t.MaxX - x0),
                                         FloatAbove(t.MaxY - y0),
                                         {t.V[0], t.V[1], t.V[2]}};
            for (int32_t row = r.r0; row <= r.r1; ++row)
                for (int32_t c = r.c0; c <= r.c1; ++c)
                    x.items[static_cast<size_t>(count[static_cast<size_t>(row) * columns + c]++)] = item;
        }
    } catch (const std::bad_alloc&) {
        x = HeightIndex{};
        return 0;
    }
    // Address and count identify the table that was indexed. FindContainingTriangle compares them
    // and builds the index again when they differ. valid is set last, after the steps that can
    // fail.
    x.table = Triangles.data();
    x.count = n;
    x.valid = true;
    return 1;
}

// Returns the lowest position whose live triangle contains the point, as a plain scan of the table
// would, or 0. known is a position the caller has already tested without success, or 0.
int32_t QemTin::FindContainingTriangle(const _FPOINT& position, int32_t known)
{
    const auto holds = [&](int32_t i) {
        if (i == known) return false;
        const TinTriangle& t = Triangles[static_cast<size_t>(i)];
        return t.Id > 0 && BoxHolds(t, position) && Contains(position, t);
    };
    HeightIndex& x = heightIndex_;
    if (!x.valid || x.table != Triangles.data() || x.count != TriangleCount) BuildHeightIndex();
    if (!x.valid) {
        // No memory for the index: the plain scan.
        for (int32_t i = 1; i <= TriangleCount; ++i)
            if (holds(i)) return i;
        return 0;
    }
    int32_t found = 0;
    // Outside the extent of the finite boxes no cell can help, and the wide list alone remains.
    if (position.x >= x.x0 && position.x <= x.x1 && position.y >= x.y0 && position.y <= x.y1) {
        const size_t cell = static_cast<size_t>(CellIndex(position.y, x.y0, x.perY, x.rows)) * x.columns +
                            CellIndex(position.x, x.x0, x.perX, x.columns);
        // Rounding is monotone: a position in a box is in its widened box.
        const double dx = position.x - x.x0, dy = position.y - x.y0;
        const HeightIndex::Item* it = x.items.data() + x.start[cell];
        const HeightIndex::Item* end = x.items.data() + x.start[cell + 1];
        while (it != end && !found) {
            // The slots whose boxes may hold the position, a few at a time
            // and gathered without a branch each (which boxes hold it is
            // anyone's guess), then tested in table order.
            const HeightIndex::Item* batch[8];
            int n = 0;
            for (; it != end && n < 8; ++it) {
                // Written every time, but n moves on only when all four tests hold, so the next
                // candidate overwrites a rejected one. The single & avoids a branch between the
                // tests, and n < 8 keeps the write inside the batch.
                batch[n] = it;
                n += (dx >= it->x0) & (dx <= it->x1) & (dy >= it->y0) & (dy <= it->y1);
            }
            // Containment on the corners as indexed first (the points near
            // the remembered triangle are at hand), the slot itself after.
            for (int k = 0; k < n && !found; ++k) {
                const HeightIndex::Item& item = *batch[k];
                if (item.position == known) continue;
                if (!std::all_of(item.v, item.v + 3, [&](int32_t v) { return v >= 1 && v <= PointCount; }) ||
                    !PointInTriangle(position, Points[static_cast<size_t>(item.v[0])],
                                     Points[static_cast<size_t>(item.v[1])],
                                     Points[static_cast<size_t>(item.v[2])], GetTolerance()))
                    continue;
                const TinTriangle& t = Triangles[static_cast<size_t>(item.position)];
                // The item's box was widened and says nothing of a deletion, so the slot's own
                // bounds and id decide.
                if (t.Id > 0 && BoxHolds(t, position)) found = item.position;
            }
        }
    }
    for (int32_t i : x.wide) {
        // The wide list is ascending. Once it has passed the grid's hit it cannot offer a lower
        // position, but an entry before that can still win.
        if (found && i > found) break;
        if (holds(i)) return i;
    }
    return found;
}

// Tries the triangle of the last hit first, since successive positions often lie close together.
// On a miss it returns 0 and leaves height at 0, so callers must look at the result to tell that
// from a real height of 0.
int QemTin::GetHeightAt(const _FPOINT& position, double& height)
{
    height = 0;
    int32_t known = 0;
    if (LastTriangle >= 1 && LastTriangle <= TriangleCount) {
        const TinTriangle& t = Triangles[LastTriangle];
        if (t.Id > 0 && BoxHolds(t, position) && Contains(position, t))
            return TriangleHeightAt(position, t, height);
        // This triangle has just been tested, and the search need not test it again.
        known = LastTriangle;
    }
    if (const int32_t i = FindContainingTriangle(position, known)) {
        TriangleHeightAt(position, Triangles[static_cast<size_t>(i)], height);
        LastTriangle = i;
        return 1;
    }
    // Forgets the old hit, so the next call goes straight to the search.
    LastTriangle = -1;
    return 0;
}
