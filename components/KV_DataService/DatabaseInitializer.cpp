#include "DatabaseInitializer.h"

#include "Connection.h"
#include "StatementParameters.h"

#include <Error.h>
#include <ErrorTrap.h>
#include <PasswordHash.h>
#include <Recordset.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>

namespace kv {

namespace {

/// The advisory lock that serialises initialisations: "kv-db init" in ASCII.
constexpr qint64 InitializationLockKey = 0x6b762d6462696e69;

QString script(const QString& name)
{
    QFile file(QStringLiteral(":/schema/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("The database script %1 is missing.").arg(name));
    return QString::fromUtf8(file.readAll());
}

/// The tables of the database, lower-cased. Asked of the catalog: a failing statement
/// would end a PostgreSQL transaction.
QSet<QString> existingTables(Connection& connection)
{
    const QString sql = connection.dialect() == SqlDialect::PostgreSQL
                            ? QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE "
                                             "schemaname = current_schema()")
                            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
    QSet<QString> names;
    const auto rs = connection.execute(sql, StatementParameters());
    for (; !rs->IsEOF(); rs->MoveNext())
        names.insert(rs->Fields(0).Value().toString().toLower());
    return names;
}

void refuseExistingTables(Connection& connection)
{
    const QSet<QString> existing = existingTables(connection);
    for (const QString& table : DatabaseInitializer::systemTableNames()) {
        if (existing.contains(table.toLower()))
            throw Error(
                ErrorNumber::SystemError,
                QStringLiteral("The database already holds the system table %1.").arg(table));
    }
}

/// Makes concurrent initialisations of one database wait for each other; the ones that
/// come second find the tables and refuse.
void serialize(Connection& connection)
{
    if (connection.dialect() == SqlDialect::PostgreSQL) {
        connection.executeScript(
            QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(%1)").arg(InitializationLockKey));
        return;
    }
    connection.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
}

void createTables(Connection& connection, const QString& adminPassword)
{
    const bool postgres = connection.dialect() == SqlDialect::PostgreSQL;
    connection.executeScript(script(postgres ? QStringLiteral("postgresql-schema.sql")
                                             : QStringLiteral("sqlite-schema.sql")));
    connection.executeScript(script(QStringLiteral("seed.sql")));
    if (adminPassword.isEmpty())
        return;
    VariantArray values;
    values.items.emplace_back(PasswordHash::hash(adminPassword));
    connection.execute(QStringLiteral("UPDATE [UserInfo] SET [PasswordHash] = ? WHERE [Login] = "
                                      "'Administrator'"),
                       StatementParameters(Variant(std::move(values))));
}

/// An empty file is what a crash or a full disk leaves of a database that was being
/// created: it holds nothing and counts as absent.
bool hasDatabase(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() && (!file.isFile() || file.size() > 0);
}

} // namespace

void DatabaseInitializer::initialize(const QString& connectionString, const QString& adminPassword)
{
    trap(QStringLiteral("DatabaseInitializer::initialize"), [&] {
        PasswordHash::checkLength(adminPassword);
        initializeNow(connectionString, adminPassword);
    });
}

void DatabaseInitializer::createSqliteFileIfMissing(const QString& path,
                                                    const QString& adminPassword)
{
    trap(QStringLiteral("DatabaseInitializer::createSqliteFileIfMissing"),
         [&] { createNow(path, adminPassword); });
}

QStringList DatabaseInitializer::systemTableNames()
{
    return {QStringLiteral("EnumValues"),      QStringLiteral("ObjectLock"),
            QStringLiteral("Permission"),      QStringLiteral("PermissionParameter"),
            QStringLiteral("RoleInfo"),        QStringLiteral("Session"),
            QStringLiteral("SystemEvent"),     QStringLiteral("SystemEventType"),
            QStringLiteral("SystemParameter"), QStringLiteral("UnstructedStorage"),
            QStringLiteral("UserInfo"),        QStringLiteral("UserRoleLink"),
            QStringLiteral("VersionControl")};
}

void DatabaseInitializer::initializeNow(const QString& connectionString,
                                        const QString& adminPassword)
{
    const std::shared_ptr<Connection> connection =
        Connection::open(ConnectionString::parse(connectionString), true);
    refuseExistingTables(*connection);
    serialize(*connection);
    try {
        refuseExistingTables(*connection);
        createTables(*connection, adminPassword);
        connection->executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            connection->executeScript(QStringLiteral("ROLLBACK"));
        } catch (const Error&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

void DatabaseInitializer::createNow(const QString& path, const QString& adminPassword)
{
    if (hasDatabase(path))
        return;
    PasswordHash::checkLength(adminPassword);
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("Cannot create the folder %1.").arg(target.absolutePath()));
    // The application's own data folder: nobody else has any business in it.
    QFile::setPermissions(target.absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Built aside and renamed into place, so that nobody opens a half-made file.
    const QString building = path + QStringLiteral(".%1-%2.building")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QRandomGenerator::global()->generate());
    try {
        initializeNow(QStringLiteral("sqlite:") + building, adminPassword);
    } catch (...) {
        QFile::remove(building);
        throw;
    }
    // Never over a database another process completed meanwhile; over an empty file, yes.
    const bool replaced =
        QFileInfo::exists(path) && !hasDatabase(path) &&
        ::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) == 0;
    if (replaced || QFile::rename(building, path))
        return;
    QFile::remove(building);
    if (!hasDatabase(path))
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("Cannot create the database %1.").arg(path));
}

} // namespace kv
