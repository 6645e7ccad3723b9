/*
 * Resolves what a painter needs to draw a layer's elements: display settings, render parameters,
 * pens and brushes, field roles, render keys and visibility by scale. Settings come from the
 * display mode's entry for the layer when one applies, and otherwise from the layer itself or, for
 * wide-area codes with slave flags set, from a master layer. A record's value is turned into an
 * integer key, which picks a brush or point pattern from the render parameters, with the scale
 * controls choosing between several hits. The lookups share the painter's bound state (display
 * mode, project, current code, slot title, print mode), so their answers hold only while that
 * state stays the same.
 */
#include <cmath>
#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/value_record.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/layer_disp_mode.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/base/qem_scale_range.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_types.h"

namespace {

// Element kind (1 arc, 2 node, 3 polygon, 4 point, 5 cell) to its
// database slot (node 0, arc 1, polygon 2, point 3, cell 4); -1 none.
int DbSlot(int kind)
{
    switch (kind) {
        case 1:
            return 1;
        case 2:
            return 0;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return -1;
    }
}

// Half away from zero, or (floor) the floor at the value's decimals.
int32_t KeyFromReal(double v, bool floorMode, int decimals)
{
    // An infinity or NaN has no integer form, so it takes key 0 before any cast.
    if (!std::isfinite(v)) return 0;
    if (floorMode) {
        // Rounding to the shown decimals comes before the floor. With 2 decimals, 2.999 is shown
        // as 3.00 and gives key 3, where a bare floor would give 2; 2.994 is shown as 2.99 and
        // gives 2.
        const double f = std::pow(10.0, std::clamp(decimals, 0, 15));
        // The decimals the value is shown with decide what "floor" means.
        const double shown = std::round(v * f) / f;
        return int32_t(std::floor(shown));
    }
    // Negative values are mirrored so that halves move away from zero on both sides: 2.5 gives 3
    // and -2.5 gives -3.
    return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

bool QemPaint::IsWideAreaCode() const
{
    return currentCode_ == 801 || currentCode_ == 821 || currentCode_ == 899;
}

// Stricter than the code test alone: slave flags must be set too before lookups turn to the master
// layer or use a display mode that was not set explicitly.
bool QemPaint::WideAreaFallback() const { return IsWideAreaCode() && slaveFlags_ != 0; }

// The layer named by the slot title wins; the fixed title is tried when the slot title is empty or
// finds no layer. Null without a project or when neither exists, so callers test the result and
// keep the layer they were given.
QemLayer* QemPaint::GetWideAreaMaster() const
{
    if (!project_) return nullptr;
    if (QemLayer* layer = slotTitle_.isEmpty() ? nullptr : project_->FindLayer(slotTitle_)) return layer;
    return project_->FindLayer(QStringLiteral("_WVEC_"));
}

// Null tells callers to use settings stored on a layer. The layer's own title is tried first, and
// only wide-area codes go on to the slot title and then the fixed title.
LayerDispMode* QemPaint::GetLayerDispMode(QemLayer* layer) const
{
    if (!dispMode_ || !layer) return nullptr;
    if (!dispModeExplicit_ && !WideAreaFallback()) return nullptr;
    if (LayerDispMode* entry = dispMode_->FindLayerDispMode(layer->GetTitle())) return entry;
    if (!IsWideAreaCode()) return nullptr;
    if (!slotTitle_.isEmpty())
        if (LayerDispMode* entry = dispMode_->FindLayerDispMode(slotTitle_)) return entry;
    return dispMode_->FindLayerDispMode(QStringLiteral("_WVEC_"));
}

// The result may point at the painter's single dispCopy_, which a later call can overwrite, so use
// or copy it before asking for another record.
const LayerDisp* QemPaint::GetLayerDisp(QemLayer* layer, int kind, int second)
{
    const int slot = DbSlot(kind);
    if (slot < 0 || !layer) return nullptr;
    const LayerDisp* record = nullptr;
    if (LayerDispMode* mode = GetLayerDispMode(layer)) {
        // Two records are kept per slot, the second right after the first: polygons (kind 3, slot
        // 2) use indexes 4 and 5.
        record = &mode->Disps[size_t(2 * slot + (second ? 1 : 0))];
    } else {
        if (WideAreaFallback())
            if (QemLayer* master = GetWideAreaMaster()) record = master->GetLayerDisp(kind, second);
        if (!record) record = layer->GetLayerDisp(kind, second);
    }
    // The wide-area label colour goes into a copy: the stored record keeps
    // its own colour.
    if (record && currentCode_ == 801 && int32_t(settings_.WvecFontColor) >= 0) {
        // The whole record is copied first, so only the font colour differs from the stored one. A
        // colour that is negative as a signed number means no override.
        dispCopy_ = *record;
        dispCopy_.FontColor = settings_.WvecFontColor;
        return &dispCopy_;
    }
    return record;
}

// The project's parameters hide system ones of the same title; the system project is asked only
// when the project is absent or has no match.
RenderParams* QemPaint::FindParamsByTitle(const QString& title) const
{
    if (title.isEmpty()) return nullptr;
    if (project_)
        if (RenderParams* params = project_->FindRenderParams(title)) return params;
    if (QemMgr* system = QemMgr::GetSystemProject()) return system->FindRenderParams(title);
    return nullptr;
}

RenderParams* QemPaint::GetLayerRenderParams(QemLayer* layer, int kind) const
{
    const int slot = DbSlot(kind);
    if (slot < 0 || !layer) return nullptr;
    auto own = [&](QemLayer* l) -> RenderParams* {
        const QString* title = l->GetRenderTitle(kind);
        return title ? FindParamsByTitle(*title) : nullptr;
    };
    if (LayerDispMode* mode = GetLayerDispMode(layer)) {
        // Once a display mode entry exists, its title is final for kinds 1 to 4: an empty or
        // unknown title gives null and does not fall back to the layer's own. Cells (kind 5) still
        // read the layer's title.
        if (kind >= 1 && kind <= 4) return FindParamsByTitle(mode->RenderTitles[size_t(slot)]);
        return own(layer);
    }
    if (WideAreaFallback())
        if (QemLayer* master = GetWideAreaMaster()) return own(master);
    return own(layer);
}

void QemPaint::GetImageDispFlags(QemLayer* layer, int& on, int& level) const
{
    on = level = 0;
    // The fallback prefers the layer being painted over the argument, while the display mode is
    // searched by the argument's title. Only an explicit display mode counts here; the wide-area
    // fallback plays no part.
    QemLayer* bound = paintLayer_ ? paintLayer_ : layer;
    const LayerDispMode* mode =
        dispModeExplicit_ && dispMode_ && layer ? dispMode_->FindLayerDispMode(layer->GetTitle()) : nullptr;
    if (mode) {
        on = mode->BkImage.Disp;
        level = mode->BkImage.Level;
    } else if (bound) {
        on = bound->GetLayerImage().Disp;
        level = bound->GetLayerImage().Level;
    }
}

// Writes one byte per database field, bit 1 for the render key and bit 2 for the sub key, so a
// field serving as both holds 3. Returns the field count; on 0 the output is empty.
int QemPaint::GetElementDispFlags(QemLayer* layer, int kind, std::vector<uint8_t>& out) const
{
    out.clear();
    const int slot = DbSlot(kind);
    if (slot < 0 || !layer) return 0;
    QemLayer* source = layer;
    if (WideAreaFallback())
        if (QemLayer* master = GetWideAreaMaster()) source = master;
    QemDb* db = source->GetElmDb(kind);
    if (!db) return 0;
    const int32_t n = db->GetFieldCount();
    out.assign(size_t(n), 0);
    // The display mode entry describes the given layer's fields, so it is ignored once the
    // master's database has been taken as the source.
    const LayerDispMode* mode = source == layer ? GetLayerDispMode(layer) : nullptr;
    // Entries are matched to fields by index alone. If the counts differ, the indexes can't be
    // relied on and the database's own flags are used.
    if (mode && int32_t(mode->Fields[size_t(slot)].size()) == n) {
        for (int32_t i = 0; i < n; ++i) {
            const LayerDispField& f = mode->Fields[size_t(slot)][size_t(i)];
            out[size_t(i)] = uint8_t((f.RenderKey ? 1 : 0) | (f.RenderSubKey ? 2 : 0));
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const QemDbField* f = db->GetField(i);
            out[size_t(i)] = uint8_t((f && f->RenderKey ? 1 : 0) | (f && f->RenderSubKey ? 2 : 0));
        }
    }
    return n;
}

int QemPaint::CollectAttrFields(QemLayer* layer, int kind, ElmStyleCache& roles, std::vector<int32_t>& fields,
                                int capacity, int position)
{
    roles.Reset();
    fields.assign(size_t(std::max(capacity, 0)), -1);
    // The painter passes its print mode on: printed labels leave out the
    // fields marked hidden.
    const uint32_t mode = printMode_ ? 2 : 0;
    // Trims the list to the fields found and closes it with -1: with a capacity of 8 and 3 fields
    // found, the list ends up 4 long. A null mask means no per-field selection from a display
    // mode.
    auto classify = [&](QemLayer* source, const uint8_t* mask) {
        const int32_t n =
            source ? source->ClassifyDbFields(kind, roles, fields.data(), capacity, position, mask, mode, -1)
                   : 0;
        fields.resize(size_t(std::max(n, 0)));
        if (capacity > 0) fields.push_back(-1);
        return int(n);
    };
    const int slot = DbSlot(kind);
    if (!dispMode_ || (!dispModeExplicit_ && !WideAreaFallback()) || !layer) return classify(layer, nullptr);
    LayerDispMode* mode2 = dispMode_->FindLayerDispMode(layer->GetTitle());
    if (!mode2 && WideAreaFallback()) {
        mode2 = slotTitle_.isEmpty() ? nullptr : dispMode_->FindLayerDispMode(slotTitle_);
        if (!mode2) mode2 = dispMode_->FindLayerDispMode(QStringLiteral("_WVEC_"));
        if (QemLayer* master = GetWideAreaMaster()) return classify(master, nullptr);
    }
    if (mode2 && slot >= 0 && !mode2->Fields[size_t(slot)].empty()) {
        const auto& list = mode2->Fields[size_t(slot)];
        QemDb* db = layer->GetElmDb(kind);
        // Sized to the longer of the display mode's list and the database's fields, so indexing by
        // field stays in range. Fields beyond the list keep 0.
        std::vector<uint8_t> mask(std::max<size_t>(list.size(), size_t(db ? db->GetFieldCount() : 0)), 0);
        for (size_t i = 0; i < list.size(); ++i) mask[i] = position ? list[i].DispKeyB : list[i].DispKeyF;
        return classify(layer, mask.data());
    }
    return classify(layer, nullptr);
}

PolBrush* QemPaint::GetPolBrush(int id) const
{
    RenderParams* params = sysPalette_;
    return params ? params->GetPolBrush(id, true) : nullptr;
}

// A null result means the stock black pen was selected instead, so drawing still has a pen.
// Otherwise the new pen is selected and its handle returned.
HPEN QemPaint::SelectPen(int id)
{
    ArcPen* pen = sysPalette_ ? sysPalette_->GetArcPen(id, true) : nullptr;
    if (!pen) {
        if (dc_) dc_->SelectStockObject(BLACK_PEN);
        return nullptr;
    }
    HPEN handle = CreatePenFromArcPen(*pen, logPixels_);
    if (dc_) dc_->SelectObject(handle);
    return handle;
}

// An unknown id selects the hollow brush, so areas stay unfilled. If creating the brush fails, the
// device context keeps the brush it had.
HBRUSH QemPaint::SelectBrush(int id, int dither)
{
    PolBrush* brush = GetPolBrush(id);
    if (!brush) {
        if (dc_) dc_->SelectStockObject(NULL_BRUSH);
        return nullptr;
    }
    // Bit 1 asks for dithering and is dropped when printing; bit 2 carries the hatch magnification
    // setting.
    const int flags = (dither && !printMode_ ? 1 : 0) | (settings_.HatchMag ? 2 : 0);
    HBRUSH handle = CreateBrushFromPolBrush(brush, flags, resolutionRatio_);
    if (dc_ && handle) dc_->SelectObject(handle);
    return handle;
}

// Returns 1 with the key set, or 0 with the key untouched when there is no database, no cell or a
// null value.
int QemPaint::GetRenderKey(QemDb* db, int32_t field, int32_t record, int32_t& key) const
{
    if (!db) return 0;
    QemDbCell cell;
    if (!db->GetCell(field, record, &cell, 10) || !cell.value || cell.isNull || !cell.field) return 0;
    const QemDbField* f = cell.field;
    int32_t stored = 0;
    // A linked field yields its raw four stored bytes as the key, whatever its type, so this test
    // must come before the conversions by type.
    if (db->GetField(field) && db->GetField(field)->link.Status != 0) {
        std::memcpy(&stored, cell.value, 4);
        key = stored;
        return 1;
    }
    const QString floorKey = QStringLiteral("RenderKeyFloor");
    bool ok = false;
    // Only a setting that parses to exactly 1 turns floor mode on; other text leaves rounding in
    // force.
    const bool floorMode = FindKeyPairValue(&floorKey, db->GetKeyPairs()).trimmed().toInt(&ok) == 1 && ok;
    const int32_t base = f->GetBaseType();
    switch (base) {
        case kFieldString: {
            const QString text = db->GetValueText(field, record, 1).trimmed();
            if (f->Type == kFieldNumeric) {
                key = KeyFromReal(text.toDouble(), floorMode, f->Disp2);
            } else {
                // The leading decimal integer.
                int n = 0;
                // A sign counts only in first place: "-7b" gives -7 and "12-3" gives 12. Text with
                // no leading number gives key 0, still reported as a found key.
                while (n < text.size() &&
                       (text[n].isDigit() || (n == 0 && (text[n] == u'-' || text[n] == u'+'))))
                    ++n;
                key = text.left(n).toInt();
            }
            return 1;
        }
        case kFieldReal:
        case kFieldRotation: {
            double v = 0;
            std::memcpy(&v, cell.value, 8);
            key = KeyFromReal(v, floorMode, f->Disp2);
            return 1;
        }
        case kFieldBool:
        case kFieldMask: {
            uint8_t b = 0;
            std::memcpy(&b, cell.value, 1);
            key = b;
            return 1;
        }
        default:
            std::memcpy(&stored, cell.value, 4);
            key = stored;
            return 1;
    }
}

namespace {

// Of several entries, the first whose scale control admits the scale; else
// the first.
template <class Entry>
Entry* FirstVisible(const QemPaint& paint, Entry** list, int n)
{
    if (n <= 0) return nullptr;
    // A single entry is returned without a scale check, so scale controls only choose between
    // rivals and never leave a matched key without a style.
    if (n == 1) return list[0];
    for (int i = 0; i < n; ++i) {
        const ScaleDispControl& c = list[i]->ScaleDispControl;
        if (paint.IsStyleScaleVisible(c)) return list[i];
    }
    return list[0];
}

}  // namespace

PolBrush* QemPaint::FindBrushByRenderKey(QemDb* db, int32_t field, int32_t record, RenderParams* params) const
{
    int32_t key = 0;
    if (!params || !GetRenderKey(db, field, record, key)) return nullptr;
    PolBrush* list[100];
    return FirstVisible(*this, list, params->FindPolBrushes(key, list, 100));
}

PntPat* QemPaint::FindStyleByRenderKey(QemDb* db, int32_t field, int32_t record, RenderParams* params) const
{
    int32_t key = 0;
    if (!params || !GetRenderKey(db, field, record, key)) return nullptr;
    PntPat* list[100];
    return FirstVisible(*this, list, params->FindPntPats(key, list, 100));
}

// Returns a bit set: 1 the record has an active scale control, 2 that control admits the scale, 4
// there is no scale control field but there are fields besides the text attributes, 16 a text
// attribute was read, 32 one of them is visible. A record whose control is out of scale gives 1,
// and 3 when in scale.
int QemPaint::CheckRecordScaleCtrl(QemDb* db, const ElmStyleCache& roles, int32_t record, int count,
                                   int withTextAttribs) const
{
    if (!db) return 0;
    int state = 0;
    if (roles.scaleCtrl >= 0) {
        // A damaged table can link the role to a narrower field: read only a
        // whole record.
        QemDbField* field = nullptr;
        const void* v = db->GetValuePtr(roles.scaleCtrl, record, 1, &field);
        if (v && field && field->GetValueByteSize(record) >= int32_t(sizeof(DbScaleCtrlRecord))) {
            DbScaleCtrlRecord c;
            std::memcpy(&c, v, sizeof c);
            if (c.ctrl != 0) {
                state |= 1;
                if (IsScaleVisible(ScaleControl{c.ctrl, c.minDenomi, c.maxDenomi})) state |= 2;
            }
        }
    } else if (count > roles.textAttribCount) {
        state |= 4;
    }
    if (withTextAttribs) {
        for (int i = 0; i < roles.textAttribCount; ++i) {
            DbTextAttribRecord a;
            if (!ReadValueRecord(db, roles.textAttribs[size_t(i)], record, a)) continue;
            if (a.scale.ctrl == 0) {
                // An attribute without a control is visible at any scale. Both text bits are then
                // set and later attributes could add nothing, so the loop ends.
                state |= 16 | 32;
                break;
            }
            state |= 16;
            if (IsScaleVisible(ScaleControl{a.scale.ctrl, a.scale.minDenomi, a.scale.maxDenomi})) state |= 32;
        }
    }
    return state;
}

int QemPaint::CountStyleInParams(int kind, int32_t paramsId, int32_t styleId, int increment) const
{
    RenderParams* params = RenderParams::FromId(paramsId);
    if (!params) return 0;
    // The middle of the current scale range stands for the whole: limits of 1000 and 5000 test at
    // 3000. With scale control off, 0 is passed.
    const double scale = scaleControlOn_ ? (scaleUpper_ + scaleLower_) / 2 : 0;
    auto admits = [&](const ScaleDispControl& c) { return ScaleDispIsVisibleAt(c, scale); };
    auto bump = [&](auto& entries, auto brushOf) {
        // Searches from the back, so of overlapping ranges the last admitted entry takes the
        // count, and just that one. Both range ends are inclusive.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const auto& style = brushOf(*it);
            if (style.Range0 <= styleId && styleId <= style.Range1 && admits(style.ScaleDispControl)) {
                it->Usage += increment;
                return;
            }
        }
    };
    if (kind == 1) bump(params->ArcPens(), [](auto& e) -> const ArcPen& { return e.Pen; });
    if (kind == 3) bump(params->PolBrushes(), [](auto& e) -> const PolBrush& { return e.Brush; });
    if (kind == 4) bump(params->PntPats(), [](auto& e) -> const PntPat& { return e.Pattern; });
    // Says that the parameters were found, not that a style was counted: an unmatched id or
    // another kind also ends here.
    return 1;
}

int QemPaint::MatchRenderKey(const ElmDispFlags* filter, QemDb* db, int32_t record) const
{
    // Nothing to filter by lets the element through, and this is tested before the record number,
    // so even record 0 passes without a filter.
    if (!filter || !db || filter->field < 0) return 1;
    if (record <= 0) return 0;
    if (!filter->numeric) {
        const QString text = db->GetValueText(filter->field, record, 1).left(256);
        return text != filter->FilterText() ? 1 : filter->defaultValue;
    }
    return filter->MapValue(db->GetValueInt(filter->field, record));
}

// Ranges are tried in order with both ends inclusive, and the first hit fills the output and
// supplies the result from its own bytes. Without ranges the result is 1 and on a miss 0, both
// leaving the output untouched.
int QemPaint::MatchElmDispRange(const ElmDispFlags* ranges, QemDb* db, int32_t record, _ELMFONT& out) const
{
    if (!ranges || !db || ranges->field < 0) return 1;
    if (record <= 0) return 0;
    const int32_t v = db->GetValueInt(ranges->field, record);
    for (const _ELMFONT& f : ranges->fonts)
        if (f.Low() <= v && v <= f.High()) {
            out = f;
            int32_t on = 0;
            std::memcpy(&on, f.bytes + 8, 4);
            return on;
        }
    return 0;
}

// Calls nest: the current object is pushed even when it is already null, so each suspend needs its
// own resume to bring back the right one.
void QemPaint::SuspendGdiPlus()
{
    gdiStack_.push_back(gdi_);
    gdi_ = nullptr;
}

void QemPaint::ResumeGdiPlus()
{
    // A resume without a matching suspend changes nothing.
    if (gdiStack_.empty()) return;
    gdi_ = gdiStack_.back();
    gdiStack_.pop_back();
}
