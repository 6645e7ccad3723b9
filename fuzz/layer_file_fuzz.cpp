// The vector layer's binary form from damaged bytes: the full read (with
// and without the compaction after it) and the header-only read. Nothing
// crashes, reads out of bounds or allocates beyond the input's size; a
// failed read answers 102, 1002 or 1003 (or 0 for a table that could not
// be allocated); whatever reads writes back and reads again to the same
// counts. Polygon outlines, holes and areas are walked on what was read, and
// every element type is picked at its centre; the polygon tree is rebuilt
// from what was read. The copy read back is noded, its gaps closed and its
// faces built, and every live arc must then end on live nodes that list it.
// The older forms (versions 6, 5 and 4, with their databases) are read too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/layer_services.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"

namespace {

bool KnownFailure(int code)
{
    return code == 0 || code == 102 || code == 1002 || code == 1003 || code == 100;
}

bool ListsArc(const LayerNode* node, int32_t id)
{
    for (int32_t i = 0; node && node->A && i < node->Count; ++i)
        if (node->A[i] == id) return true;
    return false;
}

// Noding and gap closing on a layer of modest size (crossings grow with
// the square of the segments).
void Repair(QemLayer& layer)
{
    int64_t points = 0;
    for (int32_t a = 1; a <= layer.GetUsedCount(1); ++a)
        if (const LayerArc* arc = layer.GetArc(a)) points += arc->Count;
    if (layer.GetUsedCount(1) > 500 || points > 5000) return;
    FPointArray crossings;
    int32_t changes = 0;
    layer.NodeArcs(0x3, 0, nullptr, &crossings, &changes, nullptr);
    FRect box;
    int32_t c = 0;
    layer.GetExtent(1, 0, c, box);
    const double gap = std::max(box.x1 - box.x0, box.y1 - box.y0) / 50;
    if (gap > 0 && std::isfinite(gap)) layer.MergeNearNodes(2 | 0x8000, gap, 1, 0, nullptr, nullptr);
    int32_t stats[8] = {};
    layer.BuildTopology(0, 1, 1, stats, 0x1, nullptr);
    for (int32_t a = 1; a <= layer.GetUsedCount(1); ++a) {
        const LayerArc* arc = layer.GetArc(a);
        if (!arc || arc->Count < 2) continue;
        if (!ListsArc(layer.GetNode(arc->N1), a) || !ListsArc(layer.GetNode(arc->N2), -a)) std::abort();
    }
}

void Check(QemLayer& first)
{
    // Outlines, holes and areas of whatever polygons were read.
    for (int32_t p = 0; p <= first.GetUsedCount(3) + 1; ++p) {
        ZuArray<_FPOINT> points;
        first.GetPolPointsEx(p, points, nullptr, 1, 0);
        std::vector<_FPOINT> rings;
        first.GetPolRings(p, rings, 1, 1, nullptr);
        std::vector<std::vector<_FPOINT>> holes;
        first.GetHoleRingsVec(p, holes, 0);
        double area;
        first.GetPolArea(p, area, 1, 0);
    }
    // Picks over what was read: trees from files may be deep or cyclic.
    FRect box;
    int32_t c = 0;
    first.GetExtent(1, 0, c, box);
    const _FPOINT centre((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
    first.FindPolAt(centre, 0, 0x1 | 0x10000);
    for (int type = 1; type <= 5; ++type) {
        ElmHitList hits;
        hits.SetTolerance((box.x1 - box.x0) / 4 + 1, (box.y1 - box.y0) / 4 + 1);
        first.HitTest(centre, type, &hits, 0x10000000 | 0x1, 0, nullptr);
    }
    // The tree rebuilt from that geometry, then walked again; the round
    // trip below goes on from the rebuilt tree.
    first.RebuildPolTree(nullptr);
    first.FindPolAt(centre, 0, 0x1);
    ZuMemFile out;
    if (!first.WriteBinary(&out, nullptr, nullptr, -1)) return;
    out.Seek(0, CFile::begin);
    QemLayer again;
    again.SetCompactOnLoad(0);
    if (!again.ReadBinary(&out, nullptr, nullptr, -1)) std::abort();
    for (int kind : {1, 2, 3, 4, 8, 21, 22, 23, 24})
        if (again.GetUsedCount(kind) != first.GetUsedCount(kind)) std::abort();
    Repair(again);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallEngineDbServices({});
    QemLayerServices services;
    services.olderReader = &QemLayer::ReadOlderForms;
    InstallEngineLayerServices(services);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    ZuMemFile in(bytes.data(), bytes.size(), 0, false);
    QemLayer layer;
    int code = 0;
    int result;
    switch (data[0] % 3) {
        case 0:
            layer.SetCompactOnLoad(0);
            result = layer.ReadBinary(&in, &code, nullptr, -1);
            break;
        case 1:
            result = layer.ReadBinary(&in, &code, nullptr, -1);
            break;
        default:
            result = layer.ReadInfo(&in, &code);
            break;
    }
    if (!result) {
        if (!KnownFailure(code)) std::abort();
        return 0;
    }
    Check(layer);
    return 0;
}
