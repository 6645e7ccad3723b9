/*
 * Draws one paint of the chart by wrapping the engine's renderer: Draw lays the night ground and
 * runs the base pass, and the overridden hooks add to, replace or suppress its points, polygons,
 * markers, scale bar and credits. A chart-only paint leaves out the overlays and notes its AIS
 * layer in aisLayerId_; DrawMoving then draws those targets and overlays through the same routine
 * the marker pass uses. Texts and the scale bar claim their boxes in a shared label space, so what
 * is placed first limits where later labels can stand. The escape test and the overlay hooks are
 * process-wide, while the rest of the state belongs to one painter.
 */
#include "app/shell/kiv2_qem_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include <QtCore/QHash>
#include <QtGui/QImage>

#include "app/shell/system_env_mgr.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"

namespace {

std::function<bool()>& EscapeTest()
{
    // Built on first use, so a test can be installed whatever the order of static initialisation;
    // while it is empty, IsCancelled does not call it.
    static std::function<bool()> test;
    return test;
}
// Not owned: nothing here deletes it, so the installed object must outlive every paint. Null
// selects the painter's own drawing.
Kiv2PaintOverlays* g_overlays = nullptr;

// Matches any of the words anywhere in the title, case-sensitively; DrawPoints compares whole
// titles, ignoring case, where it picks one particular layer.
bool TitleHasAny(const QString& title, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words)
        if (title.contains(QString::fromUtf16(w))) return true;
    return false;
}

}  // namespace

Kiv2QemPaint::Kiv2QemPaint() = default;

Kiv2QemPaint::~Kiv2QemPaint() = default;

void Kiv2QemPaint::SetEscapeTest(std::function<bool()> test) { EscapeTest() = std::move(test); }
void Kiv2QemPaint::SetOverlays(Kiv2PaintOverlays* overlays) { g_overlays = overlays; }

// Once set, the flag answers without asking again, because the test may report a key press a
// single time. The order of the conditions also keeps an empty test from being called.
int Kiv2QemPaint::IsCancelled()
{
    // The key's own state only: pumping here could start a paint inside this one.
    if (!cancelled_ && settings_.CheckKill && EscapeTest() && EscapeTest()()) cancelled_ = 1;
    return cancelled_;
}

int Kiv2QemPaint::Draw()
{
    // Before the passes: the chart's labels settle clear of the marks.
    SetupCurLayerTransform();
    ReserveUserMarkSymbols();
    // Filled at most once per paint and not in the other redraw modes; without a palette or its
    // brush the flag stays clear and the base pass runs as usual.
    if (NightMode == 1 && redrawMode_ == 0 && !backgroundDrawn_ && sysPalette_) {
        if (PolBrush* brush = sysPalette_->GetPolBrush(200, true)) {
            FillNightBackground(*brush);
            SetBackgroundDrawn(1);
        }
    }
    return QemPaint::Draw();
}

void Kiv2QemPaint::FillNightBackground(PolBrush& brush)
{
    if (!dc_) return;
    dc_->SetBkMode(OPAQUE);
    const RECT r = BackgroundRect();
    if (r.left >= r.right || r.top >= r.bottom) return;
    // The caller's brush is borrowed: its colour is black for this one fill and is put back
    // afterwards. The early returns above come before the change, so none of them can leave it
    // altered.
    const COLORREF saved = brush.Color;
    brush.Color = 0;
    FillRectWithPolBrush(nullptr, dc_, brush, r);
    brush.Color = saved;
}

void Kiv2QemPaint::DrawMarkers()
{
    // The base markers go first so that the overlays lie over them. A chart-only paint stops after
    // them, since DrawMoving adds the overlays to the kept picture.
    QemPaint::DrawMarkers();
    if (IsCancelled() || part_ == Part::kChart) return;
    DrawApplicationOverlays();
}

