/*
 * Describes the stored forms of pens, brushes and point patterns as tables of fields and offsets,
 * which QemWrite and QemRead follow in either direction. A full record is read in two steps: the
 * file record resets the target and fills it, then the extension record adds the whole caption and
 * the extension area. Compact forms need an extra step for the mode flag, which shares a byte with
 * the GDI+ flag. The rest walks and checks vector-symbol segments and reads two older records by
 * hand.
 */
#include "engine/base/qem_style_file.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_scale_range.h"
#include "util/core/zu_str_codepage.h"

using namespace QemBytes;

// A file record's pattern field says only whether data follows.
template <>
struct QemCustomValue<StyleBlob> {
    // This specialization must stay ahead of the field tables: C++ wants it declared before the
    // first use that would instantiate the general template.
    static constexpr QemStore kStore = QemStore::I32;
    static int64_t Get(const StyleBlob& blob) { return blob.IsSet() ? 1 : 0; }
    // Any flag but 0 gives a pending blob, and 0 an empty one, so an earlier blob in the target
    // does not survive a read.
    static void Set(StyleBlob& blob, int64_t flag) { blob = flag ? StyleBlob::Pending() : StyleBlob(); }
};

namespace {

// Two doubles side by side. Placed at 144 in the point pattern, y lies at 152 and the pair ends at
// 160, where Factor2 starts.
constexpr QemField kPntPatSpotFields[] = {
    QemF<&PntPatSpot::x>("x", 0),
    QemF<&PntPatSpot::y>("y", 8),
};
constexpr QemLayout<PntPatSpot> kPntPatSpot{"Spot", 16, kPntPatSpotFields};

// The pen fields shared by the file record (at 128) and the compact pen (at 32).
constexpr QemField kPenCoreFields[] = {
    QemF<&ArcPen::Range0>("Range0", 0),
    QemF<&ArcPen::Range1>("Range1", 4),
    QemF<&ArcPen::Style>("Style", 8),
    QemF<&ArcPen::Pattern>("Pattern", 12),
    QemF<&ArcPen::Color>("Color", 16).Xml(QemXml::Colour),
    QemF<&ArcPen::Width>("Width", 20).Xml(QemXml::Fixed2),
    QemF<&ArcPen::DashCount>("DashCount", 24),
    QemF<&ArcPen::GdiplusFlag>("GdiplusFlag", 25),
    QemF<&ArcPen::AuroraFlag>("AuroraFlag", 26),
    QemF<&ArcPen::Alpha>("Alpha", 27),
    QemF<&ArcPen::DashStyle>("DashStyle", 28),
};
// 28 bytes of single fields and 12 dash floats make 76. In the file record the part runs from 128
// to 204, where Line2D follows; in the compact pen it runs from 32 to 108, the end. An offset
// changed here changes both formats.
constexpr QemLayout<ArcPen> kPenCore{"PenCore", 76, kPenCoreFields};

// The file records keep their 64-unit caption area as stored.
template <class R>
constexpr QemField kFileCaption = QemF<&R::Caption>("Caption", 0).Units(64).Raw();

// The scale control takes the 12 bytes from 212 to 224. No field covers the last four bytes, 256
// to 259.
constexpr QemField kArcPenFileFields[] = {
    kFileCaption<ArcPen>,
    QemPart(kPenCore, 128),
    QemF<&ArcPen::Line2D>("Line2D", 204),
    QemF<&ArcPen::BitmapPattern>("BitmapPattern", 208),
    QemF<&ArcPen::ScaleDispControl>("ScaleDispControl", 212, kScaleDispControlFile),
    QemF<&ArcPen::Symbol>("Symbol", 224),
    QemF<&ArcPen::SymbolSize>("SymbolSize", 228),
    QemF<&ArcPen::Factor>("Factor", 232).Xml(QemXml::Float),
    QemF<&ArcPen::VpatPen>("VpatPen", 236),
    QemF<&ArcPen::FixSize>("FixSize", 240),
    QemF<&ArcPen::WidthCtrl>("WidthCtrl", 241),
    QemF<&ArcPen::Gamma>("Gamma", 242),
    QemF<&ArcPen::Alpha2>("Alpha2", 243),
    QemF<&ArcPen::Color2>("Color2", 244).Xml(QemXml::Colour),
    QemF<&ArcPen::ArcPenFlags>("ArcPenFlags", 248),
    QemF<&ArcPen::Order>("Order", 249),
    QemF<&ArcPen::Spare2>("Spare2", 250),
    QemF<&ArcPen::ModeFlag>("ModeFlag", 251),
    QemF<&ArcPen::SpareValue>("SpareValue", 252),
};

// Byte 147 belongs to no field. SpareNotStored has no entry either, so it is lost in a file and
// comes back as its default. The scale control fills 176 to 188, the end of the record.
constexpr QemField kPolBrushFileFields[] = {
    kFileCaption<PolBrush>,
    QemF<&PolBrush::Range0>("Range0", 128),
    QemF<&PolBrush::Range1>("Range1", 132),
    QemF<&PolBrush::Color>("Color", 136).Xml(QemXml::Colour),
    QemF<&PolBrush::ColorTP>("ColorTP", 140).Xml(QemXml::Colour),
    QemF<&PolBrush::Pattern>("Pattern", 144),
    QemF<&PolBrush::ModeFlag>("ModeFlag", 145),
    QemF<&PolBrush::Spare1>("Spare1", 146),
    QemF<&PolBrush::Mode>("Mode", 148),
    QemF<&PolBrush::Alpha2>("Alpha2", 149),
    QemF<&PolBrush::Gamma>("Gamma", 150),
    QemF<&PolBrush::GdiplusFlag>("GdiplusFlag", 151),
    QemF<&PolBrush::ExBrush>("ExBrush", 152),
    QemF<&PolBrush::PatternSize>("PatternSize", 156),
    QemF<&PolBrush::Factor>("Factor", 160).Xml(QemXml::Double),
    QemF<&PolBrush::SizeFix>("SizeFix", 164),
    QemF<&PolBrush::Alpha>("Alpha", 165),
    QemF<&PolBrush::AuroraFlag>("AuroraFlag", 166),
    QemF<&PolBrush::Spare2>("Spare2", 167),
    QemF<&PolBrush::AuroraWidth>("AuroraWidth", 168).Xml(QemXml::Fixed2),
    QemF<&PolBrush::PatternData>("PatternData", 172),
    QemF<&PolBrush::ScaleDispControl>("ScaleDispControl", 176, kScaleDispControlFile),
};

// Byte 167 is the gap here, between Spare2 and Factor, and SpareNotStored is again left out.
constexpr QemField kPntPatFileFields[] = {
    kFileCaption<PntPat>,
    QemF<&PntPat::Range0>("Range0", 128),
    QemF<&PntPat::Range1>("Range1", 132),
    QemF<&PntPat::tpMode>("tpMode", 136),
    QemF<&PntPat::ColorTP>("ColorTP", 140).Xml(QemXml::Colour),
    QemF<&PntPat::Spot>("Spot", 144, kPntPatSpot).Xml(QemXml::Point),
    QemF<&PntPat::Factor2>("Factor2", 160),
    QemF<&PntPat::Order>("Order", 164),
    QemF<&PntPat::Spare1>("Spare1", 165),
    QemF<&PntPat::Spare2>("Spare2", 166),
    QemF<&PntPat::Factor>("Factor", 168).Xml(QemXml::Double),
    QemF<&PntPat::PatternSize>("PatternSize", 172),
    QemF<&PntPat::ExPat>("ExPat", 176),
    QemF<&PntPat::Alpha>("Alpha", 180),
    QemF<&PntPat::GdiplusFlag>("GdiplusFlag", 181),
    QemF<&PntPat::Options>("Options", 182),
    QemF<&PntPat::RotationMode>("RotationMode", 183),
    QemF<&PntPat::PatternData>("PatternData", 184),
    QemF<&PntPat::ScaleDispControl>("ScaleDispControl", 188, kScaleDispControlFile),
};

// One extension layout for the three kinds: the full caption and the area.
template <class R>
constexpr QemField kExtFields[] = {
    QemF<&R::Caption>("Caption", 0),
    QemF<&R::Extension>("Extension", 524),
};
// 262 caption units take 524 bytes, which is where the extension area starts; its 128 bytes bring
// the record to 652. With just these two fields, reading it leaves every other member of the
// target alone.
template <class R>
constexpr QemLayout<R> kStyleExt{"StyleFileExt", StyleFileExt::kSize, kExtFields<R>};

// The name takes 16 units, 32 bytes, and the shared pen fields follow at once.
constexpr QemField kCompactPenFields[] = {
    QemF<&ArcPen::Caption>("Caption", 0).Units(16),
    QemPart(kPenCore, 32),
};
constexpr QemLayout<ArcPen> kCompactPen{"CompactPen", CompactPen::kSize, kCompactPenFields};

// No field covers bytes 50 and 51, so they do not pass through a PolBrush; CopyCompactBrush is the
// way to keep them.
constexpr QemField kCompactBrushFields[] = {
    QemF<&PolBrush::Caption>("Caption", 0).Units(16),
    QemF<&PolBrush::Range0>("Range0", 32),
    QemF<&PolBrush::Range1>("Range1", 36),
    QemF<&PolBrush::Color>("Color", 40),
    QemF<&PolBrush::ColorTP>("ColorTP", 44),
    QemF<&PolBrush::Pattern>("Pattern", 48),
    QemF<&PolBrush::Alpha>("Alpha", 49),
    QemF<&PolBrush::Mode>("Mode", 52),
    QemF<&PolBrush::Alpha2>("Alpha2", 53),
    QemF<&PolBrush::Gamma>("Gamma", 54),
    QemF<&PolBrush::GdiplusFlag>("GdiplusFlag", 55),
};
constexpr QemLayout<PolBrush> kCompactBrush{"CompactBrush", CompactBrush::kSize, kCompactBrushFields};

// The compact forms keep the mode flag as bit 0x10 of the GDI+ byte.
constexpr uint8_t kCompactModeBit = 0x10;
// The start of the pen core plus the offset of GdiplusFlag in it, 57 in all. It must follow any
// change to kPenCoreFields or to the place of the core.
constexpr int kCompactPenGdiplusAt = 32 + 25;
constexpr int kCompactBrushGdiplusAt = 55;

}  // namespace

