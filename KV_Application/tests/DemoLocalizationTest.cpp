/*
 * Checks that the demo application reads in Russian, taken as text holding Cyrillic letters. It
 * covers every framework string, the administration lists' captions and column aliases, the login
 * window, and the visible texts and menus of the demo's windows. frameworkStrings pulls name and
 * English value pairs from the system XML with a regular expression, and isRussian looks for any
 * Cyrillic letter. englishWordsIn gathers a window's visible texts and returns the Latin words
 * among them, skipping a short list of names.
 */
#include "ShellFixture.h"

#include "DatabaseSetup.h"
#include "frmRolePermissions.h"
#include "frmStartForm.h"

#include <ApplicationSecurityHost.h>
#include <Common.h>
#include <DataService.h>
#include <LoginProcedure.h>
#include <MetaData.h>
#include <PostgresConnectDialog.h>
#include <QtTranslations.h>
#include <VersionControl.h>
#include <frmDictionaryList.h>
#include <frmFilter.h>
#include <frmLogin.h>
#include <frmMain.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::ShellFixture;

class DemoLocalizationTest : public ShellFixture
{
protected:
    // Installs the "xx" translations before the base teardown, so the language a test installed is
    // not left for the tests after it.
    void TearDown() override
    {
        QtTranslations::Install(QStringLiteral("xx"));
        ShellFixture::TearDown();
    }

    /// Name and English value of every string of the framework.
    QList<std::pair<QString, QString>> frameworkStrings() const
    {
        QFile file(systemXml());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The file is matched as plain text rather than parsed as XML. Only String elements whose
        // Name attribute comes directly before Value are found.
        static const QRegularExpression string(
            QStringLiteral("<String Name=\"([^\"]+)\" Value=\"([^\"]*)\""));
        QList<std::pair<QString, QString>> strings;
        for (const auto& match : string.globalMatch(text))
            strings.append({match.captured(1), match.captured(2)});
        return strings;
    }

    static bool isRussian(const QString& text)
    {
        // One Cyrillic letter is enough, so text that mixes Russian and English still counts as
        // Russian.
        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
        return cyrillic.match(text).hasMatch();
    }

    /// The English words a user reads in window: its title, and the texts, tool tips and
    /// place-holders of every widget and action shown in it. Names of things (CRC, SQL,
    /// XML, Excel, ID) are not words to translate.
    static QStringList englishWordsIn(QWidget& window)
    {
        QStringList texts{window.windowTitle()};
        QList<QWidget*> widgets = window.findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            // Visibility is judged relative to the window, so the check works whether or not the
            // window itself is shown on screen.
            if (!widget->isVisibleTo(&window))
                continue;
            texts << widget->toolTip();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            if (auto* box = qobject_cast<QGroupBox*>(widget))
                texts << box->title();
            if (auto* line = qobject_cast<QLineEdit*>(widget))
                texts << line->placeholderText();
            if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i);
            }
            // Actions a widget carries (menus, tool buttons) are read too, leaving out hidden ones
            // and separators.
            for (const QAction* action : widget->actions()) {
                if (action->isVisible() && !action->isSeparator())
                    texts << action->text() << action->toolTip();
            }
        }
        // Only Latin words of two letters or more count: in "Ctrl+S", "Ctrl" is a name and "S" is
        // too short, so nothing is reported.
        static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]{2,}\\b"));
        static const QStringList names{"CRC", "SQL",  "XML", "Excel",
                                       "ID",  "Ctrl", "OK",  "KVShellTests"};
        QStringList english;
        for (const QString& text : texts) {
            for (const auto& match : word.globalMatch(text)) {
                if (!names.contains(match.captured()))
                    english << match.captured() + QStringLiteral(" in \"") + text + u'"';
            }
        }
        english.removeDuplicates();
        return english;
    }
};

TEST_F(DemoLocalizationTest, EveryFrameworkStringReadsInRussian)
{
    const auto strings = frameworkStrings();
    // Guards against a broken file or pattern, which would otherwise pass with nothing to check.
    ASSERT_GT(strings.size(), 100);
    QStringList english;
    for (const auto& [name, value] : strings) {
        // The string is checked in the language in use. Strings whose English value is empty are
        // exempt.
        if (!isRussian(Common::SystemString(name)) && !value.isEmpty())
            english << name;
    }
    EXPECT_TRUE(english.isEmpty()) << english.join(u' ').toStdString();
}

