/*
 * Converts, cuts, searches, compares and reformats QString values, and rounds the doubles that
 * come with them. Many functions rewrite their first argument in place, so the caller's string is
 * both input and result. Left, Right, Mid, Find and FindReverse work in characters, and UnitsAfter
 * and CountChars translate between those and UTF-16 units by the same pair rule. The width, digit
 * and URL conversions run in full first and then pass through Cut. Counts and codes given as
 * double go through RoundToInt or RoundToInt64, whose fallback values decide what NaN or a huge
 * number does.
 */
#include "engine/db/calc/field_calc_text.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include <unicode/ucol.h>

#include "util/core/zu_decimal.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_str_width.h"
#include "util/core/zu_url_encode.h"

namespace FieldCalcText {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The unit index after `chars` characters from `from` (a pair counts once).
qsizetype UnitsAfter(const QString& text, qsizetype from, qsizetype chars)
{
    qsizetype i = from;
    const qsizetype n = text.size();
    while (chars > 0 && i < n) {
        // A high surrogate in the last position steps by one, so the result never passes the end
        // of the text.
        i += (IsHigh(text.at(i).unicode()) && i + 1 < n) ? 2 : 1;
        --chars;
    }
    return i;
}

// Cut to room - 1 units, never inside a pair.
void Cut(QString& text, int32_t room)
{
    const qsizetype limit = std::max<qsizetype>(0, qsizetype{room} - 1);
    if (text.size() <= limit) return;
    qsizetype n = limit;
    // If the last unit kept would be the first half of a pair, it goes too: with room 10 and a
    // pair at units 8 and 9, the text ends at 8 units.
    if (n > 0 && IsHigh(text.at(n - 1).unicode())) --n;
    text.truncate(n);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int64_t RoundToInt64(double x)
{
    const double r = x > 0 ? x + 0.5 : x - 0.5;
    // The bounds sit just inside the int64_t range, because casting a double outside it is
    // undefined. The negated test also catches NaN, which fails both comparisons.
    if (!(r > -9.2e18 && r < 9.2e18)) return 0;
    return static_cast<int64_t>(r);
}

using DecimalOp = HRESULT (*)(const DECIMAL&, const DECIMAL&, DECIMAL*);

// Shared body of the four decimal operations. The result replaces a, and any step that does not
// return exactly kS_OK leaves a empty, so a caller sees failure as an empty string.
void Decimal(QString& a, const QString& b, DecimalOp op)
{
    DECIMAL x{}, y{}, z{};
    QString out;
    if (ZuDecimal::FromStr(a.trimmed(), &x) == kS_OK && ZuDecimal::FromStr(b.trimmed(), &y) == kS_OK &&
        op(x, y, &z) == kS_OK && ZuDecimal::ToStr(z, &out) == kS_OK) {
        a = out;
    } else {
        a.clear();
    }
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// Japanese rules at primary strength with symbols ignored: case, width,
// kana type and accents compare equal. User-interface thread only.
UCollator* LooseCollator()
{
    // Built on the first call and kept for the life of the process. A failed open is kept as null
    // too and is not retried, so callers must handle a null result.
    static const std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("ja", &status);
        if (U_FAILURE(status)) {
            if (c) ucol_close(c);
            return std::unique_ptr<UCollator, CollatorClose>();
        }
        ucol_setStrength(c, UCOL_PRIMARY);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
        return std::unique_ptr<UCollator, CollatorClose>(c);
    }();
    return collator.get();
}

}  // namespace

// Halves round away from zero. NaN and values outside int32_t give INT32_MIN, which ToRoman, Rept
// and Repeat then treat like any other count below one.
int32_t RoundToInt(double x)
{
    const double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

double ToDouble(const QString& text) { return ZuStr::ToDouble(text); }

QString NumberToText(double x)
{
    // Negative zero also compares equal to 0 here, so it prints without a sign.
    if (x == 0) return QStringLiteral("0");
    const double a = std::fabs(x);
    if (a > 1e15 || a < 1e-10) return QString::number(x, 'e', 15);
    return ZuStr::FormatDouble(x, 15);
}

// Passes the value through decimal text to drop binary noise: 0.1 + 0.2 is written as
// 0.3000000000000000 and read back as 0.3. Infinity and NaN come back unchanged.
double NormalizeDouble(double x)
{
    if (!std::isfinite(x)) return x;
    const double a = std::fabs(x);
    // A whole number this small prints with zero decimals and reads back
    // as itself: most fields hold one, and the round trip costs.
    if (a <= 1e15 && x == std::trunc(x)) return x == 0 ? 0.0 : x;
    char buffer[400];
    // Magnitudes of 1e-100 and below use the fixed form, where 16 decimals are all zeros, so they
    // become 0. Fixed output is thus limited to 1e15 and below, which keeps it well inside the
    // buffer.
    const auto format =
        (a > 1e15 || (a > 1e-100 && a < 1e-10)) ? std::chars_format::scientific : std::chars_format::fixed;
    const int digits = format == std::chars_format::scientific ? 15 : 16;
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, format, digits);
    if (written.ec != std::errc()) return x;
    double y = 0;
    std::from_chars(buffer, written.ptr, y);
    // Turns a negative zero left by the rounding into plain zero.
    return y == 0 ? 0.0 : y;
}

int32_t AnsiLength(const QString& text)
{
    // Only a pointer is passed, so the helper depends on the terminating null that utf16()
    // supplies.
    return ZuStr::AnsiLength(reinterpret_cast<const char16_t*>(text.utf16()));
}

void Left(QString& text, int32_t n)
{
    if (n <= 0) {
        text.clear();
        return;
    }
    text.truncate(UnitsAfter(text, 0, n));
}

void Right(QString& text, int32_t n)
{
    if (n <= 0) {
        text.clear();
        return;
    }
    // The tail is found by skipping count - n characters from the front, since pairs can only be
    // stepped over reliably in that direction here.
    const int32_t count = CountChars(text, text.size());
    if (n >= count) return;
    text.remove(0, UnitsAfter(text, 0, count - n));
}

// The skip is a zero-based character count and a negative one means 0: skip 1 and n 2 turn ABCD
// into BC. A skip past the end leaves an empty text.
void Mid(QString& text, int32_t skip, int32_t n)
{
    if (n <= 0) {
        text.clear();
        return;
    }
    const qsizetype start = UnitsAfter(text, 0, std::max(skip, 0));
    const qsizetype end = UnitsAfter(text, start, n);
    text = text.mid(start, end - start);
}

// Counts the characters that start before the given unit index. The pair test looks at the whole
// text rather than at units, so a pair straddling the limit counts once.
int32_t CountChars(const QString& text, qsizetype units)
{
    units = std::min(units, text.size());
    int32_t count = 0;
    for (qsizetype i = 0; i < units; ++count)
        i += (IsHigh(text.at(i).unicode()) && i + 1 < text.size()) ? 2 : 1;
    return count;
}

// Returns the zero-based character position of the n-th match, or -1. Matches may overlap because
// each search resumes one unit after the last hit: the second aa in aaa is at 1. An n below 1 acts
// as 1.
int32_t Find(const QString& text, const QString& sub, int32_t n)
{
    if (sub.isEmpty()) return -1;
    qsizetype at = text.indexOf(sub, 0, Qt::CaseSensitive);
    for (int32_t k = 1; at >= 0 && k < n; ++k) at = text.indexOf(sub, at + 1, Qt::CaseSensitive);
    return at < 0 ? -1 : CountChars(text, at);
}

int32_t FindReverse(const QString& text, const QString& sub, int32_t n)
{
    if (sub.isEmpty() || text.size() < sub.size()) return -1;
    n = std::max(n, 1);
    qsizetype at = text.lastIndexOf(sub, -1, Qt::CaseSensitive);
    // After a hit at 0 the search has to stop, because a start of -1 would tell lastIndexOf to
    // begin again from the end.
    for (int32_t k = 1; at >= 0 && k < n; ++k)
        at = at > 0 ? text.lastIndexOf(sub, at - 1, Qt::CaseSensitive) : -1;
    return at < 0 ? -1 : CountChars(text, at);
}

int32_t CharCode(const QString& text)
{
    if (text.isEmpty()) return 0;
    const char16_t c = text.at(0).unicode();
    // A pair gives its code point.
    if (IsHigh(c) && text.size() > 1 && text.at(1).isLowSurrogate())
        return static_cast<int32_t>(QChar::surrogateToUcs4(c, text.at(1).unicode()));
    return c;
}

void CharFromCode(QString& out, double x)
{
    // Only the low 16 bits survive, so 65601 gives A, the same as 65. The INT32_MIN fallback has
    // zero low bits and therefore yields an empty string.
    const auto unit = static_cast<char16_t>(static_cast<uint32_t>(RoundToInt(x)) & 0xFFFF);
    out = unit == 0 ? QString() : QString(QChar(unit));
}

void ToFullWidth(QString& text, int32_t room)
{
    text = ZuStr::ToFullWidth(text);
    Cut(text, room);
}

void ToHalfWidth(QString& text, int32_t room, int hiragana)
{
    text = ZuStr::ToHalfWidth(text, hiragana);
    Cut(text, room);
}

void DigitsToFullWidth(QString& text, int32_t room)
{
    // The buffer holds the input length plus a terminator, so the conversion must write no more
    // units than it reads. The result is then read up to the first null.
    std::vector<char16_t> out(static_cast<size_t>(text.size()) + 1);
    ZuStr::DigitsToFullWidth(reinterpret_cast<const char16_t*>(text.utf16()), out.data());
    text = QString::fromUtf16(out.data());
    Cut(text, room);
}

void DigitsToHalfWidth(QString& text, int32_t room)
{
    std::vector<char16_t> out(static_cast<size_t>(text.size()) + 1);
    ZuStr::DigitsToHalfWidth(reinterpret_cast<const char16_t*>(text.utf16()), out.data());
    text = QString::fromUtf16(out.data());
    Cut(text, room);
}

void ToRoman(double x, QString& out)
{
    int32_t n = RoundToInt(x);
    // Outside 1 to 3999 the function leaves out as it was, so the caller decides what it holds in
    // that case.
    if (n < 1 || n > 3999) return;
    struct Step {
        int value;
        const char16_t* text;
    };
    static const Step steps[] = {{1000, u"Ｍ"}, {900, u"ＣＭ"}, {500, u"Ｄ"}, {400, u"ＣＤ"}, {100, u"Ｃ"},
                                 {90, u"ⅩＣ"},  {50, u"Ｌ"},    {40, u"ⅩＬ"}, {10, u"Ⅹ"}};
    QString r;
    // The values must stay in descending order, with 900, 400, 90 and 40 as steps of their own,
    // for this greedy subtraction to work. 1994 takes 1000, 900 and 90, leaving 4.
    for (const Step& s : steps) {
        while (n >= s.value) {
            r += QString::fromUtf16(s.text);
            n -= s.value;
        }
    }
    // The remainder of 1 to 9 is one ready-made numeral character, counted from U+2160 for 1, so 4
    // becomes U+2163.
    if (n > 0) r += QChar(static_cast<char16_t>(0x215F + n));
    out = r;
}

// Appends count further copies, so a count of 2 gives three in total; a count of zero or less
// changes nothing.
void Rept(QString& text, double count, int32_t room)
{
    const int32_t n = RoundToInt(count);
    if (n <= 0 || text.isEmpty()) return;
    const qsizetype m = text.size();
    // The budget limits the added units only. With a 3-unit text and room 12 it is 7, so three
    // copies are appended and the text is cut to 10 units. It also ends the loop early for a huge
    // count.
    const qsizetype budget = std::max<qsizetype>(0, qsizetype{room} - m - 2);
    const QString one = text;
    for (int32_t k = 0; k < n && text.size() - m < budget; ++k) text += one;
    if (text.size() - m > budget) text.truncate(m + budget);
}

void Repeat(QString& text, double count, int32_t room)
{
    const int32_t n = RoundToInt(count);
    if (n <= 0) {
        text.clear();
        return;
    }
    // Here count is the total number of copies, and the text itself is already the first one.
    Rept(text, n - 1, room);
}

// Strips only the ASCII space and the ideographic space U+3000; tabs and line breaks stay.
void TrimLeft(QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\u3000')) ++i;
    text.remove(0, i);
}

void TrimRight(QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && (text.at(n - 1) == u' ' || text.at(n - 1) == u'\u3000')) --n;
    text.truncate(n);
}

