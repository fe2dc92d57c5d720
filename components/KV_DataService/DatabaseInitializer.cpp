#include "DatabaseInitializer.h"

#include "Connection.h"
#include "StatementParameters.h"

#include <Error.h>
#include <ErrorTrap.h>
#include <PasswordHash.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace kv {

namespace {

QString script(const QString& name)
{
    QFile file(QStringLiteral(":/schema/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("The database script %1 is missing.").arg(name));
    return QString::fromUtf8(file.readAll());
}

bool tableExists(Connection& connection, const QString& table)
{
    try {
        connection.execute(QStringLiteral("SELECT 1 FROM [%1] WHERE 1 = 0").arg(table),
                           StatementParameters());
        return true;
    } catch (const Error& e) {
        if (e.isDBConnectionError())
            throw;
        return false;
    }
}

void refuseExistingTables(Connection& connection)
{
    for (const QString& table : DatabaseInitializer::systemTableNames()) {
        if (tableExists(connection, table))
            throw Error(
                ErrorNumber::SystemError,
                QStringLiteral("The database already holds the system table %1.").arg(table));
    }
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
    connection->executeScript(QStringLiteral("BEGIN"));
    try {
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
    if (QFileInfo::exists(path))
        return;
    PasswordHash::checkLength(adminPassword);
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("Cannot create the folder %1.").arg(target.absolutePath()));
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
    if (QFile::rename(building, path))
        return;
    QFile::remove(building);
    if (!QFileInfo::exists(path))
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("Cannot create the database %1.").arg(path));
}

} // namespace kv
