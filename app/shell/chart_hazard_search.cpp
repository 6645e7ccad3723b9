/*
 * Searches a chart layer for what a given area meets: the distinct class codes of its polygons, or
 * its points and arcs as obstacles. Both searches first bring the area into the layer's frame and
 * give up if that fails, then let the layer select elements of one kind. Obstacle coordinates are
 * handed back in the layer's frame, not converted to degrees.
 */
#include "app/shell/chart_hazard_search.h"

#include <algorithm>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"

namespace {

// The area in the layer's frame; false when a vertex cannot be converted.
bool AreaInLayer(QemLayer& layer, const std::vector<_FPOINT>& area, std::vector<_FPOINT>& out)
{
    out.clear();
    for (const _FPOINT& p : area) {
        _FPOINT q = p;
        if (!layer.IsDegree() && !layer.DegToData(p, q)) return false;
        out.push_back(q);
    }
    return out.size() >= 3;
}

// The elements of one kind in or touching the area, whatever the display.
void Select(QemLayer& layer, const std::vector<_FPOINT>& area, int kind, ItemIdArray& found)
{
    found.RemoveAll();
    layer.FindInPolygon(area, kind, found, 1, 0);
}

}  // namespace

void ChartHazardSearch::PolygonCodes(QemLayer& layer, const std::vector<_FPOINT>& area,
                                     std::vector<int>& codes)
{
    // Cleared before the early returns, so a layer without the class field leaves no codes from an
    // earlier search.
    codes.clear();
    std::vector<_FPOINT> local;
    if (!AreaInLayer(layer, area, local)) return;
    QemDb* db = layer.GetElmDb(kElmPol);
    const int32_t field = db ? db->FindField(QStringLiteral("分類")) : -1;
    if (field < 0) return;
    ItemIdArray found;
    Select(layer, local, kElmPol, found);
    for (int i = 0; i < found.GetSize(); ++i) {
        const int code = db->GetValueInt(field, found[i].item);
        // Keeps the order of first finding: classes 3, 5, 3 give 3, 5.
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
}

// Adds to lines and points without clearing them; the result counts just this call's additions.
int ChartHazardSearch::Obstacles(QemLayer& layer, const std::vector<_FPOINT>& area,
                                 std::vector<std::vector<_FPOINT>>& lines, std::vector<_FPOINT>& points)
{
    std::vector<_FPOINT> local;
    if (!AreaInLayer(layer, area, local)) return 0;
    int found = 0;
    ItemIdArray ids;
    Select(layer, local, kElmPnt, ids);
    for (int i = 0; i < ids.GetSize(); ++i) {
        const LayerPnt* pnt = layer.GetPnt(ids[i].item);
        if (!pnt) continue;
        points.push_back(pnt->P);
        ++found;
    }
    Select(layer, local, kElmArc, ids);
    std::vector<_FPOINT> vertices;
    for (int i = 0; i < ids.GetSize(); ++i) {
        // The vertices are appended to the vector, so without this an arc would begin with the
        // previous one's.
        vertices.clear();
        if (!layer.AppendArcPointsVec(ids[i].item, vertices)) continue;
        lines.push_back(vertices);
        ++found;
    }
    return found;
}
