/*
 * Drives the demo application's list and edit windows the way a user does, through menu items, key
 * clicks and scripted dialog answers, and checks the outcome both on screen and in the database,
 * chiefly the ObjectLock and SystemEvent tables and the demo tables. Each test starts from
 * WindowsFixture's fresh database, opens a list with openList, then finds the edit windows it
 * spawns with editWindow or editWindows; settle() must follow any close before a test can see that
 * a window is gone. Answers are queued on m_dialogs, and captureError is called, before the action
 * that asks or fails. WindowsOnPostgresTest repeats some scenarios on PostgreSQL, with a separate
 * psql process as the other session.
 */
#include "WindowsFixture.h"

#include <Common.h>
#include <Container.h>
#include <Error.h>
#include <FlexGrid.h>
#include <FormManager.h>
#include <GroupView.h>
#include <IBusinessObject.h>
#include <IDataObject.h>
#include <IFormContainer.h>
#include <ObjectEdit.h>
#include <ObjectFactory.h>
#include <Permissions.h>
#include <Recordset.h>
#include <TFormType.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace kv {
namespace {

using testing::WindowsFixture;

// Helpers shared by the window tests. They reach controls and data through the edit window's
// ObjectEdit, and they pick objects by ID through the fixture's rowOf.
class WindowsTest : public WindowsFixture
{
protected:
    /// Makes the edit window active, as the user's click would, so its keys reach it.
    static void activate(QWidget& window)
    {
        // Key clicks sent with QTest go to the focused widget of the active window, so the edit
        // window must be active before a test types into it.
        window.activateWindow();
        // A gtest ASSERT inside a void helper returns only from the helper. The calling test goes
        // on, though the failure is still recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static QLineEdit* lineEdit(frmDictionary& window, const char* attribute)
    {
        // qobject_cast yields nullptr when the attribute's control is not a QLineEdit, so callers
        // that dereference the result at once rely on the attribute being a text field.
        return qobject_cast<QLineEdit*>(window.objectEdit().control(QLatin1String(attribute)));
    }

    static std::shared_ptr<IDataObject> dataObject(frmDictionary& window)
    {
        // dynamic_pointer_cast gives an empty pointer when the edit's data object does not
        // implement IDataObject. Tests use it to set values directly, without a control.
        return std::dynamic_pointer_cast<IDataObject>(window.objectEdit().DataObject());
    }

    static void selectObject(frmDictionaryList& list, int id)
    {
        // rowOf returns -1 for an object the list lacks. The check below also rejects row 0, so
        // only rows from 1 up count as object rows.
        const int row = rowOf(list, id);
        ASSERT_GT(row, 0) << id;
        // The current grid row is what the list's Edit, View and Delete items act on. Each of
        // those tests therefore selects its object first.
        list.groupView().grid().setRow(row);
    }

    // scalar returns text, so the count is compared with strings such as "0" and "1".
    QString lockCount() { return scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")); }
};

// Saving a new customer and then an edited one must update only that customer's row in the list.
// This is proven by a change to customer 2, made behind the list's back, staying invisible.
TEST_F(WindowsTest, AddingThenEditingACustomerReloadsOnlyItsRow)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    // The demo data fills the customer list with 15 objects.
    ASSERT_EQ(list->groupView().objectCount(), 15);

    list->menuItem(QStringLiteral("mnAdd"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Клиент — новый"));
    // The customer form has no detail lists, so its tab bar stays hidden.
    EXPECT_FALSE(edit->tabs().tabBar()->isVisible());
    activate(*edit);
    QLineEdit* name = lineEdit(*edit, "Name");
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("ООО «Новый клиент»"));
    // Changed by somebody else meanwhile: a full reload of the list would show it.
    execute(QStringLiteral("UPDATE Customer SET City = 'Сызрань' WHERE ID = 2"));

    // Ctrl+S saves and keeps the window open, which the visibility check below confirms.
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);

    // The new customer was saved without a City. That is how this query tells it apart from the
    // other rows, ID 2 included, whose City was just set.
    const int id =
        scalar(QStringLiteral("SELECT ID FROM Customer WHERE City IS NULL AND ID > 4")).toInt();
    ASSERT_GT(id, 4);
    // After the save the window carries the new object's ID, so it now edits that object.
    EXPECT_EQ(edit->ID().toLong(), id);
    EXPECT_EQ(cell(*list, id, 2), QStringLiteral("ООО «Новый клиент»"));
    // The database now holds the other city for customer 2. The list still shows the old one, so
    // no full reload took place.
    EXPECT_EQ(cell(*list, 2, 3), QStringLiteral("Самара"));
    EXPECT_TRUE(edit->isVisible());

    // Ctrl+W closes the window. settle() then deletes it, so that editWindow can report none.
    QTest::keyClick(name, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_EQ(editWindow(), nullptr);

    selectObject(*list, id);
    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    edit = editWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Клиент — изменение: ООО «Новый клиент»"));
    // Opening an existing object for edit takes exactly one row in ObjectLock.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));
    activate(*edit);
    lineEdit(*edit, "City")->setText(QStringLiteral("Казань"));

    // Ctrl+R saves and closes in one step. The window is gone and the list shows the new city
    // afterwards.
    QTest::keyClick(lineEdit(*edit, "City"), Qt::Key_R, Qt::ControlModifier);
    settle();

    EXPECT_EQ(editWindow(), nullptr);
    EXPECT_EQ(cell(*list, id, 3), QStringLiteral("Казань"));
    EXPECT_EQ(cell(*list, 2, 3), QStringLiteral("Самара"));
    // Closing after the save releases the lock taken when the edit opened.
    EXPECT_EQ(lockCount(), QStringLiteral("0"));
    // No dialog window was shown along the way; any that was is printed in the failure message.
    EXPECT_TRUE(m_dialogs.windows().isEmpty()) << m_dialogs.windows().join(u'\n').toStdString();
}

TEST_F(WindowsTest, AnObjectLockedByAnotherSessionOpensReadOnlyWithTheLockMessage)
{
    // The lock's UserID must match a row in UserInfo, so the message can name the holder as
    // Manager.
    execute(QStringLiteral("INSERT INTO UserInfo (ID, Login, Enabled, AuditEnabled) "
                           "VALUES (7, 'Manager', 1, 1)"));
    // The other session: its own connection, locking as its own user.
    DataService other;
    // A second DataService on the same connection string acts as the other session. Its lock is
    // written through its own connection, not the fixture's.
    other.setConnectionString(QString(), m_database->connectionString());
    other
        .ExecuteSQL(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, UserID, "
                                   "Comments, Type) VALUES ('Customer', 2, 7, 'Клиент', 1)"))
        ->Close();
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    selectObject(*list, 2);
    QString shown;
    // captureError must be armed before the action, because the error window is read when it
    // appears.
    captureError(shown);

    list->menuItem(QStringLiteral("mnEdit"))->trigger();

    EXPECT_EQ(shown, QStringLiteral("Этот объект редактирует другой пользователь: Manager"));
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    // A lock held by someone else does not refuse the edit. The window opens read-only, with both
    // save items disabled.
    EXPECT_TRUE(edit->objectEdit().IsReadOnly());
    EXPECT_FALSE(edit->menuItem(QStringLiteral("mnSave"))->isEnabled());
    EXPECT_FALSE(edit->menuItem(QStringLiteral("mnSaveAndClose"))->isEnabled());
    // The caption switches to the view form instead of the edit form.
    EXPECT_TRUE(edit->windowTitle().startsWith(QStringLiteral("Клиент — просмотр")));

    // Closing the view leaves the other session's lock alone.
    edit->close();
    settle();
    // Closing the read-only window must not delete a lock that it never took.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));
}

TEST_F(WindowsTest, DeletingAsksNamesTheObjectAndKeepsARowStillReferenced)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    // The delete question begins with this system string. The list appends the object's name in
    // angle brackets and a question mark.
    const QString question = Common::SystemString(QStringLiteral("MessageDoYouWantToDelete"));

