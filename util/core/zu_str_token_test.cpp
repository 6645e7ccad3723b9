#include "util/core/zu_str_token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<char16_t> Buf(const char16_t* s)
{
    std::vector<char16_t> b(s, s + std::char_traits<char16_t>::length(s) + 1);
    return b;
}

QString Q(const char16_t* p) { return p ? QString::fromUtf16(p) : QStringLiteral("<null>"); }

TEST(ZuStrToken, NextWordReadsOneLine)
{
    auto line = Buf(u"a,,\"b,\"\"c\"\"\",d\r\nx");
    std::vector<QString> got;
    for (char16_t* f = ZuStr::NextWord(line.data()); f; f = ZuStr::NextWord(nullptr)) got.push_back(Q(f));
    EXPECT_EQ(got, (std::vector<QString>{"a", "", "b,\"c\"", "d"}));

    // A quoted last field ends the line: no extra empty field.
    auto quotedLast = Buf(u" \"q\"\r\nnext");
    char16_t* pos = nullptr;
    EXPECT_EQ(Q(ZuStr::NextCsvField(quotedLast.data(), &pos)), QString("q"));
    EXPECT_EQ(ZuStr::NextCsvField(nullptr, &pos), nullptr);

    // Unterminated quote: the rest of the text; unquoted fields keep quotes.
    auto open = Buf(u"x\"y,\"rest, of");
    EXPECT_EQ(Q(ZuStr::NextCsvField(open.data(), &pos)), QString("x\"y"));
    EXPECT_EQ(Q(ZuStr::NextCsvField(nullptr, &pos)), QString("rest, of"));
    EXPECT_EQ(ZuStr::NextCsvField(nullptr, &pos), nullptr);
}

TEST(ZuStrToken, DelimiterTokenizers)
{
    auto text = Buf(u",,a, b");
    int quoted = -1;
    EXPECT_EQ(Q(ZuStr::TokenizeSet(text.data(), u", ", &quoted)), QString("a"));
    EXPECT_EQ(Q(ZuStr::TokenizeSet(nullptr, u", ", &quoted)), QString("b"));
    EXPECT_EQ(ZuStr::TokenizeSet(nullptr, u", ", &quoted), nullptr);

    auto q = Buf(u"\"x\"\"y\" z");
    char16_t* pos = nullptr;
    EXPECT_EQ(Q(ZuStr::Tokenize(q.data(), u" ", &pos, &quoted)), QString("x\"y"));
    EXPECT_EQ(quoted, 1);
    EXPECT_EQ(Q(ZuStr::Tokenize(nullptr, u" ", &pos, &quoted)), QString("z"));
    EXPECT_EQ(quoted, 0);
    EXPECT_EQ(ZuStr::Tokenize(nullptr, u" ", &pos, &quoted), nullptr);

    // Surrogate pairs are stepped over whole, also as delimiters.
    auto s = Buf(u"\U0001F600a\U0001F601b");
    EXPECT_EQ(Q(ZuStr::Tokenize(s.data(), u"\U0001F601", &pos)), QString::fromUtf16(u"\U0001F600a"));
    EXPECT_EQ(Q(ZuStr::Tokenize(nullptr, u"\U0001F601", &pos)), QString("b"));

    auto unterminated = Buf(u"a \"b c");
    EXPECT_EQ(Q(ZuStr::Tokenize(unterminated.data(), u" ", &pos)), QString("a"));
    EXPECT_EQ(Q(ZuStr::Tokenize(nullptr, u" ", &pos)), QString("b c"));

    auto dq = Buf(u"a\"\"\"\"b");
    EXPECT_EQ(Q(ZuStr::UndoubleQuotes(dq.data())), QString("a\"\"b"));
}

TEST(ZuStrToken, FindAndMatch)
{
    const char16_t* t = u"Chart ABC abc";
    EXPECT_EQ(ZuStr::FindNoCase(t, u"abc"), t + 6);
    EXPECT_EQ(ZuStr::FindNoCase(t, u""), nullptr);
    EXPECT_EQ(ZuStr::FindNoCase(t, u"abcd"), nullptr);

    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        int whole, cs;
        int at;  // -1: null
    };
    const Case cases[] = {
        {u"Chart ABC abc", u"abc", 0, 0, 6},
        {u"Chart ABC abc", u"abc", 0, 1, 10},
        {u"Chart", u"chart", 1, 0, 0},
        {u"Chart", u"chart", 1, 1, -1},
        {u"Chart", u"Char", 1, 0, -1},
        {u"", u"", 1, 1, 0},
        {u"x", u"", 0, 0, -1},
        {u"", u"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const char16_t* r = ZuStr::Match(c.text, c.pattern, c.whole, c.cs);
        EXPECT_EQ(r ? static_cast<int>(r - c.text) : -1, c.at)
            << Q(c.text).toStdString() << " " << Q(c.pattern).toStdString();
    }
    for (char16_t d :
         {u'-', u'\u2010', u'\u2011', u'\u2013', u'\u2014', u'\u2015', u'\u2212', u'\u30FC', u'\uFF70'})
        EXPECT_TRUE(ZuStr::IsDash(d));
    EXPECT_FALSE(ZuStr::IsDash(u'\u2012'));
    EXPECT_FALSE(ZuStr::IsDash(u'_'));
}

