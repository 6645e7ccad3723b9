/*
 * Implements OLE DECIMAL conversion, arithmetic, rounding and comparison on a 96-bit magnitude
 * with a sign and a power-of-ten scale of 0 to 28. Most operations widen the magnitudes to 256
 * bits, compute exactly and let Normalize round the result back to 96 bits, dropping fraction
 * digits half to even. Results go through an out pointer and are stored only on success, after the
 * inputs have been read, so an arithmetic call may write over its own operand. Failures come back
 * as HRESULT codes.
 */
#include "util/core/zu_decimal.h"

#include <charconv>
#include <cmath>
#include <string>
#include <cstring>

namespace {

using u128 = unsigned __int128;

// Unsigned 256-bit integer: room for a 96-bit magnitude times 10^28 and for
// the 192-bit product of two magnitudes.
struct U256 {
    // Limbs run from least to most significant; a DECIMAL fills w[0] and the lower half of w[1].
    uint64_t w[4] = {0, 0, 0, 0};

    static U256 FromDec(const DECIMAL& d)
    {
        U256 r;
        r.w[0] = d.Lo64;
        r.w[1] = d.Hi32;
        return r;
    }
    static U256 FromU64(uint64_t v)
    {
        U256 r;
        r.w[0] = v;
        return r;
    }
    bool IsZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    bool Fits96() const { return w[3] == 0 && w[2] == 0 && (w[1] >> 32) == 0; }
    bool IsOdd() const { return (w[0] & 1) != 0; }

    // Returns false when the product does not fit.
    bool MulSmall(uint64_t m)
    {
        u128 carry = 0;
        for (auto& x : w) {
            // Product plus carry cannot overflow 128 bits: (2^64-1)^2 + (2^64-1) is below 2^128.
            const u128 t = u128(x) * m + carry;
            x = uint64_t(t);
            carry = t >> 64;
        }
        return carry == 0;
    }
    // On false the value is already partly multiplied and must not be used further.
    bool MulPow10(int n)
    {
        for (; n > 0; --n)
            if (!MulSmall(10)) return false;
        return true;
    }
    // Long division from the top limb down, returning the remainder: 123 divided by 10 leaves 12
    // and returns 3. The running remainder is below d, so each partial quotient fits in 64 bits.
    uint64_t DivSmall(uint64_t d)
    {
        u128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const u128 cur = (rem << 64) | w[i];
            w[i] = uint64_t(cur / d);
            rem = cur % d;
        }
        return uint64_t(rem);
    }
    void AddSmall(uint64_t v)
    {
        for (auto& x : w) {
            const uint64_t old = x;
            x += v;
            // A sum that did not wrap ends the carry; a wrapped limb passes 1 to the next.
            if (x >= old) return;
            v = 1;
        }
    }
    void Add(const U256& o)
    {
        u128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const u128 t = u128(w[i]) + o.w[i] + carry;
            w[i] = uint64_t(t);
            carry = t >> 64;
        }
    }
    void Sub(const U256& o)  // requires *this >= o
    {
        uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const uint64_t a = w[i];
            const uint64_t b = o.w[i];
            w[i] = a - b - borrow;
            // With equal limbs the incoming borrow alone makes the difference negative, so it has
            // to be passed on.
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
        }
    }
    static int Compare(const U256& a, const U256& b)
    {
        for (int i = 3; i >= 0; --i) {
            if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
        }
        return 0;
    }
    static U256 Mul96(const U256& a, const U256& b)
    {
        // Both operands hold at most 96 bits: two 64-bit limbs each.
        U256 r;
        for (int i = 0; i < 2; ++i) {
            u128 carry = 0;
            for (int j = 0; j < 2; ++j) {
                // Even with all parts at their maximum this sum is exactly 2^128-1, so it cannot
                // overflow.
                const u128 t = u128(a.w[i]) * b.w[j] + r.w[i + j] + carry;
                r.w[i + j] = uint64_t(t);
                carry = t >> 64;
            }
            // Row i is the first to reach limb i + 2, which is still zero, so this addition cannot
            // carry.
            r.w[i + 2] += uint64_t(carry);
        }
        return r;
    }
};

