/*
 * Drives LoginProcedure in login mode and in change mode against SQLite and PostgreSQL. The tests
 * set up state through the security fixture: addUser, setParameter and run write rows, while clock
 * and shownMessages record the procedure's waits and messages. Each test reads the results back
 * from the procedure, the system values, settings and database rows. The last fixture needs no
 * database and covers how the user name is chosen and whether its box is locked when the window
 * starts.
 */
#include "HookedDataService.h"
#include "SecurityFixture.h"

#include <Common.h>
#include <LoginProcedure.h>
#include <PasswordHash.h>
#include <Recordset.h>
#include <Security.h>
#include <SystemText.h>
#include <UserSettings.h>

#include <QDateTime>

#include <pwd.h>
#include <unistd.h>

namespace kv::testing {
namespace {

class LoginProcedureTest : public SecurityFixture
{
protected:
    /// One press of OK in login mode with the name typed into the box.
    bool ok(const QString& login, const QString& password)
    {
        // Passing false selects login mode; the change-mode tests pass true together with the new
        // password typed twice.
        return procedure.cmdOK_Click(login, false, password);
    }
    int loginFailedEvents()
    {
        // Refused logins are counted as SystemEvent rows whose type is named LoginFailed.
        return count(QStringLiteral("SELECT E.ID FROM SystemEvent E INNER JOIN SystemEventType T "
                                    "ON T.ID = E.EventType WHERE T.Name = 'LoginFailed'"));
    }

    // The procedure is in login mode with free login; gtest builds a new fixture for each test, so
    // no state carries over between tests.
    LoginProcedure procedure{false, FreeLogin};
};

TEST_P(LoginProcedureTest, AcceptedLoginSetsTheCurrentUser)
{
    // In the user's options, the first field enables the account and the third is the password's
    // age in days, as the case tables below use them.
    const std::int32_t id =
        addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"), {true, false, 3});

    EXPECT_TRUE(ok(QStringLiteral("alice"), QStringLiteral("secret-pass")));

    EXPECT_TRUE(procedure.OperationSucceeded());
    EXPECT_FALSE(procedure.NeedToChangePassword());
    EXPECT_EQ(procedure.Login(), "alice");
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), "alice");
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUserID")), QString::number(id));
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUserAuditEnabled")), "False");
    // Status panel 2 shows the accepted login, and the progress report passes 60 with
    // "Connecting...".
    EXPECT_TRUE(host.statusPanels.contains(std::pair<int, QString>(2, QStringLiteral("alice"))));
    EXPECT_TRUE(
        host.progress.contains(std::pair<int, QString>(60, QStringLiteral("Connecting..."))));
    // The saved last login is what a later free-login start offers as the user name.
    EXPECT_EQ(UserSettings::get(QStringLiteral("SecurityTests"), QStringLiteral("System"),
                                QStringLiteral("Last user login")),
              "alice");
    EXPECT_TRUE(clock.sleeps().isEmpty());
    EXPECT_TRUE(shownMessages.isEmpty()) << shownMessages.join(u'|').toStdString();
    // The parameters were read on the way.
    EXPECT_EQ(Common::SystemParameter(QStringLiteral("MinPasswordLength")).toString(), "8");
}

