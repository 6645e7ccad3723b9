// The labels of a layer's grid cells (pass 523): a text at the centre of
// each existing cell in view, with a purple dot and a ring around selected
// cells, and nothing at all when the grid is too dense to read.
#include <algorithm>
#include <cmath>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/label_text_state.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"

namespace {

// Red and blue are both 0x80, so the value reads the same in RGB and BGR order.
constexpr COLORREF kCellPurple = 0x800080;

// The cell display record's switches: the column and row first, parts
// joined by the project's separator, a dot at each labelled cell.
bool CellNumberSwitch(const LayerDispFields& d) { return d.LDAttrib[7] != 0; }
bool SeparatorSwitch(const LayerDispFields& d) { return d.Horzontal != 0; }
bool DotSwitch(const LayerDispFields& d) { return d.LDShape[0] != 0; }

}  // namespace

// Runs cheap refusals first, then measures how many cells the view would show, and only then walks
// the cells. Device objects are created after the last early return, so no return path has to
// release them.
void QemPaint::DrawCellGrid(const uint8_t* group, int background, int code)
{
    QemLayer* layer = paintLayer_;
    if (IsCancelled() || !group || !group[0] || !layer || !dc_) return;
    const int32_t columns = layer->GetGridColumns(), rows = layer->GetGridRows();
    const int32_t cells = layer->GetUsedCount(kElmCell);
    if (cells <= 0 || columns <= 0 || rows <= 0) return;
    // Mode 1 limits the labels to selected cells in either pass, mode 2 only when background is 0.
    // The ring is then left out, since every cell drawn is a selected one.
    const bool selectionOnly = selMarkMode_ == 1 || (selMarkMode_ == 2 && background == 0);
    const LayerDisp* disp = GetLayerDisp(layer, 5, background);
    if (!disp || code != 523) return;

    ZuRotRect rect;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!layer->GetRotRect(rect) || !(rect.width > 0) || !(rect.height > 0)) return;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0;
    const FRect virtualSource(0, 0, 1000, 1000);
    FRect win;
    double zoom = 0;
    if (!CalcRectPlacement(&rect, 0, rect.angle, &virtualSource, &win, &zoom,
                           layer->GetProjectionFlag() == 0 && mercatorView ? 1 : 0))
        return;
    // The window is measured against the 1000 by 1000 virtual source, so it gives thousandths of
    // the grid: 200 columns with a window from 250 to 500 make 50 columns in view.
    const int64_t cx = int64_t(double(columns) * (win.x1 - win.x0) / 1000);
    const int64_t cy = int64_t(double(rows) * (win.y1 - win.y0) / 1000);
    const int px = std::max(1, settings_.HMeshTextPX), py = std::max(1, settings_.HMeshTextPY);
    // Each label needs px by py pixels. With a clip 800 wide and px 40, 20 columns still pass and
    // 21 suppress all labels; the row count must stay below its own quotient.
    if (cx <= 0 || cy <= 0 || cx > int64_t(clip_.Width() / px) || cy >= int64_t(clip_.Height() / py)) return;

    ElmStyleCache roles;
    std::vector<int32_t> fields;
    CollectAttrFields(layer, 5, roles, fields, 100, background);
    const bool hasFields = !fields.empty() && fields[0] >= 0;
    if (!CellNumberSwitch(*disp) && !hasFields && !DotSwitch(*disp)) return;
    // The list is passed on as a bare pointer without a length, so it has to end in -1, even when
    // it is empty.
    if (fields.empty() || fields.back() >= 0) fields.push_back(-1);

    FRect extent;
    if (!layer->GetExtent(extent)) return;
    const double dx = extent.Width() / columns, dy = extent.Height() / rows;
    if (!(dx > 0) || !(dy > 0)) return;
    FRect v;
    view_.GetBounds(v);
    // The ranges include both ends: with the extent starting at 0, dx 10 and a view from 25 to 47,
    // columns 2 to 4 are kept. A view wholly beside the grid leaves last below first, and every
    // cell is skipped.
    const int64_t firstCol = std::max<int64_t>(0, int64_t(std::floor((v.x0 - extent.x0) / dx)));
    const int64_t firstRow = std::max<int64_t>(0, int64_t(std::floor((v.y0 - extent.y0) / dy)));
    const int64_t lastCol = std::min<int64_t>(columns - 1, int64_t(std::floor((v.x1 - extent.x0) / dx)));
    const int64_t lastRow = std::min<int64_t>(rows - 1, int64_t(std::floor((v.y1 - extent.y0) / dy)));

    const LabelTextState state(dc_, disp, TA_LEFT, kCellPurple);
    HBRUSH purple = state.Brush();
    HPEN ring = CreatePen(0, 1, kCellPurple);
    QemDb* db = layer->GetElmDb(5);
    const QString separator = sysEnv_ ? sysEnv_->Separator : QStringLiteral(" ");
    QString text;
    for (int32_t n = 1; n <= cells; ++n) {
        // Polled once in 1024 cells; leaving by break rather than return lets the pen below still
        // be deleted.
        if ((n & 1023) == 0 && IsCancelled()) break;
        const LayerCell* cell = layer->GetCell(n);
        if (!cell || cell->col < firstCol || cell->col > lastCol || cell->row < firstRow ||
            cell->row > lastRow)
            continue;
        const bool selected = db && db->IsMarked(n);
        if (selectionOnly && !selected) continue;
        const _FPOINT centre(extent.x0 + (cell->col + 0.5) * dx, extent.y0 + (cell->row + 0.5) * dy);
        // A cell without text is skipped here, before the drawing, so it gets neither dot nor
        // ring.
        if (!layer->BuildCellAttrText(n, centre, CellNumberSwitch(*disp) ? 1 : 0, 0, fields.data(), nullptr,
                                      SeparatorSwitch(*disp) ? &separator : nullptr, text) ||
            text.isEmpty())
            continue;
        POINT p;
        if (!MapToDevice(centre, p)) continue;
        // The far edges of a GDI ellipse are exclusive, hence +6 against -5. The null pen and
        // purple brush are put back because the dots of this and later cells rely on them.
        if (!selectionOnly && selected) {
            dc_->SelectObject(ring);
            dc_->SelectStockObject(HOLLOW_BRUSH);
            dc_->Ellipse(p.x - 5, p.y - 5, p.x + 6, p.y + 6);
            dc_->SelectStockObject(NULL_PEN);
            dc_->SelectObject(purple);
        }
        if (DotSwitch(*disp)) dc_->Ellipse(p.x - 2, p.y - 2, p.x + 3, p.y + 3);
        const SIZE size = dc_->GetTextExtent(text);
        // The right edge is the left plus the full width, so odd sizes lose nothing: a width of 7
        // runs from p.x - 3 to p.x + 4.
        RECT box{p.x - size.cx / 2, p.y - size.cy / 2, p.x - size.cx / 2 + size.cx,
                 p.y - size.cy / 2 + size.cy};
        dc_->DrawText(text, &box, DT_NOCLIP | DT_CENTER);
    }
    // The ring goes out of the context before it is deleted.
    dc_->SelectStockObject(NULL_PEN);
    DeleteObject(ring);
}