    // No: nothing happens.
    selectObject(*list, 4);
    // The answer is queued before the trigger, because the question is asked inside the trigger
    // call.
    m_dialogs.queueAnswer(vbNo);
    list->menuItem(QStringLiteral("mnDelete"))->trigger();
    ASSERT_EQ(m_dialogs.messages().size(), 1);
    // Only one question has been asked so far, and it names customer 4.
    EXPECT_EQ(m_dialogs.messages()[0].text, question + QStringLiteral(" <ООО «Старый склад»> ?"));
    EXPECT_GT(rowOf(*list, 4), 0);

    // A customer with orders: the database refuses, the translated message is shown.
    selectObject(*list, 1);
    m_dialogs.queueAnswer(vbYes);
    QString shown;
    captureError(shown);
    list->menuItem(QStringLiteral("mnDelete"))->trigger();
    // The database error reaches the user as this message, not as the raw driver text.
    EXPECT_EQ(shown, QStringLiteral("Клиент есть в заказах"));
    EXPECT_GT(rowOf(*list, 1), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Customer WHERE ID = 1")),
              QStringLiteral("1"));

    // Yes on a free one: gone from the table and the list, and logged.
    selectObject(*list, 4);
    m_dialogs.queueAnswer(vbYes);
    list->menuItem(QStringLiteral("mnDelete"))->trigger();
    // After a successful delete the row leaves the list at once, with no reload by the test.
    EXPECT_EQ(rowOf(*list, 4), -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Customer WHERE ID = 4")),
              QStringLiteral("0"));
    // The deletion is written to SystemEvent with Parameters holding the class name and then
    // "ObjectID = 4".
    EXPECT_NE(scalar(QStringLiteral("SELECT count(*) FROM SystemEvent WHERE Parameters LIKE "
                                    "'%Customer%ObjectID = 4%'")),
              QStringLiteral("0"));
}

TEST_F(WindowsTest, DeletingNeedsTheRightAndNoOtherSessionEditingTheObject)
{
    // Manager must exist in UserInfo, so the lock message can name the lock's holder.
    execute(QStringLiteral("INSERT INTO UserInfo (ID, Login, Enabled, AuditEnabled) "
                           "VALUES (7, 'Manager', 1, 1)"));
    // The other session edits customer 4: its own connection, its own user and session.
    DataService other;
    other.setConnectionString(QString(), m_database->connectionString());
    // SessionID 777 marks the lock as another session's, even on this shared database.
    other
        .ExecuteSQL(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, UserID, "
                                   "Comments, Type, SessionID) VALUES ('Customer', 4, 7, "
                                   "'Клиент', 1, 777)"))
        ->Close();
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    selectObject(*list, 4);
    QString shown;
    captureError(shown);

    list->menuItem(QStringLiteral("mnDelete"))->trigger();

    EXPECT_EQ(shown, QStringLiteral("Этот объект редактирует другой пользователь: Manager"));
    // The lock check runs before the delete question, so nothing is asked at all.
    EXPECT_TRUE(m_dialogs.messages().isEmpty()) << "asked to delete what cannot be deleted";
    EXPECT_GT(rowOf(*list, 4), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Customer WHERE ID = 4")),
              QStringLiteral("1"));
    // The other session's lock survives the failed delete.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));

