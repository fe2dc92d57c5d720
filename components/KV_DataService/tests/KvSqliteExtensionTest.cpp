// The kv_sqlite extension: the sqlite3 shell, with the extension loaded, runs on a database
// made by "kv-db init" what the program runs, with the program's results; without it the
// system tables cannot be read.

#include "QStringPrinter.h"

#include <DatabaseInitializer.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kv::test {
namespace {

// Outcome of one program run. exitCode is left at -1 on a timeout or an abnormal exit.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with the given environment, by default the test's own, and waits up to 60
// seconds. Standard output and error are read only after it finishes and are decoded as UTF-8, so
// a timeout leaves both empty.
ProgramRun
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000))
        return run;
    // Both programs print CSV, one with CRLF line ends and the other with LF.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).replace(u"\r\n"_s, u"\n"_s);
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

// Path of a file in the directory of the test executable, where kv-db and the kv_sqlite extension
// are looked up.
QString besideTests(const QString& name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

class KvSqliteExtension : public ::testing::Test
{
protected:
    // Each test gets a fresh database: kv-db init creates app.sqlite in a temporary directory,
    // with KV_ADMIN_PASSWORD set only in the child's environment. The sqlite3 shell must be on the
    // PATH, or every test fails here.
    void SetUp() override
    {
#ifdef KV_SANITIZED_BUILD
        GTEST_SKIP() << "the sanitized extension cannot load into the uninstrumented sqlite3 shell";
#endif
        ASSERT_TRUE(m_dir.isValid());
        m_shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        ASSERT_FALSE(m_shell.isEmpty()) << "the sqlite3 shell (Debian package sqlite3) is missing";
        m_file = m_dir.filePath(QStringLiteral("app.sqlite"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), QStringLiteral("first-pass"));
        const ProgramRun init =
            runProgram(besideTests(QStringLiteral("kv-db")),
                       {QStringLiteral("init"), QStringLiteral("sqlite:") + m_file}, environment);
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    /// The sqlite3 shell on the database, the extension loaded first when asked; values
    /// separated by commas under a header line, as kv-db prints values that need no
    /// quotes; stopping at the first error.
    ProgramRun shell(const QString& sql, bool loadExtension = true) const
    {
        QStringList arguments{QStringLiteral("-bail"), QStringLiteral("-list"),
                              QStringLiteral("-separator"), QStringLiteral(","),
                              QStringLiteral("-header")};
        if (loadExtension) {
            const QString path = besideTests(QStringLiteral("kv_sqlite"));
            // The path is quoted inside the .load command, so a directory name with spaces still
            // loads.
            arguments << QStringLiteral("-cmd") << QStringLiteral(".load \"%1\"").arg(path);
        }
        // The file and then the whole SQL text go last, so one call can run several statements
        // separated by ';'.
        return runProgram(m_shell, arguments << m_file << sql);
    }

    /// kv-db sql: the statement run by the program, or with --translate-only as the engine
    /// gets it.
    ProgramRun kvDb(const QString& statement, bool translateOnly = false) const
    {
        // The option goes before the data source, where kv-db still reads options rather than
        // marker values.
        QStringList arguments{QStringLiteral("sql")};
        if (translateOnly)
            arguments << QStringLiteral("--translate-only");
        return runProgram(besideTests(QStringLiteral("kv-db")),
                          arguments << QStringLiteral("sqlite:") + m_file << statement);
    }

    /// "SELECT count(*) FROM [table]" for every system table.
    static QStringList countOfEveryTable()
    {
        QStringList counts;
        // Builds one statement per name from DatabaseInitializer::systemTableNames(), each
        // counting into a column named Rows.
        for (const QString& name : DatabaseInitializer::systemTableNames())
            counts << QStringLiteral("SELECT count(*) AS [Rows] FROM [%1]").arg(name);
        return counts;
    }

private:
    QTemporaryDir m_dir;
    QString m_shell;
    QString m_file;
};

// Without the extension the shell has no KV_NOCASE collation, so reading EnumValues fails. The
// joined counts fail the same way, and -bail stops the shell at the first failing statement.
TEST_F(KvSqliteExtension, WithoutItTheSystemTablesFailOnTheCollation)
{
    const ProgramRun run = shell(QStringLiteral("SELECT count(*) FROM EnumValues"), false);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(u"no such collation sequence: KV_NOCASE"_s))
        << run.err.toStdString();
    const ProgramRun counts = shell(countOfEveryTable().join(u';'), false);
    EXPECT_NE(counts.exitCode, 0);
    EXPECT_TRUE(counts.err.contains(u"no such collation sequence: KV_NOCASE"_s))
        << counts.err.toStdString();
}

// The count statements run in the shell as written, brackets included. Their output must equal
// kv-db's, whose CRLF line ends runProgram has already turned into LF.
TEST_F(KvSqliteExtension, ShellCountsEveryTableAsTheProgramDoes)
{
    for (const QString& statement : countOfEveryTable()) {
        const ProgramRun program = kvDb(statement);
        ASSERT_EQ(program.exitCode, 0) << program.err.toStdString();
        const ProgramRun run = shell(statement);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, program.out) << statement.toStdString();
    }
}

