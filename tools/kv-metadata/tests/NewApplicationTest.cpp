// kv-metadata new makes an application that checks clean, and kv-db init --application
// creates its tables on an empty database of either engine.

#include <DataService.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <TempDatabase.h>
#include <TestFiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kv::testing::PostgresServer;
using kv::testing::TempDatabase;

struct ToolResult
{
    int exitCode = -1;
    QString output;
};

/// Runs a tool built beside this program.
ToolResult runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every tool started through runTool sees this administrator password in its environment, so
    // no run stops to ask for one.
    environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), QStringLiteral("first-pass-1"));
    process.setProcessEnvironment(environment);
    // Standard output and standard error arrive as one stream, so the tests can search a single
    // string for messages such as "is not empty" or "setup script failed".
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationDirPath() + u'/' + tool, arguments);
    // On a 60-second timeout the default ToolResult comes back, with exit code -1 and empty
    // output, so any assertion on the exit code then fails.
    if (!process.waitForFinished(60000))
        return {};
    // A crashed tool reports -1 rather than its exit code, so a crash never passes as success or
    // as an expected error code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

ToolResult newApplication(const QString& dir, const QString& name)
{
    return runTool(QStringLiteral("kv-metadata"),
                   {QStringLiteral("new"), dir, QStringLiteral("--name"), name});
}

// Without a data source only the application folder is checked; with one, the tool also gets
// `--datasource` for that database.
ToolResult check(const QString& dir, const QString& dataSource = {})
{
    QStringList arguments{QStringLiteral("check"), QStringLiteral("--application"), dir};
    if (!dataSource.isEmpty())
        arguments << QStringLiteral("--datasource") << dataSource;
    return runTool(QStringLiteral("kv-metadata"), arguments);
}

// The statement's first column is converted to text, for example a `count(*)` of three becomes
// "3", and the recordset is closed before the value is returned.
QString scalar(const QString& dataSource, const QString& sql)
{
    kv::DataService service;
    service.setConnectionString(QString(), dataSource);
    const auto rows = service.ExecuteSQL(sql);
    const QString value = rows->Fields(0).Value().toString();
    rows->Close();
    return value;
}

TEST(NewApplication, MakesACompleteFolderThatChecksClean)
{
    QTemporaryDir temp;
    const QString dir = temp.filePath(QStringLiteral("shop"));
    // The ampersand and quotes in the name test escaping, so Localization.xml must hold them as
    // `&amp;` and `&quot;`.
    const ToolResult made = newApplication(dir, QStringLiteral("Tools & \"Parts\""));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    for (const char* file :
         {"metadata/Information.xml", "metadata/Localization.xml", "database/Setup.sql",
          "pictures/Application.ico", "pictures/Splash.bmp"})
        EXPECT_TRUE(QFile::exists(dir + u'/' + QString::fromLatin1(file))) << file;
    EXPECT_TRUE(kv::testing::readTextFile(dir + QStringLiteral("/metadata/Localization.xml"))
                    .contains(QStringLiteral("Value=\"Tools &amp; &quot;Parts&quot;\"")));
    const ToolResult checked = check(dir);
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
    // A clean check means exit code 0 and no output at all, not even warnings.
    EXPECT_EQ(checked.output.toStdString(), "");
}

TEST(NewApplication, RefusesWhatItCannotMake)
{
    QTemporaryDir temp;
    const QString dir = temp.filePath(QStringLiteral("app"));
    ASSERT_EQ(newApplication(dir, QStringLiteral("First")).exitCode, 0);
    const QString information =
        kv::testing::readTextFile(dir + QStringLiteral("/metadata/Information.xml"));

    // Running new a second time on the same folder must fail with code 2 and leave the first
    // application's Information.xml unchanged byte for byte.
    const ToolResult again = newApplication(dir, QStringLiteral("Second"));
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.output.contains(QStringLiteral("is not empty")))
        << again.output.toStdString();
    EXPECT_EQ(kv::testing::readTextFile(dir + QStringLiteral("/metadata/Information.xml")),
              information);

    // A name of only a space is refused with code 2 before anything is written, so the target
    // folder is never created.
    EXPECT_EQ(newApplication(temp.filePath(QStringLiteral("other")), QStringLiteral(" ")).exitCode,
              2);
    EXPECT_FALSE(QDir(temp.filePath(QStringLiteral("other"))).exists());
    // Leaving out `--name` is also an error with code 2.
    EXPECT_EQ(runTool(QStringLiteral("kv-metadata"), {QStringLiteral("new"), dir}).exitCode, 2);
}

