// The decorations of the arc painter's line pass: marks on the inner
// vertices, arrows (from an arrow attribute, or a default head at the end)
// and a dot at each arc's label point.
#include <cmath>
#include <vector>

#include "common/sym/arc_arrow.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_arrow_record.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/value_record.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

// Arcs with this bit get no decorations at all.
constexpr uint32_t kHidden = 0x2;
// Arcs with this bit are still drawn, but in the erase colour, so that their decorations cover
// what stood there.
constexpr uint32_t kErased = 0x10000000;
// In redraw mode only arcs with this bit are painted.
constexpr uint32_t kChanged = 0x20000000;
constexpr double kPi = 3.141592653589793;

// The three pens of a decoration section: the system pen, its copy in the
// erase colour and its copy in the frame colour.
struct DecorationPens {
    HPEN normal = nullptr, erase = nullptr, frame = nullptr;
    // Tracks which of normal and erase is in the device context. It is an alias and owns nothing,
    // so the destructor leaves it out.
    HPEN selected = nullptr;
    // Runs when the drawing method returns. GDI does not delete a pen that is still selected,
    // which is why each method selects a stock pen as its last step.
    ~DecorationPens()
    {
        for (HPEN p : {normal, erase, frame})
            if (p) DeleteObject(p);
    }
};

}  // namespace

// The common gate of the three decoration passes, with the cheap flag tests ahead of the filter
// lookup. arc is assigned even when the answer is false and may then be null, so callers use it
// only after true.
bool QemPaint::ArcDecorationAdmits(int32_t j, const LayerArc*& arc, QemDb* db)
{
    arc = paintLayer_->GetArc(j);
    // The minimum of two points is what lets the arrow code read AP[1] and AP[Count - 2] without
    // further checks.
    if (!arc || arc->Status != 1 || (arc->Flag & kHidden) || arc->Count < 2 || !arc->AP) return false;
    if (redrawMode_ && !(arc->Flag & kChanged)) return false;
    // Only the extent is compared, so an admitted arc can still have points outside the view; the
    // passes test each point they draw at.
    if (ZuGeom::RectOutside(arc->Extent, mapClip_)) return false;
    return MatchRenderKey(displayFilter_, db, j) != 0;
}

// Runs the passes in a fixed order, so arrows lie over vertex marks and dots over both. A
// cancelled pass finishes its own cleanup, and the check after it keeps the next from starting.
void QemPaint::DrawArcDecorations(const LayerDispFields& d, ArcStyleBinding& binding, int other, int vertexOn,
                                  int arrowOn, int dotOn)
{
    // The passes use both pointers without testing them again.
    if (!paintLayer_ || !dc_) return;
    if (vertexOn) DrawArcVertexMarks(binding, other);
    if (IsCancelled()) return;
    if (arrowOn) DrawArcArrows(d, binding, other);
    if (IsCancelled()) return;
    if (dotOn) DrawArcLabelDots(binding, other);
}

