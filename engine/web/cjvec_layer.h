#pragma once
// The national mapping service's experimental vector tiles (GeoJSON or
// TopoJSON per tile: road, railway and river centre lines, control points,
// photo points, annotations, map-sheet frames) as engine vector layers:
// each tile kind gets the "@Render" values and readable field names that
// the drawing parameters titled "CJVEC" select by, and a few calculated
// fields. Runs on the user-interface thread.

#include <memory>

#include <QtCore/QString>

class QemDbField;
class QemLayer;
class ZuProgress;

// The tile file as a layer: first through the general layer-file loader,
// else, for ".geojson" and ".topojson" files, through the GeoJSON reader,
// prepared by the tile kind its path names. Null when neither reads it (a
// tile that does not parse gives none, never a half layer).
std::unique_ptr<QemLayer> CjvecLoadLayer(const QString& path, const QString* password, int reserved,
                                         int* error, ZuProgress* progress);

// The Japanese label of a tile attribute replaces the field's name; 1 when
// it did.
int CjvecFieldLabel(QemDbField* field);
// The label of a tile attribute name; a null text when it has none.
QString CjvecLabelOf(const QString& name);
