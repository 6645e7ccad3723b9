/*
 * Checks the row and field operations of QemDb on small tables built in memory. Most row tests
 * start from Table, whose cells follow from the row number, so an expected value tells which row
 * it came from. Results are read back as text through the getters or, where the stored form
 * matters, straight from the cell with CellAs. Steps within a test build on each other, so the
 * expected numbers depend on the calls before them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_text_forms.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_progress.h"

namespace {

// Reads the stored bytes without any conversion, so T must match the field's storage. The cell
// must exist, as a null pointer is not checked.
template <class T>
T CellAs(QemDb& db, int32_t field, int32_t record)
{
    return LoadRecord<T>(db.GetField(field)->GetCellPtr(record));
}

// Fields: 0 auto-number Integer, 1 String, 2 Real (nullable), 3 BLOB.
struct Table {
    QemDb db;
    explicit Table(int32_t records = 8)
    {
        QemDbField serial(kFieldInteger);
        serial.autoNumber = 1;
        db.AddFieldClone(&serial);
        db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        QemDbField real(kFieldReal);
        // This option bit makes the Real nullable, which the null copy test depends on.
        real.optionBits = 1;
        db.AddFieldClone(&real);
        db.AddField(kFieldBlob, 0, 16);
        db.SetRecordCount(records);
        // Row r holds r, "n" followed by r, and 1.5 times r; the BLOB stays unset. Serials are
        // written by hand, so the greatest one equals the record count.
        for (int32_t r = 1; r <= records; ++r) {
            db.SetValueInt(0, r, r);
            db.SetValueText(1, r, QStringLiteral("n%1").arg(r));
            db.SetValueDouble(2, r, r * 1.5);
        }
    }
};

// Builds a block as a BLOB field accepts it: a 12-byte head with magic, kind and payload length,
// then the payload. "pattern" gives 12 + 7 = 19 bytes.
QByteArray Attachment(int32_t kind, const QByteArray& payload)
{
    QByteArray block(12, '\0');
    const uint32_t magic = 0x017E2FA7u;
    const int32_t size = static_cast<int32_t>(payload.size());
    std::memcpy(block.data(), &magic, 4);
    std::memcpy(block.data() + 4, &kind, 4);
    std::memcpy(block.data() + 8, &size, 4);
    return block + payload;
}

TEST(DbRows, ClearRecordAcceptsScratchRecords)
{
    Table t;
    // Scratch records run down to -16, so -17 is the first number refused.
    EXPECT_EQ(t.db.ClearRecord(-16), 1);
    EXPECT_EQ(t.db.ClearRecord(-17), 0);
    EXPECT_EQ(t.db.ClearRecord(t.db.GetCount(3)), 0);
    ASSERT_EQ(t.db.ClearRecord(3), 1);
    EXPECT_EQ(t.db.GetValueText(1, 3, 0), QString());
    EXPECT_EQ(CellAs<int32_t>(t.db, 0, 3), 0);
    EXPECT_EQ(t.db.GetChangeByte(3), 0);
    EXPECT_EQ(t.db.IsRecordNonEmpty(3), 0);
}

TEST(DbRows, AppendCopiesTheTemplateWithNextNumbers)
{
    Table t(5);
    // Rows 6 and 7 come without a template and get no serial, so they count as empty.
    ASSERT_EQ(t.db.AppendRecords(2, -1), 1);
    EXPECT_EQ(t.db.GetCount(0), 7);
    EXPECT_EQ(t.db.IsRecordNonEmpty(6), 0);
    ASSERT_EQ(t.db.AppendRecords(2, 3), 1);
    EXPECT_EQ(t.db.GetValueText(1, 8, 0), QStringLiteral("n3"));
    EXPECT_EQ(t.db.GetValueText(1, 9, 0), QStringLiteral("n3"));
    // The empty rows hold serial 0, so the greatest number is still 5 and the copies of row 3 get
    // 6 and 7.
    EXPECT_EQ(CellAs<int32_t>(t.db, 0, 8), 6);
    EXPECT_EQ(CellAs<int32_t>(t.db, 0, 9), 7);
    EXPECT_EQ(t.db.AppendRecords(0, 3), 0);
}

TEST(DbRows, CopiesCarryValuesNullsAndBlocks)
{
    Table t;
    const QByteArray block = Attachment(3, "pattern");
    ASSERT_EQ(t.db.SetValue(3, 2, block.constData(), 0, static_cast<int32_t>(block.size())), 1);
    t.db.SetValueText(2, 2, QString());  // null real
    // The target is a scratch record, so text, null flag and block must all arrive in a row with a
    // negative number.
    ASSERT_EQ(t.db.CopyRecord(-1, 2, 0), 1);
    EXPECT_EQ(t.db.GetValueText(1, -1, 0), QStringLiteral("n2"));
    EXPECT_EQ(t.db.GetField(2)->GetNull(-1), 1);
    int32_t size = 0;
    const void* copied = t.db.GetField(3)->GetValuePtr(-1, &size);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(QByteArray(static_cast<const char*>(copied), size), block);

    // Without the flag the serial is left alone; with it, the next number.
    ASSERT_EQ(t.db.CopyRecordEx(4, 5, 0), 1);
    EXPECT_EQ(CellAs<int32_t>(t.db, 0, 4), 4);
    EXPECT_EQ(t.db.GetValueText(1, 4, 0), QStringLiteral("n5"));
    ASSERT_EQ(t.db.CopyRecordEx(4, 5, 1), 1);
    // The greatest serial among the eight rows is 8, so row 4 gets 9 and not the 5 of its source.
    EXPECT_EQ(CellAs<int32_t>(t.db, 0, 4), 9);
    EXPECT_EQ(t.db.CopyRecordEx(4, -17, 0), 1);  // outside: cleared
    EXPECT_EQ(t.db.IsRecordNonEmpty(4), 0);

    // Only fields with an attachment key, and a time stamp by key pair.
    t.db.AddNamedField(kFieldString, QStringLiteral("When"), 0, 16);
    t.db.GetField(1)->AttachKey = 1;
    t.db.SetKeyPair(QStringLiteral("@Name@Date@"), QStringLiteral("when"));
    // Flags 3 joins both bits. Only Name has an attachment key, so it alone is copied and stamped,
    // and the serial of row 6 stays 6.
    ASSERT_EQ(t.db.CopyRecord(6, 7, 3), 1);
    EXPECT_EQ(t.db.GetValueText(1, 6, 0), QStringLiteral("n7"));
    EXPECT_EQ(CellAs<int32_t>(t.db, 0, 6), 6);
    // The time differs with each run, so only the length is checked: 10 for the date, a space and
    // 8 for the time.
    EXPECT_EQ(t.db.GetValueText(4, 6, 0).size(), 19);

    // Storing bytes that are not a block succeeds but leaves the field without one; the return
    // value alone does not show it.
    const QByteArray notABlock("garbage", 7);
    EXPECT_EQ(t.db.SetValue(3, 1, notABlock.constData(), 0, 7), 1);
    EXPECT_EQ(t.db.GetField(3)->GetValuePtr(1), nullptr);
    QByteArray shortBlock = Attachment(3, "pattern");
    // The head announces 7 payload bytes, but only 15 - 12 = 3 are handed over.
    EXPECT_EQ(t.db.SetValue(3, 1, shortBlock.constData(), 0, 15), 1);  // the head promises more
    EXPECT_EQ(t.db.GetField(3)->GetValuePtr(1), nullptr);
}

TEST(DbRows, CopiesFromOtherDatabases)
{
    Table a, b;
    // Emptied first, so that the text found afterwards can only come from the other table.
    b.db.ClearRecord(1);
    ASSERT_EQ(b.db.CopyRecordFrom(1, 3, &a.db), 1);
    EXPECT_EQ(b.db.GetValueText(1, 1, 0), QStringLiteral("n3"));
    EXPECT_EQ(b.db.CopyRecordFrom(1, 99999, &a.db), 0);

    QemDb other;
    other.AddNamedField(kFieldInteger, QStringLiteral("NAME"), 0, 16);
    other.AddNamedField(kFieldString, QStringLiteral("x"), 0, 16);
    other.SetRecordCount(1);
    other.SetValueInt(0, 1, 77);
    std::vector<int32_t> map;
    b.db.MatchFields(&other, map);
    // NAME matches Name regardless of case. The entry is negative because an Integer has to reach
    // a String through text; the other three fields have no partner.
    EXPECT_EQ(map, (std::vector<int32_t>{0, -1, 0, 0}));
    ASSERT_EQ(b.db.CopyRecordByMap(2, 1, &other, map), 1);
    EXPECT_EQ(b.db.GetValueText(1, 2, 0), QStringLiteral("77"));
    // Three entries for four fields: the map no longer covers the table and the copy is refused.
    map.pop_back();
    EXPECT_EQ(b.db.CopyRecordByMap(2, 1, &other, map), 0);
}

TEST(DbRows, MovedRowsKeepTheirOrderAndMarkTheDestinations)
{
    Table t;
    std::vector<uint8_t> before = t.db.GetChangeBytes();
    // Building the table may have marked rows, so the change bytes are zeroed to leave only the
    // marks of the move.
    for (size_t i = 0; i < before.size(); ++i) const_cast<uint8_t&>(t.db.GetChangeBytes()[i]) = 0;
    // Source rows 5 to 7 and destination rows 6 to 8 overlap, which comes out right only if the
    // last row is moved first. The later move from 2 to 1 checks the other direction.
    ASSERT_EQ(t.db.MoveRecords(6, 5, 3), 3);
    EXPECT_EQ(t.db.GetValueText(1, 6, 0), QStringLiteral("n5"));
    EXPECT_EQ(t.db.GetValueText(1, 7, 0), QStringLiteral("n6"));
    EXPECT_EQ(t.db.GetValueText(1, 8, 0), QStringLiteral("n7"));
    EXPECT_EQ(t.db.GetChangeByte(5), 0);
    for (int r : {6, 7, 8}) EXPECT_EQ(t.db.GetChangeByte(r) & 1, 1) << r;
    ASSERT_EQ(t.db.MoveRecords(1, 2, 3), 3);
    EXPECT_EQ(t.db.GetValueText(1, 1, 0), QStringLiteral("n2"));
    EXPECT_EQ(t.db.GetValueText(1, 3, 0), QStringLiteral("n4"));
    EXPECT_EQ(t.db.MoveRecords(2, 2, 1), 0);
    EXPECT_EQ(t.db.MoveRecords(-1, 2, 1), 0);
}

TEST(DbRows, ComparisonByFieldsInOrder)
{
    QemDb db;
    db.AddField(kFieldBlob, 0, 16);
    db.AddField(kFieldInteger, 0, 16);
    db.AddField(kFieldTextSize, 0, 16);
    db.SetRecordCount(3);
    const QByteArray a = Attachment(3, "a"), b = Attachment(3, "b");
    // 13 bytes are the 12-byte head and one byte of payload.
    db.SetValue(0, 1, a.constData(), 0, 13);
    db.SetValue(0, 2, b.constData(), 0, 13);
    db.SetValueInt(1, 1, 0);
    db.SetValueInt(1, 2, -1);
    EXPECT_EQ(db.CompareRecords(1, 2), 1);  // the block does not compare; 0 > -1
    EXPECT_EQ(db.CompareRecords(2, 1), -1);
    EXPECT_EQ(db.CompareRecords(1, 1), 0);
    EXPECT_EQ(db.CompareRecords(1, 99999), 0);
    db.SetValueDouble(2, 3, 1.0);  // a set TextSize is greater than an unset one
    db.SetValueInt(1, 3, 0);
    // Field 2 is listed first and decides: it is unset in row 1 and set in row 3. The Integers are
    // both 0 and would have said equal.
    EXPECT_EQ(db.CompareRecordsByFields(1, 3, {2, 1}), -1);
    // Index -1 names no field and the BLOB cannot be compared, so only the equal Integers are
    // left.
    EXPECT_EQ(db.CompareRecordsByFields(1, 3, {-1, 0, 1}), 0);

    DECIMAL x{}, y{};
    ZuDecimal::FromStr(QStringLiteral("1.50"), &x);
    ZuDecimal::FromStr(QStringLiteral("1.5"), &y);
    EXPECT_EQ(CompareValues(8, &x, &y), 0);
    // Storage 27 has no comparison rule and no size tag.
    EXPECT_EQ(CompareValues(27, &x, &y), -2);
    EXPECT_EQ(CompareValues(1, nullptr, &y), -2);
}

TEST(DbRows, EmptinessByStorage)
{
    QemDb db;
    db.AddField(kFieldDecimal, 0, 16);
    db.AddField(kFieldString, 0, 16);
    db.AddField(kFieldDateTime, 0, 16);
    db.SetRecordCount(2);
    EXPECT_EQ(db.IsRecordNonEmpty(1), 0);
    // One above the highest date that counts as a value.
    db.SetValueDouble(2, 1, 2958466);  // an invalid date is no value
    EXPECT_EQ(db.IsRecordNonEmpty(1), 0);
    db.SetValueText(0, 1, QStringLiteral("0.001"));
    EXPECT_EQ(db.IsRecordNonEmpty(1), 1);
    db.AddField(kFieldBool, 0, 16);
    // Row 2 has nothing stored in it, yet a Bool cell has no empty state.
    EXPECT_EQ(db.IsRecordNonEmpty(2), 1);
}

TEST(DbRows, SerialsAreRepaired)
{
    QemDb db;
    QemDbField serial(kFieldInteger);
    serial.autoNumber = 1;
    db.AddFieldClone(&serial);
    db.SetRecordCount(4);
    // The first and last entries belong to row 0 and to the row after the four records; both are
    // read for the maximum but get no number.
    const int32_t values[] = {0, 0, 5, 5, 0, 0};
    // Written past the setters, so that zeros and repeats reach the column exactly as listed.
    for (int r = 0; r <= 5; ++r) std::memcpy(db.GetField(0)->GetCellPtr(r), &values[r], 4);
    db.RenumberSerials();
    EXPECT_EQ(CellAs<int32_t>(db, 0, 1), 6);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 2), 5);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 3), 7);
    EXPECT_EQ(CellAs<int32_t>(db, 0, 4), 8);

    QemDb decimals;
    QemDbField dec(kFieldDecimal);
    dec.autoNumber = 1;
    decimals.AddFieldClone(&dec);
    decimals.SetRecordCount(3);
    decimals.SetValueText(0, 1, QStringLiteral("2"));
    decimals.SetValueText(0, 2, QStringLiteral("2"));
    decimals.RenumberSerials();
    // The second 2 is a repeat and becomes 3; the unset third row counts as zero and becomes 4.
    EXPECT_EQ(decimals.GetValueText(0, 2, 0), QStringLiteral("3"));
    EXPECT_EQ(decimals.GetValueText(0, 3, 0), QStringLiteral("4"));
}

class StopAt : public ZuProgress {
public:
    // A result other than 0 asks the conversion to stop. It comes before row 3 is converted, so
    // rows 1 and 2 are finished.
    int SetPos(int pos, int) override { return pos >= 3 ? 1 : 0; }
    unsigned GetUpdateMask(unsigned) override { return 1; }  // rows 1, 3, 5 ... report
};

TEST(DbFields, ReplacingConvertsThroughText)
{
    Table t(3);
    QemDbField real(kFieldReal);
    real.SetName(QStringLiteral("Serial as real"));
    // Integer and Real are stored differently, so this replacement takes the route through text
    // and a temporary fifth column.
    ASSERT_EQ(t.db.ReplaceField(0, real, nullptr), 1);
    EXPECT_EQ(t.db.GetField(0)->Type, kFieldReal);
    EXPECT_EQ(t.db.GetFieldCount(), 4);
    EXPECT_EQ(t.db.GetValueDouble(0, 3), 3.0);

    // A String by a String of another name: the values move as they are.
    QemDbField renamed(kFieldString);
    renamed.SetName(QStringLiteral("Label"));
    ASSERT_EQ(t.db.ReplaceField(1, renamed, nullptr), 1);
    EXPECT_EQ(t.db.GetField(1)->GetName(), QStringLiteral("Label"));
    EXPECT_EQ(t.db.GetValueText(1, 2, 0), QStringLiteral("n2"));
    EXPECT_EQ(t.db.ReplaceField(9, renamed, nullptr), 0);

    // A stop request ends the conversion where it was asked.
    Table s(3);
    StopAt stop;
    QemDbField ints(kFieldInteger);
    ASSERT_EQ(s.db.ReplaceField(2, ints, &stop), 1);
    EXPECT_EQ(s.db.GetValueInt(2, 1), 2);  // 1.5 rounded
    EXPECT_EQ(s.db.GetValueInt(2, 2), 3);
    // Row 3 held 4.5; a 0 shows the new column was put in place although the conversion stopped
    // early.
    EXPECT_EQ(s.db.GetValueInt(2, 3), 0);  // not reached
}

TEST(DbFields, ColourFieldsTurnCmyk)
{
    QemDb db;
    db.AddField(kFieldColor, 0, 16);
    db.SetRecordCount(2);
    db.SetValueInt(0, 1, 0x0000FF);
    QemDbField cmyk(kFieldColor);
    cmyk.cmyk = 1;
    // Both fields are colours of the same storage and size, so the column is taken over and its
    // words are converted in place.
    ASSERT_EQ(db.ReplaceField(0, cmyk, nullptr), 1);
    EXPECT_EQ(CellAs<uint32_t>(db, 0, 1), 0x00646400u);
    EXPECT_EQ(CellAs<uint32_t>(db, 0, 2), 100u);  // black
}

TEST(DbFields, EnsureFieldAddsOrRetypes)
{
    Table t(2);
    // Table has fields 0 to 3, so the new one gets index 4. Asking again in lower case finds it
    // and adds nothing.
    EXPECT_EQ(t.db.EnsureField(QStringLiteral("New"), kFieldInteger, 0, 16), 4);
    EXPECT_EQ(t.db.EnsureField(QStringLiteral("new"), kFieldInteger, 0, 16), 4);
    t.db.SetValueText(1, 1, QStringLiteral("42"));
    // Retyping keeps the field at index 1 and turns the text "42" into the number 42.
    EXPECT_EQ(t.db.EnsureField(QStringLiteral("Name"), kFieldInteger, 2, 8), 1);
    EXPECT_EQ(t.db.GetField(1)->Type, kFieldInteger);
    EXPECT_EQ(t.db.GetField(1)->Align, 2);
    EXPECT_EQ(t.db.GetValueInt(1, 1), 42);
}

TEST(DbFields, DeletingRemapsTextAttribReferences)
{
    QemDb db;
    for (int k = 0; k < 4; ++k) db.AddField(kFieldInteger, 0, 16);
    db.AddField(kFieldTextAttrib, 0, 16);  // field 4
    db.SetRecordCount(3);
    // Writes the field reference directly at byte 8 of the cell, the place DeleteField corrects.
    // The record must already exist.
    const auto refer = [&db](int32_t r, int32_t to) {
        std::memcpy(db.GetField(4)->GetCellPtr(r) + 8, &to, 4);
    };
    refer(1, 4);
    refer(2, 2);
    refer(3, 1);
    refer(-1, 3);
    // An undo entry is recorded first, so that the empty list after the delete shows it was
    // cleared.
    db.SetUndoDepth(3);
    db.SetValueInt(0, 1, 1);
    db.RecordUndo(0, 1, 0);
    ASSERT_EQ(db.DeleteField(2, 0), 1);
    EXPECT_EQ(db.GetFieldCount(), 4);
    // The text-attribute field itself has moved from 4 to 3, so it is read there, and the
    // reference to itself has followed.
    EXPECT_EQ(CellAs<DbTextAttribRecord>(db, 3, 1).value8, 3);
    EXPECT_EQ(CellAs<DbTextAttribRecord>(db, 3, 2).value8, -1);  // the deleted field: none
    EXPECT_EQ(CellAs<DbTextAttribRecord>(db, 3, 3).value8, 1);
    EXPECT_EQ(CellAs<DbTextAttribRecord>(db, 3, -1).value8, 2);
    EXPECT_TRUE(db.GetUndoEntries().empty());
    EXPECT_EQ(db.DeleteField(7, 0), 0);
}

}  // namespace
