/*
 * Keeps edit and delete locks of objects as rows of the ObjectLock table, keyed by class (table)
 * name, object ID and lock type, and owned by the current user and session. A lock is taken by
 * inserting its row and letting the unique index IX_ObjectLock refuse a second holder; the refusal
 * is reported with the holder read from the class view "UserLocking". An unlock whose delete fails
 * goes into a process-wide list that TryToLock and TryToUnLock retry first, and that is dropped
 * once all of the session's locks are deleted. CheckDeletion and DeleteUnderLock check the delete
 * permission and other sessions' locks, then hold an object lock while the deletion runs. An
 * administrator can delete any lock row by its ID, which is registered as an "UnlockObject" event.
 */
#include "ObjectLock.h"

#include "Common.h"
#include "MetaData.h"
#include "Permissions.h"
#include "Security.h"
#include "SecurityDb.h"
#include "SystemEvents.h"

#include <ErrorTrap.h>
#include <IDataService.h>
#include <IMetaData.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QObject>
#include <QSysInfo>

#include <utility>
#include <vector>

namespace kv {

namespace {

// Registers under the name "KV_SystemData.ObjectLock" a factory that makes a new ObjectLock on
// each call.
const ProgIdRegistration registration{QStringLiteral("KV_SystemData.ObjectLock"),
                                      [] { return std::make_shared<ObjectLock>(); }};

// The lock time comes from the server's getdate(), not the client's clock; the parameters are
// class name, object ID, user, comments, type and session, in that order.
const QString InsertLock =
    QStringLiteral("INSERT INTO ObjectLock ([ClassName], [ObjectID], [DateTime], [UserID], "
                   "[Comments], [Type], [SessionID]) VALUES(?, ?, getdate(), ?, ?, ?, ?)");
// Matching user and session as well means an unlock never removes the lock another session holds
// on the same object; no matching row is not an error.
const QString DeleteOwnLock =
    QStringLiteral("DELETE FROM ObjectLock WHERE ClassName = ? and ObjectID = ? and Type = ? "
                   "and UserID = ? and SessionID = ?");
const QString DeleteSessionLocks =
    QStringLiteral("DELETE FROM ObjectLock WHERE UserID = ? and SessionID = ?");
// At most one row is expected, as the unique index allows one lock per class, object and type.
const QString LockOwnerQuery = QStringLiteral(
    "SELECT UserID, SessionID FROM ObjectLock WHERE ClassName = ? and ObjectID = ? and Type = ?");
/// A lock of an earlier session goes unless that session is still alive elsewhere; a lock
/// without a session goes unless any other session of the user is.
const QString DeleteLocksOfGoneSessions =
    QStringLiteral("DELETE FROM ObjectLock WHERE UserID = ? AND (SessionID IS NULL OR "
                   "SessionID <> ?) AND NOT EXISTS (SELECT Session.ID FROM Session WHERE "
                   "Session.UserID = ObjectLock.UserID AND Session.ID <> ? AND "
                   "Session.LogoffDateTime IS NULL AND "
                   "datediff(mi, Session.LastAliveDateTime, getdate()) < %1 AND "
                   "(Session.ComputerName IS NULL OR Session.ComputerName <> ?) AND "
                   "(ObjectLock.SessionID IS NULL OR Session.ID = ObjectLock.SessionID))")
        .arg(ObjectLock::LiveSessionMinutes);
// The left outer join still returns a lock whose user row is gone, with a Null login.
const QString LockRowQuery =
    QStringLiteral("SELECT ObjectLock.ClassName, ObjectLock.ObjectID, UserInfo.Login FROM "
                   "ObjectLock LEFT OUTER JOIN UserInfo ON UserInfo.ID = ObjectLock.UserID "
                   "WHERE ObjectLock.ID = ?");
const QString DeleteLockRow = QStringLiteral("DELETE FROM ObjectLock WHERE ID = ?");

const QString TryToLockSource = QStringLiteral("ObjectLock::TryToLock");

/// An unlock whose statement failed (the server was away): retried later, so that the
/// user is not told that somebody, himself, still edits the object.
struct PendingUnlock
{
    // Kept as the caller passed them; prv_DeleteOwnLock converts them again on each retry.
    Variant className;
    Variant objectID;
    Variant lockType;
};

// A function-local static shared by every ObjectLock of the process; it outlives any one object.
std::vector<PendingUnlock>& pendingUnlocks()
{
    static std::vector<PendingUnlock> pending;
    return pending;
}

/// The key columns are numbers; text that reads as one is taken as that number.
Variant number(const Variant& value)
{
    // Inserting, deleting and querying all convert through here, so a lock written with the text
    // "42" is found again by the number 42.
    return Variant(value.toLong());
}

Variant sessionId()
{
    return Variant(Security::SessionID());
}

void prv_DeleteOwnLock(const Variant& vClassName, const Variant& vObjectID,
                       const Variant& vLockType)
{
    SecurityDb::execute(DeleteOwnLock,
                        {SecurityDb::text(vClassName), number(vObjectID), number(vLockType),
                         SecurityDb::currentUserId(), sessionId()});
}

std::shared_ptr<MetaData> metaData()
{
    // Raises a type mismatch when the "MetaData" reference is not a MetaData.
    auto meta = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!meta)
        throw Error::typeMismatch();
    return meta;
}

/// Who holds a lock, from the class view "UserLocking": the login (first column), then,
/// where the view gives them, the time of locking and the computer.
QString prv_LockHolder(const Variant& vClassName, const Variant& vObjectID,
                       const Variant& vLockType)
{
    auto views = Common::SystemReferenceAs<IMetaData>(QStringLiteral("MetaData"));
    if (!views)
        throw Error::typeMismatch();
    TClassView view = views->GetClassViewProperties(QStringLiteral("UserLocking"));
    // Pointing the view at ObjectLock makes "UserLocking" read lock rows whatever class it names.
    view.BasedClass = QStringLiteral("ObjectLock");
    VariantArray parameters{{SecurityDb::text(vClassName), number(vObjectID), number(vLockType)},
                            0};
    const std::shared_ptr<Recordset> rs =
        SecurityDb::service()->GetClassViewRecordset(view, Variant(std::move(parameters)), -1);
    SecurityDb::Closer closer(rs);
    if (!rs || rs->IsEOF())
        return QStringLiteral("Unknown");
    // Example: login "ann", time "10:15" in column 1 and computer "PC7" in column 2 give "ann
    // (PC7)", then the ErrorMessageObjectLockedAt text, then "10:15"; a view with one column gives
    // "ann".
    QString holder = SecurityDb::text(rs->Fields(0).Value());
    const QString computer =
        rs->FieldCount() > 2 ? SecurityDb::text(rs->Fields(2).Value()).trimmed() : QString();
    if (!computer.isEmpty())
        holder += QStringLiteral(" (") + computer + QLatin1Char(')');
    const QString since =
        rs->FieldCount() > 1 ? SecurityDb::text(rs->Fields(1).Value()).trimmed() : QString();
    if (!since.isEmpty())
        holder += SecurityDb::message(QStringLiteral("ErrorMessageObjectLockedAt")) + since;
    return holder;
}

[[noreturn]] void prv_RaiseLocked(const Variant& vClassName, const Variant& vObjectID,
                                  const Variant& vLockType)
{
    // A user-type lock is reported with a fixed message and no holder lookup.
    if (vLockType.toLong() == LockTypeUser)
        SecurityDb::raiseUserError(SecurityDb::message(QStringLiteral("ErrorMessageUserLocked")));
    const QString holder = prv_LockHolder(vClassName, vObjectID, vLockType);
    SecurityDb::raiseUserError(SecurityDb::message(QStringLiteral("ErrorMessageObjectLocked")) +
                               holder);
}

/// Inserts the lock row; false when the unique index refuses it (somebody holds it).
bool prv_Insert(const Variant& vClassName, const Variant& vObjectID, const Variant& vComments,
                const Variant& vLockType)
{
    try {
        SecurityDb::execute(InsertLock, {SecurityDb::text(vClassName), number(vObjectID),
                                         SecurityDb::currentUserId(), SecurityDb::text(vComments),
                                         number(vLockType), sessionId()});
        return true;
    } catch (const Error& e) {
        // The refusal is recognised by the index name in the error text; any other failure, such
        // as a lost connection, propagates unchanged.
        if (!e.description().contains(QLatin1String("IX_ObjectLock")))
            throw;
        // Clears the collected error so the expected refusal is not shown later.
        Common::ClearErrorCollection();
        return false;
    }
}

/// True when the lock exists and another session (or another user) holds it.
bool prv_HeldByAnotherSession(const Variant& vClassName, const Variant& vObjectID,
                              const Variant& vLockType)
{
    const std::shared_ptr<Recordset> rs = SecurityDb::query(
        LockOwnerQuery, {SecurityDb::text(vClassName), number(vObjectID), number(vLockType)});
    SecurityDb::Closer closer(rs);
    if (!rs || rs->IsEOF())
        return false;
    const Variant user = rs->Fields(0).Value();
    const Variant session = rs->Fields(1).Value();
    // Both user and session must match and be non-Null; the same user's lock from another session
    // counts as another's.
    const bool own = !user.isNull() && user.toLong() == SecurityDb::currentUserId().toLong() &&
                     !session.isNull() && session.toLong() == Security::SessionID();
    return !own;
}

QString prv_TableName(const QString& sClassName)
{
    const QString table = metaData()->GetClassProperties(sClassName).TableName;
    // Falls back to the class name when the class has no table name, so locks of one table share
    // one key whichever class name reached them.
    return table.trimmed().isEmpty() ? sClassName : table;
}

} // namespace

