/*
 * Turns numbers, angles and times into text and reads them back. The plain number formatters first
 * pass the value through ZuGeom::RoundDecimal; the angle formatters split the magnitude into
 * degrees, minutes and seconds, carry what rounds up to 60, and add the sign or hemisphere letter
 * last. Functions that return a pointer copy their text through Store into the caller's buffer or
 * into a function-local static one, so without a buffer the text lasts only until the next such
 * call of the same function. The readers turn malformed input into 0 or a partial value, and only
 * ParseTimestamp reports failure.
 */
#include "util/core/zu_str_number.h"

#include <cmath>
#include <cstring>

#include <QtCore/QDateTime>
#include <QtCore/QStringList>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_sys_api.h"

namespace ZuStr {

namespace {

constexpr double kExponentThreshold = 1e15;
constexpr double kSmallThreshold = 1e-10;
constexpr double kZeroFloor = 1e-100;
constexpr int kDigitBudget = 15;
// Too small to change a value of ordinary size (1 + 1e-30 is still 1 in a double). It only lifts a
// zero or a minute residue, so that -1e-31 would floor to 0 and not to -1.
constexpr double kNudge = 1e-30;
constexpr int kAngleBuffer = 64;

int Clamp15(int n) { return n < 0 ? 0 : (n > kDigitBudget ? kDigitBudget : n); }

QString Fixed(double x, int n) { return TextFormat(u"%.*f", n, x); }
QString Exponent(double x) { return TextFormat(u"%20.15e", x); }

// Text longer than capacity - 1 units is cut and the terminator is always written, so capacity
// must be at least 1 and must describe whichever of the two buffers is picked.
const char16_t* Store(const QString& text, char16_t* buffer, char16_t* fallback, int capacity)
{
    char16_t* out = buffer ? buffer : fallback;
    const qsizetype n = std::min<qsizetype>(text.size(), capacity - 1);
    std::memcpy(out, text.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
    out[n] = 0;
    return out;
}

struct Dms {
    double d = 0, m = 0, s = 0;
};

// Degrees, minutes and seconds of |x|, with seconds that round to 60 carried.
Dms SplitDms(double a, int n)
{
    Dms r;
    r.d = std::floor(a + kNudge);
    const double minutes = (a - r.d) * 60;
    r.m = std::floor(minutes + kNudge);
    r.s = (minutes - r.m) * 60;
    if (r.s < 0) r.s = 0;
    // Whether the seconds round to 60 depends on n, so the test formats them just as the callers
    // will print them. For 35.99999999 and n = 1 the seconds are 59.999964, which print as 60.0;
    // the minutes go from 59 to 60, then to 0, and the degrees become 36.
    if (r.s > 59) {
        // Two digits, the point and n decimals, or two digits alone: n = 2 gives width 5 as in
        // 00.00, n = 0 gives width 2.
        const int w = n > 0 ? n + 3 : n + 2;
        if (TextFormat(u"%0*.*f", w, n, r.s + kNudge).startsWith(u"60")) {
            r.m += 1;
            r.s = 0;
            if (r.m >= 60) {
                r.m = 0;
                r.d += 1;
            }
        }
    }
    return r;
}

QString DmsText(double x, int n)
{
    n = Clamp15(n);
    const Dms p = SplitDms(std::fabs(x), n);
    const int w = n > 0 ? n + 3 : n + 2;
    // The sign is taken from x because the degrees can lose it: -0.5 has 0 degrees and must still
    // print as -0:30:00.
    return TextFormat(u"%s%.0f:%02.0f:%0*.*f", x < 0 ? u"-" : u"", p.d, p.m, w, n, p.s + kNudge);
}

QString DmText(double x, int n)
{
    n = Clamp15(n);
    const double a = std::fabs(x);
    double d = std::floor(a + kNudge);
    const double c = (a - d) * 60;
    double m = 0, frac = 0;
    if (c >= 60) {
        d += 1;
    } else if (c >= 0) {
        m = std::floor(c + kNudge);
        frac = c - m + kNudge;
        // The fraction of a minute is printed alone, so text that does not start with 0 has
        // rounded up to 1. For 139.9999 and n = 1 the minutes are 59.994 and the fraction prints
        // as 1.0, so m reaches 60 and the result is 140:00.0.
        if (!Fixed(frac, n).startsWith(u'0')) {
            m += 1;
            frac = 0;
            if (m >= 60) {
                m = 0;
                d += 1;
            }
        }
    }
    const QString f = Fixed(frac, n).mid(1);  // ".50", or nothing for n = 0
    return TextFormat(u"%s%.0f:%02.0f%s", x < 0 ? u"-" : u"", d, m, f);
}

// The letter stands in for the sign, so DmsText gets the magnitude and never adds a minus. Zero
// takes the positive letter.
QString Hemisphere(double x, int n, char16_t positive, char16_t negative)
{
    return QChar(x >= 0 ? positive : negative) + DmsText(std::fabs(x), n);
}

// Lenient integer readers over 8-bit or 16-bit units.
template <typename Unit>
int LenientDecimal(const Unit* p, int count)
{
    // Unsigned, so that too many digits wrap modulo 2^32 instead of overflowing a signed integer.
    uint32_t v = 0;
    bool negative = false;
    for (int i = 0; i < count && p[i]; ++i) {
        const Unit c = p[i];
        if (c >= '0' && c <= '9') {
            v = v * 10 + static_cast<uint32_t>(c - '0');
        } else if (v != 0) {
            // Once v is nonzero, any other character ends the number: "12-3" gives 12. Until then
            // other characters are skipped and a minus counts wherever it stands, so "-0-5" gives
            // -5.
            break;
        } else if (c == '-') {
            negative = true;
        }
    }
    const int32_t r = static_cast<int32_t>(v);
    // Negating the unsigned value lets 2147483648 become -2147483648 without signed overflow.
    return negative ? static_cast<int32_t>(0u - v) : r;
}

// Works like LenientDecimal, in base 16. In "0x1F" the 0 leaves v at zero, so the x is skipped as
// leading text and 1F gives 31. Surplus digits push the high ones out: "123456789" read as 32 bits
// gives 0x23456789.
template <typename Unit, typename Value>
Value LenientHex(const Unit* p, qsizetype count)
{
    using U = std::make_unsigned_t<Value>;
    U v = 0;
    bool negative = false;
    for (qsizetype i = 0; i < count && p[i]; ++i) {
        const Unit c = p[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit >= 0)
            v = static_cast<U>(v * 16 + static_cast<U>(digit));
        else if (v != 0)
            break;
        else if (c == '-')
            negative = true;
    }
    return static_cast<Value>(negative ? static_cast<U>(U(0) - v) : v);
}

// The pointer refers to the string's own storage, so it may be used only while that string lives
// unchanged.
const char16_t* Units(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// The ASCII separators and their full-width forms as a Japanese input
// method types them.
bool IsAngleSeparator(QChar c)
{
    if (IsAsciiAngleSeparator(c)) return true;
    switch (c.unicode()) {
        case u'\uFF1A':
        case u'\uFF1B':
        case u'\u30FB':
            return true;
        default:
            return false;
    }
}

// Accepts exactly one point and at least one digit, so "35.5" passes while "35" and "139.45.36" do
// not. A sign is refused too; ParseAngle takes it off beforehand.
bool IsPlainDecimal(const QString& s)
{
    int dots = 0, digits = 0;
    for (QChar c : s) {
        if (c == u'.')
            ++dots;
        else if (c.unicode() >= u'0' && c.unicode() <= u'9')
            ++digits;
        else
            return false;
    }
    return dots == 1 && digits > 0;
}

}  // namespace

bool IsAsciiAngleSeparator(QChar c)
{
    switch (c.unicode()) {
        case u'.':
        case u';':
        case u':':
        case u',':
        case u'*':
        case u'/':
        case u' ':
            return true;
        default:
            return false;
    }
}

QString FormatDouble(double x, int n)
{
    x = ZuGeom::RoundDecimal(x);
    const double a = std::fabs(x);
    // Both limits are exclusive: 1e15 and 1e-10 still print in plain form. Values at or below
    // 1e-100 also go on, and end up as "0".
    if (a > kExponentThreshold || (a > kZeroFloor && a < kSmallThreshold)) return Exponent(x);
    n = Clamp15(n);
    const qsizetype f = Fixed(x, 0).size();
    // The whole part, minus sign included, uses up the budget first: 1/3 keeps 14 decimals, -1/3
    // only 13.
    if (n + f > kDigitBudget) n = std::max<int>(0, kDigitBudget - static_cast<int>(f));
    QString t = Fixed(x, n);
    // Zeros are trimmed only when there are decimals; otherwise 100 would shrink to 1.
    if (n > 0) {
        while (t.size() > 1 && t.endsWith(u'0')) t.chop(1);
        if (t.size() > 1 && t.endsWith(u'.')) t.chop(1);
    }
    // Also replaces a leftover "-0", as from -0.0001 with three decimals, by a plain "0".
    if (CrtParse::ToDouble(t) == 0) return QStringLiteral("0");
    return t;
}

QString FormatDecimals(double x, int n) { return Fixed(ZuGeom::RoundDecimal(x), Clamp15(n)); }

QString FormatFixed(double x, int n)
{
    x = ZuGeom::RoundDecimal(x);
    if (std::fabs(x) > kExponentThreshold) return Exponent(x);
    // Setting zero also drops the sign, so -1e-11 does not print as a negative zero.
    if (std::fabs(x) < kSmallThreshold) x = 0;
    const QString t = Fixed(x, Clamp15(n));
    const qsizetype point = t.indexOf(u'.') < 0 ? t.size() : t.indexOf(u'.');
    QString out;
    for (qsizetype i = 0; i < point; ++i) {
        out += t[i];
        // Counts the characters still to come before the point, and a comma follows a digit when
        // that count is a multiple of three: 1234567 gets commas after the 1 and the 4. The digit
        // test keeps -123 from turning into "-,123".
        const qsizetype following = point - 1 - i;
        if (following > 0 && following % 3 == 0 && t[i].isDigit()) out += u',';
    }
    out += t.mid(point);
    if (out.endsWith(u'.') || out.endsWith(u',')) out.chop(1);
    return out;
}

// A null buffer or a capacity of zero or less is returned untouched. Longer text is cut: 1234567
// with capacity 6 leaves "1,234".
char16_t* FormatFixedBuf(char16_t* buffer, int capacity, double x, int n)
{
    if (!buffer || capacity <= 0) return buffer;
    Store(FormatFixed(x, n), buffer, buffer, capacity);
    return buffer;
}

const char16_t* FormatDms(double degrees, int n, char16_t* buffer)
{
    static char16_t own[256];
    return Store(DmsText(degrees, n), buffer, own, buffer ? kAngleBuffer : 256);
}

// Goes through the static buffer of FormatDms, so it overwrites the text that an earlier call
// without a buffer returned.
QString FormatDmsString(double degrees, int n) { return QString::fromUtf16(FormatDms(degrees, n)); }

// Uses the same split and carry as DmsText, so both show the same digits. With n = 1, 5.00125 has
// 4.5 seconds, given as "04.5" in parts[2] and " 4.5" in parts[5].
void FormatDmsParts(double degrees, int n, std::array<QString, 6>& parts)
{
    n = Clamp15(n);
    const Dms p = SplitDms(std::fabs(degrees), n);
    const int w = n > 0 ? n + 3 : n + 2;
    parts[0] = TextFormat(u"%.0f", p.d);
    parts[1] = TextFormat(u"%02.0f", p.m);
    parts[2] = TextFormat(u"%0*.*f", w, n, p.s + kNudge);
    parts[3] = parts[0];
    parts[4] = TextFormat(u"%2.0f", p.m);
    parts[5] = TextFormat(u"%*.*f", w, n, p.s + kNudge);
}

const char16_t* FormatDm(double degrees, int n, char16_t* buffer)
{
    static char16_t own[kAngleBuffer];
    return Store(DmText(degrees, n), buffer, own, kAngleBuffer);
}

QString FormatDegMin(double degrees, int n) { return DmText(degrees, n); }

const char16_t* FormatLongitude(double degrees, int n, char16_t* buffer)
{
    static char16_t own[kAngleBuffer];
    return Store(Hemisphere(ZuGeom::NormalizeDegrees(degrees), n, u'E', u'W'), buffer, own, kAngleBuffer);
}

const char16_t* FormatLatitude(double degrees, int n, char16_t* buffer)
{
    static char16_t own[kAngleBuffer];
    return Store(Hemisphere(ZuGeom::FoldLatitudeDegrees(degrees), n, u'N', u'S'), buffer, own, kAngleBuffer);
}

const char16_t* FormatLatLon(double longitude, double latitude, int flags, char16_t* buffer)
{
    static char16_t own[kAngleBuffer * 2];
    const int n = flags & 0xF;
    double lon = ZuGeom::FMod(longitude, 360);
    double lat = ZuGeom::FMod(latitude, 360);
    // Without bit 0x100 the longitude -200 becomes 160 and prints as E160; with it the value stays
    // and prints as W200.
    if (!(flags & 0x100)) {
        lon = ZuGeom::NormalizeDegrees(lon);
        lat = ZuGeom::FoldLatitudeDegrees(lat);
    }
    const QString text = Hemisphere(lon, n, u'E', u'W') + u' ' + Hemisphere(lat, n, u'N', u'S');
    return Store(text, buffer, own, kAngleBuffer * 2);
}

QString FormatTimestamp(int64_t time)
{
    const QDateTime t =
        time == 0 ? QDateTime::currentDateTime() : QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime);
    const QDate d = t.date();
    const QTime h = t.time();
    return TextFormat(u"%4d/%2d/%2d %2d:%02d:%02d", d.year(), d.month(), d.day(), h.hour(), h.minute(),
                      h.second());
}

double ToDouble(const QString& text)
{
    if (text.isEmpty()) return 0;
    QString s = text.left(990);
    s.remove(u',');
    const qsizetype slash = s.indexOf(u'/');
    if (slash < 0) return CrtParse::ToDouble(s);
    const double left = CrtParse::ToDouble(QStringView(s).left(slash));
    const double right = CrtParse::ToDouble(QStringView(s).mid(slash + 1));
    // A zero or negative divisor is ignored, so "3/0" gives 3 and no infinity.
    return right > 0 ? left / right : left;
}

double ParseDoubleA(const char* bytes, int count)
{
    if (!bytes || count <= 0) return 0;
    count = std::min(count, 99);
    // Stops at a zero byte or at count, so the bytes need no terminator when count covers them.
    const qsizetype n = static_cast<qsizetype>(strnlen(bytes, static_cast<size_t>(count)));
    return CrtParse::ToDouble(QByteArrayView(bytes, n));
}

int ParseDecimal(const QString& text, int count)
{
    return LenientDecimal(Units(text), std::min<int>(count, static_cast<int>(text.size())));
}

int ParseDecimalA(const char* text, int count) { return text ? LenientDecimal(text, count) : 0; }

int ParseHex(const QString& text) { return LenientHex<char16_t, int32_t>(Units(text), text.size()); }

int ParseHexA(const char* text, int count) { return text ? LenientHex<char, int32_t>(text, count) : 0; }

int64_t ParseHex64(const QString& text) { return LenientHex<char16_t, int64_t>(Units(text), text.size()); }

uint32_t ParseColor(const QString& text)
{
    if (text.startsWith(u'#')) {
        const uint32_t v = static_cast<uint32_t>(ParseHex(text.mid(1)));
        // Exchanges the lowest and the third byte and keeps the other two: "#FF8000" is read as
        // 0x00FF8000 and becomes 0x000080FF. Text without "#" is already in the result's order.
        return (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF);
    }
    return static_cast<uint32_t>(ParseHex(text));
}

int64_t ParseFraction(const QString& text)
{
    const QString s = text.left(199);
    const qsizetype slash = s.indexOf(u'/');
    if (slash < 0) return 0;
    const QStringView a = QStringView(s).left(slash), b = QStringView(s).mid(slash + 1);
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty()) return 0;
    int32_t num = CrtParse::ToInt(a);
    int32_t den = CrtParse::ToInt(b);
    // Moves the sign to the numerator, so "3/-4" gives -3 and 4. The unsigned subtraction also
    // takes the smallest int without overflow.
    if (den < 0) {
        den = static_cast<int32_t>(0u - static_cast<uint32_t>(den));
        num = static_cast<int32_t>(0u - static_cast<uint32_t>(num));
    }
    // The numerator is made unsigned before it is widened; a negative one would otherwise spread
    // its sign bits over the denominator.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(den)) << 32) |
                                static_cast<uint32_t>(num));
}

