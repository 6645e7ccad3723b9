/*
 * Converts between QDateTime and three Windows time forms: the OLE automation date, FILETIME and
 * SYSTEMTIME. The first two go through a count of days or milliseconds from a fixed epoch, the
 * last through separate calendar fields. Bad input gives false where there is an output argument,
 * and an all-zero record where a Windows record is returned.
 */
#include "platform/core/time_values.h"

#include <cmath>

namespace TimeValues {

namespace {

const QDate kOleEpoch(1899, 12, 30);
const QDate kFileTimeEpoch(1601, 1, 1);
constexpr qint64 kMsPerDay = 86400000;

}  // namespace

bool OleDateToDateTime(double oleDate, QDateTime& out)
{
    // NaN fails both comparisons, so the negated form refuses it too.
    if (!(oleDate >= kOleDateMin && oleDate <= kOleDateMax)) return false;
    // Work in milliseconds from the epoch on the "linear" scale where a
    // negative date's fraction runs forward: -1.25 -> day -1, +0.25 day.
    double days = std::trunc(oleDate);
    double frac = std::fabs(oleDate - days);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 dayCount = static_cast<qint64>(days);
    // For 1.9999999999 the fraction rounds to 86400000 ms, which no QTime can hold; the carry
    // makes it day 2, 1900-01-01 00:00.
    if (ms >= kMsPerDay) {  // rounding reached the next day (forward, whatever the sign)
        ms -= kMsPerDay;
        dayCount += 1;
    }
    QDate d = kOleEpoch.addDays(dayCount);
    out = QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
    return out.isValid();
}

bool DateTimeToOleDate(const QDateTime& dt, double& out)
{
    if (!dt.isValid()) return false;
    QDate d = dt.date();
    if (d.year() < 100 || d.year() > 9999) return false;
    qint64 days = kOleEpoch.daysTo(d);
    double frac = dt.time().msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
    // 1899-12-29 06:00 is day -1 with fraction 0.25 and must give -1.25; adding would give -0.75,
    // which reads back as 1899-12-30 18:00.
    out = days >= 0 ? days + frac : days - frac;
    return true;
}

QDateTime FileTimeToDateTime(const FILETIME& ft)
{
    uint64_t ticks = FileTimeToU64(ft);
    // 10000 ticks of 100 ns make a millisecond; the remainder is dropped.
    qint64 ms = static_cast<qint64>(ticks / 10000);
    QDateTime base(kFileTimeEpoch, QTime(0, 0), Qt::UTC);
    return base.addMSecs(ms);
}

FILETIME DateTimeToFileTime(const QDateTime& dt)
{
    if (!dt.isValid()) return FILETIME{};
    QDateTime base(kFileTimeEpoch, QTime(0, 0), Qt::UTC);
    qint64 ms = base.msecsTo(dt.toUTC());
    if (ms < 0) return FILETIME{};
    return U64ToFileTime(static_cast<uint64_t>(ms) * 10000);
}

SYSTEMTIME DateTimeToSystemTime(const QDateTime& dt)
{
    SYSTEMTIME st;
    if (!dt.isValid()) return st;
    QDate d = dt.date();
    QTime t = dt.time();
    st.wYear = static_cast<WORD>(d.year());
    st.wMonth = static_cast<WORD>(d.month());
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns 7 into 0.
    st.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);
    st.wDay = static_cast<WORD>(d.day());
    st.wHour = static_cast<WORD>(t.hour());
    st.wMinute = static_cast<WORD>(t.minute());
    st.wSecond = static_cast<WORD>(t.second());
    st.wMilliseconds = static_cast<WORD>(t.msec());
    return st;
}

bool SystemTimeToDateTime(const SYSTEMTIME& st, QDateTime& out, Qt::TimeSpec spec)
{
    QDate d(st.wYear, st.wMonth, st.wDay);
    QTime t(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    // Month 0 is no date, so an all-zero record fails here and out keeps its value. wDayOfWeek is
    // not checked.
    if (!d.isValid() || !t.isValid()) return false;
    out = QDateTime(d, t, spec);
    return out.isValid();
}

SYSTEMTIME LocalTimeNow() { return DateTimeToSystemTime(QDateTime::currentDateTime()); }

}  // namespace TimeValues
