/*
 * Resamples a source image into a longitude/latitude frame, cell by cell. Warp turns away unusable
 * input, gathers the control points and passes them to WarpByGrid, which takes the source, size
 * and frame from the object. Control points and cell corners go through the same projection, so
 * one quad relation leads from projected positions to source pixels. Method, variant, projection,
 * frame and size must be set before Warp.
 */
#include "engine/raster/image_warper.h"

#include "engine/base/qem_quad_map.h"
#include "engine/geo/lambert_mercator.h"
#include "engine/raster/qem_image.h"
#include "util/core/zu_long_work.h"

std::unique_ptr<QemImage> ImageWarper::Warp(const QemImage* source, int* code, ZuProgress* progress)
{
    source_ = source;
    if (!source || !source->GetDib() || !QemImage::IsAlive(source) || width_ < 1 || height_ < 1)
        return nullptr;
    ZuLongWork wait(progress, ZuLongWork::kCursor);
    if (method_ != 1 || variant_ != 1 || !target_.IsDegree()) return nullptr;
    _FPOINT map[4], pixel[4];
    QemImage& image = const_cast<QemImage&>(*source);
    for (int i = 0; i < 4; ++i) {
        // Fewer than four points read as zeroed records, as the image keeps them.
        const QemImageControlPoint* p = i < image.GetItemCount() ? image.GetItem(i) : nullptr;
        map[i] = p ? p->R : _FPOINT();
        pixel[i] = p ? p->P : _FPOINT();
    }
    return WarpByGrid(map, pixel, code);
}

std::unique_ptr<QemImage> ImageWarper::WarpByGrid(const _FPOINT map[4], const _FPOINT pixel[4], int* code)
{
    if (!projection_) return nullptr;
    const CoordInfoRecord& frame = target_.Rec();
    const double lon0 = std::min(frame.DegQP[0].x, frame.DegQP[2].x),
                 lon1 = std::max(frame.DegQP[0].x, frame.DegQP[2].x);
    const double lat0 = std::min(frame.DegQP[0].y, frame.DegQP[2].y),
                 lat1 = std::max(frame.DegQP[0].y, frame.DegQP[2].y);

    _FPOINT projected[4];
    for (int i = 0; i < 4; ++i) {
        projected[i] = map[i];
        projection_->ForwardInPlace(projected[i]);
    }
    QuadBilinearMap quad;
    quad.SetCorners(projected);

    const int n = kGridCells;
    // The remainder is dropped: 700 rows give 87 per cell, 696 in all. The degrees are still
    // divided over the full frame, so rounding changes the scale and not the area covered. A side
    // under 8 gives 0 and is refused.
    const int tw = width_ / n, th = height_ / n;
    const double dlon = (lon1 - lon0) / n, dlat = (lat1 - lat0) / n;
    auto out = std::make_unique<QemImage>();
    if (tw < 1 || th < 1 ||
        !out->Create(n * tw, n * th, source_->GetBitCount(), source_->GetColorsUsed(),
                     source_->GetColorTable(), 1)) {
        if (code) *code = QemImage::kNoMemory;
        return nullptr;
    }
    auto toPixel = [&](double lon, double lat) {
        _FPOINT p(lon, lat, 0), at;
        projection_->ForwardInPlace(p);
        quad.MapPoint(p, pixel, at);
        return at;
    };
    for (int k = 0; k < n; ++k) {
        for (int l = 0; l < n; ++l) {
            // k counts from the south but rows are placed from the top, hence n - 1 - k below:
            // with th 87, k 0 lands at row 609. Corners run north-west, north-east, south-east,
            // south-west.
            const double west = lon0 + l * dlon, south = lat0 + k * dlat;
            const _FPOINT cell[4] = {toPixel(west, south + dlat), toPixel(west + dlon, south + dlat),
                                     toPixel(west + dlon, south), toPixel(west, south)};
            std::unique_ptr<QemImage> piece = source_->WarpQuad(tw, th, cell, nullptr);
            // A cell that cannot be sampled keeps the white fill.
            if (piece) out->CopyBlockFromImage(l * tw, (n - 1 - k) * th, tw, th, piece.get(), 0, 0, 0, 0);
        }
    }
    out->SetRecord(target_.Rec());
    return out;
}
