#pragma once
// Table entries of the drawing-parameter file: the fixed record of its kind
// (engine/base/qem_style_file.h), the pattern data that follows it, and,
// in files whose entry format is 1, the 652-byte caption extension.
//
// Readers take the whole entry as the file's pointer record sizes it and
// never read outside it: the extension is its last 652 bytes, and pattern
// data must lie between the record and the extension. Writers write what
// the readers read back: a record says "data follows" only when it does.

#include <cstdint>

#include <QtCore/QByteArray>

#include "util/gfx/style_records.h"

// A vector symbol repacked from data that may run on behind it: the 56-byte
// head and the segments it counts (a pen or brush body of a polygon segment
// keeps its first 56 bytes, the rest zero), with the head's byte count set
// to what follows it. Empty when the data is not a whole vector symbol.
QByteArray PackSymbol(const uint8_t* data, int64_t size);
// A pen's symbol pattern read from the file (PackSymbol of it).
QByteArray ReadSymbolBlob(const uint8_t* data, int64_t size);
// A brush's or point pattern's data: a DIB (first int32 40) as it is when
// whole, anything else packed as a symbol; empty when neither.
QByteArray ReadPatternBlob(const uint8_t* data, int64_t size);
// The bytes a brush's or point pattern's data is written as (empty: none
// is written): a DIB raw, a symbol packed; only above 16 bytes.
QByteArray WritePatternBlob(const StyleBlob& pattern, int32_t size);

// Byte length of a pen's bitmap pattern at `data` by the file's rule (a
// palette of 2^bits colours when biClrUsed is 0 at 8 bits or less; biHeight
// bottom-up rows), or 0 when it is not one or does not lie within `size`.
int64_t PenDibLength(const uint8_t* data, int64_t size);

QByteArray WriteArcPenEntry(const ArcPen& pen, bool extension);
QByteArray WritePolBrushEntry(const PolBrush& brush, bool extension);
QByteArray WritePntPatEntry(const PntPat& pattern, bool extension);

// False when the entry does not read (too short for its record, extension
// or the data its record announces); the output is then unspecified.
bool ReadArcPenEntry(const uint8_t* data, int64_t size, bool extension, ArcPen& pen);
bool ReadPolBrushEntry(const uint8_t* data, int64_t size, bool extension, PolBrush& brush);
bool ReadPntPatEntry(const uint8_t* data, int64_t size, bool extension, PntPat& pattern);
