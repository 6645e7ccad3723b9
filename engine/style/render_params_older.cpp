// Drawing parameters of earlier engines, read only: version 6 (the older
// common header and a 784-byte block of 16-byte descriptors), version 5
// (behind the 496-byte identification record) and the oldest form (a
// 532-byte block), texts of the last two in code page 932. Each section is
// read into memory once its size is checked against the file; entries are
// parsed from there and never past it.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_log_font.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/render_params.h"
#include "engine/style/render_params_older.h"
#include "engine/style/style_entry_io.h"
#include "engine/style/style_file_io.h"
#include "util/core/zu_str_codepage.h"

using namespace QemBytes;
using namespace StyleFileIo;

namespace {

// Each block states its own size in its first int32, and the readers compare it with these values
// to recognise the form.
constexpr int kBlock6Size = 784, kBlock5Size = 1296, kBlock4Size = 532;
// Strides of the records in the file. The 108-byte brush is the 124-byte one without its last 16
// bytes, which is why one converter can serve both.
constexpr int kPen5Size = 160, kBrush5Size = 124, kBrush4Size = 108, kPat5Size = 136, kPenExtrasSize = 24;
constexpr int kSymbolHeadSize = 56;
// At 24 bytes a point the limit comes to 24,000,000 bytes, so one segment's point data stays well
// inside an int32.
constexpr int32_t kMaxSymbolPoints = 1000000;
// Exclusive: a version 5 or 4 point pattern that states this size or more is read without data.
constexpr int32_t kMaxPatternBytes = 1048576;
// The first limit is inclusive and the second exclusive: 9999 references are accepted, but at most
// 999 column widths.
constexpr int32_t kMaxPaletteRefs = 9999, kMaxColumnWidths = 1000;
constexpr int kWindow256Size = 256;

// Copied byte by byte because records start at arbitrary offsets in the section, where a cast
// pointer could be misaligned.
float F32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

double F64(const uint8_t* p)
{
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// Adds a terminator of its own, since a field filled to the last byte has none: a 64-byte caption
// is converted from a 65-byte copy and never runs into the next field.
QString AnsiField(const uint8_t* field, int room)
{
    std::vector<char> bytes(reinterpret_cast<const char*>(field),
                            reinterpret_cast<const char*>(field) + room);
    bytes.push_back(0);
    return ZuStr::AnsiToCString(bytes.data());
}

// `size` bytes at `at` from P0 into memory, only when the file holds them.
bool ReadSpan(CFile* file, uint64_t p0, int64_t at, int64_t size, std::vector<uint8_t>& out)
{
    // Emptied first, so a refused span leaves nothing of the previous section behind.
    out.clear();
    // Tested before the resize, so a damaged size cannot ask for more memory than the file has
    // bytes.
    if (size < 0 || !Inside(file, p0, at, size)) return false;
    out.resize(size_t(size));
    // If this fails, the buffer already has its full size but not its contents, so callers must go
    // by the result and not by the size.
    return SeekTo(file, p0 + uint64_t(at)) && ReadExact(file, out.data(), size);
}

// The rest of the file from `at` (the older forms do not size their
// sections).
bool ReadRest(CFile* file, uint64_t p0, int64_t at, std::vector<uint8_t>& out)
{
    const uint64_t length = file->GetLength();
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length.
    // With a length of 1000, a start of 100 and an offset of 200, 700 bytes remain.
    if (at < 0 || p0 + uint64_t(at) > length) return false;
    return ReadSpan(file, p0, at, int64_t(length - p0 - uint64_t(at)), out);
}

// A cursor over a section read into memory.
struct Span {
    // Borrowed from the vector the section was read into, so the cursor is valid only until that
    // vector is filled again. Null stands for a section that is not there.
    const uint8_t* data;
    int64_t size;
    int64_t at = 0;
    int64_t Left() const { return size - at; }
    const uint8_t* Here() const { return data + at; }
};

// A brush's or point pattern's data of the older forms: a DIB (first int32
// 40) as it is, else a symbol of that form.
QByteArray OlderPattern(const uint8_t* data, int64_t size, QByteArray (*symbol)(const uint8_t*, int64_t))
{
    // The size test keeps the int32 from being read out of a shorter buffer. A DIB is recognised
    // by the length of its BITMAPINFOHEADER, which is its first field; converted symbols begin
    // with 56 instead.
    if (size >= 4 && GetI32(data) == 40)
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    // Data too short or damaged comes back empty from the converter, and the callers then store a
    // size of 0.
    return symbol(data, size);
}

QByteArray SymbolHead(const uint8_t* head, int32_t segments, int64_t bytes)
{
    // The old head is copied whole, so fields not rewritten below keep their values. Only its own
    // size, the segment count and the length of the body are set anew.
    QByteArray out(reinterpret_cast<const char*>(head), kSymbolHeadSize);
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    PutI32(h, kSymbolHeadSize);
    PutI32(h + 44, segments);
    PutI32(h + 48, int32_t(bytes));
    return out;
}

// A converted segment is 8 bytes of flags and point count, a style of fixed size and 24 bytes for
// each point, so two points add 48 bytes after the style. The points are copied unchanged; the
// caller must have checked that all n of them are there.
void AppendSegment(QByteArray& body, int32_t flags, int32_t n, const uint8_t (&style)[CompactPen::kSize],
                   const uint8_t* points)
{
    uint8_t head[8];
    PutI32(head, flags);
    PutI32(head + 4, n);
    body.append(reinterpret_cast<const char*>(head), 8);
    body.append(reinterpret_cast<const char*>(style), CompactPen::kSize);
    body.append(reinterpret_cast<const char*>(points), qsizetype(24) * n);
}

// A polyline body as a compact pen, any other as a compact brush (its first
// 56 bytes; the rest zero).
void CompactStyle(bool polyline, const ArcPen& pen, const PolBrush& brush, uint8_t (&out)[CompactPen::kSize])
{
    // The brush fills only part of the style slot. Clearing it first gives the rest defined zeros
    // and keeps segments of both kinds the same apart from their points.
    std::memset(out, 0, sizeof out);
    if (polyline) {
        CompactPen c;
        ArcPenToCompact(pen, c);
        std::memcpy(out, c.bytes, CompactPen::kSize);
    } else {
        CompactBrush c;
        PolBrushToCompact(brush, c);
        std::memcpy(out, c.bytes, CompactBrush::kSize);
    }
}

// Both symbol converters shorten the caption this way before the style is compacted; a caption of
// 16 characters or fewer stays whole.
QString Caption16(const QString& caption) { return caption.left(16); }

// A DIB that follows a record, `length` bytes by PenDibLength; the palette
// the reader assumed is the one it states, as the current reader keeps it.
StyleBlob FollowingDib(const uint8_t* data, int64_t length)
{
    // A deep copy, since the section buffer is used again for the next table.
    QByteArray dib(reinterpret_cast<const char*>(data), qsizetype(length));
    // Offsets 32 and 14 are the colours used and the bits per pixel. An 8-bit DIB stating 0 gets
    // 256 and a 1-bit one gets 2, while a 24-bit DIB has no implied table and stays at 0. The
    // length must come from PenDibLength, so that these fields lie inside the data.
    if (GetU32(data + 32) == 0 && GetU16(data + 14) <= 8)
        PutU32(reinterpret_cast<uint8_t*>(dib.data()) + 32, 1u << GetU16(data + 14));
    return StyleBlob(dib);
}

}  // namespace

// ---- record converters ----

namespace {

// One segment of an older symbol record as its form's reader gives it.
struct OldSymbolSegment {
    // Goes into the converted segment as it stands, so a reader that wants other flags there has
    // to change them here.
    int32_t flags = 0;
    int32_t n = 0;
    int64_t length = 0;  // the bytes the segment takes, its points included
    // Decides which of the two styles below is used; the reader fills that one, and the other
    // keeps its defaults.
    bool polyline = false;
    ArcPen pen;
    PolBrush brush;
};

// Walks the segments of an older symbol record, each a head of `segHead`
// bytes and its points; `read` takes a segment at `seg` with `left` bytes
// to the record's end, false when it spoils the whole symbol.
template <typename Read>
QByteArray ConvertOldSymbol(const uint8_t* data, int64_t size, int64_t segHead, Read read)
{
    // The segment count is at offset 44, so the complete head must be there before it is read.
    if (size < kSymbolHeadSize) return {};
    const int32_t segments = GetI32(data + 44);
    // A count of 0 is accepted and gives a head with an empty body.
    if (segments < 0) return {};
    QByteArray body;
    int64_t at = kSymbolHeadSize;
    for (int32_t s = 0; s < segments; ++s) {
        // Guarantees the reader a complete segment head. It also bounds the loop: a huge count
        // ends with an empty result as soon as the data runs out.
        if (size - at < segHead) return {};
        const uint8_t* seg = data + at;
        OldSymbolSegment g;
        // One bad segment drops the whole symbol; a shortened one is never returned.
        if (!read(seg, size - at, g)) return {};
        uint8_t style[CompactPen::kSize];
        CompactStyle(g.polyline, g.pen, g.brush, style);
        // The points start right behind the old head, whatever total length the segment states.
        AppendSegment(body, g.flags, g.n, style, seg + segHead);
        // Advances by the old length, which the reader has checked against the bytes left. A
        // version 5 segment with two points needs 176 + 48 = 224 bytes; if it states 230, the 6
        // extra bytes are skipped.
        at += g.length;
    }
    // The length in the head is that of the new body, because the style written differs in size
    // from the old segment head.
    return SymbolHead(data, segments, body.size()) + body;
}

}  // namespace

// Version 6 segments have a head of 240 bytes and do not state their length, so it follows from
// the point count.
QByteArray ConvertSymbolV6(const uint8_t* data, int64_t size)
{
    return ConvertOldSymbol(data, size, 240, [](const uint8_t* seg, int64_t left, OldSymbolSegment& g) {
        g.flags = GetI32(seg);
        g.n = GetI32(seg + 4);
        // A point count out of bounds spoils the whole symbol.
        if (g.n < 2 || g.n > kMaxSymbolPoints || (left - 240) / 24 < g.n) return false;
        // The check above divides instead of multiplying, so it cannot overflow. With 300 bytes
        // left, (300 - 240) / 24 allows 2 points, and the length is 288.
        g.length = 240 + int64_t{24} * g.n;
        // The style record starts behind the first 12 bytes; the offsets below count from there.
        const uint8_t* b = seg + 12;
        // All four low bits count here: flags of 3 mean a brush, whereas the version 5 converter
        // tests bit 0 alone and would take a pen.
        g.polyline = (g.flags & 0xF) == 1;
        ArcPen& pen = g.pen;
        PolBrush& brush = g.brush;
        QString caption;
        // Stops at the first zero or after 64 UTF-16 units, which end at offset 128, where the
        // range begins. A caption without a terminator therefore does not run on.
        for (int i = 0; i < 64 && GetU16(b + 2 * i); ++i) caption += QChar(GetU16(b + 2 * i));
        if (g.polyline) {
            pen.SetCaption(Caption16(caption));
            pen.Range0 = GetI32(b + 128);
            pen.Range1 = GetI32(b + 132);
            pen.Style = GetI32(b + 136);
            pen.Pattern = GetI32(b + 140);
            pen.Color = GetU32(b + 144);
            pen.Width = F32(b + 148);
            // Limited to the length of the dash array, since the byte can state up to 255. The
            // dash values are all loaded, whatever the count.
            pen.DashCount = std::min<uint8_t>(b[152], kStyleDashMax);
            pen.GdiplusFlag = b[153];
            pen.Alpha = b[155];
            for (int i = 0; i < kStyleDashMax; ++i) pen.DashStyle[i] = F32(b + 156 + 4 * i);
        } else {
            brush.SetCaption(Caption16(caption));
            brush.Range0 = GetI32(b + 128);
            brush.Range1 = GetI32(b + 132);
            brush.Color = GetU32(b + 136);
            brush.ColorTP = GetU32(b + 140);
            brush.Pattern = b[144];
            brush.Mode = b[148];
            brush.Alpha2 = b[149];
            brush.Gamma = b[150];
            brush.GdiplusFlag = b[151];
            brush.Alpha = b[165];
        }
        return true;
    });
}

// Version 5 segments have a head of 176 bytes and state their own length, which may be more than
// head and points need.
QByteArray ConvertSymbolV5(const uint8_t* data, int64_t size)
{
    return ConvertOldSymbol(data, size, 176, [](const uint8_t* seg, int64_t left, OldSymbolSegment& g) {
        g.flags = GetI32(seg);
        g.n = GetI32(seg + 4);
        g.length = GetI32(seg + 8);
        // A stated length must cover the head and all points and stay inside the record; otherwise
        // the points would be read past the end. Zero points are accepted here, unlike in version
        // 6.
        if (g.n < 0 || g.n > kMaxSymbolPoints || g.length < 176 + 24 * int64_t{g.n} || g.length > left)
            return false;
        g.polyline = (g.flags & 1) != 0;
        if (g.polyline) {
            // The embedded style is the same record that the pen table uses, so the table's
            // converter reads it.
            ArcPenFromOldRecord(seg + 12, g.pen);
            g.pen.SetCaption(Caption16(g.pen.CaptionText()));
            // Bit 0 alone made this a polyline, so the other flag bits are dropped. Brush segments
            // keep their flags unchanged.
            g.flags = 1;
        } else {
            PolBrushFromV5Record(seg + 12, g.brush);
            g.brush.SetCaption(Caption16(g.brush.CaptionText()));
        }
        return true;
    });
}

// Reads fixed offsets up to 132, so the caller must provide the full 136 bytes. The flag at 116,
// which says whether data follows, is not stored in the pattern; ReadPats5 looks at it itself.
void PntPatFromV5Record(const uint8_t* r, PntPat& pattern)
{
    // Fields the old record does not have get their defaults instead of values left from an
    // earlier pattern.
    pattern = PntPat{};
    pattern.SetCaption(AnsiField(r, 64));
    pattern.Range0 = GetI32(r + 64);
    pattern.Range1 = GetI32(r + 68);
    pattern.tpMode = GetI32(r + 72);
    pattern.ColorTP = GetU32(r + 76);
    pattern.Spot.x = F64(r + 80);
    pattern.Spot.y = F64(r + 88);
    pattern.Factor = F32(r + 104);
    // The size as the file states it, not yet checked. ReadPats5 tests it and then replaces it
    // with the size of the data it keeps.
    pattern.PatternSize = GetI32(r + 108);
    pattern.ExPat = GetI32(r + 112);
    pattern.ScaleDispControl.Ctrl = GetI32(r + 120);
    pattern.ScaleDispControl.MinDenomi = F32(r + 124);
    pattern.ScaleDispControl.MaxDenomi = F32(r + 128);
    pattern.Alpha = r[132];
}

void ArcPenFromV5Record(const uint8_t* record, const uint8_t* extras, ArcPen& pen)
{
    ArcPenFromOldRecord(record, pen);
    // Without the extras the pen keeps what the 160-byte record gave it.
    if (!extras) return;
    // This is the size of the old symbol in the file. ReadPens5 replaces it once the symbol is
    // converted, as the converted one has another length.
    pen.SymbolSize = GetI32(extras + 4);
    pen.Factor = F32(extras + 8);
    pen.VpatPen = GetI32(extras + 12);
    pen.FixSize = extras[16];
    pen.WidthCtrl = extras[17];
    pen.Gamma = extras[18];
    pen.Alpha2 = extras[19];
    pen.Color2 = GetU32(extras + 20);
}

// Moves the fields of the 256-byte window to their places in the 520-byte one. Places the small
// form has nothing for, such as 76 to 131 and everything from 260 on, stay zero.
void PaletteWindow520From256(const uint8_t* in, uint8_t (&out)[kPaletteWindow520Size])
{
    std::memset(out, 0, sizeof out);
    // The size field doubles as a mark of validity: if the input does not state 256, 0 is written,
    // and ReadPalette then refuses the window.
    PutI32(out, GetI32(in) == kWindow256Size ? kPaletteWindow520Size : 0);
    std::memcpy(out + 4, in + 4, 12);      // ArcPen, PolBrush, PntPat
    std::memcpy(out + 68, in + 16, 8);     // Caption, Range
    std::memcpy(out + 132, in + 24, 8);    // Dan, Retsu
    std::memcpy(out + 140, in + 148, 4);   // the spare value
    std::memcpy(out + 144, in + 32, 60);   // the LOGFONTA
    std::memcpy(out + 204, in + 92, 20);   // font colour .. PolFrame
    std::memcpy(out + 224, in + 112, 8);   // FrameWidth
    std::memcpy(out + 240, in + 128, 20);  // X .. Zoom
}

// Moves the kind from the top four bits down to bits 24 to 27 and keeps the 24-bit index:
// 0x20000003 becomes 0x02000003. Bits 24 to 27 of the old value are dropped.
int32_t StyleRefFromOld(int32_t old)
{
    // Unsigned, because shifting a negative int32 right would copy the sign into the upper bits.
    const auto u = static_cast<uint32_t>(old);
    return static_cast<int32_t>(((u & 0xF0000000u) >> 4) | (u & 0xFFFFFFu));
}

// ---- the readers ----

struct RenderParamsOlderForms {
    // The older palette block: references, column widths and the window
    // block of `windowSize` bytes (520 or 256), converted to the current
    // one. The list stays only when it names each entry once by kind bit.
    static void ReadPalette(RenderParams& p, CFile* file, uint64_t p0, int64_t at, int windowSize,
                            bool oldRefs)
    {
        // Cleared before anything can fail, so without a palette section the list ends up empty
        // and is not rebuilt.
        p.idList_.clear();
        p.columnWidth_.clear();
        std::vector<uint8_t> bytes;
        if (at <= 0 || !ReadRest(file, p0, at, bytes)) return;
        Span s{bytes.data(), int64_t(bytes.size())};
        // The references are checked against the entries loaded so far, so all five tables must
        // have been read before this runs.
        const int64_t total = int64_t(p.arcPens_.size()) + int64_t(p.polBrushes_.size()) +
                              int64_t(p.pntPats_.size()) + int64_t(p.arcArrows_.size()) +
                              int64_t(p.textBoxes_.size());
        auto i32 = [&](int32_t& v) {
            if (s.Left() < 4) return false;
            v = GetI32(s.Here());
            s.at += 4;
            return true;
        };
        int32_t n = 0, m = 0;
        if (i32(n)) {
            if (n >= 1 && n <= kMaxPaletteRefs && n <= total) {
                int32_t ref;
                for (int32_t i = 0; i < n && i32(ref); ++i)
                    p.idList_.push_back(oldRefs ? StyleRefFromOld(ref) : ref);
            } else if (n > 0) {
                // A refused list is still stepped over to reach the column widths: 12 references
                // for 10 entries skip 48 bytes. The skip is limited to what is left, and its
                // product is 64-bit so that a large count cannot overflow.
                s.at += std::min<int64_t>(int64_t{n} * 4, s.Left());
            }
            if (i32(m)) {
                if (m > 0 && m < kMaxColumnWidths) {
                    int32_t w;
                    for (int32_t i = 0; i < m && i32(w); ++i) p.columnWidth_.push_back(w);
                } else if (m > 0) {
                    s.at += std::min<int64_t>(int64_t{m} * 4, s.Left());
                }
                // An incomplete window block is ignored, and the palette window keeps its earlier
                // values.
                if (s.Left() >= windowSize) {
                    uint8_t w520[kPaletteWindow520Size];
                    if (windowSize == kWindow256Size)
                        PaletteWindow520From256(s.Here(), w520);
                    else
                        std::memcpy(w520, s.Here(), kPaletteWindow520Size);
                    if (GetI32(w520) == kPaletteWindow520Size) {
                        uint8_t w552[PaletteWindow::kSize];
                        // The 256-byte window takes two steps, first to 520 and then to 552 bytes,
                        // so only one conversion to the current layout is needed.
                        ConvertPaletteWindow520(w520, w552);
                        PaletteWindowFromBytes(w552, PaletteWindow::kSize, p.paletteWindow_);
                    }
                }
            }
        }
        // A refused or truncated list has fewer references than there are entries and fails here,
        // as does a reference whose kind is 0. In either case the list is rebuilt from the tables.
        bool valid = !p.idList_.empty() && int64_t(p.idList_.size()) == total;
        for (int32_t ref : p.idList_) valid = valid && StyleRef::Kind(ref) != 0;
        if (!valid) p.ResetPaletteList();
    }