void UrlEncode(QString& text, int32_t room)
{
    text = ZuUrlEncodeAnsi(text);
    Cut(text, room);
}

void DecimalAdd(QString& a, const QString& b) { Decimal(a, b, &ZuDecimal::Add); }
void DecimalSub(QString& a, const QString& b) { Decimal(a, b, &ZuDecimal::Sub); }
void DecimalMul(QString& a, const QString& b) { Decimal(a, b, &ZuDecimal::Mul); }
void DecimalDiv(QString& a, const QString& b) { Decimal(a, b, &ZuDecimal::Div); }

int32_t Compare(const QString& a, const QString& b) { return Sign(QStringView(a).compare(QStringView(b))); }

// Folds only ASCII A to Z, so accented and full-width letters still differ by case. When one text
// is a prefix of the other, the shorter sorts first.
int32_t CompareNoCase(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = AsciiLower(a.at(i).unicode()), y = AsciiLower(b.at(i).unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Tells only equal (0) from different (1), so it cannot be used for sorting. Without a collator it
// falls back to exact equality.
int32_t CompareLoose(const QString& a, const QString& b)
{
    UCollator* c = LooseCollator();
    if (!c) return a == b ? 0 : 1;
    const auto* x = reinterpret_cast<const UChar*>(a.utf16());
    const auto* y = reinterpret_cast<const UChar*>(b.utf16());
    return ucol_strcoll(c, x, static_cast<int32_t>(a.size()), y, static_cast<int32_t>(b.size())) == UCOL_EQUAL
               ? 0
               : 1;
}

// Replaces digit by digit without place units, so 10.5 becomes 一〇・五. Other characters stay.
void DigitsToKanji(QString& text)
{
    static const char16_t kDigits[] = u"〇一二三四五六七八九";
    for (QChar& c : text) {
        if (c >= u'0' && c <= u'9')
            c = QChar(kDigits[c.unicode() - u'0']);
        else if (c == u'.')
            c = QChar(u'\u30FB');
    }
}

// Writes v with place units and returns it as a double; zero and negative values leave out empty.
// 12030 gives 万二千三拾 with the normal digits and 壱万弐千参拾 with the formal ones.
double ToKansuji(int32_t mode, int64_t v, QString& out)
{
    out.clear();
    if (v <= 0) return static_cast<double>(v);
    static const char16_t kNormal[] = u"一二三四五六七八九";
    static const char16_t kFormal[] = u"壱弐参四五六七八九";
    static const char16_t kSmall[] = u"拾百千";
    static const char16_t kMyriad[] = u"万億兆京";
    const char16_t* digits = mode > 0 ? kFormal : kNormal;
    // An int64_t has at most 19 digits, so five groups of four are enough, and the four myriad
    // units cover the groups above the lowest.
    int groups[5] = {};
    int top = 0;
    for (int64_t rest = v; rest > 0; rest /= 10000) groups[top++] = static_cast<int>(rest % 10000);
    // Four-digit groups from the top: a group of zeros writes nothing, not
    // even its myriad unit, and a zero digit writes no unit of its own.
    for (int g = top - 1; g >= 0; --g) {
        const int value = groups[g];
        if (value == 0) continue;
        for (int q = 3; q >= 0; --q) {
            int d = value;
            for (int k = 0; k < q; ++k) d /= 10;
            d %= 10;
            if (d == 0) continue;
            // The normal digits leave out a 1 before 拾, 百 or 千, and a
            // group's lone 1 before its myriad unit (10000 is 万).
            const bool omit = mode <= 0 && d == 1 && (q > 0 || (g > 0 && value == 1));
            if (!omit) out += QChar(digits[d - 1]);
            if (q > 0) out += QChar(kSmall[q - 1]);
        }
        if (g > 0) out += QChar(kMyriad[g - 1]);
    }
    return static_cast<double>(v);
}

// Works on signed 64-bit values, so inverting 5 with code 119 gives -6; that code ignores b.
// Results beyond 2^53 may lose low bits in the double.
double BitOp(int32_t code, double a, double b)
{
    const int64_t x = RoundToInt64(a), y = RoundToInt64(b);
    switch (code) {
        case 116:
            return static_cast<double>(x & y);
        case 117:
            return static_cast<double>(x | y);
        case 118:
            return static_cast<double>(x ^ y);
        case 119:
            return static_cast<double>(~x);
        case 122:
            return static_cast<double>(~(x ^ y));
        case 123:
            return static_cast<double>(~x | y);
        default:
            return 0;
    }
}

void BitText(QString& text)
{
    const auto v = static_cast<uint32_t>(ZuStr::ParseHex(text));
    QString out;
    out.reserve(40);
    for (int bit = 31; bit >= 0; --bit) {
        out += (v >> bit) & 1 ? u'1' : u'0';
        // A space follows each group of four bits, the last included, which makes 32 digits and 8
        // spaces.
        if (bit % 4 == 0) out += u' ';
    }
    text = out;
}

// The first pair lands in the lowest byte, so FF8000 gives 0x0080FF. A text that is not six units
// long gives 0xFFFFFF, and a unit that is not a hex digit counts as 0.
int32_t ParseRrggbb(const QString& text)
{
    if (text.size() != 6) return 0xFFFFFF;
    const auto nibble = [&](int i) {
        const auto c = static_cast<uint8_t>(text.at(i).unicode() & 0xFF);
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    const auto pair = [&](int i) { return nibble(i) * 16 + nibble(i + 1); };
    return pair(0) + pair(2) * 0x100 + pair(4) * 0x10000;
}

QString Replace(const QString& text, const QString& search, const QString& replacement)
{
    // An empty search text would match without moving from forward, and the loop would never end.
    if (search.isEmpty()) return text;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(search); at >= 0; at = text.indexOf(search, from)) {
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        // The search resumes after the match in the original text, so inserted text is not
        // searched again.
        from = at + search.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

// Each character of delimiters splits on its own, and empty items are dropped: ,a,,b, split at the
// comma and joined with - gives a-b.
QString TokenReplace(const QString& text, const QString& delimiters, const QString& separator)
{
    QString out, item;
    bool first = true;
    const auto flush = [&] {
        if (item.isEmpty()) return;
        if (!first) out += separator;
        out += item;
        item.clear();
        first = false;
    };
    for (const QChar c : text) {
        if (delimiters.contains(c))
            flush();
        else
            item += c;
    }
    // The last item has no delimiter after it, so it must be written here.
    flush();
    return out;
}

}  // namespace FieldCalcText
