// The label pass of arcs (code 121): vertex coordinate and height texts,
// then each arc's label at the middle of its longest visible piece (or at
// its label point), written along the arc in the text-along-the-line mode,
// or spaced along it as a curved annotation; the arcs of a union in view
// are labelled once.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_clip.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/curved_text_painter.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/value_record.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_geom.h"

namespace {

// Bits of an arc's Flag: hidden arcs are skipped, erased ones are passed on to DrawText as such,
// and a redraw takes only the changed ones.
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kErased = 0x10000000;
constexpr uint32_t kChanged = 0x20000000;
constexpr double kPi = 3.141592653589793;

// A label candidate of a union member.
struct ArcUnionCandidate {
    // Candidates are kept by value until the arc loop has ended, because the choice within a union
    // needs every member that came into view.
    int32_t arc = 0;
    _FPOINT point;
    double length = 0;
    int hasLength = 0;
    uint32_t flag = 0;
    int chosen = 0;
};

}  // namespace

// Gives the factors that turn coordinate differences into comparable lengths. At latitude 60 fx is
// 0.5, so two degrees of longitude weigh as much as one of latitude. Layers not in degrees keep 1
// and 1.
void QemPaint::ArcUnitFactors(const LayerArc& arc, double& fx, double& fy) const
{
    fx = fy = 1;
    // Degrees of longitude shrink with the cosine of the latitude.
    if (paintLayer_ && paintLayer_->IsDegree()) {
        // One latitude, the middle of the arc's extent, serves the whole arc. A latitude that is
        // not finite, or is at or beyond a pole, leaves fx at 1, so the factor never becomes zero
        // or negative.
        const double lat = (arc.Extent.y0 + arc.Extent.y1) / 2;
        if (std::isfinite(lat) && std::abs(lat) < 90) fx = std::cos(lat * kPi / 180);
    }
}

// Cuts the arc to the view, measures each visible piece and takes the point halfway along the
// longest. Returns 1 when a piece of positive length exists; otherwise 0, with point, angle and
// the table entry left as they were. Each output pointer may be null. middles is appended to, not
// cleared, so the caller empties it, and vertexTable must reach up to index.
int QemPaint::FindArcLabelPoint(int32_t index, _FPOINT* point, int32_t* vertexTable, double* angle,
                                std::vector<_FPOINT>* middles)
{
    if (!paintLayer_) return 0;
    const LayerArc* arc = paintLayer_->GetArc(index);
    if (!arc || arc->Count < 2 || !arc->AP) return 0;
    double fx, fy;
    ArcUnitFactors(*arc, fx, fy);
    // The two lists are members reused from call to call and run in parallel: vertex[i] belongs to
    // list[i]. Their contents last only until the next call.
    std::vector<_FPOINT>& list = arcPieces_;
    std::vector<int32_t>& vertex = arcPieceVertex_;
    list.clear();
    vertex.clear();
    ClipRun run;
    // A nonzero z in the first corner marks a turned view, which is cut by the corner ring instead
    // of the upright rectangle.
    const bool rotated = viewCorners_[0].z != 0;
    for (int k = 0; k + 1 < arc->Count; ++k) {
        const size_t before = list.size();
        if (rotated)
            run.AddSegmentInRing(arc->AP[k], arc->AP[k + 1], viewCorners_, list);
        else
            run.AddSegmentInRect(arc->AP[k], arc->AP[k + 1], mapClip_, list);
        // The last point a segment adds gets k + 1, those before it get k. A point from which the
        // piece runs on along segment k thus carries k, even where it is a cut point rather than a
        // vertex.
        for (size_t i = before; i < list.size(); ++i) vertex.push_back(i + 1 == list.size() ? k + 1 : k);
    }
    auto length = [&](const _FPOINT& a, const _FPOINT& b) {
        return std::hypot((b.x - a.x) * fx, (b.y - a.y) * fy);
    };
    double best = 0;
    bool found = false;
    size_t i = 0;
    // Each round takes one run [start, end) and steps over the break entry after it. At most 100
    // runs are looked at, empty ones included.
    for (int pieces = 0; i < list.size() && pieces < 100; ++pieces) {
        const size_t start = i;
        while (i < list.size() && !IsPieceBreak(list[i])) ++i;
        const size_t end = i;
        if (i < list.size()) ++i;
        double total = 0;
        for (size_t m = start; m + 1 < end; ++m) total += length(list[m], list[m + 1]);
        // Drops empty runs, single points and pieces without extent, and also a total that is not
        // a number, which a plain total <= 0 would let through.
        if (!(total > 0)) continue;
        // The point at half the piece's length.
        double walked = 0;
        size_t segment = start;
        _FPOINT middle = list[start];
        for (size_t m = start; m + 1 < end; ++m) {
            const double l = length(list[m], list[m + 1]);
            // The l > 0 test keeps repeated points from dividing by zero. With lengths 3 and 5 the
            // half is 4: the first segment ends at 3, so the second is taken with t = (4 - 3) / 5
            // = 0.2.
            if (l > 0 && walked + l >= total / 2) {
                const double t = (total / 2 - walked) / l;
                // The fraction t comes from scaled lengths but is applied to the raw coordinates,
                // so the point stays in map units. Its z is set to 0.
                middle = _FPOINT(list[m].x + t * (list[m + 1].x - list[m].x),
                                 list[m].y + t * (list[m + 1].y - list[m].y), 0);
                segment = m;
                break;
            }
            walked += l;
        }
        if (middles) middles->push_back(middle);
        // Strictly greater, so the first of equally long pieces keeps the label.
        if (total > best) {
            best = total;
            found = true;
            if (point) *point = middle;
            // Stores the index of the arc vertex at which the segment holding the middle begins.
            if (vertexTable) vertexTable[index] = vertex[segment];
            if (angle)
                *angle = ZuGeom::LineAngleHalfPi((list[segment + 1].x - list[segment].x) * fx,
                                                 (list[segment + 1].y - list[segment].y) * fy);
        }
    }
    return found ? 1 : 0;
}

