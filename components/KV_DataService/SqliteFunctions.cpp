/*
 * Registers T-SQL scalar functions, a case-blind LIKE, an average aggregate and a case-blind
 * collation on a SQLite connection, so that SQL translated from T-SQL gets SQL Server's results
 * and error texts. Each function reads its arguments as sqlite3_value, and most of them return
 * NULL when an argument is NULL. Text passes through UTF-16 QStrings. Date arguments are parsed
 * into SqlDateText::Parsed, and results go back out as text through TsqlDates. registerOn is the
 * single entry point: it creates each function in turn and stops at the first SQLite call that
 * fails. LikePattern serves both like and patindex.
 */
#include "SqliteFunctions.h"

#include "NoCaseCollation.h"
#include "SqlDateText.h"
#include "TsqlDates.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>

// The extension's header: in kv_sqlite every sqlite3_* call below goes through the routines
// SQLite passes to the entry point; the data service defines SQLITE_CORE and calls directly.
#include <sqlite3ext.h>

#include <algorithm>
#include <cmath>
#include <optional>

// Declares the routine table that the calls below go through in an extension build; under
// SQLITE_CORE it expands to nothing.
SQLITE_EXTENSION_INIT3

namespace kv {

namespace {

// 24 × 60 × 60 × 1000, so that a day count and a time of day fold into one millisecond count.
constexpr qint64 MsecsPerDay = 86400000;

// getdate(): the current date and time as SqlDateText::now formats it; SQLITE_TRANSIENT makes
// SQLite copy the bytes, because the QByteArray dies at return.
void getdate(sqlite3_context* context, int, sqlite3_value**)
{
    const QByteArray now = SqlDateText::now();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

// Reads any value as UTF-8 text (SQLite renders numbers as text) and parses it; nullopt means the
// text is not a date.
std::optional<SqlDateText::Parsed> dateArgument(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // The byte count is read after the text call, because converting the value to text is what
    // sets that count.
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
    // Both moments become milliseconds counted from a day 700000 days before day zero, so they
    // stay positive and integer division truncates the same way as flooring.
    const qint64 ta = (a.days() + offset) * MsecsPerDay + a.msecs;
    const qint64 tb = (b.days() + offset) * MsecsPerDay + b.msecs;
    // Counts size-long boundaries crossed rather than elapsed time: a 10:59 start and an 11:01 end
    // on the same day give units(3600000) = 1 hour, although only two minutes pass.
    auto units = [&](qint64 size) { return tb / size - ta / size; };
    // Only the year numbers count, so 2020-12-31 to 2021-01-01 gives 1.
    if (part == u"year" || part == u"yy" || part == u"yyyy")
        return b.year - a.year;
    // Quarters are numbered year × 4 + (month − 1) / 3, so March (quarter 0) to April (quarter 1)
    // of the same year gives 1.
    if (part == u"quarter" || part == u"qq" || part == u"q")
        return (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
    // Month indexes are year × 12 + month, so Jan 31 to Feb 1 gives 1.
    if (part == u"month" || part == u"mm" || part == u"m")
        return (b.year * 12 + b.month) - (a.year * 12 + a.month);
    // day, dayofyear and y all count midnights through days(); the time of day plays no part.
    if (part == u"day" || part == u"dd" || part == u"d" || part == u"dayofyear" || part == u"dy" ||
        part == u"y")
        return b.days() - a.days();
    // weekOf numbers Sunday-based weeks, so a Saturday to the following Sunday gives 1.
    if (part == u"week" || part == u"wk" || part == u"ww")
        return weekOf(b) - weekOf(a);
    if (part == u"hour" || part == u"hh")
        return units(3600000);
    if (part == u"minute" || part == u"mi" || part == u"n")
        return units(60000);
    if (part == u"second" || part == u"ss" || part == u"s")
        return units(1000);
    // Milliseconds need no division; the plain difference is the count.
    if (part == u"millisecond" || part == u"ms")
        return tb - ta;
    // datediff turns this into its "Invalid parameter 1" error.
    return std::nullopt;
}

// datediff(part, start, end): end minus start in boundaries of part. The part name is not checked
// for NULL here; only the two dates are.
void datediff(sqlite3_context* context, int, sqlite3_value** args)
{
    // NULL is tested before parsing, so a NULL date gives NULL instead of a conversion error.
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
    // Lower-cased so that "YEAR" or "Yy" match the lower-case names in difference.
    const QString part =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(args[0]))).toLower();
    const std::optional<qint64> result = difference(part, *a, *b);
    if (!result) {
        sqlite3_result_error(context, "Invalid parameter 1 specified for datediff.", -1);
        return;
    }
    sqlite3_result_int64(context, *result);
}

// lower(x) and upper(x): registered under SQLite's own names so they replace the built-ins, which
// change only ASCII letters; QString changes case across Unicode.
template <bool upper> void changeCase(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // bytes16 counts bytes, so it is halved to get UTF-16 units; it is read after text16 for the
    // same reason as in dateArgument.
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(args[0]));
    const QString value =
        QString::fromUtf16(text, sqlite3_value_bytes16(args[0]) / qsizetype(sizeof(char16_t)));
    const QString changed = upper ? value.toUpper() : value.toLower();
    // Length in bytes: two per UTF-16 unit.
    sqlite3_result_text16(context, changed.utf16(), int(changed.size() * 2), SQLITE_TRANSIENT);
}

// Any value as a UTF-16 QString; SQLite renders integers and floats as their text.
QString textArgument(sqlite3_value* value)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
    return QString::fromUtf16(text, sqlite3_value_bytes16(value) / qsizetype(sizeof(char16_t)));
}

