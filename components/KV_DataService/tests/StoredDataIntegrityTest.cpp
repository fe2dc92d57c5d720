// The data service never lets a write "succeed" where nothing is kept: a SQLite file
// deleted or replaced under the program, a COMMIT that fails.

#include "EngineTest.h"

#include <QFile>

namespace kv::test {
namespace {

class FailedCommit : public EngineTest
{};

// A deferred foreign key lets the row pointing at Head 404 in, so the failure shows only at
// COMMIT; the second BEGIN can succeed only if that failed COMMIT left no transaction open.
TEST_P(FailedCommit, RollsTheTransactionBackSoTheNextOneCanStart)
{
    run("CREATE TABLE [Head] ([ID] int PRIMARY KEY)");
    run("CREATE TABLE [Line] ([ID] int PRIMARY KEY, [Head] int NOT NULL, CONSTRAINT [LineHead] "
        "FOREIGN KEY ([Head]) REFERENCES [Head] ([ID]) DEFERRABLE INITIALLY DEFERRED)");
    run("BEGIN TRANSACTION");
    run("INSERT INTO [Line] ([ID], [Head]) VALUES (1, 404)");
    const Error commit = errorOf([&] { run("COMMIT TRANSACTION"); });
    EXPECT_NE(commit.number(), 0);

    // Adding head 404 now would make row 1 valid, so a Line count of 0 proves the failed COMMIT
    // rolled row 1 back rather than leaving it pending.
    run("BEGIN TRANSACTION");
    run("INSERT INTO [Head] ([ID]) VALUES (404)");
    run("COMMIT TRANSACTION");
    EXPECT_EQ(scalar("SELECT count(*) FROM [Line]").toLong(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM [Head]").toLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, FailedCommit,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

/// What happens to the file under a running program.
enum class FileFate { Deleted, Replaced, MovedAway };

class SqliteFileUnderTheProgram : public ::testing::TestWithParam<FileFate>
{};

TEST_P(SqliteFileUnderTheProgram, IsAConnectionErrorNeverASilentSave)
{
    Common::resetForTests();
    kv::testing::TempDatabase database(Engine::SQLite);
    DataService service;
    service.setConnectionString(QString(), database.connectionString());
    const QString insert = QStringLiteral("INSERT INTO RoleInfo (Name) VALUES (?)");
    // This first insert of Before opens the connection and the file, so each fate below happens to
    // a database already in use.
    service.ExecuteSQL(insert, values({Variant(QStringLiteral("Before"))}));

    const QString path = database.path();
    const QString copy = path + QStringLiteral(".copy");
    switch (GetParam()) {
    case FileFate::Deleted:
        ASSERT_TRUE(QFile::remove(path));
        break;
    case FileFate::Replaced:
        // A backup put back in place: another file at the same path.
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(copy, path));
        break;
    case FileFate::MovedAway:
        ASSERT_TRUE(QFile::rename(path, copy));
        break;
    }

    // Two attempts, so a write after the first refusal is refused too, not only the first one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Error error =
            errorOf([&] { service.ExecuteSQL(insert, values({Variant(QStringLiteral("Lost"))})); });
        EXPECT_TRUE(error.isDBConnectionError()) << error.description().toStdString();
        // The description must name the file's path so the missing or changed file can be told
        // apart.
        EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
    }
    // For Deleted, a file at the path again would mean the failed writes opened a fresh database
    // there.
    if (GetParam() == FileFate::Deleted) {
        EXPECT_FALSE(QFile::exists(path)) << "a new, empty database was made in its place";
    }
    // Only MovedAway leaves the copy in place; for the other fates this remove finds nothing.
    QFile::remove(copy);
}

INSTANTIATE_TEST_SUITE_P(Fates, SqliteFileUnderTheProgram,
                         ::testing::Values(FileFate::Deleted, FileFate::Replaced,
                                           FileFate::MovedAway),
                         [](const auto& info) {
                             // Names each instance after its fate; default gives MovedAway, the
                             // only value left.
                             switch (info.param) {
                             case FileFate::Deleted:
                                 return std::string("Deleted");
                             case FileFate::Replaced:
                                 return std::string("Replaced");
                             default:
                                 return std::string("MovedAway");
                             }
                         });

} // namespace
} // namespace kv::test
