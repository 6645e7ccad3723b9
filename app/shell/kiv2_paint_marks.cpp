// User marks, the hazard and route-check markers, and the range and
// bearing marks of the range-circle tool.

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/shell/kiv2_paint_support.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/system_env_mgr.h"
#include "common/sym/arc_arrow.h"
#include "engine/base/geodesic.h"
#include "engine/base/qem_style_xml.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/point_symbols.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// The places of a text of the size beside an end of a mark: the usual one
// first (right of and below the end), then the other sides.
std::vector<QPoint> PlacesBesideEnd(const POINT& end, const QSize& size)
{
    const int g = 3, w = size.width(), h = size.height();
    return {{end.x, end.y},
            {end.x + g, end.y - h - g},
            {end.x - w - g, end.y + g},
            {end.x - w - g, end.y - h - g},
            {end.x + g, end.y - h / 2},
            {end.x - w - g, end.y - h / 2},
            {end.x - w / 2, end.y + g + 4},
            {end.x - w / 2, end.y - h - g - 4}};
}

// The places of the length's text about the middle of the mark: centred
// below it first, where it has always gone.
std::vector<QPoint> PlacesAboutMiddle(int x, int y, const QSize& size)
{
    const int g = 3, w = size.width(), h = size.height();
    return {{x - w / 2, y},         {x - w / 2, y - h - g}, {x + g, y - h / 2},
            {x - w - g, y - h / 2}, {x - w / 2, y + h},     {x - w / 2, y - 2 * h - g}};
}

// Width and height in pixels of a packed DIB's header.
bool PatternBitmapSize(const PntPat& p, int& width, int& height)
{
    if (p.PatternData.Size() < 12) return false;
    int32_t w, h;
    std::memcpy(&w, p.PatternData.Data() + 4, sizeof w);
    std::memcpy(&h, p.PatternData.Data() + 8, sizeof h);
    if (w == 0 || h == 0 || w == INT32_MIN || h == INT32_MIN) return false;
    width = std::abs(w);
    height = std::abs(h);
    return true;
}

bool InRect(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// Arc pen 101 of the palette as a translucent anti-aliased pen (alpha at
// most 192), or null.
Gdiplus::Pen* MarkerGdipPen(ZuGdi* gdi, RenderParams* palette, int dpi)
{
    const ArcPen* pen = palette ? palette->GetArcPen(101, true) : nullptr;
    if (!gdi || !pen) return nullptr;
    ArcPen copy = *pen;
    if (copy.Alpha == 0 || copy.Alpha > 192) copy.Alpha = 192;
    return gdi->CreatePenFromStyle(copy, dpi, 1);
}

// The GDI pen of arc pen 101 selected with the null brush for a scope.
class MarkerGdiPen {
public:
    MarkerGdiPen(QemPaint& painter, CDC* dc) : dc_(dc)
    {
        oldBrush_ = dc_->SelectStockObject(NULL_BRUSH);
        pen_ = painter.SelectPen(101);
    }
    ~MarkerGdiPen()
    {
        dc_->SelectStockObject(BLACK_PEN);
        if (pen_) DeleteObject(pen_);
        dc_->SelectObject(oldBrush_);
    }
    MarkerGdiPen(const MarkerGdiPen&) = delete;
    MarkerGdiPen& operator=(const MarkerGdiPen&) = delete;

private:
    CDC* dc_;
    HPEN pen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
};

}  // namespace

namespace {
// The night chart's light-label tone, a little brighter: a name to read.
constexpr COLORREF kNightMarkLabel = 0x8A968A;
}  // namespace

