#pragma once
// A region quadtree over the extents of a layer's polygons, built for one
// operation: it marks the polygons that may hold a point or meet a
// rectangle, and finds the deepest polygon at a point by descending only
// into marked polygons. It describes the polygons as they were when built:
// the layer drops its tree when its polygons change, and a tree whose
// layer no longer has the polygon count it was built for is not used.

#include <cstdint>
#include <vector>

#include "util/gfx/zu_cover_quad.h"

class QemLayer;

class QemLayerCoverQuad : public ZuCoverQuad {
public:
    QemLayerCoverQuad() = default;

    // Indexes the layer's live polygons (flaggedOnly: those with Flag bit 0
    // and the children of such), extents widened to the frame tolerance.
    void Build(QemLayer* layer, int flaggedOnly);
    // The deepest polygon holding the point, 0 when none; an excluded hole
    // answers only with flags 0x8000. Null marks: the tree's own.
    int32_t FindPolAt(const _FPOINT& p, uint8_t* marks, int flags);
    int32_t FindPolAt(const _FPOINT& p, int flags) { return FindPolAt(p, nullptr, flags); }
    // The polygons whose widened extents meet r, each once, in no set
    // order: the ones Query marks, without touching a mark per polygon.
    void CollectIn(const FRect& r, std::vector<int32_t>& out);
    // The own byte array when i is below its size, else null.
    uint8_t* GetMarks(size_t i) { return i < marks_.size() ? marks_.data() : nullptr; }
    bool IsType(int type) const { return type == type_; }
    // True while the tree still describes the layer's elements of the kind.
    bool IsValidFor(int kind) const;
    QemLayer* GetLayer() const { return layer_; }

private:
    QemLayer* layer_ = nullptr;
    std::vector<uint8_t> marks_;
    // The root's child list when built, and each top-level polygon's first
    // place in it (-1 for the others).
    const int32_t* tops_ = nullptr;
    int32_t topCount_ = -1;
    std::vector<int32_t> topPlace_;
    std::vector<int32_t> found_, places_;
    int type_ = 0;
    int32_t builtCount_ = 0;
};