// Each T-SQL statement is translated by kv-db --translate-only and also run by kv-db itself. The
// translated text is then run by the shell with the extension loaded, and the shell must print the
// same CSV as the program.
TEST_F(KvSqliteExtension, ShellRunsTranslatedStatementsWithTheProgramsResults)
{
    const char* const statements[] = {
        // A join on EnumValues through the collation, and LIKE without regard to case.
        "SELECT t.[Name], e.[Value] FROM [SystemEventType] t JOIN [EnumValues] e "
        "ON e.[EnumName] = 'systemeventtype' AND e.[ID] = t.[ID] WHERE t.[Name] LIKE 'LOG%' "
        "ORDER BY t.[ID]",
        "SELECT TOP 2 [Login], CASE WHEN [Login] LIKE 'ADMIN!_%' ESCAPE '!' THEN 1 ELSE 0 END "
        "AS [Escaped] FROM [UserInfo] WHERE [Login] LIKE '[a-c]DMIN[^x]%' "
        "AND [Login] = 'ADMINISTRATOR'",
        "SELECT datediff(day, '2024-02-28', '2024-03-01') AS [Days], "
        "datediff(month, '2023-12-31 23:59:59', '2024-01-01') AS [Months], "
        "datepart(weekday, '2024-03-03') AS [Weekday], year('2024-03-03') AS [Year], "
        "month('2024-03-03') AS [Month], day('2024-03-03') AS [Day]",
        "SELECT convert(varchar(10), dateadd(day, 1, '2024-02-28'), 104) AS [Date], "
        "CAST('29.02.2024' AS datetime) AS [Cast], convert(datetime, '29/02/2024', 103) AS [Uk]",
        "SELECT isnull(NULL, 'none') AS [Value], len('ab  ') AS [Length], "
        "charindex('B', 'abc') AS [At], charindex('c', 'abcabc', 4) AS [From]",
        "SELECT [Name] FROM [SystemParameter] WHERE upper([Name]) = 'LOGOUTTIME' "
        "AND lower(N'ЁЛКА') = N'ёлка'",
        "SELECT count(*) AS [Recent] FROM [UserInfo] "
        "WHERE datediff(minute, [LastPasswordChangeDateTime], getdate()) BETWEEN 0 AND 60",
        "SELECT [Value] FROM [EnumValues] WHERE [EnumName] = 'ACCESSTYPE' ORDER BY [ID] DESC",
        "SELECT [ID], avg([ID]) OVER (ORDER BY [ID] ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) "
        "AS [Moving], (SELECT avg([ID]) FROM [EnumValues]) AS [Average] FROM [EnumValues] "
        "WHERE [EnumName] = 'ACCESSTYPE' ORDER BY [ID]",
    };
    for (const char* statement : statements) {
        const QString tsql = QString::fromUtf8(statement);
        const ProgramRun translated = kvDb(tsql, true);
        ASSERT_EQ(translated.exitCode, 0) << translated.err.toStdString();
        const ProgramRun program = kvDb(tsql);
        ASSERT_EQ(program.exitCode, 0) << program.err.toStdString();
        // More than one line end means a header and at least one row, so two empty results cannot
        // pass as agreeing.
        ASSERT_GT(program.out.count(u'\n'), 1) << "no rows: " << statement;
        const ProgramRun run = shell(translated.out);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, program.out) << translated.out.toStdString();
    }
}

// 'COLOUR' with the same ID is refused by the UNIQUE constraint as a duplicate of 'Colour', so the
// shell's insert compares names under the extension's collation. The file still passes
// integrity_check, and kv-db finds the row through the lower-case 'colour'.
TEST_F(KvSqliteExtension, ShellInsertsAnEnumerationValueTheProgramReads)
{
    const ProgramRun insert = shell(QStringLiteral(
        "INSERT INTO EnumValues (EnumName, ID, Value) VALUES ('Colour', 1, 'Red');"));
    ASSERT_EQ(insert.exitCode, 0) << insert.err.toStdString();
    const ProgramRun twice = shell(QStringLiteral(
        "INSERT INTO EnumValues (EnumName, ID, Value) VALUES ('COLOUR', 1, 'Rot');"));
    EXPECT_NE(twice.exitCode, 0);
    EXPECT_TRUE(twice.err.contains(u"UNIQUE constraint failed"_s)) << twice.err.toStdString();
    EXPECT_EQ(shell(QStringLiteral("PRAGMA integrity_check")).out, u"integrity_check\nok\n"_s);
    EXPECT_EQ(
        kvDb(QStringLiteral("SELECT [Value] FROM [EnumValues] WHERE [EnumName] = 'colour'")).out,
        u"Value\nRed\n"_s);
}

} // namespace
} // namespace kv::test
