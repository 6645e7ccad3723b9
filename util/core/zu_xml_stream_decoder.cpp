#include "util/core/zu_xml_stream_decoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/code_page.h"

namespace {

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

}  // namespace

qsizetype ZuXml::WholeUtf8(QByteArrayView b)
{
    const qsizetype n = b.size();
    // A sequence is at most four bytes: look back for its lead byte.
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<uint8_t>(b[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        const int need = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 1;
        return need > back ? n - back : n;
    }
    return n;
}

namespace {

// Where the decoder of code page 932 ends its characters: a lead byte takes
// the next byte only when that one can trail it (else the lead alone is
// spent), so chunks cut here decode as the whole text does, damage included.
qsizetype WholeShiftJis(const QByteArray& b)
{
    const auto trail = [](uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); };
    qsizetype i = 0;
    while (i < b.size()) {
        if (!CodePage::IsLeadByte(CodePage::kShiftJis, static_cast<uint8_t>(b[i]))) {
            ++i;
            continue;
        }
        if (i + 1 >= b.size()) return i;  // its trail byte may be in the next chunk
        i += trail(static_cast<uint8_t>(b[i + 1])) ? 2 : 1;
    }
    return i;
}

// EUC-JP goes through iconv, whose way back into step after a bad byte
// depends on its tables (an unassigned pair spends one byte): only a byte
// below 0x80, never part of a sequence, is a boundary every reading agrees
// on. Without one the bytes wait for more; a document's runs without any
// are its texts between markup.
qsizetype WholeEucJp(const QByteArray& b)
{
    for (qsizetype i = b.size(); i-- > 0;)
        if (static_cast<uint8_t>(b[i]) < 0x80) return i + 1;
    return 0;
}

}  // namespace

qsizetype ZuXml::DecodeUtf8(QByteArrayView bytes, char16_t* out, std::vector<Utf8Mark>* marks)
{
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    char16_t* o = out;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const int high = _mm_movemask_epi8(v);
            if (high == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
                i += 16;
                o += 16;
                continue;
            }
            const int ascii = __builtin_ctz(static_cast<unsigned>(high));
            for (int k = 0; k < ascii; ++k) *o++ = s[i + k];
            i += ascii;
            break;
        }
#endif
        if (i >= n) break;
        const uint8_t c = s[i];
        if (c < 0x80) {
            *o++ = c;
            ++i;
            continue;
        }
        // Well-formed sequences only (no overlong forms, no surrogates).
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && IsContinuation(s[i + 1])) {
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
            if (marks) marks->push_back({o - out, i});
            continue;
        }
        if (c >= 0xE0 && c <= 0xEF && i + 2 < n && IsContinuation(s[i + 1]) && IsContinuation(s[i + 2]) &&
            !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] > 0x9F)) {
            *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
            if (marks) marks->push_back({o - out, i});
            continue;
        }
        if (c >= 0xF0 && c <= 0xF4 && i + 3 < n && IsContinuation(s[i + 1]) && IsContinuation(s[i + 2]) &&
            IsContinuation(s[i + 3]) && !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] > 0x8F)) {
            const char32_t cp = (static_cast<char32_t>(c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) |
                                ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            *o++ = QChar::highSurrogate(cp);
            *o++ = QChar::lowSurrogate(cp);
            i += 4;
            if (marks) marks->push_back({o - out, i});
            continue;
        }
        // Malformed: the rest goes to Qt's decoder, so that replacements
        // come out as they always have (never more units than bytes).
        if (marks) marks->push_back({o - out, -1});
        const QString rest = QString::fromUtf8(bytes.sliced(i));
        std::memcpy(o, rest.utf16(), static_cast<size_t>(rest.size()) * sizeof(char16_t));
        o += rest.size();
        break;
    }
    return o - out;
}

QString ZuXmlStreamDecoder::Decode(QByteArrayView bytes, bool last)
{
    carry_.append(bytes.data(), bytes.size());
    qsizetype whole = carry_.size();
    if (!last) {
        switch (encoding_) {
            case ZUXML_ENC_UTF16LE:
                whole &= ~qsizetype(1);
                break;
            case ZUXML_ENC_SHIFT_JIS:
                whole = WholeShiftJis(carry_);
                break;
            case ZUXML_ENC_EUCJP:
                whole = WholeEucJp(carry_);
                break;
            default:
                whole = ZuXml::WholeUtf8(carry_);
                break;
        }
    }
    if (whole == 0) return QString();
    const QByteArrayView chunk(carry_.constData(), whole);
    QString text;
    switch (encoding_) {
        case ZUXML_ENC_UTF16LE: {
            text.resize(whole / 2);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const auto a = static_cast<uint8_t>(chunk[2 * i]);
                const auto b = static_cast<uint8_t>(chunk[2 * i + 1]);
                text[i] = QChar(static_cast<char16_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a));
            }
            break;
        }
        case ZUXML_ENC_SHIFT_JIS:
            text = CodePage::Decode(CodePage::kShiftJis, chunk);
            break;
        case ZUXML_ENC_EUCJP:
            text = CodePage::Decode(CodePage::kEucJp, chunk);
            break;
        default:
            text.resize(chunk.size());
            text.resize(ZuXml::DecodeUtf8(chunk, reinterpret_cast<char16_t*>(text.data())));
            break;
    }
    carry_.remove(0, whole);
    return text;
}
