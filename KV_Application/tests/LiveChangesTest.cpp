// Two copies of the real program on one database, on each engine: what the second one
// saves, adds and deletes shows in the first one's open windows without F5.

#include "LiveClientProcess.h"
#include "ShellFixture.h"

#include "ProgramObject.h"
#include "modMain.h"

#include <Common.h>
#include <FlexGrid.h>
#include <GroupView.h>
#include <IDataObject.h>
#include <IFormContainer.h>
#include <LiveChanges.h>
#include <ObjectEdit.h>
#include <PostgresServer.h>
#include <TFormType.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>
#include <frmLogin.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdio>

namespace kv {
namespace {

using testing::LiveClientProcess;
using Engine = testing::TempDatabase::Engine;

// Both programs log in with this one password on the same database: answer() types it into this
// program's login window, and client() passes it to the second program.
constexpr const char* Password = "Demo-2024!";

// Each test runs once for each database engine in the parameter. SetUp starts the program in this
// process on a copied demo folder and a temporary database. client() starts the second program on
// that same database, but only when a test first asks for it. TearDown stops the second program
// before it takes the first one apart.
class LiveChangesTest : public ::testing::TestWithParam<Engine>
{
protected:
    // A PostgreSQL run with no shared test server fails when the server is marked as required.
    // FAIL returns from SetUp, so the skip below is reached only when the server is not required.
    void SetUp() override
    {
        if (GetParam() == Engine::PostgreSQL && !testing::PostgresServer::shared()) {
            if (testing::PostgresServer::isRequired())
                FAIL() << testing::PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << testing::PostgresServer::unavailableReason().toStdString();
        }
        // Runs in both SetUp and TearDown, so each test starts from the same process state and
        // leaves it that way.
        testing::resetProcessState();
        ASSERT_TRUE(m_dir.isValid());
        // The program works on its own copy of the demo application inside the temporary folder.
        testing::copyTree(QStringLiteral(KV_DEMO_DIR), m_dir.filePath(QStringLiteral("demo")));
        m_database = std::make_unique<testing::TempDatabase>(GetParam());
        m_program = std::make_unique<ProgramObject>(
            QStringLiteral(KV_START_DIR "/KVLiveTest%1").arg(QCoreApplication::applicationPid()));
        // Twenty answers are queued up front. Each one either records a message window's text or
        // fills in the login window. A test that shows more than twenty windows runs out of these
        // answers.
        for (int i = 0; i < 20; ++i)
            m_dialogs.queueWindow([this](QWidget& window) { return answer(window); });
        // Arguments are Key=Value pairs joined by '$', for example
        // ApplicationPath=<dir>/demo$RegisterName=KVDemoTest$DataSource=<connection string>.
        const QString commandLine = QStringLiteral("ApplicationPath=") + application() +
                                    QStringLiteral("$RegisterName=KVDemoTest$DataSource=") +
                                    m_database->connectionString();
        // Main returns false when the start does not run. The failure message then prints the
        // texts of any message windows that answer() caught, to show why.
        ASSERT_TRUE(modMain::Main(*m_program, commandLine)) << m_errors.join(u'\n').toStdString();
    }

    // The client goes first, then every top-level window. Deferred deletions are flushed before
    // the ProgramObject is released, so no window queued with deleteLater is deleted after it.
    void TearDown() override
    {
        m_client.reset();
        // The windows are collected before any is deleted, because deleting one can take other
        // top-level widgets with it. QPointer turns those into null, and deleting null does
        // nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_program.reset();
        testing::resetProcessState();
    }

    QString application() const { return m_dir.filePath(QStringLiteral("demo")); }

