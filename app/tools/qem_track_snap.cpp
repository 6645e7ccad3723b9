/*
 * Moves a clicked point onto nearby chart geometry, or reports that nothing lies within reach.
 * QemTrack::Snap turns the cursor aperture into a world tolerance and tries the project, its
 * background projects and then raster lines, stopping at the first source that answers. Inside one
 * project, SnapInProject compares grid, layers, wide-area slots and arc crossings by distance and
 * keeps the nearest. SnapToChartFeature puts point symbols ahead of all that and falls back to
 * Snap. The snap functions overwrite the caller's point only on success, so a failed source leaves
 * it intact for the next. The installed SnapSources pointer is the one piece of state shared
 * between calls.
 */
#include "app/tools/qem_track_snap.h"

#include <QtCore/QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "app/shell/system_env_mgr.h"
#include "app/tools/qem_track.h"
#include "app/tools/track_host.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/db/qem_db.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/layer_services.h"
#include "engine/paint/point_symbols.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_item_id.h"

namespace {

// Element kinds the layer pick answers, as the flag word names them.
constexpr int kPickKinds = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x400 | 0x2000000 | 0x4000000;
// Kinds handed to QemLayer::Snap when a search is fixed to lines or to points. Bit 0x20 is absent
// from the pick mask above because crossings are worked out in SnapInProject, not by a layer.
constexpr int kNearestOnArc = 0x08;
constexpr int kPoints = 0x40;

// The fallback whose base-class methods find nothing, so GetSnapSources can return a reference
// without callers testing for null.
SnapSources g_none;
SnapSources* g_sources = nullptr;

struct CollectedArc {
    // Raw pointer used for the crossings. For a project layer it is borrowed and hold stays empty;
    // for a wide-area slot it points into hold, which must live as long as this entry.
    QemLayer* layer = nullptr;
    int32_t arc = 0;
    std::shared_ptr<QemLayer> hold;  // a slot's layer, kept for the crossings
};

// A grid system: data to grid coordinates and back.
struct GridSystem {
    // Both directions return false when the conversion fails, and the output must then not be
    // used. The two must describe the same zone or meridian, or grid nodes would come back in the
    // wrong place.
    std::function<bool(const _FPOINT&, _FPOINT&)> to;
    std::function<bool(const _FPOINT&, _FPOINT&)> from;
};

}  // namespace

double SymbolReachRank(double pixelWorld, QemLayer* layer, int32_t point, double distance)
{
    // One pixel is the floor, and also the result when the layer, its render parameters, the key
    // field, the pattern or the symbol's rectangle is missing.
    double reachPixels = 1;
    RenderParams* params = layer ? layer->GetTypeRenderParams(kElmPnt) : nullptr;
    const int32_t key = params ? layer->FindRenderKeyFields(kElmPnt) : -1;
    QemDb* db = key >= 0 ? layer->GetElmDb(kElmPnt) : nullptr;
    double frame[4];
    if (const PntPat* pattern = db ? params->GetPntPat(db->GetValueInt(key, point), true) : nullptr;
        pattern && PntPatSymbolRect(*pattern, frame)) {
        // The reach runs from the point itself to the farthest frame edge, not from the frame's
        // middle: edges -1, -1, 2 and 3 give 3.
        const double units =
            std::max({std::fabs(frame[0]), std::fabs(frame[1]), std::fabs(frame[2]), std::fabs(frame[3])});
        const double mm = units * (pattern->Factor > 0 ? pattern->Factor : 1);
        // Millimetres to pixels at 25.4 mm per inch. A 3 mm reach at 96 dpi is about 11.3 pixels,
        // so a click 5 pixels off ranks 0.44, while an anchor with a one-pixel reach only 2 pixels
        // off ranks 2 and loses.
        reachPixels = std::max(reachPixels, mm * SystemEnvMgr::GetLogPixels() / 25.4);
    }
    const double reach = std::fabs(pixelWorld) * reachPixels;
    // With a pixel length of 0 there is nothing to divide by, so the plain distance serves as the
    // rank.
    return reach > 0 ? distance / reach : distance;
}

// The pointer is stored without taking ownership, so the object must outlive its use here or be
// replaced by null first.
void SetSnapSources(SnapSources* sources) { g_sources = sources; }
SnapSources& GetSnapSources() { return g_sources ? *g_sources : g_none; }