    // A user without the delete right, whatever the list's buttons say.
    execute(QStringLiteral("DELETE FROM ObjectLock"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Manager"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("7"));
    // The permission reset comes after the user switch, so the check that follows runs for
    // Manager.
    Permissions::resetForTests();
    shown.clear();
    captureError(shown);
    // A Yes is queued so that, were the right not checked, the delete would go through and the row
    // count below would catch it.
    m_dialogs.queueAnswer(vbYes);
    // The delete request is emitted straight from the group view, bypassing the list's menu items
    // and whatever enabled state they have.
    Q_EMIT list->groupView().WantDeleteObject(Variant(4));

    EXPECT_EQ(shown, Common::SystemString(QStringLiteral("ErrorMessageDeleteDenied")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Customer WHERE ID = 4")),
              QStringLiteral("1"));
}

TEST_F(WindowsTest, AnAdministratorRemovesALockFromTheLockListAfterAQuestion)
{
    execute(QStringLiteral("INSERT INTO UserInfo (ID, Login, Enabled, AuditEnabled) "
                           "VALUES (7, 'Manager', 1, 1)"));
    // The lock is written through the fixture's own connection. The lock list only needs a row to
    // show, not a live session.
    execute(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, UserID, Comments, Type, "
                           "SessionID) VALUES ('Customer', 2, 7, 'Клиент', 1, 777)"));
    // ObjectLock holds just this one row, so its ID is the lock shown in the list.
    const int lockId = scalar(QStringLiteral("SELECT ID FROM ObjectLock")).toInt();
    // The lock list is an ordinary dictionary list over the ObjectLock class, and it gains its own
    // removal item.
    frmDictionaryList* list = openList(QStringLiteral("LockList"), QStringLiteral("ObjectLock"));
    QAction* remove = list->menuItem(QStringLiteral("mnRemoveLock"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());
    EXPECT_TRUE(remove->isEnabled());
    // The plain Delete of the list is not the way: it would log a deleted object.
    EXPECT_FALSE(list->menuItem(QStringLiteral("mnDelete"))->isEnabled());
    selectObject(*list, lockId);

    m_dialogs.queueAnswer(vbNo);
    remove->trigger();
    // A No leaves the lock in place.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));

    m_dialogs.queueAnswer(vbYes);
    remove->trigger();
    EXPECT_EQ(lockCount(), QStringLiteral("0"));
    EXPECT_EQ(rowOf(*list, lockId), -1);
    // One question was asked per trigger, the No included.
    ASSERT_EQ(m_dialogs.messages().size(), 2);
    // The removal question names the locked object and its holder in angle brackets.
    EXPECT_TRUE(m_dialogs.messages()[0].text.endsWith(QStringLiteral("<Customer 2, Manager> ?")))
        << m_dialogs.messages()[0].text.toStdString();
    // Exactly one event is logged, for the removal answered Yes. The pattern pins its Parameters
    // to start with the class and holder and end with the object ID.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM SystemEvent WHERE Parameters LIKE "
                                    "'Customer, User = Manager%ObjectID = 2'")),
              QStringLiteral("1"));
}

TEST_F(WindowsTest, AUserWithoutTheViewRightGetsNoWindow)
{
    execute(QStringLiteral("INSERT INTO UserInfo (ID, Login, Enabled, AuditEnabled) "
                           "VALUES (7, 'Manager', 1, 1)"));
    // The current user becomes Manager, whose permissions are read after the reset below. The list
    // open is then denied.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Manager"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("7"));
    Permissions::resetForTests();
    Container container;
    // QPointer lets the test see whether the failed open deleted the window.
    QPointer<QWidget> window = container.GetClassForm(QString(), int(TFormType::List));

    try {
        // OpenForm must throw the access-denied Error instead of showing the list.
        qobject_cast<frmDictionaryList*>(window.data())
            ->OpenForm(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
        // Reached only when OpenForm returned without throwing.
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(),
                  Common::SystemString(QStringLiteral("ErrorMessageAccessDenide")));
    }
    // A refused list must leave nothing registered in FormManager.
    EXPECT_TRUE(FormManager::RegisteredKeys().isEmpty());
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    // If the window is already gone, data() is nullptr, and deleting nullptr does nothing.
    delete window.data();
}

TEST_F(WindowsTest, AnOrdersLinesTabOpensAfterItsFirstSave)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    orders->menuItem(QStringLiteral("mnAdd"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    // The order form carries one detail list, the order lines, and shows it on a second tab.
    ASSERT_EQ(edit->detailCount(), 1);
    EXPECT_EQ(edit->tabs().count(), 2);
    EXPECT_EQ(edit->tabs().tabText(1), QStringLiteral("Строки заказа"));
    // The lines tab is disabled while the order is new. Lines need a saved order to belong to.
    EXPECT_FALSE(edit->tabs().isTabEnabled(1));
    // The customer reference is set on the data object directly, with no control involved.
    dataObject(*edit)->setValue(QStringLiteral("Customer"), Variant(3));
    activate(*edit);

    edit->menuItem(QStringLiteral("mnSave"))->trigger();

    // The first save gives the order its ID, and the edit window stays open on it.
    const int id = edit->ID().toLong();
    ASSERT_GT(id, 3);
    // Once saved, the lines tab is enabled and its list starts empty.
    EXPECT_TRUE(edit->tabs().isTabEnabled(1));
    GroupView* lines = edit->detailList(0);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->objectCount(), 0);
    // The saved order also shows up in the orders list it was added from.
    EXPECT_GT(rowOf(*orders, id), 0);

    // A line added from the tab (Ctrl+PgDown) belongs to the order and shows in the tab
    // once saved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(edit->tabs().currentIndex(), 1);
    // With the lines tab current, Add on the order window adds an order line, not an order.
    edit->menuItem(QStringLiteral("mnAdd"))->trigger();
    const QList<frmDictionary*> windows = editWindows();
    ASSERT_EQ(windows.size(), 2);
    // editWindows holds the order and the new line. The one that is not the order is the line.
    frmDictionary* line = windows[0] == edit ? windows[1] : windows[0];
    // The new line arrives already pointing at the order through its SalesOrder value.
    EXPECT_EQ(dataObject(*line)->Value(QStringLiteral("SalesOrder")).toLong(), id);
    dataObject(*line)->setValue(QStringLiteral("Product"), Variant(2));
    line->menuItem(QStringLiteral("mnSaveAndClose"))->trigger();
    settle();
    // Saving and closing the line reloads the order's detail list, which now shows it.
    EXPECT_EQ(lines->objectCount(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM SalesOrderLine WHERE SalesOrder = ") +
                     QString::number(id)),
              QStringLiteral("1"));
}

