// Legend samples of line, point and area symbols: a definition run in
// symbol space (millimetres of the sample about its centre) and drawn
// straight onto the sample's device context.

#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"

void CLineSymbol::EndSample()
{
    mode_ = kModeNone;
    sampleDc_ = nullptr;
}

int CLineSymbol::DrawLineSample(int32_t ref, int32_t count, const _LPOINT* points, int32_t colour)
{
    BindRunner(*lineRunner_);
    ShapeLine line;
    int result = 0;
    _FPOINT* p = points && count > 0 ? ShapeLinePoints(line, count) : nullptr;
    if (p) {
        for (int32_t i = 0; i < count; ++i) {
            const _FPOINT device(points[i].x, points[i].y, 0);
            p[i] = mode_ == kModeSample ? DeviceToSample(device) : device;
            p[i].z = 0;
        }
        line.PointCount = count;
        ShapeLineBounds(line, lineRunner_->PaperToSymbol(1));
        if (lineRunner_->RunAlongLine(*this, line, ref))
            result = DrawShapes(1, colour == -1 ? drawColor_ : colour, nullptr);
    }
    ShapeLineFree(line);
    EndSample();
    return result;
}

int CLineSymbol::DrawPointSample(int32_t ref, int32_t colour)
{
    BindRunner(*pointRunner_);
    FRect frame;
    int result = 0;
    // The engine frames the symbol by its shapes, as on the chart; another
    // runner by the definition's RECT.
    auto* engine = dynamic_cast<LineSymbolEngine*>(pointRunner_.get());
    const _FPOINT origin(0, 0, 0);
    if (engine ? engine->DrawAtPoint(*this, ref, origin, 0, nullptr, &frame)
               : pointRunner_->RunAtPoint(*this, ref, origin, 0, nullptr, &frame)) {
        // The symbol's frame centred on the sample.
        const double cx = (sampleView_.x0 + sampleView_.x1) / 2, cy = (sampleView_.y0 + sampleView_.y1) / 2;
        const _FPOINT offset(cx - (frame.x0 + frame.x1) / 2, cy - (frame.y0 + frame.y1) / 2, 0);
        shapes_->ComputeBounds(pointRunner_->PaperToSymbol(1));
        result = DrawShapes(1, colour < 0 ? drawColor_ : colour, &offset);
    }
    EndSample();
    return result;
}

int CLineSymbol::DrawAreaSample(int32_t ref, int32_t colour)
{
    BindRunner(*areaRunner_);
    const FRect& v = sampleView_;
    std::vector<_FPOINT> offsets;
    int result = 0;
    if (areaRunner_->RunOverArea(*this, ref, (v.x0 + v.x1) / 2, (v.y0 + v.y1) / 2, v.x1 - v.x0, v.y1 - v.y0,
                                 offsets)) {
        result = 1;
        const int32_t c = colour < 0 ? drawColor_ : colour;
        for (const _FPOINT& at : offsets)
            if (!DrawShapes(1, c, &at)) {
                result = 0;
                break;
            }
    }
    EndSample();
    return result;
}
