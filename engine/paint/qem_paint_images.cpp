// Web map layers, mesh labels and vector tiles:
// until their painters join, these pass steps draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawWmtsLayers() {}
void QemPaint::DrawWmsLayers() {}
void QemPaint::DrawHMeshLabels() {}
void QemPaint::DrawGeoJsonTiles(int, bool) {}