ObjectLock::ObjectLock(QObject* parent)
    : QObject(parent)
{}

ObjectLock::~ObjectLock() = default;

void ObjectLock::TryToLock(const Variant& vClassName, const Variant& vObjectID,
                           const Variant& vComments, const Variant& vLockType)
{
    trap(TryToLockSource, [&] {
        SecurityDb::service();
        // Retrying failed unlocks first keeps an unlock of this same object that failed earlier
        // from refusing this lock.
        ReleasePendingUnlocks();
        // Leaves no earlier error to be reported with a refusal of this insert.
        Common::ClearErrorCollection();
        if (!prv_Insert(vClassName, vObjectID, vComments, vLockType))
            prv_RaiseLocked(vClassName, vObjectID, vLockType);
    });
}

void ObjectLock::TryToUnLock(const Variant& vClassName, const Variant& vObjectID,
                             const Variant& vLockType)
{
    trap(QStringLiteral("ObjectLock::TryToUnLock"), [&] {
        // A Null ID names no object and therefore no lock.
        if (vObjectID.isNull())
            return;
        SecurityDb::service();
        ReleasePendingUnlocks();
        // Errors of the delete are swallowed here; the user is not told, and a numeric key is
        // queued for retry.
        try {
            prv_DeleteOwnLock(vClassName, vObjectID, vLockType);
        } catch (...) {
            Common::ClearErrorCollection();
            // A key that is no number never names a lock: nothing to retry.
            if (Variant(vObjectID).isNumeric() && Variant(vLockType).isNumeric())
                pendingUnlocks().push_back({vClassName, vObjectID, vLockType});
        }
    });
}

