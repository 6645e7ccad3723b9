// The arc painter's line pass: every live, visible arc of the paint layer
// in the map clip, each of its pens drawn by the first variant that
// applies (vector pattern, AURORA band, user dashes, line symbol, side
// lines, offset line, partial line, anti-aliased line, GDI line).
// Consecutive arcs with an equal GDI pen are stroked as one batch; the
// gaps between side lines are filled after all arcs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "common/sym/line_symbol.h"
#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/aurora_band.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "engine/style/style_gdi.h"
#include "engine/style/symbol_pen.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kSelected = 0x20001;
constexpr uint32_t kErased = 0x10000000;
constexpr uint32_t kChanged = 0x20000000;
constexpr uint32_t kEraseMark = 0x40000000;
constexpr int kChunk = QemPaint::kPathPoints;

Gdiplus::ARGB ArgbOf(uint32_t colourWithAlpha)
{
    // Swaps red and blue, since a COLORREF keeps red in the low byte and ARGB keeps blue there:
    // 0x800000FF, half-opaque red, becomes 0x80FF0000.
    const uint32_t a = colourWithAlpha >> 24;
    return (a << 24) | ((colourWithAlpha & 0xFF) << 16) | (colourWithAlpha & 0xFF00) |
           ((colourWithAlpha >> 16) & 0xFF);
}

}  // namespace

bool ArcPenSymbolExtent(const ArcPen& pen, double& width, double& height)
{
    // The bounds are four doubles after an 8-byte head, hence the 40-byte minimum. They are copied
    // out with memcpy because the bytes need not be aligned for a double. The differences may be
    // negative, so the line pass takes their absolute value.
    if (!ArcPenHasSymbolPat(pen) || pen.Symbol.Size() < 40) return false;
    double v[4];
    std::memcpy(v, pen.Symbol.Data() + 8, sizeof v);
    width = v[2] - v[0];
    height = v[3] - v[1];
    return std::isfinite(width) && std::isfinite(height);
}

// What the line pass keeps for one call.
struct QemPaint::ArcLinePass {
    // Filled by DrawArcs and completed by DrawArcLinePass, which also frees the two pens held
    // here.
    QemLayer* layer = nullptr;
    RenderParams* params = nullptr;
    int other = 0;
    int sizeFix = 0;
    int noGdiplus = 0;
    int noMark = 0;
    int lineSymbols = 0;
    int partialLine = 0;
    int paintFlag = 0;
    int tracking = 0;
    uint32_t resolverFlags = 0;
    double factor = 1;  // layer scale over view scale
    ArcStyleBinding binding;
    // The pen last made for either GDI or GDI+, in its scaled and filtered form. It is compared
    // with the next pen to decide whether a new one is needed.
    ArcPen cached;
    HPEN cachedPen = nullptr;
    // 0 means that the pen selected in the device context can no longer be taken for `cached`, so
    // the next GDI line makes its pen again.
    int cacheValid = 0;
    Gdiplus::Pen* gdiPen = nullptr;
    // Arc numbers grouped by fill pen: the upper 32 bits of the key hold half the fill width in
    // pixels, the lower 32 the alpha and colour.
    std::map<uint64_t, std::vector<int32_t>> sideLineFills;
};

namespace {

// The untyped pen must point to an ArcPen, as it does where DrawArcPen starts a pattern stroke;
// the cast here cannot check it.
class SymbolPenStroker : public PatternStroker {
public:
    void DrawAlong(ZuGdi* gdi, CDC* dc, const void* pen, const POINT* points, int count, double pitch,
                   double size, int dpi, double& phase, int flags) override
    {
        if (!pen) return;
        DrawPatternAlongPolyline(gdi, dc, &static_cast<const ArcPen*>(pen)->Symbol, points, count, pitch,
                                 size, dpi, &phase, uint32_t(flags));
    }
};

class StyleAurora : public AuroraPainter {
public:
    void DrawPolyline(ZuGdi* gdi, CDC* dc, const ArcPen& pen, const POINT* points, int count,
                      int width) override
    {
        DrawArcPenAurora(gdi, dc, pen, points, count, width);
    }
    void DrawPolygon(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const POINT* points, int count,
                     int width) override
    {
        DrawPolBrushAurora(gdi, dc, brush, points, count, width);
    }
};

}  // namespace

