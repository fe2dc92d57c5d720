/*
 * Converts between Qt dates and OLE date numbers counted from 30 December 1899, rounding to whole
 * seconds. Before the epoch, toOleDate subtracts the time fraction, so that fraction still counts
 * forward from midnight. fromOleDate undoes this with the absolute fraction.
 */
#include "OleDate.h"

#include <cmath>

namespace kv {

namespace {

constexpr qint64 SecondsPerDay = 86400;

QDate epoch()
{
    return QDate(1899, 12, 30);
}

} // namespace

double toOleDate(const QDateTime& dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    const int msecs = local.time().msecsSinceStartOfDay();
    qint64 days = epoch().daysTo(local.date());
    // Rounds to the nearest second. 23:59:59.600 rounds to 86400 seconds, which is the next
    // midnight, so it moves to the following day.
    qint64 seconds = (msecs + 500) / 1000;
    if (seconds == SecondsPerDay) {
        ++days;
        seconds = 0;
    }
    const double fraction = double(seconds) / SecondsPerDay;
    // Example: 29 December 1899 at 06:00 gives days -1 and fraction 0.25, so the result is -1.25,
    // not -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

double toOleDate(const QDate& date)
{
    return double(epoch().daysTo(date));
}

QDateTime fromOleDate(double oleDate)
{
    const double whole = std::trunc(oleDate);
    // Outside the range no day is meant, and the day count would not fit an integer.
    if (!std::isfinite(oleDate) || whole < MinOleDate || whole > std::trunc(MaxOleDate))
        return {};
    // For -1.25: whole is -1, and the fraction is 0.25 of a day, or 21600 seconds, so the result
    // is 29 December 1899 at 06:00.
    qint64 seconds = std::llround(std::fabs(oleDate - whole) * SecondsPerDay);
    QDate date = epoch().addDays(qint64(whole));
    if (seconds >= SecondsPerDay) {
        date = date.addDays(1);
        seconds = 0;
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)), Qt::LocalTime);
}

} // namespace kv
