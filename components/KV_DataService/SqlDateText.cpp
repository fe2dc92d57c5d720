/*
 * Converts date texts of the form "yyyy-MM-dd[ or T HH:mm[:ss[.fff]]]" to OLE dates and back. An
 * OLE date counts days from 30 December 1899 as a double with the time as a fraction of a day.
 * parse checks the calendar and the time range. toOleDate rounds to whole seconds; fromOleDate
 * formats a value back to text to the second. Any text after the time, such as a zone offset, is
 * ignored.
 */
#include "SqlDateText.h"

#include <QDateTime>

#include <cmath>

namespace kv {

namespace {

constexpr int SecondsPerDay = 86400;

/// Reads exactly count digits at pos.
bool digits(const char* text, qsizetype length, qsizetype pos, int count, int& value)
{
    // The bound check comes before any character is read, so short text fails instead of being
    // read past its end.
    if (pos + count > length)
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

/// "HH:mm[:ss[.fff]]" from pos; false when the text is not a time.
bool parseTime(const char* text, qsizetype length, qsizetype pos, int& msecs)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The check that pos + 2 lies inside the text comes before text[pos + 2] is read.
    if (!digits(text, length, pos, 2, hour) || pos + 2 >= length || text[pos + 2] != ':' ||
        !digits(text, length, pos + 3, 2, minute))
        return false;
    pos += 5;
    int fraction = 0;
    if (pos < length && text[pos] == ':') {
        if (!digits(text, length, pos + 1, 2, second))
            return false;
        pos += 3;
        if (pos < length && text[pos] == '.') {
            int scale = 100;
            // Only the first three fraction digits add to the value; later digits have a scale of
            // 0, so "45.5" gives 500 ms and "45.1239" gives 123.
            for (++pos; pos < length && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
                fraction += (text[pos] - '0') * scale;
                scale /= 10;
            }
        }
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    msecs = ((hour * 60 + minute) * 60 + second) * 1000 + fraction;
    return true;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

/// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

/// 30 December 1899 counted from 1 January 1970.
constexpr qint64 OleEpochFromUnix = -25569;

} // namespace

qint64 SqlDateText::Parsed::days() const
{
    return daysFromCivil(year, month, day) - OleEpochFromUnix;
}

int SqlDateText::Parsed::dayOfWeek() const
{
    // 30 December 1899 was a Saturday.
    return int(((days() + 6) % 7 + 7) % 7);
}

std::optional<SqlDateText::Parsed> SqlDateText::parse(const char* text, qsizetype length)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // length < 10 is tested before text[4] and text[7] are read. Four leading digits only prove a
    // length of four.
    if (!digits(text, length, 0, 4, year) || length < 10 || text[4] != '-' || text[7] != '-' ||
        !digits(text, length, 5, 2, month) || !digits(text, length, 8, 2, day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    Parsed parsed{year, month, day, 0};
    // Anything after the date other than a space or "T" is ignored, and the value keeps midnight.
    if (length > 10 && (text[10] == ' ' || text[10] == 'T') &&
        !parseTime(text, length, 11, parsed.msecs))
        return std::nullopt;
    return parsed;
}

double SqlDateText::toOleDate(const Parsed& value)
{
    qint64 days = value.days();
    // Milliseconds round to the nearest second; 23:59:59.600 rounds to 86400, which moves to the
    // next day at 0.
    int seconds = (value.msecs + 500) / 1000;
    if (seconds >= SecondsPerDay) {
        ++days;
        seconds = 0;
    }
    const double fraction = double(seconds) / SecondsPerDay;
    // Before the epoch, the fraction counts forward from a negative day, so 06:00 on day -1 gives
    // -1.25, not -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

std::optional<double> SqlDateText::parseOleDate(const char* text, qsizetype length)
{
    const std::optional<Parsed> parsed = parse(text, length);
    if (!parsed)
        return std::nullopt;
    return toOleDate(*parsed);
}

std::optional<QByteArray> SqlDateText::fromOleDate(double oleDate)
{
    // 1 January 100 to 31 December 9999, the dates a Date holds; beyond them the day count
    // would not even fit an integer.
    if (!(oleDate >= -657434.0 && oleDate < 2958466.0))
        return std::nullopt;
    // Local wall-clock time as it stands: no time zone rules apply to the text.
    static const QDate epoch(1899, 12, 30);
    const double whole = std::trunc(oleDate);
    // The fraction is taken as an absolute value, matching toOleDate: -1.25 gives day -1 and 21600
    // seconds, "06:00:00".
    qint64 seconds = std::llround(std::fabs(oleDate - whole) * SecondsPerDay);
    QDate date = epoch.addDays(qint64(whole));
    // A fraction that rounds up to a whole day moves to the next day.
    if (seconds >= SecondsPerDay) {
        date = date.addDays(1);
        seconds = 0;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    return (date.toString(QStringLiteral("yyyy-MM-dd ")) +
            time.toString(QStringLiteral("HH:mm:ss")))
        .toLatin1();
}

QByteArray SqlDateText::now()
{
    // Local time, to the second, in the same layout fromOleDate writes.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

} // namespace kv