// Divides by 10^n and rounds half to even; the remainders of all but the
// last division only decide ties.
void DivPow10Round(U256& v, int n)
{
    if (n <= 0) return;
    bool sticky = false;
    uint64_t digit = 0;
    for (int i = 0; i < n; ++i) {
        if (digit != 0) sticky = true;
        digit = v.DivSmall(10);
    }
    if (digit > 5 || (digit == 5 && (sticky || v.IsOdd()))) v.AddSmall(1);
}

// Brings an exact magnitude with a scale (possibly above 28, possibly too
// wide) into a DECIMAL by dropping as few digits as needed.
HRESULT Normalize(U256 mag, int scale, bool negative, DECIMAL* out)
{
    // A negative scale stands for zeros to append: 5 with scale -3 becomes 5000 with scale 0.
    // Integer digits cannot be dropped, so a result that is too wide is an overflow.
    if (scale < 0) {
        if (!mag.MulPow10(-scale) || !mag.Fits96()) return kDISP_E_OVERFLOW;
        scale = 0;
    }
    int drop = scale > kDECIMAL_MAX_SCALE ? scale - kDECIMAL_MAX_SCALE : 0;
    for (;;) {
        // Each trial divides a fresh copy, so mag keeps all its digits for the single rounding
        // below. The search ends when the value fits or no fraction digits remain to drop.
        U256 t = mag;
        // Truncated division tells whether dropping `drop` digits suffices.
        for (int i = 0; i < drop; ++i) t.DivSmall(10);
        if (t.Fits96() || drop >= scale) break;
        ++drop;
    }
    if (drop > scale) return kDISP_E_OVERFLOW;
    DivPow10Round(mag, drop);
    scale -= drop;
    if (!mag.Fits96()) {
        // Rounding carried into bit 96: one digit more.
        if (scale == 0) return kDISP_E_OVERFLOW;
        DivPow10Round(mag, 1);
        --scale;
    }
    if (!mag.Fits96()) return kDISP_E_OVERFLOW;
    DECIMAL d;
    d.scale = static_cast<uint8_t>(scale);
    // A result of zero never carries the sign, even when a tiny negative value was rounded away.
    d.sign = negative && !mag.IsZero() ? kDECIMAL_NEG : 0;
    d.Lo64 = mag.w[0];
    d.Hi32 = static_cast<uint32_t>(mag.w[1]);
    *out = d;
    return kS_OK;
}

bool IsNeg(const DECIMAL& d) { return (d.sign & kDECIMAL_NEG) != 0; }

// Only the top bit of the sign byte may be set. The scale bound also keeps the aligned magnitudes
// within 256 bits.
bool Valid(const DECIMAL& d) { return d.scale <= kDECIMAL_MAX_SCALE && (d.sign & 0x7F) == 0; }

// Powers up to 1e22 are exact doubles, which the fast path of ToR8 depends on; the larger ones are
// the nearest doubles.
const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                         1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27,
                         1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40};

// Rounds a non-negative double below 2^63 half to even.
uint64_t RoundHalfEven(double v)
{
    uint64_t m = static_cast<uint64_t>(v);
    const double frac = v - static_cast<double>(m);
    if (frac > 0.5 || (frac == 0.5 && (m & 1))) ++m;
    return m;
}

