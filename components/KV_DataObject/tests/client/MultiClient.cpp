// One client of the many-clients tests, saving as the edit window does: it logs in as its
// own user and, until its time is up, locks one of the shared objects by its table, loads
// it, counts it up, saves it with its detail rows in one transaction, logs "EditObject"
// and unlocks it; between turns it saves its own object with the number of the turn. A
// connection that drops is opened again by the data service on the next statement; a
// save that failed is tried again with the values the object kept. A refused lock is a
// conflict; any other error ends the client with "failed".
//
// Everything comes from the environment (KV_MC_*). After the login the client prints
// "ready SESSION" and works once a line arrives on standard input. Each finished
// operation is a line on standard output that the test reads:
//   held TABLE ID FROM_NS TO_NS      a lock held from..to (monotonic clock, nanoseconds)
//   saved ID COUNTER                 a committed save of a shared object
//   own ID TURN                      a committed save of the client's own object
//   conflict ID | lost TEXT          a lock refused | a connection error seen
//   inside ID                        (KV_MC_STALL) stopped inside the saving transaction
//   done OPERATIONS                  the client logged off cleanly
// KV_MC_MODE=login only logs in and off again: the user's next login after a crash.

#include "../CounterValues.h"
#include "../LinesBusinessObject.h"

#include <CollectionW.h>
#include <Common.h>
#include <Common_p.h>
#include <DataObject.h>
#include <DataService.h>
#include <Error.h>
#include <LoginProcedure.h>
#include <MetaData.h>
#include <ObjectLock.h>
#include <Security.h>
#include <SecurityHost.h>
#include <SystemEvents.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <ctime>

namespace {

using kv::Variant;
using kv::testing::CounterValues;
using kv::testing::LinesBusinessObject;

const QString ClassName = QStringLiteral("LinedItem");
const QString TableName = QStringLiteral("TestItem");

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

/// The monotonic clock, the same for every process of the machine.
qint64 now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

/// Plays the user at the login window: types the name and password once.
class TypingHost : public kv::SecurityHost
{
public:
    void ShowLoginForm(kv::LoginProcedure& procedure) override
    {
        procedure.cmdOK_Click(env("KV_MC_LOGIN"), false, env("KV_MC_PASSWORD"));
        if (!procedure.OperationSucceeded())
            procedure.cmdCancel_Click();
    }
};

void reportLost(const kv::Error& e)
{
    report(QStringLiteral("lost ") + e.description().simplified().left(80));
}

/// Runs call until it goes through, as a user pressing "Save" again once the server is
/// back; other errors are raised. Connection errors are reported.
template <class Call> void untilConnected(const QDeadlineTimer& giveUp, Call&& call)
{
    for (;;) {
        try {
            call();
            return;
        } catch (const kv::Error& e) {
            kv::Common::ClearErrorCollection();
            if (!e.isDBConnectionError() || giveUp.hasExpired())
                throw;
            reportLost(e);
            QThread::msleep(100);
        }
    }
}

std::shared_ptr<kv::DataObject> loaded(const Variant& id)
{
    auto object = std::make_shared<kv::DataObject>();
    object->Initialize(kv::ClassSource, ClassName);
    object->setID(id);
    std::int32_t mode = 1;
    object->Load(mode);
    return object;
}

void save(kv::DataObject& object)
{
    std::int32_t mode = 1;
    object.Save(mode);
}

void setParameter(const QString& name, const QString& value)
{
    kv::detail::commonState().parameters->Add(Variant(value), name);
}

bool isLockRefusal(const kv::Error& e)
{
    return e.description().startsWith(
        kv::Common::SystemString(QStringLiteral("ErrorMessageObjectLocked")));
}

/// Stops inside the first saving transaction after its second detail row and waits there
/// for the test to kill the program.
void stallInsideTheFirstSave(int id)
{
    LinesBusinessObject::afterLine = [id](int line) {
        if (line != 2)
            return;
        report(QStringLiteral("inside %1").arg(id));
        for (;;)
            QThread::sleep(1);
    };
}

struct Client
{
    QList<int> shared;
    int own = 0;
    int turn = 0;
    int operations = 0;
    bool stall = false;
    kv::ObjectLock locks;
    QDeadlineTimer giveUp{60000};

