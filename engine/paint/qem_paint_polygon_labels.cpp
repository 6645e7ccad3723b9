// The label pass of polygons (code 321): every polygon in view labelled at
// the interior point of its visible part, or at its stored centre; the
// members of a union in view are gathered and labelled once, at the pilot
// or at the member nearest their middle.
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr uint32_t kHighlight = 0x10000000;
// The TextAlign values that ask for a label fitted to the shape.
constexpr int kAlongEdge = 16;
constexpr int kInsideVisible = 20;

}  // namespace

// Area and length go into the source as plain pointers, null where the figure is not to be shown,
// so the values behind them must outlive the source. Without withFields the field list is null,
// which keeps attribute texts off the union members that were not chosen.
LabelTextSource QemPaint::PolygonLabelSource(const PolygonPass& pass, const LayerPol& p, const double* area,
                                             const double* length, bool withFields) const
{
    LabelTextSource s;
    s.showId = pass.disp->LDAttrib[7];
    s.area = area;
    s.length = length;
    s.fields = withFields ? pass.labelFields.data() : nullptr;
    s.mode = printMode_ ? 2 : 0;
    s.point = p.CP;
    // A polygon's label sits on its point, not beside it.
    s.centred = 1;
    return s;
}

// Prepares the shared fill state and walks the levels; DrawPolygon then ends in FinishPolygon,
// which calls DrawPolygonLabelAt. False means the font size is hidden, and the fill state is still
// untouched then. DrawPolygons puts cutHoles, fillEnabled and wantLabelPoint back when it returns.
bool QemPaint::DrawPolygonLabels(PolygonPass& pass)
{
    PolygonFillState& fs = *polygonFill_;
    const LayerDispFields& d = *pass.disp;
    if (!IsLabelSizeVisible(pass.roles, d.SizeFix, d.Font)) return false;
    SyncDc();
    fs.cutHoles = 1;
    fs.fillEnabled = 0;
    fs.wantLabelPoint = 1;
    fs.labelPassSeen = 1;
    fs.passCode = 321;
    fs.blockFlag = pass.background;
    if (dc_) {
        dc_->SetTextColor(d.FontColor & 0xFFFFFF);
        dc_->SetTextAlign(TA_LEFT | TA_TOP);
        dc_->SetBkMode(TRANSPARENT);
    }
    if (d.Horzontal) {
        // The separator points at a member of the pass itself, so the joiner must not be replaced
        // by another string object while texts are drawn.
        pass.joiner = sysEnv_ ? sysEnv_->Separator : QStringLiteral(" ");
        pass.separator = &pass.joiner;
    }
    pass.labelCount = 0;
    pass.cancelMask = 127;
    const DispModeParams* modeParams = dispMode_ ? dispMode_->GetParams() : nullptr;
    pass.unionsOn = d.LDAttrib[6] && modeParams && modeParams->Union && pass.layer->HasLiveUnions(3);
    RunPolygonLevels(pass);
    // Members of one union can lie on different nesting levels, so their labels wait until the
    // whole walk has gathered them.
    if (!IsCancelled()) DrawPolygonUnionLabels(pass);
    pass.unions.clear();
    return true;
}

