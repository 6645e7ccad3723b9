// The grid pass: up to two grids of the display mode over the chart, each
// with its pen (143, or 144 for crosses), font and colours from the
// project's keys, sent by its type to a painter. Coordinate-line grids
// (plane rectangular, graticule, UTM metres, paper millimetres) are drawn
// here; the fixed-cell and UTM zone grids in qem_paint_grid_cells.cpp.
//
// Painting changes no document: the spacing and type a grid was drawn
// with, and its label colour, stay in the painter for this paint.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/base/qem_base.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"

// What distinguishes the four coordinate-line painters.
struct QemPaint::LineGridJob {
    // Both conversions return nonzero on success. A zero from toGrid on any view corner abandons
    // the whole grid, while a zero from toData costs only the line or cross being converted.
    std::function<int(const _FPOINT&, _FPOINT&)> toGrid;  // data -> grid
    std::function<int(const _FPOINT&, _FPOINT&)> toData;  // grid -> data
    bool curved = false;                                  // grid lines are not straight in the data frame
    bool inclusive = false;                               // lines at both snapped ends (UTM metres)
    bool paper = false;                                   // paper grid: widened extent, per-family density
    bool boundsExtent = false;                            // extent from the view's bounds (UTM metres)
    // Device pixels allowed per line at the least: a clip 1000 pixels wide admits fewer than 200
    // spacings at 5, and fewer than 100 at 10. Paper grids don't use it.
    int densityDivisor = 5;
    int labelMode = 0;
    // Added to the flags of the four edge-label calls; without effect when intersectionLabels is
    // set.
    int labelFlags = 0;
    int intersectionLabels = 0;
    // Spacing in grid units. DrawLineGrid divides by both, so each painter returns before calling
    // it unless both are positive.
    double sx = 0, sy = 0;
};

namespace {

// Inches in a centimetre, 1 / 2.54.
constexpr double kCentimetre = 0.3937007874015748;

// Truncates: 96 dpi gives 37.8, so 37. Callers add 1 and work with 38 pixels.
int Centimetre(int dpi) { return int(dpi * kCentimetre); }

// The data-length conversions of the spacing rules, along x or y at the
// frame centre.
double DataLengthToDeg(CoordInfo& f, double length, bool xAxis)
{
    // The frame already measures in degrees, so the length passes through.
    if (f.IsDegree()) return length;
    double out = length;
    if (f.IsPlaneRect() || f.IsPaper()) {
        if (f.PlaneLengthToDeg(length, out, xAxis)) return out;
    } else if (f.UtmLengthToDeg(length, out, xAxis)) {
        return out;
    }
    // A failed conversion yields 0, which GraticuleStep turns into a spacing of at least its own
    // lower limit, so the spacing never becomes zero by this route.
    return 0;
}

double DegLengthToZoneRect(CoordInfo& f, double length, bool xAxis)
{
    double out = length;
    // Only a degree frame needs converting; in any other frame the length is returned as it came.
    // The 0 of a failed conversion is caught by the caller's lower limit of 1.
    if (f.IsDegree() && !f.DegLengthToPlane(length, out, xAxis)) return 0;
    return out;
}

void Snap(double& lo, double& hi, double s)
{
    // Widens the range outward to whole multiples of s, which must be positive: 12 to 47 with s =
    // 10 becomes 10 to 50. Bounds already on a multiple stay put, so lines fall on round values
    // wherever the view lies.
    lo = std::floor(lo / s) * s;
    hi = std::ceil(hi / s) * s;
}

// The spacing of a graticule from a target length in degrees.
double GraticuleStep(QemPaint& paint, double t, int variant)
{
    // From one degree up the spacing is a round number of degrees. Below that, variant 2 divides
    // by decimal minutes, down to 1/6000 degree (0.01 minute), and the others by minutes and
    // seconds, down to 1/3600 degree (one second).
    if (t >= 1) return std::max(1.0, paint.GetNiceInterval125(t));
    if (variant == 2) return std::max(1.0 / 6000, paint.GetDecMinInterval(t));
    return std::max(1.0 / 3600, paint.GetDmsInterval(t));
}

}  // namespace

