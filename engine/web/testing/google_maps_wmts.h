#pragma once
// A WMTS layer definition as a project brings one: one layer "id" in the
// GoogleMapsCompatible tile matrix set (OGC 07-057r7, annex E) of Web
// Mercator, levels 0 to `lastLevel`, asked for by key-value requests at
// `base`.

#include <algorithm>
#include <cmath>

#include <QtCore/QString>

#include "engine/web/qem_wmts_client.h"

namespace wmts_testing {

// GoogleMapsCompatible's level 0.
constexpr double kGoogleZ0 = 559082264.0287178;

// tileSize below 256 keeps each level's ground resolution with smaller
// tiles (more levels are then needed for the same pixels); 1 when the
// client could set up its frame.
inline int DefineGoogleMaps(QemWMTSclient& c, const QString& base, const QString& id, int lastLevel = 18,
                            int tileSize = 256)
{
    constexpr double g = QemWMTSclient::kHalfWorld;
    WMTSLayer layer;
    layer.id = id;
    layer.style = QStringLiteral("default");
    layer.imageFormats = {QStringLiteral("image/png")};
    c.layers = {layer};
    WMTSTileSet set;
    set.sid = QStringLiteral("GoogleMapsCompatible");
    set.crs = QStringLiteral("urn:ogc:def:crs:EPSG::3857");
    for (int z = 0; z <= lastLevel; ++z) {
        WMTSTileMatrix m;
        m.sid = QString::number(z);
        m.wx = m.wy = tileSize;
        m.nx = m.ny = 1 << std::min(z, 30);
        m.topLeftCorner = _FPOINT(-g, g, 0);
        m.ScaleDenominator = kGoogleZ0 / std::ldexp(1.0, z) * 256 / tileSize;
        set.matrices.push_back(m);
    }
    c.tileSets = {set};
    c.BaseUrl = base;
    return c.SetupFrame();
}

}  // namespace wmts_testing
