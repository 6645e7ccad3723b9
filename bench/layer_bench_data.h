#pragma once
// The layer the layer-file benchmarks share: 100k arcs of 20 vertices (2M
// vertices) along slightly bent lines, each between two nodes of its own,
// with a five-field arc table (two integers, two reals, a text).

#include <cmath>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"

namespace layer_bench {

constexpr int32_t kArcs = 100000;
constexpr int32_t kPointsPerArc = 20;

// Arcs 1..arcs of pointsPerArc vertices along parallel lines 10 apart, bent
// by `bend`, each between two nodes of its own.
inline void AddParallelArcs(QemLayer& layer, int32_t arcs, int32_t pointsPerArc, double bend)
{
    layer.ReserveArcs(arcs);
    layer.ReserveNodes(2 * arcs);
    std::vector<_FPOINT> points(static_cast<size_t>(pointsPerArc));
    for (int32_t a = 1; a <= arcs; ++a) {
        const double y0 = a * 10.0;
        for (int32_t i = 0; i < pointsPerArc; ++i)
            points[static_cast<size_t>(i)] = {i * 5.0, y0 + std::sin(i) * bend};
        for (int end = 0; end < 2; ++end) {
            LayerNode* node = layer.GetNode(2 * a - 1 + end, 1);
            node->Status = 1;
            node->P = end ? points.back() : points.front();
            const int32_t entry = end ? -a : a;
            layer.SetNodeArcs(*node, &entry, 1);
        }
        LayerArc* arc = layer.GetArc(a, 1);
        arc->Status = 1;
        arc->N1 = 2 * a - 1;
        arc->N2 = 2 * a;
        layer.SetArcPoints(*arc, points.data(), pointsPerArc);
        layer.UpdateArcExtent(arc);
    }
    layer.SetUsedCount(kElmArc, arcs);
    layer.SetUsedCount(kElmNode, 2 * arcs);
}

inline std::unique_ptr<QemLayer> MakeLayer()
{
    auto layer = std::make_unique<QemLayer>();
    AddParallelArcs(*layer, kArcs, kPointsPerArc, 2);
    QemDb* db = layer->GetElmDb(kElmArc);
    for (int32_t type : {kFieldInteger, kFieldInteger, kFieldReal, kFieldReal, kFieldString})
        db->AddField(type, 0, 0);
    db->SetRecordCount(kArcs);
    for (int32_t a = 1; a <= kArcs; ++a) {
        db->SetValueInt(0, a, a);
        db->SetValueInt(1, a, a % 17);
        db->SetValueDouble(2, a, a * 0.5);
        db->SetValueDouble(3, a, a / 3.0);
        db->SetValueText(4, a, QStringLiteral("road %1").arg(a % 1000));
    }
    return layer;
}

}  // namespace layer_bench
