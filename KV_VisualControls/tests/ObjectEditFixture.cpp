/*
 * Sets up each edit-panel test with a copy of the demo application in a temporary folder, a fresh
 * database and the global state the panels read. SetUp first resets the shared statics. It then
 * copies the demo tree and the system metadata, points the system values at the copies, opens the
 * database, registers the data service, runs the demo's setup script and loads the metadata.
 * TearDown resets the statics and releases the objects. panel gives tests a shown, active window;
 * scalar and tableText give text views of query results. changeMetaData rewrites the copied
 * metadata and reloads it.
 */
#include "ObjectEditFixture.h"

#include <Common.h>
#include <DataCache.h>
#include <Recordset.h>
#include <TestFiles.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace kv::testing {

namespace {} // namespace

void ObjectEditFixture::SetUp()
{
    // The resets come first, so no registered service or cached data from an earlier test reaches
    // this one.
    Common::resetForTests();
    MetaData::resetForTests();
    DataCache::resetSharedCacheForTests();
    ASSERT_TRUE(m_dir.isValid());
    // The demo is copied so that changeMetaData can rewrite its metadata files without touching
    // the sources.
    copyTree(QStringLiteral(KV_DEMO_DIR), m_dir.filePath(QStringLiteral("app")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("start/metadata")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                            m_dir.filePath(QStringLiteral("start/metadata/System.xml"))));
    Common::setSystemValue(QStringLiteral("ApplicationPath"),
                           m_dir.filePath(QStringLiteral("app")));
    Common::setSystemValue(QStringLiteral("StartPath"), m_dir.filePath(QStringLiteral("start")));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("ObjectEditTests"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("1"));
    // The database and the registered data service must exist before runSetupScript, which runs
    // the demo's Setup.sql through that service.
    m_database = std::make_unique<TempDatabase>(engine());
    m_dataService = std::make_shared<DataService>();
    m_dataService->setConnectionString(QString(), m_database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
    runSetupScript();
    loadMetaData();
}

void ObjectEditFixture::TearDown()
{
    // The statics are reset before the members are released. The database is released last, after
    // the service connected to it.
    Common::resetForTests();
    MetaData::resetForTests();
    DataCache::resetSharedCacheForTests();
    m_metaData.reset();
    m_dataService.reset();
    m_database.reset();
}

void ObjectEditFixture::runSetupScript()
{
    m_dataService->ExecuteScript(
        readTextFile(m_dir.filePath(QStringLiteral("app/database/Setup.sql"))));
}

void ObjectEditFixture::loadMetaData()
{
    // Each call makes a new MetaData, so a reload after changeMetaData reads the rewritten file.
    // It is registered before its enumerations are loaded.
    m_metaData = std::make_shared<MetaData>();
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    m_metaData->LoadEnums();
}

void ObjectEditFixture::changeMetaData(const QString& from, const QString& to)
{
    const QString path = m_dir.filePath(QStringLiteral("app/metadata/Information.xml"));
    QString text = readTextFile(path);
    // Stops the test when the text to replace is absent, rather than running on an unchanged file.
    // replace changes every occurrence of the text, not just the first.
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.replace(from, to).toUtf8());
    file.close();
    loadMetaData();
}

std::unique_ptr<ObjectEdit> ObjectEditFixture::panel(const QString& className)
{
    auto edit = std::make_unique<ObjectEdit>();
    edit->setClassName(className);
    edit->resize(640, 420);
    edit->show();
    // Leaving a control needs the focus to move, which needs an active window.
    edit->activateWindow();
    // An EXPECT rather than an ASSERT, so the panel is still returned when activation times out.
    EXPECT_TRUE(QTest::qWaitForWindowActive(edit.get()));
    return edit;
}

QString ObjectEditFixture::scalar(const QString& sql)
{
    const auto rs = m_dataService->ExecuteSQL(sql);
    QString text;
    // An empty result and a Null first field both give "", so callers cannot tell them apart.
    if (!rs->IsEOF() && !rs->Fields(0).Value().isNull())
        text = rs->Fields(0).Value().toString();
    rs->Close();
    return text;
}

QString ObjectEditFixture::tableText(const QString& table)
{
    const auto rs =
        m_dataService->ExecuteSQL(QStringLiteral("SELECT * FROM [%1] ORDER BY 1").arg(table));
    QString text;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        for (int i = 0; i < rs->FieldCount(); ++i) {
            const Variant value = rs->Fields(i).Value();
            // Every field ends in "|" and every row in a line break, and Null is written as
            // "<null>" so it differs from an empty text. A row with 1, "A" and Null gives
            // "1|A|<null>|\n".
            text += (value.isNull() ? QStringLiteral("<null>") : value.toString()) + u'|';
        }
        text += u'\n';
    }
    rs->Close();
    return text;
}

} // namespace kv::testing