    static void ReadFrame420(RenderParams& p, CFile* file, uint64_t p0, int64_t at)
    {
        std::vector<uint8_t> old;
        // An offset of 0 or less means there is no frame, and fewer than 420 bytes are not taken;
        // the current frame then stays as it is.
        if (at <= 0 || !ReadSpan(file, p0, at, 420, old)) return;
        uint8_t record[CoordInfoRecord::kSize] = {};
        ConvertCoordRecord420(record, old.data(), nullptr);
        p.Rec().Load(record);
        // Needed after loading the record, because values derived from it would otherwise still
        // belong to the previous frame.
        p.Recalc();
    }

    // Pens of versions 5 and 4: the 160-byte record, its DIB, and with
    // extras (version 5) the 24 bytes and the symbol behind them.
    static void ReadPens5(RenderParams& p, Span s, int32_t count, Span* extras, bool sort)
    {
        // Collected first and added in one go, so that sorting happens once, over the finished
        // list.
        std::vector<ArcPen> pens;
        for (int32_t i = 0; i < count && s.Left() >= kPen5Size; ++i) {
            const uint8_t* r = s.Here();
            // When the extras run out early, the remaining pens are still read, only without them.
            const uint8_t* x = extras && extras->Left() >= kPenExtrasSize ? extras->Here() : nullptr;
            ArcPen pen;
            ArcPenFromV5Record(r, x, pen);
            s.at += kPen5Size;
            if (GetI32(r + 144) == 1) {
                const int64_t dib = PenDibLength(s.Here(), s.Left());
                // The file does not state the DIB's length. If it cannot be worked out, the start
                // of the next record is unknown, so reading ends; this pen is dropped and those
                // before it are kept.
                if (dib <= 0) break;
                pen.BitmapPattern = FollowingDib(s.Here(), dib);
                s.at += dib;
            }
            if (x) {
                // Records and extras are two separate streams, and both must advance by one entry
                // for each pen, or later pens would get another pen's symbol.
                extras->at += kPenExtrasSize;
                const int32_t size = GetI32(x + 4);
                if (size < 0 || size > extras->Left()) break;
                if (size > 0) {
                    pen.Symbol = StyleBlob(ConvertSymbolV5(extras->Here(), size));
                    pen.SymbolSize = int32_t(pen.Symbol.Size());
                    // Advances by the size in the file, not by that of the converted symbol.
                    extras->at += size;
                }
                // A symbol that could not be converted is dropped, but its pen stays and must not
                // announce a size.
                if (!pen.Symbol.HasData()) pen.SymbolSize = 0;
            }
            pens.push_back(std::move(pen));
        }
        p.AddArcPens(pens.data(), int(pens.size()), sort && pens.size() > 1);
    }

