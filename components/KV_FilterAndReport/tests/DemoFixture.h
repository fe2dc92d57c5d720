#pragma once

#include <DataService.h>
#include <MetaData.h>
#include <ScriptedDialogs.h>
#include <TempDatabase.h>
#include <TempSettings.h>
#include <Variant.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace kv::testing {

using Engine = TempDatabase::Engine;

/// The demo application on a fresh database of the parameter's engine: its tables, rows,
/// metadata and enumerations, Administrator (ID 1) as the current user, dialogs answered
/// from a script.
class DemoFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<Recordset> run(const QString& sql, std::initializer_list<Variant> values = {});
    /// The first column of the first row; Null when there is none.
    Variant scalar(const QString& sql, std::initializer_list<Variant> values = {});
    /// Makes login, added when missing, the current user.
    void actAs(const QString& login);
    /// The next error window records its text in shownErrors instead of waiting.
    void expectErrorWindow();
    /// The application's folder (a copy of the demo).
    QString applicationPath() const;
    static QString text(const char* key);
    /// Replaces text in a file of the application's folder and loads the metadata again.
    void changeApplicationFile(const QString& relativePath, const QString& from, const QString& to);

    QTemporaryDir m_dir;
    TempSettings m_settings;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TempDatabase> m_database;
    std::shared_ptr<DataService> m_dataService;
    std::shared_ptr<MetaData> m_metaData;
    QStringList shownErrors;

private:
    void runSetupScript();
};

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

} // namespace kv::testing
