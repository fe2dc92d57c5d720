/*
 * Exercises Security against a fresh database on each engine: logging in, the idle-lock re-login,
 * the one-session-per-user check, the choice of session IDs, password changes and the release of
 * stale object locks. Each database test first queues what the scripted host does in the login
 * window, then calls Login or ChangePassword. It then reads back the Session, SystemEvent,
 * ObjectLock and UserInfo rows, along with what the host recorded: windows opened, logout timer
 * switches and main window showings. A second group needs no database and checks pure values:
 * authorization from the CurrentUser value, the authentication-mode setting and the password
 * checksum.
 */
#include "SecurityFixture.h"

#include <Checksum.h>
#include <Common.h>
#include <ObjectLock.h>
#include <PasswordHash.h>
#include <Permissions.h>
#include <Recordset.h>
#include <Security.h>
#include <Windows1251.h>

#include <QDateTime>
#include <QSysInfo>

#include <algorithm>

namespace kv::testing {
namespace {

class SecurityTest : public SecurityFixture
{
protected:
    // Counts SystemEvent rows by type name, joining SystemEventType, so a test needs no type IDs.
    int events(const char* type)
    {
        return count(QStringLiteral("SELECT E.ID FROM SystemEvent E INNER JOIN SystemEventType T "
                                    "ON T.ID = E.EventType WHERE T.Name = ?"),
                     {QString::fromUtf8(type)});
    }
    // The session belongs to the computer 'elsewhere', and both its login and last-alive stamps
    // are lastAlive. A logged-off session gets the same stamp as its logoff time; a Null logoff
    // time leaves it open.
    void addSession(std::int32_t id, std::int32_t user, const QDateTime& lastAlive,
                    bool loggedOff = false)
    {
        run(QStringLiteral("INSERT INTO Session (ID, UserID, LoginDateTime, LastAliveDateTime, "
                           "LogoffDateTime, ComputerName) VALUES (?, ?, ?, ?, ?, 'elsewhere')"),
            {id, user, date(lastAlive), date(lastAlive),
             loggedOff ? date(lastAlive) : Variant::null()});
    }

    // A new instance per test, but SessionID() is static, so tests that log in more than once call
    // Security::resetForTests() in between.
    Security security;
};

TEST_P(SecurityTest, LoginRegistersTheSession)
{
    const std::int32_t id = addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"));
    host.queueWindow(ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("alice"),
                                                            QStringLiteral("secret-pass")));
    bool needChange = true;

    // False asks for an ordinary login, not the idle-lock re-login. needChange starts true so the
    // test sees Login clear it for a password whose default age is 0 days.
    EXPECT_TRUE(security.Login(false, needChange));

    EXPECT_FALSE(needChange);
    // The host records the mode flag of each login window it opens; an ordinary login opens one
    // window with false.
    EXPECT_EQ(host.loginWindows, QList<bool>{false});
    // The host records each switch of the logout timer in order: off while the window is up, on
    // again after the login.
    EXPECT_EQ(host.logoutTimer, (QList<bool>{false, true}));
    // Only the idle-lock re-login shows the main window again, as the next test checks.
    EXPECT_EQ(host.mainWindowShown, 0);
    EXPECT_TRUE(security.IsUserAuthorized());
    EXPECT_EQ(events("Login"), 1);
    ASSERT_NE(Security::SessionID(), 0);
    const auto rs = run(QStringLiteral("SELECT UserID, ComputerName, LogoffDateTime, "
                                       "LoginDateTime FROM Session WHERE ID = ?"),
                        {Security::SessionID()});
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(0).Value().toLong(), id);
    // Login stores the machine's host name cut to 50 characters.
    EXPECT_EQ(rs->Fields(1).Value().toString(), QSysInfo::machineHostName().left(50));
    EXPECT_TRUE(rs->Fields(2).Value().isNull());
    EXPECT_FALSE(rs->Fields(3).Value().isNull());
}

