// Vector tiles:
// until their painter joins, this pass step draws nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawGeoJsonTiles(int, bool) {}