void QemPaint::DrawGrids(QemDispMode* mode)
{
    // The second grid is painted after the first and so lies over it where they cross.
    DrawGrid(mode, 0);
    DrawGrid(mode, 1);
}

void QemPaint::DrawGrid(QemDispMode* mode, int index)
{
    if (IsCancelled() || !mode) return;
    GridParams g;
    mode->GetGridParams(index, &g);
    if (!g.On) return;
    // The painter's own palette goes before the project's; with neither there is no pen to draw
    // with.
    RenderParams* palette = sysPalette_ ? sysPalette_ : (project_ ? project_->GetSystemPalette() : nullptr);
    if (!palette) return;
    const ArcPen* found = palette->GetArcPen(g.Cross ? 144 : 143, true);
    if (!found) return;
    // A copy, because the project's keys below override colours, style and width, and the
    // palette's entry has to stay as it is.
    ArcPen pen = *found;

    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    // Zero lets GDI choose the character width that suits the height set further down.
    lf.lfWidth = 0;
    QString sizeKey;
    // The first grid takes only its colours and text size from the keys; the second also takes pen
    // style and width. The palette's value goes into each pen call as the fallback.
    if (project_) {
        const QemBase& keys = *project_;
        if (index == 0) {
            pen.Color = keys.GetKeyPairColor(QStringLiteral("@GridTextColor11"), pen.Color);
            pen.Color2 = keys.GetKeyPairColor(QStringLiteral("@GridTextColor12"), pen.Color2);
            sizeKey = QStringLiteral("@GridTextSize1");
        } else {
            pen.Style = keys.GetKeyPairInt(QStringLiteral("@GridPenStyle2"), pen.Style);
            pen.Width = float(keys.GetKeyPairDouble(QStringLiteral("@GridPenWidth2"), pen.Width));
            pen.Color = keys.GetKeyPairColor(QStringLiteral("@GridTextColor21"), pen.Color);
            pen.Color2 = keys.GetKeyPairColor(QStringLiteral("@GridTextColor22"), pen.Color2);
            sizeKey = QStringLiteral("@GridTextSize2");
        }
    }
    // The stock font's pixel height read as points at 96 dpi: a height of 11 gives 8.25 points.
    const double defaultPoints = std::abs(lf.lfHeight) * 72.0 / 96;
    const double points = project_ ? project_->GetKeyPairDouble(sizeKey, defaultPoints) : defaultPoints;
    // Points become pixels of the target device: 8.25 points at 300 dpi are 34.4, so -34. The
    // minus sign makes GDI take the value as character height rather than cell height.
    int height = -std::abs(RoundToInt(points * logPixels_ / 72));

    // Each grid brings its own text size and colour, so the loaded mark is cleared before the
    // settings are asked for. They get the full height, before the reduction by Options[2] below.
    gridLabels_.loaded = 0;
    LoadGridLabelSettings(height, pen.Color);
    // Labels use the pen's second colour. GridTextColour reads this member while the grid is
    // drawn, so it must be set before a painter is called.
    gridTextColor_ = pen.Color2;
    gridTextColorSet_ = 1;
    // Integer arithmetic on a negative height truncates towards zero: -34 becomes -25.
    if (g.Options[2]) height = height * 3 / 4;
    lf.lfHeight = height;

    int type = g.Type;
    const bool listed = (type >= 1 && type <= 21) || (type >= 25 && type <= 30);
    // Types outside the list, such as 0 or 22 to 24, follow the layer's frame. Local is tested
    // first, so a local frame gets the metre grid whatever the later tests would say. Without a
    // layer the type stays 0 and the switch draws nothing.
    if (!listed) {
        type = 0;
        if (paintLayer_) {
            if (paintLayer_->IsLocal())
                type = 3;
            else if (paintLayer_->IsDegree())
                type = 2;
            else if (paintLayer_->GetCoordType() == CoordInfo::kPlane)
                type = 1;
            else if (paintLayer_->IsPaper())
                type = 4;
        }
    }
    // g is a local copy that the painters take by reference. The coordinate-line cases note here
    // which type was really drawn, which differs from g.Type when the type came from the frame.
    switch (type) {
        case 1:
            DrawPlaneRectGrid(g, pen, lf);
            g.DrawnType = 1;
            break;
        case 2:
            DrawGraticule(g, pen, lf, 0);
            g.DrawnType = 2;
            break;
        case 3:
            DrawUtmMetreGrid(g, pen, lf);
            g.DrawnType = 3;
            break;
        case 4:
            DrawPaperGrid(g, pen, lf);
            g.DrawnType = 4;
            break;
        case 5:
        case 6:
        case 7:
            // Types 5, 6 and 7 become mesh kinds 1, 2 and 3.
            DrawMeshGrid(g, type - 4, pen, lf);
            break;
        case 8:
        case 9:
        case 10: {
            // Type 8 picks 2500, type 9 picks 1000 and type 10 picks 500.
            static constexpr int kScales[3] = {2500, 1000, 500};
            DrawSheetGrid(g, kScales[type - 8], pen, lf);
            break;
        }
        case 11:
        case 12:
        case 13:
        case 14: {
            // Type 11 picks 100000 and each later type a tenth of the one before, down to 100 for
            // type 14.
            static constexpr int kUnits[4] = {100000, 10000, 1000, 100};
            DrawUtmZoneGrids(g, kUnits[type - 11], 0, pen, lf);
            break;
        }
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29: {
            // Types 15 to 19 and 25 to 29 share this table through the remainder: 16 and 26 both
            // give index 1, so 1000. The two ranges differ only in the 2 or 3 passed after the
            // unit.
            static constexpr int kUnits[5] = {10000, 1000, 100, 100000, 0};
            DrawUtmZoneGrids(g, kUnits[(type - 15) % 10], type < 25 ? 2 : 3, pen, lf);
            break;
        }
        case 20:
            DrawGraticule(g, pen, lf, 1);
            g.DrawnType = 20;
            break;
        case 21:
            DrawGraticule(g, pen, lf, 2);
            g.DrawnType = 21;
            break;
        case 30:
            DrawHalfMinuteGrid(g, pen, lf);
            break;
        default:
            break;
    }
    // Stored after the painter has run, so that the entry holds the spacing and type it filled in.
    drawnGrids_[index ? 1 : 0] = g;
}