// Built on the first call and kept until the program ends. It has no fields, so sharing it between
// painters mixes no state.
PatternStroker& StylePatternStroker()
{
    static SymbolPenStroker stroker;
    return stroker;
}

AuroraPainter& StyleAuroraPainter()
{
    static StyleAurora painter;
    return painter;
}

// A null argument turns its variant off: DrawArcPen then passes over the vector pattern or the
// band and tries the later variants.
void QemPaint::SetArcStrokers(PatternStroker* patterns, AuroraPainter* aurora)
{
    arcPatternStroker_ = patterns;
    auroraPainter_ = aurora;
}

// Fills arcPoints_ from vertex `from` on and returns the count, which may be zero or negative past
// the end. Each call overwrites the previous chunk, so its points must be used before the next
// one.
int QemPaint::ArcDeviceChunk(const LayerArc& arc, int from)
{
    const int n = std::min(arc.Count - from, kChunk);
    arcPoints_.resize(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) MapToDevice(arc.AP[from + i], arcPoints_[size_t(i)]);
    return n;
}

// The step is one less than the chunk size. With chunks of 5, an arc of 9 vertices gives 0-4 and
// 4-8, and the loop ends at 8 because no segment starts there. Fewer than two points are never
// passed to `draw`.
template <class Fn>
void QemPaint::ForEachArcChunk(const LayerArc& arc, Fn draw)
{
    // Chunks share their end points, so a long arc is drawn whole.
    for (int from = 0; from + 1 < arc.Count; from += kChunk - 1) {
        const int n = ArcDeviceChunk(arc, from);
        if (n >= 2) draw(arcPoints_.data(), n);
    }
}

// Reads the first and last vertex without a check, so the arc must not be empty; the line pass has
// already skipped arcs with fewer than two vertices.
void QemPaint::BuildArcPath(const LayerArc& arc)
{
    ResetPathCursor();
    PathMoveTo(arc.AP[0]);
    for (int i = 1; i + 1 < arc.Count; ++i) PathLineToStep(arc.AP[i]);
    PathLineTo(arc.AP[arc.Count - 1]);
}

// Returns 1 when the requested pass ran to its end, and 0 when there was nothing to do or the
// paint was cancelled. Code 101 draws the lines and then the decorations over them; code 121 draws
// only the labels. Both use one style binding, set up here once per call.
int QemPaint::DrawArcs(const uint8_t* group, int other, int code)
{
    QemLayer* layer = paintLayer_;
    if (!layer || !group) return 0;
    const int32_t count = layer->GetArcCountEx();
    if (count < 1) return 0;
    // In redraw mode only changed arcs are painted, so a layer without any is left before the
    // styles are set up.
    if (redrawMode_ && !layer->AnyArcWithFlag(kChanged)) return 0;

    ArcLinePass pass;
    pass.layer = layer;
    pass.other = other;
    pass.partialLine = other ? layer->GetKeyPairInt(QStringLiteral("@AAOPTkLine"), 0) : 0;
    // The per-layer entries that would carry display filters are never
    // filled, so every record passes.
    displayFilter_ = nullptr;
    const LayerDisp* disp = GetLayerDisp(layer, 1, other);
    const LayerDispFields empty;
    const LayerDispFields& d = disp ? static_cast<const LayerDispFields&>(*disp) : empty;
    const int lineOn = group[0] && d.LDShape[0];
    pass.lineSymbols = d.LDAttrib[3];
    pass.sizeFix = d.SizeFix;
    pass.noGdiplus = d.NoGdiplus;
    pass.noMark = d.NoMark;
    pass.params = GetLayerRenderParams(layer, 1);
    QemDb* db = layer->GetElmDb(1);
    const ArcPen* defaultPen = PaletteArcPen(other ? 113 : 100);
    std::vector<uint8_t> roles;
    GetElementDispFlags(layer, 1, roles);
    const DispModeParams* modeParams = dispMode_ ? dispMode_->GetParams() : nullptr;
    const int bkColor = other && modeParams && modeParams->BkColor;
    pass.binding.Init(pass.params, db, defaultPen, other, bkColor, pass.noMark, 0);
    pass.binding.FindRoleFields(roles);
    // These are the `options` of ResolveArcPens: 2 keeps the erased look off render-key pens, 4
    // keeps selected arcs in their own style. Bit 1, the bare style, is never set here.
    pass.resolverFlags =
        (currentCode_ == 821 ? 2 : 0) | ((selMarkMode_ == 1 || (selMarkMode_ == 2 && !other)) ? 4 : 0);
    pass.paintFlag = layer->GetKeyPairInt(QStringLiteral("@PaintFlag"), 0);
    // The installed pen is its owner's: only taken out.
    if (gdi_) gdi_->SetPen(nullptr);

    if (code == 101 && lineOn) {
        DrawArcLinePass(pass, modeParams && modeParams->SelectionMark);
        if (IsCancelled()) return 0;
    }
    if (code == 101) {
        const int vertexOn = group[1] && d.LDShape[1];
        // The layer's own entry decides about arrows; the group and display settings only supply
        // its default.
        const int arrowOn = layer->GetKeyPairInt(QStringLiteral("@DispArrow"), group[2] && d.LDShape[2]);
        const int dotOn = group[0] && d.LDShape[3];
        if (vertexOn || arrowOn || dotOn)
            DrawArcDecorations(d, pass.binding, other, vertexOn, arrowOn, dotOn);
        if (IsCancelled()) return 0;
    }
    if (code == 121 && group[3]) {
        DrawArcLabels(d, pass.binding, other, group[0], pass.params);
        if (IsCancelled()) return 0;
    }
    return 1;
}

