// One client of the many-clients test: logs in as its own user and, until its time is up,
// locks one of the shared objects, loads it, adds one to its counter, saves it, writes the
// event a saved object gets, and unlocks it; between turns it saves its own object with the
// number of the turn. A connection that drops is opened again by the data service on the
// next statement; a save that failed is tried again with the values the object kept.
//
// Everything comes from the environment (KV_MC_*); each finished operation is a line on
// standard output that the test reads:
//   held CLASS ID FROM_NS TO_NS      a lock held from..to (monotonic clock, nanoseconds)
//   saved ID COUNTER                 a committed save of a shared object
//   own ID TURN                      a committed save of the client's own object
//   conflict ID | lost TEXT          a lock refused | a connection error seen
//   done OPERATIONS                  the client logged off cleanly

#include <CollectionW.h>
#include <Common.h>
#include <Common_p.h>
#include <DataObject.h>
#include <DataService.h>
#include <Error.h>
#include <LoginProcedure.h>
#include <MetaData.h>
#include <ObjectLock.h>
#include <Recordset.h>
#include <Security.h>
#include <SecurityHost.h>
#include <SystemEvents.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

using kv::Variant;

const QString ClassName = QStringLiteral("Item");

std::shared_ptr<kv::DataService>& service()
{
    static std::shared_ptr<kv::DataService> instance;
    return instance;
}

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

/// Whether this user still holds the lock; another user's lock on the object is theirs.
bool lockStillHeld(int id)
{
    const auto rows = service()->ExecuteSQL(
        QStringLiteral("SELECT count(*) FROM ObjectLock WHERE ClassName = ? AND ObjectID = ? "
                       "AND Type = ? AND UserID = ?"),
        Variant(kv::VariantArray{
            {Variant(ClassName), Variant(id), Variant(1),
             Variant(kv::Common::SystemValue(QStringLiteral("CurrentUserID")).toInt())}}));
    return rows->Fields(0).Value().toLong() > 0;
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
            report(QStringLiteral("lost ") + e.description().simplified().left(80));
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

struct Client
{
    QList<int> shared;
    int own = 0;
    int turn = 0;
    int operations = 0;
    kv::ObjectLock locks;
    QDeadlineTimer giveUp{60000};

    /// One turn on a shared object: lock, load, count, save, log, unlock.
    void turnOn(int id)
    {
        try {
            locks.TryToLock(ClassName, id, QStringLiteral("multi-client test"), kv::LockTypeObject);
        } catch (const kv::Error& e) {
            kv::Common::ClearErrorCollection();
            if (e.isDBConnectionError()) {
                report(QStringLiteral("lost ") + e.description().simplified().left(80));
                return;
            }
            report(QStringLiteral("conflict %1").arg(id));
            return;
        }
        const qint64 from = now();
        std::shared_ptr<kv::DataObject> object;
        untilConnected(giveUp, [&] { object = loaded(id); });
        const int counter = object->Value(QStringLiteral("Qty")).toLong() + 1;
        object->setValue(QStringLiteral("Qty"), counter);
        object->setValue(QStringLiteral("Name"),
                         QStringLiteral("%1 #%2").arg(env("KV_MC_LOGIN")).arg(counter));
        // The values stay in the object while the save fails: the next try saves them.
        untilConnected(giveUp, [&] { save(*object); });
        report(QStringLiteral("saved %1 %2").arg(id).arg(counter));
        untilConnected(giveUp, [&] {
            kv::SystemEvents::RegisterSystemEventInternal(QStringLiteral("EditObject"), ClassName,
                                                          id);
        });
        const qint64 to = now();
        untilConnected(giveUp, [&] {
            locks.TryToUnLock(ClassName, id, kv::LockTypeObject);
            // TryToUnLock swallows failures: a lock left behind is tried again.
            if (lockStillHeld(id))
                throw kv::Error(5, QStringLiteral("the lock is still held"), {}, kv::SystemCritical,
                                true);
        });
        report(QStringLiteral("held %1 %2 %3 %4").arg(ClassName).arg(id).arg(from).arg(to));
        operations += 4;
    }

    void ownTurn()
    {
        ++turn;
        std::shared_ptr<kv::DataObject> object;
        untilConnected(giveUp, [&] { object = loaded(own); });
        object->setValue(QStringLiteral("Qty"), turn);
        untilConnected(giveUp, [&] { save(*object); });
        report(QStringLiteral("own %1 %2").arg(own).arg(turn));
        operations += 2;
    }
};

int run()
{
    kv::Common::resetForTests();
    kv::Security::resetForTests();
    service() = std::make_shared<kv::DataService>();
    service()->setConnectionString(QString(), env("KV_MC_SOURCE"));
    kv::Common::setServiceReference(QStringLiteral("DataService"), service());
    kv::Common::setSystemValue(QStringLiteral("ApplicationPath"), env("KV_MC_APP"));
    kv::Common::setSystemValue(QStringLiteral("StartPath"), env("KV_MC_START"));
    kv::Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("MultiClient"));
    kv::Common::setSystemValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    setParameter(QStringLiteral("OnlyOneSessionPerUser"), QStringLiteral("1"));
    setParameter(QStringLiteral("MinPasswordLength"), QStringLiteral("0"));
    setParameter(QStringLiteral("PasswordExp"), QStringLiteral("1000"));
    setParameter(QStringLiteral("LogoutTime"), QStringLiteral("30"));
    auto metaData = std::make_shared<kv::MetaData>();
    metaData->Initialize();
    kv::Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    metaData->LoadEnums();

    TypingHost host;
    kv::SecurityHost::setInstance(&host);
    kv::Security::setUserAuthentication(kv::FreeLogin);
    if (!kv::Security().Login(false)) {
        report(QStringLiteral("refused"));
        return 1;
    }
    Client client;
    for (const QString& id : env("KV_MC_SHARED").split(u','))
        client.shared << id.toInt();
    client.own = env("KV_MC_OWN").toInt();
    const QDeadlineTimer end(env("KV_MC_MS").toInt());
    auto* random = QRandomGenerator::global();
    while (!end.hasExpired()) {
        client.turnOn(client.shared[int(random->bounded(qsizetype(client.shared.size())))]);
        client.ownTurn();
    }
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