TEST_P(LoginProcedureTest, RefusalsWaitOnlyForWrongPasswords)
{
    struct Case
    {
        const char* name;
        bool enabled;
        const char* typedLogin;
        const char* typedPassword;
        const char* message;
        bool waits;
    };
    // An unknown login, an empty password and a wrong password on a locked account all give the
    // same message and the same wait. Only the right password reveals that the account is locked.
    const Case cases[] = {
        {"wrong password", true, "user0", "wrong-pass", "ErrorMessageInvalidPassword", true},
        {"unknown login", true, "nobody", "right-pass", "ErrorMessageInvalidPassword", true},
        {"empty password", true, "user2", "", "ErrorMessageInvalidPassword", true},
        {"locked account, right password", false, "user3", "right-pass",
         "ErrorMessageAccountLocked", false},
        {"locked account, wrong password", false, "user4", "wrong-pass",
         "ErrorMessageInvalidPassword", true},
    };
    // Each case adds its own user: the second case adds user1 but types "nobody".
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addUser(QStringLiteral("user%1").arg(row++), QStringLiteral("right-pass"),
                {c.enabled, true, 0});
        shownMessages.clear();
        // The clock keeps its sleeps across cases, so only the growth since this snapshot counts
        // for the case.
        const QList<int> sleepsBefore = clock.sleeps();
        const int failedBefore = loginFailedEvents();

        EXPECT_FALSE(ok(QString::fromUtf8(c.typedLogin), QString::fromUtf8(c.typedPassword)));

        EXPECT_FALSE(procedure.OperationSucceeded());
        ASSERT_EQ(shownMessages.size(), 1);
        EXPECT_EQ(shownMessages.front(), text(c.message));
        EXPECT_EQ(clock.sleeps().size() - sleepsBefore.size(), c.waits ? 1 : 0);
        if (c.waits) {
            // Each waiting refusal adds exactly one sleep of 5000.
            EXPECT_EQ(clock.sleeps().back(), 5000);
        }
        EXPECT_EQ(loginFailedEvents() - failedBefore, c.waits ? 1 : 0);
        // The refused name stays the current user until the next attempt, but the status
        // bar does not show it: a mistyped password in the name box stays off the screen.
        EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), c.typedLogin);
        EXPECT_TRUE(host.statusPanels.isEmpty());
    }
}

TEST_P(LoginProcedureTest, OldOrShortPasswordsAskForAChange)
{
    struct Case
    {
        const char* name;
        const char* password;
        std::optional<int> ageDays;
        bool needChange;
    };
    // With PasswordExp at 30, an age of 30 days asks for a change but 29 does not, so the limit
    // itself counts as expired. A five-letter password is short of the minimum of 8 even at age 0.
    const Case cases[] = {
        {"30 days old", "long-enough", 30, true},
        {"29 days old", "long-enough", 29, false},
        {"unknown age", "long-enough", std::nullopt, false},
        {"shorter than the minimum", "short", 0, true},
    };
    setParameter(QStringLiteral("PasswordExp"), QStringLiteral("30"));
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString login = QStringLiteral("aged%1").arg(row++);
        addUser(login, QString::fromUtf8(c.password), {true, true, c.ageDays});
        shownMessages.clear();
        // A new procedure for each case keeps the change flag of one case out of the next.
        LoginProcedure login1(false, FreeLogin);

        // The login is accepted even when a change is due; the need shows only as the flag and the
        // message.
        EXPECT_TRUE(login1.cmdOK_Click(login, false, QString::fromUtf8(c.password)));

        EXPECT_EQ(login1.NeedToChangePassword(), c.needChange);
        EXPECT_EQ(shownMessages, c.needChange ? QStringList{text("MessageYouShouldChangePassword")}
                                              : QStringList{});
    }
}

