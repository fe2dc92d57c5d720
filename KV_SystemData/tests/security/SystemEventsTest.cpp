/*
 * Checks SystemEvents, which writes audit rows to SystemEvent. On each engine the fixture adds
 * alice, makes her the current user and creates the event log; each test then registers events and
 * reads the rows back through a join to SystemEventType. A second group needs no database and
 * checks the cleaning of parameter text, the version text, and that the newest SystemEvents object
 * becomes the SystemEvents system reference.
 */
#include "SecurityFixture.h"

#include <Common.h>
#include <Recordset.h>
#include <SystemEvents.h>

namespace kv::testing {
namespace {

class SystemEventsTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        // If the base SetUp skipped or failed, there may be no database to add the user to.
        if (IsSkipped() || HasFatalFailure())
            return;
        user = addUser(QStringLiteral("alice"), QStringLiteral("alice-pass"));
        actAs(QStringLiteral("alice"));
        // Created after actAs so events are written for alice.
        events = SystemEvents::create();
    }

    int rows() { return count(QStringLiteral("SELECT ID FROM SystemEvent")); }

    std::int32_t user = 0;
    std::shared_ptr<SystemEvents> events;
};

TEST_P(SystemEventsTest, RowHoldsTypeUserParametersAndVersion)
{
    // Empty parameters with an object ID of 15.
    events->RegisterSystemEvent(QStringLiteral("EditObject"), QString(), 15);

    const auto rs = run(QStringLiteral(
        "SELECT T.Name, E.[User], E.Counter, E.Parameters, E.Version, E.[Date], E.Updatetime "
        "FROM SystemEvent E INNER JOIN SystemEventType T ON T.ID = E.EventType"));
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(0).Value().toString(), "EditObject");
    EXPECT_EQ(rs->Fields(1).Value().toLong(), user);
    EXPECT_EQ(rs->Fields(2).Value().toLong(), 1);
    // Empty parameters are replaced by the type name, followed by the object ID.
    EXPECT_EQ(rs->Fields(3).Value().toString(), "EditObject, ObjectID = 15");
    // The version text joins Version and Build as VersionTextJoinsVersionAndBuild shows.
    EXPECT_EQ(rs->Fields(4).Value().toString(), "1.4 \r\n77");
    EXPECT_FALSE(rs->Fields(5).Value().isNull());
    EXPECT_FALSE(rs->Fields(6).Value().isNull());
}

TEST_P(SystemEventsTest, AuditSwitch)
{
    // Only a boolean false turns auditing off; an empty value or the text "false" still writes a
    // row. The running total goes 0, 1, 2, 3.
    const std::pair<Variant, int> cases[] = {
        {Variant(false), 0}, {Variant(true), 1}, {QString(), 1}, {QStringLiteral("false"), 1}};
    int expected = 0;
    for (const auto& [audit, written] : cases) {
        SCOPED_TRACE(audit.toString().toStdString());
        Common::setSystemValue(QStringLiteral("CurrentUserAuditEnabled"), audit);
        events->RegisterSystemEvent(QStringLiteral("ViewList"), QStringLiteral("OrderList"));
        expected += written;
        EXPECT_EQ(rows(), expected);
    }
}

TEST_P(SystemEventsTest, UnknownEventTypeFailureIsRaised)
{
    const Error e =
        errorOf([] { SystemEvents::RegisterSystemEventInternal(QStringLiteral("NoSuchEvent")); });

    EXPECT_EQ(e.source(), "GlobalFunctions::RegisterSystemEventInternal");
    QStringList sources;
    for (const TErrorDescription& record : Common::ErrorRecords())
        sources.append(record.Source);
    ASSERT_GE(sources.size(), 2);
    // The last two error records hold the two sources in this order.
    EXPECT_EQ(sources.mid(sources.size() - 2),
              (QStringList{"SystemEvents::RegisterSystemEvent",
                           "GlobalFunctions::RegisterSystemEventInternal"}));
    // No row is written for an unknown type.
    EXPECT_EQ(rows(), 0);
}

