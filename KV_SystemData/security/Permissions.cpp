/*
 * Answers questions about the current login's rights with SQL over Permission, RoleInfo,
 * UserRoleLink and UserInfo, run through SecurityDb. Each public method runs inside trap and first
 * asks whether the user has full control. That answer is held in a process-wide static keyed by
 * login. Static initialization registers the ProgID factory and installs the row-restriction
 * provider for the query builder. resetForTests clears the held answer so the next call asks the
 * database again.
 */
#include "Permissions.h"

#include "Common.h"
#include "MetaData.h"
#include "PermissionRestriction.h"
#include "SecurityDb.h"
#include <MetaDataRecords.h>

#include <ErrorTrap.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <optional>

namespace kv {

namespace {

// Only whether a row exists matters: one enabled role, reached through an enabled link from the
// login, with PermissionsControl = 1 is enough.
const QString FullControlQuery = QStringLiteral("SELECT RoleInfo.PermissionsControl") +
                                 QStringLiteral(" FROM RoleInfo INNER JOIN") +
                                 QStringLiteral(" UserRoleLink ON RoleInfo.ID = UserRoleLink.Role "
                                                "INNER JOIN") +
                                 QStringLiteral(" UserInfo ON UserRoleLink.[User] = UserInfo.ID") +
                                 QStringLiteral(" WHERE (RoleInfo.Enabled = 1) AND "
                                                "(UserRoleLink.Enabled = 1) AND (UserInfo.Login = "
                                                "?) AND (RoleInfo.PermissionsControl = 1)");

const QString RoleJoins = QStringLiteral(
    " INNER JOIN RoleInfo ON Permission.Role = RoleInfo.ID INNER JOIN UserRoleLink ON "
    "RoleInfo.ID = UserRoleLink.Role INNER JOIN UserInfo ON UserInfo.ID = UserRoleLink.[User]");

// The bound parameters come in this order: login, target name, target type; RestrictionQuery
// appends a fourth, the access type.
const QString GrantConditions = QStringLiteral(
    " WHERE (Permission.Enabled = 1) AND (RoleInfo.Enabled = 1) AND (UserRoleLink.Enabled = 1) "
    "AND (UserInfo.Login = ?) AND (TargetName=?) AND (TargetType=?)");

const QString AccessTypesQuery = QStringLiteral("SELECT AccessType") +
                                 QStringLiteral(" FROM Permission ") + RoleJoins + GrantConditions;

// The left outer join keeps a granting row that has no parameter; its Value is then Null.
const QString RestrictionQuery = QStringLiteral("SELECT PermissionParameter.Value") +
                                 QStringLiteral(" FROM Permission ") + RoleJoins +
                                 QStringLiteral(" left outer join PermissionParameter on "
                                                "Permission.Parameter=PermissionParameter.ID ") +
                                 GrantConditions + QStringLiteral(" AND (AccessType=?)");

// This is the target type under which a class's rights are stored, and the delete check uses it.
constexpr int ClassTarget = 1;

/// The held full-control answer and the login it was given for.
struct FullControlAnswer
{
    // An empty optional means the question has not been asked yet.
    std::optional<bool> value;
    QString login;
};

FullControlAnswer& heldAnswer()
{
    static FullControlAnswer answer;
    return answer;
}

QString currentLogin()
{
    return Common::SystemValue(QStringLiteral("CurrentUser"));
}

// If the held answer was given for another login, the database is asked again and the answer is
// stored for the new login.
bool IsCurrentUserHasFullControlAccessInt()
{
    FullControlAnswer& held = heldAnswer();
    const QString login = currentLogin();
    if (held.value && held.login == login)
        return *held.value;
    // A false answer is held as well, so a role changed in the database is only seen once the
    // login changes or resetForTests runs.
    held.value = SecurityDb::hasRows(FullControlQuery, {login});
    held.login = login;
    return *held.value;
}

// Each stored access type sets one flag; for example, 5 sets AllowDelete, and 0, 7 or a negative
// value set nothing.
void setFlag(TAccessPermissions& permissions, std::int32_t accessType)
{
    switch (accessType) {
    case 1:
        permissions.AllowAccessType1 = true;
        return;
    case 2:
        permissions.AllowEdit = true;
        return;
    case 3:
        permissions.AllowAdd = true;
        return;
    case 4:
        permissions.AllowAccessType4 = true;
        return;
    case 5:
        permissions.AllowDelete = true;
        return;
    case 6:
        permissions.AllowView = true;
        return;
    default:
        return;
    }
}

// All six initializers get the same value: every right granted, or every right refused.
TAccessPermissions allFlags(bool on)
{
    return {on, on, on, on, on, on};
}

// Each ProgID instance is new, but all the state is static, so instances are interchangeable.
const ProgIdRegistration registration{QStringLiteral("KV_SystemData.Permissions"),
                                      [] { return std::make_shared<Permissions>(); }};

/// The query builder learns the rows a user may see from here.
[[maybe_unused]] const bool restrictionProviderInstalled = [] {
    // nullopt tells the query builder that nothing is granted; otherwise the returned text limits
    // the rows. A temporary Permissions object is enough because no state lives in the object.
    PermissionRestriction::setProvider([](const QString& sTargetName,
                                          TPermissionTargetType iTargetType,
                                          int iAccessType) -> std::optional<QString> {
        Variant restriction;
        if (!Permissions().GetCurrentUserPermissionRestriction(sTargetName, int(iTargetType),
                                                               iAccessType, restriction))
            return std::nullopt;
        return SecurityDb::text(restriction);
    });
    return true;
}();

} // namespace

Permissions::Permissions(QObject* parent)
    : QObject(parent)
{}

Permissions::~Permissions() = default;

bool Permissions::IsCurrentUserHasFullControlAccess() const
{
    return trap(QStringLiteral("Permissions::IsCurrentUserHasFullControlAccess"),
                [] { return IsCurrentUserHasFullControlAccessInt(); });
}

Variant Permissions::GetCurrentUserAccessPermissions(const QString& sTargetName,
                                                     int iTargetType) const
{
    return trap(QStringLiteral("Permissions::GetCurrentUserAccessPermissions"), [&] {
        // Full control returns before any query, with every flag set.
        if (IsCurrentUserHasFullControlAccessInt())
            return Variant::fromRecord(allFlags(true));
        TAccessPermissions permissions = allFlags(false);
        const std::shared_ptr<Recordset> rs =
            SecurityDb::query(AccessTypesQuery, {currentLogin(), sTargetName, iTargetType});
        // The closer is tied to the recordset for the rest of the lambda, so it covers every way
        // out, a throw included.
        SecurityDb::Closer closer(rs);
        // There is one row per granting role, and their flags are ORed together; Null access types
        // are skipped and duplicate rows do no harm.
        for (; rs && !rs->IsEOF(); rs->MoveNext()) {
            const Variant accessType = rs->Fields(0).Value();
            if (!accessType.isNull())
                setFlag(permissions, accessType.toLong());
        }
        return Variant::fromRecord(permissions);
    });
}

bool Permissions::GetCurrentUserPermissionRestriction(const QString& sTargetName, int iTargetType,
                                                      int iAccessType, Variant& vRestriction) const
{
    return trap(QStringLiteral("Permissions::GetCurrentUserPermissionRestriction"), [&] {
        // Under full control the restriction is empty and the answer is true, so no rows are
        // filtered out.
        if (IsCurrentUserHasFullControlAccessInt()) {
            vRestriction = QString();
            return true;
        }
        const std::shared_ptr<Recordset> rs = SecurityDb::query(
            RestrictionQuery, {currentLogin(), sTargetName, iTargetType, iAccessType});
        SecurityDb::Closer closer(rs);
        // When no row grants the right the answer is false and vRestriction is left as it was.
        if (!rs || rs->IsEOF())
            return false;
        // Only the first row is read, even when several roles grant the right.
        vRestriction = SecurityDb::text(rs->Fields(0).Value());
        return true;
    });
}

bool Permissions::GetCurrentUserPermissionRestriction(const QString& sTargetName, int iTargetType,
                                                      Variant& vRestriction) const
{
    // -1 is bound like any other access type, so only rows stored with AccessType -1 match.
    return GetCurrentUserPermissionRestriction(sTargetName, iTargetType, -1, vRestriction);
}

bool Permissions::IsCurrentUserAllowedToDelete(const QString& sClassName,
                                               const QString& sClassViewName) const
{
    return trap(QStringLiteral("Permissions::IsCurrentUserAllowedToDelete"), [&] {
        // If the "MetaData" reference is missing or has a different type, a type mismatch is
        // raised.
        auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        if (!metaData)
            throw Error::typeMismatch();
        // The checks run in order: the class's metadata, then the view's metadata (only when its
        // name is not blank), then the user's own right; the first refusal ends the check. The
        // user's right is looked up on the class, never on the view.
        if (!metaData->GetClassProperties(sClassName).Permissions.AllowDelete)
            return false;
        if (!sClassViewName.trimmed().isEmpty() &&
            !metaData->GetClassViewProperties(sClassViewName).Permissions.AllowDelete)
            return false;
        return GetCurrentUserAccessPermissions(sClassName, ClassTarget)
            .toRecord<TAccessPermissions>()
            .AllowDelete;
    });
}

void Permissions::resetForTests()
{
    // Clearing both the value and the login makes the next call query the database again.
    heldAnswer() = {};
}

} // namespace kv
