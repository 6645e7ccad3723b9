/*
 * Turns positions into degree-and-minute text and back. Formatting works on the absolute value and
 * puts the sign or hemisphere letter in front afterwards; parsing strips that mark first, then
 * splits degrees from minutes. The two-axis functions build on the one-value ones, and rounding
 * carries are settled before the text is put together.
 */
#include "app/shell/position_text.h"

#include <cmath>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_str_number.h"

namespace {

constexpr int kMaxDecimals = 15;

QString Fraction(double f, int decimals) { return TextFormat(u"%.*f", decimals, f); }

// x reduced modulo 360 keeping its sign.
double Reduce360(double x) { return std::fmod(x, 360.0); }

}  // namespace

QString FormatDegMin(double value, int decimals)
{
    if (!std::isfinite(value)) return QString();
    const int d = std::clamp(decimals, 0, kMaxDecimals);
    // The sign is kept apart because the whole degrees can be 0: -0.5 prints as -0:30.0, where a
    // sign taken from the degrees would vanish.
    const bool negative = value < 0;
    const double x = negative ? -value : value;
    // Whole degrees stay a double: a value beyond the int range must not
    // overflow a conversion.
    double degrees = std::floor(x + 1e-30);
    const double m = (x - degrees) * 60;
    double minutes = 0;
    double fraction = 0;
    if (m >= 60) {
        degrees += 1;
    } else if (m >= 0) {
        minutes = std::floor(m + 1e-30);
        fraction = m - minutes + 1e-30;
        // A fraction that prints as 1 carries into the minutes.
        if (!Fraction(fraction, d).startsWith(u'0')) {
            // 35.999999 with two decimals leaves 59 minutes and a fraction near 0.99994, which
            // prints as 1.00; the minutes then become 60 and wrap, giving 36:00.00.
            minutes += 1;
            fraction = 0;
            if (minutes >= 60) {
                minutes = 0;
                degrees += 1;
            }
        }
    }
    QString fractionText = Fraction(fraction, d);
    // With no decimals the fraction prints as a bare 0, so nothing is left and no decimal point
    // appears.
    fractionText.remove(0, 1);  // the leading "0"
    return TextFormat(u"%s%.0f:%02d%s", negative ? u"-" : u"", degrees, int(minutes), fractionText);
}

QString& FormatDegMinString(QString& out, double value, int decimals)
{
    out = FormatDegMin(value, decimals);
    return out;
}

QString FormatLatLon(const _FPOINT& point, int decimals)
{
    double lon = Reduce360(point.x);
    if (lon > 180)
        lon -= 360;
    else if (lon < -180)
        lon += 360;
    // Latitude folds at the poles: 100 becomes 180 - 100 = 80 north, and 280 becomes 280 - 360 =
    // -80, printed as south.
    double lat = Reduce360(point.y);
    if (lat > 270)
        lat -= 360;
    else if (lat > 90)
        lat = 180 - lat;
    else if (lat < -270)
        lat += 360;
    else if (lat < -90)
        lat = -180 - lat;
    const QString latText =
        lat < 0 ? u'S' + FormatDegMin(-lat, decimals) : u'N' + FormatDegMin(lat, decimals);
    const QString lonText =
        lon < 0 ? u'W' + FormatDegMin(-lon, decimals) : u'E' + FormatDegMin(lon, decimals);
    return latText + u' ' + lonText;
}

double ParseDegMin(const QString& text)
{
    QStringView rest(text);
    bool negative = false;
    if (!rest.isEmpty()) {
        const QChar c = rest.front();
        if (c == u'-' || c == u'S' || c == u'W') {
            negative = true;
            rest = rest.mid(1);
        } else if (c == u'+' || c == u'N' || c == u'E') {
            rest = rest.mid(1);
        }
    }
    qsizetype cut = 0;
    while (cut < rest.size() && !ZuStr::IsAsciiAngleSeparator(rest[cut])) ++cut;
    // The whole part is read as an integer up to the separator, so 10.30 means 10 degrees 30
    // minutes, not 10.3 degrees.
    const double degrees = CrtParse::ToLong(rest.left(cut));
    double minutes = 0;
    if (cut < rest.size()) {
        QStringView tail = rest.mid(cut + 1);
        const qsizetype blank = tail.indexOf(u' ');
        if (blank >= 0) tail = tail.left(blank);
        minutes = CrtParse::ToDouble(tail);
    }
    const double value = degrees + minutes / 60;
    return negative ? -value : value;
}

bool ParseLatLon(const QString& text, _FPOINT& point)
{
    // A blank parts the values here, so it cannot stand between degrees and minutes as it can in
    // ParseDegMin: "35 07" is latitude 35 and longitude 7.
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty()) return false;
    auto lettered = [&point](const QString& token) {
        const QChar c = token.front();
        if (c == u'E' || c == u'W') {
            const double v = ParseDegMin(token.mid(1));
            point.x = c == u'W' ? -v : v;
            return true;
        }
        if (c == u'N' || c == u'S') {
            const double v = ParseDegMin(token.mid(1));
            point.y = c == u'S' ? -v : v;
            return true;
        }
        return false;
    };
    // A bare value, a leading minus included, takes its place in the
    // order: latitude first, longitude second.
    if (!lettered(tokens[0])) point.y = ParseDegMin(tokens[0]);
    if (tokens.size() > 1 && !lettered(tokens[1])) point.x = ParseDegMin(tokens[1]);
    return true;
}