TEST_P(SystemEventsTest, SqlMetacharactersStayData)
{
    const QString login = QStringLiteral("o'hara'); DELETE FROM SystemEvent; --");
    const std::int32_t id = addUser(login, QStringLiteral("pass"));
    actAs(login);
    run(QStringLiteral("INSERT INTO SystemEventType (Name) VALUES (?)"),
        {QStringLiteral("It's; -- custom")});

    events->RegisterSystemEvent(QStringLiteral("It's; -- custom"),
                                QStringLiteral("x'); DROP TABLE SystemEvent; --"));
    events->RegisterSystemEvent(QStringLiteral("Login"));

    const auto rs = run(QStringLiteral("SELECT T.Name, E.[User], E.Parameters FROM SystemEvent E "
                                       "INNER JOIN SystemEventType T ON T.ID = E.EventType ORDER "
                                       "BY E.ID"));
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(0).Value().toString(), "It's; -- custom");
    EXPECT_EQ(rs->Fields(1).Value().toLong(), id);
    // Single quotes are stored as double quotes; the rest is kept as typed, and the table survives
    // to give a second row.
    EXPECT_EQ(rs->Fields(2).Value().toString(), "x\"); DROP TABLE SystemEvent; --");
    rs->MoveNext();
    ASSERT_FALSE(rs->IsEOF());
    // The second event, with no parameters, stores its type name.
    EXPECT_EQ(rs->Fields(2).Value().toString(), "Login");
}

TEST_P(SystemEventsTest, UnknownUserLeavesTheUserEmpty)
{
    // No UserInfo row has this login, yet the event is still written, with a Null user.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("nobody"));
    events->RegisterSystemEvent(QStringLiteral("LoginFailed"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT [User] FROM SystemEvent")).isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, SystemEventsTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

// --- Without a database ------------------------------------------------------------------

class SystemEventTextTest : public ::testing::Test
{
protected:
    void SetUp() override { Common::resetForTests(); }
    void TearDown() override { Common::resetForTests(); }
};

TEST_F(SystemEventTextTest, ParametersAreCleaned)
{
    struct Case
    {
        const char* type;
        const char* parameters;
        Variant objectId;
        const char* stored;
    };
    // Blank parameters fall back to the type name, but a tab is not blank and becomes a space.
    // Single quotes become double quotes, in the type name too. An object ID, given as a number or
    // as text, adds ", ObjectID = n", while a Null one adds nothing.
    const Case cases[] = {
        {"ViewList", "", Variant::missing(), "ViewList"},
        {"ViewList", "   ", Variant::missing(), "ViewList"},
        {"ViewList", "\t", Variant::missing(), " "},
        {"It's", "", Variant::missing(), "It\"s"},
        {"EditObject", "", 15, "EditObject, ObjectID = 15"},
        {"EditObject", "Order", QStringLiteral("7"), "Order, ObjectID = 7"},
        {"EditObject", "Order", Variant::null(), "Order"},
        {"ViewList", "a'b''c\td", Variant::missing(), "a\"b\"\"c d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemEvents::prv_EventParameters(QString::fromUtf8(c.type),
                                                    QString::fromUtf8(c.parameters), c.objectId),
                  c.stored)
            << c.parameters;
}

TEST_F(SystemEventTextTest, VersionTextJoinsVersionAndBuild)
{
    Common::setSystemValue(QStringLiteral("Version"), QStringLiteral("2.1"));
    Common::setSystemValue(QStringLiteral("Build"), QStringLiteral("305"));
    EXPECT_EQ(SystemEvents::prv_VersionText(), "2.1 \r\n305");
}

// Each create replaces the SystemEvents system reference, so the newest object wins.
TEST_F(SystemEventTextTest, NewestLogObjectIsTheReference)
{
    const auto first = SystemEvents::create();
    EXPECT_EQ(Common::SystemReference(QStringLiteral("SystemEvents")).get(), first.get());
    const auto second = SystemEvents::create();
    EXPECT_EQ(Common::SystemReference(QStringLiteral("SystemEvents")).get(), second.get());
}

} // namespace
} // namespace kv::testing
