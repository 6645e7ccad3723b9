/*
 * Expands printf-style format strings with the Windows runtime's size prefixes and conversions
 * into UTF-16 text or 8-bit bytes. Both entry points at the end call one template, run, which
 * walks the format, gathers each conversion's flags into a Spec and takes arguments from the span
 * in order. Numbers are first built as an ASCII body and a separate sign or radix prefix, then pad
 * joins them with the fill. Text and characters go through Traits, which converts between wide and
 * narrow with the system code page. No state outlives a call except a constant zero argument.
 */
#include "platform/core/crt_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/core/code_page.h"

// Gives an argument of another kind an integer value, so a conversion that does not match its
// argument still has a defined result. Text counts as 0.
int64_t FormatArg::asInt() const
{
    switch (kind_) {
        case Kind::Int:
            return i_;
        case Kind::UInt:
        case Kind::Pointer:
            return static_cast<int64_t>(u_);
        case Kind::Double:
            // A cast from NaN or from a double outside the int64_t range is undefined, so these
            // are settled before the cast. The bound is 2^63, which itself no longer fits, hence
            // >= for the upper end.
            if (std::isnan(d_)) return 0;
            if (d_ >= 9.2233720368547758e18) return INT64_MAX;
            if (d_ <= -9.2233720368547758e18) return INT64_MIN;
            return static_cast<int64_t>(d_);
        default:
            return 0;
    }
}

// Integers convert by value, so %f with the integer 3 prints 3.000000. A pointer or text gives 0.
double FormatArg::asDouble() const
{
    switch (kind_) {
        case Kind::Int:
            return static_cast<double>(i_);
        case Kind::UInt:
            return static_cast<double>(u_);
        case Kind::Double:
            return d_;
        default:
            return 0;
    }
}

namespace {

// One parsed conversion. The defaults matter: precision -1 means none was written, which differs
// from 0, and bits stays 32 unless a size prefix changes it.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    int bits = 32;      // integer size
    int textWidth = 0;  // 0 natural, 1 narrow (h), 2 wide (l, w)
    char conv = 0;
};

// Writes a number's body (ASCII) and its sign/prefix, padded per the flags.
template <typename Str>
void pad(Str& out, const std::string& prefix, const std::string& body, const Spec& s, bool zeroOk)
{
    // Prefix and body stay apart so that zeros can go between them: with width 6, "-" and "42"
    // give "-00042" under the 0 flag and "   -42" without it. The - flag wins over 0. With zeroOk
    // false the 0 flag is ignored and spaces are used.
    size_t len = prefix.size() + body.size();
    size_t fill = s.width > 0 && static_cast<size_t>(s.width) > len ? s.width - len : 0;
    auto put = [&out](const std::string& a) {
        for (char c : a) out.push_back(static_cast<typename Str::value_type>(c));
    };
    if (s.left) {
        put(prefix);
        put(body);
        out.append(fill, ' ');
    } else if (s.zero && zeroOk) {
        put(prefix);
        out.append(fill, '0');
        put(body);
    } else {
        out.append(fill, ' ');
        put(prefix);
        put(body);
    }
}

std::string toChars(double v, std::chars_format fmt, int precision)
{
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    if (r.ec != std::errc()) return std::string();
    return std::string(buf, r.ptr);
}

