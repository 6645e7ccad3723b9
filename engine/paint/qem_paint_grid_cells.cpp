// Grids of fixed cells with a code in every cell: Japanese standard grid
// squares (JIS X 0410 mesh), map sheets of the plane rectangular zones,
// 30-second cells, and UTM zone grids labelled with grid references (two
// zones when the view spans their boundary).
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/base/qem_base.h"
#include "engine/geo/grid_reference.h"
#include "engine/geo/plane_rect.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_sheet_code.h"

// Draws grids of equal cells with a code in each cell. DrawMeshGrid, DrawSheetGrid and
// DrawHalfMinuteGrid each fill in a job with a cell size, two conversions and a label function,
// and hand it to DrawFixedCellGrid. That method converts the view corners to cell coordinates,
// widens their box to whole cells, strokes the lines and then places the labels. The UTM grids go
// through DrawUtmZoneGrid instead, once for each zone drawn, because a box must first be cut to
// its zone. Both routes share CornerOf and DrawCellLabels, and both must take their pen off again
// on each exit after installing it.
struct QemPaint::CellGridJob {
    double w = 0, h = 0;                                  // cell size in cell coordinates
    // False for a view corner abandons the whole grid.
    std::function<int(const _FPOINT&, _FPOINT&)> toCell;  // data -> cell coordinates
    // False for a line end or label anchor drops just that line or label, but false for the first
    // cell's corners abandons the grid.
    std::function<int(const _FPOINT&, _FPOINT&)> toData;  // cell coordinates -> data
    // The label of column i, row j of the grid whose first cell's lower-left
    // corner is (x0, y0); empty for none.
    std::function<QString(double x0, double y0, int i, int j)> text;
    // Cell coordinates are longitude and latitude; the grid is dropped if its box leaves -360..360
    // by -90..90.
    bool degrees = false;
    // Limits the grid to 1..999 columns and rows, and nudges each label 2 pixels right and up.
    bool sheets = false;
};

namespace {

// Tested on the lower-left cell alone, across and down; a cell 15 pixels wide suppresses the whole
// grid, lines included.
constexpr int kMinCellPixels = 16;

struct CellLabel {
    POINT at;
    QString text;
};

// Anchor, alignment and offset of a cell label by its corner code; (x, y)
// is the lower-left corner, device y grows downward.
struct Corner {
    // Scaled by the cell size before projection, so the anchor follows a rotated view.
    double fx, fy;  // fraction of the cell from the lower-left corner
    UINT align;
    // Device pixels added after projection; a positive dy moves the label down.
    int dx, dy;
    bool centred;
};

// Codes 0 to 3 run from lower left through upper left and upper right to lower right, each inset 4
// pixels into the cell; 4 is the centre. Another code ends the text at the lower-left corner, so
// it extends up and left of that point.
Corner CornerOf(int code)
{
    switch (code) {
        case 0:
            return {0, 0, TA_BOTTOM | TA_LEFT, 4, -4, false};
        case 1:
            return {0, 1, TA_TOP | TA_LEFT, 4, 4, false};
        case 2:
            return {1, 1, TA_TOP | TA_RIGHT, -4, 4, false};
        case 3:
            return {1, 0, TA_BOTTOM | TA_RIGHT, -4, -4, false};
        case 4:
            return {0.5, 0.5, TA_TOP | TA_LEFT, 0, 0, true};
        default:
            return {0, 0, TA_BOTTOM | TA_RIGHT, 0, 0, false};
    }
}

// The UTM zone grids put the second zone's labels in the opposite corner.
Corner UtmCornerOf(int code, int pass)
{
    // The range test also guards the kOpposite index below. Unlike CornerOf, a bad code here gives
    // the ordinary lower-left label.
    if (code < 0 || code > 4) return CornerOf(0);
    // The centre has no opposite, so both zones use it unchanged.
    if (pass == 0 || code == 4) return CornerOf(code);
    // Diagonal partners: code 1, upper left, becomes 3, lower right.
    static constexpr int kOpposite[4] = {2, 3, 0, 1};
    return CornerOf(kOpposite[code]);
}

// Draws the labels in one font fitted to the widest text of them; centred
// labels move by half their size in it. False when it cannot be fitted.
bool DrawCellLabels(QemPaint& paint, CDC* dc, const std::vector<CellLabel>& labels, const Corner& corner,
                    int cellWidth, const LOGFONTW& font)
{
    // Must come first, since labels[widest] is read below even when the loop does not run.
    if (labels.empty()) return true;
    size_t widest = 0;
    // Compares character counts, not pixel widths; the first of equally long texts wins.
    for (size_t k = 1; k < labels.size(); ++k)
        if (labels[k].text.size() > labels[widest].text.size()) widest = k;
    HFONT fitted = nullptr;
    // Nothing in the dc has been changed yet and no font is held on failure, so there is nothing
    // to undo.
    if (!paint.FitGridLabelFont(dc, cellWidth, labels[widest].text, font, fitted)) return false;
    HFONT old = dc->SelectObject(fitted);
    const int oldBk = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(corner.align);
    for (const CellLabel& l : labels) {
        POINT at = l.at;
        if (corner.centred) {
            // Measured with the fitted font selected: a 40 by 12 text moves 20 left and 6 up from
            // its top-left anchor.
            const SIZE size = dc->GetTextExtent(l.text);
            at.x -= size.cx / 2, at.y -= size.cy / 2;
        }
        dc->TextOut(at.x, at.y, l.text);
    }
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldBk);
    // The old font goes back first, because GDI cannot properly delete a font that is still
    // selected.
    dc->SelectObject(old);
    DeleteObject(fitted);
    return true;
}

}  // namespace

