// Many clients on one PostgreSQL database: eight programs (client/MultiClient.cpp), each
// logged in as its own user, lock, load, count up, save and unlock the same few objects
// for a few seconds. Afterwards no two of them held one lock at once, no save was lost,
// every save is in the event log and every session is closed. A second run stops and
// starts the server while they work.

#include "DataObjectFixture.h"

#include <Common.h>
#include <PasswordHash.h>
#include <PostgresServer.h>
#include <Recordset.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kv::testing {
namespace {

constexpr int Clients = 8;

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
    "GRANT SELECT, INSERT, UPDATE, DELETE ON \"TestItem\" TO kv_clerk",
};
constexpr int SharedObjects = 3;

/// What the clients printed, gathered.
struct Outcome
{
    struct Held
    {
        qint64 from = 0;
        qint64 to = 0;
        int client = 0;
    };
    QMap<int, QList<Held>> held;
    /// Counter values saved into each shared object, by client.
    QMap<int, QMap<int, QList<int>>> saved;
    QMap<int, int> lastOwnTurn;
    int operations = 0;
    int conflicts = 0;
    int lost = 0;
    int done = 0;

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
            else if (w[0] == u"conflict")
                ++conflicts;
            else if (w[0] == u"lost")
                ++lost;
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
};

class MultiClientTest : public DataObjectFixture
{
protected:
    void SetUp() override
    {
        DataObjectFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < Clients; ++i) {
            m_dataService->ExecuteSQL(
                QStringLiteral("INSERT INTO UserInfo (Login, PasswordHash) VALUES (?, ?)"),
                Variant(VariantArray{
                    {Variant(login(i)), Variant(PasswordHash::hash(password(i), 1000))}}));
            m_users[i] = scalar(QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?"),
                                Variant(VariantArray{{Variant(login(i))}}))
                             .toLong();
        }
        for (int i = 0; i < SharedObjects + Clients; ++i) {
            m_dataService->ExecuteSQL(
                QStringLiteral("INSERT INTO [TestItem] ([Name], [Qty], [Kind], [Flag]) "
                               "VALUES (?, 0, 1, 1)"),
                Variant(VariantArray{{Variant(QStringLiteral("object %1").arg(i))}}));
        }
        // The clients log in to the server as a role with only the grants they need.
        PostgresServer& server = *PostgresServer::shared();
        server.execute(QStringLiteral("CREATE ROLE kv_clerk LOGIN"));
        const QString database = QUrl(m_database->connectionString()).path().mid(1);
        for (const char* grant : ClerkGrants) {
            QString error;
            ASSERT_TRUE(server.executeIn(database, QString::fromUtf8(grant), &error))
                << error.toStdString();
        }
        m_clerkSource = m_database->connectionString().replace(QStringLiteral("//postgres@"),
                                                               QStringLiteral("//kv_clerk@"));
        const int first = scalar(QStringLiteral("SELECT min([ID]) FROM [TestItem]")).toLong();
        for (int i = 0; i < SharedObjects; ++i)
            m_shared << first + i;
        for (int i = 0; i < Clients; ++i)
            m_own[i] = first + SharedObjects + i;
    }

    static QString login(int client) { return QStringLiteral("clerk%1").arg(client); }
    static QString password(int client) { return QStringLiteral("pass-%1-Ж").arg(client); }

    /// Runs the clients for ms milliseconds; during calls whileRunning once they work.
    Outcome runClients(int ms, const std::function<void()>& whileRunning = {})
    {
        QStringList shared;
        for (int id : m_shared)
            shared << QString::number(id);
        std::array<QProcess, Clients> programs;
        for (int i = 0; i < Clients; ++i) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KV_MC_SOURCE"), m_clerkSource);
            environment.insert(QStringLiteral("KV_MC_APP"),
                               Common::SystemValue(QStringLiteral("ApplicationPath")));
            environment.insert(QStringLiteral("KV_MC_START"),
                               Common::SystemValue(QStringLiteral("StartPath")));
            environment.insert(QStringLiteral("KV_MC_LOGIN"), login(i));
            environment.insert(QStringLiteral("KV_MC_PASSWORD"), password(i));
            environment.insert(QStringLiteral("KV_MC_SHARED"), shared.join(u','));
            environment.insert(QStringLiteral("KV_MC_OWN"), QString::number(m_own[i]));
            environment.insert(QStringLiteral("KV_MC_MS"), QString::number(ms));
            programs[i].setProcessEnvironment(environment);
            programs[i].start(QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/kv_multiclient_client"),
                              {});
        }
        if (whileRunning)
            whileRunning();
        Outcome outcome;
        for (int i = 0; i < Clients; ++i) {
            EXPECT_TRUE(programs[i].waitForFinished(90000)) << "client " << i;
            const QString output = QString::fromUtf8(programs[i].readAllStandardOutput());
            EXPECT_EQ(programs[i].exitCode(), 0)
                << output.right(400).toStdString()
                << programs[i].readAllStandardError().right(400).toStdString();
            outcome.read(i, output);
        }
        std::printf("[ clients  ] %d clients: %d operations, %d saves of shared objects, %d lock "
                    "conflicts, %d connection errors\n",
                    Clients, outcome.operations, outcome.saves(), outcome.conflicts, outcome.lost);
        return outcome;
    }

    void expectNoTwoHeldALockAtOnce(const Outcome& outcome)
    {
        for (auto it = outcome.held.cbegin(); it != outcome.held.cend(); ++it) {
            QList<Outcome::Held> spans = it.value();
            std::sort(spans.begin(), spans.end(),
                      [](const auto& a, const auto& b) { return a.from < b.from; });
            for (qsizetype i = 1; i < spans.size(); ++i) {
                EXPECT_GE(spans[i].from, spans[i - 1].to)
                    << "object " << it.key() << ": clients " << spans[i - 1].client << " and "
                    << spans[i].client << " held its lock at once";
            }
        }
    }

    /// Every counter value of a shared object was saved once, the last one is stored, and
    /// the event log has one EditObject row per save of each user.
    void expectEverySaveKept(const Outcome& outcome)
    {
        for (int id : m_shared) {
            QList<int> counters;
            for (const QList<int>& byClient : outcome.saved.value(id))
                counters += byClient;
            std::sort(counters.begin(), counters.end());
            QList<int> expected;
            for (int n = 1; n <= counters.size(); ++n)
                expected << n;
            EXPECT_EQ(counters, expected) << "object " << id << ": a save was lost or doubled";
            EXPECT_EQ(scalar(QStringLiteral("SELECT [Qty] FROM [TestItem] WHERE [ID] = ?"),
                             Variant(VariantArray{{Variant(id)}}))
                          .toLong(),
                      counters.size());
            for (int client = 0; client < Clients; ++client) {
                EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM SystemEvent e JOIN "
                                                "SystemEventType t ON t.ID = e.EventType WHERE "
                                                "t.Name = 'EditObject' AND e.[User] = ? AND "
                                                "e.Parameters = ?"),
                                 Variant(VariantArray{
                                     {Variant(m_users[client]),
                                      Variant(QStringLiteral("Item, ObjectID = %1").arg(id))}}))
                              .toLong(),
                          outcome.saved.value(id).value(client).size())
                    << "events of client " << client << " on object " << id;
            }
        }
        for (int client = 0; client < Clients; ++client) {
            const int own = m_own[client];
            EXPECT_GT(outcome.lastOwnTurn.value(own), 0);
            EXPECT_EQ(scalar(QStringLiteral("SELECT [Qty] FROM [TestItem] WHERE [ID] = ?"),
                             Variant(VariantArray{{Variant(own)}}))
                          .toLong(),
                      outcome.lastOwnTurn.value(own))
                << "own object of client " << client;
        }
    }

    void expectEverythingReleased()
    {
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")).toLong(), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Session")).toLong(), Clients);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM Session WHERE LogoffDateTime IS NULL"))
                .toLong(),
            0);
    }

    QList<int> m_shared;
    QString m_clerkSource;
    std::array<int, Clients> m_own{};
    std::array<int, Clients> m_users{};
};

