/*
 * Reads databases of version 6, version 5 and the oldest form through the current loading calls
 * and compares fields, cells and settings with expected values. A Python script writes the sample
 * files once into a temporary directory, and the fixture's tests read them by path or from a
 * memory copy. A table test that needs no files pins the stored cell widths, on which the walk
 * through old value columns depends. The last test cancels a read, then patches or cuts good files
 * to pin the error code of each kind of failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_record.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/io/qem_db_old.h"
#include "engine/db/qem_db.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"

namespace {

// Databases of the older forms written by testdata/make_old_db.py.
class OlderForms : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share one set of files and must not change them on
    // disk. The script has to exit with 0.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_EQ(KivTesting::ExecuteJudge(QStringLiteral("python3"),
                                           {QStringLiteral(KIV_TESTDATA "/make_old_db.py"), dir_->path()}),
                  0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { InstallEngineDbServices({}); }
    static QString Path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }
    // EXPECT is used because an ASSERT cannot return from a function that yields a value. A file
    // that does not open is reported as a failure at this point.
    static QByteArray Bytes(const char* name)
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Through the current reader, which hands the file on.
    static int Read(QemDb& db, const QByteArray& bytes, int* code, ZuProgress* progress = nullptr,
                    uint32_t mask = QemDb::kMaskAll)
    {
        ZuMemFile file;
        file.Write(bytes.constData(), unsigned(bytes.size()));
        // Writing leaves the position behind the last byte, so without the rewind the reader would
        // start at the end of the data.
        file.SeekToBegin();
        return db.ReadBinary(&file, code, progress, mask);
    }
    static QStringList Names(const QemDb& db)
    {
        QStringList out;
        for (int f = 0; f < db.GetFieldCount(); ++f) out << db.GetField(f)->GetName();
        return out;
    }
    static QTemporaryDir* dir_;
};
QTemporaryDir* OlderForms::dir_ = nullptr;

TEST_F(OlderForms, Version6)
{
    QemDb db;
    int code = -1;
    ASSERT_EQ(db.Load(Path("v6.ndv"), &code, nullptr), 1) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(db.GetTitle(), QStringLiteral("旧6"));
    EXPECT_EQ(Names(db), QStringList({"Name", "Depth", "Pos", "Size", "Att"}));
    ASSERT_EQ(db.GetCount(0), 2);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("Kobe"));
    EXPECT_EQ(db.GetValueText(0, 2, 0), QStringLiteral("神戸港"));
    EXPECT_EQ(db.GetValueInt(1, 1), 12);
    EXPECT_EQ(db.GetValueInt(1, 2), -4);
    // The circle record becomes a Circle cell; one whose size word is not
    // 444 comes back all zero.
    const auto* c1 = static_cast<const uint8_t*>(db.GetValuePtr(2, 1));
    // ASSERT rather than EXPECT, since the next lines read through the pointer.
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(QemBytes::GetI32(c1), QemDbForm::kCircleCellSize);
    // In the 1528-byte cell the pen starts at 4 and the brush at 788; 524 is an offset inside
    // either of them. The double sits at 1500.
    EXPECT_EQ(QemBytes::GetI32(c1 + 4 + 524), 7);
    EXPECT_EQ(LoadRecord<double>(c1 + 1500), 2.5);
    EXPECT_EQ(QemBytes::GetI32(c1 + 788 + 524), 20);
    const auto* c2 = static_cast<const uint8_t*>(db.GetValuePtr(2, 2));
    EXPECT_TRUE(std::all_of(c2, c2 + QemDbForm::kCircleCellSize, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(db.GetField(3)->RenderSubKey, 0);  // TextSize: cleared
    // BLOB cells of this form are not references: the values are empty.
    int32_t size = -1;
    db.GetField(4)->GetValuePtr(1, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(db.GetMarkedList(), std::vector<int32_t>({2}));
    EXPECT_EQ(db.GetLockField(), 3);
    EXPECT_EQ(db.GetDispMode(), 2);
    EXPECT_EQ(db.GetKeptInt100(), 100);
    EXPECT_FALSE(db.IsModified());

    // A header-only read then the full one: every field once.
    QemDb info;
    ASSERT_EQ(info.ReadInfoFile(Path("v6.ndv"), &code), 1);
    EXPECT_EQ(info.GetFieldCount(), 5);
    // Reads the full file into the object that already holds the five fields of the header-only
    // read. A reader that appended without clearing would give ten.
    ASSERT_EQ(Read(info, Bytes("v6.ndv"), &code), 1);
    EXPECT_EQ(info.GetFieldCount(), 5);

    // Written again, the current form reads back the same.
    ZuMemFile file;
    ASSERT_EQ(db.WriteBinary(&file, &code, nullptr), 1);
    // The same file object is written and then read, so it has to be rewound first.
    file.SeekToBegin();
    QemDb again;
    ASSERT_EQ(again.ReadBinary(&file, &code, nullptr), 1);
    EXPECT_EQ(again.GetValueText(0, 2, 0), QStringLiteral("神戸港"));
    EXPECT_EQ(again.GetValueInt(1, 2), -4);
}

TEST_F(OlderForms, Version5)
{
    QemDb db;
    int code = -1;
    ASSERT_EQ(Read(db, Bytes("v5.ndv"), &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(db.GetTitle(), QStringLiteral("港湾"));
    EXPECT_EQ(Names(db), QStringList({"Name", "N", "C"}));
    // Written by 5.2.2.6: Qdisp takes DispKeyF.
    EXPECT_EQ(db.GetField(0)->Qdisp, 1);
    EXPECT_EQ(db.GetField(1)->DateTimeType, 0x12);
    EXPECT_EQ(db.GetField(0)->CharSize, 12);
    ASSERT_EQ(db.GetCount(0), 2);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("大阪"));
    EXPECT_EQ(db.GetValueText(0, 2, 0), QStringLiteral("x"));
    // Row -1 lies outside the two counted records, yet its text must be readable too.
    EXPECT_EQ(db.GetValueText(0, -1, 0), QStringLiteral("tmp"));
    EXPECT_EQ(db.GetValueInt(1, 2), 6);
    const auto* c = static_cast<const uint8_t*>(db.GetValuePtr(2, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(QemBytes::GetI32(c), QemDbForm::kCircleCellSize);
    EXPECT_EQ(QemBytes::GetI32(c + 4 + 524), 9);     // pen Range0
    EXPECT_EQ(QemBytes::GetI32(c + 788 + 524), 11);  // brush Range0
    EXPECT_EQ(LoadRecord<double>(c + 1500), 4.25);
    QemDbDaoLink link;
    db.GetDaoLink(link);
    EXPECT_EQ(link.SQL, QStringLiteral("SELECT"));
    EXPECT_FALSE(link.Connect.contains(QStringLiteral("secret")));
    LOGFONTW font;
    db.GetFont(font);
    // A negative height and a face name outside ASCII must both come through the font conversion.
    EXPECT_EQ(font.lfHeight, -13);
    EXPECT_EQ(QString::fromUtf16(font.lfFaceName), QStringLiteral("ＭＳ 明朝"));

    // Written by 5.2.2.7: Qdisp stays.
    QemDb db7;
    ASSERT_EQ(Read(db7, Bytes("v5b.ndv"), &code), 1);
    EXPECT_EQ(db7.GetField(0)->Qdisp, 0);
}

TEST_F(OlderForms, OldestForm)
{
    QemDb db;
    int code = -1;
    ASSERT_EQ(Read(db, Bytes("oldest.ndv"), &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(db.GetTitle(), QStringLiteral("最古"));
    EXPECT_EQ(Names(db), QStringList({"Name", "Old", "Arrow", "Circ"}));
    EXPECT_EQ(db.GetField(0)->hide[0], 1);  // from byte 360 of the 1820-byte form
    // The reader replaces CharSize of a text column with its stored width in bytes. Here that is
    // 8, enough for the six letters of "cdefgh" and a terminator.
    EXPECT_EQ(db.GetField(0)->CharSize, 8);
    EXPECT_EQ(db.GetField(1)->Type, kFieldInteger);  // old type 20
    ASSERT_EQ(db.GetCount(0), 2);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("ab"));
    EXPECT_EQ(db.GetValueText(0, 2, 0), QStringLiteral("cdefgh"));
    EXPECT_EQ(db.GetValueInt(1, 1), 77);
    const auto* a = static_cast<const uint8_t*>(db.GetValuePtr(2, 1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(QemBytes::GetI32(a), 140);
    // Offset 44 is the first word of the second part (4 + 40), which comes from offset 32 of the
    // old cell (4 + 28).
    EXPECT_EQ(QemBytes::GetI32(a + 44), 50);  // 250 modulo 100
    EXPECT_EQ(LoadRecord<float>(a + 4 + 8), 1.5f);
    EXPECT_EQ(LoadRecord<float>(a + 84 + 8), 0.0f);  // first word 0
    const auto* circle = static_cast<const uint8_t*>(db.GetValuePtr(3, 1));
    // OldestValueToCell leaves a zeroed cell like this when the size word of the stored circle is
    // not 304.
    EXPECT_TRUE(std::all_of(circle, circle + QemDbForm::kCircleCellSize, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(db.GetMarkedList(), std::vector<int32_t>({1}));
    EXPECT_EQ(db.GetLockField(), 5);
}

// Pins the byte widths of stored cells in the UTF-16 and ANSI forms. For a text of 10 characters,
// 11 units with the terminator make 22 bytes, rounded up to 24, or 11 bytes, rounded up to 12.
TEST(OldCellSizes, ByStorageTypeInBothForms)
{
    struct Case {
        int32_t type, charSize, utf16, ansi;
    } cases[] = {
        {kFieldString, 10, 24, 12},
        {kFieldInteger, 16, 4, 4},
        {20, 16, 4, 4},
        {21, 16, 8, 8},
        {kFieldCircle, 16, 1528, 320},
        {kFieldTextAttrib, 16, 316, 232},
        // A size no cell could have, from a damaged record: nothing stored.
        {kFieldString, 1171259392, 0, 0},
        {kFieldString, -3, 0, 0},
    };
    for (const Case& c : cases) {
        QemDbField f(c.type);
        f.CharSize = c.charSize;
        EXPECT_EQ(f.OldCellSize(), c.utf16) << c.type << " " << c.charSize;
        EXPECT_EQ(f.OldCellSizeAnsi(), c.ansi) << c.type << " " << c.charSize;
    }
    // A calculated field has no stored cells, so its width must be 0 although its type alone would
    // give 4.
    QemDbField calculated(kFieldInteger);
    calculated.calcKind = 1;
    EXPECT_EQ(calculated.OldCellSize(), 0);
}

TEST_F(OlderForms, FailuresAndCancel)
{
    struct Stop : ZuProgress {
        int calls = 0;
        // Returns nonzero on the first call, which the reader takes as a request to stop. That
        // call comes after the first column.
        int SetPos(int, int) override { return ++calls == 1; }
    };
    Stop stop;
    QemDb cancelled;
    int code = 0;
    EXPECT_EQ(Read(cancelled, Bytes("oldest.ndv"), &code, &stop), 0);
    EXPECT_EQ(code, 9);
    // The four fields were made before any values were read, and column 0 was finished. Column 1
    // was not reached, so its integer still reads 0.
    EXPECT_EQ(cancelled.GetFieldCount(), 4);
    EXPECT_EQ(cancelled.GetValueText(0, 1, 0), QStringLiteral("ab"));
    EXPECT_EQ(cancelled.GetValueInt(1, 1), 0);

    const QByteArray v6 = Bytes("v6.ndv"), oldest = Bytes("oldest.ndv");
    QByteArray notDb = v6;
    notDb[4] = 2;  // common header of type 2: on to version 5, then the oldest form
    QByteArray badRecord = oldest;
    // The header starts at 496, behind the file id, and holds the field record size at 272. 1500
    // is neither of the two accepted sizes, 1424 and 1820.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(badRecord.data()) + 496 + 272, 1500);
    QByteArray hugeCount = oldest;
    // Offset 276 of the header is the record count. The value is positive, so it has to be caught
    // by comparing it with the bytes left in the file.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(hugeCount.data()) + 496 + 276, 0x7FFFFF00);
    // The cut at 496 + 1376 + 100 keeps the id, the header and 100 bytes of the first field
    // record, so the field records cannot be complete.
    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"not a database", notDb, kQemIoBadVersion},
        {"record size", badRecord, kQemIoDamaged},
        {"record count beyond the file", hugeCount, kQemIoDamaged},
        {"cut in the field records", oldest.left(496 + 1376 + 100), kQemIoReadError},
        {"cut values of version 6", v6.left(v6.size() - 200), kQemIoReadError},
        {"empty", QByteArray(), kQemIoReadError},
    };
    for (const Case& c : cases) {
        QemDb db;
        // Reset for each case, so that a code left by the case before cannot satisfy the check.
        code = 0;
        EXPECT_EQ(Read(db, c.bytes, &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

}  // namespace