TEST_P(LoginProcedureTest, ChangeModeChecksTheNewPasswordWithoutWaiting)
{
    struct Case
    {
        const char* name;
        const char* minLength;
        const char* oldPassword;
        const char* newPassword;
        const char* message;
        /// The number the message names, -1 for none.
        int limit;
    };
    // A minimum of 0 still refuses an empty new password and one of three spaces. The 21-character
    // password goes over the limit of 20 that the message names.
    const Case cases[] = {
        {"new password too short", "8", "old-password", "short", "MessagePasswordLengthMore", 8},
        {"empty new password", "0", "old-password", "", "ErrorMessageInvalidPassword", -1},
        {"blank new password", "0", "old-password", "   ", "ErrorMessageInvalidPassword", -1},
        {"wrong old password", "8", "not-the-old", "new-password", "ErrorMessageInvalidPassword",
         -1},
        {"longer than the login window takes", "8", "old-password", "twenty-one-characters",
         "MessagePasswordTooLong", 20},
    };
    addUser(QStringLiteral("carol"), QStringLiteral("old-password"));
    // Setting CurrentUser makes prv_DetectUserName return carol, because a re-login keeps the
    // current user.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("carol"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setParameter(QStringLiteral("MinPasswordLength"), QString::fromUtf8(c.minLength));
        // Without rereading the settings, the new minimum would not reach the procedure.
        Common::ReadSystemSettings();
        shownMessages.clear();
        LoginProcedure change(true, FreeLogin);

        // The new password is passed as both entries, so only its length, its content or a wrong
        // old password can refuse it.
        EXPECT_FALSE(
            change.cmdOK_Click(change.prv_DetectUserName(), true, QString::fromUtf8(c.oldPassword),
                               QString::fromUtf8(c.newPassword), QString::fromUtf8(c.newPassword)));

        EXPECT_FALSE(change.OperationSucceeded());
        const QString expected =
            c.limit < 0 ? text(c.message) : SystemText::withNumber(text(c.message), c.limit);
        EXPECT_EQ(shownMessages, QStringList{expected});
        // Change mode never waits, even for a wrong old password.
        EXPECT_TRUE(clock.sleeps().isEmpty());
    }
    // This confirms the placeholder exists, so the comparison above really depends on the number.
    EXPECT_TRUE(text("MessagePasswordTooLong").contains(QStringLiteral("%1")));
}

TEST_P(LoginProcedureTest, ChangeModeRefusesANewPasswordTypedDifferentlyTwice)
{
    addUser(QStringLiteral("carol"), QStringLiteral("old-password"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("carol"));
    // The repeats differ by one letter, are empty, or add a trailing space: the two entries must
    // match exactly, with no trimming.
    for (const char* repeated : {"new-passwort", "", "new-password "}) {
        SCOPED_TRACE(repeated);
        shownMessages.clear();
        LoginProcedure change(true, FreeLogin);

        EXPECT_FALSE(
            change.cmdOK_Click(QStringLiteral("carol"), true, QStringLiteral("old-password"),
                               QStringLiteral("new-password"), QString::fromUtf8(repeated)));

        EXPECT_FALSE(change.OperationSucceeded());
        // No hash is produced for a new password that was refused.
        EXPECT_TRUE(change.PasswordHash().isEmpty());
        EXPECT_EQ(shownMessages, QStringList{text("MessagePasswordsDoNotMatch")});
        // A typing slip, not a wrong password: no refusal logged, no wait.
        EXPECT_EQ(loginFailedEvents(), 0);
        EXPECT_TRUE(clock.sleeps().isEmpty());
    }
}

TEST_P(LoginProcedureTest, ChangeModeHashesTheNewPassword)
{
    addUser(QStringLiteral("carol"), QStringLiteral("old-password"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("carol"));
    LoginProcedure change(true, FreeLogin);

    // Change mode takes the login from CurrentUser, not from the login argument.
    EXPECT_TRUE(change.cmdOK_Click(QStringLiteral("ignored"), true, QStringLiteral("old-password"),
                                   QStringLiteral("new-password"), QStringLiteral("new-password")));

    EXPECT_EQ(change.Login(), "carol");
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("new-password"), change.PasswordHash()));
    // The checksum is still computed for the new password.
    EXPECT_EQ(change.PasswordCRC(), Security::prv_CalculateCRC(QStringLiteral("new-password")));
    EXPECT_FALSE(change.NeedToChangePassword());
}

