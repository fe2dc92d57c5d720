#pragma once

#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "TempSettings.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kv {

class DataService;
class MetaData;

namespace testing {

/// A copy of the demo application (metadata, pictures, database script) and of the
/// framework's System.xml in a temporary folder, named by the system values
/// ApplicationPath and StartPath; a fresh SQLite database behind a published data
/// service; the metadata loaded and published; Administrator as the current user; dialogs
/// answered from a script; the program's end recorded instead of done.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Reloads the metadata from the copied files.
    void reloadMetaData();
    /// A file of the copied application ("metadata/Information.xml", ...).
    QString applicationFile(const QString& relativePath) const;
    QString systemXml() const;
    /// Replaces text in a copied file; the text must be there.
    void replaceIn(const QString& path, const QString& from, const QString& to);
    /// Writes the checksum of the copied System.xml into its CRC setting.
    void stampSystemCrc();
    /// The first column of the first row of a query on the test database.
    QString scalar(const QString& sql);
    /// How often the program was ended.
    int programEnds() const { return m_programEnds; }

    QTemporaryDir m_dir;
    TempSettings m_settings;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TempDatabase> m_database;
    std::shared_ptr<DataService> m_dataService;
    std::shared_ptr<MetaData> m_metaData;

private:
    int m_programEnds = 0;
};

/// Copies a folder tree.
void copyTree(const QString& from, const QString& to);
/// Forgets every process-wide state of the framework and the program's end.
void resetProcessState();

} // namespace testing
} // namespace kv
