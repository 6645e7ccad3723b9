#pragma once
// What the node and point painters share beside the renderer: the
// attribute fields that give a symbol its key, size, rotation, colour and
// opacity; the order of the patterns stacked on one element; the filter
// that drops an element drawn again at a device position already used;
// the drawn-size limits and mark sizes of the system environment; the
// pattern bytes the painters read by name.

#include <cstdint>
#include <vector>

#include "platform/core/value_types.h"
#include "util/gfx/style_records.h"

class QemDb;
class QemSysEnv;

// The fields of an element database by symbol role (-1: none).
struct SymbolAttrFields {
    int32_t renderKey = -1;
    int32_t size = -1;      // mm, or a factor with "@SizeFactor"
    int32_t rotation = -1;  // degrees
    int32_t drawFlag = -1;  // 0: line-symbol patterns without their decoration
    int32_t colour = -1;
    int32_t sizeBox = -1;  // a TextSize value: width and height
    int32_t alpha = -1;    // opacity in percent
};

// The roles from one flag byte per field (bit 0 render key, bit 1 render
// sub-key); the flags are worked on a copy.
void FindSymbolAttrFields(QemDb* db, const std::vector<uint8_t>& flags, SymbolAttrFields& out);

// Stacking order (qsort convention): ascending stack order; of two equal
// ones the pattern stored later in its table first.
int ComparePntPatOrder(const PntPat* const* a, const PntPat* const* b);

// The pattern record's bytes by their meaning to the painters.
inline int PntPatStackOrder(const PntPat& p) { return p.Order; }
// Sizes in metres on the ground: the first spare byte.
inline int PntPatGroundSize(const PntPat& p) { return p.Spare1; }
inline int PntPatUseAttrColor(const PntPat& p) { return p.Options; }
// The vector symbol's frame (x0, y0, x1, y1 in symbol units); false when
// the pattern holds no vector symbol.
bool PntPatSymbolRect(const PntPat& p, double rect[4]);
// The vector symbol's own rotation replaced in the pattern's blob.
void PntPatSetSymbolRotation(PntPat& p, float degrees);

// The corners of a device box turned by an angle (degrees, counter-
// clockwise on the screen) about a centre, truncated: (left, top),
// (left, bottom), (right, bottom), (right, top).
void RotatedBoxCorners(const POINT& centre, const RECT& box, double angleDeg, POINT out[4]);
// The angle mark at corner k + 1: a quarter of the way from it towards
// corner k, the corner, a quarter of the way towards corner k + 2.
void RotatedBoxCornerMark(const POINT corners[4], int k, POINT out[3]);

// The value of a Circle-type field (1528 bytes): the circle's outline pen
// and fill brush, its radius and unit (1 screen pixels, else metres on the
// ground). Only the style fields the ellipse is drawn with are read.
struct CircleValue {
    static constexpr int kSize = 1528;
    ArcPen pen;
    PolBrush brush;
    double radius = 0;
    int32_t unit = 0;
};
// 1 and the value from a cell of at least `size` bytes whose size word
// reads 1528; else 0.
int ReadCircleValue(const void* value, int64_t size, CircleValue& out);

// One limit of the drawn symbol size: the size in device pixels and what
// happens beyond it: -1 off, 0 resized to the limit, 1 left out.
struct SymbolLimit {
    int pixels = 0;
    int mode = -1;
};
struct SymbolLimits {
    SymbolLimit minimum, maximum;
};
// From the system environment's record (off unless it is the 96-byte form).
SymbolLimits ReadSymbolLimits(const QemSysEnv* env, int dpi);
// The mark radius r = trunc(metric / 2 / 25.4 x dpi + 0.5) of a metric in mm.
int MarkRadius(double metricMm, int dpi);

// The label offset off a mark of radius r and a symbol's box: the larger
// of each, widened by the margin (1 + margin times, truncated).
void LabelOffsetFromExtent(int markRadius, int symbolWidth, int symbolHeight, double margin, int& dx,
                           int& dy);

// Drops device positions that repeat one kept before within a Manhattan
// range. Only positions in the same 16 by 16 pixel cell of a 64 by 64 grid
// (repeating every 1024 pixels) are compared, which keeps a pass near
// linear; two close positions in neighbouring cells are both kept.
class DupCheckGrid {
public:
    static constexpr int kCells = 4096;
    // Enabled: the range is the setting "DupCheckRange" (SystemEnvMgr,
    // default 4). A disabled grid keeps every position.
    explicit DupCheckGrid(bool enabled);
    DupCheckGrid(bool enabled, int range);

    bool IsEnabled() const { return !cells_.empty(); }
    int GetRange() const { return range_; }
    static int CellIndex(const POINT& p) { return ((p.x >> 4) & 63) + 64 * ((p.y >> 4) & 63); }
    // True when a kept position of the point's cell lies within the range
    // (the point is not kept); else keeps it and answers false.
    bool CheckAndAdd(const POINT& p);
    // Empties every cell, keeping its memory.
    void Reset();
    int CellCount(int cell) const { return int(cells_[size_t(cell)].size()); }
    int CellCapacity(int cell) const { return int(cells_[size_t(cell)].capacity()); }

private:
    int range_ = 4;
    std::vector<std::vector<POINT>> cells_;
};
