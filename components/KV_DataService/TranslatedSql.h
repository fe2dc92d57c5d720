#pragma once

#include "SqlDialect.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kv {

/// One parameter marker of a statement.
struct SqlMarker
{
    enum class Kind {
        /// "?": the next positional value.
        Positional,
        /// "@Name": the value of the named parameter.
        Named,
        /// "@@Name": the comma-separated values of the named parameter, one marker each.
        List
    };
    Kind kind = Kind::Positional;
    /// The parameter name of Named and List markers.
    QString name;
    /// The 0-based place of a positional marker in the statement as written; markers can
    /// move when the text is translated, their values do not.
    int position = 0;
};

/// What a statement does, as far as error messages and caches must know.
enum class SqlStatementKind { Select, Insert, Update, Delete, Schema, Other };

/// "ALTER TABLE t ALTER COLUMN c type [COLLATE x] [NULL | NOT NULL]" for an engine that
/// cannot change a column (SQLite): the connection rebuilds the table instead.
struct ColumnChange
{
    /// The table and the column as written, without quotes.
    QString table;
    QString column;
    /// The engine's spelling of the new type, and SQL Server's name of it in upper case
    /// (how the stored values convert).
    QString type;
    QString sqlServerType;
    /// The engine's collation name; empty keeps the column's own.
    QString collation;
    /// Without NOT NULL the column takes NULL, as in SQL Server.
    bool notNull = false;
};

/// A statement translated into an engine's dialect: text pieces with markers between
/// them (pieces.size() == markers.size() + 1).
class TranslatedSql
{
public:
    SqlDialect dialect = SqlDialect::SQLite;
    QStringList pieces;
    std::vector<SqlMarker> markers;
    SqlStatementKind kind = SqlStatementKind::Other;
    /// The table an INSERT, UPDATE or DELETE writes, as written, without quotes.
    QString targetTable;
    /// True when a second statement follows the first one.
    bool hasSeveralStatements = false;
    /// Set when the engine cannot run the statement's column change as text (the first
    /// one of a script).
    std::optional<ColumnChange> columnChange;

    /// True when a marker takes a list, so the text depends on the values.
    bool hasListMarkers() const;
    /// The engine's text with numbered markers: "?1" for SQLite, "$1" for PostgreSQL.
    /// listSizes gives the number of values of each List marker, in marker order (a list
    /// never has fewer than one marker). Markers of the same name share their numbers.
    QString text(const std::vector<int>& listSizes = {}) const;

    /// One numbered placeholder of the rendered text: which marker fills it, and for a List
    /// marker which of its values.
    struct Placeholder
    {
        int marker = 0;
        int element = 0;
    };
    /// The numbered placeholders of text(listSizes) in number order.
    std::vector<Placeholder> placeholders(const std::vector<int>& listSizes = {}) const;
};

} // namespace kv