// Walks the arcs, resolves their pens and hands each pen to DrawArcPen. Plain GDI lines may stay
// pending between arcs, so whatever changes the selected pen must call StrokePath first. The
// members changed for the pass are put back at the end, and a cancelled pass goes through the same
// cleanup.
void QemPaint::DrawArcLinePass(ArcLinePass& pass, int deferMarks)
{
    QemLayer* layer = pass.layer;
    SyncDc();
    HPEN systemPen = SelectPen(pass.other ? 113 : 100);
    // The system pen just selected stands for the default pen, so leading arcs with that look need
    // no pen of their own.
    pass.cached = pass.binding.defaultPen;
    pass.cacheValid = 1;
    ClearPath();
    ResetPathCursor();
    if (dc_) dc_->SetBkMode(TRANSPARENT);
    pass.tracking = pass.params && styleUseSet_.count(pass.params->GetId()) ? 1 : 0;
    const int tiersByPen = layer->GetKeyPairInt(QStringLiteral("@ArcDupDrawMode"), 0) == 1;
    // A layer without a reference scale keeps its pens at their millimetre size.
    if (scale_ > 0 && layerScale_ > 0 && !pass.sizeFix) pass.factor = layerScale_ / scale_;
    // GDI+ stroking stays off between arcs and is switched on only around the strokes that want
    // it. Pending GDI lines flushed in between are therefore not drawn with GDI+.
    const int savedGdiPlus = useGdiPlus_;
    useGdiPlus_ = 0;

    const int32_t count = layer->GetArcCountEx();
    // The pen list is large: the outermost pass keeps one for the paint (a
    // line symbol may paint through a nested pass).
    std::unique_ptr<std::array<ArcPen, 100>> nested;
    if (!linePens_) linePens_ = std::make_unique<std::array<ArcPen, 100>>();
    if (linePassDepth_ > 0) nested = std::make_unique<std::array<ArcPen, 100>>();
    // A nested pass must not write into linePens_, because the outer loop is still reading its
    // pens from there.
    ArcPen* const pens = nested ? nested->data() : linePens_->data();
    ++linePassDepth_;
    PreparedArcRuns* const savedRuns = linePassRuns_;
    linePassRuns_ = preparedArcs_ && preparedLayer_ == layer ? preparedArcs_ : nullptr;
    if (linePassRuns_)
        linePassRuns_->Rekey(ArcRunsKey::Of(*transform_, mapClip_, pixelStepX_, pixelStepY_, *layer));
    int tiers = 1;
    // With tiersByPen the arcs are walked once per pen position, so second pens lie over the first
    // pens of all arcs. `tiers` grows during the first walk: arcs with 1 and 3 pens raise it to 3,
    // and the first arc is passed over in the later walks.
    for (int tier = 0; tier < tiers; ++tier) {
        bool cancelled = false;
        for (int32_t j = 1; j <= count; ++j) {
            // Polls for cancelling at arcs 1, 1025, 2049 and so on, not at every arc.
            if ((j & 1023) == 1 && IsCancelled()) {
                cancelled = true;
                break;
            }
            const LayerArc* arc = layer->GetArc(j);
            if (!arc || arc->Status != 1 || (arc->Flag & kHidden) || arc->Count < 2 || !arc->AP) continue;
            if (redrawMode_ && !(arc->Flag & kChanged)) continue;
            if (ZuGeom::RectOutside(arc->Extent, mapClip_)) continue;
            if (!MatchRenderKey(displayFilter_, pass.binding.db, j)) continue;
            pass.binding.recordId = j;
            pass.binding.record = arc;
            const int n = ResolveArcPens(pens, &pass.binding, pass.resolverFlags);
            // When no pen of a key is visible at this scale, ResolveArcPens still returns one.
            // This test is what keeps such an arc unpainted.
            if (!IsStyleScaleVisible(pens[0].ScaleDispControl)) continue;

            // Only in the first tier, or an arc would get its mark once per walk.
            if (tier == 0) NoteArcSelection(*arc, j, deferMarks);
            if (tiersByPen) {
                tiers = std::max(tiers, n);
                if (n <= tier) continue;
                DrawArcPen(pass, *arc, j, pens[tier], n);
            } else {
                for (int k = 0; k < n; ++k) DrawArcPen(pass, *arc, j, pens[k], n);
            }
        }
        if (cancelled) break;
    }

    // Draws the lines still pending. It has to come before the pens are released below, as the
    // batch is stroked with the pen that is selected now.
    StrokePath();
    linePassRuns_ = savedRuns;
    --linePassDepth_;
    if (pass.gdiPen && gdi_) {
        gdi_->SetPen(nullptr);
        ZuGdi::DeleteObject(pass.gdiPen);
        gdi_->Flush();
    }
    useGdiPlus_ = savedGdiPlus;
    // GDI does not delete a pen that is selected in a device context, so a stock pen takes its
    // place first.
    if (dc_) dc_->SelectStockObject(BLACK_PEN);
    if (pass.cachedPen) DeleteObject(pass.cachedPen);
    if (systemPen) DeleteObject(systemPen);
    FillSideLineGaps(pass);
}

