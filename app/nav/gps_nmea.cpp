#include "app/nav/gps_nmea.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/crt_parse.h"
#include "platform/core/time_values.h"

namespace {

constexpr int kBufferSize = 4096;

// Splits a line in place, one field a call; the cursor is the splitter's
// own, so parsers on several records never disturb each other. NMEA 0183
// has no quoting and no double-byte text: a comma always ends a field.
class FieldSplitter {
public:
    explicit FieldSplitter(char* line) : cursor_(line) {}

    // The next field, or null at the end of the line.
    char* Next()
    {
        if (*cursor_ == 0) return nullptr;
        while (*cursor_ == ' ' || *cursor_ == '\t') ++cursor_;
        char* start = cursor_;
        char* p = start;
        for (; *p; ++p) {
            if (*p == ',') {
                *p = 0;
                cursor_ = p + 1;
                return start;
            }
            if (*p == '\r' || *p == '\n') {
                // The cursor stays on the ended line break: the next call ends.
                *p = 0;
                cursor_ = p;
                return start;
            }
        }
        cursor_ = p;
        return start;
    }

private:
    char* cursor_;
};

bool Empty(const char* field) { return !field || *field == 0; }
bool Starts(const char* field, char c) { return field && *field == c; }
// The end of a field's value: its end, or the "*hh" of a last field.
bool AtEnd(const char* p) { return *p == 0 || *p == '*'; }
// A field of exactly one letter.
bool Letter(const char* field, char c) { return Starts(field, c) && AtEnd(field + 1); }

// atol of a field, without locale; a missing field reads 0.
int32_t Int(const char* field) { return field ? CrtParse::ToInt(QByteArrayView(field)) : 0; }
// "nan", "inf" or an overflowing exponent reads 0: no receiver means them,
// and an altitude that is not a number would follow the fix into the logs.
double Real(const char* field)
{
    const double v = field ? CrtParse::ToDouble(QByteArrayView(field)) : 0.0;
    return std::isfinite(v) ? v : 0.0;
}

// A number as NMEA writes one: digits with at most one decimal point, no
// sign, blank or exponent. False for anything else, empty included.
bool Unsigned(const char* field, double& out)
{
    if (Empty(field)) return false;
    const char* p = field;
    int digits = 0;
    bool point = false;
    for (; !AtEnd(p); ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && !point)
            point = true;
        else
            return false;
    }
    if (digits == 0) return false;
    out = CrtParse::ToDouble(QByteArrayView(field, p - field));
    return std::isfinite(out);
}

// Digits only (at most nine), as in a fix quality or a date.
bool Digits(const char* field, int32_t& out, int* count = nullptr)
{
    if (Empty(field)) return false;
    const char* p = field;
    int32_t v = 0;
    for (; !AtEnd(p); ++p) {
        if (*p < '0' || *p > '9' || p - field >= 9) return false;
        v = v * 10 + (*p - '0');
    }
    if (p == field) return false;
    if (count) *count = static_cast<int>(p - field);
    out = v;
    return true;
}

// ddmm.mmmm or dddmm.mmmm with its hemisphere letter into degrees, negative
// for the negative letter. False for a missing or malformed value, another
// letter, minutes of 60 or more, or more than limit degrees.
bool Angle(const char* value, const char* hemisphere, char positive, char negative, double limit, double& out)
{
    double v = 0;
    if (!Unsigned(value, v)) return false;
    if (!Letter(hemisphere, positive) && !Letter(hemisphere, negative)) return false;
    const double d = std::trunc(v / 100);
    const double minutes = v - 100 * d;
    if (minutes >= 60) return false;
    const double angle = d + minutes / 60;
    if (angle > limit) return false;
    out = Starts(hemisphere, negative) ? -angle : angle;
    return true;
}

// The latitude and longitude of two field pairs as pos takes them.
bool Position(const char* const* f, _FPOINT& pos)
{
    return Angle(f[0], f[1], 'N', 'S', 90, pos.y) && Angle(f[2], f[3], 'E', 'W', 180, pos.x);
}

// hhmmss with an optional fraction into the integer hhmmss and the
// fraction in milliseconds. An empty field is midnight, as receivers
// without the time yet send it, with no fraction (-1); a field that is no
// time of day (hour 24 or more, minute 60 or more, second over 60, the leap
// second) is false.
bool TimeOfDay(const char* field, uint32_t& out, int32_t& ms)
{
    if (Empty(field)) {
        out = 0;
        ms = -1;
        return true;
    }
    const char* p = field;
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (p - field >= 6) return false;
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (p == field) return false;
    int32_t fraction = 0;
    if (*p == '.') {
        ++p;
        for (int32_t scale = 100; *p >= '0' && *p <= '9'; ++p, scale /= 10) fraction += (*p - '0') * scale;
    }
    if (!AtEnd(p)) return false;
    if (v / 10000 > 23 || v / 100 % 100 > 59 || v % 100 > 60) return false;
    out = v;
    ms = fraction;
    return true;
}

