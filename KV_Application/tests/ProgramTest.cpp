// The real program on the demo application and a fresh SQLite (or PostgreSQL) database, the
// login answered in the login window through the dialogs service.

#include "ShellFixture.h"

#include "ProgramEnd.h"
#include "ProgramObject.h"
#include "frmStartForm.h"
#include "modMain.h"

#include <Common.h>
#include <DataService.h>
#include <FlexGrid.h>
#include <GroupView.h>
#include <IFormContainer.h>
#include <MetaData.h>
#include <ObjectEdit.h>
#include <Permissions.h>
#include <PostgresServer.h>
#include <Recordset.h>
#include <Security.h>
#include <SecurityHost.h>
#include <TreeExplorer.h>
#include <Twips.h>
#include <Variant.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>
#include <frmFilter.h>
#include <frmLogin.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace kv {
namespace {

using testing::copyTree;

// dispatch() types this into the login window. The first test checks that this first login leaves
// a password hash on the administrator.
constexpr const char* Password = "Demo-2024!";

// Starts the real program in this process through modMain::Main and answers its windows through
// scripted dialogs. Each login window takes the next action queued in m_logins, or Cancel once the
// queue is empty, and each message window's text goes into m_errors. scalar() reads the test
// database through its own DataService, so tests can check the sessions, events and rows the
// program wrote. Tests that loop over cases call TearDown and SetUp again on the same fixture
// object.
class ProgramTest : public ::testing::Test
{
protected:
    enum class Login { Password, Cancel };
    using Engine = testing::TempDatabase::Engine;

    /// On PostgreSQL when a test cluster runs; SetUp skips the test otherwise.
    explicit ProgramTest(Engine engine = Engine::SQLite)
        : m_engine(engine)
        , m_database(engine == Engine::PostgreSQL && !testing::PostgresServer::shared()
                         ? Engine::SQLite
                         : engine)
    {}

    // The constructor falls back to SQLite when PostgreSQL was asked for and no server runs. The
    // mismatch between m_engine and the database's engine is how SetUp knows to fail or skip.
    void SetUp() override
    {
        if (m_engine != m_database.engine()) {
            if (testing::PostgresServer::isRequired())
                FAIL() << testing::PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << testing::PostgresServer::unavailableReason().toStdString();
        }
        testing::resetProcessState();
        // Each program end is counted, and the tests compare the count with 0 or 1.
        ProgramEnd::setHandler([this] { ++m_programEnds; });
        // Counters and lists are cleared here because a looping test runs SetUp again on the same
        // object.
        m_programEnds = 0;
        m_logins.clear();
        m_loginCaptions.clear();
        m_errors.clear();
        ASSERT_TRUE(m_dir.isValid());
        copyTree(QStringLiteral(KV_DEMO_DIR), m_dir.filePath(QStringLiteral("demo")));
        m_application = m_dir.filePath(QStringLiteral("demo"));
        // The program's folder holds System.xml; the name keeps parallel tests apart.
        m_program = std::make_unique<ProgramObject>(QStringLiteral(KV_START_DIR "/KVProgramTest%1")
                                                        .arg(QCoreApplication::applicationPid()));
        for (int i = 0; i < 20; ++i)
            m_dialogs.queueWindow([this](QWidget& window) { return dispatch(window); });
    }

    // The windows go first, then the test's own DataService, then the program object.
    void TearDown() override
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_probe.reset();
        m_program.reset();
        testing::resetProcessState();
    }

    // Any extra argument follows another '$'. For example, "registername=Other" yields
    // ...$DataSource=<connection string>$registername=Other.
    QString commandLine(const QString& extra = QString()) const
    {
        QString text = QStringLiteral("ApplicationPath=") + m_application +
                       QStringLiteral("$RegisterName=KVDemoTest$DataSource=") +
                       m_database.connectionString();
        return extra.isEmpty() ? text : text + u'$' + extra;
    }

    bool start(const QString& extra = QString())
    {
        return modMain::Main(*m_program, commandLine(extra));
    }

