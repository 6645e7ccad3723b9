#pragma once
// Builders of vector-layer test content, header only so that the tests of
// the libraries above the layer can build polygons too: elements appended
// through the layer's own operations.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"

namespace layer_testing {

namespace detail {

template <class Reserve>
inline int32_t NextIndex(QemLayer& layer, int kind, Reserve reserve)
{
    const int32_t index = layer.GetUsedCount(kind) + 1;
    EXPECT_TRUE((layer.*reserve)(1));
    EXPECT_TRUE(layer.SetUsedCount(kind, index));
    return index;
}

inline void AppendToList(QemLayer& layer, LayerNode& node, int32_t value)
{
    std::vector<int32_t> list(node.A, node.A + node.Count);
    list.push_back(value);
    layer.SetNodeArcs(node, list.data(), static_cast<int32_t>(list.size()));
}

// A live node or point at (x, y).
template <class R>
inline int32_t AddAt(QemLayer& layer, int kind, int (QemLayer::*reserve)(int32_t),
                     R* (QemLayer::*get)(int32_t, int), double x, double y)
{
    const int32_t i = NextIndex(layer, kind, reserve);
    R* r = (layer.*get)(i, 1);
    r->Status = 1;
    r->P = _FPOINT(x, y);
    QemLayer::SetElmTime(*r, 0);
    return i;
}

}  // namespace detail

// Appends a live node; answers its index.
inline int32_t AddNode(QemLayer& layer, double x, double y)
{
    return detail::AddAt(layer, kElmNode, &QemLayer::ReserveNodes, &QemLayer::GetNode, x, y);
}

// Appends a live arc from node n1 to node n2 (0 for none) through the
// points, entered in the nodes' arc lists; its extent is set.
inline int32_t AddArc(QemLayer& layer, int32_t n1, int32_t n2, const std::vector<_FPOINT>& points)
{
    const int32_t i = detail::NextIndex(layer, kElmArc, &QemLayer::ReserveArcs);
    LayerArc* a = layer.GetArc(i, 1);
    a->Status = 1;
    a->N1 = n1;
    a->N2 = n2;
    layer.SetArcPoints(*a, points.data(), static_cast<int32_t>(points.size()));
    QemLayer::SetElmTime(*a, 0);
    layer.UpdateArcExtent(a);
    if (LayerNode* n = layer.GetNode(n1)) detail::AppendToList(layer, *n, i);
    if (LayerNode* n = layer.GetNode(n2)) detail::AppendToList(layer, *n, -i);
    return i;
}

inline int32_t AddArc(QemLayer& layer, int32_t n1, int32_t n2, std::initializer_list<_FPOINT> points)
{
    return AddArc(layer, n1, n2, std::vector<_FPOINT>(points));
}

// Appends a live polygon with the boundary (sides of its arcs set) below
// `parent` (0: the root); its extent is set.
inline int32_t AddPol(QemLayer& layer, std::initializer_list<int32_t> boundary, int32_t parent = 0)
{
    const int32_t i = detail::NextIndex(layer, kElmPol, &QemLayer::ReservePols);
    LayerPol* p = layer.GetPol(i, 1);
    p->Status = 1;
    p->PAR = parent;
    std::vector<int32_t> ids(boundary);
    layer.SetPolBoundary(*p, ids.data(), static_cast<int32_t>(ids.size()));
    QemLayer::SetElmTime(*p, 0);
    for (int32_t id : ids)
        if (LayerArc* a = layer.GetArc(id < 0 ? -id : id)) (id > 0 ? a->RA : a->LA) = i;
    layer.UpdatePolExtent(p);
    LayerPol* up = layer.GetPol(parent, 1);
    std::vector<int32_t> children(up->PCH, up->PCH + up->ChildCount);
    children.push_back(i);
    layer.SetPolChildren(*up, children.data(), static_cast<int32_t>(children.size()));
    return i;
}

inline int32_t AddPnt(QemLayer& layer, double x, double y)
{
    return detail::AddAt(layer, kElmPnt, &QemLayer::ReservePnts, &QemLayer::GetPnt, x, y);
}

inline int32_t AddUnion(QemLayer& layer, int memberKind, std::initializer_list<int32_t> members,
                        int32_t pilot = 1)
{
    const int32_t i = layer.GetUsedCount(memberKind + 20) + 1;
    EXPECT_TRUE(layer.ReserveUnions(memberKind, 1));
    EXPECT_TRUE(layer.SetUsedCount(memberKind + 20, i));
    LayerUnion* u = layer.GetUnion(memberKind, i, 1);
    u->Status = 1;
    u->Pilot = pilot;
    std::vector<int32_t> list(members);
    layer.SetUnionMembers(*u, list.data(), static_cast<int32_t>(list.size()));
    return i;
}

}  // namespace layer_testing