// The order here is the stacking order: a later overlay covers an earlier one, and own ship ends
// on top. The index map gets just the track and own ship. A lost fix drops the sense area but
// still draws the ship, as ShipValid is tested separately.
void Kiv2QemPaint::DrawApplicationOverlays()
{
    using O = Kiv2PaintOverlays;
    if (!IndexMapMode) {
        for (O::Overlay o : {O::kUserMarks, O::kMarkerLines, O::kMarkerPoints, O::kRoutes, O::kBearingMarks})
            DrawOverlay(o);
    }
    if (Track.size() >= 2) DrawOverlay(O::kTrack);
    if (!IndexMapMode && SenseAreaDisp && ShipValid && !ShipLost) DrawOverlay(O::kSenseArea);
    if (ShipValid) DrawOverlay(O::kOwnShip);
}

void Kiv2QemPaint::DrawAisTargetsOf(QemLayer* layer)
{
    if (g_overlays)
        g_overlays->DrawAisTargets(*this, layer);
    else
        DrawAisTargets(layer);
}

// Mirrors the conditions of DrawMoving and DrawApplicationOverlays, so a new overlay needs its
// test here too. What the index map also shows is checked before the IndexMapMode return; the
// sense area needs no test of its own because it requires ShipValid. Installed hooks count as
// something to draw, as their content is unknown here.
bool Kiv2QemPaint::HasMovingPart(int32_t aisLayerId) const
{
    if (g_overlays || ShipValid || Track.size() >= 2) return true;
    if (aisLayerId && AisTargets && !AisTargets->empty()) return true;
    if (IndexMapMode) return false;
    if (UserMarkArray && !UserMarkArray->empty()) return true;
    if (MarkerLines && !MarkerLines->empty()) return true;
    if (MarkerPoints && !MarkerPoints->empty()) return true;
    if (Routes && (!Routes->routes.empty() || !Routes->wayPoints.empty())) return true;
    return !BearingLines.empty();
}

// A field-by-field copy, so a new state member that both painters need must be added by hand.
// Track and BearingLines are duplicated, but the marks, routes, targets and symbol table are
// copied as pointers: both painters read the same stores, which must outlive them.
void Kiv2QemPaint::TakeDocumentState(const Kiv2QemPaint& o)
{
    NightMode = o.NightMode;
    NaviMode = o.NaviMode;
    GpsState = o.GpsState;
    IndexMapMode = o.IndexMapMode;
    SenseAreaDisp = o.SenseAreaDisp;
    SenseAreaMode = o.SenseAreaMode;
    SenseAreaCircle = o.SenseAreaCircle;
    SenseAreaRadial = o.SenseAreaRadial;
    SenseAreaWidthDeg = o.SenseAreaWidthDeg;
    ShipSpeed = o.ShipSpeed;
    ShipCourse = o.ShipCourse;
    ShipPos = o.ShipPos;
    ShipValid = o.ShipValid;
    ShipLost = o.ShipLost;
    VectorLineDisp = o.VectorLineDisp;
    VectorLineMin = o.VectorLineMin;
    VectorLineTickDisp = o.VectorLineTickDisp;
    VectorLineTickMin = o.VectorLineTickMin;
    Track = o.Track;
    AisTargets = o.AisTargets;
    UserMarkArray = o.UserMarkArray;
    UserMarkSymbols = o.UserMarkSymbols;
    UserMarkSymbolsByTitle = o.UserMarkSymbolsByTitle;
    Routes = o.Routes;
    MarkerLines = o.MarkerLines;
    MarkerPoints = o.MarkerPoints;
    BearingLines = o.BearingLines;
}