double NiceStep125(double v)
{
    double x = std::fabs(v);
    if (x == 0 || !std::isfinite(x)) return 0;
    double factor = 1;
    // The two loops bring x into [1, 10) while factor keeps the power of ten. Exactly 1 is first
    // raised to 10 and then brought back by the second loop. A value still not above 1 after 100
    // rounds counts as zero.
    for (int i = 0; x <= 1; ++i) {
        if (i >= 100) return 0;
        x *= 10;
        factor /= 10;
    }
    for (int i = 0; x >= 10 && i < 1000; ++i) {
        x /= 10;
        factor *= 10;
    }
    // The limits are 1.5, 4 and 9, so 3 rounds to 2, not 5. For 0.03, x becomes 3 and factor 0.01,
    // giving 0.02; 420 becomes 4.2 and gives 500.
    const double step = x >= 9 ? 10 : x >= 4 ? 5 : x >= 1.5 ? 2 : 1;
    return step * factor;
}

double NiceStepSexagesimal(double v)
{
    const double x = std::fabs(v);
    // Picks degrees, minutes or seconds so that y is a count in that unit. For 0.3 degrees y is 18
    // minutes, which rounds to 20 and returns 20/60, about 0.333. Zero falls through to one
    // second, never to a zero step.
    const double unit = x > 1 ? 1 : x > 1.0 / 60 ? 60 : 3600;
    const double y = x * unit;
    const double step = y >= 45    ? 60
                        : y >= 25  ? 30
                        : y >= 17  ? 20
                        : y >= 12  ? 15
                        : y >= 8   ? 10
                        : y >= 3   ? 5
                        : y >= 1.5 ? 2
                                   : 1;
    return step / unit;
}

std::optional<SegmentCrossing> SegmentIntersection(const _FPOINT& a0, const _FPOINT& a1, const _FPOINT& b0,
                                                   const _FPOINT& b1)
{
    const double rx = a1.x - a0.x, ry = a1.y - a0.y;
    const double sx = b1.x - b0.x, sy = b1.y - b0.y;
    // Cross product of the two directions. For (0,0)-(4,0) and (1,-1)-(1,3) it is 16, both
    // parameters come out as 4/16 = 0.25, and the crossing is (1,0).
    const double d = rx * sy - ry * sx;
    // Zero also covers a segment of no length and segments lying on one line, so overlapping
    // collinear segments yield no crossing.
    if (d == 0) return std::nullopt;
    const double qx = b0.x - a0.x, qy = b0.y - a0.y;
    const double ta = (qx * sy - qy * sx) / d;
    const double tb = (qx * ry - qy * rx) / d;
    if (ta < 0 || ta > 1 || tb < 0 || tb > 1) return std::nullopt;
    SegmentCrossing c;
    // The height is interpolated along the first segment only; the second segment's z has no
    // influence, so swapping the arguments can change z.
    c.point = _FPOINT(a0.x + ta * rx, a0.y + ta * ry, a0.z + ta * (a1.z - a0.z));
    c.ta = ta;
    c.tb = tb;
    return c;
}