std::string fixedBig(double v, int precision)
{
    // %f of 1e308 needs 309 digits plus the precision; size the buffer.
    std::string buf(static_cast<size_t>(precision) + 400, '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return std::string();
    buf.resize(static_cast<size_t>(r.ptr - buf.data()));
    return buf;
}

int exponentOf(const std::string& sci)
{
    // Reads the decimal exponent behind the last exponent letter: "1.5e+03" gives 3. Text without
    // an exponent gives 0.
    size_t e = sci.find_last_of("eEpP");
    return e == std::string::npos ? 0 : std::atoi(sci.c_str() + e + 1);
}

void stripZeros(std::string& body)
{
    // Removes trailing zeros of the fraction only and keeps the exponent: "1.500e+10" becomes
    // "1.5e+10" and "2.000" becomes "2". Without a point nothing is removed, or "100" would shrink
    // to "1".
    size_t dot = body.find('.');
    if (dot == std::string::npos) return;
    size_t e = body.find_first_of("eE");
    std::string tail = e == std::string::npos ? std::string() : body.substr(e);
    std::string head = e == std::string::npos ? body : body.substr(0, e);
    while (!head.empty() && head.back() == '0') head.pop_back();
    if (!head.empty() && head.back() == '.') head.pop_back();
    body = head + tail;
}

// Single characters go in by count: GCC 12 at -O3 takes literal assigns
// into a std::string for overlapping copies (a false -Wrestrict).
std::string formatFloat(double v, const Spec& s, std::string& prefix)
{
    bool upper = s.conv == 'E' || s.conv == 'G' || s.conv == 'F' || s.conv == 'A';
    // signbit also sees the sign of -0.0, which a comparison with zero would miss. The digits are
    // then made from the absolute value, so the sign appears in the prefix alone.
    if (std::signbit(v))
        prefix.assign(1, '-');
    else if (s.plus)
        prefix.assign(1, '+');
    else if (s.space)
        prefix.assign(1, ' ');
    double a = std::fabs(v);
    // Infinity and NaN return before the point and 0x handling below, which expect digits. The
    // sign already stands in prefix.
    if (std::isinf(a)) return upper ? "INF" : "inf";
    if (std::isnan(a)) return upper ? "NAN" : "nan";
    int p = s.precision < 0 ? 6 : s.precision;
    std::string body;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so each pair such as e and E
    // shares a branch.
    char c = static_cast<char>(s.conv | 0x20);
    if (c == 'f') {
        body = fixedBig(a, p);
        if (s.alt && p == 0) body += '.';
    } else if (c == 'e') {
        body = toChars(a, std::chars_format::scientific, p);
        // The mantissa of a scientific number has one digit before the point, so position 1 is
        // right: "2e+01" becomes "2.e+01".
        if (s.alt && p == 0) body.insert(size_t(1), 1, '.');
    } else if (c == 'g') {
        int P = p == 0 ? 1 : p;
        std::string sci = toChars(a, std::chars_format::scientific, P - 1);
        // The exponent is read after rounding to P digits, because rounding can raise it: 999999.5
        // with P = 6 becomes 1.00000e+06, so X is 6 and the scientific form is kept. For 0.0001, X
        // is -4, the fixed form gets 6 - 1 + 4 = 9 decimals, and stripping the zeros leaves
        // "0.0001".
        int X = exponentOf(sci);
        if (P > X && X >= -4)
            body = fixedBig(a, P - 1 - X);
        else
            body = sci;
        if (!s.alt)
            stripZeros(body);
        else if (body.find('.') == std::string::npos) {
            // The # flag keeps the zeros and asks for a point even without a fraction. It belongs
            // before the exponent, as in "1.e+10", or at the end, as in "5.".
            size_t e = body.find('e');
            body.insert(e == std::string::npos ? body.size() : e, 1, '.');
        }
    } else {  // 'a': hexadecimal, 13 fraction digits unless told otherwise
        body = toChars(a, std::chars_format::hex, s.precision < 0 ? 13 : s.precision);
        // to_chars writes no 0x. Putting it in the prefix, behind the sign, lets zero padding fall
        // between it and the digits.
        prefix.append({'0', 'x'});
        if (s.alt && body.find('.') == std::string::npos) body.insert(body.find('p'), 1, '.');
    }
    if (upper)
        for (char& ch : body) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The x is the last character of the prefix, so this leaves a sign before it alone.
    if (upper && c == 'a') prefix.back() = 'X';
    return body;
}

std::string formatInt(const FormatArg& arg, const Spec& s, std::string& prefix)
{
    bool isSigned = s.conv == 'd' || s.conv == 'i';
    uint64_t raw = arg.asUInt();
    // Keeps only the bits the size prefix names. 64 is handled apart because shifting a 64-bit
    // value by 64 is undefined.
    uint64_t mask = s.bits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << s.bits) - 1);
    uint64_t mag = raw & mask;
    bool negative = false;
    // The top bit of the chosen size decides the sign: under %hd the bits 0xFFFF give magnitude 1
    // and print "-1". The negation is done on unsigned values, so the smallest number works too:
    // 0x8000 gives 0x7FFF + 1 = 32768.
    if (isSigned && s.bits < 64 && (mag >> (s.bits - 1)) & 1) {
        negative = true;
        mag = ((~mag) & mask) + 1;
    } else if (isSigned && s.bits >= 64 && static_cast<int64_t>(raw) < 0) {
        negative = true;
        mag = ~raw + 1;
    }
    int base = 10;
    if (s.conv == 'o')
        base = 8;
    else if (s.conv == 'x' || s.conv == 'X')
        base = 16;
    // The longest result is a 64-bit number in octal, 22 digits, so the conversion cannot run out
    // of room.
    char buf[80];
    auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
    std::string body(buf, r.ptr);
    if (s.conv == 'X')
        for (char& ch : body) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Precision is the least number of digits: %.5d of 42 gives "00042". Zero with precision 0
    // prints no digits at all.
    if (s.precision >= 0) {
        if (s.precision == 0 && mag == 0) body.clear();
        if (body.size() < static_cast<size_t>(s.precision))
            body.insert(0, static_cast<size_t>(s.precision) - body.size(), '0');
    }
    if (isSigned) {
        if (negative)
            prefix.assign(1, '-');
        else if (s.plus)
            prefix.assign(1, '+');
        else if (s.space)
            prefix.assign(1, ' ');
    } else if (s.alt && base == 8) {
        // This follows the precision step, so %#.0o of 0 still prints "0", and digits that already
        // start with 0 get no second one.
        if (body.empty() || body[0] != '0') body.insert(size_t(0), 1, '0');
    } else if (s.alt && base == 16 && mag != 0) {
        prefix = s.conv == 'X' ? "0X" : "0x";
    }
    return body;
}