TEST_P(SecurityTest, CancelledLoginRegistersNothing)
{
    host.queueWindow(
        ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("nobody"), QStringLiteral("guess")));

    // The unknown login is refused, which logs LoginFailed, and the queued Cancel then ends Login
    // with false, leaving no session row and a zero SessionID.
    EXPECT_FALSE(security.Login());

    EXPECT_EQ(Security::SessionID(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Session")), 0);
    EXPECT_EQ(events("Login"), 0);
    EXPECT_EQ(events("LoginFailed"), 1);
}

TEST_P(SecurityTest, IdleLockKeepsTheSessionAndShowsTheMainWindow)
{
    addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"));
    host.queueWindow(ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("alice"),
                                                            QStringLiteral("secret-pass")));
    ASSERT_TRUE(security.Login());
    const std::int32_t session = Security::SessionID();
    // For the idle-lock window only the password is typed; the login already shown is kept.
    host.queueWindow(ScriptedSecurityHost::okThenCancel(QStringLiteral("secret-pass")));

    // True asks for the re-login after an idle lock. It keeps the existing session, logs
    // LoginAfterTimeout rather than a second Login, and shows the main window again.
    EXPECT_TRUE(security.Login(true));

    EXPECT_EQ(Security::SessionID(), session);
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Session")), 1);
    EXPECT_EQ(host.mainWindowShown, 1);
    EXPECT_EQ(events("LoginAfterTimeout"), 1);
    EXPECT_EQ(events("Login"), 1);

    // A refused re-login is still logged; the caller ends the program.
    host.queueWindow(ScriptedSecurityHost::okThenCancel(QStringLiteral("wrong-pass")));
    EXPECT_FALSE(security.Login(true));
    EXPECT_EQ(events("LoginAfterTimeout"), 2);
    // A refused re-login does not show the main window.
    EXPECT_EQ(host.mainWindowShown, 1);
}

TEST_P(SecurityTest, AnotherUserAfterTheIdleLockGetsOwnRights)
{
    const std::int32_t admins = addRole(QStringLiteral("Admins"), true, true);
    addToRole(addUser(QStringLiteral("alice"), QStringLiteral("alice-pass")), admins);
    addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
    host.queueWindow(ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("alice"),
                                                            QStringLiteral("alice-pass")));
    ASSERT_TRUE(security.Login());
    // Alice's role has permissions control on, which gives her full control.
    ASSERT_TRUE(Permissions().IsCurrentUserHasFullControlAccess());
    host.queueWindow(
        ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("bob"), QStringLiteral("bob-pass")));

    // Bob types his own login into the idle-lock window. CurrentUser becomes bob, and the rights
    // are worked out again rather than carried over from alice.
    ASSERT_TRUE(security.Login(true));

    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), "bob");
    EXPECT_FALSE(Permissions().IsCurrentUserHasFullControlAccess());
}

TEST_P(SecurityTest, OneSessionPerUserCountsSessionsAliveWithin15Minutes)
{
    struct Case
    {
        const char* name;
        int minutesAgo;
        bool loggedOff;
        bool sameUser;
        bool refused;
    };
    // The window is 15 minutes: a session alive 14 minutes ago refuses the login, while one alive
    // exactly 15 minutes ago does not. A logged-off session or a session of another user does not
    // refuse it either.
    const Case cases[] = {
        {"alive 14 minutes ago", 14, false, true, true},
        {"alive 15 minutes ago", 15, false, true, false},
        {"logged off", 1, true, true, false},
        {"another user's session", 1, false, false, false},
    };
    // Turns on the one-session-per-user check that these cases exercise.
    setParameter(QStringLiteral("OnlyOneSessionPerUser"), QStringLiteral("True"));
    // Owns the prepared session in the case where sameUser is false.
    const std::int32_t other = addUser(QStringLiteral("other"), QStringLiteral("other-pass"));
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs in as its own user: user0 for the first case, user3 for the last.
        const QString login = QStringLiteral("user%1").arg(row);
        const std::int32_t id = addUser(login, QStringLiteral("secret-pass"));
        // The minute count must not change between the stamp and the check: try again in
        // the rare case that a minute boundary passed.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Each attempt clears the session ID a previous Login stored and deletes all sessions,
            // so only the prepared row can refuse the login.
            Security::resetForTests();
            run(QStringLiteral("DELETE FROM Session"));
            // Whole seconds: a stored time is rounded to the second, which late in a minute
            // would carry the stamp into the next one.
            const QDateTime before =
                QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
            // IDs are 1000 plus the case index, so the 15-minute case gets 1001.
            addSession(1000 + row, c.sameUser ? id : other, before.addSecs(-60 * c.minutesAgo),
                       c.loggedOff);
            host.queueWindow(
                ScriptedSecurityHost::typeOkThenCancel(login, QStringLiteral("secret-pass")));
            std::optional<Error> error;
            bool accepted = false;
            // A refusal arrives as an Error thrown from Login, not as false, so it is caught here
            // to check its text, significance and source.
            try {
                accepted = security.Login();
            } catch (const Error& e) {
                error = e;
            }
            const QDateTime after = QDateTime::currentDateTime();
            // If the minute changed, the minute count Login saw may differ from the case's, so the
            // attempt is discarded and repeated, up to three times.
            if (before.time().minute() != after.time().minute())
                continue;
            if (c.refused) {
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->description(), text("ErrorMessageUserAlreadyLogged"));
                EXPECT_EQ(error->significance(), UserCritical);
                EXPECT_EQ(error->source(), "Security::Login");
                // A refused login adds no row, leaving the prepared one; an accepted login adds
                // its own, giving 2.
                EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Session")), 1);
            } else {
                EXPECT_FALSE(error.has_value()) << error->description().toStdString();
                EXPECT_TRUE(accepted);
                EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Session")), 2);
            }
            break;
        }
        ++row;
    }
}

