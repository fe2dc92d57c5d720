#pragma once

// Shared set-up of the tests that run on both engines: a fresh database with the system
// tables and a data service pointed at it.

#include "QStringPrinter.h"

#include <Common.h>
#include <DataService.h>
#include <Error.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <TempDatabase.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kv::test {

using Engine = kv::testing::TempDatabase::Engine;

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

inline Variant values(std::initializer_list<Variant> items)
{
    VariantArray array;
    array.items.assign(items.begin(), items.end());
    return Variant(std::move(array));
}

/// The error a call raises; number 0 when it raises none.
inline Error errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    return Error(0, {});
}

/// Skips (or fails, when a server is required) a PostgreSQL test without a server.
#define KV_REQUIRE_ENGINE(engine)                                                                  \
    do {                                                                                           \
        if ((engine) == ::kv::test::Engine::PostgreSQL &&                                          \
            !::kv::testing::PostgresServer::shared()) {                                            \
            if (::kv::testing::PostgresServer::isRequired())                                       \
                FAIL() << "PostgreSQL required: "                                                  \
                       << ::kv::testing::PostgresServer::unavailableReason().toStdString();        \
            GTEST_SKIP() << ::kv::testing::PostgresServer::unavailableReason().toStdString();      \
        }                                                                                          \
    } while (false)

class EngineTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        KV_REQUIRE_ENGINE(GetParam());
        Common::resetForTests();
        database = std::make_unique<kv::testing::TempDatabase>(GetParam());
        service = std::make_shared<DataService>();
        service->setConnectionString(QString(), database->connectionString());
        // Published as at start-up: the query builder's permission check reads through it.
        Common::setServiceReference(QStringLiteral("DataService"), service);
    }

    void TearDown() override
    {
        service.reset();
        database.reset();
        Common::resetForTests();
    }

    bool isPostgres() const { return GetParam() == Engine::PostgreSQL; }

    std::shared_ptr<Recordset> run(const QString& sql,
                                   const Variant& parameters = Variant::missing())
    {
        return service->ExecuteSQL(sql, parameters);
    }

    /// The first field of the first row.
    Variant scalar(const QString& sql, const Variant& parameters = Variant::missing())
    {
        const auto rs = run(sql, parameters);
        EXPECT_FALSE(rs->IsEOF()) << sql.toStdString();
        return rs->IsEOF() ? Variant::null() : rs->Fields(0).Value();
    }

    int rowCount(const std::shared_ptr<Recordset>& rs)
    {
        int rows = 0;
        for (; !rs->IsEOF(); rs->MoveNext())
            ++rows;
        return rows;
    }

    std::unique_ptr<kv::testing::TempDatabase> database;
    std::shared_ptr<DataService> service;
};

} // namespace kv::test
