// Style usage counts and the palette grid: the element painters count how
// many elements each pen, brush and point pattern drew; the legend and
// palette painters lay out a grid of cells (symbol, caption, ID range) for
// the listed entries.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/base/qem_style_xml.h"
#include "engine/style/render_params.h"

// A bound of zero or less leaves its side open, and a switched-off control or a denominator of
// zero or less makes the entry visible everywhere. With one bound the bound itself is excluded by
// a margin of 0.001; with two bounds both ends are included. So an upper bound of 50000 alone
// hides the entry at 50000, while the range 1000 to 50000 still shows it there.
int ScaleCtrlVisible(const ScaleDispControl& control, double denominator)
{
    if (control.Ctrl == 0 || denominator <= 0) return 1;
    const double lower = control.MaxDenomi;  // the smaller denominator
    const double upper = control.MinDenomi;
    if (lower <= 0 && upper <= 0) return 1;
    if (lower <= 0) return denominator <= upper - 0.001 ? 1 : 0;
    if (upper <= 0) return denominator >= lower + 0.001 ? 1 : 0;
    return lower <= denominator && denominator <= upper ? 1 : 0;
}

namespace {

// Credits a single entry: the walk runs from the end of the table, so of several entries holding
// the value the last visible one gets the increment. An entry hidden at this scale is passed over
// in favour of an earlier one, and a value that no visible entry holds is dropped.
template <class Entry>
void Count(std::vector<Entry>& table, int value, double denominator, int increment)
{
    for (size_t i = table.size(); i-- > 0;) {
        const auto& r = RecordOf(table[i]);
        if (r.Range0 <= value && value <= r.Range1 && ScaleCtrlVisible(r.ScaleDispControl, denominator)) {
            table[i].Usage += increment;
            return;
        }
    }
}

template <class Entry>
void Zero(std::vector<Entry>& table)
{
    for (Entry& e : table) e.Usage = 0;
}

// A range spanning all 32-bit integers marks the default entry, which the HideDef switches take
// out of the palette.
template <class Record>
bool IsDefaultRange(const Record& r)
{
    return r.Range0 == INT32_MIN && r.Range1 == INT32_MAX;
}

// Kind of the cell in a column of an entry's cells (0 symbol, 1 caption,
// 2 ID range).
int CellKind(int column, const PaletteWindow& w)
{
    const int cells = 1 + (w.Caption ? 1 : 0) + (w.Range ? 1 : 0);
    if (cells == 3) return column % 3;
    // With one cell per entry there is only the symbol. With two, the second is either the caption
    // (1) or the ID range (2), hence the doubled remainder in the last line.
    if (cells == 1) return 0;
    return w.Caption ? column % 2 : 2 * (column % 2);
}

}  // namespace

void RenderParams::CountPenUse(int value, double denominator, int increment)
{
    Count(arcPens_, value, denominator, increment);
}
void RenderParams::CountBrushUse(int value, double denominator, int increment)
{
    Count(polBrushes_, value, denominator, increment);
}
void RenderParams::CountPatUse(int value, double denominator, int increment)
{
    Count(pntPats_, value, denominator, increment);
}

void RenderParams::ResetUsageCounts()
{
    Zero(arcPens_);
    Zero(polBrushes_);
    Zero(pntPats_);
    // Arrows and text boxes are zeroed too, though the Count calls above only reach pens, brushes
    // and point patterns.
    Zero(arcArrows_);
    Zero(textBoxes_);
}

namespace {
template <class Table>
int32_t UsageAt(const Table& table, int position)
{
    // The sign is tested before the cast, since a negative position would turn into a huge size_t.
    return position >= 0 && size_t(position) < table.size() ? table[size_t(position)].Usage : 0;
}
}  // namespace

int32_t RenderParams::GetArcPenUseCount(int position) const { return UsageAt(arcPens_, position); }
int32_t RenderParams::GetPolBrushUseCount(int position) const { return UsageAt(polBrushes_, position); }
int32_t RenderParams::GetPntPatUseCount(int position) const { return UsageAt(pntPats_, position); }

