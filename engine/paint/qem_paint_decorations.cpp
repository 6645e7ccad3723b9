// Charts on elements: the chart passes. Until they join, these pass
// steps draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawArcCharts(const uint8_t*, int) {}
void QemPaint::DrawNodeCharts(const uint8_t*, int) {}
void QemPaint::DrawPointCharts(const uint8_t*, int) {}
void QemPaint::DrawPolygonCharts(const uint8_t*, int) {}
