// Many clients on one database: client programs (client/MultiClient.cpp), each logged in
// as its own user, lock, load, count up, save (with detail rows, in one transaction) and
// unlock the same few objects for a few seconds. Afterwards no two of them held one lock
// at once, no save was lost or written in part, every save is in the event log and every
// session is closed. Other runs stop and start the server while they work, and kill a
// client inside its saving transaction.

#include "CounterValues.h"
#include "DataObjectFixture.h"
#include "LinesBusinessObject.h"

#include <Common.h>
#include <ObjectFactory.h>
#include <PasswordHash.h>
#include <PostgresServer.h>
#include <Recordset.h>

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace kv::testing {
namespace {

/// What an application's users need on a shared server, besides the application's own
/// tables: the grants the README gives, made to one database role the clients log in as.
const char* const ClerkGrants[] = {
    "GRANT SELECT ON \"UserInfo\", \"RoleInfo\", \"UserRoleLink\", \"Permission\", "
    "\"PermissionParameter\", \"SystemParameter\", \"EnumValues\", \"SystemEventType\", "
    "\"VersionControl\" TO kv_clerk",
    "GRANT UPDATE (\"Enabled\", \"PasswordHash\", \"PasswordCRC\", \"LastPasswordChangeDateTime\") "
    "ON "
    "\"UserInfo\" TO kv_clerk",
    "GRANT SELECT, INSERT, UPDATE ON \"Session\" TO kv_clerk",
    "GRANT SELECT, INSERT, DELETE ON \"ObjectLock\" TO kv_clerk",
    "GRANT SELECT, INSERT ON \"SystemEvent\" TO kv_clerk",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON \"UnstructedStorage\" TO kv_clerk",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON \"TestItem\", \"TestLine\" TO kv_clerk",
};
// Objects every client competes for; each client also owns one object after these, so prepare
// inserts SharedObjects plus clients rows.
constexpr int SharedObjects = 3;
// The ObjectLock class name the killed client's lock is looked up under.
const QString LockedTable = QStringLiteral("TestItem");

/// The monotonic clock the clients report their lock spans in.
qint64 now()
{
    // CLOCK_MONOTONIC is the clock the clients report on, so spans from different processes can be
    // compared.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Nanoseconds: 2 s and 5 ns give 2000000005.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

/// What the clients printed, gathered.
struct Outcome
{
    // One lock span of one client, from and to in monotonic nanoseconds.
    struct Held
    {
        qint64 from = 0;
        qint64 to = 0;
        int client = 0;
    };
    // Lock spans keyed by object ID.
    QMap<int, QList<Held>> held;
    /// Counter values saved into each shared object, by client.
    QMap<int, QMap<int, QList<int>>> saved;
    // The last turn each own object was saved with, keyed by object ID.
    QMap<int, int> lastOwnTurn;
    // The session ID each client reported with 'ready'.
    QMap<int, int> sessions;
    // The object ID a client reported being inside its save on.
    QMap<int, int> inside;
    QStringList failures;
    int operations = 0;
    int conflicts = 0;
    int lost = 0;
    int done = 0;
    // Stays -1 on SQLite, where no connections are sampled.
    int connectionsAtStart = -1;
    int connectionsAtMost = -1;
    double seconds = 0;

    // Each line is one event, its words split on single spaces: 'held _ ID FROM TO', 'saved ID
    // COUNTER', 'own ID TURN', 'ready SESSION', 'inside ID', 'done OPS'. For example 'saved 7 3'
    // from client 2 appends 3 to saved[7][2]. The second word of 'held' is not read.
    void read(int client, const QString& output)
    {
        for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList w = line.split(u' ');
            if (w[0] == u"held")
                held[w[2].toInt()].append({w[3].toLongLong(), w[4].toLongLong(), client});
            else if (w[0] == u"saved")
                saved[w[1].toInt()][client].append(w[2].toInt());
            else if (w[0] == u"own")
                lastOwnTurn[w[1].toInt()] = w[2].toInt();
            else if (w[0] == u"ready")
                sessions[client] = w[1].toInt();
            else if (w[0] == u"inside")
                inside[client] = w[1].toInt();
            else if (w[0] == u"conflict")
                ++conflicts;
            else if (w[0] == u"lost")
                ++lost;
            else if (w[0] == u"failed" || w[0] == u"refused")
                failures << QStringLiteral("client %1: %2").arg(client).arg(line);
            else if (w[0] == u"done") {
                ++done;
                operations += w[1].toInt();
            }
        }
    }

    int saves() const
    {
        int total = 0;
        for (const auto& byClient : saved)
            for (const auto& counters : byClient)
                total += int(counters.size());
        return total;
    }

    /// Saves of shared objects whose lock was taken after the moment at.
    int savesAfter(qint64 at) const
    {
        // Counts the held spans whose start lies after at, over every object.
        int count = 0;
        for (const auto& spans : held)
            count += int(std::count_if(spans.begin(), spans.end(),
                                       [at](const Held& span) { return span.from > at; }));
        return count;
    }

    /// The client that saved counter of object id, -1 when none did.
    int saverOf(int id, int counter) const
    {
        // Returns the first client, in key order, whose list holds the counter.
        const auto byClient = saved.value(id);
        for (auto it = byClient.cbegin(); it != byClient.cend(); ++it) {
            if (it.value().contains(counter))
                return it.key();
        }
        return -1;
    }
};

/// One run of client programs, read as they go.
struct ClientPrograms
{
    // Output builds up per client across reads, since one line can arrive in pieces.
    std::vector<std::unique_ptr<QProcess>> programs;
    std::vector<QByteArray> output;

    void read(int i) { output[i] += programs[i]->readAllStandardOutput(); }

    bool running(int i) const { return programs[i]->state() != QProcess::NotRunning; }

    bool anyRunning() const
    {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (running(int(i)))
                return true;
        }
        return false;
    }

    /// Waits a little for each running client, reading what it printed.
    void serve()
    {
        // Waiting 20 ms per running client paces the loop without a sleep; output is read even
        // from clients that have ended.
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (running(int(i)))
                programs[i]->waitForFinished(20);
            read(int(i));
        }
    }

    bool hasLine(int i, const QByteArray& start) const
    {
        // A line starts either at the very start of the output or after a newline: 'ready' matches
        // 'x\nready 5' but not 'already'.
        return output[i].startsWith(start) || output[i].contains('\n' + start);
    }
};

