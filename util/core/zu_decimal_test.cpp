/*
 * Checks decimal conversion, arithmetic, comparison and rounding against fixed tables and single
 * cases. In the arithmetic tests the operands enter as text through Dec, pass through the
 * operation and come back as text through Str, so an error in either conversion shows up there
 * too. Doubles go through RoundTrip or straight into FromR8. The tests share no state; inside a
 * test a failed ASSERT ends it, while a failed EXPECT lets the remaining rows run.
 */
#include "util/core/zu_decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A parse failure is recorded without stopping the caller, because EXPECT is not fatal. The test
// then goes on with whatever FromStr left in the default-constructed zero, and the streamed text
// tells which operand was bad.
DECIMAL Dec(const char* text)
{
    DECIMAL d;
    EXPECT_EQ(ZuDecimal::FromStr(QString::fromLatin1(text), &d), kS_OK) << text;
    return d;
}

QString Str(const DECIMAL& d)
{
    QString s;
    EXPECT_EQ(ZuDecimal::ToStr(d, &s), kS_OK);
    return s;
}

// Goes to DECIMAL and back, so a match needs two things: FromR8 kept the right digits, and ToR8
// found the double nearest to them.
double RoundTrip(double x)
{
    DECIMAL d;
    EXPECT_EQ(ZuDecimal::FromR8(x, &d), kS_OK) << x;
    double r = 0;
    EXPECT_EQ(ZuDecimal::ToR8(d, &r), kS_OK);
    return r;
}

TEST(ZuDecimal, LayoutIsTheStoredSixteenBytes)
{
    DECIMAL d;
    d.scale = 3;
    d.sign = kDECIMAL_NEG;
    d.Hi32 = 0x11223344u;
    d.Lo64 = 0x5566778899AABBCCull;
    unsigned char b[16];
    // Copying the raw bytes, instead of comparing fields, also catches reordered members or
    // padding.
    std::memcpy(b, &d, 16);
    // The bytes are in little-endian order: Hi32 0x11223344 appears as 44 33 22 11 at offsets 4 to
    // 7, ahead of Lo64 at 8 to 15.
    const unsigned char want[16] = {0,    0,    3,    0x80, 0x44, 0x33, 0x22, 0x11,
                                    0xCC, 0xBB, 0xAA, 0x99, 0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(b, want, 16), 0);
}

// Expected values: Python, float('%.15g' % x), or for values that need a
// scale beyond 28, Decimal(x).quantize(Decimal('1e-28'), ROUND_HALF_EVEN).
TEST(ZuDecimal, FromR8KeepsFifteenDigitsWithinScale28)
{
    // Whichever limit bites first decides the last digit kept. 3513832622193.444 loses its
    // sixteenth digit, while -9.769444537865629e-25 is about 9769.44 units of 1e-28, so only four
    // digits remain: -9.769e-25.
    const struct {
        double in;
        double want;
    } cases[] = {
        {-6.138202783485915e-15, -6.1382027834859e-15},
        {-9.493644816588818e-29, -1e-28},
        {-2.978017346756615e-29, -0.0},
        {-1.1579598716905159e-09, -1.15795987169052e-09},
        {-0.0029497861778411206, -0.00294978617784112},
        {-9.769444537865629e-25, -9.769e-25},
        {-0.08148891142562198, -0.081488911425622},
        {-3.178690244800592e-12, -3.17869024480059e-12},
        {3513832622193.444, 3513832622193.44},
        {0.0006062919232142271, 0.000606291923214227},
        {8.597431343235556, 8.59743134323556},
        {-249594.87689379597, -249594.876893796},
        {5.1436762605896055e-06, 5.14367626058961e-06},
        {6.891289933434012e-08, 6.89128993343401e-08},
        {-1.8441785240440677e-18, -1.844178524e-18},
        {8.4168068777204e-19, 8.416806878e-19},
        {16450284292763.28, 16450284292763.3},
        {-5.223424920597113e+18, -5.22342492059711e+18},
        {2.69094350644287e-23, 2.69094e-23},
        {-2.699844249141962e-06, -2.69984424914196e-06},
        {2.5861832565945478e-27, 2.6e-27},
        {1.8718407736094098e-13, 1.87184077360941e-13},
        {-6.103118317468309e-08, -6.10311831746831e-08},
        {-3.075294903240897e-08, -3.0752949032409e-08},
        {0.30000000000000004, 0.3},
        {7.000000000000001, 7.0},
        {0.3333333333333333, 0.333333333333333},
        {6.666666666666667e-06, 6.66666666666667e-06},
        {123456.78901234567, 123456.789012346},
        {-2.675, -2.675},
        {333333333333333.3, 333333333333333.0},
        {2.9999999999999996, 3.0},
        {1.234e-27, 1.2e-27},
        {7.9e+28, 7.9e+28},
        {-7.9e+28, -7.9e+28},
        {4.9e-29, 0.0},
    };
    // The comparison is exact, with no tolerance. Since -0.0 == 0.0 in doubles, the row that wants
    // -0.0 accepts a zero of either sign.
    for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.in), c.want) << c.in;
}

