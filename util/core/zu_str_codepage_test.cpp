#include "util/core/zu_str_codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

QByteArray Bytes(const char* hex) { return QByteArray::fromHex(hex); }
const char16_t* U(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

TEST(ZuCodePage, AnsiWideRoundTrip)
{
    // Python: '日本語ｶﾅabc海図'.encode('cp932')
    const QByteArray sjis = Bytes("93fa967b8ceab6c56162638a43907d");
    const QString text = QString::fromUtf8("日本語ｶﾅabc海図");
    EXPECT_EQ(ZuStr::AnsiToWide(sjis.constData(), static_cast<int>(sjis.size()), nullptr, 0), 10);
    char16_t wide[32];
    wide[0] = u'X';
    EXPECT_EQ(ZuStr::AnsiToWide(sjis.constData(), static_cast<int>(sjis.size()), wide, 0), 10);
    EXPECT_EQ(QString::fromUtf16(wide), text);

    EXPECT_EQ(ZuStr::WideToAnsi(U(text), 10, nullptr, 0), 15);
    char narrow[40];
    EXPECT_EQ(ZuStr::WideToAnsi(U(text), 10, narrow, 0), 15);
    EXPECT_EQ(QByteArray(narrow), sjis);
    EXPECT_EQ(ZuStr::WideToAnsi(text), sjis);
    // CP932, not plain Shift_JIS: the wave dash byte pair is U+FF5E, 0x5C a backslash.
    EXPECT_EQ(ZuStr::AnsiToCString("\x81\x60\x5c"), QString::fromUtf16(u"\uFF5E\\"));

    QString s;
    EXPECT_EQ(ZuStr::AnsiToCStringN(sjis.constData(), 0, s), 10);
    EXPECT_EQ(s, text);
    EXPECT_EQ(ZuStr::AnsiToCStringN(sjis.constData(), 6, s), 3);
    EXPECT_EQ(s, QString::fromUtf8("日本語"));
    EXPECT_TRUE(ZuStr::AnsiToCString(nullptr).isEmpty());

    char16_t small[4];
    // Too small for the text: an empty text, as the platform conversion fails whole.
    EXPECT_EQ(QString::fromUtf16(ZuStr::AnsiToWideBuf(small, sjis.constData(), sizeof small)), QString());
    EXPECT_EQ(QString::fromUtf16(ZuStr::AnsiToWideBuf(small, "ab", sizeof small)), QString("ab"));
    char out[8];
    EXPECT_STREQ(ZuStr::WideToAnsiBuf(u"", out, 8), "");
}

TEST(ZuCodePage, EncodeUtf8)
{
    struct Case {
        std::u16string text;
        const char* hex;
    };
    const Case cases[] = {
        {u"a\u00e9\u20ac", "61c3a9e282ac"},
        {u"\U0001F600", "f09f9880"},
        {u"\u00e9\U0001F600z", "c3a9f09f98807a"},
        // Lone surrogates have no UTF-8 form: U+FFFD, not a 3-byte surrogate.
        {std::u16string(1, u'\xD800') + u"x", "efbfbd78"},
        {std::u16string(1, u'\xDC00'), "efbfbd"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        const int n = ZuStr::EncodeUtf8(c.text.data(), static_cast<int>(c.text.size()), buffer);
        EXPECT_EQ(QByteArray(buffer, n).toHex(), QByteArray(c.hex));
        EXPECT_EQ(buffer[n], 0);
        EXPECT_LE(n, 3 * static_cast<int>(c.text.size()));
    }
}

TEST(ZuCodePage, JisToSjis)
{
    struct Case {
        int j1, j2;
        uint16_t sjis;
    };
    const Case cases[] = {
        {0x30, 0x21, 0x889F}, {0x21, 0x21, 0x8140}, {0x5F, 0x21, 0xE040}, {0x20, 0x21, 0},
        {0x21, 0x7F, 0},      {0x7E, 0x7E, 0xEFFC}, {0x21, 0x60, 0x8180}, {0x21, 0x5F, 0x817E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuStr::JisToSjis(c.j1, c.j2), c.sjis) << std::hex << c.j1 << " " << c.j2;
}

TEST(ZuCodePage, EucJp)
{
    struct Case {
        const char* euc;
        const char* sjis;
    };
    const Case cases[] = {
        {"b0a18eb141", "889fb141"},
        // Python: '日本語ｶﾅabc海図' as euc_jp and as cp932
        {"c6fccbdcb8ec8eb68ec5616263b3a4bfde", "93fa967b8ceab6c56162638a43907d"},
        // JIS X 0212: its code page 932 form (U+FF5E), else "・"; never the
        // JIS X 0208 character of the same row and cell.
        {"8fa2b7", "8160"},
        {"8fb0a1", "8145"},
        // Input that ends inside a sequence is not read past its count; a
        // byte that starts no valid sequence is one '?', and what follows it
        // is kept.
        {"41b0", "413f"},
        {"418f", "413f"},
        {"8e", "3f"},
        {"a4415a", "3f415a"},
        {"8e81415a", "3f3f415a"},
    };
    for (const Case& c : cases) {
        const QByteArray in = Bytes(c.euc);
        QByteArray out(in.size() + 8, '\x7f');
        const int n = ZuStr::EucJpToSjis(reinterpret_cast<const uint8_t*>(in.constData()),
                                         static_cast<int>(in.size()), reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_EQ(out.left(n).toHex(), QByteArray(c.sjis)) << c.euc;
    }

    const QByteArray euc = Bytes("c6fccbdcb8ec8eb68ec5616263b3a4bfde8fb0a1a1c1");
    char16_t wide[64];
    const int n = ZuStr::EucJpToWide(reinterpret_cast<const uint8_t*>(euc.constData()),
                                     static_cast<int>(euc.size()), wide);
    // The JIS X 0212 kanji U+4E02 comes out as itself; A1 C1 goes through
    // code page 932 and gives U+FF5E.
    EXPECT_EQ(QString::fromUtf16(wide, n),
              QString::fromUtf8("日本語ｶﾅabc海図") + QChar(0x4E02) + QChar(0xFF5E));
}

// Invalid input costs one replacement per byte that starts no valid
// sequence, and decoding resumes at the next byte: Python's
// bytes.fromhex(h).decode('euc_jp', 'replace'), its U+FFFD shown as the
// Japanese code pages' "・".
TEST(ZuCodePage, EucJpToWideResumesAfterInvalidBytes)
{
    struct Case {
        const char* euc;
        const char16_t* text;
    };
    const Case cases[] = {
        {"a4415a", u"・AZ"},  {"8e81415a", u"・・AZ"}, {"a0415a", u"・AZ"}, {"805a", u"・Z"},
        {"8f415a", u"・AZ"},  {"8fa2415a", u"・・AZ"}, {"8ee0", u"・・"},   {"a1ff", u"・・"},
        {"8ea1a4a2", u"｡あ"}, {"a4", u"・"},
    };
    for (const Case& c : cases) {
        const QByteArray in = Bytes(c.euc);
        char16_t wide[16];
        const int n = ZuStr::EucJpToWide(reinterpret_cast<const uint8_t*>(in.constData()),
                                         static_cast<int>(in.size()), wide);
        EXPECT_EQ(QString::fromUtf16(wide, n), QString::fromUtf16(c.text)) << c.euc;
        EXPECT_EQ(wide[n], 0);
    }
}

// Every bounded copy stays inside its count, terminator included; a text
// that does not fit leaves an empty, terminated buffer.
TEST(ZuCodePage, BoundedCopiesStayInsideTheirBuffers)
{
    struct Case {
        const char16_t* text;
        int capacity;
        const char* hex;
    };
    const Case cases[] = {
        {u"日本", 4, ""}, {u"日本", 5, "93fa967b"}, {u"日本", 3, ""},         {u"ab", 3, "6162"},
        {u"ab", 2, ""},   {u"ab", 1, ""},           {u"日本", 0, "93fa967b"},
    };
    for (const Case& c : cases) {
        // Exactly the capacity on the heap, so that AddressSanitizer sees a
        // byte written past it.
        const int size = c.capacity > 0 ? c.capacity : 8;
        std::vector<char> buffer(static_cast<size_t>(size), '\x7f');
        ZuStr::WideToAnsiBuf(c.text, buffer.data(), c.capacity);
        EXPECT_EQ(QByteArray(buffer.data()).toHex(), QByteArray(c.hex)) << c.capacity;
    }
    // The count-and-capacity forms: the terminator follows what fits.
    std::vector<char> narrow(5, '\x7f');
    EXPECT_EQ(ZuStr::WideToAnsi(u"日本", 2, narrow.data(), 3), 0);
    EXPECT_EQ(narrow[0], 0);
    std::vector<char16_t> wide(3, u'#');
    EXPECT_EQ(ZuStr::AnsiToWide("abc", 3, wide.data(), 2), 0);
    EXPECT_EQ(wide[0], 0);
}

TEST(ZuCodePage, LogFont)
{
    LOGFONTA a;
    a.lfHeight = -12;
    a.lfWeight = 700;
    a.lfCharSet = 128;
    a.lfPitchAndFamily = 49;
    const QByteArray face = Bytes("826c827220835383568362834e");  // ＭＳ ゴシック
    std::memcpy(a.lfFaceName, face.constData(), static_cast<size_t>(face.size()));
    LOGFONTW w;
    w.lfFaceName[10] = u'X';
    LogFontAToW(&a, &w);
    EXPECT_EQ(w.lfHeight, -12);
    EXPECT_EQ(w.lfWeight, 700);
    EXPECT_EQ(w.lfCharSet, 128);
    EXPECT_EQ(w.lfPitchAndFamily, 49);
    EXPECT_EQ(QString::fromUtf16(w.lfFaceName), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(w.lfFaceName[10], 0);

    // A face name that fills all 32 bytes without a terminator stops at 31.
    std::memset(a.lfFaceName, 'A', sizeof a.lfFaceName);
    LogFontAToW(&a, &w);
    EXPECT_EQ(QString::fromUtf16(w.lfFaceName), QString(31, 'A'));
    LOGFONTW copy;
    CopyLogFont(&w, &copy);
    EXPECT_EQ(std::memcmp(&copy, &w, sizeof w), 0);
}

}  // namespace
