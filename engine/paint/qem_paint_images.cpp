// Web map layers and vector tiles:
// until their painters join, these pass steps draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawWmtsLayers() {}
void QemPaint::DrawWmsLayers() {}
void QemPaint::DrawGeoJsonTiles(int, bool) {}
