/*
 * Checks that a table written as XML and read back is the same table. The DbXml tests save a QemDb
 * to a temporary file, look for telling pieces in the raw text and load it into a second QemDb to
 * compare; one of them also damages the file in between. The Table fixture fills in settings that
 * are easy to lose on the way and is shared by the round trip and the font test. The last test
 * leaves QemDb aside and works on DbSearchCore alone, through a memory file and a parsed snippet.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_print_blocks.h"
#include "engine/db/db_search_core.h"
#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db.h"
#include "platform/core/testing/test_files.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

namespace {

using KivTesting::ReadAll;

// xmllint, when the machine has it, agrees that the file is well-formed.
void ExpectWellFormed(const QString& path)
{
    const QString lint = KivTesting::FindJudge(QStringLiteral("xmllint"));
    // Without the tool the check passes silently, so a green run on such a machine says nothing
    // about well-formedness.
    if (lint.isEmpty()) return;
    QProcess p;
    KivTesting::StartJudge(p, lint, {QStringLiteral("--noout"), path});
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A table of five fields and three records, with values chosen to differ from what a new field
// would have, so that a setting lost in the file shows up. The tests refer to fields by position:
// Name 0, Depth 1, When 2, Secret 3, Pie 4.
struct Table {
    QemDb db;
    Table()
    {
        db.SetTitle(QStringLiteral("Harbours & <Ports>"));
        db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        QemDbField depth(kFieldInteger);
        depth.SetName(QStringLiteral("Depth"));
        // Makes the field nullable, which the empty value in record 2 below needs in order to come
        // back as null.
        depth.optionBits = 1;
        depth.ModeEx = 3;
        depth.CharSize = 22;
        depth.Lock = 1;
        depth.blankMode = 1;
        depth.showLevel = 4;
        depth.colorSet = 1;
        depth.color = 0x123456;
        depth.labels = std::make_unique<std::vector<QemDbEnumLabel>>(1);
        (*depth.labels)[0].value = 3;
        SetSlotText((*depth.labels)[0].text, QStringLiteral("three"));
        db.AddFieldClone(&depth);
        QemDbField when(kFieldDateTime);
        when.SetName(QStringLiteral("When"));
        db.AddFieldClone(&when);
        QemDbField secret(kFieldString);
        secret.SetName(QStringLiteral("Secret"));
        // The definition must reach the file while the value "hidden", set in record 1 below, must
        // not.
        secret.protectedValues = 1;
        db.AddFieldClone(&secret);
        QemDbField pie(kFieldChart);
        pie.SetName(QStringLiteral("Pie"));
        QemChartDef chart;
        chart.ChartKind = 1;
        chart.FieldNames = {QStringLiteral("Depth")};
        chart.Colors = {0xFF112233u};
        QemRawBlock raw;
        raw.bytes = ChartDefToBytes(chart);
        pie.SetChartDef(&raw);
        QemNoteDef note;
        // Slots 0 and 2 are filled and slot 1 is left out on purpose: entries have to come back at
        // their own index. The name with an ampersand and quotes tests the escaping, the index -3
        // the sign.
        note.FieldIndex[0] = 1;
        note.FieldName[0] = QStringLiteral("Depth");
        note.FieldName[2] = QStringLiteral("a & \"b\"");
        note.FieldIndex[2] = -3;
        pie.SetNoteDef(&note);
        db.AddFieldClone(&pie);
        db.SetRecordCount(3);
        db.SetValueText(0, 1, QStringLiteral("大阪 <湾>"));
        db.SetValueInt(1, 1, 12);
        // An empty text makes the integer null instead of 0. It writes no Fd, and the reader has
        // to restore the null from that absence.
        db.SetValueText(1, 2, QString());
        db.SetValueText(2, 3, QStringLiteral("2024/03/05 07:08:09"));
        db.SetValueText(3, 1, QStringLiteral("hidden"));
        // Row -1 is one of the extra records and travels as ExRec ID="1", outside the normal
        // count.
        db.SetValueText(0, -1, QStringLiteral("scratch"));
        db.MarkRecord(3, 1);
        LOGFONTW font{};
        font.lfHeight = -16;
        SetSlotText(font.lfFaceName, QStringLiteral("Gothic"));
        db.SetFont(font);
        db.GetSearchCore().keys[2].Key = QStringLiteral("a&b");
        QemDbDaoLink dao;
        dao.Mode = 1;
        // The password is there to prove that it does not reach the file, while the parts around
        // it do.
        dao.Connect = QStringLiteral("ODBC;PWD=pw;DSN=x");
        dao.TableName = QStringLiteral("T");
        // Defined but not active, the case in which WriteLinks writes Flag="0".
        db.SetDaoLink(dao, 0, 1);
    }
};

TEST(DbXml, RoundTripKeepsTheTableWhole)
{
    QTemporaryDir dir;
    Table t;
    const QString path = dir.filePath(QStringLiteral("t.ndvex"));
    int code = 0;
    ASSERT_EQ(t.db.Save(path, nullptr, 0, &code, nullptr), 1) << code;
    ExpectWellFormed(path);
    const QByteArray text = ReadAll(path);
    // 16 pixels * 72 / 96 = 12 points.
    EXPECT_TRUE(text.contains("<Font Name=\"Gothic\" Height=\"12.0\"/>"));
    // Hexadecimal digits. The fixture sets no date type, so this is what a new kFieldDateTime
    // field has; the ">" shows that the pair closes the start tag.
    EXPECT_TRUE(text.contains(" DateTimeType=\"12\" DateTimeTypeEx=\"00\">"));
    EXPECT_TRUE(text.contains("<Rec M=\"1\">"));
    EXPECT_TRUE(text.contains("<Connect>ODBC;DSN=x</Connect>"));
    EXPECT_FALSE(text.contains("hidden"));  // protected values stay out
    EXPECT_FALSE(text.contains("pw"));

    QemDb db;
    ASSERT_EQ(db.Load(path, &code, nullptr), 1);
    // Loading sets titles, fields and values but must not count as an edit.
    EXPECT_FALSE(db.IsModified());
    EXPECT_EQ(db.GetTitle(), t.db.GetTitle());
    ASSERT_EQ(db.GetFieldCount(), 5);
    // The chart definition comes back as it was stored, the note
    // definition from its own element.
    EXPECT_TRUE(text.contains("<NoteDef  N=\"11\">"));
    ASSERT_TRUE(db.GetField(4)->GetChartDef());
    QemChartDef chart;
    ASSERT_TRUE(ChartDefFromBytes(db.GetField(4)->GetChartDef()->bytes, chart));
    EXPECT_EQ(chart.FieldNames, std::vector<QString>{QStringLiteral("Depth")});
    // The fixture gives only the name Depth. The index 1, its position counting from 0, is there
    // once the definition has been stored and read back.
    EXPECT_EQ(chart.FieldIndexes, std::vector<int32_t>{1});
    ASSERT_TRUE(db.GetField(4)->GetNoteDef());
    EXPECT_EQ(db.GetField(4)->GetNoteDef()->FieldName[0], QStringLiteral("Depth"));
    EXPECT_EQ(db.GetField(4)->GetNoteDef()->FieldIndex[0], 1);
    EXPECT_EQ(db.GetField(4)->GetNoteDef()->FieldName[2], QStringLiteral("a & \"b\""));
    EXPECT_EQ(db.GetField(4)->GetNoteDef()->FieldIndex[2], -3);
    EXPECT_EQ(db.GetCount(0), 3);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("大阪 <湾>"));
    EXPECT_EQ(db.GetValueInt(1, 1), 12);
    // No Fd was written for this value, so the null comes from the reader's own preset for
    // nullable fields.
    EXPECT_EQ(db.GetField(1)->GetNull(2), 1);
    EXPECT_EQ(db.GetValueText(2, 3, 0), t.db.GetValueText(2, 3, 0));
    EXPECT_EQ(db.GetValueText(0, -1, 0), QStringLiteral("scratch"));
    EXPECT_EQ(db.GetMarkedList(), std::vector<int32_t>{3});
    const QemDbField& d = *db.GetField(1);
    EXPECT_EQ(d.ModeEx, 3);
    EXPECT_EQ(d.CharSize, 22);
    EXPECT_EQ(d.Lock, 1);
    EXPECT_EQ(d.blankMode, 1);
    EXPECT_EQ(d.showLevel, 4);
    EXPECT_EQ(d.IsNullable(), true);
    EXPECT_EQ(d.color, 0x123456u);
    ASSERT_TRUE(d.labels);
    EXPECT_EQ(SlotText((*d.labels)[0].text), QStringLiteral("three"));
    EXPECT_EQ(db.GetField(3)->protectedValues, 1);
    LOGFONTW font{};
    db.GetFont(font);
    EXPECT_EQ(font.lfHeight, -16);
    EXPECT_EQ(db.GetSearchCore().keys[2].Key, QStringLiteral("a&b"));
    EXPECT_TRUE(db.IsDaoLinkDefined());

    // Written again, the document is the same.
    const QString again = dir.filePath(QStringLiteral("again.ndvex"));
    // Saving the loaded table catches losses that the single checks above do not name: a setting
    // the reader drops or alters changes the second file.
    ASSERT_EQ(db.Save(again, nullptr, 0, &code, nullptr), 1);
    QByteArray a = ReadAll(path), b = ReadAll(again);
    // The generation comment carries a time.
    const auto strip = [](const QByteArray& x) { return x.left(x.indexOf("<!-- Generated")).trimmed(); };
    EXPECT_EQ(strip(a), strip(b)) << a.toStdString() << "\n----\n" << b.toStdString();
}

TEST(DbXml, EmptyAndComputedTables)
{
    QTemporaryDir dir;
    int code = 0;
    // With no fields at all there are no stored values, so ExRecords is left out, but the Records
    // element is still written with its count of 0.
    QemDb empty;
    const QString path = dir.filePath(QStringLiteral("e.ndvex"));
    ASSERT_EQ(empty.Save(path, nullptr, 0, &code, nullptr), 1);
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("<FieldDefs>\r\n"));
    EXPECT_FALSE(text.contains("<ExRecords>"));
    EXPECT_TRUE(text.contains("<Records Num=\"0\">"));
    ExpectWellFormed(path);

    // The only field is calculated, so no Rec is written. The count of 5 can come back only
    // through the Num attribute.
    QemDb computed;
    QemDbField f(kFieldReal);
    f.calcKind = 1;
    const QString expr = QStringLiteral("1+1");
    f.SetCalcText(&expr);
    computed.AddFieldClone(&f);
    computed.SetRecordCount(5);
    const QString cpath = dir.filePath(QStringLiteral("c.ndvex"));
    ASSERT_EQ(computed.Save(cpath, nullptr, 0, &code, nullptr), 1);
    EXPECT_FALSE(ReadAll(cpath).contains("<Rec>"));
    QemDb back;
    ASSERT_EQ(back.Load(cpath, &code, nullptr), 1);
    EXPECT_EQ(back.GetCount(0), 5);
    EXPECT_EQ(back.GetField(0)->GetCalcText(), expr);
}

// A light list's label calculated from its fields in both dialects (names
// in brackets, or numbers in brackets and names in angle brackets): the
// file keeps the dialect, so the labels read back are the labels written.
TEST(DbXml, CalculatedFieldsKeepTheirDialect)
{
    InstallEngineDbServices({});
    QTemporaryDir dir;
    QemDb db;
    db.AddNamedField(kFieldString, QStringLiteral("名称"), 0, 32);
    db.AddNamedField(kFieldString, QStringLiteral("灯質"), 0, 32);
    db.AddNamedField(kFieldReal, QStringLiteral("光達距離"), 0, 8);
    // Both formulas describe the same label. Kind 3 puts names in square brackets; kind 1 puts
    // names in angle brackets and numbers in square ones, where [2] is the second field, counted
    // from 1.
    const struct {
        int kind;
        const char* expression;
    } calcs[] = {{3, "[名称] & \" \" & [灯質] & \" \" & ftostr([光達距離], 4) & \"M\""},
                 {1, "<名称> & \" \" & [2] & \" \" & ftostr(<光達距離>, 4) & \"M\""}};
    for (const auto& c : calcs) {
        QemDbField f(kFieldString);
        f.calcKind = c.kind;
        const QString expression = QString::fromUtf8(c.expression);
        f.SetCalcText(&expression);
        ASSERT_TRUE(db.AddFieldClone(&f));
        // Prepares the field just added, whose index is the new count minus one.
        db.PrepareField(db.GetFieldCount() - 1);
    }
    db.SetRecordCount(2);
    db.SetValueText(0, 1, QStringLiteral("剱埼灯台"));
    db.SetValueText(1, 1, QStringLiteral("Fl W 15s"));
    db.SetValueDouble(2, 1, 17);
    db.SetValueText(0, 2, QStringLiteral("観音埼灯台"));
    db.SetValueText(1, 2, QStringLiteral("Fl(2) W 12s"));
    db.SetValueDouble(2, 2, 19.5);
    // Pins the label to a known text before saving. Without it the comparison after loading could
    // pass on two equally empty labels. The second check shows that both dialects agree.
    ASSERT_EQ(db.GetValueText(3, 1, 0), QStringLiteral("剱埼灯台 Fl W 15s 17M"));
    ASSERT_EQ(db.GetValueText(4, 1, 0), db.GetValueText(3, 1, 0));

    const QString path = dir.filePath(QStringLiteral("lights.ndvex"));
    int code = 0;
    ASSERT_EQ(db.Save(path, nullptr, 0, &code, nullptr), 1) << code;
    QemDb back;
    ASSERT_EQ(back.Load(path, &code, nullptr), 1) << code;
    ASSERT_EQ(back.GetFieldCount(), db.GetFieldCount());
    ASSERT_EQ(back.GetCount(0), 2);
    for (int32_t i = 0; i < db.GetFieldCount(); ++i) {
        // The FieldCalc element says Flag="1" for both fields, so kind 3 survives only because the
        // reader respects the CalcKind it has already read.
        EXPECT_EQ(back.GetField(i)->calcKind, db.GetField(i)->calcKind) << i;
        for (int32_t r = 1; r <= 2; ++r)
            EXPECT_EQ(back.GetValueText(i, r, 0), db.GetValueText(i, r, 0))
                << "field " << i << " record " << r;
    }
}

TEST(DbXml, TableFontSizesOutOfRangeAreClamped)
{
    // A damaged file's font size beyond the int range (found by fuzzing):
    // the size rule of every font reader, never an overflow.
    QTemporaryDir dir;
    Table t;
    const QString path = dir.filePath(QStringLiteral("f.ndvex"));
    int code = 0;
    ASSERT_EQ(t.db.Save(path, nullptr, 0, &code, nullptr), 1) << code;
    const QByteArray text = ReadAll(path);
    const struct {
        const char* height;
        LONG expected;
    } cases[] = {{"12.0", -16}, {"1e300", -2147483647}, {"-1e300", -2147483647}, {"nan", 0}};
    for (const auto& c : cases) {
        QByteArray changed = text;
        // Relies on the exact text the writer produces for the fixture's font. If that format
        // changes, nothing is replaced and the damaged cases fail.
        changed.replace("Height=\"12.0\"", QByteArray("Height=\"") + c.height + '"');
        QFile f(path);
        // Opening for writing only empties the old file, and the close below flushes the new text
        // before Load reads it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(changed);
        f.close();
        QemDb db;
        ASSERT_EQ(db.Load(path, &code, nullptr), 1) << c.height;
        LOGFONTW font{};
        db.GetFont(font);
        EXPECT_EQ(font.lfHeight, c.expected) << c.height;
    }
}

TEST(DbSearch, ConditionsStoredAndReadBack)
{
    DbSearchKey key;
    // A mode and a field name alone do not make a condition; the key stays blank until something
    // such as RefFlag is set.
    EXPECT_TRUE(key.IsBlank());
    key.Mode = 2;
    key.FieldName = QStringLiteral("x");
    EXPECT_TRUE(key.IsBlank());
    key.RefFlag = 1;
    EXPECT_FALSE(key.IsBlank());

    DbSearchCore core;
    ASSERT_EQ(core.keys.size(), 10u);
    core.keys[2].Key = QStringLiteral("a<b");
    core.keys[1].Mode = 2;  // blank: not written
    core.Title = QStringLiteral("T&");
    core.LinkKeySearch = 1;
    ZuMemFile file;
    ASSERT_EQ(core.WriteBinary(&file), 1);
    const uint64_t length = file.GetLength();
    QByteArray bytes(qsizetype(length), '\0');
    file.SeekToBegin();
    file.Read(bytes.data(), unsigned(length));
    // Key 1 is written although the test left it untouched. IDs count from 1, so keys[2] appears
    // as ID 3, while the blank keys[1] is passed over.
    EXPECT_TRUE(bytes.contains("<SKEY ID=\"1\" KeyCheck=\"1\" Field=\"-1\""));
    EXPECT_TRUE(bytes.contains("ID=\"3\""));
    EXPECT_FALSE(bytes.contains("ID=\"2\""));

    DbSearchCore back;
    // Set to 0 first, so that the 1 checked below must have come from the file and not from the
    // default.
    back.keys[0].KeyCheck = 0;
    file.SeekToBegin();
    ASSERT_EQ(back.ReadBinary(&file, int64_t(length)), 1);
    EXPECT_EQ(back.Title, QStringLiteral("T&"));
    EXPECT_EQ(back.LinkKeySearch, 1);
    EXPECT_EQ(back.keys[0].KeyCheck, 1);
    EXPECT_EQ(back.keys[2].Key, QStringLiteral("a<b"));

    // SKEY ids beyond the list append; without an id they append too.
    ZuXmlParser parser;
    // The list starts with ten keys. ID 12 lies beyond it and is appended at index 10 instead of
    // leaving a gap, and the key without an ID follows at index 11, which makes twelve.
    ASSERT_EQ(parser.ParseText(QStringLiteral("<DbSearchCore><SKEY ID=\"12\" Key=\"k\"/><SKEY Key=\"m\"/>"
                                              "<OPTIONS clearmark=\"1\"/></DbSearchCore>")),
              1);
    DbSearchCore more;
    more.ReadXml(parser.GetRoot());
    ASSERT_EQ(more.keys.size(), 12u);
    EXPECT_EQ(more.keys[10].Key, QStringLiteral("k"));
    // The snippet spells the attribute in lower case, so it is not recognised and the option stays
    // 0.
    EXPECT_EQ(more.ClearMark, 0);  // attribute names are exact

    ZuMemFile junk;
    junk.Write("not xml <", 9);
    junk.SeekToBegin();
    DbSearchCore reset;
    reset.Title = QStringLiteral("x");
    // Nine bytes that are not XML. The old title must be gone and the list back at ten blank
    // places, not left as it was before the read.
    reset.ReadBinary(&junk, 9);
    EXPECT_TRUE(reset.Title.isEmpty());
    EXPECT_EQ(reset.keys.size(), 10u);
}

}  // namespace