    // Handles every window the scripted dialogs show. A window with a txtMessage box is a message:
    // its text goes to m_errors and it gets 0. A login window gets the password and a click on OK.
    // Any other window gets 0. For a login, the returned dialog result tells the caller whether it
    // was accepted.
    int answer(QWidget& window)
    {
        if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))) {
            m_errors << message->toPlainText();
            return 0;
        }
        auto* login = qobject_cast<frmLogin*>(&window);
        if (!login)
            return 0;
        login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))
            ->setText(QString::fromLatin1(Password));
        login->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return login->result();
    }

    /// The second program, logged in and ready for commands.
    LiveClientProcess& client()
    {
        // The client is started on first use, so tests that never need it run without a second
        // process. If no "ready" line arrives within 60 s, that is recorded as a non-fatal failure
        // along with the client's output, and the client is still returned.
        if (!m_client) {
            m_client = std::make_unique<LiveClientProcess>(
                application(), m_database->connectionString(), QString::fromLatin1(Password));
            EXPECT_EQ(m_client->waitFor(QStringLiteral("ready"), 60000), QStringLiteral("ready"))
                << m_client->lines().join(u'\n').toStdString();
        }
        return *m_client;
    }

    /// Runs a command in the second program; the monotonic time its change committed.
    qint64 inClient(const QString& command, const QString& reply)
    {
        // The client answers a command with a line that starts with reply. The fourth
        // space-separated field is the commit time, so a reply "a b c 987" returns 987. If no
        // reply comes, the line is empty and the result is 0.
        client().send(command);
        const QString line = client().waitFor(reply);
        EXPECT_FALSE(line.isEmpty())
            << command.toStdString() << ": " << client().lines().join(u'\n').toStdString();
        return line.section(u' ', 3, 3).toLongLong();
    }

    // Returns null when the object registered as MainForm is not a QMainWindow.
    static QMainWindow* mainWindow()
    {
        return qobject_cast<QMainWindow*>(
            Common::SystemReference(QStringLiteral("MainForm")).get());
    }

    // The cast gives null if the created object does not implement IFormContainer.
    static std::shared_ptr<IFormContainer> container()
    {
        return std::dynamic_pointer_cast<IFormContainer>(
            Common::CreateObjectSmart(QStringLiteral("KV_FormContainer.Container")));
    }

    // Asks the container for the Customer list form and opens it on the CustomerList view with no
    // extra condition.
    frmDictionaryList& openCustomers()
    {
        QWidget* form = container()->GetClassForm(QStringLiteral("Customer"), int(TFormType::List));
        auto* list = qobject_cast<frmDictionaryList*>(form);
        list->OpenForm(QStringLiteral("CustomerList"), QStringLiteral("Customer"), QString());
        return *list;
    }

    // The window is returned through OpenWindowOf by class and id, not as the widget that
    // GetClassForm handed out.
    frmDictionary& openCustomer(int id, bool readOnly)
    {
        const auto forms = container();
        QWidget* window = forms->GetClassForm(QStringLiteral("Customer"), int(TFormType::Edit));
        forms->OpenEditObjectForm(Variant(id), window, QStringLiteral("Customer"), readOnly,
                                  QString(), QString());
        return *frmDictionary::OpenWindowOf(QStringLiteral("Customer"), Variant(id));
    }

    // The id is looked up as text with findRow. The tests treat a result above zero as a shown
    // data row and a result below zero as absent.
    static int rowOf(const GroupView& list, int id)
    {
        return list.grid().findRow(QString::number(id), 1, 1);
    }

    // Column 2 of the id's row holds the name. An absent row gives an empty string, so a wait on a
    // name keeps polling instead of reading some other row.
    static QString nameIn(const GroupView& list, int id)
    {
        const int row = rowOf(list, id);
        return row < 0 ? QString() : list.grid().textMatrix(row, 2);
    }

    // Both times come from the machine's one monotonic clock, so subtracting them is valid across
    // the two processes. For example, a commit at 1 000 000 000 ns shown at 1 250 000 000 ns
    // prints 250 ms.
    void printLatency(const char* what, qint64 committedNs)
    {
        std::printf("[ latency  ] %s, %s: shown %.0f ms after the other program's commit\n",
                    GetParam() == Engine::SQLite ? "SQLite" : "PostgreSQL", what,
                    double(LiveClientProcess::now() - committedNs) / 1e6);
    }

    // Holds the copied demo application; QTemporaryDir removes it with the fixture.
    QTemporaryDir m_dir;
    testing::TempSettings m_settings;
    testing::ScriptedDialogs m_dialogs;
    std::unique_ptr<testing::TempDatabase> m_database;
    std::unique_ptr<ProgramObject> m_program;
    // Null until client() first runs, and reset first in TearDown.
    std::unique_ptr<LiveClientProcess> m_client;
    // Texts of the message windows the program showed. Every test expects this to stay empty.
    QStringList m_errors;
};

