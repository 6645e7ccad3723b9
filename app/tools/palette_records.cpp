#include "app/tools/palette_records.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QByteArray>

#include "engine/base/qem_bytes.h"

ArcPen MakeArcPen(int id, const QString& caption, COLORREF colour, float width, int style)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    p.Style = style;
    p.SetCaption(caption);
    return p;
}

PolBrush MakePolBrush(int id, const QString& caption, COLORREF colour, uint8_t pattern)
{
    PolBrush b;
    b.Range0 = b.Range1 = id;
    b.Color = colour;
    b.Pattern = pattern;
    b.SetCaption(caption);
    return b;
}

PntPat MakeSymbolPattern(int id, const QString& caption, const std::vector<SymbolShape>& shapes,
                         float lineWidth, const double* frame)
{
    using namespace QemBytes;
    QByteArray data(kVPatHeadSize, '\0');
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const SymbolShape& shape : shapes) {
        QByteArray segment(kVPatSegmentHead + kVPatPointSize * int(shape.points.size()), '\0');
        auto* s = reinterpret_cast<uint8_t*>(segment.data());
        PutU32(s, shape.kind);
        PutI32(s + 4, int32_t(shape.points.size()));
        if ((shape.kind & 0xF) == 1) {
            ArcPen pen;
            pen.Color = shape.colour;
            pen.Width = lineWidth;
            CompactPen compact;
            ArcPenToCompact(pen, compact);
            std::memcpy(s + 8, compact.bytes, CompactPen::kSize);
        } else {
            PolBrush brush;
            brush.Color = shape.colour;
            CompactBrush compact;
            PolBrushToCompact(brush, compact);
            std::memcpy(s + 8, compact.bytes, CompactBrush::kSize);
        }
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const auto [x, y] = shape.points[i];
            std::memcpy(s + kVPatSegmentHead + kVPatPointSize * i, &x, 8);
            std::memcpy(s + kVPatSegmentHead + kVPatPointSize * i + 8, &y, 8);
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        data += segment;
    }
    auto* h = reinterpret_cast<uint8_t*>(data.data());
    PutI32(h, kVPatHeadSize);
    const double extent[4] = {x0, y0, x1, y1};
    std::memcpy(h + 8, frame ? frame : extent, sizeof extent);
    PutI32(h + 44, int32_t(shapes.size()));
    PutI32(h + 48, int32_t(data.size() - kVPatHeadSize));
    PntPat p;
    p.Range0 = p.Range1 = id;
    p.PatternData.Set(data);
    p.PatternSize = int32_t(data.size());
    p.Factor = 1.0f;  // symbol units are millimetres
    p.SetCaption(caption);
    return p;
}
