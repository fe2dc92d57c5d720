/*
 * Runs the application's main window. The constructor publishes it as "MainForm", builds five
 * status panels with a clock refreshed each second, and sets up the one-minute alive and logout
 * timers without starting them. Initialize restores or chooses the window's place, builds the
 * caption, and docks the start form left of the background area. The alive timer releases pending
 * unlocks and touches the session row every sixteenth tick. The logout timer asks an idle user to
 * log in again and ends the session when that fails. Closing asks the user and every form first;
 * prv_Unload then saves the place, logs the logoff and destroys the session.
 */
#include "frmMain.h"

#include "Common.h"
#include "Common_p.h"
#include "FormManager.h"
#include "ObjectLock.h"
#include "ScreenPlacement.h"
#include "Security.h"
#include "StartForm.h"
#include "SystemEvents.h"
#include "SystemText.h"
#include "frmBackGround.h"

#include <Clock.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <IMetaData.h>
#include <PlainText.h>
#include <Recordset.h>
#include <Twips.h>
#include <UserSettings.h>

#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace kv {

using detail::ignoringErrors;

namespace {

// One minute per tick for both timers, so with AliveEveryTicks at 16 the session row is touched
// every 16 minutes.
constexpr int TimerIntervalMs = 60000;
/// The designed size in twips: also the least a restored main window gets.
constexpr int DesignWidth = 11640;
constexpr int DesignHeight = 8580;
constexpr int AliveEveryTicks = 16;
constexpr int PanelCount = 5;
// Divides idle milliseconds to compare them with LogoutTime, which is in minutes.
constexpr double MsPerMinute = 60000.0;

// The one parameter is the current session's ID, bound from Security::SessionID().
const QString AliveStatement =
    QStringLiteral("UPDATE Session SET LastAliveDateTime = getdate() WHERE ID = ?");

/// The installation's customer, from the application metadata's setting "CustomerName";
/// nothing when the metadata has none.
QString prv_CustomerName()
{
    detail::CommonState& state = detail::commonState();
    // quietDepth is raised before the lookup and lowered after the catch, so it stays balanced
    // whether or not the lookup throws. Any failure gives an empty name.
    ++state.quietDepth;
    QString name;
    try {
        if (auto metaData = Common::SystemReferenceAs<IMetaData>(QStringLiteral("MetaData")))
            name = metaData->GetSetting(QStringLiteral("CustomerName")).trimmed();
    } catch (...) {
        name.clear();
    }
    --state.quietDepth;
    return name;
}

void prv_TouchSession()
{
    const auto rs =
        detail::requiredReference<IDataService>(QStringLiteral("DataService"))
            ->ExecuteSQL(AliveStatement, Variant(VariantArray{{Variant(Security::SessionID())}}));
    // Any recordset the update returns is closed at once; nothing is read from it.
    if (rs)
        rs->Close();
}

} // namespace

frmMain::frmMain(QWidget* parent)
    : QMainWindow(parent)
    , m_aliveTimer(new QTimer(this))
    , m_logoutTimer(new QTimer(this))
    , m_clockTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Main"));
    setBackgroundRole(QPalette::Mid);
    resize(twipsToPixelsX(DesignWidth), twipsToPixelsY(DesignHeight));
    // Starts maximised; Initialize may replace this with a stored or first-start place.
    setWindowState(Qt::WindowMaximized);
    setDockOptions(QMainWindow::AnimatedDocks);

    m_aliveTimer->setObjectName(QStringLiteral("AliveTimer"));
    m_aliveTimer->setInterval(TimerIntervalMs);
    connect(m_aliveTimer, &QTimer::timeout, this, [this] { AliveTimer_Timer(); });
    m_logoutTimer->setObjectName(QStringLiteral("LogoutTimer"));
    m_logoutTimer->setInterval(TimerIntervalMs);
    connect(m_logoutTimer, &QTimer::timeout, this, [this] { LogoutTimer_Timer(); });
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, [this] { prv_RefreshClockPanels(); });
    // Only the clock starts here; the alive and logout timers are not started in this file.
    m_clockTimer->start();

    prv_CreateStatusBar();
    Common::setSystemReference(QStringLiteral("MainForm"), this);
}

frmMain::~frmMain() = default;

void frmMain::prv_CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    for (int i = 1; i <= PanelCount; ++i) {
        auto* panel = new QLabel(bar);
        // Panels show what the application puts there, often stored values: as text.
        panel->setTextFormat(Qt::PlainText);
        panel->setObjectName(QStringLiteral("StatusBarPanel") + QString::number(i));
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
        panel->setMinimumWidth(twipsToPixelsX(1200));
        // Panel 2 gets stretch 1 and takes the spare width. The others keep their own size, at
        // least 1200 twips.
        bar->addWidget(panel, i == 2 ? 1 : 0);
        m_panels.append(panel);
    }
    m_panels[0]->setText(
        SystemText::get(QStringLiteral("StatusBarConnected"), QStringLiteral("Connected")));
    prv_RefreshClockPanels();
}

