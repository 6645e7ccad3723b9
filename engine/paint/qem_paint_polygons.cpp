// The polygon painter's fill pass: the polygons of the bound layer level
// by level of their nesting tree, so islands and lakes are painted over
// their parents; where a fill is see-through the children are cut out of
// the parent's ring by bridges instead. A paint never changes the layer:
// a polygon whose outline cannot be built is only skipped.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_array.h"

namespace {

constexpr uint32_t kSelected = 0x20001;
// This bit is also part of kSelected, so a test against kSelected catches both; only the 0x1 half
// can be switched off by noMark.
constexpr uint32_t kAlwaysMarked = 0x20000;
constexpr uint32_t kHighlight = 0x10000000;
constexpr uint32_t kChanged = 0x20000000;
constexpr uint32_t kFlagMarker = 0x40000000;
constexpr uint32_t kNeverDrawn = 0x2 | 0x8;
constexpr uint8_t kPatternHollow = 8;
constexpr uint8_t kPatternSymbol = 9;
constexpr uint8_t kPatternAurora = 63;

// Alpha 0 does not count as see-through by itself, only 1 to 254 do. PolygonBrush therefore turns
// a record's alpha of 0 into the hollow pattern, which does count.
bool SeeThrough(const PolBrush& b)
{
    return b.Mode != 0 || b.Pattern == kPatternHollow || b.Pattern == kPatternSymbol ||
           (b.Alpha != 0 && b.Alpha != 255);
}

}  // namespace