TEST(ZuStrToken, Compare)
{
    EXPECT_EQ(ZuStr::Compare(nullptr, u"a", 0), -1);
    EXPECT_EQ(ZuStr::Compare(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ZuStr::Compare(u"a", nullptr, 0), 1);
    EXPECT_EQ(ZuStr::Compare(u"abc", u"ABD", ZuStr::kOrdinal | ZuStr::kIgnoreCase), -1);
    EXPECT_EQ(ZuStr::Compare(u"abc", u"ABC", ZuStr::kOrdinal), 1);
    EXPECT_EQ(ZuStr::Compare(u"abc", u"ABC", ZuStr::kOrdinal | ZuStr::kIgnoreCase), 0);
    // A leading dash of either kind is skipped in both.
    EXPECT_EQ(ZuStr::Compare(u"-12", u"\u221212", 0), 0);
    EXPECT_EQ(ZuStr::Compare(u"カタカナ", u"かたかな", ZuStr::kIgnoreKanaType), 0);
    EXPECT_EQ(ZuStr::Compare(u"ｶﾀｶﾅ", u"カタカナ", ZuStr::kIgnoreWidth), 0);
    EXPECT_EQ(ZuStr::Compare(u"ＡＢＣ", u"abc", ZuStr::kIgnoreWidth | ZuStr::kIgnoreCase), 0);
    EXPECT_EQ(ZuStr::Compare(u"caf\u00e9", u"cafe", ZuStr::kIgnoreNonSpace), 0);
    EXPECT_EQ(ZuStr::Compare(u"a.b,c", u"abc", ZuStr::kIgnoreSymbols), 0);
    EXPECT_EQ(ZuStr::Compare(u"apple", u"banana", 0), -1);
    EXPECT_EQ(ZuStr::Compare(u"b", u"a", 0), 1);
}

TEST(ZuStrToken, CopyN)
{
    char16_t buf[8] = u"zz";
    EXPECT_EQ(ZuStr::CopyN(buf, u"abcdef", 4), 1);
    EXPECT_EQ(Q(buf), QString("abc"));
    EXPECT_EQ(ZuStr::CopyN(buf, u"abcdef", 4), 1);  // the truncated copy differs from the source
    EXPECT_EQ(ZuStr::CopyN(buf, u"abc", 8), 0);
    EXPECT_EQ(ZuStr::CopyN(buf, u"abc", 0), 0);
    EXPECT_EQ(ZuStr::CopyN(buf, nullptr, 8), 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(ZuStr::CopyN(buf, u"", 8), 0);
    EXPECT_EQ(Q(ZuStr::CopyWide(u"hello", buf, 0)), QString("hello"));
}

TEST(ZuStrToken, FindBytesAgreesWithNaiveSearch)
{
    EXPECT_EQ(ZuStr::FindBytes("xxabcabc", 8, "abc", 3), 2);
    EXPECT_EQ(ZuStr::FindBytes("xxabcabc", 8, "abd", 3), -1);
    EXPECT_EQ(ZuStr::FindBytes("xxabcabc", 8, "cab", 0), 4);
    EXPECT_EQ(ZuStr::FindBytes("xx", 2, "", 0), 0);
    EXPECT_EQ(ZuStr::FindBytes("ab", 2, "abc", 3), -1);
    const char pdf[] = "<</Length 12/Filter/FlateDecode/>>";
    EXPECT_EQ(ZuStr::FindBytes(pdf, sizeof pdf - 1, "/Filter/FlateDecode/", 0), 12);

    // Small alphabets make the shift tables work hard.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        const int n = static_cast<int>(rng() % 200), m = 1 + static_cast<int>(rng() % 8);
        const int alphabet = 2 + static_cast<int>(rng() % 3);
        std::vector<uint8_t> text(static_cast<size_t>(n)), pat(static_cast<size_t>(m));
        for (auto& b : text) b = static_cast<uint8_t>('a' + rng() % alphabet);
        for (auto& b : pat) b = static_cast<uint8_t>('a' + rng() % alphabet);
        const auto it = std::search(text.begin(), text.end(), pat.begin(), pat.end());
        const int64_t expected = it == text.end() ? -1 : it - text.begin();
        ASSERT_EQ(ZuStr::FindBytes(text.data(), n, pat.data(), m), expected)
            << std::string(text.begin(), text.end()) << " / " << std::string(pat.begin(), pat.end());
    }
}

}  // namespace
