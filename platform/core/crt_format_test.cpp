/*
 * Pins the texts that TextFormat and TextFormat8 return for integers, floating-point values,
 * characters, texts and mismatched arguments. The two number tests walk tables of format, value
 * and expected text, and a failing row prints its format before the loop goes on. The remaining
 * tests call the formatter directly, because their arguments differ in type and number. One of
 * them changes the process-wide C and Qt locales for the length of its check.
 */
#include "platform/core/crt_format.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// Expected texts are what C's printf gives for the same format and value
// (checked with Python's % operator, which follows C), with the Windows
// data model where they differ (32-bit long, %p as 16 upper-case digits).
TEST(CrtFormatTest, Integers)
{
    // The value is a long long in each row, so the size prefix in the format, not the C++ argument
    // type, decides how many bits are printed.
    struct Case {
        const char16_t* fmt;
        long long value;
        const char16_t* out;
    };
    // Rows with large values show the cut to size: 4294967297 is 2^32 + 1, so %ld keeps the low 32
    // bits and prints 1, while 65535 under %hd has all 16 bits set and prints -1. With %08.3d the
    // precision switches the 0 flag off, so 7 becomes 007 padded with blanks.
    const Case cases[] = {
        {u"%d", 42, u"42"},
        {u"%5d", -42, u"  -42"},
        {u"%-5d|", 42, u"42   |"},
        {u"%05d", -42, u"-0042"},
        {u"%+d", 42, u"+42"},
        {u"% d", 42, u" 42"},
        {u"%.3d", 7, u"007"},
        {u"%.0d", 0, u""},
        {u"%08.3d", 7, u"     007"},
        {u"%x", 255, u"ff"},
        {u"%#X", 255, u"0XFF"},
        {u"%#x", 0, u"0"},
        {u"%o", 8, u"10"},
        {u"%#o", 8, u"010"},
        {u"%u", -1, u"4294967295"},
        {u"%ld", 4294967297LL, u"1"},  // long is 32 bits on Windows
        {u"%lld", 4294967297LL, u"4294967297"},
        {u"%I64d", -4294967297LL, u"-4294967297"},
        {u"%I64u", -1, u"18446744073709551615"},
        {u"%hd", 65535, u"-1"},
        {u"%hhu", 257, u"1"},
        {u"%x", -1, u"ffffffff"},
        {u"%llx", -1, u"ffffffffffffffff"},
        {u"%d", -2147483648LL, u"-2147483648"},
        {u"%i", 2147483648LL, u"-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFormat(c.fmt, c.value), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.fmt).toStdString();
}

TEST(CrtFormatTest, Floats)
{
    struct Case {
        const char16_t* fmt;
        double value;
        const char16_t* out;
    };
    // %g with its default precision of 6 uses the exponent form when the decimal exponent is below
    // -4 or at least 6: 0.0001 stays plain, 0.00001 and 1234567 do not. Exact ties go to the even
    // digit, so 2.25 with one decimal gives 2.2, and 25 with %.0g, which counts as one digit,
    // gives 2e+01.
    const Case cases[] = {
        {u"%f", 1.5, u"1.500000"},
        {u"%.2f", 2.675, u"2.67"},  // exact binary value rounds down
        {u"%.0f", 0.5, u"0"},
        {u"%.0f", 1.5, u"2"},
        {u"%#.0f", 3.0, u"3."},
        {u"%10.3f", -3.14159, u"    -3.142"},
        {u"%-10.1f|", 2.25, u"2.2       |"},
        {u"%010.2f", -1.5, u"-000001.50"},
        {u"%+.1f", 0.0, u"+0.0"},
        {u"%.1f", -0.0, u"-0.0"},
        {u"%e", 12345.678, u"1.234568e+04"},
        {u"%.2E", 0.000123, u"1.23E-04"},
        {u"%e", 1e100, u"1.000000e+100"},
        {u"%g", 0.0001, u"0.0001"},
        {u"%g", 0.00001, u"1e-05"},
        {u"%g", 123456.0, u"123456"},
        {u"%g", 1234567.0, u"1.23457e+06"},
        {u"%G", 1e-10, u"1E-10"},
        {u"%#g", 1.0, u"1.00000"},
        {u"%.3g", 3.14159, u"3.14"},
        {u"%.0g", 25.0, u"2e+01"},
        {u"%g", 100.0, u"100"},
        {u"%.14f", 0.1, u"0.10000000000000"},
        {u"%.15g", 0.1 + 0.2, u"0.3"},
        {u"%f", 1e20, u"100000000000000000000.000000"},
        {u"%a", 1.0, u"0x1.0000000000000p+0"},
        {u"%.1A", 3.0, u"0X1.8P+1"},
        {u"%f", std::numeric_limits<double>::infinity(), u"inf"},
        {u"%5.1F", -std::numeric_limits<double>::infinity(), u" -INF"},
        {u"%f", std::numeric_limits<double>::quiet_NaN(), u"nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFormat(c.fmt, c.value), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.fmt).toStdString();
}

TEST(CrtFormatTest, NoLocaleEverChangesTheDecimalPoint)
{
    // A null second argument queries the locale without changing it. The result is copied into a
    // string because a later setlocale call may overwrite the buffer it points to.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the default holds then
    QLocale::setDefault(QLocale(QLocale::German));
    // EXPECT_EQ lets the test carry on after a mismatch, so the lines below still restore the
    // locale. ASSERT_EQ would return here and leave German settings to later tests.
    EXPECT_EQ(TextFormat(u"%.2f %g", 1.25, 0.5), QStringLiteral("1.25 0.5"));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CrtFormatTest, TextsAndCharacters)
{
    EXPECT_EQ(TextFormat(u"[%s]", QStringLiteral(u"日本")), QStringLiteral(u"[日本]"));
    // Width pads and never cuts, on the left by default and on the right with '-'. Precision cuts:
    // %.2s takes "xy" from "xyz".
    EXPECT_EQ(TextFormat(u"[%5s][%-4s][%.2s]", u"ab", u"cd", u"xyz"), QStringLiteral("[   ab][cd  ][xy]"));
    // The cast selects the const char16_t* constructor, which makes a null wide text. A bare
    // nullptr would become a Pointer argument instead.
    EXPECT_EQ(TextFormat(u"%s", static_cast<const char16_t*>(nullptr)), QStringLiteral("(null)"));
    // Narrow text in a wide format is taken as CP932.
    EXPECT_EQ(TextFormat(u"%S|%hs", "\x93\xfa", "A"), QStringLiteral(u"日|A"));
    EXPECT_EQ(TextFormat(u"%c%c%3c", u'あ', 66, u'x'), QStringLiteral(u"あB  x"));
    EXPECT_EQ(TextFormat(u"100%% %d", 5), QStringLiteral("100% 5"));
    EXPECT_EQ(TextFormat(u"%c|%s", QChar(u'海'), QLatin1String("lat")), QStringLiteral(u"海|lat"));
    // Each '*' takes its own argument just before the value: 4 is the width for 1, 3 the width for
    // 2, and the last 2 is the precision for 3.14159.
    EXPECT_EQ(TextFormat(u"%*d|%-*d|%.*f", 4, 1, 3, 2, 2, 3.14159), QStringLiteral("   1|2  |3.14"));
    // A negative '*' width acts as the '-' flag with width 4, hence the three trailing blanks.
    EXPECT_EQ(TextFormat(u"%*d", -4, 1), QStringLiteral("1   "));
    EXPECT_EQ(TextFormat(u"%p", reinterpret_cast<void*>(0x12ff7c)), QStringLiteral("000000000012FF7C"));
    // Missing arguments print as zero or empty, never read garbage.
    EXPECT_EQ(TextFormat(u"%d %s %f"), QStringLiteral("0 (null) 0.000000"));
    // A format that ends inside a conversion prints it as it stands.
    EXPECT_EQ(TextFormat(u"abc %-0", 1), QStringLiteral("abc %-0"));
    // %n stores nothing.
    EXPECT_EQ(TextFormat(u"a%nb", 1), QStringLiteral("ab"));
}

TEST(CrtFormatTest, MismatchedArgumentsAreConvertedNotMisread)
{
    EXPECT_EQ(TextFormat(u"%d", 3.9), QStringLiteral("3"));
    EXPECT_EQ(TextFormat(u"%.1f", 3), QStringLiteral("3.0"));
    // A text is not parsed as a number, even when it spells one.
    EXPECT_EQ(TextFormat(u"%d", u"12"), QStringLiteral("0"));
}

TEST(CrtFormatTest, NarrowForm)
{
    EXPECT_EQ(TextFormat8("%s=%d", "key", 5), QByteArray("key=5"));
    // Wide text in a narrow format goes out as CP932.
    EXPECT_EQ(TextFormat8("%S", QStringLiteral(u"日")), QByteArray("\x93\xfa"));
    // %s expects narrow text here, but the argument carries its own kind, so the wide text is
    // converted instead of being misread.
    EXPECT_EQ(TextFormat8("%s", QStringLiteral(u"本")), QByteArray("\x96\x7b"));
    // Rounding comes before padding: 2.25 becomes "2.2", three characters, and one zero fills the
    // width of 4.
    EXPECT_EQ(TextFormat8("%04.1f", 2.25), QByteArray("02.2"));
    EXPECT_EQ(TextFormat8("%c", 'Z'), QByteArray("Z"));
}

}  // namespace
