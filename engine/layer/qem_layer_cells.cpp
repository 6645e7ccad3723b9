// Grid cells: points to cells and back, appending, the sorted order that
// the look-up relies on, and the purge of deleted and repeated cells. Each
// cell's attribute record moves with it.

#include <algorithm>
#include <cmath>

#include "engine/db/qem_db.h"
#include "engine/geo/poly_mask.h"
#include "engine/layer/layer_db_form.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

namespace {

// A frame without an extent, or with an empty one, has no grid.
bool GridExtent(const CoordInfo& frame, FRect& extent)
{
    return frame.GetExtent(extent) && extent.x1 > extent.x0 && extent.y1 > extent.y0;
}

// Row first, then column: cell (col 9, row 1) comes before (col 0, row 2). SortCells and FindCell
// must share this order, or the binary search would miss cells that exist.
bool CellBefore(const LayerCell& a, const LayerCell& b)
{
    return a.row != b.row ? a.row < b.row : a.col < b.col;
}

}  // namespace

// Scales the point's offset into columns and rows and rounds down. With x from 0 to 100 and 10
// columns, x = 35 gives column 3, x = -5 gives -1 and x = 100 gives 10. The result is not limited
// to the grid, so callers must expect cells outside it. The extent must have a width and height
// above zero.
void QemLayer::PointToCellIn(const _FPOINT& point, LayerCell& cell, const FRect& extent, int32_t columns,
                             int32_t rows)
{
    const double w = extent.x1 - extent.x0;
    const double h = extent.y1 - extent.y0;
    // The slack puts a point on a boundary into the cell above it.
    const double c = std::floor((point.x - extent.x0) / w * columns + 1e-9);
    const double r = std::floor((point.y - extent.y0) / h * rows + 1e-9);
    auto clampInt = [](double v) {
        // NaN fails to equal itself; it becomes -1, which is no valid cell.
        if (!(v == v)) return int32_t{-1};
        // Converting a double beyond the int32 range is undefined, so the value is limited first.
        return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
    };
    cell.col = clampInt(c);
    cell.row = clampInt(r);
}

bool QemLayer::PointToCell(const _FPOINT& point, LayerCell& cell) const
{
    FRect extent;
    if (!GridExtent(*this, extent)) return false;
    PointToCellIn(point, cell, extent);
    return true;
}

// With x from 0 to 100 and 10 columns, column 3 spans 30 to 40. The cell itself is not checked, so
// column -1 yields a rectangle left of the grid.
bool QemLayer::GetCellRect(const LayerCell& cell, FRect& rect) const
{
    FRect e;
    if (!GridExtent(*this, e) || gridColumns_ <= 0 || gridRows_ <= 0) return false;
    const double w = (e.x1 - e.x0) / gridColumns_;
    const double h = (e.y1 - e.y0) / gridRows_;
    rect =
        FRect(e.x0 + cell.col * w, e.y0 + cell.row * h, e.x0 + (cell.col + 1) * w, e.y0 + (cell.row + 1) * h);
    return true;
}

void QemLayer::GetCellCentreIn(const LayerCell& cell, _FPOINT& point, const FRect& extent) const
{
    // Without columns or rows the point is left as it was, and the caller is not told.
    if (gridColumns_ <= 0 || gridRows_ <= 0) return;
    point.x = (cell.col + 0.5) * (extent.x1 - extent.x0) / gridColumns_ + extent.x0;
    point.y = (cell.row + 0.5) * (extent.y1 - extent.y0) / gridRows_ + extent.y0;
}

// Returns the cell's index counted from 1, or -1 if it is absent or outside the grid. The binary
// search holds only while the cells are in SortCells order.
int32_t QemLayer::FindCell(int32_t column, int32_t row) const
{
    // Slot 0 holds no cell, so a capacity of n leaves room for n - 1 cells.
    const int32_t count = std::min(cells_.used, cells_.Capacity() - 1);
    if (count <= 0 || column < 0 || row < 0 || column >= gridColumns_ || row >= gridRows_) return -1;
    const LayerCell* first = &cells_.rec[1];
    const LayerCell key{column, row};
    const LayerCell* at = std::lower_bound(first, first + count, key, CellBefore);
    if (at == first + count || at->col != column || at->row != row) return -1;
    return static_cast<int32_t>(at - first) + 1;
}

