#include "platform/core/code_page.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <vector>

using namespace CodePage;

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

std::u16string wide(const QString& s) { return s.toStdU16String(); }

TEST(CodePageTest, SystemCodePageIs932Everywhere)
{
    EXPECT_EQ(SystemCodePage(), 932u);
    EXPECT_EQ(Resolve(kAcp), 932u);
    EXPECT_EQ(Resolve(kOemCp), 932u);
    EXPECT_EQ(Resolve(kThreadAcp), 932u);
    EXPECT_EQ(Resolve(kUtf8), 65001u);
}

// Every two-byte code of the table as Python's cp932 codec decodes it, and
// back to the codes Windows prefers among duplicates.
TEST(CodePageTest, Cp932AgreesWithPythonOnEveryDoubleByteCode)
{
    QByteArray codes = fixture("cp932_dbcs.bin");
    QByteArray utf16 = fixture("cp932_dbcs.utf16le");
    QByteArray canonical = fixture("cp932_dbcs_canonical.bin");
    ASSERT_FALSE(codes.isEmpty());
    ASSERT_EQ(codes.size(), utf16.size());
    QString expected = Decode(kUtf16Le, utf16);
    QString got = Decode(932, codes);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].unicode(), expected[i].unicode())
            << "code " << std::hex << (uint8_t(codes[2 * i]) << 8 | uint8_t(codes[2 * i + 1]));
    EXPECT_EQ(Encode(932, expected), canonical);
}

TEST(CodePageTest, Cp932IsWindows31JNotShiftJis)
{
    struct Case {
        const char* bytes;
        char16_t unit;
    };
    const Case cases[] = {
        {"5c", 0x005C},   {"7e", 0x007E},   {"8160", 0xFF5E}, {"815f", 0xFF3C}, {"817c", 0xFF0D},
        {"8191", 0xFFE0}, {"81ca", 0xFFE2}, {"8790", 0x2252}, {"b1", 0xFF71},   {"80", 0x0080},
        {"a0", 0xF8F0},   {"fd", 0xF8F1},   {"ff", 0xF8F3},   {"889f", 0x4E9C},
    };
    for (const Case& c : cases) {
        QString s = Decode(932, hex(c.bytes));
        ASSERT_EQ(s.size(), 1) << c.bytes;
        EXPECT_EQ(s[0].unicode(), c.unit) << c.bytes;
    }
    // Encoding: the wave dash and minus sign take the Windows best fit;
    // the NEC-selected duplicate U+2252 goes to row 1.
    EXPECT_EQ(Encode(932, u"\u301C\u2212\u2252\\"), hex("8160817c81e05c"));
    EXPECT_EQ(Encode(932, u"漢字ｶﾅ"), hex("8abf8e9ab6c5"));
}

TEST(CodePageTest, Cp932InvalidBytes)
{
    // A lead byte with no trail, or with a byte outside the trail range,
    // spends only the lead byte; an unassigned pair spends both.
    EXPECT_EQ(wide(Decode(932, hex("8141"))), u"\u3001");
    EXPECT_EQ(wide(Decode(932, hex("41"
                                   "81"))),
              u"A\u30FB");
    EXPECT_EQ(wide(Decode(932, hex("8120"))), u"\u30FB ");
    EXPECT_EQ(wide(Decode(932, hex("8540"))), u"\u30FB");

    char16_t out[8];
    CodePageStatus st;
    const char bad[] = "\x41\x81";
    EXPECT_EQ(ToWide(932, kErrInvalidChars, bad, 2, out, 8, &st), 0);
    EXPECT_EQ(st, CodePageStatus::NoUnicodeTranslation);
    EXPECT_EQ(ToWide(932, 0, bad, 2, out, 8, &st), 2);
    EXPECT_EQ(st, CodePageStatus::Ok);
}

