#pragma once

#include <DataService.h>
#include <MetaData.h>
#include <ScriptedDialogs.h>
#include <TempDatabase.h>
#include <TempSettings.h>

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kv {

class frmDictionary;
class frmDictionaryList;

namespace testing {

/// The demo application on a fresh database (SQLite unless a test asks for PostgreSQL):
/// its tables and rows, metadata and enumerations, the form refresher, Administrator as
/// the current user, dialogs answered from a script. Windows left open are closed at the
/// end.
class WindowsFixture : public ::testing::Test
{
protected:
    WindowsFixture() = default;
    void SetUp() override;
    void TearDown() override;

    /// A list window opened through the container, as the navigation tree opens it;
    /// nullptr when it closed at once.
    frmDictionaryList* openList(const QString& classViewName, const QString& className);
    /// The edit window shown last; nullptr when none is open.
    static frmDictionary* editWindow();
    static QList<frmDictionary*> editWindows();
    /// The text of the error window shown next, read when it appears.
    void captureError(QString& text);
    /// The first column of the first row; "" when there is none or it is Null.
    QString scalar(const QString& sql);
    void execute(const QString& sql);
    /// The grid row of an object in a list; -1 when it has none.
    static int rowOf(frmDictionaryList& list, int id);
    static QString cell(frmDictionaryList& list, int id, int col);
    /// Replaces text in the copied demo metadata and loads it again.
    void changeMetaData(const QString& from, const QString& to);
    /// Deletes windows closed meanwhile.
    static void settle();

    TempDatabase::Engine m_engine = TempDatabase::Engine::SQLite;
    QTemporaryDir m_dir;
    TempSettings m_settings;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TempDatabase> m_database;
    std::shared_ptr<DataService> m_dataService;
    std::shared_ptr<MetaData> m_metaData;

private:
    void runSetupScript();
    void loadMetaData();
};

} // namespace testing
} // namespace kv
