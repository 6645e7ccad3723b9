// The pens of one arc: fixed palette pens for flagged arcs, the default
// pen, or the render-key pens of the layer's drawing parameters with the
// record's width, colour and opacity applied.
#include <algorithm>
#include <cmath>

#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/layer_elements.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/render_params.h"

namespace {

constexpr uint32_t kFlagMark = 0x4;
// Two bits, and a test with this mask passes when either is set. The always-selected bit is also
// tested alone below, where options & 4 cannot hold it back: with that option a flag of 0x1 goes
// on to the style pens, while 0x20000 still takes a fixed pen.
constexpr uint32_t kFlagSelected = 0x20001;
constexpr uint32_t kFlagAlwaysSelected = 0x20000;
constexpr uint32_t kFlagErased = 0x10000000;
constexpr int kMaxArcPens = 100;

bool IsFullRange(const ArcPen& p) { return p.Range0 == INT32_MIN && p.Range1 == INT32_MAX; }

}  // namespace

int QemPaint::IsStyleScaleVisible(const ScaleDispControl& c) const
{
    ScaleControl control;
    control.control = c.Ctrl;
    control.first = c.MinDenomi;
    control.second = c.MaxDenomi;
    return IsScaleVisible(control);
}

const ArcPen* QemPaint::PaletteArcPen(int id) const
{
    return sysPalette_ ? sysPalette_->GetArcPen(id, true) : nullptr;
}

