#pragma once

#include "SqlDialect.h"
#include "TranslatedSql.h"

#include <QString>

namespace kv {

/// Turns a statement written in the system's SQL Server dialect into the dialect of an
/// engine. A pure function of its arguments:
///   - [name] becomes a quoted identifier; PostgreSQL gets every identifier quoted, with
///     the catalog's spelling for names it knows (matched without case) and others as
///     written, so that names keep their case;
///   - TOP n (or TOP (n)) after SELECT [DISTINCT] becomes a LIMIT at the end of that
///     SELECT, at any nesting level;
///   - datediff(Day, a, b) passes its date part as text: datediff('day', a, b);
///   - "+" next to a string literal becomes "||"; isnull becomes coalesce; len(x) becomes
///     length(rtrim(x)); N'...' becomes '...'; on PostgreSQL LIKE becomes ILIKE, as the
///     system compares text without case;
///   - "?", "@Name" and "@@Name" become markers; text inside literals, quoted names and
///     comments is never touched.
class SqlTranslator
{
public:
    static TranslatedSql translate(const QString& sql, SqlDialect dialect,
                                   const IdentifierCatalog& catalog = {});
};

} // namespace kv
