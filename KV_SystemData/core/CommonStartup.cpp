/*
 * Starts the application, handles a failed start-up, and shuts the application down, all around
 * the process-wide detail::StartupState. RunApplication runs the steps in order: version and
 * business application, command line, security host, hourglass, paths, the running-instance
 * question, splash, Initialize (services created once), login, then metadata check, main window,
 * enumerations and SilentRun or show. After these come AfterRun and the dummy window. StartupRun
 * records how far a run got, so that prv_FailStartup undoes only what was reached. Destroy goes
 * the other way: it unloads windows, stops live changes, releases locks, closes the session row
 * and the connections, and drops the published references.
 */
#include "Common.h"

#include "ActivityWatcher.h"
#include "ApplicationSecurityHost.h"
#include "CollectionW.h"
#include "CommandLine.h"
#include "Common_p.h"
#include "FormManager.h"
#include "LiveChanges.h"
#include "MetaData.h"
#include "MousePointerHelper.h"
#include "ObjectLock.h"
#include "QtTranslations.h"
#include "Security.h"
#include "StartPath.h"
#include "SystemEvents.h"
#include "SystemTables.h"
#include "SystemText.h"
#include "frmBackGround.h"
#include "frmDummy.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <Clock.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <IApplication.h>
#include <IDataService.h>
#include <KvVersion.h>
#include <Recordset.h>
#include <UserSettings.h>

#include <QLocale>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace kv {

using detail::ignoringErrors;
using detail::requiredReference;

