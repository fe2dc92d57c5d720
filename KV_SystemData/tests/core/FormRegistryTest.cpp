/*
 * Tests the form registry, MDI placement and a few neighbouring helpers against a real main window
 * whose background MDI area hosts each registered form. SetUp publishes the fixture's start form
 * as the "StartForm" system reference, so every registration and unregistration leaves an "Add" or
 * "Remove" entry in its recording tree, which the tests compare along with registered keys and the
 * active sub-window. Placement tests write and read user settings under "Placement", the
 * application title set in SetUp. The last tests cover the form refresher's fan-out of events to
 * subscribers and the process and twip helpers of WinAPIWrapper.
 */
#include "CoreFixture.h"
#include "StartupDoubles.h"

#include <Common_p.h>
#include <FormManager.h>
#include <FormRefresher.h>
#include <ObjectFactory.h>
#include <TempSettings.h>
#include <Twips.h>
#include <UserSettings.h>
#include <WinAPIWrapper.h>
#include <frmBackGround.h>
#include <frmMain.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>

using kv::Common;
using kv::FormManager;
using kv::testing::KeyedWindow;

namespace {

/// A main window with its background, a start form publishing itself, and settings.
class FormRegistryTest : public kv::testing::CoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture runs first so the common state the main form is published into is fresh
        // for this test.
        CoreFixture::SetUp();
        main = new kv::frmMain;
        kv::detail::commonState().startup.mainForm = main;
        main->backGround();
        // The main window is forced out of any maximised state and given a fixed 900 x 600 size,
        // so sub-window geometry in the placement tests is measured against a known background.
        main->setWindowState(Qt::WindowNoState);
        main->resize(900, 600);
        main->show();
        // The reference points at the fixture's own start form, so the registry's calls to it land
        // in startForm.tree.calls where the tests read them.
        Common::setSystemReference(QStringLiteral("StartForm"), &startForm);
        // The tests read stored placement back under "Placement", so this title is the section
        // name the settings are saved under.
        Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("Placement"));
    }
    void TearDown() override
    {
        // main is a QPointer, so if the window was already destroyed data() is null and the delete
        // does nothing.
        delete main.data();
        CoreFixture::TearDown();
    }

    // Makes an unparented 200 x 100 window of the given type; the caption falls back to the key,
    // so window("key1") shows in the tree as "Add key1/key1".
    template <class Window = KeyedWindow>
    Window* window(const QString& key, const QString& caption = QString())
    {
        auto* created = new Window;
        created->key = key;
        created->setWindowTitle(caption.isEmpty() ? key : caption);
        created->resize(200, 100);
        return created;
    }

    static QMdiSubWindow* subWindowOf(QWidget& form)
    {
        // Null while the form is not hosted in an MDI sub-window, for example before it is
        // registered.
        return qobject_cast<QMdiSubWindow*>(form.parentWidget());
    }

    kv::testing::TempSettings settings;
    kv::testing::TestStartForm startForm;
    // A guarded pointer, so TearDown stays harmless when the main window was deleted elsewhere.
    QPointer<kv::frmMain> main;
};

TEST_F(FormRegistryTest, ClosingAWindowFocusesTheWindowThatOpenedIt)
{
    auto* list = window<kv::testing::frmDictionaryList>(QStringLiteral("key1"), "Orders");
    auto* edit = window(QStringLiteral("key2"), QStringLiteral("Order 7"));
    FormManager::RegisterFormInstance(*list, true);
    // The third argument names the opener, linking key2 to key1 for the focus hand-back checked
    // below.
    FormManager::RegisterFormInstance(*edit, true, QStringLiteral("key1"));
    EXPECT_EQ(startForm.tree.calls, QStringList({"Add Orders/key1", "Add Order 7/key2"}));
    EXPECT_EQ(FormManager::RegisteredKeys(), QStringList({"key1", "key2"}));
    EXPECT_EQ(FormManager::RegisteredForm(QStringLiteral("key2")), edit);
    ASSERT_NE(subWindowOf(*edit), nullptr);
    EXPECT_EQ(subWindowOf(*edit)->mdiArea(), main->backGroundIfLoaded());

    // Closing the sub-window reaches KeyedWindow::closeEvent, which unregisters the form because
    // unregisterOnClose defaults to true; that is what records "Remove key2".
    subWindowOf(*edit)->close();
    EXPECT_EQ(startForm.tree.calls.last(), "Remove key2");
    EXPECT_EQ(FormManager::RegisteredKeys(), QStringList({"key1"}));
    // With key2 gone its opener key1 is expected to become the active form and the active
    // sub-window.
    EXPECT_EQ(FormManager::CurrentActiveFormKey(), "key1");
    EXPECT_EQ(main->backGroundIfLoaded()->activeSubWindow(), subWindowOf(*list));

    subWindowOf(*list)->close();
    // Once the last form closes there is no active key, reported as an empty string.
    EXPECT_EQ(FormManager::CurrentActiveFormKey(), "");
    EXPECT_TRUE(FormManager::RegisteredKeys().isEmpty());

    // A window that was never registered is unregistered next; the tree must receive no call, so
    // its call count has to stay the same.
    const int calls = int(startForm.tree.calls.size());
    KeyedWindow stranger;
    stranger.key = QStringLiteral("key9");
    FormManager::UnRegisterFormInstance(stranger);
    EXPECT_EQ(startForm.tree.calls.size(), calls);
}