int Kiv2QemPaint::DrawMoving(int32_t aisLayerId)
{
    if (!project_ || !dispMode_ || !dc_ || IsCancelled()) return 0;
    // The state the chart's own passes leave for the marker pass: the
    // current layer's mapping, clipped to the paint rectangle.
    SetupCurLayerTransform();
    // Remembered because drawing the targets binds their own layer; the overlays need the current
    // layer bound again.
    QemLayer* const current = paintLayer_;
    BindLayer(current);
    if (!SyncDc()) ApplyClipRect(1);
    dc_->SetBkMode(TRANSPARENT);
    // The targets came before the markers in the whole paint.
    if (QemLayer* ais = aisLayerId ? project_->GetLayerById(aisLayerId) : nullptr) {
        BindLayer(ais);
        DrawAisTargetsOf(ais);
        BindLayer(current);
        if (IsCancelled()) return 0;
    }
    DrawApplicationOverlays();
    // Reads the flag without a fresh key test, so an Esc pressed after the last check does not
    // discard a finished drawing.
    return cancelled_ ? 0 : 1;
}

// Measures with the font now selected in the context, so the caller selects it first. The
// preferred corner becomes the first candidate box: a 40 by 12 text at (100, 50) tries 100..140 by
// 50..62 before the places round the object.
bool Kiv2QemPaint::PlaceText(const RECT& object, const POINT& preferred, const QString& text, int gap)
{
    if (!dc_ || text.isEmpty()) return false;
    const SIZE extent = dc_->GetTextExtent(text);
    const int w = extent.cx, h = extent.cy;
    if (w <= 0 || h <= 0) return false;
    std::vector<RECT> places{RECT{preferred.x, preferred.y, preferred.x + w, preferred.y + h}};
    const std::vector<RECT> around = LabelSpace::PlacesAround(object, w, h, gap);
    places.insert(places.end(), around.begin(), around.end());
    return PlaceTextIn(places, text);
}

namespace {

// Pixels of a box of the device off the commonest colour there (the land
// or sea under the chart's lines and texts): what a text there would print
// over.
long long InkUnder(CDC& dc, const RECT& r)
{
    const QImage image = dc.GrabImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // An unreadable box counts as free of ink, so it wins as if nothing were drawn there.
    if (image.isNull()) return 0;
    QHash<QRgb, int> counts;
    QRgb common = 0;
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Forcing the alpha to opaque makes pixels that differ in alpha alone count as one
            // colour.
            const int n = ++counts[image.pixel(x, y) | 0xFF000000u];
            if (n > most) most = n, common = image.pixel(x, y) | 0xFF000000u;
        }
    long long ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The comparison binds before the addition, so each pixel adds 0 or 1. The summed
            // channel difference must exceed 48: against a ground of (200, 210, 220), a pixel of
            // (190, 200, 210) differs by 30 and is ignored, while black differs by 630 and counts.
            ink += std::abs(qRed(c) - qRed(common)) + std::abs(qGreen(c) - qGreen(common)) +
                       std::abs(qBlue(c) - qBlue(common)) >
                   48;
        }
    return ink;
}

}  // namespace

bool Kiv2QemPaint::ChooseTextPlace(const std::vector<RECT>& places, const QString& text, bool clearOfInk,
                                   RECT& at)
{
    if (!dc_ || places.empty()) return false;
    // Rounded outwards, so a device edge at 799.6 still admits boxes up to 800.
    const RECT area{int(std::floor(device_.x0)), int(std::floor(device_.y0)), int(std::ceil(device_.x1)),
                    int(std::ceil(device_.y1))};
    LabelSpace* space = GetLabelSpace();
    // Without a label space there is nothing to check against, and the first place is taken as it
    // is.
    at = places.front();
    if (space) {
        std::vector<RECT> free;
        // Each place is asked for singly to collect all the free ones in their given order; one
        // call with the whole list would yield just the first.
        for (const RECT& r : places)
            if (RECT found; space->FirstFree({r}, &area, found)) free.push_back(found);
        if (free.empty()) {
            space->NoteLeftOut(text);
            return false;
        }
        at = free.front();
        // The record holds boxes, not the chart's lines: among the free
        // places the first over none of them, else the one over the least.
        if (clearOfInk && dc_->CanReadBack()) {
            // -1 means no place measured yet. The strict comparison keeps the earlier place on a
            // tie: ink of 12, 5 and 5 picks the second. A place with no ink ends the search, which
            // also saves reading back the rest.
            long long least = -1;
            for (const RECT& r : free) {
                const long long ink = InkUnder(*dc_, r);
                if (least < 0 || ink < least) least = ink, at = r;
                if (ink == 0) break;
            }
        }
        // Claimed at once, before the text is drawn, so later labels avoid it; the caller is
        // expected to follow with DrawTextBox at this box.
        space->AddLabel(at, text);
    }
    return true;
}

