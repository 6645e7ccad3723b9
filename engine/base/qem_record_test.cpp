// The generic readers and writers of a record description: binary layouts
// with parts, nested records, narrowed types, versions and defaults; the
// XML attributes, checked on a record unlike the style records.

#include "engine/base/qem_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/testing/xml_fragments.h"
#include "platform/core/value_types.h"
#include "util/core/zu_xml_node.h"

namespace {

struct Extent {
    double x = 0, y = 0;
};

struct Flag {
    bool on = false;
};

}  // namespace

template <>
struct QemCustomValue<Flag> {
    static constexpr QemStore kStore = QemStore::U8;
    static int64_t Get(const Flag& f) { return f.on ? 1 : 0; }
    static void Set(Flag& f, int64_t v) { f.on = v != 0; }
};

namespace {

struct Sample {
    char16_t Name[10] = {};
    int32_t Id = 0;
    int64_t Length = 0;  // 32 bits on file
    uint16_t Kind = 0;
    float Scale = 0;
    COLORREF Color = 0;
    double Ratio = 0;
    int8_t Levels[3] = {};
    Extent Size;
    Flag Visible;
    uint8_t Added = 0;  // since version 2
};

constexpr QemField kExtentFields[] = {
    QemF<&Extent::x>("x", 0),
    QemF<&Extent::y>("y", 8),
};
constexpr QemLayout<Extent> kExtent{"Extent", 16, kExtentFields};

// A run shared with another layout below.
constexpr QemField kIdentityFields[] = {
    QemF<&Sample::Id>("Id", 0),
    QemF<&Sample::Length>("Length", 4).As(QemStore::I32),
};
constexpr QemLayout<Sample> kIdentity{"Identity", 8, kIdentityFields};

constexpr QemField kSampleFields[] = {
    QemF<&Sample::Name>("Name", 0).Units(4),
    QemPart(kIdentity, 8),
    QemF<&Sample::Kind>("Kind", 16).Default(7),
    QemF<&Sample::Scale>("Scale", 18).Xml(QemXml::Fixed2).Default(1.5),
    QemF<&Sample::Color>("Color", 22).Xml(QemXml::Colour),
    QemF<&Sample::Ratio>("Ratio", 26),
    QemF<&Sample::Levels>("Levels", 34),
    QemF<&Sample::Size>("Size", 37, kExtent).Xml(QemXml::Point),
    QemF<&Sample::Visible>("Visible", 53),
    QemF<&Sample::Added>("Added", 54).Since(2).Default(9),
};
constexpr QemLayout<Sample> kSample{"Sample", 56, kSampleFields};

// The shared run at another place, with a longer name.
constexpr QemField kShortFields[] = {
    QemF<&Sample::Name>("Name", 0).Units(10),
    QemPart(kIdentity, 20),
};
constexpr QemLayout<Sample> kShort{"Short", 28, kShortFields};

Sample Filled()
{
    Sample s;
    std::memcpy(s.Name, u"abcdef", 12);
    s.Id = -2;
    s.Length = 0x1'0000'0005;  // the high half does not fit its 32 bits
    s.Kind = 0xBEEF;
    s.Scale = 0.25f;
    s.Color = 0x80112233;
    s.Ratio = -1.0 / 3;
    s.Levels[0] = -1;
    s.Levels[2] = 100;
    s.Size = {2.5, -4};
    s.Visible.on = true;
    s.Added = 0xAA;
    return s;
}

QByteArray Hex(const uint8_t* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n).toHex(); }

TEST(QemRecord, BinaryLayoutByteForByte)
{
    uint8_t bytes[56];
    std::memset(bytes, 0xCC, sizeof bytes);
    QemWrite(kSample, Filled(), bytes);
    // Written field by field, little-endian, with the gap at 55 zeroed.
    EXPECT_EQ(Hex(bytes, 56), QByteArray("610062006300"
                                         "0000"              // name: 3 units and the NUL
                                         "feffffff05000000"  // Id, Length cut to 32 bits
                                         "efbe"
                                         "0000803e"
                                         "33221180"
                                         "555555555555d5bf"
                                         "ff0064"
                                         "0000000000000440"
                                         "00000000000010c0"
                                         "01"
                                         "aa"
                                         "00"));

    Sample back;
    QemRead(kSample, bytes, back);
    EXPECT_EQ(QString::fromUtf16(back.Name), QStringLiteral("abc"));
    EXPECT_EQ(back.Id, -2);
    EXPECT_EQ(back.Length, 5);
    EXPECT_EQ(back.Kind, 0xBEEF);
    EXPECT_EQ(back.Scale, 0.25f);
    EXPECT_EQ(back.Color, 0x80112233u);
    EXPECT_EQ(back.Ratio, -1.0 / 3);
    EXPECT_EQ(back.Levels[2], 100);
    EXPECT_EQ(back.Size.y, -4);
    EXPECT_TRUE(back.Visible.on);
    EXPECT_EQ(back.Added, 0xAA);

    // The shared run in the other layout.
    uint8_t other[28];
    QemWrite(kShort, Filled(), other);
    EXPECT_EQ(Hex(other + 20, 8), QByteArray("feffffff05000000"));
    Sample shortBack;
    QemRead(kShort, other, shortBack);
    EXPECT_EQ(QString::fromUtf16(shortBack.Name), QStringLiteral("abcdef"));
}

