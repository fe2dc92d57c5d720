/*
 * Keeps a process-wide map from ProgID to creator function, guarded by a mutex, and creates
 * objects through it. Keys are trimmed and lowercased, so " Foo.Bar" and "foo.bar" name the same
 * class. Registering an existing ProgID replaces its creator, and removing an unknown one does
 * nothing.
 */
#include "ObjectFactory.h"

#include "Error.h"

#include <QHash>
#include <QObject>

#include <mutex>

namespace kv {

namespace {

struct Registry
{
    std::mutex mutex;
    QHash<QString, ObjectFactory::Creator> creators;
};

Registry& registry()
{
    // Built on first use, so ProgIdRegistration statics in any library can register during their
    // own static initialisation, whatever the load order.
    static Registry instance;
    return instance;
}

QString normalized(const QString& progId)
{
    return progId.trimmed().toLower();
}

} // namespace

void ObjectFactory::registerClass(const QString& progId, Creator creator)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.creators.insert(normalized(progId), std::move(creator));
}

void ObjectFactory::unregisterClass(const QString& progId)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.creators.remove(normalized(progId));
}

bool ObjectFactory::isRegistered(const QString& progId)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.creators.contains(normalized(progId));
}

std::shared_ptr<QObject> ObjectFactory::create(const QString& progId)
{
    // The creator is copied out under the lock and called after the lock is released, so a creator
    // that itself registers or creates classes does not deadlock on the mutex. An unknown ProgID
    // gives an empty creator.
    Creator creator;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        creator = r.creators.value(normalized(progId));
    }
    // An unknown ProgID and a creator that returns null both end in error 429.
    std::shared_ptr<QObject> object = creator ? creator() : nullptr;
    if (!object)
        throw Error(ErrorNumber::CantCreateObject,
                    QStringLiteral("ActiveX component can't create object: ") + progId);
    return object;
}

ProgIdRegistration::ProgIdRegistration(const QString& progId, ObjectFactory::Creator creator)
{
    ObjectFactory::registerClass(progId, std::move(creator));
}

} // namespace kv
