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

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Splits a line in place, one field a call; the cursor is the splitter's
// own, so parsers on several records never disturb each other.
class FieldSplitter {
public:
    explicit FieldSplitter(char* line) : cursor_(line) {}

    // The next field, or null at the end of the line.
    char* Next()
    {
        if (*cursor_ == 0) return nullptr;
        while (*cursor_ == ' ' || *cursor_ == '\t') ++cursor_;
        return *cursor_ == '"' ? Quoted() : Plain();
    }

private:
    char* Quoted()
    {
        char* start = cursor_ + 1;
        char* p = start;
        while (*p) {
            if (*p == '"') {
                if (p[1] != '"') break;
                p += 2;
                continue;
            }
            if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) ++p;
            ++p;
        }
        if (*p == '"') {
            *p = 0;
            // Past the quote and the separator, never past the line's end.
            cursor_ = p[1] ? p + 2 : p + 1;
        } else {
            // No closing quote: the field runs to the line's end (less its line break).
            cursor_ = p;
            for (char* q = start; q < p; ++q) {
                if (*q == '\r' || *q == '\n') {
                    *q = 0;
                    cursor_ = q;
                    break;
                }
            }
        }
        // Doubled quotes stand for one.
        char* out = start;
        for (const char* in = start; *in; ++in) {
            *out++ = *in;
            if (*in == '"' && in[1] == '"') ++in;
        }
        *out = 0;
        return start;
    }

    char* Plain()
    {
        char* start = cursor_;
        char* p = start;
        while (*p) {
            const char c = *p;
            if (c == ',') {
                *p = 0;
                cursor_ = p + 1;
                return start;
            }
            if (c == '\r' || c == '\n') {
                // The cursor stays on the ended line break: the next call ends.
                *p = 0;
                cursor_ = p;
                return start;
            }
            if (IsLeadByte(static_cast<unsigned char>(c)) && p[1]) ++p;
            ++p;
        }
        cursor_ = p;
        return start;
    }

    char* cursor_;
};

// atol and atof of a field, without locale; a missing field reads 0.
int32_t Int(const char* field) { return field ? CrtParse::ToInt(QByteArrayView(field)) : 0; }
// "nan", "inf" or an overflowing exponent reads 0: no receiver means them,
// and a position or speed that is not a number would follow the fix into
// the view, the track and the logs.
double Real(const char* field)
{
    const double v = field ? CrtParse::ToDouble(QByteArrayView(field)) : 0.0;
    return std::isfinite(v) ? v : 0.0;
}
bool Empty(const char* field) { return !field || *field == 0; }
bool Starts(const char* field, char c) { return field && *field == c; }

// ddmm.mmmm or dddmm.mmmm; negated for the given hemisphere letter.
double Angle(const char* value, const char* hemisphere, char negative)
{
    const double v = Real(value);
    const double d = std::trunc(v / 100);
    const double angle = d + (v - 100 * d) / 60;
    return Starts(hemisphere, negative) ? -angle : angle;
}

uint32_t TimeOfDay(const char* field) { return static_cast<uint32_t>(Int(field)); }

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
    SetToday();
    speed = 0;
    course = 0;
    quality = 0;
}

void GpsNMEA::BeginFix()
{
    flags = 0;
    time = 0;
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

    if (std::strcmp(kind, "GGA") == 0) {
        if (!present(9) || Starts(f[6], '0')) return kInvalid;
        time = TimeOfDay(f[1]);
        pos.y = Angle(f[2], f[3], 'S');
        pos.x = Angle(f[4], f[5], 'W');
        quality = Int(f[6]);
        pos.z = Real(f[9]);
        flags |= kGga;
        return static_cast<int>(kGga);
    }
    if (std::strcmp(f[0] + 1, "PTNL") == 0) {
        if (!present(8) || std::strcmp(f[1], "GGK") != 0 || Starts(f[8], '0')) return kInvalid;
        time = TimeOfDay(f[2]);
        pos.y = Angle(f[4], f[5], 'S');
        pos.x = Angle(f[6], f[7], 'W');
        quality = Int(f[8]);
        flags |= kGgk;
        return static_cast<int>(kGgk);
    }
    if (std::strcmp(kind, "GLL") == 0) {
        if (!present(6) || Starts(f[6], 'V') || Starts(f[7], 'N')) return kInvalid;
        pos.y = Angle(f[1], f[2], 'S');
        pos.x = Angle(f[3], f[4], 'W');
        time = TimeOfDay(f[5]);
        flags |= kGll;
        return static_cast<int>(kGll);
    }
    if (std::strcmp(kind, "RMC") == 0) {
        if (!present(11) || !Starts(f[2], 'A')) return kInvalid;
        time = TimeOfDay(f[1]);
        pos.y = Angle(f[3], f[4], 'S');
        pos.x = Angle(f[5], f[6], 'W');
        if (!Empty(f[7])) speed = Real(f[7]) * 1.852;
        if (!Empty(f[8])) course = Real(f[8]);
        // 00-90 are 2000-2090, 91-99 the 1990s. An empty or impossible date
        // keeps the date the record had, so no day 0 reaches a log.
        const int32_t ddmmyy = Int(f[9]);
        const int32_t yy = ddmmyy % 100;
        const int32_t y = yy < 91 ? yy + 2000 : yy + 1900;
        const int32_t d = ddmmyy / 10000;
        const int32_t m = ddmmyy / 100 % 100;
        if (!Empty(f[9]) && ddmmyy > 0 && QDate::isValid(y, m, d)) {
            year = y;
            month = m;
            day = d;
        }
        quality = 1;
        flags |= kRmc;
        return static_cast<int>(kRmc);
    }
    if (std::strcmp(kind, "VTG") == 0) {
        if (!present(6) || !Starts(f[6], 'N')) return kInvalid;
        if (!Empty(f[1])) course = Real(f[1]);
        if (!Empty(f[5])) speed = Real(f[5]) * 1.852;
        flags |= kVtg;
        return static_cast<int>(kVtg);
    }
    if (std::strcmp(kind, "ZDA") == 0) {
        if (!present(4)) return kInvalid;
        time = TimeOfDay(f[1]);
        day = Int(f[2]);
        month = Int(f[3]);
        year = Int(f[4]);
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
            satellites.push_back({Int(f[at]), Int(f[at + 1]), Int(f[at + 2]), Int(f[at + 3])});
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