TEST(QemRecord, VersionsAndShortRecordsTakeDefaults)
{
    uint8_t bytes[56];
    QemWrite(kSample, Filled(), bytes);
    struct Case {
        int version;
        int64_t size;
        uint8_t added;
        uint16_t kind;
        float scale;
    } cases[] = {
        {2, 56, 0xAA, 0xBEEF, 0.25f},  // everything
        {1, 56, 9, 0xBEEF, 0.25f},     // the field came in version 2
        {2, 18, 9, 0xBEEF, 1.5f},      // the record ends after Kind
        {2, 17, 9, 7, 1.5f},           // ... and in the middle of it
    };
    for (const Case& c : cases) {
        Sample s;
        QemRead(kSample, bytes, c.size, s, c.version);
        EXPECT_EQ(s.Added, c.added) << c.version << " " << c.size;
        EXPECT_EQ(s.Kind, c.kind) << c.size;
        EXPECT_EQ(s.Scale, c.scale) << c.size;
    }
    Sample s = Filled();
    QemDefaults(kSample, s);
    EXPECT_EQ(s.Name[0], 0);
    EXPECT_EQ(s.Kind, 7);
    EXPECT_EQ(s.Levels[0], 0);
    EXPECT_EQ(s.Size.x, 0);
    EXPECT_FALSE(s.Visible.on);
}

TEST(QemRecord, StoredTextsAndNumbersKeepTheirBits)
{
    // A raw text keeps what follows its NUL; a plain one stops there.
    static constexpr QemField kRawFields[] = {QemF<&Sample::Name>("Name", 0).Units(4).Raw()};
    static constexpr QemLayout<Sample> kRaw{"Raw", 8, kRawFields};
    const uint8_t text[8] = {'a', 0, 0, 0, 'c', 0, 'd', 0};
    Sample raw, plain;
    QemRead(kRaw, text, raw);
    QemRead(kSample, text, 8, plain, kQemLatest);
    EXPECT_EQ(raw.Name[2], u'c');
    EXPECT_EQ(raw.Name[3], u'd');
    EXPECT_EQ(plain.Name[2], 0);

    // A signalling NaN in a float field comes back with its payload.
    uint8_t bytes[56] = {};
    bytes[18 + 0] = 0x01;
    bytes[18 + 2] = 0x80;
    bytes[18 + 3] = 0x7F;
    Sample s;
    QemRead(kSample, bytes, s);
    EXPECT_TRUE(std::isnan(s.Scale));
    uint8_t again[56];
    QemWrite(kSample, s, again);
    EXPECT_EQ(Hex(again + 18, 4), QByteArray("0100807f"));
}

using QemTesting::Doc;

TEST(QemRecord, XmlAttributes)
{
    const Sample s = Filled();
    EXPECT_EQ(
        QemXmlAttributes(kSample, s, "Name Id Length Kind Scale Color Ratio Size Visible").toStdString(),
        std::string(" Name=\"abcdef\" Id=\"-2\" Length=\"4294967301\" Kind=\"48879\" Scale=\"0.25\" "
                    "Color=\"51,34,17,128\" Ratio=\"-0.3333333333333\" Size=\"2.5,-4\" Visible=\"1\""));
    EXPECT_EQ(QemXmlAttributes(kSample, s, " Kind  Nothing "), QStringLiteral(" Kind=\"48879\""));

    Doc doc(
        QStringLiteral("<S name=\"&lt;x&gt;&#x20BB7;abcdefgh\" ID=\"12\" Scale=\"2.5\" Color=\"1,2,3,4\" "
                       "Size=\"1.5,2\" Visible=\"1\" Kind=\"3\" Extra=\"e\" Added=\"5\"/>"));
    ASSERT_TRUE(doc.ok);
    Sample back;
    QStringList others;
    const uint64_t read =
        QemReadXml(kSample, doc.Element(), back, {"Name Id", "Scale Color Size Visible Added"},
                   [&](const ZuXmlAttribute* a) { others << a->GetName(); });
    // Kind is a field but not in the lists: it goes to the caller with the unknown one.
    EXPECT_EQ(others, QStringList({QStringLiteral("Kind"), QStringLiteral("Extra")}));
    EXPECT_EQ(read, 0b1111111u);
    // Nine units fit: the pair of U+20BB7 is whole, the rest cut.
    EXPECT_EQ(QString::fromUtf16(back.Name), QStringLiteral("<x>\U00020BB7abcd"));
    EXPECT_EQ(back.Id, 12);
    EXPECT_EQ(back.Kind, 0);
    EXPECT_EQ(back.Scale, 2.5f);
    EXPECT_EQ(back.Color, 0x030201u);  // the alpha is not read back
    EXPECT_EQ(back.Size.x, 1.5);
    EXPECT_TRUE(back.Visible.on);
    EXPECT_EQ(back.Added, 5);

    // A pair that would be cut in half is left out whole.
    Doc cut(QStringLiteral("<S Name=\"abcdefgh&#x20BB7;\"/>"));
    ASSERT_TRUE(cut.ok);
    QemReadXml(kSample, cut.Element(), back, {"Name"});
    EXPECT_EQ(QString::fromUtf16(back.Name), QStringLiteral("abcdefgh"));

    // Numbers out of the member's range: integers wrap as a cast would; a
    // real for an integer member is clamped to the member's range.
    Doc big(QStringLiteral("<S Kind=\"70000\" Id=\"1e300\" Added=\"-1\"/>"));
    ASSERT_TRUE(big.ok);
    static constexpr QemField kRealIdFields[] = {QemF<&Sample::Id>("Id", 0).Xml(QemXml::Double),
                                                 QemF<&Sample::Kind>("Kind", 4),
                                                 QemF<&Sample::Added>("Added", 6)};
    static constexpr QemLayout<Sample> kRealId{"RealId", 7, kRealIdFields};
    QemReadXml(kRealId, big.Element(), back, {"Kind Id Added"});
    EXPECT_EQ(back.Kind, 70000 - 65536);
    EXPECT_EQ(back.Id, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(back.Added, 255);
}

}  // namespace
