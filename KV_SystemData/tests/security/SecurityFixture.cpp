/*
 * Implements the engine-parameterised fixture the security tests share. SetUp skips, or fails when
 * PostgreSQL is required, if that engine is wanted but absent. It then resets the library
 * singletons and builds a throwaway metadata folder. Next it opens a fresh temporary database
 * behind a DataService registered as "DataService", and queues handlers for message windows.
 * TearDown resets again and drops the service before the database. The helpers run parameterised
 * SQL through that service, add users, roles and links, and set the current user, so they are
 * usable only after SetUp succeeded.
 */
#include "SecurityFixture.h"

#include <Common.h>
#include <DataService.h>
#include <MetaData.h>
#include <ObjectLock.h>
#include <OleDate.h>
#include <PasswordHash.h>
#include <Permissions.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <Security.h>

#include <QDir>
#include <QFile>
#include <QTextEdit>
#include <QWidget>

namespace kv::testing {

namespace {

/// Enough for every test: the windows that are not shown stay queued.
constexpr int CapturedWindows = 40;

/// Cheap hashes keep the tests fast; verification reads the count from the hash.
constexpr int TestIterations = 1000;

// Parent folders are made first. A failed open records a fatal failure and returns from this
// helper only.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Packs the values into one Variant array, the form ExecuteSQL takes its parameters in.
Variant valuesOf(std::initializer_list<Variant> values)
{
    return Variant(VariantArray{std::vector<Variant>(values), 0});
}

} // namespace

std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    // Any engine other than SQLite is named PostgreSQL.
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

void SecurityFixture::SetUp()
{
    if (isPostgres() && !PostgresServer::shared()) {
        // FAIL returns at once, so the skip below runs only when PostgreSQL is optional.
        if (PostgresServer::isRequired())
            FAIL() << "PostgreSQL required: " << PostgresServer::unavailableReason().toStdString();
        GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
    }
    // Singletons are reset before the metadata and the database are made, so no state from an
    // earlier test remains.
    Common::resetForTests();
    MetaData::resetForTests();
    Security::resetForTests();
    Permissions::resetForTests();
    ObjectLock::resetForTests();
    prepareMetaData();
    database = std::make_unique<TempDatabase>(GetParam());
    dataService = std::make_shared<DataService>();
    dataService->setConnectionString(QString(), database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), dataService);
    Common::setSystemValue(QStringLiteral("Version"), QStringLiteral("1.4"));
    Common::setSystemValue(QStringLiteral("Build"), QStringLiteral("77"));
    // Queues 40 handlers. Each records a message window's text and the current error chain, and
    // passes any other window to otherWindow, or returns 0 when that is unset.
    for (int i = 0; i < CapturedWindows; ++i)
        dialogs.queueWindow([this](QWidget& window) {
            if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))) {
                shownMessages.append(message->toPlainText());
                shownChains.append(Common::ErrorChainText());
                return 0;
            }
            return otherWindow ? otherWindow(window) : 0;
        });
}

void SecurityFixture::TearDown()
{
    // Common is reset before the service pointer, dropping its registered reference, so
    // dataService.reset() releases the service before the database goes.
    Common::resetForTests();
    MetaData::resetForTests();
    Security::resetForTests();
    Permissions::resetForTests();
    ObjectLock::resetForTests();
    dataService.reset();
    database.reset();
}

QByteArray SecurityFixture::informationXml() const
{
    // Minimal application metadata: empty classes, views and reports, and a default menu.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaStorage><Settings>"
           "<Setting Name=\"CRC\" Value=\"\"/></Settings><Strings/><Menus><Menu "
           "Name=\"Default\"/></Menus><Classes/>"
           "<ClassViews/><Reports/><PrintForms/></MetaStorage>\n";
}

