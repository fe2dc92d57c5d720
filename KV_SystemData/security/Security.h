#pragma once

#include "TUserAuthentication.h"
#include "kv_systemdata_export.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace kv {

/// Login, password change and the session row of this run (ProgID "KV_SystemData.Security",
/// system reference "Security"). The login window is shown through SecurityHost.
class KV_SYSTEMDATA_EXPORT Security : public QObject
{
    Q_OBJECT

public:
    explicit Security(QObject* parent = nullptr);
    ~Security() override;

    /// Shows the login window with the idle-lock timer stopped; True when a user was
    /// accepted. bNeedToChangePassword comes back True when the password should be
    /// changed now. With bJustLock (the idle lock) the session of the run is kept;
    /// otherwise an accepted login registers it, and fails with the text of
    /// ErrorMessageUserAlreadyLogged when OnlyOneSessionPerUser is on and the user has
    /// another session alive within the last 15 minutes.
    bool Login(bool bJustLock, bool& bNeedToChangePassword);
    bool Login(bool bJustLock = false);
    /// Shows the login window in change mode and stores the new password's hash; True when
    /// the password was changed. Returns False at once while a change is in progress.
    bool ChangePassword();
    /// True when the trimmed system value "CurrentUser" is not empty.
    Q_INVOKABLE bool IsUserAuthorized() const;
    /// Automatic logins are not offered: always False. A deployment that logs in on its
    /// own (a service account of a silent start) puts a Security of its own under the ProgID.
    Q_INVOKABLE virtual bool AutoLogin();

    /// The 32-bit password checksum (Windows-1251 codes over a fixed weight table). It
    /// decides nothing: passwords are checked against their salted hash.
    static std::int32_t prv_CalculateCRC(const QString& sPassword);

    /// The ID of this run's Session row; 0 until a login registered one.
    static std::int32_t SessionID();
    /// The authentication mode: as set by the start-up, else read from the metadata
    /// setting "UserAuthentication".
    static TUserAuthentication UserAuthentication();
    static void setUserAuthentication(TUserAuthentication mode);
    /// "" or "0" FreeLogin, "1" FreeLoginByKey, "2" WindowsLogin, anything else FreeLogin.
    static TUserAuthentication UserAuthenticationFromSetting(const QString& sValue);

    /// Forgets the session, the login history and the mode. For test fixtures only.
    static void resetForTests();
};

} // namespace kv