COLORREF QemPaint::GridTextColour(const ArcPen& pen) const
{
    // The mask drops the high byte and leaves a plain RGB value for SetTextColor.
    return (gridTextColorSet_ ? gridTextColor_ : pen.Color) & 0xFFFFFF;
}

// Picks GDI+ when there is a GDI+ surface, it is enabled for lines and the caller doesn't insist
// on GDI; otherwise a GDI pen goes into the device context. useGdiPlus_ is switched to match the
// pen. Every call needs a RemoveGridPen with the same state.
void QemPaint::InstallGridPen(const ArcPen& pen, GridPenState& s, bool gdiOnly)
{
    s = GridPenState();
    s.savedGdiPlus = useGdiPlus_;
    if (gdi_ && !gdiOnly && ZuGdi::UseForLines()) {
        Gdiplus::Pen* made = gdi_->CreatePenFromStyle(pen, logPixels_, 1);
        gdi_->SetPen(made);
        s.gdiPen = made;
        useGdiPlus_ = 1;
    } else if (dc_) {
        s.pen = CreatePenFromArcPen(pen, logPixels_);
        s.old = dc_->SelectObject(s.pen);
        s.oldBkMode = dc_->SetBkMode(TRANSPARENT);
        useGdiPlus_ = 0;
    }
    // Set even when there was no surface to put a pen on; RemoveGridPen then only restores
    // useGdiPlus_.
    s.installed = true;
}

void QemPaint::RemoveGridPen(GridPenState& s)
{
    // The state is cleared at the end, so a second call with it returns here.
    if (!s.installed) return;
    if (s.gdiPen) {
        // The surface lets go of the pen before it is deleted, so it never holds a pointer to a
        // dead pen.
        gdi_->SetPen(nullptr);
        ZuGdi::DeleteObject(static_cast<Gdiplus::Pen*>(s.gdiPen));
    } else if (dc_ && s.pen) {
        dc_->SetBkMode(s.oldBkMode);
        // GDI can't properly delete a pen that is still selected, so a stock pen takes its place
        // first. The context is left with that stock pen.
        dc_->SelectStockObject(BLACK_PEN);
        DeleteObject(s.pen);
    }
    useGdiPlus_ = s.savedGdiPlus;
    s = GridPenState();
}