TEST(CodePageTest, CountsAndTerminatorRules)
{
    const char* sjis =
        "\x93\xfa\x96\x7b"
        "A";  // 日本A
    char16_t buf[16];
    CodePageStatus st;
    // Null-terminated source: the terminator is converted and counted.
    EXPECT_EQ(ToWide(932, 0, sjis, -1, nullptr, 0, &st), 4);
    EXPECT_EQ(ToWide(932, 0, sjis, -1, buf, 16, &st), 4);
    EXPECT_EQ(std::u16string(buf), u"日本A");
    // Explicit length: no terminator written.
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(ToWide(932, 0, sjis, 5, buf, 16, &st), 3);
    EXPECT_EQ(buf[3], u'#');
    // Too small.
    EXPECT_EQ(ToWide(932, 0, sjis, 5, buf, 2, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InsufficientBuffer);
    // Bad parameters.
    EXPECT_EQ(ToWide(932, 0, sjis, 0, buf, 16, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InvalidParameter);
    EXPECT_EQ(ToWide(932, 0, nullptr, 3, buf, 16, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InvalidParameter);
    EXPECT_EQ(ToWide(932, 0, sjis, 5, nullptr, 16, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InvalidParameter);
    EXPECT_EQ(ToWide(932, 0x1, sjis, 5, buf, 16, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InvalidFlags);

    char bytes[16];
    EXPECT_EQ(FromWide(932, 0, u"日本A", -1, nullptr, 0), 6);
    EXPECT_EQ(FromWide(932, 0, u"日本A", -1, bytes, 16), 6);
    EXPECT_STREQ(bytes, sjis);
    EXPECT_EQ(FromWide(932, 0, u"日本A", 3, bytes, 4, nullptr, nullptr, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InsufficientBuffer);
}

TEST(CodePageTest, DefaultCharacterForWhatCp932CannotHold)
{
    char bytes[16] = {};
    bool used = false;
    // é has no CP932 code; U+1F600 is one character made of two units.
    EXPECT_EQ(FromWide(932, 0, u"a\u00e9\U0001F600b", 5, bytes, 16, nullptr, &used), 4);
    EXPECT_TRUE(used);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("a??b"));
    EXPECT_EQ(FromWide(932, 0, u"x\u00e9", 2, bytes, 16, "*", &used), 2);
    EXPECT_EQ(QByteArray(bytes, 2), QByteArray("x*"));
    EXPECT_EQ(FromWide(932, 0, u"xy", 2, bytes, 16, "*", &used), 2);
    EXPECT_FALSE(used);
    // UTF-8 takes no default character.
    CodePageStatus st;
    EXPECT_EQ(FromWide(kUtf8, 0, u"x", 1, bytes, 16, "*", nullptr, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InvalidParameter);
}

// With no best fit, only codes that decode back to the same character are
// written (Python: c.encode('cp932').decode('cp932') == c); the rest take
// the default character and report it. Without the flag the look-alikes stay.
TEST(CodePageTest, NoBestFitGivesTheDefaultCharacter)
{
    struct Case {
        const char16_t* text;
        const char* exact;    // hex with the flag
        const char* bestFit;  // hex without it
        bool usedDefault;
    };
    const Case cases[] = {
        {u"\u00A5", "3f", "5c", true},    // ¥ is no path separator
        {u"\u2014", "3f", "815c", true},  // — has no code of its own
        {u"\u301C", "3f", "8160", true},  // 〜 reads back as ～
        {u"\u2016", "3f", "8161", true},  // ‖ reads back as ∥
        {u"\uFF5E\u2225\\", "816081615c", "816081615c", false},
        {u"\u3042\u2460\u00A9", "82a087403f", "82a087403f", true},
    };
    for (const Case& c : cases) {
        char bytes[16];
        bool used = false;
        const int len = static_cast<int>(std::char_traits<char16_t>::length(c.text));
        int n = FromWide(932, kWcNoBestFitChars, c.text, len, bytes, 16, nullptr, &used);
        EXPECT_EQ(QByteArray(bytes, n).toHex(), QByteArray(c.exact)) << c.exact;
        EXPECT_EQ(used, c.usedDefault) << c.exact;
        n = FromWide(932, 0, c.text, len, bytes, 16);
        EXPECT_EQ(QByteArray(bytes, n).toHex(), QByteArray(c.bestFit)) << c.bestFit;
    }
    // The same rule for the pages iconv converts: EUC-JP has no ¥ of its own.
    char bytes[8];
    bool used = false;
    EXPECT_EQ(FromWide(kEucJp, kWcNoBestFitChars, u"\u00A5", 1, bytes, 8, "*", &used), 1);
    EXPECT_EQ(bytes[0], '*');
    EXPECT_TRUE(used);
}

// The units a strict Shift_JIS reader takes for what code page 932 means
// (Python: c.encode('cp932') decoded with 'shift_jis' gives c back).
TEST(CodePageTest, ShiftJisHolds)
{
    for (char16_t held : {u'A', u'\\', u'~', u'\u3042', u'\u6F22', u'\uFF71', u'\uFF3C', u'\u2015'})
        EXPECT_TRUE(ShiftJisHolds(held)) << std::hex << int(held);
    for (char16_t notHeld : {u'\u2460', u'\u2161', u'\u3231', u'\u9AD9', u'\uFA11', u'\uFF5E', u'\u301C',
                             u'\uFF0D', u'\u00E9', u'\u20AC', u'\uFFFD', u'\u0080', char16_t(0xD842)})
        EXPECT_FALSE(ShiftJisHolds(notHeld)) << std::hex << int(notHeld);
}

// UTF-8 decoding replaces per maximal subpart, as Python's "replace" does:
// bytes(...).decode('utf-8', 'replace').
TEST(CodePageTest, Utf8ReplacementMatchesPython)
{
    struct Case {
        const char* bytes;
        const char16_t* text;
    };
    const Case cases[] = {
        {"61c3a9e282ac", u"aé€"},
        {"f09f9880", u"\U0001F600"},
        {"c3", u"\uFFFD"},
        {"e282", u"\uFFFD"},
        {"e28241", u"\uFFFDA"},
        {"c0af", u"\uFFFD\uFFFD"},
        {"eda080", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"f4908080", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"ff41", u"\uFFFDA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wide(Decode(kUtf8, hex(c.bytes))), std::u16string(c.text)) << c.bytes;
    char16_t out[8];
    CodePageStatus st;
    EXPECT_EQ(ToWide(kUtf8, kErrInvalidChars, "\xc3", 1, out, 8, &st), 0);
    EXPECT_EQ(st, CodePageStatus::NoUnicodeTranslation);
}

TEST(CodePageTest, Utf8EncodingOfLoneSurrogates)
{
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(Encode(kUtf8, QStringView(lone, 3)), hex("61efbfbd62"));
    char bytes[8];
    CodePageStatus st;
    EXPECT_EQ(FromWide(kUtf8, kWcErrInvalidChars, lone, 3, bytes, 8, nullptr, nullptr, &st), 0);
    EXPECT_EQ(st, CodePageStatus::NoUnicodeTranslation);
    EXPECT_EQ(FromWide(kUtf8, 0, u"\U0001F600", 2, bytes, 8), 4);
    EXPECT_EQ(QByteArray(bytes, 4), hex("f09f9880"));
}

// EUC-JP against iconv/Python's euc_jp: "日本語ｶﾅ" and a JIS X 0212 kanji.
TEST(CodePageTest, EucJp)
{
    QString text = QStringLiteral(u"日本語ｶﾅ");
    QByteArray euc = hex("c6fccbdcb8ec8eb68ec5");
    EXPECT_EQ(Encode(kEucJp, text), euc);
    EXPECT_EQ(Decode(kEucJp, euc), text);
    EXPECT_EQ(Decode(kEucJpMs, euc), text);
    EXPECT_EQ(wide(Decode(kEucJp, hex("8fb0a1"))), u"丂");  // JIS X 0212 0x3021
    // Cut in the middle of a character, and a stray byte.
    EXPECT_EQ(wide(Decode(kEucJp, hex("41c6"))), u"A\u30FB");
    EXPECT_EQ(wide(Decode(kEucJp, hex("a141"))), u"\u30FBA");
    EXPECT_TRUE(IsLeadByte(kEucJp, 0xC6));
    EXPECT_FALSE(IsLeadByte(kEucJp, 0x41));
}

TEST(CodePageTest, Utf16Forms)
{
    EXPECT_EQ(Encode(kUtf16Le, u"Aあ"), hex("41004230"));
    EXPECT_EQ(Encode(kUtf16Be, u"Aあ"), hex("00413042"));
    EXPECT_EQ(wide(Decode(kUtf16Be, hex("00413042"))), u"Aあ");
    EXPECT_EQ(wide(Decode(kUtf16Le, hex("410042"))), u"A\uFFFD");
}

TEST(CodePageTest, LeadBytesOf932)
{
    std::vector<int> leads;
    for (int b = 0; b < 256; ++b)
        if (IsLeadByte(932, static_cast<uint8_t>(b))) leads.push_back(b);
    ASSERT_EQ(leads.size(), size_t(31 + 29));
    EXPECT_EQ(leads.front(), 0x81);
    EXPECT_FALSE(IsSystemLeadByte(0xA0));
    EXPECT_FALSE(IsSystemLeadByte(0xDF));
    EXPECT_TRUE(IsSystemLeadByte(0xE0));
    EXPECT_TRUE(IsSystemLeadByte(0xFC));
    EXPECT_FALSE(IsSystemLeadByte(0xFD));
    EXPECT_FALSE(IsLeadByte(kUtf8, 0xE3));
}

TEST(CodePageTest, UnsupportedCodePage)
{
    char16_t out[4];
    CodePageStatus st;
    EXPECT_FALSE(IsSupported(12345));
    EXPECT_EQ(ToWide(12345, 0, "a", 1, out, 4, &st), 0);
    EXPECT_EQ(st, CodePageStatus::InvalidParameter);
    EXPECT_TRUE(Decode(12345, "abc").isEmpty());
}

}  // namespace
