/*
 * Checks a planned route for dangers by searching chart layers inside a corridor around it.
 * CheckCourse is the entry: RouteCorridor widens the route into a closed ring, RunRouteCheck
 * searches the titled layers through a CourseSearch and gathers counts, lines and points, and
 * CheckCourse stores these as the document's marks, moves the view and reports. Polygon layers are
 * filtered by class code and their outlines cut to the corridor; for the other layers the search
 * supplies lines and points directly. The search object is replaceable, so the gathering can run
 * on other data.
 */
#include "app/nav/route_check.h"

#include <algorithm>
#include <cmath>

#include "app/nav/nav_host.h"
#include "app/shell/chart_hazard_search.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/wa_line_slots.h"
#include "engine/db/qem_db.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_long_work.h"
#include "util/gfx/zu_geom.h"
#include "util/gfx/zu_offset.h"

namespace {

ChartCourseSearch g_chartSearch;
// Not owned; null means the chart search above.
CourseSearch* g_search = nullptr;

// Brings the longitude/latitude corridor into the layer's own coordinates and gives its bounds. On
// false, out may hold just part of the ring and must not be used.
bool CorridorInLayer(QemLayer& layer, const std::vector<_FPOINT>& corridor, std::vector<_FPOINT>& out,
                     FRect& bounds)
{
    out.clear();
    for (const _FPOINT& p : corridor) {
        _FPOINT q = p;
        // A layer in degrees takes the point unchanged; DegToData is called for the others alone.
        if (!layer.IsDegree() && !layer.DegToData(p, q)) return false;
        out.push_back(q);
    }
    return ZuGeom::PointsBounds(out, bounds);
}

}  // namespace

void ChartCourseSearch::Polygons(QemLayer& layer, const std::vector<_FPOINT>& corridor,
                                 std::vector<CoursePolygon>& out)
{
    std::vector<_FPOINT> local;
    FRect bounds;
    // Leaves out untouched when the corridor cannot be expressed in this layer.
    if (!CorridorInLayer(layer, corridor, local, bounds)) return;
    QemDb* db = layer.GetElmDb(kElmPol);
    // Without this attribute every polygon gets code 0, which ShallowClassTaken turns down.
    const int32_t field = db ? db->FindField(QStringLiteral("分類")) : -1;
    // The layer's own area selection: polygons in or touching the corridor.
    ItemIdArray found;
    layer.FindInPolygon(local, kElmPol, found, 1, 0);
    std::vector<_FPOINT> ring;
    for (int k = 0; k < found.GetSize(); ++k) {
        const int32_t i = found[k].item;
        // The layer appends the outline: each polygon's own from empty.
        ring.clear();
        if (!layer.GetPolOutlineVec(i, ring, 0)) continue;
        out.push_back({field >= 0 ? db->GetValueInt(field, i) : 0, ring});
    }
}

int ChartCourseSearch::PointsAndArcs(QemLayer& layer, const std::vector<_FPOINT>& corridor,
                                     std::vector<std::vector<_FPOINT>>& lines, std::vector<_FPOINT>& points)
{
    ChartHazardSearch search;
    return search.Obstacles(layer, corridor, lines, points);
}