// Handles the mark at the arc's centre point: queued for later when marks are deferred and the arc
// is selected, otherwise erased at once in redraw mode. If both apply, queuing wins. A centre
// outside the map clip is ignored.
void QemPaint::NoteArcSelection(const LayerArc& arc, int32_t j, int deferMarks)
{
    const bool selected = (arc.Flag & kSelected) != 0;
    const bool erase = redrawMode_ && (arc.Flag & kEraseMark);
    if (!(deferMarks && selected) && !erase) return;
    _FPOINT cp;
    if (!paintLayer_->GetArcCP(j, &cp, nullptr, nullptr, 0)) return;
    if (cp.x < mapClip_.x0 || cp.x > mapClip_.x1 || cp.y < mapClip_.y0 || cp.y > mapClip_.y1) return;
    POINT p;
    MapToDevice(cp, p);
    if (deferMarks && selected)
        SelMarkList(2, 0).push_back(p);
    else
        EraseSelectionMark(p.x, p.y, 1);
}

// For variants whose pen serves one arc only. With `plusLines` the callback gets a GDI+ pen, so
// gdi_ must be set; otherwise it gets null and draws with the pen selected in dc_. Callers stroke
// the pending lines beforehand, since those belong to the pen replaced here.
template <class Fn>
void QemPaint::DrawArcWithOwnPen(const ArcPen& pen, bool plusLines, Fn draw, const LayerArc& arc)
{
    if (plusLines) {
        Gdiplus::Pen* gp = gdi_->CreatePenFromStyle(pen, logPixels_, 1);
        ForEachArcChunk(arc, [&](const POINT* pts, int n) { draw(gp, pts, n); });
        ZuGdi::DeleteObject(gp);
        return;
    }
    HPEN made = CreatePenFromArcPen(pen, logPixels_);
    HPEN previous = dc_ ? dc_->SelectObject(made) : nullptr;
    ForEachArcChunk(arc, [&](const POINT* pts, int n) { draw(nullptr, pts, n); });
    // Putting the batch's pen back keeps the cached-pen state true for the next arc.
    if (dc_) dc_->SelectObject(previous);
    DeleteObject(made);
}

