/*
 * Drives the whole start-up through Common::RunApplication and what follows it, using the
 * fixture's on-disk application, fresh database and scripted windows. Each test checks system
 * values, shared references, the main window, session and event rows, and the mouse-pointer depth.
 * A test queues its login actions or dialog answers before it calls run or startLoggedIn, because
 * the login window and the message boxes take them from the queues in the order they open. Later
 * tests call the main window's timer handlers by hand after moving the fake clock, so they never
 * wait. The last tests cover the end of a run: Destroy, closing the main window and a second
 * Initialize.
 */
#include "StartupFixture.h"

#include <Clock.h>
#include <Common.h>
#include <DataService.h>
#include <FormManager.h>
#include <KvVersion.h>
#include <MetaData.h>
#include <MousePointerHelper.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Security.h>
#include <Twips.h>
#include <UserSettings.h>
#include <frmBackGround.h>
#include <frmLogin.h>
#include <frmMain.h>
#include <frmSplash.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

using kv::Common;
using kv::FormManager;
using kv::frmMain;
using kv::Variant;

namespace {

// Adds two lookups to the fixture: the path of the splash picture and the splash window that is
// open right now.
class StartupTest : public kv::testing::StartupFixture
{
protected:
    // The picture sits inside the application written on disk. Removing it lets a test check that
    // a silent start needs no picture and that a normal start fails without one.
    QString splashPath() const { return applicationPath + QStringLiteral("/pictures/Splash.bmp"); }

    /// The splash window while the start-up is under way, or nullptr.
    static kv::frmSplash* splash()
    {
        // Searches the top-level widgets each time instead of keeping a pointer, so a nullptr
        // result also shows that the splash window has been closed.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<kv::frmSplash*>(window))
                return found;
        }
        return nullptr;
    }
};

// The login action reads the splash window while the login window is open, so it captures the
// splash state at the login step.
TEST_F(StartupTest, RunsTheApplicationAfterALoginInTheDialog)
{
    // A caption stored before the run is what the splash window shows during the start. At the end
    // of the test the stored caption must have been replaced by the application's own title.
    kv::UserSettings::save(QStringLiteral("StartupTests"), QStringLiteral("System"),
                           QStringLiteral("Caption"), QStringLiteral("Stored caption"));
    QStringList splashSeen;
    // Records the splash window's message, status and progress, then types the password. The
    // expected record is therefore the stored caption, "Login..." and "20".
    logins.push_back([&](kv::frmLogin& form) {
        if (kv::frmSplash* window = splash())
            splashSeen << window->message() << window->status()
                       << QString::number(window->progress());
        typePassword(QString::fromLatin1(Password))(form);
    });
    // On failure, prints the texts of the error windows to show why the start stopped.
    ASSERT_TRUE(run()) << errors.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(splashSeen, QStringList({"Stored caption", "Login...", "20"}));
    EXPECT_EQ(splash(), nullptr);
    EXPECT_EQ(loginWindows, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // Each entry names a system value and the text it must hold after a successful start.
    const struct
    {
        const char* name;
        QString value;
    } values[] = {{"Version", KV_CORE_VERSION_TEXT},    {"Build", "7"},
                  {"ApplicationPath", applicationPath}, {"StartPath", startPath},
                  {"RegisterName", "StartupTests"},     {"ApplicationTitle", "StartupTests"},
                  {"CurrentUser", "Administrator"}};
    for (const auto& value : values)
        EXPECT_EQ(Common::SystemValue(QLatin1String(value.name)), value.value) << value.name;
    // Every one of these shared references must be registered once the start succeeds.
    for (const char* name : {"MetaData", "DataService", "Security", "FormRefresher", "StartForm"})
        EXPECT_TRUE(Common::CheckSystemReference(QLatin1String(name))) << name;
    EXPECT_TRUE(Common::SystemReferenceAs<kv::DataService>(QStringLiteral("DataService")));

    frmMain* main = mainForm();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(main->ClassName(), "App");
    EXPECT_EQ(main->windowTitle(), "Business Application - Test customer");
    // RunApplication gets the start form through startFormArgument. It must set that to the
    // fixture's own start form, which then lives inside the main window.
    EXPECT_EQ(startFormArgument, startForm.data());
    EXPECT_EQ(startForm->window(), main);
    EXPECT_TRUE(startForm->isVisible());
    // The start form is told the main window's title exactly once.
    EXPECT_EQ(startForm->titles, QStringList({main->windowTitle()}));
    EXPECT_EQ(startForm->tree.loads, 1);
    EXPECT_TRUE(main->AliveTimer().isActive());
    EXPECT_TRUE(main->LogoutTimer().isActive());
    EXPECT_EQ(main->statusPanel(1)->text(), "Connected");
    EXPECT_EQ(main->statusPanel(2)->text(), "Administrator");
    // The panels show stored values (the login) as text, never as HTML.
    for (int panel = 1; panel <= 5; ++panel)
        EXPECT_EQ(main->statusPanel(panel)->textFormat(), Qt::PlainText) << panel;
    EXPECT_EQ(main->statusPanel(3)->text(), "Core: " KV_CORE_VERSION_TEXT);
    // The main form must own a child window named frmDummy with zero width.
    auto* dummy = main->findChild<QWidget*>(QStringLiteral("frmDummy"));
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->width(), 0);
    // After the start, the stored caption holds the application's title instead of the value saved
    // at the top of the test.
    EXPECT_EQ(kv::UserSettings::get(QStringLiteral("StartupTests"), QStringLiteral("System"),
                                    QStringLiteral("Caption")),
              "Business Application");

    // An interactive start fires only the two run hooks; SilentRun appears only in the
    // silent-start tests.
    EXPECT_EQ(application->hooks, QStringList({"BeforeRun", "AfterRun"}));
    EXPECT_EQ(openSessions(), 1);
    // The session row of the current user must carry the ID that Security reports, so the login
    // and the session bookkeeping agree.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID FROM Session WHERE UserID = ?"),
                     {Variant(Common::SystemValue(QStringLiteral("CurrentUserID")).toInt())})
                  .toLong(),
              kv::Security::SessionID());
    EXPECT_EQ(events(QStringLiteral("Login")), 1);
    // Every busy-pointer push made during the start must have been popped again.
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

