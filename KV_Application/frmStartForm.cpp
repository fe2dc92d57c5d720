/*
 * The main start window: a menu bar built from the static Menus table over a framed navigation
 * tree, plus the calls the runtime core makes to track open windows and set the title. The first
 * Show runs Form_Load. It fits the administration menus to the user's rights, restores the saved
 * placement, sets the icon and localises the captions. It then registers the form as the
 * "StartForm" system reference and runs the database setup and the event-type captions. Quit,
 * closing, the force-shutdown timer and Shoutdown all end the program through ProgramEnd. Most
 * handlers show their own errors in the error window rather than passing them on.
 */
#include "frmStartForm.h"

#include "DatabaseSetup.h"
#include "EventTypeCaptions.h"
#include "ProgramEnd.h"
#include "ProgramObject.h"
#include "frmRolePermissions.h"

#include <Common.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <FormManager.h>
#include <KvVersion.h>
#include <MetaData.h>
#include <Permissions.h>
#include <Security.h>
#include <SystemText.h>
#include <TreeExplorer.h>
#include <Twips.h>
#include <WinAPIWrapper.h>

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace kv {

namespace {

// The force-shutdown check runs every 10 s once Form_Load starts the timer.
constexpr int ForceShoutdownIntervalMs = 10000;

// Chooses the handler that prv_Connect wires to a menu entry; Title entries get none.
enum class Action {
    Title,
    ChangePassword,
    Quit,
    OpenList,
    RolePermissions,
    CalculateCRC,
    ReloadMetaData,
    SystemDocumentation,
    About
};

/// Order in which the menu captions are localised; a failure stops it there.
const char* const LocalizationOrder[] = {"mnFile",
                                         "mnChangePassword",
                                         "mnQuit",
                                         "mnAdmin",
                                         "mnDevelopment",
                                         "mnUsers",
                                         "mnRoles",
                                         "mnPermissionParameters",
                                         "mnSystemParameters",
                                         "mnLocks",
                                         "mnEnums",
                                         "mnVersion",
                                         "mnEventTypes",
                                         "mnSystemEvents",
                                         "mnSystemDocumentation",
                                         "mnAbout",
                                         "mnSessions",
                                         "mnCalculateCRC",
                                         "mnReloadMetaData",
                                         "mnRolePermissions"};

// Builds the source shown in the error window; for example, "Form_Load" becomes
// "frmStartForm::Form_Load".
QString sourceOf(const QString& handler)
{
    return QStringLiteral("frmStartForm::") + handler;
}

/// Ends an event handler's error chain in the error window.
void report(const QString& handler)
{
    // Reads the pending error from the trap and shows it as critical, with the handler as its
    // source.
    Common::ShowError(Variant(currentError().description()), Variant(sourceOf(handler)),
                      SystemCritical);
}

QString programTitle()
{
    const ProgramObject* program = ProgramObject::instance();
    // Empty when no program object exists, so message boxes then have no title.
    return program ? program->Title() : QString();
}

} // namespace

/// One menu of the menu bar: a title (no parent) or an item of the menu named parent.
struct frmStartForm::MenuItem
{
    // The name is also the object name of the menu or action; menuAction and prv_LocalizeMenu look
    // entries up by it.
    const char* name;
    // Must name a title entry that comes earlier in Menus; prv_BuildMenus asserts that.
    const char* parent;
    // The English caption, shown until prv_LocalizeMenu replaces it.
    const char* caption;
    // The system string holding the localised caption. It is null for mnHelp, which is never
    // localised and keeps "?".
    const char* key;
    Action action;
    // When set, a separator follows the item in its menu.
    bool separatorAfter = false;
    /// For list menus: what the navigation tree is asked for, the class view, the class.
    const char* listName = nullptr;
    const char* classViewName = nullptr;
    const char* className = nullptr;
};

// The table's order is the menu bar's order: titles left to right, items top to bottom under their
// title. Items are connected by reference into this static array, which outlives every connection.
const frmStartForm::MenuItem frmStartForm::Menus[] = {
    {"mnFile", nullptr, "File", "MenuCaptionFile", Action::Title},
    {"mnChangePassword", "mnFile", "Change password", "MenuCaptionPasswordChange",
     Action::ChangePassword, true},
    {"mnQuit", "mnFile", "Quit", "MenuCaptionQuit", Action::Quit},
    {"mnAdmin", nullptr, "Administration", "MenuCaptionAdministration", Action::Title},
    {"mnUsers", "mnAdmin", "Users...", "MenuCaptionUsers", Action::OpenList, false, "UserInfo",
     "UserList", "UserInfo"},
    {"mnRoles", "mnAdmin", "Roles...", "MenuCaptionRoles", Action::OpenList, false, "RoleInfo",
     "RoleList", "RoleInfo"},
    {"mnRolePermissions", "mnAdmin", "Role rights...", "MenuCaptionRolePermissions",
     Action::RolePermissions},
    {"mnSystemParameters", "mnAdmin", "System parameters...", "MenuCaptionSystemParameters",
     Action::OpenList, true, "SystemParameter", "SystemParameterList", "SystemParameter"},
    {"mnLocks", "mnAdmin", "Locks...", "MenuCaptionLocks", Action::OpenList, false, "LockList",
     "LockList", "ObjectLock"},
    {"mnSessions", "mnAdmin", "Sessions...", "MenuCaptionSessions", Action::OpenList, false,
     "SessionList", "SessionList", "Session"},
    {"mnSystemEvents", "mnAdmin", "Event log...", "MenuCaptionEventLog", Action::OpenList, true,
     "SystemEventList", "SystemEventList", "SystemEvent"},
    {"mnVersion", "mnAdmin", "Versions...", "MenuCaptionVersions", Action::OpenList, false,
     "VersionControl", "VersionControlList", "VersionControl"},
    {"mnDevelopment", nullptr, "Development", "MenuCaptionDevelopment", Action::Title},
    {"mnPermissionParameters", "mnDevelopment", "Permission parameters...",
     "MenuCaptionPermisionParameters", Action::OpenList, true, "PermissionParameter",
     "PermissionParameterList", "PermissionParameter"},
    {"mnEnums", "mnDevelopment", "Enums...", "MenuCaptionEnums", Action::OpenList, false,
     "EnumValues", "EnumList", "EnumValues"},
    {"mnEventTypes", "mnDevelopment", "Event types...", "MenuCaptionEventTypes", Action::OpenList,
     true, "SystemEventType", "SystemEventTypeList", "SystemEventType"},
    {"mnCalculateCRC", "mnDevelopment", "Calculate CRC", "MenuCaptionCalculateCRC",
     Action::CalculateCRC, true},
    {"mnReloadMetaData", "mnDevelopment", "Reload metadata", "MenuCaptionReloadMetaData",
     Action::ReloadMetaData},
    {"mnHelp", nullptr, "?", nullptr, Action::Title},
    {"mnSystemDocumentation", "mnHelp", "System documentation...", "MenuCaptionSystemDocumentation",
     Action::SystemDocumentation, true},
    {"mnAbout", "mnHelp", "About...", "MenuCaptionAbout", Action::About},
};

frmStartForm::frmStartForm(QWidget* parent)
    : QWidget(parent)
    , m_menuBar(new QMenuBar(this))
    , m_frame(new QFrame(this))
    , m_treeExplorer(new TreeExplorer(m_frame))
    , m_forceShoutdownTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmStartForm"));
    // The default size is given in twips and converted to pixels. It serves as the size hint until
    // Form_Load measures the restored placement.
    m_placedSize = QSize(twipsToPixelsX(4680), twipsToPixelsY(3195));
    resize(m_placedSize);
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    // Kept as a child widget so Form_Resize can place it at the top of the form.
    m_menuBar->setNativeMenuBar(false);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_forceShoutdownTimer->setObjectName(QStringLiteral("ForceShoutdownTimer"));
    m_forceShoutdownTimer->setInterval(ForceShoutdownIntervalMs);
    connect(m_forceShoutdownTimer, &QTimer::timeout, this, [this] { ForceShoutdownTimer_Timer(); });
    connect(m_treeExplorer, &TreeExplorer::ClickCustomMenu, this,
            [this] { TreeExplorer_ClickCustomMenu(); });
    // F10 within this window moves the focus to the first usable menu title.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] { prv_ActivateMenuBar(); });
    prv_BuildMenus();
}

