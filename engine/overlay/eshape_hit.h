#pragma once
// Picking overlay elements: each element tests a pick (a position with a
// tolerance) against its defining points, its outline and its inside, and
// records its hit in a context shared by all elements of a run, which keeps
// only the nearest vertex and outline hits.

#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

class CDC;
class QemEShape;

struct EShapeHit {
    enum Kind : int32_t { kVertex = 1, kOutline = 2, kInside = 4 };
    int32_t element = 0;
    int32_t index = 0;
    int32_t kind = 0;
    double distance = 0;
    _FPOINT point;
};

// The view the pick is made in: overlay coordinates to device units, and
// the view's rotation (degrees counter-clockwise).
class EShapePickView {
public:
    virtual ~EShapePickView() = default;
    virtual _FPOINT ToDevice(const _FPOINT& p) const = 0;
    virtual double Rotation() const = 0;
};

// The device box a point pattern covers when drawn at a device position
// (the symbol painter fills it, as it draws the pattern); false when the
// pattern is missing or hidden.
class EShapeSymbolBoxes {
public:
    virtual ~EShapeSymbolBoxes() = default;
    virtual bool SymbolBox(int32_t symbol, const _FPOINT& device, double sizeDevice, double angleDegrees,
                           FRect& out) const = 0;
};

struct EShapePickContext {
    int32_t element = 0;  // number of the element under test
    _FPOINT pick;
    int32_t tolerance = 0;  // 0: outline candidates must lie in the pick rectangle
    int32_t flags = 7;      // bit 0 vertices, bit 1 outlines, bit 2 insides
    double scaleDenominator = 0;
    CDC* dc = nullptr;
    double resolution = 96;  // device units per inch
    const QemEShape* overlay = nullptr;
    const EShapeSymbolBoxes* symbols = nullptr;
    const EShapePickView* view = nullptr;
    _FPOINT devicePick;
    FRect rect;
    double maxDistance = 0;
    double radii2[2] = {1, 1};
    double best = 1e300;
    std::vector<EShapeHit> hits;

    void AddHit(int32_t index, int32_t kind, double distance, const _FPOINT* point);
    // The vertex test over points in order; the index of the best, -1.
    int TestVertices(const _FPOINT* points, int count);
    // The outline test over the segments of a point list; the segment, -1.
    int TestSegments(const _FPOINT* points, int count, _FPOINT* nearest);
};
