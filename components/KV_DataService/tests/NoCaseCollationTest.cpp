// KV_NOCASE on both engines: the same order of Russian and Latin words in mixed case as
// the PostgreSQL databases' ICU collation, equality without regard to case only, and files
// indexed under the collation's earlier order indexed again.

#include "EngineTest.h"

#include <NoCaseCollation.h>

#include <QStringList>

#include <sqlite3.h>

namespace kv::test {
namespace {

using namespace Qt::StringLiterals;

using NoCaseCollationTest = EngineTest;

/// In the order both engines must give: ё sorts as е (a tie between otherwise equal
/// words putting е first), й as a letter of its own, Latin before Cyrillic.
const QStringList SortedWords = {
    u"apple"_s, u"Banana"_s, u"cherry"_s, u"Cherry pie"_s, u"ZEBRA"_s, u"zoo"_s,  u"Егор"_s,
    u"Еда"_s,   u"Ёж"_s,     u"Елка"_s,   u"Ёлка"_s,       u"ЕЛЬ"_s,   u"Ёрш"_s,  u"ершов"_s,
    u"Жанна"_s, u"Иван"_s,   u"игла"_s,   u"йод"_s,        u"Кот"_s,   u"ЯКОВ"_s, u"ящик"_s};

TEST_P(NoCaseCollationTest, OrdersRussianAndLatinWordsAsPostgreSqlDoes)
{
    run("CREATE TABLE Word (ID int NOT NULL PRIMARY KEY, Text nvarchar(50) COLLATE KV_NOCASE)");
    // Stored in reverse, so that no order of insertion can pass for the sort.
    for (qsizetype i = SortedWords.size() - 1; i >= 0; --i)
        run("INSERT INTO Word (ID, Text) VALUES (?, ?)",
            values({Variant(std::int32_t(i)), Variant(SortedWords[i])}));
    QStringList sorted;
    for (auto rs = run("SELECT Text FROM Word ORDER BY Text"); !rs->IsEOF(); rs->MoveNext())
        sorted << rs->Fields(0).Value().toString();
    EXPECT_EQ(sorted, SortedWords);
}

TEST_P(NoCaseCollationTest, EqualOnlyWithoutRegardToCase)
{
    run("CREATE TABLE Name (Text nvarchar(50) COLLATE KV_NOCASE NOT NULL UNIQUE)");
    run("INSERT INTO Name (Text) VALUES (N'ёлка')");
    EXPECT_NE(errorOf([&] { run("INSERT INTO Name (Text) VALUES (N'ЁЛКА')"); }).number(), 0);
    // е and ё are different letters: both names may be stored.
    run("INSERT INTO Name (Text) VALUES (N'Елка')");
    EXPECT_EQ(scalar("SELECT count(*) FROM Name WHERE Text = N'ЁлКа'").toLong(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM Name WHERE Text = N'елка'").toLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, NoCaseCollationTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

TEST(NoCaseCollation, SameOrderInUtf8AndUtf16)
{
    QStringList words = SortedWords;
    words << u"ЁЖ"_s << u"straße"_s << u"\U0001D504x"_s << u"ǅ"_s << u"ǆ"_s;
    for (const QString& a : words) {
        for (const QString& b : words) {
            const QByteArray a8 = a.toUtf8();
            const QByteArray b8 = b.toUtf8();
            const int utf16 = NoCaseCollation::compare(a, b);
            const int utf8 =
                NoCaseCollation::compareUtf8(a8.data(), a8.size(), b8.data(), b8.size());
            EXPECT_EQ((utf16 > 0) - (utf16 < 0), (utf8 > 0) - (utf8 < 0))
                << a.toStdString() << " " << b.toStdString();
            EXPECT_EQ(utf16 == 0, a.compare(b, Qt::CaseInsensitive) == 0)
                << a.toStdString() << " " << b.toStdString();
        }
    }
}

/// The collation's earlier order: case-folded UTF-16, ё after я.
int earlierOrder(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return QStringView(static_cast<const char16_t*>(a), lengthA / 2)
        .compare(QStringView(static_cast<const char16_t*>(b), lengthB / 2), Qt::CaseInsensitive);
}

TEST(NoCaseCollation, FileIndexedUnderTheEarlierOrderIsIndexedAgain)
{
    kv::testing::TempDatabase database(Engine::SQLite);
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(database.path().toUtf8().constData(), &handle), SQLITE_OK);
        sqlite3_create_collation(handle, "KV_NOCASE", SQLITE_UTF16_ALIGNED, nullptr, earlierOrder);
        const QByteArray script =
            u"PRAGMA user_version = 0; CREATE TABLE Word (Text varchar(50) COLLATE KV_NOCASE);"
            "CREATE INDEX IX_Word ON Word (Text);"
            "INSERT INTO Word VALUES ('Ёлка'), ('Яков'), ('Егор'), ('Жанна'), ('Ёж'), ('Иван');"_s
                .toUtf8();
        ASSERT_EQ(sqlite3_exec(handle, script.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    DataService service;
    service.setConnectionString(QString(), database.connectionString());
    const auto check = service.ExecuteSQL(u"PRAGMA integrity_check"_s);
    EXPECT_EQ(check->Fields(0).Value().toString(), u"ok"_s);
    const auto found =
        service.ExecuteSQL(u"SELECT count(*) FROM Word INDEXED BY IX_Word WHERE Text = 'ёж'"_s);
    EXPECT_EQ(found->Fields(0).Value().toLong(), 1);
}

} // namespace
} // namespace kv::test