// Filters the palette list into entries, works out the grid, stores the resolved grid and the
// column widths in this object and returns 1. It returns 0 before touching any output when there
// is no palette window. The values in entries are indices into the palette list, not table
// positions, and GetPaletteCell hands them on in that form.
int RenderParams::LayoutPalette(std::vector<int>& entries, int& columns, int& rows,
                                std::vector<int>& rowHeights, int flags)
{
    PaletteWindow w;
    if (!GetPaletteWindow(w)) return 0;
    const bool legend = (flags & 1) != 0;
    // Bit 1 matters only together with bit 0: outside a legend unused styles are listed anyway.
    const bool keepUnused = (flags & 2) != 0;
    entries.clear();
    for (int i = 0; i < GetPaletteCount(); ++i) {
        const PaletteEntry e = GetPaletteEntry(i);
        bool listed = false;
        if (e.pen) {
            const ArcPen& p = e.pen->Pen;
            // Only the low four bits of Style decide whether a pen is a null pen; the higher bits
            // are masked off.
            listed = w.ModeArcPen && !(w.HideDefPen && IsDefaultRange(p)) &&
                     !(w.HideNullPen && (p.Style & 0x0F) == 5) &&
                     !(legend && !keepUnused && e.pen->Usage <= 0);
        } else if (e.brush) {
            const PolBrush& b = e.brush->Brush;
            listed = w.ModePolBrush && !(w.HideDefBrush && IsDefaultRange(b)) &&
                     !(w.HideNullBrush && b.Pattern == 8) && !(legend && !keepUnused && e.brush->Usage <= 0);
        } else if (e.pattern) {
            const PntPat& p = e.pattern->Pattern;
            const bool hidden =
                (w.HideDefPat && IsDefaultRange(p)) || (w.HideNullPat && PntPatGetKind(p) == 0);
            // Patterns, arrows and text boxes share one record type, so the reference kind tells
            // them apart. Arrows and text boxes stay out of a legend even when unused styles are
            // kept.
            if (e.kind == StyleRef::kPntPat)
                listed = w.ModePntPat && !hidden && !(legend && !keepUnused && e.pattern->Usage <= 0);
            else if (e.kind == StyleRef::kArcArrow)
                listed = w.ModeArcArrow && !legend && !hidden;
            else
                listed = w.ModeTextBox && !legend && !hidden;
        }
        if (listed) entries.push_back(i);
    }
    const int n = static_cast<int>(entries.size());
    const int cells = 1 + (w.Caption ? 1 : 0) + (w.Range ? 1 : 0);
    int groups = 1, givenRows = 0;
    // Both modes round up so that no entry is lost. Seven entries in five given rows need (7 - 1)
    // / 5 + 1 = 2 column groups; in three given groups they need (7 - 1) / 3 + 1 = 3 rows.
    // Requests beyond n are cut to n.
    if (n > 0 && w.LayoutMode == 2 && w.Retsu > 0) {
        givenRows = std::min(w.Retsu, n);
        groups = std::max(1, (n - 1) / givenRows + 1);
    } else if (n > 0 && w.LayoutMode == 1 && w.Dan > 0) {
        groups = std::max(1, std::min(w.Dan, n));
    }
    // With no entries the division gives 0, and the max keeps one empty row.
    rows = givenRows > 0 ? givenRows : std::max(1, (n - 1) / groups + 1);
    columns = cells * groups;
    // The clamped numbers replace the requested ones, so the next call starts from them: nine
    // groups asked for with seven entries are stored as seven.
    w.Dan = groups;
    w.Retsu = givenRows;
    SetPaletteWindow(w);

    // The font height can be negative, as in a LOGFONT, so its magnitude is the unit for widths
    // and row heights.
    const int h = std::abs(w.Font.lfHeight);
    std::vector<int32_t> widths(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) widths[size_t(c)] = CellKind(c, w) == 0 ? 6 * h : 12 * h;
    // A legend keeps the stored widths as long as their number still fits the grid; a palette
    // overwrites them on each layout.
    if (!legend || widths.size() != columnWidth_.size()) columnWidth_ = widths;

    rowHeights.clear();
    for (int r = 0; r < rows; ++r) {
        int height = 0;
        for (int c = 0; c < columns; ++c) {
            int entry = -1, kind = 0;
            // Cells after the last entry add nothing, so a row without entries gets height 0.
            if (!GetPaletteCell(c, r, entries, columns, rows, entry, kind)) continue;
            height = std::max(height, GetPaletteKind(entry) == StyleRef::kPen ? 2 * h : 3 * h);
        }
        rowHeights.push_back(height);
    }
    return 1;
}

// Maps a grid cell to an index of the palette list. It expects the columns and rows that
// LayoutPalette returned for the same entries. In mode 2 the cells run down each group: with three
// cells per entry and five rows, cell (3, 1) is position 1 + 5 * (3 / 3) = 6. Otherwise they run
// along the rows: with nine columns, cell (1, 1) is (1 + 9) / 3 = 3.
int RenderParams::GetPaletteCell(int column, int row, const std::vector<int>& entries, int columns, int rows,
                                 int& entry, int& kind) const
{
    if (column < 0 || row < 0) return 0;
    const PaletteWindow& w = paletteWindow_;
    const int cells = 1 + (w.Caption ? 1 : 0) + (w.Range ? 1 : 0);
    int64_t position;
    if (w.LayoutMode == 2)
        position = int64_t{row} + int64_t{rows} * (column / cells);
    else
        position = (int64_t{column} + int64_t{row} * columns) / cells;
    // Set before the range check, so kind is filled in even for a blank cell, while entry keeps
    // the caller's value.
    kind = CellKind(column, w);
    if (position < 0 || position >= static_cast<int64_t>(entries.size())) return 0;
    entry = entries[size_t(position)];
    return 1;
}
