/*
 * Tests ObjectLock's row-per-lock scheme in the ObjectLock table against SQLite and PostgreSQL,
 * through a parameterised fixture built on SecurityFixture. Each test starts with users alice and
 * bob added and acts as alice, then switches users with actAs while reusing one ObjectLock member.
 * Locks held elsewhere are simulated by rows inserted through a separate DataService connection,
 * tagged with a session ID other than this program's 0. Expected lock messages are rebuilt from
 * the text keys plus the row's stored time, so tests compare whole descriptions. A forked-process
 * race checks that two programs locking the same object at once leave one winner.
 */
#include "HookedDataService.h"
#include "SecurityFixture.h"

#include <Common.h>
#include <DataService.h>
#include <ObjectLock.h>
#include <Permissions.h>
#include <Recordset.h>
#include <SystemTables.h>

#include <QByteArray>

#include <sys/wait.h>
#include <unistd.h>

namespace kv::testing {
namespace {

// One ObjectLock instance serves every user a test acts as, so any difference in outcome comes
// from the current user and session values, not from the object.
class ObjectLockTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        // Base setup runs first; if it skipped the test or failed fatally, users are not added.
        SecurityFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser(QStringLiteral("alice"), QStringLiteral("alice-pass"));
        addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
        actAs(QStringLiteral("alice"));
    }

    // Counts every lock row regardless of type, user or session, so tests can check exactly how
    // many rows survive an operation.
    int locks() { return count(QStringLiteral("SELECT ID FROM ObjectLock")); }
    Error lockError(const Variant& className, const Variant& objectId, int type)
    {
        // The comment "editing" plays no part in the checks; callers only inspect the caught
        // error.
        return errorOf(
            [&] { lock.TryToLock(className, objectId, QStringLiteral("editing"), type); });
    }
    std::int32_t userId(const QString& login)
    {
        // The scalar is narrowed with toLong into the int32 user ID that the lock rows and system
        // values carry.
        return scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"), {login}).toLong();
    }
    /// Another session takes a lock through a connection of its own, as another running
    /// program does. This program has no session registered: its locks carry session 0.
    void lockAsOtherSession(const QString& login, std::int32_t session, const QString& className,
                            std::int32_t objectId)
    {
        // A connection of its own rather than the one registered with Common, so the row bypasses
        // this program's ObjectLock code entirely.
        DataService other;
        other.setConnectionString(QString(), database->connectionString());
        other
            .ExecuteSQL(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, [DateTime], "
                                       "UserID, Comments, Type, SessionID) "
                                       "VALUES (?, ?, getdate(), ?, 'other', 1, ?)"),
                        Variant(VariantArray{{className, objectId, userId(login), session}, 0}))
            ->Close();
    }
    /// The holder as the lock message names it: login, then the time of locking.
    QString holderText(const QString& holder)
    {
        // Reads the time from the Type = 1 row, so callers rely on exactly one such lock existing;
        // the time appears as the database returns it, converted to a string.
        return text("ErrorMessageObjectLocked") + holder + text("ErrorMessageObjectLockedAt") +
               scalar(QStringLiteral("SELECT [DateTime] FROM ObjectLock WHERE Type = 1"))
                   .toString();
    }

    // Shared lock object that every test method calls through.
    ObjectLock lock;
};

// Alice locks Order 12; then bob, and alice herself, are both refused with a message naming alice,
// so locking is not re-entrant for the holder.
TEST_P(ObjectLockTest, SecondLockNamesTheHolder)
{
    lock.TryToLock(QStringLiteral("Order"), 12, QStringLiteral("first"), LockTypeObject);
    actAs(QStringLiteral("bob"));

    for (const char* who : {"bob", "alice"}) {
        SCOPED_TRACE(who);
        actAs(QString::fromUtf8(who));
        const Error e = lockError(QStringLiteral("Order"), 12, LockTypeObject);
        EXPECT_EQ(e.description(), holderText(QStringLiteral("alice")));
        EXPECT_EQ(e.significance(), UserCritical);
        EXPECT_EQ(e.source(), "ObjectLock::TryToLock");
        // Within each loop pass, the refusal is expected to be the only error recorded.
        EXPECT_EQ(Common::ErrorCount(), 1);
    }
    // Neither refusal adds a row.
    EXPECT_EQ(locks(), 1);
}

