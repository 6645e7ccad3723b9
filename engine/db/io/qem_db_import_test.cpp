#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The features ogrinfo lists: per feature, field name to value text.
std::vector<std::map<QString, QString>> OgrFeatures(const QString& path)
{
    QProcess ogr;
    if (!KivTesting::StartJudge(ogr, QStringLiteral("ogrinfo"),
                                {QStringLiteral("-al"), QStringLiteral("-q"), path}))
        return {};
    ogr.waitForFinished(60000);
    std::vector<std::map<QString, QString>> out;
    const QRegularExpression field(QStringLiteral("^  (\\S+) \\([^)]*\\) = (.*)$"));
    for (const QString& line : QString::fromUtf8(ogr.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("OGRFeature"))) out.emplace_back();
        const auto m = field.match(line);
        if (m.hasMatch() && !out.empty()) out.back()[m.captured(1)] = m.captured(2);
    }
    return out;
}

// A dBASE table written byte by byte: columns {name, letter, length,
// decimals}, rows of whole records (flag byte first).
struct DbfColumnSpec {
    const char* name;
    char letter;
    int length, decimals;
};
QByteArray MakeDbf(const std::vector<DbfColumnSpec>& columns, const std::vector<QByteArray>& rows,
                   int version = 3, int gap = 0, int recordLength = -1, int count = -1)
{
    int length = 1;
    for (const auto& c : columns) length += c.length;
    if (recordLength < 0) recordLength = length;
    const int headerLength = 32 + 32 * int(columns.size()) + 1 + gap;
    QByteArray b(32, '\0');
    b[0] = char(version);
    const int n = count < 0 ? int(rows.size()) : count;
    std::memcpy(b.data() + 4, &n, 4);
    b[8] = char(headerLength & 0xFF), b[9] = char(headerLength >> 8);
    b[10] = char(recordLength & 0xFF), b[11] = char(recordLength >> 8);
    for (const auto& c : columns) {
        QByteArray d(32, '\0');
        std::memcpy(d.data(), c.name, std::strlen(c.name));
        d[11] = c.letter, d[16] = char(c.length), d[17] = char(c.decimals);
        b += d;
    }
    b += '\r';
    b += QByteArray(gap, '\xEE');
    for (const QByteArray& r : rows) b += r;
    b += '\x1A';
    return b;
}

class DbfImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        InstallEngineDbServices({});
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Loads through the database's own file entry.
    int Load(QemDb& db, const QString& path, int* code)
    {
        *code = -1;
        return db.Load(path, code, nullptr);
    }
    QTemporaryDir dir_;
};