// The list is made short and scrolled to its end with customer 12 current. A refresh that rebuilt
// the grid would then show up as a changed current id or scroll position.
TEST_P(LiveChangesTest, AnotherProgramsSaveAddAndDeleteShowInTheOpenList)
{
    frmDictionaryList& window = openCustomers();
    GroupView& list = window.groupView();
    const int rows = list.objectCount();
    // The user stands on one customer, scrolled down as far as the list goes.
    FlexGrid& grid = list.grid();
    // A list inside a sub-window is resized through its frame; a free-standing window is resized
    // itself.
    QWidget* frame = window.parentWidget() ? window.parentWidget() : &window;
    frame->resize(frame->width(), 160);
    // Lets the resize lay out the grid before the scroll bar's maximum is read.
    QCoreApplication::processEvents();
    grid.setRow(rowOf(list, 12));
    grid.selectRows(rowOf(list, 12));
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // Kept to compare with the scroll position after each change arrives.
    const int scrolled = grid.verticalScrollBar()->value();
    // Starts the second program here, so its wait of up to 60 s for "ready" is over before the
    // first change is sent.
    client();

    const qint64 saved =
        inClient(QStringLiteral("save Customer 3 Name Changed elsewhere"), QStringLiteral("saved"));
    // Polls for up to waitUntil's default of 10 s while processing events, so the live update can
    // run in this process.
    ASSERT_TRUE(LiveClientProcess::waitUntil([&] {
        return nameIn(list, 3) == QStringLiteral("Changed elsewhere");
    })) << nameIn(list, 3).toStdString();
    printLatency("a saved object", saved);
    EXPECT_EQ(list.GetCurrentObjectID().toLong(), 12) << "the user's row moved";
    EXPECT_EQ(grid.verticalScrollBar()->value(), scrolled) << "the list scrolled away";
    // Only the start of the status bar message is compared.
    EXPECT_TRUE(mainWindow()->statusBar()->currentMessage().startsWith(
        QStringLiteral("Изменено другим пользователем:")))
        << mainWindow()->statusBar()->currentMessage().toStdString();

    // The "added" reply carries the new id in its third field and the commit time in its fourth.
    // That is why the line is read here rather than through inClient.
    client().send(QStringLiteral("add Customer Name Added elsewhere"));
    const QString added = client().waitFor(QStringLiteral("added"));
    ASSERT_FALSE(added.isEmpty()) << client().lines().join(u'\n').toStdString();
    const int addedId = added.section(u' ', 2, 2).toInt();
    // A result above zero means the new customer now shows as a data row.
    ASSERT_TRUE(LiveClientProcess::waitUntil([&] { return rowOf(list, addedId) > 0; }));
    printLatency("an added object", added.section(u' ', 3, 3).toLongLong());
    // Exactly one row more than at the start, so the earlier save of customer 3 added none.
    EXPECT_EQ(list.objectCount(), rows + 1);
    EXPECT_EQ(nameIn(list, addedId), QStringLiteral("Added elsewhere"));

    const qint64 deleted =
        inClient(QStringLiteral("delete Customer %1").arg(addedId), QStringLiteral("deleted"));
    // The deleted customer's row must disappear from the open list.
    ASSERT_TRUE(LiveClientProcess::waitUntil([&] { return rowOf(list, addedId) < 0; }));
    printLatency("a deleted object", deleted);
    EXPECT_EQ(list.objectCount(), rows);
    EXPECT_EQ(list.GetCurrentObjectID().toLong(), 12);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

// Customer 5 is open read-only and customer 6 is open for editing with an unsaved city. The other
// program then writes the city of both.
TEST_P(LiveChangesTest, AViewedObjectShowsNewValuesAndTheLockHoldersWindowIsLeftAlone)
{
    frmDictionary& viewed = openCustomer(5, true);
    frmDictionary& edited = openCustomer(6, false);
    // The editable window must not be read-only, or it would not be the holder of the object's
    // lock.
    ASSERT_FALSE(edited.objectEdit().IsReadOnly());
    // The lock holder has typed a city and not saved yet.
    auto typing = std::dynamic_pointer_cast<IDataObject>(edited.objectEdit().DataObject());
    typing->setValue(QStringLiteral("City"), Variant(QStringLiteral("Typed here")));
    edited.objectEdit().UploadObjectValuesToForm(QStringLiteral("City"));
    edited.objectEdit().setDataIsChanged(true);

    // inClient waits for each reply, so both writes are committed before anything here is checked.
    inClient(QStringLiteral("put Customer 5 City Moved elsewhere"), QStringLiteral("put"));
    inClient(QStringLiteral("put Customer 6 City Moved elsewhere"), QStringLiteral("put"));

    EXPECT_TRUE(LiveClientProcess::waitUntil([&] {
        return viewed.objectEdit().GetFrendlyAttrbiuteValue(QStringLiteral("City")) ==
               QStringLiteral("Moved elsewhere");
    })) << viewed.objectEdit().GetFrendlyAttrbiuteValue(QStringLiteral("City")).toStdString();
    // The read-only window takes the new value as loaded, not as a change of its own.
    EXPECT_FALSE(viewed.objectEdit().DataIsChanged());
    // Long enough for the change of object 6 to have arrived too.
    LiveClientProcess::waitUntil([] { return false; }, 1500);
    // The lock holder's typed value and its changed flag both survive the other program's write.
    EXPECT_EQ(edited.objectEdit().GetFrendlyAttrbiuteValue(QStringLiteral("City")),
              QStringLiteral("Typed here"));
    EXPECT_TRUE(edited.objectEdit().DataIsChanged());
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

// A modal dialog holds live updates back, and the held change arrives once the dialog closes.
TEST_P(LiveChangesTest, NothingChangesUnderAnOpenDialog)
{
    GroupView& list = openCustomers().groupView();
    QDialog dialog(mainWindow());
    dialog.setModal(true);
    dialog.show();
    // Confirms the dialog really is the active modal widget; otherwise the hold-back would not be
    // tested.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    inClient(QStringLiteral("put Customer 3 Name Changed behind a dialog"), QStringLiteral("put"));
    LiveClientProcess::waitUntil([] { return false; }, 1500);
    EXPECT_NE(nameIn(list, 3), QStringLiteral("Changed behind a dialog"));

    // After the close, the held change must show within waitUntil's default of 10 s.
    dialog.close();
    EXPECT_TRUE(LiveClientProcess::waitUntil(
        [&] { return nameIn(list, 3) == QStringLiteral("Changed behind a dialog"); }));
}

// Setting LiveChanges to False makes Start return false and stop watching. A later change from the
// other program then does not reach an open list.
TEST_P(LiveChangesTest, TheSettingSwitchesItOff)
{
    // The watcher is found by type among the main window's children.
    auto* live = mainWindow()->findChild<LiveChanges*>();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isWatching());
    Common::setSystemSetting(QStringLiteral("LiveChanges"), Variant(QStringLiteral("False")));
    EXPECT_FALSE(live->Start());
    EXPECT_FALSE(live->isWatching());
    GroupView& list = openCustomers().groupView();
    inClient(QStringLiteral("put Customer 3 Name Not shown here"), QStringLiteral("put"));
    LiveClientProcess::waitUntil([] { return false; }, 1500);
    EXPECT_NE(nameIn(list, 3), QStringLiteral("Not shown here"));
}

// One run per engine. The generator gives readable names such as
// Engines/LiveChangesTest.TheSettingSwitchesItOff/SQLite instead of index numbers.
INSTANTIATE_TEST_SUITE_P(Engines, LiveChangesTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == Engine::SQLite ? "SQLite"
                                                                             : "PostgreSQL");
                         });

} // namespace
} // namespace kv