void Kiv2QemPaint::DrawTextBox(const RECT& at, const QString& text)
{
    if (!dc_) return;
    // The box's corner is the text's top left, so the alignment is set to match and the caller's
    // put back afterwards.
    const UINT align = dc_->SetTextAlign(TA_LEFT | TA_TOP);
    dc_->TextOut(at.left, at.top, text);
    dc_->SetTextAlign(align);
}

bool Kiv2QemPaint::PlaceTextIn(const std::vector<RECT>& places, const QString& text)
{
    RECT at;
    if (!ChooseTextPlace(places, text, false, at)) return false;
    DrawTextBox(at, text);
    return true;
}

void Kiv2QemPaint::DrawOverlay(Kiv2PaintOverlays::Overlay which)
{
    // Installed hooks replace the painter's own drawing of the overlay; they do not add to it.
    if (g_overlays) {
        g_overlays->DrawOverlay(*this, which);
        return;
    }
    using O = Kiv2PaintOverlays;
    switch (which) {
        case O::kUserMarks:
            return DrawUserMarks();
        case O::kMarkerLines:
            return DrawMarkerLines();
        case O::kMarkerPoints:
            return DrawMarkerPoints();
        case O::kRoutes:
            return DrawRoutes();
        case O::kBearingMarks:
            return DrawBearingMarks();
        case O::kTrack:
            return DrawTrack();
        case O::kSenseArea:
            return DrawSenseArea();
        case O::kOwnShip:
            return DrawOwnShip();
    }
}

int Kiv2QemPaint::DrawPoints(const uint8_t* disp, int otherLayer, int code)
{
    QemLayer* layer = paintLayer_;
    // Both overrides belong to the layer being drawn, so each call clears them before any early
    // return; otherwise one layer's label height would carry over to the next.
    labelHeightOverride_ = 0;
    forcePointSymbols_ = false;
    if (!layer) return IsCancelled();
    const QString title = layer->GetTitle();
    // The index map is an overview: targets drawn at their screen size would
    // hide the small chart, as the lights would.
    if (IndexMapMode && TitleHasAny(title, {u"航路", u"潮位", u"潮流", u"灯台", u"AIS"})) return 0;

    const LayerDisp* record = GetLayerDisp(layer, 4, otherLayer ? 1 : 0);
    if (code == kPassPointLabels && disp[0] && record && record->LDShape[5]) {
        // The sectors are drawn ahead of the base pass below, so the layer's own symbols and
        // labels come out over them.
        for (const char16_t* name : {u"港湾灯台", u"沿岸灯台", u"航路標識点"}) {
            if (title.compare(QString::fromUtf16(name), Qt::CaseInsensitive) != 0) continue;
            if (g_overlays)
                g_overlays->DrawLightSectors(*this, layer);
            else
                DrawLightSectors(layer);
        }
        if (title.compare(QStringLiteral("AIS"), Qt::CaseInsensitive) == 0) {
            // A chart-only paint leaves the targets to the moving part; a
            // layer of another project (a background one) keeps its own.
            if (part_ == Part::kChart && project_ && project_->GetLayerById(layer->GetId()) == layer)
                aisLayerId_ = layer->GetId();
            else
                DrawAisTargetsOf(layer);
            return IsCancelled();
        }
    }
    // Place names take the user's label size for this paint only; the
    // stored size values of the layer are left as they are.
    if (code == kPassPointLabels && disp[3] && title.contains(QStringLiteral("地名"))) {
        QemDb* db = layer->GetElmDb(4);
        // The height is overridden only where the layer's point table has this font size field;
        // other place-name layers keep their stored sizes.
        if (db && db->FindField(QStringLiteral("@フォントサイズ")) >= 0)
            labelHeightOverride_ = PlaceNameLabelHeight(SystemEnvMgr::GetFontSize2(), logPixels_);
    }
    // Point symbols of the second record are always shown (per paint).
    forcePointSymbols_ = true;
    QemPaint::DrawPoints(disp, otherLayer, code);
    return IsCancelled();
}