// Returns how many pens were written, at least 1, so out[0] can be read after any call. `out`
// needs room for kMaxArcPens entries. b->usedDefault tells callers whether the pens came from the
// render key (0) or not (1).
int QemPaint::ResolveArcPens(ArcPen* out, ArcStyleBinding* b, uint32_t options)
{
    const uint32_t f = b->Flag();
    const PolBrush* eraseBrush = GetPolBrush(200);
    const ArcPen* pen101 = PaletteArcPen(101);
    // The erased look: the background colour, the selection width.
    auto paintErased = [&](ArcPen& pen) {
        if (eraseBrush) pen.Color = eraseBrush->Color;
        if ((f & kFlagSelected) && pen101) pen.Width = pen101->Width;
    };
    auto fixedPen = [&](int id) {
        if (const ArcPen* p = PaletteArcPen(id))
            out[0] = *p;
        else
            out[0] = b->defaultPen;
        if ((f & kFlagErased) && eraseBrush) out[0].Color = eraseBrush->Color;
        b->usedDefault = 1;
        return 1;
    };

    // The mark look is tested first, so an arc both marked and selected takes pen 102.
    if (!b->otherLayer && !b->noMarkLook && (f & kFlagMark)) return fixedPen(102);
    if ((!(options & 4) && !b->noSelectionLook && (f & kFlagSelected)) || (f & kFlagAlwaysSelected)) {
        int id = 101;
        if (b->otherLayer && PaletteArcPen(103)) id = 103;
        return fixedPen(id);
    }

    // The default pen, with the erase and selection looks; `forceSelect`:
    // the selection always takes pen 101.
    auto defaultPen = [&](bool forceSelect) {
        out[0] = b->defaultPen;
        b->usedDefault = 1;
        if (options & 3) return 1;
        if (f & kFlagErased) {
            paintErased(out[0]);
        } else if (!b->otherLayer && (f & kFlagSelected)) {
            // Pen 100 keeps a selected arc looking unselected under options & 4. The forced form
            // is used when the key lookup yields no pens, and then pen 101 applies even with that
            // option.
            const int id = (!forceSelect && (options & 4)) ? 100 : 101;
            if (const ArcPen* p = PaletteArcPen(id)) out[0] = *p;
        }
        return 1;
    };

    if (b->styleFixed || !b->db || !b->params || b->fields[kArcRoleKey] < 0) return defaultPen(false);

    int32_t key = 0;
    ArcPen* found[kMaxArcPens];
    int n = 0;
    if (GetRenderKey(b->db, b->fields[kArcRoleKey], b->recordId, key)) {
        b->renderKey = key;
        n = b->params->FindArcPens(key, found, kMaxArcPens);
    }
    if (n <= 0) return defaultPen(true);

    std::vector<const ArcPen*> kept;
    kept.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (IsStyleScaleVisible(found[i]->ScaleDispControl)) kept.push_back(found[i]);
    // Remembered before the full-range pens are dropped: if every visible pen is full-range, all
    // of them go and this one is put back below.
    const ArcPen* firstVisible = kept.empty() ? nullptr : kept.front();
    if (kept.size() > 1) {
        // Walks from the back, so an erase does not shift the entries still to be tested.
        for (size_t i = kept.size(); i-- > 0;)
            if (IsFullRange(*kept[i])) kept.erase(kept.begin() + long(i));
    }
    if (kept.size() > 1) {
        // After sorting, kept[0] stays whatever its Order is, and later pens with Order 0 are
        // dropped: orders 0, 0, 1 leave 0, 1. The stable sort decides ties by the order in which
        // the pens were found.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const ArcPen* a, const ArcPen* c) { return CompareArcPenOrder(&a, &c) < 0; });
        // One base pen, then only the overlay strokes.
        for (size_t i = kept.size() - 1; i >= 1; --i)
            if (kept[i]->Order == 0) kept.erase(kept.begin() + long(i));
    }
    if (kept.empty()) kept.push_back(firstVisible ? firstVisible : found[0]);

    b->usedDefault = 0;
    QemDb* db = b->db;
    const int32_t record = b->recordId;
    auto cellPresent = [&](int32_t field) {
        if (field < 0) return false;
        QemDbCell cell;
        return db->GetCell(field, record, &cell, 10) != 0 && cell.value && !cell.isNull;
    };
    int written = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        ArcPen& pen = out[written++];
        pen = *kept[i];
        // The bare style is wanted here: the first pen leaves with its caption and range intact
        // and no record values applied.
        if (options & 1) return 1;
        pen.Caption[0] = 0;
        pen.Range0 = pen.Range1 = 0;
        if (cellPresent(b->fields[kArcRoleWidth]))
            pen.Width = float(db->GetValueDouble(b->fields[kArcRoleWidth], record, 10));
        // The colour field recolours the first pen alone; overlay strokes keep their own colours,
        // though width and opacity reach all pens.
        if (i == 0 && cellPresent(b->fields[kArcRoleColor])) {
            QemDbCell cell;
            db->GetCell(b->fields[kArcRoleColor], record, &cell, 10);
            const uint32_t v = db->GetValueColor(b->fields[kArcRoleColor], record, 10);
            // A CMYK field reads as its converted colour already.
            pen.Color = (cell.field && cell.field->cmyk) ? v : (v & 0xFFFFFF);
        }
        if (cellPresent(b->fields[kArcRoleOpacity])) {
            const double percent = db->GetValueDouble(b->fields[kArcRoleOpacity], record, 10);
            // The field holds a percentage: 50 gives 127.5, rounded to 128, and 150 is clamped to
            // 255. A result of 0 also sets style 5, GDI's PS_NULL.
            const int alpha = std::clamp(int(std::lround(percent * 255 / 100)), 0, 255);
            pen.Alpha = pen.Alpha2 = uint8_t(alpha);
            if (alpha == 0) pen.Style = (pen.Style & ~0xF) | 5;
        }
        if (!(options & 2) && (f & kFlagErased)) {
            // Painted over in the background colour, one pen only.
            b->usedDefault = 1;
            if (eraseBrush) pen.Color = eraseBrush->Color;
            if (f & kFlagSelected) {
                if (pen101) pen.Width = pen101->Width;
            } else if (ArcPenHasSymbolPat(pen) && pen.WidthCtrl == 0) {
                // With WidthCtrl 0 the symbol is sized by its Factor and not by Width, so the
                // plain erasing stroke takes the symbol's scaled height to cover it.
                pen.Width = float(ArcPenSymbolHeight(pen) * (pen.Factor > 0 ? pen.Factor : 1));
            }
            return 1;
        }
    }
    return written;
}