TEST_P(SecurityTest, SessionIdsNeverReuseAnExistingRow)
{
    const std::int32_t id = addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"));
    // With a tick count of 1 the first draw can only give 0 or 1: both are taken.
    clock.advance((qint64(1) << 32) + 1 - clock.monotonicMs());
    ASSERT_EQ(std::uint32_t(clock.monotonicMs()), 1u);
    // Logged off a day ago, so it does not refuse the login, but ID 1 is taken.
    addSession(1, id, QDateTime::currentDateTime().addDays(-1), true);
    host.queueWindow(ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("alice"),
                                                            QStringLiteral("secret-pass")));

    ASSERT_TRUE(security.Login());

    EXPECT_NE(Security::SessionID(), 0);
    EXPECT_NE(Security::SessionID(), 1);
    // The new session got an ID other than the two candidates, beside the existing row 1.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Session")), 2);
}

TEST_P(SecurityTest, PasswordChangeStoresTheNewHash)
{
    // Enabled, audited, with the password last changed 100 days ago.
    addUser(QStringLiteral("carol"), QStringLiteral("old-password"), {true, true, 100});
    // The checksum an older installation kept beside the hash.
    run(QStringLiteral("UPDATE UserInfo SET PasswordCRC = 12345 WHERE Login = 'carol'"));
    // Makes carol the current user directly; ChangePassword works on CurrentUser.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("carol"));
    host.queueWindow(ScriptedSecurityHost::okThenCancel(QStringLiteral("old-password"),
                                                        QStringLiteral("new-password")));

    EXPECT_TRUE(security.ChangePassword());
    EXPECT_EQ(events("ChangePassword"), 1);

    // ChangePassword opens the login window with true, where an ordinary login opens it with
    // false.
    EXPECT_EQ(host.loginWindows, QList<bool>{true});
    const auto rs = run(QStringLiteral("SELECT PasswordHash, PasswordCRC, "
                                       "datediff(Day, LastPasswordChangeDateTime, getdate()) "
                                       "FROM UserInfo WHERE Login = 'carol'"));
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_TRUE(
        PasswordHash::verify(QStringLiteral("new-password"), rs->Fields(0).Value().toString()));
    EXPECT_FALSE(
        PasswordHash::verify(QStringLiteral("old-password"), rs->Fields(0).Value().toString()));
    // Storing the new hash clears the old checksum.
    EXPECT_TRUE(rs->Fields(1).Value().isNull());
    // The change date is set to now, so zero days have passed.
    EXPECT_EQ(rs->Fields(2).Value().toLong(), 0);
    rs->Close();

    host.queueWindow(ScriptedSecurityHost::okThenCancel(QStringLiteral("old-password"),
                                                        QStringLiteral("newer-password")));
    // The old password no longer matches, so this second change fails and the window is cancelled.
    EXPECT_FALSE(security.ChangePassword());
}

