// The real program on the help desk example, on SQLite and on PostgreSQL: the tickets
// list, a ticket's edit window with its comments, a save; then the metadata checker on the
// database the program set up.

#include "ShellFixture.h"

#include "ProgramEnd.h"
#include "ProgramObject.h"
#include "frmStartForm.h"
#include "modMain.h"

#include <Common.h>
#include <DataService.h>
#include <FlexGrid.h>
#include <GroupView.h>
#include <ObjectEdit.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <TreeExplorer.h>
#include <Variant.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>
#include <frmFilter.h>
#include <frmLogin.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace kv {
namespace {

// The first login sets this password; answer types it into every login window.
constexpr const char* Password = "Help-2024!";

// Runs once per engine. PostgreSQL falls back as described below when no shared server exists.
class HelpDeskExampleTest : public ::testing::TestWithParam<testing::TempDatabase::Engine>
{
protected:
    using Engine = testing::TempDatabase::Engine;

    // With no shared server, the database is built on SQLite so construction still succeeds; SetUp
    // then sees the engine differ from the parameter.
    HelpDeskExampleTest()
        : m_database(GetParam() == Engine::PostgreSQL && !testing::PostgresServer::shared()
                         ? Engine::SQLite
                         : GetParam())
    {}

    void SetUp() override
    {
        // A mismatch means PostgreSQL was asked for but is unavailable: the test fails if it is
        // required and is skipped otherwise.
        if (GetParam() != m_database.engine()) {
            if (testing::PostgresServer::isRequired())
                FAIL() << testing::PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << testing::PostgresServer::unavailableReason().toStdString();
        }
        testing::resetProcessState();
        // Replaces ProgramEnd's handler with one that does nothing for the length of the test.
        ProgramEnd::setHandler([] {});
        ASSERT_TRUE(m_dir.isValid());
        // The program runs on a copy of the example in the temporary directory, while the checker
        // at the end reads the example directory itself.
        testing::copyTree(QStringLiteral(KV_HELPDESK_DIR), m_dir.filePath(QStringLiteral("app")));
        // The program's name includes the process id, so it differs per test process.
        m_program = std::make_unique<ProgramObject>(
            QStringLiteral(KV_START_DIR "/KVHelpDesk%1").arg(QCoreApplication::applicationPid()));
        // Ten scripted answers are queued; each window the program shows is handled by answer
        // until they run out.
        for (int i = 0; i < 10; ++i)
            m_dialogs.queueWindow([this](QWidget& window) { return answer(window); });
    }

    void TearDown() override
    {
        // Windows are held through QPointer because deleting one may delete another; a pointer
        // cleared that way deletes null, which does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        // Runs pending deleteLater calls before the probe connection and the program are released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_probe.reset();
        m_program.reset();
        testing::resetProcessState();
    }

    /// Logs in with the password (the first login sets it); records error windows.
    int answer(QWidget& window)
    {
        // An error window is recognised by its txtMessage child: its text is recorded and it is
        // answered with 0.
        if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))) {
            m_errors << message->toPlainText();
            return 0;
        }
        auto* login = qobject_cast<frmLogin*>(&window);
        if (!login)
            return 0;
        // Types the password and clicks OK; the window's result after the click is returned as the
        // answer.
        login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))
            ->setText(QString::fromLatin1(Password));
        login->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return login->result();
    }

    bool start()
    {
        // The command line is a string of Name=Value pairs separated by "$".
        return modMain::Main(
            *m_program, QStringLiteral("ApplicationPath=") + m_dir.filePath(QStringLiteral("app")) +
                            QStringLiteral("$RegisterName=HelpDeskTest$DataSource=") +
                            m_database.connectionString());
    }

    QString scalar(const QString& sql)
    {
        // The probe opens its own connection to the same database the first time it is needed,
        // apart from the program's.
        if (!m_probe) {
            m_probe = std::make_shared<DataService>();
            m_probe->setConnectionString(QString(), m_database.connectionString());
        }
        const std::shared_ptr<Recordset> rs = m_probe->ExecuteSQL(sql);
        // No recordset or no row gives an empty string.
        if (!rs || rs->IsEOF())
            return QString();
        const QString value = rs->Fields(0).Value().toString();
        rs->Close();
        return value;
    }

    static QMainWindow* mainWindow()
    {
        // The main window is found through the system reference registered as "MainForm".
        return qobject_cast<QMainWindow*>(
            Common::SystemReference(QStringLiteral("MainForm")).get());
    }

    QTemporaryDir m_dir;
    testing::TempSettings m_settings;
    testing::TempDatabase m_database;
    testing::ScriptedDialogs m_dialogs;
    std::unique_ptr<ProgramObject> m_program;
    std::shared_ptr<DataService> m_probe;
    QStringList m_errors;
};