// Shared by the four coordinate-line painters. It bounds the view in grid coordinates, snaps the
// bounds to the spacing, checks that the lines are not too dense, gathers them in one path and
// strokes it, then labels the lines that proved visible. The caller has checked paintLayer_ and
// the spacing.
void QemPaint::DrawLineGrid(GridParams& g, const ArcPen& pen, const LOGFONTW& font, const LineGridJob& job)
{
    const double sx = job.sx, sy = job.sy;
    // The extent that covers the view, in grid coordinates.
    _FPOINT corners[4];
    if (job.boundsExtent) {
        FRect b = mapClip_;
        if (paintLayer_->IsDegree()) {
            // In a degree frame the box may reach the poles; holding latitudes to 85 degrees keeps
            // the metre conversion away from them.
            b.y0 = std::clamp(b.y0, -85.0, 85.0);
            b.y1 = std::clamp(b.y1, -85.0, 85.0);
        }
        corners[0] = _FPOINT(b.x0, b.y0), corners[1] = _FPOINT(b.x0, b.y1);
        corners[2] = _FPOINT(b.x1, b.y1), corners[3] = _FPOINT(b.x1, b.y0);
    } else {
        std::copy(viewCorners_, viewCorners_ + 4, corners);
    }
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int i = 0; i < 4; ++i) {
        _FPOINT p(corners[i].x, corners[i].y);
        _FPOINT q;
        // Without all four corners the bounds would be wrong, so nothing is drawn. No pen is
        // installed yet, so there is nothing to undo.
        if (!job.toGrid(p, q)) return;
        if (i == 0 || q.x < minx) minx = q.x;
        if (i == 0 || q.x > maxx) maxx = q.x;
        if (i == 0 || q.y < miny) miny = q.y;
        if (i == 0 || q.y > maxy) maxy = q.y;
    }
    Snap(minx, maxx, sx);
    Snap(miny, maxy, sy);
    // One more spacing on every side, so the paper lines run past the snapped view.
    if (job.paper) minx -= sx, maxx += sx, miny -= sy, maxy += sy;

    if (!sysPalette_) return;
    GridPenState penState;
    // From here to RemoveGridPen the function must not return, or the pen and useGdiPlus_ would
    // stay changed. The returns in between leave only the lambdas.
    InstallGridPen(pen, penState);
    ClearPath();

    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    const int base = Centimetre(dpi) + 1;
    bool drawV = true, drawH = true;
    // A paper grid measures one cell on the device, from (0, 0) to (sx, sy), and drops a family
    // whose lines would lie closer than about a centimetre, 38 pixels at 96 dpi. Crosses need both
    // families, so one being too dense drops both.
    if (job.paper) {
        _FPOINT o, d;
        if (!job.toData(_FPOINT(0, 0), o) || !job.toData(_FPOINT(sx, sy), d)) drawV = drawH = false;
        // If a conversion failed, drawV and drawH are already false and these lengths have no
        // effect.
        const double dx = MapLenToDevice(d.x - o.x, 1), dy = MapLenToDevice(d.y - o.y, 0);
        drawV = drawV && dx >= base;
        drawH = drawH && dy >= base;
        if (g.Cross) drawV = drawH = drawV && drawH;
    } else {
        // The other grids are drawn whole or not at all: too many lines in one direction drop both
        // families.
        const int nx = int((clip_.x1 - clip_.x0) / job.densityDivisor);
        const int ny = int((clip_.y1 - clip_.y0) / job.densityDivisor);
        drawV = drawH = (maxx - minx) / sx < nx && (maxy - miny) / sy < ny;
    }
    // Line counts, the last line excluded unless the grid is inclusive.
    const int countX =
        job.inclusive ? int((maxx - minx) / sx + 0.5) + 1 : int(std::ceil((maxx - minx) / sx - 1e-9));
    const int countY =
        job.inclusive ? int((maxy - miny) / sy + 0.5) + 1 : int(std::ceil((maxy - miny) / sy - 1e-9));

    // Only lines that were really seen leave a tick, and labels are placed from ticks. Crosses
    // leave both lists empty.
    std::vector<__GRIDTICK> vTicks, hTicks;
    auto device = [&](const _FPOINT& grid, _FPOINT& out) {
        _FPOINT data;
        if (!job.toData(grid, data)) return false;
        MapToDeviceF(data, out);
        return true;
    };
    // One line from a to b in grid coordinates; vertical lines walk in y.
    auto line = [&](const _FPOINT& a, const _FPOINT& b, double value, bool verticalLine,
                    std::vector<__GRIDTICK>& ticks) {
        _FPOINT da, db;
        if (!device(a, da) || !device(b, db)) return;
        __GRIDTICK tick;
        tick.value = value;
        if (!job.curved) {
            _LPOINT ends[2];
            // The tick keeps the clipped ends, so a label sits where the line enters or leaves the
            // clip, not at its far end outside.
            if (PathAddClippedDeviceSegment(da, db, ends)) {
                tick.start = ends[0], tick.end = ends[1];
                ticks.push_back(tick);
            }
            return;
        }
        // A curved line is walked in pieces of roughly 100 device pixels, at least two: 850 pixels
        // make 8 pieces, 150 make 2. The length is taken between the ends along the line's main
        // direction.
        const int n = std::max(2, int(verticalLine ? std::fabs(db.y - da.y) : std::fabs(db.x - da.x)) / 100);
        _FPOINT prev = da;
        int visible = 0;
        for (int k = 1; k <= n; ++k) {
            const double f = double(k) / n;
            _FPOINT next;
            // A point that can't be converted ends the line: pieces already added are still
            // stroked, but it gets no label.
            if (!device(_FPOINT(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f), next)) return;
            _LPOINT ends[2];
            if (PathAddClippedDeviceSegment(prev, next, ends)) {
                // The tick runs from the start of the first visible piece to the end of the last
                // one.
                if (visible++ == 0) tick.start = ends[0];
                tick.end = ends[1];
            }
            prev = next;
        }
        // A line seen in a single piece is drawn but not labelled.
        if (visible >= 2) ticks.push_back(tick);
    };

    if (g.Cross) {
        if (drawV && drawH) {
            // Half the arm of a cross, from a size in millimetres: 2.5 mm at 96 dpi are 9.4
            // pixels, so h is 4.
            const int h = int((sysEnv_ ? sysEnv_->VertexMetric : 2.5) / 25.4 * dpi / 2);
            const double theta = transform_ ? transform_->GetAngle() : 0;
            const double sn = std::sin(theta), cs = std::cos(theta);
            for (int i = 0; i < countX; ++i)
                for (int j = 0; j < countY; ++j) {
                    _FPOINT p;
                    if (!device(_FPOINT(minx + i * sx, miny + j * sy), p)) continue;
                    if (theta == 0) {
                        PathAddClippedDeviceSegment(_FPOINT(p.x - h, p.y), _FPOINT(p.x + h + 1, p.y));
                        PathAddClippedDeviceSegment(_FPOINT(p.x, p.y - h), _FPOINT(p.x, p.y + h + 1));
                    } else {
                        // In a turned view the arms run along (sn, cs) and (cs, -sn), which are at
                        // right angles, so the cross turns with the map.
                        PathAddClippedDeviceSegment(_FPOINT(p.x - h * sn, p.y - h * cs),
                                                    _FPOINT(p.x + h * sn, p.y + h * cs));
                        PathAddClippedDeviceSegment(_FPOINT(p.x - h * cs, p.y + h * sn),
                                                    _FPOINT(p.x + h * cs, p.y - h * sn));
                    }
                }
        }
    } else {
        if (drawV)
            for (int i = 0; i < countX; ++i) {
                // Computed from the index rather than added up, so rounding errors don't grow
                // along the grid.
                const double x = minx + i * sx;
                line(_FPOINT(x, miny), _FPOINT(x, maxy), x, true, vTicks);
            }
        if (drawH)
            for (int j = 0; j < countY; ++j) {
                const double y = miny + j * sy;
                line(_FPOINT(minx, y), _FPOINT(maxx, y), y, false, hTicks);
            }
    }
    // One stroke paints the whole path, and it has to come before the pen is taken away.
    StrokePath();
    RemoveGridPen(penState);

    // Labels go through the device context, so a paint without one gets lines only.
    if (!g.Coord || !dc_) return;
    const COLORREF oldColour = dc_->SetTextColor(GridTextColour(pen));
    std::vector<_RECTPOS> labels;
    const __GRIDTICK* v = vTicks.data();
    const __GRIDTICK* hz = hTicks.data();
    const int vc = int(vTicks.size()), hc = int(hTicks.size());
    if (job.intersectionLabels) {
        DrawGridLabels(v, vc, hz, hc, job.labelMode, sx, font, 0x1000);
    } else {
        const int extra = job.labelFlags;
        // One list of labels goes through all four calls. 0x10 and 0x11 belong to the vertical
        // lines, 0x20 and 0x21 to the horizontal ones, and the low bit tells a family's two calls
        // apart.
        DrawGridLabelsDms(v, vc, labels, job.labelMode, sx, 0x10 | extra, font);
        DrawGridLabelsDms(hz, hc, labels, job.labelMode, sy, 0x20 | extra, font);
        DrawGridLabelsDms(hz, hc, labels, job.labelMode, sy, 0x21 | extra, font);
        DrawGridLabelsDms(v, vc, labels, job.labelMode, sx, 0x11 | extra, font);
    }
    dc_->SetTextColor(oldColour);
}

