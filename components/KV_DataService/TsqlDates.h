#pragma once

#include "SqlDateText.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv {

/// SQL Server's date functions over the text dates SQLite keeps: dateadd, datepart and
/// the date styles of convert. Part names are SQL Server's, with their abbreviations.
class TsqlDates
{
public:
    /// dateadd(part, count, date); nullopt for an unknown part or a date outside the years
    /// 1753 to 9999.
    static std::optional<SqlDateText::Parsed> add(const QString& part, qint64 count,
                                                  const SqlDateText::Parsed& date);
    /// datepart(part, date), weekday and week counted from the first day of the week;
    /// nullopt for an unknown part.
    static std::optional<int> part(const QString& part, const SqlDateText::Parsed& date);
    /// SQL Server's DATEFIRST: 1 Monday to 7 Sunday (us_english, the default). One value
    /// for the process, as an application speaks one language.
    static void setFirstDayOfWeek(int dateFirst);
    static int firstDayOfWeek();
    /// SQL Server's language of the names datename gives: Russian for a Russian language
    /// code ("ru", "ru_RU"), else us_english. One value for the process, as DATEFIRST.
    static void setLanguage(const QString& language);
    static bool isRussian(const QString& language);
    /// datename(month, ...) of month 1 to 12 and datename(weekday, ...) of dayOfWeek 0
    /// (Sunday) to 6, in that language.
    static QString monthName(int month);
    static QString weekdayName(int dayOfWeek);
    /// "yyyy-MM-dd HH:mm:ss", with milliseconds when there are any.
    static QByteArray text(const SqlDateText::Parsed& date);
    /// convert(varchar, date, style); nullopt for a style that is not supported.
    static std::optional<QString> format(const SqlDateText::Parsed& date, int style);
    /// convert(datetime, text, style); style 0 takes the forms without a style.
    static std::optional<SqlDateText::Parsed> parse(const QString& text, int style);
};

} // namespace kv
