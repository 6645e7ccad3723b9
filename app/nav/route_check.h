#pragma once
// The route check: a corridor of a set width around a route is searched in
// the chart project for shallow areas, obstacles and aids to navigation;
// what it finds becomes the document's course-check lines and points.
//
// The corridor is offset in UTM metres, leg by leg, and taken back to
// longitude and latitude, so it has its true width all along the route
// whatever the frame of the chart. The search of one layer stands behind
// CourseSearch, so that the layer's own polygon search and the wide-area
// slots can take its place as they come.

#include <QtCore/QString>
#include <functional>
#include <vector>

#include "util/core/zu_types.h"

class QemLayer;
class QemMgr;

// A polygon the corridor touches: its "分類" value and outline (the layer's frame).
struct CoursePolygon {
    int code = 0;
    std::vector<_FPOINT> outline;
};

class CourseSearch {
public:
    virtual ~CourseSearch() = default;
    // The layer's live polygons that the corridor (longitude and latitude)
    // touches, appended.
    virtual void Polygons(QemLayer& layer, const std::vector<_FPOINT>& corridor,
                          std::vector<CoursePolygon>& out) = 0;
    // The points (positions) and arcs (vertex lists) the corridor touches,
    // appended; how many of both.
    virtual int PointsAndArcs(QemLayer& layer, const std::vector<_FPOINT>& corridor,
                              std::vector<std::vector<_FPOINT>>& lines, std::vector<_FPOINT>& points) = 0;
    // A layer of that title with nothing of its own: the layers of the
    // project's wide-area vector slot of the title whose extent meets the
    // bounds, each visited once, newest entry first. None by default.
    virtual void VisitSlotLayers(QemMgr& /*project*/, const QString& /*title*/, const FRect& /*bounds*/,
                                 const std::function<void(QemLayer&)>& /*visit*/)
    {
    }
};

// The element-by-element search of the chart layers (extents first).
class ChartCourseSearch : public CourseSearch {
public:
    void Polygons(QemLayer& layer, const std::vector<_FPOINT>& corridor,
                  std::vector<CoursePolygon>& out) override;
    int PointsAndArcs(QemLayer& layer, const std::vector<_FPOINT>& corridor,
                      std::vector<std::vector<_FPOINT>>& lines, std::vector<_FPOINT>& points) override;
    // The project's wide-area slot of the title.
    void VisitSlotLayers(QemMgr& project, const QString& title, const FRect& bounds,
                         const std::function<void(QemLayer&)>& visit) override;
};

// The closed corridor ring (longitude and latitude) at halfWidth metres on
// either side of the points; empty when the route is too short for it.
std::vector<_FPOINT> RouteCorridor(const std::vector<_FPOINT>& points, double halfWidthMetres);

// The pieces of an area's outline that lie inside the corridor (both in
// one frame), in the outline's order: where the route meets the area.
std::vector<std::vector<_FPOINT>> OutlineInCorridor(const std::vector<_FPOINT>& outline,
                                                    const std::vector<_FPOINT>& corridor);

// Whether a shallow-area class counts at the safe-depth code.
bool ShallowClassTaken(int code, int safeDepthCode);

// What the check found, drawn on the chart: the pieces of the shallow
// areas' outlines inside the corridor with a marker on each area there
// (the first `shallow` points; never the whole outline, which may be a
// coast all round the chart), then the obstacles' and aids' points and
// arcs.
struct RouteCheckResult {
    int shallow = 0;
    int obstacles = 0;
    int aids = 0;
    std::vector<std::vector<_FPOINT>> lines;
    std::vector<_FPOINT> points;
    int Total() const { return shallow + obstacles + aids; }
    // "%d件の浅所危険域\r\n" and the others for counts above 0.
    QString CountText() const;
};

// Searches the layer groups of the project in the corridor.
RouteCheckResult RunRouteCheck(QemMgr& project, const std::vector<_FPOINT>& corridor, int safeDepthCode,
                               CourseSearch& search);

// The check of a course through the points on the active document's chart:
// what it finds is marked on the chart and told in a message, as the route
// dialog's check does. With quietWhenClear a course that is clear, or too
// short to check, says nothing (an edit checks its legs this way). The
// number found; -1 when nothing was checked.
int CheckCourse(const std::vector<_FPOINT>& points, bool quietWhenClear);

// The search the dialogs use (the chart's own unless one was installed).
CourseSearch& GetCourseSearch();
void SetCourseSearch(CourseSearch* search);
