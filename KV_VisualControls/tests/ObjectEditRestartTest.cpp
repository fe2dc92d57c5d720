// An edit panel on PostgreSQL whose save fails while the server restarts: the user's
// values stay in the panel and are saved by the next Save.

#include "ObjectEditFixture.h"

#include <Common.h>
#include <ErrorOf.h>
#include <IDataObject.h>
#include <PostgresServer.h>

#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv::testing {

// Runs only on PostgreSQL. SetUp fails or skips when there is no shared server, before the fixture
// builds anything.
class ObjectEditRestartTest : public ObjectEditFixture
{
protected:
    // With this override, the fixture's SetUp creates the demo database on the shared PostgreSQL
    // server.
    TempDatabase::Engine engine() const override { return TempDatabase::Engine::PostgreSQL; }

    void SetUp() override
    {
        if (!PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        ObjectEditFixture::SetUp();
    }

    void TearDown() override
    {
        // A failed test must not leave the shared server down for the next one.
        if (auto* server = PostgresServer::shared())
            server->start();
        ObjectEditFixture::TearDown();
    }
};

TEST_F(ObjectEditRestartTest, UnsavedValuesOutliveAFailedSaveAndAreSavedAfterTheRestart)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(2)));
    auto* number = qobject_cast<QLineEdit*>(edit->control(QStringLiteral("Number")));
    auto* comment = qobject_cast<QPlainTextEdit*>(edit->control(QStringLiteral("Comment")));
    ASSERT_TRUE(number && comment);
    // Quotes, a semicolon and a comment marker in the values, so the check shows they are stored
    // exactly as typed.
    const QString typedNumber = QStringLiteral("З-Ж'1");
    const QString typedComment = QStringLiteral("Сохранить после перезапуска; -- 'x'");
    number->setText(typedNumber);
    comment->setPlainText(typedComment);
    // Counted before the failed save. In the end, exactly one event must have been added, for the
    // save that succeeded.
    const QString events = scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]"));

    PostgresServer& server = *PostgresServer::shared();
    // Stopping the server makes the next save fail with a connection error instead of reaching the
    // database.
    ASSERT_TRUE(server.stop());
    const Error failed = errorOf([&] { edit->DoSaveObject(); });
    Common::ClearErrorCollection();
    // A nonzero number shows that the save did raise an error.
    EXPECT_NE(failed.number(), 0);
    EXPECT_TRUE(failed.isDBConnectionError()) << failed.description().toStdString();
    EXPECT_TRUE(edit->DataIsChanged());
    EXPECT_EQ(number->text(), typedNumber);
    EXPECT_EQ(comment->toPlainText(), typedComment);
    // The server is back before the second save, which runs on the same panel without reloading
    // the object.
    ASSERT_TRUE(server.start());

    edit->DoSaveObject();
    EXPECT_FALSE(edit->DataIsChanged());
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Number] FROM [SalesOrder] WHERE [ID] = 2")),
              typedNumber);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Comment] FROM [SalesOrder] WHERE [ID] = 2")),
              typedComment);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]")).toInt(),
              events.toInt() + 1);
}

} // namespace kv::testing
