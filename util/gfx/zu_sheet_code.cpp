/*
 * Converts sheet codes and grid-square codes to rectangles, and points back to codes. ParseRect
 * narrows a north-west corner from block to sheet to division, and Parse repackages its result.
 * FromPoint selects a writer by scale; the writers for other scales start from FromPoint2500 and
 * drop or replace its quarter digit. Grid-square codes are packed decimal numbers: Decode turns
 * one into a south-west corner, GetBounds adds the cell size, and FromLonLatHalf appends a digit
 * to the result of FromLonLat3. Failure is reported as 0, and no state is kept between calls.
 */
#include "util/gfx/zu_sheet_code.h"

#include <cmath>

namespace {

constexpr int kTopY = 300000;    // top of block row A
constexpr int kLeftX = -160000;  // left of block column A
constexpr int kBlockH = 30000;
constexpr int kBlockW = 40000;

// Accepts ASCII digits only, so subtracting u'0' from an accepted character gives 0 to 9.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool InRange(QChar c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }

// Remainder in 0..m-1 for negative values too.
int PosMod(int64_t v, int m)
{
    const int64_t r = v % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// Rounds towards minus infinity, where C++ division rounds towards zero. With plain division x =
// -1 and x = 1 would share a 2000 m cell; here they give -1 and 0.
int64_t FloorDiv(int64_t v, int64_t m)
{
    int64_t q = v / m;
    if ((v % m != 0) && ((v < 0) != (m < 0))) --q;
    return q;
}

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

namespace SheetCode {

int ParseRect(const QString& code, RECT* rect, int* zone, int* scale)
{
    QString s = code.left(1023);
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t')) s.chop(1);
    s = s.toUpper();
    if (s.size() < 2 || !IsDigit(s[0]) || !IsDigit(s[1])) return 0;
    const int z = (s[0].unicode() - u'0') * 10 + (s[1].unicode() - u'0');
    // Six characters is the shortest code, so the reads of s[2] to s[4] below stay inside the
    // string.
    if (z > 19 || s.size() < 6) return 0;

    const QChar third = s[2], fourth = s[3], fifth = s[4];
    if (!InRange(third, u'A', u'Z')) return 0;
    int row = 0, col = 0;
    if (third == u'A' && InRange(fourth, u'X', u'Z')) {
        if (!InRange(fifth, u'A', u'H')) return 0;
        // AZ, AY and AX give -1, -2 and -3, which lifts the block top above 300 km: 330000 for AZ.
        row = -(u'Z' - fourth.unicode() + 1);
        col = fifth.unicode() - u'A';
        // Dropping the column letter puts the sheet digits at 4 and 5, as with a one-letter row:
        // 09AZA953 becomes 09AZ953. The text is now shorter, hence the second length test below.
        s.remove(4, 1);
    } else if (third == u'Z' && InRange(fourth, u'A', u'E') && InRange(fifth, u'A', u'H')) {
        // A column letter in fifth place marks the two-letter row. 01ZA00 has a digit there and is
        // read as row Z, column A.
        row = 26 + (fourth.unicode() - u'A');
        col = fifth.unicode() - u'A';
        s.remove(4, 1);
    } else {
        if (!InRange(fourth, u'A', u'H')) return 0;
        row = third.unicode() - u'A';
        col = fourth.unicode() - u'A';
    }
    // Tracks the north-west corner. For 09LD35, L is row 11 and D column 3, giving top -30000 and
    // left -40000; the digits 3 and 5 then move it to -39000 and -20000.
    int top = kTopY - kBlockH * row;
    int left = kLeftX + kBlockW * col;

    if (s.size() < 6 || !IsDigit(s[4]) || !IsDigit(s[5])) return 0;
    top -= 3000 * (s[4].unicode() - u'0');
    left += 4000 * (s[5].unicode() - u'0');

    int sc = 0;
    switch (s.size()) {
        case 6:
            sc = 5000;
            break;
        case 7: {
            const int q = s[6].unicode() - u'0';
            if (q < 1 || q > 4) return 0;
            // Quarters run 1 north-west, 2 north-east, 3 south-west, 4 south-east.
            if (q == 2 || q == 4) left += 2000;
            if (q == 3 || q == 4) top -= 1500;
            sc = 2500;
            break;
        }
        case 8:
            // Both divisions make eight characters; the last one tells them apart, a digit for
            // tenths of the sheet, a letter for fifths.
            if (IsDigit(s[6]) && IsDigit(s[7])) {
                top -= 300 * (s[6].unicode() - u'0');
                left += 400 * (s[7].unicode() - u'0');
                sc = 500;
            } else if (InRange(s[6], u'0', u'4') && InRange(s[7], u'A', u'E')) {
                top -= 600 * (s[6].unicode() - u'0');
                left += 800 * (s[7].unicode() - u'A');
                sc = 1000;
            } else {
                return 0;
            }
            break;
        default:
            return 0;
    }
    const int w = sc * 4000 / 5000;
    // RECT's top takes the smaller y, although the local top is the north edge. Outputs are set
    // only after all checks, so a rejected code leaves them untouched.
    if (rect) *rect = RECT{left, top - 3 * w / 4, left + w, top};
    if (zone) *zone = z;
    if (scale) *scale = sc;
    return 1;
}

int Parse(const QString& code, FRect* rect, int* zone, int* scale)
{
    RECT r;
    const int ok = ParseRect(code, &r, zone, scale);
    if (rect) *rect = ok ? FRect(r.left, r.top, r.right, r.bottom) : FRect();
    return ok;
}

int FromPoint2500(int zone, int32_t x, int32_t y, QString& out)
{
    const int64_t d = FloorDiv(x, 2000) * 2000;
    const int64_t e = FloorDiv(y, 1500) * 1500;
    // Sheet edges lie on multiples of 3000 m, so a cell whose south edge is such a multiple is in
    // the lower half of its sheet.
    const bool eWhole = PosMod(e, 3000) == 0;
    const bool dWhole = PosMod(d, 4000) == 0;
    const char16_t quarter = eWhole ? (dWhole ? u'3' : u'4') : (dWhole ? u'1' : u'2');
    const char16_t colDigit = u'0' + PosMod(d, kBlockW) / 4000;
    // Digits count down from the north, while PosMod counts up from the block's south edge. For y
    // = -40500 the remainder is 19500, six sheets up, so the digit is 3.
    const char16_t rowDigit = u'0' + 9 - PosMod(e, kBlockH) / 3000;

    // A point outside columns A-H has no sheet; the letter is still written.
    const int64_t colIndex = FloorDiv(d - kLeftX, kBlockW);
    bool ok = colIndex >= 0 && colIndex <= 7;
    const char16_t colLetter = static_cast<char16_t>(u'A' + colIndex);

    QString rows;
    // Tops are multiples of 1.5 km, so rounding a half cannot carry one across a 30 km block edge:
    // 331.5 becomes 332, still row AY.
    const int64_t o = std::llround(static_cast<double>(e + 1500) / 1000);  // cell top, km
    if (o > 300) {
        const int64_t back = (o - 301) / 30;
        const int64_t letter = u'Z' - back;
        ok = ok && letter >= u'X';  // AX is the northmost row a code can name
        rows = QString(QChar(u'A')) + QChar(static_cast<char16_t>(letter));
    } else {
        const int64_t r = (300 - o) / 30;
        if (r <= 25) {
            rows = QChar(static_cast<char16_t>(u'A' + r));
        } else {
            const int64_t letter = u'A' + (r - 26);
            ok = ok && letter <= u'E';  // ZE is the southmost
            rows = QString(QChar(u'Z')) + QChar(static_cast<char16_t>(letter));
        }
    }
    out = QString::asprintf("%02d", zone) + rows + QChar(colLetter) + QChar(rowDigit) + QChar(colDigit) +
          QChar(quarter);
    out = out.toLower();
    return ok ? 1 : 0;
}

int FromPoint5000(int zone, int32_t x, int32_t y, QString& out)
{
    const int ok = FromPoint2500(zone, x, y, out);
    out.chop(1);
    return ok;
}

int FromPoint1000(int zone, int32_t x, int32_t y, QString& out)
{
    const int ok = FromPoint2500(zone, x, y, out);
    out.chop(1);
    // Measured within the whole sheet, not the quarter just dropped: y = -40500 lies 1500 m above
    // the south edge, so the digit is 4 - 2 = 2.
    out += QChar(static_cast<char16_t>(u'0' + 4 - PosMod(y, 3000) / 600));
    out += QChar(static_cast<char16_t>(u'a' + PosMod(x, 4000) / 800));
    return ok;
}

int FromPoint500(int zone, int32_t x, int32_t y, QString& out)
{
    const int ok = FromPoint2500(zone, x, y, out);
    out.chop(1);
    out += QChar(static_cast<char16_t>(u'0' + 9 - PosMod(y, 3000) / 300));
    out += QChar(static_cast<char16_t>(u'0' + PosMod(x, 4000) / 400));
    return ok;
}

int FromPoint(int zone, int32_t x, int32_t y, int scale, QString& out)
{
    switch (scale) {
        case 500:
            return FromPoint500(zone, x, y, out);
        case 1000:
            return FromPoint1000(zone, x, y, out);
        case 5000:
            return FromPoint5000(zone, x, y, out);
        default:
            return FromPoint2500(zone, x, y, out);
    }
}

}  // namespace SheetCode

namespace MeshCode {

namespace {

// A NaN fails these comparisons, so it never reaches the conversions to int.
bool InArea(double lon, double lat) { return lon >= 100 && lon <= 180 && lat >= 0 && lat <= 70; }

}  // namespace

int Decode(int32_t code, double* lon, double* lat)
{
    int64_t k = code;
    const bool half = k >= 100000000 && k <= 999999999;
    if (k > 1000 && k < 10000) k *= 100;
    if (half) k /= 10;
    const int64_t third = k;
    const bool hasThird = k >= 10000000 && k <= 99999999;
    if (hasThird) k /= 100;
    if (k < 0 || k > 999999) return 0;
    // Summed in arc-seconds: 533945 gives 2250 + 140400 + 360000 = 502650 for the longitude, which
    // is 139.625 degrees.
    double x = (450.0 * (k % 10) + 3600.0 * ((k / 100) % 100) + 360000.0) / 3600;
    double y = (2400.0 * (k / 10000) + 300.0 * ((k / 10) % 10)) / 3600;
    if (hasThird) {
        x += 0.0125 * (third % 10);
        y += 0.008333333333333333 * ((third / 10) % 10);
    }
    if (half) {
        // Taken from code, because k has already lost its quadrant digit.
        const int q = code % 10;
        if (q == 2 || q == 4) x += 0.00625;
        if (q == 3 || q == 4) y += 0.004166666666666667;
    }
    if (lon) *lon = x;
    if (lat) *lat = y;
    return 1;
}

int GetBounds(int32_t code, FRect* out)
{
    double w = 0, h = 0;
    int32_t c = code;
    if (code >= 1000 && code <= 9999) {
        c = code * 100;
        w = 1;
        h = 0.6666666666666666;
    } else if (code >= 100000 && code <= 999999) {
        w = 0.125;
        h = 0.08333333333333333;
    } else if (code >= 10000000 && code <= 99999999) {
        w = 0.0125;
        h = 0.008333333333333333;
    } else if (code >= 100000000 && code <= 999999999) {
        w = 0.00625;
        h = 0.004166666666666667;
    } else {
        return 0;
    }
    double x = 0, y = 0;
    if (!Decode(c, &x, &y)) return 0;
    if (out) *out = FRect(x, y, x + w, y + h);
    return 1;
}

int32_t FromLonLat2(double lon, double lat)
{
    if (!InArea(lon, lat)) return 0;
    // Counts eighths of a degree, and below twelfths; the small addend keeps a point on a cell
    // edge from dropping into the previous cell through rounding. 139.75 and 35.5 give 318 and
    // 426, hence 533926.
    const int c = static_cast<int>((lon - 100) * 8 + 1e-10);
    const int t = static_cast<int>(lat * 12 + 1e-9);
    if (c <= 0 || t <= 0) return 0;
    const int32_t code = (t / 8) * 10000 + (c / 8) * 100 + (t % 8) * 10 + (c % 8);
    return code >= 100000 && code <= 999999 ? code : 0;
}

int32_t FromLonLat3(double lon, double lat)
{
    if (!InArea(lon, lat)) return 0;
    const int u = Trunc(lon - 100);
    const double f = (lon - (u + 100)) * 8;
    const int v = Trunc(f);
    const int p = Trunc(lat * 1.5);
    const int q = Trunc((lat * 1.5 - p) * 8);
    const int w = Trunc((f - v) * 10);
    const int r = Trunc((12 * lat - 8 * p - q) * 10);
    const int64_t code = p * 1000000LL + u * 10000LL + q * 1000 + v * 100 + r * 10 + w;
    // Latitudes below 6 deg 40' or from 66 deg 40' on would give a code of
    // another length, which reads back as another place.
    return code >= 10000000 && code <= 99999999 ? static_cast<int32_t>(code) : 0;
}

int32_t FromLonLatHalf(double lon, double lat)
{
    const int32_t third = FromLonLat3(lon, lat);
    if (third == 0) return 0;
    // Each third-level cell is two halves wide and 100 degrees is an even number of halves, so the
    // parity tells west from east. The latitude works alike.
    const int qx = Trunc(lon / 0.00625) % 2;
    const int qy = Trunc(lat / 0.004166666666666667) % 2;
    return third * 10 + 1 + qx + 2 * qy;
}

}  // namespace MeshCode