// Speed in knots: absent or empty keeps the record's; anything but a plain
// number fails.
bool Knots(const char* field, bool& given, double& kmh)
{
    given = !Empty(field);
    double v = 0;
    if (given && !Unsigned(field, v)) return false;
    kmh = v * 1.852;
    return true;
}

// Course over ground in degrees true: absent or empty keeps the record's.
// Receivers that count past a full turn (360-720) are read modulo 360, as
// gpsd does; 720 or more fails.
bool Course(const char* field, bool& given, double& degrees)
{
    given = !Empty(field);
    double v = 0;
    if (given && !Unsigned(field, v)) return false;
    if (v >= 720) return false;
    degrees = v >= 360 ? v - 360 : v;
    return true;
}

// A fix quality that names a fix: a number from 1 on (an empty field names none).
bool FixQuality(const char* field, int32_t& quality) { return Digits(field, quality) && quality > 0; }

}  // namespace

GpsNMEA::GpsNMEA() { Clear(); }

void GpsNMEA::SetToday()
{
    const QDate today = QDate::currentDate();
    year = today.year();
    month = today.month();
    day = today.day();
}

void GpsNMEA::Clear()
{
    flags = 0;
    time = 0;
    timeMs = -1;
    SetToday();
    speed = 0;
    course = 0;
    quality = 0;
}

void GpsNMEA::BeginFix()
{
    flags = 0;
    time = 0;
    timeMs = -1;
    SetToday();
}

