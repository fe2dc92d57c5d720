// Data-source passwords in a real Secret Service: this program runs inside a D-Bus session
// of its own with an unlocked GNOME keyring (run-with-keyring.sh).

#include "DataSourceFixture.h"

#include <Common.h>
#include <DataService.h>
#include <DataSourceKeyring.h>
#include <DataSourceLogins.h>
#include <DataSourceScramble.h>
#include <PostgresServer.h>
#include <frmChangeDBLogin.h>

#include <QLabel>
#include <QThread>

namespace kv::testing {
namespace {

// The role and password that requirePasswordOf creates on the server; the tests expect the
// password to be stored only in the keyring.
const QString RoleName = QStringLiteral("kv_keyring_user");
const QString RolePassword = QStringLiteral("only-in-keyring");

class DataSourceKeyringTest : public DataSourceFixture
{
protected:
    // Returns early when the base setup skipped or failed. Otherwise it requires a D-Bus session
    // and a keyring that answers.
    void SetUp() override
    {
        DataSourceFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            << "run through run-with-keyring.sh";
        ASSERT_TRUE(DataSourceKeyring::isAvailable(application())) << "no keyring answers";
    }
    void TearDown() override
    {
        // Writing an empty password removes a data source's keyring entry, so each test leaves no
        // entries behind.
        for (const char* name : {"Archive", "Reports"})
            DataSourceKeyring::write(application(), QString::fromLatin1(name), QString());
        DataSourceFixture::TearDown();
    }

    static QString application() { return Common::SystemValue(QStringLiteral("ApplicationTitle")); }
    static QString keyringPassword(const char* name)
    {
        // A missing entry reads as "(none)".
        return DataSourceKeyring::read(application(), QString::fromLatin1(name)).value_or("(none)");
    }
    /// Forgets the table so that the next request reads the keyring again.
    static void forgetTable() { DataSourceLogins::resetForTests(); }
};

// Save puts the password for index 0 into the keyring under Archive. Neither the password nor the
// "200." settings key may reach the settings file. After the table is forgotten,
// GetDataSourceLogin reads the login and password back.
TEST_P(DataSourceKeyringTest, PasswordsGoToTheKeyringAndNeverToTheSettings)
{
    DataSourceLogins::Load();
    EXPECT_FALSE(DataSourceLogins::passwordsAreSessionOnly());
    DataSourceLogins::setLogin(0, QStringLiteral("ivan"));
    DataSourceLogins::setPassword(0, QStringLiteral("pa55 word"));
    DataSourceLogins::Save();
    EXPECT_EQ(keyringPassword("Archive"), QStringLiteral("pa55 word"));
    EXPECT_EQ(keyringPassword("Reports"), QString());
    EXPECT_FALSE(settingsFile().contains("pa55"));
    EXPECT_FALSE(settingsFile().contains("200."));

    forgetTable();
    QString login;
    QString password;
    Common::GetDataSourceLogin(QStringLiteral("Archive"), login, password);
    EXPECT_EQ(login, QStringLiteral("ivan"));
    EXPECT_EQ(password, QStringLiteral("pa55 word"));

    DataSourceLogins::setPassword(0, QString());
    DataSourceLogins::Save();
    EXPECT_EQ(keyringPassword("Archive"), QString()) << "an emptied password leaves no entry";
}

// A password stored the old way, scrambled in the settings, is read once. It is then removed from
// the settings and written to the keyring.
TEST_P(DataSourceKeyringTest, AnOldScrambledPasswordMovesIntoTheKeyringOnce)
{
    const QString key = QStringLiteral("%%%200.Sfqpsut"); // "Reports"
    saveSetting(key, DataSourceScramble::scramble(QStringLiteral("old")));
    QString login;
    QString password;
    Common::GetDataSourceLogin(QStringLiteral("Reports"), login, password);
    EXPECT_EQ(password, QStringLiteral("old"));
    EXPECT_EQ(setting(key), QString());
    EXPECT_FALSE(settingsFile().contains("200."));
    EXPECT_EQ(keyringPassword("Reports"), QStringLiteral("old"));
}

// When a keyring is available, the dialog's notice label stays hidden.
TEST_P(DataSourceKeyringTest, TheDialogSaysNothingAboutTheSessionWhenAKeyringRuns)
{
    frmChangeDBLogin dialog;
    dialog.Form_Load();
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("lblNotice"))->isVisible());
}

