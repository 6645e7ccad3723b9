#pragma once
// Style records for the tests of the drawing parameters: pens, brushes and
// point patterns with given ranges, a small bottom-up DIB and a vector
// symbol of one polyline and one polygon segment.

#include <cstring>
#include <utility>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/vector_symbol.h"
#include "util/gfx/style_records.h"

namespace StyleFixtures {

inline ArcPen Pen(int r0, int r1, uint8_t order = 0, const char* caption = "pen")
{
    ArcPen p;
    p.Range0 = r0;
    p.Range1 = r1;
    p.Order = order;
    p.Color = 0x00112233u + static_cast<uint32_t>(r0);
    p.Width = 0.25f;
    p.SetCaption(QString::fromUtf8(caption));
    return p;
}

inline PolBrush Brush(int r0, int r1, const char* caption = "brush")
{
    PolBrush b;
    b.Range0 = r0;
    b.Range1 = r1;
    b.Color = 0x00445566u;
    b.SetCaption(QString::fromUtf8(caption));
    return b;
}

inline PntPat Pattern(int r0, int r1, uint8_t order = 0, const char* caption = "pattern")
{
    PntPat p;
    p.Range0 = r0;
    p.Range1 = r1;
    p.Order = order;
    p.Factor = 1.5f;
    p.Spot = {0.5, -0.25};
    p.SetCaption(QString::fromUtf8(caption));
    return p;
}

// A 4 x 2 one-bit bottom-up DIB with a two-colour table.
inline QByteArray Dib(int32_t height = 2, uint32_t clrUsed = 2)
{
    using namespace QemBytes;
    const int colours = clrUsed ? int(clrUsed) : 2;
    const int rows = height < 0 ? -height : height;
    QByteArray d(40 + 4 * colours + 4 * rows, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    PutI32(p, 40);
    PutI32(p + 4, 4);
    PutI32(p + 8, height);
    PutU16(p + 12, 1);
    PutU16(p + 14, 1);
    PutU32(p + 32, clrUsed);
    PutU32(p + 40 + 4, 0x00FFFFFFu);
    for (int r = 0; r < rows; ++r) p[40 + 4 * colours + 4 * r] = static_cast<uint8_t>(0xA0 + r);
    return d;
}

// One polyline segment (2 points, a compact pen) and one polygon segment
// (3 points, a compact brush).
inline QByteArray Symbol()
{
    using namespace QemBytes;
    const int seg1 = kVPatSegmentHead + 2 * kVPatPointSize;
    const int seg2 = kVPatSegmentHead + 3 * kVPatPointSize;
    QByteArray s(kVPatHeadSize + seg1 + seg2, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutI32(p, kVPatHeadSize);
    PutI32(p + 44, 2);
    PutI32(p + 48, seg1 + seg2);
    uint8_t* a = p + kVPatHeadSize;
    PutI32(a, 1);
    PutI32(a + 4, 2);
    ArcPen pen;
    pen.Color = 0x0000FF;
    pen.Width = 0.5f;
    CompactPen cp;
    ArcPenToCompact(pen, cp);
    std::memcpy(a + 8, cp.bytes, CompactPen::kSize);
    for (int i = 0; i < 6; ++i) PutU64(a + kVPatSegmentHead + 8 * i, 0x3FF0000000000000ull);
    uint8_t* b = a + seg1;
    PutI32(b, 2);
    PutI32(b + 4, 3);
    PolBrush brush;
    brush.Color = 0x00FF00;
    CompactBrush cb;
    PolBrushToCompact(brush, cb);
    std::memcpy(b + 8, cb.bytes, CompactBrush::kSize);
    return s;
}

// One segment of a test symbol: kind flags (1 polyline, 2 polygon, | 0x10
// circle), the pen or brush colour, the points and the pen style.
using SymbolSegment = VSymbolShape;

// A vector-symbol point pattern over (0, 0)-(10, 10) with the segments.
inline PntPat SymbolPattern(const std::vector<SymbolSegment>& segments, float factor = 1, float rotation = 0)
{
    const double frame[4] = {0, 0, 10, 10};
    const QByteArray s = MakeVSymbolData(segments, 0, frame, rotation);
    PntPat p;
    p.PatternData.Set(s);
    p.PatternSize = int32_t(s.size());
    p.Factor = factor;
    return p;
}

// A filled 10 x 10 square.
inline SymbolSegment SquareSegment(COLORREF colour)
{
    return {2, colour, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
}

}  // namespace StyleFixtures