TEST_F(WindowsTest, ADisabledDetailAndAViewedObjectGiveReadOnlyLines)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    selectObject(*orders, 2);
    orders->menuItem(QStringLiteral("mnView"))->trigger();
    frmDictionary* viewed = editWindow();
    ASSERT_NE(viewed, nullptr);
    ASSERT_NE(viewed->detailList(0), nullptr);
    // A viewed order shows its lines read-only as well. Demo order 2 has three lines.
    EXPECT_TRUE(viewed->detailList(0)->IsReadOnly());
    EXPECT_EQ(viewed->detailList(0)->objectCount(), 3);
    viewed->close();
    settle();

    // Adds Enabled="False" to the detail's definition in the metadata and reloads it, so the next
    // window opened uses it.
    changeMetaData(QStringLiteral("ClassViewCaption=\"Строки заказа\"/>"),
                   QStringLiteral("ClassViewCaption=\"Строки заказа\" Enabled=\"False\"/>"));
    // Order 2 is still the selected row, so Edit opens it, this time for change.
    orders->menuItem(QStringLiteral("mnEdit"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->objectEdit().IsReadOnly());
    // The order itself is editable, but the disabled detail is read-only and offers no appending.
    EXPECT_TRUE(edit->detailList(0)->IsReadOnly());
    EXPECT_FALSE(edit->detailList(0)->AppendAllowed());
}

/// An application's own container: it tries to close the list while the list is opening
/// an edit window through it, then opens the window as ours does.
class ClosingContainer : public QObject, public IFormContainer
{
public:
    // The list under test, watched through QPointer in case it is deleted.
    QPointer<frmDictionaryList> list;
    // Starts true, so if OpenNewObjectForm is never called the test's EXPECT_FALSE fails.
    bool closedWhileOpening = true;
    // The real container that opens the windows once the close attempt is done.
    Container real;

    void OpenNewObjectForm(QWidget*& frmCli, const QString& sClassName, const Variant& lHeadID,
                           const QString& sInheritCaption, const QString& sParentFormKey) override
    {
        // close() returns false when the list refuses to close. The attempt is made before the
        // window exists, while the list is still inside its Add.
        closedWhileOpening = list->close();
        real.OpenNewObjectForm(frmCli, sClassName, lHeadID, sInheritCaption, sParentFormKey);
    }
    void OpenEditObjectForm(const Variant& vID, QWidget*& frmCli, const QString& sClassName,
                            bool bReadOnly, const QString& sInheritCaption,
                            const QString& sParentFormKey) override
    {
        real.OpenEditObjectForm(vID, frmCli, sClassName, bReadOnly, sInheritCaption,
                                sParentFormKey);
    }
    QWidget* GetClassForm(const QString& sClassName, const Variant& FormType) override
    {
        return real.GetClassForm(sClassName, FormType);
    }
    void DeleteObject(QWidget*& GroupView, const Variant& vID) override
    {
        real.DeleteObject(GroupView, vID);
    }
};

TEST_F(WindowsTest, TheListCannotBeClosedWhileAnEditWindowOpensFromIt)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    auto container = std::make_shared<ClosingContainer>();
    container->list = list;
    // The list now sends its open requests through the closing container instead of its own.
    list->m_IContainer = container;

    list->menuItem(QStringLiteral("mnAdd"))->trigger();

    // The close attempted during the Add was refused, and the window still opened.
    EXPECT_FALSE(container->closedWhileOpening);
    ASSERT_NE(editWindow(), nullptr);
    EXPECT_TRUE(list->isVisible());
    // Once the Add has returned, the same list closes normally.
    EXPECT_TRUE(list->close());
}

TEST_F(WindowsTest, ClosingTheListWhileItsRowsComeInStopsTheLoadThenCloses)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    QString values;
    // Builds one multi-row VALUES list for IDs 1000 to 1599. The first pass yields "(1000,
    // 'Customer 1000', 1)", and each later pass prepends a comma, as in ",(1001, 'Customer 1001',
    // 1)". The first arg fills %1 and the second fills both %2.
    for (int id = 1000; id < 1600; ++id)
        values +=
            QStringLiteral("%1(%2, 'Customer %2', 1)").arg(values.isEmpty() ? "" : ",").arg(id);
    execute(QStringLiteral("INSERT INTO Customer (ID, Name, IsActive) VALUES ") + values);
    GroupView& view = list->groupView();
    // The guard turns null when the list is deleted, so the checks below never touch a dead
    // widget.
    QPointer<frmDictionaryList> guard(list);
    bool closedWhileLoading = false;
    // A zero-delay timer fires only when the event loop runs. Here that happens inside LoadData,
    // which must process events while rows arrive, as the ASSERT on closedWhileLoading requires.
    QTimer::singleShot(0, list, [&] {
        closedWhileLoading = view.IsLoading();
        list->close();
    });

    view.LoadData();

    ASSERT_TRUE(closedWhileLoading);
    // The close asked for mid-load is held back, so the list still exists when LoadData returns.
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(view.IsLoading());
    // The load stopped early: fewer than the 600 added rows were read, let alone the demo rows.
    EXPECT_LT(view.objectCount(), 600);
    EXPECT_EQ(view.grid().textMatrix(view.grid().rows() - 1, 1), QString());
    // The close asked for meanwhile happens once the load has returned.
    QTRY_VERIFY(guard.isNull() || !guard->isVisible());
}