// Projects the route to metres, offsets it to both sides, joins the two sides into one ring and
// converts that back to degrees. Fewer than two points, a width that is not positive or a failed
// projection give an empty ring, which callers take as "no corridor".
std::vector<_FPOINT> RouteCorridor(const std::vector<_FPOINT>& points, double halfWidthMetres)
{
    std::vector<_FPOINT> ring;
    if (points.size() < 2 || !(halfWidthMetres > 0)) return ring;
    TransverseMercator tm;
    // One zone for the whole route, as its guidance uses.
    tm.SetZoneFromLon(points[0].x);
    std::vector<_FPOINT> grid(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        if (!tm.LonLatToUtm(points[i].x, points[i].y, grid[i].x, grid[i].y, false, true)) return ring;
    ZuArray<_FPOINT> left, right;
    const int n = int(grid.size());
    // The sign of the distance picks the side; a result of one point or none is no usable line.
    if (OffsetPolyline(grid.data(), n, -halfWidthMetres, -halfWidthMetres, left, 0) <= 1) return ring;
    std::vector<_FPOINT> metres;
    for (int i = 0; i < left.GetSize(); ++i) metres.push_back(left[i]);
    // The second side is added backwards, so the ring goes up one side and down the other instead
    // of crossing itself.
    if (OffsetPolyline(grid.data(), n, halfWidthMetres, halfWidthMetres, right, 0) > 1)
        for (int i = right.GetSize() - 1; i >= 0; --i) metres.push_back(right[i]);
    // The first point is repeated to close the ring. Even a two-point route gives 2 + 2 + 1 = 5
    // points, above the minimum of 4 tested elsewhere.
    metres.push_back(metres.front());
    for (const _FPOINT& m : metres) {
        _FPOINT p;
        // One failed point discards the whole ring, since a partial one would enclose the wrong
        // area.
        if (!tm.UtmToLonLat(m.x, m.y, p.x, p.y, true)) return {};
        ring.push_back(p);
    }
    return ring;
}

// Cuts each outline segment where it crosses the corridor, keeps the stretches whose middle lies
// inside and chains neighbouring ones into polylines. Both arguments must be in the same
// coordinates, and the corridor must be closed.
std::vector<std::vector<_FPOINT>> OutlineInCorridor(const std::vector<_FPOINT>& outline,
                                                    const std::vector<_FPOINT>& corridor)
{
    std::vector<std::vector<_FPOINT>> pieces;
    if (outline.size() < 2 || corridor.size() < 4) return pieces;
    const int ring = int(corridor.size());
    auto inside = [&](const _FPOINT& p) { return ZuGeom::PointInPolygonBuf(p, corridor.data(), ring) > 0; };
    auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    std::vector<_FPOINT> piece;
    // Ends the current piece. The clear after the move puts the vector back into a known empty
    // state for the next piece.
    auto close = [&] {
        if (piece.size() >= 2) pieces.push_back(std::move(piece));
        piece.clear();
    };
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        const _FPOINT p = outline[i], q = outline[i + 1];
        const double rx = q.x - p.x, ry = q.y - p.y;
        // Where the segment crosses the corridor's edges, in its own
        // parameter; each stretch between two is wholly in or out.
        std::vector<double> cuts{0, 1};
        for (int k = 0; k + 1 < ring; ++k) {
            const _FPOINT a = corridor[size_t(k)], b = corridor[size_t(k) + 1];
            const double sx = b.x - a.x, sy = b.y - a.y;
            // Solves p + t * r = a + u * s. For the segment (0,0)-(10,0) and the edge
            // (4,-1)-(4,1), d is 20, t is 8 / 20 = 0.4 and u is 10 / 20 = 0.5.
            const double d = cross(rx, ry, sx, sy);
            // Parallel lines have no single crossing, and dividing by 0 must be avoided.
            if (d == 0) continue;
            const double t = cross(a.x - p.x, a.y - p.y, sx, sy) / d;
            const double u = cross(a.x - p.x, a.y - p.y, rx, ry) / d;
            // The ends t = 0 and t = 1 are already in the list. u includes its ends so that a
            // crossing through a corner is not missed; the duplicate it may add is dropped below
            // as an empty stretch.
            if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts.push_back(t);
        }
        // Crossings were found in ring order, but stretches need them in order along the segment.
        std::sort(cuts.begin(), cuts.end());
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            const double t0 = cuts[c], t1 = cuts[c + 1];
            if (t1 - t0 <= 0) continue;
            // With cuts 0, 0.4 and 1 the points tested are at 0.2 and 0.7, clear of the borders
            // where an inside test is doubtful.
            const double tm = (t0 + t1) / 2;
            if (!inside(_FPOINT(p.x + tm * rx, p.y + tm * ry))) {
                close();
                continue;
            }
            const _FPOINT from(p.x + t0 * rx, p.y + t0 * ry), to(p.x + t1 * rx, p.y + t1 * ry);
            // The start is needed just for a new piece; later stretches begin where the last one
            // ended, even across segments.
            if (piece.empty()) piece.push_back(from);
            piece.push_back(to);
        }
    }
    // Saves a piece that is still inside when the outline ends.
    close();
    // A closed outline that starts inside: its last piece runs on into the first.
    if (pieces.size() >= 2 && outline.front().x == outline.back().x &&
        outline.front().y == outline.back().y && pieces.back().back().x == pieces.front().front().x &&
        pieces.back().back().y == pieces.front().front().y) {
        std::vector<_FPOINT>& last = pieces.back();
        // The first piece's starting point is skipped because it is already the end of the last
        // one. The erase comes afterwards, as it shifts the elements and makes the reference
        // invalid.
        last.insert(last.end(), pieces.front().begin() + 1, pieces.front().end());
        pieces.erase(pieces.begin());
    }
    return pieces;
}

// Codes 141 to 144, 150 and 175 count at any setting; 145 to 147 need a safeDepthCode of at least
// 1, and 148 to 149 at least 2. So 146 is passed over at 0 and taken at 1, while 148 is still
// passed over at 1.
bool ShallowClassTaken(int code, int safeDepthCode)
{
    if (code == 150 || code == 175) return true;
    if (code >= 141 && code <= 144) return true;
    if (code >= 145 && code <= 147) return safeDepthCode >= 1;
    if (code >= 148 && code <= 149) return safeDepthCode >= 2;
    return false;
}