void QemPaint::DrawPlaneRectGrid(GridParams& g, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    LineGridJob job;
    job.sx = g.Space.x, job.sy = g.Space.y;
    if (g.Auto || job.sx <= 0 || job.sy <= 0) {
        // Aims at lines about four centimetres apart, 4 * 38 = 152 pixels at 96 dpi, then takes a
        // round spacing of at least 1 for both axes.
        const double t = DegLengthToZoneRect(f, DeviceLenToMap(4 * (Centimetre(logPixels_) + 1), 1), true);
        job.sx = job.sy = std::max(1.0, GetNiceInterval125(t));
    }
    // Written to the caller's copy, which DrawGrid stores once the grid is drawn.
    g.DrawnSpace = _FPOINT(job.sx, job.sy, g.Space.z);
    if (job.sx <= 0 || job.sy <= 0) return;
    // The zone of the first conversion serves every later one.
    auto zone = std::make_shared<int32_t>(0);
    // The zone is held by shared pointer because std::function copies what it captures: with a
    // plain number each conversion would have its own. DrawLineGrid converts the view corners with
    // toGrid before it first uses toData.
    job.toGrid = [&f, zone](const _FPOINT& p, _FPOINT& out) { return f.DataToZoneRect(p, out, *zone); };
    job.toData = [&f, zone](const _FPOINT& p, _FPOINT& out) { return f.ZoneRectToData(p, out, *zone); };
    job.curved = f.IsDegree();
    job.labelMode = 1;
    DrawLineGrid(g, pen, font, job);
}

