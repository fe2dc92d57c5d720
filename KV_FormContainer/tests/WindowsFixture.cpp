/*
 * Gives each test a fresh copy of the application. SetUp resets the shared state, copies the demo
 * application and the system metadata into a temporary directory, and points the system values at
 * it. It then creates a temporary database, registers the DataService and FormRefresher services,
 * runs Setup.sql and loads the metadata. The helpers open list windows through a Container, find
 * visible edit windows, run SQL, locate grid rows by object ID, and rewrite Information.xml before
 * reloading the metadata. TearDown deletes the open windows, flushes deferred deletions, resets
 * the shared state and releases the services.
 */
#include "WindowsFixture.h"

#include <Common.h>
#include <Container.h>
#include <DataCache.h>
#include <FlexGrid.h>
#include <FormRefresher.h>
#include <GroupView.h>
#include <Permissions.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <TFormType.h>
#include <TestFiles.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QTextEdit>

namespace kv::testing {

namespace {

// Only visible top-level widgets of type T are returned; hidden or unloaded windows are left out.
template <class T> QList<T*> visibleTopLevel()
{
    QList<T*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible())
            windows << window;
    }
    return windows;
}

} // namespace

void WindowsFixture::SetUp()
{
    // A test on PostgreSQL is skipped when no shared server exists, unless the server is required,
    // in which case the test goes on.
    if (m_engine == TempDatabase::Engine::PostgreSQL && !PostgresServer::shared() &&
        !PostgresServer::isRequired())
        GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
    // The resets clear state left by an earlier test before this one configures its own.
    Common::resetForTests();
    MetaData::resetForTests();
    Permissions::resetForTests();
    DataCache::resetSharedCacheForTests();
    ASSERT_TRUE(m_dir.isValid());
    // The demo application is copied, so changeMetaData edits the copy and never the source tree.
    copyTree(QStringLiteral(KV_DEMO_DIR), m_dir.filePath(QStringLiteral("app")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("start/metadata")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                            m_dir.filePath(QStringLiteral("start/metadata/System.xml"))));
    Common::setSystemValue(QStringLiteral("ApplicationPath"),
                           m_dir.filePath(QStringLiteral("app")));
    Common::setSystemValue(QStringLiteral("StartPath"), m_dir.filePath(QStringLiteral("start")));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("WindowsTests"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("1"));
    // The database is created before the DataService, which needs its connection string.
    m_database = std::make_unique<TempDatabase>(m_engine);
    m_dataService = std::make_shared<DataService>();
    m_dataService->setConnectionString(QString(), m_database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
    Common::setServiceReference(QStringLiteral("FormRefresher"), std::make_shared<FormRefresher>());
    runSetupScript();
    loadMetaData();
}

void WindowsFixture::loadMetaData()
{
    m_metaData = std::make_shared<MetaData>();
    // A failed ASSERT here stops only this helper, not the calling test.
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    m_metaData->LoadEnums();
}

void WindowsFixture::changeMetaData(const QString& from, const QString& to)
{
    const QString path = m_dir.filePath(QStringLiteral("app/metadata/Information.xml"));
    QString text = readTextFile(path);
    // The text must contain the string to replace, so a mistyped change fails instead of doing
    // nothing. replace changes every occurrence.
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.replace(from, to).toUtf8());
    file.close();
    // The metadata is reloaded and registered again, so windows opened afterwards see the change.
    loadMetaData();
}

void WindowsFixture::TearDown()
{
    // Windows are deleted while the services they were opened with still exist, and settle then
    // flushes the pending deferred deletions.
    for (frmDictionary* window : editWindows())
        delete window;
    for (frmDictionaryList* window : visibleTopLevel<frmDictionaryList>())
        delete window;
    settle();
    Common::resetForTests();
    MetaData::resetForTests();
    Permissions::resetForTests();
    DataCache::resetSharedCacheForTests();
    // The services are released in the reverse of the order they were created in.
    m_metaData.reset();
    m_dataService.reset();
    m_database.reset();
}

void WindowsFixture::runSetupScript()
{
    m_dataService->ExecuteScript(
        readTextFile(m_dir.filePath(QStringLiteral("app/database/Setup.sql"))));
}

frmDictionaryList* WindowsFixture::openList(const QString& classViewName, const QString& className)
{
    Container container;
    // A window whose first load is cancelled is gone when OpenForm returns.
    QPointer<frmDictionaryList> window =
        qobject_cast<frmDictionaryList*>(container.GetClassForm(className, int(TFormType::List)));
    window->OpenForm(classViewName, className);
    return window.data();
}

frmDictionary* WindowsFixture::editWindow()
{
    const QList<frmDictionary*> windows = editWindows();
    // Returns the last visible edit window in top-level widget order, or null when there is none.
    return windows.isEmpty() ? nullptr : windows.last();
}

QList<frmDictionary*> WindowsFixture::editWindows()
{
    return visibleTopLevel<frmDictionary>();
}

void WindowsFixture::captureError(QString& text)
{
    // The callback keeps a reference to text, so text must outlive the dialog it captures from.
    m_dialogs.queueWindow([&text](QWidget& window) {
        if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
            text = message->toPlainText();
        return 0;
    });
}

QString WindowsFixture::scalar(const QString& sql)
{
    const auto rs = m_dataService->ExecuteSQL(sql);
    QString text;
    // An empty result set or a NULL first field yields an empty string.
    if (!rs->IsEOF() && !rs->Fields(0).Value().isNull())
        text = rs->Fields(0).Value().toString();
    rs->Close();
    return text;
}

void WindowsFixture::execute(const QString& sql)
{
    if (auto rs = m_dataService->ExecuteSQL(sql))
        rs->Close();
}

int WindowsFixture::rowOf(frmDictionaryList& list, int id)
{
    // The search looks for the ID text in column 1 from row 1, past the header; cell treats a
    // negative row as not found.
    return list.groupView().grid().findRow(QString::number(id), 1, 1);
}

QString WindowsFixture::cell(frmDictionaryList& list, int id, int col)
{
    const int row = rowOf(list, id);
    return row < 0 ? QString() : list.groupView().grid().textMatrix(row, col);
}

void WindowsFixture::settle()
{
    // Only deferred deletions are run, without the rest of the event loop, so windows queued for
    // deletion are gone when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kv::testing