// Both a bare and a padded -Embedding argument stop the start before any hook, window or message
// runs. The Version system value is still set.
TEST_F(StartupTest, EmbeddingEndsTheStartAtOnce)
{
    for (const char* line : {"-Embedding", "  -Embedding  "}) {
        EXPECT_FALSE(
            Common::RunApplication(startFormArgument, &program, application, QLatin1String(line)))
            << line;
    }
    EXPECT_TRUE(application->hooks.isEmpty());
    EXPECT_TRUE(dialogs.windows().isEmpty());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(mainForm(), nullptr);
    EXPECT_EQ(Common::SystemValue(QStringLiteral("Version")), KV_CORE_VERSION_TEXT);
}

// Each line joins two arguments with '$'. Either the second repeats the first one's name in
// another letter case, or both are bare words. In every case the start fails with a single
// "already exist" error.
TEST_F(StartupTest, ArgumentsRepeatedInAnyCaseFailTheStart)
{
    const char* lines[] = {"RegisterName=A$registername=B", "Mode=1$MODE=2", "bare one$bare two"};
    for (const char* line : lines) {
        // Cleared for each line so that each failing start is counted on its own.
        errors.clear();
        EXPECT_FALSE(
            Common::RunApplication(startFormArgument, &program, application, QLatin1String(line)))
            << line;
        ASSERT_EQ(errors.size(), 1) << line;
        EXPECT_TRUE(errors[0].contains(QStringLiteral("already exist"))) << errors[0].toStdString();
    }
    EXPECT_TRUE(application->hooks.isEmpty());
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

// A cancelled login still runs both hooks and leaves a hidden main form, but it writes no session
// row.
TEST_F(StartupTest, CancelledLoginEndsTheStart)
{
    logins.push_back(cancel());
    EXPECT_FALSE(run());
    EXPECT_EQ(loginWindows, 1);
    EXPECT_EQ(application->hooks, QStringList({"BeforeRun", "AfterRun"}));
    EXPECT_EQ(splash(), nullptr);
    ASSERT_NE(mainForm(), nullptr);
    EXPECT_FALSE(mainForm()->isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Session")).toLong(), 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

// With silent set and no automatic login, only the two hooks run. No login window or message
// appears, and the main form stays hidden while its logout timer runs.
TEST_F(StartupTest, SilentStartWithoutAutomaticLoginOnlyRunsAfterRun)
{
    // Without its picture a splash window would report an error.
    ASSERT_TRUE(QFile::remove(splashPath()));
    application->silent = true;
    EXPECT_FALSE(run());
    EXPECT_EQ(application->hooks, QStringList({"BeforeRun", "AfterRun"}));
    EXPECT_EQ(loginWindows, 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    ASSERT_NE(mainForm(), nullptr);
    EXPECT_FALSE(mainForm()->isVisible());
    EXPECT_TRUE(mainForm()->LogoutTimer().isActive());
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

/// A Security that logs the administrator in by itself, as a service account would.
class AutoLoginSecurity : public kv::Security
{
public:
    // Sets the same user values a typed login would set and reports success, so the start skips
    // the login window.
    bool AutoLogin() override
    {
        Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
        Common::setSystemValue(QStringLiteral("CurrentUserID"), 1);
        return true;
    }
};

TEST_F(StartupTest, ASilentStartWithAutomaticLoginDoesItsWorkWithoutAnyWindow)
{
    // Program ID under which the start creates its Security object.
    const QString progId = QStringLiteral("KV_SystemData.Security");
    // Makes the start build the auto-login Security instead of the plain one.
    kv::ObjectFactory::registerClass(progId, [] { return std::make_shared<AutoLoginSecurity>(); });
    ASSERT_TRUE(QFile::remove(splashPath())) << "a silent start needs no splash picture";
    application->silent = true;
    int enumsAtSilentRun = -1;
    // Measures the Boolean enumeration from inside the hook. The value stays -1 if SilentRun never
    // fires.
    application->onSilentRun = [&] {
        const auto metaData = Common::SystemReferenceAs<kv::MetaData>(QStringLiteral("MetaData"));
        enumsAtSilentRun = int(metaData->GetEnumValues(QStringLiteral("Boolean")).size());
    };

    const bool started = run();
    // Restores the plain Security before any assertion, so a failed expectation cannot leave the
    // auto-login class registered for later tests.
    kv::ObjectFactory::registerClass(progId, [] { return std::make_shared<kv::Security>(); });

    EXPECT_TRUE(started) << errors.join(u'\n').toStdString();
    EXPECT_EQ(application->hooks, QStringList({"BeforeRun", "SilentRun", "AfterRun"}));
    EXPECT_EQ(enumsAtSilentRun, 2) << "the enumerations are loaded before SilentRun";
    EXPECT_EQ(loginWindows, 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(splash(), nullptr);
    ASSERT_NE(mainForm(), nullptr);
    EXPECT_FALSE(mainForm()->isVisible());
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), "Administrator");
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

// A normal start with the picture removed shows one error naming the path and runs only BeforeRun.
// It opens no login window, and no splash window is left behind.
TEST_F(StartupTest, AMissingSplashPictureEndsTheStart)
{
    ASSERT_TRUE(QFile::remove(splashPath()));
    EXPECT_FALSE(run());
    EXPECT_EQ(errors, QStringList({"Can't load file: " + splashPath()}));
    EXPECT_EQ(loginWindows, 0);
    EXPECT_EQ(application->hooks, QStringList({"BeforeRun"}));
    EXPECT_EQ(splash(), nullptr);
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

// The PrevInstance property on the program object marks another running copy. A No answer stops
// the start, while a Yes lets it go on to the login. The second run reuses the same fixture, so
// the message count reaches two.
TEST_F(StartupTest, AnotherRunningCopyAsksBeforeStarting)
{
    program.setProperty("PrevInstance", true);
    dialogs.queueAnswer(kv::vbNo);
    EXPECT_FALSE(run());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, "KV_Application is already running. Start another copy?");
    EXPECT_EQ(loginWindows, 0);

    dialogs.queueAnswer(kv::vbYes);
    logins.push_back(typePassword(QString::fromLatin1(Password)));
    EXPECT_TRUE(run());
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(loginWindows, 1);
}

// When AfterRun fails after a good login, the session the login opened is closed again and a
// Logoff event is written, but the session row itself remains.
TEST_F(StartupTest, AFailingHookIsShownAndClosesTheSession)
{
    application->failIn = QStringLiteral("AfterRun");
    logins.push_back(typePassword(QString::fromLatin1(Password)));
    EXPECT_FALSE(run());
    EXPECT_EQ(errors, QStringList({"AfterRun failed"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Session")).toLong(), 1);
    EXPECT_EQ(openSessions(), 0);
    EXPECT_EQ(events(QStringLiteral("Logoff")), 1);
    EXPECT_EQ(splash(), nullptr);
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

// Adds two locks for the same user: one from this session and one with the next session ID. The
// second stands for another computer, so only the first may be removed.
TEST_F(StartupTest, DestroyStopsAtAWindowThatRefusesToCloseUnlessForced)
{
    startLoggedIn();
    const Variant user(Common::SystemValue(QStringLiteral("CurrentUserID")).toInt());
    execute(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, UserID, Type, SessionID) "
                           "VALUES ('Order', 1, ?, 1, ?)"),
            {user, Variant(kv::Security::SessionID())});
    // The same user's program on another computer keeps its lock.
    execute(QStringLiteral("INSERT INTO ObjectLock (ClassName, ObjectID, UserID, Type, SessionID) "
                           "VALUES ('Order', 2, ?, 1, ?)"),
            {user, Variant(kv::Security::SessionID() + 1)});
    auto* window = new kv::testing::KeyedWindow;
    window->key = QStringLiteral("key1");
    window->refuse = true;
    // This window refuses to close, so the unforced Destroy must stop and leave the window,
    // session, locks and references in place.
    FormManager::RegisterFormInstance(*window, true);

    EXPECT_FALSE(Common::Destroy(false));
    EXPECT_EQ(FormManager::RegisteredKeys(), QStringList({"key1"}));
    EXPECT_EQ(openSessions(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")).toLong(), 2);
    EXPECT_TRUE(Common::CheckSystemReference(QStringLiteral("DataService")));
    EXPECT_FALSE(Common::IsForceShoutdownNeed());

    // A forced Destroy closes the refusing window anyway. It ends the session, removes only this
    // session's lock and drops every shared reference, including MainForm and StartForm.
    EXPECT_TRUE(Common::Destroy(true));
    EXPECT_TRUE(Common::IsForceShoutdownNeed());
    EXPECT_TRUE(FormManager::RegisteredKeys().isEmpty());
    EXPECT_EQ(openSessions(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ObjectID FROM ObjectLock")).toLong(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ObjectLock")).toLong(), 1);
    for (const char* name :
         {"MetaData", "DataService", "Security", "FormRefresher", "MainForm", "StartForm"})
        EXPECT_FALSE(Common::CheckSystemReference(QLatin1String(name))) << name;
}

TEST_F(StartupTest, TheRestoredMainWindowIsOnTheScreenAndBigEnough)
{
    // A place stored on a screen that is gone, with the default size of 5000 twips.
    for (const auto& [key, value] :
         {std::pair{"ListScaleLeft", "150000"}, std::pair{"ListScaleTop", "0"},
          std::pair{"ListWindowState", "0"}})
        kv::UserSettings::save(QStringLiteral("StartupTests"), QStringLiteral("App"),
                               QLatin1String(key), QLatin1String(value));
    // Logs in after storing a left position far beyond any screen and the normal window state.
    startLoggedIn();
    frmMain* main = mainForm();
    ASSERT_NE(main, nullptr);
    // The restored normal geometry must lie inside the primary screen's free area, start at least
    // one title-bar height down, and be no smaller than 11640 by 8580 twips. The lower bound is
    // capped by the screen, and the height allows 40 pixels less.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place = main->normalGeometry();
    EXPECT_TRUE(available.contains(place)) << place.x() << "," << place.y();
    EXPECT_GE(place.top(), main->style()->pixelMetric(QStyle::PM_TitleBarHeight))
        << "the title bar stays reachable";
    EXPECT_GE(place.width(), std::min(available.width(), kv::twipsToPixelsX(11640)));
    EXPECT_GE(place.height(), std::min(available.height() - 40, kv::twipsToPixelsY(8580)) - 40);
}

// Calls LogoutTimer_Timer by hand after moving the fake clock. The login made by startLoggedIn
// already counts as one login window, so a count of 1 means no lock has happened yet.
TEST_F(StartupTest, IdleLockAsksForThePasswordAgainAndEndsOnCancel)
{
    startLoggedIn();
    frmMain* main = mainForm();
    ASSERT_NE(main, nullptr);

    // Exactly 30 idle minutes do not lock the session. One more minute, 31 in all, opens the lock
    // window.
    clock.advance(30 * 60000);
    main->LogoutTimer_Timer();
    EXPECT_EQ(loginWindows, 1) << "30 idle minutes are not more than LogoutTime";

    clock.advance(60000);
    QString notice;
    // Reads the lock window's notice label before typing the password again.
    logins.push_back([&](kv::frmLogin& form) {
        notice = form.findChild<QLabel*>(QStringLiteral("lblNotice"))->text();
        typePassword(QString::fromLatin1(Password))(form);
    });
    main->LogoutTimer_Timer();
    EXPECT_EQ(loginWindows, 2);
    EXPECT_EQ(notice, Common::SystemString(QStringLiteral("MessageSessionLocked")));
    EXPECT_FALSE(notice.isEmpty());
    // Unlocking writes a LoginAfterTimeout event and keeps the same single open session.
    EXPECT_EQ(events(QStringLiteral("LoginAfterTimeout")), 1);
    EXPECT_EQ(openSessions(), 1);
    EXPECT_TRUE(main->LogoutTimer().isActive());

    // A mouse move over the background counts as activity.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Counts as activity and restarts the idle time, so 29 minutes later the timer does not lock.
    QApplication::sendEvent(main->backGroundIfLoaded(), &move);
    clock.advance(29 * 60000);
    main->LogoutTimer_Timer();
    EXPECT_EQ(loginWindows, 2);

    // So does a key press in any window of the program, the start form's panel included.
    QWidget elsewhere;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    clock.advance(29 * 60000);
    // Sent 29 minutes after the previous check. Another 29 minutes later the check finds only 29
    // idle minutes, not 58.
    QApplication::sendEvent(&elsewhere, &key);
    clock.advance(29 * 60000);
    main->LogoutTimer_Timer();
    EXPECT_EQ(loginWindows, 2) << "typing keeps the session open";

    // Two more minutes make 31 idle minutes after the key press. Cancelling the lock window then
    // shuts the program down: the start form is shut down and unloaded once, the session closes
    // with one Logoff, and a forced shutdown is flagged.
    clock.advance(2 * 60000);
    logins.push_back(cancel());
    main->LogoutTimer_Timer();
    EXPECT_EQ(loginWindows, 3);
    EXPECT_EQ(startForm->shoutdowns, 1);
    EXPECT_EQ(startForm->unloads, 1);
    EXPECT_EQ(openSessions(), 0);
    EXPECT_EQ(events(QStringLiteral("Logoff")), 1);
    EXPECT_TRUE(Common::IsForceShoutdownNeed());
}

// Starts ten minutes before midnight and moves 31 minutes on, to 00:21. A lock must still happen,
// so the count reaches a second login window even though the time of day has wrapped.
TEST_F(StartupTest, IdleTimeAcrossMidnightStillLocks)
{
    clock.setNow(QDateTime(QDate(2026, 1, 15), QTime(23, 50)));
    startLoggedIn();
    clock.advance(31 * 60000);
    ASSERT_EQ(clock.now().time(), QTime(0, 21));
    logins.push_back(typePassword(QString::fromLatin1(Password)));
    mainForm()->LogoutTimer_Timer();
    EXPECT_EQ(loginWindows, 2);
}

// Runs two rounds to show the tick counter starts again. Each round backdates the stamp; 15 ticks
// leave it alone, and the 16th writes a stamp more than one day newer and resets aliveTicks to 0.
TEST_F(StartupTest, KeepAliveTouchesTheSessionEverySixteenthTick)
{
    startLoggedIn();
    frmMain* main = mainForm();
    const Variant session(kv::Security::SessionID());
    // An OLE date counts days, so "old + 1" in the check below means one day after this fixed old
    // stamp.
    const double old = kv::toOleDate(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    const auto aliveStamp = [&] {
        return scalar(QStringLiteral("SELECT LastAliveDateTime FROM Session WHERE ID = ?"),
                      {session})
            .toDate();
    };
    for (int round = 1; round <= 2; ++round) {
        execute(QStringLiteral("UPDATE Session SET LastAliveDateTime = ? WHERE ID = ?"),
                {Variant::fromDate(old), session});
        for (int tick = 1; tick <= 15; ++tick) {
            main->AliveTimer_Timer();
            ASSERT_EQ(aliveStamp(), old) << "round " << round << " tick " << tick;
        }
        main->AliveTimer_Timer();
        EXPECT_GT(aliveStamp(), old + 1) << "round " << round;
        EXPECT_EQ(main->aliveTicks(), 0);
    }
}

// The first close asks the quit question, and No keeps the window. A Yes writes Logoff before the
// registered windows are asked, so a refusing window leaves one Logoff but an open session. The
// third close succeeds, closes the session, unloads the start form and releases its tree.
TEST_F(StartupTest, ClosingTheMainWindowLogsOffAndClosesTheSession)
{
    startLoggedIn();
    QPointer<frmMain> main = mainForm();

    dialogs.queueAnswer(kv::vbNo);
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(events(QStringLiteral("Logoff")), 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, "Do you want to quit the application?");
    EXPECT_EQ(dialogs.messages()[0].title, "Business Application");

    auto* window = new kv::testing::KeyedWindow;
    window->key = QStringLiteral("key1");
    window->refuse = true;
    FormManager::RegisterFormInstance(*window, true);
    dialogs.queueAnswer(kv::vbYes);
    EXPECT_FALSE(main->close());
    EXPECT_EQ(events(QStringLiteral("Logoff")), 1) << "logged before the windows are asked";
    EXPECT_EQ(openSessions(), 1);

    window->refuse = false;
    dialogs.queueAnswer(kv::vbYes);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(events(QStringLiteral("Logoff")), 2);
    EXPECT_EQ(openSessions(), 0);
    EXPECT_EQ(startForm->unloads, 1);
    EXPECT_EQ(startForm->tree.releases, 1);
    // The main form is deleted later, so deferred deletes must run before the QPointer becomes
    // null.
    processDeferredDeletes();
    EXPECT_TRUE(main.isNull());
}

// An enumeration row added after the start shows up only after a reload. Releasing F12 over the
// background reloads it, loads the tree a second time and confirms with a message.
TEST_F(StartupTest, F12OnTheBackgroundReloadsMetadataAndEnumerations)
{
    startLoggedIn();
    execute(QStringLiteral("INSERT INTO EnumValues (EnumName, ID, Value) VALUES ('Colour', 1, "
                           "'Red')"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(mainForm()->backGroundIfLoaded(), &release);

    EXPECT_EQ(startForm->tree.loads, 2);
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_EQ(dialogs.messages().last().text, "The metadata has been reloaded.");
    const auto metaData = Common::SystemReferenceAs<kv::MetaData>(QStringLiteral("MetaData"));
    EXPECT_EQ(metaData->GetEnumValues(QStringLiteral("Colour")), QStringList({"Red"}));
    EXPECT_TRUE(errors.isEmpty());
}

/// Lets a window's controls appear while the check for them sleeps.
class LateControls : public kv::testing::FakeClock
{
public:
    // appearsAt is the number of the sleep during which the controls are added.
    LateControls(QWidget& form, int appearsAt, bool withGroupView)
        : m_form(form)
        , m_appearsAt(appearsAt)
        , m_withGroupView(withGroupView)
    {}
    // Records the pause through FakeClock. On the appearsAt-th sleep it adds ObjectEdit, and also
    // GroupView_0 when that was asked for.
    void sleep(int ms) override
    {
        FakeClock::sleep(ms);
        if (sleeps().size() != m_appearsAt)
            return;
        addControl(QStringLiteral("ObjectEdit"));
        if (m_withGroupView)
            addControl(QStringLiteral("GroupView_0"));
    }

private:
    void addControl(const QString& name)
    {
        // Parented to the form, so the control is destroyed with that case's form.
        auto* control = new QObject(&m_form);
        control->setObjectName(name);
        // The control carries a ClassName property of Order.
        control->setProperty("ClassName", QStringLiteral("Order"));
    }
    QWidget& m_form;
    int m_appearsAt;
    bool m_withGroupView;
};

// The cases show the pauses growing by 100 ms each time. Controls that appear at sleep 1 end the
// check after one pause and write no event. At sleep 3 there are three pauses and one
// SystemCriticalError row. A sixth sleep is never reached within five pauses, so that check throws
// instead.
TEST_F(StartupTest, ControlsThatLoadLateAreWaitedForWithGrowingPauses)
{
    startLoggedIn();
    const struct
    {
        int appearsAt;
        bool withGroupView;
        QList<int> sleeps;
        int events;
    } cases[] = {{1, false, {100}, 0},
                 {3, false, {100, 200, 300}, 1},
                 {3, true, {100, 200, 300}, 1},
                 {6, true, {100, 200, 300, 400, 500}, 0}};
    for (const auto& c : cases) {
        QWidget form;
        const int before = events(QStringLiteral("SystemCriticalError"));
        {
            LateControls late(form, c.appearsAt, c.withGroupView);
            // Only appearsAt values up to 5 fall within the five pauses, so only those cases can
            // succeed.
            if (c.appearsAt <= 5) {
                EXPECT_NO_THROW(Common::CheckLoadingControls(form, c.withGroupView));
            } else {
                const kv::Error e =
                    errorOf([&] { Common::CheckLoadingControls(form, c.withGroupView); });
                // The quoted text runs straight into the last failure's description.
                EXPECT_EQ(e.description(), "Failed to load control.Object variable or With block "
                                           "variable not set");
                EXPECT_EQ(e.source(), "Common::prv_CheckLoadingControls");
                // Clears the collected error so that it does not show up in later checks.
                Common::ClearErrorCollection();
            }
            EXPECT_EQ(late.sleeps(), c.sleeps) << c.appearsAt;
        }
        // The LateControls clock has gone out of scope, so the fixture's clock is made the
        // instance again before events are counted.
        kv::Clock::setInstance(&clock);
        EXPECT_EQ(events(QStringLiteral("SystemCriticalError")) - before, c.events) << c.appearsAt;
    }
    // The newest event row comes from a case with appearsAt 3 and records the try on which the
    // controls were found.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT Parameters FROM SystemEvent ORDER BY ID DESC")).toString(),
        "Control has been loaded, try: 3");
}

// Calling Initialize again after the start keeps the same DataService and MetaData objects. It
// clears the forced-shutdown flag and leaves the logout timer running.
TEST_F(StartupTest, TheSharedServicesAreCreatedOncePerProcess)
{
    startLoggedIn();
    const auto dataService = Common::SystemReference(QStringLiteral("DataService"));
    const auto metaData = Common::SystemReference(QStringLiteral("MetaData"));
    Common::setIsForceShoutdownNeed(true);
    Common::Initialize();
    EXPECT_EQ(Common::SystemReference(QStringLiteral("DataService")), dataService);
    EXPECT_EQ(Common::SystemReference(QStringLiteral("MetaData")), metaData);
    EXPECT_FALSE(Common::IsForceShoutdownNeed());
    EXPECT_TRUE(mainForm()->LogoutTimer().isActive());
}

} // namespace