// Adds one second to both coordinates so that rounding at a corner cannot pick the neighbouring
// cell. The smallest cell is 45 by 30 seconds, so the point stays inside. Level 1 is cut from the
// level 2 code: 533945 / 100 gives 5339.
QString QemPaint::MeshCellText(int level, double x, double y)
{
    constexpr double kSecond = 1.0 / 3600;
    int32_t code = level == 3 ? MeshCode::FromLonLat3(x + kSecond, y + kSecond)
                              : MeshCode::FromLonLat2(x + kSecond, y + kSecond);
    if (level == 1) code /= 100;
    // Outside the coded area there is no code to show.
    return code > 0 ? QString::number(code) : QString();
}

QString QemPaint::HalfMinuteCellText(double x0, double y0, int i, int j)
{
    // Seconds from the first cell's corner, so the cells never drift.
    const int s = RoundToInt(x0 * 3600) + 30 * i;
    // Whole seconds make the division below exact. With y0 = 35.5 and j = 1, t is 127800 + 30 =
    // 127830.
    const int t = RoundToInt(y0 * 3600) + 30 * j;
    // Rounds to the 900-second block holding the cell: s = 503130 gives 559 * 900 = 503100. The
    // label shows the block, a backslash and then the cell, in hundredths of a second, so this
    // longitude reads 50310000 and then 50313000.
    const int sb = s / 900 * 900, tb = t / 900 * 900;
    return QString::asprintf("%d-%d\\%d-%d", sb * 100, tb * 100, s * 100, t * 100);
}