int BuildSnapGrid(QemLayer* layer, GridParams& grid, QemMgr* project, CKiv2View* view)
{
    if (!layer || !project || !view || !grid.On) return 0;
    ViewPos pos;
    if (!view->GetViewPos(pos)) return 0;
    // Kinds: 1 is plane rectangular in a zone, 2 degrees, 3 UTM or a local frame taken as it is, 4
    // paper. Anything else is chosen from the layer's own coordinate type.
    int kind = grid.Type;
    if (kind < 1 || kind > 4) {
        if (layer->IsLocal())
            kind = 3;
        else if (layer->IsDegree())
            kind = 2;
        else if (layer->IsPlaneRect())
            kind = 1;
        else if (layer->IsPaper())
            kind = 4;
        else
            return 0;
    }
    if (kind == 4 && !layer->IsPaper()) return 0;
    // Pixels per centimetre, cut to a whole number: 96 dpi gives 37. Callers below add 1 to make
    // up for the cut.
    const int perCm = int(SystemEnvMgr::GetLogPixels() * 0.3937007874015748);
    const _FPOINT centre(pos.cx, pos.cy);
    const _FPOINT corners[4] = {{pos.cx - pos.width, pos.cy - pos.height},
                                {pos.cx + pos.width, pos.cy - pos.height},
                                {pos.cx + pos.width, pos.cy + pos.height},
                                {pos.cx - pos.width, pos.cy + pos.height}};
    GridSystem sys;
    if (kind == 2) {
        sys.to = [layer](const _FPOINT& p, _FPOINT& o) { return layer->DataToDeg(p, o) != 0; };
        sys.from = [layer](const _FPOINT& p, _FPOINT& o) { return layer->DegToData(p, o) != 0; };
    } else if (kind == 1) {
        // The zone is settled once at the view's centre and then used for every point, so a view
        // across a zone border still gets one continuous grid. The lambda passes a copy so that a
        // call cannot change the zone for the next one.
        int32_t zone = 0;
        _FPOINT probe;
        if (!layer->DataToZoneRect(centre, probe, zone)) return 0;
        sys.to = [layer, zone](const _FPOINT& p, _FPOINT& o) {
            int32_t z = zone;
            return layer->DataToZoneRect(p, o, z) != 0;
        };
        sys.from = [layer, zone](const _FPOINT& p, _FPOINT& o) {
            return layer->ZoneRectToData(p, o, zone) != 0;
        };
    } else if (kind == 3) {
        if (layer->IsLocal()) {
            sys.to = sys.from = [](const _FPOINT& p, _FPOINT& o) {
                o = p;
                return true;
            };
        } else {
            _FPOINT deg;
            if (!layer->DataToDeg(centre, deg)) return 0;
            // Six-degree zones counted from 180 west: longitude 139.7 gives floor(319.7 / 6) + 1 =
            // 54, with central meridian 54 * 6 - 183 = 141. The clamp keeps longitude 180 in zone
            // 60 rather than 61.
            const int zone = std::clamp(int(std::floor((deg.x + 180) / 6)) + 1, 1, 60);
            const double central = zone * 6 - 183;
            sys.to = [layer, central](const _FPOINT& p, _FPOINT& o) {
                return layer->DataToUtm(p, o, central) != 0;
            };
            sys.from = [layer, zone](const _FPOINT& p, _FPOINT& o) {
                return layer->UtmToData(p, o, zone) != 0;
            };
        }
    } else {
        sys.to = [layer](const _FPOINT& p, _FPOINT& o) { return layer->DataToPaper(p, o) != 0; };
        sys.from = [layer](const _FPOINT& p, _FPOINT& o) { return layer->PaperToData(p, o) != 0; };
    }
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const _FPOINT& c : corners) {
        _FPOINT g;
        // One corner that cannot be converted gives up the whole grid, since the range to cover
        // would be unknown.
        if (!sys.to(c, g)) return 0;
        minX = std::min(minX, g.x), maxX = std::max(maxX, g.x);
        minY = std::min(minY, g.y), maxY = std::max(maxY, g.y);
    }
    double dx = grid.Space.x, dy = grid.Space.y;
    // The world length of a few centimetres of screen along x at the centre.
    auto screenLength = [&](double pixels, bool alongX) {
        // Steps from the centre by a screen distance and measures the step in grid coordinates, so
        // the result is in the grid's units. A failed conversion gives 0, which the callers must
        // cope with.
        const double w = view->PixelsToWorld(pixels, alongX ? 1 : 0);
        _FPOINT a, b;
        const _FPOINT end = alongX ? _FPOINT(centre.x + w, centre.y) : _FPOINT(centre.x, centre.y + w);
        if (!sys.to(centre, a) || !sys.to(end, b)) return 0.0;
        return std::hypot(b.x - a.x, b.y - a.y);
    };
    if (kind == 4) {
        // Paper spacing is chosen per axis, aiming at about 2 cm of screen. An axis that is still
        // not positive, from a negative setting or a failed measurement, ends the build below
        // before it is used as a divisor.
        if (dx == 0 || dy == 0) {
            grid.Auto = 1;
            dx = NiceStep125(screenLength(2.0 * (perCm + 1), true));
            dy = NiceStep125(screenLength(2.0 * (perCm + 1), false));
        } else {
            grid.Auto = 0;
        }
        if (!(dx > 0) || !(dy > 0)) return 0;
        // Rounds outward to whole steps plus one spare on each side: with a step of 20, a range of
        // 35 to 95 becomes 0 to 120.
        minX = (std::floor(minX / dx) - 1) * dx, maxX = (std::ceil(maxX / dx) + 1) * dx;
        minY = (std::floor(minY / dy) - 1) * dy, maxY = (std::ceil(maxY / dy) + 1) * dy;
    } else {
        if (dx <= 0 || dy <= 0) {
            grid.Auto = 1;
            // Other grids aim at about 4 cm, measured along x and used for both axes. The lower
            // limits, one second for degrees below 1 and one unit otherwise, also keep a failed
            // measurement of 0 from becoming a zero divisor.
            const double length = screenLength(4.0 * (perCm + 1), true);
            double step = 0;
            if (kind == 2)
                step = length < 1 ? std::max(NiceStepSexagesimal(length), 1.0 / 3600)
                                  : std::max(NiceStep125(length), 1.0);
            else
                step = std::max(NiceStep125(length), 1.0);
            dx = dy = step;
        } else {
            grid.Auto = 0;
        }
        minX = std::floor(minX / dx) * dx, maxX = std::ceil(maxX / dx) * dx;
        minY = std::floor(minY / dy) * dy, maxY = std::ceil(maxY / dy) * dy;
    }
    bool points = true, vertical = true, horizontal = true;
    // A paper grid thins out by direction: lines closer than about a centimetre on screen are left
    // out, and nodes need both directions. The other kinds are dropped whole once cells average 5
    // pixels or less, so a view 1000 pixels wide takes fewer than 200 columns.
    if (kind == 4) {
        const double px = screenLength(perCm + 1, true), py = screenLength(perCm + 1, false);
        vertical = dx >= px;
        horizontal = dy >= py;
        points = vertical && horizontal;
    } else if ((maxX - minX) / dx >= view->width() / 5.0 || (maxY - minY) / dy >= view->height() / 5.0) {
        return 0;
    }
    const int columns = int(std::ceil((maxX - minX) / dx)), rows = int(std::ceil((maxY - minY) / dy));
    // The product is taken in double so that it cannot overflow int before the limit is tested.
    if (columns <= 0 || rows <= 0 || double(columns) * rows > 4e6) return 0;
    int added = 0;
    auto back = [&](double x, double y, _FPOINT& out) { return sys.from(_FPOINT(x, y), out); };
    for (int i = 0; i < columns; ++i) {
        const double x = minX + i * dx;
        for (int j = 0; points && j < rows; ++j) {
            _FPOINT p;
            if (back(x, minY + j * dy, p) && layer->AddPnt(1, &p, 0) > 0) ++added;
        }
        // Only the two ends are converted, so a line is a straight chord in data coordinates.
        // Nodes are converted one by one and may lie slightly off it where the projection curves.
        // A failed conversion skips just that element.
        _FPOINT line[2];
        if (vertical && back(x, minY, line[0]) && back(x, maxY, line[1]) && layer->AddArc(line, 2, 0) > 0)
            ++added;
    }
    for (int j = 0; horizontal && j < rows; ++j) {
        const double y = minY + j * dy;
        _FPOINT line[2];
        if (back(minX, y, line[0]) && back(maxX, y, line[1]) && layer->AddArc(line, 2, 0) > 0) ++added;
    }
    return added > 0 ? 1 : 0;
}

