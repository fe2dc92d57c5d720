#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>
#include <QString>

namespace kv {

/// What the roles of the logged-in user (system value "CurrentUser") allow
/// (ProgID "KV_SystemData.Permissions"). Rights are granted, never denied; a member of an
/// enabled role with PermissionsControl has full control and passes every test. All
/// objects share one process-wide state.
class KV_SYSTEMDATA_EXPORT Permissions : public QObject
{
    Q_OBJECT

public:
    explicit Permissions(QObject* parent = nullptr);
    ~Permissions() override;

    /// Asked once per user: the answer is held until "CurrentUser" names somebody else.
    Q_INVOKABLE bool IsCurrentUserHasFullControlAccess() const;
    /// A Variant holding TAccessPermissions for a target (iTargetType: 1 class, 2 class
    /// view, 3 report). Access types 1 to 6 set their flag; other stored values none.
    Variant GetCurrentUserAccessPermissions(const QString& sTargetName, int iTargetType) const;
    /// False when no enabled role grants iAccessType on the target. Otherwise True, with
    /// vRestriction set to the first granting row's parameter ("" when it has none or
    /// under full control); which row comes first is up to the database.
    bool GetCurrentUserPermissionRestriction(const QString& sTargetName, int iTargetType,
                                             int iAccessType, Variant& vRestriction) const;
    /// The same with the access type -1, which only a row stored with -1 grants.
    bool GetCurrentUserPermissionRestriction(const QString& sTargetName, int iTargetType,
                                             Variant& vRestriction) const;

    /// Whether the current user may delete objects of the class sClassName from the class
    /// view sClassViewName (empty: no view): the user's delete right on the class, and the
    /// metadata of the class and of the view allowing deletion, as a list's Delete button
    /// would say.
    bool IsCurrentUserAllowedToDelete(const QString& sClassName,
                                      const QString& sClassViewName) const;

    /// Forgets the held full-control answer. For test fixtures only.
    static void resetForTests();
};

} // namespace kv