// Finds the box of the four view corners in cell coordinates, so a rotated view gets more cells
// than it shows. Lines are drawn straight between their two projected ends.
void QemPaint::DrawFixedCellGrid(GridParams& g, const ArcPen& pen, const LOGFONTW& font,
                                 const CellGridJob& job)
{
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int i = 0; i < 4; ++i) {
        _FPOINT q;
        if (!job.toCell(_FPOINT(viewCorners_[i].x, viewCorners_[i].y), q)) return;
        if (i == 0 || q.x < minx) minx = q.x;
        if (i == 0 || q.x > maxx) maxx = q.x;
        if (i == 0 || q.y < miny) miny = q.y;
        if (i == 0 || q.y > maxy) maxy = q.y;
    }
    // Widens outward to whole cells: with w = 0.125, a view from 139.7 to 139.8 becomes 139.625 to
    // 139.875, two columns.
    minx = std::floor(minx / job.w) * job.w, maxx = std::ceil(maxx / job.w) * job.w;
    miny = std::floor(miny / job.h) * job.h, maxy = std::ceil(maxy / job.h) * job.h;
    if (!sysPalette_) return;

    auto device = [&](const _FPOINT& cell, _FPOINT& out) {
        _FPOINT data;
        if (!job.toData(cell, data)) return false;
        MapToDeviceF(data, out);
        return true;
    };
    GridPenState penState;
    // From here on each way out must call RemoveGridPen.
    InstallGridPen(pen, penState);
    _FPOINT d0, d1;
    // The short circuit matters: d0 and d1 are compared only when both conversions succeeded.
    bool ok = device(_FPOINT(minx, miny), d0) && device(_FPOINT(minx + job.w, miny + job.h), d1) &&
              std::fabs(d1.x - d0.x) >= kMinCellPixels && std::fabs(d1.y - d0.y) >= kMinCellPixels;
    if (job.degrees) ok = ok && minx >= -360 && maxx <= 360 && miny >= -90 && maxy <= 90;
    // The small addition stops truncation from losing a column when a quotient such as 3 comes out
    // as 2.9999999999.
    const int columns = int((maxx - minx) / job.w + 1e-9), rows = int((maxy - miny) / job.h + 1e-9);
    if (job.sheets) ok = ok && columns >= 1 && columns <= 999 && rows >= 1 && rows <= 999;
    if (!ok) {
        RemoveGridPen(penState);
        return;
    }
    const int cellWidth = int(std::fabs(d1.x - d0.x));
    // All lines are gathered into one path and stroked once, while the grid pen is still
    // installed.
    ClearPath();
    // The bound is inclusive because n columns need n + 1 lines.
    for (int i = 0; i <= columns; ++i) {
        const double x = minx + i * job.w;
        _FPOINT a, b;
        if (device(_FPOINT(x, miny), a) && device(_FPOINT(x, maxy), b)) PathAddClippedDeviceSegment(a, b);
    }
    for (int j = 0; j <= rows; ++j) {
        const double y = miny + j * job.h;
        _FPOINT a, b;
        if (device(_FPOINT(minx, y), a) && device(_FPOINT(maxx, y), b)) PathAddClippedDeviceSegment(a, b);
    }
    StrokePath();
    RemoveGridPen(penState);

    // Labels are optional; the lines already drawn stay.
    if (!g.Coord || !dc_) return;
    const Corner corner = CornerOf(g.Options[3]);
    std::vector<CellLabel> labels;
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j) {
            const double x = minx + i * job.w, y = miny + j * job.h;
            // Passes the grid's corner and the indices rather than x and y, so a label function
            // can count in whole units from the corner.
            QString text = job.text(minx, miny, i, j);
            if (text.isEmpty()) continue;
            _FPOINT p;
            if (!device(_FPOINT(x + corner.fx * job.w, y + corner.fy * job.h), p)) continue;
            POINT at{RoundToInt(p.x) + corner.dx, RoundToInt(p.y) + corner.dy};
            if (job.sheets) at.x += 2, at.y -= 2;
            labels.push_back({at, std::move(text)});
        }
    const COLORREF oldColour = dc_->SetTextColor(GridTextColour(pen));
    // The result is ignored: if no readable font fits, the grid simply has no labels.
    DrawCellLabels(*this, dc_, labels, corner, cellWidth, font);
    dc_->SetTextColor(oldColour);
}

