#pragma once
// The compact pen (108 bytes) and compact brush (56 bytes) that each segment
// of a vector symbol carries, and their conversions to and from the full
// style records. The caption travels as at most 15 characters; fields the
// compact form lacks come back 0. The mode flag rides in bit 0x10 of
// GdiplusFlag.

#include <cstdint>

#include "util/gfx/style_records.h"

constexpr int kCompactPenSize = 108;
constexpr int kCompactBrushSize = 56;

void ArcPenToCompact(const ArcPen& pen, uint8_t* compact);
void ArcPenFromCompact(const uint8_t* compact, ArcPen& pen);
void PolBrushToCompact(const PolBrush& brush, uint8_t* compact);
void PolBrushFromCompact(const uint8_t* compact, PolBrush& brush);
