#include "SqliteFunctions.h"

#include "SqlDateText.h"

#include <QString>

#include <sqlite3.h>

#include <optional>

namespace kv {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

void getdate(sqlite3_context* context, int, sqlite3_value**)
{
    const QByteArray now = SqlDateText::now();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

std::optional<SqlDateText::Parsed> dateArgument(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return SqlDateText::parse(text, sqlite3_value_bytes(value));
}

/// Sunday-based week number of a day.
qint64 weekOf(const SqlDateText::Parsed& date)
{
    // Shifted by whole weeks so that days before 1900 divide the same way.
    return (date.days() - date.dayOfWeek() + 7000000) / 7;
}

/// The count of part boundaries between a and b, or nullopt for an unknown part.
std::optional<qint64> difference(const QString& part, const SqlDateText::Parsed& a,
                                 const SqlDateText::Parsed& b)
{
    // Counted from a Sunday well before any OLE date, so that divisions round down.
    constexpr qint64 offset = 700000;
    const qint64 ta = (a.days() + offset) * MsecsPerDay + a.msecs;
    const qint64 tb = (b.days() + offset) * MsecsPerDay + b.msecs;
    auto units = [&](qint64 size) { return tb / size - ta / size; };
    if (part == u"year" || part == u"yy" || part == u"yyyy")
        return b.year - a.year;
    if (part == u"quarter" || part == u"qq" || part == u"q")
        return (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
    if (part == u"month" || part == u"mm" || part == u"m")
        return (b.year * 12 + b.month) - (a.year * 12 + a.month);
    if (part == u"day" || part == u"dd" || part == u"d" || part == u"dayofyear" || part == u"dy" ||
        part == u"y")
        return b.days() - a.days();
    if (part == u"week" || part == u"wk" || part == u"ww")
        return weekOf(b) - weekOf(a);
    if (part == u"hour" || part == u"hh")
        return units(3600000);
    if (part == u"minute" || part == u"mi" || part == u"n")
        return units(60000);
    if (part == u"second" || part == u"ss" || part == u"s")
        return units(1000);
    if (part == u"millisecond" || part == u"ms")
        return tb - ta;
    return std::nullopt;
}

void datediff(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[1]) == SQLITE_NULL || sqlite3_value_type(args[2]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto a = dateArgument(args[1]);
    const auto b = dateArgument(args[2]);
    if (!a || !b) {
        sqlite3_result_error(context,
                             "Conversion failed when converting date and/or time from character "
                             "string.",
                             -1);
        return;
    }
    const QString part =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(args[0]))).toLower();
    const std::optional<qint64> result = difference(part, *a, *b);
    if (!result) {
        sqlite3_result_error(context, "Invalid parameter 1 specified for datediff.", -1);
        return;
    }
    sqlite3_result_int64(context, *result);
}

template <bool upper> void changeCase(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(args[0]));
    const QString value =
        QString::fromUtf16(text, sqlite3_value_bytes16(args[0]) / qsizetype(sizeof(char16_t)));
    const QString changed = upper ? value.toUpper() : value.toLower();
    sqlite3_result_text16(context, changed.utf16(), int(changed.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

int SqliteFunctions::registerOn(sqlite3* handle)
{
    constexpr int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function(handle, "getdate", 0, SQLITE_UTF8, nullptr, getdate, nullptr,
                                     nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "datediff", 3, deterministic, nullptr, datediff,
                                     nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "lower", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                     nullptr, changeCase<false>, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "upper", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                     nullptr, changeCase<true>, nullptr, nullptr);
    return rc;
}

} // namespace kv
