#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>

namespace kv {

/// Kinds of edit locks.
enum TEnumLockType { LockTypeObject = 1, LockTypeUser = 2 };

/// Edit locks kept in the table ObjectLock (ProgID "KV_SystemData.ObjectLock"). The
/// unique index IX_ObjectLock on class name, object ID and type arbitrates: a second lock
/// on the same key fails whoever holds the first one, the same user included. All objects
/// share the one table, so any instance will do.
class KV_SYSTEMDATA_EXPORT ObjectLock : public QObject
{
    Q_OBJECT

public:
    explicit ObjectLock(QObject* parent = nullptr);
    ~ObjectLock() override;

    /// Takes the lock for the current user or raises: a lock held by anybody gives the
    /// text of ErrorMessageObjectLocked followed by the holder's login (LockTypeObject)
    /// or of ErrorMessageUserLocked (LockTypeUser), as user-critical errors; any other
    /// failure is raised as it is.
    void TryToLock(const Variant& vClassName, const Variant& vObjectID, const Variant& vComments,
                   const Variant& vLockType);
    /// Releases one lock; a Null ID, a missing lock or a failing statement do nothing.
    void TryToUnLock(const Variant& vClassName, const Variant& vObjectID, const Variant& vLockType);
    /// Releases every lock of the current user; failures of the statement are ignored.
    void UnLockAllOfCurrentUser();
    static void UnLockAllOfCurrentUserInternal();
};

} // namespace kv