class MultiClientTest : public DataObjectFixture
{
protected:
    struct Run
    {
        // How long each client works, in milliseconds, passed as KV_MC_MS.
        int ms = 2000;
        /// The client that stops inside its first save of a shared object, -1 for none.
        int stalling = -1;
        /// Called once the clients work, while the test serves them.
        std::function<void(ClientPrograms&)> whileRunning;
    };

    // The business object class is unregistered before the fixture tears down, so the next test
    // starts without it.
    void TearDown() override
    {
        ObjectFactory::unregisterClass(LinesBusinessObject::ProgId);
        DataObjectFixture::TearDown();
    }

    /// Users, objects and (on PostgreSQL) the clients' database role for clients clients.
    void prepare(int clients)
    {
        m_clients = clients;
        LinesBusinessObject::registerClass();
        // Users and own objects are indexed by client number.
        m_users.assign(clients, 0);
        m_own.assign(clients, 0);
        for (int i = 0; i < clients; ++i) {
            // Each client gets its own login with a hashed password, and its user ID is read back
            // for later checks.
            m_dataService->ExecuteSQL(
                QStringLiteral("INSERT INTO UserInfo (Login, PasswordHash) VALUES (?, ?)"),
                Variant(VariantArray{
                    {Variant(login(i)), Variant(PasswordHash::hash(password(i), 1000))}}));
            m_users[i] = scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"),
                                Variant(VariantArray{{Variant(login(i))}}))
                             .toLong();
        }
        // Every object starts with Qty 0, so count 0 in expectStoredWhole means never saved.
        for (int i = 0; i < SharedObjects + clients; ++i) {
            m_dataService->ExecuteSQL(
                QStringLiteral("INSERT INTO [TestItem] ([Name], [Qty], [Kind], [Flag]) "
                               "VALUES (?, 0, 1, 1)"),
                Variant(VariantArray{{Variant(QStringLiteral("object %1").arg(i))}}));
        }
        // IDs are taken as first, first+1, and so on: the first SharedObjects are shared, then one
        // per client in order.
        const int first = scalar(QStringLiteral("SELECT min([ID]) FROM [TestItem]")).toLong();
        m_shared.clear();
        for (int i = 0; i < SharedObjects; ++i)
            m_shared << first + i;
        for (int i = 0; i < clients; ++i)
            m_own[i] = first + SharedObjects + i;
        // Clients use the test database's connection string, rewritten to the clerk role on
        // PostgreSQL.
        m_source = m_database->connectionString();
        if (GetParam() == Engine::PostgreSQL) {
            ASSERT_NO_FATAL_FAILURE(grantClerkRole());
        }
    }

    /// The clients log in to the server as a role with only the grants they need.
    void grantClerkRole()
    {
        PostgresServer& server = *PostgresServer::shared();
        server.execute(QStringLiteral("CREATE ROLE kv_clerk LOGIN"));
        // The database name is the URL path without its leading slash: '/db' gives 'db'.
        const QString database = QUrl(m_database->connectionString()).path().mid(1);
        for (const char* grant : ClerkGrants) {
            QString error;
            // Each grant runs in the test database itself; a failure stops prepare with the
            // server's message.
            ASSERT_TRUE(server.executeIn(database, QString::fromUtf8(grant), &error))
                << error.toStdString();
        }
        // Only a '//postgres@' user part is replaced; the clients then connect as kv_clerk.
        m_source.replace(QStringLiteral("//postgres@"), QStringLiteral("//kv_clerk@"));
    }

    static QString login(int client) { return QStringLiteral("clerk%1").arg(client); }
    // Passwords contain Ж, so every login carries a non-ASCII password.
    static QString password(int client) { return QStringLiteral("pass-%1-Ж").arg(client); }

    // Every setting reaches the client program through environment variables; the executable is
    // looked for next to the test binary.
    std::unique_ptr<QProcess> start(int client, const QString& mode, int ms, bool stall)
    {
        QStringList shared;
        for (int id : m_shared)
            shared << QString::number(id);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_MC_SOURCE"), m_source);
        environment.insert(QStringLiteral("KV_MC_APP"),
                           Common::SystemValue(QStringLiteral("ApplicationPath")));
        environment.insert(QStringLiteral("KV_MC_START"),
                           Common::SystemValue(QStringLiteral("StartPath")));
        environment.insert(QStringLiteral("KV_MC_LOGIN"), login(client));
        environment.insert(QStringLiteral("KV_MC_PASSWORD"), password(client));
        environment.insert(QStringLiteral("KV_MC_SHARED"), shared.join(u','));
        environment.insert(QStringLiteral("KV_MC_OWN"), QString::number(m_own[client]));
        environment.insert(QStringLiteral("KV_MC_MS"), QString::number(ms));
        environment.insert(QStringLiteral("KV_MC_MODE"), mode);
        // An empty KV_MC_STALL means the client does not stall.
        environment.insert(QStringLiteral("KV_MC_STALL"), stall ? QStringLiteral("1") : QString());
        // The one-session rule would refuse the next login of a user whose program was
        // killed for a quarter of an hour: the working clients keep it, the next login not.
        environment.insert(QStringLiteral("KV_MC_ONE_SESSION"),
                           mode == u"login" ? QStringLiteral("0") : QStringLiteral("1"));
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/kv_multiclient_client"), {});
        return program;
    }

    /// The server's connections of the clients' role; -1 on SQLite.
    int clientConnections()
    {
        if (GetParam() != Engine::PostgreSQL)
            return -1;
        // Counts server backends of kv_clerk on this database, which are the clients' connections
        // because the test itself connects as another user.
        return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = "
                                     "'kv_clerk' AND datname = current_database()"))
            .toLong();
    }

    /// Starts the clients, lets them all begin at once when every one has logged in, and
    /// gathers what they printed.
    Outcome runClients(const Run& run)
    {
        ClientPrograms clients;
        clients.output.resize(m_clients);
        for (int i = 0; i < m_clients; ++i)
            clients.programs.push_back(start(i, QStringLiteral("work"), run.ms, i == run.stalling));
        Outcome outcome;
        // One 120-second limit bounds both the wait for logins and the run itself.
        const qint64 giveUp = now() + 120 * qint64(1000000000);
        // A client counts as ready once it printed 'ready' or has exited, so a client that died
        // early does not hold the rest back.
        const auto allReady = [&] {
            for (int i = 0; i < m_clients; ++i) {
                if (!clients.hasLine(i, "ready") && clients.running(i))
                    return false;
            }
            return true;
        };
        while (!allReady() && now() < giveUp)
            clients.serve();
        // Sampled after every login and before any work, which gives the baseline of one
        // connection per client.
        outcome.connectionsAtStart = clientConnections();
        outcome.connectionsAtMost = outcome.connectionsAtStart;
        const qint64 went = now();
        for (const auto& program : clients.programs) {
            // The 'go' line goes to all clients in one pass so they start together; closing the
            // channel ends their input.
            program->write("go\n");
            program->closeWriteChannel();
        }
        // The hook runs on this thread, so while it waits it must serve the clients itself, as the
        // restart and kill hooks do.
        if (run.whileRunning)
            run.whileRunning(clients);
        while (clients.anyRunning() && now() < giveUp) {
            clients.serve();
            // Sampling queries the server through the test's own connection, which fails while the
            // server is down.
            try {
                outcome.connectionsAtMost =
                    std::max(outcome.connectionsAtMost, clientConnections());
            } catch (const Error&) {
                // The test's own connection meets the restarted server first: no sample.
                Common::ClearErrorCollection();
            }
        }
        outcome.seconds = double(now() - went) / 1e9;
        for (int i = 0; i < m_clients; ++i) {
            EXPECT_FALSE(clients.running(i)) << "client " << i << " still runs";
            // A client still running after the limit has already been reported and is killed here;
            // kill does nothing to one that has ended.
            clients.programs[i]->kill();
            clients.programs[i]->waitForFinished();
            clients.read(i);
            const QString output = QString::fromUtf8(clients.output[i]);
            // The stalling client is killed by the test, so its exit code is not checked.
            if (i != run.stalling) {
                EXPECT_EQ(clients.programs[i]->exitCode(), 0)
                    << output.right(400).toStdString()
                    << clients.programs[i]->readAllStandardError().right(400).toStdString();
            }
            outcome.read(i, output);
        }
        // Any 'failed' or 'refused' line fails the test with the client number and the line.
        EXPECT_EQ(outcome.failures, QStringList());
        // The rate divides by at least 0.001 s, so a zero duration prints no infinity.
        std::printf("[ clients  ] %d clients: %d operations in %.1f s (%.0f per second), %d saves "
                    "of shared objects, %d lock conflicts, %d connection errors\n",
                    m_clients, outcome.operations, outcome.seconds,
                    outcome.operations / std::max(outcome.seconds, 0.001), outcome.saves(),
                    outcome.conflicts, outcome.lost);
        if (outcome.connectionsAtStart >= 0)
            std::printf("[ clients  ] server connections of the clients: %d at the start, at most "
                        "%d\n",
                        outcome.connectionsAtStart, outcome.connectionsAtMost);
        return outcome;
    }

    /// The user's next login, through the framework's login in a program of its own.
    void logInAgain(int client)
    {
        // Login mode runs with the one-session rule off and no work time; its output must report
        // 'done 0'.
        const auto program = start(client, QStringLiteral("login"), 0, false);
        ASSERT_TRUE(program->waitForFinished(60000));
        const QString output = QString::fromUtf8(program->readAllStandardOutput());
        ASSERT_EQ(program->exitCode(), 0) << output.toStdString();
        ASSERT_TRUE(output.contains(QStringLiteral("done 0"))) << output.toStdString();
    }

    void expectNoTwoHeldALockAtOnce(const Outcome& outcome)
    {
        for (auto it = outcome.held.cbegin(); it != outcome.held.cend(); ++it) {
            QList<Outcome::Held> spans = it.value();
            // Once sorted by start, each span must begin no earlier than the one before ended:
            // 10–20 then 20–30 passes, while 10–20 then 15–25 fails.
            std::sort(spans.begin(), spans.end(),
                      [](const auto& a, const auto& b) { return a.from < b.from; });
            for (qsizetype i = 1; i < spans.size(); ++i) {
                EXPECT_GE(spans[i].from, spans[i - 1].to)
                    << "object " << it.key() << ": clients " << spans[i - 1].client << " and "
                    << spans[i].client << " held its lock at once";
            }
        }
    }

    /// Every column the save of count by client writes, and the detail rows, read back;
    /// count 0 is the object as prepared, never saved.
    void expectStoredWhole(int id, int client, int count)
    {
        SCOPED_TRACE(QStringLiteral("object %1, count %2").arg(id).arg(count).toStdString());
        DataObject object;
        object.Initialize(ClassSource, QStringLiteral("LinedItem"));
        object.setID(Variant(id));
        std::int32_t mode = 1;
        object.Load(mode);
        // The ID as a one-element parameter array for the queries below.
        const Variant idValue(VariantArray{{Variant(id)}});
        QStringList notes;
        // Notes are read sorted so that they compare in order with the expected list.
        for (auto rs = m_dataService->ExecuteSQL(
                 QStringLiteral("SELECT [Note] FROM [TestLine] WHERE [Item] = ? ORDER BY [Note]"),
                 idValue);
             !rs->IsEOF(); rs->MoveNext())
            notes << rs->Fields(0).Value().toString();
        // Count 0: the object keeps Qty 0 and has no detail rows.
        if (count == 0) {
            EXPECT_EQ(object.Value(QStringLiteral("Qty")).toLong(), 0);
            EXPECT_EQ(notes, QStringList());
            return;
        }
        ASSERT_GE(client, 0) << "nobody reported the save of the stored count";
        EXPECT_EQ(CounterValues::differences(object, login(client), count), QStringList());
        // The User column must hold the saving client's user ID, not the test's.
        EXPECT_EQ(scalar(QStringLiteral("SELECT [User] FROM [TestItem] WHERE [ID] = ?"), idValue)
                      .toLong(),
                  m_users[client]);
        EXPECT_FALSE(
            scalar(QStringLiteral("SELECT [Updatetime] FROM [TestItem] WHERE [ID] = ?"), idValue)
                .isNull());
        QStringList expected;
        // The rows LinesBusinessObject writes when Qty equals count: count 4 gives 4.1, 4.2, 4.3.
        for (int line = 1; line <= LinesBusinessObject::Lines; ++line)
            expected << LinesBusinessObject::note(count, line);
        EXPECT_EQ(notes, expected);
    }

    /// Every counter value of a shared object was saved once, the last one is stored
    /// whole, and the event log has one EditObject row per save of each user. Each
    /// client that finished saved its own object last with its last turn.
    void expectEverySaveKept(const Outcome& outcome, int stalled = -1)
    {
        for (int id : m_shared) {
            QList<int> counters;
            for (const QList<int>& byClient : outcome.saved.value(id))
                counters += byClient;
            std::sort(counters.begin(), counters.end());
            QList<int> expected;
            // All clients' counters, sorted, must be exactly 1 to n: 1,2,2,4 fails, with both a
            // doubled and a lost save.
            for (int n = 1; n <= counters.size(); ++n)
                expected << n;
            EXPECT_EQ(counters, expected) << "object " << id << ": a save was lost or doubled";
            // The highest counter is the stored state, checked against the client that reported
            // it.
            const int last = int(counters.size());
            expectStoredWhole(id, outcome.saverOf(id, last), last);
            for (int client = 0; client < m_clients; ++client) {
                // Event rows are matched by user and by the parameter text 'LinedItem, ObjectID =
                // id', one row per reported save.
                EXPECT_EQ(
                    scalar(QStringLiteral("SELECT count(*) FROM SystemEvent e JOIN "
                                          "SystemEventType t ON t.ID = e.EventType WHERE "
                                          "t.Name = 'EditObject' AND e.[User] = ? AND "
                                          "e.Parameters = ?"),
                           Variant(VariantArray{
                               {Variant(m_users[client]),
                                Variant(QStringLiteral("LinedItem, ObjectID = %1").arg(id))}}))
                        .toLong(),
                    outcome.saved.value(id).value(client).size())
                    << "events of client " << client << " on object " << id;
            }
        }
        for (int client = 0; client < m_clients; ++client) {
            // A client that never saved its own object gets turn 0, which expectStoredWhole checks
            // as the untouched object; only the stalled client may end that way.
            const int turn = outcome.lastOwnTurn.value(m_own[client]);
            if (client != stalled) {
                EXPECT_GT(turn, 0) << "client " << client << " never saved its own object";
            }
            expectStoredWhole(m_own[client], client, turn);
        }
    }

    void expectEverythingReleased(int sessions)
    {
        // One session per login, none left open and no locks remaining.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")).toLong(), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Session")).toLong(), sessions);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM Session WHERE LogoffDateTime IS NULL"))
                .toLong(),
            0);
    }

    // Set by prepare; the following lists are filled there, per shared object or per client.
    int m_clients = 0;
    QList<int> m_shared;
    QString m_source;
    std::vector<int> m_own;
    std::vector<int> m_users;
};

