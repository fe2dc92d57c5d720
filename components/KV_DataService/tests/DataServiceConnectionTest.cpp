/*
 * Tests how DataService connects, fails and recovers. Refused, stopped, restarted and busy
 * databases must each give the right kind of Error. A connection attempt shows a "Connecting"
 * window that can be cancelled. Connection strings resolve from a command-line argument, the
 * environment or a per-user default. The embedded default SQLite file is created once, with
 * restricted permissions. Three helpers make these conditions: ScopedEnvironment sets and restores
 * variables, unusedPort finds a loopback port with no listener, and SilentServer accepts
 * connections without answering. Common is reset before and after each test because tests change
 * its system values and references.
 */
#include "EngineTest.h"

#include <CollectionW.h>
#include <ObjectFactory.h>
#include <PostgresServer.h>
#include <ScriptedDialogs.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::test {
namespace {

/// Sets or clears an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // The old value and whether it existed are captured first, so the destructor can tell an unset
    // variable from an empty one.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        // A null QByteArray, as from QByteArray(), means unset; an empty but non-null value sets
        // the variable to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

int unusedPort()
{
    // The zeroed address has port 0, so bind lets the kernel pick a free port. getsockname reads
    // that port back, and closing the socket leaves nothing listening there, so a connect to it is
    // refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

class DataServiceConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { Common::resetForTests(); }
    void TearDown() override { Common::resetForTests(); }

    // Each call installs a new collection with one entry, so it drops any argument set earlier.
    void setArgument(const QString& name, const QString& value)
    {
        auto arguments = std::make_shared<CollectionW>();
        arguments->Add(Variant(value), Variant(name));
        Common::setSystemReference(QStringLiteral("CommandLineArguments"), arguments);
    }
};

TEST_F(DataServiceConnectionTest, RefusedConnectionsAreConnectionErrors)
{
    QTemporaryDir dir;
    // One unreachable source per engine: an SQLite file in a folder that does not exist, and a
    // PostgreSQL port with no listener.
    const QString unreachable[] = {
        QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("missing/none.sqlite")),
        QStringLiteral("postgresql://postgres@127.0.0.1:%1/none").arg(unusedPort()),
    };
    for (const QString& where : unreachable) {
        DataService service;
        service.setConnectionString(QString(), where);
        // Both ExecuteSQL and TestConnection must report a connection error; TestConnection also
        // names itself as the source.
        const Error executed = errorOf([&] { service.ExecuteSQL(QStringLiteral("SELECT 1")); });
        EXPECT_TRUE(executed.isDBConnectionError()) << executed.description().toStdString();
        const Error tested = errorOf([&] { service.TestConnection(); });
        EXPECT_TRUE(tested.isDBConnectionError()) << where.toStdString();
        EXPECT_EQ(tested.source(), "DataService::TestConnection");
    }
}

