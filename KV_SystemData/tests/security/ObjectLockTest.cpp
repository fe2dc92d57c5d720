#include "SecurityFixture.h"

#include <Common.h>
#include <DataService.h>
#include <ObjectLock.h>
#include <Recordset.h>

#include <QByteArray>

#include <sys/wait.h>
#include <unistd.h>

namespace kv::testing {
namespace {

class ObjectLockTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser(QStringLiteral("alice"), QStringLiteral("alice-pass"));
        addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
        actAs(QStringLiteral("alice"));
    }

    int locks() { return count(QStringLiteral("SELECT ID FROM ObjectLock")); }
    Error lockError(const Variant& className, const Variant& objectId, int type)
    {
        return errorOf(
            [&] { lock.TryToLock(className, objectId, QStringLiteral("editing"), type); });
    }

    ObjectLock lock;
};

TEST_P(ObjectLockTest, SecondLockNamesTheHolder)
{
    lock.TryToLock(QStringLiteral("Order"), 12, QStringLiteral("first"), LockTypeObject);
    actAs(QStringLiteral("bob"));

    for (const char* who : {"bob", "alice"}) {
        SCOPED_TRACE(who);
        actAs(QString::fromUtf8(who));
        const Error e = lockError(QStringLiteral("Order"), 12, LockTypeObject);
        EXPECT_EQ(e.description(), text("ErrorMessageObjectLocked") + "alice");
        EXPECT_EQ(e.significance(), UserCritical);
        EXPECT_EQ(e.source(), "ObjectLock::TryToLock");
        EXPECT_EQ(Common::ErrorCount(), 1);
    }
    EXPECT_EQ(locks(), 1);
}

TEST_P(ObjectLockTest, LocksOfTheOtherTypeAreIndependent)
{
    lock.TryToLock(QStringLiteral("Order"), 12, QStringLiteral("object"), LockTypeObject);
    EXPECT_NO_THROW(
        lock.TryToLock(QStringLiteral("Order"), 12, QStringLiteral("user"), LockTypeUser));
    EXPECT_NO_THROW(
        lock.TryToLock(QStringLiteral("Order"), 13, QStringLiteral("next"), LockTypeObject));

    const Error e = lockError(QStringLiteral("Order"), 12, LockTypeUser);
    EXPECT_EQ(e.description(), text("ErrorMessageUserLocked"));
    EXPECT_EQ(e.significance(), UserCritical);
    EXPECT_EQ(locks(), 3);
}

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
        c.breakIt();
        const Error e = lockError(QStringLiteral("Order"), c.objectId, LockTypeObject);
        EXPECT_EQ(e.source(), "ObjectLock::TryToLock");
        EXPECT_FALSE(e.description().contains(QLatin1String("IX_ObjectLock")));
        actAs(QStringLiteral("alice"));
    }
}

TEST_P(ObjectLockTest, UnlockReleasesOnlyItsLock)
{
    lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeObject);
    lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeUser);

    lock.TryToUnLock(QStringLiteral("Order"), Variant::null(), LockTypeObject);
    EXPECT_EQ(locks(), 2);
    lock.TryToUnLock(QStringLiteral("Order"), 12, LockTypeObject);
    EXPECT_EQ(locks(), 1);
    EXPECT_NO_THROW(lock.TryToUnLock(QStringLiteral("Order"), 12, LockTypeObject));
    EXPECT_NO_THROW(lock.TryToUnLock(QStringLiteral("Order"), QStringLiteral("x"), LockTypeObject));
    EXPECT_EQ(Common::ErrorCount(), 0);

    // Released, the lock can be taken again.
    EXPECT_NO_THROW(lock.TryToLock(QStringLiteral("Order"), 12, QString(), LockTypeObject));
}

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
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QString());
    EXPECT_NO_THROW(ObjectLock::UnLockAllOfCurrentUserInternal());
    EXPECT_EQ(locks(), 1);
}

TEST_P(ObjectLockTest, SqlMetacharactersStayData)
{
    const QString className = QStringLiteral("O'Brien'); DELETE FROM ObjectLock; --");
    const QString comment = QStringLiteral("it's \"quoted\"; -- not a comment");
    lock.TryToLock(className, 5, comment, LockTypeObject);
    lock.TryToLock(QStringLiteral("O"), 5, QString(), LockTypeObject);

    EXPECT_EQ(
        scalar(QStringLiteral("SELECT Comments FROM ObjectLock WHERE ClassName = ?"), {className})
            .toString(),
        comment);
    EXPECT_EQ(lockError(className, 5, LockTypeObject).description(),
              text("ErrorMessageObjectLocked") + "alice");
    lock.TryToUnLock(className, 5, LockTypeObject);
    EXPECT_EQ(locks(), 1);
}

TEST_P(ObjectLockTest, NoDataServiceIsAnError)
{
    Common::setServiceReference(QStringLiteral("DataService"), nullptr);
    const std::pair<const char*, std::function<void()>> members[] = {
        {"ObjectLock::TryToLock", [this] { lock.TryToLock(QStringLiteral("A"), 1, {}, 1); }},
        {"ObjectLock::TryToUnLock", [this] { lock.TryToUnLock(QStringLiteral("A"), 1, 1); }},
        {"ObjectLock::UnLockAllOfCurrentUser", [this] { lock.UnLockAllOfCurrentUser(); }},
    };
    for (const auto& [source, call] : members)
        EXPECT_EQ(errorOf(call).source(), source);
}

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
        auto own = std::make_shared<DataService>();
        own->setConnectionString(QString(), database->connectionString());
        own->TestConnection();
        Common::setServiceReference(QStringLiteral("DataService"), own);
        Common::setSystemValue(QStringLiteral("CurrentUser"), login);
        Common::setSystemValue(QStringLiteral("CurrentUserID"), userId);
        char go = 0;
        QByteArray report = login.toUtf8() + '|';
        if (read(startFd, &go, 1) == 1) {
            try {
                ObjectLock().TryToLock(QStringLiteral("Order"), 12, login, LockTypeObject);
                report += "won";
            } catch (const Error& e) {
                report += e.description().toUtf8();
            }
        }
        [[maybe_unused]] const ssize_t written = write(resultFd, report.constData(), report.size());
        _exit(0);
    }
};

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
        close(results[i][1]);
    }
    ASSERT_EQ(write(start[1], "gg", 2), 2);

    QStringList outcomes;
    for (int i = 0; i < 2; ++i) {
        QByteArray report;
        char buffer[512];
        for (ssize_t n; (n = read(results[i][0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, n);
        close(results[i][0]);
        int status = 0;
        waitpid(children[i], &status, 0);
        outcomes.append(QString::fromUtf8(report));
    }
    close(start[0]);
    close(start[1]);

    const QString winner = scalar(QStringLiteral("SELECT Comments FROM ObjectLock")).toString();
    ASSERT_TRUE(winner == "alice" || winner == "bob") << outcomes.join(u'\n').toStdString();
    EXPECT_EQ(locks(), 1);
    for (int i = 0; i < 2; ++i) {
        if (users[i] == winner)
            EXPECT_EQ(outcomes[i], users[i] + QStringLiteral("|won"));
        else
            EXPECT_EQ(outcomes[i], users[i] + u'|' + text("ErrorMessageObjectLocked") + winner);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ObjectLockRaceTest, ::testing::Values(Engine::PostgreSQL),
                         engineName);

} // namespace
} // namespace kv::testing