void SecurityFixture::prepareMetaData()
{
    // The temporary folder must exist, since both metadata folders live in it.
    ASSERT_TRUE(m_dir.isValid());
    const QString start = m_dir.filePath(QStringLiteral("start"));
    const QString application = m_dir.filePath(QStringLiteral("app"));
    QDir().mkpath(start + QStringLiteral("/metadata"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KV_SYSTEM_XML), start + QStringLiteral("/metadata/System.xml")));
    writeFile(application + QStringLiteral("/metadata/Information.xml"), informationXml());
    writeFile(application + QStringLiteral("/metadata/Localization.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaStorage/>\n");
    // The paths and title are set as system values before Initialize is called.
    Common::setSystemValue(QStringLiteral("StartPath"), start);
    Common::setSystemValue(QStringLiteral("ApplicationPath"), application);
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("SecurityTests"));
    metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), metaData);
}

std::shared_ptr<Recordset> SecurityFixture::run(const QString& sql,
                                                std::initializer_list<Variant> values)
{
    return dataService->ExecuteSQL(sql, valuesOf(values));
}

Variant SecurityFixture::scalar(const QString& sql, std::initializer_list<Variant> values)
{
    const std::shared_ptr<Recordset> rs = run(sql, values);
    // Returns null when there is no result set or no row; otherwise the first column of the first
    // row.
    if (!rs || rs->IsEOF())
        return Variant::null();
    const Variant value = rs->Fields(0).Value();
    rs->Close();
    return value;
}

int SecurityFixture::count(const QString& sql, std::initializer_list<Variant> values)
{
    const std::shared_ptr<Recordset> rs = run(sql, values);
    int rows = 0;
    // Walks the rows to count them, treating a missing result set as zero.
    for (; rs && !rs->IsEOF(); rs->MoveNext())
        ++rows;
    return rows;
}

std::int32_t SecurityFixture::addUser(const QString& login, const QString& password)
{
    return addUser(login, password, UserRow{});
}

std::int32_t SecurityFixture::addUser(const QString& login, const QString& password,
                                      const UserRow& row)
{
    // With passwordAgeDays set, the last change is dated that many days back (7 gives a week ago);
    // without it the column is null.
    const Variant changed = row.passwordAgeDays
                                ? date(QDateTime::currentDateTime().addDays(-*row.passwordAgeDays))
                                : Variant::null();
    // Hashed with the low test count; verification reads the count from the stored text.
    run(QStringLiteral("INSERT INTO UserInfo (Login, PasswordHash, Enabled, AuditEnabled, "
                       "LastPasswordChangeDateTime) VALUES (?, ?, ?, ?, ?)"),
        {login, PasswordHash::hash(password, TestIterations), row.enabled ? 1 : 0,
         row.auditEnabled ? 1 : 0, changed});
    // The ID is looked up by login, so logins within a test must be unique.
    return scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"), {login}).toLong();
}

std::int32_t SecurityFixture::addRole(const QString& name, bool enabled, bool permissionsControl)
{
    run(QStringLiteral("INSERT INTO RoleInfo (Name, Enabled, PermissionsControl) VALUES (?, ?, ?)"),
        {name, enabled ? 1 : 0, permissionsControl ? 1 : 0});
    // The ID is found by name, so role names within a test must be unique.
    return scalar(QStringLiteral("SELECT ID FROM RoleInfo WHERE Name = ?"), {name}).toLong();
}

void SecurityFixture::addToRole(std::int32_t user, std::int32_t role, bool enabled)
{
    run(QStringLiteral("INSERT INTO UserRoleLink ([User], Role, Enabled) VALUES (?, ?, ?)"),
        {user, role, enabled ? 1 : 0});
}

void SecurityFixture::setParameter(const QString& name, const QString& value)
{
    run(QStringLiteral("UPDATE SystemParameter SET Value = ? WHERE Name = ?"), {value, name});
}

void SecurityFixture::actAs(const QString& login)
{
    // Sets both the login and the ID. An unknown login gives a null ID.
    Common::setSystemValue(QStringLiteral("CurrentUser"), login);
    Common::setSystemValue(
        QStringLiteral("CurrentUserID"),
        scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"), {login}));
}

Variant SecurityFixture::date(const QDateTime& dateTime)
{
    // Stores the time as an OLE date, as the date columns take it.
    return Variant::fromDate(toOleDate(dateTime));
}

QString SecurityFixture::text(const char* key)
{
    // Reads a system string by key, for comparing against localised messages.
    return Common::SystemString(QString::fromUtf8(key));
}

} // namespace kv::testing
