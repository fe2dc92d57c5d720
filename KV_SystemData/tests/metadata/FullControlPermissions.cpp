/*
 * Registers FullControlPermissions under the permissions ProgID while a Registration lives. The
 * answer is kept in a static flag.
 */
#include "FullControlPermissions.h"

#include <ObjectFactory.h>

namespace kv::testing {

namespace {
const QString progId = QStringLiteral("KV_SystemData.Permissions");
}

FullControlPermissions::Registration::Registration(bool answer)
{
    // The flag is static, so every instance the factory creates returns this answer.
    fullControl = answer;
    ObjectFactory::registerClass(progId, [] { return std::make_shared<FullControlPermissions>(); });
}

FullControlPermissions::Registration::~Registration()
{
    ObjectFactory::unregisterClass(progId);
}

} // namespace kv::testing
