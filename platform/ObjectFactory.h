#pragma once

#include "platform_export.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace kv {

/// Registry of creatable classes by ProgID ("KV_SystemData.MetaData"). A library
/// registers its classes when it is loaded; ProgIDs compare without regard to case.
class PLATFORM_EXPORT ObjectFactory
{
public:
    using Creator = std::function<std::shared_ptr<QObject>()>;

    static void registerClass(const QString& progId, Creator creator);
    static void unregisterClass(const QString& progId);
    static bool isRegistered(const QString& progId);

    /// Creates an object; raises error 429 when the ProgID is unknown or the creator
    /// gives nothing.
    static std::shared_ptr<QObject> create(const QString& progId);
};

/// Registers a class at library load: static const kv::ProgIdRegistration r{"X.Y", [] {...}};
struct PLATFORM_EXPORT ProgIdRegistration
{
    ProgIdRegistration(const QString& progId, ObjectFactory::Creator creator);
};

} // namespace kv
