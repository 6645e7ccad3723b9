#include "util/core/zu_str_width.h"

#include <vector>

#include "platform/core/code_page.h"

namespace ZuStr {

namespace {

// JIS X 0201 katakana U+FF61..U+FF9F and their full-width forms.
constexpr char16_t kKanaFull[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ"
    u"ヤユヨラリルレロワン゛゜";
static_assert(sizeof kKanaFull / sizeof(char16_t) == 0xFF9F - 0xFF61 + 2);

constexpr char16_t kUnvoicedHira[] = u"かきくけこさしすせそたちつてとはひふへほ";
constexpr char16_t kVoicedHira[] = u"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
constexpr char16_t kUnvoicedKata[] = u"カキクケコサシスセソタチツテトハヒフヘホ";
constexpr char16_t kVoicedKata[] = u"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
constexpr char16_t kHRowHira[] = u"はひふへほ";
constexpr char16_t kSemiHira[] = u"ぱぴぷぺぽ";
constexpr char16_t kHRowKata[] = u"ハヒフヘホ";
constexpr char16_t kSemiKata[] = u"パピプペポ";

template <size_t N>
int IndexIn(const char16_t (&table)[N], char16_t c)
{
    for (size_t i = 0; i + 1 < N; ++i)
        if (table[i] == c) return static_cast<int>(i);
    return -1;
}

constexpr char16_t kVoicedMark = u'\u309B';
constexpr char16_t kSemiVoicedMark = u'\u309C';

bool IsHiragana(char16_t c) { return c >= 0x3041 && c <= 0x3093; }

// Half-width katakana of a full-width katakana's base sound, or 0.
char16_t KatakanaToHalf(char16_t k)
{
    int i = IndexIn(kVoicedKata, k);
    if (i >= 0)
        k = kUnvoicedKata[i];
    else if ((i = IndexIn(kSemiKata, k)) >= 0)
        k = kHRowKata[i];
    switch (k) {
        case u'ヮ':
            k = u'ワ';
            break;
        case u'ヰ':
            k = u'イ';
            break;
        case u'ヱ':
            k = u'エ';
            break;
        case u'ヴ':
            k = u'ウ';
            break;
        case u'ヵ':
            k = u'カ';
            break;
        case u'ヶ':
            k = u'ケ';
            break;
        default:
            break;
    }
    // ヲ .. ン of the half-width block (the punctuation and marks are handled apart).
    for (char16_t h = 0xFF66; h <= 0xFF9D; ++h)
        if (kKanaFull[h - 0xFF61] == k && h != 0xFF70) return h;
    return 0;
}

}  // namespace

bool IsFullWidth(char16_t c)
{
    if (c <= 0x00FF) return false;
    if (c == 0x20A9 || (c >= 0x27E6 && c <= 0x27ED) || c == 0x2985 || c == 0x2986) return false;
    if (c >= 0xFF61 && c <= 0xFFDC) return false;
    if (c >= 0xFFE8 && c <= 0xFFEE) return false;
    return true;
}

bool IsHalfWidth(char16_t c) { return !IsFullWidth(c); }

char16_t ToFullWidthChar(char16_t c)
{
    switch (c) {
        case u' ':
            return u'\u3000';
        case u'"':
            return u'\u201D';
        case u'\'':
            return u'\u2019';
        case u'\\':
            return u'\uFFE5';
        case u'`':
            return u'\u2018';
        case u'~':
            return u'\uFFE3';
        default:
            break;
    }
    if (c >= 0x21 && c <= 0x7E) return static_cast<char16_t>(c - 0x21 + 0xFF01);
    if (c >= 0xFF61 && c <= 0xFF9F) return kKanaFull[c - 0xFF61];
    return c;
}

char16_t ToHalfWidthCode(char16_t c, int hiragana)
{
    if (c == 0x30FC || (c >= 0x2010 && c <= 0x2015)) return u'-';
    if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) return c;  // single-byte characters already
    if (IsHiragana(c) && !hiragana) return c;
    switch (c) {
        case u'\u3000':
            return u' ';
        case u'\u201D':
            return u'"';
        case u'\u2019':
            return u'\'';
        case u'\uFFE5':
            return u'\\';
        case u'\u2018':
            return u'`';
        case u'\uFFE3':
            return u'~';
        case u'\uFF02':
        case u'\uFF07':
        case u'\uFF3C':
        case u'\uFF40':
        case u'\uFF5E':
            return c;  // code page 932 keeps these full-width forms elsewhere
        case u'。':
            return u'｡';
        case u'「':
            return u'｢';
        case u'」':
            return u'｣';
        case u'、':
            return u'､';
        case u'・':
            return u'･';
        case kVoicedMark:
            return u'ﾞ';
        case kSemiVoicedMark:
            return u'ﾟ';
        default:
            break;
    }
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char16_t>(c - 0xFF01 + 0x21);
    if (c >= 0x30A1 && c <= 0x30F6) {
        const char16_t h = KatakanaToHalf(c);
        return h ? h : c;
    }
    if (IsHiragana(c)) {
        const char16_t h = KatakanaToHalf(static_cast<char16_t>(c + 0x60));
        return h ? h : c;
    }
    return c;
}

int ToHalfWidthChar(char16_t c, int hiragana, char16_t* out)
{
    const char16_t h = ToHalfWidthCode(c, hiragana);
    out[0] = h;
    if (h == c) return 1;
    if (IndexIn(kVoicedHira, c) >= 0 || IndexIn(kVoicedKata, c) >= 0) {
        out[1] = u'ﾞ';
        return 2;
    }
    if (IndexIn(kSemiHira, c) >= 0 || IndexIn(kSemiKata, c) >= 0) {
        out[1] = u'ﾟ';
        return 2;
    }
    return 1;
}

char16_t* ToFullWidth(const char16_t* source, char16_t* destination)
{
    if (!destination) return destination;
    int n = 0;
    for (const char16_t* p = source; p && *p; ++p) {
        const char16_t c = ToFullWidthChar(*p);
        destination[n] = c;
        if (n > 0) {
            char16_t& prev = destination[n - 1];
            int i;
            if (c == kVoicedMark) {
                if ((i = IndexIn(kUnvoicedHira, prev)) >= 0) {
                    prev = kVoicedHira[i];
                    continue;
                }
                if ((i = IndexIn(kUnvoicedKata, prev)) >= 0) {
                    prev = kVoicedKata[i];
                    continue;
                }
            } else if (c == kSemiVoicedMark) {
                if ((i = IndexIn(kHRowHira, prev)) >= 0) {
                    prev = kSemiHira[i];
                    continue;
                }
                if ((i = IndexIn(kHRowKata, prev)) >= 0) {
                    prev = kSemiKata[i];
                    continue;
                }
            }
        }
        ++n;
    }
    destination[n] = 0;
    return destination;
}

char16_t* ToHalfWidth(const char16_t* source, char16_t* destination, int hiragana)
{
    if (!destination) return destination;
    int n = 0;
    for (const char16_t* p = source; p && *p; ++p) {
        if (!IsFullWidth(*p))
            destination[n++] = *p;
        else
            n += ToHalfWidthChar(*p, hiragana, destination + n);
    }
    destination[n] = 0;
    return destination;
}

char16_t* DigitsToFullWidth(const char16_t* source, char16_t* destination)
{
    if (!destination) return destination;
    int n = 0;
    for (const char16_t* p = source; p && *p; ++p, ++n)
        destination[n] = (*p >= u'0' && *p <= u'9') ? static_cast<char16_t>(*p - u'0' + 0xFF10) : *p;
    destination[n] = 0;
    return destination;
}

char16_t* DigitsToHalfWidth(const char16_t* source, char16_t* destination)
{
    if (!destination) return destination;
    int n = 0;
    for (const char16_t* p = source; p && *p; ++p, ++n) {
        destination[n] = *p;
        if (IsFullWidth(*p)) {
            char16_t h[2];
            ToHalfWidthChar(*p, 0, h);
            if (h[0] >= u'0' && h[0] <= u'9') destination[n] = h[0];
        }
    }
    destination[n] = 0;
    return destination;
}

QString ToFullWidth(const QString& source)
{
    std::vector<char16_t> out(static_cast<size_t>(source.size()) + 1);
    ToFullWidth(reinterpret_cast<const char16_t*>(source.utf16()), out.data());
    return QString::fromUtf16(out.data());
}

QString ToHalfWidth(const QString& source, int hiragana)
{
    std::vector<char16_t> out(2 * static_cast<size_t>(source.size()) + 1);
    ToHalfWidth(reinterpret_cast<const char16_t*>(source.utf16()), out.data(), hiragana);
    return QString::fromUtf16(out.data());
}

int AnsiLength(const char16_t* text)
{
    if (!text || !*text) return 0;
    return static_cast<int>(CodePage::ToSystem(QStringView(text)).size());
}

}  // namespace ZuStr
