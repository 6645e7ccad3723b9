/*
 * Converts pens and brushes to and from the compact byte layout by writing each value at a fixed
 * offset. The two directions mirror each other line by line, so an offset changed in one must be
 * changed in the other. The writers clear the whole output first and rely on that for name
 * terminators and unused bytes; the readers reset the record first.
 */
#include "engine/base/qem_style_compact.h"

#include <cstring>

#include "engine/base/qem_bytes.h"

using namespace QemBytes;

namespace {

// Goes through the float's bits, so that PutU32 decides the byte order as it does for integers.
void PutFloat(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}

float GetFloat(const uint8_t* p)
{
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// The name area: 16 units, at most 15 characters, terminated.
void PutName(uint8_t* p, const char16_t (&caption)[kStyleCaptionUnits])
{
    // No terminator is written: the caller must have zeroed the area, which also leaves unit 15 at
    // 0.
    for (int i = 0; i < 15 && caption[i]; ++i)
        PutU16(p + 2 * i, caption[i]);
}

QString GetName(const uint8_t* p)
{
    QString name;
    // Stops after 15 units even when no zero is found, so it never runs into the fields at 32.
    for (int i = 0; i < 15; ++i) {
        const char16_t c = GetU16(p + 2 * i);
        if (!c)
            break;
        name += QChar(c);
    }
    return name;
}

}  // namespace

void ArcPenToCompact(const ArcPen& pen, uint8_t* c)
{
    std::memset(c, 0, kCompactPenSize);
    PutName(c, pen.Caption);
    PutI32(c + 32, pen.Range0);
    PutI32(c + 36, pen.Range1);
    PutI32(c + 40, pen.Style);
    PutI32(c + 44, pen.Pattern);
    PutU32(c + 48, pen.Color);
    PutFloat(c + 52, pen.Width);
    c[56] = pen.DashCount;
    // A flag of 1 with the mode set is stored as 0x11.
    c[57] = static_cast<uint8_t>(pen.GdiplusFlag | (pen.ModeFlag ? 0x10 : 0));
    c[58] = pen.AuroraFlag;
    c[59] = pen.Alpha;
    for (int i = 0; i < kStyleDashMax; ++i)
        PutFloat(c + 60 + 4 * i, pen.DashStyle[i]);
}

void ArcPenFromCompact(const uint8_t* c, ArcPen& pen)
{
    pen = ArcPen();
    pen.SetCaption(GetName(c));
    pen.Range0 = GetI32(c + 32);
    pen.Range1 = GetI32(c + 36);
    pen.Style = GetI32(c + 40);
    pen.Pattern = GetI32(c + 44);
    pen.Color = GetU32(c + 48);
    pen.Width = GetFloat(c + 52);
    pen.DashCount = c[56];
    // The mode bit is taken out here and goes to ModeFlag alone, so 0x11 gives 1 and 1.
    pen.GdiplusFlag = static_cast<uint8_t>(c[57] & ~0x10);
    pen.ModeFlag = (c[57] & 0x10) ? 1 : 0;
    pen.AuroraFlag = c[58];
    pen.Alpha = c[59];
    for (int i = 0; i < kStyleDashMax; ++i)
        pen.DashStyle[i] = GetFloat(c + 60 + 4 * i);
}

void PolBrushToCompact(const PolBrush& brush, uint8_t* c)
{
    // Bytes 50 and 51 get no value below and stay 0 through this.
    std::memset(c, 0, kCompactBrushSize);
    PutName(c, brush.Caption);
    PutI32(c + 32, brush.Range0);
    PutI32(c + 36, brush.Range1);
    PutU32(c + 40, brush.Color);
    PutU32(c + 44, brush.ColorTP);
    c[48] = brush.Pattern;
    c[49] = brush.Alpha;
    c[52] = brush.Mode;
    c[53] = brush.Alpha2;
    c[54] = brush.Gamma;
    c[55] = static_cast<uint8_t>(brush.GdiplusFlag | (brush.ModeFlag ? 0x10 : 0));
}

void PolBrushFromCompact(const uint8_t* c, PolBrush& brush)
{
    brush = PolBrush();
    brush.SetCaption(GetName(c));
    brush.Range0 = GetI32(c + 32);
    brush.Range1 = GetI32(c + 36);
    brush.Color = GetU32(c + 40);
    brush.ColorTP = GetU32(c + 44);
    brush.Pattern = c[48];
    brush.Alpha = c[49];
    brush.Mode = c[52];
    brush.Alpha2 = c[53];
    brush.Gamma = c[54];
    // Unlike the pen, the brush keeps the mode bit in the flag: 0x11 gives GdiplusFlag 0x11 and
    // ModeFlag 1.
    brush.GdiplusFlag = c[55];
    brush.ModeFlag = (c[55] & 0x10) ? 1 : 0;
}
