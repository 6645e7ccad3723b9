/*
 * Splits UTF-16 text into tokens or CSV fields, and searches, compares and copies text and bytes.
 * The splitters work in place: they write zeros over delimiters in the caller's text and return
 * pointers into it. The first call passes the text and later calls pass null, with the place to
 * resume kept in the caller's holder or in a pointer shared by the whole module. Comparison either
 * goes unit by unit or prepares copies by the option bits and hands them to a Japanese collator.
 */
#include "util/core/zu_str_token.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QtCore/QCollator>
#include <QtCore/QLocale>

namespace ZuStr {

namespace {

// These point into the caller's text, which must outlive the scan. Starting a new text through
// either of the two functions abandons the scan in progress.
char16_t* g_setPosition = nullptr;       // TokenizeSet and NextWord
char16_t* g_tokenizePosition = nullptr;  // Tokenize without a holder
char16_t* g_csvPosition = nullptr;       // NextCsvField without a holder

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Units of the character at p: 2 for a surrogate pair.
int Step(const char16_t* p) { return (IsSurrogate(p[0]) && p[1]) ? 2 : 1; }

// A surrogate pair matches only the same whole pair in the set, never one half of it. A null set
// matches nothing, so unquoted text is then a single token.
bool IsDelimiter(const char16_t* p, const char16_t* set)
{
    if (!set) return false;
    if (IsHigh(p[0]) && p[1]) {
        for (const char16_t* d = set; *d; d += Step(d))
            if (d[0] == p[0] && d[1] == p[1]) return true;
        return false;
    }
    for (const char16_t* d = set; *d; d += Step(d))
        if (*d == *p) return true;
    return false;
}

// Scans a quoted token starting after its opening quote; returns the
// closing quote or the terminator.
char16_t* ScanQuoted(char16_t* p)
{
    while (*p) {
        if (*p == u'"') {
            // A doubled quote is content, not the end; UndoubleQuotes later reduces it to one.
            if (p[1] == u'"') {
                p += 2;
                continue;
            }
            return p;
        }
        p += Step(p);
    }
    return p;
}

// Runs of delimiters are skipped, so "a,,b" gives only a and b, yet a quoted empty token is
// returned as empty text. For "a,b",c with a comma as delimiter, the first call returns a,b
// without its quotes and the second skips the comma and returns c.
char16_t* TokenizeAt(char16_t* text, const char16_t* delimiters, char16_t*& position, int* quoted)
{
    if (quoted) *quoted = 0;
    char16_t* p = text ? text : position;
    if (!p) return nullptr;
    while (*p && *p != u'"' && IsDelimiter(p, delimiters)) p += Step(p);
    if (!*p) {
        // Leaves the position on the terminator, so further calls with null keep returning null.
        position = p;
        return nullptr;
    }
    if (*p == u'"') {
        char16_t* token = p + 1;
        char16_t* close = ScanQuoted(token);
        if (*close) {
            *close = 0;
            position = close + 1;
        } else {
            position = close;
        }
        if (quoted) *quoted = 1;
        return UndoubleQuotes(token);
    }
    char16_t* token = p;
    while (*p && !IsDelimiter(p, delimiters)) p += Step(p);
    if (*p) {
        // Measured before the zero is written: afterwards the first half of a surrogate pair would
        // be gone and the step would come out as 1.
        const int step = Step(p);
        *p = 0;
        position = p + step;
    } else {
        position = p;
    }
    return UndoubleQuotes(token);
}

// Each comma ends a field, so unlike TokenizeAt this returns an empty field for the middle of
// "a,,b". Blanks and tabs before a field are dropped.
char16_t* CsvAt(char16_t* text, char16_t*& position)
{
    char16_t* p = text ? text : position;
    if (!p || !*p) {
        position = p;
        return nullptr;
    }
    while (*p == u' ' || *p == u'\t') ++p;
    if (*p == u'"') {
        char16_t* field = p + 1;
        char16_t* close = ScanQuoted(field);
        if (*close) {
            *close = 0;
            p = close + 1;
            // The comma after the field is stepped over; a line end is not,
            // so a quoted last field ends the line instead of giving an
            // extra empty field.
            if (*p == u'\r' || *p == u'\n')
                *p = 0;
            else if (*p)
                ++p;
        } else {
            p = close;
        }
        position = p;
        return UndoubleQuotes(field);
    }
    char16_t* field = p;
    for (;; p += Step(p)) {
        if (!*p) {
            position = p;
            break;
        }
        if (*p == u',') {
            *p = 0;
            position = p + 1;
            break;
        }
        // The position stays on the zero written over the line end, so the next call with null
        // returns null: one scan covers one line.
        if (*p == u'\r' || *p == u'\n') {
            *p = 0;
            position = p;
            break;
        }
    }
    // An unquoted field is returned as it stands, with trailing blanks and doubled quotes kept.
    return field;
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

size_t Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// What the locale comparison should not see, by the option bits.
QString Prepare(QString s, int options)
{
    // Width comes first because it turns half-width kana into the ordinary forms that the later
    // steps work on.
    if (options & kIgnoreWidth) s = s.normalized(QString::NormalizationForm_KC);
    if (options & kIgnoreKanaType) {
        for (QChar& c : s)
            if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
                c = QChar(static_cast<char16_t>(c.unicode() + 0x60));
    }
    if (options & kIgnoreNonSpace) {
        // Decomposing splits an accented letter into its base and a mark, the mark is removed, and
        // the rest is composed again: é becomes e. Voiced kana lose their sound mark in the same
        // way.
        s = s.normalized(QString::NormalizationForm_D);
        s.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        s = s.normalized(QString::NormalizationForm_C);
    }
    if (options & kIgnoreSymbols) s.removeIf([](QChar c) { return c.isPunct() || c.isSymbol(); });
    if (options & kIgnoreCase) s = s.toCaseFolded();
    return s;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Shrinks the text in place; the write pointer never passes the read pointer. a""b becomes a"b,
// and text of fewer than two units cannot hold a pair.
char16_t* UndoubleQuotes(char16_t* text)
{
    if (!text || !text[0] || !text[1]) return text;
    char16_t* out = text;
    for (char16_t* p = text; *p; ++p) {
        *out++ = *p;
        if (p[0] == u'"' && p[1] == u'"') ++p;
    }
    *out = 0;
    return text;
}

char16_t* TokenizeSet(char16_t* text, const char16_t* delimiters, int* quoted)
{
    return TokenizeAt(text, delimiters, g_setPosition, quoted);
}

char16_t* Tokenize(char16_t* text, const char16_t* delimiters, char16_t** position, int* quoted)
{
    // The chosen pointer is passed by reference, so the new position goes back into the holder or
    // the shared pointer. A scan nested inside another needs a holder of its own.
    return TokenizeAt(text, delimiters, position ? *position : g_tokenizePosition, quoted);
}

char16_t* NextWord(char16_t* text) { return CsvAt(text, g_setPosition); }

char16_t* NextCsvField(char16_t* text, char16_t** position)
{
    return CsvAt(text, position ? *position : g_csvPosition);
}

const char16_t* FindNoCase(const char16_t* text, const char16_t* pattern)
{
    if (!text || !pattern || !*pattern) return nullptr;
    const size_t n = Length(text), m = Length(pattern);
    // Moves by whole characters, so a match never starts on the second half of a surrogate pair.
    // Writing i + m <= n avoids the unsigned wrap that n - m would give for a pattern longer than
    // the text.
    for (size_t i = 0; i + m <= n; i += static_cast<size_t>(Step(text + i))) {
        size_t k = 0;
        while (k < m && FoldAscii(text[i + k]) == FoldAscii(pattern[k])) ++k;
        if (k == m) return text + i;
    }
    return nullptr;
}

const char16_t* Match(const char16_t* text, const char16_t* pattern, int whole, int caseSensitive)
{
    if (!text || !pattern) return nullptr;
    // An empty pattern matches only empty text.
    if (!*pattern) return *text ? nullptr : text;
    if (!whole) {
        if (!caseSensitive) return FindNoCase(text, pattern);
        const std::u16string_view t(text), p(pattern);
        const size_t at = t.find(p);
        return at == std::u16string_view::npos ? nullptr : text + at;
    }
    const size_t n = Length(text), m = Length(pattern);
    // ASCII folding keeps the length, so texts of different length cannot be equal.
    if (n != m) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        const bool same = caseSensitive ? text[i] == pattern[i] : FoldAscii(text[i]) == FoldAscii(pattern[i]);
        if (!same) return nullptr;
    }
    return text;
}

// Besides hyphens, dashes and the minus sign, this takes in the kana long-vowel mark U+30FC and
// its half-width form U+FF70.
bool IsDash(char16_t c)
{
    switch (c) {
        case u'-':
        case u'\u2010':
        case u'\u2011':
        case u'\u2013':
        case u'\u2014':
        case u'\u2015':
        case u'\u2212':
        case u'\u30FC':
        case u'\uFF70':
            return true;
        default:
            return false;
    }
}

int Compare(const char16_t* a, const char16_t* b, int options)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    // Goes by code units and honours only the case option, for ASCII letters alone. The shorter of
    // two texts with a common start meets its terminator first and sorts lower.
    if (options & kOrdinal) {
        for (;; ++a, ++b) {
            const char16_t x = (options & kIgnoreCase) ? FoldAscii(*a) : *a;
            const char16_t y = (options & kIgnoreCase) ? FoldAscii(*b) : *b;
            if (x != y) return x < y ? -1 : 1;
            if (!x) return 0;
        }
    }
    // Drops one leading dash from each side, so that different kinds of dash compare equal there:
    // "-5" and "−5" both go on as "5". A dash on one side only is kept.
    if (IsDash(*a) && IsDash(*b)) {
        ++a;
        ++b;
    }
    QString x = Prepare(QString::fromUtf16(a), options);
    QString y = Prepare(QString::fromUtf16(b), options);
    static const QCollator collator(QLocale(QLocale::Japanese, QLocale::Japan));
    if (!(options & kStringSort)) {
        // Word sort: hyphens and apostrophes weigh only when all else is equal.
        QString xs = x, ys = y;
        // "co-op" and "coop" are equal once stripped, so the full comparison below decides;
        // "co-op" and "cop" are already settled here.
        xs.removeIf([](QChar c) { return c == u'-' || c == u'\''; });
        ys.removeIf([](QChar c) { return c == u'-' || c == u'\''; });
        const int r = Sign(collator.compare(xs, ys));
        if (r) return r;
    }
    return Sign(collator.compare(x, y));
}

int Compare(const QString& a, const QString& b, int options)
{
    // A null string becomes a null pointer and so sorts before an empty one.
    return Compare(a.isNull() ? nullptr : reinterpret_cast<const char16_t*>(a.utf16()),
                   b.isNull() ? nullptr : reinterpret_cast<const char16_t*>(b.utf16()), options);
}

// Returns 1 when it writes to the destination and 0 when the text was already the same. The
// destination is read first, so it must hold terminated text before the call.
int CopyN(char16_t* destination, const char16_t* source, int size)
{
    if (size <= 0 || !destination) return 0;
    if (source && *source && size > 1) {
        const size_t n = Length(source);
        if (std::u16string_view(destination) == std::u16string_view(source, n)) return 0;
        // Keeps one unit for the terminator: size 4 turns "abcdef" into "abc".
        const size_t copy = std::min(n, static_cast<size_t>(size) - 1);
        std::memmove(destination, source, copy * sizeof(char16_t));
        destination[copy] = 0;
        return 1;
    }
    if (*destination) {
        *destination = 0;
        return 1;
    }
    return 0;
}

char16_t* CopyWide(const char16_t* source, char16_t* destination, int size)
{
    // A size of zero or less means that the destination is taken to have room for the whole source
    // and its terminator.
    if (size <= 0) size = source ? static_cast<int>(Length(source)) + 1 : 1;
    CopyN(destination, source, size);
    return destination;
}

// Boyer-Moore search returning the offset of the first match or -1. A patternLength of zero or
// less means that the pattern ends at a zero byte, and an empty pattern is found at 0.
int64_t FindBytes(const void* block, int64_t length, const void* pattern, int patternLength)
{
    const auto* text = static_cast<const uint8_t*>(block);
    const auto* pat = static_cast<const uint8_t*>(pattern);
    if (!pat) return -1;
    const int64_t m = patternLength > 0
                          ? patternLength
                          : static_cast<int64_t>(std::strlen(static_cast<const char*>(pattern)));
    if (m == 0) return 0;
    if (!text || length < m) return -1;

    int64_t bad[256];
    std::fill(std::begin(bad), std::end(bad), m);
    // Distance from a byte's last place in the pattern, the final byte left out, to the pattern's
    // end. "abcab" gives a = 1, c = 2 and b = 3; bytes that do not occur keep 5.
    for (int64_t j = 0; j < m - 1; ++j) bad[pat[j]] = m - 1 - j;

    // Good-suffix shifts from the suffix lengths of the pattern.
    std::vector<int64_t> suffix(static_cast<size_t>(m)), good(static_cast<size_t>(m), m);
    suffix[static_cast<size_t>(m - 1)] = m;
    // suffix[i] is the length of the longest run ending at i that also ends the pattern: in
    // "abcab" it is 2 at index 1, for the first "ab".
    for (int64_t i = m - 2, g = m - 1, f = 0; i >= 0; --i) {
        if (i > g && suffix[static_cast<size_t>(i + m - 1 - f)] < i - g) {
            suffix[static_cast<size_t>(i)] = suffix[static_cast<size_t>(i + m - 1 - f)];
        } else {
            g = std::min(g, i);
            f = i;
            while (g >= 0 && pat[g] == pat[g + m - 1 - f]) --g;
            suffix[static_cast<size_t>(i)] = f - g;
        }
    }
    // First come shifts that line up a pattern start equal to its end, then the loop below
    // overwrites them with shorter ones from inner repeats. It must run upwards so that the
    // smallest shift stays. "abcab" ends with 3, 3, 3, 5, 1.
    for (int64_t i = m - 1, j = 0; i >= 0; --i)
        if (suffix[static_cast<size_t>(i)] == i + 1)
            for (; j < m - 1 - i; ++j)
                if (good[static_cast<size_t>(j)] == m) good[static_cast<size_t>(j)] = m - 1 - i;
    for (int64_t i = 0; i <= m - 2; ++i)
        good[static_cast<size_t>(m - 1 - suffix[static_cast<size_t>(i)])] = m - 1 - i;

    for (int64_t s = 0; s <= length - m;) {
        int64_t j = m - 1;
        while (j >= 0 && pat[j] == text[s + j]) --j;
        if (j < 0) return s;
        // The bad-byte term can be zero or negative when the byte occurs further right in the
        // pattern; the good-suffix shift is at least 1, so the search always moves on.
        s += std::max(good[static_cast<size_t>(j)], bad[text[s + j]] - (m - 1 - j));
    }
    return -1;
}

}  // namespace ZuStr
