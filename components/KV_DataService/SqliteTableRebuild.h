#pragma once

#include "TranslatedSql.h"

#include <QString>
#include <QStringList>

namespace kv {

class SqliteDatabase;

/// Changes a column of a SQLite table, which SQLite's ALTER TABLE cannot do, in SQLite's
/// documented way for other schema changes: the table is made anew with the column's new
/// definition, its rows copied back with the column's values converted as SQL Server
/// converts them, its indexes and triggers made again. Runs in the caller's transaction.
class SqliteTableRebuild
{
public:
    SqliteTableRebuild(SqliteDatabase& database, ColumnChange change);

    /// Raises SQL Server's error where the table or the column does not exist, a value
    /// does not convert or a NULL meets NOT NULL.
    void run();
    /// Rows of other tables refer to the table: with foreign keys enforced, dropping it
    /// would delete or refuse them.
    bool isReferenced() const;
    /// Raises an error where a foreign key from or to the table no longer holds.
    void checkForeignKeys() const;

private:
    QStringList column(const QString& sql, const QStringList& values = {}) const;
    void execute(const QString& sql, const QStringList& values = {}) const;
    static QString quoted(const QString& name);

    SqliteDatabase& m_database;
    ColumnChange m_change;
};

} // namespace kv
