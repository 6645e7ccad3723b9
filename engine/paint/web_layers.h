#pragma once
// The geometry of the project's WMS and WMTS layers on the chart: the
// offset that a layer titled "@WMSOFFSET" gives every web image, how the
// view is carried into a layer's coordinate frame, and how a WMS request
// too large for one image is cut into pieces.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "platform/core/value_types.h"

class QemMgr;

// Moves the minimum corner down and the maximum corner up by |x| and |y|
// of the offset: the rectangle grows by the offset on every side.
void InflateRectByOffset(FRect& rect, const _FPOINT& offset);

// The axis-aligned box of four corners.
FRect BoxOfCorners(const _FPOINT corners[4]);

// The offset of the web images: the last minus the first point of the
// first live arc with flag bit 0 of the layer titled "@WMSOFFSET". 1 when
// that layer exists (with or without such an arc; `out` stays (0, 0)
// without one), else 0.
int WebLayerOffset(QemMgr& project, _FPOINT& out);

// The frame a WMS layer's SRS text names; a text naming no known system
// leaves the default frame.
CoordInfo WmsLayerFrame(const QString& srs);

// The points of the current layer's frame carried into a layer's frame, in
// place; false (points untouched) when the pairing of the two frames needs
// no conversion or has none.
bool ConvertToLayerFrame(CoordInfo& current, CoordInfo& layer, _FPOINT* points, int count);

// The pixel size of a WMS request over `rect` for a view of width x height
// device pixels; with `aspect` 1 the size follows the rectangle's shape.
void WmsRequestSize(const FRect& rect, int aspect, int& width, int& height);

// One GetMap of a request: its map rectangle and pixel size.
struct WmsPiece {
    FRect rect;
    int32_t width = 0;
    int32_t height = 0;
};
// The pieces of a request, rows from the bottom of `rect` upwards and
// columns from its left; one piece when neither side exceeds `maxPixels`.
// The last row and column end exactly at the rectangle's maximum corner.
std::vector<WmsPiece> WmsRequestPieces(const FRect& rect, int width, int height, int maxPixels);

// The tile-source index that an "@WMTS" entry's text names: its leading
// decimal digits, 0 when it starts with none.
int WmtsSourceIndex(const QString& text);