frmStartForm::~frmStartForm() = default;

void frmStartForm::prv_BuildMenus()
{
    for (const MenuItem& item : Menus) {
        const QString name = QLatin1String(item.name);
        // Titles become menus on the bar; the menu and its bar action both carry the entry's name.
        if (!item.parent) {
            QMenu* menu = m_menuBar->addMenu(QLatin1String(item.caption));
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            continue;
        }
        // findChild searches the whole subtree by name, so it finds a title menu added by an
        // earlier entry.
        auto* menu = m_menuBar->findChild<QMenu*>(QLatin1String(item.parent));
        Q_ASSERT_X(menu, "frmStartForm", "a menu item names a menu defined before it");
        QAction* action = menu->addAction(QLatin1String(item.caption));
        action->setObjectName(name);
        prv_Connect(action, item);
        if (item.separatorAfter)
            menu->addSeparator();
    }
    // Hidden and disabled until the load finds full control access.
    for (const char* name : {"mnAdmin", "mnDevelopment"}) {
        menuAction(QLatin1String(name))->setVisible(false);
        menuAction(QLatin1String(name))->setEnabled(false);
    }
}

void frmStartForm::prv_Connect(QAction* action, const MenuItem& item)
{
    switch (item.action) {
    case Action::Title:
        return;
    case Action::ChangePassword:
        connect(action, &QAction::triggered, this, [this] { mnChangePassword_Click(); });
        return;
    case Action::Quit:
        connect(action, &QAction::triggered, this, [this] { mnQuit_Click(); });
        return;
    case Action::OpenList:
        // item is a reference into the static Menus array, so capturing it by reference stays
        // valid for the program's life.
        connect(action, &QAction::triggered, this, [this, &item] {
            prv_OpenList(QLatin1String(item.classViewName), QLatin1String(item.className));
        });
        return;
    case Action::RolePermissions:
        connect(action, &QAction::triggered, this, [this] { mnRolePermissions_Click(); });
        return;
    case Action::CalculateCRC:
        connect(action, &QAction::triggered, this, [this] { mnCalculateCRC_Click(); });
        return;
    case Action::ReloadMetaData:
        connect(action, &QAction::triggered, this, [this] { mnReloadMetaData_Click(); });
        return;
    case Action::SystemDocumentation:
        connect(action, &QAction::triggered, this, [this] { mnSystemDocumentation_Click(); });
        return;
    case Action::About:
        connect(action, &QAction::triggered, this, [this] { mnAbout_Click(); });
        return;
    }
}

