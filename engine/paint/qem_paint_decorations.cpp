// Thematic charts on elements: for each Chart field that the layer's role
// shows, a pie or bar chart of the record's values at each element's
// anchor. Painting never writes to the layer or its databases.
#include <vector>

#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/chart_symbol.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_geom.h"

namespace {

// The skip bits drop an element before its record is read: kSkipped is tested for every element
// kind, kPolSkipped for polygons only. kWhiteOut turns drawing into erasing, and kChanged is
// tested once per pass in redraw mode.
constexpr uint32_t kSkipped = 0x2, kPolSkipped = 0x8, kWhiteOut = 0x10000000, kChanged = 0x20000000;

// The fields of Chart type (after links) that the role shows, with their
// resolved cells; the count kept.
int CollectChartFields(QemDb* db, int background, std::vector<int32_t>& indexes,
                       std::vector<QemDbCell>& cells)
{
    // The two vectors stay parallel: cells[n] belongs to the field at indexes[n]. Clearing them
    // first means a null database leaves both empty and returns 0, which ends the pass in
    // DrawChartPass.
    indexes.clear(), cells.clear();
    if (!db) return 0;
    for (int32_t i = 0; i < db->GetFieldCount(); ++i) {
        const QemDbField* f = db->GetField(i);
        // The type is tested after links, so a field that links to a Chart field also counts.
        // Background picks which of the two display keys must be set.
        if (!f || db->GetFieldTypeEx(i, 1, 10) != kFieldChart || !(background ? f->DispKeyB : f->DispKeyF))
            continue;
        QemDbCell cell;
        // A link that does not resolve to both a database and a field drops the field here, before
        // either vector grows.
        if (!db->ResolveFieldLink(i, &cell, 10) || !cell.db || !cell.field) continue;
        indexes.push_back(i);
        cells.push_back(cell);
    }
    return int(indexes.size());
}

// The placement record of a cell: only a Chart value of its full size.
const TextBoxValue* PlacementOf(const QemDbCell& cell, TextBoxValue& out)
{
    if (!cell.value || cell.isNull || !cell.field || cell.field->GetStorageCode() != kFieldChart)
        return nullptr;
    const int32_t size = cell.field->GetValueByteSize(cell.record);
    // The result points into the caller's out, so it lives only as long as that variable. Null
    // means there is no usable placement, and the element gets no chart.
    return TextBoxValue::Read(cell.value, size, out) ? &out : nullptr;
}

// One pass for element kind 1 arcs, 2 nodes, 3 polygons, 4 points.
void DrawChartPass(QemPaint& p, int kind, const uint8_t* group, int background)
{
    QemLayer* layer = p.GetPaintLayer();
    CDC* dc = p.GetSymbolDC();
    if (!layer || !group || !dc) return;
    int32_t count = 0;
    switch (kind) {
        case 1:
            count = layer->GetArcCountEx();
            break;
        case 2:
            count = layer->GetNodeCountEx();
            break;
        case 3:
            count = layer->GetPolCountEx();
            break;
        default:
            count = layer->GetPntCountEx();
            break;
    }
    if (count < 1) return;
    // In redraw mode one changed element of this kind is enough to let the pass run. The element
    // loop below does not test kChanged again.
    if (p.GetRedrawMode()) {
        const bool changed = kind == 1   ? layer->AnyArcWithFlag(kChanged)
                             : kind == 2 ? layer->AnyNodeWithFlag(kChanged)
                             : kind == 3 ? layer->AnyPolWithFlag(kChanged)
                                         : layer->AnyPntWithFlag(kChanged);
        if (!changed) return;
    }
    const LayerDisp* disp = p.GetLayerDisp(layer, kind, background);
    if (p.IsCancelled() || !disp || !group[3]) return;
    // Unions matter only when the layer display, the display mode and the layer itself all have
    // them. Working this out once saves a union lookup per element when they are off.
    const bool unions = disp->LDAttrib[6] && p.GetDispMode() && p.GetDispMode()->GetParams()->Union &&
                        layer->HasLiveUnions(kind);
    QemDb* db = layer->GetElmDb(kind);
    std::vector<int32_t> indexes;
    std::vector<QemDbCell> cells;
    if (CollectChartFields(db, background, indexes, cells) == 0) return;
    ElmStyleCache roles;
    std::vector<int32_t> fields;
    // Polygons skip this step and also the record scale check in the loop, which is the reader of
    // roles, so the two conditions must stay in step.
    if (kind != 3) p.CollectAttrFields(layer, kind, roles, fields, 100, background);
    for (size_t n = 0; n < indexes.size() && !p.IsCancelled(); ++n) {
        // The chart definition of the layer's own field wins; that of the linked field is the
        // fallback. The database is known to be non-null here because the collected field list was
        // not empty.
        const QemRawBlock* block = db->GetField(indexes[n])->GetChartDef();
        if (!block && cells[n].field) block = cells[n].field->GetChartDef();
        QemChartDef def;
        if (!block || !ChartDefFromBytes(block->bytes, def) || !def.Validate() ||
            !p.IsStyleScaleVisible(def.ScaleControl))
            continue;
        // A layer of unknown scale keeps its charts at their own size
        // rather than shrinking them to nothing.
        const double layerScale = p.GetLayerScaleDenomi();
        // With a layer scale of 10000 and a paint scale of 20000 the ratio is 0.5. SizeFix sets
        // factor to 1, but the symbol still receives the true ratio as a separate argument.
        const double ratio = p.GetScale() > 0 && layerScale > 0 ? layerScale / p.GetScale() : 1;
        const double factor = disp->SizeFix ? 1 : ratio;
        const bool clipped = layer->GetTextInScreen() && p.IsTextInScreen();
        ChartSymbol symbol;
        symbol.Setup(def, p.GetResolution(), factor, ratio, p.RotationDeg(),
                     clipped ? &p.GetTextScreenRect() : nullptr);
        // Element numbers start at 1 and count is included. One symbol serves all elements of the
        // field, so its values are set anew before each use.
        for (int32_t i = 1; i <= count; ++i) {
            // Cancelling is polled at elements 1, 257, 513 and so on, to keep the cost low. The
            // break leaves only this loop; the outer loop's own test then ends the pass.
            if ((i & 255) == 1 && p.IsCancelled()) break;
            _FPOINT anchor;
            uint32_t flag = 0;
            if (kind == 1) {
                const LayerArc* a = layer->GetArc(i);
                // Arcs and polygons are anchored at CP and are passed over when its z is 0. Nodes
                // and points use P and have no such test.
                if (!a || a->Status != 1 || a->CP.z == 0) continue;
                flag = a->Flag, anchor = a->CP;
            } else if (kind == 2) {
                const LayerNode* a = layer->GetNode(i);
                if (!a || a->Status != 1) continue;
                flag = a->Flag, anchor = a->P;
            } else if (kind == 3) {
                const LayerPol* a = layer->GetPol(i);
                if (!a || a->Status != 1 || (a->Flag & kPolSkipped) || a->CP.z == 0) continue;
                flag = a->Flag, anchor = a->CP;
            } else {
                const LayerPnt* a = layer->GetPnt(i);
                if (!a || a->Status != 1) continue;
                flag = a->Flag, anchor = a->P;
            }
            // Only the anchor is compared with the clip rectangle, so a chart anchored outside is
            // not drawn even if its body would reach inside.
            if ((flag & kSkipped) || ZuGeom::PointOutCode(anchor, p.GetMapClipRect()) != 0) continue;
            if (unions) {
                int32_t pilot = 0;
                // Of the elements in a union only the pilot carries a chart, which avoids one per
                // member. Elements in no union pass through.
                if (layer->FindUnionOf(kind, i, &pilot) > 0 && !pilot) continue;
            }
            POINT d;
            p.MapToDevice(anchor, d);
            QemDbCell cell;
            // The cell is resolved again for this element's record. After a link, cell.db and
            // cell.record can differ from db and i, so the chart values below must be read through
            // the cell.
            if (!db->GetCell(indexes[n], i, &cell, 10) || !cell.db) continue;
            TextBoxValue placement;
            const TextBoxValue* record = PlacementOf(cell, placement);
            if (!record) continue;
            if (kind != 3 && (p.CheckRecordScaleCtrl(db, roles, i, 0, 0) & 3) == 1) continue;
            // The shorter list sets the limit: three indexes and two names fill slots 0 and 1.
            // Both lists are fixed for the field, so each element overwrites the same slots and no
            // value carries over from the one before.
            for (size_t j = 0; j < def.FieldIndexes.size() && j < def.FieldNames.size(); ++j)
                symbol.SetValue(int(j), cell.db->GetValueDouble(def.FieldIndexes[j], cell.record, 10));
            const int alignment = record->Record().p26;
            if (flag & kWhiteOut) {
                RECT r;
                symbol.GetRect(r, d.x, d.y, record, alignment);
                // PatBlt takes a width and height, not corners: left 40 and right 100 give a width
                // of 60. The rectangle comes from the same anchor, placement and alignment that
                // Draw would use, so the erased area matches the chart.
                dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, WHITENESS);
            } else {
                symbol.Draw(dc, p.GetSymbolGdi(), d.x, d.y, record, alignment);
            }
        }
    }
}

}  // namespace

// The four entry points differ only in the kind number they pass, which selects the element list,
// the attribute database and the anchor.
void QemPaint::DrawArcCharts(const uint8_t* group, int background)
{
    DrawChartPass(*this, 1, group, background);
}
void QemPaint::DrawNodeCharts(const uint8_t* group, int background)
{
    DrawChartPass(*this, 2, group, background);
}
void QemPaint::DrawPolygonCharts(const uint8_t* group, int background)
{
    DrawChartPass(*this, 3, group, background);
}
void QemPaint::DrawPointCharts(const uint8_t* group, int background)
{
    DrawChartPass(*this, 4, group, background);
}
