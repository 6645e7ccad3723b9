/*
 * Checks the date routines against fixed tables of known dates, texts and boundary cases. Most
 * expected dates are built with FromParts, so the first test, which compares it and ToParts with
 * literal day numbers, supports the others. Two checks read the clock, one for kNow and one for a
 * time typed without a date.
 */
#include "engine/db/calc/ole_date.h"

#include <gtest/gtest.h>

#include "util/core/zu_sys.h"

namespace {

using namespace OleDate;

// Day numbers, weekdays and days of the year from Python's datetime
// ((t - datetime(1899, 12, 30)) / timedelta(days=1)); before 1899-12-30 the
// DATE is the negative day less the time of day.
TEST(OleDate, PartsAndDayNumbersAgreeWithPython)
{
    struct Case {
        double date;
        int year, month, day, hour, minute, second, weekday, dayOfYear;
    };
    // Covers both sides of day 0, the last valid day and a leap day. The negative date with .25
    // shows that the time counts forward there, and the last row lies just under a whole second,
    // so it reads 59 only thanks to the half-second rounding.
    const Case cases[] = {
        {1.0, 1899, 12, 31, 0, 0, 0, 1, 365},       {61.0, 1900, 3, 1, 0, 0, 0, 5, 60},
        {36585.5, 2000, 2, 29, 12, 0, 0, 3, 60},    {45292.5, 2024, 1, 1, 12, 0, 0, 2, 1},
        {2958465.0, 9999, 12, 31, 0, 0, 0, 6, 365}, {-109571.25, 1600, 1, 1, 6, 0, 0, 7, 1},
        {-693593.0, 1, 1, 1, 0, 0, 0, 2, 1},        {43586.99998842592, 2019, 5, 1, 23, 59, 59, 4, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        DateParts p;
        ASSERT_EQ(ToParts(c.date, p), 1);
        EXPECT_EQ(p.year, c.year);
        EXPECT_EQ(p.month, c.month);
        EXPECT_EQ(p.day, c.day);
        EXPECT_EQ(p.hour, c.hour);
        EXPECT_EQ(p.minute, c.minute);
        EXPECT_EQ(p.second, c.second);
        EXPECT_EQ(p.weekday, c.weekday);
        EXPECT_EQ(p.dayOfYear, c.dayOfYear);
        // The way back must agree within 1e-9 days, less than a tenth of a millisecond.
        EXPECT_NEAR(FromPartsRecord(p), c.date, 1e-9);
    }
    // 0 is refused as the "no date" value though it lies between the limits.
    EXPECT_FALSE(IsValid(0));
    EXPECT_TRUE(IsValid(2958465));
    EXPECT_FALSE(IsValid(kInvalid));
    EXPECT_FALSE(IsValid(-693960));
    DateParts p;
    EXPECT_EQ(ToParts(kInvalid, p), 0);
    EXPECT_EQ(GetYear(0), 0);
    // 23:59:59.6 is the next day at midnight.
    const double late = FromParts(2024, 3, 9, 23, 59, 59) + 0.6 / 86400;
    // 0.6 seconds is past the half, so the carry runs through second, minute and hour into the
    // day.
    EXPECT_EQ(GetDay(late), 10);
    EXPECT_EQ(GetHour(late), 0);
    EXPECT_EQ(GetSecond(late), 0);
    EXPECT_EQ(GetWeekday(FromParts(2024, 3, 10, 0, 0, 0)), 1);  // a Sunday
}

TEST(OleDate, ImpossiblePartsGiveTheInvalidDate)
{
    EXPECT_EQ(FromParts(2023, 2, 29, 0, 0, 0), kInvalid);
    EXPECT_TRUE(IsValid(FromParts(2024, 2, 29, 0, 0, 0)));
    // Zero month and day are read as 1, not refused.
    EXPECT_EQ(FromParts(2024, 0, 0, 0, 0, 0), FromParts(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(FromParts(10000, 1, 1, 0, 0, 0), kInvalid);
    EXPECT_EQ(FromParts(2024, 13, 1, 0, 0, 0), kInvalid);
    EXPECT_EQ(FromParts(2024, 1, 1, 24, 0, 0), kInvalid);
    EXPECT_EQ(FromParts(2024, 1, 1, 0, 60, 0), kInvalid);
    // -1 becomes 65535 as a 16-bit value and fails the year limit.
    EXPECT_EQ(FromParts(-1, 1, 1, 0, 0, 0), kInvalid);
    EXPECT_DOUBLE_EQ(TimeFraction(6, 0, 0), 0.25);
}

TEST(OleDate, AddAndDiffByCalendarUnits)
{
    const double jan31 = FromParts(2024, 1, 31, 8, 0, 0);
    // January 31 has no counterpart in February, so the day moves back to 29 and the time of 8:00
    // stays.
    EXPECT_EQ(Add(jan31, 1, kMonths), FromParts(2024, 2, 29, 8, 0, 0));
    EXPECT_EQ(Add(FromParts(2024, 3, 31, 0, 0, 0), -1, kMonths), FromParts(2024, 2, 29, 0, 0, 0));
    // Steps back over two year ends, which needs the month correction below 1.
    EXPECT_EQ(Add(FromParts(2024, 1, 15, 0, 0, 0), -13, kMonths), FromParts(2022, 12, 15, 0, 0, 0));
    // Years do not move the day back, so February 29 has no date in 2025.
    EXPECT_EQ(Add(FromParts(2024, 2, 29, 0, 0, 0), 1, kYears), kInvalid);
    EXPECT_EQ(Add(jan31, 36, kHours), jan31 + 1.5);
    // A date that cannot be split and an unknown unit both give 0, not kInvalid.
    EXPECT_EQ(Add(kInvalid, 1, kMonths), 0);
    EXPECT_EQ(Add(jan31, 1, 6), 0);

    // b is one day short of a full year after a, and c is exactly one year after it.
    const double a = FromParts(2020, 3, 1, 0, 0, 0), b = FromParts(2021, 2, 28, 0, 0, 0),
                 c = FromParts(2021, 3, 1, 0, 0, 0);
    EXPECT_EQ(Diff(a, b, kYears), 0);
    EXPECT_EQ(Diff(b, a, kYears), 0);
    EXPECT_EQ(Diff(c, a, kYears), 1);
    EXPECT_EQ(Diff(a, c, kYears), -1);
    // Days have no sign, so both orders give 365, while the years above change sign.
    EXPECT_EQ(Diff(a, c, kDays), 365);
    EXPECT_EQ(Diff(c, a, kDays), 365);
    EXPECT_EQ(Diff(b, a, kMonths), 11);
    EXPECT_EQ(Diff(a, b, kMonths), -11);
    EXPECT_EQ(Diff(a + 0.5, a, kHours), 12);
    EXPECT_EQ(Diff(kInvalid, a, kYears), 0);
}

// Era boundaries as Node's Intl (ICU, ja-JP-u-ca-japanese) gives them.
TEST(OleDate, FormsWithErasChosenByTheirFirstDay)
{
    struct Case {
        uint8_t form, separators;
        int year, month, day, hour, minute, second;
        const char16_t* text;
    };
    // Rows in pairs sit on either side of an era's first day. 1860 still counts to 安政, 1850 has no
    // abbreviation and 700 precedes the first listed era, so the last two show the plain year.
    // Form 0xE7 names no text in either half and must answer 0.
    const Case cases[] = {
        {0x70, 0, 2019, 4, 30, 0, 0, 0, u"平成31年4月30日"},
        {0x70, 0, 2019, 5, 1, 0, 0, 0, u"令和1年5月1日"},
        {0x70, 0, 1989, 1, 7, 0, 0, 0, u"昭和64年1月7日"},
        {0x60, 0, 1989, 1, 8, 0, 0, 0, u"H1年1月8日"},
        {0x40, 0x10, 1926, 12, 24, 0, 0, 0, u"T15-12-24"},
        {0xA0, 0, 1926, 12, 25, 0, 0, 0, u"昭和1年12月"},
        {0xD0, 0, 1912, 7, 29, 0, 0, 0, u"明治45年"},
        {0x90, 0, 1912, 7, 30, 0, 0, 0, u"T1年7月"},
        {0x70, 0, 1860, 6, 1, 0, 0, 0, u"安政7年6月1日"},
        {0x70, 0, 1861, 6, 1, 0, 0, 0, u"文久1年6月1日"},
        {0x60, 0, 1850, 1, 1, 0, 0, 0, u"1850年1月1日"},
        {0x70, 0, 700, 1, 1, 0, 0, 0, u"700年1月1日"},
        {0x12, 0x00, 2024, 1, 2, 3, 4, 5, u"2024/1/2  3:04:05"},
        {0x21, 0x21, 2024, 1, 2, 13, 4, 5, u"2.1.2024 13-04"},
        {0x30, 0x20, 2024, 1, 2, 0, 0, 0, u"1.2.2024"},
        {0x50, 0, 2024, 1, 2, 0, 0, 0, u"2024年1月2日"},
        {0x80, 0, 2024, 1, 2, 0, 0, 0, u"2024/1"},
        {0xB0, 0, 2024, 1, 2, 0, 0, 0, u"2024"},
        {0xC0, 0, 2024, 1, 2, 0, 0, 0, u"R6年"},
        {0x04, 0, 2024, 1, 2, 9, 5, 3, u" 9時05分03秒"},
        {0x03, 0, 2024, 1, 2, 9, 5, 3, u" 9時05分"},
        {0x05, 0, 2024, 1, 2, 19, 5, 3, u"19"},
        {0x06, 0, 2024, 1, 2, 9, 5, 3, u" 9時"},
        {0xE7, 0, 2024, 1, 2, 9, 5, 3, u""},
    };
    for (const Case& c : cases) {
        const QString want = QString::fromUtf16(c.text);
        SCOPED_TRACE(want.toStdString());
        QString out;
        EXPECT_EQ(
            Format(c.form, c.separators, FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second), out),
            want.isEmpty() ? 0 : 1);
        EXPECT_EQ(out, want);
    }
    // Old content shows that a failed call clears the text.
    QString out = QStringLiteral("old");
    EXPECT_EQ(Format(0x12, 0, kInvalid, out), 0);
    EXPECT_TRUE(out.isEmpty());
    // Only the year is compared, so the two clock readings agree unless the year turns between
    // them.
    EXPECT_EQ(FormatToString(out, 0xB0, 0, kNow), QString::number(GetYear(FromTime(ZuSys::Time()))));
}

TEST(OleDate, ParsesTypedDatesTimesAndEraPrefixes)
{
    // Taken before the table is built, because the 12:30 row expects the current day.
    DateParts today;
    LocalTime(ZuSys::Time(), today);
    struct Case {
        const char16_t* text;
        uint8_t separators;
        double want;
    };
    // With separators 0x11 the dash serves both halves and marks no time, so the six numbers alone
    // decide. 2023/2/29 passes the range test in Parse and is refused by FromParts; the row of
    // twenty nines exercises the cap on long digit runs.
    const Case cases[] = {
        {u"H31.4.30", 0x20, FromParts(2019, 4, 30, 0, 0, 0)},
        {u"R1.5.1", 0x20, FromParts(2019, 5, 1, 0, 0, 0)},
        {u"令和2年3月4日", 0, FromParts(2020, 3, 4, 0, 0, 0)},
        {u"昭和64年1月7日", 0, FromParts(1989, 1, 7, 0, 0, 0)},
        {u"安政7年6月1日", 0, FromParts(1860, 6, 1, 0, 0, 0)},
        {u"2020/1/2 3:4", 0, FromParts(2020, 1, 2, 3, 4, 0)},
        {u"2020-01-02 03-04-05", 0x11, FromParts(2020, 1, 2, 3, 4, 5)},
        {u"12:30", 0, FromParts(today.year, today.month, today.day, 12, 30, 0)},
        {u"2024", 0, FromParts(2024, 1, 1, 0, 0, 0)},
        {u"abc", 0, kNoDate},
        {u"0/0/0", 0, kNoDate},
        {u"", 0, kInvalid},
        {u"2020/13/5", 0, kInvalid},
        {u"2023/2/29", 0, kInvalid},
        {u"2020/1/2 24:00", 0, kInvalid},
        {u"25:00", 0, kInvalid},
        {u"12345/1/1", 0, kInvalid},
        {u"99999999999999999999/1/1", 0, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // Exact comparison works because Parse and the expected values come from the same
        // FromParts arithmetic or are constants.
        EXPECT_EQ(Parse(QString::fromUtf16(c.text), c.separators), c.want);
    }
}

}  // namespace
