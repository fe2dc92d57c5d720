/*
 * Implements SQL Server's dateadd, datepart, datename and convert date styles over
 * SqlDateText::Parsed values (year, month, day and milliseconds since midnight). Calendar
 * arithmetic goes through QDate, and fromDate turns any result outside the years 1753 to 9999 into
 * nullopt. Two process-wide atomics are read at call time: the first day of the week, by part, and
 * the Russian-names flag, by monthName and weekdayName. setFirstDayOfWeek and setLanguage must run
 * before the statements that depend on them. parse tries the day-first, compact and time-only
 * forms its style allows, then hands the text to SqlDateText::parse as ISO.
 */
#include "TsqlDates.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <atomic>

namespace kv {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

// 7 (Sunday) is the starting value; atomics because each is one value for the process, set and
// read from any thread.
std::atomic<int> dateFirst{7};
std::atomic<bool> russian{false};

/// 0 for the first day of the week to 6 for the last.
int weekdayIndex(const SqlDateText::Parsed& date)
{
    // dateFirst % 7 maps 7 to 0, and the +7 keeps the left operand of % non-negative. Example:
    // with DATEFIRST 1 and a dayOfWeek of 3, the index is (3 - 1 + 7) % 7 = 2.
    return (date.dayOfWeek() - dateFirst.load() % 7 + 7) % 7;
}

QDate dateOf(const SqlDateText::Parsed& value)
{
    return QDate(value.year, value.month, value.day);
}

std::optional<SqlDateText::Parsed> fromDate(QDate date, qint64 msecs)
{
    // An invalid QDate, such as an overflowed addition, gives nullopt just as an out-of-range year
    // does.
    if (!date.isValid() || date.year() < 1753 || date.year() > 9999)
        return std::nullopt;
    return SqlDateText::Parsed{date.year(), date.month(), date.day(), int(msecs)};
}

/// Adds milliseconds, carrying whole days.
std::optional<SqlDateText::Parsed> addMsecs(const SqlDateText::Parsed& value, qint64 msecs)
{
    // Integer division truncates toward zero, so a negative total is floored by hand below.
    const qint64 total = value.msecs + msecs;
    qint64 days = total / MsecsPerDay;
    qint64 rest = total % MsecsPerDay;
    // Example: -1 ms at midnight gives days 0 and rest -1, corrected to days -1 and rest 86399999,
    // i.e. 23:59:59.999 of the previous day.
    if (rest < 0) {
        rest += MsecsPerDay;
        --days;
    }
    return fromDate(dateOf(value).addDays(days), rest);
}

// Exact comparison; callers lower-case the part first.
bool is(const QString& part, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        if (part == QStringView(name))
            return true;
    }
    return false;
}