bool Kiv2QemPaint::UserMarkBox(const OverlayUserMark& mark, RenderParams* symbols, POINT& at, RECT& box)
{
    const _FPOINT p(mark.x, mark.y);
    if (mark.valid != 1 || !InRect(mapClipWide_, p) || !MapToDevice(p, at)) return false;
    const int dpi = logPixels_;
    int halfW = ScreenPx(4, dpi), halfH = halfW;
    if (const PntPat* found = symbols ? symbols->GetPntPat(mark.symbol, true) : nullptr) {
        const int kind = PntPatGetKind(*found) & 3;
        if (kind == 2) {
            PntPat pattern = *found;
            PntPatSetSymbolRotation(pattern, 0);
            double frame[4] = {};
            if (PntPatSymbolRect(pattern, frame) && frame[2] > frame[0]) {
                // Drawn 0.9 x 32 screen pixels wide.
                halfW = ScreenPx(0.9 * 32 / 2, dpi);
                halfH = int(std::lround(halfW * (frame[3] - frame[1]) / (frame[2] - frame[0])));
            }
        } else if (kind == 1) {
            int bw = 0, bh = 0;
            if (PatternBitmapSize(*found, bw, bh))
                halfW = ScreenPx(bw / 2.0, dpi), halfH = ScreenPx(bh / 2.0, dpi);
        } else {
            return false;
        }
    }
    box = RECT{at.x - halfW, at.y - halfH, at.x + halfW, at.y + halfH};
    return true;
}

void Kiv2QemPaint::ReserveUserMarkSymbols()
{
    LabelSpace* space = GetLabelSpace();
    if (!UserMarkArray || IndexMapMode || !space) return;
    RenderParams* symbols = UserMarkSymbolsByTitle ? UserMarkSymbols : sysPalette_;
    POINT at;
    RECT box;
    for (const OverlayUserMark& mark : *UserMarkArray)
        if (UserMarkBox(mark, symbols, at, box)) space->AddSymbol(box);
}

void Kiv2QemPaint::DrawUserMarks()
{
    if (!UserMarkArray || IndexMapMode || !dc_) return;
    const int dpi = logPixels_;
    // The marks' symbol table: the chart's drawing parameters named like
    // its quick-shape container; without one, the system palette.
    RenderParams* symbols = UserMarkSymbolsByTitle ? UserMarkSymbols : sysPalette_;
    const MarkerGdiPen gdiPen(*this, dc_);
    const ScaledGuiFont font(dc_, dpi);
    dc_->SetBkMode(TRANSPARENT);
    dc_->SetTextAlign(TA_LEFT | TA_TOP);
    // By night the names take the dim tone of the chart's light labels:
    // black would vanish on the night sea.
    const COLORREF oldText = dc_->SetTextColor(NightMode ? kNightMarkLabel : COLORREF(0));
    GdipPen boxPen(MarkerGdipPen(gdi_, sysPalette_, dpi));
    // The ring, the label offsets and the alarm box in screen pixels, at the
    // paint's resolution: on paper as large as on screen.
    const int r = ScreenPx(4, dpi), near = ScreenPx(16, dpi), box = ScreenPx(17, dpi);
    // Every mark's symbol first, then the names: a name keeps clear of
    // the marks drawn after its own (two MOB marks a boat's length apart).
    struct Name {
        RECT object;
        POINT preferred;
        const QString* text;
    };
    std::vector<Name> names;
    LabelSpace* space = GetLabelSpace();
    for (const OverlayUserMark& mark : *UserMarkArray) {
        POINT s;
        RECT covered;
        if (!UserMarkBox(mark, symbols, s, covered)) continue;
        const PntPat* found = symbols ? symbols->GetPntPat(mark.symbol, true) : nullptr;
        if (!found) {
            dc_->Ellipse(s.x - r, s.y - r, s.x + r + 1, s.y + r + 1);
            names.push_back({covered, POINT{s.x + r, s.y - r}, &mark.name});
            if (space) space->AddSymbol(covered);
            continue;
        }
        PntPat pattern = *found;
        const int kind = PntPatGetKind(pattern) & 3;
        ZuGdi* gdi = (pattern.GdiplusFlag & 1) ? nullptr : gdi_;
        POINT preferred{s.x + r, s.y - r};
        if (kind == 2) {
            PntPatSetSymbolRotation(pattern, 0);
            double frame[4] = {};
            const double w = PntPatSymbolRect(pattern, frame) ? (frame[2] - frame[0]) * dpi / 25.4 : 0;
            if (w > 0) {
                // Every mark symbol 0.9 x 32 px wide at 96 dpi, whatever its own size.
                double k = 32 / w * dpi / 96 * 0.9;
                if (pattern.Factor > 0) k /= pattern.Factor;
                PointSymbolRenderer(gdi, dc_, &pattern, s.x, s.y, k, dpi, 0, 1.0, -1, 0);
            }
            preferred = POINT{s.x + near, s.y - near};
        } else {
            PointSymbolRenderer(gdi, dc_, &pattern, s.x, s.y, dpi / 96.0, dpi, 0, 1.0, -1, 0);
        }
        names.push_back({covered, preferred, &mark.name});
        if (space) space->AddSymbol(covered);
        if (mark.alarmHit == 1 && NaviMode) {
            const RECT alarm{s.x - box, s.y - box, s.x + box, s.y + box};
            const int savedCorners = settings_.DrawPatRect;
            settings_.DrawPatRect = cornerMode_;
            if (gdi_) {
                if (boxPen) {
                    Gdiplus::Pen* old = gdi_->SetPen(boxPen.get());
                    DrawRotatedBox(gdi_, dc_, s, alarm, 0);
                    gdi_->SetPen(old);
                }
            } else {
                DrawRotatedBox(nullptr, dc_, s, alarm, 0);
            }
            settings_.DrawPatRect = savedCorners;
        }
    }
    for (const Name& name : names) PlaceText(name.object, name.preferred, *name.text, ScreenPx(2, dpi));
    dc_->SetTextColor(oldText);
}

