#pragma once
// Small routines the engine shares: ring tests, point tolerances, multibyte
// to wide text with encoding detection, character counts that keep
// surrogate pairs together, and the check value of the older files'
// identification record.

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "util/gfx/zu_geom.h"
#include "util/core/zu_types.h"

// 1 inside, 0 outside or on a vertex.
int PointInPolygon(const _FPOINT& point, const FPointVector& ring);
// PolygonSignedArea, PointsNear, PointsNear3D and MakeLPoint are the
// utility library's (util/gfx).
void RectZero(RECT& rect);
void ClearSpot(double spot[2]);

// Attribute-database slot of a layer element type, -1 for none.
int LayerElmTypeToDbIndex(int elementType);

// Check value of the identification record of version 4 and 5 files.
uint32_t IdRecordChecksum(const uint8_t* bytes, int length);

// Converts into `buffer` (room for size - 1 characters and a terminator);
// 0 and an empty buffer when it does not fit or does not convert.
int MultiByteToWideBuf(const char* text, int byteCount, char16_t* buffer, int size, unsigned codePage);
// Code page -1 (as unsigned: any negative value) detects UTF-8 or the system
// code page.
QString MultiByteToWString(const char* text, int codePage);
bool HasUtf8Sequence(const char* text, int byteCount);
bool HasNonUtf8Sequence(const char* text, int byteCount);

bool IsSurrogate(char16_t unit);
int CountChars(const QString& text);
QString MidChars(const QString& text, int first, int count);
