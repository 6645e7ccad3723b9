/*
 * Checks how QemDb stores, converts, computes, links and tracks values. Most tests build a small
 * database in memory, often through OneOfEach or Towns, write through one of the setters and
 * compare what the getters or the raw cell bytes give back. FakeDbLayer plays the owner where
 * records must be live or dead, form unions or receive time stamps. Records count from 1, and row
 * 0 is an extra row with a meaning of its own. The calculator is shared by the whole process, so a
 * test that installs one puts an empty one back before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/db/testing/fake_db_owner.h"
#include "util/core/zu_decimal.h"

namespace {

// Reads the stored bytes directly, past null flags, links and conversions. T must be the type the
// field stores.
template <class T>
T CellAs(QemDb& db, int32_t field, int32_t record)
{
    return LoadRecord<T>(db.GetField(field)->GetCellPtr(record));
}

// A database of one field of each type, three records.
struct OneOfEach {
    QemDb db;
    // The field under test is index 0 and the records are 1 to 3. Option bit 1 makes the field
    // nullable.
    explicit OneOfEach(int32_t type, bool nullable = false)
    {
        QemDbField field(type);
        if (nullable) field.optionBits = 1;
        db.AddFieldClone(&field);
        db.SetRecordCount(3);
    }
};

// Each text is stored in record 2 and read back, then the text read is stored in record 3 and must
// read the same again. The second pass shows that the displayed form is stable, even where it
// differs from what was typed.
TEST(DbValues, TextRoundTripsForEveryStorageCode)
{
    struct Case {
        int32_t type;
        const char16_t* text;
        const char16_t* plain;  // null: the same text back
    };
    // Some cases aim at one rule. "3/4" is a fraction, 0.75, and rounds to 1, as "12.6" rounds to
    // 13. -9007199254740993 is -(2^53 + 1), which a double cannot hold, so it would come back
    // changed if 64-bit integers passed through one. A decimal loses its trailing zeros.
    const Case cases[] = {
        {kFieldString, u"海図 chart", nullptr},
        {kFieldNumeric, u"0012", nullptr},
        {kFieldInteger, u"-42", nullptr},
        {kFieldInteger, u"1,234", u"1234"},
        {kFieldInteger, u"12.6", u"13"},
        {kFieldInteger, u"3/4", u"1"},
        {kFieldIntegerZeroForward, u"7", u"00000007"},
        {kFieldInteger64, u"-9007199254740993", nullptr},
        {kFieldReal, u"1234.5", nullptr},
        {kFieldReal, u"0.1", nullptr},
        {kFieldAlpha, u"-2.25", nullptr},
        {kFieldRotation, u"359.5", nullptr},
        {kFieldDegree, u"135:30:00.000", nullptr},
        {kFieldBool, u"yes", u"1"},
        {kFieldBool, u"on", u"1"},
        {kFieldBool, u"off", u"0"},
        {kFieldBool, u"257", u"1"},
        {kFieldMask, u"2", nullptr},
        {kFieldTextAlign, u"10", nullptr},
        {kFieldDecimal, u"-12.3400", u"-12.34"},
        {kFieldDateTime, u"2024/03/05 07:08:09", u"2024/3/5  7:08:09"},
        {kFieldEnum, u"3", nullptr},
        {kFieldColor, u" 18:  52:  86", nullptr},
        {kFieldFontFace, u"-16:0:0:0:400:0:0:0:128:0:0:0:49:Face:00000000", nullptr},
        {kFieldTextSize, u"3.500:2.250:1.000:2", nullptr},
        {kFieldScaleCtrl, u"1,500.00,1000.00", nullptr},
        {kFieldTextBox,
         u"1,2,3,4.00,1,6,7.00,8.00,9.00,10,11,12.00,13,14,15.00,16.00,17.00,18.00,19.00,20.00,21.00,22,"
         u"23,24,25.00,26",
         nullptr},
        {kFieldChart,
         u"1,2,3,4.00,0,2147483654,7.00,8.00,9.00,10,11,12.00,13,1,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0,0,"
         u"0,0.00,0",
         nullptr},
        {kFieldTextAttrib,
         u"4;-16:0:0:0:400:0:0:0:128:0:0:0:49:Face;7;3.500:2.250:1.000:2;TextBox();1,5.00,6.00;1.50;3;9",
         u"4;-16:0:0:0:400:0:0:0:128:0:0:0:49:Face;7;3.500:2.250:1.000:2;"
         u"0,0,0,0.00,1,0,0.00,0.00,0.00,0,0,0.00,0,0,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0,0,0,0.00,0;1,5.00,"
         u"6.00;1."
         u"50;3;9"},
        {kFieldCircle, u"1,2,3,4.500,5,6,7,8,9.25,10, 11,12,13,14,15,16,17.50,18", nullptr},
        {kFieldArcArrow,
         u"1,2,3.00,4,5.00,6.000,7,8,9.00,10,11.00,12.000,13,14,15.00,16,17.00,18.000,19,20,21", nullptr},
    };
    for (const Case& c : cases) {
        OneOfEach one(c.type);
        QemDb& db = one.db;
        const QString text = QString::fromUtf16(c.text);
        // An assertion rather than an expectation, since the comparisons below mean nothing when
        // the store has failed.
        ASSERT_EQ(db.SetValueText(0, 2, text), 1) << text.toStdString();
        const QString want = c.plain ? QString::fromUtf16(c.plain) : text;
        EXPECT_EQ(db.GetValueText(0, 2, 0), want) << c.type;
        // The plain text reads back to the same value.
        ASSERT_EQ(db.SetValueText(0, 3, db.GetValueText(0, 2, 0)), 1);
        EXPECT_EQ(db.GetValueText(0, 3, 0), want) << c.type;
    }
}

// A text that does not parse answers 0 and leaves both the cell and the undo list as they were.
// The good and bad texts mark the least that is accepted: nine numbers make a circle and eight do
// not.
TEST(DbValues, TextsThatDoNotParseLeaveTheCell)
{
    const struct {
        int32_t type;
        const char16_t* good;
        const char16_t* bad;
    } cases[] = {
        {kFieldDecimal, u"1.5", u"abc"},
        {kFieldCircle, u"1,2,3,4,5,6,7,8,9", u"1,2,3,4,5,6,7,8"},
        {kFieldArcArrow, u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", u"1 2 3"},
        {kFieldTextBox, u"1,2,3,4,1,6,7,8,9,10,11,12,13", u"1,2"},
        {kFieldColor, u"1:2:3", u"1:2"},
        {kFieldFontFace, u"1:2:3:4:5:6:7:8:9:10:11:12:13:F", u"F"},
    };
    for (const auto& c : cases) {
        OneOfEach one(c.type);
        QemDb& db = one.db;
        // Without a depth no undo step would be kept, and the entry count below would prove
        // nothing.
        db.SetUndoDepth(5);
        ASSERT_EQ(db.SetValueText(0, 1, QString::fromUtf16(c.good)), 1);
        const QString before = db.GetValueText(0, 1, 0);
        // Counted after the good store, so a later difference can come only from the failed one.
        const size_t entries = db.GetUndoEntries().size();
        EXPECT_EQ(db.SetValueText(0, 1, QString::fromUtf16(c.bad), QemDb::kSetUndo), 0) << c.type;
        EXPECT_EQ(db.GetValueText(0, 1, 0), before);
        EXPECT_EQ(db.GetUndoEntries().size(), entries);  // the step is dropped again
    }
    // A blob has no text form, so any text is refused.
    OneOfEach blob(kFieldBlob);
    EXPECT_EQ(blob.db.SetValueText(0, 1, QStringLiteral("x")), 0);
}

// Two ways of being null meet here. A nullable integer uses its null flag, with 0 in the cell; a
// real stores NaN and leaves the flag at 0.
TEST(DbValues, NullFlagsAndNullReals)
{
    OneOfEach ints(kFieldInteger, true);
    ASSERT_EQ(ints.db.SetValueText(0, 1, QStringLiteral("5")), 1);
    EXPECT_EQ(ints.db.GetField(0)->GetNull(1), 0);
    // An empty text makes a nullable integer null, and the old 5 must not stay behind in the cell.
    ASSERT_EQ(ints.db.SetValueText(0, 1, QString()), 1);
    EXPECT_EQ(ints.db.GetField(0)->GetNull(1), 1);
    EXPECT_EQ(CellAs<int32_t>(ints.db, 0, 1), 0);
    EXPECT_EQ(ints.db.GetValueText(0, 1, 0), QString());

    OneOfEach reals(kFieldReal, true);
    QemDb& db = reals.db;
    db.SetUndoDepth(5);
    // The word is recognised in any mix of case, and the shorter "NUL" below counts as well.
    ASSERT_EQ(db.SetValueText(0, 1, QStringLiteral("nUlL"), QemDb::kSetUndo), 1);
    EXPECT_TRUE(std::isnan(CellAs<double>(db, 0, 1)));
    EXPECT_EQ(db.GetField(0)->GetNull(1), 0);
    EXPECT_EQ(db.GetUndoEntries().size(), 1u);
    // NaN is unequal to itself, so a plain comparison of values would see a change here and record
    // a second step.
    ASSERT_EQ(db.SetValueText(0, 1, QStringLiteral("NUL"), QemDb::kSetUndo), 1);
    EXPECT_EQ(db.GetUndoEntries().size(), 1u);  // already NULL: nothing recorded
    // The NaN falls outside the int32 range test in GetValueInt and gives its null pattern.
    EXPECT_EQ(db.GetValueInt(0, 1), INT32_MIN);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QString());

    QemDbField degrees(kFieldReal);
    // With this flag a real field reads degrees, minutes and seconds: 135:30:00 is 135 + 30/60 =
    // 135.5.
    degrees.flags = QemDbField::kHEX;
    QemDb hex;
    hex.AddFieldClone(&degrees);
    hex.SetRecordCount(1);
    ASSERT_EQ(hex.SetValueText(0, 1, QStringLiteral("135:30:00")), 1);
    EXPECT_EQ(CellAs<double>(hex, 0, 1), 135.5);
}

// A file's values read from their bytes store what the same text stores,
// cell and null flag alike, including the texts the byte path hands on.
TEST(DbValues, Latin1TextsStoreWhatTheirTextStores)
{
    // Chosen at the edges of number reading: one below the int32 minimum, a number past int64,
    // signs without digits, blanks on either side, hexadecimal and exponent forms, the words for
    // null with a near miss, and a real with 17 digits.
    const char* const texts[] = {"",
                                 "0",
                                 "-0",
                                 "42",
                                 "+7",
                                 "-2147483649",
                                 "12.6",
                                 "1,234",
                                 "3/4",
                                 "1e3",
                                 "0.1",
                                 " 5",
                                 "5 ",
                                 "abc",
                                 "NUL",
                                 "nUlL",
                                 "NULLS",
                                 "0x1p3",
                                 "inf",
                                 "nan",
                                 "1234567890",
                                 "007",
                                 "-",
                                 "99999999999999999999",
                                 "33333.333333333336"};
    // -1: a real field of angles (its texts always take the text path).
    for (const int32_t type :
         {int32_t{kFieldInteger}, int32_t{kFieldIntegerZeroForward}, int32_t{kFieldInteger64},
          int32_t{kFieldReal}, int32_t{kFieldAlpha}, int32_t{kFieldString}, int32_t{-1}}) {
        for (const char* text : texts) {
            // Both databases are set up alike and differ only in the setter used, so any
            // difference in the cell comes from the byte path.
            QemDb byText, byBytes;
            for (QemDb* db : {&byText, &byBytes}) {
                QemDbField field(type < 0 ? kFieldReal : type);
                if (type < 0) field.flags = QemDbField::kHEX;
                field.optionBits = 1;  // nullable
                db->AddFieldClone(&field);
                db->SetRecordCount(2);
                // A stored value first, so that an unparsed text shows.
                db->SetValueText(0, 1, QStringLiteral("3"));
            }
            SCOPED_TRACE(testing::Message() << "type " << type << " text '" << text << "'");
            EXPECT_EQ(byBytes.SetValueLatin1(0, 1, QByteArrayView(text)),
                      byText.SetValueText(0, 1, QString::fromLatin1(text)));
            const QemDbField* a = byText.GetField(0);
            const QemDbField* b = byBytes.GetField(0);
            // Compared as bytes, because comparing values would miss a 0 against a -0 and would
            // reject two equal NaNs.
            EXPECT_EQ(std::memcmp(a->GetCellPtr(1), b->GetCellPtr(1), static_cast<size_t>(a->GetValueSize())),
                      0);
            EXPECT_EQ(a->GetNull(1), b->GetNull(1));
            EXPECT_EQ(byBytes.GetValueText(0, 1, 0), byText.GetValueText(0, 1, 0));
        }
    }
}

// SetValue answers 1 when it stored something and 0 when the bytes were already there.
// SetValueText and SetValueInt answer 1 for an equal value too, so for them the modified flag is
// what shows whether anything changed.
TEST(DbValues, SettersCompareBeforeTheyStore)
{
    OneOfEach one(kFieldInteger);
    QemDb& db = one.db;
    // Starts from a clean flag, so that what setting up the database did is not taken for the
    // change under test.
    db.ClearModified();
    const int32_t v = 7;
    EXPECT_EQ(db.SetValue(0, 1, &v, 0), 1);
    EXPECT_EQ(db.GetChangeByte(1), 1);
    EXPECT_TRUE(db.IsModified());
    db.ClearModified();
    EXPECT_EQ(db.SetValue(0, 1, &v, 0), 0);  // the same bytes
    EXPECT_FALSE(db.IsModified());
    EXPECT_EQ(db.SetValueText(0, 1, QStringLiteral("7")), 1);
    EXPECT_FALSE(db.IsModified());
    // A record past the end and a field that does not exist both answer 0, the same answer as for
    // an unchanged value.
    EXPECT_EQ(db.SetValue(0, 99999, &v, 0), 0);
    EXPECT_EQ(db.SetValue(5, 1, &v, 0), 0);
    EXPECT_EQ(db.SetValueText(0, 1, nullptr, 0), 0);

    OneOfEach text(kFieldString);
    // For a string field SetValue takes a zero-terminated UTF-16 text, and storing the same text
    // again counts as no change.
    const char16_t hello[] = u"hello";
    EXPECT_EQ(text.db.SetValue(0, 1, hello, 0), 1);
    EXPECT_EQ(text.db.SetValue(0, 1, hello, 0), 0);
    EXPECT_EQ(text.db.SetValueText(0, 1, QStringLiteral("hello")), 1);

    OneOfEach mask(kFieldMask);
    mask.db.SetValueInt(0, 1, 1);
    mask.db.ClearModified();
    EXPECT_EQ(mask.db.SetValueInt(0, 1, 1), 1);
    EXPECT_FALSE(mask.db.IsModified());

    OneOfEach color(kFieldColor);
    color.db.SetValueInt(0, 1, 5);
    color.db.ClearModified();
    EXPECT_EQ(color.db.SetValueInt(0, 1, 5), 1);
    EXPECT_TRUE(color.db.IsModified());  // colours always count as changed
}

// Stores a real in record 1 and an integer in record 2 and compares their texts. Whole-number
// fields round halves away from zero: 2.5 gives 3, -2.5 gives -3 and -1.5 gives -2. A null
// expectation means that the store must succeed but its text is not compared.
TEST(DbValues, NumbersIntoEveryKindOfField)
{
    struct Case {
        int32_t type;
        double real;
        int32_t integer;
        const char16_t* fromReal;
        const char16_t* fromInt;
    };
    // 0.1 + 0.2 is slightly more than 0.3 as a double; the text must not show the surplus digits.
    const Case cases[] = {
        {kFieldInteger64, 2.5, 5, u"3", u"5"},     {kFieldInteger64, -2.5, -5, u"-3", u"-5"},
        {kFieldString, 2.5, 5, u"2.5", u"5"},      {kFieldInteger, 12.5, 5, u"13", u"5"},
        {kFieldReal, 0.1 + 0.2, 5, u"0.3", u"5"},  {kFieldBool, 1.4, 2, u"1", u"2"},
        {kFieldDecimal, 1.25, -7, u"1.25", u"-7"}, {kFieldDateTime, 45292.5, 45292, nullptr, nullptr},
        {kFieldTextAlign, 4.5, 6, u"5", u"6"},     {kFieldEnum, -1.5, 9, u"-2", u"9"},
    };
    for (const Case& c : cases) {
        OneOfEach one(c.type);
        ASSERT_EQ(one.db.SetValueDouble(0, 1, c.real), 1) << c.type;
        ASSERT_EQ(one.db.SetValueInt(0, 2, c.integer), 1) << c.type;
        if (c.fromReal) {
            EXPECT_EQ(one.db.GetValueText(0, 1, 0), QString::fromUtf16(c.fromReal)) << c.type;
        }
        if (c.fromInt) {
            EXPECT_EQ(one.db.GetValueText(0, 2, 0), QString::fromUtf16(c.fromInt)) << c.type;
        }
    }
    QemDbField numeric(kFieldNumeric);
    // With no decimals asked for, a numeric text field rounds while it stores: 2.4 becomes "2".
    numeric.Disp2 = 0;
    QemDb db;
    db.AddFieldClone(&numeric);
    db.SetRecordCount(1);
    db.SetValueDouble(0, 1, 2.4);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("2"));

    OneOfEach size(kFieldTextSize);
    // For a text size record a plain number sets the same member that GetValueDouble reads back.
    ASSERT_EQ(size.db.SetValueDouble(0, 1, 3.25), 1);
    EXPECT_EQ(size.db.GetValueDouble(0, 1), 3.25);
    OneOfEach circle(kFieldCircle);
    // A circle has no member that one number could stand for, so the setter refuses.
    EXPECT_EQ(circle.db.SetValueDouble(0, 1, 1), 0);
}

// Walks GetValueInt over its rounding and its limits. 2147483647.2 still rounds to the largest
// int32, while 3e9 and -3e9 fall outside and both give INT32_MIN.
TEST(DbValues, NumericGettersByType)
{
    OneOfEach reals(kFieldReal);
    QemDb& db = reals.db;
    const struct {
        double value;
        int32_t want;
    } cases[] = {{2.5, 3},         {-2.5, -3},        {0, 0},
                 {3e9, INT32_MIN}, {-3e9, INT32_MIN}, {2147483647.2, 2147483647}};
    for (const auto& c : cases) {
        db.SetValueDouble(0, 1, c.value);
        EXPECT_EQ(db.GetValueInt(0, 1), c.want) << c.value;
    }
    // A negative real cannot be a colour and reads as 0 instead of being cast.
    db.SetValueDouble(0, 1, -5);
    EXPECT_EQ(db.GetValueColor(0, 1), 0u);

    OneOfEach texts(kFieldString);
    // The same text gives two answers: reading a double passes over the comma, reading an integer
    // stops at it.
    texts.db.SetValueText(0, 1, QStringLiteral("1,234.5"));
    EXPECT_EQ(texts.db.GetValueDouble(0, 1), 1234.5);
    EXPECT_EQ(texts.db.GetValueInt(0, 1), 1);

    QemDbField cmyk(kFieldColor);
    cmyk.cmyk = 1;
    QemDb colors;
    colors.AddFieldClone(&cmyk);
    colors.SetRecordCount(1);
    // No cyan, full magenta and full yellow make red, which lies in the lowest byte of the colour
    // word.
    colors.SetValueText(0, 1, QStringLiteral("0:100:100:0"));
    EXPECT_EQ(colors.GetValueColor(0, 1), 0x0000FFu);

    OneOfEach dec(kFieldDecimal);
    dec.db.SetValueText(0, 1, QStringLiteral("2.5"));
    EXPECT_EQ(dec.db.GetValueInt(0, 1), 2);  // half to even
    EXPECT_EQ(dec.db.GetValueDouble(0, 1), 2.5);
}

// Field 1 has no value of its own to read; its number is worked out from field 0 on each read, so
// changing field 0 is enough to change the rank.
TEST(DbValues, RankFieldsClassifyAnotherField)
{
    QemDb db;
    db.AddNamedField(kFieldReal, QStringLiteral("v"), 0, 16);
    QemDbField rank(kFieldInteger);
    rank.calcKind = 2;
    QemDbRankDef def;
    // The reference is written "V" while the field is called "v": names are resolved without
    // regard to case.
    SetSlotText(def.refField, QStringLiteral("V"));
    // The two ranges share the bound 10. As upper bounds are excluded, 10 belongs to the second
    // range; 20 still counts because that entry is the last. NaN and the values on either side
    // give rank 0.
    def.entries = {{1, 0, 0, 10}, {2, 0, 10, 20}};
    rank.SetRankDefinition(def);
    db.AddFieldClone(&rank);
    db.SetRecordCount(1);
    const struct {
        double v;
        int32_t rank;
    } cases[] = {{10, 2}, {20, 2}, {20.5, 0}, {-1, 0}, {0, 1}, {NAN, 0}};
    for (const auto& c : cases) {
        db.SetValueDouble(0, 1, c.v);
        EXPECT_EQ(db.GetValueInt(1, 1), c.rank) << c.v;
    }
}

// Stands in for the formula evaluator. The result is held in statics, so a test sets it before a
// read, and what it sets stays in force until it is changed or cleared.
struct TestCalculator {
    static double& Result()
    {
        static double x = 0;
        return x;
    }
    static QString& Text()
    {
        static QString t;
        return t;
    }
    // A text that is not empty wins and answers 2, leaving x at the 0 the caller put there;
    // otherwise the number is handed over with answer 1.
    static int Evaluate(QemDb&, int32_t, int32_t, double* x, char16_t* text, int32_t room)
    {
        if (!Text().isEmpty()) {
            SetSlotText(text, room, Text());
            return 2;
        }
        *x = Result();
        return 1;
    }
};

// Feeds one result through fields of five types to show that each lays it out as its own type. The
// second half shows how long a computed value may be used.
TEST(DbValues, CalculatedFieldsThroughTheRing)
{
    QemDb::Calculator calc;
    calc.evaluate = &TestCalculator::Evaluate;
    QemDb::SetCalculator(calc);
    QemDb db;
    // The order gives the field indexes used below: 0 integer, 1 colour, 2 string, 3 text size, 4
    // font face.
    for (int32_t type : {kFieldInteger, kFieldColor, kFieldString, kFieldTextSize, kFieldFontFace}) {
        QemDbField f(type);
        f.calcKind = 1;
        db.AddFieldClone(&f);
    }
    db.SetRecordCount(1);
    TestCalculator::Text().clear();
    TestCalculator::Result() = 2.5;
    // An integer field rounds the computed 2.5 to 3, while the string field below shows it
    // unrounded.
    EXPECT_EQ(db.GetValueInt(0, 1), 3);
    EXPECT_EQ(db.GetValueText(2, 1, 0), QStringLiteral("2.5"));
    TestCalculator::Result() = 0;
    EXPECT_EQ(db.GetValueText(2, 1, 0), QStringLiteral("0"));
    TestCalculator::Text() = QStringLiteral("RGB(255,0,0)");
    EXPECT_EQ(db.GetValueColor(1, 1), 255u);
    TestCalculator::Text() = QStringLiteral("255:0:0");
    EXPECT_EQ(db.GetValueColor(1, 1), 255u);
    TestCalculator::Text() = QStringLiteral("H:2.00 W:1.00 P:0.50 F:1");
    EXPECT_EQ(db.GetValueDouble(3, 1), 2.0);
    // This is no full font description, so it becomes the face name in a record built from the
    // database's own font.
    TestCalculator::Text() = QStringLiteral("ゴシック");
    QemDbCell cell;
    ASSERT_EQ(db.GetCell(4, 1, &cell, 1), 2);
    const auto font = LoadRecord<DbFontFaceRecord>(cell.value);
    EXPECT_EQ(font.tag, 108);
    EXPECT_EQ(SlotText(font.font.lfFaceName), QStringLiteral("ゴシック"));

    // R further computed reads reuse the first slot.
    TestCalculator::Text().clear();
    TestCalculator::Result() = 1;
    ASSERT_EQ(db.GetCell(0, 1, &cell, 1), 2);
    // Keeps the address and not the value, to see when the memory behind it is used again.
    const void* first = cell.value;
    TestCalculator::Result() = 99;
    QemDbCell later;
    // 64 is the default slot count, so the last of these reads lands on the slot of the first. The
    // test depends on the ring setting not being changed in the environment.
    for (int k = 0; k < 64; ++k) db.GetCell(0, 1, &later, 1);
    EXPECT_EQ(later.value, first);
    // The old pointer now reads the new result, which is why a computed value must be copied if it
    // is to outlast later reads.
    EXPECT_EQ(LoadRecord<int32_t>(first), 99);

    // Clears the process-wide calculator, so that tests run later do not see this one.
    QemDb::SetCalculator({});
    EXPECT_EQ(db.GetValueInt(0, 1), 0);  // no calculator: 0
}

// A text result takes a ring slot that held longer and shorter texts
// before: whatever the last one left behind it reads as zeros, as a
// cleared slot does.
TEST(DbValues, CalculatedTextsLeaveTheirRingSlotsClearBehindThem)
{
    QemDb::Calculator calc;
    calc.evaluate = &TestCalculator::Evaluate;
    QemDb::SetCalculator(calc);
    QemDb db;
    QemDbField f(kFieldString);
    f.calcKind = 1;
    db.AddFieldClone(&f);
    db.SetRecordCount(1);
    // The longest text comes first, so later and shorter ones have something to leave uncleared.
    const int lengths[] = {700, 2, 60, 0, 300};
    // Three rounds of the 64 default slots and a few more. Since 64 is no multiple of 5, a slot
    // meets another length in each round: the first one gets 700, 300, the number result and then
    // 60.
    for (int k = 0; k < 3 * 64 + 5; ++k) {
        const int n = lengths[k % 5];
        TestCalculator::Text() = n ? QString(n, u'x') : QString();
        QemDbCell cell;
        ASSERT_EQ(db.GetCell(0, 1, &cell, 1), 2);
        const auto* units = static_cast<const char16_t*>(cell.value);
        if (n == 0) continue;  // a number result: its text is "0"
        ASSERT_EQ(QStringView(units), TestCalculator::Text()) << k;
        // Looks well past the longest text, 700, but stays inside the 1024 characters of a default
        // slot.
        for (int i = n; i < 900; ++i) ASSERT_EQ(units[i], 0) << k << " unit " << i;
    }
    TestCalculator::Text().clear();
    QemDb::SetCalculator({});
}

// Fields are found by name without regard to case, the first of equal
// names first; other lengths never match.
TEST(DbValues, FieldsFoundByNameWhateverTheirCase)
{
    // Two names differ only in case, so the lookup has to pick the earlier one. The full-width
    // name must match its own capitals without matching the ordinary "Key", so folding case has to
    // work beyond ASCII and must not fold width.
    QemDb db;
    for (const char16_t* name : {u"name", u"Name", u"Key", u"KEY2", u"ｋｅｙ"})
        db.AddNamedField(kFieldString, QString::fromUtf16(name), 0, 8);
    const struct {
        const char16_t* name;
        int32_t index;
    } cases[] = {
        {u"Name", 0}, {u"NAME", 0},  {u"key", 2}, {u"Key2", 3}, {u"ＫＥＹ", 4},
        {u"Ke", -1},  {u"Keys", -1}, {u"", -1},   {u"x", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(db.FindField(QString::fromUtf16(c.name)), c.index) << c.index;
    EXPECT_EQ(db.FindField(nullptr), -1);
    const QString renamed = QStringLiteral("Mark");
    // After a rename the old name must be gone from the lookup, and the new one found in any case.
    db.SetFieldName(2, &renamed);
    EXPECT_EQ(db.FindField(QStringLiteral("key")), -1);
    EXPECT_EQ(db.FindField(QStringLiteral("MARK")), 2);
}

// With the union flag a value goes to all records that share a union with the one written.
TEST(DbValues, UnionMembersReceiveTheValue)
{
    FakeDbLayer layer;
    layer.elements[4] = {true, true, true, true};
    // Lists the records joined with record 1 under owner number 4; record 4 is left out on
    // purpose.
    layer.unions[{4, 1}] = {3, 1, 2};
    QemDb db;
    db.SetOwner(&layer, 4);
    db.AddField(kFieldInteger, 0, 16);
    db.SetRecordCount(4);
    std::vector<int32_t> members;
    EXPECT_EQ(db.GetUnionMembers(1, members), 3);
    // Record 2 already holds the value, so an unchanged member must not keep the others from being
    // written.
    db.SetValueInt(0, 2, 8);
    EXPECT_EQ(db.SetValueText(0, 1, QStringLiteral("8"), QemDb::kSetUnion), 1);
    for (int r : {1, 2, 3}) EXPECT_EQ(CellAs<int32_t>(db, 0, r), 8);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 4), 0);
    const int32_t nine = 9;
    EXPECT_EQ(db.SetValue(0, 4, &nine, QemDb::kSetUnion), 1);  // in no union: itself
}

// A last argument of 0 opens a new undo step and 1 adds to the step before it. Entries lie in one
// list, and the groups hold the index at which each step starts.
TEST(DbUndo, StepsAreBoundedAndJoined)
{
    OneOfEach one(kFieldInteger);
    QemDb& db = one.db;
    // Two steps are kept. The loop makes steps of 2, 3 and 2 entries; the third pushes out the
    // first, which leaves 3 + 2 = 5 entries with steps starting at 0 and 3.
    db.SetUndoDepth(2);
    for (int step = 1; step <= 3; ++step) {
        db.SetValueInt(0, 1, step * 10);
        db.RecordUndo(0, 1, 0);
        db.RecordUndo(0, 2, 1);
        if (step == 2) db.RecordUndo(0, 3, 1);
    }
    EXPECT_EQ(db.GetUndoGroups(), (std::vector<int32_t>{0, 3}));
    ASSERT_EQ(db.GetUndoEntries().size(), 5u);
    // The oldest entry left belongs to step 2, when the cell held 20.
    EXPECT_EQ(LoadRecord<int32_t>(db.GetUndoEntries()[0].bytes.data()), 20);
    db.DropLastUndo();
    EXPECT_EQ(db.GetUndoEntries().size(), 4u);
    EXPECT_EQ(db.GetUndoGroups(), (std::vector<int32_t>{0}));
    db.ClearUndo();
    EXPECT_TRUE(db.GetUndoEntries().empty());

    OneOfEach text(kFieldString);
    text.db.SetValueText(0, 1, QStringLiteral("ab"));
    // Undo keeps the value from before the store, so the entry holds "ab" and not "cd".
    text.db.SetValueText(0, 1, QStringLiteral("cd"), QemDb::kSetUndo);
    ASSERT_EQ(text.db.GetUndoEntries().size(), 1u);
    const auto& e = text.db.GetUndoEntries()[0];
    EXPECT_EQ(e.tag, 1);
    // The saved bytes include the terminator: two characters and a zero, each of two bytes, make
    // 6.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(e.bytes.data()), 6), QByteArray("a\0b\0\0\0", 6));
}

// Builds byte images of a record, for chosen fields or for all when no list is given. A field or
// record that does not exist gives a null image, not a shorter one.
TEST(DbUndo, RecordImages)
{
    QemDb db;
    db.AddField(kFieldInteger, 0, 16);
    db.AddField(kFieldString, 0, 16);
    db.AddField(kFieldString, 0, 16);
    db.SetRecordCount(2);
    db.SetValueText(2, 1, QStringLiteral("ab"));
    const std::vector<int32_t> textOnly{2};
    const QByteArray image = db.MakeRecordImage(1, &textOnly);
    // The length is passed along because the bytes contain zeros, at which a plain C string would
    // end.
    const QByteArray want(
        "\x4D\x18\0\0\x1E\0\0\0\x01\0\0\0\x01\0\0\0"
        "\x02\0\0\0\x06\0\0\0a\0b\0\0\0",
        30);
    EXPECT_EQ(image, want);
    const std::vector<int32_t> missing{5};
    EXPECT_TRUE(db.MakeRecordImage(1, &missing).isNull());
    EXPECT_TRUE(db.MakeRecordImage(-17, nullptr).isNull());
    // 16 bytes come first, then 8 for each field plus its value: 8 + 4 for the integer, 8 + 2 for
    // the empty text and 8 + 6 for "ab".
    EXPECT_EQ(db.MakeRecordImage(1, nullptr).size(),
              16 + 12 + 10 + 14);  // the empty text keeps its terminator
}

// A change can leave four traces: the change byte, the modified flag, a stamp at the owner and the
// time in a field named "@timestamp@". The test switches them on and off one after the other.
TEST(DbChanges, MarksStampsAndSuppression)
{
    FakeDbLayer layer;
    layer.elements[3] = {true, true};
    QemDb db;
    db.SetOwner(&layer, 3);
    db.AddNamedField(kFieldReal, QStringLiteral("@timestamp@"), 0, 16);
    db.AddField(kFieldInteger, 0, 16);
    db.SetRecordCount(2);

    // While this is set a value is still stored, but it leaves no mark and no stamp.
    db.SetRecordChangeSuppressed(1);
    db.ClearModified();
    db.SetValueInt(1, 1, 5);
    EXPECT_FALSE(db.IsModified());
    EXPECT_EQ(db.GetChangeByte(1), 0);
    EXPECT_TRUE(layer.stamps.empty());
    db.SetRecordChangeSuppressed(0);

    // Must differ from the 5 stored above, as an equal value would count as no change.
    db.SetValueInt(1, 1, 6);
    EXPECT_EQ(db.GetChangeByte(1), 1);
    ASSERT_EQ(layer.stamps.size(), 1u);
    // The stamp carries the number under which the owner was set.
    EXPECT_EQ(layer.stamps[0].kind, 3);
    EXPECT_EQ(layer.stamps[0].time, 0);        // now
    EXPECT_EQ(CellAs<double>(db, 0, 1), 0.0);  // no stamping test passed

    // This is what lets the time field be written; the change before it left that field at 0.
    layer.linkWord = 1;
    db.SetValueInt(1, 2, 6);
    // Times in the field count days as OLE dates do; day 45000 falls in March 2023, so a real
    // clock reading lies above it.
    EXPECT_GT(CellAs<double>(db, 0, 2), 45000.0);

    // Counting while tracking is suppressed.
    db.SetSuppressModified(1);
    db.SetValueInt(1, 1, 7);
    db.SetValueInt(1, 1, 8);
    // Counts changes, not records: record 1 was changed twice.
    EXPECT_EQ(db.GetRecordChangeCount(), 2);
    db.SetSuppressModified(0);
    // Marking the database as modified after the suppression ends sets the count back to 0.
    db.SetModified(true);
    EXPECT_EQ(db.GetRecordChangeCount(), 0);

    QemDb arcs;
    FakeDbLayer arcLayer;
    arcs.SetOwner(&arcLayer, 1);
    arcs.AddField(kFieldInteger, 0, 16);
    arcs.SetRecordCount(1);
    arcs.SetValueInt(0, 1, 1);
    // Under owner number 1 a single change leaves two stamps, the second of them of kind 11.
    ASSERT_EQ(arcLayer.stamps.size(), 2u);
    EXPECT_EQ(arcLayer.stamps[1].kind, 11);
}

// A run of changes made as one takes the time it is given, in every place
// a change is stamped; without one each change reads the clock.
TEST(DbChanges, OneTimeForARunOfChanges)
{
    constexpr int64_t kThen = 1000000000;  // 2001-09-09, far from the clock
    FakeDbLayer layer;
    layer.elements[3] = {true, true};
    layer.linkWord = 1;  // stamps "@TimeStamp@" too
    QemDb db;
    db.SetOwner(&layer, 3);
    db.AddNamedField(kFieldReal, QStringLiteral("@TimeStamp@"), 0, 16);
    db.AddField(kFieldInteger, 0, 16);
    db.SetRecordCount(2);
    db.SetRecordStatusSwitches(1, 0);
    // Two records need three entries, because row 0 has one too.
    db.GetRecordInfoList().assign(3, QemDbRecordInfo{});

    // Set before the change; the same time must then turn up in the owner's stamp, in the record
    // info and in the time field.
    db.SetChangeTime(kThen);
    db.SetValueInt(1, 1, 5);
    ASSERT_EQ(layer.stamps.size(), 1u);
    EXPECT_EQ(layer.stamps[0].time, kThen);
    EXPECT_EQ(db.GetRecordInfo(1)->time, static_cast<uint32_t>(kThen));
    EXPECT_EQ(CellAs<double>(db, 0, 1), OleDate::FromTime(kThen));
    EXPECT_TRUE(db.IsModified());

    // 0 goes back to the clock. The owner's stamp passes the 0 on, while the record info and the
    // time field get the actual time.
    db.SetChangeTime(0);
    layer.stamps.clear();
    db.SetValueInt(1, 2, 6);
    ASSERT_EQ(layer.stamps.size(), 1u);
    EXPECT_EQ(layer.stamps[0].time, 0);  // now
    EXPECT_GT(db.GetRecordInfo(2)->time, static_cast<uint32_t>(kThen));
    EXPECT_GT(CellAs<double>(db, 0, 2), OleDate::FromTime(kThen));
}

// In status mode appended records get an info entry with status 1 and consecutive ids, and changes
// to row 0 are tracked as well.
TEST(DbChanges, RecordStatusMode)
{
    QemDb db;
    QemDbField serial(kFieldInteger);
    // Appended records continue the numbering: after 1 to 5 come 6 and 7.
    serial.autoNumber = 1;
    db.AddFieldClone(&serial);
    db.AddField(kFieldString, 0, 16);
    db.SetRecordCount(5);
    for (int r = 1; r <= 5; ++r) db.SetValueInt(0, r, r);
    // Gives the last record a text, so the empty text expected in record 6 proves that nothing is
    // copied from its neighbour.
    db.SetValueText(1, 5, QStringLiteral("old"));
    db.SetRecordStatusSwitches(1, 0);
    db.GetRecordInfoList().assign(6, QemDbRecordInfo{});
    ASSERT_EQ(db.AppendStatusRecords(2, -1), 1);
    EXPECT_EQ(db.GetCount(0), 7);
    ASSERT_NE(db.GetRecordInfo(7), nullptr);
    EXPECT_EQ(db.GetRecordInfo(6)->status, 1);
    EXPECT_EQ(db.GetRecordInfo(7)->recordId, db.GetRecordInfo(6)->recordId + 1);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 6), 6);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 7), 7);
    EXPECT_EQ(db.GetValueText(1, 6, 0), QString());

    db.GetRecordInfo(0)->time = 0;
    db.SetValueInt(0, 0, 1);
    EXPECT_NE(db.GetRecordInfo(0)->time, 0u);
    EXPECT_EQ(db.GetChangeByte(0), 1);

    QemDb plain;
    plain.AddField(kFieldInteger, 0, 16);
    // Without the status switches the append is refused, and a change to row 0 leaves no mark.
    EXPECT_EQ(plain.AppendStatusRecords(1, -1), 0);
    plain.SetValueInt(0, 0, 1);
    EXPECT_EQ(plain.GetChangeByte(0), 0);
}

// Linked databases: "Towns" with an Integer key and a name.
struct Towns {
    QemDb towns, db;
    // Equal codes stand next to each other, so 13 forms the run of records 4 to 6. In db, record 1
    // holds 12 and has one partner, record 2 holds 13 and has three, and record 3 holds 99 and has
    // none. The key type can be varied to see which types meet the integer key.
    explicit Towns(int32_t keyType = kFieldInteger)
    {
        towns.AddNamedField(keyType, QStringLiteral("Code"), 0, 16);
        towns.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        towns.SetRecordCount(7);
        const char16_t* names[] = {u"", u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
        const int32_t codes[] = {0, 10, 11, 12, 13, 13, 13, 14};
        for (int r = 1; r <= 7; ++r) {
            if (keyType == kFieldString)
                towns.SetValueText(0, r, QString::number(codes[r]));
            else
                towns.SetValueInt(0, r, codes[r]);
            towns.SetValueText(1, r, QString::fromUtf16(names[r]));
        }
        db.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
        db.SetRecordCount(3);
        db.SetValueInt(0, 1, 12);
        db.SetValueInt(0, 2, 13);
        db.SetValueInt(0, 3, 99);
        Link();
    }
    // Status 1 is a link that is described but not yet connected; LinkField resolves the names and
    // raises it to 2. The link therefore has to be filled in before that call.
    void Link()
    {
        QemDbField& f = *db.GetField(0);
        f.link.Status = 1;
        SetSlotText(f.link.DbName, QStringLiteral("Towns"));
        SetSlotText(f.link.KeyField, QStringLiteral("Code"));
        SetSlotText(f.link.MapField, QStringLiteral("Name"));
        f.refIndex = 0;
        db.LinkField(&towns, 0);
    }
};

// Shows one link read at depth 1, which stops at the key, and followed, which gives the partner's
// name or, without a partner, the key again.
TEST(DbLinks, KeyLinksReadThePartnersValue)
{
    Towns t;
    ASSERT_EQ(t.db.GetField(0)->link.Status, 2);
    EXPECT_EQ(t.db.GetValueText(0, 1, 0), QStringLiteral("12"));  // depth 1: its own key
    EXPECT_EQ(t.db.GetValueText(0, 1, 1), QStringLiteral("c"));
    EXPECT_EQ(t.db.GetValueText(0, 3, 1), QStringLiteral("99"));  // no partner: own value
    int32_t next = 0;
    EXPECT_EQ(t.db.FindLinkedRecord(0, 2, &next), 4);
    // One past the last match: records 4, 5 and 6 hold the code 13.
    EXPECT_EQ(next, 7);

    char16_t out[64];
    ASSERT_EQ(t.db.GetValueTextMulti(0, 2, out, 64, 1, nullptr), 1);
    EXPECT_EQ(QString::fromUtf16(out), QStringLiteral("d e f"));
    ASSERT_EQ(t.db.GetValueTextMulti(0, 2, out, 64, 1, u"/"), 1);
    EXPECT_EQ(QString::fromUtf16(out), QStringLiteral("d/e/f"));
    // An empty name in the middle of the run must not leave a doubled separator.
    t.towns.SetValueText(1, 5, QString());
    ASSERT_EQ(t.db.GetValueTextMulti(0, 2, out, 64, 1, nullptr), 1);
    EXPECT_EQ(QString::fromUtf16(out), QStringLiteral("d f"));

    // Back at status 1 the link counts as unconnected, so no partner is looked for.
    t.db.GetField(0)->link.Status = 1;
    EXPECT_EQ(t.db.FindLinkedRecord(0, 1), 0);
}

// An integer key finds its equal in a text field when the text is a number. A real key field gives
// no match, even for an equal value.
TEST(DbLinks, TextAndNumberKeysMeet)
{
    Towns t(kFieldString);
    EXPECT_EQ(t.db.FindLinkedRecord(0, 1), 3);  // 12 against the text "12"
    t.towns.SetValueText(0, 1, QStringLiteral("abc"));
    // The key is 0 on purpose: a careless conversion would read "abc" as 0 and report a match.
    t.db.SetValueInt(0, 3, 0);
    EXPECT_EQ(t.db.FindLinkedRecord(0, 3), 0);  // "abc" is no number, not 0

    Towns reals(kFieldReal);
    EXPECT_EQ(reals.db.FindLinkedRecord(0, 1), 0);
}

// The lookup array suggests a partner for each record. A suggestion counts only if the key found
// there agrees; otherwise the whole array is dropped and the record is searched for.
TEST(DbLinks, LookupArraysAreConfirmedOrDropped)
{
    Towns t;
    QemDbField& f = *t.db.GetField(0);
    f.linkLookup.assign(static_cast<size_t>(t.db.GetCount(3)), 0);
    f.linkLookup[1] = 3;
    EXPECT_EQ(t.db.FindLinkedRecord(0, 1), 3);
    f.linkLookup[1] = 2;  // stale: record 2 holds 11
    EXPECT_EQ(t.db.FindLinkedRecord(0, 1), 3);
    EXPECT_TRUE(f.linkLookup.empty());
    f.linkLookup.assign(static_cast<size_t>(t.db.GetCount(3)), 0);
    // A suggestion past the end has to be noticed before any cell is read through it.
    f.linkLookup[1] = 500;  // beyond the linked database
    EXPECT_EQ(t.db.FindLinkedRecord(0, 1), 3);
}

// Record 4 is dead at first, so the run of 13 starts at 5. When record 5 is the dead one, the run
// still goes from 4 to 6, and whoever walks it has to leave out the dead record.
TEST(DbLinks, DeadRecordsAreNeverTheFirstMatch)
{
    FakeDbLayer layer;
    layer.elements[4] = {true, true, true, false, true, true, true};
    Towns t;
    t.towns.SetOwner(&layer, 4);
    int32_t next = 0;
    EXPECT_EQ(t.db.FindLinkedRecord(0, 2, &next), 5);
    EXPECT_EQ(next, 7);
    layer.elements[4] = {true, true, true, true, false, true, true};
    EXPECT_EQ(t.db.FindLinkedRecord(0, 2, &next), 4);
    EXPECT_EQ(next, 7);  // the dead record inside the run counts
}

// Field 2 stores nothing itself and links through two keys: Code by reference, and Sub as an added
// pair. Code 13 alone matches records 4 to 6; Sub = 1 narrows that to record 6.
TEST(DbLinks, CompositeKeysNarrowTheRun)
{
    Towns t;
    t.towns.AddNamedField(kFieldInteger, QStringLiteral("Sub"), 0, 16);
    t.towns.SetValueInt(2, 6, 1);
    t.db.AddNamedField(kFieldInteger, QStringLiteral("Sub"), 0, 16);
    t.db.AddNamedField(kFieldString, QStringLiteral("Town"), 0, 16);
    t.db.SetValueInt(2 - 1, 2, 1);
    QemDbField& v = *t.db.GetField(2);
    v.link.Status = 1;
    // Mode bit 1 makes the field take its key from another field, here Code, whose index goes into
    // refIndex below.
    v.link.Mode = 1;
    SetSlotText(v.link.RefField, QStringLiteral("Code"));
    SetSlotText(v.link.DbName, QStringLiteral("Towns"));
    SetSlotText(v.link.KeyField, QStringLiteral("Code"));
    SetSlotText(v.link.MapField, QStringLiteral("Name"));
    v.keyPairs[0].used = 1;
    // The first name belongs to this database and the second to the linked one; here both happen
    // to be the same.
    SetSlotText(v.keyPairs[0].field, QStringLiteral("Sub"));
    SetSlotText(v.keyPairs[0].linkedField, QStringLiteral("Sub"));
    v.refIndex = 0;
    ASSERT_EQ(t.db.LinkField(&t.towns, 2), 2);
    int32_t next = 0;
    EXPECT_EQ(t.db.FindLinkedRecord(2, 2, &next), 6);
    EXPECT_EQ(next, 7);
    EXPECT_EQ(t.db.GetValueText(2, 2, 1), QStringLiteral("f"));
    // Following with GetValuePtr stays inside the database, so it gives the key 13 and not the
    // partner's name "f".
    const void* key = t.db.GetValuePtr(2, 2, 1);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(LoadRecord<int32_t>(key), 13);
    EXPECT_EQ(t.db.GetValuePtr(2, 2, 0), nullptr);
}

// Each database links to the other through the same key. The read goes from a to b and back to a,
// where the guard is still set, so it ends there with answer 1 and a's own cell, although the
// depth of 10 would allow more steps.
TEST(DbLinks, CyclesEndWithTheOwnValue)
{
    QemDb a, b;
    for (QemDb* db : {&a, &b}) {
        db->AddNamedField(kFieldInteger, QStringLiteral("K"), 0, 16);
        db->SetRecordCount(1);
        db->SetValueInt(0, 1, 1);
    }
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        QemDbField& f = *from->GetField(0);
        f.link.Status = 1;
        SetSlotText(f.link.DbName, QStringLiteral("x"));
        SetSlotText(f.link.KeyField, QStringLiteral("K"));
        SetSlotText(f.link.MapField, QStringLiteral("K"));
        from->LinkField(to, 0);
    }
    QemDbCell cell;
    EXPECT_EQ(a.GetCell(0, 1, &cell, 10), 1);
    EXPECT_EQ(cell.db, &a);
}

}  // namespace
