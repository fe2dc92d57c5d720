#include "ObjectLock.h"

#include "Common.h"
#include "SecurityDb.h"

#include <ErrorTrap.h>
#include <IDataService.h>
#include <IMetaData.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QObject>

namespace kv {

namespace {

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.ObjectLock"),
                                      [] { return std::make_shared<ObjectLock>(); }};

const QString InsertLock = QStringLiteral(
    "INSERT INTO ObjectLock ([ClassName], [ObjectID], [DateTime], [UserID], [Comments], [Type]) "
    "VALUES(?, ?, getdate(), ?, ?, ?)");
const QString DeleteLock =
    QStringLiteral("DELETE FROM ObjectLock WHERE ClassName = ? and ObjectID = ? and Type = ?");
const QString DeleteUserLocks = QStringLiteral("DELETE FROM ObjectLock WHERE UserID = ?");

const QString TryToLockSource = QStringLiteral("ObjectLock::TryToLock");

/// The key columns are numbers; text that reads as one is taken as that number.
Variant number(const Variant& value)
{
    return Variant(value.toLong());
}

/// The login of whoever holds the lock, from the class view "UserLocking".
QString prv_LockHolder(const Variant& vClassName, const Variant& vObjectID,
                       const Variant& vLockType)
{
    auto metaData = Common::SystemReferenceAs<IMetaData>(QStringLiteral("MetaData"));
    if (!metaData)
        throw Error::typeMismatch();
    TClassView view = metaData->GetClassViewProperties(QStringLiteral("UserLocking"));
    view.BasedClass = QStringLiteral("ObjectLock");
    VariantArray parameters{{SecurityDb::text(vClassName), number(vObjectID), number(vLockType)},
                            0};
    const std::shared_ptr<Recordset> rs =
        SecurityDb::service()->GetClassViewRecordset(view, Variant(std::move(parameters)), -1);
    SecurityDb::Closer closer(rs);
    if (!rs || rs->IsEOF())
        return QStringLiteral("Unknown");
    return SecurityDb::text(rs->Fields(0).Value());
}

[[noreturn]] void prv_RaiseLocked(const Variant& vClassName, const Variant& vObjectID,
                                  const Variant& vLockType)
{
    if (vLockType.toLong() == LockTypeUser)
        SecurityDb::raiseUserError(SecurityDb::message(QStringLiteral("ErrorMessageUserLocked")));
    const QString holder = prv_LockHolder(vClassName, vObjectID, vLockType);
    SecurityDb::raiseUserError(SecurityDb::message(QStringLiteral("ErrorMessageObjectLocked")) +
                               holder);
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
        Common::ClearErrorCollection();
        try {
            SecurityDb::execute(InsertLock, {SecurityDb::text(vClassName), number(vObjectID),
                                             SecurityDb::currentUserId(),
                                             SecurityDb::text(vComments), number(vLockType)});
        } catch (const Error& e) {
            if (!e.description().contains(QLatin1String("IX_ObjectLock")))
                throw;
            Common::ClearErrorCollection();
            prv_RaiseLocked(vClassName, vObjectID, vLockType);
        }
    });
}

void ObjectLock::TryToUnLock(const Variant& vClassName, const Variant& vObjectID,
                             const Variant& vLockType)
{
    trap(QStringLiteral("ObjectLock::TryToUnLock"), [&] {
        if (vObjectID.isNull())
            return;
        SecurityDb::service();
        try {
            SecurityDb::execute(
                DeleteLock, {SecurityDb::text(vClassName), number(vObjectID), number(vLockType)});
        } catch (...) {
            Common::ClearErrorCollection();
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
            SecurityDb::execute(DeleteUserLocks, {SecurityDb::currentUserId()});
        } catch (...) {
            Common::ClearErrorCollection();
        }
    });
}

} // namespace kv
