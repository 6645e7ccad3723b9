/*
 * Keeps the device-point runs prepared for a layer's arcs, so that they can be reused while the
 * view and the geometry stay the same. A caller gets the layer's PreparedArcRuns from the store,
 * calls Rekey() with the present key, then Begin() and AddRun() for an arc, and reads back through
 * RunsOf(). The runs of all arcs lie in two flat arrays, into which one span per arc points.
 */
#include "engine/paint/prepared_arcs.h"

#include <algorithm>
#include <iterator>

#include "engine/layer/qem_layer.h"
#include "engine/paint/view_transform.h"

ArcRunsKey ArcRunsKey::Of(const ViewTransform& transform, const FRect& mapClip, double stepX, double stepY,
                          const QemLayer& layer)
{
    ArcRunsKey k;
    k.mercator = transform.GetUseWebMercator() ? 1 : 0;
    const ZuMatrix& m = k.mercator ? transform.Mercator()->forward : transform.Affine()->forward;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) k.forward[r * 3 + c] = m.m[r][c];
    // The factors are set only for Mercator; otherwise they keep their initial values and cannot
    // make two affine keys differ.
    if (k.mercator) {
        k.mercatorX = transform.Mercator()->sx;
        k.mercatorY = transform.Mercator()->sy;
    }
    k.mapClip = mapClip;
    k.stepX = stepX;
    k.stepY = stepY;
    k.arcs = layer.GetArcCountEx();
    k.geometry = layer.GetGeometryStamp();
    return k;
}

// Equality is exact, without tolerance. A field added to the key must be compared here too, or
// runs prepared for another view would be reused.
bool ArcRunsKey::operator==(const ArcRunsKey& o) const
{
    for (int i = 0; i < 9; ++i)
        if (forward[i] != o.forward[i]) return false;
    return mercator == o.mercator && mercatorX == o.mercatorX && mercatorY == o.mercatorY && arcs == o.arcs &&
           mapClip.x0 == o.mapClip.x0 && mapClip.y0 == o.mapClip.y0 && mapClip.x1 == o.mapClip.x1 &&
           mapClip.y1 == o.mapClip.y1 && stepX == o.stepX && stepY == o.stepY && geometry == o.geometry;
}

void PreparedArcRuns::Rekey(const ArcRunsKey& key)
{
    if (keyed_ && key == key_) return;
    Clear();
    key_ = key;
    keyed_ = true;
}

void PreparedArcRuns::Clear()
{
    keyed_ = false;
    current_ = -1;
    spans_.clear();
    points_.clear();
    sizes_.clear();
}

void PreparedArcRuns::Begin(int32_t arc)
{
    if (arc < 0) return;
    if (size_t(arc) >= spans_.size()) spans_.resize(size_t(arc) + 1);
    Span& s = spans_[size_t(arc)];
    // Offsets, not pointers, since the arrays move as they grow: after 3 runs with 40 points in
    // total, an arc starts at run 3 and point 40.
    s.firstRun = static_cast<int32_t>(sizes_.size());
    s.firstPoint = points_.size();
    s.runs = 0;
    current_ = arc;
}

// A span holds only a start and a count, so an arc's runs must all be added before Begin() is
// called for another arc.
void PreparedArcRuns::AddRun(const POINT* points, int count)
{
    if (current_ < 0 || count < 1) return;
    points_.insert(points_.end(), points, points + count);
    sizes_.push_back(count);
    ++spans_[size_t(current_)].runs;
}

// The runs follow one another: with sizes 4 and 3 the second starts at points + 4. The pointers
// hold until the next AddRun() or Clear(); on 0 they are not set.
int PreparedArcRuns::RunsOf(int32_t arc, const POINT*& points, const int32_t*& sizes) const
{
    if (!Has(arc)) return 0;
    const Span& s = spans_[size_t(arc)];
    if (s.runs == 0) return 0;
    points = points_.data() + s.firstPoint;
    sizes = sizes_.data() + s.firstRun;
    return s.runs;
}

PreparedArcRuns& PreparedPaintStore::ArcRunsOf(const std::shared_ptr<QemLayer>& layer)
{
    Held& held = layers_[layer.get()];
    // A layer that died leaves its address to the next one: its runs go.
    if (held.layer.lock() != layer) {
        held.layer = layer;
        held.runs = std::make_unique<PreparedArcRuns>();
    }
    PreparedArcRuns& out = *held.runs;
    if (layers_.size() >= pruneAt_) {
        for (auto it = layers_.begin(); it != layers_.end();)
            it = it->second.layer.expired() ? layers_.erase(it) : std::next(it);
        // Waiting for twice the survivors keeps sweeps rare: 50 left means the next at 100, 10
        // left at 64.
        pruneAt_ = std::max<size_t>(64, 2 * layers_.size());
    }
    return out;
}