// ---- the tool base's snap ----

int QemTrack::Snap(CKiv2View* view, _FPOINT& point, int flags, int report, _ITEMID* hit)
{
    QemMgr* project = GetQemMgr();
    QemSysEnv* env = project ? project->GetSysEnv() : nullptr;
    int found = 0;
    if (project && view) {
        // -1 stands for the user's stored snap settings; without an environment the flags are 0
        // and nothing is searched.
        if (flags == -1) flags = env ? int(env->SnapFlag) : 0;
        const int elliptic = env && env->ApertureMode == 1 ? 1 : 0;
        _FPOINT tolerance;
        if (ApertureWorldSize(view, tolerance)) {
            found =
                SnapInProject(project, project->GetDispMode(), view, tolerance, elliptic, point, flags, hit);
            // The background projects, when the display mode's background
            // byte has bit 0 (bit 1: with their own display modes), without
            // the grid.
            const QemDispMode* mode = project->GetDispMode();
            const int options = mode ? mode->GetParams()->BackProject : 0;
            // Runs only while nothing is found, so a background project never competes on distance
            // with the main one. Clearing 0x300 drops both grid bits.
            for (int i = 0; !found && (flags & 0x20000) && (options & 1) && i < project->GetBkProjectCount();
                 ++i) {
                QemMgr* bk = project->GetBkProject(i);
                if (!bk || !bk->IsVisible() || bk->GetLayerCount() < 1) continue;
                QemDispMode* used = (options & 2) ? bk->GetDispMode() : project->GetDispMode();
                found = SnapInProject(bk, used, view, tolerance, elliptic, point, flags & ~0x300, hit);
            }
            // Raster lines: the current layer's background image, then the
            // images of the layers whose extent holds the point, then the
            // image layers' entries.
            auto imageOf = [](QemLayer* layer) -> QemImage* {
                QemLayerImage* image = layer ? layer->GetBkImage(0) : nullptr;
                return image ? dynamic_cast<QemImage*>(image->GetImageBase()) : nullptr;
            };
            // Raster searches need no vector bits, as their flags are tested here and not in
            // SnapInProject. Each runs only if everything before it failed.
            bool raster = false;
            if (!found && (flags & 0x100000))
                raster =
                    (found = SnapToImage(imageOf(project->GetCurLayer()), point, tolerance, elliptic)) != 0;
            for (int i = 0; !found && (flags & 0x200000) && i < project->GetLayerCount(); ++i) {
                QemLayer* layer = project->GetLayerAt(i);
                FRect extent;
                if (!layer || !layer->GetExtent(extent) || point.x < extent.x0 || point.x > extent.x1 ||
                    point.y < extent.y0 || point.y > extent.y1)
                    continue;
                raster = (found = SnapToImage(imageOf(layer), point, tolerance, elliptic)) != 0;
            }
            if (!found && (flags & 0x400000))
                raster =
                    (found = GetSnapSources().SnapToImages(project, point, tolerance, elliptic, flags)) != 0;
            // A traced line belongs to no element, so the caller gets an empty id rather than a
            // stale one.
            if (raster && hit) *hit = _ITEMID();
        }
    }
    if (found) return 1;
    // Report 2 beeps and shows the message, 1 only shows it, and other values fail silently.
    if (report == 2) GetTrackHost().Beep();
    if (report == 1 || report == 2) ShowError(QStringLiteral("スナップできません"));
    return 0;
}

