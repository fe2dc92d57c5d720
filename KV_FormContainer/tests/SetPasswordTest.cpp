/*
 * Tests the set-password menu item of the user list and of the user edit window. SetUp adds user 7
 * with the login Manager and no password. The tests check that the item appears only for the
 * UserInfo class, is enabled only when a user row is selected, refuses a repeat that does not
 * match, and stores a password that LoginProcedure then accepts. They also check that a user added
 * through the list gets the item only after its first save. popUp raises the grid's pop-up
 * request, which is what updates the item's enabled state, and then hides the menu.
 */
#include "WindowsFixture.h"

#include <Common.h>
#include <FlexGrid.h>
#include <GroupView.h>
#include <LoginProcedure.h>
#include <ObjectEdit.h>
#include <SystemTables.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>
#include <frmSetPassword.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace kv {
namespace {

using testing::WindowsFixture;

class SetPasswordTest : public WindowsFixture
{
protected:
    void SetUp() override
    {
        // The fixture must run first because it creates the database that the parameter read and
        // the insert use.
        WindowsFixture::SetUp();
        // MinPasswordLength and the other parameters the program reads at its start.
        SystemTables::CheckAndReadSystemParameters();
        // The user is added with no password hash, so a log-in can succeed only after a password
        // is set.
        execute(QStringLiteral("INSERT INTO UserInfo (ID, Login, Enabled, AuditEnabled) "
                               "VALUES (7, 'Manager', 1, 1)"));
    }

    static void selectObject(frmDictionaryList& list, int id)
    {
        const int row = rowOf(list, id);
        ASSERT_GT(row, 0) << id;
        list.groupView().grid().setRow(row);
    }

    static void popUp(frmDictionaryList& list, EGroupViewPopupObject place)
    {
        int shift = 0;
        double x = 100;
        double y = 100;
        // The shift and coordinates are fixed values; only the place tells the list what was
        // clicked.
        Q_EMIT list.groupView().WantPopupMenu(shift, x, y, place);
        // The menu is hidden so it does not stay open between calls.
        list.actionMenu().hide();
    }

    /// The next set-password window gets first and second typed in and OK pressed.
    void typeInNextWindow(const QString& first, const QString& second)
    {
        m_dialogs.queueWindow([first, second](QWidget& window) {
            // A reference dynamic_cast throws std::bad_cast if the next window is not a
            // set-password window.
            auto& dialog = dynamic_cast<frmSetPassword&>(window);
            dialog.passwordBox()->setText(first);
            dialog.repeatBox()->setText(second);
            dialog.cmdOK_Click();
            // The dialog's result shows whether OK was accepted or refused.
            return dialog.result();
        });
    }

    static bool logsIn(const QString& login, const QString& password)
    {
        // Errors from a failed log-in are cleared so they do not carry into later checks.
        LoginProcedure procedure(false, FreeLogin);
        const bool done = procedure.cmdOK_Click(login, false, password);
        Common::ClearErrorCollection();
        return done;
    }