// The table holds the segment found by cutting the arc, so it is pointless when labels sit at the
// label point, and is needed only if the rotation field is calculated from that name.
bool QemPaint::WantsDegCenterPosTable(const QemDb* db, int32_t rotationField, bool atLabelPoint)
{
    if (!db || atLabelPoint || rotationField < 0) return false;
    const QemDbField* field = db->GetField(rotationField);
    // The plain name is part of its 180 and 360 forms.
    return field && field->IsCalculated() && field->GetCalcText().contains(QStringLiteral("$DegCenterPos"));
}

// Writes coordinates, height or both at each vertex in view. LDAttrib[0] turns on the coordinates
// and LDAttrib[1] the height. The DC's font, colour and alignment are put back at the end, and
// cancelling leaves the loop rather than the function so that this still happens.
void QemPaint::DrawArcVertexTexts(const LayerDispFields& d, ArcStyleBinding& binding)
{
    QemLayer* layer = paintLayer_;
    QemDb* db = binding.db;
    if (!dc_) return;
    ElmStyleCache noRoles;
    LOGFONTW lf = d.Font;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    // The font is stated for 96 dpi; at 192 dpi a height of -12 becomes -24.
    lf.lfHeight = int32_t(lf.lfHeight * dpi / 96);
    lf.lfWidth = int32_t(lf.lfWidth * dpi / 96);
    HFONT font = CreateFontIndirectW(lf);
    // If the font cannot be made, the one already in the DC is used and there is nothing to
    // restore or delete.
    HFONT previous = font ? dc_->SelectObject(font) : nullptr;
    const COLORREF previousColour = dc_->SetTextColor(d.FontColor & 0xFFFFFF);
    const int previousAlign = int(dc_->GetTextAlign());
    dc_->SetBkMode(TRANSPARENT);
    const int digits = sysEnv_ ? sysEnv_->LengthDecimal : 2;
    const int32_t count = layer->GetArcCountEx();
    ArcPen pens[100];
    for (int32_t j = 1; j <= count; ++j) {
        // Polls at arcs 1, 1025, 2049 and so on, which keeps the cost of the check low.
        if ((j & 1023) == 1 && IsCancelled()) break;
        const LayerArc* arc = layer->GetArc(j);
        if (!arc || arc->Status != 1 || (arc->Flag & kHidden) || arc->Count < 1 || !arc->AP) continue;
        if (redrawMode_ && !(arc->Flag & kChanged)) continue;
        if (ZuGeom::RectOutside(arc->Extent, mapClip_) || !MatchRenderKey(displayFilter_, db, j)) continue;
        // 1 hides the record and 0 leaves the decision to the scale range of the arc's first pen.
        // Other results draw it without asking the style.
        const int s = CheckRecordScaleCtrl(db, noRoles, j, 0, 0);
        if (s == 1) continue;
        if (s == 0) {
            binding.recordId = j;
            binding.record = arc;
            ResolveArcPens(pens, &binding, 0);
            if (!IsStyleScaleVisible(pens[0].ScaleDispControl)) continue;
        }
        for (int k = 0; k < arc->Count; ++k) {
            const _FPOINT& v = arc->AP[k];
            // A nonzero code means the vertex lies outside the clip rectangle. The test is made
            // per vertex, as an arc partly in view has vertices on both sides.
            if (ZuGeom::OutCode(v.x, v.y, mapClip_)) continue;
            QString text;
            if (d.LDAttrib[0]) {
                // Only the printed numbers are converted to paper coordinates; the position below
                // is still taken from v.
                _FPOINT shown = v;
                if (layer->IsPaper()) layer->DataToPaper(v, shown);
                layer->FormatPoint(text, shown, 0, digits, 0, 0);
            }
            if (d.LDAttrib[1]) {
                QString height;
                layer->FormatHeight(height, v.z, 0, 0);
                if (d.LDAttrib[0]) text += u' ';
                text += height;
            }
            POINT at;
            MapToDevice(v, at);
            // The first text stands up and right of its vertex, the last down and left, so they do
            // not cover each other on a closed arc. An arc of one vertex counts as the first.
            const UINT align = k == 0                ? (TA_LEFT | TA_BASELINE)
                               : k + 1 == arc->Count ? (TA_RIGHT | TA_TOP)
                                                     : (TA_CENTER | TA_BASELINE);
            dc_->SetTextAlign(align);
            dc_->TextOut(at.x, at.y, text);
        }
    }
    dc_->SetTextAlign(UINT(previousAlign));
    dc_->SetTextColor(previousColour);
    // The old font goes back in before the delete, since GDI must not delete a font that is still
    // selected.
    if (previous) dc_->SelectObject(previous);
    if (font) DeleteObject(font);
}