    /// One turn on a shared object: lock, load, count, save, log, unlock.
    void turnOn(int id)
    {
        try {
            locks.TryToLock(TableName, id, QStringLiteral("multi-client test"), kv::LockTypeObject);
        } catch (const kv::Error& e) {
            kv::Common::ClearErrorCollection();
            if (e.isDBConnectionError())
                return reportLost(e);
            if (!isLockRefusal(e))
                throw;
            report(QStringLiteral("conflict %1").arg(id));
            return;
        }
        const qint64 from = now();
        std::shared_ptr<kv::DataObject> object;
        untilConnected(giveUp, [&] { object = loaded(id); });
        const int counter = object->Value(QStringLiteral("Qty")).toLong() + 1;
        CounterValues::apply(*object, env("KV_MC_LOGIN"), counter);
        if (stall)
            stallInsideTheFirstSave(id);
        // The values stay in the object while the save fails: the next try saves them.
        untilConnected(giveUp, [&] { save(*object); });
        report(QStringLiteral("saved %1 %2").arg(id).arg(counter));
        untilConnected(giveUp, [&] {
            kv::SystemEvents::RegisterSystemEventInternal(QStringLiteral("EditObject"), ClassName,
                                                          id);
        });
        // The lock is held until the unlock's statement runs, not a moment less.
        const qint64 to = now();
        unlock(id);
        report(QStringLiteral("held %1 %2 %3 %4").arg(TableName).arg(id).arg(from).arg(to));
        operations += 4;
    }

    /// The unlock as the edit window closes; one that failed is kept by the lock object
    /// and retried until it goes through.
    void unlock(int id)
    {
        locks.TryToUnLock(TableName, id, kv::LockTypeObject);
        while (kv::ObjectLock::PendingUnlockCount() > 0) {
            if (giveUp.hasExpired())
                throw kv::Error(5, QStringLiteral("the lock is still held"));
            report(QStringLiteral("lost unlock"));
            QThread::msleep(100);
            kv::ObjectLock::ReleasePendingUnlocks();
        }
    }

    void ownTurn()
    {
        ++turn;
        std::shared_ptr<kv::DataObject> object;
        untilConnected(giveUp, [&] { object = loaded(own); });
        CounterValues::apply(*object, env("KV_MC_LOGIN"), turn);
        untilConnected(giveUp, [&] { save(*object); });
        report(QStringLiteral("own %1 %2").arg(own).arg(turn));
        operations += 2;
    }
};

void startUp()
{
    kv::Common::resetForTests();
    kv::Security::resetForTests();
    auto service = std::make_shared<kv::DataService>();
    service->setConnectionString(QString(), env("KV_MC_SOURCE"));
    kv::Common::setServiceReference(QStringLiteral("DataService"), service);
    kv::Common::setSystemValue(QStringLiteral("ApplicationPath"), env("KV_MC_APP"));
    kv::Common::setSystemValue(QStringLiteral("StartPath"), env("KV_MC_START"));
    kv::Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("MultiClient"));
    kv::Common::setSystemValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    setParameter(QStringLiteral("OnlyOneSessionPerUser"), env("KV_MC_ONE_SESSION"));
    setParameter(QStringLiteral("MinPasswordLength"), QStringLiteral("0"));
    setParameter(QStringLiteral("PasswordExp"), QStringLiteral("1000"));
    setParameter(QStringLiteral("LogoutTime"), QStringLiteral("30"));
    auto metaData = std::make_shared<kv::MetaData>();
    metaData->Initialize();
    kv::Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    metaData->LoadEnums();
    LinesBusinessObject::registerClass();
}

void work(Client& client)
{
    for (const QString& id : env("KV_MC_SHARED").split(u','))
        client.shared << id.toInt();
    client.own = env("KV_MC_OWN").toInt();
    client.stall = env("KV_MC_STALL") == u"1";
    // Every client starts at the same moment, once the test has seen all of them ready.
    char go[8];
    (void)std::fgets(go, sizeof go, stdin);
    const QDeadlineTimer end(env("KV_MC_MS").toInt());
    auto* random = QRandomGenerator::global();
    while (!end.hasExpired()) {
        client.turnOn(client.shared[int(random->bounded(qsizetype(client.shared.size())))]);
        client.ownTurn();
    }
}

int run()
{
    startUp();
    TypingHost host;
    kv::SecurityHost::setInstance(&host);
    kv::Security::setUserAuthentication(kv::FreeLogin);
    if (!kv::Security().Login(false)) {
        report(QStringLiteral("refused"));
        return 1;
    }
    report(QStringLiteral("ready %1").arg(kv::Security::SessionID()));
    Client client;
    if (env("KV_MC_MODE") != u"login")
        work(client);
    untilConnected(client.giveUp, [] {
        if (!kv::Common::Destroy(false))
            throw kv::Error(5, QStringLiteral("not closed"));
    });
    kv::SecurityHost::setInstance(nullptr);
    report(QStringLiteral("done %1").arg(client.operations));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return run();
    } catch (const kv::Error& e) {
        report(QStringLiteral("failed ") + e.description().simplified());
        return 1;
    }
}
