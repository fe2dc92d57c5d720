#include "LoginProcedure.h"

#include "Common.h"
#include "Common_p.h"
#include "PasswordHash.h"
#include "Security.h"
#include "SecurityDb.h"
#include "SecurityHost.h"
#include "SystemEvents.h"
#include "SystemTables.h"
#include "SystemText.h"

#include <Clock.h>
#include <ErrorTrap.h>
#include <Recordset.h>
#include <UserSettings.h>

#include <initializer_list>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace kv {

namespace {

const QString OkSource = QStringLiteral("frmLogin::cmdOK_Click");

const QString UserQuery = QStringLiteral(
    "SELECT ID, Enabled, AuditEnabled, datediff(Day,LastPasswordChangeDateTime, getdate()) PD, "
    "PasswordHash, PasswordCRC FROM UserInfo WHERE Login = ?");
const QString SetFirstPassword =
    QStringLiteral("UPDATE UserInfo SET PasswordHash = ?, LastPasswordChangeDateTime = getdate() "
                   "WHERE ID = ? AND PasswordHash = '' AND PasswordCRC IS NULL");
const QString ReplaceChecksum =
    QStringLiteral("UPDATE UserInfo SET PasswordHash = ?, PasswordCRC = NULL "
                   "WHERE ID = ? AND PasswordCRC = ?");
const QString StoredHashQuery = QStringLiteral("SELECT PasswordHash FROM UserInfo WHERE ID = ?");

constexpr int RefusalWaitMs = 5000;

/// The login name of the process owner.
QString operatingSystemUser()
{
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

std::int32_t parameterNumber(const char* name)
{
    return Variant(Common::SystemParameter(QLatin1String(name)).toString()).toLong();
}

void showMessage(const QString& key, TErrorSignificance significance)
{
    Common::ShowError(SecurityDb::message(key), OkSource, significance);
}

QString tooShortMessage()
{
    return PasswordHash::limitMessage(
        QStringLiteral("MessagePasswordLengthMore"), parameterNumber("MinPasswordLength"),
        QStringLiteral("The password is too short: it needs at least %1 characters."));
}

/// Raises, as a notice, why a password cannot be set; nothing when it can.
void prv_CheckNewPasswordLength(const QString& password)
{
    if (password.size() < parameterNumber("MinPasswordLength"))
        throw Error(ErrorNumber::SystemError, tooShortMessage(), QString(), Message);
    PasswordHash::checkLength(password);
}

/// What the stored row says about a login and the typed password.
struct Account
{
    /// How the row keeps its password.
    enum class Kept {
        /// A salted hash; also a row with neither hash nor checksum, which accepts nothing.
        Hash,
        /// No password yet (an empty hash): the first one typed becomes it.
        NothingYet,
        /// Only the checksum of an older installation: it admits the password once, and
        /// the hash replaces it.
        ChecksumOnly
    };

    Variant id;
    bool enabled = false;
    bool auditEnabled = true;
    /// Age of the password in days; Null when the change date is unknown.
    Variant age;
    /// Null, "" or the salted hash.
    Variant storedHash;
    /// Null or the password checksum.
    Variant storedCrc;

    Kept kept() const
    {
        if (!SecurityDb::text(storedHash).isEmpty())
            return Kept::Hash;
        if (!storedCrc.isNull() && !storedCrc.isEmpty())
            return Kept::ChecksumOnly;
        return storedHash.isNull() ? Kept::Hash : Kept::NothingYet;
    }
    bool hasNoPasswordYet() const { return kept() == Kept::NothingYet; }
    bool accepts(const QString& password) const
    {
        switch (kept()) {
        case Kept::NothingYet:
            return !password.isEmpty();
        case Kept::ChecksumOnly:
            return Security::prv_CalculateCRC(password) == storedCrc.toLong();
        case Kept::Hash:
            break;
        }
        return PasswordHash::verify(password, SecurityDb::text(storedHash));
    }
};

/// Runs an update meant to store hash as the row's first hash and tells whether it did.
/// Two logins can race for the same row: the update's own condition lets one of them
/// change it. The data service does not count changed rows, so the row is read back; a
/// fresh salt makes every hash unique, so only the update that changed the row finds
/// its own hash there.
bool prv_StoreOnce(const QString& update, std::initializer_list<Variant> values, const Variant& id,
                   const QString& hash)
{
    SecurityDb::execute(update, values);
    const std::shared_ptr<Recordset> rs = SecurityDb::query(StoredHashQuery, {id});
    SecurityDb::Closer closer(rs);
    return rs && !rs->IsEOF() &&
           SecurityDb::text(rs->Fields(QStringLiteral("PasswordHash")).Value()) == hash;
}

/// Keeps the accepted password as the row's hash where the row has none yet. False when
/// another login got there first; a checksum row then still admits the password when
/// the hash now stored is one of it.
bool prv_KeepAsHash(const Account& account, const QString& password)
{
    const Account::Kept kept = account.kept();
    if (kept == Account::Kept::Hash)
        return true;
    const QString hash = kv::PasswordHash::hash(password);
    if (kept == Account::Kept::NothingYet)
        return prv_StoreOnce(SetFirstPassword, {hash, account.id}, account.id, hash);
    if (prv_StoreOnce(ReplaceChecksum, {hash, account.id, account.storedCrc}, account.id, hash))
        return true;
    const std::shared_ptr<Recordset> rs = SecurityDb::query(StoredHashQuery, {account.id});
    SecurityDb::Closer closer(rs);
    return rs && !rs->IsEOF() &&
           kv::PasswordHash::verify(
               password, SecurityDb::text(rs->Fields(QStringLiteral("PasswordHash")).Value()));
}

std::optional<Account> prv_ReadAccount(const QString& login)
{
    const std::shared_ptr<Recordset> rs = SecurityDb::query(UserQuery, {login});
    SecurityDb::Closer closer(rs);
    if (!rs || rs->IsEOF())
        return std::nullopt;
    Account account;
    account.id = rs->Fields(QStringLiteral("ID")).Value();
    account.enabled = SecurityDb::isTrue(rs->Fields(QStringLiteral("Enabled")).Value());
    const Variant audit = rs->Fields(QStringLiteral("AuditEnabled")).Value();
    account.auditEnabled = audit.isNull() || SecurityDb::isTrue(audit);
    account.age = rs->Fields(QStringLiteral("PD")).Value();
    account.storedHash = rs->Fields(QStringLiteral("PasswordHash")).Value();
    account.storedCrc = rs->Fields(QStringLiteral("PasswordCRC")).Value();
    return account;
}

} // namespace

struct LoginProcedure::Private
{
    bool changeMode = false;
    TUserAuthentication userAuthentication = FreeLogin;
    bool operationSucceeded = false;
    QString login;
    std::int32_t passwordCRC = 0;
    QString passwordHash;
    bool needToChangePassword = false;
    bool sessionLocked = false;

