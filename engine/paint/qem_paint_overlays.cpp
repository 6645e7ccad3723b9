// Drawing overlays: the overlay painters. Until they join,
// these pass steps draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawOverlayPolygon() {}
void QemPaint::DrawOverlayPolyline() {}
void QemPaint::DrawOverlayAreas() {}
void QemPaint::DrawEShape() {}
