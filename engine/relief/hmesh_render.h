#pragma once
// Pixel routines of the relief and slope renderers (QemHMesh::RenderRelief,
// QemHMesh::RenderSlope): a 32-bit work image whose fourth byte says which
// pixels are painted, spans and lines clipped to it, and the copy of its
// painted pixels into the project's 24-bit DIB. Also the contour lines the
// renderers draw over their cells.

#include <cstdint>
#include <vector>

#include "platform/core/value_types.h"

// Rows bottom-up (row 0 the southern edge), pixels blue, green, red and a
// fourth byte: 0 paints the pixel into the target, anything else keeps the
// target's pixel. Created filled with 0xFF (nothing painted).
struct HMeshWorkImage {
    HMeshWorkImage(int width, int height);
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    int64_t Stride() const { return int64_t{width} * 4; }
};

// Pixels x0..min(x1, width - 1) of one row get the three colours and the
// fourth byte; nothing for a row outside the image, x1 < 0 or x0 >= width.
void FillPixelSpan(uint8_t* pixels, int64_t stride, int width, int height, int x0, int x1, int row,
                   uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth);
// A span in a 0x00BBGGRR colour, the fourth byte untouched.
void DrawHLine(uint8_t* pixels, int64_t stride, int width, int height, int x0, int x1, int row,
               uint32_t colour, int bytesPerPixel);
void DrawVLine(uint8_t* pixels, int64_t stride, int width, int height, int column, int y0, int y1,
               uint32_t colour, int bytesPerPixel);
// The painted pixels (fourth byte 0) of width x height source pixels from
// (sourceX, sourceRow) into the 24-bit target from (targetX, targetRow), rows
// counted from the top in both; what falls outside either image is skipped.
void BlitOpaquePixels(BITMAPINFOHEADER* target, int targetX, int targetRow, int width, int height,
                      const HMeshWorkImage& source, int sourceX, int sourceRow);

// The window of cells a render grid covers, for the contour pixel mapping.
struct HMeshCellRange {
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};
struct HMeshCellWindow {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Lines between grid cells whose whole metres differ, on the side that the
// light angle (degrees) shows: colour A where the ground falls, B where it
// rises. A negative interval first bands the heights itself.
void DrawContourLines(int interval, int gc, int gr, int width, int height, double* values,
                      const uint8_t* states, double angle, uint32_t colourA, uint32_t colourB,
                      HMeshWorkImage& image, bool downX, bool downY, const HMeshCellRange& range,
                      const HMeshCellWindow& window);
