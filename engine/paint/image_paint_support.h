#pragma once
// Small pieces the raster image painters share: the guard that draws an
// image in its own frame and puts the view back, the colour table of a
// bit-mask record, the zoom rules of the pixel-block enlargement.

#include <cmath>
#include <cstdint>

#include "engine/base/qem_scale_range.h"
#include "engine/paint/qem_paint.h"

// Converts the painter's view into another frame on request and restores
// the painter's saved view transform when it goes, whatever happened.
class TransformRestorer {
public:
    explicit TransformRestorer(QemPaint& paint) : paint_(paint) {}
    ~TransformRestorer() { paint_.RestoreTransform(); }
    TransformRestorer(const TransformRestorer&) = delete;
    TransformRestorer& operator=(const TransformRestorer&) = delete;
    // ConvertViewCorners' result; corners (four) may be null.
    int Convert(CoordInfo* frame, int semiCoordConv, _FPOINT* corners)
    {
        return paint_.ConvertViewCorners(frame, semiCoordConv, corners);
    }

private:
    QemPaint& paint_;
};

// The colour table handed to DrawDib for a bit-mask record: null when no
// plane is masked.
inline const int32_t* BitPlanesOf(const BitMaskInfo& mask, int32_t planes[9])
{
    planes[0] = int32_t(mask.BitMask | (mask.BitMaskC << 8));
    for (int i = 0; i < 8; ++i) planes[1 + i] = int32_t(mask.Colors[size_t(i)]);
    return planes[0] ? planes : nullptr;
}

// The enlargement factors: the georeferenced backgrounds round the capped
// zoom half away from zero, the layer images round it down.
inline int RoundedBlockFactor(double zoom) { return int(std::lround(std::fmin(zoom, 256.0))); }
inline int FlooredBlockFactor(double zoom) { return int(std::floor(std::fmin(zoom, 256.0))); }