int Kiv2QemPaint::DrawPolygons(const uint8_t* group, int background, int code, PaintLayerState* state)
{
    if (IndexMapMode && paintLayer_ && paintLayer_->GetTitle().contains(QStringLiteral("索引"))) return 0;
    return QemPaint::DrawPolygons(group, background, code, state);
}

double Kiv2QemPaint::PlaceNameLabelHeight(int fontSize2, int dpi)
{
    // A setting of 3 at 144 dpi gives (2 + 3) * 144 / 96 = 7.5 pixels; settings such as -1 or 5
    // fall back to 2.0 before scaling.
    const double points = fontSize2 >= 0 && fontSize2 <= 4 ? 2.0 + fontSize2 : 2.0;
    return points * dpi / 96.0;
}

// Rounds a raw spacing in degrees to a chart-like step. u is the number of units in a degree
// (degrees, minutes, tenths or hundredths of a minute), v the spacing in that unit and n the round
// step. For 0.3, u is 60, v is 18 and n is 20, so the result is 20 minutes, or 0.333 degrees. The
// sign is dropped, and a raw 0 still gives 1/6000, so the result is never zero.
double Kiv2QemPaint::GetDmsInterval(double raw)
{
    const double a = std::fabs(raw);
    const double u = a > 1 ? 1 : a > 1.0 / 60 ? 60 : a > 1.0 / 600 ? 600 : 6000;
    const double v = a * u;
    double n = 1;
    if (v >= 45)
        n = 60;
    else if (v >= 25)
        n = 30;
    else if (v >= 17)
        n = 20;
    else if (v >= 12)
        n = 15;
    else if (v >= 8)
        n = 10;
    else if (v >= 3)
        n = 5;
    else if (v >= 1.5)
        n = 2;
    return n / u;
}

// ---- scale bar ----

QString Kiv2QemPaint::ScaleBarLabel(int unitClass, double total)
{
    // A total of 2.7 reads "2.7" in class 0, "2" in class 1, which truncates, and "3" in the
    // others, which round.
    if (unitClass == 0) return QString::asprintf("%.1f", total);
    if (unitClass == 1) return QString::number(static_cast<int>(total));
    return QString::number(static_cast<int>(std::floor(total + 0.5)));
}

void Kiv2QemPaint::DrawCredits(const FRect* rect)
{
    if (noDecorations_) return;
    QemPaint::DrawCredits(rect);
}

void Kiv2QemPaint::DrawScaleBar(int /*kind*/, int forced)
{
    if (noDecorations_) return;
    // Forcing the bar skips the cancel, redraw-mode and style tests, but not the no-decorations
    // switch above.
    if (!forced) {
        if (IsCancelled() || !dispMode_ || redrawMode_ != 0 || dispMode_->GetParams()->ScaleBar2 == 0) return;
    }
    DrawNauticalScaleBar(ChartFrame(device_));
}