double ParseAngle(const QString& text)
{
    QString s = text.left(199);
    bool negative = false;
    if (!s.isEmpty()) {
        const QChar c = s[0];
        if (c == u'-' || c == u'S' || c == u'W') {
            negative = true;
            s.remove(0, 1);
        } else if (c == u'+' || c == u'N' || c == u'E') {
            s.remove(0, 1);
        }
    }
    double result;
    if (IsPlainDecimal(s.trimmed())) {
        // Decimal degrees: never read "35.5" as 35 degrees 5 minutes.
        result = CrtParse::ToDouble(s.trimmed());
    } else {
        // Degrees and minutes split at any separator; the seconds run to the
        // next blank, keeping their decimal point.
        QStringView rest(s);
        QStringView parts[2];
        int found = 0;
        // Leading and repeated separators are skipped, so they give no empty part. "139.45.36"
        // yields 139 and 45 and leaves 36 for the seconds: (45 * 60 + 139 * 3600 + 36) / 3600 =
        // 139.76.
        while (found < 2) {
            qsizetype i = 0;
            while (i < rest.size() && IsAngleSeparator(rest[i])) ++i;
            rest = rest.mid(i);
            if (rest.isEmpty()) break;
            qsizetype j = 0;
            while (j < rest.size() && !IsAngleSeparator(rest[j])) ++j;
            parts[found++] = rest.left(j);
            // Steps over the separator that ended the part; the minimum keeps the start in range
            // when the part ran to the end of the text.
            rest = rest.mid(std::min(j + 1, rest.size()));
        }
        qsizetype i = 0;
        while (i < rest.size() && rest[i] == u' ') ++i;
        rest = rest.mid(i);
        const qsizetype blank = rest.indexOf(u' ');
        const QStringView seconds = blank < 0 ? rest : rest.left(blank);
        const double d = found > 0 ? CrtParse::ToInt(parts[0]) : 0;
        // Only two characters count as minutes, so "35:3015" is 35 degrees 30 minutes.
        const double m = found > 1 ? CrtParse::ToInt(parts[1].left(2)) : 0;
        const double sec = found > 1 ? CrtParse::ToDouble(seconds) : 0;
        result = (m * 60 + d * 3600 + sec) / 3600;
    }
    return negative ? -result : result;
}

