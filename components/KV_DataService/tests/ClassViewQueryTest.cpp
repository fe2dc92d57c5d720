// The query builder's statements run on both engines against seeded rows: the data service
// must return the columns and rows each statement describes.

#include "EngineTest.h"

#include "Connection.h"
#include "ConnectionString.h"

#include <Checksum.h>
#include <MetaData.h>
#include <MetaDataCrc.h>
#include <QueryBuilderSqlCases.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kv::test {
namespace {

using kv::testing::QueryBuilderSeed;
using kv::testing::QueryBuilderSqlCase;
using kv::testing::QueryBuilderSqlCases;

QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// Copies only the top-level files; subfolders are skipped, and QFile::copy leaves an existing
// target file as it is.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

class ClassViewQueryTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine or a failed base setup leaves nothing to seed.
        if (IsSkipped() || HasFatalFailure())
            return;
        seed();
        publishMetaData();
    }

    void TearDown() override
    {
        // Undoes the metadata state before the base class tears down the engine.
        MetaData::resetForTests();
        EngineTest::TearDown();
    }

    /// Table definitions are the engine's own dialect, so they bypass the translation.
    void seed()
    {
        const auto connection =
            Connection::open(ConnectionString::parse(database->connectionString()));
        for (const char* statement : QueryBuilderSeed)
            connection->executeScript(text(statement));
        connection->close();
    }

    void publishMetaData()
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString data = QStringLiteral(KV_QUERYBUILDER_DATA_DIR);
        // Works on copies inside the temporary folder, so the checksum written below changes the
        // copy, not the shared data folder.
        copyFolder(data + QStringLiteral("/start/metadata"), m_dir.path() + "/start/metadata");
        copyFolder(data + QStringLiteral("/app/metadata"), m_dir.path() + "/app/metadata");
        const QString system = m_dir.path() + QStringLiteral("/start/metadata/System.xml");
        // Recomputes the System checksum of the copied file and stores it, so the copy's recorded
        // checksum matches its contents.
        MetaDataCrc::write(system, MetaDataCrc::ofFile(system, Checksum::Kind::System).computed);
        // Both paths point at the copies, so the MetaData created next loads from there.
        Common::setSystemValue(QStringLiteral("StartPath"), m_dir.path() + "/start");
        Common::setSystemValue(QStringLiteral("ApplicationPath"), m_dir.path() + "/app");
        metaData = std::make_shared<MetaData>();
        // The test and the service share this one MetaData object through the service reference.
        Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    }

    /// The view as the list control hands it over, its filter generated when asked for.
    TClassView preparedView(const QueryBuilderSqlCase& sqlCase)
    {
        // A fresh store per case, so that no case sees another case's generated filter.
        metaData->Initialize();
        metaData->LoadEnums();
        const QString name = text(sqlCase.classViewName);
        TClassView view = metaData->GetClassViewProperties(name);
        view.BasedClass = text(sqlCase.basedClass);
        if (sqlCase.buildFilter) {
            Common::BuildFilterAutomatically(view);
            // The view is read again so it carries the generated filter; BasedClass is set again
            // because the fresh view does not have the earlier assignment.
            view = metaData->GetClassViewProperties(name);
            view.BasedClass = text(sqlCase.basedClass);
        }
        return view;
    }

    std::shared_ptr<Recordset> rowsOf(const QueryBuilderSqlCase& sqlCase, QString& sql)
    {
        TClassView view = preparedView(sqlCase);
        const Variant parameters = kv::testing::queryBuilderParameters(text(sqlCase.parameters));
        // Without filter conditions the service builds and runs the statement, and the SQL it used
        // is read back from the LastSQL system value. With them the statement is built here and
        // run through ExecuteSQL.
        if (!sqlCase.filterConditions) {
            auto rows = service->GetClassViewRecordset(view, parameters, sqlCase.maxRowCount);
            sql = Common::SystemValue(QStringLiteral("LastSQL"));
            return rows;
        }
        sql = Common::BuildQueryByClassView(
            view, parameters, Variant(text(sqlCase.filterConditions)), sqlCase.maxRowCount);
        return service->ExecuteSQL(sql, parameters);
    }

    static QStringList columnsOf(Recordset& rows)
    {
        QStringList columns;
        // Field names in result order, compared joined with '|'.
        for (int i = 0; i < rows.FieldCount(); ++i)
            columns.append(rows.Fields(i).Name());
        return columns;
    }

    std::shared_ptr<MetaData> metaData;

private:
    QTemporaryDir m_dir;
};

TEST_P(ClassViewQueryTest, EveryBuilderStatementReturnsItsColumnsAndRows)
{
    // All cases run in one test; a failing case is reported and the loop goes on.
    for (const QueryBuilderSqlCase& sqlCase : QueryBuilderSqlCases) {
        SCOPED_TRACE(sqlCase.title);
        QString sql;
        std::shared_ptr<Recordset> rows;
        try {
            rows = rowsOf(sqlCase, sql);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what() << "\n" << Common::ErrorChainText().toStdString();
            // Cleared so that the next case's error chain does not include this one's errors.
            Common::ClearErrorCollection();
            continue;
        }
        // Each case checks three things: the exact SQL text, the column names and the row count.
        EXPECT_EQ(sql, text(sqlCase.expectedSql));
        EXPECT_EQ(columnsOf(*rows).join(u'|'), text(sqlCase.expectedColumns));
        EXPECT_EQ(rowCount(rows), sqlCase.expectedRowCount);
    }
}

// Every case runs once per engine; engineName names each instance.
INSTANTIATE_TEST_SUITE_P(Engines, ClassViewQueryTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::test
