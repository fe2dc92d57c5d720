#pragma once

#include "Connection.h"
#include "SqliteFileIdentity.h"

#include <memory>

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
    /// Closes the connection and raises a connection error when the file it opened is no
    /// longer at its path: statements would go to a file nobody opens again.
    void checkFile();

    std::shared_ptr<SqliteDatabase> m_database;
    std::optional<SqliteFileIdentity> m_file;
};

} // namespace kv
