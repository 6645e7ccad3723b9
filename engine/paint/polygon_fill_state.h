#pragma once
// The per-polygon inputs and results of the ring builder and the fills,
// and the state that the polygon painter keeps for one layer across the
// polygon codes of one paint. One fill state per painter, every field zero
// at first, reused for every polygon.

#include <cstdint>
#include <memory>
#include <vector>

#include "util/core/zu_types.h"

struct PolBrush;

// What the polygon painter leaves for a layer (or a wide-area entry) at a
// fill code and reads again at the label code of the same paint.
class PaintLayerCache {
public:
    virtual ~PaintLayerCache() = default;
};

// The label points that a fill pass found for a layer's polygons (device
// units; z 1 found inside the visible part), one per row plus the root,
// read again by the label pass of the same paint.
class PolygonLabelCache : public PaintLayerCache {
public:
    explicit PolygonLabelCache(int32_t rows) : points(size_t(rows) + 1) {}
    std::vector<_FPOINT> points;
};

// A member of a polygon union waiting for the union's one label.
struct PolygonUnionCandidate {
    int32_t row = 0;
    _FPOINT point;  // device units
    double area = 0;
    double length = 0;
    int showArea = 0;
    int showLength = 0;
    int highlight = 0;
    int chosen = 0;  // the union's pilot
};

// One slot of a paint's layer or entry state array; the paint owns it.
struct PaintLayerState {
    std::unique_ptr<PaintLayerCache> cache;
};

struct PolygonFillState {
    int32_t fillEnabled = 0;          // paint the ring (0: only compute a label point)
    int32_t wantLabelPoint = 0;       // find an interior point while filling
    int32_t labelPassSeen = 0;        // a label call ran; never cleared
    int32_t cutHoles = 0;             // the ring holds child rings joined by bridges
    const PolBrush* brush = nullptr;  // the brush of the next fill; null: no fill
    int32_t usedGdiPlus = 0;          // the last fill went through the anti-aliased route
    _FPOINT polygonCentre;            // map units; z non-zero: a centre is set
    FRect polygonBounds;              // map units
    _FPOINT lastVertex;               // the last vertex the ring builder took
    int32_t ringStartFlag = 0;        // non-zero forces the next vertex in, then cleared
    _FPOINT labelPoint;               // device x, y; z: 1 inside, 0 vertex mean, -1 none
    int32_t passCode = 0;             // 301, 311 or 321
    int32_t blockFlag = 0;
    int32_t targetLevel = 0;
    int32_t levelHit = 0;
    PaintLayerState* fillLevelCache = nullptr;  // the layer's slot of the state array
};
