#pragma once
// Numbers, angles and dates as text, written and read without the locale.
// Doubles are first cleaned of binary noise by the decimal round trip (15
// significant digits), so 0.1 + 0.2 is written as 0.3.
//
// The angle formatters write into the caller's buffer (room for 64
// characters) or, given none, into a static buffer of their own that the
// next call of the same operation overwrites: user-interface thread only.
// Decimals are clamped to 0..15.

#include <array>
#include <cstdint>

#include <QtCore/QString>

namespace ZuStr {

// Shortest text with at most n decimals and at most 15 characters around
// the point; exponent form above 1e15 and between 1e-100 and 1e-10.
QString FormatDouble(double x, int n);
// Exactly n decimals.
QString FormatDecimals(double x, int n);
// n decimals with "," thousands separators; capacity in characters.
char16_t* FormatFixedBuf(char16_t* buffer, int capacity, double x, int n);
QString FormatFixed(double x, int n);

// d:mm:ss.s, "-" first when negative.
const char16_t* FormatDms(double degrees, int n, char16_t* buffer = nullptr);
QString FormatDmsString(double degrees, int n);
// d, mm, ss (zero-padded), d, m and s blank-padded; the sign is dropped.
void FormatDmsParts(double degrees, int n, std::array<QString, 6>& parts);
// d:mm.m, "-" first when negative.
const char16_t* FormatDm(double degrees, int n, char16_t* buffer = nullptr);
// The same d:mm.m text as a string of its own (re-entrant).
QString FormatDegMin(double degrees, int n);
// "E"/"W" or "N"/"S" and the d:mm:ss text.
const char16_t* FormatLongitude(double degrees, int n, char16_t* buffer = nullptr);
const char16_t* FormatLatitude(double degrees, int n, char16_t* buffer = nullptr);
// flags bits 0-3: second decimals; 0x100: no wrapping into ±180 / ±90.
const char16_t* FormatLatLon(double longitude, double latitude, int flags, char16_t* buffer = nullptr);
// "%4d/%2d/%2d %2d:%02d:%02d" in local time; 0 is now.
QString FormatTimestamp(int64_t time);

// Commas ignored; "a/b" is a fraction (b <= 0: a alone).
double ToDouble(const QString& text);
// The first count bytes (at most 99).
double ParseDoubleA(const char* bytes, int count);
// Lenient decimal over the first count characters: "  -12ab" is -12,
// "ab12cd34" is 12.
int ParseDecimal(const QString& text, int count);
int ParseDecimalA(const char* text, int count);
// Lenient hexadecimal: "0x1F" and "#1F" are 31, "-1F" is -31.
int ParseHex(const QString& text);
int ParseHexA(const char* text, int count);
int64_t ParseHex64(const QString& text);
// "#RRGGBB" or a COLORREF in hexadecimal.
uint32_t ParseColor(const QString& text);
// Numerator in the low 32 bits, denominator in the high 32 bits; the sign
// on the numerator; 0 when a part is missing.
int64_t ParseFraction(const QString& text);
// The ASCII separators between the parts of a typed angle: . ; : , * /
// and the blank.
bool IsAsciiAngleSeparator(QChar c);
// "35:30:15.5", "S35:30", "139.45.36" (degrees, minutes, seconds); a plain
// decimal number such as "35.5" is decimal degrees.
double ParseAngle(const QString& text);
// "E139:46:01.56 N35:40:52.32" or "-139:30 -35:30".
void ParseLatLon(const QString& text, double* longitude, double* latitude);
// Year, month, day, hour, minute, second in local time, parts missing from
// the text taken from now; two-digit years below 40 are 20xx. Returns -1
// and sets *ok to false for an impossible date or time.
int64_t ParseTimestamp(const QString& text, bool* ok = nullptr);

}  // namespace ZuStr