    static void ReadBrushes5(RenderParams& p, Span s, int32_t count, int recordSize, bool sort)
    {
        std::vector<PolBrush> brushes;
        for (int32_t i = 0; i < count && s.Left() >= recordSize; ++i) {
            const uint8_t* r = s.Here();
            PolBrush brush;
            // The shorter record is padded with zeros to 124 bytes, so the same converter can read
            // it without passing its end.
            uint8_t record[kBrush5Size] = {};
            std::memcpy(record, r, size_t(recordSize));
            PolBrushFromV5Record(record, brush);
            s.at += recordSize;
            const bool flagged = GetI32(r + 92) != 0;
            if (recordSize == kBrush4Size) {
                // The oldest brushes know no size factor; a flagged DIB follows.
                brush.Factor = 1.0f;
                if (flagged) {
                    const int64_t dib = PenDibLength(s.Here(), s.Left());
                    // As with the pens, a DIB of unknown length leaves no way to find the next
                    // record.
                    if (dib <= 0) break;
                    brush.PatternData = FollowingDib(s.Here(), dib);
                    brush.PatternSize = int32_t(dib);
                    s.at += dib;
                }
            } else {
                // Lies behind the 108 bytes of the oldest record, so it is read in this branch
                // only.
                const int32_t size = GetI32(r + 108);
                // Data follows the record only when all three conditions hold; otherwise the next
                // record starts at once and the size is ignored.
                if (brush.ExBrush < 1 && flagged && size != 0) {
                    if (size < 0 || size > s.Left()) break;
                    brush.PatternData = StyleBlob(OlderPattern(s.Here(), size, &ConvertSymbolV5));
                    s.at += size;
                }
                // Taken from the data actually kept, so it is 0 for a symbol that failed to
                // convert.
                brush.PatternSize = int32_t(brush.PatternData.Size());
            }
            brushes.push_back(std::move(brush));
        }
        p.AddPolBrushes(brushes.data(), int(brushes.size()), sort && brushes.size() > 1);
    }

