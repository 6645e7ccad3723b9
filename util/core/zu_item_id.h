#pragma once
// A reference to one element of one vector layer, or to one part of it:
// the entries of picked, snapped and selected lists, and the element an
// attribute tip belongs to. A cleared reference is all zero.

#include <cstdint>

#include "util/core/zu_types.h"

struct _ITEMID {
    uint8_t type = 0;         // element kind (LayerElmType)
    uint8_t constructed = 0;  // 1: a point built from the element (midpoint, label point, ...)
    uint8_t partKind = 0;     // 0 vertex, 1 segment
    int32_t layer = 0;        // the layer's engine id
    int32_t item = 0;         // 1-based element index
    int32_t part = 0;         // vertex, or a segment's first vertex; 0 for none

    // Names an element: the flag, part kind and part index become 0.
    void Init(int32_t layerId, int elementKind, int32_t index)
    {
        type = static_cast<uint8_t>(elementKind);
        constructed = 0;
        partKind = 0;
        layer = layerId;
        item = index;
        part = 0;
    }
    void Clear() { *this = _ITEMID(); }
};

// One arc part that snapping or part picking found: the reference fields of
// _ITEMID, then the vertex (or the segment's point nearest the picked
// point) and its distance.
struct _ITEMIDEx {
    uint8_t type = 0;
    uint8_t constructed = 0;
    uint8_t partKind = 0;  // 0 vertex, 1 segment
    int32_t layer = 0;
    int32_t item = 0;
    int32_t part = 0;
    _FPOINT point;
    double distance = 0;

    // Names an element; every other field becomes 0.
    void Init(int32_t layerId, int elementKind, int32_t index)
    {
        *this = _ITEMIDEx();
        type = static_cast<uint8_t>(elementKind);
        layer = layerId;
        item = index;
    }
    _ITEMID ToItemId() const
    {
        _ITEMID id;
        id.type = type;
        id.constructed = constructed;
        id.partKind = partKind;
        id.layer = layer;
        id.item = item;
        id.part = part;
        return id;
    }
};
