// The administrator's AIS text export over the AIS fixture, judged by
// gpsd's reading of the same sentences (testdata/make_export_fixture.sh:
// gpsdecode -u), glibc's iconv for the CP932 lines and GeographicLib's DMS
// for the position texts.
#include "app/nav/ais_text_export.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <map>

#include "app/nav/ais_target_table.h"
#include "app/shell/admin_commands.h"
#include "platform/core/testing/interrupted_save.h"

#if KIV_HAVE_GEOGRAPHICLIB
#include <GeographicLib/DMS.hpp>
#endif

namespace {

const QString kLog = QStringLiteral(KIV_TESTDATA "/sentences/ais.nmea");

// What the table keeps of each message type (its decoder's rules), as gpsd
// read them: a type 4's EPFD only when not 0, nothing of a type 19 but its
// movement, aircraft speed in whole knots kept as tenths, speed 1023 (not
// available) kept as 0. Each field from the last message that gave it.
using Expected = std::map<QString, QJsonValue>;

std::map<uint32_t, Expected> GpsdTargets()
{
    // The JSON keys that count for each message type. A type not listed, such as 14, adds neither
    // a field nor a station.
    const std::map<int, QStringList> kept = {
        {1, {"status", "lat", "lon", "speed", "course"}},
        {2, {"status", "lat", "lon", "speed", "course"}},
        {3, {"status", "lat", "lon", "speed", "course"}},
        {4, {"lat", "lon", "epfd"}},
        {5, {"imo", "shiptype", "shipname", "callsign", "destination"}},
        {9, {"lat", "lon", "speed", "course"}},
        {18, {"lat", "lon", "speed", "course"}},
        {19, {"lat", "lon", "speed", "course"}},
        {24, {"shipname", "shiptype", "callsign"}},
    };
    std::map<uint32_t, Expected> out;
    QFile f(QStringLiteral(KIV_TESTDATA "/sentences/ais_gpsdecode_u.json"));
    // A fixture that can't be opened gives an empty map, which the caller's check for more than 10
    // stations turns into a failure.
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        // The file holds one JSON object a line. A line that doesn't parse gives an empty object
        // with type 0, which is skipped below.
        const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
        const int type = o.value(u"type").toInt();
        if (!kept.count(type)) continue;
        // Creates the station even if none of its keys turn up, so it still counts when the number
        // of stations is compared.
        Expected& e = out[uint32_t(o.value(u"mmsi").toInteger())];
        for (const QString& key : kept.at(type)) {
            // A key missing from a later message leaves the value of an earlier one in place.
            if (!o.contains(key)) continue;
            QJsonValue v = o.value(key);
            if (key == u"epfd" && v.toInt() == 0) continue;
            if (key == u"speed") {
                const int raw = v.toInt();
                // 1023 is tested on the raw value, before the scaling: a type 9 speed of 120 knots
                // becomes 1200 tenths, while 123 from the other types already is in tenths.
                v = raw == 1023 ? 0 : type == 9 ? raw * 10 : raw;
            }
            e[key] = v;
        }
    }
    return out;
}

QString GpsdSafetyText()
{
    QFile f(QStringLiteral(KIV_TESTDATA "/sentences/ais_gpsdecode_u.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    while (!f.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
        // Returns the first type 14 text. The caller expects a single safety line in the export,
        // so one is enough.
        if (o.value(u"type").toInt() == 14) return o.value(u"text").toString();
    }
    return {};
}

// Bytes from CP932 to UTF-8 through glibc's own converter; false when a
// byte sequence is no CP932.
bool Cp932ToUtf8(const QByteArray& in, QString& out)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) return false;
    // A copy, because iconv takes a pointer to non-const input and moves it along.
    QByteArray src = in;
    // Four bytes of output for each byte of input is more than UTF-8 needs here, so the conversion
    // can't stop for lack of room.
    QByteArray dst(in.size() * 4 + 4, '\0');
    char* s = src.data();
    char* d = dst.data();
    size_t sl = size_t(src.size()), dl = size_t(dst.size());
    const bool ok = iconv(cd, &s, &sl, &d, &dl) != size_t(-1);
    iconv_close(cd);
    // iconv leaves the unused room in dl, so the difference is the number of bytes written. After
    // a failure, out holds the part converted so far.
    out = QString::fromUtf8(dst.constData(), dst.size() - qsizetype(dl));
    return ok;
}

// Takes gpsd's unscaled coordinate through the table's scaling and the export's own formatter.
// Comparing the texts therefore checks the decoded integers; the form of the text is checked
// against GeographicLib below.
QString Degrees(int64_t raw) { return AisDegreeText(AisTargetTable::RawToDegrees(int32_t(raw))); }

}  // namespace

