#pragma once
// The sense-area search of the chart layers: the layer's polygons, points
// and arcs that lie in or touch the area, selected by the layer's own area
// selection. The area comes in longitude and latitude and is taken into
// the layer's own frame.

#include <vector>

#include "app/shell/shell_bars.h"

class ChartHazardSearch : public HazardSearch {
public:
    void PolygonCodes(QemLayer& layer, const std::vector<_FPOINT>& area, std::vector<int>& codes) override;
    int Obstacles(QemLayer& layer, const std::vector<_FPOINT>& area, std::vector<std::vector<_FPOINT>>& lines,
                  std::vector<_FPOINT>& points) override;
};