// Draws an X on each inner vertex. Plain crosses are collected in the path and stroked together,
// while framed ones are drawn at once because they need two pens in turn.
void QemPaint::DrawArcVertexMarks(ArcStyleBinding& binding, int other)
{
    const ArcPen* pen = PaletteArcPen(other ? 114 : 111);
    if (!pen || !IsStyleScaleVisible(pen->ScaleDispControl)) return;
    SyncDc();
    DecorationPens pens;
    pens.normal = SelectPen(other ? 114 : 111);
    pens.selected = pens.normal;
    ArcPen copy = *pen;
    // Without brush 200 the erase pen keeps the colour of the normal one.
    if (const PolBrush* erase = GetPolBrush(200)) copy.Color = erase->Color & 0xFFFFFF;
    pens.erase = CreatePenFromArcPen(copy, logPixels_);
    copy.Color = LabelContrastColor(FramePenColour(other));
    pens.frame = CreatePenFromArcPen(copy, logPixels_);
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    // Half the mark's size, turned from millimetres into pixels and rounded: 2.5 mm at 96 dpi
    // gives 4.72, so k is 5 and the cross is 11 pixels wide.
    const int k = int((sysEnv_ ? sysEnv_->VertexMetric : 2.5) / 2 / 25.4 * dpi + 0.5);
    const bool framed = sysEnv_ && (sysEnv_->VertexPattern & 1);
    ClearPath();
    ResetPathCursor();
    const int32_t count = paintLayer_->GetArcCountEx();
    for (int32_t j = 1; j <= count; ++j) {
        // Polls at arcs 1, 1025, 2049 and so on. It breaks rather than returns so that the pending
        // path is stroked and the pen deselected.
        if ((j & 1023) == 1 && IsCancelled()) break;
        const LayerArc* arc = nullptr;
        if (!ArcDecorationAdmits(j, arc, binding.db)) continue;
        const bool erased = (arc->Flag & kErased) != 0;
        HPEN wanted = erased ? pens.erase : pens.normal;
        if (wanted != pens.selected) {
            // Segments already collected belong to the old pen and must be stroked before it is
            // replaced.
            StrokePath();
            if (wanted) dc_->SelectObject(wanted);
            pens.selected = wanted;
        }
        // Runs from the second point to the last but one, so an arc of two points gets no mark.
        for (int i = 1; i + 1 < arc->Count; ++i) {
            const _FPOINT& v = arc->AP[i];
            if (ZuGeom::OutCode(v.x, v.y, mapClip_)) continue;
            POINT p;
            MapToDevice(v, p);
            auto cross = [&](int dx, int dy, bool now) {
                const int x = p.x + dx, y = p.y + dy;
                if (now) {
                    dc_->MoveTo(x - k, y - k);
                    // LineTo leaves out its last pixel, so the end is set one further to keep both
                    // arms symmetrical.
                    dc_->LineTo(x + k + 1, y + k + 1);
                    dc_->MoveTo(x - k, y + k);
                    dc_->LineTo(x + k + 1, y - k - 1);
                } else {
                    PathAddDeviceSegment(x - k, y - k, x + k + 1, y + k + 1);
                    PathAddDeviceSegment(x - k, y + k, x + k + 1, y - k - 1);
                }
            };
            // Erased arcs take the plain path even when framing is on, so no frame is painted
            // around what is being wiped.
            if (!framed || erased) {
                cross(0, 0, false);
                continue;
            }
            if (pens.frame) dc_->SelectObject(pens.frame);
            // Four copies shifted by one pixel form the outline, and the cross in the normal pen
            // then goes on top.
            for (const POINT& o : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
                cross(o.x, o.y, true);
            // Also brings the device context back in step with pens.selected, on which the next
            // pen change depends.
            if (pens.selected) dc_->SelectObject(pens.selected);
            cross(0, 0, true);
        }
    }
    StrokePath();
    dc_->SelectStockObject(BLACK_PEN);
}

// The colour from which the frame pens derive their contrast colour; a missing palette pen counts
// as black.
COLORREF QemPaint::FramePenColour(int other) const
{
    const ArcPen* pen = PaletteArcPen(other ? 132 : 131);
    return pen ? pen->Color & 0xFFFFFF : 0;
}

// Looks for the arrow patterns of one kind among the layer's parameters and turns to the system
// ones only if the layer has none. Among several it prefers the first visible at the current
// scale. The result may still be one that is not visible, so the caller tests the scale again.
PntPat* QemPaint::FindArcArrowPat(int kind, RenderParams* params) const
{
    if (!params) return nullptr;
    PntPat* found[100];
    int n = params->FindArcArrows(kind, found, 100);
    if (n <= 0 && systemParams_) n = systemParams_->FindArcArrows(kind, found, 100);
    if (n <= 0) return nullptr;
    if (n == 1) return found[0];
    for (int i = 0; i < n; ++i)
        if (found[i] && IsStyleScaleVisible(found[i]->ScaleDispControl)) return found[i];
    return found[0];
}

// Draws a pattern at the anchor, in device coordinates. sizeMm is in millimetres but offsetPixels
// is in pixels, and a positive offset moves the symbol from the anchor towards the direction
// point.
void QemPaint::DrawArcArrowPat(const PntPat* pattern, double sizeMm, double offsetPixels,
                               const _FPOINT& anchor, const _FPOINT& direction, uint32_t colour,
                               double lineWidthMm, double factor)
{
    if (!pattern || !dc_) return;
    double x = RoundToInt(anchor.x), y = RoundToInt(anchor.y);
    const double dx = direction.x - anchor.x, dy = direction.y - anchor.y;
    const double length = std::hypot(dx, dy);
    // Two equal points give no direction, so the shift is skipped instead of dividing by zero.
    if (offsetPixels != 0 && length > 0) {
        x += RoundToInt(offsetPixels * dx / length);
        y += RoundToInt(offsetPixels * dy / length);
    }
    // The vector runs from the direction point to the anchor, the way the arrow points.
    // Subtracting from pi reverses the sense of rotation and adds a half turn.
    const double angle = kPi - ZuGeom::Angle2Pi(anchor.x - direction.x, anchor.y - direction.y);
    ArcPen pen;
    PolBrush brush;
    const ArcPen* penOverride = nullptr;
    const PolBrush* brushOverride = nullptr;
    // A plain colour, with its high byte clear, replaces the pattern's pen and brush. With any
    // high bit set both overrides stay null.
    if (!(colour & 0xFF000000)) {
        pen.Color = colour;
        pen.Width = float(lineWidthMm);
        brush.Color = colour;
        penOverride = &pen;
        brushOverride = &brush;
    }
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    DrawPntPatAt(GetSymbolGdi(), dc_, pattern, int(x), int(y), sizeMm, angle, penOverride, brushOverride, dpi,
                 0, 0, factor);
}

// Gives each admitted arc either the arrows of its own attribute record, at its start, label point
// and end, or one default head at its end. Default heads without a frame are batched in the path
// like the vertex marks.
void QemPaint::DrawArcArrows(const LayerDispFields&, ArcStyleBinding& binding, int other)
{
    QemLayer* layer = paintLayer_;
    const ArcPen* system = PaletteArcPen(other ? 115 : 112);
    if (!system) return;
    uint32_t systemColour = system->Color;
    // The palette pen decides for the whole pass: if its colour is filtered out or its scale range
    // does not apply, arrows from attribute records are not drawn either.
    if (FilterColor(systemColour) || !IsStyleScaleVisible(system->ScaleDispControl)) return;
    SyncDc();
    DecorationPens pens;
    pens.normal = SelectPen(other ? 115 : 112);
    pens.selected = pens.normal;
    ArcPen copy = *system;
    const PolBrush* eraseBrush = GetPolBrush(200);
    const uint32_t eraseColour = eraseBrush ? eraseBrush->Color & 0xFFFFFF : 0xFFFFFF;
    copy.Color = eraseColour;
    pens.erase = CreatePenFromArcPen(copy, logPixels_);
    copy.Color = LabelContrastColor(FramePenColour(other));
    pens.frame = CreatePenFromArcPen(copy, logPixels_);
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    // The barb length in whole pixels: 2.5 mm at 96 dpi is 9.45, which becomes 9.
    const int barb = int((sysEnv_ ? sysEnv_->ArrowMetric : 2.5) / 25.4 * dpi + 0.5);
    const bool framed = sysEnv_ && (sysEnv_->ArrowPattern & 1);
    ElmStyleCache roles;
    std::vector<int32_t> fields;
    CollectAttrFields(layer, 1, roles, fields, 100, other);
    QemDb* db = binding.db;
    const QemDbField* arrowField = roles.arrow >= 0 && db ? db->GetField(roles.arrow) : nullptr;
    // A field of another type is ignored as if there were none, and all arcs then fall back to the
    // default head.
    const int32_t arrowIndex = arrowField && arrowField->Type == kFieldArcArrow ? roles.arrow : -1;
    const bool noSharedEnd = layer->GetKeyPairInt(QStringLiteral("結合ノード側アーク矢印なし"), 0) != 0;
    const bool noDefault = layer->GetKeyPairInt(QStringLiteral("デフォルトアーク矢印なし"), 0) != 0;
    RenderParams* params = GetLayerRenderParams(layer, 1);
    ZuGdi* lineGdi = gdi_ && ZuGdi::UseForLines() ? gdi_ : nullptr;
    // A node counts as shared when its Count is above 1; a node that cannot be found does not.
    auto shared = [&](int32_t node) {
        const LayerNode* n = layer->GetNode(node);
        return n && n->Count > 1;
    };
    ClearPath();
    ResetPathCursor();
    const int32_t count = layer->GetArcCountEx();
    ArcPen arcPens[100];
    for (int32_t j = 1; j <= count; ++j) {
        if ((j & 1023) == 1 && IsCancelled()) break;
        const LayerArc* arc = nullptr;
        if (!ArcDecorationAdmits(j, arc, db)) continue;
        // The binding has to point at this arc before its pens are resolved, since the same object
        // serves the whole loop.
        binding.recordId = j;
        binding.record = arc;
        ResolveArcPens(arcPens, &binding, 0);
        const ArcPen& first = arcPens[0];
        if (!IsStyleScaleVisible(first.ScaleDispControl)) continue;
        // Style 5 in the low four bits is GDI's PS_NULL, a pen that draws no line.
        const bool nullPen = (first.Style & 0xF) == 5;
        if (settings_.NullPenHideArrow && nullPen) continue;
        const bool erased = (arc->Flag & kErased) != 0;

        ArcArrowRecord record;
        if (arrowIndex >= 0 && ReadValueRecord(db, arrowIndex, j, record)) {
            for (int place = 0; place < 3; ++place) {
                const ArcArrowEntry& e = record.entries[place];
                // Written as a negation so that a NaN size is refused along with zero and negative
                // ones. Arrows that follow the line's colour are dropped when the line itself is
                // not drawn.
                if (!(e.size > 0) || !std::isfinite(e.size) || (e.lineColour && nullPen)) continue;
                // Concerns only the two ends; the arrow at the label point is kept whatever the
                // nodes are.
                if (noSharedEnd && ((place == 0 && shared(arc->N1)) || (place == 2 && shared(arc->N2))))
                    continue;
                // p is the arc's end and q its neighbour on the line; for the middle place c is
                // the label point and p and q are the ends of the segment that holds it.
                _FPOINT p, q, c;
                int32_t segment = 0;
                if (place == 0) {
                    MapToDeviceF(arc->AP[0], p);
                    MapToDeviceF(arc->AP[1], q);
                } else if (place == 2) {
                    MapToDeviceF(arc->AP[arc->Count - 1], p);
                    MapToDeviceF(arc->AP[arc->Count - 2], q);
                } else {
                    _FPOINT cp;
                    // The segment index is checked against the point count because both segment
                    // and segment + 1 are used to index AP.
                    if (!layer->GetArcCP(j, &cp, &segment, nullptr, 0) || segment < 0 ||
                        segment + 1 >= arc->Count)
                        continue;
                    MapToDeviceF(cp, c);
                    MapToDeviceF(arc->AP[segment], p);
                    MapToDeviceF(arc->AP[segment + 1], q);
                }
                // Sizes not marked as fixed follow the map scale: with layerScale_ 10000 and
                // scale_ 5000 the factor is 2, and a 3 mm arrow is drawn 6 mm long.
                const double f = !e.sizeFixed && scale_ > 0 && layerScale_ > 0 ? layerScale_ / scale_ : 1.0;
                uint32_t colour = e.lineColour ? first.Color : e.colour;
                if (FilterColor(colour)) continue;
                const double offset = std::isfinite(e.offset) ? e.offset : 0;
                const double lineWidth = std::isfinite(e.lineWidth) ? e.lineWidth : 0;
                if (ArcArrow::IsValidKind(e.kind)) {
                    if (e.kind <= 0) continue;
                    // An erased arc's arrows take the erase colour, like its other parts.
                    const uint32_t drawn =
                        erased ? eraseColour : (colour & 0xFFFFFF) | (e.colour & 0xFF000000);
                    ArcArrow glyph(e.kind, drawn, RoundToInt(lineWidth / 25.4 * dpi * f));
                    if (lineGdi) glyph.SetGdi(lineGdi);
                    const double size = dpi * e.size / 25.4 * f, shift = dpi * offset / 25.4 * f;
                    // The middle place is drawn twice, once along each half of the segment, both
                    // meeting at c.
                    if (place == 1) {
                        glyph.Draw(dc_, size, p.x, p.y, c.x, c.y, 1, 0);
                        glyph.Draw(dc_, size, q.x, q.y, c.x, c.y, 1, 0);
                    } else {
                        glyph.Draw(dc_, size, q.x, q.y, p.x, p.y, place, shift);
                    }
                    continue;
                }
                const PntPat* pattern = FindArcArrowPat(e.kind, params);
                if (!pattern || !IsStyleScaleVisible(pattern->ScaleDispControl)) continue;
                // At the label point the pattern is turned by the start of the segment, at the
                // ends by the neighbouring vertex.
                const _FPOINT& anchor = place == 1 ? c : p;
                const _FPOINT& toward = place == 1 ? p : q;
                DrawArcArrowPat(pattern, e.size * f, dpi * offset / 25.4 * f, anchor, toward, colour,
                                lineWidth, f);
            }
            // A record that was read replaces the default head, even if all of its entries were
            // skipped.
            continue;
        }

        // The default head at the end.
        if (noDefault || (noSharedEnd && shared(arc->N2))) continue;
        HPEN wanted = erased ? pens.erase : pens.normal;
        if (wanted != pens.selected) {
            StrokePath();
            if (wanted) dc_->SelectObject(wanted);
            pens.selected = wanted;
        }
        const _FPOINT& e = arc->AP[arc->Count - 1];
        const _FPOINT& b = arc->AP[arc->Count - 2];
        if (ZuGeom::OutCode(e.x, e.y, mapClip_)) continue;
        POINT pe;
        MapToDevice(e, pe);
        // The end segment's direction on the screen: in a turned view the
        // map's axes are not the device's, and a head laid out along them
        // would stand askew of its line.
        _FPOINT de, db;
        MapToDeviceF(e, de);
        MapToDeviceF(b, db);
        const double dx = de.x - db.x, dy = de.y - db.y;
        const double dist = std::hypot(dx, dy);
        // An end segment that shrinks to a point on the screen has no direction, and the next step
        // divides by its length.
        if (dist == 0) continue;
        const double k = barb / dist * 1.3;
        // Turns the end segment's direction by the same angle to either side and scales it. With
        // barb 9 and a line running right, the length is 11.7 and the barbs reach 10 pixels back
        // and 4 up or down.
        const POINT barbs[2] = {
            {int((dx * 0.9396 - dy * 0.342) * k), int((dx * 0.342 + dy * 0.9396) * k)},
            {int((dx * 0.9396 + dy * 0.342) * k), int((-dx * 0.342 + dy * 0.9396) * k)},
        };
        for (const POINT& v : barbs) {
            if (!framed || erased) {
                PathAddDeviceSegment(pe.x, pe.y, pe.x - v.x, pe.y - v.y);
                continue;
            }
            if (pens.frame) dc_->SelectObject(pens.frame);
            for (const POINT& o : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}}) {
                dc_->MoveTo(pe.x + o.x, pe.y + o.y);
                dc_->LineTo(pe.x - v.x + o.x, pe.y - v.y + o.y);
            }
            if (pens.selected) dc_->SelectObject(pens.selected);
            dc_->MoveTo(pe.x, pe.y);
            dc_->LineTo(pe.x - v.x, pe.y - v.y);
        }
    }
    StrokePath();
    dc_->SelectStockObject(BLACK_PEN);
}

