/*
 * Turns DATE doubles into calendar parts and back, and builds arithmetic, formatting and parsing
 * on that pair. The getters, Diff and Format read a date through ToParts, Parse ends in FromParts,
 * and Add by years or months uses both. DateParts carries the values between them, and nothing is
 * kept from one call to the next. The clock is read in two places: when Format is given kNow and
 * when Parse meets a time without a date. Failure comes back as an ordinary value, 0 or kInvalid,
 * so callers have to test for it.
 */
#include "engine/db/calc/ole_date.h"

#include <cmath>
#include <ctime>

#include <QtCore/QDateTime>

#include "util/core/zu_sys.h"

namespace {

// Half a second in days (0.5 / 86400), added before truncation so that a time stored just below a
// whole second still reads as that second.
constexpr double kHalfSecond = 5.787037037037037e-6;
constexpr int64_t kDaysBeforeEpoch = 693959;  // 0000-01-01 to 1899-12-30
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each month of a common year, indexed by month 1-12; entry 0 only fills the unused
// index. Leap days are left to ToParts and FromParts.
constexpr int32_t kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m indexes the table unchecked, so it must be 1-12; FromParts and Add see to that before they
// call.
int32_t MonthLength(int64_t y, int32_t m) { return m == 2 && IsLeap(y) ? 29 : kMonthDays[m - 1]; }

// The C++ remainder takes the sign of a, so the second step brings it into 0..b-1: FloorMod(-1, 7)
// is 6. ToParts needs this for the earliest valid day.
int64_t FloorMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// An era known only by its starting year; the table's ascending order matters, as EraOf and Parse
// walk it backwards.
struct EraRow {
    int32_t start;
    const char16_t* name;
};

// Gregorian year in which each era began, oldest first.
constexpr EraRow kHistoricalEras[] = {
    {708, u"和銅"},     {715, u"霊亀"},     {717, u"養老"},     {724, u"神亀"},     {729, u"天平"},
    {749, u"天平勝宝"}, {757, u"天平宝字"}, {765, u"天平神護"}, {767, u"神護景雲"}, {770, u"宝亀"},
    {781, u"天応"},     {782, u"延暦"},     {807, u"大同"},     {810, u"弘仁"},     {824, u"天長"},
    {834, u"承和"},     {848, u"嘉祥"},     {851, u"仁寿"},     {854, u"斉衡"},     {857, u"天安"},
    {859, u"貞観"},     {877, u"元慶"},     {885, u"仁和"},     {889, u"寛平"},     {898, u"昌泰"},
    {901, u"延喜"},     {923, u"延長"},     {931, u"承平"},     {938, u"天慶"},     {947, u"天暦"},
    {957, u"天徳"},     {961, u"応和"},     {964, u"康保"},     {968, u"安和"},     {970, u"天禄"},
    {973, u"天延"},     {976, u"貞元"},     {978, u"天元"},     {983, u"永観"},     {985, u"寛和"},
    {987, u"永延"},     {989, u"永祚"},     {990, u"正暦"},     {995, u"長徳"},     {999, u"長保"},
    {1004, u"寛弘"},    {1012, u"長和"},    {1017, u"寛仁"},    {1021, u"治安"},    {1024, u"万寿"},
    {1028, u"長元"},    {1037, u"長暦"},    {1040, u"長久"},    {1044, u"寛徳"},    {1046, u"永承"},
    {1053, u"天喜"},    {1058, u"康平"},    {1065, u"治暦"},    {1069, u"延久"},    {1074, u"承保"},
    {1077, u"承暦"},    {1081, u"永保"},    {1084, u"応徳"},    {1087, u"寛治"},    {1094, u"嘉保"},
    {1096, u"永長"},    {1097, u"承徳"},    {1099, u"康和"},    {1104, u"長治"},    {1106, u"嘉承"},
    {1108, u"天仁"},    {1110, u"天永"},    {1113, u"永久"},    {1118, u"元永"},    {1120, u"保安"},
    {1124, u"天治"},    {1126, u"大治"},    {1131, u"天承"},    {1132, u"長承"},    {1135, u"保延"},
    {1141, u"永治"},    {1142, u"康治"},    {1144, u"天養"},    {1145, u"久安"},    {1151, u"仁平"},
    {1154, u"久寿"},    {1156, u"保元"},    {1159, u"平治"},    {1160, u"永暦"},    {1161, u"応保"},
    {1163, u"長寛"},    {1165, u"永万"},    {1166, u"仁安"},    {1169, u"嘉応"},    {1171, u"承安"},
    {1175, u"安元"},    {1177, u"治承"},    {1181, u"養和"},    {1182, u"寿永"},    {1184, u"元暦"},
    {1185, u"文治"},    {1190, u"建久"},    {1199, u"正治"},    {1201, u"建仁"},    {1204, u"元久"},
    {1206, u"建永"},    {1207, u"承元"},    {1211, u"建暦"},    {1213, u"建保"},    {1219, u"承久"},
    {1222, u"貞応"},    {1224, u"元仁"},    {1225, u"嘉禄"},    {1227, u"安貞"},    {1229, u"寛喜"},
    {1232, u"貞永"},    {1233, u"天福"},    {1234, u"文暦"},    {1235, u"嘉禎"},    {1238, u"暦仁"},
    {1239, u"延応"},    {1240, u"仁治"},    {1243, u"寛元"},    {1247, u"宝治"},    {1249, u"建長"},
    {1256, u"康元"},    {1257, u"正嘉"},    {1259, u"正元"},    {1260, u"文応"},    {1261, u"弘長"},
    {1264, u"文永"},    {1275, u"建治"},    {1278, u"弘安"},    {1288, u"正応"},    {1293, u"永仁"},
    {1299, u"正安"},    {1302, u"乾元"},    {1303, u"嘉元"},    {1306, u"徳治"},    {1308, u"延慶"},
    {1311, u"応長"},    {1312, u"正和"},    {1317, u"文保"},    {1319, u"元応"},    {1321, u"元亨"},
    {1324, u"正中"},    {1326, u"嘉暦"},    {1329, u"元徳"},    {1331, u"元弘"},    {1334, u"建武"},
    {1336, u"延元"},    {1340, u"興国"},    {1346, u"正平"},    {1370, u"建徳"},    {1372, u"文中"},
    {1375, u"天授"},    {1381, u"弘和"},    {1384, u"元中"},    {1394, u"応永"},    {1428, u"正長"},
    {1429, u"永享"},    {1441, u"嘉吉"},    {1444, u"文安"},    {1449, u"宝徳"},    {1452, u"享徳"},
    {1455, u"康正"},    {1457, u"長禄"},    {1460, u"寛正"},    {1466, u"文正"},    {1467, u"応仁"},
    {1469, u"文明"},    {1487, u"長享"},    {1489, u"延徳"},    {1492, u"明応"},    {1501, u"文亀"},
    {1504, u"永正"},    {1521, u"大永"},    {1528, u"享禄"},    {1532, u"天文"},    {1555, u"弘治"},
    {1558, u"永禄"},    {1570, u"元亀"},    {1573, u"天正"},    {1592, u"文禄"},    {1596, u"慶長"},
    {1615, u"元和"},    {1624, u"寛永"},    {1644, u"正保"},    {1648, u"慶安"},    {1652, u"承応"},
    {1655, u"明暦"},    {1658, u"万治"},    {1661, u"寛文"},    {1673, u"延宝"},    {1681, u"天和"},
    {1684, u"貞享"},    {1688, u"元禄"},    {1704, u"宝永"},    {1711, u"正徳"},    {1716, u"享保"},
    {1736, u"元文"},    {1741, u"寛保"},    {1744, u"延享"},    {1748, u"寛延"},    {1751, u"宝暦"},
    {1764, u"明和"},    {1772, u"安永"},    {1781, u"天明"},    {1789, u"寛政"},    {1801, u"享和"},
    {1804, u"文化"},    {1818, u"文政"},    {1830, u"天保"},    {1844, u"弘化"},    {1848, u"嘉永"},
    {1854, u"安政"},    {1860, u"万延"},    {1861, u"文久"},    {1864, u"元治"},    {1865, u"慶応"},
    {1868, u"明治"},    {1912, u"大正"},    {1926, u"昭和"},    {1989, u"平成"},    {2019, u"令和"},
};

// An era with an exact first day. Rows stand newest first, because ModernEraOf takes the first one
// that fits.
struct ModernEra {
    char16_t abbreviation;
    const char16_t* name;
    int32_t before;            // era year = Gregorian year - before
    int32_t year, month, day;  // first day
};

// Eras since the calendar reform begin on their exact first day; the
// older ones, from lunisolar times, by Gregorian year.
constexpr ModernEra kModernEras[] = {
    {u'R', u"令和", 2018, 2019, 5, 1},   {u'H', u"平成", 1988, 1989, 1, 8},
    {u'S', u"昭和", 1925, 1926, 12, 25}, {u'T', u"大正", 1911, 1912, 7, 30},
    {u'M', u"明治", 1867, 1868, 1, 1},   {u'K', u"慶応", 1864, 1865, 1, 1},
    {u'G', u"元治", 1863, 1864, 1, 1},   {u'B', u"文久", 1860, 1861, 1, 1},
};

// Finds the newest era that had begun by the date, or null before 1861.
const ModernEra* ModernEraOf(const DateParts& p)
{
    for (const ModernEra& e : kModernEras) {
        if (p.year != e.year) {
            if (p.year > e.year) return &e;
            continue;
        }
        // In the era's first year, a day before its start falls through to the next older row:
        // 1989-01-07 fails 平成 (January 8) and gets 昭和.
        if (p.month > e.month || (p.month == e.month && p.day >= e.day)) return &e;
    }
    return nullptr;
}

// The era text and the year to write beside it (the Gregorian year with an
// empty era text when no era applies).
void EraOf(const DateParts& p, bool fullName, QString& era, int32_t& year)
{
    era.clear();
    year = p.year;
    if (const ModernEra* e = ModernEraOf(p)) {
        era = fullName ? QString::fromUtf16(e->name) : QString(QChar(e->abbreviation));
        // 1989-01-07 gives 1989 - 1925 = 64, written 昭和64年.
        year = p.year - e->before;
        return;
    }
    // The older eras have no abbreviation, so the short forms show the plain Gregorian year.
    if (!fullName) return;
    // A year in which an era began still counts to the era before it.
    for (auto it = std::rbegin(kHistoricalEras); it != std::rend(kHistoricalEras); ++it) {
        // The strict comparison passes over an era beginning in this very year: 1860 skips 万延 and
        // finds 安政 (1854), year 1860 + 1 - 1854 = 7. Years up to 708 match no row and stay
        // Gregorian.
        if (it->start < p.year) {
            era = QString::fromUtf16(it->name);
            year = p.year + 1 - it->start;
            return;
        }
    }
}

QChar DateSeparator(uint8_t separators)
{
    const int c = separators >> 4;
    return c == 1 ? u'-' : c == 2 ? u'.' : u'/';
}

QChar TimeSeparator(uint8_t separators)
{
    const int c = separators & 15;
    return c == 1 ? u'-' : c == 2 ? u'.' : u':';
}

QString Num(int32_t v) { return QString::number(v); }
QString Pad2(int32_t v, QChar fill) { return QStringLiteral("%1").arg(v, 2, 10, fill); }

// Only for the system formats of form 15; weekday and dayOfYear are not carried over.
QDateTime ToQDateTime(const DateParts& p)
{
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// Date half of a text. Forms 6/7, 9/10 and 12/13 are pairs of abbreviated and full era name, and
// form 4 has the abbreviation only. Unknown forms give an empty text, which FormatParts takes as
// "no date wanted".
QString DateText(int form, QChar sep, const DateParts& p)
{
    QString era;
    int32_t eraYear = 0;
    switch (form) {
        case 1:
            return Num(p.year) + sep + Num(p.month) + sep + Num(p.day);
        case 2:
            return Num(p.day) + sep + Num(p.month) + sep + Num(p.year);
        case 3:
            return Num(p.month) + sep + Num(p.day) + sep + Num(p.year);
        case 4:
            EraOf(p, false, era, eraYear);
            return era + Num(eraYear) + sep + Num(p.month) + sep + Num(p.day);
        case 5:
            return Num(p.year) + QChar(u'年') + Num(p.month) + QChar(u'月') + Num(p.day) + QChar(u'日');
        case 6:
        case 7:
            EraOf(p, form == 7, era, eraYear);
            return era + Num(eraYear) + QChar(u'年') + Num(p.month) + QChar(u'月') + Num(p.day) +
                   QChar(u'日');
        case 8:
            return Num(p.year) + sep + Num(p.month);
        case 9:
        case 10:
            EraOf(p, form == 10, era, eraYear);
            return era + Num(eraYear) + QChar(u'年') + Num(p.month) + QChar(u'月');
        case 11:
            return Num(p.year);
        case 12:
        case 13:
            EraOf(p, form == 13, era, eraYear);
            return era + Num(eraYear) + QChar(u'年');
        case 15:
            return ZuSys::FormatLongDate(ToQDateTime(p));
        default:
            return {};
    }
}

QString TimeText(int form, QChar sep, const DateParts& p)
{
    // The hour is padded with a space and the rest with zeros, so 3:04:05 is written " 3:04:05"
    // and columns line up.
    const QString h = Pad2(p.hour, u' '), m = Pad2(p.minute, u'0'), s = Pad2(p.second, u'0');
    switch (form) {
        case 1:
            return h + sep + m;
        case 2:
            return h + sep + m + sep + s;
        case 3:
            return h + QChar(u'時') + m + QChar(u'分');
        case 4:
            return h + QChar(u'時') + m + QChar(u'分') + s + QChar(u'秒');
        case 5:
            return h;
        case 6:
            return h + QChar(u'時');
        case 15:
            return ZuSys::FormatTime(ToQDateTime(p));
        default:
            return {};
    }
}

}  // namespace

namespace OleDate {

// 0 is refused although it would be 1899-12-30 at midnight, because it stands for kNoDate.
// kInvalid and kNow lie above the upper limit and NaN fails the comparisons, so they are refused
// too.
bool IsValid(double date) { return date >= -693959.0 && date <= 2958465.0 && date != 0; }

// Splits a DATE to the nearest second; answers 0 and leaves `parts` untouched when the date is not
// valid.
int ToParts(double date, DateParts& parts)
{
    if (!IsValid(date)) return 0;
    // The half second enlarges the magnitude on both sides of zero, since the fraction of a
    // negative date is also time counted forward.
    const double x = date + (date >= 0 ? kHalfSecond : -kHalfSecond);
    const int64_t whole = static_cast<int64_t>(x);
    // Day 1, 1899-12-31, gives 693959, a multiple of 7, and so 1, Sunday.
    parts.weekday = static_cast<int32_t>(FloorMod(whole + 693958, 7) + 1);
    // Civil date of the day count (days from 1970-01-01 after the shift).
    int64_t z = whole + kDaysBeforeEpoch - 719528 + 719468;
    // z counts from 0000-03-01, so a computed year runs from March to February and its leap day
    // comes last. A block of 400 years has 146097 days; the adjustment floors the negative z of
    // January and February of year 0 to block -1.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Year within the block, 0-399, with the leap days taken out before dividing by 365. For
    // 2000-02-29, z is 730484, block 4, doe 146096, and (146096 - 100 + 4 - 1) / 365 = 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March (0) to February (11); five months from March span 153 days. 2000-02-29 has
    // doy 365, so mp = 1827 / 153 = 11 and the day is 365 - 337 + 1 = 29.
    const int64_t mp = (5 * doy + 2) / 153;
    const int32_t day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    const int32_t month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year: 399 + 1600 + 1 = 2000.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    parts.year = static_cast<int32_t>(year);
    parts.month = month;
    parts.day = day;
    parts.dayOfYear = kDaysBefore[month] + day + (month > 2 && IsLeap(year) ? 1 : 0);
    const double ax = std::fabs(x);
    // Seconds of the day from the magnitude: -109571.25 leaves .25, which is 21600 seconds or
    // 6:00.
    const int32_t s = static_cast<int32_t>((ax - std::floor(ax)) * 86400.0);
    parts.second = s % 60;
    parts.minute = (s / 60) % 60;
    parts.hour = s / 3600;
    return 1;
}

// Inverse of ToParts for whole seconds. A month or day of 0 counts as 1, so a year alone means
// January 1.
double FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // The narrowing turns negative parts into large ones that the range test refuses: -1 becomes
    // 65535.
    const int64_t y = static_cast<uint16_t>(year);
    int32_t m = static_cast<uint16_t>(month), d = static_cast<uint16_t>(day);
    const int32_t h = static_cast<uint16_t>(hour), mi = static_cast<uint16_t>(minute),
                  s = static_cast<uint16_t>(second);
    if (m == 0) m = 1;
    if (d == 0) d = 1;
    // The month is tested before MonthLength uses it as an index, so the order of these conditions
    // matters.
    if (y > 9999 || m > 12 || d > MonthLength(y, m) || h > 23 || mi > 59 || s > 59) return kInvalid;
    // The year terms already include this year's leap day, so it is taken off again for January
    // and February. 2024-01-01: 738760 + 506 - 20 + 5 + 0 + 1 - 1 - 693959 = 45292.
    const int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBefore[m] + d -
                         (IsLeap(y) && m <= 2 ? 1 : 0) - kDaysBeforeEpoch;
    const double fraction = TimeFraction(h, mi, s);
    // Before day 0 the time is subtracted, so 6:00 on day -109571 is -109571.25, the form ToParts
    // reads back.
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

// weekday and dayOfYear are ignored, so a caller may change the other parts without updating them.
double FromPartsRecord(const DateParts& p)
{
    return FromParts(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

double TimeFraction(int32_t hour, int32_t minute, int32_t second)
{
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void LocalTime(int64_t time, DateParts& parts)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 for every year.
    parts.year = tm.tm_year + 1900;
    // tm_mon counts from 0, as do tm_wday (Sunday) and tm_yday below, while the parts count from
    // 1.
    parts.month = tm.tm_mon + 1;
    parts.day = tm.tm_mday;
    parts.hour = tm.tm_hour;
    parts.minute = tm.tm_min;
    parts.second = tm.tm_sec;
    parts.weekday = tm.tm_wday + 1;
    parts.dayOfYear = tm.tm_yday + 1;
}

double FromTime(int64_t time)
{
    DateParts p;
    LocalTime(time, p);
    return FromPartsRecord(p);
}

namespace {

// Shared by the getters. A date without parts gives 0, which for hour, minute and second looks the
// same as a real zero.
int32_t Part(double date, int32_t DateParts::*member)
{
    DateParts p;
    return ToParts(date, p) ? p.*member : 0;
}

}  // namespace

int32_t GetYear(double date) { return Part(date, &DateParts::year); }
int32_t GetMonth(double date) { return Part(date, &DateParts::month); }
int32_t GetDay(double date) { return Part(date, &DateParts::day); }
int32_t GetHour(double date) { return Part(date, &DateParts::hour); }
int32_t GetMinute(double date) { return Part(date, &DateParts::minute); }
int32_t GetSecond(double date) { return Part(date, &DateParts::second); }
int32_t GetWeekday(double date) { return Part(date, &DateParts::weekday); }

// Days and shorter units are plain arithmetic on the double, so 36 hours add 1.5. Years and months
// go through the calendar parts; an unknown unit, or a date without parts there, gives 0.
double Add(double date, double count, int32_t unit)
{
    switch (unit) {
        case kDays:
            return date + count;
        case kHours:
            return date + count / 24.0;
        case kMinutes:
            return date + count / 1440.0;
        case kSeconds:
            return date + count / 86400.0;
        case kYears:
        case kMonths:
            break;
        default:
            return 0;
    }
    DateParts p;
    if (!ToParts(date, p)) return 0;
    // Written as a negation so that NaN is refused as well; the limit keeps the cast and the sums
    // below within 32 bits.
    if (!(std::fabs(count) < 1e6)) return kInvalid;
    // A fractional count is cut toward zero: 1.9 months move by 1.
    const int32_t n = static_cast<int32_t>(count);
    // The day is not adjusted here: 2024-02-29 plus one year is kInvalid, unlike the month case
    // below.
    if (unit == kYears) return FromParts(p.year + n, p.month, p.day, p.hour, p.minute, p.second);
    // Quotient and remainder share the sign of n, so one correction is enough: January 2024 less
    // 13 gives 2023 and month 0, then December 2022.
    int32_t year = p.year + n / 12, month = p.month + n % 12;
    if (month > 12) {
        month -= 12;
        ++year;
    } else if (month < 1) {
        month += 12;
        --year;
    }
    // FromParts keeps only 16 bits of the year, so the range is tested while the value is whole.
    if (year < 0 || year > 9999) return kInvalid;
    // A day past the end of the new month moves back to its last day: January 31 plus one month is
    // February 29 in 2024.
    const int32_t day = std::min(p.day, MonthLength(year, month));
    return FromParts(year, month, day, p.hour, p.minute, p.second);
}

// Complete units between two dates. Days and shorter units drop the sign; years and months are
// negative when a is before b, and compare the calendar days without the time.
double Diff(double a, double b, int32_t unit)
{
    switch (unit) {
        case kDays:
            return std::trunc(std::fabs(a - b));
        case kHours:
            return std::trunc(std::fabs(a - b) * 24.0);
        case kMinutes:
            return std::trunc(std::fabs(a - b) * 1440.0);
        case kSeconds:
            return std::trunc(std::fabs(a - b) * 86400.0);
        case kYears:
        case kMonths:
            break;
        default:
            return 0;
    }
    DateParts pa, pb;
    if (!ToParts(a, pa) || !ToParts(b, pb)) return 0;
    // e is the earlier date and l the later one, so the count is built upwards and gets its sign
    // at the end.
    const bool forward = a >= b;
    const DateParts& e = forward ? pb : pa;
    const DateParts& l = forward ? pa : pb;
    int32_t count;
    if (unit == kYears) {
        count = l.year - e.year;
        // The last year counts only once its anniversary is reached: 2020-03-01 to 2021-02-28 is 0
        // years, to 2021-03-01 it is 1.
        if (!(l.month > e.month || (l.month == e.month && l.day >= e.day))) --count;
    } else {
        count = (l.year - e.year) * 12 + l.month - e.month;
        if (count > 0 && l.day < e.day) --count;
    }
    return forward ? count : -count;
}

// Builds both halves separately and answers 0 when neither form produces text.
int FormatParts(uint8_t form, uint8_t separators, const DateParts& parts, QString& out)
{
    const QString date = DateText(form >> 4, DateSeparator(separators), parts);
    const QString time = TimeText(form & 15, TimeSeparator(separators), parts);
    out = date;
    if (!date.isEmpty() && !time.isEmpty()) out += u' ';
    out += time;
    return out.isEmpty() ? 0 : 1;
}

int Format(uint8_t form, uint8_t separators, double date, QString& out)
{
    DateParts p;
    // kNow is tested first because ToParts would refuse it as out of range.
    if (date == kNow)
        LocalTime(ZuSys::Time(), p);
    else if (!ToParts(date, p)) {
        out.clear();
        return 0;
    }
    return FormatParts(form, separators, p, out);
}

// Drops the status, so an empty text is the only sign of failure; returns `out` for use inside an
// expression.
QString& FormatToString(QString& out, uint8_t form, uint8_t separators, double date)
{
    Format(form, separators, date, out);
    return out;
}

// Collects up to six runs of digits, read as year, month, day, hour, minute, second, or as a time
// alone. Other characters only separate the numbers, apart from time marks and an era prefix.
double Parse(const QString& text, uint8_t separators)
{
    if (text.isEmpty()) return kInvalid;
    const QChar dateSep = DateSeparator(separators), timeSep = TimeSeparator(separators);
    int32_t n[6] = {};
    int count = 0;
    bool timeMark = false;
    for (qsizetype i = 0; i < text.size() && count < 6;) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            int64_t v = 0;
            // The cap keeps long digit runs from overflowing, and leaves room in 32 bits for the
            // era offset added later.
            for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
                v = std::min<int64_t>(v * 10 + (text.at(i).unicode() - u'0'), 999999999);
            n[count++] = static_cast<int32_t>(v);
            continue;
        }
        // The chosen time separator marks a time only if it differs from the date separator; a
        // colon does so in either case.
        if (c == u':' || (timeSep != dateSep && c == timeSep.unicode())) timeMark = true;
        ++i;
    }
    // A prefix is sought only if no time mark was met or there are more than four numbers, so
    // 12:30 stays a time.
    if ((!timeMark || count > 4) && text.size() >= 2) {
        const QChar first = text.at(0).toUpper();
        static constexpr struct {
            char16_t letter;
            const char16_t* name;
            // Same offsets as `before` in kModernEras; a new era needs a row in both tables and in
            // kHistoricalEras.
            int32_t add;
        } kPrefixes[] = {{u'R', u"令和", 2018}, {u'H', u"平成", 1988}, {u'S', u"昭和", 1925},
                         {u'T', u"大正", 1911}, {u'M', u"明治", 1867}, {u'K', u"慶応", 1864},
                         {u'G', u"元治", 1863}, {u'B', u"文久", 1860}};
        bool found = false;
        for (const auto& p : kPrefixes) {
            if (first == QChar(p.letter) ||
                (text.size() >= 4 && text.startsWith(QString::fromUtf16(p.name)))) {
                n[0] += p.add;
                found = true;
                break;
            }
        }
        // Newest first, so that 天平勝宝 is tried before 天平, with which it begins. Modern names in
        // texts under four characters are also found here: 令和2 gives 2 + 2019 - 1 = 2020.
        for (auto it = std::rbegin(kHistoricalEras); !found && it != std::rend(kHistoricalEras); ++it) {
            const QString name = QString::fromUtf16(it->name);
            if (name.size() < text.size() && text.startsWith(name)) {
                n[0] += it->start - 1;
                found = true;
            }
        }
    }
    if (!n[0] && !n[1] && !n[2] && !n[3] && !n[4] && !n[5]) return kNoDate;
    // Parts out of range make no date (never a different one).
    if (count > 3) {
        // Tested before FromParts, which would cut the parts to 16 bits and read year 67560 as
        // 2024. The length of the month is left to FromParts.
        if (n[0] > 9999 || n[1] > 12 || n[2] > 31 || n[3] > 23 || n[4] > 59 || n[5] > 59) return kInvalid;
        return FromParts(n[0], n[1], n[2], n[3], n[4], n[5]);
    }
    // Up to three numbers with a time mark are a time of the current local day.
    if (timeMark) {
        if (n[0] > 23 || n[1] > 59 || n[2] > 59) return kInvalid;
        DateParts today;
        LocalTime(ZuSys::Time(), today);
        return FromParts(today.year, today.month, today.day, n[0], n[1], n[2]);
    }
    if (n[0] > 9999 || n[1] > 12 || n[2] > 31) return kInvalid;
    // Missing numbers are still 0 and FromParts reads them as the first, so "2024" is 2024-01-01.
    return FromParts(n[0], n[1], n[2], 0, 0, 0);
}

}  // namespace OleDate