    QString storedHash(int id)
    {
        // scalar returns an empty string for a NULL hash, so empty means no password is set.
        return scalar(QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE ID = %1").arg(id));
    }
};

TEST_F(SetPasswordTest, TheItemIsOfferedForUsersOnly)
{
    const struct
    {
        const char* view;
        const char* className;
        int id;
        bool offered;
    } cases[] = {{"CustomerList", "Customer", 2, false}, {"UserList", "UserInfo", 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        frmDictionaryList* list = openList(QLatin1String(c.view), QLatin1String(c.className));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->menuItem(QStringLiteral("mnSetPassword"))->isVisible(), c.offered);
        EXPECT_EQ(list->menuItem(QStringLiteral("mnSetPassword"))->text(),
                  QStringLiteral("Задать пароль..."));

        selectObject(*list, c.id);
        list->menuItem(QStringLiteral("mnEdit"))->trigger();
        frmDictionary* edit = editWindow();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->menuItem(QStringLiteral("mnSetPassword"))->isVisible(), c.offered);
        EXPECT_EQ(edit->menuItem(QStringLiteral("mnSetPassword"))->text(),
                  QStringLiteral("Задать пароль..."));
        // The edit window is closed and deleted before the next case, so editWindow finds only the
        // new one.
        edit->close();
        settle();
    }
}

TEST_F(SetPasswordTest, TheListItemNeedsASelectedRow)
{
    frmDictionaryList* list = openList(QStringLiteral("UserList"), QStringLiteral("UserInfo"));
    ASSERT_NE(list, nullptr);
    QAction* item = list->menuItem(QStringLiteral("mnSetPassword"));
    selectObject(*list, 7);
    // A pop-up over the grid with a user selected enables the item, and a pop-up over an empty row
    // disables it.
    popUp(*list, GridHit);
    EXPECT_TRUE(item->isEnabled());
    popUp(*list, EmptyRowHit);
    EXPECT_FALSE(item->isEnabled());

    // The header row is current, as in an empty list: no user, and choosing does nothing.
    list->groupView().grid().setRow(0);
    popUp(*list, GridHit);
    EXPECT_FALSE(item->isEnabled());
    // A disabled QAction ignores trigger, so no window may appear.
    item->trigger();
    EXPECT_TRUE(m_dialogs.windows().isEmpty()) << m_dialogs.windows().join(u'\n').toStdString();
}

TEST_F(SetPasswordTest, ThePasswordTypedTwiceInTheListLetsTheUserLogIn)
{
    frmDictionaryList* list = openList(QStringLiteral("UserList"), QStringLiteral("UserInfo"));
    ASSERT_NE(list, nullptr);
    selectObject(*list, 7);
    popUp(*list, GridHit);
    // A mistyped repeat is refused and the window stays for a second try.
    m_dialogs.queueWindow([](QWidget& window) {
        auto& dialog = dynamic_cast<frmSetPassword&>(window);
        // The first OK, with a mismatched repeat, is refused and leaves the window open, so the
        // second OK in the same callback gives the matching repeat.
        for (const char* repeat : {"new-pass-x", "new-pass-1"}) {
            dialog.passwordBox()->setText(QStringLiteral("new-pass-1"));
            dialog.repeatBox()->setText(QLatin1String(repeat));
            dialog.cmdOK_Click();
        }
        return dialog.result();
    });

    list->menuItem(QStringLiteral("mnSetPassword"))->trigger();

    const QStringList shown = m_dialogs.windows();
    ASSERT_FALSE(shown.isEmpty());
    // The window's caption names the user's login in angle brackets.
    EXPECT_TRUE(shown.first().contains(QStringLiteral("<Manager>")))
        << shown.join(u'\n').toStdString();
    // Only the password from the accepted try must work.
    EXPECT_FALSE(logsIn(QStringLiteral("Manager"), QStringLiteral("new-pass-x")));
    EXPECT_TRUE(logsIn(QStringLiteral("Manager"), QStringLiteral("new-pass-1")));
}

TEST_F(SetPasswordTest, AUserAddedInTheListGetsAPasswordFromItsWindowAfterTheFirstSave)
{
    frmDictionaryList* list = openList(QStringLiteral("UserList"), QStringLiteral("UserInfo"));
    ASSERT_NE(list, nullptr);
    list->menuItem(QStringLiteral("mnAdd"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    QAction* item = edit->menuItem(QStringLiteral("mnSetPassword"));
    // The item is hidden while the new user is not yet saved.
    EXPECT_FALSE(item->isVisible());
    auto* login = qobject_cast<QLineEdit*>(edit->objectEdit().control(QStringLiteral("Login")));
    ASSERT_NE(login, nullptr);
    login->setText(QStringLiteral("Newcomer"));

    edit->menuItem(QStringLiteral("mnSave"))->trigger();

    // Saving assigns the new user an ID, which must be above the preset user 7.
    const int id = edit->ID().toLong();
    ASSERT_GT(id, 7);
    EXPECT_TRUE(item->isVisible());
    // Saving alone must not store a password hash.
    EXPECT_TRUE(storedHash(id).isEmpty());
    typeInNextWindow(QStringLiteral("first-pass"), QStringLiteral("first-pass"));

    item->trigger();

    EXPECT_FALSE(storedHash(id).isEmpty());
    EXPECT_TRUE(logsIn(QStringLiteral("Newcomer"), QStringLiteral("first-pass")));
}

} // namespace
} // namespace kv
