#pragma once
// The file layouts of the style records and their conversions to and from
// the in-memory records. Binary files keep each pen, brush and point
// pattern in a fixed older layout with a caption of at most 63 characters,
// followed by a caption-extension record with the full caption and the
// record's extension area. Vector symbols carry compact pens and brushes in
// their segments. All layouts are little-endian byte arrays.
//
// A file record only says whether pattern data follows; reading it gives a
// pending pattern (StyleBlob::Pending) that the caller replaces by the data
// it reads next, or clears.

#include <cstdint>

#include "engine/base/qem_record.h"
#include "util/gfx/style_records.h"

struct ArcPenFile {
    static constexpr int kSize = 260;
    uint8_t bytes[kSize] = {};
};
struct PolBrushFile {
    static constexpr int kSize = 188;
    uint8_t bytes[kSize] = {};
};
struct PntPatFile {
    static constexpr int kSize = 200;
    uint8_t bytes[kSize] = {};
};
// One layout for all three kinds: 262-unit caption and the 128-byte area.
struct StyleFileExt {
    static constexpr int kSize = 652;
    uint8_t bytes[kSize] = {};
};
// Pen of a vector-symbol segment.
struct CompactPen {
    static constexpr int kSize = 108;
    uint8_t bytes[kSize] = {};
};
// Brush of a vector-symbol segment (the start of its 108-byte style area).
struct CompactBrush {
    static constexpr int kSize = 56;
    uint8_t bytes[kSize] = {};
};

// The file records' descriptions; their field names are also the
// attribute names of the XML form.
extern const QemLayout<ArcPen> kArcPenFile;
extern const QemLayout<PolBrush> kPolBrushFile;
extern const QemLayout<PntPat> kPntPatFile;

// The older fixed records of version 5 files, texts in code page 932: the
// 160-byte pen (caption of 64 bytes and the numeric members, without
// extras or symbol) and the 124-byte brush (its pattern, which the record
// only announces, is not taken).
void ArcPenFromOldRecord(const uint8_t* record, ArcPen& pen);
void PolBrushFromV5Record(const uint8_t* record, PolBrush& brush);

void ArcPenToFile(const ArcPen& pen, ArcPenFile& out);
void ArcPenFromFile(const ArcPenFile& in, ArcPen& pen);
void ArcPenToFileExt(const ArcPen& pen, StyleFileExt& out);
void ArcPenFromFileExt(const StyleFileExt& in, ArcPen& pen);
void PolBrushToFile(const PolBrush& brush, PolBrushFile& out);
void PolBrushFromFile(const PolBrushFile& in, PolBrush& brush);
void PolBrushToFileExt(const PolBrush& brush, StyleFileExt& out);
void PolBrushFromFileExt(const StyleFileExt& in, PolBrush& brush);
void PntPatToFile(const PntPat& pattern, PntPatFile& out);
void PntPatFromFile(const PntPatFile& in, PntPat& pattern);
void PntPatToFileExt(const PntPat& pattern, StyleFileExt& out);
void PntPatFromFileExt(const StyleFileExt& in, PntPat& pattern);
void ArcPenFromCompact(const CompactPen& in, ArcPen& pen);
void ArcPenToCompact(const ArcPen& pen, CompactPen& out);
void PolBrushFromCompact(const CompactBrush& in, PolBrush& brush);
void PolBrushToCompact(const PolBrush& brush, CompactBrush& out);
void CopyCompactPen(const CompactPen& in, CompactPen& out);
void CopyCompactBrush(const CompactBrush& in, CompactBrush& out);

// Vector-symbol data: a 56-byte head {56, 0, Rect x0 y0 x1 y1, Rotation,
// segment count, segment bytes, 0} and the segments. A segment is a kind
// word (1 polyline, 2 polygon in bits 0-3; 0x10 a circle), its point count
// n, a 108-byte style (compact pen or brush) and n points of three doubles.
constexpr int kVPatHeadSize = 56;
constexpr int kVPatSegmentHead = 116;
constexpr int kVPatPointSize = 24;

// The segment after `segment`: its start + 116 + 24 x its point count.
const uint8_t* VPatSegmentNext(const uint8_t* segment);
// The same within data ending at `end`: null when the segment (or its
// count) does not lie wholly before `end`.
const uint8_t* VPatSegmentNext(const uint8_t* segment, const uint8_t* end);
// Whether `size` bytes hold a vector-symbol head whose segments all lie
// inside the data, as many and as long as the head says.
bool VPatIsValid(const uint8_t* data, int64_t size);
