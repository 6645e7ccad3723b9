/*
 * Builds single pen, brush and symbol records from plain values. Each record covers one id, with
 * both ends of its range set to it, and fields without a parameter mostly keep their defaults.
 */
#include "app/tools/palette_records.h"

#include <QtCore/QByteArray>

#include "engine/style/vector_symbol.h"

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
    const QByteArray data = MakeVSymbolData(shapes, lineWidth, frame);
    PntPat p;
    p.Range0 = p.Range1 = id;
    p.PatternData.Set(data);
    // Must agree with the byte count of the data just stored, so both are taken from the same
    // array.
    p.PatternSize = int32_t(data.size());
    p.Factor = 1.0f;  // symbol units are millimetres
    p.SetCaption(caption);
    return p;
}