    // Point patterns, arc arrows and text boxes of versions 5 and 4.
    static std::vector<PntPat> ReadPats5(Span s, int32_t count, bool oldest)
    {
        std::vector<PntPat> pats;
        for (int32_t i = 0; i < count && s.Left() >= kPat5Size; ++i) {
            const uint8_t* r = s.Here();
            PntPat pat;
            PntPatFromV5Record(r, pat);
            if (oldest) pat.Alpha = 0;
            s.at += kPat5Size;
            const bool flagged = GetI32(r + 116) != 0;
            const int32_t size = pat.PatternSize;
            // The limits apply before anything is consumed: with a size of 0, a negative one or
            // one of 1048576, no data is read for this pattern.
            const bool withData = pat.ExPat < 1 && flagged && size > 0 && size < kMaxPatternBytes;
            if (withData) {
                if (size > s.Left()) break;
                pat.PatternData = StyleBlob(OlderPattern(s.Here(), size, &ConvertSymbolV5));
                s.at += size;
            }
            pat.PatternSize = int32_t(pat.PatternData.Size());
            // The oldest form keeps a pattern without data of its own only
            // when it names an external one.
            if (oldest && pat.ExPat < 1 && !withData) continue;
            pats.push_back(std::move(pat));
        }
        return pats;
    }