// A program on SQLite does not pay for loading the PostgreSQL client and what it brings. The
// check runs in a fresh process: another test of this one may have connected to PostgreSQL.
TEST_F(DataServiceConnectionTest, SqliteWorkLeavesThePostgresClientUnloaded)
{
    // The threadsafe style runs the death test in a freshly started copy of the test binary, where
    // no earlier test has loaded libpq.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kv::testing::TempDatabase database(kv::testing::TempDatabase::Engine::SQLite);
            DataService service;
            service.setConnectionString(QString(), database.connectionString());
            service.ExecuteSQL(QStringLiteral("SELECT count(*) FROM UserInfo"));
            std::_Exit(dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DataServiceConnectionTest, ServerStoppedUnderALiveConnectionIsReachedAgainAfterRestart)
{
    KV_REQUIRE_ENGINE(Engine::PostgreSQL);
    kv::testing::PostgresServer& server = *kv::testing::PostgresServer::shared();
    kv::testing::TempDatabase database(Engine::PostgreSQL);
    DataService service;
    service.setConnectionString(QString(), database.connectionString());
    const QString count = QStringLiteral("SELECT count(*) FROM UserInfo");
    ASSERT_EQ(service.ExecuteSQL(count)->Fields(0).Value().toLong(), 1);

    // With the server down, the first call meets the dropped connection and the second a refused
    // connect; both must be connection errors. After the restart, the same service must work
    // again.
    ASSERT_TRUE(server.stop());
    const Error lost = errorOf([&] { service.ExecuteSQL(count); });
    const Error refused = errorOf([&] { service.ExecuteSQL(count); });
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(lost.isDBConnectionError()) << lost.description().toStdString();
    EXPECT_TRUE(refused.isDBConnectionError()) << refused.description().toStdString();

    EXPECT_EQ(service.ExecuteSQL(count)->Fields(0).Value().toLong(), 1);
    EXPECT_NO_THROW(service.TestConnection());
}

TEST_F(DataServiceConnectionTest, FirstStatementAfterAServerRestartRunsOnANewConnection)
{
    KV_REQUIRE_ENGINE(Engine::PostgreSQL);
    kv::testing::PostgresServer& server = *kv::testing::PostgresServer::shared();
    kv::testing::TempDatabase database(Engine::PostgreSQL);
    DataService service;
    service.setConnectionString(QString(), database.connectionString());
    const QString count = QStringLiteral("SELECT count(*) FROM UserInfo");
    ASSERT_EQ(service.ExecuteSQL(count)->Fields(0).Value().toLong(), 1);

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start());
    // Outside a transaction, the first statement after a restart succeeds without reporting the
    // lost connection.
    EXPECT_EQ(service.ExecuteSQL(count)->Fields(0).Value().toLong(), 1);

    // Inside a transaction the loss is reported: what ran before it is gone.
    service.ExecuteSQL(QStringLiteral("BEGIN TRANSACTION"));
    service.ExecuteSQL(QStringLiteral("INSERT INTO RoleInfo (Name) VALUES ('Lost')"));
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start());
    // Inside a transaction, the loss is an error, and the next statement runs on a new connection
    // where the uncommitted 'Lost' row no longer exists.
    const Error inTransaction = errorOf([&] { service.ExecuteSQL(count); });
    EXPECT_TRUE(inTransaction.isDBConnectionError()) << inTransaction.description().toStdString();
    EXPECT_EQ(service.ExecuteSQL("SELECT count(*) FROM RoleInfo WHERE Name = 'Lost'")
                  ->Fields(0)
                  .Value()
                  .toLong(),
              0);
}

TEST_F(DataServiceConnectionTest, WriteLockHeldPastTheBusyTimeoutIsABusyError)
{
    kv::testing::TempDatabase database(Engine::SQLite);
    DataService service;
    service.setConnectionString(QString(), database.connectionString());
    const QString insert = QStringLiteral("INSERT INTO RoleInfo (Name) VALUES ('Waiting')");
    // Opens the service's connection before the other program takes the lock, so only the INSERT
    // meets the lock.
    service.ExecuteSQL(QStringLiteral("SELECT 1"));

    // Another program in the middle of writing.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.path().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the service's INSERT waits out its
    // busy timeout.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Error busy = errorOf([&] { service.ExecuteSQL(insert); });
    // The lock is released before the checks, so the final INSERT can show that the connection is
    // still usable after a busy error.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(busy.description().contains("database is busy"))
        << busy.description().toStdString();
    EXPECT_FALSE(busy.isDBConnectionError());
    EXPECT_NO_THROW(service.ExecuteSQL(insert));
}

TEST_F(DataServiceConnectionTest, TestConnectionOpensAStaleConnectionAgain)
{
    KV_REQUIRE_ENGINE(Engine::PostgreSQL);
    kv::testing::PostgresServer& server = *kv::testing::PostgresServer::shared();
    kv::testing::TempDatabase database(Engine::PostgreSQL);
    DataService service;
    service.setConnectionString(QString(), database.connectionString());
    service.TestConnection();
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start());
    // TestConnection must reopen the connection the restart made stale rather than fail on it.
    EXPECT_NO_THROW(service.TestConnection());
}

