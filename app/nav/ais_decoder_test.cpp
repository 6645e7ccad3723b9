#include "app/nav/ais_decoder.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kNow = 1'780'000'000;

struct Table : AisTargetTable {
    Table()
    {
        SetClock([] { return kNow; });
    }
};

QList<QByteArray> Lines(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/sentences/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.isEmpty()) out << l;
    return out;
}

QByteArray WithChecksum(const QByteArray& body)
{
    unsigned sum = 0;
    for (char c : body.mid(1)) sum ^= static_cast<unsigned char>(c);
    return body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

// Every message of the fixture against the values gpsd's gpsdecode and
// libais agreed on (testdata/make_sentence_fixtures.sh).
TEST(AisDecoder, AgreesWithGpsdAndLibais)
{
    const QList<QByteArray> lines = Lines("ais.nmea");
    QFile f(QStringLiteral(KIV_TESTDATA "/sentences/ais_expected.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(f.readAll()).array();
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(expected.size(), 15);

    Table table;
    int next = 0;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const int result = AisMessageDecoder::Decode(table, lines[i].constData());
        const QJsonObject e = next < expected.size() ? expected[next].toObject() : QJsonObject();
        if (e.value(QLatin1String("line")).toInt() != i + 1) {
            EXPECT_LE(result, 0);
            continue;
        }
        ++next;
        const int type = e.value(QLatin1String("type")).toInt();
        ASSERT_EQ(result, type);
        const auto mmsi = static_cast<uint32_t>(e.value(QLatin1String("mmsi")).toInteger());
        if (type == 14) {
            EXPECT_EQ(table.GetSafetyText(table.GetSafetyTextCount() - 1),
                      e.value(QLatin1String("text")).toString());
            continue;
        }
        const AisTarget* t = table.Find(mmsi);
        ASSERT_NE(t, nullptr);
        const auto has = [&](const char* k) { return e.contains(QLatin1String(k)); };
        const auto num = [&](const char* k) { return e.value(QLatin1String(k)).toInt(); };
        if (has("lat")) {
            EXPECT_EQ(t->lat, AisTargetTable::RawToDegrees(num("lat")));
            EXPECT_EQ(t->lon, AisTargetTable::RawToDegrees(num("lon")));
        }
        if (has("sog")) {
            // The tools give type 9's speed in whole knots, the others' in
            // tenths; the table keeps tenths and 1023 ("not available") as 0.
            const int sog = num("sog");
            EXPECT_EQ(t->sog, sog == 1023 ? 0 : type == 9 ? sog * 10 : sog);
        }
        if (has("cog")) {
            EXPECT_EQ(t->cog, num("cog"));
        }
        if (type == 9) {
            EXPECT_EQ(t->heading, -1);
        }
        if (has("heading")) {
            EXPECT_EQ(t->heading, num("heading"));
        }
        if (has("status")) {
            EXPECT_EQ(t->navStatus, num("status"));
        }
        // Type 19's name and ship type are not kept.
        if (type != 19) {
            if (has("name")) {
                EXPECT_EQ(t->name, e.value(QLatin1String("name")).toString());
            }
            if (has("shiptype")) {
                EXPECT_EQ(t->shipType, num("shiptype"));
            }
        }
        if (has("callsign")) {
            EXPECT_EQ(t->callSign, e.value(QLatin1String("callsign")).toString());
        }
        if (has("destination")) {
            EXPECT_EQ(t->destination, e.value(QLatin1String("destination")).toString());
        }
        if (has("imo")) {
            EXPECT_EQ(t->imo, static_cast<uint32_t>(num("imo")));
        }
        if (type == 4) {
            EXPECT_EQ(t->epfd, num("epfd"));
        }
    }
    EXPECT_EQ(next, expected.size());
    // The type 5 of a target first heard by position kept its position.
    const AisTarget* shinkai = table.Find(431000001);
    ASSERT_NE(shinkai, nullptr);
    EXPECT_EQ(shinkai->name, QStringLiteral("SHINKAI MARU"));
    EXPECT_DOUBLE_EQ(shinkai->lat, 35.5);
    // "Not available" is kept as such and never listed for painting.
    const AisTarget* lost = table.Find(431000004);
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->HasPosition());
    std::vector<const AisTarget*> listed;
    const FRect everywhere(-180, -90, 181, 91);
    table.CollectTargets(listed, &everywhere);
    for (const AisTarget* t : listed) EXPECT_NE(t->mmsi, 431000004u);
}

TEST(AisDecoder, BadSentencesChangeNothing)
{
    const QByteArray good = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";
    const QByteArray body = good.left(good.indexOf('*'));
    const struct {
        QByteArray line;
        int add;
    } cases[] = {
        {body + "*5D", AisSentenceAssembler::kBadStart},
        {body, AisSentenceAssembler::kBadStart},
        {body + "*5", AisSentenceAssembler::kBadStart},
        {body + "*G5", AisSentenceAssembler::kBadStart},
        {"AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C", AisSentenceAssembler::kBadStart},
        {WithChecksum("!AIVDX,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisSentenceAssembler::kNotVdm},
        {WithChecksum("!AI"), AisSentenceAssembler::kNotVdm},
        {WithChecksum("!AIVDM,1,1"), AisSentenceAssembler::kMissing},
        {WithChecksum("!AIVDM"), AisSentenceAssembler::kMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        AisSentenceAssembler s;
        EXPECT_EQ(s.Add(c.line.constData()), c.add);
        Table table;
        EXPECT_LE(AisMessageDecoder::Decode(table, c.line.constData()), 0);
        EXPECT_EQ(table.GetCount(), 0);
    }
    Table table;
    EXPECT_EQ(AisMessageDecoder::Decode(table, ""), 0);
    EXPECT_EQ(AisMessageDecoder::Decode(table, nullptr), 0);
    // VDO (own ship) and any talker are read like VDM.
    const QByteArray vdo = WithChecksum("!ABVDO,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0");
    EXPECT_EQ(AisMessageDecoder::Decode(table, vdo.constData()), 1);
}

TEST(AisDecoder, PayloadLengths)
{
    // Type 1 payloads of 27 and 29 characters, type 23 of 28 (it is 160 bits: 27).
    const char* wrong[] = {
        "15M67FC000G?ufbE`FepT@3n00S",
        "15M67FC000G?ufbE`FepT@3n00Saa",
        "G02:Kn01R`sn@291nj6000009000",
    };
    Table table;
    for (const char* payload : wrong) {
        SCOPED_TRACE(payload);
        const QByteArray line = WithChecksum("!AIVDM,1,1,,A," + QByteArray(payload) + ",0");
        EXPECT_LE(AisMessageDecoder::Decode(table, line.constData()), 0);
    }
    EXPECT_EQ(table.GetCount(), 0);
    const QByteArray type23 = WithChecksum("!AIVDM,1,1,,B,G02:Kn01R`sn@291nj600000900,2");
    EXPECT_EQ(AisMessageDecoder::Decode(table, type23.constData()), 23);
    // A type 24 part number 2 or 3 is no message.
    const QByteArray part2 = WithChecksum("!AIVDM,1,1,,B,H6KPbpsU1230000:;ijkl0102120,0");
    EXPECT_LE(AisMessageDecoder::Decode(table, part2.constData()), 0);
}

// Messages cut and padded around their slots' lengths, each with gpsd's
// verdict (testdata/make_sentence_fixtures.sh): a length gpsdecode takes is
// taken, among them the 28-character type 15 that transmitters send and
// the type 5 of 420 bits; a length it refuses is refused. Only one
// departure: gpsd also takes a message longer than its slots carry (and
// reads what it knows of it), which is refused here.
TEST(AisDecoder, LengthsAsGpsdTakesThem)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/sentences/ais_lengths.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto longest = [](int type) {
        switch (type) {
            case 5:
                return 71;
            case 19:
                return 52;
            case 23:
                return 27;
            default:
                return 28;
        }
    };
    int lines = 0;
    for (const QByteArray& row : f.readAll().split('\n')) {
        if (row.isEmpty()) continue;
        ++lines;
        const bool gpsd = row.startsWith('1');
        const QByteArray line = row.mid(2);
        const QByteArray payload = line.split(',').value(5);
        ASSERT_FALSE(payload.isEmpty());
        const int chars = int(payload.size());
        const int type = AisBitReader::Dearmour(payload.at(0));
        SCOPED_TRACE(line.toStdString());
        Table table;
        const int result = AisMessageDecoder::Decode(table, line.constData());
        if (gpsd && chars <= longest(type))
            EXPECT_EQ(result, type);
        else
            EXPECT_LE(result, 0);
    }
    EXPECT_GT(lines, 0);
}

TEST(AisDecoder, MultiSentenceAssembly)
{
    const QByteArray first =
        "!AIVDM,2,1,3,B,56K29h@2;=`0`C;?CD1<PTpd4V0l59D0000000166@D565jdN?U3jnCh0000,0*54";
    const QByteArray second = "!AIVDM,2,2,3,B,00000000000,2*24";
    const QByteArray otherSecond = WithChecksum("!AIVDM,2,2,4,B,00000000000,2");
    {
        Table table;
        EXPECT_LE(AisMessageDecoder::Decode(table, first.constData()), 0);
        EXPECT_EQ(table.Assembler().total, 2u);
        EXPECT_EQ(AisMessageDecoder::Decode(table, second.constData()), 5);
        EXPECT_EQ(table.Find(431000001)->callSign, QStringLiteral("JD2345"));
        EXPECT_EQ(table.Assembler().total, 0u);
    }
    {
        // Another sequence id drops the message in progress.
        Table table;
        EXPECT_LE(AisMessageDecoder::Decode(table, first.constData()), 0);
        EXPECT_EQ(table.Assembler().Add(otherSecond.constData()), AisSentenceAssembler::kOutOfOrder);
        EXPECT_EQ(table.Assembler().total, 0u);
        EXPECT_LE(AisMessageDecoder::Decode(table, second.constData()), 0);
        EXPECT_EQ(table.GetCount(), 0);
    }
    {
        // A second sentence with nothing in progress is a fragment.
        Table table;
        EXPECT_EQ(table.Assembler().Add(second.constData()), AisSentenceAssembler::kOutOfOrder);
        EXPECT_EQ(table.Assembler().total, 0u);
        EXPECT_LE(AisMessageDecoder::Decode(table, second.constData()), 0);
        EXPECT_EQ(table.GetCount(), 0);
    }
    {
        // A first sentence that breaks a message in progress starts its own.
        Table table;
        EXPECT_LE(AisMessageDecoder::Decode(table, first.constData()), 0);
        EXPECT_LE(AisMessageDecoder::Decode(table, first.constData()), 0);
        EXPECT_EQ(AisMessageDecoder::Decode(table, second.constData()), 5);
    }
    {
        // The joined payload stops at 254 characters.
        Table table;
        AisSentenceAssembler& s = table.Assembler();
        const QByteArray part = QByteArray(200, '0');
        EXPECT_EQ(s.Add(WithChecksum("!AIVDM,3,1,7,A," + part + ",0").constData()),
                  AisSentenceAssembler::kMore);
        EXPECT_EQ(s.Add(WithChecksum("!AIVDM,3,2,7,A," + part + ",0").constData()),
                  AisSentenceAssembler::kMore);
        EXPECT_EQ(s.Add(WithChecksum("!AIVDM,3,3,7,A," + part + ",0").constData()),
                  AisSentenceAssembler::kComplete);
        EXPECT_EQ(std::strlen(s.payload), 254u);
        EXPECT_EQ(s.channel, 'A');
    }
}

// Search-and-rescue aircraft report their speed in whole knots; a line of
// gpsd's test corpus, with gpsdecode's values (42 kn, 154.5 degrees).
TEST(AisDecoder, AircraftSpeedInWholeKnots)
{
    Table table;
    ASSERT_EQ(AisMessageDecoder::Decode(table, "!AIVDM,1,1,,B,91b55wi;hbOS@OdQAC062Ch2089h,0*30"), 9);
    const AisTarget* t = table.Find(111232511);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sog, 420);
    EXPECT_EQ(t->cog, 1545);
    EXPECT_EQ(t->heading, -1);
    EXPECT_EQ(t->lat, AisTargetTable::RawToDegrees(34886400));
    EXPECT_EQ(t->lon, AisTargetTable::RawToDegrees(-3767306));
}

// A dual-channel receiver interleaves the sentences of messages heard on A
// and B: each channel keeps its own message in progress.
TEST(AisDecoder, ChannelsAssembleApart)
{
    // gpsd's published type 5 on A; the fixture's type 5 sent again on B.
    const QByteArray a1 = "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C";
    const QByteArray a2 = "!AIVDM,2,2,1,A,88888888880,2*25";
    const QByteArray b1 =
        WithChecksum("!AIVDM,2,1,6,B,56K29h@2;=`0`C;?CD1<PTpd4V0l59D0000000166@D565jdN?U3jnCh0000,0");
    const QByteArray b2 = WithChecksum("!AIVDM,2,2,6,B,00000000000,2");
    const QByteArray single = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";
    // Lines that are no VDM sentence never take an assembly.
    const QByteArray badSum = "!AIVDM,1,1,,C,15M67FC000G?ufbE`FepT@3n00Sa,0*00";
    const QByteArray other = WithChecksum("$GPGGA,1,2,N,3,E,1,,,5");
    const struct {
        const char* name;
        std::vector<QByteArray> lines;
        std::vector<int> results;  // 0: not decoded
    } cases[] = {
        {"two-sentence on B between A's parts", {a1, b1, b2, a2}, {0, 0, 5, 5}},
        {"parts crossed", {a1, b1, a2, b2}, {0, 0, 5, 5}},
        {"single sentence on B between A's parts", {a1, single, a2}, {0, 1, 5}},
        {"noise between the parts",
         {a1, badSum, badSum, badSum, badSum, badSum, other, a2},
         {0, 0, 0, 0, 0, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            const int result = AisMessageDecoder::Decode(table, c.lines[i].constData());
            if (c.results[i] == 0)
                EXPECT_LE(result, 0);
            else
                EXPECT_EQ(result, c.results[i]);
        }
        if (c.lines.size() == 4 && c.lines[1] == b1) {
            ASSERT_NE(table.Find(431000001), nullptr);
            EXPECT_EQ(table.Find(431000001)->callSign, QStringLiteral("JD2345"));
        }
        ASSERT_NE(table.Find(351759000), nullptr);
        EXPECT_EQ(table.Find(351759000)->name, QStringLiteral("EVER DIADEM"));
    }
    {
        // The current assembly is the one that took the last sentence, and
        // it carries the id of the last message read.
        Table table;
        EXPECT_LE(AisMessageDecoder::Decode(table, a1.constData()), 0);
        EXPECT_EQ(table.Assembler().channel, 'A');
        EXPECT_EQ(table.Assembler().total, 2u);
        EXPECT_EQ(AisMessageDecoder::Decode(table, single.constData()), 1);
        EXPECT_EQ(table.Assembler().channel, 'B');
        EXPECT_EQ(table.Assembler().total, 0u);
        EXPECT_EQ(AisMessageDecoder::Decode(table, a1.constData()), -1);
        EXPECT_EQ(table.Assembler().channel, 'A');
        // Reset drops every message in progress.
        table.Reset();
        EXPECT_LE(AisMessageDecoder::Decode(table, a2.constData()), 0);
        EXPECT_EQ(table.GetCount(), 0);
    }
}

TEST(AisDecoder, BitReader)
{
    AisSentenceAssembler s;
    std::strcpy(s.payload, "0Ww`");  // 0, 39, 63, 40
    EXPECT_EQ(AisBitReader::Read(s, 6), 0u);
    EXPECT_EQ(AisBitReader::Read(s, 4), 39u >> 2);
    EXPECT_EQ(AisBitReader::Read(s, 2), 39u & 3);
    EXPECT_EQ(AisBitReader::Read(s, 9), (63u << 3) | (40u >> 3));
    EXPECT_EQ(AisBitReader::Read(s, 3), 40u & 7);
    // At the end: the bits read so far.
    EXPECT_EQ(AisBitReader::Read(s, 8), 0u);
    std::strcpy(s.payload, "w");
    s.readPos = 0;
    s.remainderBits = 0;
    EXPECT_EQ(AisBitReader::Read(s, 12), 63u);
    const struct {
        char c;
        uint8_t v;
    } armour[] = {{'0', 0},    {'W', 39},   {'`', 40},   {'w', 63},
                  {'X', 0xFF}, {'_', 0xFF}, {'x', 0xFF}, {' ', 0xFF}};
    for (const auto& a : armour) EXPECT_EQ(AisBitReader::Dearmour(a.c), a.v) << a.c;
}

TEST(AisDecoder, AreaFilterAndPartA)
{
    const QByteArray report = "!AIVDM,1,1,,A,16K29h@P1sawfHPDD381hiJt0000,0*36";  // 139.75 E, 35.5 N
    Table table;
    const FRect elsewhere(130, 30, 131, 31);
    table.SetFilterRect(&elsewhere);
    EXPECT_EQ(AisMessageDecoder::Decode(table, report.constData()), 1);
    EXPECT_EQ(table.GetCount(), 0);
    const FRect bay(139, 35, 140, 36);
    table.SetFilterRect(&bay);
    EXPECT_EQ(AisMessageDecoder::Decode(table, report.constData()), 1);
    ASSERT_EQ(table.GetCount(), 1);
    EXPECT_EQ(table.Find(431000001)->lastHeard, kNow);

    // A type 24 part A ignores the filter and makes a target with a name and no position.
    table.SetFilterRect(&elsewhere);
    EXPECT_EQ(AisMessageDecoder::Decode(table, "!AIVDM,1,1,,B,H6KPbpi<D608U8@0000000000000,0*60"), 24);
    const AisTarget* bird = table.Find(431500003);
    ASSERT_NE(bird, nullptr);
    EXPECT_EQ(bird->name, QStringLiteral("SEA BIRD"));
    EXPECT_EQ(bird->lat, 0);
    EXPECT_EQ(bird->lon, 0);
}

}  // namespace