void ObjectLock::UnLockAllOfCurrentUser()
{
    trap(QStringLiteral("ObjectLock::UnLockAllOfCurrentUser"),
         [] { UnLockAllOfCurrentUserInternal(); });
}

void ObjectLock::UnLockAllOfCurrentUserInternal()
{
    trap(QStringLiteral("ObjectLock::UnLockAllOfCurrentUserInternal"), [] {
        SecurityDb::service();
        try {
            SecurityDb::execute(DeleteSessionLocks, {SecurityDb::currentUserId(), sessionId()});
            // The session-wide delete covers every queued unlock, so the list is cleared, but only
            // after it succeeded.
            pendingUnlocks().clear();
        } catch (...) {
            Common::ClearErrorCollection();
        }
    });
}

void ObjectLock::ReleasePendingUnlocks()
{
    std::vector<PendingUnlock>& pending = pendingUnlocks();
    std::vector<PendingUnlock> failed;
    // Taking the list out first means a retry that fails is not retried again in the same pass.
    // Example: three waiting, the second fails; the list then holds only the second.
    const std::vector<PendingUnlock> waiting = std::exchange(pending, {});
    for (const PendingUnlock& unlock : waiting) {
        try {
            prv_DeleteOwnLock(unlock.className, unlock.objectID, unlock.lockType);
        } catch (...) {
            Common::ClearErrorCollection();
            failed.push_back(unlock);
        }
    }
    // Failed entries go to the front, ahead of any added while the retries ran, keeping the oldest
    // first.
    pending.insert(pending.begin(), failed.begin(), failed.end());
}

int ObjectLock::PendingUnlockCount()
{
    return int(pendingUnlocks().size());
}