void Kiv2QemPaint::DrawMarkerLines()
{
    if (!MarkerLines || IndexMapMode || !dc_) return;
    const MarkerGdiPen pen(*this, dc_);
    const int savedGdip = useGdiPlus_;
    // Marker lines are stroked through the device context.
    useGdiPlus_ = 0;
    for (const FPointLine& line : *MarkerLines) {
        if (line.size() < 2) continue;
        ClearPath();
        ResetPathCursor();
        PathMoveTo(line.front());
        for (size_t i = 1; i + 1 < line.size(); ++i) PathLineToStep(line[i]);
        PathLineTo(line.back());
        StrokePath();
    }
    useGdiPlus_ = savedGdip;
}

void Kiv2QemPaint::DrawMarkerPoints()
{
    if (!MarkerPoints || IndexMapMode || !dc_) return;
    const MarkerGdiPen pen(*this, dc_);
    GdipPen boxPen(MarkerGdipPen(gdi_, sysPalette_, logPixels_));
    Gdiplus::Pen* old = gdi_ && boxPen ? gdi_->SetPen(boxPen.get()) : nullptr;
    const int savedCorners = settings_.DrawPatRect;
    settings_.DrawPatRect = cornerMode_;
    for (const _FPOINT& p : *MarkerPoints) {
        POINT s;
        if (!InRect(mapClip_, p) || !MapToDevice(p, s)) continue;
        const RECT box{s.x - 12, s.y - 12, s.x + 12, s.y + 12};
        // Without the palette's pen no anti-aliased box is drawn.
        if (gdi_ && !boxPen) continue;
        DrawRotatedBox(gdi_, dc_, s, box, 0);
    }
    settings_.DrawPatRect = savedCorners;
    if (gdi_ && boxPen) gdi_->SetPen(old);
}

QString Kiv2QemPaint::DistanceLabel(double metres)
{
    return ZuStr::FormatDouble(metres / 1852, 1) + QStringLiteral("NM");
}

QString Kiv2QemPaint::BearingLabel(double degrees)
{
    // Rounded first, then folded, so 359.6 and 360 read 0.
    int whole = int(std::lround(degrees)) % 360;
    if (whole < 0) whole += 360;
    return QStringLiteral(" %1deg").arg(whole);
}

double Kiv2QemPaint::ReciprocalBearing(double degrees)
{
    return degrees > 180 ? degrees - 180 : degrees + 180;
}

