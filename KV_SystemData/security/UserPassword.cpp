/*
 * Sets user passwords on an administrator's behalf. SetByAdministrator checks in turn the caller's
 * rights, the new password and that the user exists, and only then stores the hash and logs the
 * event, so a refusal writes nothing. Store writes the salted hash with a change date of 1 January
 * 1900 and clears PasswordCRC. The query helpers bind values as parameters and close each result
 * through a Closer.
 */
#include "UserPassword.h"

#include "Common.h"
#include "PasswordHash.h"
#include "Permissions.h"
#include "SecurityDb.h"
#include "SystemEvents.h"
#include "SystemParameterCheck.h"

#include <ErrorTrap.h>
#include <IDataService.h>
#include <OleDate.h>
#include <Recordset.h>

#include <QDate>

#include <algorithm>

namespace kv {

namespace {

const QString StorePassword = QStringLiteral(
    "UPDATE UserInfo SET PasswordHash = ?, PasswordCRC = NULL, LastPasswordChangeDateTime = ? "
    "WHERE ID = ?");
const QString FindUser = QStringLiteral("SELECT ID FROM UserInfo WHERE Login = ?");
const QString FindLoginById = QStringLiteral("SELECT Login FROM UserInfo WHERE ID = ?");
const QString MinLengthQuery =
    QStringLiteral("SELECT Value FROM SystemParameter WHERE Name = 'MinPasswordLength'");

/// Target type 1 (class), access type 2 (edit).
constexpr int ClassTarget = 1;
constexpr int EditAccess = 2;

std::shared_ptr<Recordset> query(IDataService& service, const QString& sql,
                                 std::vector<Variant> values)
{
    return service.ExecuteSQL(sql, Variant(VariantArray{std::move(values), 0}));
}

/// The first field of the first row; Null when there is none.
Variant firstValue(IDataService& service, const QString& sql, std::vector<Variant> values)
{
    const std::shared_ptr<Recordset> rs = query(service, sql, std::move(values));
    SecurityDb::Closer closer(rs);
    // A null recordset and an empty one both give Null, so callers test isNull for "not found".
    if (!rs || rs->IsEOF())
        return Variant::null();
    return rs->Fields(0).Value();
}

/// The localised text, or the English one where no metadata is loaded (kv-db).
QString message(const char* key, const char* fallback)
{
    const QString text = Common::SystemString(QLatin1String(key));
    return text.isEmpty() ? QLatin1String(fallback) : text;
}

[[noreturn]] void refuse(const char* key, const char* fallback, const QString& suffix = {})
{
    SecurityDb::raiseUserError(message(key, fallback) + suffix);
}

void checkAdministrator()
{
    // Full control is enough on its own; without it, the edit right on the class "UserInfo"
    // decides.
    const Permissions permissions;
    Variant restriction;
    if (permissions.IsCurrentUserHasFullControlAccess() ||
        permissions.GetCurrentUserPermissionRestriction(QStringLiteral("UserInfo"), ClassTarget,
                                                        EditAccess, restriction))
        return;
    refuse("ErrorMessageSetPasswordDenied",
           "Access denied. Only an administrator can set the password of a user.");
}

} // namespace

void UserPassword::SetByAdministrator(const Variant& userID, const QString& sPassword,
                                      const QString& sRepeated)
{
    trap(QStringLiteral("UserPassword::SetByAdministrator"), [&] {
        checkAdministrator();
        // The parameter becomes text and then a number through Variant, so a stored "8" gives 8.
        const int minLength =
            Variant(Common::SystemParameter(QStringLiteral("MinPasswordLength")).toString())
                .toLong();
        CheckNewPassword(sPassword, sRepeated, minLength);
        IDataService& service = *SecurityDb::service();
        // The login is looked up before anything is stored, both to refuse an unknown ID and to
        // name the user in the event.
        const Variant login = firstValue(service, FindLoginById, {userID});
        if (login.isNull())
            refuse("ErrorMessageUserNotFound", "User not found: ", SecurityDb::text(userID));
        Store(service, userID, sPassword);
        // Whose password was set, never the password.
        SystemEvents::RegisterSystemEventInternal(
            QStringLiteral("SetPassword"), QStringLiteral("Login = ") + SecurityDb::text(login),
            userID);
    });
}

void UserPassword::CheckNewPassword(const QString& sPassword, const QString& sRepeated,
                                    int minLength)
{
    if (sPassword != sRepeated)
        refuse("MessagePasswordsDoNotMatch", "The two passwords do not match.");
    // An empty password would read as "no password yet": the next login would take any.
    const int shortest = std::max(minLength, 1);
    // QString::size counts UTF-16 code units, so a character outside the basic plane counts as
    // two.
    if (sPassword.size() < shortest)
        SecurityDb::raiseUserError(PasswordHash::limitMessage(
            QStringLiteral("MessagePasswordLengthMore"), shortest,
            QStringLiteral("The password is too short: it needs at least %1 characters.")));
    // The upper limit belongs to PasswordHash; a mismatch is reported before either length.
    PasswordHash::checkLength(sPassword);
}

void UserPassword::Store(IDataService& service, const Variant& userID, const QString& password)
{
    trap(QStringLiteral("UserPassword::Store"), [&] {
        // Bound in the order of the UPDATE's markers: the hash, the change date, then the ID.
        SecurityDb::Closer closer(query(
            service, StorePassword, {PasswordHash::hash(password), ExpiredChangeDate(), userID}));
    });
}

Variant UserPassword::UserID(IDataService& service, const QString& login)
{
    return trap(QStringLiteral("UserPassword::UserID"),
                [&] { return firstValue(service, FindUser, {login}); });
}

int UserPassword::MinPasswordLength(IDataService& service)
{
    return trap(QStringLiteral("UserPassword::MinPasswordLength"), [&] {
        const Variant value = firstValue(service, MinLengthQuery, {});
        // A missing row or a Null value means no minimum, returned as 0.
        if (value.isNull())
            return 0;
        QString repaired;
        // When the stored value has to be replaced, repaired holds a note that is printed for
        // debugging.
        const Variant usable = detail::SystemParameterCheck::usable(
            QStringLiteral("MinPasswordLength"), value, &repaired);
        if (!repaired.isEmpty())
            Common::DebugPrint(Variant(repaired), Variant(QStringLiteral("UserPassword")),
                               Variant(QStringLiteral("MinPasswordLength")));
        return Variant(usable.toString()).toLong();
    });
}

Variant UserPassword::ExpiredChangeDate()
{
    // A date this far back lies beyond every password age limit, so the stored password already
    // counts as old.
    return Variant::fromDate(toOleDate(QDate(1900, 1, 1)));
}

} // namespace kv