// True when any of the first count arguments is SQL NULL; stuff passes 3 so that its fourth
// argument may be NULL.
bool anyNull(int count, sqlite3_value** args)
{
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(args[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

// Result text in UTF-16, copied by SQLite through SQLITE_TRANSIENT because the QString is
// temporary.
void resultText(sqlite3_context* context, const QString& text)
{
    sqlite3_result_text16(context, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

// Writes a parsed date in the text form TsqlDates::text gives it.
void resultDate(sqlite3_context* context, const SqlDateText::Parsed& date)
{
    const QByteArray text = TsqlDates::text(date);
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// SQL Server's wording for a date string it cannot read, shared by every date function except
// datediff, which spells it out itself.
void conversionFailed(sqlite3_context* context)
{
    sqlite3_result_error(context,
                         "Conversion failed when converting date and/or time from character "
                         "string.",
                         -1);
}

// Quotes the part exactly as the caller wrote it, e.g. 'yr' is not a recognized datepart option.
void unknownPart(sqlite3_context* context, sqlite3_value* part)
{
    const QByteArray message = QStringLiteral("'%1' is not a recognized datepart option.")
                                   .arg(textArgument(part))
                                   .toUtf8();
    // The length is passed as a byte count, because the message is built at run time.
    sqlite3_result_error(context, message.constData(), int(message.size()));
}

/// dateadd(part, count, date); a fractional count is cut to its integer part.
void dateadd(sqlite3_context* context, int count, sqlite3_value** args)
{
    // Any NULL among the three arguments makes the result NULL.
    if (anyNull(count, args)) {
        sqlite3_result_null(context);
        return;
    }
    const auto date = dateArgument(args[2]);
    if (!date)
        return conversionFailed(context);
    const QString part = textArgument(args[0]);
    // Casting the double truncates toward zero: 2.9 adds 2 and -2.9 adds -2.
    const auto result = TsqlDates::add(part, qint64(sqlite3_value_double(args[1])), *date);
    if (result)
        return resultDate(context, *result);
    // add gives nullopt both for an unknown part and for an overflow; if part() recognizes the
    // name, the failure was an overflow, which gets the error below.
    if (!TsqlDates::part(part, *date))
        return unknownPart(context, args[0]);
    sqlite3_result_error(context, "Adding a value to a 'datetime' column caused an overflow.", -1);
}

void datepart(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args)) {
        sqlite3_result_null(context);
        return;
    }
    // The date is the second argument here; the part is the first.
    const auto date = dateArgument(args[1]);
    if (!date)
        return conversionFailed(context);
    // The part is passed as written; TsqlDates::part decides which names it knows.
    const auto result = TsqlDates::part(textArgument(args[0]), *date);
    if (!result)
        return unknownPart(context, args[0]);
    sqlite3_result_int(context, *result);
}

/// year(d), month(d) and day(d): datepart with the part as user data.
void namedPart(sqlite3_context* context, int, sqlite3_value** args)
{
    // Only the date argument exists; the part comes from user data.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto date = dateArgument(args[0]);
    if (!date)
        return conversionFailed(context);
    // registerOn passes static, zero-terminated "year", "month" or "day" arrays, so fromUtf16
    // without a length reads up to the terminator.
    const auto* part = static_cast<const char16_t*>(sqlite3_user_data(context));
    // value_or(0) is a fallback; the three registered part names are meant for TsqlDates::part.
    sqlite3_result_int(context, TsqlDates::part(QString::fromUtf16(part), *date).value_or(0));
}

/// charindex(sought, text[, start]): the 1-based position, 0 when absent; without regard
/// to case, as SQL Server's default collation compares.
void charindex(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args)) {
        sqlite3_result_null(context);
        return;
    }
    const QString sought = textArgument(args[0]);
    const QString text = textArgument(args[1]);
    // The start is 1-based and anything below 1 counts as 1: start 3 begins the search at index 2.
    // A start past the end finds nothing, so the result is 0.
    const qsizetype start = count > 2 ? qMax<qsizetype>(sqlite3_value_int64(args[2]), 1) - 1 : 0;
    // An empty sought string gives 0 instead of the position that indexOf would report for it.
    if (sought.isEmpty()) {
        sqlite3_result_int(context, 0);
        return;
    }
    // indexOf gives -1 when absent, so adding 1 yields 0, or the 1-based position otherwise.
    sqlite3_result_int64(context, text.indexOf(sought, start, Qt::CaseInsensitive) + 1);
}

/// convert(varchar(length), date, style): the date in the style, cut to length.
void kvDateText(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args)) {
        sqlite3_result_null(context);
        return;
    }
    // The date is the second argument, after the length.
    const auto date = dateArgument(args[1]);
    if (!date)
        return conversionFailed(context);
    const int style = sqlite3_value_int(args[2]);
    const auto text = TsqlDates::format(*date, style);
    // A style that TsqlDates::format does not know gives SQL Server's error, naming the style
    // number.
    if (!text) {
        const QByteArray message =
            QStringLiteral("%1 is not a valid style number when converting from datetime to a "
                           "character string.")
                .arg(style)
                .toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    // A length of 0 or less keeps the whole text; length 10 keeps the first ten characters.
    const int length = sqlite3_value_int(args[0]);
    resultText(context, length > 0 ? text->left(length) : *text);
}

/// convert(datetime, text[, style]) and cast(text as datetime).
void kvTextDate(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args)) {
        sqlite3_result_null(context);
        return;
    }
    // The second argument is the style; it is always present, as the function is registered with
    // two arguments.
    const auto date = TsqlDates::parse(textArgument(args[0]), sqlite3_value_int(args[1]));
    if (!date)
        return conversionFailed(context);
    resultDate(context, *date);
}

