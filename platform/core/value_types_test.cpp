/*
 * Tests the stored forms of the Windows records, the colour helpers and the time conversions. The
 * byte layouts are checked against literal hex rather than only by a round trip, because a writer
 * and a reader with the same wrong field order would still agree with each other. The time tests
 * compare with fixed dates and counts, then convert back.
 */
#include "platform/core/value_types.h"

#include <gtest/gtest.h>

#include "platform/core/time_values.h"

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

TEST(ValueTypesTest, ColorHelpersKeepTheTopByte)
{
    // Red sits in the lowest byte: 1 + (2 << 8) + (3 << 16) = 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
    EXPECT_EQ(RGB(255, 0, 0), 0x000000FFu);
    COLORREF c = 0x80332211u;
    EXPECT_EQ(GetRValue(c), 0x11);
    EXPECT_EQ(GetGValue(c), 0x22);
    EXPECT_EQ(GetBValue(c), 0x33);
    EXPECT_EQ(GetAValue(c), 0x80);
    // 300 keeps 300 - 256 = 44, -1 becomes 255 and 256 becomes 0.
    EXPECT_EQ(RGB(300, -1, 256), RGB(44, 255, 0));  // byte casts as the macro does
}

TEST(ValueTypesTest, StoredFormsAreLittleEndianFieldByField)
{
    // -2 is 0xFFFFFFFE in 32 bits, so its low byte fe comes first.
    EXPECT_EQ(StoredForm::Write(POINT{1, -2}), hex("01000000feffffff"));
    EXPECT_EQ(StoredForm::Write(RECT{1, 2, 3, 4}), hex("01000000020000000300000004000000"));
    EXPECT_EQ(StoredForm::Write(FILETIME{0x11223344u, 0x55667788u}), hex("4433221188776655"));
    EXPECT_EQ(StoredForm::Write(RGBQUAD{1, 2, 3, 0}), hex("01020300"));
    SYSTEMTIME st{2024, 2, 4, 29, 13, 5, 6, 789};
    // 2024 is 0x07E8, stored as e8 07, and 789 is 0x0315, stored as 15 03. The day of week (4)
    // comes before the day (29, 0x1d).
    EXPECT_EQ(StoredForm::Write(st), hex("e807020004001d000d00050006001503"));
    GUID g{0x01020304u, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    // Data1 to Data3 come out byte-reversed; the eight bytes of Data4 stay in order.
    EXPECT_EQ(StoredForm::Write(g), hex("0403020106050807090a0b0c0d0e0f10"));

    BITMAPINFOHEADER bih;
    bih.biWidth = 3;
    bih.biHeight = -2;
    bih.biBitCount = 24;
    // A row of three 24-bit pixels takes 9 bytes, padded to 12; two rows make 24.
    bih.biSizeImage = 24;
    bih.biClrUsed = 0;
    QByteArray b = StoredForm::Write(bih);
    ASSERT_EQ(b.size(), 40);
    // The leading 0x28 (40) and the plane count 1 come from the struct's defaults. The last 16
    // bytes are the two resolutions and the two colour counts, all zero.
    EXPECT_EQ(b, hex("28000000"
                     "03000000"
                     "feffffff"
                     "0100"
                     "1800"
                     "00000000"
                     "18000000"
                     "00000000000000000000000000000000"));
}

TEST(ValueTypesTest, LogFontIs92BytesWithAUtf16FaceName)
{
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfCharSet = 128;
    const char16_t face[] = u"ＭＳ ゴシック";
    // The range includes the literal's terminator, so eight units are copied.
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    QByteArray b = StoredForm::Write(lf);
    ASSERT_EQ(b.size(), 92);
    // -12 gives f4ffffff and 700 (0x02BC) gives bc020000; then come italic 01, underline and
    // strikeout 00, and character set 80.
    EXPECT_EQ(b.left(28), hex("f4ffffff000000000000000000000000bc02000001000080"
                              "00000000"));
    EXPECT_EQ(b.mid(28, 4), hex("2dff33ff"));  // Ｍ Ｓ as UTF-16LE
    // The name has seven units, so 14 bytes after offset 28 the other 50 bytes must be zero.
    EXPECT_EQ(b.mid(28 + 2 * 7), QByteArray(92 - 28 - 14, '\0'));

    LOGFONTW back;
    ASSERT_TRUE(StoredForm::Read(b, back));
    EXPECT_EQ(std::u16string(back.lfFaceName), std::u16string(face));
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_EQ(back.lfCharSet, 128);
    // One byte short of the record is enough to be refused.
    EXPECT_FALSE(StoredForm::Read(b.left(91), back));
}

TEST(ValueTypesTest, ReadersRefuseShortInputAndRoundTrip)
{
    BITMAPINFOHEADER h;
    EXPECT_FALSE(StoredForm::Read(QByteArray(39, '\0'), h));
    // Null is refused even with a sufficient size.
    EXPECT_FALSE(StoredForm::Read(nullptr, 40, h));
    h.biWidth = 640;
    h.biHeight = 480;
    h.biBitCount = 8;
    h.biClrUsed = 256;
    BITMAPINFOHEADER r;
    ASSERT_TRUE(StoredForm::Read(StoredForm::Write(h), r));
    // The header has no equality operator, so the two are compared through their stored bytes.
    EXPECT_EQ(StoredForm::Write(r), StoredForm::Write(h));
    LOGFONTA la;
    la.lfHeight = 9;
    std::strcpy(la.lfFaceName, "Arial");
    LOGFONTA lb;
    ASSERT_TRUE(StoredForm::Read(StoredForm::Write(la), lb));
    EXPECT_STREQ(lb.lfFaceName, "Arial");
    EXPECT_EQ(StoredForm::Write(la).size(), 60);
}

TEST(TimeValuesTest, OleDatesFollowTheAutomationScale)
{
    struct Case {
        double ole;
        const char* iso;
    };
    // Reference values: the automation date scale (days since 1899-12-30,
    // negative dates with a forward fraction), as Python's
    // datetime(1899,12,30) + timedelta gives them for positive days.
    const Case cases[] = {
        {0.0, "1899-12-30T00:00:00.000"},       {1.0, "1899-12-31T00:00:00.000"},
        {2.5, "1900-01-01T12:00:00.000"},       {-1.25, "1899-12-29T06:00:00.000"},
        {-0.5, "1899-12-30T12:00:00.000"},      {45000.75, "2023-03-15T18:00:00.000"},
        {36526.0, "2000-01-01T00:00:00.000"},   {2958465.0, "9999-12-31T00:00:00.000"},
        {-657434.0, "0100-01-01T00:00:00.000"},
    };
    // The failing value is streamed into each message, since the line number alone would not tell
    // which case broke.
    for (const Case& c : cases) {
        QDateTime dt;
        ASSERT_TRUE(TimeValues::OleDateToDateTime(c.ole, dt)) << c.ole;
        EXPECT_EQ(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), QLatin1String(c.iso)) << c.ole;
        // -0.5 and 0.5 both mean noon on day zero, and the way back gives 0.5, so this case cannot
        // round-trip.
        if (c.ole != -0.5) {
            double back = 0;
            ASSERT_TRUE(TimeValues::DateTimeToOleDate(dt, back));
            EXPECT_DOUBLE_EQ(back, c.ole);
        }
    }
    QDateTime dt;
    // NaN, then a value above the range and one below it.
    EXPECT_FALSE(TimeValues::OleDateToDateTime(std::nan(""), dt));
    EXPECT_FALSE(TimeValues::OleDateToDateTime(3e6, dt));
    EXPECT_FALSE(TimeValues::OleDateToDateTime(-700000.0, dt));
    // Just under a day rounds to the next day, not to 24:00.
    ASSERT_TRUE(TimeValues::OleDateToDateTime(1.9999999999, dt));
    EXPECT_EQ(dt.date(), QDate(1900, 1, 1));
}