// The level is checked before it indexes the two size tables. Cells are 1 degree by 40 minutes,
// 7.5 by 5 minutes, and 45 by 30 seconds.
void QemPaint::DrawMeshGrid(GridParams& g, int level, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_ || level < 1 || level > 3) return;
    CoordInfo& f = *paintLayer_;
    static constexpr double kWidth[3] = {1.0, 0.125, 0.0125};
    static constexpr double kHeight[3] = {2.0 / 3, 1.0 / 12, 1.0 / 120};
    CellGridJob job;
    job.w = kWidth[level - 1];
    job.h = kHeight[level - 1];
    job.degrees = true;
    job.toCell = [&f](const _FPOINT& p, _FPOINT& out) { return f.DataToDeg(p, out); };
    job.toData = [&f](const _FPOINT& p, _FPOINT& out) { return f.DegToData(p, out); };
    // Holds a reference to this local job, so the job must outlive the drawing call; a copy of it
    // would still refer to this one.
    job.text = [level, &job](double x0, double y0, int i, int j) {
        return MeshCellText(level, x0 + i * job.w, y0 + j * job.h);
    };
    DrawFixedCellGrid(g, pen, font, job);
}

void QemPaint::DrawSheetGrid(GridParams& g, int scale, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    CellGridJob job;
    // Width and height are 0.8 and 0.6 times the scale in each case, for example 2000 / 2500 and
    // 1500 / 2500. Another scale draws nothing.
    switch (scale) {
        case 2500:
            job.w = 2000, job.h = 1500;
            break;
        case 1000:
            job.w = 800, job.h = 600;
            break;
        case 500:
            job.w = 400, job.h = 300;
            break;
        default:
            return;
    }
    // Plane layers bring their own zone and degree layers take the one at the view centre; other
    // layers keep 0.
    int32_t zone = 0;
    if (f.GetCoordType() == CoordInfo::kPlane) {
        zone = f.Rec().RectKei;
    } else if (f.IsDegree()) {
        _FPOINT centre((viewCorners_[0].x + viewCorners_[2].x) / 2,
                       (viewCorners_[0].y + viewCorners_[2].y) / 2);
        zone = PlaneRectZoneForPoint(centre, nullptr, 0);
    }
    job.sheets = true;
    // One zone for the whole view, so the corners and the lines agree.
    job.toCell = [&f, zone](const _FPOINT& p, _FPOINT& out) {
        // A fresh copy for each call keeps the captured zone the same for all corners.
        int32_t z = zone;
        return f.DataToZoneRect(p, out, z);
    };
    job.toData = [&f, zone](const _FPOINT& p, _FPOINT& out) { return f.ZoneRectToData(p, out, zone); };
    job.text = [zone, scale, &job](double x0, double y0, int i, int j) {
        const double x = x0 + i * job.w, y = y0 + j * job.h;
        QString code;
        // Adding 1 before truncating moves the point inside the sheet: a corner computed as
        // 1999.9999 gives 2000, not 1999.
        if (!SheetCode::FromPoint(zone, int32_t(x + 1), int32_t(y + 1), scale, code)) return QString();
        return code;
    };
    DrawFixedCellGrid(g, pen, font, job);
}

void QemPaint::DrawHalfMinuteGrid(GridParams& g, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    CellGridJob job;
    job.w = job.h = 1.0 / 120;
    job.degrees = true;
    job.toCell = [&f](const _FPOINT& p, _FPOINT& out) { return f.DataToDeg(p, out); };
    job.toData = [&f](const _FPOINT& p, _FPOINT& out) { return f.DegToData(p, out); };
    // Needs no captured job, because it works from whole seconds and the indices.
    job.text = &HalfMinuteCellText;
    DrawFixedCellGrid(g, pen, font, job);
}

