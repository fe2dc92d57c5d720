#pragma once

#include "AdoTypeMapping.h"
#include "TranslatedSql.h"

#include <Error.h>
#include <Variant.h>

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv {

/// An open SQLite handle with its prepared statements, cached by their text. Recordsets
/// share it, so the handle lives until the last of them is gone.
class SqliteDatabase
{
public:
    struct Column
    {
        QString name;
        /// From the declared type; unknown for computed columns.
        ColumnType declared;
    };
    struct Statement
    {
        sqlite3_stmt* handle = nullptr;
        std::shared_ptr<const std::vector<Column>> columns;
        bool busy = false;
        bool cached = false;
    };

    /// Milliseconds a statement waits for another process's lock before it gives up.
    static constexpr int BusyTimeout = 5000;

    explicit SqliteDatabase(sqlite3* handle);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return m_handle; }

    /// A prepared statement for text, ready to bind; raises the engine's error. A cached
    /// statement still in use by a recordset gives way to a fresh one.
    Statement* acquire(const QString& text);
    /// Binds values to the numbered markers 1..n; raises a type mismatch for a value that
    /// no column can hold.
    void bind(Statement* statement, const std::vector<Variant>& values);
    /// Resets a statement for its next use, or finalizes one that is not cached.
    void release(Statement* statement);
    /// Drops the cached statements no recordset uses.
    void clearCache();

    /// The error of the last failed call, worded as SQL Server words constraint
    /// violations. Call it before anything else runs on the handle.
    Error error(int resultCode, const TranslatedSql& sql) const;

private:
    QString describeConstraint(int resultCode, const QString& message,
                               const TranslatedSql& sql) const;
    QString describeUnique(const QString& message, bool primaryKey) const;
    QString describeForeignKey(const TranslatedSql& sql) const;
    std::vector<std::vector<QString>> query(const QString& sql,
                                            const QStringList& values = {}) const;
    QString tableSql(const QString& table) const;

    sqlite3* m_handle;
    QHash<QString, Statement*> m_cache;
};

} // namespace kv