// Shared by FromR8 and FromR4: scale the value to `digits` significant
// digits in double arithmetic, round to an integer and strip trailing zeros,
// as the OLE conversion does.
HRESULT FromBinary(double input, int digits, DECIMAL* out)
{
    uint64_t bits;
    std::memcpy(&bits, &input, sizeof bits);
    // The offset is chosen so that the magnitude lies below 2^exp and at or above 2^(exp-1) for
    // normal values; 1.0 gives exp 1.
    const int exp = int((bits >> 52) & 0x7FF) - 1022;
    // Such values are below 2^-95, about 2.5e-29, which is less than half of the smallest DECIMAL
    // step. Zero and subnormals also end here.
    if (exp < -94) {
        *out = DECIMAL{};
        return kS_OK;
    }
    // Values of 2^96 and above exceed the magnitude; infinities and NaN have the largest exponent
    // and are rejected here too.
    if (exp > 96) return kDISP_E_OVERFLOW;
    const bool negative = input < 0;
    double dbl = std::fabs(input);
    const double top = kPow10[digits];      // 10^digits
    const double low = kPow10[digits - 1];  // 10^(digits-1)
    // Largest power of ten the value may have: exp * log10(2), in 16.16.
    int power = (digits - 1) - ((exp * 19728) >> 16);
    if (power >= 0) {
        if (power > kDECIMAL_MAX_SCALE) power = kDECIMAL_MAX_SCALE;
        dbl *= kPow10[power];
    } else if (power != -1 || dbl >= top) {
        dbl /= kPow10[-power];
    } else {
        power = 0;
    }
    // The power estimate may also fall one short: 8 with 15 digits is first scaled to 8e13, below
    // 1e14, and is multiplied once more to keep full precision.
    if (dbl < low && power < kDECIMAL_MAX_SCALE) {
        dbl *= 10;
        ++power;
    }
    uint64_t mant = RoundHalfEven(dbl);
    if (mant == 0) {
        *out = DECIMAL{};
        return kS_OK;
    }
    // The value was divided to reach the digit count, so the zeros go back in: 1e20 becomes 1e14
    // with power -6 and is then multiplied by 10^6.
    if (power < 0) {
        U256 m = U256::FromU64(mant);
        if (!m.MulPow10(-power) || !m.Fits96()) return kDISP_E_OVERFLOW;
        DECIMAL d;
        d.sign = negative ? kDECIMAL_NEG : 0;
        d.Lo64 = m.w[0];
        d.Hi32 = uint32_t(m.w[1]);
        *out = d;
        return kS_OK;
    }
    // Strip trailing zeros, never more than the digits below the first.
    int lmax = std::min(power, digits - 1);
    // Steps of 8, 4, 2 and 1 can remove any count up to 15 with four tests, and lmax is at most
    // 14. It also stops the scale from falling below zero.
    for (int step : {8, 4, 2, 1}) {
        if (lmax < step) continue;
        const uint64_t den = static_cast<uint64_t>(kPow10[step]);
        if (mant % den == 0) {
            mant /= den;
            power -= step;
            lmax -= step;
        }
    }
    DECIMAL d;
    d.scale = static_cast<uint8_t>(power);
    d.sign = negative ? kDECIMAL_NEG : 0;
    d.Lo64 = mant;
    *out = d;
    return kS_OK;
}

// Magnitudes of a and b brought to the larger scale.
int Align(const DECIMAL& a, const DECIMAL& b, U256& ma, U256& mb)
{
    ma = U256::FromDec(a);
    mb = U256::FromDec(b);
    const int scale = std::max(a.scale, b.scale);
    ma.MulPow10(scale - a.scale);
    mb.MulPow10(scale - b.scale);
    return scale;
}

// Subtraction is addition with the sign of b flipped. Equal signs add the magnitudes and keep the
// sign.
HRESULT AddSigned(const DECIMAL& a, const DECIMAL& b, bool negateB, DECIMAL* out)
{
    if (!Valid(a) || !Valid(b)) return kE_INVALIDARG;
    U256 ma, mb;
    const int scale = Align(a, b, ma, mb);
    const bool na = IsNeg(a);
    const bool nb = IsNeg(b) != negateB;
    if (na == nb) {
        ma.Add(mb);
        return Normalize(ma, scale, na, out);
    }
    // The magnitudes are unsigned, so the smaller is taken from the larger and the larger one's
    // sign wins. 1.5 - 2.25 compares 150 with 225 and gives 75 with the negative sign, that is
    // -0.75.
    if (U256::Compare(ma, mb) >= 0) {
        ma.Sub(mb);
        return Normalize(ma, scale, na, out);
    }
    mb.Sub(ma);
    return Normalize(mb, scale, nb, out);
}

// Removes the fraction; `up` adds one to the magnitude when a fraction was
// removed.
HRESULT Truncate(const DECIMAL& a, bool awayWhenNegative, DECIMAL* out)
{
    if (!Valid(a)) return kE_INVALIDARG;
    U256 m = U256::FromDec(a);
    bool fraction = false;
    for (int i = 0; i < a.scale; ++i)
        if (m.DivSmall(10) != 0) fraction = true;
    // Turns truncation into rounding down for Int: -2.5 becomes -3, while Fix gives -2. A fraction
    // of zeros only, as in -2.0, adds nothing.
    if (fraction && awayWhenNegative && IsNeg(a)) m.AddSmall(1);
    return Normalize(m, 0, IsNeg(a), out);
}

}  // namespace

