#pragma once
// The Japanese plane rectangular zone of a position, from the built-in
// zone-area layer "KEI19.nav" (type "NAV-CPZ"): polygon n covers zone n.

#include <memory>

#include "util/core/zu_types.h"

class ZuMemFile;

// What the shell asks of the zone-area layer.
class PlaneZoneLayer {
public:
    virtual ~PlaneZoneLayer() = default;
    // The number of the polygon holding the point (x = longitude,
    // y = latitude), 0 when none does.
    virtual int FindPolAt(const _FPOINT& point) const = 0;
};

// Reads the layer from the resource's bytes; null when they are not a
// layer.
using PlaneZoneLayerReader = std::unique_ptr<PlaneZoneLayer> (*)(ZuMemFile& file);
void SetPlaneZoneLayerReader(PlaneZoneLayerReader reader);
// The program's reader: the bytes are a binary vector layer whose polygon
// n covers zone n.
std::unique_ptr<PlaneZoneLayer> ReadQemZoneLayer(ZuMemFile& file);

// The zone-area layer, read on first use and kept; null when it cannot be
// read (no resource, no reader, bad bytes), and a later call tries again.
PlaneZoneLayer* GetPlaneZoneLayer();
// Zone 1-19 of the point, 0 when the layer is missing or no zone holds it.
int FindPlaneZone(double longitude, double latitude);
// Forgets the layer read (the next use reads it again).
void ResetPlaneZoneLayer();