// Takes the pen by value, because the filters and the scaling change it while the caller's list
// must stay as resolved. The variants are tried in a fixed order and the first that draws returns;
// one that cannot draw falls through to the next.
void QemPaint::DrawArcPen(ArcLinePass& pass, const LayerArc& arc, int32_t j, ArcPen pen, int penCount)
{
    uint32_t colour = pen.Color;
    if (FilterColor(colour)) return;
    pen.Color = colour;
    if (FilterLineWidth(pen.Width)) return;
    int style = pen.Style & 0xF;
    if (FilterPenStyle(style)) return;
    pen.Style = (pen.Style & ~0xF) | (style & 0xF);
    if (pass.paintFlag) ++paintCount_;
    // Millimetre sizes follow the layer's reference scale: with layer scale 2000 and view scale
    // 1000 the factor is 2, and a 1 mm pen becomes 2 mm. Dash entries that are not positive are
    // left alone.
    if (pass.factor != 1) {
        pen.Width = float(pen.Width * pass.factor);
        SetArcPenSideWidth(pen, float(ArcPenSideWidth(pen) * pass.factor));
        if (pen.DashCount > 0)
            for (float& dash : pen.DashStyle)
                if (dash > 0) dash = float(dash * pass.factor);
    }
    // Flag bit 1 always rules GDI+ out, bit 4 only for an alpha of 0 or 255. A pen with bit 4 and
    // alpha 128 may still be drawn with GDI+.
    const bool gdiOnly =
        (pen.GdiplusFlag & 1) || ((pen.GdiplusFlag & 4) && (pen.Alpha == 0 || pen.Alpha == 255));
    SmoothingModeGuard smoothing;
    if (gdi_ && (ZuGdi::GetParam(10) || (pen.GdiplusFlag & 2))) smoothing.Set(gdi_, 3);

    const bool erased = (pass.binding.Flag() & kErased) != 0;
    const bool plusLines = gdi_ && !gdiOnly && ZuGdi::UseForLines();
    // Counts a style as used only if something was drawn and the pen came from a render key;
    // default and fixed pens are not counted.
    auto record = [&](int drawn) {
        if (drawn && pass.tracking && !pass.binding.usedDefault)
            CountStyleInParams(1, pass.params->GetId(), pass.binding.renderKey, 1);
    };
    // Millimetres to device pixels: 1 mm at 96 dpi is 3.78, rounded to 4.
    auto pixels = [&](double mm) { return RoundToInt(mm * logPixels_ / 25.4); };

    // 1. Vector pattern.
    double symbolWidth = 0, symbolHeight = 0;
    if (!erased && arcPatternStroker_ && ArcPenSymbolExtent(pen, symbolWidth, symbolHeight) &&
        symbolHeight != 0) {
        double fx = pen.Factor > 0 ? pen.Factor : 1, fy = fx;
        // pen.Width was already multiplied by the factor above, so a height taken from it must not
        // be scaled again. With Width 2 after scaling, factor 2 and a symbol 4 high, fy is 0.5
        // while fx doubles.
        if (pass.factor != 1) {
            fy = pen.WidthCtrl ? pen.Width / symbolHeight : fy * pass.factor;
            fx *= pass.factor;
        } else if (pen.WidthCtrl) {
            fy = pen.Width / symbolHeight;
        }
        const int w = int(std::fabs(symbolWidth) * fx * logPixels_ / 25.4);
        const int h = int(std::fabs(symbolHeight) * fy * logPixels_ / 25.4);
        // A symbol under 3 pixels in either direction is not drawn as a pattern; the arc falls
        // through to the later variants.
        if (w >= 3 && h >= 3) {
            // Lines still pending are drawn before the pattern is set, or they would be stroked
            // with it.
            StrokePath();
            const ArcPen* patternPen = &pen;
            SetPatternStroke(arcPatternStroker_, patternPen, fx, fy, pen.VpatPen);
            const FRect savedClip = mapClip_;
            // The clip grows by the symbol's pixel size, turned into map units, so that symbols
            // reaching into view from a part of the arc just outside are not lost. The saved clip
            // must be put back before the next arc is tested against it.
            const double grow = (w + h + 2) * std::max(pixelStepX_, pixelStepY_);
            mapClip_ = FRect(mapClip_.x0 - grow, mapClip_.y0 - grow, mapClip_.x1 + grow, mapClip_.y1 + grow);
            BuildArcPath(arc);
            useGdiPlus_ = plusLines ? 1 : 0;
            const int drawn = StrokePath();
            useGdiPlus_ = 0;
            EndPatternStroke();
            // The pattern stroke was given the address of this call's own pen, so no reference to
            // it may outlast the return.
            patternStroker_ = nullptr;
            mapClip_ = savedClip;
            record(drawn);
            return;
        }
    }
    // 2. AURORA band.
    if ((pen.Style & 0xF) == 6 && !erased && auroraPainter_) {
        StrokePath();
        const int width = std::max(pixels(pen.Width), 1);
        ForEachArcChunk(arc, [&](const POINT* pts, int n) {
            auroraPainter_->DrawPolyline(gdiOnly ? nullptr : gdi_, dc_, pen, pts, n, width);
        });
        record(1);
        return;
    }
    // 3. User dash renderer.
    if ((pen.Style & 0xF) == 7 && (pen.ArcPenFlags & 2) && !erased) {
        StrokePath();
        ForEachArcChunk(arc, [&](const POINT* pts, int n) {
            DrawArcPenPolyline(gdiOnly ? nullptr : gdi_, dc_, &pen, pts, n, logPixels_);
        });
        record(1);
        return;
    }
    // 4. Line symbol.
    CLineSymbol* symbols = CLineSymbol::Global();
    if (pass.lineSymbols && pen.Line2D > 0 && symbols) {
        uint32_t c = OverrideColor(uint32_t(pen.Line2D), pen.Color);
        if (!pass.other && !pass.noMark && (pass.binding.Flag() & kSelected)) {
            // A selected arc keeps its own symbol, drawn in the selection colour.
            LayerArc unselected = arc;
            unselected.Flag &= ~kSelected;
            const LayerArc* savedRecord = pass.binding.record;
            pass.binding.record = &unselected;
            // Resolves into ownPens_, as the caller may still be looping over its own pen list.
            // This also resets the binding's key and default state to those of the unselected
            // style, which record() then counts.
            ResolveArcPens(ownPens_.data(), &pass.binding, pass.resolverFlags);
            // Must be undone before leaving, because the binding would otherwise point at a local
            // copy.
            pass.binding.record = savedRecord;
            const int32_t own = ownPens_[0].Line2D;
            if (symbols->UseSymbol(own)) {
                if (FilterColor(c)) return;
                StrokePath();
                if (symbols->DrawArc(own, arc.AP, arc.Count, int32_t(c))) {
                    // After a symbol has painted, the selected pen is not relied on, and the next
                    // GDI line makes its own.
                    pass.cacheValid = 0;
                    record(1);
                    return;
                }
            }
        } else {
            if (symbols->UseSymbol(pen.Line2D)) {
                StrokePath();
                if (symbols->DrawArc(pen.Line2D, arc.AP, arc.Count, int32_t(c))) {
                    pass.cacheValid = 0;
                    record(1);
                    return;
                }
            }
            // No symbol was drawn, so the line variants below continue with the overriding colour.
            pen.Color = c;
        }
    }
    const int sideMode = ArcPenSideLineMode(pen);
    // 5. Side lines.
    if ((sideMode & 0xC) && !erased) {
        StrokePath();
        // `g` is half the gap and `a` the distance of each side line's centre from the arc. At 96
        // dpi a 2 mm side width is 8 pixels, so g is 4; a 1 mm pen is 4 pixels wide, so h is 2 and
        // a is 6. A pen too thin for a half width leaves a at 4 and cuts g to 3.
        int g = pixels(ArcPenSideWidth(pen)) / 2;
        int a = g;
        if (g > 0) {
            const int h = pixels(pen.Width) / 2;
            if (h > 0)
                a = g + h;
            else
                g = g - 1;
        }
        const int mode = (sideMode >> 2) & 3;
        DrawArcWithOwnPen(
            pen, plusLines,
            [&](Gdiplus::Pen* gp, const POINT* pts, int n) {
                if (gp)
                    gdi_->DrawParallelLines(gp, pts, n, a, mode);
                else
                    ZuDib::PolylineOffsetSides(dc_, pts, n, a, mode);
            },
            arc);
        // Remembered, not filled now: the gaps are painted once all arcs are done. Nothing is kept
        // when there is no room between the lines or the second colour is fully transparent.
        if (a > 0 && g > 0 && pen.Alpha2 > 0) {
            // Rounds g to an odd number, downwards if it is even: 4 and 3 both give 3, which
            // FillSideLineGaps doubles to a fill 6 pixels wide.
            const uint64_t high = uint64_t(((g - 1) / 2) * 2 + 1);
            const uint64_t low = (pen.Color2 & 0xFFFFFF) | (uint32_t(pen.Alpha2) << 24);
            pass.sideLineFills[(high << 32) | low].push_back(j);
        }
        record(1);
        return;
    }
    // 6. Offset line.
    if ((sideMode & 3) && !erased) {
        StrokePath();
        // Shifting by half the pen's width makes one edge of the stroke run along the arc: a 4
        // pixel pen moves by 2. Bit 1 picks the positive side, bit 2 alone the negative one.
        const int d = pixels(pen.Width) / 2;
        const int offset = (sideMode & 1) ? d : -d;
        DrawArcWithOwnPen(
            pen, plusLines,
            [&](Gdiplus::Pen* gp, const POINT* pts, int n) {
                if (gp)
                    gdi_->DrawOffsetLines(gp, pts, n, offset);
                else
                    ZuDib::PolylineOffset(dc_, pts, n, offset);
            },
            arc);
        record(1);
        return;
    }
    // The GDI pen of the batch, made again only when the pen changes.
    auto selectGdiPen = [&]() {
        if (pass.cacheValid && ArcPenEquals(pass.cached, pen)) return;
        // The pending lines were collected for the old pen and must be drawn before it is
        // replaced.
        StrokePath();
        HPEN made = CreatePenFromArcPen(pen, logPixels_);
        // Selected before the old pen is deleted, so the old one is free by then.
        if (dc_) dc_->SelectObject(made);
        if (pass.cachedPen) DeleteObject(pass.cachedPen);
        pass.cachedPen = made;
        pass.cached = pen;
        pass.cacheValid = 1;
    };
    // 7. Partial line: the arc without its first two vertices.
    if (pass.partialLine == 1 && pass.other) {
        if (arc.Count <= 2) return;
        selectGdiPen();
        // When the pen did not change, selectGdiPen strokes nothing, so earlier lines may still be
        // pending. They are drawn here, before this arc's path begins.
        StrokePath();
        ResetPathCursor();
        PathMoveTo(arc.AP[arc.Count - 1]);
        // Runs backwards from the last vertex: an arc of 5 is drawn through 4, 3 and 2.
        for (int i = arc.Count - 2; i >= 2; --i) PathLineTo(arc.AP[i]);
        record(StrokePath());
        return;
    }
    // 8. Anti-aliased line.
    if (plusLines && !erased) {
        if (!pass.gdiPen || !ArcPenEquals(pass.cached, pen)) {
            StrokePath();
            // Taken out before it is deleted, so gdi_ never holds a dead pen.
            gdi_->SetPen(nullptr);
            ZuGdi::DeleteObject(pass.gdiPen);
            pass.gdiPen = gdi_->CreatePenFromStyle(pen, logPixels_, ZuGdi::UseForLines());
            gdi_->SetPen(pass.gdiPen);
            pass.cached = pen;
            // The GDI pen selected in the device context is no longer the cached one.
            pass.cacheValid = 0;
        }
        BuildArcPath(arc);
        useGdiPlus_ = 1;
        const int drawn = StrokePath();
        useGdiPlus_ = 0;
        record(drawn);
        return;
    }
    // 9. GDI line, left unstroked for the batch.
    selectGdiPen();
    AddArcLineRuns(arc, j, (pen.Style & 0xF) == PS_SOLID && (!dc_ || dc_->GetROP2() == R2_COPYPEN));
    // Several pens on one arc must land in their order, and tracking needs to know whether
    // anything was drawn, so neither case waits for the batch.
    if (penCount > 1 || pass.tracking) record(StrokePath());
}