TEST_F(WindowsTest, ClosingKeys)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Whether the key should raise the save question about unsaved changes.
        bool asks;
    } cases[] = {
        {"Ctrl+W closes without a question", Qt::Key_W, Qt::ControlModifier, false},
        {"Ctrl+Q asks about the changes", Qt::Key_Q, Qt::ControlModifier, true},
        {"Escape asks about the changes", Qt::Key_Escape, Qt::NoModifier, true},
    };
    for (const auto& c : cases) {
        selectObject(*list, 3);
        list->menuItem(QStringLiteral("mnEdit"))->trigger();
        frmDictionary* edit = editWindow();
        ASSERT_NE(edit, nullptr) << c.name;
        activate(*edit);
        // A changed field gives the window unsaved changes, so the asking keys ask.
        lineEdit(*edit, "Phone")->setText(QStringLiteral("000"));
        // Messages are counted before the key, so each case counts only its own question.
        const qsizetype asked = m_dialogs.messages().size();
        // "No": do not save, close.
        m_dialogs.queueAnswer(vbNo);

        QTest::keyClick(lineEdit(*edit, "Phone"), c.key, c.modifiers);
        settle();

        EXPECT_EQ(editWindow(), nullptr) << c.name;
        EXPECT_EQ(m_dialogs.messages().size() - asked, c.asks ? 1 : 0) << c.name;
        // The phone in the database keeps its demo value whichever key closed the window.
        EXPECT_EQ(scalar(QStringLiteral("SELECT Phone FROM Customer WHERE ID = 3")),
                  QStringLiteral("+7 4822 35-18-90"))
            << c.name;
        // Each way of closing releases the lock taken by the edit.
        EXPECT_EQ(lockCount(), QStringLiteral("0")) << c.name;
        m_dialogs.queueAnswer(vbNo);
    }
}

TEST_F(WindowsTest, EscapeInADetailListsFindBarClosesTheBarNotTheWindow)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    selectObject(*orders, 2);
    orders->menuItem(QStringLiteral("mnEdit"))->trigger();
    QPointer<frmDictionary> edit = editWindow();
    ASSERT_FALSE(edit.isNull());
    activate(*edit);
    // Ctrl+PgDown moves the order window to its lines tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(edit->tabs().currentIndex(), 1);
    GroupView* lines = edit->detailList(0);
    ASSERT_NE(lines, nullptr);
    lines->grid().setFocus();
    // Ctrl+F on the detail grid shows its find bar, a QLineEdit named txtFind inside the group
    // view.
    QTest::keyClick(&lines->grid(), Qt::Key_F, Qt::ControlModifier);
    auto* box = lines->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // The first Escape is taken by the find bar and only hides it.
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    // The window must outlive the first Escape, hence the ASSERT before the dereferences below.
    ASSERT_FALSE(edit.isNull());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(edit->isVisible());
    // Once the bar is closed, Escape closes the window as before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    // The window may already be deleted by settle(), so null also counts as closed.
    EXPECT_TRUE(edit.isNull() || !edit->isVisible());
}

TEST_F(WindowsTest, PrintingUnsavedChangesIsRefused)
{
    frmDictionaryList* list =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    selectObject(*list, 3);
    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    // Editing the number gives the order unsaved changes, which printing must not ignore.
    lineEdit(*edit, "Number")->setText(QStringLiteral("З-0003а"));
    QString shown;
    captureError(shown);

    // Print on the edit's toolbar is refused with a save-first message instead of the print form
    // choice.
    edit->objectEdit().toolbarButton(QStringLiteral("Print"))->trigger();

    EXPECT_EQ(shown, Common::SystemString(QStringLiteral("MessageSaveBeforPrint")));
    // The print form selection window never appears, checked by its caption among the windows
    // shown.
    EXPECT_FALSE(m_dialogs.windows().contains(
        Common::SystemString(QStringLiteral("FormPrintFormSelectionCaption"))));
}

TEST_F(WindowsTest, CustomMenusOfTheClassViewFillTheFirstItemsAndReportTheirName)
{
    // Inserts two CustomMenus into ProductList's ClassView right after its opening tag and reloads
    // the metadata.
    changeMetaData(QStringLiteral("<ClassView ClassViewName=\"ProductList\" Caption=\"Товары\">"),
                   QStringLiteral("<ClassView ClassViewName=\"ProductList\" Caption=\"Товары\">"
                                  "<CustomMenus><CustomMenu Name=\"Prices\" Caption=\"Цены...\"/>"
                                  "<CustomMenu Name=\"Stock\" Caption=\"Остатки...\"/>"
                                  "</CustomMenus>"));
    frmDictionaryList* list = openList(QStringLiteral("ProductList"), QStringLiteral("Product"));
    QStringList chosen;
    QObject::connect(list, &frmDictionaryList::CustomMenuClick,
                     [&](const QString& name) { chosen << name; });

    // Custom menus fill mnCustom1, mnCustom2 and so on in metadata order, and the unused items
    // stay hidden.
    EXPECT_TRUE(list->menuItem(QStringLiteral("mnCustom1"))->isVisible());
    EXPECT_EQ(list->menuItem(QStringLiteral("mnCustom1"))->text(), QStringLiteral("Цены..."));
    EXPECT_TRUE(list->menuItem(QStringLiteral("mnCustom2"))->isVisible());
    EXPECT_EQ(list->menuItem(QStringLiteral("mnCustom2"))->text(), QStringLiteral("Остатки..."));
    EXPECT_FALSE(list->menuItem(QStringLiteral("mnCustom3"))->isVisible());
    // A list without a filter offers no filter items.
    EXPECT_FALSE(list->menuItem(QStringLiteral("mnFilter"))->isVisible());
    // The signal carries the menu's Name from metadata, not its caption.
    list->menuItem(QStringLiteral("mnCustom2"))->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Stock")});
}