QString two(int value)
{
    // Pads to two digits; a longer number is left as it is.
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

std::optional<SqlDateText::Parsed> TsqlDates::add(const QString& part, qint64 count,
                                                  const SqlDateText::Parsed& date)
{
    // Lowering once makes part names match regardless of case.
    const QString p = part.toLower();
    if (is(p, {u"year", u"yy", u"yyyy"}))
        return fromDate(dateOf(date).addYears(int(count)), date.msecs);
    if (is(p, {u"quarter", u"qq", u"q"}))
        return fromDate(dateOf(date).addMonths(int(count * 3)), date.msecs);
    if (is(p, {u"month", u"mm", u"m"}))
        return fromDate(dateOf(date).addMonths(int(count)), date.msecs);
    // dayofyear and weekday add days too, like day.
    if (is(p, {u"day", u"dd", u"d", u"dayofyear", u"dy", u"y", u"weekday", u"dw", u"w"}))
        return fromDate(dateOf(date).addDays(count), date.msecs);
    if (is(p, {u"week", u"wk", u"ww"}))
        return fromDate(dateOf(date).addDays(count * 7), date.msecs);
    // Time parts go through addMsecs, so crossing midnight carries into the date; the product is
    // computed in qint64.
    if (is(p, {u"hour", u"hh"}))
        return addMsecs(date, count * 3600000);
    if (is(p, {u"minute", u"mi", u"n"}))
        return addMsecs(date, count * 60000);
    if (is(p, {u"second", u"ss", u"s"}))
        return addMsecs(date, count * 1000);
    if (is(p, {u"millisecond", u"ms"}))
        return addMsecs(date, count);
    return std::nullopt;
}

std::optional<int> TsqlDates::part(const QString& part, const SqlDateText::Parsed& date)
{
    const QString p = part.toLower();
    const QDate d = dateOf(date);
    if (is(p, {u"year", u"yy", u"yyyy"}))
        return date.year;
    if (is(p, {u"quarter", u"qq", u"q"}))
        return (date.month - 1) / 3 + 1;
    if (is(p, {u"month", u"mm", u"m"}))
        return date.month;
    if (is(p, {u"dayofyear", u"dy", u"y"}))
        return d.dayOfYear();
    if (is(p, {u"day", u"dd", u"d"}))
        return date.day;
    if (is(p, {u"weekday", u"dw", u"w"}))
        return weekdayIndex(date) + 1;
    if (is(p, {u"week", u"wk", u"ww"})) {
        // Week 1 holds 1 January.
        return (d.dayOfYear() - 1 + weekdayIndex(SqlDateText::Parsed{date.year, 1, 1, 0})) / 7 + 1;
    }
    if (is(p, {u"hour", u"hh"}))
        return date.msecs / 3600000;
    if (is(p, {u"minute", u"mi", u"n"}))
        return date.msecs / 60000 % 60;
    if (is(p, {u"second", u"ss", u"s"}))
        return date.msecs / 1000 % 60;
    if (is(p, {u"millisecond", u"ms"}))
        return date.msecs % 1000;
    return std::nullopt;
}

void TsqlDates::setFirstDayOfWeek(int first)
{
    // Any value outside 1 to 7 falls back to 7.
    dateFirst = first >= 1 && first <= 7 ? first : 7;
}

int TsqlDates::firstDayOfWeek()
{
    return dateFirst.load();
}

void TsqlDates::setLanguage(const QString& language)
{
    russian = isRussian(language);
}

bool TsqlDates::isRussian(const QString& language)
{
    // An empty code stays English without constructing a QLocale.
    return !language.isEmpty() && QLocale(language).language() == QLocale::Russian;
}

QString TsqlDates::monthName(int month)
{
    // SQL Server's own names (sys.syslanguages), not the system locale's.
    static const char* const english[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    static const char* const russianNames[] = {"январь",   "февраль", "март",   "апрель",
                                               "май",      "июнь",    "июль",   "август",
                                               "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // Out-of-range months give an empty string, not an error.
    if (month < 1 || month > 12)
        return {};
    // The flag is read on each call, so a later setLanguage changes later names.
    return QString::fromUtf8(russian ? russianNames[month - 1] : english[month - 1]);
}

QString TsqlDates::weekdayName(int dayOfWeek)
{
    static const char* const english[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
    static const char* const russianNames[] = {"воскресенье", "понедельник", "вторник", "среда",
                                               "четверг",     "пятница",     "суббота"};
    if (dayOfWeek < 0 || dayOfWeek > 6)
        return {};
    return QString::fromUtf8(russian ? russianNames[dayOfWeek] : english[dayOfWeek]);
}

QByteArray TsqlDates::text(const SqlDateText::Parsed& date)
{
    QString result = QStringLiteral("%1-%2-%3 %4:%5:%6")
                         .arg(date.year, 4, 10, QChar(u'0'))
                         .arg(two(date.month), two(date.day), two(date.msecs / 3600000),
                              two(date.msecs / 60000 % 60), two(date.msecs / 1000 % 60));
    // Milliseconds are added only when non-zero: msecs 45296007 gives "12:34:56.007", while msecs
    // 45296000 gives "12:34:56".
    if (date.msecs % 1000)
        result += QStringLiteral(".%1").arg(date.msecs % 1000, 3, 10, QChar(u'0'));
    // The text holds only digits and "- :.", so Latin-1 loses nothing.
    return result.toLatin1();
}

std::optional<QString> TsqlDates::format(const SqlDateText::Parsed& date, int style)
{
    const QString yyyy = QStringLiteral("%1").arg(date.year, 4, 10, QChar(u'0'));
    const QString time = two(date.msecs / 3600000) + u':' + two(date.msecs / 60000 % 60) + u':' +
                         two(date.msecs / 1000 % 60);
    // Unlike text(), style 121 always writes three millisecond digits, even ".000".
    switch (style) {
    case 23:
        return yyyy + u'-' + two(date.month) + u'-' + two(date.day);
    case 103:
        return two(date.day) + u'/' + two(date.month) + u'/' + yyyy;
    case 104:
        return two(date.day) + u'.' + two(date.month) + u'.' + yyyy;
    case 108:
        return time;
    case 112:
        return yyyy + two(date.month) + two(date.day);
    case 120:
        return yyyy + u'-' + two(date.month) + u'-' + two(date.day) + u' ' + time;
    case 121:
        return yyyy + u'-' + two(date.month) + u'-' + two(date.day) + u' ' + time +
               QStringLiteral(".%1").arg(date.msecs % 1000, 3, 10, QChar(u'0'));
    default:
        return std::nullopt;
    }
}

std::optional<SqlDateText::Parsed> TsqlDates::parse(const QString& text, int style)
{
    // Style 0 means no style, plus the seven styles format writes; any other style is refused
    // before the text is examined.
    static const QList<int> styles = {0, 23, 103, 104, 108, 112, 120, 121};
    if (!styles.contains(style))
        return std::nullopt;
    const QString t = text.trimmed();
    // dd.mm.yyyy (104) or dd/mm/yyyy (103), a time optional.
    static const QRegularExpression dayFirst(QStringLiteral(
        R"(^(\d{1,2})[./](\d{1,2})[./](\d{4})(?:\s+(\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?))?$)"));
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?$)"));
    auto at = [](int year, int month, int day,
                 const QString& time) -> std::optional<SqlDateText::Parsed> {
        // An impossible date such as 31.02.2024 gives nullopt here rather than rolling over, and
        // parse returns that at once without trying the ISO form.
        if (!QDate::isValid(year, month, day))
            return std::nullopt;
        QString iso =
            QStringLiteral("%1-%2-%3").arg(year, 4, 10, QChar(u'0')).arg(two(month), two(day));
        if (!time.isEmpty())
            iso += u' ' + (time.indexOf(u':') == 1 ? u'0' + time : time);
        const QByteArray latin1 = iso.toLatin1();
        return SqlDateText::parse(latin1.constData(), latin1.size());
    };
    // The pattern accepts '.' and '/' for each of these styles, so style 104 also reads
    // "01/02/2024".
    if (style == 0 || style == 103 || style == 104) {
        const auto m = dayFirst.match(t);
        if (m.hasMatch())
            return at(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(),
                      m.captured(4));
    }
    if (style == 0 || style == 112) {
        const auto m = compact.match(t);
        if (m.hasMatch())
            return at(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), {});
    }
    // A time alone falls on SQL Server's day zero.
    if ((style == 0 || style == 108) && timeOnly.match(t).hasMatch())
        return at(1900, 1, 1, t);
    // The ISO form reads in every style.
    const QByteArray latin1 = t.toLatin1();
    // Reached when no allowed form matched; the ISO parser's result, nullopt included, is returned
    // as it is.
    return SqlDateText::parse(latin1.constData(), latin1.size());
}

} // namespace kv