TEST_P(MultiClientTest, EightClientsShareObjectsWithoutLosingASave)
{
    const Outcome outcome = runClients(3000);
    EXPECT_EQ(outcome.done, Clients);
    EXPECT_GT(outcome.saves(), Clients);
    EXPECT_GT(outcome.conflicts, 0) << "the clients never met at a lock";
    expectNoTwoHeldALockAtOnce(outcome);
    expectEverySaveKept(outcome);
    expectEverythingReleased();
}

TEST_P(MultiClientTest, ClientsRideOutAServerRestartAndSaveAgain)
{
    const Outcome outcome = runClients(5000, [this] {
        // Stop the server only once every client has logged in: a client that cannot log
        // in at all shows nothing about riding out a restart.
        QElapsedTimer waited;
        waited.start();
        while (scalar(QStringLiteral("SELECT count(*) FROM Session")).toLong() < Clients &&
               waited.elapsed() < 30000)
            QThread::msleep(100);
        QThread::msleep(500);
        auto* server = PostgresServer::shared();
        ASSERT_TRUE(server->stop());
        QThread::msleep(700);
        ASSERT_TRUE(server->start());
    });
    EXPECT_EQ(outcome.done, Clients);
    EXPECT_GT(outcome.lost, 0) << "no client saw the server go";
    expectNoTwoHeldALockAtOnce(outcome);
    expectEverySaveKept(outcome);
    expectEverythingReleased();
}

INSTANTIATE_TEST_SUITE_P(Engines, MultiClientTest, ::testing::Values(Engine::PostgreSQL),
                         [](const auto&) { return std::string("PostgreSQL"); });

} // namespace
} // namespace kv::testing
