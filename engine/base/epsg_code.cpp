#include "engine/base/epsg_code.h"

#include <climits>

#include "engine/base/coord_info.h"

namespace {

// Leading integer as the C runtime reads it: blanks, a sign, digits;
// clamped to the int32 range.
int32_t LeadingInt(const QString& s)
{
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    int64_t v = 0;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
        v = v * 10 + (s[i].unicode() - u'0');
        if (v > INT32_MAX) {
            v = static_cast<int64_t>(INT32_MAX) + 1;
            while (i < n && s[i] >= u'0' && s[i] <= u'9') ++i;
            break;
        }
        ++i;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t EpsgCode::Parse(const QString& text)
{
    if (text.isEmpty()) return 0;
    QString rest = text.toUpper();
    const qsizetype epsg = rest.indexOf(QStringLiteral("EPSG"));
    if (epsg >= 0) rest = rest.mid(epsg + 4);
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon >= 0) rest = rest.mid(colon + 1);
    while (!rest.isEmpty() && LeadingInt(rest) <= 0) rest.remove(0, 1);
    return SetCode(LeadingInt(rest));
}

int32_t EpsgCode::Parse(const QByteArray& text)
{
    if (text.isEmpty()) return 0;
    return Parse(QString::fromLatin1(text));
}

int32_t EpsgCode::SetCode(int32_t n)
{
    *this = EpsgCode();
    Code = n;
    const auto in = [n](int32_t lo, int32_t hi) { return n >= lo && n <= hi; };
    const auto set = [this](int32_t plane, int32_t utm, int32_t datum, int32_t valid) {
        PlaneZone = plane;
        UtmZone = utm;
        Datum = datum;
        Valid = valid;
    };

    if (in(30161, 30179)) {  // Tokyo / Japan Plane Rectangular CS I..XIX
        set(n - 30160, 0, 0, kKnown);
    } else if (in(32601, 32660)) {  // WGS 84 / UTM zone 1N..60N
        set(0, n - 32600, 1, kKnown);
        Wgs84 = 1;
    } else if (in(32201, 32260) || in(32401, 32460)) {  // WGS 72, WGS 72BE / UTM north
        set(0, n % 100, 1, kKnown);
        OtherUtm = 1;
    } else if (in(25828, 25838)) {  // ETRS89 / UTM zone 28N..38N
        set(0, n - 25800, 1, kKnownByZone);
        OtherUtm = 1;
    } else if (in(26901, 26923)) {  // NAD83 / UTM zone 1N..23N
        set(0, n - 26900, 1, kKnownByZone);
        OtherUtm = 1;
    } else if (in(2443, 2461)) {  // JGD2000 / Japan Plane Rectangular CS
        set(n - 2442, 0, 1, kKnown);
    } else if (in(6669, 6687)) {  // JGD2011 / Japan Plane Rectangular CS
        set(n - 6668, 0, 2, kKnown);
    } else if (in(3092, 3096)) {  // Tokyo / UTM zone 51N..55N
        set(0, n - 3041, 0, kKnown);
    } else if (in(3097, 3101)) {  // JGD2000 / UTM zone 51N..55N
        set(0, n - 3046, 1, kKnown);
    } else if (in(6688, 6692)) {  // JGD2011 / UTM zone 51N..55N
        set(0, n - 6637, 2, kKnown);
    } else if (n == 4301) {  // Tokyo
        set(0, 0, 0, kKnown);
    } else if (n == 4612) {  // JGD2000
        set(0, 0, 1, kKnown);
    } else if (n == 6668) {  // JGD2011
        set(0, 0, 2, kKnown);
    } else if (n == 4326) {  // WGS 84
        set(0, 0, 1, kKnown);
        Wgs84 = 1;
    } else if (n == 4019) {  // unknown datum on GRS 1980
        set(0, 0, 1, kKnown);
        WebCrs = 1;
    } else if (n == 3857 || n == 900913) {  // WGS 84 / Pseudo-Mercator
        set(0, 0, 1, kKnown);
        WebCrs = 1;
        WebMercator = 1;
    }
    return Valid;
}

int32_t EpsgCode::ApplyTo(CoordInfoRecord& record) const
{
    if (Valid <= 0) return Valid;
    record.RectKei = PlaneZone;
    record.UtmZone = UtmZone;
    record.JGD = static_cast<uint8_t>(Datum);
    record.Type = (PlaneZone > 0 || UtmZone > 0) ? 1 : 2;
    if (WebMercator) record.ProjectionFlag = 1;
    return Valid;
}
