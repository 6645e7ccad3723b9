/*
 * Checks how a field sizes its cells, saves itself and manages its columns. The type tests compare
 * tables of codes, storage kinds and cell sizes. The record tests go through memory files:
 * RecordOf writes a field, ReadFrom reads one, and a binary fixture serves as the reference that a
 * read followed by a write must reproduce exactly. Other record tests edit such bytes by offset to
 * see what the reader accepts, and the last tests cover cells, null marks and descriptors.
 */
#include "engine/db/qem_db_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "engine/db/qem_db.h"
#include "engine/base/qem_print_blocks.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

QByteArray RecordOf(const QemDbField& field)
{
    ZuMemFile file;
    EXPECT_EQ(field.WriteRecord(&file), 1);
    // The bytes are copied out because the memory file and its buffer end with this function.
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

// Taking bytes by value and calling data() gives the file a writable buffer of its own, so the
// caller's array stays as it was for the next case.
int ReadFrom(QemDbField& field, QByteArray bytes)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()), 0, false);
    return field.ReadRecord(&file);
}

// Gives the size half of table entry k; entry 5 is at 2948 + 40 = 2988. The offset is spelled out
// instead of shared with the writer, so a moved table makes the tests fail.
int32_t BlockSize(const QByteArray& record, int k)
{
    return GetI32(reinterpret_cast<const uint8_t*>(record.constData()) + 2948 + 8 * k);
}