/// A server that accepts connections and never answers.
class SilentServer
{
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    QString connectionString() const
    {
        // connect_timeout=2 is the libpq setting that bounds the wait; a later test expects "2
        // seconds" in the message.
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1/x?connect_timeout=2").arg(m_port);
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST_F(DataServiceConnectionTest, ConnectingShowsAWindowThatCancels)
{
    SilentServer server;
    kv::testing::ScriptedDialogs dialogs;
    QString shownText;
    // The scripted window records its label and clicks Cancel.
    dialogs.queueWindow([&](QWidget& window) {
        shownText = window.findChild<QLabel*>()->text();
        window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        return 0;
    });
    DataService service;
    service.setConnectionString(QString(), server.connectionString());
    QElapsedTimer clock;
    clock.start();
    const Error cancelled = errorOf([&] { service.ExecuteSQL(QStringLiteral("SELECT 1")); });
    // The cancel must end the wait well before the 2-second timeout.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_TRUE(cancelled.isDBConnectionError());
    EXPECT_TRUE(cancelled.description().contains("was cancelled"))
        << cancelled.description().toStdString();
    // Exactly one window, "Connecting", is shown, and its label names the host.
    EXPECT_EQ(dialogs.windows(), QStringList{QStringLiteral("Connecting")});
    EXPECT_TRUE(shownText.contains(QStringLiteral("127.0.0.1"))) << shownText.toStdString();
}

TEST_F(DataServiceConnectionTest, ConnectingKeepsTheWindowsAliveUntilTheTimeout)
{
    SilentServer server;
    kv::testing::ScriptedDialogs dialogs;
    int ticks = 0;
    // Keeps the window open in its own event loop until the dialog finishes, counting 100 ms timer
    // ticks meanwhile.
    dialogs.queueWindow([&](QWidget& window) {
        // The user's view of it: events keep flowing while the window waits.
        auto& dialog = static_cast<QDialog&>(window);
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(100);
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return dialog.result();
    });
    DataService service;
    service.setConnectionString(QString(), server.connectionString());
    const Error timedOut = errorOf([&] { service.TestConnection(); });
    EXPECT_TRUE(timedOut.isDBConnectionError());
    EXPECT_TRUE(timedOut.description().contains("did not answer within 2 seconds"))
        << timedOut.description().toStdString();
    // At least 5 ticks means events kept flowing for half a second or more while the connection
    // waited for its timeout.
    EXPECT_GE(ticks, 5);
}

TEST_F(DataServiceConnectionTest, DataSourcesResolveFromArgumentEnvironmentOrDefault)
{
    // Both variables are cleared so that the default comes from RegisterName.
    const ScopedEnvironment noDefault("KV_DATA_SOURCE", QByteArray());
    const ScopedEnvironment noNamed("KV_DATA_SOURCE_MY_REPORTS", QByteArray());
    DataService service;
    Common::setSystemValue(QStringLiteral("RegisterName"), Variant("../Demo/App"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A register name with path characters is expected to become "_._Demo_App" in both the folder
    // name and the file name.
    EXPECT_EQ(service.connectionString(),
              QStringLiteral("sqlite:") + data + QStringLiteral("/_._Demo_App/_._Demo_App.sqlite"));
    Common::setSystemValue(QStringLiteral("RegisterName"), Variant(""));
    // An empty register name falls back to KV_Application.
    EXPECT_TRUE(service.connectionString().endsWith("/KV_Application/KV_Application.sqlite"));
    {
        const ScopedEnvironment fromEnvironment("KV_DATA_SOURCE", "sqlite:/from/env.sqlite");
        // The environment overrides the default, the argument overrides the environment, and a
        // password comes back as "*****".
        EXPECT_EQ(service.connectionString(), "sqlite:/from/env.sqlite");
        setArgument(QStringLiteral("DataSource"), QStringLiteral("postgresql://u:secret@h:5/db"));
        EXPECT_EQ(service.connectionString(), "postgresql://u:*****@h:5/db");
    }
    // A named source with no setting is an error that names the source.
    EXPECT_TRUE(errorOf([&] { service.connectionString(QStringLiteral("My Reports")); })
                    .description()
                    .contains("My Reports"));
    {
        const ScopedEnvironment named("KV_DATA_SOURCE_MY_REPORTS", "sqlite:/reports.sqlite");
        // The name "My Reports" is looked up in KV_DATA_SOURCE_MY_REPORTS.
        EXPECT_EQ(service.connectionString(QStringLiteral("My Reports")), "sqlite:/reports.sqlite");
    }
    // Replaces the DataSource argument set above; the "DataSource.<name>" argument must match the
    // name regardless of case.
    setArgument(QStringLiteral("DataSource.My Reports"), QStringLiteral("sqlite:/arg.sqlite"));
    EXPECT_EQ(service.connectionString(QStringLiteral("my reports")), "sqlite:/arg.sqlite");
    // An unsupported scheme is refused with a non-empty description.
    EXPECT_FALSE(errorOf([&] { service.setConnectionString({}, QStringLiteral("odbc:x")); })
                     .description()
                     .isEmpty());
}

TEST_F(DataServiceConnectionTest, EmbeddedDefaultIsCreatedOnceWithTheSystemTables)
{
    const ScopedEnvironment noDefault("KV_DATA_SOURCE", QByteArray());
    const ScopedEnvironment noPassword("KV_ADMIN_PASSWORD", QByteArray());
    // The process id in the name keeps parallel runs apart; the folder is removed before and after
    // the test.
    const QString name = QStringLiteral("KvDataServiceTest%1").arg(::getpid());
    Common::setSystemValue(QStringLiteral("RegisterName"), Variant(name));
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + name;
    QDir(folder).removeRecursively();
    {
        DataService service;
        service.InitializeService();
        ASSERT_TRUE(QFile::exists(folder + u'/' + name + QStringLiteral(".sqlite")));
        service.ExecuteSQL(QStringLiteral("INSERT INTO RoleInfo (Name) VALUES ('Kept')"));
        // With KV_ADMIN_PASSWORD unset, the seeded user's PasswordHash is expected to be empty.
        EXPECT_EQ(
            service.ExecuteSQL("SELECT PasswordHash FROM UserInfo")->Fields(0).Value().toString(),
            QString());
    }
    // The file holds password hashes.
    const QString file = folder + u'/' + name + QStringLiteral(".sqlite");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The file must be readable by its owner only (0600), and its folder 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second service must reuse the file: the 'Kept' row is still there.
    DataService again;
    again.InitializeService();
    EXPECT_EQ(again.ExecuteSQL("SELECT count(*) FROM RoleInfo WHERE Name = 'Kept'")
                  ->Fields(0)
                  .Value()
                  .toLong(),
              1);
    // No ".building" file may be left in the folder once creation is done.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter(".building").size(), 0);
    QDir(folder).removeRecursively();
}

TEST_F(DataServiceConnectionTest, EmbeddedDefaultDeletedWhileRunningIsNotMadeAgain)
{
    const ScopedEnvironment noDefault("KV_DATA_SOURCE", QByteArray());
    const ScopedEnvironment noPassword("KV_ADMIN_PASSWORD", QByteArray());
    const QString name = QStringLiteral("KvDataServiceGone%1").arg(::getpid());
    Common::setSystemValue(QStringLiteral("RegisterName"), Variant(name));
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + name;
    const QString file = folder + u'/' + name + QStringLiteral(".sqlite");
    QDir(folder).removeRecursively();
    DataService service;
    service.InitializeService();
    service.ExecuteSQL(QStringLiteral("INSERT INTO RoleInfo (Name) VALUES ('Kept')"));

    // The file is deleted while the service is still connected to it.
    ASSERT_TRUE(QFile::remove(file));
    const Error gone = errorOf(
        [&] { service.ExecuteSQL(QStringLiteral("INSERT INTO RoleInfo (Name) VALUES ('Lost')")); });
    EXPECT_TRUE(gone.isDBConnectionError()) << gone.description().toStdString();
    // The error must be a connection error that names the missing file's path.
    EXPECT_TRUE(gone.description().contains(file)) << gone.description().toStdString();
    // An empty database in its place would take the next saves and lose every user.
    EXPECT_FALSE(QFile::exists(file));
    QDir(folder).removeRecursively();
}

TEST_F(DataServiceConnectionTest, EmptyEmbeddedDatabaseFileIsCreatedAfresh)
{
    const ScopedEnvironment noDefault("KV_DATA_SOURCE", QByteArray());
    const QString name = QStringLiteral("KvDataServiceEmpty%1").arg(::getpid());
    Common::setSystemValue(QStringLiteral("RegisterName"), Variant(name));
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + name;
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile empty(folder + u'/' + name + QStringLiteral(".sqlite"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    DataService service;
    service.InitializeService();
    // A zero-length file counts as no database and is built afresh, with its one UserInfo row.
    EXPECT_EQ(service.ExecuteSQL("SELECT count(*) FROM UserInfo")->Fields(0).Value().toLong(), 1);
    QDir(folder).removeRecursively();
}

TEST_F(DataServiceConnectionTest, RegisteredUnderItsProgId)
{
    // Created from its ProgID string, the object must implement IDataService.
    const auto created = ObjectFactory::create(QStringLiteral("KV_DataService.DataService"));
    EXPECT_TRUE(std::dynamic_pointer_cast<IDataService>(created));
}

} // namespace
} // namespace kv::test