/// SQL Server's LIKE without regard to case for every script: "%", "_", "[a-z]", "[^a]",
/// and an escape character.
class LikePattern
{
public:
    // Holds only views, so the pattern's string must outlive the object; like and patindex keep
    // theirs as locals for the whole match.
    LikePattern(QStringView pattern, QChar escape)
        : m_pattern(pattern)
        , m_escape(escape)
    {}

    // Matching starts at the beginning of both pattern and text.
    bool matches(QStringView text) const { return match(0, text, 0); }

private:
    // Walks the pattern and the text together and recurses only at "%". The match holds when the
    // pattern and the text run out at the same point.
    bool match(qsizetype p, QStringView text, qsizetype t) const
    {
        while (p < m_pattern.size()) {
            const QChar c = m_pattern[p];
            // An escape character followed by another character matches that character literally,
            // compared without case. An escape character at the very end of the pattern is treated
            // as an ordinary character. Without an ESCAPE clause, m_escape is the null QChar.
            if (c == m_escape && p + 1 < m_pattern.size()) {
                if (t >= text.size() || !same(m_pattern[p + 1], text[t]))
                    return false;
                p += 2;
                ++t;
                continue;
            }
            // A run of "%" counts as one. A trailing "%" accepts the rest. Otherwise every start
            // of the remaining text, its end included, is tried: "a%c" on "abbc" tries "c" against
            // "bbc", "bc" and then "c", which matches.
            if (c == u'%') {
                while (p < m_pattern.size() && m_pattern[p] == u'%')
                    ++p;
                if (p == m_pattern.size())
                    return true;
                for (qsizetype from = t; from <= text.size(); ++from) {
                    if (match(p, text, from))
                        return true;
                }
                return false;
            }
            // Every item other than "%" consumes one text character, so text that has run out
            // fails here.
            if (t >= text.size())
                return false;
            // A set needs a "]" at least one character after "[". "[]", or "[" without a closing
            // bracket, falls through and is matched as a literal "[".
            if (c == u'[') {
                const qsizetype close = m_pattern.indexOf(u']', p + 1);
                if (close > p + 1) {
                    if (!inClass(m_pattern.mid(p + 1, close - p - 1), text[t]))
                        return false;
                    p = close + 1;
                    ++t;
                    continue;
                }
            }
            // "_" accepts any one character; anything else must match without regard to case.
            if (c != u'_' && !same(c, text[t]))
                return false;
            ++p;
            ++t;
        }
        // The pattern is used up, so it matches only if the text is too: "ab" does not match
        // "abc".
        return t == text.size();
    }