// Returns -1 to stop on a cancel, 0 where nothing is drawn now, else the result of the drawing
// call. Cancelling is polled when the masked count is zero: with mask 127 at labels 128, 256 and
// so on.
int QemPaint::DrawPolygonLabelAt(PolygonPass& pass, int32_t row, const LayerPol& p, const _FPOINT& at)
{
    ++pass.labelCount;
    if ((pass.labelCount & pass.cancelMask) == 0 && IsCancelled()) return -1;
    // A z above 0 marks a point that was really found; DrawPolygon resets it to 0 for each
    // polygon.
    if (!(at.z > 0)) return 0;
    QemDb* db = pass.db;
    const LayerDispFields& d = *pass.disp;
    _ELMFONT range;
    if (!MatchElmDispRange(displayFilter_, db, row, range)) return 0;
    int mode = pass.labelMode;
    if (pass.roles.align >= 0 && db) {
        // The record's own value overrides the mode of the pass: 16 gives mode 1, 20 gives mode 2,
        // and other values leave the mode as it was.
        const int v = db->GetValueInt(pass.roles.align, row);
        if (v == kAlongEdge) mode = 1;
        if (v == kInsideVisible) mode = 2;
    }
    double area = 0, length = 0;
    const bool showArea = d.LDAttrib[0] && pass.layer->GetPolArea(row, area, 1, 0) && area > 0;
    const bool showLength = d.LDAttrib[1] && pass.layer->GetPolPerimeter(row, length) && length > 0;
    const int s = CheckRecordScaleCtrl(db, pass.roles, row, pass.textFields, 1);
    // Skipped when bit 0x01 or 0x10 is set and none of 0x02, 0x04 and 0x20 is. So 0x01 hides the
    // label, while 0x03 and 0 let it through.
    if ((s & 0x33) && !(s & 0x26)) return 0;
    const int highlight = (p.Flag & kHighlight) ? 1 : 0;
    // Only unfitted labels are gathered; a polygon with a fitted mode is labelled by itself even
    // inside a union. The candidate holds copies of area and length, as the locals are gone when
    // the union is drawn.
    if (mode == 0 && pass.unionsOn) {
        int32_t pilot = 0;
        const int32_t u = pass.layer->FindUnionOf(3, row, &pilot);
        if (u > 0) {
            PolygonUnionCandidate c;
            c.row = row;
            c.point = at;
            c.area = area;
            c.length = length;
            c.showArea = showArea;
            c.showLength = showLength;
            c.highlight = highlight;
            c.chosen = pilot ? 1 : 0;
            pass.unions[u].push_back(c);
            return 0;
        }
    }
    const LabelTextSource source =
        PolygonLabelSource(pass, p, showArea ? &area : nullptr, showLength ? &length : nullptr, true);
    if (mode != 0) return DrawPolygonLabel(pass, row, p, at, source, mode);
    return DrawText(db, row, &at, pass.roles, pass.separator, d.Font, d.SizeFix, d.LDAttrib[5], highlight,
                    pass.params, 1, 1, pass.noAlign, d.NoGdiplus, nullptr, source);
}

int QemPaint::DrawPolygonLabel(PolygonPass& pass, int32_t row, const LayerPol& p, const _FPOINT& at,
                               const LabelTextSource& source, int mode)
{
    _ELMFONT range;
    if (!MatchElmDispRange(displayFilter_, pass.db, row, range)) return 0;
    const LayerDispFields& d = *pass.disp;
    const int savedBk = dc_ ? dc_->GetBkMode() : TRANSPARENT;
    // Placing the name may change the background mode, so it was saved before and is put back
    // after the attribute texts. A result of -1 skips those texts.
    int result = PlacePolygonLabel(pass, row, at, source, mode);
    if (result != -1) {
        // The align field chose the fitting; it is no alignment of the
        // attribute texts.
        ElmStyleCache roles = pass.roles;
        roles.align = -1;
        const int highlight = (p.Flag & kHighlight) ? 1 : 0;
        const int more =
            DrawAttribTexts(pass.db, row, &at, roles, pass.separator, d.SizeFix, d.LDAttrib[5], highlight,
                            pass.params, 1, pass.noAlign, d.NoGdiplus, nullptr, source);
        result = more == -1 ? -1 : result | more;
    }
    if (dc_) dc_->SetBkMode(savedBk);
    return result;
}

void QemPaint::DrawPolygonUnionLabels(PolygonPass& pass)
{
    const LayerDispFields& d = *pass.disp;
    std::vector<LabelPointCandidate> points;
    for (auto& [u, candidates] : pass.unions) {
        const LayerUnion* group = pass.layer->GetUnion(3, u);
        if (!group || group->Status != 1) continue;
        points.clear();
        for (const PolygonUnionCandidate& c : candidates)
            points.push_back(LabelPointCandidate{c.chosen, c.point.x, c.point.y});
        // The index returned refers to the points, which were built one for one from the
        // candidates, so it also names the chosen candidate.
        const int chosen = ChooseLabelPoint(points.data(), int(points.size()), group->Pilot);
        for (size_t j = 0; j < candidates.size(); ++j) {
            const PolygonUnionCandidate& c = candidates[j];
            const LayerPol* p = pass.layer->GetPol(c.row);
            if (!p) continue;
            // Only the chosen member carries the union's attribute texts.
            const bool withFields = int(j) == chosen;
            const LabelTextSource source = PolygonLabelSource(pass, *p, c.showArea ? &c.area : nullptr,
                                                              c.showLength ? &c.length : nullptr, withFields);
            // A negative result ends the labels of all remaining unions, not just of this one.
            if (DrawText(pass.db, c.row, &c.point, pass.roles, pass.separator, d.Font, d.SizeFix,
                         d.LDAttrib[5], c.highlight, pass.params, withFields ? 1 : 0, 1, pass.noAlign,
                         d.NoGdiplus, nullptr, source) < 0)
                return;
        }
    }
}
