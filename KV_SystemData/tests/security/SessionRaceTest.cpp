// Two programs log the same user in at the same moment: with one session per user, exactly
// one of them gets a session. Each program is this test executable run as a child, which
// logs in through Security with a data service that dawdles between the check for an open
// session and the new session's row, so that both would slip through a check and insert
// that are not one step.

#include "HookedDataService.h"
#include "SecurityFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <Common_p.h>
#include <DataService.h>
#include <Recordset.h>
#include <Security.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace kv::testing {
namespace {

const char* const SourceVariable = "KV_SESSION_RACE_SOURCE";
const char* const GoFileVariable = "KV_SESSION_RACE_GO";
const QString RaceLogin = QStringLiteral("racer");
const QString RacePassword = QStringLiteral("race-pass");

void setParameter(CollectionW& parameters, const QString& name, const QString& value)
{
    parameters.Add(Variant(value), name);
}

/// One racing program: logs in as soon as the go file appears and prints "accepted" or
/// "refused". Runs only as a child of the race below.
TEST(SessionRaceChild, LogsInOnce)
{
    const QString source = qEnvironmentVariable(SourceVariable);
    if (source.isEmpty())
        GTEST_SKIP() << "runs only as a child of SessionRaceTest";
    Common::resetForTests();
    Security::resetForTests();
    auto real = std::make_shared<DataService>();
    real->setConnectionString(QString(), source);
    auto dawdling = std::make_shared<HookedDataService>(real);
    // A slow network between the check for an open session and what follows it.
    dawdling->after = [](const QString& sql) {
        if (sql.startsWith(QLatin1String("SELECT ID From Session Where")))
            QThread::msleep(1500);
    };
    Common::setServiceReference(QStringLiteral("DataService"), dawdling);
    Common::setSystemValue(QStringLiteral("Version"), QStringLiteral("1.4"));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("SessionRace"));
    CollectionW& parameters = *detail::commonState().parameters;
    setParameter(parameters, QStringLiteral("OnlyOneSessionPerUser"), QStringLiteral("1"));
    setParameter(parameters, QStringLiteral("MinPasswordLength"), QStringLiteral("0"));
    setParameter(parameters, QStringLiteral("PasswordExp"), QStringLiteral("1000"));
    setParameter(parameters, QStringLiteral("LogoutTime"), QStringLiteral("30"));
    ScriptedDialogs dialogs;
    ScriptedSecurityHost host;
    Security::setUserAuthentication(FreeLogin);
    host.queueWindow([](LoginProcedure& procedure) {
        ScriptedSecurityHost::typeAndPressOk(procedure, RaceLogin, RacePassword);
    });

    const QString goFile = qEnvironmentVariable(GoFileVariable);
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(goFile) && !deadline.hasExpired())
        QThread::msleep(5);
    bool accepted = false;
    try {
        accepted = Security().Login(false);
    } catch (const Error&) {
        Common::ClearErrorCollection();
    }
    std::printf("%s\n", accepted ? "accepted" : "refused");
    std::fflush(stdout);
}

using SessionRaceTest = SecurityFixture;

TEST_P(SessionRaceTest, TwoProgramsLoggingInTheSameUserGetOneSession)
{
    const std::int32_t user = addUser(RaceLogin, RacePassword);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString goFile = dir.filePath(QStringLiteral("go"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SourceVariable), database->connectionString());
    environment.insert(QString::fromLatin1(GoFileVariable), goFile);

    QProcess programs[2];
    for (QProcess& program : programs) {
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SessionRaceChild.LogsInOnce")});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // Both programs have connected and wait; they log in together.
    QThread::msleep(1500);
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    QStringList outcomes;
    for (QProcess& program : programs) {
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        if (output.contains(QLatin1String("\naccepted")))
            outcomes.append(QStringLiteral("accepted"));
        else if (output.contains(QLatin1String("\nrefused")))
            outcomes.append(QStringLiteral("refused"));
        else
            ADD_FAILURE() << output.toStdString()
                          << QString::fromLocal8Bit(program.readAllStandardError()).toStdString();
    }
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("accepted"), QStringLiteral("refused")}));
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Session WHERE UserID = ?"), {user}), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SessionRaceTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::testing
