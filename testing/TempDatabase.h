#pragma once

#include <QString>
#include <QTemporaryDir>

#include <ostream>

namespace kv::testing {

/// A fresh database holding the system tables and their seed rows (administrator without
/// a password), dropped again at the end. A PostgreSQL one lives in the cluster of
/// PostgresServer::shared(), which must be available.
///
/// Programs using it link kv::DataService.
class TempDatabase
{
public:
    enum class Engine { SQLite, PostgreSQL };

    explicit TempDatabase(Engine engine = Engine::SQLite);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    Engine engine() const { return m_engine; }
    /// "sqlite:PATH" or "postgresql://...".
    QString connectionString() const { return m_connectionString; }
    /// The SQLite file; empty for PostgreSQL.
    QString path() const { return m_path; }

private:
    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_path;
    QString m_databaseName;
    QString m_connectionString;
};

/// Names the engine in test names and messages.
inline void PrintTo(TempDatabase::Engine engine, std::ostream* os)
{
    *os << (engine == TempDatabase::Engine::SQLite ? "SQLite" : "PostgreSQL");
}

} // namespace kv::testing