// Exact ties at the fifteenth digit round half to even (Python:
// Decimal(x).quantize(..., ROUND_HALF_EVEN)). The conversion scales in
// double arithmetic, as the OLE function does: 0.1234567890123455 * 1e15 is
// exactly 123456789012345.5 in doubles (Python: x * 1e15), so it rounds up
// although the exact binary value lies just below the tie.
TEST(ZuDecimal, FromR8TiesAndTheTopOfTheRange)
{
    // The first two rows differ only in the parity of the fifteenth digit: ...455 is a tie after
    // an odd 5 and goes up to ...460, ...445 is a tie after an even 4 and stays at ...440. The
    // wanted values are text, so the digits are checked without a second trip through double.
    const struct {
        double in;
        const char* want;
    } cases[] = {
        {1234567890123455.0, "1234567890123460"},
        {1234567890123445.0, "1234567890123440"},
        {-1234567890123455.0, "-1234567890123460"},
        {4503599627370497.5, "4503599627370500"},
        {0.1234567890123455, "0.123456789012346"},
        // The largest double below 2^96 still fits; 2^96 overflows.
        {79228162514264328797450928128.0, "79228162514264300000000000000"},
    };
    for (const auto& c : cases) {
        DECIMAL d;
        ASSERT_EQ(ZuDecimal::FromR8(c.in, &d), kS_OK) << c.in;
        EXPECT_EQ(Str(d), QString::fromLatin1(c.want)) << c.in;
    }
    DECIMAL d;
    EXPECT_EQ(ZuDecimal::FromR8(79228162514264337593543950336.0, &d), kDISP_E_OVERFLOW);
}

TEST(ZuDecimal, FromR8Limits)
{
    DECIMAL d;
    // A marker value: if a failing conversion wrote to its output, the byte comparison with the
    // copy in the loop would notice.
    d.Lo64 = 77;
    const DECIMAL before = d;
    // 7.93e28 lies just above 2^96, about 7.9228e28, so it tests the limit closely; the others are
    // far outside or not finite.
    for (double bad : {7.93e28, -1e29, double(INFINITY), double(NAN)}) {
        EXPECT_EQ(ZuDecimal::FromR8(bad, &d), kDISP_E_OVERFLOW) << bad;
        EXPECT_EQ(std::memcmp(&d, &before, 16), 0);
    }
    // Negative zero becomes a plain zero.
    ASSERT_EQ(ZuDecimal::FromR8(-0.0, &d), kS_OK);
    EXPECT_EQ(d.sign, 0);
    // d still held 77 before this conversion, so a zero here also shows that the magnitude was
    // overwritten.
    EXPECT_EQ(d.Lo64, 0u);
    // 0.5 is kept as 5 with scale 1 (trailing zeros stripped).
    ASSERT_EQ(ZuDecimal::FromR8(0.5, &d), kS_OK);
    EXPECT_EQ(d.Lo64, 5u);
    EXPECT_EQ(d.scale, 1);
    // The scale cannot be negative, so a large double needs its zeros in the magnitude itself.
    ASSERT_EQ(ZuDecimal::FromR8(1.5e20, &d), kS_OK);
    EXPECT_EQ(Str(d), "150000000000000000000");
}