    // Login windows are answered from the front of m_logins, and an empty queue means Cancel. If
    // the dialog is still not accepted after OK, or the action was Cancel, Cancel is clicked. The
    // returned result is the dialog's final one.
    int dispatch(QWidget& window)
    {
        if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))) {
            m_errors << message->toPlainText();
            return 0;
        }
        auto* login = qobject_cast<frmLogin*>(&window);
        if (!login)
            return 0;
        m_loginCaptions << login->windowTitle();
        const Login action = m_logins.empty() ? Login::Cancel : m_logins.front();
        if (!m_logins.empty())
            m_logins.pop_front();
        if (action == Login::Password) {
            login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))
                ->setText(QString::fromLatin1(Password));
            login->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        }
        if (login->result() != QDialog::Accepted)
            login->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        return login->result();
    }

    // Opens a separate DataService on the test database the first time it is called. A failed
    // query or an empty result gives a null Variant. Only the first field of the first row is
    // read.
    Variant scalar(const QString& sql)
    {
        if (!m_probe) {
            m_probe = std::make_shared<DataService>();
            m_probe->setConnectionString(QString(), m_database.connectionString());
        }
        const std::shared_ptr<Recordset> rs = m_probe->ExecuteSQL(sql);
        if (!rs || rs->IsEOF())
            return Variant::null();
        const Variant value = rs->Fields(0).Value();
        rs->Close();
        return value;
    }

    // Counts SystemEvent rows whose type has the given name. The name is pasted into the SQL text,
    // so it must be a plain name without quotes.
    int events(const char* type)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM SystemEvent E INNER JOIN "
                                     "SystemEventType T ON T.ID = E.EventType WHERE T.Name = '") +
                      QLatin1String(type) + u'\'')
            .toLong();
    }

    // A session with no logoff time is still open; logged-off sessions are not counted.
    int openSessions()
    {
        return scalar(QStringLiteral("SELECT count(*) FROM Session WHERE LogoffDateTime IS NULL"))
            .toLong();
    }

    // Returns null when no main form is registered, as after the program has ended or when a start
    // did not run.
    static QMainWindow* mainWindow()
    {
        if (!Common::CheckSystemReference(QStringLiteral("MainForm")))
            return nullptr;
        return qobject_cast<QMainWindow*>(
            Common::SystemReference(QStringLiteral("MainForm")).get());
    }

    static frmStartForm* startForm() { return qobject_cast<frmStartForm*>(modMain::StartForm()); }

    // The engine that was asked for. m_database's engine differs from it when PostgreSQL was not
    // available.
    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_application;
    testing::TempSettings m_settings;
    testing::TempDatabase m_database;
    testing::ScriptedDialogs m_dialogs;
    // Made anew in each SetUp with the process id in its folder name.
    std::unique_ptr<ProgramObject> m_program;
    // Null until scalar() first runs, and reset in TearDown.
    std::shared_ptr<DataService> m_probe;
    // Actions for the coming login windows, in order; dispatch() takes them from the front.
    std::deque<Login> m_logins;
    // Titles of every login window shown, whether it was answered with the password or cancelled.
    QStringList m_loginCaptions;
    QStringList m_errors;
    int m_programEnds = 0;
};