namespace ZuDecimal {

HRESULT FromUI8(uint64_t v, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    *out = DECIMAL{};
    out->Lo64 = v;
    return kS_OK;
}

HRESULT FromI8(int64_t v, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no
    // int64_t form.
    const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    *out = DECIMAL{};
    out->Lo64 = mag;
    out->sign = v < 0 ? kDECIMAL_NEG : 0;
    return kS_OK;
}

HRESULT FromI4(int32_t v, DECIMAL* out) { return FromI8(v, out); }
HRESULT FromUI4(uint32_t v, DECIMAL* out) { return FromUI8(v, out); }
// True becomes -1, the Automation value of VARIANT_TRUE.
HRESULT FromBool(bool v, DECIMAL* out) { return FromI8(v ? -1 : 0, out); }

HRESULT FromR8(double v, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    // Fifteen significant digits hide binary noise: the double sum of 0.1 and 0.2 becomes 0.3.
    return FromBinary(v, 15, out);
}

HRESULT FromR4(float v, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    // A float carries about seven decimal digits; using 15 would expose the tail of its binary
    // form.
    return FromBinary(static_cast<double>(v), 7, out);
}

HRESULT FromCy(int64_t cy, DECIMAL* out)
{
    DECIMAL d;
    const HRESULT hr = FromI8(cy, &d);
    if (hr != kS_OK) return hr;
    // A currency integer counts ten-thousandths: 12345 becomes 1.2345. The scale stays 4 even when
    // the last digits are zeros.
    d.scale = 4;
    *out = d;
    return kS_OK;
}

// Accepts surrounding blanks, one sign, digits with at most one point, and an exponent. Forms such
// as .5 and 5. pass; a text without digits or with anything left over is a type mismatch.
HRESULT FromStr(const QString& text, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    const QString s = text.trimmed();
    int i = 0;
    const int n = int(s.size());
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    U256 mag;
    int scale = 0;
    int digits = 0;
    bool point = false;
    int dropped = 0;  // integer digits beyond what 256 bits may hold
    bool stickyTail = false;
    int roundDigit = -1;  // first digit not kept, for rounding
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') break;
        ++digits;
        const int dv = c.unicode() - u'0';
        if (mag.w[3] >> 56) {
            // 256 bits are ample for 29 digits plus 28 of scale; further
            // digits only round.
            if (roundDigit < 0)
                roundDigit = dv;
            else if (dv != 0)
                stickyTail = true;
            if (!point) ++dropped;
            continue;
        }
        // The test above keeps mag below 2^248, so ten times it plus a digit still fits and the
        // result needs no check.
        mag.MulSmall(10);
        mag.AddSmall(uint64_t(dv));
        if (point) ++scale;
    }
    if (digits == 0) return kDISP_E_TYPEMISMATCH;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) {
            eneg = s[i] == u'-';
            ++i;
        }
        int e = 0;
        int edigits = 0;
        // The exponent saturates at 10000, so a long run of digits cannot overflow the int.
        for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i, ++edigits)
            e = std::min(e * 10 + (s[i].unicode() - u'0'), 10000);
        if (edigits == 0) return kDISP_E_TYPEMISMATCH;
        // A positive exponent lowers the scale: 1.5e3 is 15 with scale 1 - 3 = -2, which Normalize
        // expands to 1500.
        scale += eneg ? e : -e;
    }
    if (i != n) return kDISP_E_TYPEMISMATCH;
    if (roundDigit > 5 || (roundDigit == 5 && (stickyTail || mag.IsOdd()))) mag.AddSmall(1);
    // Each integer digit left out made the magnitude ten times too small, and a lower scale makes
    // up for it.
    scale -= dropped;
    // A magnitude of 256 bits has at most 78 digits, so at this scale the value is far below the
    // smallest DECIMAL step.
    if (scale > 10000) {
        *out = DECIMAL{};
        return kS_OK;
    }
    return Normalize(mag, scale, negative, out);
}

HRESULT ToR8(const DECIMAL& d, double* out)
{
    if (!out || !Valid(d)) return kE_INVALIDARG;
    // The nearest double. Fast path: a mantissa and a power of ten that are
    // both exact doubles need one correctly rounded division.
    double v;
    if (d.Hi32 == 0 && d.Lo64 <= (uint64_t(1) << 53) && d.scale <= 22) {
        v = double(d.Lo64) / kPow10[d.scale];
    } else {
        // The slow path writes the magnitude as digits with an exponent, such as 12345e-2, and
        // lets from_chars choose the nearest double. A 96-bit number has at most 29 digits, so the
        // buffer suffices.
        U256 m = U256::FromDec(d);
        char buf[48];
        char* p = buf + sizeof buf;
        do {
            *--p = char('0' + m.DivSmall(10));
        } while (!m.IsZero());
        const std::string text = std::string(p, buf + sizeof buf) + "e-" + std::to_string(d.scale);
        v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
    }
    *out = IsNeg(d) ? -v : v;
    return kS_OK;
}