void QemPaint::DrawGraticule(GridParams& g, const ArcPen& pen, const LOGFONTW& font, int variant)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    LineGridJob job;
    job.sx = g.Space.x, job.sy = g.Space.y;
    if (g.Auto || job.sx <= 0 || job.sy <= 0) {
        // Variant 1 writes its labels at the intersections and gets twice the room: at 96 dpi the
        // base is 75 pixels instead of 37, so the target is 304 instead of 152.
        const int base = int((variant == 1 ? 20 : 10) / 25.4 * logPixels_);
        const double t = DataLengthToDeg(f, DeviceLenToMap(4 * (base + 1), 1), true);
        job.sx = job.sy = GraticuleStep(*this, t, variant);
        // Meridians converge: far north or south the parallels get their own spacing.
        _FPOINT centre((viewCorners_[0].x + viewCorners_[2].x) / 2,
                       (viewCorners_[0].y + viewCorners_[2].y) / 2);
        _FPOINT deg;
        if (f.DataToDeg(centre, deg) && std::fabs(deg.y) > 60) {
            // At 60 degrees a given ground length spans twice as many degrees of longitude as of
            // latitude, so a spacing taken from x would leave the parallels too far apart. They
            // are measured along y instead, with a target half as large again.
            const double ty = 1.5 * DataLengthToDeg(f, DeviceLenToMap(4 * (base + 1), 0), false);
            job.sy = GraticuleStep(*this, ty, variant);
        }
    }
    g.DrawnSpace = _FPOINT(job.sx, job.sy, g.Space.z);
    if (job.sx <= 0 || job.sy <= 0) return;
    job.toGrid = [&f](const _FPOINT& p, _FPOINT& out) { return f.DataToDeg(p, out); };
    job.toData = [&f](const _FPOINT& p, _FPOINT& out) { return f.DegToData(p, out); };
    job.curved = !f.IsDegree();
    job.densityDivisor = 10;
    job.labelMode = 2;
    job.labelFlags = variant == 2 ? 0x2000 : 0;
    job.intersectionLabels = variant == 1;
    DrawLineGrid(g, pen, font, job);
}