TEST_P(HelpDeskExampleTest, ListsEditsAndSavesATicketWithItsComments)
{
    // Any error window text recorded during start is printed if start fails.
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    auto* start = qobject_cast<frmStartForm*>(modMain::StartForm());
    ASSERT_NE(start, nullptr);
    TreeExplorer& tree = start->treeExplorer();
    // Opens the tickets list as a user would, through the start form's menu tree.
    tree.activateNode(tree.menuNode({QStringLiteral("Support"), QStringLiteral("Tickets")}));

    auto* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Tickets - list"));
    FlexGrid& grid = list->groupView().grid();
    EXPECT_EQ(list->groupView().objectCount(), 5);
    const int row = grid.findRow(QStringLiteral("1"), 1, 1);
    // Zero or less means no row was found.
    ASSERT_GT(row, 0);
    // The grid's columns are read by position: subject, status, priority and assignee.
    EXPECT_EQ(grid.displayText(row, 3), QStringLiteral("Cannot print invoices"));
    EXPECT_EQ(grid.displayText(row, 5), QStringLiteral("In progress"));
    EXPECT_EQ(grid.displayText(row, 6), QStringLiteral("High"));
    EXPECT_EQ(grid.displayText(row, 7), QStringLiteral("Alice Morgan"));

    grid.setRow(row);
    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    auto* edit = mainWindow()->findChild<frmDictionary*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->detailList(0), nullptr);
    // The ticket's first detail list holds its two comments.
    EXPECT_EQ(edit->detailList(0)->objectCount(), 2);
    // The assignee's box reads the active agents whose name holds the typed text.
    auto* assignee =
        qobject_cast<QComboBox*>(edit->objectEdit().control(QStringLiteral("Assignee")));
    ASSERT_NE(assignee, nullptr);
    // Types the text key by key into the box's editor, shows and hides the popup, then returns the
    // items the box offers.
    const auto offered = [assignee](const QString& typed) {
        assignee->lineEdit()->setFocus();
        assignee->lineEdit()->selectAll();
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, assignee->lineEdit(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        assignee->showPopup();
        assignee->hidePopup();
        QStringList names;
        // A box of an optional reference starts with an empty item.
        for (int i = 0; i < assignee->count(); ++i)
            if (!assignee->itemText(i).isEmpty())
                names << assignee->itemText(i);
        return names;
    };
    // "an" matches only "Alice Morgan", through "Morgan".
    EXPECT_EQ(offered(QStringLiteral("an")), QStringList{QStringLiteral("Alice Morgan")});
    ASSERT_EQ(offered(QStringLiteral("car")), QStringList{QStringLiteral("Ben Carter")});
    const int ben = assignee->findText(QStringLiteral("Ben Carter"));
    assignee->setCurrentIndex(ben);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
    // emitted by hand.
    Q_EMIT assignee->activated(ben);
    auto* subject = qobject_cast<QLineEdit*>(edit->objectEdit().control(QStringLiteral("Subject")));
    ASSERT_NE(subject, nullptr);
    subject->setText(QStringLiteral("Cannot print invoices or receipts"));
    edit->menuItem(QStringLiteral("mnSave"))->trigger();

    EXPECT_EQ(scalar(QStringLiteral("SELECT [Subject] FROM [Ticket] WHERE [ID] = 1")),
              QStringLiteral("Cannot print invoices or receipts"));
    // The assignee is stored as a key, and "Ben Carter" is row 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Assignee] FROM [Ticket] WHERE [ID] = 1")),
              QStringLiteral("2"));
    // The open list already shows the saved subject.
    EXPECT_EQ(grid.displayText(grid.findRow(QStringLiteral("1"), 1, 1), 3),
              QStringLiteral("Cannot print invoices or receipts"));
    // The customers' list and its filter are generated from the class.
    tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Customers")}));
    // The customers list is the one list window that is not the tickets list.
    frmDictionaryList* customers = nullptr;
    for (auto* window : mainWindow()->findChildren<frmDictionaryList*>())
        if (window != list)
            customers = window;
    ASSERT_NE(customers, nullptr);
    // The list is filled from the example's rows, of which there are four.
    EXPECT_EQ(customers->groupView().objectCount(), 4);
    EXPECT_TRUE(customers->menuItem(QStringLiteral("mnFilter"))->isVisible());
    // The filter is built directly from the list view's name and caption.
    frmFilter filter(QStringLiteral("CustomerList"), QStringLiteral("Customers"));
    filter.Load(nullptr);
    EXPECT_NE(filter.objectEdit()->control(QStringLiteral("Email")), nullptr);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();

    // The checker finds nothing to say about the example on the database it runs on.
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    // The checker is run as a separate program on the example's directory and on the database the
    // program set up.
    checker.start(QStringLiteral(KV_START_DIR "/kv-metadata"),
                  {QStringLiteral("check"), QStringLiteral("--application"),
                   QStringLiteral(KV_HELPDESK_DIR), QStringLiteral("--datasource"),
                   m_database.connectionString()});
    // The checker is given up to 60 seconds to finish.
    ASSERT_TRUE(checker.waitForFinished(60000));
    const QByteArray output = checker.readAll().trimmed();
    // Success means exit code 0 and no output at all; errors are merged into the same output
    // stream.
    EXPECT_EQ(checker.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.isEmpty()) << output.toStdString();
}

// The engine's printed value is added to each test's name.
INSTANTIATE_TEST_SUITE_P(Engines, HelpDeskExampleTest,
                         ::testing::Values(testing::TempDatabase::Engine::SQLite,
                                           testing::TempDatabase::Engine::PostgreSQL),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace kv
