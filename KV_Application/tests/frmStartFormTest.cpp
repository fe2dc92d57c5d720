/*
 * Tests the shell's start window. The tests cover its menus before and after Form_Load localises
 * them, administration menus by access, the list windows the menu items open, quitting and the
 * forced-shutdown timer, the navigation tree, metadata reload, the checksum and documentation
 * commands, Qt's own translations, keyboard access and the layout on resize. Each test uses the
 * fixture's single frmStartForm together with the copied demo files, which some tests edit and
 * reload before the form reads them. Error and message windows are answered by the scripted
 * dialogs and program ends are only counted, so results are read from m_dialogs and programEnds().
 */
#include "ShellFixture.h"

#include "frmStartForm.h"

#include <Common.h>
#include <DataService.h>
#include <KvVersion.h>
#include <MetaData.h>
#include <QtTranslations.h>
#include <TreeExplorer.h>
#include <Twips.h>
#include <frmDictionaryList.h>
#include <frmSplash.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace kv {
namespace {

using testing::ShellFixture;

class frmStartFormTest : public ShellFixture
{
protected:
    void TearDown() override
    {
        // List windows opened by a test are top-level widgets; they are deleted here so none
        // remains when the fixture's own teardown runs.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmDictionaryList*>(widget))
                delete widget;
        }
        ShellFixture::TearDown();
    }

    QString caption(const char* menu) const
    {
        QAction* action = m_form.menuAction(QLatin1String(menu));
        return action ? action->text() : QStringLiteral("<none>");
    }

    void trigger(const char* menu)
    {
        QAction* action = m_form.menuAction(QLatin1String(menu));
        // An ASSERT in a helper returns only from the helper, so the calling test still goes on
        // after a missing action.
        ASSERT_NE(action, nullptr) << menu;
        action->trigger();
    }

    static QList<frmDictionaryList*> openListWindows()
    {
        QList<frmDictionaryList*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only visible list windows count; hidden ones are ignored.
            if (auto* window = qobject_cast<frmDictionaryList*>(widget);
                window && window->isVisible())
                windows << window;
        }
        return windows;
    }

    /// The text of the error window shown next, read when it appears.
    void captureErrorText(QString& text)
    {
        // The handler keeps a reference to text, so the string must outlive the call that shows
        // the window; 0 is returned as the window's result.
        m_dialogs.queueWindow([&text](QWidget& window) {
            if (auto* message = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
                text = message->toPlainText();
            return 0;
        });
    }

    frmStartForm m_form;
};

// Designer captions, localisation keys and their demo texts, in the localisation order.
const struct
{
    // The order matters: AMissingStringStopsTheLocalisationThereAndIsShown expects every entry
    // from mnVersion onward to keep its designer caption.
    const char* menu;
    const char* designer;
    const char* localized;
} MenuCaptions[] = {
    {"mnFile", "File", "&Файл"},
    {"mnChangePassword", "Change password", "&Сменить пароль..."},
    {"mnQuit", "Quit", "&Выход"},
    {"mnAdmin", "Administration", "&Администрирование"},
    {"mnDevelopment", "Development", "&Разработка"},
    {"mnUsers", "Users...", "&Пользователи..."},
    {"mnRoles", "Roles...", "&Роли..."},
    {"mnPermissionParameters", "Permission parameters...", "&Параметры прав доступа..."},
    {"mnSystemParameters", "System parameters...", "&Системные параметры..."},
    {"mnLocks", "Locks...", "&Блокировки..."},
    {"mnEnums", "Enums...", "П&еречисления..."},
    {"mnVersion", "Versions...", "&Версии..."},
    {"mnEventTypes", "Event types...", "&Типы событий..."},
    {"mnSystemEvents", "Event log...", "&Журнал событий..."},
    {"mnSystemDocumentation", "System documentation...", "&Документация..."},
    {"mnAbout", "About...", "&О программе..."},
    {"mnSessions", "Sessions...", "С&еансы..."},
    {"mnCalculateCRC", "Calculate CRC", "Рассчитать &CRC"},
    {"mnReloadMetaData", "Reload metadata", "Перезагрузить &метаданные"},
    {"mnRolePermissions", "Role rights...", "Пр&ава ролей..."},
};