int GpsNMEA::Parse(const char* sentence, int verifyChecksum)
{
    if (!sentence || !*sentence) return 0;

    // The appended line feed makes an empty last field count as present.
    char line[kBufferSize];
    char whole[kBufferSize];
    size_t length = 0;
    while (length < static_cast<size_t>(kMaxLine) && sentence[length]) ++length;
    std::memcpy(line, sentence, length);
    line[length] = '\n';
    line[length + 1] = 0;
    std::memcpy(whole, line, length + 2);

    const char* f[kMaxFields] = {};
    FieldSplitter splitter(line);
    int count = 0;
    do {
        f[count] = splitter.Next();
    } while (f[count++] && count < kMaxFields);

    if (!f[0] || f[0][0] != '$') return 0;

    if (verifyChecksum) {
        const char* star = std::strchr(whole, '*');
        if (!star) return kBadChecksum;
        unsigned sum = 0;
        for (const char* p = whole + 1; p < star; ++p) sum ^= static_cast<unsigned char>(*p);
        char lower[3], upper[3];
        std::snprintf(lower, sizeof lower, "%02x", sum);
        std::snprintf(upper, sizeof upper, "%02X", sum);
        if (std::strncmp(star + 1, lower, 2) != 0 && std::strncmp(star + 1, upper, 2) != 0)
            return kBadChecksum;
    }

    // "$" and a two-character talker before the kind; a shorter field 0 has none.
    const char* kind = std::strlen(f[0]) >= 3 ? f[0] + 3 : "";
    const auto present = [&](int i) { return f[i] != nullptr; };

    // Every value is read before any is stored: a sentence that fails
    // leaves the record as it was. A sentence whose own fields say its
    // data are not valid (a void status, a "not valid" mode, no fix
    // quality) fails like one whose values are out of range.
    if (std::strcmp(kind, "GGA") == 0) {
        _FPOINT at = pos;
        uint32_t t = 0;
        int32_t ms = -1;
        int32_t q = 0;
        if (!present(9) || !FixQuality(f[6], q) || !TimeOfDay(f[1], t, ms) || !Position(f + 2, at))
            return kInvalid;
        time = t;
        timeMs = ms;
        pos.x = at.x;
        pos.y = at.y;
        quality = q;
        pos.z = Real(f[9]);
        flags |= kGga;
        return static_cast<int>(kGga);
    }
    if (std::strcmp(f[0] + 1, "PTNL") == 0) {
        _FPOINT at = pos;
        uint32_t t = 0;
        int32_t ms = -1;
        int32_t q = 0;
        if (!present(8) || std::strcmp(f[1], "GGK") != 0 || !FixQuality(f[8], q) || !TimeOfDay(f[2], t, ms) ||
            !Position(f + 4, at))
            return kInvalid;
        time = t;
        timeMs = ms;
        pos = at;
        quality = q;
        flags |= kGgk;
        return static_cast<int>(kGgk);
    }
    if (std::strcmp(kind, "GLL") == 0) {
        // Status A is the only valid one; the mode (NMEA 2.3) N says "not valid".
        _FPOINT at = pos;
        uint32_t t = 0;
        int32_t ms = -1;
        if (!present(6) || !Starts(f[6], 'A') || Starts(f[7], 'N') || Starts(f[7], 'V') ||
            !TimeOfDay(f[5], t, ms) || !Position(f + 1, at))
            return kInvalid;
        pos = at;
        time = t;
        timeMs = ms;
        flags |= kGll;
        return static_cast<int>(kGll);
    }
    if (std::strcmp(kind, "RMC") == 0) {
        // Beside status A the mode (NMEA 2.3) must not be N. The
        // navigational status after it (NMEA 4.1) is no validity: its V,
        // which modern receivers send on every fix, says the receiver gives
        // no such status.
        _FPOINT at = pos;
        uint32_t t = 0;
        int32_t ms = -1;
        bool hasSpeed = false, hasCourse = false;
        double kmh = 0, degrees = 0;
        if (!present(11) || !Starts(f[2], 'A') || Starts(f[12], 'N') || !TimeOfDay(f[1], t, ms) ||
            !Position(f + 3, at) || !Knots(f[7], hasSpeed, kmh) || !Course(f[8], hasCourse, degrees))
            return kInvalid;
        // ddmmyy: 00-90 are 2000-2090, 91-99 the 1990s. An empty date keeps
        // the date the record had; one that is no calendar date fails.
        int32_t y = year, m = month, d = day;
        if (!Empty(f[9])) {
            int32_t ddmmyy = 0;
            int digits = 0;
            if (!Digits(f[9], ddmmyy, &digits) || digits != 6) return kInvalid;
            const int32_t yy = ddmmyy % 100;
            y = yy < 91 ? yy + 2000 : yy + 1900;
            d = ddmmyy / 10000;
            m = ddmmyy / 100 % 100;
            if (!QDate::isValid(y, m, d)) return kInvalid;
        }
        time = t;
        timeMs = ms;
        pos.x = at.x;
        pos.y = at.y;
        if (hasSpeed) speed = kmh;
        if (hasCourse) course = degrees;
        year = y;
        month = m;
        day = d;
        quality = 1;
        flags |= kRmc;
        return static_cast<int>(kRmc);
    }
    if (std::strcmp(kind, "VTG") == 0) {
        // A velocity needs both its course and its speed; the mode (NMEA
        // 2.3) N says neither is valid.
        bool hasSpeed = false, hasCourse = false;
        double kmh = 0, degrees = 0;
        if (!present(6) || !Starts(f[6], 'N') || Starts(f[9], 'N') || !Course(f[1], hasCourse, degrees) ||
            !Knots(f[5], hasSpeed, kmh) || !hasCourse || !hasSpeed)
            return kInvalid;
        course = degrees;
        speed = kmh;
        flags |= kVtg;
        return static_cast<int>(kVtg);
    }
    if (std::strcmp(kind, "ZDA") == 0) {
        // The time and a whole calendar date (four-digit year, from the GPS
        // epoch on), or nothing.
        uint32_t t = 0;
        int32_t ms = -1;
        int32_t d = 0, m = 0, y = 0;
        int yearDigits = 0;
        if (!present(4) || Empty(f[1]) || !TimeOfDay(f[1], t, ms) || !Digits(f[2], d) || !Digits(f[3], m) ||
            !Digits(f[4], y, &yearDigits) || yearDigits != 4 || y < 1980 || !QDate::isValid(y, m, d))
            return kInvalid;
        time = t;
        timeMs = ms;
        day = d;
        month = m;
        year = y;
        flags |= kZda;
        return static_cast<int>(kZda);
    }
    if (std::strcmp(kind, "GSV") == 0) {
        // Without the part numbers nothing can be placed in a group.
        if (!present(2)) return 0;
        if (Int(f[2]) <= 1) satellites.clear();
        for (int i = 0; i < 4; ++i) {
            const int at = 4 + 4 * i;
            if (at + 3 >= kMaxFields || !present(at + 3)) break;
            if (static_cast<int>(satellites.size()) >= kMaxSatellites) break;
            // Receivers pad a last part with empty slots: no PRN, no satellite.
            const int32_t prn = Int(f[at]);
            if (Empty(f[at]) || prn <= 0) continue;
            satellites.push_back({prn, Int(f[at + 1]), Int(f[at + 2]), Int(f[at + 3])});
        }
        return Int(f[1]) == Int(f[2]) ? kGsvComplete : 0;
    }
    return 0;
}

double GpsNMEA::GetUtcDateTime() const
{
    if (!QDate::isValid(year, month, day)) return 0;
    const QDate date(year, month, day);
    const QTime t(time / 10000 % 24, time / 100 % 100 % 60, time % 100 % 60);
    double out = 0;
    return TimeValues::DateTimeToOleDate(QDateTime(date, t, Qt::UTC), out) ? out : 0;
}

double GpsNMEA::GetFixDateTime() const
{
    if (!QDate::isValid(year, month, day)) return 0;
    const QDate date(year, month, day);
    const QTime t(time / 10000 % 24, time / 100 % 100 % 60, time % 100 % 60);
    double out = 0;
    return TimeValues::DateTimeToOleDate(QDateTime(date, t, Qt::UTC).toLocalTime(), out) ? out : 0;
}