TEST_F(ProgramTest, StartsTheDemoAndShowsItsMainWindow)
{
    m_logins.push_back(Login::Password);

    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();

    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
    EXPECT_EQ(m_loginCaptions, QStringList{QStringLiteral("Вход в систему")});
    EXPECT_EQ(m_programEnds, 0);
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), QStringLiteral("Administrator"));
    EXPECT_EQ(Common::SystemValue(QStringLiteral("RegisterName")), QStringLiteral("KVDemoTest"));
    EXPECT_EQ(Common::SystemValue(QStringLiteral("ApplicationPath")),
              m_dir.filePath(QStringLiteral("demo")));
    EXPECT_EQ(Common::SystemValue(QStringLiteral("StartPath")), QStringLiteral(KV_START_DIR));

    QMainWindow* main = mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Учёт заказов")))
        << main->windowTitle().toStdString();
    EXPECT_TRUE(main->windowTitle().contains(QStringLiteral("ООО «Ромашка»")));
    EXPECT_EQ(m_program->Title(), main->windowTitle());
    EXPECT_TRUE(modMain::HasVisibleWindow());

    frmStartForm* form = startForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Common::SystemReference(QStringLiteral("StartForm")).get(), form);
    EXPECT_EQ(form->window(), main);
    EXPECT_TRUE(form->isVisible());
    // The panel keeps the start form's designed width.
    EXPECT_EQ(form->width(), twipsToPixelsX(4680));
    EXPECT_FALSE(main->windowIcon().isNull());
    EXPECT_EQ(form->menuAction(QStringLiteral("mnFile"))->text(), QStringLiteral("&Файл"));
    EXPECT_TRUE(form->menuAction(QStringLiteral("mnAdmin"))->isVisible());
    EXPECT_TRUE(form->forceShoutdownTimer().isActive());
    const TreeExplorer& tree = form->treeExplorer();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("Справочники"));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("Документы"));

    // One open session and one Login event, both written to the fresh database by this start.
    EXPECT_EQ(openSessions(), 1);
    EXPECT_EQ(events("Login"), 1);
    // Counts that come from the demo data itself.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Customer")).toLong(), 15);
    const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    ASSERT_TRUE(metaData);
    EXPECT_EQ(metaData->GetEnumValues(QStringLiteral("OrderStatus")).size(), 4);
    // The first login gave the administrator the typed password.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE "
                                       "Login = 'Administrator'"))
                     .toString()
                     .isEmpty());
}