TEST_P(MultiClientTest, ThirtyTwoClientsShareObjectsWithoutLosingASave)
{
    ASSERT_NO_FATAL_FAILURE(prepare(32));
    const Outcome outcome = runClients({});
    EXPECT_EQ(outcome.done, m_clients);
    // The connection counts confirm that clients share nothing and open no extra connections.
    EXPECT_EQ(outcome.connectionsAtStart, m_clients) << "one server connection per client";
    EXPECT_LE(outcome.connectionsAtMost, m_clients);
    // More shared saves than clients, and at least one conflict, show the clients really
    // contended.
    EXPECT_GT(outcome.saves(), m_clients);
    EXPECT_GT(outcome.conflicts, 0) << "the clients never met at a lock";
    expectNoTwoHeldALockAtOnce(outcome);
    expectEverySaveKept(outcome);
    expectEverythingReleased(m_clients);
}

TEST_P(MultiClientTest, ClientsRideOutAServerRestartAndSaveAgain)
{
    ASSERT_NO_FATAL_FAILURE(prepare(32));
    qint64 restarted = 0;
    Run run;
    run.ms = 4000;
    run.whileRunning = [&](ClientPrograms& clients) {
        // The clients work for half a second before the server stops; it stays down for 0.7 s.
        const qint64 until = now() + 500000000;
        while (now() < until)
            clients.serve();
        auto* server = PostgresServer::shared();
        ASSERT_TRUE(server->stop());
        QThread::msleep(700);
        ASSERT_TRUE(server->start());
        // The moment after which saves must still happen for the clients to have recovered.
        restarted = now();
    };
    const Outcome outcome = runClients(run);
    EXPECT_EQ(outcome.done, m_clients);
    // At least one client must report a lost connection, or the restart went unnoticed.
    EXPECT_GT(outcome.lost, 0) << "no client saw the server go";
    EXPECT_GT(outcome.savesAfter(restarted), 0) << "no shared object was saved after the restart";
    expectNoTwoHeldALockAtOnce(outcome);
    expectEverySaveKept(outcome);
    expectEverythingReleased(m_clients);
}