TEST_F(WindowsTest, ThePopUpOffersWhatTheClickedPlaceAllows)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    const struct
    {
        EGroupViewPopupObject place;
        bool rowItems;
    } cases[] = {{GridHit, true}, {CaptionHit, false}, {EmptyRowHit, false}};
    for (const auto& c : cases) {
        int shift = 0;
        double x = 100;
        double y = 100;
        EGroupViewPopupObject place = c.place;
        // The popup request is emitted as the group view would on a right click. The list answers
        // by enabling items and showing its action menu.
        Q_EMIT list->groupView().WantPopupMenu(shift, x, y, place);
        for (const char* item : {"mnEdit", "mnView", "mnDelete"})
            EXPECT_EQ(list->menuItem(QLatin1String(item))->isEnabled(), c.rowItems) << item;
        // Add needs no row, so it stays enabled wherever the click lands.
        EXPECT_TRUE(list->menuItem(QStringLiteral("mnAdd"))->isEnabled());
        EXPECT_TRUE(list->actionMenu().isVisible());
        // The menu is hidden before the next case shows it again.
        list->actionMenu().hide();
    }
}

TEST_F(WindowsTest, TheContainerIgnoresIdentifiersThatAreNotNumbersAndUnknownKinds)
{
    Container container;
    // A null ID and a non-numeric ID must both be ignored without an exception.
    for (const Variant& id : {Variant::null(), Variant(QStringLiteral("abc"))}) {
        QWidget* window = container.GetClassForm(QString(), int(TFormType::Edit));
        EXPECT_NO_THROW(container.OpenEditObjectForm(id, window, QStringLiteral("Customer"), false,
                                                     QString(), QString()));
        // The edit window made for the ignored ID is never shown.
        EXPECT_FALSE(window->isVisible());
        delete window;
    }
    // Form type 7 is none of the kinds the container knows, so it throws an Error.
    EXPECT_THROW(container.GetClassForm(QString(), 7), Error);
    // Neither case leaves anything registered in FormManager.
    EXPECT_TRUE(FormManager::RegisteredKeys().isEmpty());
}

/// A business object whose after-load hook fails.
class FailingHook : public QObject, public IBusinessObject
{
public:
    void BeforeAddObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&,
                         std::shared_ptr<QObject>&) override
    {}
    void BeforeEditObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&, bool&) override {}
    void AfterFormLoad(QWidget*) override
    {
        // Fails after the form has loaded, so a test can check what a failed opening gives back.
        throw Error(ErrorNumber::SystemError, QStringLiteral("The hook failed"));
    }
};

// Makes the hook creatable under the ProgId that the metadata's BusinessObjectName names in the
// opening test.
const ProgIdRegistration failingHook{QStringLiteral("Tests.FailingHook"),
                                     [] { return std::make_shared<FailingHook>(); }};

TEST_F(WindowsTest, AFailedSaveOnTheCloseQuestionKeepsTheWindowAndEveryValue)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    selectObject(*list, 3);
    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    QPointer<frmDictionary> edit = editWindow();
    ASSERT_FALSE(edit.isNull());
    activate(*edit);
    lineEdit(*edit, "Phone")->setText(QStringLiteral("000"));
    // The name is mandatory: the save on "Yes" fails.
    lineEdit(*edit, "Name")->setText(QString());
    // Yes to the close question means save first. When the save fails, the window must stay.
    m_dialogs.queueAnswer(vbYes);
    QString shown;
    captureError(shown);

    QTest::keyClick(lineEdit(*edit, "Phone"), Qt::Key_Q, Qt::ControlModifier);
    settle();

    // The failed save shows an error, and the window remains with both edited values intact.
    EXPECT_FALSE(shown.isEmpty());
    ASSERT_FALSE(edit.isNull());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(lineEdit(*edit, "Phone")->text(), QStringLiteral("000"));
    EXPECT_EQ(lineEdit(*edit, "Name")->text(), QString());
    EXPECT_TRUE(edit->objectEdit().DataIsChanged());
    // The window still holds its lock and its FormManager key, and the database keeps the old
    // phone.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Phone FROM Customer WHERE ID = 3")),
              QStringLiteral("+7 4822 35-18-90"));
    EXPECT_TRUE(FormManager::RegisteredKeys().contains(edit->Key()));
}

TEST_F(WindowsTest, AFailedOpeningClosesTheWindowAndReleasesWhatItTook)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    const struct
    {
        const char* name;
        const char* item;
        bool deleted;
    } cases[] = {
        {"edit of an object deleted meanwhile", "mnEdit", true},
        {"view of an object deleted meanwhile", "mnView", true},
        {"edit with a failing after-load hook", "mnEdit", false},
        {"view with a failing after-load hook", "mnView", false},
    };
    for (const auto& c : cases) {
        // The deleted cases replace the text with itself, which only reloads the metadata. The
        // hook cases attach the FailingHook business object to the Customer table.
        changeMetaData(QStringLiteral("TableName=\"Customer\""),
                       c.deleted ? QStringLiteral("TableName=\"Customer\"")
                                 : QStringLiteral("TableName=\"Customer\" "
                                                  "BusinessObjectName=\"Tests.FailingHook\""));
        // The row is selected before the delete, since the list is not reloaded and still shows
        // customer 4.
        selectObject(*list, 4);
        if (c.deleted)
            execute(QStringLiteral("DELETE FROM Customer WHERE ID = 4"));
        QString shown;
        captureError(shown);

        list->menuItem(QLatin1String(c.item))->trigger();
        settle();

        EXPECT_FALSE(shown.isEmpty()) << c.name;
        EXPECT_EQ(editWindow(), nullptr) << c.name;
        // After a failed opening only the list stays registered. The failed window is closed and
        // unregistered.
        EXPECT_EQ(FormManager::RegisteredKeys(), QStringList{list->Key()}) << c.name;
        // Any lock taken by the failed opening is released.
        EXPECT_EQ(lockCount(), QStringLiteral("0")) << c.name;
        if (c.deleted) {
            // Customer 4 is restored and the list reloaded, so the next case can select it again.
            execute(QStringLiteral("INSERT INTO Customer (ID, Name, IsActive) "
                                   "VALUES (4, 'ООО «Старый склад»', 1)"));
            list->groupView().LoadData();
        } else {
            // Removing the attribute with its leading space restores the original metadata text.
            changeMetaData(QStringLiteral(" BusinessObjectName=\"Tests.FailingHook\""), QString());
        }
    }
}

