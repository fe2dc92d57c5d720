#pragma once

#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "TempSettings.h"

#include <Error.h>
#include <Variant.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <ostream>

/// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kv {

class DataService;
class GroupView;
class MetaData;

namespace testing {

/// A list on a real SQLite database: the system tables, the demo application's tables
/// and rows, the framework metadata and either the demo metadata or an application
/// metadata text of the test's own. The user is the seeded administrator.
class ListFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// The engine of the database; SQLite unless a test says otherwise.
    virtual TempDatabase::Engine engine() const { return TempDatabase::Engine::SQLite; }

    /// Loads metadata: the demo's files when applicationXml is empty.
    void loadMetadata(const QString& applicationXml = QString());
    /// Runs statements separated by ";" at line ends.
    void runScript(const QString& script);
    void run(const QString& sql, std::initializer_list<Variant> parameters = {});
    Variant scalar(const QString& sql);
    /// A list window's control, set up like a host does.
    std::unique_ptr<GroupView> makeView(const QString& classView, const QString& className);
    /// Logs in as a new user without any role (no full control, no granted rights).
    void actAsPlainUser();
    /// Texts of the error windows shown while call runs.
    QStringList shownErrors(const std::function<void()>& call);
    /// The texts of column col of the data rows.
    static QStringList column(const GroupView& view, int col);

    static constexpr const char* ApplicationTitle = "ListTests";

    QTemporaryDir dir;
    TempSettings settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<TempDatabase> database;
    std::shared_ptr<DataService> service;
    std::shared_ptr<MetaData> metaData;
};

/// The error a call raises; number 0 when none.
Error errorOf(const std::function<void()>& call);

} // namespace testing
} // namespace kv