// ogr2ogr writes the table (CP932 and UTF-8, each with its ".cpg"); ogrinfo
// reads it back for comparison, value by value.
TEST_F(DbfImport, ReadsWhatGdalWritesInBothCodePages)
{
    WriteFile(Path("in.csv"), QStringLiteral("NAME,DEPTH,LEN,DAY,NOTE\n"
                                             "大阪港,12,1.5,2024/03/05,－～∥\n"
                                             "Kobe,-3000000000,2.25,2023/12/31,\n"
                                             "\"a \"\"q\"\"\",-7,0,,ｱｲｳ\n")
                                  .toUtf8());
    WriteFile(Path("in.csvt"), "String(20),Integer64(12),Real(10.2),Date,String(12)");
    for (const char* encoding : {"CP932", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        const bool cp932 = encoding[0] == 'C';
        const QString made = Path(cp932 ? "cp.dbf" : "u8.dbf");
        ASSERT_EQ(KivTesting::ExecuteJudge(
                      QStringLiteral("ogr2ogr"),
                      {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), made, Path("in.csv"),
                       QStringLiteral("-lco"), QStringLiteral("ENCODING=") + QLatin1String(encoding)}),
                  0);
        const auto features = OgrFeatures(made);
        ASSERT_EQ(features.size(), 3u);
        // Names as a data set copied from Windows may spell them: the code
        // page file is found whatever its case.
        QString out = made;
        if (cp932) {
            out = Path("CP.DBF");
            ASSERT_TRUE(QFile::rename(made, out));
            ASSERT_TRUE(QFile::rename(Path("cp.cpg"), Path("Cp.CPG")));
        }
        QemDb db;
        int code = 0;
        ASSERT_EQ(Load(db, out, &code), 1);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(db.GetTitle(), QLatin1String(cp932 ? "CP" : "u8"));
        // An import is untitled: no plain save writes over a file beside it.
        EXPECT_TRUE(db.IsUntitled());
        ASSERT_EQ(db.GetFieldCount(), 5);
        EXPECT_EQ(db.GetField(0)->Type, kFieldString);
        EXPECT_EQ(db.GetField(1)->Type, kFieldInteger64);  // promoted by -3000000000
        EXPECT_EQ(db.GetField(2)->Type, kFieldReal);
        EXPECT_EQ(db.GetField(3)->Type, kFieldDateTime);
        EXPECT_EQ(db.GetField(0)->CharSize, 20);
        EXPECT_EQ(db.GetField(0)->FieldSize, 20 * 8);  // no screen: 8 pixels a character
        EXPECT_EQ(db.GetField(2)->Disp2, 2);
        ASSERT_EQ(db.GetCount(0), 3);
        for (int r = 1; r <= 3; ++r) {
            const auto& want = features[size_t(r - 1)];
            EXPECT_EQ(db.GetValueText(0, r, 0), want.at(QStringLiteral("NAME")));
            EXPECT_EQ(db.GetValueText(1, r, 0), want.at(QStringLiteral("DEPTH")));
            EXPECT_DOUBLE_EQ(db.GetValueDouble(2, r), want.at(QStringLiteral("LEN")).toDouble());
            const QDate day = QDate::fromString(want.at(QStringLiteral("DAY")), QStringLiteral("yyyy/MM/dd"));
            const QDate mine =
                QDate::fromString(db.GetValueText(3, r, 0).section(u' ', 0, 0), QStringLiteral("yyyy/M/d"));
            EXPECT_EQ(mine, day) << db.GetValueText(3, r, 0).toStdString();
            const QString note = want.at(QStringLiteral("NOTE"));
            EXPECT_EQ(db.GetValueText(4, r, 0), note == u"(null)" ? QString() : note);
        }
    }
}

TEST_F(DbfImport, RowsFollowTheHeaderLengthAndTheRecordCount)
{
    const std::vector<DbfColumnSpec> cols = {{"NAME", 'C', 4, 0}, {"N", 'N', 3, 0}};
    // Bytes between the terminator and the rows, a deleted row, and one
    // row more than the count (a writer's leftover).
    const QByteArray dbf = MakeDbf(cols, {" abcd  1", "*dead  2", " efgh  3", " left  4"}, 0x83, 7, -1, 3);
    WriteFile(Path("t.dbf"), dbf);
    QemDb db;
    int code = 0;
    ASSERT_EQ(Load(db, Path("t.dbf"), &code), 1);
    ASSERT_EQ(db.GetCount(0), 2);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("abcd"));
    EXPECT_EQ(db.GetValueInt(1, 1), 1);
    EXPECT_EQ(db.GetValueText(0, 2, 0), QStringLiteral("efgh"));
    EXPECT_EQ(db.GetValueInt(1, 2), 3);
}

TEST_F(DbfImport, ColumnValues)
{
    const std::vector<DbfColumnSpec> cols = {
        {"C", 'C', 6, 0}, {"L", 'L', 1, 0}, {"N", 'N', 10, 0}, {"R", 'N', 6, 0}};
    // Each row: flag, C (6), L (1), N (10), R (6).
    const QByteArray dbf = MakeDbf(
        cols, {QByteArray(" \0\0ab  ", 7) + "T" + "        12" + "   2.5",
               QByteArray(" x     ") + "y" + "3000000000" + "   1.0",
               QByteArray("   z   ") + "1" + "       1.5" + "     3",
               QByteArray(" Q     ") + "F" + "         ?" + "      ", QByteArray(" Q     ") + "N" + "  "});
    WriteFile(Path("v.dbf"), dbf);
    QemDb db;
    int code = 0;
    ASSERT_EQ(Load(db, Path("v.dbf"), &code), 1);
    EXPECT_EQ(code, kQemIoReadError);  // the last row is cut short
    ASSERT_EQ(db.GetCount(0), 5);
    // NULs before a text and blanks after it go; blanks before it stay.
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("ab"));
    EXPECT_EQ(db.GetValueText(0, 3, 0), QStringLiteral("  z"));
    const int logical[] = {1, 1, 1, 0, 0};
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(db.GetValueInt(1, r), logical[r - 1]) << r;
    // 3000000000 made the column Integer64; 1.5 later does not make it Real.
    EXPECT_EQ(db.GetField(2)->Type, kFieldInteger64);
    EXPECT_EQ(db.GetValueText(2, 2, 0), QStringLiteral("3000000000"));
    EXPECT_EQ(db.GetValueText(2, 1, 0), QStringLiteral("12"));
    // 2.5 in the first row made this one Real.
    EXPECT_EQ(db.GetField(3)->Type, kFieldReal);
    EXPECT_DOUBLE_EQ(db.GetValueDouble(3, 1), 2.5);
    EXPECT_DOUBLE_EQ(db.GetValueDouble(3, 3), 3.0);
}