void frmStartForm::prv_ActivateMenuBar()
{
    const QList<QAction*> menus = m_menuBar->actions();
    // Hidden or disabled titles, such as the administration menus for users without full control,
    // are skipped. When no title is usable, F10 does nothing.
    const auto usable = std::find_if(menus.begin(), menus.end(), [](const QAction* menu) {
        return menu->isVisible() && menu->isEnabled();
    });
    if (usable == menus.end())
        return;
    m_menuBar->setFocus(Qt::ShortcutFocusReason);
    m_menuBar->setActiveAction(*usable);
}

QAction* frmStartForm::menuAction(const QString& name) const
{
    // A title is found as its QMenu and answered with that menu's bar action; items are found
    // directly as actions.
    if (auto* menu = m_menuBar->findChild<QMenu*>(name))
        return menu->menuAction();
    return m_menuBar->findChild<QAction*>(name);
}

// --- Members the runtime core calls ------------------------------------------------------

void frmStartForm::Shoutdown()
{
    // Ends the program without the quit question or the windows' own questions.
    ProgramEnd::End();
}

void frmStartForm::SelectWindowNode(const QString& sKey)
{
    m_treeExplorer->SelectWindowNode(sKey);
}

void frmStartForm::AddWindowNode(const QString& sCaption, const QString& sKey)
{
    try {
        m_treeExplorer->AddWindowNode(sCaption, sKey);
        // A window is shown before it registers: if it is the active one, its node is too.
        QWidget* form = FormManager::RegisteredForm(sKey);
        auto* frame = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
        if (frame && frame->mdiArea() && frame->mdiArea()->activeSubWindow() == frame)
            m_treeExplorer->SelectWindowNode(sKey);
    } catch (...) {
        report(QStringLiteral("AddWindowNode"));
    }
}