FRect Kiv2QemPaint::ChartFrame(const FRect& area) const
{
    double ext[5] = {};
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones.
    if (!QemMgr::GetFullExtent(project_, ext) || !(ext[2] > 0) || !(ext[3] > 0)) return area;
    ZuRotRect chart;
    chart.Set(ext[0], ext[1], ext[2], ext[3]);
    chart.angle = ext[4];
    _FPOINT corners[4];
    chart.GetCorners(corners);
    FRect box;
    bool first = true;
    // All four corners are mapped because a rotated extent or view can put any of them at an edge
    // of the box. If one cannot be mapped the box would be wrong, so the area is returned whole.
    for (const _FPOINT& corner : corners) {
        _FPOINT d;
        if (!MapToDeviceF(corner, d)) return area;
        if (first) box = FRect(d.x, d.y, d.x, d.y);
        box.x0 = std::min(box.x0, d.x), box.x1 = std::max(box.x1, d.x);
        box.y0 = std::min(box.y0, d.y), box.y1 = std::max(box.y1, d.y);
        first = false;
    }
    const FRect cut(std::max(area.x0, box.x0), std::max(area.y0, box.y0), std::min(area.x1, box.x1),
                    std::min(area.y1, box.y1));
    // A chart wholly outside the area leaves the area as it is.
    return cut.x1 > cut.x0 && cut.y1 > cut.y0 ? cut : area;
}

void Kiv2QemPaint::KeepTextsInChart(const FRect& area)
{
    // Called between the paint's set-up and its pass: the view's mapping
    // is made here as the pass makes it.
    SetupCurLayerTransform();
    const FRect frame = ChartFrame(area);
    SetTextScreenRect(
        RECT{RoundToInt(frame.x0), RoundToInt(frame.y0), RoundToInt(frame.x1), RoundToInt(frame.y1)});
}

void Kiv2QemPaint::ReserveLaterBoxes(LabelSpace& space)
{
    QemPaint::ReserveLaterBoxes(space);
    // As DrawScaleBar will draw it.
    if (noDecorations_ || IsCancelled() || !dispMode_ || redrawMode_ != 0 ||
        dispMode_->GetParams()->ScaleBar2 == 0)
        return;
    // A measuring run over the same frame as the real bar, so the reserved box matches what is
    // drawn later. Its conditions above must stay in step with DrawScaleBar.
    DrawNauticalScaleBar(ChartFrame(device_), true);
    const FRect bar = scaleBarBox_;
    // Cleared again because GetScaleBarBox reports a bar that was drawn, and so far it has only
    // been measured.
    scaleBarBox_ = FRect();
    if (bar.x1 > bar.x0 && bar.y1 > bar.y0)
        space.AddSymbol(RECT{int(std::floor(bar.x0)), int(std::floor(bar.y0)), int(std::ceil(bar.x1)),
                             int(std::ceil(bar.y1))});
}

void Kiv2QemPaint::DrawNauticalScaleBar(const FRect& view, bool measure)
{
    if (!dc_) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    const double h = view.y1 - view.y0;
    if (!(h > 0) || !(scale_ > 0)) return;
    // Pixels to inches, to millimetres on the output, to metres on the ground, to nautical miles.
    // A view 960 pixels high at 96 dpi and 1:50000 is 254 mm, or 12700 m, about 6.86 NM.
    const double viewNm = h / dpi * 25.4 * scale_ / 1000 / 1852;
    const double nmPerPixel = viewNm / h;
    POINT corner;
    corner.x = static_cast<int>(dpi * 4 / 96 + view.x0);
    corner.y = static_cast<int>(view.y1 - dpi * 4 / 96);

    int unitClass = 0, count = 0;
    double step = 0;
    // Asks for a round length near a quarter of the view's height; with no suitable one, no bar is
    // drawn.
    if (!ChooseScaleBarLength(2, static_cast<int>(h) / 4 * nmPerPixel, unitClass, step, count)) return;
    // A single segment is split in half so the bar still shows two alternating colours; its total
    // is unchanged, one step of 2 becoming two of 1.
    if (count == 1) {
        step /= 2;
        count = 2;
    }
    // Every scale keeps its bar: a small-scale view of the whole coast
    // needs one as much as a harbour plan.

    const bool night = NightMode == 1;
    const bool shortBar = count * step <= 1.1;
    const COLORREF even = shortBar ? (night ? kBarShortNightEven : kBarShortDayEven)
                                   : (night ? kBarLongNightEven : kBarLongDayEven);
    const COLORREF odd = shortBar ? (night ? kBarShortNightOdd : kBarShortDayOdd)
                                  : (night ? kBarLongNightOdd : kBarLongDayOdd);

    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfWeight = FW_HEAVY;
    // A negative height asks GDI for the character height rather than the cell height; the
    // absolute value makes it so whichever sign the stock font has.
    lf.lfHeight = -std::abs(lf.lfHeight * dpi / 96);
    lf.lfWidth = 0;
    HFONT font = CreateFontIndirectW(lf);
    // A line of 0.15 mm at any resolution: 1 pixel at 96 dpi, 4 at 600.
    HPEN pen = CreatePen(PS_SOLID, RoundToInt(dpi * 0.15 / 25.4), 0);
    HFONT oldFont = dc_->SelectObject(font);
    dc_->SelectObject(pen);
    dc_->SetTextColor(night ? kBarTextNight : kBarTextDay);

    DrawScaleBarSegments(kScaleBarNauticalStyle, corner, unitClass, step, count, nmPerPixel, dpi, even, odd,
                         measure);

    // The font and pen must be out of the context before they are deleted. The pen and text colour
    // go back to black, not to what the caller had set.
    dc_->SelectObject(oldFont);
    dc_->SelectStockObject(BLACK_PEN);
    dc_->SetTextColor(0);
    DeleteObject(pen);
    DeleteObject(font);
}