TEST_F(FormRegistryTest, AWindowWithoutItsOpenerBringsBackTheOneActiveLast)
{
    auto* first = window(QStringLiteral("key1"));
    auto* worked = window(QStringLiteral("key2"));
    auto* child = window(QStringLiteral("key3"));
    auto* orphan = window(QStringLiteral("key4"));
    FormManager::RegisterFormInstance(*first, true);
    FormManager::RegisterFormInstance(*worked, true);
    // The opener of orphan is gone before it closes.
    FormManager::RegisterFormInstance(*child, true, QStringLiteral("key2"));
    FormManager::RegisterFormInstance(*orphan, true, QStringLiteral("key3"));
    // Activating in this order leaves the history ending key1, key2, key3, key4.
    for (const char* key : {"key1", "key2", "key3", "key4"})
        FormManager::SetCurrentActiveForm(QLatin1String(key));
    // Closing key3 removes the opener of key4 before key4 itself closes.
    subWindowOf(*child)->close();

    subWindowOf(*orphan)->close();

    // With its opener gone, key4's closing is expected to fall back to key2, the most recently
    // active form still open, rather than to key1.
    EXPECT_EQ(FormManager::CurrentActiveFormKey(), "key2");
    EXPECT_EQ(main->backGroundIfLoaded()->activeSubWindow(), subWindowOf(*worked));
}

TEST_F(FormRegistryTest, TwoWindowsMadeWithinOneTickShareAKey)
{
    // The key depends on the fixture's clock: two calls within one tick give the same key, and
    // only advancing the clock changes it.
    const QString first = FormManager::GenerateFormUniqueKey();
    EXPECT_TRUE(first.startsWith(QStringLiteral("key")));
    EXPECT_EQ(FormManager::GenerateFormUniqueKey(), first);
    FormManager::RegisterFormInstance(*window(first), true);
    // Registering a second window under an existing key raises an error whose description and
    // source are checked; the registry keeps only the first window.
    const kv::Error e = errorOf([&] { FormManager::RegisterFormInstance(*window(first), true); });
    EXPECT_TRUE(e.description().contains(QStringLiteral("already exist")));
    EXPECT_TRUE(sources().contains(QStringLiteral("FormManager::RegisterFormInstance")));
    EXPECT_EQ(FormManager::RegisteredKeys(), QStringList({first}));

    clock.advance(1);
    EXPECT_NE(FormManager::GenerateFormUniqueKey(), first);
}

TEST_F(FormRegistryTest, FocusIgnoresUnknownKeysAndDisabledWindows)
{
    auto* first = window(QStringLiteral("key1"));
    auto* second = window(QStringLiteral("key2"));
    FormManager::RegisterFormInstance(*first, true);
    FormManager::RegisterFormInstance(*second, true);
    // Minimising the first window lets the final case also show that focusing restores a minimised
    // sub-window.
    subWindowOf(*first)->showMinimized();

    const struct
    {
        const char* key;
        bool disable;
        QWidget* active;
    } cases[] = {{"", false, second},
                 {"key7", false, second},
                 {"key1", true, second},
                 {"key1", false, first}};
    for (const auto& c : cases) {
        // Each case starts from the second window being active, so a case that does nothing is
        // visible as no change.
        main->backGroundIfLoaded()->setActiveSubWindow(subWindowOf(*second));
        // The disabled flag is reset every case, so the last case sees the first window enabled
        // again.
        first->setEnabled(!c.disable);
        FormManager::SetFocusFormInstance(QLatin1String(c.key));
        EXPECT_EQ(main->backGroundIfLoaded()->activeSubWindow()->widget(), c.active) << c.key;
    }
    EXPECT_FALSE(subWindowOf(*first)->isMinimized());
}