// The metadata tool makes a new application folder, and the program must start on it with no
// further setup.
TEST_F(ProgramTest, StartsAtOnceOnAnApplicationMadeByKvMetadataNew)
{
    m_application = m_dir.filePath(QStringLiteral("newapp"));
    QProcess tool;
    // Merged channels put the tool's error text into the failure message.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(KV_METADATA_TOOL),
               {QStringLiteral("new"), m_application, QStringLiteral("--name"),
                QStringLiteral("Address book")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
    m_logins.push_back(Login::Password);

    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();

    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(mainWindow()->windowTitle().startsWith(QStringLiteral("Address book")))
        << mainWindow()->windowTitle().toStdString();
    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Contacts")}));
    auto* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    GroupView& view = list->groupView();
    // The new application holds exactly one contact, shown in data row 1.
    ASSERT_EQ(view.objectCount(), 1);
    EXPECT_EQ(view.grid().textMatrix(1, 2), QStringLiteral("First contact"));
    EXPECT_EQ(view.grid().textMatrix(1, 3), QStringLiteral("Customer"));
    // Its edit window is made from the class.
    list->menuItem(QStringLiteral("mnAdd"))->trigger();
    EXPECT_NE(mainWindow()->findChild<frmDictionary*>(), nullptr);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

// Activating a tree item opens the list in an MDI sub-window and adds a tree node for it. Closing
// the frame removes the window.
TEST_F(ProgramTest, ATreeItemOpensAListWindowInsideTheMainWindow)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    TreeExplorer& tree = startForm()->treeExplorer();

    tree.activateNode(tree.menuNode({QStringLiteral("Documents"), QStringLiteral("SalesOrders")}));

    frmDictionaryList* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(list->parentWidget()), nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Заказы — список"));
    QTreeWidgetItem* node = tree.windowNode(list->Key());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("Заказы — список"));

    QPointer<QWidget> frame = list->parentWidget();
    frame->close();
    // Flushes deleteLater so that the window and its node are gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the two top-level nodes present after start remain.
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    // The frame may be either deleted or only hidden; both pass.
    EXPECT_TRUE(frame.isNull() || !frame->isVisible());
    EXPECT_EQ(mainWindow()->findChild<frmDictionaryList*>(), nullptr);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

// A second list opens at another position, opening an open list again brings it to the front, and
// Ctrl+F4 closes the active list even while the focus is in the tree.
TEST_F(ProgramTest, ListWindowsCascadeLeadTheTreeSelectionAndCloseWithCtrlF4)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    mainWindow()->activateWindow();
    // QMdiArea reports an active sub-window only while its window is active, and the open lambda
    // depends on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    TreeExplorer& tree = startForm()->treeExplorer();
    // Returns the list shown in the active sub-window after activation, or null when there is
    // none.
    const auto open = [&](const char* folder, const char* item) {
        tree.activateNode(tree.menuNode({QLatin1String(folder), QLatin1String(item)}));
        auto* area = mainWindow()->findChild<QMdiArea*>();
        return area && area->activeSubWindow()
                   ? qobject_cast<frmDictionaryList*>(area->activeSubWindow()->widget())
                   : nullptr;
    };

    frmDictionaryList* orders = open("Documents", "SalesOrders");
    frmDictionaryList* customers = open("Catalogs", "Customers");
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(customers, nullptr);
    ASSERT_NE(orders, customers);
    EXPECT_NE(orders->parentWidget()->pos(), customers->parentWidget()->pos());
    EXPECT_EQ(tree.currentItem(), tree.windowNode(customers->Key()));

    // The open list comes to the front; no copy is made.
    EXPECT_EQ(open("Documents", "SalesOrders"), orders);
    EXPECT_EQ(mainWindow()->findChildren<frmDictionaryList*>().size(), 2);
    EXPECT_EQ(tree.currentItem(), tree.windowNode(orders->Key()));

    // Maximised, the list fills the window area and stays so at the refit timer.
    auto* frame = qobject_cast<QMdiSubWindow*>(orders->parentWidget());
    frame->showMaximized();
    // Runs the list's timer handler directly instead of waiting for the timer to fire.
    orders->Timer1_Timer();
    EXPECT_TRUE(frame->isMaximized());
    // A maximised frame must cover the area's viewport exactly.
    EXPECT_EQ(frame->size(), frame->mdiArea()->viewport()->size());

    QPointer<frmDictionaryList> closed = orders;
    // The focus is still in the tree.
    QTest::keyClick(&tree, Qt::Key_F4, Qt::ControlModifier);
    // Flushes deleteLater so that the closed list's QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(mainWindow()->findChildren<frmDictionaryList*>(),
              QList<frmDictionaryList*>{customers});
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, FirstStartGivesTheWindowsRoomAndTheApplicationsDateForm)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    // No place stored yet: the main window takes most of the screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place = mainWindow()->normalGeometry();
    // With an available area of 1920×1040, the window must be at least 1632 wide and 832 tall.
    EXPECT_GE(place.width(), available.width() * 85 / 100);
    EXPECT_GE(place.height(), available.height() * 8 / 10);
    EXPECT_TRUE(available.contains(place));

    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Documents"), QStringLiteral("SalesOrders")}));
    frmDictionaryList* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    // The list is as wide as its columns need, within the window area.
    const QWidget* frame = list->parentWidget();
    const QWidget* area = frame->parentWidget();
    GroupView& view = list->groupView();
    // The frame must be at least the smaller of the area's width and the grid's preferred width,
    // and no wider than the area. For example, an area of 1200 and a preferred width of 900 allow
    // 900 to 1200.
    EXPECT_GE(frame->width(), std::min(area->width(), view.preferredWidth()));
    EXPECT_LE(frame->width(), area->width());
    const QWidget* toolbar = view.findChild<QWidget*>(QStringLiteral("Toolbar"));
    const QWidget* counter = view.findChild<QWidget*>(QStringLiteral("lblTotal"));
    // The toolbar must end before the total counter begins, so the two do not overlap.
    EXPECT_LE(toolbar->geometry().right(), counter->geometry().left());

    // Dates and amounts in the form of the application's language (the demo's Russian).
    const QLocale russian(QStringLiteral("ru"));
    const FlexGrid& grid = view.grid();
    ASSERT_GT(view.objectCount(), 0);
    const QString date = grid.textMatrix(1, 3);
    // Column 3 of the first data row must parse as a day.month.year date.
    EXPECT_TRUE(russian.toDate(date, QStringLiteral("dd.MM.yyyy")).isValid()) << date.toStdString();
    // Amounts are money: always two decimals, "3 300,00" rather than "3 300".
    const QRegularExpression money(QStringLiteral("^\\d{1,3}(%1\\d{3})*%2\\d\\d$")
                                       .arg(QRegularExpression::escape(russian.groupSeparator()),
                                            QRegularExpression::escape(russian.decimalPoint())));
    for (int row = 1; row <= view.objectCount(); ++row) {
        const QString sum = grid.displayText(row, 6);
        EXPECT_TRUE(money.match(sum).hasMatch()) << row << ": " << sum.toStdString();
    }
    // Starting the program set the default locale to the application's language.
    EXPECT_EQ(QLocale().name(), russian.name());
    // No value of the first rows is cut short.
    const QFontMetrics metrics(grid.font());
    for (int row = 1; row < std::min(grid.rows(), 20); ++row)
        EXPECT_LE(metrics.horizontalAdvance(grid.displayText(row, 6)) + 6, grid.columnWidth(6));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, AnEditWindowInsideTheMainWindowKeepsItsOwnKeys)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Customers")}));
    auto* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    list->menuItem(QStringLiteral("mnAdd"))->trigger();
    QPointer<frmDictionary> edit = mainWindow()->findChild<frmDictionary*>();
    ASSERT_FALSE(edit.isNull());
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(edit->parentWidget()), nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Adding opened the edit window and put the focus inside it.
    EXPECT_TRUE(edit->isAncestorOf(QApplication::focusWidget()));

    // Ctrl+W belongs to the edit window, not to the sub-window's system menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(edit.isNull());
    // The list the edit window came from stays open.
    EXPECT_EQ(mainWindow()->findChild<frmDictionaryList*>(), list);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, EditWindowsAndFiltersOfTheProgramHaveTheRealBoxes)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    // The user works in Russian: a decimal comma and a blank between thousands.
    struct RussianLocale
    {
        QLocale saved;
        RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
        ~RussianLocale() { QLocale::setDefault(saved); }
    } russian;
    const auto container = std::dynamic_pointer_cast<IFormContainer>(
        Common::CreateObjectSmart(QString::fromLatin1(FormContainerProgId)));
    ASSERT_TRUE(container);
    QWidget* order = container->GetClassForm(QString(), Variant(std::int32_t(0)));
    container->OpenEditObjectForm(Variant(std::int32_t(2)), order, QStringLiteral("SalesOrder"),
                                  false, QString(), QString());
    QWidget* line = container->GetClassForm(QString(), Variant(std::int32_t(0)));
    container->OpenEditObjectForm(Variant(std::int32_t(1)), line, QStringLiteral("SalesOrderLine"),
                                  false, QString(), QString());
    frmFilter filter(QStringLiteral("SalesOrderList"), QStringLiteral("Заказы"));
    filter.Load(nullptr);
    ASSERT_NE(qobject_cast<frmDictionary*>(order), nullptr);
    ASSERT_NE(qobject_cast<frmDictionary*>(line), nullptr);
    ObjectEdit& orderPanel = qobject_cast<frmDictionary*>(order)->objectEdit();
    ObjectEdit& linePanel = qobject_cast<frmDictionary*>(line)->objectEdit();
    // A null control gives an empty name, so a missing box fails the comparison instead of
    // crashing.
    const auto classOf = [](const QWidget* control) {
        return control ? QString::fromLatin1(control->metaObject()->className()) : QString();
    };

    EXPECT_EQ(classOf(orderPanel.control(QStringLiteral("OrderDate"))),
              QStringLiteral("kv::DateTimeBox"));
    EXPECT_EQ(classOf(linePanel.control(QStringLiteral("Quantity"))),
              QStringLiteral("kv::NumericBox"));
    EXPECT_EQ(classOf(filter.objectEdit()->control(QStringLiteral("DateFrom"))),
              QStringLiteral("kv::DateTimeBox"));

    // A quantity pasted as the lists show it is read as that number and saved.
    auto* quantity = linePanel.control(QStringLiteral("Quantity"))->findChild<QLineEdit*>();
    ASSERT_NE(quantity, nullptr);
    quantity->setFocus();
    quantity->selectAll();
    quantity->insert(QStringLiteral("1\u00A0064,50"));
    linePanel.DoSaveObject();
    // Digits typed over the order's date make a date, never an empty one.
    QWidget* date = orderPanel.control(QStringLiteral("OrderDate"));
    date->setFocus();
    QTest::keyClicks(date, QStringLiteral("150319"));
    orderPanel.DoSaveObject();
    // Only the date's presence is checked, not which date it is.
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT [OrderDate] FROM [SalesOrder] WHERE [ID] = 2")).isNull());
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT [Quantity] FROM [SalesOrderLine] WHERE [ID] = 1")).toDouble(),
        1064.5);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, CtrlFFindsInAListWindowAndEscapeClosesTheFindBar)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Documents"), QStringLiteral("SalesOrders")}));
    auto* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    FlexGrid& grid = list->groupView().grid();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
    auto* box = list->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // Each character is sent as text with Key_unknown, so Cyrillic letters need no key code. The
    // lower-case text finding a value with a capital letter means the search ignores case.
    for (const QChar c : QStringLiteral("волжские"))
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Column 4 of the current row must contain the text that was searched for.
    EXPECT_TRUE(grid.textMatrix(grid.row(), 4).contains(QStringLiteral("Волжские")))
        << grid.textMatrix(grid.row(), 4).toStdString();

    // Escape closes the bar; the list stays.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(mainWindow()->findChild<frmDictionaryList*>(), list);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, ClosingTheMainWindowLogsOffAndEndsTheProgram)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    // Yes answers the exit question that the close asks.
    m_dialogs.queueAnswer(vbYes);

    mainWindow()->close();
    // Flushes deferred deletions so the ending runs to completion before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(m_programEnds, 1);
    // Closing logged off: no session remains open, and one Logoff event was written.
    EXPECT_EQ(openSessions(), 0);
    EXPECT_EQ(events("Logoff"), 1);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, QuitFromTheMenuEndsTheSession)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    m_dialogs.queueAnswer(vbYes);

    startForm()->menuAction(QStringLiteral("mnQuit"))->trigger();

    EXPECT_EQ(m_programEnds, 1);
    EXPECT_EQ(openSessions(), 0);
    // Quitting from the menu also sets the forced-shutdown flag.
    EXPECT_TRUE(Common::IsForceShoutdownNeed());
}