// Type and object ID are both part of the key: an Object lock on 12 blocks neither a User lock on
// 12 nor an Object lock on 13.
TEST_P(ObjectLockTest, LocksOfTheOtherTypeAreIndependent)
{
    lock.TryToLock(QStringLiteral("Order"), 12, QStringLiteral("object"), LockTypeObject);
    EXPECT_NO_THROW(
        lock.TryToLock(QStringLiteral("Order"), 12, QStringLiteral("user"), LockTypeUser));
    EXPECT_NO_THROW(
        lock.TryToLock(QStringLiteral("Order"), 13, QStringLiteral("next"), LockTypeObject));

    const Error e = lockError(QStringLiteral("Order"), 12, LockTypeUser);
    // A second User lock is refused with the UserLocked text, which does not name the holder the
    // way ObjectLocked does.
    EXPECT_EQ(e.description(), text("ErrorMessageUserLocked"));
    EXPECT_EQ(e.significance(), UserCritical);
    EXPECT_EQ(locks(), 3);
}

// Object ID is passed as the string "12" and comes back as the number 12; the join on UserInfo
// proves the row carries alice's user ID.
TEST_P(ObjectLockTest, LockRowHoldsTheValues)
{
    lock.TryToLock(QStringLiteral("Order"), QStringLiteral("12"), QStringLiteral("by hand"), 1);
    const auto rs = run(QStringLiteral("SELECT L.ClassName, L.ObjectID, L.Comments, L.Type, "
                                       "U.Login, L.[DateTime] FROM ObjectLock L INNER JOIN "
                                       "UserInfo U ON U.ID = L.UserID"));
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(0).Value().toString(), "Order");
    EXPECT_EQ(rs->Fields(1).Value().toLong(), 12);
    EXPECT_EQ(rs->Fields(2).Value().toString(), "by hand");
    EXPECT_EQ(rs->Fields(3).Value().toLong(), 1);
    EXPECT_EQ(rs->Fields(4).Value().toString(), "alice");
    EXPECT_FALSE(rs->Fields(5).Value().isNull());
}

// Each case breaks one precondition; the resulting error must come from TryToLock and must not
// mention the IX_ObjectLock index, i.e. the failure is not passed off as a lock conflict.
TEST_P(ObjectLockTest, OtherFailuresAreRaisedNotSwallowed)
{
    struct Case
    {
        const char* name;
        std::function<void()> breakIt;
        Variant objectId;
    };
    const Case cases[] = {
        {"nobody logged in",
         [] { Common::setSystemValue(QStringLiteral("CurrentUserID"), QString()); }, 1},
        {"object ID that is no number", [] {}, QStringLiteral("twelve")},
        {"table gone", [this] { run(QStringLiteral("DROP TABLE ObjectLock")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the current user, does nothing (the bad value is the object ID), or drops the
        // table; the drop stays in effect, which is why it is the last case.
        c.breakIt();
        const Error e = lockError(QStringLiteral("Order"), c.objectId, LockTypeObject);
        EXPECT_EQ(e.source(), "ObjectLock::TryToLock");
        EXPECT_FALSE(e.description().contains(QLatin1String("IX_ObjectLock")));
        // Restores the current user cleared by the first case before the next one runs.
        actAs(QStringLiteral("alice"));
    }
}

// Takes an Object and a User lock on the same Order 12 to show unlocking matches type as well as
// ID.
TEST_P(ObjectLockTest, UnlockReleasesOnlyItsLock)
{
    lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeObject);
    lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeUser);

    // A null object ID matches no row, so both locks stay.
    lock.TryToUnLock(QStringLiteral("Order"), Variant::null(), LockTypeObject);
    EXPECT_EQ(locks(), 2);
    lock.TryToUnLock(QStringLiteral("Order"), 12, LockTypeObject);
    EXPECT_EQ(locks(), 1);
    // Unlocking a lock already gone, or one whose ID is not a number, is a quiet no-op with no
    // error recorded.
    EXPECT_NO_THROW(lock.TryToUnLock(QStringLiteral("Order"), 12, LockTypeObject));
    EXPECT_NO_THROW(lock.TryToUnLock(QStringLiteral("Order"), QStringLiteral("x"), LockTypeObject));
    EXPECT_EQ(Common::ErrorCount(), 0);

    // Released, the lock can be taken again.
    EXPECT_NO_THROW(lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeObject));
}

