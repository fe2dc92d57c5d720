#pragma once

#include "SqlDialect.h"
#include "TranslatedSql.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

/// Turns a statement written in the system's SQL Server dialect into the dialect of an
/// engine. A pure function of its arguments:
///   - [name] becomes a quoted identifier; PostgreSQL gets every identifier quoted, with
///     the catalog's spelling for names it knows (matched without case) and others as
///     written, so that names keep their case;
///   - TOP n (or TOP (n)) after SELECT [DISTINCT] becomes a LIMIT at the end of that
///     SELECT, at any nesting level;
///   - datediff(Day, a, b) passes its date part as text: datediff('day', a, b);
///   - "+" next to a string literal or a call of a function that gives text becomes "||";
///     isnull becomes coalesce; len(x) becomes length(rtrim(x)); N'...' becomes '...';
///     iif and choose become CASE; on SQLite left and right become kv_left and kv_right;
///     on PostgreSQL char, nchar and replace become kv_char, kv_nchar and kv_replace, and
///     "a [NOT] LIKE p [ESCAPE e]" becomes "a [!]~* kv_likeregex(p[, e])" under a
///     deterministic collation: SQL Server's character classes, matched without case;
///   - log(x) becomes ln(x) and log(x, b) ln(x) / ln(b); try_cast and try_convert become
///     kv_trycast; count_big becomes count; on SQLite string_agg becomes group_concat and
///     avg kv_avg (a whole number for whole numbers, also over a window); on
///     PostgreSQL avg(x) becomes kv_avgresult(avg(x), min(x)) (a whole number for whole
///     numbers) and ALTER COLUMN converts the values with USING and sets NULL or NOT
///     NULL (on SQLite it is a columnChange for the connection); on SQLite (outside
///     CREATE and ALTER) any other "+" between operands that are not number literals
///     becomes kv_add(a, b), which joins two texts and adds anything else;
///   - dateadd and datepart pass their date part as text; convert(type, value[, style])
///     becomes kv_datetext / kv_textdate for dates in a style, else a CAST; a CAST to an
///     integer truncates on PostgreSQL as on SQL Server;
///   - T-SQL types in CREATE TABLE, ALTER TABLE, CAST and CONVERT (datetime, bit, money,
///     nvarchar(max), int IDENTITY, uniqueidentifier, ...) become the engine's; a type is
///     never taken for a name; SQL Server collation names map to KV_NOCASE or to
///     comparison by code points;
///   - "?", "@Name" and "@@Name" become markers; text inside literals, quoted names and
///     comments is never touched.
class SqlTranslator
{
public:
    static TranslatedSql translate(const QString& sql, SqlDialect dialect,
                                   const IdentifierCatalog& catalog = {});
    /// The statements of a script, split at the semicolons outside parentheses, literals
    /// and comments; blank ones left out.
    static QStringList statements(const QString& script);
    /// A SQLite "CREATE TABLE" statement with one column redefined: the new type, NOT NULL
    /// only when the change says so, the new collation if any; its other constraints
    /// (key, default, check, reference) kept. nullopt when the table has no such column.
    static std::optional<QString> withColumnChanged(const QString& createTable,
                                                    const ColumnChange& change);
};

} // namespace kv
