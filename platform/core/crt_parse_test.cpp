/*
 * Checks the value, the end index and the overflow flag of the CrtParse conversions, mostly on
 * wide texts with a few narrow ones. Two tests walk tables in which each row gives a text and the
 * results expected from it; the text is attached to each check so that a failure names its row.
 * Single calls cover the 64-bit limits, infinities and NaN.
 */
#include "platform/core/crt_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace CrtParse;

namespace {

TEST(CrtParseTest, IntegersStopAtTheFirstNonDigit)
{
    struct Case {
        const char16_t* text;
        int base;
        int32_t value;
        qsizetype end;
        bool overflow;
    };
    // End indexes count from the start of the text, blanks and sign included: in the third row
    // three blanks, the '-' and two digits give 6. The lowest int32_t is written as -2147483647 -
    // 1 because 2147483648 does not fit in an int.
    const Case cases[] = {
        {u"12abc", 10, 12, 2, false},
        {u"abc", 10, 0, 0, false},
        {u"  \t-17 x", 10, -17, 6, false},
        {u"+5", 10, 5, 2, false},
        {u"-", 10, 0, 0, false},
        {u"0x1F", 0, 31, 4, false},
        {u"0x1F", 16, 31, 4, false},
        {u"1F", 16, 31, 2, false},
        {u"017", 0, 15, 3, false},
        {u"0x", 0, 0, 1, false},  // "0" then junk
        {u"z", 36, 35, 1, false},
        {u"2147483647", 10, 2147483647, 10, false},
        {u"2147483648", 10, 2147483647, 10, true},
        {u"-2147483648", 10, -2147483647 - 1, 11, false},
        {u"-99999999999999999999999", 10, -2147483647 - 1, 24, true},
        {u"１２", 10, 12, 2, false},  // full-width digits are digits to the wide runtime
        {u"12", 1, 0, 0, false},      // bad base
    };
    for (const Case& c : cases) {
        // Starting at -1, which no conversion returns, exposes a call that leaves the end index
        // unwritten, even in rows that expect 0.
        qsizetype end = -1;
        bool overflow = false;
        QStringView text(c.text);
        EXPECT_EQ(ToLong(text, &end, c.base, &overflow), c.value) << text.toString().toStdString();
        EXPECT_EQ(end, c.end) << text.toString().toStdString();
        EXPECT_EQ(overflow, c.overflow) << text.toString().toStdString();
    }
}

TEST(CrtParseTest, UnsignedAndSixtyFourBit)
{
    bool overflow = false;
    EXPECT_EQ(ToULong(u"-1"), 4294967295u);
    EXPECT_EQ(ToULong(u"4294967296", nullptr, 10, &overflow), 4294967295u);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(ToInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ToInt64(u"9223372036854775808", nullptr, 10, &overflow), std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(overflow);
    EXPECT_EQ(ToUInt64(u"18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ToInt(u" 42px"), 42);
    EXPECT_EQ(ToInt(u"99999999999"), 2147483647);
    // Integer parsing knows no exponent, so it stops at the e and gives -12, not -12000.
    EXPECT_EQ(ToInt64Dec(u"-12e3"), -12);
    EXPECT_EQ(ToInt(QByteArrayView("  -8;")), -8);
    // The literal is split because a hex escape takes as many hex digits as follow; "\xff1" would
    // be read as one escape.
    EXPECT_EQ(ToLong(QByteArrayView("\xff"
                                    "1")),
              0);  // a high byte is no blank
}

TEST(CrtParseTest, Doubles)
{
    struct Case {
        const char16_t* text;
        double value;
        qsizetype end;
    };
    // Values are compared exactly, which holds because the parser rounds as the compiler does for
    // the same literal. In "0x1.8p1" the mantissa is 1.5 and the exponent doubles it to 3.
    const Case cases[] = {
        {u"3.25xyz", 3.25, 4}, {u"  -1.5e3,", -1500.0, 8},
        {u".5", 0.5, 2},       {u"5.", 5.0, 2},
        {u"1e", 1.0, 1},       {u"1e+", 1.0, 1},
        {u"abc", 0.0, 0},      {u".", 0.0, 0},
        {u"-.e1", 0.0, 0},     {u"0x1.8p1", 3.0, 7},
        {u"0x", 0.0, 1},       {u"1,5", 1.0, 1},
        {u"0.1", 0.1, 3},      {u"135.123456789012", 135.123456789012, 16},
        {u"1e-400", 0.0, 6},   {u"+12", 12.0, 3},
    };
    for (const Case& c : cases) {
        qsizetype end = -1;
        QStringView text(c.text);
        EXPECT_EQ(ToDouble(text, &end), c.value) << text.toString().toStdString();
        EXPECT_EQ(end, c.end) << text.toString().toStdString();
    }
    qsizetype end = 0;
    bool overflow = false;
    EXPECT_TRUE(std::isinf(ToDouble(u"-INFINITY", &end)));
    // One character for the sign and eight for the word, matched despite its capitals.
    EXPECT_EQ(end, 9);
    EXPECT_TRUE(std::isnan(ToDouble(u"nan(ind)", &end)));
    EXPECT_EQ(end, 8);
    EXPECT_EQ(ToDouble(u"1e999", &end, &overflow), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(overflow);
    EXPECT_EQ(ToDouble(QByteArrayView("2.5 ")), 2.5);
}

}  // namespace
