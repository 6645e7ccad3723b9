#include "util/core/zu_str_nibble.h"

#include <cstring>
#include <vector>

#include "util/core/zu_scrambler.h"

namespace ZuStr {

namespace {

int MeasureLetters(int length, int lineLength)
{
    if (length <= 0) return 1;
    const int64_t letters = 2LL * length;
    int64_t breaks = 0;
    if (lineLength > 0) {
        const int64_t perLine = lineLength + (lineLength & 1);  // letters come in pairs
        breaks = 2 * ((letters + perLine - 1) / perLine);
    }
    return static_cast<int>(letters + breaks + 1);
}

template <typename Char>
int WriteLetters(const uint8_t* bytes, int length, Char* out, int lineLength)
{
    int n = 0, column = 0;
    for (int i = 0; i < length; ++i) {
        out[n++] = static_cast<Char>('A' + (bytes[i] >> 4));
        out[n++] = static_cast<Char>('A' + (bytes[i] & 15));
        column += 2;
        if (lineLength > 0 && column >= lineLength) {
            out[n++] = '\r';
            out[n++] = '\n';
            column = 0;
        }
    }
    if (lineLength > 0 && column > 0) {
        out[n++] = '\r';
        out[n++] = '\n';
    }
    out[n] = 0;
    return n + 1;
}

}  // namespace

int EncodeNibblesBuf(const void* bytes, int length, char16_t* buffer, int lineLength)
{
    if (!bytes) length = 0;
    if (!buffer) return MeasureLetters(length, lineLength);
    return WriteLetters(static_cast<const uint8_t*>(bytes), length > 0 ? length : 0, buffer, lineLength);
}

int EncodeNibblesNarrowBuf(const void* bytes, int length, char* buffer, int lineLength)
{
    if (!bytes) length = 0;
    if (!buffer) return MeasureLetters(length, lineLength);
    return WriteLetters(static_cast<const uint8_t*>(bytes), length > 0 ? length : 0, buffer, lineLength);
}

int EncodeNibbles(const void* bytes, int length, QString& out, int lineLength)
{
    const int measured = EncodeNibblesBuf(bytes, length, nullptr, lineLength);
    std::vector<char16_t> buffer(static_cast<size_t>(measured) + 16);
    const int written = EncodeNibblesBuf(bytes, length, buffer.data(), lineLength);
    out = QString(reinterpret_cast<const QChar*>(buffer.data()), written - 1);
    return measured;
}

int DecodeNibblesBuf(const char16_t* text, qsizetype length, uint8_t* buffer)
{
    if (!text) return 0;
    int count = 0;
    int high = -1;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c < u'A' || c > u'P') continue;
        const int v = c - u'A';
        if (high < 0) {
            high = v;
        } else {
            if (buffer) buffer[count] = static_cast<uint8_t>((high << 4) | v);
            ++count;
            high = -1;
        }
    }
    return count;
}

int DecodeNibbles(const char16_t* text, uint8_t* buffer)
{
    if (!text) return 0;
    qsizetype n = 0;
    while (text[n]) ++n;
    return DecodeNibblesBuf(text, n, buffer);
}

int DecodeNibbles(const QString& text, uint8_t* buffer)
{
    return DecodeNibblesBuf(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), buffer);
}

void ScrambleToLetters(QString& out, const QString& text, const char* key)
{
    out.clear();
    if (text.isNull() || !key) return;
    QByteArray bytes(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
    ZuScrambleEncode(bytes.data(), bytes.size(), key, static_cast<int>(std::strlen(key)));
    EncodeNibbles(bytes.constData(), static_cast<int>(bytes.size()), out, 0);
}

void UnscrambleLetters(QString& out, const QString& letters, const char* key)
{
    out.clear();
    if (letters.isNull() || !key) return;
    const int n = DecodeNibbles(letters, nullptr);
    if (n == 0) return;
    // Zero padding after the block: an odd count loses its last byte.
    QByteArray bytes(n + 2, '\0');
    DecodeNibbles(letters, reinterpret_cast<uint8_t*>(bytes.data()));
    ZuScrambleDecode(bytes.data(), n, key, static_cast<int>(std::strlen(key)));
    for (int i = 0; i + 1 < n; i += 2) {
        const char16_t u =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        if (u == 0) break;
        out.append(QChar(u));
    }
}

}  // namespace ZuStr