void frmMain::prv_RefreshClockPanels()
{
    const QDateTime now = Clock::instance().now();
    // The date's month names follow the application's language, as every other text.
    const QLocale locale(SystemText::language());
    // Panels 4 and 5 (indexes 3 and 4) hold the date and the time, rewritten every second by
    // m_clockTimer.
    m_panels[3]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_panels[4]->setText(locale.toString(now.time(), QLocale::ShortFormat));
}

QLabel* frmMain::statusPanel(int iPanel) const
{
    // 1-based: with five panels, 1 to 5 are valid, and 0 or 6 give null.
    if (iPanel < 1 || iPanel > m_panels.size())
        return nullptr;
    return m_panels[iPanel - 1];
}

void frmMain::setStatusPanel(int iPanel, const Variant& vText, const Variant& vToolTipText)
{
    QLabel* panel = statusPanel(iPanel);
    // An out-of-range panel raises a subscript error instead of being skipped.
    if (!panel)
        throw Error(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    if (!vText.isMissing())
        panel->setText(vText.toString());
    if (!vToolTipText.isMissing())
        panel->setToolTip(plainToolTip(vToolTipText.toString()));
}

frmBackGround& frmMain::backGround()
{
    // Created on the first call and made the central widget. After unloadBackGround, the QPointer
    // turns null once the deferred deletion has run, and the next call builds a new one.
    if (!m_backGround) {
        m_backGround = new frmBackGround(this);
        setCentralWidget(m_backGround);
    }
    return *m_backGround;
}

frmBackGround* frmMain::backGroundIfLoaded() const
{
    return m_backGround;
}

void frmMain::unloadBackGround()
{
    if (!m_backGround)
        return;
    frmBackGround* background = m_backGround;
    // takeCentralWidget detaches the area so the main window no longer owns it. Deletion is
    // deferred to the event loop, so code still inside one of its events is not left with a
    // deleted object.
    takeCentralWidget();
    background->hide();
    background->deleteLater();
}

QString frmMain::prv_Caption() const
{
    const QString caption = Common::SystemString(QStringLiteral("ApplicationCaption"));
    const QString customer = prv_CustomerName();
    // Gives "Caption - Customer" when a customer name is set, and the bare caption otherwise.
    return customer.isEmpty() ? caption : caption + QStringLiteral(" - ") + customer;
}

void frmMain::prv_PlacePanels(QWidget& startForm)
{
    if (!m_startDock) {
        m_startDock = new QDockWidget(this);
        m_startDock->setObjectName(QStringLiteral("StartFormPanel"));
        // No features: the panel cannot be closed, moved or floated.
        m_startDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        // A title bar of no height: the panel is not moved, floated or closed.
        auto* noTitle = new QWidget(m_startDock);
        auto* layout = new QHBoxLayout(noTitle);
        layout->setContentsMargins(0, 0, 0, 0);
        m_startDock->setTitleBarWidget(noTitle);
        addDockWidget(Qt::LeftDockWidgetArea, m_startDock);
    }
    // Kept because the dock only takes this width after the layout; showEvent applies it.
    m_startWidth = startForm.width();
    m_startDock->setWidget(&startForm);
    startForm.show();
    backGround().show();
}

void frmMain::Initialize(QWidget& startForm)
{
    hide();
    m_className = QStringLiteral("App");
    m_startForm = &startForm;
    Common::setSystemReference(QStringLiteral("StartForm"), &startForm);
    const QSize minimum(twipsToPixelsX(DesignWidth), twipsToPixelsY(DesignHeight));
    const QString application = Common::SystemValue(QStringLiteral("ApplicationTitle"));
    // The place counts as stored when either ListScaleWidth or ListScaleLeft has a saved value;
    // the || stops reading once one is found.
    bool placeStored = false;
    for (const char* key : {"ListScaleWidth", "ListScaleLeft"})
        placeStored =
            placeStored ||
            !UserSettings::get(application, m_className, QLatin1String(key), QString()).isEmpty();
    Common::LoadListFormLocation(*this, false);
    // The stored place may be off every screen now, or too small to work in once restored.
    ScreenPlacement::keepUsable(*this, minimum);
    // The first start has no place: the window takes most of the screen, not its design size.
    if (!placeStored) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            setWindowState(Qt::WindowNoState);
            setGeometry(ScreenPlacement::firstPlace(screen->availableGeometry(), minimum));
            ScreenPlacement::keepUsable(*this, minimum);
        }
    }
    // The background is created before the start form's Form_Load runs, so the area exists while
    // the start form loads.
    backGround();
    // A start form may load itself when taken in; it publishes itself and reads its size.
    if (startForm.metaObject()->indexOfMethod("Form_Load()") >= 0)
        QMetaObject::invokeMethod(&startForm, "Form_Load", Qt::DirectConnection);
    const QString caption = prv_Caption();
    setWindowTitle(caption);
    prv_PlacePanels(startForm);
    // Stores the plain application caption, without the customer suffix, under System/Caption.
    UserSettings::save(Common::SystemValue(QStringLiteral("ApplicationTitle")),
                       QStringLiteral("System"), QStringLiteral("Caption"),
                       Common::SystemString(QStringLiteral("ApplicationCaption")));
    startForm.setWindowTitle(QString());
    StartForm::LoadNavigationTree();
    startForm.show();
    setWindowIcon(startForm.windowIcon());
    StartForm::SetApplicationTitle(startForm, caption);
}

