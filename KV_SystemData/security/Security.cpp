#include "Security.h"

#include "Checksum.h"
#include "Common.h"
#include "LoginProcedure.h"
#include "ObjectLock.h"
#include "SecurityDb.h"
#include "SecurityHost.h"
#include "SystemEvents.h"

#include <Clock.h>
#include <ErrorTrap.h>
#include <ObjectFactory.h>

#include <QRandomGenerator>
#include <QSysInfo>

#include <limits>
#include <optional>

namespace kv {

namespace {

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.Security"),
                                      [] { return std::make_shared<Security>(); }};

const QString OpenSessionsQuery =
    QStringLiteral("SELECT ID From Session Where  LogoffDateTime is null and "
                   "datediff(mi,LastAliveDateTime,getdate())<15 and UserID=?");
const QString SessionExistsQuery = QStringLiteral("SELECT ID FROM Session WHERE ID = ?");
/// Locks the user's row for the rest of the transaction; a second client registering the
/// same user waits here until the first has committed its session.
const QString LockUser = QStringLiteral("UPDATE UserInfo SET Enabled = Enabled WHERE ID = ?");
const QString InsertSession =
    QStringLiteral("INSERT INTO Session (ID, UserID, LoginDateTime, LastAliveDateTime, "
                   "ComputerName) VALUES(?, ?, getdate(), getdate(), ?)");
/// The user's earlier sessions that are gone as ObjectLock::ReleaseLocksOfEarlierSessions
/// judges them (silent too long, or opened on this computer) and still look open.
const QString CloseGoneSessions =
    QStringLiteral("UPDATE Session SET LogoffDateTime = getdate() WHERE UserID = ? AND ID <> ? "
                   "AND LogoffDateTime IS NULL AND (LastAliveDateTime IS NULL OR "
                   "datediff(mi, LastAliveDateTime, getdate()) >= %1 OR ComputerName = ?)")
        .arg(ObjectLock::LiveSessionMinutes);
const QString UpdatePassword =
    QStringLiteral("UPDATE UserInfo SET PasswordHash = ?, PasswordCRC = NULL, "
                   "LastPasswordChangeDateTime = getdate() WHERE Login = ?");

/// What the run remembers between logins.
struct SecurityState
{
    std::int32_t sessionID = 0;
    bool loggedIn = false;
    bool changingPassword = false;
    std::optional<TUserAuthentication> userAuthentication;
};

SecurityState& state()
{
    static SecurityState s;
    return s;
}

/// Holds the change flag for the length of one password change.
class ChangeGuard
{
public:
    ChangeGuard() { state().changingPassword = true; }
    ~ChangeGuard() { state().changingPassword = false; }
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;
};

/// The tick count as a 32-bit counter would hold it, wrapping after 24.8 days.
std::int32_t tickCount()
{
    return std::int32_t(std::uint32_t(Clock::instance().monotonicMs()));
}

/// The first draw is the tick count scaled by a random fraction; a clash with an existing
/// row (or the "no session" value 0) draws again from the whole positive range.
std::int32_t prv_DrawSessionID(int attempt)
{
    if (attempt == 0)
        return Variant(double(tickCount()) * QRandomGenerator::global()->generateDouble()).toLong();
    return QRandomGenerator::global()->bounded(1, std::numeric_limits<std::int32_t>::max());
}

std::int32_t prv_NewSessionID()
{
    for (int attempt = 0;; ++attempt) {
        const std::int32_t id = prv_DrawSessionID(attempt);
        if (id != 0 && !SecurityDb::hasRows(SessionExistsQuery, {id}))
            return id;
    }
}

/// The check for an open session and the new session's row are one step: the user's row
/// stays locked from before the check until the new row is committed.
void prv_RegisterSession()
{
    const Variant userId = SecurityDb::currentUserId();
    const bool onlyOne =
        SecurityDb::isTrue(Common::SystemParameter(QStringLiteral("OnlyOneSessionPerUser")));
    SecurityDb::Transaction transaction;
    SecurityDb::execute(LockUser, {userId});
    if (onlyOne && SecurityDb::hasRows(OpenSessionsQuery, {userId}))
        SecurityDb::raiseUserError(
            SecurityDb::message(QStringLiteral("ErrorMessageUserAlreadyLogged")));
    const std::int32_t id = prv_NewSessionID();
    SecurityDb::execute(InsertSession, {id, userId, QSysInfo::machineHostName().left(50)});
    transaction.commit();
    state().sessionID = id;
}

/// A program that was killed or lost its computer never wrote its logoff: the next login
/// of its user closes the session row, so the session list shows who is still working.
/// Failures are ignored, as the login itself went through.
void prv_CloseGoneSessions()
{
    try {
        SecurityDb::execute(CloseGoneSessions, {SecurityDb::currentUserId(), state().sessionID,
                                                QSysInfo::machineHostName().left(50)});
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

} // namespace

Security::Security(QObject* parent)
    : QObject(parent)
{}

Security::~Security() = default;

bool Security::Login(bool bJustLock, bool& bNeedToChangePassword)
{
    return trap(QStringLiteral("Security::Login"), [&] {
        SecurityHost& host = SecurityHost::instance();
        host.SetLogoutTimerEnabled(false);
        LoginProcedure procedure(false, UserAuthentication());
        procedure.setSessionLocked(bJustLock);
        host.ShowLoginForm(procedure);
        const bool accepted = procedure.OperationSucceeded();
        bNeedToChangePassword = procedure.NeedToChangePassword();
        if (accepted && state().loggedIn)
            host.ShowMainWindow();
        if (bJustLock) {
            SystemEvents::RegisterSystemEventInternal(QStringLiteral("LoginAfterTimeout"));
        } else if (accepted) {
            SystemEvents::RegisterSystemEventInternal(QStringLiteral("Login"));
            prv_RegisterSession();
            ObjectLock::ReleaseLocksOfEarlierSessions();
            prv_CloseGoneSessions();
        }
        state().loggedIn = true;
        host.SetLogoutTimerEnabled(true);
        return accepted;
    });
}

bool Security::Login(bool bJustLock)
{
    bool needToChangePassword = false;
    return Login(bJustLock, needToChangePassword);
}

bool Security::ChangePassword()
{
    return trap(QStringLiteral("Security::ChangePassword"), [&] {
        if (state().changingPassword)
            return false;
        ChangeGuard guard;
        LoginProcedure procedure(true, UserAuthentication());
        SecurityHost::instance().ShowLoginForm(procedure);
        if (!procedure.OperationSucceeded())
            return false;
        SecurityDb::execute(UpdatePassword, {procedure.PasswordHash(), procedure.Login()});
        SystemEvents::RegisterSystemEventInternal(QStringLiteral("ChangePassword"));
        return true;
    });
}

bool Security::IsUserAuthorized() const
{
    return trap(QStringLiteral("Security::IsUserAuthorized"), [] {
        return !Common::SystemValue(QStringLiteral("CurrentUser")).trimmed().isEmpty();
    });
}

bool Security::AutoLogin()
{
    return false;
}

std::int32_t Security::prv_CalculateCRC(const QString& sPassword)
{
    return trap(QStringLiteral("Security::prv_CalculateCRC"),
                [&] { return Checksum::password(sPassword); });
}

std::int32_t Security::SessionID()
{
    return state().sessionID;
}

TUserAuthentication Security::UserAuthentication()
{
    std::optional<TUserAuthentication>& mode = state().userAuthentication;
    if (!mode)
        mode = UserAuthenticationFromSetting(
            SecurityDb::text(Common::SystemSetting(QStringLiteral("UserAuthentication"))));
    return *mode;
}

void Security::setUserAuthentication(TUserAuthentication mode)
{
    state().userAuthentication = mode;
}

TUserAuthentication Security::UserAuthenticationFromSetting(const QString& sValue)
{
    if (sValue == QLatin1String("1"))
        return FreeLoginByKey;
    if (sValue == QLatin1String("2"))
        return WindowsLogin;
    return FreeLogin;
}

void Security::resetForTests()
{
    state() = {};
}

} // namespace kv