template <typename Str>
struct Traits;

// Wide output: narrow arguments are decoded from the system code page, wide ones are copied.
template <>
struct Traits<std::u16string> {
    static std::u16string text(const FormatArg& a)
    {
        if (a.kind() == FormatArg::Kind::WideText) return a.wide().toStdU16String();
        if (a.kind() == FormatArg::Kind::NarrowText) return CodePage::FromSystem(a.narrow()).toStdU16String();
        return std::u16string();
    }
    static std::u16string character(const FormatArg& a, bool narrow)
    {
        if (a.kind() == FormatArg::Kind::WideText)
            return a.wide().isEmpty() ? std::u16string() : std::u16string(1, a.wide()[0].unicode());
        if (a.kind() == FormatArg::Kind::NarrowText)
            return a.narrow().isEmpty() ? std::u16string()
                                        : CodePage::FromSystem(a.narrow().left(1)).toStdU16String();
        // The low byte is read as a code page 932 character, so 0xB1 becomes U+FF71 rather than
        // U+00B1.
        if (narrow) {
            char b = static_cast<char>(a.asInt() & 0xFF);
            return CodePage::FromSystem(QByteArrayView(&b, 1)).toStdU16String();
        }
        return std::u16string(1, static_cast<char16_t>(a.asInt() & 0xFFFF));
    }
    static constexpr char16_t kNull[] = u"(null)";
};

// 8-bit output, the mirror of the wide form: wide arguments are encoded to the system code page,
// and narrow bytes pass unchanged.
template <>
struct Traits<std::string> {
    static std::string text(const FormatArg& a)
    {
        if (a.kind() == FormatArg::Kind::NarrowText) return a.narrow().toStdString();
        if (a.kind() == FormatArg::Kind::WideText) return CodePage::ToSystem(a.wide()).toStdString();
        return std::string();
    }
    static std::string character(const FormatArg& a, bool narrow)
    {
        if (a.kind() == FormatArg::Kind::NarrowText)
            return a.narrow().isEmpty() ? std::string() : std::string(1, a.narrow()[0]);
        if (a.kind() == FormatArg::Kind::WideText)
            return a.wide().isEmpty() ? std::string() : CodePage::ToSystem(a.wide().left(1)).toStdString();
        // One wide character may take two bytes: U+3042 becomes 82 A0. The caller therefore
        // measures the returned string when it computes the fill.
        if (!narrow) {
            char16_t w = static_cast<char16_t>(a.asInt() & 0xFFFF);
            return CodePage::ToSystem(QStringView(&w, 1)).toStdString();
        }
        return std::string(1, static_cast<char>(a.asInt() & 0xFF));
    }
    static constexpr char kNull[] = "(null)";
};