TEST_P(LoginProcedureTest, FirstLoginSetsTheMissingPassword)
{
    // The seeded administrator has no password yet: the one typed now must be one to keep,
    // and a refusal says why instead of calling it wrong.
    const struct
    {
        const char* password;
        const char* message;
        int limit;
    } refused[] = {{"", "MessagePasswordLengthMore", 8},
                   {"short", "MessagePasswordLengthMore", 8},
                   {"twenty-one-characters", "MessagePasswordTooLong", 20}};
    for (const auto& r : refused) {
        shownMessages.clear();
        // Even an empty first password is refused because it is too short, not as a wrong
        // password.
        EXPECT_FALSE(ok(QStringLiteral("Administrator"), QString::fromUtf8(r.password)));
        EXPECT_EQ(shownMessages, QStringList{SystemText::withNumber(text(r.message), r.limit)})
            << r.password;
        EXPECT_TRUE(clock.sleeps().isEmpty()) << "no wait for a password that is not wrong";
    }
    // Refused first passwords leave the hash column empty.
    EXPECT_EQ(scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE Login = "
                                    "'Administrator'"))
                  .toString(),
              QString());

    EXPECT_TRUE(ok(QStringLiteral("Administrator"), QStringLiteral("chosen-at-first")));

    const QString stored =
        scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE Login = 'Administrator'"))
            .toString();
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("chosen-at-first"), stored));
    // The first password writes only the hash; the checksum column stays Null.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT PasswordCRC FROM UserInfo WHERE Login = "
                                      "'Administrator'"))
                    .isNull());
    LoginProcedure again(false, FreeLogin);
    shownMessages.clear();
    // The hash stored at the first login now decides, so any other password is wrong.
    EXPECT_FALSE(
        again.cmdOK_Click(QStringLiteral("Administrator"), false, QStringLiteral("another-one")));
    EXPECT_EQ(shownMessages, QStringList{text("ErrorMessageInvalidPassword")});
}

TEST_P(LoginProcedureTest, ChecksumOnlyRowAdmitsOnceAndGetsTheHash)
{
    const QString password = QStringLiteral("old-pass");
    // A database taken over from an older installation: a checksum and no hash, the hash
    // column either Null or empty.
    for (const Variant& noHash : {Variant::null(), Variant(QString())}) {
        SCOPED_TRACE(noHash.isNull() ? "Null hash" : "empty hash");
        const QString login = noHash.isNull() ? QStringLiteral("legacy") : QStringLiteral("older");
        const std::int32_t id = addUser(login, password, {true, true, 3});
        run(QStringLiteral("UPDATE UserInfo SET PasswordHash = ?, PasswordCRC = ? WHERE ID = ?"),
            {noHash, Security::prv_CalculateCRC(password), id});

        shownMessages.clear();
        // The checksum still rejects a wrong password.
        EXPECT_FALSE(ok(login, QStringLiteral("wrong-pass")));
        EXPECT_EQ(shownMessages, QStringList{text("ErrorMessageInvalidPassword")});
        EXPECT_TRUE(ok(login, password));
        EXPECT_FALSE(procedure.NeedToChangePassword()) << "the password keeps its age";

        // A successful checksum login clears the checksum and writes a hash of the same password.
        EXPECT_TRUE(
            scalar(QStringLiteral("SELECT PasswordCRC FROM UserInfo WHERE ID = ?"), {id}).isNull());
        EXPECT_TRUE(PasswordHash::verify(
            password, scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE ID = ?"), {id})
                          .toString()));
        // From now on the hash decides.
        LoginProcedure again(false, FreeLogin);
        EXPECT_TRUE(again.cmdOK_Click(login, false, password));
    }
}

TEST_P(LoginProcedureTest, ChecksumBesideAHashIsIgnored)
{
    const std::int32_t id = addUser(QStringLiteral("both"), QStringLiteral("hashed-pass"));
    // A checksum for another password is written beside the hash; only the hash is checked.
    run(QStringLiteral("UPDATE UserInfo SET PasswordCRC = ? WHERE ID = ?"),
        {Security::prv_CalculateCRC(QStringLiteral("checksum-pass")), id});
    EXPECT_FALSE(ok(QStringLiteral("both"), QStringLiteral("checksum-pass")));
    EXPECT_TRUE(ok(QStringLiteral("both"), QStringLiteral("hashed-pass")));
}

