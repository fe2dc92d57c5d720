/*
 * Tests DatabaseSetup::Run, which executes the application's setup script (database/Setup.sql,
 * named by the DatabaseSetupScript setting) on the fixture's database. The tests rewrite that file
 * between calls to check several rules. A plain Run executes a script only when its text differs
 * from the last one recorded as run, and When::Always runs it anyway. A failing script throws
 * Error, keeps none of its changes and is tried again next time. A missing setting runs nothing,
 * while a missing file throws. Results are read back through scalar queries and the data service's
 * list recordsets, and the demo is also run on a temporary PostgreSQL database when a shared
 * server exists.
 */
#include "ShellFixture.h"

#include "DatabaseSetup.h"

#include <Common.h>
#include <DataService.h>
#include <MetaData.h>
#include <PostgresServer.h>
#include <Recordset.h>

#include <QFile>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::PostgresServer;
using testing::ShellFixture;
using testing::TempDatabase;

// No setup of its own: the database, metadata, data service and the scalar and applicationFile
// helpers all come from ShellFixture.
class DatabaseSetupTest : public ShellFixture
{};

TEST_F(DatabaseSetupTest, TheDemoScriptCreatesItsTablesAndRowsOnce)
{
    // Run twice over: two programs may both meet a changed script.
    DatabaseSetup::Run();
    // The forced second run repeats the same script, so the seed counts below only hold if a rerun
    // adds no duplicate rows.
    DatabaseSetup::Run(DatabaseSetup::When::Always);

    // Each query returns one value, compared as text: the order sum must print exactly as "27920",
    // with no decimals.
    const struct
    {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT count(*) FROM Customer", "15"},
        {"SELECT count(*) FROM Product", "15"},
        {"SELECT count(*) FROM SalesOrder", "12"},
        {"SELECT count(*) FROM SalesOrderLine", "32"},
        {"SELECT count(*) FROM EnumValues WHERE EnumName = 'OrderStatus'", "4"},
        {"SELECT count(*) FROM EnumValues WHERE EnumName = 'Unit'", "3"},
        {"SELECT Name FROM Customer WHERE ID = 2", "АО «Волжские мельницы»"},
        {"SELECT sum(Quantity * Price) FROM SalesOrderLine WHERE SalesOrder = 1", "27920"},
    };
    // The query is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

/// The demo's lists, read through the data service, hold the seed rows.
void expectDemoListsReadTheSeedRows(MetaData& metaData, DataService& dataService)
{
    const struct
    {
        const char* view;
        const char* basedClass;
        int rows;
    } cases[] = {
        {"CustomerList", "Customer", 15},
        {"ProductList", "Product", 15},
        {"SalesOrderList", "SalesOrder", 12},
        {"CustomerMasterList", "Customer", 15},
    };
    for (const auto& c : cases) {
        // The case's BasedClass is written into the view before it is read, which lets
        // CustomerMasterList be read on Customer just like CustomerList.
        TClassView view = metaData.GetClassViewProperties(QString::fromUtf8(c.view));
        view.BasedClass = Variant(QString::fromUtf8(c.basedClass));
        const auto rs = dataService.GetClassViewRecordset(view, Variant(VariantArray{}), -1);
        int rows = 0;
        // Rows are counted by stepping to EOF, and the recordset is closed before the next view is
        // requested.
        for (; !rs->IsEOF(); rs->MoveNext())
            ++rows;
        rs->Close();
        EXPECT_EQ(rows, c.rows) << c.view;
    }
    // This holds only after LoadEnums, which both callers run after the script has inserted the
    // enum rows.
    EXPECT_EQ(metaData.GetEnumValues(QStringLiteral("OrderStatus")).size(), 4);
}

TEST_F(DatabaseSetupTest, TheDemoListsReadTheSeedRows)
{
    DatabaseSetup::Run();
    // The enum values come from rows the script has just inserted, so they are loaded only now.
    m_metaData->LoadEnums();

    expectDemoListsReadTheSeedRows(*m_metaData, *m_dataService);
}

TEST_F(DatabaseSetupTest, AStartRunsTheScriptOnlyWhenTheDatabaseHasNotRunItAsItReads)
{
    const QString path = applicationFile(QStringLiteral("database/Setup.sql"));
    // The lambda truncates and rewrites the script. An ASSERT inside it returns from the lambda
    // only, not from the test.
    const auto write = [&](const char* script) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
    };
    write("CREATE TABLE IF NOT EXISTS [Runs] ([A] int); INSERT INTO [Runs] VALUES (1);");
    DatabaseSetup::Run();
    // The second plain Run finds this text already recorded and skips it, so the count stays 1.
    DatabaseSetup::Run();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Runs")), "1");

    // Changed by one character: it runs again, once.
    write("CREATE TABLE IF NOT EXISTS [Runs] ([A] int); INSERT INTO [Runs] VALUES (2);");
    // The text now differs by one character, so the script runs once more: 1 + 1 = 2 rows, and the
    // repeated Run adds none.
    DatabaseSetup::Run();
    DatabaseSetup::Run();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Runs")), "2");

    // A failed script is not recorded: the next start tries it again.
    write("INSERT INTO [Runs] VALUES (3); INSERT INTO [NoSuchTable] VALUES (3);");
    // Its first INSERT succeeds before the second one fails. The count of 3 after the next good
    // run (2 + 0 + 1) shows that the insert was not kept.
    EXPECT_THROW(DatabaseSetup::Run(), Error);
    // Clears the errors the failed run collected, so the ErrorCount check at the end starts from
    // zero.
    Common::ClearErrorCollection();
    write("INSERT INTO [Runs] VALUES (3);");
    DatabaseSetup::Run();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Runs")), "3");

    // A run that cannot be recorded still counts as a good start; the next one runs again.
    m_dataService->ExecuteScript(QStringLiteral(
        "DROP TABLE [DatabaseSetupRun]; CREATE TABLE [DatabaseSetupRun] ([Other] int);"));
    // With the record table replaced by one lacking its columns, no run can be recorded. Both runs
    // therefore execute the script, 3 + 1 + 1 = 5 rows, and neither throws or leaves an error.
    write("INSERT INTO [Runs] VALUES (4);");
    EXPECT_NO_THROW(DatabaseSetup::Run());
    EXPECT_NO_THROW(DatabaseSetup::Run());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Runs")), "5");
    EXPECT_EQ(Common::ErrorCount(), 0) << Common::ErrorChainText().toStdString();
}