// These three stand outside the unnamed namespace because the header declares them extern; that
// earlier declaration gives the constexpr objects external linkage.
constexpr QemLayout<ArcPen> kArcPenFile{"ArcPenFile", ArcPenFile::kSize, kArcPenFileFields};
constexpr QemLayout<PolBrush> kPolBrushFile{"PolBrushFile", PolBrushFile::kSize, kPolBrushFileFields};
constexpr QemLayout<PntPat> kPntPatFile{"PntPatFile", PntPatFile::kSize, kPntPatFileFields};

// --- pens ---

void ArcPenToFile(const ArcPen& pen, ArcPenFile& out) { QemWrite(kArcPenFile, pen, out.bytes); }

void ArcPenFromFile(const ArcPenFile& in, ArcPen& pen)
{
    // Clears members the file record lacks, the extension area among them. ArcPenFromFileExt
    // therefore has to come after this call; the other way round its result would be wiped.
    pen = ArcPen{};
    QemRead(kArcPenFile, in.bytes, pen);
}

void ArcPenToFileExt(const ArcPen& pen, StyleFileExt& out) { QemWrite(kStyleExt<ArcPen>, pen, out.bytes); }
// No reset here: the caption and extension replace those of a pen already filled from its file
// record.
void ArcPenFromFileExt(const StyleFileExt& in, ArcPen& pen) { QemRead(kStyleExt<ArcPen>, in.bytes, pen); }