TEST_P(LoginProcedureTest, SecondOfTwoFirstLoginsIsRefused)
{
    // Another client stores its first password between this login's read of the row and
    // its own update.
    auto hooked = std::make_shared<HookedDataService>(dataService);
    const QString rivalHash = PasswordHash::hash(QStringLiteral("rival-pass"), 1000);
    // The hook acts only ahead of the procedure's own hash update, and stores the rival's hash
    // just before that update runs.
    hooked->before = [&](const QString& sql) {
        if (!sql.startsWith(QLatin1String("UPDATE UserInfo SET PasswordHash")))
            return;
        run(QStringLiteral("UPDATE UserInfo SET PasswordHash = ? WHERE Login = 'Administrator'"),
            {rivalHash});
    };
    // The wrapper is installed for this test only; every check below is an EXPECT, so the restore
    // at the end is always reached.
    Common::setServiceReference(QStringLiteral("DataService"), hooked);

    EXPECT_FALSE(ok(QStringLiteral("Administrator"), QStringLiteral("mine-first")));
    EXPECT_EQ(shownMessages, QStringList{text("ErrorMessageInvalidPassword")});
    EXPECT_EQ(clock.sleeps().size(), 1) << "refused like a wrong password";
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE Login = 'Administrator'"))
            .toString(),
        rivalHash);
    Common::setServiceReference(QStringLiteral("DataService"), dataService);
}

TEST_P(LoginProcedureTest, UnusableParameterRowsAreNamedAndTheirDefaultsUsed)
{
    addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"), {true, true, 3});
    // Each value is unusable for its parameter: out of range, not a number, negative, not a
    // boolean, or empty.
    const struct
    {
        const char* name;
        const char* value;
        const char* fallback;
    } rows[] = {
        {"LogoutTime", "99999", "30"}, {"MinPasswordLength", "abc", "8"},
        {"PasswordExp", "-5", "90"},   {"OnlyOneSessionPerUser", "maybe", "False"},
        {"CRCRequired", "", "False"},
    };
    for (const auto& row : rows)
        setParameter(QString::fromLatin1(row.name), QString::fromLatin1(row.value));

    EXPECT_TRUE(ok(QStringLiteral("alice"), QStringLiteral("secret-pass")));
    // All the unusable rows are named in a single message, each written as name = "value".
    ASSERT_EQ(shownMessages.size(), 1);
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        EXPECT_TRUE(shownMessages.front().contains(name + QStringLiteral(" = \"") +
                                                   QString::fromLatin1(row.value) + u'"'))
            << shownMessages.front().toStdString();
        EXPECT_EQ(Common::SystemParameter(name).toString(), QString::fromLatin1(row.fallback));
    }
    EXPECT_EQ(Common::LogoutTime(), 30);
}

TEST_P(LoginProcedureTest, SystemCheckRunsAgainAfterAFailure)
{
    addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"));
    // Removing the UserAuthentication values makes the system check fail, because the EnumValues
    // table is then found empty.
    run(QStringLiteral("DELETE FROM EnumValues WHERE EnumName = 'UserAuthentication'"));

    EXPECT_FALSE(ok(QStringLiteral("alice"), QStringLiteral("secret-pass")));
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_EQ(shownMessages.front(), text("ErrorMessageSystemTableIsEmpty") + "EnumValues");
    // After the failed check, the parameters were never read.
    EXPECT_THROW(Common::SystemParameter(QStringLiteral("MinPasswordLength")), Error);

    run(QStringLiteral("INSERT INTO EnumValues (EnumName, ID, Value) VALUES "
                       "('UserAuthentication', 0, 'Free login'), ('UserAuthentication', 1, 'By "
                       "key'), ('UserAuthentication', 2, 'Windows login')"));
    // With the rows back, the check runs again instead of keeping its earlier failure.
    EXPECT_TRUE(ok(QStringLiteral("alice"), QStringLiteral("secret-pass")));
}

TEST_P(LoginProcedureTest, SqlMetacharactersInTheLoginStayData)
{
    const QString login = QStringLiteral("o'hara\"; DROP TABLE UserInfo; --");
    addUser(login, QStringLiteral("it's; a -- pass"));

    EXPECT_FALSE(ok(QStringLiteral("x' OR '1'='1"), QStringLiteral("x' OR '1'='1")));
    EXPECT_TRUE(ok(login, QStringLiteral("it's; a -- pass")));

    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), login);
    // Two rows, the seeded Administrator and the new user, show that the table survived.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM UserInfo")), 2);
}

