// Raster images, web tiles, cell grids and elevation meshes: the image
// painters. Until they join, these pass steps draw nothing.
#include "engine/paint/qem_paint.h"

void QemPaint::DrawWaiImages(int) {}
void QemPaint::DrawWmtsLayers() {}
void QemPaint::DrawWmsLayers() {}
void QemPaint::DrawImageList() {}
void QemPaint::DrawImageLayer(const uint8_t*, int, int) {}
void QemPaint::DrawCellGrid(const uint8_t*, int, int) {}
void QemPaint::DrawGcpMarkers(int) {}
void QemPaint::DrawHMeshLabels() {}
void QemPaint::DrawGeoJsonTiles(int, bool) {}