int QemTrack::SnapToChartFeature(CKiv2View* view, _FPOINT& point, int flags)
{
    // A light stands on its coast: the coast's nearest node or point would
    // lie metres off the light the user pointed at, so the chart's point
    // features come first, the one whose symbol the click is on before a
    // place name's anchor beside it.
    QemMgr* project = GetQemMgr();
    _FPOINT tolerance;
    if (project && view && ApertureWorldSize(view, tolerance)) {
        double scale = 0;
        view->QueryScale(scale);
        ElmHitList hits;
        hits.SetTolerance(std::fabs(tolerance.x), std::fabs(tolerance.y));
        QemLayer* current = project->GetCurLayer();
        std::vector<int32_t> ids;
        project->GetLayerIdList(ids);
        for (const int32_t id : ids) {
            QemLayer* layer = project->GetLayerById(id);
            // The current layer is tested even when hidden or out of scale; others need flag
            // 0x2000, visibility and a fitting scale.
            if (!layer || (layer != current && !((flags & 0x2000) && layer->IsVisible()))) continue;
            if (layer != current && !layer->IsInScaleRange(scale)) continue;
            layer->HitTest(point, kElmPnt, &hits, 2 | 16 | 0x10000000, scale, nullptr);
        }
        double best = 1e300;
        _FPOINT at;
        for (int i = 0; i < hits.GetCount(); ++i) {
            _ITEMID id;
            double distance = 0;
            _FPOINT nearest;
            hits.GetHit(i, &id, &distance, &nearest, nullptr);
            // Hits are compared by rank, not by distance, and on a tie the earlier hit stays. A
            // rank above 1 is still accepted, as the hit test has already applied the aperture.
            const double rank = SymbolReachRank(view->PixelsToWorld(1, 1), project->GetLayerById(id.layer),
                                                id.item, distance);
            if (rank < best) best = rank, at = nearest;
        }
        if (best < 1e300) {
            // Only x and y come from the element; the caller's z is kept.
            point = _FPOINT(at.x, at.y, point.z);
            return 1;
        }
    }
    return Snap(view, point, flags, 2, nullptr);
}

