#pragma once
// GeoJSON positions, and TopoJSON's shared arcs: the transform of a
// quantised topology and the arcs decoded into positions.

#include <map>
#include <vector>

#include "engine/overlay/json_properties.h"
#include "util/core/zu_types.h"

struct TopoTransform {
    _FPOINT scale{1, 1, 0};
    _FPOINT translate{0, 0, 0};
    // Quantised positions are delta-coded within each arc; a topology
    // without a transform holds absolute positions.
    bool quantised = false;

    // From the root's "transform" object; without one the positions are
    // taken as they are.
    static TopoTransform FromRoot(const OrderedJson& root);
    _FPOINT Apply(double qx, double qy, double z) const
    {
        return _FPOINT(qx * scale.x + translate.x, qy * scale.y + translate.y, z);
    }
};

// A GeoJSON position: an array whose elements 0, 1 and 2 are x, y and z
// when they are numbers; only a number at index 1 makes it one. With a
// transform (a topology's) x and y go through it.
bool ReadJsonPosition(const OrderedJson& v, _FPOINT& out, const TopoTransform* transform = nullptr);
// The items of an array that are positions.
std::vector<_FPOINT> ReadJsonPositions(const OrderedJson& v, const TopoTransform* transform = nullptr);

// Arc i of the "arcs" array under index i (an empty list too); items that
// are not arrays, and positions with fewer than two elements, are skipped.
// false when a position holds something other than numbers.
bool DecodeTopoArcs(const OrderedJson& arcs, const TopoTransform& transform,
                    std::map<int, std::vector<_FPOINT>>& out);