// Runs the label pass. Each arc that passes the filters takes one way: curved annotation, storage
// as a union candidate, text along the arc, or straight text at one or more points. Curved
// annotation comes first, so such arcs never reach the unions. The stored unions are drawn after
// the arc loop, when their members in view are known.
void QemPaint::DrawArcLabels(const LayerDispFields& d, ArcStyleBinding& binding, int other, int lineOn,
                             RenderParams* params)
{
    QemLayer* layer = paintLayer_;
    QemDb* db = binding.db;
    if (!layer || !dc_) return;
    if (d.LDAttrib[0] || d.LDAttrib[1]) DrawArcVertexTexts(d, binding);

    ElmStyleCache roles;
    std::vector<int32_t> fields;
    fields.reserve(100);
    const int textFields = CollectAttrFields(layer, 1, roles, fields, 100, other);
    // Id and length labels are wanted at any size; text from fields also needs the label size to
    // be visible at this scale.
    const bool labels = d.LDAttrib[7] || d.LDAttrib[2] ||
                        ((textFields >= 1 || roles.textAttribCount > 0 || roles.noteCount > 0) &&
                         IsLabelSizeVisible(roles, d.SizeFix, d.Font));
    if (!labels || IsCancelled()) return;
    TextPainter* text = textPainter_.get();
    // Undoes the clip set below on every way out of the function, including when no clip was set.
    struct ResetClip {
        TextPainter* text;
        ~ResetClip()
        {
            if (text) text->ResetClip();
        }
    } resetClip{text};
    if (text && layer->GetTextInScreen() && textInScreen_) text->SetClipRect(textScreenRect_);

    const COLORREF previousColour = dc_->SetTextColor(d.FontColor & 0xFFFFFF);
    dc_->SetTextAlign(TA_LEFT | TA_TOP);
    dc_->SetBkMode(TRANSPARENT);
    // The curved mode needs all three fields as well as the database switch, which counts as on
    // when the key is absent.
    const bool curved = db && db->GetKeyPairInt(QStringLiteral("曲線注記"), 1) != 0 &&
                        db->FindField(QStringLiteral("字隔")) >= 0 &&
                        db->FindField(QStringLiteral("オフセット")) >= 0 &&
                        db->FindField(QStringLiteral("表示位置")) >= 0;
    const int32_t spacingField = curved ? db->FindField(QStringLiteral("字隔")) : -1;
    const int32_t offsetField = curved ? db->FindField(QStringLiteral("オフセット")) : -1;
    const int32_t positionField = curved ? db->FindField(QStringLiteral("表示位置")) : -1;
    const bool alongLine = lineOn && d.LDShape[4];
    const int lineTextAlign = alongLine && db ? db->GetKeyPairInt(QStringLiteral("LineTextAlign"), 1) : 1;
    const DispModeParams* modeParams = dispMode_ ? dispMode_->GetParams() : nullptr;
    const bool unionsOn = d.LDAttrib[6] && modeParams && modeParams->Union && layer->HasLiveUnions(1);
    // The layer's own key wins; its general setting is only the default.
    const int noAlign = layer->GetKeyPairInt(QStringLiteral("@NoArcTextAlign"), layer->GetNoTextAlign());
    const QString separator = sysEnv_ ? sysEnv_->Separator : QStringLiteral(" ");
    const QString* joiner = d.Horzontal ? &separator : nullptr;
    const bool rotatedView = viewCorners_[0].z != 0;
    const uint32_t mode = printMode_ ? 2 : 0;
    std::map<int32_t, std::vector<ArcUnionCandidate>> unions;
    std::vector<_FPOINT> middles;

    // The result holds pointers to length, angle and the field list, so these must outlive the
    // draw call it is passed to. Without fields the label can still show the id and the length.
    auto source = [&](const _FPOINT& at, const double* length, const double* angle, bool withFields) {
        LabelTextSource s;
        s.showId = d.LDAttrib[7];
        s.length = length;
        s.fields = withFields ? fields.data() : nullptr;
        s.mode = mode;
        s.point = at;
        s.arcAngle = angle;
        return s;
    };
    auto straight = [&](int32_t j, const _FPOINT& at, const double* length, const double* angle,
                        uint32_t flag, bool withFields) {
        return DrawText(db, j, &at, roles, joiner, d.Font, d.SizeFix, d.LDAttrib[5], (flag & kErased) ? 1 : 0,
                        params, withFields ? 1 : 0, 0, noAlign, d.NoGdiplus, nullptr,
                        source(at, length, angle, withFields));
    };
    // The label written along the arc, in the layer's text-along-the-line mode.
    auto along = [&](int32_t j, const LayerArc& arc, const double* length) {
        if (ZuGeom::RectOutside(arc.Extent, mapClip_)) return;
        QString label;
        int flags = 0;
        const LabelTextSource s = source(arc.AP[0], length, nullptr, true);
        if (!layer->BuildAttrHtml(j, s.point, s.showId, 0, 0, nullptr, length, db, s.fields, &flags,
                                  &separator, mode, label) ||
            label.isEmpty())
            return;
        DrawArcTextAlong(db, j, arc, roles, label, d, lineTextAlign);
    };

    const int32_t count = layer->GetArcCountEx();
    // The $DegCenterPos table: this pass's own, on the layer (where the
    // field calculator reads it) until the pass ends or stops. Its first
    // entry is the used arc count, which the layer checks it against.
    const int32_t tableArcs = layer->GetUsedCount(kElmArc);
    std::vector<int32_t> segments;
    if (WantsDegCenterPosTable(db, roles.rotation, d.LDAttrib[4] != 0)) {
        // Entry 0 is taken by the count, so arc j sits at index j. A value of -1 means no segment
        // has been found for that arc.
        segments.assign(size_t(std::max(tableArcs, 0)) + 1, -1);
        segments[0] = tableArcs;
    }
    // Declared after segments and so destroyed before it: the member pointer is cleared while the
    // vector still exists. The vector must not be resized from here on, as its data pointer has
    // been handed out.
    struct HandOver {
        const int32_t*& slot;
        ~HandOver() { slot = nullptr; }
    } handOver{degCenterPos_};
    degCenterPos_ = segments.empty() ? nullptr : segments.data();
    int32_t* const segmentTable = segments.empty() ? nullptr : segments.data();
    // With no table wanted the scope receives a null layer and a null table.
    const QemLayer::LabelSegmentScope onLayer(segmentTable ? layer : nullptr, segmentTable, segments.size());
    ArcPen pens[100];
    for (int32_t j = 1; j <= count; ++j) {
        if ((j & 127) == 1 && IsCancelled()) break;
        const LayerArc* arc = layer->GetArc(j);
        if (!arc || arc->Status != 1 || (arc->Flag & kHidden) || arc->Count < 2 || !arc->AP) continue;
        if (redrawMode_ && !(arc->Flag & kChanged)) continue;
        // Only the fast modes reject an arc by its extent here; the curved and along-the-line
        // branches make the same test themselves.
        if ((settings_.FastPaint || settings_.FastPrint) && ZuGeom::RectOutside(arc->Extent, mapClip_))
            continue;
        _ELMFONT range;
        if (!MatchElmDispRange(displayFilter_, db, j, range)) continue;
        const int s = CheckRecordScaleCtrl(db, roles, j, textFields, 1);
        // Bits 0x33 mean the record has its own answer, and then one of 0x26 must be set to draw.
        // So 1 is skipped and 2 is drawn without the style test, while 4 lies outside 0x33 and
        // goes on to the pens.
        if (s & 0x33) {
            if (!(s & 0x26)) continue;
        } else {
            binding.recordId = j;
            binding.record = arc;
            ResolveArcPens(pens, &binding, 0);
            if (!IsStyleScaleVisible(pens[0].ScaleDispControl)) continue;
        }

        if (curved) {
            if (ZuGeom::RectOutside(arc->Extent, mapClip_)) continue;
            QString label;
            int flags = 0;
            // The id flag and the length are passed as 0 and null, so a curved annotation shows
            // field text only. An empty label skips the arc.
            if (!layer->BuildAttrHtml(j, arc->AP[0], 0, 0, 0, nullptr, nullptr, db, fields.data(), &flags,
                                      &separator, mode, label) ||
                label.isEmpty())
                continue;
            const double spacing = db->GetValueDouble(spacingField, j);
            const double offset = db->GetValueDouble(offsetField, j);
            const QString position = db->GetValueText(positionField, j, 1).left(255);
            DrawTextAlongLine(arc->AP, arc->Count, label, roles, std::isfinite(spacing) ? spacing : 0,
                              std::isfinite(offset) ? offset : 0, position, db, j, d.Font);
            continue;
        }

        _FPOINT at;
        double angle = 0;
        // FindArcLabelPoint only appends, so the previous arc's points have to go first.
        middles.clear();
        const bool atLabelPoint = d.LDAttrib[4] != 0;
        if (atLabelPoint) {
            if (!layer->GetArcCP(j, &at, nullptr, &angle, 0)) continue;
            // In this mode a label point outside the view gets no label. The rectangle is tested
            // first, and a turned view also needs the corner ring.
            if (settings_.TextOverPrintMode > 0) {
                if (ZuGeom::OutCode(at.x, at.y, mapClip_)) continue;
                if (rotatedView && ZuGeom::PointInRing(at, viewCorners_, 5) < 0) continue;
            }
        } else if (!FindArcLabelPoint(j, &at, j <= tableArcs ? segmentTable : nullptr, &angle,
                                      settings_.MultiArcId ? &middles : nullptr)) {
            continue;
        }
        double length = 0;
        const bool hasLength = d.LDAttrib[2] && layer->GetArcLength(j, length, nullptr);
        // Null stands for no length, so a length that could not be computed is left out instead of
        // being shown as 0.
        const double* lengthShown = hasLength ? &length : nullptr;

        if (unionsOn) {
            int32_t pilot = 0;
            const int32_t u = layer->FindUnionOf(1, j, &pilot);
            // Arcs in no union fall through and are labelled on their own.
            if (u > 0) {
                unions[u].push_back(
                    ArcUnionCandidate{j, at, length, hasLength ? 1 : 0, arc->Flag, pilot ? 1 : 0});
                continue;
            }
        }
        if (alongLine) {
            along(j, *arc, lengthShown);
            continue;
        }
        // One label for each visible piece; at a label point there is only the one position.
        if (settings_.MultiArcId && !atLabelPoint) {
            for (const _FPOINT& m : middles)
                if (straight(j, m, lengthShown, &angle, arc->Flag, true) < 0) break;
        } else if (straight(j, at, lengthShown, &angle, arc->Flag, true) < 0) {
            break;
        }
    }

    std::vector<LabelPointCandidate> points;
    // The map is ordered, so unions are drawn by rising number. After a cancelled arc loop the
    // check here stops this one too.
    for (auto& [u, candidates] : unions) {
        if (IsCancelled()) break;
        const LayerUnion* group = layer->GetUnion(1, u);
        if (!group || group->Status != 1 || candidates.empty()) continue;
        if (alongLine) {
            // Candidates were added in arc order, so the front one is the member in view with the
            // lowest index, and the union's text runs along that arc alone.
            const ArcUnionCandidate& c = candidates.front();
            if (const LayerArc* arc = layer->GetArc(c.arc))
                along(c.arc, *arc, c.hasLength ? &c.length : nullptr);
            continue;
        }
        points.clear();
        for (const ArcUnionCandidate& c : candidates)
            points.push_back(LabelPointCandidate{c.chosen, c.point.x, c.point.y});
        // The result is an index into candidates, which works because points is filled in the same
        // order.
        const int chosen = ChooseLabelPoint(points.data(), int(points.size()), group->Pilot);
        for (size_t k = 0; k < candidates.size(); ++k) {
            const ArcUnionCandidate& c = candidates[k];
            // Only the chosen member carries the field text; the others are drawn without it and
            // show at most their id and length.
            if (straight(c.arc, c.point, c.hasLength ? &c.length : nullptr, nullptr, c.flag,
                         int(k) == chosen) < 0)
                break;
        }
    }
    dc_->SetTextColor(previousColour);
}