int QemTrack::SnapToImage(QemImage* image, _FPOINT& point, const _FPOINT& tolerance, int elliptic)
{
    // Thinning and tracing work on line art, so images of any other depth than one bit are passed
    // over.
    if (!image || image->GetBitCount() != 1) return 0;
    const double tx = std::fabs(tolerance.x), ty = std::fabs(tolerance.y);
    _LPOINT a, b;
    if (!image->MapToPixel(_FPOINT(point.x - tx, point.y + ty), a) ||
        !image->MapToPixel(_FPOINT(point.x + tx, point.y - ty), b))
        return 0;
    // The aperture and 10 pixels around it, inside the image.
    const int w = image->GetWidth(), h = image->GetHeight();
    // Min and max make the box independent of which way the image's axes run. An aperture wholly
    // left of the image, say pixels -30 to -20, clamps to column 0; the final snap still applies
    // the true tolerance.
    const int x0 = std::clamp(std::min(a.x, b.x) - 10, 0, w - 1),
              x1 = std::clamp(std::max(a.x, b.x) + 10, 0, w - 1);
    const int y0 = std::clamp(std::min(a.y, b.y) - 10, 0, h - 1),
              y1 = std::clamp(std::max(a.y, b.y) + 10, 0, h - 1);
    std::unique_ptr<QemImage> crop = image->Crop(x0, y0, x1, y1);
    if (!crop || !crop->Thin(crop->GetHeight() + 16, nullptr)) return 0;
    std::unique_ptr<QemLayer> traced = crop->TraceToLayer(0x2000, 0.3, 0.3, 0.3, 0, 0, 0, false, nullptr);
    // The traced arcs must be moved to map coordinates before the snap, because the point and the
    // tolerance are in map units.
    if (!traced || !crop->LayerPixelsToMap(*traced)) return 0;
    QemLayer& layer = *traced;
    _FPOINT out;
    double distance = 0;
    _ITEMID ref;
    if (!layer.Snap(kNearestOnArc, point, tx, ty, elliptic, &out, &distance, &ref, 0)) return 0;
    point = out;
    return 1;
}

