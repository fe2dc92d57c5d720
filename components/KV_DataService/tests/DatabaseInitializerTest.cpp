/*
 * Tests that the schema initializer and the kv-db command-line tool create the system tables only
 * in an empty database, with an administrator password taken from KV_ADMIN_PASSWORD or standard
 * input, and refuse otherwise. Engine-parametrized tests run once on SQLite and once on
 * PostgreSQL. runTool starts the tool as a child process with a controlled environment and returns
 * its exit code and merged output. The KvDbTool fixture hands each test an empty data source and
 * drops the PostgreSQL database afterwards. Other tests check a boundary password length, the file
 * modes of a new SQLite file, a timeout against a silent server, refusal of in-memory databases
 * and concurrent inits.
 */
#include "EngineTest.h"

#include <DatabaseInitializer.h>
#include <PasswordHash.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::test {
namespace {

using DatabaseInitializerTest = EngineTest;

// The EngineTest fixture has already created the system tables and one user, so a second
// initialization must fail.
TEST_P(DatabaseInitializerTest, RefusesADatabaseThatHoldsSystemTables)
{
    const Error e =
        errorOf([&] { DatabaseInitializer::initialize(database->connectionString(), QString()); });
    EXPECT_TRUE(e.description().contains("already holds the system table EnumValues"))
        << e.description().toStdString();
    // A count of 1 shows the refused call neither added nor removed users.
    EXPECT_EQ(scalar("SELECT count(*) FROM UserInfo").toLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseInitializerTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

TEST(DatabaseInitializerScripts, EveryEngineHasItsScripts)
{
    for (const char* script : {"sqlite-schema.sql", "postgresql-schema.sql", "seed.sql"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/schema/") + script)) << script;
    // The expected 13 must change together with the initializer's list of system tables.
    EXPECT_EQ(DatabaseInitializer::systemTableNames().size(), 13);
}

/// Runs the kv-db tool built beside this program.
int runTool(const QStringList& arguments, const QByteArray& password, QString* output = nullptr,
            const QByteArray& input = QByteArray())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The parent's own value is removed first so it never reaches the tool; a null password leaves
    // the variable unset, while QByteArray("") sets it to an empty string, and the tests rely on
    // that difference.
    environment.remove(QStringLiteral("KV_ADMIN_PASSWORD"));
    if (!password.isNull())
        environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), QString::fromUtf8(password));
    process.setProcessEnvironment(environment);
    // Merged channels let callers search error messages and normal output in one string.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kv-db"), arguments);
    process.write(input);
    // Closing the write channel gives the tool end of file, so a tool reading a password from
    // standard input stops waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A timeout or a crash returns -1, which can never match the expected exit codes 0, 1 or 2.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class KvDbTool : public ::testing::TestWithParam<Engine>
{
protected:
    /// An empty database of the engine: a file name for SQLite, a new database for
    /// PostgreSQL.
    QString emptyDataSource()
    {
        if (GetParam() == Engine::SQLite)
            return QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("app.sqlite"));
        auto* server = kv::testing::PostgresServer::shared();
        // The process id keeps parallel test processes apart, and dropping first clears what an
        // aborted earlier run left.
        m_database = QStringLiteral("kv_tool_%1").arg(QCoreApplication::applicationPid());
        server->dropDatabase(m_database);
        EXPECT_TRUE(server->createDatabase(m_database));
        return server->connectionString(m_database);
    }

    void TearDown() override
    {
        // m_database is set only on the PostgreSQL path, so SQLite runs skip the drop.
        if (!m_database.isEmpty())
            kv::testing::PostgresServer::shared()->dropDatabase(m_database);
    }

private:
    QTemporaryDir m_dir;
    QString m_database;
};

TEST_P(KvDbTool, InitCreatesTheTablesWithTheAdministratorsPassword)
{
    KV_REQUIRE_ENGINE(GetParam());
    const QString where = emptyDataSource();
    QString output;

    // With no variable the tool exits 1 and names KV_ADMIN_PASSWORD; an empty one also exits 1; an
    // unknown command exits 2.
    EXPECT_EQ(runTool({QStringLiteral("init"), where}, QByteArray(), &output), 1);
    EXPECT_TRUE(output.contains("KV_ADMIN_PASSWORD"));
    EXPECT_EQ(runTool({QStringLiteral("init"), where}, QByteArray(""), &output), 1);
    EXPECT_EQ(runTool({QStringLiteral("create"), where}, "x"), 2);

    ASSERT_EQ(runTool({QStringLiteral("init"), where}, "s3cret P4ss", &output), 0)
        << output.toStdString();
    // The tool must not echo the password it was given.
    EXPECT_FALSE(output.contains("s3cret"));
    DataService service;
    service.setConnectionString(QString(), where);
    // The event types' captions come one per event type, beside the fixed enumerations.
    EXPECT_EQ(
        service.ExecuteSQL("SELECT count(*) FROM EnumValues WHERE EnumName <> 'SystemEventType'")
            ->Fields(0)
            .Value()
            .toLong(),
        19);
    // SystemEventType has one caption per row of its table, so the two counts are compared rather
    // than a fixed number.
    EXPECT_EQ(
        service
            .ExecuteSQL("SELECT count(*) FROM EnumValues WHERE EnumName = "
                        "'SystemEventType'")
            ->Fields(0)
            .Value()
            .toLong(),
        service.ExecuteSQL("SELECT count(*) FROM SystemEventType")->Fields(0).Value().toLong());
    const QString stored =
        service.ExecuteSQL("SELECT PasswordHash FROM UserInfo WHERE Login = 'Administrator'")
            ->Fields(0)
            .Value()
            .toString();
    // The prefix fixes the algorithm and its iteration count; verify then checks the hash against
    // the plaintext.
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$600000$"));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("s3cret P4ss"), stored));

    // Running init on the now-filled database is refused with exit 1.
    EXPECT_EQ(runTool({QStringLiteral("init"), where}, "other", &output), 1);
    EXPECT_TRUE(output.contains("already holds"));
}

TEST_P(KvDbTool, SetPasswordStoresAnExpiredHash)
{
    KV_REQUIRE_ENGINE(GetParam());
    const QString where = emptyDataSource();
    ASSERT_EQ(runTool({QStringLiteral("init"), where}, "first P4ss"), 0);
    DataService service;
    service.setConnectionString(QString(), where);
    // Queried afresh on every call, so each case sees the hash left by its own run.
    const auto stored = [&] {
        return service
            .ExecuteSQL("SELECT PasswordHash, datediff(Day, LastPasswordChangeDateTime, "
                        "getdate()) FROM UserInfo WHERE Login = 'Administrator'")
            ->Fields(0)
            .Value()
            .toString();
    };
    struct Case
    {
        const char* name;
        const char* login;
        QByteArray environment;
        QByteArray input;
        int exitCode;
        const char* said;
        const char* storedPassword;
    };
    // Cases run in order: failing ones keep "first P4ss", each success changes what later cases
    // verify. The lowercase login still matches, and the environment's password wins over "ignored
    // P4ss" on standard input.
    const Case cases[] = {
        {"unknown login", "nobody", "second P4ss", {}, 1, "no user nobody", "first P4ss"},
        {"too short for MinPasswordLength",
         "Administrator",
         "short",
         {},
         1,
         "too short",
         "first P4ss"},
        {"no password anywhere",
         "Administrator",
         QByteArray(),
         {},
         1,
         "KV_ADMIN_PASSWORD",
         "first P4ss"},
        {"from the environment", "administrator", "second P4ss", "ignored P4ss\n", 0,
         "changed at the next login", "second P4ss"},
        {"from standard input", "Administrator", QByteArray(), "third P4ss\n", 0,
         "changed at the next login", "third P4ss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString output;
        EXPECT_EQ(runTool({QStringLiteral("set-password"), where, QLatin1String(c.login)},
                          c.environment, &output, c.input),
                  c.exitCode);
        EXPECT_TRUE(output.contains(QLatin1String(c.said))) << output.toStdString();
        // Every password here except "short" contains "P4ss", so this catches the tool printing
        // any of them.
        EXPECT_FALSE(output.contains("P4ss")) << output.toStdString();
        EXPECT_TRUE(PasswordHash::verify(QLatin1String(c.storedPassword), stored()));
    }
    // Expired: every password age limit has passed.
    EXPECT_GT(service
                  .ExecuteSQL("SELECT datediff(Day, LastPasswordChangeDateTime, getdate()) FROM "
                              "UserInfo WHERE Login = 'Administrator'")
                  ->Fields(0)
                  .Value()
                  .toLong(),
              40000);
}

TEST(KvDbToolSqlite, NothingIsCreatedWithoutAPasswordOrWithOneLongerThanTheLoginTakes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("app.sqlite"));
    // A refused init must not leave a half-created file behind.
    EXPECT_EQ(runTool({QStringLiteral("init"), QStringLiteral("sqlite:") + file}, QByteArray()), 1);
    EXPECT_FALSE(QFile::exists(file));
    QString output;
    // 21 characters is one more than the 20 the message quotes.
    EXPECT_EQ(runTool({QStringLiteral("init"), QStringLiteral("sqlite:") + file},
                      QByteArray(21, 'x'), &output),
              1);
    EXPECT_TRUE(output.contains("at most 20 characters")) << output.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(DatabaseInitializerEmbedded, TheFirstStartTakesOnlyAPasswordTheLoginWindowTakes)
{
    // One longer than the login window's box would lock the administrator out for good.
    const struct
    {
        int length;
        bool created;
    } cases[] = {{PasswordHash::MaxLength, true}, {PasswordHash::MaxLength + 1, false}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("app.sqlite"));
        const QString password(c.length, u'p');
        const Error e =
            errorOf([&] { DatabaseInitializer::createSqliteFileIfMissing(file, password); });
        EXPECT_EQ(QFile::exists(file), c.created) << c.length;
        EXPECT_EQ(e.description().contains("at most 20 characters"), !c.created)
            << e.description().toStdString();
        // Exactly one file after success and none after refusal, so no journal or stray file is
        // left either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.created ? 1 : 0);
    }
}

unsigned modeOf(const QString& path)
{
    struct stat info;
    // Only the permission bits are returned, and 0 when stat fails, so a missing file never passes
    // as 0600.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(KvDbToolSqlite, CreatesAnOwnerOnlyFileAtTheTrimmedPath)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/sub"));
    const QString file = folder + QStringLiteral("/app.sqlite");
    QString output;
    ASSERT_EQ(
        runTool({QStringLiteral("init"), QStringLiteral("sqlite:  ") + file + u' '}, "pw", &output),
        0)
        << output.toStdString();
    EXPECT_EQ(modeOf(file), 0600u);
    // Both created folders are owner-only, not only the innermost.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("new"))), 0700u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("app.sqlite")});
    // The journal of an open database keeps the mode.
    DataService service;
    service.setConnectionString(QString(), QStringLiteral("sqlite:") + file);
    service.ExecuteSQL(QStringLiteral("INSERT INTO RoleInfo (Name) VALUES ('Readers')"));
    // The write-ahead log appears on the first write and must carry the database file's owner-only
    // mode.
    EXPECT_EQ(modeOf(file + QStringLiteral("-wal")), 0600u);
}

TEST(KvDbToolPostgres, AServerThatNeverAnswersTimesOut)
{
    // Accepts the connection and says nothing.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves port 0, so bind takes any free loopback port and getsockname reads
    // back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections on a listening socket, but nothing ever reads or answers,
    // so the tool waits on the handshake.
    ASSERT_EQ(::listen(silent, 4), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    QString output;
    // connect_timeout=2 is why the message below names 2 seconds.
    EXPECT_EQ(runTool({QStringLiteral("init"),
                       QStringLiteral("postgresql://postgres@127.0.0.1:%1/x?connect_timeout=2")
                           .arg(ntohs(address.sin_port))},
                      "pw", &output),
              1);
    ::close(silent);
    // The socket is closed before this check, after the tool has already ended.
    EXPECT_TRUE(output.contains("did not answer within 2 seconds")) << output.toStdString();
}

TEST(KvDbToolSqlite, RefusesADatabaseInMemory)
{
    // The second form, with spaces around ":memory:", must be recognized after trimming as well.
    for (const char* target : {"sqlite::memory:", " sqlite: :memory: "}) {
        QString output;
        EXPECT_EQ(runTool({QStringLiteral("init"), QString::fromUtf8(target)}, "pw", &output), 1)
            << target;
        EXPECT_TRUE(output.contains("in memory")) << output.toStdString();
    }
}

TEST(KvDbToolPostgres, OfConcurrentInitsOneCreatesAndTheOthersFindTheTables)
{
    KV_REQUIRE_ENGINE(Engine::PostgreSQL);
    auto* server = kv::testing::PostgresServer::shared();
    const QString name = QStringLiteral("kv_tool_race_%1").arg(QCoreApplication::applicationPid());
    server->dropDatabase(name);
    ASSERT_TRUE(server->createDatabase(name));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), QStringLiteral("pw"));
    std::vector<std::unique_ptr<QProcess>> processes;
    // All three processes are started before any is waited on, so their inits overlap.
    for (int i = 0; i < 3; ++i) {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/kv-db"),
                       {QStringLiteral("init"), server->connectionString(name)});
    }
    int created = 0;
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(process->readAll());
        if (process->exitCode() == 0) {
            ++created;
            continue;
        }
        EXPECT_TRUE(output.contains("already holds the system table")) << output.toStdString();
    }
    // Exactly one init wins; the others report the existing tables instead of failing some other
    // way.
    EXPECT_EQ(created, 1);
    DataService service;
    service.setConnectionString(QString(), server->connectionString(name));
    // A single user shows the losers added no second administrator.
    EXPECT_EQ(service.ExecuteSQL("SELECT count(*) FROM UserInfo")->Fields(0).Value().toLong(), 1);
    // Closing the recordset and pointing the service at an in-memory database releases its
    // session, because PostgreSQL does not drop a database that still has connections.
    service.ExecuteSQL("SELECT 1")->Close();
    service.setConnectionString(QString(), QStringLiteral("sqlite::memory:"));
    server->dropDatabase(name);
}

INSTANTIATE_TEST_SUITE_P(Engines, KvDbTool, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         engineName);

} // namespace
} // namespace kv::test