TEST_F(DbfImport, CodePageFileAndExtraWidth)
{
    const std::vector<DbfColumnSpec> cols = {{"NAME", 'C', 6, 0}};
    const QByteArray utf8 = QStringLiteral("港").toUtf8();  // three bytes
    const QByteArray row = ' ' + utf8 + "   ";
    struct Case {
        QByteArray cpg;
        bool utf8;
    } cases[] = {{"utf-8", true}, {"UTF-8\n", false}, {"UTF-8 ", false}, {"65001", false}};
    for (const Case& c : cases) {
        WriteFile(Path("c.dbf"), MakeDbf(cols, {row}));
        WriteFile(Path("C.CPG"), c.cpg);
        QemDb db;
        int code = 0;
        ASSERT_EQ(Load(db, Path("c.dbf"), &code), 1);
        const QString value = db.GetValueText(0, 1, 0);
        EXPECT_EQ(value == QStringLiteral("港"), c.utf8) << c.cpg.toStdString();
    }
}

TEST_F(DbfImport, RefusedFilesLeaveNoFields)
{
    const std::vector<DbfColumnSpec> cols = {{"A", 'C', 2, 0}};
    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"short header", QByteArray(31, '\x03'), 0},
        {"version 0x30", MakeDbf(cols, {}, 0x30), kQemIoReadError},
        {"version 0x04", MakeDbf(cols, {}, 0x04), kQemIoReadError},
        {"cut descriptor", MakeDbf(cols, {}).left(40), kQemIoReadError},
        {"no terminator", MakeDbf(cols, {}).left(64), kQemIoReadError},
        {"no descriptors", MakeDbf({}, {}), 1010},
    };
    for (const Case& c : cases) {
        WriteFile(Path("bad.dbf"), c.bytes);
        QemDb db;
        int code = -1;
        EXPECT_EQ(Load(db, Path("bad.dbf"), &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(db.GetFieldCount(), 0) << c.what;
    }
    QemDb db;
    int code = -1;
    EXPECT_EQ(Load(db, Path("missing.dbf"), &code), 0);
    EXPECT_EQ(code, kQemIoCannotRead);
    // A record length of 0 reads no records (and ends).
    WriteFile(Path("zero.dbf"), MakeDbf(cols, {" ab", " cd"}, 3, 0, 0));
    QemDb zero;
    EXPECT_EQ(Load(zero, Path("zero.dbf"), &code), 1);
    EXPECT_EQ(zero.GetFieldCount(), 1);
    EXPECT_EQ(zero.GetCount(0), 0);
}

class CsvImport : public DbfImport {
protected:
    // The import over memory copies of the texts (types null when absent).
    int Import(QemDb& db, const QByteArray& data, const QByteArray* types, int header, int* code,
               ZuProgress* progress = nullptr)
    {
        ZuMemFile d, t;
        d.Write(data.constData(), unsigned(data.size()));
        if (types) t.Write(types->constData(), unsigned(types->size()));
        return db.ImportCsvData(&d, types ? &t : nullptr, header, code, progress);
    }
    static QStringList Names(const QemDb& db)
    {
        QStringList out;
        for (int f = 0; f < db.GetFieldCount(); ++f) out << db.GetField(f)->GetName();
        return out;
    }
};

TEST_F(CsvImport, FieldsAndTypes)
{
    struct Case {
        const char* what;
        QByteArray data;
        QByteArray types;  // empty: none
        QStringList names;
        std::vector<int32_t> typeCodes;
    } cases[] = {
        {"plain", "Name,Depth\nA,12\n", "", {"Name", "Depth"}, {0, 0}},
        {"quoted types", "Name,Depth\nA,12\n", "\"String\",\"Integer\"", {"Name", "Depth"}, {0, 1}},
        {"doubled quotes", "a,\"\"\"b\"\"\",c\n", "", {"a", "\"b\"", "c"}, {0, 0, 0}},
        {"trailing comma", "a,b,\n", "", {"a", "b", ""}, {0, 0, 0}},
        {"quoted break", "a,\"x\ny\",c\n", "", {"a", "xy", "c"}, {0, 0, 0}},
        {"byte-order mark", "\xEF\xBB\xBFName,B\n", "", {"Name", "B"}, {0, 0}},
        {"date kinds", "a,b,c\n", "Date,Time,DateTime", {"a", "b", "c"}, {23, 23, 23}},
    };
    for (const Case& c : cases) {
        QemDb db;
        int code = 0;
        ASSERT_EQ(Import(db, c.data, c.types.isEmpty() ? nullptr : &c.types, 1, &code), 1) << c.what;
        EXPECT_EQ(Names(db), c.names) << c.what;
        for (size_t f = 0; f < c.typeCodes.size(); ++f)
            EXPECT_EQ(db.GetField(int32_t(f))->Type, c.typeCodes[f]) << c.what << " field " << f;
    }
    // Width and decimals of a quoted real; unquoted, its comma splits it.
    const QByteArray quoted = "\"Real(10,2)\",Integer", bare = "Real(10,2),Integer", word = "real";
    QemDb a, b, w;
    int code = 0;
    ASSERT_EQ(Import(a, "x,y\n1.5,2\n", &quoted, 1, &code), 1);
    EXPECT_EQ(a.GetField(0)->Disp1, 10);
    EXPECT_EQ(a.GetField(0)->Disp2, 2);
    EXPECT_EQ(a.GetField(1)->Type, kFieldInteger);
    ASSERT_EQ(Import(b, "x,y\n1.5,2\n", &bare, 1, &code), 1);
    EXPECT_EQ(b.GetField(0)->Disp1, 10);
    EXPECT_EQ(b.GetField(0)->Disp2, 0);
    EXPECT_EQ(b.GetField(1)->Type, kFieldString);
    ASSERT_EQ(Import(w, "x\n1.5\n", &word, 1, &code), 1);
    EXPECT_EQ(w.GetField(0)->Type, kFieldReal);
    EXPECT_EQ(w.GetField(0)->Disp1, QemDbField(kFieldReal).Disp1);
    QemDb dates;
    const QByteArray kinds = "Date,Time,DateTime";
    ASSERT_EQ(Import(dates, "a,b,c\n", &kinds, 1, &code), 1);
    EXPECT_EQ(dates.GetField(0)->DateTimeTypeEx, 16);
    EXPECT_EQ(dates.GetField(1)->DateTimeTypeEx, 2);
    EXPECT_EQ(dates.GetField(2)->DateTimeTypeEx, 18);
}

TEST_F(CsvImport, Records)
{
    const QByteArray types = "String,Integer,String";
    QemDb db;
    int code = 0;
    ASSERT_EQ(Import(db,
                     "Name,Depth,Code\n"
                     "A,12,=\"0123\"\n"
                     "B,7,=x,extra\n"
                     "C\n"
                     "\n"
                     "\"two\nlines\",3,\"q \"\"x\"\"\"\r\n"
                     "\x1A\n",
                     &types, 1, &code),
              1);
    ASSERT_EQ(db.GetCount(0), 5);
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("A"));
    EXPECT_EQ(db.GetValueInt(1, 1), 12);
    EXPECT_EQ(db.GetValueText(2, 1, 0), QStringLiteral("0123"));
    EXPECT_EQ(db.GetValueText(2, 2, 0), QStringLiteral("=x"));
    EXPECT_EQ(db.GetValueText(2, 3, 0), QString());
    EXPECT_EQ(db.GetValueText(0, 4, 0), QString());
    // A quoted value runs over its line break on any line.
    EXPECT_EQ(db.GetValueText(0, 5, 0), QStringLiteral("two\nlines"));
    EXPECT_EQ(db.GetValueInt(1, 5), 3);
    EXPECT_EQ(db.GetValueText(2, 5, 0), QStringLiteral("q \"x\""));

    QemDb bare;
    ASSERT_EQ(Import(bare, "a,b\nc,d\n", nullptr, 0, &code), 1);
    EXPECT_EQ(Names(bare), QStringList({"Field01", "Field02"}));
    ASSERT_EQ(bare.GetCount(0), 2);
    EXPECT_EQ(bare.GetValueText(0, 1, 0), QStringLiteral("a"));
    EXPECT_EQ(bare.GetValueText(1, 2, 0), QStringLiteral("d"));

    // Code page 932 without a mark; UTF-8 when the bytes are not CP932.
    QemDb jp;
    ASSERT_EQ(
        Import(jp, QByteArray("N\n\x91\xE5\x8D\xE3\n") + QStringLiteral("あ\n").toUtf8(), nullptr, 1, &code),
        1);
    EXPECT_EQ(jp.GetValueText(0, 1, 0), QStringLiteral("大阪"));
    EXPECT_EQ(jp.GetValueText(0, 2, 0), QStringLiteral("あ"));
}

