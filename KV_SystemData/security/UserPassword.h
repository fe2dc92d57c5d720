#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QString>

namespace kv {

class IDataService;

/// Passwords an administrator gives to users: a first one for a new user, or a reset. The
/// password is stored with the login's salted hash and as already expired, so the next
/// login asks the user to change it.
class KV_SYSTEMDATA_EXPORT UserPassword
{
public:
    /// Gives the user userID the typed password, for the current user who must have full
    /// control or the edit right on the class "UserInfo". Refusals are raised as messages
    /// for the user (UserCritical): no right, the two typings differ, the password is
    /// shorter than the system parameter "MinPasswordLength" or longer than
    /// PasswordHash::MaxLength,
    /// the user does not exist. The event "SetPassword" logs whose password was set.
    static void SetByAdministrator(const Variant& userID, const QString& sPassword,
                                   const QString& sRepeated);

    /// Raises a message for the user when the pair is not a password to store.
    static void CheckNewPassword(const QString& sPassword, const QString& sRepeated, int minLength);
    /// Stores password for the user userID through service, expired, and drops the
    /// checksum an older installation kept beside the hash. No right is checked:
    /// for callers that have checked them, or act as the database's owner.
    static void Store(IDataService& service, const Variant& userID, const QString& password);
    /// The ID of the login's row; Null when there is none.
    static Variant UserID(IDataService& service, const QString& login);
    /// The system parameter "MinPasswordLength" as the database holds it; 0 when absent,
    /// its default when no password could meet it (logged).
    static int MinPasswordLength(IDataService& service);
    /// The change date stored with a given password: far enough back that every password
    /// age limit has passed.
    static Variant ExpiredChangeDate();
};

} // namespace kv
