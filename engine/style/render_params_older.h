#pragma once
// The record converters of the older drawing-parameter forms, also used by
// readers of other old engine files that embed such records. Texts of the
// version 5 and oldest records are code page 932.

#include <cstdint>

#include <QtCore/QByteArray>

#include "engine/style/palette_window.h"
#include "util/gfx/style_records.h"

// Vector symbols of version 6 (segments of 240 + 24 n bytes; a point count
// outside 2..1,000,000 drops the symbol) and of version 5 (segments sized
// by their third int32) in the current packed layout; empty when the data
// is not a whole symbol.
QByteArray ConvertSymbolV6(const uint8_t* data, int64_t size);
QByteArray ConvertSymbolV5(const uint8_t* data, int64_t size);
// The 136-byte point pattern of version 5 (its pattern, which the record
// only announces, is not taken).
void PntPatFromV5Record(const uint8_t* record, PntPat& pattern);
// The 160-byte pen with, when given, its 24 bytes of extras (symbol size,
// factor and options, the shading switches and colour); the symbol itself
// is the caller's.
void ArcPenFromV5Record(const uint8_t* record, const uint8_t* extras, ArcPen& pen);
// The oldest window block (256 bytes) in the 520-byte form; its size field
// reads 520 only when the old one read 256.
void PaletteWindow520From256(const uint8_t* in, uint8_t (&out)[kPaletteWindow520Size]);
// A palette reference with the oldest form's kind bits (28-31) moved to
// the current ones (24-27).
int32_t StyleRefFromOld(int32_t old);
// The older readers behind the current one (start-up, with the style
// library's services).
void InstallRenderParamsOlderForms();
