/*
 * Tests the frmLogin window on top of LoginProcedure: captions, rows and size in login and change
 * mode, locking of the name box with F4 and F6, the starting name and focus taken from the stored
 * last login, the notice label, and the OK, Cancel and Escape results. It also covers changing a
 * password and names and passwords from hostileStrings. The fixture helpers build a fresh
 * procedure and form on each open, find child widgets by object name, and send keys to the
 * password box. The suite runs on SQLite only.
 */
#include "SecurityFixture.h"

#include <Common.h>
#include <LoginProcedure.h>
#include <PasswordHash.h>
#include <Twips.h>
#include <UserSettings.h>
#include <frmLogin.h>

#include <HostileStrings.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace kv::testing {
namespace {

class frmLoginTest : public SecurityFixture
{
protected:
    // The form is built on the procedure, so the procedure is created first and the form after it.
    frmLogin& open(bool changeMode, TUserAuthentication mode = FreeLogin)
    {
        procedure = std::make_unique<LoginProcedure>(changeMode, mode);
        form = std::make_unique<frmLogin>(*procedure);
        return *form;
    }
    QLineEdit* box(const char* name) const
    {
        // Finds a box by object name; findChild returns nullptr when no child has that name.
        return form->findChild<QLineEdit*>(QLatin1String(name));
    }
    QString label(int row) const
    {
        // Row 0 is the login, 1 the password, 2 the new password and 3 its repetition.
        return form->findChild<QLabel*>(QStringLiteral("lblLabels_") + QString::number(row))
            ->text();
    }
    void press(int key)
    {
        // Keys always go to txtPassword, whatever has the focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box("txtPassword"), &event);
    }
    // Sets the text directly, without key events.
    void type(const char* name, const QString& text) { box(name)->setText(text); }
    void click(const char* button)
    {
        form->findChild<QPushButton*>(QLatin1String(button))->click();
    }

