#pragma once
// A raster drawn in a conic map projection turned into a north-up raster
// laid out in longitude and latitude: the page is cut into an 8 x 8 grid
// of cells whose corners go through the projection and the page's four
// control points; inside a cell the source is sampled bilinearly.

#include <memory>

#include "engine/base/coord_info.h"

class QemImage;
class ZuProgress;
struct LambertConformalConic;

class ImageWarper {
public:
    static constexpr int kGridCells = 8;

    ImageWarper() = default;

    void SetMethod(int method) { method_ = method; }
    void SetVariant(int variant) { variant_ = variant; }
    // Not owned.
    void SetProjection(const LambertConformalConic* projection) { projection_ = projection; }
    // A longitude/latitude frame: its first and third corners bound the output.
    void SetTargetFrame(const CoordInfoRecord& record) { target_.SetRecord(record); }
    void SetOutputSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }

    // The warped image, or null: no source, pixels or live image, an output
    // size below 1, no projection, another method or frame (code untouched);
    // an output that cannot be made (code 90).
    std::unique_ptr<QemImage> Warp(const QemImage* source, int* code, ZuProgress* progress);

private:
    std::unique_ptr<QemImage> WarpByGrid(const _FPOINT map[4], const _FPOINT pixel[4], int* code);

    const QemImage* source_ = nullptr;
    CoordInfo target_;
    int width_ = 0, height_ = 0;
    int method_ = 0, variant_ = 0;
    const LambertConformalConic* projection_ = nullptr;
};
