#include "util/core/zu_url_encode.h"

#include "platform/core/code_page.h"

namespace {

QString EscapeBytes(const QByteArray& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    const auto escape = [&](uint8_t b) {
        out += u'%';
        out += QChar(kHex[b >> 4]);
        out += QChar(kHex[b & 15]);
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        // A lead byte of the system's code page goes with the byte after it,
        // both escaped (the last byte alone when nothing follows).
        if (CodePage::IsSystemLeadByte(b)) {
            escape(b);
            if (i + 1 < bytes.size()) escape(static_cast<uint8_t>(bytes[++i]));
            continue;
        }
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          b == '*' || b == '-' || b == '.' || b == '_';
        if (keep)
            out += QChar(b);
        else
            escape(b);
    }
    return out;
}

}  // namespace

QString ZuUrlEncodeAnsi(const QString& text) { return EscapeBytes(CodePage::ToSystem(text)); }

// The UTF-8 bytes go through the code page's lead-byte rule as Windows
// programs applied it: a byte after one in the lead range is escaped even
// when it is a letter (the service decodes both forms alike).
QString ZuUrlEncode(const QString& text) { return EscapeBytes(text.toUtf8()); }