int QemTrack::SnapInProject(QemMgr* project, QemDispMode* displayMode, CKiv2View* view,
                            const _FPOINT& tolerance, int elliptic, _FPOINT& point, int flags, _ITEMID* hit)
{
    // Without one of the low ten bits there is no kind of target to look for, whatever layers the
    // higher bits select.
    if (!project || !(flags & 0x3FF)) return 0;
    const double tx = std::fabs(tolerance.x), ty = std::fabs(tolerance.y);
    double best = 1e10;
    _FPOINT bestPos;
    _ITEMID bestRef;
    int found = 0;
    std::vector<CollectedArc> arcs;
    const QemDispMode* ownMode = project->GetDispMode();
    // Scale control comes from the searched project's own mode, while grid and wide-area settings
    // come from the mode passed in. The two differ when a background project is shown with the
    // main project's mode.
    const bool scaleCheck = ownMode && ownMode->GetParams()->Foreground.ScaleCtrl;
    double scale = 0;
    if (scaleCheck && view) view->QueryScale(scale);
    auto inScale = [&](QemLayer* layer) { return !scaleCheck || scale <= 0 || layer->IsInScaleRange(scale); };
    auto pick = [&](QemLayer* layer, int kinds, double pickScale) {
        _FPOINT out;
        double distance = 0;
        _ITEMID ref;
        if (!layer->Snap(kinds, point, tx, ty, elliptic, &out, &distance, &ref, pickScale)) return;
        // Strictly nearer wins, so at equal distance the earlier source stays: grid, current
        // layer, other layers, slots, then crossings.
        if (distance < best) {
            best = distance;
            bestPos = out;
            bestRef = ref;
            found = 1;
        }
    };
    auto search = [&](QemLayer* layer) {
        pick(layer, flags & kPickKinds, scaleCheck ? scale : 0);
        // Adds at most the one nearest arc of the layer, so among project layers the crossings
        // found are those between different layers.
        if (flags & 0x20) {
            _FPOINT out;
            double distance = 0;
            _ITEMID ref;
            if (layer->Snap(kNearestOnArc, point, tx, ty, elliptic, &out, &distance, &ref,
                            scaleCheck ? scale : 0) &&
                ref.item > 0)
                arcs.push_back({layer, ref.item, nullptr});
        }
    };
    QemLayer* current = project->GetCurLayer();
    // 1. The display mode's grid.
    if ((flags & 0x300) && current && displayMode && view) {
        const DispModeParams* params = displayMode->GetParams();
        GridParams grid;
        grid.On = params->Grid;
        grid.Type = params->GridType;
        grid.Auto = params->GridAuto;
        grid.Space = params->GridSpace;
        auto layer = std::make_unique<QemLayer>();
        // The scratch layer takes over the current layer's coordinate frame, so that the grid's
        // conversions work and its positions compare directly with the point.
        static_cast<CoordInfo&>(*layer) = *static_cast<CoordInfo*>(current);
        if (BuildSnapGrid(layer.get(), grid, project, view)) {
            // The grid goes through pick and not search, so no collected arc points into this
            // layer, which is destroyed at the end of the block.
            if (flags & 0x100) pick(layer.get(), kNearestOnArc, 0);
            if (flags & 0x200) pick(layer.get(), kPoints, 0);
        }
    }
    const bool layers = (flags & 0xFF) != 0;
    // 2. The current layer, shown or not.
    if (layers && current && (flags & 0x3000)) search(current);
    // 3. The other layers in position order.
    if (layers) {
        // The first visible layer in scale, apart from the current one, is also searched under
        // 0x4000. With 0x4000 alone it is the only one searched here; 0x1000 and 0x8000 take in
        // all of them.
        bool first = true;
        const int count = project->GetLayerCount();
        for (int i = 0; i < count; ++i) {
            QemLayer* layer = project->GetLayerAt(i);
            if (!layer || layer == current || (current && layer->GetId() == current->GetId())) continue;
            if (!layer->IsVisible() || !inScale(layer)) continue;
            if (first ? (flags & 0xD000) : (flags & 0x9000)) search(layer);
            first = false;
        }
    }
    // 4. The wide-area vector slots.
    if ((flags & 0x10000) && displayMode && displayMode->GetParams()->WaLine) {
        // The slots write straight into best and bestPos, so a drop in best is the sign of a hit.
        // No element id comes back, hence the reset.
        const double before = best;
        std::vector<SnapArc> slotArcs;
        GetSnapSources().PickWideArea(project, point, _FPOINT(tx, ty), elliptic, flags,
                                      scaleCheck ? scale : 0, best, bestPos, slotArcs);
        if (best < before) {
            found = 1;
            bestRef = _ITEMID();
        }
        // Braced initialisers run left to right, so get() reads the pointer before the move
        // empties it. The move keeps the slot's layer alive after slotArcs is gone.
        for (SnapArc& a : slotArcs)
            if (a.layer) arcs.push_back({a.layer.get(), a.arc, std::move(a.layer)});
    }
    // 5. Crossings of the arcs collected near the point.
    for (size_t i = 0; i < arcs.size(); ++i) {
        const LayerArc* a = arcs[i].layer->GetArc(arcs[i].arc);
        if (!a || a->Count < 2) continue;
        // Starting at i + 1 tests each pair of arcs once and never an arc against its own entry.
        // Every segment of one is tried against every segment of the other, so the cost grows with
        // the product of their point counts.
        for (size_t j = i + 1; j < arcs.size(); ++j) {
            const LayerArc* b = arcs[j].layer->GetArc(arcs[j].arc);
            if (!b || b->Count < 2) continue;
            for (int32_t s = 0; s + 1 < a->Count; ++s)
                for (int32_t t = 0; t + 1 < b->Count; ++t) {
                    const auto c = SegmentIntersection(a->AP[s], a->AP[s + 1], b->AP[t], b->AP[t + 1]);
                    if (!c) continue;
                    const double distance = std::hypot(c->point.x - point.x, c->point.y - point.y);
                    if (distance < best) {
                        best = distance;
                        bestPos = c->point;
                        bestRef = _ITEMID();
                        found = 1;
                    }
                }
        }
    }
    if (!found) return 0;
    // The point is written last because every search above measures from its original position.
    point = bestPos;
    if (hit) *hit = bestRef;
    return 1;
}
