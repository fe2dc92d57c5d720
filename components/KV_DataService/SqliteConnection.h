#pragma once

#include "Connection.h"
#include "SqliteFileIdentity.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class SqliteDatabase;

/// A SQLite file through the SQLite C API, with foreign keys enforced and the functions
/// of the statement dialect registered on the handle.
class SqliteConnection : public Connection
{
    Q_OBJECT

public:
    /// Raises a connection error when the file cannot be opened (or does not exist and
    /// createFile is not set) or is not a database.
    SqliteConnection(const ConnectionString& where, bool createFile);
    ~SqliteConnection() override;

    void executeScript(const QString& script) override;
    /// A script that changes a column runs statement by statement: SQLite rebuilds the
    /// table, with foreign keys checked at the end rather than enforced meanwhile.
    void runScript(const QString& script) override;
    bool isOpen() const override { return m_database != nullptr; }
    bool inTransaction() const override;
    void close() override;
    /// PRAGMA data_version: changes when another connection commits to the file.
    std::optional<qint64> dataVersion() override;

protected:
    std::shared_ptr<Recordset> run(const TranslatedSql& sql, const QString& text,
                                   const std::vector<Variant>& values) override;
    void schemaChanged() override;

private:
    SqliteDatabase& database() const;
    std::shared_ptr<Recordset> step(const TranslatedSql& sql, const QString& text,
                                    const std::vector<Variant>& values);
    /// Rebuilds the table of a column change in a transaction of its own, or in a
    /// savepoint of the open one.
    void changeColumn(const ColumnChange& change);
    /// Runs work in a transaction of its own with foreign keys off, as SQLite's way of
    /// rebuilding a table asks; they are checked for the changed tables before the commit.
    void inOwnTransaction(const std::vector<ColumnChange>& changes,
                          const std::function<void()>& work);
    bool foreignKeysEnforced();
    /// Closes the connection and raises a connection error when the file it opened is no
    /// longer at its path: statements would go to a file nobody opens again.
    void checkFile();

    std::shared_ptr<SqliteDatabase> m_database;
    std::optional<SqliteFileIdentity> m_file;
};

} // namespace kv