// Exports the fixture log, reads the text back cell by cell and compares each station with gpsd's
// values.
TEST(AisTextExport, TargetsAgreeWithGpsdecodeOnTheSameSentences)
{
    AisTargetTable table;
    ASSERT_TRUE(ReadAisLog(kLog, table));
    const QByteArray text = AisExportText(table);
    ASSERT_FALSE(text.isEmpty());
    // The last line has its CR LF too, so the split below yields one empty string at the end,
    // which removeLast takes off.
    ASSERT_TRUE(text.endsWith("\r\n"));
    QString decoded;
    ASSERT_TRUE(Cp932ToUtf8(text, decoded));
    QStringList lines = decoded.split(QStringLiteral("\r\n"));
    lines.removeLast();
    // After splitting at CR LF, a leftover CR or LF would mean a broken line end or one inside a
    // field.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
    const qsizetype header = lines.indexOf(
        QStringLiteral("MMSI,IMO,Ship Type,Navigation "
                       "Status,Name,CallSign,Destination,latitude,Longitude,Speed,Course,EPFD"));
    ASSERT_GE(header, 0);
    // The safety text of the type 14 message comes first.
    ASSERT_EQ(header, 1);
    const std::map<uint32_t, Expected> gpsd = GpsdTargets();
    ASSERT_GT(gpsd.size(), 10u);
    EXPECT_EQ(lines[0], GpsdSafetyText());
    std::map<uint32_t, QStringList> ours;
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u',');
        // The export doesn't quote fields, so this count also shows that no name or destination in
        // the fixture contains a comma.
        ASSERT_EQ(cells.size(), 12) << lines[i].toStdString();
        // Keyed by MMSI: two lines for one station would fall together here and leave fewer
        // entries than lines.
        ours[cells[0].toUInt()] = cells;
    }
    // The same stations, in MMSI order, each with gpsd's values.
    ASSERT_EQ(ours.size(), gpsd.size());
    for (const auto& [mmsi, e] : gpsd) {
        ASSERT_EQ(ours.count(mmsi), 1u) << mmsi;
        const QStringList& c = ours[mmsi];
        // A field gpsd never gave is expected to have the value passed as absent. The calls below
        // pass 0, which a new target holds in these fields.
        auto value = [&e](const char* key, int absent) {
            const auto it = e.find(QString::fromLatin1(key));
            return it == e.end() ? absent : int(it->second.toInteger());
        };
        auto textOf = [&e](const char* key) {
            const auto it = e.find(QString::fromLatin1(key));
            return it == e.end() ? QString() : it->second.toString();
        };
        EXPECT_EQ(c[1].toInt(), value("imo", 0)) << mmsi;
        EXPECT_EQ(c[2].toInt(), value("shiptype", 0)) << mmsi;
        EXPECT_EQ(c[3].toInt(), value("status", 0)) << mmsi;
        EXPECT_EQ(c[4], textOf("shipname")) << mmsi;
        EXPECT_EQ(c[5], textOf("callsign")) << mmsi;
        EXPECT_EQ(c[6], textOf("destination")) << mmsi;
        // Position cells are compared only where gpsd gave a latitude; for other stations they are
        // left unchecked.
        if (e.count(QStringLiteral("lat"))) {
            EXPECT_EQ(c[7], Degrees(value("lat", 0))) << mmsi;
            EXPECT_EQ(c[8], Degrees(value("lon", 0))) << mmsi;
        }
        EXPECT_EQ(c[9].toInt(), value("speed", 0)) << mmsi;
        EXPECT_EQ(c[10].toInt(), value("course", 0)) << mmsi;
        EXPECT_EQ(c[11].toInt(), value("epfd", 0)) << mmsi;
    }
}

#if KIV_HAVE_GEOGRAPHICLIB
// Compares the formatter with an independent implementation, at seconds with one decimal and ":"
// between the parts. The values include both signs and roundings that carry: 59.99 seconds after
// 35 degrees becomes 35:01:00.0, and -0.999999 becomes -1:00:00.0.
TEST(AisTextExport, DegreeTextsAreGeographicLibsDms)
{
    using GeographicLib::DMS;
    for (double v :
         {0.0, 37.8022545, -122.34166667, 0.05, -0.999999, 91.0, 181.0, -33.25, 35.0 + 59.99 / 3600}) {
        EXPECT_EQ(AisDegreeText(v).toStdString(), DMS::Encode(v, DMS::SECOND, 1, DMS::NONE, ':')) << v;
    }
}
#endif

// Checks the byte limit on a line of two-byte characters, the encoding of each line, and the
// default values of a target with little known about it.
TEST(AisTextExport, LinesAreCp932AndCutAt255Bytes)
{
    AisTargetTable table;
    // 205 characters of two bytes make 410 bytes, well past the limit.
    table.AddSafetyText(QStringLiteral("台風接近、") + QString(200, u'注'));
    AisTarget& t = table.GetOrCreate(431000077);
    t.name = QStringLiteral("しんかい丸");
    t.lat = 35.5;
    t.lon = 139.75;
    const QByteArray text = AisExportText(table);
    // Splitting at LF alone leaves the CR on each line, which accounts for the extra byte in the
    // size expected below.
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 3);
    // 5 + 200 characters of two bytes: cut before the character that would
    // pass 255 bytes.
    EXPECT_EQ(lines[0].size(), 254 + 1);
    // The last piece, after the final LF, is empty and left out. A character cut in half would
    // make the conversion fail.
    for (const QByteArray& line : lines.mid(0, lines.size() - 1)) {
        ASSERT_TRUE(line.endsWith('\r'));
        QString back;
        EXPECT_TRUE(Cp932ToUtf8(line, back)) << line.toStdString();
    }
    QString target;
    ASSERT_TRUE(Cp932ToUtf8(lines[2], target));
    EXPECT_EQ(target, QStringLiteral("431000077,0,0,0,しんかい丸,,,35:30:00.0,139:45:00.0,0,0,0\r"));
    // A table without targets writes nothing.
    AisTargetTable empty;
    // A safety text alone doesn't make an export, because the targets are counted before any text
    // is written.
    empty.AddSafetyText(QStringLiteral("x"));
    EXPECT_TRUE(AisExportText(empty).isEmpty());
}

