// SQL Server's scalar functions, operators and LIKE in the statements of class views: each
// case gives SQL Server's documented result on every engine.

#include "EngineTest.h"

#include <TsqlDates.h>

namespace kv::test {
namespace {

using TsqlFunctionsTest = EngineTest;

// One case: the text placed after SELECT, and the text form its single value must have.
struct Expected
{
    const char* expression;
    const char* result;
};

// Runs each case as "SELECT " plus the expression plus from, through the given callback, and
// compares the value's toString() with the expected text. The from part lets several cases share
// one clause, such as " FROM UserInfo WHERE ID = 1".
void expectResults(const std::function<Variant(const QString&)>& scalar,
                   std::initializer_list<Expected> cases, const QString& from = {})
{
    for (const Expected& c : cases) {
        const QString sql = QStringLiteral("SELECT ") + QString::fromUtf8(c.expression) + from;
        // The comparison runs inside errorOf so that a query that throws is reported against its
        // own expression by the next check. The loop then goes on to the remaining cases.
        const Error error = errorOf([&] {
            EXPECT_EQ(scalar(sql).toString(), QString::fromUtf8(c.result)) << c.expression;
        });
        EXPECT_EQ(error.description(), QString()) << c.expression;
    }
}

// Positions are counted from 1, and a length larger than the text returns the whole text. A
// negative replicate count or a stuff start past the end gives NULL. The replacement '$1' stays
// literal text. charindex('B', 'abc') is 2 because comparison ignores case.
TEST_P(TsqlFunctionsTest, StringFunctions)
{
    expectResults([this](const QString& sql) { return scalar(sql); },
                  {
                      {"left('abcdef', 3)", "abc"},
                      {"right('abcdef', 2)", "ef"},
                      {"left(N'Жуки', 10)", "Жуки"},
                      {"replicate('ab', 3)", "ababab"},
                      {"isnull(replicate('x', -1), 'null')", "null"},
                      {"'[' + space(3) + ']'", "[   ]"},
                      {"stuff('abcdef', 2, 3, 'ijklmn')", "aijklmnef"},
                      {"isnull(stuff('abc', 5, 1, 'x'), 'null')", "null"},
                      {"patindex('%ter%', 'interesting data')", "3"},
                      {"patindex('%en_ure%', 'Please ensure the door is locked!')", "8"},
                      {"patindex('%[0-9]%', 'abc7d')", "4"},
                      {"patindex('b%', 'abc')", "0"},
                      {"reverse('abc')", "cba"},
                      {"concat('Happy ', 'Birthday ', 11, '/', '25')", "Happy Birthday 11/25"},
                      {"concat('a', NULL, 'b')", "ab"},
                      {"concat_ws('-', 'a', NULL, 'b')", "a-b"},
                      {"ascii('A')", "65"},
                      {"char(65)", "A"},
                      {"nchar(1046)", "Ж"},
                      {"unicode(N'Ж')", "1046"},
                      {"replace('abcABC', 'b', 'x')", "axcAxC"},
                      {"replace('a.b.c', '.', '$1')", "a$1b$1c"},
                      {"charindex('B', 'abc')", "2"},
                  });
}

// Plus joins texts and adds numbers, decided by the operand types. For example, "ID + ID * 2 +
// Enabled" for ID 1 gives 1 + 2 + Enabled = 4, so Enabled must be 1 there. Likewise "-ID * 2 + ID"
// gives -2 + 1 = -1.
TEST_P(TsqlFunctionsTest, PlusJoinsTextThatFunctionsGive)
{
    expectResults([this](const QString& sql) { return scalar(sql); },
                  {
                      {"upper(left('abc', 2)) + lower(right('XYZ', 1))", "ABz"},
                      {"ltrim(' a') + rtrim('b ') + 'c'", "abc"},
                      {"convert(varchar(10), 12) + cast(3 as varchar(5))", "123"},
                      {"1 + 2", "3"},
                  });
    // Any two texts: a CASE, a subquery, columns; numbers still add.
    expectResults([this](const QString& sql) { return scalar(sql); },
                  {
                      {"CASE WHEN 1 = 1 THEN 'a' END + (SELECT Login FROM UserInfo WHERE ID = 1)",
                       "aAdministrator"},
                      {"Login + Login FROM UserInfo WHERE ID = 1", "AdministratorAdministrator"},
                      {"ID + ID * 2 + Enabled FROM UserInfo WHERE ID = 1", "4"},
                      {"-ID + ID FROM UserInfo WHERE ID = 1", "0"},
                      {"+Login + Login FROM UserInfo WHERE ID = 1", "AdministratorAdministrator"},
                      {"-ID * 2 + ID FROM UserInfo WHERE ID = 1", "-1"},
                      {"Login + ' ' + Login + upper(Login) FROM UserInfo WHERE ID = 1",
                       "Administrator AdministratorADMINISTRATOR"},
                      {"max(ID) + count(*) FROM UserInfo", "2"},
                  });
}

// An index outside choose's list gives NULL. isnumeric accepts currency, thousands and exponent
// forms, and NULL gives 0. len(12.5) measures the text "12.5", which is 4. eomonth's second
// argument moves by whole months, so '2024-01-31' with 1 and '2024-03-15' with -1 both give the
// end of February 2024, a leap year.
TEST_P(TsqlFunctionsTest, LogicalConversionAndDateFunctions)
{
    expectResults([this](const QString& sql) { return scalar(sql); },
                  {
                      {"iif(2 > 1, 'yes', 'no')", "yes"},
                      {"iif(1 > 2, 'yes', 'no')", "no"},
                      {"choose(2, 'a', 'b', 'c')", "b"},
                      {"isnull(choose(4, 'a', 'b', 'c'), 'none')", "none"},
                      {"isnumeric('12.5')", "1"},
                      {"isnumeric('$1,000')", "1"},
                      {"isnumeric('1e5')", "1"},
                      {"isnumeric('abc')", "0"},
                      {"isnumeric(12)", "1"},
                      {"isnumeric(NULL)", "0"},
                      {"len(cast(newid() as varchar(36)))", "36"},
                      {"len(newid())", "36"},
                      {"len(12.5)", "4"},
                      {"convert(varchar(10), eomonth('2024-02-10'), 120)", "2024-02-29"},
                      {"convert(varchar(10), eomonth('2024-01-31', 1), 120)", "2024-02-29"},
                      {"convert(varchar(10), eomonth('2024-03-15', -1), 120)", "2024-02-29"},
                      {"convert(varchar(10), datefromparts(2024, 3, 4), 120)", "2024-03-04"},
                  });
    // Two separate calls must give different values, which shows newid is evaluated afresh each
    // time.
    EXPECT_NE(scalar("SELECT cast(newid() as varchar(36))").toString(),
              scalar("SELECT cast(newid() as varchar(36))").toString());
}

// Brackets make _ and % literal, [^x] excludes a character, and ranges ignore case, as 'ABC'
// matching 'a[a-c]c' shows. Dots and parentheses are plain characters, not regular expression
// syntax. In the last case + binds tighter than LIKE, so the pattern is 'ab%'.
TEST_P(TsqlFunctionsTest, LikeCharacterClassesAndEscapes)
{
    const struct
    {
        const char* condition;
        bool matches;
    } cases[] = {
        {"'a_c' LIKE 'a[_]c'", true},
        {"'abc' LIKE 'a[_]c'", false},
        {"'50%' LIKE '50[%]'", true},
        {"'500' LIKE '50[%]'", false},
        {"'abc' LIKE 'a[^x]c'", true},
        {"'axc' LIKE 'a[^x]c'", false},
        {"'ABC' LIKE 'a[a-c]c'", true},
        {"'a_c' LIKE 'a!_c' ESCAPE '!'", true},
        {"'abc' LIKE 'a!_c' ESCAPE '!'", false},
        {"'a.c' LIKE 'a.c'", true},
        {"'abc' LIKE 'a.c'", false},
        {"'a(b)' LIKE '%(b)'", true},
        {"'abc' NOT LIKE 'a[bx]c'", false},
        {"'Abc' LIKE 'a' + 'b%'", true},
    };
    for (const auto& c : cases) {
        // Wrapping the condition in CASE gives 1 or 0 whatever form the engine uses for booleans.
        const QString sql = QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END")
                                .arg(QString::fromUtf8(c.condition));
        EXPECT_EQ(scalar(sql).toLong(), c.matches ? 1 : 0) << c.condition;
    }
}

// Login of user 1 is Administrator. Replacing 'ADMIN' ignores case and gives "x" plus "istrator".
// STR starts at character 7, and left 5 "Admin" plus "tor" reversed gives "Adminrot".
TEST_P(TsqlFunctionsTest, StringFunctionsOnNameColumns)
{
    expectResults([this](const QString& sql) { return scalar(sql); },
                  {
                      {"replace(Login, 'ADMIN', 'x')", "xistrator"},
                      {"charindex('STR', Login)", "7"},
                      {"patindex('%str%', Login)", "7"},
                      {"left(Login, 5) + reverse(right(Login, 3))", "Adminrot"},
                      {"stuff(Login, 1, 5, '')", "istrator"},
                  },
                  QStringLiteral(" FROM UserInfo WHERE ID = 1"));
}

// str pads on the left to its width, 10 by default with no decimals, so 123.45 becomes seven
// spaces and "123". A nonzero third argument to round truncates, so 123.456 becomes 123.4.
// try_cast turns 3.7 into 3, yet the text '3.7' does not convert to int. The hour gap to UTC only
// has to stay under 15 to cover any local offset.
TEST_P(TsqlFunctionsTest, MoreStringDateAndMathFunctions)
{
    expectResults(
        [this](const QString& sql) { return scalar(sql); },
        {
            {"quotename('a]b')", "[a]]b]"},
            {"quotename('abc', '''')", "'abc'"},
            {"str(123.45, 6, 1)", " 123.5"},
            {"str(123.45)", "       123"},
            {"len('abc  ')", "3"},
            {"trim('  a  ')", "a"},
            {"substring('abcdef', 2, 3)", "bcd"},
            {"datename(month, '2024-03-04')", "March"},
            {"datename(dw, '2024-03-04')", "Monday"},
            {"datename(year, '2024-03-04')", "2024"},
            {"datediff(day, getdate(), sysdatetime())", "0"},
            {"iif(abs(datediff(hour, getdate(), getutcdate())) < 15, 1, 0)", "1"},
            {"isdate('2024-02-29')", "1"},
            {"isdate('2023-02-29')", "0"},
            {"isdate('abc')", "0"},
            {"abs(-3)", "3"},
            {"ceiling(1.2)", "2"},
            {"floor(-1.2)", "-2"},
            {"power(2, 10)", "1024"},
            {"round(123.456, 2)", "123.46"},
            {"round(123.456, -1)", "120"},
            {"round(123.456, 1, 1)", "123.4"},
            {"sign(-5)", "-1"},
            {"sqrt(16)", "4"},
            {"square(3)", "9"},
            {"exp(0)", "1"},
            {"round(log(exp(2)), 6)", "2"},
            {"round(log(8, 2), 6)", "3"},
            {"log10(100)", "2"},
            {"round(pi(), 6)", "3.141593"},
            {"nullif(1, 2)", "1"},
            {"isnull(try_cast('abc' AS int), -1)", "-1"},
            {"try_cast(' 12' AS int) + 1", "13"},
            {"try_cast(3.7 AS int)", "3"},
            {"isnull(try_convert(int, '3.7'), -1)", "-1"},
            {"try_convert(decimal(5,2), '1.5') * 2", "3"},
            {"convert(varchar(10), try_convert(datetime, '2024-03-04'), 104)", "04.03.2024"},
            {"isnull(convert(varchar(10), try_cast('2023-02-29' AS datetime), 104), "
             "'none')",
             "none"},
            {"coalesce(NULL, 'b')", "b"},
        });
}

// The rows are IDs 1 to 4 with names a, b, c and c. rank gives 1, 2, 3, 3 and dense_rank 1, 2, 3,
// 3, so both maxima are 3. lag yields NULL, 1, 2, 3 for a sum of 6. lead with default 0 yields 2,
// 3, 4, 0 for a sum of 9.
TEST_P(TsqlFunctionsTest, AggregatesAndWindowFunctions)
{
    run("CREATE TABLE [Item] ([ID] int NOT NULL, [Name] nvarchar(10) NOT NULL)");
    run("INSERT INTO [Item] VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'c')");
    expectResults(
        [this](const QString& sql) { return scalar(sql); },
        {
            {"count_big(*) FROM Item", "4"},
            {"string_agg(Name, ',') FROM (SELECT TOP 2 Name FROM Item ORDER BY ID) T", "a,b"},
            {"max(r) FROM (SELECT row_number() OVER (ORDER BY ID) r FROM Item) T", "4"},
            {"max(r) FROM (SELECT rank() OVER (ORDER BY Name) r FROM Item) T", "3"},
            {"max(r) FROM (SELECT dense_rank() OVER (ORDER BY Name) r FROM Item) T", "3"},
            {"max(r) FROM (SELECT ntile(2) OVER (ORDER BY ID) r FROM Item) T", "2"},
            {"sum(r) FROM (SELECT lag(ID) OVER (ORDER BY ID) r FROM Item) T", "6"},
            {"sum(r) FROM (SELECT lead(ID, 1, 0) OVER (ORDER BY ID) r FROM Item) T", "9"},
        });
}

// The text columns become datetime, int and decimal, and the stored rows are converted. The Line
// row referencing Note with ON DELETE CASCADE must still be there after the changes to its parent
// table.
TEST_P(TsqlFunctionsTest, AlterColumnConvertsTheStoredValues)
{
    run("CREATE TABLE [Note] ([ID] int NOT NULL PRIMARY KEY, [At] nvarchar(20) NULL, "
        "[Qty] nvarchar(10) NULL, [Price] nvarchar(10) NULL, [Memo] nvarchar(10) NULL)");
    run("CREATE UNIQUE INDEX [UX_Note_Qty] ON [Note] ([Qty])");
    run("CREATE TABLE [Line] ([ID] int NOT NULL, [Note] int NOT NULL REFERENCES [Note] ([ID]) "
        "ON DELETE CASCADE)");
    run("INSERT INTO [Note] VALUES (1, '2024-03-04 10:20:30', '12', '12.50', 'abc'), "
        "(2, NULL, '-3', '0.5', NULL)");
    run("INSERT INTO [Line] VALUES (1, 1)");

    run("ALTER TABLE [Note] ALTER COLUMN [At] datetime");
    run("ALTER TABLE [Note] ALTER COLUMN [Qty] int NOT NULL");
    // Row 3 gets only ID and Qty, so its At is NULL. Together with row 2 that makes the count of
    // NULL At values 2. Qty + Qty for row 2 gives -3 + -3 = -6, a sum and not the joined text,
    // which shows the column is now int.
    service->ExecuteScript(QStringLiteral("ALTER TABLE [Note] ALTER COLUMN [Price] decimal(5,2) "
                                          "NULL;\nINSERT INTO [Note] ([ID], [Qty]) VALUES (3, 7)"));
    {
        const auto rs = run("SELECT [At], [Qty], [Price] FROM [Note] WHERE [ID] = 1");
        EXPECT_EQ(rs->Fields(0).Type(), AdoType::DBTimeStamp);
        EXPECT_EQ(rs->Fields(1).Type(), AdoType::Integer);
        EXPECT_EQ(rs->Fields(2).Type(), AdoType::Numeric);
        EXPECT_EQ(rs->Fields(2).NumericScale(), 2);
        EXPECT_DOUBLE_EQ(rs->Fields(2).Value().toDouble(), 12.5);
    }
    expectResults(
        [this](const QString& sql) { return scalar(sql); },
        {
            {"convert(varchar(19), dateadd(day, 1, [At]), 120) FROM [Note] WHERE [ID] = 1",
             "2024-03-05 10:20:30"},
            {"[Qty] + [Qty] FROM [Note] WHERE [ID] = 2", "-6"},
            {"count(*) FROM [Note] WHERE [At] IS NULL", "2"},
            {"count(*) FROM [Line]", "1"},
        });

    // NOT NULL, the unique index and values that do not convert still hold; a failed change
    // leaves the table as it was.
    const char* refused[] = {
        "INSERT INTO [Note] ([ID], [Qty]) VALUES (4, NULL)",
        "INSERT INTO [Note] ([ID], [Qty]) VALUES (4, 12)",
        "ALTER TABLE [Note] ALTER COLUMN [At] datetime NOT NULL",
        "ALTER TABLE [Note] ALTER COLUMN [Memo] int",
        "ALTER TABLE [Note] ALTER COLUMN [Missing] int",
    };
    // The five refusals, in order: NULL into the NOT NULL Qty, 12 repeating row 1's Qty under the
    // unique index, NOT NULL over rows whose At is NULL, 'abc' into int, and a column that does
    // not exist. "busy" must not appear in the message, so the message has to state the refusal
    // itself.
    for (const char* sql : refused) {
        const QString description = errorOf([&] { run(QString::fromUtf8(sql)); }).description();
        EXPECT_NE(description, QString()) << sql;
        EXPECT_FALSE(description.contains(QStringLiteral("busy"))) << sql;
    }
    // After the refusals, Memo still holds its text and the table still has its three rows.
    EXPECT_EQ(scalar("SELECT [Memo] FROM [Note] WHERE [ID] = 1").toString(), "abc");
    EXPECT_EQ(scalar("SELECT count(*) FROM [Note]").toLong(), 3);
}

// By default weeks start on Sunday, so Monday is weekday 2. Sunday 7 January 2024 also starts week
// 2, since 1 to 6 January form week 1.
TEST_P(TsqlFunctionsTest, WeekdaysFollowTheApplicationsLanguage)
{
    // 4 March 2024 is a Monday; 1 January 2024 too.
    const QString weekday = QStringLiteral("SELECT datepart(weekday, '2024-03-04')");
    const QString week = QStringLiteral("SELECT datepart(week, '2024-01-07')");
    EXPECT_EQ(scalar(weekday).toLong(), 2);
    EXPECT_EQ(scalar(week).toLong(), 2);

    // The Russian checks run on a fresh DataService made after the setting changes, over the same
    // database. There weeks start on Monday, so Monday is 1, 7 January stays in week 1 and Sunday
    // is 7.
    Common::setSystemSetting(QStringLiteral("Language"), Variant("ru"));
    auto russian = std::make_shared<DataService>();
    russian->setConnectionString(QString(), database->connectionString());
    EXPECT_EQ(russian->ExecuteSQL(weekday)->Fields(0).Value().toLong(), 1);
    EXPECT_EQ(russian->ExecuteSQL(week)->Fields(0).Value().toLong(), 1);
    EXPECT_EQ(russian->ExecuteSQL(QStringLiteral("SELECT datepart(dw, '2024-03-10')"))
                  ->Fields(0)
                  .Value()
                  .toLong(),
              7);
    // SQL Server's Russian names, in lower case.
    expectResults([&](const QString& sql) { return russian->ExecuteSQL(sql)->Fields(0).Value(); },
                  {
                      {"datename(month, '2024-03-04')", "март"},
                      {"datename(mm, '2024-12-31')", "декабрь"},
                      {"datename(weekday, '2024-03-04')", "понедельник"},
                      {"datename(dw, '2024-03-10')", "воскресенье"},
                      {"datename(day, '2024-03-04')", "4"},
                  });
    // Undoes the setting, then resets TsqlDates to Sunday first and no language, so that later
    // tests see English. The last check confirms the month name is English again.
    russian.reset();
    Common::setSystemSetting(QStringLiteral("Language"), Variant(""));
    TsqlDates::setFirstDayOfWeek(7);
    TsqlDates::setLanguage(QString());
    auto english = std::make_shared<DataService>();
    english->setConnectionString(QString(), database->connectionString());
    EXPECT_EQ(english->ExecuteSQL(QStringLiteral("SELECT datename(month, '2024-03-04')"))
                  ->Fields(0)
                  .Value()
                  .toString(),
              QStringLiteral("March"));
}

TEST_P(TsqlFunctionsTest, ExactNumbersKeepTheirScale)
{
    // decimal(5,2) must report scale 2 and keep 12.5 as its value.
    const auto rs = run("SELECT cast('12.50' as decimal(5,2)) AS A");
    EXPECT_EQ(rs->Fields(0).NumericScale(), 2);
    EXPECT_DOUBLE_EQ(rs->Fields(0).Value().toDouble(), 12.5);
}

TEST_P(TsqlFunctionsTest, AverageOfWholeNumbersIsAWholeNumber)
{
    run("CREATE TABLE [Score] ([ID] int NOT NULL, [Points] int NULL, [Share] decimal(5,2), "
        "[Loss] int NULL)");
    run("INSERT INTO [Score] VALUES (1, 1, 1.5, -1), (2, 2, 2, -2), (3, NULL, NULL, NULL), "
        "(4, 2, NULL, NULL)");
    // Averages of ints are truncated toward zero, and NULLs are skipped. Points 1, 2, 2 give 5/3,
    // which becomes 1, and Loss -1, -2 gives -1.5, which becomes -1. The running averages of
    // Points are 1, 1, 1, 1, summing to 4. Pairwise averages of ID are 1, 1, 2, 3, summing to 7.
    expectResults([this](const QString& sql) { return scalar(sql); },
                  {
                      {"avg(Points) FROM Score", "1"},
                      {"avg(DISTINCT Points) FROM Score", "1"},
                      {"avg(Loss) FROM Score", "-1"},
                      {"avg(ID) FROM Score WHERE ID < 3", "1"},
                      {"sum(a) FROM (SELECT avg(Points) OVER (ORDER BY ID) a FROM Score) T", "4"},
                      {"sum(a) FROM (SELECT avg(ID) OVER (ORDER BY ID ROWS BETWEEN 1 PRECEDING AND "
                       "CURRENT ROW) a FROM Score) T",
                       "7"},
                  });
    // Other numbers keep their fraction.
    EXPECT_DOUBLE_EQ(scalar("SELECT avg(Share) FROM Score").toDouble(), 1.75);
    // Share averages 1.5 and 2 to 1.75, and multiplying by 1.0 makes 1 and 2 average to 1.5.
    EXPECT_DOUBLE_EQ(scalar("SELECT avg(Points * 1.0) FROM Score WHERE ID < 3").toDouble(), 1.5);
}

// Every test above runs once on SQLite and once on PostgreSQL, with each run named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TsqlFunctionsTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::test