TEST_P(SecurityTest, PasswordChangeDoesNotReenterItself)
{
    addUser(QStringLiteral("carol"), QStringLiteral("old-password"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("carol"));
    bool nested = true;
    // While the first change's window is open, its script calls ChangePassword again. The nested
    // call returns false and opens no window of its own, since loginWindows holds one entry.
    host.queueWindow([&](LoginProcedure& procedure) {
        nested = security.ChangePassword();
        procedure.cmdCancel_Click();
    });

    EXPECT_FALSE(security.ChangePassword());

    EXPECT_FALSE(nested);
    EXPECT_EQ(host.loginWindows, QList<bool>{true});
    // The guard is released afterwards.
    host.queueWindow(ScriptedSecurityHost::okThenCancel(QStringLiteral("old-password"),
                                                        QStringLiteral("new-password")));
    // A later change works, so the guard against re-entry does not outlive the call.
    EXPECT_TRUE(security.ChangePassword());
}

TEST_P(SecurityTest, ALoginReleasesTheLocksOfTheUsersGoneSessions)
{
    const std::int32_t alice = addUser(QStringLiteral("alice"), QStringLiteral("secret-pass"));
    const std::int32_t bob = addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
    const QDateTime now = QDateTime::currentDateTime();
    const auto session = [&](std::int32_t id, std::int32_t user, int minutesAgo, bool loggedOff,
                             const QString& computer) {
        const Variant alive = date(now.addSecs(-60 * minutesAgo));
        run(QStringLiteral("INSERT INTO Session (ID, UserID, LoginDateTime, LastAliveDateTime, "
                           "LogoffDateTime, ComputerName) VALUES (?, ?, ?, ?, ?, ?)"),
            {id, user, alive, alive, loggedOff ? alive : Variant::null(), computer});
    };
    const auto lockOf = [&](std::int32_t objectId, std::int32_t user, const Variant& sessionId) {
        run(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, [DateTime], UserID, "
                           "Comments, Type, SessionID) VALUES ('Order', ?, getdate(), ?, '', 1, "
                           "?)"),
            {objectId, user, sessionId});
    };
    // The host name as Login stores it, so session 504 counts as this computer's.
    const QString here = QSysInfo::machineHostName().left(50);
    session(501, alice, 1, true, QStringLiteral("elsewhere"));
    session(502, alice, 30, false, QStringLiteral("elsewhere"));
    session(503, alice, 2, false, QStringLiteral("elsewhere"));
    session(504, alice, 2, false, here);
    session(505, bob, 60, true, QStringLiteral("elsewhere"));
    lockOf(1, alice, 501);             // logged off
    lockOf(2, alice, 502);             // silent for half an hour: the program is gone
    lockOf(3, alice, 503);             // alive on another computer
    lockOf(4, alice, 504);             // this computer: the old program crashed
    lockOf(5, alice, Variant::null()); // an older program's lock: any session may hold it
    lockOf(6, bob, 505);               // another user's
    const auto lockedObjects = [&] {
        QList<int> ids;
        for (auto rs = run(QStringLiteral("SELECT ObjectID FROM ObjectLock ORDER BY ObjectID"));
             !rs->IsEOF(); rs->MoveNext())
            ids.append(rs->Fields(0).Value().toLong());
        return ids;
    };
    const auto openSessions = [&] {
        QList<int> ids;
        for (auto rs = run(QStringLiteral("SELECT ID FROM Session WHERE LogoffDateTime IS NULL"));
             !rs->IsEOF(); rs->MoveNext())
            ids.append(rs->Fields(0).Value().toLong());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    host.queueWindow(ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("alice"),
                                                            QStringLiteral("secret-pass")));

    ASSERT_TRUE(security.Login());
    // Locks 1, 2 and 4 go: logged off, silent past the limit, and on this computer. Lock 3 stays
    // because session 503 is alive elsewhere, lock 5 stays because that live session may hold it,
    // and bob's lock 6 is not touched.
    EXPECT_EQ(lockedObjects(), (QList<int>{3, 5, 6}));
    // The gone sessions are closed too; the one alive elsewhere stays open.
    QList<int> open{503, Security::SessionID()};
    std::sort(open.begin(), open.end());
    EXPECT_EQ(openSessions(), open);

    // The other computer's program ends without a word: at the next login nothing of the
    // user's lives elsewhere.
    run(QStringLiteral("UPDATE Session SET LastAliveDateTime = ? WHERE ID = 503"),
        {date(now.addSecs(-60 * (ObjectLock::LiveSessionMinutes + 1)))});
    // Clears the stored session ID so the second Login starts a new session.
    Security::resetForTests();
    host.queueWindow(ScriptedSecurityHost::typeOkThenCancel(QStringLiteral("alice"),
                                                            QStringLiteral("secret-pass")));
    ASSERT_TRUE(security.Login());
    // With no session of alice's alive elsewhere, lock 3 goes and so does lock 5, which had no
    // session that could still hold it. The first login's session, on this computer, is closed
    // just as 504 was.
    EXPECT_EQ(lockedObjects(), (QList<int>{6}));
    EXPECT_EQ(openSessions(), QList<int>{Security::SessionID()});
}