// Expected values from Python's decimal module: the exact result rounded
// half to even to the largest scale <= 28 whose magnitude fits 96 bits.
TEST(ZuDecimal, AddAndDivideAgainstPythonDecimal)
{
    // The largest magnitude is 79228162514264337593543950335. Near it there is no room for a
    // decimal digit, so adding 0.5 is a tie at scale 0: ...334 is even and stays, ...333 goes up
    // to ...334. Products are cut at scale 28 instead: 1e-14 times 1.5e-14 is 1.5 units of 1e-28
    // and becomes 2, and 1e-32 becomes 0.
    const struct {
        const char* a;
        char op;
        const char* b;
        const char* want;  // null: overflow
    } cases[] = {
        {"1", '/', "3", "0.3333333333333333333333333333"},
        {"2", '/', "3", "0.6666666666666666666666666667"},
        {"79228162514264337593543950335", '/', "10", "7922816251426433759354395033.5"},
        {"1", '/', "7", "0.1428571428571428571428571429"},
        {"-5", '/', "8", "-0.625"},
        {"10.00", '/', "2", "5"},
        {"1", '/', "0.3", "3.3333333333333333333333333333"},
        {"79228162514264337593543950334", '+', "0.5", "79228162514264337593543950334"},
        {"79228162514264337593543950333", '+', "0.5", "79228162514264337593543950334"},
        {"1", '+', "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
        {"79228162514264337593543950335", '+', "1", nullptr},
        {"0.1", '+', "-0.3", "-0.2"},
        {"1.5", '+', "-1.5", "0"},
        {"79228162514264337593543950335", '+', "-0.5", "79228162514264337593543950334"},
        {"-79228162514264337593543950335", '-', "1", nullptr},
        {"1.25", '*', "-0.2", "-0.25"},
        {"0.0000000000000001", '*', "0.0000000000000001", "0"},
        {"0.00000000000001", '*', "0.00000000000005", "0.0000000000000000000000000005"},
        {"0.00000000000001", '*', "0.000000000000015", "0.0000000000000000000000000002"},
        {"79228162514264337593543950335", '*', "1.1", nullptr},
    };
    for (const auto& c : cases) {
        DECIMAL r;
        HRESULT hr = 0;
        switch (c.op) {
            case '+':
                hr = ZuDecimal::Add(Dec(c.a), Dec(c.b), &r);
                break;
            case '-':
                hr = ZuDecimal::Sub(Dec(c.a), Dec(c.b), &r);
                break;
            case '*':
                hr = ZuDecimal::Mul(Dec(c.a), Dec(c.b), &r);
                break;
            default:
                hr = ZuDecimal::Div(Dec(c.a), Dec(c.b), &r);
                break;
        }
        // An overflow row has no result to compare, so the loop must skip the success checks
        // below.
        if (!c.want) {
            EXPECT_EQ(hr, kDISP_E_OVERFLOW) << c.a << c.op << c.b;
            continue;
        }
        ASSERT_EQ(hr, kS_OK) << c.a << c.op << c.b;
        EXPECT_EQ(Str(r), QString::fromLatin1(c.want)) << c.a << c.op << c.b;
    }
    // The divisor is a zero written with three decimals: the zero check must look at the
    // magnitude, whatever the scale.
    DECIMAL r;
    EXPECT_EQ(ZuDecimal::Div(Dec("1"), Dec("0.000"), &r), kDISP_E_DIVBYZERO);
}

TEST(ZuDecimal, CompareAcrossScalesAndSigns)
{
    EXPECT_EQ(ZuDecimal::Cmp(Dec("1.50"), Dec("1.5")), kVARCMP_EQ);
    EXPECT_EQ(ZuDecimal::Cmp(Dec("-0"), Dec("0.00")), kVARCMP_EQ);
    EXPECT_EQ(ZuDecimal::Cmp(Dec("-2"), Dec("-1.9999")), kVARCMP_LT);
    EXPECT_EQ(ZuDecimal::Cmp(Dec("0.0000000000000000000000000001"), Dec("0")), kVARCMP_GT);
    // Bringing both to scale 1 would multiply the left side by 10 and exceed 96 bits, so this row
    // needs a comparison that copes with wider values.
    EXPECT_EQ(ZuDecimal::Cmp(Dec("79228162514264337593543950335"), Dec("7922816251426433759354395033.5")),
              kVARCMP_GT);
    // In doubles 0.1 + 0.2 is 0.30000000000000004; the conversion to fifteen digits makes it 0.3
    // before the comparison.
    EXPECT_EQ(ZuDecimal::CmpR8(Dec("0.3"), 0.1 + 0.2), kVARCMP_EQ);
}

TEST(ZuDecimal, TextConversions)
{
    const struct {
        const char* in;
        const char* out;  // null: type mismatch
    } cases[] = {
        {"  -12.3400 ", "-12.34"},
        {"+0.000", "0"},
        {"1.5e3", "1500"},
        {"25E-2", "0.25"},
        {".5", "0.5"},
        {"1e-29", "0"},
        {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
        {"123456789012345678901234567890123", nullptr},  // overflow, below
        {"12a", nullptr},
        {"", nullptr},
        {"1,5", nullptr},
        {"1e", nullptr},
    };
    for (const auto& c : cases) {
        DECIMAL d;
        const HRESULT hr = ZuDecimal::FromStr(QString::fromLatin1(c.in), &d);
        // Any error code is accepted here, because the table mixes malformed text with a number
        // that is too large. The exact codes are checked after the loop.
        if (!c.out) {
            EXPECT_NE(hr, kS_OK) << c.in;
            continue;
        }
        ASSERT_EQ(hr, kS_OK) << c.in;
        EXPECT_EQ(Str(d), QString::fromLatin1(c.out)) << c.in;
    }
    DECIMAL d;
    EXPECT_EQ(ZuDecimal::FromStr(QStringLiteral("1e40"), &d), kDISP_E_OVERFLOW);
    // Very long digit strings round instead of overflowing the work space.
    ASSERT_EQ(ZuDecimal::FromStr(QStringLiteral("0.") + QString(120, u'6'), &d), kS_OK);
    // The 120 digits are cut to 28 decimals, and the sixes that follow push the last one up to 7.
    EXPECT_EQ(Str(d), "0.6666666666666666666666666667");
    EXPECT_EQ(ZuDecimal::FromStr(QStringLiteral("1") + QString(120, u'0'), &d), kDISP_E_OVERFLOW);
    // Leading zeros must not count towards the size: this has as many of them as the overflowing
    // number above has trailing ones.
    ASSERT_EQ(ZuDecimal::FromStr(QString(120, u'0') + QStringLiteral("7.25"), &d), kS_OK);
    EXPECT_EQ(Str(d), "7.25");
    EXPECT_EQ(ZuDecimal::FromStr(QStringLiteral("12a"), &d), kDISP_E_TYPEMISMATCH);
}

TEST(ZuDecimal, IntegerConversionsRoundHalfToEven)
{
    // 2147483647.4 is above INT32_MAX but rounds down to it, so the range check has to follow the
    // rounding.
    const struct {
        const char* in;
        int32_t want;
    } cases[] = {{"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"-2.51", -3}, {"2147483647.4", INT32_MAX}};
    for (const auto& c : cases) {
        int32_t v = 0;
        ASSERT_EQ(ZuDecimal::ToI4(Dec(c.in), &v), kS_OK) << c.in;
        EXPECT_EQ(v, c.want) << c.in;
    }
    int32_t v = 9;
    // A tie whose even neighbour is 2147483648, one past the int32_t range.
    EXPECT_EQ(ZuDecimal::ToI4(Dec("2147483647.5"), &v), kDISP_E_OVERFLOW);
    EXPECT_EQ(v, 9);
    int64_t w = 0;
    // The magnitude 2^63 does not fit a positive int64_t, so the sign must be taken into account
    // before the range is judged.
    ASSERT_EQ(ZuDecimal::ToI8(Dec("-9223372036854775808"), &w), kS_OK);
    EXPECT_EQ(w, INT64_MIN);
    DECIMAL d;
    ASSERT_EQ(ZuDecimal::FromI4(INT32_MIN, &d), kS_OK);
    EXPECT_EQ(Str(d), "-2147483648");
}

TEST(ZuDecimal, FixIntRoundAbsNeg)
{
    DECIMAL r;
    // The negative inputs tell the two apart: Fix drops the fraction, -2.7 to -2, while Int goes
    // down, -2.1 to -3.
    ASSERT_EQ(ZuDecimal::Fix(Dec("-2.7"), &r), kS_OK);
    EXPECT_EQ(Str(r), "-2");
    ASSERT_EQ(ZuDecimal::Int(Dec("-2.1"), &r), kS_OK);
    EXPECT_EQ(Str(r), "-3");
    ASSERT_EQ(ZuDecimal::Int(Dec("2.9"), &r), kS_OK);
    EXPECT_EQ(Str(r), "2");
    // 2.345 is an exact tie and keeps the even 4; the extra 1 in 2.3451 puts it above the tie, so
    // it goes up to 2.35.
    ASSERT_EQ(ZuDecimal::Round(Dec("2.345"), 2, &r), kS_OK);
    EXPECT_EQ(Str(r), "2.34");
    ASSERT_EQ(ZuDecimal::Round(Dec("2.3451"), 2, &r), kS_OK);
    EXPECT_EQ(Str(r), "2.35");
    ASSERT_EQ(ZuDecimal::Abs(Dec("-4.5"), &r), kS_OK);
    EXPECT_EQ(Str(r), "4.5");
    ASSERT_EQ(ZuDecimal::Neg(Dec("4.5"), &r), kS_OK);
    EXPECT_EQ(Str(r), "-4.5");
    ASSERT_EQ(ZuDecimal::FromCy(-12345, &r), kS_OK);
    EXPECT_EQ(Str(r), "-1.2345");
}

}  // namespace