TEST_F(frmStartFormTest, MenusCarryTheirDesignerCaptionsAndOrderBeforeLoading)
{
    // Before Form_Load every menu still has its designer caption; mnHelp stays "?" both before and
    // after loading.
    for (const auto& m : MenuCaptions)
        EXPECT_EQ(caption(m.menu), QString::fromUtf8(m.designer)) << m.menu;
    EXPECT_EQ(caption("mnHelp"), QStringLiteral("?"));

    const auto titles = [&] {
        QStringList texts;
        for (QAction* action : m_form.menuBar().actions())
            texts << action->objectName();
        return texts;
    }();
    EXPECT_EQ(titles, (QStringList{"mnFile", "mnAdmin", "mnDevelopment", "mnHelp"}));
    const auto items = [&](const char* menu) {
        QStringList names;
        for (QAction* action : m_form.menuBar().findChild<QMenu*>(menu)->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return names;
    };
    EXPECT_EQ(items("mnFile"), (QStringList{"mnChangePassword", "-", "mnQuit"}));
    EXPECT_EQ(items("mnAdmin"),
              (QStringList{"mnUsers", "mnRoles", "mnRolePermissions", "mnSystemParameters", "-",
                           "mnLocks", "mnSessions", "mnSystemEvents", "-", "mnVersion"}));
    EXPECT_EQ(items("mnDevelopment"),
              (QStringList{"mnPermissionParameters", "-", "mnEnums", "mnEventTypes", "-",
                           "mnCalculateCRC", "-", "mnReloadMetaData"}));
    EXPECT_EQ(items("mnHelp"), (QStringList{"mnSystemDocumentation", "-", "mnAbout"}));
    // Before loading, Administration is hidden and Development is disabled, whoever the user is.
    EXPECT_FALSE(m_form.menuAction(QStringLiteral("mnAdmin"))->isVisible());
    EXPECT_FALSE(m_form.menuAction(QStringLiteral("mnDevelopment"))->isEnabled());
}

TEST_F(frmStartFormTest, LoadLocalisesEveryMenuAndPublishesTheForm)
{
    m_form.Form_Load();

    for (const auto& m : MenuCaptions)
        EXPECT_EQ(caption(m.menu), QString::fromUtf8(m.localized)) << m.menu;
    EXPECT_EQ(caption("mnHelp"), QStringLiteral("?"));
    EXPECT_EQ(Common::SystemReference(QStringLiteral("StartForm")).get(), &m_form);
    // Form_Load starts the forced-shutdown timer at a 10000 ms interval.
    EXPECT_TRUE(m_form.forceShoutdownTimer().isActive());
    EXPECT_EQ(m_form.forceShoutdownTimer().interval(), 10000);
    EXPECT_FALSE(m_form.windowIcon().isNull());
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
}

TEST_F(frmStartFormTest, LoadRunsOnceAtTheFirstShowing)
{
    // Showing the window runs Form_Load. The hand-changed caption surviving both the explicit
    // Form_Load call and a second show proves that loading happens only once.
    m_form.show();
    EXPECT_EQ(caption("mnQuit"), QStringLiteral("&Выход"));
    m_form.menuAction(QStringLiteral("mnQuit"))->setText(QStringLiteral("changed"));

    m_form.Form_Load();
    m_form.hide();
    m_form.show();

    EXPECT_EQ(caption("mnQuit"), QStringLiteral("changed"));
}

TEST_F(frmStartFormTest, AdministrationMenusFollowFullControlAccess)
{
    // Administrator is expected to have full control and the inserted clerk is not, so the two
    // cases show the menus switching.
    m_dataService->ExecuteSQL(
        QStringLiteral("INSERT INTO UserInfo (Login, PasswordHash, Enabled, AuditEnabled) "
                       "VALUES ('clerk', '', 1, 1)"));
    const struct
    {
        const char* user;
        bool shown;
    } cases[] = {{"Administrator", true}, {"clerk", false}};
    for (const auto& c : cases) {
        // CurrentUser is set before a fresh form is built, because the menus take their state when
        // the form loads.
        Common::setSystemValue(QStringLiteral("CurrentUser"), QString::fromUtf8(c.user));
        frmStartForm form;
        form.Form_Load();
        for (const char* menu : {"mnAdmin", "mnDevelopment"}) {
            EXPECT_EQ(form.menuAction(QLatin1String(menu))->isVisible(), c.shown) << c.user;
            EXPECT_EQ(form.menuAction(QLatin1String(menu))->isEnabled(), c.shown) << c.user;
        }
    }
}

TEST_F(frmStartFormTest, AMissingStringStopsTheLocalisationThereAndIsShown)
{
    // MenuCaptionVersions is removed from both System.xml and the application's Localization.xml,
    // and the Roles text is emptied. System.xml's checksum is restamped after its edit so that
    // change alone does not fail the CRC check.
    replaceIn(systemXml(),
              QStringLiteral("<String Name=\"MenuCaptionVersions\" Value=\"&amp;Versions...\"/>"),
              QString());
    stampSystemCrc();
    replaceIn(applicationFile(QStringLiteral("metadata/Localization.xml")),
              QStringLiteral("<String Name=\"MenuCaptionVersions\" Value=\"&amp;Версии...\"/>"),
              QString());
    replaceIn(applicationFile(QStringLiteral("metadata/Localization.xml")),
              QStringLiteral("Value=\"&amp;Роли...\""), QStringLiteral("Value=\"\""));
    reloadMetaData();
    QString shown;
    captureErrorText(shown);

    m_form.Form_Load();

    // reached turns true at mnVersion, so that entry and all later ones expect designer captions
    // while earlier ones expect localised text. mnRoles, which comes before the gap, expects the
    // empty text it was given.
    bool reached = false;
    for (const auto& m : MenuCaptions) {
        reached = reached || QLatin1String(m.menu) == QLatin1String("mnVersion");
        const char* expected = reached ? m.designer : m.localized;
        if (QLatin1String(m.menu) == QLatin1String("mnRoles"))
            expected = "";
        EXPECT_EQ(caption(m.menu), QString::fromUtf8(expected)) << m.menu;
    }
    EXPECT_EQ(m_dialogs.windows().size(), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("MenuCaptionVersions"))) << shown.toStdString();
    // The load goes on after the menus.
    EXPECT_EQ(Common::SystemReference(QStringLiteral("StartForm")).get(), &m_form);
}

