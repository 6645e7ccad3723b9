#pragma once
// Entries of the drawing-parameter tables and the operations on one style
// record. An entry is a usage counter beside a pen, brush or point-pattern
// record (util/gfx/style_records.h). The counter is what the legend and the
// palette window count while the painters draw; it starts at 0 in every new
// entry, moves with its record when a table is sorted, and is never stored.
//
// Entries are plain values: a record's pattern data (a packed DIB or a
// vector symbol) is a StyleBlob, whose copies never share a writable
// buffer, so tables copy, sort and clear entries freely.

#include <cstdint>

#include "engine/base/qem_style_file.h"
#include "util/gfx/style_records.h"

struct ArcPenEntry {
    int32_t Usage = 0;
    ArcPen Pen;

    ArcPenEntry() = default;
    // A copy of the record with the counter at 0.
    explicit ArcPenEntry(const ArcPen& pen) : Pen(pen) {}
};

struct PolBrushEntry {
    int32_t Usage = 0;
    PolBrush Brush;

    PolBrushEntry() = default;
    explicit PolBrushEntry(const PolBrush& brush) : Brush(brush) {}
};

// Also the entry of the arc-arrow and text-box tables.
struct PntPatEntry {
    int32_t Usage = 0;
    PntPat Pattern;

    PntPatEntry() = default;
    explicit PntPatEntry(const PntPat& pattern) : Pattern(pattern) {}
};

// The record of an entry, for code written once for the three kinds.
inline ArcPen& RecordOf(ArcPenEntry& e) { return e.Pen; }
inline const ArcPen& RecordOf(const ArcPenEntry& e) { return e.Pen; }
inline PolBrush& RecordOf(PolBrushEntry& e) { return e.Brush; }
inline const PolBrush& RecordOf(const PolBrushEntry& e) { return e.Brush; }
inline PntPat& RecordOf(PntPatEntry& e) { return e.Pattern; }
inline const PntPat& RecordOf(const PntPatEntry& e) { return e.Pattern; }

// Symbol options bit set while a pen carries a symbol pattern.
constexpr int32_t kArcPenHasSymbol = 0x10000000;

// Copies every field. The symbol pattern of a pen comes along only when it
// holds data and its size is set (otherwise both are cleared); a point
// pattern's symbol is cut to the smaller of its head's own length and the
// stored size, and the copy's head says so.
void ArcPenCopy(ArcPen& dst, const ArcPen& src);
void PolBrushCopy(PolBrush& dst, const PolBrush& src);
void PntPatCopy(PntPat& dst, const PntPat& src);

// Drop the pattern data (and, for a pen, the symbol-present bit).
void ArcPenFree(ArcPen& pen);
void PolBrushFree(PolBrush& brush);
void PntPatFree(PntPat& pattern);

// True when two pens draw alike (the renderer keeps its last GDI pen while
// this holds): style, pattern, colour, width, dashes in use, options,
// bitmap and symbol patterns with their size, factor and options.
bool ArcPenEquals(const ArcPen& a, const ArcPen& b);

// Multiplies the width and, when dashes are in use, all twelve dash values
// by k; nothing for k = 0.
void ScaleArcPen(ArcPen& pen, double k);
// A scaled copy (pattern data shared with the source, as the copy is only
// drawn with).
void ScaleArcPenCopy(const ArcPen& src, double k, ArcPen& dst);
// The pen of a vector-symbol segment, scaled by k.
void ArcPenFromSymbolItem(const CompactPen& body, double k, ArcPen& dst);

// Sort keys of the tables, all ascending: range start, range end, then the
// stroke order (pens) or the order byte (point patterns).
bool ArcPenSortsBefore(const ArcPen& a, const ArcPen& b);
bool PolBrushSortsBefore(const PolBrush& a, const PolBrush& b);
bool PntPatSortsBefore(const PntPat& a, const PntPat& b);