// Turns an arc into device runs and adds them to the batch. Runs already held for this arc are
// used again, so its further pens skip the path work. If the shared store is absent, or full
// without this arc, a scratch store is cleared and used instead.
void QemPaint::AddArcLineRuns(const LayerArc& arc, int32_t j, bool solid)
{
    PreparedArcRuns* runs =
        linePassRuns_ && (linePassRuns_->Has(j) || !linePassRuns_->IsFull()) ? linePassRuns_ : nullptr;
    if (!runs) {
        if (!scratchRuns_) scratchRuns_ = std::make_unique<PreparedArcRuns>();
        runs = scratchRuns_.get();
        runs->Clear();
    }
    if (!runs->Has(j)) {
        // Anything else pending is drawn first, as a new run would draw it.
        if (pathPointCount_ > 0 || pathPartCount_ > 0) StrokePath();
        runs->Begin(j);
        // While this is set, the stroke delivers its runs to the store and they are read back
        // below; it must be cleared before any real stroke.
        captureRuns_ = runs;
        BuildArcPath(arc);
        StrokePath();
        captureRuns_ = nullptr;
    }
    const POINT* points = nullptr;
    const int32_t* sizes = nullptr;
    const int n = runs->RunsOf(j, points, sizes);
    if (n <= 0) return;
    // A batch holds lines of one kind only, so a change between solid and other lines flushes what
    // has been collected.
    if (!batchSizes_.empty() && batchSolid_ != solid) FlushArcBatch();
    batchSolid_ = solid;
    for (int k = 0; k < n; ++k) {
        // The points are copied, so the scratch store can be cleared for the next arc while the
        // batch is still waiting.
        batchPoints_.insert(batchPoints_.end(), points, points + sizes[k]);
        batchSizes_.push_back(DWORD(sizes[k]));
        points += sizes[k];
    }
}