namespace {

// The source recorded with the saved last error when a start-up fails.
const QString RunSource = QStringLiteral("Common::RunApplication");
const QString CoreVersion = QStringLiteral(KV_CORE_VERSION_TEXT);
// The single placeholder is bound to the session ID through execute.
const QString LogoffStatement =
    QStringLiteral("UPDATE Session SET LogoffDateTime = getdate() WHERE ID = ?");

detail::StartupState& startup()
{
    return detail::commonState().startup;
}

/// What one start-up has reached, for the failure handling.
struct StartupRun
{
    // When set, the start-up does not touch the splash window.
    bool silent = false;
    // Tells prv_EndInteractive whether the hourglass still needs popping.
    bool pointerPushed = false;
    // Tells the failure path whether a session row must be closed and a Logoff event registered.
    bool loggedIn = false;
};

QString programText(const QObject& program, const char* name)
{
    return program.property(name).toString();
}

// This throws a type mismatch when no business application is set, because setBusinessApplication
// accepts null, and also when the object lacks IApplication.
std::shared_ptr<IApplication> businessApplication()
{
    auto application = std::dynamic_pointer_cast<IApplication>(startup().businessApplication);
    if (!application)
        throw Error::typeMismatch();
    return application;
}

// The value is passed as a one-element parameter array that matches the statement's single
// placeholder. The recordset is closed only when the service returns one.
void execute(const QString& sql, const Variant& value)
{
    const std::shared_ptr<Recordset> rs =
        requiredReference<IDataService>(QStringLiteral("DataService"))
            ->ExecuteSQL(sql, Variant(VariantArray{{value}}));
    if (rs)
        rs->Close();
}

// Created on first use. Because mainForm is a QPointer, a deleted window is created again on the
// next call.
frmMain& prv_LoadMainForm()
{
    detail::StartupState& state = startup();
    if (!state.mainForm)
        state.mainForm = new frmMain();
    return *state.mainForm;
}

void prv_CloseSessionRow()
{
    execute(LogoffStatement, Variant(Security::SessionID()));
}

/// Pops the hourglass (a silent start-up too, so that it does not stay) and unloads the
/// splash window.
void prv_EndInteractive(StartupRun& run)
{
    // Clearing the flag makes a second call harmless. This matters when prv_FailStartup calls it
    // after prv_RunApplication already did, for example because AfterRun threw.
    if (run.pointerPushed) {
        MousePointerHelper::Pop();
        run.pointerPushed = false;
    }
    if (!run.silent)
        Common::UnloadSplash();
}

// The error is saved before the cleanup steps, because each ignoringErrors call empties the error
// collection afterwards. The Logoff event is registered only after the error has been shown.
void prv_FailStartup(StartupRun& run)
{
    Common::SaveLastError(currentError().description(), RunSource);
    if (run.loggedIn)
        ignoringErrors([] { prv_CloseSessionRow(); });
    ignoringErrors([&] { prv_EndInteractive(run); });
    Common::ShowError();
    if (run.loggedIn)
        ignoringErrors([] { SystemEvents::RegisterSystemEventInternal(QStringLiteral("Logoff")); });
}

// Creates the object from its ProgID and publishes it under name, so requiredReference can reach
// it.
std::shared_ptr<QObject> prv_CreateService(const QString& name, const QString& progId)
{
    std::shared_ptr<QObject> object = Common::CreateObjectSmart(progId);
    Common::setServiceReference(name, object);
    return object;
}

/// Publishes freshly loaded metadata and installs Qt's texts in its language, so that the
/// windows shown from then on speak the application's language.
void prv_LoadMetaData()
{
    prv_CreateService(QStringLiteral("MetaData"), QStringLiteral("KV_SystemData.MetaData"));
    requiredReference<MetaData>(QStringLiteral("MetaData"))->Initialize();
    // The language comes from the metadata just initialized, so this must follow Initialize.
    const QString language = QtTranslations::ApplicationLanguage();
    QtTranslations::Install(language);
    QLocale::setDefault(QLocale(language));
}

/// Another copy of the program is running and the user does not want a new one.
bool prv_RefusesNewInstance(const QObject& program)
{
    // Without a previous instance the start-up goes on without asking.
    if (!program.property("PrevInstance").toBool())
        return false;
    // Metadata that cannot be read now is reported by the start-up itself; the question
    // is asked in English then.
    ignoringErrors([] { prv_LoadMetaData(); });
    // EXEName stands in when the program has no Title.
    QString title = programText(program, "Title");
    if (title.isEmpty())
        title = programText(program, "EXEName");
    const QString question =
        SystemText::get(QStringLiteral("MessageAlreadyStarted"),
                        QStringLiteral("%1 is already running. Start another copy?"));
    // Every "%1" in the text is replaced with the title. The function returns true only when the
    // user answers No.
    return Dialogs::instance().messageBox(QString(question).replace(QStringLiteral("%1"), title),
                                          title, vbYesNo | vbQuestion) == vbNo;
}

/// The splash window with the caption the main window stored at the last start.
bool prv_ShowStartSplash()
{
    // RegisterName is set by prv_CheckCommandLine, which prv_RunApplication calls just before
    // this.
    const QString registerName = Common::SystemValue(QStringLiteral("RegisterName"));
    const QString caption = UserSettings::get(registerName, QStringLiteral("System"),
                                              QStringLiteral("Caption"), QString());
    // No status yet: the metadata that holds the texts in the user's language is loaded
    // next, and the progress bar shows the start meanwhile.
    Common::ShowSplash(caption.isEmpty() ? registerName : caption, QString());
    // False when no splash window exists or it did not load, and prv_RunApplication then ends the
    // start-up.
    return startup().splash && startup().splash->IsLoadOk();
}

void prv_ReadUserAuthentication()
{
    const QString value =
        Common::SystemSetting(QStringLiteral("UserAuthentication")).toString().trimmed();
    // After trimming, "1" selects FreeLoginByKey and "2" selects WindowsLogin. Any other value, an
    // empty one included, falls back to FreeLogin; " 2 " therefore counts as "2".
    if (value == QLatin1String("1"))
        Security::setUserAuthentication(FreeLoginByKey);
    else if (value == QLatin1String("2"))
        Security::setUserAuthentication(WindowsLogin);
    else
        Security::setUserAuthentication(FreeLogin);
}

bool prv_LogIn(bool silent)
{
    auto security = requiredReference<Security>(QStringLiteral("Security"));
    if (silent) {
        // The login window reads the system parameters on its way; an automatic login
        // must read them itself, or the steps after it find none.
        const bool loggedIn = security->AutoLogin();
        // A Count of zero also follows prv_ReleaseReferences, which replaces the parameters with
        // an empty collection, so the parameters are read again on the next automatic login.
        if (loggedIn && detail::commonState().parameters->Count() == 0)
            SystemTables::CheckAndReadSystemParameters();
        return loggedIn;
    }
    bool needToChangePassword = false;
    const bool loggedIn = security->Login(false, needToChangePassword);
    // When a change is demanded, the outcome is ChangePassword's, whatever Login returned.
    if (needToChangePassword)
        return security->ChangePassword();
    return loggedIn;
}

void prv_BuildMainWindow(QWidget*& frmStartForm, const QObject& program)
{
    // Error 91 goes to RunApplication's handler like any other start-up failure.
    if (!frmStartForm)
        throw Error(91, QStringLiteral("Object variable not set: frmStartForm"));
    Common::SetProgress(
        60, SystemText::get(QStringLiteral("SplashStatusStarting"), QStringLiteral("Starting...")));
    frmMain& mainForm = prv_LoadMainForm();
    mainForm.Initialize(*frmStartForm);
    // The caller's pointer is replaced, through the reference, with the start form the main window
    // chose.
    frmStartForm = mainForm.startForm();
    Common::SetProgress(80, SystemText::get(QStringLiteral("SplashStatusLoadingSettings"),
                                            QStringLiteral("Loading settings...")));
    Common::CheckVersionUpgrade(program);
}

/// Other programs' changes show in the windows from now on.
void prv_StartLiveChanges(frmMain& mainForm)
{
    // An existing direct child is reused, so a repeated start does not add a second watcher.
    auto* live = mainForm.findChild<LiveChanges*>(QString(), Qt::FindDirectChildrenOnly);
    if (!live)
        live = new LiveChanges(&mainForm);
    live->Start();
}

void prv_StopLiveChanges()
{
    // The QPointer is null once the main window has been deleted, and then there is nothing to
    // stop.
    if (frmMain* mainForm = startup().mainForm) {
        if (auto* live = mainForm->findChild<LiveChanges*>(QString(), Qt::FindDirectChildrenOnly))
            live->Stop();
    }
}

/// Steps after an accepted login: metadata check, main window, enumerations, SilentRun.
void prv_StartApplication(StartupRun& run, QWidget*& frmStartForm, const QObject& program)
{
    auto metaData = requiredReference<MetaData>(QStringLiteral("MetaData"));
    // The application XML is checked before any window is built. Enumerations load after the main
    // window in both modes.
    metaData->CheckApplicationXML();
    if (!run.silent)
        prv_BuildMainWindow(frmStartForm, program);
    metaData->LoadEnums();
    // A silent run hands over to SilentRun and neither shows the main window nor starts live
    // changes.
    if (run.silent) {
        businessApplication()->SilentRun();
        return;
    }
    Common::SetProgress(100, SystemText::get(QStringLiteral("SplashStatusCompleted"),
                                             QStringLiteral("Completed.")));
    startup().mainForm->show();
    prv_StartLiveChanges(*startup().mainForm);
}

void prv_ShowDummy()
{
    detail::StartupState& state = startup();
    // The dummy window is parented to the main window's background, and the main window is created
    // first if needed.
    if (!state.dummy)
        state.dummy = new frmDummy(prv_LoadMainForm().backGround());
    state.dummy->show();
}

bool prv_RunApplication(StartupRun& run, QWidget*& frmStartForm, const QObject& program,
                        std::shared_ptr<QObject> oBusinessApplication, const QString& commandLine)
{
    // Version is the core version, which CheckVersionUpgrade later puts into its out-of-date
    // message.
    Common::setSystemValue(QStringLiteral("Version"), CoreVersion);
    Common::setSystemValue(QStringLiteral("Build"), programText(program, "Revision"));
    Common::setBusinessApplication(std::move(oBusinessApplication));
    if (!commandLine.isEmpty())
        Common::setSystemReference(QStringLiteral("CommandLineArguments"),
                                   CommandLine::parse(commandLine));
    // An embedding start returns false before the security host, the login or any window.
    if (CommandLine::isEmbedding(commandLine))
        return false;
    ApplicationSecurityHost::install();
    businessApplication()->BeforeRun(run.silent);
    // The flag is set straight after the push, so that every later failure pops the hourglass.
    MousePointerHelper::Push();
    run.pointerPushed = true;
    Common::prv_CheckCommandLine(program);
    // Evaluation stops early: the splash is shown only when the user did not refuse a new copy.
    // Either outcome ends the start-up without a login.
    if (!run.silent && (prv_RefusesNewInstance(program) || !prv_ShowStartSplash())) {
        prv_EndInteractive(run);
        return false;
    }
    // The services, Security among them, must exist before prv_LogIn looks them up.
    Common::Initialize();
    if (!run.silent)
        Common::SetProgress(
            20, SystemText::get(QStringLiteral("SplashStatusLogin"), QStringLiteral("Login...")));
    prv_ReadUserAuthentication();
    run.loggedIn = prv_LogIn(run.silent);
    // A failed login skips only the application steps. AfterRun and the dummy window follow in
    // both cases, and the login result is what is returned.
    if (run.loggedIn)
        prv_StartApplication(run, frmStartForm, program);
    prv_EndInteractive(run);
    businessApplication()->AfterRun();
    prv_ShowDummy();
    return run.loggedIn;
}

// Metadata comes first, then the data service, which is initialized before Security and
// FormRefresher are created.
void prv_CreateCommonObjects()
{
    // From here on Qt's standard buttons and dialogs speak the application's language,
    // and dates and numbers take its form everywhere: lists, edit boxes, the status bar.
    prv_LoadMetaData();
    prv_CreateService(QStringLiteral("DataService"), QStringLiteral("KV_DataService.DataService"));
    requiredReference<IDataService>(QStringLiteral("DataService"))->InitializeService();
    prv_CreateService(QStringLiteral("Security"), QStringLiteral("KV_SystemData.Security"));
    prv_CreateService(QStringLiteral("FormRefresher"),
                      QStringLiteral("KV_SystemData.FormRefresher"));
}

void prv_CloseConnections()
{
    const auto connections =
        Common::SystemReferenceAs<CollectionW>(QStringLiteral("ADOConnections"));
    if (connections) {
        // Each connection's ActiveConnection is cleared before the collection is emptied. Items
        // that hold no object are skipped.
        for (const Variant& item : *connections) {
            if (const std::shared_ptr<QObject> connection = item.toObject())
                connection->setProperty("ActiveConnection", QVariant());
        }
        connections->Clear();
    }
    if (const auto checks =
            Common::SystemReferenceAs<CollectionW>(QStringLiteral("CheckConnections")))
        checks->Clear();
    // Both names are unpublished even when their collections were never there.
    Common::setSystemReference(QStringLiteral("ADOConnections"), std::shared_ptr<QObject>());
    Common::setSystemReference(QStringLiteral("CheckConnections"), std::shared_ptr<QObject>());
}

void prv_ReleaseReferences()
{
    detail::CommonState& state = detail::commonState();
    // The new collection is indexed by string, and its emptiness makes the next automatic login
    // read the system parameters again.
    state.parameters = std::make_shared<CollectionW>();
    state.parameters->setIndexType(StringTypeIndex);
    // The form registry is emptied along with the published windows and services.
    state.startup.formRegistry.forms.Clear();
    state.startup.formRegistry.parentKeys.Clear();
    state.startup.formRegistry.currentActiveKey.clear();
    state.startup.formRegistry.activationOrder.clear();
    Common::setSystemReference(QStringLiteral("MainForm"), static_cast<QWidget*>(nullptr));
    Common::setSystemReference(QStringLiteral("StartForm"), static_cast<QWidget*>(nullptr));
    for (const char* name : {"MetaData", "DataService", "Security", "FormRefresher"})
        Common::setServiceReference(QLatin1String(name), nullptr);
}

} // namespace

