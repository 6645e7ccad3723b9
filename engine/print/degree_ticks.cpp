/*
 * Computes marks for a print frame template and stores them as arcs, points and polygons in the
 * template's own layers. For degree ticks, the view's corners are turned into degrees, each
 * multiple of the interval is solved for its place on a side, and that place is carried over as a
 * fraction of the side to the template layer's extent. The ticks of a side are collected in rising
 * order first, because labelling needs to know the first and last of them. The north marks are
 * built separately, from a foot point in the middle of their layer's lower edge.
 */
#include "engine/print/degree_ticks.h"

#include <algorithm>
#include <cmath>

#include "engine/base/coord_info.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_str_width.h"

namespace {

constexpr int kPntKind = 4;

double Lon(CoordInfo& frame, double x, double y)
{
    _FPOINT d;
    frame.DataToDeg(_FPOINT(x, y, 0), d);
    return d.x;
}

double Lat(CoordInfo& frame, double x, double y)
{
    _FPOINT d;
    frame.DataToDeg(_FPOINT(x, y, 0), d);
    return d.y;
}

// Newton's steps along one axis with the slope of the whole span.
template <class F>
int Solve(F value, double from, double to, double target, double& out)
{
    // The value must rise from `from` to `to`; a falling span fails the test below. On failure
    // `out` keeps its old value.
    const double va = value(from), vb = value(to);
    // A span whose ends agree has no slope to step along.
    if (!(target >= va && target <= vb) || va == vb) return 0;
    // The first guess is linear: for values 139.0 to 139.1 over 0 to 10, a target of 139.025
    // starts at 2.5.
    double at = from + (target - va) / (vb - va) * (to - from);
    // The slope stays that of the whole span, so no derivative is needed; the steps settle because
    // the value is nearly linear over a view. The count is fixed, with no test for convergence.
    for (int i = 0; i < 100; ++i) at -= (value(at) - target) / (vb - va) * (to - from);
    out = at;
    return 1;
}

_FPOINT Unit(double x, double y)
{
    // A vector of no length has no direction; straight up stands in and avoids a division by zero.
    const double n = std::hypot(x, y);
    return n > 0 ? _FPOINT(x / n, y / n, 0) : _FPOINT(0, 1, 0);
}

_FPOINT Along(const _FPOINT& p, const _FPOINT& d, double length)
{
    return _FPOINT(p.x + d.x * length, p.y + d.y * length, 0);
}

}  // namespace

