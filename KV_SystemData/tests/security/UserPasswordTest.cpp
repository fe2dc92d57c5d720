/*
 * Tests how an administrator sets a user's password, through UserPassword::SetByAdministrator, the
 * frmSetPassword window and the kv-db tool, on each engine the suite is instantiated for. SetUp
 * adds an admin in the Admins role and a user bob, reads the system parameters, then acts as
 * admin. Most tests then clear CurrentUser and log in through LoginProcedure to see what the new
 * password does. The remaining tests check that refused requests leave the stored hash alone, and
 * that a MinPasswordLength no password can reach falls back to 8.
 */
#include "SecurityFixture.h"

#include <Common.h>
#include <DataService.h>
#include <LoginProcedure.h>
#include <PasswordHash.h>
#include <Recordset.h>
#include <SystemTables.h>
#include <UserPassword.h>
#include <frmSetPassword.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>

namespace kv::testing {
namespace {

class UserPasswordTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        // Stops when the base fixture skipped or failed fatally, so no user is added over a
        // fixture that did not finish.
        if (IsSkipped() || HasFatalFailure())
            return;
        admin = addUser(QStringLiteral("admin"), QStringLiteral("admin-pass"));
        addToRole(admin, addRole(QStringLiteral("Admins"), true, true));
        bob = addUser(QStringLiteral("bob"), QStringLiteral("bob-old-pass"));
        SystemTables::CheckAndReadSystemParameters();
        // SetByAdministrator runs as the current actor, so the tests start with administrator
        // rights; RefusalsStoreNothing switches to clerk to see the denial.
        actAs(QStringLiteral("admin"));
    }

    // Reads the stored hash, so tests can check that a refusal changed nothing or verify a stored
    // password with PasswordHash::verify.
    QString storedHash(std::int32_t user)
    {
        return scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE ID = ?"), {user})
            .toString();
    }

    // IDs from addUser; they stay 0 until SetUp runs.
    std::int32_t admin = 0;
    std::int32_t bob = 0;
};

TEST_P(UserPasswordTest, GivenPasswordLogsInAndMustBeChanged)
{
    UserPassword::SetByAdministrator(bob, QStringLiteral("new-pass-1"),
                                     QStringLiteral("new-pass-1"));

    // Empties CurrentUser so the logins below are not made while admin is the current user.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QString());
    // A separate procedure for the refused attempt keeps its state out of the login that must
    // succeed.
    LoginProcedure refused(false, FreeLogin);
    EXPECT_FALSE(refused.cmdOK_Click(QStringLiteral("bob"), false, QStringLiteral("bob-old-pass")));
    LoginProcedure login(false, FreeLogin);
    ASSERT_TRUE(login.cmdOK_Click(QStringLiteral("bob"), false, QStringLiteral("new-pass-1")));
    // A password given by someone else must be replaced at the first login, and the user is told
    // so.
    EXPECT_TRUE(login.NeedToChangePassword());
    EXPECT_TRUE(shownMessages.contains(text("MessageYouShouldChangePassword")));
}

TEST_P(UserPasswordTest, AGivenPasswordDropsTheOldChecksumAndIsLogged)
{
    // Gives the old checksum a value first, so the NULL checked below can only come from
    // SetByAdministrator.
    run(QStringLiteral("UPDATE UserInfo SET PasswordCRC = 12345 WHERE ID = ?"), {bob});

    UserPassword::SetByAdministrator(bob, QStringLiteral("new-pass-1"),
                                     QStringLiteral("new-pass-1"));

    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT PasswordCRC FROM UserInfo WHERE ID = ?"), {bob}).isNull());
    // Joins event type and user so the row shows who acted; exactly one SetPassword row is
    // expected, its parameters naming bob's login and ID.
    const auto rs = run(QStringLiteral("SELECT U.Login, E.Parameters FROM SystemEvent E "
                                       "INNER JOIN SystemEventType T ON T.ID = E.EventType "
                                       "INNER JOIN UserInfo U ON U.ID = E.[User] "
                                       "WHERE T.Name = 'SetPassword'"));
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(0).Value().toString(), "admin");
    EXPECT_EQ(rs->Fields(1).Value().toString(),
              QStringLiteral("Login = bob, ObjectID = ") + QString::number(bob));
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    rs->Close();
    // The plain password must not appear in any chain of messages shown during the call.
    EXPECT_FALSE(shownChains.join(u'\n').contains(QLatin1String("new-pass-1")));
}

