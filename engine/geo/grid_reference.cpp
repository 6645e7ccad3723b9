/*
 * Turns a zone, a band letter and a whole-metre easting and northing into grid reference labels.
 * Split gets the square's letters from MgrsSquareId and the metres left over within the square;
 * the formatters cut those metres to the precision by integer division, so labels are truncated,
 * not rounded. Two styles share JoinedGridRef and differ in the separator, while the other two
 * have formats of their own. The band comes from the caller and is not checked against the
 * northing.
 */
#include "engine/geo/grid_reference.h"

#include <cstdio>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";  // no I, no O

// Modulo that stays in 0..m-1 for negative values too, so a letter is never
// taken from outside the alphabet.
int32_t Mod(int64_t v, int32_t m)
{
    // The remainder takes the sign of v in C++: -1 % 20 is -1, which becomes 19.
    const int64_t r = v % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

// Labels are ASCII only; %d never depends on the locale.
template <typename... Args>
QString Format(const char* fmt, Args... args)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return QString::fromLatin1(buf);
}

char BandChar(QChar band)
{
    const char16_t u = band.unicode();
    return u < 0x80 ? static_cast<char>(u) : '?';
}

struct Parts {
    char band;
    QByteArray square;
    int32_t e;  // metres within the 100 km square
    int32_t n;
};

Parts Split(QChar band, int32_t zone, int32_t easting, int32_t northing)
{
    return {BandChar(band), MgrsSquareId(zone, easting, northing).toLatin1(), Mod(easting, 100000),
            Mod(northing, 100000)};
}

}  // namespace

QChar MgrsLatitudeBand(double latDeg)
{
    static constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVW";
    if (!(latDeg >= -80 && latDeg < 84)) return QChar(u' ');
    // X is taken out first because it spans 12 degrees: at 72 the index would be 19, past the last
    // letter W. For 35 it is 115 / 8 = 14, the letter S.
    if (latDeg >= 72) return QChar(u'X');
    const int index = static_cast<int>((latDeg + 80) / 8);
    return QChar(static_cast<char16_t>(kBands[index]));
}

QString MgrsSquareId(int32_t zone, int32_t easting, int32_t northing)
{
    // The lettering repeats every six zones. Rows run through 20 letters, A to V, and start five
    // further on in even zones. Zone 53 with 500000, 3873043 gives s = 5, row 38 mod 20 = 18, U,
    // and column 5 + 7 = 12, N.
    const int32_t s = Mod(zone, 6);
    const int32_t e = easting / 100000;
    const int32_t n = northing / 100000;
    const char row = kAlphabet[s % 2 == 1 ? Mod(n, 20) : Mod(int64_t{n} + 5, 20)];
    int32_t col = 0;
    if (s == 1 || s == 4)
        col = Mod(int64_t{e} + 23, 24);
    else if (s == 2 || s == 5)
        col = Mod(int64_t{e} + 7, 24);
    else
        col = Mod(int64_t{e} + 15, 24);
    return Format("%c%c", kAlphabet[col], row);
}

namespace {

// The reference to the precision's digits (1 m: five a coordinate, 100 km:
// the square alone), its parts joined by `sep`; empty for another precision.
QString JoinedGridRef(int32_t zone, QChar band, int32_t easting, int32_t northing, int32_t precision,
                      const char* sep)
{
    int digits = 0;
    switch (precision) {
        case 1:
            digits = 5;
            break;
        case 10:
            digits = 4;
            break;
        case 100:
            digits = 3;
            break;
        case 1000:
            digits = 2;
            break;
        case 10000:
            digits = 1;
            break;
        case 100000:
            break;
        default:
            return QString();
    }
    const Parts p = Split(band, zone, easting, northing);
    // sq points into p.square, so p must outlive the Format calls.
    const char* sq = p.square.constData();
    if (digits == 0) return Format("%2d%c%s%s", zone, p.band, sep, sq);
    return Format("%2d%c%s%s%s%0*d%s%0*d", zone, p.band, sep, sq, sep, digits, p.e / precision, sep, digits,
                  p.n / precision);
}

}  // namespace

QString FormatGridRefDashed(int32_t zone, QChar band, int32_t easting, int32_t northing, int32_t precision)
{
    return JoinedGridRef(zone, band, easting, northing, precision, "-");
}

QString FormatGridRefDashedZero(int32_t zone, QChar band, int32_t easting, int32_t northing,
                                int32_t precision)
{
    const Parts p = Split(band, zone, easting, northing);
    const char* sq = p.square.constData();
    // These two cases put a literal 0 after the precision's own digits: 73043 at 1000 prints 730,
    // the same form as at 100.
    switch (precision) {
        case 1000:
            return Format("%2d%c-%s-%02d0-%02d0", zone, p.band, sq, p.e / 1000, p.n / 1000);
        case 10000:
            return Format("%2d%c-%s-%d0-%d0", zone, p.band, sq, p.e / 10000, p.n / 10000);
        default:
            return FormatGridRefDashed(zone, band, easting, northing, precision);
    }
}

QString FormatGridRefPacked(int32_t zone, QChar band, int32_t easting, int32_t northing, int32_t precision)
{
    return JoinedGridRef(zone, band, easting, northing, precision, "");
}

QString FormatGridRefPackedShort(int32_t zone, QChar band, int32_t easting, int32_t northing,
                                 int32_t precision)
{
    const Parts p = Split(band, zone, easting, northing);
    const char* sq = p.square.constData();
    if (precision == 100000) return Format("%2d%c%s", zone, p.band, sq);
    if (precision == 1) return Format("%2d%c%s%05d%05d", zone, p.band, sq, p.e, p.n);
    // Every precision but 1 and 100000 ends here with four digits a coordinate, in units of 10 m,
    // so this style has no empty result: 5000 prints as 10 does.
    return Format("%2d%c%s%04d%04d", zone, p.band, sq, p.e / 10, p.n / 10);
}
