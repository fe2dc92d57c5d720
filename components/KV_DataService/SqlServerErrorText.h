#pragma once

#include "TranslatedSql.h"

#include <QString>

namespace kv {

/// Constraint violations worded as SQL Server words them, whatever the engine, so that the
/// error translation of the runtime core and the lock arbitration read them alike.
class SqlServerErrorText
{
public:
    /// A statement naming a table or view the database does not hold.
    static QString invalidObjectName(const QString& name);
    static QString primaryKey(const QString& constraint, const QString& table);
    static QString uniqueConstraint(const QString& constraint, const QString& table);
    static QString uniqueIndex(const QString& index, const QString& table);
    static QString nullColumn(SqlStatementKind kind, const QString& column, const QString& database,
                              const QString& table);
    /// A DELETE or UPDATE of a row that rows of table still reference through column.
    static QString referenceConflict(SqlStatementKind kind, const QString& constraint,
                                     const QString& database, const QString& table,
                                     const QString& column);
    /// An INSERT or UPDATE naming a row of the referenced table that does not exist.
    static QString foreignKeyConflict(SqlStatementKind kind, const QString& constraint,
                                      const QString& database, const QString& table,
                                      const QString& column);
};

} // namespace kv
