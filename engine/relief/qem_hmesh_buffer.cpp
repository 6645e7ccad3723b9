// Cell windows of an elevation project: counting a window's cells on the
// project's grid and gathering their values from its meshes.

#include "engine/relief/qem_hmesh_buffer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/db/qem_db.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "util/core/zu_progress.h"

namespace {

// Plus 0.5, truncated toward zero, held in the int range.
int64_t HalfUp(double v)
{
    // 4.4 gives 4 and 4.5 gives 5. Below zero the truncation pulls towards 0, so -1.4 gives 0 and
    // -1.5 gives -1. Clamping before the cast matters because converting an out-of-range double to
    // an integer is undefined. NaN and infinity give 0.
    const double t = std::trunc(v + 0.5);
    return std::isfinite(t) ? static_cast<int64_t>(std::clamp(t, -2e9, 2e9)) : 0;
}

// Places a window on a mesh, while HalfUp counts its cells. The clamp keeps the argument within
// int for RoundToInt, and a value that is not finite gives 0.
int64_t Rounded(double v) { return std::isfinite(v) ? RoundToInt(std::clamp(v, -2e9, 2e9)) : 0; }

// A cell more on the east or north where the snapped window falls short of w.
void GrowToCover(const FRect& w, double cw, double ch, FRect& snapped, int32_t& columns, int32_t& rows)
{
    // A window ending at 1047 whose 4 cells of 10 end at 1040 gets a fifth and ends at 1050. At
    // most one column and one row are added. West and south need no such step, because the callers
    // round the start down.
    if (w.x1 > snapped.x1) {
        ++columns;
        snapped.x1 += cw;
    }
    if (w.y1 > snapped.y1) {
        ++rows;
        snapped.y1 += ch;
    }
}

}  // namespace

QemHMeshBuffer::QemHMeshBuffer() = default;

QemHMeshBuffer::~QemHMeshBuffer() = default;

int QemHMeshBuffer::Setup(int32_t columns, int32_t rows, const FRect& window, double heightFactor,
                          QemDb* source)
{
    // Set before the checks, so after a 0 the buffer has the new Columns and Rows but no values.
    HeightFactor = heightFactor;
    Columns = columns;
    Rows = rows;
    Window = window;
    Values.clear();
    CellTable.reset();
    // Exactly the window's cells, counted in 64 bits.
    const int64_t n = int64_t{columns} * rows;
    // 0x10000 x 0x10000 is 4,294,967,296 here but would wrap to 0 in 32 bits. Both sides are
    // tested because two negative ones give a positive product. The cap also keeps the record
    // numbers, index + 1, within int32_t.
    if (columns < 1 || rows < 1 || n > kMaxValues) return 0;
    try {
        // Copying touches only the cells a mesh covers, so this mark remains wherever none does.
        Values.assign(static_cast<size_t>(n), HMeshCellOutside);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (source) {
        // If no copy is made, Setup still succeeds and the buffer simply carries no records.
        CellTable = source->Dup(0);
        if (CellTable) CellTable->SetRecordCount(static_cast<int32_t>(n));
    }
    return 1;
}

// Both ends of the cell range are inclusive, and cell (c0, r0) lands at (columnOffset, rowOffset).
// Returns 0 only when progress asks to stop; a range that misses the mesh or the buffer still
// gives 1.
int QemHMesh::CopyCellsToBuffer(int32_t c0, int32_t r0, int32_t c1, int32_t r1, QemHMeshBuffer& buffer,
                                int32_t columnOffset, int32_t rowOffset, ZuProgress* progress) const
{
    // A mesh read without its data has a size but no matching heights. It adds nothing, and RawAt
    // is not reached.
    if (static_cast<int64_t>(Heights.size()) != CellCount()) return 1;
    std::vector<int32_t> map;
    // The fields of the two tables are matched once here, and the map then serves each cell's
    // record.
    const bool withMap = CellDb && buffer.CellTable && buffer.CellTable->MapFieldsFrom(CellDb.get(), map);
    // The range within the mesh and the buffer: nothing is written past
    // either (a cell beyond the buffer's width would land in the next row).
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, Width - 1);
    r1 = std::min(r1, Height - 1);
    for (int32_t r = r0; r <= r1; ++r) {
        if (progress && r % 32 == 1 && progress->SetPos(r - r0, r1 - r0)) return 0;
        // Counted from the r0 already clamped above, so a negative start is not made up for here.
        // The caller must turn it into an offset first, as MakeCellBuffer does.
        const int64_t row = int64_t{r} - r0 + rowOffset;
        if (row < 0 || row >= buffer.Rows) continue;
        for (int32_t c = c0; c <= c1; ++c) {
            const int64_t column = int64_t{columnOffset} + (c - c0);
            if (column < 0 || column >= buffer.Columns) continue;
            const int64_t index = row * buffer.Columns + column;
            buffer.Values[static_cast<size_t>(index)] = RawAt(c, r);
            // Records count from 1. Cell (2, 3) of a mesh 10 wide is record 3 * 10 + 2 + 1 = 33.
            if (withMap)
                buffer.CellTable->CopyRecordByMap(static_cast<int32_t>(index + 1),
                                                  HMeshCellNumber(c, r, Width), CellDb.get(), map);
        }
    }
    return 1;
}