TEST_F(DemoLocalizationTest, TheAdministrationListsReadInRussian)
{
    for (const char* view :
         {"UserList", "RoleList", "SystemParameterList", "LockList", "SessionList",
          "SystemEventList", "VersionControlList", "PermissionParameterList", "EnumList",
          "SystemEventTypeList", "UserRoleLinkByUser", "PermissionByRole"}) {
        const TClassView classView = m_metaData->GetClassViewProperties(QLatin1String(view));
        EXPECT_TRUE(isRussian(classView.Caption)) << view;
        // Every column but the ID has a Russian name.
        static const QRegularExpression alias(QStringLiteral("As \\[([^\\]]+)\\]"));
        // Only columns aliased as "As [...]" in the select part are checked, and the ID column is
        // left out.
        for (const auto& match : alias.globalMatch(classView.Query.SelectPart)) {
            if (match.captured(1) == QLatin1String("ID"))
                continue;
            EXPECT_TRUE(isRussian(match.captured(1)))
                << view << " " << match.captured(1).toStdString();
        }
    }
    for (const char* className : {"UserInfo", "RoleInfo", "SystemEvent", "VersionControl"})
        EXPECT_TRUE(isRussian(m_metaData->GetClassProperties(QLatin1String(className)).FormCaption))
            << className;
}

TEST_F(DemoLocalizationTest, TheLoginWindowsButtonsSpeakTheLanguage)
{
    // Installs the application's own language so the form's buttons are translated when it is
    // built.
    ASSERT_TRUE(QtTranslations::Install(QtTranslations::ApplicationLanguage()));
    LoginProcedure procedure(false, FreeLogin);
    frmLogin form(procedure);
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text(),
              QStringLiteral("Отмена"));
}

TEST_F(DemoLocalizationTest, TheDemosWindowsShowNoEnglish)
{
    ASSERT_TRUE(QtTranslations::Install(QtTranslations::ApplicationLanguage()));
    // Sets up the demo database, its enums and the security host before any window is built.
    DatabaseSetup::Run();
    m_metaData->LoadEnums();
    ApplicationSecurityHost::install();

    frmStartForm start;
    start.Form_Load();
    // The event log opens as a separate top-level list, found as the visible frmDictionaryList
    // among the top-level widgets.
    start.menuAction(QStringLiteral("mnSystemEvents"))->trigger();
    frmDictionaryList* eventLog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* list = qobject_cast<frmDictionaryList*>(widget); list && list->isVisible())
            eventLog = list;
    }
    ASSERT_NE(eventLog, nullptr);
    frmMain main;
    VersionControl().GetLastVersionInfo(Variant(1004000));
    frmFilter filter(QStringLiteral("SystemEventList"), QStringLiteral("Журнал событий"));
    filter.Load(nullptr);
    frmRolePermissions rights;
    rights.Form_Load();
    // The callback always answers Waiting, so the dialog stays in its waiting state while its
    // texts are read.
    PostgresConnectDialog connecting(
        QStringLiteral("Заказы"), [] { return PostgresConnectDialog::Outcome::Waiting; }, 0);
    LoginProcedure procedure(false, FreeLogin);
    frmLogin login(procedure);

    const std::pair<const char*, QWidget*> windows[] = {{"status bar", main.statusBar()},
                                                        {"start form", &start},
                                                        {"event log", eventLog},
                                                        {"filter", &filter},
                                                        {"rights", &rights},
                                                        {"connecting", &connecting},
                                                        {"login", &login}};
    for (const auto& [name, window] : windows) {
        const QStringList english = englishWordsIn(*window);
        EXPECT_TRUE(english.isEmpty()) << name << ":\n" << english.join(u'\n').toStdString();
    }
    // Menu items are checked separately; a lone "?" is the only non-Russian text allowed.
    for (QMenu* menu : start.findChildren<QMenu*>()) {
        for (const QAction* action : menu->actions())
            EXPECT_FALSE(action->isVisible() && !action->isSeparator() &&
                         !isRussian(action->text()) && action->text() != QStringLiteral("?"))
                << action->text().toStdString();
    }

    // The message boxes say it in Russian too.
    start.menuAction(QStringLiteral("mnReloadMetaData"))->trigger();
    // m_dialogs records the message boxes the program shows, and the reload command must end with
    // the Russian confirmation.
    ASSERT_FALSE(m_dialogs.messages().isEmpty());
    EXPECT_EQ(m_dialogs.messages().last().text, QStringLiteral("Метаданные перезагружены."));
    // The event log is a top-level window created by the menu command, not one of the test's own
    // objects, so it is deleted here.
    delete eventLog;
}

} // namespace
} // namespace kv