void ArcPenToCompact(const ArcPen& pen, CompactPen& out)
{
    QemWrite(kCompactPen, pen, out.bytes);
    // Must follow QemWrite, which stores GdiplusFlag over the whole byte. Flag 1 with the mode set
    // ends as 0x11.
    if (pen.ModeFlag) out.bytes[kCompactPenGdiplusAt] |= kCompactModeBit;
}

void ArcPenFromCompact(const CompactPen& in, ArcPen& pen)
{
    pen = ArcPen{};
    QemRead(kCompactPen, in.bytes, pen);
    // The bit has to be read before the next line removes it. A stored 0x11 gives ModeFlag 1 and
    // GdiplusFlag 1.
    pen.ModeFlag = (pen.GdiplusFlag & kCompactModeBit) ? 1 : 0;
    pen.GdiplusFlag = static_cast<uint8_t>(pen.GdiplusFlag & ~kCompactModeBit);
}

void CopyCompactPen(const CompactPen& in, CompactPen& out)
{
    // Every byte of the layout is a field or the name area.
    if (&in != &out) std::memcpy(out.bytes, in.bytes, CompactPen::kSize);
}

// --- brushes ---

void PolBrushToFile(const PolBrush& brush, PolBrushFile& out) { QemWrite(kPolBrushFile, brush, out.bytes); }