    void prv_CheckSystemOnFirstUse();
    QString prv_TakeLogin(const QString& userName, bool userNameLocked) const;
    std::optional<Variant> prv_GetLoginPasswordCRC(const QString& password);
    void prv_Refuse();
    void prv_Accept(const QString& newPassword);
    void prv_AdviseChange(const QString& password, const Variant& age);
    bool runOk(const QString& userName, bool userNameLocked, const QString& password,
               const QString& newPassword, const QString& repeatedNewPassword);
};

/// The system tables are checked and the parameters read before the first login of a
/// run; a failure leaves them unread, so the next OK tries again.
void LoginProcedure::Private::prv_CheckSystemOnFirstUse()
{
    if (detail::commonState().parameters->Count() > 0)
        return;
    SystemTables::CheckAndReadSystemParameters();
}

/// The box holds the name to log in with; on a re-login with the box locked it shows the
/// current user anyway.
QString LoginProcedure::Private::prv_TakeLogin(const QString& userName, bool userNameLocked) const
{
    const QString current = Common::SystemValue(QStringLiteral("CurrentUser")).trimmed();
    if (userNameLocked && !current.isEmpty())
        return current;
    return userName;
}

/// The password's age in days when the login and password are accepted; nothing when they
/// are not. A login without a password yet takes the typed one as its password, and one
/// kept only as a checksum gets the hash of it.
std::optional<Variant> LoginProcedure::Private::prv_GetLoginPasswordCRC(const QString& password)
{
    SecurityHost::instance().SetProgress(
        60,
        SystemText::get(QStringLiteral("SplashStatusConnecting"), QStringLiteral("Connecting...")));
    const std::optional<Account> account = prv_ReadAccount(login);
    // The password typed now becomes the login's password: it must be one to keep.
    if (account && account->hasNoPasswordYet())
        prv_CheckNewPasswordLength(password);
    if (!account || !account->accepts(password))
        return std::nullopt;
    if (!account->enabled)
        SecurityDb::raiseError(SecurityDb::message(QStringLiteral("ErrorMessageAccountLocked")));
    if (!prv_KeepAsHash(*account, password))
        return std::nullopt;
    const Variant age = account->kept() == Account::Kept::NothingYet ? Variant(0) : account->age;
    Common::setSystemValue(QStringLiteral("CurrentUserAuditEnabled"),
                           Variant(account->auditEnabled));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), account->id);
    return age;
}

void LoginProcedure::Private::prv_Refuse()
{
    SystemEvents::RegisterSystemEventInternal(QStringLiteral("LoginFailed"));
    if (!changeMode)
        Clock::instance().sleep(RefusalWaitMs);
    showMessage(QStringLiteral("ErrorMessageInvalidPassword"), UserCritical);
}

void LoginProcedure::Private::prv_Accept(const QString& newPassword)
{
    operationSucceeded = true;
    passwordCRC = Security::prv_CalculateCRC(newPassword);
    if (changeMode)
        passwordHash = kv::PasswordHash::hash(newPassword);
}

