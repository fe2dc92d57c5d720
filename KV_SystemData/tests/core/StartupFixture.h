#pragma once

#include <ErrorOf.h>

#include "StartupDoubles.h"

#include <Error.h>
#include <FakeClock.h>
#include <ScriptedDialogs.h>
#include <TempDatabase.h>
#include <TempSettings.h>
#include <Variant.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>

namespace kv {
class DataService;
class frmLogin;
class frmMain;
} // namespace kv

namespace kv::testing {

/// A whole application on disk (framework and application metadata, splash picture), a
/// fresh SQLite database named on the command line, the shell's objects as doubles, and
/// scripted windows: login windows act from a queue, error windows are recorded.
class StartupFixture : public ::testing::Test
{
protected:
    /// What the user does in one login window.
    using LoginAction = std::function<void(frmLogin&)>;

    void SetUp() override;
    void TearDown() override;

    /// The command line naming the test's folders and database, plus extra arguments.
    QString commandLine(const QString& extra = QString()) const;
    bool run(const QString& extra = QString());
    /// RunApplication with a correct first password.
    void startLoggedIn();

    static LoginAction typePassword(const QString& password);
    static LoginAction cancel();

    frmMain* mainForm() const;
    void processDeferredDeletes();

    /// The first field of the first row; Null when there is no row.
    Variant scalar(const QString& sql, std::initializer_list<Variant> values = {});
    void execute(const QString& sql, std::initializer_list<Variant> values = {});
    /// Rows of the event log of one event type.
    int events(const QString& type);
    /// Session rows without a logoff time.
    int openSessions();

    static Error errorOf(const std::function<void()>& call) { return testing::errorOf(call); }

    static constexpr const char* Password = "Secret-123";

    QTemporaryDir dir;
    QString applicationPath;
    QString startPath;
    TempSettings settings;
    TempDatabase database;
    ScriptedDialogs dialogs;
    FakeClock clock;
    QObject program;
    std::shared_ptr<RecordingApplication> application = std::make_shared<RecordingApplication>();
    QPointer<TestStartForm> startForm = new TestStartForm;
    QWidget* startFormArgument = nullptr;

    std::deque<LoginAction> logins;
    int loginWindows = 0;
    /// Texts of the error windows shown, in order.
    QStringList errors;

private:
    void prv_WriteApplication();
    /// A connection of the test's own for looking at the database.
    std::shared_ptr<DataService> m_probe;
    int prv_Dispatch(QWidget& window);
};

} // namespace kv::testing