// Two passes run only for neighbouring zones: a view from 137.5 to 138.5 degrees east gives zones
// 53 and 54. One zone, a wider span or no convertible corner leads to a single pass with zone 0.
void QemPaint::DrawUtmZoneGrids(GridParams& g, int unit, int style, const ArcPen& pen, const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    // The zones of the view's true west and east ends: a view wholly inside
    // one zone draws that zone alone.
    double west = 0, east = 0;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        _FPOINT deg;
        if (!f.DataToDeg(viewCorners_[i], deg)) continue;
        if (!any || deg.x < west) west = deg.x;
        if (!any || deg.x > east) east = deg.x;
        any = true;
    }
    const int zw = any ? UtmZoneFromLon(west) : 0, ze = any ? UtmZoneFromLon(east) : 0;
    if (zw < ze && ze - zw < 2) {
        DrawUtmZoneGrid(g, 0, zw, unit, style, pen, font);
        if (IsCancelled()) return;
        DrawUtmZoneGrid(g, 1, ze, unit, style, pen, font);
    } else {
        DrawUtmZoneGrid(g, 0, 0, unit, style, pen, font);
    }
}

// Zone 0 means the zone at the view centre, with no trimming to it. The pass selects label colour
// and corner, so the second zone's labels stay apart from the first's.
void QemPaint::DrawUtmZoneGrid(GridParams& g, int pass, int zone, int unit, int style, const ArcPen& pen,
                               const LOGFONTW& font)
{
    if (IsCancelled() || !g.On || !paintLayer_) return;
    CoordInfo& f = *paintLayer_;
    int c = unit;
    // Automatic spacing: at 96 dpi l is 151, so the length measured is 4 * 152 = 608 device units.
    // It becomes metres on degree layers, then a round interval of at least 10. Only this branch
    // reports the spacing back through g.
    if (c < 1) {
        const int l = int(logPixels_ * 1.5748031496062993);
        double t = DeviceLenToMap(4 * (l + 1), 1);
        if (f.IsDegree()) f.DegLengthToMeters(t, t, true);
        const double u = std::max(10.0, GetNiceInterval10(t));
        c = RoundToInt(u);
        g.DrawnSpace.x = u;
    }
    if (c < 1 || c > 100000) return;

    FRect b = mapClip_;
    const bool degree = f.IsDegree();
    if (degree) {
        // Keeps the box off the poles, where the meridians meet; b is a copy, so mapClip_ is
        // untouched.
        b.y0 = std::clamp(b.y0, -85.0, 85.0);
        b.y1 = std::clamp(b.y1, -85.0, 85.0);
    }
    _FPOINT centre;
    if (!f.DataToDeg(_FPOINT((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), centre)) return;
    // The meridian serves the conversion to UTM and z the one back, so the two must always
    // describe the same zone.
    double meridian = UtmBandCentre360(centre.x);
    int z = UtmZoneFromLon(centre.x);
    if (zone != 0) {
        z = zone;
        meridian = UtmCentralMeridian(zone);
        if (degree) {
            // Trims to the zone's six degrees: around meridian 141, a box from 137.5 to 138.5
            // becomes 138 to 138.5. A box outside the zone collapses to zero width and is dropped.
            b.x0 = std::clamp(b.x0, meridian - 3, meridian + 3);
            b.x1 = std::clamp(b.x1, meridian - 3, meridian + 3);
            if (!(b.x1 > b.x0)) return;
        }
    }
    const _FPOINT corners[4] = {_FPOINT(b.x0, b.y0), _FPOINT(b.x0, b.y1), _FPOINT(b.x1, b.y1),
                                _FPOINT(b.x1, b.y0)};
    double minE = 0, maxE = 0, minN = 0, maxN = 0;
    for (int i = 0; i < 4; ++i) {
        _FPOINT u;
        if (!f.DataToUtm(corners[i], u, meridian)) return;
        if (i == 0 || u.x < minE) minE = u.x;
        if (i == 0 || u.x > maxE) maxE = u.x;
        if (i == 0 || u.y < minN) minN = u.y;
        if (i == 0 || u.y > maxN) maxN = u.y;
    }
    minE = std::floor(minE / c) * c, maxE = std::ceil(maxE / c) * c;
    minN = std::floor(minN / c) * c, maxN = std::ceil(maxN / c) * c;

    if (!sysPalette_) return;
    const COLORREF colour =
        pass == 0 ? GridTextColour(pen)
                  : (project_ ? project_->GetKeyPairColor(QStringLiteral("@GridTextColor2"), pen.Color2)
                              : pen.Color2) &
                        0xFFFFFF;
    // White switches off the whole pass, lines as well as labels.
    if ((colour & 0xFFFFFF) == 0xFFFFFF) return;

    auto device = [&](double e, double n, _FPOINT& out) {
        _FPOINT data;
        if (!f.UtmToData(_FPOINT(e, n), data, z)) return false;
        MapToDeviceF(data, out);
        return true;
    };
    GridPenState penState;
    InstallGridPen(pen, penState);
    _FPOINT d0, d1;
    if (!device(minE, minN, d0) || !device(minE + c, minN + c, d1) ||
        !(std::fabs(d1.x - d0.x) >= kMinCellPixels && std::fabs(d1.y - d0.y) >= kMinCellPixels)) {
        RemoveGridPen(penState);
        return;
    }
    const int cellWidth = int(std::fabs(d1.x - d0.x));
    // Kept as doubles until the limit is checked, since converting a huge or NaN quotient to int
    // is undefined. Below 999.5, rounding gives at most 999.
    const double columnsF = (maxE - minE) / c, rowsF = (maxN - minN) / c;
    // Far from its meridian the projection runs wild: a view that would
    // take more cells than a screen can show draws nothing, as sheets do.
    if (!(columnsF < 999.5 && rowsF < 999.5)) {
        RemoveGridPen(penState);
        return;
    }
    const int columns = int(columnsF + 0.5), rows = int(rowsF + 0.5);
    ClearPath();
    for (int i = 0; i <= columns; ++i) {
        const double e = minE + double(i) * c;
        _FPOINT a, bb;
        if (device(e, minN, a) && device(e, maxN, bb)) PathAddClippedDeviceSegment(a, bb);
    }
    for (int j = 0; j <= rows; ++j) {
        const double n = minN + double(j) * c;
        _FPOINT a, bb;
        if (device(minE, n, a) && device(maxE, n, bb)) PathAddClippedDeviceSegment(a, bb);
    }
    StrokePath();
    RemoveGridPen(penState);

    if (!g.Coord || !dc_) return;
    TransverseMercator tm;
    // Needed only to find the latitude of each cell corner, from which the band letter comes.
    tm.SetZoneFromLon(UtmCentralMeridian(z));
    const bool grs80 = f.IsJgd();
    const Corner corner = UtmCornerOf(g.Options[3], pass);
    std::vector<CellLabel> labels;
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j) {
            const double e = minE + double(i) * c, n = minN + double(j) * c;
            double lon = 0, lat = 0;
            if (!tm.UtmToLonLat(e, n, lon, lat, grs80)) continue;
            // Taken at the cell's lower edge, so a cell that crosses a band boundary carries the
            // southern band's letter.
            const QChar band = MgrsLatitudeBand(lat);
            const int32_t ei = int32_t(std::floor(e + 1e-10)), ni = int32_t(std::floor(n + 1e-10));
            QString text;
            switch (style) {
                case 0:
                    text = FormatGridRefDashed(z, band, ei, ni, c);
                    break;
                case 1:
                    text = FormatGridRefDashedZero(z, band, ei, ni, c);
                    break;
                case 2:
                    text = FormatGridRefPacked(z, band, ei, ni, c);
                    break;
                default:
                    text = FormatGridRefPackedShort(z, band, ei, ni, c);
                    break;
            }
            if (text.isEmpty()) continue;
            _FPOINT p;
            if (!device(e + corner.fx * c, n + corner.fy * c, p)) continue;
            labels.push_back(
                {POINT{RoundToInt(p.x) + corner.dx, RoundToInt(p.y) + corner.dy}, std::move(text)});
        }
    const COLORREF oldColour = dc_->SetTextColor(colour);
    DrawCellLabels(*this, dc_, labels, corner, cellWidth, font);
    dc_->SetTextColor(oldColour);
}
