#pragma once
// Partial-parse number conversions as the Windows C runtime does them, with
// no locale: leading blanks, an optional sign, the digits, and the rest
// ignored ("12abc" gives 12, "abc" gives 0). Sizes follow the Windows data
// model (long is 32 bits). An out-of-range value is clamped to the type's
// limit and reported through *overflow (errno ERANGE on Windows).
//
// endIndex, when given, receives the index just past the digits used, or 0
// when no number was found (the runtime sets the end pointer back to the
// start of the text then).

#include <cstdint>

#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>

namespace CrtParse {

// wcstol / strtol: base 0 (prefix decides: 0x hex, 0 octal), or 2..36.
int32_t ToLong(QStringView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
int32_t ToLong(QByteArrayView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
// wcstoul / strtoul: a leading '-' negates the value modulo 2^32.
uint32_t ToULong(QStringView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
uint32_t ToULong(QByteArrayView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
// _wcstoi64 / _wcstoui64.
int64_t ToInt64(QStringView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
int64_t ToInt64(QByteArrayView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
uint64_t ToUInt64(QStringView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);
uint64_t ToUInt64(QByteArrayView s, qsizetype* endIndex = nullptr, int base = 10, bool* overflow = nullptr);

// _wtoi / atoi and _wtoi64 / _atoi64: decimal, clamped.
int32_t ToInt(QStringView s);
int32_t ToInt(QByteArrayView s);
int64_t ToInt64Dec(QStringView s);
int64_t ToInt64Dec(QByteArrayView s);

// wcstod / strtod: decimal with '.' and an exponent, "inf", "infinity",
// "nan", "nan(...)" and hexadecimal "0x1.8p3". Overflow gives ±HUGE_VAL.
double ToDouble(QStringView s, qsizetype* endIndex = nullptr, bool* overflow = nullptr);
double ToDouble(QByteArrayView s, qsizetype* endIndex = nullptr, bool* overflow = nullptr);
// _wtof / atof.
inline double ToDoubleSimple(QStringView s) { return ToDouble(s); }
inline double ToDoubleSimple(QByteArrayView s) { return ToDouble(s); }

}  // namespace CrtParse