// Closing a window activates the one it was opened from: the role line returns to the user, and
// the user returns to the users list.
TEST_F(ProgramTest, ClosingAWindowBringsBackTheOneTheUserCameFrom)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    TreeExplorer& tree = startForm()->treeExplorer();
    auto* area = mainWindow()->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    const auto active = [area]() -> QWidget* {
        return area->activeSubWindow() ? area->activeSubWindow()->widget() : nullptr;
    };
    tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Customers")}));
    startForm()->menuAction(QStringLiteral("mnUsers"))->trigger();
    auto* users = qobject_cast<frmDictionaryList*>(active());
    ASSERT_NE(users, nullptr);
    // Makes the row of user 1 current so that Edit opens that user.
    users->groupView().grid().setRow(users->groupView().grid().findRow(QStringLiteral("1"), 1, 1));
    users->menuItem(QStringLiteral("mnEdit"))->trigger();
    auto* user = qobject_cast<frmDictionary*>(active());
    ASSERT_NE(user, nullptr);
    // A detail window: a role of the user.
    Q_EMIT user->detailList(0)->WantAddObject(Variant::missing());
    auto* line = qobject_cast<frmDictionary*>(active());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line, user);

    line->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(active(), user);

    user->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(active(), users);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

// Customer 4 is deleted behind the list. Edit then shows one message, opens no edit window, leaves
// only the list's sub-window and holds no lock.
TEST_F(ProgramTest, AnObjectDeletedMeanwhileLeavesNoEmptyWindow)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Customers")}));
    auto* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    list->groupView().grid().setRow(list->groupView().grid().findRow(QStringLiteral("4"), 1, 1));
    // The DELETE runs through the test's own connection, and its empty result is ignored.
    scalar(QStringLiteral("DELETE FROM Customer WHERE ID = 4"));

    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(mainWindow()->findChildren<frmDictionary*>().isEmpty());
    EXPECT_EQ(mainWindow()->findChild<QMdiArea*>()->subWindowList().size(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")).toLong(), 0);
}

// Saving a new customer puts its name into the window caption, and the tree's node for that window
// follows the new caption.
TEST_F(ProgramTest, TheWindowsNodeFollowsTheCaptionOfASave)
{
    m_logins.push_back(Login::Password);
    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Customers")}));
    auto* list = mainWindow()->findChild<frmDictionaryList*>();
    ASSERT_NE(list, nullptr);
    list->menuItem(QStringLiteral("mnAdd"))->trigger();
    auto* edit = mainWindow()->findChild<frmDictionary*>();
    ASSERT_NE(edit, nullptr);
    qobject_cast<QLineEdit*>(edit->objectEdit().control(QStringLiteral("Name")))
        ->setText(QStringLiteral("ООО «Узел»"));

    edit->menuItem(QStringLiteral("mnSave"))->trigger();

    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Клиент — изменение: ООО «Узел»"));
    QTreeWidgetItem* node = tree.windowNode(edit->Key());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), edit->windowTitle());
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, ACancelOnTheWayOutStopsTheExitWithEveryWindowOpen)
{
    // The two ways out that the same dialog answers must stop.
    const struct
    {
        const char* how;
        std::function<void()> exit;
    } cases[] = {
        {"File, Exit", [this] { startForm()->menuAction(QStringLiteral("mnQuit"))->trigger(); }},
        {"closing the main window", [this] { mainWindow()->close(); }},
    };
    for (const auto& c : cases) {
        // TearDown followed by SetUp gives each case a new program with fresh windows, counters
        // and queued answers.
        TearDown();
        SetUp();
        m_logins.push_back(Login::Password);
        ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();
        TreeExplorer& tree = startForm()->treeExplorer();
        tree.activateNode(tree.menuNode({QStringLiteral("Catalogs"), QStringLiteral("Customers")}));
        auto* list = mainWindow()->findChild<frmDictionaryList*>();
        ASSERT_NE(list, nullptr) << c.how;
        QList<QPointer<frmDictionary>> edits;
        // Opens edit windows for customers 2 and 3, each with an unsaved phone number: 222 and
        // 333.
        for (int id : {2, 3}) {
            list->groupView().grid().setRow(
                list->groupView().grid().findRow(QString::number(id), 1, 1));
            list->menuItem(QStringLiteral("mnEdit"))->trigger();
            const QList<frmDictionary*> open = mainWindow()->findChildren<frmDictionary*>();
            // Exactly one new edit window per Edit. The loop below picks the one not yet in edits.
            ASSERT_EQ(open.size(), edits.size() + 1) << c.how;
            frmDictionary* edit = nullptr;
            for (frmDictionary* window : open) {
                if (!edits.contains(window))
                    edit = window;
            }
            ASSERT_NE(edit, nullptr) << c.how;
            qobject_cast<QLineEdit*>(edit->objectEdit().control(QStringLiteral("Phone")))
                ->setText(QString::number(id * 111));
            edits.append(edit);
        }
        // Exit: yes; the first window's changes: no; the second's: cancel.
        m_dialogs.queueAnswer(vbYes);
        m_dialogs.queueAnswer(vbNo);
        m_dialogs.queueAnswer(vbCancel);
        // The messages already shown, so only this exit's questions are counted.
        const qsizetype asked = m_dialogs.messages().size();
        // The database outlives the cases: its counts are compared, not read.
        const int sessions = openSessions();
        const int logoffs = events("Logoff");

        c.exit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Three questions: the exit, then one per changed window. The Cancel on the second window
        // stops everything.
        EXPECT_EQ(m_dialogs.messages().size() - asked, 3) << c.how;
        EXPECT_EQ(m_programEnds, 0) << c.how;
        EXPECT_EQ(openSessions(), sessions) << c.how;
        EXPECT_EQ(events("Logoff"), logoffs) << c.how;
        ASSERT_NE(mainWindow(), nullptr) << c.how;
        EXPECT_EQ(mainWindow()->findChild<frmDictionaryList*>(), list) << c.how;
        for (int i = 0; i < edits.size(); ++i) {
            ASSERT_FALSE(edits[i].isNull()) << c.how;
            // Both windows keep their typed numbers, 222 for i 0 and 333 for i 1, and stay marked
            // changed. The No on the first window did not discard its changes.
            EXPECT_TRUE(edits[i]->objectEdit().DataIsChanged()) << c.how;
            EXPECT_EQ(
                qobject_cast<QLineEdit*>(edits[i]->objectEdit().control(QStringLiteral("Phone")))
                    ->text(),
                QString::number((i + 2) * 111))
                << c.how;
        }
        // Both edit windows still hold their locks.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")).toLong(), 2) << c.how;

        // The "No" given on the stopped way out does not outlive it.
        m_dialogs.queueAnswer(vbNo);
        const qsizetype before = m_dialogs.messages().size();
        edits[0]->parentWidget()->close();
        // Closing the first window asks again instead of reusing the earlier No. Exactly one new
        // question appears, and the queued No answers it.
        EXPECT_EQ(m_dialogs.messages().size() - before, 1) << c.how;
    }
}