// Builds one arc's font, size, rotation and colour from the layer's settings, lets the record's
// own values override them, and writes the label along all its vertices in device coordinates. The
// label is dropped if a font or colour filter rejects it or the text is too small.
void QemPaint::DrawArcTextAlong(QemDb* db, int32_t j, const LayerArc& arc, const ElmStyleCache& roles,
                                const QString& label, const LayerDispFields& d, int lineTextAlign)
{
    LOGFONTW lf = d.Font;
    uint32_t decoration = 0;
    DbFontFaceRecord face;
    if (ReadValueRecord(db, roles.font, j, face)) {
        // The replacement starts as a copy of the record, so whatever the filter leaves alone
        // keeps its value.
        DbFontFaceRecord replaced = face;
        FilterFont(&face, replaced);
        if (replaced.marker) return;
        lf = replaced.font;
        // The face name comes from a database record and may fill the whole array, so its last
        // character is forced to be the terminator.
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        decoration = replaced.flags;
    }
    DbTextSizeRecord size;
    if (ReadValueRecord(db, roles.textSize, j, size)) {
        DbTextSizeRecord replaced = size;
        FilterTextSize(&size, replaced);
        const double dpi = logPixels_ > 0 ? logPixels_ : 96;
        // Sizes are in millimetres: an H of 25.4 at 96 dpi gives -96, where the minus sign asks
        // GDI for character height instead of cell height. The width uses half of W, so 25.4 gives
        // 48.
        lf.lfHeight = int32_t(-(replaced.H / 25.4 * dpi));
        lf.lfWidth = int32_t(std::abs(replaced.W / 2 / 25.4 * dpi));
    }
    // Text that is not of fixed size follows the layer's scale: with layerScale_ twice textScale_,
    // a height of -10 becomes -20. Both must be positive, which also rules out a division by zero.
    if (!d.SizeFix && textScale_ > 0 && layerScale_ > 0) {
        lf.lfHeight = int32_t(RoundToInt(lf.lfHeight * layerScale_ / textScale_));
        lf.lfWidth = int32_t(RoundToInt(lf.lfWidth * layerScale_ / textScale_));
    }
    // Text of two pixels or less is not drawn. This comes after scaling, so it judges the final
    // size.
    if (std::abs(lf.lfHeight) <= 2) return;
    double angle = roles.rotation >= 0 ? db->GetValueDouble(roles.rotation, j) : 0;
    if (!std::isfinite(angle)) angle = 0;
    // Without a colour field the label takes the colour the DC holds, which DrawArcLabels set from
    // the layer.
    uint32_t colour = dc_->GetTextColor();
    if (roles.color >= 0) {
        const QemDbField* field = db->GetField(roles.color);
        const uint32_t v = db->GetValueColor(roles.color, j);
        // CMYK fields need converting; for others the top byte is masked off, as a COLORREF uses
        // only the lower three.
        colour = field && field->cmyk ? CmykToColorRef(v) : (v & 0xFFFFFF);
    }
    if (FilterColor(colour)) return;
    // The whole arc is converted, not just the part in view, so the text is laid out over its full
    // course.
    std::vector<POINT> points(size_t(arc.Count));
    for (int k = 0; k < arc.Count; ++k) MapToDevice(arc.AP[k], points[size_t(k)]);
    const COLORREF previous = dc_->SetTextColor(colour & 0xFFFFFF);
    {
        CurvedTextPainter painter;
        painter.Begin(dc_, GetSymbolGdi(), &lf, decoration, angle, lineTextAlign);
        painter.SetText(label);
        painter.DrawAlong(points.data(), int(points.size()));
    }
    // The next arc without a colour of its own reads its default from the DC, so leaving this
    // one's colour in place would pass it on.
    dc_->SetTextColor(previous);
}
