// Text as UTF-16 bytes in either order, with or without a byte-order mark,
// as files written elsewhere hold it.

#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace text_testing {

inline QByteArray Utf16(const QString& text, bool bigEndian, bool mark)
{
    QByteArray out;
    if (mark) out += bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

}  // namespace text_testing
