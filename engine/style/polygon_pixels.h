#pragma once
// The pixels of a polygon region on whole device points, as CreatePolygonRgn
// makes them, written into a coverage plane without a painter: a symbol pen
// tests every pixel of its clipped copies against such planes.

#include <cstddef>
#include <cstdint>

#include "platform/core/value_types.h"
#include "platform/gfx/gdi_types.h"

// Sets to 0xFF the bytes of `plane` (row r of the plane at plane + r *
// stride, column c at + c) under the pixels of the polygon's region, the
// plane's first pixel being device pixel (left, top), width x height of
// them. The polygon must lie at least a pixel inside the plane on every side.
// fillMode: ALTERNATE or WINDING.
void PolygonPixels(const POINT* points, int count, int fillMode, int left, int top, int width, int height,
                   uint8_t* plane, size_t stride);