void frmMain::Form_Resize()
{
    ignoringErrors([] { FormManager::CorrectFormMaximizePosition(false); });
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Runs only on the first show after prv_PlacePanels. Setting m_startWidth to -1 makes later
    // shows skip this.
    if (!m_startDock || m_startWidth < 0)
        return;
    // The panels get their sizes with the first layout, which follows the showing.
    const int width = m_startWidth;
    m_startWidth = -1;
    // The zero-delay single shot runs after the pending layout, when resizeDocks can take effect.
    QTimer::singleShot(0, this,
                       [this, width] { resizeDocks({m_startDock}, {width}, Qt::Horizontal); });
}

void frmMain::AliveTimer_Timer()
{
    // A lock left behind while the server was away goes once it is back, even when the
    // user takes no other lock meanwhile.
    if (ObjectLock::PendingUnlockCount() > 0)
        ObjectLock::ReleasePendingUnlocks();
    try {
        // The first 15 ticks only count up from 0 to 15; the 16th touches the session and resets
        // to 0. When trap throws, the reset is skipped and the count stays at 15, so the next tick
        // tries the touch again.
        if (m_aliveTicks < AliveEveryTicks - 1) {
            ++m_aliveTicks;
            return;
        }
        trap(QStringLiteral("frmMain::AliveTimer_Timer"), [] { prv_TouchSession(); });
        m_aliveTicks = 0;
    } catch (...) {
        Common::ShowError(currentError().description(), QStringLiteral("AliveTimer_Timer"));
    }
}

bool frmMain::prv_IsIdle() const
{
    // Idle time is measured on the monotonic clock from the last recorded activity. For example,
    // 1,800,000 ms is 30 minutes, and that counts as idle only when LogoutTime is below 30.
    const qint64 idleMs =
        Clock::instance().monotonicMs() - detail::commonState().startup.lastActivityMs;
    return idleMs / MsPerMinute > double(Common::LogoutTime());
}

void frmMain::LogoutTimer_Timer()
{
    // m_logoutBusy stops a tick that fires during the re-login from starting a second one.
    if (m_logoutBusy)
        return;
    m_logoutBusy = true;
    try {
        trap(QStringLiteral("frmMain::LogoutTimer_Timer"), [this] {
            // Nothing happens while the user is active or when no "Security" reference exists.
            if (!prv_IsIdle() || !Common::CheckSystemReference(QStringLiteral("Security")))
                return;
            auto security = Common::SystemReferenceAs<Security>(QStringLiteral("Security"));
            if (!security)
                throw Error::typeMismatch();
            // A successful re-login keeps the session. Otherwise the session is unloaded with
            // force and the start form shut down.
            if (security->Login(true))
                return;
            prv_Unload(true);
            if (QWidget* startForm = m_startForm)
                StartForm::Shoutdown(*startForm);
        });
    } catch (...) {
        Common::ShowError(currentError().description(), QStringLiteral("LogoutTimer_Timer"));
        // After a failure, the application is flagged for a forced shutdown.
        Common::setIsForceShoutdownNeed(true);
    }
    m_logoutBusy = false;
}

bool frmMain::prv_QueryUnload()
{
    try {
        const MsgBoxResult answer = Dialogs::instance().messageBox(
            Common::SystemString(QStringLiteral("MessageExitQuestion")),
            Common::SystemString(QStringLiteral("ApplicationCaption")), vbYesNo | vbQuestion);
        // Only Yes goes on. No, or a failure showing the box, keeps the application open.
        return answer == vbYes;
    } catch (...) {
        Common::ShowError(currentError().description(), QStringLiteral("Form_QueryUnload"));
        return false;
    }
}

bool frmMain::prv_Unload(bool bForceShutdown)
{
    // Each step is wrapped on its own, so a failing one does not stop the next. The place is saved
    // and the logoff registered even when Destroy then refuses.
    ignoringErrors([this] { Common::SaveListFormLocation(*this, false); });
    ignoringErrors([] { SystemEvents::RegisterSystemEventInternal(QStringLiteral("Logoff")); });
    bool destroyed = false;
    ignoringErrors([&] { destroyed = Common::Destroy(bForceShutdown); });
    // When Destroy throws or returns false, the timers keep running and the start form stays open.
    if (!destroyed)
        return false;
    m_logoutTimer->stop();
    m_aliveTimer->stop();
    if (QWidget* startForm = m_startForm)
        ignoringErrors([startForm] { startForm->close(); });
    return true;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Every window is asked before anything ends: a Cancel keeps the session as it is.
    if (m_closing || !prv_QueryUnload() || !FormManager::QueryUnloadAllForms()) {
        event->ignore();
        return;
    }
    m_closing = true;
    const bool unloaded = prv_Unload(false);
    m_closing = false;
    if (!unloaded) {
        event->ignore();
        return;
    }
    event->accept();
    // An accepted close also deletes the main window later, from the event loop.
    deleteLater();
}

} // namespace kv
