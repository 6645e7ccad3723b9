/*
 * Pins the scrambler's stored format with fixed vectors, then checks its properties: applying it
 * twice restores the data, the key stream has a known period, and a stream continues across calls.
 * Scrambling zero bytes yields the bare key stream, which several tests use to compare keys
 * directly. The field scrambler and its rotation are checked against fixed results.
 */
#include "util/core/zu_scrambler.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

namespace {

QByteArray Hex(const char* h) { return QByteArray::fromHex(h); }

// Takes the data by value, so the caller's array stays unchanged and can be compared with the
// result.
QByteArray Scrambled(QByteArray data, const QByteArray& key)
{
    ZuScrambleEncode(data.data(), data.size(), key.constData(), static_cast<int>(key.size()));
    return data;
}

// Golden figures below come from an independent Python transcription of the
// schedule formula and the three-stream XOR.
TEST(ZuScrambler, ScheduleAndStreamsMatchReference)
{
    const QByteArray key("abc");
    const auto s = ZuScrambler::Schedule(reinterpret_cast<const uint8_t*>(key.data()), 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(s.size())),
              Hex("33ebec9fc9a2043983623b8fb9cfc609f52852adb594f76dcfd35003415e3041"
                  "9756d3fb75f78a8dad449ef529a8cf39ab3b74a739da9cc96b8aeb27719f0e51"
                  "e5202abd5dfc27c5"));

    ZuScrambler sc;
    sc.Init(reinterpret_cast<const uint8_t*>(key.data()), 3, 0);
    ASSERT_EQ(sc.StreamCount(), 3);
    EXPECT_EQ(sc.Stream(0).size, 23);
    EXPECT_EQ(sc.Stream(1).size, 24);
    EXPECT_EQ(sc.Stream(2).size, 25);
    // The second ring starts right after the 23 bytes of the first, and the third ends on the last
    // schedule byte.
    EXPECT_EQ(sc.Stream(1).bytes[0], s[23]);
    EXPECT_EQ(sc.Stream(2).bytes[24], s[71]);

    // The first byte is the XOR of the three ring starts, schedule bytes 0, 23 and 47: 0x33 ^ 0x6D
    // ^ 0x39 = 0x67.
    EXPECT_EQ(Scrambled(QByteArray(16, '\0'), key), Hex("678f04bb6dda80950b9ee7b765cbae8d"));
    // A CP932 key as the settings store passes it.
    EXPECT_EQ(Scrambled(QByteArray(16, '\0'), Hex("8cae")), Hex("d63602488eb2ba54360e62202ecafacc"));
}

TEST(ZuScrambler, InverseAndPeriod)
{
    const QByteArray key("secret key");
    QByteArray data(30000, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    const QByteArray once = Scrambled(data, key);
    EXPECT_NE(once, data);
    EXPECT_EQ(Scrambled(once, key), data);

    QByteArray dec = data;
    ZuScrambleDecode(dec.data(), dec.size(), key.constData(), static_cast<int>(key.size()));
    // Decoding plain data gives the same bytes as encoding it, since both are one XOR.
    EXPECT_EQ(dec, once);

    // The key stream repeats after lcm(23, 24, 25) bytes and not before.
    const QByteArray ks = Scrambled(QByteArray(13800 * 2, '\0'), key);
    EXPECT_EQ(ks.left(13800), ks.mid(13800));
    // Half the period is 300 turns of the 23-byte ring and 276 of the 25-byte ring but 287.5 of
    // the 24-byte ring, so the halves differ.
    EXPECT_NE(ks.left(6900), ks.mid(6900, 6900));

    // Process continues its stream across calls.
    ZuScrambler sc;
    sc.Init(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()), 0);
    QByteArray part(100, '\0');
    sc.Process(reinterpret_cast<uint8_t*>(part.data()), 40);
    sc.Process(reinterpret_cast<uint8_t*>(part.data()) + 40, 60);
    EXPECT_EQ(part, ks.left(100));
}

TEST(ZuScrambler, KeyLengths)
{
    const QByteArray one("Z");
    EXPECT_EQ(ZuScrambler::Schedule(reinterpret_cast<const uint8_t*>(one.data()), 1).size(), 72u);
    // Only the first 73 key bytes reach the schedule.
    QByteArray a(100, 'k'), b(100, 'k');
    b[80] = 'x';
    EXPECT_EQ(Scrambled(QByteArray(64, '\0'), a), Scrambled(QByteArray(64, '\0'), b));
    b[72] = 'x';
    EXPECT_NE(Scrambled(QByteArray(64, '\0'), a), Scrambled(QByteArray(64, '\0'), b));
    // An empty key still scrambles reversibly.
    QByteArray d("data");
    // An empty key and a null key must act alike, so one is used each way.
    ZuScrambleEncode(d.data(), d.size(), "", 0);
    ZuScrambleDecode(d.data(), d.size(), nullptr, 0);
    EXPECT_EQ(d, QByteArray("data"));
}

TEST(ZuScrambler, RotateLeft12)
{
    EXPECT_EQ(ZuRotateLeft12(0x0001, 3), 0x0008);
    EXPECT_EQ(ZuRotateLeft12(0x0800, 1), 0x0001);   // bit 11 wraps to bit 0
    EXPECT_EQ(ZuRotateLeft12(0x0ABC, 12), 0x0ABC);  // a full turn
    EXPECT_EQ(ZuRotateLeft12(0x0ABC, 0), 0x0ABC);
}

TEST(ZuScrambler, FieldScrambler)
{
    struct Case {
        QByteArray text;
        uint16_t c0, c1, c2;
        const char* expected;
        uint16_t sum;
    };
    // For "A" the sum is 68 + 67 + 49 = 184, or 00B8, taken from "DC1" before its digit turns into
    // a letter. Empty text leaves just the sum.
    const Case cases[] = {
        {"", 1, 2, 3, "0000", 0},
        {"A", 0x123, 0x45, 6, "DCI00B8", 184},
        {"user01", 0x123, 0x45, 6, "DEJBCTQRFBCERDDBLA0465", 1125},
    };
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_EQ(ZuScrambleField(out, c.text.constData(), c.c0, c.c1, c.c2), c.sum) << c.text.constData();
        EXPECT_EQ(out, QByteArray(c.expected)) << c.text.constData();
    }
    // A long text reaches a sum of 0x8000 or more: eight digits, FFFF first.
    QByteArray out;
    // 36150 is 0x8D36, negative as a signed 16-bit number, hence the leading FFFF in the text; the
    // returned sum stays unsigned. The 200 characters give 600 digits.
    EXPECT_EQ(ZuScrambleField(out, QByteArray(200, 'x').constData(), 0x123, 0x45, 6), 36150);
    EXPECT_TRUE(out.endsWith("FFFF8D36"));
    EXPECT_EQ(out.size(), 600 + 8);
}

}  // namespace