TEST_F(FormRegistryTest, AMaximisedWindowIsRefittedToTheBackground)
{
    auto* list = window<kv::testing::frmDictionaryList>(QStringLiteral("key1"));
    FormManager::RegisterFormInstance(*list, true);
    FormManager::RefreshMaximizePosition(*list);
    const QSize viewport = main->backGroundIfLoaded()->viewport()->size();
    // The viewport is taken through twips and back because the refit is expected to size the
    // sub-window from twip values, so conversion rounding must match exactly.
    const QSize expected(kv::twipsToPixelsX(kv::pixelsToTwipsX(viewport.width())),
                         kv::twipsToPixelsY(kv::pixelsToTwipsY(viewport.height())));
    EXPECT_EQ(subWindowOf(*list)->geometry(), QRect(QPoint(0, 0), expected));
}

TEST_F(FormRegistryTest, ListPlacementKeepsTheNormalSizeOfAMaximisedWindow)
{
    auto* list = window<kv::testing::frmDictionaryList>(QStringLiteral("key1"));
    list->className = QStringLiteral("OrderList");
    FormManager::RegisterFormInstance(*list, true);
    subWindowOf(*list)->setGeometry(30, 40, 300, 200);
    subWindowOf(*list)->showMaximized();
    // Saved while maximised: the state is stored as "2" but width and left keep the normal 300 and
    // 30 pixels, converted to twips.
    Common::SaveListFormLocation(*list);
    const auto stored = [](const char* key) {
        return kv::UserSettings::get(QStringLiteral("Placement"), QStringLiteral("OrderList"),
                                     QLatin1String(key));
    };
    EXPECT_EQ(stored("ListWindowState"), "2");
    EXPECT_EQ(stored("ListScaleWidth"), QString::number(int(kv::pixelsToTwipsX(300))));
    EXPECT_EQ(stored("ListScaleLeft"), QString::number(int(kv::pixelsToTwipsX(30))));

    auto* reopened = window<kv::testing::frmDictionaryList>(QStringLiteral("key2"));
    reopened->className = QStringLiteral("OrderList");
    // The location is loaded onto the window before registration, and the sub-window made at
    // registration is expected to come up maximised from it.
    Common::LoadListFormLocation(*reopened);
    FormManager::RegisterFormInstance(*reopened, true);
    EXPECT_TRUE(subWindowOf(*reopened)->isMaximized());
    subWindowOf(*reopened)->showNormal();
    // Restoring the reopened window must give back the normal geometry saved before maximising.
    EXPECT_EQ(subWindowOf(*reopened)->geometry(), QRect(30, 40, 300, 200));
}

TEST_F(FormRegistryTest, StoredNegativePositionsReopenAtTheEdge)
{
    const struct
    {
        const char* left;
        const char* top;
        QPoint position;
    } cases[] = {
        {"-300", "-15", QPoint(0, 0)}, {"150", "-45", QPoint(10, 0)}, {"30", "60", QPoint(2, 4)}};
    for (const auto& c : cases) {
        KeyedWindow list;
        list.className = QStringLiteral("Negative");
        list.resize(100, 100);
        // Both the list and the edit settings keys are written so the same stored values test both
        // loaders.
        for (const char* prefix : {"List", "Edit"}) {
            kv::UserSettings::save(QStringLiteral("Placement"), QStringLiteral("Negative"),
                                   QLatin1String(prefix) + QStringLiteral("ScaleLeft"),
                                   QLatin1String(c.left));
            kv::UserSettings::save(QStringLiteral("Placement"), QStringLiteral("Negative"),
                                   QLatin1String(prefix) + QStringLiteral("ScaleTop"),
                                   QLatin1String(c.top));
        }
        Common::LoadListFormLocation(list);
        EXPECT_EQ(list.geometry().topLeft(), c.position) << c.left << "," << c.top;
        // The window is moved away first, so the edit loader has to set the position itself to
        // pass.
        list.move(50, 50);
        Common::LoadEditFormLocation(list);
        EXPECT_EQ(list.geometry().topLeft(), c.position) << c.left << "," << c.top;
    }
}

TEST_F(FormRegistryTest, EditPlacementRoundTripsInsideTheBackground)
{
    auto* edit = window(QStringLiteral("key1"));
    edit->className = QStringLiteral("OrderEdit");
    FormManager::RegisterFormInstance(*edit, true);
    // The position is set on the sub-window, which is what the edit placement is expected to save.
    subWindowOf(*edit)->move(60, 20);
    Common::SaveEditFormLocation(*edit);

    auto* again = window(QStringLiteral("key2"));
    again->className = QStringLiteral("OrderEdit");
    Common::LoadEditFormLocation(*again);
    FormManager::RegisterFormInstance(*again, true);
    EXPECT_EQ(subWindowOf(*again)->pos(), QPoint(60, 20));
}

class FormRefresherTest : public kv::testing::CoreFixture
{};