// Alice holds Orders 1 and 2, bob holds 3; the release by alice must leave only bob's row.
TEST_P(ObjectLockTest, UnlockAllReleasesTheCurrentUsersLocks)
{
    lock.TryToLock(QStringLiteral("Order"), 1, QString(), LockTypeObject);
    lock.TryToLock(QStringLiteral("Order"), 2, QString(), LockTypeObject);
    actAs(QStringLiteral("bob"));
    lock.TryToLock(QStringLiteral("Order"), 3, QString(), LockTypeObject);
    actAs(QStringLiteral("alice"));

    lock.UnLockAllOfCurrentUser();

    EXPECT_EQ(locks(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ObjectID FROM ObjectLock")).toLong(), 3);
    // With no current user ID, the internal release throws nothing and removes nothing.
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QString());
    EXPECT_NO_THROW(ObjectLock::UnLockAllOfCurrentUserInternal());
    EXPECT_EQ(locks(), 1);
}

// The class name and comment carry quotes and statement separators; if either were spliced into
// SQL text the DELETE would empty the table or the statement would fail.
TEST_P(ObjectLockTest, SqlMetacharactersStayData)
{
    const QString className = QStringLiteral("O'Brien'); DELETE FROM ObjectLock; --");
    const QString comment = QStringLiteral("it's \"quoted\"; -- not a comment");
    lock.TryToLock(className, 5, comment, LockTypeObject);
    // A lock on "O" with the same ID must stay separate, proving the class name is compared whole,
    // not cut at the quote.
    lock.TryToLock(QStringLiteral("O"), 5, QString(), LockTypeObject);

    EXPECT_EQ(
        scalar(QStringLiteral("SELECT Comments FROM ObjectLock WHERE ClassName = ?"), {className})
            .toString(),
        comment);
    EXPECT_TRUE(lockError(className, 5, LockTypeObject)
                    .description()
                    .startsWith(text("ErrorMessageObjectLocked") + "alice"));
    lock.TryToUnLock(className, 5, LockTypeObject);
    // Only the odd name's row is removed; the "O" lock remains.
    EXPECT_EQ(locks(), 1);
}

TEST_P(ObjectLockTest, NoDataServiceIsAnError)
{
    // With no DataService registered, each member must raise an error whose source names that
    // member.
    Common::setServiceReference(QStringLiteral("DataService"), nullptr);
    const std::pair<const char*, std::function<void()>> members[] = {
        {"ObjectLock::TryToLock", [this] { lock.TryToLock(QStringLiteral("A"), 1, {}, 1); }},
        {"ObjectLock::TryToUnLock", [this] { lock.TryToUnLock(QStringLiteral("A"), 1, 1); }},
        {"ObjectLock::UnLockAllOfCurrentUser", [this] { lock.UnLockAllOfCurrentUser(); }},
    };
    for (const auto& [source, call] : members)
        EXPECT_EQ(errorOf(call).source(), source);
}

// Rows inserted with session 777 are never this program's (session 0), even when alice holds them.
TEST_P(ObjectLockTest, UnlockLeavesTheLockOfAnotherSession)
{
    // The same user in another program, and another user: neither lock is this session's.
    for (const char* holder : {"alice", "bob"}) {
        SCOPED_TRACE(holder);
        // Emptied per pass so each holder's row is the only one present.
        run(QStringLiteral("DELETE FROM ObjectLock"));
        lockAsOtherSession(QString::fromUtf8(holder), 777, QStringLiteral("Order"), 12);

        lock.TryToUnLock(QStringLiteral("Order"), 12, LockTypeObject);
        lock.UnLockAllOfCurrentUser();

        // Neither the single unlock nor the release-all removes the other session's row, and the
        // lock still refuses.
        EXPECT_EQ(locks(), 1);
        EXPECT_EQ(lockError(QStringLiteral("Order"), 12, LockTypeObject).description(),
                  holderText(QString::fromUtf8(holder)));
    }
}

TEST_P(ObjectLockTest, TheLockMessageNamesHolderComputerAndTime)
{
    const std::int32_t bob = userId(QStringLiteral("bob"));
    // A Session row 777 with a computer name makes the holder read "bob (WS-7)" in the message.
    run(QStringLiteral("INSERT INTO Session (ID, UserID, LoginDateTime, LastAliveDateTime, "
                       "ComputerName) VALUES (777, ?, getdate(), getdate(), 'WS-7')"),
        {bob});
    lockAsOtherSession(QStringLiteral("bob"), 777, QStringLiteral("Order"), 12);

    const Error e = lockError(QStringLiteral("Order"), 12, LockTypeObject);

    EXPECT_EQ(e.description(), holderText(QStringLiteral("bob (WS-7)")));
    const QString year = QString::number(QDate::currentDate().year());
    // Checks that the time part carries the current year.
    EXPECT_TRUE(e.description().contains(year)) << e.description().toStdString();
}

TEST_P(ObjectLockTest, AnUnlockThatFailedIsRetriedWithTheNextLockCall)
{
    // Wraps the real service so every statement passes through the before hook first.
    auto flaky = std::make_shared<HookedDataService>(dataService);
    bool serverDown = false;
    // The hook gets each statement's SQL text and throws only for DELETEs on ObjectLock while
    // serverDown is set.
    flaky->before = [&](const QString& sql) {
        if (serverDown && sql.startsWith(QLatin1String("DELETE FROM ObjectLock")))
            throw Error(ErrorNumber::SystemError, QStringLiteral("server closed the connection"));
    };
    Common::setServiceReference(QStringLiteral("DataService"), flaky);
    lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeObject);
    lock.TryToLock(QStringLiteral("Order"), 13, QString(), LockTypeObject);

    // The edit window closes while the server is away.
    serverDown = true;
    EXPECT_NO_THROW(lock.TryToUnLock(QStringLiteral("Order"), 12, LockTypeObject));
    EXPECT_NO_THROW(lock.TryToUnLock(QStringLiteral("Order"), 13, LockTypeObject));
    // Failed unlocks are swallowed: both rows stay, both deletes are queued, no error is recorded.
    EXPECT_EQ(locks(), 2);
    EXPECT_EQ(ObjectLock::PendingUnlockCount(), 2);
    EXPECT_EQ(Common::ErrorCount(), 0);

    // Back again: opening the object once more is not refused in the user's own name.
    serverDown = false;
    // The next lock call replays the queued deletes first, removing 12 and 13, then takes 12
    // afresh; without the replay alice's stale row for 12 would refuse her.
    EXPECT_NO_THROW(lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeObject));
    EXPECT_EQ(ObjectLock::PendingUnlockCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM ObjectLock WHERE ObjectID = 13")), 0);
    EXPECT_EQ(locks(), 1);
}