    // Compares by Unicode case folding, so "A" matches "a".
    static bool same(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

    // A leading "^" negates the set. Ranges like "a-z" compare case-folded code points, so "[A-C]"
    // accepts "b".
    static bool inClass(QStringView set, QChar c)
    {
        const bool negated = set.startsWith(u'^');
        if (negated)
            set = set.mid(1);
        const QChar folded = c.toCaseFolded();
        bool found = false;
        for (qsizetype i = 0; i < set.size() && !found; ++i) {
            // A range needs a character after the "-", so in "[a-]" the "-" is a literal member.
            if (i + 2 < set.size() && set[i + 1] == u'-') {
                const QChar low = set[i].toCaseFolded();
                const QChar high = set[i + 2].toCaseFolded();
                found = folded >= low && folded <= high;
                i += 2;
                continue;
            }
            found = same(set[i], c);
        }
        // Inequality flips the result for a negated set: "[^a]" rejects "a" and accepts "b".
        return found != negated;
    }

    QStringView m_pattern;
    QChar m_escape;
};

/// like(pattern, text[, escape]): what "text LIKE pattern [ESCAPE e]" calls.
void like(sqlite3_context* context, int count, sqlite3_value** args)
{
    // A NULL pattern, text or escape gives NULL, not 0.
    if (anyNull(count, args)) {
        sqlite3_result_null(context);
        return;
    }
    QChar escape;
    // SQL Server rejects an escape of any length other than one character; this is only checked
    // when an ESCAPE argument is given.
    if (count > 2) {
        const QString e = textArgument(args[2]);
        if (e.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.front();
    }
    const QString pattern = textArgument(args[0]);
    const QString text = textArgument(args[1]);
    // SQLite's boolean convention: 1 for a match, 0 otherwise.
    sqlite3_result_int(context, LikePattern(pattern, escape).matches(text) ? 1 : 0);
}

// SQL Server's message for a negative length, naming the function: left or right.
void invalidLength(sqlite3_context* context, const char* function)
{
    const QByteArray message =
        QByteArray("Invalid length parameter passed to the ") + function + " function.";
    sqlite3_result_error(context, message.constData(), int(message.size()));
}

/// left(text, n) and right(text, n), called kv_left and kv_right (join words to SQLite).
template <bool fromLeft> void leftOrRight(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    const qint64 n = sqlite3_value_int64(args[1]);
    // A negative count is an error, as in SQL Server; a count past the end returns the whole text,
    // as QString::left and QString::right do.
    if (n < 0)
        return invalidLength(context, fromLeft ? "left" : "right");
    const QString text = textArgument(args[0]);
    resultText(context, fromLeft ? text.left(n) : text.right(n));
}

/// replicate(text, n) and space(n): NULL for a negative count.
void replicate(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    // space is registered with one argument and replicate with two, so the argument count tells
    // them apart.
    const bool space = count == 1;
    const qint64 n = sqlite3_value_int64(args[space ? 0 : 1]);
    if (n < 0)
        return sqlite3_result_null(context);
    // A count of 0 gives empty text.
    resultText(context, (space ? QStringLiteral(" ") : textArgument(args[0])).repeated(n));
}

/// stuff(text, start, length, insert): NULL for a start outside the text or a negative
/// length; a NULL insert only deletes.
void stuff(sqlite3_context* context, int, sqlite3_value** args)
{
    // Only text, start and length make the result NULL.
    if (anyNull(3, args))
        return sqlite3_result_null(context);
    const QString text = textArgument(args[0]);
    const qint64 start = sqlite3_value_int64(args[1]);
    const qint64 length = sqlite3_value_int64(args[2]);
    // start is 1-based and must fall inside the text; an empty text therefore always gives NULL.
    if (start < 1 || start > text.size() || length < 0)
        return sqlite3_result_null(context);
    const QString insert =
        sqlite3_value_type(args[3]) == SQLITE_NULL ? QString() : textArgument(args[3]);
    // stuff('abcdef', 2, 3, 'XY'): left(1) = "a", then "XY", then mid(4) = "ef", giving "aXYef"; a
    // length running past the end drops the whole tail.
    resultText(context, text.left(start - 1) + insert + text.mid(start - 1 + length));
}

void reverse(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    // Reverses the QString in place, unit by unit.
    QString text = textArgument(args[0]);
    std::reverse(text.begin(), text.end());
    resultText(context, text);
}

/// concat(a, b, ...): NULL counts as empty text.
void concat(sqlite3_context* context, int count, sqlite3_value** args)
{
    // With no arguments, the result is empty text, not NULL.
    QString result;
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(args[i]) != SQLITE_NULL)
            result += textArgument(args[i]);
    }
    resultText(context, result);
}

