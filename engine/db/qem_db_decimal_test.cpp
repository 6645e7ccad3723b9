/*
 * Checks that decimal fields keep their digits exactly from SetValueText to GetValueText, and that
 * refused text leaves the stored value alone.
 */
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"

namespace {

// Expected texts from testdata/make_decimal_texts.py (python's decimal).
TEST(DbDecimal, TextsAgainstPythonDecimal)
{
    // Covers sign, blanks, thousands separators, exponents and trailing zeros. The long pi value
    // has 32 decimals and comes back rounded to 28, so ...3832 followed by 7950 ends in 3833.
    const struct {
        const char16_t* text;
        const char16_t* plain;
    } cases[] = {
        {u"0.1", u"0.1"},
        {u"-12.3400", u"-12.34"},
        {u"79228162514264337593543950335", u"79228162514264337593543950335"},
        {u"0.0000000000000000000000000001", u"0.0000000000000000000000000001"},
        {u"1.2345678901234567890123456789", u"1.2345678901234567890123456789"},
        {u"123456789012345678901234567.89", u"123456789012345678901234567.89"},
        {u"+5", u"5"},
        {u"1,234.5", u"1234.5"},
        {u" 42 ", u"42"},
        {u"1e3", u"1000"},
        {u"0.10", u"0.1"},
        {u"12345678901234567890", u"12345678901234567890"},
        {u"3.14159265358979323846264338327950", u"3.1415926535897932384626433833"},
        {u"-2.5e-3", u"-0.0025"},
    };
    for (const auto& c : cases) {
        // A fresh database for each case keeps a value left by an earlier one from hiding a failed
        // write.
        QemDb db;
        db.AddField(kFieldDecimal, 0, 16);
        db.SetRecordCount(1);
        const QString text = QString::fromUtf16(c.text);
        ASSERT_EQ(db.SetValueText(0, 1, text), 1) << text.toStdString();
        EXPECT_EQ(db.GetValueText(0, 1, 0), QString::fromUtf16(c.plain)) << text.toStdString();
    }
    // Beyond the 96-bit range, or no number at all: refused, cell kept.
    QemDb db;
    db.AddField(kFieldDecimal, 0, 16);
    db.SetRecordCount(1);
    ASSERT_EQ(db.SetValueText(0, 1, QStringLiteral("7")), 1);
    // The first text is 2^96, one above the largest accepted value in the table above.
    for (const char16_t* bad : {u"79228162514264337593543950336", u"abc", u"1.2.3"})
        EXPECT_EQ(db.SetValueText(0, 1, QString::fromUtf16(bad)), 0) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("7"));
}

}  // namespace