TEST_F(WindowsTest, ASecondRequestForAnObjectBringsItsWindowForward)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    selectObject(*orders, 2);
    // A double click: the second Edit arrives while the first window still opens (its
    // detail list loads).
    bool requested = false;
    bool whileOpening = false;
    // The timer fires while the first Edit still processes events during its opening, which is
    // when a double click's second request would arrive.
    QTimer::singleShot(0, orders, [&] {
        requested = true;
        // OpenWindowOf finds the window already registered for order 2, even before its opening
        // finishes.
        const frmDictionary* first =
            frmDictionary::OpenWindowOf(QStringLiteral("SalesOrder"), Variant(2));
        whileOpening = first && first->isOpening();
        orders->menuItem(QStringLiteral("mnEdit"))->trigger();
    });
    orders->menuItem(QStringLiteral("mnEdit"))->trigger();
    // Runs the timer now in case it did not fire during the opening. The ASSERT then confirms it
    // ran, and whileOpening tells when.
    QCoreApplication::processEvents();
    ASSERT_TRUE(requested);
    EXPECT_TRUE(whileOpening);
    settle();

    // The second request opened no second window, took no second lock and showed no message.
    ASSERT_EQ(editWindows().size(), 1);
    frmDictionary* edit = editWindow();
    EXPECT_FALSE(edit->objectEdit().IsReadOnly());
    EXPECT_EQ(lockCount(), QStringLiteral("1"));
    EXPECT_TRUE(m_dialogs.windows().isEmpty()) << m_dialogs.windows().join(u'\n').toStdString();

    // Once open, Edit and View of the same object come back to it.
    edit->hide();
    for (const char* item : {"mnEdit", "mnView"}) {
        orders->menuItem(QLatin1String(item))->trigger();
        settle();
        EXPECT_EQ(editWindows(), QList<frmDictionary*>{edit}) << item;
    }
    // Coming back to the open window takes no further lock.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));
    EXPECT_TRUE(m_dialogs.windows().isEmpty()) << m_dialogs.windows().join(u'\n').toStdString();
}

TEST_F(WindowsTest, AClosedOrderOpenedForEditReleasesItsLockOnClosing)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    // Order З-0001 is the one the business object treats as closed.
    const int closed =
        scalar(QStringLiteral("SELECT ID FROM SalesOrder WHERE Number = 'З-0001'")).toInt();
    ASSERT_GT(closed, 0);
    selectObject(*orders, closed);
    const std::pair<const char*, Qt::Key> ways[] = {{"Ctrl+Q", Qt::Key_Q}, {"Ctrl+W", Qt::Key_W}};
    for (const auto& [how, key] : ways) {
        orders->menuItem(QStringLiteral("mnEdit"))->trigger();
        frmDictionary* edit = editWindow();
        ASSERT_NE(edit, nullptr);
        // The business object makes a closed order read-only after the lock was taken.
        EXPECT_TRUE(edit->objectEdit().IsReadOnly());
        EXPECT_EQ(lockCount(), QStringLiteral("1")) << how;
        activate(*edit);

        // Both keys close without a question, as the window is read-only.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        settle();

        EXPECT_EQ(editWindow(), nullptr) << how;
        // Each way of closing frees the lock, even though the window never allowed changes.
        EXPECT_EQ(lockCount(), QStringLiteral("0")) << how;
    }
}

TEST_F(WindowsTest, SavingAnOrderLineReloadsTheOrdersRowInItsList)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    // The column of the orders list that shows the order's sum, which depends on its lines.
    constexpr int SumColumn = 6;
    const QString before = cell(*orders, 2, SumColumn);
    selectObject(*orders, 2);
    orders->menuItem(QStringLiteral("mnEdit"))->trigger();
    frmDictionary* order = editWindow();
    ASSERT_NE(order, nullptr);
    const int lineId =
        scalar(QStringLiteral("SELECT min(ID) FROM SalesOrderLine WHERE SalesOrder = 2")).toInt();
    ASSERT_GT(lineId, 0);
    // The line is opened through the detail list's edit signal, without selecting a row or using a
    // menu.
    Q_EMIT order->detailList(0)->WantEditObject(Variant(lineId), false);
    const QList<frmDictionary*> windows = editWindows();
    ASSERT_EQ(windows.size(), 2);
    frmDictionary* line = windows[0] == order ? windows[1] : windows[0];
    dataObject(*line)->setValue(QStringLiteral("Quantity"), Variant(1000));
    // The change is flagged explicitly, because the value was set on the data object instead of
    // being typed into a control.
    line->objectEdit().setDataIsChanged(true);

    line->menuItem(QStringLiteral("mnSaveAndClose"))->trigger();
    settle();

    const QString after = cell(*orders, 2, SumColumn);
    // Saving the line reloaded the order's row in the orders list, so its sum changed.
    EXPECT_NE(after, before);
    frmDictionaryList* fresh =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    // A freshly loaded list shows the same sum, so the reloaded row matches the database.
    EXPECT_EQ(after, cell(*fresh, 2, SumColumn));
}

TEST_F(WindowsTest, DeletingAnOrderLineReloadsTheOrdersRowInItsList)
{
    frmDictionaryList* orders =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    constexpr int SumColumn = 6;
    const QString before = cell(*orders, 2, SumColumn);
    selectObject(*orders, 2);
    orders->menuItem(QStringLiteral("mnEdit"))->trigger();
    frmDictionary* order = editWindow();
    ASSERT_NE(order, nullptr);
    // The lines tab must be current for the window's Delete to act on a line.
    order->tabs().setCurrentIndex(1);
    GroupView* lines = order->detailList(0);
    ASSERT_NE(lines, nullptr);
    const QString lineId =
        scalar(QStringLiteral("SELECT min(ID) FROM SalesOrderLine WHERE SalesOrder = 2"));
    // Looks up the line's ID in the detail grid to find the row to make current.
    const int row = lines->grid().findRow(lineId, 1, 1);
    ASSERT_GT(row, 0);
    lines->grid().setRow(row);
    m_dialogs.queueAnswer(vbYes);

    // Delete on the order window, with the lines tab current, deletes the selected line after the
    // queued Yes.
    order->menuItem(QStringLiteral("mnDelete"))->trigger();

    ASSERT_EQ(scalar(QStringLiteral("SELECT count(*) FROM SalesOrderLine WHERE ID = ") + lineId),
              QStringLiteral("0"));
    const QString after = cell(*orders, 2, SumColumn);
    EXPECT_NE(after, before);
    frmDictionaryList* fresh =
        openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    // As with saving a line, deleting one reloads the order's row, and the result matches a fresh
    // load.
    EXPECT_EQ(after, cell(*fresh, 2, SumColumn));
}