// Fills a dot at each arc's label point, through GDI+ when it is in use for lines and plain GDI
// otherwise. Colour and size come from the arrow settings, so dots match default arrow heads.
void QemPaint::DrawArcLabelDots(ArcStyleBinding& binding, int other)
{
    QemLayer* layer = paintLayer_;
    const ArcPen* pen = PaletteArcPen(other ? 115 : 112);
    if (!pen || !IsStyleScaleVisible(pen->ScaleDispControl)) return;
    SyncDc();
    const PolBrush* eraseBrush = GetPolBrush(200);
    const COLORREF normalColour = pen->Color & 0xFFFFFF;
    const COLORREF eraseColour = eraseBrush ? eraseBrush->Color & 0xFFFFFF : 0xFFFFFF;
    HBRUSH normal = CreateSolidBrush(normalColour), erase = CreateSolidBrush(eraseColour);
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    const int r = int((sysEnv_ ? sysEnv_->ArrowMetric : 2.5) / 2 / 25.4 * dpi + 0.5);
    // With no pen the ellipse is filled without an outline.
    dc_->SelectStockObject(NULL_PEN);
    dc_->SelectObject(normal);
    ZuGdi* gdi = gdi_ && ZuGdi::UseForLines() ? gdi_ : nullptr;
    Gdiplus::Brush* plusNormal = gdi ? gdi->CreateSolidBrush(ColorRefToArgb(normalColour)) : nullptr;
    Gdiplus::Brush* plusErase = gdi ? gdi->CreateSolidBrush(ColorRefToArgb(eraseColour)) : nullptr;
    // The brush set before is kept, so that the GDI+ object can be handed back as it was found.
    Gdiplus::Brush* previous = gdi ? gdi->SetBrush(plusNormal) : nullptr;
    bool erasing = false;
    const int32_t count = layer->GetArcCountEx();
    for (int32_t j = 1; j <= count; ++j) {
        if ((j & 1023) == 1 && IsCancelled()) break;
        const LayerArc* arc = nullptr;
        if (!ArcDecorationAdmits(j, arc, binding.db)) continue;
        _FPOINT cp;
        if (!layer->GetArcCP(j, &cp, nullptr, nullptr, 0) || ZuGeom::OutCode(cp.x, cp.y, mapClip_)) continue;
        const bool erased = (arc->Flag & kErased) != 0;
        // Brushes are switched only when the state changes, and in both backends together, so one
        // flag describes both.
        if (erased != erasing) {
            erasing = erased;
            dc_->SelectObject(erasing ? erase : normal);
            if (gdi) gdi->SetBrush(erasing ? plusErase : plusNormal);
        }
        POINT p;
        MapToDevice(cp, p);
        if (gdi)
            gdi->FillEllipse(Gdiplus::Rect{p.x - r, p.y - r, 2 * r, 2 * r});
        else
            dc_->Ellipse(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
    }
    if (gdi) {
        // The earlier brush goes back first, so neither brush is still in use when it is deleted.
        gdi->SetBrush(previous);
        ZuGdi::DeleteBrush(plusNormal);
        ZuGdi::DeleteBrush(plusErase);
        gdi->Flush();
    } else {
        dc_->SelectStockObject(NULL_BRUSH);
    }
    dc_->SelectStockObject(NULL_BRUSH);
    // A stock brush is selected by now; GDI would not delete these while one of them was still in
    // the device context.
    DeleteObject(normal);
    DeleteObject(erase);
}
