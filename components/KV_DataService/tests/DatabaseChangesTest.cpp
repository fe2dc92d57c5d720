// Two programs on one database: what one announces inside a committed transaction the other
// takes; a rolled-back transaction tells nothing; a program never hears of its own changes.

#include "EngineTest.h"

#include <HostileStrings.h>
#include <PostgresServer.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace kv::test {
namespace {

class DatabaseChangesTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        watcher = std::make_shared<DataService>();
        watcher->setConnectionString(QString(), database->connectionString());
        // The watcher works on its own connection, as a program does from its start.
        watcher->TestConnection();
        watcher->WatchChanges(QString(), [this] { ++wakes; });
    }

    void TearDown() override
    {
        watcher.reset();
        EngineTest::TearDown();
    }

    /// One saving transaction of the other program: a row and its announcement.
    void save(const QString& className, const Variant& id, bool commit = true)
    {
        run(QStringLiteral("BEGIN TRANSACTION"));
        run(QStringLiteral("INSERT INTO EnumValues (EnumName, Value, ID) VALUES (?, ?, ?)"),
            values(
                {Variant(QStringLiteral("Live")), Variant(className.left(50)), Variant(++rows)}));
        service->AnnounceChange(className, id);
        run(commit ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("ROLLBACK TRANSACTION"));
    }

    /// What the watcher takes within ms (events processed meanwhile, as in a program).
    QList<DatabaseChange> takeWithin(int ms, int atLeast = 1)
    {
        QList<DatabaseChange> taken;
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            taken += watcher->TakeChanges();
            if (taken.size() >= atLeast)
                break;
            QThread::msleep(10);
        }
        return taken;
    }

    std::shared_ptr<DataService> watcher;
    int rows = 0;
    int wakes = 0;
};

TEST_P(DatabaseChangesTest, ACommittedSaveReachesTheOtherProgramAndARolledBackOneDoesNot)
{
    save(QStringLiteral("Customer"), Variant(7), false);
    EXPECT_TRUE(takeWithin(500).isEmpty()) << "a rolled-back save was announced";

    QElapsedTimer latency;
    latency.start();
    save(QStringLiteral("Customer"), Variant(7));
    const QList<DatabaseChange> taken = takeWithin(10000);
    std::printf("[ latency  ] %s: a committed change taken after %lld ms\n",
                isPostgres() ? "PostgreSQL" : "SQLite", latency.elapsed());
    ASSERT_EQ(taken.size(), 1);
    if (isPostgres()) {
        EXPECT_EQ(taken[0].className, QStringLiteral("Customer"));
        EXPECT_EQ(taken[0].id.toLong(), 7);
        EXPECT_GT(wakes, 0) << "the listener did not wake the program";
    } else {
        EXPECT_FALSE(taken[0].isKnown()) << "SQLite cannot tell which object changed";
    }
    EXPECT_TRUE(takeWithin(300).isEmpty()) << "a change was taken twice";
}

TEST_P(DatabaseChangesTest, AProgramDoesNotHearOfItsOwnChanges)
{
    std::swap(service, watcher);
    save(QStringLiteral("Customer"), Variant(8));
    std::swap(service, watcher);
    EXPECT_TRUE(takeWithin(500).isEmpty());
}

TEST_P(DatabaseChangesTest, AHostileClassNameTravelsAsDataAndArrivesIntact)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite carries no class names";
    for (const QString& name : kv::testing::hostileStrings()) {
        if (name.isEmpty() || name.contains(QChar(u'\0')) || !QStringView(name).isValidUtf16())
            continue;
        save(name, Variant(QStringLiteral("id ') ; DROP TABLE EnumValues; --")));
        const QList<DatabaseChange> taken = takeWithin(10000);
        ASSERT_EQ(taken.size(), 1) << name.toStdString();
        if (name.toUtf8().size() > 7500) {
            // Longer than a notification may be: the others reload all they show.
            EXPECT_FALSE(taken[0].isKnown());
            continue;
        }
        EXPECT_EQ(taken[0].className, name);
        EXPECT_EQ(taken[0].id.toString(), QStringLiteral("id ') ; DROP TABLE EnumValues; --"));
    }
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM EnumValues WHERE EnumName = 'Live'")).toLong(),
        rows);
}

TEST_P(DatabaseChangesTest, AWatchThatLostItsConnectionReportsWhatItMayHaveMissed)
{
    if (isPostgres()) {
        kv::testing::PostgresServer::shared()->execute(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                           "application_name = 'KV_DataService changes'"));
        const QDeadlineTimer gone(10000);
        while (scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                     "application_name = 'KV_DataService changes'"))
                       .toLong() > 0 &&
               !gone.hasExpired())
            QThread::msleep(20);
    } else {
        // The program's connection goes and comes back: data_version starts anew.
        watcher->setConnectionString(QString(), database->connectionString());
        watcher->TestConnection();
    }
    // Saved while the watch is away (or cannot tell): the notification itself is lost.
    save(QStringLiteral("Customer"), Variant(9));
    QList<DatabaseChange> taken = takeWithin(10000);
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_TRUE(std::any_of(taken.cbegin(), taken.cend(),
                            [](const DatabaseChange& change) { return !change.isKnown(); }));
    // Listening again: the next change arrives as before.
    save(QStringLiteral("Customer"), Variant(10));
    taken = takeWithin(10000);
    ASSERT_FALSE(taken.isEmpty());
    if (isPostgres()) {
        EXPECT_EQ(taken.last().id.toLong(), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseChangesTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::test
