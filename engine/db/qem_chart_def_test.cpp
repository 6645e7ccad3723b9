/*
 * Checks the chart definition at three levels: the result of Validate, the bytes of the stored
 * block, and its use inside a database field. The helpers Block and ReadBack pass a definition
 * through a memory file, so the layout test can look at single offsets and then read the same
 * bytes back. The last test goes through QemDb and QemDbField, where names become field indexes
 * and an undrawable definition is dropped.
 */
#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

QByteArray Block(QemChartDef& def)
{
    ZuMemFile file;
    EXPECT_EQ(def.WriteBlock(&file), 1);
    QByteArray out(qsizetype(file.GetLength()), '\0');
    file.SeekToBegin();
    file.Read(out.data(), unsigned(out.size()));
    return out;
}

int ReadBack(const QByteArray& bytes, QemChartDef& def)
{
    ZuMemFile file;
    file.Write(bytes.constData(), unsigned(bytes.size()));
    file.SeekToBegin();
    return def.ReadBlock(&file, bytes.size());
}

const uint8_t* U(const QByteArray& b, int at) { return reinterpret_cast<const uint8_t*>(b.constData()) + at; }

TEST(ChartDef, ValidatesKindsNamesAndColours)
{
    QemChartDef def;
    // A new definition has kind 0, which is neither pie nor bar.
    EXPECT_EQ(def.Validate(), 0);
    def.ChartKind = 1;
    def.FieldNames = {QStringLiteral("ab"), QStringLiteral("c")};
    def.Colors = {0xFF0000FFu, 0xFF00FF00u};
    EXPECT_EQ(def.Validate(), 1);
    def.FieldIndexes = {0, 1};
    EXPECT_EQ(def.Validate(), 2);
    def.Colors.pop_back();
    EXPECT_EQ(def.Validate(), 0);
    def.ChartKind = 3;
    EXPECT_EQ(def.Validate(), 0);
}

TEST(ChartDef, BlockLayoutAndRoundTrip)
{
    QemChartDef empty;
    const QByteArray head = Block(empty);
    // With no lists the block is the head alone, and the zero offsets checked below mark the lists
    // as absent.
    ASSERT_EQ(head.size(), 552);
    EXPECT_EQ(GetI32(U(head, 0)), 552);
    EXPECT_EQ(GetI32(U(head, 424)), 0);
    EXPECT_EQ(GetI32(U(head, 440)), 0);
    EXPECT_EQ(*U(head, 145), 1);  // spare switch
    EXPECT_EQ(*U(head, 146), 1);  // bar style

    QemChartDef def;
    def.ChartKind = 2;
    def.FieldNames = {QStringLiteral("ab"), QStringLiteral("c")};
    // The -1 checks that indexes survive as signed values.
    def.FieldIndexes = {4, -1};
    def.Colors = {0xFF0000FFu, 0xFF00FF00u};
    def.BarWidth = 7.5;
    def.ScaleControl.Ctrl = 1;
    def.ScaleControl.MaxDenomi = 25000.0f;
    const QByteArray b = Block(def);
    const int table = GetI32(U(b, 424));
    // The name table is the first list written, so it starts right after the head.
    EXPECT_EQ(table, 552);
    EXPECT_EQ(GetI32(U(b, 428)), 2);
    EXPECT_EQ(GetI32(U(b, table)), 8);  // two entries, then 4 + 4 bytes of "ab"
    EXPECT_EQ(GetI32(U(b, table + 4)), 16);
    EXPECT_EQ(*U(b, 168), 0);  // opaque colours lose their alpha byte
    EXPECT_EQ(GetU32(U(b, GetI32(U(b, 440)))), 0x0000FFu);
    QemChartDef back;
    ASSERT_EQ(ReadBack(b, back), 1);
    EXPECT_EQ(back.FieldNames, def.FieldNames);
    EXPECT_EQ(back.FieldIndexes, def.FieldIndexes);
    EXPECT_EQ(back.Colors, def.Colors);
    EXPECT_EQ(back.ChartKind, 2);
    EXPECT_EQ(back.BarWidth, 7.5);
    EXPECT_EQ(back.ScaleControl.MaxDenomi, 25000.0f);

    def.Colors[1] = 0x8000FF00u;  // one translucent colour keeps them all
    const QByteArray alpha = Block(def);
    EXPECT_EQ(*U(alpha, 168), 1);
    ASSERT_EQ(ReadBack(alpha, back), 1);
    EXPECT_EQ(back.Colors, def.Colors);

    QByteArray bad = b;
    // The first four bytes hold the head size, and a value one short of 552 is enough for a
    // refusal.
    PutI32(reinterpret_cast<uint8_t*>(bad.data()), 551);
    QemChartDef refused;
    EXPECT_EQ(ReadBack(bad, refused), 0);
    // A block cut short keeps what it holds and never reads past the file.
    QemChartDef cut;
    // The 560 bytes hold the head and both table entries, but no strings. The entries 8 and 16
    // point to 560 and 568, both past the end, so two empty names remain and the read still
    // succeeds.
    EXPECT_EQ(ReadBack(b.left(560), cut), 1);
    EXPECT_EQ(cut.FieldNames.size(), 2u);
}

TEST(ChartDef, FieldsStoreOnlyDrawableDefinitionsAndResolveTheirItems)
{
    QemDb db;
    db.AddNamedField(kFieldReal, QStringLiteral("Cod"), 0, 16);
    db.AddNamedField(kFieldReal, QStringLiteral("Eel"), 0, 16);
    QemDbField chartField(kFieldChart);
    QemChartDef def;
    def.ChartKind = 1;
    def.FieldNames = {QStringLiteral("eel"), QStringLiteral("none")};
    def.Colors = {0xFF0000FFu, 0xFF00FF00u};
    QemRawBlock raw;
    raw.bytes = ChartDefToBytes(def);
    chartField.SetChartDef(&raw);
    db.AddFieldClone(&chartField);
    db.PrepareField(2);
    QemChartDef prepared;
    ASSERT_TRUE(ChartDefFromBytes(db.GetField(2)->GetChartDef()->bytes, prepared));
    // Cod is field 0 and Eel is field 1, so "eel" matches without regard to case and "none" gets
    // -1.
    EXPECT_EQ(prepared.FieldIndexes, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(prepared.Validate(), 2);

    // A definition that cannot be drawn is not stored.
    ZuMemFile file;
    // Two names against one colour make Validate return 0.
    def.Colors.pop_back();
    raw.bytes = ChartDefToBytes(def);
    QemDbField invalid(kFieldChart);
    invalid.SetChartDef(&raw);
    ASSERT_EQ(invalid.WriteRecord(&file), 1);
    file.SeekToBegin();
    QemDbField back;
    ASSERT_EQ(back.ReadRecord(&file), 1);
    EXPECT_EQ(back.GetChartDef(), nullptr);
}

}  // namespace