// Appends at the end without regard to order, so SortCells must run before FindCell can be relied
// on. Returns the new index, or 0 if no room could be reserved. A null cell is stored as (-1, -1),
// which PurgeCells later drops.
int32_t QemLayer::AddCell(const LayerCell* cell)
{
    if (!ReserveCells(1)) return 0;
    const int32_t index = cells_.used + 1;
    cells_.rec[static_cast<size_t>(index)] = cell ? *cell : LayerCell{-1, -1};
    cells_.used = index;
    if (QemDb* db = dbs_[kSlotCell]) db->SetRecordCount(index);
    SetModified(true);
    return index;
}

void QemLayer::SortCells()
{
    const int32_t count = std::min(cells_.used, cells_.Capacity() - 1);
    if (count <= 0) return;
    QemDb* db = dbs_[kSlotCell];
    // With fewer records than cells there is no record for every cell, and only the cells are
    // sorted.
    const bool records = db && db->GetCount(0) >= count;
    // Record 0 serves as the scratch slot for the swaps below, so its contents are parked in -10
    // and put back at the end.
    if (records) db->CopyRecord(-10, 0, 0);
    LayerCell* c = &cells_.rec[1];
    IndexQuickSort(
        count,
        [c](int32_t i, int32_t j) {
            if (CellBefore(c[i], c[j])) return -1;
            return CellBefore(c[j], c[i]) ? 1 : 0;
        },
        [c, db, records](int32_t i, int32_t j) {
            std::swap(c[i], c[j]);
            if (!records) return;
            // A three-step swap with the destination given first. The sort counts from 0 and
            // records from 1, hence the + 1.
            db->CopyRecord(0, i + 1, 0);
            db->CopyRecord(i + 1, j + 1, 0);
            db->CopyRecord(j + 1, 0, 0);
        });
    if (records) db->CopyRecord(0, -10, 0);
}

// Drops cells with a negative column and all but the last of each run of equal neighbours. Equal
// cells that are not adjacent are not noticed, so SortCells should come first. Returns the number
// dropped; 0 also stands for cancellation or failed allocation, both of which leave the cells as
// they were.
int32_t QemLayer::PurgeCells(ZuProgress* progress)
{
    const int32_t count = std::min(cells_.used, cells_.Capacity() - 1);
    if (count <= 0) return 0;
    std::vector<uint8_t> keep(static_cast<size_t>(count) + 1, 0);
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(count)) : 0;
    int32_t dropped = 0;
    for (int32_t j = count; j >= 1; --j) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(j), mask) &&
            progress->SetPos(count - j, count))
            return 0;
        const LayerCell& cell = cells_.rec[static_cast<size_t>(j)];
        const LayerCell* next = j < count ? &cells_.rec[static_cast<size_t>(j) + 1] : nullptr;
        // For sorted cells A, A, B the first A equals its successor and goes, while the second A
        // and B stay, with the second A's record.
        if (cell.col < 0 || (next && next->col == cell.col && next->row == cell.row))
            ++dropped;
        else
            keep[static_cast<size_t>(j)] = 1;
    }
    if (dropped == 0 || (progress && progress->IsCancelled())) return 0;

    // The records are packed in place: the kept records land where their
    // cells land, and nothing is installed half done.
    const int32_t kept = count - dropped;
    LayerRecords<LayerCell> fresh;
    // The new array is obtained before the records are touched, so a failure here cannot leave
    // records and cells out of step.
    if (!fresh.Grow(static_cast<size_t>(kept) + 5)) return 0;
    int32_t to = 0;
    for (int32_t j = 1; j <= count; ++j)
        if (keep[static_cast<size_t>(j)])
            fresh[static_cast<size_t>(++to)] = cells_.rec[static_cast<size_t>(j)];
    if (QemDb* db = dbs_[kSlotCell]) PackLayerDbRecords(*db, keep, count);
    cells_.rec = std::move(fresh);
    cells_.used = kept;
    return dropped;
}