// The many-client runs use PostgreSQL only.
INSTANTIATE_TEST_SUITE_P(Engines, MultiClientTest, ::testing::Values(Engine::PostgreSQL),
                         [](const auto&) { return std::string("PostgreSQL"); });

// A separate suite, so the kill test can also run on SQLite.
class ClientKilledMidSaveTest : public MultiClientTest
{};

TEST_P(ClientKilledMidSaveTest, LeavesNothingHalfWrittenAndItsUserLogsInAgain)
{
    ASSERT_NO_FATAL_FAILURE(prepare(4));
    constexpr int Victim = 0;
    qint64 killed = 0;
    Run run;
    run.ms = 2500;
    run.stalling = Victim;
    run.whileRunning = [&](ClientPrograms& clients) {
        // Serves until the victim reports it is inside its save, or exits.
        while (!clients.hasLine(Victim, "inside") && clients.running(Victim))
            clients.serve();
        ASSERT_TRUE(clients.hasLine(Victim, "inside")) << clients.output[Victim].toStdString();
        // Killed inside the open transaction, none of its writes may appear, which
        // expectEverySaveKept checks.
        clients.programs[Victim]->kill();
        ASSERT_TRUE(clients.programs[Victim]->waitForFinished(10000));
        killed = now();
    };
    const Outcome outcome = runClients(run);
    // Only the victim reports 'inside'.
    ASSERT_EQ(outcome.inside.size(), 1);
    // The object the victim was saving when killed.
    const int stalledOn = outcome.inside.value(Victim);

    // Every client but the victim reports done.
    EXPECT_EQ(outcome.done, m_clients - 1);
    EXPECT_GT(outcome.savesAfter(killed), 0) << "the other clients stopped with the killed one";
    expectNoTwoHeldALockAtOnce(outcome);
    expectEverySaveKept(outcome, Victim);
    // The killed program's lock and session stay until its user comes back.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock WHERE ClassName = ? AND "
                                    "ObjectID = ? AND UserID = ? AND SessionID = ?"),
                     Variant(VariantArray{{Variant(LockedTable), Variant(stalledOn),
                                           Variant(m_users[Victim]),
                                           Variant(outcome.sessions.value(Victim))}}))
                  .toLong(),
              1);
    // Only the victim's session is left without a logoff.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Session WHERE LogoffDateTime IS NULL"))
                  .toLong(),
              1);

    // The victim's next login, with the one-session rule off, must leave no lock or open session
    // behind; the sessions then number clients plus that one login.
    ASSERT_NO_FATAL_FAILURE(logInAgain(Victim));
    expectEverythingReleased(m_clients + 1);
}

// The kill test runs on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, ClientKilledMidSaveTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == Engine::SQLite ? "SQLite"
                                                                             : "PostgreSQL");
                         });

} // namespace
} // namespace kv::testing