// The right and bottom of cells are inclusive. Columns past the buffer's right edge are cut off
// and rows outside it are skipped. Returns 0 only when progress asks to stop.
int QemHWMesh::FillBuffer(const RECT& cells, QemHMeshBuffer& buffer, int32_t column, int32_t row,
                          ZuProgress* progress)
{
    // For 246 to 265 and 120 to 135 this gives 20 columns and 16 rows. In a buffer of 12 rows the
    // last 4 are skipped in the loop.
    const int64_t rows = int64_t{cells.bottom} - cells.top + 1;
    const int64_t width =
        std::min<int64_t>(int64_t{cells.right} - cells.left + 1, int64_t{buffer.Columns} - column);
    if (width < 1 || column < 0 || TileHeight < 1) return 1;
    // The rows of one tile row are read together (one inflation of each of
    // its tiles rather than one per cell row), then copied row by row.
    std::vector<int32_t> band;
    // An empty band contains no row, so the first row that falls in the buffer triggers a read.
    int64_t bandFrom = 0, bandRows = 0;
    for (int64_t k = 0; k < rows; ++k) {
        if (progress && k % 32 == 1 && progress->SetPos(static_cast<int>(k), static_cast<int>(rows)))
            return 0;
        const int64_t target = int64_t{row} + k;
        if (target < 0 || target >= buffer.Rows) continue;
        const int64_t y = int64_t{cells.top} + k;
        if (y < bandFrom || y >= bandFrom + bandRows) {
            // With a TileHeight of 128, y = 120 gives an end of 128 and a band of 8 rows, and the
            // next band starts at 128. Division truncates towards zero, so a negative y would get
            // a wrong end; such rows are read one at a time.
            const int64_t tileEnd = (y < 0 ? y : (y / TileHeight + 1) * TileHeight);
            bandFrom = y;
            bandRows = std::max<int64_t>(1, std::min<int64_t>(tileEnd, int64_t{cells.bottom} + 1) - y);
            // What the buffer holds stays where the region gives no cell.
            band.assign(static_cast<size_t>(bandRows * width), HeightNoData);
            for (int64_t b = 0; b < bandRows; ++b) {
                const int64_t t = int64_t{row} + (bandFrom + b - cells.top);
                // The band can reach past the buffer's last row. Those rows have nothing to
                // preload and are not copied back.
                if (t >= 0 && t < buffer.Rows)
                    std::copy_n(buffer.Row(static_cast<int32_t>(t)) + column, static_cast<size_t>(width),
                                band.data() + static_cast<size_t>(b * width));
            }
            ReadRegion(band.data(), static_cast<int>(width), static_cast<int>(bandRows), cells.left,
                       static_cast<int>(y), 0);
        }
        std::copy_n(band.data() + static_cast<size_t>((y - bandFrom) * width), static_cast<size_t>(width),
                    buffer.Row(static_cast<int32_t>(target)) + column);
    }
    return 1;
}