// A cancelled login shows one login window and no error. A RegisterName given twice shows no login
// window and one error.
TEST_F(ProgramTest, StartsThatDoNotRunEndTheProgram)
{
    const struct
    {
        const char* what;
        Login login;
        QString extra;
        int loginWindows;
        int errorWindows;
    } cases[] = {
        {"cancelled login", Login::Cancel, QString(), 1, 0},
        {"argument twice", Login::Password, QStringLiteral("registername=Other"), 0, 1},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        m_logins.push_back(c.login);

        EXPECT_FALSE(start(c.extra)) << c.what;

        EXPECT_EQ(m_loginCaptions.size(), c.loginWindows) << c.what;
        EXPECT_EQ(m_errors.size(), c.errorWindows) << c.what;
        // Either way the program ends once, with no start form, no open session and no visible
        // window.
        EXPECT_EQ(m_programEnds, 1) << c.what;
        EXPECT_EQ(modMain::StartForm(), nullptr) << c.what;
        EXPECT_EQ(openSessions(), 0) << c.what;
        EXPECT_FALSE(modMain::HasVisibleWindow()) << c.what;
    }
}

/// The program on a shared PostgreSQL database of the test cluster.
class ProgramOnPostgresTest : public ProgramTest
{
protected:
    // Asks the base fixture for PostgreSQL. Without a server the base falls back to SQLite, and
    // SetUp then fails or skips.
    ProgramOnPostgresTest()
        : ProgramTest(Engine::PostgreSQL)
    {}
};

