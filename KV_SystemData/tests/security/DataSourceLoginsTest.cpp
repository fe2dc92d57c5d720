// Data-source logins where no keyring runs: the scramble, the login table and its
// settings, the logins dialog, and the named data sources of the data service.

#include "DataSourceFixture.h"

#include <Common.h>
#include <DataService.h>
#include <DataSourceLogins.h>
#include <DataSourceScramble.h>
#include <LoginProcedure.h>
#include <MetaData.h>
#include <Recordset.h>
#include <TempDatabase.h>
#include <Twips.h>
#include <frmChangeDBLogin.h>
#include <frmLogin.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace kv::testing {
namespace {

// The event is delivered synchronously to the widget itself, so its handlers have run when the
// call returns; no key release follows.
void press(QWidget* target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

/// No session bus: whatever the machine runs, these tests never reach a keyring.
class NoKeyring
{
public:
    // The session bus is pointed at a socket path that does not exist, so any attempt to reach a
    // keyring fails to connect. The class has no destructor, so the variable stays set for the
    // rest of the process.
    NoKeyring() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-no-bus"); }
};

// Archive gets its own temporary SQLite database and Reports keeps no connection string, so the
// two rows behave differently when a connection is checked.
class DataSourceLoginsTest : public DataSourceFixture
{
protected:
    void SetUp() override
    {
        DataSourceFixture::SetUp();
        // The base SetUp may skip the test or fail fatally; without this return the steps below
        // would run on a fixture that was never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        archive = std::make_unique<TempDatabase>(Engine::SQLite);
        // Archive's connection is separate from the main database. The test at the end of this
        // suite relies on that separation, as does the successful check of row 0.
        dataService->setConnectionString(QStringLiteral("Archive"), archive->connectionString());
    }

    frmChangeDBLogin& openDialog()
    {
        // Each call builds a fresh dialog and destroys the previous one. Form_Load fills the grid
        // from the login table before the window is shown.
        dialog = std::make_unique<frmChangeDBLogin>();
        dialog->Form_Load();
        dialog->show();
        return *dialog;
    }
    /// Clicks a cell as the user does: it becomes current and the box covers it.
    QLineEdit& editCell(int row, int column)
    {
        // Making the cell current is enough to place the edit box over it; the test of the box's
        // position checks this.
        dialog->grid()->setCurrentCell(row, column);
        return *dialog->txtWrapper();
    }
    // This assumes the grid has an item in that cell; an empty cell with no item would be
    // dereferenced as null.
    QString cell(int row, int column) const { return dialog->grid()->item(row, column)->text(); }

    NoKeyring noKeyring;
    std::unique_ptr<TempDatabase> archive;
    std::unique_ptr<frmChangeDBLogin> dialog;
};

TEST_P(DataSourceLoginsTest, ScrambleShiftsEveryCharacterAndRefusesWhatItCannotShift)
{
    // Every character moves one code up: A becomes B, d becomes e, and so on, down to ? becoming
    // @.
    EXPECT_EQ(DataSourceScramble::scramble(QStringLiteral("Admin?")), QStringLiteral("Benjo@"));
    // The round trip must hold for Cyrillic text, punctuation and a null string alike.
    for (const QString& text : {QStringLiteral("Пётр Ильич"), QStringLiteral("a.b/c%"), QString()})
        EXPECT_EQ(DataSourceScramble::unscramble(DataSourceScramble::scramble(text)), text);

    const struct
    {
        const char* text;
        const char* why;
    } refused[] = {
        {"Юля", "я is the last code of the page"},
        {"a—b", "the em dash would move onto a code the page does not hold"},
        {"日本", "the page cannot hold it at all"},
    };
    for (const auto& c : refused) {
        const Error e = errorOf([&] { DataSourceScramble::scramble(QString::fromUtf8(c.text)); });
        // Only the start of the description is compared, so the message may carry more detail
        // after the fixed text.
        EXPECT_TRUE(e.description().startsWith(text("ErrorMessageCharacterCannotBeScrambled")))
            << c.why << ": " << e.description().toStdString();
    }
}

TEST_P(DataSourceLoginsTest, LoginsLiveScrambledUnderTheScrambledNameAndReadBack)
{
    // The login is written straight into the settings file, as an older installation would have
    // left it.
    saveSetting(QStringLiteral("%%%100.Bsdijwf"), QStringLiteral("jwbo")); // "Archive": "ivan"
    QString login;
    QString password = QStringLiteral("stale");
    Common::GetDataSourceLogin(QStringLiteral("Archive"), login, password);
    EXPECT_EQ(login, QStringLiteral("ivan"));
    // The password starts as "stale", which shows that the call overwrites it with an empty string
    // when nothing is stored.
    EXPECT_EQ(password, QString());

    // Row 1 is Reports, the second CheckConnection in the metadata.
    DataSourceLogins::setLogin(1, QStringLiteral("пётр"));
    DataSourceLogins::Save();
    EXPECT_EQ(setting(QStringLiteral("%%%100.Sfqpsut")), // "Reports"
              DataSourceScramble::scramble(QStringLiteral("пётр")));
}

TEST_P(DataSourceLoginsTest, AnUnshiftableLoginStoresNothing)
{
    DataSourceLogins::Load();
    DataSourceLogins::setLogin(0, QStringLiteral("ok"));
    DataSourceLogins::setLogin(1, QStringLiteral("Юля"));
    EXPECT_THROW(DataSourceLogins::Save(), Error);
    // Row 0 held a valid login, yet its key stays empty: Save writes nothing once any row fails to
    // scramble.
    EXPECT_EQ(setting(QStringLiteral("%%%100.Bsdijwf")), QString());
}

TEST_P(DataSourceLoginsTest, WithoutKeyringPasswordsLastForTheSessionAndNothingSecretIsWritten)
{
    DataSourceLogins::Load();
    EXPECT_TRUE(DataSourceLogins::passwordsAreSessionOnly());
    DataSourceLogins::setPassword(0, QStringLiteral("s3cret"));
    DataSourceLogins::Save();
    const QByteArray file = settingsFile();
    EXPECT_FALSE(file.contains("s3cret"));
    EXPECT_FALSE(file.contains(DataSourceScramble::scramble(QStringLiteral("s3cret")).toUtf8()));
    // No key of the "200." form appears; that is the form an older stored password takes, as the
    // next test shows.
    EXPECT_FALSE(file.contains("200."));

    // Loading again keeps the session password in memory rather than clearing it.
    DataSourceLogins::Load();
    EXPECT_EQ(DataSourceLogins::find(QStringLiteral("Archive"))->password,
              QStringLiteral("s3cret"));
}

TEST_P(DataSourceLoginsTest, AnOldScrambledPasswordIsReadAndKeptWhileNoKeyringTakesIt)
{
    const QString key = QStringLiteral("%%%200.Sfqpsut");
    saveSetting(key, DataSourceScramble::scramble(QStringLiteral("old")));
    QString login;
    QString password;
    Common::GetDataSourceLogin(QStringLiteral("Reports"), login, password);
    EXPECT_EQ(password, QStringLiteral("old"));
    // The old value stays in the settings file, because there is no keyring to move it into.
    EXPECT_EQ(setting(key), DataSourceScramble::scramble(QStringLiteral("old")));
}

TEST_P(DataSourceLoginsTest, ANameNotAmongTheDataSourcesIsNotFound)
{
    QString login;
    QString password;
    // Names match exactly, so a different case and an empty name both fail.
    for (const char* name : {"Nope", "archive", ""}) {
        const Error e = errorOf(
            [&] { Common::GetDataSourceLogin(QString::fromLatin1(name), login, password); });
        EXPECT_EQ(e.description(), text("ErrorMessageLoginNotFound")) << name;
        EXPECT_EQ(e.source(), QStringLiteral("Common::GetDataSourceLogin"));
    }
}

TEST_P(DataSourceLoginsTest, DialogShowsOneRowPerDataSourceWithMaskedPasswords)
{
    DataSourceLogins::Load();
    // The password is set before the dialog opens, so the grid shows it already masked.
    DataSourceLogins::setPassword(1, QStringLiteral("pw"));
    DataSourceLogins::Save();
    // This is written after Save, so only the dialog's own reload sees the login for row 0.
    saveSetting(QStringLiteral("%%%100.Bsdijwf"), QStringLiteral("jwbo"));
    openDialog();
    QTableWidget* grid = dialog->grid();
    EXPECT_EQ(dialog->windowTitle(), text("FormDBAccessCaption"));
    ASSERT_EQ(grid->rowCount(), 2);
    // The hidden column 3 holds the plain password, and column 2 shows the mask.
    EXPECT_TRUE(grid->isColumnHidden(3));
    EXPECT_EQ(cell(0, 0), QStringLiteral("Archive"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("ivan"));
    // The two-character password shows as five stars, so the length of the mask does not follow
    // the password's length.
    EXPECT_EQ(cell(1, 2), QStringLiteral("*****"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("pw"));
    auto* notice = dialog->findChild<QLabel*>(QStringLiteral("lblNotice"));
    // The notice is shown because, without a keyring, passwords last only for the session.
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), text("MessagePasswordsForThisSessionOnly"));
}

// With KV_SCREENSHOT_DIR set the picture is saved there (the documentation's comes from it).
TEST_P(DataSourceLoginsTest, DialogRendersAtItsSizeWithTheSessionNotice)
{
    saveSetting(QStringLiteral("%%%100.Bsdijwf"), QStringLiteral("jwbo"));
    openDialog();
    editCell(1, 1).setText(QStringLiteral("reports"));
    // Enter stores the login of row 1 before the box moves on to the password cell.
    press(dialog->txtWrapper(), Qt::Key_Return);
    // The password is typed but not confirmed, so the picture shows the box over that cell.
    editCell(1, 2).setText(QStringLiteral("secret"));
    const QImage picture = dialog->grab().toImage();
    // Dividing by the device pixel ratio gives the logical size, which is what the twips
    // conversions return on a high-density screen.
    const QSize size = picture.size() / picture.devicePixelRatio();
    EXPECT_EQ(size.width(), twipsToPixelsX(5730));
    EXPECT_GT(size.height(), twipsToPixelsY(1695)) << "the notice adds its lines";
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/db-logins.png")));
    }
}

TEST_P(DataSourceLoginsTest, TheBoxCoversTheCurrentCellAndStoresOnEnterOrLeavingIt)
{
    openDialog();
    QLineEdit& box = editCell(0, 1);
    ASSERT_TRUE(box.isVisible());
    const QTableWidget* grid = dialog->grid();
    const QRect cellRect = grid->visualRect(grid->model()->index(0, 1));
    const QPoint cellInForm = grid->viewport()->mapTo(dialog.get(), cellRect.topLeft());
    // A tolerance of 2 pixels allows for frame offsets between the viewport and the form.
    EXPECT_NEAR(box.x(), cellInForm.x(), 2);
    EXPECT_NEAR(box.y(), cellInForm.y(), 2);
    EXPECT_EQ(box.height(), cellRect.height());
    // The login column shows its text as typed; only the password column masks it.
    EXPECT_EQ(box.echoMode(), QLineEdit::Normal);

    box.setText(QStringLiteral("ivan"));
    press(&box, Qt::Key_Return);
    // Enter hides the box and writes the text both to the grid and to the in-memory table.
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(dialog->isVisible()) << "Enter in the box must not press OK";
    EXPECT_EQ(cell(0, 1), QStringLiteral("ivan"));
    EXPECT_EQ(DataSourceLogins::row(0).login, QStringLiteral("ivan"));

    editCell(0, 2).setText(QStringLiteral("typed"));
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    press(&box, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "Escape in the box must not cancel the dialog";
    // Escape drops the typed password, so the table's password stays empty.
    EXPECT_EQ(DataSourceLogins::row(0).password, QString());

    editCell(1, 2).setText(QStringLiteral("pw"));
    // Moving the current cell away from the password cell stores what was typed in it.
    editCell(1, 1);
    EXPECT_EQ(DataSourceLogins::row(1).password, QStringLiteral("pw"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("pw"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("*****"));
    // The box is emptied for the Login cell, because row 1 has no login yet.
    EXPECT_EQ(box.text(), QString()) << "the Login cell shows its own text";
}

TEST_P(DataSourceLoginsTest, CheckStoresTheLoginsEvenWhenTheDialogIsThenCancelled)
{
    openDialog();
    editCell(0, 1).setText(QStringLiteral("ivan"));
    // Check works on the current row, which is row 0 (Archive) here, and saves the logins before
    // it connects.
    dialog->cmdCheck_Click();
    ASSERT_FALSE(shownMessages.isEmpty());
    EXPECT_EQ(shownMessages.last(), text("MessageConnectionIsOK") + QStringLiteral("Archive"));
    dialog->CancelButton_Click();
    // The stored value is the scrambled login (see the comment in the earlier test), and Cancel
    // does not undo it.
    EXPECT_EQ(setting(QStringLiteral("%%%100.Bsdijwf")), QStringLiteral("jwbo"));
}

TEST_P(DataSourceLoginsTest, CancelKeepsEditsInMemoryOnlyAndOKStoresThem)
{
    openDialog();
    QLineEdit& box = editCell(1, 1);
    box.setText(QStringLiteral("x"));
    press(&box, Qt::Key_Return);
    dialog->CancelButton_Click();
    EXPECT_EQ(setting(QStringLiteral("%%%100.Sfqpsut")), QString());
    // Cancel writes nothing to the settings, but the in-memory table keeps the edit until the
    // dialog reloads it.
    EXPECT_EQ(DataSourceLogins::row(1).login, QStringLiteral("x"));

    openDialog();
    EXPECT_EQ(cell(1, 1), QString()) << "opening reloads the table";
    editCell(1, 1).setText(QStringLiteral("y"));
    dialog->OKButton_Click();
    // "z" is "y" moved one code up, as in the scramble pair at the top of this file; OK stores the
    // edit.
    EXPECT_EQ(setting(QStringLiteral("%%%100.Sfqpsut")), QStringLiteral("z"));
}

TEST_P(DataSourceLoginsTest, AFailedCheckIsShownWithTheDialogsSource)
{
    openDialog();
    // Making a cell of row 1 current points Check at Reports.
    editCell(1, 1); // "Reports" has no connection string
    dialog->cmdCheck_Click();
    ASSERT_EQ(shownChains.size(), 1);
    // The error chain names the dialog's click handler as its source.
    EXPECT_TRUE(shownChains[0].contains(QStringLiteral("S:  frmChangeDBLogin::cmdCheck_Click")))
        << shownChains[0].toStdString();
}

TEST_P(DataSourceLoginsTest, F6InTheLoginWindowOpensTheDialog)
{
    LoginProcedure procedure(false, FreeLogin);
    frmLogin login(procedure);
    int rows = -1;
    // The window hook records the grid's row count when it receives the logins dialog; any other
    // window is ignored.
    otherWindow = [&](QWidget& window) {
        if (auto* shown = qobject_cast<frmChangeDBLogin*>(&window))
            rows = shown->grid()->rowCount();
        return 0;
    };
    press(&login, Qt::Key_F6);
    EXPECT_TRUE(dialogs.windows().contains(text("FormDBAccessCaption")));
    // Two rows means the dialog opened from the login window was loaded with both data sources.
    EXPECT_EQ(rows, 2);
}

TEST_P(DataSourceLoginsTest, AClassOnANamedSqliteSourceReadsAndWritesThroughItsOwnConnection)
{
    const TClassProperties note = metaData->GetClassProperties(QStringLiteral("ArchiveNote"));
    ASSERT_EQ(note.DataSourceName, QStringLiteral("Archive"));
    // The table is created through Archive's connection only, by passing the class's data source
    // name.
    dataService->ExecuteSQL(
        QStringLiteral("CREATE TABLE [ArchiveNote] ([ID] integer primary key, [Text] varchar(50))"),
        Variant::missing(), note.DataSourceName);
    VariantArray values;
    values.items.push_back(Variant(QStringLiteral("kept apart")));
    dataService->ExecuteSQL(QStringLiteral("INSERT INTO [ArchiveNote] ([Text]) VALUES (?)"),
                            Variant(values), note.DataSourceName);

    TClassView view = metaData->GetClassViewProperties(QStringLiteral("ArchiveNoteList"));
    // With BasedClass set, the class view's recordset is read through the class's data source.
    view.BasedClass = Variant(QStringLiteral("ArchiveNote"));
    const auto rows = dataService->GetClassViewRecordset(view, Variant(), -1);
    ASSERT_FALSE(rows->IsEOF());
    EXPECT_EQ(rows->Fields(QStringLiteral("Text")).Value().toString(),
              QStringLiteral("kept apart"));
    rows->Close();
    // The same table is missing from the main database, which proves the rows went to Archive's
    // database.
    EXPECT_THROW(run(QStringLiteral("SELECT count(*) FROM [ArchiveNote]")), Error)
        << "the main database has no such table";
    // Archive's connection string differs from the default one.
    EXPECT_NE(dataService->connectionString(QStringLiteral("Archive")),
              dataService->connectionString());
}

INSTANTIATE_TEST_SUITE_P(SQLite, DataSourceLoginsTest, ::testing::Values(Engine::SQLite),
                         engineName);

/// The security fixture's metadata names no data source.
class NoDataSourcesTest : public SecurityFixture
{
protected:
    // The same no-keyring rule as above applies, with the base fixture's metadata.
    NoKeyring noKeyring;
};

TEST_P(NoDataSourcesTest, WithoutCheckConnectionItemsNothingLoadsAndF6SaysThereIsNothingToSet)
{
    QString login;
    QString password;
    EXPECT_THROW(Common::GetDataSourceLogin(QStringLiteral("Archive"), login, password), Error);
    // A failed lookup leaves the login table unloaded.
    EXPECT_FALSE(DataSourceLogins::isLoaded());

    LoginProcedure procedure(false, FreeLogin);
    frmLogin form(procedure);
    press(&form, Qt::Key_F6);
    // Nothing to set is said in words, not as an error.
    EXPECT_TRUE(shownMessages.isEmpty()) << shownMessages.join(u'|').toStdString();
    // Exactly one plain message is shown, and the logins dialog never opens.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, text("MessageNoDataSourceLogins"));
    EXPECT_FALSE(dialogs.windows().contains(text("FormDBAccessCaption")));
}

INSTANTIATE_TEST_SUITE_P(SQLite, NoDataSourcesTest, ::testing::Values(Engine::SQLite), engineName);

} // namespace
} // namespace kv::testing