void PolBrushFromFile(const PolBrushFile& in, PolBrush& brush)
{
    // As with the pen, the reset makes this the first of the two reads, before
    // PolBrushFromFileExt.
    brush = PolBrush{};
    QemRead(kPolBrushFile, in.bytes, brush);
}

void PolBrushToFileExt(const PolBrush& brush, StyleFileExt& out)
{
    QemWrite(kStyleExt<PolBrush>, brush, out.bytes);
}
void PolBrushFromFileExt(const StyleFileExt& in, PolBrush& brush)
{
    QemRead(kStyleExt<PolBrush>, in.bytes, brush);
}

void PolBrushToCompact(const PolBrush& brush, CompactBrush& out)
{
    QemWrite(kCompactBrush, brush, out.bytes);
    // Set after the write for the same reason as in the pen; flag 3 with the mode goes out as
    // 0x13.
    if (brush.ModeFlag) out.bytes[kCompactBrushGdiplusAt] |= kCompactModeBit;
}

void PolBrushFromCompact(const CompactBrush& in, PolBrush& brush)
{
    brush = PolBrush{};
    QemRead(kCompactBrush, in.bytes, brush);
    // The brush keeps the stored byte whole, the mode bit included.
    brush.ModeFlag = (brush.GdiplusFlag & kCompactModeBit) ? 1 : 0;
}

void CopyCompactBrush(const CompactBrush& in, CompactBrush& out)
{
    // memcpy must not be given overlapping ranges, so copying a record onto itself is skipped.
    if (&in != &out) std::memcpy(out.bytes, in.bytes, CompactBrush::kSize);
}

// --- point patterns ---

void PntPatToFile(const PntPat& pattern, PntPatFile& out) { QemWrite(kPntPatFile, pattern, out.bytes); }

void PntPatFromFile(const PntPatFile& in, PntPat& pattern)
{
    pattern = PntPat{};
    QemRead(kPntPatFile, in.bytes, pattern);
}

void PntPatToFileExt(const PntPat& pattern, StyleFileExt& out)
{
    QemWrite(kStyleExt<PntPat>, pattern, out.bytes);
}
void PntPatFromFileExt(const StyleFileExt& in, PntPat& pattern)
{
    QemRead(kStyleExt<PntPat>, in.bytes, pattern);
}

// --- vector-symbol data ---

const uint8_t* VPatSegmentNext(const uint8_t* segment)
{
    // The count is used as it stands, with no bound to check it against, so call this only on data
    // that VPatIsValid has accepted. Three points give a step of 116 + 72 = 188.
    const int32_t n = GetI32(segment + 4);
    return segment + kVPatSegmentHead + int64_t{kVPatPointSize} * n;
}

const uint8_t* VPatSegmentNext(const uint8_t* segment, const uint8_t* end)
{
    // The whole 116-byte head must be there before the count at byte 4 is read.
    if (!segment || !end || end < segment || end - segment < kVPatSegmentHead) return nullptr;
    const int32_t n = GetI32(segment + 4);
    // A negative count would give a step that is too short or even leads backwards, and a loop
    // over segments might not advance.
    if (n < 0) return nullptr;
    // Computed in 64 bits: 24 times a count of 0x7FFFFFFF does not fit in 32.
    const int64_t size = kVPatSegmentHead + int64_t{kVPatPointSize} * n;
    // Compares sizes and not pointers, so no address beyond the data is ever formed. An exact fit
    // passes and returns end itself, which is why failure is null.
    if (size > end - segment) return nullptr;
    return segment + size;
}