TEST_F(ProgramOnPostgresTest, StartsTheDemoWithItsTablesAndLists)
{
    m_logins.push_back(Login::Password);

    ASSERT_TRUE(start()) << m_errors.join(u'\n').toStdString();

    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), QStringLiteral("Administrator"));
    EXPECT_EQ(openSessions(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM SalesOrderLine")).toLong(), 32);
    // Style 104 gives the date as dd.mm.yyyy, and order 3 must read as the demo's date.
    EXPECT_EQ(scalar(QStringLiteral("SELECT convert(varchar(10), OrderDate, 104) FROM "
                                    "SalesOrder WHERE ID = 3"))
                  .toString(),
              QStringLiteral("18.03.2024"));
    const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    ASSERT_TRUE(metaData);
    EXPECT_EQ(metaData->GetEnumValues(QStringLiteral("Unit")).size(), 3);

    TreeExplorer& tree = startForm()->treeExplorer();
    tree.activateNode(tree.menuNode({QStringLiteral("Documents"), QStringLiteral("SalesOrders")}));
    EXPECT_NE(mainWindow()->findChild<frmDictionaryList*>(), nullptr);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(ProgramTest, EmbeddingEndsTheProgramAtOnce)
{
    // The argument surrounded by blanks is still recognised. The start ends at once, with no login
    // window, no dialog and one program end.
    EXPECT_FALSE(modMain::Main(*m_program, QStringLiteral("  -Embedding ")));
    EXPECT_TRUE(m_loginCaptions.isEmpty());
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
    EXPECT_EQ(m_programEnds, 1);

    // The program itself, started by COM.
    QProcess program;
    // The built program with the same argument must exit normally with code 1 within 60 s.
    program.start(QStringLiteral(KV_PROGRAM_FILE), {QStringLiteral("-Embedding")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
}

} // namespace
} // namespace kv