/// Lets the role log in from the loopback only with its password; every other role keeps
/// the cluster's trust.
bool requirePasswordOf(PostgresServer& server, QString* error)
{
    // Creates the role if it is missing. If the hba file does not name the role, prepends a
    // scram-sha-256 loopback line for it, rewrites the file without comment or blank lines, and
    // reloads the configuration.
    const QString sql = QStringLiteral(R"SQL(
DO $$
DECLARE hba text := pg_read_file(current_setting('hba_file'));
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN
    CREATE ROLE %1 LOGIN PASSWORD '%2';
  END IF;
  IF position('%1' in hba) = 0 THEN
    hba := 'host all %1 127.0.0.1/32 scram-sha-256' || E'\n' || hba;
    EXECUTE format($f$COPY (SELECT replace(line, E'\t', ' ')
                              FROM unnest(string_to_array(%L, E'\n')) line
                             WHERE line !~ '^\s*(#|$)') TO %L$f$,
                   hba, current_setting('hba_file'));
  END IF;
  PERFORM pg_reload_conf();
END $$;)SQL")
                            .arg(RoleName, RolePassword);
    if (!server.execute(sql, error))
        return false;
    // The server reads its files again a moment after the signal.
    QThread::msleep(300);
    return true;
}

// Index 1 stands for Reports. A wrong password must be refused, which shows the server asks for
// one. The right password, held only in the keyring, connects without appearing in the settings
// file or the connection string.
TEST_P(DataSourceKeyringTest, ANamedPostgresSourceLogsInWithThePasswordOnlyTheKeyringHolds)
{
    PostgresServer* server = PostgresServer::shared();
    // Fails when a server is required and none is running; otherwise the test is skipped.
    if (!server) {
        if (PostgresServer::isRequired())
            FAIL() << PostgresServer::unavailableReason().toStdString();
        GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
    }
    QString error;
    ASSERT_TRUE(requirePasswordOf(*server, &error)) << error.toStdString();
    dataService->setConnectionString(
        QStringLiteral("Reports"),
        QStringLiteral("postgresql://127.0.0.1:%1/postgres?connect_timeout=5").arg(server->port()));

    DataSourceLogins::Load();
    DataSourceLogins::setLogin(1, RoleName);
    DataSourceLogins::setPassword(1, QStringLiteral("wrong"));
    DataSourceLogins::Save();
    EXPECT_THROW(dataService->TestConnection(QStringLiteral("Reports")), Error)
        << "the server must ask for the password";
    Common::ClearErrorCollection();

    DataSourceLogins::setPassword(1, RolePassword);
    DataSourceLogins::Save();
    forgetTable();
    EXPECT_FALSE(settingsFile().contains(RolePassword.toUtf8()));
    EXPECT_NO_THROW(dataService->TestConnection(QStringLiteral("Reports")));
    EXPECT_FALSE(dataService->connectionString(QStringLiteral("Reports")).contains(RolePassword));

    // A changed password reaches the open connection's next statement.
    DataSourceLogins::setPassword(1, QStringLiteral("wrong again"));
    EXPECT_THROW(dataService->TestConnection(QStringLiteral("Reports")), Error);
}

// Instantiated for the SQLite engine only; the PostgreSQL source is reached through the named
// Reports connection string.
INSTANTIATE_TEST_SUITE_P(SQLite, DataSourceKeyringTest, ::testing::Values(Engine::SQLite),
                         engineName);

} // namespace
} // namespace kv::testing