TEST_P(LoginProcedureTest, LoginsMatchWithoutCaseInAnyScript)
{
    addUser(QStringLiteral("Administrator2"), QStringLiteral("admin-pass"));
    addUser(QStringLiteral("Пётр Иванов"), QStringLiteral("petr-pass"));

    // Login names match without regard to case, for Latin and Cyrillic alike.
    EXPECT_TRUE(ok(QStringLiteral("administrator2"), QStringLiteral("admin-pass")));
    EXPECT_TRUE(ok(QStringLiteral("ПЁТР ИВАНОВ"), QStringLiteral("petr-pass")));
    // Passwords do compare with case.
    EXPECT_FALSE(ok(QStringLiteral("пётр иванов"), QStringLiteral("PETR-PASS")));
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginProcedureTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

// --- Without a database ------------------------------------------------------------------

class LoginWindowStartTest : public ::testing::Test
{
protected:
    // System values are reset both before and after each test, so none leak between tests.
    void SetUp() override { Common::resetForTests(); }
    void TearDown() override { Common::resetForTests(); }
    TempSettings settings;
};

QString processOwner()
{
    // With no password entry for the effective user, the name is empty.
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

TEST_F(LoginWindowStartTest, UserNameFollowsTheOrderOfPreference)
{
    struct Case
    {
        const char* name;
        TUserAuthentication mode;
        const char* currentUser;
        const char* lastLogin;
        QString expected;
    };
    // A current user that is not empty wins in every mode and is trimmed, so "  bob " becomes bob.
    // Otherwise Windows login and login by key take the process owner, and free login takes the
    // last login, falling back to Administrator.
    const Case cases[] = {
        {"re-login keeps the current user", WindowsLogin, "  bob ", "carol", "bob"},
        {"Windows login takes the process owner", WindowsLogin, "", "carol", processOwner()},
        {"by key takes the process owner", FreeLoginByKey, "", "carol", processOwner()},
        {"free login takes the last login", FreeLogin, "", "carol", "carol"},
        {"free login without history", FreeLogin, "", nullptr, "Administrator"},
    };
    // The title decides which settings store the procedure reads the last login from.
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("StartTests"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Common::setSystemValue(QStringLiteral("CurrentUser"), QString::fromUtf8(c.currentUser));
        // Removing the key in the case without history keeps an earlier case's value from being
        // read.
        if (c.lastLogin)
            UserSettings::save(QStringLiteral("StartTests"), QStringLiteral("System"),
                               QStringLiteral("Last user login"), QString::fromUtf8(c.lastLogin));
        else
            UserSettings::remove(QStringLiteral("StartTests"), QStringLiteral("System"),
                                 QStringLiteral("Last user login"));
        EXPECT_EQ(LoginProcedure(false, c.mode).prv_DetectUserName(), c.expected);
    }
}

TEST_F(LoginWindowStartTest, UserNameBoxLocks)
{
    struct Case
    {
        TUserAuthentication mode;
        bool changeMode;
        bool lockedOnLoad;
        bool unlocksOnF4;
    };
    // Only free login in login mode starts with the box unlocked. F4 unlocks it only in login
    // mode, and only for free login and login by key.
    const Case cases[] = {
        {FreeLogin, false, false, true},     {FreeLogin, true, true, false},
        {FreeLoginByKey, false, true, true}, {FreeLoginByKey, true, true, false},
        {WindowsLogin, false, true, false},  {WindowsLogin, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " change " << c.changeMode);
        const LoginProcedure procedure(c.changeMode, c.mode);
        EXPECT_EQ(procedure.UserNameLockedOnLoad(), c.lockedOnLoad);
        EXPECT_EQ(procedure.UserNameUnlocksOnF4(), c.unlocksOnF4);
    }
}

} // namespace
} // namespace kv::testing
