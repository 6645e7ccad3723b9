#include "util/core/zu_str_width.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(ZuStrWidth, Conversions)
{
    struct Case {
        const char* in;
        const char* full;      // ToFullWidth
        const char* half;      // ToHalfWidth, hiragana flag 0
        const char* halfHira;  // ToHalfWidth, hiragana flag 1
    };
    const Case cases[] = {
        {"ABC 123", "ＡＢＣ　１２３", "ABC 123", "ABC 123"},
        {"ﾃﾞｰﾀ", "データ", "ﾃﾞｰﾀ", "ﾃﾞｰﾀ"},
        {"データ", "データ", "ﾃﾞ-ﾀ", "ﾃﾞ-ﾀ"},
        {"パン", "パン", "ﾊﾟﾝ", "ﾊﾟﾝ"},
        {"ひらがな", "ひらがな", "ひらがな", "ﾋﾗｶﾞﾅ"},
        {"ヴ", "ヴ", "ｳ", "ｳ"},
        {"ｳﾞ", "ウ゛", "ｳﾞ", "ｳﾞ"},
        {"ｶﾞ", "ガ", "ｶﾞ", "ｶﾞ"},
        {"カ゛か゛ﾊﾟ", "ガがパ", "ｶﾞかﾞﾊﾟ", "ｶﾞｶﾞﾊﾟ"},
        {"＂”", "＂”", "＂\"", "＂\""},
        {"\"'\\`~", "”’￥‘￣", "\"'\\`~", "\"'\\`~"},
        {"漢字\t\n", "漢字\t\n", "漢字\t\n", "漢字\t\n"},
        {"｡｢｣､･", "。「」、・", "｡｢｣､･", "｡｢｣､･"},
        {"ヮヰヱヵヶゎゐゑを", "ヮヰヱヵヶゎゐゑを", "ﾜｲｴｶｹゎゐゑを", "ﾜｲｴｶｹﾜｲｴｦ"},
        {"ー‐―", "ー‐―", "---", "---"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZuStr::ToFullWidth(S(c.in)), S(c.full)) << c.in;
        EXPECT_EQ(ZuStr::ToHalfWidth(S(c.in), 0), S(c.half)) << c.in;
        EXPECT_EQ(ZuStr::ToHalfWidth(S(c.in), 1), S(c.halfHira)) << c.in;
    }
    char16_t out[4] = {u'x'};
    EXPECT_EQ(ZuStr::ToFullWidth(nullptr, out), out);
    EXPECT_EQ(out[0], 0);
}

// The compatibility decomposition (NFKC, here Qt's) pairs the same forms,
// apart from the rules of code page 932 that the conversions keep.
TEST(ZuStrWidth, TablesAgreeWithNfkc)
{
    for (char16_t h = 0xFF61; h <= 0xFF9D; ++h) {
        const QString nfkc = QString(QChar(h)).normalized(QString::NormalizationForm_KC);
        EXPECT_EQ(QString(QChar(ZuStr::ToFullWidthChar(h))), nfkc) << std::hex << int(h);
    }
    const QString fiveKept = QString::fromUtf16(u"\uFF02\uFF07\uFF3C\uFF40\uFF5E");
    for (char16_t f = 0xFF01; f <= 0xFF5E; ++f) {
        const char16_t expected =
            fiveKept.contains(QChar(f))
                ? f
                : QString(QChar(f)).normalized(QString::NormalizationForm_KC).at(0).unicode();
        EXPECT_EQ(ZuStr::ToHalfWidthCode(f, 0), expected) << std::hex << int(f);
    }
    // Every katakana that has a half-width form survives the round trip.
    for (char16_t k = 0x30A1; k <= 0x30F6; ++k) {
        const QString one(QChar{k});
        if (QString::fromUtf16(u"ヮヰヱヴヵヶ").contains(one)) continue;
        EXPECT_EQ(ZuStr::ToFullWidth(ZuStr::ToHalfWidth(one, 0)), one) << std::hex << int(k);
    }
}

TEST(ZuStrWidth, DigitsWidthTestAndAnsiLength)
{
    char16_t out[16];
    EXPECT_EQ(QString::fromUtf16(ZuStr::DigitsToHalfWidth(u"第１２号", out)), S("第12号"));
    EXPECT_EQ(QString::fromUtf16(ZuStr::DigitsToFullWidth(u"No.12", out)), S("No.１２"));
    EXPECT_EQ(QString::fromUtf16(ZuStr::DigitsToHalfWidth(u"ＡＢ", out)), S("ＡＢ"));

    struct WidthCase {
        char16_t c;
        bool full;
    };
    const WidthCase widths[] = {
        {u'A', false}, {u'\t', false}, {u'\u00E9', false}, {u'ｱ', false},     {u'\uFFE8', false},
        {u'Ａ', true}, {u'ア', true},  {u'漢', true},      {u'\u3000', true}, {u'\u2212', true},
    };
    for (const WidthCase& w : widths) {
        EXPECT_EQ(ZuStr::IsFullWidth(w.c), w.full) << std::hex << int(w.c);
        EXPECT_EQ(ZuStr::IsHalfWidth(w.c), !w.full);
    }

    EXPECT_EQ(ZuStr::AnsiLength(u"海図abcｱ"), 8);  // 2 + 2 + 3 + 1 bytes in CP932
    EXPECT_EQ(ZuStr::AnsiLength(nullptr), 0);
    EXPECT_EQ(ZuStr::AnsiLength(u""), 0);
    const QString longText = S("水深").repeated(600);
    EXPECT_EQ(ZuStr::AnsiLength(reinterpret_cast<const char16_t*>(longText.utf16())), 2400);
}

}  // namespace
