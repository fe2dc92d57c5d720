#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kv::testing {

/// A throw-away PostgreSQL cluster for the tests of one program: initdb and pg_ctl on a
/// free loopback port in a temporary folder, with trust authentication (run as the
/// postgres user when the tests run as root). It stops when the program ends.
///
/// Programs using it link kv::DataService.
class PostgresServer
{
public:
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    /// The cluster of this program, started on first use; null when it cannot start (see
    /// unavailableReason()).
    static PostgresServer* shared();
    static QString unavailableReason();
    /// KV_REQUIRE_POSTGRES=1: a missing server is a failure, not a skip.
    static bool isRequired();

    int port() const { return m_port; }
    /// "postgresql://postgres@127.0.0.1:<port>/<database>".
    QString connectionString(const QString& database) const;
    /// Creates a database, as a copy of templateName when given. Names are made of
    /// letters, digits and underscores. Returns false with the reason on failure.
    bool createDatabase(const QString& name, const QString& templateName = {},
                        QString* error = nullptr);
    /// Drops a database, closing its connections.
    void dropDatabase(const QString& name);
    /// Runs SQL as the superuser in the database "postgres"; false with the reason on
    /// failure.
    bool execute(const QString& sql, QString* error = nullptr) const { return psql(sql, error); }
    /// Runs SQL as the superuser in another database, as written (grants, roles).
    bool executeIn(const QString& database, const QString& sql, QString* error = nullptr) const
    {
        return psql(sql, error, database);
    }

    /// Stops the server (fast shutdown) and starts it again on the same port.
    bool stop();
    bool start();

private:
    PostgresServer() = default;
    bool initialize(QString& error);
    static QStringList initdbArguments(const QString& dataDir);
    bool copyCachedCluster();
    /// The major version of the server binaries (0 when unknown).
    int serverVersion() const;
    bool runTool(const QString& tool, const QStringList& arguments, QString* output = nullptr,
                 int timeoutMs = 60000) const;
    bool psql(const QString& command, QString* error = nullptr,
              const QString& database = QStringLiteral("postgres")) const;
    void stopImmediately();

    QString m_binDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataDir;
    int m_port = 0;
    bool m_asPostgresUser = false;
    bool m_running = false;
};

} // namespace kv::testing
