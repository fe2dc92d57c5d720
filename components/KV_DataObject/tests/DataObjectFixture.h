#pragma once

#include <DataService.h>
#include <MetaData.h>
#include <PostgresServer.h>
#include <ScriptedDialogs.h>
#include <TempDatabase.h>

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kv::testing {

using Engine = TempDatabase::Engine;

/// A fresh database of the engine with the tables of the test classes, a data service on
/// it and the test metadata loaded, both published as at start-up.
class DataObjectFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The first column of the first row; Null when there is no row.
    Variant scalar(const QString& sql, const Variant& parameters = Variant::missing());
    int rowCount(const QString& table);

    std::unique_ptr<TempDatabase> m_database;
    std::shared_ptr<DataService> m_dataService;
    std::shared_ptr<MetaData> m_metaData;
    ScriptedDialogs m_dialogs;

private:
    void createTables();
    QTemporaryDir m_dir;
};

} // namespace kv::testing
