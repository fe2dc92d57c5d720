#pragma once

#include <DataService.h>
#include <MetaData.h>
#include <ObjectEdit.h>
#include <ScriptedDialogs.h>
#include <TempDatabase.h>
#include <TempSettings.h>

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kv::testing {

/// The demo application on a fresh SQLite database: its tables and rows, its metadata
/// and enumerations, Administrator as the current user, dialogs answered from a script.
class ObjectEditFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// The engine of the demo's database.
    virtual TempDatabase::Engine engine() const { return TempDatabase::Engine::SQLite; }

    /// A new panel of a class, shown at a usable size.
    std::unique_ptr<ObjectEdit> panel(const QString& className);
    /// The first column of the first row; "" when there is none or it is Null.
    QString scalar(const QString& sql);
    /// Every row and column of a table, in key order, as one text to compare.
    QString tableText(const QString& table);
    /// Replaces text in the copied demo metadata and loads it again.
    void changeMetaData(const QString& from, const QString& to);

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

} // namespace kv::testing