void Kiv2QemPaint::DrawBearingMarks()
{
    if (BearingLines.empty() || IndexMapMode || !dc_) return;
    const int dpi = logPixels_;
    const COLORREF colour = SystemEnvMgr::GetEBLColor() & 0xFFFFFF;
    HGDIOBJ oldPen = dc_->SelectStockObject(BLACK_PEN);
    HGDIOBJ oldBrush = dc_->SelectStockObject(NULL_BRUSH);
    const ScaledGuiFont font(dc_, dpi);
    GdipPen linePen(gdi_, ArgbAt(colour, 200), 2, kPenSolidRound);
    HPEN gdiLine = gdi_ ? nullptr : CreatePen(PS_SOLID, 2, colour);
    ArcArrow arrow(2, colour | 0xFF000000u, std::lround(dpi / 25.4));
    arrow.SetGdi(gdi_);
    const double head = std::lround(3 * dpi / 25.4);
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    const int savedLineDraw = manager ? manager->LineDraw : 0;
    if (manager) manager->LineDraw = 1;
    QemLayer* layer = project_ ? project_->GetCurLayer() : nullptr;
    dc_->SetBkMode(TRANSPARENT);
    for (const BearingLine& mark : BearingLines) {
        const _FPOINT a(mark.x1, mark.y1), b(mark.x2, mark.y2);
        const int ca = OutCode(mapClip_, a.x, a.y), cb = OutCode(mapClip_, b.x, b.y);
        if (ca & cb) continue;
        POINT pa, pb;
        if (!MapToDevice(a, pa) || !MapToDevice(b, pb)) continue;
        // The texts keep clear of the chart's labels and symbols (a light's
        // flare, its name) and of each other: each takes the first free of
        // its places, the usual one first.
        const double metres = layer ? layer->DataDistance(a, b) : 0;
        // True bearings between the ends in degrees of longitude and
        // latitude, as the tool that laid the mark showed them.
        _FPOINT ga = a, gb = b;
        if (layer && !layer->IsDegree()) {
            layer->DataToDeg(a, ga);
            layer->DataToDeg(b, gb);
        }
        const double bearing = GeodesicLegBetween(ga.y, ga.x, gb.y, gb.x).bearing;
        const QString texts[3] = {DistanceLabel(metres), BearingLabel(bearing),
                                  BearingLabel(ReciprocalBearing(bearing))};
        const POINT middle{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2};
        std::vector<RECT> places[3];
        for (int i = 0; i < 3; ++i) {
            const SIZE extent = dc_->GetTextExtent(texts[i]);
            const QSize size(extent.cx, extent.cy);
            const POINT at = i == 0 ? middle : i == 1 ? pb : pa;
            const std::vector<QPoint> own =
                i == 0 ? PlacesAboutMiddle(at.x, at.y, size) : PlacesBesideEnd(at, size);
            for (const QPoint& q : own)
                places[i].push_back(RECT{q.x(), q.y(), q.x() + size.width(), q.y() + size.height()});
            const std::vector<RECT> around = LabelSpace::PlacesAround(
                RECT{at.x, at.y, at.x, at.y}, size.width(), size.height(), 3 + size.height());
            places[i].insert(places[i].end(), around.begin(), around.end());
        }
        // Judged before the mark's own line and ring are drawn: the ring
        // passes through the far end, beside which every place lies.
        RECT chosen[3];
        bool placed[3];
        for (int i = 0; i < 3; ++i) placed[i] = ChooseTextPlace(places[i], texts[i], true, chosen[i]);
        // The range ring through the far end, as the tool showed it, with
        // the bearing line.
        const int r = int(std::lround(std::hypot(double(pb.x - pa.x), double(pb.y - pa.y))));
        if (gdi_) {
            gdi_->DrawLineWith(linePen.get(), pa.x, pa.y, pb.x, pb.y);
            if (r > 0) gdi_->DrawEllipseWith(linePen.get(), Gdiplus::Rect(pa.x - r, pa.y - r, 2 * r, 2 * r));
        } else {
            HGDIOBJ keep = dc_->SelectObject(gdiLine);
            dc_->MoveTo(pa.x, pa.y);
            dc_->LineTo(pb.x, pb.y);
            if (r > 0) dc_->Ellipse(pa.x - r, pa.y - r, pa.x + r + 1, pa.y + r + 1);
            dc_->SelectObject(keep);
        }
        arrow.Draw(dc_, head, pa.x, pa.y, pb.x, pb.y, 0, 0);
        arrow.Draw(dc_, head, pb.x, pb.y, pa.x, pa.y, 0, 0);
        // No room near its place: left out rather than over a light.
        for (int i = 0; i < 3; ++i)
            if (placed[i]) DrawTextBox(chosen[i], texts[i]);
    }
    if (manager) manager->LineDraw = savedLineDraw;
    if (gdiLine) DeleteObject(gdiLine);
    dc_->SelectObject(oldBrush);
    dc_->SelectObject(oldPen);
}