void frmStartForm::RemoveWindowNode(const QString& sKey)
{
    try {
        m_treeExplorer->RemoveWindowNode(sKey);
    } catch (...) {
        // Unlike AddWindowNode, a failure here is cleared without showing anything.
        Common::ClearErrorCollection();
    }
}

void frmStartForm::SetApplicationTitle(const QString& sTitle)
{
    // Without a program object the title is dropped.
    if (ProgramObject* program = ProgramObject::instance())
        program->setTitle(sTitle);
}

QObject* frmStartForm::navigationTree() const
{
    return m_treeExplorer;
}

QSize frmStartForm::sizeHint() const
{
    // The placed size: the twips default until Form_Load reads the size after the saved location
    // is restored.
    return m_placedSize;
}

// --- Form events --------------------------------------------------------------------------

bool frmStartForm::event(QEvent* event)
{
    // Not on polishing: Qt may polish the form while the start-up runs, before the login.
    if (event->type() == QEvent::Show)
        Form_Load();
    return QWidget::event(event);
}

void frmStartForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmStartForm::closeEvent(QCloseEvent* event)
{
    // Closing is never refused here; Form_Unload then ends the whole program.
    event->accept();
    Form_Unload();
}

void frmStartForm::Form_Load()
{
    // Every Show arrives here, but only the first one loads. m_loaded is set before the work, so a
    // failed load is not retried on a later Show.
    if (m_loaded)
        return;
    m_loaded = true;
    try {
        m_forceShoutdownTimer->start();
        prv_ShowAdministrationMenus();
        // Restores the saved location, and m_placedSize then takes the resulting size as the new
        // size hint.
        Common::LoadListFormLocation(*this, true);
        m_placedSize = size();
        // The panel around the form never squeezes it below its placed width.
        setMinimumWidth(m_placedSize.width());
        const QString icon = Common::SystemValue(QStringLiteral("ApplicationPath")) +
                             QStringLiteral("/pictures/Application.ico");
        // A missing icon stops the load with error 53. Localisation, the StartForm reference, the
        // database setup and the caption refresh are then all skipped.
        if (!QFile::exists(icon))
            throw Error(53, QStringLiteral("File not found: ") + icon);
        setWindowIcon(QIcon(icon));
        prv_LocalizeMenu();
        // Registered before the setup runs; mnReloadMetaData finds the tree through this
        // reference.
        Common::setSystemReference(QStringLiteral("StartForm"), this);
        // A failure here ends in the error window below, and EventTypeCaptions::Refresh then does
        // not run.
        DatabaseSetup::Run();
        EventTypeCaptions::Refresh();
    } catch (...) {
        report(QStringLiteral("Form_Load"));
    }
}

void frmStartForm::prv_ShowAdministrationMenus()
{
    const Permissions permissions;
    for (const char* name : {"mnAdmin", "mnDevelopment"}) {
        QAction* menu = menuAction(QLatin1String(name));
        // Both menus follow a single check of the current user's rights, and a hidden menu is also
        // disabled.
        menu->setVisible(permissions.IsCurrentUserHasFullControlAccess());
        menu->setEnabled(menu->isVisible());
    }
}

