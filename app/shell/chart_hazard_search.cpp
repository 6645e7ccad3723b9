#include "app/shell/chart_hazard_search.h"

#include <algorithm>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "util/gfx/zu_geom.h"

namespace {

// The area in the layer's frame; false when a vertex cannot be converted.
bool AreaInLayer(QemLayer& layer, const std::vector<_FPOINT>& area, std::vector<_FPOINT>& out, FRect& bounds)
{
    out.clear();
    for (const _FPOINT& p : area) {
        _FPOINT q = p;
        if (!layer.IsDegree() && !layer.DegToData(p, q)) return false;
        out.push_back(q);
    }
    return ZuGeom::PointsBounds(out, bounds);
}

bool Overlaps(const FRect& a, const FRect& b)
{
    return !(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0);
}

}  // namespace

bool OutlineMeetsArea(const std::vector<_FPOINT>& outline, bool closed, const std::vector<_FPOINT>& area)
{
    if (outline.empty() || area.size() < 3) return false;
    for (const _FPOINT& p : outline)
        if (ZuGeom::PointInPolygonV(p, area) > 0) return true;
    if (closed && outline.size() >= 3)
        for (const _FPOINT& p : area)
            if (ZuGeom::PointInPolygonV(p, outline) > 0) return true;
    const size_t edges = closed ? outline.size() : outline.size() - 1;
    for (size_t i = 0; i < edges; ++i) {
        const _FPOINT& a = outline[i];
        const _FPOINT& b = outline[(i + 1) % outline.size()];
        for (size_t j = 0; j + 1 < area.size(); ++j)
            if (ZuGeom::SegmentIntersection(a, b, area[j], area[j + 1]) != 0) return true;
    }
    return false;
}

void ChartHazardSearch::PolygonCodes(QemLayer& layer, const std::vector<_FPOINT>& area,
                                     std::vector<int>& codes)
{
    codes.clear();
    std::vector<_FPOINT> local;
    FRect bounds;
    if (!AreaInLayer(layer, area, local, bounds)) return;
    QemDb* db = layer.GetElmDb(kElmPol);
    const int32_t field = db ? db->FindField(QStringLiteral("分類")) : -1;
    if (field < 0) return;
    std::vector<_FPOINT> ring;
    for (int32_t i = 1; i <= layer.GetPolCountEx(); ++i) {
        if (!layer.IsLiveElm(kElmPol, i, 1)) continue;
        FRect extent;
        int32_t c = 0;
        if (layer.GetElmExtent(kElmPol, i, extent, c) && !Overlaps(extent, bounds)) continue;
        if (!layer.GetPolOutlineVec(i, ring, 0) || !OutlineMeetsArea(ring, true, local)) continue;
        const int code = db->GetValueInt(field, i);
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
}

int ChartHazardSearch::Obstacles(QemLayer& layer, const std::vector<_FPOINT>& area,
                                 std::vector<std::vector<_FPOINT>>& lines, std::vector<_FPOINT>& points)
{
    std::vector<_FPOINT> local;
    FRect bounds;
    if (!AreaInLayer(layer, area, local, bounds)) return 0;
    int found = 0;
    for (int32_t i = 1; i <= layer.GetPntCountEx(); ++i) {
        if (!layer.IsLiveElm(kElmPnt, i, 1)) continue;
        const LayerPnt* pnt = layer.GetPnt(i);
        if (!pnt || ZuGeom::PointOutCode(pnt->P, bounds) != 0 || ZuGeom::PointInPolygonV(pnt->P, local) <= 0)
            continue;
        points.push_back(pnt->P);
        ++found;
    }
    std::vector<_FPOINT> vertices;
    for (int32_t i = 1; i <= layer.GetArcCountEx(); ++i) {
        if (!layer.IsLiveElm(kElmArc, i, 1)) continue;
        FRect extent;
        int32_t c = 0;
        if (layer.GetElmExtent(kElmArc, i, extent, c) && !Overlaps(extent, bounds)) continue;
        vertices.clear();
        if (!layer.AppendArcPointsVec(i, vertices) || !OutlineMeetsArea(vertices, false, local)) continue;
        lines.push_back(vertices);
        ++found;
    }
    return found;
}