// Each case writes a different text, so each plain Run executes its script in turn.
TEST_F(DatabaseSetupTest, TheEngineReadsTheScriptAsAWhole)
{
    // Statements sharing a line, a literal that ends a line with ";", a comment holding
    // ";" and a statement without its final ";".
    const struct
    {
        const char* script;
        const char* query;
        const char* expected;
    } cases[] = {
        {"CREATE TABLE IF NOT EXISTS [T1] ([A] varchar(20)); INSERT INTO [T1] VALUES ('x');",
         "SELECT A FROM T1", "x"},
        {"CREATE TABLE IF NOT EXISTS [T2] ([A] varchar(20));\nINSERT INTO [T2] VALUES ('a;\nb');",
         "SELECT A FROM T2", "a;\nb"},
        {"-- a; comment;\nCREATE TABLE IF NOT EXISTS [T3] ([A] int);\nINSERT INTO [T3] VALUES (3)",
         "SELECT A FROM T3", "3"},
    };
    for (const auto& c : cases) {
        QFile file(applicationFile(QStringLiteral("database/Setup.sql")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.script);
        file.close();
        DatabaseSetup::Run();
        // In the second case the expected value keeps the ";" and the newline inside the literal.
        EXPECT_EQ(scalar(QString::fromUtf8(c.query)), QString::fromUtf8(c.expected)) << c.script;
    }
}

TEST_F(DatabaseSetupTest, AFailingScriptChangesNothing)
{
    QFile file(applicationFile(QStringLiteral("database/Setup.sql")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("CREATE TABLE [Kept] ([A] int);\nINSERT INTO [Kept] VALUES (1);\n"
               "INSERT INTO [NoSuchTable] VALUES (2);\n");
    file.close();

    // The script creates a table, inserts a row, then fails on a missing table.
    EXPECT_THROW(DatabaseSetup::Run(), Error);
    Common::ClearErrorCollection();

    // Querying Kept throws, so the CREATE TABLE was undone along with the insert.
    EXPECT_THROW(scalar(QStringLiteral("SELECT count(*) FROM Kept")), Error);
    // No transaction is left open: the next script starts its own.
    m_dataService->ExecuteScript(QStringLiteral("CREATE TABLE [After] ([A] int);"));
    // After exists and is empty, so the following script was committed on its own.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM After")), "0");
}

TEST_F(DatabaseSetupTest, AnApplicationWithoutTheSettingRunsNothing)
{
    // The setting's element is cut out of the application's metadata file.
    replaceIn(applicationFile(QStringLiteral("metadata/Information.xml")),
              QStringLiteral("<Setting Name=\"DatabaseSetupScript\" Value=\"Setup.sql\"/>"),
              QString());
    // The metadata is reloaded so that DatabaseSetup sees the file without the setting.
    reloadMetaData();

    EXPECT_TRUE(DatabaseSetup::ScriptPath().isEmpty());
    EXPECT_NO_THROW(DatabaseSetup::Run());

    EXPECT_EQ(Common::ErrorCount(), 0) << Common::ErrorChainText().toStdString();
    // Customer is absent, which shows that no script ran.
    EXPECT_THROW(scalar(QStringLiteral("SELECT count(*) FROM Customer")), Error);
}

TEST_F(DatabaseSetupTest, AMissingScriptFileIsAnError)
{
    // The setting is still present, but the file it names is gone.
    QFile::remove(applicationFile(QStringLiteral("database/Setup.sql")));

    EXPECT_THROW(DatabaseSetup::Run(), Error);
}

/// The demo on a shared PostgreSQL database of the test cluster.
class DatabaseSetupOnPostgresTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // If the base setup already failed fatally, the PostgreSQL database is not set up.
        if (HasFatalFailure())
            return;
        // With no shared server, the test fails when the server is required and is skipped
        // otherwise.
        if (!PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        m_database = std::make_unique<TempDatabase>(TempDatabase::Engine::PostgreSQL);
        // The fixture's data service is pointed at the new temporary database; the metadata stays
        // as loaded.
        m_dataService->setConnectionString(QString(), m_database->connectionString());
    }
};

TEST_F(DatabaseSetupOnPostgresTest, TheDemoScriptRunsTwiceAndItsListsReadTheRows)
{
    DatabaseSetup::Run();
    DatabaseSetup::Run(DatabaseSetup::When::Always);
    EXPECT_EQ(Common::ErrorCount(), 0) << Common::ErrorChainText().toStdString();
    m_metaData->LoadEnums();

    expectDemoListsReadTheSeedRows(*m_metaData, *m_dataService);
    // Style 104 of convert prints the date as dd.mm.yyyy.
    EXPECT_EQ(scalar(QStringLiteral("SELECT convert(varchar(10), OrderDate, 104) FROM SalesOrder "
                                    "WHERE ID = 2")),
              QStringLiteral("11.03.2024"));

    // A row added without its key gets one from the identity, clear of the seed rows' keys.
    const QString id =
        scalar(QStringLiteral("INSERT INTO Customer (Name) VALUES (N'Новый клиент') RETURNING ID"));
    EXPECT_GE(id.toInt(), 1000);
    // The 15 seed customers plus the one just inserted make 16.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Customer")), QStringLiteral("16"));
}

} // namespace
} // namespace kv
