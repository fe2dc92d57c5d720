/*
 * Gives each test a new database with the system tables. SQLite puts a file in the object's own
 * temporary folder. PostgreSQL copies a template database, which is created and initialized once
 * per program in the shared cluster. The destructor drops the PostgreSQL copy, while the SQLite
 * file goes with the folder.
 */
#include "TempDatabase.h"

#include "PostgresServer.h"

#include <DatabaseInitializer.h>

#include <QCoreApplication>

#include <stdexcept>

namespace kv::testing {

namespace {

const QString TemplateDatabase = QStringLiteral("kv_system_template");

/// The database every PostgreSQL one is copied from, made once per program.
void prepareTemplate(PostgresServer& server)
{
    // The initializer runs once per program, and every test database is then copied from the
    // result.
    static bool prepared = [&] {
        QString error;
        if (!server.createDatabase(TemplateDatabase, {}, &error))
            throw std::runtime_error(error.toStdString());
        DatabaseInitializer::initialize(server.connectionString(TemplateDatabase), QString());
        return true;
    }();
    Q_UNUSED(prepared);
}

} // namespace

TempDatabase::TempDatabase(Engine engine)
    : m_engine(engine)
{
    if (engine == Engine::SQLite) {
        m_path = m_dir.filePath(QStringLiteral("system.sqlite"));
        m_connectionString = QStringLiteral("sqlite:") + m_path;
        DatabaseInitializer::initialize(m_connectionString, QString());
        return;
    }
    PostgresServer* server = PostgresServer::shared();
    if (!server)
        throw std::runtime_error("no PostgreSQL server: " +
                                 PostgresServer::unavailableReason().toStdString());
    prepareTemplate(*server);
    // With the pid, successive objects get distinct names: pid 4242 gives kv_test_4242_1, then
    // kv_test_4242_2.
    static int counter = 0;
    m_databaseName =
        QStringLiteral("kv_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    QString error;
    if (!server->createDatabase(m_databaseName, TemplateDatabase, &error))
        throw std::runtime_error(error.toStdString());
    m_connectionString = server->connectionString(m_databaseName);
}

TempDatabase::~TempDatabase()
{
    // An SQLite database has no name to drop; its file is removed with m_dir.
    if (m_databaseName.isEmpty())
        return;
    if (PostgresServer* server = PostgresServer::shared())
        server->dropDatabase(m_databaseName);
}

} // namespace kv::testing
