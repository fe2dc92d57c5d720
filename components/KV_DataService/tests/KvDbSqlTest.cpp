// kv-db sql: one statement of the system's SQL through the data service, from the command
// line, on both engines.

#include "EngineTest.h"

#include <HostileStrings.h>

#include <QCoreApplication>
#include <QProcess>

#include <sqlite3.h>

#include <cstdio>

namespace kv::test {
namespace {

// Outcome of one kv-db run. exitCode stays -1 when the program did not finish within the wait or
// did not exit normally, so a hang or a crash fails every check that expects 0, 1 or 2.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the kv-db program found beside the test executable with the given arguments and waits up to
// 60 seconds. Standard output and error are read only after it finishes and are decoded as UTF-8;
// on a timeout the result keeps empty texts and exitCode -1.
ToolRun kvDb(const QStringList& arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kv-db"), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // An abnormal exit such as a crash leaves exitCode at -1, not a number a test could take for
    // an expected error code.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

// Each test body runs once on a SQLite database and once on a PostgreSQL database, through the
// instantiation at the end of this suite.
class KvDbSql : public EngineTest
{
protected:
    // Puts "sql" and the fixture database's connection string before the statement and its values.
    // For example {"SELECT ?", "5"} runs as kv-db sql <connection> "SELECT ?" 5, with 5 bound to
    // the marker.
    ToolRun sql(const QStringList& statementAndValues)
    {
        return kvDb(QStringList{QStringLiteral("sql"), database->connectionString()} +
                    statementAndValues);
    }
};

// The cases run in order on one table, so each expectation depends on the ones before. The UPDATE
// with [ID] >= 1 changes 2 rows because the first two inserts put IDs 1 and 2 there, and the
// SELECT with [ID] > 5 prints only its header. Rows print as CSV with CRLF line ends: a field
// holding a comma, quote or line break is quoted with its quotes doubled, and a NULL is an empty
// field. A changing statement prints its count with an LF end.
TEST_P(KvDbSql, PrintsRowsAsCsvAndCountsChangedRows)
{
    run("CREATE TABLE [Note] ([ID] int NOT NULL, [Body] nvarchar(max) NULL, [At] datetime NULL)");
    const struct
    {
        QStringList statementAndValues;
        QString out;
    } cases[] = {
        {{"INSERT INTO [Note] ([ID], [Body], [At]) VALUES (?, ?, '2024-02-29 13:05:00')", "1",
          "a, \"b\"\nc"},
         "1 row(s) changed\n"},
        {{"INSERT INTO [Note] ([ID], [Body]) VALUES (2, NULL)"}, "1 row(s) changed\n"},
        {{"SELECT [ID], [Body] AS [Text, quoted], [At] FROM [Note] ORDER BY [ID]"},
         "ID,\"Text, quoted\",At\r\n1,\"a, \"\"b\"\"\nc\",2024-02-29 13:05:00\r\n2,,\r\n"},
        {{"SELECT [ID] FROM [Note] WHERE [ID] > ?", "5"}, "ID\r\n"},
        {{"UPDATE [Note] SET [Body] = ? WHERE [ID] >= ?", "x", "1"}, "2 row(s) changed\n"},
        {{"DELETE FROM [Note] WHERE [ID] = ?", "7"}, "0 row(s) changed\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = sql(c.statementAndValues);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << c.statementAndValues[0].toStdString();
    }
}

// Exact numbers print with the scale of their type, not of the inserted literal. 12.5 in a money
// column prints as 12.5000, the integer 2 in decimal(9,3) as 2.000, and the cast to decimal(5,2)
// keeps its trailing zero as 12.50.
TEST_P(KvDbSql, ExactNumbersKeepTheirScale)
{
    run("CREATE TABLE [Price] ([ID] int NOT NULL, [Amount] money NULL, [Rate] decimal(9,3))");
    run("INSERT INTO [Price] ([ID], [Amount], [Rate]) VALUES (1, 12.5, 2)");
    const ToolRun r = sql({"SELECT cast('12.50' as decimal(5,2)) AS [A], [Amount], [Rate], [ID] "
                           "FROM [Price]"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "A,Amount,Rate,ID\r\n12.50,12.5000,2.000,1\r\n");
}

// Errors reported by the data service exit with 1, and a usage error, here a missing statement,
// exits with 2. In each case the message goes to standard error, matched without regard to case,
// and nothing reaches standard output. The empty message of the unbound-marker case matches any
// error text.
TEST_P(KvDbSql, ErrorsAreTheDataServicesWithANonZeroExit)
{
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"SELECT [Nope] FROM [UserInfo]"}, 1, "Nope"},
        {{"SELECT * FROM [NoSuchTable]"}, 1, "NoSuchTable"},
        {{"SELECT ?"}, 1, ""},
        {{}, 2, "usage"},
    };
    for (const auto& c : cases) {
        const ToolRun r = sql(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message), Qt::CaseInsensitive))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // A data source that cannot be opened also exits with 1, and its error names the file path.
    const ToolRun unreachable = kvDb({"sql", "sqlite:/nonexistent/folder/x.db", "SELECT 1"});
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.err.contains("/nonexistent/folder/x.db"))
        << unreachable.err.toStdString();
}