// Runs after the whole line pass and makes one pen per group of equal width and colour. The map's
// order draws narrower fills first.
void QemPaint::FillSideLineGaps(ArcLinePass& pass)
{
    for (const auto& [key, arcs] : pass.sideLineFills) {
        const int width = int(2 * (key >> 32));
        const uint32_t low = uint32_t(key & 0xFFFFFFFFu);
        const bool plus = gdi_ && !pass.noGdiplus && ZuGdi::UseForLines();
        Gdiplus::Pen* gp = nullptr;
        HPEN made = nullptr, previous = nullptr;
        if (plus) {
            gp = gdi_->CreatePen(ArgbOf(low), float(width), 0);
            if (gp) {
                gp->SetLineCap(Gdiplus::LineCapFlat, Gdiplus::LineCapFlat, Gdiplus::DashCapFlat);
                gp->SetLineJoin(Gdiplus::LineJoinMiter);
            }
        } else {
            // A GDI pen has no alpha, so the upper byte is masked off and the fill is opaque.
            LOGBRUSH brush{BS_SOLID, low & 0xFFFFFF, 0};
            made = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, DWORD(width), brush,
                                0, nullptr);
            if (dc_) previous = dc_->SelectObject(made);
        }
        // Only numbers were kept, so each arc is fetched from the layer again.
        for (int32_t j : arcs) {
            const LayerArc* arc = pass.layer->GetArc(j);
            if (!arc) continue;
            ForEachArcChunk(*arc, [&](const POINT* pts, int n) {
                if (gp)
                    gdi_->DrawLinesWith(gp, pts, n);
                else if (dc_)
                    dc_->Polyline(pts, n);
            });
        }
        if (gp) ZuGdi::DeleteObject(gp);
        if (made) {
            // The previous pen goes back in first, so the fill pen is no longer selected when it
            // is deleted.
            if (dc_) dc_->SelectObject(previous);
            DeleteObject(made);
        }
    }
}