void frmStartForm::prv_LocalizeMenu()
{
    try {
        // The try surrounds the whole loop, so a failing string leaves every later menu with its
        // English caption.
        for (const char* name : LocalizationOrder) {
            const auto item =
                std::find_if(std::begin(Menus), std::end(Menus),
                             [&](const MenuItem& m) { return !qstrcmp(m.name, name); });
            // Every name in LocalizationOrder must have a Menus entry with a key; the assert is
            // compiled out when QT_NO_DEBUG is defined.
            Q_ASSERT_X(item != std::end(Menus) && item->key, "frmStartForm",
                       "every localised menu has a key");
            const QString caption = Common::SystemString(QLatin1String(item->key));
            menuAction(QLatin1String(name))->setText(caption);
        }
    } catch (...) {
        report(QStringLiteral("prv_LocalizeMenu"));
    }
}

void frmStartForm::Form_Resize()
{
    try {
        const int top = m_menuBar->sizeHint().height();
        m_menuBar->setGeometry(0, 0, width(), top);
        // This is the area below the menu bar. Nothing is placed when the window is no taller than
        // the menu bar.
        const QRect inner(0, top, width(), height() - top);
        if (inner.width() > 0 && inner.height() > 0) {
            // The frame reaches 100 twips below the form's bottom edge. The tree sits 50 twips in
            // from each side and 150 twips below the frame's top, so it ends exactly at the form's
            // bottom edge.
            m_frame->setGeometry(inner.left(), inner.top(), inner.width(),
                                 inner.height() + twipsToPixelsY(100));
            m_treeExplorer->setGeometry(twipsToPixelsX(50), twipsToPixelsY(150),
                                        inner.width() - twipsToPixelsX(100),
                                        inner.height() - twipsToPixelsY(150));
        }
        // Passes the form's width and its top position in twips, each converted to a whole number
        // through Variant.
        FormManager::MoveBackGroundForm(Variant(pixelsToTwipsX(width())).toLong(),
                                        Variant(pixelsToTwipsY(y())).toLong());
        FormManager::RefreshSizeMainForm();
    } catch (...) {
        // Resizing happens often, and its failures are dropped without a message.
        Common::ClearErrorCollection();
    }
}

void frmStartForm::Form_Unload()
{
    // However often the form is closed, the release and End run only once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    try {
        m_treeExplorer->Release();
    } catch (...) {
        report(QStringLiteral("Form_Unload"));
    }
    // This runs even when the release failed, so the close still ends the program.
    ProgramEnd::End();
}

void frmStartForm::ForceShoutdownTimer_Timer()
{
    try {
        // Polled on each timer tick; when the core asks for it, the program ends without any
        // question.
        if (Common::IsForceShoutdownNeed())
            ProgramEnd::End();
    } catch (...) {
        report(QStringLiteral("ForceShoutdownTimer_Timer"));
    }
}

// --- Menus -------------------------------------------------------------------------------

void frmStartForm::mnChangePassword_Click()
{
    try {
        const auto security = Common::SystemReferenceAs<Security>(QStringLiteral("Security"));
        if (!security)
            throw Error::typeMismatch();
        // Needs the Security reference; without it, a type mismatch is shown in the error window.
        security->ChangePassword();
    } catch (...) {
        report(QStringLiteral("mnChangePassword_Click"));
    }
}

void frmStartForm::mnQuit_Click()
{
    try {
        const MsgBoxResult answer = Dialogs::instance().messageBox(
            Common::SystemString(QStringLiteral("MessageExitQuestion")),
            Common::SystemString(QStringLiteral("ApplicationCaption")), vbYesNo | vbQuestion);
        // A Cancel at a window's own question stops the exit with every window open.
        if (answer != vbYes || !FormManager::QueryUnloadAllForms())
            return;
        // Reached only after a Yes and after every window has agreed to unload.
        Common::Destroy(true);
        ProgramEnd::End();
    } catch (...) {
        report(QStringLiteral("mnQuit_Click"));
        // A failure anywhere in the exit still ends the program, after its error is shown.
        ProgramEnd::End();
    }
}