QByteArray Fixture()
{
    QFile f(QStringLiteral(KIV_TESTDATA "/field_record.bin"));
    // An ASSERT cannot be used in a function that returns a value. If the file does not open, the
    // empty result makes the following read fail too.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(QemDbFieldTypes, TableOfKeysNamesBaseTypesAndCellSizes)
{
    struct Case {
        const char* key;
        int32_t code, base, cell;
        const char16_t* name;
    };
    // Cell size goes with how a value is held, not with what it shows: Degree and DateTime reduce
    // to base 4 and take 8 bytes like a real, while Numeric reduces to text and takes 4.
    const Case cases[] = {
        {"String", 0, 0, 4, u"文字型"},
        {"IntegerZeroForward", 2, 1, 4, u"整数型(先行ゼロ）"},
        {"Integer64", 3, 3, 8, u"長整数型"},
        {"BOOL", 5, 5, 1, u"BOOL型"},
        {"Degree", 6, 4, 8, u"度分秒型"},
        {"FontFace", 11, 11, 108, u"フォント型"},
        {"Mask", 14, 5, 1, u"マスク型"},
        {"Circle", 17, 17, 1528, u"サークル表示型"},
        {"ArcArrow", 18, 18, 140, u"アーク矢印型"},
        {"DateTime", 23, 4, 8, u"日付時刻型"},
        {"TextBox", 22, 22, 104, u"文字ボックス型"},
        {"ScaleCtrl", 24, 24, 12, u"縮尺表示制御"},
        {"TextAttrib", 25, 25, 316, u"注記属性"},
        {"TextAttrib-B", 27, 27, 0, u"注記属性B"},
        {"Decimal", 8, 8, 16, u"DECIMAL型"},
        {"Numeric", 9, 0, 4, u"数値型"},
        {"DbInDb", 31, 31, 4, u"データベース型"},
        {"Enum", 32, 1, 4, u"列挙型"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Keys are matched without regard to case, since the lowered key must still find its code,
        // while FieldTypeKey returns the spelling of the table.
        EXPECT_EQ(FieldTypeFromKey(QString::fromLatin1(c.key).toLower()), c.code);
        EXPECT_EQ(FieldTypeKey(c.code), QLatin1String(c.key));
        EXPECT_EQ(QemDbField::GetBaseTypeOf(c.code), c.base);
        EXPECT_EQ(QemDbField::GetTypeName(c.code), QString::fromUtf16(c.name));
        EXPECT_EQ(QemDbField(c.code).GetValueSize(), c.cell);
    }
    EXPECT_EQ(FieldTypeTable().size(), 27u);
    // An unknown key yields 0, which is also the code of String, so the result alone cannot tell
    // the two apart. The unused code 7 gives an empty key and name.
    EXPECT_EQ(FieldTypeFromKey(QStringLiteral("Unknown")), 0);
    EXPECT_TRUE(FieldTypeKey(7).isEmpty());
    EXPECT_TRUE(QemDbField::GetTypeName(7).isEmpty());
    EXPECT_EQ(QemDbField::GetBaseTypeOf(99), 0);
    EXPECT_EQ(QemDbField::GetTextAlignName(3), QStringLiteral("左上"));
    EXPECT_EQ(QemDbField::GetTextAlignName(10), QStringLiteral("右下"));
    EXPECT_EQ(QemDbField::GetTextAlignName(32), QStringLiteral("特殊整列4"));
    EXPECT_EQ(MakeWidthFormat(12), QStringLiteral("%s%12s%s"));
    QString t = QStringLiteral("a b\u3000c");
    // Both the ordinary space and the full-width space U+3000 count as blanks.
    ReplaceBlanks(t, u'_');
    EXPECT_EQ(t, QStringLiteral("a_b_c"));
}

TEST(QemDbFieldTypes, StorageTypeOfDerivedLinkedAndPlainFields)
{
    struct Case {
        const char* what;
        int32_t type, kind, off, status, mode;
        int32_t storage, code, size;
    };
    // Storage 97, 98 and 99 mark rank, calculation and virtual link, and have no cells while
    // active. Switching a calculation off returns the field to its own 8-byte cell, but a
    // switched-off rank keeps 97 and gets 16 bytes. A date has storage 4 like a real and keeps 23
    // as its code. A key link on a real field becomes storage 1 with 4 bytes.
    const Case cases[] = {
        {"plain real", 4, 0, 0, 0, 0, 4, 4, 8},
        {"date", 23, 0, 0, 0, 0, 4, 23, 8},
        {"active calculation", 4, 1, 0, 0, 0, 98, 98, 0},
        {"calculation switched off", 4, 3, 1, 0, 0, 4, 4, 8},
        {"active rank", 4, 2, 0, 0, 0, 97, 97, 0},
        {"rank switched off", 4, 2, 1, 0, 0, 97, 97, 16},
        {"virtual link", 4, 0, 0, 2, 1, 99, 99, 0},
        {"virtual link, unresolved and off", 4, 0, 0, 0, 1, 4, 4, 8},
        {"text key link", 0, 0, 0, 1, 0, 0, 0, 4},
        {"real key link", 4, 0, 0, 1, 0, 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QemDbField f(c.type);
        f.calcKind = c.kind;
        f.calcOff = c.off;
        f.link.Status = c.status;
        f.link.Mode = c.mode;
        EXPECT_EQ(f.GetStorageType(), c.storage);
        EXPECT_EQ(f.GetStorageCode(), c.code);
        EXPECT_EQ(f.GetValueSize(), c.size);
        // Allocation succeeds even when a value takes no bytes. Callers must therefore test the
        // cell pointer, not the return value, to learn whether cells exist.
        EXPECT_EQ(f.AllocateColumns(4), true);
        EXPECT_EQ(f.GetCellPtr(1) != nullptr, c.size > 0);
    }
    EXPECT_EQ(QemDbField::GetValueSize(nullptr), 0);
    QemDbField b(kFieldBool);
    EXPECT_EQ(QemDbField::GetBoolLabel(&b, 2), QStringLiteral("***"));
    EXPECT_EQ(QemDbField::GetBoolLabel(&b, 1), QStringLiteral("On"));
    // A null field is accepted and answers with the default label.
    EXPECT_EQ(QemDbField::GetBoolLabel(nullptr, 0), QStringLiteral("Off"));
}

// A key link stores 4-byte keys whatever the field's type: a text box or a
// real is never read from such a cell (found by fuzzing a database file,
// whose text box field read 104 bytes from its 4-byte cell).
TEST(QemDbFieldTypes, ValuesAreNotReadFromCellsSmallerThanTheirType)
{
    for (const int32_t type : {int32_t(kFieldTextBox), int32_t(kFieldReal), int32_t(kFieldTextAttrib)}) {
        QemDbField f(type);
        f.link.Status = 1;
        ASSERT_EQ(f.GetValueSize(), 4);
        // Exactly four bytes on the heap, so a memory checker can notice a read of the type's full
        // length.
        const auto cell = std::make_unique<int32_t>(7);
        // The leading x proves that FormatValue wrote the terminator itself and did not just leave
        // the buffer alone.
        char16_t out[64] = {u'x'};
        f.FormatValue(cell.get(), out, 64);
        EXPECT_EQ(out[0], 0) << type;
    }
    // An integer is as wide as the key, so the same kind of cell is read normally here.
    QemDbField key(kFieldInteger);
    key.link.Status = 1;
    const int32_t seven = 7;
    EXPECT_EQ(key.ValueText(&seven), QStringLiteral("7"));
}

// A field with no cells of its own (a virtual link not followed) reads
// zeros as long as its type's value, whatever the type (found by fuzzing:
// a text box read 104 bytes from 16).
TEST(QemDbFieldTypes, FieldsWithoutCellsReadZerosOfTheirTypesLength)
{
    for (const int32_t type : {int32_t(kFieldTextBox), int32_t(kFieldTextAttrib), int32_t(kFieldReal)}) {
        QemDb db;
        ASSERT_GE(db.AddNamedField(type, QStringLiteral("F"), 0, 16), 0);
        db.SetRecordCount(1);
        QemDbField& f = *db.GetField(0);
        // The link is set after the records exist, which turns a field that had cells into one
        // whose value size is 0.
        f.link.Mode = 1;
        f.link.Status = 2;
        ASSERT_EQ(f.GetValueSize(), 0);
        // The returned text does not matter; the call must finish without reading past the zeros
        // that stand in for the cell.
        db.GetValueText(0, 1, 0);
    }
}

TEST(QemDbFieldRecord, PlainFieldCarriesOnlyTheLabelAndKeyPairBlocks)
{
    QemDbField f(kFieldReal);
    f.SetName(QStringLiteral("深さ"));
    const QByteArray r = RecordOf(f);
    // The fixed part, two labels of 64 bytes each, and four key pairs of 1040 bytes each.
    ASSERT_EQ(r.size(), 3076 + 128 + 4160);
    const auto* p = reinterpret_cast<const uint8_t*>(r.constData());
    EXPECT_EQ(GetI32(p), 3076);
    // No colour set: the top byte is 0 and the rest is white.
    EXPECT_EQ(GetU32(p + 4), 0x00FFFFFFu);
    EXPECT_EQ(GetU16(p + 16), u'深');
    EXPECT_EQ(GetI32(p + 656), 4);
    EXPECT_EQ(GetI32(p + 672), 16);
    EXPECT_EQ(p[696], 0x12);
    EXPECT_EQ(p[693], 1);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(BlockSize(r, k), k == 5 ? 128 : k == 7 ? 4160 : 0) << k;
    // Block 5 is the first one present, so it starts right after the fixed part. On and Off both
    // begin with O, the second label 64 bytes after the first.
    EXPECT_EQ(GetU16(p + 3076), u'O');
    EXPECT_EQ(GetU16(p + 3076 + 64), u'O');
}

TEST(QemDbFieldRecord, ReadsAStructFixtureAndWritesItBackByteForByte)
{
    const QByteArray bytes = Fixture();
    QemDbField f;
    ASSERT_EQ(ReadFrom(f, bytes), 1);
    EXPECT_EQ(f.GetName(), QStringLiteral("水深"));
    EXPECT_EQ(f.GetHead(), QStringLiteral("約"));
    EXPECT_EQ(f.Type, 4);
    EXPECT_EQ(f.Align, 2);
    EXPECT_EQ(f.flags, 0x11u);
    EXPECT_EQ(f.Disp2, 2);
    EXPECT_EQ(f.colorSet, 1);
    EXPECT_EQ(f.color, 0x123456u);
    EXPECT_EQ(f.RenderSubKey, 1);
    EXPECT_EQ(f.SearchKey, 1);
    EXPECT_EQ(f.DateTimeType, 0x21);
    EXPECT_EQ(f.autoNumber, 1);
    EXPECT_EQ(f.hide[7], 7);
    EXPECT_EQ(f.cmyk, 1);
    EXPECT_EQ(f.link.Status, 1);
    EXPECT_EQ(SlotText(f.link.DbName), QStringLiteral("港湾"));
    EXPECT_EQ(SlotText(f.link.MapField), QStringLiteral("NAME"));
    EXPECT_EQ(f.calcKind, 2);
    EXPECT_EQ(f.calcOff, 1);
    EXPECT_EQ(f.spareInt, -5);
    EXPECT_EQ(f.showLevel, 3);
    EXPECT_EQ(f.replaceChar, 0x5F);
    EXPECT_TRUE(f.IsNullable());
    EXPECT_EQ(f.GetCalcText(), QStringLiteral("Round([x]*2)"));
    ASSERT_TRUE(f.rank);
    ASSERT_EQ(f.rank->entries.size(), 2u);
    EXPECT_EQ(f.rank->entries[1].Rank, 2);
    EXPECT_EQ(f.rank->entries[1].Range1, 99.0);
    ASSERT_TRUE(f.GetChartDef());
    // The chart is held as raw bytes, which is what lets it be written back unchanged.
    EXPECT_EQ(f.GetChartDef()->bytes.size(), 568);
    EXPECT_FALSE(f.GetNoteDef());
    EXPECT_EQ(f.spareText1, QStringLiteral("メモ"));
    EXPECT_EQ(QemDbField::GetBoolLabel(&f, 1), QStringLiteral("有"));
    ASSERT_TRUE(f.labels);
    EXPECT_EQ(SlotText((*f.labels)[1].text), QStringLiteral("七"));
    EXPECT_EQ(f.keyPairs[0].used, 1);
    EXPECT_EQ(SlotText(f.keyPairs[0].linkedField), QStringLiteral("B"));
    EXPECT_EQ(f.keyPairs[0].linkedIndex, 4);

    // Comparing whole records also covers what the checks above do not name: gaps, block order and
    // stored offsets.
    EXPECT_EQ(RecordOf(f), bytes);
    const auto clone = f.Clone();
    ASSERT_TRUE(clone);
    // Comparing the clone's record shows that the optional blocks were copied along with the plain
    // members.
    EXPECT_EQ(RecordOf(*clone), bytes);
}

TEST(QemDbFieldRecord, RefusesDamagedRecords)
{
    const QByteArray good = Fixture();
    QByteArray wrongSize = good;
    PutI32(reinterpret_cast<uint8_t*>(wrongSize.data()), 3075);
    QByteArray badCalcHead = good;
    // The calculation block is the fixture's first, so its head tag sits directly after the fixed
    // part.
    PutI32(reinterpret_cast<uint8_t*>(badCalcHead.data()) + 3076, 31);
    QByteArray hugeBlock = good;
    PutI32(reinterpret_cast<uint8_t*>(hugeBlock.data()) + 2948 + 8 * 4, 0x7FFFFFF0);
    // Each case stops at a different point: the size tag, the calculation head, a fixed part cut
    // short, a final block lacking one byte, and block 4 claiming far more than the file holds.
    const QByteArray cases[] = {wrongSize, badCalcHead, good.left(3000), good.left(good.size() - 1),
                                hugeBlock};
    for (const QByteArray& bytes : cases) {
        QemDbField f;
        EXPECT_EQ(ReadFrom(f, bytes), 0);
    }
}

TEST(QemDbFieldRecord, ShortLabelBlockSplitsInHalves)
{
    QByteArray r = RecordOf(QemDbField(kFieldBool));
    // A 100-byte label block: 50 bytes each, the last unit of each cleared.
    QByteArray labels(100, '\0');
    for (int i = 0; i < 25; ++i) {
        PutU16(reinterpret_cast<uint8_t*>(labels.data()) + 2 * i, u'Y');
        PutU16(reinterpret_cast<uint8_t*>(labels.data()) + 50 + 2 * i, u'N');
    }
    // The 128 label bytes are swapped for 100 and the key pairs kept. The table still gives the
    // key pairs' old offset, 3204 instead of 3176, and the read succeeds because blocks are taken
    // in sequence.
    r = r.left(3076) + labels + r.mid(3076 + 128);
    PutI32(reinterpret_cast<uint8_t*>(r.data()) + 2948 + 40, 100);
    QemDbField f;
    ASSERT_EQ(ReadFrom(f, r), 1);
    // 25 units were stored, and the last became the terminator.
    EXPECT_EQ(QemDbField::GetBoolLabel(&f, 1), QString(24, u'Y'));
    EXPECT_EQ(QemDbField::GetBoolLabel(&f, 0), QString(24, u'N'));
}

TEST(QemDbFieldColumns, TextBlobScratchAndNullCells)
{
    QemDbField text(kFieldString);
    ASSERT_TRUE(text.AllocateColumns(3));
    // Three records are numbered 1 to 3, so 4 is out of range. Below zero there are 16 scratch
    // cells, -1 to -16, usable like records, as the calls with -3 and -1 show.
    EXPECT_EQ(text.GetCellPtr(4), nullptr);
    EXPECT_EQ(text.GetCellPtr(-17), nullptr);
    ASSERT_NE(text.GetCellPtr(-16), nullptr);
    const QString v = QStringLiteral("灯台");
    EXPECT_EQ(text.SetText(2, &v), 1);
    EXPECT_EQ(text.SetText(-3, nullptr), 1);
    EXPECT_EQ(text.GetText(2), v);
    // The byte size includes the terminator: two characters give 2 * 2 + 2 = 6, and a text never
    // set gives 2.
    EXPECT_EQ(text.GetValueByteSize(2), 6);
    EXPECT_EQ(text.GetValueByteSize(1), 2);
    EXPECT_EQ(QString::fromUtf16(static_cast<const char16_t*>(text.GetValuePtr(1))), QString());

    QemDbField blob(kFieldBlob);
    ASSERT_TRUE(blob.AllocateColumns(2));
    EXPECT_EQ(blob.SetBlob(1, "abc", 3), 1);
    int32_t size = 0;
    const void* p = blob.GetValuePtr(1, &size);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    // An unset blob gives a null pointer, unlike an unset text, which gives an empty string.
    EXPECT_EQ(blob.GetValuePtr(2, &size), nullptr);

    QemDbField n(kFieldInteger);
    n.optionBits = 1;
    ASSERT_TRUE(n.AllocateColumns(2));
    n.SetNull(2, 1);
    n.SetNull(-1, 1);
    EXPECT_EQ(n.GetNull(2), 1);
    EXPECT_EQ(n.GetNull(-1), 1);
    EXPECT_EQ(n.GetNull(1), 0);
    // Null marks count only while the option bit is set; with it cleared, record 2 reports 0
    // although it was marked.
    n.optionBits = 0;
    EXPECT_EQ(n.GetNull(2), 0);

    QemDbField calc(kFieldReal);
    const QString expr = QStringLiteral("[a]+1");
    calc.SetCalcText(&expr);
    calc.calcKind = 1;
    // An active calculation stores nothing, so this succeeds without creating cells.
    EXPECT_TRUE(calc.AllocateColumns(5));
    EXPECT_EQ(calc.GetCellPtr(0), nullptr);
    calc.SetCalcText(nullptr);
    EXPECT_TRUE(calc.GetCalcText().isEmpty());
}

TEST(QemDbFieldDescriptor, CopiesSettingsAndSplitsTheRenderSubKey)
{
    const QString name = QStringLiteral("名称"), tail = QStringLiteral("号"), expr = QStringLiteral("1+2");
    // The descriptor holds pointers to strings, so these must live until SetFromDescriptor has
    // copied them.
    QemDbFieldDescriptor d;
    d.name = &name;
    d.tail = &tail;
    d.Type = kFieldInteger;
    d.RenderKey = 2;
    d.Status = 1;
    d.KeyField = &name;
    d.calcText = &expr;
    QemDbField f(kFieldReal);
    f.SetFromDescriptor(d);
    EXPECT_EQ(f.GetName(), name);
    EXPECT_EQ(f.Type, kFieldInteger);
    // A RenderKey of 2 is split into key 0 and subkey 1.
    EXPECT_EQ(f.RenderKey, 0);
    EXPECT_EQ(f.RenderSubKey, 1);
    // Visibility follows from what the descriptor supplies: it has no head, so the head is hidden,
    // while the given tail is shown.
    EXPECT_EQ(f.headHidden, 1);
    EXPECT_EQ(f.tailHidden, 0);
    EXPECT_EQ(SlotText(f.link.KeyField), name);
    // Supplying calculation text is enough to make the field a calculation; the descriptor sets no
    // kind here.
    EXPECT_EQ(f.calcKind, 1);
    EXPECT_EQ(f.GetCalcText(), expr);
}

}  // namespace
