#include "util/core/zu_str_codepage.h"

#include <cstring>
#include <vector>

#include "platform/core/code_page.h"

namespace ZuStr {

unsigned ConversionCodePage() { return CodePage::SystemCodePage(); }

int AnsiToWide(const char* bytes, int count, char16_t* buffer, int capacity)
{
    if (!buffer) return CodePage::ToWide(CodePage::kAcp, 0, bytes, count, nullptr, 0);
    buffer[0] = 0;
    if (capacity == 0) capacity = count + 1;
    const int n = CodePage::ToWide(CodePage::kAcp, 0, bytes, count, buffer, capacity);
    // A conversion that did not fit leaves an empty text, not a cut one.
    buffer[n > 0 ? n : 0] = 0;
    return n;
}

int WideToAnsi(const char16_t* text, int count, char* buffer, int capacity)
{
    if (!buffer) return CodePage::FromWide(CodePage::kAcp, 0, text, count, nullptr, 0);
    buffer[0] = 0;
    if (capacity == 0) capacity = 2 * count + 2;
    const int n = CodePage::FromWide(CodePage::kAcp, 0, text, count, buffer, capacity);
    buffer[n > 0 ? n : 0] = 0;
    return n;
}

QByteArray WideToAnsi(const QString& text) { return CodePage::ToSystem(text); }

QString AnsiToCString(const char* text)
{
    if (!text || !*text) return QString();
    return CodePage::FromSystem(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
}

int AnsiToCStringN(const char* bytes, int count, QString& out)
{
    if (!bytes) {
        out.clear();
        return 0;
    }
    if (count <= 0) count = static_cast<int>(std::strlen(bytes));
    std::vector<char16_t> buffer(2 * static_cast<size_t>(count) + 4);
    const int n = AnsiToWide(bytes, count, buffer.data(), static_cast<int>(buffer.size()) - 1);
    out = QString(reinterpret_cast<const QChar*>(buffer.data()), n);
    return n;
}

char16_t* AnsiToWideBuf(char16_t* buffer, const char* text, int size)
{
    if (!buffer || size < 2) return buffer;
    buffer[0] = 0;
    if (!text || !*text) return buffer;
    const int capacity = size / 2 - 1;
    if (capacity <= 0) return buffer;
    const int n =
        CodePage::ToWide(CodePage::kAcp, 0, text, static_cast<int>(std::strlen(text)), buffer, capacity);
    buffer[n > 0 ? n : 0] = 0;
    return buffer;
}

char* WideToAnsiBuf(const char16_t* text, char* buffer, int capacity)
{
    if (!buffer) return buffer;
    buffer[0] = 0;
    if (!text || !*text) return buffer;
    int count = 0;
    while (text[count]) ++count;
    // The capacity is the buffer's size: the terminator takes one of its bytes.
    if (capacity == 1) return buffer;
    WideToAnsi(text, count, buffer, capacity > 0 ? capacity - 1 : capacity);
    return buffer;
}

int EncodeUtf8(const char16_t* text, int count, char* buffer)
{
    int n = 0;
    auto put = [&](unsigned b) { buffer[n++] = static_cast<char>(b); };
    for (int i = 0; i < count; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    buffer[n] = 0;
    return n;
}

uint16_t JisToSjis(int j1, int j2)
{
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    int lead = ((j1 - 0x21) >> 1) + 0x81;
    if (j1 >= 0x5F) lead += 0x40;
    int trail;
    if ((j1 & 1) == 0)
        trail = j2 + 0x7E;
    else
        trail = j2 < 0x60 ? j2 + 0x1F : j2 + 0x20;
    return static_cast<uint16_t>(lead * 256 + trail);
}

namespace {

// A JIS X 0212 character (the three bytes 8F hi lo) as Unicode, or 0.
char16_t Jis0212ToUnicode(uint8_t hi, uint8_t lo)
{
    const char seq[3] = {static_cast<char>(0x8F), static_cast<char>(hi), static_cast<char>(lo)};
    char16_t out[4] = {};
    const int n = CodePage::ToWide(CodePage::kEucJp, CodePage::kErrInvalidChars, seq, 3, out, 4);
    return n == 1 ? out[0] : 0;
}

bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// Walks EUC-JP input, handing out Shift_JIS bytes, JIS X 0212 characters
// and invalid sequences. An invalid sequence is its first byte alone:
// decoding resumes at the next byte, which may start a character (the rule
// of Python's euc_jp codec).
template <typename Sjis, typename Extra, typename Invalid>
void WalkEucJp(const uint8_t* in, int count, Sjis sjis, Extra extra, Invalid invalid)
{
    int i = 0;
    while (i < count) {
        const uint8_t b = in[i];
        if (b < 0x80) {
            sjis(b);
            ++i;
        } else if (b == 0x8E && i + 1 < count && in[i + 1] >= 0xA1 && in[i + 1] <= 0xDF) {
            sjis(in[i + 1]);
            i += 2;
        } else if (b == 0x8F && i + 2 < count && IsEucByte(in[i + 1]) && IsEucByte(in[i + 2])) {
            extra(Jis0212ToUnicode(in[i + 1], in[i + 2]));
            i += 3;
        } else if (IsEucByte(b) && i + 1 < count && IsEucByte(in[i + 1])) {
            const uint16_t s = JisToSjis(b & 0x7F, in[i + 1] & 0x7F);
            sjis(static_cast<uint8_t>(s >> 8));
            sjis(static_cast<uint8_t>(s & 0xFF));
            i += 2;
        } else {
            invalid();
            ++i;
        }
    }
}

}  // namespace

int EucJpToSjis(const uint8_t* bytes, int count, uint8_t* buffer)
{
    if (!bytes || !buffer || count <= 0) return 0;
    int n = 0;
    WalkEucJp(
        bytes, count, [&](uint8_t b) { buffer[n++] = b; },
        [&](char16_t u) {
            char s[4] = {};
            bool usedDefault = false;
            const int k = u ? CodePage::FromWide(CodePage::kAcp, 0, &u, 1, s, 2, nullptr, &usedDefault) : 0;
            if (k == 2 && !usedDefault) {
                buffer[n++] = static_cast<uint8_t>(s[0]);
                buffer[n++] = static_cast<uint8_t>(s[1]);
            } else {
                buffer[n++] = 0x81;  // "・"
                buffer[n++] = 0x45;
            }
        },
        // One byte in, one out: the buffer holds count bytes.
        [&] { buffer[n++] = '?'; });
    return n;
}

int EucJpToWide(const uint8_t* bytes, int count, char16_t* buffer)
{
    if (!buffer) return 0;
    buffer[0] = 0;
    if (!bytes || count <= 0) return 0;
    int n = 0;
    QByteArray pending;
    auto flush = [&]() {
        if (pending.isEmpty()) return;
        const QString w = CodePage::FromSystem(pending);
        std::memcpy(buffer + n, w.utf16(), static_cast<size_t>(w.size()) * 2);
        n += static_cast<int>(w.size());
        pending.clear();
    };
    WalkEucJp(
        bytes, count, [&](uint8_t b) { pending.append(static_cast<char>(b)); },
        [&](char16_t u) {
            flush();
            buffer[n++] = u ? u : u'\u30FB';
        },
        // The replacement character of the Japanese code pages.
        [&] {
            flush();
            buffer[n++] = u'\u30FB';
        });
    flush();
    buffer[n] = 0;
    return n;
}

}  // namespace ZuStr

void CopyLogFont(const LOGFONTW* source, LOGFONTW* destination)
{
    if (source && destination) *destination = *source;
}

void LogFontAToW(const LOGFONTA* source, LOGFONTW* destination)
{
    if (!source || !destination) return;
    destination->lfHeight = source->lfHeight;
    destination->lfWidth = source->lfWidth;
    destination->lfEscapement = source->lfEscapement;
    destination->lfOrientation = source->lfOrientation;
    destination->lfWeight = source->lfWeight;
    destination->lfItalic = source->lfItalic;
    destination->lfUnderline = source->lfUnderline;
    destination->lfStrikeOut = source->lfStrikeOut;
    destination->lfCharSet = source->lfCharSet;
    destination->lfOutPrecision = source->lfOutPrecision;
    destination->lfClipPrecision = source->lfClipPrecision;
    destination->lfQuality = source->lfQuality;
    destination->lfPitchAndFamily = source->lfPitchAndFamily;
    int len = 0;
    while (len < LF_FACESIZE - 1 && source->lfFaceName[len]) ++len;
    char16_t face[LF_FACESIZE] = {};
    const int n =
        len ? CodePage::ToWide(CodePage::kAcp, 0, source->lfFaceName, len, face, LF_FACESIZE - 1) : 0;
    for (int i = 0; i < LF_FACESIZE; ++i) destination->lfFaceName[i] = i < n ? face[i] : 0;
}
