#include "engine/base/qem_style_file.h"

#include <cstring>

#include "engine/base/qem_bytes.h"

using namespace QemBytes;

namespace {

void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}
float GetF32(const uint8_t* p)
{
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
void PutF64(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU64(p, bits);
}
double GetF64(const uint8_t* p)
{
    const uint64_t bits = GetU64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The caption into a room of `units`, cut to room - 1 and terminated.
void PutCaption(uint8_t* p, int units, const char16_t (&caption)[kStyleCaptionUnits])
{
    for (int i = 0; i < units - 1 && caption[i] != 0; ++i) PutU16(p + 2 * i, caption[i]);
}
// A stored caption as text: at most `units` - 1 units, up to a NUL.
void GetCaption(const uint8_t* p, int units, char16_t (&caption)[kStyleCaptionUnits])
{
    std::memset(caption, 0, sizeof caption);
    for (int i = 0; i < units - 1; ++i) {
        const char16_t c = GetU16(p + 2 * i);
        if (c == 0) break;
        caption[i] = c;
    }
}
// A file record's 128-byte caption area, copied as it is.
void GetCaptionArea(const uint8_t* p, char16_t (&caption)[kStyleCaptionUnits])
{
    std::memset(caption, 0, sizeof caption);
    for (int i = 0; i < 64; ++i) caption[i] = GetU16(p + 2 * i);
}

void PutScale(uint8_t* p, const ScaleDispControl& s)
{
    PutI32(p, s.Ctrl);
    PutF32(p + 4, s.MinDenomi);
    PutF32(p + 8, s.MaxDenomi);
}
ScaleDispControl GetScale(const uint8_t* p)
{
    ScaleDispControl s;
    s.Ctrl = GetI32(p);
    s.MinDenomi = GetF32(p + 4);
    s.MaxDenomi = GetF32(p + 8);
    return s;
}

StyleBlob FlagToBlob(const uint8_t* p) { return GetI32(p) ? StyleBlob::Pending() : StyleBlob(); }

void PutExtension(StyleFileExt& out, const char16_t (&caption)[kStyleCaptionUnits],
                  const uint8_t (&extension)[kStyleExtensionBytes])
{
    std::memset(out.bytes, 0, sizeof out.bytes);
    PutCaption(out.bytes, kStyleCaptionUnits, caption);
    std::memcpy(out.bytes + 524, extension, kStyleExtensionBytes);
}
void GetExtension(const StyleFileExt& in, char16_t (&caption)[kStyleCaptionUnits],
                  uint8_t (&extension)[kStyleExtensionBytes])
{
    GetCaption(in.bytes, kStyleCaptionUnits, caption);
    std::memcpy(extension, in.bytes + 524, kStyleExtensionBytes);
}

// The pen fields shared by the file record (at 128) and the compact pen
// (at 32): ranges, style, pattern, colour, width, dash count, three flag
// bytes and the twelve dash values.
void PutPenCore(uint8_t* p, const ArcPen& pen, uint8_t gdiplus)
{
    PutI32(p, pen.Range0);
    PutI32(p + 4, pen.Range1);
    PutI32(p + 8, pen.Style);
    PutI32(p + 12, pen.Pattern);
    PutU32(p + 16, pen.Color);
    PutF32(p + 20, pen.Width);
    p[24] = pen.DashCount;
    p[25] = gdiplus;
    p[26] = pen.AuroraFlag;
    p[27] = pen.Alpha;
    for (int i = 0; i < kStyleDashMax; ++i) PutF32(p + 28 + 4 * i, pen.DashStyle[i]);
}
void GetPenCore(const uint8_t* p, ArcPen& pen)
{
    pen.Range0 = GetI32(p);
    pen.Range1 = GetI32(p + 4);
    pen.Style = GetI32(p + 8);
    pen.Pattern = GetI32(p + 12);
    pen.Color = GetU32(p + 16);
    pen.Width = GetF32(p + 20);
    pen.DashCount = p[24];
    pen.GdiplusFlag = p[25];
    pen.AuroraFlag = p[26];
    pen.Alpha = p[27];
    for (int i = 0; i < kStyleDashMax; ++i) pen.DashStyle[i] = GetF32(p + 28 + 4 * i);
}

}  // namespace

// --- pens ---

void ArcPenToFile(const ArcPen& pen, ArcPenFile& out)
{
    uint8_t* p = out.bytes;
    std::memset(p, 0, ArcPenFile::kSize);
    PutCaption(p, 64, pen.Caption);
    PutPenCore(p + 128, pen, pen.GdiplusFlag);
    PutI32(p + 204, pen.Line2D);
    PutI32(p + 208, pen.BitmapPattern.IsSet() ? 1 : 0);
    PutScale(p + 212, pen.ScaleDispControl);
    PutI32(p + 224, pen.Symbol.IsSet() ? 1 : 0);
    PutI32(p + 228, pen.SymbolSize);
    PutF32(p + 232, pen.Factor);
    PutI32(p + 236, pen.VpatPen);
    p[240] = pen.FixSize;
    p[241] = pen.WidthCtrl;
    p[242] = pen.Gamma;
    p[243] = pen.Alpha2;
    PutU32(p + 244, pen.Color2);
    p[248] = pen.ArcPenFlags;
    p[249] = pen.Order;
    p[250] = pen.Spare2;
    p[251] = pen.ModeFlag;
    PutF32(p + 252, pen.SpareValue);
}

void ArcPenFromFile(const ArcPenFile& in, ArcPen& pen)
{
    const uint8_t* p = in.bytes;
    pen = ArcPen{};
    GetCaptionArea(p, pen.Caption);
    GetPenCore(p + 128, pen);
    pen.Line2D = GetI32(p + 204);
    pen.BitmapPattern = FlagToBlob(p + 208);
    pen.ScaleDispControl = GetScale(p + 212);
    pen.Symbol = FlagToBlob(p + 224);
    pen.SymbolSize = GetI32(p + 228);
    pen.Factor = GetF32(p + 232);
    pen.VpatPen = GetI32(p + 236);
    pen.FixSize = p[240];
    pen.WidthCtrl = p[241];
    pen.Gamma = p[242];
    pen.Alpha2 = p[243];
    pen.Color2 = GetU32(p + 244);
    pen.ArcPenFlags = p[248];
    pen.Order = p[249];
    pen.Spare2 = p[250];
    pen.ModeFlag = p[251];
    pen.SpareValue = GetF32(p + 252);
}

void ArcPenToFileExt(const ArcPen& pen, StyleFileExt& out) { PutExtension(out, pen.Caption, pen.Extension); }
void ArcPenFromFileExt(const StyleFileExt& in, ArcPen& pen) { GetExtension(in, pen.Caption, pen.Extension); }

void ArcPenToCompact(const ArcPen& pen, CompactPen& out)
{
    std::memset(out.bytes, 0, CompactPen::kSize);
    PutCaption(out.bytes, 16, pen.Caption);
    const uint8_t gdiplus = pen.ModeFlag ? static_cast<uint8_t>(pen.GdiplusFlag | 0x10) : pen.GdiplusFlag;
    PutPenCore(out.bytes + 32, pen, gdiplus);
}

void ArcPenFromCompact(const CompactPen& in, ArcPen& pen)
{
    pen = ArcPen{};
    GetCaption(in.bytes, 16, pen.Caption);
    GetPenCore(in.bytes + 32, pen);
    pen.ModeFlag = (pen.GdiplusFlag & 0x10) ? 1 : 0;
    pen.GdiplusFlag = static_cast<uint8_t>(pen.GdiplusFlag & ~0x10);
}

void CopyCompactPen(const CompactPen& in, CompactPen& out)
{
    // Every byte of the layout is a field or the name area.
    if (&in != &out) std::memcpy(out.bytes, in.bytes, CompactPen::kSize);
}

// --- brushes ---

void PolBrushToFile(const PolBrush& brush, PolBrushFile& out)
{
    uint8_t* p = out.bytes;
    std::memset(p, 0, PolBrushFile::kSize);
    PutCaption(p, 64, brush.Caption);
    PutI32(p + 128, brush.Range0);
    PutI32(p + 132, brush.Range1);
    PutU32(p + 136, brush.Color);
    PutU32(p + 140, brush.ColorTP);
    p[144] = brush.Pattern;
    p[145] = brush.ModeFlag;
    p[146] = brush.Spare1;
    p[148] = brush.Mode;
    p[149] = brush.Alpha2;
    p[150] = brush.Gamma;
    p[151] = brush.GdiplusFlag;
    PutI32(p + 152, brush.ExBrush);
    PutI32(p + 156, brush.PatternSize);
    PutF32(p + 160, brush.Factor);
    p[164] = brush.SizeFix;
    p[165] = brush.Alpha;
    p[166] = brush.AuroraFlag;
    p[167] = brush.Spare2;
    PutF32(p + 168, brush.AuroraWidth);
    PutI32(p + 172, brush.PatternData.IsSet() ? 1 : 0);
    PutScale(p + 176, brush.ScaleDispControl);
}

void PolBrushFromFile(const PolBrushFile& in, PolBrush& brush)
{
    const uint8_t* p = in.bytes;
    brush = PolBrush{};
    GetCaptionArea(p, brush.Caption);
    brush.Range0 = GetI32(p + 128);
    brush.Range1 = GetI32(p + 132);
    brush.Color = GetU32(p + 136);
    brush.ColorTP = GetU32(p + 140);
    brush.Pattern = p[144];
    brush.ModeFlag = p[145];
    brush.Spare1 = p[146];
    brush.Mode = p[148];
    brush.Alpha2 = p[149];
    brush.Gamma = p[150];
    brush.GdiplusFlag = p[151];
    brush.ExBrush = GetI32(p + 152);
    brush.PatternSize = GetI32(p + 156);
    brush.Factor = GetF32(p + 160);
    brush.SizeFix = p[164];
    brush.Alpha = p[165];
    brush.AuroraFlag = p[166];
    brush.Spare2 = p[167];
    brush.AuroraWidth = GetF32(p + 168);
    brush.PatternData = FlagToBlob(p + 172);
    brush.ScaleDispControl = GetScale(p + 176);
}

void PolBrushToFileExt(const PolBrush& brush, StyleFileExt& out)
{
    PutExtension(out, brush.Caption, brush.Extension);
}
void PolBrushFromFileExt(const StyleFileExt& in, PolBrush& brush)
{
    GetExtension(in, brush.Caption, brush.Extension);
}

void PolBrushToCompact(const PolBrush& brush, CompactBrush& out)
{
    uint8_t* p = out.bytes;
    std::memset(p, 0, CompactBrush::kSize);
    PutCaption(p, 16, brush.Caption);
    PutI32(p + 32, brush.Range0);
    PutI32(p + 36, brush.Range1);
    PutU32(p + 40, brush.Color);
    PutU32(p + 44, brush.ColorTP);
    p[48] = brush.Pattern;
    p[49] = brush.Alpha;
    p[52] = brush.Mode;
    p[53] = brush.Alpha2;
    p[54] = brush.Gamma;
    p[55] = brush.ModeFlag ? static_cast<uint8_t>(brush.GdiplusFlag | 0x10) : brush.GdiplusFlag;
}

void PolBrushFromCompact(const CompactBrush& in, PolBrush& brush)
{
    const uint8_t* p = in.bytes;
    brush = PolBrush{};
    GetCaption(p, 16, brush.Caption);
    brush.Range0 = GetI32(p + 32);
    brush.Range1 = GetI32(p + 36);
    brush.Color = GetU32(p + 40);
    brush.ColorTP = GetU32(p + 44);
    brush.Pattern = p[48];
    brush.Alpha = p[49];
    brush.Mode = p[52];
    brush.Alpha2 = p[53];
    brush.Gamma = p[54];
    // The brush keeps the stored byte whole, bit 0x10 included.
    brush.GdiplusFlag = p[55];
    brush.ModeFlag = (p[55] & 0x10) ? 1 : 0;
}

void CopyCompactBrush(const CompactBrush& in, CompactBrush& out)
{
    if (&in != &out) std::memcpy(out.bytes, in.bytes, CompactBrush::kSize);
}

// --- point patterns ---

void PntPatToFile(const PntPat& pattern, PntPatFile& out)
{
    uint8_t* p = out.bytes;
    std::memset(p, 0, PntPatFile::kSize);
    PutCaption(p, 64, pattern.Caption);
    PutI32(p + 128, pattern.Range0);
    PutI32(p + 132, pattern.Range1);
    PutI32(p + 136, pattern.tpMode);
    PutU32(p + 140, pattern.ColorTP);
    PutF64(p + 144, pattern.Spot.x);
    PutF64(p + 152, pattern.Spot.y);
    PutF32(p + 160, pattern.Factor2);
    p[164] = pattern.Order;
    p[165] = pattern.Spare1;
    p[166] = pattern.Spare2;
    PutF32(p + 168, pattern.Factor);
    PutI32(p + 172, pattern.PatternSize);
    PutI32(p + 176, pattern.ExPat);
    p[180] = pattern.Alpha;
    p[181] = pattern.GdiplusFlag;
    p[182] = pattern.Options;
    p[183] = pattern.RotationMode;
    PutI32(p + 184, pattern.PatternData.IsSet() ? 1 : 0);
    PutScale(p + 188, pattern.ScaleDispControl);
}

void PntPatFromFile(const PntPatFile& in, PntPat& pattern)
{
    const uint8_t* p = in.bytes;
    pattern = PntPat{};
    GetCaptionArea(p, pattern.Caption);
    pattern.Range0 = GetI32(p + 128);
    pattern.Range1 = GetI32(p + 132);
    pattern.tpMode = GetI32(p + 136);
    pattern.ColorTP = GetU32(p + 140);
    pattern.Spot.x = GetF64(p + 144);
    pattern.Spot.y = GetF64(p + 152);
    pattern.Factor2 = GetF32(p + 160);
    pattern.Order = p[164];
    pattern.Spare1 = p[165];
    pattern.Spare2 = p[166];
    pattern.Factor = GetF32(p + 168);
    pattern.PatternSize = GetI32(p + 172);
    pattern.ExPat = GetI32(p + 176);
    pattern.Alpha = p[180];
    pattern.GdiplusFlag = p[181];
    pattern.Options = p[182];
    pattern.RotationMode = p[183];
    pattern.PatternData = FlagToBlob(p + 184);
    pattern.ScaleDispControl = GetScale(p + 188);
}

void PntPatToFileExt(const PntPat& pattern, StyleFileExt& out)
{
    PutExtension(out, pattern.Caption, pattern.Extension);
}
void PntPatFromFileExt(const StyleFileExt& in, PntPat& pattern)
{
    GetExtension(in, pattern.Caption, pattern.Extension);
}

// --- vector-symbol data ---

const uint8_t* VPatSegmentNext(const uint8_t* segment)
{
    const int32_t n = GetI32(segment + 4);
    return segment + kVPatSegmentHead + int64_t{kVPatPointSize} * n;
}

const uint8_t* VPatSegmentNext(const uint8_t* segment, const uint8_t* end)
{
    if (!segment || !end || end < segment || end - segment < kVPatSegmentHead) return nullptr;
    const int32_t n = GetI32(segment + 4);
    if (n < 0) return nullptr;
    const int64_t size = kVPatSegmentHead + int64_t{kVPatPointSize} * n;
    if (size > end - segment) return nullptr;
    return segment + size;
}

bool VPatIsValid(const uint8_t* data, int64_t size)
{
    if (!data || size < kVPatHeadSize || GetI32(data) != kVPatHeadSize) return false;
    const int32_t count = GetI32(data + 44);
    const int32_t bytes = GetI32(data + 48);
    if (count < 0 || bytes < 0 || bytes > size - kVPatHeadSize) return false;
    const uint8_t* segment = data + kVPatHeadSize;
    const uint8_t* end = segment + bytes;
    for (int32_t i = 0; i < count; ++i) {
        segment = VPatSegmentNext(segment, end);
        if (!segment) return false;
    }
    return segment == end;
}
