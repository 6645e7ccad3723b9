/*
 * Builds small layers, from fixed coordinates or from text, and checks that a layer's records
 * agree with each other. The check walks arcs, nodes and polygons in turn and tests most links
 * from both ends. ProjectScope and FindProject share one file-level pointer, because the lookup is
 * a plain function that receives nothing but an id.
 */
#include "engine/layer/testing/layer_fixture.h"

#include <algorithm>
#include <sstream>

namespace layer_testing {

namespace {

QemBase* g_project = nullptr;
// An id that does not match, or a call outside a scope, gets a reference whose object was not set
// here.
QemBase::ProjectRef FindProject(int32_t id)
{
    QemBase::ProjectRef ref;
    if (g_project && g_project->GetId() == id) ref.object = g_project;
    return ref;
}

}  // namespace

// Needs an empty layer: the boundaries name arcs 1 to 3 by literal index, while the builders
// number from the used count. A positive id sets the arc's RA and a negative one its LA, so arc 1
// ends with RA 1 and LA 2.
void BuildTwoSquares(QemLayer& layer)
{
    const int32_t b = AddNode(layer, 10, 0);
    const int32_t e = AddNode(layer, 10, 10);
    AddArc(layer, e, b, {{10, 10}, {10, 0}});
    AddArc(layer, b, e, {{10, 0}, {20, 0}, {20, 10}, {10, 10}});
    AddArc(layer, e, b, {{10, 10}, {0, 10}, {0, 0}, {10, 0}});
    AddPol(layer, {-3, 1});
    AddPol(layer, {-2, -1});
}

::testing::AssertionResult LayerInvariantsHold(QemLayer& layer)
{
    // Breaches are collected as text, so one run reports them all instead of stopping at the
    // first.
    std::ostringstream out;
    auto fail = [&out](const char* what, int32_t i) { out << what << " (" << i << "); "; };

    // 1: record 0 is never an element.
    if (LayerNode* n = layer.GetNode(0, 1); n && IsLiveRecord(*n)) fail("node 0 live", 0);
    if (LayerArc* a = layer.GetArc(0, 1); a && (IsLiveRecord(*a) || a->Count)) fail("arc 0 in use", 0);
    if (LayerPnt* p = layer.GetPnt(0, 1); p && IsLiveRecord(*p)) fail("point 0 live", 0);
    if (LayerNrmPnt* c = layer.GetNrmPnt(0, 1); c && IsLiveRecord(*c)) fail("control point 0 live", 0);
    // The root may hold children, so only its status, boundary and CP.z are tested here.
    if (LayerPol* root = layer.GetPol(0, 1);
        root && (IsLiveRecord(*root) || root->BoundaryCount || root->CP.z != 0))
        fail("polygon root is an element", 0);
    for (int kind = 1; kind <= 4; ++kind)
        if (LayerUnion* u = layer.GetUnion(kind, 0, 1); u && IsLiveRecord(*u)) fail("union 0 live", kind);

    const int32_t arcs = layer.GetUsedCount(kElmArc);
    const int32_t nodes = layer.GetUsedCount(kElmNode);
    const int32_t pols = layer.GetUsedCount(kElmPol);

    for (int32_t i = 1; i <= arcs; ++i) {
        const LayerArc* a = layer.GetArc(i);
        if (!a) continue;
        // 8: a list for every count.
        if (a->Count > 0 && !a->AP) fail("arc without its points", i);
        if (a->Count < 0) fail("negative point count", i);
        // Without points there are no ends to compare; the lines below read the first and last
        // point.
        if (a->Count <= 0 || !a->AP) continue;
        // 3 and 4: ends on nodes, in their lists.
        const struct {
            int32_t node;
            const _FPOINT& at;
            // A node lists an arc as i where it starts and as -i where it ends. An arc closed on
            // one node therefore has two different entries there, each expected exactly once.
            int32_t entry;
        } ends[2] = {{a->N1, a->AP[0], i}, {a->N2, a->AP[a->Count - 1], -i}};
        for (const auto& end : ends) {
            if (end.node == 0) continue;
            const LayerNode* n = layer.GetNode(end.node);
            if (!n) {
                fail("arc ends on a dead node", i);
                continue;
            }
            if (!n->P.FPointEqual(end.at)) fail("arc end off its node", i);
            if (std::count(n->A, n->A + n->Count, end.entry) != 1)
                fail("arc missing from its node's list", i);
        }
    }
    for (int32_t i = 1; i <= nodes; ++i) {
        const LayerNode* n = layer.GetNode(i);
        if (!n) continue;
        if (n->Count > 0 && !n->A) fail("node without its list", i);
        for (int32_t k = 0; k < n->Count && n->A; ++k) {
            const int32_t id = n->A[k];
            const LayerArc* a = layer.GetArc(id < 0 ? -id : id);
            // The reverse of the arc check: it catches entries left behind in a node's list after
            // the arc was moved or deleted.
            if (!a || (id > 0 ? a->N1 : a->N2) != i) fail("node lists an arc that does not end there", i);
        }
    }
    // Starts at 0 so that the root's children are checked too; the root is not live and has to be
    // asked for with 1.
    for (int32_t i = 0; i <= pols; ++i) {
        LayerPol* p = layer.GetPol(i, i == 0 ? 1 : 0);
        if (!p) continue;
        if ((p->BoundaryCount > 0 && !p->PBA) || (p->ChildCount > 0 && !p->PCH))
            fail("polygon without lists", i);
        // 5 and 7: sides of the boundary arcs, boundaries within the table.
        for (int32_t b = 0; i != 0 && b < p->BoundaryCount && p->PBA; ++b) {
            const int32_t id = p->PBA[b];
            const int32_t k = id < 0 ? -id : id;
            if (k < 1 || k > arcs) {
                fail("boundary outside the arc table", i);
                continue;
            }
            const LayerArc* a = layer.GetArc(k);
            if (!a || (id > 0 ? a->RA : a->LA) != i) fail("boundary arc's side is not the polygon", i);
        }
        // 6: children name their parent.
        for (int32_t c = 0; c < p->ChildCount && p->PCH; ++c) {
            const LayerPol* child = layer.GetPol(p->PCH[c]);
            // A child that cannot be fetched is passed over; only one that names another parent
            // counts as a breach.
            if (child && child->PAR != i) fail("child's PAR is not its parent", p->PCH[c]);
        }
    }
    const std::string faults = out.str();
    if (faults.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults;
}

ProjectScope::ProjectScope()
{
    project.SetId(900001);
    g_project = &project;
    QemBase::SetProjectLookup(&FindProject);
}

// This body runs before the project member is destroyed, so the lookup cannot reach a dead object.
// It clears the pointer instead of restoring an earlier one, so scopes must not be nested.
ProjectScope::~ProjectScope()
{
    QemBase::SetProjectLookup(nullptr);
    g_project = nullptr;
}

int32_t AddLine(QemLayer& layer, const std::vector<_FPOINT>& points)
{
    // This is the layer's own operation, not the builder of the same name, which would write the
    // record directly.
    return layer.AddArc(points.data(), int32_t(points.size()), -999);
}

bool ReadLinesCase(std::istream& in, std::string& name, QemLayer& layer)
{
    std::string line;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The line is consumed even when the answer is false.
    if (!std::getline(in, line) || line.rfind("case ", 0) != 0) return false;
    // For "case a|2" the bar is at 6, so one character from position 5 gives the name "a" and the
    // rest gives a count of 2.
    name = line.substr(5, line.find('|') - 5);
    const int lines = std::stoi(line.substr(line.find('|') + 1));
    for (int k = 0; k < lines; ++k) {
        std::getline(in, line);
        std::istringstream s(line);
        int n = 0;
        s >> n;
        std::vector<_FPOINT> pts(static_cast<size_t>(n));
        for (auto& p : pts) s >> p.x >> p.y;
        AddLine(layer, pts);
    }
    return true;
}

}  // namespace layer_testing
