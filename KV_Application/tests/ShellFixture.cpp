/*
 * Builds a fresh, isolated shell environment for each test and takes it down afterwards. SetUp
 * resets process-wide state, copies the demo application and the start System.xml into a temporary
 * folder, and points the system paths at those copies. It then creates a temporary database and a
 * DataService for it and loads metadata, registering both as services in Common. The helpers let
 * tests edit the copied files, reload metadata, restamp the System checksum or read one SQL value;
 * they need SetUp to have run first.
 */
#include "ShellFixture.h"

#include "ProgramEnd.h"

#include <Checksum.h>
#include <Common.h>
#include <DataService.h>
#include <MetaData.h>
#include <MetaDataCrc.h>
#include <Permissions.h>
#include <Recordset.h>
#include <Security.h>
#include <SecurityHost.h>
#include <TestFiles.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace kv::testing {

// Shared by SetUp and TearDown, so no test sees state left by another; it also clears the
// program-end handler, which captures this fixture.
void resetProcessState()
{
    Common::resetForTests();
    MetaData::resetForTests();
    Security::resetForTests();
    Permissions::resetForTests();
    SecurityHost::setInstance(nullptr);
    ProgramEnd::resetForTests();
    ProgramEnd::setHandler({});
}

void ShellFixture::SetUp()
{
    resetProcessState();
    // Installed after the reset that clears handlers; each program-end call only counts up
    // m_programEnds.
    ProgramEnd::setHandler([this] { ++m_programEnds; });
    ASSERT_TRUE(m_dir.isValid());
    // Tests edit only these copies, never the source trees.
    copyTree(QStringLiteral(KV_DEMO_DIR), m_dir.filePath(QStringLiteral("app")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("start/metadata")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_START_DIR "/metadata/System.xml"), systemXml()));
    Common::setSystemValue(QStringLiteral("ApplicationPath"),
                           m_dir.filePath(QStringLiteral("app")));
    Common::setSystemValue(QStringLiteral("StartPath"), m_dir.filePath(QStringLiteral("start")));
    Common::setSystemValue(QStringLiteral("RegisterName"), QStringLiteral("KVShellTests"));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("KVShellTests"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    // The database must exist before its connection string is handed to the DataService.
    m_database = std::make_unique<TempDatabase>();
    m_dataService = std::make_shared<DataService>();
    m_dataService->setConnectionString(QString(), m_database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
    // Metadata loads last, after the paths and the DataService are registered.
    reloadMetaData();
}

void ShellFixture::TearDown()
{
    resetProcessState();
    // The service is released before the database it connects to.
    m_dataService.reset();
    m_database.reset();
}

void ShellFixture::reloadMetaData()
{
    // A new MetaData object replaces the registered service each time, so edits made to the copied
    // files since the last load take effect.
    m_metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
}

QString ShellFixture::applicationFile(const QString& relativePath) const
{
    return m_dir.filePath(QStringLiteral("app/") + relativePath);
}

QString ShellFixture::systemXml() const
{
    return m_dir.filePath(QStringLiteral("start/metadata/System.xml"));
}

void ShellFixture::replaceIn(const QString& path, const QString& from, const QString& to)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // A pattern that isn't found fails the test instead of rewriting the file unchanged;
    // QString::replace changes every occurrence.
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    // Reopened with Truncate, so the whole edited text replaces the old content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.replace(from, to).toUtf8());
}

void ShellFixture::stampSystemCrc()
{
    // Computes the System checksum of the current file and writes it back, so a System.xml edited
    // by a test carries a matching stamp.
    MetaDataCrc::write(systemXml(),
                       MetaDataCrc::ofFile(systemXml(), Checksum::Kind::System).computed);
}

QString ShellFixture::scalar(const QString& sql)
{
    const std::shared_ptr<Recordset> rs = m_dataService->ExecuteSQL(sql);
    // A null recordset and a query with no rows both give an empty string, which can't be told
    // apart from an empty first value.
    if (!rs || rs->IsEOF())
        return {};
    const QString value = rs->Fields(0).Value().toString();
    rs->Close();
    return value;
}

} // namespace kv::testing
