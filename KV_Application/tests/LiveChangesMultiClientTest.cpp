// Several copies of the real program on one PostgreSQL database, each with the customer
// list open, adding and saving customers at once: every program hears of every other
// program's change exactly once and of none of its own, and its list shows them all. A
// program whose listening connection is cut reloads what it shows once it listens again.

#include "LiveClientProcess.h"
#include "ShellFixture.h"

#include <DataService.h>
#include <PostgresServer.h>
#include <Recordset.h>

#include <QDeadlineTimer>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace kv {
namespace {

using testing::LiveClientProcess;

constexpr int Clients = 4;
constexpr int AddsPerClient = 2;
constexpr const char* Password = "Demo-2024!";

class LiveChangesMultiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testing::PostgresServer::shared()) {
            if (testing::PostgresServer::isRequired())
                FAIL() << testing::PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << testing::PostgresServer::unavailableReason().toStdString();
        }
        testing::resetProcessState();
        ASSERT_TRUE(m_dir.isValid());
        testing::copyTree(QStringLiteral(KV_DEMO_DIR), m_dir.filePath(QStringLiteral("demo")));
        m_database =
            std::make_unique<testing::TempDatabase>(testing::TempDatabase::Engine::PostgreSQL);
        // One after the other: the first one sets up the demo's tables and password.
        for (auto& client : m_clients) {
            client = std::make_unique<LiveClientProcess>(m_dir.filePath(QStringLiteral("demo")),
                                                         m_database->connectionString(),
                                                         QString::fromLatin1(Password));
            ASSERT_EQ(client->waitFor(QStringLiteral("ready"), 60000), QStringLiteral("ready"))
                << client->lines().join(u'\n').toStdString();
            client->send(QStringLiteral("list CustomerList Customer"));
            ASSERT_FALSE(client->waitFor(QStringLiteral("listed")).isEmpty())
                << client->lines().join(u'\n').toStdString();
        }
    }

    void TearDown() override
    {
        for (auto& client : m_clients)
            client.reset();
        m_probe.reset();
        testing::resetProcessState();
    }

    void execute(const QString& sql)
    {
        if (!m_probe) {
            m_probe = std::make_shared<DataService>();
            m_probe->setConnectionString(QString(), m_database->connectionString());
        }
        if (const auto rs = m_probe->ExecuteSQL(sql))
            rs->Close();
    }

    /// The customers a client's list shows: identifier and name.
    QMap<int, QString> shownBy(LiveClientProcess& client)
    {
        client.send(QStringLiteral("rows"));
        EXPECT_FALSE(client.waitFor(QStringLiteral("rows ")).isEmpty());
        QMap<int, QString> rows;
        for (const QString& line : client.takeLines(QStringLiteral("row ")))
            rows.insert(line.section(u' ', 1, 1).toInt(), line.section(u' ', 2));
        return rows;
    }

    QTemporaryDir m_dir;
    testing::TempSettings m_settings;
    std::unique_ptr<testing::TempDatabase> m_database;
    std::array<std::unique_ptr<LiveClientProcess>, Clients> m_clients;
    std::shared_ptr<DataService> m_probe;
};

TEST_F(LiveChangesMultiClientTest, EveryProgramHearsOfEveryOtherProgramsChangeOnce)
{
    for (int k = 0; k < Clients; ++k) {
        for (int j = 0; j < AddsPerClient; ++j)
            m_clients[k]->send(QStringLiteral("add Customer Name client %1 item %2").arg(k).arg(j));
    }
    // Each object of a client: added, then saved once more, while the others work too.
    std::array<QList<int>, Clients> own;
    for (int k = 0; k < Clients; ++k) {
        for (int j = 0; j < AddsPerClient; ++j) {
            const QString added = m_clients[k]->waitFor(QStringLiteral("added"));
            ASSERT_FALSE(added.isEmpty()) << m_clients[k]->lines().join(u'\n').toStdString();
            own[k] << added.section(u' ', 2, 2).toInt();
            m_clients[k]->send(QStringLiteral("save Customer %1 Name client %2 item %3 saved")
                                   .arg(own[k].last())
                                   .arg(k)
                                   .arg(j));
        }
    }
    for (int k = 0; k < Clients; ++k) {
        for (int j = 0; j < AddsPerClient; ++j)
            ASSERT_FALSE(m_clients[k]->waitFor(QStringLiteral("saved")).isEmpty());
    }
    constexpr int Expected = (Clients - 1) * AddsPerClient * 2;
    for (auto& client : m_clients) {
        LiveClientProcess::waitUntil(
            [&] { return client->linesStartingWith(QStringLiteral("got ")).size() >= Expected; },
            15000);
    }
    // Late duplicates would come now.
    LiveClientProcess::waitUntil([] { return false; }, 1000);

    for (int k = 0; k < Clients; ++k) {
        QMap<int, int> heard;
        for (const QString& line : m_clients[k]->takeLines(QStringLiteral("got "))) {
            EXPECT_EQ(line.section(u' ', 1, 1), QStringLiteral("Customer")) << line.toStdString();
            ++heard[line.section(u' ', 2, 2).toInt()];
        }
        for (int other = 0; other < Clients; ++other) {
            for (int id : own[other]) {
                EXPECT_EQ(heard.value(id), other == k ? 0 : 2)
                    << "client " << k << " on customer " << id << " of client " << other;
            }
        }
        const QMap<int, QString> shown = shownBy(*m_clients[k]);
        for (int other = 0; other < Clients; ++other) {
            for (int j = 0; j < AddsPerClient; ++j) {
                EXPECT_EQ(shown.value(own[other][j]),
                          QStringLiteral("client %1 item %2 saved").arg(other).arg(j))
                    << "client " << k;
            }
        }
    }
}

TEST_F(LiveChangesMultiClientTest, AProgramThatLostItsConnectionReloadsWhatItShows)
{
    // Changed as no program of the system changes it: nobody is told, as if the
    // notification had been lost with the connection that is cut next.
    execute(QStringLiteral("UPDATE Customer SET Name = 'Changed while away' WHERE ID = 1"));
    LiveClientProcess::waitUntil([] { return false; }, 500);
    for (auto& client : m_clients)
        EXPECT_NE(shownBy(*client).value(1), QStringLiteral("Changed while away"));
    testing::PostgresServer::shared()->execute(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE application_name = 'KV_DataService changes'"));
    for (int k = 0; k < Clients; ++k) {
        EXPECT_TRUE(LiveClientProcess::waitUntil(
            [&] { return shownBy(*m_clients[k]).value(1) == QStringLiteral("Changed while away"); },
            10000))
            << "client " << k << " shows " << shownBy(*m_clients[k]).value(1).toStdString();
        EXPECT_FALSE(m_clients[k]->takeLines(QStringLiteral("got - -")).isEmpty());
    }
}

} // namespace
} // namespace kv