// --translate-only comes before the data source and makes kv-db print the statement as the engine
// would get it. [Gone] does not exist, so a zero exit shows the statement was never run. TOP 3
// becomes a trailing LIMIT 3, and + between a column and a text becomes ||. The marker becomes ?1
// on SQLite; on PostgreSQL it becomes $1 inside a case-insensitive regular-expression match that
// takes the place of LIKE.
TEST_P(KvDbSql, TranslateOnlyPrintsTheEnginesStatementWithoutRunningIt)
{
    const ToolRun r = kvDb({"sql", "--translate-only", database->connectionString(),
                            "SELECT TOP 3 [Login] + 'x' FROM [Gone] WHERE [Login] LIKE ?"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString expected =
        isPostgres()
            ? QStringLiteral("SELECT \"Login\" || 'x' FROM \"Gone\" WHERE \"Login\" ~* "
                             "kv_likeregex($1) COLLATE \"und-x-icu\" LIMIT 3\n")
            : QStringLiteral("SELECT \"Login\" || 'x' FROM \"Gone\" WHERE \"Login\" LIKE ?1 "
                             "LIMIT 3\n");
    EXPECT_EQ(r.out, expected);
}

// Once the data source has been given, later arguments that look like options are taken as marker
// values: the first two cases store "--translate-only" and "--" in [Body]. A "--" before the data
// source ends the options, and a value given through --param may also start with "--". Each case
// inserts the ID equal to its index plus one, which the check loop uses to find its expected text.
TEST_P(KvDbSql, ValuesThatLookLikeOptionsAreValuesAfterTheDataSource)
{
    run("CREATE TABLE [Note] ([ID] int NOT NULL, [Body] nvarchar(max) NULL)");
    const QString insert = QStringLiteral("INSERT INTO [Note] ([ID], [Body]) VALUES (?, ?)");
    const QString source = database->connectionString();
    const struct
    {
        QStringList arguments;
        QString stored;
    } cases[] = {
        {{"sql", source, insert, "1", "--translate-only"}, "--translate-only"},
        {{"sql", source, insert, "2", "--"}, "--"},
        {{"sql", "--", source, insert, "3", "--param"}, "--param"},
        {{"sql", "--param", "Body=--translate-only", source,
          "INSERT INTO [Note] ([ID], [Body]) VALUES (?, @Body)", "4"},
         "--translate-only"},
    };
    for (const auto& c : cases) {
        const ToolRun r = kvDb(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "1 row(s) changed\n") << c.arguments.join(u' ').toStdString();
    }
    // cases[id - 1] is the case that inserted this ID.
    for (int id = 1; id <= 4; ++id) {
        EXPECT_EQ(scalar("SELECT [Body] FROM [Note] WHERE [ID] = ?", values({id})).toString(),
                  cases[id - 1].stored);
    }
}

// Named markers take their values from --param NAME=VALUE, given as two arguments or as
// --param=NAME=VALUE. The name matches without regard to case, so id=7 fills @ID, and a value
// keeps its commas and @ signs. @@Ids expands the comma-separated 7,8,9 into three IN values while
// ? still takes the positional 0. This gives rows 7 and 8, since 9 was never inserted.
TEST_P(KvDbSql, NamedMarkersTakeParamValuesOrAreRefused)
{
    run("CREATE TABLE [Note] ([ID] int NOT NULL, [Body] nvarchar(max) NULL)");
    const QString source = database->connectionString();
    const ToolRun inserted = kvDb({"sql", "--param", "Body=Ёлка, @x", "--param=id=7", source,
                                   "INSERT INTO [Note] ([ID], [Body]) VALUES (@ID, @Body)"});
    ASSERT_EQ(inserted.exitCode, 0) << inserted.err.toStdString();
    kvDb({"sql", source, "INSERT INTO [Note] ([ID], [Body]) VALUES (8, 'b')"});
    const ToolRun selected = kvDb(
        {"sql", "--param", "Ids=7,8,9", source,
         "SELECT [ID], [Body] FROM [Note] WHERE [ID] IN (@@Ids) AND [ID] > ? ORDER BY [ID]", "0"});
    EXPECT_EQ(selected.out, QString::fromUtf8("ID,Body\r\n7,\"Ёлка, @x\"\r\n8,b\r\n"))
        << selected.err.toStdString();

    // A named marker with no --param and a --param that no marker uses both exit with 1, naming
    // the missing --param or the unused name. A --param without '=' and an unknown option are
    // usage errors that exit with 2.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char* message;
    } refused[] = {
        // A named marker without a value would bind NULL and change nothing visibly.
        {{"sql", source, "DELETE FROM [Note] WHERE [Body] = @Body"}, 1, "--param Body="},
        {{"sql", "--param", "Other=1", source, "SELECT [ID] FROM [Note] WHERE [ID] = @ID"},
         1,
         "--param ID="},
        {{"sql", "--param", "Unused=1", source, "SELECT 1 AS [N]"}, 1, "Unused"},
        {{"sql", "--param", "NoValue", source, "SELECT 1 AS [N]"}, 2, "NAME=VALUE"},
        {{"sql", "--unknown", source, "SELECT 1 AS [N]"}, 2, "--unknown"},
    };
    for (const auto& c : refused) {
        const ToolRun r = kvDb(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // Only rows 7 and 8 are left, so the refused DELETE removed nothing.
    EXPECT_EQ(scalar("SELECT count(*) FROM [Note]").toLong(), 2);
}

// Each hostile text is stored as a positional value and then found by equality. A count of exactly
// 1 needs the stored text to match itself and no earlier text. Reading every text back by ID then
// compares it whole, and [UserInfo] is still expected to hold one row after all the inserts.
TEST_P(KvDbSql, HostileValuesAreStoredVerbatimAndAlterNoStatement)
{
    run("CREATE TABLE [Note] ([ID] int NOT NULL, [Body] nvarchar(max) NULL)");
    const QStringList texts = kv::testing::hostileStrings();
    for (int i = 0; i < texts.size(); ++i) {
        const ToolRun r =
            sql({"INSERT INTO [Note] ([ID], [Body]) VALUES (?, ?)", QString::number(i), texts[i]});
        EXPECT_EQ(r.out, "1 row(s) changed\n") << r.err.toStdString();
        const ToolRun match =
            sql({"SELECT count(*) AS [N] FROM [Note] WHERE [Body] = ?", texts[i]});
        EXPECT_EQ(match.out, "N\r\n1\r\n") << texts[i].left(40).toStdString();
    }
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(scalar("SELECT [Body] FROM [Note] WHERE [ID] = ?", values({i})).toString(),
                  texts[i]);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM [UserInfo]").toLong(), 1);
}

// engineName gives each instance the name of its engine.
INSTANTIATE_TEST_SUITE_P(Engines, KvDbSql, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         engineName);

} // namespace
} // namespace kv::test

namespace kv::test {
namespace {

// Name of the environment variable that carries the SQLite file path to the child. Its presence
// alone puts the holder test into child mode.
const char* const LockFileVariable = "KV_LOCK_HOLDER_FILE";

/// Another program in the middle of writing: inserts a row in an open transaction, says
/// "holding", and commits once a line arrives on its input. Runs only as a child.
TEST(SqliteLockHolder, HoldsTheWriteLock)
{
    // Without the variable, as in a normal run of the suite, the holder test skips itself instead
    // of opening an empty path.
    const QByteArray file = qgetenv(LockFileVariable);
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as a child of the busy test";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. The insert stays uncommitted until the parent
    // asks, so other connections see no new row in the meantime.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO Note (Body) VALUES ('Held')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The flush matters: the parent reads standard output through a pipe and waits for this word,
    // which could otherwise stay in the buffer until the parent times out.
    std::printf("holding\n");
    std::fflush(stdout);
    char line[16];
    // Any line, or a closed input, ends the wait; the commit runs either way.
    if (!std::fgets(line, sizeof line, stdin))
        line[0] = 0;
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Runs this same test executable as a second program, filtered to the holder test, and waits until
// that program holds the write lock. It then checks that a kv-db writer fails with the busy
// message while a kv-db reader still counts 0 committed rows. After the holder commits, the count
// is 1.
TEST(SqliteLockedByAnotherProgram, WritersGetTheBusyErrorAndReadersTheCommittedRows)
{
    kv::testing::TempDatabase database(Engine::SQLite);
    ASSERT_EQ(
        kvDb({"sql", database.connectionString(), "CREATE TABLE [Note] ([Body] varchar(20) NULL)"})
            .exitCode,
        0);
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(LockFileVariable), database.path());
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SqliteLockHolder.HoldsTheWriteLock")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    QByteArray said;
    // Output may arrive in pieces, so it is gathered until the word appears; each wait gives up
    // after 10 seconds.
    while (!said.contains("holding")) {
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << said.data();
        said += holder.readAllStandardOutput();
    }

    const QString count = QStringLiteral("SELECT count(*) AS [N] FROM [Note]");
    const ToolRun writer = kvDb(
        {"sql", database.connectionString(), "INSERT INTO [Note] ([Body]) VALUES ('Waiting')"});
    EXPECT_EQ(writer.exitCode, 1);
    EXPECT_TRUE(writer.err.contains("The database is busy: another program holds its lock"))
        << writer.err.toStdString();
    EXPECT_EQ(kvDb({"sql", database.connectionString(), count}).out, "N\r\n0\r\n");

    // Any line releases the holder, and its zero exit shows that its own COMMIT check passed.
    holder.write("commit\n");
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardOutput().data();
    EXPECT_EQ(kvDb({"sql", database.connectionString(), count}).out, "N\r\n1\r\n");
}

} // namespace
} // namespace kv::test