namespace DegreeTicks {

int SolveOnRow(CoordInfo& frame, double xFrom, double xTo, double y, double lon, double& x)
{
    return Solve([&frame, y](double at) { return Lon(frame, at, y); }, xFrom, xTo, lon, x);
}

int SolveOnColumn(CoordInfo& frame, double yFrom, double yTo, double x, double lat, double& y)
{
    return Solve([&frame, x](double at) { return Lat(frame, x, at); }, yFrom, yTo, lat, y);
}

QString FormatLabel(double value, int decimals, int flags)
{
    // The sign is kept apart from the number, since whole degrees of 0 would lose it: -0.5 must
    // read -0°30′.
    const bool negative = value < 0;
    const double a = std::fabs(value);
    int degrees = static_cast<int>(std::trunc(a + 1e-30));
    int minutes = static_cast<int>(std::trunc((a - degrees) * 60 + 1e-30));
    double seconds = ((a - degrees) * 60 - minutes) * 60;
    if (seconds < 0) seconds = 0;
    // The width covers two digits, the point and the decimals, so that one decimal gives 4 and 5
    // seconds read 05.0.
    const int width = decimals + 2 + (decimals > 0 ? 1 : 0);
    // Rounding in the output could show 60 seconds, so the text itself is tested and the carry
    // made by hand: 35.99999999 without decimals has 59.99996 seconds and becomes 36°00′00″. The
    // carry also runs for labels without seconds, which otherwise cut the seconds off.
    if (seconds > 59) {
        const QString s = QString::asprintf("%0*.*f", width, decimals, seconds);
        if (s.startsWith(QStringLiteral("60"))) {
            seconds = 0;
            if (++minutes == 60) {
                minutes = 0;
                ++degrees;
            }
        }
    }
    const char* sign = negative ? "-" : "";
    QString text;
    if (flags & kMinutesOnly)
        text = QString::asprintf(" %s%d°%02d′", sign, degrees, minutes);
    else
        text = QString::asprintf("%s%d°%02d′%0*.*f″", sign, degrees, minutes, width, decimals, seconds);
    return ZuStr::ToFullWidth(text);
}

void AddLabels(QemLayer& layer, std::vector<Tick>& side, int alignment, double angle, int flags,
               bool acrossSide)
{
    // Fields 0, 1 and 2 of the layer's point database take the text, alignment and angle. Without
    // a database the points are still added, but carry no values.
    QemDb* db = layer.GetElmDb(kPntKind);
    const size_t n = side.size();
    for (size_t i = 0; i < n; ++i) {
        Tick& t = side[i];
        const bool first = i == 0;
        // A side with a single tick is both first and last and gets one label.
        if (first || i + 1 == n) {
            const int32_t pnt = layer.AddPnt(1, &t.anchor, 0);
            if (pnt && db) {
                db->SetValueText(0, pnt, FormatLabel(t.anchor.z, 0, flags));
                // Alignment bit 2 goes to one end of the side: the last tick along the top or
                // bottom, the upper one on a vertical side with an angle of 0 or more, the lower
                // one with a negative angle. This relies on the list being in rising order.
                const bool shifted = acrossSide ? !first : ((angle >= 0 && !first) || (angle < 0 && first));
                db->SetValueInt(1, pnt, alignment | (((flags & 1) && shifted) ? 2 : 0));
                db->SetValueInt(2, pnt, static_cast<int32_t>(angle));
            }
            // The tick's own line then ends a third of the way out.
            if (t.anchor.x != t.base.x) t.anchor.x = t.base.x + (t.anchor.x - t.base.x) / 3;
            if (t.anchor.y != t.base.y) t.anchor.y = t.base.y + (t.anchor.y - t.base.y) / 3;
        }
        // The label point above was added with the full anchor; shortening the anchor first would
        // pull the label in towards the frame.
        const _FPOINT line[2] = {t.base, _FPOINT(t.anchor.x, t.anchor.y, 0)};
        layer.AddArc(line, 2, 0);
    }
}

int Build(QemMgr& templ, QemMgr* printed, const ZuRotRect& view)
{
    QemLayer* layer = templ.FindLayer(QStringLiteral("@DegTick"));
    QemLayer* current = printed ? printed->GetCurLayer() : nullptr;
    if (!layer || !current) return 0;
    // The layer's own setting wins over the template's, and 10 seconds applies when neither has
    // one.
    int interval =
        layer->GetKeyPairInt(QStringLiteral("DegTick"), templ.GetKeyPairInt(QStringLiteral("DegTick"), 10));
    // An interval of 0 or less would never step: one second instead.
    if (interval <= 0) interval = 1;
    const double tickMm = layer->GetKeyPairDouble(QStringLiteral("TickLen"), 2);
    const int mode = templ.GetKeyPairInt(QStringLiteral("DegTickMode"), 1);
    double length = 0;
    layer->PaperLengthToData(tickMm, length, true);
    // Outside mode 1 the tick takes five sixths of the length: 3 gives 2.5.
    const double reach = mode == 1 ? length : 2.5 * length / 3;

    CoordInfo frame(*current);
    _FPOINT c[4];
    // The corners are used below as lower left, upper left, upper right and lower right, in that
    // order.
    view.GetCorners(c);
    _FPOINT d[4];
    for (int i = 0; i < 4; ++i) frame.DataToDeg(c[i], d[i]);
    FRect ext;
    layer->CoordInfo::GetExtent(ext);
    const double width = ext.x1 - ext.x0, height = ext.y1 - ext.y0;

    std::vector<Tick> top, bottom, left, right;
    // A tick outward from its base, its anchor one unit beyond its end.
    const auto add = [&](std::vector<Tick>& list, _FPOINT base, double dx, double dy, double v) {
        // dx and dy are a unit step out of the frame, so the same code serves all four sides.
        const _FPOINT end(base.x + dx * reach, base.y + dy * reach, 0);
        const _FPOINT line[2] = {base, end};
        layer->AddArc(line, 2, 0);
        list.push_back({base, _FPOINT(base.x + dx * (reach + 1), base.y + dy * (reach + 1), v)});
    };
    // Ticks within a thousandth of a side's length from a corner are dropped.
    const auto inRange = [](double t) { return t >= 0.001 && t <= 0.999; };

    // Counting in whole arc seconds keeps every tick an exact multiple of the interval, with no
    // drift from repeated adding. The start may lie before the view: 502825 at an interval of 60
    // starts at 502800, which the solver then refuses.
    const int64_t lonFrom = static_cast<int64_t>(std::trunc(3600 * std::min(d[0].x, d[1].x)));
    const int64_t lonTo = static_cast<int64_t>(std::trunc(3600 * std::max(d[2].x, d[3].x) + 0.5));
    for (int64_t k = lonFrom / interval; k * interval <= lonTo; ++k) {
        const double v = static_cast<double>(k * interval) / 3600.0;
        double x = 0;
        if (SolveOnRow(frame, c[1].x, c[2].x, c[1].y, v, x)) {
            // The fraction along the view's side links the two frames: a quarter of the way along
            // the view is a quarter of the way along the template's extent, whatever their units.
            const double t = (x - c[1].x) / (c[2].x - c[1].x);
            if (!inRange(t)) continue;
            add(top, _FPOINT(ext.x0 + t * width, ext.y1, 0), 0, 1, v);
        }
        if (SolveOnRow(frame, c[0].x, c[3].x, c[0].y, v, x)) {
            const double t = (x - c[0].x) / (c[3].x - c[0].x);
            if (inRange(t)) add(bottom, _FPOINT(ext.x0 + t * width, ext.y0, 0), 0, -1, v);
        }
    }
    const int64_t latFrom = static_cast<int64_t>(std::trunc(3600 * std::min(d[0].y, d[3].y)));
    const int64_t latTo = static_cast<int64_t>(std::trunc(3600 * std::max(d[1].y, d[2].y) + 0.5));
    for (int64_t k = latFrom / interval; k * interval <= latTo; ++k) {
        const double v = static_cast<double>(k * interval) / 3600.0;
        double y = 0;
        if (SolveOnColumn(frame, c[0].y, c[1].y, c[1].x, v, y)) {
            const double t = (y - c[0].y) / (c[1].y - c[0].y);
            if (!inRange(t)) continue;
            add(left, _FPOINT(ext.x0, ext.y0 + t * height, 0), -1, 0, v);
        }
        if (SolveOnColumn(frame, c[3].y, c[2].y, c[2].x, v, y)) {
            const double t = (y - c[3].y) / (c[2].y - c[3].y);
            if (inRange(t)) add(right, _FPOINT(ext.x1, ext.y0 + t * height, 0), 1, 0, v);
        }
    }
    // The flag 1 asks for labels of degrees and minutes and also for the shifted alignment at one
    // end; with 0 the labels carry seconds and keep the alignment given.
    if (mode == 1) {
        AddLabels(*layer, top, 4, 0, 1, true);
        AddLabels(*layer, bottom, 4, 0, 1, true);
        AddLabels(*layer, left, 4, 90, 1, false);
        AddLabels(*layer, right, 4, -90, 1, false);
    } else {
        AddLabels(*layer, top, 9, 0, 0, true);
        AddLabels(*layer, bottom, 1, 0, 0, true);
        AddLabels(*layer, left, 9, 90, 0, false);
        AddLabels(*layer, right, 1, 90, 0, false);
    }
    templ.AddLayer(layer);
    return 1;
}

}  // namespace DegreeTicks

