#pragma once
// The records of the topology check and of relinking nodes by position.

#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

// What CheckTopology found and repaired.
struct CheckTopologyStats {
    int32_t nodeErrors = 0;
    int32_t arcEndErrors = 0;
    int32_t arcsRemoved = 0;
    int32_t verticesRemoved = 0;
    int32_t polsRemoved = 0;
};

// One bucket of the node position hash: the nodes whose key it is.
struct NodeHashBucket {
    int32_t count = 0;
    int32_t capacity = 0;
    std::vector<int32_t> nodes;
};

// v rounded half away from zero to a multiple of step, then cleaned of
// binary noise; v itself for a step that is not positive.
double SnapToGrid(double v, double step);
// Bucket keys of a position snapped to the tolerance grid: plane, paper and
// local frames, and degree frames (finer: 36000 per unit).
uint32_t NodeHashKey(const _FPOINT& p, uint32_t mask, double step);
uint32_t NodeHashKeyDeg(const _FPOINT& p, uint32_t mask, double step);
// The bucket count for a number of arcs: 4096 doubled while below
// arcs / 10, at most 65536.
int32_t NodeHashTableSize(int32_t arcs);
