#include "util/core/zu_xml_stream_decoder.h"

#include "platform/core/code_page.h"

namespace {

// Number of leading bytes that hold only whole characters.
qsizetype WholeUtf8(const QByteArray& b)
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

qsizetype WholeShiftJis(const QByteArray& b)
{
    qsizetype i = 0;
    while (i < b.size()) {
        const int len = CodePage::IsLeadByte(CodePage::kShiftJis, static_cast<uint8_t>(b[i])) ? 2 : 1;
        if (i + len > b.size()) return i;
        i += len;
    }
    return i;
}

qsizetype WholeEucJp(const QByteArray& b)
{
    qsizetype i = 0;
    while (i < b.size()) {
        const auto c = static_cast<uint8_t>(b[i]);
        const int len = c < 0x80 ? 1 : c == 0x8F ? 3 : 2;
        if (i + len > b.size()) return i;
        i += len;
    }
    return i;
}

}  // namespace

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
                whole = WholeUtf8(carry_);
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
            text = QString::fromUtf8(chunk);
            break;
    }
    carry_.remove(0, whole);
    return text;
}