void ParseLatLon(const QString& text, double* longitude, double* latitude)
{
    const QStringList tokens = text.left(999).split(u' ', Qt::SkipEmptyParts);
    auto read = [](QString t, char16_t positive, char16_t negative) {
        bool neg = false;
        if (!t.isEmpty() && (t[0] == negative || t[0] == u'-')) {
            neg = true;
            t.remove(0, 1);
        } else if (!t.isEmpty() && t[0] == positive) {
            t.remove(0, 1);
        }
        const double v = ParseAngle(t);
        return neg ? -v : v;
    };
    // The first token is the longitude and the second the latitude, whatever letters they carry. A
    // missing token stores 0, and a null pointer is skipped.
    if (longitude) *longitude = tokens.size() > 0 ? read(tokens[0], u'E', u'W') : 0;
    if (latitude) *latitude = tokens.size() > 1 ? read(tokens[1], u'N', u'S') : 0;
}

int64_t ParseTimestamp(const QString& text, bool* ok)
{
    if (ok) *ok = true;
    const QDateTime now = QDateTime::currentDateTime();
    if (text.isEmpty()) return now.toSecsSinceEpoch();
    int part[6] = {now.date().year(), now.date().month(),  now.date().day(),
                   now.time().hour(), now.time().minute(), now.time().second()};
    QString s = text;
    for (QChar& c : s)
        if (c == u'/' || c == u':' || c == u'\\' || c == u';' || c == u',' || c == u'.') c = u' ';
    const QStringList tokens = s.split(u' ', Qt::SkipEmptyParts);
    // Tokens replace the current date and time from the left, so "24/3/5 9:07" takes just the
    // second from now.
    for (int i = 0; i < 6 && i < tokens.size(); ++i) part[i] = CrtParse::ToInt(tokens[i]);
    // 24 becomes 2024, 99 becomes 1999 and 100 becomes 2000.
    if (part[0] <= 100) part[0] += part[0] < 40 ? 2000 : 1900;
    const bool valid = part[0] >= 1900 && part[1] >= 1 && part[1] <= 12 && part[2] >= 1 && part[2] <= 31 &&
                       part[3] >= 0 && part[3] <= 23 && part[4] >= 0 && part[4] <= 59 && part[5] >= 0 &&
                       part[5] <= 59;
    // Stays invalid when a part is out of range, which leads to the failure return below.
    // 2024/2/31 passes the check and becomes February 1 plus 30 days, which is March 2.
    QDateTime t;
    if (valid) {
        // A day past the month's end runs into the next month, as the C
        // library's conversion does.
        const QDate date = QDate(part[0], part[1], 1).addDays(part[2] - 1);
        t = QDateTime(date, QTime(part[3], part[4], part[5]), Qt::LocalTime);
    }
    if (!t.isValid()) {
        if (ok) *ok = false;
        // -1 is also the second before the epoch, so a caller that accepts such dates must look at
        // ok.
        return -1;
    }
    return t.toSecsSinceEpoch();
}

}  // namespace ZuStr