// Plain alice is refused and bob's row stays; once she is in an Admins role the removal succeeds
// and is logged.
TEST_P(ObjectLockTest, OnlyAnAdministratorRemovesAnotherSessionsLock)
{
    lockAsOtherSession(QStringLiteral("bob"), 777, QStringLiteral("Order"), 12);
    const Variant lockId = scalar(QStringLiteral("SELECT ID FROM ObjectLock"));

    const Error refused = errorOf([&] { ObjectLock::RemoveByAdministrator(lockId); });
    EXPECT_EQ(refused.description(), text("ErrorMessageRemoveLockDenied"));
    EXPECT_EQ(refused.significance(), UserCritical);
    EXPECT_EQ(locks(), 1);

    addToRole(userId(QStringLiteral("alice")), addRole(QStringLiteral("Admins"), true, true));
    // Called after the role change so later permission checks see the new role.
    Permissions::resetForTests();
    EXPECT_EQ(ObjectLock::Describe(lockId), "Order 12, bob");
    ObjectLock::RemoveByAdministrator(lockId);

    EXPECT_EQ(locks(), 0);
    // The removal is recorded as an UnlockObject system event whose parameters name class, user,
    // lock ID and object ID.
    EXPECT_EQ(scalar(QStringLiteral("SELECT E.Parameters FROM SystemEvent E INNER JOIN "
                                    "SystemEventType T ON T.ID = E.EventType WHERE T.Name = "
                                    "'UnlockObject'"))
                  .toString(),
              QStringLiteral("Order, User = bob, LockID = ") + lockId.toString() +
                  QStringLiteral(", ObjectID = 12"));
    // Removing the same ID again fails with ObjectNotFound followed by the ID.
    EXPECT_EQ(errorOf([&] { ObjectLock::RemoveByAdministrator(lockId); }).description(),
              text("ErrorMessageObjectNotFound") + lockId.toString());
}

