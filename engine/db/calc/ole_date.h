#pragma once
// Date and time values: OLE Automation DATE doubles (whole days from
// 1899-12-30 in the proleptic Gregorian calendar; the fraction is the time
// of day, counted forward from the start of the day also for negative
// values). Conversions to and from calendar parts, calendar arithmetic,
// texts by numeric form codes with Japanese era names, and the reader of
// dates and times that users type.

#include <cstdint>

#include <QtCore/QString>

struct DateParts {
    int32_t second = 0, minute = 0, hour = 0;
    int32_t day = 0;    // 1-31
    int32_t month = 0;  // 1-12
    int32_t year = 0;
    int32_t weekday = 0;  // 1 Sunday .. 7 Saturday
    int32_t dayOfYear = 0;
};

namespace OleDate {

constexpr double kNoDate = 0;
constexpr double kInvalid = 2958466;
// Asks the formatter for the current local date and time.
constexpr double kNow = 2958467;

// Calendar units of Add and Diff.
enum Unit : int32_t { kYears = 0, kMonths = 1, kDays = 2, kHours = 3, kMinutes = 4, kSeconds = 5 };

bool IsValid(double date);
int ToParts(double date, DateParts& parts);
// Each part is taken as 16 bits unsigned; kInvalid for an impossible date.
double FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
double FromPartsRecord(const DateParts& parts);
double TimeFraction(int32_t hour, int32_t minute, int32_t second);
// The local-time breakdown of a time_t (weekday and day of the year too).
void LocalTime(int64_t time, DateParts& parts);
double FromTime(int64_t time);

int32_t GetYear(double date);
int32_t GetMonth(double date);
int32_t GetDay(double date);
int32_t GetHour(double date);
int32_t GetMinute(double date);
int32_t GetSecond(double date);
int32_t GetWeekday(double date);

double Add(double date, double count, int32_t unit);
double Diff(double a, double b, int32_t unit);

// The form byte's high nibble is the date form (1-13, 15), its low nibble
// the time form (1-6, 15); the separator byte's nibbles choose the date
// separator (1 "-", 2 ".", else "/") and the time separator (1 "-",
// 2 ".", else ":").
int Format(uint8_t form, uint8_t separators, double date, QString& out);
int FormatParts(uint8_t form, uint8_t separators, const DateParts& parts, QString& out);
QString& FormatToString(QString& out, uint8_t form, uint8_t separators, double date);

// A typed date, time or both: the DATE, 0 for a text without numbers, or
// kInvalid for an empty text or impossible parts.
double Parse(const QString& text, uint8_t separators);

}  // namespace OleDate