HRESULT ToI8(const DECIMAL& d, int64_t* out)
{
    if (!out || !Valid(d)) return kE_INVALIDARG;
    U256 m = U256::FromDec(d);
    // Fractions round half to even rather than being cut: 2.5 becomes 2 and 3.5 becomes 4.
    DivPow10Round(m, d.scale);
    if (m.w[3] || m.w[2] || m.w[1]) return kDISP_E_OVERFLOW;
    const uint64_t mag = m.w[0];
    if (IsNeg(d)) {
        // The negative range reaches one further than the positive one, so a magnitude of 2^63 is
        // valid only with the sign set.
        if (mag > (uint64_t(1) << 63)) return kDISP_E_OVERFLOW;
        *out = mag == (uint64_t(1) << 63) ? INT64_MIN : -int64_t(mag);
    } else {
        if (mag > uint64_t(INT64_MAX)) return kDISP_E_OVERFLOW;
        *out = int64_t(mag);
    }
    return kS_OK;
}

HRESULT ToI4(const DECIMAL& d, int32_t* out)
{
    if (!out) return kE_INVALIDARG;
    int64_t v = 0;
    const HRESULT hr = ToI8(d, &v);
    if (hr != kS_OK) return hr;
    // The range is tested after rounding: 2147483647.4 fits, but 2147483647.5 rounds to the even
    // 2147483648 and overflows.
    if (v < INT32_MIN || v > INT32_MAX) return kDISP_E_OVERFLOW;
    *out = int32_t(v);
    return kS_OK;
}

HRESULT ToStr(const DECIMAL& d, QString* out)
{
    if (!out || !Valid(d)) return kE_INVALIDARG;
    U256 m = U256::FromDec(d);
    QString digits;
    while (!m.IsZero()) digits.prepend(QChar(u'0' + int(m.DivSmall(10))));
    int scale = d.scale;
    // Trailing zeros of the fraction are not shown.
    while (scale > 0 && digits.endsWith(u'0')) {
        digits.chop(1);
        --scale;
    }
    // Zero has produced no digits at all, and it is shown without a sign or fraction whatever its
    // scale and sign bit are.
    if (digits.isEmpty()) {
        *out = QStringLiteral("0");
        return kS_OK;
    }
    // Pads so that one digit stands before the point: 5 with scale 3 becomes 0005 and then 0.005.
    if (digits.size() <= scale) digits.prepend(QString(scale - digits.size() + 1, u'0'));
    if (scale > 0) digits.insert(digits.size() - scale, u'.');
    if (IsNeg(d)) digits.prepend(u'-');
    *out = digits;
    return kS_OK;
}

HRESULT Add(const DECIMAL& a, const DECIMAL& b, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    return AddSigned(a, b, false, out);
}

HRESULT Sub(const DECIMAL& a, const DECIMAL& b, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    return AddSigned(a, b, true, out);
}

HRESULT Mul(const DECIMAL& a, const DECIMAL& b, DECIMAL* out)
{
    if (!out || !Valid(a) || !Valid(b)) return kE_INVALIDARG;
    // The full product of up to 192 bits is kept, with a scale of up to 56, so Normalize rounds
    // only once. 1.5 times 2.25 is 15 * 225 = 3375 with scale 3.
    const U256 p = U256::Mul96(U256::FromDec(a), U256::FromDec(b));
    return Normalize(p, a.scale + b.scale, IsNeg(a) != IsNeg(b), out);
}