TEST_F(CsvImport, Failures)
{
    struct Case {
        const char* what;
        QByteArray data;
        int code;
    } cases[] = {
        {"empty", "", kQemIoReadError},
        {"open quote", "a,\"b\n", kQemIoReadError},
    };
    for (const Case& c : cases) {
        QemDb db;
        int code = 0;
        EXPECT_EQ(Import(db, c.data, nullptr, 1, &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(db.GetFieldCount(), 0) << c.what;
    }
    QemDb db;
    int code = 0;
    EXPECT_EQ(db.ImportCsvData(nullptr, nullptr, 1, &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoReadError);
    EXPECT_EQ(db.ImportCsv(Path("none.csv"), 1, &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoCannotRead);
}

// Reports once every 256 lines, and a stop keeps what was read.
TEST_F(CsvImport, ProgressEvery256LinesAndStop)
{
    struct Stopper : ZuProgress {
        int calls = 0, cancelable = 0, stopAt = 0;
        void SetCancelable(int c) override { cancelable = c; }
        int SetPos(int, int) override { return ++calls == stopAt; }
    };
    QByteArray data = "N\n";
    for (int i = 0; i < 1000; ++i) data += QByteArray::number(i) + '\n';
    Stopper all;
    QemDb db;
    int code = 0;
    ASSERT_EQ(Import(db, data, nullptr, 1, &code, &all), 1);
    EXPECT_EQ(all.cancelable, 1);
    EXPECT_EQ(all.calls, 3);  // lines 256, 512, 768
    EXPECT_EQ(db.GetCount(0), 1000);
    Stopper stop;
    stop.stopAt = 2;
    QemDb part;
    ASSERT_EQ(Import(part, data, nullptr, 1, &code, &stop), 1);
    EXPECT_EQ(part.GetCount(0), 511);
}

// The same file through GDAL's CSV driver (with its ".csvt") and through
// Load with the file's own ".csvt".
TEST_F(CsvImport, AgreesWithGdalsCsvDriver)
{
    WriteFile(Path("p.csv"), "\xEF\xBB\xBF" + QStringLiteral("NAME,DEPTH,LEN\n"
                                                             "\"Kobe\nport\",12,1.25\n"
                                                             "\"a, \"\"b\"\"\",-4,0.5\n"
                                                             "港,7,3\n")
                                                  .toUtf8());
    WriteFile(Path("p.csvt"), "String,Integer,Real");
    const auto features = OgrFeatures(Path("p.csv"));
    ASSERT_EQ(features.size(), 3u);
    QemDb db;
    int code = 0;
    ASSERT_EQ(Load(db, Path("p.csv"), &code), 1);
    EXPECT_EQ(db.GetTitle(), QStringLiteral("p"));
    ASSERT_EQ(db.GetCount(0), 3);
    for (int r = 1; r <= 3; ++r) {
        const auto& want = features[size_t(r - 1)];
        // ogrinfo shows a line break inside a value as it is, so the first
        // value's second line came back as a line of its own.
        if (r != 1) {
            EXPECT_EQ(db.GetValueText(0, r, 0), want.at(QStringLiteral("NAME")));
        }
        EXPECT_EQ(db.GetValueInt(1, r), want.at(QStringLiteral("DEPTH")).toInt());
        EXPECT_DOUBLE_EQ(db.GetValueDouble(2, r), want.at(QStringLiteral("LEN")).toDouble());
    }
    EXPECT_EQ(db.GetValueText(0, 1, 0), QStringLiteral("Kobe\nport"));
    EXPECT_EQ(features[0].at(QStringLiteral("NAME")), QStringLiteral("Kobe"));
}

}  // namespace