TEST_P(UserPasswordTest, RefusalsStoreNothing)
{
    // clerk has no role, so acting as clerk means acting without administrator rights.
    addUser(QStringLiteral("clerk"), QStringLiteral("clerk-pass"));
    struct Case
    {
        const char* name;
        const char* actor;
        Variant user;
        const char* password;
        const char* repeated;
        const char* message;
        /// The number the message names, if any.
        int limit = 0;
    };
    // The default minimum is 8; "abcdefghij-abcdefghij" has 10 + 1 + 10 = 21 characters, one more
    // than PasswordHash::MaxLength allows.
    const Case cases[] = {
        {"typings differ", "admin", bob, "new-pass-1", "new-pass-2", "MessagePasswordsDoNotMatch"},
        {"shorter than MinPasswordLength", "admin", bob, "short", "short",
         "MessagePasswordLengthMore", 8},
        {"empty", "admin", bob, "", "", "MessagePasswordLengthMore", 8},
        {"longer than the login window takes", "admin", bob, "abcdefghij-abcdefghij",
         "abcdefghij-abcdefghij", "MessagePasswordTooLong", PasswordHash::MaxLength},
        {"no administrator", "clerk", bob, "new-pass-1", "new-pass-1",
         "ErrorMessageSetPasswordDenied"},
        {"unknown user", "admin", Variant(987654), "new-pass-1", "new-pass-1",
         "ErrorMessageUserNotFound"},
    };
    const QString before = storedHash(bob);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actAs(QLatin1String(c.actor));
        // errorOf returns the error the call raised, so each refusal is inspected rather than
        // aborting the loop.
        const Error error = errorOf([&] {
            UserPassword::SetByAdministrator(c.user, QLatin1String(c.password),
                                             QLatin1String(c.repeated));
        });
        // Fills the case's limit into the message text; a case with no number passes 0.
        const QString expected =
            PasswordHash::limitMessage(QLatin1String(c.message), c.limit, QString());
        // An empty expected text would be a prefix of every description, so it must be non-empty
        // for the check to mean anything.
        EXPECT_TRUE(!expected.isEmpty() && error.description().startsWith(expected))
            << error.description().toStdString();
        EXPECT_EQ(error.significance(), UserCritical);
        // Clears the collected error so the next case sees only its own.
        Common::ClearErrorCollection();
    }
    // None of the six refusals may have touched bob's stored hash.
    EXPECT_EQ(storedHash(bob), before);
}

TEST_P(UserPasswordTest, WindowKeepsRefusalOpenAndStoresOnOk)
{
    frmSetPassword window(bob, QStringLiteral("bob"));
    // The title names the user's login in angle brackets.
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("<bob>")));
    window.passwordBox()->setText(QStringLiteral("new-pass-1"));
    window.repeatBox()->setText(QStringLiteral("new-pass-x"));
    // Different typings: the dialog stays unaccepted, both boxes are emptied and exactly one
    // message explains why.
    window.cmdOK_Click();
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_TRUE(window.passwordBox()->text().isEmpty());
    EXPECT_TRUE(window.repeatBox()->text().isEmpty());
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_EQ(shownMessages.last(), text("MessagePasswordsDoNotMatch"));

    window.passwordBox()->setText(QStringLiteral("new-pass-1"));
    window.repeatBox()->setText(QStringLiteral("new-pass-1"));
    window.cmdOK_Click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("new-pass-1"), storedHash(bob)));
}

// Runs kv-db set-password as a separate process on the same database; the password travels in
// KV_ADMIN_PASSWORD, not on the command line.
TEST_P(UserPasswordTest, PasswordSetWithKvDbLogsInAndMustBeChanged)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), QStringLiteral("from-kv-db"));
    tool.setProcessEnvironment(environment);
    // Merges the tool's stdout and stderr so a failing exit code prints all of its output.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/kv-db"),
        {QStringLiteral("set-password"), database->connectionString(), QStringLiteral("bob")});
    // Waits up to 60000 ms, one minute, for the tool to finish.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();

    Common::setSystemValue(QStringLiteral("CurrentUser"), QString());
    LoginProcedure login(false, FreeLogin);
    ASSERT_TRUE(login.cmdOK_Click(QStringLiteral("bob"), false, QStringLiteral("from-kv-db")));
    // A password set by the tool counts as given by an administrator, so it must be changed too.
    EXPECT_TRUE(login.NeedToChangePassword());
}

TEST_P(UserPasswordTest, AMinimumLengthNoPasswordCanMeetLocksNobodyOut)
{
    // Passwords are capped at 20 characters: 21 would ask everybody for a new password
    // that no password can pass.
    setParameter(QStringLiteral("MinPasswordLength"), QStringLiteral("21"));
    // Rereading the settings reports the unusable value once, naming the parameter, the value
    // given and the 8 used instead.
    Common::ReadSystemSettings();
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_TRUE(shownMessages[0].contains(QStringLiteral("MinPasswordLength = \"21\", 8")))
        << shownMessages[0].toStdString();
    EXPECT_EQ(UserPassword::MinPasswordLength(*dataService), 8);

    Common::setSystemValue(QStringLiteral("CurrentUser"), QString());
    LoginProcedure login(false, FreeLogin);
    // "bob-old-pass" has 12 characters, at least the 8 now in force, so no change is demanded.
    ASSERT_TRUE(login.cmdOK_Click(QStringLiteral("bob"), false, QStringLiteral("bob-old-pass")));
    EXPECT_FALSE(login.NeedToChangePassword());
    // And an administrator can give a password of the default length.
    actAs(QStringLiteral("admin"));
    // "twelve-chars" is 12 characters long, so it must be accepted under the fallback minimum of
    // 8.
    UserPassword::SetByAdministrator(bob, QStringLiteral("twelve-chars"),
                                     QStringLiteral("twelve-chars"));
}

// Runs every test once per listed engine; engineName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Engines, UserPasswordTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::testing
