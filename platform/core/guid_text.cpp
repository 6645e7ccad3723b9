/*
 * Turns a GUID into braced hexadecimal text and back, and makes new random ones. FromText and
 * Create both gather sixteen bytes in text order, high byte first, and build the three integer
 * fields by shifts, so the result does not depend on the machine's byte order. The functions share
 * no state.
 */
#include "platform/core/guid_text.h"

#include <QtCore/QRandomGenerator>

namespace GuidText {

QString ToText(const GUID& g)
{
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(g.Data1, 8, 16, QLatin1Char('0'))
                    .arg(g.Data2, 4, 16, QLatin1Char('0'))
                    .arg(g.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // Data4 prints as two groups, so the last dash falls after its second byte:
        // B31D-00DD010662DA.
        if (i == 2) s += u'-';
        s += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QLatin1Char('0'));
    }
    s += u'}';
    return s.toUpper();
}

bool FromText(QStringView text, GUID& out)
{
    // Braces are dropped only as a pair; a lone one is refused below.
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') text = text.mid(1, 36);
    if (text.size() != 36) return false;
    uint8_t bytes[16];
    int n = 0;
    for (qsizetype i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != u'-') return false;
            continue;
        }
        auto nibble = [](QChar c) -> int {
            char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9') return u - u'0';
            if (u >= u'a' && u <= u'f') return u - u'a' + 10;
            if (u >= u'A' && u <= u'F') return u - u'A' + 10;
            return -1;
        };
        int a = nibble(text[i]), b = i + 1 < 36 ? nibble(text[i + 1]) : -1;
        if (a < 0 || b < 0) return false;
        // "6B" gives 6 * 16 + 11 = 107. The 36 places less four dashes make 16 pairs, so n cannot
        // run past the array.
        bytes[n++] = static_cast<uint8_t>(a * 16 + b);
        ++i;
    }
    GUID g;
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    out = g;
    return true;
}

GUID Create()
{
    uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t r = QRandomGenerator::system()->generate();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // This becomes the high byte of Data3: 0xA7 turns into 0x47, its low four bits staying random.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    GUID g;
    g.Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    g.Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

}  // namespace GuidText
