/*
 * Checks SystemTables::Check on each engine: a fresh database passes, while missing required rows,
 * a dropped or unreadable table, or an unreachable data source make it throw an error whose chain
 * names the table and the functions passed through. The fixture registers a metadata stub under
 * MetaData and the test's service under DataService, and the stub turns every message key into its
 * text in angle brackets, so expected messages can be compared literally.
 */
#include "EngineTest.h"

#include <IMetaData.h>
#include <SystemTables.h>

#include <QObject>

namespace kv::test {
namespace {

/// Metadata whose strings are their keys in angle brackets.
class KeyStrings : public QObject, public IMetaData
{
public:
    QString GetSetting(const QString&, const QString&, const QString&) override { return {}; }
    // For example the key ErrorMessageSystemTableIsEmpty gives <ErrorMessageSystemTableIsEmpty>,
    // the form the expected texts below are written in.
    QString GetString(const QString& key) override { return u'<' + key + u'>'; }
    TClassView GetClassViewProperties(const QString&) override { return {}; }
    QString GetClassViewXML(const QString&) override { return {}; }
};

class SystemTablesTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped or fatally failed base setup leaves nothing to register, so the fixture stops
        // there.
        if (IsSkipped() || HasFatalFailure())
            return;
        Common::setServiceReference(QStringLiteral("MetaData"), std::make_shared<KeyStrings>());
        Common::setServiceReference(QStringLiteral("DataService"), service);
    }
};

TEST_P(SystemTablesTest, FreshDatabasePasses)
{
    EXPECT_NO_THROW(SystemTables::Check());
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_P(SystemTablesTest, RefusalsNameTheTableAndTheSources)
{
    // Each case holds a trace label, the SQL that breaks one system table, and the first line
    // expected in the error chain.
    struct Case
    {
        const char* name;
        const char* change;
        const char* firstRecord;
    };
    const Case cases[] = {
        {"16 enumeration values",
         "DELETE FROM EnumValues WHERE EnumName = 'UserAuthentication' OR (EnumName = "
         "'AccessType' AND ID = 1)",
         "D: <ErrorMessageSystemTableIsEmpty>EnumValues"},
        {"20 event types",
         "DELETE FROM SystemEventType WHERE Name IN ('ApplicationEvent', 'SetPassword')",
         "D: <ErrorMessageSystemTableIsEmpty>SystemEventType"},
        {"no unstructured storage", "DROP TABLE UnstructedStorage",
         "D: <ErrorMessageSystemTableNotFound>UnstructedStorage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case, with the service pointed at it, keeps one case's deleted rows
        // or dropped table from affecting the next.
        database = std::make_unique<kv::testing::TempDatabase>(GetParam());
        service->setConnectionString(QString(), database->connectionString());
        service->ExecuteSQL(QString::fromUtf8(c.change));
        Common::ClearErrorCollection();
        const Error e = errorOf([] { SystemTables::Check(); });
        // Even for a table that exists but is empty, the thrown error carries the not-found
        // message; the empty-table text appears only in the chain's first record.
        EXPECT_EQ(e.description(), "<ErrorMessageSystemTableNotFound>");
        EXPECT_EQ(e.source(), "GlobalFunctions::prv_ChecAllSystemTables");
        const QStringList chain = Common::ErrorChainText().split(QStringLiteral("\r\n"));
        ASSERT_GE(chain.size(), 4) << Common::ErrorChainText().toStdString();
        EXPECT_EQ(chain[0], QString::fromUtf8(c.firstRecord));
        EXPECT_EQ(chain[1], "S:  GlobalFunctions::CheckSystemTable");
        EXPECT_EQ(chain.back(), "S:  GlobalFunctions::prv_ChecAllSystemTables");
        // The engine's own failure of a missing table is not kept.
        EXPECT_EQ(Common::ErrorCount(), 2);
    }
}

TEST_P(SystemTablesTest, AFailureOtherThanAMissingTableKeepsTheEnginesWords)
{
    // A table that exists but cannot be read, as a damaged one.
    run("DROP TABLE UnstructedStorage");
    // The view exists but fails when read: on PostgreSQL the count of RoleInfo rows with ID below
    // 0 is expected to be 0, giving division by zero; on SQLite -9223372036854775807 - 1 is the
    // smallest 64-bit integer, whose absolute value overflows.
    run(isPostgres()
            ? "CREATE VIEW UnstructedStorage AS SELECT 1 AS x WHERE 1 / (SELECT count(*) FROM "
              "RoleInfo WHERE ID < 0) = 1"
            : "CREATE VIEW UnstructedStorage AS SELECT 1 AS x WHERE "
              "abs(-9223372036854775807 - 1) > 0");
    Common::ClearErrorCollection();
    const Error e = errorOf([] { SystemTables::Check(); });
    EXPECT_EQ(e.source(), "GlobalFunctions::prv_ChecAllSystemTables");
    const QString chain = Common::ErrorChainText();
    EXPECT_TRUE(chain.startsWith(isPostgres() ? "D: division by zero" : "D: integer overflow"))
        << chain.toStdString();
    EXPECT_TRUE(chain.contains("D:  <ErrorMessageSystemTableNotFound>UnstructedStorage"))
        << chain.toStdString();
}

TEST_P(SystemTablesTest, UnreachableDataSourceFailsTheCheck)
{
    // No folder exists at this path, so the connection cannot open and the chain must show the
    // connection test's failure.
    service->setConnectionString(QString(), QStringLiteral("sqlite:/nonexistent/folder/x.sqlite"));
    const Error e = errorOf([] { SystemTables::Check(); });
    EXPECT_EQ(e.source(), "GlobalFunctions::prv_ChecAllSystemTables");
    EXPECT_TRUE(Common::ErrorChainText().contains("DataService::TestConnection"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SystemTablesTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::test