    static int ReadV6(RenderParams& p, CFile* file, int* code, bool takeTitle)
    {
        // Section offsets count from here, the start of the common header, not from the block
        // behind it.
        const uint64_t p0 = file->GetPosition();
        // Hands over to the version 5 reader, which may go on to version 4. Both expect the file
        // at its start, so the position is restored first.
        auto fallBack = [&] {
            QemSetCode(code, kQemIoBadVersion);
            SeekTo(file, p0);
            return p.ReadBinaryOld(file, code, takeTitle, true);
        };
        QemFileHeader6 header;
        // Version 1536 is the first that is taken here. Past this check the file counts as version
        // 6, and errors in its block are reported without trying an older form.
        if (!header.Read(file) || header.type != kQemFileRenderParams || header.version <= 1535)
            return fallBack();
        uint8_t block[kBlock6Size];
        if (!ReadExact(file, block, kBlock6Size)) {
            QemSetCode(code, RenderParams::kMainBlockShort);
            return 0;
        }
        if (GetI32(block) != kBlock6Size || GetI32(block + 4) != 6) {
            QemSetCode(code, RenderParams::kMainBlockWrong);
            return 0;
        }
        // Descriptors are 16 bytes each from offset 16 of the block, so descriptor 12 is at 208.
        auto desc = [&](int k) { return QemSectionDesc16::Load(block + 16 + QemSectionDesc16::kSize * k); };
        if (takeTitle) {
            QString title;
            if (ReadStringSection16(file, desc(0), title, p0, 0)) {
                // Setting the title marks the set as modified. Loading is no edit, so the flag is
                // taken back, unless it was set before.
                const bool was = p.IsModified();
                p.SetTitle(title);
                if (!was) p.QemBase::SetModified(false);
            }
        }
        std::vector<uint8_t> bytes;
        // All tables share one buffer, so a cursor is good only until the next call. For an absent
        // or unreadable table the cursor has null data, and the entries already in the set are
        // left alone.
        auto table = [&](int k) {
            const QemSectionDesc16 d = desc(k);
            if (d.count <= 0 || !ReadSpan(file, p0, d.offset, d.length, bytes)) return Span{nullptr, 0};
            return Span{bytes.data(), int64_t(bytes.size())};
        };
        if (Span s = table(1); s.data) {
            p.arcPens_.clear();
            // Bounded by the count and by the bytes left. Entries go straight into the table in
            // the order of the file; nothing is sorted here.
            for (int32_t i = 0; i < desc(1).count && s.Left() >= ArcPenFile::kSize; ++i) {
                ArcPenFile f;
                std::memcpy(f.bytes, s.Here(), ArcPenFile::kSize);
                // Twelve bytes are zeroed before the current converter sees the record, so nothing
                // stored there turns into a pen property.
                std::memset(f.bytes + 248, 0, 12);
                ArcPenEntry e;
                ArcPenFromFile(f, e.Pen);
                s.at += ArcPenFile::kSize;
                // The DIB comes before the symbol. Both must be consumed in this order for the
                // cursor to reach the next record.
                if (GetI32(f.bytes + 208) == 1) {
                    const int64_t dib = PenDibLength(s.Here(), s.Left());
                    if (dib <= 0) break;
                    e.Pen.BitmapPattern = FollowingDib(s.Here(), dib);
                    s.at += dib;
                } else {
                    e.Pen.BitmapPattern = StyleBlob();
                }
                const int32_t size = GetI32(f.bytes + 228);
                e.Pen.Symbol = StyleBlob();
                if (size != 0) {
                    // A size that does not fit ends the table. The pen being read is dropped and
                    // the earlier ones stay.
                    if (size < 0 || size > s.Left()) break;
                    e.Pen.Symbol = StyleBlob(ConvertSymbolV6(s.Here(), size));
                    s.at += size;
                }
                e.Pen.SymbolSize = int32_t(e.Pen.Symbol.Size());
                p.arcPens_.push_back(std::move(e));
            }
        }
        if (Span s = table(2); s.data) {
            p.polBrushes_.clear();
            for (int32_t i = 0; i < desc(2).count && s.Left() >= PolBrushFile::kSize; ++i) {
                PolBrushFile f;
                std::memcpy(f.bytes, s.Here(), PolBrushFile::kSize);
                // Bytes 145 and 146 are cleared for the same reason as the range in the pen
                // record.
                std::memset(f.bytes + 145, 0, 2);
                PolBrushEntry e;
                PolBrushFromFile(f, e.Brush);
                s.at += PolBrushFile::kSize;
                const int32_t size = GetI32(f.bytes + 156);
                e.Brush.PatternData = StyleBlob();
                if (e.Brush.ExBrush < 1 && GetI32(f.bytes + 172) == 1 && size != 0) {
                    if (size < 0 || size > s.Left()) break;
                    e.Brush.PatternData = StyleBlob(OlderPattern(s.Here(), size, &ConvertSymbolV6));
                    s.at += size;
                }
                e.Brush.PatternSize = int32_t(e.Brush.PatternData.Size());
                p.polBrushes_.push_back(std::move(e));
            }
        }
        for (int k = 3; k <= 5; ++k) {
            Span s = table(k);
            if (!s.data) continue;
            // The three tables share one record layout and differ only in where their entries go.
            std::vector<PntPatEntry>& target = k == 3 ? p.pntPats_ : k == 4 ? p.arcArrows_ : p.textBoxes_;
            target.clear();
            for (int32_t i = 0; i < desc(k).count && s.Left() >= PntPatFile::kSize; ++i) {
                PntPatFile f;
                std::memcpy(f.bytes, s.Here(), PntPatFile::kSize);
                std::memset(f.bytes + 160, 0, 7);
                f.bytes[183] = 0;
                PntPatEntry e;
                PntPatFromFile(f, e.Pattern);
                s.at += PntPatFile::kSize;
                const int32_t size = GetI32(f.bytes + 172);
                e.Pattern.PatternData = StyleBlob();
                if (e.Pattern.ExPat < 1 && GetI32(f.bytes + 184) == 1 && size != 0) {
                    if (size < 0 || size > s.Left()) break;
                    e.Pattern.PatternData = StyleBlob(OlderPattern(s.Here(), size, &ConvertSymbolV6));
                    s.at += size;
                    // A head size of 40 marks a DIB; its factor is set to 1 whatever the record
                    // states, while symbols keep theirs.
                    if (e.Pattern.PatternData.HeadSize() == 40) e.Pattern.Factor = 1.0f;
                }
                e.Pattern.PatternSize = int32_t(e.Pattern.PatternData.Size());
                target.push_back(std::move(e));
            }
        }
        if (const QemSectionDesc16 d = desc(10); d.count > 0 &&
                                                 Inside(file, p0, d.offset, CoordInfoRecord::kSize) &&
                                                 SeekTo(file, p0 + uint64_t(d.offset))) {
            uint8_t record[CoordInfoRecord::kSize];
            if (ReadExact(file, record, CoordInfoRecord::kSize)) {
                p.Rec().Load(record);
                p.Recalc();
            }
        }
        // Cleared even when no palette section follows, so references to entries that have been
        // replaced do not remain.
        p.idList_.clear();
        p.columnWidth_.clear();
        if (const QemSectionDesc16 d = desc(11);
            d.count > 0 && Inside(file, p0, d.offset, 0) && SeekTo(file, p0 + uint64_t(d.offset)))
            p.ReadPaletteBlock(file, d.length);
        if (const QemSectionDesc16 d = desc(12);
            d.count > 0 && Inside(file, p0, d.offset, 64) && SeekTo(file, p0 + uint64_t(d.offset))) {
            uint8_t spare[64];
            // The section must state its own size of 64. The value at 16 goes to B and the one at
            // 20 to A.
            if (ReadExact(file, spare, 64) && GetI32(spare) == 64) {
                p.spareB_ = GetI32(spare + 16);
                p.spareA_ = GetI32(spare + 20);
            }
        }
        // Set only on success, as is the code of 0, which also replaces the bad-version code that
        // a failed attempt left behind.
        p.formatVersion_ = 600;
        QemSetCode(code, 0);
        return 1;
    }

