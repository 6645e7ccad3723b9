#include "util/core/zu_url_encode.h"

#include "platform/core/code_page.h"

namespace {

QString EscapeBytes(const QByteArray& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          b == '*' || b == '-' || b == '.' || b == '_';
        if (keep) {
            out += QChar(b);
        } else {
            out += u'%';
            out += QChar(kHex[b >> 4]);
            out += QChar(kHex[b & 15]);
        }
    }
    return out;
}

}  // namespace

QString ZuUrlEncodeAnsi(const QString& text) { return EscapeBytes(CodePage::ToSystem(text)); }

// Every byte of a multi-byte character lies above 0x7F and is escaped, so
// the pairing of lead and trail bytes needs no case of its own.
QString ZuUrlEncode(const QString& text) { return EscapeBytes(text.toUtf8()); }
