// Web map layers, control-point markers, mesh labels and vector tiles:
// until their painters join, these pass steps draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawWmtsLayers() {}
void QemPaint::DrawWmsLayers() {}
void QemPaint::DrawGcpMarkers(int) {}
void QemPaint::DrawHMeshLabels() {}
void QemPaint::DrawGeoJsonTiles(int, bool) {}
