// The line extraction the snapping code calls: the tracer's centre lines
// handed back as plain polylines.
#include "engine/layer/qem_layer.h"
#include "engine/raster/qem_image.h"

// Traces the image with TraceToLayer and copies arcs of two or more points into polylines at pixel
// centres, flipping y (in a height of 20, arc y 19 becomes 0.5); LinesToFrame can then turn them
// into map coordinates.
std::unique_ptr<QemImageLines> QemImage::Vectorize(int mode, double threshold1, double threshold2,
                                                   double threshold3) const
{
    std::unique_ptr<QemLayer> layer =
        TraceToLayer(mode & ~0xF, threshold1, threshold2, threshold3, 0, 0, 0, false, nullptr);
    if (!layer || !layer->HasLiveArcs()) return nullptr;
    auto lines = std::make_unique<QemImageLines>();
    const int h = GetHeight();
    // Arcs are numbered from 1, so the upper bound is included.
    for (int32_t i = 1; i <= layer->GetArcCountEx(); ++i) {
        const LayerArc* arc = layer->GetArc(i);
        if (!arc || !arc->AP || arc->Count < 2) continue;
        std::vector<_FPOINT> line;
        line.reserve(size_t(arc->Count));
        for (int32_t k = 0; k < arc->Count; ++k)
            line.emplace_back(arc->AP[k].x + 0.5, h - 1 - arc->AP[k].y + 0.5, 0);
        lines->lines.push_back(std::move(line));
    }
    return lines;
}

// Converts in place and stops at the first point that fails, leaving earlier points converted.
int QemImage::LinesToFrame(QemImageLines& lines) const
{
    for (std::vector<_FPOINT>& line : lines.lines)
        for (_FPOINT& p : line) {
            _FPOINT out;
            if (!PixelToMap(p.x, p.y, out)) return 0;
            p = _FPOINT(out.x, out.y);
        }
    return 1;
}
