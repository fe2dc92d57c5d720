#include "EngineTest.h"

#include <DatabaseInitializer.h>
#include <PasswordHash.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace kv::test {
namespace {

using DatabaseInitializerTest = EngineTest;

TEST_P(DatabaseInitializerTest, RefusesADatabaseThatHoldsSystemTables)
{
    const Error e =
        errorOf([&] { DatabaseInitializer::initialize(database->connectionString(), QString()); });
    EXPECT_TRUE(e.description().contains("already holds the system table EnumValues"))
        << e.description().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM UserInfo").toLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseInitializerTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

TEST(DatabaseInitializerScripts, EveryEngineHasItsScripts)
{
    for (const char* script : {"sqlite-schema.sql", "postgresql-schema.sql", "seed.sql"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/schema/") + script)) << script;
    EXPECT_EQ(DatabaseInitializer::systemTableNames().size(), 13);
}

/// Runs the kv-db tool built beside this program.
int runTool(const QStringList& arguments, const QByteArray& password, QString* output = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KV_ADMIN_PASSWORD"));
    if (!password.isNull())
        environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), QString::fromUtf8(password));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kv-db"), arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(KvDbTool, InitCreatesTheTablesWithTheAdministratorsPassword)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("app.sqlite"));
    const QString where = QStringLiteral("sqlite:") + file;
    QString output;

    EXPECT_EQ(runTool({QStringLiteral("init"), where}, QByteArray(), &output), 1);
    EXPECT_TRUE(output.contains("KV_ADMIN_PASSWORD"));
    EXPECT_EQ(runTool({QStringLiteral("init"), where}, QByteArray(""), &output), 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(runTool({QStringLiteral("create"), where}, "x"), 2);

    ASSERT_EQ(runTool({QStringLiteral("init"), where}, "s3cret P4ss", &output), 0)
        << output.toStdString();
    EXPECT_FALSE(output.contains("s3cret"));
    DataService service;
    service.setConnectionString(QString(), where);
    const QString stored =
        service.ExecuteSQL("SELECT PasswordHash FROM UserInfo WHERE Login = 'Administrator'")
            ->Fields(0)
            .Value()
            .toString();
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$600000$"));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("s3cret P4ss"), stored));

    EXPECT_EQ(runTool({QStringLiteral("init"), where}, "other", &output), 1);
    EXPECT_TRUE(output.contains("already holds"));
}

} // namespace
} // namespace kv::test
