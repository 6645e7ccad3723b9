#pragma once
// Conversions between wide text and the process's one 8-bit code page (932,
// for what Windows calls the ANSI, OEM and console code pages alike), the
// EUC-JP decoder, the UTF-8 encoder and the font-record conversions.

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"

namespace ZuStr {

// The conversion code page: 932.
unsigned ConversionCodePage();

// Characters written, terminator not counted (the buffer needs one more
// place); with a null buffer, the number needed. capacity 0: count + 1.
int AnsiToWide(const char* bytes, int count, char16_t* buffer, int capacity);
// Bytes written, terminator not counted; null buffer: the number needed.
// capacity 0: 2 * count + 2.
int WideToAnsi(const char16_t* text, int count, char* buffer, int capacity);
QByteArray WideToAnsi(const QString& text);

QString AnsiToCString(const char* text);
// count <= 0: up to the terminator. Returns the characters.
int AnsiToCStringN(const char* bytes, int count, QString& out);
// size in bytes of the wide buffer.
char16_t* AnsiToWideBuf(char16_t* buffer, const char* text, int size);
// capacity: the buffer's size in bytes, terminator included (0: as
// WideToAnsi with capacity 0). A text that does not fit gives an empty one.
char* WideToAnsiBuf(const char16_t* text, char* buffer, int capacity);

// buffer: room for 3 bytes a character plus 1. A lone surrogate, which has
// no UTF-8 form, is written as U+FFFD. Returns the bytes, terminator not
// counted.
int EncodeUtf8(const char16_t* text, int count, char* buffer);

// Two JIS X 0208 bytes (0x21..0x7E) to a Shift_JIS code; 0 out of range.
uint16_t JisToSjis(int j1, int j2);
// EUC-JP to Shift_JIS (code page 932), reading no further than count. A
// JIS X 0212 character comes out as its code page 932 form when it has one,
// else as "・" (81 45). A byte that starts no valid sequence comes out as
// '?' and decoding resumes at the byte after it. Returns the bytes written
// (at most count).
int EucJpToSjis(const uint8_t* bytes, int count, uint8_t* buffer);
// EUC-JP to wide text; buffer: room for count + 1 characters. JIS X 0212
// characters come out as themselves; a byte that starts no valid sequence
// costs one "・" (U+30FB). Returns the characters.
int EucJpToWide(const uint8_t* bytes, int count, char16_t* buffer);

}  // namespace ZuStr

void CopyLogFont(const LOGFONTW* source, LOGFONTW* destination);
void LogFontAToW(const LOGFONTA* source, LOGFONTW* destination);