// Kinds with no hits are left out, so the text is empty when all three counts are zero.
QString RouteCheckResult::CountText() const
{
    QString text;
    if (shallow > 0) text += TextFormat(u"%d件の浅所危険域\r\n", shallow);
    if (obstacles > 0) text += TextFormat(u"%d件の障害物\r\n", obstacles);
    if (aids > 0) text += TextFormat(u"%d件の航路標識点\r\n", aids);
    return text;
}

namespace {

// Where the check marks a shallow area: the middle of the longest piece of
// its outline inside the corridor; with none (the corridor lies wholly in
// the area), a corner of the corridor.
_FPOINT HazardMarker(const std::vector<std::vector<_FPOINT>>& pieces, const std::vector<_FPOINT>& corridor)
{
    // Below any length, so the first piece is always taken; of equal pieces the earlier one stays.
    double longest = -1;
    _FPOINT at = corridor.empty() ? _FPOINT() : corridor.front();
    for (const std::vector<_FPOINT>& piece : pieces) {
        double length = 0;
        for (size_t i = 1; i < piece.size(); ++i)
            length += std::hypot(piece[i].x - piece[i - 1].x, piece[i].y - piece[i - 1].y);
        if (length <= longest) continue;
        longest = length;
        // Walks along the piece until half its length is used up. With steps of 3 and 5, half is
        // 4: the first step leaves 1, and the mark lies at 1 / 5 of the second.
        double half = length / 2;
        for (size_t i = 1; i < piece.size(); ++i) {
            const double step = std::hypot(piece[i].x - piece[i - 1].x, piece[i].y - piece[i - 1].y);
            if (step >= half && step > 0) {
                const double t = half / step;
                at = _FPOINT(piece[i - 1].x + t * (piece[i].x - piece[i - 1].x),
                             piece[i - 1].y + t * (piece[i].y - piece[i - 1].y));
                break;
            }
            half -= step;
        }
    }
    return at;
}

// Adds one layer's hits to the result and returns their number. Kind 2 leaves lines, points and
// count to the search; any other kind looks for shallow polygons.
int SearchLayer(QemLayer& layer, int kind, const std::vector<_FPOINT>& corridor, int safeDepthCode,
                CourseSearch& search, RouteCheckResult& result)
{
    if (kind == 2) return search.PointsAndArcs(layer, corridor, result.lines, result.points);
    std::vector<CoursePolygon> found;
    search.Polygons(layer, corridor, found);
    std::vector<_FPOINT> local;
    FRect bounds;
    // Outlines are in the layer's coordinates, so the corridor must be too before it cuts them. If
    // the conversion fails, the corridor is used as given.
    if (!CorridorInLayer(layer, corridor, local, bounds)) local = corridor;
    int taken = 0;
    for (CoursePolygon& polygon : found) {
        if (!ShallowClassTaken(polygon.code, safeDepthCode)) continue;
        std::vector<std::vector<_FPOINT>> pieces = OutlineInCorridor(polygon.outline, local);
        // Must come before the loop below, which moves the pieces away.
        result.points.push_back(HazardMarker(pieces, local));
        for (std::vector<_FPOINT>& piece : pieces) result.lines.push_back(std::move(piece));
        // Counts areas, not pieces: an outline that enters the corridor twice is still one hit.
        ++taken;
    }
    return taken;
}

// Searches the layer of that title, or its slot layers when the layer itself holds no elements. A
// title the project lacks counts as no hits, not as an error.
int CollectCourseHits(QemMgr& project, const QString& title, int kind, const std::vector<_FPOINT>& corridor,
                      int safeDepthCode, CourseSearch& search, RouteCheckResult& result)
{
    QemLayer* layer = project.FindLayerByTitle(title);
    if (!layer) return 0;
    if (layer->HasLiveArcs() || layer->HasLivePnts() || layer->GetPolCountEx() > 0)
        return SearchLayer(*layer, kind, corridor, safeDepthCode, search, result);
    FRect bounds;
    if (!ZuGeom::PointsBounds(corridor, bounds)) return 0;
    int count = 0;
    // The lambda adds to a local count, so the visits must be finished when the call returns.
    search.VisitSlotLayers(project, title, bounds, [&](QemLayer& slotLayer) {
        count += SearchLayer(slotLayer, kind, corridor, safeDepthCode, search, result);
    });
    return count;
}

}  // namespace

