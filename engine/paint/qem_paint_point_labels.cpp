// The label passes of nodes and points (codes 221 and 421): each element's
// ID, coordinates, height and attribute texts, moved off its symbol or
// mark; the members of a union in view are gathered and labelled once, at
// the pilot or at the member nearest their middle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/element_pass.h"
#include "engine/paint/label_request.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_geom.h"

namespace {

// Bits of an element's flag word. The label loop passes over hidden elements, hands the erased bit
// on to DrawText, and looks at the changed bit only while redrawMode_ is on.
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kErased = 0x10000000;
constexpr uint32_t kChanged = 0x20000000;

bool Inside(const FRect& r, const _FPOINT& p)
{
    // Edges count as inside. A NaN coordinate fails these comparisons, so such a point counts as
    // outside.
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

}  // namespace

// Works out how many pixels the element's symbol covers without drawing it, so that a label can be
// moved clear of it. It uses the single pattern FindStyleByRenderKey returns; d matters only
// because edges are rounded at their real position.
void QemPaint::LabelSymbolExtent(ElementPass& pass, int32_t i, const POINT& d, int& width, int& height)
{
    // Zeroed first, so the early returns below report no symbol, and they also bypass the minimum
    // and maximum limits at the end.
    width = height = 0;
    if (!pass.params || pass.fields.renderKey < 0 || !pass.db) return;
    const PntPat* pattern = FindStyleByRenderKey(pass.db, pass.fields.renderKey, i, pass.params);
    if (!pattern || PntPatGetKind(*pattern) == 0 || !IsStyleScaleVisible(pattern->ScaleDispControl)) return;
    QemDb* db = pass.db;
    double size = 0, boxHeight = 0;
    QemDbCell cell;
    // An absent or null cell leaves size at 0, which further down means that the pattern's own
    // factor applies.
    if (pass.fields.size >= 0 && db->GetCell(pass.fields.size, i, &cell, 10) && cell.value && !cell.isNull)
        size = db->GetValueDouble(pass.fields.size, i, 10);
    if (pass.fields.sizeBox >= 0 && db->GetCell(pass.fields.sizeBox, i, &cell, 10) && cell.value &&
        !cell.isNull && cell.field && cell.field->GetValueSize() >= int32_t(sizeof(DbTextSizeRecord))) {
        DbTextSizeRecord box;
        std::memcpy(&box, cell.value, sizeof box);
        // The record counts only if its tag equals its own length; its W then replaces a size read
        // from the plain size field.
        if (box.tag == int32_t(sizeof box)) size = box.W, boxHeight = box.H;
    }
    const double dpmm = logPixels_ / 25.4;
    const bool scaled = !pass.disp.SizeFix && scale_ > 0 && layerScale_ > 0;
    // With layerScale_ 1000 and scale_ 500 the symbol doubles. SizeFix, or a scale that is not
    // positive, keeps it at 1.
    const double ratio = scaled ? layerScale_ / scale_ : 1.0;
    const int kind = PntPatGetKind(*pattern) & 3;
    if (kind == 2) {
        double rect[4];
        if (!PntPatSymbolRect(*pattern, rect)) return;
        const double rw = rect[2] - rect[0], rh = rect[3] - rect[1];
        double sx = pattern->Factor, sy = pattern->Factor2;
        // A symbol without extent cannot be sized: no extent.
        if (size > 0) {
            if (!(rw > 0)) return;
            // The wanted width over the symbol's own width: size 6 on a symbol 12 wide gives a
            // factor of 0.5.
            sx = size / rw;
        }
        if (boxHeight > 0) {
            if (!(rh > 0)) return;
            sy = boxHeight / rh;
        }
        sx *= dpmm * ratio;
        sy *= dpmm * ratio;
        // A vertical factor of zero or less means the same factor as across.
        const double syBox = sy > 0 ? sy : sx;
        const int left = int(d.x - (pattern->Spot.x - rect[0]) * sx);
        const int right = int(d.x + (rect[2] - pattern->Spot.x) * sx);
        // The symbol's y grows upwards and the device's downwards, so the top edge comes from
        // rect[3] and the bottom one from rect[1].
        const int top = int(d.y - (rect[3] - pattern->Spot.y) * syBox);
        const int bottom = int(d.y + (pattern->Spot.y - rect[1]) * syBox);
        width = right - left;
        height = bottom - top;
    } else if (kind == 1) {
        BITMAPINFOHEADER head;
        if (pattern->PatternData.Size() < int64_t(sizeof head)) return;
        std::memcpy(&head, pattern->PatternData.Data(), sizeof head);
        // A DIB stored top-down has a negative height, hence the absolute value.
        const int w0 = head.biWidth, h0 = std::abs(head.biHeight);
        if (w0 <= 0 || h0 <= 0) return;
        // Without a size, a bitmap 32 pixels wide at 96 dpi has s = 1 and half extents of 16, so
        // it comes out 32 wide.
        double w = w0, h = h0, s = logPixels_ / 96.0, factor = pattern->Factor;
        if (size > 0) {
            factor = 1.0;
            w = size / 25.4 * logPixels_;
            h = w * h0 / w0;
            s = size / (double(w0) / logPixels_ * 25.4);
        }
        w *= ratio, h *= ratio;
        if (factor > 0) w *= factor, h *= factor;
        const double a = s / 2 * w, b = s / 2 * h;
        width = RoundToInt(d.x + a) - RoundToInt(d.x - a);
        height = RoundToInt(d.y + b) - RoundToInt(d.y - b);
    }
    const SymbolLimit& lo = pass.limits.minimum;
    // Both sides must be below the limit: with 8 pixels and mode 0, 5 by 6 becomes 8 by 8, while 5
    // by 20 stays. Another non-negative mode gives no extent; a negative one switches the limit
    // off.
    if (lo.mode >= 0 && width < lo.pixels && height < lo.pixels)
        width = height = lo.mode == 0 ? lo.pixels : 0;
    const SymbolLimit& hi = pass.limits.maximum;
    if (hi.mode >= 0 && width > hi.pixels && height > hi.pixels)
        width = height = hi.mode == 0 ? hi.pixels : 0;
}

// Works in two phases. The main loop labels ordinary elements at once but sets union members aside
// with their offsets; when it ends, the second loop picks one member per union to carry the
// attribute text.
void QemPaint::DrawElementLabels(ElementPass& pass)
{
    QemLayer* layer = pass.layer;
    QemDb* db = pass.db;
    const LayerDispFields& d = pass.disp;
    const int kind = pass.Kind();
    int noAlign = layer->GetNoTextAlign();
    // The layer's general setting is the fallback handed to the lookup of the node or point key.
    noAlign = layer->GetKeyPairInt(
        pass.node ? QStringLiteral("@NoNodeTextAlign") : QStringLiteral("@NoPntTextAlign"), noAlign);

    // An HTML table of the attributes, points only.
    QString html;
    HtmlTableParams table;
    int isTable = 0;
    int role = pass.other;
    if (!pass.node && db) {
        html = db->GetKeyPair(QStringLiteral("@HtmlAttr"));
        if (!html.isEmpty()) {
            isTable = ParseHtmlTableKey(&html, table);
            if (isTable && table.QD == 1) {
                // For a table with QD 1, one displayed text alignment field is enough to change
                // the role under which the attribute fields are collected below.
                for (int32_t f = db->GetFieldCount(); f-- > 0;) {
                    const QemDbField* field = db->GetField(f);
                    if (field && field->Type == kFieldTextAlign && field->Qdisp) {
                        role = 2;
                        break;
                    }
                }
            }
        }
    }
    ElmStyleCache roles;
    std::vector<int32_t> fields;
    const int textFields = CollectAttrFields(layer, kind, roles, fields, 100, role);
    const bool marksOn = pass.marks[0] || pass.marks[1];
    // ID, coordinates and height switch labels on by themselves; the size visibility test applies
    // only to the attribute texts and notes.
    const bool labelsOn = d.LDAttrib[7] || d.LDAttrib[0] || d.LDAttrib[1] ||
                          ((textFields >= 1 || roles.textAttribCount > 0 || roles.noteCount > 0) &&
                           IsLabelSizeVisible(roles, d.SizeFix, d.Font));
    TextPainter* text = textPainter_.get();
    if (!labelsOn || !dc_) {
        if (text) text->ResetClip();
        return;
    }
    // This clip stays on the shared text painter until the ResetClip at the end. Leaving the loops
    // by break still gets there; a return added in between would not.
    if (text && layer->GetTextInScreen() && textInScreen_) text->SetClipRect(textScreenRect_);

    const QString separator = sysEnv_ ? sysEnv_->Separator : QStringLiteral(" ");
    // Declared out here because joiner may point at it, and draw uses that pointer until the
    // function ends.
    QString joinerText;
    const QString* joiner = d.Horzontal ? &separator : nullptr;
    if (!pass.node && roles.align >= 0 && !html.isEmpty()) {
        joinerText = html;
        // The width follows the scale in the text handed over only: the
        // stored key is left as it is.
        if (isTable && !d.SizeFix && textScale_ > 0 && table.width != 0) {
            // A table width of 100 with layerScale_ 1000 and textScale_ 2000 becomes 50.
            table.width = int(table.width * layerScale_ / textScale_);
            FormatHtmlTableKey(joinerText, table);
        }
        joiner = &joinerText;
    }
    dc_->SetTextColor(d.FontColor & 0xFFFFFF);
    dc_->SetTextAlign(TA_LEFT | TA_TOP);
    dc_->SetBkMode(TRANSPARENT);
    const DispModeParams* modeParams = dispMode_ ? dispMode_->GetParams() : nullptr;
    const bool unionsOn = d.LDAttrib[6] && modeParams && modeParams->Union && layer->HasLiveUnions(kind);
    if (pass.dup) pass.dup->Reset();
    const double margin = db ? db->GetKeyPairDouble(QStringLiteral("TextOffsetMargin"), 0.0) : 0.0;
    const bool extentWanted = pass.node ? pass.params && pass.fields.renderKey >= 0 : pass.symbols[0] != 0;
    const uint32_t mode = printMode_ ? 2 : 0;
    const bool rotatedView = viewCorners_[0].z != 0;
    std::map<int32_t, std::vector<__UPOS>> unions;

    // Node union members show their attribute text only.
    auto draw = [&](int32_t i, const _FPOINT& p, uint32_t flag, bool withFields, const int* offset,
                    bool unionMember) {
        LabelTextSource s;
        const bool parts = !(pass.node && unionMember);
        s.showId = parts && d.LDAttrib[7];
        s.showXY = parts && d.LDAttrib[0];
        s.showZ = parts && d.LDAttrib[1];
        // A null field list, together with the zero passed to DrawText, leaves the attribute texts
        // out for members that are not chosen.
        s.fields = withFields ? fields.data() : nullptr;
        s.mode = mode;
        s.point = p;
        return DrawText(db, i, &p, roles, joiner, d.Font, d.SizeFix, d.LDAttrib[5], (flag & kErased) ? 1 : 0,
                        pass.params, withFields ? 1 : 0, 0, noAlign, d.NoGdiplus, offset, s);
    };

    for (int32_t k = 1; k <= pass.count; ++k) {
        // Cancellation is polled at k = 1, 129, 257 and so on.
        if ((k & 127) == 1 && IsCancelled()) break;
        const int32_t i = pass.reverse ? pass.count + 1 - k : k;
        uint32_t flag = 0;
        _FPOINT p;
        int nodeKind = 0;
        if (!pass.Fetch(i, flag, p, nodeKind)) continue;
        if ((flag & kHidden) || (redrawMode_ && !(flag & kChanged))) continue;
        if (fastPaint_ && !Inside(mapClipWide_, p)) continue;
        _ELMFONT range;
        if (pass.node && !MatchElmDispRange(displayFilter_, db, i, range)) continue;
        if (!LabelScaleAdmits(pass, roles, i, textFields)) continue;
        if (!pass.node && !MatchElmDispRange(displayFilter_, db, i, range)) continue;
        POINT dp;
        MapToDevice(p, dp);
        // Left out while unions are on, so that members sharing a device pixel are still gathered
        // for their union.
        if (!pass.node && d.LDAttrib[4] && !unionsOn && pass.dup && pass.dup->IsEnabled() &&
            pass.dup->CheckAndAdd(dp))
            continue;
        if (settings_.TextOverPrintMode >= 1) {
            // A turned view is no longer an upright rectangle, so the point is tested against the
            // ring of its corners; a negative result means outside.
            if (rotatedView ? ZuGeom::PointInRing(p, viewCorners_, 5) < 0 : !Inside(mapClip_, p)) continue;
        }
        if (text && !pass.node) text->SetTableAnchor(0, dp.x, dp.y);
        int offset[2] = {0, 0};
        const bool withOffset = d.LDShape[3] != 0;
        if (withOffset) {
            int w = 0, h = 0;
            if (extentWanted) LabelSymbolExtent(pass, i, dp, w, h);
            // The mark's radius counts only when marks are on, and w and h stay 0 when no symbol
            // extent is wanted.
            LabelOffsetFromExtent(marksOn ? pass.r : 0, w, h, margin, offset[0], offset[1]);
            if (text && !pass.node) text->SetTableAnchor(i, dp.x, dp.y);
        }
        if (pass.paintFlag) ++paintCount_;
        if (unionsOn) {
            int32_t pilot = 0;
            const int32_t u = layer->FindUnionOf(kind, i, &pilot);
            if (u > 0) {
                // Members outside the view are dropped before gathering, so the text lands on a
                // member that can be seen.
                if (!Inside(mapClip_, p)) continue;
                __UPOS candidate(i, p.x, p.y, p.z, flag, pilot ? 1 : 0);
                candidate.dx = offset[0];
                candidate.dy = offset[1];
                unions[u].push_back(candidate);
                continue;
            }
        }
        // A negative result ends the loop, but the unions gathered so far are still labelled
        // below.
        if (draw(i, p, flag, true, withOffset ? offset : nullptr, false) < 0) break;
    }

    std::vector<LabelPointCandidate> points;
    for (auto& [u, candidates] : unions) {
        const LayerUnion* group = layer->GetUnion(kind, u);
        if (!group || group->Status != 1) continue;
        points.clear();
        for (const __UPOS& c : candidates)
            points.push_back(LabelPointCandidate{c.group, c.position.x, c.position.y});
        // The result is an index into points. It fits candidates too because both lists have the
        // same order and length.
        const int chosen = ChooseLabelPoint(points.data(), int(points.size()), group->Pilot);
        for (size_t j = 0; j < candidates.size(); ++j) {
            const __UPOS& c = candidates[j];
            const int offset[2] = {c.dx, c.dy};
            // The stored offset counts only when both parts are at least 1; otherwise the label
            // gets none, as when offsets are switched off.
            draw(c.id, c.position, c.flag, int(j) == chosen, c.dx >= 1 && c.dy >= 1 ? offset : nullptr, true);
        }
    }
    if (text) text->ResetClip();
}
