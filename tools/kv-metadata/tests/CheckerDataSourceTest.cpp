// The checker with a data source, on both engines: the fixture and the demo check clean on
// databases made by their setup scripts; a missing column and a view that does not
// prepare are reported at their lines.

#include <Common.h>
#include <DataService.h>
#include <PostgresServer.h>
#include <TempDatabase.h>
#include <TestFiles.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kv::testing::TempDatabase;

struct CheckResult
{
    int exitCode = -1;
    QString output;
};

// Each test runs once per engine, against a temporary database made in SetUp and released in
// TearDown.
class CheckerDataSource : public ::testing::TestWithParam<TempDatabase::Engine>
{
protected:
    void SetUp() override
    {
        // Without a shared PostgreSQL server, the PostgreSQL run fails when a server is required
        // and is skipped otherwise.
        if (GetParam() == TempDatabase::Engine::PostgreSQL &&
            !kv::testing::PostgresServer::shared()) {
            if (kv::testing::PostgresServer::isRequired())
                FAIL() << kv::testing::PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << kv::testing::PostgresServer::unavailableReason().toStdString();
        }
        m_database = std::make_unique<TempDatabase>(GetParam());
    }

    void TearDown() override { m_database.reset(); }

    // Builds the tables from a setup script through the framework's data service, so the checker
    // finds what the metadata expects.
    void runSetup(const QString& script)
    {
        auto service = std::make_shared<kv::DataService>();
        service->setConnectionString(QString(), m_database->connectionString());
        service->ExecuteScript(kv::testing::readTextFile(script));
    }

    /// The fixture in a folder of its own, with fault replaced by its fix when given.
    QString fixture(const QString& search = {}, const QString& replace = {})
    {
        const QString dir = m_dir.filePath(QStringLiteral("app"));
        kv::testing::copyTree(QStringLiteral(KV_CHECKER_FIXTURE), dir);
        const QString path = dir + QStringLiteral("/metadata/Information.xml");
        QString text = kv::testing::readTextFile(path);
        // Catches a search text that no longer occurs in the fixture, which would otherwise leave
        // the fixture unchanged and the fault untested.
        EXPECT_TRUE(search.isEmpty() || text.contains(search)) << search.toStdString();
        text.replace(search, replace);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // The edit changes Information.xml, so its checksum is rewritten here; the checker also
        // checks checksums and would otherwise report a stale CRC besides the fault under test.
        run({QStringLiteral("crc"), QStringLiteral("write"), QStringLiteral("--application"), dir});
        return dir;
    }

    CheckResult check(const QString& application)
    {
        return run({QStringLiteral("check"), QStringLiteral("--application"), application,
                    QStringLiteral("--datasource"), m_database->connectionString()});
    }

    static CheckResult run(const QStringList& arguments)
    {
        QProcess process;
        // Warnings and errors reach the test in one stream; the clean tests expect that combined
        // output to be empty.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kv-metadata"),
                      arguments);
        // Waits up to 60 seconds, then takes the exit code and everything printed.
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    std::unique_ptr<TempDatabase> m_database;
    QTemporaryDir m_dir;
};

TEST_P(CheckerDataSource, FixtureChecksClean)
{
    runSetup(QStringLiteral(KV_CHECKER_FIXTURE "/database/Setup.sql"));
    const CheckResult result = check(fixture());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(result.output.toStdString(), "");
}

TEST_P(CheckerDataSource, DemoChecksClean)
{
    runSetup(QStringLiteral(KV_DEMO_DIR "/database/Setup.sql"));
    const CheckResult result = check(QStringLiteral(KV_DEMO_DIR));
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(result.output.toStdString(), "");
}

TEST_P(CheckerDataSource, ReportsEachFaultAtItsLine)
{
    runSetup(QStringLiteral(KV_CHECKER_FIXTURE "/database/Setup.sql"));
    // Each case pairs a text in the fixture's Information.xml and its replacement with part of the
    // expected report, including file and line. The view case ends at "does not prepare: ", so
    // whatever the data source reports after it is not matched.
    const struct
    {
        const char* search;
        const char* replace;
        const char* expected;
    } cases[] = {
        {"Name=\"Email\"", "Name=\"Mail\"",
         "Information.xml:26: error: table 'Customer' has no column for attribute 'Mail'"},
        {"[Ticket].[Subject] As [Subject]\" FromPart=\"FROM [Ticket]\">",
         "[Ticket].[Title] As [Subject]\" FromPart=\"FROM [Ticket]\">",
         "Information.xml:45: error: class view 'TicketList' does not prepare: "},
        {"EnumName=\"TicketStatus\"", "EnumName=\"TicketState\"",
         "Information.xml:36: error: enumeration 'TicketState' has no values in the data "
         "source"},
    };
    // Each case edits the fixture once and expects exit code 1 with its own message somewhere in
    // the output.
    for (const auto& c : cases) {
        const CheckResult result =
            check(fixture(QString::fromUtf8(c.search), QString::fromUtf8(c.replace)));
        EXPECT_EQ(result.exitCode, 1) << c.expected;
        EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.expected)))
            << c.expected << "\n"
            << result.output.toStdString();
    }
}

// Every test above runs for both SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, CheckerDataSource,
                         ::testing::Values(TempDatabase::Engine::SQLite,
                                           TempDatabase::Engine::PostgreSQL));

} // namespace