class NewApplicationDatabase : public ::testing::TestWithParam<TempDatabase::Engine>
{
protected:
    // SQLite needs no server and leaves m_database empty, which emptyDataSource and TearDown use
    // to tell the engines apart.
    void SetUp() override
    {
        if (GetParam() == TempDatabase::Engine::SQLite)
            return;
        // When no PostgreSQL server is available, the test fails if a server is required and is
        // skipped otherwise.
        if (!PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        // The process id in the name keeps test processes running at the same time apart, and
        // dropping first clears a database left by an earlier run with the same id.
        m_database = QStringLiteral("kv_newapp_%1").arg(QCoreApplication::applicationPid());
        PostgresServer::shared()->dropDatabase(m_database);
        ASSERT_TRUE(PostgresServer::shared()->createDatabase(m_database));
    }

    void TearDown() override
    {
        if (!m_database.isEmpty())
            PostgresServer::shared()->dropDatabase(m_database);
    }

    /// An empty database of the engine.
    QString emptyDataSource() const
    {
        // For SQLite the database file sits in m_dir, so it is removed together with the fixture's
        // temporary folder.
        if (m_database.isEmpty())
            return QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("app.sqlite"));
        return PostgresServer::shared()->connectionString(m_database);
    }

    QTemporaryDir m_dir;
    QString m_database;
};

TEST_P(NewApplicationDatabase, InitRunsTheApplicationsSetupScript)
{
    const QString dir = m_dir.filePath(QStringLiteral("app"));
    ASSERT_EQ(newApplication(dir, QStringLiteral("Contacts")).exitCode, 0);
    const QString dataSource = emptyDataSource();

    const ToolResult init =
        runTool(QStringLiteral("kv-db"),
                {QStringLiteral("init"), dataSource, QStringLiteral("--application"), dir});
    ASSERT_EQ(init.exitCode, 0) << init.output.toStdString();
    // The output names the setup script, which shows the application part of init actually ran.
    EXPECT_TRUE(init.output.contains(QStringLiteral("Setup.sql"))) << init.output.toStdString();

    // The system tables came first: the administrator is there.
    EXPECT_EQ(scalar(dataSource, QStringLiteral("SELECT count(*) FROM UserInfo")),
              QStringLiteral("1"));
    // The generated Setup.sql seeds three ContactKind values and a contact with ID 1, and these
    // queries confirm both reached the database.
    EXPECT_EQ(
        scalar(dataSource,
               QStringLiteral("SELECT count(*) FROM EnumValues WHERE EnumName = 'ContactKind'")),
        QStringLiteral("3"));
    EXPECT_EQ(scalar(dataSource, QStringLiteral("SELECT Name FROM Contact WHERE ID = 1")),
              QStringLiteral("First contact"));
    // The list's statement prepares there and its columns match the class.
    const ToolResult checked = check(dir, dataSource);
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
    EXPECT_EQ(checked.output.toStdString(), "");
}

TEST_P(NewApplicationDatabase, AFailingSetupScriptIsReportedAndKeepsNothingOfIt)
{
    const QString dir = m_dir.filePath(QStringLiteral("app"));
    ASSERT_EQ(newApplication(dir, QStringLiteral("Contacts")).exitCode, 0);
    QFile script(dir + QStringLiteral("/database/Setup.sql"));
    ASSERT_TRUE(script.open(QIODevice::Append));
    // The bad insert goes at the end of the script, so its earlier statements have already run
    // when it fails.
    script.write("\nINSERT INTO [NoSuchTable] VALUES (1);\n");
    script.close();
    const QString dataSource = emptyDataSource();

    const ToolResult init =
        runTool(QStringLiteral("kv-db"),
                {QStringLiteral("init"), dataSource, QStringLiteral("--application"), dir});
    EXPECT_EQ(init.exitCode, 1);
    EXPECT_TRUE(init.output.contains(QStringLiteral("setup script failed")))
        << init.output.toStdString();
    // The administrator created by the system tables survives the failed script, while the
    // script's enum rows do not, so only the setup script's work is undone.
    EXPECT_EQ(scalar(dataSource, QStringLiteral("SELECT count(*) FROM UserInfo")),
              QStringLiteral("1"));
    EXPECT_EQ(
        scalar(dataSource,
               QStringLiteral("SELECT count(*) FROM EnumValues WHERE EnumName = 'ContactKind'")),
        QStringLiteral("0"));
}

TEST_P(NewApplicationDatabase, InitRefusesAFolderThatIsNoApplication)
{
    const QString dataSource = emptyDataSource();
    // m_dir holds no folder made by new, so init must reject it with exit code 1.
    const ToolResult init =
        runTool(QStringLiteral("kv-db"), {QStringLiteral("init"), dataSource,
                                          QStringLiteral("--application"), m_dir.path()});
    EXPECT_EQ(init.exitCode, 1);
    EXPECT_TRUE(init.output.contains(QStringLiteral("no application folder")))
        << init.output.toStdString();
}

// Each TEST_P runs once for SQLite and once for PostgreSQL, and the PostgreSQL runs are skipped or
// fail in SetUp when no server is available.
INSTANTIATE_TEST_SUITE_P(Engines, NewApplicationDatabase,
                         ::testing::Values(TempDatabase::Engine::SQLite,
                                           TempDatabase::Engine::PostgreSQL));

} // namespace