// Snaps w in place to the reference grid and returns columns times rows. The grid comes from the
// single mesh if there is one, else from the last plain mesh, and from the first tiled mesh only
// when there are no plain ones. Without a usable grid it returns 0 and leaves w alone.
int64_t QemHMeshMgr::CountWindowCells(FRect& w, int mode, int32_t& columns, int32_t& rows) const
{
    columns = rows = 0;
    FRect snapped = w;
    // For plain meshes either of the two low bits aligns the window to the project's extent. The
    // tiled branch looks at bit 0 alone.
    const bool aligned = (mode & 3) != 0;
    if (!meshes_.empty()) {
        const QemHMesh* ref = GetSingleMesh() ? GetSingleMesh() : meshes_.back().get();
        if (ref->Width < 1 || ref->Height < 1) return 0;
        const double cw = ref->Rect.Width() / ref->Width, ch = ref->Rect.Height() / ref->Height;
        // Written as a negation so that NaN is refused too; cw <= 0 would let it pass.
        if (!(cw > 0) || !(ch > 0)) return 0;
        if (aligned) {
            FRect e;
            if (!GetExtent(e)) return 0;
            // With an extent from 1000 and cells of 10, a window from 1003 to 1047 gives 0.3 and
            // 4.7, so edges 0 and 5: five columns from 1000 to 1050. Each edge goes to the nearest
            // cell line, so the result may also be smaller than w.
            const int64_t i0 = HalfUp((w.x0 - e.x0) / cw), i1 = HalfUp((w.x1 - e.x0) / cw);
            const int64_t j0 = HalfUp((w.y0 - e.y0) / ch), j1 = HalfUp((w.y1 - e.y0) / ch);
            columns = static_cast<int32_t>(i1 - i0);
            rows = static_cast<int32_t>(j1 - j0);
            snapped.x0 = e.x0 + i0 * cw;
            snapped.y0 = e.y0 + j0 * ch;
        } else {
            columns = static_cast<int32_t>(HalfUp((w.x1 - w.x0) / ref->Rect.Width() * ref->Width));
            rows = static_cast<int32_t>(HalfUp((w.y1 - w.y0) / ref->Rect.Height() * ref->Height));
            // The start drops to a multiple of half a cell counted from coordinate 0, not from the
            // mesh's corner: with cells of 10, 1003 becomes 1000 and 1007 becomes 1005.
            const double hx = cw / 2, hy = ch / 2;
            snapped.x0 = std::floor(w.x0 / hx) * hx;
            snapped.y0 = std::floor(w.y0 / hy) * hy;
        }
        snapped.x1 = snapped.x0 + columns * cw;
        snapped.y1 = snapped.y0 + rows * ch;
        if (!aligned) GrowToCover(w, cw, ch, snapped, columns, rows);
    } else if (!tiled_.empty()) {
        const QemHWMesh& ref = *tiled_.front();
        FRect e;
        ref.CoordInfo::GetExtent(e);
        if (ref.MeshWidth < 1 || ref.MeshHeight < 1) return 0;
        const double cw = e.Width() / ref.MeshWidth, ch = e.Height() / ref.MeshHeight;
        if (!(cw > 0) || !(ch > 0)) return 0;
        if (mode & 1) {
            const int64_t i0 = HalfUp((w.x0 - e.x0) / cw), i1 = HalfUp((w.x1 - e.x0) / cw);
            const int64_t j0 = HalfUp((w.y0 - e.y0) / ch), j1 = HalfUp((w.y1 - e.y0) / ch);
            columns = static_cast<int32_t>(i1 - i0);
            rows = static_cast<int32_t>(j1 - j0);
            // The window is widened by a hundredth of a cell on each side. The far edges below are
            // therefore built from i0 and j0 again, not from the starts already shifted here.
            snapped.x0 = e.x0 + i0 * cw - 0.01 * cw;
            snapped.y0 = e.y0 + j0 * ch - 0.01 * ch;
            snapped.x1 = e.x0 + i0 * cw + columns * cw + 0.01 * cw;
            snapped.y1 = e.y0 + j0 * ch + rows * ch + 0.01 * ch;
        } else {
            columns = static_cast<int32_t>(HalfUp((w.x1 - w.x0) / e.Width() * ref.MeshWidth));
            rows = static_cast<int32_t>(HalfUp((w.y1 - w.y0) / e.Height() * ref.MeshHeight));
            snapped.x0 = std::floor(w.x0 / cw) * cw;
            snapped.y0 = std::floor(w.y0 / ch) * ch;
            snapped.x1 = snapped.x0 + columns * cw;
            snapped.y1 = snapped.y0 + rows * ch;
            GrowToCover(w, cw, ch, snapped, columns, rows);
        }
    } else {
        return 0;
    }
    w = snapped;
    // A reversed window gives negative counts, and two of them would multiply to a positive total.
    if (columns < 0 || rows < 0) columns = rows = 0;
    return int64_t{columns} * rows;
}

