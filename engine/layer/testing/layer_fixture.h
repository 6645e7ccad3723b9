#pragma once
// Test helpers of the vector layer: builders that append elements through
// the layer's own operations, a small topological fixture, and a check of
// the element invariants that every mutating test runs afterwards.

#include <cstdint>
#include <initializer_list>
#include <istream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_builders.h"

namespace layer_testing {

// Appends a free arc (no nodes, attribute -999) through the points, as a
// digitised line arrives.
int32_t AddLine(QemLayer& layer, const std::vector<_FPOINT>& points);

// The next case of a fixture that GEOS's figures come with: a line
// "case <name>|<count>", then count lines "<n> x y x y ...", each added to
// the layer as a free arc. False at the end of the cases.
bool ReadLinesCase(std::istream& in, std::string& name, QemLayer& layer);

// A rectangle 20 x 10 split at x = 10: nodes 1 (10,0) and 2 (10,10);
// arc 1 from node 2 down to node 1, arc 2 round the right half from node 1
// to node 2, arc 3 round the left half from node 2 to node 1; polygon 1
// the left half {-3, 1}, polygon 2 the right half {-2, -1}, both at the top.
void BuildTwoSquares(QemLayer& layer);

// Every invariant of the element records that a layer must keep: record 0
// never live (the polygon root keeping only children), arc ends on their
// nodes, node arc lists and arc ends in agreement, polygon sides, child
// parents, boundaries inside the arc table, lists present for their counts.
::testing::AssertionResult LayerInvariantsHold(QemLayer& layer);

// A project as the layer sees it: an engine object found by id, for the
// scope's lifetime.
struct ProjectScope {
    ProjectScope();
    ~ProjectScope();
    QemBase project;
};

}  // namespace layer_testing
