/*
 * Turns KML coordinate text into points and plain text into the inside of a JSON string. Both
 * functions make one pass over the input and keep no state between calls.
 */
#include "engine/overlay/drawing_layer_text.h"

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"

namespace {

bool IsXmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// As the C library's wide-text conversion reads a number (leading blanks
// skipped, the longest prefix that is a number, 0 when there is none), but
// never by the user's locale.
double Number(QStringView field) { return CrtParse::ToDouble(field); }

}  // namespace

int ParseKmlCoordinates(QStringView text, ZuArray<_FPOINT>& points)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && IsXmlSpace(text[i])) ++i;
        const qsizetype start = i;
        while (i < n && !IsXmlSpace(text[i])) ++i;
        // Only trailing white space or an empty text gets here with nothing consumed; without the
        // break an empty tuple would be handled.
        if (i == start) break;
        const QStringView tuple = text.mid(start, i - start);
        double v[3] = {0, 0, 0};
        int fields = 0;
        // Empty parts are dropped, not read as 0, so later fields move up: "1,,2" gives x 1, y 2
        // and z 0.
        for (QStringView part : tuple.split(u',', Qt::SkipEmptyParts)) {
            if (fields == 3) break;
            v[fields++] = Number(part);
        }
        if (fields >= 2) points.Add(_FPOINT(v[0], v[1], v[2]));
    }
    // The size includes points that were in the list before the call.
    return points.GetSize();
}

QString JsonEscape(QStringView source)
{
    QString out;
    out.reserve(source.size() + 8);
    for (QChar c : source) {
        switch (c.unicode()) {
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            default:
                // Units from 0x20 up are copied one by one, so both halves of a surrogate pair
                // pass through in order.
                if (c.unicode() < 0x20)
                    out += TextFormat(u"\\u%04x", int(c.unicode()));
                else
                    out += c;
        }
    }
    return out;
}
