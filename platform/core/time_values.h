#pragma once
// Conversions between the Windows time records and QDateTime.
//
// OLE automation date: a double counting days since 1899-12-30 00:00; the
// fraction is the time of day, measured forward from the start of the day
// even for negative dates (-1.25 is 1899-12-29 06:00). Valid from year 100
// to year 9999, as the automation date type allows; times are rounded to the
// millisecond.

#include <QtCore/QDateTime>

#include "platform/core/value_types.h"

namespace TimeValues {

constexpr double kOleDateMin = -657434.0;         // 0100-01-01
constexpr double kOleDateMax = 2958465.99999999;  // 9999-12-31 23:59:59.999

// False for NaN or a value outside the valid range.
bool OleDateToDateTime(double oleDate, QDateTime& out);
// The date-time is taken in its own time spec's wall-clock fields (as the
// automation date has no time zone). False for an invalid date-time or a
// year outside 100..9999.
bool DateTimeToOleDate(const QDateTime& dt, double& out);

// FILETIME is UTC; the QDateTime returned is in UTC.
QDateTime FileTimeToDateTime(const FILETIME& ft);
FILETIME DateTimeToFileTime(const QDateTime& dt);

// SYSTEMTIME as wall-clock fields (no time zone); day of week 0 = Sunday.
SYSTEMTIME DateTimeToSystemTime(const QDateTime& dt);
bool SystemTimeToDateTime(const SYSTEMTIME& st, QDateTime& out, Qt::TimeSpec spec = Qt::LocalTime);

// The current local wall-clock time, as GetLocalTime gives it.
SYSTEMTIME LocalTimeNow();

}  // namespace TimeValues