HRESULT Div(const DECIMAL& a, const DECIMAL& b, DECIMAL* out)
{
    if (!out || !Valid(a) || !Valid(b)) return kE_INVALIDARG;
    const u128 divisor = (u128(b.Hi32) << 64) | b.Lo64;
    if (divisor == 0) return kDISP_E_DIVBYZERO;
    const u128 dividend = (u128(a.Hi32) << 64) | a.Lo64;
    const u128 max96 = (u128(1) << 96) - 1;
    // This may be negative. For 1 / 0.25 it is -2 with quotient 0 and remainder 1; two more digits
    // bring the scale to 0 and the quotient to 4.
    int scale = int(a.scale) - int(b.scale);
    u128 quo = dividend / divisor;
    u128 rem = dividend % divisor;
    // Take digits while the remainder is not zero, the scale allows one more
    // and the quotient stays within 96 bits; a negative scale must reach 0.
    while (rem != 0 || scale < 0) {
        if (scale >= kDECIMAL_MAX_SCALE) break;
        // Remainder and quotient both stay below 2^96, so ten times either still fits in 128 bits.
        const u128 r10 = rem * 10;
        const u128 next = quo * 10 + r10 / divisor;
        if (quo > max96 / 10 || next > max96) {
            // Below scale 0 the digits still due are integer digits, so stopping here would give a
            // wrong magnitude instead of a rounded one.
            if (scale < 0) return kDISP_E_OVERFLOW;
            break;
        }
        quo = next;
        rem = r10 % divisor;
        ++scale;
    }
    if (rem != 0) {
        // Twice the remainder against the divisor tells whether the rest is above, below or
        // exactly half; a tie goes to the even quotient.
        const u128 twice = rem * 2;
        if (twice > divisor || (twice == divisor && (quo & 1))) ++quo;
    }
    U256 m;
    m.w[0] = uint64_t(quo);
    m.w[1] = uint64_t(quo >> 64);
    return Normalize(m, scale, IsNeg(a) != IsNeg(b), out);
}

HRESULT Abs(const DECIMAL& a, DECIMAL* out)
{
    if (!out || !Valid(a)) return kE_INVALIDARG;
    *out = a;
    out->sign = 0;
    return kS_OK;
}

HRESULT Neg(const DECIMAL& a, DECIMAL* out)
{
    if (!out || !Valid(a)) return kE_INVALIDARG;
    *out = a;
    // Zero gets its sign bit flipped as well; Cmp and ToStr disregard the sign of a zero.
    out->sign ^= kDECIMAL_NEG;
    return kS_OK;
}

HRESULT Fix(const DECIMAL& a, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    return Truncate(a, false, out);
}

HRESULT Int(const DECIMAL& a, DECIMAL* out)
{
    if (!out) return kE_INVALIDARG;
    return Truncate(a, true, out);
}

// Ties go to even: 2.345 to two decimals is 2.34. Asking for as many decimals as the value has, or
// more, copies it without adding zeros.
HRESULT Round(const DECIMAL& a, int decimals, DECIMAL* out)
{
    if (!out || !Valid(a) || decimals < 0) return kE_INVALIDARG;
    if (decimals >= a.scale) {
        *out = a;
        return kS_OK;
    }
    U256 m = U256::FromDec(a);
    DivPow10Round(m, a.scale - decimals);
    return Normalize(m, decimals, IsNeg(a), out);
}

// Zeros count as sign 0 whatever their sign bit, and different signs settle the order at once.
// Scales do not matter: 1.5 and 1.50 align to the same magnitude and compare equal.
int Cmp(const DECIMAL& a, const DECIMAL& b)
{
    U256 ma, mb;
    Align(a, b, ma, mb);
    const bool za = ma.IsZero();
    const bool zb = mb.IsZero();
    const int sa = za ? 0 : (IsNeg(a) ? -1 : 1);
    const int sb = zb ? 0 : (IsNeg(b) ? -1 : 1);
    if (sa != sb) return sa < sb ? kVARCMP_LT : kVARCMP_GT;
    int c = U256::Compare(ma, mb);
    // Among negative values the larger magnitude is the smaller number.
    if (sa < 0) c = -c;
    return c < 0 ? kVARCMP_LT : (c > 0 ? kVARCMP_GT : kVARCMP_EQ);
}

int CmpR8(const DECIMAL& a, double b)
{
    DECIMAL db;
    // The double is first cut to 15 significant digits, so a decimal 0.3 equals the double sum of
    // 0.1 and 0.2. Doubles beyond the DECIMAL range are compared as doubles instead.
    if (FromR8(b, &db) == kS_OK) return Cmp(a, db);
    double da = 0;
    ToR8(a, &da);
    return da < b ? kVARCMP_LT : (da > b ? kVARCMP_GT : kVARCMP_EQ);
}

}  // namespace ZuDecimal