TEST_F(FormRefresherTest, EveryEventReachesEverySubscriberAndEachFailureIsShown)
{
    // The refresher is made through the object factory by its ProgID; the cast fails, and the
    // assertion stops the test, if another type is registered there.
    const auto refresher = std::dynamic_pointer_cast<kv::FormRefresher>(
        kv::ObjectFactory::create(QStringLiteral("KV_SystemData.FormRefresher")));
    ASSERT_TRUE(refresher);
    QObject subscribers;
    QStringList seen;
    // The first subscriber rewrites the id to 8, so later subscribers and the caller must see the
    // changed value.
    refresher->onRefreshForm(&subscribers, [&](const QString& name, kv::TFormType type,
                                               kv::Variant& id) {
        seen.append(QStringLiteral("first %1 %2 %3").arg(name).arg(int(type)).arg(id.toString()));
        id = kv::Variant(8);
    });
    refresher->onRefreshForm(&subscribers, [&](const QString&, kv::TFormType, kv::Variant& id) {
        seen.append(QStringLiteral("failing ") + id.toString());
        // This subscriber fails through Common::RaiseError; the third must still run after it.
        Common::RaiseError(QStringLiteral("gone"), QStringLiteral("frmDictionaryList::Refresh"));
    });
    refresher->onRefreshForm(&subscribers, [&](const QString&, kv::TFormType, kv::Variant& id) {
        seen.append(QStringLiteral("third ") + id.toString());
    });
    // Two focus handlers capture i by value; the first throws kv::Error directly, the second
    // raises through Common, so both ways of failing are covered.
    for (int i = 0; i < 2; ++i) {
        refresher->onSetFocus(&subscribers, [&, i](const QString& name, kv::TFormType type) {
            seen.append(QStringLiteral("focus%1 %2 %3").arg(i).arg(name).arg(int(type)));
            if (i == 0)
                throw kv::Error(kv::ErrorNumber::SystemError, QStringLiteral("no focus"));
            Common::RaiseError(QStringLiteral("no focus either"),
                               QStringLiteral("frmDictionary::SetFocus"));
        });
    }
    QStringList shown;
    // One message window is queued per failure, three in all, and each handler records the text it
    // shows.
    for (int i = 0; i < 3; ++i) {
        dialogs.queueWindow([&](QWidget& window) {
            shown.append(window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))->toPlainText());
            return 0;
        });
    }

    kv::Variant id(7);
    // Subscriber failures are shown to the user, not passed on, so neither call may throw.
    EXPECT_NO_THROW(refresher->DoRefreshForm(QStringLiteral("Order"), kv::TFormType::List, id));
    EXPECT_NO_THROW(refresher->DoSetFocus(QStringLiteral("Order"), kv::TFormType::Edit));

    // The numbers show how the form types print: List as 1 and Edit as 0.
    EXPECT_EQ(seen, QStringList({"first Order 1 7", "failing 8", "third 8", "focus0 Order 0",
                                 "focus1 Order 0"}));
    EXPECT_EQ(id.toLong(), 8);
    EXPECT_EQ(shown, QStringList({"gone", "no focus", "no focus either"}));
    // Every raised error must have been cleared once it was shown.
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST(WinAPIWrapperTest, StartProcessPassesArgumentsWithoutAShell)
{
    QTemporaryDir dir;
    // The file name contains a semicolon, spaces and $(x); the test expects it to arrive as one
    // literal argument, with nothing split or substituted.
    const QString target = dir.filePath(QStringLiteral("a;b c $(x)"));
    kv::WinAPIWrapper::StartProcess(QStringLiteral("touch \"") + target + QLatin1Char('"'));
    QElapsedTimer waited;
    waited.start();
    // The process runs on its own, so the test polls for the file for up to ten seconds.
    while (!QFile::exists(target) && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(target));
    // Exactly one file with the literal name must exist, no pieces of a split name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a;b c $(x)"}));

    // An empty command, a whitespace-only command and a program that does not exist must each
    // raise kv::Error.
    for (const char* command : {"", "   ", "/nonexistent/program --flag"})
        EXPECT_THROW(kv::WinAPIWrapper::StartProcess(QLatin1String(command)), kv::Error) << command;
}

TEST(WinAPIWrapperTest, WindowPositionIsGivenInTwips)
{
    QWidget window;
    // All four values are in twips and each is converted on its own axis.
    kv::WinAPIWrapper::SetWindowPosition(window, 150, 300, 1500, 3000);
    EXPECT_EQ(window.geometry(), QRect(kv::twipsToPixelsX(150), kv::twipsToPixelsY(300),
                                       kv::twipsToPixelsX(1500), kv::twipsToPixelsY(3000)));
}

} // namespace
