// Saving in an edit panel an order that another user deleted meanwhile (through a
// connection of its own): the save is refused with "ErrorMessageObjectNotFound", nothing is
// logged or announced as saved, and the typed values stay in the panel.

#include "ObjectEditFixture.h"

#include <Common.h>
#include <ErrorOf.h>
#include <PostgresServer.h>

#include <QPlainTextEdit>

namespace kv::testing {

// Runs the single test body once per database engine, on SQLite and on PostgreSQL, with GetParam
// supplying the engine that the fixture builds its database on.
class ObjectEditDeletedMeanwhile : public ObjectEditFixture,
                                   public ::testing::WithParamInterface<TempDatabase::Engine>
{
protected:
    // With this override, the fixture's SetUp makes the TempDatabase for the parameter instead of
    // the SQLite default.
    TempDatabase::Engine engine() const override { return GetParam(); }

    void SetUp() override
    {
        // The server check runs before the fixture's SetUp, so a skipped or failed PostgreSQL case
        // never builds a database. Without a shared server, the case fails when the server is
        // required and is skipped otherwise.
        if (GetParam() == TempDatabase::Engine::PostgreSQL && !PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        ObjectEditFixture::SetUp();
    }
};

TEST_P(ObjectEditDeletedMeanwhile, SaveIsRefusedAndTheTypedValuesStay)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    auto* comment = qobject_cast<QPlainTextEdit*>(edit->control(QStringLiteral("Comment")));
    ASSERT_TRUE(comment);
    const QString typed = QStringLiteral("Позвонить перед доставкой");
    comment->setPlainText(typed);
    int saved = 0;
    QObject::connect(edit.get(), &ObjectEdit::ObjectSaved,
                     [&](std::shared_ptr<QObject>&) { ++saved; });
    // Counted before the save, so the later comparison shows that a refused save adds no system
    // event.
    const QString events = scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]"));

    // A second DataService on the same connection string plays the other user. The order's lines
    // are deleted before the order, so no row still points at it.
    DataService otherUser;
    otherUser.setConnectionString(QString(), m_database->connectionString());
    otherUser.ExecuteSQL(QStringLiteral("DELETE FROM [SalesOrderLine] WHERE [SalesOrder] = 3"));
    otherUser.ExecuteSQL(QStringLiteral("DELETE FROM [SalesOrder] WHERE [ID] = 3"));

    // errorOf hands back the raised error. The error collection is then cleared, so the recorded
    // error is not left behind for what follows.
    const Error refused = errorOf([&] { edit->DoSaveObject(); });
    Common::ClearErrorCollection();
    EXPECT_TRUE(refused.description().contains(
        Common::SystemString(QStringLiteral("ErrorMessageObjectNotFound"))))
        << refused.description().toStdString();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]")), events);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SalesOrder] WHERE [ID] = 3")),
              QStringLiteral("0"));
    // The panel still counts as changed and still holds the typed comment, so the user can save
    // again or keep the text.
    EXPECT_TRUE(edit->DataIsChanged());
    EXPECT_EQ(comment->toPlainText(), typed);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ObjectEditDeletedMeanwhile,
    ::testing::Values(TempDatabase::Engine::SQLite, TempDatabase::Engine::PostgreSQL),
    [](const auto& info) {
        // Gives the instances readable names in the test output in place of numeric indices.
        return std::string(info.param == TempDatabase::Engine::SQLite ? "SQLite" : "PostgreSQL");
    });

} // namespace kv::testing