// Runs every SecurityTest once on SQLite and once on PostgreSQL, naming each run by engine.
INSTANTIATE_TEST_SUITE_P(Engines, SecurityTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

// --- Without a database ------------------------------------------------------------------

class SecurityValuesTest : public ::testing::Test
{
protected:
    // Common and Security keep static state, so it is reset on both sides of each test to keep
    // values from leaking between tests.
    void SetUp() override
    {
        Common::resetForTests();
        Security::resetForTests();
    }
    void TearDown() override
    {
        Common::resetForTests();
        Security::resetForTests();
    }
};

TEST_F(SecurityValuesTest, UserIsAuthorizedOnceNamed)
{
    // An empty or all-blank CurrentUser is not authorized; any other name is.
    const std::pair<const char*, bool> cases[] = {{"", false}, {"   ", false}, {"bob", true}};
    for (const auto& [user, authorized] : cases) {
        Common::setSystemValue(QStringLiteral("CurrentUser"), QString::fromUtf8(user));
        EXPECT_EQ(Security().IsUserAuthorized(), authorized) << user;
    }
    // With nothing configured, AutoLogin gives false.
    EXPECT_FALSE(Security().AutoLogin());
}

TEST_F(SecurityValuesTest, AuthenticationModeFromTheSetting)
{
    // Only the exact texts "1" and "2" choose another mode. Anything else, including "3", " 2"
    // with a space, "x" or empty, falls back to FreeLogin.
    const std::pair<const char*, TUserAuthentication> cases[] = {
        {"", FreeLogin},  {"0", FreeLogin},  {"1", FreeLoginByKey}, {"2", WindowsLogin},
        {"3", FreeLogin}, {" 2", FreeLogin}, {"x", FreeLogin},
    };
    for (const auto& [setting, mode] : cases)
        EXPECT_EQ(Security::UserAuthenticationFromSetting(QString::fromUtf8(setting)), mode)
            << setting;
}

TEST_F(SecurityValuesTest, ChecksumWeighsWindows1251Codes)
{
    const QString samples[] = {QString(), QStringLiteral("a"), QStringLiteral("Password1"),
                               QStringLiteral("Пароль-с-кириллицей-длиннее-19")};
    for (const QString& password : samples) {
        // The expected sum weighs each character's Windows-1251 code by PasswordWeights[i % 18].
        // The Cyrillic sample is 30 characters long, so the weights wrap and character 18 uses
        // weight 0 again.
        std::int64_t expected = 0;
        for (int i = 0; i < password.size(); ++i)
            expected += std::int64_t(Checksum::PasswordWeights[std::size_t(i % 18)]) *
                        windows1251Code(password[i]);
        EXPECT_EQ(Security::prv_CalculateCRC(password), expected) << password.toStdString();
    }
    // Weights depend on position, so swapping two characters changes the checksum.
    EXPECT_NE(Security::prv_CalculateCRC(QStringLiteral("ab")),
              Security::prv_CalculateCRC(QStringLiteral("ba")));
}

} // namespace
} // namespace kv::testing