    std::unique_ptr<LoginProcedure> procedure;
    std::unique_ptr<frmLogin> form;
};

TEST_P(frmLoginTest, CaptionsAndRowsFollowTheMode)
{
    const struct
    {
        bool changeMode;
        const char* caption;
        const char* password;
        bool newRow;
        int height;
    } cases[] = {{false, "Login", "&Password:", false, 930},
                 {true, "Change password", "&Old password:", true, 1710}};
    addUser(QStringLiteral("anna"), QStringLiteral("Secret-123"));
    // A stored last login other than Administrator keeps the first-password notice away, so the
    // heights below are those of the plain window.
    UserSettings::save(QStringLiteral("SecurityTests"), QStringLiteral("System"),
                       QStringLiteral("Last user login"), QStringLiteral("anna"));
    for (const auto& c : cases) {
        open(c.changeMode);
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(label(0), "&Login:");
        EXPECT_EQ(label(1), c.password);
        EXPECT_EQ(!box("txtNewPassword")->isHidden(), c.newRow) << c.caption;
        EXPECT_EQ(!box("txtRepeatPassword")->isHidden(), c.newRow) << c.caption;
        EXPECT_EQ(box("txtRepeatPassword")->echoMode(), QLineEdit::Password);
        // 5550 twips wide; 930 twips high in login mode and 1710 twips in change mode, where the
        // two new-password rows show.
        EXPECT_EQ(form->size(), QSize(twipsToPixelsX(5550), twipsToPixelsY(c.height)));
        EXPECT_EQ(box("txtPassword")->echoMode(), QLineEdit::Password);
        // Passwords take at most 20 characters, login names at most 50.
        EXPECT_EQ(box("txtPassword")->maxLength(), 20);
        EXPECT_EQ(box("txtUserName")->maxLength(), 50);
    }
    // Checked on the change-mode form the loop left open.
    EXPECT_EQ(label(2), "&New password:");
    EXPECT_EQ(label(3), text("FormSetPasswordCaptionRepeat"));
}

TEST_P(frmLoginTest, TheNameBoxUnlocksOnF4WhereTheModeAllowsIt)
{
    const struct
    {
        bool changeMode;
        TUserAuthentication mode;
        bool lockedOnLoad;
        bool lockedAfterF4;
    } cases[] = {{false, FreeLogin, false, false},
                 {false, FreeLoginByKey, true, false},
                 {false, WindowsLogin, true, true},
                 {true, FreeLogin, true, true}};
    for (const auto& c : cases) {
        open(c.changeMode, c.mode);
        EXPECT_EQ(form->isUserNameLocked(), c.lockedOnLoad) << c.mode << c.changeMode;
        EXPECT_EQ(box("txtUserName")->isReadOnly(), c.lockedOnLoad);
        press(Qt::Key_F6);
        EXPECT_EQ(form->isUserNameLocked(), c.lockedOnLoad) << "F6 changes nothing";
        press(Qt::Key_F4);
        EXPECT_EQ(form->isUserNameLocked(), c.lockedAfterF4) << c.mode << c.changeMode;
        EXPECT_EQ(box("txtUserName")->isReadOnly(), c.lockedAfterF4);
    }
    // This metadata names no data source: F6 says in words that there is nothing to set.
    EXPECT_TRUE(shownMessages.isEmpty()) << shownMessages.join(u'|').toStdString();
    // F6 opens one message box per case, four in all, and no data-source window.
    ASSERT_EQ(dialogs.messages().size(), qsizetype(std::size(cases)));
    for (const auto& message : dialogs.messages())
        EXPECT_EQ(message.text, text("MessageNoDataSourceLogins"));
    EXPECT_FALSE(dialogs.windows().contains(text("FormDBAccessCaption")));
}

TEST_P(frmLoginTest, TheNameStartsWithTheLastUserLogin)
{
    open(false);
    // With no stored last login the name starts as "Administrator".
    EXPECT_EQ(box("txtUserName")->text(), "Administrator");
    UserSettings::save(QStringLiteral("SecurityTests"), QStringLiteral("System"),
                       QStringLiteral("Last user login"), QStringLiteral("anna"));
    open(false);
    EXPECT_EQ(box("txtUserName")->text(), "anna");
}

TEST_P(frmLoginTest, AGivenNameSendsTheTypingToThePasswordBox)
{
    // Typing the password into the name box would show it in clear text.
    const struct
    {
        const char* lastLogin;
        TUserAuthentication mode;
        const char* focused;
    } cases[] = {{"anna", FreeLogin, "txtPassword"},
                 {"", FreeLogin, "txtUserName"},
                 {"anna", FreeLoginByKey, "txtPassword"}};
    for (const auto& c : cases) {
        UserSettings::save(QStringLiteral("SecurityTests"), QStringLiteral("System"),
                           QStringLiteral("Last user login"), QString::fromUtf8(c.lastLogin));
        open(false, c.mode);
        // The form must be shown and events processed before it has a focus widget.
        form->show();
        QApplication::processEvents();
        ASSERT_NE(form->focusWidget(), nullptr);
        EXPECT_EQ(form->focusWidget()->objectName(), c.focused) << c.lastLogin;
        form->hide();
    }
}

TEST_P(frmLoginTest, ANoticeSaysWhyTheWindowAsks)
{
    addUser(QStringLiteral("anna"), QStringLiteral("Secret-123"));
    const QString firstPassword = text("MessageFirstPassword");
    const QString locked = text("MessageSessionLocked");
    ASSERT_FALSE(firstPassword.isEmpty());
    ASSERT_FALSE(locked.isEmpty());
    const struct
    {
        const char* lastLogin;
        bool changeMode;
        bool sessionLocked;
        QString notice;
    } cases[] = {{"Administrator", false, false, firstPassword},
                 {"anna", false, false, QString()},
                 {"Administrator", true, false, QString()},
                 {"anna", false, true, locked}};
    for (const auto& c : cases) {
        UserSettings::save(QStringLiteral("SecurityTests"), QStringLiteral("System"),
                           QStringLiteral("Last user login"), QString::fromUtf8(c.lastLogin));
        // Session locking has to be set before the form is built, which open() cannot do, so both
        // are made here.
        procedure = std::make_unique<LoginProcedure>(c.changeMode, FreeLogin);
        procedure->setSessionLocked(c.sessionLocked);
        form = std::make_unique<frmLogin>(*procedure);
        const auto* notice = form->findChild<QLabel*>(QStringLiteral("lblNotice"));
        EXPECT_EQ(notice->text(), c.notice) << c.lastLogin << c.changeMode;
        EXPECT_EQ(!notice->isHidden(), !c.notice.isEmpty());
        // The window grows by the notice's room, so the fields keep theirs.
        EXPECT_EQ(form->height() > twipsToPixelsY(c.changeMode ? 1710 : 930), !c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            // The notice fits inside the window and is tall enough for its wrapped text.
            EXPECT_LE(notice->geometry().bottom(), form->height());
            EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
        }
    }
}

TEST_P(frmLoginTest, OkHidesTheWindowOnlyForAnAcceptedLogin)
{
    addUser(QStringLiteral("anna"), QStringLiteral("Secret-123"));
    open(false);
    type("txtUserName", QStringLiteral("anna"));
    type("txtPassword", QStringLiteral("wrong-one"));
    click("cmdOK");
    // A wrong password leaves the window unaccepted and shows exactly the invalid-password
    // message.
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_FALSE(procedure->OperationSucceeded());
    EXPECT_EQ(shownMessages, QStringList({text("ErrorMessageInvalidPassword")}));

    type("txtPassword", QStringLiteral("Secret-123"));
    click("cmdOK");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(procedure->OperationSucceeded());
    EXPECT_EQ(procedure->Login(), "anna");
}

TEST_P(frmLoginTest, CancelAndEscapeCancel)
{
    // A fresh dialog reads as rejected; the result starts out as something else so that
    // the test sees what Cancel and Escape do.
    for (const bool escape : {false, true}) {
        open(false);
        form->setResult(QDialog::Accepted);
        if (escape)
            press(Qt::Key_Escape);
        else
            click("cmdCancel");
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(procedure->OperationSucceeded());
    }
}

TEST_P(frmLoginTest, AChangedPasswordBecomesThePasswordOfTheWindow)
{
    addUser(QStringLiteral("anna"), QStringLiteral("Secret-123"));
    actAs(QStringLiteral("anna"));
    open(true);
    type("txtPassword", QStringLiteral("Secret-123"));
    type("txtNewPassword", QStringLiteral("Better-456"));
    type("txtRepeatPassword", QStringLiteral("Better-456"));
    click("cmdOK");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // After the change the password box holds the new password, and the procedure now has a hash.
    EXPECT_EQ(box("txtPassword")->text(), "Better-456");
    EXPECT_FALSE(procedure->PasswordHash().isEmpty());
}

TEST_P(frmLoginTest, ANewPasswordTypedDifferentlyTwiceKeepsTheWindowOpen)
{
    addUser(QStringLiteral("anna"), QStringLiteral("Secret-123"));
    actAs(QStringLiteral("anna"));
    open(true);
    // Rejected is set first, so a wrong result from OK would show in the check below.
    form->setResult(QDialog::Rejected);
    type("txtPassword", QStringLiteral("Secret-123"));
    type("txtNewPassword", QStringLiteral("Better-456"));
    type("txtRepeatPassword", QStringLiteral("Better-465"));

    click("cmdOK");

    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(procedure->OperationSucceeded());
    EXPECT_EQ(shownMessages, QStringList{text("MessagePasswordsDoNotMatch")});
    // Only the two new-password boxes are emptied; the old password stays.
    EXPECT_TRUE(box("txtNewPassword")->text().isEmpty());
    EXPECT_TRUE(box("txtRepeatPassword")->text().isEmpty());
    EXPECT_EQ(box("txtPassword")->text(), "Secret-123");
}

TEST_P(frmLoginTest, HostileNamesAndPasswordsAreTakenVerbatimOrRefusedWithAMessage)
{
    // Counts users so the test can confirm that a refused login adds no row.
    int users = count(QStringLiteral("SELECT ID FROM UserInfo"));
    for (const QString& hostile : kv::testing::hostileStrings()) {
        SCOPED_TRACE(hostile.left(30).toStdString());
        // As a name nobody has: refused with one message, nothing written but the event.
        shownMessages.clear();
        open(false);
        type("txtUserName", hostile);
        type("txtPassword", hostile);
        click("cmdOK");
        EXPECT_FALSE(procedure->OperationSucceeded());
        ASSERT_EQ(shownMessages.size(), 1);
        EXPECT_FALSE(shownMessages[0].trimmed().isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT ID FROM UserInfo")), users);

        // As the name and password of a user: accepted as typed, where the boxes take them.
        const QString password = hostile.left(PasswordHash::MaxLength);
        // Longer than the name box's 50 characters: the box would cut the name, so it is not tried
        // as a user.
        if (hostile.size() > 50)
            continue;
        addUser(hostile, password);
        ++users;
        shownMessages.clear();
        open(false);
        type("txtUserName", hostile);
        type("txtPassword", password);
        click("cmdOK");
        EXPECT_TRUE(procedure->OperationSucceeded()) << shownMessages.join(u'|').toStdString();
        // The login comes back exactly as typed.
        EXPECT_EQ(procedure->Login(), hostile);
    }
}

// Instantiated for SQLite only.
INSTANTIATE_TEST_SUITE_P(SQLite, frmLoginTest, ::testing::Values(Engine::SQLite), engineName);

} // namespace
} // namespace kv::testing
