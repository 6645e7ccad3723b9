/*
 * Checks that a QemDb survives being written to its binary form and read back, and that the bytes
 * in between sit where the format puts them. Most tests fill a small database, turn it into a byte
 * array with Write, then either inspect raw offsets through HeaderAt, Section and U, or hand the
 * bytes to Read and compare the result. Offsets stored in the form count from the base where the
 * common header starts, while the helpers return positions in the whole array, so the tests add
 * the base themselves. Later tests go through real files in a temporary directory and cover
 * duplicating, packing and fetching records on demand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sections.h"
#include "engine/db/db_search_core.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"

using namespace QemBytes;
using namespace QemDbForm;

namespace {

// Harbours: Name (text), Depth (nullable integer), Pos (Circle), three records.
struct Harbours {
    QemDb db;
    // Fields count from 0 and records from 1. Record 0 holds the template value and negative
    // records are scratch rows, so neither adds to the count of three. Fields are added first and
    // the record count set next, because the values below address both.
    Harbours()
    {
        db.SetTitle(QStringLiteral("Harbours"));
        db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        QemDbField depth(kFieldInteger);
        depth.SetName(QStringLiteral("Depth"));
        // Bit 0 makes the field nullable. Without it the empty text given to record 2 below would
        // have no null byte to show up in, and the null checks in the tests would fail.
        depth.optionBits = 1;
        db.AddFieldClone(&depth);
        db.AddNamedField(kFieldCircle, QStringLiteral("Pos"), 0, 16);
        db.SetRecordCount(3);
        db.SetValueText(0, 1, QStringLiteral("大阪"));
        db.SetValueText(0, 3, QStringLiteral("Kobe"));
        db.SetValueInt(1, 1, 12);
        db.SetValueText(1, 2, QString());  // null
        db.SetValueInt(1, 3, -4);
        // Ten values for a circle: the ninth, 9.25, is the radius and the tenth, 10, is the
        // integer stored after it. The byte test finds them at offsets 452 and 460 of the circle
        // record.
        db.SetValueText(2, 2, QStringLiteral("1,2,3,4.500,5,6,7,8,9.25,10"));
        db.SetValueText(0, -1, QStringLiteral("scratch"));
        db.SetValueText(0, 0, QStringLiteral("template"));
        db.MarkRecord(3, 1);
        db.SetMemo(QStringLiteral("memo"));
    }
};

// Writes the database behind prefix filler bytes and returns the whole file, filler included.
// WriteBinary starts at the current file position, so prefix becomes the base that stored offsets
// count from. The checks are EXPECT because ASSERT macros only compile in functions returning
// void.
QByteArray Write(QemDb& db, uint32_t mask = QemDb::kMaskAll, int prefix = 0)
{
    ZuMemFile file;
    const QByteArray pad(prefix, 'x');
    if (prefix) file.Write(pad.constData(), unsigned(prefix));
    int code = 0;
    EXPECT_EQ(db.WriteBinary(&file, &code, nullptr, mask), 1);
    const uint64_t size = file.GetLength();
    QByteArray out(qsizetype(size), '\0');
    // The position is at the end after writing, so it has to go back before the bytes can be read
    // out.
    file.SeekToBegin();
    file.Read(out.data(), unsigned(size));
    return out;
}

// Takes the whole array, filler included, and starts reading at prefix. The result is returned
// unchecked, since several tests expect 0 together with a particular code.
int Read(QemDb& db, const QByteArray& bytes, int* code, uint32_t mask = QemDb::kMaskAll, int prefix = 0)
{
    ZuMemFile file;
    file.Write(bytes.constData(), unsigned(bytes.size()));
    // Needed even for prefix 0: the Write above left the position at the end of the file.
    file.Seek(prefix, CFile::begin);
    return db.ReadBinary(&file, code, nullptr, mask);
}

// The position is absolute in the array and is not range checked. For an offset taken from a
// descriptor the caller must add the base first.
const uint8_t* U(const QByteArray& b, int64_t at)
{
    return reinterpret_cast<const uint8_t*>(b.constData()) + at;
}

// Loads descriptor i of the section table. Descriptors are 24 bytes apart, so i = 2 lies 48 bytes
// into the table. headerAt is the absolute position HeaderAt returns, but the offset inside the
// loaded descriptor is still relative to the base.
QemSectionDesc Section(const QByteArray& b, int64_t headerAt, int i)
{
    return QemSectionDesc::Load(U(b, headerAt + kTableAt + 24 * i));
}

// Where the database header starts: after the common header record.
int64_t HeaderAt(const QByteArray& b, int64_t base)
{
    ZuMemFile file;
    file.Write(b.constData(), unsigned(b.size()));
    file.Seek(base, CFile::begin);
    QemFileHeader h;
    EXPECT_EQ(h.Read(&file), 1);
    EXPECT_EQ(h.type, 3);
    EXPECT_EQ(h.version, 0x700);
    // Reading the common header leaves the position just past it, so its length need not be known
    // here. The result already includes the base.
    return int64_t(file.GetPosition());
}

TEST(DbBinary, HeaderSectionsAndColumnTablesAtTheirOffsets)
{
    Harbours h;
    h.db.SetLockField(2);
    h.db.SetDispMode(5);
    h.db.SetStatusByte(7);
    // A base other than 0 exposes a writer that stores absolute positions: such offsets would be
    // 40 too large in the checks below.
    const int base = 40;  // stored inside a larger file
    const QByteArray b = Write(h.db, QemDb::kMaskAll, base);
    const int64_t at = HeaderAt(b, base);
    EXPECT_EQ(GetI32(U(b, at)), 1636);
    EXPECT_EQ(GetI32(U(b, at + 16)), 2);
    EXPECT_EQ(GetI32(U(b, at + 20)), 5);
    EXPECT_EQ(GetI32(U(b, at + 32)), 100);
    EXPECT_EQ(*U(b, at + 37), 7);
    for (int i = 24; i < 64; ++i) EXPECT_TRUE(Section(b, at, i).IsAbsent()) << i;

    // Title: count of characters, the text after an int32 count.
    const QemSectionDesc title = Section(b, at, kTitle);
    EXPECT_EQ(title.count, 8);
    // Section offsets are relative, hence base plus offset. The count covers characters, so the 8
    // of "Harbours" take 16 bytes of UTF-16 after the 4-byte count.
    EXPECT_EQ(GetI32(U(b, base + title.offset)), 8);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(U(b, base + title.offset + 4)), 8),
              QStringLiteral("Harbours"));

    // Fields: three descriptors of count 1 pointing at 3076-byte records.
    const QemSectionDesc fields = Section(b, at, kFields);
    // ASSERT, not EXPECT: the loop would otherwise read descriptors that may not exist.
    ASSERT_EQ(fields.count, 3);
    for (int i = 0; i < 3; ++i) {
        // Fields take two hops: the section holds another run of 24-byte descriptors, and each of
        // those points at the record itself, which begins with its own size.
        const QemSectionDesc e = QemSectionDesc::Load(U(b, base + fields.offset + 24 * i));
        EXPECT_EQ(e.count, 1);
        EXPECT_EQ(GetI32(U(b, base + e.offset)), 3076);
    }

    // Values: N = 3, a table of three int64 offsets, blocks of N + 1 cells.
    const QemSectionDesc values = Section(b, at, kValues);
    ASSERT_EQ(values.count, 3);
    const int64_t name = GetI64(U(b, base + values.offset));
    const int64_t depth = GetI64(U(b, base + values.offset + 8));
    const int64_t pos = GetI64(U(b, base + values.offset + 16));
    // The table takes 3 * 8 = 24 bytes and the first column follows it directly. The column
    // offsets are relative to the base too, not to the section.
    EXPECT_EQ(name, values.offset + 24);
    EXPECT_EQ(GetI32(U(b, base + name)), 64);       // pool head
    EXPECT_EQ(GetI32(U(b, base + name + 4)), 1);    // UTF-16
    // Three records plus slot 0, the template, make 4 entries. The entries begin right after the
    // 64-byte head, the first with its character count.
    EXPECT_EQ(GetI32(U(b, base + name + 8)), 4);    // entries
    EXPECT_EQ(GetU16(U(b, base + name + 64)), 8);   // "template"
    // Integer cells are 4 bytes and indexed by record number, so record 1 is at +4 and record 3 at
    // +12. The column's 4 cells give the 16 bytes checked between depth and pos.
    EXPECT_EQ(GetI32(U(b, base + depth + 4)), 12);  // record 1
    EXPECT_EQ(GetI32(U(b, base + depth + 12)), -4);
    EXPECT_EQ(pos - depth, 16);
    EXPECT_EQ(values.offset + values.length - pos, 4 * 480);  // circle records
    const uint8_t* circle = U(b, base + pos + 2 * 480);
    EXPECT_EQ(GetI32(circle), 480);
    double radius = 0;
    // Offset 452 is not a multiple of 8, so the double is copied out instead of being read through
    // a cast pointer.
    std::memcpy(&radius, circle + 452, 8);
    EXPECT_EQ(radius, 9.25);
    EXPECT_EQ(GetI32(circle + 460), 10);
    // A circle that was set starts with its size, 480; slot 0 never was and starts with 0.
    EXPECT_EQ(GetI32(U(b, base + pos)), 0);  // unset cell

    // Null bytes only for the nullable field.
    const QemSectionDesc nulls = Section(b, at, kNulls);
    // An offset of 0 stands for a column without null bytes. That is why the next column's offset
    // is asserted to be positive before it is followed.
    EXPECT_EQ(GetI64(U(b, base + nulls.offset)), 0);
    const int64_t depthNulls = GetI64(U(b, base + nulls.offset + 8));
    ASSERT_GT(depthNulls, 0);
    // One byte per slot, from slot 0 to record 3, with only record 2 null. The explicit length 4
    // is needed because the literal contains zero bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(U(b, base + depthNulls)), 4),
              QByteArray("\0\0\1\0", 4));
    EXPECT_EQ(GetI64(U(b, base + nulls.offset + 16)), 0);

    // The count is 16 although the fixture filled only scratch row -1.
    EXPECT_EQ(Section(b, at, kScratch).count, 16);
    const QemSectionDesc marked = Section(b, at, kMarked);
    EXPECT_EQ(marked.count, 1);
    EXPECT_EQ(GetI32(U(b, base + marked.offset)), 3);
    const QemSectionDesc font = Section(b, at, kFont);
    EXPECT_EQ(font.length, 236);
    EXPECT_EQ(GetI32(U(b, base + font.offset)), 236);
    const QemSectionDesc search = Section(b, at, kSearch);
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(U(b, base + search.offset)), int(search.length))
                    .startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DbSearchCore>"));
}

// Compares a database with the fixture. With records false it expects the fields and title but a
// count of 0; slot0 tells whether the template value should have come along, which it does not
// when the file was written with kMaskStructure.
void ExpectHarbours(QemDb& db, bool records, bool slot0 = true)
{
    // A mismatch leaves this helper before a field is dereferenced, but the calling test goes on.
    ASSERT_EQ(db.GetFieldCount(), 3);
    EXPECT_EQ(db.GetTitle(), QStringLiteral("Harbours"));
    EXPECT_EQ(db.GetValueText(0, 0, 0), slot0 ? QStringLiteral("template") : QString());
    if (!records) {
        EXPECT_EQ(db.GetCount(0), 0);
        return;
    }
    EXPECT_EQ(db.GetCount(0), 3);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("大阪"));
    EXPECT_EQ(db.GetValueText(0, 2, 0), QString());
    EXPECT_EQ(db.GetValueText(0, 3, 0), QStringLiteral("Kobe"));
    EXPECT_EQ(db.GetValueInt(1, 3), -4);
    EXPECT_EQ(db.GetField(1)->GetNull(2), 1);
    EXPECT_EQ(db.GetField(1)->GetNull(1), 0);
    // The text comes back longer than it was set: the ten given values, then eight more that were
    // never set and read as zero.
    EXPECT_EQ(db.GetValueText(2, 2, 0), QStringLiteral("1,2,3,4.500,5,6,7,8,9.25,10, 0,0,0,0,0,0,0.00,0"));
    EXPECT_EQ(db.GetValueText(2, 1, 0), QString());
}

// A form built by testdata/make_db_body.py with python's struct from the
// stated offsets, behind a common header this test writes, at a non-zero
// base.
TEST(DbBinary, ReadsAStructFixtureAtANonZeroBase)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/db_body.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray body = f.readAll();
    ZuMemFile file;
    const QByteArray junk(77, 'j');
    file.Write(junk.constData(), unsigned(junk.size()));
    QemFileHeader common(kQemFileDatabase);
    ASSERT_EQ(common.Write(&file), 1);
    // The body is appended directly behind this header, so a header of another length would shift
    // it against the offsets stored in it.
    ASSERT_EQ(file.GetLength(), 77u + 994u);  // the HEAD of the script
    file.Write(body.constData(), unsigned(body.size()));
    // Reading must start at the common header, whose position becomes the base, not at the start
    // of the file.
    file.Seek(77, CFile::begin);
    QemDb db;
    int code = 0;
    ASSERT_EQ(db.ReadBinary(&file, &code, nullptr), 1) << code;
    EXPECT_EQ(db.GetTitle(), QStringLiteral("Ports"));
    ASSERT_EQ(db.GetFieldCount(), 3);
    EXPECT_EQ(db.GetField(0)->GetName(), QStringLiteral("N"));
    EXPECT_TRUE(db.GetField(0)->IsNullable());
    EXPECT_EQ(db.GetField(2)->Type, kFieldCircle);
    EXPECT_EQ(db.GetCount(0), 2);
    EXPECT_EQ(db.GetValueInt(0, 1), 7);
    EXPECT_EQ(db.GetField(0)->GetNull(2), 1);
    EXPECT_EQ(db.GetField(0)->GetNull(1), 0);
    EXPECT_EQ(db.GetValueText(1, 1, 0), QStringLiteral("ab"));
    EXPECT_EQ(db.GetValueText(1, 2, 0), QString());
    // The fixture sets only the radius and the integer after it; the rest of the circle reads as
    // zero. Record 2 below has no circle at all and gives empty text, not a row of zeros.
    EXPECT_EQ(db.GetValueText(2, 1, 0), QStringLiteral("0,0,0,0.000,0,0,0,0,12.50,-3, 0,0,0,0,0,0,0.00,0"));
    EXPECT_EQ(db.GetValueText(2, 2, 0), QString());
    EXPECT_EQ(db.GetMarkedList(), std::vector<int32_t>{2});
    EXPECT_EQ(db.GetLockField(), 4);
    EXPECT_EQ(db.GetDispMode(), 2);
    EXPECT_EQ(db.GetKeptInt100(), 100);
    EXPECT_EQ(db.GetByteOption(), 9);
    LOGFONTW font{};
    db.GetFont(font);
    EXPECT_EQ(font.lfHeight, -20);
    EXPECT_EQ(SlotText(font.lfFaceName), QStringLiteral("Mincho"));
}

TEST(DbBinary, RoundTripsByMask)
{
    Harbours h;
    const QByteArray full = Write(h.db);
    // A completed write clears the modified flag. The cancelled write further down is the
    // counterpart, where the flag has to stay.
    EXPECT_FALSE(h.db.IsModified());
    // What each mask lets through when the same full file is read: the header-only mask drops just
    // the records, the structure mask also drops scratch rows and marks. Title, fields, template
    // and memo arrive in all three cases.
    struct Case {
        uint32_t mask;
        bool records, scratch, marked;
    } const cases[] = {
        {QemDb::kMaskAll, true, true, true},
        {QemDb::kMaskHeaderOnly, false, true, true},
        {QemDb::kMaskStructure, false, false, false},
    };
    for (const Case& c : cases) {
        QemDb db;
        int code = -1;
        ASSERT_EQ(Read(db, full, &code, c.mask), 1) << std::hex << c.mask;
        ExpectHarbours(db, c.records);
        EXPECT_EQ(db.GetValueText(0, -1, 0), c.scratch ? QStringLiteral("scratch") : QString());
        EXPECT_EQ(db.GetMarkedCount(), c.marked ? 1 : 0);
        EXPECT_EQ(db.GetMemo(), QStringLiteral("memo"));
        EXPECT_FALSE(db.IsModified());
    }
    // Written with a mask, the file holds only what the mask chose.
    QemDb structure;
    int code = 0;
    // Read uses its default mask, which takes everything, so what is absent here was left out by
    // the writer.
    ASSERT_EQ(Read(structure, Write(h.db, QemDb::kMaskStructure), &code), 1);
    ExpectHarbours(structure, false, false);
    // A database written again compares byte for byte.
    QemDb again;
    ASSERT_EQ(Read(again, full, &code), 1);
    const QByteArray second = Write(again);
    const int64_t at = HeaderAt(full, 0);
    // The comparison starts at the database header, leaving out the common header in front of it.
    EXPECT_EQ(full.mid(at), second.mid(at));
}

TEST(DbBinary, NonZeroBaseReadsTheSame)
{
    Harbours h;
    // The base reaches the reader only as the file position, so writer and reader must both count
    // offsets from where they started.
    const QByteArray b = Write(h.db, QemDb::kMaskAll, 333);
    QemDb db;
    int code = 0;
    ASSERT_EQ(Read(db, b, &code, QemDb::kMaskAll, 333), 1);
    ExpectHarbours(db, true);
}

TEST(DbBinary, HeaderValuesStatusListKeyMapAndFont)
{
    QemDb src;
    src.AddNamedField(kFieldInteger, QStringLiteral("A"), 0, 16);
    // The first switch turns on the record status list, seen after reading as KeepsRecordInfo() ==
    // 1. The two status records appended next also make the record count 2.
    src.SetRecordStatusSwitches(1, 0);
    src.AppendStatusRecords(2, -1);
    src.GetKeyMap() = {{5, 50}, {-1, 10}};
    src.GetKeptBytes() = QByteArray("kept");
    src.SetByteOption(3);
    LOGFONTW font{};
    font.lfHeight = -21;
    SetSlotText(font.lfFaceName, QStringLiteral("Mincho"));
    src.SetFont(font);
    src.GetFontInts() = {1, 7, 8};
    const QByteArray b = Write(src);
    QemDb db;
    int code = 0;
    ASSERT_EQ(Read(db, b, &code), 1);
    EXPECT_EQ(db.GetCount(0), 2);
    // Equal sizes are asserted first, because the next check dereferences the entry of record 2.
    ASSERT_EQ(db.GetRecordInfoList().size(), src.GetRecordInfoList().size());
    EXPECT_EQ(db.GetRecordInfo(2)->recordId, src.GetRecordInfo(2)->recordId);
    EXPECT_EQ(db.KeepsRecordInfo(), 1);
    EXPECT_EQ(db.GetKeyMap(), src.GetKeyMap());
    EXPECT_EQ(db.GetKeptBytes(), QByteArray("kept"));
    EXPECT_EQ(db.GetByteOption(), 3);
    LOGFONTW got{};
    db.GetFont(got);
    EXPECT_EQ(got.lfHeight, -21);
    EXPECT_EQ(SlotText(got.lfFaceName), QStringLiteral("Mincho"));
    EXPECT_EQ(db.GetFontInts(), (std::array<int32_t, 3>{1, 7, 8}));

    // A status list whose count disagrees with its length is skipped; a
    // kept value below 1 at offset 32 reads as 100; a zero font height
    // keeps the database's own font.
    QByteArray bad = b;
    const int64_t at = HeaderAt(bad, 0);
    QemSectionDesc status = Section(bad, at, kStatus);
    status.count += 1;
    // Store puts the changed descriptor back in place. Its length is untouched, so only the count
    // is now one too high.
    status.Store(reinterpret_cast<uint8_t*>(bad.data()) + at + kTableAt + 24 * kStatus);
    PutI32(reinterpret_cast<uint8_t*>(bad.data()) + at + 32, 0);
    const QemSectionDesc f = Section(bad, at, kFont);
    // The font section's offset is used without a base because this file was written at 0.
    PutI32(reinterpret_cast<uint8_t*>(bad.data()) + f.offset + 16, 0);
    QemDb other;
    LOGFONTW before{};
    other.GetFont(before);
    // The odd values do not fail the read: the reader passes over the list or falls back to a
    // default and still answers 1.
    ASSERT_EQ(Read(other, bad, &code), 1);
    EXPECT_TRUE(other.GetRecordInfoList().empty());
    EXPECT_EQ(other.GetKeptInt100(), 100);
    LOGFONTW after{};
    other.GetFont(after);
    EXPECT_EQ(after.lfHeight, before.lfHeight);
}

TEST(DbBinary, LinksKeepNoPasswords)
{
    QemDb src;
    src.AddNamedField(kFieldInteger, QStringLiteral("A"), 0, 16);
    src.SetRecordCount(4);
    QemDbAdoLink ado;
    ado.Mode = 2;
    // Both spellings, Password= and PWD=, must disappear together with their values, while the
    // parts around them stay in order. The result checked below is "Provider=SQLOLEDB;Data
    // Source=x".
    ado.Connect = QStringLiteral("Provider=SQLOLEDB;Password=secret;Data Source=x;PWD=s2");
    ado.User = QStringLiteral("me");
    ado.third = QStringLiteral("secret");
    ado.TableName = QStringLiteral("T");
    ado.second = 9;
    src.SetAdoLink(ado, 1, 1);
    EXPECT_TRUE(src.HasAdoLink());
    EXPECT_FALSE(src.HasDaoLink());
    EXPECT_EQ(src.GetTableModeFlag(), 0);
    const QByteArray b = Write(src);
    // Searches the raw bytes for the word as UTF-16: 6 letters with 5 zero bytes between them make
    // 11. The length is passed because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(b.indexOf(QByteArray("s\0e\0c\0r\0e\0t", 11)), -1);
    QemDb db;
    int code = 0;
    ASSERT_EQ(Read(db, b, &code), 1);
    EXPECT_EQ(db.GetCount(0), 0);  // an active link writes no records
    EXPECT_TRUE(db.HasAdoLink());
    QemDbAdoLink got;
    db.GetAdoLink(got);
    EXPECT_EQ(got.Connect, QStringLiteral("Provider=SQLOLEDB;Data Source=x"));
    EXPECT_EQ(got.User, QStringLiteral("me"));
    EXPECT_EQ(got.third, QString());
    EXPECT_EQ(got.second, 9);

    QemDb dao;
    QemDbDaoLink link;
    link.Mode = 1;
    link.TableName = QStringLiteral("Ports");
    // The ADO link above passed 1 as its first flag and counted as active. With 0 here the link is
    // defined but HasDaoLink stays false, also after the round trip.
    dao.SetDaoLink(link, 0, 1);
    EXPECT_TRUE(dao.IsDaoLinkDefined());
    EXPECT_EQ(dao.GetTableModeFlag(), 1);
    QString table;
    EXPECT_EQ(dao.GetDaoTableName(&table), 1);
    EXPECT_EQ(table, QStringLiteral("Ports"));
    QemDb back;
    ASSERT_EQ(Read(back, Write(dao), &code), 1);
    EXPECT_TRUE(back.IsDaoLinkDefined());
    EXPECT_FALSE(back.HasDaoLink());
}

TEST(DbBinary, SelectionByTitleAndEmptyFieldLists)
{
    Harbours h;
    const QByteArray b = Write(h.db);
    QemDb other;
    other.AddNamedField(kFieldReal, QStringLiteral("Keep"), 0, 16);
    // This key pair restricts reading to a database with the given title. On a mismatch the read
    // answers 0 with code 0, which means passed over and not failed, and the fields already
    // present stay.
    other.SetKeyPair(QStringLiteral("_@tmpdbsel@_"), QStringLiteral("Ports"));
    int code = 0;
    EXPECT_EQ(Read(other, b, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(other.GetField(0)->GetName(), QStringLiteral("Keep"));
    other.SetKeyPair(QStringLiteral("_@tmpdbsel@_"), QStringLiteral("Harbours"));
    EXPECT_EQ(Read(other, b, &code), 1);

    QemDb none;
    QemDb keeps;
    keeps.AddNamedField(kFieldReal, QStringLiteral("Keep"), 0, 16);
    ASSERT_EQ(Read(keeps, Write(none), &code), 1) << code;
    // A file without fields reads successfully but does not wipe the fields the target already
    // has.
    EXPECT_EQ(keeps.GetFieldCount(), 1);
}

TEST(DbBinary, DamagedFilesFailWithTheirCodes)
{
    Harbours h;
    const QByteArray b = Write(h.db);
    const int64_t at = HeaderAt(b, 0);
    // Every cut answers 0 and never crashes.
    for (qsizetype cut = 0; cut < b.size(); cut += cut < b.size() - 400 ? 61 : 3) {
        QemDb db;
        int code = 0;
        const int result = Read(db, b.left(cut), &code);
        // Records the failure and carries on, so one run lists every cut that was wrongly
        // accepted.
        if (result) ADD_FAILURE() << "cut at " << cut;
    }
    // Patches one int32 in a copy, leaving b intact, so each case below has exactly one damaged
    // value. Each case also reads into a fresh QemDb.
    const auto patched = [&](int64_t offset, int32_t value) {
        QByteArray c = b;
        PutI32(reinterpret_cast<uint8_t*>(c.data()) + offset, value);
        return c;
    };
    int code = 0;
    QemDb a;
    EXPECT_EQ(Read(a, patched(at, 1635), &code), 0);
    EXPECT_EQ(code, kQemIoDamaged);
    // A record count beyond the section.
    QemDb c;
    // The count is the first int32 of a descriptor. 0x7FFFFFF0 cells of 4 bytes pass the 32-bit
    // range, so a size check done in too narrow a type would show up here.
    EXPECT_EQ(Read(c, patched(at + kTableAt + 24 * kValues, 0x7FFFFFF0), &code), 0);
    EXPECT_EQ(code, kQemIoDamaged);
    // A field record that does not read fails the read.
    const QemSectionDesc fields = Section(b, at, kFields);
    // The second descriptor lies 24 bytes into the section, and its offset leads to the record
    // whose leading size, 3076, is replaced by 77.
    const int64_t second = QemSectionDesc::Load(U(b, fields.offset + 24)).offset;
    QemDb d;
    EXPECT_EQ(Read(d, patched(second, 77), &code), 0);
    EXPECT_EQ(code, kQemIoDamaged);
    // A text column whose pool head says fewer entries than records.
    const QemSectionDesc values = Section(b, at, kValues);
    const int64_t name = GetI64(U(b, values.offset));
    QemDb e;
    // The head should say 4 entries, slot 0 plus three records. Damage inside a column gives
    // kQemIoReadError, whereas the bad header, count and field record above give kQemIoDamaged.
    EXPECT_EQ(Read(e, patched(name + 8, 2), &code), 0);
    EXPECT_EQ(code, kQemIoReadError);
    // A keyed text column reads as nothing and fails.
    QemDb f;
    EXPECT_EQ(Read(f, patched(name + 12, 1), &code), 0);
    EXPECT_EQ(code, kQemIoReadError);
    // Not a database: older forms are not read yet.
    QemDb g;
    EXPECT_EQ(Read(g, QByteArray(4000, 'z'), &code), 0);
    EXPECT_NE(code, 0);
}

class CancelAt : public ZuProgress {
public:
    // A nonzero answer asks the running operation to stop. Answering it only at position 1 cancels
    // the write after it has begun.
    int SetPos(int pos, int) override { return pos == 1; }
};

TEST(DbBinary, CancelledWriteKeepsTheModifiedFlag)
{
    Harbours h;
    ZuMemFile file;
    CancelAt cancel;
    int code = 0;
    EXPECT_EQ(h.db.WriteBinary(&file, &code, &cancel, QemDb::kMaskAll), 0);
    EXPECT_EQ(code, 9);
    // The flag was set by filling the fixture and only a completed write may clear it; otherwise
    // unsaved changes would look saved.
    EXPECT_TRUE(h.db.IsModified());
}

TEST(DbFiles, SaveLoadByExtensionHeaderInfoAndDeferredLoad)
{
    QTemporaryDir dir;
    Harbours h;
    const QString path = dir.filePath(QStringLiteral("harbours.ndv"));
    int code = 0;
    ASSERT_EQ(h.db.Save(path, nullptr, 0, &code, nullptr), 1) << code;
    QemDb loaded;
    ASSERT_EQ(loaded.Load(path, &code, nullptr), 1) << code;
    ExpectHarbours(loaded, true);

    QemDb info;
    ASSERT_EQ(info.ReadInfoFile(path, &code), 1);
    ExpectHarbours(info, false);
    // ReadInfoFile leaves this marker to show that only the header was read, and it does not set
    // the path.
    EXPECT_EQ(info.GetKeyPairInt(QStringLiteral("@ReadInfo"), 0), 1);
    EXPECT_TRUE(info.GetPathName().isEmpty());
    // LoadDeferred needs to know which file to go back to, so the path and load state are set
    // first. It then brings in the records and clears the marker, which is why a second call
    // answers 0.
    info.SetPathName(path);
    info.SetLoadState(1);
    ASSERT_EQ(info.LoadDeferred(0, nullptr), 1);
    ExpectHarbours(info, true);
    EXPECT_EQ(info.GetKeyPairInt(QStringLiteral("@ReadInfo"), 0), 0);
    EXPECT_EQ(info.LoadDeferred(0, nullptr), 0);  // no longer header-only

    QemDb ndb;
    EXPECT_EQ(ndb.Load(dir.filePath(QStringLiteral("old.Ndb")), &code, nullptr), 0);
    // The load fails, as no such file exists, yet the path has already been changed to the .ndv
    // extension; the mixed case of "Ndb" does not matter.
    EXPECT_TRUE(ndb.GetPathName().endsWith(QStringLiteral("old.ndv")));
    // Without the imports installed a table of another form is refused.
    QemDb::SetImporters(nullptr, nullptr);
    QemDb csv;
    code = 0;
    EXPECT_EQ(csv.Load(dir.filePath(QStringLiteral("points.csv")), &code, nullptr), 0);
    // The file does not exist either, so this code shows that the extension is judged before the
    // file is opened. A missing .ndv gives kQemIoCannotRead below.
    EXPECT_EQ(code, kQemIoBadVersion);
    InstallEngineDbServices({});
    QemDb missing;
    EXPECT_EQ(missing.ReadInfoFile(dir.filePath(QStringLiteral("none.ndv")), &code), 0);
    EXPECT_EQ(code, kQemIoCannotRead);
}

TEST(DbFiles, DuplicatesLeaveNoTraceOnTheSource)
{
    Harbours h;
    h.db.SetValueText(0, -15, QStringLiteral("row15"));
    h.db.SetModified(true);
    // Taken after the last change to the source, so a difference at the end can only come from the
    // two Dup calls.
    const uint32_t serial = h.db.GetChangeSerial();
    std::unique_ptr<QemDb> full = h.db.Dup(1);
    ASSERT_TRUE(full);
    ExpectHarbours(*full, true);
    EXPECT_NE(full->GetId(), h.db.GetId());
    std::unique_ptr<QemDb> structure = h.db.Dup(0);
    ASSERT_TRUE(structure);
    // Dup(0) drops the records but keeps the template and the scratch rows, unlike kMaskStructure,
    // which drops scratch as well.
    ExpectHarbours(*structure, false);
    EXPECT_EQ(structure->GetValueText(0, -1, 0), QStringLiteral("scratch"));
    EXPECT_EQ(structure->GetValueText(0, -15, 0), QStringLiteral("row15"));
    EXPECT_EQ(h.db.GetCount(0), 3);
    EXPECT_TRUE(h.db.IsModified());
    EXPECT_EQ(h.db.GetChangeSerial(), serial);
}

TEST(DbFiles, PackingMovesRowsWithTheirMarksAndFlags)
{
    QemDb db;
    QemDbField v(kFieldInteger);
    v.optionBits = 1;
    db.AddFieldClone(&v);
    db.AddNamedField(kFieldString, QStringLiteral("T"), 0, 16);
    db.SetRecordCount(5);
    for (int r = 1; r <= 5; ++r) {
        db.SetValueInt(0, r, r * 10);
        db.SetValueText(1, r, QString::number(r));
    }
    db.SetValueText(0, 5, QString());  // null
    db.MarkRecord(5, 1);
    db.MarkRecord(2, 1);
    // Indexed by record number, so element 0 belongs to no record. Records 1, 3 and 5 stay and
    // become 1, 2 and 3: new record 2 holds "3" and 30, and new record 3 carries the null of old
    // record 5.
    const uint8_t keep[] = {0, 1, 0, 1, 0, 1};
    ASSERT_EQ(db.PackRecords(keep, 5), 1);
    EXPECT_EQ(db.GetCount(0), 3);
    EXPECT_EQ(db.GetValueText(1, 2, 0), QStringLiteral("3"));
    EXPECT_EQ(db.GetValueInt(0, 2), 30);
    EXPECT_EQ(db.GetField(0)->GetNull(3), 1);
    // The places left behind at the end are reset, both null byte and value, so records added
    // later do not inherit old content.
    EXPECT_EQ(db.GetField(0)->GetNull(5), 0);
    EXPECT_EQ(db.GetValueInt(0, 4), 0);
    // Marks move with their records: 5 becomes 3, and the mark on 2 goes with the dropped record.
    EXPECT_EQ(db.GetMarkedList(), std::vector<int32_t>{3});
    const uint8_t all[] = {0, 1, 1, 1};
    // With n = 2, record 3 is dropped even though its byte in the array is 1.
    ASSERT_EQ(db.PackRecords(all, 2), 1);  // records above n go
    EXPECT_EQ(db.GetCount(0), 2);
}

TEST(DbOnDemand, RecordsComeFromTheFileOneAtATime)
{
    QTemporaryDir dir;
    Harbours h;
    QemDbField blob(kFieldBlob);
    h.db.AddFieldClone(&blob);
    h.db.SetRecordCount(20);
    h.db.SetValueText(0, 17, QStringLiteral("far"));
    h.db.SetValueText(1, 17, QString());
    const QString path = dir.filePath(QStringLiteral("h.ndv"));
    int code = 0;
    ASSERT_EQ(h.db.Save(path, nullptr, 0, &code, nullptr), 1);
    QemDb db;
    ASSERT_EQ(db.OpenOnDemand(path, &code), 1) << code;
    EXPECT_TRUE(db.IsOnDemand());
    EXPECT_EQ(db.GetPathName(), path);
    EXPECT_EQ(db.GetCount(0), 20);
    // Asks the field directly, with no fetch through the database, so it passes only if the whole
    // first column was loaded on opening.
    EXPECT_EQ(db.GetField(0)->GetText(17), QStringLiteral("far"));  // first column complete
    EXPECT_EQ(db.GetValueInt(1, 3), -4);
    EXPECT_EQ(db.GetValueText(2, 2, 0), QStringLiteral("1,2,3,4.500,5,6,7,8,9.25,10, 0,0,0,0,0,0,0.00,0"));
    // Records 3, 2 and 1 are read in falling order, so a fetch may not depend on moving forward
    // through the file.
    EXPECT_EQ(db.GetValueInt(1, 1), 12);
    QemDbCell cell;
    ASSERT_NE(db.GetCell(1, 17, &cell, 0), 0);
    EXPECT_EQ(cell.isNull, 1);  // null bytes come with their record
    // Going back from record 17 to 3 checks that the null flag of the earlier record does not
    // linger.
    ASSERT_NE(db.GetCell(1, 3, &cell, 0), 0);
    EXPECT_EQ(cell.isNull, 0);
    // Just above the count of 20 and below 0: both are refused with 0, and the scratch row remains
    // readable afterwards.
    EXPECT_EQ(db.FetchRecord(21), 0);
    EXPECT_EQ(db.FetchRecord(-1), 0);
    EXPECT_EQ(db.GetValueText(0, -1, 0), QStringLiteral("scratch"));

    QemDb refused;
    ZuMemFile none;
    const QString junk = dir.filePath(QStringLiteral("junk.ndv"));
    {
        // The inner block closes the file, so its bytes are on disk before OpenOnDemand reads it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200, 'j'));
    }
    EXPECT_EQ(refused.OpenOnDemand(junk, &code), 0);
    EXPECT_FALSE(refused.IsOnDemand());

    // A record count beyond its section is refused before anything grows.
    QByteArray bytes;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    const int64_t at = HeaderAt(bytes, 0);
    PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + at + kTableAt + 24 * kValues, 0x7FFFFFF0);
    const QString huge = dir.filePath(QStringLiteral("huge.ndv"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QemDb damaged;
    EXPECT_EQ(damaged.OpenOnDemand(huge, &code), 0);
    EXPECT_EQ(code, kQemIoDamaged);
    // A refused open must not leave the database in on-demand mode, or later reads would try to
    // fetch from a file that was rejected.
    EXPECT_FALSE(damaged.IsOnDemand());
}

}  // namespace