void LoginProcedure::Private::prv_AdviseChange(const QString& password, const Variant& age)
{
    const bool tooShort = password.size() < parameterNumber("MinPasswordLength");
    const bool tooOld = !age.isNull() && age.toLong() >= parameterNumber("PasswordExp");
    if (!tooShort && !tooOld)
        return;
    showMessage(QStringLiteral("MessageYouShouldChangePassword"), Message);
    needToChangePassword = true;
}

bool LoginProcedure::Private::runOk(const QString& userName, bool userNameLocked,
                                    const QString& password, const QString& newPassword,
                                    const QString& repeatedNewPassword)
{
    prv_CheckSystemOnFirstUse();
    needToChangePassword = false;
    login = prv_TakeLogin(userName, userNameLocked);
    Common::setSystemValue(QStringLiteral("CurrentUser"), login);
    if (changeMode) {
        // A typo in a password typed once would lock the user out.
        if (newPassword != repeatedNewPassword)
            throw Error(ErrorNumber::SystemError,
                        SecurityDb::message(QStringLiteral("MessagePasswordsDoNotMatch")),
                        QString(), Message);
        prv_CheckNewPasswordLength(newPassword);
    }
    const std::optional<Variant> age = prv_GetLoginPasswordCRC(password);
    if (!age || (changeMode && newPassword.trimmed().isEmpty())) {
        prv_Refuse();
        return false;
    }
    // Shown only now: a refused attempt must not put a mistyped name on screen.
    SecurityHost::instance().SetStatusPanelValue(2, login);
    prv_Accept(newPassword);
    if (!changeMode)
        prv_AdviseChange(password, *age);
    if (userAuthentication == FreeLogin)
        UserSettings::save(Common::SystemValue(QStringLiteral("ApplicationTitle")),
                           QStringLiteral("System"), QStringLiteral("Last user login"), login);
    return true;
}

LoginProcedure::LoginProcedure(bool bChangePasswordMode, TUserAuthentication userAuthentication)
    : d(std::make_unique<Private>())
{
    d->changeMode = bChangePasswordMode;
    d->userAuthentication = userAuthentication;
}

LoginProcedure::~LoginProcedure() = default;

bool LoginProcedure::ChangePasswordMode() const
{
    return d->changeMode;
}

TUserAuthentication LoginProcedure::UserAuthentication() const
{
    return d->userAuthentication;
}

QString LoginProcedure::prv_DetectUserName() const
{
    return trap(QStringLiteral("frmLogin::prv_DetectUserName"), [&]() -> QString {
        const QString current = Common::SystemValue(QStringLiteral("CurrentUser")).trimmed();
        if (!current.isEmpty())
            return current;
        if (d->userAuthentication != FreeLogin)
            return operatingSystemUser().left(50);
        return UserSettings::get(Common::SystemValue(QStringLiteral("ApplicationTitle")),
                                 QStringLiteral("System"), QStringLiteral("Last user login"),
                                 QStringLiteral("Administrator"));
    });
}

QString LoginProcedure::Caption() const
{
    return Common::SystemString(d->changeMode ? QStringLiteral("FormChangePasswordCaption")
                                              : QStringLiteral("FormLoginCaption"));
}

bool LoginProcedure::UserNameLockedOnLoad() const
{
    return d->changeMode || d->userAuthentication != FreeLogin;
}

bool LoginProcedure::UserNameUnlocksOnF4() const
{
    return !d->changeMode && d->userAuthentication != WindowsLogin;
}

void LoginProcedure::setSessionLocked(bool bLocked)
{
    d->sessionLocked = bLocked;
}

QString LoginProcedure::Notice(const QString& userName) const
{
    try {
        if (d->sessionLocked)
            return SecurityDb::message(QStringLiteral("MessageSessionLocked"));
        if (d->changeMode || userName.trimmed().isEmpty())
            return {};
        const std::optional<Account> account = prv_ReadAccount(userName.trimmed());
        if (account && account->hasNoPasswordYet())
            return SecurityDb::message(QStringLiteral("MessageFirstPassword"));
    } catch (...) {
        // Before the system tables are checked there may be nothing to read yet.
        Common::ClearErrorCollection();
    }
    return {};
}

bool LoginProcedure::cmdOK_Click(const QString& sUserName, bool bUserNameLocked,
                                 const QString& sPassword, const QString& sNewPassword,
                                 const QString& sRepeatedNewPassword)
{
    try {
        return trap(OkSource, [&] {
            return d->runOk(sUserName, bUserNameLocked, sPassword, sNewPassword,
                            sRepeatedNewPassword);
        });
    } catch (const Error& e) {
        Common::ShowError(e);
        return false;
    }
}

void LoginProcedure::cmdCancel_Click()
{
    d->operationSucceeded = false;
}

bool LoginProcedure::OperationSucceeded() const
{
    return d->operationSucceeded;
}

QString LoginProcedure::Login() const
{
    return d->login;
}

std::int32_t LoginProcedure::PasswordCRC() const
{
    return d->passwordCRC;
}

QString LoginProcedure::PasswordHash() const
{
    return d->passwordHash;
}

bool LoginProcedure::NeedToChangePassword() const
{
    return d->needToChangePassword;
}

} // namespace kv