void Kiv2QemPaint::DrawScaleBarSegments(int /*style*/, POINT corner, int unitClass, double step, int count,
                                        double nmPerPixel, int dpi, COLORREF even, COLORREF odd, bool measure)
{
    const int g = dpi * 5 / 96;
    QString label = ScaleBarLabel(unitClass, count * step);
    // Measured before " NM" is added, so the number alone is centred on the bar's left edge and
    // the unit runs on to the right.
    const SIZE extent = dc_->GetTextExtent(label);
    const int y0 = corner.y - g;
    const int x0 = corner.x + extent.cy + g;
    const int width = 3 * g / 2;
    int previous = y0;
    for (int i = 1; i <= count && !measure; ++i) {
        // Each joint is computed from y0 rather than from the last joint, so rounding does not
        // build up: with y0 at 700 and 70.4 pixels a step, the joints fall at 630 and 559.
        const int yi = static_cast<int>(y0 - i * step / nmPerPixel + 0.5);
        HBRUSH brush = CreateSolidBrush(i % 2 ? odd : even);
        HBRUSH old = dc_->SelectObject(brush);
        dc_->Rectangle(x0, previous, x0 + width, yi - 1);
        dc_->SelectObject(old);
        DeleteObject(brush);
        previous = yi;
    }
    dc_->SelectStockObject(WHITE_BRUSH);
    // The same formula as the loop's last joint, repeated because a measuring run skips the loop.
    const int top = static_cast<int>(y0 - count * step / nmPerPixel + 0.5);
    dc_->SetBkMode(TRANSPARENT);
    label += QStringLiteral(" NM");
    dc_->SetTextAlign(TA_LEFT);
    if (!measure) dc_->TextOut(x0 - extent.cx / 2, top - extent.cy - 2, label);
    const SIZE text = dc_->GetTextExtent(label);
    // Covers the bar, its margin to the corner and the label, whose right edge uses the width
    // measured again with the unit.
    scaleBarBox_ = FRect(std::min(corner.x, x0 - extent.cx / 2), top - extent.cy - 2,
                         std::max(x0 + width, int(x0 - extent.cx / 2 + text.cx)), corner.y);
    // A measuring run does not register the box here, since ReserveLaterBoxes adds it to the space
    // itself.
    if (LabelSpace* space = GetLabelSpace(); space && !measure)
        space->AddSymbol(
            RECT{int(scaleBarBox_.x0), int(scaleBarBox_.y0), int(scaleBarBox_.x1), int(scaleBarBox_.y1)});
}