// All searches append to the same result, so lines and points of every kind end up together while
// the counts stay apart.
RouteCheckResult RunRouteCheck(QemMgr& project, const std::vector<_FPOINT>& corridor, int safeDepthCode,
                               CourseSearch& search)
{
    RouteCheckResult r;
    r.shallow =
        CollectCourseHits(project, QStringLiteral("海岸線等深線等"), 1, corridor, safeDepthCode, search, r);
    // Three layers share the obstacle count.
    for (const char16_t* title : {u"障害物", u"投錨注意障害物", u"航行危険障害物"})
        r.obstacles +=
            CollectCourseHits(project, QString::fromUtf16(title), 2, corridor, safeDepthCode, search, r);
    r.aids = CollectCourseHits(project, QStringLiteral("航路標識点"), 2, corridor, safeDepthCode, search, r);
    return r;
}

void ChartCourseSearch::VisitSlotLayers(QemMgr& project, const QString& title, const FRect& bounds,
                                        const std::function<void(QemLayer&)>& visit)
{
    VisitWaLineSlotLayers(project, title, bounds, visit);
}

CourseSearch& GetCourseSearch() { return g_search ? *g_search : g_chartSearch; }

// The caller keeps ownership and must set null before the object goes away.
void SetCourseSearch(CourseSearch* search) { g_search = search; }
// Returns -1 when no check was possible, 0 for a clear course and otherwise the number of hits.
// quietWhenClear silences the first two outcomes; hits are always reported.
int CheckCourse(const std::vector<_FPOINT>& points, bool quietWhenClear)
{
    CKiv2Doc* doc = GetActiveDoc();
    QemMgr* project = doc ? doc->GetQemMgr() : nullptr;
    if (!doc || !project) return -1;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    // The width is in nautical miles of 1852 metres and half goes to each side: a width of 1 gives
    // 926.
    const double halfWidth = SystemEnvMgr::GetCourseWidth() * 1852 / 2;
    const std::vector<_FPOINT> corridor = RouteCorridor(points, halfWidth);
    // Leaves before the old marks are cleared, so a route that cannot be checked keeps them.
    if (corridor.size() < 4) {
        if (quietWhenClear) return -1;
        GetNavHost().MessageBox(QStringLiteral("現状のルート設定ではコースチェックを行うことができません"),
                                MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    doc->CheckLines().clear();
    doc->CheckPoints().clear();
    RouteCheckResult result =
        RunRouteCheck(*project, corridor, SystemEnvMgr::GetSafeDepthCode(), GetCourseSearch());
    if (result.Total() < 1) {
        // A clean course after an edit clears the last check's marks.
        if (quietWhenClear) {
            doc->RefreshView(0);
            return 0;
        }
        GetNavHost().MessageBox(QStringLiteral("コース上に危険領域等は検出されませんでした"),
                                MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    FRect found;
    int foundCount = 0;
    auto addPoint = [&](const _FPOINT& p) {
        // The first point sets the rectangle, so its initial value never enters the bounds.
        if (foundCount++ == 0)
            found = FRect(p.x, p.y, p.x, p.y);
        else
            found = FRect(std::min(found.x0, p.x), std::min(found.y0, p.y), std::max(found.x1, p.x),
                          std::max(found.y1, p.y));
    };
    for (std::vector<_FPOINT>& line : result.lines) {
        for (const _FPOINT& p : line) addPoint(p);
        FPointLine stored;
        for (const _FPOINT& p : line) stored.push_back(p);
        doc->CheckLines().push_back(std::move(stored));
    }
    for (const _FPOINT& p : result.points) {
        addPoint(p);
        doc->CheckPoints().push_back(p);
    }
    if (CKiv2View* view = GetActiveView()) {
        FRect shown;
        // A single point has no extent to zoom to, so the view is just centred on it.
        if (foundCount == 1) {
            view->CenterOn(_FPOINT(found.x0, found.y0), 1);
        } else if (view->GetViewBounds(shown) && !(found.x0 >= shown.x0 && found.x1 <= shown.x1 &&
                                                   found.y0 >= shown.y0 && found.y1 <= shown.y1)) {
            // The view changes only if a hit lies outside it, and what was shown stays in sight.
            // With 139 to 140 shown and a hit at 141, the union 139 to 141 grows by 1.1 to 138.9
            // to 141.1.
            FRect both(std::min(found.x0, shown.x0), std::min(found.y0, shown.y0),
                       std::max(found.x1, shown.x1), std::max(found.y1, shown.y1));
            both.ScaleAboutCenter(1.1);
            view->ZoomToRect(both, 0);
        }
    }
    // Requested before the message box, which holds up this function until it is answered.
    doc->RefreshView(0);
    GetNavHost().MessageBox(result.CountText() + QStringLiteral(" を航路上に検出しました"),
                            MB_OK | MB_ICONINFORMATION);
    return result.Total();
}