    static int ReadV5(RenderParams& p, CFile* file, int* code, bool takeTitle, bool sort)
    {
        const uint64_t p0 = file->GetPosition();
        // Sets no code of its own, since the version 4 reader at the end of the chain reports
        // either outcome.
        auto fallBack = [&] {
            SeekTo(file, p0);
            return p.ReadBinaryV4(file, code, takeTitle, sort);
        };
        uint8_t id[kLegacyFileIdSize];
        // The version byte is compared as a signed value, so 0x80 and above count as negative and
        // fall through to the older form.
        if (!ReadExact(file, id, kLegacyFileIdSize) || !CheckLegacyFileId(id) ||
            GetI32(id + 4) != kLegacyKindRenderParams || int8_t(id[32]) < 5)
            return fallBack();
        uint8_t block[kBlock5Size];
        // Unlike in version 6, a block that does not match is not an error yet, and the file is
        // offered to the version 4 reader.
        if (!ReadExact(file, block, kBlock5Size) || GetI32(block) != kBlock5Size || GetI32(block + 4) != 5)
            return fallBack();
        // Each section has only a count and an offset, 8 bytes from offset 16 on, so pair 12 is at
        // 112. As no length is stored, sections are read to the end of the file and parsed by
        // count.
        auto pair = [&](int k) { return std::pair{GetI32(block + 16 + 8 * k), GetI32(block + 20 + 8 * k)}; };
        if (const auto [count, at] = pair(0); takeTitle && count > 0) {
            std::vector<uint8_t> bytes;
            // At most 256 bytes of the title are taken, whatever count is stated.
            if (ReadSpan(file, p0, at, std::min(count, 256), bytes))
                p.SetTitle(AnsiField(bytes.data(), int(bytes.size())));
        }
        std::vector<uint8_t> bytes, extraBytes;
        // The buffer is a parameter because the pens and their extras are parsed side by side and
        // need one each.
        auto rest = [&](int k, std::vector<uint8_t>& into) {
            const auto [count, at] = pair(k);
            if (count <= 0 || !ReadRest(file, p0, at, into)) return Span{nullptr, 0};
            return Span{into.data(), int64_t(into.size())};
        };
        if (Span s = rest(1, bytes); s.data) {
            p.arcPens_.clear();
            // The extras are matched to the pens by position alone, so they are used only if both
            // counts are equal; otherwise the pens are read without them.
            Span extras = pair(6).first == pair(1).first ? rest(6, extraBytes) : Span{nullptr, 0};
            ReadPens5(p, s, pair(1).first, extras.data ? &extras : nullptr, sort);
        }
        if (Span s = rest(2, bytes); s.data) {
            p.polBrushes_.clear();
            ReadBrushes5(p, s, pair(2).first, kBrush5Size, sort);
        }
        for (int k = 3; k <= 5; ++k) {
            Span s = rest(k, bytes);
            if (!s.data) continue;
            // The patterns hold their own copies of the data, so the next round may overwrite the
            // buffer.
            const std::vector<PntPat> pats = ReadPats5(s, pair(k).first, false);
            const bool sorted = sort && pats.size() > 1;
            if (k == 3) {
                p.pntPats_.clear();
                p.AddPntPats(pats.data(), int(pats.size()), sorted);
            } else if (k == 4) {
                p.arcArrows_.clear();
                p.AddArcArrows(pats.data(), int(pats.size()), sorted);
            } else {
                p.textBoxes_.clear();
                p.AddTextBoxes(pats.data(), int(pats.size()), sorted);
            }
        }
        if (pair(10).first > 0) ReadFrame420(p, file, p0, pair(10).second);
        // Comes after the tables, whose entries it counts. The references already have the current
        // layout here and are not converted.
        if (pair(11).first > 0)
            ReadPalette(p, file, p0, pair(11).second, kPaletteWindow520Size, false);
        else
            p.idList_.clear();
        if (const auto [count, at] = pair(12); count > 0) {
            std::vector<uint8_t> spare;
            if (ReadSpan(file, p0, at, 64, spare) && GetI32(spare.data()) == 64) {
                p.spareB_ = GetI32(spare.data() + 16);
                p.spareA_ = GetI32(spare.data() + 20);
            }
        }
        p.formatVersion_ = 500;
        QemSetCode(code, 0);
        return 1;
    }