// Errors are swallowed, so a failed cleanup leaves old locks in place without stopping the caller.
void ObjectLock::ReleaseLocksOfEarlierSessions()
{
    try {
        const Variant session = sessionId();
        // The session ID is passed twice, once for the lock's session and once for the
        // live-session check; a live session on this host name (cut to 50 characters) does not
        // keep a lock, one on another computer last alive under LiveSessionMinutes minutes ago
        // does.
        SecurityDb::execute(
            DeleteLocksOfGoneSessions,
            {SecurityDb::currentUserId(), session, session, QSysInfo::machineHostName().left(50)});
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

void ObjectLock::RemoveByAdministrator(const Variant& lockID)
{
    trap(QStringLiteral("ObjectLock::RemoveByAdministrator"), [&] {
        // Permission is checked before the lock row is even read.
        if (!Permissions().IsCurrentUserHasFullControlAccess())
            SecurityDb::raiseUserError(
                SecurityDb::message(QStringLiteral("ErrorMessageRemoveLockDenied")));
        QString className;
        Variant objectId;
        QString holder;
        {
            const std::shared_ptr<Recordset> rs = SecurityDb::query(LockRowQuery, {lockID});
            SecurityDb::Closer closer(rs);
            if (!rs || rs->IsEOF())
                SecurityDb::raiseUserError(
                    SecurityDb::message(QStringLiteral("ErrorMessageObjectNotFound")) +
                    SecurityDb::text(lockID));
            className = SecurityDb::text(rs->Fields(0).Value());
            objectId = rs->Fields(1).Value();
            holder = SecurityDb::text(rs->Fields(2).Value());
        }
        SecurityDb::execute(DeleteLockRow, {lockID});
        // Example event text: "Invoice, User = ann, LockID = 12", with the object ID passed
        // separately.
        SystemEvents::RegisterSystemEventInternal(QStringLiteral("UnlockObject"),
                                                  className + QStringLiteral(", User = ") + holder +
                                                      QStringLiteral(", LockID = ") +
                                                      SecurityDb::text(lockID),
                                                  objectId);
    });
}

QString ObjectLock::Describe(const Variant& lockID)
{
    return trap(QStringLiteral("ObjectLock::Describe"), [&] {
        const std::shared_ptr<Recordset> rs = SecurityDb::query(LockRowQuery, {lockID});
        SecurityDb::Closer closer(rs);
        // An unknown lock ID gives an empty string instead of an error; otherwise e.g. "Invoice
        // 42, ann".
        if (!rs || rs->IsEOF())
            return QString();
        return SecurityDb::text(rs->Fields(0).Value()) + u' ' +
               SecurityDb::text(rs->Fields(1).Value()) + QStringLiteral(", ") +
               SecurityDb::text(rs->Fields(2).Value());
    });
}

void ObjectLock::CheckDeletion(const QString& sClassName, const QString& sClassViewName,
                               const Variant& vID)
{
    trap(QStringLiteral("ObjectLock::CheckDeletion"), [&] {
        // Permission comes first; a lock held by this same session, such as its own edit window,
        // passes the lock check.
        if (!Permissions().IsCurrentUserAllowedToDelete(sClassName, sClassViewName))
            SecurityDb::raiseUserError(
                SecurityDb::message(QStringLiteral("ErrorMessageDeleteDenied")));
        const Variant table(prv_TableName(sClassName));
        if (prv_HeldByAnotherSession(table, vID, LockTypeObject))
            prv_RaiseLocked(table, vID, LockTypeObject);
    });
}

void ObjectLock::DeleteUnderLock(const QString& sClassName, const QString& sClassViewName,
                                 const Variant& vID, const std::function<void()>& deleteObject)
{
    trap(QStringLiteral("ObjectLock::DeleteUnderLock"), [&] {
        CheckDeletion(sClassName, sClassViewName, vID);
        const Variant table(prv_TableName(sClassName));
        // The type is built once so the insert, check and unlock below use the same value.
        const Variant type{int(LockTypeObject)};
        // Refused by the index: the lock is this session's own (its edit window), as the
        // check above found; another session that took it meanwhile is refused there.
        const bool taken =
            prv_Insert(table, vID, QStringLiteral("Delete (") + sClassName + u')', type);
        if (!taken && prv_HeldByAnotherSession(table, vID, type))
            prv_RaiseLocked(table, vID, type);
        // The deletion runs while the lock is held, so another session cannot lock the object
        // meanwhile.
        try {
            deleteObject();
        } catch (...) {
            // Only a lock this call inserted is released; a lock this session already held stays
            // with its edit window.
            if (taken) {
                // The failure of the deletion is the one to report.
                Common::BackUpErrorCollection();
                // Errors of the unlock are swallowed; a failed unlock is queued by TryToUnLock for
                // later retry.
                try {
                    ObjectLock().TryToUnLock(table, vID, type);
                } catch (...) {
                }
                Common::RestoreErrorCollection();
            }
            throw;
        }
        if (taken)
            ObjectLock().TryToUnLock(table, vID, type);
    });
}

void ObjectLock::resetForTests()
{
    // Only the queued unlocks are dropped; no lock row in the database is touched.
    pendingUnlocks().clear();
}

} // namespace kv