// Every exception, of any type, ends in prv_FailStartup and a false result. A null program object
// raises error 91 and takes the same path.
bool Common::RunApplication(QWidget*& frmStartForm, QObject* oEXEApplication,
                            std::shared_ptr<QObject> oBusinessApplication,
                            const QString& strCommandLine)
{
    StartupRun run;
    try {
        if (!oEXEApplication)
            throw Error(91, QStringLiteral("Object variable not set: oEXEApplication"));
        return prv_RunApplication(run, frmStartForm, *oEXEApplication,
                                  std::move(oBusinessApplication), strCommandLine);
    } catch (...) {
        prv_FailStartup(run);
        return false;
    }
}

// Sets ApplicationPath, StartPath, RegisterName and ApplicationTitle from the command-line
// arguments or the program's own properties. A failure is raised again as an XML parsing problem.
void Common::prv_CheckCommandLine(const QObject& oEXEApplication)
{
    try {
        const auto arguments =
            SystemReferenceAs<CollectionW>(QStringLiteral("CommandLineArguments"));
        const auto argument = [&](const QString& name) -> QString {
            return arguments && arguments->Exist(name) ? arguments->Item(name).toString()
                                                       : QString();
        };
        const QString path = programText(oEXEApplication, "Path");
        // A blank or all-space ApplicationPath falls back to the program's Path. StartPath is
        // replaced only when it is wholly empty, so a value of spaces is kept.
        const QString applicationPath = argument(QStringLiteral("ApplicationPath"));
        setSystemValue(QStringLiteral("ApplicationPath"),
                       applicationPath.trimmed().isEmpty() ? path : applicationPath);
        const QString startPath = argument(QStringLiteral("StartPath"));
        setSystemValue(QStringLiteral("StartPath"),
                       startPath.isEmpty() ? StartPath::forProgram(path) : startPath);
        const QString registerName = argument(QStringLiteral("RegisterName"));
        // A blank RegisterName falls back to EXEName, and ApplicationTitle then copies whichever
        // was chosen. Without arguments all four values are defaults.
        setSystemValue(QStringLiteral("RegisterName"), registerName.trimmed().isEmpty()
                                                           ? programText(oEXEApplication, "EXEName")
                                                           : registerName);
        setSystemValue(QStringLiteral("ApplicationTitle"),
                       SystemValue(QStringLiteral("RegisterName")));
    } catch (...) {
        const Error e = currentError();
        // The message names the error number, its description and Information.xml under
        // ApplicationPath. ApplicationPath may still hold an earlier value if the failure came
        // before it was set.
        const QString file =
            SystemValue(QStringLiteral("ApplicationPath")) + QStringLiteral("/Information.xml");
        RaiseError(detail::systemStringQuiet(QStringLiteral("ErrorMessageXMLParsingProblem")) +
                       QString::number(e.number()) + QStringLiteral(":") + e.description() +
                       QStringLiteral(" \r\nWhile load XMLFile: ") + file,
                   QStringLiteral("Common::prv_CheckCommandLine"));
    }
}