namespace NorthMarks {

void MakeStar(std::vector<_FPOINT>& points, double outer, double inner)
{
    // Outer points lie 72 degrees apart from 90 degrees on, each followed by an inner one 36
    // degrees further: 90, 126, 162 and so on.
    points.clear();
    for (int i = 0; i < 5; ++i) {
        const double a = M_PI / 2 + i * 2 * M_PI / 5;
        const double b = M_PI / 2 + (i + 0.5) * 2 * M_PI / 5;
        points.emplace_back(outer * std::cos(a), outer * std::sin(a), 0);
        points.emplace_back(inner * std::cos(b), inner * std::sin(b), 0);
    }
    points.push_back(points.front());
}

int Build(QemMgr& templ, QemMgr* printed)
{
    QemLayer* layer = templ.FindLayer(QStringLiteral("@MDeg"));
    if (!layer) return 0;
    FRect ext;
    layer->CoordInfo::GetExtent(ext);
    const _FPOINT f((ext.x0 + ext.x1) / 2, ext.y0, 0);
    const double rise = ext.y1 - ext.y0;
    bool drawn = false;

    const double declination = printed ? printed->GetKeyPairDouble(QStringLiteral("地磁気偏角"), 0) : 0;
    QemLayer* templCurrent = templ.GetCurLayer();
    if (declination != 0 && templCurrent) {
        // A thousandth of the scale denominator is one millimetre on paper in a frame of metres:
        // 25 at 1:25000.
        const double u = templCurrent->GetScaleDenomi() / 1000;
        // A positive declination leans to smaller x: 7 degrees over a rise of 100 moves the top by
        // about -12.3.
        const double a = -declination * M_PI / 180;
        const _FPOINT p0(f.x + std::tan(a) * rise, ext.y1, 0);
        const _FPOINT d = Unit(p0.x - f.x, p0.y - f.y);
        const _FPOINT p1 = Along(p0, d, 15 * u);
        const _FPOINT w = Unit(-d.x - 0.25, -d.y);
        const _FPOINT p2 = Along(p1, w, 4 * u);
        // This makes half an arrowhead. With p0 at the origin and d straight up, p1 is (0, 15u),
        // p2 about (-0.97u, 11.12u) and p3 about (0.04u, 11.12u), so the outline returns almost
        // onto the shaft before closing at p0.
        const _FPOINT p3(p2.x + 1.01 * u * d.y, p2.y - 1.01 * u * d.x, 0);
        const _FPOINT arrow[5] = {p0, p1, p2, p3, p0};
        const int32_t arc = layer->AddArc(arrow, 5, 0);
        if (arc) layer->AddPol(&arc, 1, 0, -1);
        drawn = true;
    }

    QemLayer* current = printed ? printed->GetCurLayer() : nullptr;
    // The setting is truncated to a whole number, so 0.9 counts as off.
    const int trueNorth =
        printed ? static_cast<int>(std::trunc(printed->GetKeyPairDouble(QStringLiteral("真北"), 0))) : 0;
    if (trueNorth != 0 && current && !current->IsDegree()) {
        CoordInfo frame(*current);
        FRect area;
        frame.GetExtent(area);
        _FPOINT deg;
        double convergence = 0;
        frame.RectToDegEx(_FPOINT((area.x0 + area.x1) / 2, (area.y0 + area.y1) / 2, 0), deg, &convergence);
        const double u = frame.GetScaleDenomi() / 1000;
        // The convergence goes into tan as it comes, in radians, unlike the declination in degrees
        // above.
        const _FPOINT p0(f.x + std::tan(-convergence) * rise, ext.y1, 0);
        const _FPOINT d = Unit(p0.x - f.x, p0.y - f.y);
        const _FPOINT p1 = Along(p0, d, 11 * u);
        const _FPOINT line[2] = {p0, p1};
        layer->AddArc(line, 2, 0);
        std::vector<_FPOINT> star;
        MakeStar(star, 2 * u, u);
        // The star is moved but not turned, so its lowest inner point lies u below its centre;
        // with an upright line, 1.05u leaves a gap of 0.05u.
        const _FPOINT at = Along(p1, d, 1.05 * u);
        for (_FPOINT& p : star) {
            p.x += at.x;
            p.y += at.y;
        }
        layer->AddArc(star.data(), static_cast<int32_t>(star.size()), 0);
        drawn = true;
    }
    if (!drawn) layer->SetVisible(0);
    return 1;
}

}  // namespace NorthMarks