bool VPatIsValid(const uint8_t* data, int64_t size)
{
    // The size test comes before GetI32, so no byte is read from data shorter than a head.
    if (!data || size < kVPatHeadSize || GetI32(data) != kVPatHeadSize) return false;
    const int32_t count = GetI32(data + 44);
    const int32_t bytes = GetI32(data + 48);
    // Subtracting the head from size, known to be at least 56, cannot overflow. Data longer than
    // the head declares is accepted; the surplus is not looked at.
    if (count < 0 || bytes < 0 || bytes > size - kVPatHeadSize) return false;
    const uint8_t* segment = data + kVPatHeadSize;
    const uint8_t* end = segment + bytes;
    for (int32_t i = 0; i < count; ++i) {
        segment = VPatSegmentNext(segment, end);
        if (!segment) return false;
    }
    // The segments must use up the declared bytes exactly. One declared segment of 140 bytes
    // within 280 ends early and fails, while a count of 0 with 0 bytes passes.
    return segment == end;
}

namespace {

// Copies the bytes, so the record needs no particular alignment.
float OldF32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

QString OldCaption(const uint8_t* p)
{
    // Counts bytes, not characters, and stops at 64, since a full caption area has no terminator.
    // The length goes to the conversion for the same reason; an empty area skips it and gives an
    // empty text.
    int n = 0;
    while (n < 64 && p[n]) ++n;
    QString text;
    if (n > 0) ZuStr::AnsiToCStringN(reinterpret_cast<const char*>(p), n, text);
    return text;
}

}  // namespace

void ArcPenFromOldRecord(const uint8_t* r, ArcPen& pen)
{
    pen = ArcPen{};
    pen.SetCaption(OldCaption(r));
    pen.Range0 = GetI32(r + 64);
    pen.Range1 = GetI32(r + 68);
    pen.Style = GetI32(r + 72);
    pen.Pattern = GetI32(r + 76);
    pen.Color = GetU32(r + 80);
    pen.Width = OldF32(r + 84);
    // Limits the count to the 12 dash values a pen holds: a stored 40 becomes 12, so the count
    // cannot point past DashStyle.
    pen.DashCount = std::min<uint8_t>(r[88], kStyleDashMax);
    pen.Alpha = r[91];
    // Twelve floats from 92 end at 140, where Line2D is stored.
    for (int i = 0; i < kStyleDashMax; ++i) pen.DashStyle[i] = OldF32(r + 92 + 4 * i);
    pen.Line2D = GetI32(r + 140);
    pen.ScaleDispControl.Ctrl = GetI32(r + 148);
    pen.ScaleDispControl.MinDenomi = OldF32(r + 152);
    pen.ScaleDispControl.MaxDenomi = OldF32(r + 156);
}

void PolBrushFromV5Record(const uint8_t* r, PolBrush& brush)
{
    // Members not assigned below keep their defaults. PatternData is one of them: it stays empty,
    // not pending, so it does not tell the caller to read data.
    brush = PolBrush{};
    brush.SetCaption(OldCaption(r));
    brush.Range0 = GetI32(r + 64);
    brush.Range1 = GetI32(r + 68);
    brush.Color = GetU32(r + 72);
    brush.ColorTP = GetU32(r + 76);
    brush.Pattern = r[80];
    brush.Mode = r[84];
    brush.Alpha2 = r[85];
    brush.Gamma = r[86];
    brush.ExBrush = GetI32(r + 88);
    brush.ScaleDispControl.Ctrl = GetI32(r + 96);
    brush.ScaleDispControl.MinDenomi = OldF32(r + 100);
    brush.ScaleDispControl.MaxDenomi = OldF32(r + 104);
    brush.Factor = OldF32(r + 112);
    brush.SizeFix = r[116];
    brush.Alpha = r[117];
}
