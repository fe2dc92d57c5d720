#pragma once

#include <ErrorOf.h>

#include "ScriptedSecurityHost.h"

#include <Error.h>
#include <FakeClock.h>
#include <ScriptedDialogs.h>
#include <TempDatabase.h>
#include <TempSettings.h>
#include <Variant.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace kv {
class DataService;
class MetaData;
class Recordset;
} // namespace kv

namespace kv::testing {

using Engine = TempDatabase::Engine;

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

/// A fresh database with the system tables on the engine of the parameter, the data
/// service on it, the framework metadata, and scripted windows, settings and clock.
class SecurityFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // --- Database ------------------------------------------------------------------------

    std::shared_ptr<Recordset> run(const QString& sql, std::initializer_list<Variant> values = {});
    /// The first field of the first row; Null when there is no row.
    Variant scalar(const QString& sql, std::initializer_list<Variant> values = {});
    int count(const QString& sql, std::initializer_list<Variant> values = {});

    struct UserRow
    {
        bool enabled = true;
        bool auditEnabled = true;
        /// Days since the last password change; none leaves the date Null.
        std::optional<int> passwordAgeDays = 0;
    };
    /// Adds a user whose password is stored as a cheap salted hash; returns its ID.
    std::int32_t addUser(const QString& login, const QString& password);
    std::int32_t addUser(const QString& login, const QString& password, const UserRow& row);
    std::int32_t addRole(const QString& name, bool enabled, bool permissionsControl);
    void addToRole(std::int32_t user, std::int32_t role, bool enabled = true);
    void setParameter(const QString& name, const QString& value);
    /// Makes login the current user without a login window.
    void actAs(const QString& login);

    static Variant date(const QDateTime& dateTime);
    /// The text of a metadata string.
    static QString text(const char* key);
    static Error errorOf(const std::function<void()>& call) { return testing::errorOf(call); }

    bool isPostgres() const { return GetParam() == Engine::PostgreSQL; }
    /// The application's metadata file: no classes and no settings but the CRC.
    virtual QByteArray informationXml() const;

    std::unique_ptr<TempDatabase> database;
    std::shared_ptr<DataService> dataService;
    std::shared_ptr<MetaData> metaData;
    /// Texts of the error windows shown, in order.
    QStringList shownMessages;
    /// The error chains (Details text) of those windows.
    QStringList shownChains;
    /// Acts on the modal windows other than the error windows.
    std::function<int(QWidget&)> otherWindow;
    ScriptedSecurityHost host;
    ScriptedDialogs dialogs;
    FakeClock clock;

private:
    void prepareMetaData();
    QTemporaryDir m_dir;
    TempSettings m_settings;
};

} // namespace kv::testing
