#pragma once

#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>

#include <functional>

namespace kv {

/// Kinds of edit locks.
enum TEnumLockType { LockTypeObject = 1, LockTypeUser = 2 };

/// Edit locks kept in the table ObjectLock (ProgID "KV_SystemData.ObjectLock"). The
/// unique index IX_ObjectLock on class name, object ID and type arbitrates: a second lock
/// on the same key fails whoever holds the first one, the same user included. A lock
/// belongs to the session that took it (Security::SessionID); only that session releases
/// it, or an administrator, or the user's next login once the session is gone. All
/// objects share the one table, so any instance will do.
class KV_SYSTEMDATA_EXPORT ObjectLock : public QObject
{
    Q_OBJECT

public:
    explicit ObjectLock(QObject* parent = nullptr);
    ~ObjectLock() override;

    /// Takes the lock for the current session or raises: a lock held by anybody gives the
    /// text of ErrorMessageObjectLocked followed by the holder's login, computer and time
    /// of locking (LockTypeObject) or of ErrorMessageUserLocked (LockTypeUser), as
    /// user-critical errors; any other failure is raised as it is. Unlocks that failed
    /// earlier are retried first.
    void TryToLock(const Variant& vClassName, const Variant& vObjectID, const Variant& vComments,
                   const Variant& vLockType);
    /// Releases one lock of the current session; another session's lock stays. A Null ID
    /// or a missing lock do nothing; when the statement fails the unlock is kept and
    /// retried with the next lock call.
    void TryToUnLock(const Variant& vClassName, const Variant& vObjectID, const Variant& vLockType);
    /// Releases every lock of the current session; failures of the statement are ignored.
    void UnLockAllOfCurrentUser();
    static void UnLockAllOfCurrentUserInternal();

    /// Retries the unlocks whose statement failed; those that fail again stay kept. Also
    /// run by the main window's alive timer, once a minute. Never raises.
    static void ReleasePendingUnlocks();
    /// How many failed unlocks wait for a retry.
    static int PendingUnlockCount();
    /// At a login: releases the locks the current user's earlier sessions left behind
    /// when those sessions are no longer alive (logged off, silent for LiveSessionMinutes,
    /// or opened on this same computer, where a new login means the old program is gone).
    /// Locks without a session are released only when no other session of the user lives.
    /// Failures are ignored.
    static void ReleaseLocksOfEarlierSessions();
    /// Minutes without an alive stamp after which a session counts as gone.
    static constexpr int LiveSessionMinutes = 20;

    /// Administrators only (full control): removes the lock row lockID, whoever holds it,
    /// and logs "UnlockObject" with what was locked and by whom. A missing row raises the
    /// text of ErrorMessageObjectNotFound.
    static void RemoveByAdministrator(const Variant& lockID);
    /// What the lock row lockID locks and who holds it, as "Class ObjectID, login", for a
    /// question before RemoveByAdministrator; empty when there is no such row.
    static QString Describe(const Variant& lockID);

    /// Raises, as a user-critical error, why the current user may not delete the object
    /// vID of sClassName shown in the class view sClassViewName: no delete right
    /// (ErrorMessageAccessDenide), or another session holds its edit lock (the lock message).
    static void CheckDeletion(const QString& sClassName, const QString& sClassViewName,
                              const Variant& vID);
    /// CheckDeletion, then runs deleteObject holding the object's edit lock, so that no
    /// edit window opens it meanwhile; the lock taken is released afterwards.
    static void DeleteUnderLock(const QString& sClassName, const QString& sClassViewName,
                                const Variant& vID, const std::function<void()>& deleteObject);

    /// Forgets the kept unlocks. For test fixtures only.
    static void resetForTests();
};

} // namespace kv