TEST(TimeValuesTest, FileTimeAndSystemTime)
{
    // 2000-01-01T00:00:00Z = 125911584000000000 in 100 ns since 1601 (Python:
    // (datetime(2000,1,1)-datetime(1601,1,1)).total_seconds()*10**7).
    FILETIME ft = U64ToFileTime(125911584000000000ull);
    QDateTime dt = TimeValues::FileTimeToDateTime(ft);
    // 125911584000000000 / 10000 is 12591158400000 ms, or 145731 whole days after 1601-01-01.
    EXPECT_EQ(dt, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(FileTimeToU64(TimeValues::DateTimeToFileTime(dt)), 125911584000000000ull);

    SYSTEMTIME st = TimeValues::DateTimeToSystemTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 6, 789)));
    EXPECT_EQ(st, (SYSTEMTIME{2024, 2, 4, 29, 13, 5, 6, 789}));  // a Thursday
    QDateTime back;
    // No time spec is passed, so the fields are read as local time, matching the date-time they
    // were made from.
    ASSERT_TRUE(TimeValues::SystemTimeToDateTime(st, back));
    EXPECT_EQ(back.time(), QTime(13, 5, 6, 789));
    // 2023 is not a leap year, so 29 February is refused.
    EXPECT_FALSE(TimeValues::SystemTimeToDateTime(SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, back));
}

}  // namespace