TEST_F(WindowsTest, TheCaptionFollowsTheSavedObject)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    list->menuItem(QStringLiteral("mnAdd"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Клиент — новый"));
    activate(*edit);
    lineEdit(*edit, "Name")->setText(QStringLiteral("ООО «Первое имя»"));

    QTest::keyClick(lineEdit(*edit, "Name"), Qt::Key_S, Qt::ControlModifier);

    // After the first save the caption switches from the new-object form to the edit form with the
    // saved name.
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Клиент — изменение: ООО «Первое имя»"));
    // Saved, the new object is edited like any other: it holds its lock.
    EXPECT_EQ(lockCount(), QStringLiteral("1"));
    lineEdit(*edit, "Name")->setText(QStringLiteral("ООО «Второе имя»"));
    QTest::keyClick(lineEdit(*edit, "Name"), Qt::Key_S, Qt::ControlModifier);
    // Each later save updates the caption to the name just saved.
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Клиент — изменение: ООО «Второе имя»"));

    QTest::keyClick(lineEdit(*edit, "Name"), Qt::Key_W, Qt::ControlModifier);
    settle();
    // Closing releases the lock the saved object took over.
    EXPECT_EQ(lockCount(), QStringLiteral("0"));
}

} // namespace
} // namespace kv

namespace kv {
namespace {

/// The same windows on PostgreSQL, with the other session in a process of its own.
class WindowsOnPostgresTest : public WindowsTest
{
protected:
    // gtest runs SetUp only after the constructor, so the engine set here is the one the fixture's
    // SetUp uses.
    WindowsOnPostgresTest() { m_engine = testing::TempDatabase::Engine::PostgreSQL; }

    /// Runs SQL in a psql process of its own and returns what it printed.
    QString otherProcess(const QString& sql)
    {
        QProcess psql;
        // -X skips the startup file, -q drops notices, -t and -A print bare unaligned values, and
        // ON_ERROR_STOP=1 makes an SQL error give a nonzero exit code.
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-t"),
                    QStringLiteral("-A"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-d"), m_database->connectionString(), QStringLiteral("-c"),
                    sql});
        // Waits up to 30 seconds for psql to finish. A timeout fails the test but still returns
        // what was printed.
        EXPECT_TRUE(psql.waitForFinished(30000));
        EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
        // A one-value query yields just the value, for example "Customer:3" or "0".
        return QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
    }
};

TEST_F(WindowsOnPostgresTest, AnotherProcessesLockOpensTheObjectReadOnly)
{
    // PostgreSQL identifiers are quoted to keep their mixed case. Both inserts run in one psql
    // command, committed before the list opens.
    otherProcess(QStringLiteral("INSERT INTO \"UserInfo\" (\"ID\", \"Login\", \"Enabled\", "
                                "\"AuditEnabled\") VALUES (7, 'Manager', 1, 1); INSERT INTO "
                                "\"ObjectLock\" (\"ClassName\", \"ObjectID\", \"UserID\", "
                                "\"Comments\", \"Type\") VALUES ('Customer', 2, 7, 'Клиент', 1)"));
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    selectObject(*list, 2);
    QString shown;
    captureError(shown);

    list->menuItem(QStringLiteral("mnEdit"))->trigger();

    EXPECT_EQ(shown, QStringLiteral("Этот объект редактирует другой пользователь: Manager"));
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->objectEdit().IsReadOnly());
    EXPECT_FALSE(edit->menuItem(QStringLiteral("mnSave"))->isEnabled());
}

TEST_F(WindowsOnPostgresTest, ASaveReloadsItsRowWhileAnotherProcessSeesTheLock)
{
    frmDictionaryList* list = openList(QStringLiteral("CustomerList"), QStringLiteral("Customer"));
    selectObject(*list, 3);
    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    // The edit's lock is committed, so a separate process already sees it.
    EXPECT_EQ(otherProcess(QStringLiteral("SELECT \"ClassName\" || ':' || \"ObjectID\" FROM "
                                          "\"ObjectLock\"")),
              QStringLiteral("Customer:3"));
    // A change committed by another process stays out of the list, unless the save reloads more
    // than its own row.
    otherProcess(QStringLiteral("UPDATE \"Customer\" SET \"City\" = 'Сызрань' WHERE \"ID\" = 2"));
    activate(*edit);
    lineEdit(*edit, "City")->setText(QStringLiteral("Казань"));

    QTest::keyClick(lineEdit(*edit, "City"), Qt::Key_R, Qt::ControlModifier);
    settle();

    EXPECT_EQ(cell(*list, 3, 3), QStringLiteral("Казань"));
    EXPECT_EQ(cell(*list, 2, 3), QStringLiteral("Самара"));
    // The save-and-close committed the new city and released the lock, as seen from outside.
    EXPECT_EQ(otherProcess(QStringLiteral("SELECT count(*) FROM \"ObjectLock\"")),
              QStringLiteral("0"));
    EXPECT_EQ(otherProcess(QStringLiteral("SELECT \"City\" FROM \"Customer\" WHERE \"ID\" = 3")),
              QStringLiteral("Казань"));
}

} // namespace
} // namespace kv
