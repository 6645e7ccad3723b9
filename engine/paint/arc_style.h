#pragma once
// Small helpers the element painters share: the label candidate record,
// the binding that finds the attribute fields restyling an arc, the order
// of an arc's stroke list, a guard that switches anti-aliasing off for a
// while, the walk to a point along a polyline and two colour rules.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/value_types.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class QemDb;
class RenderParams;
class ZuGdi;
struct LayerArc;
struct QemDbCell;

// A label position candidate of an element (map units), 64 bytes as the
// candidate arrays store it.
struct __UPOS {
    int32_t id = 0;
    uint32_t flag = 0;
    int32_t cleared = 0;
    int32_t group = 0;  // non-zero: the element is its union's pilot
    double value1 = 0;  // area shown in the label (0: none)
    double value2 = 0;  // length shown in the label (0: none)
    _FPOINT position;
    int32_t dx = 0;  // text offset in device pixels, used when both are 1 or more
    int32_t dy = 0;

    __UPOS() = default;
    __UPOS(int id, double x, double y, double z, uint32_t flag, int group);
};
static_assert(sizeof(__UPOS) == 64);

// The attribute roles that restyle an arc, as field indices (-1 none).
enum ArcRole {
    kArcRoleKey,
    kArcRoleWidth,
    kArcRoleColor,
    kArcRoleLogical,
    kArcRoleRotation,
    kArcRoleOpacity
};

// Fills the six role fields from the table and a role byte per field (bit
// 0: may serve as render key; bit 1: may carry a style value).
void FindArcRoleFields(QemDb* db, const std::vector<uint8_t>& roles, std::array<int32_t, 6>& out);

// One per arc draw code; the painter sets the record per arc.
struct ArcStyleBinding {
    int32_t recordId = 0;
    const LayerArc* record = nullptr;
    RenderParams* params = nullptr;
    QemDb* db = nullptr;
    int32_t styleFixed = 0;
    int32_t otherLayer = 0;
    std::array<int32_t, 6> fields{-1, -1, -1, -1, -1, -1};
    int32_t noSelectionLook = 0;
    int32_t noMarkLook = 0;
    ArcPen defaultPen;
    int32_t renderKey = 0;
    int32_t usedDefault = 0;

    void Init(RenderParams* params, QemDb* db, const ArcPen* defaultPen, int otherLayer, int styleFixed,
              int noSelectionLook, int noMarkLook);
    void FindRoleFields(const std::vector<uint8_t>& roles);
    uint32_t Flag() const;
};

// Stroke-list order: ascending stroke-order byte; on a tie the pen that
// stands later in its table first (qsort convention).
int CompareArcPenOrder(const ArcPen** a, const ArcPen** b);

// The pen record's side-line fields: their bytes are the record's spare
// byte (mode: bits 0-1 offset side, bits 2-3 side lines) and spare value
// (the side width in millimetres).
inline uint8_t ArcPenSideLineMode(const ArcPen& pen) { return pen.Spare2; }
inline float ArcPenSideWidth(const ArcPen& pen) { return pen.SpareValue; }
inline void SetArcPenSideWidth(ArcPen& pen, float width) { pen.SpareValue = width; }
// Height of a pen's vector-symbol pattern (top less bottom of its frame,
// millimetres); 0 without one.
double ArcPenSymbolHeight(const ArcPen& pen);

// Switches the anti-aliasing of a drawing object for a stretch of drawing.
class SmoothingModeGuard {
public:
    SmoothingModeGuard() = default;
    ~SmoothingModeGuard() { Restore(); }
    SmoothingModeGuard(const SmoothingModeGuard&) = delete;
    SmoothingModeGuard& operator=(const SmoothingModeGuard&) = delete;
    void Set(ZuGdi* gdi, int mode);
    void Restore();

private:
    ZuGdi* gdi_ = nullptr;
    int saved_ = 0;
};

// The point `distance` along the polyline from point `start` (backwards
// when negative): 1 on the line, 0 past an end (the end point). z gets the
// direction in radians. lengths[k] is the length from point k to k + 1.
int PointAlongPolyline(const std::vector<_FPOINT>* points, const std::vector<double>* lengths, int start,
                       double distance, _FPOINT* out);

// No point yet.
inline void ResetLastPoint(_FPOINT* p) { p->x = p->y = -1e30; }

// Each channel plus 126, modulo 256.
COLORREF LabelContrastColor(COLORREF c);

// The value record of a cell read, reset before each read.
struct DbCellValue {
    static void Clear(QemDbCell* v);
};
