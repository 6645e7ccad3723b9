#pragma once
// Whether a point of the sample chart's sources is on land: even-odd over
// every ring of the land polygons, the tests' independent reading of what
// the painted chart should show.

#include <vector>

#include "app/tools/sample_chart/sample_source.h"

inline bool OnLand(const std::vector<SampleLand>& land, double x, double y)
{
    bool inside = false;
    for (const SampleLand& polygon : land)
        for (const std::vector<_FPOINT>& ring : polygon.rings)
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                if ((ring[i].y > y) != (ring[j].y > y) &&
                    x < (ring[j].x - ring[i].x) * (y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
                    inside = !inside;
    return inside;
}
