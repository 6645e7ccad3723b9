#include "util/core/zu_binary_codec.h"
#include "util/core/zu_str_nibble.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QBuffer>

namespace {

// Expected letters below come from Python: struct/zlib for the bytes and a
// transcription of the scrambler for the keyed cases.
const QString kDepth = QString::fromUtf8("水深 depth 12.5m;").repeated(20);
const char* kDepthZ = "HIJMHLLGGBMLLDONBLBFFCFCALEKDCBEAMINPEEMHDKNJPINAKNBEHAIAAPLBNKHBN";
const char* kDepthZScrambled = "KOKKHJPOOPHJAJLJCNBLDAHCCFIAMINILKMLLGNEFNOPOFCDHMDJOPLCPIIHLFAJCN";

TEST(ZuNibbles, EncodeWithAndWithoutLineBreaks)
{
    struct Case {
        QByteArray bytes;
        int line;
        const char* letters;
    };
    double one = 1.0;
    const Case cases[] = {
        {"abc", 0, "GBGCGD"},
        {"abc", 4, "GBGC\r\nGD\r\n"},
        {"abc", 3, "GBGC\r\nGD\r\n"},  // odd lengths give lines of n + 1
        {"ab", 4, "GBGC\r\n"},
        {QByteArray(reinterpret_cast<const char*>(&one), 8), -1, "AAAAAAAAAAAAPADP"},
        {QByteArray("\x00\x0f\xf0\xff", 4), 0, "AAAPPAPP"},
    };
    for (const Case& c : cases) {
        QString wide;
        const int measured =
            ZuStr::EncodeNibbles(c.bytes.constData(), static_cast<int>(c.bytes.size()), wide, c.line);
        EXPECT_EQ(wide, QString::fromLatin1(c.letters)) << c.letters;
        EXPECT_GE(measured, static_cast<int>(wide.size()) + 1);
        char narrow[64];
        const int n = ZuStr::EncodeNibblesNarrowBuf(c.bytes.constData(), static_cast<int>(c.bytes.size()),
                                                    narrow, c.line);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.letters)) + 1);
        EXPECT_STREQ(narrow, c.letters);
    }
}

TEST(ZuNibbles, DecodeSkipsEverythingButCapitals)
{
    struct Case {
        const char* text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"GBGCGD", "abc"},
        {"xyz G ,\r\nB", "a"},           // the pair spans skipped characters
        {"ABC", QByteArray("\x01", 1)},  // the unpaired letter is dropped
        {"gbgc QZ", QByteArray()},       // lower case and letters past P do not count
        {"GBGC\r\nGD\r\n", "abc"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        ASSERT_EQ(ZuStr::DecodeNibbles(text, nullptr), c.bytes.size()) << c.text;
        QByteArray out(c.bytes.size(), '\0');
        ZuStr::DecodeNibbles(text, reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(ZuBinaryCodec, FlagsKeyAndRoundTrip)
{
    const QByteArray data = kDepth.toUtf8();
    ZuBinaryCodec plain;
    QString direct;
    ZuStr::EncodeNibbles(data.constData(), static_cast<int>(data.size()), direct, 0);
    EXPECT_EQ(plain.EncodeWide(data.constData(), static_cast<int>(data.size()), 0), direct);

    ZuBinaryCodec z;
    z.compress = 1;
    EXPECT_EQ(z.Encode(data.constData(), static_cast<int>(data.size()), 0), QString::fromLatin1(kDepthZ));
    EXPECT_EQ(z.Decode(QString::fromLatin1(kDepthZ)), data);

    ZuBinaryCodec zs;
    zs.compress = 1;
    zs.SetKey(QString::fromUtf8("鍵"));
    EXPECT_EQ(zs.scramble, 1);
    EXPECT_EQ(zs.Key(), QByteArray("\x8c\xae"));
    EXPECT_EQ(zs.EncodeNarrow(data.constData(), static_cast<int>(data.size()), 0),
              QByteArray(kDepthZScrambled));
    EXPECT_EQ(zs.Decode(QString::fromLatin1(kDepthZScrambled)), data);
    const QString lines = zs.Encode(data.constData(), static_cast<int>(data.size()), 16);
    EXPECT_TRUE(lines.contains("\r\n"));
    EXPECT_EQ(zs.DecodeText(lines), data);

    // An empty key turns scrambling off again.
    zs.SetKey(QString());
    EXPECT_EQ(zs.scramble, 0);
    EXPECT_EQ(zs.Encode(data.constData(), static_cast<int>(data.size()), 0), QString::fromLatin1(kDepthZ));
}

TEST(ZuBinaryCodec, EmptyAndDamagedInput)
{
    ZuBinaryCodec z;
    z.compress = 1;
    QString kept = "kept";
    EXPECT_EQ(z.EncodeToString("", 0, kept, 0), 0);
    EXPECT_EQ(kept, QString("kept"));
    EXPECT_EQ(z.EncodeToString(nullptr, 5, kept, 0), 0);
    EXPECT_TRUE(z.Decode(QString()).isEmpty());
    EXPECT_TRUE(z.Decode("no letters here").isEmpty());

    // A truncated deflate stream gives what inflated before the fault.
    const QByteArray data = kDepth.toUtf8();
    const QString full = z.Encode(data.constData(), static_cast<int>(data.size()), 0);
    const QByteArray part = z.Decode(full.left(full.size() - 20));
    EXPECT_LT(part.size(), data.size());
    EXPECT_TRUE(data.startsWith(part));

    QBuffer narrow, wide;
    narrow.open(QIODevice::WriteOnly);
    wide.open(QIODevice::WriteOnly);
    EXPECT_EQ(z.WriteNarrow("", 0, &narrow, 0), 0);
    EXPECT_EQ(narrow.size(), 0);
    ZuBinaryCodec p;
    EXPECT_EQ(p.WriteNarrow("abc", 3, &narrow, 0), 1);
    EXPECT_EQ(narrow.data(), QByteArray("GBGCGD"));
    EXPECT_EQ(p.WriteWide("abc", 3, &wide, 0), 1);
    EXPECT_EQ(wide.data(), QByteArray("G\0B\0G\0C\0G\0D\0", 12));
}

TEST(ZuNibbles, ScrambledLetters)
{
    QString letters;
    ZuStr::ScrambleToLetters(letters, QString::fromUtf8("海図"), "kiv");
    EXPECT_EQ(letters, QString("NNJCGGDM"));
    QString back;
    ZuStr::UnscrambleLetters(back, letters, "kiv");
    EXPECT_EQ(back, QString::fromUtf8("海図"));
    // An odd byte count loses its last byte.
    ZuStr::UnscrambleLetters(back, "NNJCGG", "kiv");
    EXPECT_EQ(back, QString::fromUtf8("海"));
    ZuStr::ScrambleToLetters(letters, "x", nullptr);
    EXPECT_TRUE(letters.isEmpty());
    ZuStr::UnscrambleLetters(back, "xyz", "kiv");
    EXPECT_TRUE(back.isEmpty());
}

}  // namespace
