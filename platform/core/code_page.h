#pragma once
// Conversions between wide text (UTF-16) and 8-bit code pages, with the
// count and buffer rules of the Windows conversion functions, so that code
// written against those rules keeps its meaning:
//
//  - source length -1: the source runs to its terminator, which is
//    converted too and counted in the result;
//  - destination capacity 0: nothing is written, the result is the number
//    of units the conversion needs;
//  - a destination too small: the result is 0 and the status
//    `CodePageStatus::InsufficientBuffer`;
//  - a source length of 0, a null source, or a negative capacity: 0 and
//    `CodePageStatus::InvalidParameter`;
//  - invalid input with `kErrInvalidChars`: 0 and `NoUnicodeTranslation`;
//    without it, invalid bytes decode to a replacement character (U+FFFD for
//    UTF-8, U+30FB for the Japanese double-byte pages, as Windows does) and
//    unmappable characters encode to the default character ('?' unless the
//    caller names one).
//
// Code page 932 uses the Windows-31J table (iconv "CP932", not plain
// Shift_JIS: 0x5C is the backslash, 0x8160 is U+FF5E), completed with the
// single bytes Windows maps and iconv does not (0x80, 0xA0, 0xFD..0xFF).
// The process's "system" code page, which stands for the ANSI, OEM and
// console code pages alike, is 932.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace CodePage {

constexpr unsigned kAcp = 0;        // the system code page
constexpr unsigned kOemCp = 1;      // the system code page
constexpr unsigned kThreadAcp = 3;  // the system code page
constexpr unsigned kShiftJis = 932;
constexpr unsigned kUtf16Le = 1200;
constexpr unsigned kUtf16Be = 1201;
constexpr unsigned kUsAscii = 20127;
constexpr unsigned kEucJp = 20932;
constexpr unsigned kEucJpMs = 51932;
constexpr unsigned kUtf8 = 65001;

// Flags (values as the Windows flags).
constexpr uint32_t kErrInvalidChars = 0x00000008;    // MB_ERR_INVALID_CHARS
constexpr uint32_t kWcErrInvalidChars = 0x00000080;  // WC_ERR_INVALID_CHARS
// WC_NO_BEST_FIT_CHARS: a character without an exact code (one that decodes
// back to it) takes the default character instead of a look-alike, so that
// "¥" never becomes the path separator 0x5C.
constexpr uint32_t kWcNoBestFitChars = 0x00000400;

enum class CodePageStatus {
    Ok = 0,
    InsufficientBuffer,    // ERROR_INSUFFICIENT_BUFFER
    InvalidParameter,      // ERROR_INVALID_PARAMETER
    NoUnicodeTranslation,  // ERROR_NO_UNICODE_TRANSLATION
    InvalidFlags,          // ERROR_INVALID_FLAGS
};

// 932 for the ANSI, OEM and console code pages alike.
unsigned SystemCodePage();
// 0, 1 and 3 resolve to the system code page; 51932 to EUC-JP.
unsigned Resolve(unsigned codePage);
// Whether a code page can be converted here.
bool IsSupported(unsigned codePage);

// MultiByteToWideChar. Returns the number of UTF-16 units written (or
// needed, with capacity 0), 0 on failure with the reason in *status.
int ToWide(unsigned codePage, uint32_t flags, const char* src, int srcLen, char16_t* dst, int dstCapacity,
           CodePageStatus* status = nullptr);

// WideCharToMultiByte. defaultChar (one or two bytes, terminated) replaces
// what the code page cannot hold, usedDefault tells whether it was needed;
// both must be null for UTF-8 and UTF-16 (InvalidParameter otherwise).
int FromWide(unsigned codePage, uint32_t flags, const char16_t* src, int srcLen, char* dst, int dstCapacity,
             const char* defaultChar = nullptr, bool* usedDefault = nullptr,
             CodePageStatus* status = nullptr);

// Whole-text forms with the same replacement rules (never fail; an
// unsupported code page gives an empty result).
QString Decode(unsigned codePage, QByteArrayView bytes);
QByteArray Encode(unsigned codePage, QStringView text);
// Convenience for the system code page.
inline QString FromSystem(QByteArrayView bytes) { return Decode(kAcp, bytes); }
inline QByteArray ToSystem(QStringView text) { return Encode(kAcp, text); }

// Encodings by name (those iconv knows, as libxml2 does): whether the name is
// known, and the bytes decoded (bad bytes as U+FFFD; empty for an unknown name).
bool IsKnownEncoding(const QByteArray& name);
QString DecodeNamed(const QByteArray& name, QByteArrayView bytes);

// Whether a strict Shift_JIS reader (iconv's and libxml2's "Shift_JIS")
// takes the unit's code page 932 bytes for the same character: false for the
// NEC and IBM extensions (①, ㈱, 髙), for the codes the two tables read
// differently (U+FF5E, U+2212) and for what code page 932 cannot hold. ASCII
// is held: every Japanese reader takes 0x5C and 0x7E for the backslash and
// tilde in practice, though the JIS table names them ¥ and ‾.
bool ShiftJisHolds(char16_t unit);

// IsDBCSLeadByteEx: whether the byte opens a two-byte character.
bool IsLeadByte(unsigned codePage, uint8_t byte);
inline bool IsSystemLeadByte(uint8_t byte) { return IsLeadByte(kAcp, byte); }

}  // namespace CodePage