// wideOut: whether %s/%c are wide by default (the wide functions).
template <typename Str, typename Ch>
Str run(const Ch* f, size_t n, std::span<const FormatArg> args, bool wideOut)
{
    Str out;
    out.reserve(n + 16);
    size_t next = 0;
    // Returns null once the arguments run out, and nothing is read past the span. Callers then use
    // 0 for numbers and stars, "(null)" for %s and nothing for %c.
    auto nextArg = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
    static const FormatArg kZero(0);
    size_t i = 0;
    while (i < n) {
        Ch c = f[i];
        // Going byte by byte also suits code page 932 text: its trail bytes start at 0x40, so 0x25
        // cannot be the second half of a character.
        if (c != '%') {
            out.push_back(static_cast<typename Str::value_type>(c));
            ++i;
            continue;
        }
        size_t start = i++;
        Spec s;
        for (; i < n; ++i) {
            Ch ch = f[i];
            if (ch == '-')
                s.left = true;
            else if (ch == '+')
                s.plus = true;
            else if (ch == ' ')
                s.space = true;
            else if (ch == '#')
                s.alt = true;
            else if (ch == '0')
                s.zero = true;
            else
                break;
        }
        // A star takes its argument before the value does, width first and precision second. A
        // negative width means left alignment with the absolute width.
        if (i < n && f[i] == '*') {
            const FormatArg* a = nextArg();
            int64_t w = a ? a->asInt() : 0;
            if (w < 0) {
                s.left = true;
                w = -w;
            }
            s.width = static_cast<int>(std::min<int64_t>(w, 1 << 20));
            ++i;
        } else {
            while (i < n && f[i] >= '0' && f[i] <= '9') {
                // The cap of 1 << 20 bounds the output and keeps the next multiplication by 10
                // within int, however many digits follow.
                s.width = std::min(s.width * 10 + (f[i] - '0'), 1 << 20);
                ++i;
            }
        }
        if (i < n && f[i] == '.') {
            ++i;
            // A point alone means precision 0, so %.f equals %.0f.
            s.precision = 0;
            if (i < n && f[i] == '*') {
                const FormatArg* a = nextArg();
                int64_t p = a ? a->asInt() : 0;
                // A negative star precision counts as not given, which restores the default of the
                // conversion.
                s.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, 1 << 20));
                ++i;
            } else {
                while (i < n && f[i] >= '0' && f[i] <= '9') {
                    s.precision = std::min(s.precision * 10 + (f[i] - '0'), 1 << 20);
                    ++i;
                }
            }
        }
        // Size prefixes.
        if (i < n) {
            Ch ch = f[i];
            if (ch == 'h') {
                ++i;
                s.bits = 16;
                s.textWidth = 1;
                if (i < n && f[i] == 'h') {
                    s.bits = 8;
                    ++i;
                }
            } else if (ch == 'l') {
                ++i;
                // A single l leaves bits at 32, since long has 32 bits on Windows. Only ll widens
                // the integer.
                s.textWidth = 2;
                if (i < n && f[i] == 'l') {
                    s.bits = 64;
                    ++i;
                }
            } else if (ch == 'w') {
                ++i;
                s.textWidth = 2;
            } else if (ch == 'L' || ch == 'j' || ch == 'z' || ch == 't') {
                ++i;
                s.bits = 64;
            } else if (ch == 'I') {
                ++i;
                s.bits = 64;
                if (i + 1 < n && f[i] == '6' && f[i + 1] == '4') {
                    i += 2;
                } else if (i + 1 < n && f[i] == '3' && f[i + 1] == '2') {
                    s.bits = 32;
                    i += 2;
                }
            }
        }
        if (i >= n) {
            // A format that ends inside a conversion prints it as it is.
            for (size_t k = start; k < n; ++k) out.push_back(static_cast<typename Str::value_type>(f[k]));
            break;
        }
        Ch conv = f[i++];
        // The switch tests the full unit, not this narrowed copy: U+0164 would narrow to 'd', but
        // it reaches the default case and prints as itself.
        s.conv = static_cast<char>(conv);
        std::string prefix;
        switch (conv) {
            case '%':
                out.push_back('%');
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                const FormatArg* a = nextArg();
                std::string body = formatInt(a ? *a : kZero, s, prefix);
                // An explicit precision switches the 0 flag off for integers: %08.3d of 5 gives
                // five spaces and "005".
                pad(out, prefix, body, s, s.precision < 0);
                break;
            }
            case 'p': {
                const FormatArg* a = nextArg();
                // Pointers print as 16 capital hex digits without 0x, so 0x1234 gives
                // "0000000000001234". The copy changes only how the digits are made; width and
                // alignment still come from s.
                Spec ps = s;
                ps.conv = 'X';
                ps.bits = 64;
                ps.precision = 16;
                ps.alt = false;
                std::string body = formatInt(a ? *a : kZero, ps, prefix);
                pad(out, std::string(), body, s, false);
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                const FormatArg* a = nextArg();
                double v = a ? a->asDouble() : 0.0;
                std::string body = formatFloat(v, s, prefix);
                // Infinity and NaN are filled with spaces even under the 0 flag: %05f gives "
                // inf".
                pad(out, prefix, body, s, std::isfinite(v));
                break;
            }
            case 'c':
            case 'C': {
                const FormatArg* a = nextArg();
                // Without a prefix, %c has the width of the output and %C the opposite one. h
                // forces narrow, l and w force wide.
                bool narrowChar = s.textWidth == 1 || (s.textWidth == 0 && ((conv == 'c') != wideOut));
                Str ch = a ? Traits<Str>::character(*a, narrowChar) : Str();
                size_t len = ch.size();
                size_t fill = s.width > 0 && static_cast<size_t>(s.width) > len ? s.width - len : 0;
                if (!s.left) out.append(fill, s.zero ? '0' : ' ');
                out += ch;
                if (s.left) out.append(fill, ' ');
                break;
            }
            case 's':
            case 'S':
            case 'Z': {
                const FormatArg* a = nextArg();
                Str text;
                if (!a || a->isNull())
                    text = Traits<Str>::kNull;
                else
                    text = Traits<Str>::text(*a);
                // Precision and width count units of the converted text: UTF-16 units in wide
                // output, bytes in 8-bit output.
                if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision))
                    text.resize(static_cast<size_t>(s.precision));
                size_t len = text.size();
                size_t fill = s.width > 0 && static_cast<size_t>(s.width) > len ? s.width - len : 0;
                // The 0 flag works on text too: %05s of "ab" gives "000ab".
                if (!s.left) out.append(fill, s.zero ? '0' : ' ');
                out += text;
                if (s.left) out.append(fill, ' ');
                break;
            }
            // The argument is still consumed, so the conversions after it keep matching their own
            // arguments.
            case 'n':
                nextArg();  // never written through: a format must not store anything
                break;
            default:
                // Unknown conversion: the runtime prints the character itself.
                out.push_back(static_cast<typename Str::value_type>(conv));
                break;
        }
    }
    return out;
}

}  // namespace

QString TextFormatV(QStringView format, std::span<const FormatArg> args)
{
    // The length comes from the view, so a null unit inside the format is copied like other text.
    std::u16string r = run<std::u16string>(format.utf16(), static_cast<size_t>(format.size()), args, true);
    return QString::fromStdU16String(r);
}

QByteArray TextFormat8V(const char* format, std::span<const FormatArg> args)
{
    // strlen needs a real string, so a null format gives an empty result here. The format ends at
    // its first null byte.
    if (!format) return QByteArray();
    std::string r = run<std::string>(format, std::strlen(format), args, false);
    return QByteArray(r.data(), static_cast<qsizetype>(r.size()));
}