void Common::Initialize()
{
    trap(QStringLiteral("GlobalFunctions::CreateCommonObjects"), [] {
        detail::StartupState& state = startup();
        // The forced-shutdown flag is reset on every Initialize. The services are created only on
        // the first call, as commonObjectsCreated guards it.
        state.forceShutdownNeed = false;
        if (!state.commonObjectsCreated) {
            prv_CreateCommonObjects();
            state.commonObjectsCreated = true;
        }
        frmMain& mainForm = prv_LoadMainForm();
        // The logout and alive timers, the activity watcher and the activity time start here, so
        // inactivity is measured from this point.
        mainForm.LogoutTimer().start();
        mainForm.AliveTimer().start();
        ActivityWatcher::install();
        SaveLastMouseMoveTime();
    });
}

bool Common::Destroy(bool bForceShutdown)
{
    // A window that stays open makes Destroy return false with nothing else torn down.
    const bool allClosed = trap(QStringLiteral("Common::Destroy"),
                                [&] { return FormManager::UnloadAllForms(bForceShutdown); });
    if (!allClosed)
        return false;
    // Each step runs on its own, so a failure in one does not stop the rest. Every step also
    // empties the error collection.
    ignoringErrors([] {
        if (frmMain* mainForm = startup().mainForm)
            mainForm->unloadBackGround();
    });
    ignoringErrors([] { prv_StopLiveChanges(); });
    // This session's locks only: the same user may still work on another computer.
    ignoringErrors([] { ObjectLock::UnLockAllOfCurrentUserInternal(); });
    ignoringErrors([] { prv_CloseSessionRow(); });
    ignoringErrors([] { prv_CloseConnections(); });
    ignoringErrors([] { prv_ReleaseReferences(); });
    // The flag is set only after a forced teardown has finished.
    if (bForceShutdown)
        startup().forceShutdownNeed = true;
    return true;
}

void Common::ShowMainForm() {}

bool Common::IsForceShoutdownNeed()
{
    return startup().forceShutdownNeed;
}

void Common::setIsForceShoutdownNeed(bool bValue)
{
    startup().forceShutdownNeed = bValue;
}

std::shared_ptr<QObject> Common::BusinessApplication()
{
    return startup().businessApplication;
}

void Common::setBusinessApplication(std::shared_ptr<QObject> oBusinessApplication)
{
    // A null object is accepted and clears the business application. An object without
    // IApplication throws and leaves the stored value unchanged.
    if (oBusinessApplication && !std::dynamic_pointer_cast<IApplication>(oBusinessApplication))
        throw Error::typeMismatch();
    startup().businessApplication = std::move(oBusinessApplication);
}

} // namespace kv