TEST_F(frmStartFormTest, AMissingIconIsShownAndEndsTheLoad)
{
    // With the icon gone, one error window names the file, StartForm is not published and mnQuit
    // keeps "Quit", so the load ended before the menus were localised.
    QFile::remove(applicationFile(QStringLiteral("pictures/Application.ico")));
    QString shown;
    captureErrorText(shown);

    m_form.Form_Load();

    EXPECT_EQ(m_dialogs.windows().size(), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Application.ico"))) << shown.toStdString();
    EXPECT_FALSE(Common::CheckSystemReference(QStringLiteral("StartForm")));
    EXPECT_EQ(caption("mnQuit"), QStringLiteral("Quit"));
}

TEST_F(frmStartFormTest, EveryListMenuOpensItsClassView)
{
    m_form.Form_Load();
    const struct
    {
        const char* menu;
        const char* view;
        const char* className;
    } cases[] = {
        {"mnUsers", "UserList", "UserInfo"},
        {"mnRoles", "RoleList", "RoleInfo"},
        {"mnSystemParameters", "SystemParameterList", "SystemParameter"},
        {"mnLocks", "LockList", "ObjectLock"},
        {"mnSessions", "SessionList", "Session"},
        {"mnSystemEvents", "SystemEventList", "SystemEvent"},
        {"mnVersion", "VersionControlList", "VersionControl"},
        {"mnPermissionParameters", "PermissionParameterList", "PermissionParameter"},
        {"mnEnums", "EnumList", "EnumValues"},
        {"mnEventTypes", "SystemEventTypeList", "SystemEventType"},
    };
    // Each menu must open exactly one visible list window; deleting it after each case keeps that
    // count at one for the next menu.
    for (const auto& c : cases) {
        trigger(c.menu);
        const QList<frmDictionaryList*> windows = openListWindows();
        ASSERT_EQ(windows.size(), 1) << c.menu;
        EXPECT_EQ(windows.front()->ClassViewName(), QLatin1String(c.view)) << c.menu;
        EXPECT_EQ(windows.front()->ClassName(), QLatin1String(c.className)) << c.menu;
        delete windows.front();
    }
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
    EXPECT_EQ(programEnds(), 0);
}

TEST_F(frmStartFormTest, AListWindowThatCannotOpenIsShownAndTheProgramGoesOn)
{
    m_form.Form_Load();
    // The LockList view is renamed in both System.xml and SystemLists.xml and the metadata
    // reloaded, so mnLocks now names a view that does not exist.
    replaceIn(systemXml(), QStringLiteral("ClassViewName=\"LockList\""),
              QStringLiteral("ClassViewName=\"LockListGone\""));
    stampSystemCrc();
    replaceIn(applicationFile(QStringLiteral("metadata/SystemLists.xml")),
              QStringLiteral("ClassViewName=\"LockList\""),
              QStringLiteral("ClassViewName=\"LockListGone\""));
    reloadMetaData();

    trigger("mnLocks");
    // Runs the deletions queued with deleteLater, so a window that failed to open is gone before
    // the open windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(m_dialogs.windows().size(), 1);
    EXPECT_TRUE(openListWindows().isEmpty());
    // The failure is shown in one window and leaves no error records behind, and the program keeps
    // running.
    EXPECT_TRUE(Common::ErrorRecords().isEmpty());
    EXPECT_EQ(programEnds(), 0);
}

TEST_F(frmStartFormTest, QuitAsksAndEndsOnlyOnYes)
{
    m_form.Form_Load();
    // Queued answers are used in order: No to the first quit question, then Yes to the second.
    m_dialogs.queueAnswer(vbNo);
    trigger("mnQuit");
    EXPECT_EQ(programEnds(), 0);
    EXPECT_FALSE(Common::IsForceShoutdownNeed());

    m_dialogs.queueAnswer(vbYes);
    trigger("mnQuit");

    ASSERT_EQ(m_dialogs.messages().size(), 2);
    EXPECT_EQ(m_dialogs.messages()[0].text, QStringLiteral("Завершить работу с приложением?"));
    EXPECT_EQ(m_dialogs.messages()[0].title, QStringLiteral("Учёт заказов"));
    // The mask keeps only the button group of the message style, which must be Yes/No.
    EXPECT_EQ(m_dialogs.messages()[0].style & 7, vbYesNo);
    EXPECT_EQ(programEnds(), 1);
    // A forced shutdown: nothing is left to keep the program.
    EXPECT_TRUE(Common::IsForceShoutdownNeed());
    EXPECT_FALSE(Common::CheckSystemReference(QStringLiteral("DataService")));
}

TEST_F(frmStartFormTest, TheForceShutdownTimerEndsTheProgramOnlyWhenAsked)
{
    m_form.Form_Load();
    // A timer tick does nothing until the shutdown flag is set; after that, a single tick ends the
    // program once.
    m_form.ForceShoutdownTimer_Timer();
    EXPECT_EQ(programEnds(), 0);

    Common::setIsForceShoutdownNeed(true);
    m_form.ForceShoutdownTimer_Timer();
    EXPECT_EQ(programEnds(), 1);
}

TEST_F(frmStartFormTest, ShoutdownAndClosingEndTheProgram)
{
    // Shoutdown ends the program even before Form_Load. Closing the loaded window ends it a second
    // time and empties the tree.
    m_form.Shoutdown();
    EXPECT_EQ(programEnds(), 1);

    m_form.Form_Load();
    m_form.AddWindowNode(QStringLiteral("Open window"), QStringLiteral("K1"));
    m_form.close();

    EXPECT_EQ(programEnds(), 2);
    EXPECT_EQ(m_form.treeExplorer().topLevelItemCount(), 0);
}

TEST_F(frmStartFormTest, WindowNodesGoToTheNavigationTree)
{
    m_form.Form_Load();
    // navigationTree must return the form's own treeExplorer, the tree that window nodes are added
    // to.
    auto* tree = qobject_cast<TreeExplorer*>(m_form.navigationTree());
    ASSERT_EQ(tree, &m_form.treeExplorer());

    m_form.AddWindowNode(QStringLiteral("Клиенты — список"), QStringLiteral("key1"));
    ASSERT_NE(tree->windowNode(QStringLiteral("key1")), nullptr);
    EXPECT_EQ(tree->windowNode(QStringLiteral("key1"))->text(0),
              QStringLiteral("Клиенты — список"));

    m_form.RemoveWindowNode(QStringLiteral("key1"));
    // Removing a key that was never added must raise no error, which ErrorCount checks below.
    m_form.RemoveWindowNode(QStringLiteral("unknown"));
    EXPECT_EQ(tree->windowNode(QStringLiteral("key1")), nullptr);
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_F(frmStartFormTest, ReloadRereadsTheMetadataAndRebuildsTheTree)
{
    m_form.Form_Load();
    // The tree is loaded before the file is edited, so the new caption can appear only if the
    // reload rebuilds it; the node is found by its menu path Catalogs > Products.
    m_form.treeExplorer().Load();
    replaceIn(applicationFile(QStringLiteral("metadata/Information.xml")),
              QStringLiteral("Caption=\"Товары\" Operation"),
              QStringLiteral("Caption=\"Номенклатура\" Operation"));

    trigger("mnReloadMetaData");

    QTreeWidgetItem* node =
        m_form.treeExplorer().menuNode({QStringLiteral("Catalogs"), QStringLiteral("Products")});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("Номенклатура"));
    ASSERT_EQ(m_dialogs.messages().size(), 1);
    EXPECT_EQ(m_dialogs.messages()[0].text, QStringLiteral("Метаданные перезагружены."));
}

TEST_F(frmStartFormTest, CalculateCrcShowsTheChecksumOfTheLastCheck)
{
    m_form.Form_Load();
    // Reading the settings and checking the application XML gives the checksum that the menu is
    // expected to repeat after "Application CRC: ".
    Common::ReadSystemSettings();
    m_metaData->CheckApplicationXML();
    const QString computed = m_metaData->applicationCrc().computed;
    QString shown;
    captureErrorText(shown);

    trigger("mnCalculateCRC");

    EXPECT_EQ(m_dialogs.windows().size(), 1);
    EXPECT_FALSE(computed.isEmpty());
    EXPECT_EQ(shown, QStringLiteral("Application CRC: ") + computed);
}

TEST_F(frmStartFormTest, TheDocumentationCommandStartsWithoutAShell)
{
    m_form.Form_Load();
    const QDir dir(m_dir.filePath(QString()));
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    // A shell would run two commands; started directly, touch gets three file names.
    Common::setSystemSetting(QStringLiteral("DocumentationCommandLine"),
                             QStringLiteral("touch %1;touch %2 \"%3\"")
                                 .arg(first, second, dir.filePath(QStringLiteral("with space"))));

    trigger("mnSystemDocumentation");

    // touch makes its files in order: the last one says it has finished.
    const QString last = dir.filePath(QStringLiteral("with space"));
    QElapsedTimer waited;
    waited.start();
    // The command runs in another process, so the test polls for up to 10 s in 20 ms steps.
    while (!QFile::exists(last) && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(last));
    // A file named "first;touch" proves the semicolon reached touch inside an argument, and
    // "first" not existing shows no second command ran.
    EXPECT_TRUE(QFile::exists(first + QStringLiteral(";touch")));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
}

TEST_F(frmStartFormTest, AnEmptyDocumentationCommandSaysSo)
{
    m_form.Form_Load();

    // DocumentationCommandLine is not set in this test, so the command is empty and only the
    // MessageNoDocumentation message appears.
    trigger("mnSystemDocumentation");

    ASSERT_EQ(m_dialogs.messages().size(), 1);
    EXPECT_EQ(m_dialogs.messages().front().text,
              Common::SystemString(QStringLiteral("MessageNoDocumentation")));
    EXPECT_FALSE(m_dialogs.messages().front().text.isEmpty());
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_F(frmStartFormTest, QtsOwnTextsSpeakTheApplicationsLanguage)
{
    // The demo's localisation is Russian; its setting names the language.
    EXPECT_EQ(QtTranslations::ApplicationLanguage(), "ru");
    // The translation is looked up under Qt's QPlatformTheme context, where its standard button
    // texts are kept.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    // An earlier start in this process may have loaded it already.
    QtTranslations::Install(QStringLiteral("xx"));
    ASSERT_EQ(cancel(), "Cancel");

    // Installing "ru" succeeds and turns Cancel into "Отмена"; installing "xx" fails and brings
    // the English text back.
    EXPECT_TRUE(QtTranslations::Install(QtTranslations::ApplicationLanguage()));
    EXPECT_EQ(cancel(), QStringLiteral("Отмена"));
    // A language Qt has no texts for brings its English back.
    EXPECT_FALSE(QtTranslations::Install(QStringLiteral("xx")));
    EXPECT_EQ(cancel(), "Cancel");
}

TEST_F(frmStartFormTest, F10TakesTheKeyboardToTheMenuBar)
{
    m_form.Form_Load();
    m_form.show();
    m_form.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(m_form.menuBar().activeAction(), nullptr);

    // A key press sent by the program runs through the shortcuts as a typed one does.
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    // The key goes to the tree inside the window rather than to the form itself, showing F10 works
    // from a child widget.
    QApplication::sendEvent(&m_form.treeExplorer(), &f10);

    ASSERT_NE(m_form.menuBar().activeAction(), nullptr);
    EXPECT_EQ(m_form.menuBar().activeAction()->objectName(), "mnFile");
    // The active action is cleared so the menu bar is not left open for later tests.
    m_form.menuBar().setActiveAction(nullptr);
}

TEST_F(frmStartFormTest, EveryLocalisedMenuHasItsOwnAccessKey)
{
    m_form.Form_Load();
    // Within the menu bar and within each menu, every caption has a key of its own ("?"
    // keeps its designer caption).
    QList<QList<QAction*>> levels{m_form.menuBar().actions()};
    for (QAction* title : m_form.menuBar().actions()) {
        if (title->menu())
            levels << title->menu()->actions();
    }
    for (const QList<QAction*>& level : levels) {
        QList<QKeySequence> keys;
        for (const QAction* action : level) {
            if (action->isSeparator() || action->objectName() == QLatin1String("mnHelp"))
                continue;
            // mnemonic gives the Alt shortcut of the letter after "&"; a caption without "&" gives
            // an empty sequence and fails.
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(key.isEmpty()) << action->objectName().toStdString();
            EXPECT_FALSE(keys.contains(key)) << action->objectName().toStdString();
            keys << key;
        }
    }
}

TEST_F(frmStartFormTest, AboutShowsTheSplashWindowModally)
{
    m_form.Form_Load();
    QString sign;
    // The handler reads the splash window's status line as it is shown modally.
    m_dialogs.queueWindow([&sign](QWidget& window) {
        if (auto* splash = qobject_cast<frmSplash*>(&window))
            sign = splash->status();
        return 0;
    });

    trigger("mnAbout");

    EXPECT_EQ(m_dialogs.windows().size(), 1);
    EXPECT_EQ(Common::ErrorCount(), 0);
    // The core version, as the status bar shows it, in place of the string's "%1".
    EXPECT_TRUE(sign.endsWith(QStringLiteral(" " KV_CORE_VERSION_TEXT))) << sign.toStdString();
}

TEST_F(frmStartFormTest, ResizePlacesTheFrameAndTheTreeInsideTheMenuBar)
{
    // Cases like 312 x 213 expect the frame at (0, top) with size 312 x (213 - top + 100 twips),
    // and the tree at (50, 150) twips with width 312 minus 100 twips and height 213 - top - 150
    // twips.
    const struct
    {
        int width;
        int height;
    } cases[] = {{312, 213}, {250, 600}, {400, 120}};
    for (const auto& c : cases) {
        m_form.resize(c.width, c.height);
        QResizeEvent event(QSize(c.width, c.height), QSize());
        // The form is never shown, and a hidden widget's resize event is delayed until it is
        // shown, so the event is sent by hand to run the layout now.
        QApplication::sendEvent(&m_form, &event);
        const int top = m_form.menuBar().sizeHint().height();
        const QRect frame = m_form.findChild<QFrame*>(QStringLiteral("Frame"))->geometry();
        EXPECT_EQ(frame, QRect(0, top, c.width, c.height - top + twipsToPixelsY(100)));
        EXPECT_EQ(m_form.treeExplorer().geometry(),
                  QRect(twipsToPixelsX(50), twipsToPixelsY(150), c.width - twipsToPixelsX(100),
                        c.height - top - twipsToPixelsY(150)));
    }
}

} // namespace
} // namespace kv