// Picks the fields that steer the brush in two rounds. In the first the last match wins, as each
// one overwrites the one before; the second only fills gaps, so there the first match wins. With a
// real and an integer field both flagged 1, the integer becomes the value field whatever their
// order. A null db leaves the defaults.
void ChoosePolygonValueFields(QemDb* db, const std::vector<uint8_t>& flagsIn, PolygonValueFields& out)
{
    out = PolygonValueFields();
    if (!db) return;
    std::vector<uint8_t> flags(flagsIn);
    // The flag list may be shorter than the field list; fields beyond it are not looked at.
    const int32_t n = std::min<int32_t>(db->GetFieldCount(), int32_t(flags.size()));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t& f = flags[size_t(i)];
        if ((f & 1) &&
            (db->GetFieldTypeEx(i, 1, 1) == kFieldInteger || db->GetFieldTypeEx(i, 0, 1) == kFieldNumeric)) {
            out.value = i;
            f = 0;
        } else if (f & 2) {
            if (db->GetFieldTypeEx(i, 1, 10) == kFieldColor) {
                out.colour = i;
                f = 0;
            } else if (db->GetFieldTypeEx(i, 0, 10) == kFieldAlpha) {
                out.alpha = i;
                f = 0;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t f = flags[size_t(i)];
        if (!f) continue;
        if ((f & 1) && db->GetFieldTypeEx(i, 1, 10) == kFieldReal) {
            if (out.value < 0) out.value = i;
        } else if (db->GetFieldTypeEx(i, 1, 10) == kFieldColor) {
            if (out.colour < 0) out.colour = i;
        } else if (db->GetFieldTypeEx(i, 0, 10) == kFieldAlpha) {
            if (out.alpha < 0) out.alpha = i;
        }
    }
}

// Codes 302 to 304 count as 301, the fill pass; 311 and 321 ask for labels, and other codes return
// 0. The fill pass should run before the label pass with the same state, since it leaves the label
// points in the cache; without them the label pass works them out from the rings again. A result
// of 1 says that the pass ran, not that something was painted.
int QemPaint::DrawPolygons(const uint8_t* group, int background, int code, PaintLayerState* state)
{
    QemLayer* layer = paintLayer_;
    if (!layer || !group) return 0;
    const int32_t count = layer->GetPolCountEx();
    if (count < 1) return 0;
    if (redrawMode_ && !layer->AnyPolWithFlag(kChanged)) return 0;
    if (code >= 302 && code <= 304) code = 301;
    const LayerDisp* disp = GetLayerDisp(layer, 3, background);
    const LayerDispFields empty;
    const LayerDispFields& d = disp ? static_cast<const LayerDispFields&>(*disp) : empty;
    const bool fillCall = group[0] && d.LDShape[0] && code == 301;
    // The mask joins kHighlight, kChanged and both bits of kSelected, so flagged polygons can
    // bring the call past the early exit even where the layer's fill is switched off.
    const bool flagCall = code == 301 && layer->AnyPolWithFlag(0x30020001);

    PolygonPass pass;
    pass.layer = layer;
    pass.background = background;
    pass.noMark = d.NoMark;
    pass.disp = &d;
    pass.noAlign = layer->GetKeyPairInt(QStringLiteral("@NoPolTextAlign"), layer->GetNoTextAlign());
    pass.labelFields.reserve(100);
    pass.textFields = CollectAttrFields(layer, 3, pass.roles, pass.labelFields, 100, background);
    const ElmStyleCache& roles = pass.roles;
    const bool textRoles = roles.font >= 0 || roles.textSize >= 0 || roles.rotation >= 0 || roles.mask >= 0 ||
                           roles.align >= 0 || roles.color >= 0;
    pass.labelsWanted =
        group[3] && (d.LDAttrib[0] || d.LDAttrib[1] || d.LDAttrib[7] || pass.textFields >= 1 || textRoles ||
                     roles.textAttribCount > 0 || roles.noteCount > 0);
    pass.labelCall = pass.labelsWanted && (code == 311 || code == 321);
    if (code == 301 ? !fillCall && !flagCall : !pass.labelCall) return 0;

    pass.params = GetLayerRenderParams(layer, 3);
    pass.db = layer->GetElmDb(3);
    std::vector<uint8_t> flags;
    GetElementDispFlags(layer, 3, flags);
    ChoosePolygonValueFields(pass.db, flags, pass.fields);
    // Set just ahead of the guard below, which resets it to 0; a return placed between the two
    // would leave it set for later paints.
    noGdiplusFill_ = d.NoGdiplus;
    // Without the switch the mode is 0 and stored centres are ignored. With it the default is 1,
    // use the stored centre; above 1 the label is also fitted to the visible part.
    pass.centreMode = d.LDAttrib[4] ? layer->GetKeyPairInt(QStringLiteral("@PolAttrCPos"), 1) : 0;
    pass.labelMode = pass.centreMode > 1 ? 2 : 0;
    if (pass.labelsWanted && code == 301 && state) {
        // The fill pass keeps the label points it finds for the label pass.
        auto* cache = dynamic_cast<PolygonLabelCache*>(state->cache.get());
        // Rows count from 1, so the cache holds count + 1 points and is indexed by row directly.
        // Another size means that the number of polygons has changed, and the old points would
        // belong to other rows.
        if (!cache || cache->points.size() != size_t(count) + 1) {
            state->cache = std::make_unique<PolygonLabelCache>(count);
            cache = static_cast<PolygonLabelCache*>(state->cache.get());
        }
        pass.cache = cache;
    } else if (pass.labelCall && state) {
        auto* cache = dynamic_cast<PolygonLabelCache*>(state->cache.get());
        // A cache of the wrong size is not used here; pass.cache keeps its default and the points
        // come from the rings.
        if (cache && cache->points.size() == size_t(count) + 1) pass.cache = cache;
    }

    // Every exit leaves the fill state, the text painter's clip and the
    // device context as the call found them.
    PolygonFillState& fs = *polygonFill_;
    struct Restore {
        QemPaint* paint;
        PolygonFillState& fs;
        int cutHoles, fillEnabled, wantLabelPoint;
        ~Restore()
        {
            fs.cutHoles = cutHoles;
            fs.fillEnabled = fillEnabled;
            fs.wantLabelPoint = wantLabelPoint;
            // The brush may point at the scratch copy inside the pass, which dies with this call,
            // so the pointer must not stay in the shared state.
            fs.brush = nullptr;
            paint->noGdiplusFill_ = 0;
            if (TextPainter* text = paint->textPainter_.get()) text->ResetClip();
            if (paint->dc_) paint->dc_->SetBkMode(TRANSPARENT);
        }
    } restore{this, fs, fs.cutHoles, fs.fillEnabled, fs.wantLabelPoint};
    TextPainter* text = textPainter_.get();
    if (text && pass.labelsWanted && layer->GetTextInScreen() && textInScreen_)
        text->SetClipRect(textScreenRect_);

    if (pass.labelCall) return DrawPolygonLabels(pass) ? 1 : 0;

    // Painting children over their parent works only if every child covers its area with an opaque
    // fill. Where labels, a light redraw or flagged polygons are involved holes are cut at once;
    // otherwise the polygons and brushes are searched for a reason to cut.
    fs.cutHoles = pass.labelsWanted || redrawMode_ || flagCall ? 1 : 0;
    if (!fs.cutHoles) {
        const PolBrush* mark = GetPolBrush(background ? 203 : 202);
        for (int32_t i = 1; i <= count && !fs.cutHoles; ++i) {
            const LayerPol* p = layer->GetPol(i);
            if (!p || p->Status != 1) continue;
            // A child with bit 0x2 or 0x8 is not painted at all, so it could not cover its parent;
            // its area has to be cut out.
            if ((p->Flag & (0x2 | kHighlight | 0x8)) || ((p->Flag & 0x1) && mark && SeeThrough(*mark)))
                fs.cutHoles = 1;
        }
        if (pass.params)
            for (int i = 0; i < pass.params->GetPolBrushCount() && !fs.cutHoles; ++i)
                if (SeeThrough(*pass.params->GetPolBrushAt(i))) fs.cutHoles = 1;
    }
    SyncDc();
    if (dc_) {
        dc_->SelectStockObject(NULL_PEN);
        dc_->SetBkMode(TRANSPARENT);
    }
    if (IsCancelled()) return 0;
    fs.fillEnabled = 1;
    fs.wantLabelPoint = pass.labelsWanted;
    fs.passCode = 301;
    fs.blockFlag = background;
    pass.cancelMask = 1023;
    if (fillCall) {
        RunPolygonLevels(pass);
    } else {
        // Without a fill the nesting does not matter: flagged polygons are drawn in row order,
        // with flagMode 1 to pass the level test and without looking for label points.
        fs.wantLabelPoint = 0;
        pass.cancelMask = 127;
        for (int32_t i = 1; i <= count && !IsCancelled(); ++i) {
            const LayerPol* p = layer->GetPol(i);
            if (p && p->Status == 1 && (p->Flag & 0x10020001)) DrawPolygon(pass, i, 0, 1);
        }
    }
    return 1;
}

// Walks the tree from the root again for each level, so all parents are painted before any of
// their children. It ends at the first level without a live polygon: a tree three levels deep
// takes four walks.
void QemPaint::RunPolygonLevels(PolygonPass& pass)
{
    PolygonFillState& fs = *polygonFill_;
    fs.targetLevel = 1;
    for (;;) {
        fs.levelHit = 0;
        DrawPolygonLevel(pass, 0, 0);
        if (IsCancelled() || !fs.levelHit) break;
        ++fs.targetLevel;
    }
}

// Row 0 is the root, which only carries the list of top polygons; its status is not checked, and
// at depth 0 it is not drawn because target levels start at 1. Below the target depth the walk
// does not descend.
void QemPaint::DrawPolygonLevel(PolygonPass& pass, int32_t row, int depth)
{
    PolygonFillState& fs = *polygonFill_;
    const LayerPol* p = pass.layer->GetPol(row, row == 0 ? 1 : 0);
    if (!p || (row != 0 && p->Status != 1)) return;
    if (depth == fs.targetLevel) DrawPolygon(pass, row, depth, 0);
    if (depth >= fs.targetLevel || !p->PCH) return;
    const int32_t count = pass.layer->GetPolCountEx();
    for (int32_t k = p->ChildCount - 1; k >= 0; --k) {
        // Polled once in 64 children, at k = 65 or k = 1 for instance; a polygon with a single
        // child does not poll here.
        if ((k & 63) == 1 && IsCancelled()) return;
        const int32_t child = p->PCH[k];
        // Child numbers outside the layer's rows are passed over rather than looked up.
        if (child >= 1 && child <= count) DrawPolygonLevel(pass, child, depth + 1);
    }
}

// Highlight comes before the selection mark, and the mark before the record's own style. A record
// brush is returned as a pointer to pass.scratch, so it holds only until the next record brush is
// built. Null means that no style matches or that a filter hides it.
const PolBrush* QemPaint::PolygonBrush(PolygonPass& pass, int32_t row, const LayerPol& p)
{
    if (p.Flag & kHighlight) return GetPolBrush(200);
    if ((p.Flag & kAlwaysMarked) || (!pass.noMark && (p.Flag & kSelected)))
        return GetPolBrush(pass.background ? 203 : 202);
    if (pass.fields.value < 0 || !pass.params || !pass.db) return nullptr;
    const PolBrush* found = FindBrushByRenderKey(pass.db, pass.fields.value, row, pass.params);
    if (!found) return nullptr;
    // Colour and alpha of the record are written into a copy; the brush found is shared by every
    // record with the same key.
    pass.scratch = *found;
    PolBrush& b = pass.scratch;
    QemDbCell cell;
    if (pass.fields.colour >= 0 && pass.db->GetCell(pass.fields.colour, row, &cell, 10) && cell.value &&
        !cell.isNull) {
        const uint32_t v = pass.db->GetValueColor(pass.fields.colour, row, 10);
        // A CMYK colour needs all 32 bits, while for RGB the top byte is dropped.
        b.Color = (cell.field && cell.field->cmyk) ? v : (v & 0xFFFFFF);
    }
    if (pass.fields.alpha >= 0 && pass.db->GetCell(pass.fields.alpha, row, &cell, 10) && cell.value &&
        !cell.isNull) {
        const double percent = pass.db->GetValueDouble(pass.fields.alpha, row, 10);
        // The field holds percent: 50 gives 127.5, rounded to 128, and 150 is held at 255.
        b.Alpha = uint8_t(std::clamp(int(std::lround(percent * 255 / 100)), 0, 255));
        if (b.Alpha == 0) b.Pattern = kPatternHollow;
    }
    uint32_t colour = b.Color;
    uint8_t kind = b.Pattern;
    // The filters work on locals, and the values go back into the brush only if neither filter
    // hides it.
    if (FilterColor(colour) || FilterBrushKind(kind)) return nullptr;
    b.Color = colour;
    b.Pattern = kind;
    pass.recordBrush = 1;
    return &b;
}

// Handles one polygon for both passes: filters and scale checks first, then the brush, the ring
// with its holes, the mark, and last the fill or the label point. FinishPolygon stores the label
// point in the fill pass and draws the label in the label pass. flagMode skips the level test and
// the search for a label point.
int QemPaint::DrawPolygon(PolygonPass& pass, int32_t row, int depth, int flagMode)
{
    PolygonFillState& fs = *polygonFill_;
    QemLayer* layer = pass.layer;
    if (!flagMode && depth != fs.targetLevel) return 0;
    if (row < 1 || row > layer->GetPolCountEx()) return 0;
    const LayerPol* p = layer->GetPol(row);
    if (!p || p->Status != 1) return 0;
    // Set before the filters on purpose: a level whose polygons are all filtered out or out of
    // view must not end the walk, as deeper levels may still have something to show.
    fs.levelHit = 1;
    if (pass.labelCall) {
        _ELMFONT range;
        if (!MatchElmDispRange(displayFilter_, pass.db, row, range)) return 0;
    } else if (!MatchRenderKey(displayFilter_, pass.db, row)) {
        return 0;
    }
    // Extents that just touch the clip rectangle still count as in view.
    if ((p->Flag & kNeverDrawn) || p->Extent.x1 < mapClip_.x0 || p->Extent.x0 > mapClip_.x1 ||
        p->Extent.y1 < mapClip_.y0 || p->Extent.y0 > mapClip_.y1)
        return 0;
    fs.polygonCentre = p->CP;
    fs.polygonBounds = p->Extent;
    // With z at 0 the point counts as not found, so a label point of the polygon before cannot be
    // taken for this one's.
    fs.labelPoint = _FPOINT(0, 0, 0);
    if (redrawMode_ && !(p->Flag & (kHighlight | kChanged))) return 0;

    // A stored centre takes the label point's place, unless (mode above 1)
    // it lies off the device.
    bool labelHere = fs.wantLabelPoint && !flagMode && !(pass.centreMode && p->CP.z != 0);
    if (fs.wantLabelPoint && !flagMode && pass.centreMode > 1 && p->CP.z != 0) {
        POINT c;
        MapToDevice(p->CP, c);
        if (c.x < device_.x0 || c.x > device_.x1 || c.y < device_.y0 || c.y > device_.y1) labelHere = true;
    }
    const bool fillHere = fs.fillEnabled != 0;
    const bool fillPass = !pass.labelCall;
    if (!fillHere && (labelHere || pass.centreMode)) {
        const int s = CheckRecordScaleCtrl(pass.db, pass.roles, row, pass.textFields, 1);
        if (s != 0 && !(s & 0x26)) return 0;
    }

    // PolygonBrush only ever sets this, so it is cleared here; otherwise a highlight brush could
    // be counted as a use of the record's style.
    pass.recordBrush = 0;
    // A brush the colour filter hides leaves the label.
    const bool labelling = labelHere || pass.labelCall;
    const PolBrush* brush = fillHere || labelling ? PolygonBrush(pass, row, *p) : nullptr;
    CLineSymbol* symbols = CLineSymbol::Global();
    if (brush && pass.disp && pass.disp->LDAttrib[3] && brush->ExBrush > 0 && IsSymbolRef(brush->ExBrush) &&
        symbols && symbols->UseSymbol(brush->ExBrush)) {
        // The boundary drawn with the brush's line symbol takes the fill's
        // place. A symbol cannot follow a broken boundary (its own or a
        // child's): such a polygon is left out, and the layer kept as it is.
        auto live = [layer](const LayerPol& q) {
            for (int32_t b = 0; b < q.BoundaryCount; ++b) {
                const int32_t id = q.PBA ? q.PBA[b] : 0;
                // INT32_MIN is ruled out before std::abs, since its absolute value does not fit
                // the type.
                if (id == 0 || id == INT32_MIN || std::abs(id) > layer->GetArcCountEx() ||
                    !layer->GetArc(std::abs(id)))
                    return false;
            }
            return true;
        };
        bool whole = live(*p);
        for (int32_t k = 0; whole && p->PCH && k < p->ChildCount; ++k) {
            const LayerPol* child = layer->GetPol(p->PCH[k]);
            // Deleted children cannot spoil the boundary; only live ones are tested.
            if (child && child->Status == 1) whole = live(*child);
        }
        if (!whole) return 0;
        // Only a brush of mode 1 lends its colour to the symbol; otherwise all bits set is passed
        // as the colour.
        const uint32_t colour =
            OverrideColor(uint32_t(brush->ExBrush), brush->Mode == 1 ? brush->Color : 0xFFFFFFFFu);
        symbols->DrawArea(brush->ExBrush, row, 0, nullptr, int32_t(colour));
        brush = nullptr;
        if (!labelling) return 0;
    }
    if (!brush && !labelling) return 0;
    if (!labelling && brush->Pattern == kPatternHollow) return 0;
    const bool brushShown = brush && IsStyleScaleVisible(brush->ScaleDispControl);
    if (fillPass) {
        if (labelHere) {
            const int s = CheckRecordScaleCtrl(pass.db, pass.roles, row, pass.textFields, 1);
            // If the label has scale bits of its own, they alone decide about it: 0x02 keeps it
            // even when the brush is out of scale, 0x01 drops it and leaves the fill. With none of
            // those bits a brush out of scale takes the label with it.
            if (s & 0x33) {
                if (!(s & 0x26)) labelHere = false;
            } else if (brush && !brushShown) {
                return 0;
            }
        }
        if (!brushShown) brush = nullptr;
        if (!brush && !labelHere) return 0;
    } else {
        const int s = CheckRecordScaleCtrl(pass.db, pass.roles, row, pass.textFields, 1);
        if ((s & 0x33) ? !(s & 0x26) : brush && !brushShown) return 0;
        brush = nullptr;  // the label pass paints no fill
    }
    fs.brush = brush;

    // The label pass takes the point its fill pass found, and needs no ring
    // for a label at the stored centre.
    if (pass.labelCall && !labelHere) return FinishPolygon(pass, row, *p, labelHere, 0);
    // Only a z of exactly 1.0 is taken as a found point; anything else falls through to the ring
    // below.
    if (pass.labelCall && pass.cache && pass.cache->points[size_t(row)].z == 1.0) {
        fs.labelPoint = pass.cache->points[size_t(row)];
        return FinishPolygon(pass, row, *p, labelHere, 0);
    }

    // The outer ring, closed by its first point again.
    // The layer appends to the arrays it is given.
    polygonPoints_.RemoveAll();
    if (!layer->GetPolPoints(row, polygonPoints_, 0, 0) || polygonPoints_.GetSize() < 3) return 0;
    BeginPolygon();
    const int n = polygonPoints_.GetSize();
    // The last point is left out and the first one added in its place, which closes the ring
    // exactly: five points become 0, 1, 2, 3 and 0 again.
    for (int i = 0; i + 1 < n; ++i) AddPolygonVertex(polygonPoints_[i], 0);
    AddPolygonVertex(polygonPoints_[0], 1);

    // A damaged record may count children it has no list for.
    const int32_t children = p->PCH ? std::max(p->ChildCount, 0) : 0;
    int cut = fs.cutHoles;
    if (!cut && pass.fields.value >= 0) {
        // A child without a brush of its own shows its parent through.
        for (int32_t k = 0; k < children && !cut; ++k) {
            const int32_t c = p->PCH[k];
            if (!FindBrushByRenderKey(pass.db, pass.fields.value, c, pass.params)) cut = 1;
        }
    }
    // From MaxPolChildFill children on, no holes are joined and the outer ring is filled whole.
    const bool joinChildren = cut && children >= 1 && children < settings_.MaxPolChildFill;
    if (joinChildren) {
        const int savedWant = fs.wantLabelPoint;
        fs.wantLabelPoint = 1;
        // Every hole is reached from this point and left back to it. The way out and back runs
        // along the same line, so the bridge encloses no area.
        const _FPOINT first = polygonPoints_[0];
        // Children bounded by several arcs are merged first: neighbours that
        // share an arc become one hole, so no edge runs between them.
        const bool ownOutlines = settings_.FastChildProc && !printMode_;
        // Counts how many children use each arc: one shared by two neighbours gets 2, an outer one
        // 1. RingFromArcMap builds the merged holes from these counts.
        std::map<int32_t, int32_t> arcUses;
        for (int32_t k = children - 1; k >= 0; --k) {
            if ((k & 63) == 1 && IsCancelled()) {
                // The saved value must go back on this early return too, or the next polygon would
                // search for a label point unasked.
                fs.wantLabelPoint = savedWant;
                return 0;
            }
            const int32_t c = p->PCH[k];
            const LayerPol* child = layer->GetPol(c);
            if (!child || child->Status != 1) continue;
            if (!ownOutlines && child->BoundaryCount > 1 && child->PBA) {
                for (int32_t b = 0; b < child->BoundaryCount; ++b) {
                    const int32_t id = std::abs(child->PBA[b]);
                    if (id != 0 && child->PBA[b] != INT32_MIN && layer->GetArc(id)) ++arcUses[id];
                }
                continue;
            }
            childPoints_.RemoveAll();
            // A child whose outline cannot be built gets no hole; the parent is still filled.
            if (!layer->GetPolPoints(c, childPoints_, 0, 0) || childPoints_.GetSize() < 3) continue;
            const int m = childPoints_.GetSize();
            fs.ringStartFlag = 2;
            AddPolygonVertex(first, 1);
            fs.ringStartFlag = 1;
            for (int i = 0; i + 1 < m; ++i) AddPolygonVertex(childPoints_[i], 1);
            fs.ringStartFlag = 2;
            AddPolygonVertex(childPoints_[m - 1], 1);
            fs.ringStartFlag = 1;
            AddPolygonVertex(first, 1);
        }
        bool merged = false;
        std::vector<int32_t> chain;
        std::vector<_FPOINT> chainPoints;
        while (!arcUses.empty()) {
            if (IsCancelled()) {
                fs.wantLabelPoint = savedWant;
                return 0;
            }
            chain.clear();
            if (!layer->RingFromArcMap(arcUses, chain) || chain.empty()) break;
            // The arcs are erased before the points are checked, so a chain that yields fewer than
            // three points is not found again and the loop moves on.
            for (int32_t id : chain) arcUses.erase(std::abs(id));
            chainPoints.clear();
            if (!layer->ChainArcsVec(chain, chainPoints) || chainPoints.size() < 3) continue;
            fs.ringStartFlag = merged ? 1 : 2;
            AddPolygonVertex(first, 1);
            fs.ringStartFlag = 1;
            for (const _FPOINT& q : chainPoints) AddPolygonVertex(q, 1);
            merged = true;
        }
        // Each merged hole begins with the first point, which also closes the bridge of the hole
        // before; the last one has no successor and is closed here.
        if (merged) {
            fs.ringStartFlag = 1;
            AddPolygonVertex(first, 1);
        }
        fs.ringStartFlag = 1;
        AddPolygonVertex(first, 1);
        fs.wantLabelPoint = savedWant;
    }

    // The mark at the polygon's centre (its stored one, else the middle of
    // its bounds): selected ones for the polygon mark pass, flagged ones in
    // a light redraw over their own fill (drawn first, the fill would hide
    // it). The label pass marks nothing again.
    bool flagMarker = false;
    POINT markAt{};
    if (!pass.labelCall && (p->Flag & (kSelected | kFlagMarker))) {
        const _FPOINT c =
            p->CP.z != 0 ? p->CP
                         : _FPOINT((p->Extent.x0 + p->Extent.x1) / 2, (p->Extent.y0 + p->Extent.y1) / 2, 0);
        // A centre outside the clip gets no mark, even if part of the polygon is in view.
        if (c.x >= mapClip_.x0 && c.x <= mapClip_.x1 && c.y >= mapClip_.y0 && c.y <= mapClip_.y1) {
            MapToDevice(c, markAt);
            const DispModeParams* modeParams = dispMode_ ? dispMode_->GetParams() : nullptr;
            if ((p->Flag & kSelected) && modeParams && modeParams->SelectionMark)
                SelMarkList(3, 0).push_back(markAt);
            flagMarker = redrawMode_ && (p->Flag & kFlagMarker);
        }
    }

    if (pass.labelCall) {
        // Works on the ring and holes just added, so it has to come before FinishPolygon reads the
        // label point.
        if (labelHere) FindRingLabelPoint();
        return FinishPolygon(pass, row, *p, labelHere, 0);
    }

    // See-through brushes draw over what lies beneath; opaque hatches on
    // the background colour.
    if (dc_ && brush) {
        if (brush->Mode != 0) {
            dc_->SetBkMode(TRANSPARENT);
        } else {
            dc_->SetBkMode(OPAQUE);
            if (const PolBrush* bk = GetPolBrush(200)) dc_->SetBkColor(bk->Color & 0xFFFFFF);
        }
    }
    const int savedCut = fs.cutHoles;
    fs.cutHoles = joinChildren ? 1 : 0;
    const int savedFill = fs.fillEnabled;
    const int savedWant = fs.wantLabelPoint;
    // The fill state is narrowed to this polygon and put back after FillPolygon. With no brush the
    // call still runs, only to find the label point.
    fs.fillEnabled = brush ? 1 : 0;
    fs.wantLabelPoint = labelHere ? 1 : 0;
    if (brush && brush->Pattern == kPatternAurora && joinChildren) {
        // An AURORA band follows the outer ring alone.
        BeginPolygon();
        for (int i = 0; i + 1 < n; ++i) AddPolygonVertex(polygonPoints_[i], 0);
        AddPolygonVertex(polygonPoints_[0], 1);
    }
    const int drawn = FillPolygon();
    fs.fillEnabled = savedFill;
    fs.wantLabelPoint = savedWant;
    fs.cutHoles = savedCut;
    if (flagMarker) DrawFlagMarker(markAt.x, markAt.y, 1);
    // Use of a style is counted only for a fill that was really drawn with the record's own brush,
    // and only for parameter sets that are being tracked; highlight and selection brushes do not
    // count.
    if (drawn && brush && pass.recordBrush && pass.params && styleUseSet_.count(pass.params->GetId())) {
        int32_t key = 0;
        if (GetRenderKey(pass.db, pass.fields.value, row, key))
            CountStyleInParams(3, pass.params->GetId(), key, 1);
    }
    // Comes after FillPolygon, which finds the label point that is cached here.
    FinishPolygon(pass, row, *p, labelHere, drawn);
    return drawn;
}

// In the fill pass it hands drawn back unchanged. In the label pass it returns -1 only if drawing
// has to stop, else 1, even where no label came out.
int QemPaint::FinishPolygon(PolygonPass& pass, int32_t row, const LayerPol& p, bool labelHere, int drawn)
{
    PolygonFillState& fs = *polygonFill_;
    if (labelHere && pass.cache && !pass.labelCall) pass.cache->points[size_t(row)] = fs.labelPoint;
    if (!pass.labelCall || !fs.labelPassSeen) return drawn;
    _FPOINT at = fs.labelPoint;
    // The stored centre is in map coordinates while label points are in device ones, so it is
    // converted; z is set to 1.0 to pass the check in DrawPolygonLabelAt.
    if (!labelHere && pass.centreMode && p.CP.z != 0) {
        POINT c;
        MapToDevice(p.CP, c);
        at = _FPOINT(c.x, c.y, 1.0);
    }
    if (DrawPolygonLabelAt(pass, row, p, at) < 0) return -1;
    return 1;
}