    static int ReadV4(RenderParams& p, CFile* file, int* code, bool takeTitle, bool sort)
    {
        const uint64_t p0 = file->GetPosition();
        uint8_t block[kBlock4Size];
        // This form has no header in front of the block, so its size and version are the only
        // marks to go by. It is the last form tried, hence the bad-version code.
        if (!ReadExact(file, block, kBlock4Size) || GetI32(block) != kBlock4Size ||
            (GetI32(block + 4) != 4 && GetI32(block + 4) != 5)) {
            QemSetCode(code, kQemIoBadVersion);
            return 0;
        }
        // A block of this size may state version 5; it then stores the offsets of its sections and
        // uses the longer brush record.
        const bool five = GetI32(block + 4) == 5;
        // The title takes 256 bytes from offset 8 and so ends at 264, where the counts begin.
        if (takeTitle) p.SetTitle(AnsiField(block + 8, 256));
        const int32_t pens = GetI32(block + 264), brushes = GetI32(block + 268), pats = GetI32(block + 272);
        std::vector<uint8_t> bytes;
        // Version 4 sections follow the block one after another: each one's
        // end is where the next begins.
        int64_t next = kBlock4Size;
        // The argument is the place in the block where the section's offset is stored; version 4
        // ignores it and uses the running position.
        auto section = [&](int at) {
            const int64_t offset = five ? GetI32(block + at) : next;
            if (!ReadRest(file, p0, offset, bytes)) return Span{nullptr, 0};
            return Span{bytes.data(), int64_t(bytes.size())};
        };
        if (pens > 0) {
            if (Span s = section(340); s.data) {
                p.arcPens_.clear();
                const int64_t start = next;
                ReadPens5(p, s, pens, nullptr, sort);
                // The length of what was read: the records and their DIBs.
                int64_t used = 0;
                // The DIBs are kept at the length they have in the file, so the entries give the
                // bytes consumed. Two pens, one with a DIB of 200 bytes, take 160 + 160 + 200 =
                // 520, and the brushes start at 532 + 520 = 1052.
                for (const ArcPenEntry& e : p.arcPens_) used += kPen5Size + e.Pen.BitmapPattern.Size();
                next = start + used;
            }
        }
        if (brushes > 0) {
            if (Span s = section(344); s.data) {
                p.polBrushes_.clear();
                const int64_t start = next;
                ReadBrushes5(p, s, brushes, five ? kBrush5Size : kBrush4Size, sort);
                int64_t used = 0;
                // The same sum for the brushes, with the record length that was used to read them.
                for (const PolBrushEntry& e : p.polBrushes_)
                    used += (five ? kBrush5Size : kBrush4Size) + e.Brush.PatternData.Size();
                next = start + used;
            }
        }
        if (pats > 0) {
            if (Span s = section(348); s.data) {
                // Passing true clears the alpha value and leaves out patterns that have neither
                // data nor an external reference.
                const std::vector<PntPat> list = ReadPats5(s, pats, true);
                p.pntPats_.clear();
                p.AddPntPats(list.data(), int(list.size()), sort && list.size() > 1);
            }
        }
        if (const int32_t at = GetI32(block + 276); at > 0) ReadFrame420(p, file, p0, at);
        // Called even without a stored offset, because the call also clears the old references and
        // widths. This form has the 256-byte window and the old reference layout.
        ReadPalette(p, file, p0, GetI32(block + 280), kWindow256Size, true);
        p.formatVersion_ = 400;
        QemSetCode(code, 0);
        return 1;
    }
};

namespace {

// Gives the member function the plain signature the hook expects; title and sorting take their
// default arguments.
int Older(RenderParams* params, CFile* file, int* code) { return params->ReadBinaryV6(file, code); }

// Turns any exception, such as a failed allocation, into the read error code and a failure result.
// Sections already stored in the set are not undone.
template <class F>
int Guarded(int* code, F read)
{
    try {
        return read();
    } catch (...) {
        return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    }
}

}  // namespace

// Until this has run, the general reader has no reader from here to pass older files to. The hook
// holds one function, so a later call of the setter replaces this one.
void InstallRenderParamsOlderForms() { RenderParams::SetOlderFormReader(&Older); }

// The last parameter has no name because version 6 tables keep their stored order; if the file
// proves to be older, the fallback sorts. A null file returns 0 and leaves the code unset.
int RenderParams::ReadBinaryV6(CFile* file, int* code, bool takeTitle, bool)
{
    if (!file) return 0;
    return Guarded(code, [&] { return RenderParamsOlderForms::ReadV6(*this, file, code, takeTitle); });
}

// Also the first step of the fallback from version 6, so guarded calls can nest; the innermost one
// catches the exception and the outer ones pass its result on.
int RenderParams::ReadBinaryOld(CFile* file, int* code, bool takeTitle, bool sort)
{
    if (!file) return 0;
    return Guarded(code, [&] { return RenderParamsOlderForms::ReadV5(*this, file, code, takeTitle, sort); });
}

// Another name for the same reader, so it too falls back to version 4 when the file is not version
// 5.
int RenderParams::ReadBinaryV5(CFile* file, int* code, bool takeTitle, bool sort)
{
    return ReadBinaryOld(file, code, takeTitle, sort);
}

// The end of the chain: there is no further fallback, and the file is not rewound after a failure.
int RenderParams::ReadBinaryV4(CFile* file, int* code, bool takeTitle, bool sort)
{
    if (!file) return 0;
    return Guarded(code, [&] { return RenderParamsOlderForms::ReadV4(*this, file, code, takeTitle, sort); });
}
