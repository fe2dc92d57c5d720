/*
 * Builds a throwaway copy of the demo application on a fresh database of the parameter's engine
 * for each test, and tears it down again. SetUp clears the process-wide Common, MetaData and
 * DataCache state and copies the demo tree and System.xml into a temporary folder. It points the
 * system values at that folder, connects a DataService to the temporary database and runs the
 * demo's Setup.sql, and only then initialises metadata and enumerations and registers them as
 * services. The helpers send SQL through that same DataService, switch the current user, capture
 * error windows through the scripted dialogs, and rewrite application files before reloading the
 * metadata.
 */
#include "DemoFixture.h"

#include <Common.h>
#include <DataCache.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <TestFiles.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextEdit>

namespace kv::testing {

namespace {} // namespace

// Gives the parameterised suites readable names; any value other than SQLite is named PostgreSQL.
std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

void DemoFixture::SetUp()
{
    // With PostgreSQL selected but no shared server, the test fails when the server is marked as
    // required and is skipped otherwise; FAIL() returns from SetUp, so the skip is not reached
    // after it.
    if (GetParam() == Engine::PostgreSQL && !PostgresServer::shared()) {
        if (PostgresServer::isRequired())
            FAIL() << "PostgreSQL required: " << PostgresServer::unavailableReason().toStdString();
        GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
    }
    // Global state is cleared before anything is configured, so values left by an earlier test
    // cannot leak into this one's system values, metadata or cache.
    Common::resetForTests();
    MetaData::resetForTests();
    DataCache::resetSharedCacheForTests();
    // A temporary folder that could not be created stops the setup here, before any file is
    // copied.
    ASSERT_TRUE(m_dir.isValid());
    // The demo goes into app/, while System.xml goes into start/metadata under the separate folder
    // that StartPath names.
    copyTree(QStringLiteral(KV_DEMO_DIR), applicationPath());
    QDir().mkpath(m_dir.filePath(QStringLiteral("start/metadata")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                            m_dir.filePath(QStringLiteral("start/metadata/System.xml"))));
    Common::setSystemValue(QStringLiteral("ApplicationPath"), applicationPath());
    Common::setSystemValue(QStringLiteral("StartPath"), m_dir.filePath(QStringLiteral("start")));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("FilterTests"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("1"));
    // The data service is connected and the demo's Setup.sql is run before any MetaData object is
    // created and initialised.
    m_database = std::make_unique<TempDatabase>(GetParam());
    m_dataService = std::make_shared<DataService>();
    m_dataService->setConnectionString(QString(), m_database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
    runSetupScript();
    m_metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    m_metaData->LoadEnums();
}

void DemoFixture::TearDown()
{
    // Global state is reset before the members are released, and the members go in reverse order
    // of their creation: metadata, then the data service, then the database.
    Common::resetForTests();
    MetaData::resetForTests();
    DataCache::resetSharedCacheForTests();
    m_metaData.reset();
    m_dataService.reset();
    m_database.reset();
}

QString DemoFixture::applicationPath() const
{
    return m_dir.filePath(QStringLiteral("app"));
}

QString DemoFixture::text(const char* key)
{
    // Looks the key up among the application's system strings, so expectations follow the texts
    // the demo ships.
    return Common::SystemString(QLatin1String(key));
}

void DemoFixture::runSetupScript()
{
    m_dataService->ExecuteScript(
        readTextFile(applicationPath() + QStringLiteral("/database/Setup.sql")));
}

std::shared_ptr<Recordset> DemoFixture::run(const QString& sql,
                                            std::initializer_list<Variant> values)
{
    // Packs the initializer list into a Variant holding a VariantArray, with 0 as its second
    // field, and ExecuteSQL receives it as the values for the ? placeholders.
    return m_dataService->ExecuteSQL(sql, Variant(VariantArray{std::vector<Variant>(values), 0}));
}

Variant DemoFixture::scalar(const QString& sql, std::initializer_list<Variant> values)
{
    const auto rs = run(sql, values);
    // An empty result gives Null instead of reading field 0 of a missing row; the recordset is
    // closed before the value is returned.
    const Variant value = rs->IsEOF() ? Variant::null() : rs->Fields(0).Value();
    rs->Close();
    return value;
}

void DemoFixture::actAs(const QString& login)
{
    // The row is inserted only when the login is missing, so repeated calls for one login keep one
    // row; the ID is read back by a second query, so a newly generated ID is picked up too.
    if (scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"), {login}).isNull())
        if (auto rs = run(QStringLiteral("INSERT INTO UserInfo (Login, PasswordHash, Enabled, "
                                         "AuditEnabled) VALUES (?, '', 1, 1)"),
                          {login}))
            rs->Close();
    Common::setSystemValue(QStringLiteral("CurrentUser"), login);
    Common::setSystemValue(
        QStringLiteral("CurrentUserID"),
        scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"), {login}).toString());
}

void DemoFixture::expectErrorWindow()
{
    // The queued handler copies the text of a txtMessage QTextEdit, if the window has one, into
    // shownErrors and answers the window with 0.
    m_dialogs.queueWindow([this](QWidget& window) {
        if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
            shownErrors.append(message->toPlainText());
        return 0;
    });
}

} // namespace kv::testing

namespace kv::testing {

void DemoFixture::changeApplicationFile(const QString& relativePath, const QString& from,
                                        const QString& to)
{
    // Fails the test when from is absent, so an edit that matches nothing cannot pass unnoticed.
    // Every occurrence is replaced and the file is rewritten as UTF-8, then a new MetaData is
    // initialised and registered so later calls see the edited file.
    const QString path = applicationPath() + QLatin1Char('/') + relativePath;
    QString text = readTextFile(path);
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.replace(from, to).toUtf8());
    file.close();
    m_metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    m_metaData->LoadEnums();
}

} // namespace kv::testing