// Runs the command with a file chooser that records what it was asked and hands out prepared
// answers.
TEST(AisTextExport, TheCommandWritesTheChosenFileAndStopsWhereNothingIsChosen)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/ais_res.txt");
    struct Asked {
        BOOL open;
        QString extension, filter;
        DWORD flags;
    };
    std::vector<Asked> asked;
    QStringList answers;
    SetAdminFileChooser({[&](BOOL open, const QString& ext, const QString& filter, DWORD flags) {
                             asked.push_back({open, ext, filter, flags});
                             // An empty string stands for a cancelled dialog, so the command stops
                             // once the answers run out.
                             return answers.isEmpty() ? QString() : answers.takeFirst();
                         },
                         nullptr});
    answers = {kLog, out};
    AdminExportAisText();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].filter, QStringLiteral("AIS text|*.txt;*.log||"));
    // 4 is kHideReadOnly alone; the save question below adds kOverwritePrompt, which makes 6.
    EXPECT_EQ(asked[0].flags, 4u);
    EXPECT_FALSE(asked[1].open);
    EXPECT_EQ(asked[1].filter, QStringLiteral("AIS res|*.txt||"));
    EXPECT_EQ(asked[1].flags, 6u);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A second decoding of the same log gives the bytes the written file must hold.
    AisTargetTable table;
    ReadAisLog(kLog, table);
    EXPECT_EQ(f.readAll(), AisExportText(table));
    f.close();
    // Nothing chosen: no second question. A log without targets: none either.
    for (const QStringList& first : {QStringList{}, QStringList{dir.path() + QStringLiteral("/none.txt")}}) {
        asked.clear();
        // With the empty list the first question is cancelled. In the other round none.txt was
        // never made, so ReadAisLog fails and the output question isn't reached.
        answers = first;
        AdminExportAisText();
        EXPECT_EQ(asked.size(), 1u);
    }
    // The chooser holds references to asked and answers, so it must be taken out before they go
    // out of scope.
    SetAdminFileChooser({});
}

// The export replaces the chosen file through the one atomic save: a file
// call that fails at any step says so and leaves the file that was there
// whole, with no temporary beside it.
TEST(AisTextExport, AFailedWriteSaysSoAndLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/ais_res.txt");
    const QByteArray old = "the last export\r\n";
    // Puts the earlier export back; needed again after each run that succeeds in replacing it.
    const auto putOld = [&] { ASSERT_TRUE(KivTesting::PutContent(out, old)); };
    putOld();
    QStringList answers;
    SetAdminFileChooser({[&](BOOL, const QString&, const QString&, DWORD) {
                             return answers.isEmpty() ? QString() : answers.takeFirst();
                         },
                         nullptr});
    // Each box the export shows is read and closed.
    QStringList told;
    // The warning box blocks inside the command, so the test can't close it in line. The timer
    // fires in the box's own event loop, notes the text and accepts it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told << box->text();
            box->accept();
        }
    });
    closer.start(5);
    AisTargetTable table;
    ReadAisLog(kLog, table);
    // The content a successful run must leave in the file.
    const QByteArray made = AisExportText(table);
    // The first function runs the command and reports whether it stayed quiet; the second checks
    // the folder after that run.
    const int failed = KivTesting::FailAtEveryStep(
        [&] {
            // Each run uses up both answers and may add a message, so both lists are set afresh.
            answers = {kLog, out};
            told.clear();
            AdminExportAisText();
            return told.isEmpty();
        },
        [&](int k, bool quiet) {
            // Holds for failed and successful runs alike: no temporary file is left behind.
            EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << k;
            // No box means the save went through, so the file must hold the new export. The old
            // one is then restored for the next run.
            if (quiet) {
                EXPECT_EQ(KivTesting::Content(out), made) << k;
                putOld();
                return;
            }
            // One failure must show exactly one box; told[0] is read only after this check.
            ASSERT_EQ(told.size(), 1) << k;
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("AISテキストを書き込めませんでした"))) << k;
            EXPECT_TRUE(told[0].endsWith(out)) << k;
            // The old content must be unchanged at whichever step the save failed.
            EXPECT_EQ(KivTesting::Content(out), old) << k;
        });
    EXPECT_GE(failed, 4);  // create, write, sync, rename
    SetAdminFileChooser({});
}