/// concat_ws(separator, a, b, ...): NULL values are left out.
void concatWs(sqlite3_context* context, int count, sqlite3_value** args)
{
    // Registered for any argument count, so a call without even a separator is possible; that
    // call, and a NULL separator, give NULL.
    if (count < 1 || sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    QStringList parts;
    for (int i = 1; i < count; ++i) {
        if (sqlite3_value_type(args[i]) != SQLITE_NULL)
            parts << textArgument(args[i]);
    }
    // concat_ws('-', 'a', NULL, 'b') gives "a-b": the NULL leaves out a part, not a separator.
    resultText(context, parts.join(textArgument(args[0])));
}

/// ascii(text): the code of the first character, NULL for empty text.
void ascii(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    const QString text = textArgument(args[0]);
    if (text.isEmpty())
        return sqlite3_result_null(context);
    // The first UTF-16 unit's code: "A" gives 65.
    sqlite3_result_int(context, text.front().unicode());
}

/// char(code) up to 255 and nchar(code) over all of Unicode; NULL outside.
void character(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    const qint64 code = sqlite3_value_int64(args[0]);
    // User data is set only for nchar, and only its presence is read: nchar allows up to 0x10FFFF,
    // char up to 255.
    const qint64 limit = sqlite3_user_data(context) ? 0x10FFFF : 255;
    if (code < 0 || code > limit)
        return sqlite3_result_null(context);
    // fromUcs4 takes one code point; points above 0xFFFF come out as a surrogate pair.
    const char32_t point = char32_t(code);
    resultText(context, QString::fromUcs4(&point, 1));
}

/// isnumeric(value): 1 for what converts to one of SQL Server's number types (signs,
/// a currency sign, thousands commas and an exponent allowed), else 0.
void isnumeric(sqlite3_context* context, int, sqlite3_value** args)
{
    // Values stored as integers or floats are numbers as they stand.
    const int type = sqlite3_value_type(args[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return sqlite3_result_int(context, 1);
    if (type == SQLITE_NULL)
        return sqlite3_result_int(context, 0);
    // Allows a "$" before or after the sign, digits with thousands commas, an optional fractional
    // part, and an exponent written with e or d; "$1,000.5" matches.
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[$]?\s*[+-]?\s*[$]?(\d[\d,]*)?(\.\d*)?([eEdD][+-]?\d+)?\s*$)"));
    static const QRegularExpression something(QStringLiteral(R"([0-9$+\-.])"));
    const QString text = textArgument(args[0]);
    // Every part of the pattern is optional, so it also accepts blank text. Requiring a digit,
    // sign, currency sign or point rejects blank text: "   " gives 0, while "$" alone gives 1.
    const bool numeric =
        number.match(text).hasMatch() && text.contains(something) && !text.trimmed().isEmpty();
    sqlite3_result_int(context, numeric ? 1 : 0);
}

void newid(sqlite3_context* context, int, sqlite3_value**)
{
    // A random UUID, hyphenated, without braces, in upper case.
    resultText(context, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void resultDay(sqlite3_context* context, const QDate& day)
{
    // A date-only result in ISO form, without a time part.
    resultText(context, day.toString(QStringLiteral("yyyy-MM-dd")));
}

/// eomonth(date[, months]): the last day of the month, as a date.
void eomonth(sqlite3_context* context, int count, sqlite3_value** args)
{
    // A NULL date or NULL month count gives NULL.
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    const auto date = dateArgument(args[0]);
    if (!date)
        return conversionFailed(context);
    // Working from the first of the month lets a 31st move by whole months: eomonth('2024-01-31',
    // 1) starts at 2024-02-01 and adds 28 days, giving 2024-02-29.
    const QDate first =
        QDate(date->year, date->month, 1).addMonths(count > 1 ? sqlite3_value_int(args[1]) : 0);
    // An invalid QDate, or one past year 9999, is SQL Server's overflow for the date type.
    if (!first.isValid() || first.year() > 9999)
        return sqlite3_result_error(context,
                                    "Adding a value to a 'date' column caused an overflow.", -1);
    resultDay(context, first.addDays(first.daysInMonth() - 1));
}

/// datefromparts(year, month, day).
void datefromparts(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    const QDate day(sqlite3_value_int(args[0]), sqlite3_value_int(args[1]),
                    sqlite3_value_int(args[2]));
    // Month 13, February 30, or a year outside 1..9999 all fail as SQL Server fails them.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return sqlite3_result_error(context,
                                    "Cannot construct data type date, some of the "
                                    "arguments have values which are not valid.",
                                    -1);
    resultDay(context, day);
}

/// patindex(pattern, text): where the pattern first matches, 0 when nowhere; a pattern
/// without a leading "%" only matches at the start.
void patindex(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    QString pattern = textArgument(args[0]);
    const QString text = textArgument(args[1]);
    // Only a leading "%" allows the match to start later than the first character.
    const bool anywhere = pattern.startsWith(u'%');
    // Leading "%"s are stripped, but one is kept when the pattern holds nothing else, so
    // patindex('%', 'x') still finds position 1.
    while (pattern.startsWith(u'%') && pattern.size() > 1)
        pattern.remove(0, 1);
    // No escape character, so "[", "_" and "%" are always wildcards here.
    const LikePattern like(pattern, QChar());
    const qsizetype last = anywhere ? text.size() : 0;
    // Each start position is tried in turn; the rest of the pattern must match the rest of the
    // text, so patindex('%b%', 'abc') fails at 0, matches "bc" at 1 and gives 2.
    for (qsizetype from = 0; from <= last; ++from) {
        if (like.matches(QStringView(text).mid(from)))
            return sqlite3_result_int64(context, from + 1);
    }
    sqlite3_result_int(context, 0);
}

/// replace(text, sought, replacement): every occurrence, found without regard to case as
/// SQL Server's default collation finds it.
void replaceText(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    QString text = textArgument(args[0]);
    const QString sought = textArgument(args[1]);
    // An empty sought string leaves the text as it is.
    if (!sought.isEmpty())
        text.replace(sought, textArgument(args[2]), Qt::CaseInsensitive);
    resultText(context, text);
}

/// quotename(name[, quote]): the name between brackets (or the quote given), closing
/// characters doubled; NULL for more than 128 characters or another quote.
void quotename(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    const QString name = textArgument(args[0]);
    // Without a quote argument, square brackets are used.
    const QString quote = count > 1 ? textArgument(args[1]) : QStringLiteral("[");
    // Each opening character sits at an even index, with its closer right after it; a quote given
    // by either member of a pair selects that pair.
    static const QString pairs = QStringLiteral("[]()<>{}''\"\"``");
    // Only the quote's first character counts; a character outside the pairs gives NULL.
    const qsizetype at = quote.isEmpty() ? -1 : pairs.indexOf(quote.front());
    if (at < 0 || name.size() > 128)
        return sqlite3_result_null(context);
    // Rounding the index down to even finds the pair: ")" at index 3 gives "(" at 2 and ")" at 3.
    const QChar first = pairs[at - at % 2];
    const QChar close = pairs[at - at % 2 + 1];
    // Each closing character in the name is doubled: "a]b" becomes "[a]]b]".
    resultText(context, first + QString(name).replace(close, QString(2, close)) + close);
}

/// str(number[, length[, decimals]]): right-aligned in length (10) characters with
/// decimals (0) places; stars when the number does not fit.
void str(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    // The length defaults to 10 and must be 1..8000.
    const int length = count > 1 ? sqlite3_value_int(args[1]) : 10;
    // Decimals are held to 0..16.
    const int decimals = count > 2 ? qBound(0, sqlite3_value_int(args[2]), 16) : 0;
    if (length <= 0 || length > 8000)
        return sqlite3_result_null(context);
    // Fixed-point digits with the decimals asked for.
    QString text = QString::number(sqlite3_value_double(args[0]), 'f', decimals);
    // Places are given up before the whole part is.
    for (int places = decimals; text.size() > length && places > 0;)
        text = QString::number(sqlite3_value_double(args[0]), 'f', --places);
    // str(123.456, 5, 2): "123.46" is too long, one place less gives "123.5", which fits.
    // str(123456, 3) cannot fit at all and gives "***".
    if (text.size() > length)
        text = QString(length, u'*');
    // Padded on the left to exactly length characters.
    resultText(context, text.rightJustified(length));
}

/// datename(part, date): month and weekday by name in the application's language, other
/// parts as numbers.
void datename(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    const auto date = dateArgument(args[1]);
    if (!date)
        return conversionFailed(context);
    // The part is lower-cased here, before the name checks and TsqlDates::part.
    const QString part = textArgument(args[0]).toLower();
    if (part == u"month" || part == u"mm" || part == u"m")
        return resultText(context, TsqlDates::monthName(date->month));
    if (part == u"weekday" || part == u"dw" || part == u"w")
        return resultText(context, TsqlDates::weekdayName(date->dayOfWeek()));
    const auto value = TsqlDates::part(part, *date);
    if (!value)
        return unknownPart(context, args[0]);
    // Other parts come back as numbers in text, e.g. "2024" for year.
    resultText(context, QString::number(*value));
}

/// getutcdate() and sysdatetime().
void utcNow(sqlite3_context* context, int, sqlite3_value**)
{
    // UTC with millisecond digits; toLatin1 is enough for text made only of digits and separators.
    const QByteArray now = QDateTime::currentDateTimeUtc()
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                               .toLatin1();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

/// isdate(text): 1 for a date and time SQL Server reads without a style, else 0.
void isdate(sqlite3_context* context, int, sqlite3_value** args)
{
    // NULL is not a date, so the result is 0, not NULL.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_int(context, 0);
    // Style 0 reads the text as it comes, with no style.
    const auto date = TsqlDates::parse(textArgument(args[0]), 0);
    // Dates before 1753 parse but give 0: '1700-01-01' is not a date here.
    sqlite3_result_int(context, date && date->year >= 1753 ? 1 : 0);
}

/// round(number, places[, function]): places before the point too when negative; a
/// non-zero function cuts instead of rounding.
void roundOrCut(sqlite3_context* context, int count, sqlite3_value** args)
{
    if (anyNull(count, args))
        return sqlite3_result_null(context);
    const double value = sqlite3_value_double(args[0]);
    const int places = sqlite3_value_int(args[1]);
    // 10 to the power places: places 2 gives 100, and places −2 gives 0.01.
    const double scale = std::pow(10.0, places);
    const bool cut = count > 2 && sqlite3_value_int(args[2]) != 0;
    // The decimal text of the value decides, not its binary neighbour.
    const double shifted = QString::number(value * scale, 'g', 15).toDouble();
    // trunc cuts toward zero, and round sends halves away from zero.
    const double result = (cut ? std::trunc(shifted) : std::round(shifted)) / scale;
    // An integer keeps its value when places is 0 or more. With negative places it is rounded:
    // round(1234, −2) shifts to 12.34, rounds to 12 and gives 1200.
    if (sqlite3_value_type(args[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(context,
                                    places >= 0 ? sqlite3_value_int64(args[0]) : qint64(result));
    sqlite3_result_double(context, result);
}

void square(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    const double value = sqlite3_value_double(args[0]);
    sqlite3_result_double(context, value * value);
}

/// SQL Server's conversion of a value to a type (its T-SQL name in upper case) as the
/// result; false, with NULL as the result, where SQL Server's conversion would fail.
bool convertValue(sqlite3_context* context, sqlite3_value* value, const QString& type)
{
    // The type name is compared as given, so callers pass it in upper case.
    const int storage = sqlite3_value_type(value);
    // NULL converts to NULL and counts as success.
    if (storage == SQLITE_NULL) {
        sqlite3_result_null(context);
        return true;
    }
    const bool number = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    // Surrounding white space does not stop a conversion.
    const QString text = textArgument(value).trimmed();
    auto failed = [context] {
        sqlite3_result_null(context);
        return false;
    };
    // Stored numbers truncate toward zero (3.9 gives 3). Text must be optional sign and digits
    // only, so the text "3.9" fails. BIT keeps only whether the value is nonzero.
    if (type == u"INT" || type == u"INTEGER" || type == u"BIGINT" || type == u"SMALLINT" ||
        type == u"TINYINT" || type == u"BIT") {
        static const QRegularExpression integer(QStringLiteral(R"(^[+-]?\d+$)"));
        qint64 whole = 0;
        if (number)
            whole = qint64(std::trunc(sqlite3_value_double(value)));
        else if (integer.match(text).hasMatch())
            whole = text.toLongLong();
        else
            return failed();
        sqlite3_result_int64(context, type == u"BIT" ? qint64(whole != 0) : whole);
        return true;
    }
    if (type == u"DECIMAL" || type == u"NUMERIC" || type == u"FLOAT" || type == u"REAL" ||
        type == u"MONEY" || type == u"SMALLMONEY") {
        // A stored integer or float is passed on unchanged.
        if (number) {
            sqlite3_result_value(context, value);
            return true;
        }
        // Text must read wholly as a double, otherwise the conversion fails.
        bool ok = false;
        const double converted = text.toDouble(&ok);
        if (!ok)
            return failed();
        sqlite3_result_double(context, converted);
        return true;
    }
    if (type == u"DATETIME" || type == u"SMALLDATETIME" || type == u"DATETIME2" ||
        type == u"DATE") {
        // Any of the four date types is parsed with style 0 and written in TsqlDates::text's form.
        const auto date = TsqlDates::parse(text, 0);
        if (!date)
            return failed();
        resultDate(context, *date);
        return true;
    }
    // Other types, such as character types, take the value unchanged.
    sqlite3_result_value(context, value);
    return true;
}

/// kv_trycast(value, type): try_cast and try_convert, NULL where SQL Server's conversion
/// would fail.
void kvTryCast(sqlite3_context* context, int, sqlite3_value** args)
{
    // convertValue has already set the result, NULL on failure, so its return value is not needed.
    convertValue(context, args[0], textArgument(args[1]));
}

/// kv_columnvalue(value, type): a stored value converted for a column's new type, as
/// SQL Server's ALTER COLUMN converts it; an error where it does not convert.
void kvColumnValue(sqlite3_context* context, int, sqlite3_value** args)
{
    const QString type = textArgument(args[1]);
    // Unlike try_cast, a failure here is an error, e.g. "Conversion failed when converting the
    // value 'abc' to data type int."
    if (convertValue(context, args[0], type))
        return;
    const QByteArray message =
        QStringLiteral("Conversion failed when converting the value '%1' to data type %2.")
            .arg(textArgument(args[0]), type.toLower())
            .toUtf8();
    sqlite3_result_error(context, message.constData(), int(message.size()));
}

/// kv_add(a, b): SQL Server's "+": two texts join, anything else adds as SQLite does.
void kvAdd(sqlite3_context* context, int, sqlite3_value** args)
{
    const int a = sqlite3_value_type(args[0]);
    const int b = sqlite3_value_type(args[1]);
    if (a == SQLITE_NULL || b == SQLITE_NULL)
        return sqlite3_result_null(context);
    // Two stored texts join: '1' + '2' gives '12'.
    if (a == SQLITE_TEXT && b == SQLITE_TEXT)
        return resultText(context, textArgument(args[0]) + textArgument(args[1]));
    // Numeric type applies numeric affinity, so a text that reads as a number adds: '1' + 2 gives
    // 3.
    const int na = sqlite3_value_numeric_type(args[0]);
    const int nb = sqlite3_value_numeric_type(args[1]);
    if (na == SQLITE_INTEGER && nb == SQLITE_INTEGER) {
        qint64 sum = 0;
        // The builtin returns true on overflow; the int64 sum is used only when it fits, otherwise
        // the addition falls through to doubles.
        if (!__builtin_add_overflow(sqlite3_value_int64(args[0]), sqlite3_value_int64(args[1]),
                                    &sum))
            return sqlite3_result_int64(context, sum);
    }
    // An integer plus a float, or an overflowing integer pair, adds as doubles.
    sqlite3_result_double(context, sqlite3_value_double(args[0]) + sqlite3_value_double(args[1]));
}

/// kv_avg(x): SQL Server's avg. The average of whole numbers is a whole number, cut
/// toward zero as SQL Server divides its integer sum; any other value makes it a fraction.
/// SQLite keeps no type for the column, so the values themselves decide.
struct Average
{
    // Sum of integer values, 128-bit so that adding int64 values does not overflow.
    __int128 wholeSum;
    // Sum of every value not read as an integer.
    double fractionSum;
    // Count of all values that are not NULL; the inverse step lowers it again.
    qint64 count;
    // Count of values not read as integers; 0 keeps the average whole.
    qint64 fractions;
};

// Allocates on the first step of a group; a null return means allocation failed.
Average* averageOf(sqlite3_context* context)
{
    // Zero-filled by SQLite on first use.
    return static_cast<Average*>(sqlite3_aggregate_context(context, sizeof(Average)));
}

// sign is +1 when a row enters the frame and −1, as the window inverse, when it leaves, so the
// sums and counts always cover the current frame.
template <int sign> void averageStep(sqlite3_context* context, int, sqlite3_value** args)
{
    const int type = sqlite3_value_numeric_type(args[0]);
    // NULLs are skipped and do not count, as in SQL Server's avg.
    if (type == SQLITE_NULL)
        return;
    Average* average = averageOf(context);
    if (!average)
        return sqlite3_result_error_nomem(context);
    average->count += sign;
    if (type == SQLITE_INTEGER) {
        average->wholeSum += sign * __int128(sqlite3_value_int64(args[0]));
        return;
    }
    average->fractionSum += sign * sqlite3_value_double(args[0]);
    average->fractions += sign;
}

void averageValue(sqlite3_context* context)
{
    // Size 0 allocates nothing, so a group that never stepped gives null and the result is NULL.
    const Average* average = static_cast<const Average*>(sqlite3_aggregate_context(context, 0));
    if (!average || average->count <= 0)
        return sqlite3_result_null(context);
    // Integer division truncates toward zero: avg of 1 and 2 is 3 / 2 = 1, and of −1 and −2 it is
    // −1.
    if (average->fractions == 0)
        return sqlite3_result_int64(context, qint64(average->wholeSum / average->count));
    // Any fractional value makes the average a double: 1 and 2.5 give 1.75.
    sqlite3_result_double(context, (double(average->wholeSum) + average->fractionSum) /
                                       double(average->count));
}

} // namespace

// Each registration runs only while rc is SQLITE_OK, so the first failure skips the rest and its
// code is returned.
int SqliteFunctions::registerOn(sqlite3* handle)
{
    // Deterministic functions let SQLite evaluate a call once for equal arguments and use them in
    // indexes; getdate is left without the flag.
    constexpr int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function(handle, "getdate", 0, SQLITE_UTF8, nullptr, getdate, nullptr,
                                     nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "datediff", 3, deterministic, nullptr, datediff,
                                     nullptr, nullptr);
    // Declared UTF-16 because changeCase reads and writes UTF-16.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "lower", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                     nullptr, changeCase<false>, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "upper", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                     nullptr, changeCase<true>, nullptr, nullptr);
    // One registration: name, argument count (−1 for any), callback and the pointer
    // sqlite3_user_data returns.
    struct Function
    {
        const char* name;
        int arguments;
        void (*call)(sqlite3_context*, int, sqlite3_value**);
        const void* data = nullptr;
    };
    // Static, so the user-data pointers stay valid after this function returns.
    static const char16_t year[] = u"year";
    static const char16_t month[] = u"month";
    static const char16_t day[] = u"day";
    // character reads only whether this pointer is set, never its text.
    static const char unicodeCharacter[] = "nchar";
    // A name listed with several argument counts becomes separate functions, which SQLite picks by
    // the number of arguments a call has.
    const Function functions[] = {
        {"dateadd", 3, dateadd},
        {"datepart", 2, datepart},
        {"year", 1, namedPart, year},
        {"month", 1, namedPart, month},
        {"day", 1, namedPart, day},
        {"charindex", 2, charindex},
        {"charindex", 3, charindex},
        {"kv_datetext", 3, kvDateText},
        {"kv_textdate", 2, kvTextDate},
        {"like", 2, like},
        {"like", 3, like},
        {"kv_left", 2, leftOrRight<true>},
        {"kv_right", 2, leftOrRight<false>},
        {"replicate", 2, replicate},
        {"space", 1, replicate},
        {"stuff", 4, stuff},
        {"patindex", 2, patindex},
        {"reverse", 1, reverse},
        {"concat", -1, concat},
        {"concat_ws", -1, concatWs},
        {"ascii", 1, ascii},
        {"char", 1, character},
        {"nchar", 1, character, unicodeCharacter},
        {"isnumeric", 1, isnumeric},
        {"eomonth", 1, eomonth},
        {"eomonth", 2, eomonth},
        {"datefromparts", 3, datefromparts},
        {"replace", 3, replaceText},
        {"quotename", 1, quotename},
        {"quotename", 2, quotename},
        {"str", 1, str},
        {"str", 2, str},
        {"str", 3, str},
        {"datename", 2, datename},
        {"isdate", 1, isdate},
        {"round", 2, roundOrCut},
        {"round", 3, roundOrCut},
        {"square", 1, square},
        {"kv_trycast", 2, kvTryCast},
        {"kv_columnvalue", 2, kvColumnValue},
        {"kv_add", 2, kvAdd},
    };
    // UTF-16 matches the textArgument and resultText conversions.
    constexpr int unicode = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    for (const Function& f : functions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(handle, f.name, f.arguments, unicode,
                                         const_cast<void*>(f.data), f.call, nullptr, nullptr);
    }
    // New values on every call.
    const Function volatileFunctions[] = {
        {"newid", 0, newid},
        {"getutcdate", 0, utcNow},
        {"sysdatetime", 0, getdate},
    };
    // No SQLITE_DETERMINISTIC flag, so SQLite calls them anew each time: newid() gives each row a
    // different value.
    for (const Function& f : volatileFunctions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(handle, f.name, f.arguments, SQLITE_UTF8, nullptr, f.call,
                                         nullptr, nullptr);
    }
    // Both encodings: SQLite then compares a database's text as it is stored, converting none.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(handle, CollationName, SQLITE_UTF8, nullptr,
                                         NoCaseCollation::sqliteUtf8, nullptr);
    // As a window function, it uses averageStep<1> to add rows and averageStep<−1> to remove them;
    // averageValue serves both for the running value and for the final one.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_window_function(handle, "kv_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                            nullptr, averageStep<1>, averageValue, averageValue,
                                            averageStep<-1>, nullptr);
    // UTF16_ALIGNED: the same collation name, receiving UTF-16 in native byte order.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(handle, CollationName, SQLITE_UTF16_ALIGNED, nullptr,
                                         NoCaseCollation::sqliteUtf16, nullptr);
    // SQLITE_OK once every function and both collations are registered.
    return rc;
}

} // namespace kv
