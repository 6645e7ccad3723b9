#pragma once
// Region quadtree over items known by an index and a bounding rectangle.
// A leaf splits above 32 items while its depth is below 8; an item that
// straddles split lines is filed in every leaf it touches. Queries mark a
// byte per item index and count hits (once per leaf that holds the item).

#include <cstdint>
#include <memory>
#include <vector>

#include "util/core/zu_types.h"

struct ZuCoverQuadItem {
    int32_t index = 0;
    FRect bounds;
};
using QuadItemVector = std::vector<ZuCoverQuadItem>;

struct ZuCoverQuadNode {
    FRect bounds;
    std::unique_ptr<ZuCoverQuadNode> children[4];  // LL, UL, LR, UR (y up)
    QuadItemVector items;
    int32_t depth = 0;

    bool IsLeaf() const { return !children[0]; }
};

class ZuCoverQuad {
public:
    static constexpr int kMaxItems = 32;
    static constexpr int kMaxDepth = 8;

    ZuCoverQuad() = default;
    virtual ~ZuCoverQuad() = default;
    ZuCoverQuad(const ZuCoverQuad&) = delete;
    ZuCoverQuad& operator=(const ZuCoverQuad&) = delete;

    void Build(const FRect& bounds, int32_t itemCount);
    // 1, or 0 when the bounds miss the root (or there is no tree yet).
    int Insert(int32_t index, const FRect& bounds);
    // marks: a byte per index, or null to use (and clear) the tree's own.
    // Indices outside the own array are counted but not marked.
    int QueryPoint(const _FPOINT& p, uint8_t* marks);
    int Query(const FRect& r, uint8_t* marks);

    const ZuCoverQuadNode* Root() const { return root_.get(); }
    const std::vector<uint8_t>& Marks() const { return marks_; }

private:
    uint8_t* MarksFor(uint8_t* given);

    std::unique_ptr<ZuCoverQuadNode> root_;
    std::vector<uint8_t> marks_;
};
