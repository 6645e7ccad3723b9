#pragma once
// The device runs of a layer's arcs as the line pass strokes them (clipped
// to the view, mapped and rounded, sub-pixel steps dropped), kept for one
// view between paints: a chart redrawn over the same view (its overlays
// repaint every frame) neither maps nor clips the tiles' lines again. The
// runs are only geometry: pens are resolved at every paint, so a style
// change needs no invalidation here. A new view, a layer whose geometry
// changed, or a layer that is gone makes them be computed again.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class QemLayer;
class ViewTransform;

// What the runs of a layer depend on: the map-to-device mapping, the map
// clip, the one-pixel steps, and the layer's geometry.
struct ArcRunsKey {
    double forward[9] = {};  // the world-to-device matrix in use
    double mercatorX = 0, mercatorY = 0;
    int32_t mercator = 0;
    int32_t arcs = 0;
    FRect mapClip;
    double stepX = 0, stepY = 0;
    uint64_t geometry = 0;

    static ArcRunsKey Of(const ViewTransform& transform, const FRect& mapClip, double stepX, double stepY,
                         const QemLayer& layer);
    bool operator==(const ArcRunsKey& other) const;
};

class PreparedArcRuns {
public:
    // Forgets every arc when the key differs from the one held.
    void Rekey(const ArcRunsKey& key);
    void Clear();
    bool Has(int32_t arc) const
    {
        return arc >= 0 && size_t(arc) < spans_.size() && spans_[size_t(arc)].runs >= 0;
    }
    // The runs of an arc are added one after the other, from Begin to the
    // next Begin; an arc with no run is prepared too (nothing of it shows).
    void Begin(int32_t arc);
    void AddRun(const POINT* points, int count);
    // The arc's runs: their point counts and their points, one after the
    // other; how many runs.
    int RunsOf(int32_t arc, const POINT*& points, const int32_t*& sizes) const;
    // Points held (tests, and the cap on what one layer keeps).
    size_t GetPointCount() const { return points_.size(); }
    // Past this many points, further arcs are not kept (they are still
    // drawn, computed for the paint).
    static constexpr size_t kMaxPoints = size_t(1) << 22;
    bool IsFull() const { return points_.size() >= kMaxPoints; }

private:
    struct Span {
        int32_t firstRun = 0;
        int32_t runs = -1;  // -1: not prepared
        size_t firstPoint = 0;
    };
    ArcRunsKey key_;
    bool keyed_ = false;
    int32_t current_ = -1;
    std::vector<Span> spans_;  // by arc number
    std::vector<POINT> points_;
    std::vector<int32_t> sizes_;
};

// The prepared runs of many layers, each held while its layer lives.
class PreparedPaintStore {
public:
    PreparedArcRuns& ArcRunsOf(const std::shared_ptr<QemLayer>& layer);
    // Layers with runs held (expired ones included until they are pruned).
    int GetLayerCount() const { return static_cast<int>(layers_.size()); }

private:
    struct Held {
        std::weak_ptr<QemLayer> layer;
        std::unique_ptr<PreparedArcRuns> runs;
    };
    std::unordered_map<const QemLayer*, Held> layers_;
    size_t pruneAt_ = 64;
};
