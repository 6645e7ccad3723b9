#pragma once
// Snapping's helpers: the rounding of grid spacings, segment crossings,
// the snap grid of a display mode, and the sources a snap reaches beyond
// the project's own layers (wide-area vector slots and raster images),
// which the running program installs once it keeps them.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "util/core/zu_types.h"

class CKiv2View;
class QemLayer;
class QemMgr;
struct GridParams;
struct _ITEMID;

// How near a click is to a point element (its distance from the click in
// world units, with the world length of a pixel) measured by the element's
// drawn symbol: the distance over the symbol's reach from its point (at
// least a pixel). Below 1 the click
// is on the symbol, so a light's symbol under the cursor ranks before a
// place name's anchor that lies nearer but draws only a speck.
double SymbolReachRank(double pixelWorld, QemLayer* layer, int32_t point, double distance);

// The nearest of 1, 2, 5 and 10 times a power of ten (0 for 0).
double NiceStep125(double v);
// Degrees: the nearest of the minute and second steps 1, 2, 5, 10, 15, 20,
// 30 and 60 (whole degrees above 1).
double NiceStepSexagesimal(double v);

struct SegmentCrossing {
    _FPOINT point;
    double ta = 0;  // parameter along the first segment
    double tb = 0;  // along the second
};
// Where segments a0-a1 and b0-b1 cross with both parameters in [0, 1];
// none for parallel segments.
std::optional<SegmentCrossing> SegmentIntersection(const _FPOINT& a0, const _FPOINT& a1, const _FPOINT& b0,
                                                   const _FPOINT& b1);

// Adds the grid the display mode draws within the view to the layer:
// intersections as points, lines as two-point arcs. 1 when any was added.
int BuildSnapGrid(QemLayer* layer, GridParams& grid, QemMgr* project, CKiv2View* view);

// An arc near the snap point, for the crossings between layers; the layer
// is held for as long as the snap needs it.
struct SnapArc {
    std::shared_ptr<QemLayer> layer;
    int32_t arc = 0;
};

// What a snap finds outside the project's layers.
class SnapSources {
public:
    virtual ~SnapSources() = default;
    // The wide-area vector slots: each candidate within point +- tolerance
    // nearer than `best` (data units) replaces best and position. With flag
    // 0x20 the arcs near the point are added to `arcs`.
    virtual void PickWideArea(QemMgr* project, const _FPOINT& point, const _FPOINT& tolerance, int elliptic,
                              int flags, double scale, double& best, _FPOINT& position,
                              std::vector<SnapArc>& arcs)
    {
        (void)project, (void)point, (void)tolerance, (void)elliptic, (void)flags, (void)scale, (void)best,
            (void)position, (void)arcs;
    }
    // A line of the georeferenced image layers' entries (flag 0x400000)
    // within the tolerance: 1 with the point moved. The layers' own
    // background images are the tool's.
    virtual int SnapToImages(QemMgr* project, _FPOINT& point, const _FPOINT& tolerance, int elliptic,
                             int flags)
    {
        (void)project, (void)point, (void)tolerance, (void)elliptic, (void)flags;
        return 0;
    }
};
// Null puts back the sources that find nothing.
void SetSnapSources(SnapSources* sources);
SnapSources& GetSnapSources();