void frmStartForm::prv_OpenList(const QString& sClassViewName, const QString& sClassName)
{
    // The menu entry is looked up by class view only to name the handler in an error; for example,
    // "UserList" gives "mnUsers_Click".
    const auto item = std::find_if(std::begin(Menus), std::end(Menus), [&](const MenuItem& m) {
        return QLatin1String(m.classViewName) == sClassViewName;
    });
    const QString handler = QLatin1String(item->name) + QStringLiteral("_Click");
    try {
        m_treeExplorer->OpenListWindow(sClassViewName, sClassName);
    } catch (...) {
        report(handler);
    }
}

void frmStartForm::mnRolePermissions_Click()
{
    try {
        // The dialog lives on the stack, so it is destroyed when this handler returns. A failing
        // Form_Load ends in the catch below before the dialog is shown.
        frmRolePermissions window(this);
        window.Form_Load();
        Common::ShowModalForm(window);
    } catch (...) {
        report(QStringLiteral("mnRolePermissions_Click"));
    }
}

void frmStartForm::mnCalculateCRC_Click()
{
    try {
        const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        // The MetaData reference must be a MetaData object; otherwise a type mismatch is shown.
        if (!metaData)
            throw Error::typeMismatch();
        metaData->CalculateApplicationXML();
    } catch (...) {
        report(QStringLiteral("mnCalculateCRC_Click"));
    }
}

void frmStartForm::mnReloadMetaData_Click()
{
    try {
        const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        if (!metaData)
            throw Error::typeMismatch();
        // Re-reads the metadata, then reloads the navigation tree through the StartForm reference.
        // Before Form_Load has registered that reference, the cast fails and a type mismatch is
        // shown.
        metaData->Initialize();
        auto* startForm =
            qobject_cast<frmStartForm*>(Common::SystemReference(QStringLiteral("StartForm")).get());
        if (!startForm)
            throw Error::typeMismatch();
        startForm->treeExplorer().Load();
        Dialogs::instance().messageBox(
            SystemText::get(QStringLiteral("MessageMetaDataReloaded"),
                            QStringLiteral("The metadata has been reloaded.")),
            programTitle(), vbOKOnly | vbInformation);
    } catch (...) {
        report(QStringLiteral("mnReloadMetaData_Click"));
    }
}

void frmStartForm::mnSystemDocumentation_Click()
{
    try {
        // An unset or blank setting takes the message branch below.
        const QString command =
            Common::SystemSetting(QStringLiteral("DocumentationCommandLine")).toString().trimmed();
        if (command.isEmpty()) {
            // Doing nothing would leave the user wondering whether the click was taken.
            Dialogs::instance().messageBox(
                Common::SystemString(QStringLiteral("MessageNoDocumentation")), programTitle(),
                vbOKOnly | vbInformation);
            return;
        }
        // The setting's whole text is handed to the process starter as a single command line.
        WinAPIWrapper::StartProcess(command);
    } catch (...) {
        report(QStringLiteral("mnSystemDocumentation_Click"));
    }
}

void frmStartForm::mnAbout_Click()
{
    try {
        // The sign names the core version as "%1", as the status bar shows it.
        const QString sign =
            Common::SystemString(QStringLiteral("AboutBoxSign"))
                .replace(QStringLiteral("%1"), QStringLiteral(KV_CORE_VERSION_TEXT));
        Common::ShowSplash(Common::SystemString(QStringLiteral("AboutBoxMessage")), sign,
                           Variant(1));
    } catch (...) {
        report(QStringLiteral("mnAbout_Click"));
    }
}

void frmStartForm::TreeExplorer_ClickCustomMenu()
{
    // The items the tree does not act on itself need nothing of the start form.
}

} // namespace kv