// Counts and snaps the window, sets up the buffer, then lays the meshes over it in order, so a
// later one replaces the values of an earlier one. A cancelled run returns what has been gathered
// so far; null means there were no cells or the setup failed.
std::unique_ptr<QemHMeshBuffer> QemHMeshMgr::MakeCellBuffer(FRect& w, int mode, ZuProgress* progress) const
{
    QemHMesh* single = GetSingleMesh();
    int32_t columns = 0, rows = 0;
    if (CountWindowCells(w, mode, columns, rows) <= 0 || columns < 1 || rows < 1) return nullptr;
    const double cw = w.Width() / columns, ch = w.Height() / rows;
    if (!(cw > 0) || !(ch > 0)) return nullptr;
    auto buffer = std::make_unique<QemHMeshBuffer>();
    const QemHMesh* source = single ? single : (meshes_.empty() ? nullptr : meshes_.back().get());
    const double factor =
        source ? source->HeightFactor : (tiled_.empty() ? 0.001 : tiled_.front()->HeightFactor);
    if (!buffer->Setup(columns, rows, w, factor, source ? source->CellDb.get() : nullptr)) return nullptr;

    // With several meshes the progress counts meshes, and the copy gets none of its own, so the
    // two scales do not mix.
    const bool stepProgress = progress && meshes_.size() >= 2 && !single;
    const auto copy = [&](const QemHMesh& m) {
        const FRect& r = m.Rect;
        int64_t co = 0, ro = 0;
        int64_t i0 = Rounded((w.x0 - r.x0) / cw), j0 = Rounded((w.y0 - r.y0) / ch);
        if (i0 >= m.Width || j0 >= m.Height) return 1;
        int64_t i1 = Rounded((w.x1 - r.x0) / cw), j1 = Rounded((w.y1 - r.y0) / ch);
        if (i1 < 0 || j1 < 0) return 1;
        // A window from 1000 with 15 columns of 10 over a mesh from 1050 gives i0 = -5, so co = 5
        // and i0 = 0. The end is then min(9, 0 + 15 - 5 - 1) = 9, and the mesh fills columns 5 to
        // 14.
        if (i0 < 0) co = -i0, i0 = 0;
        if (j0 < 0) ro = -j0, j0 = 0;
        if (mode & 1) {
            // Here the end comes from the window's edge and may be one cell too far: 1020 to 1040
            // on a mesh from 1000 gives cells 2 to 4 for two columns. CopyCellsToBuffer drops the
            // extra one.
            i1 = std::min<int64_t>(i1, m.Width - 1);
            j1 = std::min<int64_t>(j1, m.Height - 1);
        } else {
            i1 = std::min<int64_t>(m.Width - 1, i0 + columns - co - 1);
            j1 = std::min<int64_t>(m.Height - 1, j0 + rows - ro - 1);
        }
        return m.CopyCellsToBuffer(static_cast<int32_t>(i0), static_cast<int32_t>(j0),
                                   static_cast<int32_t>(i1), static_cast<int32_t>(j1), *buffer,
                                   static_cast<int32_t>(co), static_cast<int32_t>(ro),
                                   stepProgress ? nullptr : progress);
    };
    if (single) {
        copy(*single);
        return buffer;
    }
    for (size_t i = 0; i < meshes_.size(); ++i) {
        if (stepProgress && progress->SetPos(static_cast<int>(i), static_cast<int>(meshes_.size()))) break;
        copy(*meshes_[i]);
        if (progress && progress->IsCancelled()) break;
    }
    // Tiled meshes come last, so their cells lie over those of the plain meshes.
    for (const auto& t : tiled_) {
        FRect e;
        t->CoordInfo::GetExtent(e);
        int64_t co = 0, ro = 0;
        int64_t i0 = Rounded((w.x0 - e.x0) / cw), j0 = Rounded((w.y0 - e.y0) / ch);
        if (i0 >= t->MeshWidth || j0 >= t->MeshHeight) continue;
        int64_t i1 = Rounded((w.x1 - e.x0) / cw), j1 = Rounded((w.y1 - e.y0) / ch);
        if (i1 < 0 || j1 < 0) continue;
        if (i0 < 0) co = -i0, i0 = 0;
        if (j0 < 0) ro = -j0, j0 = 0;
        i1 = std::min<int64_t>(t->MeshWidth - 1, i0 + columns - co - 1);
        j1 = std::min<int64_t>(t->MeshHeight - 1, j0 + rows - ro - 1);
        // Right and bottom name the last cell itself, as FillBuffer expects, not one past it as is
        // usual for a RECT.
        const RECT cells{static_cast<LONG>(i0), static_cast<LONG>(j0), static_cast<LONG>(i1),
                         static_cast<LONG>(j1)};
        t->FillBuffer(cells, *buffer, static_cast<int32_t>(co), static_cast<int32_t>(ro), progress);
        if (progress && progress->IsCancelled()) break;
    }
    return buffer;
}