TEST_P(ObjectLockTest, DeletingNeedsTheRightAndNoOtherSessionsLock)
{
    // RoleInfo is a class of the framework's metadata; its table has the same name.
    const std::int32_t role = addRole(QStringLiteral("Clerks"), true, false);
    // Counts how often the deletion callback runs and how many locks exist while it runs.
    int deletions = 0;
    int locksWhileDeleting = -1;
    const auto deleteRole = [&] {
        ObjectLock::DeleteUnderLock(QStringLiteral("RoleInfo"), QStringLiteral("RoleList"), role,
                                    [&] {
                                        ++deletions;
                                        locksWhileDeleting = locks();
                                    });
    };

    // No delete right, whatever a list shows.
    EXPECT_EQ(errorOf(deleteRole).description(), text("ErrorMessageDeleteDenied"));
    // Without the delete right the callback is not run at all.
    EXPECT_EQ(deletions, 0);

    addToRole(userId(QStringLiteral("alice")), role);
    run(QStringLiteral("INSERT INTO Permission (Role, Enabled, TargetName, TargetType, "
                       "AccessType) VALUES (?, 1, 'RoleInfo', 1, 5)"),
        {role});
    // Another session edits it.
    lockAsOtherSession(QStringLiteral("bob"), 777, QStringLiteral("RoleInfo"), role);
    const Error locked = errorOf(deleteRole);
    // Another session's lock refuses the deletion with the usual holder message and the callback
    // is not run.
    EXPECT_EQ(locked.description(), holderText(QStringLiteral("bob")));
    EXPECT_EQ(locked.significance(), UserCritical);
    EXPECT_EQ(deletions, 0);

    // Nobody edits it: deleted under a lock of its own, released afterwards.
    run(QStringLiteral("DELETE FROM ObjectLock"));
    EXPECT_NO_THROW(deleteRole());
    EXPECT_EQ(deletions, 1);
    // While the callback runs exactly one lock exists, the one DeleteUnderLock took; it is gone
    // afterwards.
    EXPECT_EQ(locksWhileDeleting, 1);
    EXPECT_EQ(locks(), 0);

    // This session's own edit window holds it: deleting goes on, the window keeps its lock.
    lock.TryToLock(QStringLiteral("RoleInfo"), role, QString(), LockTypeObject);
    EXPECT_NO_THROW(deleteRole());
    EXPECT_EQ(deletions, 2);
    // When this session already holds the lock, deletion proceeds and that lock is left in place
    // rather than released.
    EXPECT_EQ(locks(), 1);

    // A class whose metadata forbids deleting is refused even under full control.
    addToRole(userId(QStringLiteral("alice")), addRole(QStringLiteral("Admins"), true, true));
    Permissions::resetForTests();
    EXPECT_EQ(errorOf([&] {
                  // Even under the Admins role, CheckDeletion refuses ObjectLock as the class.
                  ObjectLock::CheckDeletion(QStringLiteral("ObjectLock"),
                                            QStringLiteral("LockList"), 1);
              }).description(),
              text("ErrorMessageDeleteDenied"));
}

TEST_P(ObjectLockTest, AFailedDeletionReleasesItsLockAndReportsTheFailure)
{
    addToRole(userId(QStringLiteral("alice")), addRole(QStringLiteral("Admins"), true, true));
    Permissions::resetForTests();
    const Error e = errorOf([&] {
        // The callback throws; the same error must come out unchanged and the temporary lock must
        // be released.
        ObjectLock::DeleteUnderLock(QStringLiteral("RoleInfo"), QString(), 5, [] {
            throw Error(ErrorNumber::SystemError, QStringLiteral("still referenced"));
        });
    });
    EXPECT_EQ(e.description(), "still referenced");
    EXPECT_EQ(locks(), 0);
}

