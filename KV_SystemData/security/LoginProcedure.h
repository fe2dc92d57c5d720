#pragma once

#include "TUserAuthentication.h"
#include "kv_systemdata_export.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kv {

/// What the login window does, without its widgets: the window shows the fields, calls
/// cmdOK_Click or cmdCancel_Click, and hides itself when OperationSucceeded is set. One
/// object serves one showing of the window.
///
/// In change mode the window asks for the current (old) and the new password of the
/// current user; otherwise it logs a user in.
class KV_SYSTEMDATA_EXPORT LoginProcedure
{
public:
    LoginProcedure(bool bChangePasswordMode, TUserAuthentication userAuthentication);
    ~LoginProcedure();
    LoginProcedure(const LoginProcedure&) = delete;
    LoginProcedure& operator=(const LoginProcedure&) = delete;

    bool ChangePasswordMode() const;
    TUserAuthentication UserAuthentication() const;

    // --- Showing the window --------------------------------------------------------------

    /// The name the user-name box starts with: the current user on a re-login; the
    /// operating-system user (at most 50 characters) unless the mode is FreeLogin; else the
    /// per-user setting "Last user login" of section "System", "Administrator" by default.
    QString prv_DetectUserName() const;
    /// The window caption: the string FormLoginCaption, or FormChangePasswordCaption in
    /// change mode.
    QString Caption() const;
    /// Only FreeLogin outside change mode lets the user type another name from the start.
    bool UserNameLockedOnLoad() const;
    /// Whether F4 may unlock the user-name box: not in WindowsLogin mode, not in change mode.
    bool UserNameUnlocksOnF4() const;
    /// The window asks for the password again after the idle time locked the session.
    void setSessionLocked(bool bLocked);
    /// A line the window shows above its fields, empty for none: that the session is
    /// locked, or that userName has no password yet and the one typed now becomes it.
    /// Never raises.
    QString Notice(const QString& userName) const;

    // --- Buttons -------------------------------------------------------------------------

    /// The OK button. sUserName and bUserNameLocked describe the user-name box. Returns
    /// true when the user was accepted and the window is to be hidden; every refusal and
    /// error has then been shown, and the window stays open for another try. A refused
    /// password outside change mode waits 5 seconds before saying so. A password being set
    /// (the new one, or the first one of a login without a password yet) must have from
    /// "MinPasswordLength" to PasswordHash::MaxLength characters; the message says which.
    /// The status bar shows the login only once it is accepted. In change mode the new
    /// password is typed twice: two typings that differ are refused with the text of
    /// MessagePasswordsDoNotMatch before anything else is checked.
    bool cmdOK_Click(const QString& sUserName, bool bUserNameLocked, const QString& sPassword,
                     const QString& sNewPassword = QString(),
                     const QString& sRepeatedNewPassword = QString());
    void cmdCancel_Click();

    // --- Results -------------------------------------------------------------------------

    bool OperationSucceeded() const;
    /// The login the last OK acted on.
    QString Login() const;
    /// The checksum of the new password (of "" outside change mode); informative only.
    std::int32_t PasswordCRC() const;
    /// In change mode, after success: the salted hash of the new password to store.
    QString PasswordHash() const;
    /// The accepted password is too short or too old and should be changed now.
    bool NeedToChangePassword() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