void QemPaint::DrawUtmMetreGrid(GridParams& g, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    LineGridJob job;
    job.sx = g.Space.x, job.sy = g.Space.y;
    if (g.Auto || job.sx <= 0 || job.sy <= 0) {
        double t = DeviceLenToMap(4 * (Centimetre(logPixels_) + 1), 1);
        if (f.IsDegree()) f.DegLengthToMeters(t, t, true);
        job.sx = job.sy = std::max(1.0, GetNiceInterval125(t));
    }
    g.DrawnSpace = _FPOINT(job.sx, job.sy, g.Space.z);
    if (job.sx <= 0 || job.sy <= 0) return;
    // The band and zone of the view centre.
    const _FPOINT centre((mapClip_.x0 + mapClip_.x1) / 2, (mapClip_.y0 + mapClip_.y1) / 2);
    _FPOINT deg(centre.x, centre.y);
    // Both stay -1 for a local frame or a failed conversion. Otherwise they come from one
    // longitude, so that toGrid and toData work in the same zone and a view across a zone border
    // gets a single grid.
    double meridian = -1;
    int zone = -1;
    if (!f.IsLocal() && f.DataToDeg(centre, deg)) {
        meridian = UtmBandCentre360(deg.x);
        zone = UtmZoneFromLon(deg.x);
    }
    job.toGrid = [&f, meridian](const _FPOINT& p, _FPOINT& out) { return f.DataToUtm(p, out, meridian); };
    job.toData = [&f, zone](const _FPOINT& p, _FPOINT& out) { return f.UtmToData(p, out, zone); };
    job.inclusive = true;
    job.boundsExtent = true;
    job.labelMode = 4;
    DrawLineGrid(g, pen, font, job);
}

void QemPaint::DrawPaperGrid(GridParams& g, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    LineGridJob job;
    // The sign of a paper spacing is ignored; only its size counts.
    job.sx = std::fabs(g.Space.x), job.sy = std::fabs(g.Space.y);
    if (g.Auto || job.sx <= 0 || job.sy <= 0) {
        // The target is two centimetres, 76 pixels at 96 dpi, measured for each axis on its own,
        // so the two spacings may differ. There is no lower limit here; a spacing that is not
        // positive ends at the return below.
        const int length = 2 * (Centimetre(logPixels_) + 1);
        double tx = 0, ty = 0;
        f.DataLengthToPaperAxis(DeviceLenToMap(length, 1), tx, true);
        f.DataLengthToPaperAxis(DeviceLenToMap(length, 0), ty, false);
        job.sx = GetNiceInterval125(tx);
        job.sy = GetNiceInterval125(ty);
    }
    g.DrawnSpace = _FPOINT(job.sx, job.sy, g.Space.z);
    if (job.sx <= 0 || job.sy <= 0) return;
    job.toGrid = [&f](const _FPOINT& p, _FPOINT& out) { return f.DataToPaper(p, out); };
    job.toData = [&f](const _FPOINT& p, _FPOINT& out) { return f.PaperToData(p, out); };
    job.curved = f.IsDegree();
    job.paper = true;
    job.labelMode = 3;
    DrawLineGrid(g, pen, font, job);
}
