/*
 * Reads a number from the front of a wide or narrow text and ignores what follows it. The public
 * overloads wrap their view in a Source and pass it to signedFrom, unsignedFrom or doubleFrom, so
 * one template serves both character types. The integer paths share scanInt, which yields a sign
 * and a 64-bit magnitude that they then clamp to the target type. doubleFrom finds the extent of
 * the number itself and leaves the rounding to std::from_chars. No state is kept between calls,
 * and a text without a number gives 0 with end index 0.
 */
#include "platform/core/crt_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace CrtParse {

namespace {

template <typename Ch>
struct Source {
    const Ch* p;
    qsizetype n;
    // Reading past the end yields 0, which is no blank, digit, sign or letter, so callers can look
    // ahead without a bounds check. Where char is signed, the byte 0xFF widens to 0xFFFFFFFF,
    // which matches none of those either.
    unsigned at(qsizetype i) const { return i < n ? static_cast<unsigned>(p[i]) : 0u; }
};

bool isBlank(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digitValue(unsigned c)
{
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
    // Full-width digits count as digits to the wide runtime.
    if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
    // 99 lies above the largest base, 36, so the single test against the base rejects foreign
    // characters as well as digits too high for it.
    return 99;
}

struct IntResult {
    uint64_t magnitude = 0;  // saturated at UINT64_MAX
    bool negative = false;
    bool found = false;
    bool saturated = false;
    qsizetype end = 0;
};

// The found flag and the end index are set once at least one digit was read. A lone "-" therefore
// counts as no number, although its sign was consumed.
template <typename Ch>
IntResult scanInt(Source<Ch> s, int base)
{
    IntResult r;
    if (base != 0 && (base < 2 || base > 36)) return r;
    qsizetype i = 0;
    while (i < s.n && isBlank(s.at(i))) ++i;
    if (s.at(i) == '-' || s.at(i) == '+') {
        r.negative = s.at(i) == '-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it. For "0x" alone the "0" is read as an
    // ordinary digit and the end index is 1; skipping first would leave no digit at all.
    if ((base == 0 || base == 16) && s.at(i) == '0' && (s.at(i + 1) | 0x20) == 'x' &&
        digitValue(s.at(i + 2)) < 16) {
        base = 16;
        i += 2;
    } else if (base == 0) {
        // The leading 0 is not skipped, so it counts as a digit and the text "0" is still found as
        // a number.
        base = s.at(i) == '0' ? 8 : 10;
    }
    qsizetype digitsStart = i;
    while (i < s.n) {
        int d = digitValue(s.at(i));
        if (d >= base) break;
        if (!r.saturated) {
            // Asks whether magnitude * base + d would pass the 64-bit limit, without computing it.
            // In base 10, 1844674407370955161 may still take the digit 5, which gives exactly the
            // limit, but not 6.
            if (r.magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) /
                                  static_cast<uint64_t>(base)) {
                r.saturated = true;
                r.magnitude = std::numeric_limits<uint64_t>::max();
            } else {
                r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            }
        }
        // The index moves on even after saturation, so the end index lies past the whole run of
        // digits, however long it is.
        ++i;
    }
    if (i > digitsStart) {
        r.found = true;
        r.end = i;
    }
    return r;
}

template <typename T, typename Ch>
T signedFrom(Source<Ch> s, qsizetype* endIndex, int base, bool* overflow)
{
    IntResult r = scanInt(s, base);
    if (endIndex) *endIndex = r.found ? r.end : 0;
    if (overflow) *overflow = false;
    if (!r.found) return 0;
    using U = std::make_unsigned_t<T>;
    // The negative side reaches one further than the positive: for int32_t the limits are
    // 2147483647 and 2147483648, so "-2147483648" is no overflow.
    const uint64_t maxPos = static_cast<U>(std::numeric_limits<T>::max());
    const uint64_t maxNeg = maxPos + 1;
    if (r.negative) {
        if (r.saturated || r.magnitude > maxNeg) {
            if (overflow) *overflow = true;
            return std::numeric_limits<T>::min();
        }
        // Negating magnitude - 1 and then subtracting 1 reaches the minimum without passing
        // through a positive value that int64_t can't hold. For "-0" the unsigned subtraction
        // wraps, the cast gives -1, and the result is 1 - 1 = 0.
        return static_cast<T>(-static_cast<int64_t>(r.magnitude - 1) - 1);
    }
    if (r.saturated || r.magnitude > maxPos) {
        if (overflow) *overflow = true;
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(r.magnitude);
}

template <typename T, typename Ch>
T unsignedFrom(Source<Ch> s, qsizetype* endIndex, int base, bool* overflow)
{
    IntResult r = scanInt(s, base);
    if (endIndex) *endIndex = r.found ? r.end : 0;
    if (overflow) *overflow = false;
    if (!r.found) return 0;
    // The range check looks at the magnitude before the sign is applied. "-1" passes and wraps to
    // the type's maximum, while "-4294967296" as uint32_t is clamped to 4294967295 with overflow
    // set.
    if (r.saturated || r.magnitude > std::numeric_limits<T>::max()) {
        if (overflow) *overflow = true;
        return std::numeric_limits<T>::max();
    }
    T v = static_cast<T>(r.magnitude);
    return r.negative ? static_cast<T>(T(0) - v) : v;
}

// The word must be in lower case, since setting bit 0x20 folds just the text's letters. A text
// that ends early fails on the 0 that at() returns.
template <typename Ch>
bool matchWord(Source<Ch> s, qsizetype i, const char* word)
{
    for (qsizetype k = 0; word[k]; ++k)
        if ((s.at(i + k) | 0x20) != static_cast<unsigned>(word[k])) return false;
    return true;
}

template <typename Ch>
double doubleFrom(Source<Ch> s, qsizetype* endIndex, bool* overflow)
{
    if (endIndex) *endIndex = 0;
    if (overflow) *overflow = false;
    qsizetype i = 0;
    while (i < s.n && isBlank(s.at(i))) ++i;
    bool negative = false;
    if (s.at(i) == '-' || s.at(i) == '+') {
        negative = s.at(i) == '-';
        ++i;
    }
    double sign = negative ? -1.0 : 1.0;
    if (matchWord(s, i, "inf")) {
        // The longer word is tested first, so "infinity" ends after 8 characters; "infinit" still
        // matches as "inf" and ends after 3.
        qsizetype e = i + (matchWord(s, i, "infinity") ? 8 : 3);
        if (endIndex) *endIndex = e;
        return sign * std::numeric_limits<double>::infinity();
    }
    if (matchWord(s, i, "nan")) {
        qsizetype e = i + 3;
        if (s.at(e) == '(') {
            qsizetype k = e + 1;
            while (k < s.n && (digitValue(s.at(k)) < 36 || s.at(k) == '_') && s.at(k) < 0x80) ++k;
            // The bracketed part counts only when it is closed: "nan(ind)" ends at 8, but
            // "nan(ind" ends at 3.
            if (s.at(k) == ')') e = k + 1;
        }
        if (endIndex) *endIndex = e;
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }
    // Gather the longest number-shaped prefix into ASCII and let from_chars
    // (locale-free, correctly rounded) read it.
    std::string text;
    bool hex = false;
    // Looks ahead for a hex digit on either side of the point before committing. Without one, i
    // stays on the "0", which is then read as a decimal zero ending just before the x.
    if (s.at(i) == '0' && (s.at(i + 1) | 0x20) == 'x') {
        qsizetype k = i + 2;
        bool any = false;
        while (digitValue(s.at(k)) < 16 && s.at(k) < 0x80) {
            any = true;
            ++k;
        }
        if (s.at(k) == '.') {
            ++k;
            while (digitValue(s.at(k)) < 16 && s.at(k) < 0x80) {
                any = true;
                ++k;
            }
        }
        if (any) {
            hex = true;
            i += 2;
        }
    }
    qsizetype start = i;
    int digitLimit = hex ? 16 : 10;
    bool mantissa = false;
    // digitValue also accepts full-width digits; the 0x80 limit keeps them out, because from_chars
    // reads ASCII digits only.
    while (digitValue(s.at(i)) < digitLimit && s.at(i) < 0x80) {
        text.push_back(static_cast<char>(s.at(i)));
        mantissa = true;
        ++i;
    }
    if (s.at(i) == '.') {
        qsizetype k = i + 1;
        std::string frac = ".";
        bool fracDigits = false;
        while (digitValue(s.at(k)) < digitLimit && s.at(k) < 0x80) {
            frac.push_back(static_cast<char>(s.at(k)));
            fracDigits = true;
            ++k;
        }
        // The point needs a digit on at least one side: "5." and ".5" are numbers, "." is not and
        // leaves the end index at 0.
        if (mantissa || fracDigits) {
            text += frac;
            i = k;
            mantissa = true;
        }
    }
    if (!mantissa) return 0.0;
    (void)start;
    unsigned expChar = hex ? 'p' : 'e';
    if ((s.at(i) | 0x20) == expChar) {
        qsizetype k = i + 1;
        std::string ex(1, static_cast<char>(expChar));
        if (s.at(k) == '+' || s.at(k) == '-') {
            ex.push_back(static_cast<char>(s.at(k)));
            ++k;
        }
        bool expDigits = false;
        while (s.at(k) >= '0' && s.at(k) <= '9') {
            ex.push_back(static_cast<char>(s.at(k)));
            expDigits = true;
            ++k;
        }
        // An exponent without digits is dropped whole: "1e+" gives 1 and ends at index 1, before
        // the e.
        if (expDigits) {
            text += ex;
            i = k;
        }
    }
    if (endIndex) *endIndex = i;
    double v = 0;
    // The text holds neither sign nor 0x, since from_chars takes no leading '+' and no hex prefix.
    // The sign is multiplied in at the end, which also turns "-0" into negative zero.
    auto r = std::from_chars(text.data(), text.data() + text.size(), v,
                             hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone: tell overflow from underflow by the exponent's sign.
        size_t e = text.find_first_of(hex ? "p" : "e");
        bool tiny = e != std::string::npos && text.compare(e + 1, 1, "-") == 0;
        bool allZero = text.find_first_of("123456789abcdef") == std::string::npos;
        if (overflow) *overflow = !allZero;
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return sign * v;
}

// Both overloads borrow the view's characters without copying, so a Source must not outlive the
// text behind the view.
Source<char16_t> src(QStringView s) { return {s.utf16(), s.size()}; }
Source<char> src(QByteArrayView s) { return {s.data(), s.size()}; }

}  // namespace

// The fixed-width type, not the platform's long, sets the clamping limits, so they stay at 32 bits
// where long has 64.
int32_t ToLong(QStringView s, qsizetype* e, int b, bool* o) { return signedFrom<int32_t>(src(s), e, b, o); }
int32_t ToLong(QByteArrayView s, qsizetype* e, int b, bool* o)
{
    return signedFrom<int32_t>(src(s), e, b, o);
}
uint32_t ToULong(QStringView s, qsizetype* e, int b, bool* o)
{
    return unsignedFrom<uint32_t>(src(s), e, b, o);
}
uint32_t ToULong(QByteArrayView s, qsizetype* e, int b, bool* o)
{
    return unsignedFrom<uint32_t>(src(s), e, b, o);
}
int64_t ToInt64(QStringView s, qsizetype* e, int b, bool* o) { return signedFrom<int64_t>(src(s), e, b, o); }
int64_t ToInt64(QByteArrayView s, qsizetype* e, int b, bool* o)
{
    return signedFrom<int64_t>(src(s), e, b, o);
}
uint64_t ToUInt64(QStringView s, qsizetype* e, int b, bool* o)
{
    return unsignedFrom<uint64_t>(src(s), e, b, o);
}
uint64_t ToUInt64(QByteArrayView s, qsizetype* e, int b, bool* o)
{
    return unsignedFrom<uint64_t>(src(s), e, b, o);
}
// Base 10 is fixed, so prefixes mean nothing here: "0x10" gives 0 and "017" gives 17.
int32_t ToInt(QStringView s) { return signedFrom<int32_t>(src(s), nullptr, 10, nullptr); }
int32_t ToInt(QByteArrayView s) { return signedFrom<int32_t>(src(s), nullptr, 10, nullptr); }
int64_t ToInt64Dec(QStringView s) { return signedFrom<int64_t>(src(s), nullptr, 10, nullptr); }
int64_t ToInt64Dec(QByteArrayView s) { return signedFrom<int64_t>(src(s), nullptr, 10, nullptr); }
double ToDouble(QStringView s, qsizetype* e, bool* o) { return doubleFrom(src(s), e, o); }
double ToDouble(QByteArrayView s, qsizetype* e, bool* o) { return doubleFrom(src(s), e, o); }

}  // namespace CrtParse