TEST_P(ObjectLockTest, OlderTablesGainTheSessionColumnAndTheEventType)
{
    // A database made before locks knew their session.
    run(QStringLiteral("ALTER TABLE ObjectLock DROP SessionID"));
    run(QStringLiteral("DELETE FROM SystemEventType WHERE Name = 'SetPassword'"));
    ASSERT_NE(errorOf([&] {
                  lock.TryToLock(QStringLiteral("Order"), 1, QString(), LockTypeObject);
              }).description(),
              QString());

    // Run twice: the second call must not fail on the column and row the first already added.
    SystemTables::UpgradeOlderTables();
    SystemTables::UpgradeOlderTables();

    EXPECT_NO_THROW(lock.TryToLock(QStringLiteral("Order"), 1, QString(), LockTypeObject));
    // The upgraded lock row carries session 0 and SetPassword exists once, not twice.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM ObjectLock WHERE SessionID = 0")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM SystemEventType WHERE Name = 'SetPassword'")),
              1);
}

// Every ObjectLockTest case runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectLockTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

// --- Two programs at once ----------------------------------------------------------------

/// Two processes, each logged in as its own user on its own connection, try to lock the
/// same object at the same moment.
class ObjectLockRaceTest : public ObjectLockTest
{
protected:
    /// Runs in the child: waits for the start signal, tries the lock, reports, exits.
    /// The parent's connection is left alone: the child opens its own and never returns.
    [[noreturn]] void contender(const QString& login, std::int32_t userId, int startFd,
                                int resultFd)
    {
        // The child opens its own connection instead of using the parent's, whose socket it shares
        // after fork.
        auto own = std::make_shared<DataService>();
        own->setConnectionString(QString(), database->connectionString());
        own->TestConnection();
        Common::setServiceReference(QStringLiteral("DataService"), own);
        Common::setSystemValue(QStringLiteral("CurrentUser"), login);
        // The child acts as its own user by setting both the login and the ID system values.
        Common::setSystemValue(QStringLiteral("CurrentUserID"), userId);
        char go = 0;
        QByteArray report = login.toUtf8() + '|';
        // Blocks until the parent writes a byte; if the read fails the report is only "login|".
        if (read(startFd, &go, 1) == 1) {
            try {
                // The login is used as the comment, so the parent can read the winner from the
                // Comments column.
                ObjectLock().TryToLock(QStringLiteral("Order"), 12, login, LockTypeObject);
                report += "won";
            } catch (const Error& e) {
                report += e.description().toUtf8();
            }
        }
        [[maybe_unused]] const ssize_t written = write(resultFd, report.constData(), report.size());
        // _exit skips static destructors and exit handlers, so the child does not tear down state
        // the parent still owns.
        _exit(0);
    }
};

// Both children block on the start pipe; one write of two bytes releases them together.
TEST_P(ObjectLockRaceTest, ExactlyOneOfTwoUsersWins)
{
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const QString users[] = {QStringLiteral("alice"), QStringLiteral("bob")};
    std::int32_t ids[2];
    for (int i = 0; i < 2; ++i)
        ids[i] =
            scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"), {users[i]}).toLong();
    int results[2][2];
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pipe(results[i]), 0);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
            contender(users[i], ids[i], start[0], results[i][1]);
        // The parent closes each write end so that reading the result pipe ends once the child
        // exits.
        close(results[i][1]);
    }
    // One byte per child, written only after both have forked.
    ASSERT_EQ(write(start[1], "gg", 2), 2);

    QStringList outcomes;
    for (int i = 0; i < 2; ++i) {
        QByteArray report;
        char buffer[512];
        // Reads until end of file, which arrives when the child's _exit closes its write end.
        for (ssize_t n; (n = read(results[i][0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, n);
        close(results[i][0]);
        int status = 0;
        // Reaps the child so no zombie outlives the test.
        waitpid(children[i], &status, 0);
        outcomes.append(QString::fromUtf8(report));
    }
    close(start[0]);
    close(start[1]);

    const QString winner = scalar(QStringLiteral("SELECT Comments FROM ObjectLock")).toString();
    // The outcome reports are printed if neither user holds the single lock.
    ASSERT_TRUE(winner == "alice" || winner == "bob") << outcomes.join(u'\n').toStdString();
    EXPECT_EQ(locks(), 1);
    for (int i = 0; i < 2; ++i) {
        if (users[i] == winner)
            EXPECT_EQ(outcomes[i], users[i] + QStringLiteral("|won"));
        else
            EXPECT_EQ(outcomes[i], users[i] + u'|' + holderText(winner));
    }
}

// The race runs only on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectLockRaceTest, ::testing::Values(Engine::PostgreSQL),
                         engineName);

} // namespace
} // namespace kv::testing
